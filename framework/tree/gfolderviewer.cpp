/*
 * Shows the children of one folder entry as rows, in columns when there are any, and lets the user
 * select, sort, rename, edit and drag them. The folder usually comes from a linked tree viewer:
 * its change notices reach updateFrom, which passes its current entry to setFolder; opening a
 * folder here selects it in that tree, and the folder comes back the same way. Rows are not stored
 * but walked with an iterator from newRowIterator. While an entry's children are rebuilt,
 * entryChanged is called before and after, and a process-wide memory carries focus and selection
 * across.
 */
#include "framework/tree/gfolderviewer.h"

#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "framework/tree/gtreeviewer.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "values/uvalue.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <memory>

DEFINE_FCLASS (GFolderViewer, &GTreeViewerBase::metaClass, 1);

namespace {

// What a folder viewer remembers while the children of an entry are
// rebuilt, to find its focus and selection again afterwards. One for the
// process: one rebuild ends before the next begins on the main thread.
struct FolderRebuildMemory
{
	// Not null while a rebuild is under way: entryChanged sets it before and takes it as the sign
	// to restore afterwards.
	GTreeEntry* folder = nullptr;
	int32 focusKey = 0;
	int32 focusRow = -1;
	CmLinkedList objects; // chosen by the informer (borrowed)
};

FolderRebuildMemory& folderRebuildMemory ()
{
	static FolderRebuildMemory memory;
	return memory;
}

int32 folderModifiers ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

} // namespace

GFolderViewer::GFolderViewer (const URect& rect, GTreeInformer* informer) : GTreeViewerBase (rect, informer, true)
{
	setupFolderViewer ();
}

// Takes the linked viewer's informer and, when that viewer is a GTreeViewer with a current entry,
// shows this entry at once instead of waiting for a notice.
GFolderViewer::GFolderViewer (const URect& rect, GTreeViewerBase* linkedViewer)
: GTreeViewerBase (rect, linkedViewer ? linkedViewer->getInformer () : nullptr, true), linked (linkedViewer)
{
	setupFolderViewer ();
	if (linked)
	{
		linked->addRef ();
		linked->addDependent (this);
		if (auto* tree = FCast<GTreeViewer> (linked); tree && tree->getCurrentEntry ())
			setFolder (tree->getCurrentEntry ());
	}
}

GFolderViewer::GFolderViewer (const GFolderViewer& other) : GTreeViewerBase (other), linked (other.linked), ownFolder (other.ownFolder)
{
	if (linked)
	{
		linked->addRef ();
		linked->addDependent (this);
	}
}

GFolderViewer::~GFolderViewer ()
{
	if (linked)
	{
		linked->removeDependent (this);
		linked->release ();
		linked = nullptr;
	}
	if (folderRebuildMemory ().folder == ownFolder)
		folderRebuildMemory ().folder = nullptr;
}

void GFolderViewer::setupFolderViewer ()
{
	editColumn = -1;
	flags |= kMultiSelect;
	viewerFlags |= kFullRowSelect;
}

//------------------------------------------------------------------------
// The shown folder
//------------------------------------------------------------------------
void GFolderViewer::setFolder (GTreeEntry* entry)
{
	// The entry is kept as a plain pointer; updateFrom and entryChanged drop it when it leaves the
	// tree. Selection and focus belong to the old folder's rows, so they go first.
	GTree* tree = getTree ();
	if (GTreeSelection* entries = getTreeSelection ())
		entries->removeAll ();
	focus = nullptr;
	editColumn = 0;
	ownFolder = entry;
	bool columnsChanged = false;
	if (entry && tree)
	{
		tree->setOpened (entry, true);
		focus = entry->getFirstChild ();
		if (columns && informer)
		{
			columnsChanged = informer->setupColumns (entry, *columns, true);
			if (columns->getFlags () & UColumnList::kSorting)
			{
				const int32 column = columns->getSortColumn ();
				// The sort key is the column number plus one, negative when descending, so that
				// column 0 has a direction too: column 2 gives 3 or, as ~2, -3. headerClicked uses
				// the same form.
				const int16 key = (columns->getFlags () & UColumnList::kDescending) ? int16 (~column) : int16 (column + 1);
				if (key != entry->getSortKey ())
				{
					entry->setSortKey (key);
					GTreeWaitCursor wait;
					entry->sortChildren ();
				}
			}
			if (columnsChanged)
				columns->notifyChanged (0);
		}
	}
	if (isAttached ())
	{
		updateContentSize (true, true);
		if (!columnsChanged)
			invalidate ();
	}
	// Tells followers, such as GFolderTitleView, even when the viewer is not attached.
	notifyChanged (1);
}

