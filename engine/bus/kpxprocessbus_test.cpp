/*
 * Checks the bus units inside a driven process root, mostly through the schedule it builds. Each
 * test changes the graph between beginGraphEdit and markGraphChanged, then calls resumeAllPending
 * before it looks at the result. The tests cover the place of a recorder between senders and
 * readers together with the samples it records, switching by user count, and the barrier before
 * output buses on a shared port.
 */
#include "engine/bus/kpxprocessbus.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/graph/kpxmultiprocessing.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"
#include "engine/testsupport/enginetestports.h"

#include "core/fthread.h"
#include "core/iptr.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace EngineTest;

namespace
{
struct BusUnitTest : ::testing::Test, DrivenRoot
{
	BusUnitTest () : DrivenRoot ({.sampleRate = 8000}) { environment.preRecordSeconds = 0; }

	/** A unit sending a pin as one channel. */
	ChainUnit* sender (int32 pin, PinSender*& out)
	{
		auto* unit = own (new ChainUnit ("sender"));
		out = own (new PinSender (driver, pin, genericArrangement (1)));
		unit->addChild (out);
		root->addChild (unit);
		return unit;
	}
	// Position of the unit's first entry in the schedule, or -1 when it is not listed.
	int32 indexIn (const KpxProcessUnit* unit) const
	{
		const auto& s = root->getSchedule ();
		auto it = std::find (s.begin (), s.end (), unit);
		return it == s.end () ? -1 : static_cast<int32> (it - s.begin ());
	}
};
} // namespace

TEST_F (BusUnitTest, RecorderUnitRunsAfterItsSendersAndBeforeItsReaders)
{
	root->beginGraphEdit ();
	PinSender* a = nullptr;
	PinSender* b = nullptr;
	PinSender* c = nullptr;
	ChainUnit* first = sender (0, a);
	ChainUnit* second = sender (1, b);
	// Reads the same pin as the first sender, so the child bus's channel can be compared with a
	// known counter signal.
	ChainUnit* third = sender (0, c);
	auto* recorderUnit = own (new KpxProcessRecorder ("recorder processor"));
	KpxOpRecorder* recorder = recorderUnit->getRecorder ();
	ASSERT_TRUE (recorder);
	EXPECT_EQ (recorder->getBusType (), 12);
	recorder->applyArrangements (genericArrangement (2), genericArrangement (2));
	recorder->addSender (a);
	recorder->addSender (b);
	auto* spare = own (new PinSender (driver, 1, genericArrangement (1)));
	first->addChild (spare);
	// The recorder now has three senders in two units; with the child bus's sender that makes four
	// senders but three input units, as the first unit counts once.
	recorder->addSender (spare); // a second sender in the first sender's unit
	// A child bus over the second speaker, fed from a third unit.
	ASpeakerArrangement second2;
	second2.addSpeaker (-2);
	ASSERT_TRUE (recorder->createChildBus ("child", second2));
	recorder->getChildBus (0)->addSender (c);
	auto* reader = own (new ChainUnit ("audio channel"));
	recorderUnit->addReader (reader);
	reader->inputUnits.push_back (recorderUnit); // the channel takes its input from the recorder
	// The reader joins the root ahead of the recorder unit, so running after it has to come from
	// the dependency and not from the order of adding.
	root->addChild (reader);
	root->addChild (recorderUnit);
	recorderUnit->activate ();
	root->markGraphChanged ();
	root->resumeAllPending ();

	EXPECT_EQ (recorderUnit->getInputUnitCount (), 3);
	EXPECT_EQ (recorderUnit->getInputUnit (0), first);
	EXPECT_EQ (recorderUnit->getInputUnit (1), second);
	EXPECT_EQ (recorderUnit->getInputUnit (2), third);
	// One past the last input or reader answers null, as checked here and for the outputs below.
	EXPECT_EQ (recorderUnit->getInputUnit (3), nullptr);
	EXPECT_EQ (recorderUnit->getOutputUnit (0), reader);
	EXPECT_EQ (recorderUnit->getOutputUnit (1), nullptr);
	// Asserted first because an unlisted recorder unit would give -1, which is below the reader's
	// index and would pass the last comparison.
	ASSERT_GE (indexIn (recorderUnit), 0);
	EXPECT_LT (indexIn (first), indexIn (recorderUnit));
	EXPECT_LT (indexIn (second), indexIn (recorderUnit));
	EXPECT_LT (indexIn (third), indexIn (recorderUnit));
	EXPECT_LT (indexIn (recorderUnit), indexIn (reader));

	stepSettled (*root, driver, 4);
	int64 start = 0;
	int32 length = 0;
	// The range supplies the start position, so the expected counter samples are computed for the
	// very frame that is read back.
	ASSERT_TRUE (recorder->getRecordedRange (start, length));
	float frame[2];
	ASSERT_TRUE (recorder->readRecorded (start, 1, frame));
	// Channel 0: the three one-channel senders summed (pins 0, 1, 1); channel 1: the child's pin 0.
	EXPECT_EQ (frame[0], TestDeviceDriver::counterSample (0, start) + 2 * TestDeviceDriver::counterSample (1, start));
	EXPECT_EQ (frame[1], TestDeviceDriver::counterSample (0, start));
}

