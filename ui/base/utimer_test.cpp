#include "ui/base/utimer.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Logs the tick count and the "Timer" object of every message it receives.
struct TimerTarget : CmObject
{
	std::vector<uint32> times;
	std::vector<CmObject*> timers;
	std::vector<std::string> ids;
	int32 handleMessage (FMessage* message) override
	{
		ids.push_back (message->getId ());
		times.push_back (UController::getTickCount ());
		timers.push_back (message->getCmObject ("Timer", "UTimer"));
		return 1;
	}
};

// Tells when it is destroyed.
struct TracedMessage : FMessage
{
	bool* gone;
	TracedMessage (bool* gone) : FMessage ("Delivered"), gone (gone) {}
	~TracedMessage () override { *gone = true; }
};

// A new traced message as the interface a timer takes over.
FUnknown* traced (bool* gone)
{
	return (new TracedMessage (gone))->asInterface ();
}

struct TimerTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	HeadlessEventHandler& platform = scope.platform ();
	UController controller {1};
	~TimerTest () override { platform.setClock (0); }
};

TEST_F (TimerTest, TicksEveryIntervalUntilCancelledAndRestarts)
{
	TimerTarget target;
	uint32 start = UController::getTickCount ();
	UTimer* timer = new UTimer (&target, 7, 200);
	EXPECT_TRUE (timer->isRunning ());
	platform.advance (650);
	ASSERT_EQ (target.times.size (), 3u);
	for (size_t i = 0; i < 3; i++)
	{
		EXPECT_EQ (UController::ticksBetween (start, target.times[i]), 200 * (int32)(i + 1));
		EXPECT_EQ (target.timers[i], timer);
		EXPECT_EQ (target.ids[i], "Timer");
	}

	EXPECT_TRUE (timer->cancel ());
	EXPECT_FALSE (timer->cancel ());
	EXPECT_FALSE (timer->isRunning ());
	platform.advance (400);
	EXPECT_EQ (target.times.size (), 3u);

	uint32 resumed = UController::getTickCount ();
	EXPECT_TRUE (timer->restart (0)); // the old interval
	platform.advance (210);
	ASSERT_EQ (target.times.size (), 4u);
	EXPECT_EQ (UController::ticksBetween (resumed, target.times[3]), 200);

	uint32 changed = UController::getTickCount ();
	EXPECT_TRUE (timer->restart (50));
	EXPECT_EQ (timer->getInterval (), 50);
	platform.advance (120);
	ASSERT_EQ (target.times.size (), 6u);
	EXPECT_EQ (UController::ticksBetween (changed, target.times[4]), 50);
	EXPECT_EQ (UController::ticksBetween (changed, target.times[5]), 100);

	// A clone runs no timer of its own, so the original's ticks stay single.
	auto copy = adoptPtr (timer->clone ());
	EXPECT_FALSE (copy->isRunning ());
	EXPECT_EQ (copy->getTag (), 7);

	timer->stop (); // ends the platform timer and the owner's reference
	platform.advance (200);
	EXPECT_EQ (target.times.size (), 6u);
}

TEST_F (TimerTest, TimerWithoutTargetTicksSilently)
{
	auto timer = adoptPtr (new UTimer (nullptr, 0, 10));
	platform.advance (50);
	EXPECT_TRUE (timer->isRunning ());
}

TEST (TimerTicks, LaterByDifferenceAcrossTheWrap)
{
	const int32 beforeWrap = 0x7FFFFFFF - 14; // 15 ms before the 31-bit wrap
	struct Case
	{
		int32 a, b;
		bool later;
	};
	const Case cases[] = {
	    {5, beforeWrap, true},
	    {beforeWrap, 5, false},
	    {15, 5, true},
	    {5, 15, false},
	    {5, 5, false},
	    {0x40000000, 0, true},  // exactly half the range: still after
	    {0x40000001, 0, false}, // beyond half: reads as before
	    {0, 0x40000001, true},
	};
	for (const Case& c : cases)
		EXPECT_EQ (UTimer::isLater (c.a, c.b), c.later) << c.a << " vs " << c.b;
}

TEST_F (TimerTest, NowDeadlineAndPastAcrossTheWrap)
{
	platform.setClock (0xFFFFFFF0u);
	EXPECT_EQ (UTimer::now (), 0x7FFFFFF0);
	int32 due = UTimer::deadline (32);
	EXPECT_EQ (due, 0x10);
	EXPECT_FALSE (UTimer::isPast (due));
	platform.sleep (33);
	EXPECT_TRUE (UTimer::isPast (due));
}

// Clock starts: plain, at the 32-bit signed flip, at the 32-bit wrap.
TEST_F (TimerTest, MessageTimerDeliversOnceAfterItsDelayAcrossTheWrap)
{
	for (uint32 startClock : {1000u, 0x7FFFFFC0u, 0xFFFFFFC0u})
	{
		SCOPED_TRACE (startClock);
		platform.setClock (startClock);
		TimerTarget receiver;
		TimerTarget later; // an idle client behind the timer
		bool messageGone = false;
		uint32 start = UController::getTickCount ();
		auto* timer = new UMessageTimer (&receiver, 100, traced (&messageGone), nullptr);
		controller.addIdleClient (&later);
		(void)timer; // the timer ends itself after delivery

		platform.advance (96);
		EXPECT_TRUE (receiver.ids.empty ());
		int32 idleSteps = (int32)later.ids.size ();
		platform.advance (16);
		ASSERT_EQ (receiver.ids.size (), 1u);
		EXPECT_EQ (receiver.ids[0], "Delivered");
		EXPECT_GE (UController::ticksBetween (start, receiver.times[0]), 100);
		EXPECT_LT (UController::ticksBetween (start, receiver.times[0]), 100 + 16);
		EXPECT_TRUE (messageGone);
		// The client behind the one that left heard the same idle step.
		EXPECT_EQ ((int32)later.ids.size (), idleSteps + 1);

		platform.advance (200);
		EXPECT_EQ (receiver.ids.size (), 1u);
		controller.removeIdleClient (&later);
	}
}

TEST_F (TimerTest, ReleasingAPendingMessageTimerCancelsIt)
{
	for (int16 ownership : {CmContainer::kBorrows, CmContainer::kOwns})
	{
		SCOPED_TRACE (ownership);
		auto pending = adoptPtr (new CmArray);
		pending->ownership = ownership;
		TimerTarget receiver;
		bool messageGone = false;
		auto* timer = new UMessageTimer (&receiver, 100, traced (&messageGone), pending.get ());
		ASSERT_EQ (pending->size (), 1);
		if (ownership == CmContainer::kOwns)
			pending->removeAll (); // the list's release is the last
		else
			EXPECT_EQ (timer->release (), 0u);
		EXPECT_FALSE (messageGone); // kept until the next idle step
		platform.advance (16);
		EXPECT_TRUE (messageGone);
		EXPECT_EQ (pending->size (), 0); // no pointer left behind
		platform.advance (200);
		EXPECT_TRUE (receiver.ids.empty ());
	}
}

TEST_F (TimerTest, FiredMessageTimerLeavesAnOwningList)
{
	auto pending = adoptPtr (new CmArray);
	pending->ownership = CmContainer::kOwns;
	TimerTarget receiver;
	bool messageGone = false;
	new UMessageTimer (&receiver, 20, traced (&messageGone), pending.get ());
	platform.advance (40);
	EXPECT_EQ (receiver.ids.size (), 1u);
	EXPECT_EQ (pending->size (), 0);
	EXPECT_TRUE (messageGone);
}

} // namespace
