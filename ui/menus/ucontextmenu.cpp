/*
 * Collects a context menu by sending one message from a view up through its parents, and pops
 * menus up at the mouse or at a view. runViewContextMenu settles the screen point first and uses
 * it both for building and for the popup, so the views are asked about the place where the menu
 * appears. popupMenuAtMouse shares the placing but takes a finished menu.
 */
#include "ui/menus/ucontextmenu.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ulocale.h"
#include "ui/base/ugeometry.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"

namespace
{

// Falls back to the view's top-left corner when the mouse is not wanted or its position is not
// available, and to (0, 0) without a view. The window is raised only on the mouse path.
Point mouseOrViewPoint (UView* view, bool atMouse)
{
	Point where;
	UDesktop* desktop = UDesktop::instance ();
	if (atMouse && desktop && desktop->getScreenMousePosition (where))
	{
		if (UWindow* window = view ? view->getWindow () : nullptr)
			if (desktop->getWindowAt (0) != window && desktop->containsWindow (window))
				desktop->bringToFront (window);
		return where;
	}
	UPoint corner (0, 0);
	if (view)
		view->localToScreen (corner);
	return Point (corner.x, corner.y);
}

} // namespace

UMenu* buildViewContextMenu (UView* view, const Point* screenPoint, bool& handled)
{
	handled = false;
	if (!view)
		return nullptr;
	// Handlers run arbitrary view code; the reference keeps the view alive until the walk ends.
	auto keep = sharePtr (view);
	UWindow* window = view->getWindow ();
	UPoint where (0, 0);
	if (screenPoint)
		where = UPoint (screenPoint->x, screenPoint->y);
	else
		view->localToScreen (where);
	int32 language = ULocale::instance ().getLanguage ();
	bool asian = language == 3 || language == 9 || language == 17;
	auto menu = adoptPtr (new UMenu (nullptr, asian ? (uint32)UMenuItem::kNoAccessKeys : 0u));
	auto message = adoptPtr (new FMessage ("ContextMenu"));
	message->setObject ("Menu", menu.get (), false);
	message->setObject ("BaseView", view, false);
	message->setObject ("Window", window, false);
	int32 itemsAtLastStep = 0;
	for (UView* asked = view; asked; asked = asked->getParent ())
	{
		// A separator goes in only if the last view asked added something. One item makes the
		// count 1 > 0, so a separator follows and the mark becomes 2; if the next view adds
		// nothing, 2 > 2 fails and no second one comes. A separator left at the end is hidden
		// after the loop.
		if (menu->countItems () > itemsAtLastStep)
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		itemsAtLastStep = menu->countItems ();
		UPoint local (where);
		asked->screenToLocal (local);
		message->removeAttribute ("Where");
		message->removeAttribute ("View");
		message->setObject ("Where", new UPoint (local), true);
		message->setObject ("View", asked, false);
		int32 answer = asked->handleMessage (message.get ());
		// The partly built menu is released by its pointer; handled is still false, since an
		// answer of 1 would have ended the walk.
		if (answer == -1)
			return nullptr;
		if (answer == 1)
		{
			handled = true;
			break;
		}
	}
	menu->hideRedundantSeparators ();
	return menu.detach ();
}

bool runViewContextMenu (UView* view, bool atMouse)
{
	if (!view)
		return false;
	auto keep = sharePtr (view);
	Point where = mouseOrViewPoint (view, atMouse);
	bool handled = false;
	auto menu = adoptPtr (buildViewContextMenu (view, &where, handled));
	if (!menu)
		return handled;
	// A view may answer 1 without adding items, having done the work itself; that still counts as
	// handled.
	if (menu->countItems () == 0)
		return handled;
	menu->popup (UPoint (where.x, where.y), -1, nullptr, UMenu::kNoMark);
	return true;
}

bool popupMenuAtMouse (UMenu* menu, UView* view)
{
	if (!menu)
		return false;
	auto keep = sharePtr (menu);
	Point where = mouseOrViewPoint (view, true);
	menu->hideRedundantSeparators ();
	if (menu->countItems () == 0)
		return false;
	menu->popup (UPoint (where.x, where.y), -1, nullptr, UMenu::kNoMark);
	return true;
}
