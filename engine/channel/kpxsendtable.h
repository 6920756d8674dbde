// A channel's send table: for each send, what the automation's stores need
// (the tap's request in the send-level table, the counter a switch moves,
// whether the tap takes a switch, the send's pan gain), side by side in one
// small array, so a store of a send's level or switch touches the table's
// line and the request's, instead of finding the splitter that holds the
// tap, the tap's place in it and the pan gain anew through the channel's
// folders, splitters and patchers on every call.
//
// The channel's edits refresh the table (one refresh for all of them: tap
// connections and disconnections, bus changes, pre and post moves, panner
// swaps, the pan law, every resume after a unit or graph edit); levels and
// switches the user sets go into the requests themselves, which the table
// only names, so they need no refresh.
//
// Threads: refresh runs on the editing thread; read on the audio thread
// (the automation pass) with no allocation, lock or system call. The table
// keeps two copies: a refresh writes the one not in use and then hands it
// over whole by its stamp (odd while a refresh writes, each refresh moves
// it by two). A read that overlapped a refresh writing the copy it read
// (two refreshes in a row against one slow read) sees the stamp moved by
// three or more and reads again, so a read never mixes two refreshes. The
// entries are atomics, so the overlap is no data race either.
#pragma once

#include "core/ftypes.h"

#include <atomic>
#include <memory>

struct KpxTapRequest;

class KpxSendTable
{
public:
	/** One send as the stores see it. */
	struct Entry
	{
		KpxTapRequest* request = nullptr;       ///< null: the send has no tap
		std::atomic<uint32>* counter = nullptr; ///< the holder's change counter, moved by a switch
		float panGain = 1.f;                    ///< the level's factor (the pan law's centre when spread)
		bool switchable = false;                ///< the tap takes a switch (it has its source patcher)
	};

	/** Sends whose two copies lie in the table itself (in the channel's own
	 * object, beside the stamp): a store then follows no pointer before the
	 * request's. More sends take the copies from the heap. */
	static constexpr int32 kInlineSends = 8;

	/** count sends, each without a tap until the first refresh. Editing thread. */
	explicit KpxSendTable (int32 count) : count (count > 0 ? count : 0)
	{
		if (this->count > kInlineSends)
		{
			heapSlots.reset (new Slot[2 * static_cast<size_t> (this->count)]);
			copies = heapSlots.get ();
		}
	}
	KpxSendTable (const KpxSendTable&) = delete;
	KpxSendTable& operator= (const KpxSendTable&) = delete;

	int32 size () const { return count; }
	/** Moves by two with every refresh: a reader that keeps anything of the
	 * table checks it to see whether it changed. Any thread. */
	uint32 getChangeCount () const { return stamp.load (std::memory_order_acquire) & ~1u; }

	/** Writes every entry (fill (index, entry) gives each) into the copy not
	 * in use and hands it over. Editing thread (one at a time). */
	template <class Fill>
	void refresh (Fill&& fill)
	{
		const uint32 s = stamp.load (std::memory_order_relaxed);
		Slot* next = copies + static_cast<size_t> (((s >> 1) + 1) & 1) * static_cast<size_t> (count);
		stamp.store (s + 1, std::memory_order_release);
		// Release stores (plain stores on the machines we run on): a read
		// that sees one of them sees the stamp stored before it too.
		for (int32 i = 0; i < count; i++)
		{
			Entry entry;
			fill (i, entry);
			Slot& slot = next[i];
			slot.request.store (entry.request, std::memory_order_release);
			slot.counter.store (entry.counter, std::memory_order_release);
			slot.panGain.store (entry.panGain, std::memory_order_release);
			slot.switchable.store (entry.switchable ? 1 : 0, std::memory_order_release);
		}
		stamp.store (s + 2, std::memory_order_release);
	}

	/** The entry of send index as the last finished refresh wrote it; false
	 * past the sends. Audio thread: no allocation, no lock, no system call. */
	bool read (int32 index, Entry& entry) const
	{
		if (index < 0 || index >= count)
			return false;
		for (;;)
		{
			const uint32 s = stamp.load (std::memory_order_acquire);
			const Slot& slot = copies[static_cast<size_t> ((s >> 1) & 1) * static_cast<size_t> (count) + static_cast<size_t> (index)];
			// Acquire loads (plain loads on the machines we run on): one that
			// read a later refresh's store makes the stamp it stored before
			// visible to the check below, which they also keep after them.
			entry.request = slot.request.load (std::memory_order_acquire);
			entry.counter = slot.counter.load (std::memory_order_acquire);
			entry.panGain = slot.panGain.load (std::memory_order_acquire);
			entry.switchable = slot.switchable.load (std::memory_order_acquire) != 0;
			// The copy read is rewritten only by the refresh after next,
			// which raises the stamp to at least three past its even start.
			if (stamp.load (std::memory_order_relaxed) - (s & ~1u) < 3)
				return true;
		}
	}

private:
	struct Slot
	{
		std::atomic<KpxTapRequest*> request {nullptr};
		std::atomic<std::atomic<uint32>*> counter {nullptr};
		std::atomic<float> panGain {1.f};
		std::atomic<uint8> switchable {0};
	};

	// The stamp, the count and the copies' place on the table's first line,
	// the inline copies right after it.
	alignas (64) std::atomic<uint32> stamp {0};
	int32 count = 0;
	Slot* copies = inlineSlots;
	std::unique_ptr<Slot[]> heapSlots;
	Slot inlineSlots[2 * kInlineSends];
};
