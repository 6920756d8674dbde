#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "storage/fattributereader.h"
#include "storage/fattributewriter.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "plugins/hosting/quarrowprogramedit.h"
#include "values/ustringvalue.h"
#include "ui/controls/iautocomplete.h"
#include "core/istringmatcher.h"
#include "core/fstringmatcher.h"
#include "plugins/hosting/kpxeffecttypevalue.h"
#include "mixer/ikpxslotdevice.h"
#include "core/onetimeprocedure.h"

#include "plugins/builtin/kpxplugmissing.h"
#include "core/fstring.h"
#include "plugins/hosting/kpxmidiports.h"
#include "plugins/hosting/kpxpluginfolders.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "ui/menus/umenu.h"

#include "values/ustringvalue.h"
#include "values/uvalueproxy.h"
#include "mixer/aslotfolder.h"
#include "midi/events/pmidievent.h"
#include "plugins/hosting/kpxguard.h"
#include "plugins/hosting/kpxparamqueues.h"
#include "devices/ports/devicetestsupport.h"
#include "ui/app/uitestsupport.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessservices.h"
#include "ui/base/ukeycode.h"
#include "ui/views/uplugview.h"
#include "ui/views/uviewtestsupport.h"

#include <cstring>
#include <filesystem>
#include <thread>
#include <fstream>
#include "plugins/hosting/plugininstance.h"
#include "plugins/hosting/plugintestsupport.h"
#include "plugins/hosting/presetfile.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "engine/graph/kpxrealtimescope.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/testsupport/allocationtrap.h"
#include "objects/cmarray.h"
#include "objects/cmuid.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"

#include <string>
#include <vector>

namespace {

constexpr int32 kHostedBlock = 64;
constexpr double kHostedRate = 48000.0;

/** Stereo buffers of one block, input filled with 1. */
struct HostedBuffers
{
	std::vector<float> in[2], out[2];
	float* inTable[2];
	float* outTable[2];
	HostedBuffers ()
	{
		for (int c = 0; c < 2; c++)
		{
			in[c].assign (kHostedBlock, 1.f);
			out[c].assign (kHostedBlock, -9.f);
			inTable[c] = in[c].data ();
			outTable[c] = out[c].data ();
		}
	}
	bool run (KpxCtrlInternalEffect& device)
	{
		return device.processBuffers (kHostedBlock, inTable, 2, outTable, 2, false);
	}
};

/** Automation of one tag: a point list the audio thread reads. */
class HostedAutomation : public IKpxAutomationReader
{
public:
	int32 tag = KpxCtrlEffect::kFirstPluginTag;
	std::vector<KpxAutomationPoint> points;
	int32 countAutomatedTags () override { return 1; }
	int32 getAutomatedTag (int32) override { return tag; }
	int32 readPoints (int32 which, double start, double end, KpxAutomationPoint* out, int32 max) override
	{
		int32 n = 0;
		for (const KpxAutomationPoint& p : points)
			if (which == tag && p.time >= start && p.time < end && n < max)
				out[n++] = p;
		return n;
	}
};

/** The binary form with the objects' identities (the 8 bytes after each
 * object's class name, which differ between runs) zeroed. */
std::string hostedBytesOf (FAttributes& attributes)
{
	FMemoryStream bytes;
	EXPECT_TRUE (FBinArchive (&bytes, FBinArchive::kWrite, nullptr).writeSet (attributes));
	std::string data ((const char*)bytes.getData (), (size_t)bytes.getSize ());
	for (const char* name : {"CmUID", "ASpeakerArrangement", "FAttributes"})
	{
		std::string tag = std::string (name) + '\0';
		for (size_t at = data.find (tag); at != std::string::npos; at = data.find (tag, at + 1))
			for (size_t i = at + tag.size (); i < at + tag.size () + 8 && i < data.size (); i++)
				data[i] = 0;
	}
	return data;
}

bool hostedReadBytes (const std::string& data, FAttributes& into)
{
	FMemoryStream bytes;
	bytes.writeRaw (data.data (), (int64)data.size ());
	bytes.rewind ();
	return FBinArchive (&bytes, FBinArchive::kRead, nullptr).readTopLevelSet (into);
}

double hostedGainState (KpxCtrlInternalEffect& device)
{
	FMemoryStream state;
	EXPECT_TRUE (device.storeComponentState (&state));
	double gain = -1;
	if (state.getSize () == 8)
		std::memcpy (&gain, state.getData (), 8);
	return gain;
}

struct HostedProcessorTest : plugtest::ModuleTest
{
	IPtr<KpxCtrlInternalEffect> device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);

	void TearDown () override
	{
		device = nullptr;
		plugtest::ModuleTest::TearDown ();
	}
	KpxParamValue* gain () { return device->findParameterValue (KpxCtrlEffect::kFirstPluginTag); }
	void edit (double normalized)
	{
		gain ()->setNormalized ((float)normalized);
		device->hostChange (gain ());
	}
};

} // namespace

TEST_F (HostedProcessorTest, ThePlugInsEditorIsEmbeddedInAPlugViewAndAttachedInItsWindow)
{
	EXPECT_EQ (device->createPlugView ("embeddedEditor"), nullptr) << "no plug-in yet";
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	EXPECT_EQ (device->createPlugView ("other"), nullptr);
	EXPECT_EQ (device->createPlugView ("editor"), nullptr) << "the plug-in has none of that name";
	auto view = IPtr<UView>::adopt (device->createPlugView ("embeddedEditor"));
	ASSERT_NE (view.get (), nullptr);
	ASSERT_TRUE (view->isTypeOf ("UPlugView"));
	auto* plugView = static_cast<UPlugView*> (view.get ());
	EXPECT_EQ (plugView->getOwner (), static_cast<FUnknown*> (static_cast<CmObject*> (device.get ())));
	EXPECT_EQ (plugView->getGuard ().getPlugName (), device->getDisplayName ());
	EXPECT_EQ (view->getFrame (), URect (0, 0, 240, 120)) << "the editor's own size";
	EXPECT_FALSE (view->onKeyDown (UKeyCode (u'a'))) << "the editor takes keys only while attached";

	auto window = uitest::openFilledWindow (URect (100, 100, 500, 400), 0xFF000000);
	view->addRef (); // the window's
	window->addView (view.get ());
	EXPECT_NE (HeadlessServices::findPlugViewWrapper (view.get ()), nullptr);
	EXPECT_TRUE (view->onKeyDown (UKeyCode (u'a'))) << "attached in its native view";
	window->removeView (view.get ());
	view->release ();
	EXPECT_FALSE (view->onKeyDown (UKeyCode (u'a')));
	EXPECT_EQ (HeadlessServices::findPlugViewWrapper (view.get ()), nullptr);
	window->doClose ();
}

TEST_F (HostedProcessorTest, ThePointerFindsTheParameterUnderItInThePlugInsEditor)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	auto window = uitest::openFilledWindow (URect (100, 100, 500, 400), 0xFF000000);
	window->setController (static_cast<IController*> (device.get ()));
	// The editors sit inside a group view: the lookup walks up to the
	// window's controller, the device.
	auto* group = new UView (URect (0, 0, 300, 300));
	window->addView (group);
	UView* finding = device->createPlugView ("embeddedEditor");
	UView* plain = device->createPlugView ("embeddedEditor2");
	ASSERT_TRUE (finding && finding->isTypeOf ("UPlugView"));
	ASSERT_TRUE (plain && plain->isTypeOf ("UPlugView"));
	group->addView (finding);
	group->addView (plain);

	struct Case
	{
		const char* what;
		UView* view;
		UPoint where;
		int32 tag; ///< 0: nothing found
		const char16* title;
	} cases[] = {
	    {"on the gain", finding, UPoint (20, 20), 4201, u"Gain"},
	    {"on the read-only peak", finding, UPoint (109, 79), 4202, u"Peak"},
	    {"on nothing", finding, UPoint (5, 5), 0, nullptr},
	    {"on an ID the plug-in has no parameter of", finding, UPoint (150, 20), 0, nullptr},
	    {"on an ID whose tag lies beyond the tag range", finding, UPoint (150, 100), 0, nullptr},
	    {"where the finder throws", finding, UPoint (150, 60), 0, nullptr},
	    {"in a view without the finder", plain, UPoint (20, 20), 0, nullptr},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		const int64 faults = KpxPlugFaults::count ();
		CmObject* value = nullptr;
		String name (u"untouched");
		bool found = static_cast<UPlugView*> (c.view)->mapPlugValue (c.where, false, value, name);
		ASSERT_EQ (found, c.tag != 0);
		if (found)
		{
			EXPECT_EQ (value, static_cast<CmObject*> (device->findParameterValue (c.tag)));
			EXPECT_EQ (name, String (c.title));
		}
		else
		{
			EXPECT_EQ (value, nullptr);
			EXPECT_EQ (name, String (u"untouched"));
		}
		EXPECT_EQ (KpxPlugFaults::count () - faults, std::string (c.what) == "where the finder throws" ? 1 : 0);
	}
	EXPECT_STREQ (KpxPlugFaults::lastOperation (), "parameterAtPoint");

	// The title is cut to the caller's buffer and ended inside it.
	Kpx::ViewPoint point{20, 20};
	FUnknown* value = nullptr;
	char16 name[3] = {u'x', u'x', u'x'};
	EXPECT_EQ (device->lookupPlugValue (static_cast<UPlugView*> (finding)->getPlugView (), &point, 0, &value, name, 3),
	           kResultOk);
	EXPECT_EQ (String (name), String (u"Ga"));
	EXPECT_EQ (device->lookupPlugValue (nullptr, &point, 0, &value, name, 3), kResultFalse) << "no view";

	window->setController (nullptr);
	window->doClose ();
}

TEST_F (HostedProcessorTest, LoadsByClassIdAndRelaysEditsAutomationAndOutput)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	ASSERT_NE (device->getController (), nullptr);
	ASSERT_EQ (device->countParameterValues (), 2);
	char digits[FUID::kStringSize];
	vdtestfx::gainId.toString (digits);
	EXPECT_EQ (std::string (device->getNodeId ().text8 ()), std::string (digits) + "-0");
	EXPECT_EQ (String (gain ()->getTitle ()), String ("Gain"));
	KpxAudioComponent* first = device->getInstance ();
	KpxOpEffect* op = device->getProcessOperator ();
	ASSERT_NE (op, nullptr);
	EXPECT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr)); // the same class: nothing new
	EXPECT_EQ (device->getInstance (), first);
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	EXPECT_EQ (op->getClient (), device.get ());

	// Two host edits between blocks: one point, the later value, at offset 0.
	HostedBuffers buffers;
	edit (0.25);
	edit (0.5);
	buffers.run (*device);
	for (int32 s : {0, 31, 63})
		EXPECT_FLOAT_EQ (buffers.out[0][(size_t)s], 0.5f) << s;
	EXPECT_DOUBLE_EQ (hostedGainState (*device), 0.5);

	// Automation points come at their offsets; a host edit of the same
	// parameter in that block does not reach the processor.
	HostedAutomation automation;
	double blockStart = kHostedBlock / kHostedRate;
	automation.points.push_back ({blockStart + 16 / kHostedRate, 0.25, 0});
	automation.points.push_back ({blockStart + 40 / kHostedRate, 0.75, 2}); // kind 2 is never handed over
	device->setAutomationReader (&automation);
	device->setTransportPlaying (true);
	edit (0.9);
	buffers.run (*device);
	EXPECT_FLOAT_EQ (buffers.out[0][15], 0.5f);
	EXPECT_FLOAT_EQ (buffers.out[0][16], 0.25f);
	EXPECT_FLOAT_EQ (buffers.out[1][63], 0.25f);
	device->setAutomationReader (nullptr);

	// The peak the plug-in reports comes back on "Idle".
	KpxParamValue* peak = device->findParameterValue (KpxCtrlEffect::kFirstPluginTag + 1);
	ASSERT_NE (peak, nullptr);
	device->getOnValue ().setValue (1);
	device->onIdle ();
	EXPECT_NEAR (peak->getNormalizedCopy (), 0.5, 1e-6);

	// With the processor queue full of edits, the rest waits for the next block.
	device->stopProcessing ();
	EXPECT_EQ (op->getClient (), nullptr);
	device->unloadPlugin ();
	EXPECT_FALSE (device->isPluginLoaded ());
	EXPECT_EQ (device->getProcessOperator (), op); // kept across unload
	EXPECT_EQ (device->countParameterValues (), 0);
}

