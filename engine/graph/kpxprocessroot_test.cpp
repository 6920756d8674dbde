#include "engine/graph/kpxprocessroot.h"

#include "engine/graph/kpxmultiprocessing.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/testsupport/enginetestenvironment.h"
#include "engine/testsupport/enginetestgraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace EngineTest;

namespace
{
struct RootFixture : ::testing::Test, NodeOwner
{
	Environment environment;
	TestDeviceDriver driver {2, 2, 64, 48000};
	KpxProcessTimer* timer = new KpxProcessTimer;
	KpxLoadMeter meter;
	KpxRootPerformanceAnalyser analyser;
	KpxProcessRoot* root = new KpxProcessRoot;

	void SetUp () override
	{
		environment.driver = &driver;
		root->setTimeServices (timer, &meter, &analyser);
		driver.setProcessor (root);
		driver.setVirtualTime (true);
	}
	void TearDown () override
	{
		driver.stop ();
		driver.setProcessor (nullptr);
		root->release ();
		timer->release ();
		nodes.clear ();
	}
	void everySampleAcrossRebuilds (bool flat);
	/** Activates the root and ends the edit it is born in. */
	void start ()
	{
		root->activate ();
		root->resumeAllPending ();
		root->endGraphEdit ();
	}
	/** input pin 0 -> gain -> output pin 0, in one unit; with flat, the
	 * engine's gain and the unit's flat form (the root's flat schedule). */
	ChainUnit* addChain (float gain, bool flat = false)
	{
		root->beginGraphEdit ();
		auto* unit = own (new ChainUnit);
		unit->flatForm = flat;
		auto* in = own (new InputOperator (driver, 0));
		KpxOperator* op = nullptr;
		if (flat)
		{
			auto* vu = own (new KpxOpGainVu);
			vu->applyArrangements (genericArrangement (1), genericArrangement (1));
			vu->setGain (gain);
			op = vu;
		}
		else
			op = own (new GainOperator (1, gain));
		auto* out = own (new OutputOperator (driver, 0, 1));
		unit->addChild (in);
		unit->addChild (op);
		unit->addChild (out);
		op->connectInput (0, -1, in, 0, -1);
		out->connectInput (0, -1, op, 0, -1);
		root->addChild (unit);
		root->markGraphChanged ();
		root->resumeAllPending ();
		return unit;
	}
};

/** Checks every sample of output pin 0 against gain times the input counter. */
struct CounterCheck
{
	float gain;
	int64 blocks = 0;
	int64 silentBlocks = 0;
	int64 wrong = 0;

	static void observe (void* context, const TestDeviceDriver& driver, int64 position)
	{
		auto& check = *static_cast<CounterCheck*> (context);
		const float* out = driver.getOutputBuffer (0);
		bool silent = true;
		for (int32 i = 0; i < driver.getBlockSize (); i++)
			silent = silent && out[i] == 0;
		check.blocks++;
		if (silent)
		{
			check.silentBlocks++;
			return;
		}
		for (int32 i = 0; i < driver.getBlockSize (); i++)
			if (out[i] != TestDeviceDriver::counterSample (0, position + i) * check.gain)
				check.wrong++;
	}
};
} // namespace

TEST_F (RootFixture, AnswersTheProcessorInterface)
{
	Tirox::IProcessor* processor = nullptr;
	ASSERT_EQ (root->queryInterface (Tirox::IProcessor::iid, reinterpret_cast<void**> (&processor)), kResultOk);
	EXPECT_EQ (processor, static_cast<Tirox::IProcessor*> (root));
	processor->release ();
	EXPECT_STREQ (String (root->getName ()).text8 (), "processing root");
}

TEST_F (RootFixture, ARootBornInItsEditOnlyUpdatesTheClock)
{
	root->activate ();
	root->resumeAllPending ();
	auto* unit = own (new ChainUnit);
	root->beginGraphEdit ();
	root->addChild (unit);
	root->markGraphChanged ();
	root->resumeAllPending ();
	driver.step (3);
	EXPECT_EQ (unit->blocks.load (), 0);
	EXPECT_EQ (timer->getLastDevicePosition (), 128);
	EXPECT_EQ (timer->getSampleTime (), 3 * 64);
	EXPECT_EQ (root->getEditDepth (), 1);

	root->endGraphEdit ();
	driver.step (2);
	EXPECT_EQ (unit->blocks.load (), 2);
	EXPECT_EQ (unit->fadeIns.load (), 1);
}

