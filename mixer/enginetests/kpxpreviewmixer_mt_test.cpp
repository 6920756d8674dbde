// A locate while a preview plays in sync with the transport through the
// mixer's channel "Preview": the block after it plays the new position's
// frames where the read-ahead holds them, else the old position's
// continuation faded out over the block, never a drop to silence; once the
// new position's frames arrive they fade in over a block, then play as
// libsndfile reads the file. The feeder thread refills the read-ahead
// meanwhile (run under ThreadSanitizer too).
#include "engine/preview/kpxpreviewer.h"

#include "mixer/testsupport/previewmixerrig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace EngineTest;

namespace {

/** The take's frame a sample holds ((1 + i) / 2^20), or -1 for silence. */
int64 frameOf (float sample)
{
	return sample == 0.f ? -1 : int64 (std::lround (double (sample) * (1 << 20))) - 1;
}

} // namespace

TEST (KPXPreviewerMt, ALocateInASyncedPreviewPlaysTheNewFramesOrFadesTheOldOut)
{
	RampTake take;
	if (!take.missing.empty ())
		GTEST_SKIP () << take.missing;
	std::string error;
	const auto folder = take.folder.path ();
	const std::vector<float> file = firstChannelReadWithLibsndfile ((folder / "take.wav").string (), folder / "take.raw", error);
	if (file.empty ())
		GTEST_SKIP () << "python3-soundfile could not read the take: " << error;
	ASSERT_EQ (file.size (), size_t (48000));
	ASSERT_TRUE (take.file->open ());
	MixerPreviewRig rig;
	ASSERT_TRUE (rig.previewer->setSyncToTransport (true));
	rig.timer->clearReference ();
	ASSERT_TRUE (rig.previewer->preview (static_cast<CmObject*> (take.stream ()), 0, 0, false));
	// Standing, the read-ahead holds frames 0 to 44099. The transport runs
	// from frame 30000: the feeder reads ahead from there (to the take's
	// end, 18000 frames beyond the old read-ahead's).
	rig.locate (30000);
	for (int32 b = 0; b < 4; b++)
		rig.block (true);
	const auto limit = std::chrono::steady_clock::now () + std::chrono::seconds (5);
	while (!rig.previewer->isReadAhead (17000) && std::chrono::steady_clock::now () < limit)
		std::this_thread::sleep_for (std::chrono::microseconds (200));
	ASSERT_TRUE (rig.previewer->isReadAhead (17000)) << "the feeder read ahead from the running transport";

	struct Case
	{
		const char* what;
		int64 to;
		bool held; ///< the read-ahead holds the new frame at the locate
	};
	const Case cases[] = {
	    {"forward, within the read-ahead", 40000, true},
	    {"back, before the read-ahead", 2000, false},
	    {"forward again, within the new read-ahead", 9000, true},
	    {"back to the start, before it", 0, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		// Where the preview was: the frame the last block ended with.
		const std::vector<float> before = rig.block (true);
		const int64 continuation = frameOf (before.back ()) + 1;
		ASSERT_GT (continuation, 0);
		const int32 missedBefore = rig.previewer->countMissedBlocks ();
		rig.locate (c.to);
		// The block after the locate, without waiting for the feeder: it
		// cannot know the new frame before this block asks for it.
		const std::vector<float> after = rig.block (false);
		const bool newFrames = after[0] == file[size_t (c.to)];
		ASSERT_EQ (newFrames, c.held) << "the block's first frame " << frameOf (after[0]);
		for (int32 i = 0; i < 64; i++)
		{
			const float want = newFrames ? file[size_t (c.to + i)]
			                             : file[size_t (continuation + i)] * (float (63 - i) / 64.f);
			ASSERT_EQ (after[size_t (i)], want) << (newFrames ? "the new frame " : "the old faded out ") << i;
		}
		EXPECT_NE (after[0], 0.f) << "never a hard drop to silence";
		EXPECT_EQ (rig.previewer->countMissedBlocks () - missedBefore, newFrames ? 0 : 1)
		    << "a faded block still counts as missed";
		// Until the feeder read at the new position the blocks are silent,
		// each missed (the next one, played at once, most often is). The
		// first block of the new position's frames after a silent or faded
		// one fades them in over the block (no click), counted as played;
		// the blocks after it are the file's frames there, block by block
		// with the transport.
		int32 gapBlocks = 0;
		std::vector<float> next = rig.block (newFrames);
		if (!newFrames && next.back () == 0.f)
		{
			for (int32 i = 0; i < 64; i++)
				ASSERT_EQ (next[size_t (i)], 0.f) << "the feeder's gap is silent " << i;
			gapBlocks = 1;
			next = rig.block (true);
		}
		// The block's last frame is at full gain either way.
		const int64 k = frameOf (next.back ()) - 63;
		EXPECT_GE (k, c.to + 64);
		EXPECT_LT (k, c.to + 64 * 3);
		ASSERT_GE (k, 0);
		for (int32 i = 0; i < 64; i++)
		{
			const float want = newFrames ? file[size_t (k + i)] : file[size_t (k + i)] * (float (i + 1) / 64.f);
			ASSERT_EQ (next[size_t (i)], want) << (newFrames ? "the frame " : "faded in ") << i;
		}
		EXPECT_EQ (rig.previewer->countMissedBlocks () - missedBefore, (newFrames ? 0 : 1) + gapBlocks)
		    << "every silent or faded-out block missed, the faded-in one played";
		const std::vector<float> later = rig.block (true);
		EXPECT_EQ (frameOf (later[0]), k + 64) << "the transport's pace";
		for (int32 i = 0; i < 64; i++)
			ASSERT_EQ (later[size_t (i)], file[size_t (k + 64 + i)]) << "at full gain again " << i;
	}
}
