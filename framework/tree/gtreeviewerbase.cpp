/*
 * Turns the entries of a tree into numbered rows that can be found, focused, selected, scrolled to
 * and searched by typing. No row table is kept: locateRow walks a fresh iterator to match an entry
 * with its row, and most other lookups build on it. The view registers with its informer, the tree
 * and the column list, and their changes come back through updateFrom, which corrects focus,
 * selection and content size. Informer and columns may both be null, so code that uses them tests
 * first.
 */
#include "framework/tree/gtreeviewerbase.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <memory>

DEFINE_ABSTRACT_FCLASS (GTreeViewerBase, &GViewer::metaClass, 1);

// Holds the wait cursor for the lifetime of the object. The flag is remembered so that the
// destructor takes back just what the constructor set; with show false neither touches the
// controller.
GTreeWaitCursor::GTreeWaitCursor (bool show) : shown (show)
{
	if (shown)
		if (UController* controller = UController::instance ())
			controller->setWaitCursor (true);
}

GTreeWaitCursor::~GTreeWaitCursor ()
{
	if (shown)
		if (UController* controller = UController::instance ())
			controller->setWaitCursor (false);
}

void GTreeViewerBase::flushTreeChanges ()
{
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->flushDeferred (nullptr);
}

// Adds the bits of the words found in text to creationFlags and never clears one. The search is a
// case-sensitive substring match, so separators don't matter: "hideRoot multiSelect" with 0 gives
// kHideRoot | kMultiSelect. A null text returns the flags unchanged.
int32 GTreeViewerBase::parseStyleWords (const char8* text, int32 creationFlags)
{
	if (!text)
		return creationFlags;
	const std::string words (text);
	const struct
	{
		const char8* word;
		int32 bit;
	} table[] = {{"transparent", kTransparent},
	             {"hideLeaves", kCreateHideLeaves},
	             {"hideRoot", kHideRoot},
	             {"multiSelect", kMultiSelect},
	             {"rubberSelect", kRubberSelect}};
	for (const auto& entry : table)
		if (words.find (entry.word) != std::string::npos)
			creationFlags |= entry.bit;
	return creationFlags;
}

//------------------------------------------------------------------------
GTreeViewerBase::GTreeViewerBase (const URect& rect, GTreeInformer* informer, bool folderColumns)
: GViewer (rect), informer (informer)
{
	if (informer)
	{
		// Three separate ties are made here: a reference on the informer, an entry in its views
		// and a dependency on its tree. The destructor has to undo each of them.
		informer->addRef ();
		informer->addView (this);
		if (GTree* tree = informer->getTree ())
			tree->addDependent (this);
	}
	if (folderColumns)
		editColumn = -1;
	setWantsFocus (true);
	selection = new GTreeSelection (this);
	auto list = adoptPtr (new UColumnList (3));
	// The view takes its own reference because the one held by list ends with this scope. If
	// setupColumns declines, the new list is dropped and the view works without columns.
	if (informer && informer->setupColumns (nullptr, *list, folderColumns))
	{
		columns = list.get ();
		columns->addRef ();
		columns->addDependent (this);
	}
}

// The copy shares informer and column list with the other view, so it takes its own references and
// registrations on both. Selection and key selector are bound to one viewer and are therefore
// created anew.
GTreeViewerBase::GTreeViewerBase (const GTreeViewerBase& other)
: GViewer (other),
  IKeySelector (other),
  ITreeViewerFace (other),
  indent (other.indent),
  rowHeight (other.rowHeight),
  informer (other.informer),
  flags (other.flags),
  columns (other.columns),
  editColumn (other.editColumn),
  leftMargin (other.leftMargin),
  topMargin (other.topMargin),
  constrainDragModifiers (other.constrainDragModifiers),
  copyDragModifiers (other.copyDragModifiers)
{
	if (informer)
	{
		informer->addRef ();
		informer->addView (this);
		if (GTree* tree = informer->getTree ())
			tree->addDependent (this);
	}
	if (columns)
	{
		columns->addRef ();
		columns->addDependent (this);
	}
	selection = new GTreeSelection (this);
	if (other.keySelector)
		keySelector = new UKeySelector (this);
}

