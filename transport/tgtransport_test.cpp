#include "transport/tgtransport.h"

#include "timing/tprojecttime.h"
#include "timing/time/ttempotracks.h"
#include "transport/transport_testsupport.h"
#include "vdtest/sameaddress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using transporttest::EventLog;
using transporttest::Rig;

namespace {

using Events = std::vector<std::string>;

TTime seconds (double value)
{
	return TTime (secondsDomain, value);
}

// The transport device's side, with a switchable record lock and record switch.
class DeviceLink : public ITransportDeviceLink
{
public:
	bool recordLock = false;
	bool record = false;
	bool sync = false;
	double linked = -1;
	int32 refreshes = 0;
	TTime requested;

	DeviceLink () { TGTransport::setDeviceLink (this); }
	~DeviceLink () { TGTransport::setDeviceLink (nullptr); }
	bool isRecordLocked () override { return recordLock; }
	bool isRecordOn () override { return record; }
	bool isSyncActive () override { return sync; }
	double getMaximumTime () override { return 1800.; }
	bool hasStartFlag () override { return false; }
	void getRequestedPosition (TTime& position) override { position.assign (requested); }
	void setLinkedValue (double value) override { linked = value; }
	void refreshTimeFormats () override { refreshes++; }
};

// Listens to the transport and records from it.
struct Listening
{
	Rig& rig;
	EventLog log;
	explicit Listening (Rig& rig) : rig (rig)
	{
		rig.transport->addListener (&log);
		rig.transport->addRecordListener (&log);
	}
	~Listening ()
	{
		rig.transport->removeListener (&log);
		rig.transport->removeRecordListener (&log);
	}
};

// Located at a position and started; runs until the transport runs.
void play (Rig& rig, double from)
{
	rig.transport->locate (seconds (from));
	rig.transport->start ();
	rig.runUntil (rig.now () + 0.3);
	ASSERT_EQ (rig.transport->getPlayState (), TGTransport::kRunning);
}

} // namespace

TEST (TGTransport, LocateStartAndStopBroadcastInOrder)
{
	Rig rig;
	Listening listening (rig);
	EventLog& log = listening.log;
	rig.transport->locate (seconds (2.));
	EXPECT_TRUE (log.events.empty ()); // requests wait for the tick
	EXPECT_TRUE (rig.transport->hasPendingCommands ());
	rig.tickAt (1.01);
	EXPECT_EQ (log.events, (Events{"prepare 2000", "locate 2000", "located"}));
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kLocated);
	EXPECT_EQ (rig.transport->getPositionSeconds (), 2.);
	EXPECT_EQ (rig.transport->getMusicalPosition (), 1920.); // 120 bpm

	log.clear ();
	rig.transport->start ();
	rig.tickAt (1.02);
	EXPECT_EQ (log.events, (Events{"start"}));
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kStarted);
	// The start runs at the host time of the tick before plus the latency (0.2 s).
	rig.tickAt (1.2);
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kStarted);
	rig.tickAt (1.21);
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kRunning);
	rig.runUntil (2.21);
	EXPECT_NEAR (rig.transport->getPositionSeconds (), 3., 1e-9);
	EXPECT_NEAR (rig.transport->getEternalTime (), 3., 1e-9);
	EXPECT_NEAR (rig.transport->getMusicalPosition (), 2880., 1e-6);

	rig.transport->stop ();
	rig.tickAt (2.23);
	EXPECT_EQ (log.events, (Events{"start", "stop"}));
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kStopped);
	const double stoppedAt = rig.transport->getPositionSeconds ();
	rig.runUntil (2.5);
	EXPECT_EQ (rig.transport->getPositionSeconds (), stoppedAt);
}

TEST (TGTransport, StartLatencyComesFromTheListeners)
{
	Rig rig;
	rig.transport->start ();
	EXPECT_DOUBLE_EQ (rig.transport->getLatency (), 0.2);
	EventLog a, b;
	a.latency = 0.05;
	b.latency = 0.3;
	rig.transport->addListener (&a);
	rig.transport->addListener (&b);
	rig.transport->start ();
	EXPECT_DOUBLE_EQ (rig.transport->getLatency (), 0.4);
	rig.transport->removeListener (&a);
	rig.transport->removeListener (&b);
}

