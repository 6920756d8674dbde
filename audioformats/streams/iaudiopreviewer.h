// The face of the application's single audio previewer: it auditions one
// medium at a time (an audio clip of the pool, an audio stream) outside the
// project, for whichever client last started it. Clients create it through
// the component registry by its class ID (IAudioPreviewer2::iid) and talk to
// it only through this face. Positions and lengths are frames of the medium.
// Main thread. Operations keep their order.
#pragma once

#include "core/funknown.h"

class IAudioPreviewer2 : public FUnknown
{
public:
	/** State bits of getState. */
	enum State : int32
	{
		kPlaying = 1,
		kLooping = 2,
		kPaused = 4
	};

	/** Plays count frames (0: to the end) of the medium from start; false
	 * when it gives no audio or there is no output to play it on. */
	virtual bool preview (FUnknown* medium, int64 start, int64 count, bool atTransportRate) = 0;
	/** Stops and forgets the listener; true. */
	virtual bool stop () = 0;
	/** Pauses only while playing; resumes a paused preview. */
	virtual bool setPaused (bool paused) = 0;
	virtual void setLoop (bool loop) = 0;
	/** State bits. */
	virtual int32 getState () = 0;
	/** The frame heard now (modulo the length while looping); -1 when
	 * nothing plays. */
	virtual int64 getPosition () = 0;
	/** Goes on playing from the frame. */
	virtual void setPosition (int64 frame) = 0;
	virtual int64 getStart () = 0;
	/** Frames the preview plays; 0 when nothing plays, -1 in transport mode. */
	virtual int64 getLength () = 0;
	/** The preview volume's value (a counted reference), or null. */
	virtual FUnknown* getVolumeValue () = 0;
	/** Sets the preview volume from a normalized fader position. */
	virtual void setVolume (float normalized) = 0;
	virtual double getSampleRate () = 0;
	/** Plays the medium from the frame following the transport; false where
	 * that mode is not available. */
	virtual bool previewFromPosition (FUnknown* medium, int64 frame) = 0;
	/** The client that started the preview (not counted). */
	virtual void setListener (FUnknown* listener) = 0;
	virtual FUnknown* getListener () = 0;
	virtual bool setSyncToTransport (bool sync) = 0;

	static constexpr FUID iid{0x42F246FF, 0xBDC348BA, 0x89F4A9D2, 0xBE50EE74};

protected:
	~IAudioPreviewer2 () = default;
};

/** What a previewer's listener may answer of itself (queried from the
 * listener when a preview starts): bit 0 (kPlayBesideTransport) lets the
 * preview play beside a running transport. A listener without it, or no
 * listener, stops the transport when the preview starts, and the preview
 * ends when the transport starts. */
class IAudioPreviewListenerOptions : public FUnknown
{
public:
	enum Options : int32
	{
		kPlayBesideTransport = 1
	};
	virtual int32 getPreviewOptions () = 0;

	static constexpr FUID iid{0x6C1F0A93, 0x2E4B4D17, 0x9A58C3E1, 0x47B2D60F};

protected:
	~IAudioPreviewListenerOptions () = default;
};
