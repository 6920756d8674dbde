// The send pass as the running engine schedules it: a small mix (channels
// with panners on their main outputs, sends into two buses, an effect
// channel fed by a send bus that sends on itself) gives the device the same
// samples bit for bit with the pass and with every splitter running its own
// taps, on the device thread alone and with workers; the pass's blocks
// allocate nothing and take no lock, and an edit of a channel waits until
// the pass took its block.
#include "engine/channel/kpxprocesssendpass.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxsendpass.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/bustestsupport.h"
#include "mixer/testsupport/channelgraph.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestports.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kMixTracks = 5;
constexpr int32 kMixPins = 4; // main mix, send bus A, send bus B, the effect channel

/** What the device got, block after block, and what the root did. */
struct SendMixRun
{
	std::vector<float> samples;
	int32 scheduled = 0;
	bool passInSchedule = false;
	int64 allocations = -1;
	int64 locks = -1;
};

/** Device output bus units, one a pin. */
KpxProcessTiroxOutputs* mixOutputOnPin (DrivenRoot& rig, std::vector<IPtr<DevicePort>>& ports, int32 pin)
{
	ASpeakerArrangement mono = genericArrangement (1);
	auto* unit = rig.own (new KpxProcessTiroxOutputs ("out"));
	unit->getOutputBus ()->applyArrangements (mono, mono);
	ports.push_back (adoptPtr (new DevicePort (rig.driver.getOutputBuffer (pin))));
	unit->getOutputBus ()->getPin (0)->connect (ports.back ()->unknown ());
	rig.root->addChild (unit);
	return unit;
}

void switchMixSend (ASlot* send, bool on, float level)
{
	send->setLevel (level);
	send->changed (ASlotChange::kLevel);
	send->setOn (on);
	send->changed (ASlotChange::kSwitchedOn);
}

