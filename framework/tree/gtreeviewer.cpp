/*
 * Turns a tree into rows and keeps three linked states over it: the selection, the focus entry and
 * the current entry, which is the one held open in the tree. Clicks and keys change these states
 * and the expansion; after expansion the content size is computed again before rows are located or
 * scrolled to, because row numbers depend on it. Changes of the tree, its entries and the
 * selection come back through updateFrom, which drops or moves pointers to entries that went or
 * became hidden. Selection changes made in several steps run with notification off.
 */
#include "framework/tree/gtreeviewer.h"

#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ufont.h"

#include <algorithm>
#include <memory>

DEFINE_FCLASS (GTreeViewer, &GTreeViewerBase::metaClass, 1);

namespace {

// The entry remembered while its parent's children are rebuilt, to come
// back as focus and current entry when they are there again.
GTreeEntry* treeViewerRestoreEntry = nullptr;

} // namespace

GTreeViewer::GTreeViewer (const URect& rect, GTreeInformer* informer, int32 creationFlags)
: GTreeViewerBase (rect, informer, false)
{
	// The hide-leaves creation flag is stored inverted, as kShowLeaves. Type-ahead is switched on
	// through its setter below instead of being kept among these flags.
	flags = creationFlags & ~(kCreateHideLeaves | 0x4 | kTypeAhead);
	if (!(creationFlags & kCreateHideLeaves))
		flags |= kShowLeaves;
	if (!(creationFlags & kNoTreeLines) && !(creationFlags & kNoIcons))
		flags |= kNoTreeLines;
	if ((creationFlags & kColumnLines) && (creationFlags & kRowLines))
		setMargins (0, 0);
	if (creationFlags & kTypeAhead)
		setTypeAhead (true);
	// Without kAllExpanded only the root is expanded here, so its direct children get rows while
	// deeper levels wait for the user.
	if (GTree* tree = getTree ())
	{
		if (flags & kAllExpanded)
			tree->expandAll (true);
		else if (tree->getRoot ())
			tree->expandEntry (tree->getRoot (), true);
	}
}

GTreeViewer::GTreeViewer (const GTreeViewer& other) : GTreeViewerBase (other)
{
}

//------------------------------------------------------------------------
// Rows and geometry
//------------------------------------------------------------------------
GTreeIterator* GTreeViewer::newRowIterator ()
{
	GTree* tree = getTree ();
	if (!tree)
		return nullptr;
	// computeContentRect walks with the same filter; the two must agree, or the content height
	// would not match the rows.
	const int32 filter = (flags & kShowLeaves) ? 57 : 58;
	auto* rows = new GTreeIterator (*tree, filter);
	// Steps past the hidden root so that row 0 is the entry after it. The caller owns the
	// iterator.
	if (flags & kHideRoot)
		rows->next ();
	return rows;
}

int32 GTreeViewer::yToRow (int32 y)
{
	// Integer division rounds towards zero, which would put a point just above the first row into
	// row 0. With topMargin 2 and rowHeight 16, y = 1 gives offset -1 and (-1 - 15) / 16 = -1,
	// while y = -15 gives offset -17 and -32 / 16 = -2.
	const int32 offset = y - topMargin;
	// Rows above the first one count down from -1.
	return offset >= 0 ? offset / rowHeight : (offset - rowHeight + 1) / rowHeight;
}

GTreeEntry* GTreeViewer::getDropTarget ()
{
	return informer ? informer->getDropTarget () : nullptr;
}

int32 GTreeViewer::textWidth (GTreeEntry* entry)
{
	GTree* tree = getTree ();
	const char16* name = tree ? tree->getEntryName (entry) : nullptr;
	UFont* font = getEntryFont ();
	if (!name || !*name)
		return 0;
	// Without a font the width is estimated at 7 per character, so a name of four characters
	// counts as 28.
	return font ? font->getStringWidth (name) : int32 (ConstString (name).length ()) * 7;
}

