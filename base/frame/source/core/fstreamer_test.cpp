/*
 * Checks the binary streamer by writing values into a byte vector, comparing the exact bytes and
 * reading them back. MemoryStreamer supplies raw read, write, seek and tell over that vector, so
 * the code under test does the byte swapping, text and size handling on top. Its position, write
 * budget and seekable switch are public, and the tests set them directly to rewind, to cause short
 * writes or to act as a pipe. MemoryIBStream wraps the same storage behind the IBStream interface,
 * so that IBStreamer can be driven through result codes and separate counts.
 */
#include "core/fstreamer.h"

#include "storage/ibstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Bytes in memory behind the four raw operations. writable limits how many
// bytes may be written in all; seekable false makes seek fail as a pipe would.
class MemoryStreamer : public FStreamer
{
public:
	explicit MemoryStreamer (int16 order = kLittleEndian, std::vector<uint8> data = {})
	    : FStreamer (order), bytes (std::move (data))
	{
	}

	// Gives what is left when less than size remains, and 0 at or past the end. With position 4 in
	// a 3-byte vector the difference is -1, which must be caught before it reaches memcpy as a
	// huge size.
	int64 readRaw (void* buffer, int64 size) override
	{
		int64 n = std::min<int64> (size, int64 (bytes.size ()) - position);
		if (n <= 0)
			return 0;
		std::memcpy (buffer, bytes.data () + position, size_t (n));
		position += n;
		reads++;
		return n;
	}
	// Overwrites in place and grows the vector only for bytes past its end. Overwritten bytes use
	// up the writable budget too.
	int64 writeRaw (const void* buffer, int64 size) override
	{
		int64 n = std::min<int64> (size, writable);
		if (n <= 0)
			return 0;
		writable -= n;
		if (position + n > int64 (bytes.size ()))
			bytes.resize (size_t (position + n));
		std::memcpy (bytes.data () + position, buffer, size_t (n));
		position += n;
		return n;
	}
	// Mode 1 counts from the position, mode 2 from the end, other modes from the start. The target
	// is not clamped, so the position may lie past the end, which the short size word test relies
	// on.
	int64 seek (int64 to, int32 mode) override
	{
		if (!seekable)
			return -1;
		int64 base = mode == 1 ? position : mode == 2 ? int64 (bytes.size ()) : 0;
		position = base + to;
		return position;
	}
	int64 tell () override { return seekable ? position : 0; }

	std::vector<uint8> bytes;
	int64 position = 0;
	int64 writable = 1 << 30;
	bool seekable = true;
	int reads = 0;
};

// An IBStream over a MemoryStreamer; counts only what the inner one moved.
class MemoryIBStream : public IBStream
{
public:
	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	// The counts are constant because the object lives on the test's stack: a release must not
	// delete it.
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	// With nothing to read, bytesRead stays untouched and only the result code tells, so a caller
	// must have set its count beforehand.
	tresult read (void* buffer, int32 count, int32* bytesRead) override
	{
		int64 n = inner.readRaw (buffer, count);
		if (n < 1)
			return kResultFalse;
		*bytesRead = int32 (n);
		return kResultOk;
	}
	// A short write still returns kResultOk; only the count shows how much went in.
	tresult write (const void* buffer, int32 count, int32* bytesWritten) override
	{
		*bytesWritten = int32 (inner.writeRaw (buffer, count));
		return kResultOk;
	}
	// A refused seek leaves both the result and the inner position as they were.
	tresult seek (int64 position, int32 mode, int64* result) override
	{
		if (failSeek)
			return kResultFalse;
		*result = inner.seek (position, mode);
		return kResultOk;
	}
	tresult tell (int64* position) override
	{
		*position = inner.tell ();
		return kResultOk;
	}

	MemoryStreamer inner;
	bool failSeek = false;
};

using Bytes = std::vector<uint8>;

} // namespace

