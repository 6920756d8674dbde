// Mouse selection in the tree viewers: the tracking loop both viewers share
// (plain click, shift range, command or control toggle, dragging the pointer
// over rows, the rubber band) and the tree viewer's click handling. The loop
// runs inside the press and ends with the release. Main thread only.
#include "framework/tree/gtreeviewer.h"

#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/views/urubberband.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// Bits of the controller's modifier mask, tested with & because several can be held at once: 5 is
// shift with command.
constexpr int32 kTreeMouseShift = 1;
constexpr int32 kTreeMouseCommand = 4;
constexpr int32 kTreeMouseControl = 8;
constexpr uint16 kTreeMouseBandFlags = 0x8028;

// Without a controller the mask is 0, so a press counts as a plain click.
int32 treeMouseModifiers ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

} // namespace

// One flag for all viewers. trackSelection clears it just before its loop and tests it on each
// turn, so a stop requested before the loop begins has no effect on it.
bool GTreeViewerBase::trackingStopped = false;

void GTreeViewerBase::stopSelectionTracking ()
{
	trackingStopped = true;
}

// Adds up the visible widths from x 0 and returns the number of the column hit, not its visible
// index. The right edge belongs to the next column: with widths 100 and 50, x 100 is in the second
// column and x 150 gives -1. Without columns the result is -1 as well.
int32 GTreeViewerBase::columnNumberAt (int32 x) const
{
	if (!columns)
		return -1;
	int32 left = 0;
	for (int32 i = 0; i < columns->countVisible (); i++)
	{
		UColumn* column = columns->getVisibleColumn (i);
		if (x >= left && x < left + column->getWidth ())
			return column->getNumber ();
		left += column->getWidth ();
	}
	return -1;
}

// Makes the rows from anchor to current the selection in one walk over the visible rows. Unless
// the informer allows several parents, a row in the range at another depth than startDepth is left
// out, and deselected if it was selected. Rows of the range that were selected already are marked
// in before, so that followPointer does not deselect them when the pointer draws back.
void GTreeViewerBase::selectShiftRange (int32 anchor, int32 current, int32 startDepth, std::vector<bool>& before)
{
	GTreeSelection* entries = getTreeSelection ();
	const bool anyDepth = informer && (informer->getFlags () & GTreeInformer::kMultiParentSelection);
	const int32 low = std::min (anchor, current);
	const int32 high = std::max (anchor, current);
	std::unique_ptr<GTreeIterator> walk (newRowIterator ());
	entries->setNotify (false);
	for (int32 row = 0; walk && !walk->atEnd (); row++)
	{
		// Depth belongs to the row the iterator stands on, so it is read before next moves on.
		const int32 depth = walk->getDepth ();
		GTreeEntry* entry = walk->next ();
		const bool selected = entries->getEntries ().contains (entry);
		if (row >= low && row <= high && (anyDepth || depth == startDepth))
		{
			if (selected)
			{
				if (size_t (row) >= before.size ())
					before.resize (size_t (row) + 1, false);
				before[size_t (row)] = true;
			}
			else
				entries->add (entry);
		}
		else if (selected)
			entries->remove (entry);
	}
	entries->setNotify (true);
	// The entries were changed directly, not through selectRow, so the visible rows are redrawn
	// together here.
	invalidateVisible ();
}