TEST (TGTransport, OnlyTheLatestOfQueuedLocatesIsReached)
{
	Rig rig;
	Listening listening (rig);
	rig.transport->locate (seconds (1.));
	rig.transport->locate (seconds (5.));
	rig.tickAt (1.01);
	EXPECT_EQ (listening.log.events, (Events{"prepare 5000", "locate 5000", "located"}));
	EXPECT_EQ (rig.transport->getPositionSeconds (), 5.);

	// Locating to where it is located already is skipped: nothing is queued
	// for it, and a start after it starts there.
	listening.log.clear ();
	rig.transport->locate (seconds (5.));
	EXPECT_FALSE (rig.transport->hasPendingCommands ());
	EXPECT_EQ (rig.transport->getRequestedState (), TGTransport::kLocated);
	rig.tickAt (1.02);
	EXPECT_TRUE (listening.log.events.empty ());
	rig.transport->start ();
	rig.tickAt (1.03);
	EXPECT_EQ (listening.log.events, (Events{"start"}));

	// A start still queued or under way is no place to stand: the same
	// locate then stops it there.
	rig.transport->stop ();
	rig.transport->locate (seconds (5.));
	rig.tickAt (1.04);
	rig.transport->start ();
	rig.transport->locate (seconds (5.));
	EXPECT_TRUE (rig.transport->hasPendingCommands ());
	rig.tickAt (1.05);
	EXPECT_LT (rig.transport->getPlayState (), TGTransport::kStarted);
	EXPECT_EQ (rig.transport->getPositionSeconds (), 5.);
}

TEST (TGTransport, StartWhileStoppedLocatesToThePositionFirst)
{
	Rig rig;
	Listening listening (rig);
	play (rig, 3.);
	rig.transport->stop ();
	rig.tickAt (rig.now () + 0.01);
	const double at = rig.transport->getPositionSeconds ();
	listening.log.clear ();
	rig.transport->start (); // stopped, not located: stop, locate (position), start
	rig.tickAt (rig.now () + 0.01);
	const std::string where = EventLog::text (at);
	EXPECT_EQ (listening.log.events, (Events{"prepare " + where, "locate " + where, "located", "start"}));
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kStarted);
	EXPECT_EQ (rig.transport->getPositionSeconds (), at);
}

TEST (TGTransport, RecordLockRefusesStopAndPunchOut)
{
	Rig rig;
	DeviceLink device;
	Listening listening (rig);
	play (rig, 0.);
	device.recordLock = true;
	EXPECT_FALSE (rig.transport->stop ());
	EXPECT_FALSE (rig.transport->requestPunchOut ());
	rig.transport->start (); // a restart would need a stop: dropped, not repeated for ever
	rig.tickAt (rig.now () + 0.01);
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kRunning);
	EXPECT_EQ (listening.log.count ("stop"), 0);
	device.recordLock = false;
	EXPECT_TRUE (rig.transport->stop ());
	rig.tickAt (rig.now () + 0.01);
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kStopped);
}

TEST (TGTransport, PunchesInAndOutInOrder)
{
	Rig rig;
	DeviceLink device;
	Listening listening (rig);
	EventLog& log = listening.log;
	play (rig, 0.);
	log.clear ();
	rig.transport->requestPunchIn ();
	EXPECT_EQ (device.linked, 0.);
	rig.tickAt (rig.now () + 0.01);
	const double eternal = rig.transport->getEternalTime ();
	ASSERT_EQ (log.events.size (), 1u);
	EXPECT_TRUE (rig.transport->isRecording ());

	// A locate while recording punches out at the eternal time before it moves.
	log.clear ();
	rig.transport->locate (seconds (10.));
	rig.tickAt (rig.now () + 0.01);
	ASSERT_GE (log.events.size (), 2u);
	EXPECT_EQ (log.events[0], "punch out " + EventLog::text (eternal));
	EXPECT_EQ (log.events[1], "stop");
	EXPECT_FALSE (rig.transport->isRecording ());
	EXPECT_EQ (log.events.back (), "located");

	// Punch points are standing wake-ups at their times.
	log.clear ();
	rig.transport->setPunchInTime (seconds (10.5));
	rig.transport->setPunchOutTime (seconds (10.7));
	rig.transport->setPunchInEnabled (true);
	rig.transport->setPunchOutEnabled (true);
	EXPECT_TRUE (rig.transport->isPunchInEnabled ());
	rig.transport->start ();
	rig.runUntil (rig.now () + 1.2);
	EXPECT_EQ (log.events, (Events{"start", "punch in 10500", "punch out 10700"}));
	EXPECT_FALSE (rig.transport->isRecording ());

	// Outside mode 0 there is no punching in.
	rig.transport->setTransportMode (ITransport::kExternal);
	EXPECT_FALSE (rig.transport->punchIn (1.));
	EXPECT_FALSE (rig.transport->isRecording ());
	rig.transport->setTransportMode (ITransport::kInternal);
}

