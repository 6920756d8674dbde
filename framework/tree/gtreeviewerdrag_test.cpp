#include "framework/tree/gtreeviewerdrag.h"

#include "core/fmessage.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "objects/cmstring.h"
#include "platform/headless/headlesskeys.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/dnd/udatapackage.h"
#include "ui/menus/ucontextmenu.h"
#include "ui/menus/umenu.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// An informer that accepts every drop unless told otherwise, names string
// objects and counts what it is asked to do itself.
class DropInformer : public GTreeInformer
{
public:
	using GTreeInformer::GTreeInformer;
	CmObject* refusedTarget = nullptr;
	bool movesItself = false;
	bool copiesItself = false;
	int32 dropAnswer = 0;
	int32 moves = 0, copies = 0, drops = 0;
	const char16* getObjectName (CmObject* object) override
	{
		auto* text = FCast<CmString> (object);
		return text ? text->text16 () : nullptr;
	}
	bool acceptsDrop (CmObject*, CmObject* target) override { return target != refusedTarget; }
	bool moveEntries (CmContainer&, GTreeEntry*) override { return moves++, movesItself; }
	bool copyEntries (CmContainer&, GTreeEntry*) override { return copies++, copiesItself; }
	int32 dropObjects (CmContainer&, GTreeEntry*, CmObject*) override { return drops++, dropAnswer; }
	bool insertObjects (CmContainer&, GTreeEntry*) override { return true; }
};

// Two trees side by side in one window:
//   left:  Alpha (a1, a2), Beta (b1), gamma        (root hidden)
//   right: Strings (one, two), entries holding string objects
class TreeDragTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<GTree> tree = adoptPtr (new GTree (u"Root"));
	IPtr<GTree> other = adoptPtr (new GTree (u"Other", nullptr, GTree::kAddRefObjects));
	IPtr<DropInformer> informer;
	IPtr<DropInformer> otherInformer;
	IPtr<uitest::TestWindow> window;
	GTreeViewer* viewer = nullptr;
	GTreeViewer* otherViewer = nullptr;
	GTreeEntry *alpha = nullptr, *a1 = nullptr, *a2 = nullptr, *beta = nullptr, *b1 = nullptr, *gamma = nullptr;
	GTreeEntry *strings = nullptr, *one = nullptr, *two = nullptr;
	IPtr<GActionProcessor> history = adoptPtr (new GActionProcessor);
	GActionProcessorBase* savedDefault = nullptr;

	void SetUp () override
	{
		GTreeEntry* root = tree->getRoot ();
		alpha = tree->addFolder (root, u"Alpha");
		a1 = leaf (*tree, alpha, u"a1");
		a2 = leaf (*tree, alpha, u"a2");
		beta = tree->addFolder (root, u"Beta");
		b1 = leaf (*tree, beta, u"b1");
		gamma = leaf (*tree, root, u"gamma");
		strings = other->addFolder (other->getRoot (), u"Strings");
		one = objectEntry (strings, u"one");
		two = objectEntry (strings, u"two");
		informer = adoptPtr (new DropInformer (tree.get (), 0));
		otherInformer = adoptPtr (new DropInformer (other.get (), 0));
		savedDefault = GActionProcessorBase::setDefault (history.get ());
		HeadlessServices::setDragsRunInProcess (true);

		window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Trees"));
		const int32 flags = GTreeViewerBase::kHideRoot | GTreeViewerBase::kMultiSelect;
		auto* left = new GTreeView (URect (0, 0, 150, 200), informer.get (), flags);
		auto* right = new GTreeView (URect (150, 0, 300, 200), otherInformer.get (), flags);
		window->addView (left);
		window->addView (right);
		window->open ();
		viewer = left->getTreeViewer ();
		otherViewer = right->getTreeViewer ();
		tree->expandEntry (alpha, true);
		other->expandEntry (strings, true);
		flush ();
	}
	void TearDown () override
	{
		GActionProcessorBase::setDefault (savedDefault);
		if (window && window->isOpen ())
			window->doClose ();
	}
	static GTreeEntry* leaf (GTree& in, GTreeEntry* parent, const char16* name)
	{
		GTreeEntry* entry = in.addTextEntry (parent, name);
		entry->setFlag (GTreeEntry::kFolder, false);
		return entry;
	}
	GTreeEntry* objectEntry (GTreeEntry* parent, const char16* text)
	{
		auto object = adoptPtr (new CmString (text));
		GTreeEntry* entry = other->addEntry (parent, object.get (), nullptr);
		entry->setFlag (GTreeEntry::kFolder, false);
		return entry;
	}
	static void flush ()
	{
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	}
	// A point in the label of the entry's row (past its icon), on screen.
	static Point screenPoint (GTreeViewer* in, GTreeEntry* entry, int32 dy = 4)
	{
		RowPosition position (entry);
		EXPECT_TRUE (in->locateRow (position));
		UPoint p (in->getLevelX (position.depth) + 22, in->rowToY (position.row) + dy);
		in->localToScreen (p);
		return Point (p.x, p.y);
	}
	// A press on the first point, moves over the others and the release at
	// the last, run through the window and the in-process drag loop.
	void drag (const std::vector<Point>& points, uint32 held = 0)
	{
		uitest::scriptDrag (scope.platform (), points, held);
		flush ();
	}
	// The names of the children, sorted (the trees are unsorted: moved and
	// inserted entries come last).
	std::vector<std::u16string> children (GTree& in, GTreeEntry* parent)
	{
		std::vector<std::u16string> out;
		for (GTreeEntry* child = parent->getFirstChild (); child; child = child->getNextSibling ())
			out.push_back (in.getEntryName (child));
		std::sort (out.begin (), out.end ());
		return out;
	}
	// A drag of objects from another program over the window.
	UDragPack* enterWith (CmObject* object)
	{
		IDataPackage* package = createDataPackage ();
		package->addObject (object);
		auto data = IPtr<IDataSource>::adopt (package);
		return UDragPack::dragEnter (data.get (), window.get (), UPoint (0, 0));
	}
};

