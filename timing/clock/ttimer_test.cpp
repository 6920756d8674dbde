#include "timing/clock/ttimer.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "timing/clock/thostclock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TickCountingClock : public TClock
{
public:
	using TClock::TClock;
	int32 ticks = 0;
	void tick () override { ticks++; }
};

void sendIdle ()
{
	auto idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	EXPECT_EQ (TTimer::current ()->handleMessage (idle.get ()), 1);
}

} // namespace

TEST (TTimer, StartAndStopAreIdempotentAndThePeriodSetsTheSleep)
{
	TManualHostClock host;
	THostClockScope scope (host);
	auto clock = IPtr<TickCountingClock>::adopt (new TickCountingClock);
	auto timer = IPtr<TTimer>::adopt (new TTimer (clock.get (), 0.01));
	EXPECT_EQ (TTimer::current (), timer.get ());
	EXPECT_TRUE (timer->stop ()); // stopped: nothing
	ASSERT_TRUE (timer->start ());
	TTimerThread* thread = timer->getThread ();
	ASSERT_NE (thread, nullptr);
	EXPECT_EQ (thread->getSleepMs (), 10);
	EXPECT_EQ (timer->getLastTickTime (), 1.0); // set on start from the host clock
	timer->setTime (5.);
	EXPECT_TRUE (timer->start ()); // running: nothing changes
	EXPECT_EQ (timer->getThread (), thread);
	EXPECT_EQ (timer->getTime (), 5.);

	ASSERT_TRUE (timer->setPeriod (0.025)); // restarts with the new sleep
	EXPECT_TRUE (timer->isRunning ());
	EXPECT_EQ (timer->getThread ()->getSleepMs (), 25);
	EXPECT_EQ (timer->getTime (), 0.);

	// On the manual clock the thread never ticks by itself; "Idle" does.
	host.advance (500000000);
	sendIdle ();
	EXPECT_EQ (clock->ticks, 1);
	EXPECT_EQ (timer->getLastTickTime (), 1.5);
	EXPECT_TRUE (timer->stop ()); // joins the waiting thread
	EXPECT_EQ (timer->getThread (), nullptr);
	sendIdle (); // a stopped timer does not tick
	EXPECT_EQ (clock->ticks, 1);

	auto copy = IPtr<TTimer>::adopt (timer->clone ());
	EXPECT_FALSE (copy->isRunning ());
	EXPECT_EQ (copy->getPeriod (), 0.025);
}

TEST (TClock, ClientsKeepDescendingPriorityAndTheirOrder)
{
	TClock owner;
	std::vector<IPtr<TClock>> clients;
	for (int32 priority : {5, 3, 5, 1})
	{
		clients.push_back (IPtr<TClock>::adopt (new TClock));
		clients.back ()->setPriority (priority);
		owner.addClient (clients.back ().get ());
	}
	std::vector<TClock*> order;
	for (TClock* at = owner.getNext (); at; at = at->getNext ())
		order.push_back (at);
	const std::vector<TClock*> expected = {clients[0].get (), clients[2].get (), clients[1].get (), clients[3].get ()};
	EXPECT_EQ (order, expected);
	EXPECT_EQ (owner.getLastTickTime (), 0.); // no timer yet
}

TEST (TClock, StartMakesAndOwnsATimerThatTicksIt)
{
	TManualHostClock host;
	THostClockScope scope (host);
	{
		auto clock = IPtr<TickCountingClock>::adopt (new TickCountingClock (false, 0.02));
		ASSERT_TRUE (clock->start ());
		ASSERT_NE (clock->getTimer (), nullptr);
		EXPECT_TRUE (clock->isRunning ());
		EXPECT_EQ (clock->getTimer ()->getThread ()->getSleepMs (), 20);
		sendIdle ();
		sendIdle ();
		EXPECT_EQ (clock->ticks, 2);
		EXPECT_EQ (clock->getLastTickTime (), 1.0);

		TTime period;
		clock->setPeriodTime (TTime (TTimeDomain::kFrames25, 0, 1.)); // one frame: 40 ms
		EXPECT_EQ (clock->getPeriod (), 0.04);
		EXPECT_EQ (clock->getTimer ()->getThread ()->getSleepMs (), 40);
		clock->getPeriodTime (period);
		EXPECT_EQ (period.getValue (), 0.04);

		auto copy = IPtr<TClock>::adopt (clock->clone ()); // shares the timer, never owns it
		EXPECT_EQ (copy->getTimer (), clock->getTimer ());
		EXPECT_TRUE (clock->stop ());
		EXPECT_FALSE (clock->isRunning ());
	} // the clock deletes the timer it made; the copy leaves it alone
	EXPECT_EQ (TTimer::current (), nullptr);
}
