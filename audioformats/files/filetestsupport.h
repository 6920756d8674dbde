// Test support for format handlers: audio files at paths in a test folder,
// made with a format, recorded through their sample stream and read back as
// raw frames, plus whole-file reads and writes.
#pragma once

#include "audioformats/files/audiofile.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "vdtest/utf8.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace audiotest {

using Bytes = std::vector<uint8>;

inline Bytes readFile (const std::string& path)
{
	std::ifstream in (path, std::ios::binary);
	return Bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
}

inline void writeFile (const std::string& path, const Bytes& bytes)
{
	std::ofstream out (path, std::ios::binary);
	out.write ((const char*)bytes.data (), std::streamsize (bytes.size ()));
}

/** The audio file at a native path (made anew with create). */
inline IPtr<AudioFile> audioFileAt (const std::string& path, bool create)
{
	auto native = adoptPtr (new FNPath (vdtest::utf16 (path).c_str (), FPath::kFile));
	return adoptPtr (new AudioFile (native.get (), create));
}

/** A new file with channels, sample size and rate set before writing. */
inline IPtr<AudioFile> newAudioFile (const std::string& path, int32 channels, int32 bits, float rate)
{
	auto file = audioFileAt (path, true);
	file->setChannelCount (channels);
	file->setSampleSize (bits);
	file->setSampleRate (rate);
	return file;
}

/** Writes count raw frames (the file's own layout) and closes the stream. */
inline bool recordFrames (AudioFile& file, const Bytes& frames, int32 count)
{
	AudioAccessStream* stream = file.createSampleStream (kAudioOpenReadWrite);
	if (!stream)
		return false;
	bool ok = stream->write (count, frames.data ()) == count;
	ok = stream->close () && ok;
	stream->release ();
	return ok;
}

/** Up to count raw frames from the start of the file. */
inline Bytes readFrames (AudioFile& file, int32 count)
{
	Bytes got (size_t (count * file.getFrameSize ()));
	AudioAccessStream* stream = file.openSampleStream (kAudioOpenRead);
	if (!stream)
		return {};
	got.resize (size_t (std::max (stream->read (count, got.data ()), 0) * file.getFrameSize ()));
	stream->close ();
	stream->release ();
	return got;
}

} // namespace audiotest
