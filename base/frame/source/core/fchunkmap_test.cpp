/*
 * Tests the chunk map on small chunk files laid out in memory, and on one real file for cutting. A
 * helper writes the chunk bytes and adds the matching map entries together, so map and stream
 * agree before the operation under test runs. Most tests then check two things: a text summary of
 * the map, and the raw bytes of the stream, because an operation has to keep both in step.
 * Expected bytes are assembled by the same chunk helper that makes the input. The four chunk types
 * are shared, unchanging globals.
 */
#include "core/fchunkmap.h"

#include "core/iptr.h"
#include "storage/ffilesystem.h"
#include "storage/ffilestream.h"
#include "storage/fmemorystream.h"
#include "storage/fnfilesystem.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A chunk type as the WAVE handler has them: four-character ID, then a
// 32-bit little-endian size that does not count the header.
class Tag : public IChunkHeader
{
public:
	// Copies exactly four bytes and no terminator, so the ID must have four characters; "fmt "
	// needs its trailing space.
	explicit Tag (const char* id) { std::memcpy (this->id, id, 4); }
	bool isSameType (const IChunkHeader* other) const override
	{
		// The cast gives null for a null pointer or another kind of header, so both compare as
		// different instead of being read as a Tag.
		auto* tag = dynamic_cast<const Tag*> (other);
		return tag && std::memcmp (tag->id, id, 4) == 0;
	}
	uint16 getIdSize () const override { return 4; }
	bool writeId (FStream& stream) const override { return stream.writeRaw (id, 4) == 4; }
	uint16 getSizeFieldSize () const override { return 4; }
	bool writeSize (FStream& stream, uint64* size) const override { return stream.writeInt32u ((uint32)*size); }
	bool sizeIncludesHeader () const override { return false; }

private:
	char id[4];
};

// Maps keep plain pointers to these types, so they live at namespace scope and outlast the maps in
// the tests.
Tag fake ("Fake"), fmt ("fmt "), bext ("bext"), data ("data");

// Takes a copy, so a snapshot made before an operation is not changed by later writes to the
// stream.
std::string chunkFileBytes (const FMemoryStream& s)
{
	return std::string (reinterpret_cast<const char*> (s.getData ()), (size_t)s.getSize ());
}

// Lowest byte first: 38 becomes the bytes 26 00 00 00 in hex.
std::string le32Text (uint32 v)
{
	return std::string {char (v & 0xFF), char ((v >> 8) & 0xFF), char ((v >> 16) & 0xFF), char (v >> 24)};
}

// The size field holds the length without the pad byte: "broadcast" stores 9 but takes 8 + 9 + 1 =
// 18 bytes when padded.
std::string chunk (const char* id, const std::string& body, bool pad = false)
{
	std::string out = std::string (id, 4) + le32Text ((uint32)body.size ()) + body;
	if (pad && body.size () % 2)
		out += '\0';
	return out;
}

// Writes the chunk bytes into a memory stream and maps them.
void build (FMemoryStream& file, FChunkMap& map, const std::string& prefix,
            const std::vector<std::pair<Tag*, std::string>>& chunks)
{
	std::string all = prefix;
	for (auto& [type, body] : chunks)
	{
		// The entry is added before its bytes are appended, so the current length is the position
		// of its header, prefix included.
		map.addChunk (type, (int64)all.size (), (int64)body.size ());
		// Types are told apart by address here, and one that is none of the first three is written
		// as "data". Padding follows the map's alignment, otherwise the next offset would not
		// match the map's rounded end.
		all += chunk (type == &fake ? "Fake" : type == &fmt ? "fmt " : type == &bext ? "bext" : "data", body,
		              map.getAlignment () == 2);
	}
	file.writeRaw (all.data (), (int64)all.size ());
}

// One "letter offset:size" item per entry, with a trailing space: F is a filler, C the entry
// findChunk gives for its type, c a further entry of that type.
std::string layout (FChunkMap& map)
{
	std::string out;
	for (int32 i = 0; i < map.size (); i++)
	{
		FChunkInfo* c = map.chunkAt (i);
		out += (map.isFiller (c) ? "F" : c == map.findChunk (c->type) ? "C" : "c") + std::to_string (c->offset) + ":" +
		       std::to_string (map.dataSize (c)) + " ";
	}
	return out;
}

