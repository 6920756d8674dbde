/*
 * Exercises Buffer through its public interface: growth and rounding, copying and ownership,
 * inserting and shifting, hexadecimal text and the conversions between 8-bit and 16-bit text. Each
 * test builds its own buffers, but the steps inside a test build on one another, so the expected
 * sizes depend on the order of the calls. Capacity and fill are checked separately, because many
 * operations change one and not the other.
 */
#include "core/buffer.h"

#include "core/fstring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Reads from the start regardless of the fill, so count may reach behind it but must stay within
// the capacity. Zero bytes are kept.
std::string bufferBytesOf (const Buffer& buffer, uint32 count)
{
	return std::string (static_cast<const char*> (buffer.getAddress ()), count);
}

} // namespace

TEST (Buffer, GrowsInWholeSteps)
{
	Buffer buffer;
	EXPECT_TRUE (buffer.put ('a'));
	EXPECT_EQ (buffer.getCapacity (), 4096u);
	EXPECT_EQ (buffer.getFillSize (), 1u);
	// One byte is already there, so 4097 are needed, which takes two steps of 4096.
	std::string block (4096, 'x');
	EXPECT_TRUE (buffer.put (block.data (), 4096));
	EXPECT_EQ (buffer.getCapacity (), 8192u);

	Buffer stepless;
	// The step of 0 is replaced at the first growth, not when it is set.
	stepless.setGrowthStep (0);
	EXPECT_TRUE (stepless.put ("abc"));
	EXPECT_EQ (stepless.getCapacity (), 4096u);
	EXPECT_EQ (stepless.getGrowthStep (), 4096);

	Buffer small;
	small.setGrowthStep (3);
	// Four bytes in steps of 3 round up to 6.
	EXPECT_TRUE (small.reserve (4));
	EXPECT_EQ (small.getCapacity (), 6u);
	EXPECT_TRUE (small.reserve (2)); // already there
	EXPECT_EQ (small.getCapacity (), 6u);
	EXPECT_FALSE (small.put (static_cast<const char*> (nullptr)));
	EXPECT_FALSE (small.put (nullptr, 1));
	// An empty text is a success that appends nothing, unlike the null pointers before it.
	EXPECT_TRUE (small.put (""));
	EXPECT_EQ (small.getFillSize (), 0u);
	const char16 wide[] = {u'h', u'i', 0};
	// Two units are four bytes and fit the capacity of 6, so nothing grows.
	EXPECT_TRUE (small.put (wide));
	EXPECT_EQ (small.getFillSize (), 4u);
	EXPECT_TRUE (small.shrinkToFit ());
	EXPECT_EQ (small.getCapacity (), 4u);
	// Shrinking left capacity 4, and setFillSize does not grow the buffer.
	EXPECT_FALSE (small.setFillSize (5));
	EXPECT_EQ (small.getFillSize (), 4u);
}

TEST (Buffer, CopiesTakesAndDetaches)
{
	Buffer source ("abcdef", 6);
	// A fill below the capacity shows that copying and comparing cover all 6 bytes, not just the
	// filled 2.
	source.setFillSize (2);
	source.setGrowthStep (16);
	Buffer copy (source);
	EXPECT_TRUE (copy.equals (source));
	EXPECT_EQ (copy.getFillSize (), 2u);
	EXPECT_EQ (copy.getGrowthStep (), 16);

	// Starts with another capacity, so the assignment has to reallocate.
	Buffer other (3, 0x55);
	EXPECT_FALSE (other.equals (source));
	other = source;
	EXPECT_TRUE (other == source);

	Buffer taker;
	taker.take (other);
	EXPECT_EQ (taker.getCapacity (), 6u);
	EXPECT_EQ (taker.getGrowthStep (), 4096); // steps stay
	EXPECT_EQ (other.getCapacity (), 0u);
	EXPECT_EQ (other.getAddress (), nullptr);

	void* memory = taker.detach ();
	EXPECT_EQ (std::memcmp (memory, "abcdef", 6), 0);
	// After detach the memory belongs to the test.
	std::free (memory);
	EXPECT_EQ (taker.getCapacity (), 0u);

	// Reading advances the fill, at most to the capacity.
	char out[8] = {};
	// The fill of 2 is the read position: three bytes take it to 5, one more reaches the capacity
	// of 6, then nothing is left.
	EXPECT_EQ (source.get (out, 3), 3u);
	EXPECT_EQ (std::string (out, 3), "cde");
	EXPECT_EQ (source.get (out, 8), 1u);
	EXPECT_EQ (source.get (out, 8), 0u);

	EXPECT_EQ (*source.at (5), 'f');
	// Index 6 is the first one beyond the capacity, so this write lands in the scratch byte.
	uint8* scratch = source.at (6);
	*scratch = 9;
	EXPECT_EQ (*source.at (100), 0); // set back to 0 each time
}

