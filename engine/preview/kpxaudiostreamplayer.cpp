#include "engine/preview/kpxaudiostreamplayer.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "engine/graph/kpxengineenvironment.h"
#include "engine/devicelayer/runningstream.h"
#include "engine/preview/ikpxpreviewchannels.h"
#include "values/valueservices.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

MetaClass KPXAudioStreamPlayer::metaClass ("KPXAudioStreamPlayer", nullptr, nullptr, &AudioStreamPlayer::metaClass, 0);

namespace {

constexpr int32 kStreamPlayerPeriods = 42;
constexpr auto kStreamPlayerPeriod = std::chrono::milliseconds (50);

/** Asked through the values' services (the user interface installs them);
 * without them every thread counts as the main one. */
bool streamPlayerOnMainThread ()
{
	auto isMain = valueServices ().isMainThread;
	return !isMain || isMain ();
}

AudioStreamPlayer* streamPlayerCreate (int32 channels)
{
	return new KPXAudioStreamPlayer (channels);
}

} // namespace

ONE_TIME_STARTUP (registerKpxAudioStreamPlayerHook, "KPXAudioStreamPlayer", 50)
{
	KPXAudioStreamPlayer::registerFactory ();
	return true;
}

/** The channels' rings: one line of kRingSize values a channel and one pair
 * of indices for all of them, so every channel holds the same frames (a
 * frame is in all rings or in none) and a block moves as a span or two a
 * channel. One writer (the producer), one reader (the audio thread), no
 * lock: each index has one thread that stores it (release) and the other
 * loads it (acquire); a reset is asked by the producer and carried out by
 * the reader. Equal indices are empty; size - 1 frames in use at most. */
struct KPXAudioStreamPlayer::Rings
{
	explicit Rings (int32 channels) : items (size_t (kRingSize) * size_t (channels)), channels (channels) {}

	std::vector<float> items;
	const int32 channels;
	/** Moved by the audio thread alone (a reset too: see askReset). */
	alignas (64) std::atomic<int32> readIndex {0};
	/** Moved by the producer alone. */
	alignas (64) std::atomic<int32> writeIndex {0};
	/** The last reset the producer asked: its number (the high 32 bits) and
	 * the write index of the time (the low 32 bits), the frames before it
	 * dropped. One word, so a block reads the pair whole. */
	alignas (64) std::atomic<int64> resetAsked {0};
	/** The number of the last reset a block honoured (the audio thread's). */
	std::atomic<uint32> resetDone {0};

	/** The values of a cache line. */
	static constexpr int32 kLineFloats = 64 / int32 (sizeof (float));
	static_assert ((kRingSize & (kRingSize - 1)) == 0, "the ring's places wrap by a mask");

