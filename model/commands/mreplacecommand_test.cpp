/*
 * Runs the split, replace, overlap, shuffle and range-removal commands on small projects and
 * checks both the resulting spans and exact reversal. A typical test puts notes on a track, takes
 * the project's bytes, runs a command, and compares spans; undo must then give the first bytes
 * again, and redo the bytes seen after the first run. Some tests drive a command directly with
 * execute, unexecute and redoIt, others submit it and go through the project's history. Projects
 * are built anew for each test or table row, while the update handler and the pending replace work
 * are shared, which is why some tests flush them between steps.
 */
#include "model/commands/mreplacecommand.h"

#include "core/updatehandler.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/icrossfadeevent.h"
#include "model/parts/mvirtualgroup.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

/** A note that crossfades into neighbours that are not there: its crossfade
 * face answers the lengths it was given (0: no partner on that side). */
class FadingTestNote : public MTestNote, public ICrossfadeEvent
{
public:
	FadingTestNote (double start, double length, double fadeAtStart, double fadeAtEnd)
	    : MTestNote (start, length), fadeAtStart (fadeAtStart), fadeAtEnd (fadeAtEnd)
	{
	}
	// Answers the crossfade interface here and passes other ids on to the note. The cast matters:
	// the interface is a second base, so its address differs from that of the note.
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (ICrossfadeEvent::iid.equals (_iid))
		{
			// The caller receives a counted reference and has to release it.
			addRef ();
			*obj = static_cast<ICrossfadeEvent*> (this);
			return kResultOk;
		}
		return MTestNote::queryInterface (_iid, obj);
	}
	// Both bases declare the reference calls; sending them to the note keeps one count, whichever
	// face the object is held by.
	uint32 addRef () override { return MTestNote::addRef (); }
	uint32 release () override { return MTestNote::release (); }
	// A partner exists exactly where the length is above zero, so lengths 0 and 2 mean a crossfade
	// at the end only.
	bool hasNextCrossfadePartner () override { return fadeAtEnd > 0; }
	bool hasPreviousCrossfadePartner () override { return fadeAtStart > 0; }
	double getCrossfadeLengthAtEnd (IProjectContext*) override { return fadeAtEnd; }
	double getCrossfadeLengthAtStart (IProjectContext*) override { return fadeAtStart; }

	// Each length reaches inwards from its edge: an end length of 2 on a note of 0..10 covers
	// 8..10.
	double fadeAtStart, fadeAtEnd;
};

/** A note whose split reshapes its content (as an audio event's fade cut
 * by the time is shortened or dropped). */
class ReshapedBySplit : public MTestNote
{
public:
	using MTestNote::MTestNote;
	// The pieces are still cut as for a plain note; only the answer to whether they keep the
	// content differs.
	bool splitKeepsContent (MContext&, double) override { return false; }
};

} // namespace

TEST (MSplitCommand, SplitsAtSeveralTimesExactlyBothWays)
{
	Project p;
	MTestNote* note = p.put (p.trackA, new MTestNote (0, 10));
	note->setSelected (true);
	IPtr<MEditContext> context = p.context (p.trackA);
	const Bytes before = p.bytes ();
	// The time 6 is given twice, here and through addSplitTime, and ahead of 3. Two cuts must
	// still come out, in order: 0..3, 3..6 and 6..10.
	IPtr<MSplitCommand> split = adoptPtr (new MSplitCommand (note, context.get (), 6));
	split->addSplitTime (3);
	split->addSplitTime (6);
	ASSERT_TRUE (split->execute ());
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{0, 3}, {3, 6}, {6, 10}}));
	EXPECT_EQ (split->countNewEvents (), 3) << "only the final pieces enter the node";
	EXPECT_FALSE (split->getNewEvent (2)->isSelected ()) << "two times: no piece selected";
	const Bytes after = p.bytes ();
	ASSERT_TRUE (split->unexecute ());
	EXPECT_EQ (p.bytes (), before);
	ASSERT_TRUE (split->redoIt ());
	EXPECT_EQ (p.bytes (), after);

	// One time: the right piece of a selected event is selected.
	MTestNote* other = p.put (p.trackB, new MTestNote (0, 4));
	other->setSelected (true);
	IPtr<MEditContext> contextB = p.context (p.trackB);
	// The cut at 1 gives 0..1 and 1..4; index 1 below is the right piece.
	IPtr<MSplitCommand> once = adoptPtr (new MSplitCommand (other, contextB.get (), 1));
	ASSERT_TRUE (once->execute ());
	EXPECT_TRUE (once->getNewEvent (1)->isSelected ());
}

