// The chunk space map of a file being finished: the map comes from the
// file's chunk walk (outside bytes), then chunks become fillers, the map is
// compacted, a new chunk placed and the map cut.
//
// Input: one alignment byte, one entry count byte, per entry a type byte
// (0 filler, 1 to 3 others; bit 7 fixed) and a 32-bit size, then the file's
// bytes.
#include "fuzztarget.h"

#include "core/fchunkmap.h"
#include "storage/fmemorystream.h"

#include <cstring>

namespace chunkmap_fuzz {

class Tag : public IChunkHeader
{
public:
	explicit Tag (const char* id) { std::memcpy (this->id, id, 4); }
	bool isSameType (const IChunkHeader* other) const override { return other == this; }
	uint16 getIdSize () const override { return 4; }
	bool writeId (FStream& stream) const override { return stream.writeRaw (id, 4) == 4; }
	uint16 getSizeFieldSize () const override { return 4; }
	bool writeSize (FStream& stream, uint64* size) const override { return stream.writeInt32u ((uint32)*size); }
	bool sizeIncludesHeader () const override { return false; }

private:
	char id[4];
};

Tag tags[] = {Tag ("Fake"), Tag ("fmt "), Tag ("bext"), Tag ("data")};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	uint16 alignment = (uint16)(input.byte () % 4 + 1);
	int count = input.byte () % 16;
	FChunkMap map (&tags[0], alignment);
	int64 offset = 12;
	for (int i = 0; i < count; i++)
	{
		uint8_t kind = input.byte ();
		uint32 chunkSize = input.u32 ();
		FChunkInfo* c = map.addChunk (&tags[kind & 3], offset, chunkSize);
		c->fixed = (kind & 0x80) != 0;
		offset = map.alignedEnd (c);
	}
	vdfuzz::Bytes body = input.rest ();
	FMemoryStream file;
	file.writeRaw (body.data (), (int64)body.size ());

	map.turnIntoFiller (file, &tags[2]);
	map.compact (file);
	FMemoryStream chunk;
	chunk.writeRaw ("replacement", 11);
	map.placeChunk (file, &tags[2], chunk);
	map.truncate (map.end () / 2);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// fmt, bext, filler, fixed data, with file bytes to match.
	vdfuzz::Bytes seed {2, 4, 1, 0, 0, 0, 16, 2, 0, 0, 0, 40, 0, 0, 0, 0, 8, 0x83, 0, 0, 0, 32};
	seed.resize (seed.size () + 12 + 24 + 48 + 16 + 40, 'x');
	seeds.push_back (seed);
	seeds.push_back ({1, 2, 0, 0, 0, 0, 10, 0, 0, 0, 0, 20});
}

} // namespace chunkmap_fuzz

VD_FUZZ_TARGET (chunkmap, chunkmap_fuzz::fuzzOne, chunkmap_fuzz::writeSeeds)
