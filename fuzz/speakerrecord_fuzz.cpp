// The stored speaker record of older mixer settings read from crafted bytes
// (a body of the object archive): loaded, copied, asked for its channel
// mask and speaker order, and stored again.
//
// Input: one mode byte (bit 0 big-endian), then the record's body.
#include "fuzzobjects.h"
#include "streaminput.h"

#include "audioformats/streams/kpxspeakerarrangement.h"

#include "core/iptr.h"
#include "storage/fsimplearchive.h"

#include <vector>

namespace speakerrecord_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	KPXSpeakerArrangement record;
	FSimpleArchive archive (&in.stream, false);
	record.load (archive);
	IPtr<KPXSpeakerArrangement> copy = adoptPtr (record.clone ());
	int32 order[KPXSpeakerArrangement::kMaxSpeakers] = {};
	copy->computeChannelMask (order);
	for (int32 i = 0; i < copy->countSpeakers (); ++i)
		copy->getSpeaker (i)->getAzimuth (true);
	FMemoryStream out;
	FSimpleArchive again (&out, true);
	copy->store (again);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	KPXSpeakerArrangement stereo;
	KPXSpeakerArrangement surround;
	surround.name.assign ("5.1");
	surround.setCount (6);
	const float azimuths[] = {120, 90, 60, 225, -45, 3600};
	for (int32 i = 0; i < 6; ++i)
		surround.getSpeaker (i)->setAzimuth (false, azimuths[i]);
	for (KPXSpeakerArrangement* record : {&stereo, &surround})
		for (uint8_t mode : {0, 1})
		{
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, mode);
			FSimpleArchive archive (&stream, true);
			record->store (archive);
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
}

} // namespace speakerrecord_fuzz

VD_FUZZ_TARGET (speakerrecord, speakerrecord_fuzz::fuzzOne, speakerrecord_fuzz::writeSeeds)
