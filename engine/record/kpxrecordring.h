// The record ring of one recorder: the last seconds of every channel it
// records, addressed by engine time, and the log of where the last blocks
// went. The audio thread writes one block at a time; a reader on another
// thread (the disk writer) asks which engine-time range it may read and
// copies frames out, interleaved, without a lock.
//
// - Frame t of engine time lives at ring index t mod frames, so a jump of
//   engine time (a graph rebuild) leaves the older samples where they are:
//   they stay readable by their own times until they are overwritten.
// - The samples of a contiguous stretch of blocks form a run. A run ends at a
//   jump of engine time or a device dropout (the device skipped frames that
//   never reached the engine); the last four runs are kept in every log entry
//   with the frames the device lost before each, so a reader learns of every
//   gap and is never handed samples across one.
// - Log entries are published through a sequence counter each: a reader
//   copies an entry and keeps it only when the counter did not move, so it
//   never takes a half-written entry for a whole one.
// - Every run that ended also goes into the ring's run log, one slot for
//   every block the ring holds (a run is at least a block): a reader that fell
//   behind by more runs than a log entry holds still finds where each run
//   of the samples it may read began and ended, and the device frames lost
//   before it, so frames of many short runs (a burst of late blocks, every
//   one a run of its own) stay readable as long as the samples are in the
//   ring; the log never forgets a run before the ring overwrites its frames.
// - Before the audio thread writes a block it publishes how far it is about
//   to write; a reader checks that mark before and after copying, so near an
//   overrun a read either gets exactly the samples of those times or is told
//   it came too late (its destination then holds zeros).
//
// Threads: allocate, release and clear run on a non-audio thread while the
// recorder's unit does not process; write runs on the audio thread (no
// allocation, no lock, no system call); the reads run on any other thread.
#pragma once

#include "core/ftypes.h"

#include <atomic>
#include <limits>

class KpxRecordRing
{
public:
	static constexpr int32 kLogEntries = 4;
	static_assert ((kLogEntries & (kLogEntries - 1)) == 0, "prefetchEntry masks the index");
	static constexpr int32 kRunHistory = 4;
	/** The block size a ring allocated without one sizes its run log for. */
	static constexpr int32 kDefaultRunFrames = 32;

	/** A contiguous stretch of engine time [begin, end) in the ring. */
	struct Run
	{
		int64 begin = -1;
		int64 end = -1;
		/** Device frames lost right before begin (0 when the run began for
		 * another reason: a start, a reset, a jump of engine time). */
		int64 deviceLost = 0;
		/** The run began at the first block of a stream the device layer
		 * started again (its deviceLost then the frames the restart's jump
		 * skipped): no history reaches back across it. */
		bool afterRestart = false;
	};

	/** Where the most recent block went. */
	struct BlockRecord
	{
		/** Ring index just past the most recent block. */
		int32 writeIndex = 0;
		int32 blockFrames = 0;
		/** Engine position just past the block. */
		int64 endPosition = 0;
		/** Clock-timeline position of the block's first frame (no latency:
		 * the take's placement adds the input's once); -1 when the clock
		 * was not valid. */
		int64 clockPosition = -1;
		/** The clock's tie the clock position is valid under
		 * (KpxProcessTimer::getTie). */
		uint32 clockTie = 0;
		/** End of the first block of the current run; -1 when no run. */
		int64 runStart = -1;
		/** runs[0] is the current run, then the ones before it; unused
		 * entries have begin -1. */
		Run runs[kRunHistory];
	};

	enum ReadResult : int32
	{
		kReadOk = 0,
		kReadTooLate, ///< the frames were overwritten (or were being)
		kReadGap,     ///< the range is not one stretch of recorded frames
		kReadNotYet,  ///< the range reaches past the last block written
		kReadNoData   ///< no ring, nothing written, or a bad channel map
	};

	KpxRecordRing () = default;
	~KpxRecordRing ();
	KpxRecordRing (const KpxRecordRing&) = delete;
	KpxRecordRing& operator= (const KpxRecordRing&) = delete;

	// ---- shape (non-audio thread, writer stopped) ----
	/** A zeroed ring of channels x frames samples (64-byte aligned, from
	 * the rings' large-page pool: kpxringmemory.h) and an empty log with a
	 * run slot for every block of blockFrames the ring holds (the smallest
	 * block the writer writes); false when the memory is not there (no
	 * ring then). */
	bool allocate (int32 channels, int32 frames, int32 blockFrames = kDefaultRunFrames);
	void release ();

