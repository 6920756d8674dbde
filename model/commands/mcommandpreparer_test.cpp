/*
 * Runs the preparer against small projects of two or three test notes and checks three things: the
 * spans a committed edit leaves, the edits that must leave the preparer empty, and that undo
 * restores the project byte for byte. A test fills a preparer with model operations, commits it
 * under a title and then reads the lists and the history. Nothing in the model moves until that
 * commit, so the state taken beforehand is what undo has to reproduce. Most tests build a fresh
 * project for each case, because flags, groups and history steps would otherwise leak into the
 * next one.
 */
#include "model/commands/mcommandpreparer.h"

#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/parts/mvirtualgroup.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

// Gives an empty string when there is nothing to undo, so a missing step fails the title
// comparison instead of dereferencing null.
std::u16string undoTitle (Project& p)
{
	GAction* action = p.history ()->getUndoAction ();
	return action ? std::u16string (action->getTitle ().text16 ()) : u"";
}

} // namespace

TEST (MCommandPreparer, AnEditBecomesOneTitledStepThatUndoesExactly)
{
	Project p;
	MTestNote* a = p.put (p.trackA, new MTestNote (0, 2));
	MTestNote* b = p.put (p.trackA, new MTestNote (4, 2));
	IPtr<MEditContext> context = p.context (p.trackA);
	// Taken after the notes are placed, so it is the state that undoing the edit must reach, not
	// an empty project.
	const Bytes before = p.bytes ();
	{
		MCommandPreparer preparer (p.root.get ());
		preparer.moveEventInside (a, context.get (), 0, -1, 7);
		preparer.sizeEnd (b, context.get (), 5, nullptr);
		// The new note is passed with the reference it was created with, which the insert command
		// takes over; the test must not release it.
		preparer.insertEvent (new MTestNote (9, 1), context.get (), true);
		ASSERT_TRUE (preparer.commit (u"Edit"));
		EXPECT_TRUE (preparer.isEmpty ()) << "the preparer can be filled again";
		EXPECT_FALSE (preparer.commit (u"Again")) << "nothing added since";
	}
	// a keeps its length of 2 and lands at 7 to 9, b shrinks from 4 to 6 down to 4 to 5, and the
	// new note follows at 9 to 10.
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{4, 5}, {7, 9}, {9, 10}}));
	EXPECT_EQ (p.history ()->countUndoSteps (), 1);
	EXPECT_EQ (undoTitle (p), u"Edit");
	const Bytes after = p.bytes ();
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (p.bytes (), before);
	ASSERT_TRUE (p.history ()->redo ());
	EXPECT_EQ (p.bytes (), after);

	// Abandoned, a preparer changes nothing; only post-commands make a step too.
	p.wait ();
	{
		MCommandPreparer abandoned (p.root.get ());
		abandoned.moveEventInside (a, context.get (), 0, -1, 20);
	}
	EXPECT_EQ (p.bytes (), after);
	MCommandPreparer postOnly (p.root.get ());
	// The main macro stays empty here, so the commit has to pick up the post macro alone; b goes
	// from 4 to 5.
	postOnly.addPostCommand (new MShuffleMoveCommand (p.list (p.trackA), b, 1, 1));
	ASSERT_TRUE (postOnly.commit (u"Later"));
	EXPECT_EQ (undoTitle (p), u"Later");
	EXPECT_EQ (b->getStart (), 5);
}

TEST (MCommandPreparer, SplitsAreRefusedAtAndNearTheEdges)
{
	Project p;
	MTestNote* note = p.put (p.trackA, new MTestNote (10, 10));
	IPtr<MEditContext> context = p.context (p.trackA);
	// The refused margin is 1e-4 s on both sides: 10.00005 lies 0.00005 behind the start and is
	// refused, while 10.00015 lies 0.00015 behind it and is accepted.
	const struct
	{
		double time;
		bool accepted;
	} cases[] = {{10, false}, {10.00005, false}, {9, false}, {20, false}, {19.99995, false}, {21, false},
	             {10.00015, true}, {15, true}};
	for (const auto& c : cases)
	{
		// A new preparer for each time, so that isEmpty speaks of this one split and not of an
		// earlier accepted one.
		MCommandPreparer preparer (p.root.get ());
		EXPECT_EQ (preparer.splitEvent (note, context.get (), c.time) != nullptr, c.accepted) << c.time;
		EXPECT_EQ (preparer.isEmpty (), !c.accepted) << c.time;
	}
	note->setEditLock (4);
	MCommandPreparer locked (p.root.get ());
	// 15 was accepted above for the same note, so only the lock can cause the null.
	EXPECT_EQ (locked.splitEvent (note, context.get (), 15), nullptr);
}

