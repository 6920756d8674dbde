#include "engine/channel/kpxprocesschannel.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/graph/kpxbasicoperators.h"
#include "mixer/kpxchannel.h"
#include "engine/operators/kpxopchannelmerger.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/operators/kpxoppatcher.h"
#include "engine/record/kpxaudioclick.h"
#include "engine/testsupport/allocationtrap.h"
#include "mixer/testsupport/channelgraph.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestports.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace EngineTest;

namespace
{
/** Input pin 0 -> a monitoring channel with the control chain -> output pin 0;
 * input pin 1 -> a second channel whose output slot 1 feeds the monitoring
 * channel's merger bus (the way the listen and talkback channels reach it). */
struct MergerGraph
{
	DrivenRoot& rig;
	IPtr<DevicePort> port;
	IPtr<KPXChannel> monitor;
	IPtr<KPXChannel> feeder;
	KpxProcessControlChannel* channel = nullptr;
	KpxProcessChannel* feed = nullptr;
	KpxProcessTiroxOutputs* outputUnit = nullptr;

	explicit MergerGraph (DrivenRoot& rig) : rig (rig), port (adoptPtr (new DevicePort (rig.driver.getOutputBuffer (0))))
	{
		const ASpeakerArrangement mono = genericArrangement (1);
		KPXChannelConfig control;
		control.controlChannel = true;
		KPXChannelConfig oneOutput;
		oneOutput.outputCount = 1;
		rig.edit ();
		monitor = adoptPtr (KPXChannel::create (KPXChannel::kControlRoomChannel, "Room", control));
		channel = FCast<KpxProcessControlChannel> (monitor->getProcessChannel ());
		feeder = adoptPtr (KPXChannel::create (KPXChannel::kListenChannel, "Listen", oneOutput));
		feed = feeder->getProcessChannel ();
		rig.root->addChild (channel);
		rig.root->addChild (feed);
		feedFromPin (rig, channel, mono, 0);
		feedFromPin (rig, feed, mono, 1);
		outputUnit = rig.own (new KpxProcessTiroxOutputs ("Out 1"));
		outputUnit->getOutputBus ()->applyArrangements (mono, mono);
		outputUnit->getOutputBus ()->getPin (0)->connect (port->unknown ());
		rig.root->addChild (outputUnit);
		channel->setMainOutputTarget (outputUnit->getOutputBus ());
		feed->setOutputTarget (0, channel->getMergerBus ());
		feed->setOutputEnabled (0, true);
		rig.commit ();
	}
	/** A test that let the monitoring channel go cleared channel. */
	~MergerGraph ()
	{
		rig.edit ();
		feed->setOutputTarget (0, nullptr);
		if (channel)
		{
			channel->setMainOutputTarget (nullptr);
			rig.root->removeChild (channel);
		}
		rig.root->removeChild (feed);
		rig.commit ();
		monitor = nullptr;
		feeder = nullptr;
		rig.stop ();
	}
	static float in (int32 pin, int64 frame) { return TestDeviceDriver::counterSample (pin, frame); }
	float out (int32 i) const { return rig.driver.getOutputBuffer (0)[i]; }
};

DrivenRootSetup mergerSetup ()
{
	DrivenRootSetup setup;
	setup.inputPins = 2;
	setup.outputPins = 1;
	return setup;
}
} // namespace

