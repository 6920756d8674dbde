// Base64 text conversions (the standard alphabet with "=" padding), working
// on a String in place. Used for credentials of web requests. No state: any
// thread.
#pragma once

#include "core/ftypes.h"

class String;

/** Replaces the text by the Base64 form of its 8-bit bytes (the text becomes
 * 8-bit first); false for an empty text. */
bool encodeBase64 (String& text);

/** Replaces well-formed Base64 text (a multiple of four characters of the
 * alphabet, with "=" only as one or two final pad characters) by the bytes it
 * encodes, as an 8-bit text that ends at its first zero byte. False, text
 * unchanged, for an empty or malformed text. */
bool decodeBase64 (String& text);

/** Replaces a character of the alphabet by its 6-bit value; false for any
 * other character (c unchanged). */
bool decodeBase64Char (uchar& c);

/** A zeroed block large enough for the encoded ((length + 2) / 3 * 4 + 1) or
 * decoded (length / 4 * 3 + 1) form of the text; null for a null or empty
 * text. Free it with freeBase64Buffer. */
char8* base64BufferSize (const char8* text, bool encode);
void freeBase64Buffer (char8* buffer);
