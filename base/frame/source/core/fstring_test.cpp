/*
 * Checks the text classes by building small strings and comparing their text, length, width flag
 * and raw storage after each operation. The cases run from plain views through construction,
 * sizing, width conversion and ownership transfer to platform strings. Each test creates its own
 * objects, so the tests do not depend on one another. Inside a test the order of the checks
 * matters: reading a String in the other width changes its stored width, and later lines rely on
 * that.
 */
#include "core/fstring.h"

#include "core/fvariant.h"
#include "core/platformstring.h"
#include "core/textcodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include "vdtest/utf8.h"

namespace {

using vdtest::u16;

TEST (ConstStringTest, Views)
{
	// A default view is 8-bit, while a default String is 16-bit; both start without a buffer.
	ConstString empty;
	EXPECT_FALSE (empty.isWide ());
	EXPECT_EQ (empty.length (), 0);
	EXPECT_STREQ (empty.text8 (), "");
	EXPECT_EQ (empty.text16 (), emptyWideText);

	ConstString narrow ("take");
	EXPECT_EQ (narrow.length (), 4);
	EXPECT_EQ (narrow.charAt8 (3), 'e');
	EXPECT_EQ (narrow.charAt8 (4), 0);
	EXPECT_EQ (narrow.charAt8 (-1), 0);
	EXPECT_EQ (narrow.charAt16 (0), 0);               // 8-bit view: no conversion
	EXPECT_EQ (narrow.text16 (), emptyWideText); // nor here

	ConstString wide (u"take");
	EXPECT_TRUE (wide.isWide ());
	EXPECT_EQ (wide.charAt16 (4), 0);
	EXPECT_EQ (wide.charAt8 (0), 0);
	EXPECT_STREQ (wide.text8 (), "");

	// The offset moves the start of the view: 2 into "take" leaves "ke". A negative offset gives
	// the whole text, and one beyond the end gives an empty view.
	ConstString tail (wide, 2);
	EXPECT_EQ (u16 (tail), u"ke");
	ConstString whole (wide, -3);
	EXPECT_EQ (whole.length (), 4);
	ConstString beyond (narrow, 10); // kept within the text
	EXPECT_EQ (beyond.length (), 0);

	ConstString nothing ((const char8*)nullptr);
	EXPECT_EQ (nothing.length (), 0);
	EXPECT_EQ (nothing.rawBuffer (), nullptr);

	// A value that holds no text, such as the integer 3, must give an empty 8-bit view instead of
	// failing.
	FVariant v8 ("x"), v16 (u"yz"), number (int64 (3));
	EXPECT_EQ (ConstString (v8).length (), 1);
	EXPECT_TRUE (ConstString (v16).isWide ());
	EXPECT_EQ (ConstString (v16).length (), 2);
	EXPECT_FALSE (ConstString (number).isWide ());
	EXPECT_EQ (ConstString (number).length (), 0);
}

TEST (StringTest, ConstructionAndAssignment)
{
	// Even with no text to convert, each converting accessor flips the width flag. That is why
	// isWide is asked again after every read.
	String fresh;
	EXPECT_TRUE (fresh.isWide ());
	EXPECT_EQ (fresh.rawBuffer (), nullptr);
	EXPECT_STREQ (fresh.text8 (), "");
	EXPECT_FALSE (fresh.isWide ());
	EXPECT_EQ (fresh.text16 (), emptyWideText);
	EXPECT_TRUE (fresh.isWide ());
	EXPECT_EQ (fresh.rawBuffer (), nullptr); // neither allocated

	// With a count and isTerminated false, the 0 inside the array is data: three bytes are copied.
	// The comparison covers four bytes to include the terminator the string adds.
	const char8 withZero[] = {'a', 0, 'b', 'c'};
	String three (withZero, 3, false);
	EXPECT_EQ (three.length (), 3);
	EXPECT_EQ (std::memcmp (three.rawBuffer (), "a\0b", 4), 0);

	// Without a count and without a terminator the length cannot be known, so the result is empty
	// 8-bit text.
	String none (withZero, -1, false);
	EXPECT_FALSE (none.isWide ());
	EXPECT_EQ (none.length (), 0);

	// The count is an upper limit for terminated text: 10 still stops after the four characters of
	// "take".
	String four ("take", 10);
	EXPECT_EQ (four.length (), 4);
	String two (u"take", 2);
	EXPECT_EQ (u16 (two), u"ta");
	String nullText ((const char16*)nullptr);
	EXPECT_TRUE (nullText.isWide ());
	EXPECT_EQ (nullText.length (), 0);

	// From another string: in its width, up to count characters.
	String copy (ConstString (u"abcdef"), 3);
	EXPECT_EQ (u16 (copy), u"abc");
	String emptyWide (ConstString (u""));
	EXPECT_TRUE (emptyWide.isWide ());

	// The own buffer, or a part of it, as source.
	String self ("abcdef");
	self.assign (self.text8 ());
	EXPECT_STREQ (self.text8 (), "abcdef");
	// The source starts two bytes into the string's own storage, so assign must cope with
	// overlapping source and target: "abcdef" becomes "cde".
	self.assign (self.text8 () + 2, 3);
	EXPECT_STREQ (self.text8 (), "cde");

	String moved (std::move (self));
	EXPECT_STREQ (moved.text8 (), "cde");
	EXPECT_EQ (self.length (), 0);
}

TEST (StringTest, ResizeAndRemove)
{
	String s ("ab");
	// Sizing and length are separate. The buffer now holds five positions, filled with spaces, but
	// the length stays 2; the six compared bytes are the five positions and the terminator.
	ASSERT_TRUE (s.resize (5, false, true));
	EXPECT_EQ (s.length (), 2);
	EXPECT_EQ (std::memcmp (s.rawBuffer (), "ab   ", 6), 0);
	ASSERT_TRUE (s.resize (1, false));
	// Shrinking to 1 left the length bits at 2, so the length has to be counted again before the
	// text is used.
	s.updateLength ();
	EXPECT_STREQ (s.text8 (), "a");
	ASSERT_TRUE (s.resize (0, true));
	EXPECT_EQ (s.rawBuffer (), nullptr);
	EXPECT_TRUE (s.isWide ());
	// Sizes below 0 or above the 30-bit length limit are refused.
	EXPECT_FALSE (s.resize (-1, true));
	EXPECT_FALSE (s.resize (ConstString::kMaxLength + 1, true));

	// Counts past the end are cut: {4, 99} leaves "abcd". An index equal to the length, or a
	// negative one, removes nothing.
	struct Case
	{
		int32 index, count;
		const char8* expected;
	} cases[] = {
	    {1, 2, "adef"}, {4, -1, "abcd"}, {4, 99, "abcd"}, {0, 0, "abcdef"}, {6, 1, "abcdef"}, {-1, 1, "abcdef"}, {0, -1, ""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.index << "," << c.count);
		String r ("abcdef");
		r.remove (c.index, c.count);
		EXPECT_STREQ (r.text8 (), c.expected);
		EXPECT_EQ (r.length (), (int32)std::strlen (c.expected));
	}
}

TEST (StringTest, ReservedBitIsCarriedAlong)
{
	// Bit 31 of the length word belongs to the owner: no operation changes it.
	struct Marked : String
	{
		// The subclass exists to reach the protected length word, since the public interface can
		// read the reserved bit but not set it.
		Marked () { lengthWord |= kReservedBit; }
	};
	Marked s;
	// The text passes through both widths: "take seven" is widened, grows to "take seven again",
	// loses its first five characters and is narrowed. Every step rewrites the length word and
	// must keep bit 31.
	s.assign ("take seven");
	s.toWideString ();
	s.append (u" again");
	s.remove (0, 5);
	s.toMultiByte ();
	EXPECT_TRUE (s.reservedBit ());
	EXPECT_STREQ (s.text8 (), "seven again");
	String other ("x");
	// A swap exchanges text and width, but each object keeps its own reserved bit.
	s.swapContents (other);
	EXPECT_TRUE (s.reservedBit ());
	EXPECT_FALSE (other.reservedBit ());
	EXPECT_STREQ (other.text8 (), "seven again");
}

TEST (StringTest, WidthConversionInPlace)
{
	String s ("caf\x8E"); // Mac Roman e-acute
	ASSERT_TRUE (s.toWideString ());
	EXPECT_EQ (u16 (s), u"caf\u00E9");
	ASSERT_TRUE (s.toMultiByte ());
	EXPECT_STREQ (s.text8 (), "caf\x8E");
	EXPECT_TRUE (s.toMultiByte (0)); // already 8-bit: nothing happens
	EXPECT_STREQ (s.text8 (), "caf\x8E");
	ASSERT_TRUE (s.toMultiByte (kCodePageUTF8)); // re-encodes the default-encoding bytes
	EXPECT_STREQ (s.text8 (), "caf\xC3\xA9");

	// A text with a character outside the default encoding is never changed
	// by a read: its 8-bit form reads as empty and it stays 16-bit; narrowed
	// on request, the character becomes "?".
	for (const char16* text : {u"a\u4E00b", u"\u9332\u97F3", u"Take \U0001F3A4", u"\u00C4rger \u2013 \u0141\u00F3d\u017A"})
	{
		// The 16-bit text is compared last, after two failed 8-bit reads, to prove that those
		// reads left it intact.
		String kept (text);
		EXPECT_STREQ (kept.text8 (), "");
		EXPECT_EQ (kept.charAt8 (0), 0);
		EXPECT_TRUE (kept.isWide ());
		EXPECT_EQ (u16 (kept), std::u16string (text));
	}
	String cjk (u"a\u4E00b");
	ASSERT_TRUE (cjk.toMultiByte ());
	EXPECT_STREQ (cjk.text8 (), "a?b");
	EXPECT_FALSE (cjk.isWide ());
	// One the default encoding holds is narrowed by the read and widens back
	// to the same text.
	String held (u"Gr\u00F6\u00DFe \u00C4rger \u2013 B\u00FChne");
	// The literal is split after \xA7 because the letter e is a hex digit and would otherwise
	// become part of the escape.
	EXPECT_STREQ (held.text8 (), "Gr\x9A\xA7" "e \x80rger \xD0 B\x9Fhne");
	EXPECT_FALSE (held.isWide ());
	EXPECT_EQ (u16 (held), u"Gr\u00F6\u00DFe \u00C4rger \u2013 B\u00FChne");

	// Bytes that are not valid in the code page: false, unchanged.
	String bad ("\xFF\xFE");
	EXPECT_FALSE (bad.toWideString (kCodePageUTF8));
	EXPECT_FALSE (bad.isWide ());
	EXPECT_STREQ (bad.text8 (), "\xFF\xFE");

	// The converting accessors flip the stored width each time.
	String flip (u"x");
	EXPECT_EQ (flip.charAt8 (0), 'x');
	EXPECT_FALSE (flip.isWide ());
	EXPECT_EQ (flip.charAt16 (0), u'x');
	EXPECT_TRUE (flip.isWide ());

	// An empty string only changes its width.
	String empty ("");
	EXPECT_TRUE (empty.toWideString ());
	EXPECT_TRUE (empty.isWide ());
	EXPECT_TRUE (empty.toMultiByte ());
	EXPECT_FALSE (empty.isWide ());
}

TEST (StringTest, OwnershipTransfer)
{
	String a ("one"), b (u"two");
	a.take (b);
	EXPECT_EQ (u16 (a), u"two");
	EXPECT_EQ (b.length (), 0);
	EXPECT_EQ (b.rawBuffer (), nullptr);

	// The block must come from malloc because the string takes ownership of it. Four bytes hold
	// "abc" and the terminator that adoptBuffer requires.
	char8* raw = (char8*)std::malloc (4);
	std::memcpy (raw, "abc", 4);
	a.adoptBuffer (raw, false);
	EXPECT_STREQ (a.text8 (), "abc");
	void* detached = a.detachBuffer ();
	// The text would fit inside the object, yet the same pointer comes back: an adopted buffer is
	// not moved inside.
	EXPECT_EQ (detached, raw);
	EXPECT_EQ (a.length (), 0);
	std::free (detached);

	FVariant value;
	String owned (u"xy");
	owned.moveToVariant (value);
	// The owner flag shows that the value is now responsible for the block; the string keeps no
	// pointer to it.
	EXPECT_EQ (value.type, FVariant::kString16 | FVariant::kOwner);
	EXPECT_EQ (std::u16string (value.string16), u"xy");
	EXPECT_EQ (owned.rawBuffer (), nullptr);
	value.clear ();

	// With no buffer there is nothing to hand over, so the value gets a constant empty text of the
	// string's width, without the owner flag.
	String noBuffer;
	noBuffer.moveToVariant (value);
	EXPECT_EQ (value.type, FVariant::kString16);
	EXPECT_EQ (value.string16, emptyWideText);
	String noBuffer8 ("");
	noBuffer8.moveToVariant (value);
	EXPECT_EQ (value.type, FVariant::kString8);
	EXPECT_STREQ (value.string8, "");

	String view ("abc");
	view.toVariant (value);
	EXPECT_EQ (value.type, FVariant::kString8);
	// The value points into the string's storage, so it is valid only while that string lives and
	// stays unchanged.
	EXPECT_EQ (value.string8, view.rawBuffer ());
	String absent;
	absent.toVariantAsStored (value);
	EXPECT_EQ (value.type, FVariant::kString16);
	EXPECT_EQ (value.string16, nullptr);

	String out ("keep");
	// Index 3 equals the length of "abc" and is already out of range; out must keep its old text.
	EXPECT_FALSE (ConstString ("abc").extract (3, 1, out));
	EXPECT_FALSE (ConstString ("").extract (0, 1, out));
	EXPECT_STREQ (out.text8 (), "keep");
	EXPECT_TRUE (ConstString (u"abcdef").extract (2, 10, out));
	EXPECT_EQ (u16 (out), u"cdef");
}

// Texts on both sides of the bytes a string keeps inside, moved across that
// edge by every operation that sizes, converts, takes or hands out storage.
TEST (StringTest, TextsAcrossTheInlineEdge)
{
	// The sizes surround both limits: 11 characters are the most that fit inside as 8-bit text, 5
	// as 16-bit text, so 12 and 6 are the first that need a block.
	for (int32 n : {0, 1, 5, 6, 10, 11, 12, 13, 40})
	{
		SCOPED_TRACE (n);
		std::string text8;
		for (int32 i = 0; i < n; i++)
			text8 += (char)('a' + i % 26);
		const std::u16string text16 (text8.begin (), text8.end ());

		String s (text8.c_str ());
		EXPECT_EQ (s.length (), n);
		EXPECT_EQ (std::string (s.text8 ()), text8);
		String grown (s);
		grown.append ("0123456789");
		EXPECT_EQ (std::string (grown.text8 ()), text8 + "0123456789");
		// Removing everything from n on undoes the append, so a short text shrinks back across the
		// edge.
		grown.remove (n);
		EXPECT_EQ (std::string (grown.text8 ()), text8);
		grown.insertAt (0, grown); // a source inside its own storage
		EXPECT_EQ (std::string (grown.text8 ()), text8 + text8);

		String wide (s);
		ASSERT_TRUE (wide.toWideString ());
		EXPECT_EQ (u16 (wide), text16);
		ASSERT_TRUE (wide.toMultiByte ());
		EXPECT_EQ (std::string (wide.text8 ()), text8);

		String source (text16.c_str ()), taken ("old text longer than inline");
		taken.take (source);
		EXPECT_EQ (u16 (taken), text16);
		EXPECT_EQ (source.rawBuffer (), nullptr);
		String moved (std::move (taken));
		EXPECT_EQ (u16 (moved), text16);
		moved = String ("xy");
		EXPECT_STREQ (moved.text8 (), "xy");

		// For short texts one side lives inside its object and the other in a block, so exchanging
		// pointers alone would not be enough.
		String a (text8.c_str ()), b (u"a text beyond the inline bytes");
		a.swapContents (b);
		EXPECT_EQ (u16 (a), u"a text beyond the inline bytes");
		EXPECT_EQ (std::string (b.text8 ()), text8);
		b.swapContents (b);
		EXPECT_EQ (std::string (b.text8 ()), text8);

		// Storage handed out always comes from the C allocator.
		String d (text8.c_str ());
		void* block = d.detachBuffer ();
		EXPECT_EQ (d.length (), 0);
		// An empty text has no buffer to inspect; the free below accepts null.
		if (n > 0)
		{
			ASSERT_NE (block, nullptr);
			EXPECT_EQ (std::string ((const char8*)block), text8);
		}
		std::free (block);
		FVariant value;
		String m (text16.c_str ());
		m.moveToVariant (value);
		// This holds for n = 0 too, where the value refers to the shared empty text.
		EXPECT_EQ (std::u16string (value.string16), text16);
		EXPECT_EQ (m.rawBuffer (), nullptr);
		value.clear ();

		String sized;
		ASSERT_TRUE (sized.resize (n, true, true));
		EXPECT_EQ (sized.length (), 0); // the length bits stay
		// Counting up to the terminator shows that exactly n spaces were written.
		sized.updateLength ();
		EXPECT_EQ (u16 (sized), std::u16string ((size_t)n, u' '));
	}
}

TEST (StringTest, PlatformStrings)
{
	String wide (u"ma\u00DFe");
	PlatformString* s = wide.toPlatformString ();
	ASSERT_NE (s, nullptr);
	EXPECT_EQ (s->length (), 4);
	String back ("");
	EXPECT_TRUE (back.fromPlatformString (s, kTextEncodingUTF8)); // keeps its width: 8-bit
	EXPECT_STREQ (back.text8 (), "ma\xC3\x9F" "e");
	String ascii ("old");
	// The sharp s has no ASCII code, so the default encoding of an 8-bit string refuses the text.
	EXPECT_FALSE (ascii.fromPlatformString (s)); // default for 8-bit: ASCII
	EXPECT_FALSE (ascii.fromPlatformString (nullptr));
	s->release ();
	// Three bytes a unit: more than twice the length, and still it fits.
	PlatformString* euros = ConstString (u"\u20AC\u20AC").toPlatformString ();
	EXPECT_TRUE (back.fromPlatformString (euros, kTextEncodingUTF8));
	EXPECT_STREQ (back.text8 (), "\xE2\x82\xAC\xE2\x82\xAC");
	euros->release ();

	// 8-bit text is read as ASCII by default.
	EXPECT_EQ (ConstString ("caf\x8E").toPlatformString (), nullptr);
	PlatformString* m = ConstString ("abc").toPlatformString (0xFFFF, true);
	ASSERT_NE (m, nullptr);
	EXPECT_TRUE (m->isMutable ());
	EXPECT_EQ (m->length (), 3);
	m->release ();

	PlatformString* empty = PlatformString::createWithUnits (nullptr, 0);
	String cleared (u"abc");
	EXPECT_TRUE (cleared.fromPlatformString (empty));
	EXPECT_EQ (cleared.length (), 0);
	EXPECT_TRUE (cleared.isWide ());
	empty->release ();

	// The emoji is a surrogate pair and counts as two units on both sides. 8-bit text answers
	// false.
	EXPECT_TRUE (String (u"\U0001F600").matchesPlatformLength (0));
	EXPECT_FALSE (String ("abc").matchesPlatformLength (0));
}

} // namespace