GTreeViewerBase::~GTreeViewerBase ()
{
	setEditControl (nullptr);
	// updateFrom posts messages addressed to this view; one still waiting would otherwise be
	// delivered to a destroyed object.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (this);
	if (informer)
	{
		// The tree is reached through the informer, so the dependency must go before the informer
		// is released.
		if (GTree* tree = informer->getTree ())
			tree->removeDependent (this);
		informer->removeView (this);
		informer->release ();
		informer = nullptr;
	}
	if (columns)
	{
		columns->removeDependent (this);
		columns->release ();
	}
	if (keySelector)
		keySelector->release ();
}

GTree* GTreeViewerBase::getTree () const
{
	return informer ? informer->getTree () : nullptr;
}

// The cast is unchecked. It relies on selection being a GTreeSelection, which both constructors
// and createSelectionList provide; another selection class must derive from it.
GTreeSelection* GTreeViewerBase::getTreeSelection () const
{
	return static_cast<GTreeSelection*> (selection);
}

GSelection* GTreeViewerBase::createSelectionList ()
{
	return new GTreeSelection (this);
}

// Hands out the selection's own list, not a copy, so it changes with the selection and must not be
// freed by the caller.
CmContainer* GTreeViewerBase::getSelectedEntries ()
{
	GTreeSelection* entries = getTreeSelection ();
	return entries ? const_cast<CmLinkedList*> (&entries->getEntries ()) : nullptr;
}

UFont* GTreeViewerBase::getEntryFont () const
{
	return informer ? informer->getFont () : nullptr;
}

// Keeps the flag and the key selector in step. Switching on twice keeps the existing selector, and
// switching off releases it and clears the pointer, so that a later switch-on creates a new one.
void GTreeViewerBase::setTypeAhead (bool on)
{
	if (on)
	{
		flags |= kTypeAhead;
		if (!keySelector)
			keySelector = new UKeySelector (this);
	}
	else
	{
		flags &= ~kTypeAhead;
		if (keySelector)
			keySelector->release ();
		keySelector = nullptr;
	}
}

void GTreeViewerBase::setColumnList (UColumnList* list)
{
	// The old list is released before the new one is referenced. Without this test, passing the
	// current list again could destroy it in between.
	if (list == columns)
		return;
	if (columns)
	{
		columns->removeDependent (this);
		columns->release ();
	}
	columns = list;
	if (columns)
	{
		// A null list is accepted and leaves the view without columns; updateContentSize then
		// computes the size by computeContentRect.
		columns->addRef ();
		if (isTypeOf ("GTreeViewer", true))
			if (UColumn* first = columns->findColumn (0))
				first->setFlags (first->getFlags () & ~1u);
		columns->addDependent (this);
	}
	if (isAttached ())
	{
		updateContentSize (true, false);
		invalidate ();
	}
}

//------------------------------------------------------------------------
// Rows
//------------------------------------------------------------------------
bool GTreeViewerBase::locateRow (RowPosition& position)
{
	// Completes a position from either half: a set entry decides the match, otherwise the row
	// number does. RowPosition (2) thus ends with the third entry the iterator returns. A miss
	// returns false and leaves the position as it was. The cost grows with the number of rows, so
	// avoid calling this in loops over many entries.
	std::unique_ptr<GTreeIterator> rows (newRowIterator ());
	if (!rows)
		return false;
	for (int32 row = 0; !rows->atEnd (); row++)
	{
		// The depth belongs to the entry about to be returned, so it is read before next moves the
		// iterator on.
		const int32 depth = rows->getDepth ();
		GTreeEntry* entry = rows->next ();
		if (position.entry ? entry == position.entry : row == position.row)
		{
			position.row = row;
			position.depth = depth;
			position.entry = entry;
			return true;
		}
	}
	return false;
}

int32 GTreeViewerBase::countRows ()
{
	std::unique_ptr<GTreeIterator> rows (newRowIterator ());
	int32 count = 0;
	while (rows && rows->next ())
		count++;
	return count;
}

int32 GTreeViewerBase::rowOfEntry (GTreeEntry* entry)
{
	RowPosition position (entry);
	// The null test matters: a position without an entry would make locateRow search by row number
	// instead.
	return entry && locateRow (position) ? position.row : -1;
}