	float* line (int32 c) { return items.data () + size_t (c) * size_t (kRingSize); }
	int32 held () const
	{
		const int32 w = writeIndex.load (std::memory_order_acquire);
		const int32 r = readIndex.load (std::memory_order_acquire);
		return w >= r ? w - r : w - r + kRingSize;
	}
	/** The producer: m interleaved frames (m at most the room left) into
	 * every channel's line, then published at once. */
	void push (const float* in, int32 m, float monoGain)
	{
		const int32 w = writeIndex.load (std::memory_order_relaxed);
		const int32 first = std::min (m, kRingSize - w);
		// count frames of the write from its frame `from` on into the lines
		// from place at.
		auto span = [&] (int32 from, int32 count, int32 at) {
			const float* frames = in + size_t (from) * size_t (channels);
			if (channels == 1)
			{
				float* out = line (0) + at;
				for (int32 i = 0; i < count; i++)
					out[i] = frames[i] * monoGain;
			}
			else if (channels == 2)
			{
				// A stereo frame's two values into the two lines at once
				// (the producer's frames are never the rings' own lines).
				float* __restrict left = line (0) + at;
				float* __restrict right = line (1) + at;
				const float* __restrict pairs = frames;
				for (int32 i = 0; i < count; i++)
				{
					left[i] = pairs[2 * size_t (i)];
					right[i] = pairs[2 * size_t (i) + 1];
				}
			}
			else
				for (int32 c = 0; c < channels; c++)
				{
					float* out = line (c) + at;
					for (int32 i = 0; i < count; i++)
						out[i] = frames[size_t (i) * size_t (channels) + size_t (c)];
				}
		};
		span (0, first, w);
		span (first, m - first, 0);
		const int32 next = w + m;
		writeIndex.store (next >= kRingSize ? next - kRingSize : next, std::memory_order_release);
	}
	/** The audio thread: count frames of channel c from the read index
	 * into out (one or two spans, no index moved). */
	void copyOut (int32 c, int32 r, int32 count, float* out)
	{
		const float* from = line (c);
		const int32 first = std::min (count, kRingSize - r);
		std::memcpy (out, from + r, sizeof (float) * size_t (first));
		// The second span only where the frames wrap past the ring's end.
		if (count > first) [[unlikely]]
			std::memcpy (out + first, from, sizeof (float) * size_t (count - first));
		// The next block's lines named now, a block ahead: the producer
		// wrote them on its own core, so a block that first reads them
		// waits on each line coming over (an instruction a line, no fault
		// past what is written: they lie in the ring).
		const int32 next = r + count;
		for (int32 f = 0; f < count; f += kLineFloats)
			__builtin_prefetch (from + ((next + f) & (kRingSize - 1)));
		__builtin_prefetch (from + ((next + count - 1) & (kRingSize - 1)));
	}
	/** The producer (any thread that writes, attaches or closes): the rings
	 * empty up to the frames written so far. It only asks: the next block
	 * moves the read index there at its start, so a block the audio thread
	 * still runs (stalled past the close's wait) stores its read index into
	 * nothing the next block keeps, and the frames written after the reset
	 * (a reopened stream's) play from their first. Until then the producer
	 * counts the old frames as held, so it never writes over frames a
	 * running block may still copy. */
	void askReset ()
	{
		int64 asked = resetAsked.load (std::memory_order_relaxed);
		int64 next = 0;
		do
		{
			const uint64 number = (uint64 (asked) >> 32) + 1;
			const uint32 to = uint32 (writeIndex.load (std::memory_order_acquire));
			next = int64 ((number << 32) | to);
		} while (!resetAsked.compare_exchange_weak (asked, next, std::memory_order_release, std::memory_order_relaxed));
	}
	/** The audio thread at a block's start: honours a reset asked since the
	 * last block (atomics only); answers the read index and, in number, the
	 * last reset asked. */
	int32 startBlock (uint32& number)
	{
		const int64 asked = resetAsked.load (std::memory_order_acquire);
		number = uint32 (uint64 (asked) >> 32);
		if (number == resetDone.load (std::memory_order_relaxed))
			return readIndex.load (std::memory_order_relaxed);
		const int32 to = int32 (uint32 (uint64 (asked)));
		readIndex.store (to, std::memory_order_release);
		resetDone.store (number, std::memory_order_release);
		return to;
	}
	/** Whether a reset was asked after the one numbered. */
	bool resetSince (uint32 number) const
	{
		return uint32 (uint64 (resetAsked.load (std::memory_order_acquire)) >> 32) != number;
	}
};

void KPXAudioStreamPlayer::registerFactory ()
{
	AudioStreamPlayer::setFactory (&streamPlayerCreate);
}

KPXAudioStreamPlayer::KPXAudioStreamPlayer (int32 channels) : AudioStreamPlayer (channels) {}

KPXAudioStreamPlayer::~KPXAudioStreamPlayer ()
{
	if (isAttached ())
		detach (true);
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (this));
}

float KPXAudioStreamPlayer::getSampleRate ()
{
	// Any thread: the rate the device layer published for its device; the
	// engine environment's where no layer speaks (the tests' drivers).
	const Tirox::RunningStream stream = Tirox::RunningStream::current ();
	if (stream.hasDevice () && stream.sampleRate > 0)
		return float (stream.sampleRate);
	return float (KpxEngineEnvironment::current ().getSampleRate ());
}