// Selects the entry in the linked viewer, or does nothing when that is not a GTreeViewer. This
// viewer's own folder is not touched here: it changes in updateFrom once the tree viewer reports
// another current entry.
void GFolderViewer::revealInTree (GTreeEntry* entry)
{
	auto* tree = FCast<GTreeViewer> (linked);
	GTree* model = getTree ();
	if (!tree || !entry || !model)
		return;
	GTreeEntry* parent = entry->getParentEntry ();
	// An entry under a collapsed parent has no row to locate, so the parent is expanded first,
	// provided it has a row itself.
	if (parent && !parent->testFlag (GTreeEntry::kExpanded) && tree->rowOfEntry (parent) >= 0)
	{
		model->expandEntry (parent, true);
		tree->updateContentSize (true, true);
		tree->invalidate ();
	}
	RowPosition position (entry);
	if (!tree->locateRow (position))
		return;
	tree->scrollRowIntoView (position.row);
	URect rect;
	tree->getRowRect (position, rect);
	tree->selectRow (position, rect, true);
}

//------------------------------------------------------------------------
// Rows and geometry
//------------------------------------------------------------------------
GTreeIterator* GFolderViewer::newRowIterator ()
{
	// Null without a tree or folder, so callers test the result; they also own the iterator.
	GTree* tree = getTree ();
	if (!tree || !ownFolder)
		return nullptr;
	return new GTreeIterator (*tree, ownFolder, GTreeIterator::kAskInformer | 0x1);
}

int32 GFolderViewer::countRows ()
{
	return ownFolder ? GTreeViewerBase::countRows () : 0;
}

// With rowHeight 16, y 20 is row 1, y -1 and -16 are row -1 and y -17 is row -2. Plain division
// would put y -1 into row 0.
int32 GFolderViewer::yToRow (int32 y)
{
	// Rows above the first one count down from -1.
	return y >= 0 ? y / rowHeight : (y - rowHeight + 1) / rowHeight;
}

namespace {

// Text width of the entry's name, or -1 when it has none, so a caller can tell no text from narrow
// text. Without a font a character counts 7 pixels: "Docs" is 28.
int32 folderLabelWidth (GTree* tree, GTreeEntry* entry, UFont* font)
{
	const char16* name = tree ? tree->getEntryName (entry) : nullptr;
	if (!name || !*name)
		return -1;
	return font ? font->getStringWidth (name) : int32 (ConstString (name).length ()) * 7;
}

} // namespace

bool GFolderViewer::getRowRect (const RowPosition& position, URect& rect)
{
	if (!position.entry || position.row < 0)
		return false;
	rect.top = rowToY (position.row);
	rect.bottom = rect.top + rowHeight;
	int32 left = 0;
	int32 right = 0;
	if (columns && informer && columns->getColumnExtent (informer->getNameColumn (), left, right))
	{
		rect.left = left + leftMargin;
		rect.right = right;
		return true;
	}
	// Without a name column the rectangle hugs icon and label: margin 2, icon 16 and text 40 give
	// 2 to 62, the last 4 pixels being slack.
	const int32 text = folderLabelWidth (getTree (), position.entry, getEntryFont ());
	rect.left = leftMargin;
	rect.right = leftMargin + getIconWidth () + std::max (0, text) + 4;
	return true;
}

