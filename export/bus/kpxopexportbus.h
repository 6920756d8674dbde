// The export bus: sits in the processing graph as a channel's output, sums
// what the channel sends like any bus, and copies the part of every block that
// lies inside its frame range into a ring of blocks. One export thread per
// process drains the rings of every bus into their IAudioExportProcessor,
// outside the processing thread; the main thread waits on the rings
// (waitDrained) during offline renders and at the end of every render.
//
// Threads: construction, range, shaping, ring allocation, waitDrained,
// drainOnCaller and destruction run on the main thread (shaping inside a graph
// edit). process and the push run on the thread that processes the bus's
// unit: they only copy samples into memory allocated beforehand, take no lock
// and make no system call except the wake of a sleeping export thread (the
// event count's futex wake, made only while the thread sleeps). The ring has
// one producer (the processing thread moves writeIndex) and one consumer (the
// drain moves readIndex); both indices and the wake flag are atomics.
#pragma once

#include "engine/bus/kpxopbus.h"

#include "core/flock.h"
#include "core/fthread.h"

#include <atomic>
#include <memory>
#include <vector>

class IAudioExportProcessor;
class KpxProcessRoot;

/** The song frame of the block being processed during a render: offline the
 * root's offline counter; in real time the first block processed after the
 * render began is the render's first song frame (the engine clock does not
 * restart at the song position, and a device that ran on during the edit
 * must not skip the range), later blocks follow by their engine position.
 * Sources that play by song position read it the same way. Any thread. */
namespace KpxRenderClock {
/** A real-time render begins at that song frame (main thread, engine stopped). */
void beginRealTime (int64 firstSongFrame);
void endRealTime ();
bool isRealTimeRendering ();
/** The song frame of a block at that engine position; the first call of a
 * real-time render anchors it. Audio thread: atomics only (one
 * compare-and-swap). */
int64 songFrame (const KpxProcessRoot& root, int64 blockPosition);
/** The song frame the render reached: the last anchored block's, or the
 * first frame while no block ran yet. Main thread. */
int64 currentSongFrame (const KpxProcessRoot& root);
/** Whether the first block of the real-time render anchored the clock. Any thread. */
bool isAnchored ();
/** Moves when the first block anchors the clock and whenever the engine
 * clock's reading is measured again under a new tie (engineOffset changed
 * then): the play-order stage's change count, so disk tracks load again
 * what they loaded by the reading before. Any thread (an atomic). */
int32 countReadingChanges ();
/** Engine clock minus song frame, as the sources that read by the engine
 * clock (disk tracks, freeze players) see the anchored block (measured
 * again at the first block after the clock was tied anew: a transport's
 * start ties it); before the first block the clock's reading now. Any
 * thread (atomics). */
int64 engineOffset (const KpxProcessRoot& root);
} // namespace KpxRenderClock

