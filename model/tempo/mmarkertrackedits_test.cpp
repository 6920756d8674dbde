/*
 * Runs the marker track's edits against a real root and compares the resulting marker starts and
 * ends with worked numbers. Each test fills a rig with markers, takes an edit context for its
 * track, and lets an edit method or a traversing action put commands into a preparer. The prepared
 * edits change the track at the commit, which is why the tests look at the answer and the preparer
 * first and at the markers after it. Undo, and in some tests redo, then has to bring back the
 * recorded spans as one step.
 */
#include "model/tempo/mmarkertrack.h"

#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mtrackactions.h"
#include "model/context/meditcontext.h"
#include "model/data/mstartblocks.h"
#include "model/modelarchive_testsupport.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

using Spans = std::vector<std::pair<double, double>>; // start, end of every marker in track order

// A root with one marker track in its track list, built anew for each test or case so that no
// marker or undo step carries over. Markers go straight into the track's node and not through a
// preparer, so filling the rig leaves no step that an undo could hit.
struct MarkerEditRig
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MMarkerTrackEvent> track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Markers"));

	MarkerEditRig () { root->getTrackList ()->insertChild (track.get ()); }
	~MarkerEditRig ()
	{
		// The track leaves the list and the pending updates run while both members are still
		// alive; the members are released after this body, the track before the root.
		root->getTrackList ()->removeChild (track.get ());
		root->applyPendingUpdates ();
	}
	MMarkerEvent* add (MMarkerEvent* marker)
	{
		// The track orders its children by start, not by insertion: a cycle marker added last at 4
		// comes before the position marker at 5. Tests that need a certain marker later keep the
		// pointer returned here.
		track->getChildNode ()->insertChild (marker);
		return marker;
	}
	MMarkerEvent* position (double at, int32 id = 0) { return add (new MMarkerEvent (at, u"", id)); }
	// Takes an end where the constructor wants a length: cycle (4, 8) makes a marker of length 4.
	MMarkerEvent* cycle (double at, double end, int32 id = 0) { return add (new MRangeMarkerEvent (at, end - at, u"", id)); }
	IPtr<MEditContext> context () { return IPtr<MEditContext>::adopt (root->createEditContext (track.get (), true)); }
	// A position marker has length 0 and so shows as a pair of equal numbers, such as {5, 5}.
	Spans spans () const
	{
		Spans out;
		for (int32 i = 0; i < track->countMarkers (); i++)
		{
			MMarkerEvent* m = track->markerAt (i);
			out.emplace_back (m->getStart (), m->getStart () + m->getLength ());
		}
		return out;
	}
};

MEditMethods& markerMethods () { return MMarkerTrackEditMethods::instance (); }

} // namespace

