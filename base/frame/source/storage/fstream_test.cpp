/*
 * Checks what FStream gives its subclasses, using FMemoryStream for seekable data and OneWayStream
 * for a source of given bytes or a target that takes only so many. Tables of cases pair an input
 * with the bytes that must arrive, the position that must result, or both. The copy tests take new
 * streams for each call, because a copy uses up its source and fills its target.
 */
#include "storage/fstream.h"

#include "core/iptr.h"
#include "objects/cmbuffer.h"
#include "storage/fmemorystream.h"
#include "vdtest/onewaystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns the one reference the new object starts with, so callers wrap it in adoptPtr. The rewind
// is needed because writing leaves the position at the end.
FMemoryStream* makeStream (const std::string& text)
{
	auto* stream = new FMemoryStream;
	stream->writeBytes (text.data (), static_cast<int64> (text.size ()));
	stream->rewind ();
	return stream;
}

} // namespace

TEST (FStream, InterfaceFaceTranslatesResults)
{
	IPtr<FMemoryStream> stream = adoptPtr (makeStream ("xy"));
	IBStream* face = nullptr;
	ASSERT_EQ (stream->queryInterface (IBStream::iid, reinterpret_cast<void**> (&face)), kResultOk);
	// One reference from adoptPtr, one from queryInterface and this one; object and interface
	// share a single count.
	EXPECT_EQ (stream->addRef (), 3u);
	stream->release ();

	char buffer[4] = {};
	int32 got = -7;
	EXPECT_EQ (face->read (buffer, 4, &got), kResultOk);
	EXPECT_EQ (got, 2);
	// A value no read could deliver, set again to show that a failed read leaves the count alone.
	got = -7;
	EXPECT_EQ (face->read (buffer, 4, &got), kResultFalse); // at the end
	EXPECT_EQ (got, -7);

	int64 position = 0;
	EXPECT_EQ (face->seek (1, 7, &position), kResultOk); // unknown mode: from the start
	EXPECT_EQ (position, 1);
	EXPECT_EQ (face->seek (-5, IBStream::kSeekSet, &position), kResultFalse);
	EXPECT_EQ (face->tell (nullptr), kInvalidArgument);
	EXPECT_EQ (face->tell (&position), kResultOk);
	// The refused seek left the memory stream at -5, and tell passes that on with kResultOk.
	EXPECT_EQ (position, -5);
	face->release ();

	// A target with room for two bytes, so the first write fits exactly and the next one fails.
	vdtest::OneWayStream full ({}, 2);
	int32 written = -7;
	EXPECT_EQ (full.write ("ab", 2, &written), kResultOk);
	EXPECT_EQ (written, 2);
	written = -7;
	EXPECT_EQ (full.write ("c", 1, &written), kResultFalse);
	EXPECT_EQ (written, -7);
}

TEST (FStream, CopyReportsShortSourcesAndShortTargets)
{
	std::vector<uint8> bytes (3000);
	// Neighbouring bytes differ, so a byte lost or doubled within a copy shows up.
	for (size_t i = 0; i < bytes.size (); i++)
		bytes[i] = static_cast<uint8> (i * 7);

	struct Case
	{
		const char* name;
		uint32 count;
		// How many bytes the target accepts; -1 sets no limit.
		int64 targetLimit;
		bool expected;
		// Bytes found in the target afterwards, also when the copy fails. For 3001 the last block
		// asks for 953 and gets 952, which are still written; with a limit of 1500 the second
		// block gets only 476 bytes in.
		size_t arrived;
	};
	const Case cases[] = {
	    {"whole", 3000, -1, true, 3000},     {"part", 2500, -1, true, 2500},
	    {"nothing", 0, -1, true, 0},         {"source runs short", 3001, -1, false, 3000},
	    {"target full", 3000, 1500, false, 1500},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		vdtest::OneWayStream source (bytes);
		vdtest::OneWayStream target ({}, c.targetLimit);
		EXPECT_EQ (target.copyFrom (&source, c.count), c.expected);
		ASSERT_EQ (target.written.size (), c.arrived);
		EXPECT_TRUE (std::equal (target.written.begin (), target.written.end (), bytes.begin ()));

		vdtest::OneWayStream source2 (bytes);
		vdtest::OneWayStream target2 ({}, c.targetLimit);
		EXPECT_EQ (copyStreamBytes (&source2, &target2, c.count), c.expected);
	}
}

TEST (FStream, CopyAllAndEquality)
{
	// Covers no data, less than a block, exactly one and two blocks, where only an empty read
	// shows the end, and two blocks with a rest of 452.
	for (size_t size : {0u, 1u, 1024u, 2048u, 2500u})
	{
		SCOPED_TRACE (size);
		std::string text (size, 'q');
		IPtr<FMemoryStream> source = adoptPtr (makeStream (text));
		source->seek (size / 2, 0); // copyAll starts from the start
		vdtest::OneWayStream target;
		EXPECT_TRUE (copyWholeStream (&target, source.get ()));
		EXPECT_EQ (target.written.size (), size);

		// The base-class copy through a stream without a memory fast path.
		vdtest::OneWayStream plain (std::vector<uint8> (size, 'q'));
		vdtest::OneWayStream target2;
		// The qualified name bypasses any override, so the base loop itself is run.
		EXPECT_TRUE (plain.FStream::copyAll (&target2));
		EXPECT_EQ (target2.written.size (), size);

		IPtr<FMemoryStream> same = adoptPtr (makeStream (text));
		// The copy has moved source away from its start; streamsEqual rewinds by itself, which
		// also lets the same stream serve the next comparison.
		EXPECT_TRUE (streamsEqual (source.get (), same.get ()));
		IPtr<FMemoryStream> longer = adoptPtr (makeStream (text + "x"));
		EXPECT_FALSE (streamsEqual (source.get (), longer.get ()));
	}
	vdtest::OneWayStream source (std::vector<uint8> (100, 1));
	vdtest::OneWayStream full ({}, 10);
	EXPECT_FALSE (source.FStream::copyAll (&full));
}

