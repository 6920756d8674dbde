#include "engine/record/kpxrecordring.h"

#include "engine/record/kpxringmemory.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

// The reader copies samples the writer may be overwriting at that moment (a
// reader that came too late); it checks the writer's mark afterwards and
// throws such a copy away. The race checker is told to ignore those reads.
#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin (const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd (const char* file, int line);
#define VD_IGNORE_READS_BEGIN() AnnotateIgnoreReadsBegin (__FILE__, __LINE__)
#define VD_IGNORE_READS_END() AnnotateIgnoreReadsEnd (__FILE__, __LINE__)
#define VD_SAMPLE_FENCE(order)
#else
#define VD_IGNORE_READS_BEGIN()
#define VD_IGNORE_READS_END()
// Orders the writer's mark before its sample stores, and the reader's sample
// loads before its second look at the mark. The race checker models no
// fences; it ignores those sample loads instead (see above).
#define VD_SAMPLE_FENCE(order) std::atomic_thread_fence (order)
#endif

namespace
{
/** Tries before a snapshot gives up: the writer publishes once per block, so
 * a reader fails only when it is preempted again and again mid-copy. */
constexpr int32 kSnapshotTries = 1000;
/** The run log holds a run for every block the ring holds, and a few more:
 * the runs of the log entries' history and those the writer is ending. */
constexpr int32 kRunLogExtra = 8;
constexpr int32 kRunLogMin = 16;
} // namespace

//------------------------------------------------------------------------
// Entry
//------------------------------------------------------------------------

KpxRecordRing::Entry::Entry ()
{
	for (int32 i = 0; i < kRunHistory; i++)
	{
		runBegin[i].store (-1, std::memory_order_relaxed);
		runEnd[i].store (-1, std::memory_order_relaxed);
		runLost[i].store (0, std::memory_order_relaxed);
	}
}

void KpxRecordRing::Entry::store (const BlockRecord& record, uint32 runsGeneration)
{
	// Odd while the fields change. Each field is stored with release, so a
	// reader that sees a new field value also sees the odd count before it.
	// The run history mostly is what the entry held four blocks ago: only the
	// current run's end is new then.
	static_assert (offsetof (Entry, runEnd) + sizeof (runEnd[0]) <= kBlockBytes &&
	                   offsetof (Entry, storedRuns) < kBlockBytes,
	               "a block's store stays within the entry's first bytes");
	constexpr auto order = std::memory_order_release;
	uint32 s = sequence.load (std::memory_order_relaxed);
	sequence.store (s + 1, std::memory_order_relaxed);
	writeIndex.store (record.writeIndex, order);
	blockFrames.store (record.blockFrames, order);
	endPosition.store (record.endPosition, order);
	clockPosition.store (record.clockPosition, order);
	clockTie.store (record.clockTie, order);
	runStart.store (record.runStart, order);
	runEnd[0].store (record.runs[0].end, order);
	if (storedRuns != runsGeneration)
	{
		for (int32 i = 0; i < kRunHistory; i++)
		{
			runBegin[i].store (record.runs[i].begin, order);
			runEnd[i].store (record.runs[i].end, order);
			runLost[i].store (packLost (record.runs[i]), order);
		}
		storedRuns = runsGeneration;
	}
	sequence.store (s + 2, std::memory_order_release);
}

void KpxRecordRing::Entry::load (BlockRecord& record) const
{
	record.writeIndex = writeIndex.load (std::memory_order_acquire);
	record.blockFrames = blockFrames.load (std::memory_order_acquire);
	record.endPosition = endPosition.load (std::memory_order_acquire);
	record.clockPosition = clockPosition.load (std::memory_order_acquire);
	record.clockTie = clockTie.load (std::memory_order_acquire);
	record.runStart = runStart.load (std::memory_order_acquire);
	for (int32 i = 0; i < kRunHistory; i++)
	{
		record.runs[i].begin = runBegin[i].load (std::memory_order_acquire);
		record.runs[i].end = runEnd[i].load (std::memory_order_acquire);
		unpackLost (runLost[i].load (std::memory_order_acquire), record.runs[i]);
	}
}

//------------------------------------------------------------------------
// shape
//------------------------------------------------------------------------

