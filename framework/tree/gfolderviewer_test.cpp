#include "framework/tree/gfolderviewer.h"

#include "core/fmessage.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "framework/tree/gexplorerview.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "objects/cmstring.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/useparatorview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An informer over a flat model of named objects below one folder object:
// it builds the folder's children, keys the focus by the object's place in
// the list of every object, and remembers selections by their objects.
class ModelInformer : public GTreeInformer
{
public:
	using GTreeInformer::GTreeInformer;
	IPtr<CmString> model = adoptPtr (new CmString (u"Model"));
	std::vector<IPtr<CmString>> all;
	std::vector<CmString*> shown;
	bool keysFocus = true;
	std::vector<std::pair<int32, int32>> drawnCells; // column, row
	UColumnList* columnsToGive = nullptr;

	CmString* add (const char16* name)
	{
		all.push_back (adoptPtr (new CmString (name)));
		return all.back ().get ();
	}
	const char16* getObjectName (CmObject* object) override
	{
		auto* text = FCast<CmString> (object);
		return text ? text->text16 () : nullptr;
	}
	bool isFolder (CmObject* object, GTreeEntry*) override { return object == model.get (); }
	bool collectChildren (CmObject* object, CmContainer& list, int32& hints) override
	{
		if (object != model.get ())
			return false;
		for (CmString* item : shown)
			list.add (item);
		hints |= kInOrder;
		return true;
	}
	int32 saveFocus (GTreeEntry* focus) override
	{
		for (size_t i = 0; keysFocus && focus && i < all.size (); i++)
			if (focus->getObject () == all[i].get ())
				return int32 (i + 1);
		return 0;
	}
	GTreeEntry* restoreFocus (GTreeEntry* folder, int32 key) override
	{
		return key > 0 && size_t (key) <= all.size () ? folder->findChild (all[size_t (key - 1)].get ()) : nullptr;
	}
	void saveSelection (CmObject* selection, CmContainer& list) override
	{
		if (auto* entries = FCast<GTreeSelection> (selection))
			for (int32 i = 0; i < entries->getEntries ().count (); i++)
				if (CmObject* object = static_cast<GTreeEntry*> (entries->getEntries ().at (i))->getObject ())
					list.add (object);
	}
	void restoreSelection (GTreeEntry* folder, CmObject* selection, CmContainer& list) override
	{
		if (auto* entries = FCast<GTreeSelection> (selection))
			for (int32 i = 0; i < list.count (); i++)
				if (GTreeEntry* entry = folder->findChild (list.at (i)))
					entries->add (entry);
	}
	bool setupColumns (GTreeEntry*, UColumnList& columns, bool) override
	{
		if (!columnsToGive)
			return false;
		columns.removeAll ();
		for (int32 i = 0; i < columnsToGive->count (); i++)
			columns.addColumn (columnsToGive->findColumn (i)->getWidth (), u"c");
		return true;
	}
	bool drawEntry (GTreeEntry*, UDrawPort&, const URect&, int32 column, int32 row) override
	{
		drawnCells.emplace_back (column, row);
		return false;
	}
	// With opensCells every cell gets a text edit of the informer's own.
	bool opensCells = false;
	bool editCell (GTreeEntry*, const URect& cell, int32, CmObject* viewer, int32) override
	{
		if (!opensCells)
			return false;
		auto* control = new UTextEdit (cell, 3, u"", nullptr);
		static_cast<GTreeViewerBase*> (viewer)->openEditControl (control, cell, -1);
		control->release ();
		return true;
	}
};

