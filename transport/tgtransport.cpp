#include "transport/tgtransport.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "timing/clock/thostclock.h"
#include "timing/tprojecttime.h"
#include "timing/time/imusicaltracks.h"
#include "timing/time/trackinterfaces.h"
#include "timing/time/tsimplesignaturetrack.h"
#include "timing/time/ttempotracks.h"
#include "components/hostbehaviour.h"

#include <algorithm>
#include <cstdio>

DEFINE_ABSTRACT_FCLASS (TGTransport, &TTransport::metaClass, 0);

namespace
{

std::atomic<TGTransport*> currentTransport {nullptr};
// Whether the current transport's play state is kRunning (currentPlays).
std::atomic<bool> currentTransportPlays {false};
std::atomic<ITransportDeviceLink*> deviceLink {nullptr};
std::atomic<ILock*> controllerLock {nullptr};

// Stands in for the UI controller's lock while there is no controller (tests,
// tools without a user interface).
FLock& ownControllerLock ()
{
	static FLock lock ("TransportControllerLock");
	return lock;
}

TEternalToProjectTransformer& mapping ()
{
	return TEternalToProjectTransformer::instance ();
}

// The drains and ticks under way on this thread, innermost first (each on
// its pass's stack): a wait called from inside one must not wait for it.
thread_local const void* innermostPass = nullptr;

} // namespace

// ---- the task lock and the passes ----

void TGTransport::TaskLock::lock ()
{
	inner.lock ();
	if (holds++ == 0)
		owner.store (SysThread::threadSelf (), std::memory_order_relaxed);
}

void TGTransport::TaskLock::unlock ()
{
	if (--holds == 0)
		owner.store (0, std::memory_order_relaxed);
	inner.unlock ();
}

bool TGTransport::TaskLock::tryLock ()
{
	if (!inner.tryLock ())
		return false;
	if (holds++ == 0)
		owner.store (SysThread::threadSelf (), std::memory_order_relaxed);
	return true;
}

bool TGTransport::TaskLock::heldHere () const
{
	// Only the holder stores its own handle, and clears it before it lets
	// go: another thread never reads the caller's handle here.
	const uint64 holder = owner.load (std::memory_order_relaxed);
	return holder != 0 && SysThread::threadEqual (holder, SysThread::threadSelf ());
}

TGTransport::PassMark::PassMark (const TGTransport* t)
    : transport (t), outer (static_cast<const PassMark*> (innermostPass))
{
	innermostPass = this;
}

TGTransport::PassMark::~PassMark ()
{
	innermostPass = outer;
}

bool TGTransport::passesHere () const
{
	for (auto* mark = static_cast<const PassMark*> (innermostPass); mark; mark = mark->outer)
		if (mark->transport == this)
			return true;
	return false;
}

// ---- construction ----

TGTransport::TGTransport ()
{
	musicalTasks.ownership = CmContainer::kOwns;
	playTimeTasks.ownership = CmContainer::kOwns;
	clockTasks.ownership = CmContainer::kOwns;
	wakeups.ownership = CmContainer::kOwns;
	commands.ownership = CmContainer::kOwns;
	TGTransport* none = nullptr;
	if (currentTransport.compare_exchange_strong (none, this))
		becomeCurrent (this);
	mapping ().addDependent (this);
	referenceClock = new TReferenceClock;
	FGuard hold (taskLock);
	installTracks (nullptr, nullptr);
}

TGTransport::~TGTransport ()
{
	// Tells the dependents it goes, then drops their pairs and its queued
	// changes: a dependent that never let go (a panel's controller released
	// after the application quit, when no transport is current to remove
	// itself from) would otherwise be called by the next transport made at
	// this address.
	UpdateHandler::objectGoes (static_cast<FObject*> (this));
	stopClock ();
	dropTrackLinks ();
	if (referenceClock)
		referenceClock->release ();
	musicalTasks.removeAll ();
	playTimeTasks.removeAll ();
	clockTasks.removeAll ();
	wakeups.removeAll ();
	commands.removeAll ();
	commandsQueued.store (false);
	mapping ().removeDependent (this);
	TGTransport* self = this;
	if (currentTransport.compare_exchange_strong (self, nullptr))
	{
		currentTransportPlays.store (false);
		leaveCurrent (this);
		// Its offset (eternal time minus position) goes with it.
		mapping ().update (false);
	}
}

