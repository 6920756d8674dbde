// The playback ring of everything that streams from disk: a window of
// multichannel audio indexed by engine sample position. Loader threads fill
// it through the owner's IAudioLoader; the audio thread reads blocks out of it
// without a lock.
//
// - The mapping from engine positions to ring positions lives in a ring of
//   five read slots. A writer fills the next slot completely and publishes it
//   by advancing the slot index; each slot also carries a sequence counter
//   (odd while written), so a reader that was held up while the slot was
//   reused sees the counter move and misses instead of reading a torn slot.
// - A reload writes only into the half of the ring behind the read position,
//   so the audio being played stays valid while a new region loads, and may
//   blend the new audio with the old over a short crossfade.
// - Resizing hands the reader a new ring and frees the old one only after no
//   reader holds it any more: the reader counts itself in and out around its
//   read.
// - The ring knows where it holds silence: one bit per chunk of
//   kSilentChunkFrames ring frames, set by the writer after a load left
//   every sample of the chunk (all channels) +0, cleared before any write
//   touches the chunk. A direct read whose frames lie in set chunks is told
//   so (BlockSpans::silent), so its reader neither copies nor scans them (a
//   track with nothing on it in the block); readBlock clears its
//   destination there instead of reading the ring.
//
// Threads: writers (loads, resizes) hold the buffer's lock; readBlock runs on
// the audio thread without it (no allocation, no lock, no system call).
#pragma once

#include "core/flock.h"
#include "core/ftypes.h"

#include <atomic>
#include <cstddef>

template <typename T>
class KpIResampleStrategy;

/** Answers of IAudioLoader::readFrames besides a frame count. */
constexpr int32 kLoaderFailed = int32 (0x80000000u);
constexpr int32 kLoaderBusy = int32 (0x80000002u);
constexpr int32 kLoaderEnd = int32 (0x80000003u);

/** How a time buffer's owner hands it audio. */
class IAudioLoader
{
public:
	/** Writes frames from the engine position on into the channel pointers;
	 * the frames read (0 or more), kLoaderEnd at the end of the data,
	 * kLoaderBusy to be tried again later, any other negative value a failure. */
	virtual int32 readFrames (int64 position, int32 frames, int32 channelCount, float* const* channels) = 0;
	/** Whether readFrames of the same frames would write nothing but +0
	 * and answer frames (nothing under them: an empty playlist, a gap
	 * between regions), asked where the ring holds +0 there already: a
	 * true answer leaves those ring frames as they are. False (the
	 * default) whenever it is not known. Loader threads, as readFrames. */
	virtual bool isSilenceAt (int64 position, int32 frames, int32 channelCount) { return false; }
	/** Reloads the window at once (KPXTimeBuffer::reload) when the material
	 * under it changed since the last call; true when it did. */
	virtual bool reloadIfChanged (int64 start, int64 end, bool backwards, bool crossfade, int32 preloadFrames) = 0;
	/** Samples to add to the play position to get this owner's preload
	 * position (the latency of its playback operator). */
	virtual int64 getOffset () = 0;

protected:
	~IAudioLoader () = default;
};

class KPXTimeBuffer
{
public:
	static constexpr int32 kMaxChannels = 16;
	static constexpr int32 kSlotCount = 5;
	static constexpr int32 kGuardFrames = 4;
	/** The most taps a scrub kernel may read. */
	static constexpr int32 kMaxTaps = 8;
	/** Ring frames one bit of the silence map stands for. */
	static constexpr int32 kSilentChunkFrames = 64;

	/** One read slot: the engine range [start, end) held at ring indices
	 * [ringStart, ringEnd) (ringEnd may lie below ringStart when the range
	 * wraps) and the crossfade still to apply. Empty when start == end. */
	struct Slot
	{
		int64 start = 0;
		int64 end = 0;
		int32 ringStart = 0;
		int32 ringEnd = 0;
		int32 fadeRemaining = 0;
		int32 fadeLength = 0;