// A stop in place whose tick came only after the transport stepped on (a
// loaded machine, or the queue held): the transport stays where the stop
// punched out, so a recording on from there begins where the takes end.
// Located where it stood at the press, the next punch-in lay a tick
// inside the takes just cut.
TEST (TGTransport, AStopInPlaceStaysWhereItsPunchOutCame)
{
	Rig rig;
	DeviceLink device;
	Listening listening (rig);
	EventLog& log = listening.log;
	play (rig, 0.);
	rig.transport->requestPunchIn ();
	rig.runUntil (rig.now () + 0.5);
	ASSERT_TRUE (rig.transport->isRecording ());
	const double pressed = rig.transport->getPositionSeconds ();
	log.clear ();
	rig.transport->stopInPlace ();
	{
		// Another thread holds the queue: the ticks step on, draining nothing.
		std::atomic<bool> held {false};
		std::atomic<bool> release {false};
		std::thread holder ([&] {
			FGuard hold (rig.transport->getCommandLock ());
			held.store (true);
			while (!release.load ())
				std::this_thread::sleep_for (std::chrono::milliseconds (1));
		});
		while (!held.load ())
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		rig.runUntil (rig.now () + 0.05);
		release.store (true);
		holder.join ();
	}
	ASSERT_TRUE (rig.transport->isRecording ());
	rig.tickAt (rig.now () + 0.01);
	const double stoppedAt = rig.transport->getPositionSeconds ();
	EXPECT_GT (stoppedAt, pressed + 0.04);
	ASSERT_FALSE (log.events.empty ());
	EXPECT_EQ (log.events[0], "punch out " + EventLog::text (stoppedAt));
	EXPECT_FALSE (rig.transport->isRecording ());
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kLocated);
	EXPECT_EQ (rig.transport->getLocateTarget (), stoppedAt);
	EXPECT_EQ (rig.transport->getEternalTime (), stoppedAt);

	// A locate asked for after it wins.
	play (rig, 2.);
	rig.transport->stopInPlace ();
	rig.transport->locate (seconds (7.));
	rig.tickAt (rig.now () + 0.01);
	EXPECT_EQ (rig.transport->getPositionSeconds (), 7.);
	EXPECT_EQ (rig.transport->getLocateTarget (), 7.);
}

// The record key while the engine stands still for a change of its graph:
// the queued punch-in waits for the hold (the transport does not roll),
// then punches in where the transport stands and the transport starts anew
// from then; a hold that does not end lets the punch-in go after its limit.
TEST (TGTransport, AQueuedPunchInWaitsForItsHoldThenStartsAnew)
{
	struct Hold : IRecordStartHold
	{
		bool holds = true;
		bool holdsRecordStart () override { return holds; }
	} hold;
	Rig rig;
	DeviceLink device;
	Listening listening (rig);
	rig.transport->setRecordStartHold (&hold);
	rig.transport->locate (seconds (2.));
	rig.tickAt (rig.now () + 0.01);
	listening.log.clear ();
	rig.transport->start ();
	rig.transport->requestPunchIn ();
	rig.runUntil (rig.now () + 0.5);
	EXPECT_FALSE (rig.transport->isRecording ());
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kStarted);
	EXPECT_EQ (rig.transport->getPositionSeconds (), 2.);
	EXPECT_EQ (rig.transport->countHeldRecordStarts (), 1);
	EXPECT_EQ (listening.log.events, (Events{"start"}));

	hold.holds = false;
	rig.tickAt (rig.now () + 0.01);
	EXPECT_TRUE (rig.transport->isRecording ());
	EXPECT_EQ (listening.log.events, (Events{"start", "punch in 2000"}));
	// Tied anew at the release: it rolls a start latency later, from 2 s.
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kStarted);
	rig.runUntil (rig.now () + 0.3);
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kRunning);
	EXPECT_LT (rig.transport->getPositionSeconds (), 2.15);
	EXPECT_EQ (rig.transport->countHeldRecordStarts (), 1);

	// A hold that does not end: the punch-in goes after the limit.
	rig.transport->stop ();
	rig.transport->locate (seconds (2.));
	rig.tickAt (rig.now () + 0.01);
	hold.holds = true;
	rig.transport->start ();
	rig.transport->requestPunchIn ();
	rig.runUntil (rig.now () + TGTransport::kRecordStartHoldLimit - 0.1);
	EXPECT_FALSE (rig.transport->isRecording ());
	rig.runUntil (rig.now () + 0.2);
	EXPECT_TRUE (rig.transport->isRecording ());
	EXPECT_EQ (rig.transport->countHeldRecordStarts (), 2);
	rig.transport->setRecordStartHold (nullptr);
}