TEST (MarkerTrackEdits, InsertedAndDeletedTimeMovesMarkersAndSizesCycleMarkersWhole)
{
	using Edit = std::function<bool (MCommandPreparer&, MContext&)>;
	// With no accessor given, insertTime walks the track's own list, the path that can move whole
	// blocks.
	auto insert = [] (double at, double length, bool keep) -> Edit {
		return [=] (MCommandPreparer& preparer, MContext& context) {
			return markerMethods ().insertTime (preparer, context, MTransferSpans::fromSeconds (context, at, length), false,
			                              keep, nullptr);
		};
	};
	auto remove = [] (double at, double length, bool keep) -> Edit {
		return [=] (MCommandPreparer& preparer, MContext& context) {
			return markerMethods ().deleteTime (preparer, context, false, keep, nullptr, at, length);
		};
	};
	// Insert (5, 2) moves the marker at 5, since a start on the insertion point counts as after
	// it, and 4 to 8 grows to 4 to 10. Delete (3, 1.5) cuts 3 to 4.5: the cycle marker from 4
	// starts at the cut and keeps the 3.5 after 4.5, giving 3 to 6.5, while 5 moves back to 3.5.
	const struct
	{
		const char* name;
		Spans cycles;
		Edit edit;
		// What the edit method returns; false here goes with a length of 0, which is refused
		// before a marker is read.
		bool answer;
		Spans expected;
	} cases[] = {
	    // Position markers at 1, 5 and 10 beside the cycle markers of each case.
	    {"insert with keep", {{4, 8}}, insert (5, 2, true), true, {{1, 1}, {4, 10}, {7, 7}, {12, 12}}},
	    {"insert without keep", {{4, 8}}, insert (5, 2, false), true, {{1, 1}, {4, 10}, {7, 7}, {12, 12}}},
	    {"insert before everything", {{4, 8}}, insert (0, 1, true), true, {{2, 2}, {5, 9}, {6, 6}, {11, 11}}},
	    {"delete: inside goes, later moves back, the cycle ends at the cut", {{4, 8}}, remove (5, 2, true), true,
	     {{1, 1}, {4, 6}, {8, 8}}},
	    {"delete into a cycle's start", {{4, 8}}, remove (3, 1.5, false), true, {{1, 1}, {3, 6.5}, {3.5, 3.5}, {8.5, 8.5}}},
	    {"delete inside a cycle shrinks it once", {{2, 12}}, remove (6, 2, true), true, {{1, 1}, {2, 10}, {5, 5}, {8, 8}}},
	    {"delete a whole cycle", {{6, 7}}, remove (5.5, 2, true), true, {{1, 1}, {5, 5}, {8, 8}}},
	    {"nothing to insert", {{4, 8}}, insert (5, 0, true), false, {{1, 1}, {4, 8}, {5, 5}, {10, 10}}},
	    {"nothing to delete", {{4, 8}}, remove (5, 0, true), false, {{1, 1}, {4, 8}, {5, 5}, {10, 10}}},
	};
	for (const auto& c : cases)
	{
		MarkerEditRig rig;
		rig.position (1);
		rig.position (5);
		rig.position (10);
		for (auto [s, e] : c.cycles)
			rig.cycle (s, e);
		const Spans before = rig.spans ();
		IPtr<MEditContext> context = rig.context ();
		ASSERT_TRUE (context) << c.name;
		MCommandPreparer preparer (rig.root.get ());
		EXPECT_EQ (c.edit (preparer, *context), c.answer) << c.name;
		// The zero-length cases prepare no command, so there is nothing to commit and, further
		// down, no step to undo.
		if (!preparer.isEmpty ())
		{
			ASSERT_TRUE (preparer.commit (u"Edit")) << c.name;
		}
		EXPECT_EQ (rig.spans (), c.expected) << c.name;
		if (c.expected != before)
		{
			ASSERT_TRUE (rig.root->getActionProcessor ()->undo ()) << c.name;
			EXPECT_EQ (rig.spans (), before) << c.name << ": one undo step";
		}
	}
}

