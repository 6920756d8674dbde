#include "objects/cmdate.h"

#include "core/classfactory.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmtime.h"
#include "storage/fattributes.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/locale.h"
#include "vdtest/timezone.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <vector>

namespace {

// Julian day number of a civil date by the standard library's calendar.
uint32 referenceDayNumber (const std::chrono::year_month_day& ymd)
{
	return uint32 (std::chrono::sys_days (ymd).time_since_epoch ().count () + 2440588);
}

std::u16string dateText (const char16* chars)
{
	return chars ? std::u16string (chars) : std::u16string (u"<null>");
}

} // namespace

TEST (CmDate, DayNumbersOfDates)
{
	struct Case
	{
		int32 day, month, year;
		uint32 expected;
	};
	const Case cases[] = {
	    {1, 1, 1901, 2415386},  {1, 1, 2000, 2451545},  {29, 2, 2000, 2451604}, {31, 12, 1999, 2451544},
	    {15, 10, 1582, 2299161}, {7, 2, 2037, 2465097},  {31, 12, 9999, 5373484}, {1, 3, 100, 1757644},
	    // Two-digit years are 1900 + year.
	    {29, 2, 4, 2416540}, {31, 12, 99, 2451544}, {1, 1, 1, 2415386},
	    // Impossible dates.
	    {29, 2, 1900, 0}, {29, 2, 0, 0}, {29, 2, 2001, 0}, {31, 4, 2000, 0}, {32, 1, 2000, 0}, {0, 1, 2000, 0},
	    {-1, 1, 2000, 0}, {1, 0, 2000, 0}, {1, 13, 2000, 0},
	    // Years the day number cannot carry: refused instead of wrapping.
	    {1, 1, 3000000, 0}, {1, 1, -1901, 0}, {1, 1, -100000, 0}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.day << "." << c.month << "." << c.year);
		EXPECT_EQ (CmDate::dayNumberOf (c.day, c.month, c.year), c.expected);
		EXPECT_EQ (CmDate (c.day, c.month, c.year).getDayNumber (), c.expected);
		EXPECT_EQ (CmDate::isValidDate (c.day, c.month, c.year), c.expected != 0);
	}
	EXPECT_EQ (CmDate::kDayNumber1901, CmDate::dayNumberOf (1, 1, 1901));
}

// Every day from 1800 to 2200 and a sample up to year 9999 agree with the
// standard library's calendar, both ways, with the weekday.
TEST (CmDate, ConversionsAgreeWithTheCivilCalendar)
{
	using namespace std::chrono;
	const uint32 first = CmDate::dayNumberOf (1, 1, 1800);
	const uint32 everyDayUntil = CmDate::dayNumberOf (1, 1, 2200);
	const uint32 last = CmDate::dayNumberOf (31, 12, 9999);
	for (uint32 n = first; n <= last; n += n < everyDayUntil ? 1 : 37)
	{
		const year_month_day ymd {sys_days {days {int64 (n) - 2440588}}};
		CmDate date (n);
		int32 day = 0, month = 0, year = 0;
		ASSERT_EQ (date.getDate (month, day, year), int32 (unsigned (ymd.month ())));
		ASSERT_EQ (day, int32 (unsigned (ymd.day ())));
		ASSERT_EQ (year, int32 (ymd.year ())) << n;
		ASSERT_EQ (CmDate::dayNumberOf (day, month, year), n);
		ASSERT_EQ (referenceDayNumber (ymd), n);
		ASSERT_EQ (date.dayOfWeek (), int32 (weekday (sys_days (ymd)).iso_encoding ()));
		ASSERT_EQ (date.isLeapYear (), ymd.year ().is_leap ());
		ASSERT_EQ (date.dayOfYear (), int32 ((sys_days (ymd) - sys_days (ymd.year () / January / 1)).count () + 1));
		ASSERT_EQ (CmDate (date.dayOfYear (), year).getDayNumber (), n);
	}
}

