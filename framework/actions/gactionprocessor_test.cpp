/*
 * Exercises the undo histories by what they show from outside: a test performs edits, undoes or
 * redoes them, then compares the tree, written as a string of titles, with the one expected. Three
 * recorders run beside it: the targets' log of what they executed, the change codes a dependent
 * hears, and the menu updates the application receives. takeChanges and deliver empty what they
 * report, so a test calls them before the step it wants to examine. Time passes through the
 * platform of the headless scope, which decides whether two edits fall into one merge window.
 * Settings and capture state are process-wide, so they have to be put back before the next test.
 */
#include "framework/actions/gactionprocessor.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "framework/actions/actiontestsupport.h"
#include "framework/actions/gfilteredactionprocessor.h"
#include "objects/cmcontainer.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/uapplication.h"
#include "ui/app/uitestsupport.h"
#include "ui/events/ueventhandlerregistry.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace actiontest;

namespace {

/** The application: counts the "UpdateEditMenus" it receives. */
struct MenuApplication : UApplication
{
	int32 menuUpdates = 0;
	MenuApplication () : UApplication (1, "History") {}
	int32 handleMessage (FMessage* message) override
	{
		// Counted and answered here, so the base class does not see this message; every other
		// message takes the normal path.
		if (message->hasId ("UpdateEditMenus"))
		{
			menuUpdates++;
			return 1;
		}
		return UApplication::handleMessage (message);
	}
};

/** Records the change codes of a history. */
struct ChangeLog : CmObject
{
	std::vector<int32> codes;
	void updateFrom (CmObject* sender, int32 message) override { codes.push_back (message); }
};

struct HookLog : IActionProcessorHook
{
	std::vector<std::string> calls;
	void recording (GAction* action) override { calls.push_back ("recording " + title (action)); }
	void undone (GAction* action) override { calls.push_back ("undone " + title (action)); }
	void redone (GAction* action) override { calls.push_back ("redone " + title (action)); }
	// Returns a std::string of its own, so a recorded call can be compared after the action is
	// gone.
	static std::string title (GAction* action) { return action->getTitle ().text8 (); }
};

struct HistoryTest : ::testing::Test
{
	// Declared first because members are built in this order and destroyed in reverse: the
	// headless platform exists before the application and the history, and outlives both.
	uitest::HeadlessScope scope;
	IPtr<MenuApplication> application = adoptPtr (new MenuApplication);
	IPtr<GActionProcessor> history = adoptPtr (new GActionProcessor);
	IPtr<ChangeLog> changes = adoptPtr (new ChangeLog);
	std::vector<std::string> log;

	HistoryTest ()
	{
		UpdateHandler::instance ();
		history->addDependent (changes.get ());
		// Hands out whatever setting up has posted and resets the counter, so the first deliver of
		// a test counts only the test's own updates.
		deliver ();
	}
	// Runs while the members still exist, which endCapture needs if this history is the capturing
	// one. The dependent leaves first, so the resets below no longer reach the change log. The
	// messages go last, since ending a capture that holds targets records a step and posts another
	// update for the application about to be destroyed.
	~HistoryTest () override
	{
		history->removeDependent (changes.get ());
		GActionProcessor::setMaximumSteps (-1);
		GActionProcessor::setUndoBranchesEnabled (false);
		GActionProcessor::endCapture (nullptr);
		FMessenger::instance ()->removeMessages (application.get ());
	}

	/** Delivers the posted messages; answers how many "UpdateEditMenus"
	 * arrived since the last call. */
	int32 deliver ()
	{
		// Several posts before one dispatch still count as 1, because the update is queued once
		// until delivered. The expected numbers are therefore 0 or 1 however many steps a test
		// made.
		FMessenger::instance ()->dispatchPending ();
		int32 count = application->menuUpdates;
		application->menuUpdates = 0;
		return count;
	}
	void wait (int32 ms) { scope.platform ().sleep (ms); }

	/** Performs a new one-target action titled title (merging by key). */
	bool edit (const char* title, const char* mergeKey = "")
	{
		// The local pointer drops its reference on return. A recorded action lives on through its
		// node's reference, while one that was merged into the previous step is not kept by a
		// node.
		auto action = adoptPtr (makeAction (&log, {title}, mergeKey));
		return history->performAction (action.get (), String (title).text16 ());
	}
	/** The titles of the steps on the path from the root to the current step. */
	std::string undoPath ()
	{
		std::string out;
		// Walks upwards and puts each title in front, so the result reads oldest first. The root
		// has no action, which ends the loop; with the root current the result is empty.
		for (GActionNode* node = history->getCurrentNode (); node && node->getAction (); node = node->getParent ())
			out = std::string (node->getAction ()->getTitle ().text8 ()) + (out.empty () ? "" : " ") + out;
		return out;
	}
	/** Every step in walk order (mode -2). */
	std::string allSteps ()
	{
		std::string out;
		// The walk starts past the root, whose null action would otherwise look like the end. The
		// active path comes first and side branches after it, so A with the active child D and the
		// older child B, followed by C, reads "A D B C".
		IActionIterator* walk = history->newIterator (GActionNodeIterator::kEveryNode);
		while (GAction* action = walk->nextAction ())
			out += (out.empty () ? "" : " ") + std::string (action->getTitle ().text8 ());
		walk->release ();
		return out;
	}
	// Moves the codes out and leaves an empty list, so the next call reports only what came in
	// between.
	std::vector<int32> takeChanges () { return std::exchange (changes->codes, {}); }
	/** Edits titled by the texts, "-" an undo; false at the first that fails. */
	bool play (std::initializer_list<const char*> script)
	{
		// No time passes between the entries. Only the first character is tested for the undo
		// mark, so a title cannot begin with a dash.
		for (const char* title : script)
			if (*title == '-' ? !history->undo () : !edit (title))
				return false;
		return true;
	}
};

/** Accepts actions titled with the text, or targets named with it. */
struct TitleFilter : CmObjectFilter
{
	std::string text;
	explicit TitleFilter (const char* t) : text (t) {}
	// A history offers both its actions and their targets to a filter. Matching either kind lets
	// "drop" select a step titled so as well as a step that merely contains a target of that name.
	bool matches (CmObject* object) const override
	{
		if (auto* action = FCast<GAction> (object))
			return text == action->getTitle ().text8 ();
		// The cast to LogTarget is unchecked, so this filter fits only histories whose targets all
		// come from the test support.
		if (auto* target = FCast<GActionTarget> (object))
			return text == static_cast<LogTarget*> (target)->name;
		return false;
	}
};

} // namespace

