#include "engine/graph/kpxprocessroot.h"

#include "engine/graph/kpxmultiprocessing.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "core/fthread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace EngineTest;

namespace
{
constexpr int32 kPins = 4;
constexpr int32 kRootBlock = 64;

/** A clock that moves on by the same step at every reading: every block
 * takes one step whichever way it runs (read on the stepping thread only). */
int64 steppedNow = 0;
int64 readSteppedNow ()
{
	return steppedNow += 1000;
}

/** Records every output block of pin 0 and counts wrong samples against the
 * gain graph's expectation (silent blocks are counted apart). */
struct Recorder
{
	const GainGraph* graph = nullptr;
	std::vector<float> samples;
	std::atomic<int64> blocks {0};
	std::atomic<int64> silent {0};
	std::atomic<int64> wrong {0};
	bool keep = false;

	static void observe (void* context, const TestDeviceDriver& driver, int64 position)
	{
		auto& r = *static_cast<Recorder*> (context);
		const float* out = driver.getOutputBuffer (0);
		r.blocks.fetch_add (1);
		if (r.keep)
			r.samples.insert (r.samples.end (), out, out + driver.getBlockSize ());
		bool isSilent = true;
		for (int32 i = 0; i < driver.getBlockSize (); i++)
			isSilent = isSilent && out[i] == 0;
		if (isSilent)
		{
			r.silent.fetch_add (1);
			return;
		}
		int64 bad = 0;
		for (int32 i = 0; i < driver.getBlockSize (); i++)
			if (out[i] != r.graph->expected (driver.countInputPins (), position + i))
				bad++;
		r.wrong.fetch_add (bad);
	}
};

struct Engine : DrivenRoot
{
	GainGraph graph;
	Recorder recorder;

	Engine (int32 processors, int32 units, KpxParallelPolicy::Mode mode = KpxParallelPolicy::kAlwaysParallel,
	        bool engineOperators = false)
	: DrivenRoot ({.inputPins = kPins, .blockSize = kRootBlock, .processors = processors, .virtualTime = true,
	               .parallelMode = mode})
	{
		graph.build (*root, driver, units, engineOperators);
		root->resumeAllPending ();
		recorder.graph = &graph;
		driver.setBlockObserver (&Recorder::observe, &recorder);
	}
	/** The graph's nodes go after the root. */
	~Engine () { stop (); }
	void rebuild ()
	{
		edit ();
		commit ();
	}
	int32 overlaps () const
	{
		int32 n = 0;
		for (ChainUnit* unit : graph.units)
			n += unit->overlaps.load ();
		return n + graph.sum->overlaps.load ();
	}
};
} // namespace

namespace
{
/** A unit of its own reading pin 1 added to the root, its nodes owned by
 * extra: it must never disturb pin 0. Inside an edit. */
ChainUnit* addPinOneUnit (Engine& engine, NodeOwner& extra)
{
	auto* unit = extra.own (new ChainUnit ("extra"));
	auto* in = extra.own (new InputOperator (engine.driver, 1));
	auto* gain = extra.own (new GainOperator (1, 0.25f));
	unit->addChild (in);
	unit->addChild (gain);
	gain->connectInput (0, -1, in, 0, -1);
	engine.root->addChild (unit);
	return unit;
}
} // namespace

TEST (EngineWorkers, ParallelBlocksMatchTheSingleThreadedOnesBitForBit)
{
	std::vector<float> single;
	{
		Engine engine (1, 48);
		engine.recorder.keep = true;
		engine.driver.step (40);
		single = engine.recorder.samples;
		EXPECT_EQ (engine.recorder.wrong.load (), 0);
	}
	for (int32 processors : {2, 4, 8})
	{
		Engine engine (processors, 48);
		ASSERT_EQ (engine.root->getWorkerCount (), processors - 1);
		engine.recorder.keep = true;
		engine.step (40);
		EXPECT_EQ (engine.recorder.samples, single) << processors;
		EXPECT_EQ (engine.recorder.silent.load (), 0);
		EXPECT_EQ (engine.overlaps (), 0);
		for (ChainUnit* unit : engine.graph.units)
			EXPECT_EQ (unit->blocks.load (), 40);
		// Priority requests are applied by each worker at the top of its loop.
		engine.environment.priority = 1;
		engine.root->updateThreadPriorities ();
		engine.step (2);
		for (int32 i = 0; i < engine.root->getWorkerCount (); i++)
		{
			KpxRealtimeThread* worker = engine.root->getWorker (i);
			EXPECT_TRUE (worker->isHighPriority ());
			EXPECT_EQ (worker->countPrioritiesApplied (), worker->countPriorityRequests ());
		}
		// A graph edit keeps the worker threads: they sleep through it on the
		// park word and run the rebuilt schedule.
		std::vector<int32> parkedBefore;
		for (int32 i = 0; i < engine.root->getWorkerCount (); i++)
			parkedBefore.push_back (engine.root->getWorker (i)->getParkedAt ());
		engine.rebuild ();
		engine.step (4);
		for (int32 i = 0; i < engine.root->getWorkerCount (); i++)
		{
			KpxRealtimeThread* worker = engine.root->getWorker (i);
			EXPECT_FALSE (worker->hasExited ());
			EXPECT_GT (worker->getParkedAt (), parkedBefore[static_cast<size_t> (i)]);
			EXPECT_EQ (worker->getParkedAt () & 1, 1);
		}
		EXPECT_EQ (engine.recorder.wrong.load (), 0);
		EXPECT_EQ (engine.recorder.silent.load (), 0);
	}
}

