/*
 * Runs the automation switches, the edit-time hold and the parameter collector on a small tree of
 * test nodes. An AutomationLog takes the place of a real recorder and lists its calls as text, so
 * the tests can compare content and order of what the nodes report. User edits are played with
 * setValueAndNotify, which reaches the node's edit handling, while direct calls go to the node
 * methods. Hooks and provider are process-wide and point at objects local to a test, so they have
 * to be reset before the test ends.
 */
#include "ports/pautomation.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ports/devicetestsupport.h"
#include "components/applicationservices.h"

#include <gtest/gtest.h>

using namespace devicetest;

namespace {

/** A device (automation owner) with a channel-like child owner and a plain
 * sub-node below each. */
struct Tree
{
	IPtr<TestNode> device = IPtr<TestNode>::adopt (new TestNode ("Device"));
	// Plain pointers: the parent holds these nodes once they are added.
	TestNode* sub = new TestNode ("Sub");
	TestNode* owner = new TestNode ("Owner");
	TestNode* leaf = new TestNode ("Leaf");

	Tree ()
	{
		device->setNodeFlag (PDeviceNode::kAutomationOwner, true);
		owner->setNodeFlag (PDeviceNode::kAutomationOwner, true);
		device->addChild (sub);
		device->addChild (owner);
		owner->addChild (leaf);
	}
	// Two characters and a blank per node, in the order device, sub, owner, leaf. "WR WR -- -- "
	// means that the device and its sub-node write and read while the owner child and its leaf do
	// neither.
	std::string switches ()
	{
		std::string out;
		for (PDeviceNode* node : {static_cast<PDeviceNode*> (device.get ()), static_cast<PDeviceNode*> (sub),
		                          static_cast<PDeviceNode*> (owner), static_cast<PDeviceNode*> (leaf)})
			out += std::string (node->isWriteEnabled () ? "W" : "-") + (node->isReadEnabled () ? "R" : "-") + " ";
		return out;
	}
};

struct Provider : IEditTimeProvider
{
	double now = 12.;
	double getEditTime () override { return now; }
};

} // namespace

TEST (AutomationSwitches, WritingImpliesReadingAndSkipOwnersLeavesSubDevicesAlone)
{
	Tree tree;
	// The leaf has no owner flag, yet it stays off too, because the walk does not enter the owner
	// above it.
	tree.device->setWriteEnabled (true, true);
	EXPECT_EQ (tree.switches (), "WR WR -- -- ") << "the owner child is left out";
	tree.device->setReadEnabled (false, true);
	EXPECT_EQ (tree.switches (), "-- -- -- -- ") << "no writing without reading";
	tree.device->setWriteEnabled (true, false);
	EXPECT_EQ (tree.switches (), "WR WR WR WR ");
	EXPECT_TRUE (PDeviceNode::isWriteEnabledInSubtree (tree.owner));
	// Switching writing off leaves reading on; the two are tied in one direction each.
	tree.device->setWriteEnabled (false, false);
	EXPECT_EQ (tree.switches (), "-R -R -R -R ");
	tree.leaf->setReadEnabled (true, false);
	// Takes the leaf along. The device and its sub-node still read, which the last check sees from
	// the top.
	tree.owner->setReadEnabled (false, false);
	EXPECT_FALSE (PDeviceNode::isReadEnabledInSubtree (tree.owner));
	EXPECT_TRUE (PDeviceNode::isReadEnabledInSubtree (tree.device.get ()));
}

