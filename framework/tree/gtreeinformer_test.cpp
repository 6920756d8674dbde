/*
 * Checks the tree and its informers against a small in-memory model. TreeNode objects are the
 * model, NodeInformer answers the tree's questions from them, and RecordingViewer stands in for a
 * viewer and keeps the codes it is told. Most checks join entry names with spaces, so one string
 * shows both which entries exist and their order. The fixture makes the tree before its informer,
 * because the informer attaches itself to the tree it is given. Entries are borrowed pointers and
 * have to be looked up again after a rebuild.
 */
#include "framework/tree/gtreeinformer.h"

#include "core/updatehandler.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreecommands.h"
#include "objects/cmlinkedlist.h"
#include "ui/graphics/uscheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** A model object: a name and child objects (a folder when it has any or
 * says so). */
struct TreeNode : CmObject
{
	std::u16string name;
	// Holds the references that keep child nodes alive; informers and tests borrow raw pointers
	// from here. Tests also address nodes by their index in this list.
	std::vector<IPtr<TreeNode>> kids;
	bool folder = false;
	bool* destroyed = nullptr;
	explicit TreeNode (const char16* n, bool f = false) : name (n), folder (f) {}
	~TreeNode () override
	{
		if (destroyed)
			*destroyed = true;
	}
	// Returns a borrowed pointer that stays good while this node keeps the child, even when kids
	// grows, since the nodes lie on the heap. The parent becomes a folder and stays one.
	TreeNode* add (const char16* n, bool f = false)
	{
		kids.push_back (adoptPtr (new TreeNode (n, f)));
		folder = true;
		return kids.back ().get ();
	}
};

/** Answers from the model; counts how often it listed children. */
struct NodeInformer : GTreeInformer
{
	using GTreeInformer::GTreeInformer;
	// Goes up once per listing, also for a node without children, so a test can tell a fresh
	// listing from the use of built entries.
	int32 listed = 0;
	int32 hints = 0;
	bool allowRemove = true, allowMove = true;
	// Holds model objects, not entries, so a refusal outlives a rebuild of the tree.
	std::vector<const TreeNode*> refused; // acceptEntry refuses these

	// The cast is unchecked: this informer may be asked only about TreeNode objects.
	static TreeNode* node (CmObject* object) { return static_cast<TreeNode*> (object); }
	// The text belongs to the node and is valid until its name changes or the node goes.
	const char16* getObjectName (CmObject* object) override { return node (object)->name.c_str (); }
	bool isFolder (CmObject* object, GTreeEntry*) override { return node (object)->folder; }
	bool collectChildren (CmObject* object, CmContainer& list, int32& outHints) override
	{
		listed++;
		for (auto& kid : node (object)->kids)
			list.add (kid.get ());
		outHints = hints;
		// True even when nothing was added: the question was answered, and the entry counts as
		// built with no children.
		return true;
	}
	bool canRemove (CmContainer&, CmObject*) override { return allowRemove; }
	bool canMove (CmContainer&, CmObject*, CmObject*) override { return allowMove; }
	bool acceptEntry (GTreeEntry* entry) override
	{
		return std::find (refused.begin (), refused.end (), entry->getObject ()) == refused.end ();
	}
};

/** A part answering for nodes. */
struct GTreeObjectInfoOfNodes : GTreeObjectInfo
{
	const char16* getObjectName (CmObject* object) override { return static_cast<TreeNode*> (object)->name.c_str (); }
	bool isFolder (CmObject* object, GTreeEntry*) override { return static_cast<TreeNode*> (object)->folder; }
	bool collectChildren (CmObject* object, CmContainer& list, int32&) override
	{
		for (auto& kid : static_cast<TreeNode*> (object)->kids)
			list.add (kid.get ());
		return true;
	}
};

/** A viewer: records what the informer tells it. */
struct RecordingViewer : CmObject, ITreeViewerFace
{
	std::vector<int32> codes;
	CmLinkedList selection;
	void updateFrom (CmObject* sender, int32 message) override { codes.push_back (message); }
	CmContainer* getSelectedEntries () override { return &selection; }
	// Without a window, a refresh with redraw has nothing to collect updates in, yet must still
	// tell the viewer.
	UWindow* getViewerWindow () override { return nullptr; }
};