TEST (MarkerTrackEdits, ALockedMarkerRefusesBeforeAnythingIsPreparedAndChecksPrepareNothing)
{
	MarkerEditRig rig;
	rig.position (1);
	// One marker lies behind the insert at 5 and the cycle marker lies across it, so the walk
	// meets the cycle marker first. With the late one locked, the cycle marker's length command
	// has already been gathered when the refusal comes, and it must still not reach the preparer.
	MMarkerEvent* late = rig.position (10);
	MMarkerEvent* cycle = rig.cycle (4, 8);
	IPtr<MEditContext> context = rig.context ();
	const MTransferSpans spans = MTransferSpans::fromSeconds (*context, 5, 2);
	const struct
	{
		MMarkerEvent* locked;
		int32 lock; // 1 position, 4 everything
		bool check;
		bool answer;
	} cases[] = {
	    {nullptr, 0, true, true},
	    {late, 1, false, false},
	    {late, 1, true, true}, // a check answers at the first marker met
	    {cycle, 4, false, true}, // a marker that cannot move is passed over
	    {nullptr, 0, false, true},
	};
	for (const auto& c : cases)
	{
		// The cases share the markers, so each starts by clearing the last one's lock. Nothing is
		// committed here, so the positions stay as they were too.
		late->setEditLock (0);
		cycle->setEditLock (0);
		if (c.locked)
			c.locked->setEditLock (c.lock);
		MCommandPreparer preparer (rig.root.get ());
		EXPECT_EQ (markerMethods ().insertTime (preparer, *context, spans, c.check, true, nullptr), c.answer);
		// Commands are expected in just one situation: a real edit that was accepted.
		EXPECT_EQ (preparer.isEmpty (), c.check || !c.answer) << "a refusal leaves nothing to commit";
	}
	// A check of a deletion: true only when something lies at or after the range.
	MCommandPreparer preparer (rig.root.get ());
	// Deleting 2 to 3 finds the cycle marker at 4 behind the range. Deleting 20 to 21 finds
	// nothing to move, remove or resize, and the check ends false.
	EXPECT_TRUE (markerMethods ().deleteTime (preparer, *context, true, true, nullptr, 2, 1));
	EXPECT_FALSE (markerMethods ().deleteTime (preparer, *context, true, true, nullptr, 20, 1));
	EXPECT_TRUE (preparer.isEmpty ());
}

TEST (MarkerTrackEdits, MarkersComingInAreNumberedAndTheTrackAnswersItsMethods)
{
	MarkerEditRig rig;
	// Position and cycle markers are numbered separately: with positions 1 and 2 and cycle 1
	// taken, the next free numbers are 3 and 2.
	rig.position (1, 1);
	rig.position (2, 2);
	rig.cycle (3, 4, 1);
	IPtr<MEditContext> context = rig.context ();
	EXPECT_EQ (rig.track->getEditMethods (), &markerMethods ());

	// The new event is not put into the track, so number 3 stays free and the fresh marker below
	// gets it as well.
	IPtr<MEvent> made = IPtr<MEvent>::adopt (markerMethods ().createEvent (*context));
	ASSERT_TRUE (FCast<MMarkerEvent> (made.get ()));
	EXPECT_EQ (FCast<MMarkerEvent> (made.get ())->getId (), 3);

	// An id of 0 means not yet numbered; adoptEvent fills it in and leaves any other id, such as
	// 5, alone. It does not insert the marker, so these can live on the stack.
	MMarkerEvent fresh (5, u"", 0), numbered (5, u"", 5);
	MRangeMarkerEvent freshCycle (5, 1, u"", 0);
	EXPECT_TRUE (markerMethods ().adoptEvent (*context, &fresh));
	EXPECT_TRUE (markerMethods ().adoptEvent (*context, &numbered));
	EXPECT_TRUE (markerMethods ().adoptEvent (*context, &freshCycle));
	EXPECT_EQ (fresh.getId (), 3);
	EXPECT_EQ (numbered.getId (), 5);
	EXPECT_EQ (freshCycle.getId (), 2);

	// Starts less than 1e-4 apart count as the same place: 2.00001 matches the marker at 2, while
	// 2.1 does not.
	EXPECT_TRUE (MMarkerTrackEditMethods::hasPositionMarkerAt (rig.track.get (), 2.00001));
	EXPECT_FALSE (MMarkerTrackEditMethods::hasPositionMarkerAt (rig.track.get (), 3)) << "a cycle marker's start";
	EXPECT_FALSE (MMarkerTrackEditMethods::hasPositionMarkerAt (rig.track.get (), 2.1));
}

