// Whether the workers pay off: the device thread decides block by block if
// the workers run the block with it (the parallel block) or it runs the block
// alone, by timing both. It keeps to the faster way and now and then tries
// the other for a few blocks: when the other is clearly faster (its median
// below nine tenths of the current way's), it switches; otherwise it waits
// twice as long before the next try, up to 4096 blocks. The first block of a
// try is not counted (workers that slept wake slower once); a try block that
// takes twice the current way's median ends the try at once, so a losing try
// costs two blocks.
//
// So a graph too small to share, or a machine whose other processors are
// busy, costs no more than one processor would, and a large graph on free
// processors gets the workers' help.
//
// Threads: everything but setMode runs on the device thread, which alone
// owns the state (plain fields, no lock, no allocation, no system call);
// setMode and the queries run on the main thread while the engine is stopped.
#pragma once

#include "core/ftypes.h"

#include <atomic>

class KpxParallelPolicy
{
public:
	enum Mode : int32
	{
		kAdaptive = 0,     ///< time both ways (the default)
		kAlwaysParallel,   ///< every block with the workers (tests of the workers)
		kAlwaysAlone       ///< every block on the device thread
	};

	static constexpr int32 kTryBlocks = 8;
	static constexpr int32 kFirstWait = 32;
	static constexpr int32 kLongestWait = 4096;
	/** A try block that takes this many times the current way's median ends
	 * the try at once (a losing try costs two blocks, not kTryBlocks). */
	static constexpr int32 kLosingFactor = 2;

	/** Main thread, engine stopped: the mode, and a fresh start (parallel
	 * first, the first try after kFirstWait blocks). */
	void setMode (Mode mode);
	Mode getMode () const { return mode; }
	/** A fresh start in the current mode. */
	void reset ();
	/** After a rebuild: keeps the way it prefers, tries the other soon. Main
	 * thread, engine stopped. */
	void restart ();

	/** Whether the next block runs with the workers. Device thread. */
	bool nextBlockParallel () const;
	/** The time the block took, in nanoseconds. Device thread. */
	void record (bool parallel, int64 nanoseconds);

	/** The way the policy keeps to now; switches made since the last reset. */
	bool prefersParallel () const { return preferParallel.load (std::memory_order_relaxed) != 0; }
	int32 countSwitches () const { return switches.load (std::memory_order_relaxed); }
	/** Blocks timed with the workers and alone since the last reset (kept
	 * in the timed mode only). */
	int64 countParallelBlocks () const { return parallelBlocks.load (std::memory_order_relaxed); }
	int64 countAloneBlocks () const { return aloneBlocks.load (std::memory_order_relaxed); }

private:
	static constexpr int32 kKept = kTryBlocks - 1;

	Mode mode = kAdaptive;
	std::atomic<uint8> preferParallel {1};
	std::atomic<int32> switches {0};
	// Written by the device thread alone (a load and a store, no locked add).
	std::atomic<int64> parallelBlocks {0};
	std::atomic<int64> aloneBlocks {0};
	int32 wait = kFirstWait;
	int32 untilTry = kFirstWait;
	int32 tryLeft = 0;
	int32 kept = 0;
	int32 tried = 0;
	int64 keptTimes[kKept] {};
	/** The current way's median when the running try began. */
	int64 keptMedian = 0;
	int64 triedTimes[kKept] {};

	void decide ();
};
