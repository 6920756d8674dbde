#include "engine/channel/kpxprocesschannel.h"
#include "engine/channel/kpxsendtable.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxoptrack.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/signal/volumehelper.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/bustestsupport.h"
#include "mixer/testsupport/channelgraph.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestenvironment.h"
#include "engine/testsupport/enginetestgraph.h"
#include "engine/testsupport/enginetestports.h"
#include "mixer/testsupport/sendtracks.h"
#include "mixer/testsupport/slottestdevice.h"
#include "framework/preferences/gpreference.h"
#include "values/uvalue.h"

#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/fthread.h"
#include "core/iptr.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace EngineTest;

namespace
{
constexpr int32 kBlockFrames = 64;

/** Publishes one channel of a constant level every block. */
class LevelSender : public QueueSender
{
public:
	LevelSender () : QueueSender (genericArrangement (1), 1, kBlockFrames) {}
	/** Audio thread. */
	bool process () override
	{
		acknowledgeActivity ();
		fill (0, 0, level, 0);
		KpxProcessUnit* unit = findProcessUnit ();
		publish (root->getProcessingPosition (unit ? unit->getProcessorIndex () : 0), 0);
		return true;
	}
	float level = 1.f;
};

/** A panner that counts its blocks and keeps the largest input sample of the last one. */
class CountingPanner : public KpxOpEffect
{
public:
	CountingPanner () : KpxOpEffect ("panner") {}
	/** Audio thread. */
	bool process () override
	{
		processed++;
		float* const* in = getInputs (0);
		lastPeak = 0;
		for (int32 i = 0; in && inputChannels > 0 && i < blockSize; i++)
			lastPeak = std::max (lastPeak, std::fabs (in[0][i]));
		return KpxOpEffect::process ();
	}
	int32 processed = 0;
	float lastPeak = -1;
};

/** A running root stepped by the test driver, with a channel fed by a
 * source bus whose one sender publishes a level the test sets. */
struct ChannelTest : ::testing::Test, DrivenRoot
{
	bool savedSetting = KpxProcessChannel::isSilenceFlagsActive ();
	IPtr<KPXChannel> owner;
	KpxProcessChannel* channel = nullptr;
	LevelSender* sender = nullptr;
	KpxOpBus* sourceBus = nullptr;
	CountingPanner* panner = nullptr;

	void TearDown () override
	{
		KpxProcessChannel::setSilenceFlagsActive (savedSetting);
		if (owner && channel && channel->getParent ())
			root->removeChild (channel);
		owner = nullptr;
		stop ();
	}
	/** A bare channel in the root, with a panner and (unless told) the source. */
	void build (bool withSource = true, const KPXChannelConfig& config = KPXChannelConfig ())
	{
		root->beginGraphEdit ();
		owner = adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Audio 1", config));
		channel = owner->getProcessChannel ();
		root->addChild (channel);
		if (withSource)
		{
			auto* unit = own (new ChainUnit ("sender"));
			sender = own (new LevelSender);
			unit->addChild (sender);
			root->addChild (unit);
			sourceBus = own (new KpxOpBus ("input bus"));
			sourceBus->applyArrangements (genericArrangement (1), genericArrangement (1));
			sourceBus->addSender (sender);
			channel->setSourceOperator (sourceBus);
		}
		panner = own (new CountingPanner);
		channel->setMainOutputOperator (panner);
		root->markGraphChanged ();
		root->resumeAllPending ();
	}
	/** Steps one block and answers whether the chain ran. */
	bool block ()
	{
		int32 before = panner->processed;
		driver.step (1);
		return panner->processed != before;
	}
};
} // namespace

TEST_F (ChannelTest, BuildsTheSkeletonOfEachChannelKind)
{
	struct Row
	{
		int32 kind; ///< -1: the bare record, -2: a listen channel's (two outputs)
		bool edition;
		int32 sendTaps, outputTaps, inputTaps, directTap;
	} rows[] = {
	    // audio: 8 sends; outputs: the direct output and listening; listen: two outputs.
	    {KPXChannel::kAudioChannel, false, 8, 1, 1, -1},
	    {KPXChannel::kGroupChannel, false, 8, 2, 1, 0},
	    {KPXChannel::kOutputChannel, false, 0, 2, 1, 0},
	    {-2, false, 0, 2, 0, -1},
	    {-1, false, 0, 0, 0, -1},
	    // the recording edition: an audio channel has one send and nothing else.
	    {KPXChannel::kAudioChannel, true, 1, 0, 0, -1},
	    {KPXChannel::kOutputChannel, true, 0, 0, 0, -1},
	};
	for (const Row& row : rows)
	{
		if (row.edition)
			KpxEditionFeatures::installRecordingEdition (nullptr);
		KPXChannelConfig config;
		if (row.kind == -2)
			config.outputCount = 2;
		else if (row.kind >= 0)
			config = KPXChannelConfig::forKind (row.kind);
		auto channelOwner = adoptPtr (KPXChannel::create (std::max (row.kind, 1), "channel", config));
		KpxEditionFeatures::removeRecordingEdition ();
		KpxProcessChannel* c = channelOwner->getProcessChannel ();
		SCOPED_TRACE (static_cast<int32> (row.kind) * 10 + row.edition);
		EXPECT_TRUE (c->isBuilt ());
		EXPECT_EQ (c->getPreSplitter ()->getTapCount (), row.sendTaps);
		EXPECT_EQ (c->getPostSplitter ()->getTapCount (), row.sendTaps);
		EXPECT_EQ (c->getOutputSplitter ()->getTapCount (), row.outputTaps);
		EXPECT_EQ (c->getInputSplitter ()->getTapCount (), row.inputTaps);
		EXPECT_EQ (c->getDirectOutTap (), row.directTap);
		EXPECT_EQ (c->getPreListenPatcher () != nullptr, row.inputTaps == 1);
		// The chain: input splitter patcher -> pre -> post -> main output.
		EXPECT_EQ (c->getInputSplitterPatcher ()->getNext (), c->getPreSplitterPatcher ());
		EXPECT_EQ (c->getPreSplitterPatcher ()->getNext (), c->getPostSplitterPatcher ());
		EXPECT_EQ (c->getPostSplitterPatcher ()->getNext (), c->getMainOutputPatcher ());
		EXPECT_EQ (c->getMainOutputPatcher ()->getPrevious (), c->getPostSplitterPatcher ());
		EXPECT_EQ (c->getPreSplitterPatcher ()->getInsert (), c->getPreSplitter ());
		EXPECT_EQ (c->getPostSplitterPatcher ()->getInsert (), c->getPostSplitter ());
		EXPECT_EQ (c->getMainOutputPatcher ()->getOutputSplitter (), c->getOutputSplitter ());
		EXPECT_EQ (c->countChildren (), 5); // the input splitter and the four patchers
		// Output metering; pre-fader inserts from the folder; no block length yet.
		EXPECT_EQ (c->getMeterPosition (), KpxProcessChannel::kOutputMeter);
		EXPECT_TRUE (c->getOutputSplitter ()->isMetering ());
		EXPECT_FALSE (c->getInputSplitter ()->isMetering ());
		int32 pre = row.kind < 0 || row.edition ? 0 : 6;
		EXPECT_EQ (c->getPreFaderInsertCount (), pre);
		EXPECT_EQ (c->getEqPosition (), pre);
		EXPECT_EQ (c->getFreezeIndex (), pre > 0 ? pre - 1 : 0);
		c->updateSilenceTail ();
		EXPECT_FALSE (c->isCannotSkip ());
		EXPECT_EQ (c->getSilenceTailBlocks (), 0);
	}
	EXPECT_EQ (KPXChannelConfig::getInstalled (KPXChannel::kAudioChannel), nullptr);
	ASSERT_TRUE (ClassFactory::instance ()->findByName ("KpxProcessChannel"));
	IPtr<FObject> made = adoptPtr (ClassFactory::instance ()->createObject ("KpxProcessChannel"));
	ASSERT_TRUE (made);
	EXPECT_TRUE (made->isTypeOf ("KpxProcessUnit"));
}

TEST_F (ChannelTest, SkipsASilentChannelOnlyAfterItsTailWhileTheSettingIsOn)
{
	// The panner's tail of 100 samples is 2 blocks of 64; a panner that must
	// always run, or an endless tail, forbids skipping; the setting off runs every block.
	struct Case
	{
		bool setting;
		uint32 tail;
		bool alwaysProcess;
		int32 processedSilentBlocks; // -1: never skipped
	} cases[] = {{true, 100, false, 2}, {true, 0, false, 0}, {false, 100, false, -1},
	             {true, KpxSpeaker::kEndlessTail, false, -1}, {true, 0, true, -1}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.setting << " " << c.tail << " " << c.alwaysProcess);
		build ();
		panner->setTail (c.tail);
		panner->setAlwaysProcessWanted (c.alwaysProcess);
		channel->updateSilenceTail ();
		KpxProcessChannel::setSilenceFlagsActive (c.setting);
		sender->level = 0.5f;
		EXPECT_TRUE (block ());
		EXPECT_TRUE (block ());
		sender->level = 1e-12f; // below the threshold: no signal
		int32 run = 0;
		for (int32 b = 0; b < 6 && block (); b++)
			run++;
		EXPECT_EQ (run, c.processedSilentBlocks < 0 ? 6 : c.processedSilentBlocks);
		if (c.processedSilentBlocks >= 0)
		{
			EXPECT_TRUE (channel->areOperatorsSuspended ());
			EXPECT_EQ (channel->getSilentBlockCount (), channel->getSilenceTailBlocks ());
			// Skipped blocks still flush the panner's parameters.
			int64 flushes = panner->countFlushes ();
			EXPECT_FALSE (block ());
			EXPECT_EQ (panner->countFlushes (), flushes + 1);
		}
		else
			EXPECT_EQ (panner->lastPeak, 0.f); // the source was cleared below the threshold
		// A signal runs the chain again and starts the count anew.
		sender->level = 0.25f;
		EXPECT_TRUE (block ());
		EXPECT_FALSE (channel->areOperatorsSuspended ());
		EXPECT_EQ (channel->getSilentBlockCount (), 0);
		EXPECT_EQ (panner->lastPeak, 0.25f);
		root->beginGraphEdit ();
		root->removeChild (channel);
		root->markGraphChanged ();
		root->resumeAllPending ();
	}
}