// A plug-in that refuses its set-up (a rate it cannot take) is not run: it
// stays at rest, the slot passes its input through without the delay it
// reported before, and the user hears why once. At a rate it takes it
// runs again.
TEST_F (HostedProcessorTest, APlugInThatRefusesItsSetUpIsPassedByAndToldOnce)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	KpxOpEffect* op = device->getProcessOperator ();
	ASSERT_NE (op, nullptr);
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	EXPECT_EQ (op->getDelay (), 32);
	EXPECT_FALSE (device->wasSetUpRefusalTold ());

	EXPECT_FALSE (device->prepareProcessing (kHostedBlock, 384000.0)); // above what it takes
	EXPECT_EQ (op->getClient (), nullptr);
	EXPECT_EQ (op->getDelay (), 0);
	EXPECT_TRUE (device->wasSetUpRefusalTold ());

	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	EXPECT_EQ (op->getClient (), device.get ());
	EXPECT_EQ (op->getDelay (), 32);
	EXPECT_FALSE (device->wasSetUpRefusalTold ()); // a later refusal is told again
}

// Edits made before the plug-in was ever set up reach it when a state is
// stored, through a set-up of its own; a plug-in that refuses that set-up
// is not started anyway: the edit waits for its first block.
TEST_F (HostedProcessorTest, AnEditIsNotFlushedIntoAPlugInThatRefusedItsSetUp)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	FUnknown* component = device->getInstance ()->getComponent ();
	using Probe = vdtestfx::ITestProbe;
	ASSERT_EQ (probe (component, Probe::kRefuseSetUps), 1);
	KpxParamValue* gain = device->findParameterValue (KpxCtrlEffect::kFirstPluginTag);
	ASSERT_NE (gain, nullptr);
	gain->setNormalized (0.25f);
	device->hostChange (gain);
	FMemoryStream state;
	EXPECT_TRUE (device->storeComponentState (&state));
	EXPECT_EQ (probe (component, Probe::kCallsAfterRefusal), 0);
	EXPECT_EQ (probe (component, Probe::kProcessCalls), 0);
	EXPECT_EQ (plugtest::storedGain (state), 1.0); // the plug-in's own value: the edit never reached it
}

// The edits of a plug-in that refuses every set-up never reach it, so its
// own state lacks them: they are stored beside it, and a device that reads
// the set back (as the project's next open does) queues them again, so the
// plug-in that starts there takes them over its state. A set read straight
// goes to the tree for them.
TEST_F (HostedProcessorTest, EditsAPlugInRefusingItsSetUpNeverTookAreSavedAndComeBack)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	using Probe = vdtestfx::ITestProbe;
	ASSERT_EQ (probe (device->getInstance ()->getComponent (), Probe::kRefuseSetUps), 1);
	KpxParamValue* gain = device->findParameterValue (KpxCtrlEffect::kFirstPluginTag);
	ASSERT_NE (gain, nullptr);
	gain->setNormalized (0.25f);
	device->hostChange (gain);
	FAttributes stored;
	ASSERT_TRUE (device->storeAttributes (stored));
	FAttributes* edits = stored.getSubAttributes ("Unsent Edits");
	ASSERT_NE (edits, nullptr);
	EXPECT_EQ (edits->countAttributes (), 1);
	EXPECT_EQ (edits->getDoubleValue ("0"), 0.25);
	{
		const std::vector<uint8> bytes = plugtest::straightStateBytes (*device);
		ASSERT_FALSE (bytes.empty ());
		FAttributes again;
		FAttributeReader tree (bytes.data (), int64 (bytes.size ()), false);
		ASSERT_TRUE (tree.readSetTree (again));
		EXPECT_EQ (hostedBytesOf (stored), hostedBytesOf (again)) << "both writers store the same edits";
		FAttributeReader reader (bytes.data (), int64 (bytes.size ()), false);
		auto other = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
		EXPECT_FALSE (other->readStoredEntries (reader)) << "the edits are read through the tree";
	}
	FAttributes read;
	ASSERT_TRUE (hostedReadBytes (hostedBytesOf (stored), read));
	auto reopened = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (reopened->restoreNodeAttributes (read, 0));
	ASSERT_TRUE (reopened->isPluginLoaded ());
	EXPECT_EQ (hostedGainState (*reopened), 0.25);
	FAttributes after;
	ASSERT_TRUE (reopened->storeAttributes (after));
	EXPECT_EQ (after.getSubAttributes ("Unsent Edits"), nullptr) << "taken, so no longer beside the state";
}

TEST_F (HostedProcessorTest, APlugInReachesTheHostFacesOnItsComponentHandler)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	FUnknown* plug = device->getController ()->getPlugObject ();
	using Probe = vdtestfx::ITestProbe;
	EXPECT_EQ (probe (plug, Probe::kPortHandlerAnswers), 11) << "no port request taken";
	EXPECT_EQ (probe (plug, Probe::kUndoModeAnswers), 1) << "the first mode is taken, the second refused";
	EXPECT_EQ (device->getUndoMode (), 2);
	EXPECT_EQ (probe (plug, Probe::kUndoContext), 0) << "the device records no undo";
	const int64 count = probe (plug, Probe::kRootParameterCount);
	EXPECT_EQ (count, device->getRootUnit ()->getParameterCount ());
	EXPECT_GT (count, 0);
	EXPECT_EQ (probe (plug, Probe::kRootParameters), count) << "indices outside answer null";
	// The device answers the same faces to a query of its own.
	for (const FUID* iid : {&Kpx::IComponentPortHandler::iid, &Kpx::IUndoProvider::iid, &Kpx::IPluginParameterList::iid})
	{
		void* face = nullptr;
		ASSERT_EQ (device->queryInterface (iid->toTUID (), &face), kResultOk);
		static_cast<FUnknown*> (face)->release ();
	}

	// Unit names are the plug-in's texts: read to the terminator, at most
	// 128 characters; an unterminated one is never read past its end.
	struct NameCase
	{
		std::u16string text;
		bool terminated;
		bool found;
	};
	const NameCase names[] = {
	    {u"Root", true, true},
	    {u"Roo", true, false},
	    {u"", true, false},
	    {std::u16string (128, u'R'), false, false},
	    {std::u16string (127, u'R'), true, false},
	};
	for (const NameCase& c : names)
	{
		std::vector<char16> buffer (c.text.begin (), c.text.end ());
		if (c.terminated)
		{
			buffer.push_back (0);
		}
		EXPECT_EQ (device->findUnitNodeByName (buffer.data ()) != nullptr, c.found) << c.text.size ();
	}
	EXPECT_EQ (device->findUnitNodeByName (nullptr), nullptr);
	EXPECT_EQ (device->getUnitParameterCount (u"Nowhere"), 0);
	EXPECT_EQ (device->getUnitParameter (0, u"Nowhere"), nullptr);
	device->unloadPlugin ();
	EXPECT_EQ (device->getUnitParameterCount (u"Root"), 0);
}

TEST_F (HostedProcessorTest, TheProgramNameFieldShowsTheProgramIgnoresClicksAndOutlivesTheProcessor)
{
	auto hosted = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (hosted->loadPlugin (vdtestfx::gainId, nullptr));
	auto field = IPtr<QuarrowProgramEdit>::adopt (hosted->createProgramNameEdit (URect (0, 0, 120, 16), 0));
	ASSERT_NE (field, nullptr);
	EXPECT_TRUE (field->isTypeOf ("UTextEdit"));
	auto* program = FCast<UStringValue> (hosted->getValueByPath ("quarrowProg"));
	ASSERT_NE (program, nullptr);
	EXPECT_EQ (field->getValue (), program);
	// Until a preset or program is loaded the field says so in words.
	EXPECT_EQ (field->getEmptyText (), String ("No preset loaded"));
	// A change of the program's text shows in the field.
	program->setText (u"Warm Plate");
	program->notifyChanged ();
	String shown;
	field->getText (shown);
	EXPECT_EQ (shown, String ("Warm Plate"));
	// A click is taken, opens no editing and leaves the program alone.
	EXPECT_TRUE (field->onMouseDown (UPoint (4, 4)));
	EXPECT_FALSE (field->isEditing ());
	EXPECT_EQ (program->getText (), String ("Warm Plate"));
	// Other changes of the processor are ignored.
	field->updateFrom (hosted.get (), IDependent::kChanged);
	EXPECT_EQ (field->getProcessor (), hosted.get ());
	EXPECT_TRUE (field->isEnabled ());
	// A copy remembers the processor without depending on it.
	auto copy = IPtr<QuarrowProgramEdit>::adopt (static_cast<QuarrowProgramEdit*> (field->clone ()));
	EXPECT_EQ (copy->getProcessor (), hosted.get ());
	copy->updateFrom (hosted.get (), IDependent::kDestroyed);
	copy = nullptr;

	// The processor goes first: the field stays, disabled, without it.
	hosted->unloadPlugin ();
	hosted = nullptr;
	EXPECT_EQ (field->getProcessor (), nullptr);
	EXPECT_FALSE (field->isEnabled ());
	EXPECT_TRUE (field->onMouseDown (UPoint (4, 4)));
	field = nullptr; // touches no processor
}

TEST_F (HostedProcessorTest, PluginEditsAndRestartFlags)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	HostedBuffers buffers;
	// The plug-in's own editor: begin, perform, end reach the processor (the
	// editor sets its controller's value first, which end edit relays).
	device->getController ()->setParamNormalized (0, 0.125);
	EXPECT_EQ (device->beginEdit (0), kResultOk);
	EXPECT_EQ (device->performEdit (0, 0.125), kResultOk);
	EXPECT_DOUBLE_EQ (gain ()->getNormalizedCopy (), 0.125);
	buffers.run (*device);
	EXPECT_FLOAT_EQ (buffers.out[0][0], 0.125f);
	EXPECT_EQ (device->endEdit (7), kResultOk); // unknown: nothing
	EXPECT_EQ (device->endEdit (0), kResultOk);
	EXPECT_FALSE (gain ()->isInEdit ());

	struct Case
	{
		int32 flags;
		tresult result;
		bool reloadPending;
	};
	for (const Case& c : {Case {0x1 | 0x4, kResultOk, true}, Case {0x100, kNotImplemented, false},
	                      Case {0x14, kResultOk, false}})
	{
		EXPECT_EQ (device->restartComponent (c.flags), c.result) << c.flags;
		EXPECT_EQ ((device->getFlags () & KpxCtrlInternalEffect::kReloadPending) != 0, c.reloadPending) << c.flags;
		device->onIdle (); // a pending reload runs here
	}
	EXPECT_TRUE (device->isPluginLoaded ());
	EXPECT_DOUBLE_EQ (hostedGainState (*device), 0.125); // the reload kept the state
	EXPECT_EQ (device->requestOpenEditor ("other"), kNotImplemented);
}

