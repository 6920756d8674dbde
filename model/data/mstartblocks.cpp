/*
 * Groups the events of a linked list into consecutive runs, where an event's whole start is its
 * stored start plus the offset of its run. Linking and unlinking keep the runs' ends, counts and
 * places in step with the list, splitting a run that grows too long and deleting one that empties.
 * A shift rewrites stored starts in one run and only offsets in the later ones, leaving records of
 * what it changed. Undo compares serials and stamps with those records: a match is restored to the
 * bit, anything else is moved back by subtraction.
 */
#include "model/data/mstartblocks.h"

#include <atomic>

namespace
{

MEvent* followingInList (MEvent* event)
{
	return static_cast<MEvent*> (event->getNext ());
}

MEvent* precedingInList (MEvent* event)
{
	return static_cast<MEvent*> (event->getPrevious ());
}

int32 heldCountOf (const MEvent* event)
{
	return (event->getFlags () & MEvent::kHeldFlags) ? 1 : 0;
}

} // namespace

// The event's start is read with its block's offset and set again once it
// stands in the block or outside it: what getStart answers stays exactly.
void MStartBlocks::join (MStartBlock* block, MEvent* event)
{
	// Must be read before the block is set: afterwards getStart would add the new block's offset
	// to a start stored without it.
	const double start = event->getStart ();
	event->startBlock = block;
	block->count++;
	block->held += heldCountOf (event);
	event->setStart (start);
}

void MStartBlocks::joined (MStartBlock* block, MEvent* event)
{
	join (block, event);
	total++;
}

void MStartBlocks::left (MEvent* event)
{
	leave (event);
	total--;
}

void MStartBlocks::leave (MEvent* event)
{
	MStartBlock* block = event->startBlock;
	const double start = event->getStart ();
	block->count--;
	// Uses the flags as they are now, so a held flag changed while the event stood in the block
	// must already have been counted there, or the sum drifts.
	block->held -= heldCountOf (event);
	// Shift records that kept the old stamp stop matching, so their undo goes event by event here.
	block->stamp++;
	event->startBlock = nullptr;
	event->setStart (start);
}

void MStartBlocks::settle (MStartBlock& block)
{
	if (block.offset == 0.)
		return;
	for (MEvent* event = block.first; event; event = event == block.last ? nullptr : followingInList (event))
	{
		const double start = event->getStart ();
		// The event is outside the block just long enough for setStart to store the whole value.
		// The pointer is set directly, not through join, because count and held do not change.
		event->startBlock = nullptr;
		event->setStart (start);
		event->startBlock = &block;
	}
	// Cleared only after the walk, since the events still to come read their starts through it.
	block.offset = 0.;
	block.stamp++;
}

MStartBlock* MStartBlocks::newBlockAt (int32 index, double offset)
{
	static std::atomic<uint64> serials {0};
	auto* block = new MStartBlock;
	block->offset = offset;
	// Unique over all lists and not reused, so a record of a deleted block cannot match a newer
	// one, as an address might.
	block->serial = serials.fetch_add (1, std::memory_order_relaxed) + 1;
	blocks.insert (blocks.begin () + index, block);
	renumberFrom (index);
	return block;
}

void MStartBlocks::removeBlock (MStartBlock* block)
{
	const int32 index = block->index;
	blocks.erase (blocks.begin () + index);
	delete block;
	renumberFrom (index);
}

void MStartBlocks::renumberFrom (int32 index)
{
	// A block's index must equal its position: counting, shifting and undo all begin their walk
	// over the blocks from it.
	for (size_t i = size_t (index); i < blocks.size (); i++)
		blocks[i]->index = int32 (i);
}