using Names = std::vector<std::u16string>;

} // namespace

// The copy question is answered by the exact modifier set, not by a bit
// test; with the defaults option alone copies and no modifier constrains.
TEST (TreeDragModifiers, ExactSetsAnswer)
{
	GTreeViewerModifierCallback rule;
	const struct
	{
		int32 modifiers;
		bool copy;
		bool constrained;
	} cases[] = {{0, false, true}, {2, true, false}, {2 | 1, false, false}, {4, false, false}, {2 | 4, false, false}};
	for (const auto& c : cases)
	{
		EXPECT_EQ (rule.isCopy (c.modifiers), c.copy) << c.modifiers;
		EXPECT_EQ (rule.isConstrained (c.modifiers), c.constrained) << c.modifiers;
		EXPECT_EQ (rule.isConstrain (c.modifiers), c.constrained) << c.modifiers;
	}
	GTreeViewerModifierCallback shifted (1, 4);
	EXPECT_TRUE (shifted.isCopy (1));
	EXPECT_FALSE (shifted.isCopy (2));
	EXPECT_TRUE (shifted.isConstrained (4));
}

// The row under the pointer takes the drop, else the nearest accepting row
// above it (not with flag 0x10000); outside the rows the root takes it while
// the answer stays false; the informer's no-edit flag refuses drops.
TEST_F (TreeDragTest, TheDropTargetIsTracked)
{
	auto text = adoptPtr (new CmString (u"dropped"));
	UDragPack* pack = enterWith (text.get ());
	auto over = [&] (int32 row) { return UPoint (30, viewer->rowToY (row) + 4); };
	// Rows: Alpha 0, a1 1, a2 2, Beta 3, gamma 4.
	EXPECT_TRUE (viewer->acceptsDrop (over (3), pack));
	EXPECT_EQ (informer->getDropTarget (), beta);
	EXPECT_TRUE (viewer->acceptsDrop (over (4), pack)) << "gamma has no children: Beta above takes it";
	EXPECT_EQ (informer->getDropTarget (), beta);
	informer->refusedTarget = beta;
	EXPECT_TRUE (viewer->acceptsDrop (over (4), pack));
	EXPECT_EQ (informer->getDropTarget (), alpha) << "past a refusing folder and two leaves";
	informer->refusedTarget = nullptr;

	viewer->setFlags (viewer->getFlags () | GTreeViewerBase::kDropOnRowOnly);
	EXPECT_FALSE (viewer->acceptsDrop (over (4), pack));
	EXPECT_EQ (informer->getDropTarget (), nullptr);
	viewer->setFlags (viewer->getFlags () & ~GTreeViewerBase::kDropOnRowOnly);

	EXPECT_FALSE (viewer->acceptsDrop (over (7), pack)) << "below the rows";
	EXPECT_EQ (informer->getDropTarget (), tree->getRoot ());
	informer->refusedTarget = tree->getRoot ();
	EXPECT_FALSE (viewer->acceptsDrop (over (7), pack));
	EXPECT_EQ (informer->getDropTarget (), nullptr);
	informer->refusedTarget = nullptr;

	informer->setFlags (GTreeInformer::kNoEdit);
	EXPECT_FALSE (viewer->acceptsDrop (over (3), pack));
	informer->setFlags (0);

	// Leaving clears the target.
	EXPECT_TRUE (viewer->acceptsDrop (over (0), pack));
	viewer->onDragLeave (over (0), pack);
	EXPECT_EQ (informer->getDropTarget (), nullptr);
	pack->dragExit (UPoint (0, 0));
}