TEST_F (HistoryTest, EditsWithinTheMergeWindowBecomeOneStepAndEachMergeRestartsIt)
{
	ASSERT_TRUE (edit ("Volume 1", "volume"));
	EXPECT_EQ (deliver (), 1);
	EXPECT_EQ (takeChanges (), (std::vector<int32>{GHistoryChange::kAdded}));

	wait (500);
	// 500 ms after the first recording, so the edit merges, and the window now counts from this
	// moment.
	ASSERT_TRUE (edit ("Volume 2", "volume"));
	EXPECT_EQ (undoPath (), "Volume 2") << "merged: the step took the new title";
	EXPECT_EQ (deliver (), 0) << "a merge announces nothing";
	EXPECT_TRUE (takeChanges ().empty ());

	// 1299 ms after the first edit but 799 ms after the last merge. It still merges, which shows
	// that the window restarts with each merge instead of running from the step's creation.
	wait (799);
	ASSERT_TRUE (edit ("Volume 3", "volume"));
	EXPECT_EQ (undoPath (), "Volume 3") << "799 ms after the last merge";

	wait (800);
	ASSERT_TRUE (edit ("Volume 4", "volume"));
	EXPECT_EQ (undoPath (), "Volume 3 Volume 4") << "800 ms is outside the window";

	// Only 10 ms later, so time would allow a merge; the different key alone makes this a step.
	wait (10);
	ASSERT_TRUE (edit ("Pan", "pan"));
	EXPECT_EQ (undoPath (), "Volume 3 Volume 4 Pan") << "targets that refuse to merge make a step";
	EXPECT_EQ (targetOf (*history->getUndoAction (), 0)->merged, 0);
}

TEST_F (HistoryTest, TheMergeWindowReadsTheTickCountByDifferenceAcrossTheWrap)
{
	// 0xFFFFFE00 plus 0x300 wraps to 0x100. The unsigned difference is still 0x300, which is 768
	// ms and inside the window, whereas comparing the two counts directly would put the later edit
	// before the earlier one.
	scope.platform ().setClock (0xFFFFFE00u);
	ASSERT_TRUE (edit ("A", "k"));
	wait (0x300); // the tick count wraps past 0
	ASSERT_TRUE (edit ("B", "k"));
	EXPECT_EQ (undoPath (), "B");
	wait (1000);
	ASSERT_TRUE (edit ("C", "k"));
	EXPECT_EQ (undoPath (), "B C");
}

TEST_F (HistoryTest, AfterAnUndoANewEditMayMergeIntoTheStepBeforeTheUndoneOne)
{
	ASSERT_TRUE (edit ("A", "k"));
	wait (1000);
	ASSERT_TRUE (edit ("B", "k"));
	ASSERT_TRUE (history->undo ());
	EXPECT_EQ (history->getRedoAction ()->getTitle (), String ("B"));
	wait (100);
	// The window runs from the last recording, which was B 100 ms ago, not from A, the step merged
	// into, which is 1100 ms old. A takes the title C and stays the same node, so its redo child B
	// is kept; a new step would have deleted B while undo branches are off.
	ASSERT_TRUE (edit ("C", "k"));
	EXPECT_EQ (undoPath (), "C");
	EXPECT_EQ (history->getRedoAction ()->getTitle (), String ("B")) << "the undone step stays redoable";
}

TEST_F (HistoryTest, UndoAndRedoMoveTheCurrentStepAndAnnounce)
{
	HookLog hook;
	history->setHook (&hook);
	ASSERT_TRUE (edit ("A"));
	wait (1000);
	ASSERT_TRUE (edit ("B"));
	deliver ();
	takeChanges ();
	log.clear ();

	ASSERT_TRUE (history->undo ());
	EXPECT_EQ (undoPath (), "A");
	EXPECT_EQ (history->getRedoAction ()->getState (), GActionState::kUndone);
	// A is done, and redo accepts only an undone step of this history. The refusal leaves no trace
	// in the log, the codes or the hook calls compared below.
	EXPECT_FALSE (history->redoAction (history->getUndoAction ())) << "redo needs an undone step";
	ASSERT_TRUE (history->redo ());
	ASSERT_TRUE (history->undo ());
	ASSERT_TRUE (history->undo ());
	EXPECT_FALSE (history->undo ()) << "nothing left";
	EXPECT_EQ (history->getUndoAction (), nullptr);
	EXPECT_EQ (log, (std::vector<std::string>{"B.undo", "B.redo", "B.undo", "A.undo"}));
	// Four moves give four codes; the undo that found nothing and the refused redo add none.
	EXPECT_EQ (takeChanges (), (std::vector<int32>{1001, 1002, 1001, 1001}));
	EXPECT_EQ (deliver (), 1) << "queued once until delivered";
	EXPECT_EQ (hook.calls, (std::vector<std::string>{"recording A", "recording B", "undone B", "redone B", "undone B",
	                                                 "undone A"}));
	history->setHook (nullptr);
}

TEST_F (HistoryTest, AFailingActionRollsBackAndIsNotRecorded)
{
	auto action = adoptPtr (makeAction (&log, {"a", "b", "c"}));
	// The middle of three targets fails, so one target has already been done when the action gives
	// up.
	targetOf (*action, 1)->failDo = true;
	EXPECT_FALSE (history->performAction (action.get (), u"Broken"));
	EXPECT_EQ (history->getUndoAction (), nullptr);
	// The title is set before the action executes, so it stays even though the action was refused.
	EXPECT_EQ (action->getTitle (), String ("Broken"));
	EXPECT_EQ (deliver (), 0);

	auto silent = adoptPtr (makeAction (&log, {"s"}));
	targetOf (*silent, 0)->silent = true;
	EXPECT_FALSE (history->performAction (silent.get ())) << "nothing to record";
	// Never executed, so it is not in the done state that recordAction asks for.
	auto notDone = adoptPtr (makeAction (&log, {"n"}));
	EXPECT_FALSE (history->recordAction (notDone.get ())) << "only done actions are recorded";
	EXPECT_EQ (history->getUndoAction (), nullptr);

	ASSERT_TRUE (edit ("Once"));
	GAction* once = history->getUndoAction ();
	// Leaves the merge window behind, so the refusal below comes from the action being a step
	// already and not from anything to do with merging.
	wait (1000);
	EXPECT_FALSE (history->recordAction (once)) << "a step is not recorded again";
	auto other = adoptPtr (new GActionProcessor);
	EXPECT_FALSE (other->recordAction (once)) << "nor in another history";
	EXPECT_EQ (history->countUndoSteps (), 1);
}

