/*
 * Calls one converter, one mixer and one splitter from four threads at once, with no lock around
 * the calls. The threads read a common input and write only to their own result slot and scratch
 * buffer. Once all have joined, the main thread compares the later results with the first for
 * exact equality.
 */
#include "optimaudio/processorprofiles.h"
#include "optimaudio/staticaudioprimitives.h"
#include "optimaudio/staticchannelsplitter.h"
#include "optimaudio/staticintfloatconverter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// One module of each kind serves several threads at once: they share the input
// and the module, each writes its own outputs, and all get the same results.
TEST (PrimitiveModulesConcurrency, ThreadsShareOneModuleWithoutLocks)
{
	const int kThreads = 4, kFrames = 4096, kRounds = 20;
	ModuleRef<IntFloatConverter> conv (createIntFloatConverter ());
	ModuleRef<OptAudioprimitives> prim (createAudioPrimitives ());
	ModuleRef<OptChannelSplitter> split (createOptChannelSplitter ());
	std::vector<float> input (kFrames);
	// Samples lie between -1 and 0.99; i = 1 gives (37 - 100) / 100 = -0.63.
	for (int i = 0; i < kFrames; i++)
		input[static_cast<size_t> (i)] = static_cast<float> ((i * 37) % 200 - 100) / 100.f;

	struct Result
	{
		std::vector<uint8> int24 = std::vector<uint8> (kFrames * 3);
		std::vector<float> mixed = std::vector<float> (kFrames);
		std::vector<float> dest = std::vector<float> (kFrames);
		float peak = 0.f;
	};
	// Full size before any thread starts: growing it later would invalidate the references they
	// hold.
	std::vector<Result> results (kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
	{
		// t is captured by value because the loop changes it while threads run.
		threads.emplace_back ([&, t] {
			Result& r = results[static_cast<size_t> (t)];
			std::vector<float> scratch (kFrames);
			const float* inputs[2] = {input.data (), input.data ()};
			float* dests[1] = {r.dest.data ()};
			// Over the 64 ramp frames the gain climbs from 0.5 to about 0.5 + 64 * 0.01 = 1.14,
			// then holds.
			const float gain[1] = {0.5f}, inc[1] = {0.01f};
			for (int round = 0; round < kRounds; round++)
			{
				r.peak = conv->floatToInt24 (input.data (), r.int24.data (), kFrames, false, 0.9f, 0.f, -1.f);
				prim->mixScaled (kFrames, inputs, r.mixed.data (), 2, 0.25f);
				split->splitScaled (kFrames, 64, input.data (), scratch.data (), dests, 1.f, 0.f, gain, inc, 1);
			}
		});
	}
	for (auto& th : threads)
		th.join ();
	for (int t = 1; t < kThreads; t++)
	{
		EXPECT_EQ (results[static_cast<size_t> (t)].int24, results[0].int24);
		EXPECT_EQ (results[static_cast<size_t> (t)].mixed, results[0].mixed);
		EXPECT_EQ (results[static_cast<size_t> (t)].dest, results[0].dest);
		EXPECT_EQ (results[static_cast<size_t> (t)].peak, results[0].peak);
	}
	// Equal results could still be equally wrong, so one value is pinned: the input mixed twice at
	// 0.25 is half of it.
	EXPECT_EQ (results[0].mixed[1], input[1] * 0.5f);
}

} // namespace