int32 GTreeViewer::cachedTextWidth (GTreeEntry* entry, const char16* name)
{
	// Keyed by the entry, checked by the name: an entry whose name changed,
	// or a new entry at the address of one that went, is measured again.
	LabelWidth& known = labelWidths[entry];
	// A negative width marks a label that has not been measured yet.
	if (known.width < 0 || known.name.compare (ConstString (name)) != 0)
	{
		known.name.assign (name);
		known.width = textWidth (entry);
	}
	return known.width;
}

bool GTreeViewer::getRowRect (const RowPosition& position, URect& rect)
{
	GTree* tree = getTree ();
	const char16* name = tree && position.entry ? tree->getEntryName (position.entry) : nullptr;
	// For an entry without a name the rectangle is left as the caller passed it.
	if (!name || !*name)
		return false;
	rect.left = getLevelX (position.depth);
	rect.top = rowToY (position.row);
	rect.right = rect.left + getIconWidth () + cachedTextWidth (position.entry, name) + 4;
	rect.bottom = rect.top + rowHeight;
	return true;
}

void GTreeViewer::computeContentRect (URect& rect)
{
	GTree* tree = getTree ();
	int32 widest = 0;
	int32 rows = 0;
	// Cached widths hold for one font only, so a different font object discards them all before
	// the walk measures again.
	if (getEntryFont () != labelFont)
	{
		labelWidths.clear ();
		labelFont = getEntryFont ();
	}
	if (tree)
	{
		GTreeIterator walk (*tree, (flags & kShowLeaves) ? 57 : 58);
		while (!walk.atEnd ())
		{
			// Depth is read before next, which moves the walk on to the following entry.
			const int32 depth = walk.getDepth ();
			GTreeEntry* entry = walk.next ();
			const char16* name = tree->getEntryName (entry);
			int32 right = depth * indent + leftMargin + getIconWidth ();
			if (name && *name)
				right += cachedTextWidth (entry, name) + 4;
			widest = std::max (widest, right);
			rows++;
		}
	}
	// Entries that went leave their widths behind: start afresh once they
	// outnumber the rows.
	if (int32 (labelWidths.size ()) > 2 * rows + 64)
		labelWidths.clear ();
	// The walk counted the root as well; a hidden root takes no row. The maximum keeps an empty
	// tree at 0.
	if (flags & kHideRoot)
		rows = std::max (0, rows - 1);
	// Ten rows of height 16 with a topMargin of 2 give a height of 164, the margin counting above
	// and below.
	rect = URect (0, 0, widest, rowHeight * rows + 2 * topMargin);
	if (columns && columns->count () > 1)
	{
		if (!(flags & kFixedColumns) && informer)
		{
			// The name column is only ever widened here, never narrowed, so a wider setting by the
			// user survives. The visible width is read afterwards because widening changes it.
			const int32 nameColumn = informer->getNameColumn ();
			const int32 wanted = widest + leftMargin;
			columns->setMinWidth (nameColumn, wanted);
			if (UColumn* column = columns->findColumn (nameColumn); column && column->getWidth () < wanted)
				columns->setColumnWidth (nameColumn, wanted);
		}
		rect.right = columns->getVisibleWidth ();
	}
}

void GTreeViewer::invalidateRow (const RowPosition& position)
{
	// Marks the full visible width, not just the label, so all columns of the row are painted
	// again. The redraw is immediate unless updates are being collected.
	URect visible;
	getVisibleRect (visible);
	invalidateRect (URect (visible.left, rowToY (position.row), visible.right, rowToY (position.row) + rowHeight));
	if (!isCollectingUpdates ())
		if (UWindow* window = getWindow ())
			window->redraw ();
}

bool GTreeViewer::isExpandable (GTreeEntry* entry)
{
	GTree* tree = getTree ();
	return tree && entry && tree->hasChildEntries (entry, !(flags & kShowLeaves));
}

