/*
 * Reduces interleaved float samples to pairs of positive and negative magnitudes at two
 * resolutions in one pass: fine entries go to a stream, coarse overview entries to a cache in
 * memory that can be read while it grows. Samples enter through addSamples, which fills both
 * accumulators, writes out each full entry and finally raises the image's pair count. finish must
 * follow the last samples: it stores the partial entries, writes the header and gives up the
 * stream, after which the writer accepts nothing more. A failed entry write is permanent for the
 * writer and sets the image's pair count to zero.
 */
#include "audioformats/files/audioimagewriter.h"

#include "audioformats/files/audioimagefile.h"
#include "audioformats/streams/audiostream.h"
#include "core/flockobject.h"
#include "optimaudio/peakpairs.h"
#include "storage/fnfilesystem.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (AudioImageCache, &CmObject::metaClass, 0);

CmBufferPool& peakBufferPool ()
{
	static CmBufferPool* pool = new CmBufferPool (); // never freed: readers may outlive static destruction order
	return *pool;
}

uint32 getOverviewFramesPerEntry ()
{
	return 8192;
}

// Both ends are inclusive, and step is the stride between pairs of one channel: entries 2 to 4 of
// the second stereo channel are first 5, last 9, step 2, which visits 5, 7 and 9. Indices without
// a pair are skipped, so a range with no pairs gives zeros.
void maxOverPeaks (IAudioImageAccessor& accessor, int64 first, int64 last, int64 step, PeakPair& pair)
{
	pair = {};
	step = std::max<int64> (1, step);
	for (int64 i = first; i <= last; i += step)
	{
		PeakPair p;
		if (accessor.getPeak (i, p))
		{
			pair.positive = std::max (pair.positive, p.positive);
			pair.negative = std::max (pair.negative, p.negative);
		}
	}
}

//------------------------------------------------------------------------------------------------
// AudioImageCache

AudioImageCache::AudioImageCache () : block (std::make_shared<Block> ()), framesPerEntry (getOverviewFramesPerEntry ())
{
}

AudioImageCache::AudioImageCache (const AudioImageCache& other)
: CmObject (other), block (std::make_shared<Block> ()), framesPerEntry (other.framesPerEntry)
{
	const int64 n = other.countPairs ();
	std::shared_ptr<Block> theirs = other.current ();
	block->pairs.assign (theirs->pairs.begin (), theirs->pairs.begin () + std::min<int64> (n, int64 (theirs->pairs.size ())));
	stored.store (int64 (block->pairs.size ()));
}

AudioImageCache::~AudioImageCache () = default;

