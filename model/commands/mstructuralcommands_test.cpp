/*
 * Runs the structural commands on small projects and checks that execute, unexecute and a second
 * execute each reach the exact earlier or later state. States are compared as stored bytes, as
 * start times or as track names. Project supplies a root with tracks A and B; OpenProject also
 * installs a project in the application, which the activation checks depend on. The insert
 * commands take over a reference, so the tests pass one through handed() and keep their own
 * pointer beside it. Later cases cover lifetime: commands that outlive their root, and a posted
 * message whose track is gone.
 */
#include "model/commands/mstructuralcommands.h"

#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/root/mproject.h"
#include "core/fmessenger.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

/** A note that counts its activations (the commands activate and
 * deactivate events of the open project only). */
class CountedNote : public MTestNote
{
public:
	CountedNote (double start, double length) : MTestNote (start, length) {}
	bool activate () override
	{
		active++;
		return true;
	}
	bool deactivate () override
	{
		active--;
		return true;
	}
	CountedNote* clone () const override { return new CountedNote (*this); }
	// Goes up and down by one instead of being a flag, so a doubled activation shows as 2. A clone
	// copies the count as it stands.
	int32 active = 0;
};

/** The project is the one open in the application while it lives. */
struct OpenProject : Project
{
	IPtr<MProject> project = adoptPtr (new MProject);
	// Members are initialised in declaration order, so the project exists before install gets it.
	// What install returns is kept for the destructor to put back.
	MProject* previous = MProject::install (project.get ());
	OpenProject ()
	{
		project->addRoot (root.get ());
		EXPECT_TRUE (project->setActiveRoot (root.get ()));
	}
	~OpenProject ()
	{
		// The base with the root is destroyed after this body, so the root leaves the project
		// while both still live. The earlier project is installed again before the member project
		// is released.
		project->removeRoot (root.get ());
		MProject::install (previous);
	}
};

std::vector<std::string> trackNames (MRoot& root)
{
	std::vector<std::string> names;
	for (int32 i = 0; i < root.getTrackList ()->countChildren (); i++)
	{
		// Read as stored (a 16-bit name read as 8 bits would change its stored form).
		const char16* name = root.getTrackList ()->childAt (i)->getChildNode ()->getName ().text16 ();
		// Each 16-bit unit is narrowed to one char, which is exact for the ASCII names used in
		// these tests.
		names.push_back (std::string (name, name + std::char_traits<char16_t>::length (name)));
	}
	return names;
}

} // namespace

TEST (MStructuralCommands, InsertAndRemoveAreExactBothWaysAndOwnWhatIsOutside)
{
	Project p;
	p.put (p.trackA, new MTestNote (1, 1));
	MTestPart* part = p.put (p.trackA, newPart (4, 2, u"Part"));
	const Bytes empty = p.bytes ();

	// A start of 3 falls between the children at 1 and 4, which gives {1, 3, 4}.
	IPtr<MTestNote> note = adoptPtr (new MTestNote (3, 1));
	IPtr<MInsertCommand> insert = adoptPtr (new MInsertCommand (handed (note), p.list (p.trackA)));
	ASSERT_TRUE (insert->execute ());
	EXPECT_EQ (starts (p.list (p.trackA)), (std::vector<double> {1, 3, 4}));
	const Bytes inserted = p.bytes ();
	ASSERT_TRUE (insert->unexecute ());
	EXPECT_EQ (p.bytes (), empty);
	ASSERT_TRUE (insert->execute ());
	EXPECT_EQ (p.bytes (), inserted);

	// The test holds the part by a raw pointer only; while it is out of the list, the command's
	// reference keeps it alive for the undo.
	IPtr<MRemoveCommand> remove = adoptPtr (new MRemoveCommand (part, p.list (p.trackA)));
	ASSERT_TRUE (remove->execute ());
	EXPECT_EQ (part->getParentNode (), nullptr);
	ASSERT_TRUE (remove->unexecute ());
	EXPECT_EQ (p.bytes (), inserted);

	// An undone insertion holds the event outside the model; released with
	// the command (ASan and the leak check watch both ways).
	ASSERT_TRUE (insert->unexecute ());
	// The test's pointer goes first, so the command holds the last reference and its release has
	// to free the note.
	note = nullptr;
	insert = nullptr;
	EXPECT_EQ (p.bytes (), empty);
}