SendMixRun runSendMix (bool withPass, int32 processors)
{
	SendMixRun run;
	DrivenRootSetup setup;
	setup.inputPins = 2;
	setup.outputPins = kMixPins;
	setup.processors = processors;
	DrivenRoot rig (setup);
	rig.root->setSendPass (withPass);
	ASpeakerArrangement mono = genericArrangement (1);
	std::vector<IPtr<DevicePort>> ports;
	std::vector<IPtr<KPXChannel>> owners;
	std::vector<KpxProcessChannel*> tracks;
	const KPXChannelConfig config = KPXChannelConfig::forKind (KPXChannel::kAudioChannel);

	rig.edit ();
	KpxProcessTiroxOutputs* mix = mixOutputOnPin (rig, ports, 0);
	KpxProcessTiroxOutputs* sendA = mixOutputOnPin (rig, ports, 1);
	KpxProcessTiroxOutputs* sendB = mixOutputOnPin (rig, ports, 2);
	KpxProcessTiroxOutputs* effectOut = mixOutputOnPin (rig, ports, 3);
	// The effect channel's input: a bus the tracks' send 1 feeds.
	auto* effectIn = rig.own (new KpxOpBus ("effect input"));
	effectIn->applyArrangements (mono, mono);
	for (int32 t = 0; t < kMixTracks + 1; t++)
	{
		owners.push_back (adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Audio", config)));
		KpxProcessChannel* channel = owners.back ()->getProcessChannel ();
		rig.root->addChild (channel);
		if (t < kMixTracks)
		{
			feedFromPin (rig, channel, mono, t & 1);
			tracks.push_back (channel);
			channel->setMainOutputTarget (mix->getOutputBus ());
			// A panner of its own on the main output: it rewrites the post
			// splitter's block in place, the sends must not hear it.
			channel->setMainOutputOperator (rig.own (new GainInsert (0.25f + 0.125f * float (t))));
			channel->setSendTarget (0, t == 3 ? nullptr : sendA->getOutputBus ());
			channel->setSendTarget (1, effectIn);
		}
		else
		{
			channel->setSourceOperator (effectIn);
			channel->setMainOutputTarget (effectOut->getOutputBus ());
			channel->setSendTarget (0, sendB->getOutputBus ());
		}
		channel->getPreSplitter ()->setVolume (t == 2 ? 1.f : 0.5f + 0.1f * float (t));
	}
	rig.commit ();
	for (int32 t = 0; t < kMixTracks + 1; t++)
	{
		ASlotFolder* sends = owners[size_t (t)]->getSendFolder ();
		switchMixSend (sends->getSlot (0), true, 0.8f - 0.1f * float (t));
		if (t < kMixTracks)
			switchMixSend (sends->getSlot (1), t != 4, 0.5f);
	}

	auto* stage = FCast<KpxProcessSendPass> (rig.root->getScheduleStage ());
	run.scheduled = stage ? stage->countScheduled () : -1;
	const auto& schedule = rig.root->getSchedule ();
	run.passInSchedule = stage && std::find (schedule.begin (), schedule.end (), stage) != schedule.end ();

	if (hasAllocationTrap ())
		resetTrappedAllocations ();
	if (hasLockProbe ())
		resetRealtimeLockCalls ();
	auto record = [&] (int32 blocks) {
		for (int32 b = 0; b < blocks; b++)
		{
			rig.step (1);
			for (int32 p = 0; p < kMixPins; p++)
				run.samples.insert (run.samples.end (), rig.driver.getOutputBuffer (p),
				                    rig.driver.getOutputBuffer (p) + rig.driver.getBlockSize ());
		}
	};
	record (6);
	// Levels moving block by block (the glides), a send switched off and
	// on again (its fade and hold), the fader of a track.
	for (int32 b = 0; b < 8; b++)
	{
		switchMixSend (owners[size_t (b % kMixTracks)]->getSendFolder ()->getSlot (0), (b & 3) != 1, 0.1f * float (b + 1));
		tracks[size_t (b % kMixTracks)]->getPreSplitter ()->setVolume (0.3f + 0.05f * float (b));
		record (1);
	}
	record (4);
	if (hasAllocationTrap ())
		run.allocations = countTrappedAllocations ();
	if (hasLockProbe ())
		run.locks = countRealtimeLockCalls ();

	// A unit edit of a track while the pass holds its splitter, then more blocks.
	const bool edited = tracks[0]->beginEdit ();
	EXPECT_TRUE (edited) << "the edit waits for the pass";
	EXPECT_FALSE (tracks[0]->getPostSplitter ()->isPassDue ());
	if (edited)
		tracks[0]->endEdit ();
	record (4);

	rig.edit ();
	for (KpxProcessChannel* channel : tracks)
	{
		channel->setMainOutputTarget (nullptr);
		channel->setMainOutputOperator (nullptr);
		channel->setSendTarget (0, nullptr);
		channel->setSendTarget (1, nullptr);
	}
	for (auto& owner : owners)
		rig.root->removeChild (owner->getProcessChannel ());
	rig.commit ();
	owners.clear ();
	rig.stop ();
	return run;
}

} // namespace

TEST (SendPassInTheEngine, GivesTheDeviceTheSamplesOfTheSplittersOwnWalksAloneAndOnWorkers)
{
	for (int32 processors : {1, 3})
	{
		SCOPED_TRACE (processors);
		const SendMixRun walked = runSendMix (false, processors);
		const SendMixRun passed = runSendMix (true, processors);
		// The tracks' post splitters go to the pass; the effect channel,
		// fed by their sends, runs its own taps after it.
		EXPECT_EQ (passed.scheduled, kMixTracks);
		EXPECT_TRUE (passed.passInSchedule);
		EXPECT_EQ (walked.scheduled, 0);
		EXPECT_FALSE (walked.passInSchedule);
		ASSERT_EQ (walked.samples.size (), passed.samples.size ());
		ASSERT_FALSE (passed.samples.empty ());
		EXPECT_GT (*std::max_element (passed.samples.begin (), passed.samples.end ()), 0.f);
		size_t differing = 0;
		for (size_t i = 0; i < walked.samples.size (); i++)
			differing += walked.samples[i] != passed.samples[i] ? 1 : 0;
		EXPECT_EQ (differing, size_t (0));
		if (hasAllocationTrap ())
		{
			EXPECT_EQ (passed.allocations, 0);
		}
		if (hasLockProbe ())
		{
			EXPECT_EQ (passed.locks, 0);
		}
	}
}
