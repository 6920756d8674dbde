// The stub loaded by the stand-in host as the authoring host loads it.
#include "xtras/qvwin/qvwin.h"
#include "xtras/qvwin/qvwintable.h"
#include "xtras/testhost/testhost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace moa;
using testhost::Host;
using testhost::Library;

namespace {

struct LoadedStub : ::testing::Test
{
	Host host;
	Library library;
	void SetUp () override
	{
		std::string error;
		ASSERT_TRUE (library.load (QVWIN_LIBRARY, &error)) << error;
	}
};

TEST_F (LoadedStub, RegistersItsMessageTableOnly)
{
	ASSERT_EQ (library.classes.size (), 1u);
	EXPECT_TRUE (sameID (library.classes[0].classId, qvwin::kClassId));
	ASSERT_EQ (library.registerAll (host), kNoErr);
	ASSERT_EQ (host.registry.size (), 1u);
	const auto& entry = host.registry[0];
	EXPECT_TRUE (sameID (entry.iid, ids::scriptInterface));
	ASSERT_EQ (entry.dictionary.size (), 1u);
	const auto& table = entry.dictionary.at ("msgTable");
	EXPECT_EQ (table.first, 9);
	EXPECT_EQ (table.second.rfind ("xtra qvWin\nnew object me\n* qvCpuInfo string InfoType -- ", 0), 0u);
	EXPECT_EQ (table.second.size (), std::strlen ("xtra qvWin\n") + 7293);
	EXPECT_EQ (host.liveBlocks (), 0);
	EXPECT_TRUE (library.canUnload ());
}

TEST (QvWinTable, HasOneLinePerHandlerInTheStoredForm)
{
	std::string text = qvwin::kMessageTable;
	EXPECT_EQ (text.size (), 7293u);
	int lines = 0;
	for (char c : text)
		lines += c == '\n';
	EXPECT_EQ (lines, 87);
	for (const char* row :
	     {"* qvReadRegString string Keyname, string Value, string Default, string Branch -- returns text from the registry\n",
	      "* qvWriteRegNumber string Keyname, string Value, integer NewData, string Branch  -- writes a number into the "
	      "registry\n",
	      "* qvCommandArgs -- returns the arguments the projector was started with\n",
	      "* qvTaskDialog list Options -- show a Vista Task Dialog\n", "* qvSetPrinter string InfoType, any Data -- sets printer settings\n",
	      "* qvGetFilenameEx string Operation, string StartDir, string Filename, string Filter, integer Flags, string "
	      "Instruction, integer View, integer NoChangeFolder, integer X, integer Y -- shows Open/save file dialog box\n"})
		EXPECT_NE (text.find (row), std::string::npos) << row;
	EXPECT_TRUE (text.ends_with ("\n* qvStageHandle -- returns the handle of the Director Stage window\n"));
}

TEST_F (LoadedStub, EveryHandlerSucceedsAndDoesNothing)
{
	IMoaUnknown* object = nullptr;
	ASSERT_EQ (library.make (host, qvwin::kClassId, &object), kNoErr);
	IMoaMmXScript* script = nullptr;
	ASSERT_EQ (library.getInterface (object, ids::scriptInterface, reinterpret_cast<void**> (&script)), kNoErr);
	MoaMmValue text = host.string ("HKEY_CURRENT_USER");
	for (MoaLong handler = 0; handler <= 90; handler++)
	{
		MoaMmValue result;
		EXPECT_EQ (testhost::callHandler (script, handler, {text, host.integer (3)}, &result), kNoErr) << handler;
		EXPECT_EQ (result.kind, testhost::kVoid) << handler;
	}
	EXPECT_TRUE (host.printed.empty ());
	EXPECT_FALSE (library.canUnload ());
	script->release ();
	EXPECT_FALSE (library.canUnload ());
	object->release ();
	host.release (text);
	EXPECT_TRUE (library.canUnload ());
	EXPECT_EQ (host.serviceReferences (), 0);
	EXPECT_EQ (host.liveBlocks (), 0);
	EXPECT_TRUE (library.unload ());
}

TEST (QvWinCreation, FailsWithTheHostsCodeWithoutTheValueService)
{
	Host host;
	host.withholdService (ids::scriptValues);
	qvwin::QvWinXtra* xtra = nullptr;
	EXPECT_EQ (qvwin::QvWinXtra::create (host.callback (), host.memory (), &xtra), kErrNoService);
	EXPECT_EQ (xtra, nullptr);
	EXPECT_EQ (host.liveBlocks (), 0);
	EXPECT_EQ (host.serviceReferences (), 0);

	Host noMemory;
	noMemory.failAllocationsAfter (0);
	EXPECT_EQ (qvwin::QvWinXtra::create (noMemory.callback (), noMemory.memory (), &xtra), kErrOutOfMem);
}

TEST (QvWinHandlers, TheKeptHandlerSlotsPrintAndAnswer)
{
	// The later slots of the script interface, which the call does not reach.
	Host host;
	qvwin::QvWinXtra* xtra = nullptr;
	ASSERT_EQ (qvwin::QvWinXtra::create (host.callback (), host.memory (), &xtra), kNoErr);
	void* script = nullptr;
	ASSERT_EQ (xtra->queryInterface (&ids::scriptInterface, &script), kNoErr);
	struct Slots : IMoaMmXScript
	{
		virtual MoaError globalHandler (MoaMmCallInfo*) = 0;
		virtual MoaError parentHandler (MoaMmCallInfo*) = 0;
		virtual MoaError childHandler (MoaMmCallInfo*) = 0;
	};
	auto* slots = static_cast<Slots*> (static_cast<IMoaMmXScript*> (script));
	MoaMmValue args[2] = {{}, host.integer (5)};
	MoaMmCallInfo info;
	info.argCount = 2;
	info.args = args;
	EXPECT_EQ (slots->globalHandler (&info), kNoErr);
	EXPECT_EQ (slots->parentHandler (&info), kNoErr);
	EXPECT_EQ (slots->childHandler (&info), kNoErr);
	EXPECT_EQ (host.describe (info.result), "17");
	EXPECT_EQ (host.printed, (std::vector<std::string> {"GlobalHandler called\n", "ParentHandler called\n",
	                                                     "ChildHandler called with (5)\n"}));
	slots->release ();
	EXPECT_EQ (xtra->release (), 0u);
	EXPECT_EQ (host.liveBlocks (), 0);
}

} // namespace
