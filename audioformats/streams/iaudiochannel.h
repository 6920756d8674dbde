// The faces between an audio track and the mixer channel it plays through:
// the channel reads the track's playlist (IAudioPlaylist) on its loader and
// audio threads and reports the takes it records to the track
// (IAudioRecorder); the track reaches the channel through IAudioChannel.
// Pure interfaces: they live here, below both the audio model that
// implements the track's side and the engine's core that reads it; the
// segments they hand over are seen through their face (IAudioSegment).
#pragma once

#include "core/funknown.h"

class ASpeakerArrangement;
class IAudioEvent;
class IAudioSegment;

/** A reader's place in a playlist: the segment handed out last and the
 * playlist version it came from. Owned by the reader. */
struct AudioPlaylistCursor
{
	IAudioSegment* segment = nullptr; ///< not counted by the cursor
	int32 version = 0;
	/** Set when the playlist was being rebuilt: nothing was read, ask again. */
	bool busy = false;
};

/** The playlist of a track. Operations in this order after FUnknown's. */
class IAudioPlaylist : public FUnknown
{
public:
	/** With a current cursor holding a segment: the segment after it;
	 * otherwise the first segment ending at or after the time (seconds).
	 * The segment comes with a reference for the caller; null at the end.
	 * Any thread: only tries the playlist's lock (a busy playlist answers
	 * null with cursor.busy set), allocates nothing, makes no system call. */
	virtual IAudioSegment* getSegmentAt (AudioPlaylistCursor& cursor, double time) = 0;
	/** Begins a walk from the start of the segments: no segment held, the
	 * current version. Any thread, as above. */
	virtual void beginIteration (AudioPlaylistCursor& cursor) = 0;

	static constexpr FUID iid{0x3B7E1C52, 0x4A0D4F9E, 0x86D2B1A7, 0x5C39E041};

protected:
	~IAudioPlaylist () = default;
};

/** Where a channel reports the takes it records. Operations in this order
 * after FUnknown's. */
class IAudioRecorder : public FUnknown
{
public:
	/** A take starts over the segment's stream (its start: the record start
	 * in continuous transport time; its offset: the position in the file).
	 * False refuses the take. Main thread. */
	virtual bool beginRecording (IAudioSegment* segment) = 0;
	/** The take's start moves by delta seconds (latency, pre-record). Main thread. */
	virtual bool shiftRecording (double delta) = 0;
	/** A block written to the take (interleaved float frames). The thread
	 * that writes the take: never waits for main-thread work. */
	virtual bool addRecordedSamples (const float* samples, int32 frames) = 0;
	/** Every idle tick while the take runs. Main thread. */
	virtual bool updateRecording () = 0;
	/** The take ended (with its segment), or was broken off (null). Main thread. */
	virtual bool endRecording (IAudioSegment* segment) = 0;

	static constexpr FUID iid{0x9D14A6F3, 0x27B84C05, 0xA1E36F98, 0x0B5D7C2E};

protected:
	~IAudioRecorder () = default;
};

/** The mixer channel seen from a track. Operations in this order after
 * FUnknown's. Main thread. */
class IAudioChannel : public FUnknown
{
public:
	/** The playlist the channel reads (null: none); not counted by the channel. */
	virtual void setPlaylist (IAudioPlaylist* playlist) = 0;
	/** Where the channel reports its takes (null: none); not counted. */
	virtual void setRecorder (IAudioRecorder* recorder) = 0;
	/** The playlist changed over start..end seconds (kind 1: rebuilt). */
	virtual void playlistChanged (int32 kind, double start, double end) = 0;
	/** The transport set the take's start but the channel has not begun it. */
	virtual bool isRecordStartPending () = 0;
	/** Copies the channel's speaker arrangement; false without one. */
	virtual bool getArrangement (ASpeakerArrangement& arrangement) = 0;
	/** The track that owns the channel is now called name: the channel
	 * takes it as its name and record name, so the next take follows it. */
	virtual void setTrackName (const char16* name) = 0;

	static constexpr FUID iid{0x61C0F4D8, 0xE3A54B72, 0x9F0C2D61, 0x8A47B5E3};

protected:
	~IAudioChannel () = default;
};

/** The device that makes the mixer channels of the tracks connected to it
 * (the audio-system device): a track whose device is no channel itself asks
 * it for one and hands it back when it lets go. Main thread. */
class IChannelAllocator : public FUnknown
{
public:
	/** A new channel of the kind (1: an audio channel) named after the
	 * track, one reference for the caller; null when none can be made. */
	virtual FUnknown* createChannel (int32 kind, const char16* name) = 0;
	/** Takes a channel it made back; the caller's reference goes with it. */
	virtual void removeChannel (FUnknown* channel) = 0;

	static constexpr FUID iid{0x4B7E21C9, 0x5A0D4F36, 0x8C19E7A2, 0xD3F6B015};

protected:
	~IChannelAllocator () = default;
};

/** The face of an audio track for code outside the model. Operations in
 * this order after FUnknown's. Main thread. */
class IAudioTrack : public FUnknown
{
public:
	/** Before the track has a mixer channel: n generic channels (true). */
	virtual bool setChannelCount (int32 channels) = 0;
	/** The last event recorded on the track (no reference added); with
	 * check, null unless it is still one of the track's events. */
	virtual IAudioEvent* getLastRecordedEvent (bool check) = 0;

	static constexpr FUID iid{0x8F2D6B14, 0x3AC74E90, 0xB5E12C7F, 0x64D0A938};

protected:
	~IAudioTrack () = default;
};
