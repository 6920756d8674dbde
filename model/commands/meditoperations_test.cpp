/*
 * Runs time, range, glue, move, mute and make-unique edits on small test projects and compares the
 * tracks with the expected event spans. An edit gets a preparer, which gathers commands, and a
 * context for one track; the track is read back once those commands have been committed or
 * executed. Table-driven tests hand their cases to a common runner that also undoes the edit and
 * compares the project's bytes, while others build their project by hand where locks, odd splits
 * or several tracks matter. The last test drives the same kind of edits through track actions that
 * walk the project tree.
 */
#include "model/data/meditmethods.h"

#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mtrackactions.h"
#include "objects/cmarray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace commandtest;

namespace {

MEditMethods& methods ()
{
	return MEditMethods::standard ();
}

// Takes its argument by value, so the caller's list keeps its order. Sorting both sides lets a
// case list its expected spans in any order, while duplicates still count.
Spans sorted (Spans s)
{
	std::sort (s.begin (), s.end ());
	return s;
}

/** Runs one edit on a fresh track holding the spans, commits it and checks
 * the outcome, then that undo gives back the stored bytes. */
struct EditCase
{
	const char* name;
	Spans events;
	std::function<bool (MCommandPreparer&, MContext&)> edit;
	// What the edit must return. An edit that is merely asked can answer true and still leave the
	// spans as they were.
	bool answer;
	Spans expected;
};

void runCases (const std::vector<EditCase>& cases)
{
	for (const EditCase& c : cases)
	{
		Project p;
		// Spans hold start and end, while newPart takes start and length: {3, 6} becomes newPart
		// (3, 3).
		for (auto [s, e] : c.events)
			p.put (p.trackA, newPart (s, e - s));
		IPtr<MEditContext> context = p.context (p.trackA);
		// Taken after the parts are placed and before the edit runs, so that it is the state undo
		// has to bring back.
		const Bytes before = p.bytes ();
		MCommandPreparer preparer (p.root.get ());
		EXPECT_EQ (c.edit (preparer, *context), c.answer) << c.name;
		// The result is not asserted because the table also holds edits that are refused or only
		// asked.
		preparer.commit (u"Edit");
		EXPECT_EQ (sorted (spans (p.list (p.trackA))), sorted (c.expected)) << c.name;
		// Undo is tried only for a case meant to change the track, and only when the commit left a
		// step to undo.
		if (c.expected != c.events && p.history ()->countUndoSteps () > 0)
		{
			// A failed ASSERT returns from runCases, so the remaining cases of that table are not
			// run.
			ASSERT_TRUE (p.history ()->undo ()) << c.name;
			EXPECT_EQ (p.bytes (), before) << c.name;
		}
	}
}

} // namespace

TEST (MEditMethods, TimeIsInsertedAndDeletedAcrossEvents)
{
	auto insert = [] (double t0, double length, bool keep) {
		// Captures by value, since the returned lambda is called after t0, length and keep have
		// gone out of scope. The spans are built inside it because they need the context of the
		// case being run.
		return [=] (MCommandPreparer& preparer, MContext& context) {
			MTransferSpans spans = MTransferSpans::fromSeconds (context, t0, length);
			return methods ().insertTime (preparer, context, spans, false, keep, nullptr);
		};
	};
	auto remove = [] (double start, double length, bool keep) {
		return [=] (MCommandPreparer& preparer, MContext& context) {
			return methods ().deleteTime (preparer, context, false, keep, nullptr, start, length);
		};
	};
	// Inserting 2 at 4 cuts {3, 6} into {3, 4} and {4, 6}, and the right piece moves to {6, 8};
	// {4, 5} starts right at the insert point and moves whole to {6, 7}. Deleting 4 to 8 leaves
	// {3, 4} of {3, 7}, while {7, 10} keeps 8 to 10, which closes up to {4, 6}. {2.5, 9} spans the
	// whole gap and so leaves two pieces, {2.5, 4} and {4, 5}. In these cases keep does not alter
	// the resulting positions.
	runCases ({
	    {"insert: before stays, across is cut, at and after move", {{0, 2}, {3, 6}, {4, 5}, {10, 11}}, insert (4, 2, false),
	     true, {{0, 2}, {3, 4}, {6, 8}, {6, 7}, {12, 13}}},
	    {"insert with keep", {{3, 6}, {10, 11}}, insert (4, 2, true), true, {{3, 4}, {6, 8}, {12, 13}}},
	    {"insert nothing", {{3, 6}}, insert (4, 0, false), false, {{3, 6}}},
	    {"delete: inside goes, edges keep their outer pieces, later ones close the gap",
	     {{0, 2}, {3, 7}, {5, 6}, {7, 10}, {12, 13}, {2.5, 9}}, remove (4, 4, false), true,
	     {{0, 2}, {3, 4}, {4, 6}, {8, 9}, {2.5, 4}, {4, 5}}},
	    {"delete with keep", {{12, 13}}, remove (4, 4, true), true, {{8, 9}}},
	    {"delete nothing", {{12, 13}}, remove (4, 0, false), false, {{12, 13}}},
	});
}

