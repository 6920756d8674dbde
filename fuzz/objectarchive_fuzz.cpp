// The binary object archive (projects, pools, presets): records read from
// crafted bytes, used while the archive lives and after it ended.
//
// Input: one mode byte (bit 0 big-endian, bit 1 an expected class), then the
// archive bytes.
#include "archivefuzz.h"

#include "storage/fnewarchive.h"

namespace objectarchive_fuzz {

bool alwaysShared (uint8_t) { return true; }

int fuzzOne (const uint8_t* data, size_t size)
{
	return vdfuzz::fuzzArchive<FNewArchive> (data, size, alwaysShared);
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds) { vdfuzz::writeArchiveSeeds<FNewArchive> (seeds); }

} // namespace objectarchive_fuzz

VD_FUZZ_TARGET (objectarchive, objectarchive_fuzz::fuzzOne, objectarchive_fuzz::writeSeeds)