TEST_F (ChannelTest, PendingAutomationForcesABlockAndRunsOverTheBlocksTime)
{
	build ();
	KpxProcessChannel::setSilenceFlagsActive (true);
	sender->level = 0;
	for (int32 b = 0; b < 3; b++)
		block ();
	EXPECT_FALSE (block ());
	EXPECT_EQ (owner->countAutomationRuns (), 0);

	owner->requestAutomationUpdate ();
	int64 position = root->getBlockSamplePosition ();
	EXPECT_TRUE (block ());
	EXPECT_EQ (owner->countAutomationRuns (), 1);
	EXPECT_DOUBLE_EQ (owner->getLastAutomationStart (), position / 48000.0);
	EXPECT_DOUBLE_EQ (owner->getLastAutomationEnd (), (position + kBlockFrames) / 48000.0);
	EXPECT_FALSE (block ());

	// Active automation runs every processed block; skipping still wins.
	owner->setAutomationActive (true);
	KpxProcessChannel::setSilenceFlagsActive (false);
	EXPECT_TRUE (block ());
	EXPECT_EQ (owner->countAutomationRuns (), 2);
}

TEST_F (ChannelTest, AChannelWithoutASourceHasNoSignal)
{
	build (false);
	KpxProcessChannel::setSilenceFlagsActive (false);
	EXPECT_TRUE (block ());
	EXPECT_EQ (channel->getInputUnitCount (), 0);
	KpxProcessChannel::setSilenceFlagsActive (true);
	EXPECT_FALSE (block ());
	EXPECT_FALSE (block ());
}

TEST_F (ChannelTest, DoesNothingWhileAnEditIsUnderWay)
{
	build ();
	block ();
	ASSERT_TRUE (channel->beginEdit ());
	int32 processed = panner->processed;
	EXPECT_FALSE (channel->process ());
	EXPECT_EQ (panner->processed, processed);
	channel->endEdit ();
	EXPECT_TRUE (block ());
}

TEST_F (ChannelTest, ATargetBusThatIsSuspendedNoLongerHoldsTheChannelBack)
{
	build ();
	// The target's unit is switched off, so it never reads what the channel sends.
	auto* busUnit = own (new KpxProcessBus ("target unit"));
	auto* target = own (new KpxOpBus ("target"));
	target->applyArrangements (genericArrangement (1), genericArrangement (1));
	busUnit->setBus (target);
	busUnit->setEnabled (false);
	root->beginGraphEdit ();
	root->addChild (busUnit);
	channel->setMainOutputTarget (target);
	root->markGraphChanged ();
	root->resumeAllPending ();
	ASSERT_EQ (channel->getOutputUnitCount (), 1);
	EXPECT_EQ (channel->getOutputUnit (0), busUnit);
	target->resume ();
	block ();
	block ();
	KpxOpOutputPatcher* out = channel->getMainOutputPatcher ();
	EXPECT_GT (out->getWriteIndex (), out->getReadIndex ());
	EXPECT_FALSE (channel->isDrained ());
	target->suspend ();
	EXPECT_TRUE (channel->isReady ());
	EXPECT_EQ (out->getReadIndex (), out->getWriteIndex ());
	EXPECT_TRUE (channel->isDrained ());
	root->beginGraphEdit ();
	channel->setMainOutputTarget (nullptr);
	root->removeChild (busUnit);
	root->markGraphChanged ();
	root->resumeAllPending ();
	EXPECT_EQ (target->getSenderCount (), 0);
}

TEST_F (ChannelTest, MeterPositionSelectsOneSplitterAndAFrozenChannelMetersPostFader)
{
	struct FreezableChannel : KpxProcessChannel
	{
		void freeze () { frozen = true; }
	};
	auto c = adoptPtr (new FreezableChannel);
	struct Case
	{
		bool frozen;
		int32 asked, stored;
		bool input, post, output;
	} cases[] = {{false, 0, 0, false, false, false}, {false, 1, 1, true, false, false}, {false, 2, 2, false, true, false},
	             {false, 3, 3, false, false, true},  {false, 7, 7, false, false, true},  {true, 1, 2, false, true, false}};
	for (const Case& row : cases)
	{
		if (row.frozen)
			c->freeze ();
		c->setMeterPosition (row.asked);
		SCOPED_TRACE (row.asked);
		EXPECT_EQ (c->getMeterPosition (), row.stored);
		EXPECT_EQ (c->getInputSplitter ()->isMetering (), row.input);
		EXPECT_EQ (c->getPostSplitter ()->isMetering (), row.post);
		EXPECT_EQ (c->getOutputSplitter ()->isMetering (), row.output);
	}
	c->setMeterPosition (0);
	EXPECT_EQ (c->getMeterLatency (), 0.0);
}

TEST_F (ChannelTest, TheDirectOutputTapIsItsOwnAndFollowsTheBusRecordersUsers)
{
	// An output channel with its one output, the direct output and listening:
	// switching the direct output never reaches the output's tap.
	KPXChannelConfig record = KPXChannelConfig::forKind (KPXChannel::kOutputChannel);
	record.outputCount = 1;
	build (true, record);
	ASSERT_EQ (channel->getOutputSplitter ()->getTapCount (), 3);
	ASSERT_EQ (channel->getDirectOutTap (), 1);

	auto* recorderUnit = own (new KpxProcessBusRecorder ("bus recorder"));
	KpxOpRecorder* recorder = recorderUnit->getRecorder ();
	recorder->applyArrangements (genericArrangement (1), genericArrangement (1));
	root->beginGraphEdit ();
	root->addChild (recorderUnit);
	auto* other = own (new KpxOpBus ("output"));
	other->applyArrangements (genericArrangement (1), genericArrangement (1));
	auto* outputPatcher = own (new KpxOpOutputPatcher ("output patcher"));
	channel->getOutputSplitter ()->connectTap (0, outputPatcher, other);
	channel->getOutputSplitter ()->setTapEnabled (0, true);
	root->markGraphChanged ();
	root->resumeAllPending ();
	channel->setDirectOutTarget (recorder);
	root->resumeAllPending ();
	EXPECT_EQ (channel->getOutputSplitter ()->getTapTarget (1), recorder);
	EXPECT_EQ (recorderUnit->getInputUnit (0), channel);
	EXPECT_EQ (channel->getOutputUnit (channel->getOutputUnitCount () - 1), recorderUnit);

	for (bool on : {true, false})
	{
		on ? recorderUnit->addRecordUser () : recorderUnit->removeRecordUser ();
		root->resumeAllPending ();
		EXPECT_EQ (channel->getOutputSplitter ()->isTapEnabled (1), on);
		EXPECT_TRUE (channel->getOutputSplitter ()->isTapEnabled (0));
		EXPECT_FALSE (channel->getOutputSplitter ()->isTapEnabled (2));
	}
	root->beginGraphEdit ();
	channel->getOutputSplitter ()->connectTap (0, outputPatcher, nullptr);
	root->removeChild (recorderUnit);
	root->removeChild (channel);
	root->markGraphChanged ();
	root->resumeAllPending ();
}