std::string text8 (const char16* text)
{
	// Null becomes an empty text, so a missing name shows up as a failed comparison and not as a
	// crash.
	String s (text ? text : u"");
	s.toMultiByte ();
	return s.text8 () ? s.text8 () : "";
}

// Lists direct children only, in sibling order. A name may itself hold a space, as "a renamed"
// does.
std::string names (GTree& tree, GTreeEntry* parent)
{
	std::string out;
	for (GTreeEntry* child = parent->getFirstChild (); child; child = child->getNextSibling ())
		out += (out.empty () ? "" : " ") + text8 (tree.getEntryName (child));
	return out;
}

std::string walkNames (GTree& tree, int32 filter, bool backwards = false)
{
	std::string out;
	GTreeIterator walk (tree, filter);
	// A backward walk has to be put at the end first; previous then gives the last entry first.
	if (backwards)
		walk.last ();
	while (GTreeEntry* entry = backwards ? walk.previous () : walk.next ())
		out += (out.empty () ? "" : " ") + text8 (tree.getEntryName (entry));
	return out;
}

struct TreeModelTest : ::testing::Test
{
	// Declared first and so destroyed last: the informer goes, then the tree, then the model they
	// both read.
	IPtr<TreeNode> model = adoptPtr (new TreeNode (u"Presets", true));
	IPtr<GTree> tree;
	IPtr<NodeInformer> informer;

	TreeModelTest ()
	{
		// The model order is Factory 0, item10 1, Item2 2, item3 3, Empty 4. It differs from the
		// sorted order on purpose: item10 must move behind item3, and Empty to the front.
		TreeNode* folder = model->add (u"Factory", true);
		folder->add (u"Bright");
		model->add (u"item10");
		model->add (u"Item2");
		model->add (u"item3");
		model->add (u"Empty", true);
		make (GTree::kSortChildren);
	}
	void make (int32 flags)
	{
		// The old informer holds a reference to the old tree, so it is let go first. Entry
		// pointers taken before this call must not be used after it.
		informer = nullptr;
		tree = adoptPtr (new GTree (nullptr, model.get (), flags));
		informer = adoptPtr (new NodeInformer (tree.get ()));
	}
	GTreeEntry* root () { return tree->getRoot (); }
	// Searches by the current display name, starting below the root, so a renamed node is no
	// longer found under its old name.
	GTreeEntry* child (const char16* name) { return tree->findEntryByPath (name, u'/', root (), true); }
};

} // namespace

