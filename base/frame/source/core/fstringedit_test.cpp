/*
 * Checks that the string classes give the same answers whichever way their text is stored, as
 * 8-bit or 16-bit units. Most tests run a table of cases: each row builds short strings, often a
 * second copy widened with toWideString, and holds the results against one expected value.
 * Comparison and searching go mainly through ConstString, while editing works on String objects
 * that change in place, so within an editing test the order of the steps matters. Results that may
 * be 16-bit are read back through the u16 helper.
 */
#include "core/fstring.h"

#include <gtest/gtest.h>

#include <string>
#include "vdtest/utf8.h"

namespace {

using vdtest::u16;

// Reduces a comparison result to its direction, since compare may return the distance between two
// units: -7 becomes -1, 0 stays 0. One expected value can then serve for both widths.
int sign (int32 v)
{
	return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST (StringCompareTest, CompareInBothWidths)
{
	struct Case
	{
		const char8* a;
		const char8* b;
		// A count of -1 compares the whole strings, and caseMode 1 ignores case. With count 2,
		// "ab" and "abc" are equal because the third unit is never reached; count 0 makes even "x"
		// and "y" equal.
		int32 count, caseMode, expected; // expected sign
	} cases[] = {
	    {"", "", -1, 0, 0},      {"", "x", -1, 0, -1},    {"x", "", -1, 1, 1},     {"abc", "abd", -1, 0, -1},
	    {"ab", "abc", -1, 0, -1}, {"ab", "abc", 2, 0, 0}, {"abc", "ABC", -1, 1, 0}, {"abc", "ABD", -1, 1, -1},
	    {"x", "y", 0, 0, 0},     {"b", "a", -1, 0, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.a << " vs " << c.b << " count " << c.count << " mode " << c.caseMode);
		String a8 (c.a), b8 (c.b), a16 (c.a), b16 (c.b);
		a16.toWideString ();
		b16.toWideString ();
		EXPECT_EQ (sign (a8.compare (b8, c.count, c.caseMode)), c.expected);
		EXPECT_EQ (sign (a16.compare (b16, c.count, c.caseMode)), c.expected);
		EXPECT_EQ (sign (a8.compare (b16, c.count, c.caseMode)), c.expected); // mixed widths
		EXPECT_EQ (sign (a16.compare (b8, c.count, c.caseMode)), c.expected);
		EXPECT_FALSE (a8.isWide ()); // operands are never converted
		EXPECT_FALSE (b8.isWide ());
	}
	// The 16-bit exact result is the difference of the units.
	EXPECT_EQ (ConstString (u"abc").compare (ConstString (u"abd")), -1);
	EXPECT_EQ (ConstString (u"\u00E9").compare (ConstString (u"\u00C9"), -1, 1), 0);
	EXPECT_EQ (ConstString ("xxabc").compareAt (2, ConstString (u"abc")), 0);
	// Index 3 is the length of "abc", so nothing is left to compare and the empty rest sorts
	// before "c".
	EXPECT_EQ (ConstString ("abc").compareAt (3, ConstString ("c")), -1);
}

TEST (StringCompareTest, NaturalOrderAndPrefixes)
{
	// Runs of digits compare by value, so 2 sorts before 10, where a plain unit comparison would
	// put '1' before '2'.
	EXPECT_LT (ConstString ("track2").compareNatural (ConstString ("track10")), 0);
	// Both numbers are 1, yet the result is not 0: the extra leading zero decides, which keeps
	// different names from counting as equal.
	EXPECT_GT (ConstString ("a01").compareNatural (ConstString ("a1")), 0);
	EXPECT_EQ (ConstString ("A10").compareNatural (ConstString ("a10"), 1), 0);
	EXPECT_NE (ConstString ("A10").compareNatural (ConstString ("a10"), 0), 0);
	EXPECT_LT (ConstString (u"take 9").compareNatural (ConstString ("take 10")), 0);
	EXPECT_LT (ConstString ("").compareNatural (ConstString ("a")), 0);

	EXPECT_EQ (ConstString ("abc").firstDifference (ConstString ("abc")), -1);
	// When one string is a prefix of the other, the result is the shorter length, here 2. Only
	// equal strings give -1.
	EXPECT_EQ (ConstString ("ab").firstDifference (ConstString ("abc")), 2);
	EXPECT_EQ (ConstString ("aBc").firstDifference (ConstString (u"abd"), 1), 2);

	struct Case
	{
		const char8* text;
		const char8* other;
		// An empty prefix or suffix matches only an empty text, so "x" neither starts nor ends
		// with "".
		bool starts, ends;
	} cases[] = {
	    {"take_07", "take", true, false}, {"take_07", "07", false, true}, {"x", "", false, false},
	    {"", "", true, true},             {"", "a", false, false},       {"ab", "abc", false, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.text << " / " << c.other);
		EXPECT_EQ (ConstString (c.text).startsWith (ConstString (c.other)), c.starts);
		EXPECT_EQ (ConstString (c.text).endsWith (ConstString (c.other)), c.ends);
		String wide (c.other);
		wide.toWideString ();
		EXPECT_EQ (ConstString (c.text).startsWith (wide), c.starts);
		EXPECT_EQ (ConstString (c.text).endsWith (wide), c.ends);
	}
	EXPECT_TRUE (ConstString (u"Take").startsWith (ConstString ("TA"), 1));

	EXPECT_TRUE (ConstString (u"caf\u00E9").charEquals (3, (char8)'\x8E')); // widened from Mac Roman
	EXPECT_TRUE (ConstString ("caf\x8E").charEquals (3, u'\u00E9'));         // narrowed
	// This character has no 8-bit form, so it can equal nothing in an 8-bit string.
	EXPECT_FALSE (ConstString ("abc").charEquals (1, u'\u4E00'));
	// Reading at the length yields the terminating zero, which counts as a match for '\0'.
	EXPECT_TRUE (ConstString ("abc").charEquals (3, '\0'));
}

TEST (StringSearchTest, FindInBothWidths)
{
	struct Case
	{
		const char8* text;
		int32 from;
		const char8* what;
		// count limits how much of the pattern is used: "DEx" with count 2 searches for "DE" and,
		// ignoring case, finds it at 3. last is the highest index at which a match may start, -1
		// meaning no limit. A negative from starts at 0, and an empty pattern is never found.
		int32 count, caseMode, last, expected;
	} cases[] = {
	    {"a.b.c", 0, ".", -1, 0, -1, 1}, {"a.b.c", 2, ".", -1, 0, -1, 3}, {"abcabc", 0, "cab", -1, 0, -1, 2},
	    {"abcdef", 0, "def", -1, 0, 3, 3}, // a match may run past the last start
	    {"abcdef", 0, "def", -1, 0, 2, -1}, {"abcdef", 0, "DEx", 2, 1, -1, 3}, {"abc", -5, "a", -1, 0, -1, 0},
	    {"abc", 0, "", -1, 0, -1, -1},      {"", 0, "a", -1, 0, -1, -1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.text << " find " << c.what << " from " << c.from);
		// The loop pairs 8-bit with 8-bit, 16-bit with 16-bit, and 8-bit text with a 16-bit
		// pattern. The remaining pairing, 16-bit text with an 8-bit pattern, is covered by
		// findLast and contains below.
		String what16 (c.what), text16 (c.text);
		what16.toWideString ();
		text16.toWideString ();
		EXPECT_EQ (ConstString (c.text).find (c.from, ConstString (c.what), c.count, c.caseMode, c.last), c.expected);
		EXPECT_EQ (text16.find (c.from, what16, c.count, c.caseMode, c.last), c.expected);
		EXPECT_EQ (ConstString (c.text).find (c.from, what16, c.count, c.caseMode, c.last), c.expected);
	}
	EXPECT_EQ (ConstString ("a.b.c").findLast (-1, ConstString (".")), 3);
	// The search runs backwards from index 2, so it passes over the dot at 3 and finds the one at
	// 1. A start of -1 means the end of the text.
	EXPECT_EQ (ConstString (u"a.b.c").findLast (2, ConstString (".")), 1);
	EXPECT_EQ (ConstString (u"a.b.c").findLast (-1, ConstString ("x")), -1);
	EXPECT_TRUE (ConstString (u"Hello").contains (ConstString ("LL"), 1));

	EXPECT_EQ (ConstString ("a.b.c").findChar (2, '.'), 3);
	// The last argument stops the search at index 0, before the first dot at 1.
	EXPECT_EQ (ConstString ("a.b.c").findChar (0, '.', 0, 0), -1);
	EXPECT_EQ (ConstString (u"AbA").findChar (1, 'a', 1), 2);
	EXPECT_EQ (ConstString ("abc").findChar (0, u'\u4E00'), -1);
	EXPECT_EQ (ConstString (u"a.b.c").findLastChar (-1, '.'), 3);
	EXPECT_EQ (ConstString ("a.b.c").countChar ('.'), 2);
	EXPECT_EQ (ConstString ("a.b.c").countChar ('.', 2), 1);
	// A character the 8-bit encoding lacks gives -1, not 0, so callers must check the sign before
	// using the result as a count.
	EXPECT_EQ (ConstString ("abc").countChar (u'\u4E00'), -1);
	EXPECT_TRUE (ConstString (u"a1").isDigitAt (1));
	EXPECT_FALSE (ConstString (u"a\u0661").isDigitAt (1)); // not below 256
	EXPECT_FALSE (ConstString ("a1").isDigitAt (2));
	EXPECT_FALSE (ConstString ("caf\x8E").isAscii ());
}

TEST (StringEditTest, AppendInsertReplace)
{
	String s ("take");
	s.append (u" \u00E9"); // 16-bit text widens the string
	EXPECT_TRUE (s.isWide ());
	EXPECT_EQ (u16 (s), u"take \u00E9");
	s.append ("12345", 2);
	EXPECT_EQ (u16 (s), u"take \u00E912");
	// Source and destination are the same buffer, which may move or grow during the append. The
	// result must be exactly the old 8 units twice.
	s.append (s); // itself
	EXPECT_EQ (u16 (s), u"take \u00E912take \u00E912");

	String e;
	e.append ("abc");
	EXPECT_FALSE (e.isWide ()); // an empty string takes the text's width
	e.appendRepeated ('-', 3);
	EXPECT_STREQ (e.text8 (), "abc---");
	e.appendRepeated (u'\u00E9', 2);
	EXPECT_EQ (u16 (e), u"abc---\u00E9\u00E9");
	e.appendRepeated ('x', 0);
	EXPECT_EQ (e.length (), 8);

	String ins ("abc");
	ins.insertAt (1, "XY");
	EXPECT_STREQ (ins.text8 (), "aXYbc");
	ins.insertAt (5, "!"); // at the length: appends
	ins.insertAt (7, "?"); // beyond: nothing
	EXPECT_STREQ (ins.text8 (), "aXYbc!");
	ins.insertAt (0, u"\u00E9", 1);
	EXPECT_EQ (u16 (ins), u"\u00E9aXYbc!");

	struct Case
	{
		// A removeCount of -1 removes up to the end, turning "abcdef" into "a-" from index 1. With
		// removeCount 0, or an index at or past the length, the whole call does nothing and the
		// new text is not inserted either.
		int32 index, removeCount;
		const char8* text;
		int32 insertCount;
		const char8* expected;
	} cases[] = {
	    {1, 2, "XYZ", -1, "aXYZdef"}, {1, 2, "XYZ", 1, "aXdef"}, {1, -1, "-", -1, "a-"}, {1, 0, "XYZ", -1, "abcdef"},
	    {6, 1, "X", -1, "abcdef"},    {7, 1, "X", -1, "abcdef"}, {0, 6, "", -1, ""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.index << "," << c.removeCount << "," << c.text);
		String r8 ("abcdef");
		r8.replace (c.index, c.removeCount, c.text, c.insertCount);
		EXPECT_STREQ (r8.text8 (), c.expected);
		String r16 (u"abcdef");
		r16.replace (c.index, c.removeCount, c.text, c.insertCount);
		EXPECT_TRUE (r16.isWide ());
		EXPECT_STREQ (r16.text8 (), c.expected);
	}
	String narrow ("abc");
	narrow.replace (1, 0, u"X"); // nothing to remove: stays as it is, 8-bit too
	EXPECT_FALSE (narrow.isWide ());

	String many ("aaa");
	// Inserted text is not searched again, otherwise replacing "a" by "aa" would never finish.
	// Each of the three originals is replaced once, giving six. Without the third argument only
	// the first match is replaced.
	EXPECT_EQ (many.replaceText ("a", "aa", true), 3);
	EXPECT_STREQ (many.text8 (), "aaaaaa");
	String once (u"a-b-c");
	EXPECT_EQ (once.replaceText (u"-", u"+"), 1);
	EXPECT_EQ (u16 (once), u"a+b-c");
	EXPECT_EQ (once.replaceText (u"", u"+", true), 0);

	String occ ("aabbb");
	// The passes go from "aabbb" to "abb" to "b": taking out the inner "ab" joins a new one.
	EXPECT_TRUE (occ.removeOccurrences (ConstString ("ab"))); // removal makes new ones
	EXPECT_STREQ (occ.text8 (), "b");
	EXPECT_FALSE (occ.removeOccurrences (ConstString ("x")));
}

TEST (StringEditTest, CharacterSetsClassesAndTrim)
{
	String s ("a-b_c d");
	EXPECT_TRUE (s.removeChars ("-_"));
	EXPECT_STREQ (s.text8 (), "abc d");
	// This real "?" would be deleted below if an unconvertible set member were turned into "?".
	s.append ("?");
	// Set members the default encoding lacks are left out, not turned into "?".
	EXPECT_TRUE (s.removeChars (u" \u4E00"));
	EXPECT_STREQ (s.text8 (), "abcd?");

	String r ("a,b;c?d");
	EXPECT_TRUE (r.replaceChars (u",;", u'.')); // 16-bit set on 8-bit text
	EXPECT_STREQ (r.text8 (), "a.b.c?d");
	EXPECT_FALSE (r.replaceChars (u"x", u'.'));
	// The dots are present in the text, so the false result comes from the replacement character
	// and not from a missing match.
	EXPECT_FALSE (r.replaceChars (u".", u'\u4E00')); // replacement not one byte
	EXPECT_TRUE (r.replaceChars (".", '\0'));         // 0: a space
	EXPECT_STREQ (r.text8 (), "a b c?d");

	struct Case
	{
		const char16* text;
		// As the rows show, class 0 strips spaces, tabs and newlines, class 1 strips dashes but
		// keeps letters and digits, and class 2 strips digits but keeps letters. trim stops at the
		// first unit it keeps on either side, so "1a2b3" becomes "a2b" while removal everywhere
		// gives "ab".
		int32 charClass;
		const char16* removed; // after removeCharsOfClass
		const char16* trimmed;
		bool changed;
	} cases[] = {
	    {u"  a b \t", 0, u"ab", u"a b", true},
	    {u"   ", 0, u"", u"", true},
	    {u"x", 0, u"x", u"x", false},
	    {u"--a1-b2--", 1, u"a1b2", u"a1-b2", true},
	    {u"1a2b3", 2, u"ab", u"a2b", true},
	    {u"\tx\n", 0, u"x", u"x", true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.charClass);
		String a (c.text), b (c.text);
		a.removeCharsOfClass (c.charClass);
		EXPECT_EQ (u16 (a), c.removed);
		EXPECT_EQ (b.trim (c.charClass), c.changed);
		EXPECT_EQ (u16 (b), c.trimmed);
	}
	String none;
	EXPECT_FALSE (none.trim (0));
}

TEST (StringEditTest, SetCharRepeatAndCase)
{
	String s ("ab");
	// Writing past the end fills the gap with spaces: indices 2 to 4 are padded and 'x' lands at
	// 5, making the length 6.
	EXPECT_TRUE (s.setChar (5, 'x'));
	EXPECT_STREQ (s.text8 (), "ab   x");
	EXPECT_EQ (s.length (), 6);
	// A zero inside the text cuts the string there, so the length drops to 1.
	EXPECT_TRUE (s.setChar (1, '\0'));
	EXPECT_STREQ (s.text8 (), "a");
	EXPECT_TRUE (s.setChar (1, '\0')); // at the length: nothing
	EXPECT_TRUE (s.setChar (3, '\0')); // pads to the index
	EXPECT_STREQ (s.text8 (), "a  ");
	// An 8-bit string is not widened for a character it cannot hold; the call fails and leaves the
	// text alone.
	EXPECT_FALSE (s.setChar (0, u'\u4E00'));
	EXPECT_STREQ (s.text8 (), "a  ");
	EXPECT_TRUE (s.setChar (0, u'\u00E9'));
	EXPECT_STREQ (s.text8 (), "\x8E  ");
	EXPECT_FALSE (s.setChar (-1, 'x'));

	String w (u"ab");
	EXPECT_TRUE (w.setChar (2, (char8)'\x8E'));
	EXPECT_EQ (u16 (w), u"ab\u00E9");

	String r;
	r.assignRepeated ('z', 3);
	EXPECT_FALSE (r.isWide ());
	EXPECT_STREQ (r.text8 (), "zzz");
	// The width follows the type of the character even when the count is 0, so the 8-bit string
	// ends up empty and 16-bit.
	r.assignRepeated (u'y', 0);
	EXPECT_TRUE (r.isWide ());
	EXPECT_EQ (r.length (), 0);

	String mixed (u"Stra\u00DFe \u00C9t\u00E9");
	mixed.toUpper ();
	EXPECT_EQ (u16 (mixed), u"STRA\u00DFE \u00C9T\u00C9"); // sharp s maps to two letters: kept
	mixed.toLower ();
	EXPECT_EQ (u16 (mixed), u"stra\u00DFe \u00E9t\u00E9");
	mixed.toUpperAt (0);
	// An index past the end is ignored.
	mixed.toUpperAt (99);
	EXPECT_EQ (mixed.charAt16 (0), u'S');

	String narrow ("abC1");
	narrow.toUpper ();
	EXPECT_STREQ (narrow.text8 (), "ABC1");

	String decomposed (u"e\u0301");
	// Mode 0 composes a letter and its accent into one unit, mode 1 splits them again, and mode 2
	// also replaces compatibility forms such as the fi ligature with plain letters.
	EXPECT_TRUE (decomposed.normalize (0));
	EXPECT_EQ (u16 (decomposed), u"\u00E9");
	EXPECT_TRUE (decomposed.normalize (1));
	EXPECT_EQ (u16 (decomposed), u"e\u0301");
	String ligature (u"\uFB01");
	EXPECT_TRUE (ligature.normalize (2));
	EXPECT_EQ (u16 (ligature), u"fi");
	EXPECT_FALSE (String ("abc").normalize (0));
	EXPECT_FALSE (ligature.normalize (7));
}

TEST (StringCharTest, Classes)
{
	// Tabs and line breaks are not spaces to this function, although trim with class 0 strips
	// them, so the two are not interchangeable.
	for (char16 c : {u'\t', u'\n', u'\r', u'\u2000', u'\u2001'})
		EXPECT_FALSE (isSpaceChar16 (c)) << (int)c;
	for (char16 c : {u' ', u'\u00A0', u'\u2002', u'\u200B', u'\u202F', u'\u205F', u'\u3000'})
		EXPECT_TRUE (isSpaceChar16 (c)) << (int)c;
	EXPECT_EQ (toLowerChar8 ('Q'), 'q');
	EXPECT_EQ (toUpperChar8 ('q'), 'Q');
	// A character without case passes both the lower and the upper test, so a true result does not
	// prove that it is a letter.
	EXPECT_TRUE (isLowerChar8 ('5'));
	EXPECT_TRUE (isUpperChar8 ('5'));
	EXPECT_FALSE (isLowerChar8 ('A'));
	EXPECT_FALSE (isUpperChar8 ('a'));
	EXPECT_EQ (toLowerChar16 (u'\u0130'), u'i'); // simple mapping of dotted capital I
	EXPECT_TRUE (isUpperChar16 (u'\u00C9'));
	EXPECT_FALSE (isLowerChar16 (u'\u00C9'));
	EXPECT_TRUE (isDigitChar8 ('7'));
	EXPECT_FALSE (isDigitChar8 ((char8)0xB9));
	EXPECT_FALSE (isAlphaChar (-1));
	EXPECT_TRUE (isAlnumChar ('z'));
}

} // namespace
