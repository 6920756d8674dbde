// Disk streaming and record writing: the preload thread "KPX Preloader" runs
// passes back to back. Each pass first writes the new record data of every
// recording channel to its take, then works out how much of the preload
// window around the play position every streamed time buffer misses, turns
// the buffers that miss the most into tasks and loads them together with six
// loader threads "KPX Loader" between two barriers.
//
// One thread writes every take: 64 takes are 64 calls of one pass, not 64
// threads. The audio thread never waits for a pass: it only writes the
// record rings and reads the time buffers, both without a lock.
//
// Threads: run and the passes on the preload thread; tasks on the loaders
// and the preload thread; start, stop, suspension on the main thread (the
// suspender takes the pass lock, so it waits until a running pass is over).
#pragma once

#include "core/fthread.h"
#include "core/ftypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class FBarrier;
class KPXTimeBuffer;
struct KpxDiskLoadState;

/** What a pass needs of the engine around it. The recorder answers with the
 * mixer's audio channels, the transport and the processing root; tests with
 * their own. Called on the preload thread (and the loaders where said). */
class IKpxPreloadHost
{
public:
	/** Transport modes. */
	enum Mode : int32
	{
		kInternal = 0, ///< follows the transport
		kExternal = 1, ///< driven from outside (and: a pass that loads at once)
		kShuttle = 2   ///< follows the shuttle position
	};

	/** False while there is no processing root: no pass runs. */
	virtual bool hasRoot () = 0;
	/** The root's sample rate. Any pass thread. */
	virtual double getSampleRate () = 0;
	/** The root's block position (the play position in samples). Any pass thread. */
	virtual int64 getPlayPosition () = 0;
	/** The preload window's length in seconds. Any pass thread. */
	virtual double getPreloadSeconds () = 0;
	virtual int32 getTransportMode () = 0;
	/** The transport's requested state is running. Any pass thread. */
	virtual bool isRequestedRunning () = 0;
	virtual bool isPunchedIn () = 0;
	/** The shuttle clock's position in samples. */
	virtual double getShuttlePosition () = 0;

	/** Audio channels, in index order. */
	virtual int32 countChannels () = 0;
	/** Places the first frame of every take whose punch-in the rings hold,
	 * all of a recording at once, before any of them is written. */
	virtual void placeRecordedTakes () {}
	/** Hints a pass gives a few channels before it reaches one: the
	 * channel's own line, what the pass reads first of every take
	 * (prefetchChannel), and once that is near, what asking for its
	 * streamed buffer reads next, in two steps (prefetchStreaming, step 0
	 * then 1: KpxChannelRecord::prefetchPlayback). They read nothing the
	 * pass relies on. */
	virtual void prefetchChannel (int32 channel) {}
	virtual void prefetchStreaming (int32 channel, int32 step) {}
	/** Writes the channel's new record data; true when it wrote. nowMs:
	 * the pass's clock (hostTimeNanoseconds in milliseconds), read once a
	 * round of the pass, not once a take: hundreds of takes a pass every
	 * 4 ms each read the clock to learn that they wait. */
	virtual bool writeRecordedData (int32 channel, int64 nowMs) = 0;
	/** The channel's last write stopped at its budget with more frames
	 * waiting in the ring (the pass gives it another round); false once it
	 * wrote all there was. */
	virtual bool hasRecordBacklog (int32 channel) { return true; }
	/** The channel's time buffer when it streams; null otherwise. */
	virtual KPXTimeBuffer* getStreamingBuffer (int32 channel) = 0;
	/** The channel is neither recording nor monitoring its input (the ones
	 * waitUntilPreloaded waits for). */
	virtual bool isPlaybackChannel (int32 channel) = 0;
	/** Extra buffers filled after the channels (freeze players). The list
	 * changes only under the recording lock. */
	virtual int32 countExtraBuffers () = 0;
	virtual KPXTimeBuffer* getExtraBuffer (int32 index) = 0;
	/** Stop drop tasks not yet carried out. */
	virtual int32 countPendingStops () = 0;
	/** A channel's take was written: it may need a new file soon. */
	virtual void queueSplit (int32 channel) = 0;
	/** Called after a pass has released the pass lock: the place to tell
	 * the user and the transport of failures that writing found (never while
	 * a lock another thread needs is held). */
	virtual void afterPass () {}

protected:
	~IKpxPreloadHost () = default;
};

