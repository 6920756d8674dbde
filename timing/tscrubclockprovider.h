// The scrub clock provider: turns jog and shuttle movements and mouse drags
// into a play speed (a factor of normal speed, negative backwards) and a play
// position in samples, which a player reads once per audio block (advance).
// The transport's jog and shuttle use one provider; each previewing stream
// player has its own.
//
// Threads: advance runs on the player's audio thread: it allocates nothing,
// takes no lock and makes no system call. scrubTo and the jog law run on the
// transport's timer thread (the control's wake-up) or the main thread (mouse,
// "Idle"). What crosses them is atomic; the speed history the audio thread
// reads is published under a sequence count (the reader retries a few times
// and keeps the last speed when a writer never lets it through), and its
// writers take a spin lock among themselves.
#pragma once

#include "core/flock.h"
#include "objects/cmobject.h"
#include "timing/tscheduling.h"
#include "values/uintvalue.h"

#include <atomic>

/** The jog value: an integer that wraps around its range and counts how far
 * it was turned, in whole turns and their fractions, since the count was
 * last taken. Built with range 0..1, value 0 and wrapping on (the transport
 * device widens it to 0..1000 at 500). Every change goes the shorter way
 * round: from 990 to 10 in 0..1000 is 20/1000 of a turn forwards; a change
 * of exactly half the range counts forwards. The value is set on the main
 * thread; the count is taken on the timer thread. */
class UAlphaValue : public UIntValue
{
public:
	DECLARE_CMCLASS (UAlphaValue, UIntValue)

	UAlphaValue ();
	/** The value and the turn count. */
	UAlphaValue (const UAlphaValue& other);

	/** Counts the turn (the shorter way round), then stores the value as an
	 * integer value does (wrapping into the range). */
	void setValue (int32 value) override;
	/** One unit down or up, with notification; the turn count moves by one
	 * unit. */
	void decrement () override { stepDown (1); }
	void increment () override { stepUp (1); }
	/** n units down or up, with notification. */
	void stepDown (int32 n) { setValueAndNotify (getValue () - n); }
	void stepUp (int32 n) { setValueAndNotify (getValue () + n); }
	/** The turn count, without taking it. Any thread. */
	float getTurns () const { return turns.load (); }
	/** The turn count, cleared. Any thread. */
	float takeTurns () { return turns.exchange (0.f); }

private:
	std::atomic<float> turns {0.f};
};

/** What a player asks of a scrub clock. Operations keep this order: retain
 * (registerIdle), release (unregister), setSpeed, start (scrubTo: a flag, the
 * time stamp or -1 for now, the position, the speed), modeChanged (on in
 * shuttle mode: the scrub provider smooths), stop (stopScrub), setPosition,
 * getPosition (seconds), setJogValue (the jog value whose turns it reads),
 * isStopped, setRunHint and acceptsLocate (whether a locate is taken in
 * shuttle mode). */
class IShuttleClockProvider : public FUnknown
{
public:
	virtual void registerIdle () = 0;
	virtual void unregister () = 0;
	virtual void setSpeed (double speed) = 0;
	/** hostTime in nanoseconds, -1 for now; position in seconds. */
	virtual void scrubTo (bool fromControl, int64 hostTime, double position, double speed) = 0;
	virtual void modeChanged (bool on) = 0;
	virtual void stopScrub (bool reset) = 0;
	/** Seconds; taken when forced or while stopped. */
	virtual void setPosition (double seconds, bool force) = 0;
	virtual double getPosition () = 0;
	virtual void setJogValue (UAlphaValue* control) = 0;
	virtual bool isStopped () = 0;
	virtual void setRunHint (bool on) = 0;
	virtual bool acceptsLocate () = 0;

	static constexpr FUID iid{0x7A3C51E2, 0x90B44D1F, 0xA6E02C83, 0x5D19F7B4};

protected:
	~IShuttleClockProvider () = default;
};

/** The plain provider the transport device uses until another is installed:
 * winding moves the position at the speed along the transport's clock,
 * never below 0; stopped, it answers the transport's position. It takes no
 * locate in shuttle mode. One static object; not counted. Main thread. */
class DefaultShuttleClockProvider : public IShuttleClockProvider
{
public:
	static DefaultShuttleClockProvider& instance ();

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	void registerIdle () override {}
	void unregister () override {}
	void setSpeed (double value) override { speed = value; }
	/** The flag and the time stamp are not used; a speed of 0 keeps the
	 * previous one. */
	void scrubTo (bool fromControl, int64 hostTime, double position, double speed) override;
	void modeChanged (bool) override {}
	void stopScrub (bool) override { running = false; }
	void setPosition (double seconds, bool) override { position = seconds; }
	double getPosition () override;
	void setJogValue (UAlphaValue*) override {}
	bool isStopped () override { return !running; }
	void setRunHint (bool) override {}
	bool acceptsLocate () override { return false; }

	double getSpeed () const { return speed; }

private:
	double position = 0;
	double lastClockTime = 0;
	double speed = 1.0;
	bool running = false;
};

class TScrubClockProvider : public CmObject, public IShuttleClockProvider, public IWakeup
{
public:
	DECLARE_CMCLASS (TScrubClockProvider, CmObject)

