// The transport ticking on its own "Timer" thread while the main thread
// requests, changes locators, adds and removes tasks, wake-ups and
// listeners, and replaces the tempo and signature tracks.
#include "transport/tgtransport.h"

#include "core/iptr.h"
#include "timing/clock/thostclock.h"
#include "timing/tprojecttime.h"
#include "timing/time/ttempotracks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class Counting : public ITransport, public IWakeup
{
public:
	std::atomic<int32> starts {0}, stops {0}, locates {0}, wakes {0}, jumps {0};
	bool start () override { return ++starts > 0; }
	bool stop () override { return ++stops > 0; }
	bool locate (const TTime&) override { return ++locates > 0; }
	bool setCycle (const TTime&, const TTime&) override { return true; }
	bool positionChanged () override { return ++jumps > 0; }
	void onWakeup (int32, double, double) override { wakes++; }
};

template <class Condition> bool waitUntil (Condition condition)
{
	for (int i = 0; i < 1000 && !condition (); i++)
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
	return condition ();
}

} // namespace

TEST (TGTransportThreads, TicksWhileTheMainThreadChangesEverything)
{
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	Counting listener;
	transport->addListener (&listener);
	ASSERT_TRUE (transport->startClock ());
	TTask* clockTask = transport->addTask (&listener, 1, true, true, 0.005);
	transport->setCycle (TTime (secondsDomain, 0.), TTime (secondsDomain, 0.1));
	transport->setCycleSwitch (true);
	transport->locate (TTime (secondsDomain, 0.));
	transport->start ();
	EXPECT_TRUE (waitUntil ([&] { return listener.jumps.load () >= 2; })); // cycled twice

	std::vector<Counting> extras (4);
	for (int round = 0; round < 20; round++)
	{
		Counting& extra = extras[round % 4];
		transport->addListener (&extra);
		TTask* task = transport->addTask (&extra, 2, true, false, 0.01);
		TWakeup* wakeup = transport->addWakeup (&extra, 3, round % 2 == 0, transport->getEternalTime () + 0.01);
		std::this_thread::sleep_for (std::chrono::milliseconds (2));
		transport->removeWakeup (wakeup);
		transport->removeTask (task);
		transport->removeListener (&extra);
		(void)transport->getPositionSeconds ();
		(void)TEternalToProjectTransformer::instance ().transformTime (secondsDomain, transport->getEternalTime ());
	}
	transport->setCycleSwitch (false);
	transport->stop ();
	transport->waitForCommands ();
	EXPECT_TRUE (waitUntil ([&] { return transport->getPlayState () == TGTransport::kStopped; }));
	EXPECT_EQ (listener.starts.load (), 1);
	EXPECT_EQ (listener.stops.load (), 1);
	EXPECT_GT (listener.wakes.load (), 0);
	transport->removeTask (clockTask);
	transport->stopClock ();
	transport->removeListener (&listener);
}

// While the main thread holds the command lock (a driver switch opening the
// new driver holds it), the clock thread keeps ticking: the queued start
// waits, and runs on the first tick after the lock is given back.
TEST (TGTransportThreads, TheClockNeverWaitsOnAHeldCommandLock)
{
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	Counting listener;
	transport->addListener (&listener);
	TTask* task = transport->addTask (&listener, 1, true, true, 0.005);
	ASSERT_TRUE (transport->startClock ());
	FLock& commands = transport->getCommandLock ();
	commands.lock ();
	transport->start ();
	const int32 woken = listener.wakes.load ();
	EXPECT_TRUE (waitUntil ([&] { return listener.wakes.load () >= woken + 5; })) << "the clock ticks on";
	EXPECT_EQ (listener.starts.load (), 0) << "the start waits for the lock";
	EXPECT_TRUE (transport->hasPendingCommands ());
	commands.unlock ();
	EXPECT_TRUE (waitUntil ([&] { return !transport->hasPendingCommands (); }));
	EXPECT_TRUE (waitUntil ([&] { return transport->getPlayState () != TGTransport::kStopped; }));
	transport->stop ();
	transport->removeTask (task);
	transport->removeListener (&listener);
	transport->stopClock ();
}