TEST_F (HostedProcessorTest, ChangedBusesRebuildTheOperatorAroundTwoAnnouncements)
{
	struct BusListener : CmObject
	{
		KpxOpEffect* op = nullptr;
		std::vector<std::string> heard;
		void updateFrom (CmObject*, int32 message) override
		{
			if (message == KpxCtrlInternalEffect::kBeforeBusRebuild || message == KpxCtrlInternalEffect::kAfterBusRebuild)
				heard.push_back (std::to_string (message) + (op->isEnabled () ? " on" : " off") +
				                 (op->isRebuildingBuses () ? " rebuilding" : ""));
		}
	};
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	KpxOpEffect* op = device->getProcessOperator ();
	ASSERT_NE (op, nullptr);
	op->applyArrangements (ASpeakerArrangement (ASpeakerArrangement::kMonoType),
	                       ASpeakerArrangement (ASpeakerArrangement::kMonoType)); // not the plug-in's shape
	auto listener = IPtr<BusListener>::adopt (new BusListener);
	listener->op = op;
	device->addDependent (listener.get ());
	EXPECT_EQ (device->restartComponent (0x2), kResultOk);
	device->removeDependent (listener.get ());
	// Before: still on; after: on again with the new shape, the flag cleared after it.
	EXPECT_EQ (listener->heard, (std::vector<std::string> {"1027 on", "1028 on rebuilding"}));
	EXPECT_FALSE (op->isRebuildingBuses ());
	ASpeakerArrangement output;
	ASSERT_TRUE (device->getInstance ()->getOutputArrangement (0, output));
	ASSERT_NE (op->getOutputConnection (0), nullptr);
	EXPECT_TRUE (op->getOutputConnection (0)->equals (output));
	// The plug-in runs as before.
	HostedBuffers buffers;
	buffers.run (*device);
	EXPECT_NE (buffers.out[0][0], -9.f);
}

TEST_F (HostedProcessorTest, MidiEventsCrossThePortsAtTheirOffsets)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::synthId, nullptr));
	auto* input = FCast<KpxMidiInput> (device->getInput (0, "midi"));
	auto* output = FCast<KpxMidiOutput> (device->getOutput (0, "midi"));
	ASSERT_NE (input, nullptr);
	ASSERT_NE (output, nullptr);
	input->setActiveInput (true); // the engine's MIDI input activates the port
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	// The test synth adds each note's velocity at its offset and echoes the
	// event. An event is due at its sample: one beyond the block waits for
	// its own block, one before it lands at offset 0; equal times keep
	// their order.
	struct Note
	{
		int32 offset;
		float velocity;
		int32 block;
		int32 lands;
	} notes[] = {{0, 0.25f, 0, 0}, {17, 0.5f, 0, 17}, {kHostedBlock + 5, 0.125f, 1, 5}, {-3, 1.f, 0, 0}};
	for (const Note& n : notes)
	{
		Kpx::Event event {};
		event.type = Kpx::Event::kNoteOnEvent;
		event.busIndex = 7; // the port sets its own
		event.sampleOffset = n.offset;
		event.noteOn.velocity = n.velocity;
		ASSERT_TRUE (input->pushEvent (event));
	}
	std::vector<int32> echoed;
	Kpx::Event back {};
	for (int32 blockIndex = 0; blockIndex < 2; blockIndex++)
	{
		HostedBuffers buffers;
		for (auto& channel : buffers.out)
			std::fill (channel.begin (), channel.end (), 0.f);
		ASSERT_TRUE (EngineTest::hasAllocationTrap ());
		EngineTest::resetTrappedAllocations ();
		{
			KpxRealtimeScope realtime;
			buffers.run (*device);
		}
		EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
		std::vector<float> expected ((size_t)kHostedBlock, 0.f);
		for (const Note& n : notes)
			if (n.block == blockIndex)
				expected[(size_t)n.lands] += n.velocity;
		EXPECT_EQ (buffers.out[0], expected) << "block " << blockIndex;
		while (output->takeEvent (back))
			echoed.push_back (back.sampleOffset);
	}
	EXPECT_EQ (echoed, (std::vector<int32> {0, 0, 17, 5}));
	HostedBuffers buffers;
	buffers.run (*device);
	EXPECT_FALSE (output->takeEvent (back));

	// A full queue keeps what comes out and counts it; the loss is told
	// once. An inactive port's events are dropped, not kept for later.
	Kpx::Event note {};
	int32 accepted = 0;
	while (input->pushEvent (note) && accepted < 5000)
		accepted++;
	EXPECT_EQ (accepted, KpxMidiEventList::kPoolSize);
	EXPECT_EQ (input->pushEvent (note), false);
	EXPECT_EQ (device->countLostMidiEvents (), 2);
	EXPECT_FALSE (device->wasMidiLossTold ());
	FMessage idle ("Idle");
	device->handleMessage (&idle);
	EXPECT_TRUE (device->wasMidiLossTold ());
	input->setActiveInput (false);
	buffers.run (*device);
	EXPECT_EQ (input->countQueued (), 0);
	input->setActiveInput (true);
	buffers.run (*device);
	EXPECT_FALSE (output->takeEvent (back));
}

// A plug-in output holding a NaN or an infinity anywhere in the block (not
// only in its last sample) has that channel's block cleared; the other
// channel stays; the fault is told once for the plug-in, however often it
// comes. Checked by the engine's primitives (both channels in one pass,
// then the one that holds it) and, with no engine, sample by sample.
TEST_F (HostedProcessorTest, NonFiniteOutputAnywhereInTheBlockIsClearedAndToldOnce)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	FMessage idle ("Idle");
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	int32 runs = 0;
	for (bool withPrimitives : {true, false})
	{
		if (!withPrimitives && madePrimitives)
			stopPrimitiveModules ();
		if (!withPrimitives && StaticOptAudioPrimitives::sAudioPrimitives)
			continue; // made elsewhere: not ours to take away
		for (float bad : {std::numeric_limits<float>::quiet_NaN (), std::numeric_limits<float>::infinity ()})
			for (int32 at : {5, kHostedBlock - 1})
			{
				HostedBuffers buffers;
				buffers.in[1][at] = bad;
				{
					KpxRealtimeScope realtime;
					buffers.run (*device);
				}
				EXPECT_EQ (buffers.out[1], std::vector<float> ((size_t)kHostedBlock, 0.f)) << withPrimitives;
				EXPECT_NE (buffers.out[0][at], 0.f) << withPrimitives;
				device->handleMessage (&idle);
				runs++;
			}
	}
	EXPECT_EQ (device->countNonFiniteBlocks (), runs);
	EXPECT_TRUE (device->wasNonFiniteTold ());
	EXPECT_FALSE (device->wasMidiLossTold ());
}

// The usual insert's block (one bus each way, nothing to hand over) takes
// its own short way; a device whose automation reader makes every block
// look for points (none there) takes the full one. Both give the same
// samples bit for bit, the same silence answers, the same cleared
// channels and counts of non-finite blocks, and the same reported output
// on "Idle", block after block: with the operator's channels covering the
// plug-in's, fewer (the silent and scratch buffers stand in) or none, a
// silent input, an edit between blocks, a NaN and an infinity. Neither
// way allocates or makes a blocking call.
TEST_F (HostedProcessorTest, TheUsualInsertsBlockGivesTheFullBlocksSamplesBitForBit)
{
	auto full = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	KpxCtrlInternalEffect* devices[2] = {device.get (), full.get ()};
	HostedAutomation nothing; // its tag has no points: a look that finds nothing
	for (KpxCtrlInternalEffect* each : devices)
	{
		ASSERT_TRUE (each->loadPlugin (vdtestfx::gainId, nullptr));
		ASSERT_TRUE (each->prepareProcessing (kHostedBlock, kHostedRate));
		each->getOnValue ().setValue (1);
	}
	full->setAutomationReader (&nothing);
	full->setTransportPlaying (true);
	struct Case
	{
		int32 inChannels, outChannels;
		bool inputSilent;
		float bad; ///< put into the input's second channel at sample 9 (0: none)
		double edit; ///< a host edit before the block (below 0: none)
	};
	const float nan = std::numeric_limits<float>::quiet_NaN ();
	const float inf = std::numeric_limits<float>::infinity ();
	const Case cases[] = {{2, 2, false, 0, -1}, {2, 2, true, 0, -1}, {1, 1, false, 0, 0.3}, {2, 1, false, 0, -1},
	                      {0, 2, false, 0, -1}, {2, 2, false, nan, -1}, {2, 2, false, inf, 0.7}, {2, 2, false, 0, -1}};
	ASSERT_TRUE (EngineTest::hasAllocationTrap ());
	EngineTest::resetTrappedAllocations ();
	const bool lockProbe = EngineTest::hasLockProbe ();
	if (lockProbe)
		EngineTest::resetRealtimeLockCalls ();
	int32 block = 0;
	for (const Case& c : cases)
	{
		HostedBuffers buffers[2];
		bool silent[2] = {};
		for (int32 k = 0; k < 2; k++)
		{
			for (int32 s = 0; s < kHostedBlock; s++)
				buffers[k].in[0][(size_t)s] = 0.01f * (float)((s * 7 + block) % 23) - 0.1f;
			if (c.bad != 0)
				buffers[k].in[1][9] = c.bad;
			if (c.edit >= 0)
			{
				KpxParamValue* value = devices[k]->findParameterValue (KpxCtrlEffect::kFirstPluginTag);
				value->setNormalized ((float)c.edit);
				devices[k]->hostChange (value);
			}
			KpxRealtimeScope realtime;
			silent[k] = devices[k]->processBuffers (kHostedBlock, c.inChannels > 0 ? buffers[k].inTable : nullptr,
			                                        c.inChannels, buffers[k].outTable, c.outChannels, c.inputSilent);
		}
		for (int32 ch = 0; ch < 2; ch++)
			EXPECT_EQ (0, std::memcmp (buffers[0].out[ch].data (), buffers[1].out[ch].data (),
			                           kHostedBlock * sizeof (float)))
			    << "block " << block << " channel " << ch;
		EXPECT_EQ (silent[0], silent[1]) << block;
		EXPECT_EQ (device->countNonFiniteBlocks (), full->countNonFiniteBlocks ()) << block;
		for (KpxCtrlInternalEffect* each : devices)
			each->onIdle ();
		EXPECT_EQ (device->findParameterValue (KpxCtrlEffect::kFirstPluginTag + 1)->getNormalizedCopy (),
		           full->findParameterValue (KpxCtrlEffect::kFirstPluginTag + 1)->getNormalizedCopy ())
		    << block;
		block++;
	}
	EXPECT_EQ (device->countNonFiniteBlocks (), 2);
	EXPECT_EQ (EngineTest::countTrappedAllocations (), 0); // both ways' blocks
	if (lockProbe)
	{
		EXPECT_EQ (EngineTest::countRealtimeLockCalls (), 0);
	}
	full->setAutomationReader (nullptr);
	full = nullptr;
}

// An edit reaches the plug-in in the block after it and in no later one:
// the block's list is emptied once the plug-in has read it, and the blocks
// with nothing to hand over give the plug-in the shared empty list. So a
// state loaded after the edit holds in every later block.
TEST_F (HostedProcessorTest, AnEditIsHandedInOneBlockOnly)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	HostedBuffers buffers;
	edit (0.25);
	buffers.run (*device);
	EXPECT_FLOAT_EQ (buffers.out[1][kHostedBlock - 1], 0.25f);
	FMemoryStream state;
	const double half = 0.5;
	state.writeRaw (&half, 8);
	ASSERT_TRUE (device->restoreComponentState (&state));
	for (int32 block = 0; block < 3; block++)
	{
		buffers.run (*device);
		EXPECT_FLOAT_EQ (buffers.out[1][0], 0.5f) << block;
		EXPECT_FLOAT_EQ (buffers.out[1][kHostedBlock - 1], 0.5f) << block;
	}
	EXPECT_EQ (hostedGainState (*device), 0.5);
}

