/*
 * Checks the macro's promises through commands that log their calls, so that the order of do,
 * undo, redo, merge and unmerge can be compared as text. Failures, void children and refused
 * merges are switched on by fields of those commands, and the tests then read the macro's answer,
 * its state and the children left. Further tests run real insertions, removals and moves on a list
 * node or a small project, where the history, the description and the class records are checked as
 * well. Raw child pointers are used throughout; they are good only while something still holds the
 * child.
 */
#include "model/commands/mcommand.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/modeltestsupport.h"
#include "objects/cmarray.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** Logs its calls; fails or stays void when told; merges by key. */
struct Logged : MCommand
{
	DECLARE_CMCLASS (Logged, MCommand)
	std::vector<std::string>* log = nullptr;
	std::string name;
	bool failDo = false, voidDo = false;
	// At 0 the command refuses each merge, even with another whose key is 0.
	int32 key = 0;
	// Leaves log null, so a command made this way has to be given a log before a logged call.
	Logged () = default;
	Logged (std::vector<std::string>* log, const char* name) : log (log), name (name) {}
	// A clone shares the log pointer and so writes to the same list as its original.
	Logged (const Logged& other) = default;
	bool doIt () override
	{
		log->push_back (name + ".do");
		// Set from inside doIt, which is how a command tells the macro that it found nothing to
		// change; the answer is true all the same.
		if (voidDo)
			setState (GActionState::kSilent);
		return !failDo;
	}
	bool undoIt () override
	{
		log->push_back (name + ".undo");
		return true;
	}
	// Overrides the target's face and not mergeWithCommand, so a macro gets this answer only by
	// calling mergeWith on its children.
	bool mergeWith (IActionTarget* next) override
	{
		auto* other = fromTarget<Logged> (next);
		log->push_back (name + ".merge");
		return other && key != 0 && other->key == key;
	}
	void unmerge (IActionTarget*) override { log->push_back (name + ".unmerge"); }
	void collectAffected (CmContainer*, CmContainer*) override {}
};

MetaClass Logged::metaClass ("TestLoggedCommand", nullptr, nullptr, &MCommand::metaClass, 0);

// The caller receives the one reference and passes it on to addCommand, which takes it over
// without adding another.
Logged* logged (std::vector<std::string>& log, const char* name)
{
	return new Logged (&log, name);
}

} // namespace

TEST (MMacroCommand, RollsBackOnAFailureAndDropsVoidChildren)
{
	std::vector<std::string> log;
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	Logged* failing = logged (log, "b");
	failing->failDo = true;
	Logged* donePrepared = logged (log, "x");
	donePrepared->setState (GActionState::kDone); // performed while the edit was prepared
	macro->addCommand (donePrepared);
	macro->addCommand (logged (log, "a"));
	macro->addCommand (failing);
	macro->addCommand (logged (log, "c"));
	// execute resets the macro's own state alone, so x stays done: it is not run, yet b's failure
	// undoes it after a. c is not reached. The macro then empties its list, so the child pointers
	// above are dead from here on.
	EXPECT_FALSE (macro->execute ());
	EXPECT_EQ (log, (std::vector<std::string> {"a.do", "b.do", "a.undo", "x.undo"}));
	EXPECT_EQ (macro->getState (), GActionState::kFailed);
	EXPECT_EQ (macro->countCommands (), 0);

	// A child that finds nothing to change leaves; a macro left empty is void.
	log.clear ();
	auto quiet = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	Logged* nothing = logged (log, "n");
	nothing->voidDo = true;
	quiet->addCommand (nothing);
	// Doing nothing counts as success; the state, not the answer, tells a void macro from a done
	// one.
	EXPECT_TRUE (quiet->execute ());
	EXPECT_EQ (quiet->getState (), GActionState::kSilent);
	EXPECT_EQ (quiet->countCommands (), 0);
	auto empty = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	EXPECT_FALSE (empty->submit (u"Nothing", nullptr)); // nothing recorded (no history either)

	// Undo goes backwards and sets every child undone.
	log.clear ();
	auto two = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	two->addCommand (logged (log, "p"));
	two->addCommand (logged (log, "q"));
	ASSERT_TRUE (two->execute ());
	ASSERT_TRUE (two->unexecute ());
	EXPECT_EQ (log, (std::vector<std::string> {"p.do", "q.do", "q.undo", "p.undo"}));
	EXPECT_EQ (two->commandAt (0)->getState (), GActionState::kUndone);
}

