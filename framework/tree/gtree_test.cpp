/*
 * Exercises the tree, its two stored forms and the undoable commands by building small trees and
 * comparing names, flags, IDs and reference counts. The storage tests write a tree, load it into a
 * second one and check that one, so both directions run together. The command tests run commands
 * directly, or inside an action given to a history, and read ownership from reference counts and
 * from an object that reports its own end. Where a loop runs over cases, each case builds its own
 * tree or puts the shared one back first.
 */
#include "framework/tree/gtree.h"
#include "framework/tree/gtreecommands.h"
#include "framework/actions/gactionprocessor.h"

#include "model/modelarchive_testsupport.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <climits>

#include <string>
#include <vector>

namespace {

// Converts a copy, so the entry's own name stays as it is. An empty name may give a null pointer,
// which std::string must not be built from, hence the fallback to "".
std::string nameOf (const GTreeEntry* entry)
{
	String name (entry->getName ());
	name.toMultiByte ();
	return name.text8 () ? name.text8 () : "";
}

// Collects names in the order the iterator yields them. A walk over a whole tree starts with the
// root itself, unlike a walk that starts from an entry.
std::vector<std::string> walk (const GTree& tree, int32 filter)
{
	std::vector<std::string> names;
	GTreeIterator iterator (tree, filter);
	while (GTreeEntry* entry = iterator.next ())
		names.push_back (nameOf (entry));
	return names;
}

TEST (TreeTest, SortedEntriesWalkAndMoveWithinLimits)
{
	GTree tree (u"Root", nullptr, GTree::kSortChildren);
	GTreeEntry* root = tree.getRoot ();
	EXPECT_EQ (root->getFlags (), 0x262);
	GTreeEntry* b = tree.addFolder (root, u"B");
	GTreeEntry* a = tree.addFolder (root, u"A");
	GTreeEntry* inner = tree.addFolder (b, u"b1");
	// IDs follow the order of adding, not the sorted order: B was added first and has 1, A has 2
	// although it sorts ahead of B.
	EXPECT_EQ (a->getId (), 2);
	// Depth first: A comes before B by sorting, and b1 follows its parent B.
	EXPECT_EQ (walk (tree, GTreeIterator::kAll), (std::vector<std::string> {"Root", "A", "B", "b1"}));
	EXPECT_EQ (walk (tree, 0x12), (std::vector<std::string> {"Root"}));
	EXPECT_TRUE (tree.isModified ());

	EXPECT_FALSE (tree.removeEntry (root));
	EXPECT_FALSE (tree.moveEntry (b, inner)); // into its own descendant
	// From here A lies two levels below B, so the walk meets it last.
	EXPECT_TRUE (tree.moveEntry (a, inner));
	EXPECT_EQ (a->getParentEntry (), inner);
	EXPECT_EQ (walk (tree, GTreeIterator::kAll), (std::vector<std::string> {"Root", "B", "b1", "A"}));
	GTreeIterator below (b, GTreeIterator::kAll);
	EXPECT_EQ (below.next (), inner); // never b itself

	// Renumbering follows the walk, so B, b1 and A become 1, 2 and 3, and A loses its old ID 2.
	// The counter moves along, which is why the next folder gets 4.
	tree.renumberEntries (false);
	EXPECT_EQ (b->getId (), 1);
	EXPECT_EQ (inner->getId (), 2);
	EXPECT_EQ (a->getId (), 3);
	EXPECT_EQ (tree.addFolder (root, u"C")->getId (), 4);
}

TEST (TreeTest, StoredFormsKeepHandBuiltEntriesAndDropBuiltOnes)
{
	struct Case
	{
		uint16 flags;
		uint16 loaded;
		int32 children;
	} cases[] = {
	    {0x260, 0x260, 1}, // hand-built: children stored
	    {0x310, 0x200, 0}, // built by the informer, expanded: back unbuilt, collapsed
	    {0x910, 0x910, 1}, // built, but kept with the tree
	};
	for (const Case& c : cases)
	{
		GTree tree (u"Root", nullptr, 0x104);
		GTreeEntry* folder = tree.addFolder (tree.getRoot (), u"F");
		tree.addFolder (folder, u"Inside");
		// Set after the child is added, so that nothing addFolder does to the folder can alter the
		// flags under test.
		folder->setFlags (c.flags);
		auto bytes = modeltest::storeBigEndian (&tree);
		auto back = modeltest::loadBigEndian<GTree> (bytes);
		ASSERT_TRUE (back);
		EXPECT_EQ (back->getFlags (), 0x4);
		GTreeEntry* read = back->getRoot ()->getFirstChild ();
		ASSERT_TRUE (read);
		EXPECT_EQ (read->getFlags (), c.loaded) << c.flags;
		EXPECT_EQ (read->countChildren (), c.children) << c.flags;
		EXPECT_EQ (read->getId (), 1);
		// F has ID 1 and Inside has 2, so the counter comes back as 2 with the child and as 1 when
		// the child was dropped.
		EXPECT_EQ (back->getIdCounter (), c.children ? 2 : 1);
		// Storing the loaded tree again must not grow: it is the same size, or smaller where
		// children were left out.
		EXPECT_EQ (modeltest::storeBigEndian (back.get ()).size () <= bytes.size (), true);

		FAttributes set;
		ASSERT_TRUE (tree.storeAttributes (set));
		auto fromSet = adoptPtr (new GTree);
		// The set goes out as XML text and is parsed back before loading, so the attribute form is
		// tested through its written shape.
		ASSERT_TRUE (fromSet->loadAttributes (*modeltest::xmlBack (modeltest::xmlOf (set))));
		EXPECT_EQ (nameOf (fromSet->getRoot ()->getFirstChild ()), "F");
	}
	// A root built by the informer is stored as null.
	GTree built (u"Root");
	built.getRoot ()->setFlag (GTreeEntry::kBuilt, true);
	auto back = modeltest::loadBigEndian<GTree> (modeltest::storeBigEndian (&built));
	ASSERT_TRUE (back);
	EXPECT_EQ (back->getRoot (), nullptr);
	FAttributes set;
	// A set without a stored tree is refused instead of giving an empty tree.
	EXPECT_FALSE (GTree ().loadAttributes (set));
}

} // namespace