// The latest date the day number carries converts both ways; the next is
// refused rather than wrapped.
TEST (CmDate, LatestRepresentableDate)
{
	const uint32 latest = uint32 ((uint64 (UINT32_MAX) + 6884477u) / 4u);
	int32 day = 0, month = 0, year = 0;
	CmDate (latest).getDate (month, day, year);
	EXPECT_GT (year, 2900000);
	EXPECT_EQ (CmDate::dayNumberOf (day, month, year), latest);
	const bool lastOfMonth = day == CmDate::daysInMonth (month, year);
	const uint32 next = lastOfMonth ? CmDate::dayNumberOf (1, month % 12 + 1, month == 12 ? year + 1 : year)
	                                : CmDate::dayNumberOf (day + 1, month, year);
	EXPECT_EQ (next, 0u);
}

TEST (CmDate, YearsDaysOfYearAndMonthStarts)
{
	EXPECT_EQ (CmDate (31, 12, 2000).dayOfYear (), 366);
	EXPECT_EQ (CmDate (31, 12, 2001).dayOfYear (), 365);
	EXPECT_EQ (CmDate (1, 1, 2001).dayOfYear (), 1);
	EXPECT_EQ (CmDate (2000, 2000).getDayNumber (), CmDate (1, 1, 2000).getDayNumber () + 1999);

	// Year 0 counts days from 1 January 1901 (0 is that day); years 1 to 100
	// are 1901 to 2000.
	EXPECT_EQ (CmDate (0, 0).getDayNumber (), CmDate::kDayNumber1901);
	EXPECT_EQ (CmDate (365, 0).getDayNumber (), CmDate (1, 1, 1902).getDayNumber ());
	EXPECT_EQ (CmDate (60, 100).getDayNumber (), CmDate (29, 2, 2000).getDayNumber ());
	EXPECT_EQ (CmDate (1, 4).getDayNumber (), CmDate (1, 1, 1904).getDayNumber ());

	struct MonthStart
	{
		int32 year, month, expected;
	};
	const MonthStart starts[] = {{2000, 3, 61}, {2001, 3, 60}, {2000, 1, 1}, {2000, 2, 32},
	                             {2000, 12, 336}, {2001, 12, 335}, {2000, 0, 0}, {2000, 13, 0}};
	for (const MonthStart& s : starts)
	{
		SCOPED_TRACE (testing::Message () << s.year << "/" << s.month);
		EXPECT_EQ (CmDate (15, 6, s.year).firstDayOfMonth (s.month), s.expected);
	}
	EXPECT_EQ (CmDate (20, 3, 2000).firstDayOfOwnMonth (), 61);

	EXPECT_TRUE (CmDate::isLeapYear (2000));
	EXPECT_TRUE (CmDate::isLeapYear (0)); // as given: no two-digit rule here
	EXPECT_FALSE (CmDate::isLeapYear (1900));
	EXPECT_FALSE (CmDate::isLeapYear (2001));
	EXPECT_EQ (CmDate::daysInMonth (2, 2000), 29);
	EXPECT_EQ (CmDate::daysInMonth (2, 1900), 28);
	EXPECT_EQ (CmDate::daysInMonth (4, 2001), 30);
	EXPECT_EQ (CmDate::daysInMonth (13, 2001), 0);
}

TEST (CmDate, NearestWeekdayStrictlyBefore)
{
	const CmDate saturday (1, 1, 2000);
	ASSERT_EQ (saturday.dayOfWeek (), 6);
	struct Case
	{
		int32 weekday;
		uint32 expected;
	};
	const Case cases[] = {
	    {6, CmDate::dayNumberOf (25, 12, 1999)}, // same weekday: a week earlier
	    {5, CmDate::dayNumberOf (31, 12, 1999)}, {7, CmDate::dayNumberOf (26, 12, 1999)},
	    {1, CmDate::dayNumberOf (27, 12, 1999)}, {0, 0}, {8, 0}, {-1, 0}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.weekday);
		EXPECT_EQ (CmDate (saturday, c.weekday).getDayNumber (), c.expected);
	}
	const CmDate monday (3, 1, 2000);
	EXPECT_EQ (CmDate (monday, 1).getDayNumber (), monday.getDayNumber () - 7);
	EXPECT_EQ (CmDate (saturday, u"sunday").getDayNumber (), CmDate::dayNumberOf (26, 12, 1999));
	EXPECT_EQ (CmDate (saturday, u"Sonntag").getDayNumber (), 0u);
}

