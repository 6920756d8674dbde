// What a box does with a typed text it cannot take: it refuses the text,
// keeps the value it held and tells the user why, once an entry, in the
// host's passing text (no window of its own). Shared by the level boxes of
// the mixer and of an event's volume, the whole-number boxes, the time
// signature's boxes and the time values. Main thread.
#pragma once

#include "core/ftypes.h"

class UValue;

namespace ValueEntry {

/** Tells "“text” is no <what>: <field> stays at <shown><unit>. <hint>"
 * (the hint left out when null or empty); <shown> is the value's own
 * text. Counted (refusedEntriesTold). */
void tellRefused (UValue& value, const char16* text, const char16* what, const char16* field, const char16* unit,
                  const char16* hint);

/** Tells that a blank name names nothing: "A name cannot be blank:
 * <field> keeps the name “<kept>”." (without a kept name: "type a name for
 * <field>."). Counted as a refused entry. */
void tellBlankName (const char16* field, const char16* kept);

/** How many refused entries were told in this process. */
int32 refusedEntriesTold ();

/** True when the text is the very text the value shows (Return with
 * nothing typed): such an entry changes nothing and is never refused. */
bool isShownText (UValue& value, const char16* text);

/** A whole number typed alone (spaces round it aside), optionally with one
 * operator after it that applies it to the current value ("5+", "2*",
 * "4/", "7-"; without operators the number alone): true with the result, false for any other text (no digits,
 * words round the number, a fraction, a division by 0). */
bool readWholeEntry (const char16* text, int32 current, int64& result, bool operators = true);

/** A typed level in decibels: the figure alone (a sign, digits with a
 * decimal point or comma), blanks around it and the unit "dB" after it
 * (any case) allowed; "-", "-oo", "-inf" and "-\u221E" are silence
 * (-infinity). False for any other text: a figure inside other words
 * ("x-6"), "nan", an exponent. */
bool readDbFigure (const char16* text, double& dB);

} // namespace ValueEntry
