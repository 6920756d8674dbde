// Recorder operators: the bus through which a recordable input passes keeps
// every processed block in a record ring (KpxRecordRing) that the disk writer
// reads by engine time without a lock, and notes where each block lies in
// engine time and on the engine clock's timeline.
//
// A child recorder (KpxOpRecorderChild) serves a subset of the speakers: it
// owns no ring and reads its parent's through a channel map.
//
// Threads: shaping, enabling, activation and ring sizing run on the main
// thread while the recorder's unit does not process; process runs on the
// audio thread (no allocation, no lock, no system call); the range, offset
// and read operations run on the disk writer's thread.
#pragma once

#include "engine/bus/kpxopbus.h"
#include "engine/record/kpxrecordring.h"

#include <atomic>

class ASpeakerArrangement;

/** A bus (it sums its senders like any bus) that also keeps its blocks. */
class KpxOpRecorder : public KpxOpBus
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpRecorder, KpxOpBus)

	/** The bus type of recorder buses. */
	static constexpr int32 kRecorderBusType = KpxBusType::kRecorderUnit;

	/** Without ring forbids a ring (child buses); otherwise, when the engine
	 * device exists, the ring is sized at once. */
	KpxOpRecorder (const char* name = nullptr, int32 busType = kRecorderBusType, bool withoutRing = false);
	~KpxOpRecorder () override;
	/** The bus, ring length and shape, log and a copy of the ring of its own. */
	KpxOpRecorder* clone () const override;

	// ---- node and bus operations (main thread) ----
	/** Passes on, resizes the ring from the pre-record time (when the engine
	 * device exists), clears it and empties the log. */
	void activate () override;
	/** Passes on; a switch into or out of offline processing (a mixdown)
	 * empties the log: the device's input did not reach the engine while it
	 * rendered, so nothing before the switch is pre-record after it, and the
	 * device frames the clock skipped meanwhile are no dropout. */
	void setProcessMode (int32 mode) override;
	/** An enabled recorder has a ring, a disabled one none. */
	void setEnabled (bool flag) override;
	/** Shapes the bus to the output arrangement and the ring to its channels. */
	bool applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) override;
	bool resolveBuffers (KpxBufferPool* pool) override;
	/** Sums the senders (silence when none delivered) and writes the block
	 * into the ring, unless a sender missed its block (its unit was under an
	 * edit, its queue was full): that block is not kept, the ring's run ends
	 * and the frames count as a gap. Always true. Audio thread. */
	bool process () override;
	/** Whether the recorder's block can be written by the one sender itself
	 * (KpxProcessChannel::processWith): the queue is its only sender, it has
	 * no child bus and one channel, and it is enabled. Read by the audio
	 * thread before every such block and on the main thread for the step
	 * table; the make-up changes only while the unit does not process. */
	bool takesStraightFrom (const KpxSenderQueue* sender) const
	{
		return senderQueues.size () == 1 && senderQueues[0] == sender && childBuses.empty () && outputChannels == 1 &&
		       isEnabled ();
	}
	/** The block after the one sender wrote it into the bus's output
	 * (getOutputs) itself: what process does once the sender's block is
	 * summed (nobody missed, the ring keeps it). Audio thread: no
	 * allocation, no lock, no system call. */
	void writeStraightBlock ()
	{
		deferredOutput = nullptr;
		consumedCount = 0;
		missedSenders = 0;
		writeBlock ();
	}
	/** The input's compact step wrote this block into the ring alone: its
	 * samples lie in source (the device's buffer of the same block), which
	 * completeOutput copies into the bus's output for a reader. The
	 * recorder's own blocks (process, writeStraightBlock) write the output
	 * and drop it. Audio thread. */
	void deferOutput (const float* source) { deferredOutput = source; }
	/** The bus's output as the step that wrote the block would have left
	 * it: a deferred block copied in (bit for bit), once. A reader the step
	 * defers to (KpxInputRecordStep: a track's source, KpxOpTrack::copyInput)
	 * calls it before it reads. Audio thread: no allocation, no lock, no
	 * system call. */
	void completeOutput ()
	{
		if (deferredOutput)
			completeDeferredOutput ();
	}
	/** writeBlock with the block's samples given, one buffer per channel
	 * (a compact record step writes the device's input itself): the gap,
	 * dropout and run bookkeeping as ever. Audio thread: no allocation, no
	 * lock, no system call. */
	void writeBlockFrom (const float* const* channels);
	/** writeBlockFrom for the block at start, the position the caller read
	 * for the block (a compact record step on the device thread: the
	 * root's position for every step), so the unit is not asked. Returns
	 * where the ring's next block goes in its first channel (a hint for a
	 * fetch ahead; null where nothing was written). Audio thread. */
	const float* writeBlockAt (const float* const* channels, int64 start);
	/** writeBlockAt for a mono recorder's compact record step, which holds
	 * the recorder's root and block size itself (from its arming, which a
	 * graph edit renews): the block's write reads none of the operator's
	 * own lines, only the ring's and the bookkeeping's. Audio thread: no
	 * allocation, no lock, no system call. silent: the block is +0
	 * throughout (the root's silence), which the ring may keep as a mark
	 * instead of its samples (KpxRecordRing::writeSilence). */
	const float* writeArmedBlock (const float* device, int64 start, KpxProcessRoot& blockRoot, int32 frames,
	                              bool silent = false)
	{
		// The step fetches the ring's next lines itself, a few steps
		// before the next block (prefetchWriteLines): the write leaves them.
		const float* const channels[1] = {device};
		return writeAt (channels, 1, frames, start, blockRoot, false, silent);
	}
	/** The recorder's own fields a block writes, for a prefetch. */
	const void* getWriterLines () const { return &ring; }
	/** Fetches, for writing, the lines a block of writeBlockAt reads and
	 * writes beyond the samples: the operator's fields it asks, the ring's
	 * shape, the writer's record and the log entry (nextLogEntry, as the
	 * last block left it), and the recorder's bookkeeping. Hints only.
	 * Audio thread. */
	/** The ring's log entry the next block stores (a hint for
	 * prefetchWriteLines). Audio thread, after a block's write. */
	int32 nextLogEntry () const { return ring.nextEntry (); }
	void prefetchWriteLines (int32 logEntry) const
	{
		// writeArmedBlock's: the operator's fields are the step's.
		ring.prefetchEntry (logEntry);
		ring.prefetchWriter ();
		__builtin_prefetch (&seenLostFrames, 1);
	}
	/** Also the ring's log and the writer's own record. Main thread. */
	void collectPrefetchLines (KpxProcessUnit& unit) const override;

	// ---- the ring (disk writer's thread unless said otherwise) ----
	/** The engine-time range that can be read safely (see KpxRecordRing). */
	virtual bool getRecordedRange (int64& start, int32& length);
	/** Copies frames from an engine position, interleaved; channel i of the
	 * destination comes from ring channel map[i] (i without a map). */
	virtual bool readRecorded (int64 start, int32 frames, float* destination, const int32* map = nullptr,
	                           int32 mapCount = 0);
	/** The full answer of a read: why it failed, when it did. */
	virtual KpxRecordRing::ReadResult readFrames (int64 start, int32 frames, float* destination, const int32* map,
	                                              int32 mapCount);
	/** Engine position minus clock position of the most recent block, and
	 * the clock's tie that block ran under. */
	virtual bool getPositionOffset (int64& offset, uint32& clockTie);
	/** The held run containing a position, else the next one (a gap). */
	virtual bool findRun (int64 position, KpxRecordRing::Run& run);
	/** KpxRecordRing::toHeldRunPosition of the ring. */
	virtual int64 toHeldRunPosition (int64 position);
	/** KpxRecordRing::findHeldStart and countLostFrames of the ring (a
	 * child without its recorder holds nothing: kNothingHeld). */
	virtual int64 findHeldStart (int64 notBefore);
	virtual int64 countLostFrames (int64 from, int64 to);
	/** (Re)allocates or frees the ring as size and enabled state require. Main thread. */
	virtual void allocateRing ();

	/** Recomputes the length from the pre-record time; nothing without the
	 * engine device. Main thread, unit stopped. */
	void updateRingSize ();
	void resetBlockLog ()
	{
		ring.resetLog ();
		writtenEnd = -1;
	}
	/** The log emptied and the device's losses and stream restarts seen so
	 * far forgotten: the next block begins the ring's history, as it would
	 * for a recorder made right now (none of them is told of as a dropout
	 * or a gap). Main thread, inside the root's edit (the unit does not
	 * process). */
	void beginHistoryAnew ()
	{
		resetBlockLog ();
		seenLostFrames = -1;
		seenRestarts = -1;
	}
	/** The largest pre-record time. */
	static double getMaxPreRecordSeconds () { return 60.0; }
	/** Seconds the ring holds past the pre-record: the disk writer may stand
	 * still this long (a loaded machine, a slow sync of the disk) before a
	 * take loses frames. */
	static constexpr double kWriterSlackSeconds = 8.0;
	/** 2 blocks plus the pre-record time (at most 60 s) plus
	 * kWriterSlackSeconds: 1.4 MB a mono channel at 44.1 kHz without
	 * pre-record, 3.1 MB at 96 kHz, 26 MB at 96 kHz with a minute of it. */
	static int32 computeRingFrames (double preRecordSeconds, double sampleRate, int32 blockSize);
	/** Makes the rings of count recorders of channels at a rate and block
	 * size ready ahead (KpxRecordRing::reserveStorage), as their set-up
	 * would allocate them: a job about to make that many inputs calls it
	 * before its first edit, so that the engine does not stand still while
	 * their rings are cleared. Nothing without an engine device. Main
	 * thread. */
	static void reserveRings (int32 count, int32 channels, double sampleRate, int32 blockSize);

	using KpxOpBus::createChildBus;
	/** A recorder child for a subset of the speakers (in the requested order,
	 * those the bus also has); owned by the caller, a child node of this
	 * recorder. Null when the bus has none of them. The caller refreshes
	 * the unit's buffers. */
	virtual KpxOpRecorder* createChildBus (KpxProcessNode* owner, const ASpeakerArrangement& requested);

	/** The live input of the block for a channel; null past the channels. Audio thread. */
	float* getChannelBuffer (int32 index) const;

	int32 getChannelCount () const { return outputChannels; }
	int32 getRingFrames () const { return ringFrames; }
	int32 getRingChannels () const { return ringChannels; }
	int32 getRingBytes () const { return ringBytes; }
	bool hasRing () const { return ring.hasRing (); }
	const KpxRecordRing& getRing () const { return ring; }
	/** Device dropouts seen while writing (each also reported to the engine environment). */
	int32 countDropouts () const { return dropouts.load (std::memory_order_acquire); }
	/** Gaps of engine time in the ring since it was last emptied, and their
	 * frames: blocks processing skipped (a graph edit stopped it, the unit
	 * did not run) or that a sender missed. Each gap is reported to the
	 * engine environment when the block after it is written. Any thread. */
	int32 countGaps () const { return gaps.load (std::memory_order_acquire); }
	int64 countGapFrames () const { return gapFrames.load (std::memory_order_acquire); }

