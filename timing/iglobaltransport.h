// IGlobalTransport: the face of the process's one transport that the code
// below the transport asks: the project time mapping, the cycle stage and
// the scrub clock here, the engine's recorder, audio click and device layer
// above. The global transport (transport/tgtransport.h) implements it and
// makes itself the current one; so these ask for position, play and record
// state and the few requests they make without the transport's library.
#pragma once

#include "core/ftypes.h"
#include "timing/time/ttime.h"

class FLock;
class ITransport;
class IWakeup;
class TTask;

/** Told of punch-in and punch-out, with the eternal time, on the thread that
 * punches (the timer thread), under the UI controller's lock and the record
 * listener lock. */
class IRecord
{
public:
	virtual bool punchIn (double eternalTime) = 0;
	virtual bool punchOut (double eternalTime) = 0;

protected:
	~IRecord () = default;
};

/** Not an FUnknown and not counted: the transport lives as long as the
 * process's user of it (the application), and whoever asks takes current ()
 * anew each time. */
class IGlobalTransport
{
public:
	enum PlayState : int32
	{
		kStopped = 0,
		kLocated = 1,
		kStarted = 2,
		kRunning = 3,
	};

	/** The process-wide transport, or null. Any thread: one atomic load. */
	static IGlobalTransport* current ();

	// ---- state: any thread, the audio thread too. Each is a virtual call
	// that reads the transport's atomics: no lock, no allocation, no
	// system call. ----
	/** The play position in the project (seconds; it jumps at a cycle end). */
	virtual double getPositionSeconds () const = 0;
	virtual double getPositionSamples () const = 0;
	/** The continuous play time (never jumps while playing). */
	virtual double getEternalTime () const = 0;
	virtual double getSampleRate () const = 0;
	/** The transport's clock (seconds): the host clock at its last tick, the
	 * eternal time while externally driven. */
	virtual double getClockTime () const = 0;
	virtual bool isRecording () const = 0;
	/** The play state last asked for (PlayState). */
	virtual int32 getRequestedState () const = 0;
	/** ITransport::Mode. */
	virtual int32 getTransportMode () const = 0;
	virtual TTime getLeftLocator () const = 0;
	virtual TTime getRightLocator () const = 0;
	virtual bool isCycleSwitchedOn () const = 0;
	/** The transport device's jog factor (1 without a device). */
	virtual double getJogFactor () const = 0;

	// ---- requests and listeners: not the audio thread (they take the
	// transport's locks) ----
	virtual bool stop () = 0;
	virtual bool requestPunchOut () = 0;
	/** Until no request is queued or being carried out on another thread,
	 * at most 5 s; true once so. At once from inside the transport's own
	 * drain or tick, false when a request is still queued; a thread holding
	 * the transport's task lock carries the queue out itself. A caller acts
	 * on a false (the commands are still queued, carried out later): it
	 * refuses what needs them done, or tells, rather than going on as if
	 * they were. */
	virtual bool waitForCommands () = 0;
	virtual bool addListener (ITransport* listener) = 0;
	virtual bool removeListener (ITransport* listener) = 0;
	virtual void addRecordListener (IRecord* listener) = 0;
	virtual bool removeRecordListener (IRecord* listener) = 0;
	/** A periodic callback (see TTask); waits for a running tick. The caller
	 * keeps the task to remove it. */
	virtual TTask* addTask (IWakeup* target, int32 id, bool inSeconds, bool onClock, double period) = 0;
	virtual bool removeTask (TTask* task) = 0;
	/** The lock every broadcast to the listeners holds. */
	virtual FLock& getListenerLock () = 0;

protected:
	IGlobalTransport () = default;
	IGlobalTransport (const IGlobalTransport&) = default;
	IGlobalTransport& operator= (const IGlobalTransport&) = default;
	~IGlobalTransport () = default;

	/** Makes the transport the current one unless another is; answers
	 * whether it is now. Main thread. */
	static bool becomeCurrent (IGlobalTransport* transport);
	/** Ends the transport's turn as the current one (nothing when another
	 * is current). Main thread. */
	static void leaveCurrent (IGlobalTransport* transport);
};
