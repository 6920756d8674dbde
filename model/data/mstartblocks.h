// MStartBlocks: a list's events in runs (blocks) whose stored starts count
// from one offset each, so that time inserted before a point moves every
// event after it by a change of the later blocks' offsets, and only the
// events of the block the point falls in are touched.
#pragma once

#include "model/data/mevent.h"

#include <memory>
#include <vector>

/** Kept by a list node that asks for it, told of every event it links and
 * unlinks, in list order. An event of a class that keeps its start relative
 * (MEvent::keepsRelativeStart) joins the block of its neighbour; any other
 * event makes the list give up its blocks (every start made whole), since
 * its start would not follow an offset. Readers see whole starts as ever:
 * getStart adds the offset, and an event leaves its block with its start
 * made whole. A block grows to 2 kBlockSize events and then splits.
 *
 * Main thread, under the list's write lock, as the list's links are. */
class MStartBlocks
{
public:
	static constexpr int32 kBlockSize = 64;

	MStartBlocks () = default;
	MStartBlocks (const MStartBlocks&) = delete;
	MStartBlocks& operator= (const MStartBlocks&) = delete;
	/** Every event's start made whole, the blocks gone. */
	~MStartBlocks () { dissolve (); }

	/** The event now stands in the list between its links. */
	void linked (MEvent* event);
	/** The event is about to leave the list (its links still set). */
	void unlinked (MEvent* event);
	/** Blocks of kBlockSize over the events from first on along the links
	 * (those of the list, none in a block yet); false, nothing kept, when
	 * one of them cannot keep its start relative. */
	bool build (MEvent* first);
	/** Every start made whole and every block let go. */
	void dissolve ();
	/** Whether blocks are kept (false after an event that cannot keep its
	 * start relative was linked, until built again). */
	bool isActive () const { return active; }
	/** From now on a shift gives every start exactly the bits the start
	 * plus the shift gives (as moving each event would): a block whose
	 * offset is not 0 takes the shift into its offset only where every
	 * stored start plus the sum gives those bits, else it is made whole
	 * first. Without it a later block's offset sums the shifts, which may
	 * round otherwise (the markers' lists). */
	void keepShiftsExact () { exact = true; }
	const std::vector<MStartBlock*>& getBlocks () const { return blocks; }

	/** The block's stored starts made whole (offset 0), no start moving. */
	static void settle (MStartBlock& block);

	// What a list or an array node does with the blocks it may keep (none
	// until asked for), one piece for both.
	/** Blocks made over the events from first on, once (exactShifts:
	 * keepShiftsExact). */
	static void keepIn (std::unique_ptr<MStartBlocks>& kept, MEvent* first, bool exactShifts);
	/** The blocks while active, else null. */
	static MStartBlocks* activeIn (const std::unique_ptr<MStartBlocks>& kept)
	{
		return kept && kept->isActive () ? kept.get () : nullptr;
	}
	static void linkedIn (const std::unique_ptr<MStartBlocks>& kept, MEvent* event)
	{
		if (kept)
			kept->linked (event);
	}
	static void unlinkedIn (const std::unique_ptr<MStartBlocks>& kept, MEvent* event)
	{
		if (kept)
			kept->unlinked (event);
	}

	/** A block as a shift found it (its offset, its stamp) and the stamp
	 * the shift left it with: undo puts offset and stamp back while the
	 * block is still as the shift left it. */
	struct MovedBlock
	{
		uint64 serial; ///< the block's (it may be gone by then)
		double offset;
		uint32 before, after;
	};
	/** A block an exact shift made whole first (keepShiftsExact): its
	 * stored starts, offset and stamp before, and its stamp once whole. */
	struct SettledBlock
	{
		uint64 serial;
		double offset;
		uint32 before, whole;
		std::vector<double> starts;
	};
	/** Moves every event from first on (first in a block of these) by
	 * shift: the stored starts of first's block's events from first on (kept
	 * in starts), the later blocks by their offsets; moved keeps first's
	 * block and then every later one. Exact shifts keep the blocks they
	 * make whole in settled (without it they are not kept exact). */
	void shiftFrom (MEvent* first, double shift, std::vector<double>& starts, std::vector<MovedBlock>& moved,
	                std::vector<SettledBlock>* settled = nullptr);
	/** Takes such a shift back. A block still as the shift left it (its
	 * stamp the one kept: no start in it set, no event come or gone, not
	 * split since) gets its stored starts or offset and its stamp back, so
	 * every start and a later undo of an earlier shift come back exactly;
	 * the events of any other block are moved back by the shift one by one.
	 * A block made whole by the shift and still so gets its stored starts,
	 * offset and stamp of before back. */
	void unshiftFrom (MEvent* first, double shift, const std::vector<double>& starts,
	                  const std::vector<MovedBlock>& moved, const std::vector<SettledBlock>* settled = nullptr);
	/** How many events stand from first on to the list's end (first in a
	 * block of these): the block's rest and the later blocks' counts. */
	int32 countFrom (MEvent* first) const;
	/** How many events of the event's block stand from it on to the
	 * block's last (0 outside a block): walked from it towards both of the
	 * block's ends at once. */
	static int32 countRestOfBlock (MEvent* event);
	/** Whether no event of the event's block from it on is held (its
	 * flags keep it where it is): the block's held count, less those held
	 * before it where there are any (walked from the block's first). */
	static bool isRestFree (MEvent* event);

private:
	MStartBlock* newBlockAt (int32 index, double offset);
	void removeBlock (MStartBlock* block);
	void split (MStartBlock* block);
	void renumberFrom (int32 index);
	static void join (MStartBlock* block, MEvent* event);
	static void leave (MEvent* event);
	/** join and leave, the total counted. */
	void joined (MStartBlock* block, MEvent* event);
	void left (MEvent* event);

	/** Whether every start of the block plus offset and then shift gives
	 * the bits of the start plus the sum of the two. */
	static bool composesExactly (const MStartBlock& block, double offset, double shift);
	/** Keeps the block's stored starts, offset and stamp, then makes it
	 * whole. */
	static void keepAndSettle (MStartBlock& block, std::vector<SettledBlock>& settled);
	void unshiftBlocks (MEvent* first, double shift, const std::vector<double>& starts,
	                    const std::vector<MovedBlock>& moved);
	void restoreSettled (const std::vector<SettledBlock>& settled);

	std::vector<MStartBlock*> blocks;
	bool active = true;
	bool exact = false;
	/** Events in blocks. */
	int32 total = 0;
};