// The range and time edits cut events in two and take both pieces: an
// event whose cut hands out one (an audio event cut inside a crossfade)
// stays whole, and nothing else of the track is lost. (The missing piece was
// called on: Delete, Delete Time and Insert Silence over a crossfade
// crashed.)
TEST (MEditMethods, ACutHandingOutOnePieceLeavesTheEventWhole)
{
	using Edit = std::function<bool (MCommandPreparer&, MContext&)>;
	// The range 4 to 6 lies inside the event 0 to 10, so both of its edges fall within the event.
	const Edit deleteRange = [] (MCommandPreparer& preparer, MContext& context) {
		return methods ().deleteRange (preparer, context, false, nullptr, false, 4, 2);
	};
	// Starts before the event and ends at 4, so only the end of the range falls inside it.
	const Edit deleteHead = [] (MCommandPreparer& preparer, MContext& context) {
		return methods ().deleteRange (preparer, context, false, nullptr, false, -1, 5);
	};
	const Edit deleteTime = [] (MCommandPreparer& preparer, MContext& context) {
		return methods ().deleteTime (preparer, context, false, false, nullptr, 4, 2);
	};
	const Edit insertTime = [] (MCommandPreparer& preparer, MContext& context) {
		return methods ().insertTime (preparer, context, MTransferSpans::fromSeconds (context, 4, 2), false, false,
		                              nullptr);
	};
	const struct
	{
		const char* name;
		const Edit& edit;
	} edits[] = {{"delete a range inside", deleteRange},
	             {"delete a range over the start", deleteHead},
	             {"delete time inside", deleteTime},
	             {"insert time inside", insertTime}};
	// Each edit runs twice, once with the right piece missing and once with the left, because an
	// edit may depend on either one.
	for (const auto& e : edits)
		for (bool dropLeft : {false, true})
		{
			Project p;
			IPtr<MPartNode> node = adoptPtr (new MPartNode (nullptr));
			p.put (p.trackA, new OnePieceSplit<MTestPart> (dropLeft, 0., 10., node.get ()));
			IPtr<MEditContext> context = p.context (p.trackA);
			MCommandPreparer preparer (p.root.get ());
			// The answer is ignored here; what counts is that the event still spans 0 to 10 after
			// the commit.
			e.edit (preparer, *context);
			preparer.commit (u"Edit");
			EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{0, 10}})) << e.name << (dropLeft ? ", left dropped" : "");
		}
}

TEST (MEditMethods, InsertingTimeStopsAtLockedEventsAndChecksWithoutPreparing)
{
	Project p;
	MTestPart* across = p.put (p.trackA, newPart (3, 3));
	MTestPart* after = p.put (p.trackA, newPart (8, 1));
	IPtr<MEditContext> context = p.context (p.trackA);
	// The insert point 4 falls inside the first part, 3 to 6, which has to be cut, and before the
	// second, 8 to 9, which has to move. A lock on the first or a position lock on the second is
	// therefore enough to refuse the insert.
	const MTransferSpans spans = MTransferSpans::fromSeconds (*context, 4, 2);
	const struct
	{
		uint32 acrossFlags, afterFlags;
		bool check, answer;
	} cases[] = {
	    {0, 0, true, true},
	    {MEvent::kLocked, 0, true, false},
	    {MEvent::kLocked, 0, false, false},
	    {0, MEvent::kPositionLocked, false, false},
	    {0, 0, false, true},
	};
	// The cases share both parts and none commits its preparer. The one that really prepares an
	// insert comes last.
	for (const auto& c : cases)
	{
		// Sets both flags anew for every case, so a lock from the case before does not carry over.
		across->setFlags (c.acrossFlags);
		after->setFlags (c.afterFlags);
		MCommandPreparer preparer (p.root.get ());
		EXPECT_EQ (methods ().insertTime (preparer, *context, spans, c.check, false, nullptr), c.answer);
		if (c.check)
		{
			EXPECT_TRUE (preparer.isEmpty ());
		}
	}
}