KpxRecordRing::~KpxRecordRing ()
{
	release ();
}

namespace {

/** Ring storage made ready ahead, of one shape (KpxRecordRing::reserveStorage). */
struct ReservedStorage
{
	void* samples = nullptr;
	void* slots = nullptr;
};

std::mutex reserveLock;
std::vector<ReservedStorage> reservedStorage;
/** The shape allocated last: the bytes of its samples and its run slots. */
int64 reservedBytes = 0;
int32 reservedSlots = 0;
/** Whether reservedStorage holds more than the count kept ready, for a
 * look without the lock (set under it). */
std::atomic<bool> reservedExcess {false};

} // namespace

void KpxRecordRing::freeStorage (void* samples, void* slots, int64 bytes)
{
	KpxRingMemory::release (samples, bytes);
	delete[] static_cast<RunSlot*> (slots);
}

bool KpxRecordRing::keepShape (int64 bytes, int32 slots)
{
	if (bytes == reservedBytes && slots == reservedSlots)
		return false;
	for (const ReservedStorage& storage : reservedStorage)
		freeStorage (storage.samples, storage.slots, reservedBytes);
	reservedStorage.clear ();
	reservedExcess.store (false, std::memory_order_release);
	reservedBytes = bytes;
	reservedSlots = slots;
	return true;
}

bool KpxRecordRing::allocate (int32 channelCount, int32 frameCount, int32 blockFrames)
{
	release ();
	resetLog ();
	if (channelCount <= 0 || frameCount <= 0)
		return false;
	const int64 bytes = static_cast<int64> (channelCount) * frameCount * static_cast<int64> (sizeof (float));
	// Every block of a burst of late blocks is a run: sized from the block,
	// the log holds every run whose frames the ring still holds.
	const int32 block = std::max (blockFrames, 1);
	const int32 slots = std::max (frameCount / block + kRunLogExtra, kRunLogMin);
	bool ready = false;
	{
		// Storage made ready ahead: zeroed, its pages in, its log new.
		std::lock_guard<std::mutex> guard (reserveLock);
		if (!keepShape (bytes, slots) && !reservedStorage.empty ())
		{
			samples = static_cast<float*> (reservedStorage.back ().samples);
			runSlots = static_cast<RunSlot*> (reservedStorage.back ().slots);
			reservedStorage.pop_back ();
			ready = true;
		}
	}
	if (!ready)
	{
		// From the rings' large-page pool: see kpxringmemory.h.
		samples = static_cast<float*> (KpxRingMemory::acquire (bytes));
		if (!samples)
			return false;
		sampleBytes = bytes;
		runSlots = new (std::nothrow) RunSlot[size_t (slots)];
		if (!runSlots)
		{
			release ();
			return false;
		}
		std::memset (samples, 0, bytes);
	}
	sampleBytes = bytes;
	runSlotCount = slots;
	runLogBlock = block;
	channels = channelCount;
	frames = frameCount;
	return true;
}

int32 KpxRecordRing::keptCount ()
{
	// A minute of pre-record at 96 kHz is 26 MB a ring: one kept then.
	return reservedBytes > 0 ? int32 (std::clamp<int64> (kReservedBytes / reservedBytes, 1, kReservedRings)) : 0;
}

void KpxRecordRing::reserveStorage ()
{
	int32 count = 0;
	{
		std::lock_guard<std::mutex> guard (reserveLock);
		count = keptCount ();
	}
	fillReserve (count);
}

void KpxRecordRing::trimReservedStorage ()
{
	// Every idle step: nothing to trim, nothing but a look.
	if (!reservedExcess.load (std::memory_order_acquire))
		return;
	std::vector<ReservedStorage> trimmed;
	int64 bytes = 0;
	{
		std::lock_guard<std::mutex> guard (reserveLock);
		const size_t kept = size_t (keptCount ());
		while (reservedStorage.size () > kept)
		{
			trimmed.push_back (reservedStorage.back ());
			reservedStorage.pop_back ();
		}
		reservedExcess.store (false, std::memory_order_release);
		bytes = reservedBytes;
	}
	for (const ReservedStorage& storage : trimmed)
		freeStorage (storage.samples, storage.slots, bytes);
}