	// ---- storage made ready ahead (process-wide; any thread but the audio threads) ----
	/** Rings kept ready of the shape allocated last: at most this many,
	 * and no more than kReservedBytes of them (at least one). */
	static constexpr int32 kReservedRings = 8;
	static constexpr int64 kReservedBytes = int64 (32) << 20;
	/** Makes ring storage ready ahead, up to kReservedRings of the shape
	 * allocated last (nothing before the first ring): its samples zeroed
	 * with every page in, its run log made. An allocation of that shape
	 * takes one at once instead. The engine calls it before it stands
	 * still for a graph edit (KpxProcessRoot::setEditPreparation), so that
	 * the tracks an edit makes (the rings of their inputs) cost the stand
	 * no clearing of megabytes: a sixth of a track's build before. */
	static void reserveStorage ();
	/** Makes count rings' storage of a shape ready ahead (as allocate
	 * would make it), for a job that is about to make that many rings in
	 * its edits: the shape kept ready from now on. */
	static void reserveStorage (int32 channels, int32 frames, int32 blockFrames, int32 count);
	/** Gives back what a job's reservation left beyond the storage kept
	 * ready (the recorder's idle step: no job runs then). */
	static void trimReservedStorage ();
	/** Gives the storage kept ready back (the recorder's stop). */
	static void releaseReservedStorage ();
	static int32 countReservedStorage ();
	/** Zeros the samples and empties the log. */
	void clear ();
	/** Empties the log: nothing is readable until the next block. */
	void resetLog ();
	/** Copies samples and log of another ring of the same shape. */
	void copyFrom (const KpxRecordRing& other);

	bool hasRing () const { return samples != nullptr; }
	/** The frames of the first channel from at (where write said the next
	 * block goes) to that channel's end: what a fetch ahead of the next
	 * block may name without reaching past the channel (0 without a ring
	 * or a place in it). Writer's thread. */
	int32 framesBeforeEnd (const float* at) const
	{
		return samples && at >= samples && at < samples + frames ? int32 (samples + frames - at) : 0;
	}
	int32 getFrames () const { return frames; }
	int32 getChannels () const { return channels; }

	// ---- audio thread ----
	/** Writes one block that starts at an engine position. deviceLost > 0
	 * starts a new run after a dropout, afterRestart one after a restart of
	 * the device's stream (Run::afterRestart). Returns where the next block of
	 * the run goes in the first channel (for a fetch ahead of it; null
	 * without a ring). No allocation, no lock, no system call; does
	 * nothing without a ring. fetchAhead: the next block's lines (its
	 * samples and log entry) fetched now; a caller that fetches them
	 * itself before that block (a compact record step) leaves it. */
	const float* write (const float* const* buffers, int32 bufferCount, int32 blockFrames, int64 blockStart, int64 clockPosition,
	            int64 deviceLost, uint32 clockTie = 0, bool afterRestart = false, bool fetchAhead = true)
	{
		return writeBlock (buffers, bufferCount, blockFrames, blockStart, clockPosition, deviceLost, clockTie,
		                   afterRestart, fetchAhead, false);
	}
	/** write for a block whose buffers hold +0 throughout (an idle
	 * input's, a stereo recorder's that nothing fed). A block given for
	 * every channel of the ring marks its engine time as silent instead
	 * of copying it (read gives +0 there on every channel, bit for bit
	 * what the copy would have left): the run, the log and the write's
	 * answer as write's, its samples' lines neither written nor fetched
	 * ahead. Where every mark still holds a stretch the ring reaches (a
	 * signal that comes and goes more often than kSilenceMarks times in
	 * the ring's length), or the block has fewer buffers than the ring
	 * channels (the others keep their samples), the zeros are copied as
	 * write copies them. Audio thread, as write. */
	const float* writeSilence (const float* const* zeros, int32 bufferCount, int32 blockFrames, int64 blockStart,
	                           int64 clockPosition, int64 deviceLost, uint32 clockTie = 0, bool afterRestart = false,
	                           bool fetchAhead = true)
	{
		return writeBlock (zeros, bufferCount, blockFrames, blockStart, clockPosition, deviceLost, clockTie,
		                   afterRestart, fetchAhead, true);
	}
	/** Stretches of silence a ring holds as marks at once. */
	static constexpr int32 kSilenceMarks = 8;
	/** Blocks written as marks since the ring was made (writer's count,
	 * read anywhere). */
	int64 countMarkedBlocks () const { return markedBlocks.load (std::memory_order_relaxed); }