// Root (hidden)
//   Alpha (a1, a2, Sub (s1))
//   Beta  (b1)
//   gamma
// shown in an explorer: the tree on the left, its current folder's
// contents on the right under the title.
class FolderViewerTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<GTree> tree = adoptPtr (new GTree (u"Root"));
	IPtr<GTreeInformer> informer;
	IPtr<uitest::TestWindow> window;
	GExplorerView* explorer = nullptr;
	GTreeViewer* treeViewer = nullptr;
	GFolderViewer* folder = nullptr;
	GTreeEntry *alpha = nullptr, *a1 = nullptr, *a2 = nullptr, *sub = nullptr, *s1 = nullptr, *beta = nullptr,
	           *b1 = nullptr, *gamma = nullptr;

	void SetUp () override
	{
		GTreeEntry* root = tree->getRoot ();
		alpha = tree->addFolder (root, u"Alpha");
		a1 = leaf (alpha, u"a1");
		a2 = leaf (alpha, u"a2");
		sub = tree->addFolder (alpha, u"Sub");
		s1 = leaf (sub, u"s1");
		beta = tree->addFolder (root, u"Beta");
		b1 = leaf (beta, u"b1");
		gamma = leaf (root, u"gamma");
		informer = adoptPtr (new GTreeInformer (tree.get (), 0));
	}
	void TearDown () override
	{
		if (window && window->isOpen ())
			window->doClose ();
	}
	GTreeEntry* leaf (GTreeEntry* parent, const char16* name)
	{
		GTreeEntry* entry = tree->addTextEntry (parent, name);
		entry->setFlag (GTreeEntry::kFolder, false);
		return entry;
	}
	void openExplorer (int32 treeWidth = 0)
	{
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 400), 0, u"Explorer"));
		explorer = new GExplorerView (URect (0, 0, 400, 300), informer.get (), nullptr, true, treeWidth);
		window->addView (explorer);
		window->open ();
		treeViewer = explorer->getTreeView ()->getTreeViewer ();
		treeViewer->setFlags (treeViewer->getFlags () | GTreeViewerBase::kHideRoot);
		folder = explorer->getFolderView ()->getFolderViewer ();
		flush ();
	}
	// An unlinked folder view of the informer alone in a window.
	void openFolderView ()
	{
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Folder"));
		auto* view = new GFolderView (URect (0, 0, 300, 200), informer.get (), uint64 (0));
		window->addView (view);
		window->open ();
		folder = view->getFolderViewer ();
	}
	static void flush ()
	{
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	}
	std::vector<std::u16string> rows (GTreeViewerBase* viewer)
	{
		std::vector<std::u16string> out;
		for (int32 row = 0;; row++)
		{
			RowPosition position (row);
			if (!viewer->locateRow (position))
				return out;
			out.push_back (viewer->getTree ()->getEntryName (position.entry));
		}
	}
	void selectInTree (GTreeEntry* entry)
	{
		RowPosition position (entry);
		ASSERT_TRUE (treeViewer->locateRow (position));
		URect rect;
		treeViewer->getRowRect (position, rect);
		treeViewer->selectRow (position, rect, true);
		flush ();
	}
	std::vector<CmObject*> selected (GTreeViewerBase* viewer)
	{
		std::vector<CmObject*> out;
		const CmLinkedList& list = viewer->getTreeSelection ()->getEntries ();
		for (int32 i = 0; i < list.count (); i++)
			out.push_back (list.at (i));
		return out;
	}
	// The screen point of a folder row at x in the viewer.
	Point folderPoint (int32 row, int32 x)
	{
		UPoint p (x, folder->rowToY (row) + 4);
		folder->localToScreen (p);
		return Point (p.x, p.y);
	}
};

using Names = std::vector<std::u16string>;

} // namespace

