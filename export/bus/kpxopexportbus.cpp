#include "export/bus/kpxopexportbus.h"

#include "export/bus/iaudioexportprocessor.h"

#include "engine/graph/kpxprocessroot.h"
#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/staticaudioprimitives.h"

#include "core/feventcount.h"
#include "core/alignedalloc.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <new>

DEFINE_FCLASS (KpxOpExportBus, &KpxOpBus::metaClass, 0);

namespace {

// What the process's one export thread shares with the buses. The pointer and
// the wake flag are atomics the audio thread reads; the bus list and the
// thread's life change on the main thread under the drain lock.
struct ExportHost
{
	FLock lock {"KpxExportThread"};
	std::vector<KpxOpExportBus*> buses;
	std::atomic<KpxExportThread*> thread {nullptr};
	std::atomic<int32> wakePending {0};
	std::atomic<bool> running {false};
	std::atomic<int64> passes {0};
	FEventCount events;
};

ExportHost& host ()
{
	static ExportHost theHost;
	return theHost;
}

int64 nowMs ()
{
	return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now ().time_since_epoch ())
	    .count ();
}

constexpr int64 kNoAnchor = INT64_MIN;
std::atomic<int64> anchorSong {0};
std::atomic<int64> anchorBlock {kNoAnchor};
/** The engine clock's reading minus the block position when the clock
 * anchored: what the sources that read by the clock (disk tracks, freeze
 * players) see of the anchored block. */
std::atomic<int64> anchorClockDelta {0};
/** The engine clock's tie the delta was measured under (kNoTie: none). A
 * transport's start ties its reference clock anew, in the program the
 * engine's, which then reads from the transport's position: measured as
 * at the anchor, the old delta had every disk track play silence (a place
 * before the song's start) for the rest of the render. */
constexpr uint32 kNoTie = 1; // ties under which the clock is valid are even
std::atomic<uint32> anchorTie {kNoTie};

/** Moves whenever the reading the sources map by changes (the anchor, a
 * reading measured again under a new tie): what a disk track loaded by the
 * old reading in between lies at the wrong place and must be loaded again. */
std::atomic<int32> readingChanges {0};

/** The clock's reading minus the block position, measured again when the
 * clock was tied anew since (while the clock is valid under its new tie).
 * The reading and its tie come from one look at the clock: the anchor took
 * its reading from a second look, so a tie made between the two stood for
 * a reading of the old one and was never measured again. Audio thread:
 * atomics only. */
void measureClockDelta (const KpxProcessRoot& root, int64 blockPosition, bool anchoring)
{
	int64 clock = 0;
	uint32 tie = 0;
	const bool tied = root.readBlockClock (clock, tie);
	if (anchoring)
	{
		// Untied, the clock stands for the position it was left at.
		anchorClockDelta.store ((tied ? clock : root.getSamplePosition (false)) - blockPosition, std::memory_order_relaxed);
		anchorTie.store (tied ? tie : kNoTie, std::memory_order_relaxed);
	}
	else if (tied && tie != anchorTie.load (std::memory_order_relaxed))
	{
		anchorClockDelta.store (clock - blockPosition, std::memory_order_relaxed);
		anchorTie.store (tie, std::memory_order_relaxed);
		// After the reading: a load that sees the change maps by the new one.
		readingChanges.fetch_add (1, std::memory_order_release);
	}
}
std::atomic<bool> realTimeRendering {false};

} // namespace

void KpxRenderClock::beginRealTime (int64 firstSongFrame)
{
	anchorSong.store (firstSongFrame, std::memory_order_relaxed);
	anchorBlock.store (kNoAnchor, std::memory_order_release);
	realTimeRendering.store (true, std::memory_order_release);
}

void KpxRenderClock::endRealTime ()
{
	realTimeRendering.store (false, std::memory_order_release);
	anchorBlock.store (kNoAnchor, std::memory_order_release);
}

bool KpxRenderClock::isRealTimeRendering ()
{
	return realTimeRendering.load (std::memory_order_acquire);
}

int64 KpxRenderClock::songFrame (const KpxProcessRoot& root, int64 blockPosition)
{
	// Audio thread: atomics only.
	if (root.isOffline ())
		return root.getOfflinePosition ();
	if (!realTimeRendering.load (std::memory_order_acquire))
		return blockPosition;
	int64 anchor = anchorBlock.load (std::memory_order_acquire);
	if (anchor == kNoAnchor)
	{
		// The delta is in place before the anchor is seen.
		measureClockDelta (root, blockPosition, true);
		int64 expected = kNoAnchor;
		if (anchorBlock.compare_exchange_strong (expected, blockPosition, std::memory_order_acq_rel))
		{
			anchor = blockPosition;
			readingChanges.fetch_add (1, std::memory_order_release);
		}
		else
			anchor = expected; // another thread anchored first
	}
	else
		measureClockDelta (root, blockPosition, false);
	return blockPosition - anchor + anchorSong.load (std::memory_order_relaxed);
}