	// ---- readers (any thread, no lock) ----
	/** A consistent copy of the most recent entry; false when none can be had. */
	bool snapshot (BlockRecord& record) const;
	/** The range of the current run that is safe to read: up to the most
	 * recent block, excluding the first block of the run and the two oldest
	 * block slots of the ring (the writer may be overwriting those). */
	bool getRecordedRange (int64& start, int32& length) const;
	/** Engine position minus clock position at the start of the most recent
	 * block, and the clock's tie it holds under; false while the clock is
	 * not valid. */
	bool getPositionOffset (int64& offset, uint32& clockTie) const;
	/** The held run that contains position, else the first one after it;
	 * false when there is none. */
	bool findRun (int64 position, Run& run) const;
	/** An engine position reckoned from the most recent block's offset (a
	 * clock position plus getPositionOffset), moved onto the held run it
	 * falls in: the clock counts the frames the device lost, engine time
	 * does not, so a position before a run lies later by the frames lost
	 * before that run. Unchanged while the most recent run holds it. */
	int64 toHeldRunPosition (int64 position) const;
	/** Where the samples the ring holds without a break in its history
	 * begin, back from the most recent block but not before notBefore: the
	 * oldest held run's begin. Runs apart by a dropout of the running device
	 * or a jump of engine time (processing stood still for an edit) count
	 * as held, however long the break; a restart of the device's stream
	 * (Run::afterRestart) ends the history there, and a ring emptied (a
	 * mixdown, the engine or the recorder started anew) holds nothing from
	 * before. A ring that holds nothing (nothing written since it was made
	 * or emptied, or no record read while the writer rewrote it) answers
	 * kNothingHeld, past every position: a take placed from it gets no
	 * pre-record and starts at its punch-in. (It answered notBefore, which
	 * claimed the whole pre-record held.) Any thread, no lock. */
	int64 findHeldStart (int64 notBefore) const;
	static constexpr int64 kNothingHeld = std::numeric_limits<int64>::max ();
	/** Device frames lost right before the held runs that begin after from
	 * and at or before to: the frames a take from `from` to `to` holds as
	 * silence beyond the engine positions between them. */
	int64 countLostFrames (int64 from, int64 to) const;
	/** Copies frames from an engine position, interleaved with channelCount
	 * samples per frame; channel i comes from ring channel map[i] (i without
	 * a map). On failure the destination holds zeros, or is untouched when
	 * the failure was known before copying. */
	ReadResult read (int64 start, int32 frameCount, float* destination, int32 channelCount, const int32* map = nullptr) const;