TEST (MStructuralCommands, RemovingAnEventNotInTheNodeIsVoidAndDeactivatesNothing)
{
	OpenProject p;
	CountedNote* note = p.put (p.trackA, new CountedNote (1, 1));
	// Set by hand to stand for an active event: one deactivation gives 0, and the undo of the
	// removal gives 1 again.
	note->active = 1;
	// The note is in the list of track A while the command names that of track B. Execute still
	// answers true; only the silent state tells that nothing was changed.
	IPtr<MRemoveCommand> elsewhere = adoptPtr (new MRemoveCommand (note, p.list (p.trackB)));
	EXPECT_TRUE (elsewhere->execute ());
	EXPECT_EQ (elsewhere->getState (), GActionState::kSilent);
	EXPECT_EQ (note->active, 1) << "only what is removed is deactivated";

	IPtr<MRemoveCommand> remove = adoptPtr (new MRemoveCommand (note, p.list (p.trackA)));
	EXPECT_TRUE (remove->execute ());
	EXPECT_EQ (note->active, 0);
	EXPECT_TRUE (remove->unexecute ());
	EXPECT_EQ (note->active, 1);

	// A quiet insertion (the member lists of groups) activates nothing.
	IPtr<CountedNote> quiet = adoptPtr (new CountedNote (2, 1));
	IPtr<MInsertCommand> insert = adoptPtr (new MInsertCommand (handed (quiet), p.list (p.trackB)));
	insert->setCommandFlags (MCommand::kQuiet);
	EXPECT_TRUE (insert->execute ());
	EXPECT_EQ (quiet->active, 0);
}

TEST (MStructuralCommands, NodesWithoutAnAccessorFailInsteadOfReportingSuccess)
{
	Project p;
	IPtr<MDataNode> plain = adoptPtr (new MDataNode (u"No children"));
	IPtr<MTestNote> note = adoptPtr (new MTestNote (1, 1));
	// A plain node has no accessor for children. That is a failure, unlike the void removal of an
	// absent event, which answers true.
	IPtr<MInsertCommand> insert = adoptPtr (new MInsertCommand (handed (note), plain.get ()));
	EXPECT_FALSE (insert->execute ());

	// A track goes only into a track list, and comes out of one only.
	IPtr<MListNode> notTracks = adoptPtr (new MListNode);
	IPtr<MTrackEvent> track = IPtr<MTrackEvent>::adopt (new MTrackEvent (
	    IPtr<MListNode>::adopt (new MListNode (u"C")).get (), IPtr<MTrack>::adopt (new MTrack).get ()));
	IPtr<MInsertTrackCommand> wrongList = adoptPtr (new MInsertTrackCommand (handed (track), notTracks.get (), 0));
	EXPECT_FALSE (wrongList->execute ());
	// This track was never in the root's list. A track removal treats that as an error, where
	// MRemoveCommand would turn silent and succeed.
	IPtr<MRemoveTrackCommand> notThere = adoptPtr (new MRemoveTrackCommand (track.get (), p.root->getTrackList ()));
	EXPECT_FALSE (notThere->execute ());
	IPtr<MInsertCommand> undoMissing = adoptPtr (new MInsertCommand (handed (note), p.list (p.trackA)));
	// The state is forced to done and undoIt is called directly, so the undo meets a list that
	// never received the note.
	undoMissing->setState (GActionState::kDone);
	EXPECT_FALSE (undoMissing->undoIt ()) << "an insertion whose event is not there cannot be undone";
}

