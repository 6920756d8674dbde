// A take's block through the engine: every input a unit that copies its
// device pin, applies a gain and writes the block into a record ring, run by
// the root's device callback; against a plain loop doing the same copy, gain
// and ring write (what a user would write without a graph). Then the same
// graph on 1, 2 and 4 processors at 64 and 256 inputs, 64 and 256 frames,
// and the gap an edit costs a running take, in blocks.
//
// Ratios: engine / plain loop at equal inputs and frames; n processors / one
// processor at equal inputs and frames (the device thread's callback time:
// the time a block holds up the device). The gap counters are frames the
// device delivered that the edited tracks do not hold, per edit, in blocks.
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/record/kpxrecordring.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"
#include "mixer/testsupport/takethroughedits.h"

#include "core/alignedalloc.h"
#include "core/fthread.h"
#include "core/systhread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32 kPins = 64;
constexpr double kRate = 48000;
constexpr int32 kRingFrames = 48000 * 5;

float gainOf (int32 input)
{
	return 1.0f + static_cast<float> (input & 63) / 64.0f;
}

/** Writes its input into a record ring of its own. */
class RingOperator : public KpxOperator
{
public:
	RingOperator () : KpxOperator ("ring")
	{
		setInputArrangement (0, EngineTest::genericArrangement (1));
		setOutputBusCount (0);
		ring.allocate (1, kRingFrames);
	}
	/** Audio thread. */
	bool process () override
	{
		ring.write (getInputs (0), 1, blockSize, getBlockPosition (), -1, 0);
		return true;
	}

	KpxRecordRing ring;
};

/** Runs its operators in order. */
class TakeUnit : public KpxProcessUnit
{
public:
	TakeUnit () : KpxProcessUnit ("take input") {}
	/** Audio thread. */
	bool process () override
	{
		for (KpxOperator* op : ops)
			op->process ();
		return true;
	}
	void add (KpxOperator* op)
	{
		addChild (op);
		ops.push_back (op);
	}

private:
	std::vector<KpxOperator*> ops;
};

/** The calling thread at the device thread's real-time priority while it
 * lives (where the system allows it), as a device layer runs its callback. */
struct DeviceThreadPriority
{
	int32 policy = 0, priority = 0;
	bool saved = SysThread::threadGetScheduling (SysThread::threadSelf (), policy, priority);
	bool raised = SysThread::threadSetScheduling (SysThread::threadSelf (), SysThread::kRoundRobin, 48);
	~DeviceThreadPriority ()
	{
		if (raised && saved)
			SysThread::threadSetScheduling (SysThread::threadSelf (), policy, priority);
	}
};

struct TakeEngine : EngineTest::DrivenRoot
{
	/** With workers, the workers and the calling thread run at real-time
	 * priority (where allowed), as in the program. */
	TakeEngine (int32 inputs, int32 frames, int32 processors)
	: DrivenRoot ({.inputPins = kPins, .outputPins = 1, .blockSize = frames, .sampleRate = kRate,
	               .processors = processors, .realtimeOff = false, .virtualTime = true,
	               .parallelMode = KpxParallelPolicy::kAdaptive})
	{
		edit ();
		for (int32 i = 0; i < inputs; i++)
		{
			auto* unit = own (new TakeUnit);
			auto* in = own (new EngineTest::InputOperator (driver, i % kPins));
			auto* gain = own (new EngineTest::GainOperator (1, gainOf (i)));
			auto* ring = own (new RingOperator);
			unit->add (in);
			unit->add (gain);
			unit->add (ring);
			gain->connectInput (0, -1, in, 0, -1);
			ring->connectInput (0, -1, gain, 0, -1);
			root->addChild (unit);
		}
		commit ();
		driver.step (2); // the pins hold their counter; the fade-in is past
		settle ();
	}
	~TakeEngine () { stop (); }
	void settle () { EngineTest::settleWorkers (*root); }
};

/** The device thread's callback, timed alone (workers settle in between, as
 * they do between two device callbacks). */
void BM_TakeEngine (benchmark::State& state)
{
	const auto inputs = static_cast<int32> (state.range (0));
	const auto frames = static_cast<int32> (state.range (1));
	const auto processors = static_cast<int32> (state.range (2));
	DeviceThreadPriority devicePriority;
	TakeEngine engine (inputs, frames, processors);
	int64 position = engine.driver.getDevicePosition ();
	for (auto _ : state)
	{
		const int64 start = hostTimeNanoseconds ();
		engine.root->processCallback (position, position);
		const int64 end = hostTimeNanoseconds ();
		state.SetIterationTime (static_cast<double> (end - start) * 1e-9);
		position += frames;
		engine.settle ();
	}
	if (engine.root->isOverloaded ())
		state.SkipWithError ("overload");
	state.SetItemsProcessed (state.iterations () * inputs * frames);
	state.counters["workers"] = engine.root->getWorkerCount ();
	state.counters["parallel"] = engine.root->getParallelPolicy ().prefersParallel () ? 1 : 0;
	state.counters["realtime"] = devicePriority.raised ? 1 : 0;
}

