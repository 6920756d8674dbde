// A process channel edited on the main thread while the device thread (alone
// or with workers) runs it: unit edits (a slot's routing, an insert plug-in put
// in and taken out, the panner replaced), the silence setting
// and the fader change between blocks, and the device keeps getting the
// source at the fader's gain.
#include "engine/channel/kpxprocesschannel.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "engine/signal/volumehelper.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/testsupport/bustestsupport.h"
#include "mixer/testsupport/channelgraph.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestenvironment.h"
#include "engine/testsupport/enginetestgraph.h"
#include "engine/testsupport/enginetestports.h"
#include "mixer/testsupport/sendtracks.h"

#include "core/fthread.h"
#include "core/iptr.h"

#include <gtest/gtest.h>


using namespace EngineTest;

namespace
{
/** Begins a unit edit. On a loaded machine a worker can fall so far behind
 * that the root reports an overload and runs no block until the main
 * thread's idle step rebuilds; an edit refused meanwhile is tried again after
 * that step. An edit refused without an overload is refused. */
bool editRecoveringFromOverloads (KpxProcessRoot& root, KpxProcessChannel& channel)
{
	for (int32 attempt = 0; attempt < 10; attempt++)
	{
		const int32 overloads = root.countOverloads ();
		if (channel.beginEdit ())
			return true;
		if (!root.isOverloaded () && root.countOverloads () == overloads)
			return false;
		root.resumeAllPending ();
	}
	return false;
}

void editWhileRunning (int32 processors)
{
	SCOPED_TRACE (processors);
	struct RestoreSetting
	{
		bool saved = KpxProcessChannel::isSilenceFlagsActive ();
		~RestoreSetting () { KpxProcessChannel::setSilenceFlagsActive (saved); }
	} restore;
	DrivenRootSetup setup;
	setup.inputPins = setup.outputPins = 1;
	setup.processors = processors;
	DrivenRoot rig (setup);
	ChannelIntoDevice graph (rig, KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
	TestDeviceDriver& driver = rig.driver;
	KpxProcessRoot* root = rig.root;
	NodeOwner& owner = rig;
	KpxProcessChannel* channel = graph.channel;
	KPXChannel* channelOwner = graph.owner.get ();
	KpxOpEffect* panners[2] = {owner.own (new KpxOpEffect ("panner 1")), owner.own (new KpxOpEffect ("panner 2"))};

	ASSERT_TRUE (driver.start (TestDeviceDriver::kPaced));
	// The device thread runs before the edits begin and goes on after them
	// however the machine schedules it (a loaded machine may start it late).
	while (driver.countBlocks () < 1)
		FThread::sleep (1);
	ASlot* insert = channelOwner->getInsertFolder ()->getSlot (0);
	// A plug-in put into the insert slot and taken out between the blocks.
	auto* plugin = owner.own (new GainInsert (0.5f));
	auto put = [&] (bool in) {
		if (in)
		{
			insert->setEffectOperator (plugin);
			insert->setOn (true);
		}
		insert->changed (in ? ASlotChange::kPluginAssigned : ASlotChange::kPluginRemoved);
		if (!in)
			insert->setEffectOperator (nullptr);
	};
	int32 failedEdits = 0;
	for (int32 round = 0; round < 40; round++)
	{
		put ((round & 1) == 0);
		insert->changed (ASlotChange::kRoutingChanged);
		if (editRecoveringFromOverloads (*root, *channel))
			channel->endEdit ();
		else
			failedEdits++;
		channel->setMainOutputOperator (panners[round & 1]);
		KpxProcessChannel::setSilenceFlagsActive ((round & 2) != 0);
		channel->getPreSplitter ()->setVolume (round & 1 ? 0.5f : 1.f);
		channelOwner->requestAutomationUpdate ();
		root->resumeAllPending ();
		FThread::sleep (2);
	}
	while (driver.countBlocks () <= 40)
		FThread::sleep (1);
	driver.stop ();
	EXPECT_EQ (failedEdits, 0);
	EXPECT_GT (driver.countBlocks (), 40);
	EXPECT_EQ (channel->getMainOutputPatcher ()->getInsert (), panners[1]);
	EXPECT_GE (channelOwner->countAutomationRuns (), 1);

	// Stepped again: the device gets the source at the fader's gain (after
	// the idle step, which recovers from an overload of a loaded machine, and
	// once the engine has caught up with the device).
	root->resumeAllPending ();
	put (false); // a removal refused during an overload is made now
	channel->getPreSplitter ()->setVolume (0.5f);
	EXPECT_TRUE (rig.stepUntilCaughtUp ());
	rig.step (4);
	EXPECT_TRUE (graph.lastBlockIs (0.5f));
	// With the plug-in in its slot it processes the samples.
	put (true);
	EXPECT_EQ (insert->getPatcher ()->getInsert (), plugin);
	rig.step (4);
	EXPECT_TRUE (graph.lastBlockIs (0.25f));
	put (false);
	rig.step (4);
	EXPECT_TRUE (graph.lastBlockIs (0.5f));
}
} // namespace

TEST (ProcessChannelEdits, RunBesideTheRealTimeThreadsWithoutDisturbingThem)
{
	editWhileRunning (1);
	editWhileRunning (3);
}

TEST (ProcessChannelEdits, ASendsSwitchBypassAndAutomationChangeWhileTheEngineReadsThem)
{
	// The main thread switches, bypasses and re-levels send 0 and moves its
	// automation while the device thread's automation pass reads the send's
	// atomic state and sets the tap; afterwards the device gets the gain the
	// last values give.
	const VolumeHelper* law = VolumeHelper::getInstance (true); // made at start-up in the program
	DrivenRootSetup setup;
	setup.inputPins = setup.outputPins = 1;
	DrivenRoot rig (setup);
	ChannelIntoDevice graph (rig, KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
	auto* send = FCast<ASendSlot> (static_cast<FObject*> (graph.owner->getSendFolder ()->getSlot (0)));
	ASSERT_NE (send, nullptr);
	KpxOpBus* bus = graph.outputUnit->getOutputBus ();
	rig.edit ();
	graph.channel->setMainOutputTarget (nullptr);
	graph.channel->setSendTarget (0, bus);
	rig.commit ();
	send->setLevel (1.f);
	send->changed (ASlotChange::kLevel);
	send->setOn (true);
	send->changed (ASlotChange::kSwitchedOn);
	SendTracks tracks;
	send->setAutomation (&tracks);

	TestDeviceDriver& driver = rig.driver;
	ASSERT_TRUE (driver.start (TestDeviceDriver::kPaced));
	while (driver.countBlocks () < 1)
		FThread::sleep (1);
	for (int32 round = 0; round < 40; round++)
	{
		send->setBypass ((round & 3) == 1);
		send->setOn ((round & 1) == 0);
		send->changed (ASlotChange::kSwitchedOn);
		tracks.position.store (round & 2 ? 0.25 : 0.75);
		tracks.on.store (round & 4 ? 0.0 : 1.0);
		send->setLevel (round & 1 ? 0.5f : 1.f);
		send->changed (ASlotChange::kLevel);
		FThread::sleep (1);
	}
	while (driver.countBlocks () <= 40)
		FThread::sleep (1);
	driver.stop ();
	EXPECT_GT (tracks.reads.load (), 0);

	// Stepped again with the switch on and the data full on: the device gets
	// the source at the level's gain.
	send->setBypass (false);
	send->setOn (true);
	send->changed (ASlotChange::kSwitchedOn);
	tracks.on.store (1.0);
	const double unity = law->gainToFader (0, false, 1.0);
	tracks.position.store (unity);
	rig.root->resumeAllPending ();
	EXPECT_TRUE (rig.stepUntilCaughtUp ());
	rig.step (6);
	EXPECT_TRUE (graph.lastBlockIs (float (law->faderToGain (0, unity))));
	send->setAutomation (nullptr);
}
