#include "core/ftimer.h"

#include "core/iptr.h"
#include "core/runloop.h"

#include <gtest/gtest.h>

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
	explicit Probe (std::string n) : name (std::move (n)) {}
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
