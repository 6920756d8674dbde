// What the processing root needs of the subsystems around it: the device
// manager of the audio device layer, the audio-system device, the mixer
// device, the transport's scrub clock and the plug-in process context.
//
// Those subsystems arrive later; until then the root talks to them through
// this one interface. The default environment answers as if no device layer
// were loaded (block size 64, device not running) at 44100 Hz and counts the
// overload reports. Tests and the audio system install their own.
#pragma once

#include "core/ftypes.h"

#include <atomic>

class IKpxDirectMonitoringDevice;
class PDevice;

/** Who fills the process context hosted plug-ins get with each block (the
 * plug-in library's, plugins/hosting/kpxprocesscontext.h): the default
 * environment forwards to it. */
class IKpxProcessContextSource
{
public:
	/** Fills the context for the block that starts at the engine position
	 * (samples); offline: the root renders by itself, so the plug-ins are
	 * told the transport plays. Audio thread: no allocation, no lock, no
	 * system call. */
	virtual void updateProcessContext (bool offline, int64 systemTime, int64 position, double rate,
	                                   double inverse) = 0;
	/** Waits at most ms until the context's position mapping is ready; true
	 * when it is. The thread that ends a graph edit (main thread). */
	virtual bool waitForProcessContext (int32 ms) = 0;

protected:
	~IKpxProcessContextSource () = default;
};

class KpxEngineEnvironment
{
public:
	virtual ~KpxEngineEnvironment () = default;

	// ---- device manager (main thread) ----
	// The defaults ask the program's device-layer manager when there is one
	// (engine/devicelayer/ptiroxmanager.cpp); without one they answer as if
	// no device layer were loaded.
	/** Whether the device runs (callbacks are coming). */
	virtual bool isDeviceRunning ();
	/** The device's block size at a rate; 64 without a device layer. */
	virtual int32 getBlockSize (double sampleRate);
	/** Above 0 asks for the higher worker priority. */
	virtual int32 getPriorityQuery ();
	/** Told 0 when workers exist, -1 when not; passed on to the layer. */
	virtual void setWorkerMode (int32 mode);
	/** The current device's name; empty without one. */
	virtual const char* getDeviceName ();
	/** Whether the device monitors inputs in hardware (the mixer keeps a
	 * direct-monitoring root only then); false without a device layer. */
	virtual bool supportsDirectMonitoring ();
	/** Whether the device's direct monitoring is switched on (its setup's
	 * switch) and it has a matrix; false without a device layer. */
	virtual bool isDirectMonitoringOn ();
	/** The device layer behind the mixer's direct-monitoring manager (the
	 * device-layer manager's current device; process-wide, not counted). */
	virtual IKpxDirectMonitoringDevice* getDirectMonitoringDevice ();
	/** Whether the audio system's boost setting is on. */
	virtual bool isAudioBoostOn () { return false; }

	// ---- processors (main thread) ----
	/** The number of processors the machine reports; 0 asks the system. */
	virtual int32 getProcessorCount () { return 0; }
	/** The number available to the program; 0 asks the system. */
	virtual int32 getAvailableProcessorCount () { return 0; }

	// ---- audio-system and mixer device ----
	/** The rate the engine runs at: the device's rate times its rate factor
	 * (the device-layer manager's); 44100 without a device layer. */
	virtual double getSampleRate ();
	/** The mixer device's audio channels adapt to the rate (main thread). */
	virtual void prepareAudioChannels () {}
	/** Sets the mixer's overload indication. Audio thread: no allocation, no
	 * lock, no system call. */
	virtual void reportCpuOverload () { overloadReports.fetch_add (1, std::memory_order_relaxed); }
	/** A device bus's pin was connected, disconnected, enabled or disabled:
	 * the mixer device's change flags get the bits (1 | 4). Main thread. */
	virtual void markRoutingChanged (int32 bits) { routingChangeFlags.fetch_or (bits, std::memory_order_relaxed); }

