/*
 * Checks targets and actions by letting LogTarget objects write each call into a list, then
 * comparing that list, the states, the target counts and the reference counts with expected
 * values. Where several cases share one course, a table drives the test and each row builds fresh
 * objects, so no state passes between rows. Flags on the targets choose which call fails or stays
 * silent. The dispatcher test replaces a process-wide pointer and has to put it back.
 */
#include "framework/actions/gaction.h"

#include "core/fmessage.h"
#include "framework/actions/actiontestsupport.h"
#include "objects/cmcontainer.h"
#include "objects/cmstring.h"

#include <gtest/gtest.h>

using namespace actiontest;

namespace {

// Joins the entries with single blanks, so a whole call sequence compares as one string: "a.do"
// and "b.do" give "a.do b.do", and an empty log gives "".
std::string joined (const std::vector<std::string>& log)
{
	std::string out;
	for (const std::string& entry : log)
		out += (out.empty () ? "" : " ") + entry;
	return out;
}

/** Accepts targets named in its list (and nothing else). */
struct NameFilter : CmObjectFilter
{
	std::vector<std::string> names;
	// Compared by address. Left null it matches nothing, since the actions and targets pass
	// themselves to the filter.
	const CmObject* whole = nullptr;
	bool matches (CmObject* object) const override
	{
		if (object == whole)
			return true;
		// The action offers itself to the filter before its targets, so objects that are no
		// targets arrive here and must be turned down before the cast below.
		auto* target = FCast<GActionTarget> (object);
		if (!target)
			return false;
		// Valid only because the targets in these tests are LogTarget objects; the cast itself
		// checks nothing.
		auto* logged = static_cast<LogTarget*> (target);
		for (const std::string& name : names)
			if (logged->name == name)
				return true;
		return false;
	}
};

} // namespace

// Each row performs one mode on a new target. Silence matters only for do, where it gives state 3
// instead of 1; mode 7 stands for any unknown mode.
TEST (ActionTarget, PerformSetsTheStateOfEachModeAndFailureLeavesFour)
{
	struct Row
	{
		int32 mode;
		bool fail;
		bool silent;
		bool result;
		int32 state;
	} rows[] = {
	    {GActionMode::kDo, false, false, true, GActionState::kDone},
	    {GActionMode::kDo, false, true, true, GActionState::kSilent},
	    {GActionMode::kDo, true, false, false, GActionState::kFailed},
	    {GActionMode::kUndo, false, false, true, GActionState::kUndone},
	    {GActionMode::kUndo, true, false, false, GActionState::kFailed},
	    {GActionMode::kRedo, false, false, true, GActionState::kDone},
	    {GActionMode::kRedo, true, false, false, GActionState::kFailed},
	    {7, false, false, false, GActionState::kFailed},
	};
	for (const Row& row : rows)
	{
		std::vector<std::string> log;
		auto target = adoptPtr (new LogTarget (&log, "t"));
		// One column serves the three modes, as perform reads only the flag of the mode it runs.
		target->failDo = target->failUndo = target->failRedo = row.fail;
		target->silent = row.silent;
		EXPECT_EQ (target->perform (row.mode), row.result) << row.mode;
		EXPECT_EQ (target->getState (), row.state) << row.mode;
		// A failing call is logged too, so a known mode leaves one entry whatever its result.
		EXPECT_EQ (log.size (), row.mode == 7 ? 0u : 1u) << "an unknown mode calls nothing";
	}
}

TEST (ActionTarget, AnswersItsInterfaceAndSubmitNeedsAProcessor)
{
	auto target = adoptPtr (new LogTarget (nullptr, "t"));
	IActionTarget* face = nullptr;
	ASSERT_EQ (target->queryInterface (IActionTarget::iid, (void**)&face), kResultOk);
	EXPECT_EQ (face, static_cast<IActionTarget*> (target.get ()));
	// Gives back the reference that queryInterface added.
	face->release ();
	// Holds only while no default processor is set in the test process.
	EXPECT_FALSE (target->submit (u"Edit")) << "no processor given and no default one";
	// Still new, so submit gave up before performing anything.
	EXPECT_EQ (target->getState (), GActionState::kNew);
}