TEST_F (TreeModelTest, ChildrenAreBuiltOnceOnExpandingAndOrderedByTheInformer)
{
	EXPECT_EQ (root ()->getFlags (), 0x262);
	EXPECT_EQ (informer->listed, 0) << "nothing built until looked at";
	ASSERT_TRUE (tree->expandEntry (root (), true));
	EXPECT_EQ (informer->listed, 1);
	EXPECT_TRUE (root ()->testFlag (GTreeEntry::kBuilt | GTreeEntry::kExpanded));
	EXPECT_EQ (names (*tree, root ()), "Empty Factory Item2 item3 item10")
	    << "folders first, then natural order without regard to case";
	EXPECT_FALSE (child (u"Item2")->isFolder ()) << "the informer says it is no folder";
	// Sorting does not change the IDs: Factory stands second among the children but was listed
	// first.
	EXPECT_EQ (child (u"Factory")->getId (), 1) << "IDs in the order the informer listed";

	GTreeEntry* empty = child (u"Empty");
	EXPECT_FALSE (tree->expandEntry (empty, true)) << "the informer listed no children";
	EXPECT_TRUE (empty->testFlag (GTreeEntry::kBuilt));
	EXPECT_FALSE (empty->testFlag (GTreeEntry::kExpanded));
	EXPECT_FALSE (tree->expandEntry (empty, true));
	// One listing for the root and one for Empty. The built flag, set although there were no
	// children, stops the second expansion from asking again.
	EXPECT_EQ (informer->listed, 2) << "a built entry is not asked again";

	// Without a start entry the path begins with the root's own name. Factory was not built before
	// this search.
	EXPECT_EQ (tree->findEntryByPath (u"Presets/Factory/Bright", u'/')->getObject (), model->kids[0]->kids[0].get ())
	    << "a search builds what it passes";
	String path;
	ASSERT_TRUE (tree->getEntryPath (tree->findEntryByPath (u"Presets/Factory/Bright", u'/'), path, u':'));
	EXPECT_EQ (text8 (path.text16 ()), "Presets:Factory:Bright");
	EXPECT_EQ (tree->findEntryByPath (u"Presets/Nothing", u'/'), nullptr);
	EXPECT_EQ (tree->findEntryByPath (u"", u'/'), nullptr);

	// Rebuilding drops the children and builds them anew, still expanded.
	GTreeEntry* factory = child (u"Factory");
	tree->expandEntry (factory, true);
	// The rebuild destroys the old child entries, factory among them, so the next check looks
	// Factory up anew.
	ASSERT_TRUE (tree->rebuildChildren (root ()));
	EXPECT_TRUE (root ()->testFlag (GTreeEntry::kExpanded));
	EXPECT_EQ (root ()->countChildren (), 5);
	EXPECT_FALSE (child (u"Factory")->testFlag (GTreeEntry::kExpanded)) << "new children start collapsed";
	tree->resetBuiltChildren ();
	EXPECT_EQ (root ()->getFlags () & (GTreeEntry::kBuilt | GTreeEntry::kExpanded), 0);
	EXPECT_EQ (root ()->getFirstChild (), nullptr);
	EXPECT_TRUE (tree->expandAll (true));
	// Seven is the root, its five children and Bright.
	EXPECT_EQ (tree->countEntries (GTreeIterator::kAll), 7) << "the whole tree built";
}

TEST_F (TreeModelTest, HintsDecideTheOrderOfOneEntrysChildren)
{
	// Each case gives the hints, the expected order, and whether the root is marked as sorted,
	// which decides where a later entry goes.
	struct Case
	{
		int32 hints;
		const char* order;
		bool markedSorted;
	} cases[] = {
	    {0, "Empty Factory Item2 item3 item10", true},
	    {GTreeInformer::kInvertSorting, "Factory item10 Item2 item3 Empty", false},
	    // In the informer's order, but still sorted: later entries go to
	    // their ordered place.
	    {GTreeInformer::kInOrder, "Factory item10 Item2 item3 Empty", true},
	};
	// A folder whose name sorts before Empty: in a sorted parent it must become the first child,
	// in an unsorted one it must not.
	auto extra = adoptPtr (new TreeNode (u"A folder", true));
	for (const Case& c : cases)
	{
		make (GTree::kSortChildren);
		// Must be set before the children are built, because the hints are handed out with the
		// listing.
		informer->hints = c.hints;
		ASSERT_TRUE (tree->buildChildren (root ()));
		EXPECT_EQ (names (*tree, root ()), c.order) << c.hints;
		EXPECT_EQ (root ()->testFlag (GTreeEntry::kSorted), c.markedSorted) << c.hints;
		GTreeEntry* added = tree->addEntry (root (), extra.get (), nullptr);
		EXPECT_EQ (added == root ()->getFirstChild (), c.markedSorted) << c.hints;
	}
}

