// The stored forms of audio objects read from project and pool files: a
// speaker arrangement body and an audio file's body (format values and its
// path object) in its binary form or as an attribute document, read from
// crafted bytes and then used and stored again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the audio file, bit 2 with
// bit 1 its attribute document), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "storage/fxmlarchive.h"

namespace audiostoredforms_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const uint8_t mode = in.mode;
	FMemoryStream& stream = in.stream;
	FSimpleArchive archive (&stream, false);
	FMemoryStream out;
	FSimpleArchive writer (&out, true);
	if (mode & 2)
	{
		// Header reading stays off: the fuzzer must not open files on disk.
		bool saved = getReadHeaderOnLoad ();
		setReadHeaderOnLoad (false);
		auto file = IPtr<AudioFile>::adopt (new AudioFile);
		if (mode & 4)
		{
			auto record = IPtr<FAttributes>::adopt (new FAttributes);
			{
				FXmlArchive reader (&stream, FXmlArchive::kRead);
				reader.readSet ("AudioFile", *record);
			}
			file->loadAttributes (*record);
			auto again = IPtr<FAttributes>::adopt (new FAttributes);
			file->storeAttributes (*again);
		}
		else
			file->load (archive);
		ASpeakerArrangement arrangement;
		file->getSpeakerArrangement (arrangement);
		file->getBitRate ();
		file->store (writer);
		setReadHeaderOnLoad (saved);
	}
	else
	{
		auto arrangement = IPtr<ASpeakerArrangement>::adopt (new ASpeakerArrangement);
		arrangement->load (archive);
		arrangement->getType ();
		arrangement->getChannelMask ();
		arrangement->makeSpeakersUnique ();
		arrangement->store (writer);
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	{
		FMemoryStream stream;
		FSimpleArchive writer (&stream, true);
		ASpeakerArrangement (15).store (writer);
		vdfuzz::Bytes seed {0};
		seed.insert (seed.end (), stream.getData (), stream.getData () + stream.getSize ());
		seeds.push_back (seed);
	}
	{
		FMemoryStream stream;
		FSimpleArchive writer (&stream, true);
		auto file = IPtr<AudioFile>::adopt (new AudioFile);
		file->setChannelCount (2);
		file->store (writer);
		vdfuzz::Bytes seed {2};
		seed.insert (seed.end (), stream.getData (), stream.getData () + stream.getSize ());
		seeds.push_back (seed);
	}
	{
		auto file = IPtr<AudioFile>::adopt (new AudioFile);
		file->setChannelCount (6);
		auto record = IPtr<FAttributes>::adopt (new FAttributes);
		file->storeAttributes (*record);
		FMemoryStream stream;
		{
			FXmlArchive writer (&stream, FXmlArchive::kWrite);
			writer.writeSet ("AudioFile", *record);
		}
		vdfuzz::Bytes seed {6};
		seed.insert (seed.end (), stream.getData (), stream.getData () + stream.getSize ());
		seeds.push_back (seed);
	}
}

} // namespace audiostoredforms_fuzz

VD_FUZZ_TARGET (audiostoredforms, audiostoredforms_fuzz::fuzzOne, audiostoredforms_fuzz::writeSeeds)