void GFolderViewer::computeContentRect (URect& rect)
{
	rect = URect ();
	if (!ownFolder)
		return;
	const int32 rows = countRows ();
	const int32 height = rows * rowHeight + 2 * topMargin;
	// Two or more visible columns set the width; otherwise each row is measured and the widest
	// wins.
	if (columns && columns->countVisible () > 1)
	{
		rect = URect (0, 0, columns->getVisibleWidth (), height);
		return;
	}
	int32 widest = 0;
	std::unique_ptr<GTreeIterator> walk (newRowIterator ());
	while (GTreeEntry* entry = walk ? walk->next () : nullptr)
	{
		const int32 text = folderLabelWidth (getTree (), entry, getEntryFont ());
		widest = std::max (widest, leftMargin + getIconWidth () + (text >= 0 ? text + 4 : 0));
	}
	rect = URect (0, 0, widest, height);
}

void GFolderViewer::invalidateRow (const RowPosition& position)
{
	URect visible;
	getVisibleRect (visible);
	const int32 top = rowToY (position.row);
	// Rows below the visible part need no repaint unless updates are being
	// collected (they may scroll into view before the window draws).
	if (top >= visible.bottom && !isCollectingUpdates ())
		return;
	invalidateRect (URect (visible.left, top, visible.right, top + rowHeight));
	if (!isCollectingUpdates ())
		if (UWindow* window = getWindow ())
			window->redraw ();
}

void GFolderViewer::invalidateEntry (GTreeEntry* entry)
{
	RowPosition position (entry);
	if (entry && locateRow (position))
		invalidateRow (position);
}

bool GFolderViewer::getSelectionRect (GSelection* which, URect& out)
{
	auto* entries = FCast<GTreeSelection> (which);
	out = URect ();
	if (!entries)
		return false;
	bool any = false;
	for (int32 i = 0; i < entries->getEntries ().count (); i++)
	{
		RowPosition position (FCast<GTreeEntry> (entries->getEntries ().at (i)));
		if (!position.entry || !locateRow (position))
			continue;
		const URect band (0, rowToY (position.row), getWidth (), rowToY (position.row) + rowHeight);
		if (!any)
			out = band;
		else
			out.unite (band);
		any = true;
	}
	return any;
}

//------------------------------------------------------------------------
// Selection
//------------------------------------------------------------------------
void GFolderViewer::selectRow (const RowPosition& position, const URect& rect, bool exclusive)
{
	GTreeSelection* entries = getTreeSelection ();
	GTreeEntry* entry = position.entry;
	if (!entries || !entry)
		return;
	UWindow* window = getWindow ();
	// The earlier state is put back at the end, so a call inside a caller's own collection neither
	// ends it nor redraws early.
	const bool wasCollecting = window && window->isCollectingUpdates ();
	if (window)
		window->collectUpdates (true);
	bool add = true;
	if (exclusive)
	{
		// A focused row outside the selection needs a repaint of its own, with the focus cleared
		// first so it is drawn without.
		if (focus && !entries->getEntries ().contains (focus))
		{
			GTreeEntry* old = focus;
			focus = nullptr;
			invalidateEntry (old);
		}
		// Already the only selected entry: just the focus moves, and the selection is not touched.
		if (entries->getEntries ().contains (entry) && entries->count () == 1)
		{
			focus = entry;
			invalidateRow (position);
			add = false;
		}
		else
		{
			// The focus is empty while the selection is cleared, so whoever is told of that does
			// not meet the old one.
			focus = nullptr;
			entries->removeAll ();
			focus = entry;
			invalidate ();
		}
	}
	if (add && entries->add (entry) && isAttached ())
		invalidateRow (position);
	if (window)
	{
		window->collectUpdates (wasCollecting);
		if (!wasCollecting)
			window->redraw ();
	}
}

void GFolderViewer::deselectRow (const RowPosition& position, const URect& rect)
{
	GTreeSelection* entries = getTreeSelection ();
	if (entries && position.entry && entries->remove (position.entry) && isAttached ())
		invalidateRow (position);
}