TEST_F (TreeModelTest, TheIteratorFiltersFoldersObjectsAndTheInformersChoiceBothWays)
{
	tree->expandAll (true);
	// Collapsing keeps the built children: a walk over all still meets Bright, while the one
	// limited to expanded entries shows Factory but not Bright.
	tree->expandEntry (child (u"Factory"), false);
	EXPECT_EQ (walkNames (*tree, GTreeIterator::kAll), "Presets Empty Factory Bright Item2 item3 item10");
	EXPECT_EQ (walkNames (*tree, GTreeIterator::kAll, true), "item10 item3 Item2 Bright Factory Empty Presets");
	EXPECT_EQ (walkNames (*tree, GTreeIterator::kFolders | GTreeIterator::kDeep), "Presets Empty Factory");
	EXPECT_EQ (walkNames (*tree, GTreeIterator::kDeep | GTreeIterator::kExpandedOnly), "Presets Empty Factory Item2 item3 item10");
	EXPECT_EQ (walkNames (*tree, 0x12), "Presets") << "no descent flag: one level";

	informer->refused.push_back (model->kids[0].get ()); // Factory and what is below it
	EXPECT_EQ (walkNames (*tree, GTreeIterator::kAll | GTreeIterator::kAskInformer), "Presets Empty Item2 item3 item10");
	// Going backwards, Bright comes before its refused parent, so the walk cannot wait until it
	// meets Factory to leave out what is below it.
	EXPECT_EQ (walkNames (*tree, GTreeIterator::kAll | GTreeIterator::kAskInformer, true),
	           "item10 item3 Item2 Empty Presets");

	GTreeIterator below (*tree, child (u"Factory"), 1);
	EXPECT_EQ (below.next (), child (u"Factory")->getFirstChild ()) << "never the start entry";
	// The walk ends with Factory's subtree and does not run on to Item2.
	EXPECT_EQ (below.next (), nullptr);
	// Counted from 0 in walk order: Presets 0, Empty 1, Factory 2, Bright 3, Item2 4.
	EXPECT_EQ (tree->indexOfEntry (child (u"Item2"), GTreeIterator::kAll), 4);
	EXPECT_EQ (tree->objectAt (4, GTreeIterator::kAll), model->kids[2].get ());
	std::vector<GTreeEntry*> folders;
	EXPECT_TRUE (tree->collectEntries ([] (GTreeEntry* e) { return e->isFolder (); }, folders));
	EXPECT_EQ (folders.size (), 3u);
}

TEST_F (TreeModelTest, TheInformerMayRefuseRemovalsAndMoves)
{
	tree->expandAll (true);
	GTreeEntry* item = child (u"item3");
	GTreeEntry* factory = child (u"Factory");
	informer->allowMove = false;
	EXPECT_FALSE (tree->moveEntry (item, factory));
	informer->allowRemove = false;
	// Cleared first, so the check after the refused removal can show that a refusal leaves the
	// tree unmodified.
	tree->setModified (false);
	EXPECT_FALSE (tree->removeEntry (item));
	EXPECT_FALSE (tree->isModified ());
	informer->allowRemove = informer->allowMove = true;

	CmLinkedList pair;
	pair.add (child (u"Item2"));
	pair.add (child (u"item10"));
	CmLinkedList bad;
	bad.add (factory);
	EXPECT_FALSE (tree->moveEntries (bad, factory->getFirstChild ())) << "into its own descendant";
	// The list now holds Factory, whose parent is the root, and Bright, whose parent is Factory.
	bad.add (factory->getFirstChild ());
	EXPECT_FALSE (tree->removeEntries (bad)) << "entries of different parents";
	// Both sides built from the model: the informer's refresh decides.
	EXPECT_TRUE (tree->moveEntries (pair, factory));
	EXPECT_EQ (names (*tree, root ()), "Empty Factory Item2 item3 item10") << "rebuilt from the unchanged model";
	// The rebuild replaced the entries, so the list is emptied and filled with the new ones before
	// it is used again.
	pair.removeAll ();
	pair.add (child (u"Item2"));
	pair.add (child (u"item10"));
	ASSERT_TRUE (tree->removeEntries (pair));
	EXPECT_EQ (names (*tree, root ()), "Empty Factory item3");
	EXPECT_FALSE (tree->removeEntry (root ()));
}