// The group has two members. With memberOnly just a goes, and the group left with b alone
// dissolves; without it a and b both go. Either way no virtual group remains, and undo must bring
// back the same group object with both members.
TEST (MCommandPreparer, RemovingAGroupMemberTakesTheGroupAlongOrDissolvesIt)
{
	for (bool memberOnly : {true, false})
	{
		Project p;
		MTestNote* a = p.put (p.trackA, new MTestNote (0, 2));
		MTestNote* b = p.put (p.trackB, new MTestNote (0, 2));
		IPtr<MVGroupCreateCommand> group = adoptPtr (new MVGroupCreateCommand (p.root.get ()));
		group->addEvent (a);
		group->addEvent (b);
		// Executed directly rather than committed, so the deletion is the step that undo takes
		// back and the grouped state is what it returns to.
		ASSERT_TRUE (group->execute ());
		IPtr<MEditContext> context = p.context (p.trackA);
		const Bytes before = p.bytes ();
		MCommandPreparer preparer (p.root.get ());
		ASSERT_TRUE (preparer.removeEvent (a, context.get (), memberOnly, false));
		ASSERT_TRUE (preparer.commit (u"Delete"));
		EXPECT_EQ (a->getParentNode (), nullptr) << memberOnly;
		EXPECT_EQ (b->getParentNode () != nullptr, memberOnly) << memberOnly;
		EXPECT_EQ (p.root->getVirtualGroups ().size (), 0) << "dissolved, " << memberOnly;
		EXPECT_FALSE (b->getFlags () & MEvent::kGrouped) << memberOnly;
		ASSERT_TRUE (p.history ()->undo ());
		EXPECT_EQ (p.bytes (), before) << memberOnly;
		EXPECT_EQ (p.root->findVirtualGroupOf (a), group->getGroup ()) << memberOnly;
		EXPECT_EQ (group->getGroup ()->countChildren (), 2) << memberOnly;
	}
}

TEST (MCommandPreparer, ShuffleEditingMakesRoomAndClosesGaps)
{
	struct Case
	{
		const char* name;
		void (*edit) (MCommandPreparer&, MContext*, MTestNote* a, MTestNote* b);
		Spans result;
		uint32 flagsOfA = 0;
	};
	// Every case starts from A at 0 to 2 and B at 4 to 6. A note of length 1 inserted at 3.5 is
	// nearest to B's start, lands at 4 and pushes B to 5. Inserted at 1.5 it lands at A's end, 2,
	// and B still moves by the full length although 2 to 4 was free. Removing A pulls B back by
	// A's length, from 4 to 2.
	const Case cases[] = {
	    {"insert near B lands at B, B makes room",
	     [] (MCommandPreparer& pr, MContext* c, MTestNote*, MTestNote*) { pr.insertEvent (new MTestNote (3.5, 1), c, false); },
	     {{0, 2}, {4, 5}, {5, 7}}},
	    {"insert inside A nearer its end lands at its end",
	     [] (MCommandPreparer& pr, MContext* c, MTestNote*, MTestNote*) { pr.insertEvent (new MTestNote (1.5, 1), c, false); },
	     {{0, 2}, {2, 3}, {5, 7}}},
	    {"removing A closes the gap",
	     [] (MCommandPreparer& pr, MContext* c, MTestNote* a, MTestNote*) { pr.removeEvent (a, c, false, false); },
	     {{2, 4}}},
	    {"sizing A's end moves B by the change",
	     [] (MCommandPreparer& pr, MContext* c, MTestNote* a, MTestNote*) { pr.sizeEnd (a, c, 3, nullptr); },
	     {{0, 3}, {5, 7}}},
	    {"an event that takes no part in shuffling",
	     [] (MCommandPreparer& pr, MContext* c, MTestNote* a, MTestNote*) { pr.sizeEnd (a, c, 3, nullptr); },
	     {{0, 3}, {4, 6}}, MCommandPreparer::kNoShuffle},
	};
	for (const Case& c : cases)
	{
		Project p;
		MTestNote* a = p.put (p.trackA, new MTestNote (0, 2));
		MTestNote* b = p.put (p.trackA, new MTestNote (4, 2));
		// Added to the flags already set, so a case with 0 leaves the note as it was created.
		a->setFlags (a->getFlags () | c.flagsOfA);
		IPtr<MEditContext> context = p.context (p.trackA);
		const Bytes before = p.bytes ();
		MCommandPreparer preparer (p.root.get (), nullptr, true);
		c.edit (preparer, context.get (), a, b);
		ASSERT_TRUE (preparer.commit (u"Shuffle")) << c.name;
		EXPECT_EQ (spans (p.list (p.trackA)), c.result) << c.name;
		ASSERT_TRUE (p.history ()->undo ()) << c.name;
		EXPECT_EQ (p.bytes (), before) << c.name;
	}
}

