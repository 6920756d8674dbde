// A crafted file opened through the whole audio-file object, as a project
// opens a file it finds on disk: the file type found by name or content, the
// lazy header read, the format getters and the speaker arrangement, every
// frame read through an accessor (in the file's own format or converted to
// float, at the file's rate or resampled) and again through the block cache
// of streaming readers. A copy of the file then has its header repaired
// (rewritten when the read found it dirty, or always) and its metadata
// rewritten, and is read again: where both readings found the same frames,
// the rewrite must have left every sample byte as it was.
//
// Input: one mode byte (bits 0-2 the file name's extension; bit 3 the
// accessor converts to 32-bit float; bit 4 it resamples; bit 5 the header of
// the copy is rewritten even when clean), then the file's bytes.
#include "fuzzobjects.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audioconvertertestsupport.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace audiofileobject_fuzz {

// Frames read at most per file and reading (the resampler can make many from few).
constexpr int64 kMaxFrames = 1 << 18;
// Bytes per read block at most, whatever the frame size.
constexpr int32 kBlockBytes = 1 << 16;

const char* const kExtensions[8] = {".wav", ".WAV", ".wave", ".bwf", ".rf64", ".bin", "", ".wav"};

std::filesystem::path scratchFolder ()
{
	static vdtest::TempFolder folder;
	return folder.path ();
}

IPtr<FNPath> nativePath (const std::filesystem::path& p)
{
	const std::string s = p.string ();
	std::u16string wide (s.begin (), s.end ());
	return adoptPtr (new FNPath (wide.c_str (), FPath::kFile));
}

void writeBytes (const std::filesystem::path& file, const uint8_t* data, size_t size)
{
	std::ofstream (file, std::ios::binary | std::ios::trunc)
	    .write (reinterpret_cast<const char*> (data), std::streamsize (size));
}

/** The WAVE handler registered while it lives, unless it already was. */
struct WaveScope
{
	bool mine = false;
	WaveScope ()
	{
		auto probe = nativePath (scratchFolder () / "probe.wav");
		if (!isAudioFilePath (probe.get (), false))
			mine = registerWaveFileHandler ();
	}
	~WaveScope ()
	{
		if (mine)
			unregisterWaveFileHandler ();
	}
};

/** Every frame through an accessor; the bytes read (native format only). */
std::vector<uint8_t> readThroughAccessor (AudioFile& file, int32 openMode, uint8_t mode)
{
	std::vector<uint8_t> bytes;
	auto accessor = adoptPtr (new AudioAccessor (&file, openMode, (mode & 0x10) != 0));
	if (!accessor->isOpen ())
		return bytes;
	const bool native = !(mode & 0x18);
	if (mode & 8)
	{
		accessor->setSampleFormat (2);
		accessor->setBitsPerSample (32);
	}
	if (mode & 0x10)
		accessor->setSampleRate (accessor->getSampleRate () == 44100.f ? 48000.f : 44100.f);
	accessor->getFrameCount ();
	const int32 frameBytes = std::max<int32> (1, accessor->getFrameSize ());
	const int32 channels = std::max<int32> (1, accessor->getChannelCount ());
	// Room for a frame of the caller's format or of float samples, whichever is larger.
	const int32 widest = std::max (frameBytes, channels * 4);
	const int32 block = std::max (1, kBlockBytes / widest);
	std::vector<uint8_t> buffer (size_t (block) * size_t (widest) + 16);
	accessor->setPosition (0);
	for (int64 total = 0; total < kMaxFrames;)
	{
		const int32 got = accessor->readFrames (block, buffer.data ());
		if (got <= 0)
			break;
		if (got > block)
			std::abort ();
		if (native)
			bytes.insert (bytes.end (), buffer.begin (), buffer.begin () + size_t (got) * size_t (frameBytes));
		total += got;
	}
	// A jump back into the middle, as a playback locate does.
	accessor->setPosition (accessor->getFrameCount () / 2);
	accessor->readFrames (std::min (block, 7), buffer.data ());
	return bytes;
}

/** Every frame through the block cache of streaming readers. */
void readThroughBlockCache (AudioFile& file)
{
	AudioAccessStream* stream = file.beginSampleStream (kAudioOpenStreaming);
	if (!stream)
		return;
	const int32 frameBytes = std::max<int32> (1, file.getFrameSize ());
	const int32 block = std::max (1, kBlockBytes / frameBytes);
	std::vector<uint8_t> buffer (size_t (block) * size_t (frameBytes));
	for (int64 total = 0; total < kMaxFrames;)
	{
		const int32 got = stream->read (block, buffer.data ());
		if (got <= 0)
			break;
		if (got > block)
			std::abort ();
		total += got;
	}
	const int64 frames = file.getFrameCount ();
	for (int64 at : {frames - 1, frames / 3, int64 (0), frames + 5})
		if (stream->seek (at) >= 0)
			stream->read (std::min (block, 3), buffer.data ());
	file.endSampleStream (stream);
}

