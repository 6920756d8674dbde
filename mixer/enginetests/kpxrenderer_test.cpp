#include "engine/preview/kpxrenderer.h"

#include "mixer/testsupport/audiochannelrig.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audioformats/streams/audiocluster.h"
#include "audioformats/streams/audioconvertertestsupport.h"
#include "audioformats/streams/testaudiostream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace EngineTest;

namespace {

/** A stereo 32-bit float WAVE file another program wrote: frame f holds
 * (f + 1) / 2^20 on the left and its negative on the right. */
struct StereoFile
{
	vdtest::TempFolder folder;
	cliptest::WaveHandlerScope wave;
	std::string missing;
	IPtr<AudioFile> file;

	explicit StereoFile (int32 frames)
	{
		const std::string path = (folder.path () / "stereo.wav").string ();
		auto written = vdtest::runProgram (
		    {"/usr/bin/python3", "-c",
		     "import sys, soundfile, numpy as np\n"
		     "n = int (sys.argv[2])\n"
		     "x = (np.arange (n, dtype=np.float64) + 1) / 2**20\n"
		     "soundfile.write (sys.argv[1], np.stack ([x, -x], axis=1), 48000, subtype='FLOAT')\n",
		     path, std::to_string (frames)});
		if (written.first != 0)
		{
			missing = "python3-soundfile is missing: " + written.second;
			return;
		}
		file = adoptPtr (new AudioFile (cliptest::nativePath (path).get ()));
	}
	AudioStream* stream () const { return static_cast<AudioStream*> (file.get ()); }
};

float left (int64 frame)
{
	return float (frame + 1) / float (1 << 20);
}

struct Block
{
	std::vector<float> l, r;
	float* planes[2];
	explicit Block (int32 n) : l (size_t (n), -9.f), r (size_t (n), -9.f), planes {l.data (), r.data ()} {}
};

} // namespace

TEST (AStreamRenderer, PlaysTheRangeBlockByBlockThenFinishes)
{
	audiotest::KernelScope kernels;
	StereoFile source (50000);
	if (!source.missing.empty ())
		GTEST_SKIP () << source.missing;
	// Frames 1000 .. 1000 + 47000 of a file longer than one read-ahead block.
	AStreamRenderer renderer (source.stream (), 1000, 47000, nullptr);
	ASSERT_TRUE (renderer.isOpen ());
	EXPECT_EQ (renderer.getSourceChannels (), 2);
	int64 frame = 1000, wrong = 0;
	for (int32 b = 0; b < 100 && !renderer.isFinished (); b++)
	{
		Block block (512);
		ASSERT_TRUE (renderer.render (0, 512, 2, block.planes));
		for (int32 i = 0; i < 512; i++, frame++)
		{
			const float want = frame < 48000 ? left (frame) : 0.f;
			wrong += block.l[size_t (i)] != want || block.r[size_t (i)] != -want;
		}
	}
	EXPECT_EQ (wrong, 0);
	EXPECT_TRUE (renderer.isFinished ());
	EXPECT_EQ (renderer.getPosition (), 47000);
	// Finished: silence, and still a success.
	Block after (64);
	EXPECT_TRUE (renderer.render (0, 64, 2, after.planes));
	EXPECT_EQ (after.l[0], 0.f);
}

