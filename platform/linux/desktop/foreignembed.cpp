// Child windows inside an X window of another program: a plug-in hands our
// view its editor window's id as the parent. Our child is a GtkPlug made in
// that window (its X window a child of the foreign one), holding a layer
// and content view as a window of ours does. The foreign window is not
// ours: every call on it, and on our window inside it, is made with X
// errors trapped, and it may be destroyed at any moment by its owner.
//
// Size: the child is placed at its frame in the foreign window; when the
// foreign window's size changes our window takes that size and the
// framework window hears its new rectangles. Destruction: the X server
// takes our window with the foreign one and GTK destroys the plug widget;
// its layer (with the content and our native widgets in it) is taken out
// first and kept until this platform window goes, so nothing of ours
// points at a destroyed widget. An idle call tells the framework window
// (UChildWindow::nativeParentGone), which drops this platform window.
//
// Errors arriving late: requests already on their way to a window the other
// program destroyed fail at the server. The error handler installed here
// (at the platform's start, DesktopWindow::filterOutsideDestroyErrors) lets
// errors about the windows of such embeddings pass (they are expected and
// harmless), and so the errors telling that a window of ours no longer
// exists where that window is being destroyed: another program destroyed
// it (a window killer, xdotool windowclose) while a draw of ours was on its
// way, or GDK did. Being destroyed means GDK marked the window destroyed,
// or its destroy event has come off the wire: the server
// sends that event before it fails a request of ours made after the
// destroy, and Xlib converts each event as it reads it (a converter of
// ours beside Xlib's notes the destroyed windows), before GDK hears of it
// (unhandled, GDK ended the program). An error about a window GDK holds
// with no destroy heard is a fault of ours and goes on like every other
// error to the handler before (GDK's), so nothing else changes. Main
// thread only.
#include "platform/linux/desktop/desktopwindow.h"

#include "core/iptr.h"
#include "platform/linux/desktop/callbackguard.h"
#include "platform/linux/desktop/desktopplatform.h"
#include "ui/desktop/uchildwindow.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <algorithm>
#include <array>
#include <vector>

// Last: its min and max macros would break the standard headers (the file
// compiles outside the unity batches for the same reason).
#include <X11/Xlibint.h>
#undef min
#undef max

namespace
{

// X ids are 29 bits: a larger handle is a pointer or garbage, never asked.
constexpr uintptr_t kMaxXId = 0x1FFFFFFF;

Display* xDisplay ()
{
	GdkDisplay* display = DesktopPlatform::getDisplay ();
	return display && GDK_IS_X11_DISPLAY (display) ? GDK_DISPLAY_XDISPLAY (display) : nullptr;
}

// Runs body with X errors trapped and synchronised; whether none came.
template <typename T> bool trapped (T&& body)
{
	GdkDisplay* display = DesktopPlatform::getDisplay ();
	gdk_x11_display_error_trap_push (display);
	body ();
	return gdk_x11_display_error_trap_pop (display) == 0;
}

//------------------------------------------------------------------------
// Errors about embedding windows pass
//------------------------------------------------------------------------
struct EmbeddingErrors
{
	/** The windows whose destroy event came off the wire last, oldest
	 * overwritten: an error about one of them follows its destroy. */
	static constexpr size_t kDestroyedKept = 64;

	std::vector<unsigned long> windows; ///< ours inside foreign windows and the foreign ones
	int (*previous) (Display*, XErrorEvent*) = nullptr;
	Bool (*convertDestroy) (Display*, XEvent*, xEvent*) = nullptr; ///< Xlib's
	std::array<unsigned long, kDestroyedKept> destroyed{};
	size_t nextDestroyed = 0;
	bool installed = false;