// A split that hands out one piece (an audio event cut inside a
// crossfade) leaves that piece alone in the node, selected or not, and undoes
// exactly; with a second time after a dropped right piece nothing more is
// cut. (The missing piece was called on: the program crashed.)
TEST (MSplitCommand, ASplitHandingOutOnePieceKeepsThatPiece)
{
	const struct
	{
		// For a cut of 0..10 at 4, false loses the right half and keeps 0..4, true loses the left
		// and keeps 4..10.
		bool dropLeft;
		// In the last row 7 would fall into the dropped 4..10, so 0..4 remains the only piece.
		std::vector<double> times;
		Spans left;
	} cases[] = {
	    {false, {4}, {{0, 4}}},
	    {true, {4}, {{4, 10}}},
	    {false, {4, 7}, {{0, 4}}},
	};
	for (const auto& c : cases)
	{
		// The distance from the start of the array gives the row number. This needs the loop to
		// bind by reference; a copy would have an unrelated address.
		const int32 row = int32 (&c - cases);
		Project p;
		MTestNote* note = p.put (p.trackA, new OnePieceSplit<MTestNote> (c.dropLeft, 0., 10.));
		note->setSelected (true);
		IPtr<MEditContext> context = p.context (p.trackA);
		const Bytes before = p.bytes ();
		IPtr<MSplitCommand> split = adoptPtr (new MSplitCommand (note, context.get (), c.times.front ()));
		for (double time : c.times)
			split->addSplitTime (time);
		ASSERT_TRUE (split->execute ()) << row;
		EXPECT_EQ (spans (p.list (p.trackA)), c.left) << row;
		EXPECT_EQ (split->countNewEvents (), 1) << row;
		// Just the second row expects a selection: its one time leaves the right piece. A
		// surviving left piece is not selected, although the source note was.
		EXPECT_EQ (split->getNewEvent (0)->isSelected (), c.dropLeft && c.times.size () == 1) << row;
		const Bytes after = p.bytes ();
		ASSERT_TRUE (split->unexecute ()) << row;
		EXPECT_EQ (p.bytes (), before) << row;
		ASSERT_TRUE (split->redoIt ()) << row;
		EXPECT_EQ (p.bytes (), after) << row;
	}
}

TEST (MSplitCommand, ASplitAtTheEdgeFailsAndTheMacroRollsBack)
{
	Project p;
	MTestNote* note = p.put (p.trackA, new MTestNote (2, 4));
	IPtr<MEditContext> context = p.context (p.trackA);
	const Bytes before = p.bytes ();
	IPtr<MMacroCommand> macro = adoptPtr (new MMacroCommand);
	// This insert succeeds before the split is tried, so there is a real change to roll back.
	macro->addCommand (new MInsertCommand (new MTestNote (8, 1), p.list (p.trackA)));
	// The note covers 2..6, so 2 is its own start and there is nothing to cut off on the left.
	macro->addCommand (new MSplitCommand (note, context.get (), 2));
	EXPECT_FALSE (macro->submit (u"Split", p.root.get ()));
	EXPECT_EQ (p.bytes (), before);
	// A failed submit must leave no undo step behind, not even an empty one.
	EXPECT_EQ (p.history ()->getUndoAction (), nullptr);
}