// Runs one move per case on the same tree. Each case must end with the item back under A, because
// the next one starts from there.
TEST (TreeTest, MoveCommandsSwapTheirTargetAndGoSilentInBuiltChildren)
{
	GTree tree (u"Root");
	GTreeEntry* a = tree.addFolder (tree.getRoot (), u"A");
	GTreeEntry* b = tree.addFolder (tree.getRoot (), u"B");
	GTreeEntry* item = tree.addFolder (a, u"item");
	struct Case
	{
		bool built;
		bool recordAlways;
		int32 state;
	} cases[] = {
	    {false, false, GActionState::kDone},
	    {true, false, GActionState::kSilent}, // the informer's business
	    {true, true, GActionState::kDone},
	};
	for (const Case& c : cases)
	{
		// The mark is put on A, the parent the item leaves, since that is the one the command asks
		// about.
		a->setFlag (GTreeEntry::kBuilt, c.built);
		GTreeMoveCommand move (&tree, item, b, c.recordAlways);
		// A silent move still succeeds and still changes the tree; only its state differs.
		ASSERT_TRUE (move.perform (GActionMode::kDo));
		EXPECT_EQ (move.getState (), c.state);
		EXPECT_EQ (item->getParentEntry (), b);
		// After the do the target names A, which is where the undo has to go.
		EXPECT_EQ (move.getTarget (), a);
		// Undo, redo and undo again: back under the first parent.
		for (int32 mode : {GActionMode::kUndo, GActionMode::kRedo, GActionMode::kUndo})
			move.perform (mode);
		// Each step flips the parent: do to B, undo to A, redo to B, undo to A.
		EXPECT_EQ (item->getParentEntry (), a);
		// The last case would otherwise leave A marked as built for the refused move below.
		a->setFlag (GTreeEntry::kBuilt, false);
	}
	// A move the tree refuses (into the entry itself) is answered as refused
	// and swaps nothing, so an action rolls back instead of recording it.
	GTreeMoveCommand inside (&tree, a, item);
	EXPECT_FALSE (inside.perform (GActionMode::kDo));
	EXPECT_EQ (inside.getState (), GActionState::kFailed);
	EXPECT_EQ (inside.getTarget (), item);
	EXPECT_EQ (a->getParentEntry (), tree.getRoot ());
}

namespace {

/** An object that tells when it goes. */
struct WatchedObject : CmObject
{
	// Points at a flag of the test, which must outlive the object because the destructor writes to
	// it.
	bool* gone;
	explicit WatchedObject (bool* g) : gone (g) {}
	~WatchedObject () override { *gone = true; }
};

// Reads the count without changing it: release answers what is left after the extra reference is
// gone. The entry must still be alive when this is called.
int32 refsOfEntry (GTreeEntry* entry)
{
	entry->addRef ();
	return int32 (entry->release ());
}

} // namespace