// After a lap of the cycle continuous time runs ahead of the position: a
// punch point (a project time) reaches the record listeners as the
// continuous time at which the position passed it.
TEST (TGTransport, APunchPointAfterACycleLapIsHeardInContinuousTime)
{
	Rig rig;
	Listening listening (rig);
	rig.transport->setCycle (seconds (2.), seconds (4.));
	rig.transport->setCycleSwitch (true);
	play (rig, 3.);
	rig.runUntil (rig.now () + 1.2); // past 4 s: the position is back near 2 s
	ASSERT_TRUE (rig.transport->isCycleActive ());
	ASSERT_LT (rig.transport->getPositionSeconds (), 3.);
	const double lead = rig.transport->getEternalTime () - rig.transport->getPositionSeconds ();
	EXPECT_NEAR (lead, 2., 1e-9);
	listening.log.clear ();
	rig.transport->setPunchInTime (seconds (3.));
	rig.transport->setPunchInEnabled (true);
	rig.runUntil (rig.now () + 1.);
	EXPECT_EQ (listening.log.count ("punch in " + EventLog::text (3. + lead)), 1)
	    << testing::PrintToString (listening.log.events);
	rig.transport->stop ();
	rig.runUntil (rig.now () + 0.1);
}

TEST (TGTransport, StopsByItselfAndLocatesToTheStopTime)
{
	Rig rig;
	Listening listening (rig);
	play (rig, 9.);
	rig.transport->setStopTime (true, 10.);
	rig.runUntil (rig.now () + 1.5);
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kLocated);
	EXPECT_EQ (rig.transport->getPositionSeconds (), 10.);
	EXPECT_EQ (listening.log.count ("stop"), 1);
	EXPECT_EQ (listening.log.events.back (), "located");
}

TEST (TGTransport, CycleJumpsBackAndEternalTimeRunsOn)
{
	Rig rig;
	Listening listening (rig);
	rig.transport->setCycle (seconds (4.), seconds (8.));
	rig.transport->setCycleSwitch (true);
	listening.log.clear ();
	play (rig, 7.9);
	double highest = 0;
	for (int i = 0; i < 30; i++)
	{
		rig.tickAt (rig.now () + 0.01);
		highest = std::max (highest, rig.transport->getPositionSeconds ());
	}
	EXPECT_LE (highest, 8.);
	EXPECT_GT (rig.transport->getEternalTime (), 8.);
	EXPECT_GE (rig.transport->getPositionSeconds (), 4.);
	EXPECT_LT (rig.transport->getPositionSeconds (), 5.);
	EXPECT_EQ (listening.log.count ("jump"), 1);
	EXPECT_NEAR (rig.transport->getEternalTime () - rig.transport->getPositionSeconds (), 4., 1e-9);
}

TEST (TGTransport, DisplayDomainFollowsTheSampleRate)
{
	Rig rig (false);
	DeviceLink device;
	rig.transport->setSampleRate (48000.);
	rig.transport->setDisplayTimeFormat (TTimeDomain::kSamples);
	EXPECT_EQ (rig.transport->getDisplayDomain ().getPeriod (), 1. / 48000.);
	rig.transport->setSampleRate (96000.);
	EXPECT_EQ (rig.transport->getDisplayDomain ().getPeriod (), 1. / 96000.);
	EXPECT_EQ (device.refreshes, 1);
	rig.transport->setDisplayTimeFormat (TTimeDomain::kTicks);
	EXPECT_TRUE (rig.transport->getDisplayDomain ().isMusical ());
	EXPECT_EQ (rig.transport->getDisplayDomain ().getTempoTrack (), rig.transport->getTempoTrack ());

	// Tracks handed over replace the defaults; none brings defaults back.
	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (60.f));
	rig.transport->setTracks (tempo.get (), nullptr);
	EXPECT_EQ (rig.transport->getTempoTrack (), static_cast<ITempoTrack*> (tempo.get ()));
	EXPECT_EQ (rig.transport->secondsToTicks (1.), 480.);
	EXPECT_EQ (rig.transport->getDisplayDomain ().getTempoTrack (), static_cast<ITempoTrack*> (tempo.get ()));
	int32 numerator = 0, denominator = 0;
	rig.transport->getSignatureAt (100., numerator, denominator);
	EXPECT_EQ (numerator * 10 + denominator, 44);
	rig.transport->setTracks (nullptr, nullptr);
	EXPECT_NE (rig.transport->getTempoTrack (), static_cast<ITempoTrack*> (tempo.get ()));
	EXPECT_EQ (rig.transport->getTempoAt (0.), 120.f);
}