void KpxRecordRing::reserveStorage (int32 channelCount, int32 frameCount, int32 blockFrames, int32 count)
{
	if (channelCount <= 0 || frameCount <= 0 || count <= 0)
		return;
	const int64 bytes = static_cast<int64> (channelCount) * frameCount * static_cast<int64> (sizeof (float));
	const int32 slots = std::max (frameCount / std::max (blockFrames, 1) + kRunLogExtra, kRunLogMin);
	{
		std::lock_guard<std::mutex> guard (reserveLock);
		keepShape (bytes, slots);
	}
	fillReserve (count);
}

void KpxRecordRing::fillReserve (int32 count)
{
	for (;;)
	{
		int64 bytes = 0;
		int32 slots = 0;
		{
			std::lock_guard<std::mutex> guard (reserveLock);
			if (reservedBytes <= 0 || int32 (reservedStorage.size ()) >= count)
				return;
			bytes = reservedBytes;
			slots = reservedSlots;
		}
		// Made outside the lock: an allocation meanwhile makes its own.
		ReservedStorage storage;
		storage.samples = KpxRingMemory::acquire (bytes);
		storage.slots = new (std::nothrow) RunSlot[size_t (slots)];
		if (!storage.samples || !storage.slots)
		{
			freeStorage (storage.samples, storage.slots, bytes);
			return;
		}
		std::memset (storage.samples, 0, size_t (bytes));
		std::lock_guard<std::mutex> guard (reserveLock);
		if (bytes != reservedBytes || slots != reservedSlots || int32 (reservedStorage.size ()) >= count)
		{
			// Another shape came meanwhile (or another thread filled it).
			freeStorage (storage.samples, storage.slots, bytes);
			return;
		}
		reservedStorage.push_back (storage);
		if (int32 (reservedStorage.size ()) > keptCount ())
			reservedExcess.store (true, std::memory_order_release);
	}
}

void KpxRecordRing::releaseReservedStorage ()
{
	std::vector<ReservedStorage> released;
	int64 bytes = 0;
	{
		std::lock_guard<std::mutex> guard (reserveLock);
		released.swap (reservedStorage);
		reservedExcess.store (false, std::memory_order_release);
		bytes = reservedBytes;
		// No shape is known until the next ring: nothing is made ready for
		// a recorder that stopped.
		reservedBytes = 0;
		reservedSlots = 0;
	}
	for (const ReservedStorage& storage : released)
		freeStorage (storage.samples, storage.slots, bytes);
}

int32 KpxRecordRing::countReservedStorage ()
{
	std::lock_guard<std::mutex> guard (reserveLock);
	return int32 (reservedStorage.size ());
}

void KpxRecordRing::release ()
{
	KpxRingMemory::release (samples, sampleBytes);
	samples = nullptr;
	sampleBytes = 0;
	delete[] runSlots;
	runSlots = nullptr;
	runSlotCount = 0;
	channels = 0;
	frames = 0;
}

void KpxRecordRing::clear ()
{
	if (samples)
		std::memset (samples, 0, static_cast<size_t> (channels) * frames * sizeof (float));
	resetLog ();
}

void KpxRecordRing::resetLog ()
{
	BlockRecord empty;
	runsGeneration++;
	for (Entry& entry : log)
		entry.store (empty, runsGeneration);
	writerRecord = empty;
	currentEntry.store (0, std::memory_order_release);
	writingEnd.store (0, std::memory_order_release);
	runLogFloor.store (finishedRuns.load (std::memory_order_relaxed), std::memory_order_release);
	for (SilenceMark& mark : marks)
		mark.set (-1, -1);
	markCurrent = -1;
	marksEnd = -1;
}