TEST (MMacroCommand, MergesPairwiseAndTakesBackAPartialMerge)
{
	std::vector<std::string> log;
	auto make = [&] (std::initializer_list<int32> keys) {
		auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
		for (int32 key : keys)
		{
			Logged* child = logged (log, std::to_string (key).c_str ());
			child->key = key;
			macro->addCommand (child);
		}
		return macro;
	};
	auto earlier = make ({1, 2, 3});
	// The newer macro is a temporary that lives until the end of the full expression, long enough
	// for the call.
	EXPECT_TRUE (earlier->mergeWith (make ({1, 2, 3}).get ()));
	log.clear ();
	EXPECT_FALSE (earlier->mergeWith (make ({1, 2, 9}).get ()));
	// Keys 1 and 2 agree, then 3 meets 9 and refuses, so the two accepted pairs are taken back
	// from the last. The names are those of the earlier macro's children, since they are the ones
	// asked.
	EXPECT_EQ (log, (std::vector<std::string> {"1.merge", "2.merge", "3.merge", "2.unmerge", "1.unmerge"}));
	EXPECT_FALSE (earlier->mergeWith (make ({1, 2}).get ()));
}

TEST (MStructuralCommands, InsertRemoveAndMoveInsideANode)
{
	auto node = IPtr<MListNode>::adopt (new MListNode);
	// Undone and destroyed, an insertion releases its event; done, the node keeps it.
	{
		auto insert = IPtr<MInsertCommand>::adopt (new MInsertCommand (new MTestNote (2., 1.), node.get ()));
		ASSERT_TRUE (insert->execute ());
		EXPECT_EQ (node->countChildren (), 1);
		ASSERT_TRUE (insert->unexecute ());
		EXPECT_EQ (node->countChildren (), 0);
	}
	MTestNote* kept = new MTestNote (5., 1.);
	// The command is destroyed at the end of this statement while done; kept stays usable because
	// the node now holds the note.
	ASSERT_TRUE (IPtr<MInsertCommand>::adopt (new MInsertCommand (kept, node.get ()))->execute ());
	auto* early = new MTestNote (1., 1.);
	ASSERT_TRUE (IPtr<MInsertCommand>::adopt (new MInsertCommand (early, node.get ()))->execute ());

	// Moving re-sorts; undo puts it back; a newer move of the same event merges.
	auto move = IPtr<MMoveInsideCommand>::adopt (new MMoveInsideCommand (early, node.get (), 0, -1, 9.));
	ASSERT_TRUE (move->execute ());
	// early stood at index 0, its start of 1 lying before kept's 5; at 9 it sorts behind it.
	EXPECT_EQ (node->childAt (1), early);
	auto again = IPtr<MMoveInsideCommand>::adopt (new MMoveInsideCommand (early, node.get (), 0, -1, 3.));
	EXPECT_TRUE (move->mergeWith (again.get ()));
	ASSERT_TRUE (move->unexecute ());
	// The second move was merged and never performed itself. One undo goes back past both to the
	// start before the first move, 1.
	EXPECT_EQ (early->getStart (), 1.);
	EXPECT_EQ (node->childAt (0), early);

	// Removal: done and destroyed releases the event; an absent event is void.
	{
		auto remove = IPtr<MRemoveCommand>::adopt (new MRemoveCommand (kept, node.get ()));
		ASSERT_TRUE (remove->execute ());
		EXPECT_EQ (node->countChildren (), 1);
	}
	// Declared before the command that names it, so it is destroyed after the command has let go
	// of it.
	MTestNote outside (7., 1.);
	auto absent = IPtr<MRemoveCommand>::adopt (new MRemoveCommand (&outside, node.get ()));
	ASSERT_TRUE (absent->execute ());
	EXPECT_EQ (absent->getState (), GActionState::kSilent);
	CmArray nodes, events;
	// A void removal still names its node and its event.
	absent->collectAffected (&nodes, &events);
	EXPECT_EQ (nodes.at (0), static_cast<CmObject*> (node.get ()));
	EXPECT_EQ (events.at (0), static_cast<CmObject*> (&outside));

	// A preparer gathers into one macro; abandoned, it changes nothing.
	{
		MCommandPreparer preparer (nullptr);
		EXPECT_TRUE (preparer.isEmpty ());
		preparer.addCommand (new MInsertCommand (new MTestNote (4., 1.), node.get ()));
		preparer.addPostCommand (new MInsertCommand (new MTestNote (6., 1.), node.get ()));
		EXPECT_FALSE (preparer.isEmpty ());
	}
	// The one child is early; both insertions went with the preparer without having been
	// performed.
	EXPECT_EQ (node->countChildren (), 1);
	MCommandPreparer preparer (nullptr);
	preparer.addPostCommand (new MInsertCommand (new MTestNote (6., 1.), node.get ()));
	preparer.addCommand (new MInsertCommand (new MTestNote (8., 1.), node.get ()));
	ASSERT_TRUE (preparer.execute ());
	// early plus the two insertions. The count shows that both were performed, not in which order.
	EXPECT_EQ (node->countChildren (), 3);
}