TGTransport* TGTransport::current ()
{
	return currentTransport.load ();
}

bool TGTransport::currentPlays ()
{
	return currentTransportPlays.load (std::memory_order_acquire);
}

void TGTransport::setPlayState (int32 state)
{
	playState.store (state);
	if (currentTransport.load () == this)
		currentTransportPlays.store (state == kRunning, std::memory_order_release);
}

void TGTransport::setDeviceLink (ITransportDeviceLink* link)
{
	deviceLink.store (link);
}

ITransportDeviceLink* TGTransport::getDeviceLink ()
{
	return deviceLink.load ();
}

double TGTransport::getJogFactor () const
{
	ITransportDeviceLink* link = getDeviceLink ();
	return link ? link->getJogFactor () : 1.;
}

void ITransportDeviceLink::requestPosition (const TTime& position, bool forced)
{
	if (TGTransport* transport = TGTransport::current ())
		transport->locate (position);
}

void ITransportDeviceLink::setFrameRateType (int32 type)
{
	if (TGTransport* transport = TGTransport::current ())
		transport->setFrameRateType (type);
}

void TGTransport::setControllerLock (ILock* lock)
{
	controllerLock.store (lock);
}

ILock& TGTransport::getControllerLock ()
{
	if (ILock* lock = controllerLock.load ())
		return *lock;
	if (IHostBehaviour* controller = hostBehaviour ())
		return controller->getIdleLock ();
	return ownControllerLock ();
}

bool TGTransport::recordLocked () const
{
	ITransportDeviceLink* link = getDeviceLink ();
	return link && link->isRecordLocked ();
}

// ---- requests ----

void TGTransport::queue (int32 code, double time)
{
	TCommand* command = new TCommand (code, time);
	FGuard hold (commandLock);
	commands.append (command);
	commandsQueued.store (true, std::memory_order_release);
}

void TGTransport::queueStopAndLocate (double time)
{
	TCommand* stopCommand = new TCommand (TCommand::kStop);
	TCommand* locateCommand = new TCommand (TCommand::kLocate, time);
	FGuard hold (commandLock);
	commands.append (stopCommand);
	commands.append (locateCommand);
	commandsQueued.store (true, std::memory_order_release);
}

bool TGTransport::start ()
{
	startLatency.store (std::max (0.2, TTransport::getLatency () + 0.1));
	queue (TCommand::kStart);
	requestedState.store (kRunning);
	if (getTransportMode () == kExternal)
		drainCommands ();
	return true;
}

bool TGTransport::stop ()
{
	if (recordLocked ())
		return false;
	startLatency.store (std::max (0.2, TTransport::getLatency () + 0.1));
	queue (TCommand::kStop);
	requestedState.store (kStopped);
	if (getTransportMode () == kExternal)
		drainCommands ();
	return true;
}

bool TGTransport::locate (const TTime& time)
{
	const double seconds = time.seconds ();
	// Located there already, with nothing queued or being carried out that
	// could move it: the stop and the locate would find it in place (see
	// executeLocate) and change nothing, so neither is queued. The queue is
	// read before the drains: a command taken off it since is seen under way.
	if (!hasPendingCommands () && drainDepth.load (std::memory_order_acquire) == 0 &&
	    playState.load () == kLocated && getPositionSeconds () == seconds &&
	    cycleActive.load () == (cycleSwitch.load () && seconds < rightLocator.load ()))
	{
		locateTarget.store (seconds);
		requestedState.store (kLocated);
		return true;
	}
	queueStopAndLocate (seconds);
	locateTarget.store (seconds);
	requestedState.store (kLocated);
	if (getTransportMode () == kExternal)
		drainCommands ();
	return true;
}

