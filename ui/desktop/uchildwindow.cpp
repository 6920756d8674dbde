#include "ui/desktop/uchildwindow.h"

#include "ui/desktop/udesktop.h"
#include "ui/platform/iplatformwindow.h"

#include <utility>

// Windows have two FUnknown faces: the record creates them through the view's.
MetaClass UChildWindow::metaClass (
    "UChildWindow", [] () -> FUnknown* { return static_cast<CmObject*> (new UChildWindow); }, nullptr,
    &UWindow::metaClass, 0);

UChildWindow::UChildWindow () : UWindow (URect (0, 0, 800, 600), 0), childSize (800, 600)
{
	setSizeLimits (URect (0, 0, 2147483647, 2147483647));
	setFlag (kShown, false);
	setFlag (kWantsAncestorSize | kWantsAncestorMove, true);
}

UChildWindow::UChildWindow (void* handle, const URect& size, uint32 windowStyle, const char16* name)
: UWindow (size, windowStyle, name), childSize (size.getWidth (), size.getHeight ()), parentHandle (handle)
{
	setFlag (kWantsAncestorSize | kWantsAncestorMove, true);
}

bool UChildWindow::setChildSize (int32 width, int32 height)
{
	if (childSize.x == width && childSize.y == height)
		return true;
	setFrame (URect (frame.left, frame.top, frame.left + width, frame.top + height), true);
	childSize = UPoint (width, height);
	return true;
}

bool UChildWindow::makeChildPlatformWindow ()
{
	if (!parentHandle)
		return false;
	IPlatformWindow* created = createPlatformWindow (this, parentHandle);
	if (!created)
		return false;
	if (IPlatformWindow* old = std::exchange (platformWindow, created))
		old->release ();
	platformWindow->setWindowRect (Point (frame.left, frame.top), Point (frame.getWidth (), frame.getHeight ()));
	return true;
}

bool UChildWindow::open ()
{
	if (!platformWindow)
		makeChildPlatformWindow ();
	return UWindow::open ();
}

bool UChildWindow::attached (UView* newParent)
{
	if (!parentHandle && newParent)
		if (UWindow* window = newParent->getWindow ())
			if (IPlatformWindow* parentPlatform = window->getPlatformWindow ())
				parentHandle = parentPlatform->getNativeWindow ();
	if (!platformWindow)
		makeChildPlatformWindow ();
	if (UDesktop* desktop = UDesktop::instance (); desktop && !desktop->containsWindow (this))
		desktop->windowOpened (this);
	return UWindow::attached (newParent);
}

bool UChildWindow::detached (UView* oldParent)
{
	if (UDesktop* desktop = UDesktop::instance (); desktop && desktop->containsWindow (this))
		desktop->windowClosed (this);
	if (IPlatformWindow* old = std::exchange (platformWindow, nullptr))
		old->release ();
	parentHandle = nullptr;
	return UWindow::detached (oldParent);
}