TEST (TGTransport, TasksFollowTheirClocks)
{
	Rig rig;
	EventLog target;
	TTask* playTime = rig.transport->addTask (&target, 1, true, false, 0.1);
	TTask* onClock = rig.transport->addTask (&target, 2, true, true, 0.01);
	rig.transport->locateNow (seconds (1.05));
	EXPECT_NEAR (playTime->next, 1.0, 1e-12); // aligned to the last period boundary

	// The clock task runs on every tick, also while stopped.
	target.clear ();
	rig.runUntil (rig.now () + 0.05);
	EXPECT_EQ (target.count ("wake 1 1050"), 0);
	int32 clockCalls = 0;
	for (const std::string& e : target.events)
		clockCalls += e.rfind ("wake 2 ", 0) == 0 ? 1 : 0;
	EXPECT_GE (clockCalls, 4);

	// Once running, the first tick fires it at its eternal time, and the next
	// due time follows that time rather than the grid.
	rig.transport->start ();
	while (rig.transport->getPlayState () != TGTransport::kRunning)
		rig.tickAt (rig.now () + 0.01);
	target.clear ();
	rig.tickAt (rig.now () + 0.01);
	const double firstFired = rig.transport->getEternalTime ();
	EXPECT_GE (firstFired, 1.05);
	EXPECT_EQ (target.count ("wake 1 " + EventLog::text (firstFired)), 1);
	EXPECT_EQ (playTime->next, firstFired + 0.1);

	// Rescheduled: due at the next tick.
	rig.tickAt (rig.now () + 0.01);
	target.clear ();
	rig.transport->rescheduleTask (playTime, 0.5);
	rig.tickAt (rig.now () + 0.01);
	const double now = rig.transport->getEternalTime ();
	EXPECT_EQ (target.count ("wake 1 " + EventLog::text (now)), 1);
	EXPECT_EQ (playTime->next, now + 0.5);

	EXPECT_TRUE (rig.transport->removeTask (playTime));
	EXPECT_TRUE (rig.transport->removeTask (onClock));
	EXPECT_FALSE (rig.transport->removeTask (nullptr));
}

TEST (TGTransport, WakeupsFireInTimeOrderAndOneShotsOnce)
{
	Rig rig;
	EventLog target;
	rig.transport->addWakeup (&target, 7, false, 1.3);
	rig.transport->addWakeup (&target, 1, true, 1.2);
	rig.transport->addWakeup (&target, 2, true, 1.2); // same time: after the first
	rig.transport->addWakeup (&target, 3, false, 1.25);
	rig.transport->locateNow (seconds (1.));
	rig.transport->start ();
	rig.runUntil (rig.now () + 0.8);
	EXPECT_EQ (target.events, (Events{"wake 1 1200", "wake 2 1200", "wake 3 1250", "wake 7 1300"}));

	// Standing wake-ups fire again only after a locate resets the walk.
	target.clear ();
	rig.transport->stop ();
	rig.tickAt (rig.now () + 0.01);
	rig.transport->locate (seconds (1.));
	rig.transport->start ();
	rig.runUntil (rig.now () + 0.8);
	EXPECT_EQ (target.events, (Events{"wake 3 1250", "wake 7 1300"}));
}

