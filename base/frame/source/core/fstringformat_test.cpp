/*
 * Checks formatting, scanning, trailing numbers, hashing, variants, attributes and copying out
 * against fixed expected results. One fixture switches its thread to a locale with a decimal
 * comma, to show that numbers are still written with a point. Small variadic helpers build the
 * va_list that the formatters take, and an attribute set backed by a map plays the other side of
 * the attribute calls. Several tables run each case on 8-bit and on 16-bit text, so both code
 * paths have to give the same result.
 */
#include "core/fstring.h"

#include "core/fvariant.h"
#include "core/textformat.h"
#include "storage/iattributes.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale.h>
#include <map>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for __has_feature stands in an #if of its own, because a compiler without it could not
// parse its use in the same condition.
#define VD_FORMAT_TEST_ASAN 1
#endif
#endif
#if (defined(__SANITIZE_ADDRESS__) || defined(VD_FORMAT_TEST_ASAN)) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
// Allocations made between the two calls are not reported as leaks, so each disable needs its
// enable.
#define VD_LSAN_DISABLE() __lsan_disable ()
#define VD_LSAN_ENABLE() __lsan_enable ()
#else
#define VD_LSAN_DISABLE()
#define VD_LSAN_ENABLE()
#endif
#undef VD_FORMAT_TEST_ASAN

namespace {

using vdtest::u16;

// Keeps the low byte of each unit, which is enough for the ASCII results compared here.
std::string narrow (const std::u16string& s)
{
	std::string out;
	for (char16 c : s)
		out += (char)c;
	return out;
}

// Runs the test thread in a locale that writes "," as decimal point: an
// installed German locale when there is one, else a small locale built with
// localedef in a temporary folder.
class CommaLocale : public testing::Test
{
protected:
	void SetUp () override
	{
		// Only the numeric category is asked for; the others come from the C locale.
		locale = newlocale (LC_NUMERIC_MASK, "de_DE.UTF-8", (locale_t)0);
		if (!locale)
		{
			// The temporary stream closes at the end of this statement, so the file is complete
			// before localedef reads it.
			std::ofstream (folder.file ("comma")) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
			                                         "grouping 3;3\nEND LC_NUMERIC\n";
			std::string command = "localedef -c -i '" + folder.file ("comma") + "' -f UTF-8 '" +
			                      folder.file ("xx_XX.UTF-8") + "' >/dev/null 2>&1";
			// Only a failure to start the command counts here. If localedef itself fails,
			// newlocale finds nothing below and the test is skipped.
			if (std::system (command.c_str ()) != -1)
			{
				const char* old = std::getenv ("LOCPATH");
				// Copied, because the setenv below may invalidate the pointer that getenv
				// returned.
				savedLocPath = old ? old : "";
				hadLocPath = old != nullptr;
				// Must be set before newlocale, which looks in this folder for the new locale.
				setenv ("LOCPATH", folder.path ().c_str (), 1);
				// The C library keeps the locale path for the life of the process.
				VD_LSAN_DISABLE ();
				locale = newlocale (LC_NUMERIC_MASK, "xx_XX.UTF-8", (locale_t)0);
				VD_LSAN_ENABLE ();
			}
		}
		if (!locale)
			GTEST_SKIP () << "no locale with a decimal comma can be had here";
		// Changes the locale of this thread only.
		uselocale (locale);
		char probe[16];
		std::snprintf (probe, sizeof (probe), "%.1f", 1.5);
		// Without this check the tests could pass in a locale that writes a point anyway.
		ASSERT_STREQ (probe, "1,5"); // the C library now writes a comma
	}
	void TearDown () override
	{
		// The thread has to leave the locale before it is freed. This also runs after a skipped
		// SetUp, when locale is still 0.
		uselocale (LC_GLOBAL_LOCALE);
		if (locale)
			freelocale (locale);
		if (hadLocPath)
			setenv ("LOCPATH", savedLocPath.c_str (), 1);
		else
			unsetenv ("LOCPATH");
	}