// An entry dragged onto a folder of its own tree moves there as one
// undoable step; the picture shows its label, drawn offscreen; the drop
// target goes with the drag.
TEST_F (TreeDragTest, EntriesMoveWithinTheirTreeUndoably)
{
	const Point from = screenPoint (viewer, a1);
	const Point onBeta = screenPoint (viewer, beta);
	drag ({from, Point (from.x, from.y + 25), onBeta});
	EXPECT_EQ (children (*tree, beta), (Names{u"a1", u"b1"}));
	EXPECT_EQ (children (*tree, alpha), (Names{u"a2"}));
	EXPECT_EQ (informer->moves, 1) << "the informer was asked first";
	EXPECT_EQ (informer->getDropTarget (), nullptr);
	ASSERT_EQ (HeadlessServices::getDrags ().size (), 1u);
	const HeadlessServices::RecordedDrag& recorded = HeadlessServices::getDrags ()[0];
	EXPECT_EQ (recorded.source, viewer);
	ASSERT_TRUE (recorded.hasImage);
	EXPECT_EQ (recorded.imageSize.y, 16) << "one row";
	int32 drawn = 0;
	for (int32 y = 0; y < recorded.imageSize.y; y++)
		for (int32 x = 0; x < recorded.imageSize.x; x++)
			drawn += (recorded.imagePixel (x, y) >> 24) != 0;
	EXPECT_GT (drawn, 0) << "the label's text";

	ASSERT_TRUE (history->undo ());
	flush ();
	EXPECT_EQ (children (*tree, alpha), (Names{u"a1", u"a2"}));
	EXPECT_EQ (children (*tree, beta), (Names{u"b1"}));
	ASSERT_TRUE (history->redo ());
	EXPECT_EQ (children (*tree, beta), (Names{u"a1", u"b1"}));
}

// Drops the informer takes over, copies by modifier, refused and mixed
// selections, children the informer built (moved at once, no step), and no
// history at all (nothing moves and the drop answers 0).
TEST_F (TreeDragTest, OwnDropsAsTheInformerAndTheTreeAllow)
{
	auto dropOnBeta = [&] (GTreeEntry* entry, uint32 held = 0) {
		const Point from = screenPoint (viewer, entry);
		drag ({from, Point (from.x, from.y + 25), screenPoint (viewer, beta)}, held);
	};
	informer->movesItself = true;
	dropOnBeta (a1);
	EXPECT_EQ (children (*tree, alpha), (Names{u"a1", u"a2"})) << "the informer moved it itself";
	EXPECT_EQ (history->countUndoSteps (), 0);
	informer->movesItself = false;

	// A copy: flag 0x80000 lets option copy; the informer's copy comes first,
	// and without it the entries move.
	viewer->setFlags (viewer->getFlags () | GTreeViewerBase::kCopyDrags);
	informer->copiesItself = true;
	dropOnBeta (a1, kNativeAlt);
	EXPECT_EQ (informer->copies, 1);
	EXPECT_EQ (children (*tree, alpha), (Names{u"a1", u"a2"}));
	informer->copiesItself = false;
	dropOnBeta (a1, kNativeAlt);
	EXPECT_EQ (informer->copies, 2);
	EXPECT_EQ (children (*tree, beta), (Names{u"a1", u"b1"})) << "an untaken copy moves";
	ASSERT_TRUE (history->undo ());
	flush ();

	// Two parents of which only one had its children built by the informer:
	// refused, nothing asked or moved.
	alpha->setFlag (GTreeEntry::kBuilt, true);
	informer->setFlags (GTreeInformer::kMultiParentSelection);
	viewer->selectEntries ({a2, gamma}, false, true);
	const UPoint onBetaRow (30, viewer->rowToY (3) + 4);
	auto pack = adoptPtr (new UDragPack (viewer->getTreeSelection (), viewer, 0));
	const int32 movesBefore = informer->moves;
	EXPECT_EQ (viewer->dropOnTarget (onBetaRow, pack.get ()), 0);
	EXPECT_EQ (informer->moves, movesBefore);
	EXPECT_EQ (children (*tree, alpha), (Names{u"a1", u"a2"}));
	informer->setFlags (0);

	// Informer-built children move at once, without a step.
	const int32 steps = history->countUndoSteps ();
	viewer->selectAll (false);
	dropOnBeta (a2);
	EXPECT_EQ (children (*tree, beta), (Names{u"a2", u"b1"}));
	EXPECT_EQ (history->countUndoSteps (), steps);
	alpha->setFlag (GTreeEntry::kBuilt, false);

	// Without any history an internal drop moves nothing and says so.
	GActionProcessorBase::setDefault (nullptr);
	viewer->selectAll (false);
	viewer->selectEntries ({a1}, false, true);
	EXPECT_EQ (viewer->dropOnTarget (UPoint (30, viewer->rowToY (2) + 4), pack.get ()), 0) << "onto Beta";
	dropOnBeta (a1);
	EXPECT_EQ (children (*tree, alpha), (Names{u"a1"}));
	EXPECT_EQ (children (*tree, beta), (Names{u"a2", u"b1"}));
}