TEST (MEditMethods, RangesAreCroppedCutTrimmedAndGlued)
{
	// The range runs from s to s + l, here 2 to 6. {1, 4} is trimmed to {2, 4} and {0, 10} to {2,
	// 6}, but {0, 1} and {7, 8} do not touch the range and stay rather than being removed.
	auto crop = [] (double s, double l) {
		return [=] (MCommandPreparer& preparer, MContext& context) {
			return methods ().cropToRange (preparer, context, false, nullptr, s, l);
		};
	};
	// Cuts at s and at s + l. With 4 and 4, {0, 10} falls into {0, 4}, {4, 8} and {8, 10}; a
	// length of 0 makes both edges one point and gives a single cut, and a negative length is
	// refused.
	auto split = [] (double s, double l) {
		return [=] (MCommandPreparer& preparer, MContext& context) {
			return methods ().splitRange (preparer, context, false, false, nullptr, s, l);
		};
	};
	// Asked first, as a menu entry asks: yes only where the split cuts.
	auto canSplit = [] (double s, double l) {
		return [=] (MCommandPreparer& preparer, MContext& context) {
			return methods ().splitRange (preparer, context, true, false, nullptr, s, l);
		};
	};
	// Looks the event up through the context when the edit runs, because runCases creates the
	// events afresh for each case.
	auto trim = [] (bool startEdit, double time, int32 index = 0) {
		return [=] (MCommandPreparer& preparer, MContext& context) {
			return methods ().trimToTime (preparer, startEdit, context.getDataNode ()->childAt (index), context, false, time);
		};
	};
	// A trim within 0.00005 of either edge is refused, as is one outside the event, so no sliver
	// or empty event is left behind.
	runCases ({
	    {"crop", {{0, 1}, {1, 4}, {3, 10}, {0, 10}, {7, 8}}, crop (2, 4), true, {{0, 1}, {2, 4}, {3, 6}, {2, 6}, {7, 8}}},
	    {"cut at a point: once per event across it", {{0, 10}, {2, 3}, {5, 6}}, split (5, 0), true,
	     {{0, 5}, {5, 10}, {2, 3}, {5, 6}}},
	    {"cut a range", {{0, 10}, {3, 5}, {6, 9}}, split (4, 4), true,
	     {{0, 4}, {4, 8}, {8, 10}, {3, 4}, {4, 5}, {6, 8}, {8, 9}}},
	    {"negative range", {{0, 10}}, split (4, -1), false, {{0, 10}}},
	    {"asked: a point inside", {{0, 10}}, canSplit (5, 0), true, {{0, 10}}},
	    {"asked: a point on the start or end cuts nothing", {{0, 10}, {10, 20}}, canSplit (10, 0), false,
	     {{0, 10}, {10, 20}}},
	    {"asked: a range whose edges are the event's", {{0, 10}}, canSplit (0, 10), false, {{0, 10}}},
	    {"asked: a range ending inside", {{5, 10}}, canSplit (0, 7), true, {{5, 10}}},
	    {"trim start", {{10, 20}}, trim (true, 15), true, {{15, 20}}},
	    {"trim end", {{10, 20}}, trim (false, 15), true, {{10, 15}}},
	    {"trim near the start", {{10, 20}}, trim (true, 10.00005), false, {{10, 20}}},
	    {"trim near the end", {{10, 20}}, trim (false, 19.99995), false, {{10, 20}}},
	    {"trim outside", {{10, 20}}, trim (true, 25), false, {{10, 20}}},
	});
}

TEST (MEditMethods, GluingReplacesOnlyWhatWasMerged)
{
	Project p;
	MTestPart* a = p.put (p.trackA, newPart (0, 2));
	MTestPart* b = p.put (p.trackA, newPart (2, 2));
	MTestNote* note = p.put (p.trackA, new MTestNote (5, 1));
	IPtr<MEditContext> context = p.context (p.trackA);
	const Bytes before = p.bytes ();
	{
		// The second cannot be merged with the first: nothing happens.
		CmArray list;
		list.add (a), list.add (note), list.add (b);
		MCommandPreparer preparer (p.root.get ());
		EXPECT_FALSE (methods ().glueEvents (preparer, list, *context, false));
		EXPECT_TRUE (preparer.isEmpty ());
	}
	{
		// The walk stops at the note: the parts become one, the note stays.
		CmArray list;
		list.add (a), list.add (b), list.add (note);
		MCommandPreparer preparer (p.root.get ());
		EXPECT_TRUE (methods ().glueEvents (preparer, list, *context, true));
		ASSERT_TRUE (preparer.commit (u"Glue"));
	}
	// The parts 0 to 2 and 2 to 4 touch and become 0 to 4. The spans are compared unsorted, so the
	// order on the track counts too.
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{0, 4}, {5, 6}}));
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (p.bytes (), before);
}