// Moves the linked viewer; this one follows through updateFrom. The answer is true even without a
// link.
bool GFolderViewer::selectParent ()
{
	if (linked)
		linked->selectParent ();
	return true;
}

GTreeEntry* GFolderViewer::getDropTarget ()
{
	GTree* tree = getTree ();
	GTreeEntry* target = informer ? informer->getDropTarget () : nullptr;
	// The tree's root is not taken as a target: the shown folder stands in for it, as it does when
	// there is none.
	if (target && (!tree || target != tree->getRoot ()))
		return target;
	return ownFolder;
}

//------------------------------------------------------------------------
// Keys
//------------------------------------------------------------------------
bool GFolderViewer::openFocusEntry ()
{
	// Tries in turn the informer's cell editor, renaming when the name column is current, and
	// showing a folder in the tree. False means none applied.
	if (!focus)
		return false;
	if (!editControl && informer && !(informer->getFlags () & GTreeInformer::kNoEdit))
	{
		RowPosition position (focus);
		URect rect;
		if (getLocatedRowRect (position, rect))
		{
			URect cell (rect);
			if (columns)
				narrowToColumn (cell, editColumn);
			editEntry = focus;
			editMode = kCellEdit;
			if (informer->editCell (focus, cell, editColumn, this, 0))
				return true;
			if (editColumn == informer->getNameColumn () && canRename ())
			{
				beginRename (focus, rect);
				return true;
			}
		}
	}
	if (focus->testFlag (GTreeEntry::kFolder))
	{
		revealInTree (focus);
		return true;
	}
	return false;
}

// Scrolls so that a column partly or wholly out of view starts at the left edge. The answer tells
// whether it fits the visible width: a column from 300 to 380 in a view of 0 to 350 scrolls to 300
// and gives true, as 350 is at least 80.
bool GFolderViewer::scrollColumnIntoView (int32 column)
{
	int32 left = 0;
	int32 right = 0;
	URect visible;
	if (!columns || !columns->getColumnExtent (column, left, right) || !getVisibleRect (visible))
		return false;
	if (left < visible.left || right > visible.right)
		if (auto* scroller = FCast<UScrollView> (findScrollView (3)))
			if (UValue* value = scroller->getHorizontalValue ())
			{
				UScrollView::changeValue (value, left);
				flushTreeChanges ();
			}
	return visible.getWidth () >= right - left;
}

void GFolderViewer::onLeftRightKey (bool left)
{
	if (editControl || !columns || !focus)
		return;
	const int32 count = columns->countVisible ();
	if (count == 0)
		return;
	// Stays -1 when the current column is not visible; the step then wraps as from the edge.
	int32 index = -1;
	for (int32 i = 0; i < count; i++)
		if (columns->getVisibleColumn (i)->getNumber () == editColumn)
			index = i;
	int32 rowMove = 0;
	if (left)
	{
		// With three columns, left from index 0 goes to index 2 one row up, and right from index 2
		// goes to index 0 one row down.
		if (index <= 0)
		{
			index = count - 1;
			rowMove = -1;
		}
		else
			index--;
	}
	else if (index < 0 || index >= count - 1)
	{
		index = 0;
		rowMove = 1;
	}
	else
		index++;
	const int32 column = columns->getVisibleColumn (index)->getNumber ();
	if (column != editColumn)
	{
		editColumn = column;
		invalidateEntry (focus);
		scrollColumnIntoView (column);
	}
	if (rowMove != 0)
		GTreeViewerBase::onKeyDown (UKeyCode (0, rowMove < 0 ? kVKeyUp : kVKeyDown, 0));
}