// The tracks replaced in a loop while the transport plays (a project
// closing, its tempo track replaced): the tick reads them for the musical
// position at every step, and a task the tick runs asks the transport's
// conversions as the metronome and the clock generator do; another thread
// brings the musical position up to date. Each track the
// transport lets go is freed at once (it holds the last reference): a tick
// still reading it would be a use after free. The tick holds the task lock
// throughout, and setTracks swaps the tracks under it; the update took no
// lock and read a track being released.
TEST (TGTransportThreads, TracksReplacedWhileTheTransportPlays)
{
	struct Converting : IWakeup
	{
		TGTransport* transport = nullptr;
		std::atomic<int32> wakes {0};
		void onWakeup (int32, double, double) override
		{
			const double ticks = transport->secondsToTicks (transport->getPositionSeconds ());
			int32 numerator = 0, denominator = 0;
			transport->getSignatureAt (ticks, numerator, denominator);
			(void)transport->ticksToSeconds (ticks + transport->getTempoAt (ticks));
			wakes++;
		}
	};
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	Converting converting;
	converting.transport = transport.get ();
	ASSERT_TRUE (transport->startClock ());
	TTask* clockTask = transport->addTask (&converting, 1, true, true, 0.002);
	TTask* musicalTask = transport->addTask (&converting, 2, false, false, 10.);
	transport->locate (TTime (secondsDomain, 0.));
	transport->start ();
	EXPECT_TRUE (waitUntil ([&] { return transport->getPlayState () == TGTransport::kRunning; }));

	// Another thread brings the musical position up to date meanwhile.
	std::atomic<bool> done {false};
	std::thread updater ([&] {
		while (!done.load ())
		{
			transport->updateMusicalPosition ();
		}
	});
	for (int round = 0; round < 3000; round++)
	{
		if (round % 3 == 2)
			transport->setTracks (nullptr, nullptr); // the defaults come back
		else
		{
			auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (60.f + float (round)));
			transport->setTracks (tempo.get (), nullptr);
		}
		(void)transport->getMusicalPosition ();
	}
	EXPECT_EQ (transport->getPlayState (), TGTransport::kRunning) << "played throughout";
	done.store (true);
	updater.join ();
	const int32 woken = converting.wakes.load ();
	EXPECT_TRUE (waitUntil ([&] { return converting.wakes.load () > woken; })) << "the tick goes on";
	transport->stop ();
	transport->waitForCommands ();
	EXPECT_TRUE (waitUntil ([&] { return transport->getPlayState () == TGTransport::kStopped; }));
	transport->removeTask (musicalTask);
	transport->removeTask (clockTask);
	transport->stopClock ();
}

namespace {

// The host clock the wait polls by: each of its sleeps is counted, and its
// time stands still until the test lets it run, so the wait's 5 s cannot
// run out while the test holds a command under way.
class WaitWatch : public TManualHostClock
{
public:
	std::atomic<int32> sleeps {0};
	std::atomic<bool> running {false};
	void sleep (int32 ms) override
	{
		sleeps++;
		if (running.load ())
			TManualHostClock::sleep (ms);
		else
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
	}
};

// A listener that holds the drain inside the locate it carries out until
// the gate opens.
struct HeldLocate : Counting
{
	std::atomic<bool> gate {true}, inside {false};
	bool locate (const TTime& time) override
	{
		inside.store (true);
		while (gate.load ())
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		return Counting::locate (time);
	}
};

} // namespace

// A drain takes a command off the queue before it carries it out: while a
// locate is under way the queue is already empty, and only
// hasCommandsUnderWay says the transport is not done with it (a wait on
// the queue alone let the export read the position before a locate had
// landed).
TEST (TGTransportThreads, ACommandUnderWayCountsUntilItWasCarriedOut)
{
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	HeldLocate held;
	transport->addListener (&held);
	transport->locate (TTime (secondsDomain, 2.));
	EXPECT_TRUE (transport->hasPendingCommands ());
	EXPECT_TRUE (transport->hasCommandsUnderWay ());
	std::thread drain ([&] { transport->runPendingCommands (); });
	const bool inside = waitUntil ([&] { return held.inside.load (); });
	EXPECT_TRUE (inside) << "the drain carries the locate out";
	EXPECT_FALSE (transport->hasPendingCommands ()) << "taken off the queue";
	EXPECT_TRUE (transport->hasCommandsUnderWay ()) << "still under way";
	held.gate.store (false);
	drain.join ();
	EXPECT_FALSE (transport->hasCommandsUnderWay ());
	EXPECT_EQ (transport->getPositionSeconds (), 2.);
	EXPECT_EQ (held.locates.load (), 1);
	transport->removeListener (&held);
}

// The callers of waitForCommands read the position next (Fade In to Cursor,
// the close of a project): a wait on another thread lasts while a drain
// carries a locate out, though the queue is empty by then, and returns once
// it was carried out. Without a drain finishing it still gives up after its
// 5 s (host clock), as before.
TEST (TGTransportThreads, AWaitLastsWhileAnotherThreadCarriesACommandOut)
{
	for (const bool drainEnds : {true, false})
	{
		SCOPED_TRACE (drainEnds ? "the drain ends" : "the drain is held past the limit");
		auto transport = IPtr<TGTransport>::adopt (new TGTransport);
		WaitWatch clock;
		THostClockScope scope (clock);
		clock.running.store (!drainEnds);
		HeldLocate held;
		transport->addListener (&held);
		transport->locate (TTime (secondsDomain, 2.));
		std::atomic<bool> drained {false};
		std::thread drain ([&] {
			transport->runPendingCommands ();
			drained.store (true);
			clock.running.store (true); // a wait that never ended may give up now
		});
		ASSERT_TRUE (waitUntil ([&] { return held.inside.load (); })) << "the drain carries the locate out";
		ASSERT_FALSE (transport->hasPendingCommands ()) << "taken off the queue";
		std::atomic<bool> returned {false};
		std::atomic<int32> locatesSeen {-1};
		std::thread waiter ([&] {
			transport->waitForCommands ();
			locatesSeen.store (held.locates.load ());
			returned.store (true);
		});
		// The waiter either returned (the fault) or polls.
		EXPECT_TRUE (waitUntil ([&] { return returned.load () || clock.sleeps.load () > 0; }));
		if (!drainEnds)
		{
			EXPECT_TRUE (waitUntil ([&] { return returned.load (); })) << "gave up after its 5 s";
		}
		held.gate.store (false);
		waiter.join ();
		drain.join ();
		if (drainEnds)
		{
			EXPECT_EQ (locatesSeen.load (), 1) << "returned only once the locate was carried out";
			EXPECT_EQ (transport->getPositionSeconds (), 2.);
		}
		else
		{
			EXPECT_EQ (locatesSeen.load (), 0) << "returned at its limit, the locate still held";
		}
		transport->removeListener (&held);
	}
}