TEST_F (HostedProcessorTest, StateRoundTripsByteExactAndThroughSuspend)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	HostedBuffers buffers;
	edit (0.375);
	buffers.run (*device);
	device->getOnValue ().setValue (1);
	FAttributes stored;
	ASSERT_TRUE (device->storeAttributes (stored));
	std::string bytes = hostedBytesOf (stored);
	EXPECT_TRUE (stored.hasAttribute ("audioComponent"));
	EXPECT_EQ (std::string (stored.getValueText8 ("IDString")), device->getNodeId ().text8 ());

	FAttributes read;
	ASSERT_TRUE (hostedReadBytes (bytes, read));
	auto other = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (other->restoreNodeAttributes (read, 0));
	ASSERT_TRUE (other->isPluginLoaded ());
	EXPECT_DOUBLE_EQ (hostedGainState (*other), 0.375);
	FAttributes again;
	ASSERT_TRUE (other->storeAttributes (again));
	EXPECT_EQ (hostedBytesOf (again), bytes);

	// "IDString" is read in either width and written 8-bit.
	FAttributes wide;
	ASSERT_TRUE (hostedReadBytes (bytes, wide));
	wide.setText16 ("IDString", u"Wide Node");
	auto fromWide = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (fromWide->restoreNodeAttributes (wide, 0));
	EXPECT_STREQ (fromWide->getNodeId ().text8 (), "Wide Node");
	FAttributes narrow;
	fromWide->storeAttributes (narrow);
	EXPECT_STREQ (narrow.getValueText8 ("IDString"), "Wide Node");

	// Suspended: only "Unload Attributes", and resume gives the same state.
	ASSERT_TRUE (other->suspendPlugin ());
	EXPECT_FALSE (other->isPluginLoaded ());
	EXPECT_TRUE (other->queryPluginFlag5 ());
	FAttributes unloaded;
	ASSERT_TRUE (other->storeAttributes (unloaded));
	EXPECT_EQ (unloaded.countAttributes (), 1);
	ASSERT_NE (unloaded.getSubAttributes ("Unload Attributes"), nullptr);
	std::string unloadedBytes = hostedBytesOf (unloaded);
	FAttributes unloadedRead;
	ASSERT_TRUE (hostedReadBytes (unloadedBytes, unloadedRead));
	auto third = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (third->restoreNodeAttributes (unloadedRead, 0));
	EXPECT_FALSE (third->isPluginLoaded ()); // read back unloaded, the plug-in not loaded
	FAttributes thirdStored;
	third->storeAttributes (thirdStored);
	EXPECT_EQ (hostedBytesOf (thirdStored), unloadedBytes);
	ASSERT_TRUE (third->resumePlugin ());
	EXPECT_DOUBLE_EQ (hostedGainState (*third), 0.375);
	ASSERT_TRUE (other->resumePlugin ());
	EXPECT_DOUBLE_EQ (hostedGainState (*other), 0.375);
}

namespace {

/** The keys of the parts a device only keeps (side chain, program, its
 * configuration, a bypass tag, A/B settings), added to a stored state. */
void addKeptParts (FAttributes& stored)
{
	stored.setInt ("SideChain enable", 1);
	stored.setText16 ("Quarrow Program", u"Warm Pad");
	auto* config = new FAttributes;
	config->setInt ("columns", 3);
	stored.setObject ("Quarrow Config", config, true);
	stored.setInt ("BypassTag", 4300);
	stored.setInt ("ABSettingsToggle", 1);
	auto* other = new FAttributes;
	other->setText8 ("IDString", "B side");
	stored.setObject ("ABSettings", other, true);
}

/** A device's state as a project's write of it: after an object of its own
 * (so that the state's records are numbered on from it), the state's set
 * made by storeAttributes, or written straight by writeStoredEntries. */
std::vector<uint8> projectBytesOf (KpxCtrlInternalEffect& device, bool straight)
{
	struct Straight : FStreamedSet
	{
		KpxCtrlInternalEffect* device = nullptr;
		bool writeEntries (FAttributeWriter& writer) override { return device->writeStoredEntries (writer); }
		bool storeAttributes (FAttributes& set) override { return device->storeAttributes (set); }
	};
	auto top = adoptPtr (new FAttributes);
	top->setObject ("Before", new CmUID (FUID (1, 2, 3, 4)), true);
	if (straight)
	{
		auto stand = adoptPtr (new Straight);
		stand->device = &device;
		top->setObject ("State", stand.detach (), true);
	}
	else
	{
		auto tree = adoptPtr (new FAttributes);
		EXPECT_TRUE (device.storeAttributes (*tree));
		top->setObject ("State", tree.detach (), true);
	}
	auto bytes = adoptPtr (new FMemoryStream);
	EXPECT_TRUE (FBinArchive::writeSetTo (bytes.get (), *top));
	return std::vector<uint8> (bytes->getData (), bytes->getData () + bytes->getSize ());
}

} // namespace

// The state written straight (as a channel's stage writes it into a
// project) is byte for byte the set storeAttributes makes: an effect with
// its buses and states, an instrument with event buses, the parts a device
// only keeps (side chain, program, its configuration, A/B settings, a
// bypass tag) and a suspended device's "Unload Attributes".
TEST_F (HostedProcessorTest, TheStateWrittenStraightIsTheBytesOfItsSet)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	edit (0.375);
	device->getOnValue ().setValue (1);
	EXPECT_TRUE (device->storesStraight ());
	EXPECT_EQ (projectBytesOf (*device, true), projectBytesOf (*device, false)) << "an effect";

	auto synth = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (synth->loadPlugin (vdtestfx::synthId, nullptr));
	ASSERT_EQ (synth->countInputs ("midi"), 1);
	EXPECT_EQ (projectBytesOf (*synth, true), projectBytesOf (*synth, false)) << "an instrument";

	FAttributes kept;
	ASSERT_TRUE (device->storeAttributes (kept));
	addKeptParts (kept);
	FAttributes read;
	ASSERT_TRUE (hostedReadBytes (hostedBytesOf (kept), read));
	auto keeping = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (keeping->restoreNodeAttributes (read, 0));
	EXPECT_EQ (projectBytesOf (*keeping, true), projectBytesOf (*keeping, false)) << "the parts kept";

	ASSERT_TRUE (synth->suspendPlugin ());
	EXPECT_EQ (projectBytesOf (*synth, true), projectBytesOf (*synth, false)) << "suspended";
	EXPECT_TRUE (synth->resumePlugin ());
}

// A state read straight from its bytes is what its set's load gives; what
// only the set's load reads (a device stored unloaded, the parts it only
// keeps, a plug-in to be stood in for, a text in another form) is left to
// it with nothing changed.
TEST_F (HostedProcessorTest, TheStateReadStraightGivesWhatItsSetGives)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	edit (0.375);
	device->getOnValue ().setValue (1);
	const auto stateBytes = [] (FAttributes& set) {
		auto bytes = adoptPtr (new FMemoryStream);
		EXPECT_TRUE (FBinArchive::writeSetTo (bytes.get (), set));
		return std::vector<uint8> (bytes->getData (), bytes->getData () + bytes->getSize ());
	};
	FAttributes stored;
	ASSERT_TRUE (device->storeAttributes (stored));
	const auto freshDevice = [] {
		auto other = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
		EXPECT_TRUE (other->loadPlugin (vdtestfx::gainId, nullptr));
		return other;
	};

	struct Case
	{
		const char* what;
		void (*edit) (FAttributes&);
		bool straight;
	};
	const Case cases[] = {
	    {"the state as written", nullptr, true},
	    {"keys it does not read", [] (FAttributes& s) { s.setInt ("Unknown", 3); }, true},
	    {"a device stored unloaded",
	     [] (FAttributes& s) {
		     auto* copy = new FAttributes (s);
		     s.clear ();
		     s.setObject ("Unload Attributes", copy, true);
	     },
	     false},
	    {"the parts only kept", [] (FAttributes& s) { addKeptParts (s); }, false},
	    {"a class this computer has not",
	     [] (FAttributes& s) { s.setObject ("Plugin UID", new CmUID (FUID (0xABCDEF01, 2, 3, 4)), true); }, false},
	    {"a wide node name", [] (FAttributes& s) { s.setText16 ("IDString", u"N\u00f6de"); }, false},
	    {"a number as a text", [] (FAttributes& s) { s.setText8 ("Active", "1"); }, false},
	};
	for (const Case& test : cases)
	{
		SCOPED_TRACE (test.what);
		FAttributes set;
		ASSERT_TRUE (hostedReadBytes (hostedBytesOf (stored), set));
		if (test.edit)
			test.edit (set);
		const std::vector<uint8> bytes = stateBytes (set);

		// Straight first: the tree's load of a class this computer has not
		// registers its stand-in.
		IPtr<KpxCtrlInternalEffect> straight = freshDevice ();
		FAttributes before;
		straight->storeAttributes (before);
		FAttributeReader reader (bytes.data (), int64 (bytes.size ()), false);
		EXPECT_EQ (straight->readStoredEntries (reader), test.straight);
		FAttributes after;
		straight->storeAttributes (after);
		if (!test.straight)
		{
			EXPECT_EQ (stateBytes (after), stateBytes (before)) << "nothing changed";
			continue;
		}
		IPtr<KpxCtrlInternalEffect> viaTree = freshDevice ();
		FAttributes tree;
		ASSERT_TRUE (hostedReadBytes (std::string (bytes.begin (), bytes.end ()), tree));
		viaTree->loadAttributes (tree);
		// Each device has a node ID of its own (a load of the plug-in it
		// hosts keeps it).
		FAttributes loaded;
		viaTree->storeAttributes (loaded);
		after.removeAttribute ("IDString");
		loaded.removeAttribute ("IDString");
		EXPECT_EQ (stateBytes (after), stateBytes (loaded));
		EXPECT_DOUBLE_EQ (hostedGainState (*straight), 0.375);
		EXPECT_EQ (straight->getOnValue ().getValue (), 1);
	}
}

TEST_F (HostedProcessorTest, AbsentPluginLoadsThroughThePlaceholderAndSavesIdentical)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	FAttributes stored;
	ASSERT_TRUE (device->storeAttributes (stored));
	// The same project naming a class this computer does not have.
	constexpr FUID absent {0xABCDEF01, 0x23456789, 0x0BADC0DE, 0x5EED1234};
	stored.setObject ("Plugin UID", new CmUID (absent), true);
	auto kept = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	kept->writeRaw ("opaque state \0\x01\x02", 16);
	kept->rewind ();
	stored.setObject ("audioComponent", kept->clone (), true);
	// Keys of parts the device only keeps: written back as they were read.
	addKeptParts (stored);
	std::string bytes = hostedBytesOf (stored);

	FAttributes read;
	ASSERT_TRUE (hostedReadBytes (bytes, read));
	auto loaded = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (loaded->restoreNodeAttributes (read, 0));
	EXPECT_TRUE (loaded->isPluginLoaded ());
	EXPECT_TRUE (loaded->queryPluginFlag1 ());
	FAttributes saved;
	ASSERT_TRUE (loaded->storeAttributes (saved));
	EXPECT_EQ (hostedBytesOf (saved), bytes);

	loaded = nullptr;
	FComponentRegistry* registry = FComponentRegistry::instance ();

	// A class ID of the older form finds the class that agrees in its
	// first 14 digits ("KPX" and the four-character ID).
	constexpr FUID installed {0x4B505812, 0x345678AA, 0x11111111, 0x22222222};
	constexpr FUID storedLegacy {0x4B505812, 0x345678BB, 0x33333333, 0x44444444};
	ASSERT_TRUE (registerMissingPluginClass (String ("Legacy"), installed, false));
	FAttributes legacy;
	legacy.setObject ("Plugin UID", new CmUID (storedLegacy), true);
	legacy.setText16 ("Plugin Name", u"Legacy");
	auto found = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (found->restoreNodeAttributes (legacy, 0));
	FUID hosted;
	ASSERT_TRUE (found->getClassId (hosted));
	EXPECT_EQ (hosted, installed);
	found = nullptr;
	while (registry->findById (installed.toTUID ()))
		registry->removeById (installed.toTUID ());

	for (const FUID* id : {&absent, &Kpx::kMissingControllerClassId})
		while (registry->findById (id->toTUID ()))
			registry->removeById (id->toTUID ());
}

