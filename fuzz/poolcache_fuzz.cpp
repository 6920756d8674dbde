// Pool cache files: the media count, the presence bits and the length-framed
// records, read into the media of a pool of known size whose media take the
// cache data they find.
//
// Input: one mode byte (bits 1-3: the number of media, 0 to 7; bit 0 picks
// the byte order, the cache is big-endian), then the cache bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "pool/ppool.h"
#include "pool/pooltestsupport.h"
#include "storage/farchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fstream.h"

#include <vector>

namespace poolcache_fuzz {

using pooltest::CachedMedium;

std::vector<IPtr<CachedMedium>> makeMedia (int32 count)
{
	std::vector<IPtr<CachedMedium>> media;
	for (int32 i = 0; i < count; i++)
		media.push_back (adoptPtr (new CachedMedium));
	return media;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto media = makeMedia ((in.mode >> 1) & 7);
	std::vector<PMediaDescriptor*> list;
	for (auto& medium : media)
		list.push_back (medium.get ());
	PPool::readCache (in.stream, list);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (int32 count : {1, 3, 7})
	{
		auto media = makeMedia (count);
		for (int32 i = 0; i < count; i += 2)
			media[size_t (i)]->data.assign (size_t (i + 1), uint8 (i));
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, uint8 (1 | count << 1));
		stream.writeInt32 (count);
		uint32 bits = 0;
		for (int32 i = 0; i < count; i += 2)
			bits |= 1u << i;
		stream.byteOrder = kLittleEndian;
		stream.writeInt32u (bits);
		stream.byteOrder = kBigEndian;
		FNewArchive writer (&stream, true);
		for (int32 i = 0; i < count; i += 2)
		{
			int64 start = stream.tell ();
			stream.writeInt32 (0);
			media[size_t (i)]->storeCache (writer);
			int64 end = stream.tell ();
			stream.seek (start, 0);
			stream.writeInt32 (int32 (end - start));
			stream.seek (end, 0);
		}
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace poolcache_fuzz

VD_FUZZ_TARGET (poolcache, poolcache_fuzz::fuzzOne, poolcache_fuzz::writeSeeds)