bool GFolderViewer::onKeyDown (const UKeyCode& key)
{
	const uint8 k = key.virtualKey;
	if (editControl &&
	    (k == kVKeyTab || k == kVKeyUp || k == kVKeyDown || k == kVKeyPageUp || k == kVKeyPageDown))
	{
		// Codes for moveEditCell: 0 back, 1 forward, 2 up, 3 down, 4 page up, 5 page down.
		int32 direction = 4;
		if (k == kVKeyUp)
			direction = 2;
		else if (k == kVKeyDown)
			direction = 3;
		else if (k == kVKeyPageDown)
			direction = 5;
		else if (k == kVKeyTab)
			direction = (key.modifiers & kShiftModifier) ? 0 : 1;
		// The closing editor neither repaints the focus nor posts its reset.
		flags |= kMovingEditor;
		// The editor is closed and pending tree changes are handled before the move, so
		// moveEditCell starts from the rows as they then are.
		setEditControl (nullptr);
		flushTreeChanges ();
		moveEditCell (direction);
		flags &= ~kMovingEditor;
		return true;
	}
	if (k == kVKeyTab)
		return false; // focus traversal goes on
	return GTreeViewerBase::onKeyDown (key);
}

//------------------------------------------------------------------------
// Commands and changes
//------------------------------------------------------------------------
int32 GFolderViewer::handleMessage (FMessage* message)
{
	// Only "Interpret" is taken here; any other message, "CanInterpret" included, goes to the base
	// class.
	if (message && message->hasId ("Interpret"))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action"));
		    action && action->getCategory ().compare (ConstString ("Edit")) == 0 &&
		    action->getName ().compare (ConstString ("Select All")) == 0)
		{
			selectAll (true);
			return 1;
		}
	return GTreeViewerBase::handleMessage (message);
}

// Called by updateFrom only for a notice of columns, so columns is not null here.
void GFolderViewer::headerClicked ()
{
	if (!ownFolder)
		return;
	// Same column, other direction: turning the children round saves a sort.
	if (columns->getFlags () & UColumnList::kSortDirectionChanged)
		ownFolder->reverseChildren ();
	else
	{
		const int32 column = columns->getSortColumn ();
		ownFolder->setSortKey ((columns->getFlags () & UColumnList::kDescending) ? int16 (-(column + 1)) : int16 (column + 1));
		GTreeWaitCursor wait;
		ownFolder->sortChildren ();
	}
	invalidate ();
	if (linked)
		linked->invalidate ();
}

// Handles an entry's notices in the order of a rebuild: with kRebuilding set the children are
// still there, and focus and selection are saved; the next notice without it restores them.
// Outside a rebuild, a change of the shown folder resizes the content, and one of another entry
// goes to repaintChangedEntry.
void GFolderViewer::entryChanged (GTreeEntry* entry, int32 code)
{
	FolderRebuildMemory& memory = folderRebuildMemory ();
	GTreeSelection* entries = getTreeSelection ();
	if (entry->testFlag (GTreeEntry::kRebuilding) && ownFolder && entry != ownFolder && entry->isAncestorOf (ownFolder))
	{
		// The shown folder itself goes with the rebuilt children.
		setEditControl (nullptr);
		setFolder (nullptr);
		return;
	}
	if (entry->testFlag (GTreeEntry::kRebuilding))
	{
		// The children are about to go: remember what to find again.
		memory.objects.removeAll ();
		if (entries && entries->count () > 0 && informer)
		{
			informer->saveSelection (entries, memory.objects);
			entries->removeAll ();
		}
		setEditControl (nullptr);
		memory.folder = ownFolder;
		memory.focusKey = informer && focus ? informer->saveFocus (focus) : 0;
		// The row number is the fallback when there is no key; it has to be read while the rows
		// still exist.
		memory.focusRow = memory.focusKey == 0 && focus ? rowOfEntry (focus) : -1;
		// The focus is a plain pointer to an entry that is about to go.
		if (focus && entry->isAncestorOf (focus))
			focus = nullptr;
		return;
	}
	if (memory.folder)
	{
		// Restoring needs the same folder as before and still in the tree; otherwise the linked
		// viewer, if there is one, posts a change.
		if (memory.folder == ownFolder && getTree ()->indexOfEntry (ownFolder, GTreeIterator::kAll) >= 0)
		{
			if (entries)
				entries->removeAll ();
			updateContentSize (true, true);
			GTreeEntry* restored = memory.focusKey != 0 && informer ? informer->restoreFocus (ownFolder, memory.focusKey) : nullptr;
			if (!restored && memory.focusRow >= 0)
			{
				RowPosition position (memory.focusRow);
				if (locateRow (position))
					restored = position.entry;
			}
			focus = restored;
			if (memory.objects.count () > 0 && informer && entries)
				informer->restoreSelection (ownFolder, entries, memory.objects);
			if (entries && entries->count () == 0 && focus)
				entries->add (focus);
			if (focus)
				if (int32 row = rowOfEntry (focus); row >= 0)
					scrollRowIntoView (row);
			if (code & GTreeInformer::kRedraw)
				invalidate ();
		}
		else if (linked)
			linked->postChange (1);
		memory.folder = nullptr;
		return;
	}
	if (!ownFolder)
		return;
	if (entry == ownFolder)
	{
		// Rebuilt without saved state: focus and selection may point to entries that are gone.
		if (code & GTreeInformer::kRebuilt)
		{
			if (entries)
				entries->removeAll ();
			focus = nullptr;
		}
		updateContentSize (true, true);
		if (code & GTreeInformer::kRedraw)
			invalidate ();
		return;
	}
	repaintChangedEntry (entry, code);
}