int64 KPXAudioStreamPlayer::getLatency ()
{
	// The device's output latency in frames (0 without a device), as the
	// device layer published it at the stream's start: the producer's
	// thread (waitUntilPlayed, getPlayPosition) never walks the device
	// manager, whose objects are the main thread's.
	const Tirox::RunningStream stream = Tirox::RunningStream::current ();
	return stream.hasDevice () ? stream.outputLatency : 0;
}

bool KPXAudioStreamPlayer::streamMayPlay ()
{
	return Tirox::RunningStream::current ().mayPlay ();
}

void KPXAudioStreamPlayer::pauseWhileWaiting ()
{
	// A producer on the main thread keeps the windows alive while it waits
	// (the user interface installs the pump with the values' services; a
	// binary without it only sleeps). The short sleep after it keeps the
	// wait from spinning a core while no event comes.
	if (auto pump = valueServices ().handlePendingEvents; pump && streamPlayerOnMainThread ())
		pump ();
	AudioStreamPlayer::pauseWhileWaiting ();
}

AudioAccessStream* KPXAudioStreamPlayer::openSampleStream (int32 mode)
{
	if ((mode & 2) == 0 || isAttached ())
		return nullptr;
	if (!streamPlayerOnMainThread ())
		return askMainThread ("Attach", &KPXAudioStreamPlayer::isAttached) ? this : nullptr;
	return attachNow () ? this : nullptr;
}

bool KPXAudioStreamPlayer::attachNow ()
{
	if (isAttached ())
		return true;
	stopped.store (false, std::memory_order_release);
	// A new stream starts as any does: its first block waits for a whole
	// block of frames (the last stream's flush drained it).
	draining.store (false, std::memory_order_release);
	// The counts start again under a new epoch: a block of the last stream
	// still running (stalled past the close) adds nothing to them.
	const uint32 epoch = streamEpoch.load (std::memory_order_relaxed) + 1;
	framesWritten.store (0, std::memory_order_release);
	framesPlayed.store (wordOf (epoch, 0), std::memory_order_release);
	deviceFrames.store (wordOf (epoch, 0), std::memory_order_release);
	deviceFramesAtLastPlayed.store (wordOf (epoch, 0), std::memory_order_release);
	streamEpoch.store (epoch, std::memory_order_release);
	IKpxPreviewHost* mixer = IKpxPreviewHost::current ();
	if (mixer)
		monoGain = float (mixer->getPanLawGain ());
	if (!rings)
		rings = std::make_unique<Rings> (channels);
	resetRings ();
	IKpxPreviewChannel* channel = mixer ? mixer->openPreview (this, false) : nullptr;
	if (!channel)
		return false;
	channel->setFeed (this);
	attached.store (true, std::memory_order_release);
	return true;
}

bool KPXAudioStreamPlayer::askMainThread (const char8* what, bool (KPXAudioStreamPlayer::*done) () const)
{
	FMessenger::instance ()->post (static_cast<CmObject*> (this), new FMessage (what));
	for (int32 i = 0; i < kStreamPlayerPeriods && !(this->*done) (); i++)
		std::this_thread::sleep_for (kStreamPlayerPeriod);
	return (this->*done) ();
}

int32 KPXAudioStreamPlayer::handleMessage (FMessage* message)
{
	if (message && std::strcmp (message->getId (), "Attach") == 0)
	{
		attachNow ();
		return 1;
	}
	if (message && std::strcmp (message->getId (), "Detach") == 0)
	{
		detachNow ();
		return 1;
	}
	return AudioStreamPlayer::handleMessage (message);
}

