// The channel's panner devices while the test driver's device thread runs
// the root: the main thread moves the channel's output (or its send) between
// buses of one, two and six speakers (each move a graph edit that takes the
// panner out, shapes it again or reloads its plug-in) and edits the pan and
// the law through the relay; the audio thread allocates nothing meanwhile
// and the last stereo blocks carry the law's gains.
#include "plugins/builtin/kpxctrlpannertestrig.h"

#include "core/fthread.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/testsupport/allocationtrap.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/testsupport/playingtracksrig.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>

namespace {
/** Runs the driver paced on its thread while the main thread, round by
 * round, moves a bus (move (round)) and edits the law and the panner's pan
 * in between; then centres the pan under the -3 dB law, lets the driver
 * settle and stops it. The audio thread allocated nothing. */
void ctrlPannerMtEditWhileRunning (EngineTest::DrivenRoot& rig, PannerTest::ChannelRig& graph, KpxCtrlPanner& panner,
                                   int32 rounds, int32 edits, const std::function<void (int32)>& move)
{
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
	while (rig.driver.countBlocks () < 1)
		FThread::sleep (1);
	if (EngineTest::hasAllocationTrap ())
		EngineTest::resetTrappedAllocations ();
	for (int32 round = 0; round < rounds; round++)
	{
		move (round);
		for (int32 edit = 0; edit < edits; edit++)
		{
			graph.owner->setPanLawMode ((round + edit) % 5);
			if (UValue* pan = panner.getValueByPath ("panX"))
				pan->setNormalizedAndNotify (float (edit) / float (edits - 1), true);
			panner.onIdle ();
			FThread::sleep (1);
		}
	}
	move (-1);
	graph.owner->setPanLawMode (1);
	panner.getValueByPath ("panX")->setNormalizedAndNotify (0.5f, true);
	const int64 settled = rig.driver.countBlocks ();
	while (rig.driver.countBlocks () < settled + 8)
		FThread::sleep (1);
	rig.driver.stop ();
	if (EngineTest::hasAllocationTrap ())
	{
		EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
	}
}
/** A headless interface, the built-in panner's classes and a root driven
 * by one input and one output pin. */
struct CtrlPannerMtScope
{
	static EngineTest::DrivenRootSetup onePin ()
	{
		EngineTest::DrivenRootSetup setup;
		setup.inputPins = setup.outputPins = 1;
		return setup;
	}
	uitest::HeadlessScope scope;
	UController controller {1};
	PannerTest::BuiltInClasses classes;
	EngineTest::DrivenRoot rig {onePin ()};
};
} // namespace

TEST (CtrlPannerMt, GraphEditsAndPanEditsWhileTheDeviceThreadRuns)
{
	CtrlPannerMtScope context;
	EngineTest::DrivenRoot& rig = context.rig;
	PannerTest::ChannelRig graph (rig, 2);
	KpxCtrlPanner* panner = graph.panner ();
	ASSERT_NE (panner, nullptr);

	const int32 widths[] = {2, 1, 6};
	ctrlPannerMtEditWhileRunning (rig, graph, *panner, 30, 8,
	                              [&] (int32 round) { graph.route (round < 0 ? 2 : widths[round % 3]); });
	EXPECT_EQ (panner->getPannerType (), KpxCtrlPanner::kMonoToStereo);
	EXPECT_EQ (graph.channel->getMainOutputOperator (), panner->getProcessOperator ());
	// Stepped on this thread now, once the engine has caught up with the
	// device (a loaded machine leaves it behind after the edits): centred
	// under the -3 dB law.
	EXPECT_TRUE (rig.stepUntilCaughtUp ());
	rig.step (5);
	graph.stepCleared ();
	EXPECT_TRUE (graph.lastBlockIs ({std::sqrt (0.5f), std::sqrt (0.5f)}));
	rig.root->resumeAllPending ();
}

