#include "program/screencapture.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace screencapture {

namespace {

GdkWindow* windowOf (GtkWidget* toplevel)
{
	return toplevel ? gtk_widget_get_window (toplevel) : nullptr;
}

// A read of a window gets nothing (black) where another window covers it,
// by X's rules: a shown tip or menu over the window pictured was a black
// box in its picture. Our shown pop-ups (tips, menus, choice tables: above
// every managed window) are read on their own and put where they show.
void showPopupsOver (GdkWindow* window, GdkPixbuf* picture)
{
	gint left = 0, top = 0;
	gdk_window_get_origin (window, &left, &top);
	const int width = gdk_pixbuf_get_width (picture), height = gdk_pixbuf_get_height (picture);
	GList* toplevels = gtk_window_list_toplevels ();
	for (GList* each = toplevels; each; each = each->next)
	{
		GtkWindow* popup = GTK_WINDOW (each->data);
		GdkWindow* surface = gtk_widget_get_window (GTK_WIDGET (popup));
		if (surface == window || !surface || gtk_window_get_window_type (popup) != GTK_WINDOW_POPUP ||
		    !gtk_widget_get_mapped (GTK_WIDGET (popup)))
			continue;
		gint x = 0, y = 0;
		gdk_window_get_origin (surface, &x, &y);
		// The part of the pop-up inside the picture, in the pop-up's own
		// coordinates and in the picture's.
		const int fromX = std::max (0, left - x), fromY = std::max (0, top - y);
		const int toX = std::min (gdk_window_get_width (surface), left + width - x);
		const int toY = std::min (gdk_window_get_height (surface), top + height - y);
		if (toX <= fromX || toY <= fromY)
			continue;
		// Read from the root where it shows (it is above every window): the
		// tip is made in the root's visual, and a read of its own surface
		// came back scrambled, rows of its text scattered over its colour.
		if (GdkPixbuf* shown = gdk_pixbuf_get_from_window (gdk_get_default_root_window (), x + fromX, y + fromY,
		                                                   toX - fromX, toY - fromY))
		{
			gdk_pixbuf_copy_area (shown, 0, 0, toX - fromX, toY - fromY, picture, x + fromX - left, y + fromY - top);
			g_object_unref (shown);
		}
	}
	g_list_free (toplevels);
}

} // namespace

bool isMapped (GtkWidget* toplevel)
{
	return toplevel && gtk_widget_get_mapped (toplevel);
}

int shownHeight (GtkWidget* widget)
{
	return widget && gtk_widget_get_visible (widget) && gtk_widget_get_mapped (widget) ? gtk_widget_get_allocated_height (widget) : 0;
}

void raise (GtkWidget* toplevel)
{
	if (GdkWindow* window = windowOf (toplevel))
	{
		gdk_window_raise (window);
		gdk_display_sync (gdk_window_get_display (window));
	}
}

