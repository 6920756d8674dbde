// The track source at the head of an audio track's channel: plays the track
// from disk through the channel's playback stream, or passes the live input
// through (monitoring, taken from the channel's recorder operator), and
// switches between the two with one faded-out block of the old source and one
// faded-in block of the new one, each fade one slice long.
//
// Threads: the requested fields (monitor, hold, direct monitoring) are single
// bytes written by the main thread or the monitoring control and read once
// per block; the active fields and the pending fades belong to the thread
// that processes the track's unit. process, readFromDisk and resume allocate
// nothing, take no lock and make no system call.
#pragma once

#include "engine/bus/kpxopbus.h"

#include "engine/record/kpxtimebuffer.h"

#include "core/funknown.h"

#include <atomic>
#include <cstring>

class KpxOpRecorder;

/** What a track's direct block asks of the root's clock (the clock usable,
 * valid, its source silent, the sample position and the reference), asked
 * once a block by the first track that reads it (for): a bus mixing its
 * records hands one to all of them. Audio thread. */
struct KpxDirectClock
{
	const void* root = nullptr;
	bool usable = false;
	bool valid = false;
	bool silent = false;
	int64 position = 0;
	int64 reference = 0;
	/** The transport's clock plays at a varying speed (a scrub). */
	bool scrubbing = false;
};

/** How the track source reads a block of its track's playback. */
class IAudioPlaybackStream
{
public:
	virtual ~IAudioPlaybackStream () = default;
	/** Fills the buffers with the samples from start (inclusive) to end
	 * (exclusive); true when it delivered audio. Audio thread: must not block. */
	virtual bool process (int64 start, int64 end, int32 channels, float* const* buffers) = 0;
	/** The time buffer a block of channels reads straight out of while the
	 * stream plays plainly (no other speed, no other mode): what process
	 * copies from, with process's answer for a block the buffer holds. Null
	 * (the default) whenever process would do anything else. Audio thread:
	 * must not block. */
	virtual KPXTimeBuffer* getDirectBuffer (int32 channels) { return nullptr; }
	/** The memory getDirectBuffer and the buffer's direct read look at
	 * first (at most max addresses; the count): hints for a pass that
	 * fetches ahead, never read through. None by default. Audio thread. */
	virtual int32 getDirectLines (const void** lines, int32 max) const { return 0; }
	/** Whether getDirectBuffer's answer for the same channels stays the
	 * buffer it gave while the buffer's shape stays (KPXTimeBuffer::setup
	 * ends every silence lease), the track's play mode is normal and the
	 * transport does not scrub: a reader may then keep a silence lease on
	 * it without asking again. No by default. Audio thread. */
	virtual bool keepsDirectBuffer () const { return false; }
};

/** The switch between monitoring the input and playing the track, as the
 * engine's monitoring control sees it. */
class INativeMonitor : public FUnknown
{
public:
	/** Seconds until a switch is complete. */
	virtual double getSwitchTime () = 0;
	/** Asks for monitoring on or off; answers the seconds until it is heard. */
	virtual double setMonitor (bool on) = 0;

	static constexpr FUID iid{0x77FBFD4C, 0x858648EB, 0xAEAB5BE8, 0x63655B0D};

protected:
	~INativeMonitor () = default;
};