	static EmbeddingErrors& instance ()
	{
		static EmbeddingErrors errors;
		return errors;
	}
	void install (Display* display)
	{
		if (!installed)
		{
			installed = true;
			previous = XSetErrorHandler (&EmbeddingErrors::handle);
			convertDestroy = XESetWireToEvent (display, DestroyNotify, &EmbeddingErrors::convert);
		}
	}
	// Xlib's conversion of a destroy event as it is read (its display
	// locked), the destroyed window noted: nothing else is asked of Xlib.
	static Bool convert (Display* display, XEvent* event, xEvent* wire)
	{
		EmbeddingErrors& self = instance ();
		const Bool converted = self.convertDestroy ? self.convertDestroy (display, event, wire) : False;
		if (converted && event->type == DestroyNotify)
		{
			self.destroyed[self.nextDestroyed] = event->xdestroywindow.window;
			self.nextDestroyed = (self.nextDestroyed + 1) % kDestroyedKept;
		}
		return converted;
	}
	bool destroyHeard (unsigned long id) const
	{
		return id && std::find (destroyed.begin (), destroyed.end (), id) != destroyed.end ();
	}
	// Listed once per embedding: several of ours may lie in one foreign window.
	void add (unsigned long id)
	{
		if (id)
			windows.push_back (id);
		if (Display* display = xDisplay ())
			install (display);
	}
	void remove (unsigned long id)
	{
		auto it = std::find (windows.begin (), windows.end (), id);
		if (it != windows.end ())
			windows.erase (it);
	}
	static int handle (Display* display, XErrorEvent* error)
	{
		EmbeddingErrors& self = instance ();
		const bool aboutWindow =
		    error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch;
		if (aboutWindow &&
		    std::find (self.windows.begin (), self.windows.end (), error->resourceid) != self.windows.end ())
			return 0;
		// A window that is being destroyed: another program destroyed it,
		// or GDK did, with requests of ours still on their way (GDK forgets
		// the window at the destroy event, behind the error). Harmless: the
		// window is going. One GDK holds with no destroy heard is not gone
		// by anyone's destroy: ours to know of.
		const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
		if (gone && self.destroyHeard (error->resourceid))
			return 0;
		if (gone)
			if (GdkDisplay* gdk = gdk_x11_lookup_xdisplay (display))
				if (GdkWindow* held = gdk_x11_window_lookup_for_display (gdk, (Window)error->resourceid);
				    held && gdk_window_is_destroyed (held))
					return 0;
		return self.previous ? self.previous (display, error) : 0;
	}
};

} // namespace

// The foreign window's structure events, seen before GDK translates them.
struct DesktopForeignEvents
{
	static GdkFilterReturn filter (GdkXEvent* native, GdkEvent*, gpointer data)
	{
		auto* window = static_cast<DesktopWindow*> (data);
		auto* event = static_cast<XEvent*> (native);
		guardCallback ("foreign window",
		               [&]
		               {
			               if (event->type == ConfigureNotify && event->xconfigure.window == window->foreignId)
				               window->foreignConfigured (event->xconfigure.width, event->xconfigure.height);
			               else if (event->type == DestroyNotify && event->xdestroywindow.window == window->foreignId)
				               window->foreignDestroyed ();
		               });
		return GDK_FILTER_CONTINUE;
	}
};

void DesktopWindow::filterOutsideDestroyErrors ()
{
	if (Display* display = xDisplay ())
		EmbeddingErrors::instance ().install (display);
}

bool DesktopWindow::isForeignXWindow (void* handle)
{
	const auto id = reinterpret_cast<uintptr_t> (handle);
	Display* display = xDisplay ();
	if (id == 0 || id > kMaxXId || !display)
		return false;
	XWindowAttributes attributes{};
	Status status = 0;
	if (!trapped ([&] { status = XGetWindowAttributes (display, (Window)id, &attributes); }) || status == 0)
		return false;
	return attributes.c_class == InputOutput && attributes.root != (Window)id;
}

bool DesktopWindow::acceptsChildParent (void* parent)
{
	return !parent || isTrustedParent (parent) || isForeignXWindow (parent);
}

unsigned long DesktopWindow::getEmbeddedWindowId () const
{
	GdkWindow* gdk = plug && gtk_widget_get_realized (plug) ? gtk_widget_get_window (plug) : nullptr;
	return gdk && !gdk_window_is_destroyed (gdk) && GDK_IS_X11_WINDOW (gdk) ? GDK_WINDOW_XID (gdk) : 0;
}