/** Opens the file at path and reads it; the native bytes of its frames. */
std::vector<uint8_t> openAndRead (FNPath* path, uint8_t mode, int64& frames)
{
	auto file = adoptPtr (new AudioFile (path));
	frames = -1;
	file->getUsability ();
	if (!file->open ())
		return {};
	frames = file->getFrameCount ();
	file->getSampleRate ();
	file->getSampleFormat ();
	file->getByteOrder ();
	file->getFrameFormat ();
	file->getBitRate ();
	file->getOriginTime ();
	file->getLoopCount ();
	ASpeakerArrangement arrangement;
	file->getSpeakerArrangement (arrangement);
	std::vector<uint8_t> plain = readThroughAccessor (*file, kAudioOpenRead, mode & 0xE7);
	readThroughAccessor (*file, kAudioOpenRead, mode);
	readThroughBlockCache (*file);
	return plain;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	const vdfuzz::Bytes body = input.rest ();
	WaveScope wave;
	audiotest::KernelScope kernels (false);

	const std::string extension = kExtensions[mode & 7];
	const auto original = scratchFolder () / ("input" + extension);
	const auto copy = scratchFolder () / ("copy" + extension);
	writeBytes (original, body.data (), body.size ());
	auto path = nativePath (original);
	int64 frames = -1;
	const std::vector<uint8_t> before = openAndRead (path.get (), mode, frames);

	// The copy: header repair, then a metadata rewrite, as the program does
	// when a take is finished and when the user edits a file's metadata.
	writeBytes (copy, body.data (), body.size ());
	auto copyPath = nativePath (copy);
	{
		auto file = adoptPtr (new AudioFile (copyPath.get ()));
		if (file->open ())
		{
			file->finishIfDirty ((mode & 0x20) != 0);
			auto& set = file->getAttributes ();
			attrs::setText16 (&set, "AudioBWFDescription", String ().assign ("Rewritten"), 0);
			attrs::setText16 (&set, "AudioScene", String ().assign ("12A"), 0);
			attrs::setText16 (&set, "AudioNotes", String ().assign ("checked"), 0);
			file->markDirty ();
			file->writeMetadataChunks ();
		}
	}
	int64 framesAfter = -1;
	const std::vector<uint8_t> after = openAndRead (copyPath.get (), mode, framesAfter);
	// A rewrite that keeps the length must keep the samples.
	if (frames > 0 && frames == framesAfter && !(mode & 0x18) && before.size () == after.size () && before != after)
		std::abort ();
	return 0;
}

/** A file our writer makes: frames of a ramp, with or without bext and iXML. */
vdfuzz::Bytes writtenFile (int16 channels, int16 bits, float rate, bool chunks)
{
	const auto file = scratchFolder () / "seed.wav";
	std::filesystem::remove (file);
	auto path = nativePath (file);
	{
		auto audio = adoptPtr (new AudioFile (path.get (), true));
		audio->setChannelCount (channels);
		audio->setSampleSize (bits);
		if (bits == 32)
			audio->setSampleFormat (2);
		audio->setSampleRate (rate);
		if (chunks)
		{
			audio->setChunkEnabled ("BWF", true);
			audio->setChunkEnabled ("IXML", true);
			auto& set = audio->getAttributes ();
			attrs::setText16 (&set, "AudioBWFDescription", String ().assign ("Take 3"), 0);
			attrs::setText16 (&set, "AudioScene", String ().assign ("7"), 0);
			attrs::setText16 (&set, "AudioTake", String ().assign ("3"), 0);
		}
		AudioAccessStream* stream = audio->createSampleStream (kAudioOpenReadWrite);
		if (!stream)
			return {};
		const int32 frames = 97;
		const int32 frameBytes = channels * (bits / 8);
		std::vector<uint8_t> samples (size_t (frames) * size_t (frameBytes));
		for (size_t i = 0; i < samples.size (); i++)
			samples[i] = uint8_t (i * 37 + (i >> 3));
		if (bits == 32)
			for (size_t i = 0; i + 3 < samples.size (); i += 4)
				samples[i + 3] = 0x3E; // finite floats below one
		stream->write (frames, samples.data ());
		stream->close ();
		stream->release ();
	}
	std::ifstream in (file, std::ios::binary);
	return vdfuzz::Bytes ((std::istreambuf_iterator<char> (in)), {});
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	WaveScope wave;
	struct Seed
	{
		uint8_t mode;
		int16 channels, bits;
		float rate;
		bool chunks;
	};
	const Seed list[] = {
	    {0x00, 2, 16, 48000.f, true},  {0x21, 1, 24, 44100.f, false}, {0x0E, 6, 32, 96000.f, true},
	    {0x16, 2, 24, 48000.f, true},  {0x0B, 1, 8, 22050.f, false},
	};
	for (const Seed& s : list)
	{
		vdfuzz::Bytes bytes = writtenFile (s.channels, s.bits, s.rate, s.chunks);
		if (bytes.empty ())
			continue;
		bytes.insert (bytes.begin (), s.mode);
		seeds.push_back (std::move (bytes));
	}
}

} // namespace audiofileobject_fuzz

VD_FUZZ_TARGET (audiofileobject, audiofileobject_fuzz::fuzzOne, audiofileobject_fuzz::writeSeeds)
