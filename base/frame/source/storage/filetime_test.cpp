#include "storage/filetime.h"

#include "objects/cmdate.h"
#include "objects/cmtime.h"
#include "vdtest/timezone.h"

#include <gtest/gtest.h>

#include <cstdint>

// A UTC instant becomes the local clock time and day of the system time zone.
TEST (CatalogDateToTime, UtcInstantsBecomeLocalTimes)
{
	struct Case
	{
		const char* zone;
		int64 utcSeconds;
		int32 day, month, year, hours, minutes, seconds;
	};
	const Case cases[] = {
	    {"UTC0", 0, 1, 1, 1970, 0, 0, 0},
	    {"UTC0", -2177452800, 1, 1, 1901, 0, 0, 0},
	    {"EST5EDT", 1279211405, 15, 7, 2010, 12, 30, 5}, // summer: UTC-4
	    {"EST5EDT", 1263556800, 15, 1, 2010, 7, 0, 0},   // winter: UTC-5
	    {"CET-1CEST", 946683000, 1, 1, 2000, 0, 30, 0},  // the day after in local time
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.zone << " " << c.utcSeconds);
		vdtest::TimeZone tz (c.zone);
		CmTime out;
		ASSERT_TRUE (catalogDateToTime (out, FileTime {c.utcSeconds, 999999999}));
		EXPECT_EQ (out.hours (), c.hours);
		EXPECT_EQ (out.minutes (), c.minutes);
		EXPECT_EQ (out.seconds (), c.seconds);
		EXPECT_EQ (out.toDate ().getDayNumber (), CmDate (c.day, c.month, c.year).getDayNumber ());
		// Stored as the local clock time in standard time.
		CmTime expected (CmDate (c.day, c.month, c.year), c.hours, c.minutes, c.seconds);
		EXPECT_EQ (out.getValue (), expected.getValue ());
	}
}

TEST (CatalogDateToTime, InstantsCmTimeCannotHoldAreRefused)
{
	vdtest::TimeZone tz ("UTC0");
	CmTime latest;
	ASSERT_TRUE (catalogDateToTime (latest, FileTime {2117514495, 0}));
	EXPECT_EQ (latest.getValue (), UINT32_MAX);

	const int64 refused[] = {2117514496, -2177452801, int64 (1) << 33, -(int64 (1) << 40), INT64_MAX, INT64_MIN};
	for (int64 seconds : refused)
	{
		SCOPED_TRACE (seconds);
		CmTime out (0, 0, 42);
		EXPECT_FALSE (catalogDateToTime (out, FileTime {seconds, 0}));
		EXPECT_EQ (out.getValue (), 42u);
	}
}