void GFolderViewer::updateFrom (CmObject* sender, int32 message)
{
	GTree* tree = getTree ();
	// Has to come first: linked, selection or columns may be null and would match a null sender.
	if (!sender)
		return;
	if (sender == selection)
	{
		if (informer)
			informer->selectionChanged (this, message);
		return;
	}
	if (sender == linked)
	{
		if (message == kDestroyed)
			return;
		auto* tree = FCast<GTreeViewer> (linked);
		// The comparison keeps a notice that does not change the current entry from resetting
		// selection and focus.
		if (tree && tree->getCurrentEntry () != ownFolder)
			setFolder (tree->getCurrentEntry ());
		return;
	}
	if (sender == tree)
	{
		// The shown folder may have left the tree: it is shown no more.
		if (message != kDestroyed && ownFolder && tree->indexOfEntry (ownFolder, GTreeIterator::kAll) < 0)
		{
			// Cleared before the selection, so nothing told of that still sees the lost folder.
			ownFolder = nullptr;
			if (GTreeSelection* entries = getTreeSelection ())
				entries->removeAll ();
			focus = nullptr;
			notifyChanged (1);
		}
		GTreeViewerBase::updateFrom (sender, message);
		return;
	}
	if (auto* entry = FCast<GTreeEntry> (sender); entry && entry->getTree () == tree && message != kDestroyed)
	{
		entryChanged (entry, message);
		return;
	}
	if (sender == columns && (columns->getFlags () & UColumnList::kSortColumnChanged))
	{
		headerClicked ();
		return;
	}
	GTreeViewerBase::updateFrom (sender, message);
}

bool GFolderViewer::setFrame (const URect& newFrame, bool invalidateNow)
{
	// Rows span the width: a new width repaints them all.
	if (newFrame.getWidth () != getWidth ())
		invalidate ();
	return GTreeViewerBase::setFrame (newFrame, invalidateNow);
}