TEST (Buffer, InsertsAndShifts)
{
	Buffer buffer;
	buffer.put ("world");
	EXPECT_TRUE (buffer.prepend (' '));
	EXPECT_TRUE (buffer.prepend ("hello"));
	EXPECT_FALSE (buffer.prepend (""));
	EXPECT_FALSE (buffer.prepend (static_cast<const char*> (nullptr)));
	EXPECT_EQ (bufferBytesOf (buffer, buffer.getFillSize ()), "hello world");
	EXPECT_TRUE (buffer.shiftTail (5, -1)); // close the blank
	EXPECT_EQ (bufferBytesOf (buffer, buffer.getFillSize ()), "helloworld");
	EXPECT_TRUE (buffer.shiftTail (5, 2)); // open two bytes that keep their contents
	std::memcpy (buffer.at (5), ", ", 2);
	EXPECT_EQ (bufferBytesOf (buffer, buffer.getFillSize ()), "hello, world");
	// 11 + 5 is beyond the fill of 12, so no byte moves, but the fill still drops by 5 to 7.
	EXPECT_TRUE (buffer.shiftTail (11, -5)); // a gap that runs past the fill moves nothing
	EXPECT_EQ (bufferBytesOf (buffer, buffer.getFillSize ()), "hello, ");
	EXPECT_TRUE (buffer.shiftTail (0, -100)); // larger than the fill: nothing
	EXPECT_EQ (buffer.getFillSize (), 7u);

	const char16 units[] = {u'a', u'b', 0};
	Buffer wide;
	EXPECT_TRUE (wide.prepend (units));
	// A single unit goes in front of the four bytes: 2 + 4 = 6.
	EXPECT_TRUE (wide.prepend (char16 (u'z')));
	EXPECT_EQ (wide.getFillSize (), 6u);
	EXPECT_EQ (*reinterpret_cast<char16*> (wide.at (0)), u'z');

	struct Case
	{
		int32 amount;
		const char* result;
	};
	// Amounts of 6 and -9 reach or exceed the capacity of 6 and leave nothing but fill bytes.
	const Case shifts[] = {{2, "..abcd"}, {-2, "cdef.."}, {6, "......"}, {-9, "......"}, {0, "abcdef"}};
	for (const Case& c : shifts)
	{
		SCOPED_TRACE (c.amount);
		Buffer b ("abcdef", 6);
		b.shift (c.amount, '.');
		EXPECT_EQ (bufferBytesOf (b, 6), c.result);
	}

	Buffer copying ("abcdef", 6);
	// A plain forward byte copy would read its own output and give "ababab".
	EXPECT_TRUE (copying.copyWithin (0, 2, 4)); // overlapping
	EXPECT_EQ (bufferBytesOf (copying, 6), "ababcd");
	// The target ends at 6 + 2 = 8, behind the old capacity; the fill stays 6.
	EXPECT_TRUE (copying.copyWithin (4, 6, 2)); // grows to exactly 8
	EXPECT_EQ (copying.getCapacity (), 8u);
	EXPECT_EQ (bufferBytesOf (copying, 8), "ababcdcd");
	EXPECT_EQ (copying.getFillSize (), 6u);
	EXPECT_FALSE (copying.copyWithin (0, 1, 0));
	// The source would end at 9, beyond the capacity of 8; a source range never makes the buffer
	// grow.
	EXPECT_FALSE (copying.copyWithin (7, 0, 2));
	// Starts at the fill of 6, so it replaces the "cd" just copied there.
	copying.fillTail ('-');
	EXPECT_EQ (bufferBytesOf (copying, 8), "ababcd--");
}

