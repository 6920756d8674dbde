// Fontconfig keeps its configuration and pattern caches until the process
// ends; they are not leaks of ours. LeakSanitizer asks this hook in every
// binary that links the drawing back end (its tests and the user interface's).
extern "C" const char* __lsan_default_suppressions ()
{
	return "leak:libfontconfig.so\n";
}