// The later half goes into a new block of the same offset: no stored start
// changes, only the events' block.
void MStartBlocks::split (MStartBlock* block)
{
	// Called at 129 events, it steps 64 times: the earlier block keeps 64 and the new one takes
	// 65.
	MEvent* middle = block->first;
	for (int32 i = 0; i < block->count / 2; i++)
		middle = followingInList (middle);
	MStartBlock* later = newBlockAt (block->index + 1, block->offset);
	later->first = middle;
	later->last = block->last;
	block->last = precedingInList (middle);
	for (MEvent* event = middle; event; event = event == later->last ? nullptr : followingInList (event))
	{
		event->startBlock = later;
		later->count++;
		later->held += heldCountOf (event);
	}
	block->count -= later->count;
	block->held -= later->held;
	// The old block no longer fits earlier shift records; the new one has a fresh serial and so
	// fits none.
	block->stamp++;
}

void MStartBlocks::linked (MEvent* event)
{
	if (!active)
		return;
	if (!event->keepsRelativeStart ())
	{
		dissolve ();
		active = false;
		return;
	}
	MEvent* previous = precedingInList (event);
	MEvent* next = followingInList (event);
	// Between two blocks the event joins the earlier one; the next block is asked only at the head
	// of the list.
	MStartBlock* block = previous ? previous->startBlock : next ? next->startBlock : nullptr;
	if ((previous || next) && !block)
	{
		// A neighbour outside every block: the blocks no longer cover the
		// list, so they go rather than answer wrongly.
		dissolve ();
		active = false;
		return;
	}
	if (!block)
		block = newBlockAt (int32 (blocks.size ()), 0.);
	joined (block, event);
	if (!previous || previous->startBlock != block)
		block->first = event;
	if (!next || next->startBlock != block)
		block->last = event;
	if (block->count > 2 * kBlockSize)
		split (block);
}

void MStartBlocks::unlinked (MEvent* event)
{
	MStartBlock* block = event->startBlock;
	if (!block)
		return;
	// The only event leaves before its block is deleted, because leaving still reads the offset.
	// With two or more events, the neighbour taken as the new end below is sure to be in the same
	// block.
	if (block->count == 1)
	{
		left (event);
		removeBlock (block);
		return;
	}
	if (block->first == event)
		block->first = followingInList (event);
	if (block->last == event)
		block->last = precedingInList (event);
	left (event);
}

bool MStartBlocks::build (MEvent* first)
{
	dissolve ();
	active = true;
	MStartBlock* block = nullptr;
	for (MEvent* event = first; event; event = followingInList (event))
	{
		if (!event->keepsRelativeStart ())
		{
			dissolve ();
			active = false;
			return false;
		}
		// Blocks start half full, so 200 events give 64, 64, 64 and 8, and a full one takes 64
		// more before the next splits it.
		if (!block || block->count == kBlockSize)
		{
			block = newBlockAt (int32 (blocks.size ()), 0.);
			block->first = event;
		}
		joined (block, event);
		block->last = event;
	}
	return true;
}

void MStartBlocks::keepIn (std::unique_ptr<MStartBlocks>& kept, MEvent* first, bool exactShifts)
{
	// A second call changes nothing, not even exactness. If build fails, the object stays but
	// inactive, and activeIn then answers null.
	if (kept)
		return;
	kept = std::make_unique<MStartBlocks> ();
	kept->exact = exactShifts;
	kept->build (first);
}

void MStartBlocks::dissolve ()
{
	for (MStartBlock* block : blocks)
	{
		// Leaves active alone; callers that give up the blocks clear it themselves.
		for (MEvent* event = block->first; event && event->startBlock == block;)
		{
			MEvent* next = event == block->last ? nullptr : followingInList (event);
			const double start = event->getStart ();
			event->startBlock = nullptr;
			event->setStart (start);
			event = next;
		}
		delete block;
	}
	blocks.clear ();
	total = 0;
}

