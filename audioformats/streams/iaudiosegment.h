// The face of an audio segment: a stretch of a stream that a track plays, or
// the take a channel records. The readers of a track's playlist (the mixer
// channel, the previews' output renderer) and the channel's take record see
// a segment through it, without the model's event behind it; the audio
// model's segment (PAudioSegment) answers it. The take's new segment comes
// from the maker the audio model installs as a binary that links it loads.
#pragma once

#include "core/funknown.h"

class AudioStream;
class CmObject;

/** Times are seconds. A segment in a playlist is made and filled on the main
 * thread and only read after that; its getters allocate nothing and make no
 * system call, so a loader or audio thread reads it under the playlist's
 * rules (IAudioPlaylist). A take's segment is filled on the main thread.
 * Operations in this order after FUnknown's. */
class IAudioSegment : public FUnknown
{
public:
	/** The stream played (no reference added); null for silence. */
	virtual AudioStream* getStream () const = 0;
	/** Where on the track's time line the segment starts. */
	virtual double getStart () = 0;
	virtual double getLength () = 0;
	/** start + length. */
	virtual double getEnd () = 0;
	/** Where in the stream the segment's audio begins. */
	virtual double getOffset () = 0;
	/** The linear gain the stream plays at. */
	virtual float getGain () = 0;
	virtual void setStart (double value) = 0;
	virtual void setLength (double value) = 0;
	virtual void setOffset (double value) = 0;
	/** The object kept alive with the segment (no reference added; a take's:
	 * the clip the track made over its file), or null. */
	virtual CmObject* getAttachment () const = 0;

	/** Makes the segment of a new take over the stream: gain 1, its start
	 * still in continuous transport time (the track that takes it turns the
	 * start into project time). One reference for the caller. */
	using TakeMaker = IAudioSegment* (*) (AudioStream* stream);
	/** Installs the maker (null: none); answers the one before. The audio
	 * model installs its own as a binary that links it loads. Main thread. */
	static TakeMaker setTakeMaker (TakeMaker maker);
	/** A new take's segment from the installed maker (the caller's
	 * reference); null without a maker or a stream. Main thread. */
	static IAudioSegment* makeTake (AudioStream* stream);

	static constexpr FUID iid{0x2E6C91A4, 0x7B3D4E15, 0x9A08F2C6, 0x51D7B3E9};

protected:
	~IAudioSegment () = default;
};
