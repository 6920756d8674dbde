/*
 * Checks CmTime's arithmetic, its daylight-saving rules, its faces and its stored and written
 * forms. Results depend on the C library's zone, so tests that need a particular zone install it
 * through vdtest::TimeZone before they build or read a time. Expected values come either from
 * plain numbers or from standardSeconds, which bypasses the correction under test. Refusal tests
 * start from a known value, so that an unwanted write shows as well as a wrong result.
 */
#include "objects/cmtime.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "objects/cmdate.h"
#include "core/fstring.h"
#include "vdtest/locale.h"
#include "vdtest/utf8.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/timezone.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace {

// Standard-time seconds of a date and clock time, without any correction.
uint32 standardSeconds (int32 day, int32 month, int32 year, int32 hours, int32 minutes = 0)
{
	// The false stores the clock time uncorrected, so the result is the same in every zone and can
	// serve as the expected value for corrected times.
	return CmTime (CmDate (day, month, year), hours, minutes, 0, false).getValue ();
}

// Lets a test compare a whole clock reading at once, with all three parts in the failure output's
// single check.
struct Clock
{
	int32 hours, minutes, seconds;
	bool operator== (const Clock&) const = default;
};

// Reads the time through the operations behind the face and checks them against the direct
// readers. The parts start at -1, a value no reader gives, so an operation that writes nothing is
// noticed.
Clock readers (CmTime& time)
{
	Clock clock {-1, -1, -1};
	EXPECT_EQ (time.getHours (clock.hours), kResultOk);
	EXPECT_EQ (time.getMinutes (clock.minutes), kResultOk);
	EXPECT_EQ (time.getSeconds (clock.seconds), kResultOk);
	EXPECT_EQ (clock, (Clock {time.hours (), time.minutes (), time.seconds ()}));
	return clock;
}

// UTC0 names no daylight-saving zone, so no hour is ever added there; the other two do. CmTime
// uses only that fact and computes the period by its own rule, so east or west makes no difference
// to it.
const char* const kZones[] = {"UTC0", "EST5EDT", "CET-1CEST"};

} // namespace

// Pure times of day (and values early in 1901) are never corrected.
TEST (CmTime, TimesOfDayReadAsStoredInEveryZone)
{
	for (const char* zone : kZones)
	{
		SCOPED_TRACE (zone);
		vdtest::TimeZone tz (zone);
		CmTime time (1, 2, 3);
		// 1 * 3600 + 2 * 60 + 3 = 3723.
		EXPECT_EQ (time.getValue (), 3723u);
		EXPECT_EQ (readers (time), (Clock {1, 2, 3}));

		// Hour 25 is accepted by this constructor and carries into the date part: 86400 + 3661 =
		// 90061.
		CmTime dayAfter (25, 1, 1); // one day and 1:01:01 after the reference
		EXPECT_EQ (dayAfter.getValue (), 90061u);
		EXPECT_EQ (readers (dayAfter), (Clock {1, 1, 1}));
		EXPECT_EQ (dayAfter.toDate ().getDayNumber (), CmDate (2, 1, 1901).getDayNumber ());
	}
}