bool MStartBlocks::composesExactly (const MStartBlock& block, double offset, double shift)
{
	// Stored 0.1, offset 0.2 and shift 0.3 fail: step by step they give 0.6000000000000001, with
	// the sum 0.5 they give 0.6.
	const double sum = offset + shift;
	for (MEvent* event = block.first; event; event = event == block.last ? nullptr : followingInList (event))
		if (const double stored = event->getStoredStart (); (stored + offset) + shift != stored + sum)
			return false;
	return true;
}

int32 MStartBlocks::countRestOfBlock (MEvent* event)
{
	MStartBlock* block = event ? event->startBlock : nullptr;
	if (!block)
		return 0;
	// Towards both ends at once: the nearer one tells.
	MEvent* later = event;
	MEvent* earlier = event;
	// In a block of 10, the third event reaches the first after 2 steps and gives 10 - 2 = 8; the
	// eighth reaches the last after 2 and gives 3.
	for (int32 steps = 0;; steps++)
	{
		if (later == block->last)
			return steps + 1;
		if (earlier == block->first)
			return block->count - steps;
		later = followingInList (later);
		earlier = precedingInList (earlier);
	}
}

bool MStartBlocks::isRestFree (MEvent* event)
{
	MStartBlock* block = event ? event->startBlock : nullptr;
	if (!block)
		return false;
	int32 held = block->held;
	for (MEvent* before = block->first; held > 0 && before != event; before = followingInList (before))
		held -= heldCountOf (before);
	return held == 0;
}

int32 MStartBlocks::countFrom (MEvent* first) const
{
	MStartBlock* block = first ? first->startBlock : nullptr;
	if (!block)
		return 0;
	int32 count = countRestOfBlock (first);
	// The later blocks' counts from whichever end is nearer.
	const size_t index = size_t (block->index);
	// With blocks of 64, 64, 64 and 8 and first the 11th event, the rest is 54, before is 64, and
	// 54 + 200 - 64 = 190.
	if (index < blocks.size () / 2)
	{
		int32 before = 0;
		for (size_t i = 0; i <= index; i++)
			before += blocks[i]->count;
		return count + total - before;
	}
	for (size_t i = index + 1; i < blocks.size (); i++)
		count += blocks[i]->count;
	return count;
}

void MStartBlocks::keepAndSettle (MStartBlock& block, std::vector<SettledBlock>& settled)
{
	SettledBlock& kept = settled.emplace_back ();
	kept.serial = block.serial;
	kept.offset = block.offset;
	kept.before = block.stamp;
	kept.starts.reserve (size_t (block.count));
	for (MEvent* event = block.first; event; event = event == block.last ? nullptr : followingInList (event))
		kept.starts.push_back (event->getStoredStart ());
	// Starts, offset and stamp are copied before this call overwrites them; the stamp read after
	// it marks the block as whole.
	settle (block);
	kept.whole = block.stamp;
}

void MStartBlocks::shiftFrom (MEvent* first, double shift, std::vector<double>& starts,
                              std::vector<MovedBlock>& moved, std::vector<SettledBlock>* settled)
{
	MStartBlock* block = first->startBlock;
	starts.clear ();
	moved.clear ();
	moved.reserve (blocks.size () - size_t (block->index));
	starts.reserve (size_t (block->count));
	// Without a place to keep the settled blocks an exact shift could not be undone, so exactness
	// is dropped.
	const bool exactly = exact && settled;
	if (settled)
		settled->clear ();
	// Exact: the stored starts of a block made whole (kept for the undo)
	// plus the shift are the starts plus the shift.
	if (exactly && block->offset != 0.)
		keepAndSettle (*block, *settled);
	// First's block: the stored starts from first on, as they are stored
	// (the offset stays: the events before first do not move).
	const uint32 before = block->stamp;
	for (MEvent* event = first; event && event->startBlock == block; event = followingInList (event))
		starts.push_back (event->moveStoredStart (shift));
	block->stamp++;
	moved.push_back ({block->serial, block->offset, before, block->stamp});
	for (size_t i = size_t (block->index) + 1; i < blocks.size (); i++)
	{
		MStartBlock* later = blocks[i];
		// At offset 0 the sum is the shift itself and cannot round differently, so the walk over
		// the events is spared.
		if (exactly && later->offset != 0. && !composesExactly (*later, later->offset, shift))
			keepAndSettle (*later, *settled);
		// Read after any settling, so the record holds offset 0 and the whole stamp, the very
		// state restoreSettled looks for once the shift is undone.
		const double offset = later->offset;
		const uint32 stamp = later->stamp;
		later->offset = offset + shift;
		later->stamp++;
		moved.push_back ({later->serial, offset, stamp, later->stamp});
	}
}

