// The process-wide block cache of streaming readers: files opened uncached
// (mode bit 0x20) are read in large blocks, and the last four blocks of every
// file stay in memory. The cache is bounded by a limit that follows the
// mixer's channel count.
#pragma once

#include "audioformats/files/audiofilehandler.h"
#include "audioformats/streams/audiobuffer.h"
#include "core/flock.h"

class AudioFile;

/** One cached block of a file. */
struct AudioBlockBuffer
{
	AudioBuffer data;
	int32 valid = 0;   ///< bytes the last read delivered
	int64 index = -1;  ///< block of the file, -1 none
	int32 stamp = 0;
};

/** The blocks of one file (at most four), with the lock held while a block
 * is fetched and copied. */
class AudioBlockBuffers
{
public:
	static constexpr int32 kMaxBlocks = 4;
	static constexpr int32 kBlockCapacity = 327680;

	AudioBlockBuffers (AudioFile* owner, int32 blockSize) : owner (owner), blockSize (blockSize) {}
	~AudioBlockBuffers ();

	/** The buffer holding block k, read through the byte stream when needed;
	 * null when the read fails. Call with the lock held. May allocate only
	 * while the set has fewer than four blocks. */
	AudioBlockBuffer* fetch (int64 k, FStream& stream);

	FLock lock;
	AudioFile* owner; ///< compared only
	int32 blockSize;
	int32 useCount = 1;
	int32 countBlocks () const { return count; }

private:
	AudioBlockBuffer* blocks[kMaxBlocks] = {};
	int32 count = 0;
	int32 nextStamp = 0;
};

AudioBlockBuffers* acquireBlockBuffers (AudioFile* file);
void releaseBlockBuffers (AudioBlockBuffers* set);
/** Drops the file's set and its blocks (the file is going away). */
void forgetBlockBuffers (AudioFile* file);
/** The limit L (at most 300) from the mixer's channel count; trims. */
void setBlockCacheLimit (int32 channels);
int32 getBlockCacheLimit ();
/** Sets L and fills the block pool up to 4L + 4 blocks in all. */
void reserveBlockCache (int32 channels);
/** Sets in the cache and blocks in them plus free pooled blocks. */
int32 countBlockSets ();
int32 countCachedBlocks ();

/** Read-only frame stream through the block cache. Reading allocates
 * nothing once the file's four blocks exist; it takes the set's lock. */
class AudioBlockAccessStream : public AudioFileAccessStream
{
public:
	AudioBlockAccessStream (AudioFile* owner, FStream* byteStream);
	~AudioBlockAccessStream () override;

	int32 read (int32 count, void* buffer) override;
	int32 write (int32, const void*) override { return kAudioResultFailed; }
	int64 seek (int64 frame) override;
	int64 tell () override;

private:
	int64 position = 0; ///< byte position in the file
	AudioBlockBuffers* set;
};