int64 KpxRenderClock::currentSongFrame (const KpxProcessRoot& root)
{
	if (root.isOffline ())
		return root.getOfflinePosition ();
	const int64 anchor = anchorBlock.load (std::memory_order_acquire);
	if (anchor == kNoAnchor)
		return anchorSong.load (std::memory_order_relaxed);
	return root.getBlockSamplePosition () - anchor + anchorSong.load (std::memory_order_relaxed);
}

bool KpxRenderClock::isAnchored ()
{
	return anchorBlock.load (std::memory_order_acquire) != kNoAnchor;
}

int32 KpxRenderClock::countReadingChanges ()
{
	return readingChanges.load (std::memory_order_acquire);
}

int64 KpxRenderClock::engineOffset (const KpxProcessRoot& root)
{
	const int64 anchor = anchorBlock.load (std::memory_order_acquire);
	const int64 engine = anchor == kNoAnchor ? root.getSamplePosition (false)
	                                         : anchor + anchorClockDelta.load (std::memory_order_relaxed);
	return engine - anchorSong.load (std::memory_order_relaxed);
}

//------------------------------------------------------------------------
// KpxExportThread
//------------------------------------------------------------------------
KpxExportThread::KpxExportThread () : FThread ("FThread") {}

FLock& KpxExportThread::drainLock ()
{
	return host ().lock;
}

bool KpxExportThread::exists ()
{
	return host ().thread.load (std::memory_order_acquire) != nullptr;
}

void KpxExportThread::wake ()
{
	ExportHost& h = host ();
	int32 expected = 0;
	if (h.wakePending.compare_exchange_strong (expected, 1, std::memory_order_acq_rel))
		h.events.signal ();
}

void KpxExportThread::startThread ()
{
	ExportHost& h = host ();
	if (h.thread.load ())
		return;
	h.running.store (true);
	h.wakePending.store (0);
	auto* thread = new KpxExportThread;
	thread->setPriority (3);
	if (!thread->start ())
	{
		h.running.store (false);
		delete thread;
		return;
	}
	h.thread.store (thread, std::memory_order_release);
}

void KpxExportThread::shutdown ()
{
	ExportHost& h = host ();
	KpxExportThread* thread = h.thread.exchange (nullptr, std::memory_order_acq_rel);
	if (!thread)
		return;
	h.running.store (false);
	h.events.signal ();
	if (!thread->join (6000))
		thread->cancel ();
	delete thread;
}

void KpxExportThread::registerBus (KpxOpExportBus* bus)
{
	{
		FGuard guard (drainLock ());
		host ().buses.push_back (bus);
	}
	if (!exists ())
		startThread ();
}

void KpxExportThread::unregisterBus (KpxOpExportBus* bus)
{
	bool last = false;
	{
		// Waits for a drain pass under way: the thread never meets a bus that went.
		FGuard guard (drainLock ());
		auto& buses = host ().buses;
		buses.erase (std::remove (buses.begin (), buses.end (), bus), buses.end ());
		last = buses.empty ();
	}
	// Only the last bus stops the thread, so other renders keep their drain.
	if (last)
		shutdown ();
}

int32 KpxExportThread::countBuses ()
{
	FGuard guard (drainLock ());
	return static_cast<int32> (host ().buses.size ());
}

int64 KpxExportThread::countPasses ()
{
	return host ().passes.load ();
}

int32 KpxExportThread::run ()
{
	ExportHost& h = host ();
	while (h.running.load ())
	{
		h.events.waitUntil ([&h] { return h.wakePending.load () != 0 || !h.running.load (); }, -1);
		int32 expected = 1;
		h.wakePending.compare_exchange_strong (expected, 0, std::memory_order_acq_rel);
		FGuard guard (h.lock);
		for (KpxOpExportBus* bus : h.buses)
		{
			if (!h.running.load ())
				break;
			bus->drainRing ();
		}
		h.passes.fetch_add (1);
	}
	return 0;
}

//------------------------------------------------------------------------
// KpxOpExportBus
//------------------------------------------------------------------------
KpxOpExportBus::KpxOpExportBus (const char* name, int32 busKind, IAudioExportProcessor* processor)
: KpxOpBus (name, busKind), processor (processor)
{
	KpxExportThread::registerBus (this);
}

