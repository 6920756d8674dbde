// Linux side of the locale seam: ICU date formats in the locale of the
// environment (or the override), the system time zone as ICU detects it from
// TZ and the system's zone files.
#include "core/syslocale.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>

namespace {

std::mutex localeMutex;
std::string overrideId;
thread_local std::string currentId;

UDateFormatStyle icuStyle (int32 style)
{
	switch (style)
	{
	case SysLocale::kShort: return UDAT_SHORT;
	case SysLocale::kMedium: return UDAT_MEDIUM;
	case SysLocale::kLong: return UDAT_LONG;
	case SysLocale::kFull: return UDAT_FULL;
	default: return UDAT_NONE;
	}
}

// The locale of the environment as POSIX defines the look-up for times.
std::string environmentLocale ()
{
	for (const char* name : {"LC_ALL", "LC_TIME", "LANG"})
	{
		const char* value = std::getenv (name);
		if (value && *value)
			return value;
	}
	return "C";
}

// A locale name as POSIX writes it: language, territory, code set and
// modifier ("de_DE.ISO-8859-1@euro"), of letters, digits and "_-.@=;".
bool isLocaleName (const std::string& posix)
{
	for (char c : posix)
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
		      c == '.' || c == '@' || c == '=' || c == ';'))
			return false;
	return true;
}

std::string toIcuId (const std::string& posix)
{
	// "C", "POSIX" and "C.UTF-8" are the C locale, which ICU calls en_US_POSIX.
	// So is a setting that names no locale: ICU's date formats crashed on
	// what it made of one ("POSIX/zoneinfo/").
	std::string base = posix.substr (0, posix.find_first_of (".@"));
	if (base.empty () || base == "C" || base == "POSIX" || !isLocaleName (posix))
		return "en_US_POSIX";
	char canonical[ULOC_FULLNAME_CAPACITY] = {};
	UErrorCode error = U_ZERO_ERROR;
	uloc_canonicalize (posix.c_str (), canonical, ULOC_FULLNAME_CAPACITY, &error);
	if (U_FAILURE (error) || !*canonical)
		return "en_US_POSIX";
	// A language is two to eight letters: ICU's date formats crashed on a
	// locale of another ("C22222222222222C").
	char language[ULOC_LANG_CAPACITY] = {};
	const int32_t letters = uloc_getLanguage (canonical, language, ULOC_LANG_CAPACITY, &error);
	if (U_FAILURE (error) || letters < 2 || letters > 8)
		return "en_US_POSIX";
	for (int32_t i = 0; i < letters; i++)
		if (!((language[i] >= 'a' && language[i] <= 'z') || (language[i] >= 'A' && language[i] <= 'Z')))
			return "en_US_POSIX";
	return canonical;
}

// The system time zone, detected afresh (a test may have changed TZ).
int32_t hostZone (UChar* zone, int32_t capacity)
{
	UErrorCode error = U_ZERO_ERROR;
	int32_t length = ucal_getHostTimeZone (zone, capacity, &error);
	if (U_FAILURE (error) || length <= 0 || length >= capacity)
	{
		const UChar utc[] = {'U', 'T', 'C', 0};
		std::memcpy (zone, utc, sizeof utc);
		return 3;
	}
	return length;
}

struct Format
{
	UDateFormat* format = nullptr;
	~Format ()
	{
		if (format)
			udat_close (format);
	}
};

struct Calendar
{
	UCalendar* calendar = nullptr;
	~Calendar ()
	{
		if (calendar)
			ucal_close (calendar);
	}
};

} // namespace

