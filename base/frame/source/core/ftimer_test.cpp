#include "core/ftimer.h"

#include "core/iptr.h"
#include "core/runloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <thread>
#include <vector>

namespace {

int64 fakeNow = 0; // the fake clock, in nanoseconds

int64 fakeClock ()
{
	return fakeNow;
}

constexpr int64 ms (int64 n)
{
	return n * 1000000;
}

std::vector<std::string> fired;

// A run-loop timer that records its firings and may run an action.
struct Probe : IRunLoopTimer
{
	std::string name;
	std::function<void ()> action;
	bool reentrant = false;
	explicit Probe (std::string n, bool reentrant = false) : name (std::move (n)), reentrant (reentrant) {}
	bool isReentrant () const override { return reentrant; }
	void fire () override
	{
		fired.push_back (name);
		if (action)
			action ();
	}
};

// Advances the fake clock and fires what is due.
void advanceTo (TimerSchedule& schedule, int64 when)
{
	fakeNow = when;
	schedule.fireDue ();
}

// Platform timers on a schedule with the fake clock, installed as the main
// loop for the test and removed again afterwards.
class PlatformTimerTest : public testing::Test
{
protected:
	TimerSchedule schedule{&fakeClock};
	void SetUp () override
	{
		fakeNow = ms (1000);
		fired.clear ();
		RunLoop::setMain (&schedule);
	}
	void TearDown () override { RunLoop::setMain (nullptr); }
	void advance (int64 by) { advanceTo (schedule, fakeNow + by); }
};

struct Callback : ITimerCallback
{
	std::string name;
	Timer* last = nullptr;
	std::function<void ()> action;
	explicit Callback (std::string n = "tick") : name (std::move (n)) {}
	void onTimer (Timer* timer) override
	{
		last = timer;
		fired.push_back (name);
		if (action)
			action ();
	}
};

} // namespace

TEST (TimerScheduleTest, TimersFireInDueOrderOnAFakeClock)
{
	fakeNow = 0;
	fired.clear ();
	TimerSchedule schedule (&fakeClock);
	Probe a ("a"), b ("b"), c ("c");
	ASSERT_TRUE (schedule.addTimer (&a, 16));
	ASSERT_TRUE (schedule.addTimer (&b, 10));
	ASSERT_TRUE (schedule.addTimer (&c, 16)); // due with a, added after it
	EXPECT_FALSE (schedule.addTimer (nullptr, 5));
	EXPECT_EQ (schedule.nextDue (), ms (10));

	advanceTo (schedule, ms (9));
	EXPECT_TRUE (fired.empty ());
	advanceTo (schedule, ms (10));
	advanceTo (schedule, ms (16));
	advanceTo (schedule, ms (20));
	advanceTo (schedule, ms (32)); // b was due at 30, a and c at 32
	EXPECT_EQ (fired, (std::vector<std::string>{"b", "a", "c", "b", "b", "a", "c"}));
	EXPECT_EQ (schedule.nextDue (), ms (40));
}

TEST (TimerScheduleTest, MissedFiringsAreSkippedNotCaughtUp)
{
	fakeNow = 0;
	fired.clear ();
	TimerSchedule schedule (&fakeClock);
	Probe a ("a");
	schedule.addTimer (&a, 16);
	advanceTo (schedule, ms (100)); // due at 16, 32, 48, 64, 80, 96
	EXPECT_EQ (fired.size (), 1u);
	EXPECT_EQ (schedule.nextDue (), ms (112)); // the next boundary after now
	advanceTo (schedule, ms (111));
	EXPECT_EQ (fired.size (), 1u);
	advanceTo (schedule, ms (112));
	EXPECT_EQ (fired.size (), 2u);
}