TEST_F (HostedProcessorTest, PresetFilesLoadIntoThePlugin)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	HostedBuffers buffers;
	edit (0.625);
	buffers.run (*device);
	auto file = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	ASSERT_TRUE (PresetFile::saveToStream (file.get (), vdtestfx::gainId, device->getInstance ()->getComponent (),
	                                       device->getController ()->getController ()));
	edit (1.0);
	buffers.run (*device);
	ASSERT_TRUE (device->loadPresetFile (file.get ()));
	EXPECT_DOUBLE_EQ (hostedGainState (*device), 0.625);

	auto other = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	ASSERT_TRUE (PresetFile::saveToStream (other.get (), FUID (1, 2, 3, 4), device->getInstance ()->getComponent (),
	                                       nullptr));
	EXPECT_FALSE (device->loadPresetFile (other.get ()));
}

TEST_F (HostedProcessorTest, BlocksAllocateNothing)
{
	ASSERT_TRUE (EngineTest::hasAllocationTrap ());
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	HostedAutomation automation;
	for (int32 b = 0; b < 50; b++)
		automation.points.push_back ({(b * kHostedBlock + 5) / kHostedRate, b / 50.0, 0});
	device->setAutomationReader (&automation);
	HostedBuffers buffers;
	EngineTest::resetTrappedAllocations ();
	for (int32 block = 0; block < 100; block++)
	{
		edit (block / 100.0);
		device->setTransportPlaying (block % 2 == 0);
		{
			KpxRealtimeScope audioThread;
			buffers.run (*device);
		}
		device->onIdle ();
	}
	EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
	device->setAutomationReader (nullptr);
}

TEST (KpxCtrlEffect, FormatsStoredClassIdsAndSwitchesOn)
{
	FUID id;
	String name;
	ASSERT_TRUE (formatPluginClassId ("x30123456789ABCDEF0123456789ABCDEFMy Plug", id, name));
	char digits[FUID::kStringSize];
	id.toString (digits);
	EXPECT_STREQ (digits, "67452301AB89EFCD0123456789ABCDEF");
	EXPECT_EQ (name, String ("My Plug"));
	// Legacy: "KPX", the byte-reversed number, nine name bytes lower-cased (00 past the end).
	ASSERT_TRUE (formatPluginClassId ("x212345678                        Abc", id, name));
	id.toString (digits);
	EXPECT_STREQ (digits, "4B5058" "78563412" "616263000000000000");
	FUID before = id;
	EXPECT_FALSE (formatPluginClassId ("x3nothex", id, name));
	EXPECT_EQ (id, before);

	auto effect = IPtr<KpxCtrlEffect>::adopt (new KpxCtrlEffect);
	EXPECT_FALSE (effect->isPluginLoaded ());
	EXPECT_TRUE (effect->isPluginParameterTag (4201));
	EXPECT_FALSE (effect->isPluginParameterTag (4200));
	effect->setSlotKind (KpxCtrlEffect::kPannerKind);
	EXPECT_FALSE (effect->queryFeature ("onOffButton"));
	effect->setSlotKind (KpxCtrlEffect::kInstrumentKind2);
	EXPECT_TRUE (effect->queryFeature ("instrument"));
	effect->setOn (true);
	EXPECT_TRUE (effect->isOn ());
	EXPECT_EQ (effect->getOnValue ().getValue (), 1);
	effect->setAutomationEnabled (false);
	EXPECT_EQ (effect->getNodeFlags () & 0x6, 0x6);
	EXPECT_FALSE (effect->queryFeature ("automation"));
}

TEST_F (HostedProcessorTest, InstrumentsGetMidiPortsThatFollowTheDevice)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::synthId, nullptr));
	ASSERT_EQ (device->countInputs ("midi"), 1);
	ASSERT_EQ (device->countOutputs ("midi"), 1);
	auto* input = FCast<KpxMidiInput> (device->getInput (0, "midi"));
	ASSERT_NE (input, nullptr);
	EXPECT_EQ (input->getBusIndex (), 0);
	EXPECT_TRUE (input->isInstrument ());
	EXPECT_TRUE (device->getFlags () & KpxCtrlInternalEffect::kHasMidiInputs);
	String shown;
	input->getDisplayName (shown);
	EXPECT_EQ (shown.find (0, String (device->getDisplayName ()).text8 ()), 0);
	EXPECT_TRUE (device->getPluginCategory () & 0x200);

	device->setTitle (u"Synth Slot 1");
	input->getDisplayName (shown);
	EXPECT_EQ (shown.find (0, "Synth Slot 1 - "), 0);

	// Suspended, the ports stay; read back unloaded they come as stored.
	ASSERT_TRUE (device->suspendPlugin ());
	EXPECT_EQ (device->countInputs ("midi"), 1);
	FAttributes stored;
	device->storeAttributes (stored);
	auto other = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (other->restoreNodeAttributes (stored, 0));
	EXPECT_EQ (other->countInputs ("midi"), 1);
	EXPECT_EQ (other->countOutputs ("midi"), 1);
	ASSERT_TRUE (device->resumePlugin ());
	EXPECT_EQ (device->countInputs ("midi"), 1);

	device->unloadPlugin ();
	EXPECT_EQ (device->countInputs ("midi"), 0);
	EXPECT_EQ (device->countOutputs ("midi"), 0);
}

// A plug-in unloaded (its slot deactivated, or its own reload) that refuses
// to start again keeps its settings: unloaded, stored with the project as
// such, and read again by the next try.
TEST_F (HostedProcessorTest, APlugInThatDoesNotComeBackStaysUnloadedWithItsSettings)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	{
		FMemoryStream set;
		const double gain = 0.25;
		set.writeRaw (&gain, 8);
		set.rewind ();
		ASSERT_TRUE (device->getInstance ()->setState (&set));
	}
	using Probe = vdtestfx::ITestProbe;
	ASSERT_EQ (probe (device->getInstance ()->getComponent (), Probe::kFailNextInitialize), 1);
	ASSERT_TRUE (device->suspendPlugin ());
	EXPECT_FALSE (device->resumePlugin ());
	EXPECT_FALSE (device->isPluginLoaded ());
	EXPECT_TRUE (device->queryPluginFlag5 ()); // still unloaded
	FAttributes stored;
	device->storeAttributes (stored);
	EXPECT_NE (stored.getSubAttributes ("Unload Attributes"), nullptr);

	ASSERT_TRUE (device->resumePlugin ());
	EXPECT_FALSE (device->queryPluginFlag5 ());
	FMemoryStream state;
	ASSERT_TRUE (device->storeComponentState (&state));
	EXPECT_EQ (plugtest::storedGain (state), 0.25);
}

TEST_F (HostedProcessorTest, CategoryBitsAndBusNames)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	EXPECT_EQ (device->getPluginCategory (), 0x8); // "Fx|Dynamics"
	String name;
	ASSERT_TRUE (device->getBusName (true, 0, name)); // the only output: the device name
	EXPECT_EQ (name, String (device->getDisplayName ()));
	EXPECT_TRUE (device->activateBus (false, 0, true));
	EXPECT_EQ (device->notifyProgramListChange (('K' << 24) | ('X' << 16) | ('P' << 8) | 'L', 0), kResultOk);
	EXPECT_EQ (device->countInputs ("midi"), 0);
}

TEST_F (HostedProcessorTest, MessagesCommandsAndContextMenus)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	auto message = [] (const char* id) { return IPtr<FMessage>::adopt (new FMessage (id)); };

	// Commands: known ones answer, others go on.
	auto action = IPtr<GAction>::adopt (new GAction ("Preset", "Next"));
	auto check = message ("CanInterpret");
	check->setObject ("Action", action.get (), false);
	EXPECT_EQ (device->handleMessage (check.get ()), 1);
	auto other = IPtr<GAction>::adopt (new GAction ("Preset", "Shuffle"));
	auto unknown = message ("Interpret");
	unknown->setObject ("Action", other.get (), false);
	EXPECT_NE (device->handleMessage (unknown.get ()), 1);
	auto toggle = IPtr<GAction>::adopt (new GAction ("Edit", "Activate/Deactivate"));
	auto run = message ("Interpret");
	run->setObject ("Action", toggle.get (), false);
	int32 before = device->getOnValue ().getValue ();
	EXPECT_EQ (device->handleMessage (run.get ()), 1);
	EXPECT_NE (device->getOnValue ().getValue (), before); // no bypass parameter: the on switch

	// Context menus: an automatable parameter, one that is not, offline mode.
	struct Case
	{
		int64 parameter; // -1: none given
		const char* first;
	};
	for (const Case& c : {Case {0, "Show \"Gain\" Automation Track"}, Case {-1, "Copy Test Gain Preset"}})
	{
		auto menu = IPtr<UMenu>::adopt (new UMenu);
		auto ask = message ("ContextMenu");
		ask->setObject ("Menu", menu.get (), false);
		if (c.parameter >= 0)
			ask->setInt ("KPX3 ParamID", c.parameter);
		EXPECT_EQ (device->handleMessage (ask.get ()), 1);
		ASSERT_GT (menu->countItems (), 0);
		EXPECT_EQ (String (menu->getItem (0)->getTitle ()), String (c.first));
		if (c.parameter < 0)
		{
			EXPECT_NE (menu->findItemByTag (5007), nullptr);
		}
	}

	// A plug-in value for a value of the same tag offset.
	auto probe = IPtr<UValue>::adopt (new UValue);
	probe->setTag (0);
	auto map = message ("MapPlugValue");
	map->setObject ("Value", probe.get (), false);
	EXPECT_EQ (device->handleMessage (map.get ()), 1);
	EXPECT_EQ (map->getCmObject ("MappedValue"), device->findParameterValue (4201));
	probe->setTag (77);
	EXPECT_EQ (device->handleMessage (map.get ()), -1);

	// Randomizing moves the writable parameters through the relay.
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	double gainBefore = gain ()->getNormalizedCopy ();
	auto select = message ("MenuSelect");
	select->setInt ("Tag", 5007);
	EXPECT_EQ (device->handleMessage (select.get ()), 1);
	(void)gainBefore;
	HostedBuffers buffers;
	buffers.run (*device);
	EXPECT_FLOAT_EQ (buffers.out[0][0], gain ()->getNormalized ());

	// Offline processing: every context menu is empty.
	ASSERT_TRUE (device->reloadPlugin (2));
	auto menu = IPtr<UMenu>::adopt (new UMenu);
	menu->appendItem (u"Someone else's", 1, nullptr);
	auto ask = message ("ContextMenu");
	ask->setObject ("Menu", menu.get (), false);
	EXPECT_EQ (device->handleMessage (ask.get ()), 1);
	EXPECT_EQ (menu->countItems (), 0);
}