TEST (MEditMethods, EdgesMoveOrSizeAndSmallEditsBecomeCommands)
{
	Project p;
	MTestPart* part = p.put (p.trackA, newPart (10, 10));
	IPtr<MEditContext> context = p.context (p.trackA);
	const struct
	{
		// As the table uses it, the lowest bit picks the end instead of the start, and the next
		// bit picks sizing instead of moving. For this part both give the same spans: a start
		// taken to 12 leaves the end at 20.
		int32 flags;
		double time;
		bool answer;
		double start, end;
	} cases[] = {
	    {0, 12, true, 12, 20},  // move the start
	    {2, 12, true, 12, 20},  // size the start
	    {1, 25, true, 10, 25},  // move the end
	    {3, 25, true, 10, 25},  // size the end
	    {0, 10, false, 10, 20}, // already there
	    {3, 20, false, 10, 20},
	};
	for (const auto& c : cases)
	{
		MCommandPreparer preparer (p.root.get ());
		EXPECT_EQ (methods ().moveOrSizeEvent (c.flags, part, *context, preparer, c.time), c.answer) << c.flags;
		// Executes the commands directly instead of committing them, so the case can be taken back
		// through the macro below.
		preparer.execute ();
		EXPECT_EQ (part->getStart (), c.start) << c.flags;
		EXPECT_EQ (part->getEnd (), c.end) << c.flags;
		if (c.answer)
		{
			// Returns the shared part to 10 to 20, which the next case starts from.
			preparer.getMacro ()->unexecute ();
		}
	}

	// Muting and making the node unique are gathered in one preparer and take effect with a single
	// commit.
	MCommandPreparer preparer (p.root.get ());
	EXPECT_TRUE (methods ().setMuted (preparer, *context, part, true));
	EXPECT_TRUE (methods ().canMakeNodeUnique (part));
	// Remembered before the edit, to show after the commit that the part points to a different
	// node.
	MDataNode* shared = part->getChildNode ();
	EXPECT_TRUE (methods ().makeNodeUnique (preparer, *context, part));
	ASSERT_TRUE (preparer.commit (u"Edit"));
	EXPECT_TRUE (part->isMuted ());
	EXPECT_NE (part->getChildNode (), shared);
	// Adds the lock to the flags already set. From here on muting, making unique and editing are
	// all refused.
	part->setFlags (part->getFlags () | MEvent::kLocked);
	EXPECT_FALSE (methods ().setMuted (preparer, *context, part, false));
	EXPECT_FALSE (methods ().canMakeNodeUnique (part));
	EXPECT_FALSE (methods ().isEditable (part));
}

TEST (MTrackAction, RunsOverEveryTrackAndStopsAsTold)
{
	Project p;
	p.put (p.trackA, newPart (5, 1));
	p.put (p.trackB, newPart (6, 1));
	{
		MCommandPreparer preparer (p.root.get ());
		MInsertTimeAction action (preparer, 4, 2, false, true);
		// True means the walk reached its end: a real edit goes on to the next track even after
		// one that succeeded.
		EXPECT_TRUE (p.root->traverse (action, true, true));
		EXPECT_TRUE (action.getLastResult ());
		ASSERT_TRUE (preparer.commit (u"Insert Time"));
	}
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{7, 8}}));
	EXPECT_EQ (spans (p.list (p.trackB)), (Spans {{8, 9}}));

	// A check over tracks that all answer false visits every one.
	{
		MCommandPreparer preparer (p.root.get ());
		MDeleteRangeAction check (preparer, 100, 1, true, false);
		EXPECT_TRUE (p.root->traverse (check, true, true));
		EXPECT_FALSE (check.getLastResult ());
		// The range 7 to 8 meets the part on the first track, so this check stops there, and
		// traverse returns false although the check itself answers true.
		MDeleteRangeAction found (preparer, 7, 1, true, false);
		EXPECT_FALSE (p.root->traverse (found, true, true)) << "stops at the first track that answers";
		EXPECT_TRUE (found.getLastResult ());
	}
	// A locked track is passed over.
	p.trackB->setEditLock (4);
	{
		MCommandPreparer preparer (p.root.get ());
		MDeleteTimeAction action (preparer, 0, 2, false, true);
		EXPECT_TRUE (p.root->traverse (action, true, true));
		ASSERT_TRUE (preparer.commit (u"Delete Time"));
	}
	// Deleting 0 to 2 moves the first track's part from 7 back to 5. The locked track keeps 8 to
	// 9, and passing over it did not end the walk.
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{5, 6}}));
	EXPECT_EQ (spans (p.list (p.trackB)), (Spans {{8, 9}}));
}
