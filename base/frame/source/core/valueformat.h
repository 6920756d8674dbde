// Value formatting: the short user-visible texts of sizes, rates, channel
// counts, bit depths, times, durations and versions, and the parsers that
// read some of them back. Unit words are translated on first use; numbers are
// written in the C locale; dates and times in the user's locale.
// Main thread (user-interface texts); not for the audio thread (allocates).
#pragma once

#include "core/ftypes.h"

class ConstString;
class String;

/** The kinds of formatValue. */
enum ValueFormatKind : int32
{
	kFormatInteger = -1,     ///< "%lld"
	kFormatSampleRate = 0,   ///< hertz as "44.100 kHz"
	kFormatChannelCount = 1, ///< "Mono", "Stereo", "6 Channels"
	kFormatBitDepth = 2,     ///< "24 bit", "32 bit float"
	kFormatBitRate = 3,      ///< bits per second as "128 kBit/s"
	kFormatByteSize = 4,     ///< formatByteSize
	kFormatDateTime = 5,     ///< formatDateTime of a CmTime value
	kFormatDuration = 6,     ///< formatDuration, coarse
	kFormatHex = 7,          ///< "%X"
};

/** The text of value in the kind's form; another kind leaves out unchanged. */
void formatValue (String& out, int64 value, int32 kind);
/** Kind 4 parseByteSize, kind 5 parseDateTime, otherwise the first integer
 * found in the text. True when a number was found. */
bool parseValue (const ConstString& text, int64& out, int32 kind);

/** Up to 1024: "%d Bytes"; above: the value divided by 1024 while it is
 * above 1024 (at most four times) with two decimals and KB, MB, GB or TB. */
void formatByteSize (String& out, double bytes);
/** The same with 0 to 2 decimals and, unless spaced, no space before the
 * unit: the shorter forms of a figure shown in a narrow place. */
void formatByteSize (String& out, double bytes, int32 decimals, bool spaced);
/** The first number in the text times 1024 for a K, else 1048576 for an M,
 * else 1073741824 for a G (any case), rounded; false without a number or
 * for a size beyond the 64-bit range ("1e19", "infK", NaN). */
bool parseByteSize (const ConstString& text, int64& out);
void formatChannelCount (String& out, uint32 channels);
/** The date of the CmTime value in the locale's short date style, a space and
 * its time of day in the locale's medium time style. */
void formatDateTime (String& out, int32 value);
/** A date in the locale's short style, a space and a time of day (without a
 * space the time is midnight) as a CmTime value; false when either part
 * cannot be read. */
bool parseDateTime (const ConstString& text, int64& out);
/** Seconds in words ("1 hour 2 minutes 5 seconds"); coarse drops the minutes
 * and seconds beside days and the seconds beside hours. From one day to one
 * day and 59:59 the hours count on to 24 instead of showing a day. */
void formatDuration (String& out, uint32 seconds, bool coarse);
/** "h:mm:ss" ("hh:mm:ss" with padHours). */
void formatClock (String& out, uint32 seconds, bool padHours);
/** Hours shown only when there are some, minutes only from a minute on;
 * unitStyle 2 adds the word of the largest unit, another non-zero style
 * "h", "m" or "s". */
void formatShortClock (String& out, uint32 seconds, bool padded, int32 unitStyle);
void formatVersion (String& out, uint32 major, uint32 minor, uint32 patch);
/** Reads "major.minor.patch"; answers 0 for an empty text, else the number
 * of parts (the first three are read; unread ones stay 0). */
int32 parseVersion (const ConstString& text, uint32& major, uint32& minor, uint32& patch);
/** major + minor / 10 + patch / 1000; false without a part, for a negative
 * major, a minor above 9 or a patch above 99. */
bool parseVersionNumber (const ConstString& text, float& out);
/** decimals < 0: two decimals with trailing zeros dropped (1.25, 1.5, 1);
 * otherwise exactly that many. Zero is never shown with a minus sign. */
void formatDecimal (String& out, int32 decimals, double x);
/** Appends " Copy" (translated) to a name that lacks it, else renumbers the
 * name's trailing number ("Name Copy 2", "Name Copy 3"). */
void appendCopyMark (String& name);
