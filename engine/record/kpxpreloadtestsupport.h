// Test support for the preload thread: a host of time buffers, channels that
// count their record writes, and a loader of a ramp signal.
#pragma once

#include "engine/record/kpxpreloadthread.h"
#include "engine/record/kpxtimebuffer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace preloadtest {

/** Channel c at engine position x holds x + c * 1000000. */
struct RampLoader : IAudioLoader
{
	std::atomic<int32> calls {0};
	int32 readFrames (int64 position, int32 frames, int32 channelCount, float* const* channels) override
	{
		calls++;
		for (int32 c = 0; c < channelCount; c++)
			for (int32 i = 0; i < frames; i++)
				channels[c][i] = static_cast<float> (position + i + c * 1000000);
		return frames;
	}
	bool reloadIfChanged (int64, int64, bool, bool, int32) override { return false; }
	int64 getOffset () override { return 0; }
};

/** A host with streamed channels (one ramp buffer each) at 48 kHz, 2 s of
 * preload, in internal mode. */
struct Host : IKpxPreloadHost
{
	double rate = 48000;
	double preloadSeconds = 2.0;
	std::atomic<int64> position {0};
	std::atomic<int32> mode {kInternal};
	std::atomic<bool> running {false};
	std::atomic<bool> punchedIn {false};
	std::atomic<double> shuttle {0};
	RampLoader loader;
	std::vector<std::unique_ptr<KPXTimeBuffer>> buffers;
	std::atomic<int32> writes {0};
	std::atomic<int32> splits {0};
	std::atomic<int32> afterPasses {0};
	/** Streamed buffers asked for (each pass's scan asks every channel). */
	std::atomic<int32> scans {0};
	/** Whether channel writes report that they wrote. */
	std::atomic<bool> wrote {false};
	std::function<void ()> onAfterPass;

	explicit Host (int32 channels = 0)
	{
		for (int32 i = 0; i < channels; i++)
			addBuffer ();
	}
	KPXTimeBuffer& addBuffer ()
	{
		buffers.push_back (std::make_unique<KPXTimeBuffer> (&loader));
		buffers.back ()->setup (1, int32 (preloadSeconds * rate));
		return *buffers.back ();
	}

	bool hasRoot () override { return true; }
	double getSampleRate () override { return rate; }
	int64 getPlayPosition () override { return position.load (); }
	double getPreloadSeconds () override { return preloadSeconds; }
	int32 getTransportMode () override { return mode.load (); }
	bool isRequestedRunning () override { return running.load (); }
	bool isPunchedIn () override { return punchedIn.load (); }
	double getShuttlePosition () override { return shuttle.load (); }
	int32 countChannels () override { return int32 (buffers.size ()); }
	bool writeRecordedData (int32, int64) override
	{
		writes++;
		return wrote.load ();
	}
	KPXTimeBuffer* getStreamingBuffer (int32 channel) override
	{
		scans++;
		return buffers[size_t (channel)].get ();
	}
	bool isPlaybackChannel (int32) override { return true; }
	int32 countExtraBuffers () override { return 0; }
	KPXTimeBuffer* getExtraBuffer (int32) override { return nullptr; }
	int32 countPendingStops () override { return 0; }
	void queueSplit (int32) override { splits++; }
	void afterPass () override
	{
		afterPasses++;
		if (onAfterPass)
			onAfterPass ();
	}
};

} // namespace preloadtest