namespace SysLocale {

void setOverride (const char8* localeId)
{
	std::lock_guard<std::mutex> hold (localeMutex);
	overrideId = localeId ? localeId : "";
}

const char8* currentLocale ()
{
	{
		std::lock_guard<std::mutex> hold (localeMutex);
		currentId = overrideId.empty () ? toIcuId (environmentLocale ()) : toIcuId (overrideId);
	}
	return currentId.c_str ();
}

int32 formatDateTime (int32 year, int32 month, int32 day, int32 hours, int32 minutes, int32 seconds,
                      int32 dateStyle, int32 timeStyle, char16* out, int32 capacity)
{
	UDateFormatStyle dates = icuStyle (dateStyle), times = icuStyle (timeStyle);
	if ((dates == UDAT_NONE && times == UDAT_NONE) || !out || capacity <= 0 || month < 1 || month > 12 || day < 1)
		return -1;
	// Fields and text both in UTC: the fields come out as given, and no
	// daylight-saving gap of the local zone can move them.
	const UChar utc[] = {'U', 'T', 'C', 0};
	UErrorCode error = U_ZERO_ERROR;
	Calendar calendar;
	calendar.calendar = ucal_open (utc, -1, "en_US_POSIX", UCAL_GREGORIAN, &error);
	if (U_FAILURE (error))
		return -1;
	ucal_clear (calendar.calendar);
	ucal_setDateTime (calendar.calendar, year, month - 1, day, hours, minutes, seconds, &error);
	UDate when = ucal_getMillis (calendar.calendar, &error);
	Format format;
	format.format = udat_open (times, dates, currentLocale (), utc, -1, nullptr, 0, &error);
	if (U_FAILURE (error))
		return -1;
	int32_t length = udat_format (format.format, when, reinterpret_cast<UChar*> (out), capacity, nullptr, &error);
	if (U_FAILURE (error) || length >= capacity)
		return -1;
	out[length] = 0;
	return length;
}

bool parseDateTime (const char16* text, int32 length, int32 dateStyle, int32 timeStyle, DateTimeFields& out)
{
	UDateFormatStyle dates = icuStyle (dateStyle), times = icuStyle (timeStyle);
	if (!text || (dates == UDAT_NONE && times == UDAT_NONE))
		return false;
	if (length < 0)
	{
		length = 0;
		while (text[length])
			length++;
	}
	// A date alone is read in UTC: no zone can then lack the midnight it is
	// taken at (some zones skipped midnight when daylight saving began).
	UChar zone[128] = {'U', 'T', 'C', 0};
	int32_t zoneLength = times == UDAT_NONE ? 3 : hostZone (zone, 128);
	UErrorCode error = U_ZERO_ERROR;
	Format format;
	format.format = udat_open (times, dates, currentLocale (), zone, zoneLength, nullptr, 0, &error);
	Calendar parsed, local;
	parsed.calendar = ucal_open (zone, zoneLength, "en_US_POSIX", UCAL_GREGORIAN, &error);
	local.calendar = ucal_open (zone, zoneLength, "en_US_POSIX", UCAL_GREGORIAN, &error);
	if (U_FAILURE (error))
		return false;
	// The text may be loosely written (spaces, separators), but its fields
	// must exist: a month 14 or a 31 February does not roll over, so the
	// calendar the fields land in is strict.
	ucal_setAttribute (parsed.calendar, UCAL_LENIENT, 0);
	ucal_clear (parsed.calendar);
	int32_t position = 0;
	udat_parseCalendar (format.format, parsed.calendar, reinterpret_cast<const UChar*> (text), length, &position,
	                    &error);
	if (U_FAILURE (error))
		return false;
	// The whole text must be read.
	while (position < length && (text[position] == ' ' || text[position] == '\t'))
		position++;
	if (position != length)
		return false;
	// A zone named in the text moves the fields into ours.
	UDate when = ucal_getMillis (parsed.calendar, &error);
	ucal_setMillis (local.calendar, when, &error);
	out.year = ucal_get (local.calendar, UCAL_EXTENDED_YEAR, &error);
	out.month = ucal_get (local.calendar, UCAL_MONTH, &error) + 1;
	out.day = ucal_get (local.calendar, UCAL_DATE, &error);
	out.hours = ucal_get (local.calendar, UCAL_HOUR_OF_DAY, &error);
	out.minutes = ucal_get (local.calendar, UCAL_MINUTE, &error);
	out.seconds = ucal_get (local.calendar, UCAL_SECOND, &error);
	return U_SUCCESS (error);
}

} // namespace SysLocale
