#include "framework/tree/gtreeviewer.h"

#include "core/updatehandler.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewpopupselector.h"
#include "platform/headless/headlesskeys.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ucolumnview.h"
#include "ui/controls/upopupwindow.h"
#include "ui/controls/utextedit.h"
#include "ui/dnd/idatasource.h"
#include "ui/dnd/uclipboard.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/ubrush.h"
#include "values/uvalue.h"
#include "ui/views/urubberband.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

// An informer that counts the cells it is asked to edit.
class CellInformer : public GTreeInformer
{
public:
	using GTreeInformer::GTreeInformer;
	int32 cellCalls = 0;
	bool editCell (GTreeEntry* entry, const URect& cell, int32, CmObject* viewer, int32) override
	{
		cellCalls++;
		return opensCells && openCell (entry, cell, viewer);
	}
	bool acceptsDrop (CmObject* dragged, CmObject*) override { return !FCast<GTreeEntry> (dragged); }
	// With opensCells the informer brings its own editor over the cell.
	bool opensCells = false;
	std::vector<std::u16string> committed;
	int32 removeAnswer = 0;
	int32 removeCalls = 0;
	bool openCell (GTreeEntry* entry, const URect& cell, CmObject* viewer)
	{
		auto* control = new UTextEdit (cell, 3, u"", nullptr);
		static_cast<GTreeViewerBase*> (viewer)->openEditControl (control, cell, -1);
		control->release ();
		return true;
	}
	bool commitCell (GTreeEntry*, int32, UValue* value, const URect&) override
	{
		String text;
		value->toString (text);
		committed.push_back (text.text16 ());
		return true;
	}
	int32 removeEntries (CmContainer& entries) override
	{
		removeCalls++;
		if (removeAnswer == 1)
			for (int32 i = 0; i < entries.count (); i++)
				getTree ()->removeEntry (static_cast<GTreeEntry*> (entries.at (i)));
		return removeAnswer;
	}
	const char16* getObjectName (CmObject* object) override { return object->isTypeOf ("UPoint", false) ? u"point" : u"rect"; }
	// Keys the viewer leaves to the informer, with the focus entry's name.
	std::vector<std::pair<uint8, std::u16string>> entryKeys;
	void setStyleColor (int32 index, uint32 argb) { style.colors[index] = UColor (argb); }
	bool onEntryKey (GTreeEntry* focus, CmObject*, const UKeyCode& key) override
	{
		entryKeys.emplace_back (key.virtualKey, getTree ()->getEntryName (focus));
		return key.virtualKey == kVKeyDelete;
	}
};

// A window that notes the values it hears from its views (tag, value, code).
class TreeTestWindow : public uitest::TestWindow
{
public:
	using uitest::TestWindow::TestWindow;
	std::vector<std::array<int32, 3>> heard;
	void updateFrom (CmObject* sender, int32 message) override
	{
		if (auto* value = FCast<UValue> (sender))
			heard.push_back ({value->getTag (), value->getValue (), message});
		uitest::TestWindow::updateFrom (sender, message);
	}
};

// Root
//   Alpha        (folder)
//     a1, a2
//   Beta         (folder)
//     b1
//   gamma        (leaf)
class TreeViewerTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<GTree> tree = adoptPtr (new GTree (u"Root"));
	IPtr<CellInformer> informer;
	IPtr<TreeTestWindow> window;
	GTreeView* view = nullptr;
	GTreeViewer* viewer = nullptr;
	GTreeEntry *alpha = nullptr, *a1 = nullptr, *a2 = nullptr, *beta = nullptr, *b1 = nullptr, *gamma = nullptr;
	IPtr<GActionProcessor> history = adoptPtr (new GActionProcessor);
	GActionProcessorBase* savedDefault = nullptr;

	void SetUp () override
	{
		GTreeEntry* root = tree->getRoot ();
		alpha = tree->addFolder (root, u"Alpha");
		a1 = leaf (alpha, u"a1");
		a2 = leaf (alpha, u"a2");
		beta = tree->addFolder (root, u"Beta");
		b1 = leaf (beta, u"b1");
		gamma = leaf (root, u"gamma");
		informer = adoptPtr (new CellInformer (tree.get (), 0));
		savedDefault = GActionProcessorBase::setDefault (history.get ());
	}
	void TearDown () override
	{
		GActionProcessorBase::setDefault (savedDefault);
		if (window && window->isOpen ())
			window->doClose ();
	}
	GTreeEntry* leaf (GTreeEntry* parent, const char16* name)
	{
		GTreeEntry* entry = tree->addTextEntry (parent, name);
		entry->setFlag (GTreeEntry::kFolder, false);
		return entry;
	}
	void open (int32 flags = GTreeViewerBase::kHideRoot | GTreeViewerBase::kMultiSelect)
	{
		window = sharePtr (new TreeTestWindow (URect (100, 100, 400, 300), 0, u"Tree"));
		view = new GTreeView (URect (0, 0, 300, 200), informer.get (), flags);
		window->addView (view);
		window->open ();
		viewer = view->getTreeViewer ();
	}
	std::vector<std::u16string> rows ()
	{
		std::vector<std::u16string> out;
		for (int32 row = 0;; row++)
		{
			RowPosition position (row);
			if (!viewer->locateRow (position))
				return out;
			out.push_back (tree->getEntryName (position.entry));
		}
	}
	std::vector<CmObject*> selected ()
	{
		std::vector<CmObject*> out;
		const CmLinkedList& list = viewer->getTreeSelection ()->getEntries ();
		for (int32 i = 0; i < list.count (); i++)
			out.push_back (list.at (i));
		return out;
	}
	void select (GTreeEntry* entry, bool exclusive = true)
	{
		RowPosition position (entry);
		ASSERT_TRUE (viewer->locateRow (position));
		URect rect;
		viewer->getRowRect (position, rect);
		viewer->selectRow (position, rect, exclusive);
	}
	int32 command (const char8* category, const char8* name, bool perform = true)
	{
		auto action = adoptPtr (new GAction (category, name));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return viewer->handleMessage (message.get ());
	}
	// A point inside the label of the row (past its icon).
	UPoint rowPoint (GTreeEntry* entry)
	{
		RowPosition position (entry);
		EXPECT_TRUE (viewer->locateRow (position));
		return UPoint (viewer->getLevelX (position.depth) + 22, viewer->rowToY (position.row) + 4);
	}
	// A press with the modifiers held, outside any tracking (the button is
	// up, so tracking makes one pass).
	bool click (const UPoint& where, int32 modifiers = 0)
	{
		controller.setModifiers (modifiers);
		const bool handled = viewer->onMouseDown (where);
		controller.setModifiers (0);
		return handled;
	}
	// A scripted press, moves and release over the rows, through the window.
	void dragOver (const std::vector<GTreeEntry*>& path, uint32 held = 0)
	{
		std::vector<Point> screen;
		for (GTreeEntry* entry : path)
		{
			UPoint p = rowPoint (entry);
			viewer->localToScreen (p);
			screen.push_back (Point (p.x, p.y));
		}
		uitest::scriptDrag (scope.platform (), screen, held);
	}
	static void flush ()
	{
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	}
};

