/*
 * Feeds small XML texts to the parameter structure and compares what comes out of its walk:
 * parameter ids, contexts, order, value types and error texts. structureFrom parses a text out of
 * a memory stream, buildLog walks the result with a builder that records its calls as strings, and
 * idIn joins the two to evaluate a single id expression. Most checks compare whole log lines, so
 * the text format of the recording builder is part of the expectations. The last test goes through
 * the host service instead, with real files in a temporary folder.
 */
#include "plugins/builtin/kpxparamstructure.h"

#include "core/fvariant.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A builder that writes what it hears, one line per call.
class StructureTestBuilder : public IKPXParamBuilder
{
public:
	void addParam (KPXXmlNodes::Param* param, int32 id, KPXXmlNodes::ValueType* type, int64 context) override
	{
		// The log reads "param name id ctx context", with " type" added when a value type was
		// resolved. idIn cuts the id out by position, so the order of the parts matters.
		log.push_back ("param " + vdtest::utf8 (param->getName ()) + " " + std::to_string (id) + " ctx " +
		               std::to_string (context) + (type ? " type" : ""));
	}
	int64 beginGroup (KPXXmlNodes::Group* group, KPXXmlNodes::Template* templ, int64 context) override
	{
		// The suffix tells a template that was found from one that was not: a group naming an
		// unknown template is logged as a plain group.
		log.push_back ("group " + vdtest::utf8 (group->getName ()) + (templ ? " with template" : ""));
		// One more per group makes the context the nesting depth, since the walks start at 0: a
		// parameter inside two groups is logged with ctx 2.
		return context + 1;
	}
	void reportError (const char16* text) override { errors.push_back (vdtest::utf8 (text)); }
	std::vector<std::string> log, errors;
};

IPtr<KPXParamStructure> structureFrom (const std::string& xml)
{
	auto structure = IPtr<KPXParamStructure>::adopt (new KPXParamStructure);
	std::string copy = xml;
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	int32 written = 0;
	stream->write (copy.data (), (int32)copy.size (), &written);
	// Writing left the position at the end; without the rewind the parser would have nothing to
	// read.
	stream->seek (0, IBStream::kSeekSet, nullptr);
	structure->parse (stream.get ());
	return structure;
}

std::vector<std::string> buildLog (KPXParamStructure& structure, std::vector<std::string>* errors = nullptr)
{
	StructureTestBuilder builder;
	structure.build (builder, 0);
	// The list is replaced, not extended, so a caller may reuse one vector and still count the
	// errors of the latest walk alone.
	if (errors)
		*errors = builder.errors;
	return builder.log;
}

// Gives the id that a parameter gets for an expression inside a group with the given variables.
// Both texts go into XML attributes as they are, so they must not contain quotes. The log must
// hold the group and the parameter; anything else answers -1000, a value that none of the cases
// expects.
int32 idIn (const std::string& values, const std::string& id)
{
	auto structure = structureFrom ("<KPXPluginProperties><Group values=\"" + values + "\"><Param name=\"p\" id=\"" + id +
	                                "\"/></Group></KPXPluginProperties>");
	std::vector<std::string> log = buildLog (*structure);
	if (log.size () != 2)
		return -1000;
	// "param p " is 8 characters long, so the number starts at index 8, and stoi stops at the
	// blank before "ctx": "param p 19 ctx 1" gives 19.
	return std::stoi (log[1].substr (8));
}

} // namespace

TEST (KpxParamStructure, ParameterIdsFromExpressions)
{
	struct
	{
		const char* values;
		const char* id;
		// Operators are expected to run from left to right without precedence: 1 + 2 * 3 is 3 * 3
		// = 9, while 2 * 3 + 1 is 7. An unknown name and a division by zero give 0, an empty id
		// gives -1.
		int32 expected;
	} cases[] = {{"base=16", "base + 3", 19},  {"base=100", "base+1", 101}, {"", "2 * 3 + 1", 7}, {"", "1 + 2 * 3", 9},
	             {"", "1+2*3", 9},             {"", "8/0", 0},              {"", "abc", 0},      {"", "", -1},
	             {"", "7", 7},                 {"a=1,b=a+1", "b", 2},      {"", "(1 + 2) * 3", 9}, {"", "10 > 9", 0},
	             {"", "(5 + 5) > 9", 1},       {"x=3; y = x * 2", "y + 1", 7}};
	for (auto& c : cases)
		EXPECT_EQ (idIn (c.values, c.id), c.expected) << c.values << " | " << c.id;
}