// The explorer's panes: half the width each without a tree width, the
// folder pane 20 pixels below the title; the folder pane follows the tree's
// current folder (nothing before there is one; a selected leaf keeps its
// parent shown) and the title its path.
TEST_F (FolderViewerTest, TheExplorerShowsTheCurrentFolderAndItsPath)
{
	openExplorer ();
	EXPECT_EQ (explorer->getTreeView ()->getFrame ().left, 0);
	EXPECT_EQ (explorer->getFolderView ()->getFrame ().top, 20);
	ASSERT_NE (explorer->getTitleView (), nullptr);
	EXPECT_EQ (explorer->getTitleView ()->getFrame ().getHeight (), 20);
	ASSERT_NE (explorer->getSeparator (), nullptr);
	EXPECT_TRUE (explorer->getSeparator ()->contains (explorer->getTreeView ()));
	const UView* container = explorer->getFolderView ()->getParent ();
	EXPECT_GE (container->getFrame ().left, 200 - 3) << "treeWidth 0: half the width (the splitter's gap opened)";
	EXPECT_LE (container->getFrame ().left, 203);

	EXPECT_EQ (folder->getFolder (), nullptr);
	EXPECT_TRUE (rows (folder).empty ());
	URect content;
	folder->computeContentRect (content);
	EXPECT_TRUE (content.isEmpty ());

	selectInTree (alpha);
	EXPECT_EQ (folder->getFolder (), alpha);
	EXPECT_EQ (rows (folder), (Names{u"a1", u"a2", u"Sub"}));
	EXPECT_EQ (folder->getFocus (), a1) << "the first child takes the focus";
	EXPECT_EQ (std::u16string (explorer->getTitleView ()->getName ().text16 ()), u"Root\\Alpha");

	selectInTree (beta);
	EXPECT_EQ (rows (folder), (Names{u"b1"}));
	EXPECT_EQ (std::u16string (explorer->getTitleView ()->getName ().text16 ()), u"Root\\Beta");

	// A fixed tree width.
	window->doClose ();
	openExplorer (120);
	EXPECT_LE (explorer->getTreeView ()->getFrame ().right, 120);
	EXPECT_GE (explorer->getFolderView ()->getParent ()->getFrame ().left, 120);

	// A tree that shows leaves: a selected leaf keeps its parent shown.
	window->doClose ();
	window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 400), 0, u"Linked"));
	auto* treeView = new GTreeView (URect (0, 0, 200, 300), informer.get (), GTreeViewerBase::kHideRoot);
	auto* folderView = new GFolderView (URect (200, 0, 400, 300), static_cast<GTreeViewBase*> (treeView), uint64 (0));
	window->addView (treeView);
	window->addView (folderView);
	window->open ();
	treeViewer = treeView->getTreeViewer ();
	folder = folderView->getFolderViewer ();
	tree->expandEntry (alpha, true);
	flush ();
	selectInTree (alpha);
	selectInTree (a2);
	EXPECT_EQ (folder->getFolder (), alpha) << "a leaf keeps its parent shown";
	EXPECT_EQ (rows (folder), (Names{u"a1", u"a2", u"Sub"}));
}

// Rows without a top margin; drops on empty space target the shown folder
// (the informer's target unless it is the root); full-width selection
// bands; a folder that leaves the tree is shown no more.
TEST_F (FolderViewerTest, GeometryDropTargetsAndAFolderThatGoes)
{
	openExplorer ();
	selectInTree (alpha);
	EXPECT_EQ (folder->rowToY (2), 32);
	EXPECT_EQ (folder->yToRow (31), 1);
	EXPECT_EQ (folder->yToRow (-1), -1);
	EXPECT_EQ (folder->getDropTarget (), alpha);
	informer->setDropTarget (tree->getRoot ());
	EXPECT_EQ (folder->getDropTarget (), alpha) << "the root: the shown folder instead";
	informer->setDropTarget (sub);
	EXPECT_EQ (folder->getDropTarget (), sub);
	informer->setDropTarget (nullptr);

	folder->selectRowIndex (1, true);
	URect band;
	ASSERT_TRUE (folder->getSelectionRect (folder->getTreeSelection (), band));
	EXPECT_EQ (band, URect (0, 16, folder->getWidth (), 32));

	// "Select All" goes without the base's multi-selection test.
	auto action = adoptPtr (new GAction ("Edit", "Select All"));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	EXPECT_EQ (folder->handleMessage (message.get ()), 1);
	EXPECT_EQ (selected (folder), (std::vector<CmObject*>{a1, a2, sub}));

	tree->removeEntry (alpha);
	tree->postChange (1);
	flush ();
	EXPECT_EQ (folder->getFolder (), nullptr);
	EXPECT_TRUE (rows (folder).empty ());
}

