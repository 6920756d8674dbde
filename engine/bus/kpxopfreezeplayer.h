// The freeze player: what a frozen channel plays in place of its chain up to
// the freeze point. It is a bus operator whose output is read from its own
// time buffer; the preload thread and its loaders fill that buffer through
// the player's own loader, which maps engine positions to project positions
// (the process-wide eternal-to-project mapping, so a cycle or a change of the
// play order plays the right part of the file) and reads the freeze file,
// whose frames are song frames, through an audio accessor.
//
// The process channel hosts the player in its freeze patcher
// (KpxProcessChannel::setFreezePlayer); the mixer channel owns it.
//
// Threads: process runs on the audio thread and only reads the time buffer
// (no allocation, no lock, no system call). readFrames, reloadIfChanged and
// getOffset run on the loader and preload threads under the time buffer's
// lock. Everything else runs on the main thread: stream changes while the
// player is not registered with the recorder or processing is suspended.
#pragma once

#include "engine/bus/kpxopbus.h"
#include "engine/record/kpxtimebuffer.h"

class AudioAccessor;
class AudioStream;
class FPath;

class KpxOpFreezePlayer : public KpxOpBus, public KPXTimeBuffer, public IAudioLoader
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpFreezePlayer, KpxOpBus)

	/** A player of bus type 1 on the stream (a reference is taken; may be null). */
	explicit KpxOpFreezePlayer (AudioStream* stream = nullptr, const char* name = "channel freeze player");
	/** Unregisters the time buffer from the recorder, drops the accessor and the stream. */
	~KpxOpFreezePlayer () override;
	/** The bus, the play-order stamp, a reference to the same stream, no
	 * accessor, a time buffer of the same shape with a ring of its own. */
	KpxOpFreezePlayer* clone () const override;

	// ---- persistence (main thread) ----
	/** The bus's binary form, then the stream object; false when either is missing. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** The bus's attributes and the object "Stream". */
	bool storeAttributes (FAttributes& attributes) override;
	/** Through its set (the channel writes no freeze player this way). */
	void writeStoredEntries (FAttributeWriter& writer) override;
	/** The bus's result; false when "Stream" is missing. */
	bool loadAttributes (FAttributes& attributes) override;

	// ---- graph node ----
	/** Resizes the time buffer to the new rate when the stream opens. */
	void setSampleRate (double rate) override;
	/** One block from the time buffer at the engine position plus the
	 * operator's latency; silence before the engine clock's reference or
	 * while the sync source is silent. False (and silence) while the clock is
	 * not valid or the buffer misses. Audio thread: no allocation, no lock,
	 * no system call. */
	bool process () override;
	/** The operator's buffers; true. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	/** An endless tail: a frozen channel never skips silent blocks. */
	uint32 getLatency () override { return 0xFFFFFFFFu; }
	/** Input and output become the union of both; true. */
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;

	// ---- IAudioLoader (loader and preload threads) ----
	/** The frozen audio under the engine range, slice by slice of the
	 * play-order mapping; 0 or a negative code (the frames are cleared then). */
	int32 readFrames (int64 position, int32 frames, int32 channelCount, float* const* channels) override;
	/** Reloads the window when the play order changed since the last look. */
	bool reloadIfChanged (int64 start, int64 end, bool backwards, bool crossfade, int32 preloadFrames) override;
	/** The operator's latency in samples. */
	int64 getOffset () override { return getLatencySamples (); }

	// ---- the mixer channel's freeze handling (main thread) ----
	/** Nothing when it is the same stream; else drops the accessor and takes the new one. */
	void setStream (AudioStream* stream);
	AudioStream* getStream () const { return stream; }
	/** Sizes the time buffer (the stream's channels, the rate times the
	 * recorder's preload time) and adds it to the recorder's time buffers,
	 * when the stream opens and there is a recorder. */
	void registerBuffer ();
	void unregisterBuffer ();
	bool isRegistered () const { return registered; }
	/** Looks for the file under its own name in the folder "Freeze" inside
	 * folder; true when the stream opens (at once or there). */
	bool relocateFreezeFile (const FPath& folder);
	/** On: the file is deleted when its last holder releases it (and it no
	 * longer counts as archived); off: it is kept. */
	void setFileInUse (bool on);
	/** Drops the accessor (the next read makes a new one). */
	void releaseAccessor ();
	/** The player holds its file open (an accessor made by a read). */
	bool holdsFile () const { return accessor != nullptr; }
	/** The stream's file path when it is a native path; null otherwise (no reference). */
	FPath* getFilePath () const;

private:
	AudioStream* stream = nullptr;
	AudioAccessor* accessor = nullptr;
	int32 playOrderStamp = -1;
	bool registered = false;

	/** Reads the file frames [first, end) into the pointers; 0 or a negative
	 * code (the frames are cleared then). Loader threads, buffer lock held. */
	int32 readFileRange (int64 first, int64 end, int32 channelCount, float* const* channels);
	void resizeBuffer ();
};
