// The compact object archive (documents, port settings, messages between
// program instances): records read from crafted bytes, used while the
// archive lives and after it ended.
//
// Input: one mode byte (bit 0 big-endian, bit 1 an expected class, bit 2
// unshared records), then the archive bytes.
#include "archivefuzz.h"

#include "storage/fsimplearchive.h"

namespace simplearchive_fuzz {

bool sharedUnlessBit2 (uint8_t mode) { return !(mode & 4); }

int fuzzOne (const uint8_t* data, size_t size)
{
	return vdfuzz::fuzzArchive<FSimpleArchive> (data, size, sharedUnlessBit2);
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds) { vdfuzz::writeArchiveSeeds<FSimpleArchive> (seeds); }

} // namespace simplearchive_fuzz

VD_FUZZ_TARGET (simplearchive, simplearchive_fuzz::fuzzOne, simplearchive_fuzz::writeSeeds)