TEST_F (RootFixture, EditsNestCountAndPayOwedEnds)
{
	start ();
	EXPECT_EQ (root->getEditDepth (), 0);
	EXPECT_EQ (root->beginGraphEdit (), 1); // the device is stopped: no wait
	EXPECT_EQ (root->beginGraphEdit (), 2);
	EXPECT_EQ (root->beginGraphEdit (), 3);
	root->endGraphEdit ();
	EXPECT_TRUE (root->isStoppedForEdit ());
	root->markGraphChanged ();
	root->markGraphChanged ();
	// A mark made while the ends are paid stays owed.
	bool marked = false;
	environment.onWaitForContext = [&] {
		if (!marked)
			root->markGraphChanged ();
		marked = true;
	};
	root->resumeAllPending ();
	EXPECT_EQ (root->getEditDepth (), 0);
	EXPECT_FALSE (root->isStoppedForEdit ());
	EXPECT_EQ (root->getPendingEnds (), 1);

	// An end too many leaves the depth at 0 (the owed one is paid here).
	root->resumeAllPending ();
	EXPECT_EQ (root->getEditDepth (), 0);
	EXPECT_EQ (root->getPendingEnds (), 0);
}

TEST_F (RootFixture, RebuildRequestsOpenAnEditOnlyWhenNoneIsOpen)
{
	start ();
	root->beginGraphEdit ();
	root->requestRebuild ();
	EXPECT_EQ (root->getEditDepth (), 1);
	EXPECT_EQ (root->getPendingEnds (), 0);
	root->endGraphEdit ();

	root->requestRebuild ();
	EXPECT_EQ (root->getEditDepth (), 1);
	EXPECT_EQ (root->getPendingEnds (), 1);
	root->resumeAllPending ();
	EXPECT_EQ (root->getEditDepth (), 0);
}

TEST_F (RootFixture, SliceSizesCapAtFiveMilliseconds)
{
	struct Case
	{
		int32 block;
		double rate;
		int32 slice;
	};
	const Case cases[] = {{512, 44100, 220}, {128, 44100, 128}, {1024, 48000, 240}, {64, 44100, 64}};
	environment.driver = nullptr;
	for (const Case& c : cases)
	{
		environment.blockSize = c.block;
		environment.sampleRate = c.rate;
		root->activate ();
		root->resumeAllPending ();
		EXPECT_EQ (root->getBlockSize (), c.block);
		EXPECT_EQ (root->getSliceSize (), c.slice) << c.block << " at " << c.rate;
		EXPECT_DOUBLE_EQ (root->getBlockInverse (), 1.0 / c.block);
	}
	// With no device layer the block is 64.
	KpxEngineEnvironment* mine = KpxEngineEnvironment::install (nullptr);
	root->activate ();
	root->resumeAllPending ();
	EXPECT_EQ (root->getBlockSize (), 64);
	KpxEngineEnvironment::install (mine);
}

TEST_F (RootFixture, EverySampleOfAChainComesOutAtItsPositionAcrossRebuilds)
{
	everySampleAcrossRebuilds (false);
}

TEST_F (RootFixture, EverySampleOfAFlatChainComesOutAtItsPositionAcrossRebuilds)
{
	everySampleAcrossRebuilds (true);
	EXPECT_GT (root->countFlatBlocks (), 0);
}

namespace
{
/** A load meter's clock that never moves: every block fed costs nothing,
 * so a catch-up feeds its most a callback whatever the machine's load. */
int64 frozenNanos ()
{
	return 0;
}
} // namespace