TEST (EngineWorkers, BlocksTheDeviceThreadRunsAloneBetweenParallelOnesMatchBitForBit)
{
	// The timed mode runs blocks both ways by turns (every try of the other
	// way is some blocks long): the output is the single-threaded one.
	constexpr int32 blocks = 3 * (KpxParallelPolicy::kFirstWait + KpxParallelPolicy::kTryBlocks);
	std::vector<float> single;
	{
		Engine engine (1, 48);
		engine.recorder.keep = true;
		engine.driver.step (blocks);
		single = engine.recorder.samples;
	}
	Engine engine (4, 48, KpxParallelPolicy::kAdaptive);
	// The policy times blocks on the load meter's clock. On host time a
	// loaded machine makes some blocks slow and the policy rightly ends a
	// try early or switches; with both ways taking the same time every try
	// runs its full length, so both ways run whatever the load.
	engine.meter.setClock (&readSteppedNow);
	engine.recorder.keep = true;
	engine.step (blocks);
	EXPECT_EQ (engine.recorder.samples, single);
	EXPECT_EQ (engine.overlaps (), 0);
	for (ChainUnit* unit : engine.graph.units)
		EXPECT_EQ (unit->blocks.load (), blocks);
	const KpxParallelPolicy& policy = engine.root->getParallelPolicy ();
	// Two tries of the device thread alone ran in full, neither won.
	EXPECT_EQ (policy.countAloneBlocks (), 2 * KpxParallelPolicy::kTryBlocks);
	EXPECT_GE (policy.countParallelBlocks (), KpxParallelPolicy::kTryBlocks);
	EXPECT_EQ (policy.countSwitches (), 0);
	EXPECT_EQ (policy.countAloneBlocks () + policy.countParallelBlocks (), blocks);
	EXPECT_EQ (engine.root->countOverloads (), 0);
}

namespace
{
/** Notes, for every block it runs in, the song position it reads, whether
 * the root was catching up with kept input and whether a worker ran it
 * (room made first; audio thread). */
class KeptPositionProbe : public KpxOperator
{
public:
	struct Seen
	{
		int64 position;
		bool keeping;
		bool onWorker;
	};
	explicit KeptPositionProbe (std::thread::id deviceThread) : KpxOperator ("position probe"), deviceThread (deviceThread)
	{
		setInputBusCount (0);
		setOutputArrangement (0, genericArrangement (1));
		seen.reserve (1024);
	}
	bool process () override
	{
		if (seen.size () < seen.capacity ())
			seen.push_back ({root->getSamplePosition (true), root->isKeepingInput (),
			                 std::this_thread::get_id () != deviceThread});
		return true;
	}
	std::thread::id deviceThread;
	std::vector<Seen> seen;
};
} // namespace

// The kept blocks fed after an edit take the workers as live blocks do (run
// on the device thread alone, a heavy graph's catch-up fed them slower than
// the input came and never finished: 256 inputs in the sanitizer build), and
// every unit, on whichever thread, plays each where it came: its position
// moves on by one block each, across the stop and the catch-up, and the
// output is the gain graph's, sample for sample.
TEST (EngineWorkers, KeptBlocksFedAfterAnEditTakeTheWorkersAndPlayWhereTheyCame)
{
	Engine engine (4, 8);
	NodeOwner extra;
	std::vector<KeptPositionProbe*> probes;
	engine.edit ();
	for (int32 i = 0; i < 6; i++)
	{
		auto* unit = extra.own (new ChainUnit ("probe"));
		probes.push_back (extra.own (new KeptPositionProbe (std::this_thread::get_id ())));
		unit->addChild (probes.back ());
		engine.root->addChild (unit);
	}
	engine.commit ();
	engine.step (4);
	engine.root->beginGraphEdit ();
	engine.driver.step (12); // kept while the engine stands still
	engine.root->markGraphChanged ();
	engine.root->resumeAllPending ();
	ASSERT_TRUE (engine.stepUntilCaughtUp (400));
	engine.step (4);
	int32 keptOnWorkers = 0;
	for (KeptPositionProbe* probe : probes)
	{
		ASSERT_GT (probe->seen.size (), 16u);
		for (size_t i = 1; i < probe->seen.size (); i++)
			EXPECT_EQ (probe->seen[i].position - probe->seen[i - 1].position, kRootBlock) << i;
		for (const KeptPositionProbe::Seen& seen : probe->seen)
			keptOnWorkers += seen.keeping && seen.onWorker;
	}
	EXPECT_GT (keptOnWorkers, 0) << "every kept block ran on the device thread alone";
	EXPECT_EQ (engine.recorder.wrong.load (), 0);
	engine.stop ();
}

