#include "engine/record/kpxtimebuffer.h"

#include "engine/signal/kpxresample.h"

#include "core/alignedalloc.h"
#include "core/fthread.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace {

std::atomic<bool> sCrossfadeOnReload {true};
std::atomic<int32> sLeakedRings {0};

/** Ring memory made ready ahead (KPXTimeBuffer::reserveStorage): blocks
 * of one size, every page in. */
struct ReservedRings
{
	std::mutex lock;
	int64 bytes = 0;
	std::vector<void*> blocks;
	int64 taken = 0;
};

ReservedRings& reservedRings ()
{
	static ReservedRings* rings = new ReservedRings; // outlives every buffer
	return *rings;
}

/** The bytes of a ring of that shape (each channel's line on whole cache
 * lines, the guard frames after it); 0 where none is made. */
int64 ringBytes (int32 channels, int32 frames, int64* stride = nullptr)
{
	constexpr int64 kLineFloats = 64 / int64 (sizeof (float));
	const int64 line = (int64 (frames) + KPXTimeBuffer::kGuardFrames + kLineFloats - 1) / kLineFloats * kLineFloats;
	if (stride)
		*stride = line;
	const int64 bytes = int64 (channels) * line * int64 (sizeof (float));
	return channels > 0 && frames > 0 && bytes <= std::numeric_limits<int32>::max () ? bytes : 0;
}

/** A reserved block of that size, or null. */
void* takeReservedRing (int64 bytes)
{
	ReservedRings& rings = reservedRings ();
	std::lock_guard<std::mutex> guard (rings.lock);
	if (rings.bytes != bytes || rings.blocks.empty ())
		return nullptr;
	void* block = rings.blocks.back ();
	rings.blocks.pop_back ();
	rings.taken++;
	return block;
}

/** How long setup waits for a reader to leave the old ring (ms). A read
 * takes microseconds; a reader that is not out after this stalled. */
constexpr int64 kRetireWaitMs = 1000;

inline int32 wrapIndex (int64 index, int32 frames)
{
	if (index < 0)
		index += frames;
	else if (index >= frames)
		index -= frames;
	return static_cast<int32> (index);
}

/** Names the cache lines of frames [from, from + count) for reading (at
 * most 2,048 frames; a hint only: no fault, no system call). Audio thread. */
inline void prefetchFrames (const float* from, int32 count)
{
	constexpr int32 kLineFrames = 64 / int32 (sizeof (float));
	count = std::min (count, 2048);
	for (int32 f = 0; f < count; f += kLineFrames)
		__builtin_prefetch (from + f, 0, 3);
}

/** A ring range piece [begin, end) that does not wrap. */
struct Piece
{
	int32 begin = 0;
	int32 end = 0;
	bool empty () const { return end <= begin; }
	void clear () { begin = end = 0; }
};

/** Removes n from o: what is left of o (a piece strictly inside o keeps only
 * o's part before it). */
void removePiece (Piece& o, const Piece& n)
{
	if (o.empty () || n.empty () || n.end <= o.begin || n.begin >= o.end)
		return;
	if (n.begin <= o.begin && n.end >= o.end)
		o.clear ();
	else if (n.begin > o.begin)
		o.end = n.begin; // inside, or over o's end: o keeps its part before n
	else
		o.begin = n.end; // over o's start
}

void splitRange (const KPXTimeBuffer::Slot& s, int32 frames, Piece& upper, Piece& lower)
{
	if (s.isLinear ())
	{
		upper = {s.ringStart, s.ringEnd};
		lower.clear ();
	}
	else
	{
		upper = {s.ringStart, frames};
		lower = {0, s.ringEnd};
	}
}

/** What of a slot stays readable while the ring range [index, index +
 * frames) is written: the slot's offsets the range covers go; of what is
 * left, the run that holds the reader's index stays (else the longer). */
KPXTimeBuffer::Slot withdrawnSlot (const KPXTimeBuffer::Slot& slot, int32 index, int32 frames, int32 readerIndex,
                                   int32 ringFrames)
{
	const int64 length = slot.length ();
	if (slot.isEmpty () || frames <= 0 || ringFrames <= 0 || length > ringFrames)
		return slot;
	const int64 n = std::min<int64> (frames, ringFrames);
	auto offsetOf = [&] (int64 ringIndex) {
		int64 d = (ringIndex - slot.ringStart) % ringFrames;
		return d < 0 ? d + ringFrames : d;
	};
	// The written offsets: [d, d + n) and, when that runs past the ring's
	// end, [0, d + n - ringFrames) from the slot's start.
	const int64 d = offsetOf (index);
	const int64 head = std::clamp<int64> (d + n - ringFrames, 0, length);
	const int64 bBegin = std::min (d, length), bEnd = std::min (d + n, length);
	struct Run
	{
		int64 begin, end;
	};
	Run runs[2] = {{head, bBegin}, {std::max (head, bEnd), length}};
	const int64 reader = offsetOf (readerIndex);
	const Run* pick = nullptr;
	for (const Run& run : runs)
		if (run.begin < run.end && run.begin <= reader && reader < run.end)
			pick = &run;
	if (!pick)
		pick = runs[1].end - runs[1].begin >= runs[0].end - runs[0].begin ? &runs[1] : &runs[0];
	KPXTimeBuffer::Slot result = slot;
	result.fadeRemaining = result.fadeLength = 0;
	if (pick->begin >= pick->end)
	{
		result.end = result.start;
		result.ringEnd = result.ringStart;
		return result;
	}
	if (pick->begin == 0 && pick->end == length)
		return slot;
	result.start = slot.start + pick->begin;
	result.end = slot.start + pick->end;
	const int64 ringStart = (slot.ringStart + pick->begin) % ringFrames;
	const int64 ringEnd = ringStart + (pick->end - pick->begin);
	result.ringStart = static_cast<int32> (ringStart);
	result.ringEnd = static_cast<int32> (ringEnd > ringFrames ? ringEnd - ringFrames : ringEnd);
	return result;
}

} // namespace