	// ---- studio (main thread) ----
	/** The studio's device node whose unique ID is the text, when it is a
	 * device; null when there is none (no studio here). */
	virtual PDevice* findDeviceNodeById (const char8* uid) { return nullptr; }
	/** The first top-level device whose class or base class has the name. */
	virtual PDevice* findDeviceOfClass (const char8* className) { return nullptr; }

	// ---- transport and plug-in process context (audio thread) ----
	/** Advances the transport's scrub and shuttle clock (when one is set,
	 * TScrubClockProvider::getTransportClock) by a block. Audio thread: no
	 * allocation, no lock, no system call. */
	virtual void advanceScrubClock (int32 frames);
	/** Fills the plug-in process context for the current block: the
	 * installed source's (setProcessContextSource), nothing without one.
	 * Audio thread: no allocation, no lock, no system call. */
	virtual void updateProcessContext (bool offline, int64 systemTime, int64 position, double rate, double inverse);
	/** Waits at most ms until the process context's position mapping is ready
	 * (main thread); true when ready, and without a source. */
	virtual bool waitForProcessContext (int32 ms);
	/** Installs the source of the plug-ins' process context (null: none);
	 * answers the previous one. The plug-in library installs its own as the
	 * program starts (start-up hook "KpxProcessContext"). Main thread;
	 * blocks may run: it returns once no block is inside the previous
	 * source's updateProcessContext, so the caller may free that one. */
	static IKpxProcessContextSource* setProcessContextSource (IKpxProcessContextSource* source);

	// ---- engine device: recording settings and reports ----
	/** Whether the engine device exists; recorders size their rings only then. */
	virtual bool hasEngineDevice () { return true; }
	/** The pre-record time in seconds ("Audio Pre-Record Seconds"): the
	 * audio-system device's (the source below); 10 without one. */
	virtual double getPreRecordSeconds ();
	/** Where the default asks the pre-record time: the deck installs its
	 * answer as the program loads (mixer/audiosystem/kpxdeck.cpp); null
	 * leaves 10 seconds. Main thread. */
	static void setPreRecordSource (double (*source) ());
	/** A recorder saw the device skip lostFrames frames before the block that
	 * starts at the engine position. Audio thread: no allocation, no lock, no
	 * system call. */
	virtual void reportRecordDropout (int64 position, int64 lostFrames)
	{
		dropoutReports.fetch_add (1, std::memory_order_relaxed);
	}

	/** A recorder holds no samples for frames of engine time right before the
	 * block that starts at the engine position: processing stood still (a
	 * graph edit), or blocks were left out because a sender missed them (an
	 * edit of its unit). The take has a gap of that length there. Audio
	 * thread: no allocation, no lock, no system call. */
	virtual void reportRecordGap (int64 position, int64 frames)
	{
		gapReports.fetch_add (1, std::memory_order_relaxed);
		gapFrames.fetch_add (frames, std::memory_order_relaxed);
	}

	/** A channel playing from disk had no loaded audio for frames of the
	 * block that starts at the engine position: they played as silence.
	 * Audio thread: no allocation, no lock, no system call. */
	virtual void reportPlaybackLoss (int64 position, int64 frames)
	{
		playbackLossReports.fetch_add (1, std::memory_order_relaxed);
		playbackLostFrames.fetch_add (frames, std::memory_order_relaxed);
	}

	std::atomic<int32> overloadReports {0};
	std::atomic<int32> playbackLossReports {0};
	std::atomic<int64> playbackLostFrames {0};
	std::atomic<int32> gapReports {0};
	std::atomic<int64> gapFrames {0};
	std::atomic<int32> dropoutReports {0};
	std::atomic<int32> workerMode {-1};
	std::atomic<int32> routingChangeFlags {0};

	/** The installed environment; a process-wide default when none is. */
	static KpxEngineEnvironment& current ();
	/** Installs an environment (null: the default); answers the previous one
	 * (null when it was the default). Main thread, engine stopped. */
	static KpxEngineEnvironment* install (KpxEngineEnvironment* environment);
};