TEST (EngineWorkers, ALateWorkerRejoinsAndOneTooLateIsAnOverloadTheIdleStepRecovers)
{
	Engine engine (3, 24);
	KpxRealtimeThread* worker = engine.root->getWorker (0);
	engine.step (4);
	worker->setStalled (true);
	engine.driver.step (3);
	worker->setStalled (false);
	engine.step (12);
	EXPECT_EQ (engine.root->countOverloads (), 0);
	EXPECT_EQ (engine.recorder.silent.load (), 0);

	worker->setStalled (true);
	engine.driver.step (12);
	EXPECT_TRUE (engine.root->isOverloaded ());
	EXPECT_EQ (engine.root->countOverloads (), 1);
	EXPECT_EQ (engine.environment.overloadReports.load (), 1);
	EXPECT_GT (engine.recorder.silent.load (), 0);

	// The idle step rebuilds: the late worker sleeps through the edit and goes on with the new schedule.
	worker->setStalled (false);
	engine.root->resumeAllPending ();
	EXPECT_FALSE (engine.root->isOverloaded ());
	int64 silentBefore = engine.recorder.silent.load ();
	engine.step (10);
	EXPECT_EQ (engine.recorder.silent.load (), silentBefore);
	EXPECT_EQ (engine.recorder.wrong.load (), 0);
	EXPECT_EQ (engine.environment.overloadReports.load (), 1);
	EXPECT_EQ (engine.overlaps (), 0);
}

namespace
{
/** Output of pin 0 against the gain graph with one unit left out (its
 * term read as +0, which leaves the ordered sum bit for bit as it is
 * without it); null leaves none out. */
struct LeftOutRecorder
{
	const GainGraph* graph = nullptr;
	const ChainUnit* left = nullptr;
	std::atomic<int64> blocks {0};
	std::atomic<int64> silent {0};
	std::atomic<int64> wrong {0};

	float expected (int32 pins, int64 position) const
	{
		float total = 0;
		for (size_t i = 0; i < graph->units.size (); i++)
			if (graph->units[i] != left)
				total += TestDeviceDriver::counterSample (static_cast<int32> (i) % pins, position) *
				         (1.0f + static_cast<float> (i) / 64.0f);
		return total;
	}
	static void observe (void* context, const TestDeviceDriver& driver, int64 position)
	{
		auto& r = *static_cast<LeftOutRecorder*> (context);
		const float* out = driver.getOutputBuffer (0);
		r.blocks.fetch_add (1);
		bool isSilent = true;
		int64 bad = 0;
		for (int32 i = 0; i < driver.getBlockSize (); i++)
		{
			isSilent = isSilent && out[i] == 0;
			bad += out[i] != r.expected (driver.countInputPins (), position + i) ? 1 : 0;
		}
		if (isSilent)
			r.silent.fetch_add (1);
		else
			r.wrong.fetch_add (bad);
	}
	void restart (const ChainUnit* unit)
	{
		left = unit;
		blocks = 0;
		silent = 0;
		wrong = 0;
	}
};

/** Lets a held worker go when the case ends, however it ends. */
/** Holds a stalled worker inside its job until the case lets it go (or
 * the 30 s guard gives up: a root that waited for it without limit then
 * gets it back, and the case fails instead of hanging); lets go and joins
 * at the end whatever the case did. */
struct HungWorkerGuard
{
	std::atomic<bool> letGo {false};
	std::atomic<bool> gaveUp {false};
	std::thread thread;

	void hold (KpxProcessor* processor);
	void release ()
	{
		letGo = true;
		if (thread.joinable ())
			thread.join ();
	}
	~HungWorkerGuard () { release (); }
};

/** Waits (at most 30 s) until the condition holds. */
template <typename Condition>
bool waitUntilHolds (Condition condition)
{
	const auto until = std::chrono::steady_clock::now () + std::chrono::seconds (30);
	while (!condition () && std::chrono::steady_clock::now () < until)
		std::this_thread::sleep_for (std::chrono::milliseconds (1));
	return condition ();
}

/** The one unit a retired worker holds out of the schedule; null where
 * none or more than one is held. */
const ChainUnit* theHeldUnit (Engine& engine)
{
	const ChainUnit* held = nullptr;
	int32 count = 0;
	for (ChainUnit* unit : engine.graph.units)
		if (unit->isHeldByRetiredWorker ())
		{
			held = unit;
			count++;
		}
	return count == 1 ? held : nullptr;
}

void HungWorkerGuard::hold (KpxProcessor* processor)
{
	processor->setStalledInJob (true);
	thread = std::thread ([this, processor] {
		gaveUp = !waitUntilHolds ([this] { return letGo.load (); });
		processor->setStalledInJob (false);
	});
}
} // namespace

