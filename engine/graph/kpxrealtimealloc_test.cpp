// The allocation trap (engine/testsupport/allocationtrap_test.cpp) at work:
// every allocation made while a thread processes audio is counted, and the
// engine's tests require the count to stay 0.
#include "engine/graph/kpxrealtimescope.h"
#include "engine/testsupport/allocationtrap.h"

#include "engine/graph/kpxbasicoperators.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"
#include "engine/testsupport/enginetestoperators.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/operators/kpxoppatcher.h"
#include "engine/record/kpxaudioclick.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/bus/kpxoptrack.h"
#include "engine/bus/kpxprefilledplayback.h"
#include "engine/testsupport/bustestsupport.h"

#include "audioformats/streams/testaudiostream.h"

#include "core/fsmallobjectpool.h"
#include "core/fthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

using namespace EngineTest;

TEST (EngineAllocationTrap, CatchesAnAllocationInsideTheScope)
{
	int64 before = countTrappedAllocations ();
	{
		KpxRealtimeScope scope;
		// Through a volatile pointer: the optimiser may drop a new whose
		// result goes straight to delete.
		int* volatile inside = new int (1);
		delete inside;
	}
	int* volatile outside = new int (2);
	delete outside;
	EXPECT_EQ (countTrappedAllocations (), before + 1);
	resetTrappedAllocations ();
}

TEST (EngineAllocationTrap, CatchesAPooledBlockInsideTheScope)
{
	ASSERT_TRUE (hasAllocationTrap ());
	// One block of the class is kept first, so that the pool serves the next
	// request from its lists (in builds where it keeps blocks).
	FSmallObjectPool::give (FSmallObjectPool::take (48), 48);
	resetTrappedAllocations ();
	void* block = nullptr;
	{
		KpxRealtimeScope scope;
		block = FSmallObjectPool::take (48);
	}
	FSmallObjectPool::give (block, 48);
	EXPECT_EQ (1, countTrappedAllocations ());
	resetTrappedAllocations ();
}

TEST (EngineAllocationTrap, StaysSilentWhileBlocksRunOnTheCallbackAndTheWorkers)
{
	// The engine's operators: the device thread runs its blocks by the flat
	// schedule (with workers timed both ways too: kernels alone, too few to
	// share); mixed, one unit of its own way runs inside it.
	struct Case
	{
		int32 processors;
		bool engineOperators;
		bool mixed;
		KpxParallelPolicy::Mode mode = KpxParallelPolicy::kAlwaysParallel;
	};
	for (const Case c : {Case {1, false, false}, Case {4, false, false}, Case {1, true, false},
	                     Case {4, true, false, KpxParallelPolicy::kAdaptive}, Case {1, true, true}})
	{
		SCOPED_TRACE (c.mixed ? "mixed" : c.engineOperators ? "flat" : "units");
		GainGraph graph; // its nodes go after the root
		DrivenRoot rig ({.inputPins = 4, .blockSize = 128, .processors = c.processors, .parallelMode = c.mode});
		graph.build (*rig.root, rig.driver, 32, c.engineOperators);
		if (c.mixed)
		{
			auto* other = graph.own (new ChainUnit ("other"));
			auto* in = graph.own (new InputOperator (rig.driver, 1));
			auto* gain = graph.own (new GainOperator (1, 0.5f));
			other->addChild (in);
			other->addChild (gain);
			gain->connectInput (0, -1, in, 0, -1);
			rig.root->addChild (other);
		}
		rig.root->resumeAllPending ();
		rig.analyser.setFramesToMeasure (8);
		ASSERT_TRUE (rig.analyser.arm ());

		resetTrappedAllocations ();
		if (hasLockProbe ())
			resetRealtimeLockCalls ();
		rig.step (20);
		ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
		while (rig.driver.countBlocks () < 60)
			FThread::sleep (1);
		rig.driver.stop ();
		EXPECT_EQ (countTrappedAllocations (), 0) << c.processors;
		// The device thread alone takes no lock (the workers' barriers may
		// wait on a futex after their spin).
		const bool alone = c.processors == 1 || rig.root->isFlatAlone ();
		if (hasLockProbe () && alone)
		{
			EXPECT_EQ (countRealtimeLockCalls (), 0);
		}
		EXPECT_GE (rig.root->countProcessedBlocks (), 20);
		EXPECT_TRUE (rig.analyser.isReportDue ());
		if (c.engineOperators)
		{
			EXPECT_GT (rig.root->countFlatBlocks (), 0);
			EXPECT_EQ (rig.root->isFlatAlone (), c.processors > 1);
		}
	}
}

namespace
{
/** Adds the unit to the rig's open edit, ends the edit and steps blocks,
 * counting allocations. */
int64 runCounted (DrivenRoot& rig, ChainUnit* unit, int32 blocks)
{
	rig.root->addChild (unit);
	rig.commit ();
	resetTrappedAllocations ();
	rig.step (blocks);
	return countTrappedAllocations ();
}
} // namespace

