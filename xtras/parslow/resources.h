// The plug-in's string list (number 10000): error texts for the parser's
// codes (1000 plus the code) and for the plug-in's own failures.
#pragma once

#include "xtras/interface/moa.h"

#include <cstddef>

namespace parslow {

constexpr int kStringCompletionFailed = 2001;
constexpr int kStringEmptyLocation = 2002;
constexpr int kStringOutOfMemory = 2003;
constexpr int kStringParserErrors = 1000;

/** Remembers the library's file reference (given by the host at load). */
void setFileRef (const char* fileRef);
const char* fileRef ();

/** Fills destination with string number n of the list (empty when it has
 * none), inside the host's use of the plug-in's resources; always
 * terminated, cut at a whole UTF-8 character. */
void lookupString (moa::IMoaCallback* callback, int number, char* destination, size_t size);

/** Copies text into destination of size bytes, terminated, cut at a whole UTF-8 character. */
void copyText (char* destination, size_t size, const char* text);

} // namespace parslow