TEST (MCommandPreparer, MovesThatChangeNothingOrWouldSplitSharedContentAreNotPrepared)
{
	Project p;
	MTestNote* a = p.put (p.trackA, new MTestNote (0, 2));
	p.put (p.trackA, new MTestNote (4, 2));
	IPtr<MEditContext> context = p.context (p.trackA);
	MCommandPreparer shuffle (p.root.get (), nullptr, true);
	// A target of 0.4 is nearest to the note's own start at 0, so the move has no effect and must
	// not leave an empty step in the history.
	shuffle.moveEventInside (a, context.get (), 0, -1, 0.4);
	EXPECT_TRUE (shuffle.isEmpty ()) << "snapped back to its own start";

	a->setFlags (a->getFlags () | MEvent::kPositionLocked);
	MCommandPreparer locked (p.root.get ());
	locked.moveEventInside (a, context.get (), 0, -1, 3);
	EXPECT_TRUE (locked.isEmpty ());

	// A part whose content is shared stays out of a move to another domain.
	MTestPart* part = p.put (p.trackA, newPart (8, 2, u"P"));
	// The shared copy gives the part's content a second user. Converting it for a move to another
	// domain would change the copy that stays on track A.
	p.put (p.trackA, static_cast<MTestPart*> (part->createCopy (MEvent::kSharedCopy)));
	ITempoTrack* tempo = p.root->getTempoTrackInterface ();
	ISignatureTrack* signature = p.root->getSignatureTrackInterface ();
	ASSERT_TRUE (tempo && signature);
	// Track B now counts in musical time while track A keeps its domain, which makes the following
	// moves cross domains.
	p.trackB->getChildNode ()->setDomain (TTimeDomain (tempo, signature));
	IPtr<MEditContext> musical = p.context (p.trackB);
	MCommandPreparer across (p.root.get ());
	across.moveEvent (part, context.get (), musical.get (), 0, 960);
	EXPECT_TRUE (across.isEmpty ());
	// This part is the only user of its content, so the same move is prepared, with a conversion
	// of the content beside the move itself.
	MTestPart* own = p.put (p.trackA, newPart (12, 2, u"Own"));
	across.moveEvent (own, context.get (), musical.get (), 0, 960);
	EXPECT_FALSE (across.isEmpty ());
	EXPECT_TRUE (across.getMacro ()->containsKind ("MNodeDomainCommand")) << "the content is converted";
	EXPECT_TRUE (across.getMacro ()->containsKind ("MMoveCommand"));
}

TEST (MCommandPreparer, BlockMovesShuffleAroundTheSet)
{
	Project p;
	MTestNote* a = p.put (p.trackA, new MTestNote (0, 2));
	MTestNote* b = p.put (p.trackA, new MTestNote (2, 2));
	p.put (p.trackA, new MTestNote (4, 2));
	IPtr<MEditContext> context = p.context (p.trackA);
	const Bytes before = p.bytes ();
	MCommandPreparer preparer (p.root.get (), nullptr, true);
	EXPECT_EQ (preparer.moveEventsInside ({a, b}, context.get (), false, 0, 4), 1);
	ASSERT_TRUE (preparer.commit (u"Move"));
	// The third note closes the gap left by a and b, going from 4 to 0. The pair lands at 4 in its
	// old order, a at 4 to 6 and b at 6 to 8.
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{0, 2}, {4, 6}, {6, 8}}));
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (p.bytes (), before);

	// New events go in end to end where the set lands (snapped to the
	// event at 4: the nearest start), the later ones making room once.
	{
		auto x = adoptPtr (new MTestNote (3.5, 1));
		auto y = adoptPtr (new MTestNote (9, 1));
		MCommandPreparer inserting (p.root.get (), nullptr, true);
		// The insert commands take over one reference for each note; the one held by adoptPtr
		// keeps y readable afterwards.
		x->addRef ();
		y->addRef ();
		EXPECT_EQ (inserting.insertEventsAsBlock ({x.get (), y.get ()}, context.get (), true, 3.5), 1);
		ASSERT_TRUE (inserting.commit (u"Insert"));
		// The opening is 2 long, the sum of both notes, so the note at 4 moves once, to 6.
		EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{0, 2}, {2, 4}, {4, 5}, {5, 6}, {6, 8}}));
		EXPECT_EQ (y->getStart (), 5.) << "in the set's order, not at its own time";
		ASSERT_TRUE (p.history ()->undo ());
		EXPECT_EQ (p.bytes (), before);
	}

	a->setFlags (a->getFlags () | MEvent::kPositionLocked);
	MCommandPreparer refused (p.root.get (), nullptr, true);
	// One locked member refuses the whole set; b is not moved alone.
	EXPECT_EQ (refused.moveEventsInside ({a, b}, context.get (), false, 0, 4), 0);
	EXPECT_TRUE (refused.isEmpty ());
	auto loose = adoptPtr (new MTestNote (1, 1));
	loose->setFlags (loose->getFlags () | MCommandPreparer::kNoShuffle);
	EXPECT_EQ (refused.insertEventsAsBlock ({loose.get ()}, context.get (), true, 1), 0);
	EXPECT_TRUE (refused.isEmpty ()) << "nothing appended, the reference stays the caller's";
}