TEST (ProcessControlChannel, BuildsTheMergerAfterTheInputAndAnswersItsOwnClickAndMeter)
{
	KPXChannelConfig control;
	control.controlChannel = true;
	control.insertCount = 2;
	auto owner = adoptPtr (KPXChannel::create (KPXChannel::kControlRoomChannel, "Room", control));
	auto* channel = FCast<KpxProcessControlChannel> (owner->getProcessChannel ());
	ASSERT_TRUE (channel);
	EXPECT_TRUE (channel->isTypeOf ("KpxProcessControlChannel"));
	KpxOpPatcher* mergerPatcher = channel->getMergerPatcher ();
	ASSERT_TRUE (mergerPatcher);
	EXPECT_EQ (mergerPatcher->getPrevious (), channel->getInputSplitterPatcher ());
	EXPECT_EQ (mergerPatcher->getNext (), channel->getPreSplitterPatcher ());
	EXPECT_EQ (mergerPatcher->getInsert (), channel->getMerger ());
	EXPECT_STREQ (channel->getMerger ()->getName ().text8 (), "listen/talkback merger");
	EXPECT_STREQ (channel->getMergerBus ()->getName ().text8 (), "merger bus");
	EXPECT_EQ (channel->getInsertAnchor (), mergerPatcher);
	// The merger's endless tail: the channel never skips a silent block.
	EXPECT_EQ (channel->getMerger ()->getLatency (), KpxSpeaker::kEndlessTail);
	channel->setBlockSize (64, 32);
	EXPECT_TRUE (channel->isCannotSkip ());
	channel->setMeterPosition (KpxProcessChannel::kInputMeter);
	EXPECT_EQ (channel->getMeterPosition (), KpxProcessChannel::kOutputMeter);
	channel->setClickEnabled (true);
	channel->setClickLevels (0.25f, 0.75f);
	EXPECT_TRUE (channel->getMerger ()->isClickEnabled ());
	EXPECT_FLOAT_EQ (channel->getMerger ()->getClickGainRight (), 0.75f);

	// A source reshapes the merger, its bus and the bus's link into input 1.
	auto source = adoptPtr (new KpxOpBus ("in"));
	const ASpeakerArrangement stereo = genericArrangement (2);
	source->applyArrangements (stereo, stereo);
	channel->setSourceOperator (source.get ());
	EXPECT_TRUE (channel->getMerger ()->getInputConnection (1)->equals (stereo));
	EXPECT_TRUE (channel->getMergerBus ()->getOutputConnection (0)->equals (stereo));
	for (int32 i = 0; i < 2; i++)
		EXPECT_EQ (channel->getMerger ()->getInputLink (1, stereo.getSpeakerType (i))->peer, channel->getMergerBus ());

	// The downmix positions: the inserts follow a downmix placed after the merger.
	auto gain = adoptPtr (new KpxOpGainVu);
	struct Place
	{
		int32 position;
		KpxOpPatcher* after;
		bool anchors;
	} places[] = {{0, channel->getInputSplitterPatcher (), false},
	              {1, mergerPatcher, true},
	              {2, channel->getPostSplitterPatcher (), false}};
	for (const Place& place : places)
	{
		SCOPED_TRACE (place.position);
		channel->setDownmix (gain.get (), stereo, place.position);
		ASSERT_TRUE (channel->getDownmixPatcher ());
		EXPECT_EQ (channel->getDownmixPatcher ()->getPrevious (), place.after);
		EXPECT_EQ (channel->getDownmix (), gain.get ());
		EXPECT_EQ (channel->getInsertAnchor () == channel->getDownmixPatcher (), place.anchors);
	}
	// The downmix patcher keeps its arrangement when the chain reshapes.
	const ASpeakerArrangement mono = genericArrangement (1);
	channel->setDownmix (gain.get (), mono, 2);
	source->applyArrangements (stereo, stereo);
	channel->setSourceOperator (source.get ());
	EXPECT_TRUE (channel->getDownmixPatcher ()->getArrangement ().equals (mono));
	// A position the chain does not have keeps the patcher out of it.
	channel->setDownmix (gain.get (), stereo, 7);
	EXPECT_FALSE (channel->getDownmixPatcher ()->getPrevious ());
	channel->setDownmix (nullptr, ASpeakerArrangement (), 2);
	EXPECT_FALSE (channel->getDownmixPatcher ());
	EXPECT_EQ (mergerPatcher->getNext (), channel->getPreSplitterPatcher ());
	channel->setSourceOperator (nullptr);
}

TEST (ProcessControlChannel, TheMuteWaitIsOneBlockAtTheRate)
{
	struct Case
	{
		int32 frames;
		double rate;
		int32 ms;
	} cases[] = {{512, 48000, 11}, {64, 48000, 2}, {4096, 44100, 93}, {512, 0, 50}, {512, -1, 50}};
	for (const Case& c : cases)
		EXPECT_EQ (KpxProcessControlChannel::downmixWaitMs (c.frames, c.rate), c.ms) << c.frames << " " << c.rate;
}