TEST (KpxParamStructure, OuterVariablesWinAndCyclesAreRefused)
{
	auto nested = structureFrom ("<KPXPluginProperties><Group name=\"outer\" values=\"base=16\">"
	                             "<Group name=\"inner\" values=\"base=32\"><Param name=\"p\" id=\"base + 3\"/></Group>"
	                             "</Group></KPXPluginProperties>");
	std::vector<std::string> log = buildLog (*nested);
	ASSERT_EQ (log.size (), 3u);
	// The outer base of 16 wins over the inner 32, so the id is 16 + 3 = 19 and not 35.
	EXPECT_EQ (log[2], "param p 19 ctx 2");

	auto cycle = structureFrom ("<KPXPluginProperties><Group values=\"a=b,b=a\"><Param name=\"p\" id=\"a\"/>"
	                            "</Group></KPXPluginProperties>");
	std::vector<std::string> errors;
	log = buildLog (*cycle, &errors);
	// The parameter is still delivered when its variables go round in a circle; its id falls back
	// to 0 and one warning is reported.
	EXPECT_EQ (log.back (), "param p 0 ctx 1");
	ASSERT_EQ (errors.size (), 1u);
	EXPECT_EQ (errors[0], "Warning: Recursive definition of Variable 'a'!");

	// A template that takes itself in again is expanded once, not for ever.
	auto loop = structureFrom ("<KPXPluginProperties><Template name=\"T\"><Param name=\"t\" id=\"1\"/>"
	                           "<Group name=\"again\" template=\"T\"/></Template>"
	                           "<Group name=\"g\" template=\"T\"/></KPXPluginProperties>");
	log = buildLog (*loop, &errors);
	// The inner group is still announced, but without its template, so "t" appears a single time.
	// The error count below belongs to this walk, as buildLog replaced the list.
	EXPECT_EQ (log, (std::vector<std::string>{"group g with template", "param t 1 ctx 1", "group again"}));
	EXPECT_EQ (errors.size (), 1u);
}

TEST (KpxParamStructure, WalkOrderTemplatesAndNestedStructures)
{
	auto structure = structureFrom (
	    "<KPXPluginProperties><Category name=\"EQ, Filter\"/>"
	    "<ValueType name=\"Modes\" label=\"Mode\"><Entry name=\"A\"/><Entry name=\"B\"/><Entry name=\"C\"/></ValueType>"
	    "<Template name=\"Channel\"><Param name=\"level\" id=\"base\" type=\"Modes\"/></Template>"
	    "<Group name=\"L\" template=\"Channel\" values=\"base=10\"><Param name=\"extra\" id=\"base+1\"/></Group>"
	    "<Group name=\"R\" template=\"Missing\" values=\"base=20\"/>"
	    "<Whatever><Param name=\"hidden\" id=\"99\"/></Whatever>"
	    "<KPXParametersStructure><Param name=\"inside\" id=\"5\" type=\"switch\"/></KPXParametersStructure>"
	    "<Param name=\"after\" id=\"6\"/></KPXPluginProperties>");
	ASSERT_TRUE (structure->getRoot ());
	// The two names, separated by a comma and a blank, add up to a mask with two bits set.
	EXPECT_EQ (structure->getCategories (), 0x30u);
	std::vector<std::string> log = buildLog (*structure);
	// A template's content comes before the group's own: "level" takes base = 10 from the group
	// that uses the template, then "extra" gets 10 + 1 = 11. The walk does not enter the unknown
	// element, and it ends with the nested structure, so neither "hidden" nor "after" is in the
	// list.
	EXPECT_EQ (log, (std::vector<std::string>{"group L with template", "param level 10 ctx 1 type", "param extra 11 ctx 1",
	                                          "group R", "param inside 5 ctx 0"}));
	EXPECT_TRUE (structure->wasFound ());

	// The cast relies on the kind asked for: a search for kParam has to answer a Param node.
	auto* inside = static_cast<KPXXmlNodes::Param*> (structure->findNode (KPXXmlNodes::kParam, u"inside"));
	ASSERT_TRUE (inside);
	FVariant value;
	ASSERT_EQ (inside->getAttribute ("numStates", &value), kResultOk);
	// No state count is written in the XML; the type "switch" alone gives two states.
	EXPECT_EQ (value.intValue, 2);
	// "level" stands inside a template definition, and the search finds it there without any walk.
	auto* level = static_cast<KPXXmlNodes::Param*> (structure->findNode (KPXXmlNodes::kParam, u"level"));
	ASSERT_EQ (level->getAttribute ("numStates", &value), kResultOk);
	EXPECT_EQ (value.intValue, 3); // the value type's entries
	EXPECT_EQ (level->getAttribute ("other", &value), kResultFalse);

	// Three entries without values share 0..1; only the last is closed.
	KPXValueType* modes = structure->valueTypeOf (*structure->findValueType (u"Modes"));
	// The type is looked up by its name, "Modes", but shows its label, "Mode".
	EXPECT_EQ (std::u16string (modes->getName ()), u"Mode");
	char16 text[8];
	// With three equal parts the second runs from 1/3 up to 2/3, so 0.5 is "B". The value 1.0
	// belongs to "C" because the last part includes its end.
	ASSERT_TRUE (modes->toString (text, 8, 0.5f));
	EXPECT_EQ (std::u16string (text), u"B");
	ASSERT_TRUE (modes->toString (text, 8, 1.f));
	EXPECT_EQ (std::u16string (text), u"C");
	EXPECT_FALSE (modes->rangeAt (0).inclusive);
	float start = 0;
	ASSERT_TRUE (modes->fromString (u"C", start));
	// Text turns back into the start of its range, here 2/3 for the third of three. The match is
	// case-sensitive, as the next check shows.
	EXPECT_FLOAT_EQ (start, 2.f / 3);
	EXPECT_FALSE (modes->fromString (u"c", start));
}

