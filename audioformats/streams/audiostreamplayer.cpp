/*
 * Keeps the process-wide player factory and turns the engine's frame counts into a wait and a play
 * position. Frames written is a plain count, while frames played and device frames carry their
 * stream's epoch in the same word. addInEpoch and storeInEpoch change such a word only while its
 * epoch matches; waitUntilPlayed and getPlayPosition take the bare counts out and set them against
 * the latency.
 */
#include "audioformats/streams/audiostreamplayer.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

MetaClass AudioStreamPlayer::metaClass ("AudioStreamPlayer", nullptr, nullptr, &AudioStream::metaClass, 0);

namespace {

AudioStreamPlayer::Factory& streamPlayerFactory ()
{
	static AudioStreamPlayer::Factory factory = nullptr;
	return factory;
}

} // namespace

AudioStreamPlayer::Factory AudioStreamPlayer::setFactory (Factory factory)
{
	return std::exchange (streamPlayerFactory (), factory);
}

AudioStreamPlayer* AudioStreamPlayer::create (int32 channels)
{
	Factory factory = streamPlayerFactory ();
	return factory && channels >= 1 ? factory (channels) : nullptr;
}

// At least one channel, so getFrameSize is never below 4 bytes.
AudioStreamPlayer::AudioStreamPlayer (int32 channels) : AudioSelfAccessStream (this), channels (std::max<int32> (channels, 1)) {}

// A failed exchange reloads seen, so the epoch is tested again before each retry. With epoch 3 and
// count 100, adding 64 stores 164; if the word moves to epoch 4 first, the loop ends and the new
// count stays untouched.
bool AudioStreamPlayer::addInEpoch (std::atomic<int64>& word, uint32 epoch, int64 frames)
{
	int64 seen = word.load (std::memory_order_acquire);
	while (epochOf (seen) == (epoch & ((1u << kEpochBits) - 1)))
		if (word.compare_exchange_weak (seen, wordOf (epoch, countOf (seen) + frames), std::memory_order_acq_rel,
		                                std::memory_order_acquire))
			return true;
	return false;
}

bool AudioStreamPlayer::storeInEpoch (std::atomic<int64>& word, uint32 epoch, int64 count)
{
	int64 seen = word.load (std::memory_order_acquire);
	while (epochOf (seen) == (epoch & ((1u << kEpochBits) - 1)))
		if (word.compare_exchange_weak (seen, wordOf (epoch, count), std::memory_order_acq_rel, std::memory_order_acquire))
			return true;
	return false;
}

int64 AudioStreamPlayer::waitUntilPlayed (bool sleep)
{
	draining.store (true, std::memory_order_release);
	const auto began = std::chrono::steady_clock::now ();
	const int64 latency = getLatency ();
	const int64 target = getFramesWritten () + latency;
	// With latency 512 and the last frame played at device frame 10000, this turns true at 10512.
	auto played = [&] {
		return getFramesPlayed () >= getFramesWritten () &&
		       countOf (deviceFrames.load (std::memory_order_acquire)) >=
		           countOf (deviceFramesAtLastPlayed.load (std::memory_order_acquire)) + latency;
	};
	while (!played ())
	{
		const auto waited = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now () - began).count ();
		// Nothing will play (no device, or its stream stopped): no wait
		// for blocks that never come.
		if (waited >= 5000 || !streamMayPlay ())
		{
			draining.store (false, std::memory_order_release);
			return waited;
		}
		if (sleep)
			std::this_thread::sleep_for (std::chrono::milliseconds (50));
		else
			pauseWhileWaiting ();
	}
	draining.store (false, std::memory_order_release);
	return target;
}

void AudioStreamPlayer::pauseWhileWaiting ()
{
	std::this_thread::sleep_for (std::chrono::milliseconds (5));
}

int64 AudioStreamPlayer::getPlayPosition ()
{
	// A block the engine plays between these loads may mix its counts
	// with the last one's: off by at most a block.
	const int64 since = countOf (deviceFrames.load (std::memory_order_acquire)) -
	                    countOf (deviceFramesAtLastPlayed.load (std::memory_order_acquire));
	// Latency 512, 200 device frames since and 4800 played: 312 are on the way, so the position is
	// 4488. A negative since counts as 0.
	const int64 onTheWay = std::max<int64> (0, getLatency () - std::max<int64> (0, since));
	return std::max<int64> (0, getFramesPlayed () - onTheWay);
}
