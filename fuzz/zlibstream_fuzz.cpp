// The zlib decompressor behind compression streams and packed resources:
// crafted compressed data read through FCompressionStream in pieces of a
// chosen size, then with the whole-stream helper and the memory copy.
//
// Input: one mode byte (bits 0-3 choose the piece size, bit 4 claims a known
// uncompressed size for the memory copy), then the compressed bytes.
#include "fuzzobjects.h"

#include "components/zlibengine.h"
#include "core/iptr.h"
#include "storage/fcompressionstream.h"
#include "storage/fmemorystream.h"

#include <cstring>
#include <vector>

namespace zlibstream_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	const int32 piece = 1 << (mode & 0x0F);
	auto engine = IPtr<ZLibEngine>::adopt (new ZLibEngine);

	auto source = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	source->writeRaw (body.data (), (int64)body.size ());
	source->rewind ();
	{
		auto reader = IPtr<FCompressionStream>::adopt (new FCompressionStream (source.get (), engine.get ()));
		if (reader->openForReading ((mode & 0x10) ? (int64)body.size () * 4 : -1))
		{
			if (mode & 0x10)
			{
				DecompressedStreamCopy copy (reader.get ());
				copy.getStream ()->tell ();
			}
			std::vector<uint8> buffer ((size_t)piece);
			int64 total = 0;
			for (;;)
			{
				const int64 got = reader->readRaw (buffer.data (), piece);
				if (got <= 0 || (total += got) > (int64)64 << 20)
					break;
			}
			reader->seek (0, IBStream::kSeekSet);
		}
	}
	source->rewind ();
	auto target = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	decompressStream (source.get (), target.get (), engine.get (), nullptr, piece);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto engine = IPtr<ZLibEngine>::adopt (new ZLibEngine);
	const char* texts[] = {"", "a", "a text that repeats, a text that repeats, a text that repeats"};
	uint8_t mode = 0x03;
	for (const char* text : texts)
		for (float level : {0.0f, 0.5f, 1.0f})
		{
			auto plain = IPtr<FMemoryStream>::adopt (new FMemoryStream);
			plain->writeRaw (text, (int64)std::strlen (text));
			plain->rewind ();
			auto packed = IPtr<FMemoryStream>::adopt (new FMemoryStream);
			packed->writeRaw (&mode, 1);
			compressStream (plain.get (), packed.get (), engine.get (), nullptr, level);
			seeds.push_back (vdfuzz::bytesOf (*packed));
			mode = (uint8_t)((mode + 5) | 0x10);
		}
}

} // namespace zlibstream_fuzz

VD_FUZZ_TARGET (zlibstream, zlibstream_fuzz::fuzzOne, zlibstream_fuzz::writeSeeds)