//------------------------------------------------------------------------
// Current entry and selection
//------------------------------------------------------------------------
void GTreeViewer::makeCurrent (GTreeEntry* entry)
{
	GTree* tree = getTree ();
	if (!tree)
		return;
	// The old entry is closed before the new one is opened. Making the same entry current again
	// skips the closing but still opens it.
	if (current && current != entry)
		tree->setOpened (current, false);
	current = entry;
	if (current)
	{
		// The wait cursor lasts until the end of this block and so covers the opening; it is
		// requested only for an entry not yet marked as built.
		GTreeWaitCursor wait (!current->testFlag (GTreeEntry::kBuilt));
		tree->setOpened (current, true);
	}
}

void GTreeViewer::expandAncestors (GTreeEntry* entry)
{
	GTree* tree = getTree ();
	std::vector<GTreeEntry*> chain;
	// Parents are gathered from the bottom up and expanded from the top down: for root > A > B >
	// entry the chain is B, A, root and the expansion runs root, A, B.
	for (GTreeEntry* up = entry ? entry->getParentEntry () : nullptr; up; up = up->getParentEntry ())
		chain.push_back (up);
	for (auto it = chain.rbegin (); tree && it != chain.rend (); ++it)
		if (!(*it)->testFlag (GTreeEntry::kExpanded))
			tree->expandEntry (*it, true);
}

void GTreeViewer::collapseAncestors (GTreeEntry* entry)
{
	GTree* tree = getTree ();
	// The loop stops at the entry without a parent, so the root itself is never collapsed.
	for (GTreeEntry* up = entry ? entry->getParentEntry () : nullptr; tree && up && up->getParentEntry ();
	     up = up->getParentEntry ())
		tree->expandEntry (up, false);
}

void GTreeViewer::selectRow (const RowPosition& position, const URect& rect, bool exclusive)
{
	GTreeSelection* entries = getTreeSelection ();
	GTreeEntry* entry = position.entry;
	if (!entries || !entry)
		return;
	// A row can only join an existing selection when there is a focus to extend from and, unless
	// the informer allows several parents, when it is a sibling of the focus.
	if (!focus)
		exclusive = true;
	else if (informer && !(informer->getFlags () & GTreeInformer::kMultiParentSelection) &&
	         entry->getParentEntry () != focus->getParentEntry ())
		exclusive = true;
	// Adding to the selection leaves the focus and the current entry where they were.
	if (!exclusive)
	{
		entries->add (entry);
		if (!rect.isEmpty () && isAttached ())
			invalidateRow (position);
		return;
	}
	// Selecting the focused entry again only reduces a multiple selection to that entry; if it is
	// already alone, nothing happens.
	if (entry == focus && entries->getEntries ().contains (entry))
	{
		if (entries->count () > 1)
		{
			entries->setNotify (false);
			entries->removeAll ();
			entries->add (entry);
			entries->setNotify (true);
			invalidateVisible ();
		}
		return;
	}
	UWindow* window = getWindow ();
	// The earlier collecting state is restored at the end, and only the outermost collector
	// redraws, so calls can nest.
	const bool wasCollecting = window && window->isCollectingUpdates ();
	if (window)
		window->collectUpdates (true);
	const bool wasNotifying = entries->isNotifying ();
	entries->setNotify (false);
	entries->removeAll ();
	GTreeEntry* madeCurrent = nullptr;
	// Only a folder becomes the current entry; selecting a leaf here keeps the previous folder
	// open.
	if (entry->testFlag (GTreeEntry::kFolder))
	{
		makeCurrent (entry);
		madeCurrent = entry;
	}
	focus = madeCurrent ? madeCurrent : entry;
	entries->add (entry);
	invalidateVisible ();
	// Restores the state found on entry rather than switching on, because a caller may have turned
	// notification off itself.
	entries->setNotify (wasNotifying);
	if (window)
	{
		window->collectUpdates (wasCollecting);
		if (!wasCollecting)
			window->redraw ();
	}
}

void GTreeViewer::deselectRow (const RowPosition& position, const URect& rect)
{
	GTreeSelection* entries = getTreeSelection ();
	if (!entries || !position.entry || !entries->remove (position.entry))
		return;
	// An empty rectangle means the caller wants no repaint of the row.
	if (!rect.isEmpty ())
		invalidateRow (position);
}