TEST (CmDate, NamesAreRecognisedInAnyCase)
{
	EXPECT_EQ (dateText (CmDate::monthNameOf (1)), u"January");
	EXPECT_EQ (dateText (CmDate::monthNameOf (12)), u"December");
	EXPECT_EQ (CmDate::monthNameOf (0), nullptr);
	EXPECT_EQ (CmDate::monthNameOf (13), nullptr);
	EXPECT_EQ (dateText (CmDate::weekdayNameOf (7)), u"Sunday");
	EXPECT_EQ (CmDate::weekdayNameOf (8), nullptr);
	EXPECT_EQ (CmDate::monthNameOf (5), CmDate::monthNameOf (5)); // built once
	EXPECT_EQ (dateText (CmDate (1, 1, 2000).weekdayName ()), u"Saturday");
	EXPECT_EQ (dateText (CmDate (1, 9, 2000).monthName ()), u"September");

	struct Case
	{
		const char16* name;
		int32 month, weekday;
	};
	const Case cases[] = {{u"march", 3, 0},   {u"MARCH", 3, 0},     {u"mArCh", 3, 0}, {u"Mar", 0, 0},
	                      {u"Marchx", 0, 0},  {u"", 0, 0},          {nullptr, 0, 0},  {u"december", 12, 0},
	                      {u"Monday", 0, 1}, {u"SUNDAY", 0, 7}, {u"Sun", 0, 0}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << (c.name ? c.month * 10 + c.weekday : -1));
		EXPECT_EQ (CmDate::monthFromName (c.name), c.month);
		EXPECT_EQ (CmDate::weekdayFromName (c.name), c.weekday);
	}
	EXPECT_EQ (CmDate (29, u"february", 2000).getDayNumber (), 2451604u);
	EXPECT_EQ (CmDate (1, u"Febr", 2000).getDayNumber (), 0u);
}

TEST (CmDate, SettersAndTheirFailureRules)
{
	enum Op
	{
		kDay,
		kMonth,
		kYear
	};
	struct Case
	{
		uint32 start;
		Op op;
		int32 argument;
		tresult result;
		uint32 expected;
	};
	const uint32 april15 = CmDate::dayNumberOf (15, 4, 2001);
	const uint32 jan31 = CmDate::dayNumberOf (31, 1, 2001);
	const uint32 leapDay = CmDate::dayNumberOf (29, 2, 2000);
	const Case cases[] = {
	    {april15, kDay, 31, kResultFalse, april15},
	    {april15, kDay, 0, kResultFalse, april15},
	    {april15, kDay, -3, kResultFalse, april15},
	    {april15, kDay, 30, kResultOk, CmDate::dayNumberOf (30, 4, 2001)},
	    {jan31, kMonth, 2, kResultOk, 0}, // a day the month lacks: no date, still success
	    {jan31, kMonth, 3, kResultOk, CmDate::dayNumberOf (31, 3, 2001)},
	    {jan31, kMonth, 0, kResultFalse, jan31},
	    {jan31, kMonth, 13, kResultFalse, jan31},
	    {leapDay, kYear, 2001, kResultFalse, leapDay},
	    {leapDay, kYear, 2004, kResultOk, CmDate::dayNumberOf (29, 2, 2004)},
	    {leapDay, kYear, 4, kResultOk, CmDate::dayNumberOf (29, 2, 1904)},
	    {0, kYear, 2000, kResultFalse, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.start << " op " << int (c.op) << " " << c.argument);
		CmDate date (c.start);
		IDateModifier* face = &date;
		tresult result = c.op == kDay ? face->setDay (c.argument)
		                 : c.op == kMonth ? face->setMonth (c.argument)
		                                  : face->setYear (c.argument);
		EXPECT_EQ (result, c.result);
		EXPECT_EQ (date.getDayNumber (), c.expected);
	}
}

