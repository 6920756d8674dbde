// The MIDI time code reader: assembles time codes from quarter frames,
// recognises the incoming frame rate, locks when the code runs steadily and
// then (chasing) starts the transport at the code's position and host time;
// stops it when the code drops out or stands still; positions it on full
// frames and machine-control locates while it stands; shows its state on the
// transport display.
//
// Threads: events arrive on the MIDI read thread, the drop-out check runs on
// the timer thread (inside the tick, task lock held), activation and
// messages on the main thread. The reader's state is guarded by its own lock,
// taken after the transport's task lock (activation takes that first) and
// before the transport's command lock (its requests). The value
// "receivingTimecode" is a user-interface value: it is brought up to date on
// the main thread from a posted message.
//
// "LockFrames" counts frames of time code: each complete code advances by
// two frames (eight quarter frames), so 8 means four steps of two frames
// after the first moving code.
#pragma once

#include "midi/devices/pmididevices.h"

#include "core/flock.h"
#include "transport/time/ttime.h"
#include "transport/tscheduling.h"

#include <atomic>

class TTimeValue;

/** One time value in the project's frame-rate domain (option flag 1 set);
 * no other behaviour. Main thread. */
class TMtcPosition : public CmObject
{
	DECLARE_CMCLASS (TMtcPosition, CmObject)
public:
	TMtcPosition ();
	/** Shares the value (a reference of its own). */
	TMtcPosition (const TMtcPosition& other);
	~TMtcPosition () override;
	TTimeValue* getValue () const { return value; }

private:
	TTimeValue* value;
};

class TMtcReader : public PMidiDevice, public IMidiEventReceiver, public IWakeup
{
	DECLARE_CMCLASS (TMtcReader, PMidiDevice)
public:
	enum State : int32
	{
		kIdle = 0,
		kLocking = 1,
		kLocked = 3,
	};

	TMtcReader ();
	TMtcReader (const TMtcReader& other);
	~TMtcReader () override;

	// ---- main thread ----
	bool openPorts () override;
	bool closePorts () override;
	/** activate off and on again, chase kept. */
	bool resetDevice () override;
	/** "SyncActivate", "SyncDeactivate" (answers 0 always); "MtcReceived"
	 * brings "receivingTimecode" up to date. */
	int32 handleMessage (FMessage* message) override;
	void setMonitor (bool on);
	/** The enabled switch: the reader listens while it is open. */
	bool isMonitoring () const { return monitor; }
	void activate (bool on);
	bool isChasing ();
	/** "receivingTimecode". */
	UValue* getValueByPath (const char8* path) override;
	bool queryFeature (const char8* name) override;
	/** The kind of a sync device's panel in the sync setup. */
	static constexpr int32 kParameterViewKind = 101;
	/** Kind 101, the reader's panel in the sync setup: its "MTC Input"
	 * menu (PMidiCustomSetupView, made by the MIDI devices' view maker);
	 * other kinds as every MIDI device. */
	CmObject* createView (int32 kind) override;
	using PMidiDevice::createView;

	// ---- any thread ----
	bool isLocked ();
	int32 getState ();
	double getFrameTime ();
	double getReceivedSeconds ();
	/** The text last shown. */
	String getStatusText ();

	// ---- the MIDI read thread ----
	/** Quarter frames, full frames and machine-control messages; 0. */
	int32 receiveMidiEvent (int32 tag, PMidiEvent* event) override;
	// ---- the timer thread ----
	void onWakeup (int32 id, double time, double secondTime) override { wake (); }
	void wake ();

	/** The rate names by frame-rate type ("25", "29d", ...; empty for others). */
	static const char8* rateName (int32 frameRateType);
	/** The frame-rate type of an MTC rate code (0 to 3). */
	static int32 typeOfCode (int32 code);

	tresult queryInterface (const TUID iid, void** obj) override { return PMidiDevice::queryInterface (iid, obj); }
	uint32 addRef () override { return PMidiDevice::addRef (); }
	uint32 release () override { return PMidiDevice::release (); }

private:
	void quarterFrame (uint8 data, double time);
	void handleSysex (const uint8* bytes, uint32 size);
	bool setReceivedTime (const int64 f[7]);
	bool setFullFrameTime (const int64 f[7]);
	void lockStep ();
	void checkFrameRate (int32 code);
	bool rateText (int32 code, String& text);
	void relocate (const TTime& time);
	void show (const String& text);
	void showIfChanged (const char8* literal);
	/** Timer thread, under the state lock: while chasing a started
	 * transport (or a Record armed under sync, which waits for the code to
	 * start) with no quarter frame arriving, the wait is told once (after
	 * kQuietWakes wake-ups) and a lock lost during play once. A wait given
	 * up (Stop) puts back the status text it replaced. */
	void tellQuiet (bool lost);
	String quietText (bool lost) const;
	/** The text as a state the user must know of (the device link's tellUser). */
	static void tell (const String& text, int32 durationMs);
	static constexpr int32 kToldMilliseconds = 8000;
	static constexpr int32 kLockToldMilliseconds = 2500;
	double wrappedPosition (const TTime& time);
	bool inhibited ();
	int32 setting (const char8* key, int32 defaultValue);
	bool transportStarted ();
	/** The chase waits for code: the transport started, or Record armed
	 * with sync active, which the lock starts (any thread: the device
	 * link's atomics). */
	bool waitingForCode ();

	FLock stateLock {"MtcReader"};
	bool enabled = false;
	bool chase = false;
	bool monitor = false;
	bool portsOpen = false;
	int32 state = kIdle;
	TTask* wakeTask = nullptr;
	int32 lastPiece = -1;
	int32 frameRateType = 3;
	int32 lowNibble = 0;
	int32 rateCode = 0;
	int32 dropoutCounter = 0;
	int32 lockCounter = 0;
	int32 stallCounter = 15;
	bool broken = true;
	bool stallReported = false;
	TTime receivedTime;
	double lastReceivedValue = -1;
	TTime fullFrameTime;
	bool fullFramePending = false;
	String statusText;
	String beforeWait; ///< the status text a told wait replaced (timer thread)
	double pieceZeroTime = 0;
	double frameTime = 0;
	int64 fields[7] = {};
	uint32 inhibitUntil = 0;
	bool inhibiting = false;
	int32 rateMismatchCount = 0;
	TTime lockedTime;
	double lockedFrameTime = 0;
	std::atomic<double> receivedSeconds {0};
	TTimeValue* receivingValue;
	/** Wake-ups (0.04 s each) without a quarter frame before a wait is told. */
	static constexpr int32 kQuietWakes = 25;
	int32 quietWakes = 0; ///< wake-ups since the last quarter frame
	bool waitTold = false; ///< this wait (a started, unlocked chase) was told
	String inputName; ///< the port the input listens to, taken at activation (main thread)
};
