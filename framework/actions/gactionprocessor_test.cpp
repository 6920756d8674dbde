#include "framework/actions/gactionprocessor.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "framework/actions/actiontestsupport.h"
#include "objects/cmcontainer.h"
#include "ui/app/uapplication.h"
#include "ui/app/uitestsupport.h"
#include "ui/events/ueventhandlerregistry.h"

#include <gtest/gtest.h>

using namespace actiontest;

namespace {

/** The application: counts the "UpdateEditMenus" it receives. */
struct MenuApplication : UApplication
{
	int32 menuUpdates = 0;
	MenuApplication () : UApplication (1, "History") {}
	int32 handleMessage (FMessage* message) override
	{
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
	static std::string title (GAction* action) { return action->getTitle ().text8 (); }
};

struct HistoryTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	IPtr<MenuApplication> application = adoptPtr (new MenuApplication);
	IPtr<GActionProcessor> history = adoptPtr (new GActionProcessor);
	IPtr<ChangeLog> changes = adoptPtr (new ChangeLog);
	std::vector<std::string> log;

	HistoryTest ()
	{
		UpdateHandler::instance ();
		history->addDependent (changes.get ());
		deliver ();
	}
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
		FMessenger::instance ()->dispatchPending ();
		int32 count = application->menuUpdates;
		application->menuUpdates = 0;
		return count;
	}
	void wait (int32 ms) { scope.platform ().sleep (ms); }

	/** Performs a new one-target action titled title (merging by key). */
	bool edit (const char* title, const char* mergeKey = "")
	{
		auto action = adoptPtr (makeAction (&log, {title}, mergeKey));
		return history->performAction (action.get (), String (title).text16 ());
	}
	/** The titles of the steps on the path from the root to the current step. */
	std::string undoPath ()
	{
		std::string out;
		for (GActionNode* node = history->getCurrentNode (); node && node->getAction (); node = node->getParent ())
			out = std::string (node->getAction ()->getTitle ().text8 ()) + (out.empty () ? "" : " ") + out;
		return out;
	}
	/** Every step in walk order (mode -2). */
	std::string allSteps ()
	{
		std::string out;
		IActionIterator* walk = history->newIterator (GActionNodeIterator::kEveryNode);
		while (GAction* action = walk->nextAction ())
			out += (out.empty () ? "" : " ") + std::string (action->getTitle ().text8 ());
		walk->release ();
		return out;
	}
	std::vector<int32> takeChanges () { return std::exchange (changes->codes, {}); }
};

/** Accepts actions titled with the text, or targets named with it. */
struct TitleFilter : CmObjectFilter
{
	std::string text;
	explicit TitleFilter (const char* t) : text (t) {}
	bool matches (CmObject* object) const override
	{
		if (auto* action = FCast<GAction> (object))
			return text == action->getTitle ().text8 ();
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
	ASSERT_TRUE (edit ("Volume 2", "volume"));
	EXPECT_EQ (undoPath (), "Volume 2") << "merged: the step took the new title";
	EXPECT_EQ (deliver (), 0) << "a merge announces nothing";
	EXPECT_TRUE (takeChanges ().empty ());

	wait (799);
	ASSERT_TRUE (edit ("Volume 3", "volume"));
	EXPECT_EQ (undoPath (), "Volume 3") << "799 ms after the last merge";

	wait (800);
	ASSERT_TRUE (edit ("Volume 4", "volume"));
	EXPECT_EQ (undoPath (), "Volume 3 Volume 4") << "800 ms is outside the window";

	wait (10);
	ASSERT_TRUE (edit ("Pan", "pan"));
	EXPECT_EQ (undoPath (), "Volume 3 Volume 4 Pan") << "targets that refuse to merge make a step";
	EXPECT_EQ (targetOf (*history->getUndoAction (), 0)->merged, 0);
}

TEST_F (HistoryTest, TheMergeWindowReadsTheTickCountByDifferenceAcrossTheWrap)
{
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
	EXPECT_FALSE (history->redoAction (history->getUndoAction ())) << "redo needs an undone step";
	ASSERT_TRUE (history->redo ());
	ASSERT_TRUE (history->undo ());
	ASSERT_TRUE (history->undo ());
	EXPECT_FALSE (history->undo ()) << "nothing left";
	EXPECT_EQ (history->getUndoAction (), nullptr);
	EXPECT_EQ (log, (std::vector<std::string>{"B.undo", "B.redo", "B.undo", "A.undo"}));
	EXPECT_EQ (takeChanges (), (std::vector<int32>{1001, 1002, 1001, 1001}));
	EXPECT_EQ (deliver (), 1) << "queued once until delivered";
	EXPECT_EQ (hook.calls, (std::vector<std::string>{"recording A", "recording B", "undone B", "redone B", "undone B",
	                                                 "undone A"}));
	history->setHook (nullptr);
}

TEST_F (HistoryTest, AFailingActionRollsBackAndIsNotRecorded)
{
	auto action = adoptPtr (makeAction (&log, {"a", "b", "c"}));
	targetOf (*action, 1)->failDo = true;
	EXPECT_FALSE (history->performAction (action.get (), u"Broken"));
	EXPECT_EQ (history->getUndoAction (), nullptr);
	EXPECT_EQ (action->getTitle (), String ("Broken"));
	EXPECT_EQ (deliver (), 0);

	auto silent = adoptPtr (makeAction (&log, {"s"}));
	targetOf (*silent, 0)->silent = true;
	EXPECT_FALSE (history->performAction (silent.get ())) << "nothing to record";
	auto notDone = adoptPtr (makeAction (&log, {"n"}));
	EXPECT_FALSE (history->recordAction (notDone.get ())) << "only done actions are recorded";
	EXPECT_EQ (history->getUndoAction (), nullptr);

	ASSERT_TRUE (edit ("Once"));
	GAction* once = history->getUndoAction ();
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
		history->clear ();
		for (const char* title : {"A", "B", "C"})
		{
			wait (1000);
			ASSERT_TRUE (edit (title));
		}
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
		wait (1000);
		ASSERT_TRUE (edit (title));
		EXPECT_TRUE (history->isBusy ()) << "a group is open";
		EXPECT_FALSE (history->undo ()) << "undo is refused while grouping";
		EXPECT_FALSE (history->redo ());
	}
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
	EXPECT_EQ (log, (std::vector<std::string>{"c.undo", "b.undo", "a.undo"}));