struct KPXTimeBuffer::Ring
{
	// What a read looks at first (the shape, the silence map, the first
	// channels) lies in the first line.
	int32 frames = 0;
	int32 channels = 0;
	/** The silence map: bit k of word k / 64 set while every sample of ring
	 * frames [k * kSilentChunkFrames, (k + 1) * kSilentChunkFrames) (the last
	 * chunk ends at the ring's end) is +0 on every channel (all bits clear,
	 * as a loader's silence is: a copy of it is a clear). Writers
	 * clear a chunk's bit before they write into it and set it after a load
	 * that left it zeros; the crossfade (the reader's only write) clears it.
	 * A set bit read with acquire covers the chunk's samples as the set
	 * left them, and a reader's own frames inside the slot it holds are not
	 * written while it holds it: a bit seen set is true for them. */
	std::atomic<uint64>* silence = nullptr;
	int32 silenceWords = 0;
	float* channel[kMaxChannels] = {};
	float* memory = nullptr;

	/** The chunks [first, last] as masks of their words: f (word, mask). */
	template <typename F>
	void forChunks (int32 index, int32 count, F&& f) const
	{
		if (count <= 0 || !silence)
			return;
		const int32 first = index / kSilentChunkFrames;
		const int32 last = (index + count - 1) / kSilentChunkFrames;
		for (int32 w = first >> 6; w <= last >> 6; w++)
		{
			uint64 mask = ~uint64 (0);
			if (w == first >> 6)
				mask &= ~uint64 (0) << (first & 63);
			if (w == last >> 6)
				mask &= ~uint64 (0) >> (63 - (last & 63));
			f (silence[w], mask);
		}
	}
	/** Ring frames [index, index + count), not wrapping, held as silence. */
	bool isSilent (int32 index, int32 count) const
	{
		if (!silence)
			return false;
		if (count <= 0)
			return true;
		const int32 first = index / kSilentChunkFrames;
		const int32 last = (index + count - 1) / kSilentChunkFrames;
		if (first >> 6 == last >> 6)
		{
			// Chunks of one word (every block but one in 64 of a ring's
			// chunks): one load, no walk.
			const uint64 mask = (~uint64 (0) << (first & 63)) & (~uint64 (0) >> (63 - (last & 63)));
			return (silence[first >> 6].load (std::memory_order_acquire) & mask) == mask;
		}
		bool all = true;
		forChunks (index, count, [&all] (std::atomic<uint64>& word, uint64 mask) {
			all = all && (word.load (std::memory_order_acquire) & mask) == mask;
		});
		return all;
	}
	/** Before a write into ring frames [index, index + count): the chunks
	 * it touches are no longer known silent. */
	void forgetSilence (int32 index, int32 count) const
	{
		forChunks (index, count, [] (std::atomic<uint64>& word, uint64 mask) {
			if (word.load (std::memory_order_relaxed) & mask)
				word.fetch_and (~mask, std::memory_order_release);
		});
	}
	/** After a load into ring frames [index, index + count): each chunk it
	 * touched whose samples are all +0 now (the whole chunk, every
	 * channel) is marked. Writers, lock held; no fade runs meanwhile, so
	 * nobody writes the chunk's other frames. */
	void noteSilence (int32 index, int32 count) const
	{
		if (count <= 0 || !silence)
			return;
		const int32 first = index / kSilentChunkFrames;
		const int32 last = (index + count - 1) / kSilentChunkFrames;
		for (int32 k = first; k <= last; k++)
		{
			const int32 begin = k * kSilentChunkFrames;
			const int32 end = std::min (frames, begin + kSilentChunkFrames);
			uint32 any = 0;
			for (int32 c = 0; c < channels; c++)
				for (int32 i = begin; i < end; i++)
				{
					uint32 bits;
					std::memcpy (&bits, channel[c] + i, sizeof bits);
					any |= bits;
				}
			if (any == 0)
				silence[k >> 6].fetch_or (uint64 (1) << (k & 63), std::memory_order_release);
		}
	}
};

int64 KPXTimeBuffer::Slot::positionOf (int32 index) const
{
	if (index >= ringStart)
		return start + (index - ringStart);
	if (!isLinear () && index <= ringEnd)
		return end - (ringEnd - index);
	return -1;
}

KPXTimeBuffer::KPXTimeBuffer (IAudioLoader* loader) : loader (loader) {}

KPXTimeBuffer::~KPXTimeBuffer ()
{
	setup (0, 0);
}

void KPXTimeBuffer::setCrossfadeOnReload (bool on)
{
	sCrossfadeOnReload.store (on, std::memory_order_relaxed);
}

bool KPXTimeBuffer::isCrossfadeOnReload ()
{
	return sCrossfadeOnReload.load (std::memory_order_relaxed);
}

