// The "Timer" thread on the real host clock.
#include "timing/clock/ttimer.h"

#include "core/iptr.h"
#include "timing/clock/thostclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class CountingClock : public TClock
{
public:
	using TClock::TClock;
	std::atomic<int32> ticks {0};
	void tick () override { ticks++; }
};

bool waitFor (const std::atomic<int32>& counter, int32 atLeast)
{
	for (int i = 0; i < 2000 && counter.load () < atLeast; i++)
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
	return counter.load () >= atLeast;
}

// Stops its own clock from inside its first tick; with freeOnTick it also
// drops the last reference to itself there, freeing the timer it owns.
class SelfStoppingClock : public TClock
{
public:
	SelfStoppingClock (bool freeOnTick) : TClock (false, 0.002), freeOnTick (freeOnTick) {}
	std::atomic<int32>* ticks = nullptr;
	bool freeOnTick;
	bool stoppedOnce = false;
	void tick () override
	{
		std::atomic<int32>* counter = ticks;
		if (stoppedOnce)
		{
			counter->fetch_add (1);
			return;
		}
		stoppedOnce = true;
		stop ();
		const bool freeNow = freeOnTick;
		// Counted last: once the test sees the tick it may free this clock.
		counter->fetch_add (1);
		if (freeNow)
			release ();
	}
};

} // namespace

TEST (TTimerThread, TicksOnItsOwnAndStopsWithoutWaitingAPeriod)
{
	auto clock = IPtr<CountingClock>::adopt (new CountingClock (false, 0.005));
	ASSERT_TRUE (clock->start ());
	EXPECT_TRUE (waitFor (clock->ticks, 3));
	const double first = clock->getLastTickTime ();
	EXPECT_TRUE (waitFor (clock->ticks, clock->ticks.load () + 1));
	EXPECT_GT (clock->getLastTickTime (), first);

	// A long period: stopping wakes the thread instead of waiting it out.
	clock->setPeriod (3600.);
	EXPECT_TRUE (clock->getTimer ()->isRunning ());
	EXPECT_TRUE (clock->stop ());
	const int32 after = clock->ticks.load ();
	std::this_thread::sleep_for (std::chrono::milliseconds (20));
	EXPECT_EQ (clock->ticks.load (), after);
}

TEST (TTimerThread, ATickMayStopAndFreeItsOwnTimer)
{
	for (bool freeOnTick : {false, true})
	{
		std::atomic<int32> ticks {0};
		auto* clock = new SelfStoppingClock (freeOnTick);
		clock->ticks = &ticks;
		ASSERT_TRUE (clock->start ());
		EXPECT_TRUE (waitFor (ticks, 1));
		std::this_thread::sleep_for (std::chrono::milliseconds (20));
		EXPECT_EQ (ticks.load (), 1); // stopped for good
		if (!freeOnTick)
		{
			EXPECT_FALSE (clock->getTimer ()->isRunning ());
			EXPECT_TRUE (clock->start ()); // a fresh thread
			// Stopped before the last release: a running timer would tick a
			// clock whose derived part is already being destroyed.
			EXPECT_TRUE (clock->stop ());
			clock->release ();
		}
	}
}
