// The global transport's clock, scheduler and tick.
#include "transport/tgtransport.h"

#include "timing/tcycletransformer.h"
#include "timing/tprojecttime.h"
#include "timing/time/imusicaltracks.h"

#include <algorithm>
#include <cmath>

namespace
{

TEternalToProjectTransformer& transportClockMapping ()
{
	return TEternalToProjectTransformer::instance ();
}

} // namespace

DEFINE_FCLASS (TGTransportClock, &TClock::metaClass, 0);

void TGTransportClock::tick ()
{
	if (transport)
		transport->onClockTick ();
}

// ---- clock ----

bool TGTransport::startClock ()
{
	// A second call keeps the running clock and leaves its times as they are.
	if (clock)
		return true;
	eternalTime.store (0);
	position.store (0);
	musicalTicks.store (0);
	TCycleTransformer* cycle = new TCycleTransformer;
	transportClockMapping ().setDefaultStage (cycle);
	transportClockMapping ().setStage (cycle);
	cycle->release ();
	TGTransportClock* newClock = new TGTransportClock (this, 0.01);
	if (!newClock->start ())
	{
		newClock->release ();
		return false;
	}
	// Set only after the thread has started, so a tick may find clock still null; onClockTick then
	// takes its time from TTimer instead.
	clock = newClock;
	hostClockTime.store (clock->getLastTickTime ());
	startLatency.store (TTransport::getLatency ());
	FGuard hold (taskLock);
	alignTasks (clockTasks, hostClockTime.load ());
	return true;
}

// Must not be called with taskLock held: a tick takes that lock, so the join could wait for a tick
// that is itself waiting for the caller. The mapping loses its stages even when no clock runs.
void TGTransport::stopClock ()
{
	transportClockMapping ().setDefaultStage (nullptr);
	transportClockMapping ().setStage (nullptr);
	if (!clock)
		return;
	// The thread is joined before the clock goes, so no tick still runs in it.
	clock->stop ();
	clock->release ();
	clock = nullptr;
}

void TGTransport::setReferenceClock (IRefClock* newClock)
{
	// The new clock gains its reference before the old one loses its own, so passing the clock
	// already in use does not free it. Null installs a fresh TReferenceClock. The old clock is
	// released after both locks are dropped, so its destructor does not run under them.
	IRefClock* old;
	{
		FGuard hold (taskLock);
		if (newClock)
			newClock->addRef ();
		else
			newClock = new TReferenceClock;
		FGuard pairHold (referenceLock);
		old = referenceClock;
		referenceClock = newClock;
	}
	if (old)
		old->release ();
}

void TGTransport::setRecordStartHold (IRecordStartHold* hold)
{
	FGuard guard (taskLock);
	recordStartHold = hold;
}

// ---- tasks ----

CmIDLinkedList* TGTransport::listOf (TTask* task)
{
	if (!task->onClock)
		return task->inSeconds ? &playTimeTasks : &musicalTasks;
	// A clock task that is not counted in seconds belongs to no list: no pass fires it, and
	// removeTask releases it directly.
	return task->inSeconds ? &clockTasks : nullptr;
}

TTask* TGTransport::addTask (IWakeup* target, int32 id, bool inSeconds, bool onClock, double period)
{
	FGuard hold (taskLock);
	TTask* task = new TTask (target, id, inSeconds, onClock, period);
	if (!onClock)
		task->next = inSeconds ? getPositionSeconds () : getMusicalPosition ();
	else
		task->next = hostClockTime.load ();
	if (CmIDLinkedList* list = listOf (task))
		list->append (task);
	return task;
}

bool TGTransport::removeTask (TTask* task)
{
	if (!task)
		return false;
	FGuard hold (taskLock);
	CmIDLinkedList* list = listOf (task);
	if (!list)
		task->release ();
	else if (firingDepth > 0)
	{
		// A pass is walking the lists: the task is skipped now and freed after it.
		task->removed = true;
		taskRemovalsPending = true;
	}
	else
		list->remove (static_cast<CmIDLink*> (task));
	return true;
}

// A next of -1 makes the task due at the first pass whose time is -1 or later; fireTasks then
// counts the period from that pass. A period of zero or less keeps the old one.
void TGTransport::rescheduleTask (TTask* task, double period)
{
	if (!task)
		return;
	FGuard hold (taskLock);
	task->next = -1;
	if (period > 0)
		task->period = period;
}

