// The previewer with a mixer: media play through the channel "Preview" into
// the main output. The segments of audio events play through the channel's
// own track playback; a preview in sync with the transport sounds the
// transport's own frames while its clock runs and goes on from there when
// it stands.
#include "engine/preview/kpxpreviewer.h"

#include "mixer/kpxmixerdevice.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "engine/testsupport/allocationtrap.h"
#include "mixer/testsupport/previewmixerrig.h"

#include "core/fmessenger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace EngineTest;

namespace {

/** Whether sample i of a preview is the frame: the track source may fade
 * a preview in over its first block (sample i the frame times (i + 1) / 64). */
bool heard (float sample, float frame, size_t i)
{
	return sample == frame || (i < 64 && std::abs (sample - frame * float (i + 1) / 64.f) < 1e-9f);
}

/** Frame i of the ramp take: (1 + i) / 2^20. */
float rampFrame (int64 i)
{
	return float (1 + i) / float (1 << 20);
}

/** The index of the first sample that is not 0, or the size. */
size_t firstSound (const std::vector<float>& out)
{
	size_t i = 0;
	while (i < out.size () && out[i] == 0.f)
		i++;
	return i;
}

} // namespace

TEST (KPXPreviewer, TheSegmentsOfAudioEventsPlayThroughThePreviewChannel)
{
	RampTake take;
	if (!take.missing.empty ())
		GTEST_SKIP () << take.missing;
	MixerPreviewRig rig;
	if (!rig.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	ASSERT_TRUE (take.file->open ());
	// Take frames 100 .. 1099 at engine frames 0 .. 999, take frames 5000 ..
	// 5199 at 1500 .. 1699: a gap of silence between them.
	rig.playlist->segments = {makeSegment (take.stream (), 0, 1000, 100), makeSegment (take.stream (), 1500, 200, 5000)};
	FUnknown* medium = static_cast<IAudioPlaylist*> (rig.playlist.get ());
	ASSERT_TRUE (rig.previewer->preview (medium, 0, 0, false));
	EXPECT_EQ (rig.previewer->getLength (), 1700);
	KPXPreviewAudioChannel* channel = rig.mixer->getPreviewChannel ();
	ASSERT_TRUE (channel && rig.mixer->isPreviewActive ());
	EXPECT_EQ (channel->getPlaylist (), static_cast<IAudioPlaylist*> (rig.playlist.get ()));

	if (hasAllocationTrap ())
		resetTrappedAllocations ();
	const std::vector<float> out = rig.play (40);
	if (hasAllocationTrap ())
	{
		EXPECT_EQ (countTrappedAllocations (), 0) << "the audio thread only reads the ring";
	}
	const size_t at = firstSound (out);
	ASSERT_LT (at, size_t (64 * 4)) << "the preview sounds within a few blocks";
	ASSERT_GE (out.size (), at + 1800);
	int32 wrong = 0;
	for (size_t i = 0; i < 1800; i++)
	{
		const int64 f = int64 (i);
		const float want = f < 1000 ? float (100 + f + 1) / float (1 << 20)
		                   : f >= 1500 && f < 1700 ? float (5000 + (f - 1500) + 1) / float (1 << 20)
		                                           : 0.f;
		if (!heard (out[at + i], want, i) && wrong++ < 5)
			ADD_FAILURE () << i << ": " << out[at + i] << " for " << want;
	}
	EXPECT_EQ (wrong, 0) << "every frame of the segments, the gap silent, nothing after the end";
	EXPECT_TRUE (rig.waitForStop ()) << "played out, the preview stops";
	EXPECT_FALSE (rig.mixer->isPreviewActive ());
	EXPECT_EQ (channel->getPlaylist (), nullptr) << "the channel gave the segments back";

	// From frame 1550 on: the rest of the second segment only.
	ASSERT_TRUE (rig.previewer->preview (medium, 1550, 0, false));
	const std::vector<float> rest = rig.play (12);
	const size_t from = firstSound (rest);
	ASSERT_GE (rest.size (), from + 160);
	for (size_t i = 0; i < 160; i++)
		ASSERT_TRUE (heard (rest[from + i], i < 150 ? float (5050 + i + 1) / float (1 << 20) : 0.f, i)) << i;
	rig.previewer->stop ();

	// Nothing to play: refused, nothing opened.
	rig.playlist->segments.clear ();
	EXPECT_FALSE (rig.previewer->preview (medium, 0, 0, false));
	EXPECT_FALSE (rig.mixer->isPreviewActive ());
}

TEST (KPXPreviewer, InSyncWithTheTransportThePreviewSoundsTheTransportsFrames)
{
	RampTake take;
	if (!take.missing.empty ())
		GTEST_SKIP () << take.missing;
	ASSERT_TRUE (take.file->open ());
	FUnknown* medium = static_cast<CmObject*> (take.stream ());
	const auto frame = rampFrame;
	const auto frameOf = [] (float sample) { return int64 (std::lround (double (sample) * (1 << 20))) - 1; };
	MixerPreviewRig rig;
	// The transport stands: the preview plays on from its own position.
	rig.timer->clearReference ();
	ASSERT_TRUE (rig.previewer->setSyncToTransport (true));
	ASSERT_TRUE (rig.previewer->preview (medium, 0, 0, false));
	EXPECT_FALSE (rig.mixer->getPreviewStopsOnTransportStart ()) << "in sync, a transport start does not end it";
	const std::vector<float> standing = rig.play (8);
	const size_t at = firstSound (standing);
	ASSERT_LT (at, size_t (64 * 4));
	for (size_t i = at; i < standing.size (); i++)
		ASSERT_TRUE (heard (standing[i], frame (int64 (i - at)), i - at)) << i;
	EXPECT_FALSE (rig.previewer->setPaused (true)) << "no pause in sync with the transport";

	// The transport runs from frame 12000 at the next block: the preview
	// sounds frame 12000 on, block by block with the transport.
	rig.timer->setReference (double (rig.driver.getDevicePosition ()) / 48000., 12000. / 48000.);
	if (hasAllocationTrap ())
		resetTrappedAllocations ();
	if (hasLockProbe ())
		resetRealtimeLockCalls ();
	const std::vector<float> running = rig.play (6);
	if (hasAllocationTrap ())
	{
		EXPECT_EQ (countTrappedAllocations (), 0) << "the audio thread's synced render allocates nothing";
	}
	if (hasLockProbe ())
	{
		EXPECT_EQ (countRealtimeLockCalls (), 0) << "nor locks or sleeps";
	}
	for (int32 b = 1; b < 6; b++)
	{
		SCOPED_TRACE (b);
		const float first = running[size_t (b) * 64];
		const int64 k = frameOf (first);
		EXPECT_GE (k, 12000);
		EXPECT_LT (k, 12000 + 6 * 64);
		for (int32 i = 0; i < 64; i++)
			ASSERT_EQ (running[size_t (b * 64 + i)], frame (k + i)) << i;
		if (b > 1)
		{
			EXPECT_EQ (k, frameOf (running[size_t (b - 1) * 64]) + 64) << "the transport's pace";
		}
	}
	const int64 last = frameOf (running.back ());
	EXPECT_NEAR (double (rig.previewer->getPosition ()), double (last + 1), 64.) << "the position is the transport's";

	// The transport stops: the preview goes on from where the transport was.
	rig.timer->clearReference ();
	const std::vector<float> after = rig.play (3);
	const int64 next = frameOf (after[64]);
	EXPECT_GT (next, last);
	EXPECT_LE (next, last + 1 + 2 * 64);
	for (int32 i = 0; i < 64 * 2; i++)
		ASSERT_EQ (after[size_t (64 + i)], frame (next + i)) << i;

	// Near the end while it stands: played out, the preview stops.
	rig.previewer->setPosition (47900);
	rig.play (4);
	EXPECT_TRUE (rig.waitForStop ());
	EXPECT_FALSE (rig.mixer->isPreviewActive ());
}

TEST (KPXPreviewer, InSyncAPreviewPlaysOnItsOwnWhileTheTransportStands)
{
	RampTake take;
	if (!take.missing.empty ())
		GTEST_SKIP () << take.missing;
	ASSERT_TRUE (take.file->open ());
	FUnknown* medium = static_cast<CmObject*> (take.stream ());
	// The program's stop stands the engine clock still: it stays tied (the
	// inputs' rings place takes by it) and its time runs on with the
	// device, far past the take here. Before, the synced preview took that
	// running time for the transport's: it sounded the frames there
	// (silence past the take) and never played out.
	struct Case
	{
		const char* name;
		bool ranBefore;
	} cases[] = {{"never ran", false}, {"stopped after running", true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		MixerPreviewRig rig;
		rig.timer->clearReference ();
		if (c.ranBefore)
		{
			rig.locate (96000);
			rig.play (4);
			ASSERT_TRUE (rig.root->isPlayClockValid ());
			rig.timer->standStill (2.);
			rig.play (2);
			ASSERT_TRUE (rig.root->isClockValid ()) << "the clock stays tied";
			ASSERT_FALSE (rig.root->isPlayClockValid ());
		}
		ASSERT_TRUE (rig.previewer->setSyncToTransport (true));
		ASSERT_TRUE (rig.previewer->preview (medium, 0, 0, false));
		const std::vector<float> standing = rig.play (8);
		const size_t at = firstSound (standing);
		ASSERT_LT (at, size_t (64 * 4)) << "the preview sounds from its first frame";
		for (size_t i = at; i < standing.size (); i++)
			ASSERT_TRUE (heard (standing[i], rampFrame (int64 (i - at)), i - at)) << i;
		// A position while it stands is heard; played out, it stops.
		rig.previewer->setPosition (47900);
		const std::vector<float> end = rig.play (4);
		const size_t from = firstSound (end);
		ASSERT_LE (from + 100, end.size ());
		for (size_t i = 0; i < 100; i++)
			ASSERT_TRUE (heard (end[from + i], rampFrame (47900 + int64 (i)), i)) << i;
		EXPECT_TRUE (rig.waitForStop ()) << "played out while the transport stands";
		EXPECT_FALSE (rig.mixer->isPreviewActive ());
	}
}
