#include "objects/cmdate.h"

#include "core/classfactory.h"
#include "core/fstring.h"
#include "core/syslocale.h"
#include "core/wideliteralcache.h"
#include "objects/cmdatetime.h"
#include "storage/fattributes.h"

#include <algorithm>
#include <ctime>

// Two FUnknown bases: the created object is handed out as its FObject.
MetaClass CmDate::metaClass (
    "CmDate", [] () -> FUnknown* { return static_cast<FObject*> (new CmDate); }, nullptr, &CmObject::metaClass, 0);

namespace {

// Components create a date by either interface ID and get its modifier face.
FUnknown* newDateModifier ()
{
	return static_cast<IDateModifier*> (new CmDate);
}

MetaClass dateInterfaceRecord (nullptr, newDateModifier, IDate::iid.toTUID (), nullptr, 0);
MetaClass dateModifierInterfaceRecord (nullptr, newDateModifier, IDateModifier::iid.toTUID (), nullptr, 0);

// The largest day number whose conversion back (4 x N - 6884477 in 32 bits)
// does not wrap.
constexpr uint32 kMaxDayNumber = uint32 ((uint64 (UINT32_MAX) + 6884477u) / 4u);

const char8* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
const char8* const kMonthNamesUpper[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                           "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char8* const kWeekdayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char8* const kWeekdayNamesUpper[7] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY",
                                            "FRIDAY", "SATURDAY", "SUNDAY"};

// The 16-bit name tables, widened once (thread-safe first use).
struct NameTables
{
	const char16* months[12];
	const char16* monthsUpper[12];
	const char16* weekdays[7];
	const char16* weekdaysUpper[7];

