// The archive string format: the one binary form in which texts are written
// into streams and archive bodies.
//
//   int32 L (stream byte order), then L bytes:
//   empty text          L = 0, nothing follows
//   8-bit, n chars      L = n + 1: the bytes and a zero byte
//   16-bit, UTF-8 of m  L = m + 4: the UTF-8 bytes, a zero byte, EF BB BF
//
// Readers refuse L above kMaxArchiveStringLength (the body is skipped), so
// writers refuse to write such a text: a store that cannot be read back fails.
// Plain functions of their arguments; not for the audio thread (they allocate).
#pragma once

#include "core/ftypes.h"

class ConstString;
class String;
class FStreamer;
class FArchive;

/** The largest body length L that readers accept. */
constexpr int32 kMaxArchiveStringLength = 50000;

/** Writes a text in its width's form; false when a write falls short, the
 * UTF-8 conversion fails or the body would exceed kMaxArchiveStringLength
 * (then nothing is written). */
bool writeStringToStream (const ConstString& text, FStreamer& stream);
bool writeStringToArchive (const ConstString& text, FArchive& archive);
/** The 16-bit form (UTF-8 with the mark) whatever width the text holds now:
 * for texts the user types (names), whose stored bytes must not depend on
 * whether somebody read the 8-bit form since (String::text8 narrows in
 * place). An 8-bit text is widened from the default encoding in a copy; an
 * empty text writes the empty form. False as writeStringToStream. */
bool writeWideStringToStream (const ConstString& text, FStreamer& stream);
bool writeWideStringToArchive (const ConstString& text, FArchive& archive);
/** The 16-bit form of a zero-terminated text (count -1: up to the terminator;
 * a null text or a count of 0 writes the empty form). */
bool writeText16ToStream (FStreamer& stream, const char16* text, int32 count);
/** The 8-bit form of count bytes of text (count -1: its length). */
bool writeText8ToStream (FStreamer& stream, const char8* text, int32 count);

/** Reads one archive string into text. False, text unchanged, when the length
 * cannot be read or is above kMaxArchiveStringLength (the body is skipped);
 * false on a short body or a failed UTF-8 conversion. Accepts the mark at the
 * end or at the start, and a body without its zero byte. */
bool readStringFromStream (String& text, FStreamer& stream);
bool readStringFromArchive (String& text, FArchive& archive);
/** Reads one archive string as 8-bit text for a use that ends before the next
 * read (names of entries): plain 8-bit text shorter than capacity is read
 * into buffer without allocating (or, with its zero byte in a memory
 * stream's window, used where it lies: until the stream's bytes change);
 * any other text goes through spill and is narrowed. The text (in buffer, in
 * the stream, in spill or a constant empty text), or null where
 * readStringFromStream fails. */
const char8* readText8FromStream (FStreamer& stream, char8* buffer, int32 capacity, String& spill);
