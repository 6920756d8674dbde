// AIFF and AIFC headers: a crafted file parsed into an audio file's
// attributes (markers, instrument loops, slice lists, broadcast and iXML
// chunks), then brought up to date in memory as the program finishes a file
// whose header needed repair, and parsed again.
//
// Input: one mode byte (bit 0: finish the file after parsing; bit 1: refresh
// its sizes as a take being written first; bit 2: change the rate), then the
// file.
#include "fuzztarget.h"

#include "audioformats/files/aifffile.h"
#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "core/hostservices.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fmemorystream.h"

namespace aifffile_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	body.push_back (0);
	auto file = IPtr<AudioFile>::adopt (new AudioFile);
	AIFFFileHandler handler (file.get ());
	FMemoryStream stream (body.data (), (int64)body.size () - 1);
	if (handler.parseHeader (stream))
	{
		file->getFrameCount ();
		handler.getMaxDataSize ();
		if (mode & 4)
			handler.sampleRateChanged (44100.0, 48000.0);
		if (mode & 1)
		{
			FMemoryStream copy;
			copy.writeRaw (body.data (), (int64)body.size () - 1);
			if (mode & 2)
				handler.refreshHeader (copy);
			handler.finalizeHeader (copy);
			AIFFFileHandler again (file.get ());
			copy.rewind ();
			again.parseHeader (copy);
		}
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Headers of our own writer: plain, float AIFC with broadcast data and
	// iXML, and a slice list; finished with frames.
	for (int32 variant = 0; variant < 3; variant++)
	{
		auto file = IPtr<AudioFile>::adopt (new AudioFile (nullptr, true));
		file->setChannelCount (variant + 1);
		file->setSampleSize (variant == 1 ? 32 : 16 + 8 * (variant & 1));
		file->setSampleRate (44100.f);
		if (variant == 1)
			file->setSampleFormat (2);
		auto& set = file->getAttributes ();
		if (variant == 1)
		{
			file->setChunkEnabled ("BWF", true);
			file->setChunkEnabled ("IXML", true);
			attrs::setText16 (&set, "AudioBWFDescription", String ().assign ("Take"), 0);
		}
		if (variant == 2)
		{
			auto* list = new UHostList;
			for (int32 i = 0; i < 2; i++)
			{
				auto* slice = new Dovrel::PAttributes;
				attrs::setFloat (slice, "AudioMarkerStart", 5.0 * i, 0);
				attrs::setFloat (slice, "AudioMarkerEnd", 5.0 * i + 4, 0);
				list->add (static_cast<Dovrel::IAttributes*> (slice));
				slice->release ();
			}
			attrs::setObject (&set, "AudioREXSliceList", static_cast<IList*> (list), 0);
		}
		AIFFFileHandler handler (file.get ());
		FMemoryStream stream;
		handler.writeHeader (stream);
		vdfuzz::Bytes frames (size_t (file->getFrameSize () * 11), 0x40);
		stream.seek (handler.getDataOffset (), IBStream::kSeekSet);
		stream.writeRaw (frames.data (), (int64)frames.size ());
		file->setFrameCount (11);
		handler.finalizeHeader (stream);
		vdfuzz::Bytes seed {uint8_t (variant == 0 ? 7 : variant & 1)};
		seed.insert (seed.end (), stream.getData (), stream.getData () + stream.getSize ());
		seeds.push_back (seed);
	}
	// Markers and an instrument chunk from elsewhere.
	vdfuzz::Bytes b {1, 'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0, 18,
	                 0, 1, 0, 0, 0, 4, 0, 8, 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0,
	                 'M', 'A', 'R', 'K', 0, 0, 0, 18, 0, 2, 0, 1, 0, 0, 0, 1, 1, 'a', 0, 2, 0, 0, 0, 3, 1, 'b',
	                 'I', 'N', 'S', 'T', 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 1, 0, 3, 0, 4,
	                 'S', 'S', 'N', 'D', 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
	seeds.push_back (b);
}

} // namespace aifffile_fuzz

VD_FUZZ_TARGET (aifffile, aifffile_fuzz::fuzzOne, aifffile_fuzz::writeSeeds)