using namespace commandtest;

namespace {

/** What a macro of log commands leaves: its answer, its state, the log and
 * the children left. */
struct MacroCase
{
	const char* name;
	// Given as plain numbers: 0 is new, 1 is done.
	std::vector<int32> childStates; ///< before the macro runs
	int32 failing;                  ///< the index whose do fails, or -1
	int32 silent;                   ///< the index that turns void, or -1
	bool answer;
	int32 macroState;
	std::vector<std::string> log;
	int32 childrenLeft;
};

} // namespace

TEST (MMacroCommand, DoRunsNewChildrenRollsBackAFailureAndDropsVoidOnes)
{
	// In "void child dropped" child 0 runs and is erased, and child 1, now at index 0, still runs,
	// so the log holds both while one is left. With a void only child nothing is left and the
	// macro turns void itself.
	const MacroCase cases[] = {
	    {"empty", {}, -1, -1, true, GActionState::kSilent, {}, 0},
	    {"three", {0, 0, 0}, -1, -1, true, GActionState::kDone, {"0.do", "1.do", "2.do"}, 3},
	    {"second fails", {0, 0, 0}, 1, -1, false, GActionState::kFailed, {"0.do", "1.do", "0.undo"}, 0},
	    {"prepared child skipped, undone on failure", {1, 0, 0}, 2, -1, false, GActionState::kFailed,
	     {"1.do", "2.do", "1.undo", "0.undo"}, 0},
	    {"void child dropped", {0, 0}, -1, 0, true, GActionState::kDone, {"0.do", "1.do"}, 1},
	    {"only child void", {0}, -1, 0, true, GActionState::kSilent, {"0.do"}, 0},
	};
	for (const MacroCase& c : cases)
	{
		std::vector<std::string> log;
		IPtr<MMacroCommand> macro = adoptPtr (new MMacroCommand);
		for (size_t i = 0; i < c.childStates.size (); i++)
		{
			auto* child = new LogCommand (&log, std::to_string (i).c_str ());
			child->failDo = (int32)i == c.failing;
			child->silent = (int32)i == c.silent;
			child->setState (c.childStates[i]);
			macro->addCommand (child);
		}
		// The macro's doIt sets its own state to void or failed but not to done, so the expected
		// kDone also covers what perform does around it.
		EXPECT_EQ (macro->perform (GActionMode::kDo), c.answer) << c.name;
		EXPECT_EQ (macro->getState (), c.macroState) << c.name;
		EXPECT_EQ (log, c.log) << c.name;
		EXPECT_EQ (macro->countCommands (), c.childrenLeft) << c.name;
	}
}

TEST (MMacroCommand, AFailingUndoOrRedoKeepsTheStepWholeAndReportsIt)
{
	std::vector<std::string> log;
	IPtr<MMacroCommand> macro = adoptPtr (new MMacroCommand);
	LogCommand* children[3];
	for (int32 i = 0; i < 3; i++)
		macro->addCommand (children[i] = new LogCommand (&log, std::to_string (i).c_str ()));
	ASSERT_TRUE (macro->perform (GActionMode::kDo));

	children[1]->failUndo = true;
	log.clear ();
	EXPECT_FALSE (macro->perform (GActionMode::kUndo));
	// The failure at 1 ends the undo before 0 is reached, and 2 is done again. Child 1 counts as
	// still done, so all three states agree.
	EXPECT_EQ (log, (std::vector<std::string> {"2.undo", "1.undo", "2.redo"}));
	for (LogCommand* child : children)
		EXPECT_EQ (child->getState (), GActionState::kDone);

	children[1]->failUndo = false;
	ASSERT_TRUE (macro->undoIt ());
	// undoIt has marked the children undone but not the macro itself, so its own state is set by
	// hand.
	macro->setState (GActionState::kUndone);
	children[2]->failRedo = true;
	log.clear ();
	EXPECT_FALSE (macro->redoIt ());
	// Child 2 fails after 0 and 1 were redone, so these two are undone again in reverse order.
	EXPECT_EQ (log, (std::vector<std::string> {"0.redo", "1.redo", "2.redo", "1.undo", "0.undo"}));
	for (LogCommand* child : children)
		EXPECT_EQ (child->getState (), GActionState::kUndone);
}