// The exact bytes of every scalar in both byte orders.
TEST (FStreamer, ScalarLayoutsInBothByteOrders)
{
	struct Case
	{
		const char* name;
		bool (*write) (FStreamer&);
		Bytes little, big;
	};
	// The floating values follow their IEEE patterns: 1.0f is 0x3F800000 and -2.0 is
	// 0xC000000000000000, so little-endian puts the 0x3F or 0xC0 last. A bool takes two bytes like
	// an int16, which is why its layout depends on the order.
	const Case cases[] = {
	    {"int8", [] (FStreamer& s) { return s.writeInt8 (char (0x81)); }, {0x81}, {0x81}},
	    {"int8u", [] (FStreamer& s) { return s.writeInt8u (0x7F); }, {0x7F}, {0x7F}},
	    {"int16", [] (FStreamer& s) { return s.writeInt16 (0x0102); }, {0x02, 0x01}, {0x01, 0x02}},
	    {"int16u", [] (FStreamer& s) { return s.writeInt16u (0xFFFE); }, {0xFE, 0xFF}, {0xFF, 0xFE}},
	    {"char16", [] (FStreamer& s) { return s.writeChar16 (u'\u00e9'); }, {0xE9, 0x00}, {0x00, 0xE9}},
	    {"int32", [] (FStreamer& s) { return s.writeInt32 (0x01020304); }, {4, 3, 2, 1}, {1, 2, 3, 4}},
	    {"int32u",
	     [] (FStreamer& s) { return s.writeInt32u (0xF1F2F3F4u); },
	     {0xF4, 0xF3, 0xF2, 0xF1},
	     {0xF1, 0xF2, 0xF3, 0xF4}},
	    {"int64",
	     [] (FStreamer& s) { return s.writeInt64 (0x0102030405060708); },
	     {8, 7, 6, 5, 4, 3, 2, 1},
	     {1, 2, 3, 4, 5, 6, 7, 8}},
	    {"int64u",
	     [] (FStreamer& s) { return s.writeInt64u (0x8000000000000001u); },
	     {1, 0, 0, 0, 0, 0, 0, 0x80},
	     {0x80, 0, 0, 0, 0, 0, 0, 1}},
	    {"float", [] (FStreamer& s) { return s.writeFloat (1.0f); }, {0, 0, 0x80, 0x3F}, {0x3F, 0x80, 0, 0}},
	    {"double",
	     [] (FStreamer& s) { return s.writeDouble (-2.0); },
	     {0, 0, 0, 0, 0, 0, 0, 0xC0},
	     {0xC0, 0, 0, 0, 0, 0, 0, 0}},
	    {"bool", [] (FStreamer& s) { return s.writeBool (true); }, {1, 0}, {0, 1}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		MemoryStreamer little (kLittleEndian), big (kBigEndian), other (7);
		EXPECT_TRUE (c.write (little));
		EXPECT_TRUE (c.write (big));
		EXPECT_TRUE (c.write (other)); // any non-zero order is big-endian
		EXPECT_EQ (little.bytes, c.little);
		EXPECT_EQ (big.bytes, c.big);
		EXPECT_EQ (other.bytes, c.big);
	}
}

TEST (FStreamer, ReadsBackWhatItWrote)
{
	for (int16 order : {kLittleEndian, kBigEndian})
	{
		SCOPED_TRACE (order);
		MemoryStreamer s (order);
		s.writeInt8 ('x');
		s.writeInt16 (-2);
		s.writeInt32u (0xDEADBEEF);
		s.writeInt64 (-1234567890123);
		// 0.15625 is 5/32 and exact in binary; the comparisons below use plain equality because
		// the round trip must keep the bits.
		s.writeFloat (0.15625f);
		s.writeDouble (3.5e300);
		s.writeBool (false);
		s.position = 0;
		char c;
		int16 i16;
		uint32 u32;
		int64 i64;
		float f;
		double d;
		// Starts as true so that the stored false is seen to arrive.
		bool b = true;
		// The stream carries no type marks, so the reads must follow the order of the writes. The
		// chain stops at the first failure.
		EXPECT_TRUE (s.readInt8 (c) && s.readInt16 (i16) && s.readInt32u (u32) && s.readInt64 (i64) &&
		             s.readFloat (f) && s.readDouble (d) && s.readBool (b));
		EXPECT_EQ (c, 'x');
		EXPECT_EQ (i16, -2);
		EXPECT_EQ (u32, 0xDEADBEEF);
		EXPECT_EQ (i64, -1234567890123);
		EXPECT_EQ (f, 0.15625f);
		EXPECT_EQ (d, 3.5e300);
		EXPECT_FALSE (b);
	}

	// The two bytes form the int16 value 2: anything but zero reads as true, not just the 1 that
	// writeBool stores.
	MemoryStreamer two (kBigEndian, {0x00, 0x02});
	bool b = false;
	EXPECT_TRUE (two.readBool (b));
	EXPECT_TRUE (b);
}

TEST (FStreamer, ShortTransfersReportFalseAndZeroTheTarget)
{
	// Three bytes cannot fill an int32. The target becomes 0 instead of keeping 77 or a partly
	// filled value.
	MemoryStreamer three (kLittleEndian, {1, 2, 3});
	int32 value = 77;
	EXPECT_FALSE (three.readInt32 (value));
	EXPECT_EQ (value, 0);
	MemoryStreamer empty;
	double d = 1;
	bool b = true;
	EXPECT_FALSE (empty.readDouble (d));
	EXPECT_EQ (d, 0.0);
	EXPECT_FALSE (empty.readBool (b));
	EXPECT_FALSE (b);

	// Five bytes hold two whole int16 values and half of a third. The incomplete element is
	// zeroed, while the one after it keeps its 9.
	MemoryStreamer five (kLittleEndian, {1, 0, 2, 0, 3});
	int16 values[4] = {9, 9, 9, 9};
	EXPECT_FALSE (five.readInt16Array (values, 4));
	EXPECT_EQ (values[0], 1);
	EXPECT_EQ (values[1], 2);
	EXPECT_EQ (values[2], 0);
	EXPECT_EQ (values[3], 9);
	EXPECT_TRUE (five.readInt16Array (values, 0));

	MemoryStreamer full;
	// The two words need eight bytes. The five that fit stay in the stream and use up the budget,
	// so the next write fails too.
	full.writable = 5;
	const int32 words[] = {1, 2};
	EXPECT_FALSE (full.writeInt32Array (words, 2));
	EXPECT_EQ (full.bytes.size (), 5u);
	EXPECT_FALSE (full.writeInt16 (1)); // one byte left: short

	MemoryStreamer padded;
	EXPECT_TRUE (padded.pad (3));
	EXPECT_EQ (padded.bytes, (Bytes{0, 0, 0}));
	// Two bytes remain from here: skipping them succeeds, one more fails, and skipping none
	// succeeds even at the end.
	padded.position = 1;
	EXPECT_TRUE (padded.skip (2));
	EXPECT_FALSE (padded.skip (1));
	EXPECT_TRUE (padded.skip (0));
}

TEST (FStreamer, ArrayLayouts)
{
	const uint16 shorts[] = {0x0102, 0x0304};
	const double doubles[] = {1.0};
	MemoryStreamer big (kBigEndian);
	EXPECT_TRUE (big.writeInt16uArray (shorts, 2));
	EXPECT_TRUE (big.writeDoubleArray (doubles, 1));
	// Swapping works within each element, so the shorts keep their sequence; 1.0 is
	// 0x3FF0000000000000.
	EXPECT_EQ (big.bytes, (Bytes{1, 2, 3, 4, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
	big.position = 0;
	uint16 back[2];
	double d;
	EXPECT_TRUE (big.readInt16uArray (back, 2));
	EXPECT_TRUE (big.readDoubleArray (&d, 1));
	EXPECT_EQ (back[1], 0x0304);
	EXPECT_EQ (d, 1.0);
}

TEST (FStreamer, LinesOfText)
{
	auto bytes = [] (const char* text) { return Bytes (text, text + std::strlen (text)); };
	// The capacity includes the terminator. With 4, "abcdef" yields "abc" but consumes four bytes,
	// so the 'd' is not seen by the next read.
	struct Case
	{
		const char* data;
		int64 capacity;
		const char* line;
		int64 consumed;
	};
	const Case cases[] = {
	    {"Header\r\nrest", 16, "Header", 8}, // carriage return and line feed both go
	    {"Header\nrest", 16, "Header\n", 7}, // a lone line feed stays
	    {"abcdef", 4, "abc", 4},             // a full buffer loses its last character
	    {"ab", 16, "ab", 2},                 // the data ends without a line end
	    {"\r\n", 16, "", 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.data);
		MemoryStreamer s (kLittleEndian, bytes (c.data));
		char buffer[16];
		EXPECT_EQ (s.readStr8 (buffer, c.capacity), int64 (std::strlen (c.line)));
		EXPECT_STREQ (buffer, c.line);
		EXPECT_EQ (s.position, c.consumed);
	}
	// A zero byte ends the text as well; it is consumed but not counted, hence length 1 and
	// position 2.
	MemoryStreamer zero (kLittleEndian, {'a', 0, 'b'});
	char buffer[8];
	EXPECT_EQ (zero.readStr8 (buffer, 8), 1);
	EXPECT_EQ (zero.position, 2);

	MemoryStreamer out;
	// The result counts the bytes written, including the zero byte when that is asked for.
	EXPECT_EQ (out.writeStr8 ("ab", true), 3);
	EXPECT_EQ (out.writeStr8 ("cd", false), 2);
	EXPECT_EQ (out.bytes, (Bytes{'a', 'b', 0, 'c', 'd'}));
}

TEST (FStreamer, CountedTexts)
{
	MemoryStreamer s (kBigEndian);
	EXPECT_TRUE (s.writeCountedStr8 ("abc"));
	// The count includes the zero byte: three letters give 4, and with the four bytes of the count
	// itself the whole takes 8.
	EXPECT_EQ (s.bytes, (Bytes{0, 0, 0, 4, 'a', 'b', 'c', 0}));
	EXPECT_EQ (FStreamer::countedStr8Size ("abc"), 8);
	EXPECT_TRUE (s.writeCountedStr8 (nullptr));
	// A null text adds only its four-byte count, taking the size from 8 to 12.
	EXPECT_EQ (s.bytes.size (), 12u);
	s.position = 0;
	// The array belongs to the caller, who must free it with delete[].
	char* text = s.readCountedStr8 ();
	ASSERT_NE (text, nullptr);
	EXPECT_STREQ (text, "abc");
	delete[] text;
	EXPECT_EQ (s.readCountedStr8 (), nullptr); // the null text
	EXPECT_EQ (s.readCountedStr8 (), nullptr); // no count at all

	// A stored text without its zero byte still comes back terminated.
	MemoryStreamer unterminated (kLittleEndian, {3, 0, 0, 0, 'x', 'y', 'z'});
	// The count of 3 is taken to include the zero byte, so the terminator takes the place of the
	// 'z'.
	text = unterminated.readCountedStr8 ();
	ASSERT_NE (text, nullptr);
	EXPECT_STREQ (text, "xy");
	delete[] text;
}

// A count announcing more than the stream holds is refused before anything
// is allocated, also on streams that cannot seek to their end.
TEST (FStreamer, CountedTextLargerThanTheStreamIsRefused)
{
	struct Case
	{
		Bytes data;
		bool seekable;
	};
	const Case cases[] = {
	    {{0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}, true},                                         // 2 GB announced
	    {{0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}, false}, {{5, 0, 0, 0, 'a', 'b', 0}, true},     // two bytes short
	    {{5, 0, 0, 0, 'a', 'b', 0}, false},          {{0xFE, 0xFF, 0xFF, 0xFF, 'a'}, true}, // negative
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "seekable " << c.seekable << " size " << c.data.size ());
		MemoryStreamer s (kLittleEndian, c.data);
		s.seekable = c.seekable;
		EXPECT_EQ (s.readCountedStr8 (), nullptr);
		if (c.seekable)
		{
			EXPECT_EQ (s.position, 4); // the position is restored after the count
		}
	}

	// Without seeking, a long text arrives in growing pieces.
	std::string longText (200000, 'q');
	MemoryStreamer pipe;
	pipe.writeCountedStr8 (longText.c_str ());
	// The position is set directly, since seek refuses once the stream acts as a pipe.
	pipe.position = 0;
	pipe.seekable = false;
	char* text = pipe.readCountedStr8 ();
	ASSERT_NE (text, nullptr);
	EXPECT_EQ (std::string (text), longText);
	delete[] text;
}

TEST (FStreamer, Utf8Texts)
{
	struct Case
	{
		const char16* text;
		Bytes stored;
	};
	// U+00E9 needs two bytes, 110 00011 and 10 101001, thus C3 A9. The stream is big-endian, yet
	// the bytes are the same as for any order because UTF-8 is written byte by byte.
	const Case cases[] = {
	    {u"abc", {'a', 'b', 'c', 0}},                         // ASCII: no mark
	    {u"a\u00e9", {0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9, 0}}, // mark and UTF-8
	    {u"\u65e5\u672c", {0xEF, 0xBB, 0xBF, 0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0}},
	    {u"", {0}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.stored.size ());
		MemoryStreamer s (kBigEndian);
		EXPECT_TRUE (s.writeStringUtf8 (c.text));
		EXPECT_EQ (s.bytes, c.stored);
		s.bytes.push_back ('x'); // what follows stays for the next reader
		s.position = 0;
		char16 buffer[16];
		// The length counts 16-bit units without mark or terminator: 2 for the second case,
		// although 7 bytes were stored.
		int32 length = s.readStringUtf8 (buffer, 16);
		EXPECT_EQ (std::u16string (buffer), std::u16string (c.text));
		EXPECT_EQ (length, int32 (std::u16string (c.text).size ()));
		EXPECT_EQ (s.position, int64 (c.stored.size ()));
	}

	// The caller's capacity bounds the text; data without a zero byte still reads.
	MemoryStreamer longer (kLittleEndian, {'a', 'b', 'c', 'd', 'e', 'f'});
	char16 small[4];
	EXPECT_EQ (longer.readStringUtf8 (small, 4), 3);
	EXPECT_EQ (std::u16string (small), u"abc");
	MemoryStreamer empty;
	// The 'z' shows that reading from an empty stream still writes a terminator.
	small[0] = 'z';
	EXPECT_EQ (empty.readStringUtf8 (small, 4), 0);
	EXPECT_EQ (small[0], 0);

	MemoryStreamer full;
	full.writable = 2;
	EXPECT_FALSE (full.writeStringUtf8 (u"\u00e9")); // the mark does not fit
}

TEST (SizedBlockReader, WritesTheSizeAndSkipsUnknownFields)
{
	for (int16 order : {kLittleEndian, kBigEndian})
	{
		SCOPED_TRACE (order);
		MemoryStreamer s (order);
		s.writeInt8 ('v');
		SizedBlockReader writer (&s);
		// Returns the four bytes set aside for the size, which endWrite fills in later. Its
		// result, 10, leaves those four out, and the stream ends up after the block: 1 + 4 + 10 =
		// 15.
		EXPECT_EQ (writer.beginWrite (), 4);
		s.pad (10);
		EXPECT_EQ (writer.endWrite (), 10);
		EXPECT_EQ (s.position, 15);
		s.writeInt8 ('n');
		Bytes size (s.bytes.begin () + 1, s.bytes.begin () + 5);
		EXPECT_EQ (size, order == kBigEndian ? (Bytes{0, 0, 0, 10}) : (Bytes{10, 0, 0, 0}));

		s.position = 1;
		SizedBlockReader reader (&s);
		EXPECT_EQ (reader.readSize (), 10);
		int16 known[3];
		s.readInt16Array (known, 3); // six of the ten bytes
		// Goes to the end computed from the size word, 1 + 4 + 10, however much was read. A reader
		// that knows only six bytes thus lands on the 'n'.
		reader.skipToEnd ();
		EXPECT_EQ (s.position, 15);
	}

	MemoryStreamer s (kLittleEndian, {1, 2, 3});
	// Without a beginWrite or readSize before them, endWrite and skipToEnd must leave the stream
	// alone.
	SizedBlockReader idle (&s);
	EXPECT_EQ (idle.endWrite (), 0);
	idle.skipToEnd ();
	EXPECT_EQ (s.position, 0);
	EXPECT_EQ (s.bytes.size (), 3u);
	SizedBlockReader shortSize (&s);
	EXPECT_EQ (shortSize.readSize (), 0);
	shortSize.skipToEnd ();
	EXPECT_EQ (s.position, 4); // four bytes past the size word
}

TEST (IBStreamer, ForwardsToTheInterface)
{
	MemoryIBStream stream;
	IBStreamer streamer (&stream, kBigEndian);
	EXPECT_TRUE (streamer.writeInt32 (0x01020304));
	EXPECT_EQ (stream.inner.bytes, (Bytes{1, 2, 3, 4}));
	EXPECT_EQ (streamer.tell (), 4);
	EXPECT_EQ (streamer.seek (1, 0), 1);
	uint8 b;
	EXPECT_TRUE (streamer.readInt8u (b));
	EXPECT_EQ (b, 2);
	// At the end the wrapped stream returns kResultFalse without a count; the streamer must take
	// that as zero bytes and clear the value.
	streamer.seek (0, 2);
	int32 value = 5;
	EXPECT_FALSE (streamer.readInt32 (value)); // the stream counted nothing
	EXPECT_EQ (value, 0);
	stream.failSeek = true;
	EXPECT_EQ (streamer.seek (0, 0), -1);

	// A streamer without a stream acts as an empty one instead of following the null pointer.
	IBStreamer none (nullptr);
	EXPECT_EQ (none.readRaw (&b, 1), 0);
	EXPECT_EQ (none.tell (), 0);
}
