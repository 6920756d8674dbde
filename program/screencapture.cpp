#include "program/screencapture.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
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