/** One buffer's share of a pass. */
struct KpxPreloadTask
{
	KPXTimeBuffer* buffer = nullptr;
	int64 position = 0;
	int32 missing = 0;
	bool positionGiven = false;
	bool backwards = false;

	bool isEqual (const KpxPreloadTask& other) const { return missing == other.missing; }
	/** Orders by missing, smaller first. */
	int32 compare (const KpxPreloadTask& other) const
	{
		return missing < other.missing ? -1 : missing > other.missing ? 1 : 0;
	}
};

class KpxLoaderThread;

class KPXPreloadThread : public FThread
{
public:
	/** Frames kept behind the play position (ahead of it backwards). */
	static constexpr int32 kMargin = 2048;
	/** Missing counts up to this make no task. */
	static constexpr int32 kSmallGap = 4095;
	/** A run loads a part only when it is longer than this. */
	static constexpr int32 kMinLoad = 4096;
	static constexpr int32 kTopUp = 8192;
	/** Candidates further than this below the largest wait for a later pass. */
	static constexpr int32 kBand = 8192;
	static constexpr int32 kLoaderCount = 6;
	/** Record writing limits the preload thread's own loading per pass. */
	static constexpr int32 kWritingBudgetMs = 500;
	/** Rounds of record writing a pass makes at most (each take writes at
	 * most KpxChannelRecord::kFramesPerWrite a round). */
	static constexpr int32 kRecordWriteRounds = 32;
	/** A pass that wrote takes scans the streamed buffers again only this
	 * long after a scan whose loads all ran, and short (ms). */
	static constexpr int32 kWritingScanMs = 10;
	/** Loads of a pass that took longer than this (ms) leave the next pass
	 * soon after, whatever it wrote. */
	static constexpr int32 kShortLoadMs = 9;
	/** Channels ahead of the one a pass is at that it asks the cache for. */
	static constexpr int32 kChannelsAhead = 4;
	/** The thread's priority level (FThread): real time below the audio's. */
	static constexpr int32 kWriterPriority = 3;

	explicit KPXPreloadThread (IKpxPreloadHost& host);
	~KPXPreloadThread () override;

	/** The thread body: passes until asked to stop. */
	int32 run () override;
	/** Asks the thread to end after its pass; join afterwards. */
	void requestStop () { stopRequested.store (true, std::memory_order_release); }
	void clearStopRequest () { stopRequested.store (false, std::memory_order_release); }

	/** One pass. Mode 0 follows the transport, 1 loads at once at a given
	 * position (no tasks, no statistics), 2 follows the shuttle position. */
	void preloadPass (int64 position, int32 mode, bool backwards);
	/** A mode-1 pass at the position (before offline rendering). */
	void preloadAt (int64 position) { preloadPass (position, IKpxPreloadHost::kExternal, false); }
	/** Waits (at most a second) until every playback channel has data up to a time. */
	void waitUntilPreloaded (double seconds);

	/** Main thread. Starting stops the old loaders first; stopping holds the
	 * passes off meanwhile, so it never races a pass at the start barrier. */
	bool startLoaders ();
	void stopLoaders ();
	int32 countLoaders () const { return int32 (loaders.size ()); }

	/** Nested: the first holder waits for a running pass to end and keeps
	 * the passes off until the last one lets go. The same thread takes and
	 * releases it (the main thread). */
	void suspend (bool on);
	bool isSuspended () const { return suspendCount.load (std::memory_order_acquire) != 0; }
	/** Nested, main thread: loads stay off, after a running pass has ended,
	 * until the last holder lets go, while record writing goes on. File work
	 * holds them so that no file it changes is read, and the takes being
	 * recorded keep being written (file work never touches them). */
	void holdLoads (bool on);
	bool areLoadsHeld () const { return loadHoldCount.load (std::memory_order_acquire) != 0; }