bool GTreeViewerBase::getLocatedRowRect (RowPosition& position, URect& rect)
{
	return locateRow (position) && getRowRect (position, rect);
}

// Both out parameters are optional and stay untouched when no row is hit.
bool GTreeViewerBase::entryAtPoint (const UPoint& where, GTreeEntry** entry, int32* row)
{
	RowPosition position;
	if (!hitRow (where, position))
		return false;
	if (entry)
		*entry = position.entry;
	if (row)
		*row = position.row;
	return true;
}

bool GTreeViewerBase::hitRow (const UPoint& where, RowPosition& position)
{
	const int32 row = yToRow (where.y);
	// A point in the margin above the first row is refused even if yToRow answers 0 for it. Points
	// below the last row fail later, in locateRow.
	if (row < 0 || where.y < rowToY (0))
		return false;
	position = RowPosition (row);
	return locateRow (position);
}

bool GTreeViewerBase::selectRowIndex (int32 row, bool select)
{
	RowPosition position (row);
	URect rect;
	if (!locateRow (position) || !getRowRect (position, rect))
		return false;
	// Without kMultiSelect the row replaces the current selection; with it, the row is selected
	// beside the others.
	if (select)
		selectRow (position, rect, !(flags & kMultiSelect));
	else
		deselectRow (position, rect);
	return true;
}

// The row number counts only when entry is null. An entry that has no row at present is ignored.
void GTreeViewerBase::invalidateEntryRow (GTreeEntry* entry, int32 row)
{
	RowPosition position = entry ? RowPosition (entry) : RowPosition (row);
	if (locateRow (position))
		invalidateRow (position);
}

void GTreeViewerBase::invalidateEntry (GTreeEntry* entry)
{
	RowPosition position (entry);
	URect rect;
	if (!entry || !getLocatedRowRect (position, rect))
		return;
	// A negative inset makes the rectangle larger, here by one unit on each side.
	rect.inset (-1, -1);
	invalidateRect (rect);
	// While updates are being collected the redraw is left to whoever started the collecting.
	if (!isCollectingUpdates ())
		if (UWindow* window = getWindow ())
			window->redraw ();
}

// Expects a position already completed by locateRow, since both its row and its entry are used.
void GTreeViewerBase::setFocusRow (const RowPosition& position, bool scroll, bool select)
{
	UWindow* window = getWindow ();
	// The earlier state is put back at the end, so a caller that is itself collecting updates
	// keeps doing so after this call.
	const bool wasCollecting = window && window->isCollectingUpdates ();
	if (window)
		window->collectUpdates (true);
	if (scroll && isAttached ())
		scrollRowIntoView (position.row);
	URect rect;
	getRowRect (position, rect);
	// The focus moves: the row becomes the only selected one.
	if (select)
		selectRow (position, rect, true);
	else
	{
		// Selection stays as it is and only the focus moves. The old and the new focus row may
		// both be in view, so the visible part is repainted as a whole.
		focus = position.entry;
		invalidateVisible ();
	}
	if (viewerFlags & kAnnounceEntry)
		postEntrySelected (position.entry);
	if (window)
	{
		window->collectUpdates (wasCollecting);
		window->redraw ();
	}
}

// An entry without a row changes nothing, not even the focus. Null clears the focus;
// collapseOthers is read only in that case.
void GTreeViewerBase::focusEntry (GTreeEntry* entry, bool collapseOthers, bool scroll, bool select)
{
	if (entry)
	{
		RowPosition position (entry);
		if (locateRow (position))
			setFocusRow (position, scroll, select);
		return;
	}
	// This has to run before focus is cleared, because onFocusLost needs the old entry to repaint
	// its row.
	if (collapseOthers && isAttached ())
		onFocusLost ();
	focus = nullptr;
}

void GTreeViewerBase::selectAll (bool all)
{
	GTreeSelection* entries = getTreeSelection ();
	if (!entries)
		return;
	// Notification is off during the bulk change, so it must be switched on again on every way out
	// after this point.
	entries->setNotify (false);
	entries->removeAll ();
	if (all)
	{
		std::unique_ptr<GTreeIterator> rows (newRowIterator ());
		while (rows)
			if (GTreeEntry* entry = rows->next ())
				entries->add (entry);
			else
				break;
	}
	entries->setNotify (true);
	invalidateVisible ();
}

