/*
 * Checks the archive string format from both ends: texts are written to memory streams and
 * compared with fixed bytes, and hand-made bytes are given to the readers. The tables hold
 * big-endian bytes, so a stream's byte order has to be set before its length field is written or
 * read. Most tests also check the stream's position or size, because a string that takes too many
 * or too few bytes would shift each field stored after it.
 */
#include "objects/archivestring.h"

#include "core/fstring.h"
#include "storage/fmemorystream.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <vector>

// The archive string format, byte for byte, in both byte orders.
TEST (ArchiveString, FormatIsPinnedInBothByteOrders)
{
	struct Case
	{
		const char* name;
		String text;
		std::vector<uint8> bigEndian;
	};
	// L counts the bytes after the length field. The 16-bit "ab" gives 2 + 4 = 6, and so does the
	// single e acute, whose one unit becomes the two UTF-8 bytes C3 A9.
	const Case cases[] = {
	    {"empty", String (), {0, 0, 0, 0}},
	    {"8-bit", String ("ab"), {0, 0, 0, 3, 'a', 'b', 0}},
	    {"16-bit ascii", String (u"ab"), {0, 0, 0, 6, 'a', 'b', 0, 0xEF, 0xBB, 0xBF}},
	    {"16-bit e acute", String (u"\u00E9"), {0, 0, 0, 6, 0xC3, 0xA9, 0, 0xEF, 0xBB, 0xBF}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		for (int16 order : {kBigEndian, kLittleEndian})
		{
			std::vector<uint8> expected = c.bigEndian;
			// Only the length field follows the byte order: 0 0 0 6 becomes 6 0 0 0, while the
			// body bytes stay as they are.
			if (order == kLittleEndian)
				std::reverse (expected.begin (), expected.begin () + 4);
			FMemoryStream stream;
			stream.byteOrder = order;
			ASSERT_TRUE (writeStringToStream (c.text, stream));
			EXPECT_EQ (vdtest::bytesOf (stream), expected);

			stream.rewind ();
			// The old content proves that the empty form clears the target too; there the reader
			// returns true without reading a body.
			String back ("junk");
			ASSERT_TRUE (readStringFromStream (back, stream));
			// L = 0 carries no width, so an empty text comes back as 8-bit even if it was 16-bit.
			EXPECT_EQ (back.isWide (), c.text.isWide () && !c.text.isEmpty ());
			EXPECT_EQ (back.compare (c.text), 0);
			EXPECT_EQ (stream.tell (), stream.getSize ());
		}
	}
}

TEST (ArchiveString, ReaderAcceptsOtherWritersForms)
{
	struct Case
	{
		const char* name;
		std::vector<uint8> bytes;
		std::u16string text;
		bool wide;
	};
	// Bodies without their zero byte on either side of the length read
	// through a buffer on the stack.
	auto unterminated = [] (uint8 n) {
		// The count sits in the lowest byte of a big-endian length, so this helper serves lengths
		// up to 255.
		std::vector<uint8> bytes {0, 0, 0, n};
		bytes.insert (bytes.end (), n, 'x');
		return bytes;
	};
	// A length of -1 passes the limit check and reads as an empty text. The 63-byte body is below
	// kShortBody and the 64-byte one is not, so it goes through malloc, where the spare byte takes
	// the terminator. The two-byte character sets a byte above 0x7F, which sends that body past
	// the ASCII shortcut into the UTF-8 conversion.
	const Case cases[] = {
	    {"mark at the start", {0, 0, 0, 6, 0xEF, 0xBB, 0xBF, 0xC3, 0xA9, 0}, u"\u00E9", true},
	    // 16-bit texts of ASCII characters: up to their first zero byte.
	    {"mark, no zero byte", {0, 0, 0, 5, 'a', 'b', 0xEF, 0xBB, 0xBF}, u"ab", true},
	    {"mark, a zero inside", {0, 0, 0, 7, 'a', 0, 'b', 0, 0xEF, 0xBB, 0xBF}, u"a", true},
	    {"mark after a two-byte character", {0, 0, 0, 7, 'a', 0xC3, 0xA9, 0, 0xEF, 0xBB, 0xBF}, u"a\u00E9", true},
	    {"no zero byte", {0, 0, 0, 2, 'a', 'b'}, u"ab", false},
	    {"negative length", {0xFF, 0xFF, 0xFF, 0xFF}, u"", false},
	    {"63 bytes, no zero byte", unterminated (63), std::u16string (63, u'x'), false},
	    {"64 bytes, no zero byte", unterminated (64), std::u16string (64, u'x'), false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		FMemoryStream stream;
		stream.byteOrder = kBigEndian;
		vdtest::fill (stream, c.bytes);
		String text;
		ASSERT_TRUE (readStringFromStream (text, stream));
		EXPECT_EQ (text.isWide (), c.wide);
		EXPECT_EQ (std::u16string (text.text16 ()), c.text);
	}
}

TEST (ArchiveString, LengthLimitSkipsOverlongBodiesAndWritersRespectIt)
{
	// The limit itself is still accepted; one byte more is refused.
	for (int32 length : {50000, 50001})
	{
		SCOPED_TRACE (length);
		FMemoryStream stream;
		stream.writeInt32 (length);
		std::vector<uint8> body (static_cast<size_t> (length), 'x');
		body.back () = 0;
		stream.writeBytes (body.data (), length);
		// With a field behind the body, the position 4 + length shows that both an accepted and a
		// refused body end exactly where this field begins.
		stream.writeInt32 (0); // the next field
		stream.rewind ();

		String text ("kept");
		const bool ok = readStringFromStream (text, stream);
		EXPECT_EQ (ok, length <= kMaxArchiveStringLength);
		EXPECT_EQ (stream.tell (), 4 + length);
		// An accepted body gives length - 1 characters, as its last byte is the zero. A refused
		// one leaves the four characters of "kept", because the length is checked before the text
		// is cleared.
		EXPECT_EQ (text.length (), ok ? length - 1 : 4);
	}

	// What a reader refuses is never written: the write fails and writes nothing.
	const std::string longest (kMaxArchiveStringLength - 1, 'y');
	// The zero byte counts towards L: 49999 characters give the allowed 50000, these 50000
	// characters give 50001.
	const std::string tooLong (kMaxArchiveStringLength, 'y');
	// The 16-bit form adds four bytes, so 49997 characters already reach 50001.
	const std::u16string wideTooLong (kMaxArchiveStringLength - 3, u'y');
	FMemoryStream stream;
	EXPECT_TRUE (writeStringToStream (String (longest.c_str ()), stream));
	EXPECT_EQ (stream.getSize (), 4 + kMaxArchiveStringLength);
	stream.clear ();
	EXPECT_FALSE (writeStringToStream (String (tooLong.c_str ()), stream));
	EXPECT_FALSE (writeText8ToStream (stream, tooLong.c_str (), -1));
	EXPECT_FALSE (writeText16ToStream (stream, wideTooLong.c_str (), -1));
	// The stream was cleared before the three refused writes, so a size of 0 shows that not even a
	// length field went out.
	EXPECT_EQ (stream.getSize (), 0);
}

TEST (ArchiveString, ShortBodiesAndPlainTextWriters)
{
	FMemoryStream truncated;
	// The length promises nine bytes and only two follow.
	vdtest::fill (truncated, {0, 0, 0, 9, 'a', 'b'});
	truncated.byteOrder = kBigEndian;
	String text;
	EXPECT_FALSE (readStringFromStream (text, truncated));

	FMemoryStream noLength;
	vdtest::fill (noLength, {0, 0});
	EXPECT_FALSE (readStringFromStream (text, noLength));

	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	// The count cuts the text: two of the three characters are written, with L = 3. Each of the
	// next three calls writes just a zero length, which gives the last twelve zero bytes expected
	// below.
	EXPECT_TRUE (writeText8ToStream (stream, "abc", 2));
	EXPECT_TRUE (writeText16ToStream (stream, u"abc", 0));
	EXPECT_TRUE (writeText16ToStream (stream, nullptr, -1));
	EXPECT_TRUE (writeText8ToStream (stream, nullptr, -1));
	EXPECT_EQ (vdtest::bytesOf (stream), (std::vector<uint8> {0, 0, 0, 3, 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The allocation-free reader of names gives what readStringFromStream and a
// narrowing give, for texts that fit its buffer and for those that spill, and
// fails where it fails.
TEST (ArchiveString, NameReaderAgreesWithTheStringReader)
{
	// The three-byte body EF BB BF is plain text to both readers, since a mark counts only in
	// bodies longer than three bytes.
	const std::vector<std::vector<uint8>> bodies = {
	    {0, 0, 0, 0},
	    {0, 0, 0, 3, 'a', 'b', 0},
	    {0, 0, 0, 2, 'a', 'b'},
	    {0, 0, 0, 4, 'a', 0, 'b', 0},
	    {0, 0, 0, 1, 0},
	    {0, 0, 0, 6, 'a', 'b', 0, 0xEF, 0xBB, 0xBF},
	    {0, 0, 0, 6, 0xEF, 0xBB, 0xBF, 'c', 'd', 0},
	    {0, 0, 0, 3, 0xEF, 0xBB, 0xBF},
	    {0, 0, 0, 12, 'l', 'o', 'n', 'g', 'e', 'r', ' ', 'n', 'a', 'm', 'e', 0},
	    {0, 0, 0, 5, 'a', 0, 'b', 'c', 0},
	    {0, 0, 0, 9, 'a', 'b'},
	    {0, 0},
	    {0xFF, 0xFF, 0xFF, 0xFF},
	};
	for (const auto& body : bodies)
	{
		// A body has to be shorter than the capacity to use the buffer. The 12-byte body therefore
		// goes through spill at 8 and avoids it at 64.
		for (int32 capacity : {8, 64})
		{
			SCOPED_TRACE (::testing::Message () << "length byte " << (int)body.size () << " capacity " << capacity);
			FMemoryStream expectedStream, stream;
			expectedStream.byteOrder = stream.byteOrder = kBigEndian;
			vdtest::fill (expectedStream, body);
			vdtest::fill (stream, body);
			String expected;
			const bool ok = readStringFromStream (expected, expectedStream);
			if (expected.isWide ())
				expected.toMultiByte ();

			// The filler has no zero byte, so a text copied into the buffer ends only where the
			// reader puts a terminator.
			std::vector<char8> buffer ((size_t)capacity, 'z');
			String spill;
			const char8* text = readText8FromStream (stream, buffer.data (), capacity, spill);
			ASSERT_EQ (text != nullptr, ok);
			if (ok)
			{
				EXPECT_STREQ (text, expected.text8 ());
			}
			// Compared after failures as well: both readers must leave the stream at the same
			// place.
			EXPECT_EQ (stream.tell (), expectedStream.tell ());
		}
	}
}

// The wide form is the same bytes whatever width the text holds: a 16-bit
// text, the same text narrowed by a read of its 8-bit form, and an 8-bit
// text in the default encoding (where it holds the text) all write UTF-8
// with the mark.
TEST (ArchiveString, WideFormDoesNotDependOnTheWidthHeld)
{
	struct Case
	{
		const char* name;
		const char16* text;
		std::vector<uint8> body;
		bool inDefaultEncoding = true;
	};
	// In the umlaut text two of the five characters take two UTF-8 bytes each, so m = 7 and L =
	// 11. The cjk character takes three, so L = 7.
	const Case cases[] = {
	    {"empty", u"", {0, 0, 0, 0}},
	    {"ascii", u"Take 2", {0, 0, 0, 10, 'T', 'a', 'k', 'e', ' ', '2', 0, 0xEF, 0xBB, 0xBF}},
	    {"umlauts", u"Gr\u00F6\u00DFe", {0, 0, 0, 11, 'G', 'r', 0xC3, 0xB6, 0xC3, 0x9F, 'e', 0, 0xEF, 0xBB, 0xBF}},
	    {"cjk", u"\u9332", {0, 0, 0, 7, 0xE9, 0x8C, 0xB2, 0, 0xEF, 0xBB, 0xBF}, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		String wide (c.text);
		String narrowed (c.text);
		// Called only for its side effect, the narrowing in place; the returned pointer is not
		// needed.
		narrowed.text8 ();
		String eightBit (c.text);
		eightBit.toMultiByte ();
		for (const String* text : {&wide, &narrowed, &eightBit})
		{
			// The expected bytes cannot be asked of a text that lost its character in the
			// narrowing.
			if (text == &eightBit && !c.inDefaultEncoding)
				continue;
			FMemoryStream stream;
			stream.byteOrder = kBigEndian;
			ASSERT_TRUE (writeWideStringToStream (*text, stream));
			EXPECT_EQ (vdtest::bytesOf (stream), c.body);
			stream.rewind ();
			String back;
			ASSERT_TRUE (readStringFromStream (back, stream));
			EXPECT_EQ (back.compare (wide), 0);
		}
	}
}