	vdtest::TempFolder folder;
	locale_t locale = (locale_t)0;
	std::string savedLocPath;
	bool hadLocPath = false;
};

// Passes on the result of formatText8: the full length of the output, or -1 for a refused
// template.
int32 format8 (char8* out, int32 capacity, const char8* templ, ...)
{
	va_list args;
	va_start (args, templ);
	int32 n = formatText8 (out, capacity, templ, args);
	va_end (args);
	return n;
}

void intoWide (char16* out, int32 capacity, const char16* templ, ...)
{
	va_list args;
	va_start (args, templ);
	vformatWideInto (out, capacity, templ, args);
	va_end (args);
}

TEST_F (CommaLocale, NumbersUseThePointInBothWidths)
{
	String narrowText ("");
	narrowText.format ("%.2f|%g|%e|%lld", 1.25, 0.5, 1500.0, -42LL);
	EXPECT_STREQ (narrowText.text8 (), "1.25|0.5|1.500000e+03|-42");
	String wide;
	wide.formatWide (u"%.2f|%g|%s", 1.25, 0.5, u"x");
	EXPECT_EQ (u16 (wide), u"1.25|0.5|x");

	// The empty literal makes f8 8-bit while f16 starts out 16-bit, so fromFloat goes through both
	// of its branches.
	String f8 (""), f16;
	f8.fromFloat (-2.50);
	f16.fromFloat (0.1);
	EXPECT_STREQ (f8.text8 (), "-2.5");
	EXPECT_EQ (u16 (f16), u"0.1");

	double d = 0;
	EXPECT_TRUE (ConstString ("1.5").scanFloat (d));
	EXPECT_EQ (d, 1.5);
	// The comma is replaced before the conversion, so "2,25" reads as 2.25 although the conversion
	// itself knows only the point.
	EXPECT_TRUE (ConstString (u"2,25").scanFloat (d));
	EXPECT_EQ (d, 2.25);
}

TEST (StringFormatTest, FormatterConversions)
{
	struct Case
	{
		const char8* expected;
		std::string actual;
	};
	char8 b[128];
	const char8 unterminated[3] = {'a', 'b', 'c'}; // the precision bounds the read
	// All cases share b, so each result is copied out before the next call overwrites it.
	auto f = [&] (const char8* t, auto... args) {
		format8 (b, 127, t, args...);
		return std::string (b);
	};
	// Length modifiers cut the argument: 0x1FF as %hhu is 255, 0xFF as %hhd is -1, and 0x1FFFF as
	// %hu is 65535. A zero with precision 0 prints no digit at all. %S takes 16-bit text, and
	// U+00E9 comes out as the one byte 0x8E of the default code page.
	Case cases[] = {
	    {"42|-7|+5| 5", f ("%d|%i|%+d|% d", 42, -7, 5, 5)},
	    {"  42|42  |00042|   -0042", f ("%4d|%-4d|%05d|%8.4d", 42, 42, 42, -42)},
	    {"ff|FF|0xff|0|777|0777", f ("%x|%X|%#x|%#x|%o|%#o", 255u, 255u, 255u, 0u, 511u, 511u)},
	    {"18446744073709551615|-9223372036854775808", f ("%llu|%lld", ~0ULL, (long long)INT64_MIN)},
	    {"255|-1|65535", f ("%hhu|%hhd|%hu", 0x1FFu, 0xFF, 0x1FFFFu)},
	    {"||", f ("|%.0d|", 0)},
	    {"3.141593|3.14|3|3.", f ("%f|%.2f|%.0f|%#.0f", 3.14159265, 3.14159265, 3.14159265, 3.0)},
	    {"1.000000e+10|1E-05|100000|1e+06", f ("%e|%G|%g|%g", 1e10, 1e-5, 100000.0, 1e6)},
	    {"0x1p+0|-0X1.8P+1", f ("%a|%A", 1.0, -3.0)},
	    {"inf|-INF|nan", f ("%f|%F|%f", HUGE_VAL, -HUGE_VAL, NAN)},
	    {"[  abc][ab   ][x][%]", f ("[%5s][%-5.2s][%c][%%]", "abc", "abc", 'x')},
	    {"[   7][7   ][2.50]", f ("[%*d][%-*d][%.*f]", 4, 7, 4, 7, 2, 2.5)},
	    {"caf\x8E", f ("%S", u"caf\u00E9")},
	    {"abc|0.10000000000000000555", f ("%.3s|%.20f", unterminated, 0.1)},
	};
	for (const Case& c : cases)
		EXPECT_EQ (c.actual, c.expected);

	// Refused templates write nothing.
	for (const char8* bad : {"%n", "%y", "abc%", "%5"})
	{
		SCOPED_TRACE (bad);
		// A marker: if it is still there afterwards, the refused call wrote nothing, not even a
		// terminator.
		b[0] = 'K';
		b[1] = 0;
		int dummy = 0;
		// The pointer gives %n a valid target, should it ever be carried out.
		EXPECT_EQ (format8 (b, 127, bad, &dummy), -1);
		EXPECT_STREQ (b, "K");
	}
	// Cut output still reports the full length.
	EXPECT_EQ (format8 (b, 3, "%s", "abcdef"), 6);
	EXPECT_STREQ (b, "abc");
}

TEST (StringFormatTest, WideFormattingAndLimits)
{
	String s;
	// 2.25 is exact in binary, so one decimal is a tie and rounds to the even digit, 2.2; width 5
	// then adds two spaces.
	s.formatWide (u"%s=%d (%c) %S %llx %5.1f", u"gain", -3, u'\u00E9', u"\u4E00", 0xABCDULL, 2.25);
	EXPECT_EQ (u16 (s), u"gain=-3 (\u00E9) \u4E00 abcd   2.2");
	String bad (u"keep");
	// Unlike the functions that write into a caller's buffer, a String is emptied by a refused
	// template, and it keeps its width.
	bad.formatWide (u"%n", nullptr);
	EXPECT_TRUE (bad.isWide ());
	EXPECT_EQ (bad.length (), 0);

	char16 into[8];
	into[0] = u'K';
	into[1] = 0;
	formatWideInto (into, u"%d-%d", 1, 2);
	EXPECT_EQ (std::u16string (into), u"1-2");
	intoWide (into, 3, u"%s", u"abcdef"); // at most the capacity, then a terminator
	EXPECT_EQ (std::u16string (into), u"abc");
	intoWide (into, 7, u"%n", nullptr); // refused: nothing written
	EXPECT_EQ (std::u16string (into), u"abc");

	// Output is cut to 4095 characters in both widths.
	std::string longText (5000, 'x');
	String cut8 ("");
	cut8.format ("%s", longText.c_str ());
	EXPECT_EQ (cut8.length (), 4095);
	std::u16string longWide (5000, u'y');
	String cut16;
	cut16.formatWide (u"%s", longWide.c_str ());
	EXPECT_EQ (cut16.length (), 4095);

	String number ("");
	// INT64_MIN has no positive counterpart, so a formatter that simply negated the value would
	// fail here.
	EXPECT_STREQ (number.fromInt64 (INT64_MIN).text8 (), "-9223372036854775808");
	String numberWide;
	EXPECT_EQ (u16 (numberWide.fromInt64 (42)), u"42");

	struct FloatCase
	{
		double value;
		// 1e20 is written out in full because fromFloat never uses an exponent, and 3 keeps one
		// zero after the point.
		const char8* expected;
	} floats[] = {{3, "3.0"}, {0.1, "0.1"}, {-2.50, "-2.5"}, {0.125, "0.125"}, {1e20, "100000000000000000000.0"}};
	for (const FloatCase& c : floats)
	{
		String n8 (""), n16;
		EXPECT_STREQ (n8.fromFloat (c.value).text8 (), c.expected);
		EXPECT_EQ (narrow (u16 (n16.fromFloat (c.value))), c.expected);
	}
}

TEST (StringFormatTest, FromVariant)
{
	String s;
	FVariant owned42 (int64 (42));
	owned42.type |= FVariant::kOwner; // ignored when reading
	EXPECT_TRUE (s.fromVariant (owned42));
	EXPECT_EQ (u16 (s), u"42");
	EXPECT_TRUE (s.fromVariant (FVariant (1.5)));
	EXPECT_EQ (u16 (s), u"1.5");
	EXPECT_TRUE (s.fromVariant (FVariant ("abc")));
	EXPECT_FALSE (s.isWide ());
	EXPECT_STREQ (s.text8 (), "abc");
	FVariant object ((FUnknown*)nullptr, false);
	// An object is neither a number nor text, so it reaches the default branch. The text was 8-bit
	// "abc" before, which is the width checked below.
	EXPECT_FALSE (s.fromVariant (object));
	EXPECT_EQ (s.length (), 0);
	EXPECT_FALSE (s.isWide ()); // keeps its width
	String fromValue (FVariant (u"xy"));
	EXPECT_EQ (u16 (fromValue), u"xy");
}

// A minimal attribute set: values are kept as copies and handed out as
// copies the caller owns.
class MapAttributes : public IAttributes
{
public:
	~MapAttributes ()
	{
		// The map holds owned copies, and this is where they are freed.
		for (auto& entry : values)
			entry.second.clear ();
	}
	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	// The counts are constant because the object lives on the stack of the test and must not
	// delete itself.
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	tresult setTyped (const char* name, const FVariant& value) override
	{
		// The assignment makes a copy that the entry owns; the test below checks its kOwner flag.
		// The caller's text may therefore go away after the call.
		values[name] = value;
		return kResultOk;
	}
	tresult queueTyped (const char*, const FVariant&) override { return kResultFalse; }
	tresult setBinary (const char*, const void*, int32, bool) override { return kResultFalse; }
	tresult getTyped (const char* name, FVariant& value) override
	{
		auto found = values.find (name);
		// Any result other than kResultOk makes fromAttribute return false and leave its text
		// alone.
		if (found == values.end ())
			return kResultFalse;
		// Hands out another copy, which the caller has to release with clear.
		value = found->second;
		return kResultOk;
	}
	tresult unqueueTyped (const char*, FVariant&) override { return kResultFalse; }
	int32 countQueue (const char*) override { return 0; }
	tresult resetQueue (const char*) override { return kResultFalse; }
	tresult resetAllQueues () override { return kResultOk; }
	tresult getBinary (const char*, void*, uint32) override { return kResultFalse; }
	int32 getBinarySize (const char*) override { return 0; }

