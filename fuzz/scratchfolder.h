// A folder of this process for the files a target writes and reads back,
// removed at exit, paths into it, and the bytes of a peak file our
// recording writer wrote (the peak targets' seeds).
#pragma once

#include "fuzztarget.h"

#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/audioimagewriter.h"
#include "audioformats/streams/testaudiostream.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <filesystem>
#include <fstream>
#include <vector>
#include <string>
#include <unistd.h>

namespace vdfuzz {

struct ScratchFolder
{
	std::filesystem::path path;
	explicit ScratchFolder (const std::string& name)
	: path (std::filesystem::temp_directory_path () / ("vdfuzz-" + name + "-" + std::to_string (::getpid ())))
	{
		std::filesystem::create_directories (path);
	}
	~ScratchFolder ()
	{
		std::error_code ec;
		std::filesystem::remove_all (path, ec);
	}
};

inline IPtr<FNPath> pathOf (const std::filesystem::path& p, int16 kind)
{
	const std::string s = p.string ();
	std::u16string wide (s.begin (), s.end ());
	return adoptPtr (new FNPath (wide.c_str (), kind));
}

/** The peak file of frames of a sawtooth of the period (in samples),
 * written by the recording writer into file and read back. */
inline Bytes recordedPeakFile (const std::filesystem::path& file, int16 channels, int64 frames, int32 period)
{
	auto stream = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (44100.f, channels, 16)));
	stream->frames = frames;
	auto stored = pathOf (file, FPath::kFile);
	auto image = adoptPtr (new AudioImageFile (stream.get (), stored.get (), false));
	AudioImageWriter* writer = image->createRecordingWriter ();
	std::vector<float> samples (size_t (frames) * size_t (channels));
	const int32 half = period / 2;
	for (size_t i = 0; i < samples.size (); i++)
		samples[i] = float (int32 (i % size_t (period)) - half) / float (half);
	writer->addSamples (samples.data (), int32 (frames));
	writer->finish ();
	writer->release ();
	std::ifstream in (file, std::ios::binary);
	return Bytes ((std::istreambuf_iterator<char> (in)), {});
}

} // namespace vdfuzz
