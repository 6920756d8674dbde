// KPXAudioStreamPlayer: the engine's stream player. Opening it for writing
// attaches it to the mixer's player channel "Preview" (its feed); the
// producer (any thread) writes interleaved frames into one ring per channel
// (one pair of indices for all, so the channels hold the same frames; a
// write moves as many frames as fit at once) and blocks while they are more
// than half full; the audio thread pulls a block at a time through
// IAudioPlaybackStream, a span or two a channel. An attach that failed (no
// mixer, no main output, a recording transport) leaves writes failing:
// nothing is swallowed as if played.
//
// Threads: each ring has one writer (the producer) and one reader (the
// audio thread) and no lock; only the audio thread moves the read index (a
// close or flush asks it to drop what is held, the next block does), so a
// block stalled past the close's wait leaves the next stream whole. Attaching and detaching run on the main
// thread; other threads ask it by a posted message and wait (bounded). The
// producer's questions of the device (its latency, block size and rate,
// whether its stream runs) are answered by the record the device layer
// publishes (engine/devicelayer/runningstream.h), read lock-free: it never
// walks the device manager. A flush of a stream whose device is stopped
// (or closed) returns at once, what the rings held dropped unplayed; so
// does waitUntilPlayed (the rings kept). The
// audio thread's block allocates nothing, takes no lock and makes no system
// call.
#pragma once

#include "audioformats/streams/audiostreamplayer.h"
#include "engine/bus/kpxoptrack.h"

#include <memory>

class KPXAudioStreamPlayer : public AudioStreamPlayer, public IAudioPlaybackStream
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXAudioStreamPlayer, AudioStreamPlayer)

	/** Values a ring holds (one less in use). */
	static constexpr int32 kRingSize = 0x8000;

	explicit KPXAudioStreamPlayer (int32 channels);
	~KPXAudioStreamPlayer () override;

	/** Installs the factory into AudioStreamPlayer (the start-up hook). */
	static void registerFactory ();

	float getSampleRate () override;
	/** Writing (bit 2): attaches (see the file's comment); else null. */
	AudioAccessStream* openSampleStream (int32 mode) override;
	/** Count interleaved float frames; kAudioResultFailed when stopped or
	 * not attached; -1 when the engine took nothing for 42 periods of 50 ms. */
	int32 write (int32 count, const void* frames) override;
	/** Detaches (flushing what is written first). */
	bool close () override { return detach (false); }
	void flush () override;
	int64 getLatency () override;
	/** "Attach" and "Detach": what another thread asked of the main thread. */
	int32 handleMessage (FMessage* message) override;
	/** The mixer's change 1: another preview took the channel; stopped. */
	void updateFrom (CmObject* sender, int32 message) override;

	bool isAttached () const { return attached.load (std::memory_order_acquire); }
	float getMonoGain () const { return monoGain; }

	/** Audio thread: see the file's comment. */
	bool process (int64 start, int64 end, int32 channels, float* const* buffers) override;

protected:
	/** What the device layer published: blocks may come only while its
	 * stream runs (or no layer speaks). Any thread, lock-free. */
	bool streamMayPlay () override;
	/** On the main thread the user interface handles its pending events
	 * (the values' services' event pump), then a short sleep; elsewhere the
	 * sleep alone. */
	void pauseWhileWaiting () override;

private:
	friend struct KPXAudioStreamPlayerBlockProbe; // a test holds a block between its steps
	struct Rings;
	/** What a block took of the rings at its start. */
	struct Pull
	{
		int32 read = 0;
		int32 frames = 0;
		/** The number of the last reset asked when the block started. */
		uint32 reset = 0;
		/** The stream the block started in (counts by epoch). */
		uint32 epoch = 0;
		bool play = false;
	};
	/** The block's steps (audio thread, as process). */
	Pull startPull (int32 n);
	void fillBlock (const Pull& pull, int32 n, int32 outputs, float* const* buffers);
	/** endPull's two steps: the frames leave the rings (false when a reset
	 * overtook the block), then the block counts for its own stream only. */
	bool endPull (const Pull& pull, int32 n) { return releasePull (pull) && countPull (pull, n); }
	bool releasePull (const Pull& pull);
	bool countPull (const Pull& pull, int32 n);
	bool attachNow ();
	bool detach (bool force);
	void detachNow ();
	/** Posts the message to itself and waits until done answers true (at
	 * most 42 periods of 50 ms). */
	bool askMainThread (const char8* what, bool (KPXAudioStreamPlayer::*done) () const);
	bool isDetached () const { return !isAttached (); }
	void resetRings ();

	std::unique_ptr<Rings> rings;
	float monoGain = 0.5f;
	std::atomic<bool> attached {false};
	/** The stream's epoch: one more at each attach (main thread). */
	std::atomic<uint32> streamEpoch {0};
};
