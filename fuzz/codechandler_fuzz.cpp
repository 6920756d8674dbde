// Codec plug-in files: what a codec hands back is outside input too. A codec
// of this target states the values the input gives (the file type record,
// flags, the format attributes its decoder sets, the frame counts its reads
// answer) and the handler parses the header and reads frames through it.
//
// Input: the 76-byte file type record, then one kind byte and 8 value bytes
// each for "AudioChannels", "MediaFrameCount" and "AudioSampleRate" (kind 0
// absent, 1 integer, 2 float, 3 text), then int32 read answers.
#include "fuzztarget.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/audiofilehandlerplug.h"
#include "audioformats/files/iaudiocodec.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/pfiletyperecord.h"

#include <cstring>

namespace codechandler_fuzz {

struct Script
{
	vdfuzz::Input* input;
};

template <class Face> struct Plain : Face
{
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (std::memcmp (iid, Face::iid.toTUID (), 16) == 0 || std::memcmp (iid, FUnknown::iid.toTUID (), 16) == 0)
		{
			*obj = this;
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
};

struct Decoder : Plain<IAudioCodecDecoder>
{
	vdfuzz::Input* input = nullptr;
	bool throws = false;

	tresult open (IBStream*, Dovrel::IAttributes* set) override
	{
		for (const char8* key : {"AudioChannels", "MediaFrameCount", "AudioSampleRate"})
		{
			uint8_t kind = input->byte ();
			vdfuzz::Bytes raw = input->take (8);
			raw.resize (8, 0);
			int64 i = 0;
			double d = 0;
			std::memcpy (&i, raw.data (), 8);
			std::memcpy (&d, raw.data (), 8);
			if (kind % 4 == 1)
				set->set (key, FVariant (i), 2);
			else if (kind % 4 == 2)
				set->set (key, FVariant (d), 2);
			else if (kind % 4 == 3)
				set->set (key, FVariant ("text"), 2);
		}
		if (throws)
			throw 1;
		return kResultOk;
	}
	tresult reset () override { return kResultOk; }
	int32 read (void* buffer, int32 count) override
	{
		uint32_t answer = input->u32 ();
		int32 frames = int32 (answer);
		// A well-behaved codec fills what it answers; a lying one does not.
		if (frames > 0 && frames <= count)
			std::memset (buffer, 0x5A, size_t (frames));
		return frames;
	}
	int64 seek (int64 frame) override { return int64 (int32 (input->u32 ())); }
	void close () override {}
};

struct Codec : Plain<IAudioFileCodec>
{
	Decoder decoder;
	int32 flags = 0;

	tresult initialize (FUnknown*) override { return kResultOk; }
	tresult terminate () override { return kResultOk; }
	tresult getFileType (PFileTypeSpec*) override { return kResultOk; }
	IAudioCodecEncoder* createEncoder () override { return nullptr; }
	IAudioCodecDecoder* createDecoder () override { return &decoder; }
	IAudioCodecSettings* createSettings () override { return nullptr; }
	int32 getFlags () override { return flags; }
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	// The type record is read only within its fields.
	vdfuzz::Bytes record = input.take (sizeof (PFileTypeSpec));
	record.resize (sizeof (PFileTypeSpec), 0);
	PFileTypeSpec spec;
	std::memcpy (&spec, record.data (), sizeof spec);
	FFileType type;
	spec.toFileType (type);

	Codec codec;
	codec.decoder.input = &input;
	codec.flags = int32 (spec.kind);
	codec.decoder.throws = (spec.kind & 0x100) != 0;
	auto file = IPtr<AudioFile>::adopt (new AudioFile);
	auto handler = IPtr<AudioFileHandlerPlug>::adopt (new AudioFileHandlerPlug (file.get ()));
	if (!handler->attachCodec (&codec, nullptr))
		return 0;
	FMemoryStream stream;
	if (handler->parseHeader (stream))
	{
		file->getFrameCount ();
		file->getChannelCount ();
	}
	AudioPlugCodecStream reader (file.get (), nullptr, &codec.decoder);
	uint8_t buffer[64];
	for (int32 i = 0; i < 4 && !input.empty (); i++)
	{
		int32 asked = int32 (input.byte () % 64);
		int32 got = reader.read (asked, buffer);
		if (got > asked)
			__builtin_trap (); // more frames than asked for must never reach the caller
		reader.seek (int64 (input.byte ()));
	}
	reader.releaseCodecs ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	vdfuzz::Bytes seed (sizeof (PFileTypeSpec), 0);
	seed[0] = 0x2E;
	std::memcpy (&seed[4], "tcdc", 4);
	auto put = [&] (uint8_t kind, const void* value) {
		seed.push_back (kind);
		seed.insert (seed.end (), (const uint8_t*)value, (const uint8_t*)value + 8);
	};
	int64 channels = 2, frames = 1000;
	double rate = 48000;
	put (1, &channels);
	put (1, &frames);
	put (2, &rate);
	for (uint32_t answer : {16u, 70u, 0u, 0xFFFFFFFFu})
		for (int i = 0; i < 4; i++)
			seed.push_back (uint8_t (answer >> (24 - 8 * i)));
	seeds.push_back (seed);
}

} // namespace codechandler_fuzz

VD_FUZZ_TARGET (codechandler, codechandler_fuzz::fuzzOne, codechandler_fuzz::writeSeeds)