TEST (CmDate, TodayAndFormatThroughTheInterface)
{
	auto localDayNumber = [] {
		time_t now = time (nullptr);
		struct tm local;
		localtime_r (&now, &local);
		return CmDate::dayNumberOf (local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
	};
	const uint32 before = localDayNumber ();
	CmDate date;
	IDate* face = &date;
	EXPECT_EQ (face->setToday (), kResultOk);
	const uint32 after = localDayNumber ();
	EXPECT_TRUE (date.getDayNumber () == before || date.getDayNumber () == after);
	int32 day = 0, month = 0, year = 0;
	EXPECT_EQ (face->getDay (day), kResultOk);
	EXPECT_EQ (face->getMonth (month), kResultOk);
	EXPECT_EQ (face->getYear (year), kResultOk);
	EXPECT_EQ (CmDate::dayNumberOf (day, month, year), date.getDayNumber ());

	char16 buffer[128] = {u'x', u'y', 0};
	EXPECT_EQ (face->format (1, buffer), kResultOk);
	EXPECT_NE (buffer[0], 0);
	EXPECT_EQ (face->format (1, nullptr), kResultFalse);
}

TEST (CmDate, InterfacesAndClassRecords)
{
	CmDate date (1, 1, 2000);
	void* viaDate = nullptr;
	void* viaModifier = nullptr;
	ASSERT_EQ (date.queryInterface (IDate::iid, &viaDate), kResultOk);
	ASSERT_EQ (date.queryInterface (IDateModifier::iid, &viaModifier), kResultOk);
	EXPECT_EQ (viaDate, viaModifier);
	EXPECT_EQ (viaDate, static_cast<IDateModifier*> (&date));
	static_cast<IDateModifier*> (viaDate)->release ();
	static_cast<IDateModifier*> (viaModifier)->release ();

	ClassFactory* factory = ClassFactory::instance ();
	auto byName = IPtr<FObject>::adopt (factory->createObject ("CmDate"));
	ASSERT_NE (byName, nullptr);
	EXPECT_EQ (FCast<CmDate> (byName.get ())->getDayNumber (), 0u);
	EXPECT_TRUE (byName->isTypeOf ("CmObject", true));

	for (const FUID* id : {&IDate::iid, &IDateModifier::iid})
	{
		FUnknown* created = factory->createInstance (id->toTUID ());
		ASSERT_NE (created, nullptr);
		auto* modifier = static_cast<IDateModifier*> (created);
		EXPECT_EQ (modifier->setMonth (5), kResultOk); // the day number 0 stays no date
		void* asObject = nullptr;
		ASSERT_EQ (created->queryInterface (FObject::iid, &asObject), kResultOk);
		auto* object = static_cast<FObject*> (asObject);
		ASSERT_NE (FCast<CmDate> (object), nullptr);
		object->release ();
		EXPECT_EQ (created->release (), 0u);
	}
}

TEST (CmDate, ValueIdentityAndArchiving)
{
	CmDate a (2451545u), same (2451545u), later (2451546u), high (0x80000001u);
	EXPECT_TRUE (a.isEqual (&same));
	EXPECT_FALSE (a.isEqual (&later));
	EXPECT_EQ (a.compare (&same), 0);
	EXPECT_EQ (a.compare (&later), -1);
	EXPECT_EQ (later.compare (&a), 1);
	EXPECT_EQ (high.compare (&a), 1); // unsigned
	EXPECT_EQ (a.hash (1000), 545u);
	EXPECT_EQ (a.hash (0), 0u);
	CmTime notADate;
	EXPECT_FALSE (a.isEqual (&notADate));
	EXPECT_EQ (a.compare (&notADate), a.CmObject::compare (&notADate));
	auto copy = IPtr<CmDate>::adopt (a.clone ());
	EXPECT_EQ (copy->getDayNumber (), 2451545u);

	struct Case
	{
		int16 order;
		std::vector<uint8> bytes;
	};
	const Case cases[] = {{kBigEndian, {0x00, 0x25, 0x68, 0x59}}, {kLittleEndian, {0x59, 0x68, 0x25, 0x00}}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.order);
		bool ok = false;
		EXPECT_EQ (vdtest::storeBody (a, c.order, &ok), c.bytes);
		EXPECT_TRUE (ok);
		CmDate loaded;
		ASSERT_TRUE (vdtest::loadBody (loaded, c.bytes, c.order));
		EXPECT_TRUE (loaded.isEqual (&a));
	}
	CmDate shortRead (7u);
	EXPECT_FALSE (vdtest::loadBody (shortRead, {1, 2, 3}));
	EXPECT_EQ (shortRead.getDayNumber (), 7u);

	auto attributes = IPtr<FAttributes>::adopt (new FAttributes);
	EXPECT_TRUE (a.storeAttributes (*attributes));
	EXPECT_EQ (attributes->getInt64Value ("Julian"), 2451545);
	CmDate fromAttributes;
	EXPECT_TRUE (fromAttributes.loadAttributes (*attributes));
	EXPECT_EQ (fromAttributes.getDayNumber (), 2451545u);
	attributes->removeAttribute ("Julian");
	CmDate missing (7u);
	EXPECT_FALSE (missing.loadAttributes (*attributes));
	EXPECT_EQ (missing.getDayNumber (), 7u);
}