using Names = std::vector<std::u16string>;

} // namespace

// Rows follow expansion, the hidden root and the hidden leaves; the content
// grows to the viewport.
TEST_F (TreeViewerTest, RowsFollowTheTree)
{
	open ();
	EXPECT_EQ (rows (), (Names{u"Alpha", u"Beta", u"gamma"}));
	tree->expandEntry (alpha, true);
	EXPECT_EQ (rows (), (Names{u"Alpha", u"a1", u"a2", u"Beta", u"gamma"}));
	RowPosition position (a2);
	ASSERT_TRUE (viewer->locateRow (position));
	EXPECT_EQ (position.row, 2);
	EXPECT_EQ (position.depth, 2);
	EXPECT_EQ (viewer->rowToY (2), 2 * 16 + 6);
	EXPECT_EQ (viewer->yToRow (5), -1);
	EXPECT_EQ (viewer->yToRow (6 + 16 * 4 + 15), 4);
	URect rect;
	ASSERT_TRUE (viewer->getRowRect (position, rect));
	EXPECT_EQ (rect.left, 2 * 20 + 6);
	EXPECT_EQ (rect.top, 38);
	EXPECT_EQ (viewer->getHeight (), 200) << "the content is grown to the viewport";

	tree->expandEntry (alpha, false);
	auto* folders = new GTreeViewer (URect (0, 0, 100, 100), informer.get (), 0x1 | GTreeViewerBase::kHideRoot);
	folders->setMargins (0, 0);
	EXPECT_EQ (folders->countRows (), 2) << "with leaves hidden only folders are rows";
	folders->release ();

	// With both line kinds the margins are 0.
	auto* lined = new GTreeViewer (URect (0, 0, 100, 100), informer.get (),
	                               GTreeViewerBase::kColumnLines | GTreeViewerBase::kRowLines);
	EXPECT_EQ (lined->rowToY (0), 0);
	EXPECT_EQ (lined->getLevelX (0), 0);
	lined->release ();
}

TEST_F (TreeViewerTest, AHiddenRootAloneHasNoRows)
{
	tree->removeAllEntries ();
	open ();
	EXPECT_EQ (viewer->countRows (), 0);
	URect content;
	viewer->computeContentRect (content);
	EXPECT_EQ (content.getHeight (), 12);
	EXPECT_EQ (viewer->getHeight (), 200);
}

// A tree selection holds one parent's entries unless the informer allows
// more; removing a selected entry from the tree empties it.
TEST_F (TreeViewerTest, SelectionFollowsTheTreeRules)
{
	open ();
	tree->expandEntry (alpha, true);
	tree->expandEntry (beta, true);
	flush ();
	select (a1);
	select (a2, false);
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a1, a2}));
	select (b1, false);
	EXPECT_EQ (selected (), (std::vector<CmObject*>{b1})) << "another parent replaces the selection";
	informer->setFlags (GTreeInformer::kMultiParentSelection);
	select (a1, false);
	EXPECT_EQ (selected (), (std::vector<CmObject*>{b1, a1}));

	// A folder selected exclusively becomes current and carries the mark.
	select (beta);
	EXPECT_EQ (viewer->getCurrentEntry (), beta);
	EXPECT_TRUE (beta->testFlag (GTreeEntry::kOpened));
	select (alpha);
	EXPECT_FALSE (beta->testFlag (GTreeEntry::kOpened)) << "one opened mark at a time";

	select (a2);
	select (b1, false);
	ASSERT_EQ (viewer->getTreeSelection ()->count (), 2);
	tree->removeEntry (b1);
	tree->postChange (1); // as the tree's commands do
	flush ();
	EXPECT_TRUE (selected ().empty ()) << "the whole selection goes";
}

// Collapsing a folder whose child is selected moves focus, selection and
// the opened mark to the folder; arrows step and expand as a tree does.
TEST_F (TreeViewerTest, ExpandBoxesAndArrowKeys)
{
	open ();
	tree->expandEntry (alpha, true);
	flush ();
	select (a1);
	RowPosition position (alpha);
	ASSERT_TRUE (viewer->locateRow (position));
	const UPoint inBox (6 + 5, viewer->rowToY (position.row) + 8);
	EXPECT_TRUE (viewer->isInExpandBox (inBox));
	EXPECT_TRUE (viewer->clickExpandBox (inBox, position));
	EXPECT_FALSE (alpha->testFlag (GTreeEntry::kExpanded));
	EXPECT_EQ (viewer->getFocus (), alpha);
	EXPECT_EQ (selected (), (std::vector<CmObject*>{alpha}));
	EXPECT_TRUE (alpha->testFlag (GTreeEntry::kOpened));

	viewer->onLeftRightKey (false); // collapsed folder: expands
	EXPECT_TRUE (alpha->testFlag (GTreeEntry::kExpanded));
	viewer->onLeftRightKey (false); // expanded folder: to its first child
	EXPECT_EQ (viewer->getFocus (), a1);
	viewer->onLeftRightKey (false); // leaf: the next row
	EXPECT_EQ (viewer->getFocus (), a2);
	viewer->onLeftRightKey (true); // collapsed child: its parent
	EXPECT_EQ (viewer->getFocus (), alpha);
	viewer->onPlusMinusKey (false);
	EXPECT_FALSE (alpha->testFlag (GTreeEntry::kExpanded));
	viewer->onLeftRightKey (true); // top level with the root hidden: nothing
	EXPECT_EQ (viewer->getFocus (), alpha);
	EXPECT_TRUE (viewer->getTreeSelection ()->contains (alpha));
}