void RootFixture::everySampleAcrossRebuilds (bool flat)
{
	// How many kept blocks a callback feeds follows their measured cost; on
	// the real clock a loaded machine (a sanitizer build beside other jobs)
	// fed one a callback and was still behind after the run. The sample
	// check below wants each block where it belongs, not the machine's
	// speed: the cost-driven counts have their own tests on a fake clock.
	struct FrozenClock
	{
		KpxLoadMeter& meter;
		explicit FrozenClock (KpxLoadMeter& m) : meter (m) { meter.setClock (&frozenNanos); }
		~FrozenClock () { meter.setClock (nullptr); }
	} frozen {meter};
	// The engine's gain runs the sample kernels: made here when not yet.
	struct Kernels
	{
		bool made = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
		~Kernels ()
		{
			if (made)
				stopPrimitiveModules ();
		}
	} kernels;
	start ();
	addChain (0.5f, flat);
	CounterCheck check {0.5f};
	driver.setBlockObserver (&CounterCheck::observe, &check);
	// Callbacks while the graph is stopped, and while the edit's end waits for
	// the process context: their input is kept and fed afterwards, so engine
	// time follows the device frame for frame; also when the clock is tied
	// anew meanwhile (the transport starting at a position of its own during
	// the edit). The device plays silence while the engine catches up (one
	// to eight blocks a callback, as many as have time, the live one behind
	// the kept ones), then the live block: never a late one.
	struct Stop
	{
		int32 editBlocks;
		int32 contextBlocks;
		bool tiedAnew;
	};
	int32 silent = 0;
	for (Stop stop : {Stop {0, 0, false}, Stop {3, 0, false}, Stop {0, 2, false}, Stop {3, 2, false},
	                  Stop {3, 0, true}, Stop {3, 2, true}})
	{
		SCOPED_TRACE (testing::Message () << stop.editBlocks << " + " << stop.contextBlocks << " tied anew "
		                                  << stop.tiedAnew);
		driver.step (10);
		int64 before = root->getBlockSamplePosition ();
		EXPECT_EQ (before, driver.getDevicePosition ());
		root->beginGraphEdit ();
		root->markGraphChanged ();
		if (stop.tiedAnew)
			timer->setReference (0.0, -1.0);
		driver.step (stop.editBlocks);
		environment.onWaitForContext = [&] { driver.step (stop.contextBlocks); };
		root->resumeAllPending ();
		environment.onWaitForContext = nullptr;
		silent += stop.editBlocks + stop.contextBlocks;
		// Callbacks that catch up, at the most and the fewest blocks each.
		auto catchingUp = [&] (int32 perCallback) {
			int32 callbacks = 0;
			for (int32 behind = stop.editBlocks + stop.contextBlocks + 1; behind > perCallback;
			     behind -= perCallback - 1)
				callbacks++;
			return callbacks;
		};
		driver.step (10);
		EXPECT_EQ (root->getBlockSamplePosition (), driver.getDevicePosition ());
		EXPECT_GE (check.silentBlocks, silent + catchingUp (KpxProcessRoot::kHeldBlocksPerCallback));
		// The fewest: one a callback until the stall rule feeds two.
		EXPECT_LE (check.silentBlocks, silent + KpxProcessRoot::kHeldStallCallbacks + catchingUp (2));
		silent = int32 (check.silentBlocks);
		EXPECT_EQ (check.wrong, 0);
	}
}

namespace
{
/** The fake time each callback took, and the silent (catching-up) ones. */
struct CallbackTimes
{
	CounterCheck check {0.5f};
	int64 before = 0;
	int64 longest = 0;
	int64 longestSilent = 0; ///< before the stall rule (see stallAfter)
	int32 silentSeen = 0;
	int32 stallAfter = 1 << 30;

	static void observe (void* context, const TestDeviceDriver& driver, int64 position)
	{
		auto& times = *static_cast<CallbackTimes*> (context);
		const int64 silentBefore = times.check.silentBlocks;
		CounterCheck::observe (&times.check, driver, position);
		const int64 took = fakeNanos.load () - times.before;
		times.before = fakeNanos.load ();
		times.longest = std::max (times.longest, took);
		if (times.check.silentBlocks > silentBefore && times.silentSeen++ < times.stallAfter)
			times.longestSilent = std::max (times.longestSilent, took);
	}
};
/** The catch-up tests' graph on the fake clock: a chain and a unit of one
 * CostlyOperator, running. */
CostlyOperator* startCatchUpGraph (RootFixture& fixture)
{
	fixture.meter.setClock (&readFakeNanos);
	fixture.start ();
	fixture.addChain (0.5f);
	fixture.root->beginGraphEdit ();
	auto* unit = fixture.own (new ChainUnit);
	auto* costly = fixture.own (new CostlyOperator);
	unit->addChild (costly);
	fixture.root->addChild (unit);
	fixture.root->markGraphChanged ();
	fixture.root->resumeAllPending ();
	return costly;
}
} // namespace