void GTreeViewerBase::invertSelection ()
{
	GTreeSelection* entries = getTreeSelection ();
	if (!entries)
		return;
	entries->setNotify (false);
	// Only entries the row iterator returns are toggled: with rows A, B, C and B selected, A and C
	// end up selected. A selected entry without a row stays selected.
	std::unique_ptr<GTreeIterator> rows (newRowIterator ());
	while (rows)
	{
		GTreeEntry* entry = rows->next ();
		if (!entry)
			break;
		if (entries->getEntries ().contains (entry))
			entries->remove (entry);
		else
			entries->add (entry);
	}
	entries->setNotify (true);
	invalidateVisible ();
}

void GTreeViewerBase::selectEntries (const std::vector<GTreeEntry*>& list, bool scroll, bool replace)
{
	// A single entry goes through focusEntry and becomes the only selected row, whatever replace
	// says. The code below handles the empty list, which clears the focus, and lists of several
	// entries, where the first gets the focus.
	if (list.size () == 1)
	{
		focusEntry (list.front (), false, scroll, true);
		return;
	}
	GTreeSelection* entries = getTreeSelection ();
	if (!entries)
		return;
	focus = list.empty () ? nullptr : list.front ();
	entries->setNotify (false);
	if (replace)
		entries->removeAll ();
	for (GTreeEntry* entry : list)
		entries->add (entry);
	entries->setNotify (true);
	URect rect;
	URect visible;
	if (scroll && getSelectionRect (entries, rect) && getVisibleRect (visible))
	{
		// Taking the horizontal edges from the visible part keeps the view from scrolling
		// sideways.
		rect.left = visible.left;
		rect.right = visible.right;
		makeRectVisible (rect, 0);
	}
	invalidateVisible ();
}

bool GTreeViewerBase::getSelectionRect (GSelection* which, URect& out)
{
	auto* entries = FCast<GTreeSelection> (which);
	if (!entries)
		return false;
	bool any = false;
	out = URect ();
	for (int32 i = 0; i < entries->getEntries ().count (); i++)
	{
		RowPosition position (FCast<GTreeEntry> (entries->getEntries ().at (i)));
		URect rect;
		if (position.entry && getLocatedRowRect (position, rect))
		{
			// The first rectangle is copied, not united, so that the empty starting value can't
			// stretch the result to the origin. Entries without a row are skipped, and false means
			// none had one.
			if (!any)
				out = rect;
			else
				out.unite (rect);
			any = true;
		}
	}
	return any;
}

void GTreeViewerBase::expandAll (bool expand)
{
	if (GTree* tree = getTree ())
	{
		tree->expandAll (expand);
		// Nothing is resized here: the view is a dependent of the tree, so the change arrives in
		// updateFrom.
		tree->notifyChanged (1);
	}
}

void GTreeViewerBase::scrollRowIntoView (int32 row)
{
	// Pending tree changes are flushed first, since they can alter the content and with it the
	// visible part read below.
	if (findScrollView (3))
		flushTreeChanges ();
	URect visible;
	getVisibleRect (visible);
	const URect band (visible.left, rowToY (row), visible.right, rowToY (row) + rowHeight);
	if (visible.containsRect (band))
		return;
	// A row below the visible part would end flush with its bottom edge,
	// which leaves the top row cut wherever the height is no whole number
	// of rows: the part asked for is then a whole view high and starts on
	// the first row boundary that still shows the row whole.
	const int32 height = visible.getHeight ();
	if (band.bottom > visible.bottom && rowHeight > 0 && height > rowHeight)
	{
		// Rounds the lowest usable top up to a row boundary. With rows 20 high starting at 0, a
		// view 110 high and row 9 at 180 to 200: lowest is 90, first is 109 / 20 = 5, top is 100.
		// The view then covers 100 to 210 and row 9 is whole. A negative lowest is held at row 0.
		const int32 lowest = band.bottom - height - rowToY (0);
		const int32 first = std::max<int32> (0, (lowest + rowHeight - 1) / rowHeight);
		const int32 top = std::min (rowToY (first), band.top);
		makeRectVisible (URect (visible.left, top, visible.right, top + height), 0);
		return;
	}
	makeRectVisible (band, 0);
}