TEST (FStream, ReadLine)
{
	struct Case
	{
		std::string data;
		bool trim;
		std::string line;
		// Just behind the whole run of line ends: in the first case two text bytes and four
		// line-end bytes make 6.
		int64 positionAfter;
	};
	const Case cases[] = {
	    {"ab\r\n\r\ncd", false, "ab", 6},
	    {"  x y \t\nz", true, "x y", 8},
	    {"  x y \t\nz", false, "  x y \t", 8},
	    {"\n\nrest", false, "", 2},
	    {"last", false, "last", 4},
	    {"   \r", true, "", 4},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.data);
		IPtr<FMemoryStream> stream = adoptPtr (makeStream (c.data));
		CmBuffer line;
		ASSERT_TRUE (stream->readLine (line, c.trim));
		EXPECT_EQ (std::string (reinterpret_cast<const char*> (line.at (0)), line.getFillSize ()), c.line);
		// The zero lies just behind the fill size and is not counted in it.
		EXPECT_EQ (*line.at (line.getFillSize ()), 0);
		EXPECT_EQ (stream->tell (), c.positionAfter);
	}
	IPtr<FMemoryStream> empty = adoptPtr (makeStream (""));
	CmBuffer line;
	// An empty stream gives false, while the empty line in the table above gives true and no text.
	EXPECT_FALSE (empty->readLine (line, false));
}

TEST (FStream, CopyKeepsByteOrderAndFileTypeAndWritesText16AsInMemory)
{
	FMemoryStream stream;
	EXPECT_EQ (stream.byteOrder, kLittleEndian);
	// Changed from the default, so that the copy below can only match by having taken it over.
	stream.byteOrder = kBigEndian;
	stream.setFileType (FFileType::textFileType ());
	FMemoryStream copy (stream);
	EXPECT_EQ (copy.byteOrder, kBigEndian);
	EXPECT_EQ (copy.getFileType ().getTypeCode (), 0x54455854u);

	// Two units and the terminator at two bytes each make 6. The big-endian order set above must
	// not affect these bytes.
	EXPECT_EQ (stream.writeText16 (u"ab", true), 6);
	EXPECT_EQ (stream.writeText16 (u"c", false), 2);
	const char16 expected[] = u"ab\0c";
	// Compares four units: three from the first write and the "c", which was written without a
	// terminator.
	EXPECT_EQ (std::memcmp (stream.getData (), expected, 8), 0);
}

// What a memory stream still holds, asked while typed writes and reads go
// through its window and after operations that settle it; the position stays.
TEST (FStream, BytesLeftFollowsTheWindow)
{
	struct Case
	{
		const char* name;
		void (*steps) (FMemoryStream&);
		int64 left;
	};
	const Case cases[] = {
	    {"empty", [] (FMemoryStream&) {}, 0},
	    {"at the end of what was written", [] (FMemoryStream& s) { s.writeInt64 (1), s.writeInt16 (2); }, 0},
	    {"inside", [] (FMemoryStream& s) { s.writeInt64 (1), s.writeInt16 (2), s.seek (4, 0); }, 6},
	    {"after an overwrite inside",
	     [] (FMemoryStream& s) {
		     s.writeInt64 (1), s.writeInt16 (2), s.seek (4, 0);
		     // Ten bytes were written; overwriting two at position 4 moves to 6 without growing
		     // the stream, so 4 remain.
		     s.writeInt16 (3);
	     },
	     4},
	    {"after typed reads",
	     [] (FMemoryStream& s) {
		     s.writeInt64 (1), s.writeInt16 (2), s.seek (0, 0);
		     int32 v = 0;
		     s.readInt32 (v);
	     },
	     6},
	    {"after writing past the old end and going back",
	     [] (FMemoryStream& s) {
		     s.writeInt64 (1), s.writeInt16 (2), s.seek (8, 0);
		     // Starts at 8 and runs past the old end at 10, so the stream now holds 16 bytes, and
		     // 13 remain from position 3.
		     s.writeInt64 (4);
		     s.seek (3, 0);
	     },
	     13},
	    {"past the end", [] (FMemoryStream& s) { s.writeInt64 (1), s.seek (20, 0); }, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FMemoryStream stream;
		c.steps (stream);
		// Taken before the question, to prove that asking does not move the stream.
		const int64 position = stream.tell ();
		EXPECT_EQ (streamBytesLeft (stream), c.left);
		EXPECT_EQ (stream.tell (), position);
	}
	uint8 bytes[16] = {};
	// This stream lies on the caller's array instead of data written through it; reading 4 of its
	// 16 bytes leaves 12.
	FMemoryStream borrowed (bytes, sizeof (bytes));
	uint32 value = 0;
	borrowed.readInt32u (value);
	EXPECT_EQ (streamBytesLeft (borrowed), 12);
}
