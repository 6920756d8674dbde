#include "audioformats/files/audioimageaccessor.h"

#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/audioimagewriter.h"
#include "audioformats/streams/audiostream.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (AudioImageAccessor, nullptr, 0);
DEFINE_ABSTRACT_FCLASS (AudioImageCacheAccessor, nullptr, 0);

namespace {
constexpr uint32 kFullBufferBytes = 0x8000;

uint32 rangeBytes (int64 first, int64 last)
{
	const int64 bytes = ((last - first) * 8 + 128) / 128 * 128;
	return uint32 (std::clamp<int64> (bytes, 0, 64 << 20));
}
} // namespace

AudioImageAccessor::AudioImageAccessor (AudioImageFile* image, FStream* stream) : image (image), stream (stream)
{
	if (image)
		image->addRef ();
	peakBufferPool ().take (buffer, kFullBufferBytes);
}

AudioImageAccessor::AudioImageAccessor (AudioImageFile* image, FStream* stream, int64 first, int64 last)
: image (image), stream (stream), range (true), first (first), last (last)
{
	if (image)
		image->addRef ();
	peakBufferPool ().take (buffer, rangeBytes (first, last));
}

AudioImageAccessor::~AudioImageAccessor ()
{
	peakBufferPool ().giveBack (buffer);
	if (stream)
		stream->release ();
	if (image)
		image->release ();
}

tresult AudioImageAccessor::queryInterface (const TUID iid, void** obj)
{
	if (IAudioImageAccessor::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioImageAccessor*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (iid, obj);
}

uint32 AudioImageAccessor::getFramesPerEntry ()
{
	return image ? image->getFramesPerEntry () : kPeakFramesPerEntry;
}

bool AudioImageAccessor::getPeak (int64 index, PeakPair& pair)
{
	const int64 capacity = buffer.getCapacity ();
	if (!image || !stream || index < 0 || index >= image->getPairCount () || capacity < 8)
		return false;
	auto* pairs = static_cast<const PeakPair*> (buffer.getAddress ());
	if (fill >= 8 && bufferStart >= 0 && index >= bufferStart && index < bufferStart + fill / 8)
	{
		pair = pairs[index - bufferStart];
		return true;
	}
	// The count only covers pairs already in the file (a recording writer
	// counts what it has flushed), so a read never waits for the writer.
	const int64 count = image->getPairCount ();
	const bool inRange = range && index >= first && index <= last;
	int64 start = 0, want = 0, needed = 0;
	if (inRange)
	{
		start = first;
		want = capacity;
		needed = (last - first) * 8;
	}
	else
	{
		start = index - index % (capacity / 8);
		want = std::min ((count - start) * 8, capacity);
		needed = want;
	}
	// A growing file read again in the same block: only the pairs after
	// those held (the held ones never change once counted).
	const int64 kept = !inRange && start == bufferStart && fill >= 8 && fill < want ? fill : 0;
	fill = 0;
	const int64 at = int64 (image->getDataOffset ()) + start * 8 + kept;
	if (stream->seek (at, IBStream::kSeekSet) != at)
		return false;
	const int64 got = stream->readRaw (static_cast<uint8*> (buffer.getAddress ()) + kept, want - kept);
	fileReads++;
	if (got < 0)
		return false;
	AudioStream* audio = image->getStream ();
	if (kept + got < needed && !(audio && audio->isModified ()))
		return false;
	fill = (kept + got) / 8 * 8;
	bufferStart = start;
	if (index >= start + fill / 8)
		return false;
	pair = pairs[index - start];
	return true;
}

//------------------------------------------------------------------------------------------------

AudioImageCacheAccessor::AudioImageCacheAccessor (AudioImageCache* cache) : cache (cache)
{
	if (cache)
		cache->addRef ();
}

AudioImageCacheAccessor::~AudioImageCacheAccessor ()
{
	if (cache)
		cache->release ();
}

tresult AudioImageCacheAccessor::queryInterface (const TUID iid, void** obj)
{
	if (IAudioImageAccessor::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioImageAccessor*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (iid, obj);
}

uint32 AudioImageCacheAccessor::getFramesPerEntry ()
{
	return cache ? cache->getFramesPerEntry () : getOverviewFramesPerEntry ();
}

bool AudioImageCacheAccessor::getPeak (int64 index, PeakPair& pair)
{
	return cache && cache->getPeak (index, pair);
}