TEST_F (HistoryTest, UndoBranchesDecideWhetherUndoneStepsSurviveANewStep)
{
	for (bool branches : {false, true})
	{
		GActionProcessor::setUndoBranchesEnabled (branches);
		// The second round starts from an empty tree, otherwise the steps of the first would
		// appear in its expected strings.
		history->clear ();
		for (const char* title : {"A", "B", "C"})
		{
			wait (1000);
			ASSERT_TRUE (edit (title));
		}
		// Two undos make A current with B and C below it. D then becomes a child of A: with
		// branches off B and C are deleted, with branches on they remain as the first child's path
		// and D is the second, active child.
		ASSERT_TRUE (history->undo ());
		ASSERT_TRUE (history->undo ());
		wait (1000);
		ASSERT_TRUE (edit ("D"));
		EXPECT_EQ (undoPath (), "A D");
		EXPECT_EQ (history->getRedoAction (), nullptr) << "the new step is the active child";
		if (branches)
		{
			EXPECT_EQ (allSteps (), "A D B C");
			EXPECT_EQ (history->getRootNode ()->getChild (0)->countChildren (), 2);
			EXPECT_EQ (history->countBranches (), 2);
			EXPECT_EQ (history->getActiveBranch (), 1) << "the second child opens branch 1";
			// The path of a branch begins at the root, so the shared step A belongs to it: branch
			// 0 reads A B C although D is the active child of A.
			IActionIterator* firstBranch = history->newIterator (0);
			std::string path;
			while (GAction* action = firstBranch->nextAction ())
				path += action->getTitle ().text8 ();
			firstBranch->release ();
			EXPECT_EQ (path, "ABC");
		}
		else
		{
			EXPECT_EQ (allSteps (), "A D");
			EXPECT_EQ (history->countBranches (), 1);
		}
	}
}

TEST_F (HistoryTest, TheMaximumKeepsThatManyStepsOnThePathAndDropsOlderBranches)
{
	GActionProcessor::setUndoBranchesEnabled (true);
	GActionProcessor::setMaximumSteps (3);
	for (const char* title : {"1", "2"})
	{
		wait (1000);
		ASSERT_TRUE (edit (title));
	}
	ASSERT_TRUE (history->undo ());
	wait (1000);
	// The path is now 1 x, with 2 as a side branch of 1. Step 3 fills the maximum of three; step 4
	// pushes out 1, and its branch 2 goes with it; step 5 pushes out x, leaving 3 4 5.
	ASSERT_TRUE (edit ("x")); // a branch beside 2, hanging from 1
	for (const char* title : {"3", "4", "5"})
	{
		wait (1000);
		ASSERT_TRUE (edit (title));
	}
	EXPECT_EQ (undoPath (), "3 4 5");
	EXPECT_EQ (allSteps (), "3 4 5") << "the branches from 1 are gone";
	EXPECT_EQ (history->getRootNode ()->countChildren (), 1);
	EXPECT_EQ (history->countUndoSteps (), 3);

	deliver ();
	takeChanges ();
	// Setting the maximum only stores the number. The three existing steps go when the next action
	// is recorded, and the edit still answers true because it was executed and not refused.
	GActionProcessor::setMaximumSteps (0);
	wait (1000);
	EXPECT_TRUE (edit ("6")) << "recording still answers true";
	EXPECT_EQ (history->getUndoAction (), nullptr);
	EXPECT_EQ (allSteps (), "") << "the whole history went";
	EXPECT_EQ (deliver (), 0) << "without announcing it";
	EXPECT_TRUE (takeChanges ().empty ());
}

TEST_F (HistoryTest, AMacroCaptureMakesOneStepInTheFirstProcessorThatRecords)
{
	auto other = adoptPtr (new GActionProcessor);
	ASSERT_TRUE (GActionProcessor::beginCapture ());
	EXPECT_FALSE (GActionProcessor::beginCapture ()) << "a nested macro finds capture on";
	for (const char* title : {"a", "b", "c"})
	{
		// Capture alone opens no group. The first edit makes this history the capturing one, and
		// from then on its open group refuses undo and redo until the capture ends.
		wait (1000);
		ASSERT_TRUE (edit (title));
		EXPECT_TRUE (history->isBusy ()) << "a group is open";
		EXPECT_FALSE (history->undo ()) << "undo is refused while grouping";
		EXPECT_FALSE (history->redo ());
	}
	// The capture already belongs to the first history that recorded, so this action becomes an
	// ordinary step at once and does not join the macro.
	auto elsewhere = adoptPtr (makeAction (&log, {"e"}));
	ASSERT_TRUE (other->performAction (elsewhere.get (), u"E"));
	EXPECT_EQ (other->getUndoAction (), elsewhere.get ()) << "other processors record as usual";
	EXPECT_EQ (history->getUndoAction (), nullptr) << "nothing recorded before the end";
	EXPECT_TRUE (GActionProcessor::endCapture (u"Macro"));
	EXPECT_FALSE (history->isBusy ());
	EXPECT_EQ (undoPath (), "Macro");
	EXPECT_EQ (history->getUndoAction ()->countTargets (), 3);

	log.clear ();
	ASSERT_TRUE (history->undo ());
	// One undo of the macro reverses all its targets, last recorded first, so that each meets the
	// state it left behind.
	EXPECT_EQ (log, (std::vector<std::string>{"c.undo", "b.undo", "a.undo"}));

	// No processor records during this capture, so no group is ever opened. Ending it answers
	// false but must still switch capture off, or the next macro could not begin.
	ASSERT_TRUE (GActionProcessor::beginCapture ());
	EXPECT_FALSE (GActionProcessor::endCapture (u"Empty")) << "a macro that recorded nothing adds no step";
	EXPECT_EQ (undoPath (), "");
	EXPECT_FALSE (GActionProcessor::isCapturing ());
}

