// The "Timer" thread on the real host clock.
#include "transport/clock/ttimer.h"

#include "core/iptr.h"
#include "transport/clock/thostclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class CountingClock : public TClock
{
public:
	using TClock::TClock;
	// Atomic because the timer's thread counts up while the test's thread reads.
	std::atomic<int32> ticks {0};
	void tick () override { ticks++; }
};

bool waitFor (const std::atomic<int32>& counter, int32 atLeast)
{
	// Gives up after 2000 sleeps of 5 ms, about 10 s at the least, so a timer that never ticks
	// fails the test instead of hanging it.
	for (int i = 0; i < 2000 && counter.load () < atLeast; i++)
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
	return counter.load () >= atLeast;
}

} // namespace

TEST (TTimerThread, TicksOnItsOwnAndStopsWithoutWaitingAPeriod)
{
	auto clock = IPtr<CountingClock>::adopt (new CountingClock (false, 0.005));
	// Ends the test here on failure; the waits below would otherwise run to their limit.
	ASSERT_TRUE (clock->start ());
	EXPECT_TRUE (waitFor (clock->ticks, 3));
	const double first = clock->getLastTickTime ();
	// Counts from the present value, as more than 3 ticks may have passed: at 5 it waits for 6.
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