TEST (Buffer, HexForm)
{
	struct Case
	{
		const char* text;
		bool ok;
		uint32 fill;
	};
	const Case cases[] = {{"0aFf", true, 2}, {"0aF", false, 0}, {"0g", false, 0}, {"", false, 0}, {nullptr, false, 0}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.text ? c.text : "null");
		// Starts with fill 3, so the expected 0 proves that a failure resets it.
		Buffer buffer ("xyz", 3);
		EXPECT_EQ (buffer.fromHexString (c.text), c.ok);
		EXPECT_EQ (buffer.getFillSize (), c.fill);
		if (c.ok)
		{
			EXPECT_EQ (bufferBytesOf (buffer, 2), "\x0a\xff");
		}
	}
}

TEST (Buffer, TextConversionsInPlace)
{
	// Has no terminator: the conversion appends one, making 3 bytes and thus capacity 6, while the
	// fill counts the two units alone.
	Buffer narrow ("ab", 2);
	EXPECT_TRUE (narrow.toWideString (0));
	EXPECT_EQ (narrow.getFillSize (), 4u);
	EXPECT_EQ (narrow.getCapacity (), 6u);
	const char16* units = static_cast<const char16*> (narrow.getAddress ());
	EXPECT_EQ (units[0], u'a');
	EXPECT_EQ (units[1], u'b');
	// The terminator lies behind the fill but inside the capacity.
	EXPECT_EQ (units[2], 0);

	EXPECT_TRUE (narrow.toMultiByte (0));
	EXPECT_EQ (narrow.getFillSize (), 2u);
	// Comparing as a C string relies on the terminator kept behind the fill.
	EXPECT_STREQ (static_cast<const char*> (narrow.getAddress ()), "ab");

	// Three UTF-8 bytes for each of these units: the 8-bit form is longer
	// than the 16-bit one and must arrive whole.
	const char16 cjk[] = {0x65E5, 0x672C, 0x8A9E, 0};
	// The size of 6 leaves out the terminating unit, so toMultiByte has to add it.
	Buffer wide (cjk, 6);
	EXPECT_TRUE (wide.toMultiByte (65001));
	EXPECT_EQ (wide.getFillSize (), 9u);
	EXPECT_EQ (bufferBytesOf (wide, 9), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
	EXPECT_TRUE (wide.toWideString (65001));
	EXPECT_EQ (wide.getFillSize (), 6u);
	EXPECT_EQ (std::memcmp (wide.getAddress (), cjk, 6), 0);

	// 0xC3 opens a two-byte UTF-8 sequence, and 0x28 cannot continue one.
	Buffer invalid ("\xC3\x28", 2);
	EXPECT_FALSE (invalid.toWideString (65001));
	EXPECT_EQ (invalid.getFillSize (), 3u); // the appended zero byte stays
	Buffer empty;
	EXPECT_TRUE (empty.toWideString (0));
	EXPECT_TRUE (empty.toMultiByte (0));
}

TEST (Buffer, StringsAndHexText)
{
	Buffer buffer;
	EXPECT_FALSE (buffer.put (ConstString ()));
	EXPECT_TRUE (buffer.put (ConstString ("hi"))); // 8-bit: converted to 16-bit
	EXPECT_TRUE (buffer.put (String (u"yo")));
	// Each string brings two units and a terminator: 2 * (4 + 2) bytes.
	EXPECT_EQ (buffer.getFillSize (), 12u);
	const char16 expected[] = {u'h', u'i', 0, u'y', u'o', 0};
	EXPECT_EQ (std::memcmp (buffer.getAddress (), expected, 12), 0);

	Buffer bytes ("\x0a\xff", 2);
	String hex;
	EXPECT_TRUE (bytes.toHexString (hex));
	EXPECT_FALSE (hex.isWide ());
	EXPECT_STREQ (hex.text8 (), "0AFF");
	// Without memory there are no digits to write, so the call fails.
	EXPECT_FALSE (Buffer ().toHexString (hex));
}