TEST_F (HistoryTest, GroupsNestAndOnlyTheOutermostEndMakesAStep)
{
	// Two calls give depth 2. Ending "Inner" lowers it to 1 and drops that title; ending "Outer"
	// reaches 0 and turns both a and b into one step.
	history->beginGroup ();
	history->beginGroup ();
	ASSERT_TRUE (edit ("a"));
	EXPECT_FALSE (history->endGroup (u"Inner"));
	EXPECT_TRUE (history->isBusy ());
	ASSERT_TRUE (edit ("b"));
	EXPECT_TRUE (history->endGroup (u"Outer"));
	EXPECT_EQ (undoPath (), "Outer");
	EXPECT_FALSE (history->endGroup (u"None")) << "no group is open";
	history->beginGroup ();
	EXPECT_FALSE (history->endGroup (u"Empty")) << "a group without targets is dropped";
	EXPECT_EQ (undoPath (), "Outer");

	// Busy is a counter: it goes to 2 here and takes two lowerings to reach 0, where undo works
	// again.
	history->setBusy (true);
	history->setBusy (true);
	EXPECT_FALSE (history->undo ());
	history->setBusy (false);
	history->setBusy (false);
	history->setBusy (false); // unbalanced: ignored
	EXPECT_TRUE (history->undo ());
}

TEST_F (HistoryTest, RemovingTheCurrentStepMakesItsParentCurrentAndItsRedoStepsFollow)
{
	for (const char* title : {"A", "B", "C"})
	{
		wait (1000);
		ASSERT_TRUE (edit (title));
	}
	// B is now current with C as its redo step. Removing B has to move both: A becomes current,
	// and C moves up into B's place so it can still be redone.
	ASSERT_TRUE (history->undo ());
	deliver ();
	takeChanges ();
	GAction* b = history->getUndoAction ();
	ASSERT_TRUE (history->removeAction (b));
	EXPECT_EQ (undoPath (), "A");
	EXPECT_EQ (history->getRedoAction ()->getTitle (), String ("C"));
	EXPECT_EQ (takeChanges (), (std::vector<int32>{GHistoryChange::kRemoved}));
	EXPECT_EQ (deliver (), 1);

	auto stranger = adoptPtr (makeAction (&log, {"s"}));
	EXPECT_FALSE (history->removeAction (stranger.get ()));
	auto other = adoptPtr (new GActionProcessor);
	// Unlike the stranger, which is in no tree, this action does have a node; the refusal depends
	// on the tree the node belongs to.
	auto theirs = adoptPtr (makeAction (&log, {"t"}));
	ASSERT_TRUE (other->performAction (theirs.get ()));
	EXPECT_FALSE (history->removeAction (theirs.get ())) << "a step of another history";
}

TEST_F (HistoryTest, RemoveMatchingStripsTargetsAndRemovesEmptiedOrMatchingSteps)
{
	wait (1000);
	// One target matches the filter and one does not, so this step has to survive with a single
	// target while the step "drop", left without targets, goes.
	auto mixed = adoptPtr (makeAction (&log, {"keep", "drop"}));
	ASSERT_TRUE (history->performAction (mixed.get (), u"Mixed"));
	for (const char* title : {"drop", "Whole", "Other"})
	{
		wait (1000);
		ASSERT_TRUE (edit (title));
	}
	TitleFilter whole ("Whole");
	EXPECT_EQ (history->findAction (&whole)->getTitle (), String ("Whole"));
	TitleFilter drop ("drop");
	TArray<IPtr<FUnknown>> found;
	EXPECT_TRUE (history->collectActions (&drop, found));
	EXPECT_EQ (found.count (), 2) << "Mixed (through a target) and drop";

	deliver ();
	takeChanges ();
	EXPECT_TRUE (history->removeMatching (&drop));
	EXPECT_EQ (undoPath (), "Mixed Whole Other");
	EXPECT_EQ (mixed->countTargets (), 1) << "Mixed only lost a target";
	EXPECT_TRUE (history->removeMatching (&whole));
	EXPECT_EQ (undoPath (), "Mixed Other");
	// One code per successful call: the first call changed two steps, Mixed and drop, yet is
	// announced once.
	EXPECT_EQ (takeChanges (), (std::vector<int32>{1, 1}));
	TitleFilter nothing ("nothing");
	EXPECT_FALSE (history->removeMatching (&nothing));
	EXPECT_EQ (history->findAction (&nothing), nullptr);
	EXPECT_FALSE (history->collectActions (&nothing, found));
}

TEST_F (HistoryTest, ClearAnnouncesEvenWhenEmpty)
{
	deliver ();
	takeChanges ();
	EXPECT_TRUE (history->clear ());
	EXPECT_EQ (takeChanges (), (std::vector<int32>{GHistoryChange::kCleared}));
	EXPECT_EQ (deliver (), 1);
	ASSERT_TRUE (edit ("A"));
	GAction* a = history->getUndoAction ();
	// A second reference keeps the action alive through the clear; without it the checks below
	// would read a deleted object. The count of 1 afterwards shows that the history gave up its
	// own reference.
	auto held = sharePtr (a);
	EXPECT_NE (a->getNode (), nullptr);
	EXPECT_TRUE (history->clear ());
	EXPECT_EQ (held->getNode (), nullptr) << "a deleted step lets its action go";
	EXPECT_EQ (refsOf (held.get ()), 1);
}