TEST (TGTransport, CallbacksMayRemoveTheirOwnTasksAndWakeups)
{
	Rig rig;
	struct SelfRemover : IWakeup
	{
		TGTransport* transport = nullptr;
		TTask* task = nullptr;
		TTask* other = nullptr;
		TWakeup* wakeup = nullptr;
		TWakeup* nextWakeup = nullptr;
		int32 calls = 0;
		void onWakeup (int32 id, double, double) override
		{
			calls++;
			if (id == 1)
			{
				transport->removeTask (task);
				transport->removeTask (other);
			}
			else if (id == 3)
			{
				transport->removeWakeup (wakeup);
				transport->removeWakeup (nextWakeup);
			}
		}
	} remover;
	remover.transport = rig.transport.get ();
	remover.task = rig.transport->addTask (&remover, 1, true, true, 0.01);
	remover.other = rig.transport->addTask (&remover, 2, true, true, 0.01);
	remover.wakeup = rig.transport->addWakeup (&remover, 3, false, 1.2);
	remover.nextWakeup = rig.transport->addWakeup (&remover, 4, false, 1.2);
	rig.runUntil (rig.now () + 0.05);
	EXPECT_EQ (remover.calls, 1); // task 1 removed itself and task 2 before it ran
	rig.transport->locateNow (seconds (1.));
	rig.transport->start ();
	rig.runUntil (rig.now () + 0.6);
	EXPECT_EQ (remover.calls, 2); // wake-up 3 removed itself and wake-up 4
}

TEST (TGTransport, ReferenceClockMapsBothWays)
{
	Rig rig;
	auto reference = IPtr<TReferenceClock>::adopt (new TReferenceClock);
	reference->setReference (1234.5, 17.25);
	for (double p : {0., 3.5, -2., 1e6})
		EXPECT_NEAR (reference->toPlayTime (reference->toHostTime (p)), p, 1e-9);
	rig.transport->setReferenceClock (reference.get ());
	EXPECT_EQ (rig.transport->hostTimeOf (17.25), 1234.5);
	EXPECT_EQ (rig.transport->playTimeOf (1235.5), 18.25);
	rig.transport->setReferenceClock (nullptr);
	EXPECT_EQ (rig.transport->hostTimeOf (3.), 3.); // a fresh clock at 0, 0
	rig.transport->setTransportMode (ITransport::kExternal);
	EXPECT_EQ (rig.transport->playTimeOf (99.), 99.);
	rig.transport->setTransportMode (ITransport::kInternal);
}

TEST (TGTransport, ExternallyDrivenTransportRunsCommandsAtOnceAndAdvancesSilently)
{
	Rig rig;
	Listening listening (rig);
	EventLog target;
	rig.transport->setTransportMode (ITransport::kExternal);
	rig.transport->locate (seconds (2.));
	EXPECT_EQ (rig.transport->getPositionSeconds (), 2.); // at once
	rig.transport->start ();
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kStarted);
	rig.transport->addWakeup (&target, 5, true, 2.5);
	rig.transport->setStopTime (true, 2.2); // no automatic stop while driven
	listening.log.clear ();
	rig.tickAt (rig.now () + 0.5); // the timer does nothing in mode 1
	EXPECT_EQ (rig.transport->getEternalTime (), 2.);
	rig.transport->advanceTo (3.);
	EXPECT_EQ (rig.transport->getEternalTime (), 3.);
	EXPECT_EQ (rig.transport->getPositionSeconds (), 3.);
	EXPECT_TRUE (listening.log.events.empty ()); // no broadcasts
	EXPECT_EQ (target.events, (Events{"wake 5 2500"}));
	rig.transport->advanceTo (2.); // backwards: nothing
	EXPECT_EQ (rig.transport->getEternalTime (), 3.);
	EXPECT_FALSE (rig.transport->isCycleActive ());
	rig.transport->setTransportMode (ITransport::kInternal);
}

TEST (TGTransport, WaitingForCommandsEndsAcrossTheTickCountWrap)
{
	// The host clock a second before the 32-bit millisecond count wraps.
	TManualHostClock host ((int64)(4294967295ll - 1000) * 1000000);
	THostClockScope scope (host);
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	transport->locate (seconds (1.)); // nothing ticks: the queue stays
	const int64 before = host.nanoseconds ();
	transport->waitForCommands ();
	const int64 waited = host.nanoseconds () - before;
	EXPECT_GE (waited, 5000ll * 1000000);
	EXPECT_LE (waited, 5010ll * 1000000);
	EXPECT_TRUE (transport->hasPendingCommands ());
}

