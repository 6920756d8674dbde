// MSnapshotCell: one immutable snapshot that the main thread replaces while
// other threads read it without a lock. The tempo and signature tracks keep
// their conversion tables in one, so that the transport's timer thread and
// the audio thread convert while the main thread edits.
#pragma once

#include "core/ftypes.h"

#include <atomic>
#include <vector>

/** Readers enter one of two slots (the one of the current epoch), take the
 * published pointer and leave the slot when done. The main thread publishes
 * by exchanging the pointer; an old snapshot is deleted only after a grace
 * period: the epoch moves on (new readers go to the other slot) and the
 * slot of the old epoch has drained, so no reader can still hold it. A new
 * grace period starts only after the previous one ended, which keeps every
 * reader that could hold a retired snapshot in the slot being waited for.
 *
 * Threads: Reader on any thread (no allocation, no lock, no system call: two
 * atomic increments and loads). publish, reclaim and the destructor on the
 * main thread only. Readers hold a reference on the owner of the cell while
 * they read (a track through its interface), so the cell outlives them. */
template <class T> class MSnapshotCell
{
public:
	/** Starts with a default table, so that readers always find one. */
	MSnapshotCell () : current (new T) {}
	MSnapshotCell (const MSnapshotCell&) = delete;
	MSnapshotCell& operator= (const MSnapshotCell&) = delete;
	~MSnapshotCell ()
	{
		delete current.load ();
		freeAll (waiting);
		freeAll (pending);
	}

	/** A read of the current snapshot. Real-time safe; keep it short, and
	 * never publish while holding one on the same thread. */
	class Reader
	{
	public:
		explicit Reader (const MSnapshotCell& cell) : cell (cell)
		{
			for (;;)
			{
				epoch = cell.epoch.load ();
				cell.readers[epoch & 1].fetch_add (1);
				if (cell.epoch.load () == epoch)
					break;
				// The epoch moved between the two loads: this slot may be
				// waited for already, so enter the new one instead.
				cell.readers[epoch & 1].fetch_sub (1);
			}
			snapshot = cell.current.load ();
		}
		~Reader () { cell.readers[epoch & 1].fetch_sub (1); }
		Reader (const Reader&) = delete;
		Reader& operator= (const Reader&) = delete;

		const T& get () const { return *snapshot; }
		const T* operator-> () const { return snapshot; }

	private:
		const MSnapshotCell& cell;
		uint32 epoch = 0;
		const T* snapshot = nullptr;
	};

	/** Publishes the new snapshot (the cell owns it) and retires the old
	 * one. Main thread. */
	void publish (T* next)
	{
		if (T* old = current.exchange (next))
			pending.push_back (old);
		reclaim ();
	}

	/** Deletes retired snapshots that no reader can hold any more and starts
	 * the grace period of the others. Main thread; never waits. */
	void reclaim ()
	{
		if (graceActive)
		{
			if (readers[graceSlot].load () != 0)
				return;
			freeAll (waiting);
			graceActive = false;
		}
		if (pending.empty ())
			return;
		waiting.swap (pending);
		const uint32 old = epoch.load ();
		epoch.store (old + 1);
		graceSlot = old & 1;
		graceActive = true;
		if (readers[graceSlot].load () == 0)
		{
			freeAll (waiting);
			graceActive = false;
		}
	}

	/** The current snapshot, for the main thread (which alone replaces it). */
	const T* peek () const { return current.load (std::memory_order_relaxed); }
	/** Retired snapshots not yet deleted (tests). */
	int32 countRetired () const { return (int32)(waiting.size () + pending.size ()); }

private:
	static void freeAll (std::vector<T*>& list)
	{
		for (T* snapshot : list)
			delete snapshot;
		list.clear ();
	}

	std::atomic<T*> current;
	mutable std::atomic<uint32> epoch {0};
	mutable std::atomic<uint32> readers[2] {};
	// Main thread only.
	std::vector<T*> pending; ///< retired, grace period not begun
	std::vector<T*> waiting; ///< retired before the epoch moved to graceSlot's successor
	uint32 graceSlot = 0;
	bool graceActive = false;
};