	NameTables ()
	{
		WideLiteralCache& cache = WideLiteralCache::instance ();
		for (int i = 0; i < 12; i++)
		{
			months[i] = cache.widen (kMonthNames[i]);
			monthsUpper[i] = cache.widen (kMonthNamesUpper[i]);
		}
		for (int i = 0; i < 7; i++)
		{
			weekdays[i] = cache.widen (kWeekdayNames[i]);
			weekdaysUpper[i] = cache.widen (kWeekdayNamesUpper[i]);
		}
	}
};

const NameTables& names ()
{
	static const NameTables tables;
	return tables;
}

// Whether text, upper-cased, equals the upper-case name.
bool matchesUpper (const char16* text, const char16* upperName)
{
	int32 i = 0;
	for (; text[i] != 0 && upperName[i] != 0; i++)
		if (toUpperChar16 (text[i]) != upperName[i])
			return false;
	return text[i] == 0 && upperName[i] == 0;
}

// 1-based index of the name that text matches, or 0.
int32 indexOfName (const char16* text, const char16* const* upperNames, int32 count)
{
	if (!text)
		return 0;
	for (int32 i = 0; i < count; i++)
		if (matchesUpper (text, upperNames[i]))
			return i + 1;
	return 0;
}

int32 fullYear (int32 year)
{
	return year < 100 ? 1900 + year : year;
}

// The day, month and year of a day number (Gregorian, 32-bit unsigned as
// the stored format has always been computed).
void splitDayNumber (uint32 number, int32& day, int32& month, int32& year)
{
	const uint32 t = 4u * number - 6884477u;
	const uint32 c = t / 146097u;
	const uint32 r = t % 146097u;
	const uint32 j = (r | 3u) / 1461u;
	const uint32 e = ((r & ~3u) - 1461u * j + 7u) / 4u;
	const uint32 k = 5u * e - 3u;
	day = int32 ((k % 153u + 5u) / 5u);
	if (k < 1530u)
	{
		month = int32 (k / 153u + 3u);
		year = int32 (100u * c + j);
	}
	else
	{
		month = int32 (k / 153u - 9u);
		year = int32 (100u * c + j + 1u);
	}
}

// The base of the (dayOfYear, year) form for the year before.
uint32 yearBase (uint32 previousYear)
{
	return (previousYear % 100u) * 1461u / 4u + (previousYear / 100u) * 146097u / 4u + 1721425u;
}

constexpr int32 kFirstDays[12] = {1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

} // namespace

CmDate::CmDate (int32 day, const char16* monthName, int32 year) : dayNumber (dayNumberOf (day, monthFromName (monthName), year))
{
}

CmDate::CmDate (int32 dayOfYear, int32 year)
{
	if (year == 0)
	{
		dayNumber = uint32 (dayOfYear) + kDayNumber1901;
		return;
	}
	const uint32 previous = year >= 1 && year <= 100 ? uint32 (year) + 1899u : uint32 (year) - 1u;
	dayNumber = uint32 (dayOfYear) + yearBase (previous);
}

CmDate::CmDate (const CmDate& reference, int32 weekday)
{
	if (weekday < 1 || weekday > 7)
		return;
	const uint32 n = reference.dayNumber;
	dayNumber = n - ((n % 7u + 7u - uint32 (weekday)) % 7u + 1u);
}

CmDate::CmDate (const CmDate& reference, const char16* weekdayName) : CmDate (reference, weekdayFromName (weekdayName))
{
}

tresult CmDate::queryInterface (const TUID _iid, void** obj)
{
	if (IDate::iid.equals (_iid) || IDateModifier::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IDateModifier*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

int32 CmDate::getDate (int32& month, int32& day, int32& year) const
{
	splitDayNumber (dayNumber, day, month, year);
	return month;
}

int32 CmDate::day () const
{
	int32 d, m, y;
	getDate (m, d, y);
	return d;
}

int32 CmDate::month () const
{
	int32 d, m, y;
	return getDate (m, d, y);
}

int32 CmDate::year () const
{
	int32 d, m, y;
	getDate (m, d, y);
	return y;
}

tresult CmDate::getDay (int32& out)
{
	out = day ();
	return kResultOk;
}

tresult CmDate::getMonth (int32& out)
{
	out = month ();
	return kResultOk;
}

tresult CmDate::getYear (int32& out)
{
	out = year ();
	return kResultOk;
}

tresult CmDate::setToday ()
{
	struct tm local;
	DateTimeValue::localNow (local);
	dayNumber = dayNumberOf (local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
	return kResultOk;
}

tresult CmDate::format (int32 style, char16* buffer)
{
	if (!buffer)
		return kResultFalse;
	String text;
	bool ok = formatLocalized (text, style);
	int32 n = std::min<int32> (text.length (), 127);
	text.copyTo16 (buffer, 0, n);
	buffer[n] = 0;
	return ok ? kResultOk : kResultFalse;
}

bool CmDate::formatLocalized (String& out, int32 style) const
{
	out.assign (emptyWideText);
	if (dayNumber == 0)
		return false;
	int32 m, d, y;
	getDate (m, d, y);
	int32 dateStyle = style == 2 ? SysLocale::kLong : style == 1 ? SysLocale::kMedium : SysLocale::kShort;
	char16 text[256];
	int32 length = SysLocale::formatDateTime (y, m, d, 0, 0, 0, dateStyle, SysLocale::kNone, text, 256);
	if (length < 0)
		return false;
	out.assign (text, length);
	return true;
}

bool CmDate::parseLocalized (const String& text)
{
	SysLocale::DateTimeFields fields;
	if (!SysLocale::parseDateTime (text.text16 (), text.length (), SysLocale::kShort, SysLocale::kNone, fields))
		return false;
	dayNumber = dayNumberOf (fields.day, fields.month, fields.year);
	return true;
}

tresult CmDate::setDay (int32 newDay)
{
	int32 d, m, y;
	getDate (m, d, y);
	if (newDay < 1 || newDay > daysInMonth (m, y))
		return kResultFalse;
	dayNumber = dayNumberOf (newDay, m, y);
	return kResultOk;
}

tresult CmDate::setMonth (int32 newMonth)
{
	if (newMonth < 1 || newMonth > 12)
		return kResultFalse;
	int32 d, m, y;
	getDate (m, d, y);
	dayNumber = dayNumberOf (d, newMonth, y);
	return kResultOk;
}

tresult CmDate::setYear (int32 newYear)
{
	int32 d, m, y;
	getDate (m, d, y);
	if (dayNumber == 0 || !isValidDate (d, m, newYear))
		return kResultFalse;
	dayNumber = dayNumberOf (d, m, newYear);
	return kResultOk;
}

bool CmDate::isLeapYear () const
{
	return isLeapYear (year ());
}

int32 CmDate::dayOfYear () const
{
	// The inverse of the (dayOfYear, year) form, with its two-digit rule.
	int32 previous = year () - 1;
	if (previous < 100)
		previous += 1900;
	return int32 (dayNumber - yearBase (uint32 (previous)));
}

int32 CmDate::firstDayOfMonth (int32 whichMonth) const
{
	if (whichMonth < 1 || whichMonth > 12)
		return 0;
	return kFirstDays[whichMonth - 1] + (whichMonth >= 3 && isLeapYear () ? 1 : 0);
}

bool CmDate::isLeapYear (int32 year)
{
	return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32 CmDate::daysInMonth (int32 month, int32 year)
{
	static constexpr int32 days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	if (month < 1 || month > 12)
		return 0;
	return month == 2 && isLeapYear (year) ? 29 : days[month - 1];
}

bool CmDate::isValidDate (int32 day, int32 month, int32 year)
{
	return dayNumberOf (day, month, year) != 0;
}

uint32 CmDate::dayNumberOf (int32 day, int32 month, int32 year)
{
	const int32 y = fullYear (year);
	if (day < 1 || day > daysInMonth (month, y) || y < 1)
		return 0;
	// Exact in 64 bits; dates the 32-bit day number cannot carry are refused
	// instead of wrapping into an unrelated date.
	const uint64 yy = month <= 2 ? uint64 (y - 1) : uint64 (y);
	const uint64 mm = month <= 2 ? uint64 (month + 9) : uint64 (month - 3);
	const uint64 number = uint64 (day) + (yy % 100) * 1461 / 4 + (153 * mm + 2) / 5 + (yy / 100) * 146097 / 4 + 1721119;
	return number <= kMaxDayNumber ? uint32 (number) : 0;
}

const char16* CmDate::monthNameOf (int32 month)
{
	return month >= 1 && month <= 12 ? names ().months[month - 1] : nullptr;
}

const char16* CmDate::weekdayNameOf (int32 weekday)
{
	return weekday >= 1 && weekday <= 7 ? names ().weekdays[weekday - 1] : nullptr;
}

int32 CmDate::monthFromName (const char16* name)
{
	return indexOfName (name, names ().monthsUpper, 12);
}

int32 CmDate::weekdayFromName (const char16* name)
{
	return indexOfName (name, names ().weekdaysUpper, 7);
}

bool CmDate::isEqual (const CmObject* other) const
{
	const CmDate* date = FCast<CmDate> (other);
	return date ? date->dayNumber == dayNumber : CmObject::isEqual (other);
}

int32 CmDate::compare (const CmObject* other) const
{
	const CmDate* date = FCast<CmDate> (other);
	return date ? DateTimeValue::compare (dayNumber, date->dayNumber) : CmObject::compare (other);
}

uint32 CmDate::hash (uint32 size) const
{
	return DateTimeValue::hash (dayNumber, size);
}

bool CmDate::store (FArchive& archive)
{
	return DateTimeValue::store (archive, dayNumber);
}

bool CmDate::load (FArchive& archive)
{
	return DateTimeValue::load (archive, dayNumber);
}

bool CmDate::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Julian", dayNumber);
	return true;
}

bool CmDate::loadAttributes (FAttributes& attributes)
{
	return attributes.getInt32 ("Julian", dayNumber);
}