void GTreeViewer::focusEntry (GTreeEntry* entry, bool collapseOthers, bool scroll, bool select)
{
	GTree* tree = getTree ();
	if (entry == focus || !tree)
		return;
	// Clearing the focus gives up the current entry only if both were the same; another current
	// entry stays. The selection is not touched.
	if (!entry)
	{
		if (focus == current)
			current = nullptr;
		focus = nullptr;
		return;
	}
	if (current)
		tree->setOpened (current, false);
	// Must run before the focus is replaced, since it collapses the branch of the old focus.
	if (collapseOthers && !(flags & kAllExpanded))
		collapseAncestors (focus);
	focus = entry;
	// A leaf makes its parent folder current. The pointer is cleared first because the old entry
	// was closed above, and makeCurrent would close it a second time.
	GTreeEntry* folder = entry->testFlag (GTreeEntry::kFolder) ? entry : entry->getParentEntry ();
	current = nullptr;
	if (folder)
		makeCurrent (folder);
	expandAncestors (entry);
	GTreeSelection* entries = getTreeSelection ();
	const bool wasNotifying = entries && entries->isNotifying ();
	if (entries)
		entries->setNotify (false);
	if (select && entries)
	{
		entries->removeAll ();
		entries->add (entry);
	}
	else
		invalidateVisible ();
	postChange (1);
	if (entries)
		entries->setNotify (wasNotifying);
	if (scroll && isAttached ())
	{
		// Expanding and collapsing moved rows, so the size is brought up to date before the
		// entry's row is located and scrolled to.
		updateContentSize (true, true);
		RowPosition position (entry);
		if (locateRow (position))
			scrollRowIntoView (position.row);
		invalidate ();
	}
}

void GTreeViewer::setCurrentEntry (GTreeEntry* entry, bool keepExpanded)
{
	GTree* tree = getTree ();
	// Choosing the current entry again does nothing unless keepExpanded is set, which still
	// selects it and scrolls to it.
	if (!entry || !tree || (entry == current && !keepExpanded))
		return;
	if (!keepExpanded && current)
	{
		tree->setOpened (current, false);
		collapseAncestors (current);
	}
	makeCurrent (entry);
	expandAncestors (entry);
	focus = entry;
	if (GTreeSelection* entries = getTreeSelection ())
	{
		entries->setNotify (false);
		entries->removeAll ();
		entries->add (entry);
		entries->setNotify (true);
	}
	postChange (1);
	if (isAttached ())
	{
		updateContentSize (true, true);
		RowPosition position (entry);
		if (locateRow (position))
			scrollRowIntoView (position.row);
		invalidate ();
	}
}

bool GTreeViewer::selectMatching (const std::function<bool (GTreeEntry*)>& predicate, bool collapseFirst)
{
	GTree* tree = getTree ();
	std::vector<GTreeEntry*> found;
	// Without a match the old selection, focus and expansion remain as they were.
	if (!tree || !predicate || !tree->collectEntries (predicate, found))
		return false;
	// Has to precede the loop below, which reopens just the branches that lead to matches.
	if (collapseFirst)
		tree->expandAll (false);
	GTreeSelection* entries = getTreeSelection ();
	entries->setNotify (false);
	entries->removeAll ();
	for (GTreeEntry* entry : found)
	{
		entries->add (entry);
		expandAncestors (entry);
	}
	entries->setNotify (true);
	updateContentSize (true, true);
	focus = found.front ();
	invalidate ();
	if (int32 row = rowOfEntry (focus); row >= 0)
		scrollRowIntoView (row);
	return true;
}

