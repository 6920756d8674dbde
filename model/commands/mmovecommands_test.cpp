/*
 * Runs the size and move commands against small test projects and checks the event's values, the
 * order of the list and the history. Single commands are driven directly through execute,
 * unexecute and redoIt, while merging and void commands go through submit, since those involve the
 * history. Byte snapshots taken before and after an edit show that undo and redo restore the whole
 * project state and not just the fields compared by hand.
 */
#include "model/commands/mmovecommands.h"

#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

// The defaulted comparison is exact; that works here because the tests use small whole numbers,
// which doubles represent without rounding.
struct Values
{
	double start, length, offset;
	bool operator== (const Values&) const = default;
};

Values valuesOf (MEvent* event)
{
	return {event->getStart (), event->getLength (), event->getOffset ()};
}

} // namespace

TEST (MSizeCommands, EdgeDragsComputeTheirValuesAndSwapBack)
{
	// An event at 10 of length 5 (offset 0), dragged in its own list's domain.
	struct Case
	{
		const char* name;
		Values expected;
		// A captureless lambda converts to this plain function pointer; the command can be built
		// only once the case has its own note and context.
		MSizeCommand* (*make) (MEvent*, MContext*);
	};
	// The size and move variants of a drag differ only in the third value: moving the start keeps
	// offset 0 where sizing it gives 2, and for the end it is the other way round.
	const Case cases[] = {
	    {"size start to 12", {12, 3, 2}, [] (MEvent* e, MContext* c) -> MSizeCommand* { return new MSizeStartCommand (e, c, 12); }},
	    {"move start to 12", {12, 3, 0}, [] (MEvent* e, MContext* c) -> MSizeCommand* { return new MMoveStartCommand (e, c, 12); }},
	    {"size end to 13", {10, 3, 0}, [] (MEvent* e, MContext* c) -> MSizeCommand* { return new MSizeEndCommand (e, c, nullptr, 13); }},
	    {"move end to 13", {10, 3, 2}, [] (MEvent* e, MContext* c) -> MSizeCommand* { return new MMoveEndCommand (e, c, 13); }},
	    {"length 7", {10, 7, 0}, [] (MEvent* e, MContext* c) -> MSizeCommand* { return new MLengthCommand (e, FCast<MListNode> (c->getDataNode ()), 7); }},
	    {"offset 1", {10, 5, 1}, [] (MEvent* e, MContext* c) -> MSizeCommand* { return new MOffsetCommand (e, FCast<MListNode> (c->getDataNode ()), 1); }},
	};
	for (const Case& c : cases)
	{
		// A new project for every case keeps one command's changes out of the next one's
		// snapshots.
		Project p;
		MTestNote* note = p.put (p.trackA, new MTestNote (10, 5));
		IPtr<MEditContext> context = p.context (p.trackA);
		const Bytes before = p.bytes ();
		IPtr<MSizeCommand> command = IPtr<MSizeCommand>::adopt (c.make (note, context.get ()));
		ASSERT_TRUE (command->execute ()) << c.name;
		EXPECT_EQ (valuesOf (note), c.expected) << c.name;
		const Bytes after = p.bytes ();
		ASSERT_TRUE (command->unexecute ()) << c.name;
		EXPECT_EQ (valuesOf (note), (Values {10, 5, 0})) << c.name;
		EXPECT_EQ (p.bytes (), before) << c.name;
		// The redo runs on values the undo stored in the command, so equal bytes prove that both
		// exchanges were complete.
		ASSERT_TRUE (command->redoIt ()) << c.name;
		EXPECT_EQ (p.bytes (), after) << c.name;
	}
}

TEST (MSizeCommands, NothingToChangeIsVoidAndANegativeLengthFails)
{
	Project p;
	MTestNote* note = p.put (p.trackA, new MTestNote (10, 5));
	// The note already has length 5, so the only selected value equals the current one and doIt
	// turns silent.
	IPtr<MLengthCommand> same = adoptPtr (new MLengthCommand (note, p.list (p.trackA), 5));
	EXPECT_TRUE (same->submit (u"Length", p.root.get ()) == false);
	EXPECT_EQ (same->getState (), GActionState::kSilent);
	EXPECT_EQ (p.history ()->getUndoAction (), nullptr) << "a void command enters no history";
	// -1 differs from the current 5, so the command gets past the void check and is refused by the
	// check for negative lengths.
	IPtr<MLengthCommand> negative = adoptPtr (new MLengthCommand (note, p.list (p.trackA), -1));
	EXPECT_FALSE (negative->execute ());
	EXPECT_EQ (note->getLength (), 5);
}

