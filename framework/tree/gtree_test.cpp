#include "framework/tree/gtree.h"
#include "framework/tree/gtreecommands.h"

#include "model/modelarchive_testsupport.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string nameOf (const GTreeEntry* entry)
{
	String name (entry->getName ());
	name.toMultiByte ();
	return name.text8 () ? name.text8 () : "";
}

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
	EXPECT_EQ (a->getId (), 2);
	EXPECT_EQ (walk (tree, GTreeIterator::kAll), (std::vector<std::string> {"Root", "A", "B", "b1"}));
	EXPECT_EQ (walk (tree, 0x12), (std::vector<std::string> {"Root"}));
	EXPECT_TRUE (tree.isModified ());

	EXPECT_FALSE (tree.removeEntry (root));
	EXPECT_FALSE (tree.moveEntry (b, inner)); // into its own descendant
	EXPECT_TRUE (tree.moveEntry (a, inner));
	EXPECT_EQ (a->getParentEntry (), inner);
	EXPECT_EQ (walk (tree, GTreeIterator::kAll), (std::vector<std::string> {"Root", "B", "b1", "A"}));
	GTreeIterator below (b, GTreeIterator::kAll);
	EXPECT_EQ (below.next (), inner); // never b itself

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
		EXPECT_EQ (back->getIdCounter (), c.children ? 2 : 1);
		EXPECT_EQ (modeltest::storeBigEndian (back.get ()).size () <= bytes.size (), true);

		FAttributes set;
		ASSERT_TRUE (tree.storeAttributes (set));
		auto fromSet = adoptPtr (new GTree);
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
	EXPECT_FALSE (GTree ().loadAttributes (set));
}

} // namespace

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
		a->setFlag (GTreeEntry::kBuilt, c.built);
		GTreeMoveCommand move (&tree, item, b, c.recordAlways);
		ASSERT_TRUE (move.perform (GActionMode::kDo));
		EXPECT_EQ (move.getState (), c.state);
		EXPECT_EQ (item->getParentEntry (), b);
		EXPECT_EQ (move.getTarget (), a);
		// Undo, redo and undo again: back under the first parent.
		for (int32 mode : {GActionMode::kUndo, GActionMode::kRedo, GActionMode::kUndo})
			move.perform (mode);
		EXPECT_EQ (item->getParentEntry (), a);
		a->setFlag (GTreeEntry::kBuilt, false);
	}
	// A move the tree refuses (into the entry itself) changes nothing.
	GTreeMoveCommand inside (&tree, a, item);
	ASSERT_TRUE (inside.perform (GActionMode::kDo));
	EXPECT_EQ (a->getParentEntry (), tree.getRoot ());
}