void KpxRecordRing::copyFrom (const KpxRecordRing& other)
{
	if (!allocate (other.channels, other.frames, other.runLogBlock))
		return;
	std::memcpy (samples, other.samples, static_cast<size_t> (channels) * frames * sizeof (float));
	// The entries take the other ring's histories in full (a generation none
	// of them holds), and the next writes store theirs in full again.
	runsGeneration++;
	BlockRecord record;
	for (int32 i = 0; i < kLogEntries; i++)
	{
		other.log[i].load (record);
		log[i].store (record, runsGeneration);
	}
	runsGeneration++;
	currentEntry.store (other.currentEntry.load ());
	writingEnd.store (other.writingEnd.load ());
	log[currentEntry.load ()].load (writerRecord);
	// The run log as well, slot by slot (the same shape, so the same slots).
	for (int32 i = 0; i < runSlotCount && i < other.runSlotCount; i++)
	{
		runSlots[i].sequence.store (other.runSlots[i].sequence.load ());
		runSlots[i].begin.store (other.runSlots[i].begin.load ());
		runSlots[i].end.store (other.runSlots[i].end.load ());
		runSlots[i].lost.store (other.runSlots[i].lost.load ());
	}
	finishedRuns.store (other.finishedRuns.load ());
	runLogFloor.store (other.runLogFloor.load ());
	// The marks with the samples: what they cover is not in the samples.
	for (int32 i = 0; i < kSilenceMarks; i++)
	{
		int64 from = -1, to = -1;
		if (!other.marks[i].load (from, to))
			from = to = -1;
		marks[i].set (from, to);
	}
	markCurrent = other.markCurrent;
	marksEnd = other.marksEnd;
}

int32 KpxRecordRing::indexOf (int64 position) const
{
	if (frames <= 0)
		return 0;
	int64 index = position % frames;
	return static_cast<int32> (index < 0 ? index + frames : index);
}

//------------------------------------------------------------------------
// silence marks
//------------------------------------------------------------------------

void KpxRecordRing::SilenceMark::set (int64 from, int64 to)
{
	// As a log entry: odd while the fields change, each field stored with
	// release, so a reader that sees a new field also sees the odd count.
	const uint32 s = sequence.load (std::memory_order_relaxed);
	sequence.store (s + 1, std::memory_order_relaxed);
	begin.store (from, std::memory_order_release);
	end.store (to, std::memory_order_release);
	sequence.store (s + 2, std::memory_order_release);
}

bool KpxRecordRing::SilenceMark::load (int64& from, int64& to) const
{
	for (int32 tries = 0; tries < kSnapshotTries; tries++)
	{
		const uint32 before = sequence.load (std::memory_order_acquire);
		if (before & 1)
			continue;
		from = begin.load (std::memory_order_acquire);
		to = end.load (std::memory_order_acquire);
		if (sequence.load (std::memory_order_relaxed) == before)
			return true;
	}
	return false;
}