// In live play a worker hung inside a job it took used to hold the device
// thread at the group's barrier for good (the output stopped), and every
// edit after it in the join of the workers (the program froze). The device
// thread gives the block up at its limit: the block is silent, told once as
// an overload. The idle step's rebuild goes on without the worker: it is
// retired, a fresh worker serves in its place, and the unit it hangs in is
// left out (heard as silence: every other channel exact). Once the worker
// comes back it touches nothing of the engine (ThreadSanitizer) and its
// unit plays again at the next idle step.
TEST (EngineWorkers, AWorkerHungInsideAJobInLivePlayIsRetiredAndTheOthersPlayOn)
{
	Engine engine (3, 24);
	LeftOutRecorder heard;
	heard.graph = &engine.graph;
	engine.driver.setBlockObserver (&LeftOutRecorder::observe, &heard);
	// The limit shortened: the case waits it out once.
	engine.root->setBlockWaitLimitMs (100);
	engine.step (4);
	KpxRealtimeThread* hung = engine.root->getWorker (0);
	KpxProcessor& processor = hung->getProcessor ();
	HungWorkerGuard guard;
	guard.hold (&processor);
	// The worker takes a job in one of the next blocks (the device thread
	// may run or steal every job of one); that block is given up.
	// Each block opens with the workers at their slot (the worker ran late
	// under load, and the device thread ran every job itself).
	for (int32 b = 0; b < 256 && processor.countJobStalls () == 0; b++)
	{
		settleWorkers (*engine.root);
		engine.driver.step (1);
	}
	ASSERT_GT (processor.countJobStalls (), 0) << "the worker took a job and held it";
	EXPECT_TRUE (engine.root->isOverloaded ());
	EXPECT_EQ (engine.root->countOverloads (), 1);
	EXPECT_EQ (engine.environment.overloadReports.load (), 1);
	EXPECT_GT (heard.silent.load (), 0) << "the block given up is silent";
	EXPECT_EQ (heard.wrong.load (), 0);
	engine.driver.step (4);
	EXPECT_EQ (engine.root->countOverloads (), 1) << "told once";

	// The idle step rebuilds while the worker still hangs: it is retired, and
	// the unit it is inside is left out.
	engine.root->resumeAllPending ();
	ASSERT_FALSE (guard.gaveUp.load ()) << "the edit waited for the worker";
	EXPECT_FALSE (engine.root->isOverloaded ());
	EXPECT_FALSE (processor.hasLeftRetired ());
	EXPECT_EQ (engine.root->countRetiredWorkers (), 1);
	EXPECT_NE (engine.root->getWorker (0), hung) << "a fresh worker serves";
	const ChainUnit* held = theHeldUnit (engine);
	ASSERT_NE (held, nullptr) << "one unit held out";
	heard.restart (held);
	engine.step (12);
	// Another edit and its blocks while the worker is still out.
	engine.rebuild ();
	engine.step (12);
	EXPECT_GT (heard.blocks.load (), 0);
	EXPECT_EQ (heard.wrong.load (), 0) << "every other unit is heard, exactly";
	EXPECT_EQ (engine.root->countOverloads (), 1);
	const int64 heldBlocks = held->blocks.load ();

	// The worker comes back to a block and an engine that moved on: it
	// leaves touching none of it; the idle step joins it and plays its unit.
	guard.release ();
	ASSERT_TRUE (waitUntilHolds ([&] { return processor.hasLeftRetired (); }));
	EXPECT_EQ (held->blocks.load (), heldBlocks) << "the job held is never run";
	engine.root->resumeAllPending ();
	EXPECT_EQ (engine.root->countRetiredWorkers (), 0);
	EXPECT_FALSE (held->isHeldByRetiredWorker ());
	heard.restart (nullptr);
	engine.step (12);
	EXPECT_GT (heard.blocks.load (), 0);
	EXPECT_EQ (heard.wrong.load (), 0);
	EXPECT_GT (held->blocks.load (), heldBlocks) << "the unit plays again";
	EXPECT_EQ (engine.root->countOverloads (), 1);
	EXPECT_EQ (engine.root->countWorkersRetired (), 1);
	EXPECT_EQ (engine.overlaps (), 0);
}

// The engine stops for good (the program's quit) while a worker still hangs
// inside a job: the stop does not wait for it, and when the worker comes
// back later it touches nothing of the root that went (AddressSanitizer,
// ThreadSanitizer).
TEST (EngineWorkers, AnEngineStoppedWhileAWorkerHangsInsideAJobIsSafeFromItsReturn)
{
	KpxProcessor* processor = nullptr;
	HungWorkerGuard guard;
	{
		Engine engine (3, 24);
		engine.root->setBlockWaitLimitMs (100);
		engine.step (4);
		processor = &engine.root->getWorker (0)->getProcessor ();
		guard.hold (processor);
		for (int32 b = 0; b < 256 && processor->countJobStalls () == 0; b++)
		{
			settleWorkers (*engine.root);
			engine.driver.step (1);
		}
		ASSERT_GT (processor->countJobStalls (), 0);
		EXPECT_EQ (engine.root->countOverloads (), 1);
	}
	ASSERT_FALSE (guard.gaveUp.load ()) << "the stop waited for the worker";
	EXPECT_FALSE (processor->hasLeftRetired ());
	guard.release ();
	EXPECT_TRUE (waitUntilHolds ([&] { return processor->hasLeftRetired (); }));
	EXPECT_EQ (KpxProcessRoot::reapAbandonedWorkers (), 0) << "joined once back";
}