TEST_F (HostedProcessorTest, ResetToDefaultLoadsTheUsersDefaultPreset)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	EXPECT_FALSE (device->loadDefaultPreset ()); // no file and no "reset" value
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	HostedBuffers buffers;
	edit (0.875);
	buffers.run (*device);
	std::string folder = KpxFolders::userPresetFolder (vdtestfx::gainId);
	ASSERT_FALSE (folder.empty ());
	std::filesystem::create_directories (folder);
	auto preset = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	ASSERT_TRUE (device->savePresetToStream (preset.get ()));
	std::ofstream (folder + "/Default.kpxpreset", std::ios::binary)
	    .write ((const char*)preset->getData (), (std::streamsize)preset->getSize ());
	edit (0.125);
	buffers.run (*device);
	auto reset = IPtr<GAction>::adopt (new GAction ("Edit", "Reset to Default"));
	auto run = IPtr<FMessage>::adopt (new FMessage ("Interpret"));
	run->setObject ("Action", reset.get (), false);
	EXPECT_EQ (device->handleMessage (run.get ()), 1);
	EXPECT_DOUBLE_EQ (hostedGainState (*device), 0.875);
}

TEST_F (HostedProcessorTest, ValuePathsAndFeatures)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	EXPECT_EQ (device->getValueByPath ("param0"), device->findParameterValue (4201));
	EXPECT_EQ (device->getValueByPath ("param9"), nullptr);
	auto* title = FCast<UStringValue> (device->getValueByPath ("title0"));
	ASSERT_NE (title, nullptr);
	EXPECT_EQ (String (title->getText ()), String ("Gain"));
	EXPECT_EQ (device->getValueByPath ("title0"), title); // made once
	ASSERT_NE (device->getValueByPath ("audioConnected"), nullptr);
	EXPECT_EQ (device->getValueByPath ("audioConnected")->getValue (), 1);
	EXPECT_EQ (device->getValueByPath ("bypass"), nullptr);

	char digits[FUID::kStringSize];
	vdtestfx::gainId.toString (digits);
	struct Case
	{
		std::string feature;
		bool answer;
	};
	const Case cases[] = {
	    {"automation", true},   {"hasProgram", true},      {"hasParam", true},   {"hasParam0", true},
	    {"hasParam7", false},   {"isToggle0", false},      {"hasBypass", false}, {"changeArrangement", false},
	    {"isExternalEffect", false}, {std::string ("GUID_") + digits, true}, {"GUID_00", false}, {"multiProgram", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ (device->queryFeature (c.feature.c_str ()), c.answer) << c.feature;
	EXPECT_EQ (device->getParameterValue (4103), device->getValueByPath ("inputMidiSignal"));
}

TEST_F (HostedProcessorTest, ParameterTextsGoThroughTheController)
{
	String text;
	float value = -1;
	EXPECT_FALSE (device->getParamStringByValue (4201, text, 0.5)); // no controller yet
	EXPECT_FALSE (device->getParamValueByString (4201, u"1", value));
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	struct Case
	{
		int32 tag;
		bool known;
	};
	const Case cases[] = {{4201, true}, {4202, true}, {4203, false}, {4200, false}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.tag);
		text.assign ("");
		EXPECT_EQ (device->getParamStringByValue (c.tag, text, 0.25), c.known);
		EXPECT_EQ (text, String (c.known ? "0.25" : ""));
		value = -1;
		EXPECT_EQ (device->getParamValueByString (c.tag, u"9", value), c.known);
		if (c.known)
		{
			EXPECT_EQ (value, 1.f); // the plug-in's 1.5 clamped
		}
		EXPECT_FALSE (device->getParameterText (c.tag, text)); // the plug-in has no texts of its own
		EXPECT_FALSE (device->parseParameterText (c.tag, u"9", value));
	}
	gain ()->setNormalized (0.5f);
	gain ()->toString (text);
	EXPECT_EQ (text, String ("0.50"));
}

TEST_F (HostedProcessorTest, TitlesFromOtherThreadsFreezeLockAndTheGenericEditorSwitch)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	std::thread ([&] { device->setTitle (u"Audio 1"); }).join ();
	EXPECT_STRNE (device->getProcessOperator ()->getName ().text8 (), "Audio 1 - Test Gain");
	deliverPosted ();
	EXPECT_STREQ (device->getProcessOperator ()->getName ().text8 (), "Audio 1 - Test Gain");

	device->getEditValue ().setValue (1);
	device->setFreezeLock (true);
	EXPECT_EQ (device->getEditValue ().getValue (), 0);
	EXPECT_FALSE (device->getOnValue ().isEnabled ());
	EXPECT_FALSE (device->findParameterValue (4201)->isEnabled ());
	device->setFreezeLock (false);
	EXPECT_TRUE (device->getOnValue ().isEnabled ());
	EXPECT_TRUE (device->findParameterValue (4201)->isEnabled ());

	auto menu = IPtr<UMenu>::adopt (new UMenu);
	auto ask = IPtr<FMessage>::adopt (new FMessage ("ContextMenu"));
	ask->setObject ("Menu", menu.get (), false);
	device->handleMessage (ask.get ());
	ASSERT_NE (menu->findItemByTag (4000), nullptr);
	EXPECT_EQ (String (menu->findItemByTag (4000)->getTitle ()), String ("Switch to Generic Editor"));
	// The switch and "Randomize Parameters" can be chosen as the menu shows
	// them (unanswered, both showed dead).
	EXPECT_TRUE (menu->findItemByTag (4000)->updateEnabled ());
	ASSERT_NE (menu->findItemByTag (5007), nullptr);
	EXPECT_TRUE (menu->findItemByTag (5007)->updateEnabled ());
	auto select = IPtr<FMessage>::adopt (new FMessage ("MenuSelect"));
	select->setInt ("Tag", 4000);
	EXPECT_EQ (device->handleMessage (select.get ()), 1);
	EXPECT_EQ (device->getGenericEditorValue ().getValue (), 1);

	// No window shows the device: nothing to close, "edit" off.
	device->getEditValue ().setValue (1);
	EXPECT_FALSE (closeDeviceWindow (device.get ()));
	EXPECT_EQ (device->getEditValue ().getValue (), 0);
}

TEST (KpxParamValue, RangeDefaultFlagsAndTextsFromTheParameterInfo)
{
	uitest::HeadlessScope scope;
	struct Case
	{
		int32 steps;
		double defaultNormalized;
		int32 flags;
		float max, defaultValue;
		int32 kind; // controlKind
		bool enabled;
		float step; // what an arrow or key step moves it by
	};
	const Case cases[] = {
	    {0, 0.5, 1, 32767.f, 16383.5f, 2, true, 327.67f},  // continuous: a hundredth
	    {0, 2.0, 1, 32767.f, 16384.f, 2, true, 327.67f},   // default outside 0..1
	    {3, 0.99, 1, 3.f, 3.f, 1, true, 1.f},              // 3.96 cut to 3
	    {3, 1.0, 1, 3.f, 3.f, 1, true, 1.f},
	    {1, 0.0, 1, 1.f, 0.f, 0, true, 1.f},               // a switch
	    {-1, 0.3, 0, 0.f, 0.f, 1, true, 0.f},              // a list filled later
	    {0, 0.5, 2, 32767.f, 16383.5f, 2, false, 327.67f}, // read-only
	};
	for (const Case& c : cases)
	{
		Kpx::ParameterInfo info {};
		info.id = 7;
		info.stepCount = c.steps;
		info.defaultNormalizedValue = c.defaultNormalized;
		info.flags = c.flags;
		auto value = IPtr<KpxParamValue>::adopt (new KpxParamValue (nullptr, info, 4201, 0));
		SCOPED_TRACE (c.steps);
		EXPECT_EQ (value->getFloatMax (), c.max);
		float byDefault = -1;
		value->getDefaultValue (&byDefault);
		EXPECT_FLOAT_EQ (byDefault, c.defaultValue);
		EXPECT_EQ (value->controlKind (), c.kind);
		EXPECT_EQ (value->isEnabled (), c.enabled);
		EXPECT_EQ ((value->getFlags () & 0x10000) != 0, c.enabled && !(c.flags & 1));
		EXPECT_EQ (value->getParameterTag (), 4201 + 7);
		if (c.enabled && c.max > 0)
		{
			// From the bottom of its range, one step up.
			value->setFloat (0.f);
			value->increment ();
			EXPECT_NEAR (value->getFloat (), c.step, 0.001f);
		}
	}
	// Without a processor a normalized value shows as a percentage.
	Kpx::ParameterInfo info {};
	auto plain = IPtr<KpxParamValue>::adopt (new KpxParamValue (nullptr, info, 4201, 0));
	String text;
	plain->formatNormalized (0.256f, text);
	EXPECT_EQ (text, String ("26"));
}

TEST_F (HostedProcessorTest, AutomatableEditsReachTheDeviceAutomation)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	auto log = IPtr<devicetest::AutomationLog>::adopt (new devicetest::AutomationLog);
	device->setAutomationInterface (log.get ());
	edit (0.5);
	ASSERT_EQ (log->calls.size (), 1u);
	EXPECT_NE (log->calls[0].find ("4201"), std::string::npos);
	device->performEdit (0, 0.25); // from the plug-in's editor
	EXPECT_EQ (log->calls.size (), 2u);
	device->setAutomationEnabled (false);
	edit (0.75);
	EXPECT_EQ (log->calls.size (), 2u); // automation off: not recorded
	device->setAutomationInterface (nullptr);
}

TEST_F (HostedProcessorTest, ACopyTakesTheSettingsAndNoneOfThePlugin)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	device->setSlotKind (KpxCtrlEffect::kInstrumentKind);
	auto copy = IPtr<KpxCtrlInternalEffect>::adopt (device->clone ());
	EXPECT_FALSE (copy->isPluginLoaded ());
	EXPECT_EQ (copy->getController (), nullptr);
	EXPECT_EQ (copy->getSlotKind (), KpxCtrlEffect::kInstrumentKind);
	FUID id;
	EXPECT_FALSE (copy->getClassId (id));
	copy = nullptr; // releases nothing of the original's plug-in
	EXPECT_TRUE (device->isPluginLoaded ());
	EXPECT_NE (device->getController (), nullptr);
}

TEST_F (HostedProcessorTest, TheIdleStepWalksMidiPortsOnlyOfAPluginThatHasThem)
{
	// The idle step of a plug-in without MIDI ports (every channel's
	// equaliser and compressor, each tick) walks no ports; one with them,
	// and its copy (the ports cloned with it), still tells their losses.
	auto plain = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (plain->loadPlugin (vdtestfx::gainId, nullptr));
	EXPECT_EQ (plain->getInput (0, "midi"), nullptr);
	EXPECT_FALSE (plain->getFlags () & KpxCtrlInternalEffect::kHasMidiPorts);
	plain->onIdle ();
	plain = nullptr;
	ASSERT_TRUE (device->loadPlugin (vdtestfx::synthId, nullptr));
	ASSERT_NE (device->getInput (0, "midi"), nullptr);
	EXPECT_TRUE (device->getFlags () & KpxCtrlInternalEffect::kHasMidiPorts);
	auto copy = IPtr<KpxCtrlInternalEffect>::adopt (device->clone ());
	ASSERT_NE (copy->getInput (0, "midi"), nullptr);
	EXPECT_TRUE (copy->getFlags () & KpxCtrlInternalEffect::kHasMidiPorts);
	auto* input = FCast<KpxMidiInput> (copy->getInput (0, "midi"));
	ASSERT_NE (input, nullptr);
	input->setActiveInput (true);
	Kpx::Event note {};
	for (int32 i = 0; i <= KpxMidiEventList::kPoolSize && input->pushEvent (note); i++)
	{
	}
	EXPECT_FALSE (input->pushEvent (note));
	EXPECT_GT (copy->countLostMidiEvents (), 0);
	copy->onIdle ();
	EXPECT_TRUE (copy->wasMidiLossTold ());
}