void KPXAudioStreamPlayer::updateFrom (CmObject* sender, int32 message)
{
	// Another preview took the mixer's player channel: this player plays
	// no more (its writes fail from now on).
	if (message == 1 && sender && sender == IKpxPreviewHost::currentSender ())
	{
		stopped.store (true, std::memory_order_release);
		attached.store (false, std::memory_order_release);
		return;
	}
	AudioStreamPlayer::updateFrom (sender, message);
}

int32 KPXAudioStreamPlayer::write (int32 count, const void* frames)
{
	if (stopped.load (std::memory_order_acquire) || !isAttached () || count < 0 || (count > 0 && !frames))
		return kAudioResultFailed;
	const auto* in = static_cast<const float*> (frames);
	for (int32 f = 0; f < count;)
	{
		// The producer waits while the rings are more than half full; then
		// as many frames as fit below that go in at once.
		int32 held = rings->held ();
		for (int32 period = 0; held > kRingSize / 2; period++)
		{
			if (stopped.load (std::memory_order_acquire))
			{
				framesWritten.store (framesWritten.load (std::memory_order_relaxed) + count,
				                     std::memory_order_release);
				return count;
			}
			if (period >= kStreamPlayerPeriods)
				return -1;
			std::this_thread::sleep_for (kStreamPlayerPeriod);
			held = rings->held ();
		}
		const int32 m = std::min (count - f, kRingSize / 2 + 1 - held);
		rings->push (in + size_t (f) * size_t (channels), m, monoGain);
		f += m;
	}
	// The producer is the count's one writer (as the rings': one producer
	// at a time): a store after a load, no locked add, which would wait for
	// every store of the frames just pushed before the producer went on.
	framesWritten.store (framesWritten.load (std::memory_order_relaxed) + count, std::memory_order_release);
	return count;
}

bool KPXAudioStreamPlayer::process (int64 start, int64 end, int32 outputs, float* const* buffers)
{
	// Audio thread: the rings' atomics and copies only; no allocation, no
	// lock, no system call (startPull, fillBlock and endPull alike).
	const int32 n = int32 (end - start);
	if (n <= 0 || !buffers)
		return false;
	const Pull pull = startPull (n);
	fillBlock (pull, n, outputs, buffers);
	return endPull (pull, n);
}

KPXAudioStreamPlayer::Pull KPXAudioStreamPlayer::startPull (int32 n)
{
	// Audio thread (atomics only). A reset the producer asked is honoured
	// first; then the block plays when the rings hold a whole block, or
	// what they hold while draining.
	Pull pull;
	if (!rings)
		return pull;
	pull.epoch = streamEpoch.load (std::memory_order_acquire);
	pull.read = rings->startBlock (pull.reset);
	const int32 w = rings->writeIndex.load (std::memory_order_acquire);
	const int32 held = w >= pull.read ? w - pull.read : w - pull.read + kRingSize;
	pull.play = !stopped.load (std::memory_order_acquire) && (held >= n || draining.load (std::memory_order_acquire));
	pull.frames = pull.play ? std::min (n, held) : 0;
	return pull;
}

void KPXAudioStreamPlayer::fillBlock (const Pull& pull, int32 n, int32 outputs, float* const* buffers)
{
	// Audio thread (copies only). The frames leave every channel's ring at
	// once (a channel the block has no buffer for drops its frames), so the
	// channels stay together; outputs past the channels copy them.
	for (int32 c = 0; c < outputs; c++)
	{
		float* out = buffers[c];
		if (!out)
			continue;
		if (!pull.play)
			std::fill (out, out + n, 0.f);
		else if (c < channels)
		{
			rings->copyOut (c, pull.read, pull.frames, out);
			if (pull.frames < n) [[unlikely]]
				std::fill (out + pull.frames, out + n, 0.f);
		}
		else if (buffers[c % channels])
			std::copy (buffers[c % channels], buffers[c % channels] + n, out);
	}
}

bool KPXAudioStreamPlayer::releasePull (const Pull& pull)
{
	// Audio thread (atomics only). A block a reset overtook (a close or a
	// flush while it ran) counts for no stream: the next block starts where
	// the reset put the read index.
	if (pull.frames > 0)
	{
		const int32 next = pull.read + pull.frames;
		rings->readIndex.store (next >= kRingSize ? next - kRingSize : next, std::memory_order_release);
	}
	return !(rings && rings->resetSince (pull.reset));
}

