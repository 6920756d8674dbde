// KPXPreviewAudioChannel: the mixer's player channel "Preview". An audio
// channel of the mixer that plays no track: its track source reads the feed
// the previewer hands it (the current preview's voice, whose feeder thread
// reads the medium ahead into a ring), so a preview sounds through a mixer
// channel of its own, with its fader and meter, into the main output bus.
// It belongs to the mixer (KPXMixerDevice::startPreview opens it), is in
// none of its channel lists, and is neither stored nor shown as a strip.
//
// Threads: the feed is set on the main thread and read by the audio thread
// through one atomic pointer; setFeed waits until no block reads the old
// one. The audio thread's block allocates nothing, takes no lock and makes
// no system call.
#pragma once

#include "engine/mixer/kpxaudiochannel.h"

#include <atomic>

class KPXPreviewAudioChannel : public KPXAudioChannel
{
public:
	KPXPreviewAudioChannel ();
	~KPXPreviewAudioChannel () override;

	/** The stream the track source plays (borrowed; null: silence). Main
	 * thread: answers once no block reads the old feed, which the caller
	 * may then delete. */
	void setFeed (IAudioPlaybackStream* stream);
	IAudioPlaybackStream* getFeed () const { return feed.load (std::memory_order_acquire); }
	/** Paused: silence, and the feed is not read (its position waits). */
	void setPaused (bool on) { paused.store (on, std::memory_order_release); }
	bool isPaused () const { return paused.load (std::memory_order_acquire); }
	/** Blocks the feed played (tests). */
	int64 countFedBlocks () const { return fedBlocks.load (std::memory_order_relaxed); }

	/** Audio thread: the feed's frames, silence without one or while
	 * paused. No allocation, no lock, no system call. */
	bool readBlock (int64 start, int64 end, int32 channels, float* const* buffers) override;

private:
	std::atomic<IAudioPlaybackStream*> feed {nullptr};
	std::atomic<bool> busy {false};
	std::atomic<bool> paused {false};
	std::atomic<int64> fedBlocks {0};
};