// A header click stores the sort key: -(n + 1) descending, n + 1 ascending.
TEST_F (TreeViewerTest, HeaderClicksStoreTheSortKey)
{
	open (GTreeViewerBase::kHideRoot | 0x4);
	UColumnList* columns = viewer->getColumnList ();
	ASSERT_NE (columns, nullptr) << "a header gets a fresh list";
	ASSERT_NE (FCast<UColumnView> (view->getTitleView ()), nullptr);
	columns->addColumn (100, u"Name");
	columns->addColumn (60, u"Size");
	columns->clickSortColumn (1);
	flush ();
	EXPECT_EQ (tree->getRoot ()->getSortKey (), 2);
	columns->clickSortColumn (1);
	flush ();
	EXPECT_EQ (tree->getRoot ()->getSortKey (), -2);
	columns->clickSortColumn (0);
	flush ();
	EXPECT_EQ (tree->getRoot ()->getSortKey (), 1);
}

// Type-ahead without a focus starts at row 0, the root's first child.
TEST_F (TreeViewerTest, TypeAheadStartsAtTheFirstShownRow)
{
	open ();
	int32 index = -1;
	void* cookie = nullptr;
	String text;
	ASSERT_TRUE (viewer->getCurrentKeyEntry (index, cookie, text));
	EXPECT_EQ (index, 0);
	EXPECT_EQ (std::u16string (text.text16 ()), u"Alpha");
	viewer->getNextKeyEntry (index, cookie, text);
	viewer->getNextKeyEntry (index, cookie, text);
	viewer->getNextKeyEntry (index, cookie, text);
	EXPECT_EQ (index, 0) << "wraps after the last row";
	viewer->getNextKeyEntry (index, cookie, text);
	viewer->selectKeyEntry (index, cookie);
	EXPECT_EQ (viewer->getFocus (), beta);
	EXPECT_EQ (selected (), (std::vector<CmObject*>{beta}));
}

TEST (TreeSelection, StoresEntriesAndAnswersForTheirObjects)
{
	uitest::HeadlessScope scope;
	auto object = adoptPtr (new CmObject);
	auto tree = adoptPtr (new GTree (u"Root", nullptr, GTree::kAddRefObjects));
	GTreeEntry* named = tree->addTextEntry (tree->getRoot (), u"plain");
	GTreeEntry* holding = tree->addEntry (tree->getRoot (), object.get (), u"held");
	GTreeSelection selection;
	selection.setNotify (false);
	EXPECT_TRUE (selection.add (named));
	EXPECT_TRUE (selection.add (named));
	EXPECT_EQ (selection.count (), 2) << "with notification off a duplicate is stored";
	selection.removeAll ();
	selection.setNotify (true);
	EXPECT_TRUE (selection.add (named));
	EXPECT_FALSE (selection.add (named));
	EXPECT_FALSE (selection.add (nullptr));
	EXPECT_TRUE (selection.add (holding));
	EXPECT_TRUE (selection.contains (object.get ())) << "the object of a selected entry";
	EXPECT_TRUE (selection.contains (holding));
	std::vector<CmObject*> yielded;
	CmIterator* it = selection.newIterator ();
	while (!it->done ())
		yielded.push_back (it->next ());
	delete it;
	EXPECT_EQ (yielded, (std::vector<CmObject*>{named, object.get ()}));
	EXPECT_FALSE (selection.remove (tree->getRoot ()));
	IPtr<GTreeSelection> copy = adoptPtr (selection.clone ());
	EXPECT_EQ (copy->count (), 2);
}

//------------------------------------------------------------------------
// In-place editing
//------------------------------------------------------------------------
TEST_F (TreeViewerTest, RenameInPlace)
{
	tree->setFlags (GTree::kSortChildren);
	tree->getRoot ()->setFlag (GTreeEntry::kSorted, true);
	open ();
	ASSERT_TRUE (viewer->renameEntry (beta));
	auto* editor = FCast<UTextEdit> (viewer->getEditControl ());
	ASSERT_NE (editor, nullptr);
	EXPECT_EQ (viewer->getEditMode (), GTreeViewerBase::kRenameEdit);
	// Tags count down from -1000 for the whole process: earlier editors in
	// the binary have taken some.
	EXPECT_LE (editor->getTag (), -1000);
	const int32 firstTag = editor->getTag ();

	// A second rename commits the first: Beta becomes Zeta and sorts last.
	editor->setText (u"Zeta");
	ASSERT_TRUE (viewer->renameEntry (alpha));
	EXPECT_EQ (std::u16string (beta->getName ().text16 ()), u"Zeta");
	EXPECT_EQ (tree->getRoot ()->getLastChild (), beta) << "the sorted place";
	auto* second = FCast<UTextEdit> (viewer->getEditControl ());
	ASSERT_NE (second, nullptr);
	EXPECT_EQ (second->getTag (), firstTag - 1);

	// Escape: the editor closes and the name stays.
	UKeyCode escape (0, kVKeyEscape);
	second->onKey (escape);
	scope.platform ().runTicks (3);
	EXPECT_EQ (viewer->getEditControl (), nullptr);
	EXPECT_EQ (std::u16string (alpha->getName ().text16 ()), u"Alpha");

	// An empty name and an entry that may not be renamed change nothing.
	ASSERT_TRUE (viewer->renameEntry (alpha));
	FCast<UTextEdit> (viewer->getEditControl ())->setText (u"");
	viewer->setEditControl (nullptr);
	EXPECT_EQ (std::u16string (alpha->getName ().text16 ()), u"Alpha");
	alpha->setFlag (GTreeEntry::kEditable, false);
	EXPECT_FALSE (viewer->renameEntry (alpha));

	// A longer name widens the content: the label is measured again.
	URect before;
	viewer->computeContentRect (before);
	gamma->setFlag (GTreeEntry::kEditable, true);
	ASSERT_TRUE (viewer->renameEntry (gamma));
	FCast<UTextEdit> (viewer->getEditControl ())->setText (u"gamma with a much longer name than before");
	viewer->setEditControl (nullptr);
	URect after;
	viewer->computeContentRect (after);
	EXPECT_GT (after.right, before.right);
}

// Tab from the last cell goes to the first cell of row 0; a list with no
// editable cell ends the walk after one cycle.
TEST_F (TreeViewerTest, MovingTheEditorBetweenCells)
{
	informer->setFlags (GTreeInformer::kNoRename);
	open (GTreeViewerBase::kHideRoot | 0x4);
	UColumnList* columns = viewer->getColumnList ();
	columns->addColumn (60, u"Name");
	columns->addColumn (60, u"Size");
	viewer->setFlags (viewer->getFlags () | GTreeViewerBase::kFixedColumns);
	select (gamma);
	viewer->moveEditCell (1);
	EXPECT_EQ (informer->cellCalls, 3 * 2) << "every cell asked once, then the walk ends";
	EXPECT_EQ (viewer->getEditControl (), nullptr);

	informer->setFlags (0);
	informer->cellCalls = 0;
	select (gamma);
	viewer->moveEditCell (1); // column 1 edits nothing, so on to row 0's name
	EXPECT_EQ (viewer->getFocus (), alpha) << "from the last column of the last row to row 0";
	EXPECT_EQ (viewer->getEditColumn (), 0);
	ASSERT_NE (viewer->getEditControl (), nullptr) << "the name cell opens the rename editor";
	EXPECT_EQ (viewer->getEditControl ()->getFrame ().getWidth (), 60) << "a short name in a narrow column gets 60 pixels";
	viewer->setEditControl (nullptr);
}