TEST_F (HostedProcessorTest, TheIdleStepLooksAtThePassThroughOnlyOnceSomethingMayHaveChangedIt)
{
	// Every plug-in of every channel has an idle step each tick: with
	// nothing to do it looks at nothing; a restart the plug-in tells, a
	// restored state, an automation reader or the plug-in's own reports
	// bring one look at the settings' pass-through at the next step.
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	device->getOnValue ().setValue (1);
	const auto stepsLook = [&] (int32 steps) {
		const int64 before = device->countPassChecks ();
		for (int32 i = 0; i < steps; i++)
		{
			// A step every 200 ms of the clock: no look comes with time alone.
			HeadlessEventHandler::instance ().setClock (HeadlessEventHandler::milliseconds () + 200);
			device->onIdle ();
		}
		return device->countPassChecks () - before;
	};
	EXPECT_EQ (stepsLook (5), 0);
	device->restartComponent (0x10);
	EXPECT_EQ (stepsLook (5), 1);
	FMemoryStream state;
	ASSERT_TRUE (device->storeComponentState (&state));
	ASSERT_TRUE (device->restoreComponentState (&state));
	EXPECT_GE (stepsLook (1), 1);
	EXPECT_EQ (stepsLook (5), 0);
	HostedAutomation automation;
	device->setAutomationReader (&automation);
	EXPECT_EQ (stepsLook (5), 1);
	device->setAutomationReader (nullptr);
	EXPECT_EQ (stepsLook (5), 1);

	// The peak the plug-in reports: taken at the next step, with a look;
	// while the device is switched off it waits, and comes once it is on.
	KpxParamValue* peak = device->findParameterValue (KpxCtrlEffect::kFirstPluginTag + 1);
	ASSERT_NE (peak, nullptr);
	HostedBuffers buffers;
	edit (0.5);
	buffers.run (*device);
	EXPECT_EQ (stepsLook (1), 1);
	EXPECT_NEAR (peak->getNormalizedCopy (), 0.5, 1e-6);
	EXPECT_EQ (stepsLook (5), 0);
	device->getOnValue ().setValue (0);
	edit (0.25);
	buffers.run (*device);
	EXPECT_EQ (stepsLook (3), 0);
	EXPECT_NEAR (peak->getNormalizedCopy (), 0.5, 1e-6);
	device->getOnValue ().setValue (1);
	EXPECT_EQ (stepsLook (1), 1);
	EXPECT_NEAR (peak->getNormalizedCopy (), 0.25, 1e-6);
	device->stopProcessing ();
}

TEST_F (HostedProcessorTest, ARestoredStateBringsAHostEditedValueBack)
{
	// The value of a host edit is what the controller holds afterwards, so
	// restoring the state from before the edit puts the value back too (the
	// design kept the value's copy from before the edit, so the refresh saw
	// no difference and the value kept showing the edit).
	ASSERT_TRUE (device->loadPlugin (Kpx::kInputFilterClassId, nullptr));
	KpxParamValue* phase = device->findParameterValue (KpxCtrlEffect::kFirstPluginTag + 1);
	ASSERT_NE (phase, nullptr);
	FMemoryStream before;
	ASSERT_TRUE (device->storeComponentState (&before));
	phase->setValueAndNotify (1);
	EXPECT_EQ (phase->getValue (), 1);
	ASSERT_TRUE (device->restoreComponentState (&before));
	EXPECT_EQ (phase->getValue (), 0);
}

TEST_F (HostedProcessorTest, SlotPluginFactoryMakesHostedProcessorsOfStoredIdentifiers)
{
	// The start-up hook installs the factory the older channel records use.
	EXPECT_TRUE (OneTimeProcedure::isRegistered (true, "KpxSlotPluginFactory", 50));
	KpxSlotPluginFactory factory = &makeSlotPluginDevice;
	// A stored identifier: a kind character, '3', the class ID in GUID text
	// order (the first three groups byte-reversed), then the name.
	char digits[FUID::kStringSize];
	Kpx::kChannelEqClassId.toString (digits);
	const std::string d (digits);
	auto reversed = [&d] (size_t from, size_t bytes) {
		std::string out;
		for (size_t b = bytes; b-- > 0;)
			out += d.substr (from + 2 * b, 2);
		return out;
	};
	const std::string guid = reversed (0, 4) + reversed (8, 2) + reversed (12, 2) + d.substr (16);
	String name;
	auto made = IPtr<PDeviceNode>::adopt (factory (("x3" + guid + "Test EQ").c_str (), 2, name));
	ASSERT_NE (made, nullptr);
	EXPECT_EQ (name, String ("Test EQ"));
	auto* hosted = FCast<KpxCtrlInternalEffect> (static_cast<FObject*> (made.get ()));
	ASSERT_NE (hosted, nullptr);
	EXPECT_TRUE (hosted->isPluginLoaded ());
	IKpxSlotDevice* face = nullptr;
	ASSERT_EQ (made->queryInterface (IKpxSlotDevice::iid, reinterpret_cast<void**> (&face)), kResultOk);
	EXPECT_EQ (face->getSlotEffectOperator (), hosted->getProcessOperator ());
	FUID id;
	EXPECT_TRUE (face->getSlotClassId (id));
	EXPECT_EQ (id, Kpx::kChannelEqClassId);
	face->release ();
	hosted->unloadPlugin ();

	// An unknown class and a text that is no identifier make nothing.
	EXPECT_EQ (factory ("x300000000000000000000000000000001Nothing", 2, name), nullptr);
	EXPECT_EQ (factory ("x3nothex", 2, name), nullptr);
}

TEST_F (HostedProcessorTest, AnInsertSlotLoadsUnloadsReloadsAndRestoresAHostedPlugIn)
{
	// The seams the start-up hook installs, set for the test.
	KpxSlotClassFactory classes = setKpxSlotClassFactory (&makeSlotClassDevice);
	KpxSlotDeviceMaker maker = setKpxSlotDeviceMaker (&makeSlotDeviceOfClass);
	APluginSlot::DiscardQuestion question = APluginSlot::setDiscardQuestion ([] (const char16*, bool&) { return 1; });
	const bool openEditor = APluginSlot::openEditorAfterLoading ();
	APluginSlot::openEditorAfterLoading () = false;
	// The gain the plug-in's state holds.
	auto stateGain = [] (KpxCtrlInternalEffect* hosted) {
		FMemoryStream state;
		double value = -1;
		if (hosted->storeComponentState (&state) && state.getSize () >= 8)
			std::memcpy (&value, state.getData (), 8);
		return value;
	};
	{
		auto slot = IPtr<APluginSlot>::adopt (new APluginSlot);
		auto* loaded = FCast<KpxCtrlInternalEffect> (static_cast<FObject*> (slot->loadPluginClass (vdtestfx::gainId, true, false, false)));
		ASSERT_NE (loaded, nullptr);
		EXPECT_TRUE (loaded->isPluginLoaded ());
		EXPECT_TRUE (slot->isOn ());
		// The plug-in's state (its gain) set as a stored state would.
		FMemoryStream gainState;
		const double quarter = 0.25;
		gainState.write (&quarter, 8, nullptr);
		gainState.rewind ();
		ASSERT_TRUE (loaded->restoreComponentState (&gainState));
		EXPECT_EQ (stateGain (loaded), 0.25);

		slot->setDeactivated (true, true, false);
		EXPECT_TRUE (slot->isUnloaded ());
		EXPECT_FALSE (loaded->isPluginLoaded ());
		slot->setDeactivated (false, false, false);
		EXPECT_FALSE (slot->isUnloaded ());
		ASSERT_TRUE (loaded->isPluginLoaded ());
		EXPECT_EQ (stateGain (loaded), 0.25) << "the state came back";

		FAttributes stored;
		ASSERT_TRUE (slot->storeAttributes (stored));
		auto again = IPtr<APluginSlot>::adopt (new APluginSlot);
		stored.resetCursors ();
		ASSERT_TRUE (again->restoreAttributes (stored, false));
		auto* restored = FCast<KpxCtrlInternalEffect> (static_cast<FObject*> (again->getSlotDevice ()));
		ASSERT_NE (restored, nullptr);
		ASSERT_TRUE (restored->isPluginLoaded ());
		EXPECT_EQ (stateGain (restored), 0.25);
		EXPECT_EQ (again->getLastClassId (), vdtestfx::gainId);
		restored->unloadPlugin ();
		loaded->unloadPlugin ();
	}
	// The maker makes plug-in devices alone.
	for (const char* name : {"ASlotFolder", "FAttributes", "KpxCtrlEffectNone", "PDeviceNode"})
		EXPECT_EQ (makeSlotDeviceOfClass (name), nullptr) << name;
	auto made = IPtr<PDeviceNode>::adopt (makeSlotDeviceOfClass ("KpxCtrlInternalEffect"));
	EXPECT_NE (made, nullptr);
	EXPECT_EQ (makeSlotClassDevice (FUID (), 2, -1), nullptr);
	EXPECT_EQ (makeSlotClassDevice (vdtestfx::failId, 2, -1), nullptr);
	setKpxSlotClassFactory (classes);
	setKpxSlotDeviceMaker (maker);
	APluginSlot::setDiscardQuestion (question);
	APluginSlot::openEditorAfterLoading () = openEditor;
}

TEST_F (HostedProcessorTest, AnInsertSlotsEffectTypeAndTypedNamesLoadPlugIns)
{
	KpxSlotClassFactory classes = setKpxSlotClassFactory (&makeSlotClassDevice);
	KpxSlotMenus menus = setKpxSlotMenus (kpxSlotMenusOfHosting ());
	APluginSlot::DiscardQuestion question = APluginSlot::setDiscardQuestion ([] (const char16*, bool&) { return 1; });
	const bool openEditor = APluginSlot::openEditorAfterLoading ();
	APluginSlot::openEditorAfterLoading () = false;
	{
		auto slot = IPtr<APluginSlot>::adopt (new APluginSlot);
		auto* effectType = FCast<KpxEffectTypeValue> (slot->getValueByPath ("effectType"));
		ASSERT_NE (effectType, nullptr);
		EXPECT_EQ (slot->getParameterValue (APluginSlot::kEffectTypeTag), effectType);
		EXPECT_EQ (effectType->getValue (), 0);
		UValue* search = slot->getValueByPath ("search");
		ASSERT_NE (search, nullptr);
		EXPECT_EQ (slot->getValueByPath ("search"), search) << "made once";
		IAutoCompleteTarget* completion = nullptr;
		ASSERT_EQ (search->getTargetObject ()->queryInterface (IAutoCompleteTarget::iid, reinterpret_cast<void**> (&completion)),
		           kResultOk);
		completion->release (); // the text owns it

		// Every plug-in of the menu, no separator; "Test Gain" among them.
		auto candidates = adoptPtr (new FObjectDescriptionList);
		completion->fillDescriptions (candidates.get ());
		FUnknown* gainItem = nullptr;
		for (int32 i = 0; i < candidates->count (); ++i)
		{
			const String name (candidates->at (i)->getName ());
			EXPECT_FALSE (UMenuItem::isSeparatorTitle (name));
			if (name.compare (ConstString ("Test Gain")) == 0)
				gainItem = candidates->at (i)->getObject ();
		}
		ASSERT_NE (gainItem, nullptr);
		// Picking it loads the class into the slot, switched on.
		completion->selectObject (gainItem);
		ASSERT_FALSE (slot->isEmpty ());
		EXPECT_EQ (slot->getLastClassId (), vdtestfx::gainId);
		EXPECT_TRUE (slot->isOn ());
		EXPECT_GT (effectType->getValue (), 0);
		// Something that is no menu item changes nothing; the empty entry
		// removes the plug-in.
		auto other = adoptPtr (new FAttributes);
		completion->selectObject (static_cast<FObject*> (other.get ()));
		EXPECT_EQ (slot->getLastClassId (), vdtestfx::gainId);
		auto* hosted = FCast<KpxCtrlInternalEffect> (static_cast<FObject*> (slot->getSlotDevice ()));
		ASSERT_NE (hosted, nullptr);
		hosted->clearTouched ();
		effectType->setValueAndNotify (0);
		EXPECT_TRUE (slot->isEmpty ());
		EXPECT_EQ (effectType->getValue (), 0);
	}
	setKpxSlotClassFactory (classes);
	setKpxSlotMenus (menus);
	APluginSlot::setDiscardQuestion (question);
	APluginSlot::openEditorAfterLoading () = openEditor;
}