		bool operator== (const Slot&) const = default;
		bool isEmpty () const { return start == end; }
		int64 length () const { return end - start; }
		bool contains (int64 from, int64 to) const { return start <= from && to <= end; }
		/** A non-empty slot whose ring range does not wrap. */
		bool isLinear () const { return ringStart < ringEnd; }
		/** The engine position of a ring index; -1 outside the slot's ring range. */
		int64 positionOf (int32 index) const;
	};

	/** Borrows the loader (may be null). */
	explicit KPXTimeBuffer (IAudioLoader* loader);
	virtual ~KPXTimeBuffer ();
	KPXTimeBuffer (const KPXTimeBuffer&) = delete;
	KPXTimeBuffer& operator= (const KPXTimeBuffer&) = delete;

	// ---- owner (main thread, under the recording lock) ----
	/** A ring of channelCount x frames; negative values keep what is there.
	 * Returns at once when nothing changes. The old ring is freed once no
	 * reader holds it. Always true (without memory the buffer has no
	 * channels). */
	bool setup (int32 channelCount, int32 frames);
	/** Ring memory of that shape made ready ahead, process-wide: up to count
	 * blocks kept (no more than kReservedBytesLimit), every page written,
	 * so a job about to make many buffers of one shape (a channel a track
	 * in one stop of the engine) makes their memory with the engine
	 * running and setup only takes it. Another shape gives what was kept
	 * back. Any thread but the audio thread (allocates; a lock). */
	static void reserveStorage (int32 channelCount, int32 frames, int32 count);
	/** Gives back what reserveStorage made and no setup took (the job's
	 * end). Any thread but the audio thread. */
	static void releaseReservedStorage ();
	/** Blocks made ready and not taken yet, and those setup took since the
	 * process started (tests). */
	static int32 countReservedStorage ();
	static int64 countReservedTaken ();
	static constexpr int64 kReservedBytesLimit = int64 (256) << 20;
	void setFadeFrames (int32 frames) { fadeFrames.store (frames, std::memory_order_relaxed); }
	int32 getFadeFrames () const { return fadeFrames.load (std::memory_order_relaxed); }

	// ---- audio thread ----
	/** Copies the frames [from, to) of every channel into the destination;
	 * false (the owner plays silence) when the range is not held. No
	 * allocation, no lock, no system call. */
	bool readBlock (int64 from, int64 to, float* const* destination);
	/** The frames [from, to) of every channel where they lie in the ring:
	 * per channel the part up to the ring's end (firstFrames) and the rest
	 * from its start (restFrames, often 0). */
	struct BlockSpans
	{
		// The pointers of the channels asked for alone are written (the
		// rest is left as it is: the pass makes one of these per block).
		const float* first[kMaxChannels];
		const float* rest[kMaxChannels];
		int32 firstFrames = 0;
		int32 restFrames = 0;
		int32 channels = 0;
		/** Where the ring's shape lies and the next block's frames begin:
		 * hints for a pass that fetches ahead (never read through). */
		const void* ringLine = nullptr;
		const float* next[kMaxChannels];
		/** Every sample of the block, on every channel asked for, is +0:
		 * the chunks it lies in hold the loader's silence.
		 * The samples are then not fetched ahead (next is null). */
		bool silent = false;
		/** The silence map's word of the next block: a hint as ringLine. */
		const void* silenceLine = nullptr;
	};
	/** What readBlock copies, left where it lies: true when the current slot
	 * holds [from, to) whole with no crossfade under way and the ring has
	 * the channels asked for; the reader then holds the ring (the spans
	 * stay valid) until endDirectRead, which must follow at once. False
	 * (nothing changed, the ring not held) otherwise: readBlock then reads
	 * the block its own way. The read position moves as readBlock moves it.
	 * No allocation, no lock, no system call. */
	bool beginDirectRead (int64 from, int64 to, int32 channels, BlockSpans& spans);
	/** Lets go of the ring beginDirectRead held. Audio thread. */
	void endDirectRead () { readers.fetch_sub (1, std::memory_order_release); }
	/** A run of direct reads on one thread, of any time buffers (a bus's
	 * mix records one after the other): one count-in for them all, taken
	 * at the run's first read and given back when the run ends, instead
	 * of a count-in and out a read. Every buffer's writers wait for the
	 * runs under way as for their own readers (a run lasts a bus's pass),
	 * so a ring read in a run is neither refilled under it nor freed until
	 * the run ends. On the stack of the run's thread. Audio thread: no
	 * allocation, no lock, no system call. */
	class DirectRun
	{
	public:
		DirectRun () = default;
		DirectRun (const DirectRun&) = delete;
		DirectRun& operator= (const DirectRun&) = delete;
		~DirectRun () { release (); }
		void hold ()
		{
			if (!held)
				sRunReaders.fetch_add (1, std::memory_order_seq_cst);
			held = true;
		}
		/** Ends the run: the spans of its reads are no longer valid. */
		void release ()
		{
			if (held)
				sRunReaders.fetch_sub (1, std::memory_order_release);
			held = false;
		}
		bool isHeld () const { return held; }

