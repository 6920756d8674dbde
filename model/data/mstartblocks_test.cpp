#include "model/data/mstartblocks.h"

#include "model/modeltestsupport.h"
#include "model/nodes/mlistnode.h"
#include "model/tempo/mmarkertrack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The first broken rule of a list keeping blocks, or empty: every child in
// a block, the blocks in list order as runs of neighbours with their first,
// last, count, held count and place right, none past twice the block size.
std::string brokenRule (MListNode& list)
{
	MStartBlocks* blocks = list.getStartBlocks ();
	if (!blocks)
		return "no blocks";
	size_t index = 0;
	for (CmIDLink* link = list.getChildren ().getFirst (); link;)
	{
		if (index >= blocks->getBlocks ().size ())
			return "a child after the last block";
		MStartBlock* block = blocks->getBlocks ()[index];
		if (block->index != int32 (index) || block->first != link)
			return "block " + std::to_string (index) + " does not begin where its run does";
		int32 count = 0, held = 0;
		MEvent* last = nullptr;
		for (; link && static_cast<MEvent*> (link)->getStartBlock () == block; link = link->getNext ())
		{
			last = static_cast<MEvent*> (link);
			count++;
			held += (last->getFlags () & MEvent::kHeldFlags) ? 1 : 0;
		}
		if (block->last != last || block->count != count || block->held != held)
			return "block " + std::to_string (index) + " miscounts its run";
		if (count > 2 * MStartBlocks::kBlockSize)
			return "block " + std::to_string (index) + " too long";
		index++;
	}
	return index == blocks->getBlocks ().size () ? "" : "an empty block";
}

std::vector<double> blockListStarts (const MListNode& list)
{
	std::vector<double> starts;
	for (CmIDLink* link = list.getChildren ().getFirst (); link; link = link->getNext ())
		starts.push_back (static_cast<MEvent*> (link)->getStart ());
	return starts;
}

MEvent* listChildAt (const MListNode& list, size_t index)
{
	CmIDLink* link = list.getChildren ().getFirst ();
	while (link && index--)
		link = link->getNext ();
	return static_cast<MEvent*> (link);
}

// A list of markers kept in blocks, starts that sums do not give back
// exactly (tenths and thirds).
struct BlockList
{
	IPtr<MListNode> list = IPtr<MListNode>::adopt (new MListNode (u"Markers"));

	explicit BlockList (int32 markers)
	{
		for (int32 i = 0; i < markers; i++)
			list->insertChild (new MMarkerEvent (i * 0.1 + 1. / 3., u"", i + 1));
		list->keepStartsInBlocks ();
	}
	MStartBlocks& blocks () { return *list->getStartBlocks (); }
};

} // namespace

TEST (StartBlocks, ListEditsAndShiftsKeepEveryStartAndTheBlocksWhole)
{
	// Inserts, removals, moves, flag changes and shifts taken back, mixed
	// by a fixed sequence: what the edit does not touch keeps its start to
	// the bit, a shift taken back gives every start back exactly, and the
	// blocks cover the list after every step.
	BlockList rig (300);
	ASSERT_EQ (brokenRule (*rig.list), "");
	uint32 seed = 12345;
	auto next = [&seed] (uint32 range) {
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) % range;
	};
	std::vector<double> starts;
	std::vector<MStartBlocks::MovedBlock> moved;
	std::vector<double> shifts;
	for (int32 step = 0; step < 3000; step++)
	{
		const std::vector<double> before = blockListStarts (*rig.list);
		const size_t count = before.size ();
		const uint32 kind = next (6);
		if (kind == 0 || count < 10)
		{
			const double at = next (40000) * 0.001 + 0.1;
			auto* marker = new MMarkerEvent (at, u"", 0);
			ASSERT_TRUE (rig.list->insertChild (marker));
			std::vector<double> after = blockListStarts (*rig.list);
			std::vector<double> expected = before;
			expected.insert (std::upper_bound (expected.begin (), expected.end (), at), at);
			ASSERT_EQ (after, expected) << "insert at step " << step;
		}
		else if (kind == 1)
		{
			const size_t index = next (uint32 (count));
			MEvent* event = listChildAt (*rig.list, index);
			const double start = event->getStart ();
			ASSERT_TRUE (rig.list->removeChild (event));
			EXPECT_EQ (event->getStart (), start) << "a marker leaves with its start whole";
			EXPECT_EQ (event->getStartBlock (), nullptr);
			event->release ();
			std::vector<double> expected = before;
			expected.erase (expected.begin () + std::ptrdiff_t (index));
			ASSERT_EQ (blockListStarts (*rig.list), expected) << "removal at step " << step;
		}
		else if (kind == 2)
		{
			// A move: out, a new start, in again.
			MEvent* event = listChildAt (*rig.list, next (uint32 (count)));
			ASSERT_TRUE (rig.list->removeChild (event));
			event->setStart (next (40000) * 0.001 + 0.05);
			ASSERT_TRUE (rig.list->insertChild (event));
		}
		else if (kind == 3)
		{
			MEvent* event = listChildAt (*rig.list, next (uint32 (count)));
			switch (next (3))
			{
			case 0: event->setMovable ((event->getFlags () & MEvent::kNotMovable) != 0); break;
			case 1: event->setEditLock (int32 (next (8))); break;
			default: event->setSelected (!event->isSelected ()); break;
			}
			ASSERT_EQ (blockListStarts (*rig.list), before);
		}
		else
		{
			// A shift from a child on, then (mostly) taken back.
			const size_t index = next (uint32 (count));
			MEvent* first = listChildAt (*rig.list, index);
			const double shift = 0.3 + next (100) * 0.017;
			ASSERT_EQ (rig.blocks ().countFrom (first), int32 (count - index));
			rig.blocks ().shiftFrom (first, shift, starts, moved);
			const std::vector<double> after = blockListStarts (*rig.list);
			for (size_t i = 0; i < count; i++)
				if (i < index)
					ASSERT_EQ (after[i], before[i]) << "before the shift, step " << step;
				else
					ASSERT_NEAR (after[i], before[i] + shift, 1e-9) << "after the shift, step " << step;
			if (kind == 4)
			{
				rig.blocks ().unshiftFrom (first, shift, starts, moved);
				ASSERT_EQ (blockListStarts (*rig.list), before) << "a shift taken back, step " << step;
			}
		}
		ASSERT_EQ (brokenRule (*rig.list), "") << "after step " << step << " (kind " << kind << ")";
	}
}