bool TGTransport::stopInPlace ()
{
	{
		FGuard hold (commandLock);
		commands.append (new TCommand (TCommand::kStop));
		commands.append (new TCommand (TCommand::kLocateHere));
		commandsQueued.store (true, std::memory_order_release);
	}
	locateTarget.store (getPositionSeconds ());
	requestedState.store (kLocated);
	if (getTransportMode () == kExternal)
		drainCommands ();
	return true;
}

bool TGTransport::requestPunchIn ()
{
	if (ITransportDeviceLink* link = getDeviceLink ())
		link->setLinkedValue (0);
	queue (TCommand::kPunchIn);
	return true;
}

bool TGTransport::requestPunchOut ()
{
	if (recordLocked ())
		return false;
	queue (TCommand::kPunchOut);
	return true;
}

int32 TGTransport::startAt (const TTime& time, double hostTime)
{
	if (getTransportMode () == kExternal)
		return kDriven;
	const double seconds = time.seconds ();
	ITransportDeviceLink* link = getDeviceLink ();
	const double maximum = link ? link->getMaximumTime () : 1e300;
	if (seconds < 0 || seconds >= maximum)
		return kOutOfRange;
	if (requestedState.load () == kRunning && isRecording () && link && link->hasStartFlag ())
		return kRecordingStart;
	startHostTime.store (hostTime);
	queue (TCommand::kStop);
	queue (TCommand::kLocate, seconds);
	queue (TCommand::kResume);
	locateTarget.store (seconds);
	requestedState.store (kRunning);
	return kStartQueued;
}

void TGTransport::locateNow (const TTime& time)
{
	bool wasStarting;
	{
		FGuard hold (taskLock);
		wasStarting = requestedState.load () == kRunning;
		if (wasStarting)
			restartPending.store (true);
		locate (time);
		drainCommands ();
	}
	if (wasStarting)
		start ();
}

void TGTransport::relocate (const TTime* time)
{
	const int32 requested = requestedState.load ();
	if (playState.load () == kLocated)
	{
		setPlayState (kStopped);
		requestedState.store (kStopped);
	}
	if (time)
		locate (*time);
	else if (requested == kLocated)
		locate (TTime (secondsDomain, locateTarget.load ()));
	else
		locate (getPosition ());
}

void TGTransport::resyncAfterEngineChange ()
{
	ITransportDeviceLink* link = getDeviceLink ();
	TTime requested = getPosition ();
	if (link)
		link->getRequestedPosition (requested);

	if (playState.load () == kRunning)
	{
		double eternal = getEternalTime ();
		const double latency = startLatency.load ();
		TProjectSlices slices (0, 10);
		mapping ().transformRange (secondsDomain, slices, eternal, eternal + latency);
		double target = eternal;
		if (slices.count () > 0)
		{
			const TProjectSlice& last = slices.at (slices.count () - 1);
			target = last.projectStart;
			if (slices.count () >= 2)
				eternal -= last.projectEnd - last.projectStart;
		}
		restartPending.store (true);
		if (displayIsMusical.load ())
			locate (TTime (musicalDomain, secondsToTicks (target)));
		else
			locate (TTime (secondsDomain, target));
		startAt (TTime (secondsDomain, locateTarget.load () + latency), hostTimeOf (eternal) + latency);
	}
	else if (requestedState.load () == kRunning)
	{
		restartPending.store (true);
		locate (requested);
		start ();
	}
	else
		locate (requested);
}