void DesktopWindow::embedInForeign (unsigned long id)
{
	GdkDisplay* display = DesktopPlatform::getDisplay ();
	Display* x = xDisplay ();
	foreignId = id;
	foreignListed = true;
	EmbeddingErrors::instance ().add (id);
	plug = gtk_plug_new_for_display (display, (Window)id);
	g_object_add_weak_pointer (G_OBJECT (plug), reinterpret_cast<gpointer*> (&plug));
	g_object_set_data (G_OBJECT (plug), kPlatformWindowKey, this);
	g_signal_connect (plug, "destroy", G_CALLBACK (onPlugDestroyed), this);

	// Layer and content as in a window of ours, so native widgets of ours
	// (text fields, controls, child windows) can lie over the content.
	createLayer ();
	gtk_container_add (GTK_CONTAINER (plug), layer);
	gtk_widget_show (layer);

	GdkWindow* socket = gtk_plug_get_socket_window (GTK_PLUG (plug));
	if (!socket)
	{
		// Gone between the check and now: nothing stays.
		releaseForeign ();
		foreignDestroyed ();
		return;
	}
	foreignWindow = GDK_WINDOW (g_object_ref (socket));
	// Its size and destruction reach us; the program that owns it keeps
	// its own event mask (each client selects its own). Several of ours
	// may lie in one foreign window: the mask given back when the last
	// leaves is the one before the first came, which each of them carries
	// (the current one already holds the first one's selection).
	const DesktopWindow* sharing = otherInForeign ();
	XWindowAttributes attributes{};
	trapped (
	    [&]
	    {
		    if (XGetWindowAttributes (x, (Window)id, &attributes))
		    {
			    foreignSize = Point (attributes.width, attributes.height);
			    foreignMask = sharing ? sharing->foreignMask : attributes.your_event_mask;
			    XSelectInput (x, (Window)id, attributes.your_event_mask | StructureNotifyMask);
		    }
	    });
	gdk_window_add_filter (foreignWindow, &DesktopForeignEvents::filter, this);

	// Realized now: GTK falls back to the root window when the foreign one
	// went meanwhile; such a plug would be a stray window of its own.
	Window parent = 0;
	trapped (
	    [&]
	    {
		    gtk_widget_realize (plug);
		    Window root = 0;
		    Window* children = nullptr;
		    unsigned int count = 0;
		    if (GdkWindow* own = gtk_widget_get_window (plug))
			    if (XQueryTree (x, GDK_WINDOW_XID (own), &root, &parent, &children, &count) && children)
				    XFree (children);
	    });
	if (parent != (Window)id)
	{
		releaseForeign ();
		foreignDestroyed ();
		return;
	}
	embeddedId = getEmbeddedWindowId ();
	EmbeddingErrors::instance ().add (embeddedId);
	connectKeys (plug);
}

const DesktopWindow* DesktopWindow::otherInForeign () const
{
	for (const DesktopWindow* other : getAll ())
		if (other != this && other->foreignWindow && !other->foreignGone && other->foreignId == foreignId)
			return other;
	return nullptr;
}

void DesktopWindow::releaseForeign ()
{
	if (foreignNotice)
		g_source_remove (std::exchange (foreignNotice, 0u));
	if (foreignWindow)
	{
		gdk_window_remove_filter (foreignWindow, &DesktopForeignEvents::filter, this);
		// The foreign window still there: our connection's interest in it
		// goes back to what it was, unless another of ours still lies in it.
		if (!foreignGone && !otherInForeign ())
			if (Display* x = xDisplay ())
				trapped ([&] { XSelectInput (x, (Window)foreignId, foreignMask); });
		g_object_unref (std::exchange (foreignWindow, nullptr));
	}
	if (plug)
	{
		GtkWidget* gone = plug;
		g_object_remove_weak_pointer (G_OBJECT (gone), reinterpret_cast<gpointer*> (&plug));
		plug = nullptr;
		g_signal_handlers_disconnect_by_data (gone, this);
		if (content)
			g_signal_handlers_disconnect_by_data (content, this);
		g_object_set_data (G_OBJECT (gone), kPlatformWindowKey, nullptr);
		// Synchronised: the errors of requests still on their way pass
		// before the windows leave the list.
		trapped (
		    [&]
		    {
			    gtk_widget_destroy (gone);
			    if (Display* x = xDisplay ())
				    XSync (x, False);
		    });
	}
	if (std::exchange (layerKept, false))
	{
		if (content)
			g_signal_handlers_disconnect_by_data (content, this);
		gtk_widget_destroy (layer);
		g_object_unref (layer);
	}
	content = nullptr;
	layer = nullptr;
	if (embeddedId)
		EmbeddingErrors::instance ().remove (std::exchange (embeddedId, 0ul));
	if (std::exchange (foreignListed, false))
		EmbeddingErrors::instance ().remove (foreignId);
}

