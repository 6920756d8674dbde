/*
 * Ties a window's platform window to a native parent handle, and lets a view move from its home
 * parent into such a window and back. Wrapping leaves a placeholder in the view tree, and the
 * placeholder's open, close, attach, detach and frame changes are passed on to the window. The two
 * point at each other: the window counts its reference, the placeholder does not, so the window
 * must clear the placeholder's pointer before it goes. The parent handle has to be set before the
 * placeholder is attached, because attaching it opens the window.
 */
#include "ui/desktop/uchildwindow.h"

#include "ui/desktop/udesktop.h"
#include "ui/platform/iplatformwindow.h"

#include <utility>

// Windows have two FUnknown faces: the record creates them through the view's.
MetaClass UChildWindow::metaClass (
    "UChildWindow", [] () -> FUnknown* { return static_cast<CmObject*> (new UChildWindow); }, nullptr,
    &UWindow::metaClass, 0);

MetaClass UWrapViewIntoChildWindow::metaClass ("UWrapViewIntoChildWindow", nullptr, nullptr, &UChildWindow::metaClass,
                                               0);
MetaClass UWrapViewIntoChildWindow::RemoveObserver::metaClass ("UWrapViewIntoChildWindow::RemoveObserver", nullptr,
                                                               nullptr, &UView::metaClass, 0);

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
	// The comparison is with the size last asked for, not with the frame: after setFrame made a
	// 100 x 50 child 110 x 60, asking for 100 x 50 again leaves it at 110 x 60.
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
	// The new window is stored before the old one is released, so the field does not point at a
	// released object in between.
	if (IPlatformWindow* old = std::exchange (platformWindow, created))
		old->release ();
	platformWindow->setWindowRect (Point (frame.left, frame.top), Point (frame.getWidth (), frame.getHeight ()));
	return true;
}

// Without a parent handle the platform window cannot be made either, but that is no refusal and
// the base class still opens; only a failure with a handle set returns false.
bool UChildWindow::open ()
{
	// A refused parent handle never falls back to a window placed nowhere.
	if (!platformWindow && !makeChildPlatformWindow () && parentHandle)
		return false;
	return UWindow::open ();
}

void UChildWindow::nativeParentGone ()
{
	// Closing and notifying may drop the last outside reference; this one keeps the object alive
	// until the method ends.
	auto keep = IPtr<UChildWindow>::share (this);
	close ();
	if (IPlatformWindow* old = std::exchange (platformWindow, nullptr))
		old->release ();
	parentHandle = nullptr;
	// Told last, so a listener finds the window already without platform window and parent handle.
	notifyCloseNotifications ();
}

bool UChildWindow::attached (UView* newParent)
{
	// A handle given to the constructor wins; the new parent is asked only when there is none.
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
	// Must be cleared, or the next attachment would keep this handle instead of taking the new
	// parent's.
	parentHandle = nullptr;
	return UWindow::detached (oldParent);
}

//------------------------------------------------------------------------------------------------
// UWrapViewIntoChildWindow

UWrapViewIntoChildWindow::UWrapViewIntoChildWindow (UView* view)
: wrappedView (IPtr<UView>::share (view)), homeParent (IPtr<UView>::share (view ? view->getParent () : nullptr))
{
}

// The shared placeholder still points at the window that made it, so its events do not drive the
// copy.
UWrapViewIntoChildWindow::UWrapViewIntoChildWindow (const UWrapViewIntoChildWindow& other)
: UChildWindow (other),
  wrappedView (other.wrappedView),
  homeParent (other.homeParent),
  homeFrame (other.homeFrame),
  placeholder (other.placeholder)
{
}

UWrapViewIntoChildWindow::~UWrapViewIntoChildWindow ()
{
	// Runs while the view, home parent and placeholder are still held, since unwrap needs them. It
	// returns early when the view is not in this window, which is why a placeholder may still need
	// unlinking below.
	unwrap ();
	wrappedView = nullptr;
	// A copy shares the placeholder: only the window it serves unlinks it.
	if (placeholder && placeholder->wrapWindow == this)
		placeholder->wrapWindow = nullptr;
	placeholder = nullptr;
	homeParent = nullptr;
}

UView* UWrapViewIntoChildWindow::getPlaceholder () const
{
	return placeholder.get ();
}