// The same July value is read in each zone, then the way back is checked: from a local clock time
// to the stored value. The January time at the end shows that a zone with a rule still adds
// nothing in winter.
TEST (CmTime, DaylightSavingHourInJulyOnlyWithARule)
{
	struct Case
	{
		const char* zone;
		int32 hours;
	};
	const Case cases[] = {{"UTC0", 12}, {"EST5EDT", 13}, {"CET-1CEST", 13}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.zone);
		vdtest::TimeZone tz (c.zone);
		// Stored as 12:30:05 standard time in each zone, so only the reading may differ: 12
		// without a rule, 13 with one.
		CmTime july (CmDate (15, 7, 2010), 12, 30, 5, false);
		EXPECT_EQ (readers (july), (Clock {c.hours, 30, 5}));
		EXPECT_EQ (july.rawHours (), 12);
		EXPECT_EQ (july.rawMinutes (), 30);
		EXPECT_EQ (july.rawSeconds (), 5);
		// The correction expected in this zone, taken from the hour in the table; it is used in
		// both directions below.
		const uint32 hourAdded = c.hours == 13 ? 3600u : 0u;
		EXPECT_EQ (CmTime::localCopy (july).getValue (), july.getValue () + hourAdded);

		// A local clock time is stored in standard time and reads back as given.
		CmTime local (CmDate (15, 7, 2010), 12, 30, 5);
		// The same clock time, now meant as local: with a rule 12:30:05 is stored as 11:30:05, one
		// hour below july.
		EXPECT_EQ (local.getValue (), july.getValue () - hourAdded);
		EXPECT_EQ (readers (local), (Clock {12, 30, 5}));
		// The hour is added when local is read and taken off again for the new date, so exactly
		// one day remains between the two values.
		CmTime combined (CmDate (16, 7, 2010), local);
		EXPECT_EQ (combined.getValue (), local.getValue () + CmTime::kSecondsPerDay);

		CmTime january (CmDate (15, 1, 2010), 12, 0, 0);
		EXPECT_EQ (january.hours (), 12);
		EXPECT_EQ (january.rawHours (), 12);
	}
}

// Period boundaries: start at 2:00 and end at 1:00 standard time on the
// computed Sundays; 1974 and 1975 have their own start dates.
TEST (CmTime, DaylightSavingPeriodBoundaries)
{
	// The zone must have a rule, or isDaylightSaving would be false for every second tested in the
	// loop.
	vdtest::TimeZone tz ("EST5EDT");
	struct Case
	{
		int32 year;
		uint32 start, end;
	};
	// Each row takes another path: 2010 and 2024 use the March rule, with 31 March on a Wednesday
	// and on a Sunday; 1980 uses the April rule; 1975 and 1974 have fixed starts. The end follows
	// one rule in all of them.
	const Case cases[] = {
	    {2010, standardSeconds (4, 4, 2010, 2), standardSeconds (24, 10, 2010, 1)},
	    {2024, standardSeconds (31, 3, 2024, 2), standardSeconds (27, 10, 2024, 1)},
	    {1980, standardSeconds (27, 4, 1980, 2), standardSeconds (26, 10, 1980, 1)},
	    {1975, standardSeconds (23, 2, 1975, 2), standardSeconds (26, 10, 1975, 1)},
	    {1974, standardSeconds (6, 1, 1974, 2), standardSeconds (27, 10, 1974, 1)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.year);
		EXPECT_EQ (CmTime::daylightSavingStart (c.year).getValue (), c.start);
		EXPECT_EQ (CmTime::daylightSavingEnd (c.year).getValue (), c.end);
		// The four checks sit one second apart on both sides of each limit: the start second is
		// inside, the end second is already outside.
		EXPECT_FALSE (CmTime::isDaylightSaving (c.start - 1));
		EXPECT_TRUE (CmTime::isDaylightSaving (c.start));
		EXPECT_TRUE (CmTime::isDaylightSaving (c.end - 1));
		EXPECT_FALSE (CmTime::isDaylightSaving (c.end));
	}
	// The very second that was inside the period a moment ago is outside once the zone has no
	// rule.
	tz.set ("UTC0");
	EXPECT_FALSE (CmTime::isDaylightSaving (cases[0].start));
}

