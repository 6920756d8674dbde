// Fontconfig keeps its configuration and pattern caches until the process
// ends; so do GTK, GDK, GLib's type system and the accessibility bus of the
// desktop platform once a display opened. They are not leaks of ours.
// LeakSanitizer asks this hook in every binary that links the drawing back
// end (its tests, the user interface's and the desktop platform's).
extern "C" const char* __lsan_default_suppressions ()
{
	return "leak:libfontconfig.so\n"
	       "leak:libgtk-3.so\n"
	       "leak:libgdk-3.so\n"
	       "leak:libdbus-1.so\n"
	       "leak:libatk-bridge-2.0.so\n"
	       "leak:libgio-2.0.so\n"
	       "leak:libgobject-2.0.so\n"
	       "leak:libglib-2.0.so\n";
}