//------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------
TEST_F (TreeViewerTest, SelectionCommands)
{
	informer->setFlags (GTreeInformer::kSelectAllTree);
	open ();
	EXPECT_EQ (command ("Navigate", "Toggle Selection"), 2) << "no focus: nothing, but handled";
	select (alpha);
	EXPECT_EQ (command ("Navigate", "Toggle Selection", false), 1);
	EXPECT_EQ (command ("Edit", "Rename", false), 1);
	EXPECT_EQ (viewer->getEditControl (), nullptr) << "asking opens nothing";
	EXPECT_EQ (selected (), (std::vector<CmObject*>{alpha}));
	EXPECT_EQ (command ("Navigate", "Toggle Selection"), 2);
	EXPECT_TRUE (selected ().empty ());
	EXPECT_EQ (command ("Edit", "Select All"), 2);
	EXPECT_EQ (selected ().size (), 3u);
	EXPECT_EQ (command ("Edit", "Invert Selection"), 2);
	EXPECT_TRUE (selected ().empty ());
	select (beta);
	EXPECT_EQ (command ("Edit", "Select None", false), 1);
	viewer->setFlags (viewer->getFlags () | GTreeViewerBase::kKeepSelection);
	EXPECT_EQ (command ("Edit", "Select None"), 0);
	EXPECT_EQ (selected (), (std::vector<CmObject*>{beta}));
	viewer->setFlags (viewer->getFlags () & ~GTreeViewerBase::kMultiSelect);
	EXPECT_EQ (command ("Navigate", "Toggle Selection"), 0);
	EXPECT_EQ (command ("Edit", "Select All"), 0);
	EXPECT_EQ (command ("Edit", "Frobnicate", false), 0);
}

// Deleting goes through the informer and undoable removes; the new focus
// is the row at the first deleted row's index, or the new last row.
TEST_F (TreeViewerTest, DeleteThroughTheHistory)
{
	informer->setFlags (GTreeInformer::kSelectAllTree);
	open ();
	select (gamma);
	EXPECT_EQ (command ("Edit", "Delete", false), 1);
	EXPECT_EQ (command ("Edit", "Delete"), 1);
	EXPECT_EQ (rows (), (Names{u"Alpha", u"Beta"}));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{beta})) << "the new last row";
	EXPECT_TRUE (history->undo ());
	flush ();
	EXPECT_EQ (rows (), (Names{u"Alpha", u"Beta", u"gamma"}));

	// The root is never deleted; everything else goes.
	viewer->getTreeSelection ()->add (tree->getRoot ());
	EXPECT_EQ (command ("Edit", "Select All"), 2);
	viewer->getTreeSelection ()->add (tree->getRoot ());
	EXPECT_EQ (command ("Edit", "Delete"), 1);
	EXPECT_EQ (viewer->countRows (), 0);
	EXPECT_NE (tree->getRoot (), nullptr);
	EXPECT_TRUE (selected ().empty ());
	EXPECT_EQ (viewer->getFocus (), nullptr);

	informer->setFlags (GTreeInformer::kNoDelete);
	EXPECT_EQ (command ("Edit", "Delete", false), -1);
}

// Copy puts the entries themselves (they have no objects) on the
// clipboard; paste inserts them from the last to the first, undoably.
TEST_F (TreeViewerTest, CopyAndPaste)
{
	informer->setFlags (GTreeInformer::kCanCopy | GTreeInformer::kCanPaste);
	open ();
	tree->expandEntry (alpha, true);
	flush ();
	select (a1);
	select (a2, false);
	EXPECT_EQ (command ("Edit", "Copy"), 1);
	IPtr<IDataPackage> package = adoptPtr (UClipboard::getData ());
	ASSERT_TRUE (package);
	ASSERT_EQ (package->countObjects (), 2);
	EXPECT_EQ (package->getObject (0), a1);
	package.reset ();

	// Two objects on the clipboard go to the end of Beta, the last first.
	IPtr<IDataPackage> objects = adoptPtr (UClipboard::newDataPackage ());
	auto point = adoptPtr (new UPoint (1, 2));
	auto rect = adoptPtr (new URect (1, 2, 3, 4));
	objects->addObject (point.get ());
	objects->addObject (rect.get ());
	UClipboard::setData (objects.detach ());
	select (beta);
	const int32 before = beta->countChildren ();
	EXPECT_EQ (command ("Edit", "Paste", false), 1);
	EXPECT_EQ (beta->countChildren (), before) << "asking inserts nothing";
	EXPECT_EQ (command ("Edit", "Paste"), 1);
	flush ();
	ASSERT_EQ (beta->countChildren (), before + 2);
	EXPECT_TRUE (beta->getChildAt (before)->getObject ()->isTypeOf ("URect", false)) << "last first";
	EXPECT_TRUE (beta->getChildAt (before + 1)->getObject ()->isTypeOf ("UPoint", false));
	EXPECT_TRUE (history->undo ());
	EXPECT_EQ (beta->countChildren (), before);
	UClipboard::setData (nullptr);

	informer->setFlags (0);
	EXPECT_EQ (command ("Edit", "Copy"), -1);
	EXPECT_EQ (command ("Edit", "Paste"), -1);
}

// Without any history Paste and Delete change nothing and answer 0 (they
// used to answer done, and Delete emptied the selection).
TEST_F (TreeViewerTest, WithoutAHistoryNothingIsDone)
{
	informer->setFlags (GTreeInformer::kCanCopy | GTreeInformer::kCanPaste);
	open ();
	GActionProcessorBase::setDefault (nullptr);
	UClipboard::putObject (adoptPtr (new UPoint (1, 2)).get ());
	select (beta);
	EXPECT_EQ (command ("Edit", "Paste"), 0);
	EXPECT_EQ (beta->countChildren (), 1);
	EXPECT_EQ (command ("Edit", "Delete"), 0);
	EXPECT_EQ (rows (), (Names{u"Alpha", u"Beta", u"gamma"}));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{beta}));
}