	private:
		bool held = false;
	};
	/** beginDirectRead inside a run: the ring held until the run ends (no
	 * endDirectRead), whether or not the read hit. */
	bool beginDirectRead (int64 from, int64 to, int32 channels, BlockSpans& spans, DirectRun& run);
	/** Runs under way, process-wide (tests). */
	static int32 countDirectRuns () { return sRunReaders.load (std::memory_order_relaxed); }
	/** A stretch of engine frames the direct reader found held as the
	 * loader's silence, kept across blocks: while the buffer's count of
	 * remaps stays where it was when the stretch was taken, every block
	 * inside it is +0 on every channel and the ring is not looked at. */
	struct SilenceLease
	{
		int64 from = 0;
		int64 to = 0;
		uint32 remaps = 0;
		/** [from, to) lies in the stretch (holdsSilence without the look
		 * at the count of remaps, for a reader that knows no buffer
		 * remapped since: countEveryRemap). */
		bool covers (int64 first, int64 end) const { return first >= from && end <= to; }
	};
	/** Right after a direct read of [from, from + frames) found silent, the
	 * reader still holding the ring: the stretch from there on that the
	 * slot holds as silence (whole chunks, at most an eighth of the ring).
	 * False (lease untouched) where none holds more than the block or a
	 * publish came meanwhile. Audio thread, the direct reader alone. */
	bool leaseSilence (int64 from, int32 frames, SilenceLease& lease);
	/** Whether [from, to) lies in the lease and nothing a read relies on
	 * changed since it was taken (one line, no locked instruction): the
	 * block is then +0 throughout, as a direct read would find it. Audio
	 * thread. */
	bool holdsSilence (const SilenceLease& lease, int64 from, int64 to) const
	{
		return lease.covers (from, to) && remaps.load (std::memory_order_acquire) == lease.remaps;
	}
	/** Every buffer's remaps, counted each right after the buffer's own
	 * count: while this stays where it was when a reader last found its
	 * lease's count unchanged, so does that count (one word for every
	 * buffer, which the reader's cache keeps, instead of the buffer's
	 * line, which the preload thread writes). Any thread. */
	static uint32 countEveryRemap () { return sEveryRemap.load (std::memory_order_acquire); }
	/** Moves a lease's start on to from, a block it held (the reader's
	 * blocks go on from there: a slot that drops frames before it keeps
	 * the lease). Audio thread, the direct reader alone. */
	void followLease (SilenceLease& lease, int64 from)
	{
		leaseFrom.store (from, std::memory_order_release);
		lease.from = from;
	}
	/** A stretch of engine frames ahead of the direct reader that the slot
	 * held when a direct read of a block in it found it whole, kept across
	 * blocks: while the count of remaps stays where it was when the stretch
	 * was taken, its frames lie at the same ring places and no writer
	 * touches them (as a silence lease's), so a block inside it is found
	 * from where the stretch begins: no slot, no cursor check, no silence
	 * map. Its frames are read in a run (the ring held by the run's
	 * count-in, which comes before the look at the count). The record of
	 * the direct reader alone: at most kMaxLeaseChannels channels. */
	static constexpr int32 kMaxLeaseChannels = 2;
	struct FramesLease
	{
		SilenceLease stretch;
		/** The channels' lines in the ring (null past the channels
		 * leased), the ring index of stretch.from and the ring's frames. */
		const float* channel[kMaxLeaseChannels] {};
		int32 index = 0;
		int32 ringFrames = 0;
	};
	/** Right after a direct read of [from, from + frames) on channels
	 * channels, the reader still holding the ring: the stretch from there
	 * on that the slot holds (at most an eighth of the ring, as a silence
	 * lease). False (lease untouched) where it holds no more than the
	 * block, or a publish came meanwhile. Audio thread, the direct reader
	 * alone. */
	bool leaseFrames (int64 from, int32 frames, int32 channels, FramesLease& lease);
	/** The block [from, to) where the lease holds it, as beginDirectRead
	 * inside the run would find it (spans.silent false: the silence map is
	 * not read, the samples are); the read position and the cursor moved
	 * on as a direct read moves them. False where the block leaves the
	 * stretch or a remap ended the lease (the ring then held by the run
	 * all the same). With quiet the count of remaps is not read: the
	 * caller held the run, then read countEveryRemap and found it where it
	 * stood before its last read of this lease found the count unmoved
	 * (every remap is counted there right after the buffer's own count,
	 * both sequentially consistent, so a remap after that look waits for
	 * the run as for the look at the buffer's count). Audio thread, the
	 * direct reader alone: no allocation, no lock, no system call. */
	[[gnu::always_inline]] inline bool readLeased (const FramesLease& lease, int64 from, int64 to, BlockSpans& spans,
	                                               DirectRun& run, bool quiet = false);
	/** readLeased's quiet read where the reader needs no spans (a bus's
	 * steady pass): the ring index of from where the stretch holds [from,
	 * from + length) (its frames at each leased line from there, the first
	 * firstFrames of them up to the ring's end, the rest from the line's
	 * start), -1 where it does not. The read position and the cursor move
	 * on and the next block's frames are fetched ahead as readLeased's;
	 * the run held and the count of every remap read as its quiet asks.
	 * Audio thread, the direct reader alone: no allocation, no lock, no
	 * system call. */
	[[gnu::always_inline]] inline int32 readQuietLeased (const FramesLease& lease, int64 from, int32 length,
	                                                     int32& firstFrames);
	/** Moves a frames lease's start on to from, a block it held (as
	 * followLease). Audio thread, the direct reader alone. */
	void followFramesLease (FramesLease& lease, int64 from)
	{
		if (from <= lease.stretch.from || from >= lease.stretch.to)
			return;
		lease.index = int32 ((int64 (lease.index) + (from - lease.stretch.from)) % lease.ringFrames);
		followLease (lease.stretch, from);
	}
	/** The line holdsSilence reads: for a pass that fetches ahead. */
	const void* getLeaseLine () const { return &remaps; }
	/** The first lines a read touches (from the ring pointer, the reader
	 * count and the count of publishes to the direct reader's cursor; a
	 * direct read in a row touches no other): for a pass that fetches
	 * ahead. Any thread. */
	const void* getReaderLine () const { return &ring; }
	const void* getCursorLine () const { return &cursor.to; }
	/** A block read at a varying speed (scrubbing): from the engine position
	 * on, one output frame after the other, each interpolated by the kernel
	 * and multiplied by a gain that moves by gainStep per frame; the
	 * position moves by the speed, which changes by speedStep after every
	 * chunk of chunkFrames. Its taps are gathered into a line on the stack
	 * only where they wrap at the ring's end. */
	struct ScrubRead
	{
		double position = 0;
		double speed = 0;
		double speedStep = 0;
		int32 chunkFrames = 32;
		float gain = 1.f;
		float gainStep = 0.f;
	};
	/** Plays frames into the first channels of the destination; false (the
	 * destination cleared) when the current slot does not hold low and high
	 * (engine positions) with the kernel's taps around them. A frame whose
	 * taps leave the slot on the way is silent. No allocation, no lock, no
	 * system call. */
	bool readScrubbed (const ScrubRead& read, double low, double high, int32 frames, int32 channels,
	                   float* const* destination, const KpIResampleStrategy<float>& kernel);

