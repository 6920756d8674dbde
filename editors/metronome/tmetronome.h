// The metronome: the click of the program. A device of the studio named
// "Metronome" that follows the global transport and, woken every 10 ms by the
// transport's timer, schedules each click of the bar and beat grid of the
// tempo and signature tracks with the engine's audio click, ahead of time and
// at its exact sample position (eternal seconds x sample rate), accenting the
// first beat of every bar. It counts in before recording (pre-count bars in
// the signature at the record position, on the signature track, or in a
// fixed signature) and then starts the transport and punches in on the beat
// after the count-in. It clicks during play and/or record as set, while the
// transport device's click switch is on; its settings live in the defaults
// store group "Metronome".
//
// Threads: start, stop, locate and the wake-up run on the transport's timer
// thread inside its tick, which holds the transport's task lock; messages,
// opening, closing and setting changes run on the main thread and take that
// lock around their changes, so the metronome's state never crosses threads
// unguarded. Clicks cross to the audio thread through the audio click's rings.
#pragma once

#include "midi/devices/pmididevices.h"

#include "transport/itransport.h"
#include "transport/time/imusicaltracks.h"
#include "transport/tscheduling.h"

#include <atomic>

class TGTransport;

/** The switches of the transport device that the metronome asks (its click
 * switch "MetronomeOn", its count-in switch "PrecountOn", its pre-roll and
 * post-roll times). Without one installed both switches are off and the
 * times 0. Any thread: implementations only read stored values. */
class IMetronomeSwitches
{
public:
	virtual bool isMetronomeOn () = 0;
	virtual bool isPrecountOn () = 0;
	virtual double getPrerollTime () { return 0; }
	virtual double getPostrollTime () { return 0; }
	/** Whether a post-roll applies to the recording under way. */
	virtual bool isPostrollAgreed () { return true; }

protected:
	~IMetronomeSwitches () = default;
};

class TMetronome : public PMidiDevice, public ITransport, public IWakeup
{
	DECLARE_CMCLASS (TMetronome, PMidiDevice)
public:
	enum State : int32
	{
		kIdle = 130,
		kRunning = 131,
		kCountingIn = 133,
		kCountInDone = 134,
	};
	enum Flags : int32
	{
		kAfterPunchIn = 1,
		kAfterPunchOut = 2,
		kRecordWithPreroll = 8,
	};
	enum Tags : int32
	{
		kClickLevelTag = 1668052588,
		kTickInRecordTag = 1668052589,
		kTickInPlaybackTag = 1668052590,
	};
	static constexpr int32 kWakeupId = 129;
	static constexpr int32 kStudioFlags = 258;

	/** "Metronome"; becomes the process-wide metronome when none is. */
	TMetronome ();
	/** Every setting and run-time field; no wake-up registration. */
	TMetronome (const TMetronome& other);
	~TMetronome () override;

	/** The process-wide metronome, or null. */
	static TMetronome* instance ();
	/** The transport device's switches (null: none; main thread). */
	static void setSwitches (IMetronomeSwitches* switches);

	// ---- the device (main thread) ----
	/** Idle; registers with the transport when activated or when the
	 * switches ask for it; loads the settings. */
	bool openPorts () override;
	/** Stops, leaves the transport and releases the signature track. */
	bool closePorts () override;
	/** Closes, keeps the schedule's offset to project time and opens again
	 * (which reloads the settings). */
	bool resetDevice () override;
	/** "Activate", "Deactivate", "CountIn", "CountInStop",
	 * "IsPrecountActive", "Record with Preroll", "WillRecord". */
	int32 handleMessage (FMessage* message) override;
	/** Reads the settings from the store and hands the sound to the click. */
	void loadSettings ();

	/** "clickLevel", 0 to 127: scales both velocities and the click's four
	 * volumes. */
	void setClickLevel (int32 level);
	int32 getClickLevel () const { return clickLevel; }
	/** "tickInRecord" and "tickInPlayback": stored under "InRecord" and "InPlay". */
	void setTickInRecord (bool on);
	void setTickInPlayback (bool on);

	// ---- ITransport and IWakeup (timer thread) ----
	bool start () override;
	bool stop () override;
	bool locate (const TTime& position) override;
	bool setCycle (const TTime&, const TTime&) override { return true; }
	void onWakeup (int32 id, double time, double secondTime) override { wake (time); }
	/** One wake-up at the host time now. */
	void wake (double now);

	tresult queryInterface (const TUID iid, void** obj) override { return PMidiDevice::queryInterface (iid, obj); }
	uint32 addRef () override { return PMidiDevice::addRef (); }
	uint32 release () override { return PMidiDevice::release (); }

	// ---- state (for the setup and tests; main thread or under the task lock) ----
	int32 getState () const { return state; }
	int32 getFlags () const { return flags; }
	bool isActivated () const { return activated; }
	double getNextClickTime () const { return nextClickTime; }
	double getClickTicks () const { return clickTicks; }
	double getCountInEndClock () const { return countInEndClock; }
	int32 getLastBeat () const { return lastBeat; }

	// settings
	int32 midiClick = 1;
	int32 midiChannel = 9;
	int32 highNote = 60;
	int32 highVelocity = 100;
	int32 lowNote = 60;
	int32 lowVelocity = 80;
	int32 audioClick = 1;
	int32 precount = 1;
	int32 precountBars = 2;
	int32 useSignatureOption = 0;
	int32 signatureN = 4;
	int32 signatureD = 4;
	int32 useCountBase = 0;
	int32 countBaseN = 1;
	int32 countBaseD = 4;
	int32 inPlay = 1;
	int32 inRecord = 1;
	int32 prerollClickMode = 0;
	int32 prerollClicks = 3;
	double prerollInterval = 1.0;
	int32 useHighBeep = 0;

	/** 1920 / countBaseD x countBaseN (integer division first); 1920 when
	 * countBaseD is 0. */
	int32 countBaseTicks () const;

protected:
	/** Hands one click to the engine's audio click: a beat click (played
	 * with the transport) or a count-in click (played whether or not it
	 * runs). Timer thread. */
	virtual void emitClick (bool countIn, bool accent, int64 samplePosition);

private:
	void registerWithTransport ();
	void unregisterFromTransport ();
	void takeSignatureTrack (TGTransport* transport);
	void releaseSignatureTrack ();
	void resynchronise (double projectSeconds);
	void locateTo (double projectSeconds);
	void countIn ();
	void countInStop ();
	void countInClick ();
	void beatClick (double now);
	void updatePunchFlags (TGTransport* transport);
	bool decideClick (TGTransport* transport);
	double beatTicks (int32 denominator) const;
	void applyClickSound ();

	ISignatureTrack* signatureTrack = nullptr; // counted
	TTask* wakeupTask = nullptr;
	bool activated = false;
	bool portsOpen = false;
	int32 state = kIdle;
	int32 flags = 0;
	int32 clickLevel = 127;
	double nextClickTime = 0;
	double resumeOffset = 0;
	double lastProjectTime = 0;
	double clickTicks = 0;
	double nextClickClock = 0;
	double leadTime = 0.15;
	double startLatency = 0;
	SignatureBarInfo position;
	int32 playOrderSeen = -1;
	int32 lastBeat = -1;
	double countInTarget = 0; // project seconds
	double countInStartClock = 0;
	double countInEndClock = 0;
	double countInStartProject = 0;
	double countInClickSeconds = 0;
	SignatureBarInfo countInPosition; // tick: ticks into the bar (fixed modes) or the beat (track mode)
	double countInTicks = 0;
};