//------------------------------------------------------------------------
class KpxOpTrack : public KpxOpBus, public INativeMonitor
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpTrack, KpxOpBus)

	/** Made by name: no name, bus type 1, nothing to play, no recorder. */
	KpxOpTrack ();
	/** A bus of type 13 reading the playback stream (borrowed, may be null)
	 * and monitoring the recorder's outputs (borrowed, may be null). */
	KpxOpTrack (const char* name, IAudioPlaybackStream* playbackStream, KpxOperator* recorder);
	KpxOpTrack* clone () const override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return KpxOpBus::addRef (); }
	uint32 release () override { return KpxOpBus::release (); }

	/** Only while enabled: the bus's resume, then a switch asked for while
	 * suspended takes effect at once, without fades. */
	void resume () override;
	/** One block from the input or from disk, with the fades of a switch.
	 * True when the block carries audio. Audio thread. */
	bool process () override;
	/** 1 with a recorder (the unit it runs in feeds the track), else 0. */
	int32 getConnectionCount () override { return hasRecorder (); }
	/** Also hands the compensation to a recorder that is a bus. */
	void applyLatencyCompensation (double contextSeconds) override;
	/** The track's own latency only (samples). */
	int32 collectLatencyState () override { return getLatencySamples (); }
	/** Keeps a copy of the path latency for the preload passes. */
	void propagateLatency (double contextSeconds) override;
	void setSampleRate (double rate) override;
	/** The latency in samples as the preload passes read it (their offset
	 * ahead of the play position): a copy the main thread publishes when
	 * the latency changes. Any thread. */
	int64 getPreloadOffset () const { return preloadOffset.load (std::memory_order_acquire); }
	/** Where that copy lives, for a preload pass's fetch ahead (a hint). */
	const void* getPreloadOffsetLine () const { return &preloadOffset; }

	/** INativeMonitor: latency plus one slice (seconds). */
	double getSwitchTime () override;
	/** INativeMonitor: asks for monitoring; latency plus one block (seconds). */
	double setMonitor (bool on) override;

	int32 hasRecorder () const { return recorder ? 1 : 0; }
	/** Main thread; asks the root for a rebuild when attached. */
	void setRecorder (KpxOperator* recorder);
	KpxOperator* getRecorder () const { return recorder; }
	void setPlaybackStream (IAudioPlaybackStream* stream)
	{
		playbackStream = stream;
		noteSwitchChange ();
	}
	IAudioPlaybackStream* getPlaybackStream () const { return playbackStream; }
	/** The channel's play mode: 0 normal, 1 preview, 2 suspended; any but 0
	 * plays from disk even while the engine clock is not valid. */
	void setPlayMode (int32 mode)
	{
		playMode.store (mode, std::memory_order_relaxed);
		noteSwitchChange ();
	}
	int32 getPlayMode () const { return playMode.load (std::memory_order_relaxed); }

	// Written by the audio channel or the monitoring control (any thread).
	void requestMonitor (bool on)
	{
		monitorRequested.store (on ? 1 : 0, std::memory_order_release);
		noteSwitchChange ();
	}
	void requestHold (bool on)
	{
		holdRequested.store (on ? 1 : 0, std::memory_order_release);
		noteSwitchChange ();
	}
	/** Every track's writes of what playsPlainly, playsNormally and
	 * getPlaybackStream read from another thread (the requests, the play
	 * mode, the stream), counted each right after it: a mix record on a
	 * lease that found its track playing plainly reads this one word
	 * instead of the track's while it stays where it was then (the
	 * states in force change only in the track's own block, which ends
	 * the lease). Any thread. */
	static uint32 countSwitchChanges () { return sSwitchChanges.load (std::memory_order_acquire); }
	void setDirectMonitoring (bool on) { directMonitoring.store (on ? 1 : 0, std::memory_order_release); }
	bool isMonitorRequested () const { return monitorRequested.load () != 0; }
	bool isHoldRequested () const { return holdRequested.load () != 0; }
	bool isDirectMonitoring () const { return directMonitoring.load () != 0; }

	// The state in force (the processing thread's).
	bool isMonitorActive () const { return monitorActive; }
	bool isHoldActive () const { return holdActive; }
	bool isFadeOutPending () const { return fadeOutPending; }
	bool isFadeInPending () const { return fadeInPending; }

	/** Reads the block from the playback stream, keeps denormals and
	 * non-numbers out and silences what lies before the engine clock's
	 * reference. False when nothing was read. Audio thread. */
	bool readFromDisk ();
	/** The block readFromDisk would read, left in the time buffer where it
	 * lies: the buffer while the track plays plainly from disk (no monitoring,
	 * hold, fade or switch asked for, the clock valid and past its
	 * reference, not silenced), the stream gives its time buffer, the buffer
	 * holds the block and its last sample of channel 0 is a plain number
	 * (readFromDisk changes a denormal or a non-number), held
	 * by run (KPXTimeBuffer::beginDirectRead) until the run ends. Null
	 * (nothing changed) where process must run instead. The root's clock
	 * is read into clock where it does not hold this root's yet (one per
	 * block: the root's clock does not move within it). Audio thread: no
	 * allocation, no lock, no system call. */
	KPXTimeBuffer* beginDirectBlock (KPXTimeBuffer::BlockSpans& spans, KpxDirectClock& clock,
	                                 KPXTimeBuffer::DirectRun& run);
	/** Whether the last sample of channel 0 of a block read where it lies
	 * is a plain number: readFromDisk changes a denormal or a non-number
	 * there (the sample stands for the block), so such a block is
	 * process's. Audio thread. */
	[[gnu::always_inline]] static inline bool endsPlainly (const KPXTimeBuffer::BlockSpans& spans)
	{
		const float last =
		    spans.restFrames > 0 ? spans.rest[0][spans.restFrames - 1] : spans.first[0][spans.firstFrames - 1];
		uint32 bits = 0;
		std::memcpy (&bits, &last, sizeof bits);
		const uint32 exponent = bits & 0x7F800000u;
		return !((exponent == 0 && (bits & 0x7FFFFFFFu) != 0) || exponent == 0x7F800000u);
	}
	/** The memory beginDirectBlock reads first on the track (its switch
	 * words): for a pass that fetches ahead. Any thread. */
	const void* getSwitchLine () const { return &monitorRequested; }
	/** No monitoring, hold or fade in force or asked for, the play mode
	 * normal: the words beginDirectBlock reads first (its switch line).
	 * Audio thread. */
	bool playsPlainly () const
	{
		return !monitorActive && !holdActive && !fadeOutPending && !fadeInPending &&
		       monitorRequested.load (std::memory_order_acquire) == 0 &&
		       holdRequested.load (std::memory_order_acquire) == 0;
	}
	/** The play mode is normal (the audio channel's, as it tells the
	 * track). Audio thread. */
	bool playsNormally () const { return playMode.load (std::memory_order_relaxed) == 0; }
	/** The samples a block of the track lies after the root's position
	 * (its latency), as beginDirectBlock and diskStart take them. */
	int64 getDirectLatency () const { return static_cast<int64> (latencySeconds * sampleRate + 0.5); }
	/** The root whose clock a direct block reads. */
	KpxProcessRoot* getDirectRoot () const { return root; }
	/** The root's clock into clock where it does not hold this root's yet
	 * (false without a root): a look at clock alone for every read after
	 * the block's first. Audio thread. */
	static bool readDirectClock (KpxProcessRoot* root, KpxDirectClock& clock)
	{
		if (!root)
			return false;
		if (clock.root != root)
			takeDirectClock (root, clock);
		return true;
	}