TEST (ProcessControlChannel, MergesTheSecondSignalAtItsRampedLevelSampleForSample)
{
	DrivenRoot rig (mergerSetup ());
	MergerGraph graph (rig);
	// The feeding channel runs before the one it merges into.
	const auto& schedule = rig.root->getSchedule ();
	auto at = [&] (KpxProcessUnit* unit) { return std::find (schedule.begin (), schedule.end (), unit) - schedule.begin (); };
	EXPECT_LT (at (graph.feed), at (graph.channel));
	EXPECT_GE (graph.channel->getInputUnitCount (), 2);

	resetTrappedAllocations ();
	graph.channel->setMergerGain (0.5f);
	rig.step (6);
	auto expectBlock = [&] (auto gainAt) {
		const int64 position = rig.lastBlock ();
		for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
			ASSERT_FLOAT_EQ (graph.out (i), MergerGraph::in (0, position + i) + MergerGraph::in (1, position + i) * gainAt (i))
			    << i;
	};
	rig.step (1);
	expectBlock ([] (int32) { return 0.5f; });

	// 0.5 to 0: the level glides over the first slice and holds at 0.
	const int32 slice = graph.channel->getMerger ()->getSliceSize ();
	ASSERT_GT (slice, 0);
	const float step = static_cast<float> (-0.5 * graph.channel->getMerger ()->getSliceInverse ());
	graph.channel->setMergerGain (0.f);
	rig.step (1);
	float ramp = 0.5f;
	std::vector<float> gains;
	for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
	{
		if (i < slice)
			ramp += step;
		gains.push_back (i < slice ? ramp : 0.f);
	}
	expectBlock ([&] (int32 i) { return gains[size_t (i)]; });
	rig.step (1);
	expectBlock ([] (int32) { return 0.f; });

	// The downmix stage at its positions: before the merger it leaves the
	// merged signal alone, after it (or after the fader) it takes both.
	auto half = adoptPtr (new KpxOpGainVu);
	half->setGain (0.25f);
	graph.channel->setMergerGain (1.f);
	for (int32 position : {0, 1, 2})
	{
		SCOPED_TRACE (position);
		graph.channel->setDownmix (half.get (), genericArrangement (1), position);
		rig.step (4);
		rig.step (1);
		const int64 at0 = rig.lastBlock ();
		for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
		{
			const float a = MergerGraph::in (0, at0 + i);
			const float b = MergerGraph::in (1, at0 + i);
			ASSERT_FLOAT_EQ (graph.out (i), position == 0 ? a * 0.25f + b : (a + b) * 0.25f) << i;
		}
	}
	// A swap mutes the channel around it and takes the mute back from the owner.
	graph.channel->beginDownmixChange ();
	EXPECT_TRUE (graph.channel->isMuted ());
	EXPECT_EQ (graph.channel->getDownmix (), nullptr);
	graph.channel->endDownmixChange (half.get ());
	EXPECT_FALSE (graph.channel->isMuted ());
	EXPECT_EQ (graph.channel->getDownmix (), half.get ());
	graph.channel->setDownmix (nullptr, ASpeakerArrangement (), 0);
	rig.step (4);
	rig.step (1);
	expectBlock ([] (int32) { return 1.f; });
	EXPECT_EQ (countTrappedAllocations (), 0);
}

TEST (ProcessControlChannel, AMonoChannelGetsTheClickAtTheMeanOfItsLevels)
{
	DrivenRoot rig (mergerSetup ());
	MergerGraph graph (rig);
	auto click = adoptPtr (new KpxAudioClick);
	click->setFallbackSampleRate (rig.root->getSampleRate ());
	graph.channel->getMerger ()->setClick (click.get ());
	graph.channel->setClickEnabled (true);
	graph.feed->setOutputEnabled (0, false);
	rig.step (6);
	// One click block at the given levels: what the merger added to the input.
	const int32 frames = rig.driver.getBlockSize ();
	auto clickBlock = [&] (float left, float right) {
		graph.channel->setClickLevels (left, right);
		click->scheduleImmediateClick (false, rig.root->getSamplePosition (true));
		rig.step (1);
		std::vector<float> added (static_cast<size_t> (frames));
		for (int32 i = 0; i < frames; i++)
			added[size_t (i)] = graph.out (i) - MergerGraph::in (0, rig.lastBlock () + i);
		rig.step (80); // the click's tail
		return added;
	};
	const std::vector<float> uneven = clickBlock (0.8f, 0.4f);
	const std::vector<float> mean = clickBlock (0.6f, 0.6f);
	const std::vector<float> quieter = clickBlock (0.3f, 0.3f);
	EXPECT_NE (*std::max_element (uneven.begin (), uneven.end ()), 0.f);
	// Near, not exact: the click is read back as a difference from samples
	// near 400 and its rendering varies slightly from click to click; well
	// within what another level would change (a click of about 0.2 at 0.8
	// instead of 0.6 is 0.07 off).
	for (int32 i = 0; i < frames; i++)
	{
		ASSERT_NEAR (uneven[size_t (i)], mean[size_t (i)], 1e-3f) << i;
		ASSERT_NEAR (quieter[size_t (i)], mean[size_t (i)] * 0.5f, 1e-3f) << i;
	}
	graph.channel->setClickEnabled (false);
	rig.step (1);
	for (int32 i = 0; i < frames; i++)
		ASSERT_EQ (graph.out (i), MergerGraph::in (0, rig.lastBlock () + i)) << i;
}