TEST (TreeInformerTest, ADefaultInformerMakesAPlainTreeAndDetachesWhenItGoes)
{
	auto node = adoptPtr (new TreeNode (u"x", true));
	node->add (u"child");
	// The tree lives on the stack while informers hold references to it, so they are declared
	// later and go first.
	GTree tree (u"Root");
	auto first = adoptPtr (new GTreeInformer (&tree));
	EXPECT_EQ (tree.getInformer (), first.get ());
	{
		auto second = adoptPtr (new GTreeInformer (&tree));
		EXPECT_EQ (tree.getInformer (), first.get ()) << "the first stays attached";
		GTreeEntry* entry = tree.addEntry (tree.getRoot (), node.get (), nullptr);
		// The node has a child and calls itself a folder, but the default informer never looks at
		// that.
		EXPECT_FALSE (entry->isFolder ()) << "every object is a leaf";
		EXPECT_FALSE (tree.expandEntry (entry, true));
		EXPECT_FALSE (entry->setName (u"renamed"));
		GTreeEntry* named = tree.addTextEntry (tree.getRoot (), u"Folder");
		EXPECT_FALSE (tree.canDropCopy (named, tree.getRoot ())) << "dropping is refused";
		EXPECT_TRUE (tree.moveEntry (named, entry)) << "moving is allowed";
		EXPECT_TRUE (tree.removeEntry (named));
	}
	// The first informer still exists and holds the tree, but the tree no longer asks it.
	EXPECT_EQ (tree.getInformer (), nullptr) << "destroying the second detached the tree";
	GTreeEntry* named = tree.addTextEntry (tree.getRoot (), u"Folder");
	// The same kind of drop was refused above by the default acceptsDrop; without an informer
	// nothing refuses it.
	EXPECT_TRUE (tree.canDropCopy (named, tree.getRoot ()->getFirstChild ()));
}

TEST_F (TreeModelTest, RefreshingRebuildsBuiltChildrenOrOnlyResortsAndTellsTheViewers)
{
	auto viewer = adoptPtr (new RecordingViewer);
	informer->addView (viewer.get ());
	// Built but not expanded, so the expanded flag checked later can only come from the refresh.
	tree->buildChildren (root ());
	ASSERT_FALSE (root ()->testFlag (GTreeEntry::kExpanded));
	model->add (u"added");
	informer->refreshEntry (model.get (), false, true);
	// The viewers hear the first code while the old entries still exist, and can drop their
	// pointers before the rebuild.
	EXPECT_EQ (viewer->codes, (std::vector<int32>{GTreeInformer::kLettingGo, GTreeInformer::kRebuilt}));
	EXPECT_TRUE (root ()->testFlag (GTreeEntry::kExpanded)) << "a shown root is expanded after a rebuild";
	EXPECT_EQ (root ()->countChildren (), 6);

	viewer->codes.clear ();
	// Fetched before the rename, since the search goes by name, and after the rebuild, which
	// replaced the earlier entries.
	GTreeEntry* item = child (u"item3");
	model->kids[3]->name = u"a renamed";
	informer->refreshEntry (item, true, true);
	// One message with both bits: 0x100 and 0x200 make 0x300.
	EXPECT_EQ (viewer->codes, (std::vector<int32>{GTreeInformer::kRedraw | GTreeInformer::kRebuilt}))
	    << "not built by the informer: no letting go";
	EXPECT_EQ (names (*tree, root ()), "Empty Factory a renamed added Item2 item10") << "put back in order";
	EXPECT_FALSE (item->testFlag (GTreeEntry::kResorted));

	viewer->selection.add (item);
	viewer->selection.add (child (u"Factory"));
	CmLinkedList objects;
	EXPECT_TRUE (informer->collectSelection (objects, 1));
	EXPECT_EQ (objects.size (), 2);
	// Both objects are in the list already, so it does not grow and the result is false.
	EXPECT_FALSE (informer->collectSelection (objects, 1)) << "each once";
	tree->expandEntry (child (u"Factory"), true);
	// TreeNode declares no class name of its own, so the search uses its base class.
	EXPECT_EQ (informer->findAncestorObject (child (u"Factory")->getFirstChild (), "CmObject"),
	           model->kids[0]->kids[0].get ()) << "the entry's own object first";
	EXPECT_EQ (informer->findAncestorObject (child (u"Factory"), "GTree"), nullptr);
	auto nothing = adoptPtr (new TreeNode (u"none"));
	// An object without an entry in the tree is allowed here; the call only has to return.
	informer->refreshEntry (nothing.get (), true, true);
	// The informer borrows its viewers and outlives this one, so the viewer must be taken off the
	// list before it goes.
	informer->removeView (viewer.get ());
}