void KPXTimeBuffer::reserveStorage (int32 channels, int32 frames, int32 count)
{
	const int64 bytes = ringBytes (std::min (channels, kMaxChannels), frames);
	if (bytes <= 0 || count <= 0)
		return;
	count = int32 (std::min<int64> (count, kReservedBytesLimit / bytes));
	ReservedRings& rings = reservedRings ();
	std::vector<void*> dropped;
	int32 missing = 0;
	{
		std::lock_guard<std::mutex> guard (rings.lock);
		if (rings.bytes != bytes)
		{
			// Another shape: what was kept goes.
			dropped.swap (rings.blocks);
			rings.bytes = bytes;
		}
		missing = count - int32 (rings.blocks.size ());
	}
	for (void* block : dropped)
		alignedFree (block);
	// Made outside the lock, every page written (the kernel's zeroing of a
	// fresh page paid now, not in the stop that takes the block).
	std::vector<void*> made;
	for (int32 i = 0; i < missing; i++)
	{
		void* block = nullptr;
		try
		{
			block = alignedAlloc (static_cast<int32> (bytes), 64);
		}
		catch (const std::bad_alloc&)
		{
			break;
		}
		std::memset (block, 0, size_t (bytes));
		made.push_back (block);
	}
	std::vector<void*> spare;
	{
		// Another shape asked for meanwhile, or another thread's filled it.
		std::lock_guard<std::mutex> guard (rings.lock);
		for (void* block : made)
			(rings.bytes == bytes && int32 (rings.blocks.size ()) < count ? rings.blocks : spare).push_back (block);
	}
	for (void* block : spare)
		alignedFree (block);
}

void KPXTimeBuffer::releaseReservedStorage ()
{
	ReservedRings& rings = reservedRings ();
	std::vector<void*> released;
	{
		std::lock_guard<std::mutex> guard (rings.lock);
		released.swap (rings.blocks);
	}
	for (void* block : released)
		alignedFree (block);
}

int32 KPXTimeBuffer::countReservedStorage ()
{
	ReservedRings& rings = reservedRings ();
	std::lock_guard<std::mutex> guard (rings.lock);
	return int32 (rings.blocks.size ());
}

int64 KPXTimeBuffer::countReservedTaken ()
{
	ReservedRings& rings = reservedRings ();
	std::lock_guard<std::mutex> guard (rings.lock);
	return rings.taken;
}

int32 KPXTimeBuffer::countLeakedRings ()
{
	return sLeakedRings.load (std::memory_order_relaxed);
}

//------------------------------------------------------------------------
// Slots

bool KPXTimeBuffer::loadSlot (int32 index, Slot& slot) const
{
	// A sequence lock without fences: every field is loaded with acquire, so
	// a field written by a writer that has begun again makes the second
	// look at the counter see that writer's odd mark.
	const SharedSlot& s = slots[index];
	uint32 before = s.sequence.load (std::memory_order_acquire);
	if (before & 1)
		return false;
	slot.start = s.start.load (std::memory_order_acquire);
	slot.end = s.end.load (std::memory_order_acquire);
	slot.ringStart = s.ringStart.load (std::memory_order_acquire);
	slot.ringEnd = s.ringEnd.load (std::memory_order_acquire);
	slot.fadeRemaining = s.fadeRemaining.load (std::memory_order_acquire);
	slot.fadeLength = s.fadeLength.load (std::memory_order_acquire);
	return s.sequence.load (std::memory_order_relaxed) == before;
}

void KPXTimeBuffer::storeSlot (int32 index, const Slot& slot)
{
	// The odd mark is a read-modify-write with acquire: no field store moves
	// before it; each field is stored with release, so it carries the mark.
	SharedSlot& s = slots[index];
	uint32 sequence = s.sequence.fetch_add (1, std::memory_order_acq_rel);
	s.start.store (slot.start, std::memory_order_release);
	s.end.store (slot.end, std::memory_order_release);
	s.ringStart.store (slot.ringStart, std::memory_order_release);
	s.ringEnd.store (slot.ringEnd, std::memory_order_release);
	s.fadeRemaining.store (slot.fadeRemaining, std::memory_order_release);
	s.fadeLength.store (slot.fadeLength, std::memory_order_release);
	s.sequence.store (sequence + 2, std::memory_order_release);
}

void KPXTimeBuffer::noteRemap (const Slot& current, const Slot& slot)
{
	// A lease holds frames from its start on at their ring places: a slot
	// that keeps them all (the same mapping, its end no earlier, its start
	// no later than the lease's, no crossfade) changes nothing it relies on.
	const int64 from = leaseFrom.load (std::memory_order_seq_cst);
	const int32 frames = ringFrames.load (std::memory_order_relaxed);
	const bool sameMapping =
	    frames > 0 && !current.isEmpty () && !slot.isEmpty () &&
	    (int64 (slot.ringStart) - int64 (current.ringStart) - (slot.start - current.start)) % frames == 0;
	if (!sameMapping || slot.end < current.end || slot.start > from || slot.fadeRemaining > 0)
	{
		// The buffer's count first: a reader that sees every buffer's count
		// move then sees this one's.
		remaps.fetch_add (1, std::memory_order_seq_cst);
		sEveryRemap.fetch_add (1, std::memory_order_seq_cst);
	}
}

void KPXTimeBuffer::publish (const Slot& slot)
{
	const int32 index = currentSlot.load (std::memory_order_relaxed);
	Slot current;
	if (!loadSlot (index, current))
		current = Slot ();
	// Before the slot is seen: a reader that skips a block on its lease
	// after this publish sees the remap. After it too: a lease taken while
	// the slot was stored gives its start before its last look at the
	// count of publishes, which then moved, or this second look sees it.
	noteRemap (current, slot);
	int32 next = (index + 1) % kSlotCount;
	storeSlot (next, slot);
	// Sequentially consistent for the withdrawal's wait on the readers.
	currentSlot.store (next, std::memory_order_seq_cst);
	// Before any wait on the readers: a direct read counted in after that
	// wait's look sees the count moved (all three sequentially consistent).
	publishes.fetch_add (1, std::memory_order_seq_cst);
	noteRemap (current, slot);
}

