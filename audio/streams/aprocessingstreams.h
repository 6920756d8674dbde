// Processing streams compute their frames from other streams while they are
// read: an event's volume curve, a simple linear fade in and out, and the
// crossfade of two overlapping events. They are their own sample stream and
// always give 32-bit float frames (an accessor converts for its caller).
#pragma once

#include "audioformats/streams/audiomemorystream.h"

#include <vector>

class AudioAccessor;
class MInterpolator;

/** Fixed float format (size 32, format 2, frame format 0, byte order 0), no
 * path, no unbuffered sample stream, no writing. Lives by its reference
 * count (the sample-stream face's release does nothing). */
class AudioProcessingStreamBase : public AudioStream, public AudioSelfAccessStream
{
public:
	DECLARE_ABSTRACT_CMCLASS (AudioProcessingStreamBase, AudioStream)
	using AudioStream::release;

	AudioProcessingStreamBase () : AudioSelfAccessStream (this) {}
	AudioProcessingStreamBase (const AudioProcessingStreamBase& other)
	: AudioStream (other), AudioSelfAccessStream (this)
	{
	}

	int32 getFrameFormat () override { return 0; }
	int32 getFrameSize () override { return getChannelCount () * 4; }
	int32 getByteOrder () override { return 0; }
	int32 getSampleFormat () override { return 2; }
	int32 getSampleSize () override { return 32; }
	AudioAccessStream* createSampleStream (int32 mode) override { return nullptr; }
	int32 write (int32 count, const void* buffer) override { return kAudioResultNotImplemented; }
	/** The stream processed (the first one of a crossfade); not counted. */
	virtual AudioStream* getSource () const { return nullptr; }
};

/** Frames of a source from a source offset on, changed in place by process.
 * Opening makes one float accessor on the source, shared by every opener
 * (the open count is its reference count). A copy shares the source and
 * opens an accessor of its own. Reading runs on the thread that reads (one
 * at a time); it allocates nothing beyond what the accessor's conversion
 * does, and a plain float source converts nothing. */
class AudioProcessingStream : public AudioProcessingStreamBase
{
public:
	DECLARE_ABSTRACT_CMCLASS (AudioProcessingStream, AudioProcessingStreamBase)

	AudioProcessingStream (AudioStream* source, int64 sourceOffset, int64 frameCount);
	AudioProcessingStream (const AudioProcessingStream& other);
	AudioProcessingStream& operator= (const AudioProcessingStream&) = delete;
	~AudioProcessingStream () override;

	/** A source and an offset not below 0. */
	bool open () override;
	int64 getFrameCount () override { return frameCount; }
	int32 getChannelCount () override;
	float getSampleRate () override;
	bool getSpeakerArrangement (ASpeakerArrangement& arrangement) override;
	AudioAccessStream* openSampleStream (int32 mode) override;
	bool close () override;
	int64 seek (int64 frame) override;
	int64 tell () override;
	/** Reads through the accessor, then processes the frames read. */
	int32 read (int32 count, void* buffer) override;
	AudioStream* getSource () const override { return source; }

	/** Changes frames (interleaved floats) whose first frame lies at position. */
	virtual bool process (float* frames, int32 count, int16 channels, int64 position) = 0;

protected:
	/** On the open that makes the accessor. */
	virtual void prepare () {}

	AudioStream* source;
	int64 sourceOffset;
	int64 frameCount;
	AudioAccessor* accessor = nullptr;
};

/** The source times a volume curve over frames 0..frame count (values
 * rescaled to 0..1 on open), evaluated every 100 frames and interpolated in
 * between; frames at or past the frame count are silent. */
class AudioVolumeCurveStream : public AudioProcessingStream
{
public:
	DECLARE_CMCLASS (AudioVolumeCurveStream, AudioProcessingStream)

	/** Keeps a clone of the curve (null: frames unchanged). The curve runs
	 * over curveFrames (the frame count when negative): a fade-out read a
	 * few frames past its end (its stream's slack) still meets its end
	 * value at the fade's last frame, not at the stream's. */
	AudioVolumeCurveStream (AudioStream* source, int64 sourceOffset, const MInterpolator* curve, int64 frameCount,
	                        int64 curveFrames = -1);
	AudioVolumeCurveStream (const AudioVolumeCurveStream& other);
	~AudioVolumeCurveStream () override;

	bool process (float* frames, int32 count, int16 channels, int64 position) override;
	MInterpolator* getCurve () const { return curve; }

protected:
	void prepare () override;

	MInterpolator* curve = nullptr;
	int64 curveFrames = -1;
};

/** Linear fade-in over the first and fade-out over the last frames. */
class ASimpleFadeStream : public AudioProcessingStream
{
public:
	DECLARE_CMCLASS (ASimpleFadeStream, AudioProcessingStream)

	ASimpleFadeStream (AudioStream* source, int64 sourceOffset, int64 frameCount, int64 fadeInLength,
	                   int64 fadeOutLength);

	bool process (float* frames, int32 count, int16 channels, int64 position) override;

	int64 fadeInLength;
	int64 fadeOutLength;
};

/** The first stream fading out through its curve over its length and the
 * second fading in through its own, the second part starting shift frames
 * after the first (before it when negative), the second scaled by its gain.
 * Both sources are read as floats through accessors of their own; the first
 * stream's frames go through a scratch block the stream owns (grown on open
 * and when a larger block is asked for, never per read otherwise). A copy
 * clones the curves and opens its own accessors and scratch. */
class ACrossfadeStream : public AudioProcessingStreamBase
{
public:
	DECLARE_CMCLASS (ACrossfadeStream, AudioProcessingStreamBase)

	ACrossfadeStream (AudioStream* first, int64 firstOffset, const MInterpolator* firstCurve, int32 firstLength,
	                  AudioStream* second, int64 secondOffset, const MInterpolator* secondCurve, int32 secondLength,
	                  int32 shift, float secondGain);
	ACrossfadeStream (const ACrossfadeStream& other);
	ACrossfadeStream& operator= (const ACrossfadeStream&) = delete;
	~ACrossfadeStream () override;

	int32 getChannelCount () override;
	float getSampleRate () override;
	bool getSpeakerArrangement (ASpeakerArrangement& arrangement) override;
	int64 getFrameCount () override;
	AudioAccessStream* openSampleStream (int32 mode) override;
	bool close () override;
	int64 seek (int64 frame) override;
	int64 tell () override { return position; }
	int32 read (int32 count, void* buffer) override;
	AudioStream* getSource () const override { return first; }

	/** The first stream's frame at the crossfade's frame 0. */
	int64 getFirstStartFrame () const;
	/** The second stream's frame at the crossfade's last frame. */
	int64 getSecondEndFrame () const;

	/** Opening rescales only the curves' positions, not their values. */
	bool keepCurveValues = false;

private:
	/** Reads frames of one stream at its frame; zeros before frame 0 and
	 * after its end. Negative on a failed seek or read. */
	int32 readPart (AudioAccessor* from, int64 frame, int32 count, float* out, int32 channels);

	AudioStream* first;
	int64 firstOffset;
	MInterpolator* firstCurve = nullptr;
	int32 firstLength;
	AudioAccessor* firstAccessor = nullptr;
	AudioStream* second;
	int64 secondOffset;
	MInterpolator* secondCurve = nullptr;
	int32 secondLength;
	AudioAccessor* secondAccessor = nullptr;
	int32 shift;
	float secondGain;
	int64 position = 0;
	std::vector<float> scratch;
};
