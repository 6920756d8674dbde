#include "engine/preview/kpxpreviewer.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiocluster.h"
#include "audioformats/streams/iaudioclip.h"
#include "audioformats/streams/iaudiochannel.h"
#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "core/queryface.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/devicelayer/tiroxpin.h"
#include "engine/graph/kpxengineenvironment.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/preview/ikpxpreviewchannels.h"
#include "engine/preview/kpxrenderer.h"
#include "values/ufloatvalue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

MetaClass KPXPreviewer::metaClass ("KPXPreviewer", nullptr, nullptr, &CmObject::metaClass, 0);

//------------------------------------------------------------------------
// KpxPreviewVoice: one preview's frames, from its feeder thread to the
// device's audio thread through a single-producer single-consumer ring. A
// synced voice has no ring: the audio thread renders the stream's frames at
// the transport's position (its own while the transport stands) from the
// renderer's read-ahead, which the feeder keeps at that position.
//------------------------------------------------------------------------

class KpxPreviewVoice
{
public:
	/** Frames the ring holds; the first half is read before the voice plays. */
	static constexpr int64 kRingFrames = 1 << 16;
	static constexpr int32 kChunk = 4096;

	/** Plays the renderer's range from its position (frames at the
	 * device's rate) in `channels` channels, then, while loop is on, the
	 * range again and again. synced (a stream renderer only): [origin,
	 * finish) of the stream heard from `from` on, at the same frames of the
	 * transport while it runs when the voice follows it. */
	KpxPreviewVoice (std::unique_ptr<KPXRenderer> reader, int32 channels, int32 serial, CmObject* owner, bool loop,
	                 float gain, AStreamRenderer* synced, int64 origin, int64 from, int64 finish, bool follows)
	: reader (std::move (reader)),
	  synced (synced),
	  follows (follows),
	  channels (std::max<int32> (channels, 1)),
	  serial (serial),
	  owner (owner),
	  origin (origin),
	  finish (finish),
	  ring (synced ? 0 : size_t (kRingFrames) * size_t (this->channels)),
	  scratch (synced ? 0 : size_t (kChunk) * size_t (this->channels)),
	  planes (size_t (this->channels))
	{
		for (int32 c = 0; c < this->channels && !synced; c++)
			planes[size_t (c)] = &scratch[size_t (c) * size_t (kChunk)];
		looping.store (loop, std::memory_order_relaxed);
		this->gain.store (gain, std::memory_order_relaxed);
		syncFrame.store (from, std::memory_order_relaxed);
	}

	~KpxPreviewVoice ()
	{
		quit.store (true, std::memory_order_release);
		if (feeder.joinable ())
			feeder.join ();
	}

	/** Main thread: reads the first half of the ring (synced: the
	 * read-ahead at the start), then the feeder thread reads on. False when
	 * the medium gives nothing at all. */
	bool prime ()
	{
		if (synced)
		{
			synced->preload (syncFrame.load (std::memory_order_relaxed));
			feeder = std::thread ([this] { feedSynced (); });
			return true;
		}
		while (written.load (std::memory_order_relaxed) < kRingFrames / 2 && !ended.load (std::memory_order_relaxed))
			if (!feedChunk ())
				break;
		if (written.load (std::memory_order_relaxed) == 0)
			return false;
		feeder = std::thread ([this] { feed (); });
		return true;
	}

	/** The device's audio thread: adds the next frames, gain applied, into
	 * the first playback pins (a mono voice into the first two). A ring that
	 * ran dry plays silence and the position waits: nothing is invented. No
	 * allocation, no lock, no system call. */
	void render (Tirox::LayerDevice& device, int32 frames)
	{
		if (synced || paused.load (std::memory_order_acquire) || frames <= 0)
			return;
		const int64 at = consumed.load (std::memory_order_relaxed);
		const int64 count = std::min<int64> (frames, written.load (std::memory_order_acquire) - at);
		if (count <= 0)
			return;
		const float g = gain.load (std::memory_order_relaxed);
		const int32 pins = device.countPins (Tirox::kPlayback);
		const int32 targets = channels == 1 ? std::min (pins, 2) : std::min (pins, channels);
		for (int32 pin = 0; pin < targets; pin++)
		{
			Tirox::BufferPin* out = device.pinAt (Tirox::kPlayback, pin);
			if (!out || out->getCapacity () < count)
				continue;
			float* buffer = out->getBuffer ();
			const int32 channel = channels == 1 ? 0 : pin;
			for (int64 i = 0; i < count; i++)
				buffer[i] += g * ring[size_t (((at + i) % kRingFrames) * channels + channel)];
		}
		consumed.store (at + count, std::memory_order_release);
	}