TEST (MReplaceCommand, SplittingAGroupAtATimeLeavesOneGroupPerSegment)
{
	Project p;
	MTestNote* a = p.put (p.trackA, new MTestNote (0, 10));
	MTestNote* b = p.put (p.trackB, new MTestNote (0, 10));
	MTestNote* c = p.put (p.trackB, new MTestNote (20, 2));
	IPtr<MVGroupCreateCommand> group = adoptPtr (new MVGroupCreateCommand (p.root.get ()));
	for (MTestNote* member : {a, b, c})
		group->addEvent (member);
	ASSERT_TRUE (group->execute ());
	// Kept to tell whether this very group leaves the root's list and whether undo brings back the
	// same object instead of an equal one.
	MEvent* oldGroup = group->getGroup ();

	IPtr<MEditContext> contextA = p.context (p.trackA), contextB = p.context (p.trackB);
	IPtr<MMacroCommand> macro = adoptPtr (new MMacroCommand);
	macro->addCommand (new MSplitCommand (a, contextA.get (), 4));
	macro->addCommand (new MSplitCommand (b, contextB.get (), 4));
	// A member the time does not cross stands in as a copy of itself.
	macro->addCommand (new MSplitCommand (c, contextB.get (), 4));
	ASSERT_TRUE (macro->submit (u"Split", p.root.get ()));
	// Pending replace work is run here so that the group checks below see the finished state; the
	// same is done after the undo.
	MReplaceCommand::flushPending ();

	// [0, 4] holds the left pieces, [4, 1e50] the right pieces and c.
	EXPECT_FALSE (p.root->hasVirtualGroup (oldGroup));
	std::vector<int32> sizes;
	for (CmIDLink* link = p.root->getVirtualGroups ().getFirst (); link; link = link->getNext ())
		sizes.push_back (static_cast<MEvent*> (link)->countChildren ());
	// The comparison also fixes the order: the group of the segment up to 4 is listed before the
	// one from 4 on.
	EXPECT_EQ (sizes, (std::vector<int32> {2, 3}));
	MEvent* left = p.list (p.trackA)->childAt (0);
	MEvent* right = p.list (p.trackA)->childAt (1);
	EXPECT_NE (p.root->findVirtualGroupOf (left), p.root->findVirtualGroupOf (right));
	// Track B now holds 0..4, 4..10 and 20..22, so index 2 is the copy that stands in for c.
	EXPECT_EQ (p.root->findVirtualGroupOf (right), p.root->findVirtualGroupOf (p.list (p.trackB)->childAt (2)));
	// The original c has left its node, since the copy took its place.
	EXPECT_EQ (c->getParentNode (), nullptr);
	EXPECT_FALSE (p.root->findVirtualGroupOf (left)->hasAttribute (MReplaceCommand::kGroupBeginKey));

	// Undo brings the old group back with its members.
	ASSERT_TRUE (p.history ()->undo ());
	MReplaceCommand::flushPending ();
	EXPECT_TRUE (p.root->hasVirtualGroup (oldGroup));
	EXPECT_EQ (p.root->findVirtualGroupOf (a), oldGroup);
	// A count of one shows that both segment groups are gone again, besides the old one being
	// back.
	EXPECT_EQ (p.root->getVirtualGroups ().size (), 1);
}