bool askServer (GtkWidget* toplevel, ServerWindow& out)
{
	GdkWindow* window = windowOf (toplevel);
	if (!window || !GDK_IS_X11_WINDOW (window))
		return false;
	Display* display = GDK_WINDOW_XDISPLAY (window);
	const Window id = GDK_WINDOW_XID (window);
	XSync (display, False);
	XWindowAttributes attributes {};
	if (!XGetWindowAttributes (display, id, &attributes))
		return false;
	out.width = attributes.width;
	out.height = attributes.height;
	out.viewable = attributes.map_state == IsViewable;
	out.title.clear ();
	Atom type = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	const Atom name = XInternAtom (display, "_NET_WM_NAME", False);
	const Atom utf8 = XInternAtom (display, "UTF8_STRING", False);
	if (XGetWindowProperty (display, id, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
	    data && format == 8)
		out.title.assign (reinterpret_cast<const char*> (data), count);
	if (data)
		XFree (data);
	if (out.title.empty ())
	{
		char* plain = nullptr;
		if (XFetchName (display, id, &plain) && plain)
			out.title = plain;
		if (plain)
			XFree (plain);
	}
	return true;
}

std::vector<std::string> coveringWindows (GtkWidget* toplevel)
{
	std::vector<std::string> titles;
	GdkWindow* window = windowOf (toplevel);
	if (!window || !GDK_IS_X11_WINDOW (window))
		return titles;
	Display* display = GDK_WINDOW_XDISPLAY (window);
	const Window root = DefaultRootWindow (display);
	XSync (display, False);
	// Where a window lies on the root, and whether it is shown.
	auto placeOf = [&] (Window id, int& x, int& y, int& w, int& h) {
		XWindowAttributes attributes {};
		Window child = 0;
		if (!XGetWindowAttributes (display, id, &attributes) || attributes.map_state != IsViewable ||
		    !XTranslateCoordinates (display, id, root, 0, 0, &x, &y, &child))
			return false;
		w = attributes.width;
		h = attributes.height;
		return true;
	};
	Atom type = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	if (XGetWindowProperty (display, root, XInternAtom (display, "_NET_CLIENT_LIST_STACKING", False), 0, 4096, False,
	                        XA_WINDOW, &type, &format, &count, &after, &data) != Success ||
	    !data || format != 32)
	{
		if (data)
			XFree (data);
		return titles;
	}
	const Window* stacked = reinterpret_cast<const Window*> (data);
	const Window own = GDK_WINDOW_XID (window);
	const Window* at = std::find (stacked, stacked + count, own);
	int x = 0, y = 0, w = 0, h = 0;
	if (at != stacked + count && placeOf (own, x, y, w, h))
		for (const Window* above = at + 1; above < stacked + count; above++)
		{
			int ox = 0, oy = 0, ow = 0, oh = 0;
			if (!placeOf (*above, ox, oy, ow, oh) || ox >= x + w || ox + ow <= x || oy >= y + h || oy + oh <= y)
				continue;
			char* name = nullptr;
			titles.push_back (XFetchName (display, *above, &name) && name ? name : "(untitled)");
			if (name)
				XFree (name);
		}
	XFree (data);
	return titles;
}

bool savePicture (GtkWidget* toplevel, int width, int height, const std::string& file, std::string& error)
{
	GdkWindow* window = windowOf (toplevel);
	if (!window || width < 1 || height < 1)
	{
		error = "no window to take a picture of";
		return false;
	}
	GdkPixbuf* picture = gdk_pixbuf_get_from_window (window, 0, 0, width, height);
	if (!picture)
	{
		error = "the server gave no picture";
		return false;
	}
	showPopupsOver (window, picture);
	GError* failure = nullptr;
	const bool saved = gdk_pixbuf_save (picture, file.c_str (), "png", &failure, nullptr);
	if (!saved)
		error = failure ? failure->message : "not saved";
	if (failure)
		g_error_free (failure);
	g_object_unref (picture);
	return saved;
}

unsigned startTicks (int ms, std::function<bool ()> tick)
{
	auto* held = new std::function<bool ()> (std::move (tick));
	return g_timeout_add_full (
	    G_PRIORITY_DEFAULT, guint (ms),
	    [] (gpointer data) -> gboolean { return (*static_cast<std::function<bool ()>*> (data)) () ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; },
	    held, [] (gpointer data) { delete static_cast<std::function<bool ()>*> (data); });
}

void stopTicks (unsigned id)
{
	if (id)
		g_source_remove (id);
}

void runOnce ()
{
	g_main_context_iteration (nullptr, TRUE);
}

void later (std::function<void ()> work)
{
	auto* held = new std::function<void ()> (std::move (work));
	g_idle_add_full (
	    G_PRIORITY_DEFAULT_IDLE,
	    [] (gpointer data) -> gboolean {
		    (*static_cast<std::function<void ()>*> (data)) ();
		    return G_SOURCE_REMOVE;
	    },
	    held, [] (gpointer data) { delete static_cast<std::function<void ()>*> (data); });
}

void chooseFile (GtkWidget* dialog, const std::string& file)
{
	if (dialog && GTK_IS_FILE_CHOOSER (dialog))
		gtk_file_chooser_select_filename (GTK_FILE_CHOOSER (dialog), file.c_str ());
}

bool isChosen (GtkWidget* dialog, const std::string& file)
{
	if (!dialog || !GTK_IS_FILE_CHOOSER (dialog))
		return false;
	gchar* chosen = gtk_file_chooser_get_filename (GTK_FILE_CHOOSER (dialog));
	const bool same = chosen && file == chosen;
	g_free (chosen);
	return same;
}

void cancelDialog (GtkWidget* dialog)
{
	if (dialog && GTK_IS_DIALOG (dialog))
		gtk_dialog_response (GTK_DIALOG (dialog), GTK_RESPONSE_CANCEL);
}

} // namespace screencapture