TEST (StartBlocks, AShiftTakenBackAfterOtherEditsMovesEveryEventBackOnce)
{
	// Between a shift and its undo a block may change (a start set, a
	// marker come and gone, a split): its events go back one by one, the
	// untouched blocks by their offsets. Starts on a grid, so both give back
	// the bit.
	for (int32 edit = 0; edit < 3; edit++)
	{
		IPtr<MListNode> list = IPtr<MListNode>::adopt (new MListNode (u"Markers"));
		for (int32 i = 0; i < 500; i++)
			list->insertChild (new MMarkerEvent (i * 0.5, u"", i + 1));
		list->keepStartsInBlocks ();
		const std::vector<double> before = blockListStarts (*list);
		std::vector<double> starts;
		std::vector<MStartBlocks::MovedBlock> moved;
		MEvent* first = listChildAt (*list, 10);
		list->getStartBlocks ()->shiftFrom (first, 2., starts, moved);
		const std::vector<double> shifted = blockListStarts (*list);
		MEvent* later = listChildAt (*list, 300);
		if (edit == 0)
		{
			const double start = later->getStart ();
			later->setStart (start + 0.25);
			later->setStart (start);
		}
		else
		{
			// Markers come and go in one block (enough of them to split it).
			std::vector<MEvent*> added;
			for (int32 i = 0; i < (edit == 1 ? 1 : 2 * MStartBlocks::kBlockSize); i++)
			{
				added.push_back (new MMarkerEvent (later->getStart () + 0.001, u"", 0));
				list->insertChild (added.back ());
			}
			for (MEvent* event : added)
			{
				list->removeChild (event);
				event->release ();
			}
		}
		ASSERT_EQ (blockListStarts (*list), shifted);
		list->getStartBlocks ()->unshiftFrom (first, 2., starts, moved);
		EXPECT_EQ (blockListStarts (*list), before) << "edit " << edit;
		EXPECT_EQ (brokenRule (*list), "");
	}
}

TEST (StartBlocks, AnEventKeepingItsStartWholeEndsTheBlocksAndCopiesLeaveWhole)
{
	BlockList rig (200);
	std::vector<double> starts;
	std::vector<MStartBlocks::MovedBlock> moved;
	rig.blocks ().shiftFrom (listChildAt (*rig.list, 5), 0.7, starts, moved);
	const std::vector<double> shifted = blockListStarts (*rig.list);
	// A copy and a version made of a shifted marker carry its whole start.
	MEvent* late = listChildAt (*rig.list, 150);
	IPtr<MEvent> copy = IPtr<MEvent>::adopt (late->clone ());
	EXPECT_EQ (copy->getStart (), late->getStart ());
	EXPECT_EQ (copy->getStartBlock (), nullptr);
	// An event of another class in the list: no blocks, no start moved.
	ASSERT_TRUE (rig.list->insertChild (new MTestNote (1000., 0.)));
	EXPECT_EQ (rig.list->getStartBlocks (), nullptr);
	std::vector<double> expected = shifted;
	expected.push_back (1000.);
	EXPECT_EQ (blockListStarts (*rig.list), expected);
	for (CmIDLink* link = rig.list->getChildren ().getFirst (); link; link = link->getNext ())
		ASSERT_EQ (static_cast<MEvent*> (link)->getStartBlock (), nullptr);
	// Emptied, the list keeps blocks again for what comes in.
	rig.list->deleteAllChildren ();
	ASSERT_NE (rig.list->getStartBlocks (), nullptr);
	for (int32 i = 0; i < 3 * MStartBlocks::kBlockSize; i++)
		rig.list->insertChild (new MMarkerEvent (i, u"", i + 1));
	EXPECT_EQ (brokenRule (*rig.list), "");
	EXPECT_GE (rig.blocks ().getBlocks ().size (), 2u);
}
