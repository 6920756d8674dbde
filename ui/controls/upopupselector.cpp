#include "ui/controls/upopupselector.h"

#include "core/fmessage.h"
#include "core/imessage.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/umatrixview.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformwindow.h"
#include "ui/views/uscrollview.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UPopupSelectorWindow, &UPopupWindow::metaClass, 1);

namespace
{

// The selector popup open now (counted while open). Main thread.
UPopupWindow* openSelectorWindow = nullptr;

constexpr int32 kMonitorMargin = 8;
constexpr uint8 kReturnKey = 4;
constexpr uint8 kEscapeKey = 6;
constexpr uint8 kEnterKey = 19;

void tell (IMessageReceiver* receiver, const char8* id, UWindow* window, UView* owner)
{
	if (!receiver)
		return;
	auto message = adoptPtr (new FMessage (id));
	message->setObject ("Window", window, false);
	if (owner)
		message->setObject ("Owner", owner, false);
	receiver->receiveMessage (message.get ());
}

// Offers the key to the view, then to its subviews depth first.
bool forwardKeyToViews (UView* view, const UKeyCode& key)
{
	if (view->onKeyDown (key))
		return true;
	for (int32 i = 0; i < view->countChildren (); i++)
		if (forwardKeyToViews (view->getChildAt (i), key))
			return true;
	return false;
}

} // namespace

//------------------------------------------------------------------------
UPopupSelector::UPopupSelector (UView* content, UView* owner, IMessageReceiver* receiver)
: content (content), owner (owner), receiver (receiver)
{
	if (owner)
		owner->addRef ();
}

UPopupSelector::~UPopupSelector ()
{
	if (owner)
		owner->release ();
}

UPopupWindow* UPopupSelector::getOpenWindow ()
{
	return openSelectorWindow;
}

bool UPopupSelector::popup (const Point& where, int32& row, int32& column, uint32 windowStyle)
{
	if (openSelectorWindow || !content)
		return false;
	URect size (0, 0, content->getFrame ().getWidth (), content->getFrame ().getHeight ());
	content->setFrame (size, false);
	size.moveTo (where);
	UDesktop* desktop = UDesktop::instance ();
	if (desktop)
	{
		desktop->moveRectOntoMonitor (where, size, kMonitorMargin);
		desktop->clearFocus ();
	}

	uint8 result = 0;
	auto* window = new UPopupSelectorWindow (this, windowStyle, content, size, &row, &column, &result);
	openSelectorWindow = window;
	auto keep = sharePtr<UPopupWindow> (window);
	UWindow* ownerWindow = owner ? owner->getWindow () : nullptr;
	if (ownerWindow)
		ownerWindow->addChildWindow (window);
	tell (receiver, "Before Open", window, owner);
	window->open ();
	window->takeFocus ();
	UController* controller = UController::instance ();
	bool wasInModalLoop = controller ? controller->setInModalLoop (false) : false;
	window->activateWindow ();
	tell (receiver, "Before Close", window, nullptr);
	if (IPlatformWindow* platform = window->getPlatformWindow ())
	{
		auto keepPlatform = IPtr<IPlatformWindow>::share (platform);
		platform->setModalState (UWindow::kModalLoop);
	}
	if (ownerWindow && ownerWindow->getOwnedWindows ())
		ownerWindow->removeChildWindow (window);
	if (wasInModalLoop && controller)
		controller->setInModalLoop (true);
	openSelectorWindow = nullptr;
	// The content goes back to its owner, not with the window.
	if (content->getParent () == window && window->removeView (content))
		content->release (); // the reference the window held
	return result == 1;
}

//------------------------------------------------------------------------
UPopupSelectorWindow::UPopupSelectorWindow (UPopupSelector* selector, uint32 style, UView* content, const URect& size,
                                            int32* row, int32* column, uint8* result)
: UPopupWindow (size, style), selector (selector), content (content), row (row), column (column), result (result)
{
	CmArray found;
	content->collectViewsOfClass ("UScrollView", found, true);
	if (found.size () == 1)
		scrollView = FCast<UScrollView> (found.at (0));
	else if (auto* self = FCast<UScrollView> (content))
		scrollView = self;
	content->addRef (); // the window's subview reference; the owner keeps its own
	addView (content);
	*result = 0;
	setWantsFocus (true);
	// The selector has placed it on its monitor already.
	setPopupFlag (kPopupCloseOnDeactivate | kPopupFreePosition, true);
	selector->getSelection (*row, *column);
}

UPoint UPopupSelectorWindow::toContent (const UPoint& where) const
{
	UPoint p (where);
	UPoint origin (0, 0);
	content->getWindowOffset (origin);
	p.x -= origin.x;
	p.y -= origin.y;
	return p;
}

