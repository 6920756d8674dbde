// The desktop's pointer side: the wait cursor, the current cursor of the view
// under the mouse and the stack of saved cursors.
#include "ui/desktop/ucursor.h"
#include "ui/desktop/udesktop.h"

void UDesktop::showCursorOrArrow (UCursor* cursor)
{
	if (cursor)
		cursor->set ();
	else
		UCursor::setCursor ("arrow");
}

void UDesktop::setWaitCursor (bool on, UCursor* cursor)
{
	if (isWaitCursorShown () == on)
		return;
	if (on)
	{
		waitCursor = IPtr<UCursor>::share (cursor ? cursor : UCursor::getCursor ("wait"));
		if (waitCursor)
			waitCursor->set ();
		return;
	}
	waitCursor = nullptr;
	showCursorOrArrow (currentCursor.get ());
}

void UDesktop::refreshCursor ()
{
	showCursorOrArrow (waitCursor ? waitCursor.get () : currentCursor.get ());
}

bool UDesktop::setCursor (UCursor* cursor, UView* view)
{
	if (cursor == keepCursor ())
		return false;
	bool hadCursor = currentCursor.get () != nullptr;
	currentCursor = IPtr<UCursor>::share (cursor);
	cursorView = cursor ? view : nullptr;
	if (!waitCursor)
	{
		if (cursor)
			cursor->set ();
		else if (hadCursor)
			UCursor::setCursor ("arrow");
	}
	return true;
}

bool UDesktop::pushCursor (UCursor* cursor, UView* view)
{
	SavedCursor saved;
	saved.cursor = currentCursor;
	saved.view.set (cursorView);
	cursorStack.push_back (std::move (saved));
	if (cursor != keepCursor ())
		setCursor (cursor, view);
	return true;
}

bool UDesktop::popCursor ()
{
	if (cursorStack.empty ())
		return false;
	SavedCursor saved = cursorStack.back ();
	cursorStack.pop_back ();
	setCursor (saved.cursor.get (), saved.view.get ());
	return true;
}

void UDesktop::showMouseCursor (bool show)
{
	UCursor::showCursor (show);
}

void UDesktop::viewRemoved (UView* view)
{
	if (!view || view != cursorView)
		return;
	bool hadCursor = currentCursor.get () != nullptr;
	currentCursor = nullptr;
	cursorView = nullptr;
	if (!waitCursor && hadCursor)
		UCursor::setCursor ("arrow");
}