bool KPXAudioStreamPlayer::countPull (const Pull& pull, int32 n)
{
	// Audio thread (atomics only; a compare-and-swap that only a new
	// stream's attach can make repeat). Only the stream's frames that came
	// out of the rings count as played: an underrun's silent block is no
	// frame of the stream (waitUntilPlayed would return before the last
	// frames play), it only counts as device time (the latency passing).
	// The counts are the block's stream's: a block that stalled here while
	// the stream closed and another opened adds nothing to the new counts.
	const int64 device = countOf (deviceFrames.load (std::memory_order_acquire));
	if (pull.frames > 0)
	{
		if (!addInEpoch (framesPlayed, pull.epoch, pull.frames))
			return false;
		storeInEpoch (deviceFramesAtLastPlayed, pull.epoch, device + pull.frames);
	}
	if (!addInEpoch (deviceFrames, pull.epoch, n))
		return false;
	return pull.play && pull.frames > 0;
}

void KPXAudioStreamPlayer::flush ()
{
	if (!isAttached () || stopped.load (std::memory_order_acquire))
		return;
	// What the device layer published (lock-free): the producer reads no
	// field of the device manager or the environment's devices.
	const Tirox::RunningStream stream = Tirox::RunningStream::current ();
	if (!stream.mayPlay ())
	{
		// No device, or its stream stopped: nothing will play, so nothing
		// is waited for. What the rings hold is dropped: written, never
		// played (the counts say so), and no block of silence is added.
		resetRings ();
		return;
	}
	const int32 block = std::max<int32> (stream.state == Tirox::RunningStream::kRunning
	                                         ? stream.blockSize
	                                         : KpxEngineEnvironment::current ().getBlockSize (getSampleRate ()),
	                                     1);
	std::vector<float> silence (size_t (block) * size_t (channels), 0.f);
	write (block, silence.data ());
	draining.store (true, std::memory_order_release);
	// The engine drains the rings only while the device runs: one that
	// stops meanwhile ends the wait at once (the record says so); one said
	// to run that pulls nothing ends it once no block came for
	// kIdlePeriods (longer than the longest device block), counted by the
	// device frames the audio side publishes. A block stalled past the
	// wait's bound is safe: the reset below is one the next block carries
	// out.
	constexpr int32 kIdlePeriods = 4;
	int64 seen = countOf (deviceFrames.load (std::memory_order_acquire));
	for (int32 i = 0, idle = 0; i < 40 && idle < kIdlePeriods && rings->held () > 0; i++)
	{
		std::this_thread::sleep_for (kStreamPlayerPeriod);
		if (!Tirox::RunningStream::current ().mayPlay ())
			break;
		const int64 now = countOf (deviceFrames.load (std::memory_order_acquire));
		idle = now == seen ? idle + 1 : 0;
		seen = now;
	}
	resetRings ();
	draining.store (false, std::memory_order_release);
}

bool KPXAudioStreamPlayer::detach (bool force)
{
	if (!isAttached ())
		return true;
	if (!stopped.load (std::memory_order_acquire))
		flush ();
	stopped.store (true, std::memory_order_release);
	if (!force && !streamPlayerOnMainThread ())
		return askMainThread ("Detach", &KPXAudioStreamPlayer::isDetached);
	detachNow ();
	return true;
}

void KPXAudioStreamPlayer::detachNow ()
{
	if (!isAttached ())
		return;
	if (IKpxPreviewHost* mixer = IKpxPreviewHost::current (); mixer && mixer->getPreviewOwner () == this)
		mixer->stopPreview (this);
	resetRings ();
	attached.store (false, std::memory_order_release);
}

void KPXAudioStreamPlayer::resetRings ()
{
	if (rings)
		rings->askReset ();
}