void DesktopWindow::placeInForeign (const Point& topLeft, const Point& size)
{
	if (!plug)
		return;
	GtkWidget* own = plug;
	trapped (
	    [&]
	    {
		    gtk_window_set_default_size (GTK_WINDOW (own), size.x, size.y);
		    gtk_window_resize (GTK_WINDOW (own), size.x, size.y);
		    if (GdkWindow* gdk = gtk_widget_get_realized (own) ? gtk_widget_get_window (own) : nullptr)
			    gdk_window_move_resize (gdk, topLeft.x, topLeft.y, size.x, size.y);
	    });
}

void DesktopWindow::foreignConfigured (int32 width, int32 height)
{
	if (foreignGone || width < 1 || height < 1 || (width == foreignSize.x && height == foreignSize.y))
		return;
	foreignSize = Point (width, height);
	// Our window takes the foreign window's new size where it lies.
	const Point size (width, height);
	applyContentSize (size);
	placeInForeign (position, size);
	if (window)
	{
		auto keep = IPtr<UWindow>::share (window);
		window->setPlatformRects (URect (position.x, position.y, position.x + width, position.y + height),
		                          URect (0, 0, width, height));
	}
}

void DesktopWindow::foreignDestroyed ()
{
	if (foreignGone)
		return;
	foreignGone = true;
	// The framework window hears it from the loop, not from inside GDK's
	// event handling (it drops this window).
	foreignNotice = g_idle_add_full (
	    G_PRIORITY_HIGH_IDLE,
	    [] (gpointer data) -> gboolean
	    {
		    auto* self = static_cast<DesktopWindow*> (data);
		    self->foreignNotice = 0;
		    guardCallback ("foreign window gone",
		                   [self]
		                   {
			                   auto keep = IPtr<DesktopWindow>::share (self);
			                   if (self->plug)
				                   self->destroyPlugKeepingLayer (); // not destroyed by GTK yet: it goes now
			                   if (auto* child = FCast<UChildWindow> (self->window))
			                   {
				                   auto keepWindow = IPtr<UChildWindow>::share (child);
				                   child->nativeParentGone ();
			                   }
		                   });
		    return G_SOURCE_REMOVE;
	    },
	    this, nullptr);
}

void DesktopWindow::destroyPlugKeepingLayer ()
{
	// As when GTK destroys it: onPlugDestroyed, still connected, takes the
	// layer out first and keeps it until this platform window goes.
	GtkWidget* own = plug;
	trapped (
	    [&]
	    {
		    gtk_widget_destroy (own);
		    if (Display* x = xDisplay ())
			    XSync (x, False);
	    });
}

void DesktopWindow::onPlugDestroyed (GtkWidget* gone, void* data)
{
	auto* self = static_cast<DesktopWindow*> (data);
	guardCallback ("plug gone", [self, gone] {
		// Destroyed from outside (the foreign window went), before GTK
		// destroys its children: the layer is taken out and kept, so the
		// content and the native widgets of ours in it (fields, controls,
		// plug-in views) stay valid until their owners let go of them.
		g_object_remove_weak_pointer (G_OBJECT (gone), reinterpret_cast<gpointer*> (&self->plug));
		self->plug = nullptr;
		if (self->layer && gtk_widget_get_parent (self->layer) == gone)
		{
			g_object_ref (self->layer);
			gtk_container_remove (GTK_CONTAINER (gone), self->layer);
			self->layerKept = true;
		}
		self->foreignDestroyed ();
	});
}