// Puts next on the period grid at or before time, so the following pass finds the task due. With
// period 4, time 10 gives 10 - 2 = 8. Below zero fmod keeps the sign and would round up (-1 would
// give 0), so floor is used: -1 gives -4. Tasks without a period skip the division.
void TGTransport::alignTasks (CmIDLinkedList& list, double time)
{
	for (CmIDLink* link = list.getFirst (); link; link = link->getNext ())
	{
		TTask* task = static_cast<TTask*> (link);
		if (task->period <= 0)
			task->next = time;
		else if (time >= 0)
			task->next = time - std::fmod (time, task->period);
		else
			task->next = std::floor (time / task->period) * task->period;
	}
}

void TGTransport::fireTasks (CmIDLinkedList& list, double time)
{
	firingDepth++;
	for (CmIDLink* link = list.getFirst (); link; link = link->getNext ())
	{
		TTask* task = static_cast<TTask*> (link);
		if (task->removed || time < task->next)
			continue;
		// Set before the callback, so a rescheduleTask made inside it is not overwritten. Counting
		// from time and not from the old next makes a late pass fire once: with period 0.5, due at
		// 1.0 and reached at 1.02, the task is next due at 1.52.
		task->next = time + task->period;
		task->target->onWakeup (task->id, time, task->next);
	}
	// Callbacks can start a nested pass, and an outer walk may still stand on a marked task, so
	// only the outermost pass purges.
	if (--firingDepth == 0 && taskRemovalsPending)
		purgeTasks ();
}

void TGTransport::purgeTasks ()
{
	taskRemovalsPending = false;
	for (CmIDLinkedList* list : {&musicalTasks, &playTimeTasks, &clockTasks})
	{
		CmIDLink* link = list->getFirst ();
		while (link)
		{
			CmIDLink* following = link->getNext ();
			if (static_cast<TTask*> (link)->removed)
				list->remove (link);
			link = following;
		}
	}
}

// ---- wake-ups ----

TWakeup* TGTransport::addWakeup (IWakeup* target, int32 id, bool oneShot, double time)
{
	FGuard hold (wakeupLock);
	TWakeup* wakeup = new TWakeup (target, id, time, oneShot);
	// The list stays sorted by time, which lets fireWakeups stop at the first one not yet due.
	// Equal times keep the order in which they were added.
	CmIDLink* later = wakeups.getFirst ();
	while (later && static_cast<TWakeup*> (later)->time <= time)
		later = later->getNext ();
	if (later)
		wakeups.insertBefore (later, wakeup);
	else
		wakeups.append (wakeup);
	// A pass under way keeps its own place; a new wake-up behind it is reached.
	if (wakeupFiringDepth == 0)
		updateNextWakeup ();
	return wakeup;
}

// Expects wakeupLock to be held. The punch pointers are cleared at once, even when a pass under
// way delays the removal itself to purgeWakeups.
void TGTransport::removeWakeupNow (TWakeup* wakeup)
{
	if (wakeup == punchInWakeup)
		punchInWakeup = nullptr;
	if (wakeup == punchOutWakeup)
		punchOutWakeup = nullptr;
	if (wakeupFiringDepth > 0)
	{
		wakeup->removed = true;
		wakeupRemovalsPending = true;
		return;
	}
	if (nextWakeup == wakeup)
		nextWakeup = static_cast<TWakeup*> (wakeup->getNext ());
	wakeups.remove (static_cast<CmIDLink*> (wakeup));
}

void TGTransport::removeWakeup (TWakeup* wakeup)
{
	if (!wakeup)
		return;
	FGuard hold (wakeupLock);
	// A one-shot wake-up is freed when it fires, maybe on the timer thread
	// while its owner still holds it: it is found by address first, so a
	// wake-up that is gone is never touched.
	for (CmIDLink* link = wakeups.getFirst (); link; link = link->getNext ())
		if (link == wakeup)
		{
			if (!wakeup->removed)
				removeWakeupNow (wakeup);
			return;
		}
}

void TGTransport::removeOneShotWakeups ()
{
	FGuard hold (wakeupLock);
	CmIDLink* link = wakeups.getFirst ();
	while (link)
	{
		CmIDLink* following = link->getNext ();
		TWakeup* wakeup = static_cast<TWakeup*> (link);
		if (wakeup->oneShot && !wakeup->removed)
			removeWakeupNow (wakeup);
		link = following;
	}
}