void GTreeViewerBase::revealEntry (GTreeEntry* entry, bool withChildren)
{
	RowPosition position (entry);
	if (!entry || !locateRow (position))
		return;
	if (!withChildren || !isTypeOf ("GTreeViewer", true))
	{
		scrollRowIntoView (position.row);
		return;
	}
	flushTreeChanges ();
	URect rect;
	if (!getRowRect (position, rect))
		return;
	// Extends the rectangle below the entry by its row count: 3 rows of height 20 add 60. A
	// negative count adds nothing.
	rect.bottom += std::max<int32> (0, entry->getRowCount ()) * rowHeight;
	URect visible;
	getVisibleRect (visible);
	if (!visible.containsRect (rect))
		makeRectVisible (rect, 0);
}

// Sizes the view to its content but never below its parent. With columns and recompute false it
// takes the cheap way: width from the columns and, if withRowCount is set, height from the rows.
// 10 rows of 18 with a topMargin of 2 give 184, which becomes 300 in a parent 300 high.
// withRowCount has no effect when the size is recomputed.
void GTreeViewerBase::updateContentSize (bool recompute, bool withRowCount)
{
	URect content;
	if (!columns || recompute)
		computeContentRect (content);
	else
	{
		content = URect (0, 0, getWidth (), getHeight ());
		content.right = columns->getVisibleWidth ();
		if (withRowCount)
			content.bottom = countRows () * rowHeight + 2 * topMargin;
	}
	UView* container = getParent ();
	if (container)
	{
		content.right = std::max (content.right, container->getWidth ());
		content.bottom = std::max (content.bottom, container->getHeight ());
	}
	URect frameRect (getFrame ().left, getFrame ().top, getFrame ().left + content.getWidth (),
	                 getFrame ().top + content.getHeight ());
	if (container)
		container->setChildFrame (this, frameRect, true);
	else
		setFrame (frameRect, true);
}

void GTreeViewerBase::postEntrySelected (GTreeEntry* entry)
{
	UWindow* window = getWindow ();
	if (!entry || !window)
		return;
	auto message = adoptPtr (new FMessage ("Entry Selected"));
	message->setObject ("Viewer", this, false);
	message->setObject ("Entry", entry, false);
	// The window handles the message at once, within this call, so its handler runs before the
	// caller goes on.
	window->handleMessage (message.get ());
}

// Adds up the visible columns left of the name column: widths 40 and 30 before it give 70. If the
// name column isn't visible, the sum covers all visible columns.
int32 GTreeViewerBase::getTreeColumnOffset () const
{
	if (!columns || !informer)
		return 0;
	const int32 nameColumn = informer->getNameColumn ();
	int32 offset = 0;
	for (int32 i = 0; i < columns->countVisible (); i++)
	{
		UColumn* column = columns->getVisibleColumn (i);
		if (!column || column->getNumber () == nameColumn)
			break;
		offset += column->getWidth ();
	}
	return offset;
}

//------------------------------------------------------------------------
// Type-ahead
//------------------------------------------------------------------------
void GTreeViewerBase::keyItemText (GTreeKeyRows& rows, int32 index, String& text)
{
	GTree* tree = getTree ();
	const char16* name = tree && index >= 0 && index < int32 (rows.size ()) ? tree->getEntryName (rows[size_t (index)]) : nullptr;
	text.assign (name ? name : u"");
}

// Takes a snapshot of the rows for one type-ahead search and starts at the focused entry, or at
// row 0 if the focus has no row. The list passes to the caller even when false is returned because
// the first name is empty; selectKeyItem frees it.
bool GTreeViewerBase::getFirstKeyItem (int32& index, GTreeKeyRows*& rows, String& text)
{
	rows = nullptr;
	std::unique_ptr<GTreeIterator> walk (newRowIterator ());
	if (!walk)
		return false;
	auto list = std::make_unique<GTreeKeyRows> ();
	while (GTreeEntry* entry = walk->next ())
		list->push_back (entry);
	if (list->empty ())
		return false;
	auto found = std::find (list->begin (), list->end (), focus);
	index = focus && found != list->end () ? int32 (found - list->begin ()) : 0;
	keyItemText (*list, index, text);
	rows = list.release ();
	return !text.isEmpty ();
}

