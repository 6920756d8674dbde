// The hand-over of finished blocks from a sender to the bus it feeds.
//
// A sender (the output patcher at the end of a channel's chain) and the bus
// it sends to run in different units, possibly on different threads and
// several blocks apart: one buffer set of the sender per block in flight. The
// sender publishes every finished block as its buffer-set number stamped with
// the root's sample position; the bus takes the block whose stamp equals its
// own position and hands the buffer set back by advancing readIndex.
//
// Threads: a single-producer single-consumer ring without locks. Only the
// sender writes stamps, ring entries and writeIndex (entries before the
// index); only the reading bus advances readIndex and changes
// activityCounter; acknowledgedActivity belongs to the sender's owner. Every
// operation marked "audio thread" allocates nothing, takes no lock and makes
// no system call. Sizing runs on a non-audio thread inside a graph edit.
#pragma once

#include "core/ftypes.h"

#include <atomic>
#include <vector>

class KpxMixRecord;

class KpxSenderQueue
{
public:
	KpxSenderQueue () = default;
	virtual ~KpxSenderQueue () = default;
	KpxSenderQueue (const KpxSenderQueue&) = delete;
	KpxSenderQueue& operator= (const KpxSenderQueue&) = delete;

	// ---- what the sender shows the bus ----
	/** The sender's output pointers of a buffer set, one per channel of the
	 * target bus in the bus's speaker order; null when the set has none.
	 * Audio thread. */
	virtual float* const* getQueueOutputs (int32 bufferSet) const = 0;
	/** Channels in those tables. Audio thread. */
	virtual int32 countQueueChannels () const = 0;
	/** Whether the sender carries a signal on a channel (its output flag). Audio thread. */
	virtual bool isQueueChannelLive (int32 channel) const = 0;

	// ---- the sender's block read straight from its source (main thread) ----
	/** The record whose blocks the bus may mix straight from the sender's
	 * source instead of taking them from the queue (KpxMixRecord): set by
	 * the sender's owner while the queue is in no bus, or before the queue
	 * leaves its bus for good; the bus takes it when its senders change. */
	void setMixRecord (KpxMixRecord* record) { mixRecord = record; }
	KpxMixRecord* getMixRecord () const { return mixRecord; }

	// ---- sizing (non-audio thread) ----
	/** One stamp and one ring entry per buffer set; the count must be a power
	 * of two. A new count drops the published blocks; the activity stays. */
	void sizeQueue (int32 bufferCount);
	/** writeIndex, readIndex, activityCounter and acknowledgedActivity become 0. */
	void resetQueue ();

	// ---- the sender's side ----
	/** Publishes a finished buffer set stamped with a sample position, but
	 * only while the acknowledged activity is odd and the bus has handed back
	 * a set (a full queue refuses the block and counts an overflow, it never
	 * waits). Answers whether it did. Audio thread. */
	bool publish (int64 stamp, int32 bufferSet);
	/** The owner takes over the bus's activity; when it became even (the bus
	 * suspended) the blocks nobody will read are dropped. Audio thread. */
	void acknowledgeActivity ();
	/** The block for this position will not come although it was due: the
	 * owner could not run it (an edit of its unit), or the queue was full.
	 * Silence the owner means (a channel skipping a silent block) is not
	 * noted. Audio thread. */
	void noteMissed (int64 stamp) { missedStamp.store (stamp, std::memory_order_release); }

	// ---- the bus's side ----
	/** An even counter becomes odd (the bus resumed). */
	void markActive ();
	/** An odd counter becomes even (the bus suspended). */
	void markInactive ();
	/** Whether the owner has acknowledged the current activity. Audio thread. */
	bool isAcknowledged () const
	{
		return acknowledgedActivity.load (std::memory_order_acquire) == activityCounter.load (std::memory_order_acquire);
	}
	/** The walk of the bus over the published blocks: the buffer set due at
	 * pos, skipping (and handing back) blocks stamped earlier; -1 when the
	 * next block is not due yet or nothing is published (counted as an
	 * underrun, the bus goes on without it). The set stays in the queue until
	 * release. Audio thread. */
	int32 findDueSet (int64 pos);
	/** Hands the oldest published block back to the sender. Audio thread. */
	void releaseBlock ();
	/** Whether the sender noted the block of this position as missed (see
	 * noteMissed): a bus that keeps its blocks counts it as lost. Audio thread. */
	bool isMissed (int64 pos) const { return missedStamp.load (std::memory_order_acquire) == pos; }

	int32 getWriteIndex () const { return writeIndex.load (std::memory_order_acquire); }
	int32 getReadIndex () const { return readIndex.load (std::memory_order_acquire); }
	int32 getActivityCounter () const { return activityCounter.load (std::memory_order_acquire); }
	int32 getAcknowledgedActivity () const { return acknowledgedActivity.load (std::memory_order_acquire); }
	/** Asks the processor to bring the acknowledged activity into the cache
	 * ahead of a publish (a hint, never a wait). Audio thread. */
	void prefetchActivity () const { __builtin_prefetch (&acknowledgedActivity); }
	/** The line prefetchActivity asks for (a pass that fetches ahead keeps it). */
	const void* getActivityLine () const { return &acknowledgedActivity; }
	/** A byte the queue keeps equal to the acknowledged activity's low bit
	 * (whether a publish goes through), set beside the state the sender's
	 * block reads already (a splitter tap's run): a block that only
	 * publishes then looks at no line of the queue while the bus does not
	 * listen. One mirror at a time; a new one takes over; null drops it.
	 * Editing thread (the owner's audio thread may acknowledge meanwhile:
	 * the mirror still ends equal). */
	void setListeningMirror (std::atomic<uint8>* mirror);
	/** Drops the mirror if it is this one (another sender's tap may have
	 * taken the queue over). Editing thread. */
	void dropListeningMirror (const std::atomic<uint8>* mirror);
	std::atomic<uint8>* getListeningMirror () const { return listeningMirror.load (std::memory_order_acquire); }
	int32 getReadingSet () const { return readingSet.load (std::memory_order_relaxed); }
	int32 getQueueSize () const { return static_cast<int32> (ring.size ()); }
	int64 getStamp (int32 bufferSet) const { return stamps[bufferSet]; }
	/** Blocks refused because the queue was full, and positions for which the
	 * bus found no block, since the queue was made. Any thread. */
	int32 countOverflows () const { return overflows.load (std::memory_order_relaxed); }
	int32 countUnderruns () const { return underruns.load (std::memory_order_relaxed); }
	int32 getRingEntry (int32 index) const { return ring[index]; }

private:
	KpxMixRecord* mixRecord = nullptr;
	std::vector<int64> stamps;
	std::vector<int32> ring;
	std::atomic<int32> writeIndex {0};
	std::atomic<int32> readIndex {0};
	std::atomic<int32> activityCounter {0};
	std::atomic<int32> acknowledgedActivity {0};
	std::atomic<int32> readingSet {0};
	std::atomic<int32> overflows {0};
	std::atomic<int32> underruns {0};
	std::atomic<int64> missedStamp {-1};
	std::atomic<std::atomic<uint8>*> listeningMirror {nullptr};
	/** acknowledgedActivity stored, then the mirror told. */
	void storeAcknowledged (int32 activity);
};