TEST (MRemoveOverlapsPostCommand, NewEventsCutOrRemoveWhatTheyCover)
{
	struct Case
	{
		const char* name;
		Spans older;
		// Begin and end, whereas the note's constructor takes begin and length; hence the
		// subtractions below.
		std::pair<double, double> placed;
		uint16 flags;
		Spans result;
	};
	// In the third row the older notes overlap each other too. The placed 5..10 cuts 3..9 down to
	// 3..5, and 0..6 then ends at 3, where that note begins, and not at 5.
	const Case cases[] = {
	    {"over the middle", {{0, 10}}, {4, 6}, 0, {{0, 4}, {4, 6}, {6, 10}}},
	    {"covering", {{4, 6}}, {0, 10}, 0, {{0, 10}}},
	    {"the later older one first", {{0, 6}, {3, 9}}, {5, 10}, 0, {{0, 3}, {3, 5}, {5, 10}}},
	    {"nothing overlapped", {{0, 2}}, {5, 6}, 0, {{0, 2}, {5, 6}}},
	};
	for (const Case& c : cases)
	{
		Project p;
		for (const auto& span : c.older)
			p.put (p.trackA, new MTestNote (span.first, span.second - span.first));
		IPtr<MEditContext> context = p.context (p.trackA);
		const Bytes before = p.bytes ();
		// The insert command adopts the reference made here, so the test must not release it.
		auto* placed = new MTestNote (c.placed.first, c.placed.second - c.placed.first);
		IPtr<MMacroCommand> macro = adoptPtr (new MMacroCommand);
		macro->addCommand (new MInsertCommand (placed, p.list (p.trackA)));
		// Added after the insert, so the placed note is already in the list when its overlaps are
		// worked out.
		auto* post = new MRemoveOverlapsPostCommand (context.get (), placed);
		post->setCommandFlags (post->getCommandFlags () | c.flags);
		macro->addCommand (post);
		ASSERT_TRUE (macro->submit (u"Paste", p.root.get ())) << c.name;
		EXPECT_EQ (spans (p.list (p.trackA)), c.result) << c.name;
		const Bytes after = p.bytes ();
		ASSERT_TRUE (p.history ()->undo ()) << c.name;
		EXPECT_EQ (p.bytes (), before) << c.name;
		ASSERT_TRUE (p.history ()->redo ()) << c.name;
		EXPECT_EQ (p.bytes (), after) << c.name;
	}
}

TEST (MRemoveOverlapsPostCommand, CrossfadeZonesAreNeverCut)
{
	// An older event of 0..10 (2..10 in the head cases) with crossfades at
	// its start or end; a cut a zone protects leaves the event whole for that
	// range, neither half dropped.
	struct Case
	{
		const char* name;
		std::pair<double, double> older;
		double fadeAtStart, fadeAtEnd;
		std::pair<double, double> placed;
		Spans result;
	};
	// In the first row the cut at 9 falls into the zone 8..10, so the cut at 5 is given up as well
	// and 0..10 stays whole under 5..9. In the second row 4 and 6 both lie clear of it and the
	// middle is cut out. The last row shows that a fully covered event is removed in spite of its
	// zones, as that needs no cut.
	const Case cases[] = {
	    {"inside, over the end's zone", {0, 10}, 0, 2, {5, 9}, {{0, 10}, {5, 9}}},
	    {"inside, clear of the end's zone", {0, 10}, 0, 2, {4, 6}, {{0, 4}, {4, 6}, {6, 10}}},
	    {"inside, over the start's zone", {0, 10}, 2, 0, {1, 3}, {{0, 10}, {1, 3}}},
	    {"inside to the end, clear of the start's zone", {0, 10}, 2, 0, {5, 12}, {{0, 5}, {5, 12}}},
	    {"over the head and its zone", {2, 10}, 2, 0, {0, 3}, {{0, 3}, {2, 10}}},
	    {"over the head, clear of the end's zone", {2, 10}, 0, 2, {0, 3}, {{0, 3}, {3, 10}}},
	    {"covering it whole", {2, 10}, 2, 2, {0, 12}, {{0, 12}}},
	};
	for (const Case& c : cases)
	{
		Project p;
		p.put (p.trackA, new FadingTestNote (c.older.first, c.older.second - c.older.first, c.fadeAtStart, c.fadeAtEnd));
		IPtr<MEditContext> context = p.context (p.trackA);
		const Bytes before = p.bytes ();
		auto* placed = new MTestNote (c.placed.first, c.placed.second - c.placed.first);
		IPtr<MMacroCommand> macro = adoptPtr (new MMacroCommand);
		macro->addCommand (new MInsertCommand (placed, p.list (p.trackA)));
		macro->addCommand (new MRemoveOverlapsPostCommand (context.get (), placed));
		ASSERT_TRUE (macro->submit (u"Paste", p.root.get ())) << c.name;
		EXPECT_EQ (spans (p.list (p.trackA)), c.result) << c.name;
		ASSERT_TRUE (p.history ()->undo ()) << c.name;
		EXPECT_EQ (p.bytes (), before) << c.name;
	}
}

