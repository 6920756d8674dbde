#include "engine/mixer/kpxpreviewaudiochannel.h"


#include <thread>

KPXPreviewAudioChannel::KPXPreviewAudioChannel ()
: KPXAudioChannel (u"Preview", nullptr, 0, KPXChannelConfig::forKind (kAudioChannel))
{
	setName ("Preview");
	// The track source reads the feed whether or not the engine clock runs.
	setPlayMode (kPlayPreview);
}

KPXPreviewAudioChannel::~KPXPreviewAudioChannel ()
{
	setFeed (nullptr);
}

void KPXPreviewAudioChannel::setFeed (IAudioPlaybackStream* stream)
{
	feed.exchange (stream, std::memory_order_seq_cst);
	// A block that took the old feed ends before it may go.
	while (busy.load (std::memory_order_seq_cst))
		std::this_thread::yield ();
}

bool KPXPreviewAudioChannel::readBlock (int64 start, int64 end, int32 channels, float* const* buffers)
{
	// Audio thread: atomics only; the feed reads its ring. No allocation, no
	// lock, no system call.
	if (end <= start || !buffers)
		return false;
	busy.store (true, std::memory_order_seq_cst);
	IAudioPlaybackStream* current = paused.load (std::memory_order_acquire) ? nullptr : feed.load (std::memory_order_seq_cst);
	const bool played = current && current->readBlock (start, end, channels, buffers);
	busy.store (false, std::memory_order_release);
	if (current)
		fedBlocks.fetch_add (1, std::memory_order_relaxed);
	if (!played)
		for (int32 c = 0; c < channels; c++)
			if (buffers[c])
				for (int64 i = 0; i < end - start; i++)
					buffers[c][i] = 0.f;
	return played;
}