// A double click on a folder row opens it in the tree, which then shows it
// in the folder pane; a press on a draggable entry's icon drags it once the
// pointer moves.
TEST_F (FolderViewerTest, DoubleClicksOpenFoldersAndIconsDrag)
{
	openExplorer ();
	selectInTree (alpha);
	HeadlessEvent down;
	down.kind = HeadlessEvent::kMouseDown;
	down.where = folderPoint (2, 30);
	HeadlessEvent up = down;
	up.kind = HeadlessEvent::kMouseUp;
	scope.platform ().postEvent (down, 20);
	scope.platform ().postEvent (up, 30);
	down.clickCount = 2;
	up.clickCount = 2;
	scope.platform ().postEvent (down, 60);
	scope.platform ().postEvent (up, 70);
	scope.platform ().advance (700);
	flush ();
	EXPECT_EQ (selected (treeViewer), (std::vector<CmObject*>{sub}));
	EXPECT_EQ (folder->getFolder (), sub);
	EXPECT_EQ (rows (folder), (Names{u"s1"}));

	// The icon of s1 (an entry without children has no icon: the grab area
	// is empty), so Sub's own icon in its parent's pane.
	selectInTree (alpha);
	const Point icon = folderPoint (2, 6 + 5);
	uitest::scriptDrag (scope.platform (), {icon, Point (icon.x + 30, icon.y), Point (icon.x + 40, icon.y)});
	ASSERT_EQ (HeadlessServices::getDrags ().size (), 1u);
	EXPECT_EQ (HeadlessServices::getDrags ()[0].source, folder);
	EXPECT_EQ (selected (folder), (std::vector<CmObject*>{sub}));
}

// Left and Right move the current cell's column, wrapping to the row above
// or below; the informer draws the cells of its own columns.
TEST_F (FolderViewerTest, ColumnCursorAndInformerCells)
{
	auto model = adoptPtr (new ModelInformer (tree.get (), 0));
	auto given = adoptPtr (new UColumnList (3));
	given->addColumn (80, u"Name");
	given->addColumn (60, u"Size");
	given->addColumn (60, u"Kind");
	model->columnsToGive = given.get ();
	informer = IPtr<GTreeInformer>::share (model.get ());
	openFolderView ();
	ASSERT_NE (folder->getColumnList (), nullptr);
	folder->setFolder (alpha);
	EXPECT_EQ (folder->getColumnList ()->countVisible (), 3);
	EXPECT_EQ (folder->getEditColumn (), 0);
	ASSERT_EQ (folder->getFocus (), a1);
	folder->onLeftRightKey (false);
	EXPECT_EQ (folder->getEditColumn (), 1);
	folder->onLeftRightKey (false);
	folder->onLeftRightKey (false);
	EXPECT_EQ (folder->getEditColumn (), 0) << "past the last column: the first of the next row";
	EXPECT_EQ (folder->getFocus (), a2);
	folder->onLeftRightKey (true);
	EXPECT_EQ (folder->getEditColumn (), 2);
	EXPECT_EQ (folder->getFocus (), a1);

	model->drawnCells.clear ();
	auto canvas = uitest::filledBitmap (300, 200, 0xFF000000u);
	{
		UOffscreen device (canvas.get (), folder);
		folder->draw (URect (0, 0, 300, 200));
	}
	// Hand-built entries have no objects: the name column is the label, the
	// other columns go to the informer.
	const std::vector<std::pair<int32, int32>> expected {{1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}};
	EXPECT_EQ (model->drawnCells, expected);
}

