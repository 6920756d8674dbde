/*
 * Plays clips through a previewer on a stepped device layer and compares the output samples, frame
 * by frame, with values computed from the clip's contents. Each test hands the rig's layer to a
 * previewer before asking for a preview, then pulls blocks with the rig's play call, which returns
 * one vector of samples per output channel. The position moves on only as blocks are played, so
 * later expectations in a test depend on how many frames the earlier steps consumed. Refused
 * requests, a mixer rendering offline and the shared instance from the class registry are covered
 * too.
 */
#include "engine/preview/kpxpreviewer.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/graph/kpxprocessroot.h"

#include "mixer/testsupport/previewclips.h"

#include "core/queryface.h"
#include "values/ufloatvalue.h"

#include <gtest/gtest.h>

#include <utility>

using previewtest::PreviewRig;
using previewtest::sample24;

namespace {

// Dividing by 2^23 brings a 24-bit sample into -1 to 1. A float's significand holds 24 bits and a
// power of two only shifts the exponent, so nothing is rounded and the tests can compare with
// plain equality.
float expected24 (int32 channel, int64 frame)
{
	return float (sample24 (channel, frame)) / 8388608.f;
}

/** A clip as the medium the previewer takes. */
FUnknown* medium (PAudioClip* clip)
{
	// The cast adds no reference: the caller's pointer still owns the clip.
	return static_cast<CmObject*> (clip);
}

} // namespace

TEST (KPXPreviewer, PlaysEveryFrameOutOfTheDummyDeviceThenStops)
{
	// Declared first, so it is destroyed last: the previewer and the clips go while the rig's
	// layer still exists.
	PreviewRig rig;
	auto previewer = adoptPtr (new KPXPreviewer);
	previewer->setLayer (rig.layer ());

	// Stereo 24 bits: each channel on its output, exact in float.
	auto stereo = previewtest::stereoModelClip (rig, "stereo.wav", 5000);
	// A length of 0 takes everything from the start frame to the clip's end, hence the 5000
	// reported below.
	ASSERT_TRUE (previewer->preview (medium (stereo.get ()), 0, 0, false));
	EXPECT_EQ (previewer->getState (), IAudioPreviewer2::kPlaying);
	EXPECT_EQ (previewer->getLength (), 5000);
	EXPECT_EQ (previewer->getPosition (), 0);
	auto out = rig.play (*previewer, 5000 + 3 * PreviewRig::kBlock);
	for (int32 c = 0; c < 2; c++)
		for (int64 i = 0; i < 5000; i++)
			ASSERT_EQ (out[size_t (c)][size_t (i)], expected24 (c, i)) << c << ", " << i;
	for (size_t i = 5000; i < out[0].size (); i++)
		ASSERT_EQ (out[0][i], 0.f) << "silence after the end, " << i;
	// Read before the wait below: the position stays at the end until the stop has gone through,
	// and then becomes -1.
	EXPECT_EQ (previewer->getPosition (), 5000);
	EXPECT_TRUE (PreviewRig::waitForStop (*previewer)) << "a preview that played out stops";
	EXPECT_EQ (previewer->getLength (), 0);
	EXPECT_EQ (previewer->getPosition (), -1);

	// Mono 16 bits from frame 100 for 300 frames: both outputs, at half volume.
	auto mono = adoptPtr (new PAudioClip (rig.files.wave ("mono.wav", 1000, -500).get ()));
	previewer->setVolume (0.5f);
	ASSERT_TRUE (previewer->preview (medium (mono.get ()), 100, 300, false));
	out = rig.play (*previewer, 320);
	for (int32 c = 0; c < 2; c++)
	{
		// The file counts up from -500, so output frame 0 is clip frame 100 with the value -400,
		// halved by the volume. Halving is exact in float too.
		for (int64 i = 0; i < 300; i++)
			ASSERT_EQ (out[size_t (c)][size_t (i)], 0.5f * float (-500 + 100 + i) / 32768.f) << c << ", " << i;
		EXPECT_EQ (out[size_t (c)][300], 0.f);
	}
}