TEST (TreeInformerTest, AnInformerOfPartsAsksThemInOrder)
{
	auto node = adoptPtr (new TreeNode (u"n", true));
	node->add (u"leaf");
	GTree tree (nullptr, node.get ());
	auto parts = adoptPtr (new GTreeObjectsInformer (&tree));
	EXPECT_EQ (tree.hasChildEntries (tree.getRoot (), false), false) << "without parts: no children";
	EXPECT_FALSE (tree.buildChildren (tree.getRoot ()));
	EXPECT_TRUE (parts->acceptEntry (tree.getRoot ()));
	EXPECT_FALSE (parts->addObjectInfo (nullptr));

	// Not adopted here: the parts list takes over the reference, and the pointer stays usable
	// while parts lives.
	auto* part = new GTreeObjectInfoOfNodes;
	ASSERT_TRUE (parts->addObjectInfo (part));
	EXPECT_EQ (text8 (parts->getObjectName (node.get ())), "n");
	EXPECT_EQ (parts->hasChildObjects (node.get (), false), 0) << "a part undecided: the whole is never undecided";
	EXPECT_FALSE (tree.hasChildEntries (tree.getRoot (), false));
	// Building asks collectChildren, so it finds the leaf although hasChildObjects has just
	// answered 0.
	ASSERT_TRUE (tree.buildChildren (tree.getRoot ()));
	EXPECT_EQ (text8 (tree.getEntryName (tree.getRoot ()->getFirstChild ())), "leaf");
	EXPECT_EQ (part->getTree (), &tree) << "a part answers with its owner's tree";
}

TEST (TreeInformerTest, AStyleWhoseFocusWouldVanishInTheSelectionGetsARedFrame)
{
	struct SameColors : UScheme
	{
		// A member, because getColor returns a reference that must outlive the call.
		UColor blue {uint32 (0xFF0000FF)};
		const UColor& getColor (int32 index) override
		{
			return index == 24 || index == 30 ? blue : UScheme::getColor (index);
		}
	};
	auto scheme = adoptPtr (new SameColors);
	// Set before the informer is made, as its style takes colours from the current scheme on
	// creation.
	UScheme::setCurrent (scheme.get ());
	auto informer = adoptPtr (new GTreeInformer);
	// Focus frame and selection would both be blue here; the frame turns to opaque red and the
	// selection keeps its blue.
	EXPECT_EQ (informer->getStyle ().colors[GTreeInformerStyle::kFocusFrame].getARGB (), 0xFFFF0000u);
	EXPECT_EQ (informer->getStyle ().colors[GTreeInformerStyle::kSelectedFill].getARGB (), 0xFF0000FFu);
	EXPECT_EQ (informer->getStyle ().colors[GTreeInformerStyle::kDropTarget].getARGB (), 0xFF787878u);
	// Gives the informer its own brush; without one, the original and the copy would both fall
	// back on the scheme's.
	informer->setBackgroundColor (24);
	IPtr<GTreeInformer> copy = adoptPtr (informer->clone ());
	EXPECT_NE (copy->getBackgroundBrush (), informer->getBackgroundBrush ()) << "a copy has a brush of its own";
	informer = nullptr;
	EXPECT_NE (copy->getBackgroundBrush (), nullptr);
	// The current scheme is shared by the whole program, so it is reset before later tests run.
	UScheme::setCurrent (nullptr);
}