	// ---- writers (loader threads, the preload thread, the owner) ----
	/** Starts a new region in the half of the ring behind the read position:
	 * at most half the ring of [from, to) (its end when backwards). */
	bool reload (int64 from, int64 to, bool backwards, bool crossfade);
	/** Extends the current slot at either end, or replaces it. */
	bool fill (int64 from, int64 to);
	/** Reads miss until the next load. */
	void invalidate ();

	// ---- any thread ----
	/** The engine range of the current slot. */
	void getReadRange (int64& start, int64& end) const;
	Slot getCurrentSlot () const;
	/** What the last crossfading reload kept of the region it replaced. */
	Slot getPreviousRegion () const;
	int32 getReadIndex () const { return cursor.readIndex.load (std::memory_order_relaxed); }
	int32 getChannelCount () const { return channelCount.load (std::memory_order_relaxed); }
	int32 getRingFrames () const { return ringFrames.load (std::memory_order_relaxed); }
	IAudioLoader* getLoader () const { return loader; }
	/** Rings that could not be freed because a reader never let go (none
	 * unless a reader thread stalled for a second). */
	static int32 countLeakedRings ();
	/** Loads of the loader's silence into ring frames that held +0
	 * already, left out (IAudioLoader::isSilenceAt). Any thread. */
	int64 countSilentLoads () const { return silentLoads.load (std::memory_order_relaxed); }