	std::map<std::string, FVariant> values;
};

TEST (StringFormatTest, Attributes)
{
	MapAttributes attributes;
	EXPECT_TRUE (ConstString (u"Take 1").toAttribute (&attributes, "name"));
	// The temporary String is gone after this statement, so reading "plain" later shows that the
	// set kept its own copy.
	EXPECT_TRUE (String ("narrow").toAttribute (&attributes, "plain"));
	EXPECT_EQ (attributes.values["name"].type, FVariant::kString16 | FVariant::kOwner);
	attributes.values["gain"] = FVariant (-1.5);

	String s ("");
	EXPECT_TRUE (s.fromAttribute (&attributes, "name"));
	EXPECT_EQ (u16 (s), u"Take 1");
	EXPECT_TRUE (s.fromAttribute (&attributes, "plain"));
	EXPECT_STREQ (s.text8 (), "narrow");
	// Reading "plain" left s 8-bit, so the number is formatted in 8 bits as well.
	EXPECT_TRUE (s.fromAttribute (&attributes, "gain"));
	EXPECT_STREQ (s.text8 (), "-1.5");
	EXPECT_FALSE (s.fromAttribute (&attributes, "missing"));
	EXPECT_STREQ (s.text8 (), "-1.5");
	EXPECT_FALSE (s.fromAttribute (nullptr, "name"));
}

TEST (StringParseTest, ScanTable)
{
	// The cases cover a start in the middle of the text, as in "x+5" from 1, an index equal to the
	// length, which fails even with retry, and a number too large for 64 bits, which is clamped to
	// INT64_MAX.
	struct Case
	{
		const char8* text;
		int32 index;
		bool retry;
		bool ok;
		int64 value;
	} cases[] = {
	    {"abc12", 0, false, false, 0}, {"abc12", 0, true, true, 12},  {"  -17x", 0, false, true, -17},
	    {"x+5", 1, false, true, 5},    {"take 3 of 4", 5, false, true, 3}, {"12", 2, true, false, 0},
	    {"abc", 0, true, false, 0},    {"", 0, true, false, 0},       {"99999999999999999999", 0, false, true, INT64_MAX},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.text << " at " << c.index << (c.retry ? " retry" : ""));
		for (bool wide : {false, true})
		{
			String s (c.text);
			if (wide)
				s.toWideString ();
			// No case expects -1, so a write on failure would show.
			int64 v = -1;
			EXPECT_EQ (s.scanInt64 (v, c.index, c.retry), c.ok);
			EXPECT_EQ (v, c.ok ? c.value : -1); // untouched on failure
		}
	}
	int32 i32 = 0;
	EXPECT_TRUE (ConstString ("4294967297").scanInt32 (i32));
	EXPECT_EQ (i32, 1); // low 32 bits
	uint32 u32 = 0;
	// The x makes the first attempt fail, and retry finds 2^32 + 2 behind it, whose low 32 bits
	// are 2.
	EXPECT_TRUE (ConstString (u"x4294967298", 0).scanUInt32 (u32, 0, true));
	EXPECT_EQ (u32, 2u);
	uint64 u64 = 0;
	EXPECT_TRUE (ConstString ("18446744073709551615").scanUInt64 (u64));
	EXPECT_EQ (u64, UINT64_MAX);
	uint8 byte = 0;
	EXPECT_TRUE (ConstString ("1FF").scanHexByte (byte));
	EXPECT_EQ (byte, 0xFF);
	// Index 1 steps over the '#'; the "0x" is accepted as part of the number.
	EXPECT_TRUE (ConstString (u"#0x2a").scanHexByte (byte, 1));
	EXPECT_EQ (byte, 0x2A);