TEST (AutomationSwitches, UserEditsGoToTheOwnerAndTheFirstWriteSwitchAsksForAutomation)
{
	// The application object as the foundation's hooks answer it.
	struct App : CmObject
	{
		std::vector<PDeviceNode*> asked;
		// Notes the node it is asked about but installs no interface, so the owner remains without
		// automation until the test sets one.
		int32 handleMessage (FMessage* message) override
		{
			if (!message->hasId ("CreateAutomation"))
				return 0;
			asked.push_back (static_cast<PDeviceNode*> (message->getCmObject ("DeviceNode")));
			return 1;
		}
	};
	// Static because the hook is a lambda without a capture and could not reach a local variable.
	static App* current = nullptr;
	auto app = adoptPtr (new App);
	current = app.get ();
	ApplicationHooks hooks {};
	hooks.applicationObject = [] () -> CmObject* { return current; };
	setApplicationHooks (&hooks);
	Tree tree;
	// The edit is made on the leaf, but the message names the owner above it, and both nodes of
	// that unit switch on.
	tree.leaf->getWriteEnableValue ()->setValueAndNotify (1);
	EXPECT_EQ (app->asked, (std::vector<PDeviceNode*>{tree.owner}));
	EXPECT_EQ (tree.switches (), "-- -- WR WR ") << "the owner and its unit";
	tree.leaf->getWriteEnableValue ()->setValueAndNotify (0);
	EXPECT_EQ (app->asked.size (), 1u) << "switching off asks nothing";
	EXPECT_EQ (tree.switches (), "-- -- -R -R ");
	tree.leaf->getReadEnableValue ()->setValueAndNotify (0);
	EXPECT_EQ (tree.switches (), "-- -- -- -- ");

	auto automation = adoptPtr (new AutomationLog);
	tree.owner->setAutomationInterface (automation.get ());
	// Reading was off, so the owner reports the write switch first and then the read switch that
	// follows from it.
	tree.leaf->getWriteEnableValue ()->setValueAndNotify (1);
	EXPECT_EQ (app->asked.size (), 1u) << "an owner with automation is not asked";
	EXPECT_EQ (automation->calls, (std::vector<std::string>{"write on", "read on"}));

	// Set on the interface directly; the node asks the interface first and needs no disable value
	// of its own.
	automation->disabled = true;
	// Both switches must be off beforehand, so that the edit below really tries to switch writing
	// on.
	tree.owner->setWriteEnabled (false, false);
	tree.owner->setReadEnabled (false, false);
	tree.owner->getWriteEnableValue ()->setValueAndNotify (1);
	EXPECT_FALSE (tree.owner->isWriteEnabled ()) << "automation is disabled: the switch goes back off";

	auto orphan = IPtr<TestNode>::adopt (new TestNode ("Orphan"));
	orphan->getWriteEnableValue ()->setValueAndNotify (1);
	EXPECT_TRUE (orphan->isWriteEnabled ()) << "without an owner nothing else happens";
	EXPECT_EQ (app->asked.size (), 1u);
	tree.owner->setAutomationInterface (nullptr);
	// The hooks structure and the application object are local, so neither may stay registered
	// after the test.
	setApplicationHooks (nullptr);
	current = nullptr;
}

TEST (AutomationSwitches, TheDisableValueAndTheInterfaceFollowEachOther)
{
	Tree tree;
	// Requested before any interface exists, so the later check shows that installing one updates
	// a value already handed out.
	UValue* disable = tree.owner->getDisableAutomationValue ();
	disable->setValueAndNotify (1);
	EXPECT_EQ (disable->getValue (), 0) << "without an interface it cannot be disabled";

	auto automation = adoptPtr (new AutomationLog);
	automation->disabled = true;
	tree.owner->setAutomationInterface (automation.get ());
	EXPECT_EQ (disable->getValue (), 1) << "mirrors the interface";
	EXPECT_TRUE (PDeviceNode::isAutomationDisabled (tree.owner));
	// Now the other way round: an edit of the value is passed on to the interface.
	disable->setValueAndNotify (0);
	EXPECT_FALSE (automation->disabled);
	// After a refusal the value shows what the interface reports, not what the user chose.
	automation->refuseDisable = true;
	disable->setValueAndNotify (1);
	EXPECT_EQ (disable->getValue (), 0) << "the interface refused";

	tree.owner->setWriteEnabled (true, false);
	EXPECT_TRUE (tree.owner->isReadEnabled ());
	// Emptied so that the comparison below sees just the calls made while the interface is being
	// removed.
	automation->calls.clear ();
	tree.owner->setAutomationInterface (nullptr);
	EXPECT_EQ (tree.switches (), "-- -- -- -- ") << "no interface, no automation";
	EXPECT_EQ (automation->calls, std::vector<std::string>{}) << "the old interface was let go first";
}

TEST (AutomationSwitches, PointsGoToTheInterfaceOnlyForAutomatableFinalEdits)
{
	Tree tree;
	auto automation = adoptPtr (new AutomationLog);
	tree.owner->setAutomationInterface (automation.get ());
	// This value appears as 1025 in the log texts; the other one, 2000, is the value that is not
	// automatable.
	UValue* volume = tree.owner->getParameterValue (PDeviceNode::kVolumeTag);
	UValue* mode = tree.owner->getParameterValue (2000);
	volume->setValue (50);
	EXPECT_TRUE (tree.owner->recordAutomation (volume, 3.));
	EXPECT_TRUE (tree.owner->recordAutomation (mode, 3.)) << "not automatable: the value edit hook answers";
	// The owner above has an interface, but recordAutomation does not search upwards. The true
	// comes from the value edit hook, and no point is logged.
	EXPECT_TRUE (tree.leaf->recordAutomation (tree.leaf->getParameterValue (PDeviceNode::kVolumeTag), 3.))
	    << "a node without its own interface";
	EXPECT_EQ (automation->calls, (std::vector<std::string>{"point Owner 1025 50 @3"}));

	automation->calls.clear ();
	auto* grand = new TestNode ("Grand");
	// The interface sits on the owner, two levels above the new node, and still hears of it.
	tree.leaf->addChild (grand);
	tree.leaf->removeChild (grand);
	// Once removed, the node no longer belongs to the tree and has to be released here.
	grand->release ();
	EXPECT_EQ (automation->calls, (std::vector<std::string>{"added Grand", "removed Grand"}));
	EXPECT_EQ (PDeviceNode::findAutomationOwner (tree.leaf), tree.owner);
	EXPECT_EQ (PDeviceNode::findAutomationOwner (tree.sub), tree.device.get ());
	auto loose = IPtr<TestNode>::adopt (new TestNode ("Loose"));
	auto* below = new TestNode ("Below");
	loose->addChild (below);
	EXPECT_EQ (PDeviceNode::findAutomationOwner (below), loose.get ()) << "the top-most device node";
	tree.owner->setAutomationInterface (nullptr);
}