protected:
	KpxRecordRing ring;
	int32 ringFrames = 0;
	int32 ringChannels = 0;
	int32 ringBytes = 0;
	bool mayOwnRing;
	int64 seenLostFrames = -1;
	/** The root's stream restarts and their frames at the last block (-1:
	 * none seen since the ring was emptied). Audio thread. */
	int64 seenRestarts = -1;
	int64 seenRestartFrames = 0;
	/** Engine position just past the last block written; -1 after the ring was emptied. */
	int64 writtenEnd = -1;
	/** deferOutput's source, until the block's output is written. */
	const float* deferredOutput = nullptr;
	std::atomic<int32> dropouts {0};
	std::atomic<int32> gaps {0};
	std::atomic<int64> gapFrames {0};

	KpxOpRecorder (CopyTag tag, const KpxOpRecorder& other);
	/** Copies the block into the ring; silent: the bus's output is +0
	 * throughout (cleared: nothing fed it), which the ring keeps as a
	 * mark (KpxRecordRing::writeSilence). Audio thread. */
	void writeBlock (bool silent = false)
	{
		if (root)
			writeAt (getOutputs (0), outputChannels, blockSize, getBlockPosition (), *root, true, silent);
	}
	/** completeOutput's copy. Audio thread. */
	void completeDeferredOutput ();
	/** writeBlockAt's block of count channels (at most the recorder's) and
	 * frames, under the root. Audio thread. */
	const float* writeAt (const float* const* channels, int32 count, int32 frames, int64 start,
	                      KpxProcessRoot& blockRoot, bool fetchAhead = true, bool silent = false);
};

//------------------------------------------------------------------------
/** A sub-bus of a recorder: no ring of its own, reads through its parent. */
class KpxOpRecorderChild : public KpxOpRecorder
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxOpRecorderChild, KpxOpRecorder)

	explicit KpxOpRecorderChild (const char* name = nullptr);

	/** The parent wrote the ring already. */
	bool process () override { return true; }
	/** Points the channels at the parent's buffers of the same speakers. */
	bool resolveBuffers (KpxBufferPool* pool) override;
	bool getRecordedRange (int64& start, int32& length) override;
	bool getPositionOffset (int64& offset, uint32& clockTie) override;
	bool findRun (int64 position, KpxRecordRing::Run& run) override;
	int64 toHeldRunPosition (int64 position) override;
	int64 findHeldStart (int64 notBefore) override;
	int64 countLostFrames (int64 from, int64 to) override;
	/** Reads the parent's channels of the child's speakers, in the child's order. */
	KpxRecordRing::ReadResult readFrames (int64 start, int32 frames, float* destination, const int32* map,
	                                      int32 mapCount) override;
	void allocateRing () override {}

	/** The parent when it is a recorder. */
	KpxOpRecorder* getRecorder () const;
};