// An entry dragged into another tree arrives there as its object, inserted
// undoably; objects from another program are inserted the same way, the
// informer's own answer for a drop is the result unchanged, and a target
// whose children the informer built takes them at once.
TEST_F (TreeDragTest, EntriesAndForeignObjectsDropIntoAnotherTree)
{
	const Point from = screenPoint (otherViewer, one);
	drag ({from, Point (from.x, from.y + 25), screenPoint (viewer, alpha)});
	EXPECT_EQ (children (*tree, alpha), (Names{u"a1", u"a2", u"one"}));
	EXPECT_EQ (children (*other, strings), (Names{u"one", u"two"})) << "the source keeps its entry";
	EXPECT_EQ (informer->drops, 1);
	ASSERT_TRUE (history->undo ());
	flush ();
	EXPECT_EQ (children (*tree, alpha), (Names{u"a1", u"a2"}));

	auto text = adoptPtr (new CmString (u"dropped"));
	auto overBeta = [&] { return UPoint (screenPoint (viewer, beta).x, screenPoint (viewer, beta).y); };
	UDragPack* pack = enterWith (text.get ());
	pack->dragUpdate (overBeta (), 0, false);
	EXPECT_EQ (pack->getTargetView (), viewer);
	EXPECT_EQ (pack->drop (overBeta (), 0), 2);
	EXPECT_EQ (children (*tree, beta), (Names{u"b1", u"dropped"}));
	EXPECT_EQ (history->countUndoSteps (), 1);

	informer->dropAnswer = 7;
	pack = enterWith (text.get ());
	pack->dragUpdate (overBeta (), 0, false);
	EXPECT_EQ (pack->drop (overBeta (), 0), 7) << "the informer's answer, unchanged";
	EXPECT_EQ (children (*tree, beta), (Names{u"b1", u"dropped"}));
	informer->dropAnswer = 0;

	// Children the informer built take the objects at once; the tree asks
	// the informer to put them into its model (entries with objects only).
	auto folderObject = adoptPtr (new CmString (u"Box"));
	GTreeEntry* box = tree->addEntry (tree->getRoot (), folderObject.get (), nullptr);
	box->setFlag (GTreeEntry::kBuilt, true);
	flush ();
	const Point boxPoint = screenPoint (viewer, box);
	pack = enterWith (text.get ());
	pack->dragUpdate (UPoint (boxPoint.x, boxPoint.y), 0, false);
	EXPECT_EQ (pack->drop (UPoint (boxPoint.x, boxPoint.y), 0), 2);
	EXPECT_EQ (children (*tree, box), (Names{u"dropped"}));
	EXPECT_EQ (history->countUndoSteps (), 1) << "no step for built children";
}

// A context click takes the keyboard focus and selects an unselected row
// under the pointer; a selected row keeps the selection as it is.
TEST_F (TreeDragTest, ContextClicksSelectTheRowUnderThePointer)
{
	auto rightClick = [&] (GTreeEntry* entry) {
		HeadlessEvent down;
		down.kind = HeadlessEvent::kMouseDown;
		down.button = kRightButton;
		down.where = screenPoint (viewer, entry);
		HeadlessEvent up = down;
		up.kind = HeadlessEvent::kMouseUp;
		scope.platform ().postEvent (down, 20);
		scope.platform ().postEvent (up, 40);
		scope.platform ().advance (120);
	};
	auto selected = [&] {
		std::vector<CmObject*> out;
		const CmLinkedList& list = viewer->getTreeSelection ()->getEntries ();
		for (int32 i = 0; i < list.count (); i++)
			out.push_back (list.at (i));
		return out;
	};
	viewer->selectEntries ({gamma}, false, true);
	rightClick (a2);
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a2}));
	EXPECT_TRUE (viewer->hasFocus ());
	viewer->selectEntries ({a1, a2}, false, true);
	rightClick (a1);
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a1, a2})) << "a selected row keeps the selection";

	// A "ContextMenu" that is no context click changes nothing.
	auto message = adoptPtr (new FMessage ("ContextMenu"));
	message->setObject ("Where", new UPoint (30, viewer->rowToY (4) + 4), true);
	viewer->handleMessage (message.get ());
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a1, a2}));
}