void TGTransport::updateNextWakeup ()
{
	// addWakeup already holds this lock when it calls here, so wakeupLock has to be re-entrant.
	FGuard hold (wakeupLock);
	const double now = getPositionSeconds ();
	CmIDLink* link = wakeups.getFirst ();
	while (link && (static_cast<TWakeup*> (link)->removed || static_cast<TWakeup*> (link)->time < now))
		link = link->getNext ();
	nextWakeup = static_cast<TWakeup*> (link);
}

// With includeEqual a wake-up at exactly now fires; without it, that one waits until time has
// moved past it. At now 2.0, a wake-up at 2.0 fires for true and stays next for false.
void TGTransport::fireWakeups (bool includeEqual)
{
	FGuard hold (wakeupLock);
	const double now = getEternalTime ();
	wakeupFiringDepth++;
	while (TWakeup* wakeup = nextWakeup)
	{
		if (!wakeup->removed && (includeEqual ? wakeup->time > now : wakeup->time >= now))
			break;
		// Moved on before the callback, so the loop does not depend on what the callback does to
		// this wake-up. A one-shot is only marked below, because the firing depth is above zero.
		nextWakeup = static_cast<TWakeup*> (wakeup->getNext ());
		if (wakeup->removed)
			continue;
		wakeup->target->onWakeup (wakeup->id, wakeup->time, now);
		if (wakeup->oneShot)
			removeWakeupNow (wakeup);
	}
	if (--wakeupFiringDepth == 0 && wakeupRemovalsPending)
		purgeWakeups ();
}

void TGTransport::purgeWakeups ()
{
	wakeupRemovalsPending = false;
	CmIDLink* link = wakeups.getFirst ();
	while (link)
	{
		CmIDLink* following = link->getNext ();
		if (static_cast<TWakeup*> (link)->removed)
		{
			// nextWakeup must not be left pointing at a link that is about to go.
			if (nextWakeup == static_cast<TWakeup*> (link))
				nextWakeup = static_cast<TWakeup*> (following);
			wakeups.remove (link);
		}
		link = following;
	}
}

// ---- stepping and the tick ----

bool TGTransport::stepSlice (double eternalEnd, StepMode mode)
{
	while (getEternalTime () < eternalEnd)
	{
		const double now = getEternalTime ();
		// Time moves in steps of at most 0.01, so tasks see intermediate times: from 1.0 to 1.025
		// the steps end at 1.01, 1.02 and 1.025.
		const double remaining = eternalEnd - now;
		// The last step lands on the end exactly, so the loop always ends.
		const double next = remaining <= 0.01 ? eternalEnd : now + 0.01;
		position.store (getPositionSeconds () + (next - now));
		eternalTime.store (next);
		if (playState.load () == kRunning && tempoTrack)
			musicalTicks.store (tempoTrack->secondsToTicks (getPositionSeconds ()));
		if (mode == kTickSteps)
		{
			// Checked before the tasks, so none fire in the step that passes the stop time.
			// Landing exactly on it does not stop yet, and zero or less means no stop is set.
			const double stopAt = stopTime.load ();
			if (stopAt > 0 && next > stopAt)
			{
				stopNow ();
				return false;
			}
		}
		fireTasks (playTimeTasks, next);
		fireTasks (musicalTasks, getMusicalPosition ());
		if (mode == kAdvanceSteps)
			fireWakeups (false);
	}
	return true;
}

void TGTransport::stopNow ()
{
	// Read before the locate branch clears stopTime, since both the punch-out and the locate need
	// it. Recording is ended while the transport still counts as playing.
	const double stopAt = stopTime.load ();
	if (isRecording ())
		punchOut (punchOutEnabled ? eternalTimeOfPosition (punchOutTime) : stopAt);
	requestedState.store (kStopped);
	TTransport::stop ();
	removeOneShotWakeups ();
	setPlayState (kStopped);
	referenceClockRef ()->standStill (getEternalTime ());
	if (locateAfterStop.load ())
	{
		queue (TCommand::kLocate, stopAt);
		locateTarget.store (stopAt);
		stopTime.store (-1);
		requestedState.store (kLocated);
	}
	postChange (kChanged);
}