// Each row names its targets and says which one fails and from which index they are silent, then
// checks the result, the final state, the targets left and the exact calls.
TEST (Action, ExecuteCases)
{
	struct Row
	{
		const char* what;
		std::vector<const char*> names;
		int failAt;     // -1: none
		int silentFrom; // targets from this index on are silent; -1 none
		bool result;
		int32 state;
		int32 targetsLeft;
		const char* log;
	} rows[] = {
	    {"no targets", {}, -1, -1, false, GActionState::kSilent, 0, ""},
	    {"all done", {"a", "b"}, -1, -1, true, GActionState::kDone, 2, "a.do b.do"},
	    {"all silent", {"a", "b"}, -1, 0, false, GActionState::kSilent, 0, "a.do b.do"},
	    {"one silent", {"a", "b"}, -1, 1, true, GActionState::kDone, 1, "a.do b.do"},
	    {"second fails", {"a", "b", "c"}, 1, -1, false, GActionState::kFailed, 3, "a.do b.do a.undo"},
	};
	for (const Row& row : rows)
	{
		std::vector<std::string> log;
		auto action = adoptPtr (new GAction ("Edit", "Move"));
		EXPECT_EQ (action->getState (), GActionState::kFailed) << "a new action has no target";
		for (size_t i = 0; i < row.names.size (); i++)
		{
			auto* target = new LogTarget (&log, row.names[i]);
			target->failDo = (int)i == row.failAt;
			// The first test is needed because -1 means none; without it each index would be at or
			// above -1 and so silent.
			target->silent = row.silentFrom >= 0 && (int)i >= row.silentFrom;
			// Hands over the reference from new, so the test does not release the target.
			action->addTarget (target, false);
		}
		if (!row.names.empty ())
		{
			EXPECT_EQ (action->getState (), GActionState::kNew) << "the first target's state";
		}
		EXPECT_EQ (action->execute (), row.result) << row.what;
		EXPECT_EQ (action->getState (), row.state) << row.what;
		EXPECT_EQ (action->countTargets (), row.targetsLeft) << row.what;
		EXPECT_EQ (joined (log), row.log) << row.what;
		// After the first run the state is 1, 3 or 4, and each of these refuses. In the row
		// "second fails" the action is in state 4 with its targets still there.
		EXPECT_FALSE (action->execute ()) << row.what << ": only a new action executes";
	}
}

// In the first row a refuses its undo, so b and c are redone in forward order and state 1 stays.
// In the second c refuses its redo, so b and a are undone and state 2 stays. The target that
// refused is not called again.
TEST (Action, UndoAndRedoRestoreWhatTheyTouchedWhenATargetFails)
{
	struct Row
	{
		const char* what;
		bool failUndoFirst;
		bool failRedoLast;
		const char* log;
		int32 state;
	} rows[] = {
	    {"undo fails at the first", true, false, "c.undo b.undo a.undo b.redo c.redo", GActionState::kDone},
	    {"redo fails at the last", false, true, "c.undo b.undo a.undo a.redo b.redo c.redo b.undo a.undo",
	     GActionState::kUndone},
	    {"both succeed", false, false, "c.undo b.undo a.undo a.redo b.redo c.redo", GActionState::kDone},
	};
	for (const Row& row : rows)
	{
		std::vector<std::string> log;
		auto action = adoptPtr (makeAction (&log, {"a", "b", "c"}));
		targetOf (*action, 0)->failUndo = row.failUndoFirst;
		targetOf (*action, 2)->failRedo = row.failRedoLast;
		ASSERT_TRUE (action->execute ());
		// The action is in state 1 here, so redo turns back before asking a target.
		EXPECT_FALSE (action->redo ()) << "redo needs state 2";
		// Drops the three do entries, so that the expected strings start with the first undo.
		log.clear ();
		bool undone = action->undo ();
		EXPECT_EQ (undone, !row.failUndoFirst) << row.what;
		// After a failed undo the action is still in state 1, where redo would be refused and add
		// nothing to the log.
		if (undone)
		{
			EXPECT_EQ (action->redo (), !row.failRedoLast) << row.what;
		}
		EXPECT_EQ (joined (log), row.log) << row.what;
		EXPECT_EQ (action->getState (), row.state) << row.what;
	}
}

TEST (Action, MergeNeedsEqualCountsAndUnmergesInReverseOnARefusal)
{
	std::vector<std::string> log;
	auto first = adoptPtr (makeAction (&log, {"a", "b", "c"}, "k"));
	auto shorter = adoptPtr (makeAction (&log, {"x", "y"}, "k"));
	EXPECT_FALSE (first->mergeTargets (*shorter));
	EXPECT_TRUE (log.empty ()) << "different counts ask nothing";

	auto next = adoptPtr (makeAction (&log, {"x", "y", "z"}, "k"));
	// The first two pairs still share the key "k", so the refusal comes at the third, after two
	// merges that must be taken back.
	targetOf (*next, 2)->mergeKey = "other";
	EXPECT_FALSE (first->mergeTargets (*next));
	// The refused c.merge is logged too, but has no unmerge. Entries carry the name of the
	// absorbing target, so x, y and z do not appear.
	EXPECT_EQ (joined (log), "a.merge b.merge c.merge b.unmerge a.unmerge");

	auto none = adoptPtr (new GAction), other = adoptPtr (new GAction);
	EXPECT_TRUE (none->mergeTargets (*other)) << "two actions without targets merge";
}

