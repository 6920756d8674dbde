/*
 * Checks the 16-byte ID in its forms: words, raw bytes, plain hex text, registry text and
 * source-code text. Most tests write an ID in one form and compare it with a literal or read it
 * back through the opposite method. The parsing tests pin down what is refused, which is only a
 * wrong length or null, and what is accepted although it is no number. Random IDs are checked just
 * for their fixed bits and for being different.
 */
#include "core/fuid.h"

#include "core/funknown.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <cstring>
#include <string>

namespace
{

// Interface IDs must be usable from other files' static initialisers.
static_assert (FUnknown::iid.getLong3 () == 0xC0000000u && FUnknown::iid.getLong4 () == 0x46u);
static_assert (IDependent::iid.isValid () && !FUID ().isValid ());

// Each word puts its one non-zero byte last, at bytes 3, 7, 11 and 15, so a swapped word or byte
// order shows at once.
const FUID kOneTwoThreeFour (1, 2, 3, 4);
const char kOneTwoThreeFourText[] = "00000001000000020000000300000004";

TEST (FUIDTest, WordsAreStoredMostSignificantByteFirst)
{
	FUID id (0x01020304, 0xA0B0C0D0, 3, 0xFFFFFFFF);
	const unsigned char expected[16] = {1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF};
	char bytes[16];
	id.toBytes (bytes);
	EXPECT_EQ (0, std::memcmp (bytes, expected, 16));
	EXPECT_TRUE (id.equals (reinterpret_cast<const char*> (expected)));

	// Bytes from 0x80 up, such as 0xA0, test that getLong widens them without a sign; otherwise
	// they would spill ones into the higher bytes.
	uint32 l1, l2, l3, l4;
	id.toLongs (l1, l2, l3, l4);
	EXPECT_EQ (0x01020304u, l1);
	EXPECT_EQ (0xA0B0C0D0u, l2);
	EXPECT_EQ (3u, l3);
	EXPECT_EQ (0xFFFFFFFFu, l4);

	FUID fromRaw (reinterpret_cast<const char*> (expected));
	EXPECT_EQ (id, fromRaw);
	FUID copy;
	copy.fromBytes (bytes);
	EXPECT_EQ (id, copy);
}

TEST (FUIDTest, NullBytesGiveInvalidIdAndAnyByteMakesItValid)
{
	FUID id (static_cast<const char*> (nullptr));
	EXPECT_FALSE (id.isValid ());
	for (int at = 0; at < 16; at++)
	{
		char bytes[16] = {};
		// One non-zero byte at each place in turn: isValid has to look at all 16.
		bytes[at] = 1;
		EXPECT_TRUE (FUID (bytes).isValid ()) << at;
	}
}

TEST (FUIDTest, TextForms)
{
	char text[FUID::kStringSize];
	kOneTwoThreeFour.toString (text);
	EXPECT_STREQ (kOneTwoThreeFourText, text);

	char registry[FUID::kRegistryStringSize];
	kOneTwoThreeFour.toRegistryString (registry);
	// The dashes do not follow the words: word 2 splits into 0000-0002, and the second half of
	// word 3 (0003) runs on into word 4.
	EXPECT_STREQ ("{00000001-0000-0002-0000-000300000004}", registry);

	FUID mixed (0xDEADBEEF, 0x0123ABCD, 0x89ABCDEF, 0xFEDCBA98);
	mixed.toString (text);
	EXPECT_STREQ ("DEADBEEF0123ABCD89ABCDEFFEDCBA98", text);

	FUID back;
	// Lower-case digits are read as well, though toString writes upper case.
	ASSERT_TRUE (back.fromString ("deadbeef0123abcd89abcdeffedcba98"));
	EXPECT_EQ (mixed, back);
	mixed.toRegistryString (registry);
	FUID fromRegistry;
	ASSERT_TRUE (fromRegistry.fromRegistryString (registry));
	EXPECT_EQ (mixed, fromRegistry);

	mixed.toString (nullptr); // writes nothing, must not crash
}

TEST (FUIDTest, ParsingRefusesWrongLengthsAndLeavesIdUnchanged)
{
	const struct
	{
		const char* text;
		bool registryForm;
	} cases[] = {
	    {nullptr, false},
	    {"", false},
	    {"0000000100000002000000030000000", false},   // 31
	    {"000000010000000200000003000000040", false}, // 33
	    {nullptr, true},
	    {"", true},
	    {"{00000001-0000-0002-0000-00030000000}", true},   // 37
	    {"{00000001-0000-0002-0000-0003000000040}", true}, // 39
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.text ? c.text : "(null)");
		// Set anew for each case, so a parser that wrote some bytes before refusing would be
		// caught.
		FUID id = kOneTwoThreeFour;
		EXPECT_FALSE (c.registryForm ? id.fromRegistryString (c.text) : id.fromString (c.text));
		EXPECT_EQ (kOneTwoThreeFour, id);
	}
}