bool GTreeViewerBase::getNextKeyItem (int32& index, GTreeKeyRows* rows, String& text)
{
	if (!rows || rows->empty ())
		return false;
	// Wraps around at the end: with 5 rows, index 4 is followed by 0.
	index = index + 1 >= int32 (rows->size ()) ? 0 : index + 1;
	keyItemText (*rows, index, text);
	return !text.isEmpty ();
}

// Ends a search and takes ownership of rows. The list is deleted even for an index out of range,
// so a call with -1 just frees it, and it must not be used afterwards.
void GTreeViewerBase::selectKeyItem (int32 index, GTreeKeyRows* rows)
{
	if (rows && index >= 0 && index < int32 (rows->size ()))
	{
		RowPosition position ((*rows)[size_t (index)]);
		// The row is looked up again because the snapshot's index may no longer match the tree. An
		// entry that has lost its row is not selected.
		if (locateRow (position))
			setFocusRow (position, true, true);
	}
	delete rows;
}

bool GTreeViewerBase::getCurrentKeyEntry (int32& index, void*& cookie, String& text)
{
	GTreeKeyRows* rows = nullptr;
	const bool found = getFirstKeyItem (index, rows, text);
	cookie = rows;
	// An empty name on the first row still counts as success as long as a list exists, so the
	// search can go on to the next row with the cookie.
	return found || rows != nullptr;
}

bool GTreeViewerBase::getNextKeyEntry (int32& index, void* cookie, String& text)
{
	return getNextKeyItem (index, static_cast<GTreeKeyRows*> (cookie), text);
}

void GTreeViewerBase::selectKeyEntry (int32 index, void* cookie)
{
	selectKeyItem (index, static_cast<GTreeKeyRows*> (cookie));
}

//------------------------------------------------------------------------
// Changes
//------------------------------------------------------------------------
void GTreeViewerBase::checkAgainstTree ()
{
	GTree* tree = getTree ();
	GTreeSelection* entries = getTreeSelection ();
	if (!tree)
		return;
	std::vector<CmObject*> unseen;
	if (entries)
		for (int32 i = 0; i < entries->getEntries ().count (); i++)
			unseen.push_back (entries->getEntries ().at (i));
	bool focusSeen = focus == nullptr;
	GTreeIterator walk (*tree, GTreeIterator::kAll);
	while (GTreeEntry* entry = walk.next ())
	{
		// Pointers are only compared here, never followed, as a remembered entry may no longer be
		// in the tree.
		unseen.erase (std::remove (unseen.begin (), unseen.end (), entry), unseen.end ());
		if (entry == focus)
			focusSeen = true;
		if (unseen.empty () && focusSeen)
			break;
	}
	if (!focusSeen)
		focus = nullptr;
	// One missing entry clears the whole selection: if one of three is gone, the other two are
	// deselected as well.
	if (!unseen.empty () && entries)
		entries->removeAll ();
	updateContentSize (true, true);
	invalidate ();
}

void GTreeViewerBase::repaintChangedEntry (GTreeEntry* entry, int32 code)
{
	RowPosition position (entry);
	if (!locateRow (position))
		return;
	const bool built = entry->testFlag (GTreeEntry::kBuilt);
	if (built && (code & GTreeInformer::kRebuilt))
		updateContentSize (true, true);
	if (code & GTreeInformer::kRedraw)
	{
		// Repainting one row is enough only while the others keep their places. After a resort or
		// a rebuild rows can move, so the whole view is repainted.
		if (!entry->testFlag (GTreeEntry::kResorted) && !(built && (code & GTreeInformer::kRebuilt)))
			invalidateRow (position);
		else
			invalidate ();
	}
}