TEST (EngineAllocationTrap, StaysSilentWhileTheBasicOperatorsRun)
{
	// pin -> split to two -> metered gain -> delay -> merge -> pin: twice the
	// input at half gain, delayed by 3 samples.
	DrivenRoot rig ({.inputPins = 1, .outputPins = 1});
	rig.edit ();
	TestDeviceDriver& driver = rig.driver;
	NodeOwner& owner = rig;
	auto* unit = owner.own (new ChainUnit);
	auto* in = owner.own (new InputOperator (driver, 0));
	auto* split = owner.own (new KpxOpSplitter ("split", genericArrangement (2)));
	auto* gain = owner.own (new KpxOpGainVu);
	gain->applyArrangements (genericArrangement (2), genericArrangement (2));
	gain->setGain (0.5f);
	gain->setMetering (true);
	auto* delay = owner.own (new KpxOpDelay ("delay", genericArrangement (2), 3, 64));
	auto* merge = owner.own (new KpxOpMerger ("merge", genericArrangement (2)));
	auto* out = owner.own (new OutputOperator (driver, 0, 1));
	for (KpxOperator* op : std::initializer_list<KpxOperator*> {in, split, gain, delay, merge, out})
		unit->addChild (op);
	split->connectInput (0, -1, in, 0, -1);
	for (int32 speaker : {-1, -2})
	{
		gain->connectInput (0, speaker, split, 0, speaker);
		delay->connectInput (0, speaker, gain, 0, speaker);
		merge->connectInput (0, speaker, delay, 0, speaker);
	}
	out->connectInput (0, -1, merge, 0, -1);

	EXPECT_EQ (runCounted (rig, unit, 8), 0);
	int64 position = rig.lastBlock ();
	float* pin = driver.getOutputBuffer (0);
	for (int32 i = 0; i < 64; i++)
		ASSERT_EQ (pin[i], TestDeviceDriver::counterSample (0, position + i - 3)) << i;
	EXPECT_GT (gain->getPeak (1), 0.f);
}

TEST (EngineAllocationTrap, StaysSilentWhileAPatchedChainRuns)
{
	// Pins -> first patcher -> insert (speaker -1 only, reporting a delay of 3)
	// -> second patcher -> pins: -2 runs around the insert through the input
	// delay and is summed with the insert's constant output by a merger.
	DrivenRoot rig ({.inputPins = 2, .outputPins = 2});
	rig.edit ();
	TestDeviceDriver& driver = rig.driver;
	NodeOwner& owner = rig;
	auto* unit = owner.own (new ChainUnit);
	auto* in0 = owner.own (new InputOperator (driver, 0));
	auto* in1 = owner.own (new InputOperator (driver, 1));
	auto* first = owner.own (new KpxOpPatcher ("first"));
	auto* second = owner.own (new KpxOpPatcher ("second"));
	auto* insert = owner.own (new ScaleInsert (genericArrangement (1), genericArrangement (2), 0.5f));
	insert->fixedShape = true;
	insert->delay = 3;
	auto* out = owner.own (new OutputOperator (driver, 0, 2));
	for (KpxOperator* op : std::initializer_list<KpxOperator*> {in0, in1, first, second, out})
		unit->addChild (op);
	first->setNext (second);
	second->setPrevious (first);
	first->setArrangement (genericArrangement (2), true);
	first->connectInput (0, -1, in0, 0, -1);
	first->connectInput (0, -2, in1, 0, -1);
	second->setInsert (insert, false, true);
	ASSERT_EQ (second->countMergers (), 1);
	ASSERT_NE (second->getInputDelay (), nullptr);
	out->connectInput (0, -1, second, 0, -1);
	out->connectInput (0, -2, second, 0, -2);

	EXPECT_EQ (runCounted (rig, unit, 8), 0);
	int64 position = rig.lastBlock ();
	for (int32 i = 0; i < 64; i++)
	{
		ASSERT_EQ (driver.getOutputBuffer (0)[i], 0.5f * TestDeviceDriver::counterSample (0, position + i)) << i;
		ASSERT_EQ (driver.getOutputBuffer (1)[i], 100.f + TestDeviceDriver::counterSample (1, position + i - 3)) << i;
	}
}

