// Text shortening: makes a text fit the width of a rectangle when drawn
// with a device's current font, in place, by one of six ways. The ellipsis
// is always the three characters "...".
//
//   kShortenKeepEnd   (0) cut before the end, keep the last two characters
//                         (marker names)
//   kShortenMiddle    (1) remove spaces from the end, then cut the middle
//   kShortenPath      (2) keep the first folders and the file of a "/" path
//   kShortenLetters   (3) drop spaces, vowels, then small letters, then
//                         cut the middle (narrow menu buttons, narrow
//                         strips' names); its digits are judged as wide as
//                         the font's widest digit, so names that differ
//                         only in their digits ("Track 001", "Track 004")
//                         fit or shorten alike; no letter phase drops a
//                         digit, and a name whose middle cut would not
//                         fit or would halve its last number shows that
//                         number alone ("Track 001" on a narrow meter
//                         strip reads "1")
//   kShortenByWidth   (4) letters below 90 pixels, else middle; below 90
//                         pixels also a name of 7 characters or fewer
//                         that has a digit (others that short stay)
//   kShortenCutMiddle (5) cut the middle alone, every space kept (paths
//                         whose names have spaces)
//   kShortenPortName  (6) a port's full name ("system:playback_1"): whole
//                         where it fits, else the port's own name after
//                         the last ":" ("playback_1"), else that name by
//                         letters (its number kept); words without a
//                         client part or a number read from the front,
//                         the last kept word cut with a full stop ("Not
//                         Connected" reads "Not Conn."); any other text
//                         by letters (output fields)
//
// Characters are 16-bit units, but no cut or removal ever splits a
// surrogate pair or separates a combining mark (or a variation selector,
// or a joiner) from the character it belongs to: cuts snap to the nearest
// boundary on the kept side.
//
// The candidates of one way shrink step by step, so their widths never
// grow. Where the device tells each unit's advance (getUnitWidths) their
// widths are estimated from the advances, and only the candidates near the
// estimate's answer are measured whole (the one kept always is); otherwise
// the first candidate that fits is found by halving the range instead of
// measuring them one by one, every candidate judged measured whole. A text
// of simple units (Latin, Greek, Cyrillic letters) takes its advances from
// a table of the font face (characters and the kerning of pairs) instead
// of a layout of its own.
//
// Main thread (the device's thread).
#pragma once

#include "core/ftypes.h"

class String;
class URect;
class UDrawDevice;

enum UShortenMode : int32
{
	kShortenKeepEnd = 0,
	kShortenMiddle = 1,
	kShortenPath = 2,
	kShortenLetters = 3,
	kShortenByWidth = 4,
	kShortenCutMiddle = 5,
	kShortenPortName = 6,
};

/** Shortens the text (made 16-bit first) to the rectangle's width with the
 * device's current font. A text of 7 characters or fewer is left alone and
 * the answer is false; otherwise true, changed or not. A text narrower than
 * the width is left alone; a mode above 6 changes nothing. A candidate
 * fits when narrower than the width (mode 2: up to and including it). */
bool shortenText (UDrawDevice& port, String& text, const URect& rect, int32 mode);

/** The text's width in the device's current font with every digit
 * measured as the font's widest, as the letters mode judges a text with a
 * number: names side by side that differ only in their digits measure
 * alike. */
int32 getEvenDigitWidth (UDrawDevice& port, const char16* text);

/** True when a cut may fall before the unit at the index of the 16-bit text
 * of the given length: not inside a surrogate pair and not before a
 * combining mark, variation selector or joiner (or right after a joiner). */
bool isTextCutBoundary (const char16* text, int32 length, int32 index);

/** Whether texts of simple units take their advances from the face's table
 * (on by default); the one before is answered. For tests comparing both. */
bool setShorteningAdvanceTables (bool on);