TEST (AStreamRenderer, LoopsPositionsAndShortStreams)
{
	audiotest::KernelScope kernels;
	StereoFile source (3000);
	if (!source.missing.empty ())
		GTEST_SKIP () << source.missing;
	struct Case
	{
		const char* what;
		int64 start, length;
		bool loop;
		int64 position; ///< -1: none set
		std::vector<int64> frames; ///< the source frames of the first outputs (-1 silence)
	} cases[] = {
	    {"a loop comes back to the range's first frame", 100, 3, true, -1, {100, 101, 102, 100, 101, 102, 100}},
	    {"a short stream plays to its end, then silence", 2998, 0, false, -1, {2998, 2999, -1, -1}},
	    {"a position inside the range", 100, 10, false, 105, {105, 106, 107, 108, 109, -1}},
	    {"a position before the start extends the range", 100, 3, false, 98, {98, 99, 100, 101, 102, -1}},
	    {"a position past the range is ignored", 100, 3, false, 500, {100, 101, 102, -1}},
	};
	for (const Case& c : cases)
	{
		AStreamRenderer renderer (source.stream (), c.start, c.length, nullptr);
		renderer.setLoop (c.loop);
		if (c.position >= 0)
			renderer.setPosition (c.position);
		const int32 n = int32 (c.frames.size ());
		Block block (n);
		ASSERT_TRUE (renderer.render (0, n, 2, block.planes)) << c.what;
		for (int32 i = 0; i < n; i++)
		{
			const float want = c.frames[size_t (i)] < 0 ? 0.f : left (c.frames[size_t (i)]);
			EXPECT_EQ (block.l[size_t (i)], want) << c.what << " at " << i;
			EXPECT_EQ (block.r[size_t (i)], -want) << c.what << " at " << i;
		}
		EXPECT_EQ (renderer.isFinished (), !c.loop) << c.what;
	}
}

TEST (AStreamRenderer, MonoPlaysOnBothChannelsAndAStreamThatDoesNotOpenIsRefused)
{
	audiotest::KernelScope kernels;
	auto mono = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (48000.f, 1, 32, 2), 100));
	auto* samples = reinterpret_cast<float*> (mono->data.data ());
	for (int32 f = 0; f < 100; f++)
		samples[f] = left (f);
	AStreamRenderer renderer (mono.get (), 0, 0, nullptr);
	ASSERT_TRUE (renderer.isOpen ());
	EXPECT_EQ (renderer.getLength (), 100);
	Block block (8);
	ASSERT_TRUE (renderer.render (0, 8, 2, block.planes));
	for (int32 i = 0; i < 8; i++)
	{
		EXPECT_EQ (block.l[size_t (i)], left (i));
		EXPECT_EQ (block.r[size_t (i)], left (i));
	}
	// A file that is not there: no accessor, and render says so rather than
	// playing silence as if all were well.
	cliptest::WaveHandlerScope wave;
	auto missing = adoptPtr (new AudioFile (cliptest::nativePath ("/nonexistent/take.wav").get ()));
	AStreamRenderer refused (static_cast<AudioStream*> (missing.get ()), 0, 1000, nullptr);
	EXPECT_FALSE (refused.isOpen ());
	Block none (8);
	EXPECT_FALSE (refused.render (0, 8, 2, none.planes));
	EXPECT_EQ (refused.getLength (), 1000);
}

TEST (AStreamRenderer, SyncedRenderingCopiesOnlyWhatThePreloadHolds)
{
	audiotest::KernelScope kernels;
	StereoFile source (10000);
	if (!source.missing.empty ())
		GTEST_SKIP () << source.missing;
	AStreamRenderer renderer (source.stream (), 0, 0, nullptr);
	renderer.setSynced (true);
	Block cold (16);
	ASSERT_TRUE (renderer.render (2000, 2016, 2, cold.planes));
	EXPECT_EQ (cold.l[0], 0.f) << "nothing preloaded: silence";
	EXPECT_EQ (renderer.countMissedBlocks (), 1);
	renderer.preload (2000);
	Block warm (16);
	ASSERT_TRUE (renderer.render (2000, 2016, 2, warm.planes));
	for (int32 i = 0; i < 16; i++)
		EXPECT_EQ (warm.l[size_t (i)], left (2000 + i));
	EXPECT_EQ (renderer.countMissedBlocks (), 1);
	// Blocks the slot holds whole (the steady copy takes those of a
	// multiple of four frames) and those it leaves to the general copy: both
	// channels' frames bit for bit, silence past the range's end, nothing
	// written beside the block.
	struct Case
	{
		const char* what;
		int64 first;
		int32 n;
	} const cases[] = {
	    {"a block of 64", 2016, 64},         {"a block of 4", 2080, 4},
	    {"a block of 13", 2084, 13},         {"up to the range's end", 9936, 64},
	    {"across the range's end", 9990, 16},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		Block block (c.n + 4);
		float* planes[2] = {block.l.data () + 2, block.r.data () + 2};
		ASSERT_TRUE (renderer.render (c.first, c.first + c.n, 2, planes));
		for (int32 i = 0; i < c.n; i++)
		{
			const float want = c.first + i < 10000 ? left (c.first + i) : 0.f;
			ASSERT_EQ (planes[0][i], want) << i;
			ASSERT_EQ (planes[1][i], -want) << i;
		}
		for (size_t i : {size_t (0), size_t (1), size_t (c.n + 2), size_t (c.n + 3)})
			EXPECT_TRUE (block.l[i] == -9.f && block.r[i] == -9.f) << "beside the block " << i;
	}
	EXPECT_EQ (renderer.countMissedBlocks (), 1);
	// Past the range: silence, a success.
	Block past (4);
	ASSERT_TRUE (renderer.render (20000, 20004, 2, past.planes));
	EXPECT_EQ (past.l[0], 0.f);
}