void TGTransport::jumpTo (const TProjectSlice& slice, bool first)
{
	// Recording is ended before the position moves. In a cycle whose left locator lies behind the
	// right one, it ends at the right locator; with a play order it ends at the current time.
	if (isRecording ())
	{
		if (cycleActive.load () && getTransportMode () != kExternal)
		{
			if (leftLocator.load () > rightLocator.load ())
				punchOut (eternalTimeOfPosition (rightLocator.load ()));
			else if (isPlayOrderActive ())
				punchOut (getEternalTime ());
		}
		else if (isPlayOrderActive ())
			punchOut (getEternalTime ());
	}
	position.store (slice.projectStart);
	if (tempoTrack)
		musicalTicks.store (tempoTrack->secondsToTicks (slice.projectStart));
	// Musical tasks hold a next from the old position; after a jump back they would stay silent
	// until that point came round again. Play-time tasks follow eternal time, which a jump leaves
	// alone.
	alignTasks (musicalTasks, getMusicalPosition ());
	TTransport::positionChanged ();
	// Later slices skip this, as onClockTick reports a jump at the end of the slice flagged
	// kEndsAtJump.
	if (first)
		transportClockMapping ().jumpPerformed ();
}

void TGTransport::onClockTick ()
{
	if (getTransportMode () == kExternal)
		return;
	FGuard hold (taskLock);
	const PassMark mark (this);
	// The tick never waits on the command lock: while someone holds it (a
	// driver switch opening the new driver) the queue waits for a later tick.
	if (commandLock.tryLock ())
	{
		const bool pending = commands.getFirst () != nullptr;
		commandLock.unlock ();
		if (pending)
			drainCommands (true);
	}
	if (playState.load () == kStopped && locateAfterStop.load ())
		stopTime.store (-1);
	hostClockTime.store (clock ? clock->getLastTickTime () : TTimer::lastTickSeconds ());

	bool punchDue = false;
	// A start whose punch-in waits for the engine does not roll meanwhile.
	if (playState.load () == kStarted && hostClockTime.load () >= startHostTime.load () && punchHeldSince < 0)
	{
		ITransportDeviceLink* link = getDeviceLink ();
		punchDue = link && link->isRecordOn () && link->isSyncActive ();
		setPlayState (kRunning);
		postChange (kChanged);
	}
	if (playState.load () == kRunning)
	{
		// The reference clock turns host time into the play time this tick must reach. A due
		// punch-in happens before any stepping, so it gets the time at which the tick begins.
		const double target = referenceClockRef ()->toPlayTime (hostClockTime.load ());
		if (punchDue)
			punchIn (getEternalTime ());
		TProjectSlices slices (0, 10);
		transportClockMapping ().transformRange (secondsDomain, slices, getEternalTime (), target);
		// The mapping splits the range where the project position jumps. Each slice is stepped to
		// its end, and its wake-ups fire before the next slice can move the position.
		for (int32 i = 0; i < slices.count (); i++)
		{
			const TProjectSlice slice = slices.at (i);
			if ((slice.flags & TProjectSlice::kBeginsAtJumpTarget) && slice.projectStart != getPositionSeconds ())
				jumpTo (slice, i == 0);
			if (!stepSlice (slice.eternalEnd (), kTickSteps))
				return; // stopped by itself: no wake-ups, no clock tasks this time
			if (slice.flags & TProjectSlice::kEndsAtJump)
				transportClockMapping ().jumpPerformed ();
			fireWakeups (true);
		}
	}
	fireTasks (clockTasks, hostClockTime.load ());
}

// Moves time straight to target without the reference clock, commands or stop time. A jump only
// sets the position here, with no punch-out and no realigning of tasks. A target that is not ahead
// fires just the clock tasks, which get eternal time.
void TGTransport::advanceTo (double target)
{
	FGuard hold (taskLock);
	const PassMark mark (this);
	if (target > getEternalTime ())
	{
		TProjectSlices slices (0, 10);
		transportClockMapping ().transformRange (secondsDomain, slices, getEternalTime (), target);
		for (int32 i = 0; i < slices.count (); i++)
		{
			const TProjectSlice slice = slices.at (i);
			if ((slice.flags & TProjectSlice::kBeginsAtJumpTarget) && slice.projectStart != getPositionSeconds ())
				position.store (slice.projectStart);
			// The result can be ignored: only kTickSteps can return false.
			stepSlice (slice.eternalEnd (), kAdvanceSteps);
		}
	}
	fireTasks (clockTasks, getEternalTime ());
}