bool TGTransport::waitForCommands ()
{
	// Called from inside a drain or a tick of this transport on this thread
	// (a listener the drain tells, a command's own step, a tick task): the
	// pass holds the task lock, so no other thread carries a command out
	// meanwhile, and what is still queued waits for the pass itself (the
	// drain's next command, the next tick) once this returns. Waiting could
	// only run out the time limit; carrying the queue out here would change
	// the position under a tick stepping through its slices.
	auto unmet = [this] (const char* where) {
		if (!unmetWaitTold.exchange (true))
			std::fprintf (stderr, "transport: a wait for its commands %s returns at once; what is queued is carried out later\n",
			              where);
		return false;
	};
	if (passesHere ())
		return hasPendingCommands () ? unmet ("from inside its own drain or tick") : true;
	// This thread holds the task lock outside a pass (a change made under
	// lockTasks): no drain on another thread, nor the tick, gets it
	// meanwhile, so the wait carries the queue out itself, as locateNow
	// does. Before, such a wait ran out its 5 s with the queue untouched.
	if (taskLock.heldHere ())
	{
		drainCommands ();
		// A punch-in held for the engine stays queued for a later drain.
		return hasPendingCommands () ? unmet ("under its task lock, a punch-in held for the engine") : true;
	}
	THostClock& host = THostClock::current ();
	const uint32 begin = host.tickCount ();
	// Until the commands were carried out, the one a drain on another thread
	// took off the queue included: the queue alone is empty while it is
	// still under way, and a caller reading the position next read the one
	// before it. Tick counts wrap after 49.7 days: only their difference is
	// compared.
	while (hasCommandsUnderWay () && (uint32)(host.tickCount () - begin) < 5000)
		host.sleep (5);
	return !hasCommandsUnderWay ();
}

void TGTransport::runPendingCommands ()
{
	drainCommands ();
}

// ---- executing the queue ----

void TGTransport::drainCommands (bool fromTick)
{
	FGuard hold (taskLock);
	struct Draining
	{
		std::atomic<int32>& depth;
		explicit Draining (std::atomic<int32>& d) : depth (d) { depth.store (depth.load () + 1, std::memory_order_release); }
		~Draining () { depth.store (depth.load () - 1, std::memory_order_release); }
	} draining (drainDepth);
	const PassMark mark (this);
	for (;;)
	{
		TCommand* command;
		if (fromTick)
		{
			if (!commandLock.tryLock ())
				break;
			command = static_cast<TCommand*> (commands.detachFirst ());
			commandsQueued.store (commands.getFirst () != nullptr, std::memory_order_release);
			commandLock.unlock ();
		}
		else
		{
			FGuard queueHold (commandLock);
			command = static_cast<TCommand*> (commands.detachFirst ());
			commandsQueued.store (commands.getFirst () != nullptr, std::memory_order_release);
		}
		if (!command)
			break;
		if (command->code == TCommand::kPunchIn && holdsPunchIn ())
		{
			// The punch-in and everything after it wait for the next drain.
			FGuard queueHold (commandLock);
			commands.prepend (command);
			commandsQueued.store (true, std::memory_order_release);
			break;
		}
		execute (command);
		command->release ();
	}
}

bool TGTransport::holdsPunchIn ()
{
	// A recording does not start while the engine stands still for a change
	// of its graph: the device's blocks meanwhile would open every take
	// with silence. It waits for the change to end (bounded), then punches
	// in; a transport not rolling yet starts anew from then, its clock tied
	// again, so the takes are placed by blocks after the change.
	const double now = THostClock::current ().seconds ();
	const bool held = recordStartHold && (punchHeldSince < 0 || now - punchHeldSince < kRecordStartHoldLimit) &&
	                  recordStartHold->holdsRecordStart ();
	if (held && punchHeldSince < 0)
	{
		punchHeldSince = now;
		heldRecordStarts.fetch_add (1);
	}
	else if (!held && punchHeldSince >= 0)
	{
		punchHeldSince = -1;
		if (playState.load () == kStarted)
		{
			const double begin = hostClockTime.load () + startLatency.load ();
			startHostTime.store (begin);
			referenceClockRef ()->setReference (begin, getPositionSeconds ());
		}
	}
	return held;
}