TEST (FChunkMap, DerivedQuantities)
{
	FChunkMap map (&fake, 2);
	// Header at 12, data at 20, end at 20 + 5 = 25, rounded to 26. The place therefore holds 6
	// data bytes, one more than are used.
	FChunkInfo* c = map.addChunk (&fmt, 12, 5);
	EXPECT_EQ (map.headerSize (), 8);
	EXPECT_EQ (map.dataOffset (c), 20);
	EXPECT_EQ (map.chunkEnd (c), 25);
	EXPECT_EQ (map.alignedEnd (c), 26);
	EXPECT_EQ (map.capacity (c), 6);
	EXPECT_EQ (map.footprint (c), 14);
	EXPECT_EQ (c->getSizeFieldOffset (), 16);
	FChunkInfo* d = map.addChunk (&data, 26, 100);
	EXPECT_TRUE (map.isFollowedBy (c, d));
	EXPECT_EQ (map.end (), 134);
	EXPECT_EQ (map.findChunk (&data), d);
	EXPECT_EQ (map.findChunk (&bext), nullptr);
	uint64 value = 7;
	// The quotient is taken before rounding: 7 / 2 gives 3, while the value itself becomes 8.
	EXPECT_EQ (map.alignUp (value), 3u);
	EXPECT_EQ (value, 8u);
}

TEST (FChunkMap, TruncateCutsInsideAChunkAndDropsOneWhoseHeaderIsCut)
{
	FChunkMap map (&fake, 1);
	map.addChunk (&fmt, 0, 10);  // 0..18
	map.addChunk (&bext, 18, 10); // 18..36
	map.addChunk (&data, 36, 10);
	// The data of bext starts at 26, so a cut at 30 leaves it 4 bytes; the entry at 36 lies behind
	// the cut and goes.
	map.truncate (30);
	EXPECT_EQ (layout (map), "C0:10 C18:4 ");
	map.truncate (20); // inside bext's header
	EXPECT_EQ (layout (map), "C0:10 ");
	// A position behind the last end, here 18, changes nothing and does not extend the entry.
	map.truncate (100);
	EXPECT_EQ (layout (map), "C0:10 ");
}

TEST (FChunkMap, AdjacentFillersMerge)
{
	FMemoryStream file;
	FChunkMap map (&fake, 1);
	build (file, map, "", {{&fake, std::string (10, ' ')}, {&fake, std::string (20, ' ')}, {&data, "xy"}});
	EXPECT_EQ (map.mergeFillers (file), 1);
	// The second filler's header becomes free space too: 10 + 8 + 20 = 38.
	EXPECT_EQ (layout (map), "F0:38 C46:2 ");
	EXPECT_EQ (chunkFileBytes (file), chunk ("Fake", std::string (38, ' ')) + chunk ("data", "xy"));
	EXPECT_EQ (map.mergeFillers (file), 0);
}

