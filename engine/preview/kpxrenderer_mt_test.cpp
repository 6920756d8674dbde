// The synced read-ahead's hand-over: a loader thread refills the read-ahead
// at the frame heard next while another thread renders blocks there, with
// jumps; every sample is the stream's frame (faded in over the block after
// a silent one) or silence in a block counted as missed, never a frame of a
// slot being filled.
#include "engine/preview/kpxrenderer.h"

#include "audioformats/files/wavefiletestsupport.h"
#include "audioformats/files/audiofile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST (AStreamRendererMt, TheLoaderHandsTheReadAheadOverWhileBlocksRender)
{
	cliptest::ClipFiles files;
	// Mono 16 bits, frame i holding (1 + i) / 32768.
	constexpr int32 kFrames = 30000;
	auto file = adoptPtr (new AudioFile (files.wave ("sync.wav", kFrames, 1).get ()));
	ASSERT_TRUE (file->open ());
	AStreamRenderer renderer (file.get (), 0, 0, nullptr);
	ASSERT_TRUE (renderer.isOpen ());
	renderer.setSynced (true);
	std::atomic<int64> heardNext {0};
	std::atomic<bool> quit {false};
	std::thread loader ([&] {
		while (!quit.load ())
		{
			renderer.preload (heardNext.load ());
			std::this_thread::yield ();
		}
	});
	std::vector<float> block (64);
	float* planes[1] = {block.data ()};
	int64 frame = 0, exact = 0, silentBlocks = 0, wrong = 0;
	// After a silent block (once anything sounded) the frames fade in over
	// the next block that holds them.
	bool sounded = false, afterSilence = false;
	for (int32 b = 0; b < 4000; b++)
	{
		// Now and then the transport jumps (back, or beyond what is held).
		if (b % 500 == 499)
			frame = (frame * 7 + 11111) % (kFrames - 64);
		heardNext.store (frame);
		ASSERT_TRUE (renderer.render (frame, frame + 64, 1, planes));
		bool silent = false;
		for (int32 i = 0; i < 64; i++)
		{
			const float plain = float (1 + frame + i) / 32768.f;
			if (block[size_t (i)] == (afterSilence ? plain * (float (i + 1) / 64.f) : plain))
				exact++;
			else if (block[size_t (i)] == 0.f)
				silent = true;
			else
				wrong++;
		}
		silentBlocks += silent;
		sounded = sounded || !silent;
		afterSilence = sounded && silent;
		frame += 64;
		if (frame + 64 > kFrames)
			frame = 0;
		// About the pace of a device (far faster, still): the loader keeps up
		// but for the blocks right after a jump.
		std::this_thread::sleep_for (std::chrono::microseconds (20));
	}
	quit.store (true);
	loader.join ();
	EXPECT_EQ (wrong, 0) << "no sample of a slot being filled";
	EXPECT_EQ (silentBlocks, renderer.countMissedBlocks ()) << "every silent block counted as missed";
	EXPECT_GT (exact, 64 * 2000) << "most blocks find their frames held";
}