TEST_F (ChannelTest, SlotNotificationsReachTheTapsAndThePannerNotificationsTheMainOutput)
{
	build (true, KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
	ASlot* send = owner->getSendFolder ()->getSlot (2);
	ASSERT_TRUE (send);
	send->setLevel (0.5f);
	send->changed (ASlotChange::kLevel);
	EXPECT_EQ (channel->getPreSplitter ()->getTapLevel (2), 0.5f);
	EXPECT_EQ (channel->getPostSplitter ()->getTapLevel (2), 0.5f);

	// A routing change of an insert slot is one complete edit.
	ASlot* insert = owner->getInsertFolder ()->getSlot (0);
	insert->changed (ASlotChange::kRoutingChanged);
	EXPECT_FALSE (channel->isEditing ());
	EXPECT_FALSE (channel->isSuspended ());
	// 1012 opens an edit that 1013 closes; 1009 one that 1010 closes.
	insert->changed (ASlotChange::kBusesChanging);
	EXPECT_TRUE (channel->isEditing ());
	insert->changed (ASlotChange::kArrangementChanged);
	EXPECT_FALSE (channel->isEditing ());
	insert->changed (ASlotChange::kActiveChanging);
	EXPECT_TRUE (channel->isEditing ());
	insert->changed (ASlotChange::kChangeDone);
	EXPECT_FALSE (channel->isEditing ());
	EXPECT_TRUE (block ());

	// An active plug-in that runs outside the host makes the channel say so.
	auto* plugin = own (new KpxOpEffect);
	insert->setEffectOperator (plugin);
	EXPECT_FALSE (channel->hasExternalEffect ());
	plugin->setExternalEffect (true);
	EXPECT_TRUE (channel->hasExternalEffect ());
	plugin->setActive (false);
	EXPECT_FALSE (channel->hasExternalEffect ());
	insert->setEffectOperator (nullptr);

	// Another channel's slot is not ours.
	auto stranger = adoptPtr (new ASlotFolder ("Sends", 3));
	stranger->getSlot (2)->addDependent (channel);
	stranger->getSlot (2)->setLevel (0.1f);
	stranger->getSlot (2)->changed (ASlotChange::kLevel);
	EXPECT_EQ (channel->getPreSplitter ()->getTapLevel (2), 0.5f);
	stranger->getSlot (2)->removeDependent (channel);

	// The panner re-configured stays; gone, it leaves the main output.
	channel->updateFrom (panner, 100001);
	EXPECT_EQ (channel->getMainOutputPatcher ()->getInsert (), panner);
	EXPECT_EQ (channel->getOutputEffectCount (), 1);
	channel->updateFrom (panner, 100000);
	EXPECT_EQ (channel->getMainOutputPatcher ()->getInsert (), nullptr);
	EXPECT_EQ (channel->getOutputEffectCount (), 0);
}

TEST_F (ChannelTest, InputUnitsAreTheSendersOfTheSourceOrTheTracksRecorder)
{
	build ();
	EXPECT_EQ (channel->getInputUnitCount (), 1);
	EXPECT_EQ (channel->getInputUnit (0), sender->findProcessUnit ());
	EXPECT_EQ (channel->getInputUnit (1), nullptr);
	EXPECT_EQ (channel->getInputUnit (-1), nullptr);

	// A track's input is its recorder, even though nobody sends to the track.
	auto* recorderUnit = own (new KpxProcessRecorder ("recorder processor"));
	auto* track = own (new KpxOpTrack ("track", nullptr, nullptr));
	track->applyArrangements (genericArrangement (1), genericArrangement (1));
	root->beginGraphEdit ();
	root->addChild (recorderUnit);
	track->setRecorder (recorderUnit->getRecorder ());
	channel->setSourceOperator (track);
	root->markGraphChanged ();
	root->resumeAllPending ();
	EXPECT_EQ (channel->getInputUnitCount (), 1);
	EXPECT_EQ (channel->getInputUnit (0), recorderUnit);
	const auto& schedule = root->getSchedule ();
	auto at = [&] (KpxProcessUnit* unit) { return std::find (schedule.begin (), schedule.end (), unit) - schedule.begin (); };
	EXPECT_LT (at (recorderUnit), at (channel));
	root->beginGraphEdit ();
	channel->setSourceOperator (nullptr);
	root->removeChild (recorderUnit);
	root->markGraphChanged ();
	root->resumeAllPending ();
}

TEST_F (ChannelTest, OutputsAreDelayedToTheLatestChannelAndTheDelayCountsInTheTail)
{
	// Channel 1's panner delays by 10 samples; channel 2 is delayed to match.
	build ();
	auto secondOwner = adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Audio 2", KPXChannelConfig ()));
	KpxProcessChannel* second = secondOwner->getProcessChannel ();
	auto* busUnit = own (new KpxProcessBus ("mix"));
	auto* mix = own (new KpxOpBus ("mix"));
	mix->applyArrangements (genericArrangement (1), genericArrangement (1));
	busUnit->setBus (mix);
	panner->setDelay (10);
	root->beginGraphEdit ();
	root->addChild (second);
	root->addChild (busUnit);
	channel->setMainOutputTarget (mix);
	second->setMainOutputTarget (mix);
	root->markGraphChanged ();
	root->resumeAllPending ();
	for (int32 rebuild = 0; rebuild < 2; rebuild++) // a second rebuild changes nothing
	{
		EXPECT_EQ (channel->getLatency (), 10);
		EXPECT_EQ (channel->getMainOutputPatcher ()->getOutputDelay (), 0);
		EXPECT_EQ (second->getMainOutputPatcher ()->getOutputDelay (), 10);
		EXPECT_EQ (second->getSilenceTailBlocks (), 1); // 10 samples of delay: one block
		root->requestRebuild ();
		root->resumeAllPending ();
	}
	// An effect channel is left out: neither delayed nor delaying the others.
	channel->setLatencyExempt (true);
	root->requestRebuild ();
	root->resumeAllPending ();
	EXPECT_EQ (second->getMainOutputPatcher ()->getOutputDelay (), 0);
	EXPECT_TRUE (block ());
	root->beginGraphEdit ();
	channel->setMainOutputTarget (nullptr);
	second->setMainOutputTarget (nullptr);
	root->removeChild (second);
	root->removeChild (busUnit);
	root->markGraphChanged ();
	root->resumeAllPending ();
}

TEST_F (ChannelTest, CompensationMatchesAFreshComputationAsChannelsComeAndGo)
{
	// Rigs of channels into one mix bus whose plug-ins delay by the given
	// samples (a negative value: the channel is exempt). Channels are made in
	// one edit, removed one edit each in a mixed order while another's
	// plug-in changes, and made again in two edits; after every edit each
	// channel's output delay is what a fresh look at every channel in the
	// root gives.
	struct Rig
	{
		std::vector<int32> delays;
		std::vector<int32> removalOrder;
	};
	std::vector<int32> many;
	std::vector<int32> manyOrder;
	for (int32 i = 0; i < 40; i++)
	{
		many.push_back (i % 9 == 4 ? -(i * 37 % 101) : i * 37 % 101);
		manyOrder.push_back (i * 17 % 40);
	}
	const Rig rigs[] = {
	    {{0, 10, 3, 64}, {3, 0, 2, 1}},
	    {{-128, 0, 0, 128, 7}, {3, 1, 0, 4, 2}},
	    {{0, 0, 0}, {1, 2, 0}},
	    {{512}, {0}},
	    {many, manyOrder},
	};
	auto* busUnit = own (new KpxProcessBus ("mix"));
	auto* mix = own (new KpxOpBus ("mix"));
	mix->applyArrangements (genericArrangement (1), genericArrangement (1));
	busUnit->setBus (mix);
	root->beginGraphEdit ();
	root->addChild (busUnit);
	root->markGraphChanged ();
	root->resumeAllPending ();
	for (const Rig& rig : rigs)
	{
		SCOPED_TRACE (rig.delays.size ());
		const size_t count = rig.delays.size ();
		std::vector<IPtr<KPXChannel>> owners;
		std::vector<KpxProcessChannel*> channels;
		std::vector<CountingPanner*> plugins;
		std::vector<bool> present (count, false);
		auto check = [&] (int32 step) {
			int32 aligned = 0;
			for (size_t i = 0; i < count; i++)
				if (present[i] && !channels[i]->isLatencyExempt ())
					aligned = std::max (aligned, plugins[i]->getDelay ());
			for (size_t i = 0; i < count; i++)
				if (present[i])
				{
					int32 wanted = channels[i]->isLatencyExempt () ? 0 : aligned - plugins[i]->getDelay ();
					EXPECT_EQ (channels[i]->getMainOutputPatcher ()->getOutputDelay (), wanted)
					    << "step " << step << " channel " << i;
				}
		};
		auto add = [&] (size_t from, size_t to) {
			root->beginGraphEdit ();
			for (size_t i = from; i < to; i++)
			{
				root->addChild (channels[i]);
				if (!channels[i]->getMainOutputPatcher ()->getInsert ())
					channels[i]->setMainOutputOperator (plugins[i]);
				channels[i]->setMainOutputTarget (mix);
				present[i] = true;
			}
			root->markGraphChanged ();
			root->resumeAllPending ();
		};
		for (size_t i = 0; i < count; i++)
		{
			owners.push_back (adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Audio", KPXChannelConfig ())));
			channels.push_back (owners.back ()->getProcessChannel ());
			plugins.push_back (own (new CountingPanner));
			plugins.back ()->setDelay (std::abs (rig.delays[i]));
			channels.back ()->setLatencyExempt (rig.delays[i] < 0);
		}
		add (0, count);
		check (0);
		int32 step = 1;
		for (int32 index : rig.removalOrder)
		{
			root->beginGraphEdit ();
			channels[index]->setMainOutputTarget (nullptr);
			root->removeChild (channels[index]);
			present[index] = false;
			// The next channel's plug-in reports a new latency in the same edit.
			CountingPanner* changed = plugins[(index + 1) % count];
			changed->setDelay ((changed->getDelay () * 3 + 5) % 200);
			root->markGraphChanged ();
			root->resumeAllPending ();
			check (step++);
		}
		add (0, count / 2);
		check (step++);
		add (count / 2, count);
		check (step++);
		root->beginGraphEdit ();
		for (size_t i = 0; i < count; i++)
		{
			channels[i]->setMainOutputTarget (nullptr);
			channels[i]->setMainOutputOperator (nullptr);
			root->removeChild (channels[i]);
		}
		root->markGraphChanged ();
		root->resumeAllPending ();
	}
	root->beginGraphEdit ();
	root->removeChild (busUnit);
	root->markGraphChanged ();
	root->resumeAllPending ();
}

namespace
{
void runChannelIntoTheDevice (int32 processors)
{
	// Pin 0 -> sender unit -> source bus -> process channel (fader 0.5) ->
	// main output patcher -> device output bus unit -> output pin 0.
	DrivenRootSetup setup;
	setup.inputPins = setup.outputPins = 1;
	setup.processors = processors;
	DrivenRoot rig (setup);
	ChannelIntoDevice graph (rig, KPXChannelConfig ());
	graph.rig.edit ();
	graph.channel->getPreSplitter ()->setVolume (0.5f);
	graph.rig.commit ();

	const auto& schedule = rig.root->getSchedule ();
	auto at = [&] (KpxProcessUnit* unit) { return std::find (schedule.begin (), schedule.end (), unit) - schedule.begin (); };
	EXPECT_LT (at (graph.senderUnit), at (graph.channel));
	EXPECT_LT (at (graph.channel), at (graph.outputUnit));
	EXPECT_EQ (graph.channel->getOutputUnit (0), graph.outputUnit);

	resetTrappedAllocations ();
	rig.step (4); // the fade-in and the first blocks through the queues
	for (int32 b = 0; b < 8; b++)
	{
		// The output pin carries the input pin of the same block, at half gain.
		rig.step (1);
		ASSERT_TRUE (graph.lastBlockIs (0.5f)) << processors << " " << b;
	}
	EXPECT_EQ (countTrappedAllocations (), 0) << processors;
	KpxOpBus* outputBus = graph.outputUnit->getOutputBus ();
	graph.rig.edit ();
	graph.channel->setMainOutputTarget (nullptr);
	graph.rig.commit ();
	EXPECT_EQ (outputBus->getSenderCount (), 0);
}
} // namespace

TEST (ProcessChannelGraph, CarriesTheSourceToTheDeviceInOrderWithTheFaderOnOneAndFourProcessors)
{
	runChannelIntoTheDevice (1);
	runChannelIntoTheDevice (4);
}

TEST (ProcessChannelGraph, ANeutralChainTakesTheLeanPassAndLeavesItAtOnceWithTheSameSamples)
{
	// A chain without inserts at unity gain and without automation passes its
	// input straight to the main output; an insert, the fader, automation or
	// a channel stage that stops passing through sends the very next block
	// through the whole chain, and every block on either side carries the
	// input exactly, metered exactly.
	DrivenRootSetup setup;
	setup.inputPins = setup.outputPins = 1;
	DrivenRoot rig (setup);
	ChannelIntoDevice graph (rig, KPXChannelConfig ());
	KpxProcessChannel* channel = graph.channel;
	channel->setMeterPosition (KpxProcessChannel::kInputMeter);
	rig.step (4);
	auto inputPeak = [&] {
		float peak = 0.f;
		for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
			peak = std::max (peak, std::fabs (TestDeviceDriver::counterSample (0, rig.lastBlock () + i)));
		return peak;
	};
	// One block: whether it took the lean pass; the output pin holds the input
	// pin times the gain, the meter (before the fader, or after it at unity)
	// the input's peak.
	auto lean = [&] (float gain) {
		channel->getMeterSplitter ()->takePeak (0);
		const int64 before = channel->countLeanBlocks ();
		rig.step (1);
		EXPECT_TRUE (graph.lastBlockIs (gain)) << gain;
		EXPECT_EQ (channel->getMeterSplitter ()->takePeak (0), inputPeak ());
		return channel->countLeanBlocks () == before + 1;
	};
	EXPECT_TRUE (channel->isLeanChain ());
	for (int32 b = 0; b < 3; b++)
		EXPECT_TRUE (lean (1.f)) << b;

	// The fader: its glide, its gain and the mute stay lean, through the
	// fader's kernel (ChannelsThroughTheFaderOffUnity... compares them
	// with the walk); back at unity, the block after the glide copies again.
	const int64 scaledBefore = channel->countScaledBlocks ();
	channel->getPreSplitter ()->setVolume (0.5f);
	rig.step (1);
	EXPECT_TRUE (lean (0.5f));
	channel->getPreSplitter ()->setVolume (1.f);
	rig.step (1);
	EXPECT_TRUE (lean (1.f));
	channel->getPreSplitter ()->setMute (true);
	rig.step (1);
	EXPECT_TRUE (lean (0.f));
	channel->getPreSplitter ()->setMute (false);
	rig.step (1);
	EXPECT_TRUE (lean (1.f));
	EXPECT_EQ (channel->countScaledBlocks (), scaledBefore + 6) << "each glide, the gain and the muted block";

	// Automation: the chain runs (and gives the same samples at unity).
	graph.owner->setAutomationActive (true);
	EXPECT_FALSE (lean (1.f));
	EXPECT_FALSE (lean (1.f));
	graph.owner->setAutomationActive (false);
	EXPECT_TRUE (lean (1.f));

	// A channel stage (the input filter, an equaliser and a compressor
	// beside it): it runs while its device does not say it passes every
	// sample through; while it does, the lean pass goes past all of them
	// (none runs), and the first block after one stops runs the chain.
	auto* filter = rig.own (new CountingPanner);
	auto* eq = rig.own (new CountingPanner);
	auto* compressor = rig.own (new CountingPanner);
	channel->setInputFilter (filter);
	channel->setEq (eq);
	channel->setCompressor (compressor);
	EXPECT_TRUE (channel->isLeanChain ()) << "the stages may pass through";
	EXPECT_FALSE (lean (1.f));
	EXPECT_FALSE (lean (1.f));
	EXPECT_GT (filter->processed, 0);
	for (CountingPanner* stage : {filter, eq, compressor})
		stage->setPassingThrough (true);
	EXPECT_TRUE (lean (1.f));
	const int32 processed = filter->processed + eq->processed + compressor->processed;
	EXPECT_TRUE (lean (1.f));
	EXPECT_EQ (filter->processed + eq->processed + compressor->processed, processed) << "the stages were passed by";
	eq->setPassingThrough (false);
	EXPECT_FALSE (lean (1.f));
	EXPECT_EQ (filter->processed + eq->processed + compressor->processed, processed + 3);
	eq->setPassingThrough (true);
	EXPECT_TRUE (lean (1.f));
	channel->setEq (nullptr);
	channel->setCompressor (nullptr);
	channel->setInputFilter (nullptr);
	EXPECT_TRUE (channel->isLeanChain ());
	EXPECT_TRUE (lean (1.f));

	// A panner on the main output, and the meter point moved on the way:
	// the lean pass goes up to the main output, which runs its own block
	// (the panner's included).
	auto* panner = rig.own (new CountingPanner);
	channel->setMainOutputOperator (panner);
	EXPECT_FALSE (channel->isLeanChain ());
	EXPECT_TRUE (channel->isLeanToMainOutput ());
	const int64 toMainOutput = channel->countMainOutputBlocks ();
	const int32 pannerBlocks = panner->processed;
	EXPECT_TRUE (lean (1.f));
	EXPECT_EQ (channel->countMainOutputBlocks (), toMainOutput + 1);
	EXPECT_EQ (panner->processed, pannerBlocks + 1);
	channel->setMainOutputOperator (nullptr);
	EXPECT_FALSE (channel->isLeanToMainOutput ());
	channel->setMeterPosition (KpxProcessChannel::kOutputMeter);
	EXPECT_TRUE (channel->isLeanChain ());
	EXPECT_TRUE (lean (1.f));
	EXPECT_GT (channel->countLeanBlocks (), 8);
}

TEST (ProcessChannelGraph, ChannelsThroughTheFaderOffUnityGiveTheWalksSamplesAndPeaksBitForBit)
{
	// The lean pass through a fader off unity against the walk through every
	// splitter (forced by the channel's automation, which has nothing to
	// change): the same fader moves (a gain, glides between gains, the mute
	// and back) give every output sample and every meter's peak bit for bit,
	// at each meter point; only the lean run takes scaled blocks.
	// With a panner of its own gain on the main output the pass goes up to
	// the main output, which runs its block.
	struct Run
	{
		std::vector<float> samples, peaks;
		int64 scaled = 0;
		int64 lean = 0;
		int64 toMainOutput = 0;
	};
	auto run = [] (int32 meterPosition, bool walk, bool panned) {
		DrivenRootSetup setup;
		setup.inputPins = setup.outputPins = 1;
		DrivenRoot rig (setup);
		ChannelIntoDevice graph (rig, KPXChannelConfig ());
		KpxProcessChannel* channel = graph.channel;
		if (panned)
		{
			rig.edit ();
			channel->setMainOutputOperator (rig.own (new GainInsert (0.75f)));
			rig.commit ();
			EXPECT_TRUE (channel->isLeanToMainOutput ());
		}
		channel->setMeterPosition (meterPosition);
		graph.owner->setAutomationActive (walk);
		rig.step (4);
		Run result;
		KpxOpChannelVolumeSplitter* fader = channel->getPreSplitter ();
		const std::function<void ()> moves[] = {
		    [&] { fader->setVolume (0.5f); },  [] {}, [&] { fader->setVolume (0.3f); }, [] {},
		    [&] { fader->setVolume (1.7f); },  [&] { fader->setMute (true); }, [] {},
		    [&] { fader->setMute (false); },   [&] { fader->setVolume (0.01f); }, [&] { fader->setVolume (1.f); },
		    [] {}};
		resetTrappedAllocations ();
		for (const auto& move : moves)
		{
			move ();
			rig.step (1);
			const float* out = rig.driver.getOutputBuffer (0);
			result.samples.insert (result.samples.end (), out, out + rig.driver.getBlockSize ());
			result.peaks.push_back (channel->getMeterSplitter ()->takePeak (0));
		}
		EXPECT_EQ (countTrappedAllocations (), 0);
		result.scaled = channel->countScaledBlocks ();
		result.lean = channel->countLeanBlocks ();
		result.toMainOutput = channel->countMainOutputBlocks ();
		graph.owner->setAutomationActive (false);
		if (panned)
		{
			rig.edit ();
			channel->setMainOutputOperator (nullptr);
			rig.commit ();
		}
		return result;
	};
	for (const bool panned : {false, true})
	for (int32 position :
	     {KpxProcessChannel::kInputMeter, KpxProcessChannel::kPostFaderMeter, KpxProcessChannel::kOutputMeter})
	{
		const Run lean = run (position, false, panned);
		const Run walk = run (position, true, panned);
		EXPECT_EQ (walk.lean, 0) << panned << " " << position;
		EXPECT_GE (lean.scaled, 8) << panned << " " << position;
		EXPECT_EQ (lean.toMainOutput > 0, panned) << panned << " " << position;
		ASSERT_EQ (lean.samples.size (), walk.samples.size ());
		for (size_t i = 0; i < lean.samples.size (); i++)
			ASSERT_EQ (std::bit_cast<uint32> (lean.samples[i]), std::bit_cast<uint32> (walk.samples[i]))
			    << panned << " " << position << " sample " << i;
		EXPECT_EQ (lean.peaks, walk.peaks) << panned << " " << position;
		// The peaks follow the meter point: after the fader, the muted
		// blocks meter silence.
		const bool afterFader = position != KpxProcessChannel::kInputMeter;
		EXPECT_EQ (lean.peaks[6] == 0.f, afterFader) << panned << " " << position;
	}
}

TEST_F (ChannelTest, ClickSwitchesReachTheDeviceOutputBusTheMainOutputFeeds)
{
	build ();
	auto* outputUnit = own (new KpxProcessTiroxOutputs ("Out 1"));
	outputUnit->getOutputBus ()->applyArrangements (genericArrangement (2), genericArrangement (2));
	channel->setClickEnabled (true); // no target yet: nothing
	root->beginGraphEdit ();
	root->addChild (outputUnit);
	channel->setMainOutputTarget (outputUnit->getOutputBus ());
	root->markGraphChanged ();
	root->resumeAllPending ();
	EXPECT_FALSE (outputUnit->getOutputBus ()->isClickEnabled ());
	channel->setClickEnabled (true);
	channel->setClickLevels (0.25f, 0.5f);
	EXPECT_TRUE (outputUnit->getOutputBus ()->isClickEnabled ());
	root->beginGraphEdit ();
	channel->setMainOutputTarget (nullptr);
	root->removeChild (outputUnit);
	root->markGraphChanged ();
	root->resumeAllPending ();
}

TEST (ProcessChannelSetting, IsRegisteredUnderKpxWhenAPreferenceManagerExists)
{
	bool saved = KpxProcessChannel::isSilenceFlagsActive ();
	FDefaultPool& pool = FDefaultPool::instance ();
	pool.removeGroup ("KPX", 0);
	EXPECT_FALSE (KPXMixerDevice::registerSilencePreference ());

	auto manager = adoptPtr (new GPreferenceManager);
	GPreferenceManager* before = GPreferenceManager::install (manager.get ());
	KpxProcessChannel::setSilenceFlagsActive (false);
	EXPECT_TRUE (KPXMixerDevice::registerSilencePreference ());
	auto* preference = static_cast<GPrefBoolValue*> (manager->findPreference ("KPX", "ActivateSilenceFlags"));
	ASSERT_TRUE (preference);
	EXPECT_EQ (preference->getName (), ConstString ("Activate Silence Flags"));
	std::vector<String> path = manager->getCategoryPath (preference);
	ASSERT_EQ (path.size (), 2u);
	EXPECT_EQ (path[0], ConstString ("KPX"));
	EXPECT_EQ (path[1], ConstString ("Plug-ins"));
	int32 stored = -1;
	ASSERT_TRUE (pool.findGroup ("KPX", 0, false)->getInt ("ActivateSilenceFlags", stored));
	EXPECT_EQ (stored, 0);
	preference->getValue ()->setValueAndNotify (1);
	EXPECT_TRUE (KpxProcessChannel::isSilenceFlagsActive ());

	GPreferenceManager::install (before);
	pool.removeGroup ("KPX", 0);
	KpxProcessChannel::setSilenceFlagsActive (saved);
}

namespace
{
/** The device bus fed by send 0 instead of the main output, fader at 0.5. */
KpxOpBus* sendZeroToTheDevice (ChannelIntoDevice& graph)
{
	KpxOpBus* bus = graph.outputUnit->getOutputBus ();
	graph.rig.edit ();
	graph.channel->setMainOutputTarget (nullptr);
	graph.channel->getPreSplitter ()->setVolume (0.5f);
	graph.channel->setSendTarget (0, bus);
	graph.rig.commit ();
	return bus;
}

/** A driven root of one input and one output pin. */
DrivenRootSetup onePinEach ()
{
	DrivenRootSetup setup;
	setup.inputPins = setup.outputPins = 1;
	return setup;
}

/** An audio channel into the device whose send 0 feeds the device bus
 * instead of the main output (the fader at 0.5). */
struct SendIntoDevice
{
	DrivenRoot rig {onePinEach ()};
	ChannelIntoDevice graph {rig, KPXChannelConfig::forKind (KPXChannel::kAudioChannel)};
	ASlot* send = graph.owner->getSendFolder ()->getSlot (0);
	KpxOpBus* bus = sendZeroToTheDevice (graph);
};

/** The send switched on at a level. */
void switchSendOn (ASlot* send, float level)
{
	send->setLevel (level);
	send->changed (ASlotChange::kLevel);
	send->setOn (true);
	send->changed (ASlotChange::kSwitchedOn);
}

/** Send 0 lets the device bus go and the main output feeds it again. */
void mainOutputBack (ChannelIntoDevice& graph, KpxOpBus* bus)
{
	graph.rig.edit ();
	graph.channel->setSendTarget (0, nullptr);
	graph.channel->setMainOutputTarget (bus);
	graph.rig.commit ();
}
} // namespace

TEST (ProcessChannelGraph, ChannelsIntoSendsTakeTheLeanPassUpToThePostSplitterBitForBit)
{
	// Every track of the live program carries itself into the stereo mix by
	// its first send, its main output on a bus of its own or on nothing,
	// its stages passing through. Such a chain takes the lean pass up to the
	// post splitter, whose block (the send, its meter) and the main output's
	// run as the walk's last steps: against the walk forced by the channel's
	// automation (which has nothing to change), the same moves of the fader
	// and the send give the send's bus and the main output's every sample
	// and each meter's peak bit for bit, at each meter point, with the main
	// output unconnected or into a bus of its own through a gain insert.
	struct Run
	{
		std::vector<float> sent, main, peaks;
		int64 lean = 0;
		int64 toPostSplitter = 0;
		int64 scaled = 0;
		int32 stageBlocks = 0;
	};
	auto run = [] (int32 meterPosition, bool walk, bool mainOutput) {
		DrivenRootSetup setup;
		setup.inputPins = 1;
		setup.outputPins = 2;
		DrivenRoot rig (setup);
		ChannelIntoDevice graph (rig, KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
		KpxProcessChannel* channel = graph.channel;
		ASlot* send = graph.owner->getSendFolder ()->getSlot (0);
		EXPECT_TRUE (send);
		if (!send)
			return Run ();
		sendZeroToTheDevice (graph);
		switchSendOn (send, 0.8f);
		CountingPanner* stages[] = {rig.own (new CountingPanner), rig.own (new CountingPanner),
		                            rig.own (new CountingPanner)};
		auto port = adoptPtr (new DevicePort (rig.driver.getOutputBuffer (1)));
		auto* mainUnit = rig.own (new KpxProcessTiroxOutputs ("Out 2"));
		rig.edit ();
		channel->setInputFilter (stages[0]);
		channel->setEq (stages[1]);
		channel->setCompressor (stages[2]);
		for (CountingPanner* stage : stages)
			stage->setPassingThrough (true);
		if (mainOutput)
		{
			mainUnit->getOutputBus ()->applyArrangements (genericArrangement (1), genericArrangement (1));
			mainUnit->getOutputBus ()->getPin (0)->connect (port->unknown ());
			rig.root->addChild (mainUnit);
			channel->setMainOutputTarget (mainUnit->getOutputBus ());
			channel->setMainOutputOperator (rig.own (new GainInsert (0.75f)));
		}
		rig.commit ();
		EXPECT_FALSE (channel->isLeanChain ());
		EXPECT_FALSE (channel->isLeanToMainOutput ());
		EXPECT_TRUE (channel->isLeanToPostSplitter ()) << meterPosition << " " << mainOutput;
		channel->setMeterPosition (meterPosition);
		graph.owner->setAutomationActive (walk);
		rig.step (4);
		Run result;
		KpxOpChannelVolumeSplitter* fader = channel->getPreSplitter ();
		auto level = [&] (float to) {
			send->setLevel (to);
			send->changed (ASlotChange::kLevel);
		};
		const std::function<void ()> moves[] = {
		    [] {}, [&] { fader->setVolume (1.f); }, [] {}, [&] { level (0.3f); }, [] {},
		    [&] { fader->setVolume (1.7f); }, [&] { fader->setMute (true); }, [] {},
		    [&] { fader->setMute (false); }, [&] { level (1.f); }, [&] { fader->setVolume (0.01f); }, [] {}};
		const int32 stagesBefore = stages[0]->processed + stages[1]->processed + stages[2]->processed;
		resetTrappedAllocations ();
		for (const auto& move : moves)
		{
			move ();
			rig.step (1);
			const float* sent = rig.driver.getOutputBuffer (0);
			const float* main = rig.driver.getOutputBuffer (1);
			result.sent.insert (result.sent.end (), sent, sent + rig.driver.getBlockSize ());
			result.main.insert (result.main.end (), main, main + rig.driver.getBlockSize ());
			result.peaks.push_back (channel->getMeterSplitter ()->takePeak (0));
		}
		EXPECT_EQ (countTrappedAllocations (), 0);
		result.lean = channel->countLeanBlocks ();
		result.toPostSplitter = channel->countPostSplitterBlocks ();
		result.scaled = channel->countScaledBlocks ();
		result.stageBlocks = stages[0]->processed + stages[1]->processed + stages[2]->processed - stagesBefore;
		graph.owner->setAutomationActive (false);
		rig.edit ();
		channel->setInputFilter (nullptr);
		channel->setEq (nullptr);
		channel->setCompressor (nullptr);
		if (mainOutput)
		{
			channel->setMainOutputOperator (nullptr);
			channel->setMainOutputTarget (nullptr);
			rig.root->removeChild (mainUnit);
		}
		channel->setSendTarget (0, nullptr);
		rig.commit ();
		return result;
	};
	for (const bool mainOutput : {false, true})
		for (int32 position :
		     {KpxProcessChannel::kInputMeter, KpxProcessChannel::kPostFaderMeter, KpxProcessChannel::kOutputMeter})
		{
			SCOPED_TRACE (testing::Message () << "main output " << mainOutput << ", meter " << position);
			const Run lean = run (position, false, mainOutput);
			const Run walk = run (position, true, mainOutput);
			EXPECT_EQ (walk.lean, 0);
			EXPECT_GT (walk.stageBlocks, 0);
			EXPECT_GE (lean.toPostSplitter, 12);
			EXPECT_EQ (lean.lean, lean.toPostSplitter);
			EXPECT_GE (lean.scaled, 6);
			EXPECT_EQ (lean.stageBlocks, 0) << "the stages were passed by";
			ASSERT_EQ (lean.sent.size (), walk.sent.size ());
			for (size_t i = 0; i < lean.sent.size (); i++)
			{
				ASSERT_EQ (std::bit_cast<uint32> (lean.sent[i]), std::bit_cast<uint32> (walk.sent[i])) << "sent " << i;
				ASSERT_EQ (std::bit_cast<uint32> (lean.main[i]), std::bit_cast<uint32> (walk.main[i])) << "main " << i;
			}
			EXPECT_EQ (lean.peaks, walk.peaks);
			EXPECT_NE (lean.sent[lean.sent.size () / 2], 0.f) << "the send carries the signal";
			EXPECT_EQ (lean.main.back () != 0.f, mainOutput);
		}
}

TEST (ProcessChannelGraph, ASendCarriesThePostFaderSignalToItsBus)
{
	// The same graph, the device bus fed by send 0 instead of the main output.
	DrivenRootSetup setup;
	setup.inputPins = setup.outputPins = 1;
	DrivenRoot rig (setup);
	ChannelIntoDevice graph (rig, KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
	ASlot* send = graph.owner->getSendFolder ()->getSlot (0);
	ASSERT_TRUE (send);
	KpxOpBus* bus = sendZeroToTheDevice (graph);
	EXPECT_EQ (graph.channel->getSendTarget (0), bus);
	send->setOn (true);
	send->changed (ASlotChange::kSwitchedOn);
	rig.step (4);
	for (int32 b = 0; b < 4; b++)
	{
		rig.step (1);
		ASSERT_TRUE (graph.lastBlockIs (0.5f)) << b;
	}
	EXPECT_FLOAT_EQ (graph.channel->getSendPanGain (0), 1.f); // mono into mono: no pan law
	// No target: the bus loses its sender.
	graph.rig.edit ();
	graph.channel->setSendTarget (0, nullptr);
	graph.rig.commit ();
	EXPECT_EQ (graph.channel->getSendTarget (0), nullptr);
	EXPECT_EQ (bus->getSenderCount (), 0);
	// A mono send into a stereo bus reaches both of its speakers.
	auto* stereoUnit = rig.own (new KpxProcessTiroxOutputs ("Stereo"));
	KpxOpTiroxBus* stereo = stereoUnit->getOutputBus ();
	stereo->applyArrangements (genericArrangement (2), genericArrangement (2));
	std::vector<float> left (size_t (rig.driver.getBlockSize ())), right (left.size ());
	auto leftPort = adoptPtr (new DevicePort (left.data ()));
	auto rightPort = adoptPtr (new DevicePort (right.data ()));
	stereo->getPin (0)->connect (leftPort->unknown ());
	stereo->getPin (1)->connect (rightPort->unknown ());
	graph.rig.edit ();
	rig.root->addChild (stereoUnit);
	graph.channel->setSendTarget (0, stereo);
	graph.channel->setSendTarget (0, stereo); // again: nothing doubles
	graph.rig.commit ();
	// It sits in the middle under the pan law: each side gets the law's
	// centre gain (law 1, -3 dB, unless the mixer gives another); a law
	// change reaches the send at once, an unknown law counts as law 0.
	struct Law
	{
		int32 law;
		float centre;
	} laws[] = {{-1, 0.70710677f}, {0, 0.5f}, {2, 1.f}, {3, 0.59460354f}, {4, 0.70710677f}, {7, 0.5f}, {1, 0.70710677f}};
	for (const Law& law : laws)
	{
		SCOPED_TRACE (law.law);
		if (law.law >= 0)
			graph.channel->setSendPanLaw (law.law);
		EXPECT_FLOAT_EQ (graph.channel->getSendPanGain (0), law.centre);
		rig.step (5);
		// The device outputs add into the pin buffers; the driver's own are cleared every block.
		std::fill (left.begin (), left.end (), 0.f);
		std::fill (right.begin (), right.end (), 0.f);
		rig.step (1);
		const int64 position = rig.lastBlock ();
		for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
		{
			const float expected = 0.5f * TestDeviceDriver::counterSample (0, position + i) * law.centre;
			ASSERT_FLOAT_EQ (left[size_t (i)], expected) << i;
			ASSERT_FLOAT_EQ (right[size_t (i)], expected) << i;
		}
	}
	// The slot's level rides on top of the law.
	send->setLevel (0.25f);
	send->changed (ASlotChange::kLevel);
	rig.step (5);
	std::fill (left.begin (), left.end (), 0.f);
	rig.step (1);
	const int64 leveled = rig.lastBlock ();
	for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
		ASSERT_FLOAT_EQ (left[size_t (i)], 0.5f * TestDeviceDriver::counterSample (0, leveled + i) * 0.25f * 0.70710677f) << i;
	EXPECT_FLOAT_EQ (graph.channel->getSendPanGain (1), 1.f); // no target
	graph.rig.edit ();
	graph.channel->setSendTarget (0, nullptr);
	rig.root->removeChild (stereoUnit);
	graph.channel->setMainOutputTarget (bus);
	graph.rig.commit ();
}

TEST (ProcessChannelGraph, ASendsAutomationSetsItsGainAndSwitchOnTheSamples)
{
	const VolumeHelper* law = VolumeHelper::getInstance (true); // made at start-up in the program
	SendIntoDevice rig;
	auto* send = FCast<ASendSlot> (static_cast<FObject*> (rig.send));
	ASSERT_NE (send, nullptr);
	switchSendOn (send, 1.f);
	SendTracks tracks;
	send->setAutomation (&tracks);
	if (EngineTest::hasAllocationTrap ())
		EngineTest::resetTrappedAllocations ();
	// Each level the tracks give is the tap's gain from the next block on
	// (after its glide): the fader's 0.5 times the level's gain.
	struct Step
	{
		double gain;
		bool on;
	} steps[] = {{0.25, true}, {1.0, true}, {0.5, true}, {0.5, false}, {0.125, true}};
	for (const Step& step : steps)
	{
		SCOPED_TRACE (::testing::Message () << step.gain << (step.on ? " on" : " off"));
		tracks.position.store (law->gainToFader (0, false, step.gain));
		tracks.on.store (step.on ? 1.0 : 0.0);
		rig.rig.step (6);
		ASSERT_TRUE (rig.graph.lastBlockIs (step.on ? float (0.5 * law->faderToGain (0, law->gainToFader (0, false, step.gain))) : 0.f));
		EXPECT_EQ (tracks.lastMode.load (), 2);
	}
	// Bypassed, the pass skips the send and marks the resync bit; the first
	// read after it jumps (mode 3), then reads go on in mode 2.
	send->setBypass (true);
	const int32 before = tracks.reads.load ();
	rig.rig.step (3);
	EXPECT_EQ (tracks.reads.load (), before);
	EXPECT_TRUE (send->isResyncPending ());
	send->setBypass (false);
	rig.rig.step (1);
	EXPECT_FALSE (send->isResyncPending ());
	rig.rig.step (1);
	EXPECT_EQ (tracks.lastMode.load (), 2);
	if (EngineTest::hasAllocationTrap ())
	{
		EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
	}
	send->setAutomation (nullptr);
	mainOutputBack (rig.graph, rig.bus);
}

TEST (ProcessChannelGraph, ASendSwitchedPreFaderBeforeItsTargetConnectsBeforeTheFader)
{
	// As a loaded song has it: the switch is set while the send has no
	// target; connecting it then puts the tap ahead of the fader.
	DrivenRootSetup setup;
	setup.inputPins = setup.outputPins = 1;
	DrivenRoot rig (setup);
	ChannelIntoDevice graph (rig, KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
	ASlot* send = graph.owner->getSendFolder ()->getSlot (0);
	send->getValueByPath ("prePost")->setValueAndNotify (1);
	switchSendOn (send, 0.25f);
	KpxOpBus* bus = sendZeroToTheDevice (graph);
	EXPECT_EQ (graph.channel->getPreSplitter ()->getTapTarget (0), bus);
	EXPECT_EQ (graph.channel->getPostSplitter ()->getTapTarget (0), nullptr);
	EXPECT_EQ (graph.channel->getSendTarget (0), bus);
	rig.root->resumeAllPending ();
	rig.step (5);
	rig.step (1);
	EXPECT_TRUE (graph.lastBlockIs (0.25f)); // the level alone, not the fader's 0.5
	mainOutputBack (graph, bus);
	EXPECT_EQ (graph.channel->getPreSplitter ()->getTapTarget (0), nullptr);
	EXPECT_EQ (bus->getSenderCount (), 1);
}

TEST (ProcessChannelGraph, TheSendTableStoresWhereTheTapsAreThroughEveryEdit)
{
	// Every edit that moves, reshapes or (dis)connects a send's tap, then
	// the automation's stores through the channel's send table: each lands,
	// bit for bit, where the taps' own lookup puts it (the splitter holding
	// the tap, the level times the send's pan gain, a switch only on a tap
	// with its source patcher), and the other splitter keeps what it had.
	SendIntoDevice t;
	DrivenRoot& rig = t.rig;
	ChannelIntoDevice& graph = t.graph;
	ASlot* send = t.send;
	KpxOpBus* bus = t.bus;
	switchSendOn (send, 0.25f);
	KpxProcessChannel* channel = graph.channel;
	auto* stereoUnit = rig.own (new KpxProcessTiroxOutputs ("Stereo"));
	KpxOpTiroxBus* stereo = stereoUnit->getOutputBus ();
	stereo->applyArrangements (genericArrangement (2), genericArrangement (2));
	auto target = [&] (KpxOpBus* to) {
		graph.rig.edit ();
		channel->setSendTarget (0, to);
		graph.rig.commit ();
	};
	graph.rig.edit ();
	rig.root->addChild (stereoUnit);
	graph.rig.commit ();
	struct Edit
	{
		const char* name;
		std::function<void ()> apply;
	} edits[] = {
	    {"as connected", [] {}},
	    {"slot level", [&] { send->setLevel (0.75f); send->changed (ASlotChange::kLevel); }},
	    {"slot switched off", [&] { send->setOn (false); send->changed (ASlotChange::kSwitchedOn); }},
	    {"slot switched on", [&] { send->setOn (true); send->changed (ASlotChange::kSwitchedOn); }},
	    {"pre fader", [&] { send->getValueByPath ("prePost")->setValueAndNotify (1); }},
	    {"stereo bus, pre fader", [&] { target (stereo); }},
	    {"post fader on the stereo bus", [&] { send->getValueByPath ("prePost")->setValueAndNotify (0); }},
	    {"pan law 0", [&] { channel->setSendPanLaw (0); }},
	    {"pan law 3", [&] { channel->setSendPanLaw (3); }},
	    {"no bus", [&] { target (nullptr); }},
	    {"pre fader without a bus", [&] { send->getValueByPath ("prePost")->setValueAndNotify (1); }},
	    {"mono bus again", [&] { target (bus); }},
	    {"post fader, pan law 1", [&] { send->getValueByPath ("prePost")->setValueAndNotify (0); channel->setSendPanLaw (1); }},
	};
	for (const Edit& edit : edits)
	{
		SCOPED_TRACE (edit.name);
		edit.apply ();
		rig.root->resumeAllPending ();
		KpxOpChannelSplitter* pre = channel->getPreSplitter ();
		KpxOpChannelSplitter* post = channel->getPostSplitter ();
		KpxOpChannelSplitter* holder = pre->getTapTarget (0) ? pre : post;
		KpxOpChannelSplitter* other = holder == pre ? post : pre;
		const float otherLevel = other->getTapLevel (0);
		const bool otherOn = other->isTapEnabled (0);
		// An automation ramp, then its switch track.
		for (float gain : {0.f, 0.1f, 0.37f, 0.9f, 1.f, 1.4125376f})
		{
			channel->setSendGainFromEngine (0, gain);
			ASSERT_EQ (holder->getTapLevel (0), gain * channel->getSendPanGain (0)) << gain;
		}
		const bool switchable = holder->getSendSourcePatcher (0) != nullptr;
		for (bool on : {false, true, false, true})
		{
			const bool was = holder->isTapEnabled (0);
			channel->setSendSwitchFromEngine (0, on);
			ASSERT_EQ (holder->isTapEnabled (0), switchable ? on : was);
		}
		EXPECT_EQ (other->getTapLevel (0), otherLevel);
		EXPECT_EQ (other->isTapEnabled (0), otherOn);
		// Past the sends nothing is stored.
		channel->setSendGainFromEngine (channel->getSendTable ().size (), 0.5f);
		channel->setSendGainFromEngine (-1, 0.5f);
		EXPECT_EQ (holder->getTapLevel (0), 1.4125376f * channel->getSendPanGain (0));
	}
	// The samples follow a store: post fader into the mono bus at 0.25.
	channel->setSendGainFromEngine (0, 0.25f);
	rig.step (5);
	rig.step (1);
	EXPECT_TRUE (graph.lastBlockIs (0.25f * 0.5f));
	graph.rig.edit ();
	rig.root->removeChild (stereoUnit);
	graph.rig.commit ();
	mainOutputBack (graph, bus);
}

TEST (ProcessChannelGraph, ThePrePostSwitchMovesAConnectedSendsTapWithItsLevel)
{
	SendIntoDevice t;
	auto& [rig, graph, send, bus] = t;
	switchSendOn (send, 0.25f);
	KpxOpOutputPatcher* patcher = graph.channel->getPostSplitter ()->getTapPatcher (0);
	ASSERT_NE (patcher, nullptr);
	struct Case
	{
		int32 pre;
		float gain;
	} cases[] = {{1, 0.25f}, {1, 0.25f}, {0, 0.125f}, {1, 0.25f}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.pre);
		send->getValueByPath ("prePost")->setValueAndNotify (c.pre);
		KpxOpChannelSplitter* holds = c.pre ? static_cast<KpxOpChannelSplitter*> (graph.channel->getPreSplitter ())
		                                    : static_cast<KpxOpChannelSplitter*> (graph.channel->getPostSplitter ());
		KpxOpChannelSplitter* other = c.pre ? static_cast<KpxOpChannelSplitter*> (graph.channel->getPostSplitter ())
		                                    : static_cast<KpxOpChannelSplitter*> (graph.channel->getPreSplitter ());
		EXPECT_EQ (holds->getTapPatcher (0), patcher);
		EXPECT_EQ (holds->getTapTarget (0), bus);
		EXPECT_TRUE (holds->isTapEnabled (0));
		EXPECT_FLOAT_EQ (holds->getTapLevel (0), 0.25f);
		EXPECT_EQ (other->getTapTarget (0), nullptr);
		EXPECT_EQ (graph.channel->getSendTarget (0), bus);
		rig.root->resumeAllPending (); // the rebuild the move asked for (the mixer's idle step)
		rig.step (5);
		rig.step (1);
		ASSERT_TRUE (graph.lastBlockIs (c.gain));
	}
	mainOutputBack (graph, bus);
	EXPECT_EQ (bus->getSenderCount (), 1);
}

namespace
{
/** A send's panner that notes whether the root could have run a block while
 * its tap changed splitters: its patcher tells it the block size whenever
 * it joins a splitter. */
class EditWatchingPanner : public CountingPanner
{
public:
	void setBlockSize (int32 frames, int32 slice) override
	{
		if (watched && !watched->isStoppedForEdit ())
			changedWhileRunning++;
		CountingPanner::setBlockSize (frames, slice);
	}
	KpxProcessRoot* watched = nullptr;
	int32 changedWhileRunning = 0;
};
} // namespace

TEST (ProcessChannelGraph, ASendRetargetedAfterASilentSwitchMovesItsTapInsideTheGraphEdit)
{
	// The switch changes without telling the slot (a loaded song sets it
	// so); connecting the send again moves its tap ahead of the fader. The
	// move belongs to the graph edit the connection opens: a block running
	// meanwhile would see the tap on both splitters or on neither.
	SendIntoDevice t;
	auto& [rig, graph, send, bus] = t;
	switchSendOn (send, 0.25f);
	auto watcher = adoptPtr (new EditWatchingPanner);
	watcher->applyArrangements (genericArrangement (1), genericArrangement (1));
	graph.rig.edit ();
	ASSERT_TRUE (graph.channel->setTapPanner (KpxProcessChannel::kSendPanner, 0, watcher.get ()));
	graph.rig.commit ();
	rig.root->resumeAllPending ();
	ASSERT_EQ (rig.root->getEditDepth (), 0);
	ASSERT_FALSE (rig.root->isStoppedForEdit ());
	watcher->watched = rig.root;
	send->getValueByPath ("prePost")->setValue (1);
	ASSERT_EQ (graph.channel->getPostSplitter ()->getTapTarget (0), bus); // not moved yet
	graph.channel->setSendTarget (0, bus);
	EXPECT_EQ (watcher->changedWhileRunning, 0);
	watcher->watched = nullptr;
	EXPECT_EQ (graph.channel->getPreSplitter ()->getTapTarget (0), bus);
	EXPECT_EQ (graph.channel->getPostSplitter ()->getTapTarget (0), nullptr);
	rig.root->resumeAllPending ();
	rig.step (5);
	rig.step (1);
	EXPECT_TRUE (graph.lastBlockIs (0.25f)); // the level alone, not the fader's 0.5
	mainOutputBack (graph, bus);
	EXPECT_EQ (bus->getSenderCount (), 1);
}

TEST (ProcessChannelGraph, InsertPluginsProcessTheChannelsSamplesWhileTheEngineRuns)
{
	// A plug-in put into an insert slot runs in the channel's sample path,
	// before the fader or after it as its slot stands; deactivated or
	// switched off its signal runs around it; taken out, the samples are the
	// input's again and the lean pass returns. The blocks allocate nothing.
	DrivenRootSetup setup;
	setup.inputPins = setup.outputPins = 1;
	DrivenRoot rig (setup);
	KPXChannelConfig config;
	config.insertCount = 4;
	config.preInsertCount = 2;
	ChannelIntoDevice graph (rig, config);
	KpxProcessChannel* channel = graph.channel;
	ASlotFolder* inserts = graph.owner->getInsertFolder ();
	ASSERT_TRUE (inserts);
	ASSERT_EQ (channel->getPreFaderInsertCount (), 2);
	rig.step (4);
	auto gainNow = [&] (float gain) {
		rig.step (1);
		return graph.lastBlockIs (gain);
	};
	ASSERT_TRUE (gainNow (1.f));
	EXPECT_TRUE (channel->isLeanChain ());

	auto* half = rig.own (new GainInsert (0.5f));
	auto* quarter = rig.own (new GainInsert (0.25f));
	ASlot* pre = inserts->getSlot (1);
	ASlot* post = inserts->getSlot (3);
	auto put = [] (ASlot* slot, KpxOpEffect* effect) {
		slot->setEffectOperator (effect);
		slot->setOn (true);
		slot->changed (ASlotChange::kPluginAssigned);
	};
	auto take = [] (ASlot* slot) {
		slot->changed (ASlotChange::kPluginRemoved);
		slot->setEffectOperator (nullptr);
	};
	resetTrappedAllocations ();
	put (pre, half);
	EXPECT_EQ (pre->getPatcher ()->getInsert (), half);
	EXPECT_EQ (pre->getPatcher ()->getParent (), channel);
	EXPECT_EQ (channel->getInsertEffectCount (), 1);
	EXPECT_FALSE (channel->isLeanChain ());
	const int64 leanBefore = channel->countLeanBlocks ();
	EXPECT_TRUE (gainNow (0.5f));
	EXPECT_TRUE (gainNow (0.5f));
	EXPECT_GT (half->processed, 0);
	EXPECT_EQ (channel->countLeanBlocks (), leanBefore);
	// Before the fader: the patcher follows the input stage; after it: the
	// pre splitter patcher.
	EXPECT_EQ (pre->getPatcher ()->getNext (), channel->getPreSplitterPatcher ());
	put (post, quarter);
	EXPECT_EQ (post->getPatcher ()->getPrevious (), channel->getPreSplitterPatcher ());
	EXPECT_EQ (channel->getInsertEffectCount (), 2);
	EXPECT_TRUE (gainNow (0.125f));
	graph.channel->getPreSplitter ()->setVolume (0.5f);
	rig.step (2);
	EXPECT_TRUE (gainNow (0.0625f));
	graph.channel->getPreSplitter ()->setVolume (1.f);
	rig.step (2);
	EXPECT_TRUE (gainNow (0.125f));

	// Deactivated (1009, the state, 1010): the signal runs around it.
	pre->changed (ASlotChange::kActiveChanging);
	pre->setActive (false);
	pre->changed (ASlotChange::kChangeDone);
	EXPECT_FALSE (channel->isEditing ());
	EXPECT_FALSE (pre->getPatcher ()->isEnabled ());
	EXPECT_EQ (channel->getInsertEffectCount (), 1);
	EXPECT_TRUE (gainNow (0.25f));
	pre->changed (ASlotChange::kActiveChanging);
	pre->setActive (true);
	pre->changed (ASlotChange::kChangeDone);
	EXPECT_TRUE (gainNow (0.125f));
	// Its operator disabled (the plug-in's own switch), as the slot tells: the same.
	quarter->setEnabled (false);
	post->changed (ASlotChange::kSwitchedOff);
	EXPECT_FALSE (channel->isEditing ());
	EXPECT_TRUE (gainNow (0.5f));
	quarter->setEnabled (true);
	post->changed (ASlotChange::kSwitchedOn);
	EXPECT_TRUE (gainNow (0.125f));

	// Taken out: the input again, through the lean pass once both are gone.
	take (pre);
	EXPECT_EQ (pre->getPatcher ()->getParent (), nullptr);
	EXPECT_EQ (pre->getPatcher ()->getPrevious (), nullptr);
	EXPECT_TRUE (gainNow (0.25f));
	take (post);
	EXPECT_EQ (channel->getInsertEffectCount (), 0);
	EXPECT_TRUE (channel->isLeanChain ());
	const int64 leanAfter = channel->countLeanBlocks ();
	EXPECT_TRUE (gainNow (1.f));
	EXPECT_EQ (channel->countLeanBlocks (), leanAfter + 1);
	// Put in again, the same plug-in processes again.
	put (pre, half);
	EXPECT_TRUE (gainNow (0.5f));
	EXPECT_EQ (countTrappedAllocations (), 0);
	take (pre);
	EXPECT_TRUE (gainNow (1.f));
}

namespace
{
constexpr FUID kGainInsertClass {0x6A1B2C3D, 0x4E5F6071, 0x8293A4B5, 0xC6D7E8F9};

/** Plug-in devices of a known gain (0.5) for the insert slots; the seams
 * put back when it goes. */
struct HalfGainDevices
{
	static PDeviceNode* make ()
	{
		auto* device = new SlotTestDevice;
		device->op = IPtr<KpxOpEffect>::adopt (new GainInsert (0.5f));
		device->classId = kGainInsertClass;
		return device;
	}
	static PDeviceNode* ofClass (const FUID&, int32, int32) { return make (); }
	static PDeviceNode* named (const char8* className)
	{
		SlotTestDevice probe;
		return std::string (className) == probe.getClassName () ? make () : nullptr;
	}
	KpxSlotClassFactory classes = setKpxSlotClassFactory (&ofClass);
	KpxSlotDeviceMaker maker = setKpxSlotDeviceMaker (&named);
	~HalfGainDevices ()
	{
		setKpxSlotClassFactory (classes);
		setKpxSlotDeviceMaker (maker);
	}
};

/** A channel of two inserts (the first preFader of them before the fader)
 * on the driven root, its plug-ins of half gain. */
struct HalfGainChannel
{
	static DrivenRootSetup oneInOneOut ()
	{
		DrivenRootSetup setup;
		setup.inputPins = setup.outputPins = 1;
		return setup;
	}
	static KPXChannelConfig twoInserts (int32 preFader)
	{
		KPXChannelConfig config;
		config.insertCount = 2;
		config.preInsertCount = preFader;
		return config;
	}
	explicit HalfGainChannel (int32 preFader) : rig (oneInOneOut ()), graph (rig, twoInserts (preFader)) { rig.step (4); }
	APluginSlot* slot (int32 index) const
	{
		return FCast<APluginSlot> (static_cast<FObject*> (graph.owner->getInsertFolder ()->getSlot (index)));
	}
	/** Whether the next block leaves the channel at the gain. */
	bool gainNow (float gain)
	{
		rig.step (1);
		return graph.lastBlockIs (gain);
	}
	HalfGainDevices devices; // first made, last gone
	DrivenRoot rig;
	ChannelIntoDevice graph;
};
} // namespace

TEST (ProcessChannelGraph, AnInsertSlotsOnSwitchBypassesItsPlugInAsSwitchedAndAsStored)
{
	// The slot's "on", set as the strip's button sets it: off, the input's
	// samples bit for bit; on, the plug-in's gain. A slot stored switched off
	// comes back bypassed, one stored on runs its plug-in; a deactivation
	// bypasses it too, and so does the plug-in's own switch.
	HalfGainChannel channel (1);
	ChannelIntoDevice& graph = channel.graph;
	APluginSlot* slot = channel.slot (0);
	ASSERT_TRUE (slot);
	auto gainNow = [&] (float gain) { return channel.gainNow (gain); };
	ASSERT_TRUE (slot->loadPluginClass (kGainInsertClass, true, false, true));
	ASSERT_EQ (slot->getPatcher ()->getParent (), graph.channel);
	EXPECT_TRUE (gainNow (0.5f));
	UValue* on = slot->getValueByPath ("on");
	ASSERT_TRUE (on);
	resetTrappedAllocations ();
	on->setValueAndNotify (0);
	EXPECT_FALSE (slot->getPatcher ()->isEnabled ());
	EXPECT_FALSE (graph.channel->isEditing ());
	EXPECT_TRUE (gainNow (1.f));
	EXPECT_TRUE (gainNow (1.f));
	on->setValueAndNotify (1);
	EXPECT_TRUE (gainNow (0.5f));
	EXPECT_EQ (countTrappedAllocations (), 0);

	for (const bool storedOn : {false, true})
	{
		SCOPED_TRACE (storedOn);
		on->setValueAndNotify (storedOn ? 1 : 0);
		FAttributes set;
		ASSERT_TRUE (slot->storeAttributes (set));
		ASSERT_TRUE (slot->removePlugin ());
		EXPECT_TRUE (gainNow (1.f));
		set.resetCursors ();
		ASSERT_TRUE (slot->restoreAttributes (set, false));
		ASSERT_EQ (slot->getPatcher ()->getParent (), graph.channel);
		EXPECT_EQ (slot->isOn (), storedOn);
		EXPECT_EQ (slot->getPatcher ()->isEnabled (), storedOn);
		EXPECT_TRUE (gainNow (storedOn ? 0.5f : 1.f));
		EXPECT_FALSE (graph.channel->isEditing ());
	}
	slot->setDeactivated (true, false, false);
	EXPECT_TRUE (gainNow (1.f));
	slot->setDeactivated (false, false, false);
	EXPECT_TRUE (slot->isOn ());
	EXPECT_TRUE (gainNow (0.5f));
	EXPECT_EQ (graph.channel->getInsertEffectCount (), 1);
	// The plug-in's own switch, told by its device (1029, the operator,
	// 1030): the slot passes it on and the channel follows.
	PDeviceNode* device = slot->getSlotDevice ();
	for (const bool deviceOn : {false, true})
	{
		device->notifyChanged (APluginSlot::kDeviceOnChanging);
		slot->getEffectOperator ()->setEnabled (deviceOn);
		device->notifyChanged (APluginSlot::kDeviceOnChanged);
		EXPECT_FALSE (graph.channel->isEditing ());
		EXPECT_TRUE (gainNow (deviceOn ? 0.5f : 1.f)) << deviceOn;
	}
}

TEST (ProcessChannelGraph, AnInsertsBypassSkipsItsPlugInAndStaysWithThatPlugIn)
{
	// The slot's "bypass", set as the strip sets it: the field dims and the
	// input passes bit for bit. The bypass is the plug-in's: "No Effect"
	// then a new plug-in, or a new plug-in chosen over the bypassed one,
	// starts unbypassed and runs; a stored bypass comes back bypassed and
	// silent; a moved plug-in takes its bypass along, a copy has its own.
	HalfGainChannel channel (2);
	ChannelIntoDevice& graph = channel.graph;
	ASlotFolder* folder = graph.owner->getInsertFolder ();
	APluginSlot* slot = channel.slot (0);
	APluginSlot* next = channel.slot (1);
	ASSERT_TRUE (slot && next);
	auto gainNow = [&] (float gain) { return channel.gainNow (gain); };
	UValue* bypass = slot->getValueByPath ("bypass");
	ASSERT_TRUE (bypass);
	ASSERT_TRUE (slot->loadPluginClass (kGainInsertClass, true, false, true));
	EXPECT_TRUE (gainNow (0.5f));
	resetTrappedAllocations ();
	bypass->setValueAndNotify (1);
	EXPECT_TRUE (slot->isBypassed ());
	EXPECT_FALSE (graph.channel->isEditing ());
	EXPECT_TRUE (gainNow (1.f));
	EXPECT_TRUE (folder->isBypassed ());
	bypass->setValueAndNotify (0);
	EXPECT_TRUE (gainNow (0.5f));
	EXPECT_EQ (countTrappedAllocations (), 0);

	for (const bool throughNoEffect : {true, false})
	{
		SCOPED_TRACE (throughNoEffect);
		bypass->setValueAndNotify (1);
		EXPECT_TRUE (gainNow (1.f));
		if (throughNoEffect)
		{
			EXPECT_EQ (slot->loadPluginClass (FUID (), false, false, true), nullptr);
			EXPECT_TRUE (gainNow (1.f));
		}
		ASSERT_TRUE (slot->loadPluginClass (kGainInsertClass, true, false, true));
		EXPECT_FALSE (slot->isBypassed ());
		EXPECT_EQ (bypass->getValue (), 0);
		EXPECT_FALSE (folder->isBypassed ());
		EXPECT_TRUE (slot->getPatcher ()->isEnabled ());
		EXPECT_TRUE (gainNow (0.5f));
	}

	for (const bool storedBypassed : {true, false})
	{
		SCOPED_TRACE (storedBypassed);
		bypass->setValueAndNotify (storedBypassed ? 1 : 0);
		FAttributes set;
		ASSERT_TRUE (slot->storeAttributes (set));
		ASSERT_TRUE (slot->removePlugin ());
		set.resetCursors ();
		ASSERT_TRUE (slot->restoreAttributes (set, false));
		EXPECT_EQ (slot->isBypassed (), storedBypassed);
		EXPECT_EQ (slot->getPatcher ()->isEnabled (), !storedBypassed);
		EXPECT_TRUE (gainNow (storedBypassed ? 1.f : 0.5f));
	}

	bypass->setValueAndNotify (1);
	ASSERT_TRUE (folder->movePlugin (slot, next));
	EXPECT_FALSE (slot->isBypassed ());
	EXPECT_TRUE (next->isBypassed ());
	EXPECT_TRUE (gainNow (1.f));
	// A copy (the drag's with Alt) is bypassed as its original is.
	ASSERT_TRUE (folder->dropSlot (folder, next, slot, true, false, nullptr));
	ASSERT_TRUE (slot->getSlotDevice ());
	EXPECT_TRUE (slot->isBypassed ());
	EXPECT_TRUE (gainNow (1.f));
	bypass->setValueAndNotify (0);
	EXPECT_TRUE (gainNow (0.5f));
	next->getValueByPath ("bypass")->setValueAndNotify (0);
	EXPECT_TRUE (gainNow (0.25f));
}