bool KPXTimeBuffer::leaseSilence (int64 from, int32 frames, SilenceLease& lease)
{
	// Audio thread, the ring held by the direct read of [from, from +
	// frames) just made (cursor: its slot's end, the ring index after the
	// block, the publishes counted when the slot was read). No allocation,
	// no lock, no system call.
	const Ring* r = ring.load (std::memory_order_relaxed);
	if (!r || r != cursor.ring || !r->silence || from < 0 || frames <= 0 || cursor.to != from + frames)
		return false;
	const int32 start = wrapIndex (int64 (cursor.next) - frames, r->frames);
	// Whole silent chunks from the block's first one on, within the slot
	// and an eighth of the ring (a reader that skips blocks leaves the read
	// index behind: reloads place themselves by it).
	const int64 most = std::min<int64> (cursor.end - from, std::max (frames, r->frames / 8));
	// A word of the map at a time: the set bits in a row from the chunk of
	// index on (the bits past the ring's last chunk are never set).
	int64 held = 0;
	int32 index = start;
	while (held < most)
	{
		const int32 chunk = index / kSilentChunkFrames;
		const int32 bit = chunk & 63;
		const int32 run = std::countr_one (r->silence[chunk >> 6].load (std::memory_order_acquire) >> bit);
		if (run == 0)
			break;
		const int32 runEnd = int32 (std::min<int64> (r->frames, int64 (chunk + run) * kSilentChunkFrames));
		held += runEnd - index;
		if (run < 64 - bit && runEnd < r->frames)
			break; // a chunk not silent
		index = runEnd >= r->frames ? 0 : runEnd;
	}
	held = std::min (held, most);
	return held > frames && stampLease (from, held, lease);
}

bool KPXTimeBuffer::stampLease (int64 from, int64 held, SilenceLease& lease)
{
	// The lease's start before the last look at the count of publishes
	// (publish reads it after its own count, both sequentially consistent):
	// a slot published meanwhile fails the lease here or counts a remap.
	leaseFrom.store (from, std::memory_order_seq_cst);
	const uint32 remapsSeen = remaps.load (std::memory_order_seq_cst);
	if (publishes.load (std::memory_order_seq_cst) != cursor.publishes)
		return false;
	lease.from = from;
	lease.to = from + held;
	lease.remaps = remapsSeen;
	return true;
}

bool KPXTimeBuffer::leaseFrames (int64 from, int32 frames, int32 channels, FramesLease& lease)
{
	// Audio thread, the ring held by the direct read of [from, from +
	// frames) just made (cursor: its slot's end, the ring index after the
	// block, the publishes counted when the slot was read). The frames
	// leased lie in the slot at the mapping the cursor found: a publish
	// that changes either counts a remap (noteRemap, from the lease's start
	// on). No allocation, no lock, no system call.
	const Ring* r = ring.load (std::memory_order_relaxed);
	if (!r || r != cursor.ring || from < 0 || frames <= 0 || cursor.to != from + frames || channels < 1 ||
	    channels > kMaxLeaseChannels || channels > r->channels)
		return false;
	const int64 held = std::min<int64> (cursor.end - from, std::max (frames, r->frames / 8));
	if (held <= frames || !stampLease (from, held, lease.stretch))
		return false;
	for (int32 c = 0; c < kMaxLeaseChannels; c++)
		lease.channel[c] = c < channels ? r->channel[c] : nullptr;
	lease.index = wrapIndex (int64 (cursor.next) - frames, r->frames);
	lease.ringFrames = r->frames;
	return true;
}

void KPXTimeBuffer::invalidate ()
{
	FGuard guard (lock);
	publish (Slot ());
}

int32 KPXTimeBuffer::currentFadeRemaining () const
{
	return slots[currentSlot.load (std::memory_order_acquire)].fadeRemaining.load (std::memory_order_acquire);
}

KPXTimeBuffer::Slot KPXTimeBuffer::getCurrentSlot () const
{
	Slot slot;
	// Writers are serialised and a slot is reused only five publications
	// later: a read that raced one is simply taken again.
	for (int32 tries = 0; tries < 1000; tries++)
		if (loadSlot (currentSlot.load (std::memory_order_acquire), slot))
			return slot;
	return Slot ();
}

void KPXTimeBuffer::getReadRange (int64& start, int64& end) const
{
	Slot slot = getCurrentSlot ();
	start = slot.start;
	end = slot.end;
}

KPXTimeBuffer::Slot KPXTimeBuffer::getPreviousRegion () const
{
	FGuard guard (const_cast<FLock&> (lock));
	return previousRegion;
}

//------------------------------------------------------------------------
// Shape

bool KPXTimeBuffer::setup (int32 newChannels, int32 newFrames)
{
	FGuard guard (lock);
	if (newFrames < 0)
		newFrames = ringFrames.load (std::memory_order_relaxed);
	if (newChannels < 0)
		newChannels = channelCount.load (std::memory_order_relaxed);
	newChannels = std::min (newChannels, kMaxChannels);
	if (newFrames == ringFrames.load (std::memory_order_relaxed) &&
	    newChannels == channelCount.load (std::memory_order_relaxed))
		return true;

	invalidate ();
	Ring* fresh = nullptr;
	// Each channel's line starts on a cache line (the memory on one, the
	// line's length rounded up to whole lines): a block starting on a
	// multiple of sixteen frames touches the fewest lines (four for 64
	// frames, not five).
	int64 stride = 0;
	if (const int64 bytes = ringBytes (newChannels, newFrames, &stride); bytes > 0)
	{
		void* memory = nullptr;
		try
		{
			// Memory made ready ahead where there is some of this size: no
			// allocation, no page first touched here (a job's stop makes
			// hundreds of these).
			memory = takeReservedRing (bytes);
			if (!memory)
				memory = alignedAlloc (static_cast<int32> (bytes), 64);
			if (memory)
			{
				fresh = new Ring;
				fresh->frames = newFrames;
				fresh->channels = newChannels;
				fresh->memory = static_cast<float*> (memory);
				for (int32 c = 0; c < newChannels; c++)
					fresh->channel[c] = fresh->memory + int64 (c) * stride;
				// Nothing known silent yet (the memory holds what it held).
				const int32 chunks = (newFrames + kSilentChunkFrames - 1) / kSilentChunkFrames;
				fresh->silenceWords = (chunks + 63) / 64;
				fresh->silence = new std::atomic<uint64>[size_t (fresh->silenceWords)];
				for (int32 w = 0; w < fresh->silenceWords; w++)
					fresh->silence[w].store (0, std::memory_order_relaxed);
			}
		}
		catch (const std::bad_alloc&)
		{
			alignedFree (memory);
			delete fresh;
			fresh = nullptr;
		}
	}
	ringFrames.store (newFrames, std::memory_order_relaxed);
	channelCount.store (fresh ? newChannels : 0, std::memory_order_relaxed);
	// The reader may still be copying out of the old ring: hand it the new
	// one first, free the old one once it has left.
	retire (ring.exchange (fresh, std::memory_order_seq_cst));
	invalidate ();
	cursor.readIndex.store (0, std::memory_order_relaxed);
	return true;
}