TEST (TGTransport, StartAtBeginsInStepWithAnOutsideClock)
{
	Rig rig;
	DeviceLink device;
	Listening listening (rig);
	EXPECT_EQ (rig.transport->startAt (seconds (-1.), 2.), TGTransport::kOutOfRange);
	EXPECT_EQ (rig.transport->startAt (seconds (1800.), 2.), TGTransport::kOutOfRange);
	EXPECT_EQ (rig.transport->startAt (seconds (5.), 1.5), TGTransport::kStartQueued);
	EXPECT_TRUE (rig.transport->hasPendingCommands ()); // not drained at once
	rig.tickAt (1.01);
	EXPECT_EQ (listening.log.events, (Events{"prepare 5000", "locate 5000", "located", "start"}));
	rig.runUntil (1.49);
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kStarted);
	rig.tickAt (1.5);
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kRunning);
	rig.runUntil (2.5); // the position follows the host clock from 5 s at host time 1.5 s
	EXPECT_NEAR (rig.transport->getPositionSeconds (), 6., 1e-9);
	EXPECT_NEAR (rig.transport->projectTimeAtHostTime (2.5), 6., 1e-9);

	rig.transport->setTransportMode (ITransport::kExternal);
	EXPECT_EQ (rig.transport->startAt (seconds (5.), 3.), TGTransport::kDriven);
	rig.transport->setTransportMode (ITransport::kInternal);
}

TEST (TGTransport, AfterAnEngineChangeItRestartsWhereItPlays)
{
	Rig rig;
	DeviceLink device;
	Listening listening (rig);
	play (rig, 3.);
	const double before = rig.transport->getPositionSeconds ();
	listening.log.clear ();
	rig.transport->resyncAfterEngineChange ();
	rig.tickAt (rig.now () + 0.01);
	EXPECT_EQ (listening.log.count ("stop"), 1);
	EXPECT_EQ (listening.log.count ("start"), 1);
	// Located one start latency ahead, to run on from there a latency later:
	// the position stays in step with the host clock.
	EXPECT_NEAR (rig.transport->getPositionSeconds (), before + 0.2, 1e-9);
	rig.runUntil (rig.now () + 0.5);
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kRunning);

	// Stopped: it locates to the device's requested position.
	rig.transport->stop ();
	rig.tickAt (rig.now () + 0.01);
	device.requested = seconds (7.);
	rig.transport->resyncAfterEngineChange ();
	rig.tickAt (rig.now () + 0.01);
	EXPECT_EQ (rig.transport->getPositionSeconds (), 7.);
	EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kLocated);
}

TEST (TGTransport, MusicalLocatorsKeepTheirBarsWhenTheTempoChanges)
{
	Rig rig (false);
	auto tempo = IPtr<TLocalTempoTrack>::adopt (new TLocalTempoTrack);
	rig.transport->setTracks (tempo.get (), nullptr);
	rig.transport->setDisplayTimeFormat (TTimeDomain::kTicks);
	rig.transport->setCycle (seconds (4.), seconds (8.)); // bars 3 and 5 at 120 bpm
	rig.transport->setPunchInTime (seconds (4.));
	tempo->setRehearsalTempo (60.f);
	rig.transport->applyMusicalLocators ();
	EXPECT_EQ (rig.transport->getLeftLocator ().getValue (), 8.);
	EXPECT_EQ (rig.transport->getRightLocator ().getValue (), 16.);
	EXPECT_EQ (rig.transport->getPunchInTime (), 8.);
	EXPECT_EQ (rig.transport->getCycleLength (), 8.);
}

// A dependent that never let go (a panel released after its application quit)
// is not reached through the next transport made at the same address: the
// transport drops its pairs and queued changes when it goes.
TEST (TGTransport, ADependentLeftBehindIsNotCalledByTheNextTransportAtItsAddress)
{
	for (const bool posted : {false, true})
	{
		SCOPED_TRACE (posted ? "a change queued before it went" : "nothing queued");
		const auto counts = vdtest::dependentLeftOnObjectAtOneAddress<TGTransport> (
		    [] (void* storage) { return ::new (storage) TGTransport; }, posted);
		EXPECT_EQ (counts.destroyed, 1);
		EXPECT_EQ (counts.changes, 0);
	}
}

