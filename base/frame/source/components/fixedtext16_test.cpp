/*
 * Checks the bounds, the termination and the number conversions of the fixed text view. Arrays are
 * pre-filled with guard units or made larger than the size passed in, so a write past the end
 * shows up in the comparison.
 */
#include "components/fixedtext16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Units of the whole array, zeros shown as "0", guard units as "#".
std::u16string unitsOf (const char16* array, int32 count)
{
	std::u16string out;
	for (int32 i = 0; i < count; i++)
		out += array[i] == 0 ? u'0' : array[i];
	return out;
}

TEST (FixedText16, CopiesStayInsideTheArray)
{
	// Six units, of which the view is told five: the last "#" must survive every call.
	char16 array[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
	FixedText16 text (array, 5);
	EXPECT_TRUE (text.assign (u"abcdefgh"));
	EXPECT_EQ (unitsOf (array, 6), u"abcd0#"); // capacity - 1 units and a terminator
	EXPECT_EQ (text.getLength (), 4);
	// Appending to a full array changes nothing but the last unit.
	EXPECT_TRUE (text.append (u"xy"));
	EXPECT_EQ (unitsOf (array, 6), u"abcd0#");
	EXPECT_TRUE (text.assign (u"abcdef", 2));
	EXPECT_EQ (text.getLength (), 2);
	// The text is "ab" here, so one unit of the source goes to index 2 and the terminator to index
	// 3.
	EXPECT_TRUE (text.append (u"xyz", 1));
	EXPECT_EQ (unitsOf (array, 4), u"abx0");
	EXPECT_TRUE (text.append (u"12345"));
	// Two units of room take "1" and "2"; the terminator then replaces the "2".
	EXPECT_EQ (unitsOf (array, 6), u"abx10#");
	EXPECT_TRUE (text.assignAscii ("\xE9t\xE9"));
	EXPECT_EQ (unitsOf (array, 4), u"\u00E9t\u00E90");

	// No capacity: nothing is written.
	FixedText16 none (array, 0);
	EXPECT_EQ (none.getLength (), 0);
	EXPECT_FALSE (none.assign (u"x"));
	EXPECT_FALSE (none.printInt (1));
	// A negative capacity only measures.
	char16 open[] = u"unbounded";
	EXPECT_EQ (FixedText16 (open, -1).getLength (), 9);
}

TEST (FixedText16, CopiesOut)
{
	char16 array[8] = u"h\u263Allo";
	FixedText16 text (array, 8);
	// One unit more than the count passed below, as a guard.
	char16 wide[4] = {u'#', u'#', u'#', u'#'};
	EXPECT_TRUE (text.copyTo (wide, 3));
	EXPECT_EQ (unitsOf (wide, 4), u"h\u263A0#");
	char8 narrow[8];
	EXPECT_TRUE (text.copyToAscii (narrow, 8));
	EXPECT_EQ (std::string (narrow), "h:llo"); // 0x263A keeps its low byte
	EXPECT_FALSE (text.copyTo (wide, 0));
}

TEST (FixedText16, Numbers)
{
	char16 array[8];
	FixedText16 text (array, 8);
	EXPECT_TRUE (text.printInt (-1234567890123LL));
	// Eight units take "-1234567", then the terminator replaces the 7; the final 0 shown is that
	// terminator, not a digit.
	EXPECT_EQ (unitsOf (array, 8), u"-1234560"); // cut to the capacity
	EXPECT_TRUE (text.printFloat (2, 3.14159));
	EXPECT_EQ (std::u16string (array), u"3.14");

	// The integer is clamped to 32 bits while the double keeps the full value, so the two columns
	// part for 99999999999. The integer scan of "2.5" stops at the point.
	struct Case
	{
		const char16* text;
		int64 integer;
		double real;
	} cases[] = {
	    {u"42", 42, 42.0},
	    {u"  -7x", -7, -7.0},
	    {u"abc", 0, 0.0},
	    {u"", 0, 0.0},
	    {u"99999999999", 2147483647, 99999999999.0},
	    {u"-99999999999", -2147483647 - 1, -99999999999.0},
	    {u"2.5", 2, 2.5},
	};
	char16 input[16];
	FixedText16 source (input, 16);
	for (const Case& c : cases)
	{
		source.assign (c.text);
		// No case expects -1, so a result that was never written cannot pass.
		int64 integer = -1;
		double real = -1;
		EXPECT_TRUE (source.scanInt (integer));
		EXPECT_TRUE (source.scanFloat (real));
		EXPECT_EQ (integer, c.integer);
		EXPECT_DOUBLE_EQ (real, c.real);
	}
}

} // namespace