std::atomic<int32> KPXTimeBuffer::sRunReaders {0};

bool KPXTimeBuffer::readersIn () const
{
	// Sequentially consistent, as the count-ins and the writer's exchange
	// or publish before this look: a reader counted in after it sees what
	// the writer changed.
	return readers.load (std::memory_order_seq_cst) != 0 || sRunReaders.load (std::memory_order_seq_cst) != 0;
}

void KPXTimeBuffer::retire (Ring* old)
{
	if (!old)
		return;
	// A reader counts itself in before it loads the ring pointer (both
	// sequentially consistent): one that came in after the exchange holds the
	// new ring, so once the count is 0 nobody holds the old one.
	const int64 deadline = hostTimeNanoseconds () + kRetireWaitMs * 1000000;
	int32 spins = 0;
	while (readersIn ())
	{
		if (hostTimeNanoseconds () > deadline)
		{
			// A reader that never lets go: keeping the memory is safe, freeing it is not.
			sLeakedRings.fetch_add (1, std::memory_order_relaxed);
			return;
		}
		if (++spins > 100)
			FThread::sleep (1);
	}
	alignedFree (old->memory);
	delete[] old->silence;
	delete old;
}

//------------------------------------------------------------------------
// Reading (audio thread)

bool KPXTimeBuffer::readBlock (int64 from, int64 to, float* const* destination)
{
	const int64 length = to - from;
	if (length <= 0)
		return false;
	// Nothing loaded (no ring, or an empty slot without a crossfade, as a
	// track without a playlist has): a miss without the count-in, whose two
	// read-modify-writes were most of such a block's read. Neither the ring
	// nor its frames are touched, so no retire can wait for this read; a
	// load racing it may make the block miss, as it may below.
	if (!ring.load (std::memory_order_acquire))
		return false;
	if (Slot slot; loadSlot (currentSlot.load (std::memory_order_acquire), slot) && slot.isEmpty () &&
	               slot.fadeRemaining <= 0)
		return false;
	readers.fetch_add (1, std::memory_order_seq_cst);
	bool hit = false;
	const Ring* r = ring.load (std::memory_order_seq_cst);
	if (r && length <= r->frames)
	{
		// Sequentially consistent, as the count-in above and a writer's
		// withdrawal: this read sees the withdrawn slot, or the writer sees
		// this reader counted in and waits (a plain load on this machine).
		const int32 index = currentSlot.load (std::memory_order_seq_cst);
		Slot slot;
		if (loadSlot (index, slot))
		{
			const bool inside = !slot.isEmpty () && slot.start <= from && from < slot.end && slot.start < to &&
			                    to <= slot.end && slot.ringStart >= 0 && slot.ringStart < r->frames &&
			                    slot.length () <= r->frames;
			SharedSlot& shared = slots[index];
			if (!inside)
			{
				if (slot.fadeRemaining > 0)
				{
					// A miss abandons the crossfade.
					int32 expected = slot.fadeRemaining;
					shared.fadeRemaining.compare_exchange_strong (expected, 0, std::memory_order_release);
				}
			}
			else
			{
				const int32 i = wrapIndex (slot.ringStart + (from - slot.start), r->frames);
				cursor.readIndex.store (i, std::memory_order_relaxed);
				if (slot.fadeRemaining > 0)
				{
					const int32 before = slot.fadeRemaining;
					crossfade (*r, slot, from, static_cast<int32> (length), i);
					int32 expected = before;
					shared.fadeLength.store (slot.fadeLength, std::memory_order_relaxed);
					shared.fadeRemaining.compare_exchange_strong (expected, slot.fadeRemaining,
					                                              std::memory_order_release);
				}
				const int32 first = static_cast<int32> (std::min<int64> (length, r->frames - i));
				const int32 rest = static_cast<int32> (length) - first;
				// The next block's frames are asked for ahead of this copy's
				// successor: with many channels each reads its own line of the
				// ring a block apart, too far for the processor to see a stream,
				// so every block would wait for memory. A prefetch only names
				// lines (no fault, no system call), and a block read in order
				// finds them; the samples copied are the same.
				const int32 next = wrapIndex (int64 (i) + length, r->frames);
				const int32 ahead = static_cast<int32> (std::min<int64> (length, r->frames - next));
				// Frames held as silence are cleared, not read (the same
				// bits); the next block of a silent one is not fetched (most
				// often silent too).
				const bool silent = r->isSilent (i, first) && r->isSilent (0, rest);
				for (int32 c = 0; c < r->channels; c++)
				{
					if (silent)
					{
						std::memset (destination[c], 0, size_t (length) * sizeof (float));
						continue;
					}
					std::memcpy (destination[c], r->channel[c] + i, size_t (first) * sizeof (float));
					if (rest > 0)
						std::memcpy (destination[c] + first, r->channel[c], size_t (rest) * sizeof (float));
					prefetchFrames (r->channel[c] + next, ahead);
				}
				hit = true;
			}
		}
	}
	readers.fetch_sub (1, std::memory_order_release);
	return hit;
}