KpxOpExportBus* KpxOpExportBus::clone () const
{
	auto* copy = new KpxOpExportBus (nullptr, getBusType (), processor);
	copy->setName (getName ());
	copy->setBusId (getBusId ());
	copy->setRange (start, end);
	copy->silentFrames.store (silentFrames.load ());
	copy->failed.store (failed.load ());
	copy->finished.store (finished.load ());
	return copy;
}

KpxOpExportBus::~KpxOpExportBus ()
{
	KpxExportThread::unregisterBus (this);
	freeRing ();
}

void KpxOpExportBus::setRange (int64 startFrame, int64 endFrame)
{
	start = startFrame;
	end = endFrame;
	delivered.store (startFrame, std::memory_order_release);
	misplaced.store (false, std::memory_order_release);
}

void KpxOpExportBus::freeRing ()
{
	ring.clear ();
	ringPointers.clear ();
	ringMemory.reset ();
	ringSize = 0;
	writeIndex.store (0);
	readIndex.store (0);
}

void KpxOpExportBus::allocateRing ()
{
	// The export thread may be inside this ring, handing a block to the
	// writer, when the bus is shaped anew (the device's block size or rate
	// changed during a real-time render): the queued blocks are written
	// first and the old ring goes only while no drain is under way. Freed
	// beside a drain, the writer read freed memory and the queued blocks
	// were lost.
	KpxExportThread::underDrainLock ([this] {
		drainRing ();
		replaceRing ();
	});
}

void KpxOpExportBus::replaceRing ()
{
	freeRing ();
	if (blockSize <= 0)
		return;
	const int32 channels = std::max (outputChannels, 0);
	ringSize = std::max (kMinRingBlocks, static_cast<int32> (sampleRate * kRingSeconds / blockSize));
	// Every buffer starts on 16 bytes: a stride of whole groups of four floats.
	const size_t stride = (static_cast<size_t> (blockSize) + 3) & ~size_t (3);
	const size_t total = stride * static_cast<size_t> (channels) * static_cast<size_t> (ringSize) + 4;
	try
	{
		ringMemory.reset (new float[total] ());
		ring.resize (static_cast<size_t> (ringSize));
		ringPointers.resize (static_cast<size_t> (channels) * static_cast<size_t> (ringSize) + 1);
	}
	catch (const std::bad_alloc&)
	{
		freeRing ();
		throw FOutOfMemory ();
	}
	auto base = reinterpret_cast<uintptr_t> (ringMemory.get ());
	float* first = reinterpret_cast<float*> ((base + 15) & ~uintptr_t (15));
	for (int32 b = 0; b < ringSize; b++)
	{
		RingBlock& block = ring[static_cast<size_t> (b)];
		block.channelCount = channels;
		block.frameCount = blockSize;
		block.buffers = ringPointers.data () + static_cast<size_t> (b) * static_cast<size_t> (channels);
		for (int32 c = 0; c < channels; c++)
			block.buffers[c] = first + (static_cast<size_t> (b) * static_cast<size_t> (channels) + static_cast<size_t> (c)) * stride;
	}
}

void KpxOpExportBus::setBlockSize (int32 size, int32 sliceSize)
{
	const bool changed = size != blockSize;
	KpxOpBus::setBlockSize (size, sliceSize);
	if (changed || (ring.empty () && size > 0))
		allocateRing ();
}

void KpxOpExportBus::setSampleRate (double rate)
{
	const bool changed = rate != sampleRate;
	KpxOpBus::setSampleRate (rate);
	if (changed && blockSize > 0)
		allocateRing ();
}

bool KpxOpExportBus::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	const int32 before = outputChannels;
	bool result = KpxOpBus::applyArrangements (input, output);
	if (outputChannels != before || (ring.empty () && blockSize > 0))
		allocateRing ();
	return result;
}

bool KpxOpExportBus::process ()
{
	// Audio thread: sums, silences and copies; no allocation, no lock.
	const bool taken = KpxOpBus::process ();
	if (!taken)
		clearOutputs ();
	stampAndCapture ();
	return taken;
}

void KpxOpExportBus::stampAndCapture ()
{
	// Audio thread.
	KpxProcessRoot* processRoot = getProcessRoot ();
	if (!processRoot)
		return;
	position = KpxRenderClock::songFrame (*processRoot, getBlockPosition ())
	           + static_cast<int64> (getLatencySeconds () * sampleRate + 0.5);
	if (position < start)
	{
		float* const* out = getOutputs (0);
		const int32 silent = static_cast<int32> (std::min<int64> (blockSize, start - position));
		OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
		for (int32 c = 0; out && c < outputChannels; c++)
			if (out[c])
				primitives->fillAlternating (silent, out[c], 0.f);
	}
	captureBlock ();
}