	/** The audio thread, through the mixer's preview channel: the next
	 * frames, gain applied, into the channel's buffers (a mono voice into
	 * every one; channels the voice lacks and what the ring does not hold
	 * are silent). Answers whether any frame played. A ring that ran dry
	 * plays silence and the position waits. A synced voice plays the frames
	 * at `first` while the transport runs, else from its own position. No
	 * allocation, no lock, no system call. */
	bool readInto (int64 first, bool transportRuns, int32 frames, int32 outputs, float* const* buffers)
	{
		// The synced read is the block's, the ring's read a call of its own:
		// the synced path stays a few lines of code.
		if (synced)
			return readSynced (first, transportRuns, frames, outputs, buffers);
		return readRing (frames, outputs, buffers);
	}

private:
	/** readInto from the ring (see there). */
	[[gnu::noinline]] bool readRing (int32 frames, int32 outputs, float* const* buffers)
	{
		const int64 at = consumed.load (std::memory_order_relaxed);
		const int64 count = paused.load (std::memory_order_acquire) || frames <= 0
		                        ? 0
		                        : std::min<int64> (frames, written.load (std::memory_order_acquire) - at);
		const float g = gain.load (std::memory_order_relaxed);
		for (int32 c = 0; c < outputs; c++)
		{
			float* out = buffers[c];
			if (!out)
				continue;
			const int32 channel = channels == 1 ? 0 : c;
			int64 i = 0;
			if (channel < channels)
				for (; i < count; i++)
					out[i] = g * ring[size_t (((at + i) % kRingFrames) * channels + channel)];
			for (; i < frames; i++)
				out[i] = 0.f;
		}
		if (count > 0)
			consumed.store (at + count, std::memory_order_release);
		return count > 0;
	}

public:
	/** Frames read ahead of the device (any thread). */
	int64 buffered () const
	{
		return written.load (std::memory_order_acquire) - consumed.load (std::memory_order_acquire);
	}
	/** Whether frames ahead of the device are ready: the ring holds them,
	 * or the synced read-ahead holds the next ones (any thread). */
	bool isReadAhead (int64 frames) const
	{
		if (synced)
		{
			// Frames past the range are silence: nothing to read for them.
			const int64 at = syncFrame.load (std::memory_order_acquire);
			const int64 wanted = std::min<int64> (frames, finish - at);
			return readAll () || wanted <= 0 || synced->holds (at, wanted);
		}
		return buffered () >= frames || readAll ();
	}
	/** Whether the feeder reached the end (and does not loop). */
	bool readAll () const { return ended.load (std::memory_order_acquire); }
	/** Frames played since the start (any thread); synced: the frame of the
	 * range heard next, counted from the range's first. */
	int64 played () const
	{
		if (synced)
			return syncFrame.load (std::memory_order_acquire) - origin;
		return consumed.load (std::memory_order_acquire);
	}
	/** Whether every frame was read and played. */
	bool playedOut () const
	{
		return ended.load (std::memory_order_acquire) &&
		       consumed.load (std::memory_order_acquire) == written.load (std::memory_order_acquire);
	}
	bool isSynced () const { return synced != nullptr; }
	int32 countMissedBlocks () const { return synced ? synced->countMissedBlocks () : 0; }