void GTreeViewer::selectAll (bool all)
{
	GTreeSelection* entries = getTreeSelection ();
	if (!all || !informer || (informer->getFlags () & GTreeInformer::kSelectAllTree) || !entries)
	{
		GTreeViewerBase::selectAll (all);
		return;
	}
	if (entries->count () == 0)
		return;
	// The first selected entry decides the scope. If it shows an object, its siblings are selected
	// through its parent; if it shows none but has children, the walk starts from the entry
	// itself. In other cases nothing is selected.
	auto* first = FCast<GTreeEntry> (entries->getEntries ().at (0));
	GTreeEntry* scope = nullptr;
	if (first && first->getObject ())
		scope = first->getParentEntry ();
	else if (first && first->hasChildren ())
	{
		scope = first;
		if (!first->testFlag (GTreeEntry::kExpanded))
		{
			// With the focus cleared, the first entry reached by the walk below becomes the new
			// focus.
			focus = nullptr;
			entries->removeAll ();
			if (GTree* tree = getTree ())
				tree->expandEntry (first, true);
			updateContentSize (true, true);
		}
	}
	if (!scope)
		return;
	entries->setNotify (false);
	GTreeIterator walk (scope, (flags & kShowLeaves) ? 0x18 : 0x1A);
	while (GTreeEntry* entry = walk.next ())
	{
		entries->add (entry);
		if (!focus)
			focus = entry;
	}
	entries->setNotify (true);
	invalidateVisible ();
}

bool GTreeViewer::selectParent ()
{
	// The result is false only without a focus. A parent that is missing or has no row, such as a
	// hidden root, still answers true and leaves the selection alone.
	if (!focus)
		return false;
	GTreeEntry* parent = focus->getParentEntry ();
	RowPosition position (parent);
	if (!parent || !locateRow (position))
		return true;
	scrollRowIntoView (position.row);
	URect rect;
	getRowRect (position, rect);
	selectRow (position, rect, true);
	return true;
}

bool GTreeViewer::toggleFocusExpanded ()
{
	GTree* tree = getTree ();
	// The root cannot be toggled, nor can anything in a tree kept fully expanded.
	if (!tree || !focus || (flags & kAllExpanded) || focus == tree->getRoot ())
		return false;
	if (!tree->expandEntry (focus, !focus->testFlag (GTreeEntry::kExpanded)))
		return false;
	updateContentSize (true, true);
	invalidate ();
	return true;
}

bool GTreeViewer::openFocusEntry ()
{
	if (!focus)
		return false;
	RowPosition position (focus);
	URect rect;
	// Editing needs a visible row. The attempts run in order: the informer's cell editor, then
	// renaming, and toggling the expansion when neither starts.
	if (!getLocatedRowRect (position, rect))
		return toggleFocusExpanded ();
	if (informer && !(informer->getFlags () & GTreeInformer::kNoEdit))
	{
		URect cell (rect);
		narrowToNameColumn (cell);
		if (informer->editCell (focus, cell, informer->getNameColumn (), this, 4))
			return true;
	}
	if (canRename () && beginRename (focus, rect))
		return true;
	return toggleFocusExpanded ();
}

void GTreeViewer::onLeftRightKey (bool left)
{
	setEditControl (nullptr);
	if (!focus)
		return;
	const bool expanded = focus->testFlag (GTreeEntry::kExpanded);
	if (left)
	{
		// Left first collapses an expanded entry; once it is collapsed, or when collapsing is not
		// allowed, it moves to the parent.
		if (!expanded || (flags & kAllExpanded))
			selectParent ();
		else
			toggleFocusExpanded ();
		return;
	}
	if (expanded || !isExpandable (focus))
	{
		// Down: the next row becomes the focus.
		RowPosition position (focus);
		RowPosition next;
		// From row 4 this tries row 5 and moves the focus only if that row exists, so the last row
		// keeps it.
		if (locateRow (position) && (next = RowPosition (position.row + 1), locateRow (next)))
			setFocusRow (next, true, true);
	}
	else
		toggleFocusExpanded ();
}

void GTreeViewer::onPlusMinusKey (bool plus)
{
	setEditControl (nullptr);
	if (!focus)
		return;
	// Unlike the arrow keys, plus and minus never move the focus: plus only expands and minus only
	// collapses.
	const bool expanded = focus->testFlag (GTreeEntry::kExpanded);
	if (plus && !expanded && isExpandable (focus))
		toggleFocusExpanded ();
	else if (!plus && expanded && !(flags & kAllExpanded))
		toggleFocusExpanded ();
}