	/** The loader's offset; 0 without a loader. */
	int64 getOffset () { return loader ? loader->getOffset () : 0; }
	/** The loader's reloadIfChanged; false without a loader. */
	bool reloadIfChanged (int64 start, int64 end, bool backwards, bool crossfade, int32 preloadFrames)
	{
		return loader && loader->reloadIfChanged (start, end, backwards, crossfade, preloadFrames);
	}

	/** Process-wide: loads at the end of the data are tried twice and
	 * crossfades are made while on (the default; the program switches it off). */
	static void setCrossfadeOnReload (bool on);
	static bool isCrossfadeOnReload ();

	/** The surviving part of an old slot after a new slot was written over
	 * its ring range (the region a crossfade blends from). */
	static Slot survivingPart (const Slot& oldSlot, const Slot& newSlot, int32 ringFrames);

private:
	struct Ring;
	struct SharedSlot
	{
		std::atomic<uint32> sequence {0};
		std::atomic<int64> start {0};
		std::atomic<int64> end {0};
		std::atomic<int32> ringStart {0};
		std::atomic<int32> ringEnd {0};
		std::atomic<int32> fadeRemaining {0};
		std::atomic<int32> fadeLength {0};
	};

	IAudioLoader* loader;
	FLock lock {"KPXTimeBuffer"};
	/** The ring the reader uses; replaced by setup. */
	std::atomic<Ring*> ring {nullptr};
	/** Readers inside readBlock. */
	std::atomic<int32> readers {0};
	/** Direct runs under way, of every buffer (DirectRun). */
	static std::atomic<int32> sRunReaders;
	/** countEveryRemap's count. */
	static inline std::atomic<uint32> sEveryRemap {0};
	/** Slots published (publish counts each, whatever it stores). */
	std::atomic<uint32> publishes {0};
	/** Publishes after which a silence lease may no longer hold: every one
	 * but a slot that keeps the frames of its predecessor from the lease's
	 * start on, at the same ring places, and has no crossfade (a load
	 * after the end, the oldest frames going before the lease). */
	std::atomic<uint32> remaps {0};
	/** The direct reader's last block (beginDirectRead's alone, on the
	 * thread that runs the block): the block's end and the ring index
	 * after it, the ring, the publishes counted when it read the slot and
	 * the slot's end. While nothing was published since, the slot holds
	 * what it held: the block from where the last one ended is found
	 * without loading the slot or checking it again. Beside the block's
	 * end and index the read position (readIndex: the reader's to write,
	 * the writers' to read, as the loader's withdrawal keeps the part of
	 * the slot that holds it): those three are all a leased read writes
	 * of the buffer, in the cursor's first 16 bytes, on 16 bytes, so on
	 * one cache line wherever the buffer lies (apart, one buffer in four
	 * had them on two). */
	struct alignas (16) DirectCursor
	{
		int64 to = -1;
		int32 next = 0;
		std::atomic<int32> readIndex {0};
		const Ring* ring = nullptr;
		uint32 publishes = 0;
		int64 end = 0;
	};
	static_assert (alignof (DirectCursor) == 16 && offsetof (DirectCursor, readIndex) + sizeof (int32) <= 16,
	               "what a leased read writes in the cursor's first 16 bytes");
	DirectCursor cursor; ///< beside the count and the ring
	/** The start of the direct reader's last lease (none: the largest
	 * position), read by publish. */
	std::atomic<int64> leaseFrom {int64 (0x7FFFFFFFFFFFFFFF)};
	/** The shape of the ring (writers; read by the preload thread without the lock). */
	std::atomic<int32> ringFrames {0};
	std::atomic<int32> channelCount {0};
	std::atomic<int32> currentSlot {0};
	SharedSlot slots[kSlotCount];
	/** Written by reload before it publishes a fading slot; read by the
	 * reader only while that slot's fade runs. */
	Slot previousRegion;
	std::atomic<int32> fadeFrames {441};
	/** countSilentLoads (writers alone raise it). */
	std::atomic<int64> silentLoads {0};

