// The stored forms of a system-exclusive chunk read from crafted bytes: the
// binary form (uint32 size twice, the bytes) in an object archive, and the
// attribute form ("ChunkCounter" numbered "ChunkSize<i>"/"Chunk<i>" pairs) in
// an XML attribute document.
//
// Input: a selector byte (even: binary, odd: attribute document), then the
// stored bytes.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "midi/events/pmidievent.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

#include <vector>

namespace midichunk_fuzz {

constexpr const char8* kChunkRoot = "SysexChunk";

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const bool binary = (input.byte () & 1) == 0;
	vdfuzz::Bytes bytes = input.rest ();
	FMemoryStream stream (bytes.data (), static_cast<int64> (bytes.size ()));
	auto chunk = IPtr<PSysexChunk>::adopt (new PSysexChunk);
	if (binary)
	{
		FNewArchive archive (&stream, false);
		chunk->load (archive);
	}
	else
	{
		auto document = IPtr<FAttributes>::adopt (new FAttributes);
		FXmlArchive reader (&stream, FXmlArchive::kRead);
		if (!reader.readSet (kChunkRoot, *document))
			return 0;
		chunk->loadAttributes (*document);
	}
	chunk->isComplete ();
	chunk->getByte (chunk->getSize ());
	FMemoryStream written;
	FNewArchive writer (&written, true);
	chunk->store (writer);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto chunk = IPtr<PSysexChunk>::adopt (new PSysexChunk);
	const uint8 bytes[] = {0xF0, 0x43, 0x12, 0x00, 0xF7};
	chunk->append (bytes, 5);
	{
		FMemoryStream stream;
		{
			FNewArchive archive (&stream, true);
			chunk->store (archive);
		}
		vdfuzz::Bytes seed {0};
		vdfuzz::Bytes body = vdfuzz::bytesOf (stream);
		seed.insert (seed.end (), body.begin (), body.end ());
		seeds.push_back (seed);
	}
	{
		auto document = IPtr<FAttributes>::adopt (new FAttributes);
		chunk->storeAttributes (*document);
		const uint8 more[] = {0x01, 0xF7};
		document->setInt ("ChunkCounter", 2);
		document->setInt ("ChunkSize1", 2);
		document->setBinary ("Chunk1", more, 2, true);
		FMemoryStream stream;
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kChunkRoot, *document);
		vdfuzz::Bytes seed {1};
		vdfuzz::Bytes body = vdfuzz::bytesOf (stream);
		seed.insert (seed.end (), body.begin (), body.end ());
		seeds.push_back (seed);
	}
}

} // namespace midichunk_fuzz

VD_FUZZ_TARGET (midichunk, midichunk_fuzz::fuzzOne, midichunk_fuzz::writeSeeds)