// A render given up because a worker hangs inside a job ends with its own
// edit (out of offline mode) while the worker still hangs: the edit used
// to join it without limit. It goes on without it (a fresh worker in its
// place, its unit left out) and live blocks play on; the worker comes back
// to nothing of the engine.
TEST (EngineWorkers, TheRenderersEditAfterAHungWorkerGoesOnWithoutIt)
{
	Engine engine (3, 24);
	engine.root->setOfflineWaitLimitMs (250);
	engine.root->setBlockWaitLimitMs (100);
	engine.root->setOfflineMode (true);
	engine.root->resumeAllPending ();
	KpxProcessor& processor = engine.root->getWorker (0)->getProcessor ();
	HungWorkerGuard guard;
	guard.hold (&processor);
	bool ran = true;
	for (int32 b = 0; b < 256 && ran; b++)
		ran = engine.root->processOfflineBlock ();
	ASSERT_FALSE (ran);
	ASSERT_GT (processor.countJobStalls (), 0);
	engine.root->setOfflineMode (false);
	engine.root->resumeAllPending ();
	ASSERT_FALSE (guard.gaveUp.load ()) << "the edit waited for the worker";
	EXPECT_EQ (engine.root->countRetiredWorkers (), 1);
	EXPECT_FALSE (engine.root->isOverloaded ());
	const ChainUnit* held = theHeldUnit (engine);
	ASSERT_NE (held, nullptr);
	LeftOutRecorder heard;
	heard.graph = &engine.graph;
	heard.restart (held);
	engine.driver.setBlockObserver (&LeftOutRecorder::observe, &heard);
	engine.step (12);
	EXPECT_GT (heard.blocks.load () - heard.silent.load (), 0);
	EXPECT_EQ (heard.wrong.load (), 0);
	guard.release ();
	ASSERT_TRUE (waitUntilHolds ([&] { return processor.hasLeftRetired (); }));
	engine.root->resumeAllPending ();
	EXPECT_EQ (engine.root->countRetiredWorkers (), 0);
	heard.restart (nullptr);
	engine.step (12);
	EXPECT_GT (heard.blocks.load () - heard.silent.load (), 0);
	EXPECT_EQ (heard.wrong.load (), 0);
	EXPECT_EQ (engine.overlaps (), 0);
}

// An offline block that a worker holds up from inside a job it took is
// given up at the renderer's limit (the renderer used to wait without end,
// the program frozen with it): it fails, counted once as an overload. The
// ring it left open used to refuse every further offline block until the
// idle step rebuilt, so a render tried again at once failed at its first
// block: the call that gave the block up rebuilds, the hung worker
// retired and its unit left out, and the next blocks run while it still
// hangs. Once it is back the idle step gives its unit back.
TEST (EngineWorkers, AfterAnOfflineBlockGivenUpTheNextBlocksRunAgain)
{
	Engine engine (3, 24);
	// The limits shortened: the case waits each out once.
	engine.root->setOfflineWaitLimitMs (250);
	engine.root->setBlockWaitLimitMs (100);
	engine.root->setOfflineMode (true);
	engine.root->resumeAllPending ();
	ASSERT_TRUE (engine.root->processOfflineBlock ());
	KpxProcessor& processor = engine.root->getWorker (0)->getProcessor ();
	const int32 overloads = engine.root->countOverloads ();
	const int32 heldBefore = processor.countJobStalls ();
	const int32 reportsBefore = engine.environment.overloadReports.load ();
	HungWorkerGuard guard;
	guard.hold (&processor);
	// The worker takes a job of the very next block: the renderer leaves
	// it one (it used to run them all now and then while the worker came
	// late, and the worker held none).
	const int64 position = engine.root->getOfflinePosition ();
	EXPECT_FALSE (engine.root->processOfflineBlock ());
	ASSERT_GT (processor.countJobStalls (), heldBefore) << "the worker took a job and held it";
	ASSERT_FALSE (guard.gaveUp.load ()) << "the renderer waited for the worker";
	EXPECT_EQ (engine.root->countOverloads (), overloads + 1);
	EXPECT_EQ (engine.root->getOfflinePosition (), position) << "the block given up is not counted";
	EXPECT_EQ (engine.root->countRetiredWorkers (), 1);
	EXPECT_FALSE (engine.root->isOverloaded ()) << "rebuilt at once";
	const ChainUnit* held = theHeldUnit (engine);
	ASSERT_NE (held, nullptr) << "one unit held out";

	// The next blocks run whole while the worker still hangs, its unit out.
	std::vector<int64> before;
	for (ChainUnit* unit : engine.graph.units)
		before.push_back (unit->blocks.load ());
	for (int32 b = 0; b < 8; b++)
		ASSERT_TRUE (engine.root->processOfflineBlock ()) << b;
	EXPECT_EQ (engine.root->getOfflinePosition (), position + 8 * kRootBlock);
	for (size_t u = 0; u < engine.graph.units.size (); u++)
		EXPECT_EQ (engine.graph.units[u]->blocks.load (), before[u] + (engine.graph.units[u] == held ? 0 : 8)) << u;
	EXPECT_EQ (engine.root->countOverloads (), overloads + 1) << "told once";
	EXPECT_EQ (engine.environment.overloadReports.load (), reportsBefore + 1) << "told once";
	engine.root->resumeAllPending ();
	EXPECT_EQ (engine.root->countRetiredWorkers (), 1) << "no second rebuild while it hangs";

	// Back, the worker leaves touching nothing; the idle step gives its unit
	// back, and every unit runs every block again.
	guard.release ();
	ASSERT_TRUE (waitUntilHolds ([&] { return processor.hasLeftRetired (); }));
	engine.root->resumeAllPending ();
	EXPECT_EQ (engine.root->countRetiredWorkers (), 0);
	EXPECT_FALSE (held->isHeldByRetiredWorker ());
	before.clear ();
	for (ChainUnit* unit : engine.graph.units)
		before.push_back (unit->blocks.load ());
	for (int32 b = 0; b < 8; b++)
		ASSERT_TRUE (engine.root->processOfflineBlock ()) << b;
	for (size_t u = 0; u < engine.graph.units.size (); u++)
		EXPECT_EQ (engine.graph.units[u]->blocks.load (), before[u] + 8) << u;
	EXPECT_EQ (engine.root->countOverloads (), overloads + 1);
	EXPECT_EQ (engine.overlaps (), 0);
	engine.root->setOfflineMode (false);
	engine.root->resumeAllPending ();
}