TEST (FChunkMap, NewChunksGoIntoTheSmallestFillerThatHoldsThem)
{
	FMemoryStream file;
	FChunkMap map (&fake, 1);
	// The fillers lie at 0 to 108 and 117 to 165. Both could hold 30 bytes, so choosing the first
	// one found would fail here.
	build (file, map, "", {{&fake, std::string (100, ' ')}, {&data, "d"}, {&fake, std::string (40, ' ')}, {&fmt, "f"}});
	std::string before = chunkFileBytes (file);
	FMemoryStream body;
	body.writeRaw (std::string (30, 'b').data (), 30);
	FChunkInfo* placed = map.placeChunk (file, &bext, body);
	ASSERT_TRUE (placed);
	EXPECT_EQ (placed->offset, 117) << "the filler of capacity 40";
	// The new chunk ends at 117 + 8 + 30 = 155. The 10 bytes left up to 165 make a filler with an
	// 8-byte header and 2 data bytes.
	EXPECT_EQ (layout (map), "F0:100 C108:1 C117:30 F155:2 C165:1 ");
	std::string expected = before.substr (0, 117) + chunk ("bext", std::string (30, 'b')) + chunk ("Fake", "  ") +
	                       before.substr (165);
	EXPECT_EQ (chunkFileBytes (file), expected);

	// 36 bytes into a filler of 40 leave 4: no room for a header, they stay zeros.
	FMemoryStream file2;
	FChunkMap map2 (&fake, 1);
	build (file2, map2, "", {{&fake, std::string (40, ' ')}, {&data, "d"}});
	FMemoryStream body2;
	body2.writeRaw (std::string (36, 'b').data (), 36);
	ASSERT_TRUE (map2.placeChunk (file2, &bext, body2));
	// The size becomes 40 rather than 36, so the chunk still ends at 48, where the next header
	// starts.
	EXPECT_EQ (layout (map2), "C0:40 C48:1 ");
	EXPECT_EQ (chunkFileBytes (file2), chunk ("bext", std::string (36, 'b') + std::string (4, '\0')) + chunk ("data", "d"));

	// Nothing fits: a trailing filler is reused, else the chunk goes at the end.
	FMemoryStream big;
	big.writeRaw (std::string (200, 'x').data (), 200);
	ASSERT_TRUE (map2.placeChunk (file2, &fmt, big));
	// No filler is left in this map, so the chunk starts at the end, 57, and the file grows to 57
	// + 8 + 200 = 265.
	EXPECT_EQ (layout (map2), "C0:40 C48:1 C57:200 ");
	EXPECT_EQ (file2.getSize (), 265);
}

TEST (FChunkMap, CompactMovesMovableChunksDownAndGathersTheFreeSpace)
{
	FMemoryStream file;
	FChunkMap map (&fake, 2);
	build (file, map, "RIFF....WAVE",
	       {{&fake, std::string (10, ' ')}, {&fmt, "format"}, {&bext, "broadcast"}, {&fake, std::string (4, ' ')},
	        {&data, "samples!"}});
	// Entries are added as movable. Without this mark the audio data would also follow a filler
	// and be moved down.
	map.chunkAt (4)->fixed = true;
	ASSERT_TRUE (map.compact (file));
	// The two fillers occupied 18 and 12 bytes. Gathered at 44 they make 30, which is 8 for the
	// header and 22 of data, and the fixed chunk stays at 74.
	EXPECT_EQ (layout (map), "C12:6 C26:9 F44:22 C74:8 ");
	std::string expected = std::string ("RIFF....WAVE") + chunk ("fmt ", "format") + chunk ("bext", "broadcast", true) +
	                       chunk ("Fake", std::string (22, ' ')) + chunk ("data", "samples!");
	EXPECT_EQ (chunkFileBytes (file), expected);

	// A filler followed by a fixed chunk stays.
	FMemoryStream file2;
	FChunkMap map2 (&fake, 1);
	build (file2, map2, "", {{&fake, std::string (8, ' ')}, {&data, "samples"}});
	map2.chunkAt (1)->fixed = true;
	std::string before = chunkFileBytes (file2);
	// The answer is 0, not -1: having nothing to move is no failure, and compact relies on the
	// difference to stop normally.
	EXPECT_EQ (map2.moveChunksDown (file2), 0);
	EXPECT_EQ (chunkFileBytes (file2), before);
}

