// A drag source of another program for the window tests: a small GTK window
// at the screen's top left that offers the files named on its command line
// as a URI list (text/uri-list) when the mouse drags from it.
#include <gtk/gtk.h>

#include <vector>

namespace {

std::vector<gchar*> uris;

void provide (GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer)
{
	gtk_selection_data_set_uris (selection, uris.data ());
}

} // namespace

int main (int argc, char** argv)
{
	gtk_init (&argc, &argv);
	for (int i = 1; i < argc; i++)
		uris.push_back (g_filename_to_uri (argv[i], nullptr, nullptr));
	uris.push_back (nullptr);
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