TEST_F (TreeModelTest, EntriesThatFollowTheirObjectsRefreshOnTheirChanges)
{
	UpdateHandler::instance ();
	// Replaces the fixture's informer too, so the viewer has to be added after this.
	make (GTree::kSortChildren | GTree::kFollowObjects);
	auto viewer = adoptPtr (new RecordingViewer);
	informer->addView (viewer.get ());
	tree->expandEntry (root (), true);
	GTreeEntry* item = child (u"item3");
	ASSERT_TRUE (item->testFlag (GTreeEntry::kDependent));
	model->kids[3]->name = u"Aardvark";
	// The test calls no refreshEntry: the entry hears its object's message and causes the refresh
	// itself.
	model->kids[3]->notifyChanged (1);
	EXPECT_EQ (viewer->codes, (std::vector<int32>{GTreeInformer::kRedraw | GTreeInformer::kRebuilt}));
	EXPECT_EQ (names (*tree, root ()), "Empty Factory Aardvark Item2 item10") << "re-sorted";
	viewer->codes.clear ();
	// Keeps the node alive after the model drops it, so it can still send its last message.
	IPtr<TreeNode> going = model->kids[3];
	model->kids.erase (model->kids.begin () + 3); // the model lets it go
	going->notifyChanged (GTreeEntry::kDestroyed);
	EXPECT_EQ (names (*tree, root ()), "Empty Factory Item2 item10") << "the entry of a going object leaves";
	informer->removeView (viewer.get ());
}

TEST_F (TreeModelTest, DragsAndDropsFollowTheFlagsAndTheInformer)
{
	// Accepts drops and drags unless told otherwise, so each check below can switch off one reason
	// at a time.
	struct DropInformer : NodeInformer
	{
		using NodeInformer::NodeInformer;
		bool accepts = true, drags = true;
		bool acceptsDrop (CmObject*, CmObject*) override { return accepts; }
		bool canDrag (CmObject*, bool) override { return drags; }
	};
	// make would attach a NodeInformer, so the tree is set up by hand and DropInformer becomes the
	// one attached.
	informer = nullptr;
	tree = adoptPtr (new GTree (nullptr, model.get (), GTree::kSortChildren));
	auto drop = adoptPtr (new DropInformer (tree.get ()));
	tree->expandAll (true);
	GTreeEntry* factory = child (u"Factory");
	GTreeEntry* bright = factory->getFirstChild ();
	GTreeEntry* item = child (u"Item2");
	EXPECT_FALSE (tree->canDragEntry (root (), false)) << "never the root";
	EXPECT_TRUE (tree->canDragEntry (factory, false));
	drop->drags = false;
	EXPECT_FALSE (tree->canDragEntry (factory, false)) << "the informer refuses";
	drop->drags = true;
	// The drag check also looks at the children: Factory itself is unchanged, but Bright now holds
	// it back.
	bright->setFlag (GTreeEntry::kEditable, false);
	EXPECT_FALSE (tree->canDragEntry (factory, false)) << "a child that may not be dragged";
	bright->setFlag (GTreeEntry::kEditable, true);

	EXPECT_TRUE (tree->canDropMove (item, factory));
	// Bright is in Factory already: a copy would add an entry, a move would change nothing.
	EXPECT_TRUE (tree->canDropCopy (bright, factory)) << "a copy into its own parent";
	EXPECT_FALSE (tree->canDropMove (bright, factory)) << "a move into its own parent";
	EXPECT_FALSE (tree->canDropMove (factory, bright)) << "below itself";
	EXPECT_FALSE (tree->canDropMove (item, item));
	// The flag blocks moves but not copies, so the checks that follow can still use canDropCopy
	// while it is set.
	drop->setFlags (drop->getFlags () | GTreeInformer::kNoDrag);
	EXPECT_FALSE (tree->canDropMove (item, factory)) << "no dragging in this viewer";
	EXPECT_TRUE (tree->canDropCopy (item, factory));
	drop->accepts = false;
	EXPECT_FALSE (tree->canDropCopy (item, factory));
	EXPECT_FALSE (tree->canAcceptObject (factory, model.get ()));
	factory->setFlag (GTreeEntry::kAcceptsDrops, false);
	// The informer accepts again, so the refusal below can only come from the target's own flag.
	drop->accepts = true;
	EXPECT_FALSE (tree->canAcceptObject (factory, model.get ())) << "the target takes no drops";
}