bool KPXTimeBuffer::beginDirectRead (int64 from, int64 to, int32 channels, BlockSpans& spans)
{
	// Audio thread: the count-in and the slot as readBlock takes them; no
	// allocation, no lock, no system call. A crossfade under way or a miss
	// is left to readBlock, which handles both (this read changes nothing).
	if (to - from <= 0 || channels < 1 || channels > kMaxChannels)
		return false;
	readers.fetch_add (1, std::memory_order_seq_cst);
	if (directRead (from, to, channels, spans))
		return true;
	readers.fetch_sub (1, std::memory_order_release);
	return false;
}

bool KPXTimeBuffer::beginDirectRead (int64 from, int64 to, int32 channels, BlockSpans& spans, DirectRun& run)
{
	// The run's count-in (taken at its first read, before this ring is
	// loaded, as the buffer's own count-in) stands for this read's: a
	// writer waits on both. Audio thread: no allocation, no lock, no
	// system call.
	if (to - from <= 0 || channels < 1 || channels > kMaxChannels)
		return false;
	run.hold ();
	return directRead (from, to, channels, spans);
}

bool KPXTimeBuffer::directRead (int64 from, int64 to, int32 channels, BlockSpans& spans)
{
	// The ring held (a count-in of the buffer's or the run's, sequentially
	// consistent, before the ring is loaded). Audio thread.
	const int64 length = to - from;
	const Ring* r = ring.load (std::memory_order_seq_cst);
	if (r && length <= r->frames && r->channels == channels)
	{
		int32 i = -1;
		const uint32 published = publishes.load (std::memory_order_seq_cst);
		if (r == cursor.ring && published == cursor.publishes && from == cursor.to && to <= cursor.end)
		{
			// The block right after the last one, nothing published since:
			// the slot is the one checked then (only a publish changes a
			// slot's fields but for a crossfade's, which a direct read
			// never takes), so the block starts where that one ended; the
			// slot's lines are not touched.
			i = cursor.next;
		}
		else
		{
			const int32 index = currentSlot.load (std::memory_order_seq_cst);
			Slot slot;
			if (loadSlot (index, slot) && slot.fadeRemaining <= 0 && !slot.isEmpty () && slot.start <= from &&
			    from < slot.end && slot.start < to && to <= slot.end && slot.ringStart >= 0 &&
			    slot.ringStart < r->frames && slot.length () <= r->frames)
			{
				i = wrapIndex (slot.ringStart + (from - slot.start), r->frames);
				cursor.ring = r;
				cursor.publishes = published;
				cursor.end = slot.end;
			}
		}
		if (i >= 0)
		{
			cursor.readIndex.store (i, std::memory_order_relaxed);
			spans.firstFrames = static_cast<int32> (std::min<int64> (length, r->frames - i));
			spans.restFrames = static_cast<int32> (length) - spans.firstFrames;
			spans.channels = channels;
			// The next block's frames asked for, as readBlock does.
			const int32 next = wrapIndex (int64 (i) + length, r->frames);
			const int32 ahead = static_cast<int32> (std::min<int64> (length, r->frames - next));
			cursor.to = to;
			cursor.next = next;
			spans.ringLine = r;
			// Frames the loader left silent are neither fetched nor scanned
			// by the reader; a silent block does not fetch the next one's
			// frames either (most often silent too: its map word is named).
			spans.silent = r->isSilent (i, spans.firstFrames) && r->isSilent (0, spans.restFrames);
			spans.silenceLine = r->silence ? &r->silence[(uint32 (next) / kSilentChunkFrames) >> 6] : nullptr;
			for (int32 c = 0; c < channels; c++)
			{
				spans.first[c] = r->channel[c] + i;
				spans.rest[c] = r->channel[c];
				spans.next[c] = spans.silent ? nullptr : r->channel[c] + next;
				if (!spans.silent)
					prefetchFrames (r->channel[c] + next, ahead);
			}
			return true;
		}
	}
	// A miss: the next read looks at the slot again.
	cursor.ring = nullptr;
	return false;
}

