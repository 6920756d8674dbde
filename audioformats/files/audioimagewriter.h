// Peak reduction: AudioImageWriter turns interleaved float samples into peak
// entries (one pair per 256 frames and channel) written into a peak file, and
// fills the overview (AudioImageCache, one pair per 8192 frames and channel).
#pragma once

#include "audioformats/files/audioimageaccessor.h"
#include "objects/cmobject.h"

#include <atomic>
#include <memory>
#include <vector>

class AudioImageFile;
class CmBufferPool;
class FLockObject;
class FStream;

/** The process-wide pool of peak buffers (readers' buffers, overview memory). */
CmBufferPool& peakBufferPool ();
/** Frames per overview entry: 8192. */
uint32 getOverviewFramesPerEntry ();

/** The overview pairs, entry e of channel c at e * channels + c. One writer
 * thread appends (reservePairs, storePair) while any number of readers read:
 * stored pairs are published through an atomic count, and growing swaps in a
 * larger copy under a lock held only for the pointer swap, so readers never
 * hold up the writer. */
class AudioImageCache : public CmObject, public IAudioImageAccessor
{
public:
	DECLARE_ABSTRACT_CMCLASS (AudioImageCache, CmObject)

	AudioImageCache ();
	AudioImageCache (const AudioImageCache& other);
	~AudioImageCache () override;
	AudioImageCache* clone () const override { return new AudioImageCache (*this); }

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	uint32 getFramesPerEntry () override { return framesPerEntry; }
	/** False beyond the stored pairs. */
	bool getPeak (int64 index, PeakPair& pair) override;
	void getMaxOver (int64 first, int64 last, int64 step, PeakPair& pair) override
	{
		maxOverPeaks (*this, first, last, step, pair);
	}

	/** Room for at least n pairs. Writer side. */
	bool reservePairs (int64 n);
	/** Sets frames per entry and room for n pairs, with no pairs stored. */
	void prepare (uint32 framesPerEntry, int64 n);
	/** Stores a pair (within the reserved room) and publishes it. Writer side. */
	void storePair (int64 index, const PeakPair& pair);
	int64 countPairs () const { return stored.load (std::memory_order_acquire); }

private:
	struct Block
	{
		std::vector<PeakPair> pairs;
	};
	std::shared_ptr<Block> block;
	mutable FLock swapLock {"AudioImageCache"};
	std::atomic<int64> stored {0};
	uint32 framesPerEntry;

	std::shared_ptr<Block> current () const;
};

/** Writes the entries of a peak file from samples. A builder's writer lives
 * for one build; a recording writer is its image's current writer from
 * creation to its end and is fed by the thread that writes the take. Its lock
 * orders that thread against the main thread's getNewRange; readers never
 * take it. */
class AudioImageWriter : public FObject
{
public:
	/** Takes a reference on the stream; seeks to first pair * 8 + 96. */
	AudioImageWriter (AudioImageFile* image, FStream* output, int16 channels, int64 firstPair);
	~AudioImageWriter () override;

	/** Interleaved 32-bit floats. False when the writer failed or has no stream. */
	bool addSamples (const float* samples, int32 frames);
	/** Writes the last partial entry and the header, closes the stream; false
	 * when the pairs do not match the audio (the image is then emptied). */
	bool finish ();
	/** While recording: the frames to redraw since the last call. */
	bool getNewRange (int64& fromFrame, int64& toFrame);

	bool hasFailed () const { return failed; }
	FLockObject* getLock () const { return lock; }

private:
	AudioImageFile* image;
	FStream* stream;
	std::vector<PeakPair> entry;
	std::vector<PeakPair> overview;
	std::vector<float> segment; ///< the pairs of the frames added at once (raisePeakPairs' layout)
	int16 channels;
	int32 framesInEntry = 0;
	int32 framesInOverview = 0;
	bool failed = false;
	int64 lastReported = 0;
	FLockObject* lock;
	AudioImageCache* cache = nullptr;
	int64 framesDone = 0;   ///< frames from the start of the audio
	int64 pendingPairs = 0; ///< pairs written but not yet counted in the image

	bool writeEntry ();
	/** Counts the pairs written out in the image (after flushing them while recording). */
	void publish ();
	bool isRecording () const;
};