TEST_F (HistoryTest, TheEventHooksHearNewStepsButNotMergesOrGroupedActions)
{
	struct Hook : IApplicationEventHook
	{
		std::vector<std::string> actions;
		// The hook lives on the stack and its reference counting does nothing, so it must be
		// unregistered before the test returns.
		tresult queryInterface (const TUID, void**) override { return kNoInterface; }
		uint32 addRef () override { return 1; }
		uint32 release () override { return 1; }
		tresult onAction (const char8* category, const char8* name, const char16* title,
		                  const char16* description) override
		{
			actions.push_back (std::string (category) + "/" + name + ":" + String (title).text8 () + ":" +
			                   String (description).text8 ());
			return kResultOk;
		}
	} hook;
	IEventHookRegistry* registry = PlugEventHandler::getInstance (true);
	registry->addApplicationEventHook (&hook);

	auto action = adoptPtr (makeAction (&log, {"a"}, "k", "Edit", "Move"));
	// The description the hook reports comes from the target, the title from the action.
	targetOf (*action, 0)->description = u"Event";
	ASSERT_TRUE (history->performAction (action.get (), u"Move"));
	// Shares the key "k" and follows at once, so it merges into Move. The hook stays silent for
	// it, and also for the grouped edit and for the step the group becomes.
	ASSERT_TRUE (edit ("merged", "k"));
	history->beginGroup ();
	ASSERT_TRUE (edit ("grouped"));
	history->endGroup (u"Group");
	registry->removeApplicationEventHook (&hook);
	EXPECT_EQ (hook.actions, (std::vector<std::string>{"Edit/Move:Move:Event"}));
}

TEST_F (HistoryTest, SwitchingBranchesTellsEveryProcessor)
{
	deliver ();
	takeChanges ();
	GActionProcessor::setUndoBranchesEnabled (true);
	EXPECT_EQ (takeChanges (), (std::vector<int32>{GHistoryChange::kRemoved}));
	// The bit is set while the dependents are being told and cleared after the last of them heard,
	// so a dependent can read it only during the notification.
	EXPECT_EQ (history->getFlags () & GActionProcessor::kBranchSetting, 0) << "cleared once the dependents heard it";
	EXPECT_EQ (deliver (), 0) << "the branch setting only notifies dependents";
	GActionProcessor::setUndoBranchesEnabled (true);
	EXPECT_TRUE (takeChanges ().empty ()) << "no change, no news";
	EXPECT_TRUE (GActionProcessor::getProcessors ().contains (history.get ()));
}

TEST_F (HistoryTest, TheDefaultProcessorServesSubmittedTargetsAndADyingCurrentProcessorIsHandedBack)
{
	struct Host : IActionProcessorHost
	{
		GActionProcessorBase* current = nullptr;
		int32 resets = 0;
		GActionProcessorBase* getCurrentActionProcessor () override { return current; }
		void setCurrentActionProcessor (GActionProcessorBase* processor) override
		{
			current = processor;
			resets++;
		}
	} host;
	// The host is borrowed and lives on this stack, so the previous one is put back before the
	// test ends; the history is destroyed later and its destructor would ask the installed host.
	IActionProcessorHost* previousHost = IActionProcessorHost::install (&host);
	GActionProcessorBase* previousDefault = GActionProcessorBase::setDefault (history.get ());

	auto target = adoptPtr (new LogTarget (&log, "t"));
	EXPECT_TRUE (target->submit (u"Submitted"));
	EXPECT_EQ (undoPath (), "Submitted");

	host.current = history.get ();
	{
		auto window = adoptPtr (new GActionProcessor);
		// Written directly instead of through the setter, so the reset counter sees only the call
		// made by the destructor. Leaving the block drops the last reference, and the dying
		// processor asks for null because it is the current one.
		host.current = window.get ();
	}
	EXPECT_EQ (host.resets, 1);
	EXPECT_EQ (host.current, nullptr) << "the application chooses again";
	host.current = history.get ();
	host.resets = 0;

	GActionProcessorBase::setDefault (previousDefault);
	IActionProcessorHost::install (previousHost);
	{
		GActionProcessorBase* saved = GActionProcessorBase::setDefault (nullptr);
		// A plain pointer, so that the release below is visibly the last one and destroys the
		// processor while it is the default.
		auto temporary = new GActionProcessor;
		GActionProcessorBase::setDefault (temporary);
		temporary->release ();
		EXPECT_EQ (GActionProcessorBase::getDefault (), nullptr) << "a default that goes leaves no pointer behind";
		GActionProcessorBase::setDefault (saved);
	}
}

TEST (ActionNode, DetachAndMoveAfterRearrangeChildren)
{
	// The node takes its own reference, so releasing the creator's leaves the node as sole owner
	// and deleting the node frees the action.
	auto make = [] (const char* title) {
		auto* action = new GAction;
		action->setTitle (String (title).text16 ());
		auto* node = new GActionNode (action);
		action->release ();
		return node;
	};
	// Writes the children in list order, a colon, then the active child or a dash for none;
	// "acb:b" means three children with b active.
	auto titles = [] (GActionNode* node) {
		std::string out;
		for (int32 i = 0; i < node->countChildren (); i++)
			out += node->getChild (i)->getAction ()->getTitle ().text8 ();
		return out + ":" + (node->getActiveChild () ? node->getActiveChild ()->getAction ()->getTitle ().text8 () : "-");
	};
	GActionNode root;
	GActionNode *a = make ("a"), *b = make ("b"), *c = make ("c"), *x = make ("x"), *y = make ("y");
	root.addChild (a, false);
	EXPECT_EQ (titles (&root), "a:a") << "a first child is active whatever makeActive says";
	root.addChild (b, true);
	// Index 1 puts c between a and b, and b stays active because makeActive is false.
	root.addChild (c, false, 1);
	EXPECT_EQ (titles (&root), "acb:b");
	b->addChild (x, true);
	b->addChild (y, false);
	EXPECT_EQ (root.indexOfChild (c), 1);
	EXPECT_EQ (root.firstInactiveChild (), a);

	// b was the last and active child. Its children x and y move into its position in order, and
	// its active child x becomes the active child of the root.
	ASSERT_TRUE (b->detach ());
	EXPECT_EQ (titles (&root), "acxy:x") << "b's children took its place and its active child";
	EXPECT_EQ (b->getParent (), nullptr);
	EXPECT_EQ (b->countChildren (), 0);
	EXPECT_FALSE (b->detach ());

	EXPECT_FALSE (x->moveAfter (&root)) << "a target with more than one child";
	EXPECT_FALSE (x->moveAfter (x));
	EXPECT_FALSE (b->moveAfter (a)) << "no parent";
	ASSERT_TRUE (y->moveAfter (a));
	EXPECT_EQ (titles (a), "y:y");
	// x leaves the root, where it was active, so the first remaining child a takes over. It then
	// goes between a and a's single child y.
	ASSERT_TRUE (x->moveAfter (a));
	EXPECT_EQ (titles (a), "x:x");
	EXPECT_EQ (titles (x), "y:y") << "x went between a and its single child";
	EXPECT_EQ (titles (&root), "ac:a");

	EXPECT_FALSE (root.setActiveChild (y)) << "not a child";
	EXPECT_TRUE (root.setActiveChild (c));
	root.removeChild (c);
	EXPECT_EQ (titles (&root), "a:a") << "one child left: the list is gone";
	// A node's destructor touches neither its children nor its parent, so each node is unlinked
	// first and then deleted by hand. The root on the stack would otherwise keep pointers to
	// deleted nodes.
	delete c;
	delete b;
	x->removeChild (y);
	delete y;
	a->removeChild (x);
	delete x;
	root.removeChild (a);
	delete a;
}