	std::atomic<bool> paused {false};
	std::atomic<bool> looping {false};
	std::atomic<float> gain {1.f};

private:
	/** The synced read on the audio thread: the renderer copies what its
	 * read-ahead holds; the frame heard next goes to the feeder. Played out
	 * once its own position (the transport standing) passes the range. No
	 * allocation, no lock, no system call: after a locate it never waits for
	 * the feeder, it fades the old position out instead. */
	bool readSynced (int64 first, bool transportRuns, int32 frames, int32 outputs, float* const* buffers)
	{
		if (frames <= 0)
			return false;
		const bool following = follows && transportRuns;
		const int64 at = following ? first : syncFrame.load (std::memory_order_relaxed);
		if (!following && at >= finish)
		{
			ended.store (true, std::memory_order_release);
			return false;
		}
		// A block that does not follow the last one (a locate, or the
		// transport starting elsewhere): the new frames where the read-ahead
		// has them, else the old position's continuation faded out (the
		// feeder reads at the new frame within its next look).
		const int64 continuation = syncFrame.load (std::memory_order_relaxed);
		if (following && at != continuation)
			synced->renderAfterJump (at, at + frames, continuation, outputs, buffers);
		else
			synced->render (at, at + frames, outputs, buffers);
		if (const float g = gain.load (std::memory_order_relaxed); g != 1.f) [[unlikely]]
			applyGain (g, frames, outputs, buffers);
		syncFrame.store (at + frames, std::memory_order_release);
		return true;
	}

	/** The voice's gain off unity on the block (audio thread). */
	[[gnu::noinline, gnu::cold]] static void applyGain (float g, int32 frames, int32 outputs, float* const* buffers)
	{
		for (int32 c = 0; c < outputs; c++)
			if (float* out = buffers[c])
				for (int32 i = 0; i < frames; i++)
					out[i] *= g;
	}

	/** Reads the next chunk into the ring when it has room; false when it
	 * has none (or the medium failed or ended). */
	bool feedChunk ()
	{
		const int64 w = written.load (std::memory_order_relaxed);
		const int64 room = kRingFrames - (w - consumed.load (std::memory_order_acquire));
		if (room < kChunk)
			return false;
		const int64 length = reader->getLength ();
		if (reader->getPosition () >= length)
		{
			// A turn ends: the loop decides at every turn, so no turn is read
			// ahead of a loop switched off.
			if (!looping.load (std::memory_order_acquire) || length <= 0)
			{
				ended.store (true, std::memory_order_release);
				return false;
			}
			reader->setPosition (reader->getStart ());
		}
		const int32 want = int32 (std::min<int64> (kChunk, length - reader->getPosition ()));
		const int64 before = reader->getPosition ();
		if (!reader->render (0, want, channels, planes.data ()))
		{
			ended.store (true, std::memory_order_release);
			return false;
		}
		const int32 got = int32 (reader->getPosition () - before);
		if (got <= 0)
		{
			ended.store (true, std::memory_order_release);
			return false;
		}
		for (int32 i = 0; i < got; i++)
		{
			float* frame = &ring[size_t (((w + i) % kRingFrames) * channels)];
			for (int32 c = 0; c < channels; c++)
				frame[c] = planes[size_t (c)][i];
		}
		written.store (w + got, std::memory_order_release);
		return true;
	}

	/** Posts "Stop" to the previewer once. */
	void postStop (bool& told)
	{
		if (told)
			return;
		told = true;
		auto* message = new FMessage ("Stop");
		message->setInt ("Voice", serial);
		FMessenger::instance ()->post (owner, message);
	}

	/** The feeder thread: keeps the ring full; a preview that played out
	 * posts "Stop" to its previewer once. */
	void feed ()
	{
		bool told = false;
		while (!quit.load (std::memory_order_acquire))
		{
			if (feedChunk ())
				continue;
			if (playedOut ())
				postStop (told);
			std::this_thread::sleep_for (std::chrono::milliseconds (2));
		}
	}

	/** The synced voice's feeder: keeps the read-ahead at the frame heard
	 * next; posts "Stop" once the voice played out. */
	void feedSynced ()
	{
		bool told = false;
		while (!quit.load (std::memory_order_acquire))
		{
			synced->preload (syncFrame.load (std::memory_order_acquire));
			if (ended.load (std::memory_order_acquire))
				postStop (told);
			std::this_thread::sleep_for (std::chrono::milliseconds (2));
		}
	}

	std::unique_ptr<KPXRenderer> reader; ///< the feeder thread's once primed
	AStreamRenderer* synced;             ///< the reader when synced, else null
	bool follows;                        ///< synced: heard at the running transport's frames
	int32 channels;
	int32 serial;
	CmObject* owner;
	int64 origin;                        ///< synced: the range's first frame
	int64 finish;                        ///< synced: the frame after the range
	std::vector<float> ring;
	std::vector<float> scratch;  ///< one chunk per channel, channel after channel
	std::vector<float*> planes;
	std::atomic<int64> written {0};
	std::atomic<int64> consumed {0};
	std::atomic<int64> syncFrame {0};    ///< synced: the frame heard next
	std::atomic<bool> ended {false};
	std::atomic<bool> quit {false};
	std::thread feeder;
};