TEST (CmDate, FormatsAndParsesInTheUsersLocale)
{
	vdtest::TimeZone zone ("America/Sao_Paulo"); // once skipped midnight on some days
	struct Case
	{
		const char* locale;
		int32 style;
		const char* expected;
	} cases[] = {{"en_US", 0, "1/2/01"},     {"en_US", 1, "Jan 2, 2001"},   {"en_US", 2, "January 2, 2001"},
	             {"de_DE", 0, "02.01.01"},   {"de_DE", 1, "02.01.2001"},    {"de_DE", 2, "2. Januar 2001"},
	             {"fr_FR", 5, "02/01/2001"}, {"C", 0, "1/2/01"}};
	CmDate date (2, 1, 2001);
	for (const Case& c : cases)
	{
		vdtest::Locale locale (c.locale);
		String out ("old");
		EXPECT_TRUE (date.formatLocalized (out, c.style));
		EXPECT_EQ (vdtest::utf8 (out), c.expected) << c.locale << " " << c.style;
	}

	vdtest::Locale locale ("en_US");
	CmDate parsed;
	EXPECT_TRUE (parsed.parseLocalized (String ("10/14/07")));
	EXPECT_EQ (parsed.getDayNumber (), CmDate::dayNumberOf (14, 10, 2007));
	for (const char* bad : {"14.10.07", "2/31/07", "10/14/07 later", "", "yesterday"})
	{
		CmDate kept (7u);
		EXPECT_FALSE (kept.parseLocalized (String (bad))) << bad;
		EXPECT_EQ (kept.getDayNumber (), 7u) << bad;
	}

	char16 buffer[128];
	EXPECT_EQ (date.format (2, buffer), kResultOk);
	EXPECT_EQ (vdtest::utf8 (String (buffer)), "January 2, 2001");
	CmDate none;
	EXPECT_EQ (none.format (0, buffer), kResultFalse) << "day number 0 has no text";
	EXPECT_EQ (buffer[0], 0);
}