//------------------------------------------------------------------------
// Branches and multi-step navigation
//------------------------------------------------------------------------

namespace {

/** Accepts actions whose title is one of the texts. */
struct TitlesFilter : CmObjectFilter
{
	std::vector<std::string> texts;
	TitlesFilter (std::initializer_list<const char*> t) : texts (t.begin (), t.end ()) {}
	bool matches (CmObject* object) const override
	{
		// Targets fail the cast and never match, so this filter selects steps by title alone.
		auto* action = FCast<GAction> (object);
		return action && std::find (texts.begin (), texts.end (), action->getTitle ().text8 ()) != texts.end ();
	}
};

// The elements are cast without a check, so the container may hold only actions.
std::string titlesOf (CmContainer& container)
{
	std::string out;
	for (int32 i = 0; i < container.size (); i++)
		out += (out.empty () ? "" : " ") + std::string (static_cast<GAction*> (container.at (i))->getTitle ().text8 ());
	return out;
}

} // namespace

TEST_F (HistoryTest, SwitchingBranchesUndoesToTheForkAndRedoesTheOtherPath)
{
	GActionProcessor::setUndoBranchesEnabled (true);
	for (const char* title : {"A", "B", "C"})
		ASSERT_TRUE (edit (title));
	ASSERT_TRUE (history->undo ());
	ASSERT_TRUE (history->undo ());
	ASSERT_TRUE (edit ("D"));
	ASSERT_TRUE (history->undo ()); // branch 1: D, undone; its fork is A
	// A is current and D undone, so there is nothing to undo; B and C are redone and branch 0
	// becomes the active path.
	ASSERT_TRUE (history->setActiveBranch (0));
	ASSERT_EQ (undoPath (), "A B C");
	deliver ();
	takeChanges ();
	log.clear ();

	ASSERT_TRUE (history->setActiveBranch (1));
	EXPECT_EQ (log, (std::vector<std::string>{"C.undo", "B.undo", "D.redo"})) << "the deepest step first";
	EXPECT_EQ (takeChanges (), (std::vector<int32>{1001, 1001, 1002, 1004}));
	EXPECT_EQ (undoPath (), "A D");
	EXPECT_EQ (history->getActiveBranch (), 1);
	EXPECT_EQ (history->getFlags () & GActionProcessor::kMultiStep, 0);
	EXPECT_EQ (deliver (), 1);

	ASSERT_TRUE (history->setActiveBranch (0));
	EXPECT_EQ (undoPath (), "A B C") << "back on the earlier path";
	EXPECT_EQ (takeChanges (), (std::vector<int32>{1001, 1002, 1002, 1004}));

	// Branch 0 is already active, and with two branches the valid numbers are 0 and 1, so the
	// other three are out of range.
	for (int32 refused : {0, -1, 2, 9})
		EXPECT_FALSE (history->setActiveBranch (refused)) << refused;
	history->beginGroup ();
	EXPECT_FALSE (history->setActiveBranch (1)) << "busy";
	history->endGroup ();
	EXPECT_TRUE (takeChanges ().empty ()) << "a refusal delivers nothing";
}

TEST_F (HistoryTest, SwitchingUndoBranchesOffPrunesEveryHistoryToItsActivePath)
{
	GActionProcessor::setUndoBranchesEnabled (true);
	auto other = adoptPtr (new GActionProcessor);
	auto otherChanges = adoptPtr (new ChangeLog);
	other->addDependent (otherChanges.get ());
	// In both histories A ends with two children, B and the active C, so both have something to
	// prune.
	for (GActionProcessor* processor : {history.get (), other.get ()})
		for (const char* title : {"A", "B", "-", "C"})
		{
			if (*title == '-')
				ASSERT_TRUE (processor->undo ());
			else
				ASSERT_TRUE (processor->performAction (IPtr<GAction> (adoptPtr (makeAction (&log, {title}))).get (),
				                                       String (title).text16 ()));
		}
	EXPECT_TRUE (GActionProcessor::anyHistoryHasBranches ());
	takeChanges ();
	otherChanges->codes.clear ();

	// Switching off prunes and also marks the setting as changed, yet a dependent hears a single
	// code 1 for both.
	GActionProcessor::setUndoBranchesEnabled (false);
	EXPECT_EQ (takeChanges (), (std::vector<int32>{1})) << "once, pruning included";
	EXPECT_EQ (otherChanges->codes, (std::vector<int32>{1}));
	EXPECT_EQ (allSteps (), "A C");
	EXPECT_FALSE (GActionProcessor::anyHistoryHasBranches ());
	EXPECT_FALSE (history->pruneBranches ()) << "nothing left to prune";

	otherChanges->codes.clear ();
	GActionProcessor::setUndoBranchesEnabled (true);
	EXPECT_EQ (takeChanges (), (std::vector<int32>{1}));
	EXPECT_EQ (otherChanges->codes, (std::vector<int32>{1}));
	// The log is declared after the history, so it is destroyed first and has to leave the
	// dependents before that.
	other->removeDependent (otherChanges.get ());
}