void GTreeViewerBase::updateFrom (CmObject* sender, int32 message)
{
	if (!sender)
		return;
	if (sender == getTree ())
	{
		// A tree that reports its own destruction must not be walked any more.
		if (message != kDestroyed)
			checkAgainstTree ();
		return;
	}
	if (sender == columns)
	{
		const uint16 listFlags = columns->getFlags ();
		if (listFlags & 0x40)
		{
			// A click on a sortable header: the column's number, negated and
			// one off for descending order.
			const int32 column = columns->getSortColumn ();
			// The added one gives column 0 a sign as well: column 0 yields 1 or -1, column 2
			// yields 3 or -3.
			const int16 key = (listFlags & 0x20) ? int16 (-(column + 1)) : int16 (column + 1);
			if (GTree* tree = getTree (); tree && tree->getRoot ())
			{
				tree->getRoot ()->setSortKey (key);
				tree->resortAll ();
			}
		}
		else
			updateContentSize (false, false);
		invalidateVisible ();
		return;
	}
	if (editControl && (sender == editControl || sender == editControl->getValue ()))
	{
		if (sender == editControl)
		{
			// kMovingEditor marks changes the view makes to the editor's position itself; these
			// must not end the edit.
			if (!(flags & kMovingEditor))
			{
				auto reset = adoptPtr (new FMessage ("ResetEditControl"));
				reset->setInt ("Tag", editControl->getTag ());
				if (UValue* value = editControl->getValue (); value && !value->isEnabled ())
					reset->setInt ("Canceled", 1);
				// The reset is posted, not carried out here, because the control is the sender and
				// still in the middle of its notification. detach hands the message over; without
				// a messenger, reset frees it.
				if (FMessenger* messenger = FMessenger::instance ())
					messenger->post (this, reset.detach ());
			}
		}
		else if (message != kDestroyed && editMode == kRenameEdit)
			commitRename ();
		return;
	}
	UView::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// View
//------------------------------------------------------------------------
bool GTreeViewerBase::attached (UView* newParent)
{
	const bool answer = GViewer::attached (newParent);
	// Runs after the base class call, since the size depends on the parent.
	updateContentSize (true, true);
	// A list in a dialog takes the dialog's background.
	if (informer && getWindow () && getWindow ()->getWindowType () == 2)
	{
		UScheme* scheme = getScheme ();
		UColor listBack;
		UColor dialogBack;
		// The brush is replaced only if it still has the scheme's list colour, so a background set
		// to another colour is kept. The new brush goes to the informer and not to this view
		// alone.
		if (scheme && scheme->getNamedColor ("listback", listBack) &&
		    scheme->getNamedColor ("listDialogBackColor", dialogBack))
			if (UBrush* brush = informer->getBackgroundBrush (); brush && brush->getColor () == listBack)
			{
				UBrush replacement (*brush);
				replacement.setColor (dialogBack);
				informer->setBackgroundBrush (&replacement);
			}
	}
	return answer;
}

void GTreeViewerBase::onFocusGained ()
{
	if (focus && !(flags & kMovingEditor) && !isCollectingUpdates ())
		invalidateEntry (focus);
	GViewer::onFocusGained ();
}

void GTreeViewerBase::onFocusLost ()
{
	if (focus && !(flags & kMovingEditor) && isVisible ())
	{
		// The focus is null while the row is invalidated and is then restored, so the same entry
		// is focused when the view gets the focus back.
		GTreeEntry* saved = focus;
		focus = nullptr;
		invalidateEntryRow (saved, -1);
		focus = saved;
	}
	GViewer::onFocusLost ();
}

bool GTreeViewerBase::onMouseEnter (const UPoint& where)
{
	GViewer::onMouseEnter (where);
	// The base class answer is dropped; the result is false as long as an edit control is open.
	return editControl == nullptr;
}

bool GTreeViewerBase::onMouseMove (const UPoint& where)
{
	if ((flags & kHoverReports) && informer)
	{
		RowPosition position;
		const bool hit = hitRow (where, position);
		const int32 column = columnNumberAt (where.x);
		// Off the rows the informer gets a null entry and row -1, but still the column under the
		// pointer. Leaving the view reports -1 for both.
		informer->onHover (hit ? position.entry : nullptr, hit ? position.row : -1, column);
	}
	return GViewer::onMouseMove (where);
}

bool GTreeViewerBase::onMouseLeave (const UPoint& where)
{
	if ((flags & kHoverReports) && informer)
		informer->onHover (nullptr, -1, -1);
	return GViewer::onMouseLeave (where);
}