// Selected rows draw as full-width bars in the label-selection colour;
// rows below the update rectangle are not drawn.
TEST_F (FolderViewerTest, SelectedRowsDrawFullWidthBars)
{
	using S = GTreeInformerStyle;
	struct StyledInformer : GTreeInformer
	{
		using GTreeInformer::GTreeInformer;
		void color (int32 index, uint32 argb) { style.colors[index] = UColor (argb); }
	};
	auto styled = adoptPtr (new StyledInformer (tree.get (), 0));
	const uint32 back = 0xFFEEEEEE, bar = 0xFFFF0000;
	styled->color (S::kLabelSelection, bar);
	UBrush background ((UColor (back)));
	styled->setBackgroundBrush (&background);
	informer = IPtr<GTreeInformer>::share (styled.get ());
	openFolderView ();
	folder->setFolder (alpha);
	folder->selectRowIndex (1, true);
	auto canvas = uitest::filledBitmap (300, 200, 0xFF000000u);
	{
		UOffscreen device (canvas.get (), folder);
		folder->draw (URect (0, 0, 300, 200));
	}
	EXPECT_EQ (uitest::pixelAt (*canvas, 280, 20), bar) << "a2's bar spans the row";
	EXPECT_EQ (uitest::pixelAt (*canvas, 280, 4), back);
	EXPECT_EQ (uitest::pixelAt (*canvas, 280, 40), back);
}

// A rebuild of the shown folder's children finds the focus again by the
// informer's key (else by its row) and reselects the remembered objects.
TEST_F (FolderViewerTest, ARebuildRestoresFocusAndSelection)
{
	informer = nullptr; // the tree takes the model's informer
	auto model = adoptPtr (new ModelInformer (tree.get (), 0));
	CmString* w = model->add (u"w");
	CmString* x = model->add (u"x");
	CmString* y = model->add (u"y");
	CmString* z = model->add (u"z");
	model->shown = {x, y, z};
	GTreeEntry* modelEntry = tree->addEntry (tree->getRoot (), model->model.get (), nullptr);
	informer = IPtr<GTreeInformer>::share (model.get ());
	openFolderView ();
	folder->setFolder (modelEntry);
	ASSERT_EQ (rows (folder), (Names{u"x", u"y", u"z"}));
	auto objectsSelected = [&] {
		std::vector<CmObject*> out;
		for (CmObject* entry : selected (folder))
			out.push_back (static_cast<GTreeEntry*> (entry)->getObject ());
		return out;
	};
	RowPosition yRow (1);
	ASSERT_TRUE (folder->locateRow (yRow));
	folder->selectRow (yRow, URect (0, 16, 1, 32), true);
	folder->selectRowIndex (2, true);
	ASSERT_EQ (objectsSelected (), (std::vector<CmObject*>{y, z}));
	ASSERT_EQ (folder->getFocus ()->getObject (), y);

	model->shown = {w, x, y, z};
	model->refreshEntry (modelEntry, true, true);
	EXPECT_EQ (rows (folder), (Names{u"w", u"x", u"y", u"z"}));
	EXPECT_EQ (folder->getFocus ()->getObject (), y) << "by the informer's key";
	EXPECT_EQ (objectsSelected (), (std::vector<CmObject*>{y, z}));

	// Without a key the focus row is kept; with nothing remembered the
	// focus becomes the selection.
	model->keysFocus = false;
	folder->selectAll (false);
	model->shown = {z, y, x};
	model->refreshEntry (modelEntry, true, true);
	EXPECT_EQ (rows (folder), (Names{u"z", u"y", u"x"}));
	EXPECT_EQ (folder->getFocus ()->getObject (), x) << "row 2, where y was";
	EXPECT_EQ (objectsSelected (), (std::vector<CmObject*>{x})) << "the focus, as nothing was selected";
}