TEST (FUIDTest, PairsThatAreNoNumberGiveZeroBytes)
{
	FUID id = kOneTwoThreeFour;
	// Succeeds because only the length decides the result; each pair "zz" gives byte 0, hence the
	// all-zero ID.
	EXPECT_TRUE (id.fromString ("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"));
	EXPECT_FALSE (id.isValid ());

	// Every pair reads as the formatted read ("%2x") reads it: digits of
	// both cases, and a space, a sign or a letter that is no digit.
	const std::string characters = "0123456789abcdefABCDEF gG+-xX";
	for (char first : characters)
		for (char second : characters)
		{
			// Characters 6 and 7 are the pair of byte 3, and toString puts that byte's digits at
			// the same two places. The other pairs stay "00".
			std::string text (32, '0');
			text[6] = first;
			text[7] = second;
			const char pair[3] = {first, second, 0};
			unsigned int expected = 0;
			if (std::sscanf (pair, "%2x", &expected) != 1)
				expected = 0;
			ASSERT_TRUE (id.fromString (text.c_str ()));
			char digits[33];
			id.toString (digits);
			// The mask matters for signs: "-1" is read as 0xFFFFFFFF, of which the ID keeps 0xFF.
			EXPECT_EQ (std::strtoul (std::string (digits + 6, 2).c_str (), nullptr, 16), expected & 0xFF)
			    << "'" << first << second << "'";
		}

	// Braces and dashes of the registry form are not checked.
	EXPECT_TRUE (id.fromRegistryString ("x00000001y0000z0002w0000v000300000004u"));
	// The letters stand at 0, 9, 14, 19, 24 and 37, places the parser never reads because its
	// groups start at 1, 10, 15, 20 and 25.
	EXPECT_EQ (kOneTwoThreeFour, id);
}

TEST (FUIDTest, PrintStyles)
{
	const struct
	{
		// Both 3 and -1 fall to the default style, so no number is refused.
		int32 style;
		const char* expected;
	} cases[] = {
	    {0, "INLINE_UID (0x00000001, 0x00000002, 0x00000003, 0x00000004)"},
	    {1, "DECLARE_UID (0x00000001, 0x00000002, 0x00000003, 0x00000004)"},
	    {2, "FUID (0x00000001, 0x00000002, 0x00000003, 0x00000004)"},
	    {3, "DECLARE_CLASS_IID (Interface, 0x00000001, 0x00000002, 0x00000003, 0x00000004)"},
	    {-1, "DECLARE_CLASS_IID (Interface, 0x00000001, 0x00000002, 0x00000003, 0x00000004)"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.style);
		char buffer[FUID::kPrintSize];
		kOneTwoThreeFour.print (buffer, c.style);
		EXPECT_STREQ (c.expected, buffer);
	}

	// Eight bytes hold seven characters and the terminating zero, so the text is cut after "FUID
	// (0".
	char small[8];
	kOneTwoThreeFour.print (small, 2, sizeof (small));
	EXPECT_STREQ ("FUID (0", small);

	testing::internal::CaptureStdout ();
	kOneTwoThreeFour.print (nullptr, 2);
	EXPECT_EQ ("FUID (0x00000001, 0x00000002, 0x00000003, 0x00000004)\n", testing::internal::GetCapturedStdout ());
}

TEST (FUIDTest, GenerateGivesDistinctVersion4Ids)
{
	FUID a, b;
	ASSERT_TRUE (a.generate ());
	ASSERT_TRUE (b.generate ());
	EXPECT_TRUE (a.isValid ());
	EXPECT_NE (a, b);
	char bytes[16];
	a.toBytes (bytes);
	// The upper half of byte 6 is always 4 and the top two bits of byte 8 are 10: random bytes
	// 0xFF would become 0x4F and 0xBF.
	EXPECT_EQ (0x40, bytes[6] & 0xF0);
	EXPECT_EQ (0x80, bytes[8] & 0xC0);
}

} // namespace
