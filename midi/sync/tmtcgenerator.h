// The MIDI time code generator: quarter frames (four per frame, each stamped
// ahead with the host time at which it is due) while the transport plays,
// and a full frame whenever the position is set while it stands or winds.
// The time code is the project time in the project's frame rate plus the
// transport device's time-code offset and the setting "MtcTimecodeOffset".
//
// Threads: wake, start and locate run in the transport's tick (task lock
// held); displayTime comes from the transport device on the main thread
// and takes the task lock, as do open, close and reset around their changes,
// so the generator's state never crosses threads unguarded. Every full frame
// is built in a buffer of its own send.
#pragma once

#include "midi/devices/pmididevices.h"

#include "transport/itransport.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"

#include <atomic>

class TMTCGenerator : public PMidiDevice, public ITransport, public IWakeup, public ITransportDisplay
{
	DECLARE_CMCLASS (TMTCGenerator, PMidiDevice)
public:
	TMTCGenerator ();
	TMTCGenerator (const TMTCGenerator& other);
	~TMTCGenerator () override;

	/** "MTC follows Song": cycle jumps send a new full frame (the
	 * synchronisation setup sets it). */
	static void setFollowsSong (bool on) { followsSong.store (on ? 1 : 0); }
	static bool isFollowingSong () { return followsSong.load () != 0; }

	/** The code bits of quarter frame 7 for a frame-rate type (0, 2, 4, 6). */
	static uint8 rateCode (int32 frameRateType);
	/** The 10 bytes of a full frame. */
	static void buildFullFrame (const int64 fields[7], int32 frameRateType, uint8 out[10]);
	/** The data byte of a quarter frame piece (0 to 7). */
	static uint8 quarterFrameData (const int64 fields[7], int32 piece, int32 frameRateType);

	// ---- the device (main thread) ----
	/** Send ports "Transport"/"MTCSendPorts"; then listener, play-time task
	 * (0.1 s) and the transport device's display. */
	bool openPorts () override;
	bool closePorts () override;
	bool resetDevice () override;
	void saveSettings () override;
	bool isActive () const { return active; }
	PPort* getTimecodeOutput () const { return getOutput (0); }
	/** Handles nothing. */
	int32 handleMessage (FMessage*) override { return 0; }

	// ---- ITransport, IWakeup (timer thread), ITransportDisplay (main thread) ----
	bool start () override;
	bool stop () override { return true; }
	bool locate (const TTime& position) override;
	bool setCycle (const TTime&, const TTime&) override { return true; }
	bool positionChanged () override { return true; }
	void onWakeup (int32 id, double time, double secondTime) override { wake (); }
	void wake ();
	/** While the transport stands or winds: a new displayed position locates. */
	void displayTime (double seconds) override;

	/** The time code being sent (days, hours, minutes, seconds, frames). */
	const int64* getFields () const { return fields; }

	tresult queryInterface (const TUID iid, void** obj) override { return PMidiDevice::queryInterface (iid, obj); }
	uint32 addRef () override { return PMidiDevice::addRef (); }
	uint32 release () override { return PMidiDevice::release (); }

private:
	void setFields (const TTime& time);
	void loadOffset (const TTimeDomain& domain);
	void refreshRate ();
	TTimeDomain frameDomain () const;
	void sendQuarterFrame (double stamp);
	void sendFullFrame ();
	void advancePiece ();
	bool loadSendPorts (std::vector<PPort*>& ports);

	static std::atomic<int32> followsSong;

	bool active = false;
	TTime mtcTime;
	TTime lastSliceEnd;
	TTime lastLocate;
	TTime lastDisplayTime;
	TTime timecodeOffset;
	int64 fields[7] = {};
	int32 fps = 25;
	int32 frameRateType = 3;
	bool dropFrame = false;
	TTask* runTask = nullptr;
	uint32 nextFullFrameTick = 0;
	bool fullFrameHold = false;
	bool winding = false;
};
