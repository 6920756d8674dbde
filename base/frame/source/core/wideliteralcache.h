// WideLiteralCache: the 16-bit copies of the program's 8-bit (ASCII) literals,
// made once per literal address and kept for the life of the process, so
// call sites widen their literals on every use. Safe on any thread (guarded
// by a lock, since worker threads widen too); not for the audio thread.
#pragma once

#include "core/ftypes.h"

class WideLiteralCache
{
public:
	/** The process-wide cache, created on the first call. */
	static WideLiteralCache& instance ();

	/** The 16-bit copy of a zero-terminated literal, looked up by address:
	 * the same address always gives the same pointer. Null gives null. */
	const char16* widen (const char8* literal);
	/** The 16-bit unit of an 8-bit character. */
	char16 widenChar (char8 c);
	/** The number of characters widened so far. */
	int32 countWidenedChars ();

	struct Maps;

private:
	WideLiteralCache () = default;
	static void freeAtExit ();
	Maps* maps = nullptr;
};
