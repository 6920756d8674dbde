#include "engine/preview/kpxaudiostreamplayer.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "engine/graph/kpxengineenvironment.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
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

/** One channel's ring: one writer, one reader, no lock. Equal indices are
 * empty; a write where write + 1 meets read is refused (size - 1 in use). */
struct KPXAudioStreamPlayer::Ring
{
	std::vector<float> items = std::vector<float> (size_t (kRingSize));
	std::atomic<int32> readIndex {0};
	std::atomic<int32> writeIndex {0};

	int32 held () const
	{
		const int32 w = writeIndex.load (std::memory_order_acquire);
		const int32 r = readIndex.load (std::memory_order_acquire);
		return w >= r ? w - r : w - r + kRingSize;
	}
	int32 freeSpace () const { return held () == 0 ? kRingSize : kRingSize - held (); }
	void push (float value)
	{
		const int32 w = writeIndex.load (std::memory_order_relaxed);
		const int32 next = w + 1 == kRingSize ? 0 : w + 1;
		if (next == readIndex.load (std::memory_order_acquire))
			return; // full: the value is dropped
		items[size_t (w)] = value;
		writeIndex.store (next, std::memory_order_release);
	}
	/** Up to n values into out (the rest silent); answers how many. */
	int32 pull (float* out, int32 n)
	{
		int32 r = readIndex.load (std::memory_order_relaxed);
		const int32 w = writeIndex.load (std::memory_order_acquire);
		int32 i = 0;
		for (; i < n && r != w; i++)
		{
			out[i] = items[size_t (r)];
			r = r + 1 == kRingSize ? 0 : r + 1;
		}
		const int32 pulled = i;
		for (; i < n; i++)
			out[i] = 0.f;
		readIndex.store (r, std::memory_order_release);
		return pulled;
	}
	void reset ()
	{
		readIndex.store (0, std::memory_order_release);
		writeIndex.store (0, std::memory_order_release);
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
	return float (KpxEngineEnvironment::current ().getSampleRate ());
}

int64 KPXAudioStreamPlayer::getLatency ()
{
	// The device's output latency in frames (0 without a device).
	PTiroxManager* manager = PTiroxManager::instance ();
	auto* layer = manager ? static_cast<Tirox::Layer*> (manager->getLayer ()) : nullptr;
	Tirox::LayerDevice* device = layer ? layer->getDevice () : nullptr;
	if (!device)
		return 0;
	int64 input = 0, output = 0;
	device->getLatencies (input, output);
	return output;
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
	framesWritten.store (0, std::memory_order_release);
	framesPlayed.store (0, std::memory_order_release);
	deviceFrames.store (0, std::memory_order_release);
	deviceFramesAtLastPlayed.store (0, std::memory_order_release);
	IKpxPreviewHost* mixer = IKpxPreviewHost::current ();
	if (mixer)
		monoGain = float (mixer->getPanLawGain ());
	if (!rings)
		rings = std::make_unique<Ring[]> (size_t (channels));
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
	for (int32 f = 0; f < count; f++)
	{
		// The producer waits while the rings are more than half full.
		for (int32 period = 0; rings[0].freeSpace () < kRingSize / 2; period++)
		{
			if (stopped.load (std::memory_order_acquire))
			{
				framesWritten.fetch_add (count, std::memory_order_acq_rel);
				return count;
			}
			if (period >= kStreamPlayerPeriods)
				return -1;
			std::this_thread::sleep_for (kStreamPlayerPeriod);
		}
		const float* frame = in + size_t (f) * size_t (channels);
		if (channels == 1)
			rings[0].push (frame[0] * monoGain);
		else
			for (int32 c = 0; c < channels; c++)
				rings[size_t (c)].push (frame[c]);
	}
	framesWritten.fetch_add (count, std::memory_order_acq_rel);
	return count;
}

bool KPXAudioStreamPlayer::process (int64 start, int64 end, int32 outputs, float* const* buffers)
{
	// Audio thread: the rings' atomics only; no allocation, no lock, no
	// system call. Only the stream's frames that came out of the rings
	// count as played: an underrun's silent block is no frame of the
	// stream (waitUntilPlayed would return before the last frames play),
	// it only counts as device time (the latency passing).
	const int32 n = int32 (end - start);
	if (n <= 0 || !buffers)
		return false;
	const bool play = !stopped.load (std::memory_order_acquire) && rings &&
	                  (rings[0].held () >= n || draining.load (std::memory_order_acquire));
	int32 pulled = 0;
	for (int32 c = 0; c < outputs; c++)
	{
		if (!buffers[c])
			continue;
		if (!play)
			std::fill (buffers[c], buffers[c] + n, 0.f);
		else if (c < channels)
			pulled = std::max (pulled, rings[size_t (c)].pull (buffers[c], n));
		else if (buffers[c % channels])
			std::copy (buffers[c % channels], buffers[c % channels] + n, buffers[c]);
	}
	const int64 device = deviceFrames.load (std::memory_order_relaxed);
	if (pulled > 0)
	{
		framesPlayed.fetch_add (pulled, std::memory_order_acq_rel);
		deviceFramesAtLastPlayed.store (device + pulled, std::memory_order_release);
	}
	deviceFrames.store (device + n, std::memory_order_release);
	return play && pulled > 0;
}

void KPXAudioStreamPlayer::flush ()
{
	if (!isAttached () || stopped.load (std::memory_order_acquire))
		return;
	const int32 block = std::max<int32> (KpxEngineEnvironment::current ().getBlockSize (getSampleRate ()), 1);
	std::vector<float> silence (size_t (block) * size_t (channels), 0.f);
	write (block, silence.data ());
	draining.store (true, std::memory_order_release);
	for (int32 i = 0; i < 40 && rings[0].held () > 0; i++)
		std::this_thread::sleep_for (kStreamPlayerPeriod);
	resetRings ();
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
	for (int32 c = 0; rings && c < channels; c++)
		rings[size_t (c)].reset ();
}
