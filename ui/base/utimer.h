// UTimer: a repeating main-thread timer owned by a user-interface object. It
// owns one platform timer and turns each tick into the message "Timer" (the
// object attribute "Timer" is the UTimer itself, not owned) for its target.
// UMessageTimer: delivers one prepared message to a receiver once a delay
// has passed, driven by the controller's idle step.
//
// Tick counts are compared by difference everywhere, so timers keep working
// across the wrap of the 32-bit millisecond clock.
//
// Threads: ticks, idle steps and deliveries happen on the main thread. A
// UMessageTimer may be released (cancelled) from any thread.
#pragma once

#include "core/flock.h"
#include "core/ftimer.h"
#include "objects/cmobject.h"

class CmContainer;

class UTimer : public CmObject, public ITimerCallback
{
public:
	DECLARE_CMCLASS (UTimer, CmObject)

	/** Starts at once: the first tick comes one interval later. The target
	 * is borrowed (it owns the timer and outlives it); null ticks silently. */
	UTimer (CmObject* target, int32 tag, int32 interval);
	/** A copy keeps target, tag and interval but runs no platform timer of
	 * its own until restarted: it never shares the original's. */
	UTimer (const UTimer& other);
	/** Releases the platform timer. */
	~UTimer () override;

	/** Releases the platform timer, then one reference of the UTimer: owners
	 * call it instead of release and forget their pointer. */
	void stop ();
	/** Releases the platform timer only; true when one was running. */
	bool cancel ();
	bool isRunning () const { return platformTimer != nullptr; }
	/** Stops the running platform timer, keeps interval when it is not 0,
	 * starts a new one; false when none could be made. */
	bool restart (int32 interval = 0);

	CmObject* getTarget () const { return target; }
	int32 getTag () const { return tag; }
	int32 getInterval () const { return interval; }

	//--- 31-bit tick arithmetic, wrap-safe within half the range.
	static constexpr int32 kTickMask = 0x7FFFFFFF;
	/** The millisecond clock masked to 31 bits. */
	static int32 now ();
	/** The tick ms milliseconds from now. */
	static int32 deadline (int32 ms);
	/** Whether the clock is after tick. */
	static bool isPast (int32 tick);
	/** Whether tick a comes after tick b. */
	static bool isLater (int32 a, int32 b);

	/** Sends "Timer" to the target. Main thread. */
	void onTimer (Timer* timer) override;

private:
	CmObject* target;
	int32 tag;
	int32 interval;
	Timer* platformTimer = nullptr;

	void releasePlatformTimer ();
};

class UMessageTimer : public CmObject
{
public:
	/** Takes over one reference of message. The timer becomes an idle client
	 * of the controller and joins ownerList when one is given (an owning list
	 * takes over the caller's reference). The receiver is borrowed. */
	UMessageTimer (CmObject* receiver, int32 delay, FUnknown* message, CmContainer* ownerList);
	~UMessageTimer () override;

	/** Releasing the last outside reference before the timer fired cancels
	 * it: nothing is delivered, and the next idle step destroys it on the
	 * main thread. Any thread. */
	uint32 release () override;

	/** "Idle": delivers once the deadline has passed, or ends a cancelled
	 * timer. Other messages answer 0. Main thread. */
	int32 handleMessage (FMessage* message) override;

	bool hasFired () const { return fired; }

private:
	FUnknown* message;
	uint32 deadline;
	CmObject* receiver;
	FLock lock {"UMessageTimer"};
	bool fired = false;
	CmContainer* ownerList;

	void fire ();
};