	double d = 0;
	EXPECT_TRUE (ConstString ("1,5").scanFloat (d));
	EXPECT_EQ (d, 1.5);
	// Only the first comma becomes a point, and the conversion stops at the semicolon.
	EXPECT_TRUE (ConstString ("1,5;2,5").scanFloat (d));
	EXPECT_EQ (d, 1.5);
	// The attempts fail up to the space, which the conversion skips, so the minus sign is still
	// read.
	EXPECT_TRUE (ConstString ("gain -3.5e1 dB").scanFloat (d, 0, true));
	EXPECT_EQ (d, -35.0);
	EXPECT_FALSE (ConstString ("dB").scanFloat (d, 5));

	int64 t = 0;
	EXPECT_TRUE (scanInt64Text (u"  -8", t));
	EXPECT_EQ (t, -8);
	// The cast picks the 8-bit overload; a bare nullptr would fit both.
	EXPECT_FALSE (scanInt64Text ((const char8*)nullptr, t));
	uint64 ut = 0;
	EXPECT_TRUE (scanUInt64Text ("v7", ut, true));
	EXPECT_EQ (ut, 7u);
	EXPECT_TRUE (scanHexByteText (u"ab", byte));
	EXPECT_EQ (byte, 0xAB);
}

TEST (StringParseTest, TrailingNumbers)
{
	EXPECT_EQ (ConstString ("take07").trailingDigitsStart (2), 4);
	EXPECT_EQ (ConstString ("take07").trailingDigitsStart (3), -1);
	EXPECT_EQ (ConstString ("take").trailingDigitsStart (0), -1);
	EXPECT_EQ (ConstString (u"123").trailingDigitsStart (0), 0);
	EXPECT_EQ (ConstString ("take 12").getTrailingNumber (-1), 12);
	EXPECT_EQ (ConstString ("take").getTrailingNumber (-1), -1);

	// "take_07" with separator 0 keeps its underscore and gives "take_8", while "take7" gains one.
	// The empty text gets no separator, and a minimum of 5 lifts the starting 1. The long number
	// needs more than 32 bits.
	struct Case
	{
		const char8* text;
		int32 width;
		char16 separator;
		uint32 minimum;
		bool keep;
		const char8* expected;
	} cases[] = {
	    {"take_07", 2, u'_', 1, false, "take_08"}, {"take", 2, u'_', 1, false, "take_01"},
	    {"take7", 2, u'_', 1, false, "take_08"},   {"take_07", 2, u'_', 1, true, "take_07"},
	    {"take_07", 0, 0, 1, false, "take_8"},     {"take", 0, u' ', 5, false, "take 5"},
	    {"", 3, u'_', 1, false, "001"},            {"take_99999999999", 0, u'_', 0, false, "take_100000000000"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.text);
		String s8 (c.text), s16 (c.text);
		s16.toWideString ();
		EXPECT_TRUE (s8.incrementTrailingNumber (c.width, c.separator, c.minimum, c.keep));
		EXPECT_TRUE (s16.incrementTrailingNumber (c.width, c.separator, c.minimum, c.keep));
		EXPECT_STREQ (s8.text8 (), c.expected);
		EXPECT_EQ (narrow (u16 (s16)), c.expected);
	}
	String unchanged ("take_07");
	// One above the largest width allowed, 32.
	EXPECT_FALSE (unchanged.incrementTrailingNumber (33, u'_', 1));
	EXPECT_STREQ (unchanged.text8 (), "take_07");
}