bool KpxRecordRing::markSilence (int64 blockStart, int64 blockEnd, int32 written)
{
	// Audio thread: plain stores, no wait. A mark stands for every channel
	// of its stretch: a block written to some channels of the ring alone
	// leaves the others' samples as they were, so it is copied.
	if (written != channels)
		return false;
	bool marked = false;
	if (markCurrent >= 0 && marks[markCurrent].end.load (std::memory_order_relaxed) == blockStart)
	{
		// The stretch goes on: its end alone moves (a reader sees the
		// old end or the new one, either true for what it may read).
		marks[markCurrent].end.store (blockEnd, std::memory_order_release);
		marked = true;
	}
	else
		for (int32 i = 0; i < kSilenceMarks && !marked; i++)
		{
			// A stretch whose every frame lies more than the ring's length
			// back from this block's end: a read of any of them is too late
			// (writingEnd is this block's end, stored before this), so the
			// mark is free.
			const int64 to = marks[i].end.load (std::memory_order_relaxed);
			if (to <= blockEnd - frames || to < 0)
			{
				marks[i].set (blockStart, blockEnd);
				markCurrent = i;
				marked = true;
			}
		}
	if (!marked)
	{
		markCurrent = -1;
		return false;
	}
	marksEnd = std::max (marksEnd, blockEnd);
	markedBlocks.store (markedBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	return true;
}

void KpxRecordRing::trimMarks (int64 position)
{
	for (SilenceMark& mark : marks)
	{
		const int64 from = mark.begin.load (std::memory_order_relaxed), to = mark.end.load (std::memory_order_relaxed);
		if (to > position)
			from < position ? mark.set (from, position) : mark.set (-1, -1);
	}
	marksEnd = position;
	markCurrent = -1;
}

bool KpxRecordRing::zeroMarked (int64 start, int32 frameCount, float* destination, int32 channelCount) const
{
	const int64 stop = start + frameCount;
	for (const SilenceMark& mark : marks)
	{
		int64 from = -1, to = -1;
		if (!mark.load (from, to))
			return false;
		from = std::max (from, start);
		to = std::min (to, stop);
		if (from < to)
			std::fill (destination + (from - start) * channelCount, destination + (to - start) * channelCount, 0.f);
	}
	return true;
}

//------------------------------------------------------------------------
// writer
//------------------------------------------------------------------------

const float* KpxRecordRing::writeOn (const float* const* buffers, int32 bufferCount, int32 blockFrames,
                                    int64 clockPosition, uint32 clockTie, bool fetchAhead, bool silent)
{
	// write's block where it follows the run in one stretch: the copy, the
	// run's new end, the entry. Audio thread: no allocation, no lock, no
	// system call.
	const int32 current = currentEntry.load (std::memory_order_relaxed);
	BlockRecord& record = writerRecord;
	const int64 end = record.endPosition + blockFrames;
	writingEnd.store (end, std::memory_order_relaxed);
	VD_SAMPLE_FENCE (std::memory_order_release);
	const int32 n = std::min (bufferCount, channels);
	// A mark of silence instead of the copy: no sample line written, none
	// fetched for the next block.
	const bool marked = silent && markSilence (record.endPosition, end, n);
	if (!marked)
	{
		const size_t bytes = sizeof (float) * static_cast<size_t> (blockFrames);
		float* at = samples + record.writeIndex;
		for (int32 c = 0; c < n; c++, at += frames)
			std::memcpy (at, buffers[c], bytes);
		markCurrent = -1;
	}
	const int32 index = record.writeIndex + blockFrames == frames ? 0 : record.writeIndex + blockFrames;
	record.runs[0].end = end;
	return publishBlock (current, index, blockFrames, end, clockPosition, clockTie, marked ? 0 : n, fetchAhead);
}

const float* KpxRecordRing::publishBlock (int32 current, int32 index, int32 blockFrames, int64 end,
                                         int64 clockPosition, uint32 clockTie, int32 n, bool fetchAhead)
{
	BlockRecord& record = writerRecord;
	record.writeIndex = index;
	record.blockFrames = blockFrames;
	record.endPosition = end;
	record.clockPosition = clockPosition;
	record.clockTie = clockTie;
	const int32 next = current == kLogEntries - 1 ? 0 : current + 1;
	log[next].store (record, runsGeneration);
	currentEntry.store (next, std::memory_order_release);
	if (!fetchAhead)
		return channel (0) + index;

	// The next block of a contiguous run goes right after this one: its lines
	// are fetched for writing now, so that block finds them in the cache
	// rather than waiting for memory (the other rings' writes come between).
	const int32 following = std::min (blockFrames, frames - index);
	for (int32 c = 0; c < n; c++)
	{
		const char* line = reinterpret_cast<const char*> (channel (c) + index);
		for (int32 offsetBytes = 0; offsetBytes < following * 4; offsetBytes += 64)
			__builtin_prefetch (line + offsetBytes, 1, 3);
	}
	// The next entry's lines its block's store touches (kBlockBytes from
	// its start may cross into a second line).
	const char* const entry = reinterpret_cast<const char*> (&log[next == kLogEntries - 1 ? 0 : next + 1]);
	__builtin_prefetch (entry, 1, 3);
	__builtin_prefetch (entry + Entry::kBlockBytes - 1, 1, 3);
	return channel (0) + index;
}

const float* KpxRecordRing::writeAny (const float* const* buffers, int32 bufferCount, int32 blockFrames,
                                     int64 blockStart, int64 clockPosition, int64 deviceLost, uint32 clockTie,
                                     bool afterRestart, bool fetchAhead, bool silent)
{
	if (!samples || blockFrames <= 0)
		return nullptr;
	const int32 current = currentEntry.load (std::memory_order_relaxed);
	BlockRecord& record = writerRecord;
	const int64 end = blockStart + blockFrames;

	// Tell readers how far the ring is about to be overwritten, then write.
	writingEnd.store (end, std::memory_order_relaxed);
	VD_SAMPLE_FENCE (std::memory_order_release);
	const int32 n = std::min (bufferCount, channels);
	// A block that follows the last one starts where it ended (no division).
	const bool follows = record.runStart >= 0 && record.endPosition == blockStart;
	int32 index = follows ? record.writeIndex : indexOf (blockStart);
	// Engine time gone back over marked frames: this block's own frames
	// are its own, whatever the marks said of their times before.
	if (blockStart < marksEnd)
		trimMarks (blockStart);
	const bool marked = silent && markSilence (blockStart, end, n);
	if (marked)
		index = int32 ((int64 (index) + blockFrames) % frames);
	else if (index + blockFrames <= frames)
	{
		// The rule: the block in one stretch of every channel (a block
		// across the ring's end is split below).
		const size_t bytes = sizeof (float) * static_cast<size_t> (blockFrames);
		float* at = samples + index;
		for (int32 c = 0; c < n; c++, at += frames)
			std::memcpy (at, buffers[c], bytes);
		index = index + blockFrames == frames ? 0 : index + blockFrames;
	}
	else
		for (int32 offset = 0; offset < blockFrames;)
		{
			const int32 count = std::min (frames - index, blockFrames - offset);
			for (int32 c = 0; c < n; c++)
				std::memcpy (channel (c) + index, buffers[c] + offset, sizeof (float) * static_cast<size_t> (count));
			offset += count;
			index = index + count == frames ? 0 : index + count;
		}
	if (!marked)
		markCurrent = -1;

	if (!follows || deviceLost > 0 || afterRestart)
	{
		runsGeneration++;
		if (record.runStart < 0)
			for (Run& run : record.runs)
				run = Run ();
		else if (record.runs[0].begin >= 0 && runSlotCount > 0)
		{
			// The run that ends goes into the run log (plain stores, no wait).
			const uint64 n = finishedRuns.load (std::memory_order_relaxed);
			RunSlot& slot = runSlots[n % uint64 (runSlotCount)];
			slot.sequence.store (2 * n + 1, std::memory_order_relaxed);
			slot.begin.store (record.runs[0].begin, std::memory_order_release);
			slot.end.store (record.runs[0].end, std::memory_order_release);
			slot.lost.store (packLost (record.runs[0]), std::memory_order_release);
			slot.sequence.store (2 * n + 2, std::memory_order_release);
			finishedRuns.store (n + 1, std::memory_order_release);
		}
		for (int32 i = kRunHistory - 1; i > 0; i--)
			record.runs[i] = record.runs[i - 1];
		record.runs[0] = Run {blockStart, end, std::max<int64> (deviceLost, 0), afterRestart};
		record.runStart = end;
	}
	else
		record.runs[0].end = end;
	return publishBlock (current, index, blockFrames, end, clockPosition, clockTie, marked ? 0 : n, fetchAhead);
}

//------------------------------------------------------------------------
// readers
//------------------------------------------------------------------------

bool KpxRecordRing::snapshot (BlockRecord& record) const
{
	for (int32 tries = 0; tries < kSnapshotTries; tries++)
	{
		const Entry& entry = log[currentEntry.load (std::memory_order_acquire)];
		const uint32 before = entry.sequence.load (std::memory_order_acquire);
		if (before & 1)
			continue;
		entry.load (record);
		if (entry.sequence.load (std::memory_order_relaxed) == before)
			return true;
	}
	return false;
}

bool KpxRecordRing::getRecordedRange (int64& start, int32& length) const
{
	BlockRecord record;
	if (!snapshot (record) || record.runStart < 0)
		return false;
	const int32 margin = 2 * record.blockFrames;
	start = record.endPosition + margin - frames;
	length = frames - margin;
	if (record.runStart > 0 && start < record.runStart)
	{
		length -= static_cast<int32> (record.runStart - start);
		start = record.runStart;
	}
	return true;
}

bool KpxRecordRing::getPositionOffset (int64& offset, uint32& clockTie) const
{
	BlockRecord record;
	if (!snapshot (record) || record.clockPosition < 0)
		return false;
	offset = record.endPosition - (record.clockPosition + record.blockFrames);
	clockTie = record.clockTie;
	return true;
}

template <typename Visit>
void KpxRecordRing::visitRuns (const BlockRecord& record, Visit visit) const
{
	for (const Run& r : record.runs) // newest first
	{
		if (r.begin < 0)
			return; // an emptied log: nothing older either
		if (!visit (r))
			return;
	}
	// Older runs from the run log, newest first, while their slots still hold
	// them (a slot the writer reuses meanwhile ends the walk).
	const uint64 finished = finishedRuns.load (std::memory_order_acquire);
	const uint64 floor = runLogFloor.load (std::memory_order_acquire);
	const uint64 count = runSlotCount > 0 ? std::min<uint64> (finished - std::min (floor, finished), uint64 (runSlotCount)) : 0;
	for (uint64 k = 1; k <= count; k++)
	{
		const uint64 n = finished - k;
		const RunSlot& slot = runSlots[n % uint64 (runSlotCount)];
		if (slot.sequence.load (std::memory_order_acquire) != 2 * n + 2)
			return;
		Run r {slot.begin.load (std::memory_order_acquire), slot.end.load (std::memory_order_acquire)};
		unpackLost (slot.lost.load (std::memory_order_acquire), r);
		if (slot.sequence.load (std::memory_order_acquire) != 2 * n + 2)
			return;
		if (!visit (r))
			return;
	}
}

template <typename Visit>
void KpxRecordRing::visitEachRun (const BlockRecord& record, Visit visit) const
{
	int64 after = std::numeric_limits<int64>::max ();
	visitRuns (record, [&] (const Run& r) {
		if (r.begin >= after)
			return true; // the record's run again, from the run log
		after = r.begin;
		return visit (r);
	});
}

bool KpxRecordRing::readSlot (uint64 n, Run& run) const
{
	const RunSlot& slot = runSlots[n % uint64 (runSlotCount)];
	if (slot.sequence.load (std::memory_order_acquire) != 2 * n + 2)
		return false;
	run = Run {slot.begin.load (std::memory_order_acquire), slot.end.load (std::memory_order_acquire)};
	unpackLost (slot.lost.load (std::memory_order_acquire), run);
	return slot.sequence.load (std::memory_order_acquire) == 2 * n + 2;
}

bool KpxRecordRing::locateRun (const BlockRecord& record, int64 position, Run& run, bool& inside) const
{
	inside = false;
	bool found = false;
	int32 held = 0;
	for (const Run& r : record.runs) // newest first
	{
		if (r.begin < 0)
			return found; // an emptied log: nothing older either
		held++;
		if (r.begin <= position)
		{
			if (position < r.end)
			{
				run = r;
				inside = true;
				return true;
			}
			return found; // a gap after r: the run after it (if any) is next
		}
		run = r; // the earliest run after the position so far
		found = true;
	}
	if (held < kRunHistory || runSlotCount <= 0)
		return found;
	// Older runs from the run log. Runs finish in engine-time order, so the
	// slots are searched by halves for the last run that begins at or before
	// the position (a burst leaves thousands of runs; walking them one by one
	// for every read made a writer behind it quadratic). A slot the writer
	// reused meanwhile holds a newer run than its number: older ones count as
	// gone.
	const uint64 finished = finishedRuns.load (std::memory_order_acquire);
	const uint64 floor = std::min (runLogFloor.load (std::memory_order_acquire), finished);
	uint64 lo = finished - std::min<uint64> (finished - floor, uint64 (runSlotCount));
	uint64 hi = finished;
	bool haveBest = false;
	Run best;
	while (lo < hi)
	{
		const uint64 mid = lo + (hi - lo) / 2;
		Run r;
		if (!readSlot (mid, r))
			lo = mid + 1;
		else if (r.begin <= position)
		{
			best = r;
			haveBest = true;
			lo = mid + 1;
		}
		else
			hi = mid;
	}
	if (haveBest && position < best.end)
	{
		run = best;
		inside = true;
		return true;
	}
	// lo is the first run that begins after the position (the record's runs
	// when every slot lies before it).
	if (Run after; lo < finished && readSlot (lo, after) && after.begin > position)
	{
		if (!found || after.begin < run.begin)
			run = after;
		return true;
	}
	return found;
}

bool KpxRecordRing::findRun (int64 position, Run& run) const
{
	BlockRecord record;
	if (!snapshot (record))
		return false;
	bool inside = false;
	return locateRun (record, position, run, inside);
}

int64 KpxRecordRing::toHeldRunPosition (int64 position) const
{
	BlockRecord record;
	if (!snapshot (record))
		return position;
	// Newest run first: each run that begins after the position lies behind
	// the frames lost before it, under the offset of the run before.
	visitEachRun (record, [&] (const Run& r) {
		if (position >= r.begin)
			return false;
		position += r.deviceLost;
		return true;
	});
	return position;
}

int64 KpxRecordRing::findHeldStart (int64 notBefore) const
{
	BlockRecord record;
	if (!snapshot (record) || record.runStart < 0)
		return kNothingHeld;
	int64 start = record.endPosition;
	Run newer;
	visitEachRun (record, [&] (const Run& r) {
		// The break between this run and the one after it is crossed unless
		// the device layer started the stream again there: its cause, told
		// by the layer, not its length (a running device's long dropout is
		// silence of its length, a restart's stop no part of the input's
		// history).
		if (newer.begin >= 0 && newer.afterRestart)
			return false;
		start = std::min (start, r.begin);
		newer = r;
		return r.begin > notBefore;
	});
	return std::max (start, notBefore);
}

int64 KpxRecordRing::countLostFrames (int64 from, int64 to) const
{
	BlockRecord record;
	if (!snapshot (record) || record.runStart < 0)
		return 0;
	int64 lost = 0;
	visitEachRun (record, [&] (const Run& r) {
		if (r.begin <= from)
			return false;
		if (r.begin <= to)
			lost += r.deviceLost;
		return true;
	});
	return lost;
}

KpxRecordRing::ReadResult KpxRecordRing::read (int64 start, int32 frameCount, float* destination, int32 channelCount,
                                               const int32* map) const
{
	if (!samples || frameCount < 0 || channelCount < 0)
		return kReadNoData;
	for (int32 i = 0; map && i < channelCount; i++)
		if (map[i] < 0 || map[i] >= channels)
			return kReadNoData;
	if (!map && channelCount > channels)
		return kReadNoData;
	BlockRecord record;
	if (!snapshot (record) || record.runStart < 0)
		return kReadNoData;
	const int64 end = start + frameCount;
	if (end > record.endPosition)
		return kReadNotYet;
	if (start < writingEnd.load (std::memory_order_acquire) - frames)
		return kReadTooLate;
	Run run;
	bool inside = false;
	if (!locateRun (record, start, run, inside) || !inside || end > run.end)
		return kReadGap;
	if (frameCount == 0 || channelCount == 0)
		return kReadOk;

	VD_IGNORE_READS_BEGIN ();
	// At most two stretches of the ring (it wraps once); a mono read is two
	// plain copies.
	const int32 first = indexOf (start);
	const int32 before = std::min (frameCount, frames - first);
	for (int32 i = 0; i < channelCount; i++)
	{
		const float* source = channel (map ? map[i] : i);
		if (channelCount == 1)
		{
			std::memcpy (destination, source + first, sizeof (float) * size_t (before));
			std::memcpy (destination + before, source, sizeof (float) * size_t (frameCount - before));
			continue;
		}
		float* out = destination + i;
		for (int32 k = 0; k < before; k++, out += channelCount)
			*out = source[first + k];
		for (int32 k = 0; k < frameCount - before; k++, out += channelCount)
			*out = source[k];
	}
	VD_IGNORE_READS_END ();
	// Frames marked silent hold what the ring held before: +0 in their
	// place. The marks are read after the copy: one taken for a stretch
	// the ring no longer reaches moved writingEnd first (checked below).
	const bool marksRead = zeroMarked (start, frameCount, destination, channelCount);

	// Copies made while the writer reached these frames are thrown away.
	VD_SAMPLE_FENCE (std::memory_order_acquire);
	if (!marksRead || start < writingEnd.load (std::memory_order_relaxed) - frames)
	{
		std::fill (destination, destination + static_cast<int64> (frameCount) * channelCount, 0.f);
		return kReadTooLate;
	}
	return kReadOk;
}

#undef VD_IGNORE_READS_BEGIN
#undef VD_IGNORE_READS_END
#undef VD_SAMPLE_FENCE
