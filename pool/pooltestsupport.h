// Test support of the pool: a medium with cache data of its own (a count and
// that many bytes, at most 256), for the cache file's tests and fuzz target;
// the scope that installs the pool as every new root's pool; WAVE files of
// any format.
#pragma once

#include "audio/clips/pmediadescriptor.h"
#include "audio/files/audiofile.h"
#include "core/textcodec.h"
#include "audio/tracks/maudiotrack.h"
#include "model/root/mrootservices.h"
#include "pool/ppool.h"
#include "storage/farchive.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace pooltest {

/** Installs the pool as the roots' pool and the takes' handler; restores. */
struct PoolScope
{
	MRootServices previous = MRootServices::current ();
	PoolScope () { PPool::install (); }
	~PoolScope ()
	{
		MRootServices::install (previous);
		MAudioTrack::setTakeClipHandler (nullptr);
	}
};

class CachedMedium : public PMediaDescriptor
{
public:
	explicit CachedMedium (FPath* path = nullptr, std::vector<uint8> data = {}) : PMediaDescriptor (path), data (data) {}

	bool storeCache (FArchive& archive) override
	{
		if (data.empty ())
			return false;
		archive.getStream ()->writeInt32 (int32 (data.size ()));
		archive.getStream ()->writeRaw (data.data (), int64 (data.size ()));
		return true;
	}
	bool loadCache (FArchive& archive) override
	{
		int32 count = 0;
		if (!archive.getStream ()->readInt32 (count) || count < 0 || count > 256)
			return false;
		loaded.resize (size_t (count));
		return archive.getStream ()->readRaw (loaded.data (), count) == count;
	}
	void releaseCache () override { loaded.clear (); }

	std::vector<uint8> data;   ///< what storeCache writes
	std::vector<uint8> loaded; ///< what loadCache read
};

/** A 16-bit WAVE file of the format (the wave handler registered): a 441 Hz
 * sine of amplitude 8000 in every channel. False when it cannot be made. */
inline bool writeWave (const std::filesystem::path& where, int32 frames, int32 channels, float rate)
{
	std::filesystem::create_directories (where.parent_path ());
	String text;
	text.assign (where.string ().c_str ());
	text.toWideString (kCodePageUTF8);
	auto path = adoptPtr (new FNPath (text.text16 (), FPath::kFile));
	auto file = adoptPtr (new AudioFile (path.get (), true));
	file->setChannelCount (channels);
	file->setSampleSize (16);
	file->setSampleRate (rate);
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	if (!stream)
		return false;
	std::vector<int16> values (size_t (frames) * size_t (channels));
	for (int32 i = 0; i < frames; i++)
		for (int32 c = 0; c < channels; c++)
			values[size_t (i) * size_t (channels) + size_t (c)] = int16 (std::lround (8000 * std::sin (2 * M_PI * 441 * i / rate)));
	bool ok = stream->write (frames, values.data ()) == frames;
	stream->close ();
	stream->release ();
	return ok;
}

} // namespace pooltest