// Adjusts the selection for a pointer that went from row previous to row current, looking only at
// the rows between. With anchor 5, previous 8 and current 3, rows 8, 7 and 6 leave, 4 and 3 enter,
// and 5 matches neither test and stays.
void GTreeViewerBase::followPointer (int32 anchor, int32 previous, int32 current, int32 startDepth,
                                     const std::vector<bool>& before)
{
	const bool anyDepth = informer && (informer->getFlags () & GTreeInformer::kMultiParentSelection);
	const bool down = current > previous;
	const int32 low = std::min (previous, current);
	const int32 high = std::max (previous, current);
	GTreeSelection* entries = getTreeSelection ();
	// One walk over the rows between, with the selection's membership in a
	// set: a pointer that crossed thousands of rows in one step costs one
	// pass, not a walk from the first row and a search of the selection
	// per row. The selection tells its viewer once, after the pass.
	std::unordered_set<const CmObject*> selected;
	auto readSelection = [&] {
		selected.clear ();
		for (int32 i = 0; i < entries->getEntries ().count (); i++)
			selected.insert (entries->getEntries ().at (i));
	};
	readSelection ();
	// Paused at the first change only: a pass that changes nothing tells
	// nobody.
	bool paused = false;
	// If notification was off already, paused stays false and the end of the pass leaves it off,
	// as the caller had it.
	auto pause = [&] {
		if (!paused && entries->isNotifying ())
		{
			entries->setNotify (false);
			paused = true;
		}
	};
	std::unique_ptr<GTreeIterator> rows (newRowIterator ());
	for (int32 row = 0; rows && !rows->atEnd () && row <= high; row++)
	{
		RowPosition position (row);
		position.depth = rows->getDepth ();
		position.entry = rows->next ();
		// Row numbers come from counting the walk, so the rows above low are still stepped
		// through.
		if (row < low)
			continue;
		// Moving down, rows above the anchor leave the range up to the
		// pointer; moving up, rows below it do. The others enter it.
		const bool leaves = down ? (row < anchor && row < current) : (row > anchor && row > current);
		const bool enters = down ? (row > anchor) : (row < anchor);
		const bool isSelected = selected.count (position.entry) != 0;
		URect rect;
		getRowRect (position, rect);
		// Taken before the change, to compare with the count after it.
		const int32 count = entries->count ();
		// A row marked in before was selected ahead of the shift click and keeps its selection.
		// After a plain click before is empty, so nothing is held back.
		if (leaves && isSelected && !(size_t (row) < before.size () && before[size_t (row)]))
		{
			pause ();
			deselectRow (position, rect);
		}
		else if (enters && !isSelected && (anyDepth || position.depth == startDepth))
		{
			pause ();
			selectRow (position, rect, false);
		}
		else
			continue;
		// A plain change moves the count by one; anything else (a tree
		// viewer replacing the selection across parents) is read again.
		if (entries->count () == count + 1)
			selected.insert (position.entry);
		else if (entries->count () == count - 1)
			selected.erase (position.entry);
		else
			readSelection ();
	}
	if (paused)
		entries->setNotify (true);
}