// A block after a jump: the new frames where the read-ahead holds them, else
// the frames after the last block faded out; silence where neither is held
// or the old position was past the range. Every block but the held one is
// missed; the frames held after such a block fade in.
TEST (AStreamRenderer, ABlockAfterAJumpPlaysTheNewFramesOrFadesTheOldOut)
{
	audiotest::KernelScope kernels;
	StereoFile source (10000);
	if (!source.missing.empty ())
		GTEST_SKIP () << source.missing;
	AStreamRenderer renderer (source.stream (), 0, 0, nullptr);
	renderer.setSynced (true);
	renderer.preload (1000); // holds 1000 up to the end
	enum Want { kNew, kFaded, kSilent };
	struct Case
	{
		const char* what;
		int64 first, continuation;
		Want want;
	} const cases[] = {
	    {"the new frames held", 5000, 1200, kNew},
	    {"before the read-ahead: the old faded", 100, 1200, kFaded},
	    {"the old not held either: silence", 100, 500, kSilent},
	    {"the old past the range: silence", 100, 10000, kSilent},
	    {"the old partly past the range: its frames faded", 100, 9990, kFaded},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		const int32 missedBefore = renderer.countMissedBlocks ();
		Block block (16);
		ASSERT_TRUE (renderer.renderAfterJump (c.first, c.first + 16, c.continuation, 2, block.planes));
		for (int32 i = 0; i < 16; i++)
		{
			const int64 old = c.continuation + i;
			const float want = c.want == kNew ? left (c.first + i)
			                   : c.want == kFaded && old < 10000 ? left (old) * (float (15 - i) / 16.f)
			                                                     : 0.f;
			EXPECT_EQ (block.l[size_t (i)], want) << i;
			EXPECT_EQ (block.r[size_t (i)], -want) << i;
		}
		EXPECT_EQ (renderer.countMissedBlocks () - missedBefore, c.want == kNew ? 0 : 1);
	}
	// The last block ended in silence: the first frames held after it fade
	// in over the block (no click), the block after that plays them as they
	// are; neither counts as missed.
	const int32 missedBefore = renderer.countMissedBlocks ();
	Block in (16), on (16);
	ASSERT_TRUE (renderer.render (5000, 5016, 2, in.planes));
	ASSERT_TRUE (renderer.render (5016, 5032, 2, on.planes));
	for (int32 i = 0; i < 16; i++)
	{
		const float want = left (5000 + i) * (float (i + 1) / 16.f);
		EXPECT_EQ (in.l[size_t (i)], want) << "faded in " << i;
		EXPECT_EQ (in.r[size_t (i)], -want) << "faded in " << i;
		EXPECT_EQ (on.l[size_t (i)], left (5016 + i)) << i;
	}
	EXPECT_EQ (renderer.countMissedBlocks (), missedBefore);

	// A read-ahead that starts inside a block: the frames before it silent
	// (missed), those from it on faded in over what the block holds.
	AStreamRenderer late (source.stream (), 0, 0, nullptr);
	late.setSynced (true);
	late.preload (3010);
	Block gap (16), after (16);
	ASSERT_TRUE (late.render (3000, 3016, 2, gap.planes));
	ASSERT_TRUE (late.render (3016, 3032, 2, after.planes));
	for (int32 i = 0; i < 16; i++)
	{
		EXPECT_EQ (gap.l[size_t (i)], i < 10 ? 0.f : left (3000 + i) * (float (i - 9) / 6.f)) << i;
		EXPECT_EQ (after.l[size_t (i)], left (3016 + i)) << "sounding to its end, the block after plays on " << i;
	}
	EXPECT_EQ (late.countMissedBlocks (), 1);
}