TEST (EditTimeHold, NestedHoldsKeepTheFirstTimeAndUnbalancedEndsAreIgnored)
{
	Provider provider;
	setEditTimeProvider (&provider);
	EXPECT_FALSE (isEditTimeHeld ());
	EXPECT_DOUBLE_EQ (currentEditTime (), 12.);
	EXPECT_FALSE (holdEditTime (false)) << "nothing held";
	// The count goes to 1 and the time to 5. The second begin raises the count to 2 and its 9 is
	// ignored, so it takes two ends before the provider's 20 shows again.
	EXPECT_TRUE (holdEditTime (true, 5.));
	EXPECT_TRUE (holdEditTime (true, 9.));
	provider.now = 20.;
	EXPECT_DOUBLE_EQ (currentEditTime (), 5.);
	EXPECT_TRUE (holdEditTime (false));
	EXPECT_DOUBLE_EQ (currentEditTime (), 5.);
	EXPECT_TRUE (holdEditTime (false));
	EXPECT_DOUBLE_EQ (currentEditTime (), 20.) << "the provider's time again";
	EXPECT_TRUE (holdEditTime (true, -1.));
	EXPECT_DOUBLE_EQ (currentEditTime (), 20.) << "a negative time takes the provider's";
	EXPECT_TRUE (holdEditTime (false));

	// One gesture over two channels: both points carry the held time.
	Tree tree;
	auto automation = adoptPtr (new AutomationLog);
	tree.device->setAutomationInterface (automation.get ());
	tree.owner->setAutomationInterface (automation.get ());
	// Called without a time, so the hold takes the provider's 20. The later 31 and 32 do not show
	// up in the points.
	holdEditTime (true);
	provider.now = 31.;
	tree.device->recordAutomation (tree.device->getParameterValue (PDeviceNode::kVolumeTag), currentEditTime ());
	provider.now = 32.;
	tree.owner->recordAutomation (tree.owner->getParameterValue (PDeviceNode::kVolumeTag), currentEditTime ());
	holdEditTime (false);
	EXPECT_EQ (automation->calls, (std::vector<std::string>{"point Device 1025 0 @20", "point Owner 1025 0 @20"}));
	tree.device->setAutomationInterface (nullptr);
	tree.owner->setAutomationInterface (nullptr);
	// The provider is a local object. Without one the time falls back to 0.
	setEditTimeProvider (nullptr);
	EXPECT_DOUBLE_EQ (currentEditTime (), 0.);
}

TEST (AutomationCollector, RecordsAStepOfOldAndNewValuesAndSkipsSubDevices)
{
	Tree tree;
	auto automation = adoptPtr (new AutomationLog);
	tree.device->setAutomationInterface (automation.get ());
	tree.device->volume.setValue (10);
	tree.owner->volume.setValue (10);
	{
		PAutomationParamCollector collector (4., tree.device.get ());
		// The device, then its plain sub-node (whose parameters the device
		// answers); the owner child and its leaf are an automation unit of their own.
		EXPECT_EQ (collector.getStates ().size (), 2u) << "each value once";
		tree.device->volume.setValue (80);
		// Changed as well, but the owner child was not collected, so no point of it appears below.
		tree.owner->volume.setValue (80);
	}
	// Old and new point of one value stand together before the next value begins. Value 2001 was
	// not touched and still gets its two points, both 0.
	EXPECT_EQ (automation->calls, (std::vector<std::string>{"point Device 1025 10 @4", "point Device 1025 80 @4",
	                                                        "point Device 2001 0 @4", "point Device 2001 0 @4"}));
	EXPECT_EQ (tree.device->volume.getValue (), 80) << "the new value stays";
	// The editing state opened around the two points must be closed again.
	EXPECT_FALSE (tree.device->volume.isEditing ());

	// The same tree gives two values, one more than the limit. Without rows its destructor has
	// nothing to record.
	PAutomationParamCollector limited (4., tree.device.get (), 1);
	EXPECT_TRUE (limited.getStates ().empty ()) << "more than the limit collects nothing";

	automation->calls.clear ();
	{
		PAutomationParamCollector collector (4., tree.device.get ());
		tree.device->volume.setValue (30);
		// Removed between collecting and recording, so the destructor finds no recorder. The log
		// stays empty and the volume must end at 30, not at the captured 80.
		tree.device->setAutomationInterface (nullptr);
	}
	EXPECT_TRUE (automation->calls.empty ());
	EXPECT_EQ (tree.device->volume.getValue (), 30) << "without a recorder the change made meanwhile stays";
}
