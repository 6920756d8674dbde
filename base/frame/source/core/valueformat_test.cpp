/*
 * Checks the formatters and parsers of valueformat.h, mostly with tables of inputs and expected
 * texts that sit on the borders between two forms. Each loop adds the input to its failure
 * message, so a failing row can be told from the others. Results are converted to UTF-8 before
 * they are compared. The last two tests depend on the process environment and set the locale, and
 * in one case the time zone, themselves. Duration methods of CmTime and locale functions of
 * SysLocale are covered here as well.
 */
#include "core/valueformat.h"

#include "core/fstring.h"
#include "objects/cmdate.h"
#include "objects/cmtime.h"
#include "vdtest/locale.h"
#include "vdtest/timezone.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::string text (const String& s)
{
	return vdtest::utf8 (s);
}

TEST (ValueFormat, KindsGiveTheirTexts)
{
	// The rows pin the borders: 128999 shows that bit rates are cut and not rounded, 1024 and 1025
	// lie on either side of the change from bytes to KB, and 2 to the power of 50 shows that TB is
	// the last unit.
	struct Case
	{
		int32 kind;
		int64 value;
		const char* expected;
	} cases[] = {
	    {kFormatSampleRate, 44100, "44.100 kHz"},  {kFormatBitRate, 128000, "128 kBit/s"},
	    {kFormatBitRate, 128999, "128 kBit/s"},    {kFormatBitDepth, 24, "24 bit"},
	    {kFormatBitDepth, 32, "32 bit float"},     {kFormatChannelCount, 1, "Mono"},
	    {kFormatChannelCount, 2, "Stereo"},        {kFormatChannelCount, 6, "6 Channels"},
	    {kFormatHex, 255, "FF"},                   {kFormatInteger, -5, "-5"},
	    {kFormatByteSize, 1024, "1024 Bytes"},     {kFormatByteSize, 1025, "1.00 KB"},
	    {kFormatByteSize, 1536, "1.50 KB"},        {kFormatByteSize, int64 (1) << 50, "1024.00 TB"},
	    {kFormatByteSize, 3 * 1048576, "3.00 MB"}, {kFormatDuration, 3725, "1 hour 2 minutes"},
	};
	for (const Case& c : cases)
	{
		String out;
		formatValue (out, c.value, c.kind);
		EXPECT_EQ (text (out), c.expected) << c.kind << " " << c.value;
	}
	// The text is filled beforehand, since an empty one could not show whether the call had
	// cleared it.
	String untouched ("kept");
	formatValue (untouched, 1, 99);
	EXPECT_EQ (text (untouched), "kept") << "an unknown kind leaves the text";
}

// The shorter forms of a size for narrow places: fewer decimals, rounded,
// and the unit close up; bytes keep their one form.
TEST (ValueFormat, ByteSizesHaveShorterForms)
{
	// 633897 / 1024 is about 619.04, shown with two, one and no decimals. 1048575 is one byte
	// short of 1 MB: a single division leaves 1023.999, which ends the loop and then rounds to
	// "1024 KB". Decimals of 7 and -1 are outside the range and act as 2 and 0, so 1536 bytes read
	// "1.50 KB" and "2KB". The bytes row keeps its space although spaced is false.
	const struct
	{
		double bytes;
		int32 decimals;
		bool spaced;
		const char* expected;
	} cases[] = {
	    {633897, 2, true, "619.04 KB"}, {633897, 1, true, "619.0 KB"}, {633897, 0, true, "619 KB"},
	    {633897, 0, false, "619KB"},    {1048575, 0, true, "1024 KB"}, {1536, 7, true, "1.50 KB"},
	    {1536, -1, false, "2KB"},       {1000, 0, false, "1000 Bytes"},
	};
	for (const auto& c : cases)
	{
		String out;
		formatByteSize (out, c.bytes, c.decimals, c.spaced);
		EXPECT_EQ (text (out), c.expected) << c.bytes << " " << c.decimals;
	}
}

TEST (ValueFormat, DurationsInWords)
{
	// Each row gives the full and the coarse text. 60 and 61 mark the step from seconds to
	// minutes. The rows from 86400 to 88205 stay at 24 hours, and the one with a further full hour
	// switches to a day. In the last row the zero hours and minutes are left out, not written as
	// 0.
	struct Case
	{
		uint32 seconds;
		const char* full;
		const char* coarse;
	} cases[] = {
	    {1, "1 second", "1 second"},
	    {60, "60 seconds", "60 seconds"},
	    {61, "1 minute 1 second", "1 minute 1 second"},
	    {3725, "1 hour 2 minutes 5 seconds", "1 hour 2 minutes"},
	    {86400 + 3600 + 61, "1 day 1 hour 1 minute 1 second", "1 day 1 hour"},
	    {86400 + 1800, "24 hours 30 minutes", "24 hours 30 minutes"},
	    {86400 + 1805, "24 hours 30 minutes 5 seconds", "24 hours 30 minutes"},
	    {86400, "24 hours", "24 hours"},
	    {2 * 86400 + 59, "2 days 59 seconds", "2 days"},
	};
	for (const Case& c : cases)
	{
		String full, coarse;
		formatDuration (full, c.seconds, false);
		formatDuration (coarse, c.seconds, true);
		EXPECT_EQ (text (full), c.full) << c.seconds;
		EXPECT_EQ (text (coarse), c.coarse) << c.seconds;
	}
	CmTime time (1, 2, 5);
	// The text already in the string has to survive: toDurationText appends to it, whereas
	// setDurationText below replaces it.
	String words ("took ");
	time.toDurationText (words, false);
	EXPECT_EQ (text (words), "took 1 hour 2 minutes 5 seconds");
	time.setDurationText (words, true);
	EXPECT_EQ (text (words), "1 hour 2 minutes");
}