TEST (MStructuralCommands, TracksGoInAtTheirIndexAndComeBackThere)
{
	Project p;
	// The project starts with A and B, so the list is now A, B, C.
	MTrackEvent* third = p.addTrack (u"C");
	IPtr<MTrackEvent> inserted = IPtr<MTrackEvent>::adopt (new MTrackEvent (
	    IPtr<MListNode>::adopt (new MListNode (u"N")).get (), IPtr<MTrack>::adopt (new MTrack (p.root.get (), MTrackConnection ())).get ()));
	MTrackList* list = p.root->getTrackList ();
	const Bytes before = p.bytes ();

	IPtr<MInsertTrackCommand> insert = adoptPtr (new MInsertTrackCommand (handed (inserted), list, 1));
	ASSERT_TRUE (insert->execute ());
	EXPECT_EQ (trackNames (*p.root), (std::vector<std::string> {"A", "N", "B", "C"}));
	ASSERT_TRUE (insert->unexecute ());
	EXPECT_EQ (p.bytes (), before);
	ASSERT_TRUE (insert->execute ());

	IPtr<MRemoveTrackCommand> remove = adoptPtr (new MRemoveTrackCommand (p.trackB, list));
	ASSERT_TRUE (remove->execute ());
	// With N at index 1, B stands at 2. The command finds this index when it runs, and its undo
	// puts the track back there.
	EXPECT_EQ (remove->getIndex (), 2);
	ASSERT_TRUE (remove->unexecute ());
	EXPECT_EQ (trackNames (*p.root), (std::vector<std::string> {"A", "N", "B", "C"}));

	// Moving to index 2 of the same list (counted without the track) and back.
	IPtr<MMoveTrackCommand> move = adoptPtr (new MMoveTrackCommand (p.trackA, list, 2));
	// Without A the list is N, B, C, and index 2 lies before C, hence N, B, A, C. The command now
	// holds 0, the place A came from; the undo swaps that for 2 again, which the third run relies
	// on.
	ASSERT_TRUE (move->execute ());
	EXPECT_EQ (trackNames (*p.root), (std::vector<std::string> {"N", "B", "A", "C"}));
	ASSERT_TRUE (move->unexecute ());
	EXPECT_EQ (trackNames (*p.root), (std::vector<std::string> {"A", "N", "B", "C"}));
	ASSERT_TRUE (move->execute ());
	EXPECT_EQ (trackNames (*p.root), (std::vector<std::string> {"N", "B", "A", "C"}));
	(void)third;
}

TEST (MStructuralCommands, TrackListAttributeAndContentNodeSwap)
{
	Project p;
	IPtr<MSetTrackListCommand> set = adoptPtr (new MSetTrackListCommand (p.trackA, 3));
	ASSERT_TRUE (set->execute ());
	EXPECT_EQ (p.trackA->findAttribute (MSetTrackListCommand::kTrackListKey)->getInt (), 3);
	// A negative value removes the attribute. The command then holds the 3 it took away, so its
	// undo sets 3 again.
	IPtr<MSetTrackListCommand> clear = adoptPtr (new MSetTrackListCommand (p.trackA, -1));
	ASSERT_TRUE (clear->execute ());
	EXPECT_FALSE (p.trackA->hasAttribute (MSetTrackListCommand::kTrackListKey));
	ASSERT_TRUE (clear->unexecute ());
	EXPECT_EQ (p.trackA->findAttribute (MSetTrackListCommand::kTrackListKey)->getInt (), 3);

	MTestPart* part = p.put (p.trackA, newPart (0, 2, u"Old"));
	MDataNode* old = part->getChildNode ();
	IPtr<MPartNode> fresh = adoptPtr (new MPartNode (u"New"));
	// The command holds whichever node is outside the event: fresh before the swap, old after it.
	// That keeps the old part node alive, since the test has only a raw pointer to it.
	IPtr<MSetNodeCommand> swap = adoptPtr (new MSetNodeCommand (part, p.list (p.trackA), fresh.get ()));
	ASSERT_TRUE (swap->execute ());
	EXPECT_EQ (part->getChildNode (), fresh.get ());
	EXPECT_EQ (swap->getHeldNode (), old);
	EXPECT_EQ (fresh->getRoot (), static_cast<MRootLink*> (p.root.get ())) << "the new node joins the old one's root";
	ASSERT_TRUE (swap->unexecute ());
	EXPECT_EQ (part->getChildNode (), old);
}

TEST (MStructuralCommands, ARemovedTrackAndItsHistoryOutliveTheRoot)
{
	// Both are declared outside the inner block, so they outlive the project, whose root and
	// history end with that block.
	IPtr<MRemoveTrackCommand> remove;
	IPtr<MTrackEvent> track;
	{
		Project p;
		p.put (p.trackA, newPart (0, 4, u"Take"));
		track = IPtr<MTrackEvent>::share (p.trackA);
		remove = adoptPtr (new MRemoveTrackCommand (p.trackA, p.root->getTrackList ()));
		ASSERT_TRUE (remove->submit (u"Remove Track", p.root.get ()));
		// A second removal step stays in the root's history when it goes.
		ASSERT_TRUE (adoptPtr (new MRemoveTrackCommand (p.trackB, p.root->getTrackList ()))->submit (nullptr, p.root.get ()));
	}
	// The root and its history are gone; the removed track, its content and
	// its record point nowhere now, and the command can be inspected,
	// undone (no root to go back to) and released.
	EXPECT_EQ (track->getChildNode ()->getRoot (), nullptr);
	EXPECT_EQ (track->getTrackRecord ()->getRoot (), nullptr);
	String text;
	remove->getDescription (text);
	EXPECT_EQ (std::u16string (text.text16 ()), u"Track: A");
	EXPECT_TRUE (remove->unexecute ());
	// A and B had both been removed, so the undo puts A into an empty list and the count is 1. The
	// list itself outlives the root through the command's reference.
	EXPECT_EQ (track->getParentNode ()->countChildren (), 1);
	remove = nullptr;
	// The single part put in at the start is still in the track's content after the command has
	// gone.
	EXPECT_EQ (track->getChildNode ()->countChildren (), 1);
}