void BM_TakePlainLoop (benchmark::State& state)
{
	const auto inputs = static_cast<int32> (state.range (0));
	const auto frames = static_cast<int32> (state.range (1));
	TestDeviceDriver driver (kPins, 1, frames, kRate);
	driver.step (1);
	auto* scratch = static_cast<float*> (alignedAlloc (sizeof (float) * frames, 16));
	std::vector<std::unique_ptr<float[]>> rings;
	std::vector<int64> ends (static_cast<size_t> (inputs), 0);
	for (int32 i = 0; i < inputs; i++)
	{
		rings.emplace_back (new float[kRingFrames]);
		std::memset (rings.back ().get (), 0, sizeof (float) * kRingFrames);
	}
	for (auto _ : state)
	{
		for (int32 i = 0; i < inputs; i++)
		{
			std::memcpy (scratch, driver.getInputBuffer (i % kPins), sizeof (float) * frames);
			const float gain = gainOf (i);
			for (int32 k = 0; k < frames; k++)
				scratch[k] *= gain;
			float* ring = rings[static_cast<size_t> (i)].get ();
			int64& end = ends[static_cast<size_t> (i)];
			const int32 at = static_cast<int32> (end % kRingFrames);
			const int32 first = std::min (frames, kRingFrames - at);
			std::memcpy (ring + at, scratch, sizeof (float) * first);
			std::memcpy (ring, scratch + first, sizeof (float) * (frames - first));
			end += frames;
		}
		benchmark::ClobberMemory ();
	}
	alignedFree (scratch);
	state.SetItemsProcessed (state.iterations () * inputs * frames);
}

/** Frames an edit costs a running take, in blocks: a graph edit (every
 * track) and a unit edit (the edited track), on the paced driver. */
void BM_EditGap (benchmark::State& state)
{
	const auto processors = static_cast<int32> (state.range (0));
	const bool unitEdit = state.range (1) != 0;
	EngineTest::TakeThroughEdits take ({.processors = processors, .tracks = 4, .contextWaitMs = 0});
	EngineTest::DrivenRoot& rig = take.getRig ();
	KpxProcessChannel* channel = take.getTrack (0).channel;
	KpxOpRecorder* recorder = take.getTrack (0).recorder;
	rig.driver.start (TestDeviceDriver::kPaced);
	auto waitBlocks = [&] (int64 n) {
		const int64 until = rig.driver.countBlocks () + n;
		while (rig.driver.countBlocks () < until)
			FThread::sleep (1);
	};
	waitBlocks (20);
	int64 edits = 0;
	const int64 gapBefore = recorder->countGapFrames ();
	for (auto _ : state)
	{
		if (unitEdit)
		{
			if (channel->beginEdit ())
				channel->endEdit ();
		}
		else
		{
			rig.edit ();
			rig.commit ();
		}
		edits++;
		state.PauseTiming ();
		waitBlocks (4);
		state.ResumeTiming ();
	}
	waitBlocks (4);
	rig.driver.stop ();
	const double gap = static_cast<double> (recorder->countGapFrames () - gapBefore) / rig.driver.getBlockSize ();
	state.counters["gap_blocks_per_edit"] = edits > 0 ? gap / static_cast<double> (edits) : 0;
}

/** The least of the repetitions: on a shared machine the other programs only
 * ever add time. */
double leastOf (const std::vector<double>& values)
{
	return values.empty () ? 0 : *std::min_element (values.begin (), values.end ());
}

void takeArgs (benchmark::internal::Benchmark* b)
{
	b->ComputeStatistics ("min", leastOf);
	for (int32 inputs : {64, 256})
		for (int32 frames : {64, 256})
			for (int32 processors : {1, 2, 4})
				b->Args ({inputs, frames, processors});
}

void plainArgs (benchmark::internal::Benchmark* b)
{
	b->ComputeStatistics ("min", leastOf);
	for (int32 inputs : {64, 256})
		for (int32 frames : {64, 256})
			b->Args ({inputs, frames});
}

} // namespace

BENCHMARK (BM_TakeEngine)->Apply (takeArgs)->UseManualTime ();
BENCHMARK (BM_TakePlainLoop)->Apply (plainArgs);
BENCHMARK (BM_EditGap)->Args ({1, 0})->Args ({4, 0})->Args ({1, 1})->Args ({4, 1})->Iterations (40)->UseRealTime ();