TEST (KPXPreviewer, LoopsPausesAndMovesWithoutLosingAFrame)
{
	PreviewRig rig;
	auto previewer = adoptPtr (new KPXPreviewer);
	previewer->setLayer (rig.layer ());
	auto clip = previewtest::stereoModelClip (rig, "loop.wav", 1000);
	previewer->setLoop (true);
	// The window is clip frames 200 to 699. Positions count from its start, so output frame 500 is
	// clip frame 200 again.
	ASSERT_TRUE (previewer->preview (medium (clip.get ()), 200, 500, false));
	EXPECT_EQ (previewer->getState (), IAudioPreviewer2::kPlaying | IAudioPreviewer2::kLooping);
	auto out = rig.play (*previewer, 1280);
	for (int64 i = 0; i < 1280; i++)
		ASSERT_EQ (out[1][size_t (i)], expected24 (1, 200 + i % 500)) << "the window again and again, " << i;
	// Two full turns take 1000 of the 1280 frames, which leaves 280.
	EXPECT_EQ (previewer->getPosition (), 1280 % 500) << "below the length while looping";

	// Paused: silence, and the position waits.
	ASSERT_TRUE (previewer->setPaused (true));
	// Pausing swaps the playing flag for the paused one and leaves the loop flag set.
	EXPECT_EQ (previewer->getState (), IAudioPreviewer2::kLooping | IAudioPreviewer2::kPaused);
	out = rig.play (*previewer, 128);
	EXPECT_EQ (out[0], std::vector<float> (128, 0.f));
	EXPECT_EQ (previewer->getPosition (), 280);
	ASSERT_TRUE (previewer->setPaused (false));
	out = rig.play (*previewer, 64);
	EXPECT_EQ (out[0][0], expected24 (0, 200 + 280)) << "resumed where it paused";

	// A move: the next block plays from there; the loop still wraps to the window's start.
	previewer->setPosition (450);
	EXPECT_EQ (previewer->getPosition (), 450);
	out = rig.play (*previewer, 128);
	// Frames 0 to 49 finish the window (clip frames 650 to 699); frame 50 is back at clip frame
	// 200.
	for (int64 i = 0; i < 128; i++)
		ASSERT_EQ (out[0][size_t (i)], expected24 (0, 200 + (450 + i) % 500)) << i;

	// Loop off: the turn under way plays to the window's end at once (no
	// turns read ahead), then silence, and the preview stops.
	previewer->setLoop (false);
	// 450 + 128 = 578, which wraps to 78, so 500 - 78 = 422 frames of this turn remain and the
	// other 218 of the 640 are silent.
	EXPECT_EQ (previewer->getPosition (), 78);
	out = rig.play (*previewer, 640);
	for (int64 i = 0; i < 640; i++)
		ASSERT_EQ (out[0][size_t (i)], i < 422 ? expected24 (0, 200 + 78 + i) : 0.f) << i;
	EXPECT_TRUE (PreviewRig::waitForStop (*previewer));
}

// From a position: the whole medium heard from that frame to its end (a
// frame past it: the last), in transport mode (no length), then it stops.
TEST (KPXPreviewer, APreviewFromAPositionPlaysTheMediumFromThereToItsEnd)
{
	PreviewRig rig;
	auto previewer = adoptPtr (new KPXPreviewer);
	previewer->setLayer (rig.layer ());
	auto clip = previewtest::stereoModelClip (rig, "from.wav", 1000);
	// Each pair is the frame asked for and the frame playback begins at. 5000 lies past the 1000
	// frames and is held to 999, so a single frame sounds before the silence. One previewer serves
	// all three turns, so each must have stopped before the next.
	for (const auto& [from, heard] : {std::pair<int64, int64> {300, 300}, {0, 0}, {5000, 999}})
	{
		SCOPED_TRACE (from);
		ASSERT_TRUE (previewer->previewFromPosition (medium (clip.get ()), from));
		EXPECT_EQ (previewer->getState (), IAudioPreviewer2::kPlaying);
		EXPECT_EQ (previewer->getLength (), -1) << "transport mode";
		EXPECT_EQ (previewer->getPosition (), heard);
		auto out = rig.play (*previewer, 1000 - heard + 2 * PreviewRig::kBlock);
		for (int64 i = 0; i < int64 (out[1].size ()); i++)
			ASSERT_EQ (out[1][size_t (i)], i < 1000 - heard ? expected24 (1, heard + i) : 0.f) << i;
		EXPECT_TRUE (PreviewRig::waitForStop (*previewer)) << "played out, it stops";
		EXPECT_EQ (previewer->getState (), 0);
	}
}