// An informer's own cell editor is committed when it closes, unless the
// reset says it was cancelled.
TEST_F (TreeViewerTest, CellEditorsCommitUnlessCancelled)
{
	informer->opensCells = true;
	open ();
	select (gamma);
	for (bool cancel : {false, true})
	{
		EXPECT_EQ (command ("Edit", "Open"), 1);
		UControl* control = viewer->getEditControl ();
		ASSERT_NE (control, nullptr);
		EXPECT_EQ (viewer->getEditMode (), GTreeViewerBase::kCellEdit);
		FCast<UTextEdit> (control)->setText (cancel ? u"dropped" : u"42"); // typed into the open field
		auto reset = adoptPtr (new FMessage ("ResetEditControl"));
		reset->setInt ("Tag", control->getTag ());
		if (cancel)
			reset->setInt ("Canceled", 1);
		EXPECT_EQ (viewer->handleMessage (reset.get ()), 1);
		EXPECT_EQ (viewer->getEditControl (), nullptr);
	}
	EXPECT_EQ (informer->committed, (std::vector<std::u16string>{u"42"}));
}

// A new folder comes through an undoable insert and opens into renaming;
// an informer that removes the entries itself takes the deletion over, one
// that refuses leaves everything.
TEST_F (TreeViewerTest, FoldersAndInformerDeletions)
{
	open ();
	viewer->createFolder (tree->getRoot ());
	ASSERT_NE (viewer->getFocus (), nullptr);
	EXPECT_EQ (std::u16string (viewer->getFocus ()->getName ().text16 ()), u"New Folder");
	EXPECT_EQ (viewer->getEditMode (), GTreeViewerBase::kRenameEdit);
	viewer->setEditControl (nullptr);
	EXPECT_EQ (viewer->countRows (), 4);
	EXPECT_TRUE (history->undo ());
	flush ();
	EXPECT_EQ (viewer->countRows (), 3);

	informer->removeAnswer = 5; // refused
	select (beta);
	EXPECT_EQ (command ("Edit", "Delete"), 1);
	EXPECT_EQ (rows (), (Names{u"Alpha", u"Beta", u"gamma"}));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{beta}));
	informer->removeAnswer = 1; // the informer removes them
	EXPECT_EQ (command ("Edit", "Delete"), 1);
	EXPECT_EQ (rows (), (Names{u"Alpha", u"gamma"}));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{gamma}));
	EXPECT_EQ (history->getUndoAction (), nullptr) << "nothing recorded for the informer's removal";
}

// Focusing a row below the visible part scrolls it in; the scroll view's
// look-ups address rows in its own coordinates.
TEST_F (TreeViewerTest, FocusScrollsTheRowIntoView)
{
	for (int32 i = 0; i < 40; i++)
		leaf (beta, u"item");
	open ();
	tree->expandEntry (beta, true);
	tree->postChange (1);
	flush ();
	ASSERT_GT (viewer->getHeight (), 200);
	GTreeEntry* last = beta->getLastChild ();
	viewer->focusEntry (last, false, true, true);
	EXPECT_EQ (viewer->getFocus (), last);
	URect visible;
	viewer->getVisibleRect (visible);
	const int32 row = viewer->rowOfEntry (last);
	EXPECT_TRUE (visible.containsRect (URect (visible.left, viewer->rowToY (row), visible.right,
	                                          viewer->rowToY (row) + viewer->getRowHeight ())))
	    << "visible " << visible.top << ".." << visible.bottom << ", row at " << viewer->rowToY (row);
	GTreeEntry* hit = nullptr;
	int32 hitRow = -1;
	UPoint inView (30, viewer->rowToY (row) + 4);
	viewer->localToWindow (inView);
	view->windowToLocal (inView);
	ASSERT_TRUE (view->entryAt (inView, &hit, &hitRow));
	EXPECT_EQ (hit, last);
	EXPECT_EQ (hitRow, row);
}

// Scrolling down to a row shows whole rows from the top: the first visible
// row starts on the visible part's top edge, the focused row still whole;
// scrolling back up puts the row at the top.
TEST_F (TreeViewerTest, ScrollingToARowKeepsTheTopRowWhole)
{
	for (int32 i = 0; i < 60; i++)
		leaf (beta, u"item");
	open ();
	tree->expandEntry (beta, true);
	tree->postChange (1);
	flush ();
	const int32 height = viewer->getRowHeight ();
	URect visible;
	viewer->getVisibleRect (visible);
	ASSERT_NE (visible.getHeight () % height, 0) << "a height of whole rows shows no cut row";
	for (int32 index : {30, 24, 45, 10})
	{
		GTreeEntry* entry = beta->getChildAt (index);
		ASSERT_NE (entry, nullptr);
		viewer->focusEntry (entry, false, true, true);
		viewer->getVisibleRect (visible);
		const int32 row = viewer->rowOfEntry (entry);
		EXPECT_EQ ((visible.top - viewer->rowToY (0)) % height, 0) << "row " << row << ", top " << visible.top;
		EXPECT_GE (viewer->rowToY (row), visible.top) << "row " << row;
		EXPECT_LE (viewer->rowToY (row) + height, visible.bottom) << "row " << row;
	}
}

// The movement keys from a focus row, as a table: rows Alpha, a1, a2, Beta,
// gamma; the page is the visible height in rows (more than the rows here).
TEST_F (TreeViewerTest, MovementKeys)
{
	open ();
	tree->expandEntry (alpha, true);
	flush ();
	struct Case
	{
		GTreeEntry* from;
		UKeyCode key;
		bool handled;
		GTreeEntry* to;
	};
	const Case cases[] = {
	    {nullptr, UKeyCode (0, kVKeyDown), true, alpha},      // no focus: the first row
	    {nullptr, UKeyCode (0, kVKeyRight), true, alpha},
	    {nullptr, UKeyCode (0, kVKeyEnd), true, gamma},
	    {a1, UKeyCode (0, kVKeyDown), true, a2},
	    {a1, UKeyCode (0, kVKeyUp), true, alpha},
	    {alpha, UKeyCode (0, kVKeyUp), true, alpha},          // row 0 stays
	    {gamma, UKeyCode (0, kVKeyDown), true, gamma},        // the last row stays
	    {a1, UKeyCode (0, kVKeyPageDown), true, gamma},       // stops on the last row
	    {a2, UKeyCode (0, kVKeyPageUp), true, alpha},
	    {a2, UKeyCode (0, kVKeyHome), true, alpha},
	    {a1, UKeyCode (0, kVKeyEnd), true, gamma},
	    {a1, UKeyCode (0, kVKeyDown, 2), false, a1},          // option alone is not a movement
	};
	for (const Case& c : cases)
	{
		viewer->selectAll (false);
		viewer->focusEntry (nullptr, false, false, false);
		if (c.from)
			select (c.from);
		SCOPED_TRACE (testing::Message () << "from " << (c.from ? "a row" : "none") << " key " << int (c.key.virtualKey));
		EXPECT_EQ (viewer->onKeyDown (c.key), c.handled);
		EXPECT_EQ (viewer->getFocus (), c.to);
		EXPECT_EQ (selected (), (std::vector<CmObject*>{c.to}));
	}

	// Without rows the movement keys are handled without effect, the others
	// are not.
	tree->removeAllEntries ();
	tree->postChange (1);
	flush ();
	EXPECT_TRUE (viewer->onKeyDown (UKeyCode (0, kVKeyDown)));
	EXPECT_FALSE (viewer->onKeyDown (UKeyCode (0, kVKeyHome)));
	EXPECT_FALSE (viewer->onKeyDown (UKeyCode (0, kVKeyLeft)));
	EXPECT_EQ (viewer->getFocus (), nullptr);
}

