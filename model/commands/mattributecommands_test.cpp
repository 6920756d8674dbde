/*
 * Checks the attribute and group commands against a small test project, comparing the event's
 * state after do, undo and in places redo. Commands run through execute and unexecute are tested
 * alone, while those passed to submit go into the root's history, where merging and the number of
 * undo steps can be seen. The expected counts in the merge test depend on the order of the submits
 * and on the waits between them.
 */
#include "model/commands/mattributecommands.h"

#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/parts/mvirtualgroup.h"
#include "ui/graphics/ucolor.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

// Answers -99 for a missing attribute, so one comparison covers both "absent" and "has this
// value"; no test stores -99 itself.
int64 intOf (MEvent* event, uint32 key)
{
	FIntIDAttribute* value = event->findAttribute (key);
	return value ? value->getInt () : -99;
}

} // namespace

TEST (MAttributeCommands, MuteUndoGivesBackTheStateTheEventHad)
{
	Project p;
	MTestNote* note = p.put (p.trackA, new MTestNote (1, 1));
	// The note that is already muted is the telling case: the command changes nothing visible
	// there, and undo must still leave it muted.
	for (bool mutedBefore : {false, true})
	{
		note->setMuted (mutedBefore);
		IPtr<MMuteCommand> mute = adoptPtr (new MMuteCommand (note, p.list (p.trackA), 1));
		ASSERT_TRUE (mute->execute ());
		EXPECT_TRUE (note->isMuted ());
		ASSERT_TRUE (mute->unexecute ());
		EXPECT_EQ (note->isMuted (), mutedBefore) << "undo keeps the previous state";
	}
}

TEST (MAttributeCommands, ColourCommandsRestoreExactlyWhatWasThere)
{
	struct Case
	{
		const char* name;
		int64 farbBefore, colrBefore; ///< -99: missing
		bool byIndex;
		int32 index;
		int64 farbAfter, colrAfter;
	};
	const UColor red (0xFFFF, 0, 0, 0xFFFF);
	const int64 redArgb = red.getARGB ();
	// Together the rows take each branch of doIt once forwards and once as undo: clear and back to
	// a custom colour, custom colour and back to an index, index and back to nothing.
	const Case cases[] = {
	    {"clearing a custom colour", -99, 0x11223344, true, -1, -99, -99},
	    {"a custom colour over an index", 5, -99, false, 0, -99, redArgb},
	    {"an index over nothing", -99, -99, true, 7, 7, -99},
	};
	for (const Case& c : cases)
	{
		// A fresh project for each row keeps attributes of one case out of the next.
		Project p;
		MTestNote* note = p.put (p.trackA, new MTestNote (1, 1));
		if (c.farbBefore != -99)
			note->setInt (MColorCommand::kIndexKey, c.farbBefore);
		if (c.colrBefore != -99)
			note->setInt (MColorCommand::kColorKey, c.colrBefore);
		// The null node makes the command find the note's parent by itself.
		IPtr<MColorCommand> command = adoptPtr (c.byIndex ? new MColorCommand (note, c.index, nullptr)
		                                                  : new MColorCommand (note, red, nullptr));
		ASSERT_TRUE (command->execute ()) << c.name;
		EXPECT_EQ (intOf (note, MColorCommand::kIndexKey), c.farbAfter) << c.name;
		EXPECT_EQ (intOf (note, MColorCommand::kColorKey), c.colrAfter) << c.name;
		ASSERT_TRUE (command->unexecute ()) << c.name;
		EXPECT_EQ (intOf (note, MColorCommand::kIndexKey), c.farbBefore) << c.name;
		EXPECT_EQ (intOf (note, MColorCommand::kColorKey), c.colrBefore) << c.name;
	}
}