TEST (MMoveCommands, TwoDragsWithinTheWindowAreOneStepThatUndoesBoth)
{
	Project p;
	MTestNote* note = p.put (p.trackA, new MTestNote (10, 5));
	IPtr<MEditContext> context = p.context (p.trackA);
	const Bytes before = p.bytes ();
	ASSERT_TRUE (adoptPtr (new MSizeStartCommand (note, context.get (), 11))->submit (u"Size", p.root.get ()));
	// Built from the note as the first drag left it, at 11 with length 4 and offset 1; one further
	// step gives 12, 3 and 2, the same as a single drag from 10 to 12.
	ASSERT_TRUE (adoptPtr (new MSizeStartCommand (note, context.get (), 12))->submit (u"Size", p.root.get ()));
	EXPECT_EQ (p.history ()->countUndoSteps (), 1);
	const Bytes after = p.bytes ();
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (valuesOf (note), (Values {10, 5, 0}));
	EXPECT_EQ (p.bytes (), before) << "the merged step undoes both drags exactly";
	ASSERT_TRUE (p.history ()->redo ());
	EXPECT_EQ (p.bytes (), after);
	// Leaves the size step undone, which is why the moves below are counted as the only undo step.
	ASSERT_TRUE (p.history ()->undo ());

	// Moving A to B, then B to C: one step, and undo puts it back into A.
	p.wait ();
	MTestPart* part = p.put (p.trackA, newPart (1, 1, u"P"));
	MTrackEvent* trackC = p.addTrack (u"C");
	ASSERT_TRUE (adoptPtr (new MMoveCommand (part, p.list (p.trackA), p.list (p.trackB), 0, 3))->submit (u"Move", p.root.get ()));
	ASSERT_TRUE (adoptPtr (new MMoveCommand (part, p.list (p.trackB), p.list (trackC), 0, 5))->submit (u"Move", p.root.get ()));
	EXPECT_EQ (part->getParentNode (), trackC->getChildNode ());
	EXPECT_EQ (p.history ()->countUndoSteps (), 1) << "the size step was undone; the moves are one";
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (part->getParentNode (), p.trackA->getChildNode ());
	// The merged command is the first one, so it still holds the start 1 from before both moves
	// and not the 3 in between.
	EXPECT_EQ (part->getStart (), 1);
	ASSERT_TRUE (p.history ()->redo ());
	EXPECT_EQ (part->getParentNode (), trackC->getChildNode ());
	EXPECT_EQ (part->getStart (), 5);

	// Past the window, a new drag is a step of its own.
	p.wait ();
	ASSERT_TRUE (adoptPtr (new MSizeStartCommand (note, context.get (), 13))->submit (u"Size", p.root.get ()));
	// The redone move and this new drag make two steps.
	EXPECT_EQ (p.history ()->countUndoSteps (), 2);
}

TEST (MMoveCommands, MovingInsideResortsAndShiftingKeepsThePlace)
{
	Project p;
	MTestNote* a = p.put (p.trackA, new MTestNote (2, 1));
	MTestNote* b = p.put (p.trackA, new MTestNote (4, 1));
	MListNode* list = p.list (p.trackA);
	// Start 1 lies before the other note's 2, so a sorted insert would put this note at index 0;
	// the shift has to leave it at index 1.
	IPtr<MShiftCommand> shift = adoptPtr (new MShiftCommand (b, list, 1));
	ASSERT_TRUE (shift->execute ());
	EXPECT_EQ (list->childAt (1), b) << "a shift does not re-sort";
	// Undone first so that the move below also begins with the starts 2 and 4.
	ASSERT_TRUE (shift->unexecute ());

	// The arguments are priority 7, vertical 3 and start 1, in that order.
	IPtr<MMoveInsideCommand> move = adoptPtr (new MMoveInsideCommand (b, list, 7, 3, 1));
	ASSERT_TRUE (move->execute ());
	EXPECT_EQ (list->childAt (0), b);
	EXPECT_EQ (b->getPriority (), 7);
	EXPECT_EQ (b->getVertical (), 3);
	ASSERT_TRUE (move->unexecute ());
	EXPECT_EQ (starts (list), (std::vector<double> {2, 4}));
	EXPECT_EQ (b->getPriority (), 0);
	(void)a;
}