//------------------------------------------------------------------------
// KpxPreviewOutput: the previewer's playback tap. The voice is swapped
// without stopping the device: the main thread waits until no block reads
// the old voice.
//------------------------------------------------------------------------

class KpxPreviewOutput : public Tirox::PlaybackTap, public IAudioPlaybackStream
{
public:
	/** Audio thread: see PlaybackTap (only while no preview channel plays
	 * the voice). */
	void addPlayback (Tirox::LayerDevice& device, int32 frames) override
	{
		if (intoChannel.load (std::memory_order_acquire))
			return;
		busy.store (true, std::memory_order_seq_cst);
		if (KpxPreviewVoice* current = voice.load (std::memory_order_seq_cst))
			current->render (device, frames);
		busy.store (false, std::memory_order_release);
	}

	/** Audio thread, the preview channel's track source: the voice's next
	 * frames (silence without one); start is the transport's frame while
	 * the engine's play clock runs. No allocation, no lock, no system call. */
	bool process (int64 start, int64 end, int32 channels, float* const* buffers) override
	{
		busy.store (true, std::memory_order_seq_cst);
		KpxPreviewVoice* current = intoChannel.load (std::memory_order_acquire) ? voice.load (std::memory_order_seq_cst) : nullptr;
		const KpxProcessRoot* clock = root.load (std::memory_order_acquire);
		// The play clock, not the clock's tie: after a stop the engine clock
		// stays tied and its time runs on with the device, far from where the
		// transport stands. A synced voice that took it for the transport's
		// sounded the frames there (silence past its range) and never played
		// out; standing, it plays on from its own position.
		const bool runs = clock && clock->isPlayClockValid ();
		const bool played = current && current->readInto (start, runs, int32 (end - start), channels, buffers);
		busy.store (false, std::memory_order_release);
		return played;
	}

	/** Main thread: the root whose play clock says whether the transport
	 * runs (the mixer's; null without one). */
	void setRoot (const KpxProcessRoot* clock) { root.store (clock, std::memory_order_release); }

	/** Main thread: the next voice plays; the old one (returned) is no
	 * longer read by any block. Through the channel: the mixer's preview
	 * channel reads it, the tap adds nothing. */
	KpxPreviewVoice* swap (KpxPreviewVoice* next, bool throughChannel = false)
	{
		KpxPreviewVoice* old = voice.exchange (nullptr, std::memory_order_seq_cst);
		while (busy.load (std::memory_order_seq_cst))
			std::this_thread::yield ();
		intoChannel.store (throughChannel, std::memory_order_release);
		voice.store (next, std::memory_order_seq_cst);
		return old;
	}

private:
	std::atomic<KpxPreviewVoice*> voice {nullptr};
	std::atomic<const KpxProcessRoot*> root {nullptr};
	std::atomic<bool> busy {false};
	std::atomic<bool> intoChannel {false};
};

//------------------------------------------------------------------------
// KPXPreviewer
//------------------------------------------------------------------------

namespace {

KPXPreviewer* kpxPreviewerInstance = nullptr;

FUnknown* kpxPreviewerCreate (FUnknown*, FComponentDescription*, int64)
{
	KPXPreviewer* previewer = KPXPreviewer::getInstance ();
	return static_cast<IAudioPreviewer2*> (previewer);
}

} // namespace

ONE_TIME_STARTUP (registerKpxPreviewerHook, "KPXPreviewer", 50)
{
	KPXPreviewer::registerClass (*FComponentRegistry::instance ());
	return true;
}

ONE_TIME_SHUTDOWN (releaseKpxPreviewerHook, "KPXPreviewer", 50)
{
	KPXPreviewer::releaseInstance ();
	return true;
}

KPXPreviewer* KPXPreviewer::getInstance ()
{
	if (!kpxPreviewerInstance)
		kpxPreviewerInstance = new KPXPreviewer;
	kpxPreviewerInstance->addRef ();
	return kpxPreviewerInstance;
}