TEST (ProcessControlChannel, TheInputFilterStandsAheadOfTheMergerAndDimsTheInputAlone)
{
	DrivenRoot rig (mergerSetup ());
	MergerGraph graph (rig);
	KpxProcessControlChannel* channel = graph.channel;
	auto filter = adoptPtr (new KpxOpGainVu);
	filter->setGain (0.25f);
	auto other = adoptPtr (new KpxOpGainVu);
	other->setGain (0.5f);
	channel->setMergerGain (1.f);
	// Installed, replaced, taken out: the chain around it and on the samples
	// (the merged signal never passes the filter).
	struct Step
	{
		KpxOperator* op;
		float input; ///< the input's gain at the output
	} steps[] = {{filter.get (), 0.25f}, {other.get (), 0.5f}, {nullptr, 1.f}};
	for (const Step& step : steps)
	{
		SCOPED_TRACE (step.input);
		channel->setInputFilter (step.op);
		KpxOpPatcher* patcher = channel->getInputFilterPatcher ();
		EXPECT_EQ (patcher != nullptr, step.op != nullptr);
		if (patcher)
		{
			EXPECT_STREQ (patcher->getName ().text8 (), "input filter patcher");
			EXPECT_EQ (patcher->getPrevious (), channel->getInputSplitterPatcher ());
			EXPECT_EQ (patcher->getNext (), channel->getMergerPatcher ());
			EXPECT_EQ (patcher->getInsert (), step.op);
		}
		else
			EXPECT_EQ (channel->getMergerPatcher ()->getPrevious (), channel->getInputSplitterPatcher ());
		rig.step (4);
		rig.step (1);
		const int64 at = rig.lastBlock ();
		for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
			ASSERT_FLOAT_EQ (graph.out (i), MergerGraph::in (0, at + i) * step.input + MergerGraph::in (1, at + i)) << i;
	}
	// A downmix after the input follows the filter.
	channel->setInputFilter (filter.get ());
	channel->setDownmix (other.get (), genericArrangement (1), KpxProcessControlChannel::kDownmixAfterInput);
	EXPECT_EQ (channel->getDownmixPatcher ()->getPrevious (), channel->getInputFilterPatcher ());
	rig.step (4);
	rig.step (1);
	const int64 at = rig.lastBlock ();
	for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
		ASSERT_FLOAT_EQ (graph.out (i), MergerGraph::in (0, at + i) * 0.125f + MergerGraph::in (1, at + i)) << i;
	channel->setDownmix (nullptr, ASpeakerArrangement (), 0);
	channel->setInputFilter (nullptr);
}

TEST (ProcessControlChannel, ItsMergerLetsWhatSendsIntoItsBusGoBeforeTheBusGoes)
{
	// Senders of two kinds: the listen channel's output slot (a mixer
	// channel's tap) and the main output of a bare channel nobody owns. The
	// monitoring channel goes without anyone disconnecting them first.
	DrivenRoot rig (mergerSetup ());
	MergerGraph graph (rig);
	rig.edit ();
	auto* bare = rig.own (new KpxProcessChannel);
	rig.root->addChild (bare);
	feedFromPin (rig, bare, genericArrangement (1), 1);
	bare->setMainOutputTarget (graph.channel->getMergerBus ());
	rig.commit ();
	ASSERT_EQ (graph.channel->getMergerBus ()->getSenderCount (), 2);
	rig.step (4);
	rig.edit ();
	graph.channel->setMainOutputTarget (nullptr);
	rig.root->removeChild (graph.channel);
	graph.channel = nullptr;
	graph.monitor = nullptr; // the channel, its merger and the merger bus go
	rig.commit ();
	EXPECT_EQ (graph.feed->getOutputTarget (0), nullptr);
	EXPECT_EQ (bare->getMainOutputPatcher ()->getTarget (), nullptr);
	// Both run on, sending nowhere; nothing reads the freed bus (ASan).
	rig.root->resumeAllPending ();
	rig.step (4);
	for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
		ASSERT_EQ (graph.out (i), 0.f) << i;
	// The slot connects again elsewhere and goes as usual.
	rig.edit ();
	graph.feed->setOutputTarget (0, graph.outputUnit->getOutputBus ());
	rig.commit ();
	rig.step (4);
	rig.step (1);
	for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
		ASSERT_FLOAT_EQ (graph.out (i), MergerGraph::in (1, rig.lastBlock () + i)) << i;
	rig.edit ();
	rig.root->removeChild (bare);
	rig.commit ();
}