	/** beginDirectRead's read once the ring is held. */
	bool directRead (int64 from, int64 to, int32 channels, BlockSpans& spans);
	/** A reader of this buffer or a run counted in (writers, before a
	 * refill or a free). */
	bool readersIn () const;
	/** Reads the slot; false when it changed while being read. */
	bool loadSlot (int32 index, Slot& slot) const;
	void storeSlot (int32 index, const Slot& slot);
	void publish (const Slot& slot);
	/** A lease of [from, from + held) stamped with the count of remaps,
	 * its start given to publish first; false where a publish came since
	 * the direct cursor's read of the slot. The direct reader alone. */
	bool stampLease (int64 from, int64 held, SilenceLease& lease);
	/** Counts a remap unless slot keeps what a lease from leaseFrom on
	 * relies on in the current slot. Writers, lock held. */
	void noteRemap (const Slot& current, const Slot& slot);
	int32 currentFadeRemaining () const;
	/** Loads frames into the ring at an index (wrapping); the loader's answer. Lock held. */
	int32 loadIntoRing (int64 position, int32 index, int32 frames);
	/** Before a load writes the ring range [index, index + frames): the
	 * published slot gives up what it held there and reads of it already
	 * under way end (bounded wait). Writers, lock held. */
	void withdrawRange (int32 index, int32 frames);
	void crossfade (const Ring& r, Slot& slot, int64 from, int32 length, int32 index) const;
	/** Frees a ring once no reader holds it (bounded wait; kept when one never lets go). */
	void retire (Ring* old);
	/** A load that failed: invalidates unless the loader was busy. */
	bool failed (int32 result);
};