void TGTransport::execute (TCommand* command)
{
	switch (command->code)
	{
	case TCommand::kStop: executeStop (); break;
	case TCommand::kStart: executeStart (); break;
	case TCommand::kResume: executeResume (); break;
	case TCommand::kLocate:
	{
		// Only the latest target counts: every command up to the last queued
		// locate goes, and that locate's target is taken.
		double target = command->time;
		{
			FGuard queueHold (commandLock);
			TCommand* lastLocate = nullptr;
			for (CmIDLink* link = commands.getFirst (); link; link = link->getNext ())
				if (static_cast<TCommand*> (link)->code == TCommand::kLocate)
					lastLocate = static_cast<TCommand*> (link);
			if (lastLocate)
			{
				target = lastLocate->time;
				while (CmIDLink* first = commands.detachFirst ())
				{
					first->release ();
					if (first == lastLocate)
						break;
				}
				commandsQueued.store (commands.getFirst () != nullptr, std::memory_order_release);
			}
		}
		executeLocate (target);
		break;
	}
	case TCommand::kLocateHere:
	{
		// Where the stop before it left the transport, read now: the
		// position read when the stop was asked for lags it by the ticks
		// between, so a locate there put the next recording's punch-in
		// before the end of the takes just cut (a tick, 10 ms, under
		// load). A locate queued after it wins, as among locates.
		bool superseded = false;
		{
			FGuard queueHold (commandLock);
			for (CmIDLink* link = commands.getFirst (); link && !superseded; link = link->getNext ())
				superseded = static_cast<TCommand*> (link)->code == TCommand::kLocate ||
				             static_cast<TCommand*> (link)->code == TCommand::kLocateHere;
		}
		if (!superseded)
		{
			const double here = getPositionSeconds ();
			locateTarget.store (here);
			executeLocate (here);
		}
		break;
	}
	case TCommand::kPunchIn: punchIn (getEternalTime ()); break;
	case TCommand::kPunchOut: punchOut (getEternalTime ()); break;
	default: break;
	}
}

void TGTransport::executeStop ()
{
	if (playState.load () < kStarted || recordLocked ())
		return;
	if (isRecording ())
		punchOut (getEternalTime ());
	TTransport::stop ();
	removeOneShotWakeups ();
	setPlayState (kStopped);
	referenceClockRef ()->standStill (getEternalTime ());
	postChange (kChanged);
}

void TGTransport::executeStart ()
{
	if (playState.load () == kLocated)
	{
		const double begin = hostClockTime.load () + startLatency.load ();
		startHostTime.store (begin);
		referenceClockRef ()->setReference (begin, getPositionSeconds ());
		TTransport::start ();
		setPlayState (kStarted);
		restartPending.store (false);
		return;
	}
	// A start while playing restarts at the position through stop and
	// locate; under the record lock the stop could not run and the start
	// would come back for ever, so it is dropped.
	if (playState.load () >= kStarted && recordLocked ())
		return;
	{
		FGuard queueHold (commandLock);
		commands.append (new TCommand (TCommand::kStop));
		commands.append (new TCommand (TCommand::kLocate, getPositionSeconds ()));
		commands.append (new TCommand (TCommand::kStart));
		commandsQueued.store (true, std::memory_order_release);
	}
	requestedState.store (kRunning);
}

void TGTransport::executeResume ()
{
	if (playState.load () != kLocated)
		return;
	referenceClockRef ()->setReference (startHostTime.load (), locateTarget.load ());
	TTransport::start ();
	setPlayState (kStarted);
	restartPending.store (false);
}

void TGTransport::executeLocate (double target)
{
	const int32 state = playState.load ();
	const double now = getPositionSeconds ();
	const bool inPlace = state >= kStarted || (state == kLocated && target == now);
	const bool cycleInStep = cycleActive.load () == (cycleSwitch.load () && now < rightLocator.load ());
	if (inPlace && cycleInStep)
		return;
	if (isRecording ())
		punchOut (getEternalTime ());
	position.store (target);
	musicalTicks.store (TTimeDomain::convert (secondsDomain, musicalDomain, target));
	eternalTime.store (target);
	mapping ().update (getTransportMode () != kShuttle);
	refreshCycleActive ();
	alignTasks (playTimeTasks, target);
	alignTasks (musicalTasks, getMusicalPosition ());
	if (getTransportMode () == kExternal)
		alignTasks (clockTasks, target);
	const TTime located (secondsDomain, target);
	TTransport::prepareLocate (located);
	TTransport::locate (located);
	TTransport::locateDone ();
	mapping ().locatePerformed ();
	updateNextWakeup ();
	setPlayState (kLocated);
	postChange (kChanged);
}