TEST (MRemoveOverlapsPostCommand, ListedUntouchedEventsOnlyClaimTheirRanges)
{
	Project p;
	MTestNote* first = p.put (p.trackA, new MTestNote (0, 6));
	MTestNote* second = p.put (p.trackA, new MTestNote (4, 6));
	IPtr<MEditContext> context = p.context (p.trackA);
	// The constructor lists the first note and addEvent the second. They overlap in 4..6, which
	// would call for a cut if listed events were trimmed against each other.
	IPtr<MRemoveOverlapsPostCommand> post = adoptPtr (new MRemoveOverlapsPostCommand (context.get (), first));
	post->addEvent (second);
	// This sets the flags as a whole instead of adding to the current ones, so kOwning is named
	// along with the new flag.
	post->setCommandFlags (MCommand::kOwning | MRemoveOverlapsPostCommand::kListedUntouched);
	ASSERT_TRUE (post->execute ());
	// With nothing to change the command still succeeds, but ends in the silent state.
	EXPECT_EQ (post->getState (), GActionState::kSilent);
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{0, 6}, {4, 10}}));
}

TEST (MShuffleMoveCommand, MovesTheEventsFromTheAnchorOrATimeOn)
{
	Project p;
	MTestNote* a = p.put (p.trackA, new MTestNote (0, 1));
	MTestNote* anchor = p.put (p.trackA, new MTestNote (2, 1));
	p.put (p.trackA, new MTestNote (2, 1));
	p.put (p.trackA, new MTestNote (5, 1));
	// With 0 the anchor stays at 2, with 1 it moves along to 12. Each pass undoes its move, so
	// both start from the same positions.
	for (int32 include : {0, 1})
	{
		const Bytes before = p.bytes ();
		IPtr<MShuffleMoveCommand> shuffle = adoptPtr (new MShuffleMoveCommand (p.list (p.trackA), anchor, include, 10));
		ASSERT_TRUE (shuffle->execute ());
		EXPECT_EQ (anchor->getStart (), include ? 12 : 2) << include;
		EXPECT_EQ (a->getStart (), 0);
		// The last note moves from 5 to 15 in both passes, as it lies behind the anchor either
		// way.
		EXPECT_EQ (p.list (p.trackA)->childAt (3)->getStart (), 15) << include;
		ASSERT_TRUE (shuffle->unexecute ());
		EXPECT_EQ (p.bytes (), before) << include;
	}

	// From a time on, except the excluded events.
	const Bytes before = p.bytes ();
	// Moves what starts at 2 or later by 10, with the anchor excluded: the other note at 2 goes to
	// 12 and the one at 5 to 15, while the note at 0 lies before the time.
	IPtr<MShuffleMoveVCommand> fromTime = adoptPtr (new MShuffleMoveVCommand (p.list (p.trackA), anchor, 2, 10));
	ASSERT_TRUE (fromTime->execute ());
	EXPECT_EQ (anchor->getStart (), 2);
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{0, 1}, {2, 3}, {12, 13}, {15, 16}}));
	ASSERT_TRUE (fromTime->unexecute ());
	EXPECT_EQ (p.bytes (), before);
}