	/** The ring index of an engine position. */
	int32 indexOf (int64 position) const;
	/** Fetches, for writing, the lines write reads and writes besides the
	 * samples and the log's next entry (which the write before fetched):
	 * the ring's shape, the writer's record and its counts. Hints only.
	 * Writer's thread. */
	/** The log entry the next block's write stores (for prefetchEntry).
	 * Writer's thread. */
	int32 nextEntry () const
	{
		const int32 current = currentEntry.load (std::memory_order_relaxed);
		return current == kLogEntries - 1 ? 0 : current + 1;
	}
	/** Fetches, for writing, the lines a block's write stores of the log
	 * entry (nextEntry, as the block before left it; a hint, any index in
	 * range names a line of the ring). Writer's thread. */
	void prefetchEntry (int32 entry) const
	{
		const char* const at = reinterpret_cast<const char*> (&log[entry & (kLogEntries - 1)]);
		__builtin_prefetch (at, 1);
		__builtin_prefetch (at + Entry::kBlockBytes - 1, 1);
	}
	void prefetchWriter () const
	{
		// The write's lines from the shape to the current run's end (see
		// the members): at most three.
		const char* const first = reinterpret_cast<const char*> (&samples);
		const char* const last = reinterpret_cast<const char*> (&writerRecord.runs[1]) - 1;
		__builtin_prefetch (first, 1);
		__builtin_prefetch (first + 64, 1);
		__builtin_prefetch (last, 1);
	}
	/** Runs the run log holds at most (0 without a ring). */
	int32 getRunLogSize () const { return runSlotCount; }
	/** The block size the run log was sized for. */
	int32 getRunLogBlock () const { return runLogBlock; }

private:
	/** Makes storage of the kept shape ready until count are (any thread but the audio threads). */
	static void fillReserve (int32 count);
	/** The shape kept ready becomes this one: true when it was another
	 * (its storage given back). Under the reserve's lock. */
	static bool keepShape (int64 bytes, int32 slots);
	/** Frees storage made ready ahead (its samples' bytes given). */
	static void freeStorage (void* samples, void* slots, int64 bytes);
	/** How many rings of the kept shape are kept ready. Under the reserve's lock. */
	static int32 keptCount ();
	const float* writeBlock (const float* const* buffers, int32 bufferCount, int32 blockFrames, int64 blockStart,
	                         int64 clockPosition, int64 deviceLost, uint32 clockTie, bool afterRestart, bool fetchAhead,
	                         bool silent)
	{
		// The rule, every block of a run after its first: it follows the
		// last one and fits before the ring's end (writeOn, lean); a new
		// run, a block across the end, the first block, the general way.
		const BlockRecord& record = writerRecord;
		if (deviceLost <= 0 && !afterRestart && blockFrames > 0 && record.runStart >= 0 &&
		    record.endPosition == blockStart && record.writeIndex + blockFrames <= frames && samples)
			return writeOn (buffers, bufferCount, blockFrames, clockPosition, clockTie, fetchAhead, silent);
		return writeAny (buffers, bufferCount, blockFrames, blockStart, clockPosition, deviceLost, clockTie,
		                 afterRestart, fetchAhead, silent);
	}

	struct Entry
	{
		// What every block's store writes (and storedRuns, which it reads)
		// in the first 56 bytes, at most two lines; the rest of the run
		// history behind, written when the runs change.
		std::atomic<uint32> sequence {0};
		std::atomic<int32> writeIndex {0};
		std::atomic<int32> blockFrames {0};
		/** The writer's note of the run history this entry holds (see store). */
		uint32 storedRuns = 0;
		std::atomic<int64> endPosition {0};
		std::atomic<int64> clockPosition {-1};
		std::atomic<uint32> clockTie {0};
		std::atomic<int64> runStart {-1};
		std::atomic<int64> runEnd[kRunHistory];
		std::atomic<int64> runBegin[kRunHistory];
		std::atomic<int64> runLost[kRunHistory];
		/** The bytes a block's store touches from the entry's start. */
		static constexpr size_t kBlockBytes = 56;

		Entry ();
		/** Stores a record; the run history only when the entry holds another
		 * one than runsGeneration (the current run's end always). */
		void store (const BlockRecord& record, uint32 runsGeneration);
		void load (BlockRecord& record) const;
	};

	/** A run that ended, published with a sequence: 2 n + 1 while the n-th
	 * finished run is written to the slot, 2 n + 2 once it is there. */
	struct RunSlot
	{
		std::atomic<uint64> sequence {0};
		std::atomic<int64> begin {-1};
		std::atomic<int64> end {-1};
		std::atomic<int64> lost {0};
	};

	/** Calls visit with the record's runs, then the run log's, newest first,
	 * until it answers false. */
	template <typename Visit>
	void visitRuns (const BlockRecord& record, Visit visit) const;
	/** visitRuns with every run once (the record's ended runs are in the
	 * run log too): each one visited begins before the one visited before. */
	template <typename Visit>
	void visitEachRun (const BlockRecord& record, Visit visit) const;
	/** A stretch [begin, end) of engine time the writer marked silent
	 * rather than writing its samples: the ring's memory there holds
	 * whatever it held, read as +0. Published with a sequence, odd while
	 * the stretch is replaced; the writer extends the newest one's end
	 * alone (a store with release, before the block's log entry). */
	struct SilenceMark
	{
		std::atomic<uint32> sequence {0};
		std::atomic<int64> begin {-1};
		std::atomic<int64> end {-1};

