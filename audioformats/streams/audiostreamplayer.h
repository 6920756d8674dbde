// AudioStreamPlayer: audio a producer on any thread plays through the
// engine by writing frames into a stream. The player is its own sample
// stream: 32-bit float frames, its frame count the frames written so far.
// Players are made only through the process-wide factory (the engine's
// start-up hook "KPXAudioStreamPlayer" installs it); create answers null
// without one.
#pragma once

#include "audioformats/streams/audiomemorystream.h"
#include "audioformats/streams/audiostream.h"

#include <atomic>

class AudioStreamPlayer : public AudioStream, public AudioSelfAccessStream
{
public:
	DECLARE_ABSTRACT_CMCLASS (AudioStreamPlayer, AudioStream)

	using Factory = AudioStreamPlayer* (*) (int32 channels);
	/** Installs the factory (null: none); answers the previous one. */
	static Factory setFactory (Factory factory);
	/** A new player of the channel count (the caller's reference), or null
	 * without a factory or for fewer than one channel. */
	static AudioStreamPlayer* create (int32 channels);

	explicit AudioStreamPlayer (int32 channels);
	AudioStreamPlayer* clone () const override { return nullptr; }
	/** The reference count's release (the sample-stream face's does nothing). */
	using AudioStream::release;

	/** Waits (at most 5 s) until every frame written was played and the
	 * device's latency has passed after the last of them (the rings drain
	 * meanwhile: a last block shorter than the engine's plays); answers the
	 * frames written plus the latency, or the milliseconds waited when it
	 * gave up. Between checks it sleeps 50 ms with sleep set, else hands
	 * the pause to pauseWhileWaiting (the engine's player lets the user
	 * interface handle its pending events there). Where nothing will play
	 * (streamMayPlay false: no device, or its stream stopped) it gives up
	 * at once, before the first pause or at the check after the stream
	 * stopped. A block of silence the engine played because the producer
	 * was late (an underrun) is not a frame played. */
	virtual int64 waitUntilPlayed (bool sleep);
	virtual void flush () {}
	virtual void stop () { stopped.store (true, std::memory_order_release); }
	virtual bool isRunning () { return !stopped.load (std::memory_order_acquire); }
	/** The frame of the stream heard now: the frames played less those
	 * still on their way through the device's latency (the device frames
	 * since the last frame played take them off), never below 0. */
	virtual int64 getPlayPosition ();
	virtual int64 getLatency () { return 0; }
	int64 getFramesPlayed () const { return countOf (framesPlayed.load (std::memory_order_acquire)); }
	int64 getFramesWritten () const { return framesWritten.load (std::memory_order_acquire); }

	// AudioStream: 32-bit float frames, as many as were written.
	int32 getFrameSize () override { return channels * 4; }
	int32 getChannelCount () override { return channels; }
	int64 getFrameCount () override { return getFramesWritten (); }
	int32 getSampleFormat () override { return 2; }
	int32 getSampleSize () override { return 32; }
	AudioAccessStream* createSampleStream (int32) override { return nullptr; }

	// AudioAccessStream: nothing to read; writing is the engine player's.
	int32 read (int32, void*) override { return 0; }
	int32 write (int32, const void*) override { return kAudioResultFailed; }
	int64 seek (int64) override { return 0; }
	int64 tell () override { return getFramesPlayed (); }

protected:
	/** Whether blocks may still come to play what is written; waitUntilPlayed
	 * stops waiting once not. The base: always. Any thread. */
	virtual bool streamMayPlay () { return true; }
	/** One pause between waitUntilPlayed's checks without sleep: the base
	 * sleeps 5 ms (it knows no user interface). Producer's thread. */
	virtual void pauseWhileWaiting ();

	/** The counts the engine keeps are counted by stream: each word holds
	 * the stream's epoch (its top kEpochBits bits) and the count below it,
	 * so a block of an earlier stream, however long it stalled, adds
	 * nothing to the count of the stream opened after it (addInEpoch and
	 * storeInEpoch answer false). Lock-free: the audio thread's too. */
	static constexpr int32 kEpochBits = 16;
	static constexpr int64 kCountMask = (int64 (1) << (64 - kEpochBits)) - 1;
	static int64 countOf (int64 word) { return word & kCountMask; }
	static uint32 epochOf (int64 word) { return uint32 (uint64 (word) >> (64 - kEpochBits)); }
	static int64 wordOf (uint32 epoch, int64 count)
	{
		return int64 ((uint64 (epoch) << (64 - kEpochBits)) | uint64 (count & kCountMask));
	}
	/** Adds to the count while it is the epoch's; false when it is not. */
	static bool addInEpoch (std::atomic<int64>& word, uint32 epoch, int64 frames);
	/** Sets the count while it is the epoch's; false when it is not. */
	static bool storeInEpoch (std::atomic<int64>& word, uint32 epoch, int64 count);

	const int32 channels;
	std::atomic<int64> framesWritten {0};
	/** The stream's frames the engine played (silence of underruns not);
	 * by epoch (see kEpochBits). */
	std::atomic<int64> framesPlayed {0};
	/** The device's frames of every block the engine asked for, silent or
	 * not, and their count when the last frame of the stream played; by
	 * epoch (see kEpochBits). */
	std::atomic<int64> deviceFrames {0};
	std::atomic<int64> deviceFramesAtLastPlayed {0};
	std::atomic<bool> stopped {false};
	std::atomic<bool> draining {false};
};
