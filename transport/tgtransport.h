// TGTransport: the one transport of the process. It holds the play position,
// the play state, the locators, the cycle and punch points, the record state
// and the domains the project is shown in; it queues requests, ticks every
// 10 ms on its "Timer" thread, fires scheduled tasks and wake-ups, and tells
// every ITransport listener what happens.
#pragma once

#include "core/iptr.h"
#include "timing/iglobaltransport.h"
#include "timing/clock/ttimer.h"
#include "timing/tscheduling.h"
#include "transport/ttransport.h"
#include "timing/time/ttime.h"

#include <atomic>

class ITransportDeviceLink;
class TGTransport;

class TTransportDisplayList;

/** Told of the position the transport device displays (seconds), on the
 * main thread. Held uncounted by the list it is added to
 * (TTransportDisplayList): a display leaves that list as it goes. */
class ITransportDisplay
{
public:
	virtual void displayTime (double seconds) = 0;

protected:
	ITransportDisplay () = default;
	/** A copy is in no list. */
	ITransportDisplay (const ITransportDisplay&) {}
	ITransportDisplay& operator= (const ITransportDisplay&) { return *this; }
	/** Leaves the list it is in. */
	~ITransportDisplay ();

private:
	friend class TTransportDisplayList;
	TTransportDisplayList* list = nullptr;
};
struct TProjectSlice;

/** What may hold a recording's start back for a moment: the engine while
 * processing stands still for a change of its graph (every device block
 * then would be silence at the start of every take). Asked on the
 * transport's clock thread; answers from atomics only. */
class IRecordStartHold
{
public:
	/** Whether a recording that started now would lose input frames. */
	virtual bool holdsRecordStart () = 0;

protected:
	~IRecordStartHold () = default;
};

/** What the transport asks of the transport device (the user-facing side
 * with its values). The device installs itself with
 * TGTransport::setDeviceLink; without one, nothing is locked, record and
 * sync are off, the maximum time is unlimited and the requested position is
 * the current one. */
class ITransportDeviceLink
{
public:
	/** "recordLock": stop and punch-out are refused while it is on. */
	virtual bool isRecordLocked () = 0;
	/** "record" and "syncActive": together they make a start punch in. */
	virtual bool isRecordOn () = 0;
	virtual bool isSyncActive () = 0;
	/** The maximum of the device's "time" value, in seconds. */
	virtual double getMaximumTime () = 0;
	/** Bit 2 (value 4) of the device's flag word. */
	virtual bool hasStartFlag () = 0;
	virtual void getRequestedPosition (TTime& position) = 0;
	/** Sets the value the device links there (punch-in sets it to 0). */
	virtual void setLinkedValue (double value) = 0;
	/** Refreshes "timeFormat" and "timeFormat2". */
	virtual void refreshTimeFormats () = 0;
	/** Raises the MIDI output (input) activity value by the level, within its
	 * range. Called on the thread that sends (receives) MIDI: any thread, so
	 * the device only stores the level (no lock, no allocation). Nothing here. */
	virtual void noteMidiOutActivity (int32 level) {}
	virtual void noteMidiInActivity (int32 level) {}
	/** The time-code offset the device adds to positions it sends or shows
	 * (seconds; 0 here). Any thread. */
	virtual double getTimecodeOffset () { return 0; }
	/** Fast-forwarding or rewinding. Any thread. */
	virtual bool isWinding () { return false; }
	/** The device's list of transport displays (main thread); nothing here. */
	virtual void addTransportDisplay (ITransportDisplay* display) {}
	virtual void removeTransportDisplay (ITransportDisplay* display) {}
	/** Winding delegated to the sync master. Any thread. */
	virtual bool isWindingThroughSyncMaster () { return false; }
	/** An integer of the synchronisation settings ("DropOutFrames",
	 * "LockFrames", "InhibitMilliseconds", "TimecodeFlags"); the default
	 * without a device. Any thread. */
	virtual int32 getSyncSetting (const char8* key, int32 defaultValue) { return defaultValue; }
	/** The end of the device's time range (seconds). Any thread. */
	virtual double getEndTime () { return getMaximumTime (); }
	/** Requests a position; forced unless a sync master is attached and
	 * active and the device is not winding. Any thread; without a device the
	 * transport locates. */
	virtual void requestPosition (const TTime& position, bool forced);
	/** Makes the project's frame-rate type (without a device: the
	 * transport's). */
	virtual void setFrameRateType (int32 type);
	/** The jog factor that multiplies the gain of the scrub law (1 here). Any thread. */
	virtual double getJogFactor () { return 1.; }
	/** Shows a status text ("DisplayMessage", delivered on the main thread).
	 * Nothing here. Any thread. */
	virtual void showDisplayMessage (const char16* text) {}
	/** A state the user must know of at once (a sync source that sends
	 * nothing): the status text, and the device tells it in the program's
	 * transient message for the time (ms). Here only the status text. Any
	 * thread. */
	virtual void tellUser (const char16* text, int32 durationMs) { showDisplayMessage (text); }

protected:
	~ITransportDeviceLink () = default;
};