TEST (MMacroCommand, MergesPairwiseAndUnmergesInReverseWhenAPairRefuses)
{
	std::vector<std::string> log;
	IPtr<MMacroCommand> earlier = adoptPtr (new MMacroCommand), newer = adoptPtr (new MMacroCommand);
	for (int32 i = 0; i < 3; i++)
	{
		auto* child = new LogCommand (&log, std::to_string (i).c_str ());
		// Set on the earlier children, because a macro asks its own children whether they take the
		// newer ones.
		child->merges = i < 2;
		earlier->addCommand (child);
		newer->addCommand (new LogCommand (&log, "n"));
	}
	EXPECT_FALSE (earlier->mergeWithCommand (newer.get ()));
	EXPECT_EQ (log, (std::vector<std::string> {"0.merge", "1.merge", "2.merge", "1.unmerge", "0.unmerge"}));

	// Makes it four children against three. The counts are compared before a child is asked, hence
	// the empty log.
	newer->addCommand (new LogCommand (&log, "n"));
	log.clear ();
	EXPECT_FALSE (earlier->mergeWithCommand (newer.get ())) << "other counts never merge";
	EXPECT_TRUE (log.empty ());
}

TEST (MMacroCommand, KindsFiltersAndTheRecorder)
{
	Project p;
	MTestPart* part = p.put (p.trackA, newPart (0, 4, u"Take"));
	IPtr<MMacroCommand> macro = adoptPtr (new MMacroCommand);
	auto* inner = new MMacroCommand;
	inner->addCommand (new MRemoveCommand (part, p.list (p.trackA)));
	macro->addCommand (inner);
	macro->addCommand (new LogCommand);
	EXPECT_TRUE (macro->containsKind ("MRemoveCommand"));
	EXPECT_FALSE (macro->containsKind ("MInsertCommand"));
	CmArray kinds;
	EXPECT_TRUE (macro->collectKind ("MMacroCommand", kinds));
	// The outer macro and the inner one: a macro lists itself first, then goes through its
	// children.
	EXPECT_EQ (kinds.size (), 2);

	// The recorder drops the commands of an event it discards, and a macro
	// left without children with them.
	IPtr<MMacroCommand> recorded = adoptPtr (new MMacroCommand);
	auto* nested = new MMacroCommand;
	nested->addCommand (new MRemoveCommand (part, p.list (p.trackA)));
	recorded->addCommand (nested);
	recorded->addCommand (new LogCommand);
	EXPECT_TRUE (recorded->removeCommandsFor (part));
	// The nested macro lost its single child and was dropped with it, which leaves the log
	// command.
	EXPECT_EQ (recorded->countCommands (), 1);
	EXPECT_FALSE (recorded->removeCommandsFor (part));

	// Stripping hands out the matching child and the macro it emptied; a
	// macro left without children matches as a whole.
	CmTypeFilter removes ("MRemoveCommand");
	TArray<IPtr<FUnknown>> removed;
	EXPECT_TRUE (macro->acceptFilter (&removes, GActionFilterMode::kAsk, nullptr));
	// False because the log command remains. The removal is handed out first, then the inner macro
	// it emptied, which makes the two entries counted below.
	EXPECT_FALSE (macro->acceptFilter (&removes, GActionFilterMode::kStrip, &removed));
	EXPECT_EQ (removed.count (), 2);
	EXPECT_EQ (macro->countCommands (), 1);
}

TEST (MMacroCommand, ExecuteAndAddKeepsOnlyChildrenThatDidSomething)
{
	std::vector<std::string> log;
	// Starting as done opens the macro for executeAndAdd, which refuses children in any other
	// state.
	IPtr<MMacroCommand> open = adoptPtr (new MMacroCommand (GActionState::kDone));
	auto* silent = new LogCommand (&log, "silent");
	silent->silent = true;
	auto* failing = new LogCommand (&log, "failing");
	failing->failDo = true;
	open->executeAndAdd (new LogCommand (&log, "done"));
	open->executeAndAdd (silent);
	open->executeAndAdd (failing);
	// The void and the failing child were run, as the log at the end shows, but were released
	// afterwards; silent and failing must not be used from here on.
	EXPECT_EQ (open->countCommands (), 1);
	EXPECT_EQ (open->getCommand (0)->getState (), GActionState::kDone);

	IPtr<MMacroCommand> fresh = adoptPtr (new MMacroCommand);
	// The macro is new, so the child is released without being run, and "late.do" is missing from
	// the log.
	fresh->executeAndAdd (new LogCommand (&log, "late"));
	EXPECT_EQ (fresh->countCommands (), 0) << "only an open (done) macro takes children";
	EXPECT_EQ (log, (std::vector<std::string> {"done.do", "silent.do", "failing.do"}));
}

