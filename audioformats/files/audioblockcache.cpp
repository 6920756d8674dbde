#include "audioformats/files/audioblockcache.h"

#include "audioformats/files/audiofile.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct BlockCache
{
	FLock lock;
	std::vector<AudioBlockBuffers*> sets; ///< least recently acquired first
	int32 limit = 0;
	int32 created = 0;
	AudioBufferPool pool {0};
};

BlockCache& cache ()
{
	// Lives to the end of the process: files may be released late.
	static BlockCache* instance = new BlockCache;
	return *instance;
}

// Unused sets beyond 2L + 4 go, oldest first; with the pool, free blocks
// beyond 4L + 4 go too. Call with the cache lock held.
void trim (BlockCache& c, bool withPool)
{
	size_t keep = size_t (2 * c.limit + 4);
	for (size_t i = 0; i < c.sets.size () && c.sets.size () > keep;)
	{
		if (c.sets[i]->useCount <= 0)
		{
			delete c.sets[i];
			c.sets.erase (c.sets.begin () + long (i));
		}
		else
			i++;
	}
	if (withPool && c.pool.countBuffers () > 4 * c.limit + 4)
		c.pool.trim (4 * c.limit + 4);
}

} // namespace

AudioBlockBuffers::~AudioBlockBuffers ()
{
	for (int32 i = 0; i < count; i++)
	{
		cache ().pool.returnBuffer (blocks[i]->data);
		delete blocks[i];
	}
}

AudioBlockBuffer* AudioBlockBuffers::fetch (int64 k, FStream& stream)
{
	for (int32 i = 0; i < count; i++)
		if (blocks[i]->index == k)
			return blocks[i];
	AudioBlockBuffer* block;
	if (count < kMaxBlocks)
	{
		block = new AudioBlockBuffer;
		cache ().pool.takeBuffer (block->data, kBlockCapacity);
		blocks[count++] = block;
	}
	else
	{
		block = blocks[0];
		for (int32 i = 1; i < count; i++)
			if (blocks[i]->stamp < block->stamp)
				block = blocks[i];
	}
	block->index = k;
	block->stamp = nextStamp++;
	int64 at = -1;
	int32 got = 0;
	if (stream.seek (k * blockSize, IBStream::kSeekSet, &at) != kResultOk ||
	    (stream.read (block->data.getData (), blockSize, &got), got <= 0))
	{
		block->index = -1;
		block->valid = 0;
		return nullptr;
	}
	block->valid = got;
	return block;
}

AudioBlockBuffers* acquireBlockBuffers (AudioFile* file)
{
	BlockCache& c = cache ();
	FGuard guard (c.lock);
	for (size_t i = 0; i < c.sets.size (); i++)
		if (c.sets[i]->owner == file)
		{
			AudioBlockBuffers* set = c.sets[i];
			set->useCount++;
			c.sets.erase (c.sets.begin () + long (i));
			c.sets.push_back (set);
			return set;
		}
	int32 size = 327680 - (c.created++ % 5) * 10240;
	auto* set = new AudioBlockBuffers (file, size);
	c.sets.push_back (set);
	return set;
}

void releaseBlockBuffers (AudioBlockBuffers* set)
{
	if (!set)
		return;
	BlockCache& c = cache ();
	FGuard guard (c.lock);
	if (set->useCount-- <= 1)
		trim (c, false);
}

void forgetBlockBuffers (AudioFile* file)
{
	BlockCache& c = cache ();
	FGuard guard (c.lock);
	for (size_t i = 0; i < c.sets.size (); i++)
		if (c.sets[i]->owner == file)
		{
			delete c.sets[i];
			c.sets.erase (c.sets.begin () + long (i));
			return;
		}
}

void setBlockCacheLimit (int32 channels)
{
	BlockCache& c = cache ();
	FGuard guard (c.lock);
	c.limit = std::min (std::max (channels, 0), 300);
	trim (c, true);
}

int32 getBlockCacheLimit ()
{
	FGuard guard (cache ().lock);
	return cache ().limit;
}

void reserveBlockCache (int32 channels)
{
	BlockCache& c = cache ();
	FGuard guard (c.lock);
	c.limit = std::min (std::max (channels, 0), 300);
	int32 total = c.pool.countBuffers ();
	for (AudioBlockBuffers* set : c.sets)
		total += set->countBlocks ();
	int32 wanted = 4 * c.limit + 4;
	if (total < wanted)
		c.pool.prefill (c.pool.countBuffers () + wanted - total, AudioBlockBuffers::kBlockCapacity);
}

int32 countBlockSets ()
{
	FGuard guard (cache ().lock);
	return int32 (cache ().sets.size ());
}

int32 countCachedBlocks ()
{
	BlockCache& c = cache ();
	FGuard guard (c.lock);
	int32 total = c.pool.countBuffers ();
	for (AudioBlockBuffers* set : c.sets)
		total += set->countBlocks ();
	return total;
}

//------------------------------------------------------------------------------------------------

AudioBlockAccessStream::AudioBlockAccessStream (AudioFile* owner, FStream* byteStream)
: AudioFileAccessStream (owner, byteStream), set (acquireBlockBuffers (owner))
{
}

AudioBlockAccessStream::~AudioBlockAccessStream ()
{
	releaseBlockBuffers (set);
}

int64 AudioBlockAccessStream::seek (int64 frame)
{
	if (frame < 0)
		return kAudioResultFailed;
	position = frame * std::max<int64> (frameSize (), 0) + dataOffset ();
	return frame;
}

int64 AudioBlockAccessStream::tell ()
{
	int64 f = frameSize ();
	if (f <= 0)
		return kAudioResultFailed;
	return (position - dataOffset ()) / f;
}

int32 AudioBlockAccessStream::read (int32 count, void* buffer)
{
	int64 f = frameSize ();
	if (count <= 0 || f <= 0 || !byteStream)
		return kAudioResultFailed;
	int64 frames = 0;
	owner->getIntAttribute (AudioKeys::kFrameCount, frames);
	int64 current = tell ();
	if (frames >= 0 && current + count > frames)
		count = int32 (frames - current);
	if (count <= 0)
		return 0;
	int64 remaining = int64 (count) * f;
	int64 start = position;
	auto* out = static_cast<uint8*> (buffer);
	while (remaining > 0)
	{
		FGuard guard (set->lock);
		AudioBlockBuffer* block = set->fetch (position / set->blockSize, *byteStream);
		// A block that cannot be read (the file ends before its frames, or
		// the disk failed) ends the read: the frames copied before it are
		// the answer, as a plain stream's short read; the next read, from
		// that block on, fails. (Failing here as well dropped frames that
		// were delivered while the position moved past them.)
		if (!block && position - start < f)
		{
			position = start;
			return kAudioResultFailed;
		}
		if (!block)
			break;
		int64 offset = position % set->blockSize;
		int64 available = offset < block->valid ? block->valid - offset : 0;
		int64 n = std::min (available, remaining);
		if (n == 0)
			break;
		std::memcpy (out, block->data.as<uint8> () + offset, size_t (n));
		out += n;
		position += n;
		remaining -= n;
	}
	// A block that ends inside a frame (a file cut short, or one still being
	// written) delivered part of a frame: the stream stays before it, so the
	// next read takes the whole frame once it is there, not its tail.
	const int64 whole = (position - start) / f;
	position = start + whole * f;
	return int32 (whole);
}