/** The transport's 10 ms clock; its tick is the transport's tick. */
class TGTransportClock : public TClock
{
public:
	DECLARE_CMCLASS (TGTransportClock, TClock)

	explicit TGTransportClock (TGTransport* transport = nullptr, double periodSeconds = 0.01)
	    : TClock (false, periodSeconds), transport (transport)
	{
	}

	void tick () override;
	int32 handleMessage (FMessage*) override { return 1; }

private:
	TGTransport* transport;
};

/** Requests (start, stop, locate, resume, punch in and out) are queued and
 * executed by the timer thread on its next tick, or at once on the caller's
 * thread while externally driven (mode 1). The position is the place in the
 * project (seconds; it jumps at a cycle end); the eternal time is the
 * continuous play time (it never jumps while playing, and every locate sets
 * it to the position); the musical position is the position in ticks.
 *
 * Threads and locks: the main thread issues requests and changes locators,
 * cycle, tracks, rates and formats; the "Timer" thread ticks. Lock order:
 * taskLock first (the tick holds it throughout), then the command lock, the
 * wake-up lock and the listener lock; the listener lock before the project
 * time transformer's. Punch-in and punch-out take the UI controller's lock and
 * then the record listener lock inside the tick, so the main thread must
 * never take the task lock (setCycle, setTracks, locateNow, addTask...) while
 * it holds the UI controller's lock. Requests take only the command lock and
 * never wait for a tick. Position, eternal time, play state and the recording
 * flag are atomics read without a lock. */
class TGTransport : public TTransport, public IWakeup, public IGlobalTransport
{
public:
	DECLARE_ABSTRACT_CMCLASS (TGTransport, TTransport)

	// PlayState (kStopped, kLocated, kStarted, kRunning): IGlobalTransport's.
	enum PunchCode : int32
	{
		kPunchInCode = 10000,
		kPunchOutCode = 10001,
	};
	/** startAt answers. */
	enum StartAtResult : int32
	{
		kStartQueued = 0,
		kOutOfRange = 1,
		kRecordingStart = 2,
		kDriven = 3,
	};

	/** The first transport made becomes the current one. */
	TGTransport ();
	~TGTransport () override;
	/** The one transport is not copied: null. */
	TGTransport* clone () const override { return nullptr; }

	/** The process-wide transport, or null. */
	static TGTransport* current ();
	/** Whether the process-wide transport plays (its play state kRunning:
	 * past its start's lead-in). A copy kept apart from the transport, so
	 * that any thread may ask without holding one: the audio thread too
	 * (an atomic load; no lock, no system call). */
	static bool currentPlays ();
	/** The lock requests take; whoever must keep requests out for a while
	 * (a driver switch) holds it, never waiting without bound. */
	FLock& getCommandLock () { return commandLock; }

