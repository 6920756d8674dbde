// Time services of the engine: the engine clock (KpxProcessTimer), the load
// meter and the performance validation.
//
// The processing root drives all three from its device callback. The clock
// follows the device's sample position block by block and converts between
// system time (nanoseconds of CLOCK_MONOTONIC) and stream position for any
// thread; the load meter averages the callback's time over 8 blocks; the
// performance analyser records a run of blocks on request and writes its
// report on the main thread.
#pragma once

#include "core/flock.h"
#include "core/fstring.h"
#include "objects/cmobject.h"
#include "timing/clock/trefclock.h"

#include <atomic>

class UValueContainer;

/** The device layer's synchronisation source (external clock). Device thread. */
class IKpxSyncSource
{
public:
	virtual ~IKpxSyncSource () = default;
	/** Whether the source saw a jump since the last block. */
	virtual bool hasDiscontinuity () = 0;
	/** The stream position of a device position: 0 = position given, 2 = use
	 * the reference, anything else = not yet. */
	virtual int32 getPosition (int64 devicePosition, int64& position) = 0;
	virtual bool isLocked () = 0;
	/** Whether the track's disk blocks are to be silent. */
	virtual bool isSilent () { return false; }
};

/** Told about every block by the clock. Device thread: the listener must
 * allocate nothing, take no blocking lock and make no system call. */
class IKpxClockListener
{
public:
	virtual ~IKpxClockListener () = default;
	virtual void clockAdvanced (int64 devicePosition, int64 samplePosition, bool valid) = 0;
};

//------------------------------------------------------------------------
/** The engine clock. update runs on the device thread; the conversions on any
 * thread read the last callback's pair without a lock until two reads agree. */