// ---- locators, cycle and punch ----

void TGTransport::refreshCycleActive ()
{
	cycleActive.store (mapping ().isCycling ());
}

bool TGTransport::setCycle (const TTime& left, const TTime& right)
{
	FGuard hold (taskLock);
	leftLocator.store (left.seconds ());
	rightLocator.store (right.seconds ());
	mapping ().update (false);
	refreshCycleActive ();
	leftLocatorMusical = musicalDomain.valueOf (left);
	rightLocatorMusical = musicalDomain.valueOf (right);
	TTransport::setCycle (left, right);
	return true;
}

void TGTransport::setCycleSwitch (bool on)
{
	if (isRecording () || on == cycleSwitch.load ())
		return;
	{
		FGuard hold (taskLock);
		if (on)
			mapping ().reinstallDefaultStage ();
		cycleSwitch.store (on);
		if (getPositionSeconds () < rightLocator.load ())
			setCycle (getLeftLocator (), getRightLocator ());
	}
	notifyChanged (kChanged);
}

bool TGTransport::isCycleActive () const
{
	return cycleActive.load () && getTransportMode () != kExternal;
}

bool TGTransport::isCycleSwitchedOn () const
{
	return cycleSwitch.load () && getTransportMode () != kExternal;
}

bool TGTransport::isCycleRangeValid () const
{
	return isCycleActive () && rightLocator.load () > leftLocator.load ();
}

void TGTransport::punchWakeup (TWakeup*& wakeup, bool enabled, int32 code, double time)
{
	if (wakeup)
		removeWakeup (wakeup);
	wakeup = nullptr;
	if (enabled)
		wakeup = addWakeup (this, code, false, time);
}

void TGTransport::setPunchInEnabled (bool on)
{
	punchInEnabled = on;
	punchWakeup (punchInWakeup, on, kPunchInCode, punchInTime);
}

void TGTransport::setPunchOutEnabled (bool on)
{
	punchOutEnabled = on;
	punchWakeup (punchOutWakeup, on, kPunchOutCode, punchOutTime);
}

void TGTransport::setPunchInTime (const TTime& time)
{
	punchInTime = time.seconds ();
	if (punchInEnabled)
		punchWakeup (punchInWakeup, true, kPunchInCode, punchInTime);
}

void TGTransport::setPunchOutTime (const TTime& time)
{
	punchOutTime = time.seconds ();
	if (punchOutEnabled)
		punchWakeup (punchOutWakeup, true, kPunchOutCode, punchOutTime);
}

void TGTransport::scheduleRecordStart (const TTime& time)
{
	recordStartTime = time.seconds ();
	if (punchInWakeup)
		removeWakeup (punchInWakeup);
	punchInWakeup = addWakeup (this, kPunchInCode, true, recordStartTime);
}

void TGTransport::applyMusicalLocators ()
{
	if (displayIsMusical.load ())
	{
		const TTime left (musicalDomain, leftLocatorMusical);
		const TTime right (musicalDomain, rightLocatorMusical);
		setCycle (left, right);
		punchInTime = left.seconds ();
		punchOutTime = right.seconds ();
		if (punchInEnabled)
			punchWakeup (punchInWakeup, true, kPunchInCode, punchInTime);
		if (punchOutEnabled)
			punchWakeup (punchOutWakeup, true, kPunchOutCode, punchOutTime);
	}
	notifyChanged (kChanged);
}

void TGTransport::onPunchMessage (int32 code, double time)
{
	// The punch points are project times; the listeners hear continuous time.
	if (code == kPunchInCode)
		punchIn (eternalTimeOfPosition (time));
	else if (code == kPunchOutCode && !cycleActive.load ())
		punchOut (eternalTimeOfPosition (time));
}