// Handles a press on a row up to the release. True means the press is finished: it missed the
// rows, was a toggle, was cancelled, or ended on another row. False means the pointer ended on the
// clicked row, and onMouseDown goes on with opening, renaming or cell editing.
bool GTreeViewerBase::trackSelection (const UPoint& where, bool dragPending)
{
	RowPosition clicked;
	URect rowRect;
	if (!hitRow (where, clicked) || !getRowRect (clicked, rowRect))
		return true;
	if (columns)
		editColumn = columnNumberAt (where.x);
	const int32 modifiers = treeMouseModifiers ();
	const bool multi = (flags & kMultiSelect) != 0;
	GTreeSelection* entries = getTreeSelection ();

	if (multi && (modifiers & (kTreeMouseCommand | kTreeMouseControl)))
	{
		// Toggle: the clicked entry takes the focus either way.
		const bool wasSelected = entries && entries->getEntries ().contains (clicked.entry);
		focus = clicked.entry;
		if (!wasSelected)
		{
			selectRow (clicked, rowRect, false);
			if (viewerFlags & kAnnounceEntry)
				postEntrySelected (clicked.entry);
		}
		else if (!dragPending)
			deselectRow (clicked, rowRect);
		invalidate ();
		return true;
	}
	if (!entries)
		return true;

	trackingStopped = false;
	// The loop goes on using members after trackStep and the selection calls, so the viewer is
	// held until the function returns.
	auto keep = sharePtr (this);
	UController* controller = UController::instance ();
	IPtr<URubberBand> band;
	if (flags & kRubberSelect)
	{
		// The band starts as an empty rectangle at the press point and grows through track.
		band = adoptPtr (new URubberBand (this, URect (where.x, where.y, where.x, where.y), where, kTreeMouseBandFlags));
		band->show ();
	}
	// Filled by selectShiftRange alone and handed on to followPointer.
	std::vector<bool> before;
	int32 anchor = clicked.row;
	const int32 startDepth = clicked.depth;
	// No row has number -1, so the first turn takes the branch for a changed row and makes the
	// initial selection.
	int32 previous = -1;
	RowPosition current = clicked;
	int32 currentColumn = editColumn;
	int32 drawnColumn = editColumn;
	bool cancelled = false;
	for (;;)
	{
		if (current.row != previous)
		{
			if (band)
				band->hide ();
			URect rect;
			getRowRect (current, rect);
			if (multi && previous == -1)
			{
				if (modifiers & kTreeMouseShift)
				{
					// The range starts at the entry at index 0 of the selection, not at the focus.
					// If that entry is in row 2, a shift click on row 6 selects 2 to 6, and
					// dragging back to row 4 drops 5 and 6. With nothing selected, or no visible
					// row for that entry, the clicked row is the anchor.
					const int32 first = entries->count () > 0
					                        ? rowOfEntry (static_cast<GTreeEntry*> (entries->getEntries ().at (0)))
					                        : -1;
					anchor = first >= 0 ? first : clicked.row;
					selectShiftRange (anchor, current.row, startDepth, before);
				}
				else
				{
					selectRow (current, rect, true);
					if (viewerFlags & kAnnounceEntry)
						postEntrySelected (current.entry);
				}
			}
			else if (multi)
				followPointer (anchor, previous, current.row, startDepth, before);
			else
				selectRow (current, rect, true);
			// The focus follows the pointer only onto entries that got selected; a row passed over
			// for its depth leaves it where it was. Both the old and the new focus row need
			// redrawing.
			if (entries->getEntries ().contains (current.entry) && current.entry != focus)
			{
				GTreeEntry* old = focus;
				focus = current.entry;
				if (old)
					invalidateEntryRow (old, -1);
				invalidateRow (current);
			}
			previous = current.row;
			drawnColumn = currentColumn;
			if (band)
				band->show ();
		}
		else if (currentColumn != drawnColumn && focus == current.entry)
		{
			// The focus cell moved to another column.
			drawnColumn = currentColumn;
			invalidateRow (current);
		}

		UPoint mouse;
		if (getMousePosition (mouse))
		{
			RowPosition under;
			// Where the pointer is over no row, current keeps the last row hit.
			if (hitRow (mouse, under))
				current = under;
			if (columns)
				editColumn = currentColumn = columnNumberAt (mouse.x);
			URect visible;
			if (getVisibleRect (visible) && !visible.contains (mouse))
			{
				// A one pixel rectangle at the pointer is scrolled into view. This repeats on each
				// turn, so the tree keeps scrolling while the button is held outside the visible
				// part.
				makeRectVisible (URect (mouse.x, mouse.y, mouse.x + 1, mouse.y + 1), 0);
				if (band)
					band->show ();
			}
			if (band)
				band->track (mouse);
		}
		if (controller && controller->isUserCancelPending ())
		{
			// The selection stays as it is now; the flag only makes the result true, so the click
			// goes no further.
			cancelled = true;
			break;
		}
		// Tested after the row was handled, so a button released at once still selects its row.
		// trackStep comes last and does not run once another condition has ended the loop.
		if (getMouseButtons () == 0 || (flags & kEndTracking) || trackingStopped || !controller ||
		    !controller->trackStep ())
			break;
	}
	if (band)
		band->hide ();
	// previous is the last row handled: a press on row 4 that ends on row 6 gives true, and one
	// that returns to row 4 gives false.
	return cancelled || previous != clicked.row;
}