TEST (TreeTest, InsertAndRemoveCommandsUndoAndRedoThroughAHistory)
{
	GTree tree (u"Root");
	GTreeEntry* root = tree.getRoot ();
	GTreeEntry* a = tree.addFolder (root, u"A");
	tree.addFolder (root, u"B");
	// Declared after the tree and so destroyed before it, as its commands point into the tree.
	GActionProcessor history;
	// Wraps each command in an action of its own, so one call makes at most one undo step.
	auto perform = [&] (GTreeCommand* command) {
		auto action = adoptPtr (new GAction);
		action->addTarget (command, false);
		return history.performAction (action.get ());
	};

	ASSERT_TRUE (perform (new GTreeInsertCommand (&tree, a, nullptr, nullptr)));
	GTreeEntry* added = a->getFirstChild ();
	ASSERT_TRUE (added);
	EXPECT_EQ (added->getName ().length (), 0) << "no object, no name";
	EXPECT_TRUE (a->testFlag (GTreeEntry::kExpanded));
	ASSERT_TRUE (history.undo ());
	EXPECT_EQ (a->getFirstChild (), nullptr);
	// The tree gave up its reference on removal, so the single one left is the command's.
	EXPECT_EQ (refsOfEntry (added), 1) << "the undone command keeps it";
	ASSERT_TRUE (history.redo ());
	// Redo puts the same entry back instead of making a new one, so pointers to it stay valid.
	EXPECT_EQ (a->getFirstChild (), added);

	// Undoing a removal puts the entry back at the end, not where it was.
	ASSERT_TRUE (perform (new GTreeRemoveCommand (&tree, a)));
	EXPECT_EQ (nameOf (root->getFirstChild ()), "B");
	ASSERT_TRUE (history.undo ());
	EXPECT_EQ (nameOf (root->getLastChild ()), "A");
	EXPECT_EQ (a->getFirstChild (), added) << "with its children";
	// A second round shows that undo handed the reference back: redo runs the removal again, and
	// that is refused while the command still holds the entry.
	ASSERT_TRUE (history.redo ());
	ASSERT_TRUE (history.undo ());

	// A refused change fails the action: no empty step is recorded.
	GAction* before = history.getUndoAction ();
	// The root cannot be removed, and A cannot go below its own child; both leave the newest undo
	// step as it was.
	EXPECT_FALSE (perform (new GTreeRemoveCommand (&tree, root)));
	EXPECT_FALSE (perform (new GTreeMoveCommand (&tree, a, added)));
	EXPECT_EQ (history.getUndoAction (), before);
	history.clear ();
}

TEST (TreeTest, TreeCommandsReleaseWhatTheyHoldAndCopiesHoldTheirOwn)
{
	// Declared ahead of the tree, so it still exists when the tree destroys its objects at the
	// end.
	bool gone = false;
	// With kTakeObjects the object goes together with its entry, so the flag shows when the last
	// reference to the entry is released.
	GTree tree (u"Root", nullptr, GTree::kTakeObjects);
	GTreeEntry* built = tree.addFolder (tree.getRoot (), u"Built");
	GTreeEntry* entry = tree.addEntry (built, new WatchedObject (&gone), u"item");
	built->setFlag (GTreeEntry::kBuilt, true);
	{
		// In built children the removal is the informer's business: the
		// command goes silent, is dropped by the action and lets the entry go.
		auto action = adoptPtr (new GAction);
		action->addTarget (new GTreeRemoveCommand (&tree, entry), false);
		GActionProcessor history;
		history.performAction (action.get ());
		EXPECT_EQ (built->getFirstChild (), nullptr) << "performed";
		EXPECT_EQ (history.getUndoAction (), nullptr) << "silent: nothing recorded";
	}
	// Asked after the block, when both the action and the history are gone and nothing else can
	// hold the command.
	EXPECT_TRUE (gone) << "a silent remove command released its entry";

	built->setFlag (GTreeEntry::kBuilt, false);
	gone = false;
	entry = tree.addEntry (built, new WatchedObject (&gone), u"item");
	auto remove = adoptPtr (new GTreeRemoveCommand (&tree, entry));
	ASSERT_TRUE (remove->perform (GActionMode::kDo));
	IPtr<GTreeRemoveCommand> copy = adoptPtr (remove->clone ());
	// The original releases its reference here. Had the copy only taken over the pointer, the
	// entry would be destroyed now.
	remove = nullptr;
	EXPECT_FALSE (gone) << "the copy holds a reference of its own";
	// Undo through the copy hands its reference to the tree, so the copy's end on the next line
	// releases nothing.
	ASSERT_TRUE (copy->perform (GActionMode::kUndo));
	copy = nullptr;
	EXPECT_FALSE (gone) << "undone: the entry belongs to the tree again";
	EXPECT_EQ (built->getFirstChild (), entry);

	// Starts with one reference, ours. It makes the command's share visible as a second one.
	auto loose = adoptPtr (new GTreeEntry);
	{
		GTreeInsertCommand insert (&tree, built, loose.get (), nullptr);
		EXPECT_EQ (refsOfEntry (loose.get ()), 2) << "held until it is put in";
	}
	EXPECT_EQ (refsOfEntry (loose.get ()), 1);
	GTreeInsertCommand insert (&tree, built, loose.get (), nullptr);
	ASSERT_TRUE (insert.perform (GActionMode::kDo));
	EXPECT_EQ (loose->getParentEntry (), built);
	// The command passed its reference on instead of adding one, so the count stays at 2 after the
	// insert.
	EXPECT_EQ (refsOfEntry (loose.get ()), 2) << "the tree's and ours";
}

