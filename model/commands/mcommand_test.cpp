#include "model/commands/mcommand.h"

#include "core/iptr.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mstructuralcommands.h"
#include "model/modeltestsupport.h"
#include "objects/cmarray.h"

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
	int32 key = 0;
	Logged () = default;
	Logged (std::vector<std::string>* log, const char* name) : log (log), name (name) {}
	Logged (const Logged& other) = default;
	bool doIt () override
	{
		log->push_back (name + ".do");
		if (voidDo)
			setState (GActionState::kSilent);
		return !failDo;
	}
	bool undoIt () override
	{
		log->push_back (name + ".undo");
		return true;
	}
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
	EXPECT_TRUE (earlier->mergeWith (make ({1, 2, 3}).get ()));
	log.clear ();
	EXPECT_FALSE (earlier->mergeWith (make ({1, 2, 9}).get ()));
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
	ASSERT_TRUE (IPtr<MInsertCommand>::adopt (new MInsertCommand (kept, node.get ()))->execute ());
	auto* early = new MTestNote (1., 1.);
	ASSERT_TRUE (IPtr<MInsertCommand>::adopt (new MInsertCommand (early, node.get ()))->execute ());

	// Moving re-sorts; undo puts it back; a newer move of the same event merges.
	auto move = IPtr<MMoveInsideCommand>::adopt (new MMoveInsideCommand (early, node.get (), 0, -1, 9.));
	ASSERT_TRUE (move->execute ());
	EXPECT_EQ (node->childAt (1), early);
	auto again = IPtr<MMoveInsideCommand>::adopt (new MMoveInsideCommand (early, node.get (), 0, -1, 3.));
	EXPECT_TRUE (move->mergeWith (again.get ()));
	ASSERT_TRUE (move->unexecute ());
	EXPECT_EQ (early->getStart (), 1.);
	EXPECT_EQ (node->childAt (0), early);

	// Removal: done and destroyed releases the event; an absent event is void.
	{
		auto remove = IPtr<MRemoveCommand>::adopt (new MRemoveCommand (kept, node.get ()));
		ASSERT_TRUE (remove->execute ());
		EXPECT_EQ (node->countChildren (), 1);
	}
	MTestNote outside (7., 1.);
	auto absent = IPtr<MRemoveCommand>::adopt (new MRemoveCommand (&outside, node.get ()));
	ASSERT_TRUE (absent->execute ());
	EXPECT_EQ (absent->getState (), GActionState::kSilent);
	CmArray nodes, events;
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
	EXPECT_EQ (node->countChildren (), 1);
	MCommandPreparer preparer (nullptr);
	preparer.addPostCommand (new MInsertCommand (new MTestNote (6., 1.), node.get ()));
	preparer.addCommand (new MInsertCommand (new MTestNote (8., 1.), node.get ()));
	ASSERT_TRUE (preparer.execute ());
	EXPECT_EQ (node->countChildren (), 3);
}
