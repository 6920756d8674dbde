#include "engine/operators/kpxopchannelsplitter.h"

#include "engine/bus/kpxopbus.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/testsupport/enginetestoperators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace EngineTest;

// The main thread switches taps, levels, the fader and the mute while another
// thread processes blocks: every switch is a store the next block picks up,
// and each block either holds a tap's old level, its new one, or a glide
// between them, never anything else.
TEST_F (OperatorFixture, SplitterSwitchesFromTheMainThreadWhileBlocksRun)
{
	auto* source = add (new SourceOperator (1));
	auto* sink = add (new SinkOperator (1));
	auto* volume = add (new KpxOpChannelVolumeSplitter ("pre splitter", 2));
	volume->applyArrangements (genericArrangement (1), genericArrangement (1));
	chain (source, volume, sink);
	auto* patcher0 = own (new KpxOpOutputPatcher ("tap 0"));
	auto* patcher1 = own (new KpxOpOutputPatcher ("tap 1"));
	auto* bus = own (new KpxOpBus ("bus"));
	bus->applyArrangements (genericArrangement (1), genericArrangement (1));
	volume->connectTap (0, patcher0, bus);
	volume->connectTap (1, patcher1, bus);
	resolve ({source, volume});

	std::atomic<bool> stop {false};
	std::atomic<int64> blocks {0};
	std::atomic<int64> wrong {0};
	std::atomic<float> firstWrong {0};
	std::thread audio ([&] {
		float* tap = volume->getOutputs (1)[0];
		float* in = source->channel (0);
		float last = 0.f;
		while (!stop.load ())
		{
			// The fader works in place over the source: a new block each time.
			std::fill (in, in + frames, 1.f);
			tap[0] = last; // a block without tap work leaves the tap where it was
			tap[frames - 1] = last;
			volume->process ();
			// Levels are 0, 0.5 or 1: a held or glided end lands on one of
			// them, and a block starts within one glide step of the last end.
			float end = tap[frames - 1];
			bool held = end == 0.f || end == 0.5f || end == 1.f;
			bool joined = std::abs (tap[0] - last) <= 1.f / static_cast<float> (frames) + 1e-6f;
			if ((!held || !joined) && wrong.fetch_add (1) == 0)
				firstWrong.store (held ? tap[0] - last : end);
			last = end;
			blocks.fetch_add (1);
		}
	});
	for (int32 i = 0; i < 2000; i++)
	{
		volume->setTapEnabled (i % 2, (i / 2) % 2 == 0);
		volume->setTapLevel (0, i % 3 == 0 ? 0.5f : 1.f);
		volume->setVolume (i % 5 == 0 ? 0.25f : 1.f);
		volume->setMute (i % 7 == 0);
		volume->setMuteTaps (i % 11 != 0);
		if (i % 100 == 0)
			std::this_thread::yield ();
	}
	while (blocks.load () < 100)
		std::this_thread::yield ();
	stop.store (true);
	audio.join ();
	EXPECT_EQ (wrong.load (), 0) << firstWrong.load ();
	// The patchers go before the bus they send to.
	volume->connectTap (0, patcher0, nullptr);
	volume->connectTap (1, patcher1, nullptr);
}

// The fader gain and the mutes are one published block: while the main
// thread and the automation's thread write whole blocks and single fields,
// a reader never sees the gain of one block with the mute of another.
TEST (ChannelParameterBlock, IsReadWholeWhileTwoThreadsWriteIt)
{
	KpxOpChannelVolumeSplitter splitter ("pre splitter", 0);
	using Parameters = KpxOpChannelVolumeSplitter::Parameters;
	// Two consistent blocks: a quiet muted one and a loud open one.
	const Parameters quiet {0.25f, true, true};
	const Parameters loud {0.75f, false, false};
	splitter.setParameters (quiet);
	std::atomic<bool> stop {false};
	std::atomic<int64> reads {0};
	std::atomic<int64> torn {0};
	std::thread reader ([&] {
		while (!stop.load (std::memory_order_acquire))
		{
			const Parameters now = splitter.getParameters ();
			const bool isQuiet = now.gain == quiet.gain && now.mute == quiet.mute && now.muteTaps == quiet.muteTaps;
			const bool isLoud = now.gain == loud.gain && now.mute == loud.mute && now.muteTaps == loud.muteTaps;
			if (!isQuiet && !isLoud)
				torn.fetch_add (1, std::memory_order_relaxed);
			reads.fetch_add (1, std::memory_order_relaxed);
		}
	});
	// A second writer (the automation's thread) keeps writing whole blocks.
	std::thread automation ([&] {
		for (int32 i = 0; i < 20000; i++)
			splitter.setParameters (i % 2 ? loud : quiet);
	});
	for (int32 i = 0; i < 20000; i++)
		splitter.setParameters (i % 2 ? quiet : loud);
	automation.join ();
	while (reads.load (std::memory_order_relaxed) < 1000)
		std::this_thread::yield ();
	stop.store (true, std::memory_order_release);
	reader.join ();
	EXPECT_EQ (torn.load (), 0);
	// A single field keeps the others of the block it changes.
	splitter.setParameters (loud);
	splitter.setMute (true);
	const Parameters now = splitter.getParameters ();
	EXPECT_EQ (now.gain, loud.gain);
	EXPECT_TRUE (now.mute);
	EXPECT_FALSE (now.muteTaps);
}