TEST (MAttributeCommands, LocksPrioritiesNamesAndDomains)
{
	Project p;
	MTestNote* note = p.put (p.trackA, new MTestNote (1, 1));
	note->setEditLock (4);
	// Asking for the lock the note already has succeeds, but the command ends up silent.
	IPtr<MEditLockCommand> same = adoptPtr (new MEditLockCommand (note, p.list (p.trackA), 4));
	ASSERT_TRUE (same->execute ());
	EXPECT_EQ (same->getState (), GActionState::kSilent);
	// Locks 3 (binary 011) and 4 (binary 100) share no bit, so a wrong mask in the exchange would
	// show in either direction.
	IPtr<MEditLockCommand> lock = adoptPtr (new MEditLockCommand (note, p.list (p.trackA), 3));
	ASSERT_TRUE (lock->execute ());
	EXPECT_EQ (getEventLockBits (note), 3);
	ASSERT_TRUE (lock->unexecute ());
	EXPECT_EQ (getEventLockBits (note), 4);

	// Two priority changes within the window are one step back to the first value.
	ASSERT_TRUE (adoptPtr (new MPriorityCommand (note, p.list (p.trackA), 5))->submit (u"Priority", p.root.get ()));
	ASSERT_TRUE (adoptPtr (new MPriorityCommand (note, p.list (p.trackA), 9))->submit (u"Priority", p.root.get ()));
	EXPECT_EQ (p.history ()->countUndoSteps (), 1);
	// One undo passes over both 5 and 9, back to the 0 the note started with.
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (note->getPriority (), 0);

	// A shared content node renames every part that shows it.
	MTestPart* part = p.put (p.trackA, newPart (3, 1, u"Old"));
	// The shared copy uses the same content node, so the name is read through the alias on the
	// other track while the command is given only the first part.
	MTestPart* alias = p.put (p.trackB, static_cast<MTestPart*> (part->createCopy (MEvent::kSharedCopy)));
	IPtr<MRenameCommand> rename = adoptPtr (new MRenameCommand (part, u"New", p.list (p.trackA)));
	ASSERT_TRUE (rename->execute ());
	EXPECT_EQ (std::u16string (alias->getNodeName ()), u"New");
	ASSERT_TRUE (rename->unexecute ());
	EXPECT_EQ (std::u16string (alias->getNodeName ()), u"Old");

	// The part's node starts in seconds, which is what undo has to bring back.
	const TTimeDomain frames (TTimeDomain::kFrames25, 25.);
	IPtr<MNodeDomainCommand> domain = adoptPtr (new MNodeDomainCommand (part->getChildNode (), frames));
	ASSERT_TRUE (domain->execute ());
	EXPECT_EQ (part->getChildNode ()->getDomain ().getType (), TTimeDomain::kFrames25);
	ASSERT_TRUE (domain->unexecute ());
	EXPECT_EQ (part->getChildNode ()->getDomain ().getType (), TTimeDomain::kSeconds);
}

TEST (MAttributeCommands, GroupsFormAndDissolveWithTheirMembersFlags)
{
	Project p;
	MTestPart* a = p.put (p.trackA, newPart (0, 2, u"A"));
	MTestPart* b = p.put (p.trackB, newPart (0, 2, u"B"));
	// Without members no group is made, yet execute succeeds and leaves the command silent.
	IPtr<MVGroupCreateCommand> empty = adoptPtr (new MVGroupCreateCommand (p.root.get ()));
	ASSERT_TRUE (empty->execute ());
	EXPECT_EQ (empty->getState (), GActionState::kSilent);

	IPtr<MVGroupCreateCommand> create = adoptPtr (new MVGroupCreateCommand (p.root.get ()));
	create->addEvent (a);
	create->addEvent (b);
	// Adding the same part again must not count twice; the group is expected to have 2 children.
	create->addEvent (a);
	ASSERT_TRUE (create->execute ());
	EXPECT_EQ (p.root->findVirtualGroupOf (b), create->getGroup ());
	EXPECT_EQ (create->getGroup ()->countChildren (), 2);
	EXPECT_TRUE (a->getFlags () & MEvent::kGrouped);
	ASSERT_TRUE (create->unexecute ());
	EXPECT_FALSE (a->getFlags () & MEvent::kGrouped);
	EXPECT_EQ (p.root->findVirtualGroupOf (a), nullptr);
	// Redo lists the group made by the first run; its member list was emptied then, so the flags
	// can only come back through the kept group.
	ASSERT_TRUE (create->redoIt ());
	EXPECT_TRUE (b->getFlags () & MEvent::kGrouped);

	// Has to be made after the redo, because the constructor looks the group up and would find
	// none while it is unlisted.
	IPtr<MVGroupRemoveCommand> dissolve = adoptPtr (new MVGroupRemoveCommand (p.root.get (), a));
	ASSERT_TRUE (dissolve->execute ());
	EXPECT_FALSE (b->getFlags () & MEvent::kGrouped);
	ASSERT_TRUE (dissolve->unexecute ());
	EXPECT_TRUE (b->getFlags () & MEvent::kGrouped);
	IPtr<MVGroupRemoveCommand> none = adoptPtr (new MVGroupRemoveCommand (p.root.get (), p.put (p.trackA, new MTestNote (5, 1))));
	EXPECT_FALSE (none->execute ()) << "an event in no group fails";
}