bool KPXTimeBuffer::readScrubbed (const ScrubRead& read, double low, double high, int32 frames, int32 channels,
                                  float* const* destination, const KpIResampleStrategy<float>& kernel)
{
	// Audio thread: the ring is held through the reader count as readBlock
	// holds it; the taps line lives on the stack.
	if (frames <= 0 || channels <= 0 || !destination)
		return false;
	readers.fetch_add (1, std::memory_order_seq_cst);
	bool hit = false;
	const Ring* r = ring.load (std::memory_order_seq_cst);
	const int32 taps = kernel.getTaps ();
	const int32 before = kernel.getReferenceTap ();
	const int32 after = taps - before; // taps from the reference tap on
	Slot slot;
	if (r && taps <= kMaxTaps && loadSlot (currentSlot.load (std::memory_order_seq_cst), slot) && !slot.isEmpty () &&
	    slot.ringStart >= 0 && slot.ringStart < r->frames && slot.length () <= r->frames &&
	    std::floor (low) - before >= double (slot.start) && std::floor (high) + after <= double (slot.end))
	{
		const int32 count = std::min (channels, r->channels);
		// One channel's walk, the tap read by interpolate (taps, x): the
		// kernel's formula inline where it has one, else its virtual call.
		auto walk = [&] (auto interpolate) {
			for (int32 c = 0; c < count; c++)
			{
				const float* ringLine = r->channel[c];
				float* out = destination[c];
				int64 at = int64 (std::floor (read.position));
				double fraction = read.position - double (at);
				double speed = read.speed;
				double gain = read.gain;
				int32 chunkLeft = read.chunkFrames > 0 ? read.chunkFrames : frames;
				float line[kMaxTaps];
				for (int32 i = 0; i < frames; i++)
				{
					const int64 first = at - before;
					if (first < slot.start || at + after > slot.end)
						out[i] = 0.f;
					else
					{
						const int32 index = wrapIndex (slot.ringStart + (first - slot.start), r->frames);
						const float* tapLine = ringLine + index;
						if (index + taps > r->frames)
						{
							for (int32 t = 0; t < taps; t++)
								line[t] = ringLine[wrapIndex (int64 (index) + t, r->frames)];
							tapLine = line;
						}
						out[i] = float (interpolate (tapLine, float (fraction)) * gain);
					}
					fraction += speed;
					const double whole = std::floor (fraction);
					at += int64 (whole);
					fraction -= whole;
					gain += read.gainStep;
					if (--chunkLeft == 0)
					{
						speed += read.speedStep;
						chunkLeft = read.chunkFrames > 0 ? read.chunkFrames : frames;
					}
				}
			}
		};
		// Only the process-wide kernel of its kind is known to be its formula.
		const bool inlined = &kernel == &KpResampler::get (kernel.getKind ()) &&
		                     KpResampler::withFormula (kernel.getKind (), [&] (auto formula) {
			                     walk ([] (const float* y, float x) { return decltype (formula)::at (y, 1, x); });
		                     });
		if (!inlined)
			walk ([&kernel] (const float* y, float x) { return kernel.interpolate (y, x); });
		for (int32 c = count; c < channels; c++)
			std::memset (destination[c], 0, size_t (frames) * sizeof (float));
		hit = true;
	}
	readers.fetch_sub (1, std::memory_order_release);
	if (!hit)
		for (int32 c = 0; c < channels; c++)
			std::memset (destination[c], 0, size_t (frames) * sizeof (float));
	return hit;
}

void KPXTimeBuffer::crossfade (const Ring& r, Slot& slot, int64 from, int32 length, int32 i) const
{
	const Slot& p = previousRegion;
	if (from < p.start || from >= p.end || slot.fadeLength <= 0)
	{
		slot.fadeRemaining = 0;
		return;
	}
	const int64 available = std::min (p.end - from, slot.end - from);
	if (slot.fadeRemaining > available)
	{
		slot.fadeLength += static_cast<int32> (available) - slot.fadeRemaining;
		slot.fadeRemaining = static_cast<int32> (available);
	}
	if (slot.fadeLength <= 0)
	{
		slot.fadeRemaining = 0;
		return;
	}
	const int32 k = wrapIndex (p.ringStart + (from - p.start), r.frames);
	const int32 n = std::min (slot.fadeRemaining, length);
	// The blend writes the new region's frames: no longer known silent.
	const int32 upTo = std::min (n, r.frames - i);
	r.forgetSilence (i, upTo);
	r.forgetSilence (0, n - upTo);
	const float length32 = static_cast<float> (slot.fadeLength);
	for (int32 j = 0; j < n; j++)
	{
		const float u = static_cast<float> (slot.fadeLength - slot.fadeRemaining + j) / length32;
		const int32 a = wrapIndex (int64 (i) + j, r.frames);
		const int32 b = wrapIndex (int64 (k) + j, r.frames);
		for (int32 c = 0; c < r.channels; c++)
		{
			float* ch = r.channel[c];
			ch[a] = u * ch[a] + (1.f - u) * ch[b];
		}
	}
	slot.fadeRemaining -= n;
}

//------------------------------------------------------------------------
// Loading (writers, lock held)

