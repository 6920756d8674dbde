/*
 * Checks the node tree through a small fixed tree and a few single nodes. The cases cover child
 * lists and their references, paths in both directions, collection order, leaf counts, a round
 * trip through an XML archive, and deep copies. Nodes made with new are handed to a parent by
 * addChild (), so a test releases only what removeChild () gave back.
 */
#include "values/unode.h"

#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A null node gives an empty string, so a failed lookup can be compared like a found name.
std::string nameOf (const UNode* node)
{
	String text (node ? node->getName () : String ());
	text.toMultiByte (0);
	return text.text8 ();
}

/** R -> A -> B, R -> C. */
struct SmallTree
{
	// Only the root is held by a counted pointer. The other three are plain pointers whose
	// references go to their parents in the constructor, so they stay valid as long as the root
	// does.
	IPtr<UNode> root = adoptPtr (new UNode (u"R", nullptr));
	UNode* a = new UNode (u"A", nullptr);
	UNode* b = new UNode (u"B", nullptr);
	UNode* c = new UNode (u"C", nullptr);
	SmallTree ()
	{
		root->addChild (a);
		a->addChild (b);
		root->addChild (c);
	}
};

TEST (NodeTree, NewNodesAndChildListsCountAsThePartsSay)
{
	UNode fresh;
	EXPECT_EQ (fresh.countChildren (), 0);
	EXPECT_EQ (fresh.getChild (0), nullptr);
	EXPECT_EQ (fresh.indexOfChild (&fresh), -1);
	EXPECT_EQ (fresh.getIndex (), -1);
	EXPECT_EQ (fresh.countLeaves (), 1);

	// An emptied list stays: no leaf any more.
	auto* child = new UNode (u"x", nullptr);
	fresh.addChild (child);
	EXPECT_EQ (child->getParent (), &fresh);
	EXPECT_EQ (child->getIndex (), 0);
	EXPECT_TRUE (fresh.removeChild (child));
	EXPECT_EQ (child->getParent (), nullptr);
	// The array outlives its last entry, so the sum runs over nothing and gives 0 instead of the 1
	// of a fresh node.
	EXPECT_EQ (fresh.countLeaves (), 0);
	child->release (); // the caller's reference came back

	// Adding one node twice keeps one entry, inserting it twice keeps two.
	UNode parent;
	auto* twice = new UNode (u"t", nullptr);
	EXPECT_TRUE (parent.addChild (twice));
	EXPECT_TRUE (parent.addChild (twice));
	EXPECT_EQ (parent.countChildren (), 1);
	// The list releases once per entry, so a second entry for the same node needs a second
	// reference before it is inserted.
	twice->addRef ();
	EXPECT_TRUE (parent.insertChild (twice, 0));
	EXPECT_EQ (parent.countChildren (), 2);
	EXPECT_FALSE (parent.addChild (nullptr));
	EXPECT_FALSE (parent.removeChild (nullptr));
	EXPECT_EQ (UTree ().getRoot (), nullptr);
}

TEST (NodeTree, PathsNameTheNodesBelowTheRoot)
{
	SmallTree tree;
	String path;
	tree.root->getPath (path, nullptr);
	EXPECT_TRUE (path.isEmpty ());
	tree.a->getPath (path, nullptr);
	EXPECT_EQ (path, ConstString (u"A"));
	tree.b->getPath (path, nullptr);
	EXPECT_EQ (path, ConstString (u"A\\B"));
	// With A as the stop node, the path starts below A and its name drops out.
	tree.b->getPath (path, tree.a);
	EXPECT_EQ (path, ConstString (u"B"));
	tree.a->getPath (path, tree.a);
	EXPECT_TRUE (path.isEmpty ());

	// An empty found stands for a null result. "a" fails because names are case-sensitive, "C\B"
	// because C has no children, and "A\B\" even with selfWhenEmpty, since that flag counts only
	// before the first step.
	const struct
	{
		const char16* path;
		bool selfWhenEmpty;
		const char8* found;
	} cases[] = {
	    {u"A\\B", false, "B"}, {u"A", false, "A"},  {u"A\\", false, ""}, {u"", true, "R"},
	    {u"", false, ""},      {u"a", false, ""},   {u"C\\B", false, ""}, {u"A\\B\\", true, ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ (nameOf (tree.root->findPath (c.path, c.selfWhenEmpty)), c.found) << String (c.path).text8 ();
	EXPECT_TRUE (tree.root->isAncestorOf (tree.b));
	EXPECT_FALSE (tree.b->isAncestorOf (tree.root.get ()));
	EXPECT_FALSE (tree.a->isAncestorOf (tree.a));
	EXPECT_TRUE (tree.root->hasChild (u"C"));
	EXPECT_FALSE (tree.root->hasChild (u"c"));
}

TEST (NodeTree, CollectsChildrenBeforeParentsAndCountsLeaves)
{
	SmallTree tree;
	CmArray deep;
	tree.root->collectNodes (deep, true, true);
	std::vector<std::string> order;
	for (int32 i = 0; i < deep.size (); i++)
		order.push_back (nameOf (FCast<UNode> (deep.at (i))));
	// R comes first through includeSelf; below it each node follows its descendants, so B precedes
	// A.
	EXPECT_EQ (order, (std::vector<std::string>{"R", "B", "A", "C"}));
	CmArray flat;
	tree.root->collectNodes (flat, false, false);
	// Without deep and includeSelf only A and C are taken.
	EXPECT_EQ (flat.size (), 2);
	EXPECT_EQ (tree.root->countLeaves (), 2);
}

TEST (NodeTree, ArchivesWholeTreesAndCopiesOwnTheirChildren)
{
	SmallTree tree;
	FMemoryStream stream;
	{
		FAttributes form;
		tree.root->storeAttributes (form);
		// The stream alone carries the tree out of this block, as the form written here is gone
		// before reading begins.
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet ("Tree", form);
	}
	stream.rewind ();
	FAttributes read;
	ASSERT_TRUE (FXmlArchive (&stream, FXmlArchive::kRead).readSet ("Tree", read));
	UNode again;
	EXPECT_TRUE (again.loadAttributes (read));
	EXPECT_EQ (nameOf (&again), "R");
	UNode* b = again.findPath (u"A\\B", false);
	ASSERT_NE (b, nullptr);
	// Parent links are not stored; loading sets them at each level, so two steps up from B lead to
	// the new root.
	EXPECT_EQ (b->getParent ()->getParent (), &again);

	// A copy has children of its own.
	IPtr<UNode> copy = adoptPtr (tree.root->clone ());
	ASSERT_EQ (copy->countChildren (), 2);
	EXPECT_NE (copy->getChild (0), tree.a);
	// The clone must name the copied root as its parent, not the source's.
	EXPECT_EQ (copy->getChild (0)->getParent (), copy.get ());
	copy->getChild (0)->setName (u"changed");
	EXPECT_EQ (nameOf (tree.a), "A");

	// A list whose third entry is not a node: the first two are read.
	FAttributes mixed;
	mixed.appendObject ("Children", new UNode (u"1", nullptr), true);
	mixed.appendObject ("Children", new UNode (u"2", nullptr), true);
	mixed.appendObject ("Children", new CmString (u"3"), true);
	mixed.appendObject ("Children", new UNode (u"4", nullptr), true);
	UNode partial;
	partial.loadAttributes (mixed);
	// The string object ends the reading, so the node "4" behind it is not reached.
	EXPECT_EQ (partial.countChildren (), 2);
}

} // namespace