// Colour changes in a row merge into one undo step only for the same event
// of the same node within the history's merge window; a macro of colour
// changes merges only with one of the same events in the same order. The
// merged step's undo gives back the colour from before the first change.
TEST (MAttributeCommands, ColourChangesMergeOnlyForTheSameEventInTheWindow)
{
	Project p;
	MTestNote* first = p.put (p.trackA, new MTestNote (1, 1));
	MTestNote* second = p.put (p.trackA, new MTestNote (2, 1));
	// Set directly and not through a command, so it is no undo step and serves as the value the
	// last undo must reach.
	first->setInt (MColorCommand::kIndexKey, 2);
	GActionProcessor* history = p.history ();
	auto colour = [&] (MEvent* event, int32 index) {
		return adoptPtr<MCommand> (new MColorCommand (event, index, nullptr))->submit (u"Color", p.root.get ());
	};
	const int32 before = history->countUndoSteps ();
	ASSERT_TRUE (colour (first, 3));
	ASSERT_TRUE (colour (first, 4));
	ASSERT_TRUE (colour (first, 5));
	EXPECT_EQ (history->countUndoSteps (), before + 1) << "the same event in a row: one step";
	ASSERT_TRUE (colour (second, 6));
	EXPECT_EQ (history->countUndoSteps (), before + 2) << "another event: a step of its own";
	// The priority change is a step of its own and also separates the colour changes on either
	// side, which gives two more steps.
	ASSERT_TRUE (adoptPtr<MCommand> (new MPriorityCommand (first, p.list (p.trackA), 2))->submit (u"Priority", p.root.get ()));
	ASSERT_TRUE (colour (first, 7));
	EXPECT_EQ (history->countUndoSteps (), before + 4) << "after another kind of change: a step of its own";
	// Lets the merge window run out, so that only time separates the next change from the last one
	// on the same event.
	p.wait ();
	ASSERT_TRUE (colour (first, 8));
	EXPECT_EQ (history->countUndoSteps (), before + 5) << "after the window: a step of its own";
	// The five steps are the merged 3, 4 and 5, then 6 on the second note, the priority, 7 and 8.
	for (int32 i = 0; i < 5; i++)
		ASSERT_TRUE (history->undo ());
	EXPECT_EQ (intOf (first, MColorCommand::kIndexKey), 2) << "the merged step gives back the colour before it";
	EXPECT_EQ (intOf (second, MColorCommand::kIndexKey), -99);
	// Redoes the oldest step alone. It gives 5 and not 3, because undo took the value to redo from
	// the note.
	ASSERT_TRUE (history->redo ());
	EXPECT_EQ (intOf (first, MColorCommand::kIndexKey), 5) << "and its redo the last one";

	// Macros: the same events in the same order merge, others do not.
	p.wait ();
	auto macro = [&] (MEvent* a, MEvent* b, int32 index) {
		auto step = adoptPtr (new MMacroCommand);
		step->addCommand (new MColorCommand (a, index, nullptr));
		step->addCommand (new MColorCommand (b, index, nullptr));
		return step->submit (u"Color", p.root.get ());
	};
	const int32 macros = history->countUndoSteps ();
	ASSERT_TRUE (macro (first, second, 9));
	ASSERT_TRUE (macro (first, second, 10));
	EXPECT_EQ (history->countUndoSteps (), macros + 1);
	// The same two notes in the opposite order: the steps are compared pair by pair, so this one
	// stays separate.
	ASSERT_TRUE (macro (second, first, 11));
	EXPECT_EQ (history->countUndoSteps (), macros + 2);
}