	TScrubClockProvider () = default;
	/** Every field; no wake-up registration of its own. */
	TScrubClockProvider (const TScrubClockProvider& other);
	~TScrubClockProvider () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// ---- IShuttleClockProvider ----
	void registerIdle () override;
	void unregister () override;
	void setSpeed (double value) override;
	void scrubTo (bool fromControl, int64 hostTime, double position, double speed) override;
	void modeChanged (bool on) override { smoothing.store (on); }
	void stopScrub (bool reset) override;
	void setPosition (double seconds, bool force) override;
	double getPosition () override;
	/** Registers a 0.04 s clock task with the transport unless one exists. */
	void setJogValue (UAlphaValue* control) override;
	/** At rest: no scrub runs and no speed is set. A wind (a speed set by
	 * hand, scrubTo not from a control) moves the position without the
	 * ramps and is not at rest: the transport's display and whatever reads
	 * the clock's state see it moving. Any thread. */
	bool isStopped () override { return stopped.load () && speed.load () == 0; }
	void setRunHint (bool on) override;
	bool acceptsLocate () override { return hold.load (); }

	// ---- the player ----
	/** One block of n samples: the position moves at the speed ramping from
	 * the last block's, then (with smoothing) the next speed is found from
	 * the history. Audio thread: no allocation, no lock, no system call. */
	void advance (int32 samples);
	/** The position part of advance, without the smoothing. Audio thread. */
	void advancePosition (int32 samples);
	/** The first sub-block (at most 32 samples) of a block and its speed. */
	int32 blockStep (int32 samples, double& stepSpeed) const;
	void cancelStart ();
	double getSpeed () const { return speed.load (); }
	double getPositionSamples () const { return position.load (); }
	/** Whether a block's speed ramps from the last block's in sub-blocks of
	 * at most 32 samples (a scrub begun from a control or the mouse); a
	 * wind's speed set by hand plays each block whole at that speed. Any
	 * thread: one atomic. */
	bool rampsBlocks () const { return !stopped.load (); }

	// ---- what a player reads for its block (audio thread: atomics only, no
	// allocation, no lock, no system call) ----
	/** Whether the block plays at the provider's speed (scrubbing or
	 * shuttling) rather than at the normal constant speed: not stopped, or a
	 * speed set while stopped. */
	bool isVariableSpeed () const { return !stopped.load () || speed.load () != 0; }
	/** Where the position will be after a block of n samples walked as
	 * advancePosition walks it (never below 0); nothing moves. */
	double getPositionAfter (int32 samples) const;
	/** 0 off, 1 fading in, 2 running, 3 fading out: the ramp state while not
	 * stopped; a stopped provider with a speed runs unfaded, without one it is off. */
	int32 getScrubPhase () const;
	/** The fade counter and the fade length in blocks (phases 1 and 3). */
	int32 getFadeCounter () const { return countdown.load (std::memory_order_relaxed); }
	int32 getFadeLength () const { return countdownLength.load (std::memory_order_relaxed); }
	/** A player had no data for the block: a start still fading in waits
	 * again (cancelStart), so the fade begins once there is audio. */
	void reportMissingData () { cancelStart (); }

	/** The transport's provider that the engine's audio channels scrub with
	 * (borrowed; null: none). Set on the main thread while the engine does
	 * not process, or before the provider goes; read on any thread. */
	static void setTransportClock (TScrubClockProvider* provider);
	static TScrubClockProvider* getTransportClock ();

	// ---- mouse scrubbing (main thread) ----
	/** One mouse move with the tracer's velocity at the update rate. */
	void trackMouse (double velocity);
	void endMouseScrub ();
	/** "Idle": a mouse that rested 0.1 s ends the scrub. */
	int32 handleMessage (FMessage* message) override;

	/** The control's wake-up (timer thread): its movement through the law. */
	void onWakeup (int32 id, double time, double secondTime) override;

	/** The jog law (source 0 jog, 1 mouse). Timer or main thread. */
	void applyLaw (int32 source, double delta, double now, double rate, double smoothingFactor, double gain);

private:
	struct HistoryEntry
	{
		std::atomic<double> speed {0};
		std::atomic<int64> time {0};
	};
	void addHistory (double speedValue, int64 time);
	/** The speed the history asks for at the time; false when a writer kept
	 * the reader out. Audio thread. */
	bool historySpeed (int64 now, double& out);
	/** The position after walking n samples from at (advancePosition's walk). */
	double walk (double at, int32 samples) const;
	static double sampleRate ();

	std::atomic<bool> stopped {true};
	std::atomic<int32> rampState {0};
	std::atomic<double> previousSpeed {0};
	std::atomic<double> speed {0};
	std::atomic<double> position {0};
	UAlphaValue* control = nullptr; // borrowed
	double lastWakeTime = 0;
	TTask* wakeupTask = nullptr;
	HistoryEntry history[5];
	std::atomic<int32> newest {0};
	std::atomic<uint32> historySequence {0};
	FSpinLock historyWriters;
	int64 lastMouseActivity = 0;
	double lastMouseTime = 0;
	bool moving[2] = {false, false};
	double stopAt = 0;
	double lastSpeed[2] = {0, 0};
	int32 rampCount = 0;
	std::atomic<int32> idleCount {2};
	double rampStep = 0;
	// Written by advance; atomics because players on other real-time
	// threads read them for their fades.
	std::atomic<int32> countdown {0};
	std::atomic<int32> countdownLength {1};
	std::atomic<bool> active {false};
	std::atomic<bool> hold {false};
	std::atomic<bool> smoothing {false};
	bool idleRegistered = false;
};