class KpxProcessTimer : public CmObject, public IRefClock
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxProcessTimer, CmObject)

	static constexpr int32 kListenerSlots = 10;

	KpxProcessTimer () = default;
	KpxProcessTimer (const KpxProcessTimer&) = delete;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// IRefClock: the transport's play time is the engine's stream position
	// in seconds, its host time the system time. Any thread.
	/** Ties a system time to a stream position (both in seconds). */
	void setReference (double systemSeconds, double positionSeconds) override;
	/** The stream position at a system time, in seconds. */
	double toPlayTime (double systemSeconds) override;
	/** The system time, in seconds, at which a stream position plays. */
	double toHostTime (double positionSeconds) override;
	/** The transport stopped: the clock runs on (the inputs' rings keep
	 * their clock, takes are placed as before) but stands for playback:
	 * tracks play nothing from disk and synced previews play on from
	 * their own position until the next reference. Any thread. */
	void standStill (double positionSeconds) override;
	/** Since a stop and until the next reference. Any thread. */
	bool isStanding () const { return standing.load (std::memory_order_acquire) != 0; }

	/** The stream position at a system time, in samples and seconds. Any thread. */
	void getPosition (double systemSeconds, int64& samples, double& seconds) const;

	/** One device callback. Device thread: no allocation, no lock, no system call. */
	void update (int64 systemTime, int64 devicePosition, int32 blockSize);

	/** The rate the conversions use (the root's; set when it activates). */
	void setSampleRate (double rate);
	double getSampleRate () const { return sampleRate.load (); }
	int64 getSampleTime () const { return sampleTime.load (std::memory_order_acquire); }
	void setSampleTime (int64 samples) { sampleTime.store (samples, std::memory_order_release); }
	int64 getReferencePosition () const { return referencePosition.load (std::memory_order_acquire); }
	/** The system time, in nanoseconds, of the last reference. Any thread. */
	int64 getReferenceSystemTime () const { return referenceSystemTime.load (std::memory_order_acquire); }
	void clearReference ();
	void clearReferenceAt (int64 position);
	bool isValid () const { return valid.load (std::memory_order_acquire) != 0; }
	/** The clock's tie: moves on (by two) every time the clock stops being
	 * valid, since its tie to the stream may change then (a new reference,
	 * a jump of the device, a lost reference). Any thread. */
	uint32 getTie () const { return ties.load (); }
	/** Not valid from now on, under a new tie: what the device thread's
	 * update does at a jump of the device before it ties the clock again (the
	 * next block does when this one did not). */
	void invalidate ();
	/** The tie the clock's mapping to play time was last made under: a new
	 * reference or a position from the sync source moves it on, a jump of the
	 * device does not (the clock ties again to the same reference). A block
	 * of this tie or a later one is placed by the same mapping. Any thread. */
	uint32 getReferenceTie () const { return referenceTie.load (std::memory_order_acquire); }
	/** The sample time with the tie it is valid under: false while the
	 * clock is not valid or its tie changes during the read. Any thread; no
	 * lock, no system call. */
	bool readTiedSampleTime (int64& samples, uint32& tie) const;
	bool hasReference () const { return reference.load (std::memory_order_acquire) != 0; }
	bool isWaitingForSync () const { return hasReference () && !isValid (); }
	/** Reads and clears the lost-sync flag (the mixer's idle step). */
	bool takeLostSync () { return lostSync.exchange (0) != 0; }
	bool hasLostSync () const { return lostSync.load () != 0; }
	int64 getOffset () const { return offset.load (); }
	int64 getLastSystemTime () const { return lastSystemTime.load (); }
	int64 getLastDevicePosition () const { return lastDevicePosition.load (); }
	/** Device frames skipped so far: every callback whose device position
	 * lies past the end of the one before adds the frames in between (a
	 * dropout of the running device). A jump across a break the engine knows
	 * of (markOfflineBreak, markDeviceRestart) is none. Any thread. */
	int64 getLostDeviceFrames () const { return lostDeviceFrames.load (std::memory_order_acquire); }
	/** Device thread, instead of update while the engine renders offline:
	 * the device runs on without the engine, so its next block's position
	 * lies past the last one by the frames it delivered meanwhile, none of
	 * them lost. No allocation, no lock, no system call. */
	void markOfflineBreak () { breakPending.store (1, std::memory_order_relaxed); }
	/** Device thread, before the update of the first block of a stream the
	 * device layer started again (a driver stopped and started, a new block
	 * size or rate: Tirox::DeviceBuffers::streamEpoch moved): the jump of its
	 * position is counted as the restart's (getRestartFrames), never as a
	 * dropout, and the restart is counted. No allocation, no lock, no
	 * system call. */
	void markDeviceRestart () { restartPending.store (1, std::memory_order_relaxed); }
	/** Every frame the device's position moved past the last block's end,
	 * whatever the cause (dropouts, offline renders, restarts): frames the
	 * engine never processed. Any thread. */
	int64 getSkippedDeviceFrames () const { return skippedDeviceFrames.load (std::memory_order_acquire); }
	/** Restarts of the device's stream the clock saw a block after. Any thread. */
	uint32 getDeviceRestarts () const { return deviceRestarts.load (std::memory_order_acquire); }
	/** Device frames the position moved on by across the restarts (the
	 * time the stream stood: a server's frame time runs on; the dummy's
	 * position does not). Any thread. */
	int64 getRestartFrames () const { return restartFrames.load (std::memory_order_acquire); }

	/** Main thread: the source while external synchronisation is on. */
	void setSource (IKpxSyncSource* source) { this->source.store (source); }
	IKpxSyncSource* getSource () const { return source.load (); }
	bool isSourceLocked () const;

	/** The first free slot, -1 when all 10 are taken. */
	int32 addListener (IKpxClockListener* listener);
	/** The slot it had, -1 when not found. The caller keeps the listener alive
	 * until the next block has passed. */
	int32 removeListener (IKpxClockListener* listener);
	void clearListeners ();

	/** Host time in nanoseconds (CLOCK_MONOTONIC). No lock, no allocation. */
	static int64 now ();

	/** The clock of the program, made on first use; released by the shut-down hook. */
	static KpxProcessTimer* getProcessTimer ();
	static void releaseProcessTimer ();

private:
	std::atomic<uint8> valid {0};
	// Odd while the clock is made invalid: a reader that sees the same even
	// count before and after its reads has a position of that tie.
	std::atomic<uint32> ties {0};
	std::atomic<uint32> referenceTie {0};
	std::atomic<uint8> reference {0};
	std::atomic<uint8> standing {0};
	std::atomic<uint8> lostSync {0};
	std::atomic<uint8> deviceSeen {0};
	std::atomic<int64> lostDeviceFrames {0};
	std::atomic<int64> skippedDeviceFrames {0};
	std::atomic<uint8> breakPending {0};
	std::atomic<uint8> restartPending {0};
	std::atomic<uint32> deviceRestarts {0};
	std::atomic<int64> restartFrames {0};
	std::atomic<int64> sampleTime {0};
	std::atomic<int64> referencePosition {0};
	std::atomic<int64> referenceSystemTime {0};
	std::atomic<IKpxSyncSource*> source {nullptr};
	std::atomic<IKpxClockListener*> listeners[kListenerSlots] {};
	std::atomic<int64> lastSystemTime {0};
	std::atomic<int64> lastDevicePosition {0};
	std::atomic<int64> offset {0};
	std::atomic<double> sampleRate {0};
	// Bumped before and after the device thread writes the last pair, so the
	// readers see a matching pair.
	std::atomic<uint32> sequence {0};
	FLock lock {"FLock"};

	void readLast (int64& systemTime, int64& devicePosition) const;
};