TEST (StringConvertTest, HashAndCopyOut)
{
	EXPECT_EQ (hashText8 ("ab", 50), 6u);
	EXPECT_EQ (hashText16 (u"ab", 50), 6u);
	EXPECT_EQ (hashText8 ("", 50), 0u);
	EXPECT_EQ (hashText8 ("ab", 0), 0u); // no range: no division by zero
	// Bytes from 0x80 on enter as negative values.
	EXPECT_EQ (hashText8 ("\xFF", 1000), (uint32)(0xFFFFFFFFu % 1000));
	// The same value as a 16-bit unit enters as plain 255, not as a negative number.
	EXPECT_EQ (hashText16 (u"\u00FF", 1000), 255u);

	std::string longText (300, 'q');
	// Exactly the largest result: one count byte and 255 characters.
	uint8 prefixed[256];
	ConstString (longText.c_str ()).toLengthPrefixed (prefixed);
	EXPECT_EQ (prefixed[0], 255);
	EXPECT_EQ (prefixed[255], 'q');
	ConstString (u"caf\u00E9").toLengthPrefixed (prefixed);
	EXPECT_EQ (prefixed[0], 4);
	// The characters start at index 1, so index 4 is the last of the four.
	EXPECT_EQ (prefixed[4], 0x8E);
	ConstString ().toLengthPrefixed (prefixed);
	EXPECT_EQ (prefixed[0], 0);
	// The zero lies inside the three counted bytes and belongs to the text; the z lies behind them
	// and does not.
	const uint8 stored[] = {3, 'a', 'b', 0, 'z'};
	String back;
	back.fromLengthPrefixed (stored);
	EXPECT_FALSE (back.isWide ());
	EXPECT_EQ (back.length (), 3);

	char16 units[8];
	// An index equal to the length copies nothing but still writes the terminator.
	EXPECT_EQ (ConstString (u"abc").copyTo16 (units, 3), 0);
	EXPECT_EQ (units[0], 0);
	EXPECT_EQ (ConstString ("abcdef").copyTo16 (units, 1, 3), 3);
	EXPECT_EQ (std::u16string (units), u"bcd");
	char8 bytes[8];
	EXPECT_EQ (ConstString (u"abc\u00E9").copyTo8 (bytes, 2), 2);
	EXPECT_STREQ (bytes, "c\x8E");
	// As an unsigned number -1 is far beyond the length, so it is refused.
	EXPECT_EQ (ConstString ("abc").copyTo8 (bytes, -1), 0);

	String utf;
	// These three bytes are the UTF-8 form of U+20AC, one 16-bit unit.
	EXPECT_TRUE (utf.assignUtf8 ("\xE2\x82\xAC"));
	EXPECT_EQ (u16 (utf), u"\u20AC");
	// The byte 0xFF cannot occur in UTF-8.
	EXPECT_FALSE (utf.assignUtf8 ("\xFF"));
}

} // namespace
