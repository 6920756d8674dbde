// WAVE, BWF and RF64 headers: a crafted file parsed into an audio file's
// attributes (with its bext, iXML, acid and strc chunks), then finished in
// memory as the program finishes a file whose header needed repair.
//
// Input: one mode byte (bit 0: finish the file after parsing; bit 1: refresh
// its sizes as a take being written first), then the file.
#include "fuzztarget.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fmemorystream.h"

namespace wavefile_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	body.push_back (0);
	auto file = IPtr<AudioFile>::adopt (new AudioFile);
	WaveFileHandler handler (file.get ());
	FMemoryStream stream (body.data (), (int64)body.size () - 1);
	if (handler.parseHeader (stream))
	{
		file->getFrameCount ();
		handler.readMarkers (44100.f, 48000.f);
		handler.getMaxDataSize ();
		if (mode & 1)
		{
			// Finishing works on its own growable copy of the bytes.
			FMemoryStream copy;
			copy.writeRaw (body.data (), (int64)body.size () - 1);
			if (mode & 2)
				handler.refreshHeader (copy);
			handler.finalizeHeader (copy);
			WaveFileHandler again (file.get ());
			copy.rewind ();
			again.parseHeader (copy);
		}
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Headers written by our own writer, finished with frames and chunks.
	for (int32 variant = 0; variant < 3; variant++)
	{
		auto file = IPtr<AudioFile>::adopt (new AudioFile (nullptr, true));
		file->setChannelCount (variant == 2 ? 6 : 1 + variant);
		file->setSampleSize (variant == 2 ? 32 : 24);
		file->setSampleRate (48000.f);
		auto& set = file->getAttributes ();
		if (variant != 1)
		{
			file->setChunkEnabled ("BWF", true);
			file->setChunkEnabled ("IXML", true);
			attrs::setText16 (&set, "AudioBWFDescription", String ().assign ("Take"), 0);
			attrs::setText16 (&set, "AudioScene", String ().assign ("7"), 0);
		}
		WaveFileHandler handler (file.get ());
		FMemoryStream stream;
		handler.writeHeader (stream);
		int32 frameBytes = file->getFrameSize ();
		vdfuzz::Bytes frames (size_t (frameBytes * 11), 0x40);
		stream.seek (handler.getDataOffset (), IBStream::kSeekSet);
		stream.writeRaw (frames.data (), (int64)frames.size ());
		file->setFrameCount (11);
		handler.finalizeHeader (stream);
		vdfuzz::Bytes seed {uint8_t (variant == 0 ? 3 : variant & 1)};
		seed.insert (seed.end (), stream.getData (), stream.getData () + stream.getSize ());
		seeds.push_back (seed);
	}
}

} // namespace wavefile_fuzz

VD_FUZZ_TARGET (wavefile, wavefile_fuzz::fuzzOne, wavefile_fuzz::writeSeeds)
