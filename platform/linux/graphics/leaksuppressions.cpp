// Fontconfig keeps its configuration and pattern caches until the process
// ends; so do GTK, GDK, GLib's type system and the accessibility bus of the
// desktop platform once a display opened. They are not leaks of ours.
// GDK also keeps the update area of a native child window (one made native
// with gdk_window_ensure_native and holding another client's X window, as
// plug-in editors and OpenGL drawables do) in a region it copies and never
// frees once the window goes; the window's own objects go the same way
// inside GDK, unseen behind GLib's slices. Our code takes no cairo region
// of its own, so a region copied by cairo_region_copy is always GDK's.
// LeakSanitizer asks this hook in every binary that links the drawing back
// end (its tests, the user interface's and the desktop platform's).
extern "C" const char* __lsan_default_suppressions ()
{
	return "leak:libfontconfig.so\n"
	       "leak:libgtk-3.so\n"
	       "leak:libgdk-3.so\n"
	       "leak:cairo_region_copy\n"
	       "leak:libdbus-1.so\n"
	       "leak:libatk-bridge-2.0.so\n"
	       "leak:libgio-2.0.so\n"
	       "leak:libgobject-2.0.so\n"
	       "leak:libglib-2.0.so\n";
}
