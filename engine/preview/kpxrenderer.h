// Preview renderers: the audio of one preview, pulled block by block.
// AStreamRenderer reads an audio stream (a clip's, a file, a cluster) ahead
// in blocks of 44100 frames; KPXOutputRenderer plays a segment playlist
// (the segments of audio events) through an audio channel's own track
// playback. Both are an IAudioPlaybackStream (engine/bus/kpxoptrack.h), the
// face the track source of a channel reads its playback through.
//
// Threads: renderers are made, positioned and destroyed on the main thread
// (streams and accessors open there). Normal previews render on a loader
// thread. A synced preview renders on the audio thread: it then only copies
// what the read-ahead holds (no allocation, no lock, no system call) and a
// loader thread refills the read-ahead at the sync position (preload). The
// synced read-ahead is two slots: the loader fills the one the audio thread
// does not read and hands it over with one atomic store; the audio thread
// names the slot it reads (a hazard word) so the loader never writes under it.
#pragma once

#include "audioformats/streams/aspeakerarrangement.h"
#include "engine/bus/kpxoptrack.h"
#include "audioformats/streams/audiobuffer.h"
#include "core/iptr.h"
#include "objects/cmobject.h"

#include <atomic>
#include <memory>
#include <vector>

class AudioAccessor;
class AudioStream;
class IAudioPlaylist;
class IKpxRenderChannel;
class KPXPreviewer;

class KPXRenderer : public CmObject, public IAudioPlaybackStream
{
	DECLARE_ABSTRACT_CMCLASS (KPXRenderer, CmObject)
public:
	enum Flags : int32
	{
		kLoop = 2,
		kFinished = 4,
		kSynced = 8, ///< asked for the engine's own sample positions
	};

	KPXRenderer (KPXPreviewer* previewer, int64 start, int64 length);
	KPXRenderer (const KPXRenderer& other);

	/** Fills the buffers with frames [first, end): false when nothing can
	 * be rendered (no stream, a channel count that does not fit). */
	virtual bool render (int64 first, int64 end, int32 channels, float* const* buffers) = 0;
	bool process (int64 first, int64 end, int32 channels, float* const* buffers) override
	{
		return render (first, end, channels, buffers);
	}

	/** Unless synced, the next frame rendered (frames of the source). */
	virtual void setPosition (int64 frame);
	virtual bool canSetPosition () { return true; }
	virtual bool isLooping () const { return (flags & kLoop) != 0; }
	/** The arrangement of what the renderer plays; false when unknown. */
	virtual bool getSourceArrangement (ASpeakerArrangement& out) = 0;
	/** Takes the channel's output arrangement as the one to render into. */
	virtual void attachChannel (IKpxRenderChannel* channel);
	virtual int64 getSyncPosition () { return 0; }
	virtual void followPosition () {}

	void setArrangement (const ASpeakerArrangement& out) { arrangement.assign (out); }
	const ASpeakerArrangement& getArrangement () const { return arrangement; }
	void setLoop (bool on) { flags = on ? (flags | kLoop) : (flags & ~kLoop); }
	void setSynced (bool on) { flags = on ? (flags | kSynced) : (flags & ~kSynced); }
	void markFinished () { flags |= kFinished; }
	bool isFinished () const { return (flags & kFinished) != 0; }
	int32 getFlags () const { return flags; }
	int64 getPosition () const { return position; }
	int64 getStart () const { return start; }
	int64 getLength () const { return length; }

protected:
	static void clear (float* const* buffers, int32 channels, int32 from, int32 count);

	int64 position = 0; ///< frames rendered within the range (0 .. length)
	int64 start = 0;    ///< first frame of the range in the source
	int64 length = 0;   ///< frames in the range
	int32 flags = 0;
	KPXPreviewer* previewer = nullptr; ///< not counted
	ASpeakerArrangement arrangement;   ///< what the renderer renders into
};

/** Reads an audio stream as 32-bit float frames through an accessor, ahead
 * in blocks of 44100 frames. A stream that does not open renders nothing:
 * render answers false, so the preview is refused (it never plays silence
 * as if all were well). */
class AStreamRenderer : public KPXRenderer
{
	DECLARE_CMCLASS (AStreamRenderer, KPXRenderer)
public:
	static constexpr int32 kReadAhead = 44100;

	/** length below 1: to the end of the stream. transportRate above 0:
	 * the stream is read at that rate and start and length are scaled to
	 * it. Main thread. */
	AStreamRenderer (AudioStream* stream, int64 start, int64 length, KPXPreviewer* previewer, double transportRate = 0);
	/** A clone opens an accessor and a read-ahead of its own. */
	AStreamRenderer (const AStreamRenderer& other);
	~AStreamRenderer () override;

	/** A frame beyond the range is ignored; one before its start extends the
	 * range backwards. The read-ahead is dropped. Not while synced. */
	void setPosition (int64 frame) override;
	/** Whether the stream's file can be read (true for other streams). */
	bool canSetPosition () override;
	bool getSourceArrangement (ASpeakerArrangement& out) override;
	bool render (int64 first, int64 end, int32 channels, float* const* buffers) override;

