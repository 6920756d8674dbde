// A block the audio thread knows to hold +0 on every sample, as its
// producer wrote it: a channel whose silent source it cleared passes the
// cleared block at unity into its post splitter, whose taps scale it by
// settled, finite gains without a sign (+0 out); around each such tap's
// patcher the splitter marks the tap's buffer, so a consumer inside it (the
// send's panner in its settled block) takes the block as +0 without
// looking at its bits. The mark is the thread's own, made only where the
// patcher's insert is the first to read the buffer, and taken by the first
// consumer that asks for it (one that writes in place leaves none behind);
// it ends with the patcher's run at the latest. A consumer whose input is
// another buffer sees no mark and looks as before.
//
// Threads: audio threads, each its own mark (no allocation, no lock, no
// system call); setMarks and countTaken from any thread.
#pragma once

#include "core/ftypes.h"

#include <atomic>

class KpxKnownZero
{
public:
	/** Marks the block for the scope's length (the mark before comes back
	 * after); null marks nothing. */
	explicit KpxKnownZero (const float* block) : before (current) { current = marks ().load (std::memory_order_relaxed) ? block : nullptr; }
	~KpxKnownZero () { current = before; }
	KpxKnownZero (const KpxKnownZero&) = delete;
	KpxKnownZero& operator= (const KpxKnownZero&) = delete;

	/** Whether the block is the one marked on this thread now; counted
	 * where it is. The first consumer takes the mark: one that may write
	 * the buffer in place leaves no mark behind for a later reader. */
	static bool holds (const float* block)
	{
		if (!block || block != current)
			return false;
		current = nullptr;
		taken ().store (taken ().load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
		return true;
	}
	/** Process-wide: marks made (the default) or none (every consumer
	 * looks: the tests' reference). The program leaves this unset: marks
	 * are always made there, and only the bit-exact tests switch them off
	 * to compare with the looks' own answer. */
	static void setMarks (bool on) { marks ().store (on, std::memory_order_relaxed); }
	static bool hasMarks () { return marks ().load (std::memory_order_relaxed); }
	/** Blocks taken on a mark so far, every thread's (a figure; the count
	 * is raised without a locked instruction, so threads that take marks
	 * at once may lose some). */
	static int64 countTaken () { return taken ().load (std::memory_order_relaxed); }

private:
	static inline thread_local const float* current = nullptr;
	const float* before;
	static std::atomic<bool>& marks ()
	{
		static std::atomic<bool> on {true};
		return on;
	}
	static std::atomic<int64>& taken ()
	{
		static std::atomic<int64> count {0};
		return count;
	}
};