TEST (TimerScheduleTest, FiringsMayChangeTheScheduleAndNestLoops)
{
	fakeNow = 0;
	fired.clear ();
	TimerSchedule schedule (&fakeClock);
	Probe once ("once"), remover ("remover"), victim ("victim"), nester ("nester"), late ("late");
	schedule.addTimer (&once, 0);
	schedule.addTimer (&remover, 10);
	schedule.addTimer (&victim, 10);
	schedule.addTimer (&nester, 20);
	remover.action = [&]
	{
		schedule.removeTimer (&victim);
		schedule.addTimer (&late, 5);
		remover.action = nullptr;
	};
	// A nested loop (a modal dialog) inside a firing fires the others, never
	// the timer whose firing runs.
	nester.action = [&] { fakeNow = ms (40); schedule.fireDue (); };

	advanceTo (schedule, 0);
	EXPECT_EQ (fired, (std::vector<std::string>{"once"}));
	advanceTo (schedule, ms (10));
	EXPECT_EQ (fired, (std::vector<std::string>{"once", "remover"}));
	EXPECT_EQ (schedule.count (), 3);
	advanceTo (schedule, ms (20));
	// late (due 15), remover and nester (20); inside nester at 40: late (25)
	// and remover (30), each once.
	EXPECT_EQ (fired, (std::vector<std::string>{"once", "remover", "late", "remover", "nester", "late", "remover"}));
	EXPECT_EQ (schedule.nextDue (), ms (40)); // nester's own firing, due again
	schedule.removeTimer (&nester);
	schedule.removeTimer (&nester); // nothing left to remove
	EXPECT_EQ (schedule.count (), 2);
	schedule.addTimer (&late, 100); // scheduled again: replaces its entry
	EXPECT_EQ (schedule.count (), 2);
	EXPECT_EQ (schedule.nextDue (), ms (50));
}

TEST (TimerScheduleTest, ATimerFiredByANestedLoopIsNotFiredAgainByTheOuterPass)
{
	fakeNow = 0;
	fired.clear ();
	TimerSchedule schedule (&fakeClock);
	Probe nester ("nester"), other ("other");
	schedule.addTimer (&nester, 20);
	schedule.addTimer (&other, 20); // due with nester, after it
	nester.action = [&] {
		nester.action = nullptr;
		fakeNow = ms (30);
		schedule.fireDue ();
	};
	advanceTo (schedule, ms (20));
	EXPECT_EQ (fired, (std::vector<std::string>{"nester", "other"}));
	EXPECT_EQ (schedule.nextDue (), ms (40));
}

