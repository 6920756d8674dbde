// Seam to the platform's locale services: dates and times written and read
// in the user's locale (date and time styles as the user's locale defines
// them). Implemented with ICU in platform/linux/syslocale.cpp.
//
// The user's locale is LC_ALL, else LC_TIME, else LANG ("C", "POSIX" and no
// setting mean the plain English form of the C locale); tests pin another with
// setOverride. Any thread except the audio thread (allocates).
#pragma once

#include "core/ftypes.h"

namespace SysLocale {

/** Styles of the date and the time part. */
enum Style : int32
{
	kNone = 0,
	kShort = 1,
	kMedium = 2,
	kLong = 3,
	kFull = 4,
};

/** Uses localeId (for example "de_DE") instead of the environment; null goes
 * back to the environment. Main thread. */
void setOverride (const char8* localeId);
/** The locale in use as an ICU-style ID ("en_US_POSIX" for the C locale). */
const char8* currentLocale ();

/** Writes the calendar date (year, month 1..12, day) and the clock time as
 * the locale writes them in the given styles (a part with kNone is left
 * out). The fields are shown as given: no time zone moves them. Answers the
 * length written (the text is terminated), or -1 when the styles are both
 * kNone, the fields are no date, or the text does not fit the capacity. */
int32 formatDateTime (int32 year, int32 month, int32 day, int32 hours, int32 minutes, int32 seconds,
                      int32 dateStyle, int32 timeStyle, char16* out, int32 capacity);

/** The fields read from text written in the given styles. The whole text
 * must be read (white space at its end aside), and every field must exist (no
 * month 14, no 31 February). A date alone gives its fields as written; a
 * time is taken in the system time zone, or in the zone the text names and
 * then converted into the system zone. Parts the styles leave out stay at 1
 * January 1970, 0:00:00. False when the text does not parse. */
struct DateTimeFields
{
	int32 year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0;
};
bool parseDateTime (const char16* text, int32 length, int32 dateStyle, int32 timeStyle, DateTimeFields& out);

} // namespace SysLocale