	// ---- requests ----
	/** Start latency = max (0.2, the listeners' latency + 0.1); queues start. */
	bool start () override;
	/** Refused while the device's record lock is on. */
	bool stop () final;
	/** Queues stop and locate (the time in seconds). */
	bool locate (const TTime& position) override;
	/** Queues a stop and a locate to where the stop leaves the transport,
	 * read when it is carried out: the stop of a recording in place, so
	 * that the next one punches in where the takes were cut. */
	bool stopInPlace ();
	bool requestPunchIn ();
	bool requestPunchOut () final;
	/** Synchronises to an outside clock: queues stop, locate and resume to
	 * begin at the host time. Not drained at once. */
	int32 startAt (const TTime& time, double hostTime);
	/** Locates and drains at once on the calling thread, restarting when a
	 * start was requested. */
	void locateNow (const TTime& time);
	/** Locates again (to the time, else the last target or the position). */
	void relocate (const TTime* time = nullptr);
	/** After a graph edit of the engine: locate and restart in step. */
	void resyncAfterEngineChange ();
	/** Until no command is queued or under way on another thread
	 * (hasCommandsUnderWay); true once so. Polls every 5 ms, at most 5 s
	 * (host clock), then false. A thread that holds the task lock outside a
	 * pass (a main-thread change under lockTasks) keeps every other drain
	 * out: it carries the queue out itself, as locateNow does. From inside
	 * a drain or tick of this transport on the calling thread (a listener it
	 * tells, a tick task) nothing queued can be carried out before the pass
	 * goes on: it returns at once, false (told once on the log) when a
	 * command waits. */
	bool waitForCommands () final;
	/** Executes the queued requests now on the calling thread, under the
	 * task lock (as locateNow does): the main thread must not hold the UI
	 * controller's lock. */
	void runPendingCommands ();
	/** Whether requests wait in the queue (no lock taken). */
	bool hasPendingCommands () const { return commandsQueued.load (std::memory_order_acquire); }
	/** Whether requests wait in the queue or a drain carries one out now: a
	 * drain takes a command off the queue before it carries it out, so an
	 * empty queue alone does not say the position is the one asked for.
	 * Any thread (no lock taken; the queue is read first). */
	bool hasCommandsUnderWay () const
	{
		return hasPendingCommands () || drainDepth.load (std::memory_order_acquire) != 0;
	}

	// ---- locators, cycle and punch ----
	/** Under the task lock: the locators, the mapping's update, the cycle
	 * state, their musical copies, then the setCycle broadcast. */
	bool setCycle (const TTime& left, const TTime& right) override;
	void setCycleSwitch (bool on);
	bool isCycleActive () const;
	bool isCycleSwitchedOn () const final;
	bool isCycleRangeValid () const;
	TTime getLeftLocator () const final { return TTime (secondsDomain, leftLocator.load ()); }
	TTime getRightLocator () const final { return TTime (secondsDomain, rightLocator.load ()); }
	double getLeftLocatorSeconds () const { return leftLocator.load (); }
	double getRightLocatorSeconds () const { return rightLocator.load (); }
	double getCycleLength () const { return rightLocator.load () - leftLocator.load (); }
	double getPunchInTime () const { return punchInTime; }
	double getPunchOutTime () const { return punchOutTime; }
	bool isPunchInEnabled () const { return punchInEnabled; }
	bool isPunchOutEnabled () const { return punchOutEnabled; }
	void setPunchInEnabled (bool on);
	void setPunchOutEnabled (bool on);
	void setPunchInTime (const TTime& time);
	void setPunchOutTime (const TTime& time);
	/** A one-time punch-in wake-up at the time, in place of the punch-in wake-up. */
	void scheduleRecordStart (const TTime& time);
	/** Keeps locators and punch points on their bars and beats after the
	 * tracks changed (while the display is musical). */
	void applyMusicalLocators ();
	void setCycleRecordAllowed (bool on) { cycleRecordAllowed.store (on); }
	/** 10000 punch in, 10001 punch out (unless cycling). */
	virtual void onPunchMessage (int32 code, double time);
	void onWakeup (int32 id, double time, double secondTime) override { onPunchMessage (id, time); }
	/** Refused outside mode 0. */
	bool punchIn (double time);
	/** A queued punch-in (the record key) waits while the hold says so, at
	 * most kRecordStartHoldLimit seconds, the commands after it with it;
	 * a transport that was not rolling yet then starts anew, its clock tied
	 * again. Null: none. Waits for a running tick, so the hold may go once
	 * it is taken off. */
	void setRecordStartHold (IRecordStartHold* hold);
	/** The longest a recording start waits for its hold. */
	static constexpr double kRecordStartHoldLimit = 2.0;
	/** Recording starts that had to wait for the hold (since construction). */
	int32 countHeldRecordStarts () const { return heldRecordStarts.load (); }
	/** Refused under the record lock, or when neither recording nor pre-recording. */
	bool punchOut (double time);
	void addRecordListener (IRecord* listener) final { recordListeners.add (listener); }
	bool removeRecordListener (IRecord* listener) final { return recordListeners.remove (listener); }
	/** The eternal time at which a running transport stops by itself (<= 0 none). */
	void setStopTime (bool locateAfter, double time);
	/** Set before a stop, locate and start that belong together (the next
	 * start clears it). */
	void setRestartPending (bool on) { restartPending.store (on); }
	bool isRestartPending () const { return restartPending.load (); }

