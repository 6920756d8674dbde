/*
 * Counts each report in an atomic, then writes its place, text and call stack to stderr.
 */
#include "platform/linux/desktop/callbackguard.h"

#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace CallbackGuard {

namespace {

std::atomic<int> reports{0};

} // namespace

void report (const char* where, const char* what)
{
	reports++;
	std::fprintf (stderr, "desktop: %s: %s\n", where ? where : "callback", what ? what : "");
	void* frames[64];
	// guardCallback reports from its catch blocks, after unwinding: the frames lead to the guard,
	// not to the throw.
	int count = backtrace (frames, 64);
	if (char** symbols = backtrace_symbols (frames, count))
	{
		for (int i = 0; i < count; i++)
			std::fprintf (stderr, "%s\n", symbols[i]);
		// One allocation holds the array and its strings, so they go together.
		std::free (symbols);
	}
	else
	{
		for (int i = 0; i < count; i++)
			std::fprintf (stderr, "%0x\n", (unsigned)(reinterpret_cast<uintptr_t> (frames[i]) & 0xFFFFFFFFu));
	}
}

int countReports ()
{
	return reports.load ();
}

} // namespace CallbackGuard