TEST (Action, FilterAsksOrStripsTargets)
{
	std::vector<std::string> log;
	NameFilter filter;
	filter.names = {"b"};
	auto action = adoptPtr (makeAction (&log, {"a", "b", "c"}));
	// Brings the action to state 1, so that the checks below can tell a kept state from the 4 set
	// when the last target goes.
	ASSERT_TRUE (action->execute ());
	EXPECT_TRUE (action->acceptFilter (&filter));
	EXPECT_EQ (action->countTargets (), 3) << "asking strips nothing";

	TArray<IPtr<FUnknown>> removed;
	EXPECT_FALSE (action->acceptFilter (&filter, GActionFilterMode::kStrip, &removed)) << "targets remain";
	EXPECT_EQ (action->countTargets (), 2);
	EXPECT_EQ (removed.count (), 1);
	EXPECT_EQ (action->getState (), GActionState::kDone);

	filter.names = {"a", "c"};
	// True now means that no target is left, not that the action itself matched.
	EXPECT_TRUE (action->acceptFilter (&filter, GActionFilterMode::kStrip, &removed));
	EXPECT_EQ (action->countTargets (), 0);
	EXPECT_EQ (action->getState (), GActionState::kFailed);
	// The list is appended to, not replaced: b from the first strip, then a and c.
	EXPECT_EQ (removed.count (), 3);

	// Its name list is empty, so only the action's own address can match; the action has no
	// targets by now.
	NameFilter wholeAction;
	wholeAction.whole = action.get ();
	EXPECT_TRUE (action->acceptFilter (&wholeAction, GActionFilterMode::kAsk));
	EXPECT_FALSE (action->acceptFilter (nullptr, GActionFilterMode::kAsk));
}

TEST (Action, DescriptionJoinsTargetsUpToTheLimitAndTheAttributeWins)
{
	std::vector<std::string> log;
	auto action = adoptPtr (makeAction (&log, {"a", "b", "c", "d", "e"}));
	String out;
	EXPECT_FALSE (action->getDescription (out)) << "no target describes itself";

	const std::u16string forty (40, u'x');
	// Only the first and third targets have a text, so the result also shows that targets without
	// one leave no stray separator.
	targetOf (*action, 0)->description = u"Move";
	targetOf (*action, 2)->description = u"Size";
	ASSERT_TRUE (action->getDescription (out));
	EXPECT_EQ (out, String (u"Move, Size"));

	targetOf (*action, 0)->description = forty;
	targetOf (*action, 2)->description = forty;
	targetOf (*action, 3)->description = forty; // passes 99 characters: the last one asked
	targetOf (*action, 4)->description = u"never asked";
	// Needed because the targets' texts are appended to whatever out holds; "Move, Size" would
	// otherwise stay in front.
	out.assign (u"");
	ASSERT_TRUE (action->getDescription (out));
	// Three texts of 40, two separators of 2 and the closing " ..." of 4 make 128 characters.
	EXPECT_EQ (out.length (), 40 * 3 + 2 * 2 + 4);
	EXPECT_EQ (String (out.text16 () + out.length () - 4), String (u" ..."));

	action->setDescriptionText (u"Custom");
	out.assign (u"");
	ASSERT_TRUE (action->getDescription (out));
	EXPECT_EQ (out, String (u"Custom"));
	action->setDescriptionText (u"");
	EXPECT_EQ (action->getStringAttribute (GAction::kDescription), nullptr) << "an empty text removes it";
}

