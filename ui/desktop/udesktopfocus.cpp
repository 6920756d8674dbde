// The desktop's keyboard focus beyond the plain change: the remembered focus,
// the running text edit, and moving the focus with Tab and the arrow keys.
#include "core/iptr.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/ifocusnavigator.h"
#include "ui/desktop/udesktop.h"

void UDesktop::focusWindow (UWindow* window)
{
	if (!window || hasWindowFlag (kFocusSuspended) || window->getWindowType () == kRenderWindow ||
	    window->hasStyle (kNoActivate))
		return;
	setFocusView (window->getInitialFocusView ());
}

void UDesktop::clearFocus ()
{
	if (focusedView)
		setFocusView (nullptr);
	rememberedFocus.clear ();
}

void UDesktop::endEditing (UWindow* window)
{
	if (!editingView)
		return;
	if (window && editingView->getWindow () != window)
		return;
	if (editingView == focusedView)
	{
		UWindow* owner = window ? window : editingView->getWindow ();
		if (owner)
			owner->setInitialFocusView (nullptr);
		setFocusView (nullptr);
		rememberedFocus.clear ();
	}
	editingView = nullptr;
}

void UDesktop::restoreFocus ()
{
	UView* remembered = rememberedFocus.get ();
	if (focusedView && remembered && !focusedView->hasAncestor (remembered))
	{
		rememberedFocus.clear ();
		remembered = nullptr;
	}
	if (remembered)
	{
		rememberedFocus.clear ();
		focusView (remembered);
		return;
	}
	if (focusedView)
	{
		if (UWindow* window = focusedView->getWindow ())
			window->setInitialFocusView (nullptr);
		setFocusView (nullptr);
	}
}

namespace
{

/** The next (previous) focusable view after from inside parent, from its
 * focus order; null when there is none. */
UView* nextInside (UView* parent, const UView* from, bool forward, const UViewFilter& filter)
{
	return forward ? parent->findNextInTree (&filter, from) : parent->findPreviousInTree (&filter, from);
}

UView* endOf (UView* parent, bool forward, const UViewFilter& filter)
{
	return forward ? parent->findFirstFocusable (&filter) : parent->findLastFocusable (&filter);
}

} // namespace

void UDesktop::focusInSight (UView* view)
{
	if (!view)
		return;
	view->makeRectVisible (view->getClientRect (), 0);
	focusView (view);
}

bool UDesktop::askFocusNavigators (UView* current, bool forward, bool arrow, int32 axis)
{
	for (UView* view = current; view; view = view->getParent ())
	{
		void* found = nullptr;
		if (view->queryInterface (IFocusNavigator::iid, &found) != kResultOk || !found)
			continue;
		auto navigator = IPtr<IFocusNavigator>::adopt (static_cast<IFocusNavigator*> (found));
		if (UView* next = navigator->getNextFocusView (current, forward, arrow, axis))
		{
			focusInSight (next);
			return true;
		}
	}
	return false;
}

bool UDesktop::moveFocus (bool forward, bool groupMode, int32 filterOption, int32 axis)
{
	UFindFocusFilter filter (filterOption);
	IPtr<UView> current = IPtr<UView>::share (focusedView);
	if (!current)
	{
		if (groupMode)
			return false;
		UWindow* window = findWindowByType (kModalDialog);
		if (!window)
			window = findWindowByType (kDocumentWindow);
		UView* first = window ? window->findFirstFocusable (&filter) : nullptr;
		if (!first)
			return false;
		focusInSight (first);
		return true;
	}
	if (groupMode && !current->isTypeOf ("UControl") && !current->isTypeOf ("UMatrixClient"))
		return false;

	// A navigator among the ancestors decides first.
	if (askFocusNavigators (current.get (), forward, groupMode, axis))
		return true;

	UView* parent = current->getParent ();
	UWindow* window = current->getWindow ();
	if (!window || !parent)
		return false;
	UView* next = nullptr;
	if (groupMode)
	{
		next = nextInside (parent, current.get (), forward, filter);
		if (!next)
			next = endOf (parent, forward, filter); // the group wraps around
	}
	else
	{
		const UView* from = current.get ();
		for (UView* level = parent; level && !next; level = level->getParent ())
		{
			next = nextInside (level, from, forward, filter);
			from = level;
			if (level == window)
				break;
		}
		if (!next)
			next = endOf (window, forward, filter); // the window wraps around
	}
	if (!next || next == current.get ())
		return false;
	focusInSight (next);
	return true;
}

bool UDesktop::onKeyDown (const UKeyCode& key)
{
	if (key.modifiers & (kOptionModifier | kCommandModifier | kControlModifier))
		return false;
	uint8 vkey = key.virtualKey;
	if (editingView && editingView == focusedView &&
	    (vkey == kVKeyTab || vkey == kVKeyUp || vkey == kVKeyDown || vkey == kVKeyPageUp || vkey == kVKeyPageDown))
	{
		if (UView* parent = editingView->getParent ())
		{
			auto keep = IPtr<UView>::share (parent);
			if (keep->onKeyDown (key))
				return true;
		}
	}
	switch (vkey)
	{
	case kVKeyRight: return moveFocus (true, true, 0, 1);
	case kVKeyLeft: return moveFocus (false, true, 0, 1);
	// Up and Down stay with the views and key commands unless a navigator
	// walks them.
	case kVKeyDown:
	case kVKeyUp:
	{
		IPtr<UView> current = IPtr<UView>::share (focusedView);
		return current && askFocusNavigators (current.get (), vkey == kVKeyDown, true, 2);
	}
	case kVKeyTab: return moveFocus ((key.modifiers & kShiftModifier) == 0, false, 0);
	default: return false;
	}
}