//------------------------------------------------------------------------
// Expand boxes
//------------------------------------------------------------------------
URect GTreeViewer::expandBoxRect (const RowPosition& position) const
{
	// The box sits in the indent before the entry's icon, centred in the row.
	const int32 x = leftMargin + indent * (position.depth - 1);
	const int32 y = position.row * rowHeight + topMargin;
	// With leftMargin 2, indent 19, topMargin 2 and rowHeight 17, an entry at depth 1 in row 3 has
	// x = 2 and y = 53. The 9 x 9 box runs from (7, 57) to (16, 66), and the inset of -2 grows the
	// clickable area to (5, 55) to (18, 68) before the column offset is added.
	URect box (x + (indent - 9) / 2, y + (rowHeight - 9) / 2, x + (indent - 9) / 2 + 9, y + (rowHeight - 9) / 2 + 9);
	box.inset (-2, -2);
	const int32 offset = getTreeColumnOffset ();
	box.left += offset;
	box.right += offset;
	return box;
}

bool GTreeViewer::clickExpandBox (const UPoint& where, const RowPosition& position)
{
	GTree* tree = getTree ();
	GTreeEntry* entry = position.entry;
	// An entry at depth 0 has no indent before it and therefore no box.
	if (!tree || !entry || position.depth < 1 || (flags & kAllExpanded) || !isExpandable (entry))
		return false;
	if (!expandBoxRect (position).contains (where))
		return false;
	// The informer may take the click over; the tree is then not expanded or collapsed here, but
	// the click counts as handled.
	if (informer && informer->onExpandClick (entry))
		return true;
	const bool expanded = entry->testFlag (GTreeEntry::kExpanded);
	// Collapsing would hide the focus below this entry, so focus, current entry and selection move
	// up to it first.
	if (expanded && focus && entry->isAncestorOf (focus))
	{
		GTreeSelection* entries = getTreeSelection ();
		entries->removeAll ();
		focus = entry;
		makeCurrent (entry);
		entries->add (entry);
		notifyChanged (1);
	}
	{
		// The inner block ends the wait cursor right after the expansion. It is requested only
		// when expanding an entry that has no children yet.
		GTreeWaitCursor wait (!expanded && !entry->getFirstChild ());
		tree->expandEntry (entry, !expanded);
	}
	updateContentSize (true, true);
	invalidate ();
	return true;
}

bool GTreeViewer::clickExpandBoxAt (const UPoint& where)
{
	RowPosition position;
	return hitRow (where, position) && clickExpandBox (where, position);
}

bool GTreeViewer::isInExpandBox (const UPoint& where)
{
	RowPosition position;
	return hitRow (where, position) && position.depth >= 1 && isExpandable (position.entry) &&
	       expandBoxRect (position).contains (where);
}

//------------------------------------------------------------------------
// Changes
//------------------------------------------------------------------------
void GTreeViewer::entryChanged (GTreeEntry* entry, int32 code)
{
	GTree* tree = getTree ();
	if (!tree)
		return;
	// A rebuild arrives in two steps. While the flag is set, every pointer to a descendant is
	// dropped from focus, selection and current entry, as those entries may go; the current one is
	// remembered first. A later change without the flag tries to bring it back.
	if (entry->testFlag (GTreeEntry::kRebuilding))
	{
		setEditControl (nullptr);
		if (current && entry->isAncestorOf (current))
			treeViewerRestoreEntry = current;
		if (focus && entry->isAncestorOf (focus))
			focus = nullptr;
		GTreeSelection* entries = getTreeSelection ();
		// Runs backwards because each removal shifts the positions behind it.
		for (int32 i = entries->getEntries ().count () - 1; i >= 0; i--)
			if (auto* selected = FCast<GTreeEntry> (entries->getEntries ().at (i)); selected && entry->isAncestorOf (selected))
				entries->remove (selected);
		if (current && entry->isAncestorOf (current))
			current = nullptr;
		return;
	}
	if (treeViewerRestoreEntry)
	{
		// The remembered entry came back only if the tree still holds it.
		GTreeEntry* restored = tree->indexOfEntry (treeViewerRestoreEntry, 9) >= 0 ? treeViewerRestoreEntry : nullptr;
		// Cleared whether or not the entry was found, so the restore is tried once per remembered
		// entry.
		treeViewerRestoreEntry = nullptr;
		if (restored)
		{
			focus = restored;
			makeCurrent (restored);
			GTreeSelection* entries = getTreeSelection ();
			entries->setNotify (false);
			entries->removeAll ();
			entries->add (restored);
			entries->setNotify (true);
		}
	}
	// A hidden root has no row to repaint, yet its change can alter the number of rows.
	if ((flags & kHideRoot) && entry == tree->getRoot ())
	{
		updateContentSize (true, true);
		if (code & GTreeInformer::kRedraw)
			invalidate ();
		return;
	}
	repaintChangedEntry (entry, code);
}