inline int32 KPXTimeBuffer::readQuietLeased (const FramesLease& lease, int64 from, int32 length, int32& firstFrames)
{
	// readLeased's indices, cursor and fetches, no spans. Audio thread, the
	// direct reader alone: no allocation, no lock, no system call.
	if (from < lease.stretch.from || from + length > lease.stretch.to || length <= 0)
		return -1;
	const int32 frames = lease.ringFrames;
	int32 i = lease.index + int32 (from - lease.stretch.from);
	i = i >= frames ? i - frames : i;
	int32 next = i + length;
	next = next >= frames ? next - frames : next;
	cursor.readIndex.store (i, std::memory_order_relaxed);
	// The cursor goes on as a direct read's (its slot and publishes as
	// they were: nothing the lease holds moved), so a direct read after
	// the lease finds the block after this one without the slot.
	if (cursor.to == from)
	{
		cursor.to = from + length;
		cursor.next = next;
	}
	firstFrames = length < frames - i ? length : frames - i;
	const int32 ahead = length < frames - next ? length : frames - next;
	const int32 fetched = ahead < 2048 ? ahead : 2048;
	constexpr int32 kLineFrames = 64 / int32 (sizeof (float));
	// A block of 64 frames (the most common short block: four lines a
	// channel where it starts on a line, five where it does not) named line
	// by line, its last sample's line only where it does not start on one
	// (else the fourth's again: a fetch of a line already asked for still
	// took its turn among the block's fetches); any other length in a loop
	// over the lines from its first sample's to its last's. The next
	// block's lines are asked for into the second-level cache, not the
	// first (kNextLocality): a whole block's work lies between the fetch
	// and the read, and 64 channels' next frames (256 lines at 64 frames,
	// half the first-level cache) held there all that time pushed out the
	// lines each block reads again (the records, slots, cursors and
	// meters), most of all beside a preview whose chain runs in between;
	// the pass reads a group's blocks side by side, so their lines come
	// in from the second level together.
	constexpr int32 kShortFrames = 4 * kLineFrames;
	constexpr int kNextLocality = 2;
	for (int32 c = 0; c < kMaxLeaseChannels && lease.channel[c]; c++)
	{
		const float* const at = lease.channel[c] + next;
		if (fetched == kShortFrames)
		{
			__builtin_prefetch (at, 0, kNextLocality);
			__builtin_prefetch (at + kLineFrames, 0, kNextLocality);
			__builtin_prefetch (at + 2 * kLineFrames, 0, kNextLocality);
			__builtin_prefetch (at + 3 * kLineFrames, 0, kNextLocality);
			if ((reinterpret_cast<uintptr_t> (at) & 63) != 0)
				__builtin_prefetch (at + kShortFrames - 1, 0, kNextLocality);
		}
		else if (fetched > 0)
		{
			const char* line = reinterpret_cast<const char*> (uintptr_t (at) & ~uintptr_t (63));
			const char* const last = reinterpret_cast<const char*> (at + fetched - 1);
			for (; line <= last; line += 64)
				__builtin_prefetch (line, 0, kNextLocality);
		}
	}
	return i;
}

inline bool KPXTimeBuffer::readLeased (const FramesLease& lease, int64 from, int64 to, BlockSpans& spans,
                                       DirectRun& run, bool quiet)
{
	// Inline in the reader's pass (a call a block is a good part of it).
	// The run's count-in before the look at the count of remaps (both
	// sequentially consistent): a new ring, a withdrawal or a reload
	// counted after that look waits for the run before it writes or frees
	// (readersIn), one counted before it fails the look. Audio thread, the
	// direct reader alone: no allocation, no lock, no system call.
	if (from < lease.stretch.from || to > lease.stretch.to || to <= from)
		return false;
	run.hold ();
	if (!quiet && remaps.load (std::memory_order_seq_cst) != lease.stretch.remaps)
		return false;
	// Inside the stretch (at most an eighth of the ring from its start):
	// each index wraps once at most.
	const int32 length = int32 (to - from);
	int32 firstFrames = 0;
	const int32 i = readQuietLeased (lease, from, length, firstFrames);
	const int32 frames = lease.ringFrames;
	int32 next = i + length;
	next = next >= frames ? next - frames : next;
	spans.firstFrames = firstFrames;
	spans.restFrames = length - firstFrames;
	static_assert (kMaxLeaseChannels == 2, "a lease of one channel or two");
	const float* const lines[kMaxLeaseChannels] = {lease.channel[0], lease.channel[1]};
	const int32 channels = lines[1] ? 2 : 1;
	spans.channels = channels;
	// Hints for the next block's fetches: the count of remaps and the
	// cursor, the lines the next leased read touches; the next block's
	// frames named as a direct read names them.
	spans.ringLine = &remaps;
	spans.silenceLine = &cursor.to;
	spans.silent = false;
	for (int32 c = 0; c < channels; c++)
	{
		spans.first[c] = lines[c] + i;
		spans.rest[c] = lines[c];
		spans.next[c] = lines[c] + next;
	}
	return true;
}
