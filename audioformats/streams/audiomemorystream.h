// Streams that are their own sample stream: AudioMemoryStream keeps its
// frames in memory (and in the project's archives), AudioManipStream lays an
// editable patch of frames over another stream without touching it.
#pragma once

#include "audioformats/streams/audiostream.h"
#include "objects/cmbuffer.h"

/** The byte that fills silent frames: 128 for unsigned 8-bit samples
 * (sample format 0), else 0. */
inline uint8 silenceByteOf (int32 sampleFormat, int32 sampleSize)
{
	return sampleFormat == 0 && sampleSize == 8 ? 128 : 0;
}

/** The sample-stream face of a stream that is its own sample stream: one
 * shared position, and release does nothing (the stream lives by its
 * reference count). */
class AudioSelfAccessStream : public AudioAccessStream
{
public:
	using AudioAccessStream::AudioAccessStream;
	void release () override {}
};

/** Frames in memory: a 4-byte header word (always 0), then the frames,
 * interleaved, in the stream's format. Every opener shares the one sample
 * stream and its position, so one reader at a time. read allocates nothing
 * and takes no lock; write and setFrameCount may grow the memory. */
class AudioMemoryStream : public AudioStream, public AudioSelfAccessStream
{
public:
	DECLARE_FCLASS (AudioMemoryStream, AudioStream)
	const MetaClass* getClassInfo () const override { return &metaClass; }

	AudioMemoryStream ();
	AudioMemoryStream (const AudioMemoryStream& other);
	AudioMemoryStream& operator= (const AudioMemoryStream&) = delete;
	AudioMemoryStream* clone () const override { return new AudioMemoryStream (*this); }
	/** The reference count's release (the sample-stream face's does nothing). */
	using AudioStream::release;

	/** Same data bytes (header and frames). */
	bool isEqual (const CmObject* other) const override;
	/** The data in the byte-buffer form, int64 frames, float rate, int16
	 * sample size, int16 channels, int32 sample format, int32 0. */
	bool store (FArchive& archive) override;
	/** The same; a form whose format or frames do not fit its data, or whose
	 * rate is no stored sample rate (isStoredSampleRate), fails. */
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// AudioStream
	FPath* getStreamPath () const override { return nullptr; }
	bool setPath (FPath*) override { return false; }
	AudioAccessStream* createSampleStream (int32) override { return nullptr; }
	/** The stream itself (any mode); nothing is counted. */
	AudioAccessStream* openSampleStream (int32) override { return this; }
	int32 getFrameFormat () override { return 0; }
	int32 getFrameSize () override { return frameSize (); }
	int32 getByteOrder () override { return 0; }
	int32 getChannelCount () override { return channelCount; }
	float getSampleRate () override { return sampleRate; }
	int64 getFrameCount () override { return frameCount; }
	int32 getSampleFormat () override { return sampleFormat; }
	int32 getSampleSize () override { return sampleSize; }

	/** Sets the count and makes room for that many frames. */
	virtual bool setFrameCount (int64 frames);
	bool setChannelCount (int16 channels);
	bool setSampleRate (float rate);
	bool setSampleSize (int16 bits);
	bool setSampleFormat (int32 format);

	// AudioAccessStream
	/** count frames from the position: silence before frame 0 and past the
	 * frame count; always count. The position moves by count. */
	int32 read (int32 count, void* buffer) override;
	/** count frames at the position, growing the stream; 0 at a negative
	 * position. */
	int32 write (int32 count, const void* buffer) override;
	/** Any frame, also negative. */
	int64 seek (int64 frame) override { return position = frame; }
	int64 tell () override { return position; }

	/** The header word and the frames. */
	const CmBuffer& getData () const { return data; }

private:
	CmBuffer data;
	int64 frameCount = 0;
	int64 position = 0;
	float sampleRate = 44100.f;
	int16 sampleSize = 16;
	int32 sampleFormat = 1;
	int16 channelCount = 1;

	int32 frameSize () const { return sampleSize / 8 * channelCount; }
	/** Room for frames frames behind the header; the fill covers them. */
	bool makeRoom (int64 frames);
	/** A format and frame count a stored form may give. */
	static bool isStorable (int64 frames, int16 bits, int16 channels, int64 bytes);
};

/** A patch of frames over a source stream: written frames are kept in memory
 * and read in place of the source's over their range; the source stays
 * untouched. Format, length and path are the source's. The sample stream is
 * the object itself; one thread at a time. Reading allocates nothing; writing
 * may grow the patch. */
class AudioManipStream : public AudioStream, public AudioSelfAccessStream
{
public:
	DECLARE_FCLASS (AudioManipStream, AudioStream)
	const MetaClass* getClassInfo () const override { return &metaClass; }

	/** Takes a reference on the source. */
	explicit AudioManipStream (AudioStream* source);
	/** Every field; the copy shares the open source sample stream. */
	AudioManipStream (const AudioManipStream& other);
	~AudioManipStream () override;
	AudioManipStream& operator= (const AudioManipStream&) = delete;
	AudioManipStream* clone () const override { return new AudioManipStream (*this); }
	using AudioStream::release;

	// AudioStream
	FPath* getStreamPath () const override;
	bool setPath (FPath*) override { return false; }
	bool isModified () const override { return false; }
	/** The object itself; nothing is opened. */
	AudioAccessStream* createSampleStream (int32) override { return this; }
	/** Opens the source's sample stream on the first call, counts the others;
	 * null when the source cannot be opened. */
	AudioAccessStream* openSampleStream (int32 mode) override;
	int32 getFrameFormat () override;
	int32 getFrameSize () override;
	int32 getByteOrder () override;
	int32 getChannelCount () override;
	float getSampleRate () override;
	int64 getFrameCount () override;
	int32 getSampleFormat () override;
	int32 getSampleSize () override;

	// AudioAccessStream
	/** count frames at the source sample stream's frame, the patch in place
	 * of the source over its range; count, or -1 when the source delivered
	 * fewer frames than asked (a read of the source alone answers its own
	 * result). */
	int32 read (int32 count, void* buffer) override;
	/** Puts count frames into the patch at the source sample stream's frame
	 * and moves that on by count; count. The patch stays one range: frames
	 * between it and a write that does not touch it come from the source. */
	int32 write (int32 count, const void* buffer) override;
	int64 seek (int64 frame) override;
	int64 tell () override;
	/** Counts down; the last close closes the source's sample stream. */
	bool close () override;

	/** The patched range, -1 and -1 while nothing was written. */
	int64 getFirst () const { return first; }
	int64 getLast () const { return last; }

private:
	AudioStream* source;
	AudioAccessStream* sourceStream = nullptr;
	CmBuffer patch;
	int64 first = -1;
	int64 last = -1;
	int32 openCount = 0;

	int64 sourceFrameSize () const;
	uint8* patchAt (int64 frame) const;
	/** Fills count frames at frame of the patch from the source (silence
	 * where the source has none). */
	void fillFromSource (int64 frame, int64 count);
};