TEST (MarkerTrackEdits, ATimeActionOverTheProjectMovesTheMarkerTrackInOneStep)
{
	MarkerEditRig rig;
	rig.position (5);
	rig.cycle (2, 8);
	MCommandPreparer preparer (rig.root.get ());
	MInsertTimeAction action (preparer, 3, 1, false, true);
	// The traversal reaches the track through the root and only prepares; the markers move at the
	// commit.
	rig.root->traverse (action, true, true);
	ASSERT_TRUE (preparer.commit (u"Insert Time"));
	EXPECT_EQ (rig.spans (), (Spans{{2, 9}, {6, 6}})) << "the cycle marker grows whole, never cut";
	ASSERT_TRUE (rig.root->getActionProcessor ()->undo ());
	EXPECT_EQ (rig.spans (), (Spans{{2, 8}, {5, 5}}));
}

TEST (MarkerTrackEdits, InsertedTimeKeepsTheOrderAroundAMarkerThatStays)
{
	// Markers moved where they stand in one command must not pass one that
	// stays: with one that cannot move, they are sorted in again.
	for (bool pinned : {false, true})
	{
		MarkerEditRig rig;
		for (double at : {1., 5., 6., 10.})
			rig.position (at);
		// Index 2 is the marker at 6. When pinned, the one at 5 moves to 7 and passes it, so the
		// order becomes 1, 6, 7, 12.
		rig.track->markerAt (2)->setMovable (!pinned);
		IPtr<MEditContext> context = rig.context ();
		MCommandPreparer preparer (rig.root.get ());
		ASSERT_TRUE (markerMethods ().insertTime (preparer, *context, MTransferSpans::fromSeconds (*context, 5, 2), false,
		                                          true, nullptr));
		ASSERT_TRUE (preparer.commit (u"Insert Time"));
		EXPECT_EQ (rig.spans (), pinned ? (Spans{{1, 1}, {6, 6}, {7, 7}, {12, 12}})
		                                : (Spans{{1, 1}, {7, 7}, {8, 8}, {12, 12}}));
		ASSERT_TRUE (rig.root->getActionProcessor ()->undo ());
		EXPECT_EQ (rig.spans (), (Spans{{1, 1}, {5, 5}, {6, 6}, {10, 10}}));
		ASSERT_TRUE (rig.root->getActionProcessor ()->redo ());
		EXPECT_EQ (rig.spans ().back (), (std::pair<double, double> (12, 12)));
	}
}

TEST (MarkerTrackEdits, TimeInsertedOverManyMarkersMovesThemByBlocksAndUndoesToTheBit)
{
	// Enough markers for many blocks, at starts that sums do not give back
	// exactly, and cycle markers among them: inserts at several places,
	// then every undo and redo gives back the starts exactly; the stored
	// track equals one whose markers were placed there directly.
	MarkerEditRig rig;
	// Starts are 0.1 apart and cycle markers 0.45 long, so an insert can fall inside one: the one
	// for i = 28 runs from about 3.133 to 3.583 and grows by 0.7 at the insert at 3.3.
	for (int32 i = 0; i < 1000; i++)
		if (i % 7 == 0)
			rig.cycle (i * 0.1 + 1. / 3., i * 0.1 + 1. / 3. + 0.45, i + 1);
		else
			rig.position (i * 0.1 + 1. / 3., i + 1);
	// Without start blocks each marker would be visited singly, and the test would pass without
	// trying the block moves.
	ASSERT_NE (FCast<MListNode> (rig.track->getChildNode ())->getStartBlocks (), nullptr);
	// Entry i holds the spans after i inserts, entry 0 the untouched track; the undo and redo
	// loops below index it that way.
	std::vector<Spans> states {rig.spans ()};
	for (auto [at, length] : {std::pair {10.05, 0.3}, std::pair {3.3, 0.7}, std::pair {77.7, 1. / 3.}})
	{
		MCommandPreparer preparer (rig.root.get ());
		MInsertTimeAction action (preparer, at, length, false, true);
		rig.root->traverse (action, true, true);
		ASSERT_TRUE (preparer.commit (u"Insert Time"));
		rig.root->applyPendingUpdates ();
		const Spans before = states.back (), after = rig.spans ();
		ASSERT_EQ (after.size (), before.size ());
		for (size_t i = 0; i < after.size (); i++)
		{
			// The same bounds as insertTime: a start on the insertion point moves, an end on it
			// does not grow. The sums are compared within 1e-9, whereas undo and redo must match
			// exactly.
			const bool moves = before[i].first >= at;
			const bool grows = !moves && before[i].second > at;
			ASSERT_NEAR (after[i].first, before[i].first + (moves ? length : 0.), 1e-9) << i;
			ASSERT_NEAR (after[i].second, before[i].second + (moves || grows ? length : 0.), 1e-9) << i;
		}
		states.push_back (after);
	}
	for (size_t i = states.size () - 1; i > 0; i--)
	{
		ASSERT_TRUE (rig.root->getActionProcessor ()->undo ());
		ASSERT_EQ (rig.spans (), states[i - 1]) << "undo " << i;
	}
	for (size_t i = 1; i < states.size (); i++)
	{
		ASSERT_TRUE (rig.root->getActionProcessor ()->redo ());
		ASSERT_EQ (rig.spans (), states[i]) << "redo " << i;
	}

	// Built from the final starts, lengths and ids with no edit ever run, so equal bytes show that
	// the moves leave no trace in what is stored.
	MarkerEditRig direct;
	for (int32 i = 0; i < rig.track->countMarkers (); i++)
	{
		MMarkerEvent* marker = rig.track->markerAt (i);
		if (marker->isCycleMarker ())
			direct.add (new MRangeMarkerEvent (marker->getStart (), marker->getLength (), u"", marker->getId ()));
		else
			direct.position (marker->getStart (), marker->getId ());
	}
	EXPECT_EQ (storeBigEndian (rig.track->getChildNode ()), storeBigEndian (direct.track->getChildNode ()));
}