TEST (KpxParamStructure, EntriesShortNamesAndStates)
{
	auto structure = structureFrom (
	    "<KPXParametersStructure><ValueType name=\"V\"><Entry name=\"low\" value=\"0.25,0.5[\"/>"
	    "<Entry name=\"high\" value=\"[0.5,1[\"/><Entry name=\"one\" value=\"x1\"/></ValueType>"
	    "<Param name=\"n\" id=\"1\" shortName=\"Volume,Vol,V\" numberOfStates=\"5\" defaultValue=\"0.5\"/>"
	    "</KPXParametersStructure>");
	// A bracket that opens to the right after the second number leaves the end out of the range.
	// The third entry, "x1", has a character before its number and still gives the single closed
	// value 1.
	KPXValueType* type = structure->valueTypeOf (*structure->findValueType (u"V"));
	ASSERT_EQ (type->countRanges (), 3);
	EXPECT_EQ (type->rangeAt (0).minimum, 0.25f);
	EXPECT_EQ (type->rangeAt (0).maximum, 0.5f);
	EXPECT_FALSE (type->rangeAt (0).inclusive);
	EXPECT_FALSE (type->rangeAt (1).inclusive);
	EXPECT_EQ (type->rangeAt (2).minimum, 1.f);
	EXPECT_TRUE (type->rangeAt (2).inclusive);
	// Two units hold one character and the terminator, and 0.3 lies between 0.25 and 0.5, so "low"
	// comes out as "l".
	char16 text[2];
	ASSERT_TRUE (type->toString (text, 2, 0.3f));
	EXPECT_EQ (std::u16string (text), u"l"); // cut to the capacity

	auto* param = static_cast<KPXXmlNodes::Param*> (structure->findNode (KPXXmlNodes::kParam));
	FVariant value;
	param->getAttribute ("numStates", &value);
	EXPECT_EQ (value.intValue, 5);
	param->getAttribute ("defaultValue", &value);
	EXPECT_EQ (value.floatValue, 0.5);
	String shortName;
	// "Volume" has six characters, so a limit of 3 gives "Vol". A limit of 0 fits nothing and
	// empties the text, and -1 sets no limit.
	EXPECT_TRUE (param->getShortName (shortName, 3));
	EXPECT_TRUE (shortName == ConstString (u"Vol"));
	EXPECT_FALSE (param->getShortName (shortName, 0));
	EXPECT_TRUE (shortName.isEmpty ());
	EXPECT_TRUE (param->getShortName (shortName, -1));
	EXPECT_TRUE (shortName == ConstString (u"Volume"));
}