TEST_F (HistoryTest, UndoAndRedoUntilAStepOfAKindRunAsOneMultiStep)
{
	for (const char* title : {"A", "B", "C", "D", "E"})
		ASSERT_TRUE (edit (title));
	takeChanges ();
	TitlesFilter third {"C"};
	EXPECT_EQ (history->findUndoAction (&third, false)->getTitle (), String ("C"));
	ASSERT_TRUE (history->undoUntil (&third));
	EXPECT_EQ (undoPath (), "A B") << "E, D and C undone";
	EXPECT_EQ (takeChanges (), (std::vector<int32>{1001, 1001, 1001, 1004}));

	TitlesFilter none {"Z"};
	// The search comes before the first undo, so without a match no multi-step operation starts
	// and not even the closing 1004 is sent.
	EXPECT_FALSE (history->undoUntil (&none));
	EXPECT_TRUE (takeChanges ().empty ()) << "nothing found: nothing delivered";

	ASSERT_TRUE (history->undo ());
	ASSERT_TRUE (history->undo ());
	ASSERT_EQ (undoPath (), "");
	takeChanges ();
	TitlesFilter bAndD {"B", "D"};
	// B is the nearest match, so A and B are redone; the walk then goes on over C, which does not
	// match, and stops in front of D, the next match.
	ASSERT_TRUE (history->redoUntil (&bAndD));
	EXPECT_EQ (undoPath (), "A B C") << "up to B, then on until before D";
	EXPECT_EQ (takeChanges (), (std::vector<int32>{1002, 1002, 1002, 1004}));

	auto done = adoptPtr (new CmLinkedList);
	auto undone = adoptPtr (new CmLinkedList);
	EXPECT_TRUE (history->collectAllDoneAndUndone (*done, *undone));
	EXPECT_EQ (titlesOf (*done), "C B A") << "newest first";
	EXPECT_EQ (titlesOf (*undone), "D E");
	EXPECT_EQ (done->ownership, CmContainer::kShares);
	auto doneB = adoptPtr (new CmLinkedList);
	auto undoneB = adoptPtr (new CmLinkedList);
	history->collectDoneAndUndone (&bAndD, *doneB, *undoneB);
	EXPECT_EQ (titlesOf (*doneB) + "|" + titlesOf (*undoneB), "B|D");

	// A failing step stops the walk where it failed.
	targetOf (*history->findRedoAction (&bAndD, false), 0)->failRedo = true;
	// The way to E leads over D, which now fails. No step is redone, but the operation had begun,
	// so 1004 is still announced.
	TitlesFilter last {"E"};
	EXPECT_FALSE (history->redoUntil (&last));
	EXPECT_EQ (undoPath (), "A B C");
	EXPECT_EQ (takeChanges (), (std::vector<int32>{1004}));

	history->setMultiStep (true);
	EXPECT_NE (history->getFlags () & GActionProcessor::kMultiStep, 0);
	history->setMultiStep (false);
	EXPECT_EQ (takeChanges (), (std::vector<int32>{1004}));
}

TEST_F (HistoryTest, SearchesWithStopAtBranchDoNotLookPastARejectedFork)
{
	GActionProcessor::setUndoBranchesEnabled (true);
	// Builds M, then X with two undone children: Y and the newer, active Z.
	ASSERT_TRUE (play ({"M", "X", "Y", "-", "Z", "-"}));
	ASSERT_EQ (undoPath (), "M X") << "X has two redo branches";
	TitleFilter m ("M");
	EXPECT_EQ (history->findUndoAction (&m, true), nullptr);
	EXPECT_NE (history->findUndoAction (&m, false), nullptr);
	// Back at the root, so the redo search runs down over M to X. With the stop it ends at X,
	// which has two children and does not match; without it the search follows only active
	// children and so meets Z but not Y.
	ASSERT_TRUE (history->undo ());
	ASSERT_TRUE (history->undo ());
	TitleFilter y ("Y");
	EXPECT_EQ (history->findRedoAction (&y, true), nullptr) << "X is a fork";
	EXPECT_EQ (history->findRedoAction (&y, false), nullptr) << "Z is the active child, Y a side branch";
	TitleFilter z ("Z");
	EXPECT_EQ (history->findRedoAction (&z, false)->getTitle (), String ("Z"));
}

//------------------------------------------------------------------------
// Filtered and combined processors
//------------------------------------------------------------------------

TEST_F (HistoryTest, AFilteredHistoryUndoesTheNearestAcceptedStepOutOfOrder)
{
	for (const char* title : {"M", "X", "Y"})
		ASSERT_TRUE (edit (title));
	auto filtered = adoptPtr (new GFilteredActionProcessor (history.get (), new TitleFilter ("M")));
	auto heard = adoptPtr (new ChangeLog);
	filtered->addDependent (heard.get ());
	log.clear ();

	EXPECT_EQ (filtered->getUndoAction ()->getTitle (), String ("M"));
	// X and Y are newer than M and rejected by the filter. M is undone alone and its step moves
	// behind Y, so the done path is X Y and a redo appends M at the end.
	ASSERT_TRUE (filtered->undo ());
	EXPECT_EQ (log, (std::vector<std::string>{"M.undo"}));
	EXPECT_EQ (undoPath (), "X Y") << "the newer rejected steps stay done";
	EXPECT_EQ (history->getRedoAction ()->getTitle (), String ("M")) << "moved next to the current step";
	EXPECT_EQ (filtered->getUndoAction (), nullptr);
	EXPECT_EQ (heard->codes, (std::vector<int32>{1001})) << "forwarded";
	ASSERT_TRUE (filtered->redo ());
	EXPECT_EQ (undoPath (), "X Y M");

	auto action = adoptPtr (makeAction (&log, {"other"}));
	EXPECT_TRUE (filtered->performAction (action.get (), u"Other")) << "recorded whatever the filter says";
	EXPECT_EQ (history->getUndoAction (), action.get ());

	// Clearing is heard twice: once passed on from the underlying history and once from the
	// filtered one itself.
	heard->codes.clear ();
	EXPECT_TRUE (filtered->clear ());
	EXPECT_EQ (heard->codes, (std::vector<int32>{1003, 1003})) << "forwarded and own";
	filtered->removeDependent (heard.get ());

	// Without an underlying history it reports busy and refuses every operation.
	auto empty = adoptPtr (new GFilteredActionProcessor);
	EXPECT_TRUE (empty->isBusy ());
	EXPECT_FALSE (empty->undo ());
	EXPECT_FALSE (empty->clear ());
	EXPECT_FALSE (empty->recordAction (action.get ()));
}