// Conversions from outside dates refuse what the unsigned count from 1901
// cannot hold instead of wrapping into another date.
TEST (CmTime, LocalClockConversionRefusesDatesOutOfRange)
{
	// Without a rule no hour is taken off, so the expected values are the plain sums.
	vdtest::TimeZone tz ("UTC0");
	struct Case
	{
		CmDate date;
		int32 hours, minutes, seconds;
		bool ok;
		uint32 expected;
	};
	// The second row is the largest count that fits, 49710 days and 23295 seconds, and the fourth
	// is one second more. The rows after it fail by date, then by one bad clock part each.
	const Case cases[] = {
	    {CmDate (1, 1, 1901), 0, 0, 0, true, 0},
	    {CmDate (6, 2, 2037), 6, 28, 15, true, UINT32_MAX},
	    {CmDate (2, 1, 1901), 1, 1, 1, true, 90061},
	    {CmDate (6, 2, 2037), 6, 28, 16, false, 0},
	    {CmDate (7, 2, 2037), 0, 0, 0, false, 0},
	    {CmDate (1, 1, 2100), 0, 0, 0, false, 0},
	    {CmDate (31, 12, 1900), 23, 59, 59, false, 0},
	    {CmDate (31, 2, 2000), 0, 0, 0, false, 0}, // no date (day number 0)
	    {CmDate (1, 1, 2000), 24, 0, 0, false, 0},
	    {CmDate (1, 1, 2000), 0, -1, 0, false, 0},
	    {CmDate (1, 1, 2000), 0, 0, 61, false, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.date.getDayNumber () << " " << c.hours << ":" << c.minutes << ":"
		                                  << c.seconds);
		CmTime out;
		// A mark that no row expects as its result: it must still be there after a refusal.
		out.setValue (77);
		EXPECT_EQ (CmTime::fromLocalClock (out, c.date, c.hours, c.minutes, c.seconds), c.ok);
		EXPECT_EQ (out.getValue (), c.ok ? c.expected : 77u);
	}

	// In a zone with a rule the local clock is taken back to standard time.
	tz.set ("EST5EDT");
	CmTime summer;
	ASSERT_TRUE (CmTime::fromLocalClock (summer, CmDate (15, 7, 2010), 12, 0, 0));
	// Noon on the summer clock is 11:00 in standard time.
	EXPECT_EQ (summer.getValue (), standardSeconds (15, 7, 2010, 11));
}

TEST (CmTime, GetDateAcceptsOnlyADate)
{
	vdtest::TimeZone tz ("EST5EDT");
	// 23:30 standard time in July reads as 0:30 on the next day.
	CmTime lateJuly (CmDate (15, 7, 2010), 23, 30, 0, false);
	EXPECT_EQ (lateJuly.toDate ().getDayNumber (), CmDate (16, 7, 2010).getDayNumber ());

	// The calls below go through the face, as a component would make them.
	ITime* face = lateJuly.asITime ();
	// Starts on another day, so the change to 16 July can be seen.
	CmDate date (5u);
	// Passed as one of the date's other interfaces, which shows that getDate finds the object
	// behind whichever one it is given.
	EXPECT_EQ (face->getDate (static_cast<IDateModifier*> (&date)), kResultOk);
	EXPECT_EQ (date.getDayNumber (), CmDate (16, 7, 2010).getDayNumber ());

	CmString notADate ("text");
	CmTime otherTime;
	EXPECT_EQ (face->getDate (static_cast<FObject*> (&notADate)), kInvalidArgument);
	// Another CmTime is a valid object but no date: it is refused and, as the next check shows,
	// not changed.
	EXPECT_EQ (face->getDate (&otherTime), kInvalidArgument);
	EXPECT_EQ (otherTime.getValue (), 0u);
	EXPECT_EQ (face->getDate (nullptr), kInvalidArgument);
	EXPECT_EQ (date.getDayNumber (), CmDate (16, 7, 2010).getDayNumber ());
}