TEST (KPXPreviewer, RefusesWhatItCannotPlayAndANewPreviewReplacesTheOld)
{
	PreviewRig rig;
	auto previewer = adoptPtr (new KPXPreviewer);
	previewer->setLayer (rig.layer ());
	auto clip = previewtest::stereoModelClip (rig, "a.wav", 1000);
	auto missing = adoptPtr (new PAudioClip (cliptest::nativePath (rig.files.pathOf ("gone.wav")).get ()));
	EXPECT_FALSE (previewer->preview (nullptr, 0, 0, false));
	EXPECT_FALSE (previewer->preview (medium (missing.get ()), 0, 0, false)) << "a missing file";
	// Start frame 1000 of a 1000-frame clip leaves no frames up to the end.
	EXPECT_FALSE (previewer->preview (medium (clip.get ()), 1000, 0, false)) << "an empty window";
	EXPECT_FALSE (previewer->previewFromPosition (nullptr, 0)) << "the transport has no preview mode of its own";
	EXPECT_FALSE (previewer->previewFromPosition (medium (missing.get ()), 0));
	EXPECT_FALSE (previewer->setPaused (true)) << "nothing plays";
	EXPECT_EQ (previewer->getState (), 0);

	ASSERT_TRUE (previewer->preview (medium (clip.get ()), 0, 0, false));
	rig.play (*previewer, 64);
	// No stop in between: the old preview would have gone on at frame 64, and any rest of it would
	// show up in the sample compared below.
	ASSERT_TRUE (previewer->preview (medium (clip.get ()), 600, 0, false));
	auto out = rig.play (*previewer, 64);
	EXPECT_EQ (out[0][0], expected24 (0, 600)) << "only the new preview sounds";
	ASSERT_TRUE (previewer->setSyncToTransport (true));
	EXPECT_FALSE (previewer->setPaused (true)) << "no pause in sync with the transport";
	previewer->setSyncToTransport (false);
	EXPECT_TRUE (previewer->stop ());
	out = rig.play (*previewer, 64);
	EXPECT_EQ (out[0], std::vector<float> (64, 0.f));

	// While an export or a freeze renders (the mixer's root offline):
	// refused, and sync to the transport is cleared.
	{
		auto* root = new KpxProcessRoot;
		auto* mixer = new KPXMixerDevice (root);
		root->setOfflineMode (true);
		ASSERT_TRUE (KPXPreviewer::isRenderingOffline ());
		// Set again just before the refusal, so that the successful pause further down can only
		// come from the refusal having cleared it.
		previewer->setSyncToTransport (true);
		EXPECT_FALSE (previewer->preview (medium (clip.get ()), 0, 0, false));
		EXPECT_EQ (previewer->getState (), 0);
		root->setOfflineMode (false);
		EXPECT_FALSE (KPXPreviewer::isRenderingOffline ());
		// With a mixer a preview plays only through its channel "Preview":
		// a mixer without a main output has nowhere to play it.
		EXPECT_FALSE (previewer->preview (medium (clip.get ()), 0, 0, false));
		EXPECT_FALSE (mixer->isPreviewActive ());
		// The mixer goes before the root it was built on. With it gone, the same previewer and
		// clip play on the layer again.
		mixer->release ();
		root->release ();
		EXPECT_TRUE (previewer->preview (medium (clip.get ()), 0, 0, false)) << "once the render is over";
		// Needs the preview just started, since a pause is also refused when nothing plays.
		EXPECT_TRUE (previewer->setPaused (true)) << "sync to the transport went with the refusal";
		previewer->stop ();
	}

	// Without a device there is nothing to play on.
	rig.manager->stopLayer ();
	rig.manager->selectDevice ("null", false);
	auto lone = adoptPtr (new KPXPreviewer);
	auto layer = adoptPtr (new Tirox::Layer);
	lone->setLayer (layer.get ());
	EXPECT_FALSE (lone->preview (medium (clip.get ()), 0, 0, false));
}

TEST (KPXPreviewer, TheVolumeValueIsThePreviewsAndTheClassIdGivesTheOnePreviewer)
{
	PreviewRig rig;
	auto previewer = adoptPtr (new KPXPreviewer);
	previewer->setLayer (rig.layer ());
	FUnknown* face = previewer->getVolumeValue ();
	ASSERT_NE (face, nullptr);
	auto* value = FCast<UFloatValue> (borrowFace<FObject> (face));
	ASSERT_NE (value, nullptr);
	// Changed through the value object before the preview starts; the first block already carries
	// the new volume.
	value->setFloatAndNotify (0.25f);
	auto clip = previewtest::stereoModelClip (rig, "v.wav", 200);
	ASSERT_TRUE (previewer->preview (medium (clip.get ()), 0, 0, false));
	auto out = rig.play (*previewer, 64);
	EXPECT_EQ (out[0][3], 0.25f * expected24 (0, 3));
	face->release ();

	// The class must be in the registry before an instance can be created by its id.
	KPXPreviewer::registerClass (*FComponentRegistry::instance ());
	char id[16];
	IAudioPreviewer2::iid.toBytes (id);
	FUnknown* made = FComponentRegistry::instance ()->createInstanceById (nullptr, id);
	ASSERT_NE (made, nullptr);
	IAudioPreviewer2* one = borrowFace<IAudioPreviewer2> (made);
	KPXPreviewer* instance = KPXPreviewer::getInstance ();
	// Both ways lead to one shared object, separate from the local previewer above. The upcast
	// makes the two pointers comparable as the same interface.
	EXPECT_EQ (one, static_cast<IAudioPreviewer2*> (instance));
	instance->release ();
	made->release ();
	// Comes last, after the references taken from the registry and from getInstance have been
	// given back.
	KPXPreviewer::releaseInstance ();
}
