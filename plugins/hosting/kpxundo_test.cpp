/*
 * Plays a plug-in whose whole state is one string and checks what the studio history does with its
 * edits. The fixture's edit function commits a package with one TestPlugStep per new state; the
 * history later calls the steps, which write the string back and note each call in a shared log.
 * Tests compare that log exactly, so it shows the order of calls and also when a step was freed.
 * The last two tests get their package from a KpxCtrlInternalEffect.
 */
#include "plugins/hosting/kpxundo.h"

#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/kpxguard.h"

#include "devices/ports/pdevice.h"
#include "devices/ports/pstudiolink.h"
#include "devices/studio/pstudio.h"
#include "framework/actions/gactionprocessor.h"

#include "core/classfactory.h"
#include "core/iptr.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class UndoTestDevice : public PDevice
{
public:
	DECLARE_CMCLASS (UndoTestDevice, PDevice)
	explicit UndoTestDevice (const char8* id = "Plug", const char16* name = u"Plug") : PDevice (id, name) {}
	UndoTestDevice (const UndoTestDevice&) = default;
};

/** A plug-in's step: it puts back the state bytes it stored before its edit
 * (undo) or after it (redo), and logs its calls. */
class TestPlugStep : public FObject, public Kpx::IUndoStep
{
public:
	TestPlugStep (std::string* state, std::string before, std::string after, int32 mergeId,
	              std::vector<std::string>* log, bool throws = false)
	    : state (state), before (std::move (before)), after (std::move (after)), mergeId (mergeId), log (log),
	      throws (throws)
	{
	}
	// Runs when the last reference goes, so the entry tells that neither a package nor the history
	// still holds the step.
	~TestPlugStep () override { log->push_back ("release " + after); }

	tresult queryInterface (const TUID iid, void** obj) override
	{
		// The comma expression adds the reference, stores the pointer and returns kResultOk. The
		// cast matters because the interface is a second base, whose address may differ from the
		// object's.
		if (Kpx::IUndoStep::iid.equals (iid))
			return addRef (), *obj = static_cast<Kpx::IUndoStep*> (this), kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult undo () override
	{
		// Throws before the log and the state are touched; redo never throws.
		if (throws)
			throw std::runtime_error ("plug-in fault");
		log->push_back ("undo " + after);
		*state = before;
		return kResultOk;
	}
	tresult redo () override
	{
		log->push_back ("redo " + after);
		*state = after;
		return kResultOk;
	}
	int32 getMergeId () override { return mergeId; }

	std::string* state;
	std::string before, after;
	int32 mergeId;
	std::vector<std::string>* log;
	bool throws;
};

class KpxUndoTest : public ::testing::Test
{
protected:
	KpxUndoTest ()
	{
		plug = add ("Plug");
		other = add ("Other");
		// The window is static, so a value set here outlasts the fixture unless the destructor
		// puts the default back.
		GActionProcessor::setMergeWindow (0);
	}
	~KpxUndoTest () override
	{
		GActionProcessor::setMergeWindow (GActionProcessor::kDefaultMergeWindow);
		studio->removeAllDevices ();
		// The history's steps write to log when they are freed. Members are destroyed in reverse
		// order, log before studio, so the studio has to go here while log still exists.
		studio = nullptr;
	}
	UndoTestDevice* add (const char8* name)
	{
		auto* device = new UndoTestDevice (name);
		EXPECT_TRUE (studio->addDevice (device, 0));
		return device;
	}
	GActionProcessor* history () { return static_cast<GActionProcessor*> (studio->getEditHistory ()); }
	/** One edit of the device's state: a package with one step per change. */
	tresult edit (PDeviceNode* device, std::initializer_list<std::string> states, int32 mergeId = 0,
	              bool throws = false)
	{
		Kpx::IUndoPackage* package = Kpx::UndoPackage::createFor (device);
		// The -100 is neither kResultOk nor kResultFalse, so a test can tell a missing package
		// from a refused commit.
		if (!package)
			return -100;
		// Each step stores the state on both sides of its change: from A, the list B, C gives the
		// steps A to B and B to C. addStep takes over the reference from new.
		for (const std::string& next : states)
		{
			package->addStep (new TestPlugStep (&state, state, next, mergeId, &log, throws));
			state = next;
		}
		const tresult result = package->commit (u"Plug Edit");
		package->release ();
		return result;
	}

