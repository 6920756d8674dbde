// The processing root: the top node of the graph and the device layer's
// processor. It owns the schedule, the shared sample buffers, the fades around
// changes, the real-time workers with their barrier ring, and the bracket
// other threads use to change the graph: beginGraphEdit, change,
// markGraphChanged on every way out, and later (main thread, on idle)
// resumeAllPending, which rebuilds the schedule and restarts.
//
// Threads: processCallback, process and the parallel block run on the device
// layer's thread with the workers beside it; everything else runs on other
// threads, mostly the main thread. They meet only through the atomic flags and
// counters below; the graph changes only while the audio threads do not run it
// (faded out, workers joined). A thread that waits for the audio threads
// (an edit waiting for the fade-out, for a block to end, for the workers to
// come and go) sleeps on the root's event count, which the device thread
// signals at the end of every callback and the workers when they start and
// end: no polling, so an edit stops processing for as short as it can.
#pragma once

#include "engine/devicelayer/tiroxprocessor.h"
#include "engine/graph/kpxparallelpolicy.h"
#include "engine/graph/kpxprocessnode.h"

#include "core/feventcount.h"

#include <atomic>
#include <memory>
#include <vector>

class FJobCountSpinBarrier;
class KpxEngineEnvironment;
class KpxFlatSchedule;
class KpxInputHold;
class KpxLoadMeter;
class KpxMpBarrierProcess;
class KpxProcessTimer;
class KpxRootPerformanceAnalyser;
struct KpxReportContext;
class KpxProcessor;
class KpxRealtimeThread;

