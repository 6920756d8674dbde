// The MIDI clock generator: the program as a MIDI clock master. While the
// transport plays it sends 24 timing clocks per quarter note on the tempo
// map, following the play order through cycle jumps; Start or Continue when
// the transport starts, Stop when it stops and a song position pointer when
// it locates; optionally clocks at the current tempo while stopped. Every
// message is stamped ahead in host time through the transport's reference
// clock, so the back end schedules it.
//
// Threads: wake, start, stop and locate run on the transport's timer thread
// inside its tick, which holds the transport's task lock; open, close and
// reset run on the main thread and take that lock around their changes, so
// the generator's state never crosses threads unguarded. Events go out
// through the output port (routing lock, queue locks).
#pragma once

#include "midi/devices/pmididevices.h"

#include "transport/itransport.h"
#include "transport/tscheduling.h"

#include <atomic>
#include <vector>

/** A MIDI output that can hand each connected input a copy of every event
 * moved earlier by a correction of its own. No device class of this program
 * provides a correction, so every correction is 0 and events pass unchanged;
 * unlike a plain output, every connected input gets the event. */
class PMidiTimingCorrectionOutput : public PMidiOutput
{
	DECLARE_CMCLASS (PMidiTimingCorrectionOutput, PMidiOutput)
public:
	PMidiTimingCorrectionOutput () : PMidiTimingCorrectionOutput (nullptr, nullptr) {}
	PMidiTimingCorrectionOutput (CmObject* device, const char8* name) : PMidiOutput (device, name, nullptr) {}
	PMidiTimingCorrectionOutput (const PMidiTimingCorrectionOutput& other) = default;

	/** Any thread (under the routing lock). */
	void sendEvent (FUnknown* event) override;
	bool connect (PPort* other) override;
	bool disconnect (PPort* other) override;
	/** One correction per connection, in connection order (all 0 here). */
	void refreshCorrections ();

private:
	std::vector<double> corrections;
};

class TMCLGenerator : public PMidiDevice, public ITransport, public IWakeup
{
	DECLARE_CMCLASS (TMCLGenerator, PMidiDevice)
public:
	/** Ticks per clock and per song-position unit (a sixteenth). */
	static constexpr double kClockTicks = 20;
	static constexpr double kSixteenthTicks = 120;

	/** "MIDI Clock Generator" with its output "MIDI Clock Output" (not registered). */
	TMCLGenerator ();
	TMCLGenerator (const TMCLGenerator& other);
	/** Sets "MCL in Stop" to 0 and closes. */
	~TMCLGenerator () override;

	// ---- the three switches of the synchronisation setup (settings "Transport") ----
	/** "Use MIDI Clock Start Always" (the synchronisation setup sets it). */
	static void setStartAlways (bool on) { startAlways.store (on ? 1 : 0); }
	/** "MCL follows Song" (the synchronisation setup sets it). */
	static void setFollowsSong (bool on) { followsSong.store (on ? 1 : 0); }
	/** "MCL in Stop". */
	static void setClockInStop (bool on) { clockInStop.store (on ? 1 : 0); }
	static bool isStartAlways () { return startAlways.load () != 0; }
	static bool isFollowingSong () { return followsSong.load () != 0; }
	static bool isClockInStop () { return clockInStop.load () != 0; }

	// ---- the device (main thread) ----
	/** The send ports ("Transport", "MCLSendPorts"): active when any
	 * resolves; then connected, a transport listener with its running task. */
	bool openPorts () override;
	bool closePorts () override;
	/** Reloads the send ports. */
	bool resetDevice () override;
	/** Stores the ports the output is connected to. */
	void saveSettings () override;
	bool isActive () const { return active; }
	PPort* getClockOutput () const { return getOutput (0); }

	// ---- ITransport and IWakeup (timer thread) ----
	bool start () override;
	bool stop () override;
	bool locate (const TTime& position) override;
	bool setCycle (const TTime&, const TTime&) override { return true; }
	void onWakeup (int32 id, double time, double secondTime) override { wake (id, time); }
	/** 0 start, 1 the running task (every 120 ticks), 2 the stopped clock
	 * (every 0.2 s of host time). */
	void wake (int32 id, double time);

	tresult queryInterface (const TUID iid, void** obj) override { return PMidiDevice::queryInterface (iid, obj); }
	uint32 addRef () override { return PMidiDevice::addRef (); }
	uint32 release () override { return PMidiDevice::release (); }

private:
	/** The stopped clock's task when it is due to run (timer or main thread
	 * under the task lock). */
	void startStopClock ();
	void removeStopClock ();
	bool loadSendPorts (std::vector<PPort*>& ports);
	void purgeOwnEvents ();
	/** A new event out of the output port (its source when owned). */
	void send (uint8 status, uint8 data1, uint8 data2, double stamp, bool owned, uint16 flags = 0);
	void sendSongPosition (double ticks, double stamp);

	static std::atomic<int32> startAlways;
	static std::atomic<int32> followsSong;
	static std::atomic<int32> clockInStop;

	double nextWindowStart = 0;
	double nextStopClock = 0;
	double stopTempo = 0;
	TTask* runTask = nullptr;
	TTask* stopTask = nullptr;
	bool active = false;
	bool needLead = false;
	double tickCarry = 0;
	double lastProjectEnd = 0;
	double lastClockTime = 0;
};