	// ---- domains, rates and tracks ----
	/** Null tracks are replaced by defaults; the musical domain never lacks tracks. */
	void setTracks (ITempoTrack* tempo, ISignatureTrack* signature);
	void setDisplayTimeFormat (int32 type);
	bool setSampleRate (double rate);
	void setPullFactor (double factor);
	double getSampleRate () const final { return sampleRate.load (); }
	int32 getFrameRateType () const { return frameRateType.load (); }
	void setFrameRateType (int32 type);
	double getFramesPerSecond () const { return TTimeDomain::framesPerSecond (getFrameRateType ()); }
	double getPositionFrames () const { return getFramesPerSecond () * getPositionSeconds (); }
	double getPullFactor () const { return TTimeDomain::getPullFactor (); }
	double getEffectiveSampleRate () const { return getSampleRate () / getPullFactor (); }
	double getPositionSamples () const final { return getPositionSeconds () * getSampleRate (); }
	/** Main thread. */
	const TTimeDomain& getDisplayDomain () const { return displayDomain; }
	const TTimeDomain& getMusicalDomain () const { return musicalDomain; }
	ITempoTrack* getTempoTrack () const { return tempoTrack; }
	ISignatureTrack* getSignatureTrack () const { return signatureTrack; }
	float getTempoAt (double ticks);
	float getTempoAtTime (const TTime& time);
	double secondsToTicks (double seconds);
	double ticksToSeconds (double ticks);
	void getSignatureAt (double ticks, int32& numerator, int32& denominator);

	// ---- position and clocks ----
	/** ITransport's mode (the face asks it). */
	int32 getTransportMode () const final { return ITransport::getTransportMode (); }
	/** The device link's jog factor, 1 without a link. */
	double getJogFactor () const final;
	/** TTransport's listeners and lock, as the face asks them. */
	bool addListener (ITransport* listener) final { return TTransport::addListener (listener); }
	bool removeListener (ITransport* listener) final { return TTransport::removeListener (listener); }
	FLock& getListenerLock () final { return TTransport::getListenerLock (); }
	TTime getPosition () const override { return TTime (secondsDomain, getPositionSeconds ()); }
	double getPositionSeconds () const final { return position.load (); }
	double getEternalTime () const final { return eternalTime.load (); }
	/** The continuous time at which the play position was (or will be) at a
	 * project time in the current pass: record listeners count in continuous
	 * time, which differs from project time once a cycle played a lap. */
	double eternalTimeOfPosition (double projectSeconds) const
	{
		return getEternalTime () - (getPositionSeconds () - projectSeconds);
	}
	double getMusicalPosition () const { return musicalTicks.load (); }
	bool isRecording () const final { return recording.load (); }
	int32 getPlayState () const { return playState.load (); }
	int32 getRequestedState () const final { return requestedState.load (); }
	/** Where the last locate goes (seconds; while the requested state is
	 * kLocated a locate may still be on its way there). */
	double getLocateTarget () const { return locateTarget.load (); }
	/** startLatency. */
	double getLatency () override { return startLatency.load (); }
	double getClockTime () const final;
	double hostTimeOf (double playTime);
	double playTimeOf (double hostTime);
	double hostTimeOfTime (const TTime& time) { return hostTimeOf (time.seconds ()); }
	double projectTimeOfEternal (double eternalSeconds);
	double projectTimeAtHostTime (double hostTime);
	bool isPlayOrderActive ();
	bool isCycleStageActive ();
	/** While running, the musical position from the position through the
	 * tempo track. Any thread (under the task lock, as the tracks change). */
	void updateMusicalPosition ();
	void lockTasks () { taskLock.lock (); }
	void unlockTasks () { taskLock.unlock (); }
	/** Takes the task lock only when that needs no waiting. */
	bool tryLockTasks () { return taskLock.tryLock (); }
	/** The broadcast first, then the clock tasks realigned under the task lock. */
	bool setTransportMode (int32 mode) override;
	/** "PreRecording" sets pre-recording. */
	int32 handleMessage (FMessage* message) override;
	/** A change of the mapping re-reads whether the cycle is active. */
	void updateFrom (CmObject* sender, int32 message) override;