TEST (MMacroCommand, MoreThan9999ChildrenShowTheWaitCursorOnTheMainThreadOnly)
{
	uitest::HeadlessScope scope;
	struct Application : UApplication
	{
		Application () : UApplication (1, "Macros") {}
	};
	IPtr<Application> application = adoptPtr (new Application);
	UController* controller = UController::instance ();
	ASSERT_NE (controller, nullptr);

	struct CursorProbe : LogCommand
	{
		bool* seen;
		explicit CursorProbe (bool* seen) : seen (seen) {}
		bool doIt () override
		{
			*seen = UController::instance ()->isWaitCursorShown ();
			return true;
		}
	};
	for (int32 count : {9999, 10000})
	{
		bool seen = false;
		IPtr<MMacroCommand> macro = adoptPtr (new MMacroCommand);
		// The probe reads the cursor while the macro runs, and the log commands make up the
		// number. 9999 does not exceed the limit and 10000 does, so the two counts sit on either
		// side of it.
		macro->addCommand (new CursorProbe (&seen));
		for (int32 i = 1; i < count; i++)
			macro->addCommand (new LogCommand);
		ASSERT_TRUE (macro->perform (GActionMode::kDo));
		EXPECT_EQ (seen, count > MMacroCommand::kWaitCursorLimit) << count;
		EXPECT_FALSE (controller->isWaitCursorShown ()) << "put back";
	}
}

TEST (MCommand, SubmittingRecordsOneStepAndAVoidCommandNothing)
{
	Project p;
	MTestPart* part = p.put (p.trackA, newPart (0, 4, u"Take"));
	IPtr<MMacroCommand> empty = adoptPtr (new MMacroCommand);
	EXPECT_FALSE (empty->submit (u"Nothing", p.root.get ()));
	EXPECT_EQ (p.history ()->getUndoAction (), nullptr);

	const Bytes before = p.bytes ();
	IPtr<MRemoveCommand> remove = adoptPtr (new MRemoveCommand (part, p.list (p.trackA)));
	EXPECT_TRUE (remove->submit (u"Delete", p.root.get ()));
	ASSERT_NE (p.history ()->getUndoAction (), nullptr);
	EXPECT_EQ (std::u16string (p.history ()->getUndoAction ()->getTitle ().text16 ()), u"Delete");
	const Bytes after = p.bytes ();
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (p.bytes (), before);
	ASSERT_TRUE (p.history ()->redo ());
	EXPECT_EQ (p.bytes (), after);

	// Executed directly, a command records nothing.
	IPtr<MRemoveCommand> again = adoptPtr (new MRemoveCommand (part, p.list (p.trackA)));
	// The first removal still holds its reference on the part, so the pointer is good although the
	// part is out of the project.
	EXPECT_TRUE (again->execute ());
	EXPECT_EQ (again->getState (), GActionState::kSilent) << "the part is gone already";
}

