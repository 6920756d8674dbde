// The event count: a waiter wakes at the signal after the change it waits
// for, gives up at its limit, and sees unsignalled changes at its rechecks.
#include "core/feventcount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (EventCount, WaitersWakeAtTheSignalAfterTheChangeAndGiveUpAtTheLimit)
{
	FEventCount events;
	std::atomic<int32> state {0};
	// Many rounds: a signal that races with a waiter going to sleep is never lost.
	std::thread waiter ([&] {
		for (int32 round = 1; round <= 2000; round++)
			EXPECT_TRUE (events.waitUntil ([&] { return state.load () >= round; }, -1)) << round;
	});
	for (int32 round = 1; round <= 2000; round++)
	{
		state.store (round);
		events.signal ();
	}
	waiter.join ();
	EXPECT_EQ (events.getValue (), 2000);

	EXPECT_FALSE (events.waitUntil ([] { return false; }, 5));
	EXPECT_TRUE (events.waitUntil ([] { return true; }, 0));
}

TEST (EventCount, ARecheckSeesAChangeNobodySignalled)
{
	FEventCount events;
	std::atomic<bool> flag {false};
	std::thread changer ([&] { flag.store (true); });
	EXPECT_TRUE (events.waitUntil ([&] { return flag.load (); }, -1, 1));
	changer.join ();
}