// Shift grows and shrinks the range at its lead; command moves the focus
// alone; a single-selection viewer takes both without effect.
TEST_F (TreeViewerTest, ShiftAndCommandKeys)
{
	open ();
	const UKeyCode shiftUp (0, kVKeyUp, 1), shiftDown (0, kVKeyDown, 1);
	select (beta);
	EXPECT_TRUE (viewer->onKeyDown (shiftUp));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{beta, alpha}));
	EXPECT_EQ (viewer->getFocus (), alpha);
	EXPECT_TRUE (viewer->onKeyDown (shiftUp)) << "nothing above row 0";
	EXPECT_EQ (selected (), (std::vector<CmObject*>{beta, alpha}));
	EXPECT_TRUE (viewer->onKeyDown (shiftDown)) << "the range runs upwards: its lead goes";
	EXPECT_EQ (selected (), (std::vector<CmObject*>{beta}));
	EXPECT_EQ (viewer->getFocus (), beta);
	EXPECT_TRUE (viewer->onKeyDown (shiftDown));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{beta, gamma}));
	EXPECT_EQ (viewer->getFocus (), gamma);

	// A range made downwards from an anchor (as a shift-click makes it):
	// shift-Up removes the last added entry.
	select (alpha);
	select (beta, false);
	select (gamma, false);
	viewer->focusEntry (gamma, false, false, false);
	EXPECT_TRUE (viewer->onKeyDown (shiftUp));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{alpha, beta}));
	EXPECT_EQ (viewer->getFocus (), beta);

	// The page keys leave the range and give the lead the focus back.
	viewer->focusEntry (alpha, false, false, false);
	EXPECT_TRUE (viewer->onKeyDown (UKeyCode (0, kVKeyPageDown, 1)));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{alpha, beta}));
	EXPECT_EQ (viewer->getFocus (), beta);

	// Command: the focus alone, the last row at the end.
	EXPECT_TRUE (viewer->onKeyDown (UKeyCode (0, kVKeyDown, 4)));
	EXPECT_EQ (viewer->getFocus (), gamma);
	EXPECT_TRUE (viewer->onKeyDown (UKeyCode (0, kVKeyDown, 4)));
	EXPECT_EQ (viewer->getFocus (), gamma);
	EXPECT_EQ (selected (), (std::vector<CmObject*>{alpha, beta}));

	viewer->setFlags (viewer->getFlags () & ~GTreeViewerBase::kMultiSelect);
	select (alpha);
	EXPECT_TRUE (viewer->onKeyDown (shiftDown));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{alpha}));
	EXPECT_EQ (viewer->getFocus (), alpha);
}

// Return opens the focus entry (here into renaming), Enter does not; with
// the open-action flag the window hears tag 1 on and the key goes on;
// Escape closes a popup around the tree; other keys go to the informer.
TEST_F (TreeViewerTest, ReturnEscapeAndTheInformersKeys)
{
	open ();
	EXPECT_FALSE (viewer->onKeyDown (UKeyCode (0, kVKeyReturn))) << "no focus";
	select (gamma);
	EXPECT_FALSE (viewer->onKeyDown (UKeyCode (0, kVKeyEnter)));
	EXPECT_EQ (viewer->getEditControl (), nullptr);
	EXPECT_TRUE (viewer->onKeyDown (UKeyCode (0, kVKeyReturn)));
	EXPECT_NE (viewer->getEditControl (), nullptr);
	viewer->setEditControl (nullptr);

	viewer->setFlags (viewer->getFlags () | GTreeViewerBase::kOpenAction);
	EXPECT_FALSE (viewer->onKeyDown (UKeyCode (0, kVKeyReturn)));
	EXPECT_EQ (viewer->getEditControl (), nullptr);
	EXPECT_EQ (window->heard, (std::vector<std::array<int32, 3>>{{1, 1, 1}}));

	EXPECT_TRUE (viewer->onKeyDown (UKeyCode (0, kVKeyDelete)));
	EXPECT_FALSE (viewer->onKeyDown (UKeyCode (0, kVKeyF1)));
	EXPECT_EQ (informer->entryKeys, (std::vector<std::pair<uint8, std::u16string>>{{kVKeyDelete, u"gamma"}, {kVKeyF1, u"gamma"}}));

	EXPECT_FALSE (viewer->onKeyDown (UKeyCode (0, kVKeyEscape))) << "not in a popup";
	EXPECT_TRUE (window->isOpen ());
	auto popup = adoptPtr (new UPopupWindow (URect (100, 100, 300, 250), UWindow::kFrame));
	popup->addRef (); // the reference its close gives up
	auto* inPopup = new GTreeView (URect (0, 0, 200, 150), informer.get (), GTreeViewerBase::kHideRoot);
	popup->addView (inPopup);
	popup->open ();
	EXPECT_TRUE (inPopup->getTreeViewer ()->onKeyDown (UKeyCode (0, kVKeyEscape, 1)));
	scope.platform ().runTicks (2);
	EXPECT_FALSE (popup->isOpen ());
}