TEST (EngineWorkers, WithEveryWorkerStalledTheCallbackThreadRunsEveryJob)
{
	Engine engine (4, 16);
	for (int32 i = 0; i < engine.root->getWorkerCount (); i++)
		engine.root->getWorker (i)->setStalled (true);
	engine.rebuild ();
	engine.driver.step (5);
	EXPECT_EQ (engine.recorder.silent.load (), 0);
	EXPECT_EQ (engine.recorder.wrong.load (), 0);
	for (ChainUnit* unit : engine.graph.units)
	{
		EXPECT_EQ (unit->blocks.load (), 5);
		EXPECT_EQ (unit->lastProcessor.load (), 0);
	}
	for (int32 i = 0; i < engine.root->getWorkerCount (); i++)
		engine.root->getWorker (i)->setStalled (false);
}

TEST (EngineWorkers, GraphEditsWhileBlocksRunLoseNoBlockAndNeverDeadlock)
{
	for (int32 processors : {1, 3})
	{
		Engine engine (processors, 8);
		// Without workers nothing can fall behind, so the driver runs free.
		engine.driver.setVirtualTime (false);
		ASSERT_TRUE (engine.driver.start (processors == 1 ? TestDeviceDriver::kFreeRunning : TestDeviceDriver::kPaced));
		NodeOwner extra;
		std::vector<ChainUnit*> added;
		for (int32 round = 0; round < 60; round++)
		{
			engine.root->beginGraphEdit ();
			if (round % 3 == 2 && !added.empty ())
			{
				engine.root->removeChild (added.back ());
				added.pop_back ();
			}
			else
			{
				added.push_back (addPinOneUnit (engine, extra));
			}
			engine.root->markGraphChanged ();
			engine.root->resumeAllPending ();
			if (round % 10 == 0)
				engine.root->updateThreadPriorities ();
			FThread::sleep (round % 4);
		}
		// An overload of the loaded machine is recovered by the idle step.
		engine.root->resumeAllPending ();
		int64 blocks = engine.driver.countBlocks ();
		while (engine.driver.countBlocks () < blocks + 20)
			FThread::sleep (1);
		engine.driver.stop ();
		EXPECT_EQ (engine.recorder.wrong.load (), 0) << processors;
		EXPECT_GT (engine.recorder.blocks.load () - engine.recorder.silent.load (), 0);
		EXPECT_EQ (engine.recorder.blocks.load (), engine.driver.countBlocks ());
		EXPECT_EQ (engine.overlaps (), 0);
		engine.root->beginGraphEdit ();
		for (ChainUnit* unit : added)
			engine.root->removeChild (unit);
		engine.root->markGraphChanged ();
		engine.root->resumeAllPending ();
	}
}

TEST (EngineWorkers, PacedDriverKeepsItsPositionsContiguous)
{
	Engine engine (2, 4);
	engine.driver.setVirtualTime (false);
	ASSERT_TRUE (engine.driver.start (TestDeviceDriver::kPaced));
	while (engine.driver.countBlocks () < 20)
		FThread::sleep (1);
	engine.driver.stop ();
	EXPECT_EQ (engine.driver.getDevicePosition (), engine.driver.countBlocks () * kRootBlock);
	EXPECT_EQ (engine.recorder.wrong.load (), 0);
	EXPECT_EQ (engine.timer->getSampleTime (), engine.driver.countBlocks () * kRootBlock);
}