TEST (MarkerTrackEdits, AHeldMarkerFarBehindTheInsertIsFoundPastWholeBlocks)
{
	// Blocks moved whole must not pass a marker that cannot move or is
	// locked in place: one that cannot move keeps its place and the others
	// are sorted in around it; one locked in place refuses the insert.
	for (int32 hold : {0, 1, 2})
	{
		MarkerEditRig rig;
		for (int32 i = 0; i < 600; i++)
			rig.position (i * 0.5, i + 1);
		// Marker 500 stands at 250, far from the first moved marker at 10, so the walk has passed
		// over many markers before it gets there.
		MMarkerEvent* held = rig.track->markerAt (500);
		if (hold == 1)
			held->setMovable (false);
		else if (hold == 2)
			held->setEditLock (1);
		const Spans before = rig.spans ();
		IPtr<MEditContext> context = rig.context ();
		MCommandPreparer preparer (rig.root.get ());
		const bool prepared = markerMethods ().insertTime (preparer, *context, MTransferSpans::fromSeconds (*context, 10, 2),
		                                                   false, true, nullptr);
		if (hold == 2)
		{
			EXPECT_FALSE (prepared);
			EXPECT_TRUE (preparer.isEmpty ()) << "nothing prepared before the locked marker is met";
			continue;
		}
		ASSERT_TRUE (prepared);
		ASSERT_TRUE (preparer.commit (u"Insert Time"));
		Spans expected;
		for (size_t i = 0; i < before.size (); i++)
		{
			const double at = before[i].first;
			// The end is a placeholder of 0 until after the sort, so the order rests on the starts
			// alone.
			expected.emplace_back (at >= 10 && (hold == 0 || i != 500) ? at + 2 : at, 0);
		}
		// With marker 500 held at 250, the ones from 248.5 to 249.5 move past it, and the one from
		// 248 lands on 250 beside it. Both then have the same span, so their order does not affect
		// the comparison.
		std::sort (expected.begin (), expected.end ());
		for (auto& span : expected)
			span.second = span.first;
		EXPECT_EQ (rig.spans (), expected) << "hold " << hold;
		ASSERT_TRUE (rig.root->getActionProcessor ()->undo ());
		EXPECT_EQ (rig.spans (), before);
	}
}