// After an edit, the kept blocks are fed within most of the period from the
// cycle's start (the callback's, less what the driver says had gone of the
// period before it; the next block timed as the longest so far), at least
// one a callback: a backlog drains over several callbacks, none of them
// late, every sample where it belongs. A graph so heavy that only one fits
// is fed two a callback after kHeldStallCallbacks callbacks without
// progress.
TEST_F (RootFixture, CatchingUpAfterAnEditKeepsEachCallbackWithinItsBudget)
{
	CostlyOperator* costly = startCatchUpGraph (*this);
	const int64 period = 64 * int64 (1000000000) / 48000;
	const auto budget = static_cast<int64> (period * KpxProcessRoot::kHeldFeedShare);
	struct Case
	{
		double share; ///< a block's cost in periods
		int32 perCallback;
		bool stalls;
		double elapsed = 0; ///< the period gone before the callback
	};
	constexpr int32 kKept = 12;
	for (Case c : {Case {0.05, 8, false}, Case {0.2, 3, false}, Case {0.3, 2, false}, Case {0.6, 1, true},
	               Case {0.2, 2, false, 0.3}, Case {0.3, 1, true, 0.3}})
	{
		SCOPED_TRACE (testing::Message () << c.share << " of a period a block, " << c.elapsed << " gone before");
		costly->cost = static_cast<int64> (period * c.share);
		const auto elapsed = static_cast<int64> (period * c.elapsed);
		driver.setCycleElapsed (elapsed);
		driver.step (3);
		root->beginGraphEdit ();
		root->markGraphChanged ();
		driver.step (kKept);
		root->resumeAllPending ();
		CallbackTimes times;
		times.before = fakeNanos.load ();
		times.stallAfter = c.stalls ? KpxProcessRoot::kHeldStallCallbacks : 1 << 30;
		driver.setBlockObserver (&CallbackTimes::observe, &times);
		driver.step (60);
		driver.setBlockObserver (nullptr, nullptr);
		EXPECT_EQ (root->getBlockSamplePosition (), driver.getDevicePosition ());
		EXPECT_EQ (times.check.wrong, 0);
		// The live block joins the kept ones: a callback gains perCallback - 1.
		int32 catching = c.stalls ? KpxProcessRoot::kHeldStallCallbacks : 0;
		for (int32 behind = kKept + 1; behind > std::max (c.perCallback, 2); behind -= std::max (c.perCallback, 2) - 1)
			catching++;
		EXPECT_EQ (times.check.silentBlocks, catching);
		EXPECT_LE (times.longestSilent + elapsed, budget);
		if (!c.stalls) {
			EXPECT_LE (times.longest + elapsed, budget);
		}
	}
	driver.setCycleElapsed (0);
	meter.setClock (nullptr);
}

// Stops one after the other, each ended on its own (as the idle steps end
// them while a progress window passes events between a job's edits), on a
// graph that catches up no faster than the device delivers: each new stop
// waits until the engine has fed what the one before kept, so the kept
// blocks never pile up past the hold (12 stops of 0.4 s, 4.8 s kept in
// all against the 4 s hold: the backlog overflowed it, a gap in every take).
TEST_F (RootFixture, StopsEndedOneByOneLetTheEngineCatchUpBetweenThem)
{
	CostlyOperator* costly = startCatchUpGraph (*this);
	costly->cost = int64 (64) * 1000000000 / 48000 * 6 / 10; // one kept block a callback beside the live one
	CounterCheck check {0.5f};
	driver.setBlockObserver (&CounterCheck::observe, &check);
	driver.setVirtualTime (false);
	ASSERT_TRUE (driver.start (TestDeviceDriver::kPaced));
	while (root->countProcessedBlocks () < 10)
		std::this_thread::sleep_for (std::chrono::milliseconds (1));
	root->resumeAllPending (); // the idle step's thread: this one
	const int64 overflows = root->countHoldOverflows ();
	const int64 held = root->countHeldBlocks ();
	for (int32 i = 0; i < 12; i++)
	{
		root->beginGraphEdit ();
		root->markGraphChanged ();
		std::this_thread::sleep_for (std::chrono::milliseconds (400));
		root->resumeAllPending ();
	}
	while (root->isKeepingInput ())
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
	driver.stop ();
	driver.setBlockObserver (nullptr, nullptr);
	EXPECT_GT (root->countHeldBlocks () - held, 12 * 48000 / 64 / 10) << "the stops kept the input";
	EXPECT_EQ (root->countHoldOverflows (), overflows) << "no block past the hold";
	EXPECT_EQ (check.wrong, 0);
	meter.setClock (nullptr);
}