void KPXPreviewer::releaseInstance ()
{
	if (KPXPreviewer* previewer = kpxPreviewerInstance)
	{
		kpxPreviewerInstance = nullptr;
		previewer->stop ();
		previewer->release ();
	}
}

void KPXPreviewer::registerClass (FComponentRegistry& registry)
{
	char id[16];
	IAudioPreviewer2::iid.toBytes (id);
	if (!registry.findById (id))
		registry.registerClass ("Audio Previewer", "KPXPreviewer", 1, kpxPreviewerCreate, id);
}

KPXPreviewer::KPXPreviewer () : output (std::make_unique<KpxPreviewOutput> ())
{
	volume = adoptPtr (new UFloatValue (0.f, 1.f));
	volume->setFloat (1.f);
	volume->setTarget (this, kVolumeTag, false);
}

KPXPreviewer::~KPXPreviewer ()
{
	releaseChannel ();
	if (tappedLayer)
		tappedLayer->setPlaybackTap (nullptr);
	volume->setTarget (nullptr, kVolumeTag, false);
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (this));
}

tresult KPXPreviewer::queryInterface (const TUID iid, void** obj)
{
	if (answerFace<IAudioPreviewer2> (this, iid, obj))
		return kResultOk;
	return CmObject::queryInterface (iid, obj);
}

void KPXPreviewer::setLayer (Tirox::Layer* layer)
{
	chosenLayer = sharePtr (layer);
}

Tirox::Layer* KPXPreviewer::outputLayer ()
{
	Tirox::Layer* layer = chosenLayer.get ();
	if (!layer)
		if (PTiroxManager* manager = PTiroxManager::instance ())
			layer = static_cast<Tirox::Layer*> (manager->getLayer ());
	if (!layer || !layer->getDevice () || layer->getDevice ()->countPins (Tirox::kPlayback) == 0)
		return nullptr;
	if (tappedLayer.get () != layer)
	{
		releaseVoice ();
		if (tappedLayer)
			tappedLayer->setPlaybackTap (nullptr);
		tappedLayer = sharePtr (layer);
	}
	if (layer->getPlaybackTap () != output.get ())
		layer->setPlaybackTap (output.get ());
	return layer;
}

float KPXPreviewer::currentGain () const
{
	return std::clamp (volume->getFloat (), 0.f, 1.f);
}

bool KPXPreviewer::isRenderingOffline ()
{
	KpxProcessRoot* root = IKpxPreviewHost::currentProcessRoot ();
	return root && root->isOffline ();
}

bool KPXPreviewer::preview (FUnknown* object, int64 first, int64 count, bool)
{
	return startPreview (object, first, count, -1);
}

