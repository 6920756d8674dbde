// The keys of the tree viewers: type-ahead first, then the arrows, plus and
// minus, Home and End, the page keys, Return and Enter, Escape; every other
// key goes to the informer with the focus entry. Main thread only.
#include "framework/tree/gtreeviewerbase.h"

#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/uwindow.h"
#include "values/uvalue.h"

#include <algorithm>
#include <memory>

namespace {

constexpr uint8 kTreeKeysShift = 1;
constexpr uint8 kTreeKeysCommand = 4;

bool treeKeysIsMovement (uint8 virtualKey)
{
	return virtualKey == kVKeyUp || virtualKey == kVKeyDown || virtualKey == kVKeyPageUp ||
	       virtualKey == kVKeyPageDown;
}

} // namespace

bool GTreeViewerBase::focusOnlyRow (int32 row)
{
	RowPosition position (row);
	if (row < 0 || !locateRow (position))
		return false;
	if (position.entry != focus)
		setFocusRow (position, true, true);
	return true;
}

void GTreeViewerBase::sendOpenAction ()
{
	UWindow* window = getWindow ();
	if (!window)
		return;
	// As a button with tag 1 would tell its window.
	auto value = adoptPtr (new UValue);
	value->setTag (1);
	value->setValue (1);
	window->updateFrom (value.get (), 1);
}

bool GTreeViewerBase::onKeyDown (const UKeyCode& key)
{
	const uint8 virtualKey = key.virtualKey;
	const uint8 modifiers = key.modifiers;
	// A modifier pressed alone only changes what the viewer's tool sees.
	if (key.character == 0 && (virtualKey == kVKeyShift || virtualKey == kVKeyCommand || virtualKey == kVKeyOption))
		return GViewer::onKeyDown (key);

	if (keySelector && keySelector->onKey (key))
		return true;

	if ((virtualKey == kVKeyLeft || virtualKey == kVKeyRight) && modifiers == 0)
	{
		if (focus)
		{
			onLeftRightKey (virtualKey == kVKeyLeft);
			return true;
		}
		return focusOnlyRow (0);
	}
	if ((key.character == '+' || key.character == '-') && modifiers == 0)
	{
		onPlusMinusKey (key.character == '+');
		return true;
	}
	if ((virtualKey == kVKeyHome || virtualKey == kVKeyEnd) && modifiers == 0)
		return focusOnlyRow (virtualKey == kVKeyHome ? 0 : countRows () - 1);
	if (treeKeysIsMovement (virtualKey))
		return moveByKey (virtualKey, modifiers);
	if ((virtualKey == kVKeyReturn || virtualKey == kVKeyEnter) && modifiers == 0)
	{
		if (flags & kOpenAction)
		{
			// The window decides what opening means; the key goes on.
			sendOpenAction ();
			return false;
		}
		return virtualKey == kVKeyReturn && focus ? openFocusEntry () : false;
	}
	if (virtualKey == kVKeyEscape)
	{
		UWindow* window = getWindow ();
		if (window && window->isTypeOf ("UPopupWindow", true))
		{
			// Posted: the popup goes after this key, not under it.
			UWindow::postClose (window);
			return true;
		}
		return false;
	}
	if (focus && informer)
		return informer->onEntryKey (focus, this, key);
	return false;
}

bool GTreeViewerBase::moveByKey (uint8 virtualKey, uint8 modifiers)
{
	const bool multi = (flags & kMultiSelect) != 0;
	if (modifiers != 0)
	{
		if (!(modifiers & (kTreeKeysShift | kTreeKeysCommand)))
			return false;
		if (!multi)
			return true;
	}
	setEditControl (nullptr);

	const int32 rows = countRows ();
	const int32 focusRow = focus ? rowOfEntry (focus) : -1;
	if (focusRow < 0)
	{
		focusOnlyRow (0);
		return true;
	}
	int32 page = 1;
	if (virtualKey == kVKeyPageUp || virtualKey == kVKeyPageDown)
	{
		URect visible;
		getVisibleRect (visible);
		page = std::max<int32> (1, visible.getHeight () / std::max<int32> (1, rowHeight));
	}
	const bool up = virtualKey == kVKeyUp || virtualKey == kVKeyPageUp;

	if (modifiers & kTreeKeysShift)
	{
		extendByKey (virtualKey, rows);
		return true;
	}
	if (modifiers & kTreeKeysCommand)
	{
		// The focus moves alone: nothing selected, collapsed or scrolled.
		int32 target = -1;
		if (virtualKey == kVKeyDown)
			target = std::min (focusRow + 1, rows - 1);
		else if (virtualKey == kVKeyUp && focusRow > 0)
			target = focusRow - 1;
		RowPosition position (target);
		if (target >= 0 && locateRow (position))
		{
			focusEntry (position.entry, false, false, false);
			invalidate ();
		}
		return true;
	}
	int32 target = up ? focusRow - page : focusRow + page;
	if (virtualKey == kVKeyPageUp)
		target = std::max<int32> (0, target);
	else if (virtualKey == kVKeyPageDown)
		target = std::min (rows - 1, target);
	RowPosition position (target);
	if (target >= 0 && locateRow (position))
		setFocusRow (position, true, true);
	return true;
}

void GTreeViewerBase::extendByKey (uint8 virtualKey, int32 rows)
{
	GTreeSelection* entries = getTreeSelection ();
	if (!entries)
		return;
	const CmLinkedList& list = entries->getEntries ();
	// The range runs from its first entry (the anchor) to its most recently
	// added one (the lead); an empty selection has the focus as both.
	auto* anchor = list.count () > 0 ? static_cast<GTreeEntry*> (list.at (0)) : focus;
	auto* lead = list.count () > 0 ? static_cast<GTreeEntry*> (list.at (list.count () - 1)) : focus;
	const int32 anchorRow = rowOfEntry (anchor);
	const int32 leadRow = rowOfEntry (lead);
	if (leadRow < 0)
		return;
	GTreeEntry* oldFocus = focus;
	if (virtualKey == kVKeyPageUp || virtualKey == kVKeyPageDown)
	{
		// The range stays; the lead takes the focus back.
		focus = lead;
		if (oldFocus != lead)
			invalidateEntryRow (oldFocus, -1);
		scrollRowIntoView (leadRow);
		invalidateEntryRow (lead, -1);
		return;
	}
	const bool up = virtualKey == kVKeyUp;
	const int32 next = up ? leadRow - 1 : leadRow + 1;
	if (next < 0 || next >= rows)
		return;
	// The anchor lies at or above the lead: the range extends downwards.
	const bool passed = anchorRow >= 0 && anchorRow <= leadRow;
	const bool shrink = up ? (passed && anchor != lead) : !passed;
	RowPosition leadPosition (leadRow);
	RowPosition nextPosition (next);
	if (!locateRow (leadPosition) || !locateRow (nextPosition))
		return;
	URect rect;
	int32 changed = next;
	if (shrink)
	{
		getRowRect (leadPosition, rect);
		deselectRow (leadPosition, rect);
		changed = leadRow;
	}
	else
	{
		getRowRect (nextPosition, rect);
		selectRow (nextPosition, rect, false);
		if (oldFocus && oldFocus != nextPosition.entry)
			invalidateEntryRow (oldFocus, -1);
	}
	focus = nextPosition.entry;
	scrollRowIntoView (changed);
	invalidateVisible ();
}