namespace
{
/** The gain graph of the engine's operators, run by the flat schedule on a
 * device thread of its own, every output block checked. */
struct FlatEngine : DrivenRoot
{
	GainGraph graph;
	Recorder recorder;

	FlatEngine () : DrivenRoot ({.inputPins = kPins, .blockSize = kRootBlock})
	{
		graph.build (*root, driver, 32, true);
		root->resumeAllPending ();
		recorder.graph = &graph;
		driver.setBlockObserver (&Recorder::observe, &recorder);
	}
	/** The graph's nodes go after the root. */
	~FlatEngine () { stop (); }
};
} // namespace

TEST (EngineFlatSchedule, UnitEditsAndMetersWhileTheDeviceRunsKeepEverySample)
{
	// The device thread runs the flat schedule while the main thread edits
	// units (each closes it; the idle step makes it anew and frees the old
	// one after the block that may run it) and switches a meter on and off.
	FlatEngine rig;
	GainGraph& graph = rig.graph;
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kFreeRunning));
	for (int32 round = 0; round < 40; round++)
	{
		ChainUnit* unit = graph.units[static_cast<size_t> (round * 7 % 32)];
		ASSERT_TRUE (unit->beginEdit ());
		FThread::sleep (0);
		unit->endEdit ();
		graph.gains[5]->setMetering (round % 3 == 0);
		rig.root->resumeAllPending ();
		// A flat block again, or (the meter on) one the units ran their way.
		auto unitBlocks = [&] { return rig.root->countProcessedBlocks () - rig.root->countFlatBlocks (); };
		const int64 flat = rig.root->countFlatBlocks ();
		const int64 units = unitBlocks ();
		while (round % 3 != 0 ? rig.root->countFlatBlocks () == flat : unitBlocks () == units)
			FThread::sleep (0);
	}
	rig.driver.stop ();
	EXPECT_EQ (rig.recorder.wrong.load (), 0);
	EXPECT_GT (rig.root->countFlatBlocks (), 20);
	EXPECT_LT (rig.root->countFlatBlocks (), rig.root->countProcessedBlocks ());
}

TEST (EngineFlatSchedule, AFlatGraphTooSmallToShareRunsOnTheDeviceThreadWithWorkersStarted)
{
	// Timed both ways, a flat schedule of kernels alone is run by the device
	// thread (decided at the rebuild): no block waits for the workers.
	{
		Engine engine (4, 48, KpxParallelPolicy::kAdaptive, true);
		ASSERT_EQ (engine.root->getWorkerCount (), 3);
		ASSERT_NE (engine.root->getFlatSchedule (), nullptr);
		EXPECT_TRUE (engine.root->isFlatAlone ());
		// The workers' schedule lists the gain units in another order than
		// the sum reads them: the scales still fuse into it, in its order
		// (one sum of the pins' scales, its add into the pin).
		EXPECT_EQ (engine.root->getFlatSchedule ()->countSteps (), 2);
		engine.step (3 * (KpxParallelPolicy::kFirstWait + KpxParallelPolicy::kTryBlocks));
		const int64 blocks = engine.root->countProcessedBlocks ();
		EXPECT_EQ (engine.root->countFlatBlocks (), blocks);
		EXPECT_EQ (engine.root->getParallelPolicy ().countParallelBlocks (), 0);
		EXPECT_EQ (engine.recorder.wrong.load (), 0);
		EXPECT_EQ (engine.recorder.silent.load (), 0);
		// A unit of its own way among them: the policy times both ways again.
		engine.edit ();
		auto* other = engine.own (new ChainUnit ("other"));
		engine.root->addChild (other);
		engine.commit ();
		ASSERT_NE (engine.root->getFlatSchedule (), nullptr);
		EXPECT_FALSE (engine.root->isFlatAlone ());
		engine.step (4);
		EXPECT_GT (engine.root->getParallelPolicy ().countParallelBlocks (), 0);
		EXPECT_EQ (engine.recorder.wrong.load (), 0);
	}
	// Workers asked for every block (their tests) run the units their own
	// way, bit for bit.
	Engine engine (4, 48, KpxParallelPolicy::kAlwaysParallel, true);
	engine.step (8);
	EXPECT_EQ (engine.root->countFlatBlocks (), 0);
	EXPECT_EQ (engine.recorder.wrong.load (), 0);
	EXPECT_EQ (engine.recorder.silent.load (), 0);
}