	ASSERT_TRUE (GActionProcessor::beginCapture ());
	EXPECT_FALSE (GActionProcessor::endCapture (u"Empty")) << "a macro that recorded nothing adds no step";
	EXPECT_EQ (undoPath (), "");
	EXPECT_FALSE (GActionProcessor::isCapturing ());
}

TEST_F (HistoryTest, GroupsNestAndOnlyTheOutermostEndMakesAStep)
{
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
	auto theirs = adoptPtr (makeAction (&log, {"t"}));
	ASSERT_TRUE (other->performAction (theirs.get ()));
	EXPECT_FALSE (history->removeAction (theirs.get ())) << "a step of another history";
}

TEST_F (HistoryTest, RemoveMatchingStripsTargetsAndRemovesEmptiedOrMatchingSteps)
{
	wait (1000);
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
	targetOf (*action, 0)->description = u"Event";
	ASSERT_TRUE (history->performAction (action.get (), u"Move"));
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
	IActionProcessorHost* previousHost = IActionProcessorHost::install (&host);
	GActionProcessorBase* previousDefault = GActionProcessorBase::setDefault (history.get ());

	auto target = adoptPtr (new LogTarget (&log, "t"));
	EXPECT_TRUE (target->submit (u"Submitted"));
	EXPECT_EQ (undoPath (), "Submitted");

	host.current = history.get ();
	{
		auto window = adoptPtr (new GActionProcessor);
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
		auto temporary = new GActionProcessor;
		GActionProcessorBase::setDefault (temporary);
		temporary->release ();
		EXPECT_EQ (GActionProcessorBase::getDefault (), nullptr) << "a default that goes leaves no pointer behind";
		GActionProcessorBase::setDefault (saved);
	}
}

TEST (ActionNode, DetachAndMoveAfterRearrangeChildren)
{
	auto make = [] (const char* title) {
		auto* action = new GAction;
		action->setTitle (String (title).text16 ());
		auto* node = new GActionNode (action);
		action->release ();
		return node;
	};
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
	root.addChild (c, false, 1);
	EXPECT_EQ (titles (&root), "acb:b");
	b->addChild (x, true);
	b->addChild (y, false);
	EXPECT_EQ (root.indexOfChild (c), 1);
	EXPECT_EQ (root.firstInactiveChild (), a);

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
	ASSERT_TRUE (x->moveAfter (a));
	EXPECT_EQ (titles (a), "x:x");
	EXPECT_EQ (titles (x), "y:y") << "x went between a and its single child";
	EXPECT_EQ (titles (&root), "ac:a");

	EXPECT_FALSE (root.setActiveChild (y)) << "not a child";
	EXPECT_TRUE (root.setActiveChild (c));
	root.removeChild (c);
	EXPECT_EQ (titles (&root), "a:a") << "one child left: the list is gone";
	delete c;
	delete b;
	x->removeChild (y);
	delete y;
	a->removeChild (x);
	delete x;
	root.removeChild (a);
	delete a;
}
