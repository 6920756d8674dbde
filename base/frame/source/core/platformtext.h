// Seam to the platform's text services: conversion between UTF-16 and the
// table-driven 8-bit encodings, and Unicode case mapping, caseless comparison
// and normalization of UTF-16 text. Implemented in platform/linux/.
// Every function may be called from any thread (not from the audio thread:
// they may allocate).
#pragma once

#include "core/ftypes.h"

/** The 8-bit and 16-bit encodings the foundation converts between. */
enum TextEncoding : uint32
{
	kTextEncodingASCII = 0,
	kTextEncodingMacRoman = 1,
	kTextEncodingShiftJISX0213 = 2,
	kTextEncodingWindowsLatin1 = 3,
	kTextEncodingMacCentralEurope = 4,
	kTextEncodingUTF8 = 5,
	kTextEncodingUTF16 = 6, ///< UTF-16 in host byte order
	kTextEncodingDefault = 0xFFFF, ///< "the default of the operation"
};

namespace PlatformText {

/** Decodes count bytes of a table encoding (Mac Roman, Shift JIS X0213,
 * Windows Latin 1, Mac Central European) into UTF-16. Answers the number of
 * units written, or -1 when the bytes are not valid in the encoding or the
 * output does not fit the capacity. */
int32 decode (TextEncoding encoding, const char8* bytes, int32 count, char16* out, int32 capacity);

/** Encodes count UTF-16 units into a table encoding; characters the encoding
 * cannot represent become the substitute byte (or fail the call when the
 * substitute is 0). Answers the number of bytes written, or -1. */
int32 encode (TextEncoding encoding, const char16* units, int32 count, char8* out, int32 capacity, char8 substitute);

/** Simple (one-to-one) case mapping of a single unit; a unit whose mapping is
 * not a single unit comes back unchanged. No locale. */
char16 toLower (char16 unit);
char16 toUpper (char16 unit);

/** Caseless comparison of two UTF-16 texts without locale: -1, 0 or 1. */
int32 compareNoCase (const char16* a, int32 aCount, const char16* b, int32 bCount);

/** Full default case folding (the folding that compareNoCase compares).
 * Answers the length of the result (written when it fits the capacity), or
 * -1 for bad input. */
int32 foldCase (const char16* units, int32 count, char16* out, int32 capacity);

/** Unicode normalization: form 0 composed, 1 decomposed, 2 compatibility
 * composed, 3 compatibility decomposed. Answers the length of the result
 * (which is written when it fits the capacity), or -1 for a bad form or bad
 * input. */
int32 normalize (int32 form, const char16* units, int32 count, char16* out, int32 capacity);

} // namespace PlatformText