TEST (KpxParamStructure, BadDocumentsFailWithTheirReason)
{
	for (const char* xml : {"", "<Other/>", "<KPXPluginProperties><Param", "not xml at all"})
	{
		auto structure = structureFrom (xml);
		EXPECT_FALSE (structure->getRoot ()) << xml;
		std::string error = vdtest::utf8 (structure->getErrorText ().text16 ());
		// rfind with position 0 can match at the very start alone, so this checks that the text
		// begins with the heading.
		EXPECT_EQ (error.rfind ("Failed to parse KPX Parameters Structure:\n\n", 0), 0u) << xml;
		EXPECT_NE (error.find ("\nContext: "), std::string::npos) << xml;
	}
	// Nesting beyond the cap is refused instead of followed.
	std::string deep = "<KPXPluginProperties>";
	for (int i = 0; i < 1000; i++)
		deep += "<Group>";
	auto structure = structureFrom (deep + "</KPXPluginProperties>");
	EXPECT_FALSE (structure->getRoot ());
}

TEST (KpxParamStructure, HostServiceLoadsFilesAndBundles)
{
	vdtest::TempFolder temp;
	namespace fs = std::filesystem;
	fs::path bundle = temp.path () / "Plug.bundle";
	fs::create_directories (bundle / "Contents" / "Resources");
	// The bundle's folder is called "Plug" but its plist says "Named", and the XML file follows
	// the plist, so loading works only when the name is taken from there. Each temporary stream
	// closes at the end of its statement, which puts the file on disk before the load.
	std::ofstream (bundle / "Contents" / "Info.plist")
	    << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key><string>Named</string>"
	    << "</dict></plist>";
	std::ofstream (bundle / "Contents" / "Resources" / "Named.kpxxml")
	    << "<KPXPluginProperties><Param name=\"p\" id=\"4\"/></KPXPluginProperties>";

	auto service = IPtr<HostParamStructure>::adopt (new HostParamStructure);
	EXPECT_EQ (service->load (nullptr, 0), kInvalidArgument);
	auto notAPath = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	EXPECT_EQ (service->load (static_cast<CmObject*> (notAPath.get ()), 0), kInvalidArgument);
	auto path = IPtr<FNPath>::adopt (new FNPath (vdtest::utf16 (bundle.string ()).c_str (), FPath::kFolder));
	ASSERT_EQ (service->load (static_cast<CmObject*> (path.get ()), 1), kResultOk);

	// Both bases declare the reference counting methods, so the struct overrides them and sends
	// them to FObject; the object then has one count, which IPtr can manage.
	struct Builder : FObject, Kpx::IParamStructureBuilder
	{
		tresult queryInterface (const TUID iid, void** obj) override { return FObject::queryInterface (iid, obj); }
		uint32 addRef () override { return FObject::addRef (); }
		uint32 release () override { return FObject::release (); }
		void addParam (Kpx::IXmlNode* param, int32 id, Kpx::IValueType*, int64) override
		{
			ids.push_back (id);
			names.push_back (param->getName ());
		}
		int64 beginGroup (Kpx::IXmlNode*, Kpx::IXmlNode*, int64 context) override { return context; }
		std::vector<int32> ids;
		std::vector<std::u16string> names;
	};
	auto builder = IPtr<Builder>::adopt (new Builder);
	EXPECT_EQ (service->build (builder.get (), 0), kResultOk);
	EXPECT_EQ (builder->ids, std::vector<int32> {4});
	EXPECT_EQ (builder->names[0], u"p");

	// A plain path without the extension gets it; a missing file fails.
	auto plain = IPtr<FNPath>::adopt (
	    new FNPath (vdtest::utf16 ((bundle / "Contents" / "Resources" / "Named").string ()).c_str (), FPath::kFile));
	EXPECT_EQ (service->load (static_cast<CmObject*> (plain.get ()), 0), kResultOk);
	auto missing = IPtr<FNPath>::adopt (new FNPath (vdtest::utf16 ((temp.path () / "none").string ()).c_str (), FPath::kFile));
	// A failed load also drops the structure loaded before it: the build that follows fails
	// instead of delivering "p" again. A missing file is no parse failure, so the error text stays
	// empty.
	EXPECT_EQ (service->load (static_cast<CmObject*> (missing.get ()), 0), kResultFalse);
	EXPECT_EQ (service->build (builder.get (), 0), kResultFalse);
	EXPECT_TRUE (service->getStructure ()->getErrorText ().isEmpty ());
}
