#include "engine/graph/kpxparallelpolicy.h"

#include <algorithm>

namespace {
/** The median of n times (n at most kKept); sorts them. */
int64 medianOf (int64* times, int32 n)
{
	std::sort (times, times + n);
	return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}
} // namespace

void KpxParallelPolicy::setMode (Mode newMode)
{
	mode = newMode;
	reset ();
}

void KpxParallelPolicy::reset ()
{
	preferParallel.store (mode != kAlwaysAlone ? 1 : 0, std::memory_order_relaxed);
	switches.store (0, std::memory_order_relaxed);
	parallelBlocks.store (0, std::memory_order_relaxed);
	aloneBlocks.store (0, std::memory_order_relaxed);
	wait = untilTry = kFirstWait;
	tryLeft = kept = tried = 0;
}

void KpxParallelPolicy::restart ()
{
	wait = untilTry = kFirstWait;
	tryLeft = kept = tried = 0;
}

bool KpxParallelPolicy::nextBlockParallel () const
{
	if (mode != kAdaptive)
		return mode == kAlwaysParallel;
	const bool prefer = prefersParallel ();
	return tryLeft > 0 ? !prefer : prefer;
}

void KpxParallelPolicy::record (bool parallel, int64 nanoseconds)
{
	if (mode != kAdaptive)
		return;
	std::atomic<int64>& blocks = parallel ? parallelBlocks : aloneBlocks;
	blocks.store (blocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	if (parallel != prefersParallel ())
	{
		// A try of the other way; its first block warms it up.
		if (tryLeft < kTryBlocks && tried < kKept)
		{
			triedTimes[tried++] = nanoseconds;
			// A try that clearly loses ends at once: its blocks hold up the
			// device longer than the current way would.
			if (nanoseconds > kLosingFactor * keptMedian)
				tryLeft = 1;
		}
		if (--tryLeft <= 0)
			decide ();
		return;
	}
	// The current way: the latest times are kept for the comparison.
	keptTimes[kept++ % kKept] = nanoseconds;
	if (--untilTry <= 0 && tryLeft == 0)
	{
		tryLeft = kTryBlocks;
		int64 times[kKept];
		const int32 n = std::min (kept, kKept);
		std::copy (keptTimes, keptTimes + n, times);
		keptMedian = medianOf (times, n);
	}
}

void KpxParallelPolicy::decide ()
{
	const int32 n = std::min (kept, kKept);
	if (tried > 0 && n > 0 && medianOf (triedTimes, tried) * 10 < medianOf (keptTimes, n) * 9)
	{
		preferParallel.store (prefersParallel () ? 0 : 1, std::memory_order_relaxed);
		switches.fetch_add (1, std::memory_order_relaxed);
		wait = kFirstWait;
	}
	else
		wait = std::min (wait * 2, kLongestWait);
	untilTry = wait;
	tryLeft = kept = tried = 0;
}