protected:
	/** readDirectClock's first read of a block: the root's clock into
	 * clock. Audio thread. */
	static void takeDirectClock (KpxProcessRoot* root, KpxDirectClock& clock);
	/** The engine position readFromDisk reads from: the play position plus
	 * the track's latency. */
	int64 diskStart () const;
	KpxOpTrack (CopyTag tag, const KpxOpTrack& other);

	/** Copies the recorder's channels (a narrower input repeats its channels
	 * from the first missing one on). Audio thread. */
	void copyInput ();
	/** Ramps every channel over one slice; a fade-out stays silent after it. Audio thread. */
	void fade (bool out);

	/** After a write countSwitchChanges covers (a lock-free add, any thread). */
	static void noteSwitchChange () { sSwitchChanges.fetch_add (1, std::memory_order_acq_rel); }

	IAudioPlaybackStream* playbackStream = nullptr;
	std::atomic<int64> preloadOffset {0};
	KpxOperator* recorder = nullptr;
	/** recorder where it is a recorder bus (copyInput completes its output). */
	KpxOpRecorder* recorderBus = nullptr;
	std::atomic<int32> playMode {0};
	bool monitorActive = false;
	std::atomic<uint8> monitorRequested {0};
	bool holdActive = false;
	std::atomic<uint8> holdRequested {0};
	bool fadeOutPending = false;
	bool fadeInPending = false;
	std::atomic<uint8> directMonitoring {0};
	static inline std::atomic<uint32> sSwitchChanges {0};
};