TEST (CtrlPannerMt, SendPannersPlacedAndShapedWhileTheDeviceThreadRuns)
{
	// Send 0 moves between buses of two, one, six and no speakers (each move
	// a graph edit that places, reshapes or takes out the send's panner)
	// while its pan and the law change.
	CtrlPannerMtScope context;
	EngineTest::DrivenRoot& rig = context.rig;
	PannerTest::ChannelRig graph (rig, 0);
	ASlot* send = graph.owner->getSendFolder ()->getSlot (0);
	send->setOn (true);
	send->setLevel (1.f);
	graph.routeTap (2);
	constexpr int32 kSend = KpxProcessChannel::kSendPanner;
	auto* panner = FCast<KpxCtrlPanner> (graph.owner->getTapPannerDevice (kSend, 0));
	ASSERT_NE (panner, nullptr);

	const int32 widths[] = {2, 1, 6, 0};
	ctrlPannerMtEditWhileRunning (rig, graph, *panner, 24, 6,
	                              [&] (int32 round) { graph.routeTap (round < 0 ? 2 : widths[round % 4]); });
	EXPECT_EQ (graph.owner->getTapPannerDevice (kSend, 0), panner);
	EXPECT_EQ (graph.channel->getTapPanner (kSend, 0), panner->getProcessOperator ());
	EXPECT_TRUE (rig.stepUntilCaughtUp ());
	rig.step (5);
	graph.stepCleared ();
	EXPECT_TRUE (graph.lastBlockIs ({std::sqrt (0.5f), std::sqrt (0.5f)}));
	rig.root->resumeAllPending ();
}

TEST (CtrlPannerMt, PansMovedWhileMixRecordsPlayTracksThroughTheirPanners)
{
	// Tracks playing from their time buffers through their panners, mixed
	// straight by the bus from their records, while the main thread moves
	// their pans (host edits through each device's relay; the records hold
	// the gains between them, or a stereo track's panner's rest): the
	// records keep mixing between the edits, every edit reaches the output,
	// and the audio thread allocates nothing. Mono tracks end hard left
	// (held gains that missed an edit would leave the right side sounding);
	// stereo ones back at the centre, where the records hold the rest.
	uitest::HeadlessScope scope;
	UController controller {1};
	PannerTest::BuiltInClasses classes;
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	for (const int32 trackChannels : {1, 2})
	{
		SCOPED_TRACE (trackChannels == 1 ? "mono tracks" : "stereo tracks");
		EngineTest::PlayingTracksRig rig (
		    3, 1 << 16, 1 << 16, 64,
		    [] (int32 track, int32 frame) { return float (std::sin (frame * 0.01 * (track + 1)) * 0.3); },
		    trackChannels);
		ASSERT_EQ (rig.channels.size (), 3u);
		auto mixed = [&rig] {
			int64 n = 0;
			for (KPXAudioChannel* channel : rig.channels)
				n += channel->getProcessChannel ()->countMixedBlocks ();
			return n;
		};
		auto held = [&rig] {
			int64 n = 0;
			for (KPXAudioChannel* channel : rig.channels)
				n += channel->getProcessChannel ()->countHeldBlocks ();
			return n;
		};
		rig.step (4);
		const int64 before = mixed ();
		ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
		while (rig.driver.countBlocks () < 1)
			FThread::sleep (1);
		if (EngineTest::hasAllocationTrap ())
			EngineTest::resetTrappedAllocations ();
		for (int32 edit = 0; edit < 40; edit++)
		{
			KPXAudioChannel* channel = rig.channels[size_t (edit) % rig.channels.size ()];
			channel->getValueByPath ("panner:panX")->setNormalizedAndNotify (float (edit % 9) / 8.f, true);
			FThread::sleep (2);
		}
		const float last = trackChannels == 1 ? 0.f : 0.5f;
		for (KPXAudioChannel* channel : rig.channels)
			channel->getValueByPath ("panner:panX")->setNormalizedAndNotify (last, true);
		const int64 settled = rig.driver.countBlocks ();
		while (rig.driver.countBlocks () < settled + 8)
			FThread::sleep (1);
		const int64 heldBefore = held ();
		const int64 late = rig.driver.countBlocks ();
		while (rig.driver.countBlocks () < late + 8)
			FThread::sleep (1);
		rig.driver.stop ();
		EXPECT_GT (held (), heldBefore) << "the records hold the last gains";
		const float* right = rig.driver.getOutputBuffer (1);
		const float* left = rig.driver.getOutputBuffer (0);
		auto loudest = [&rig] (const float* side) {
			float most = 0.f;
			for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
				most = std::max (most, std::fabs (side[i]));
			return most;
		};
		if (trackChannels == 1)
		{
			EXPECT_EQ (std::count (right, right + rig.driver.getBlockSize (), 0.f), rig.driver.getBlockSize ());
		}
		else
		{
			EXPECT_GT (loudest (right), 0.01f);
		}
		EXPECT_GT (loudest (left), 0.01f);
		if (EngineTest::hasAllocationTrap ())
		{
			EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
		}
		EXPECT_GT (mixed (), before) << "the records mixed between the edits";
		rig.root->resumeAllPending ();
	}
	if (madePrimitives)
		stopPrimitiveModules ();
}