// Blocks that differ (every fourth costs five times the others): the
// catch-up times the next block as the dearest it has fed so far, from
// earlier callbacks too, so from its second callback on none runs past the
// budget (timed by the callback's own blocks alone, three cheap ones let a
// dear one in, 0.8 of the period); every sample still where it belongs.
// The first block after the edit is a cheap one: that one, run cold, times
// only its own callback (see CatchingUpTimesTheWarmBlocksNotTheColdFirst),
// so a dear one there would be learnt again at the next dear block.
TEST_F (RootFixture, CatchingUpRemembersItsDearestBlockAcrossCallbacks)
{
	CostlyOperator* costly = startCatchUpGraph (*this);
	const int64 period = 64 * int64 (1000000000) / 48000;
	const auto budget = static_cast<int64> (period * KpxProcessRoot::kHeldFeedShare);
	costly->cost = period / 10;
	costly->dearCost = period / 2;
	costly->dearEvery = 4;
	driver.step (2);
	root->beginGraphEdit ();
	root->markGraphChanged ();
	driver.step (24);
	root->resumeAllPending ();
	struct Times
	{
		CounterCheck check {0.5f};
		int64 before = 0;
		std::vector<int64> took;
		static void observe (void* context, const TestDeviceDriver& driver, int64 position)
		{
			auto& times = *static_cast<Times*> (context);
			CounterCheck::observe (&times.check, driver, position);
			times.took.push_back (fakeNanos.load () - times.before);
			times.before = fakeNanos.load ();
		}
	} times;
	times.took.reserve (64);
	times.before = fakeNanos.load ();
	driver.setBlockObserver (&Times::observe, &times);
	driver.step (60);
	driver.setBlockObserver (nullptr, nullptr);
	EXPECT_EQ (root->getBlockSamplePosition (), driver.getDevicePosition ());
	EXPECT_EQ (times.check.wrong, 0);
	EXPECT_GT (times.check.silentBlocks, 5);
	for (size_t i = 1; i < times.took.size (); i++)
		EXPECT_LE (times.took[i], budget) << "callback " << i;
	meter.setClock (nullptr);
}

// The first block after an edit runs the rebuilt graph cold (here three
// times the others): it times the rest of its own callback, not the rest
// of the catch-up, which feeds the warm blocks as many as fit (timed by
// it, one a callback, no progress until the stall rule) and catches up
// within a few callbacks, none past the budget.
TEST_F (RootFixture, CatchingUpTimesTheWarmBlocksNotTheColdFirst)
{
	CostlyOperator* costly = startCatchUpGraph (*this);
	const int64 period = 64 * int64 (1000000000) / 48000;
	const auto budget = static_cast<int64> (period * KpxProcessRoot::kHeldFeedShare);
	costly->cost = period / 5;
	driver.step (3);
	root->beginGraphEdit ();
	root->markGraphChanged ();
	driver.step (12);
	costly->onceCost = period * 3 / 5;
	root->resumeAllPending ();
	CallbackTimes times;
	times.before = fakeNanos.load ();
	driver.setBlockObserver (&CallbackTimes::observe, &times);
	driver.step (40);
	driver.setBlockObserver (nullptr, nullptr);
	EXPECT_EQ (root->getBlockSamplePosition (), driver.getDevicePosition ());
	EXPECT_EQ (times.check.wrong, 0);
	// One callback for the cold block, then three a callback (two gained):
	// the 13 kept ones (12 and the first live) in 1 + 5 silent callbacks,
	// the sixth ending with its live block.
	EXPECT_EQ (times.check.silentBlocks, 6);
	EXPECT_LE (times.longest, budget);
	meter.setClock (nullptr);
}

