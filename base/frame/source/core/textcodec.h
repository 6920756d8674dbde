// Conversion of text between 8-bit code pages and UTF-16, and the process's
// default 8-bit encoding. UTF-8 and ASCII are converted here; the table
// encodings go through the platform text seam (core/platformtext.h).
// All functions are safe on any thread except the audio thread (they may
// allocate).
#pragma once

#include "core/platformtext.h"

/** Code page numbers of the 8-bit conversions. */
enum CodePage : int32
{
	kCodePageDefault = 0, ///< defaultMultiByteEncoding ()
	kCodePageMacRoman = 2,
	kCodePageShiftJISX0213 = 932,
	kCodePageWindowsLatin1 = 1252,
	kCodePageMacCentralEurope = 10029,
	kCodePageUTF8 = 65001,
	// any other number: ASCII
};

/** The encoding that a code page number selects. */
TextEncoding encodingOfCodePage (int32 codePage);

/** The process's default 8-bit encoding: Mac Roman until the user-interface
 * language is determined (Shift JIS X0213 for Japanese). */
TextEncoding defaultMultiByteEncoding ();
void setDefaultMultiByteEncoding (TextEncoding encoding);
/** Sets the default 8-bit encoding for a user-interface language code:
 * Shift JIS X0213 for Japanese ("jp"), Mac Roman for every other language.
 * Called on the main thread during start-up. */
void setDefaultMultiByteEncodingForLanguage (const char8* languageCode);

/** Decodes count bytes (all up to the terminator when count is negative) into
 * UTF-16 units; a null text is empty. Answers the number of units written, or
 * -1 when the bytes are not valid in the encoding or do not fit. Never more
 * units than bytes, so a capacity of count always suffices. */
int32 decodeText (TextEncoding encoding, const char8* bytes, int32 count, char16* out, int32 capacity);

/** Encodes count units (all up to the terminator when count is negative);
 * characters the encoding cannot represent become the substitute byte (or fail
 * the call when it is 0). Answers the number of bytes written, or -1. A
 * capacity of maxEncodedSize (encoding, count) always suffices. */
int32 encodeText (TextEncoding encoding, const char16* units, int32 count, char8* out, int32 capacity,
                  char8 substitute);

/** The most bytes that count units can take in the encoding. */
int32 maxEncodedSize (TextEncoding encoding, int32 count);

/** Decodes a zero-terminated 8-bit text (null: empty) in the code page into
 * the destination, at most capacity units including the terminator. Answers
 * the units written plus 1, 0 when the bytes are not valid in the code page.
 * With a null destination only that number is computed. */
int32 multiByteToWide (char16* destination, const char8* text, int32 capacity, int32 codePage);

/** Encodes a zero-terminated 16-bit text (null: empty) into the code page,
 * "?" for characters it cannot represent, at most capacity bytes including
 * the terminator. Answers the bytes written plus 1, 0 when nothing could be
 * encoded. With a null destination it answers the largest size the text can
 * take (without the terminator). */
int32 wideToMultiByte (char8* destination, const char16* text, int32 capacity, int32 codePage);
