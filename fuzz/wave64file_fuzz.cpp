// Wave64 headers: a crafted file parsed into an audio file's attributes
// (format, sample regions, broadcast and iXML chunks), then brought up to
// date in memory as the program finishes a file whose header needed repair,
// and parsed again.
//
// Input: one mode byte (bit 0: finish the file after parsing; bit 1: refresh
// its sizes as a take being written first), then the file.
#include "fuzztarget.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wave64file.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fmemorystream.h"

namespace wave64file_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	body.push_back (0);
	auto file = IPtr<AudioFile>::adopt (new AudioFile);
	Wave64FileHandler handler (file.get ());
	FMemoryStream stream (body.data (), (int64)body.size () - 1);
	if (handler.parseHeader (stream))
	{
		file->getFrameCount ();
		handler.getMaxDataSize ();
		if (mode & 1)
		{
			FMemoryStream copy;
			copy.writeRaw (body.data (), (int64)body.size () - 1);
			if (mode & 2)
				handler.refreshHeader (copy);
			handler.finalizeHeader (copy);
			Wave64FileHandler again (file.get ());
			copy.rewind ();
			again.parseHeader (copy);
		}
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Headers of our own writer with regions, broadcast data and iXML,
	// finished with frames.
	for (int32 variant = 0; variant < 3; variant++)
	{
		auto file = IPtr<AudioFile>::adopt (new AudioFile (nullptr, true));
		file->setChannelCount (variant == 2 ? 6 : 1 + variant);
		file->setSampleSize (variant == 2 ? 32 : 24);
		file->setSampleRate (48000.f);
		Wave64FileHandler handler (file.get ());
		file->setLoopCapacity (5);
		for (int32 i = 0; i < variant * 2 + 1; i++)
			file->addLoop (i * 10, i * 10 + (i & 1) * 5);
		if (variant != 1)
		{
			file->setChunkEnabled ("BWF", true);
			file->setChunkEnabled ("IXML", true);
			attrs::setText16 (&file->getAttributes (), "AudioScene", String ().assign ("7"), 0);
		}
		FMemoryStream stream;
		handler.writeHeader (stream);
		vdfuzz::Bytes frames (size_t (file->getFrameSize () * 11), 0x40);
		stream.seek (handler.getDataOffset (), IBStream::kSeekSet);
		stream.writeRaw (frames.data (), (int64)frames.size ());
		file->setFrameCount (11);
		handler.finalizeHeader (stream);
		vdfuzz::Bytes seed {uint8_t (variant == 0 ? 3 : variant & 1)};
		seed.insert (seed.end (), stream.getData (), stream.getData () + stream.getSize ());
		seeds.push_back (seed);
	}
}

} // namespace wave64file_fuzz

VD_FUZZ_TARGET (wave64file, wave64file_fuzz::fuzzOne, wave64file_fuzz::writeSeeds)