bool KPXPreviewer::startPreview (FUnknown* object, int64 first, int64 count, int64 from)
{
	if (isRenderingOffline ())
	{
		setSyncToTransport (false);
		return false;
	}
	// From a position (transport mode): the whole medium, heard from that
	// frame, the transport stopped; a transport start does not end it.
	const bool transportMode = from >= 0;
	// The medium's stream: a clip's cluster (or its one whole file), or a
	// stream itself; else the segments of audio events (a playlist), which
	// play through the preview channel's own track playback.
	FObject* asObject = borrowFace<FObject> (object);
	AudioStream* stream = nullptr;
	IAudioPlaylist* list = nullptr;
	if (auto* clip = borrowFace<IAudioClip> (object))
		stream = FCast<AudioStream> (borrowFace<FObject> (clip->getAudioStream ()));
	else
		stream = FCast<AudioStream> (asObject);
	int64 total = 0;
	if (stream)
	{
		if (!stream->open ())
			return false;
		if (auto* cluster = FCast<AudioCluster> (stream); cluster && cluster->isWholeFile ())
			if (AudioFile* file = cluster->getFirstFile ())
				stream = file;
		total = stream->getFrameCount ();
	}
	else if (object && (list = borrowFace<IAudioPlaylist> (object)) != nullptr)
	{
		// Segments need the mixer's channel: their frames are the engine's.
		const double rate = IKpxPreviewHost::current () ? KpxEngineEnvironment::current ().getSampleRate () : 0;
		total = std::llround (KPXOutputRenderer::playlistEnd (list) * rate);
	}
	else
		return false;
	first = std::clamp<int64> (first, 0, total);
	const int64 last = count > 0 ? std::min (total, first + count) : total;
	if (last <= first)
		return false;
	IPtr<AudioStream> keep = sharePtr (stream);
	IPtr<IAudioPlaylist> keepList = sharePtr (list);
	IPtr<FUnknown> keepMedium = sharePtr (object);
	// Beside a running transport only when the listener says so; else the
	// preview stops the transport, and the transport's start ends it.
	const bool beside = !transportMode && mayPlayBesideTransport ();
	const bool stopOnStart = !transportMode && !beside && (flags & kSyncFlag) == 0;
	const int64 heardFrom = transportMode ? std::clamp<int64> (first + from, first, last - 1) : first;
	releaseChannel ();
	exclusive = !beside;
	transportPlay = transportMode;
	if (!startVoice (stream, list, first, heardFrom, last))
	{
		// Nothing plays: the mixer's channel (and the main output's
		// bypasses) go back at once.
		releaseChannel ();
		return false;
	}
	if (IKpxPreviewHost* mixer = IKpxPreviewHost::current (); mixer && mixer->getPreviewOwner () == this)
		mixer->setPreviewStopsOnTransportStart (stopOnStart);
	flags = stopOnStart ? uint16 (flags | kStopOnTransportFlag) : uint16 (flags & ~kStopOnTransportFlag);
	medium = keepMedium;
	source = keep;
	segments = keepList;
	playedOffset = voice->isSynced () ? 0 : heardFrom - first;
	start = first;
	end = last;
	flags = uint16 ((flags | kPlayingFlag) & ~(kPausedFlag | kTransportModeFlag));
	if (transportMode)
		flags |= kTransportModeFlag;
	notifyChanged ();
	return true;
}

std::unique_ptr<KPXRenderer> KPXPreviewer::createRenderer (AudioStream* stream, IAudioPlaylist* list, int64 first,
                                                         int64 count)
{
	if (stream)
	{
		// The renderer reads [first, first + count) of the stream ahead in
		// blocks, at the device's rate; a stream that does not open refuses
		// the preview.
		const double ratio = stream->getSampleRate () > 0 ? deviceRate / stream->getSampleRate () : 1.0;
		auto made = std::make_unique<AStreamRenderer> (stream, first, count, this, ratio != 1.0 ? deviceRate : 0.);
		if (!made->isOpen ())
			return nullptr;
		return made;
	}
	if (list)
		return std::make_unique<KPXOutputRenderer> (list, first, count, this, deviceRate);
	return nullptr;
}

bool KPXPreviewer::startVoice (AudioStream* stream, IAudioPlaylist* list, int64 loopFrom, int64 from, int64 to)
{
	releaseVoice ();
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (this));
	// With a mixer a preview plays through its channel "Preview" at the
	// engine's rate, or not at all (the mixer refuses while the transport
	// records); only without one does the device's tap play it.
	IKpxPreviewHost* mixer = IKpxPreviewHost::current ();
	Tirox::Layer* layer = outputLayer ();
	deviceRate = mixer ? KpxEngineEnvironment::current ().getSampleRate () : layer ? layer->getSampleRate () : 0;
	if ((!mixer && !layer) || deviceRate <= 0)
		return false;
	// The voice reads at the device's rate; its frames are the source's
	// scaled by the ratio (segments are in the engine's frames already).
	const double ratio = stream && stream->getSampleRate () > 0 ? deviceRate / stream->getSampleRate () : 1.0;
	const int64 loopBegin = std::llround (double (loopFrom) * ratio);
	const int64 begin = std::llround (double (from) * ratio);
	const int64 finish = std::llround (double (to) * ratio);
	if (finish <= loopBegin)
		return false;
	IKpxPreviewChannel* channel = mixer ? previewChannel () : nullptr;
	if (mixer && !channel)
		return false;
	// Segments play only through the channel's own track playback.
	if (!stream && !channel)
		return false;
	std::unique_ptr<KPXRenderer> reader = createRenderer (stream, list, loopFrom, to - loopFrom);
	if (!reader)
		return false;
	AStreamRenderer* synced = nullptr;
	int32 channels = 0;
	if (stream)
	{
		auto* made = static_cast<AStreamRenderer*> (reader.get ());
		channels = made->getSourceChannels ();
		// Through the channel, in sync with the transport or from a
		// position, the audio thread renders what the read-ahead holds at
		// the frame heard (lock-free); else a loader ring plays it.
		if (channel && (transportPlay || (flags & kSyncFlag)))
		{
			made->setSynced (true);
			synced = made;
		}
		else
			made->setPosition (made->getStart () + (begin - loopBegin));
	}
	else
	{
		auto* made = static_cast<KPXOutputRenderer*> (reader.get ());
		made->attachChannel (channel ? channel->getRenderChannel () : nullptr);
		channels = made->getArrangement ().countSpeakers ();
		if (channels < 1)
			return false;
		made->setPosition (begin);
	}
	auto next = std::make_unique<KpxPreviewVoice> (std::move (reader), channels, ++serial, this,
	                                               (flags & kLoopFlag) != 0, currentGain (), synced, loopBegin,
	                                               begin, finish, !transportPlay);
	if (!next->prime ())
		return false;
	voice = std::move (next);
	// The one preview path of a program with a mixer: its channel
	// "Preview", into the main output; without a mixer, the device's tap.
	output->setRoot (mixer ? mixer->getProcessRoot () : nullptr);
	output->swap (voice.get (), channel != nullptr);
	if (channel)
		channel->setFeed (output.get ());
	return true;
}