// A wait from inside a drain on the same thread (a listener the locate
// tells) returns at once, with a start still queued behind the locate: only
// that drain carries it out, after the listener returned.
TEST (TGTransportThreads, AWaitInsideTheTransportsOwnDrainReturnsAtOnce)
{
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	WaitWatch clock;
	THostClockScope scope (clock);
	clock.running.store (true);
	struct WaitingListener : Counting
	{
		TGTransport* transport = nullptr;
		int32 sleptInside = -1;
		WaitWatch* clock = nullptr;
		bool locate (const TTime& time) override
		{
			const int32 before = clock->sleeps.load ();
			transport->waitForCommands ();
			sleptInside = clock->sleeps.load () - before;
			return Counting::locate (time);
		}
	} listener;
	listener.transport = transport.get ();
	listener.clock = &clock;
	transport->addListener (&listener);
	transport->locate (TTime (secondsDomain, 1.));
	transport->start ();
	std::thread drain ([&] { transport->runPendingCommands (); });
	drain.join ();
	EXPECT_EQ (listener.sleptInside, 0) << "did not wait for its own drain";
	EXPECT_EQ (listener.starts.load (), 1) << "the drain carried the start out after it";
	EXPECT_FALSE (transport->hasCommandsUnderWay ());
	transport->removeListener (&listener);
}

// A wait made by a thread that holds the task lock outside a drain keeps
// every drain out, the tick's too: a main-thread change under lockTasks
// carries the queue out itself, and a tick task (inside the tick, whose
// stepping a drain must not change) returns at once and says it could not
// wait, the locate carried out by the next tick. Before, both polled while
// nothing could drain: here the host clock stands still, so they never
// returned until the test let its time run out.
TEST (TGTransportThreads, AWaitUnderTheTaskLockNeverWaitsForADrainItKeepsOut)
{
	struct TickTask : IWakeup
	{
		TGTransport* transport = nullptr;
		std::atomic<int32> waits {0};
		std::atomic<int32> met {-1};
		void onWakeup (int32, double, double) override
		{
			if (waits++ > 0)
				return;
			transport->locate (TTime (secondsDomain, 3.));
			met.store (transport->waitForCommands () ? 1 : 0);
		}
	};
	for (const bool inTick : {false, true})
	{
		SCOPED_TRACE (inTick ? "a tick task" : "a change under lockTasks");
		auto transport = IPtr<TGTransport>::adopt (new TGTransport);
		WaitWatch clock;
		THostClockScope scope (clock);
		TickTask task;
		task.transport = transport.get ();
		TTask* added = inTick ? transport->addTask (&task, 1, true, true, 0.) : nullptr;
		std::atomic<bool> returned {false};
		std::thread holder ([&] {
			if (inTick)
				transport->onClockTick ();
			else
			{
				transport->lockTasks ();
				transport->locate (TTime (secondsDomain, 3.));
				task.met.store (transport->waitForCommands () ? 1 : 0);
				transport->unlockTasks ();
			}
			returned.store (true);
		});
		const bool returnedAtOnce = waitUntil ([&] { return returned.load (); });
		clock.running.store (true); // a wait that never ended gives up now
		holder.join ();
		EXPECT_TRUE (returnedAtOnce) << "did not wait for a drain it keeps out";
		EXPECT_EQ (clock.sleeps.load (), 0) << "never polled";
		if (inTick)
		{
			EXPECT_EQ (task.met.load (), 0) << "says the wait was not met";
			EXPECT_TRUE (transport->hasPendingCommands ()) << "the locate waits for the next tick";
			transport->onClockTick ();
			transport->removeTask (added);
		}
		else
			EXPECT_EQ (task.met.load (), 1) << "carried the locate out itself";
		EXPECT_FALSE (transport->hasCommandsUnderWay ());
		EXPECT_EQ (transport->getPositionSeconds (), 3.);
	}
}
