// The foundation's printf-style formatter for 8-bit and 16-bit templates.
// Numbers always come out in the C locale ("." as decimal point) whatever the
// process locale. Conversions: d i u o x X c C s S f F e E g G a A p %, with
// the flags - + space # 0, width and precision (also *), and the length
// modifiers hh h l ll q L j z t. %n is refused (it writes through an argument).
// In a 16-bit template %s and %S take a zero-terminated 16-bit text; in an
// 8-bit template %s takes 8-bit text and %S / %ls 16-bit text (narrowed with
// the default code page).
// Any thread; not the audio thread (may allocate for %S in 8-bit templates).
#pragma once

#include "core/ftypes.h"

#include <cstdarg>

/** Formats into out, at most capacity units plus a terminator (out holds
 * capacity + 1 units; capacity may be 0 with a null out to measure). Answers
 * the length the whole output would have, or -1 for a template it rejects
 * (then nothing is written). */
int32 formatText8 (char8* out, int32 capacity, const char8* templ, va_list args);
int32 formatText16 (char16* out, int32 capacity, const char16* templ, va_list args);