IKpxPreviewChannel* KPXPreviewer::previewChannel ()
{
	IKpxPreviewHost* mixer = IKpxPreviewHost::current ();
	if (!mixer)
		return nullptr;
	if (mixer->isPreviewActive () && mixer->getPreviewOwner () == this)
		return mixer->getPreviewPlayer ();
	return mixer->openPreview (this, exclusive);
}

bool KPXPreviewer::mayPlayBesideTransport () const
{
	auto* options = listener ? borrowFace<IAudioPreviewListenerOptions> (listener) : nullptr;
	return options && (options->getPreviewOptions () & IAudioPreviewListenerOptions::kPlayBesideTransport) != 0;
}

void KPXPreviewer::releaseChannel ()
{
	releaseVoice ();
	IKpxPreviewHost* mixer = IKpxPreviewHost::current ();
	if (mixer && mixer->isPreviewActive () && mixer->getPreviewOwner () == this)
		mixer->stopPreview (this);
}

void KPXPreviewer::releaseVoice ()
{
	if (!voice)
		return;
	output->swap (nullptr);
	voice.reset ();
}

bool KPXPreviewer::stop ()
{
	releaseChannel ();
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (this));
	medium = nullptr;
	source = nullptr;
	segments = nullptr;
	transportPlay = false;
	flags &= uint16 (~(kPlayingFlag | kTransportModeFlag | kPausedFlag | kSyncFlag | kStopOnTransportFlag));
	listener = nullptr;
	notifyChanged ();
	return true;
}

bool KPXPreviewer::setPaused (bool paused)
{
	if (!voice)
		return false;
	if (((flags & kPausedFlag) != 0) == paused)
		return true;
	if (paused && ((flags & kSyncFlag) || !(flags & kPlayingFlag)))
		return false;
	if (paused)
		flags = uint16 ((flags | kPausedFlag) & ~(kPlayingFlag | kTransportModeFlag));
	else
		flags = uint16 ((flags | kPlayingFlag) & ~(kPausedFlag | kTransportModeFlag));
	voice->paused.store (paused, std::memory_order_release);
	notifyChanged ();
	return true;
}

void KPXPreviewer::setLoop (bool loop)
{
	const bool was = (flags & kLoopFlag) != 0;
	flags = loop ? uint16 (flags | kLoopFlag) : uint16 (flags & ~kLoopFlag);
	if (was == loop)
		return;
	if (voice && (source || segments))
	{
		// The ring may hold turns of the loop already read ahead: the voice
		// starts again at the first frame not played yet, under the new flag.
		output->swap (nullptr);
		const int64 next = windowFrame (voice->played (), was);
		const bool wasPaused = (flags & kPausedFlag) != 0;
		IPtr<AudioStream> stream = source;
		IPtr<IAudioPlaylist> list = segments;
		if (startVoice (stream.get (), list.get (), start, start + next, end))
		{
			playedOffset = voice->isSynced () ? 0 : next;
			voice->paused.store (wasPaused, std::memory_order_release);
		}
	}
	notifyChanged ();
}