TEST (ValueFormat, Clocks)
{
	// The rows cover each layout with and without padding. 3661 expects the singular "hour"
	// because only the leading count of 1 matters, and 120 expects "minutes" for its 2. Zero still
	// shows a digit.
	struct Case
	{
		uint32 seconds;
		bool padded;
		int32 unitStyle;
		const char* expected;
	} cases[] = {
	    {59, false, 1, "59 s"},       {61, true, 0, "01:01"},          {61, false, 1, "1:01 m"},
	    {1, true, 2, "01 second"},    {120, false, 2, "2:00 minutes"}, {3661, false, 2, "1:01:01 hour"},
	    {7322, true, 1, "02:02:02 h"}, {0, false, 0, "0"},
	};
	for (const Case& c : cases)
	{
		String out;
		formatShortClock (out, c.seconds, c.padded, c.unitStyle);
		EXPECT_EQ (text (out), c.expected) << c.seconds;
	}
	String clock;
	formatClock (clock, 3725, true);
	EXPECT_EQ (text (clock), "01:02:05");
	formatClock (clock, 3725, false);
	EXPECT_EQ (text (clock), "1:02:05");
	// Hours run past 24 and past two digits.
	formatClock (clock, 100 * 3600, false);
	EXPECT_EQ (text (clock), "100:00:00");
}

TEST (ValueFormat, DecimalsNeverEndInAPointOrShowAMinusZero)
{
	// The rows with -0.001 and -0.4 round to zero and must lose the sign; -0.06 rounds to -0.1 and
	// must keep it. 10.0 guards the zero before the point. 2.5 without decimals is an exact tie,
	// which goes to the even 2.
	struct Case
	{
		int32 decimals;
		double x;
		const char* expected;
	} cases[] = {
	    {-1, 1.0, "1"},   {-1, 1.5, "1.5"},     {-1, 1.25, "1.25"}, {-1, 10.0, "10"},   {-1, -2.5, "-2.5"},
	    {-1, -0.001, "0"}, {2, -0.001, "0.00"}, {3, 2.5, "2.500"},  {0, -0.4, "0"},     {1, -0.06, "-0.1"},
	    {0, 2.5, "2"},
	};
	for (const Case& c : cases)
	{
		String out;
		formatDecimal (out, c.decimals, c.x);
		EXPECT_EQ (text (out), c.expected) << c.decimals << " " << c.x;
	}
}

TEST (ValueFormat, ParsersReadSizesVersionsAndNumbers)
{
	// The unit letter may be in either case and stand with or without a space. "12 Bytes" has none
	// of the letters and keeps the factor 1, and "MB" has a unit but no number. In "9e15 GB" the
	// number alone would fit; only the product with 1073741824 exceeds the range.
	struct Size
	{
		const char* text;
		bool ok;
		int64 bytes;
	} sizes[] = {{"1.5 MB", true, 1572864}, {"2k", true, 2048},        {"300", true, 300},
	             {"0.5 gb", true, 536870912}, {"MB", false, 0}, {"12 Bytes", true, 12},
	             // No byte count fits: refused instead of cast.
	             {"1e19", false, 0}, {"infK", false, 0}, {"-1e19", false, 0}, {"nan", false, 0},
	             {"9e15 GB", false, 0}};
	for (const Size& c : sizes)
	{
		int64 out = -1;
		EXPECT_EQ (parseByteSize (String (c.text), out), c.ok) << c.text;
		// The value is compared only for texts that are accepted.
		if (c.ok)
		{
			EXPECT_EQ (out, c.bytes) << c.text;
		}
	}

	// "2.10" and "1.2.100" each go just past a limit, while "1.9.99" sits on both: 1 + 0.9 + 0.099
	// = 1.999.
	struct Version
	{
		const char* text;
		bool ok;
		float number;
	} versions[] = {{"2.5.10", true, 2.51f}, {"2.10", false, 0}, {"3", true, 3.0f},       {"", false, 0},
	                {"-1.2", false, 0},      {"1.2.100", false, 0}, {"1.9.99", true, 1.999f}};
	for (const Version& c : versions)
	{
		float out = -1;
		EXPECT_EQ (parseVersionNumber (String (c.text), out), c.ok) << c.text;
		if (c.ok)
		{
			// The sum of tenths and thousandths is not exact in a float, hence the tolerance.
			EXPECT_NEAR (out, c.number, 1e-5) << c.text;
		}
	}
	uint32 major, minor, patch;
	EXPECT_EQ (parseVersion (String ("1.2.3.4"), major, minor, patch), 4);
	// The three numbers are folded into one, so a single check covers them and their order: 1, 2
	// and 3 give 123. For "7" the absent parts must be 0, which gives 700.
	EXPECT_EQ (major * 100 + minor * 10 + patch, 123u);
	EXPECT_EQ (parseVersion (String ("7"), major, minor, patch), 1);
	EXPECT_EQ (major * 100 + minor * 10 + patch, 700u);
	EXPECT_EQ (parseVersion (String (""), major, minor, patch), 0);
	String version;
	formatVersion (version, 4, 0, 12);
	EXPECT_EQ (text (version), "4.0.12");

	int64 number = 0;
	EXPECT_TRUE (parseValue (String ("take 42 of 50"), number, kFormatInteger));
	EXPECT_EQ (number, 42);
	EXPECT_TRUE (parseValue (String ("1 KB"), number, kFormatByteSize));
	EXPECT_EQ (number, 1024);
	// The hex kind has no parser of its own and takes the general integer scan, which finds no
	// number here.
	EXPECT_FALSE (parseValue (String ("none"), number, kFormatHex));
}