TEST (FChunkMap, HeaderRewrittenInPlaceKeepsTheFilesOtherBytes)
{
	// A finished recording: its broadcast chunk is replaced by a smaller one
	// while the format and the audio data stay byte for byte.
	FMemoryStream file;
	FChunkMap map (&fake, 2);
	// 37 is odd, so the 64 sample bytes all differ and a shift by even one byte would show.
	std::string samples (64, '\0');
	for (size_t i = 0; i < samples.size (); i++)
		samples[i] = (char)(i * 37);
	// The length is given because the prefix contains zero bytes, which would otherwise end the
	// text after "RIFF".
	build (file, map, std::string ("RIFF\0\0\0\0WAVE", 12),
	       {{&fmt, std::string (16, 'F')}, {&bext, std::string (40, 'B')}, {&data, samples}});
	map.chunkAt (2)->fixed = true;
	std::string before = chunkFileBytes (file);

	map.turnIntoFiller (file, &bext);
	ASSERT_TRUE (map.compact (file));
	FMemoryStream replacement;
	replacement.writeRaw ("new description", 15);
	FChunkInfo* placed = map.placeChunk (file, &bext, replacement);
	ASSERT_TRUE (placed);
	// The old bext place runs from 36 to 84. The new chunk takes 8 + 15 + 1 pad byte up to 60, and
	// the other 24 bytes become a filler with 16 of data.
	EXPECT_EQ (layout (map), "C12:16 C36:15 F60:16 C84:64 ");
	std::string after = chunkFileBytes (file);
	// Has to stop the test on failure, since substr throws when its start lies behind the end of
	// the text.
	ASSERT_EQ (after.size (), before.size ()) << "the file keeps its length";
	EXPECT_EQ (after.substr (0, 36), before.substr (0, 36)) << "header and format chunk untouched";
	EXPECT_EQ (after.substr (84), before.substr (84)) << "audio data untouched";
	EXPECT_EQ (after.substr (36, 24), chunk ("bext", "new description", true));
	EXPECT_EQ (after.substr (60, 24), chunk ("Fake", std::string (16, ' ')));
}

TEST (FChunkMap, RunLengthsBeyondTheStreamAreRefusedBeforeReading)
{
	FMemoryStream file;
	FChunkMap map (&fake, 1);
	build (file, map, "", {{&fake, std::string (8, ' ')}, {&fmt, "abc"}});
	// Only the map entry is changed; the stream still ends at 27, so the claimed run reaches far
	// past it.
	map.chunkAt (1)->size = int64 (1) << 40; // a hostile size from the chunk walk
	EXPECT_EQ (map.moveChunksDown (file), -1);
	EXPECT_FALSE (map.compact (file));

	// Nor is such a chunk filled with spaces, or a filler of that size used.
	FMemoryStream other;
	FChunkMap hostile (&fake, 1);
	build (other, hostile, "", {{&bext, "abc"}, {&fake, std::string (4, ' ')}});
	hostile.chunkAt (0)->size = int64 (1) << 40;
	hostile.chunkAt (1)->offset = 11;
	hostile.chunkAt (1)->size = int64 (1) << 40;
	std::string before = chunkFileBytes (other);
	hostile.turnIntoFiller (other, &bext);
	EXPECT_EQ (chunkFileBytes (other), before);
	FMemoryStream small;
	small.writeRaw ("x", 1);
	ASSERT_TRUE (hostile.placeChunk (other, &fmt, small));
	// The stream held 23 bytes and the new chunk needs 9. The loose limit leaves its exact place
	// open and only rules out growth by the claimed size.
	EXPECT_LT (other.getSize (), 100) << "the oversized filler was not taken";
}

TEST (FChunkMap, TrailingFillerIsCutOffAFile)
{
	vdtest::TempFolder temp;
	FNPath* path = new FNPath (vdtest::wide (temp.file ("take.wav").c_str ()).text16 (), FPath::kFile);
	FStream* stream = FNFileSystem::instance ().createStream (*path, kStreamRead | kStreamReadWrite, nullptr);
	ASSERT_TRUE (stream);
	std::string bytes = chunk ("data", "abcd") + chunk ("Fake", std::string (20, ' '));
	stream->writeRaw (bytes.data (), (int64)bytes.size ());
	FChunkMap map (&fake, 1);
	// The entries are added by hand because the build helper writes to memory streams only.
	map.addChunk (&data, 0, 4);
	map.addChunk (&fake, 12, 20);
	EXPECT_TRUE (map.dropTrailingFiller (*stream));
	// The cut falls at the filler's offset, 8 + 4 = 12, so its header goes along with its data.
	EXPECT_EQ (static_cast<FFileStream*> (stream)->getSize (), 12);
	EXPECT_EQ (map.size (), 1);
	EXPECT_FALSE (map.dropTrailingFiller (*stream)) << "the last entry is no filler";
	FMemoryStream memory;
	// With a filler last again, the refusal below can only come from the kind of stream.
	map.addChunk (&fake, 12, 4);
	EXPECT_FALSE (map.dropTrailingFiller (memory)) << "only file streams are cut";
	FNFileSystem::instance ().closeStream (stream);
	path->release ();
}

} // namespace