void GTreeViewer::updateFrom (CmObject* sender, int32 message)
{
	GTree* tree = getTree ();
	// The selection is tested first: its changes go to the informer and then to the viewer's own
	// listeners, without reaching the base class.
	if (sender && sender == selection)
	{
		if (informer)
			informer->selectionChanged (this, message);
		notifyChanged (1);
		return;
	}
	if (sender && tree && sender == tree)
	{
		// When the tree is being destroyed, its entries are no longer consulted.
		if (message == kDestroyed)
			return;
		// Checked before the base class handles the change, so an entry that left the tree is not
		// kept as current.
		if (current && tree->indexOfEntry (current, 8) < 0)
			current = nullptr;
		GTreeViewerBase::updateFrom (sender, message);
		GTreeEntry* parent = focus ? focus->getParentEntry () : nullptr;
		// Handles a focus hidden by collapsing. In root > A > B > focus with A and B collapsed and
		// root expanded, the search starts at B, climbs to A because A is collapsed, and stops
		// there because root is expanded; A gets the focus.
		if (parent && !parent->testFlag (GTreeEntry::kExpanded))
		{
			// Up to the first ancestor whose own parent is expanded: the
			// collapsed row that now hides the old focus.
			GTreeEntry* shown = parent;
			while (shown->getParentEntry () && !shown->getParentEntry ()->testFlag (GTreeEntry::kExpanded))
				shown = shown->getParentEntry ();
			RowPosition position (shown);
			if (locateRow (position))
				setFocusRow (position, true, true);
		}
		return;
	}
	if (auto* entry = FCast<GTreeEntry> (sender); entry && entry->getTree () == tree && message != kDestroyed)
	{
		entryChanged (entry, message);
		return;
	}
	GTreeViewerBase::updateFrom (sender, message);
}

bool GTreeViewer::hasTooltip () const
{
	return (columns && columns->count () > 1 && (flags & kFixedColumns)) || (informer && informer->hasCellTooltips ());
}

void GTreeViewer::getTooltip (String& text) const
{
	text.assign (u"");
	UWindow* window = getWindow ();
	UPoint where;
	// Cell tooltips depend on the mouse position, so without one the base class supplies the text.
	if (columns && informer && informer->hasCellTooltips () && window && window->getMousePosition (where))
	{
		windowToLocal (where);
		GTreeEntry* entry = nullptr;
		const int32 number = columnNumberAt (where.x);
		int32 left = 0, right = 0;
		// The hit test walks the rows; it changes nothing of the viewer.
		auto* self = const_cast<GTreeViewer*> (this);
		if (number >= 0 && columns->getColumnExtent (number, left, right) && self->entryAtPoint (where, &entry, nullptr) &&
		    entry && informer->getCellTooltip (entry, number, right - left, text))
			return;
		// Discards whatever a declined cell lookup may have written before the base class is
		// asked.
		text.assign (u"");
	}
	GTreeViewerBase::getTooltip (text);
}