// A reentrant timer whose firing runs a nested loop (a modal window) keeps
// its schedule there: it fires at its next due time, never at once again,
// and an outer pass that the nested loop overtook does not fire it twice.
// Removed or scheduled anew from inside a nested firing, the outer firings
// end cleanly; a firing that runs two nested loops one after the other gets
// its ticks in both.
TEST (TimerScheduleTest, AReentrantTimerKeepsItsScheduleInALoopNestedInItsFiring)
{
	struct Case
	{
		const char* what;
		// What the timer's nested firing number n (1: the first inside the
		// modal loop) does; the modal loops run from its first firing.
		std::function<void (TimerSchedule&, Probe&, int32 n)> nested;
		int32 modalRuns;       // nested loops the first firing runs in turn
		int32 firingsInside;   // the timer's firings inside them
		int64 nextDueAfter;    // the next due time once all returned
		int32 countAfter;      // timers still scheduled (with "other", due 25, 50, 75, 100)
	};
	const Case cases[] = {
	    {"keeps firing", nullptr, 1, 4, ms (60), 2},
	    {"removed in its nested firing", [] (TimerSchedule& s, Probe& p, int32 n) { if (n == 2) s.removeTimer (&p); }, 1, 2, ms (75), 1},
	    {"scheduled anew in its nested firing",
	     [] (TimerSchedule& s, Probe& p, int32 n) { if (n == 1) s.addTimer (&p, 15); }, 1, 3, ms (65), 2},
	    {"two modal loops in turn", nullptr, 2, 8, ms (100), 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		fakeNow = 0;
		fired.clear ();
		TimerSchedule schedule (&fakeClock);
		Probe watch ("watch", true), other ("other");
		schedule.addTimer (&watch, 10);
		schedule.addTimer (&other, 25);
		int32 depth = 0;
		int32 inside = 0;
		watch.action = [&] {
			if (depth > 0)
			{
				inside++;
				if (c.nested)
					c.nested (schedule, watch, inside);
				return;
			}
			depth++;
			// Each modal loop runs 40 ms in 5 ms steps.
			for (int32 run = 0; run < c.modalRuns; run++)
				for (int32 step = 0; step < 8; step++)
				{
					fakeNow += ms (5);
					schedule.fireDue ();
				}
			depth--;
		};
		advanceTo (schedule, ms (10));
		EXPECT_EQ (inside, c.firingsInside);
		EXPECT_EQ (std::count (fired.begin (), fired.end (), "watch"), c.firingsInside + 1) << "fired once at each due time";
		EXPECT_GE (std::count (fired.begin (), fired.end (), "other"), 1) << "the others keep theirs";
		EXPECT_EQ (schedule.nextDue (), c.nextDueAfter);
		EXPECT_EQ (schedule.count (), c.countAfter);
	}
}

TEST_F (PlatformTimerTest, TicksEveryPeriodWithTheTimer)
{
	EXPECT_EQ (createTimer (nullptr, 16), nullptr);
	Callback callback;
	IPtr<Timer> timer = IPtr<Timer>::adopt (createTimer (&callback, 16));
	ASSERT_TRUE (timer);
	EXPECT_STREQ (timer->getClassName (), "FObject");
	advance (ms (15));
	EXPECT_TRUE (fired.empty ());
	advance (ms (1));
	EXPECT_EQ (fired.size (), 1u);
	EXPECT_EQ (callback.last, timer.get ());
	advance (ms (16));
	EXPECT_EQ (fired.size (), 2u);

	timer->stop ();
	timer->stop ();
	advance (ms (100));
	EXPECT_EQ (fired.size (), 2u);
	EXPECT_EQ (schedule.count (), 0);
}

// A modal window run from a timer's own tick (or from a message its firing
// delivered) sees that timer tick on at its period, until stopped there.
TEST_F (PlatformTimerTest, ATimerTicksOnInAModalLoopRunFromItsOwnTick)
{
	Callback watch ("watch");
	IPtr<Timer> timer = IPtr<Timer>::adopt (createTimer (&watch, 100));
	bool inModal = false;
	int32 ticksInModal = 0;
	watch.action = [&] {
		if (inModal)
		{
			if (++ticksInModal == 3)
				timer->stop ();
			return;
		}
		inModal = true;
		for (int32 step = 0; step < 10; step++) // 500 ms of the modal loop
			advance (ms (50));
		inModal = false;
	};
	advance (ms (100));
	EXPECT_EQ (ticksInModal, 3) << "ticks at 200, 300 and 400 ms inside the modal loop";
	advance (ms (1000));
	EXPECT_EQ (fired.size (), 4u);
	EXPECT_EQ (schedule.count (), 0);
}

TEST_F (PlatformTimerTest, ReleasingTheLastReferenceStopsTheTimer)
{
	Callback callback;
	Timer* timer = createTimer (&callback, 10);
	EXPECT_EQ (schedule.count (), 1);
	timer->release ();
	EXPECT_EQ (schedule.count (), 0);

	// Also from inside its own tick.
	Callback selfReleasing;
	Timer* other = createTimer (&selfReleasing, 10);
	selfReleasing.action = [&] { other->release (); };
	advance (ms (10));
	advance (ms (10));
	EXPECT_EQ (fired.size (), 1u);
	EXPECT_EQ (schedule.count (), 0);
}

TEST_F (PlatformTimerTest, GuardsDropTicksAndNest)
{
	Callback callback;
	IPtr<Timer> timer = IPtr<Timer>::adopt (createTimer (&callback, 10));
	EXPECT_TRUE (timerCallbacksEnabled ());
	{
		TimerGuard outer;
		EXPECT_FALSE (timerCallbacksEnabled ());
		advance (ms (10));
		{
			TimerGuard inner;
			advance (ms (10));
		}
		EXPECT_FALSE (timerCallbacksEnabled ());
		advance (ms (10));
	}
	EXPECT_TRUE (timerCallbacksEnabled ());
	EXPECT_TRUE (fired.empty ()); // dropped, not delayed
	advance (ms (9));
	EXPECT_TRUE (fired.empty ());
	advance (ms (1));
	EXPECT_EQ (fired.size (), 1u);
}

TEST (MainRunLoopTest, TimersRunOnTheLoopOfOurOwn)
{
	fired.clear ();
	RunLoop::setMain (nullptr);
	ASSERT_EQ (RunLoop::main (), &MainRunLoop::instance ());
	MainRunLoop& loop = MainRunLoop::instance ();

	Callback callback;
	int ticks = 0;
	callback.action = [&]
	{
		if (++ticks == 3)
			loop.quit ();
	};
	IPtr<Timer> timer = IPtr<Timer>::adopt (createTimer (&callback, 1));
	ASSERT_TRUE (timer);
	loop.run (); // returns once the third tick asked it to quit
	EXPECT_EQ (ticks, 3);
	timer->stop ();

	// A wake from another thread ends a wait that has no timer to wait for.
	std::thread waker ([&] { loop.wake (); });
	loop.runOnce (-1);
	waker.join ();
	EXPECT_EQ (ticks, 3);
}
