/*
 * Gives a plug-in editor a native X window to live in, placed over a desktop window's content. The
 * factory resolves the view to its desktop window, the constructor builds and realizes the
 * container, and later calls only report its id or move it. The object starts with one reference,
 * which the factory's caller owns.
 */
#include "platform/linux/desktop/cocoaplugviewwrapper.h"

#include "platform/linux/desktop/desktopwindow.h"
#include "ui/desktop/uwindow.h"
#include "ui/views/uview.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

CocoaPlugViewWrapper* CocoaPlugViewWrapper::create (UView* plugView)
{
	UWindow* framework = plugView ? plugView->getWindow () : nullptr;
	IPlatformWindow* platform = framework ? framework->getPlatformWindow () : nullptr;
	DesktopWindow* window =
	    platform ? DesktopWindow::fromNative (static_cast<GtkWidget*> (platform->getNativeWindow ())) : nullptr;
	// Checked before construction, because the constructor uses the window unconditionally.
	if (!window || !window->getContentView ())
		return nullptr;
	return new CocoaPlugViewWrapper (window);
}

CocoaPlugViewWrapper::CocoaPlugViewWrapper (DesktopWindow* owner) : window (owner)
{
	// An empty rectangle until the plug-in view places it.
	area = gtk_drawing_area_new ();
	window->addNativeChild (area, Rect ());
	gtk_widget_show (area);
	// The editor needs a real X window of its own to reparent into.
	gtk_widget_realize (area);
	if (GdkWindow* gdk = gtk_widget_get_window (area))
		gdk_window_ensure_native (gdk);
}

CocoaPlugViewWrapper::~CocoaPlugViewWrapper ()
{
	if (area)
		gtk_widget_destroy (area);
}

tresult CocoaPlugViewWrapper::queryInterface (const TUID _iid, void** obj)
{
	if (FUnknown::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<FUnknown*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

uint32 CocoaPlugViewWrapper::addRef ()
{
	return refCount.fetch_add (1) + 1;
}

uint32 CocoaPlugViewWrapper::release ()
{
	// fetch_sub returns the count before the decrement: from 1, left is 0 and the object goes. The
	// local copy stays readable after the delete.
	uint32 left = refCount.fetch_sub (1) - 1;
	if (left == 0)
		delete this;
	return left;
}

unsigned long CocoaPlugViewWrapper::getWindowId () const
{
	GdkWindow* gdk = area ? gtk_widget_get_window (area) : nullptr;
	// 0 without a realized window or on a non-X11 backend such as Wayland; getNativeView then
	// returns null.
	return gdk && GDK_IS_X11_WINDOW (gdk) ? GDK_WINDOW_XID (gdk) : 0;
}

void* CocoaPlugViewWrapper::getNativeView ()
{
	return reinterpret_cast<void*> (static_cast<uintptr_t> (getWindowId ()));
}

void CocoaPlugViewWrapper::setRect (const Rect& windowRect)
{
	if (window && area)
		window->placeNativeChild (area, windowRect);
}
