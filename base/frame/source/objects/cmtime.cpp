/*
 * Keeps a time as one count of standard-time seconds and applies the daylight-saving hour only at
 * the edges. Clock times with a date are corrected on the way in by toStandardTime, and the
 * readers, the date and the localized text see the value through localValue. Both ask
 * isDaylightSaving, which needs the C library's zone flag and the period limits computed for the
 * year. Comparison, hashing, storage and durations use the stored count directly, so the zone has
 * no influence on them.
 */
#include "objects/cmtime.h"

#include "core/classfactory.h"
#include "core/fstring.h"
#include "core/syslocale.h"
#include "core/valueformat.h"
#include "core/wideliteralcache.h"
#include "objects/cmdate.h"
#include "objects/cmdatetime.h"
#include "storage/archiveobjects.h"
#include "storage/fattributes.h"

#include <ctime>
#include <initializer_list>
#include <mutex>

// This record serves creation by class name; the one below serves creation by interface ID and
// hands out the face instead of the object.
DEFINE_FCLASS (CmTime, &CmObject::metaClass, 0);

namespace {

// Components create a time by the interface ID and get its ITime face.
MetaClass timeInterfaceRecord (
    nullptr, [] () -> FUnknown* { return (new CmTime)->asITime (); }, ITime::iid.toTUID (), nullptr, 0);

constexpr uint32 kDaylightHour = 3600;

// Whether the local zone has a daylight-saving period. Every tzset reads the
// zone again and replaces the C library's copy of its name: times are read
// on more than one thread (a take's header is finished on the worker thread
// while the main thread stamps the next take's), so one caller at a time,
// the flag read under the same lock. Never the audio thread.
bool zoneKeepsDaylightSaving ()
{
	static std::mutex lock;
	std::lock_guard<std::mutex> guard (lock);
	tzset ();
	// The flag tells whether the zone has daylight-saving time at all, not whether it applies now;
	// the period itself is worked out in isDaylightSaving.
	return daylight != 0;
}

// Seconds since midnight of the current local time of day.
uint32 localTimeOfDayNow ()
{
	struct tm local;
	DateTimeValue::localNow (local);
	return uint32 (local.tm_hour) * 3600u + uint32 (local.tm_min) * 60u + uint32 (local.tm_sec);
}

// Checks no ranges: 25, 1, 1 gives 90061 and so runs into the next day, and a negative part wraps.
// Callers with outside input must test the parts first, as fromLocalClock does.
uint32 clockSeconds (int32 hours, int32 minutes, int32 seconds)
{
	return uint32 (hours) * 3600u + uint32 (minutes) * 60u + uint32 (seconds);
}

// Days since 1 January 1901 of a date, as stored (wraps for earlier dates).
uint32 daysSince1901 (const CmDate& date)
{
	return date.getDayNumber () - CmDate::kDayNumber1901;
}

const char16* wide (const char8* literal)
{
	return WideLiteralCache::instance ().widen (literal);
}

// Standard time at the full hour on day (no daylight-saving correction).
CmTime standardTimeOn (const CmDate& day, int32 hours)
{
	// The false is essential: a corrected time would ask isDaylightSaving, which asks for the
	// period limits, which are built here, and the calls would never end.
	return CmTime (day, hours, 0, 0, false);
}

} // namespace

CmTime::CmTime (int32 hours, int32 minutes, int32 seconds) : face (*this), value (clockSeconds (hours, minutes, seconds))
{
}

CmTime::CmTime (const CmDate& date, int32 hours, int32 minutes, int32 seconds, bool localClock) : face (*this)
{
	value = daysSince1901 (date) * kSecondsPerDay + clockSeconds (hours, minutes, seconds);
	if (localClock)
		value = toStandardTime (value);
}

CmTime::CmTime (const CmDate& date, const CmTime& time) : face (*this)
{
	// The time is read with the hour that applies on its own date, then corrected for the new one.
	// A July time that reads 12:30 therefore still reads 12:30 on a January date.
	value = toStandardTime (daysSince1901 (date) * kSecondsPerDay +
	                        clockSeconds (time.hours (), time.minutes (), time.seconds ()));
}

