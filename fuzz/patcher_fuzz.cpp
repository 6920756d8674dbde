// The binary form of a chain junction's patch, read from a project into a
// stereo segment (previous junction, stereo insert, this junction); the
// links read are then turned into operator links and stored again.
//
// Input: one mode byte (bit 0 big-endian), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "engine/operators/kpxoppatcher.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"

namespace patcher_fuzz {

class StereoInsert : public KpxOperator
{
public:
	StereoInsert () : KpxOperator ("insert")
	{
		ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
		setInputArrangement (0, stereo);
		setOutputArrangement (0, stereo);
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	FMemoryStream& stream = in.stream;
	FSimpleArchive archive (&stream, false);

	auto first = IPtr<KpxOpPatcher>::adopt (new KpxOpPatcher ("first"));
	auto second = IPtr<KpxOpPatcher>::adopt (new KpxOpPatcher ("second"));
	auto insert = IPtr<StereoInsert>::adopt (new StereoInsert);
	first->setNext (second.get ());
	second->setPrevious (first.get ());
	first->setArrangement (ASpeakerArrangement (ASpeakerArrangement::k51), true);
	second->setInsert (insert.get (), false, true);
	second->load (archive);
	second->rebuildRouting ();
	auto attributes = IPtr<FAttributes>::adopt (new FAttributes);
	second->storeAttributes (*attributes);
	second->disconnectAll ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Previous outputs L and R to the insert, C straight on; inputs L and R
	// from the insert, C from the previous junction.
	const int32 values[] = {0, 0, 3, 1, 1, 0, 1, 2, 1, 0, 2, 3, 1, -2, 3, 3, 1, 1, 0, 1, 2, 1, 0, 2, 3, 1, -2, 3};
	FMemoryStream stream;
	stream.writeInt32 (values[0]);
	stream.writeInt32 (static_cast<int32> (sizeof (values) - 2 * sizeof (int32)));
	for (size_t i = 2; i < sizeof (values) / sizeof (values[0]); i++)
		stream.writeInt32 (values[i]);
	vdfuzz::Bytes seed {0};
	vdfuzz::Bytes bytes = vdfuzz::bytesOf (stream);
	seed.insert (seed.end (), bytes.begin (), bytes.end ());
	seeds.push_back (seed);
}

} // namespace patcher_fuzz

VD_FUZZ_TARGET (patcher, patcher_fuzz::fuzzOne, patcher_fuzz::writeSeeds)