	// ---- clock and scheduling ----
	/** Installs the cycle stage, zeroes the times, makes and starts the
	 * 10 ms clock and aligns the clock tasks. */
	bool startClock ();
	/** Removes the stages and deletes the clock (which stops its thread). */
	void stopClock ();
	TGTransportClock* getClock () const { return clock; }
	/** Null installs a new TReferenceClock. */
	void setReferenceClock (IRefClock* referenceClock);
	/** Any thread; waits for a running tick. The caller keeps the task to remove it. */
	TTask* addTask (IWakeup* target, int32 id, bool inSeconds, bool onClock, double period) final;
	bool removeTask (TTask* task) final;
	/** Due at the next tick; a positive period replaces the old one. */
	void rescheduleTask (TTask* task, double period);
	/** A one-shot wake-up is freed once it fired or the transport stopped. */
	TWakeup* addWakeup (IWakeup* target, int32 id, bool oneShot, double time);
	/** Nothing for a wake-up no longer in the list (a fired one-shot). */
	void removeWakeup (TWakeup* wakeup);
	void removeOneShotWakeups ();
	void updateNextWakeup ();
	/** Moves an externally driven transport to the eternal time: no
	 * broadcasts, no punching, no automatic stop. */
	void advanceTo (double eternal);
	/** The tick of the 10 ms clock (nothing in mode 1). */
	void onClockTick ();

	/** The transport device link (process-wide; null for none). */
	static void setDeviceLink (ITransportDeviceLink* link);
	static ITransportDeviceLink* getDeviceLink ();
	/** The lock punching takes before the record listener lock: one that was
	 * set, else the UI controller's lock (its idle lock), else, without a
	 * controller, a lock of the transport's own.
	 * The program leaves it unset: without one the UI controller's lock serves. */
	static void setControllerLock (ILock* lock);
	static ILock& getControllerLock ();

private:
	struct TaskPass;

	void queue (int32 code, double time = 0);
	/** A stop and a locate to the time, queued together (one hold of the
	 * queue's lock). */
	void queueStopAndLocate (double time);
	/** Carries out the queued commands; fromTick: only while the command
	 * lock is free (the rest waits for a later tick). */
	void drainCommands (bool fromTick = false);
	void execute (TCommand* command);
	void executeStop ();
	void executeStart ();
	void executeResume ();
	void executeLocate (double target);
	void stopNow ();
	void refreshCycleActive ();
	void punchWakeup (TWakeup*& wakeup, bool enabled, int32 code, double time);
	void alignTasks (CmIDLinkedList& list, double time);
	void fireTasks (CmIDLinkedList& list, double time);
	void fireWakeups (bool includeEqual);
	enum StepMode
	{
		kTickSteps,    ///< the tick: stops at the stop time
		kAdvanceSteps, ///< advanceTo: wake-ups after every step
	};
	bool stepSlice (double eternalEnd, StepMode mode);
	IRefClock* referenceClockRef ();
	/** The reference clock with a reference of its own, for any thread. */
	IPtr<IRefClock> sharedReferenceClock ();
	CmIDLinkedList* listOf (TTask* task);
	void removeWakeupNow (TWakeup* wakeup);
	void purgeTasks ();
	void purgeWakeups ();
	void jumpTo (const TProjectSlice& slice, bool first);
	bool recordLocked () const;
	void installTracks (ITempoTrack* tempo, ISignatureTrack* signature);
	void dropTrackLinks ();

	CmIDLinkedList musicalTasks;
	CmIDLinkedList playTimeTasks;
	CmIDLinkedList clockTasks;
	FLock wakeupLock {"TransportWakeupLock"};
	CmIDLinkedList wakeups;
	FLock commandLock {"TransportCommandLock"};
	CmIDLinkedList commands;
	// Whether commands holds any: written under commandLock after each change
	// of the queue, read without it (the device's idle step asks every tick).
	std::atomic<bool> commandsQueued {false};
	// Drains under way (changed under the task lock only): a command taken off
	// the queue is being carried out while this is above 0.
	std::atomic<int32> drainDepth {0};
	TListenerList<IRecord> recordListeners;
	/** The task lock: recursive, and it knows the thread holding it, so a
	 * wait on the commands made under it does not wait for a drain or a
	 * tick that cannot take it. */
	class TaskLock : public ILock
	{
	public:
		void lock () override;
		void unlock () override;
		bool tryLock () override;
		/** Whether the calling thread holds it (no lock taken). */
		bool heldHere () const;