class KpxProcessRoot : public KpxProcessNode, public Tirox::IProcessor
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxProcessRoot, KpxProcessNode)

	KpxProcessRoot* asProcessRoot () override { return this; }

	static constexpr int32 kRingSize = 8;
	static constexpr int32 kMaxWorkers = 31;
	/** Limits of the waits: fade-out and process context 5000 ms, the wait for
	 * a worker to end 2000 ms, for the workers to start 5000 ms. */
	static constexpr int32 kFadeOutLimitMs = 5000;
	static constexpr int32 kWorkerEndLimitMs = 2000;
	static constexpr int32 kWorkerStartLimitMs = 5000;
	/** How long the device thread waits inside a parallel block for the
	 * workers' jobs before it gives the block up (abandonBlock): a worker
	 * hung inside a job never holds the device thread, and with it the
	 * program's edits, for longer. Far beyond any block's period; below
	 * the edits' fade-out limit, so an edit always finds the block over. */
	static constexpr int32 kBlockWaitLimitMs = 500;
	/** How often a wait for the device thread looks whether the device still
	 * runs (a device that stops does not signal). */
	static constexpr int32 kDeviceRecheckMs = 10;
	/** How much device input the root keeps while a graph edit stands it
	 * still, to feed it through the graph afterwards: blocks past it are
	 * lost, as a gap every recorder counts and tells. Twice the longest
	 * wait of a record start for an edit (2 s), and room for the stops of
	 * a loaded machine: a session's tracks made while the device runs
	 * stood the engine still for 1.2 to 2.1 s of device time (a sanitizer
	 * build at a load of two runnable threads a core), and with 1 s kept
	 * every take's pre-record held the rest as silence. */
	static constexpr int32 kInputHoldLimitMs = 4000;
	/** The ring's size at most: many inputs at a high rate keep less than
	 * kInputHoldLimitMs (87 inputs at 48 kHz keep all of it, 256 inputs at
	 * 96 kHz about 0.7 s). */
	static constexpr int64 kInputHoldMaxBytes = int64 (64) << 20;
	/** The frames the ring of kept input holds for that many capture
	 * channels at the rate: kInputHoldLimitMs, or less where that does not
	 * fit kInputHoldMaxBytes (256 inputs at 48 kHz keep 1.37 s). A stop
	 * longer than that leaves a gap in every take. Any thread. */
	static int32 inputHoldFrames (int32 channels, double rate);
	/** How long one stop of processing lasts at most while a long job of
	 * many edits runs with the device running (a session's tracks made, a
	 * mixer built): at the begin of an edit with every edit begun so far
	 * marked changed (none open), a stop older than this pays the owed ends
	 * there (rebuild, restart) and waits until the engine has fed what it
	 * kept (at most kStandCatchUpLimitMs, and only while the device moves
	 * on), then stops again for the new edit; only on the thread that pays
	 * the ends at the idle step. Each stop then keeps a slice
	 * of the job's time, however long the job: 256 tracks made in one stop
	 * stood the engine still 0.55 s (release build) and several seconds in
	 * the sanitizer build, past the hold. */
	static constexpr int32 kStandSliceMs = 200;
	static constexpr int32 kStandCatchUpLimitMs = 2000;
	/** How long a wait for the catch-up measures its pace before it may
	 * find it hopeless (waitForKeptInput). */
	static constexpr int32 kStandPaceMs = 500;
	/** Stops with the device running, and waits for the engine to catch
	 * up, at least this long are logged (standard error). */
	static constexpr int32 kStandLogMs = kStandSliceMs / 4;
	/** Kept blocks fed per device callback after an edit (the live block
	 * goes behind them): at least one, more while the next, timed as the
	 * longest fed so far in this catch-up (earlier callbacks too), ends
	 * within kHeldFeedShare of the block's period from the cycle's start
	 * (the callback's, less what the driver says had gone of the period
	 * before it: Tirox::DeviceBuffers::cycleElapsed), at most eight:
	 * catching up never makes a callback late. A graph so heavy that only
	 * one fits never catches up
	 * that way: after kHeldStallCallbacks such callbacks in a row, at least
	 * two a callback until it has (late callbacks rather than silence for
	 * ever). */
	static constexpr int32 kMinHeldBlocksPerCallback = 1;
	static constexpr int32 kHeldBlocksPerCallback = 8;
	static constexpr double kHeldFeedShare = 0.75;
	static constexpr int32 kHeldStallCallbacks = 16;

	explicit KpxProcessRoot (const char* name = "processing root");
	~KpxProcessRoot () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return KpxProcessNode::addRef (); }
	uint32 release () override { return KpxProcessNode::release (); }

	// ---- the device entry ----
	/** Tirox::IProcessor: one block. Device thread: allocates nothing, takes no
	 * blocking lock, makes no system call, throws nothing. Answers 0. */
	tresult process (int64 systemTime, int64 devicePosition) override { return processCallback (systemTime, devicePosition); }
	/** See process. */
	virtual tresult processCallback (int64 systemTime, int64 devicePosition);
	/** One block with the device's buffers: while a graph edit stands the
	 * root still, the block's input is kept (KpxInputHold) and fed through
	 * the graph when processing restarts, at the engine positions the blocks
	 * would have had. Device thread (see process). */
	tresult processBuffers (int64 systemTime, int64 devicePosition, const Tirox::DeviceBuffers& buffers) override;
	/** One block of the schedule. Device thread (see process). Answers
	 * false when the block did not run (a worker 7 blocks behind: an
	 * overload, engine time not moved on). */
	bool process () override;
	/** process with the block's system time for the plug-ins' process
	 * context given (process reads the host clock for it). */
	bool processAt (int64 systemTime);

	// ---- node operations ----
	void setBlockSize (int32 blockSize, int32 sliceSize) override;
	void deactivate () override;
	void activate () override;

	// ---- graph edits (non-audio threads) ----
	int32 beginGraphEdit ();
	void endGraphEdit ();
	void markGraphChanged () { pendingEnds.fetch_add (1); }
	/** Pays the owed edit ends (main thread, every idle tick). After an
	 * overload it also rebuilds, so the engine recovers by itself. */
	void resumeAllPending ();
	void requestRebuild ();

	// ---- modes ----
	void setMultiprocessing (bool flag);
	/** Whether blocks run with the workers: timed block by block (the
	 * default), always, or never (see KpxParallelPolicy). Main thread; takes
	 * effect with a fresh start of the policy at once. */
	void setParallelMode (KpxParallelPolicy::Mode mode);
	const KpxParallelPolicy& getParallelPolicy () const { return parallelPolicy; }
	void setReserveCpu (bool flag);
	void setOfflineMode (bool flag);
	/** One offline block (the renderer's thread): with workers it first
	 * waits up to kFadeOutLimitMs for them to free the block's ring slot,
	 * and the block's own waits for the workers' jobs end kFadeOutLimitMs
	 * after it began (a worker that hangs inside a job never freezes the
	 * render). True when the block ran and the offline counter moved on by
	 * it; false (an overload counted and reported, the counter where it
	 * was) when a worker did not let go in time, a job was not done in time
	 * or the block was refused: the render fails there rather than leave a
	 * gap. A block given up inside (a worker hung in a job) leaves its ring's
	 * barriers open for good: the call rebuilds at once on this thread (the
	 * hung worker retired, its unit held out until it is back; the overload
	 * told once, at that block), so the next offline block runs again. Only
	 * while an edit is open on another thread are further blocks refused
	 * until that edit's end rebuilds. */
	[[nodiscard]] bool processOfflineBlock ();
	/** The device thread's limit inside a parallel block (kBlockWaitLimitMs
	 * unless a test shortens it; at least 1 ms). Main thread. */
	void setBlockWaitLimitMs (int32 ms) { blockWaitLimitMs.store (ms < 1 ? 1 : ms, std::memory_order_relaxed); }
	/** The offline block's limits (kFadeOutLimitMs unless a test shortens
	 * them; at least 1 ms). Main thread, between offline blocks. */
	void setOfflineWaitLimitMs (int32 ms) { offlineWaitLimitMs.store (ms < 1 ? 1 : ms, std::memory_order_relaxed); }
	/** Workers retired while hung inside a job (an edit went on without
	 * them: a fresh worker took each one's place) that have not yet been
	 * seen back. Main thread. */
	int32 countRetiredWorkers () const { return retiredCount.load (std::memory_order_acquire); }
	/** Workers retired so since construction. Any thread. */
	int32 countWorkersRetired () const { return workersRetired.load (std::memory_order_acquire); }
	/** Retired workers of roots destroyed before the workers came back:
	 * those back now are joined (every root's edit ends do it too); the
	 * answer is how many are still out. Main thread. */
	static int32 reapAbandonedWorkers ();
	/** Where the offline counter stands: the song frame of the next offline
	 * block (the renderer's thread, between blocks). */
	void setOfflinePosition (int64 position) { offlinePosition.store (position); }
	void setPowerAssertion (bool flag);
	void updateThreadPriorities ();

	// ---- time services (main thread, engine stopped) ----
	/** The clock, load meter and analyser the root drives; by default the
	 * program's own. Null keeps the current one. */
	void setTimeServices (KpxProcessTimer* timer, KpxLoadMeter* meter, KpxRootPerformanceAnalyser* analyser);
	KpxProcessTimer& getTimer () const { return *timer; }
	KpxLoadMeter& getLoadMeter () const { return *loadMeter; }
	KpxRootPerformanceAnalyser& getAnalyser () const { return *analyser; }
	/** What the performance report says about the engine and its surroundings. */
	void fillReportContext (KpxReportContext& context) const;

	// ---- state ----
	/** The clock's time (force, or while valid) or its reference position;
	 * while the device thread feeds a kept block, what it was when the block
	 * came (so disk tracks play where the block's input was). */
	int64 getSamplePosition (bool force = false) const;
	/** The device layer's system time (nanoseconds) of the block being
	 * processed, 0 before the first. Any thread; the audio threads read it
	 * during the block. */
	int64 getBlockSystemTime () const { return blockSystemTime.load (std::memory_order_acquire); }
	bool isClockValid () const;
	/** The clock valid and the transport not standing since a stop (or
	 * offline): the tracks' disk playback and the freeze player run only
	 * then, and a synced preview follows the engine's frames only then
	 * (standing, it plays on from its own position). The plug-ins' context
	 * reads the transport's play state itself. Any thread. */
	bool isPlayClockValid () const;
	/** The latest total latency of the root's channels, gathered by the
	 * latency pass of the last rebuild before its units applied their
	 * compensation. Main thread, graph stopped. */
	int32 getAlignmentLatency () const { return alignmentLatency; }
	/** The threads that run the graph: the started real-time workers and the
	 * device layer's thread. Any thread: the count changes only inside a graph
	 * edit, so it is read without a lock. */
	int32 getAudioThreadCount () const { return workerCount + 1; }
	int32 getProcessorCount () const { return getAudioThreadCount (); }
	bool hasMultipleCpus () const;
	bool canMultiprocess () const;
	bool isMultiprocessing () const { return multiprocessing.load () != 0; }
	bool isReserveCpu () const { return reserveCpu; }
	bool isOffline () const { return offline.load () != 0; }
	bool isInBlock () const { return inBlock.load (std::memory_order_acquire) != 0; }
	/** Whether a block runs now, looked at with a read-modify-write that is
	 * ordered with the device thread's start of a block: a block that starts
	 * after this look sees everything the caller did before it. Not on the
	 * audio threads. */
	bool lookAtBlock () { return inBlock.fetch_add (0, std::memory_order_acq_rel) != 0; }
	bool isStoppedForEdit () const { return stoppedForEdit.load () != 0; }
	bool isOverloaded () const { return overload.load () != 0; }
	bool isFadedOut () const { return fadedOut.load () != 0; }
	/** The next live block fades in (after a start or an edit, until the
	 * engine has caught up with the device). */
	bool isFadeInPending () const { return fadeInPending.load () != 0; }
	/** Blocks the device delivered while processing stood still are kept or
	 * still to be fed (the engine catches up with the device). Any thread. */
	bool isKeepingInput () const { return holdInUse.load (std::memory_order_acquire) != 0; }
	bool isPowerAssertion () const { return powerAssertion; }
	int32 getEditDepth () const { return editDepth.load (); }
	int32 getPendingEnds () const { return pendingEnds.load (); }
	int32 getWorkerCount () const { return workerCount; }
	/** The ring slot the next parallel block opens: a worker waiting there
	 * has run every block it was given. */
	int32 getNextRingSlot () const { return barrierIndex; }
	KpxRealtimeThread* getWorker (int32 i) const { return workers[i].get (); }
	int64 getOfflinePosition () const { return offlinePosition.load (); }
	double getBlockInverse () const { return blockInverse; }
	/** The position of the next block: samples processed, never going back
	 * (a rebuild continues from the engine clock's running time). */
	int64 getBlockSamplePosition () const { return samplePosition.load (std::memory_order_acquire); }
	/** The position of the block a processor runs now (the processor index a
	 * unit was given): a worker may run a block behind the callback thread,
	 * so positions stamped on workers come from here. Audio thread. */
	int64 getProcessingPosition (int32 processorIndex) const;
	/** Blocks the root processed, faded blocks included. */
	int64 countProcessedBlocks () const { return processedBlocks.load (std::memory_order_acquire); }
	/** The clock of the block being processed: the clock's sample time and
	 * its tie, false when the clock was not valid under a tie. For a kept
	 * block fed after an edit, the clock the block came with. Audio threads:
	 * atomics only. */
	bool readBlockClock (int64& clock, uint32& tie) const;
	/** What a recorder asks of the block being processed, read in one
	 * call (every input's recorder asks it every block). */
	struct BlockFacts
	{
		/** readBlockClock's clock and tie, and its answer. */
		int64 clock = -1;
		uint32 tie = 0;
		bool clockValid = false;
		/** The running device's dropouts, in frames, up to the block (for a
		 * kept block, up to when it came): no offline render's or
		 * restart's frames. */
		int64 lostFrames = 0;
		/** The device's stream restarts the clock counted by the block (a
		 * kept block's own), with the frames their jumps skipped. */
		uint32 restarts = 0;
		int64 restartFrames = 0;
	};
	/** The block's facts (see BlockFacts). Audio threads: atomics only. */
	void readBlockFacts (BlockFacts& facts) const;
	/** Device blocks kept while the root stood still, and blocks that found
	 * no room (lost as a gap; also live blocks while catching up), since
	 * construction. Any thread. */
	int64 countHeldBlocks () const { return heldBlocks.load (std::memory_order_acquire); }
	int64 countHoldOverflows () const { return holdOverflows.load (std::memory_order_acquire); }
	/** Blocks whose device said its server never delivered frames right
	 * before them (Tirox::DeviceBuffers::unseenFrames: the position runs on
	 * without them), since construction, and the latest kUnseenKept - 1 of
	 * them: the engine position where the block began and the frames
	 * missing there. Any thread; readUnseenLoss is false for one not kept
	 * (or no longer: a long session's xruns past the first 256 were never
	 * placed, so no pre-record told its own). */
	static constexpr int32 kUnseenKept = 256;
	int64 countUnseenLosses () const { return unseenLosses.load (std::memory_order_acquire); }
	bool readUnseenLoss (int64 index, int64& position, int64& frames) const;
	/** Graph edits begun (outermost only) and unit edits begun on units of
	 * this root, since construction: the two ways processing stands still
	 * for a change, whatever the device does meanwhile. Any thread. */
	int64 countGraphEdits () const { return graphEdits.load (std::memory_order_acquire); }
	int64 countUnitEdits () const { return unitEdits.load (std::memory_order_acquire); }
	/** Blocks after a stop whose engine time jumped over the frames the
	 * device delivered meanwhile (a gap in every ring), since
	 * construction. Any thread. */
	int64 countTimeJumps () const { return timeJumps.load (std::memory_order_acquire); }
	/** Long stops ended at an edit's begin to let processing catch up (see
	 * kStandSliceMs), since construction. Any thread. */
	int64 countSlicedStops () const { return slicedStops.load (std::memory_order_acquire); }
	/** How long processing stood still for graph edits, on the main
	 * thread's monotonic clock: from the end of the last block before the
	 * stop (the fade-out's, or at once with no device running) to the
	 * restart, and of it the edit's end (the schedule rebuilt, the units
	 * resumed and resolved, the workers started). Outermost edits only;
	 * those with the device running apart, since only they keep input
	 * (kInputHoldLimitMs). Main thread. */
	struct StandStillTimes
	{
		int64 stops = 0;        ///< edits timed
		int64 runningStops = 0; ///< of them, with the device running at the stop
		int64 lastNs = 0, longestNs = 0, totalNs = 0;          ///< the whole stop, device running
		int64 lastEndNs = 0, longestEndNs = 0, totalEndNs = 0; ///< its end, device running
		int64 idleLongestNs = 0;                               ///< the longest stop with no device running
	};
	const StandStillTimes& getStandStillTimes () const { return standStill; }
	void resetStandStillTimes () { standStill = {}; }
	/** Counted by KpxProcessUnit::beginEdit. Main thread. */
	void noteUnitEdit () { unitEdits.fetch_add (1, std::memory_order_acq_rel); }
	/** Makes the ring of kept input fit the device's capture pins the
	 * callbacks saw, when no block is kept (at the start of an edit and at
	 * every idle step). Main thread; allocates. */
	void prepareInputHold ();
	/** Whether a stop keeps the device's input to feed it afterwards (on by
	 * default). Off, a stop keeps nothing and what a stop under way kept is
	 * dropped when processing goes on: engine time jumps by the frames it
	 * stood still, as a gap. A real-time render turns it off, since it takes
	 * its clock from the first block after its edit. Any thread. */
	void setKeepsInputWhileStill (bool keep) { keepsInput.store (keep ? 1 : 0, std::memory_order_release); }
	bool keepsInputWhileStill () const { return keepsInput.load (std::memory_order_acquire) != 0; }
	/** Whether a long job's stop ends at an edit's begin past
	 * kStandSliceMs (on by default; off, the stop lasts until the idle step
	 * pays the ends, as a benchmark compares). Any thread. */
	void setSlicesLongStops (bool slice) { slicesStops.store (slice ? 1 : 0, std::memory_order_release); }

	/** Signalled at the end of every device callback and when a worker starts
	 * or ends: what threads waiting for the audio threads sleep on. */
	FEventCount& getEvents () { return events; }
	/** Overloads seen since construction. */
	int32 countOverloads () const { return overloads.load (); }

	/** The shared buffers of one block: all zero; written by unread outputs; spare. */
	float* getSilenceBuffer () const { return silence; }
	float* getScratchBuffer () const { return scratch; }
	float* getSpareBuffer () const { return spare; }

	// ---- schedule (main thread) ----
	/** Places a unit after its enabled inputs (see the notes). */
	void insertIntoSchedule (KpxProcessUnit* unit, std::vector<KpxProcessUnit*>& schedule);
	/** Whether a unit is in a list: for the list a schedule build collects
	 * into, by the mark the build gave it (no search); any other list is
	 * searched. Main thread, graph stopped. */
	bool isListed (const KpxProcessUnit* unit, const std::vector<KpxProcessUnit*>& list) const;
	/** Marks a unit just put into a list (see isListed): what puts a unit
	 * into the list of a build calls it. Main thread. */
	void noteListed (KpxProcessUnit* unit, const std::vector<KpxProcessUnit*>& list) const;
	/** The single-processor schedule, or the merged multiprocessing schedule. */
	const std::vector<KpxProcessUnit*>& getSchedule () const { return schedule; }
	KpxProcessor* getMainProcessor () const { return mainProcessor.get (); }
	KpxMpBarrierProcess* getEndBarrier () const { return endBarrier; }

	/** A new barrier unit for all processors, a child of the root (schedule
	 * building, main thread). */
	KpxMpBarrierProcess* createBarrier ();
	/** Builds the schedule of the sink units for the processors (rebuild). */
	void buildSchedule ();
	/** Thins the barrier runs of a multiprocessing schedule. */
	static void mergeBarriers (std::vector<KpxProcessUnit*>& schedule, KpxMpBarrierProcess* endBarrier);
	/** Deals a merged schedule to the processors. */
	static void distributeSchedule (const std::vector<KpxProcessUnit*>& schedule, const std::vector<KpxProcessor*>& processors,
	                                int32 ringSize);
	void teardownSchedule ();
	/** The steps of the schedule the device thread runs alone (the schedule,
	 * or the multiprocessing schedule without barriers): a unit whose
	 * partner (KpxProcessUnit::findStraightPartner) follows it and reads
	 * only it takes the partner's step into its own. Built with the schedule
	 * while the graph is stopped and published by a pointer swap; null
	 * before. Main thread. */
	const std::vector<KpxProcessUnit::Step>* getSteps () const { return steps.load (std::memory_order_acquire); }
	/** Whether the blocks the device thread runs alone go by the steps (on
	 * by default) or unit by unit as the schedule lists them: the same
	 * samples either way, read at every block. Any thread. */
	void setPairedSteps (bool on) { pairedSteps.store (on, std::memory_order_release); }
	bool hasPairedSteps () const { return pairedSteps.load (std::memory_order_acquire); }
	/** The flat schedule (KpxFlatSchedule) the device thread runs alone
	 * while it is open: made at every rebuild, after the units resolved
	 * their buffers, when every unit of the list it would run describes
	 * its block as kernels; null otherwise. A unit edit closes it (see
	 * closeCompactSteps) until the next rebuild or idle step. Main thread. */
	const KpxFlatSchedule* getFlatSchedule () const { return flat.load (std::memory_order_acquire); }
	bool isFlatScheduleOpen () const { return flatOpen.load (std::memory_order_acquire); }
	/** Whether blocks the device thread runs alone go by the flat schedule
	 * where there is one (on by default) or by the steps: the same samples
	 * either way, read at every block. Any thread. */
	void setFlatSteps (bool on) { flatSteps.store (on, std::memory_order_release); }
	/** Whether the flat schedule's blocks run on the device thread alone
	 * with workers started (while the policy times both ways): decided at
	 * every rebuild with workers, for a schedule of kernels alone (no unit
	 * of its own way) whose kernels times frames stay within
	 * kFlatAloneSamples; false without workers. Any thread. */
	bool isFlatAlone () const { return flatAlone.load (std::memory_order_relaxed); }
	/** Up to how many samples (kernels times frames) a flat schedule of
	 * kernels alone runs without the workers: the kernels are memory-bound
	 * loops of about a nanosecond per four samples, so up to this size a
	 * block is under about 250 us, where the workers' wake-up and barriers
	 * and the units' own blocks they run (the parallel blocks do not fuse:
	 * unit by unit the gain graph costs 7 to 16 times its flat block) cost
	 * more than they share. */
	static constexpr int64 kFlatAloneSamples = int64 (1) << 20;
	/** Blocks run by the flat schedule since construction. Any thread. */
	int64 countFlatBlocks () const { return flatBlocks.load (std::memory_order_relaxed); }
	/** Compact steps the graph edits so far handed armed to their new step
	 * tables (see carryStepsAcrossEdit). Any thread. */
	int64 countCarriedSteps () const { return carriedSteps.load (std::memory_order_relaxed); }
	/** Whether the steps run their compact blocks (KpxCompactStep, on by
	 * default) or every pair its processWith: the same samples either way,
	 * read at every block. Any thread. */
	void setCompactSteps (bool on) { compactSteps.store (on, std::memory_order_release); }
	/** Whether a graph edit hands the compact steps its units left as they
	 * were armed to the new step table (on by default: the first block
	 * after the edit runs them as the blocks before did) or every one arms
	 * anew at a block of its units: the same samples either way, read at
	 * the end of every graph edit. Any thread. */
	void setCarryAcrossEdits (bool on) { carryAcrossEdits.store (on, std::memory_order_release); }
	/** Whether a channel whose outputs reach nobody takes the unheard pass
	 * (only its meters see the block; on by default) or walks its chain: the
	 * same meters either way, read at every block. Any thread. */
	void setUnheardPass (bool on) { unheardPass.store (on, std::memory_order_release); }
	bool hasUnheardPass () const { return unheardPass.load (std::memory_order_relaxed); }
	/** Whether the channels' post splitters hand their taps to one send pass
	 * after the channels' blocks or each runs its own (the default: through
	 * a driven root of the program's channels the walks measured faster,
	 * docs/engine.md; the same samples either way). Takes effect at the
	 * next rebuild. Any thread. */
	void setSendPass (bool on) { sendPass.store (on, std::memory_order_release); }
	bool hasSendPass () const { return sendPass.load (std::memory_order_acquire); }
	/** The stage the root's schedule builds around (the send pass: the
	 * channel layer installs it when its first channel joins the root): a
	 * unit the root holds as its child and owns (one reference taken),
	 * asked before every build (planSchedule) and after the units resumed
	 * (finishSchedule); the units it runsBefore come after it. Main thread,
	 * inside a graph edit. */
	void setScheduleStage (KpxProcessUnit* unit);
	KpxProcessUnit* getScheduleStage () const { return scheduleStage; }
	/** The stage when it must run before the unit (besides the unit's
	 * inputs), else null. Main thread, graph stopped. */
	KpxProcessUnit* stageBefore (const KpxProcessUnit* unit) const
	{
		return scheduleStage && unit && unit != scheduleStage && scheduleStage->isEnabled () &&
		               scheduleStage->runsBefore (*unit)
		           ? scheduleStage
		           : nullptr;
	}
	/** Moves the step epoch on: every compact step (KpxCompactStep) runs
	 * its units' own way until a block of theirs arms it again. The unit
	 * whose change it is counts it (KpxProcessUnit::countChanges); a change
	 * of no unit named keeps every compact step from being carried across
	 * the graph edit under way (carryStepsAcrossEdit). Any thread but the
	 * audio threads. */
	void noteStepChange (KpxProcessUnit* unit = nullptr);
	/** noteStepChange, then waits until no block runs the steps: from then
	 * on no compact block runs until one arms anew, which takes a block of
	 * the units (so an edit of one of them holds it off). The device
	 * thread signals after every callback. Main thread. */
	void closeCompactSteps ();

	/** The root of the program; null before the start-up hook and after shut-down. */
	static KpxProcessRoot* instance ();

	/** Work done before processing stands still for an edit while a device
	 * runs, on the thread that begins the edit: what the edit's changes
	 * would otherwise make while the device waits, made ahead (the
	 * recorder installs the rings' storage, KpxRecordRing::reserveStorage,
	 * while its engine runs). Process-wide; null: none; the one before is
	 * returned (a test puts it back). Main thread. */
	using EditPreparation = void (*) ();
	static EditPreparation setEditPreparation (EditPreparation preparation);

