// The send-level table: the level and the switch that the main thread asks
// of every splitter tap (a send, an output or a foldback of a channel), all
// splitters' in one flat array. A splitter takes a run of adjacent entries
// when it is made and gives it back when it goes; channels made one after
// another lie side by side, so a pass over every send (the automation
// storing the levels, then the blocks latching them) touches a few
// contiguous cache lines instead of one scattered line per splitter. A
// splitter that finds no free run keeps entries of its own.
//
// Threads: take and give on the main thread (operators are made and
// destroyed there), under the table's own lock; the entries are atomics
// that the main thread and the automation pass store and the audio thread
// reads: no allocation, no lock, no system call on the audio thread.
#pragma once

#include "core/ftypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** What the main thread stores for one tap. */
struct KpxTapRequest
{
	std::atomic<float> gain {1.f};
	std::atomic<uint8> state {0};
};

class KpxTapLevelTable
{
public:
	/** Room for 2048 channels of four taps. */
	static constexpr int32 kCapacity = 8192;

	/** The process-wide table, made on first use (main thread), never destroyed. */
	static KpxTapLevelTable& shared ();

	/** count adjacent entries, each at level 1 and off; null when no such
	 * run is free (or count is not positive). Main thread. */
	KpxTapRequest* take (int32 count);
	/** Gives a run take handed out back. Main thread. */
	void give (KpxTapRequest* first, int32 count);
	/** Whether the entry lies in the table. */
	bool holds (const KpxTapRequest* entry) const;
	int32 countFree () const;

	KpxTapLevelTable ();

private:
	mutable std::mutex lock;
	std::unique_ptr<KpxTapRequest[]> entries;
	std::vector<uint8> used;
	int32 freeCount = kCapacity;
	int32 searchFrom = 0;
};