	private:
		FLock inner {"TransportTaskLock"};
		std::atomic<uint64> owner {0}; // the holding thread; 0: none
		int32 holds = 0;               // the holder's, changed by it only
	};
	TaskLock taskLock;
	/** A drain or a tick of this transport under way on the calling thread,
	 * one link on the pass's stack of a chain per thread, innermost first. */
	struct PassMark
	{
		explicit PassMark (const TGTransport* transport);
		~PassMark ();
		PassMark (const PassMark&) = delete;
		PassMark& operator= (const PassMark&) = delete;
		const TGTransport* transport;
		const PassMark* outer;
	};
	/** Whether a pass of this transport is under way on the calling thread. */
	bool passesHere () const;
	std::atomic<bool> unmetWaitTold {false};
	TWakeup* nextWakeup = nullptr;
	int32 firingDepth = 0;       // task passes under way (task lock)
	int32 wakeupFiringDepth = 0; // wake-up passes under way (wake-up lock)
	bool taskRemovalsPending = false;
	bool wakeupRemovalsPending = false;

	std::atomic<double> position {0};
	std::atomic<double> locateTarget {0};
	std::atomic<double> eternalTime {0};
	std::atomic<double> musicalTicks {0};
	std::atomic<double> stopTime {-1};
	std::atomic<bool> locateAfterStop {false};
	std::atomic<bool> restartPending {false};
	TTimeDomain displayDomain;
	TTimeDomain musicalDomain;
	double punchInTime = 0;
	double punchOutTime = 0;
	double recordStartTime = 0;
	TWakeup* punchInWakeup = nullptr;
	TWakeup* punchOutWakeup = nullptr;
	bool punchInEnabled = false;
	bool punchOutEnabled = false;
	std::atomic<bool> displayIsMusical {false};
	std::atomic<double> leftLocator {0};
	std::atomic<double> rightLocator {0};
	double leftLocatorMusical = 0;
	double rightLocatorMusical = 0;
	std::atomic<bool> cycleSwitch {false};
	std::atomic<bool> cycleActive {false};
	std::atomic<bool> cycleRecordAllowed {true};
	std::atomic<bool> recording {false};
	std::atomic<bool> preRecording {false};
	std::atomic<double> hostClockTime {0};
	std::atomic<int32> playState {kStopped};
	std::atomic<int32> requestedState {kStopped};
	/** The play state, and currentPlays's copy when this is the current
	 * transport. */
	void setPlayState (int32 state);
	std::atomic<double> startLatency {0.2};
	TGTransportClock* clock = nullptr;
	IRefClock* referenceClock = nullptr;
	std::atomic<double> startHostTime {0};
	IRecordStartHold* recordStartHold = nullptr; // under the task lock
	/** Host time a queued punch-in began to wait at the hold (< 0: not
	 * waiting). Under the task lock. */
	double punchHeldSince = -1;
	/** Whether the queued punch-in waits now (see setRecordStartHold); on
	 * the wait's end a transport not rolling yet is tied anew. Under the
	 * task lock. */
	bool holdsPunchIn ();
	std::atomic<int32> heldRecordStarts {0};
	FSpinLock referenceLock; // keeps referenceClock whole while it is replaced
	ITempoTrack* tempoTrack = nullptr;
	ISignatureTrack* signatureTrack = nullptr;
	std::atomic<double> sampleRate {44100.};
	std::atomic<int32> frameRateType {TTimeDomain::kFrames25};
};

/** The current transport's task lock for a scope (nothing without a
 * transport). The tick holds that lock while it calls the listeners and
 * tasks, so state changed under it on the main thread never meets a tick. */
class TTransportTaskScope
{
public:
	TTransportTaskScope () : transport (TGTransport::current ())
	{
		if (transport)
			transport->lockTasks ();
	}
	~TTransportTaskScope ()
	{
		if (transport)
			transport->unlockTasks ();
	}
	TTransportTaskScope (const TTransportTaskScope&) = delete;
	TTransportTaskScope& operator= (const TTransportTaskScope&) = delete;

private:
	TGTransport* transport;
};
