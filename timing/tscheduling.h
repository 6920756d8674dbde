// What the global transport schedules and how it keeps time: callbacks on
// the musical position, the play time or the host clock (TTask), one-time or
// standing wake-ups at a play time (TWakeup), queued requests (TCommand), the
// mapping from host time to play time (IRefClock). Its 10 ms clock,
// TGTransportClock, is the transport's (transport/tgtransport.h).
#pragma once

#include "core/flock.h"
#include "objects/cmilinkedlist.h"
#include "timing/clock/trefclock.h"
#include "timing/clock/ttimer.h"

/** A callback of the transport's scheduler. For a task the times are the
 * current time of the task's kind and its next due time; for a wake-up they
 * are the wake-up's time and the current eternal time. Called on the "Timer"
 * thread (or the driving thread while externally driven) under the
 * transport's task lock: a target must not wait for the main thread. */
class IWakeup
{
public:
	virtual void onWakeup (int32 id, double time, double secondTime) = 0;

protected:
	~IWakeup () = default;
};

/** A periodic callback. Musical tasks follow the musical position (ticks),
 * play-time tasks the eternal time, clock tasks the host clock (also while
 * stopped). A task whose period counts ticks on the clock is never fired. */
class TTask : public CmIDLink
{
public:
	TTask (IWakeup* target, int32 id, bool inSeconds, bool onClock, double period)
	    : target (target), id (id), inSeconds (inSeconds), period (period), onClock (onClock)
	{
	}

	IWakeup* target;
	int32 id;
	bool inSeconds;
	double next = 0;
	double period;
	bool onClock;
	bool removed = false; ///< removed while a pass fires; freed after the pass
};

/** A callback at one play time; a one-shot wake-up is removed after firing
 * and whenever the transport stops. */
class TWakeup : public CmIDLink
{
public:
	TWakeup (IWakeup* target, int32 id, double time, bool oneShot)
	    : target (target), id (id), time (time), oneShot (oneShot)
	{
	}

	IWakeup* target;
	int32 id;
	double time;
	bool oneShot;
	bool removed = false; ///< removed while a pass fires; freed after the pass
};

/** A queued transport request. */
class TCommand : public CmIDLink
{
public:
	enum Code : int32
	{
		kStop = 0,
		kStart = 1,
		kResume = 2,
		kLocate = 3,
		kPunchIn = 4,
		kPunchOut = 5,
		kLocateHere = 6, ///< a locate to where the transport stands as it is carried out
	};

	TCommand (int32 code, double time = 0) : code (code), time (time) {}

	int32 code;
	double time; ///< seconds, for locate
};

/** Play time runs at exactly the host clock's rate from a reference pair.
 * The pair is set on the timer thread and read anywhere: a spin lock keeps
 * it whole (no system call). */
class TReferenceClock : public CmObject, public IRefClock
{
public:
	DECLARE_CMCLASS (TReferenceClock, CmObject)

	TReferenceClock () = default;
	TReferenceClock (const TReferenceClock& other);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	void setReference (double hostTime, double playTime) override;
	/** hostTime - referenceHostTime + referencePlayTime. */
	double toPlayTime (double hostTime) override;
	/** playTime - referencePlayTime + referenceHostTime. */
	double toHostTime (double playTime) override;
	/** Nothing: the pair keeps converting (the transport reads its own
	 * clock's play time only while it runs). */
	void standStill (double) override {}

private:
	FSpinLock pairLock;
	double referenceHostTime = 0;
	double referencePlayTime = 0;
};
