/*
 * Reports the function, file and pointer name on stderr, then aborts, so control never returns to
 * the caller.
 */
#include "optimaudio/basemodule.h"

#include <cstdio>
#include <cstdlib>

void moduleMissing (const char* function, const char* file, const char* pointerName)
{
	std::fprintf (stderr, "%s (%s): assertion failed: %s\n", function, file, pointerName);
	std::abort ();
}