//------------------------------------------------------------------------
/** The load meter: the callback's time per block averaged over 8 blocks, as
 * a fraction of the block's duration (0 to 1.1). Written on the device
 * thread, read anywhere without a lock. */
class KpxLoadMeter
{
public:
	using Clock = int64 (*) ();

	/** Device thread; answers the start time. */
	int64 beginLoad ();
	/** Device thread; answers the end time. */
	int64 endLoad (int32 frames, double rate);
	double getLoad () const { return load.load (std::memory_order_relaxed); }
	/** Writes now into a time field (the root also times its parallel
	 * policy's blocks with it). */
	void stamp (int64& out) const { out = clock (); }
	/** Tests: a clock of their own (null: host time). */
	void setClock (Clock c) { clock = c ? c : &KpxProcessTimer::now; }
	/** Whether the meter reads host time (no clock of a test's): its
	 * start of a callback is then the callback's host time. */
	bool readsHostTime () const { return clock == &KpxProcessTimer::now; }

	static KpxLoadMeter& global ();

private:
	std::atomic<double> load {0};
	int64 start = 0;
	int64 accumulated = 0;
	int32 count = 0;
	Clock clock = &KpxProcessTimer::now;
};

//------------------------------------------------------------------------
/** What the performance report tells about its surroundings. */
struct KpxReportContext
{
	String applicationVersion; ///< empty: no application line
	String applicationBuild;
	String deviceName;
	bool audioBoost = false;
	bool powerAssertion = false;
	int32 processorCount = 1;
	int32 blockSize = 0;
	double sampleRate = 0;
};

/** The performance validation: records the processing time of a run of
 * blocks once armed and writes a text report. push runs on the device
 * thread; the report is written by writePendingReport on the main thread. */
class KpxRootPerformanceAnalyser
{
public:
	static constexpr int32 kMaxSamples = 1024;

	KpxRootPerformanceAnalyser ();
	virtual ~KpxRootPerformanceAnalyser () = default;

	/** Device thread: no allocation, no lock, no system call. */
	virtual void push (int64 start, int64 end);
	/** Opens the dialog "PerformanceValidationDialog" through the dialog
	 * runner; true when confirmed. */
	virtual bool configure ();
	/** Writes name + ".txt" from the first framesToMeasure pairs; disarms. */
	virtual void writeReport (const KpxReportContext& context);

	/** False when already armed. Main thread. */
	bool arm ();
	bool isArmed () const { return armed.load (std::memory_order_acquire) != 0; }
	/** Whether a run is complete and waits for writePendingReport. */
	bool isReportDue () const { return reportDue.load (std::memory_order_acquire) != 0; }
	/** Main thread (idle): writes a completed run's report. True when written. */
	bool writePendingReport (const KpxReportContext& context);

	const String& getName () const { return name; }
	void setName (const String& text) { name = text; }
	int32 getFramesToMeasure () const { return framesToMeasure.load (); }
	void setFramesToMeasure (int32 n);
	int32 countSamples () const { return count.load (); }

	/** Runs a dialog of a skin template over the container's values. */
	using DialogRunner = bool (*) (const char* templateName, UValueContainer& values);
	/** Installs the dialog runner (null: no user interface; configure answers false).
	 * The program leaves it unset: no command of this edition opens the performance set-up
	 * ("PerformanceValidation" is refused). */
	static void setDialogRunner (DialogRunner runner);

	/** The program's analyser. */
	static KpxRootPerformanceAnalyser& global ();

protected:
	String name {"performance"};
	int64 samples[kMaxSamples][2] {};
	std::atomic<int32> count {0};
	std::atomic<int32> framesToMeasure {1000}; // read by push on the device thread
	std::atomic<uint8> armed {0};
	std::atomic<uint8> reportDue {0};
};

/** The per-unit analyser of the exports: it measures nothing. */
class KpxUnitPerformanceAnalyser : public KpxRootPerformanceAnalyser
{
public:
	KpxUnitPerformanceAnalyser () { name = "PerformanceAnalyserExport"; }
	void push (int64, int64) override {}
	bool configure () override { return false; }
	void writeReport (const KpxReportContext&) override {}
};