// Event segments play through the channel's own track playback, with loop.
TEST (KPXOutputRenderer, PlaysASegmentPlaylistThroughTheChannel)
{
	RampTake take;
	if (!take.missing.empty ())
		GTEST_SKIP () << take.missing;
	AudioChannelRig rig;
	if (!rig.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	ASSERT_TRUE (take.file->open ());
	KPXAudioChannel& channel = *rig.channel;
	channel.setArrangement (ASpeakerArrangement (ASpeakerArrangement::kMonoType));
	// Frames 100 .. 199 of the take at project frames 0 .. 99.
	rig.playlist->segments = {makeSegment (take.stream (), 0, 100, 100)};
	EXPECT_NEAR (KPXOutputRenderer::playlistEnd (rig.playlist.get ()), 100 / 48000., 1e-9);
	{
		KPXOutputRenderer renderer (rig.playlist.get (), 0, 0, nullptr, 48000);
		EXPECT_EQ (renderer.getLength (), 100);
		renderer.attachChannel (&channel);
		renderer.setArrangement (ASpeakerArrangement (ASpeakerArrangement::kMonoType));
		EXPECT_EQ (channel.getPlaylist (), static_cast<IAudioPlaylist*> (rig.playlist.get ()));
		renderer.setLoop (true);
		std::vector<float> line (250, -1.f);
		float* lines[1] = {line.data ()};
		ASSERT_TRUE (renderer.render (0, 250, 1, lines));
		int32 wrong = 0;
		for (int32 i = 0; i < 250; i++)
			wrong += line[size_t (i)] != float ((i % 100) + 100 + 1) / float (1 << 20);
		EXPECT_EQ (wrong, 0);
		// A channel count that does not fit the arrangement: refused.
		float* two[2] = {line.data (), line.data () + 100};
		EXPECT_FALSE (renderer.render (0, 10, 2, two));
	}
	EXPECT_EQ (channel.getPlaylist (), nullptr) << "the renderer took its playlist back";
	// An empty playlist with length 0 gives a renderer of length 0, finished at once.
	rig.playlist->segments.clear ();
	KPXOutputRenderer empty (rig.playlist.get (), 0, 0, nullptr, 48000);
	EXPECT_EQ (empty.getLength (), 0);
}

// A clip's cluster plays like any stream.
TEST (AStreamRenderer, PlaysAClipsCluster)
{
	cliptest::ClipFiles files;
	auto clip = adoptPtr (new PAudioClip (files.wave ("c.wav", 3000, 10).get ()));
	ASSERT_TRUE (clip->getCluster ());
	AStreamRenderer renderer (clip->getCluster (), 500, 1000, nullptr);
	ASSERT_TRUE (renderer.isOpen ());
	Block block (1200);
	ASSERT_TRUE (renderer.render (0, 1200, 2, block.planes));
	int32 wrong = 0;
	for (int32 i = 0; i < 1200; i++)
	{
		const float want = i < 1000 ? float (10 + 500 + i) / 32768.f : 0.f;
		wrong += block.l[size_t (i)] != want || block.r[size_t (i)] != want;
	}
	EXPECT_EQ (wrong, 0);
	EXPECT_TRUE (renderer.isFinished ());
}