	IPtr<PStudio> studio = adoptPtr (new PStudio);
	UndoTestDevice* plug = nullptr;
	UndoTestDevice* other = nullptr;
	std::string state = "A";
	std::vector<std::string> log;
};

} // namespace

DEFINE_DEVICE_CLASS (UndoTestDevice, &PDevice::metaClass, 0);

TEST_F (KpxUndoTest, AnEditOfAPlugInIsOneStepOfTheStudioHistoryThatPutsItsStateBack)
{
	ASSERT_NE (studio->getEditHistory (), nullptr) << "the studio has a history of its own";
	EXPECT_EQ (Kpx::UndoPackage::createFor (plug), nullptr) << "no package while the device records no undo";
	PDeviceEditStep::setRecordUndo (plug, true);
	ASSERT_EQ (edit (plug, {"B", "C"}), kResultOk);
	EXPECT_EQ (history ()->countUndoSteps (), 1);
	EXPECT_EQ (history ()->getUndoAction ()->countTargets (), 2);
	EXPECT_EQ (String (history ()->getUndoAction ()->getTitle ()), String ("Plug Edit"));
	EXPECT_EQ (getDeviceActionFlags (plug), PDeviceActionFlags::kHasSteps | PDeviceActionFlags::kRecordUndo);
	String where;
	ASSERT_TRUE (Kpx::UndoStep (plug, nullptr).getDescription (where));
	EXPECT_STREQ (where.text8 (), "Plug");

	ASSERT_TRUE (history ()->undo ());
	EXPECT_EQ (state, "A") << "stored state back, the steps in reverse";
	ASSERT_TRUE (history ()->redo ());
	EXPECT_EQ (state, "C");
	// "undo C" puts back B and "undo B" puts back A; redo runs the other way. No release entry
	// appears, as the history still holds both steps.
	EXPECT_EQ (log, (std::vector<std::string>{"undo C", "undo B", "redo B", "redo C"}));

	// A step that throws fails its undo; the fault is caught and counted.
	const int64 faults = KpxPlugFaults::count ();
	// The commit succeeds because performing the action does not call the step; the throw comes
	// with undo.
	ASSERT_EQ (edit (plug, {"D"}, 0, true), kResultOk);
	EXPECT_FALSE (history ()->undo ());
	EXPECT_EQ (KpxPlugFaults::count (), faults + 1);
}

TEST_F (KpxUndoTest, CommitsThatCannotRecordLetTheStepsGo)
{
	PDeviceEditStep::setRecordUndo (plug, true);
	Kpx::IUndoPackage* package = Kpx::UndoPackage::createFor (plug);
	ASSERT_NE (package, nullptr);
	EXPECT_EQ (package->commit (nullptr), kResultFalse) << "empty";
	EXPECT_EQ (package->addStep (nullptr), kInvalidArgument);

	struct Case
	{
		const char* what;
		bool recording;
		bool busy;
	};
	// Recording goes off after the package was made, so commit has to find that out itself. The
	// busy round fills the same package again, which works because the failed commit emptied it.
	for (const Case& c : {Case {"recording off", false, false}, Case {"history busy", true, true}})
	{
		log.clear ();
		package->addStep (new TestPlugStep (&state, "A", "B", 0, &log));
		PDeviceEditStep::setRecordUndo (plug, c.recording);
		history ()->setBusy (c.busy);
		EXPECT_EQ (package->commit (u"Edit"), kResultFalse) << c.what;
		history ()->setBusy (false);
		// One entry means that the package and any target made for the step have both let go.
		EXPECT_EQ (log, (std::vector<std::string>{"release B"})) << c.what;
		EXPECT_EQ (history ()->countUndoSteps (), 0) << c.what;
	}
	package->release ();
}