// Whether the process-wide transport plays, asked without holding it (the
// audio thread's question): only its play state kRunning, past the lead-in,
// answers yes, and a transport that goes leaves no yes behind.
TEST (TGTransport, TheCurrentTransportsPlayingIsAnsweredWithoutHoldingIt)
{
	{
		Rig rig;
		if (TGTransport::current () != rig.transport.get ())
			GTEST_SKIP () << "another transport is the process's";
		EXPECT_FALSE (TGTransport::currentPlays ());
		rig.transport->locate (seconds (1.));
		rig.transport->start ();
		rig.tickAt (1.01);
		rig.tickAt (1.02);
		ASSERT_EQ (rig.transport->getPlayState (), TGTransport::kStarted);
		EXPECT_FALSE (TGTransport::currentPlays ()) << "in the lead-in";
		rig.runUntil (1.3);
		ASSERT_EQ (rig.transport->getPlayState (), TGTransport::kRunning);
		EXPECT_TRUE (TGTransport::currentPlays ());
		{
			// Another transport made meanwhile is not the current one.
			IPtr<TGTransport> other = IPtr<TGTransport>::adopt (new TGTransport);
			EXPECT_TRUE (TGTransport::currentPlays ());
		}
		rig.transport->stop ();
		rig.tickAt (1.31);
		EXPECT_FALSE (TGTransport::currentPlays ());
		rig.transport->start ();
		rig.runUntil (1.8);
		ASSERT_EQ (rig.transport->getPlayState (), TGTransport::kRunning);
		EXPECT_TRUE (TGTransport::currentPlays ());
		rig.transport->stopClock ();
	}
	EXPECT_EQ (TGTransport::current (), nullptr);
	EXPECT_FALSE (TGTransport::currentPlays ()) << "gone while playing";
}

// The face the code below the transport asks (the project time mapping, the
// scrub clock, the engine's recorder and click) is the current transport's,
// answers what the transport answers, and goes with it.
TEST (TGTransport, IsTheGlobalTransportsFaceWhileItIsTheCurrentOne)
{
	{
		Rig rig;
		if (TGTransport::current () != rig.transport.get ())
			GTEST_SKIP () << "another transport is the process's";
		IGlobalTransport* face = IGlobalTransport::current ();
		ASSERT_EQ (face, static_cast<IGlobalTransport*> (rig.transport.get ()));
		{
			IPtr<TGTransport> other = IPtr<TGTransport>::adopt (new TGTransport);
			EXPECT_EQ (IGlobalTransport::current (), face) << "a later transport is not the current one";
		}
		EXPECT_EQ (IGlobalTransport::current (), face) << "nor does its going end this one's turn";

		EventLog log;
		ASSERT_TRUE (face->addListener (&log));
		rig.transport->setSampleRate (48000.);
		rig.transport->setCycle (seconds (4.), seconds (8.));
		rig.transport->setCycleSwitch (true);
		rig.transport->locate (seconds (2.));
		rig.transport->start ();
		rig.runUntil (1.5);
		ASSERT_EQ (rig.transport->getPlayState (), TGTransport::kRunning);
		EXPECT_EQ (log.count ("start"), 1);
		EXPECT_EQ (face->getRequestedState (), IGlobalTransport::kRunning);
		EXPECT_GT (face->getPositionSeconds (), 2.);
		EXPECT_EQ (face->getPositionSeconds (), rig.transport->getPositionSeconds ());
		EXPECT_EQ (face->getPositionSamples (), rig.transport->getPositionSeconds () * 48000.);
		EXPECT_EQ (face->getEternalTime (), rig.transport->getEternalTime ());
		EXPECT_EQ (face->getClockTime (), rig.transport->getClockTime ());
		EXPECT_EQ (face->getSampleRate (), 48000.);
		EXPECT_EQ (face->getLeftLocator ().seconds (), 4.);
		EXPECT_EQ (face->getRightLocator ().seconds (), 8.);
		EXPECT_TRUE (face->isCycleSwitchedOn ());
		EXPECT_FALSE (face->isRecording ());
		EXPECT_EQ (face->getTransportMode (), ITransport::kInternal);
		EXPECT_EQ (face->getJogFactor (), 1.) << "no transport device";
		EXPECT_EQ (&face->getListenerLock (), &rig.transport->getListenerLock ());

		EXPECT_TRUE (face->stop ());
		EXPECT_TRUE (rig.transport->hasPendingCommands ());
		rig.tickAt (rig.now () + 0.01);
		face->waitForCommands (); // the tick drained the queue: at once
		EXPECT_FALSE (rig.transport->hasPendingCommands ());
		EXPECT_EQ (rig.transport->getPlayState (), TGTransport::kStopped);
		EXPECT_EQ (log.count ("stop"), 1);
		EXPECT_TRUE (face->removeListener (&log));
		rig.transport->stopClock ();
	}
	EXPECT_EQ (IGlobalTransport::current (), nullptr);
}