bool TGTransport::punchIn (double time)
{
	if (getTransportMode () != kInternal)
		return false;
	{
		FGuard uiHold (getControllerLock ());
		FGuard hold (recordListeners.getLock ());
		if (ITransportDeviceLink* link = getDeviceLink ())
			link->setLinkedValue (0);
		if (cycleActive.load () && !cycleRecordAllowed.load ())
			setCycleSwitch (false);
		recording.store (true);
		recordListeners.forEach ([time] (IRecord* listener) { listener->punchIn (time); });
	}
	postChange (kChanged);
	return true;
}

bool TGTransport::punchOut (double time)
{
	if (recordLocked () || (!isRecording () && !preRecording.load ()))
		return false;
	recording.store (false);
	preRecording.store (false);
	{
		FGuard uiHold (getControllerLock ());
		FGuard hold (recordListeners.getLock ());
		recordListeners.forEach ([time] (IRecord* listener) { listener->punchOut (time); });
	}
	postChange (kChanged);
	return true;
}

void TGTransport::setStopTime (bool locateAfter, double time)
{
	if (getTransportMode () == kExternal)
	{
		stopTime.store (-1);
		locateAfterStop.store (false);
		return;
	}
	stopTime.store (time);
	locateAfterStop.store (locateAfter);
}

// ---- domains, rates and tracks ----

void TGTransport::dropTrackLinks ()
{
	if (CmObject* object = asCmObject (tempoTrack))
		object->removeDependent (this);
	if (CmObject* object = asCmObject (signatureTrack))
		object->removeDependent (this);
	if (tempoTrack)
		tempoTrack->release ();
	if (signatureTrack)
		signatureTrack->release ();
	tempoTrack = nullptr;
	signatureTrack = nullptr;
}

void TGTransport::installTracks (ITempoTrack* tempo, ISignatureTrack* signature)
{
	if (tempo)
		tempo->addRef ();
	if (signature)
		signature->addRef ();
	dropTrackLinks ();
	tempoTrack = tempo ? tempo : createDefaultTempoTrack ();
	signatureTrack = signature ? signature : createDefaultSignatureTrack ();
	if (CmObject* object = asCmObject (tempoTrack))
		object->addDependent (this);
	if (CmObject* object = asCmObject (signatureTrack))
		object->addDependent (this);
	const TTimeDomain previous (musicalDomain);
	musicalDomain.setTracks (tempoTrack, signatureTrack, TTimeDomain::kTicks);
	if (displayDomain.getType () == TTimeDomain::kTicks)
		displayDomain.setTracks (tempoTrack, signatureTrack, TTimeDomain::kTicks);
	leftLocatorMusical = TTimeDomain::convert (previous, musicalDomain, leftLocatorMusical);
	rightLocatorMusical = TTimeDomain::convert (previous, musicalDomain, rightLocatorMusical);
	musicalTicks.store (TTimeDomain::convert (previous, musicalDomain, getMusicalPosition ()));
}

void TGTransport::setTracks (ITempoTrack* tempo, ISignatureTrack* signature)
{
	{
		FGuard hold (taskLock);
		installTracks (tempo, signature);
	}
	notifyChanged (kChanged);
}

void TGTransport::setDisplayTimeFormat (int32 type)
{
	if (type == TTimeDomain::kSamples)
		displayDomain = TTimeDomain (TTimeDomain::kSamples, getSampleRate ());
	else if (type == TTimeDomain::kTicks)
		displayDomain = TTimeDomain (tempoTrack, signatureTrack, TTimeDomain::kTicks);
	else
		displayDomain.setType (type, 1.);
	displayIsMusical.store (type == TTimeDomain::kTicks);
	notifyChanged (kChanged);
}

bool TGTransport::setSampleRate (double rate)
{
	if (rate == getSampleRate ())
		return true;
	sampleRate.store (rate);
	if (displayDomain.getType () == TTimeDomain::kSamples)
	{
		displayDomain = TTimeDomain (TTimeDomain::kSamples, rate);
		if (ITransportDeviceLink* link = getDeviceLink ())
			link->refreshTimeFormats ();
	}
	notifyChanged (kChanged);
	return true;
}

