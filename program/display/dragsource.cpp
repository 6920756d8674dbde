// A drag source of another program for the window tests: a small GTK window
// at the screen's top left that offers the files named on its command line
// as a URI list (text/uri-list) when the mouse drags from it.
//
// With "--late MS" first it answers the first request for the drag's data
// only MS milliseconds after it came, as a program busy elsewhere (or one
// that fetches what it offers) does: the drop then reaches the target
// before the data.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<gchar*> uris;
guint lateMs = 0;
bool heldOnce = false;
XEvent held;

void provide (GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer)
{
	gtk_selection_data_set_uris (selection, uris.data ());
}

// Takes the first request for the drag selection's data out of the queue
// and puts it back (for GTK to answer) once the time has passed.
GdkFilterReturn holdRequest (GdkXEvent* native, GdkEvent*, gpointer)
{
	auto* event = static_cast<XEvent*> (native);
	if (heldOnce || event->type != SelectionRequest)
		return GDK_FILTER_CONTINUE;
	Display* display = event->xselectionrequest.display;
	if (event->xselectionrequest.selection != XInternAtom (display, "XdndSelection", False) ||
	    event->xselectionrequest.target == XInternAtom (display, "TARGETS", False))
		return GDK_FILTER_CONTINUE;
	heldOnce = true;
	held = *event;
	g_timeout_add (lateMs, [] (gpointer) -> gboolean {
		XPutBackEvent (held.xselectionrequest.display, &held);
		// Something to wake the loop, which reads the queue anew.
		g_main_context_wakeup (nullptr);
		return G_SOURCE_REMOVE;
	}, nullptr);
	return GDK_FILTER_REMOVE;
}

} // namespace

int main (int argc, char** argv)
{
	gtk_init (&argc, &argv);
	int first = 1;
	if (argc > 2 && std::strcmp (argv[1], "--late") == 0)
	{
		lateMs = (guint)std::atoi (argv[2]);
		first = 3;
	}
	for (int i = first; i < argc; i++)
		uris.push_back (g_filename_to_uri (argv[i], nullptr, nullptr));
	uris.push_back (nullptr);
	if (lateMs > 0)
		gdk_window_add_filter (nullptr, holdRequest, nullptr);
	GtkWidget* window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
	gtk_window_set_title (GTK_WINDOW (window), "dragsource");
	gtk_window_move (GTK_WINDOW (window), 0, 0);
	GtkWidget* box = gtk_event_box_new ();
	gtk_widget_set_size_request (box, 120, 80);
	gtk_container_add (GTK_CONTAINER (window), box);
	GtkTargetEntry entry = {const_cast<gchar*> ("text/uri-list"), 0, 0};
	gtk_drag_source_set (box, GDK_BUTTON1_MASK, &entry, 1, GDK_ACTION_COPY);
	g_signal_connect (box, "drag-data-get", G_CALLBACK (provide), nullptr);
	g_signal_connect (window, "destroy", G_CALLBACK (gtk_main_quit), nullptr);
	gtk_widget_show_all (window);
	gtk_main ();
	return 0;
}