bool UPopupSelectorWindow::insideContent (const UPoint& p) const
{
	return content->getClientRect ().getWidth () > p.x && p.x >= 0 && p.y >= 0 &&
	       content->getClientRect ().getHeight () > p.y;
}

void UPopupSelectorWindow::choose ()
{
	*result = (*row >= 0 || *column >= 0) ? 1 : 0;
	activate (false);
}

void UPopupSelectorWindow::cancel ()
{
	*result = 0;
	activate (false);
}

void UPopupSelectorWindow::follow (const UPoint& where)
{
	UPoint p = toContent (where);
	int32 newRow = -1;
	int32 newColumn = -1;
	if (!insideContent (p) || !selector->hitTest (p, newRow, newColumn))
		newRow = newColumn = -1;
	if (newRow == *row && newColumn == *column)
		return;
	if (*row != -1 || *column != -1)
		selector->setHighlight (*row, *column, false);
	*row = newRow;
	*column = newColumn;
	if (newRow != -1 || newColumn != -1)
		selector->setHighlight (newRow, newColumn, true);
}

bool UPopupSelectorWindow::onMouseDown (const UPoint& where)
{
	auto keep = sharePtr (this);
	UPoint p = toContent (where);
	if (insideContent (p))
	{
		if (selector->handleClick (p))
			return true;
		UView* hit = content->findViewAt (p, true);
		if (hit && hit != content && hit->isTypeOf ("UControl", true))
			return content->onMouseDown (p);
		trackSelection ();
		return true;
	}
	if (where.x >= 0 && where.y >= 0 && where.x < client.getWidth () && where.y < client.getHeight ())
		return true;
	cancel ();
	return true;
}

int32 UPopupSelectorWindow::autoScrollDelay (int32 distance)
{
	return std::max (5, (7 - distance / 10) * 15);
}

void UPopupSelectorWindow::trackSelection ()
{
	UController* controller = UController::instance ();
	uint32 lastScroll = 0;
	bool scrolledOnce = false;
	while (true)
	{
		UPoint mouse;
		if (getMouseButtons () == 0)
		{
			if (getMousePosition (mouse) && insideContent (toContent (mouse)))
				choose ();
			return;
		}
		if (scrollView && getMousePosition (mouse))
		{
			UPoint p = toContent (mouse);
			int32 height = content->getClientRect ().getHeight ();
			if (p.y < 0 || p.y > height)
			{
				int32 step = scrollView->getVerticalStep () >= 2 ? 1 : 0;
				if (step == 0)
					step = UScheme::getCurrent () ? UScheme::getCurrent ()->getSize (7) : 1;
				int32 distance = p.y < 0 ? -p.y : p.y - height;
				uint32 now = UController::getTickCount ();
				if (!scrolledOnce || UController::ticksBetween (lastScroll, now) > autoScrollDelay (distance))
				{
					int32 position = scrollView->getVerticalPosition ();
					scrollView->setVerticalPosition (p.y < 0 ? position - step : position + step);
					lastScroll = now;
					scrolledOnce = true;
				}
			}
		}
		if (getMousePosition (mouse))
			follow (mouse);
		if (!controller || !controller->trackStep ())
			return;
		if (controller->isUserCancelPending ())
		{
			cancel ();
			return;
		}
	}
}

bool UPopupSelectorWindow::onMouseMove (const UPoint& where)
{
	follow (where);
	return true;
}

bool UPopupSelectorWindow::onMouseEnter (const UPoint& where)
{
	follow (where);
	return true;
}

bool UPopupSelectorWindow::onKeyDown (const UKeyCode& key)
{
	auto keep = sharePtr (this);
	if (key.virtualKey == kReturnKey || key.virtualKey == kEnterKey)
	{
		if (selector->getSelection (*row, *column))
			choose ();
		return true;
	}
	if (key.virtualKey == kEscapeKey)
	{
		cancel ();
		return true;
	}
	return forwardKeyToViews (content, key);
}

//--- UMatrixPopupSelector -------------------------------------------------------

UMatrixPopupSelector::UMatrixPopupSelector (UMatrixView* table, UView* owner) : UPopupSelector (table, owner), table (table)
{
}

bool UMatrixPopupSelector::hitTest (const UPoint& where, int32& row, int32& column)
{
	int32 atRow = -1;
	int32 atColumn = -1;
	if (!table || !table->findCellAt (where, atColumn, atRow) || atRow < 0 || atRow >= table->getRowCount ())
		return false;
	row = atRow;
	column = atColumn;
	return true;
}

void UMatrixPopupSelector::setHighlight (int32 row, int32 column, bool on)
{
	if (!table)
		return;
	if (on)
		table->select (row);
	else
		table->deselect (row);
}

bool UMatrixPopupSelector::getSelection (int32& row, int32& column)
{
	row = table ? table->getFirstSelectedRow () : -1;
	return row >= 0;
}