int32 KPXPreviewer::getState ()
{
	return ((flags & kPlayingFlag) ? kPlaying : 0) | ((flags & kLoopFlag) ? kLooping : 0) |
	       ((flags & kPausedFlag) ? kPaused : 0);
}

int64 KPXPreviewer::windowFrame (int64 played, bool looping) const
{
	const int64 length = end - start;
	const double ratio = source && deviceRate > 0 ? source->getSampleRate () / deviceRate : 1.0;
	const int64 frame = std::llround (double (played) * ratio) + playedOffset;
	if (frame < 1)
		return 0;
	if (looping)
		return length > 0 ? frame % length : 0;
	return std::min (frame, length);
}

int64 KPXPreviewer::getPosition ()
{
	if (!voice)
		return -1;
	// Frames the device took, less what still lies in its output latency.
	int64 input = 0, outputLatency = 0;
	if (Tirox::LayerDevice* device = tappedLayer ? tappedLayer->getDevice () : nullptr)
		device->getLatencies (input, outputLatency);
	return windowFrame (voice->played () - outputLatency, (flags & kLoopFlag) != 0);
}

void KPXPreviewer::setPosition (int64 frame)
{
	if (!voice)
		return;
	// A new voice from the frame: the ring's frames of the old one are gone
	// at once, so the jump is heard with the next block.
	const int64 length = end - start;
	frame = std::clamp<int64> (frame, 0, std::max<int64> (length - 1, 0));
	const bool wasPaused = (flags & kPausedFlag) != 0;
	IPtr<AudioStream> stream = source;
	IPtr<IAudioPlaylist> list = segments;
	if (!startVoice (stream.get (), list.get (), start, start + frame, end))
		return;
	playedOffset = voice->isSynced () ? 0 : frame;
	if (wasPaused)
		voice->paused.store (true, std::memory_order_release);
	notifyChanged ();
}

int32 KPXPreviewer::countMissedBlocks () const
{
	return voice ? voice->countMissedBlocks () : 0;
}

bool KPXPreviewer::isReadAhead (int64 frames) const
{
	return !voice || voice->isReadAhead (frames);
}

int64 KPXPreviewer::getLength ()
{
	if (flags & kTransportModeFlag)
		return -1;
	return voice ? end - start : 0;
}

FUnknown* KPXPreviewer::getVolumeValue ()
{
	volume->addRef ();
	return static_cast<FObject*> (volume.get ());
}

void KPXPreviewer::setVolume (float normalized)
{
	volume->setNormalized (std::clamp (normalized, 0.f, 1.f));
	if (voice)
		voice->gain.store (currentGain (), std::memory_order_relaxed);
}

double KPXPreviewer::getSampleRate ()
{
	if (deviceRate > 0)
		return deviceRate;
	return tappedLayer ? tappedLayer->getSampleRate () : 0;
}

bool KPXPreviewer::previewFromPosition (FUnknown* object, int64 frame)
{
	// Without a medium the transport itself would preview in a mode of its
	// own, which it does not have: refused.
	if (!object)
		return false;
	setSyncToTransport (false);
	flags &= uint16 (~kStopOnTransportFlag);
	return startPreview (object, 0, 0, std::max<int64> (frame, 0));
}

bool KPXPreviewer::setSyncToTransport (bool sync)
{
	flags = sync ? uint16 (flags | kSyncFlag) : uint16 (flags & ~kSyncFlag);
	return true;
}

void KPXPreviewer::updateFrom (CmObject* sender, int32 message)
{
	if (sender == volume.get () && voice)
		voice->gain.store (currentGain (), std::memory_order_relaxed);
	// Another preview took the mixer's preview channel: this one ends.
	if (message == 1 && voice && sender && sender == IKpxPreviewHost::currentSender ())
	{
		stop ();
		return;
	}
	CmObject::updateFrom (sender, message);
}

int32 KPXPreviewer::handleMessage (FMessage* message)
{
	if (message && std::string_view (message->getId ()) == "Stop")
	{
		int64 which = 0;
		message->getInt ("Voice", which);
		if (voice && which == serial)
			stop ();
		return 1;
	}
	return CmObject::handleMessage (message);
}
