// Fontconfig keeps its configuration and pattern caches until the process
// ends; they are not leaks of ours. LeakSanitizer asks this hook.
extern "C" const char* __lsan_default_suppressions ()
{
	return "leak:libfontconfig.so\n";
}