namespace {

/** A slot that offers an input arrangement value. */
struct ArrangementTestSlot : APluginSlot
{
	UValue arrangement;
	UValue* getValueByPath (const char8* path) override
	{
		return path && std::strcmp (path, "inputArrangement") == 0 ? &arrangement : APluginSlot::getValueByPath (path);
	}
};

} // namespace

TEST_F (HostedProcessorTest, InputArrangementFollowsTheSlotAboveOrNothing)
{
	auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	auto* proxy = FCast<UValueProxy> (device->getValueByPath ("inputArrangement"));
	ASSERT_NE (proxy, nullptr);
	device->bindInputArrangement ();
	EXPECT_EQ (proxy->getSourceValue (), nullptr); // in no slot

	// Below a plain node below the slot: the nearest slot above is found.
	auto slot = IPtr<ArrangementTestSlot>::adopt (new ArrangementTestSlot);
	auto between = IPtr<PDeviceNode>::adopt (new PDeviceNode);
	ASSERT_TRUE (slot->addChild (between.get ()));
	between->addRef ();
	ASSERT_TRUE (between->addChild (device.get ()));
	device->addRef ();
	device->bindInputArrangement ();
	EXPECT_EQ (proxy->getSourceValue (), &slot->arrangement);

	// Moved out of the slot: the proxy lets go.
	between->removeChild (device.get ());
	device->release ();
	device->bindInputArrangement ();
	EXPECT_EQ (proxy->getSourceValue (), nullptr);
	slot->removeChild (between.get ());
	between->release ();

	// Put into a slot as the mixer does: it follows that slot at once.
	auto held = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	auto other = IPtr<ArrangementTestSlot>::adopt (new ArrangementTestSlot);
	ASSERT_TRUE (other->installPlugin (held.get ()));
	auto* heldProxy = FCast<UValueProxy> (held->getValueByPath ("inputArrangement"));
	ASSERT_NE (heldProxy, nullptr);
	EXPECT_EQ (heldProxy->getSourceValue (), &other->arrangement);
	other->removePlugin ();
}

TEST_F (HostedProcessorTest, MidiControllersDriveTheirAssignedParameters)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::controlledSynthId, nullptr));
	auto* input = FCast<KpxMidiInput> (device->getInput (0, "midi"));
	ASSERT_NE (input, nullptr);
	// The test synth assigns controller 7 of every channel to its parameter 0
	// (and pitch bend on channel 2, channel pressure on channel 3).
	std::shared_ptr<const KpxMidiControllerTable> table = input->getControllerTable ();
	ASSERT_NE (table, nullptr);
	EXPECT_EQ (table->ids[0][7], 0);
	EXPECT_EQ (table->ids[15][7], 0);
	EXPECT_EQ (table->ids[0][8], -1);
	EXPECT_EQ (table->programSteps[0], 0); // no program list
	input->setActiveInput (true);
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));
	FUnknown* plug = device->getInstance ()->getPlugObject ();

	auto send = [&] (uint8 status, uint8 data1, uint8 data2) {
		auto message = adoptPtr (new PMidiEvent (status, data1, data2));
		return input->receiveEvent (static_cast<CmObject*> (message.get ()));
	};
	struct Case
	{
		uint8 status, data1, data2;
		int32 answer;
	} cases[] = {
	    {0xB0, 7, 127, PPort::kEventTaken},   // assigned
	    {0xB3, 7, 127, PPort::kEventTaken},   // any channel
	    {0xB0, 8, 127, PPort::kEventIgnored}, // not assigned
	    {0xE0, 0, 64, PPort::kEventIgnored},  // pitch bend: not assigned
	    {0xC0, 3, 0, PPort::kEventIgnored},   // no program list
	    {0x90, 60, 100, PPort::kEventTaken},  // a note: an event
	};
	for (const Case& c : cases)
		EXPECT_EQ (send (c.status, c.data1, c.data2), c.answer) << std::hex << (int)c.status << " " << (int)c.data1;
	// The plain synth assigns nothing: its port drives no parameter.
	auto plain = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (plain->loadPlugin (vdtestfx::synthId, nullptr));
	EXPECT_EQ (FCast<KpxMidiInput> (plain->getInput (0, "midi"))->getControllerTable (), nullptr);

	HostedBuffers buffers;
	ASSERT_TRUE (EngineTest::hasAllocationTrap ());
	EngineTest::resetTrappedAllocations ();
	{
		KpxRealtimeScope realtime;
		buffers.run (*device);
	}
	EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
	EXPECT_EQ (probe (plug, vdtestfx::ITestProbe::kLastParameter), 1000);
	EXPECT_GT (buffers.out[0][0], 0.f); // the note arrived too
	// The value follows on "Idle".
	KpxParamValue* cutoff = device->findParameterValue (KpxCtrlEffect::kFirstPluginTag);
	ASSERT_NE (cutoff, nullptr);
	device->getOnValue ().setValue (1);
	device->onIdle ();
	EXPECT_NEAR (cutoff->getNormalizedCopy (), 1.0, 1e-9);

	// Several in one block: the last is the value.
	send (0xB0, 7, 0);
	send (0xB0, 7, 64);
	buffers.run (*device);
	EXPECT_EQ (probe (plug, vdtestfx::ITestProbe::kLastParameter), std::lround (64.0 / 127 * 1000));

	// Pitch bend (assigned on channel 2) and channel pressure (channel 3):
	// the centre of the bend is 8192 of 16383.
	EXPECT_EQ (send (0xE1, 0, 64), PPort::kEventTaken);
	buffers.run (*device);
	EXPECT_EQ (probe (plug, vdtestfx::ITestProbe::kLastParameter), std::lround (8192.0 / 16383 * 1000));
	EXPECT_EQ (send (0xD2, 32, 0), PPort::kEventTaken);
	buffers.run (*device);
	EXPECT_EQ (probe (plug, vdtestfx::ITestProbe::kLastParameter), std::lround (32.0 / 127 * 1000));

	// An inactive port drops what came.
	input->setActiveInput (false);
	send (0xB0, 7, 127);
	buffers.run (*device);
	input->setActiveInput (true);
	buffers.run (*device);
	EXPECT_EQ (probe (plug, vdtestfx::ITestProbe::kLastParameter), std::lround (32.0 / 127 * 1000));
}

TEST_F (HostedProcessorTest, MidiProgramChangesStepThroughTheProgramParameter)
{
	auto port = IPtr<KpxMidiInput>::adopt (new KpxMidiInput (nullptr, "Input 1", 0, 16, true));
	auto table = std::make_shared<KpxMidiControllerTable> ();
	table->programId[2] = 5;
	table->programSteps[2] = 4; // five programs
	port->setControllerTable (table);
	auto send = [&] (uint8 status, uint8 data1, uint8 data2) {
		auto message = adoptPtr (new PMidiEvent (status, data1, data2));
		return port->receiveEvent (static_cast<CmObject*> (message.get ()));
	};
	EXPECT_EQ (send (0xC2, 3, 0), PPort::kEventTaken);
	EXPECT_EQ (send (0xC2, 5, 0), PPort::kEventIgnored); // beyond the list
	EXPECT_EQ (send (0xC1, 3, 0), PPort::kEventIgnored); // a channel without programs
	auto changes = IPtr<KpxParameterChanges>::adopt (new KpxParameterChanges);
	changes->resize (4);
	EXPECT_EQ (port->takeControllerChanges (*changes), 1);
	ASSERT_EQ (changes->getParameterCount (), 1);
	Kpx::IParamValueQueue* queue = changes->getParameterData (0);
	EXPECT_EQ (queue->getParameterId (), 5u);
	int32 offset = -1;
	double value = 0;
	ASSERT_EQ (queue->getPoint (0, offset, value), kResultOk);
	EXPECT_EQ (offset, 0);
	EXPECT_DOUBLE_EQ (value, 0.75);
	// Without a table nothing is driven; a dropped port keeps nothing.
	port->setControllerTable (nullptr);
	EXPECT_EQ (send (0xC2, 3, 0), PPort::kEventIgnored);
	port->setControllerTable (table);
	send (0xC2, 1, 0);
	port->dropEvents ();
	changes->clear ();
	EXPECT_EQ (port->takeControllerChanges (*changes), 0);
}

// The operator negotiates its shape with the plug-in: asked for a 5.1 pair
// of buses, the stereo-at-most test gain refuses and the operator takes
// the plug-in's own, so an insert's patcher routes the rest around it;
// mono it takes, and then processes mono. The plug-in's processing stops
// while it is asked and runs again after. Changes are refused while the
// device adopts the plug-in's own arrangements; every bus can be set from
// lists.
TEST_F (HostedProcessorTest, TheOperatorTakesTheArrangementsThePlugInAgreesTo)
{
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	KpxOpEffect* effect = device->getProcessOperator ();
	ASSERT_NE (effect, nullptr);
	const ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	const ASpeakerArrangement mono (ASpeakerArrangement::kMonoType);
	const ASpeakerArrangement fiveOne (ASpeakerArrangement::k51);
	ASSERT_TRUE (effect->applyArrangements (stereo, stereo));
	ASSERT_TRUE (device->prepareProcessing (kHostedBlock, kHostedRate));

	EXPECT_TRUE (effect->applyArrangements (fiveOne, fiveOne));
	EXPECT_TRUE (effect->getInputConnection (0)->equals (stereo)) << "refused: the plug-in's own";
	EXPECT_TRUE (effect->getOutputConnection (0)->equals (stereo));

	EXPECT_TRUE (effect->applyArrangements (mono, mono));
	EXPECT_TRUE (effect->getInputConnection (0)->equals (mono));
	ASpeakerArrangement asked;
	ASSERT_TRUE (device->getInstance ()->getInputArrangement (0, asked));
	EXPECT_TRUE (asked.equals (mono)) << "the plug-in took it";
	// Processing was set up again, for one channel.
	std::vector<float> in (kHostedBlock, 1.f), out (kHostedBlock, -9.f);
	float* inTable[1] = {in.data ()};
	float* outTable[1] = {out.data ()};
	device->processBuffers (kHostedBlock, inTable, 1, outTable, 1, false);
	EXPECT_FLOAT_EQ (out[kHostedBlock - 1], 1.f) << "unity gain through the mono plug-in";

	effect->setArrangementsRefused (true);
	EXPECT_FALSE (effect->applyArrangements (stereo, stereo));
	EXPECT_TRUE (effect->getInputConnection (0)->equals (mono));
	effect->setArrangementsRefused (false);

	// Lists for every bus: refused as a whole, the plug-in's own return.
	auto inputs = adoptPtr (new CmArray);
	auto outputs = adoptPtr (new CmArray);
	inputs->ownership = outputs->ownership = CmContainer::kOwns;
	inputs->add (new ASpeakerArrangement (fiveOne));
	outputs->add (new ASpeakerArrangement (fiveOne));
	EXPECT_TRUE (effect->setArrangements (inputs.get (), outputs.get ()));
	EXPECT_TRUE (effect->getInputConnection (0)->equals (mono));
	EXPECT_TRUE (effect->adoptPluginArrangements (false, false));
	EXPECT_TRUE (effect->getOutputConnection (0)->equals (mono));
	std::vector<ASpeakerArrangement> ins, outs;
	ASSERT_TRUE (effect->collectBusArrangements (ins, outs));
	EXPECT_EQ (ins.size (), 1u);
	EXPECT_EQ (outs.size (), 1u);
	device->stopProcessing ();
}