//------------------------------------------------------------------------
// GTreeViewer clicks
//------------------------------------------------------------------------
bool GTreeViewer::onMouseDown (const UPoint& where)
{
	// Tracking, the open action and cell editing call out of this class while members are still
	// needed afterwards.
	auto keep = sharePtr (this);
	if (UView::onMouseDown (where))
		return true;
	setEditControl (nullptr);
	const int32 modifiers = treeMouseModifiers ();
	const bool multi = (flags & kMultiSelect) != 0;
	UController* controller = UController::instance ();
	const bool mayDrag = (flags & kCopyDrags) || canDragEntries ();
	bool dragPending = false;
	if (multi && (modifiers & (kTreeMouseShift | kTreeMouseCommand)))
	{
		// All bits of copyDragModifiers must be held: with 4, a mask of 5 matches and 1 does not.
		// Zero is excluded first, since it would match any press. isDragStarted is asked last,
		// only when a drag is possible at all.
		dragPending = copyDragModifiers != 0 && (modifiers & copyDragModifiers) == copyDragModifiers &&
		                         mayDrag && controller && controller->isDragStarted ();
		if (!columns || (informer && informer->isEditable (columnNumberAt (where.x))))
		{
			trackSelection (where, dragPending);
			// A pending drag goes on to the row code below, which starts it.
			if (!dragPending)
				return true;
		}
	}

	RowPosition position;
	URect label;
	if (!hitRow (where, position) || !getRowRect (position, label))
	{
		// A press on empty space clears focus and selection, unless the viewer is set to keep
		// them.
		if (flags & kKeepSelection)
			return true;
		focusEntry (nullptr, false, false, false);
		selectAll (false);
		return false;
	}
	// Tested before any plain selection, so opening or closing a folder leaves the selection to
	// the box handling.
	if (clickExpandBox (where, position))
		return true;

	int32 column = 0;
	if (columns)
	{
		column = columnNumberAt (where.x);
		if (column < 0)
		{
			// Right of the last column, the press counts for that column, or for column 0 with
			// kLastColumnLine. With widths 100 and 50, x 180 comes here.
			UColumn* last = columns->getVisibleColumn (columns->countVisible () - 1);
			column = (flags & kLastColumnLine) || !last ? 0 : last->getNumber ();
		}
	}
	URect text (label);
	// The icon is cut off, so a press on it selects the row but does not begin a rename.
	text.left += getIconWidth ();
	const bool editable = informer && informer->isEditable (column);
	const int32 nameColumn = informer ? informer->getNameColumn () : 0;
	// Asked before the tracking loop runs, so the answer belongs to this press.
	const bool doubleClick = controller && controller->isDoubleClick ();
	GTreeSelection* entries = getTreeSelection ();
	if (editable)
	{
		// Remembered from before this press selects anything: the first click on a row selects it,
		// and only a click on a row already selected can rename it.
		const bool wasSelected = entries && entries->getEntries ().contains (position.entry);
		if (position.entry->testFlag (GTreeEntry::kEditable) && canDragEntries () &&
		    (label.contains (where) || (flags & kWholeRow)))
		{
			// A press on a draggable label: the entry is dragged as soon as
			// the pointer moves far enough with the button held.
			if (!wasSelected)
			{
				URect rect;
				getRowRect (position, rect);
				selectRow (position, rect, true);
			}
			if (dragPending || (controller && controller->isDragStarted ()))
			{
				startTreeDrag ();
				return true;
			}
		}
		if ((flags & kRubberSelect) || !wasSelected)
			if (trackSelection (where, false))
				return true;
		if ((flags & kOpenAction) && doubleClick)
		{
			sendOpenAction ();
			return true;
		}
		GTreeEntry* parent = position.entry->getParentEntry ();
		if (parent && parent->testFlag (GTreeEntry::kBuilt))
		{
			// Tracking may have rebuilt the informer's children.
			position = RowPosition (position.row);
			// The row number outlives a rebuild, the entry pointer does not. If the row is gone,
			// the click ends here.
			if (!locateRow (position))
				return true;
		}
		if (wasSelected && text.contains (where))
		{
			// Where several entries cannot be renamed together, the click narrows the selection to
			// this one and a further click can rename it.
			if (!canRenameMultiple () && entries && entries->count () > 1)
			{
				URect rect;
				getRowRect (position, rect);
				selectRow (position, rect, true);
				return true;
			}
			if (canRename () && beginRename (position.entry, label))
				return true;
		}
	}

	if (informer && (informer->getFlags () & GTreeInformer::kNoEdit))
	{
		if (doubleClick && position.entry == focus && column == nameColumn)
		{
			toggleFocusExpanded ();
			return true;
		}
	}
	else if (doubleClick || column != nameColumn || !canRename ())
	{
		// Mode 1 is a double click in the name column, 0 any other cell click.
		// GWindowsInformer::editCell, for one, acts on mode 1 alone.
		const int32 mode = doubleClick && column == nameColumn ? 1 : 0;
		URect cell (text);
		if (columns)
			narrowToColumn (cell, column);
		// Set before editCell, which is handed this viewer and may need to know the cell.
		editEntry = position.entry;
		editColumn = column;
		editMode = kCellEdit;
		const bool opened = informer && informer->editCell (position.entry, cell, column, this, mode);
		// If the informer did not take the double click, it opens or closes the focused folder
		// instead.
		if (!opened && mode == 1 && position.entry == focus && column == nameColumn)
			toggleFocusExpanded ();
		return true;
	}
	// A press on one of several selected rows may have left the others selected, so that they
	// could be dragged together. With no drag or rename begun, the selection now shrinks to the
	// clicked row.
	if (editable && multi)
	{
		URect rect;
		getRowRect (position, rect);
		selectRow (position, rect, true);
	}
	return true;
}