private:
	std::atomic<int64> samplePosition {0};
	/** The clock's time at the last block processed and the engine position
	 * after it (device thread only): the first block after a stop continues
	 * from them at the clock's pace. */
	static constexpr int64 kNoClock = INT64_MIN;
	int64 lastProcessedClock = kNoClock;
	int64 lastProcessedNext = 0;
	/** The device's position, the clock's tie and the device frames skipped
	 * so far at the last block processed (device thread only): across a stop
	 * in which the clock was tied anew the device's positions count the
	 * frames delivered. */
	int64 lastProcessedDevice = 0;
	uint32 lastProcessedTie = 0;
	int64 lastProcessedLost = 0;
	std::atomic<int64> offlinePosition {0};
	/** The position of the block each ring slot was last opened for: workers
	 * take their block's position from here. */
	std::atomic<int64> slotPositions[kRingSize] {};
	/** The serial number of the block each slot was last opened for (from 1
	 * after every rebuild): the job lists tell blocks apart by it. */
	std::atomic<uint32> slotSerials[kRingSize] {};
	uint32 blockSerial = 0;
	/** The serial of the block the renderer gave up inside (0: none since
	 * the rebuild): a worker that finds its block given up leaves it at
	 * once, before its next job. */
	std::atomic<uint32> abandonedSerial {0};
	/** Set when a block was given up inside: its slot's barriers were
	 * opened for good and serve no further block; cleared by the rebuild. */
	std::atomic<uint8> ringWedged {0};
	/** The monotonic time at which the renderer's waits inside the current
	 * offline block give up; -1 (no limit) for every block of the device. */
	std::atomic<int64> blockDeadlineNs {-1};
	std::atomic<int32> blockWaitLimitMs {kBlockWaitLimitMs};
	std::atomic<int32> offlineWaitLimitMs {kFadeOutLimitMs};
	/** A worker an edit retired while it hung inside a job: its thread
	 * object (never joined until it is back, never freed before) and the
	 * unit it was inside, held (a reference, and left out of every
	 * schedule: KpxProcessUnit::isHeldByRetiredWorker) until then. */
	struct RetiredWorker
	{
		std::unique_ptr<KpxRealtimeThread> thread;
		KpxProcessUnit* unit = nullptr;
	};
	std::vector<RetiredWorker> retiredWorkers; ///< under the edit lock
	std::atomic<int32> retiredCount {0};
	std::atomic<int32> workersRetired {0};
	bool workersReplaced = false; ///< under the edit lock: a retired worker's place holds a fresh thread
	FEventCount events;
	/** The workers' park word: odd while they are to sleep for an edit. It
	 * moves on to end them too, so none sleeps through the end. */
	std::atomic<int32> parkGeneration {0};
	double blockInverse = 0;
	std::vector<KpxMpBarrierProcess*> barrierUnits;
	/** The list a schedule build collects into, and the build's mark. */
	const std::vector<KpxProcessUnit*>* collecting = nullptr;
	uint32 collectRound = 0;
	std::vector<KpxProcessUnit*> schedule;
	/** The units of the multiprocessing schedule in order, without barriers:
	 * what the device thread runs when it runs a block alone. */
	std::vector<KpxProcessUnit*> aloneSchedule;
	/** What getSteps answers, and the table it points at (kept until the
	 * next build, which runs while no block does). */
	std::atomic<const std::vector<KpxProcessUnit::Step>*> steps {nullptr};
	std::unique_ptr<std::vector<KpxProcessUnit::Step>> ownedSteps;
	std::atomic<bool> pairedSteps {true};
	/** See noteStepChange; read once per block by the steps. */
	std::atomic<uint32> stepEpoch {0};
	/** The root's own moves of the epoch (a graph edit, a new step table,
	 * a unit edit's closeCompactSteps): no setting changed. */
	void moveStepEpoch () { stepEpoch.fetch_add (1, std::memory_order_seq_cst); }
	/** Changes told to noteStepChange without a unit. */
	std::atomic<uint32> unitlessChanges {0};
	/** The graph edit under way (main thread): the epoch under which the
	 * graph stopped, the changes without a unit by then, whether the steps
	 * were told (holdStepsForEdit). */
	uint32 editEpoch = 0;
	uint32 editUnitlessChanges = 0;
	bool stepsHeldForEdit = false;
	/** At a graph edit's start, the graph stopped: each compact step of the
	 * table notes whether it is armed under the last block's epoch. */
	void holdStepsForEdit ();
	/** At the edit's end, the units resumed and no block running yet: the
	 * new table's compact steps armed again where nothing they rely on
	 * changed (KpxCompactStep::carryAcrossEdit), so the first block after
	 * the edit does not run every pair its units' way. */
	void carryStepsAcrossEdit ();
	/** Adds the stop that ends now to the stand-still times (see
	 * getStandStillTimes). Main thread, at the end of an edit. */
	void noteStandStill (int64 endStart, int64 restart);
	/** At the begin of an edit: a stop past kStandSliceMs with no edit open
	 * ends here and processing catches up before the new stop (see
	 * kStandSliceMs). Main thread, under the edit lock. */
	void sliceLongStop ();
	/** Until the engine has fed what a stop kept, at most
	 * kStandCatchUpLimitMs: a device that stops or stands (a test's stepped
	 * driver) ends the wait, and so does a catch-up that, at the pace seen
	 * over kStandPaceMs, would not be done within twice the limit (the
	 * engine feeds what it kept little faster than the input comes:
	 * waiting holds the main thread and feeds nothing the catch-up behind
	 * it would not); a later wait on the same backlog then ends at once. Not on the device
	 * thread; under the edit lock. */
	void waitForKeptInput ();
	/** Steps carried across the graph edits so far. */
	std::atomic<int64> carriedSteps {0};
	std::atomic<bool> compactSteps {true};
	std::atomic<bool> carryAcrossEdits {true};
	std::atomic<bool> unheardPass {true};
	std::atomic<bool> sendPass {false};
	KpxProcessUnit* scheduleStage = nullptr; ///< owned (one reference), a child
	/** What getFlatSchedule answers and the schedule it points at (kept
	 * until the next build, which runs while no block does). */
	std::atomic<const KpxFlatSchedule*> flat {nullptr};
	std::unique_ptr<KpxFlatSchedule> ownedFlat;
	/** Lowered by closeCompactSteps before it waits, raised by a build. */
	std::atomic<bool> flatOpen {false};
	std::atomic<bool> flatSteps {true};
	std::atomic<bool> flatAlone {false}; ///< see isFlatAlone
	std::atomic<int64> flatBlocks {0};
	/** Makes the flat schedule of the list the device thread runs alone
	 * and opens it. Main thread, no block running it. */
	void buildFlatSchedule ();
	/** At an idle step: a flat schedule a unit edit closed is made again
	 * (see buildFlatSchedule) once no unit is edited. Main thread. */
	void refreshFlatSchedule ();
	bool flatWanted = false; ///< main thread: the last build made one
	/** Raised while the device thread runs the steps (closeCompactSteps). */
	std::atomic<uint8> stepsBusy {0};
	/** Builds the steps of the list the device thread runs alone. */
	void buildSteps (const std::vector<KpxProcessUnit*>& list);
	/** Runs the units of a block the device thread runs alone. Audio thread. */
	void runAlone (const std::vector<KpxProcessUnit*>& list);
	KpxParallelPolicy parallelPolicy;
	std::vector<std::unique_ptr<KpxRealtimeThread>> workers;
	std::unique_ptr<KpxProcessor> mainProcessor;
	std::vector<std::unique_ptr<FJobCountSpinBarrier>> barrierRing;
	FJobCountSpinBarrier* ringPointers[kRingSize] {};
	KpxMpBarrierProcess* endBarrier = nullptr;
	int32 workerCount = 0;
	int32 barrierIndex = 0;
	int32 deactivationDepth = 0;
	std::atomic<int32> pendingEnds {0};
	std::atomic<int32> editDepth {1};
	std::atomic<uint8> stoppedForEdit {1};
	bool graphChanged = false;
	int32 alignmentLatency = 0;
	std::atomic<uint8> inBlock {0};
	std::atomic<uint8> callbackSeen {0};
	std::atomic<uint8> multiprocessing {0};
	std::atomic<uint8> offline {0};
	std::atomic<uint8> fadeOutRequested {0};
	std::atomic<uint8> fadedOut {1};
	std::atomic<uint8> fadeInPending {1};
	std::atomic<uint8> threadsChanged {0};
	std::atomic<uint8> overload {0};
	bool powerAssertion = false;
	bool reserveCpu = false;
	std::atomic<int64> processedBlocks {0};
	std::atomic<int32> overloads {0};
	std::atomic<uint8> callbackActive {0};
	KpxProcessTimer* timer;
	KpxLoadMeter* loadMeter;
	KpxRootPerformanceAnalyser* analyser;
	FLock editLock {"KpxProcessRoot edits"};
	float* silence = nullptr;
	float* scratch = nullptr;
	float* spare = nullptr;

	// ---- the input kept while standing still (see KpxInputHold) ----
	/** Whether the blocks of the present stop are kept (device thread): idle
	 * (no stop, or its first block not come yet), kept, or not kept (its
	 * first block found no ring: the stop is one jump of engine time, as
	 * without a hold, so no kept block ever lands in front of a lost one). */
	enum HoldState : uint8
	{
		kHoldIdle,
		kHolding,
		kHoldNotKept
	};
	HoldState holdState = kHoldIdle;
	/** The engine position of the next block kept (device thread). */
	int64 heldNext = 0;
	/** Callbacks in a row that fed one kept block only (device thread). */
	int32 heldStalls = 0;
	/** The longest kept block fed in this catch-up so far, on the load
	 * meter's clock (device thread; 0 at each stop's start). */
	int64 heldLongest = 0;
	/** Whether the catch-up fed its first block after the edit (device
	 * thread): that one runs the rebuilt graph cold, two to four times a
	 * block after it, and is left out of heldLongest (timed by it, the
	 * whole catch-up would feed one block a callback and stall). */
	bool heldWarm = false;
	/** The device's buffers of the callback under way (device thread). */
	Tirox::DeviceBuffers deviceBuffers;
	/** The ring: the device thread takes it for each callback and puts it
	 * back; the main thread replaces it only while no block is kept. */
	std::atomic<KpxInputHold*> inputHold {nullptr};
	std::unique_ptr<KpxInputHold> ownedHold; ///< main thread: the ring made last
	std::atomic<uint8> holdInUse {0};        ///< set while blocks are kept
	/** The kept blocks still to be fed, as the last callback left them, and
	 * the catch-ups ended (device thread; read by waitForKeptInput). */
	std::atomic<int32> keptBacklog {0};
	std::atomic<int64> caughtUp {0};
	/** caughtUp when a wait last found the catch-up too slow; -1 none. */
	int64 tooSlowAt = -1;
	std::atomic<uint8> keepsInput {1};       ///< see setKeepsInputWhileStill
	std::atomic<uint8> slicesStops {1};      ///< see setSlicesLongStops
	/** The thread that paid owed ends at the last idle step (a hash of its
	 * id): only it ends a long stop at an edit's begin (sliceLongStop), as
	 * it would at its idle step. */
	std::atomic<size_t> idleThread {0};
	std::atomic<int32> captureChannelsSeen {0};
	std::atomic<int32> captureFramesSeen {0};
	/** Moved on by activation: the kept blocks of before are forgotten. */
	std::atomic<uint32> holdGeneration {0};
	uint32 seenHoldGeneration = 0; ///< device thread
	std::atomic<int64> heldBlocks {0};
	std::atomic<int64> holdOverflows {0};
	/** countUnseenLosses and the losses kept, each written once before the
	 * count that names it (audio thread). */
	struct UnseenLoss
	{
		std::atomic<int64> position {0};
		std::atomic<int64> frames {0};
	};
	std::atomic<int64> unseenLosses {0};
	UnseenLoss unseenKept[kUnseenKept];
	std::atomic<int64> graphEdits {0};
	std::atomic<int64> unitEdits {0};
	std::atomic<int64> timeJumps {0};
	std::atomic<int64> slicedStops {0};
	StandStillTimes standStill;      ///< main thread
	int64 standStart = 0;            ///< main thread: when the current stop began (ns)
	bool standWithDevice = false;    ///< main thread: the device ran at the current stop
	bool endingEdit = false;         ///< under the edit lock: endGraphEdit runs
	/** The clock of the kept block being fed (readBlockClock). */
	std::atomic<uint8> feedingHeld {0};
	std::atomic<uint8> heldClockValid {0};
	std::atomic<int64> heldClock {0};
	std::atomic<uint32> heldClockTie {0};
	std::atomic<int64> heldLost {0};
	std::atomic<uint32> heldRestarts {0};
	std::atomic<int64> heldRestartFrames {0};
	// The device layer's stream epoch of the last callback (device thread).
	uint32 seenStreamEpoch = 0;
	bool streamEpochSeen = false;
	std::atomic<int64> heldSampleTime {0};     ///< the clock's time then
	std::atomic<int64> heldSamplePosition {0}; ///< getSamplePosition then
	std::atomic<int64> blockSystemTime {0};

	void freeSharedBuffers ();
	void allocateSharedBuffers (int32 frames);
	/** For a graph edit: the workers leave their barriers and sleep on the
	 * park word (no thread ends); ended after kWorkerEndLimitMs when one
	 * does not come. Main thread. */
	void parkWorkers ();
	/** The workers' threads end and are joined. Main thread. */
	void endWorkers ();
	/** Parked workers go on with the new schedule; others are started. Main thread. */
	bool startWorkers ();
	/** Retires worker i when it is inside a job (true; see
	 * KpxProcessor::retire): its unit is held, a fresh thread object
	 * takes its place (started by the edit's end). Under the edit lock,
	 * no block running. */
	bool retireWorker (int32 i);
	/** After a block given up: every worker still inside a job of it is
	 * retired at once (it held one for the whole limit), so the edit does
	 * not wait for it to park. Under the edit lock, no block running. */
	void retireWedgedWorkers ();
	/** Retired workers seen back are joined and their units let go (they
	 * join the next schedule). Under the edit lock. */
	void reapRetiredWorkers ();
	/** The stealing order and the given-up word of every processor (after
	 * workers were made or replaced; every worker parked or ended). */
	void linkProcessors ();
	/** The buffers the units held by retired workers write are cleared
	 * once: nothing writes them while the units are out, and their readers
	 * hear silence, not the last block again. Edit's end, no block running. */
	void silenceHeldUnits ();
	/** The root goes: retired workers back are joined, the others (and
	 * their units) are kept for the rest of the process, never freed
	 * under a thread that may come back. */
	void abandonRetiredWorkers ();
	/** After an offline block given up: the ring and schedule made anew at
	 * once (see processOfflineBlock). The renderer's thread, no block
	 * running. */
	void rebuildAfterGivenUpBlock ();
	/** Every ring slot opens once more, so no worker stays at a barrier. */
	void openRingSlots ();
	void createWorkers ();
	void releaseWorkers ();
	void createBarrierRing ();
	void clearBarriers ();
	void runLatencyCompensation (const std::vector<KpxProcessUnit*>& sinks);
	/** The parallel block. Device thread (see process), whose waits end
	 * blockWaitLimitMs after the block began, or the renderer's in offline
	 * mode, whose waits end at blockDeadlineNs: false then, the block given
	 * up (abandonBlock). */
	bool processParallel ();
	/** Gives up the block of ring slot k (serial) that the bounded wait
	 * left: the workers are told to leave it, its barriers are opened for
	 * good so none stays asleep there, the ring is wedged until the next
	 * rebuild and the overload counted. The renderer's thread, or the
	 * device thread (opening a barrier may wake sleepers: a system call,
	 * once, on a fault only). */
	void abandonBlock (int32 k, uint32 serial);
	/** A block of the multiprocessing schedule on the device thread alone,
	 * the workers left waiting at their ring slot. Device thread. */
	void processAlone ();
	/** The device entry without the closing signal. Device thread (see process). */
	void runCallback (int64 systemTime, int64 devicePosition);
	/** Keeps the callback's input behind the blocks kept before (a block
	 * without room moves the kept positions on: a gap). Device thread:
	 * copies into the preallocated ring only. live: the block of a callback
	 * that catches up (not counted as kept while standing still). from:
	 * the engine position of a stop's first block when it is not the one
	 * after the last block processed (-1). */
	void keepBlock (KpxInputHold* hold, int64 devicePosition, bool live, int64 from = -1);
	/** Keeps the callback's block that process refused (a worker too far
	 * behind) as the first of the overload's stop, at its own engine
	 * position. Device thread (see keepBlock). */
	void keepRefusedBlock (KpxInputHold* hold, int64 devicePosition);
	/** Whether a worker is so far behind that the next parallel block would
	 * overrun it in the ring. Device thread. */
	bool isWorkerOverrun () const;
	/** An overload: the flag the idle step rebuilds on, the count, the
	 * mixer's report. Any thread, the device thread's included: atomics
	 * only, no allocation, no lock, no system call. */
	void noteOverload ();
	/** Feeds kept blocks (the live one kept behind them) through the graph,
	 * as many as the callback has time for (see kHeldBlocksPerCallback).
	 * Device thread (see process). */
	void feedHeldBlocks (KpxInputHold* hold, int64 devicePosition, int64 callbackStart);

	friend class KpxProcessRootTest;
};