void MStartBlocks::unshiftFrom (MEvent* first, double shift, const std::vector<double>& starts,
                                const std::vector<MovedBlock>& moved, const std::vector<SettledBlock>* settled)
{
	// Has to run first: it puts back the stamps that restoreSettled compares with whole.
	unshiftBlocks (first, shift, starts, moved);
	if (settled)
		restoreSettled (*settled);
}

void MStartBlocks::restoreSettled (const std::vector<SettledBlock>& settled)
{
	for (const SettledBlock& kept : settled)
		for (MStartBlock* block : blocks)
		{
			if (block->serial != kept.serial)
				continue;
			// Still as the undo left it: whole, its count the same.
			if (block->stamp != kept.whole || block->offset != 0. || size_t (block->count) != kept.starts.size ())
				break;
			size_t i = 0;
			for (MEvent* event = block->first; event; event = event == block->last ? nullptr : followingInList (event))
				event->setStoredStart (kept.starts[i++]);
			block->offset = kept.offset;
			block->stamp = kept.before;
			break;
		}
}

void MStartBlocks::unshiftBlocks (MEvent* first, double shift, const std::vector<double>& starts,
                                  const std::vector<MovedBlock>& moved)
{
	MEvent* event = first;
	MStartBlock* block = first->startBlock;
	// The stored starts fit only if this is the same block with nothing changed since; otherwise
	// as many events are moved back by subtraction, which may round.
	if (block && !moved.empty () && moved[0].serial == block->serial && moved[0].after == block->stamp)
	{
		for (size_t i = 0; event && i < starts.size (); i++, event = followingInList (event))
			event->setStoredStart (starts[i]);
		block->stamp = moved[0].before;
	}
	else
		for (size_t i = 0; event && i < starts.size (); i++, event = followingInList (event))
			event->setStart (event->getStart () - shift);
	// The rest of a block the first one was split into since, event by
	// event; from a block's first event on, the blocks in their order (as
	// the list holds them) without visiting the events of those still as
	// the shift left them.
	while (event && !(event->startBlock && event->startBlock->first == event))
	{
		event->setStart (event->getStart () - shift);
		event = followingInList (event);
	}
	if (!event)
		return;
	// Entry 0 was first's block. Records stand in list order, so the search resumes after the last
	// match, and a block without one leaves next where it was.
	size_t next = 1;
	for (size_t b = size_t (event->startBlock->index); b < blocks.size (); b++)
	{
		block = blocks[b];
		const MovedBlock* kept = nullptr;
		for (size_t i = next; i < moved.size (); i++)
			if (moved[i].serial == block->serial && moved[i].after == block->stamp)
			{
				kept = &moved[i];
				next = i + 1;
				break;
			}
		if (kept)
		{
			block->offset = kept->offset;
			// Putting the old stamp back lets an earlier shift's record match again: after stamps
			// 4, 5 and 6, undoing the second shift returns to 5, which the first one left.
			block->stamp = kept->before;
			continue;
		}
		// Setting a start may make the block's starts whole, never moves an
		// event to another block.
		for (MEvent* moving = block->first; moving; moving = moving == block->last ? nullptr : followingInList (moving))
			moving->setStart (moving->getStart () - shift);
	}
}