	// ---- tasks ----
	/** The preload window [start, end) of a buffer. */
	void computeWindow (const KPXTimeBuffer& buffer, int64 position, bool positionGiven, bool backwards,
	                    int64& start, int64& end);
	/** A task for the buffer; missing 0 when it misses too little. */
	KpxPreloadTask makeTask (KPXTimeBuffer& buffer, int64 position, bool positionGiven, bool backwards);
	/** Loads part of the task's window and updates the statistics. Loader
	 * threads and the preload thread. */
	void runTask (const KpxPreloadTask& task);
	/** The candidates of one pass, in the order they are loaded: those within
	 * the band below the largest, smaller missing first. */
	static void selectCandidates (std::vector<KpxPreloadTask>& candidates);

	// ---- statistics and disk status (any thread; a reader may see a
	// value one pass old) ----
	float getDiskLoad () const { return diskLoad.load (std::memory_order_relaxed); }
	/** The highest disk load seen so far (0 to 1). */
	float getPeakDiskLoad () const { return peakDiskLoad.load (std::memory_order_relaxed); }
	/** The last pass had to reload a buffer in full: it fell out of its
	 * window and is loaded in a hurry (the disk overload). */
	bool hasPendingLoads () const { return overloaded.load (std::memory_order_relaxed); }
	/** Buffers reloaded in full so far: a renderer compares two readings to
	 * learn whether one ran dry in between, also within one pass. */
	int64 countHurriedLoads () const { return hurriedLoads.load (std::memory_order_acquire); }
	/** Loads of the running pass not done yet (0 between passes). */
	int32 getPendingTaskCount () const;
	/** The disk load of one streaming channel at this thread's preload
	 * time and the host's rate (KpxDiskLoad::compute). */
	bool computeDiskLoad (KpxDiskLoadState& state, int64 framesToLoad, bool overrun);
	/** Seconds by which full reloads are placed ahead after a slow pass. */
	static double getLookAheadShift ();
	static void setLookAheadShift (double seconds);
	/** The look-ahead a pass of passMs milliseconds leaves: its length in
	 * seconds, at most 2.5, when it took longer than a second while the
	 * transport runs, else 0. Pure; any thread. */
	static double lookAheadAfterPass (bool transportRunning, int64 passMs);
	/** How long after a scan whose loads all ran, and short, a pass that wrote
	 * takes leaves the buffers unscanned (kWritingScanMs unless set; tests
	 * set it so that no clock decides). Pass thread or before the passes. */
	void setWritingScanInterval (int32 ms) { writingScanMs = ms; }
	/** Passes run so far (tests and the display's refresh). */
	int64 countPasses () const { return passes.load (std::memory_order_acquire); }

	/** Fractions of time spent writing record data, over at most the last 3 s. */
	double busyRatio () const;
	/** Record-writing accounting of a pass that started at passStart (ns). */
	void account (int64 passStart, int64 now);

private:
	friend class KpxLoaderThread;

	struct LoadStats
	{
		int64 periodStart = 0;
		int64 elapsed = 0;
		int64 busy = 0;
	};

	IKpxPreloadHost& host;
	std::recursive_mutex passLock;
	std::atomic<int32> suspendCount {0};
	std::atomic<int32> loadHoldCount {0};
	std::atomic<bool> abortPass {false};
	std::atomic<bool> stopRequested {false};
	std::vector<std::unique_ptr<KpxLoaderThread>> loaders;
	std::unique_ptr<FBarrier> startBarrier;
	std::unique_ptr<FBarrier> endBarrier;
	std::vector<KpxPreloadTask> tasks;
	std::vector<KpxPreloadTask> candidates;
	std::atomic<int32> nextTask {0};
	std::atomic<int32> taskCount {0};

	LoadStats loadStats[4];
	int32 statsIndex = 0;
	std::atomic<float> diskLoad {0.f};
	std::atomic<float> peakDiskLoad {0.f};
	std::atomic<bool> overloaded {false};
	std::atomic<int64> hurriedLoads {0};
	std::atomic<int32> tasksDone {0};
	std::atomic<bool> fullReloadInPass {false};
	std::atomic<float> passMaxMissing {0.f};
	std::atomic<int64> passes {0};
	/** The last whole scan of the buffers (preloadNowMs) and whether it
	 * left nothing for the next pass (see preloadPass). Pass thread, under the
	 * pass lock. */
	int64 lastScanMs = 0;
	bool lastScanSettled = false;
	int32 writingScanMs = kWritingScanMs;

	/** Takes tasks until none is left or the pass is called off. */
	void takeTasks (bool limited, int64 deadline);
	int32 preloadFrames ();
};