void KpxOpExportBus::captureBlock ()
{
	// Audio thread.
	KpxProcessRoot* processRoot = getProcessRoot ();
	if (!processRoot
	    || !(processRoot->isOffline () || KpxRenderClock::isRealTimeRendering () || processRoot->isClockValid ()))
		return;
	const int64 a = position;
	if (a >= end)
		return;
	int64 count = blockSize;
	int64 blockEnd = a + blockSize;
	if (blockEnd >= end)
	{
		count = std::max<int64> (end - a, 0);
		blockEnd = end;
	}
	int64 blockStart = a;
	int32 offset = 0;
	if (a < start)
	{
		if (start >= blockEnd)
			return;
		count = blockEnd - start;
		offset = static_cast<int32> (start - a);
		blockStart = start;
	}
	else if (count == 0)
		return;
	if (!pushBlock (blockStart, blockEnd, getOutputs (0), offset, static_cast<int32> (count)))
		setFailed ();
}

bool KpxOpExportBus::pushBlock (int64 blockStart, int64 blockEnd, const float* const* channels, int32 offset,
                                int32 count)
{
	// Audio thread: the block is filled before writeIndex publishes it.
	if (!KpxExportThread::exists () || ringSize == 0 || !channels)
		return false;
	const int32 w = writeIndex.load (std::memory_order_relaxed);
	const int32 next = w + 1 == ringSize ? 0 : w + 1;
	if (next == readIndex.load (std::memory_order_acquire))
		return false;
	RingBlock& block = ring[static_cast<size_t> (w)];
	block.start = blockStart;
	block.end = blockEnd;
	block.frameCount = count;
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 c = 0; c < block.channelCount; c++)
		if (channels[c])
			primitives->copySamples (count, channels[c] + offset, block.buffers[c]);
		else
			primitives->fillAlternating (count, block.buffers[c], 0.f);
	writeIndex.store (next, std::memory_order_release);
	KpxExportThread::wake ();
	return true;
}

void KpxOpExportBus::drainRing ()
{
	// The one consumer: uses a block before it publishes readIndex.
	while (readIndex.load (std::memory_order_relaxed) != writeIndex.load (std::memory_order_acquire))
	{
		const int32 r = readIndex.load (std::memory_order_relaxed);
		RingBlock& block = ring[static_cast<size_t> (r)];
		// A block that does not start where the delivery stands lies after
		// frames that never came (the song position jumped over them, before
		// the range start or inside it): written, the file would hold the
		// audio late or shifted and pass for the whole range.
		if (!isFailed () && block.start != delivered.load (std::memory_order_relaxed))
		{
			misplaced.store (true, std::memory_order_release);
			setFailed ();
		}
		if (isFailed () || !processor
		    || !processor->processBlock (block.start, block.end, block.buffers, static_cast<int32> (block.frameCount),
		                                 this))
		{
			setFailed ();
			return;
		}
		delivered.store (block.end, std::memory_order_release);
		readIndex.store (r + 1 == ringSize ? 0 : r + 1, std::memory_order_release);
	}
}

void KpxOpExportBus::drainOnCaller ()
{
	KpxExportThread::underDrainLock ([this] { drainRing (); });
}

int32 KpxOpExportBus::countQueued () const
{
	const int32 fill = writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire);
	return fill < 0 ? fill + ringSize : fill;
}

bool KpxOpExportBus::waitDrained (bool final, int32 timeoutMs)
{
	if (isFailed ())
		return false;
	if (!KpxExportThread::exists ())
	{
		setFailed ();
		return false;
	}
	const int64 t0 = nowMs ();
	const int32 quarter = static_cast<int32> (ringSize * 0.25);
	int64 kick = t0 + 1000;
	for (;;)
	{
		if (isFailed ())
			return false;
		if (readIndex.load (std::memory_order_acquire) == writeIndex.load (std::memory_order_acquire))
			return true;
		if (!final && countQueued () < quarter)
			return true;
		const int64 now = nowMs ();
		if (now > kick)
		{
			// A wake may have been taken between a look and a sleep: kick again.
			host ().wakePending.store (0);
			KpxExportThread::wake ();
			FThread::sleep (100);
			kick = nowMs () + 1000;
		}
		else if (now > t0 + timeoutMs + 10000)
			break;
		FThread::sleep (2);
	}
	// The writer hangs: the thread goes (the graph stopped around it), the bus fails.
	KpxProcessRoot* processRoot = getProcessRoot ();
	if (processRoot)
		processRoot->beginGraphEdit ();
	KpxExportThread::shutdown ();
	if (processRoot)
		processRoot->markGraphChanged ();
	setFailed ();
	return false;
}