TEST (ValueFormat, CopyMarkIsAddedThenNumbered)
{
	// The same string runs through all three calls, because each step depends on the mark or
	// number left by the one before.
	String name ("Vocals");
	appendCopyMark (name);
	EXPECT_EQ (text (name), "Vocals Copy");
	appendCopyMark (name);
	EXPECT_EQ (text (name), "Vocals Copy 2");
	appendCopyMark (name);
	EXPECT_EQ (text (name), "Vocals Copy 3");
}

// A locale setting that names no locale ("POSIX/zoneinfo/" or
// "C22222222222222C" in LANG, found by fuzzing the environment) is the C
// locale: handed to the date formats as
// it was, it crashed the program at its first date.
TEST (ValueFormat, ALocaleSettingThatNamesNoLocaleIsTheCLocale)
{
	for (const char* id : {"POSIX/zoneinfo/", "de_DE/../x", "../../etc/passwd", "de_DE@x/y", "en US", "de_DE\t",
	                       "C22222222222222C", "x_DE", "d3_DE", "abcdefghi_DE"})
	{
		vdtest::Locale locale (id);
		EXPECT_STREQ (SysLocale::currentLocale (), "en_US_POSIX") << id;
		char16 out[64];
		// A result above zero shows that a date text was really written after the fallback, not
		// only that the locale name was replaced.
		EXPECT_GT (SysLocale::formatDateTime (2026, 12, 31, 23, 59, 58, SysLocale::kShort, SysLocale::kShort, out, 64),
		           0)
		    << id;
	}
	// The opposite case: an encoding or an @ modifier belongs to a proper locale name and must not
	// cause the fallback.
	for (const char* id : {"de_DE.UTF-8", "de_DE.ISO-8859-1@euro", "sr_RS@latin", "ja_JP.eucJP"})
	{
		vdtest::Locale locale (id);
		EXPECT_STRNE (SysLocale::currentLocale (), "en_US_POSIX") << id;
	}
}

TEST (ValueFormat, DatesAndTimesInTheUsersLocale)
{
	vdtest::TimeZone zone ("Europe/Berlin");
	// A July day: the local clock is an hour ahead of the stored standard time.
	CmTime value (CmDate (15, 7, 2010), 13, 4, 5);
	struct Case
	{
		const char* locale;
		const char* text;
	} cases[] = {{"en_US", "7/15/10, 1:04:05\u202fPM"}, {"de_DE", "15.07.10, 13:04:05"}};
	for (const Case& c : cases)
	{
		vdtest::Locale locale (c.locale);
		String out;
		formatDateTime (out, (int32)value.getValue ());
		// The date and the time are joined by one space; the locale writes both.
		std::string expected = c.text;
		// The expected texts are written with a comma between date and time, but formatDateTime
		// joins the two with a space alone. Removing the comma leaves that space in place.
		expected.erase (expected.find (','), 1);
		EXPECT_EQ (text (out), expected) << c.locale;
		int64 back = 0;
		// The text must lead back to the same value. In the en_US text the character before PM is
		// U+202F and not a plain space, so the split at the first space leaves the time whole.
		EXPECT_TRUE (parseDateTime (out, back)) << c.locale;
		EXPECT_EQ (back, (int64)value.getValue ()) << c.locale;
	}
	vdtest::Locale locale ("de_DE");
	int64 midnight = 0;
	EXPECT_TRUE (parseDateTime (String ("15.07.10"), midnight)) << "without a time: midnight";
	EXPECT_EQ (midnight, (int64)CmTime (CmDate (15, 7, 2010), 0, 0, 0).getValue ());
	// Each half fails once: first a word in place of the date, then a readable date followed by a
	// word in place of the time.
	EXPECT_FALSE (parseDateTime (String ("gestern 13:00:00"), midnight));
	EXPECT_FALSE (parseDateTime (vdtest::wide ("15.07.10 später"), midnight));
}

} // namespace