// Start alone cannot tell X from Y, as both begin at 2, and Y, put in second, landed behind its
// equal. An undo that placed X by start would therefore give Y, X.
TEST (MStructuralCommands, UndoPutsAnEventBackAmongChildrenOfTheSameStart)
{
	// X and Y start together; every command on X undoes to X before Y.
	struct Case
	{
		const char* name;
		// The makers capture nothing, so they convert to plain function pointers. The caller
		// adopts the command they return.
		MCommand* (*make) (MTestNote* x, MListNode* list);
	};
	const Case cases[] = {
	    {"remove", [] (MTestNote* x, MListNode* list) -> MCommand* { return new MRemoveCommand (x, list); }},
	    {"move inside", [] (MTestNote* x, MListNode* list) -> MCommand* { return new MMoveInsideCommand (x, list, 0, -1, 5); }},
	    {"simple move", [] (MTestNote* x, MListNode* list) -> MCommand* { return new MSimpleMoveCommand (x, list, 5); }},
	    {"size", [] (MTestNote* x, MListNode* list) -> MCommand* { return new MSizeCommand (x, list, 0, 4, 1, 0, -1); }},
	    {"replace", [] (MTestNote* x, MListNode* list) -> MCommand* { return new MReplaceCommand (list, x, IPtr<MTestNote>::adopt (new MTestNote (3, 1)).get ()); }},
	};
	for (const Case& c : cases)
	{
		// A fresh project for each case, so the positions left by one command cannot affect the
		// next.
		Project p;
		MTestNote* x = p.put (p.trackA, new MTestNote (2, 1));
		MTestNote* y = p.put (p.trackA, new MTestNote (2, 1));
		const Bytes before = p.bytes ();
		IPtr<MCommand> command = IPtr<MCommand>::adopt (c.make (x, p.list (p.trackA)));
		ASSERT_TRUE (command->execute ()) << c.name;
		const Bytes after = p.bytes ();
		ASSERT_TRUE (command->unexecute ()) << c.name;
		EXPECT_EQ (p.list (p.trackA)->childAt (0), x) << c.name;
		EXPECT_EQ (p.list (p.trackA)->childAt (1), y) << c.name;
		EXPECT_EQ (p.bytes (), before) << c.name;
		// Redo has to reach the same bytes as the first run, which shows that the undo left the
		// command's stored values usable.
		ASSERT_TRUE (command->redoIt ()) << c.name;
		EXPECT_EQ (p.bytes (), after) << c.name;
	}
}

TEST (MStructuralCommands, ATrackThatGoesBeforeItsPostedUpdateIsNotReachedByIt)
{
	// An insertion posts "UpdateState" to the track; the project closing
	// first must not leave the message aimed at a freed track.
	OpenProject p;
	// Empties the queue first, so that messages posted while the project was built are not
	// mistaken for the one the insertion posts.
	FMessenger::instance ()->dispatchPending ();
	IPtr<MTrackEvent> track = IPtr<MTrackEvent>::adopt (new MTrackEvent (
	    IPtr<MListNode>::adopt (new MListNode (u"C")).get (), IPtr<MTrack>::adopt (new MTrack (p.root.get (), MTrackConnection ())).get ()));
	IPtr<MInsertTrackCommand> insert = adoptPtr (new MInsertTrackCommand (handed (track), p.root->getTrackList (), 0));
	ASSERT_TRUE (insert->execute ());
	ASSERT_TRUE (FMessenger::instance ()->hasPending (static_cast<FObject*> (static_cast<MEvent*> (insert->getTrack ()))));
	// Fetched before the command is released; from then on the track lives by the list's reference
	// and the test's own.
	MEvent* inserted = insert->getTrack ();
	insert = nullptr;
	ASSERT_TRUE (p.root->getTrackList ()->removeChild (inserted));
	inserted->release (); // the list's reference, handed back by the removal
	track = nullptr;      // the track goes
	FMessenger::instance ()->dispatchPending (); // nothing left for the freed track
	EXPECT_FALSE (FMessenger::instance ()->hasPending ());
}
