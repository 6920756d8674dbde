// Readers of peak pairs: waveform views read peaks by pair index (entry *
// channels + channel), one pair being (largest positive value, largest
// magnitude of the values 0 or below).
#pragma once

#include "core/fobject.h"
#include "objects/cmbuffer.h"

class AudioImageFile;
class AudioImageCache;
class FStream;

struct PeakPair
{
	float positive = 0.f;
	float negative = 0.f;
};

class IAudioImageAccessor : public FUnknown
{
public:
	/** Frames covered by one entry. */
	virtual uint32 getFramesPerEntry () = 0;
	virtual bool getPeak (int64 index, PeakPair& pair) = 0;
	/** The maxima over first, first + step, ... up to last (step at least 1);
	 * unreadable pairs count as (0, 0). */
	virtual void getMaxOver (int64 first, int64 last, int64 step, PeakPair& pair) = 0;

	static constexpr FUID iid{0x2A6C90E4, 0x5B1D4F37, 0x8E02C6A1, 0x94D7B35F};

protected:
	~IAudioImageAccessor () = default;
};

/** getMaxOver over any getPeak. */
void maxOverPeaks (IAudioImageAccessor& accessor, int64 first, int64 last, int64 step, PeakPair& pair);

/** Reads a peak file through a buffer of pairs: a full reader keeps 4096 pairs
 * aligned to multiples of 4096, a range reader the pairs of its range. Each
 * reader has its own read stream on the file and takes no lock: while a take
 * is recorded the writer publishes the pairs it has written out (the image's
 * pair count), and a reader reads only below that count, so neither ever
 * waits for the other. Main thread (one thread at a time). */
class AudioImageAccessor : public FObject, public IAudioImageAccessor
{
public:
	DECLARE_FCLASS (AudioImageAccessor, FObject)

	/** Takes over the read stream (closed with the reader). */
	AudioImageAccessor (AudioImageFile* image, FStream* stream);
	AudioImageAccessor (AudioImageFile* image, FStream* stream, int64 first, int64 last);
	~AudioImageAccessor () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	uint32 getFramesPerEntry () override;
	bool getPeak (int64 index, PeakPair& pair) override;
	void getMaxOver (int64 first, int64 last, int64 step, PeakPair& pair) override
	{
		maxOverPeaks (*this, first, last, step, pair);
	}

	/** Reads from the file so far (tests count them). */
	int32 countFileReads () const { return fileReads; }
	int64 getBufferStart () const { return bufferStart; }
	int64 getBufferedPairs () const { return fill / 8; }

private:
	int64 bufferStart = -1;
	CmBuffer buffer;
	int64 fill = 0;
	AudioImageFile* image;
	FStream* stream;
	bool range = false;
	int64 first = 0, last = 0;
	int32 fileReads = 0;
};

/** The overview of a recording image, read without holding anything the
 * writer needs. */
class AudioImageCacheAccessor : public FObject, public IAudioImageAccessor
{
public:
	DECLARE_FCLASS (AudioImageCacheAccessor, FObject)

	explicit AudioImageCacheAccessor (AudioImageCache* cache);
	~AudioImageCacheAccessor () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	uint32 getFramesPerEntry () override;
	bool getPeak (int64 index, PeakPair& pair) override;
	void getMaxOver (int64 first, int64 last, int64 step, PeakPair& pair) override
	{
		maxOverPeaks (*this, first, last, step, pair);
	}

private:
	AudioImageCache* cache;
};