// Type-ahead through the key handling, timed on the virtual clock.
TEST_F (TreeViewerTest, TypeAheadKeys)
{
	tree->removeAllEntries ();
	GTreeEntry* root = tree->getRoot ();
	GTreeEntry* alpha2 = leaf (root, u"alpha");
	GTreeEntry* apple = leaf (root, u"apple");
	GTreeEntry* beta2 = leaf (root, u"beta");
	open (GTreeViewerBase::kHideRoot | GTreeViewerBase::kTypeAhead);
	ASSERT_NE (viewer->getKeySelector (), nullptr);
	select (alpha2);
	EXPECT_TRUE (viewer->onKeyDown (UKeyCode ('a')));
	EXPECT_EQ (viewer->getFocus (), apple) << "the search starts after the focus";
	EXPECT_TRUE (viewer->onKeyDown (UKeyCode ('a'))) << "no row begins with aa: consumed";
	EXPECT_EQ (viewer->getFocus (), apple);
	EXPECT_EQ (selected (), (std::vector<CmObject*>{apple}));

	scope.platform ().advance (1100);
	EXPECT_TRUE (viewer->onKeyDown (UKeyCode ('B')));
	EXPECT_EQ (viewer->getFocus (), beta2) << "a second later a new search";
	EXPECT_TRUE (viewer->onKeyDown (UKeyCode ('e')));
	EXPECT_EQ (viewer->getFocus (), beta2);
	scope.platform ().advance (1100);
	EXPECT_TRUE (viewer->onKeyDown (UKeyCode ('a')));
	EXPECT_EQ (viewer->getFocus (), alpha2) << "wraps past the last row";

	// Keypad keys and keys with modifiers are not typed ahead: they go on.
	EXPECT_FALSE (viewer->onKeyDown (UKeyCode ('1', kVKeyNumpad0 + 1)));
	EXPECT_FALSE (viewer->onKeyDown (UKeyCode ('b', 0, 4)));
	EXPECT_EQ (viewer->getFocus (), alpha2);
	EXPECT_EQ (informer->entryKeys.size (), 2u);
}

// Clicks select, toggle with command and select ranges with shift at the
// clicked row's depth; a click on empty space clears unless flag 0x100000.
TEST_F (TreeViewerTest, ClicksSelectToggleAndRange)
{
	open ();
	tree->expandEntry (alpha, true);
	flush ();
	EXPECT_TRUE (click (rowPoint (a1)));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a1}));
	EXPECT_EQ (viewer->getFocus (), a1);
	EXPECT_TRUE (click (rowPoint (a2), 4));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a1, a2}));
	EXPECT_EQ (viewer->getFocus (), a2);
	EXPECT_TRUE (click (rowPoint (a1), 4));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a2}));
	controller.setModifiers (4);
	EXPECT_TRUE (viewer->trackSelection (rowPoint (a2), true));
	controller.setModifiers (0);
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a2})) << "a pending drag keeps it selected";

	// Shift: from the selection's first entry, at its depth only.
	select (alpha);
	EXPECT_TRUE (click (rowPoint (gamma), 1));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{alpha, beta, gamma}));
	EXPECT_EQ (viewer->getFocus (), gamma);
	informer->setFlags (GTreeInformer::kMultiParentSelection);
	select (alpha);
	EXPECT_TRUE (click (rowPoint (beta), 1));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{alpha, a1, a2, beta}));
	viewer->selectAll (false);
	EXPECT_TRUE (click (rowPoint (a2), 1));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a2})) << "an empty selection: the clicked row to itself";

	// Empty space below the rows.
	const UPoint below (30, viewer->rowToY (viewer->countRows ()) + 20);
	viewer->setFlags (viewer->getFlags () | GTreeViewerBase::kKeepSelection);
	EXPECT_TRUE (click (below));
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a2}));
	viewer->setFlags (viewer->getFlags () & ~GTreeViewerBase::kKeepSelection);
	EXPECT_FALSE (click (below));
	EXPECT_TRUE (selected ().empty ());
	EXPECT_EQ (viewer->getFocus (), nullptr);

	// A click on the expand box toggles the folder and selects nothing.
	RowPosition position (alpha);
	ASSERT_TRUE (viewer->locateRow (position));
	EXPECT_TRUE (click (UPoint (6 + 5, viewer->rowToY (position.row) + 8)));
	EXPECT_FALSE (alpha->testFlag (GTreeEntry::kExpanded));
	EXPECT_TRUE (selected ().empty ());

	// A second click in the text of the selected entry renames it.
	EXPECT_TRUE (click (rowPoint (gamma)));
	EXPECT_EQ (viewer->getEditControl (), nullptr);
	EXPECT_TRUE (click (rowPoint (gamma)));
	EXPECT_NE (viewer->getEditControl (), nullptr);
	EXPECT_EQ (viewer->getEditEntry (), gamma);
}

// Dragging the pointer over rows: a plain press follows the pointer from
// its row; after a shift press, moving back towards the anchor deselects
// the rows this drag added and keeps those selected before. The rubber
// band goes with the release.
TEST_F (TreeViewerTest, DraggingOverRows)
{
	GTreeEntry* delta = leaf (tree->getRoot (), u"delta");
	// Entries that may be dragged would start a drag instead.
	informer->setFlags (GTreeInformer::kNoDrag);
	open (GTreeViewerBase::kHideRoot | GTreeViewerBase::kMultiSelect | GTreeViewerBase::kRubberSelect);
	ASSERT_EQ (rows (), (Names{u"Alpha", u"Beta", u"gamma", u"delta"}));
	dragOver ({beta, gamma, delta});
	EXPECT_EQ (selected (), (std::vector<CmObject*>{beta, gamma, delta}));
	EXPECT_EQ (viewer->getFocus (), delta);
	EXPECT_EQ (URubberBand::countConnections (), 0);

	select (alpha);
	select (gamma, false);
	dragOver ({delta, beta}, kNativeShift);
	EXPECT_EQ (selected (), (std::vector<CmObject*>{alpha, gamma, beta}))
	    << "delta, added by this drag, went; gamma, selected before, stayed";
	EXPECT_EQ (viewer->getFocus (), beta);
}