//------------------------------------------------------------------------
class KpxOpExportBus : public KpxOpBus
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpExportBus, KpxOpBus)

	/** The ring holds this many seconds of audio and at least kMinRingBlocks blocks. */
	static constexpr double kRingSeconds = 3.0;
	static constexpr int32 kMinRingBlocks = 5;

	/** A bus of the kind and name writing into the processor (borrowed);
	 * registers with the export thread, which the first bus starts. */
	explicit KpxOpExportBus (const char* name = nullptr, int32 busKind = KpxBusType::kPlain,
	                         IAudioExportProcessor* processor = nullptr);
	/** Unregisters; the last bus of the process stops the export thread. */
	~KpxOpExportBus () override;
	/** A copy with the range, the processor and the flags, and a ring of its
	 * own (empty; allocated when shaped); registered like a new bus. */
	KpxOpExportBus* clone () const override;

	// ---- set-up (main thread) ----
	/** The frames [start, end) to capture, in song frames; the delivery
	 * starts again at the start. */
	void setRange (int64 startFrame, int64 endFrame);
	int64 getStart () const { return start; }
	int64 getEnd () const { return end; }
	IAudioExportProcessor* getProcessor () const { return processor; }
	void setProcessor (IAudioExportProcessor* p) { processor = p; }
	/** Frees and allocates the ring for the current block size, rate and
	 * channel count: max (kMinRingBlocks, rate * kRingSeconds / block size)
	 * blocks, none without a positive block size. Both indices go to 0.
	 * The blocks still queued are handed to the processor first, on the
	 * calling thread, under the drain lock (it waits for a drain pass
	 * under way). Main thread, while the bus is not processed. */
	void allocateRing ();
	/** The ring follows the block size, the rate and the shape. */
	void setBlockSize (int32 blockSize, int32 sliceSize) override;
	void setSampleRate (double rate) override;
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;

	// ---- the processing thread ----
	/** The bus's block: the senders' sum (silence when none delivered), the
	 * frames before the range start silenced, then the capture. Audio thread. */
	bool process () override;
	/** Copies frames [offset, offset + count) of every channel into the ring
	 * as the block [blockStart, blockEnd); false when there is no export thread,
	 * no ring or the ring is full. Audio thread. */
	bool pushBlock (int64 blockStart, int64 blockEnd, const float* const* channels, int32 offset, int32 count);

	// ---- draining ----
	/** Hands every queued block to the processor; a write that fails sets
	 * failed and stops. Every frame of the range reaches the processor at
	 * its place: the first block must start at the range start and every
	 * block where the last one ended, else the bus fails (misplaced) and
	 * the block is never written. Export thread or main thread (one at a
	 * time: the callers hold the thread's drain lock). */
	void drainRing ();
	/** Drains the ring on the calling thread as the export thread does. Main thread. */
	void drainOnCaller ();
	/** Waits until the ring is empty (final) or less than a quarter full. A
	 * drain that does not come within the time-out plus 10 s stops the export
	 * thread and fails the bus. False when the bus failed. Main thread. */
	bool waitDrained (bool final, int32 timeoutMs);

	// ---- state ----
	bool isFailed () const { return failed.load (std::memory_order_acquire); }
	void setFailed () { failed.store (true, std::memory_order_release); }
	bool isFinished () const { return finished.load (std::memory_order_acquire); }
	void setFinished (bool flag) { finished.store (flag, std::memory_order_release); }
	/** The export thread writes, the main thread reads (freeze's tail check). */
	int32 getSilentFrames () const { return silentFrames.load (std::memory_order_acquire); }
	void setSilentFrames (int32 frames) { silentFrames.store (frames, std::memory_order_release); }
	int64 getPosition () const { return position; }
	/** The frame the next block handed to the processor must start at: the
	 * range start before the first, then where the last one ended. Any
	 * thread (the drain writes it before it frees the block's slot). */
	int64 getDeliveredEnd () const { return delivered.load (std::memory_order_acquire); }
	/** Every frame of the range was handed to the processor. Main thread,
	 * after the final drain. */
	bool isDeliveredWhole () const { return getDeliveredEnd () >= end; }
	/** A block came that did not start where the delivery stood (the song
	 * position jumped over frames of the range): the bus failed. */
	bool isMisplaced () const { return misplaced.load (std::memory_order_acquire); }

	int32 getRingSize () const { return ringSize; }
	/** Blocks queued now (any thread; a snapshot). */
	int32 countQueued () const;

protected:
	/** Stamps the block with its song frame (plus the bus's latency),
	 * silences what lies before the range and captures the rest. Audio thread. */
	void stampAndCapture ();

private:
	struct RingBlock
	{
		int64 start = 0;
		int64 end = 0;
		int64 frameCount = 0;
		float** buffers = nullptr;
		int32 channelCount = 0;
	};

	std::atomic<int32> silentFrames {-1};
	int64 position = 0;
	int64 start = 0;
	int64 end = 0;
	std::vector<RingBlock> ring;
	// One allocation holds every block's pointer table and 16-byte aligned samples.
	std::unique_ptr<float[]> ringMemory;
	std::vector<float*> ringPointers;
	std::atomic<int32> writeIndex {0};
	std::atomic<int32> readIndex {0};
	int32 ringSize = 0;
	IAudioExportProcessor* processor = nullptr;
	std::atomic<bool> failed {false};
	std::atomic<bool> finished {false};
	std::atomic<bool> misplaced {false};
	std::atomic<int64> delivered {0};

	void freeRing ();
	/** allocateRing's work, under the drain lock and with the ring drained. */
	void replaceRing ();
	/** The capture of the current block. Audio thread. */
	void captureBlock ();
};

//------------------------------------------------------------------------
/** The single export thread of the process ("FThread", priority level 3):
 * drains the ring of every registered bus whenever a push wakes it. Made by
 * the first bus, stopped by the last one (and by a drain time-out); a bus
 * made after a stop starts a new one. The static operations run on the main
 * thread unless they say otherwise. */
class KpxExportThread : public FThread
{
public:
	/** Whether the thread runs now. Any thread (an atomic load). */
	static bool exists ();
	/** Wakes the thread when the wake flag goes from 0 to 1 (at most one wake
	 * outstanding). Any thread; on the audio thread no lock, and a system
	 * call only while the thread sleeps. */
	static void wake ();
	/** Stops the thread: running cleared, woken, joined for at most 6000 ms
	 * (cancelled when the join fails). Buses stay registered. */
	static void shutdown ();
	/** Registered buses and drain passes run (tests). */
	static int32 countBuses ();
	static int64 countPasses ();

	/** Registration (main thread): the first bus starts the thread, the
	 * last one to go stops it. */
	static void registerBus (KpxOpExportBus* bus);
	static void unregisterBus (KpxOpExportBus* bus);
	/** Runs fn with the drain lock held (the one consumer of every ring). */
	template <class Fn> static void underDrainLock (Fn fn)
	{
		FGuard guard (drainLock ());
		fn ();
	}

	int32 run () override;

private:
	KpxExportThread ();
	static FLock& drainLock ();
	static void startThread ();
};