bool UWrapViewIntoChildWindow::wrap ()
{
	if (!wrappedView || !homeParent || indexOfChild (wrappedView.get ()) >= 0 || !homeParent->getWindow ())
		return false;
	UView* view = wrappedView.get ();
	if (view->getParent () != homeParent.get () || !homeParent->removeView (view)) // the parent's reference is ours now
		return false;
	// Saved before the view is moved to (0, 0); the placeholder's constructor reads it as its own
	// frame.
	homeFrame = view->getFrame ();
	// An older placeholder is unlinked first, because its destructor would otherwise close this
	// window when the field is replaced.
	if (placeholder && placeholder->wrapWindow == this)
		placeholder->wrapWindow = nullptr;
	// Has to be made before setSizeMode (0) below, as it copies the view's size mode for unwrap to
	// restore.
	placeholder = IPtr<RemoveObserver>::adopt (new RemoveObserver (this));

	// A view at (10, 20) in a home parent that lies at (20, 30) in its window gives the corner
	// (30, 50); at 100 x 50 the child window's frame is then (30, 50, 130, 100).
	UPoint corner (homeFrame.left, homeFrame.top);
	homeParent->localToWindow (corner);
	const int32 width = homeFrame.getWidth ();
	const int32 height = homeFrame.getHeight ();
	view->setSizeMode (0);
	view->setFrame (URect (0, 0, width, height), false);
	setFrame (URect (corner.x, corner.y, corner.x + width, corner.y + height), false);

	addView (view); // takes the reference the home parent gave back
	if (UWindow* window = homeParent->getWindow ())
		if (IPlatformWindow* platform = window->getPlatformWindow ())
			parentHandle = platform->getNativeWindow ();

	placeholder->addRef (); // the home parent's
	// Attaching the placeholder calls open on this window, which makes its platform window from
	// the handle set just above.
	homeParent->addView (placeholder.get ());
	return true;
}

bool UWrapViewIntoChildWindow::unwrap ()
{
	if (!wrappedView || indexOfChild (wrappedView.get ()) < 0)
		return false;
	UView* view = wrappedView.get ();
	if (!removeView (view)) // the child window's reference is ours now
		return false;
	view->setFrame (placeholder ? placeholder->getFrame () : homeFrame, false);
	if (homeParent)
		homeParent->addView (view);
	else
		view->release ();
	if (placeholder)
	{
		// While it is being removed the placeholder still points here, so its detached closes this
		// window; the pointer is cleared only afterwards.
		if (homeParent && homeParent->removeView (placeholder.get ()))
			placeholder->release (); // the home parent's reference
		// Wrapping set the view's size mode to 0; the placeholder has kept the original.
		view->setSizeMode (placeholder->getSizeMode ());
		placeholder->wrapWindow = nullptr;
		// The placeholder is gone now; the field forgets it, so neither a
		// later wrap nor the destructor touches it again.
		placeholder = nullptr;
	}
	close ();
	return true;
}

void UWrapViewIntoChildWindow::followPlaceholder ()
{
	if (!placeholder)
		return;
	const URect& rect = placeholder->getFrame ();
	UPoint corner (rect.left, rect.top);
	// The placeholder's frame is in its parent's coordinates; when it has no parent, the home
	// parent converts them instead.
	if (UView* parent = placeholder->getParent ())
		parent->localToWindow (corner);
	else if (homeParent)
		homeParent->localToWindow (corner);
	const int32 width = rect.getWidth ();
	const int32 height = rect.getHeight ();
	if (wrappedView)
		wrappedView->setFrame (URect (0, 0, width, height), false);
	setFrame (URect (corner.x, corner.y, corner.x + width, corner.y + height), true);
}

//------------------------------------------------------------------------------------------------
// UWrapViewIntoChildWindow::RemoveObserver

UWrapViewIntoChildWindow::RemoveObserver::RemoveObserver (UWrapViewIntoChildWindow* window)
: UView (window->getHomeFrame ()), wrapWindow (window)
{
	if (UView* view = window->getWrappedView ())
		setSizeMode (view->getSizeMode ());
	setFlag (kWantsAncestorMove, true);
}

UWrapViewIntoChildWindow::RemoveObserver::~RemoveObserver ()
{
	if (wrapWindow)
		wrapWindow->close ();
}

bool UWrapViewIntoChildWindow::RemoveObserver::open ()
{
	if (wrapWindow)
		wrapWindow->open ();
	return UView::open ();
}

bool UWrapViewIntoChildWindow::RemoveObserver::close ()
{
	if (wrapWindow)
		wrapWindow->close ();
	return UView::close ();
}

bool UWrapViewIntoChildWindow::RemoveObserver::attached (UView* newParent)
{
	if (wrapWindow)
		wrapWindow->open ();
	return UView::attached (newParent);
}

bool UWrapViewIntoChildWindow::RemoveObserver::detached (UView* oldParent)
{
	if (wrapWindow)
		wrapWindow->close ();
	return UView::detached (oldParent);
}

bool UWrapViewIntoChildWindow::RemoveObserver::setFrame (const URect& newFrame, bool invalidate)
{
	// The base class goes first, because followPlaceholder reads the frame it stores.
	bool result = UView::setFrame (newFrame, invalidate);
	if (wrapWindow)
		wrapWindow->followPlaceholder ();
	return result;
}

void UWrapViewIntoChildWindow::RemoveObserver::moved ()
{
	// An ancestor's move leaves the placeholder's own frame unchanged but shifts its place in the
	// window, so the child window has to be placed again.
	UView::moved ();
	if (wrapWindow)
		wrapWindow->followPlaceholder ();
}