// An open cell editor moves with Tab (to the next column, past the last to
// the next row's first), shift-Tab and the vertical keys; Tab without an
// editor is left to focus traversal; Return opens the current cell.
TEST_F (FolderViewerTest, TheCellEditorMovesWithTheKeys)
{
	auto model = adoptPtr (new ModelInformer (tree.get (), 0));
	auto given = adoptPtr (new UColumnList (3));
	given->addColumn (80, u"Name");
	given->addColumn (60, u"Size");
	given->addColumn (60, u"Kind");
	model->columnsToGive = given.get ();
	model->opensCells = true;
	informer = IPtr<GTreeInformer>::share (model.get ());
	openFolderView ();
	folder->setFolder (alpha);
	ASSERT_EQ (folder->getFocus (), a1);
	EXPECT_FALSE (folder->onKeyDown (UKeyCode (0, kVKeyTab))) << "no editor: focus traversal";
	folder->onLeftRightKey (false);
	ASSERT_EQ (folder->getEditColumn (), 1);
	EXPECT_TRUE (folder->onKeyDown (UKeyCode (0, kVKeyReturn)));
	ASSERT_NE (folder->getEditControl (), nullptr);
	EXPECT_EQ (folder->getEditEntry (), a1);

	struct Step
	{
		UKeyCode key;
		GTreeEntry* entry;
		int32 column;
	};
	const Step steps[] = {
	    {UKeyCode (0, kVKeyTab), a1, 2},
	    {UKeyCode (0, kVKeyTab), a2, 0},
	    {UKeyCode (0, kVKeyTab, kShiftModifier), a1, 2},
	    {UKeyCode (0, kVKeyDown), a2, 2},
	    {UKeyCode (0, kVKeyUp), a1, 2},
	};
	for (const Step& step : steps)
	{
		EXPECT_TRUE (folder->onKeyDown (step.key));
		EXPECT_NE (folder->getEditControl (), nullptr);
		EXPECT_EQ (folder->getEditEntry (), step.entry);
		EXPECT_EQ (folder->getEditColumn (), step.column);
		EXPECT_EQ (folder->getFocus (), step.entry);
	}
}

// With a column title the tree pane has a header of one column of width 50
// so titled, and the folder pane its own header; the title reads
// "Viewing: " and the path.
TEST_F (FolderViewerTest, AColumnTitleGivesTheTreeItsHeader)
{
	window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 400), 0, u"Explorer"));
	explorer = new GExplorerView (URect (0, 0, 400, 300), informer.get (), u"Folders", true, 150);
	window->addView (explorer);
	window->open ();
	UColumnList* list = explorer->getTreeView ()->getTreeViewer ()->getColumnList ();
	ASSERT_NE (list, nullptr);
	ASSERT_EQ (list->count (), 1);
	EXPECT_EQ (list->findColumn (0)->getWidth (), 50);
	EXPECT_NE (explorer->getTreeView ()->getTitleView (), nullptr);
	EXPECT_NE (explorer->getFolderView ()->getTitleView (), nullptr) << "style 100359 carries the title bit";

	treeViewer = explorer->getTreeView ()->getTreeViewer ();
	folder = explorer->getFolderView ()->getFolderViewer ();
	selectInTree (beta);
	GFolderTitleView* title = explorer->getTitleView ();
	ASSERT_NE (title, nullptr);
	EXPECT_EQ (std::u16string (title->getName ().text16 ()), u"Root\\Beta");
	auto draw = [&] {
		auto canvas = uitest::filledBitmap (title->getWidth (), title->getHeight (), 0x00000000u);
		UOffscreen device (canvas.get (), title);
		title->draw (URect (0, 0, title->getWidth (), title->getHeight ()));
		return canvas;
	};
	auto differing = [&] (const IPtr<UBitmap>& a, const IPtr<UBitmap>& b) {
		int32 count = 0;
		for (int32 y = 0; y < title->getHeight (); y++)
			for (int32 x = 0; x < title->getWidth (); x++)
				count += uitest::pixelAt (*a, x, y) != uitest::pixelAt (*b, x, y);
		return count;
	};
	auto withPath = draw ();
	title->setName (u"");
	auto prefixOnly = draw ();
	title->setName (u"Root\\Beta");
	EXPECT_EQ (differing (withPath, draw ()), 0) << "drawing is repeatable";
	EXPECT_GT (differing (withPath, prefixOnly), 0) << "the path is drawn after \"Viewing: \"";
	const int32 textLeft = 2 + (title->getScheme () ? title->getScheme ()->getSize (0) : 0);
	int32 leftOfText = 0;
	for (int32 y = 3; y < title->getHeight () - 3; y++)
		for (int32 x = 3; x < textLeft; x++)
			leftOfText += uitest::pixelAt (*withPath, x, y) != uitest::pixelAt (*prefixOnly, x, y);
	EXPECT_EQ (leftOfText, 0) << "nothing of the path left of the text inset";
}