void TGTransport::setPullFactor (double factor)
{
	if (factor == TTimeDomain::getPullFactor ())
		return;
	TTimeDomain::setPullFactor (factor);
	setDisplayTimeFormat (displayDomain.getType ());
	if (ITransportDeviceLink* link = getDeviceLink ())
		link->refreshTimeFormats ();
	notifyChanged (kChanged);
}

void TGTransport::setFrameRateType (int32 type)
{
	frameRateType.store (type);
	notifyChanged (kChanged);
}

float TGTransport::getTempoAt (double ticks)
{
	return tempoTrack->getTempo (ticks);
}

float TGTransport::getTempoAtTime (const TTime& time)
{
	return tempoTrack->getTempoAtSeconds (time.seconds ());
}

double TGTransport::secondsToTicks (double seconds)
{
	return tempoTrack->secondsToTicks (seconds);
}

double TGTransport::ticksToSeconds (double ticks)
{
	return tempoTrack->ticksToSeconds (ticks);
}

void TGTransport::getSignatureAt (double ticks, int32& numerator, int32& denominator)
{
	// What the bar record would hold (0 and 0 where no signature covers
	// the position), without working out the bar.
	int16 n = 0, d = 0;
	if (!signatureTrack->signatureAt (ticks, n, d))
		n = d = 0;
	numerator = n;
	denominator = d;
}

// ---- position and clocks ----

double TGTransport::getClockTime () const
{
	return getTransportMode () == kExternal ? getEternalTime () : hostClockTime.load ();
}

IRefClock* TGTransport::referenceClockRef ()
{
	// Called under the task lock, where the reference clock is replaced.
	return referenceClock;
}

IPtr<IRefClock> TGTransport::sharedReferenceClock ()
{
	FGuard hold (referenceLock);
	return IPtr<IRefClock>::share (referenceClock);
}

double TGTransport::hostTimeOf (double playTime)
{
	if (getTransportMode () == kExternal)
		return playTime;
	return sharedReferenceClock ()->toHostTime (playTime);
}

double TGTransport::playTimeOf (double hostTime)
{
	if (getTransportMode () == kExternal)
		return hostTime;
	return sharedReferenceClock ()->toPlayTime (hostTime);
}

double TGTransport::projectTimeOfEternal (double eternalSeconds)
{
	return mapping ().transformTime (secondsDomain, eternalSeconds);
}

double TGTransport::projectTimeAtHostTime (double hostTime)
{
	const double eternal = getTransportMode () == kExternal ? getEternalTime () : playTimeOf (hostTime);
	return mapping ().transformTime (secondsDomain, eternal);
}

bool TGTransport::isPlayOrderActive ()
{
	return mapping ().isStageOfClass ("TPlayOrderTrackEngine") || mapping ().isStageOfClass ("TPlayOrderEngine");
}

bool TGTransport::isCycleStageActive ()
{
	return mapping ().isCycling ();
}

void TGTransport::updateMusicalPosition ()
{
	// Any thread: setTracks swaps and releases the tracks under the task
	// lock, so the track is read under it too (the tick already holds it:
	// the lock is recursive).
	FGuard hold (taskLock);
	if (playState.load () == kRunning && tempoTrack)
		musicalTicks.store (tempoTrack->secondsToTicks (getPositionSeconds ()));
}

bool TGTransport::setTransportMode (int32 mode)
{
	TTransport::setTransportMode (mode);
	FGuard hold (taskLock);
	alignTasks (clockTasks, mode == kExternal ? getEternalTime () : hostClockTime.load ());
	return true;
}

int32 TGTransport::handleMessage (FMessage* message)
{
	if (message && message->hasId ("PreRecording"))
		preRecording.store (true);
	return TTransport::handleMessage (message);
}

void TGTransport::updateFrom (CmObject* sender, int32 message)
{
	if (sender == &mapping () && message == kChanged)
		refreshCycleActive ();
}