// Sends every case through the binary form and the attribute form, then damages IDs on purpose to
// see how loading repairs them.
TEST (TreeTest, StoredFlagsCountsAndIdsComeBackCheckedInBothForms)
{
	struct Case
	{
		uint16 stored;
		uint16 loaded;
		int32 children;
	} cases[] = {
	    {0x110, 0x000, 0}, // built and expanded without 0x800: neither, no children
	    {0x910, 0x910, 1}, // kept with the tree: children, built and expanded
	    {0x268, 0x260, 1}, // the opened mark is never stored
	};
	for (const Case& c : cases)
		for (bool attributes : {false, true})
		{
			GTree tree (u"Root", nullptr, 0x104);
			GTreeEntry* folder = tree.addFolder (tree.getRoot (), u"F");
			tree.addFolder (folder, u"Inside");
			folder->setFlags (c.stored);
			IPtr<GTree> back;
			if (attributes)
			{
				FAttributes set;
				ASSERT_TRUE (tree.storeAttributes (set));
				back = adoptPtr (new GTree);
				ASSERT_TRUE (back->loadAttributes (*modeltest::xmlBack (modeltest::xmlOf (set))));
			}
			else
				back = modeltest::loadBigEndian<GTree> (modeltest::storeBigEndian (&tree));
			ASSERT_TRUE (back);
			GTreeEntry* read = back->getRoot ()->getFirstChild ();
			ASSERT_TRUE (read);
			// The exact flags are compared for the binary form only; the attribute form is held to
			// the children, the tree's flags and the IDs.
			if (!attributes)
			{
				EXPECT_EQ (read->getFlags (), c.loaded) << c.stored;
			}
			EXPECT_EQ (read->countChildren (), c.children) << c.stored << " " << attributes;
			EXPECT_EQ (back->getFlags (), 0x4) << "modified is never stored";
			EXPECT_EQ (read->getId (), 1) << "IDs survive storing";
		}

	// Damaged IDs: a second entry with an ID already used gets a new one.
	GTree tree (u"Root");
	GTreeEntry* a = tree.addFolder (tree.getRoot (), u"A");
	GTreeEntry* b = tree.addFolder (tree.getRoot (), u"B");
	// Both entries now carry ID 1. The first one read keeps it and the second gets 2, so the next
	// new entry gets 3.
	b->setId (a->getId ());
	auto back = modeltest::loadBigEndian<GTree> (modeltest::storeBigEndian (&tree));
	ASSERT_TRUE (back);
	EXPECT_EQ (back->getRoot ()->getFirstChild ()->getId (), 1);
	EXPECT_EQ (back->getRoot ()->getLastChild ()->getId (), 2);
	EXPECT_EQ (back->getIdCounter (), 2);
	EXPECT_EQ (back->addFolder (back->getRoot (), u"C")->getId (), 3);

	// An ID at the top of the range leaves no room for new ones: the loaded
	// tree is numbered afresh (the counter would overflow).
	b->setId (INT32_MAX);
	back = modeltest::loadBigEndian<GTree> (modeltest::storeBigEndian (&tree));
	ASSERT_TRUE (back);
	// A and B were numbered 1 and 2 again, so INT32_MAX is gone and the counter can go on to 3.
	EXPECT_EQ (back->getIdCounter (), 2);
	EXPECT_EQ (back->addFolder (back->getRoot (), u"C")->getId (), 3);
}