TEST (MCommand, DescriptionNamesTracksPartsAndNodes)
{
	Project p;
	MTestPart* first = p.put (p.trackA, newPart (0, 1, u"Verse"));
	MTestPart* second = p.put (p.trackA, newPart (2, 1, u"Chorus"));
	MTestPart* third = p.put (p.trackB, newPart (0, 1, u"Solo"));
	IPtr<MMacroCommand> macro = adoptPtr (new MMacroCommand);
	// The removals are described but not performed, so the parts still sit in their tracks when
	// their owners are looked up.
	for (MTestPart* part : {first, second, third})
		macro->addCommand (new MRemoveCommand (part, FCast<MListNode> (part->getParentNode ())));
	String text;
	EXPECT_TRUE (macro->getDescription (text));
	// Chorus has the same owners as Verse, so the track is not repeated; Solo brings another one
	// after a comma. The label for parts is written for owners alone, so these parts appear by
	// name only.
	EXPECT_EQ (std::u16string (text.text16 ()), u"Track: A - Verse - Chorus, Track: B - Solo");

	// Twelve named nodes without events: ten names, then " ...".
	struct NodeCommand : LogCommand
	{
		std::vector<IPtr<MDataNode>> nodes;
		void collectAffected (CmContainer* list, CmContainer*) override
		{
			// collectAffected may be called with a null list, as removeCommandsFor does for the
			// nodes, hence the test inside the loop.
			for (auto& node : nodes)
				if (list)
					list->add (node.get ());
		}
	};
	IPtr<NodeCommand> nodes = adoptPtr (new NodeCommand);
	for (int32 i = 0; i < 12; i++)
		nodes->nodes.push_back (IPtr<MDataNode>::adopt (new MListNode (String ().format ("N%d", i).text16 ())));
	String names;
	EXPECT_TRUE (nodes->getDescription (names));
	// Twelve stays below the collector's limit of fifteen, so all are gathered; the eleventh is
	// what turns into the dots.
	EXPECT_EQ (std::u16string (names.text16 ()), u"N0, N1, N2, N3, N4, N5, N6, N7, N8, N9 ...");
}

TEST (MCommandClasses, EveryCommandClassIsMadeByNameWithItsBases)
{
	const struct
	{
		const char* name;
		const char* base;
	} classes[] = {
	    {"MMacroCommand", "MCommand"},          {"MInsertCommand", "MCommand"},
	    {"MRemoveCommand", "MCommand"},         {"MInsertTrackCommand", "MCommand"},
	    {"MRemoveTrackCommand", "MCommand"},    {"MMoveTrackCommand", "MCommand"},
	    {"MSetTrackListCommand", "MCommand"},   {"MReplaceCommand", "MCommand"},
	    {"MSplitCommand", "MReplaceCommand"},   {"MMoveInsideCommand", "MCommand"},
	    {"MMoveCommand", "MCommand"},           {"MSimpleMoveCommand", "MCommand"},
	    {"MShiftCommand", "MCommand"},          {"MSizeCommand", "MCommand"},
	    {"MSizeStartCommand", "MSizeCommand"},  {"MSizeEndCommand", "MSizeCommand"},
	    {"MMoveStartCommand", "MSizeStartCommand"}, {"MMoveEndCommand", "MSizeEndCommand"},
	    {"MOffsetCommand", "MSizeCommand"},     {"MLengthCommand", "MSizeCommand"},
	    {"MPriorityCommand", "MCommand"},       {"MVerticalCommand", "MCommand"},
	    {"MMuteCommand", "MCommand"},           {"MEditLockCommand", "MCommand"},
	    {"MRenameCommand", "MCommand"},         {"MColorCommand", "MCommand"},
	    {"MVGroupCreateCommand", "MCommand"},   {"MVGroupRemoveCommand", "MCommand"},
	    {"MSetNodeCommand", "MCommand"},        {"MNodeDomainCommand", "MCommand"},
	    {"MEventDomainCommand", "MCommand"},    {"MRemoveOverlapsPostCommand", "MMacroCommand"},
	    {"MRemoveRangePostCommand", "MMacroCommand"}, {"MShuffleMoveVCommand", "MMacroCommand"},
	    {"MShuffleMoveCommand", "MMacroCommand"},
	};
	for (const auto& c : classes)
	{
		IPtr<FObject> made = IPtr<FObject>::adopt (ClassFactory::instance ()->createObject (c.name));
		ASSERT_TRUE (made) << c.name;
		EXPECT_STREQ (made->getClassName (), c.name);
		EXPECT_TRUE (made->isTypeOf (c.base, true)) << c.name;
		EXPECT_TRUE (made->isTypeOf ("MCommand", true)) << c.name;
		// With false the name must match exactly, so a class recorded under its base's name would
		// be caught here.
		EXPECT_FALSE (made->isTypeOf (c.base, false)) << c.name;
		auto* command = FCast<MCommand> (made.get ());
		ASSERT_TRUE (command) << c.name;
		EXPECT_EQ (command->getState (), GActionState::kNew) << c.name;
		IPtr<CmObject> copy = IPtr<CmObject>::adopt (command->clone ());
		// A class that took over its base's clone would give the base's name here.
		EXPECT_STREQ (copy->getClassName (), c.name);
	}
	EXPECT_EQ (ClassFactory::instance ()->createObject ("MCommand"), nullptr) << "the base is not made by name";
}