TEST (EngineAllocationTrap, StaysSilentWhileRecordersWriteAndTheClickSounds)
{
	// The program's clock reports the dropout.
	DrivenRoot rig ({.outputPins = 1, .sampleRate = 8000, .ownTimeServices = false, .realtimeOff = false});
	rig.environment.preRecordSeconds = 0;
	rig.edit ();
	auto* unit = rig.own (new ChainUnit);
	auto* recorder = rig.own (new KpxOpRecorder ("recorder bus"));
	recorder->applyArrangements (genericArrangement (2), genericArrangement (2));
	auto* sender = rig.own (new PinSender (rig.driver, 0, genericArrangement (2)));
	unit->addChild (sender);
	recorder->addSender (sender);
	unit->addChild (recorder);
	rig.root->addChild (unit);
	unit->activate ();
	rig.commit ();

	auto click = adoptPtr (new KpxAudioClick);
	click->scheduleImmediateClick (true, 10);
	float left[64] = {}, right[64] = {};
	resetTrappedAllocations ();
	rig.step (8);
	rig.driver.skip (100); // a dropout is reported from the audio thread too
	rig.step (2);
	{
		KpxRealtimeScope scope;
		click->render (true, 64, 0, left, right, 1.f, 1.f);
	}
	EXPECT_EQ (countTrappedAllocations (), 0);
	EXPECT_EQ (recorder->countDropouts (), 1);
	EXPECT_NE (left[10], 0.f);
}

namespace
{
/** A channel's unit: acknowledges its bus's resume for its output patcher,
 * as the owning channel does, then runs its operators. */
class SendingUnit : public ChainUnit
{
public:
	explicit SendingUnit (std::initializer_list<KpxOpOutputPatcher*> list) : ChainUnit ("sending"), senders (list) {}
	bool process () override
	{
		for (KpxOpOutputPatcher* sender : senders)
			sender->acknowledgeActivity ();
		return ChainUnit::process ();
	}

private:
	std::vector<KpxOpOutputPatcher*> senders;
};
} // namespace

TEST (EngineAllocationTrap, StaysSilentWhileOutputPatchersHandBlocksToABus)
{
	// Pin -> patcher -> output patcher (output delay of 3) in one unit; a bus
	// in a unit after it takes the block stamped with its position -> pin.
	DrivenRoot rig ({.inputPins = 1, .outputPins = 1});
	rig.edit ();
	TestDeviceDriver& driver = rig.driver;
	NodeOwner& owner = rig;
	ASpeakerArrangement mono = genericArrangement (1);
	auto* in = owner.own (new InputOperator (driver, 0));
	auto* first = owner.own (new KpxOpPatcher ("first"));
	auto* sender = owner.own (new KpxOpOutputPatcher ("output patcher"));
	auto* unit = owner.own (new SendingUnit ({sender}));
	auto* busUnit = owner.own (new ChainUnit ("bus"));
	auto* bus = owner.own (new KpxOpBus ("bus"));
	auto* out = owner.own (new OutputOperator (driver, 0, 1));
	bus->applyArrangements (mono, mono);
	for (KpxOperator* op : std::initializer_list<KpxOperator*> {in, first, sender})
		unit->addChild (op);
	busUnit->addChild (bus);
	busUnit->addChild (out);
	out->connectInput (0, -1, bus, 0, -1);
	first->setNext (sender);
	sender->setPrevious (first);
	first->setArrangement (mono, true);
	first->connectInput (0, -1, in, 0, -1);
	sender->setTarget (bus);
	sender->setOutputDelay (3);
	unit->feeds (busUnit);
	rig.root->addChild (busUnit);

	EXPECT_EQ (runCounted (rig, unit, 8), 0);
	EXPECT_GE (sender->getWriteIndex (), 7);
	int64 position = rig.lastBlock ();
	for (int32 i = 0; i < 64; i++)
		ASSERT_EQ (driver.getOutputBuffer (0)[i], TestDeviceDriver::counterSample (0, position + i - 3)) << i;
}