TEST_F (HistoryTest, AFilteredHistoryOffersNoUndoPastARejectedStepWithTwoRedoBranches)
{
	GActionProcessor::setUndoBranchesEnabled (true);
	ASSERT_TRUE (play ({"M", "X", "Y", "-", "Z", "-"}));
	// X is current, rejected, and has two redo branches. Moving M past it would have to choose
	// between them, so no undo is offered and the history stays as it is.
	GFilteredActionProcessor filtered (history.get (), new TitleFilter ("M"));
	EXPECT_EQ (filtered.getUndoAction (), nullptr);
	EXPECT_FALSE (filtered.undo ());
	EXPECT_EQ (undoPath (), "M X");
}

TEST_F (HistoryTest, ACombinedHistoryUndoesOnTheMemberThatActedLast)
{
	auto a = adoptPtr (new GActionProcessor);
	auto b = adoptPtr (new GActionProcessor);
	auto combined = adoptPtr (new GCombinedActionProcessor);
	ASSERT_TRUE (combined->addProcessor (a.get ()));
	ASSERT_TRUE (combined->addProcessor (b.get ()));
	EXPECT_FALSE (combined->addProcessor (nullptr));
	combined->setDefaultProcessor (a.get ());
	auto record = [&] (GActionProcessorBase* processor, const char* title) {
		auto action = adoptPtr (makeAction (&log, {title}));
		return processor->performAction (action.get (), String (title).text16 ());
	};
	ASSERT_TRUE (record (combined.get (), "a1")) << "records in the default member";
	ASSERT_TRUE (record (b.get (), "b1"));
	ASSERT_TRUE (record (a.get (), "a2"));
	EXPECT_EQ (a->countUndoSteps (), 2);
	log.clear ();
	// The combined order is a1, b1, a2 by time of recording, whichever way an action came in, and
	// the undos run it backwards across both members.
	for (int32 i = 0; i < 3; i++)
		ASSERT_TRUE (combined->undo ());
	EXPECT_EQ (log, (std::vector<std::string>{"a2.undo", "b1.undo", "a1.undo"}));
	EXPECT_FALSE (combined->undo ()) << "the undo order is empty";
	// a1 was undone last, so its member is the first to redo; the next redo then brings back b1.
	EXPECT_EQ (combined->getRedoMember (), a.get ());
	ASSERT_TRUE (combined->redo ());
	ASSERT_TRUE (combined->redo ());
	EXPECT_EQ (combined->getUndoAction ()->getTitle (), String ("b1"));
	ASSERT_TRUE (record (b.get (), "b2"));
	// The order is emptied even though member a still has a2 to redo by itself.
	EXPECT_EQ (combined->getRedoMember (), nullptr) << "a new step empties the redo order";
	EXPECT_EQ (combined->getRedoAction (), nullptr);

	// Clearing one member drops its entries; the other's keep their order.
	ASSERT_TRUE (record (a.get (), "a3"));
	// The order was a1, b1, b2, a3. Clearing b removes its two entries, so undo goes straight from
	// a3 to a1 and then finds nothing.
	ASSERT_TRUE (b->clear ());
	log.clear ();
	ASSERT_TRUE (combined->undo ());
	ASSERT_TRUE (combined->undo ());
	EXPECT_FALSE (combined->undo ());
	EXPECT_EQ (log, (std::vector<std::string>{"a3.undo", "a1.undo"}));

	b->setBusy (true);
	EXPECT_TRUE (combined->isBusy ());
	b->setBusy (false);
	combined->setBusy (true);
	// Raising the combined counter raises it in both members; in the other direction one busy
	// member is enough to make the whole busy.
	EXPECT_TRUE (a->isBusy () && b->isBusy ());
	combined->setBusy (false);
	TArray<IPtr<FUnknown>> all;
	TitleFilter a1 ("a1");
	EXPECT_FALSE (combined->collectActions (&a1, all)) << "always false";
	// The action is collected in spite of the false answer, so a caller has to look at the
	// container. a1 is undone by now, which shows that undone steps are searched too.
	EXPECT_EQ (all.count (), 1);
	EXPECT_EQ (combined->findAction (&a1)->getTitle (), String ("a1"));
}

TEST_F (HistoryTest, ACombinedHistoryWithoutDefaultMemberRecordsInTheDefaultHistory)
{
	GCombinedActionProcessor combined;
	auto action = adoptPtr (makeAction (&log, {"x"}));
	// recordAction does not execute anything and accepts only done actions, so the action is run
	// by hand first.
	ASSERT_TRUE (action->execute ());
	GActionProcessorBase* previous = GActionProcessorBase::setDefault (nullptr);
	EXPECT_FALSE (combined.recordAction (action.get ())) << "neither exists";
	GActionProcessorBase::setDefault (history.get ());
	EXPECT_TRUE (combined.recordAction (action.get ()));
	EXPECT_EQ (history->getUndoAction (), action.get ());
	GActionProcessorBase::setDefault (previous);
}

TEST_F (HistoryTest, ACombinedHistoryOverAFilteredViewFollowsEveryStepOfTheProjectHistory)
{
	auto pool = adoptPtr (new GActionProcessor);
	auto view = adoptPtr (new GFilteredActionProcessor (history.get (), new TitleFilter ("pool move")));
	// Declared after its members, so it is destroyed before the test lets go of them.
	GCombinedActionProcessor combined;
	combined.addProcessor (pool.get ());
	combined.addProcessor (view.get ());
	combined.setDefaultProcessor (pool.get ());
	// The temporary pointer lives until the end of the whole call; by then the recording history
	// holds a reference of its own.
	ASSERT_TRUE (combined.performAction (IPtr<GAction> (adoptPtr (makeAction (&log, {"p"}))).get (), u"pool edit"));
	ASSERT_TRUE (edit ("pool move"));
	ASSERT_TRUE (edit ("track edit")); // pushes the filtered member too
	log.clear ();
	// The order is pool, view, view, since the view passes on both recordings of the project
	// history. The last entry stands for "track edit", but it names only the member; the view then
	// undoes the nearest step its own filter accepts and leaves "track edit" done.
	ASSERT_TRUE (combined.undo ());
	EXPECT_EQ (log, (std::vector<std::string>{"pool move.undo"})) << "the view picks its nearest step";
	EXPECT_EQ (undoPath (), "track edit");
}