namespace
{
/** Notes the song position every block sees (audio thread; room made first). */
class PositionProbe : public KpxOperator
{
public:
	PositionProbe () : KpxOperator ("position probe")
	{
		setInputBusCount (0);
		setOutputArrangement (0, genericArrangement (1));
		seen.reserve (1024);
	}
	bool process () override
	{
		if (seen.size () < seen.capacity ())
			seen.push_back (root->getSamplePosition (true));
		return true;
	}
	std::vector<int64> seen;
};
} // namespace

// Kept blocks fed after an edit see the song position they came at (disk
// tracks play where their input was), block after block, across the edit
// and the callbacks that catch up; the transport's readers elsewhere see
// the device's time.
TEST_F (RootFixture, KeptBlocksPlayWhereTheyCame)
{
	// The plug-ins' process context hears the same positions.
	struct ContextPositions : IKpxProcessContextSource
	{
		void updateProcessContext (bool, int64, int64 position, double, double) override
		{
			if (seen.size () < seen.capacity ())
				seen.push_back (position);
		}
		bool waitForProcessContext (int32) override { return true; }
		std::vector<int64> seen;
	} context;
	context.seen.reserve (62);
	struct Installed
	{
		IKpxProcessContextSource* previous;
		~Installed () { KpxEngineEnvironment::setProcessContextSource (previous); }
	} installed {KpxEngineEnvironment::setProcessContextSource (&context)};
	start ();
	timer->setReference (0.0, 0.0); // tied, as a started transport ties it
	root->beginGraphEdit ();
	auto* unit = own (new ChainUnit);
	auto* probe = own (new PositionProbe);
	unit->addChild (probe);
	root->addChild (unit);
	root->markGraphChanged ();
	root->resumeAllPending ();
	driver.step (10);
	root->beginGraphEdit ();
	driver.step (12);
	root->markGraphChanged ();
	root->resumeAllPending ();
	EXPECT_EQ (root->getSamplePosition (true), timer->getSampleTime ());
	driver.step (40); // caught up even at the stall rule's pace
	ASSERT_EQ (probe->seen.size (), 62u);
	for (size_t i = 1; i < probe->seen.size (); i++)
		EXPECT_EQ (probe->seen[i] - probe->seen[i - 1], 64) << i;
	EXPECT_EQ (probe->seen.back (), timer->getSampleTime ());
	EXPECT_EQ (context.seen, probe->seen);
}

TEST_F (RootFixture, FadesInAfterARebuildAndOutBeforeAStop)
{
	start ();
	ChainUnit* unit = addChain (1);
	driver.step (1);
	EXPECT_EQ (unit->fadeIns.load (), 1);
	driver.step (1);
	EXPECT_EQ (unit->fadeIns.load (), 1);

	// The device runs and has called: the edit asks for a fade-out and waits for it.
	environment.driver = nullptr;
	environment.deviceRunning = true;
	std::thread editor ([&] { root->beginGraphEdit (); });
	while (unit->fadeOuts.load () == 0)
		driver.step (1);
	editor.join ();
	EXPECT_EQ (unit->fadeOuts.load (), 1);
	EXPECT_TRUE (root->isFadedOut ());
	int64 blocks = unit->blocks.load ();
	driver.step (2);
	EXPECT_EQ (unit->blocks.load (), blocks);
	root->markGraphChanged ();
	root->resumeAllPending ();
	// The callbacks of the edit were held: the engine catches up with them
	// first, as many a callback as its time budget allows (fewer on a loaded
	// machine), and fades in at the live block. Waited for on that state,
	// never on a count of callbacks; one fade-in all the same. Where the
	// budget lets one block a callback through, the engine gains nothing
	// until kHeldStallCallbacks such callbacks passed, then a block a
	// callback: the bound is generous (eight callbacks failed in a run
	// beside other tests).
	for (int32 step = 0; step < 2000 && unit->fadeIns.load () < 2; step++)
		driver.step (1);
	EXPECT_EQ (unit->fadeIns.load (), 2);
	environment.deviceRunning = false;
}