tresult AudioImageCache::queryInterface (const TUID iid, void** obj)
{
	if (IAudioImageAccessor::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioImageAccessor*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

// The returned reference keeps a block alive for its reader even after the writer has swapped in a
// larger one.
std::shared_ptr<AudioImageCache::Block> AudioImageCache::current () const
{
	FGuard guard (swapLock);
	return block;
}

bool AudioImageCache::getPeak (int64 index, PeakPair& pair)
{
	// The count is read before the block is taken, so growth in between only yields a newer block
	// that also holds the counted pairs. The size check below covers a count that predates
	// prepare.
	if (index < 0 || index >= countPairs ())
		return false;
	std::shared_ptr<Block> b = current ();
	if (index >= int64 (b->pairs.size ()))
		return false;
	pair = b->pairs[size_t (index)];
	return true;
}

bool AudioImageCache::reservePairs (int64 n)
{
	// Only the writer swaps the block, so it reads its own pointer unlocked.
	if (int64 (block->pairs.size ()) >= n)
		return true;
	auto grown = std::make_shared<Block> ();
	// The vector's size is room, not content; stored tells how many pairs are valid. Doubling
	// keeps copies rare: with room for 4, asking for 5 gives 8.
	grown->pairs.resize (size_t (std::max<int64> (n, int64 (block->pairs.size ()) * 2)));
	std::copy (block->pairs.begin (), block->pairs.begin () + std::min<int64> (countPairs (), int64 (block->pairs.size ())),
	           grown->pairs.begin ());
	FGuard guard (swapLock);
	block = grown;
	return true;
}

void AudioImageCache::prepare (uint32 perEntry, int64 n)
{
	framesPerEntry = perEntry;
	auto fresh = std::make_shared<Block> ();
	fresh->pairs.resize (size_t (std::max<int64> (0, n)));
	stored.store (0, std::memory_order_release);
	FGuard guard (swapLock);
	block = fresh;
}

void AudioImageCache::storePair (int64 index, const PeakPair& pair)
{
	if (index < 0 || !reservePairs (index + 1))
		return;
	// The pair is written before the count is released, so a reader that sees the new count also
	// sees the pair. Rewriting a lower index never lowers the count.
	block->pairs[size_t (index)] = pair;
	if (index + 1 > stored.load (std::memory_order_relaxed))
		stored.store (index + 1, std::memory_order_release);
}

//------------------------------------------------------------------------------------------------
// AudioImageWriter

AudioImageWriter::AudioImageWriter (AudioImageFile* image, FStream* output, int16 channels, int64 firstPair)
: image (image), stream (output), entry (size_t (std::max<int16> (channels, 0))),
  overview (size_t (std::max<int16> (channels, 0))), segment (2 * size_t (std::max<int16> (channels, 0))),
  channels (channels), lock (new FLockObject)
{
	if (image)
		image->addRef ();
	if (stream)
	{
		stream->addRef ();
		stream->seek (firstPair * 8 + kPeakHeaderSize, IBStream::kSeekSet);
	}
	if (image)
		image->setDataOffset (kPeakHeaderSize);
	// For stereo and first pair 64, the stream starts at byte 64 * 8 + 96 = 608 and framesDone at
	// 64 / 2 * 256 = 8192.
	framesDone = channels > 0 ? firstPair / channels * int64 (kPeakFramesPerEntry) : 0;
	// A build from the start fills a new overview; a partial rebuild leaves
	// the overview to be rebuilt from the file (its image drops it).
	if (image && firstPair == 0 && channels > 0)
	{
		cache = new AudioImageCache ();
		image->setCache (cache);
	}
	else if (image)
		image->setCache (nullptr);
}

AudioImageWriter::~AudioImageWriter ()
{
	if (image)
	{
		// The image has to drop its pointer to this writer while the reference still keeps the
		// image alive.
		image->forgetWriter (this);
		image->release ();
	}
	if (cache)
		cache->release ();
	if (stream)
		stream->release ();
	lock->release ();
}

bool AudioImageWriter::isRecording () const
{
	return image && image->getCurrentWriter () == this;
}

bool AudioImageWriter::writeEntry ()
{
	// A pair takes 8 bytes, so a stereo entry is 16. The caller holds the lock.
	const int32 bytes = channels * 8;
	if (stream->writeRaw (entry.data (), bytes) != bytes)
	{
		failed = true;
		image->setPairCount (0);
		return false;
	}
	std::fill (entry.begin (), entry.end (), PeakPair{});
	framesInEntry = 0;
	pendingPairs += channels;
	return true;
}

void AudioImageWriter::publish ()
{
	if (pendingPairs == 0 || failed)
		return;
	// Readers have streams of their own on the file: what the count covers
	// must be in the file first.
	if (isRecording ())
		stream->flush ();
	// Adds to the count the image already has, so a partial rebuild continues from the pairs kept
	// there.
	image->setPairCount (image->getPairCount () + pendingPairs);
	pendingPairs = 0;
}

bool AudioImageWriter::addSamples (const float* samples, int32 frames)
{
	FGuard guard (*lock);
	if (failed || !stream || !image || channels < 1 || frames < 0 || (frames > 0 && !samples))
		return false;
	const int64 perOverview = getOverviewFramesPerEntry ();
	// Room for the completed entries plus a partial one, so that finish need not grow the block:
	// stereo at frame 8000 with 1000 more gives 9000 / 8192 + 1 = 2 entries, 4 pairs.
	if (cache)
		cache->reservePairs (((framesDone + frames) / perOverview + 1) * channels);
	const int32 perEntry = int32 (image->getFramesPerEntry ());
	for (int32 f = 0; f < frames;)
	{
		// The frames up to the end of the entry or of the overview entry,
		// reduced at once (vector code) and merged into both: pairs hold
		// magnitudes, so this gives the bits of looking at each sample.
		int32 n = frames - f;
		if (perEntry > framesInEntry)
			n = std::min (n, perEntry - framesInEntry);
		if (perOverview > framesInOverview)
			n = int32 (std::min<int64> (n, perOverview - framesInOverview));
		std::fill (segment.begin (), segment.end (), 0.f);
		raisePeakPairs (samples + int64 (f) * channels, n, channels, segment.data ());
		for (int16 c = 0; c < channels; c++)
		{
			const float positive = segment[size_t (2 * c)], negative = segment[size_t (2 * c + 1)];
			PeakPair& e = entry[size_t (c)];
			PeakPair& o = overview[size_t (c)];
			e.positive = std::max (e.positive, positive);
			e.negative = std::max (e.negative, negative);
			o.positive = std::max (o.positive, positive);
			o.negative = std::max (o.negative, negative);
		}
		f += n;
		framesInEntry += n;
		framesInOverview += n;
		framesDone += n;
		if (framesInEntry == perEntry && !writeEntry ())
			return false;
		if (framesInOverview == perOverview)
		{
			// framesDone already includes this segment, so the last frame decides the index: 8192
			// frames done gives 8191 / 8192 = 0.
			const int64 index = (framesDone - 1) / perOverview;
			if (cache)
				for (int16 c = 0; c < channels; c++)
					cache->storePair (index * channels + c, overview[size_t (c)]);
			std::fill (overview.begin (), overview.end (), PeakPair{});
			framesInOverview = 0;
		}
	}
	publish ();
	return true;
}

bool AudioImageWriter::finish ()
{
	FGuard guard (*lock);
	if (failed || !stream || !image || !image->getStream ())
		return false;
	if (framesInOverview > 0 && cache)
	{
		// Nothing is subtracted here because the entry is incomplete: 10000 frames done gives
		// index 1, the entry after the full one.
		const int64 index = framesDone / getOverviewFramesPerEntry ();
		for (int16 c = 0; c < channels; c++)
			cache->storePair (index * channels + c, overview[size_t (c)]);
		framesInOverview = 0;
	}
	if (framesInEntry > 0 && !writeEntry ())
		return false;
	publish ();
	// The take ends: the redraws' reader of the growing file goes with it.
	if (isRecording ())
		image->closeRecordingReader ();
	const bool headerWritten = image->writeHeader (*stream);
	const bool closed = FNFileSystem::instance ().closeStream (stream);
	// A null stream makes later calls to addSamples and finish return false, and keeps the
	// destructor from releasing it again.
	stream = nullptr;
	if (!headerWritten || !closed || image->getPairCount () != image->expectedPairs ())
	{
		image->setPairCount (0);
		image->setCache (nullptr);
		return false;
	}
	return true;
}

bool AudioImageWriter::getNewRange (int64& fromFrame, int64& toFrame)
{
	FGuard guard (*lock);
	if (failed || !image || channels < 1)
		return false;
	const int64 a = image->getPairCount ();
	if (a <= lastReported)
		return false;
	const int64 perEntry = image->getFramesPerEntry ();
	const int64 l = lastReported;
	// Steps back one entry when more than one was reported, so successive ranges overlap. Stereo
	// with 8 pairs reported and 12 now gives frames (8 - 2) / 2 * 256 = 768 to 12 / 2 * 256 =
	// 1536.
	fromFrame = (l > channels ? l - channels : l) / channels * perEntry;
	toFrame = a / channels * perEntry;
	lastReported = a;
	return true;
}