TEST (Action, InterpretGoesToTheDispatcherWithTheActionBorrowed)
{
	struct Dispatcher : IActionDispatcher
	{
		std::vector<std::string> ids;
		CmObject* seen = nullptr;
		// Neither 0, 1 nor -1, so the check shows that interpret passes the dispatcher's number on
		// unchanged.
		int32 answer = 2;
		int32 dispatchMessage (FMessage* message) override
		{
			ids.push_back (message->getId ());
			// Kept without a reference; it is only compared while the action is alive.
			seen = message->getCmObject ("Action");
			return answer;
		}
	} dispatcher;

	auto action = adoptPtr (new GAction ("File", "Save"));
	// The process-wide command manager is the dispatcher; set it aside.
	IActionDispatcher* previous = IActionDispatcher::install (nullptr);
	EXPECT_EQ (action->interpret (true), -1) << "no dispatcher";

	IActionDispatcher::install (&dispatcher);
	EXPECT_EQ (action->interpret (true), 2);
	EXPECT_EQ (action->interpret (false), 2);
	// Must come before the local dispatcher goes out of scope, or the process-wide pointer would
	// be left dangling. The checks since the first install are EXPECT, which do not leave the test
	// early and skip this.
	IActionDispatcher::install (previous);
	EXPECT_EQ (dispatcher.ids, (std::vector<std::string>{"Interpret", "CanInterpret"}));
	EXPECT_EQ (dispatcher.seen, action.get ());
	EXPECT_EQ (refsOf (action.get ()), 1) << "the message only borrowed the action";
}

TEST (Action, AttributesAnswerNeutralValuesWhenMissingAndHoldObjectsAsTold)
{
	auto action = adoptPtr (new GAction);
	EXPECT_EQ (action->getIntAttribute ("n"), 0);
	EXPECT_EQ (action->getFloatAttribute ("f"), 0.);
	EXPECT_EQ (action->getStringAttribute ("s"), nullptr);
	EXPECT_EQ (action->getObjectAttribute ("o"), nullptr);
	EXPECT_EQ (action->getPointerAttribute ("p"), nullptr);
	EXPECT_FALSE (action->removeAttribute ("n"));

	// Leading blanks are skipped and parsing ends at the first character that is no digit, which
	// gives 42.
	action->setStringAttribute ("n", u"  42 apples");
	EXPECT_EQ (action->getIntAttribute ("n"), 42) << "a text is parsed";
	action->setFloatAttribute ("f", 2.5);
	EXPECT_EQ (action->getFloatAttribute ("f"), 2.5);
	EXPECT_EQ (action->getStringAttribute ("f"), nullptr) << "not a text";
	EXPECT_TRUE (action->setKeyCommand (0x1234));
	EXPECT_EQ (action->getKeyCommand (), 0x1234);
	int local = 0;
	action->setPointerAttribute ("p", &local);
	EXPECT_EQ (action->getPointerAttribute ("p"), &local);

	auto borrowed = adoptPtr (new CmString (u"b"));
	action->setObjectAttribute ("o", borrowed.get (), false);
	// Still only the test's own reference, as the entry merely borrows the object.
	EXPECT_EQ (refsOf (borrowed.get ()), 1);
	EXPECT_EQ (action->getObjectAttribute ("o"), borrowed.get ());

	auto* adopted = new CmString (u"a");
	// Lets the test read the count after the action has dropped its share: new gives 1, this makes
	// 2, adopting adds none, and removing the entry leaves 1.
	adopted->addRef (); // the test's own look
	action->setObjectAttribute ("o", adopted, true);
	EXPECT_EQ (refsOf (adopted), 2) << "the action took over one reference";
	action->setObjectAttribute ("o", nullptr, true);
	EXPECT_EQ (refsOf (adopted), 1) << "null removed the entry and its reference";
	EXPECT_EQ (action->getObjectAttribute ("o"), nullptr);
	adopted->release ();
}

TEST (Action, CopySharesTargetsButIsNoStep)
{
	std::vector<std::string> log;
	auto action = adoptPtr (makeAction (&log, {"a"}, "", "Edit", "Move"));
	action->setTitle (u"Move");
	action->setIntAttribute ("n", 3);
	IActionTarget* target = action->getTarget (0);
	auto copy = adoptPtr (action->clone ());
	EXPECT_EQ (copy->getTarget (0), target);
	// One reference from each action, since the copy shares the target instead of cloning it. The
	// cast is needed because IActionTarget is no FObject.
	EXPECT_EQ (refsOf (static_cast<LogTarget*> (target)), 2);
	EXPECT_EQ (copy->getTitle (), String (u"Move"));
	EXPECT_EQ (copy->getName (), String ("Move"));
	EXPECT_EQ (copy->getIntAttribute ("n"), 3);
	EXPECT_EQ (copy->getNode (), nullptr);
	EXPECT_EQ (copy->countFollowingSteps (), 0);
	EXPECT_EQ (copy->getPreviousAction (), nullptr);

	auto other = adoptPtr (new GAction);
	other->takeTargets (*copy);
	EXPECT_EQ (copy->countTargets (), 0);
	EXPECT_EQ (other->countTargets (), 1);
	// Came over from the copy with the targets; an empty new action starts in state 4.
	EXPECT_EQ (other->getState (), GActionState::kNew);
	EXPECT_TRUE (other->containsTarget (target));
}