TEST (CmTime, SetNowGivesTheLocalTimeOfDay)
{
	// Reads the clock without CmTime's help. It has to stand above the variable named time, which
	// hides the C function of that name from there on.
	auto localNow = [] {
		time_t now = time (nullptr);
		struct tm local;
		localtime_r (&now, &local);
		return uint32 (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
	};
	// Starts with a date, so that the check below 86400 proves setNow has dropped it.
	CmTime time (CmDate (15, 7, 2010), 12, 0, 0, false);
	// The reading must lie between two others taken around it. If midnight passes, before may be
	// 86399 and after 1; then a value from 86399 up or one up to 1 is accepted.
	const uint32 before = localNow ();
	EXPECT_EQ (time.asITime ()->setNow (), kResultOk);
	const uint32 after = localNow ();
	EXPECT_LT (time.getValue (), CmTime::kSecondsPerDay);
	// Allows for midnight passing between the readings.
	EXPECT_TRUE (before <= after ? time.getValue () >= before && time.getValue () <= after
	                             : time.getValue () >= before || time.getValue () <= after);
	EXPECT_EQ (&time.setNow (), &time);
}

TEST (CmTime, ValueIdentityAndUnsignedOrder)
{
	CmTime small (0, 0, 5), same (0, 0, 5), large;
	// The top bit is set: as a signed number this would be negative and sort before small, so the
	// two order checks below need an unsigned comparison.
	large.setValue (0x80000001u);
	EXPECT_TRUE (small.isEqual (&same));
	EXPECT_FALSE (small.isEqual (&large));
	EXPECT_EQ (small.compare (&same), 0);
	EXPECT_EQ (large.compare (&small), 1);
	EXPECT_EQ (small.compare (&large), -1);
	EXPECT_EQ (large.hash (10), 0x80000001u % 10);
	// Size 0 must be caught before the modulo, which would divide by zero.
	EXPECT_EQ (large.hash (0), 0u);
	CmDate notATime (5u);
	EXPECT_FALSE (small.isEqual (&notATime));
	// A date is no time, so the result has to be the one the base class gives for the same two
	// objects.
	EXPECT_EQ (small.compare (&notATime), small.CmObject::compare (&notATime));

	// clone hands over a new reference, which adopt takes without adding another.
	auto copy = IPtr<CmTime>::adopt (large.clone ());
	EXPECT_EQ (copy->getValue (), 0x80000001u);
	// The copy's face belongs to the copy.
	int32 hours = -1;
	// The copy gets a value of its own, 2:00. A face still tied to large would answer 3, the hour
	// of 0x80000001.
	copy->setValue (7200);
	EXPECT_EQ (copy->asITime ()->getHours (hours), kResultOk);
	EXPECT_EQ (hours, 2);
}

TEST (CmTime, InterfaceFaceAndClassRecords)
{
	ClassFactory* factory = ClassFactory::instance ();
	// Creation by name gives the object itself, and a new time starts at 0.
	auto byName = IPtr<FObject>::adopt (factory->createObject ("CmTime"));
	ASSERT_NE (byName, nullptr);
	EXPECT_EQ (FCast<CmTime> (byName.get ())->getValue (), 0u);
	EXPECT_TRUE (byName->isTypeOf ("CmObject", true));

	FUnknown* created = factory->createInstance (ITime::iid.toTUID ());
	ASSERT_NE (created, nullptr);
	// The cast holds because the interface record returns the ITime face; a record that returned
	// the object would break it.
	auto* time = static_cast<ITime*> (created);
	int32 hours = -1;
	EXPECT_EQ (time->getHours (hours), kResultOk);
	EXPECT_EQ (hours, 0);
	void* again = nullptr;
	ASSERT_EQ (created->queryInterface (ITime::iid, &again), kResultOk);
	// Asking the face for its own interface must give the same pointer again, not a second face.
	EXPECT_EQ (again, created);
	void* asObject = nullptr;
	ASSERT_EQ (created->queryInterface (FObject::iid, &asObject), kResultOk);
	ASSERT_NE (FCast<CmTime> (static_cast<FObject*> (asObject)), nullptr);
	// Creation and two queryInterface calls make three references. They are given back through
	// different pointers, yet count down 2, 1, 0, since object and face share one counter. The
	// last release ends the object, so nothing may use it afterwards.
	EXPECT_EQ (static_cast<FObject*> (asObject)->release (), 2u);
	EXPECT_EQ (time->release (), 1u);
	EXPECT_EQ (created->release (), 0u);
}

TEST (CmTime, ArchiveForms)
{
	CmTime time;
	time.setValue (0x12345678u);
	struct Case
	{
		int16 order;
		std::vector<uint8> bytes;
	};
	// The four bytes differ from each other, so a wrong byte order cannot pass unnoticed.
	const Case cases[] = {{kBigEndian, {0x12, 0x34, 0x56, 0x78}}, {kLittleEndian, {0x78, 0x56, 0x34, 0x12}}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.order);
		bool ok = false;
		EXPECT_EQ (vdtest::storeBody (time, c.order, &ok), c.bytes);
		EXPECT_TRUE (ok);
		CmTime loaded;
		ASSERT_TRUE (vdtest::loadBody (loaded, c.bytes, c.order));
		EXPECT_EQ (loaded.getValue (), 0x12345678u);
	}
	// Two bytes are too few for the 32-bit count: the load fails and the 9 must survive.
	CmTime shortRead (0, 0, 9);
	EXPECT_FALSE (vdtest::loadBody (shortRead, {1, 2}));
	EXPECT_EQ (shortRead.getValue (), 9u);

	// Values past 2^31 (every time after January 1969) survive the attribute
	// form, and the signed 32-bit form of the same value reads back alike.
	auto attributes = IPtr<FAttributes>::adopt (new FAttributes);
	CmTime late;
	late.setValue (0xF0000000u);
	EXPECT_TRUE (late.storeAttributes (*attributes));
	CmTime loaded;
	EXPECT_TRUE (loaded.loadAttributes (*attributes));
	EXPECT_EQ (loaded.getValue (), 0xF0000000u);
	// As a signed number this is -268435456; modulo 2^32 it is 4026531840 again, which is
	// 0xF0000000.
	attributes->setInt ("Seconds", int32 (0xF0000000u));
	CmTime fromSigned;
	EXPECT_TRUE (fromSigned.loadAttributes (*attributes));
	EXPECT_EQ (fromSigned.getValue (), 0xF0000000u);
	attributes->removeAttribute ("Seconds");
	// With the attribute gone the load reports false and leaves the value alone.
	CmTime missing (0, 0, 9);
	EXPECT_FALSE (missing.loadAttributes (*attributes));
	EXPECT_EQ (missing.getValue (), 9u);
}