TEST_F (RootFixture, OfflineModeSilencesTheCallbackAndRendersOnRequest)
{
	start ();
	ChainUnit* unit = addChain (1);
	root->setOfflineMode (true);
	root->resumeAllPending ();
	EXPECT_EQ (unit->getProcessMode (), 2);
	EXPECT_TRUE (root->isClockValid ());
	int64 clock = timer->getLastDevicePosition ();
	driver.step (2);
	EXPECT_EQ (unit->blocks.load (), 0);
	EXPECT_EQ (timer->getLastDevicePosition (), clock);
	EXPECT_TRUE (root->processOfflineBlock ());
	EXPECT_TRUE (root->processOfflineBlock ());
	EXPECT_EQ (unit->blocks.load (), 2);
	EXPECT_EQ (root->getOfflinePosition (), 128);
	EXPECT_EQ (root->getSamplePosition (), 128);
	root->setOfflineMode (false);
	root->resumeAllPending ();
	EXPECT_EQ (unit->getProcessMode (), 0);
}

TEST_F (RootFixture, WorkerCountsFollowTheProcessors)
{
	struct Case
	{
		int32 processors;
		int32 available;
		bool reserve;
		int32 workers;
	};
	const Case cases[] = {{8, 8, true, 6}, {40, 40, false, 31}, {2, 2, true, 0}, {4, 2, false, 1}, {1, 1, false, 0}};
	for (const Case& c : cases)
	{
		auto* fresh = new KpxProcessRoot;
		environment.processors = c.processors;
		environment.available = c.available;
		fresh->setReserveCpu (c.reserve);
		fresh->setMultiprocessing (true);
		EXPECT_EQ (fresh->getWorkerCount (), c.workers) << c.processors;
		EXPECT_EQ (fresh->isMultiprocessing (), c.workers > 0);
		EXPECT_EQ (environment.workerMode.load (), c.workers > 0 ? 0 : -1);
		for (int32 i = 0; i < fresh->getWorkerCount (); i++)
		{
			std::string expected = "KPX Realtime Slave " + std::to_string (i + 1);
			EXPECT_STREQ (String (fresh->getWorker (i)->getName ()).text8 (), expected.c_str ());
		}
		fresh->release ();
	}
}

TEST_F (RootFixture, ASinkOfTwoUnitsWaitsBehindOneBarrierRun)
{
	environment.processors = 3;
	environment.available = 3;
	start ();
	root->setMultiprocessing (true);
	root->resumeAllPending ();
	ASSERT_EQ (root->getWorkerCount (), 2);
	root->beginGraphEdit ();
	auto* a = own (new ChainUnit ("a"));
	auto* b = own (new ChainUnit ("b"));
	auto* c = own (new ChainUnit ("c"));
	a->feeds (c);
	b->feeds (c);
	root->addChild (a);
	root->addChild (b);
	root->addChild (c);
	root->markGraphChanged ();
	root->resumeAllPending ();

	const auto& s = root->getSchedule ();
	ASSERT_EQ (s.size (), 9u);
	EXPECT_FALSE (s[0]->isBarrier ());
	EXPECT_FALSE (s[1]->isBarrier ());
	EXPECT_TRUE ((s[0] == a && s[1] == b) || (s[0] == b && s[1] == a));
	for (int32 i = 2; i < 5; i++)
		EXPECT_EQ (s[i], s[2]);
	EXPECT_TRUE (s[2]->isBarrier ());
	EXPECT_EQ (s[5], c);
	for (int32 i = 6; i < 9; i++)
		EXPECT_EQ (s[i], root->getEndBarrier ());
	EXPECT_EQ (static_cast<KpxMpBarrierProcess*> (s[2])->getJobTarget (), 2);
	EXPECT_EQ (root->getEndBarrier ()->getJobTarget (), 1);
	EXPECT_EQ (root->getEndBarrier ()->countClones (), 7);
}