// A job of many edits while the device runs, the job's own work between
// them and no idle step until it is done: the stop ends at an edit's begin
// once it is older than the slice, the engine catches up, and the next
// edit stops it anew, so no stop keeps the whole job; every block still
// runs the graph it should. An edit left open (begun, not yet marked) is
// never cut: nested edits inside it keep the one stop.
TEST (EngineStandStill, ALongJobOfEditsStopsInSlicesAndAnOpenEditIsNeverCut)
{
	Engine engine (1, 4);
	engine.driver.setVirtualTime (false);
	ASSERT_TRUE (engine.driver.start (TestDeviceDriver::kPaced));
	while (engine.driver.countBlocks () < 10)
		FThread::sleep (1);
	engine.root->resumeAllPending (); // the idle step's thread: this one
	NodeOwner extra;
	std::vector<ChainUnit*> added;
	// Edits of a job for at least three slices.
	const int32 rounds = 3 * KpxProcessRoot::kStandSliceMs / 10 + 4;
	auto job = [&] {
		for (int32 round = 0; round < rounds; round++)
		{
			engine.root->beginGraphEdit ();
			added.push_back (addPinOneUnit (engine, extra));
			engine.root->markGraphChanged ();
			FThread::sleep (10);
		}
	};
	engine.root->resetStandStillTimes ();
	const int64 sliced = engine.root->countSlicedStops ();
	job ();
	EXPECT_TRUE (engine.root->isStoppedForEdit ());
	engine.root->resumeAllPending ();
	EXPECT_GE (engine.root->countSlicedStops () - sliced, 2);
	EXPECT_EQ (engine.root->getStandStillTimes ().runningStops, engine.root->countSlicedStops () - sliced + 1);

	// The same inside an edit of its own, open for the whole job.
	engine.root->resetStandStillTimes ();
	const int64 slicedBefore = engine.root->countSlicedStops ();
	engine.root->beginGraphEdit ();
	job ();
	engine.root->markGraphChanged ();
	engine.root->resumeAllPending ();
	EXPECT_EQ (engine.root->countSlicedStops (), slicedBefore);
	EXPECT_EQ (engine.root->getStandStillTimes ().runningStops, 1);

	// Off, the job keeps one stop to the idle step.
	engine.root->setSlicesLongStops (false);
	engine.root->resetStandStillTimes ();
	job ();
	engine.root->resumeAllPending ();
	EXPECT_EQ (engine.root->countSlicedStops (), slicedBefore);
	EXPECT_EQ (engine.root->getStandStillTimes ().runningStops, 1);
	engine.root->setSlicesLongStops (true);

	const int64 blocks = engine.driver.countBlocks ();
	while (engine.driver.countBlocks () < blocks + 20)
		FThread::sleep (1);
	engine.driver.stop ();
	EXPECT_EQ (engine.recorder.wrong.load (), 0);
	EXPECT_GT (engine.recorder.blocks.load () - engine.recorder.silent.load (), 0);
	engine.root->beginGraphEdit ();
	for (ChainUnit* unit : added)
		engine.root->removeChild (unit);
	engine.root->markGraphChanged ();
	engine.root->resumeAllPending ();
}

// A catch-up slow only at its start (a heavy graph: one kept block a
// callback, the backlog standing, until the stall rule feeds two) that
// ends well within the limit: the edit after it waits until it is done.
// Measured over 200 ms and weighed against the limit itself, the wait saw
// no progress and ended at once, its backlog carried into the next stop.
TEST (EngineStandStill, AWaitForACatchUpSlowAtItsStartLastsUntilItIsDone)
{
	constexpr int32 kBlock = 1024;
	constexpr int32 kKept = 40; // callbacks of input kept while the engine stands
	DrivenRoot engine ({.inputPins = 1, .outputPins = 1, .blockSize = kBlock});
	engine.meter.setClock (&readFakeNanos);
	engine.root->beginGraphEdit ();
	auto* unit = engine.own (new ChainUnit ("heavy"));
	// A block costs a whole period of the fake clock: the catch-up feeds one
	// kept block a callback (the live one goes behind it: no progress)
	// until the stall rule feeds two.
	auto* costly = engine.own (new CostlyOperator);
	costly->cost = int64 (kBlock) * 1000000000 / 48000;
	unit->addChild (costly);
	engine.root->addChild (unit);
	engine.root->markGraphChanged ();
	engine.root->resumeAllPending ();
	// The stall rule starts after the pace is first measured (at 1024
	// frames, 16 callbacks of 21 ms); the catch-up ends within a second
	// and a half of the wait's begin.
	static_assert (KpxProcessRoot::kHeldStallCallbacks * kBlock * 1000 / 48000 > KpxProcessRoot::kStandSliceMs + 100);
	static_assert ((KpxProcessRoot::kHeldStallCallbacks + kKept) * kBlock * 1000 / 48000 <
	               KpxProcessRoot::kStandCatchUpLimitMs - 500);
	ASSERT_TRUE (engine.driver.start (TestDeviceDriver::kPaced));
	while (engine.driver.countBlocks () < 4)
		FThread::sleep (1);
	engine.root->resumeAllPending (); // the idle step's thread: this one
	engine.root->beginGraphEdit ();
	engine.root->markGraphChanged ();
	const int64 stood = engine.driver.countBlocks ();
	while (engine.driver.countBlocks () < stood + kKept)
		FThread::sleep (1);
	engine.root->resumeAllPending ();
	ASSERT_TRUE (engine.root->isKeepingInput ());
	engine.root->beginGraphEdit (); // waits for the catch-up
	EXPECT_FALSE (engine.root->isKeepingInput ()) << "the wait ended before the catch-up did";
	engine.root->markGraphChanged ();
	engine.root->resumeAllPending ();
	engine.driver.stop ();
}