		/** Replaces the stretch (writer). */
		void set (int64 from, int64 to);
		/** A consistent copy; false when none can be had. */
		bool load (int64& from, int64& to) const;
	};
	/** The block [begin, end), written to `written` channels, as a mark of
	 * every channel: the newest mark extended when the block follows it,
	 * else a mark whose stretch the ring no longer reaches (or none)
	 * taken; false (the block is to be copied) when every mark is held or
	 * the block leaves some of the ring's channels unwritten. Called
	 * after writingEnd moved to end. Writer. */
	bool markSilence (int64 begin, int64 end, int32 written);
	/** A block written from position on after engine time went back:
	 * the marks end before it (writer). */
	void trimMarks (int64 position);
	/** The marked frames of a read of frameCount frames from start set to
	 * +0 in destination (interleaved, channelCount a frame); false when a
	 * mark could not be read consistently. */
	bool zeroMarked (int64 start, int32 frameCount, float* destination, int32 channelCount) const;

	/** The run n of the run log; false when its slot holds another one. */
	bool readSlot (uint64 n, Run& run) const;
	/** The held run that contains the position (inside), else the earliest
	 * one after it; false when there is none. The record's runs, then the run
	 * log searched by halves. */
	bool locateRun (const BlockRecord& record, int64 position, Run& run, bool& inside) const;

	// What every block's write reads and writes besides the samples and
	// the log entry, side by side in the ring's first 104 bytes (two
	// lines where the ring starts in a line's first 24 bytes, else three):
	// the shape, the writer's counts and the head and current run of its
	// record. Spread over the ring, they were five lines an input every
	// block.
	float* samples = nullptr;
	int32 frames = 0;
	int32 channels = 0;
	std::atomic<int32> currentEntry {0};
	/** Moves on whenever the run history changes other than the current
	 * run's end (writer's, like writerRecord). */
	uint32 runsGeneration = 1;
	/** Engine position the writer writes up to: set before a block's samples. */
	std::atomic<int64> writingEnd {0};
	/** The writer's own copy of the most recent entry: the audio thread
	 * builds the next entry from it without reading the log back. */
	BlockRecord writerRecord;
	/** The samples' block's size (KpxRingMemory). */
	int64 sampleBytes = 0;
	RunSlot* runSlots = nullptr;
	int32 runSlotCount = 0;
	int32 runLogBlock = kDefaultRunFrames;
	/** Runs finished since the ring was made (the writer's count), and the
	 * count at the last reset: older slots belong to an emptied log. */
	std::atomic<uint64> finishedRuns {0};
	std::atomic<uint64> runLogFloor {0};
	Entry log[kLogEntries];
	/** The mark the last block extended or took (-1: the last block was
	 * no mark). Writer. */
	int32 markCurrent = -1;
	std::atomic<int64> markedBlocks {0};
	/** The newest end of any mark (writer): a block from before it (engine
	 * time went back) trims them. */
	int64 marksEnd = -1;
	SilenceMark marks[kSilenceMarks];

	float* channel (int32 c) const { return samples + static_cast<int64> (c) * frames; }
	/** write's ways: a block that follows its run in one stretch, and any
	 * block. */
	const float* writeOn (const float* const* buffers, int32 bufferCount, int32 blockFrames, int64 clockPosition,
	                      uint32 clockTie, bool fetchAhead, bool silent);
	const float* writeAny (const float* const* buffers, int32 bufferCount, int32 blockFrames, int64 blockStart,
	                       int64 clockPosition, int64 deviceLost, uint32 clockTie, bool afterRestart, bool fetchAhead,
	                       bool silent);
	/** A block's entry into the log (the writer's record with the block's
	 * place, end and clock), and the fetches ahead for the next block;
	 * where the next block goes in the first channel. */
	const float* publishBlock (int32 current, int32 index, int32 blockFrames, int64 end, int64 clockPosition,
	                           uint32 clockTie, int32 n, bool fetchAhead);
	/** A run's lost frames and restart mark in one stored word (the entries'
	 * and slots' lost fields: their layout stays as it was). */
	static constexpr int64 kRestartMark = int64 (1) << 62;
	static int64 packLost (const Run& run) { return run.deviceLost | (run.afterRestart ? kRestartMark : 0); }
	static void unpackLost (int64 word, Run& run)
	{
		run.deviceLost = word & ~kRestartMark;
		run.afterRestart = (word & kRestartMark) != 0;
	}
};