int32 KPXTimeBuffer::loadIntoRing (int64 position, int32 index, int32 frames)
{
	Ring* r = ring.load (std::memory_order_relaxed);
	if (!loader || !r || r->channels == 0)
		return -1;
	// Every read that ended (its release of the reader count) happens before
	// this write: the reader copied the samples out before the ring part it
	// read fell behind the read position, where loads write.
	(void) readers.load (std::memory_order_acquire);
	(void) sRunReaders.load (std::memory_order_acquire);
	float* pointers[kMaxChannels];
	// A loader that delivers fewer frames than asked leaves silence, never
	// whatever an older region had there.
	// The silence map: the chunks written are forgotten first, marked
	// again after a load that left them zeros.
	// Ring frames whose chunks are all marked silent (+0 on every channel)
	// where the loader has nothing to read are left as they are, marked:
	// an empty track's silence is written once, not again at every lap of
	// the ring.
	auto readAt = [&] (int64 at, int32 ringIndex, int32 count) {
		if (count > 0 && r->isSilent (ringIndex, count) && loader->isSilenceAt (at, count, r->channels))
		{
			silentLoads.store (silentLoads.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
			return count;
		}
		for (int32 c = 0; c < r->channels; c++)
			pointers[c] = r->channel[c] + ringIndex;
		r->forgetSilence (ringIndex, count);
		int32 result = loader->readFrames (at, count, r->channels, pointers);
		if (result >= 0 && result < count)
			for (int32 c = 0; c < r->channels; c++)
				std::memset (pointers[c] + result, 0, size_t (count - result) * sizeof (float));
		if (result >= 0)
			r->noteSilence (ringIndex, count);
		return result;
	};
	if (int64 (index) + frames <= r->frames)
		return readAt (position, index, frames);
	const int32 first = r->frames - index;
	int32 firstResult = 0;
	if (first != 0)
	{
		firstResult = readAt (position, index, first);
		if (firstResult < 0)
			return firstResult;
	}
	for (int32 c = 0; c < r->channels; c++)
	{
		float* ch = r->channel[c];
		for (int32 g = 0; g < kGuardFrames; g++)
			ch[r->frames + g] = ch[r->frames - 1];
	}
	int32 secondResult = readAt (position + first, 0, frames - first);
	return secondResult < 0 ? secondResult : firstResult + secondResult;
}

void KPXTimeBuffer::withdrawRange (int32 index, int32 frames)
{
	Ring* r = ring.load (std::memory_order_relaxed);
	if (!r || frames <= 0)
		return;
	// A load writes over ring frames the current slot may still hold (the
	// half behind the reader, the oldest frames of a full ring, a region
	// replaced whole): a reader that caught up with the load, or jumped
	// back inside the slot, would copy samples half overwritten. The slot
	// first gives the range up (a read there misses, as it should), then
	// reads that loaded the old slot end before the load writes.
	const Slot current = getCurrentSlot ();
	const Slot kept = withdrawnSlot (current, index, frames, cursor.readIndex.load (std::memory_order_relaxed), r->frames);
	if (kept == current)
		return;
	// The publish, the readers' count-in and both loads are sequentially
	// consistent: a reader either finds the withdrawn slot or is counted here.
	publish (kept);
	const int64 deadline = hostTimeNanoseconds () + kRetireWaitMs * 1000000;
	int32 spins = 0;
	while (readersIn () && hostTimeNanoseconds () <= deadline)
		if (++spins > 100)
			FThread::sleep (1);
}

bool KPXTimeBuffer::failed (int32 result)
{
	if (result != kLoaderBusy)
		invalidate ();
	return false;
}

bool KPXTimeBuffer::reload (int64 from, int64 to, bool backwards, bool fade)
{
	FGuard guard (lock);
	Ring* r = ring.load (std::memory_order_relaxed);
	if (!r || currentFadeRemaining () > 0 || to < from || to - from > r->frames)
		return false;
	const int32 frames = r->frames;
	const int32 half = frames / 2;
	const int32 ringStart = wrapIndex (int64 (cursor.readIndex.load (std::memory_order_relaxed)) - half, frames);
	const int32 count = static_cast<int32> (std::min<int64> (half, to - from));
	const int64 start = backwards ? to - count : from;

	withdrawRange (ringStart, count);
	int32 result = loadIntoRing (start, ringStart, count);
	if (result == kLoaderEnd && isCrossfadeOnReload ())
		result = loadIntoRing (start, ringStart, count);
	if (result < 0)
		return failed (result);

	Slot slot;
	slot.start = start;
	slot.end = start + count;
	slot.ringStart = ringStart;
	slot.ringEnd = ringStart + count > frames ? ringStart + count - frames : ringStart + count;
	if (fade && !backwards && isCrossfadeOnReload ())
	{
		previousRegion = survivingPart (getCurrentSlot (), slot, frames);
		slot.fadeRemaining = slot.fadeLength =
		    std::min (std::max (0, count - frames / 8), fadeFrames.load (std::memory_order_relaxed));
	}
	publish (slot);
	return true;
}

bool KPXTimeBuffer::fill (int64 from, int64 to)
{
	FGuard guard (lock);
	Ring* r = ring.load (std::memory_order_relaxed);
	if (!r || currentFadeRemaining () > 0 || to < from || to - from > r->frames)
		return false;
	const int32 frames = r->frames;
	const Slot current = getCurrentSlot ();
	const int64 s = current.start, e = current.end;

	Slot next = current;
	int32 result = 0;
	if (e < from || s > to || (from >= s && from != e) || (to <= e && to != s))
	{
		const int32 count = static_cast<int32> (to - from);
		withdrawRange (0, count);
		result = loadIntoRing (from, 0, count);
		next.start = from;
		next.end = to;
		next.ringStart = 0;
		next.ringEnd = count;
	}
	else if (from < s)
	{
		const int32 n = static_cast<int32> (s - from);
		const int32 index = wrapIndex (int64 (current.ringStart) - n, frames);
		withdrawRange (index, n);
		result = loadIntoRing (from, index, n);
		next.start = from;
		next.ringStart = index;
		if (e - from > frames)
		{
			next.end = from + frames; // the ring is full: the far end goes
			next.ringEnd = index;
		}
	}
	else
	{
		const int32 n = static_cast<int32> (to - e);
		const int32 index = current.ringEnd >= frames ? current.ringEnd - frames : current.ringEnd;
		withdrawRange (index, n);
		result = loadIntoRing (e, index, n);
		int64 newEnd = int64 (current.ringEnd) + n;
		if (newEnd >= frames)
			newEnd -= frames;
		next.end = to;
		next.ringEnd = static_cast<int32> (newEnd);
		if (to - s > frames)
		{
			next.start = to - frames; // the ring is full: the oldest frames go
			next.ringStart = next.ringEnd;
		}
	}
	if (result < 0)
		return failed (result);
	publish (next);
	return true;
}

KPXTimeBuffer::Slot KPXTimeBuffer::survivingPart (const Slot& oldSlot, const Slot& newSlot, int32 frames)
{
	if (oldSlot.isEmpty () || newSlot.isEmpty ())
		return oldSlot;
	Piece upper, lower, newUpper, newLower;
	splitRange (oldSlot, frames, upper, lower);
	splitRange (newSlot, frames, newUpper, newLower);
	for (const Piece& n : {newUpper, newLower})
	{
		removePiece (upper, n);
		removePiece (lower, n);
	}
	Slot result = oldSlot;
	result.fadeRemaining = result.fadeLength = 0;
	if (upper.empty () && lower.empty ())
	{
		result.end = result.start;
		result.ringEnd = result.ringStart;
		return result;
	}
	const int32 first = !upper.empty () ? upper.begin : lower.begin;
	const int32 last = !lower.empty () ? lower.end : upper.end;
	result.ringStart = first;
	result.ringEnd = last;
	result.start = oldSlot.positionOf (first);
	result.end = oldSlot.positionOf (last);
	return result;
}