TEST (MRemoveRangePostCommand, DeletesTheRangeOfTheContainerAndUndoesExactly)
{
	Project p;
	p.put (p.trackA, new MTestNote (0, 2));
	p.put (p.trackA, new MTestNote (3, 3));
	p.put (p.trackA, new MTestNote (5, 1));
	p.put (p.trackA, new MTestNote (8, 1));
	IPtr<MEditContext> context = p.context (p.trackA);
	const Bytes before = p.bytes ();
	// The numbers are a start and a length, so the range is 4..8.5: 3..6 loses its tail, 5..6
	// disappears and 8..9 keeps 8.5..9. The temporary pointer lets go at the end of this
	// statement, so the undo below relies on the history holding the command.
	ASSERT_TRUE (adoptPtr (new MRemoveRangePostCommand (context.get (), 4, 4.5))->submit (u"Delete", p.root.get ()));
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{0, 2}, {3, 4}, {8.5, 9}}));
	const Bytes after = p.bytes ();
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (p.bytes (), before);
	ASSERT_TRUE (p.history ()->redo ());
	EXPECT_EQ (p.bytes (), after);

	// Without a context nothing is planned: void, no step.
	IPtr<MRemoveRangePostCommand> empty = adoptPtr (new MRemoveRangePostCommand (nullptr, 0, 10));
	EXPECT_FALSE (empty->submit (u"Delete", p.root.get ()));
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{0, 2}, {3, 4}, {8.5, 9}}));
}

// A cut whose pieces hold what the whole did leaves the node's visible
// change as it found it, so the track keeps what it plays; a cut that
// reshapes the content (a fade cut short, a piece dropped) is a visible
// change both ways, so the track collects its playback anew. (A split
// through an audio event's fade kept playing the whole event's fades.)
TEST (MSplitCommand, ACutThatReshapesTheContentIsAVisibleChange)
{
	const struct
	{
		const char* what;
		bool visible;
	} cases[] = {{"plain", false}, {"reshaped", true}, {"a piece dropped", true}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		const int32 row = int32 (&c - cases);
		Project p;
		ASSERT_TRUE (p.root->activate ());
		// The cast gives the inner choice a common pointer type, which the third class then
		// converts to.
		MTestNote* note = row == 0   ? new MTestNote (0, 10)
		                  : row == 1 ? static_cast<MTestNote*> (new ReshapedBySplit (0, 10))
		                             : new OnePieceSplit<MTestNote> (false, 0., 10.);
		p.put (p.trackA, note);
		IPtr<MEditContext> context = p.context (p.trackA);
		// Putting the note in may have marked the node already; the flags are cleared so that the
		// cut alone accounts for what is seen later.
		UpdateHandler::instance ()->flushDeferred (nullptr);
		MListNode* list = p.list (p.trackA);
		// Only the visible bit is looked at; other change bits may be set in any of the rows.
		ASSERT_EQ (list->getChanges () & MDataNode::kChildVisible, 0u);
		IPtr<MSplitCommand> split = adoptPtr (new MSplitCommand (note, context.get (), 4));
		ASSERT_TRUE (split->execute ());
		EXPECT_EQ ((list->getChanges () & MDataNode::kChildVisible) != 0, c.visible) << "the cut";
		// Without this flush the bit set by the cut could still stand, and the check after the
		// undo would pass whatever the undo did.
		UpdateHandler::instance ()->flushDeferred (nullptr);
		ASSERT_TRUE (split->unexecute ());
		EXPECT_EQ ((list->getChanges () & MDataNode::kChildVisible) != 0, c.visible) << "its undo";
		UpdateHandler::instance ()->flushDeferred (nullptr);
		ASSERT_TRUE (split->redoIt ());
		EXPECT_EQ ((list->getChanges () & MDataNode::kChildVisible) != 0, c.visible) << "its redo";
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
}