//------------------------------------------------------------------------
// Mouse
//------------------------------------------------------------------------
bool GFolderViewer::onMouseDown (const UPoint& where)
{
	// Handlers called below may drop the last outside reference; this one keeps the viewer alive
	// until the method returns.
	auto keep = sharePtr (this);
	if (UView::onMouseDown (where))
		return true;
	setEditControl (nullptr);
	const int32 modifiers = folderModifiers ();
	if (modifiers & (kShiftModifier | kCommandModifier))
	{
		trackSelection (where, false);
		return true;
	}
	GTreeSelection* entries = getTreeSelection ();
	// A click away from the row whose cell editor a click opened only ends
	// that editing.
	if (entries && entries->count () == 1 && editorRow >= 0)
	{
		const int32 selectedRow = rowOfEntry (FCast<GTreeEntry> (entries->getEntries ().at (0)));
		if (selectedRow != editorRow)
		{
			editorRow = -1;
			return true;
		}
	}
	editorRow = -1;

	RowPosition position;
	URect rect;
	if (!hitRow (where, position) || !getRowRect (position, rect))
		return true;
	// The part that starts a drag: the whole rectangle or, when names can be changed, only the
	// icon, so a rectangle from 2 to 62 with a 16 wide icon leaves 2 to 18.
	URect grab (rect);
	if (canRename ())
		grab.right = grab.left + getIconWidth ();
	const bool inGrab = grab.contains (where) || (flags & kWholeRow);
	// Read now, because selecting and tracking below change it.
	const bool wasSelected = entries && entries->getEntries ().contains (position.entry);
	UController* controller = UController::instance ();
	if (position.entry->testFlag (GTreeEntry::kEditable) && canDragEntries () && inGrab)
	{
		if (!wasSelected)
			selectRow (position, rect, true);
		if (controller && controller->isDragStarted ())
		{
			startTreeDrag ();
			return true;
		}
	}
	if (trackSelection (where, false))
		return true;
	const bool doubleClick = controller && controller->isDoubleClick ();
	if ((flags & kOpenAction) && doubleClick)
	{
		sendOpenAction ();
		return true;
	}
	if (informer && (informer->getFlags () & GTreeInformer::kNoEdit))
		return true;
	const int32 nameColumn = informer ? informer->getNameColumn () : 0;
	int32 column = 0;
	if (columns)
	{
		column = columnNumberAt (where.x);
		if (column < 0)
			column = nameColumn;
	}
	// Passed to editCell as 1: a double click on the grab part of the name column, or anywhere in
	// whole-row mode.
	const bool counted = doubleClick && ((column == nameColumn && inGrab) || (flags & kWholeRow));
	GTreeEntry* parent = position.entry->getParentEntry ();
	if (parent && parent->testFlag (GTreeEntry::kBuilt))
	{
		// Tracking may have rebuilt the informer's children.
		position = RowPosition (position.row);
		if (!locateRow (position))
			return true;
	}
	// In whole-row mode the click that selects a row opens no editor; a double click does, through
	// counted.
	const bool strict = (flags & kWholeRow) && !wasSelected;
	if (position.entry->getObject () && (counted || !strict) && informer)
	{
		URect cell (rect);
		if (columns)
		{
			narrowToColumn (cell, column);
			if (column == nameColumn && getIconWidth (position.entry) > 0)
				cell.left += getIconWidth (position.entry) + 3;
		}
		editEntry = position.entry;
		editColumn = column;
		editMode = kCellEdit;
		if (informer->editCell (position.entry, cell, column, this, counted ? 1 : 0))
		{
			editorRow = position.row;
			return true;
		}
	}
	// A double click opens a folder in the tree; a click in the text of a
	// selected entry renames it (the first click of a double click on an
	// unselected row only selects it).
	if (doubleClick && position.entry->testFlag (GTreeEntry::kFolder))
		revealInTree (position.entry);
	else if (!grab.contains (where) && canRename () && !strict && rect.contains (where) && wasSelected)
		beginRename (position.entry, rect);
	return true;
}

//------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------
void GFolderViewer::draw (const URect& area)
{
	{
		UDrawPort port (this);
		drawViewerBackground (port, area);
		std::unique_ptr<GTreeIterator> rows (newRowIterator ());
		const int32 right = std::min (area.right, getWidth ());
		for (int32 y = 0; rows && !rows->atEnd (); y += rowHeight)
		{
			GTreeEntry* entry = rows->next ();
			// Rows above the area are not drawn but still have to be taken from the iterator to
			// reach the later ones.
			if (area.top < y + rowHeight)
				drawRow (port, entry, y, right, false);
			// Stops a little late: with rowHeight 16 and a bottom of 40, the row at y 64 is the
			// last drawn, as 40 is less than 48.
			if (area.bottom < y - rowHeight)
				break;
		}
		drawingHighlighted = false;
	}
	UView::draw (area);
}