TEST_F (RootFixture, ThinningKeepsOnlyTheBarriersAProcessorNeeds)
{
	// Three processors: a unit, a run, a unit, a run, a unit, the end run.
	NodeOwner units;
	auto* first = units.own (new KpxMpBarrierProcess ("first", 3));
	auto* second = units.own (new KpxMpBarrierProcess ("second", 3));
	auto* end = units.own (new KpxMpBarrierProcess ("end", 3));
	KpxProcessUnit* a = units.own (new ChainUnit ("a"));
	KpxProcessUnit* b = units.own (new ChainUnit ("b"));
	KpxProcessUnit* c = units.own (new ChainUnit ("c"));
	std::vector<KpxProcessUnit*> s {a, first, first, first, b, second, second, second, c, end, end, end};
	KpxProcessRoot::mergeBarriers (s, end);
	std::vector<KpxProcessUnit*> expected {a, first, first, first, b, second, c, end, end, end};
	EXPECT_EQ (s, expected);
	EXPECT_EQ (first->getParticipants (), 3);
	EXPECT_EQ (second->getParticipants (), 1);
	EXPECT_EQ (end->getParticipants (), 3);

	KpxProcessor p0 (0, 8), p1 (1, 8), p2 (2, 8);
	KpxProcessRoot::distributeSchedule (s, {&p0, &p1, &p2}, 8);
	ASSERT_EQ (p0.countGroups (), 3);
	EXPECT_EQ (first->getJobTarget (), 1);
	// Processors 1 and 2 pass the first barrier, skip the second group and
	// meet again at the end.
	for (KpxProcessor* p : {&p1, &p2})
	{
		EXPECT_EQ (p->getSlotBarrier (0, 0), first);
		EXPECT_EQ (p->getSlotBarrier (3, 0), first->getClone (2));
		EXPECT_EQ (p->getSlotBarrier (0, 1), nullptr);
		EXPECT_EQ (p->countJobs (1), 0);
		EXPECT_EQ (p->getSlotBarrier (0, 2), end);
	}
	EXPECT_EQ (p0.getSlotBarrier (0, 1), second);
	EXPECT_EQ (p0.countJobs (0), 1);
	EXPECT_EQ (p0.countJobs (1), 1);
	EXPECT_EQ (p0.countJobs (2), 1);

	// A processor with no barrier in a group neither runs nor steals its
	// jobs: with only group 1 (barrier of one participant) processor 1
	// has nothing to do in it.
	units.nodes.clear ();
}

TEST_F (RootFixture, DeactivationsNestAndOnlyTheLastActivateRebuildsTheBuffers)
{
	start ();
	ChainUnit* unit = addChain (1);
	root->deactivate ();
	root->deactivate ();
	root->activate ();
	root->resumeAllPending ();
	EXPECT_EQ (root->getEditDepth (), 0);
	EXPECT_EQ (root->getBlockSize (), 64);
	environment.driver = nullptr;
	environment.blockSize = 256;
	root->activate ();
	root->resumeAllPending ();
	EXPECT_EQ (root->getBlockSize (), 256);
	EXPECT_NE (root->getSilenceBuffer (), nullptr);
	for (int32 i = 0; i < 256; i++)
		ASSERT_EQ (root->getSilenceBuffer ()[i], 0.0f);
	EXPECT_EQ (unit->getBlockSize (), 256);
	root->setPowerAssertion (true);
	EXPECT_TRUE (root->isPowerAssertion ());
	root->setPowerAssertion (false);
	EXPECT_FALSE (root->isPowerAssertion ());
}

// The losses of frames a device's server never delivered are kept as the
// latest ones, each with the engine position of the block after it: a long
// session's later xruns are placed as its first ones were. Only the first
// 256 since the root began were kept, so after them a take's pre-record
// could not tell the losses it held.
TEST_F (RootFixture, TheLatestLossesOfFramesNeverDeliveredAreKept)
{
	start ();
	constexpr int64 kLosses = 3 * KpxProcessRoot::kUnseenKept / 2;
	for (int64 i = 0; i < kLosses; i++)
	{
		driver.leaveUnseen (i + 1);
		driver.step (2);
	}
	ASSERT_EQ (root->countUnseenLosses (), kLosses);
	for (int64 i = 0; i < kLosses; i++)
	{
		SCOPED_TRACE (i);
		int64 position = -1, frames = -1;
		const bool kept = root->readUnseenLoss (i, position, frames);
		EXPECT_EQ (kept, i > kLosses - KpxProcessRoot::kUnseenKept);
		if (kept)
		{
			EXPECT_EQ (position, 2 * 64 * i);
			EXPECT_EQ (frames, i + 1);
		}
	}
	int64 position = 0, frames = 0;
	EXPECT_FALSE (root->readUnseenLoss (kLosses, position, frames)) << "none yet";
}
