// The send-level table: the level and the switch that the main thread asks
// of every splitter tap (a send, an output or a foldback of a channel), all
// splitters' in one flat array. A splitter takes a run of adjacent entries
// when it is made and gives it back when it goes; channels made one after
// another lie side by side, so a pass over every send (the automation
// storing the levels, then the blocks latching them) touches a few
// contiguous cache lines instead of one scattered line per splitter. A
// splitter that finds no free run keeps entries of its own.
//
// Beside each entry the table keeps what the blocks hold of the tap (its
// latched level and switch, the gain it ended at, its hold count), so the
// taps of channels made one after another have their state side by side
// too: the send pass, which runs every channel's taps in a row, reads both
// as two streams instead of a scattered line or two a channel.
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


/** What the blocks keep of one tap: sixteen bytes, so the runs of a
 * splitter with up to four taps lie on one cache line (the table hands
 * such runs out within one group of four, see take). The tap's output
 * patcher is not kept here: a block looks at it only while the bus listens
 * or the patcher has stages to run. Audio thread (the editing thread while
 * no block runs). */
struct KpxTapRun
{
	float current = 1.f;  ///< the gain the last block ended at
	/** The requested gain and the switch as latched for this block by the
	 * walks that latch into the run (beginBlock: the send pass, more taps
	 * than a splitter's one pass takes, the muted fader's fade); the one
	 * pass keeps them in locals and leaves these as they were. */
	float block = 1.f;
	int32 hold = 0;       ///< blocks the tap keeps running
	uint8 active = 0;     ///< see block
	uint8 suspended = 1;  ///< the output patcher is suspended
	/** No stages: the tap only publishes, its patcher noted with channels
	 * (1) or without (2). */
	uint8 plain = 0;
	/** The patcher's queue's acknowledged activity, its low bit (the bus
	 * listens): the queue keeps it here as it changes (its listening
	 * mirror), so a block of a tap whose bus does not listen reads no line
	 * of the patcher. An atomic: the owner's audio thread may acknowledge
	 * while an edit re-points the mirror. */
	std::atomic<uint8> listening {0};

	/** The queue's bus listens (a publish would go through). Audio thread. */
	bool isListening () const { return listening.load (std::memory_order_acquire) != 0; }

	KpxTapRun () = default;
	KpxTapRun (const KpxTapRun& other) { *this = other; }
	KpxTapRun& operator= (const KpxTapRun& other)
	{
		current = other.current;
		block = other.block;
		hold = other.hold;
		active = other.active;
		suspended = other.suspended;
		plain = other.plain;
		listening.store (other.listening.load (std::memory_order_relaxed), std::memory_order_relaxed);
		return *this;
	}
};
static_assert (sizeof (KpxTapRun) == 16, "four taps' runs fill one cache line");

class KpxTapLevelTable
{
public:
	/** Room for 2048 channels of four taps. */
	static constexpr int32 kCapacity = 8192;
	/** Entries a cache line of runs holds: a run of up to this many lies
	 * within one such group, a longer one starts a group. */
	static constexpr int32 kGroup = 4;

	/** The process-wide table, made on first use (main thread), never destroyed. */
	static KpxTapLevelTable& shared ();

	/** count adjacent entries, each at level 1 and off (their runs as a
	 * new tap's), within one group of kGroup when count is at most kGroup,
	 * else from the start of a group (so a splitter's runs lie on as few
	 * lines as they can); null when no such run is free (or count is not
	 * positive). Main thread. */
	KpxTapRequest* take (int32 count);
	/** The runs beside entries take handed out (null for others). */
	KpxTapRun* runsOf (const KpxTapRequest* first) const
	{
		return holds (first) ? &runEntries[first - entries] : nullptr;
	}
	/** Gives a run take handed out back. Main thread. */
	void give (KpxTapRequest* first, int32 count);
	/** Whether the entry lies in the table. */
	bool holds (const KpxTapRequest* entry) const;
	int32 countFree () const;

	KpxTapLevelTable ();

	~KpxTapLevelTable ();
	KpxTapLevelTable (const KpxTapLevelTable&) = delete;
	KpxTapLevelTable& operator= (const KpxTapLevelTable&) = delete;

private:
	mutable std::mutex lock;
	/** Both arrays on cache-line boundaries (alignedAlloc): a group's runs
	 * are one line, its requests half of one. */
	KpxTapRequest* entries = nullptr;
	KpxTapRun* runEntries = nullptr;
	std::vector<uint8> used;
	int32 freeCount = kCapacity;
	int32 searchFrom = 0;
};