bool CmTime::fromLocalClock (CmTime& out, const CmDate& date, int32 hours, int32 minutes, int32 seconds)
{
	const uint32 number = date.getDayNumber ();
	// The day is tested before the subtraction below, which would wrap for an earlier one; an
	// invalid date has day number 0 and fails here too. Second 60 is let through for leap seconds
	// and counts as the first second of the next minute.
	if (number < CmDate::kDayNumber1901 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 ||
	    seconds > 60)
		return false;
	// Added up in 64 bits so that an overflow can be seen. The last sum that fits is day 49710 at
	// 6:28:15: 49710 * 86400 + 23295 = 4294967295.
	const uint64 total = uint64 (number - CmDate::kDayNumber1901) * kSecondsPerDay + clockSeconds (hours, minutes, seconds);
	if (total > UINT32_MAX)
		return false;
	// The only write to out, after every test has passed; parseLocalized relies on this when it
	// passes its own object.
	out.value = toStandardTime (uint32 (total));
	return true;
}

CmTime CmTime::localCopy (const CmTime& other)
{
	CmTime copy;
	// The hour is now part of the stored value, so the raw readers of the copy show the local
	// clock. hours () would add it again inside the period.
	copy.value = other.localValue ();
	return copy;
}

tresult CmTime::queryInterface (const TUID _iid, void** obj)
{
	if (ITime::iid.equals (_iid))
	{
		// The face counts with the object, so this reference belongs to the caller, who may
		// release it through the face.
		addRef ();
		*obj = static_cast<ITime*> (&face);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

ITime* CmTime::asITime ()
{
	return &face;
}

tresult CmTime::getHours (int32& out)
{
	out = hours ();
	return kResultOk;
}

tresult CmTime::getMinutes (int32& out)
{
	out = minutes ();
	return kResultOk;
}

tresult CmTime::getSeconds (int32& out)
{
	out = seconds ();
	return kResultOk;
}

// Has its own name because setNow () already exists with another return type, and C++ cannot
// overload on that alone.
tresult CmTime::setNowSlot ()
{
	setNow ();
	return kResultOk;
}

tresult CmTime::getDate (FUnknown* date)
{
	// Null, a foreign object and an object of another class all end as a null target here, before
	// anything is changed.
	CmDate* target = FCast<CmDate> (asCmObject (date));
	if (!target)
		return kInvalidArgument;
	target->setDayNumber (toDate ().getDayNumber ());
	return kResultOk;
}

int32 CmTime::hours () const
{
	// For 47045 this gives 13, and the next two readers give 4 and 5. The correction is a whole
	// hour, so it can change the hour and the date but not minutes or seconds.
	return int32 (localValue () % kSecondsPerDay / 3600);
}

int32 CmTime::minutes () const
{
	return int32 (localValue () % kSecondsPerDay % 3600 / 60);
}

int32 CmTime::seconds () const
{
	return int32 (localValue () % kSecondsPerDay % 3600 % 60);
}

CmTime& CmTime::setNow ()
{
	// The clock reading already contains any daylight-saving hour. Below 86400 it counts as 1
	// January 1901, outside the period, so the readers don't add a second one.
	value = localTimeOfDayNow ();
	return *this;
}

CmDate CmTime::toDate () const
{
	return CmDate (localValue () / kSecondsPerDay + CmDate::kDayNumber1901);
}

bool CmTime::formatLocalized (String& out, bool mediumStyle) const
{
	// Emptied first, so a failed format leaves an empty text and not the old one.
	out.assign (emptyWideText);
	// Only the clock fields are shown, so the day they are placed on is any.
	char16 text[256];
	int32 length = SysLocale::formatDateTime (2001, 1, 1, hours (), minutes (), seconds (), SysLocale::kNone,
	                                          mediumStyle ? SysLocale::kMedium : SysLocale::kShort, text, 256);
	if (length < 0)
		return false;
	out.assign (text, length);
	return true;
}

bool CmTime::parseLocalized (const String& text)
{
	for (int32 style : {SysLocale::kFull, SysLocale::kLong, SysLocale::kMedium, SysLocale::kShort})
	{
		SysLocale::DateTimeFields f;
		if (!SysLocale::parseDateTime (text.text16 (), text.length (), SysLocale::kNone, style, f))
			continue;
		// This day stands for a text without a date: only the clock time is stored, with no
		// correction.
		if (f.year == 1970 && f.month == 1 && f.day == 1)
		{
			value = clockSeconds (f.hours, f.minutes, f.seconds);
			return true;
		}
		// The first style that reads the text decides: if its date is refused, no further style is
		// tried.
		return fromLocalClock (*this, CmDate (f.day, f.month, f.year), f.hours, f.minutes, f.seconds);
	}
	return false;
}

void CmTime::toDurationText (String& out, bool coarse) const
{
	// formatDuration replaces its target, so appending needs a string in between. It gets the
	// stored value, since a duration has no daylight-saving hour.
	String words;
	formatDuration (words, value, coarse);
	out.append (words);
}

void CmTime::setDurationText (String& out, bool coarse) const
{
	formatDuration (out, value, coarse);
}

uint32 CmTime::localValue () const
{
	return isDaylightSaving (value) ? value + kDaylightHour : value;
}

// Under EST5EDT a local 12:00 on 15 July 2010 is stored as 11:00; in January nothing is taken off.
uint32 CmTime::toStandardTime (uint32 local)
{
	return isDaylightSaving (local) ? local - kDaylightHour : local;
}

bool CmTime::isDaylightSaving (uint32 s)
{
	if (!zoneKeepsDaylightSaving ())
		return false;
	const int32 year = CmDate (int32 (s / kSecondsPerDay), 0).year ();
	// The start belongs to the period, the end does not. The limits are compared by their stored
	// values, because their readers would call this function again.
	if (s < daylightSavingStart (year).value)
		return false;
	return s < daylightSavingEnd (year).value;
}

CmTime CmTime::daylightSavingStart (int32 year)
{
	const char16* sunday = wide ("Sunday");
	if (year == 1974)
		return standardTimeOn (CmDate (6, wide ("January"), 1974), 2);
	if (year == 1975)
		return standardTimeOn (CmDate (23, wide ("February"), 1975), 2);
	if (year <= 1986)
		return standardTimeOn (CmDate (CmDate (30, wide ("April"), year), sunday), 2);
	// The search finds a Sunday strictly before the given day. In 2010 it gives 28 March and so 4
	// April; in 2024, when 31 March is itself a Sunday, it gives 24 March and so 31 March.
	CmDate start (CmDate (31, wide ("March"), year), sunday);
	start.setDayNumber (start.getDayNumber () + 7);
	return standardTimeOn (start, 2);
}

CmTime CmTime::daylightSavingEnd (int32 year)
{
	// 1:00 standard time is the moment when daylight-saving clocks show 2:00. In 2010, 31 October
	// is itself a Sunday, so the period ends on the 24th.
	return standardTimeOn (CmDate (CmDate (31, wide ("October"), year), wide ("Sunday")), 1);
}

bool CmTime::isEqual (const CmObject* other) const
{
	const CmTime* time = FCast<CmTime> (other);
	return time ? time->value == value : CmObject::isEqual (other);
}

int32 CmTime::compare (const CmObject* other) const
{
	const CmTime* time = FCast<CmTime> (other);
	return time ? DateTimeValue::compare (value, time->value) : CmObject::compare (other);
}

uint32 CmTime::hash (uint32 size) const
{
	return DateTimeValue::hash (value, size);
}

bool CmTime::store (FArchive& archive)
{
	return DateTimeValue::store (archive, value);
}

bool CmTime::load (FArchive& archive)
{
	return DateTimeValue::load (archive, value);
}

bool CmTime::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Seconds", value);
	return true;
}

bool CmTime::loadAttributes (FAttributes& attributes)
{
	return attributes.getInt32 ("Seconds", value);
}