TEST_F (BusUnitTest, BusRecorderIsOnWhileItHasRecordUsers)
{
	auto* unit = own (new KpxProcessBusRecorder ("bus recorder"));
	root->beginGraphEdit ();
	root->addChild (unit);
	unit->getRecorder ()->applyArrangements (genericArrangement (2), genericArrangement (2));
	unit->activate ();
	root->markGraphChanged ();
	root->resumeAllPending ();
	EXPECT_EQ (unit->getRecorder ()->getBusType (), 20);
	EXPECT_FALSE (unit->isEnabled ());
	EXPECT_FALSE (unit->getRecorder ()->hasRing ());

	// The count runs 1, 2, 1, 0, 0. The second user and the first removal leave the state as it
	// is, and the last step removes from an empty count, which must stay at 0 and off.
	struct Step
	{
		bool add;
		int32 count;
		bool on;
	} steps[] = {{true, 1, true}, {true, 2, true}, {false, 1, true}, {false, 0, false}, {false, 0, false}};
	for (const Step& step : steps)
	{
		EXPECT_EQ (step.add ? unit->addRecordUser () : unit->removeRecordUser (), step.count);
		// A switch made in this step takes effect before the state is read; steps that switch
		// nothing pass through the same call.
		root->resumeAllPending ();
		EXPECT_EQ (unit->isEnabled (), step.on) << step.count;
		EXPECT_EQ (unit->getRecorder ()->hasRing (), step.on) << step.count;
		// Shows that each graph edit opened by a switch was closed again.
		EXPECT_EQ (root->getEditDepth (), 0);
	}
}

TEST_F (BusUnitTest, OutputBusesSharingADevicePortWaitBehindAFullBarrierOnlyWithWorkers)
{
	// The 12 is the port's latency, which the bus unit reports through its first pin further down.
	IPtr<DevicePort> shared = adoptPtr (new DevicePort (driver.getOutputBuffer (0), 12));
	IPtr<DevicePort> own1 = adoptPtr (new DevicePort (driver.getOutputBuffer (1)));
	// The same graph is built twice, first with one processor and then with three, so the barrier
	// can only come from multiprocessing.
	for (bool multiprocessing : {false, true})
	{
		environment.processors = multiprocessing ? 3 : 1;
		environment.available = environment.processors;
		root->setMultiprocessing (multiprocessing);
		root->resumeAllPending ();
		root->beginGraphEdit ();
		auto* one = own (new KpxProcessTiroxOutputs ("Out 1"));
		auto* two = own (new KpxProcessTiroxOutputs ("Out 2"));
		auto* alone = own (new KpxProcessTiroxOutputs ("Out 3"));
		for (KpxProcessTiroxOutputs* unit : {one, two, alone})
		{
			unit->getOutputBus ()->applyArrangements (genericArrangement (1), genericArrangement (1));
			// Two buses meet on the shared port while the third has a port to itself, which makes
			// it the counterexample for sharesDevicePort.
			unit->getOutputBus ()->getPin (0)->connectTo (unit == alone ? own1->unknown () : shared->unknown ());
			root->addChild (unit);
		}
		root->markGraphChanged ();
		root->resumeAllPending ();
		EXPECT_EQ (one->getLatency (), 12);
		EXPECT_TRUE (one->sharesDevicePort ());
		EXPECT_FALSE (alone->sharesDevicePort ());
		const auto& s = root->getSchedule ();
		for (KpxProcessTiroxOutputs* unit : {one, two})
		{
			int32 at = indexIn (unit);
			ASSERT_GE (at, 0);
			// Compares in both directions: a barrier must stand directly before each sharing bus
			// with multiprocessing, and must be absent without it.
			EXPECT_EQ (at > 0 && s[at - 1]->isBarrier (), multiprocessing) << multiprocessing;
		}
		root->beginGraphEdit ();
		for (KpxProcessTiroxOutputs* unit : {one, two, alone})
		{
			// Pins left on the shared port would still be counted in the next pass, so they are
			// disconnected before the units leave the root.
			unit->getOutputBus ()->disconnectPins ();
			root->removeChild (unit);
		}
		root->markGraphChanged ();
		root->resumeAllPending ();
	}
	// After both passes no pin may remain registered on the shared port.
	EXPECT_EQ (KpxTiroxBusPin::countPinsOn (shared->unknown ()), 0);
}