	bool isOpen () const { return accessor != nullptr; }
	int32 getSourceChannels () const { return sourceChannels; }
	/** Synced previews, on one loader thread: unless the slot the audio
	 * thread reads holds the frame and half a read-ahead after it (or all
	 * up to the range's end), the other
	 * slot is filled from the frame on and handed over. Waits (never the
	 * audio thread) while the audio thread still reads the slot it fills. */
	void preload (int64 frame);
	/** Whether the synced read-ahead holds frames [frame, frame + count)
	 * (any thread; a hint, the loader may hand over the next slot meanwhile). */
	bool holds (int64 frame, int64 count) const;
	/** The synced render of a block that does not follow the last one (the
	 * transport located; audio thread): frames [first, end) where the
	 * read-ahead holds them. Where it does not (the loader has not read at
	 * the new frame yet, and the audio thread never waits for it), the
	 * frames that would have followed the last block, from `continuation`
	 * on, fade out over the block instead of a hard drop to silence; the
	 * block still counts as missed. The first frames a synced render holds
	 * after such a block (or after any block that ended in silence) fade in
	 * over that block's frames. No allocation, lock or system call. */
	bool renderAfterJump (int64 first, int64 end, int64 continuation, int32 channels, float* const* buffers);
	/** Blocks the audio thread asked for that the read-ahead did not hold. */
	int32 countMissedBlocks () const { return missed.load (std::memory_order_relaxed); }

private:
	/** Frames into the read-ahead from the accessor's position (silence
	 * when the read fails); answers the frames now held. */
	int32 fillAhead ();
	/** m frames of interleaved data from frame `from` onto the buffers at offset. */
	void distribute (const float* data, int32 from, int32 m, float* const* buffers, int32 channels,
	                 int32 offset) const;
	void open (AudioStream* source, double transportRate);
	/** The synced render: frames of the range the published slot holds;
	 * with a continuation (0 or more) and the block's frames not held, that
	 * continuation faded out. */
	void renderSynced (int64 first, int32 n, int32 channels, float* const* buffers, int64 continuation = -1);
	/** Names the published slot in reading and returns it (-1: none yet),
	 * so the loader leaves it alone until reading is cleared. Audio thread. */
	inline int32 nameSlot ();
	/** renderSynced's steady block (see there) where it is one: false,
	 * nothing written, otherwise. */
	bool renderSteady (int64 first, int32 n, int32 channels, float* const* buffers);

	/** One half of the synced read-ahead: interleaved frames from `first`. */
	struct SyncedSlot
	{
		std::vector<float> frames;
		std::atomic<int64> first {-1};
		std::atomic<int32> held {0};
	};
	/** The frames of a block copyHeld copied. */
	struct HeldRun
	{
		int32 offset = 0; ///< from the block's first frame
		int32 count = 0;  ///< 0: none
		bool afterGap = false; ///< frames of the range before them were not held
		bool toEnd = false;    ///< they reach the range's last frame in the block
	};
	/** Copies what the slot holds of [first, first + n) within the range onto
	 * the buffers (offsets from first); answers whether the slot held all of
	 * the range's frames there. The frames copied go to run where given. */
	bool copyHeld (const SyncedSlot& slot, int64 first, int32 n, int32 channels, float* const* buffers,
	               HeldRun* run = nullptr) const;
	/** The steady synced block's copy: a stereo source's frames [first,
	 * first + n) onto two channels where the slot holds all of them (the
	 * next block's lines named); false, nothing written, otherwise. */
	bool copyWholePair (const SyncedSlot& slot, int64 first, int32 n, int32 channels, float* const* buffers) const;

	IPtr<AudioStream> stream;
	std::unique_ptr<AudioAccessor> accessor;
	AudioBuffer buffer;        ///< kReadAhead frames; its fill word: frames held
	int32 bufferOffset = 0;    ///< frames of the read-ahead consumed
	int64 bufferFrame = -1;    ///< source frame of the read-ahead's first frame (synced)
	int32 sourceChannels = 0;
	double rate = 0;           ///< the transport rate asked for, or 0
	std::atomic<int32> missed {0};
	SyncedSlot slots[2];
	std::atomic<int32> published {-1}; ///< the slot the audio thread reads, -1: none yet
	std::atomic<int32> reading {-1};   ///< the slot a synced render reads now, -1: none
	/** The last synced block ended in silence within the range (missed, or
	 * faded out after a jump): the frames after it fade in. Audio thread. */
	bool afterSilence = false;
};

/** Plays a segment playlist through an audio channel's own track playback
 * (the channel's loader reads). Renders on loader threads only. */
class KPXOutputRenderer : public KPXRenderer
{
	DECLARE_CMCLASS (KPXOutputRenderer, KPXRenderer)
public:
	/** length 0: up to the playlist's last segment end at the sample rate. */
	KPXOutputRenderer (IAudioPlaylist* playlist, int64 start, int64 length, KPXPreviewer* previewer,
	                   double sampleRate);
	/** A clone shares the playlist (a reference of its own) and no channel. */
	KPXOutputRenderer (const KPXOutputRenderer& other);
	~KPXOutputRenderer () override;

	/** The channel plays the playlist from now on. */
	void attachChannel (IKpxRenderChannel* channel) override;
	/** The next frame rendered (frames of the playlist; the range's own
	 * frames count from its start). Not while synced. */
	void setPosition (int64 frame) override;
	bool getSourceArrangement (ASpeakerArrangement& out) override;
	bool render (int64 first, int64 end, int32 channels, float* const* buffers) override;

	/** The end of the playlist's last segment (seconds); 0 when empty. */
	static double playlistEnd (IAudioPlaylist* playlist);

private:
	IKpxRenderChannel* channel = nullptr; ///< not counted
	IAudioPlaylist* playlist = nullptr; ///< counted
};