TEST_F (KpxUndoTest, StepsOfOneDeviceWithEqualMergeIdsMergeAndSwitchingOffPurgesThem)
{
	PDeviceEditStep::setRecordUndo (plug, true);
	PDeviceEditStep::setRecordUndo (other, true);
	// Wide enough that the time between the commits should not decide the result, only the ids and
	// the device.
	GActionProcessor::setMergeWindow (600000);
	ASSERT_EQ (edit (plug, {"B"}, 7), kResultOk);
	ASSERT_EQ (edit (plug, {"C"}, 7), kResultOk);
	EXPECT_EQ (history ()->countUndoSteps (), 1) << "equal identifiers merge";
	ASSERT_EQ (edit (plug, {"D"}, 8), kResultOk);
	EXPECT_EQ (history ()->countUndoSteps (), 2) << "another identifier does not";
	// Uses id 8 again, so the device is what sets this step apart from the one before.
	ASSERT_EQ (edit (other, {"E"}, 8), kResultOk);
	EXPECT_EQ (history ()->countUndoSteps (), 3) << "nor another device";
	GActionProcessor::setMergeWindow (0);

	// Takes out both of the device's actions, the merged 7s and the 8, so 3 becomes 1.
	PDeviceEditStep::setRecordUndo (plug, false);
	EXPECT_EQ (history ()->countUndoSteps (), 1) << "only the other device's step is left";
	EXPECT_EQ (getDeviceActionFlags (plug), 0);
	EXPECT_EQ (plug->findAttribute ("ActionFlags"), nullptr);
	EXPECT_EQ (getDeviceActionFlags (other), PDeviceActionFlags::kHasSteps | PDeviceActionFlags::kRecordUndo);
}

TEST_F (KpxUndoTest, AHostedPlugInFindsAPackageOnItsComponentHandlerWhileItsDeviceRecords)
{
	auto hosted = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	void* face = nullptr;
	EXPECT_FALSE (hosted->queryHandlerInterface (Kpx::IUndoPackage::iid.toTUID (), &face));
	PDeviceEditStep::setRecordUndo (hosted.get (), true);
	ASSERT_TRUE (hosted->queryHandlerInterface (Kpx::IUndoPackage::iid.toTUID (), &face));
	auto* package = static_cast<Kpx::IUndoPackage*> (face);
	package->addStep (new TestPlugStep (&state, "A", "B", 0, &log));
	// The effect was never added to the studio; its step still lands in this history because
	// commit looks up PStudioLink::current.
	EXPECT_EQ (package->commit (u"Gain"), kResultOk);
	package->release ();
	EXPECT_EQ (history ()->countUndoSteps (), 1);
	PDeviceEditStep::setRecordUndo (hosted.get (), false);
	EXPECT_EQ (history ()->countUndoSteps (), 0);
}

TEST_F (KpxUndoTest, TheFirstUndoModeStaysAndModesOneAndTwoHandOutTheDevicesContext)
{
	struct Case
	{
		int32 first, second;
		bool context;
	};
	// -1 stands for no setUndoMode call. In the other rows the second mode has the opposite
	// context result, so a second call that replaced the first would fail the check.
	const Case cases[] = {{-1, -1, false}, {0, 1, false}, {1, 0, true}, {2, 3, true}, {3, 2, false}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.first);
		auto hosted = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
		PDeviceEditStep::setRecordUndo (hosted.get (), true);
		if (c.first >= 0)
		{
			EXPECT_EQ (hosted->setUndoMode (c.first), kResultOk);
			// A second call keeps the first mode.
			EXPECT_EQ (hosted->setUndoMode (c.second), kResultFalse);
			EXPECT_EQ (hosted->getUndoMode (), c.first);
		}
		Kpx::IUndoPackage* package = hosted->getUndoContext ();
		EXPECT_EQ (package != nullptr, c.context);
		if (package)
		{
			package->release ();
		}
		PDeviceEditStep::setRecordUndo (hosted.get (), false);
	}
}