namespace
{
void runSplitterWithTaps (int32 processors)
{
	DrivenRoot rig ({.inputPins = 2, .outputPins = 2, .processors = processors});
	rig.edit ();
	TestDeviceDriver& driver = rig.driver;
	NodeOwner& owner = rig;
	ASpeakerArrangement mono = genericArrangement (1);
	auto* in = owner.own (new InputOperator (driver, 0));
	auto* first = owner.own (new KpxOpPatcher ("first"));
	auto* mainOut = owner.own (new KpxOpOutputPatcher ("main output patcher"));
	auto* tapOut = owner.own (new KpxOpOutputPatcher ("tap patcher"));
	auto* volume = owner.own (new KpxOpChannelVolumeSplitter ("pre splitter", 1));
	auto* unit = owner.own (new SendingUnit ({mainOut, tapOut}));
	auto* busUnit = owner.own (new ChainUnit ("buses"));
	auto* mainBus = owner.own (new KpxOpBus ("main"));
	auto* tapBus = owner.own (new KpxOpBus ("send"));
	auto* pin0 = owner.own (new OutputOperator (driver, 0, 1));
	auto* pin1 = owner.own (new OutputOperator (driver, 1, 1));
	mainBus->applyArrangements (mono, mono);
	tapBus->applyArrangements (mono, mono);
	for (KpxOperator* op : std::initializer_list<KpxOperator*> {in, first, mainOut})
		unit->addChild (op);
	for (KpxOperator* op : std::initializer_list<KpxOperator*> {mainBus, tapBus, pin0, pin1})
		busUnit->addChild (op);
	pin0->connectInput (0, -1, mainBus, 0, -1);
	pin1->connectInput (0, -1, tapBus, 0, -1);
	first->setNext (mainOut);
	mainOut->setPrevious (first);
	first->setArrangement (mono, true);
	first->connectInput (0, -1, in, 0, -1);
	mainOut->setInsert (volume, false, true);
	mainOut->setTarget (mainBus);
	mainOut->rebuildRouting ();
	volume->connectTap (0, tapOut, tapBus);
	volume->setTapEnabled (0, true);
	volume->setVolume (0.5f);
	unit->feeds (busUnit);
	rig.root->addChild (busUnit);

	EXPECT_EQ (runCounted (rig, unit, 8), 0) << processors;
	int64 position = rig.lastBlock ();
	for (int32 i = 0; i < 64; i++)
	{
		float in0 = TestDeviceDriver::counterSample (0, position + i);
		ASSERT_EQ (driver.getOutputBuffer (0)[i], 0.5f * in0) << i;
		ASSERT_EQ (driver.getOutputBuffer (1)[i], in0) << i;
	}
	EXPECT_FALSE (volume->isTapPatcherSuspended (0));
}
} // namespace

TEST (EngineAllocationTrap, StaysSilentWhileAChannelSplitterFeedsItsTaps)
{
	// Pin -> patcher -> volume splitter (gain 0.5, one tap on) hosted by the
	// main output patcher -> bus -> pin 0; the tap -> its output patcher ->
	// another bus -> pin 1. Alone and on workers: the patchers stamp the
	// position the bus reads.
	for (int32 processors : {1, 4})
		runSplitterWithTaps (processors);
}


TEST (EngineAllocationTrap, StaysSilentWhileBusesSumTheirSendersAndTheTrackPlays)
{
	// Alone and on workers: senders and bus stamp and read the same block position.
	for (int32 processors : {1, 4})
	{
		DrivenRoot rig ({.inputPins = 2, .outputPins = 2, .processors = processors, .ownTimeServices = false});
		TestDeviceDriver& driver = rig.driver;

		// Two senders, each in a unit of its own, feed a bus that goes to pin 0;
		// a track plays a prefilled take into pin 1.
		auto take = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (48000.f, 1, 32, 2), 48000));
		KpxPrefilledPlayback playback;
		ASSERT_TRUE (playback.fill (take.get (), 48000));
		rig.edit ();
		ASpeakerArrangement mono = genericArrangement (1);
		auto* busUnit = rig.own (new ChainUnit ("bus"));
		auto* bus = rig.own (new KpxOpBus ("bus"));
		bus->applyArrangements (mono, mono);
		bus->createChildBus ("child", mono);
		auto* out = rig.own (new OutputOperator (driver, 0, 1));
		busUnit->addChild (bus);
		busUnit->addChild (out);
		out->connectInput (0, -1, bus, 0, -1);
		for (int32 pin = 0; pin < 2; pin++)
		{
			auto* unit = rig.own (new ChainUnit ("sender"));
			auto* sender = rig.own (new PinSender (driver, pin, mono));
			unit->addChild (sender);
			(pin == 0 ? static_cast<KpxOpBus*> (bus) : bus->getChildBus (0))->addSender (sender);
			unit->feeds (busUnit);
			rig.root->addChild (unit);
		}
		rig.root->addChild (busUnit);
		auto* trackUnit = rig.own (new ChainUnit ("track"));
		auto* track = rig.own (new KpxOpTrack ("Track", &playback, nullptr));
		track->applyArrangements (mono, mono);
		track->setPlayMode (1);
		auto* trackOut = rig.own (new OutputOperator (driver, 1, 1));
		trackUnit->addChild (track);
		trackUnit->addChild (trackOut);
		trackOut->connectInput (0, -1, track, 0, -1);
		rig.root->addChild (trackUnit);
		rig.commit ();

		resetTrappedAllocations ();
		rig.step (8);
		EXPECT_EQ (countTrappedAllocations (), 0) << processors;
		int64 position = rig.lastBlock ();
		float* pin = driver.getOutputBuffer (0);
		for (int32 i = 0; i < 64; i++)
			ASSERT_EQ (pin[i],
			           TestDeviceDriver::counterSample (0, position + i) + TestDeviceDriver::counterSample (1, position + i))
			    << i << " with " << processors;
		rig.stop (); // before the take the track plays
	}
}