// The tree shown by a popup selector: the visible row under the point is
// the cell (the column stays), highlighting selects rows, the current entry
// is the choice, and a click on a folder's expansion box
// toggles it and is taken while a click on its name starts tracking.
TEST_F (TreeViewerTest, PopupSelectorOverTheTree)
{
	tree->expandEntry (alpha, true);
	open (GTreeViewerBase::kHideRoot);
	GTreeViewPopupSelector selector (view, view);
	struct Case
	{
		UPoint where;
		bool hit;
		int32 row;
	} cases[] = {
	    {rowPoint (alpha), true, 0},
	    {rowPoint (a2), true, 2},
	    {rowPoint (gamma), true, 4},
	    {UPoint (20, viewer->rowToY (5) + 4), false, 7}, // below the last row
	    {UPoint (-5, 4), false, 7},                      // outside the client
	};
	for (const Case& c : cases)
	{
		int32 row = 7;
		int32 column = 3;
		EXPECT_EQ (selector.hitTest (c.where, row, column), c.hit) << c.where.y;
		EXPECT_EQ (row, c.row) << c.where.y;
		EXPECT_EQ (column, 3);
	}

	selector.setHighlight (1, 0, true);
	EXPECT_EQ (selected (), (std::vector<CmObject*>{a1}));
	selector.setHighlight (4, 0, true); // one row at a time
	EXPECT_EQ (selected (), (std::vector<CmObject*>{gamma}));
	selector.setHighlight (4, 0, false);
	EXPECT_TRUE (selected ().empty ());
	selector.setHighlight (9, 0, true); // no entry there
	EXPECT_TRUE (selected ().empty ());

	int32 row = -1;
	int32 column = 5;
	EXPECT_FALSE (selector.getSelection (row, column));
	viewer->setCurrentEntry (a2, true);
	EXPECT_TRUE (selector.getSelection (row, column));
	EXPECT_EQ (row, 2);
	EXPECT_EQ (column, 5);

	// The name starts tracking; the box toggles the folder.
	EXPECT_FALSE (selector.handleClick (rowPoint (alpha)));
	EXPECT_TRUE (alpha->testFlag (GTreeEntry::kExpanded));
	RowPosition position (alpha);
	ASSERT_TRUE (viewer->locateRow (position));
	EXPECT_TRUE (selector.handleClick (UPoint (6 + 5, viewer->rowToY (position.row) + 8)));
	EXPECT_FALSE (alpha->testFlag (GTreeEntry::kExpanded));
	EXPECT_FALSE (selector.handleClick (UPoint (20, viewer->rowToY (5) + 4)));
}

// Rows drawn offscreen with the informer's colours: label fills (the drop
// target's colour wins over the selection's), the focus frame, the drawn
// folder symbol, expand boxes and tree lines, the line of an expanded folder
// ending at the middle of its last child row, not below that child's own
// children.
TEST_F (TreeViewerTest, RowsDrawLinesBoxesIconsAndHighlights)
{
	GTreeEntry* a21 = leaf (a2, u"a21");
	a2->setFlag (GTreeEntry::kFolder, true);
	using S = GTreeInformerStyle;
	const uint32 back = 0xFFEEEEEE, selection = 0xFFFF0000, drop = 0xFF00FF00, lines = 0xFF0000FF,
	             frame = 0xFFFF00FF, folder = 0xFFFFFF00;
	informer->setStyleColor (S::kLabelSelection, selection);
	informer->setStyleColor (S::kDropTarget, drop);
	informer->setStyleColor (S::kTreeLines, lines);
	informer->setStyleColor (S::kFocusFrame, frame);
	informer->setStyleColor (S::kFolderFill, folder);
	informer->setStyleColor (S::kDisclosureSecond, 0xFF00FFFF);
	UBrush background ((UColor (back)));
	informer->setBackgroundBrush (&background);
	open (GTreeViewerBase::kHideRoot | GTreeViewerBase::kMultiSelect | GTreeViewerBase::kFocusFrameAlways);
	tree->expandEntry (alpha, true);
	tree->expandEntry (a2, true);
	flush ();
	ASSERT_EQ (rows (), (Names{u"Alpha", u"a1", u"a2", u"a21", u"Beta", u"gamma"}));
	select (gamma);
	select (beta, false);
	informer->setDropTarget (beta);
	auto draw = [&] {
		auto canvas = uitest::filledBitmap (300, 200, 0xFF000000u);
		UOffscreen device (canvas.get (), viewer);
		viewer->draw (URect (0, 0, 300, 200));
		return canvas;
	};
	auto canvas = draw ();
	auto at = [&] (int32 x, int32 y) { return uitest::pixelAt (*canvas, x, y); };
	EXPECT_EQ (at (16, 12), 0xFF00FFFFu) << "Alpha's expand box";
	EXPECT_EQ (at (36, 80), folder) << "Beta's drawn folder symbol";
	EXPECT_EQ (at (47, 72), drop) << "the drop target's colour wins over the selection's";
	EXPECT_EQ (at (27, 88), selection);
	EXPECT_EQ (at (26, 90), frame) << "the focus frame";
	EXPECT_EQ (at (36, 40), back) << "tree lines are off while icons are shown";
	{
		// The skin's folder picture takes the drawn symbol's place.
		const auto saved = uiServices ().skinBitmap;
		auto picture = uitest::filledBitmap (20, 16, 0xFF123456u);
		uiServices ().skinBitmap = [&] (const char8* name) -> UBitmap* {
			return std::string (name) == "kIconGenericClosedFolder" ? picture.get () : nullptr;
		};
		canvas = draw ();
		uiServices ().skinBitmap = saved;
		EXPECT_EQ (at (36, 80), 0xFF123456u) << "Beta's folder picture";
		EXPECT_EQ (at (36, 40), back);
	}

	viewer->setFlags (viewer->getFlags () & ~(GTreeViewerBase::kNoTreeLines | GTreeViewerBase::kFocusFrameAlways));
	canvas = draw ();
	EXPECT_EQ (at (26, 90), selection) << "no focus frame without the keyboard focus";
	EXPECT_EQ (at (40, 30), lines) << "a1's connector";
	EXPECT_EQ (at (36, 40), lines) << "Alpha's line";
	EXPECT_EQ (at (36, 50), back) << "ends at the middle of a2, its last child row";
	EXPECT_EQ (at (36, 60), back) << "not beside a2's own child";
	EXPECT_EQ (at (56, 60), lines) << "a2's line";
	EXPECT_EQ (at (16, 92), lines) << "the hidden root's line reaches gamma";
	EXPECT_EQ (at (16, 98), back);
	ASSERT_EQ (a21->getParentEntry (), a2);

	// Without icons labels start at the entry's x.
	viewer->setFlags (viewer->getFlags () | GTreeViewerBase::kNoIcons);
	canvas = draw ();
	EXPECT_EQ (at (27, 72), drop);
	int32 folderPixels = 0;
	for (int32 y = 70; y < 86; y++)
		for (int32 x = 26; x < 46; x++)
			folderPixels += at (x, y) == folder;
	EXPECT_EQ (folderPixels, 0) << "no folder symbol";

	// An update rectangle below the rows leaves the rows above untouched.
	auto partial = uitest::filledBitmap (300, 200, 0xFF000000u);
	{
		UOffscreen device (partial.get (), viewer);
		viewer->draw (URect (0, 100, 300, 200));
	}
	EXPECT_EQ (uitest::pixelAt (*partial, 27, 72), 0xFF000000u);
	EXPECT_EQ (uitest::pixelAt (*partial, 100, 150), back);
}