TEST (CmTime, FormatsAndParsesTimesInTheUsersLocale)
{
	// Needed for the text with a zone name further down; the plain times of day read the same in
	// every zone.
	vdtest::TimeZone zone ("Europe/Berlin");
	CmTime afternoon (13, 4, 5);
	struct Case
	{
		const char* locale;
		bool medium;
		const char* expected;
	} cases[] = {{"en_US", true, "1:04:05\u202fPM"}, {"en_US", false, "1:04\u202fPM"},
	             {"de_DE", true, "13:04:05"},        {"de_DE", false, "13:04"}};
	for (const Case& c : cases)
	{
		vdtest::Locale locale (c.locale);
		String out;
		EXPECT_TRUE (afternoon.formatLocalized (out, c.medium));
		EXPECT_EQ (vdtest::utf8 (out), c.expected) << c.locale << " " << c.medium;
		CmTime back;
		EXPECT_TRUE (back.parseLocalized (out)) << c.locale;
		// 13:04:05 is 47045 seconds. The short style shows no seconds, so only 47040 can come back
		// from it.
		EXPECT_EQ (back.getValue (), c.medium ? 47045u : 47040u) << c.locale;
	}

	vdtest::Locale locale ("en_US");
	CmTime typed;
	// The formatted text has a narrow no-break space here, but a user types a plain one, and both
	// must give the same time.
	EXPECT_TRUE (typed.parseLocalized (String ("1:04 PM"))) << "a plain space before the day period";
	EXPECT_EQ (typed.getValue (), 47040u);
	// A time in another zone is taken there: 12:00 UTC is 13:00 in Berlin in winter.
	EXPECT_TRUE (typed.parseLocalized (vdtest::wide ("12:00:00\u202fPM Coordinated Universal Time")));
	EXPECT_EQ (typed.getValue (), 13u * 3600);
	// No style reads this text, so the hour set here must remain.
	CmTime kept (1, 0, 0);
	EXPECT_FALSE (kept.parseLocalized (String ("noon")));
	EXPECT_EQ (kept.getValue (), 3600u);
}
