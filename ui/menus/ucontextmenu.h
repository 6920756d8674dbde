// View context menus: the view under the mouse and each of its ancestors
// may add items. "ContextMenu" goes up the view chain with the objects
// "Menu" (the menu being built), "BaseView" (the view first asked), "Window",
// "Where" (the point in the asked view's coordinates, a UPoint) and "View"
// (the view asked). A handler answers -1 to cancel the menu, 1 when it
// handled the request (the walk stops) and anything else to pass it on; a
// separator comes between the items of two views. Main thread only.
#pragma once

#include "core/rect.h"

class UMenu;
class UView;

/** The menu the view and its ancestors build (the caller's reference), or
 * null for no view or when a view cancelled; handled tells whether a view
 * answered 1. screenPoint null: the view's top-left corner. */
UMenu* buildViewContextMenu (UView* view, const Point* screenPoint, bool& handled);
/** Builds and pops the menu up at the mouse (bringing the view's window to
 * the front) or at the view; true when a menu was shown or a view handled
 * the request. */
bool runViewContextMenu (UView* view, bool atMouse);
/** Pops a ready menu up at the mouse; true when it had items. */
bool popupMenuAtMouse (UMenu* menu, UView* view);
