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
#include "mixer/kpxmixerdevice.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "mixer/testsupport/playingtracksrig.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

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

TEST (CtrlPannerMt, PreviewsStartedStoppedAndReroutedWhileTheirHandedStepsPlay)
{
	// The preview channel at rest with a signal is handed to the main
	// output's bus by its mix record's step, on the device thread, beside
	// tracks playing into the same bus. Meanwhile the main thread starts
	// and stops previews (the feed taken away under a running block), moves
	// the pan and the fader off and back (each a change the step's epoch
	// follows), pauses the feed, and every third round takes the channel
	// off the bus in a graph edit (the next start routes it back). No race
	// (the ThreadSanitizer build runs it), no crash, and the handed steps
	// ran in the rounds.
	uitest::HeadlessScope scope;
	UController controller {1};
	PannerTest::BuiltInClasses classes;
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	struct Feed : IAudioPlaybackStream
	{
		std::atomic<int64> blocks {0};
		bool process (int64 start, int64 end, int32 channels, float* const* buffers) override
		{
			const int64 n = end - start;
			const int64 at = blocks.load (std::memory_order_relaxed) * n;
			for (int32 c = 0; c < channels; c++)
				for (int64 i = 0; i < n; i++)
					buffers[c][i] = float (std::sin (double (at + i) * 0.013 * (c + 1)) * 0.25);
			blocks.store (blocks.load (std::memory_order_relaxed) + 1, std::memory_order_release);
			return true;
		}
	};
	{
		EngineTest::PlayingTracksRig rig (2, 1 << 16, 1 << 16, 64, [] (int32 track, int32 frame) {
			return float (std::sin (frame * 0.01 * (track + 1)) * 0.3);
		});
		Feed feed;
		CmObject owner;
		ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
		while (rig.driver.countBlocks () < 1)
			FThread::sleep (1);
		// The device's blocks from now until at least count more have run
		// (a loaded machine's device thread may lag the main thread).
		auto blocksPass = [&rig] (int64 count) {
			const int64 from = rig.driver.countBlocks ();
			while (rig.driver.countBlocks () < from + count)
				FThread::sleep (1);
		};
		int64 handedSteps = 0;
		constexpr int32 kRounds = 24;
		for (int32 round = 0; round < kRounds; round++)
		{
			KPXPreviewAudioChannel* preview = rig.mixer->startPreview (&owner, false);
			ASSERT_NE (preview, nullptr);
			rig.root->resumeAllPending ();
			preview->setFeed (&feed);
			KpxProcessChannel* process = preview->getProcessChannel ();
			const int64 stepsBefore = process->countHandedSteps ();
			// At rest with a signal: the steps hand its blocks over within
			// a few blocks (bounded: a device thread starved for seconds
			// hands none over, which the count after the rounds shows).
			for (int32 wait = 0; wait < 2000 && process->countHandedSteps () == stepsBefore; wait++)
				FThread::sleep (1);
			switch (round % 4)
			{
			case 0:
				if (UValue* pan = preview->getValueByPath ("panner:panX"))
				{
					pan->setNormalizedAndNotify (0.2f, true);
					blocksPass (2);
					pan->setNormalizedAndNotify (0.5f, true);
				}
				break;
			case 1:
				preview->getVolumeValue ().setGain (0.5f);
				blocksPass (2);
				preview->getVolumeValue ().setGain (1.f);
				break;
			case 2:
				preview->setPaused (true);
				blocksPass (2);
				preview->setPaused (false);
				break;
			default: break;
			}
			blocksPass (3);
			handedSteps += process->countHandedSteps () - stepsBefore;
			// Stopped while a block may be taking the feed; every third
			// round the channel leaves the main output's bus in a graph
			// edit (the next start routes it there again).
			rig.mixer->stopPreview (&owner);
			if (round % 3 == 2)
			{
				rig.root->beginGraphEdit ();
				preview->setOutputBus (nullptr);
				rig.root->markGraphChanged ();
				rig.root->resumeAllPending ();
			}
		}
		blocksPass (4);
		rig.driver.stop ();
		rig.mixer->stopPreview (&owner);
		EXPECT_GT (handedSteps, 0) << "the steps handed the preview's blocks over";
		EXPECT_GT (feed.blocks.load (), int64 (kRounds));
	}
	if (madePrimitives)
		stopPrimitiveModules ();
}

TEST (CtrlPannerMt, AnEditGivesUpWhileAHandedStepOfItsChannelStillRuns)
{
	// The device thread held inside the preview channel's source in a
	// block its mix record's step runs (runHandedStep raises neither the
	// channel's working flag nor its busy flag; the steps' busy flag and
	// the block's end are what an edit waits for): an edit of the channel
	// begun meanwhile gives up after its limit, as it does while the
	// units' block runs, and never answers that the channel stands still
	// while its block goes on.
	uitest::HeadlessScope scope;
	UController controller {1};
	PannerTest::BuiltInClasses classes;
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	struct Feed : IAudioPlaybackStream
	{
		std::atomic<bool> hold {false};
		std::atomic<bool> inside {false};
		bool process (int64 start, int64 end, int32 channels, float* const* buffers) override
		{
			for (int32 c = 0; c < channels; c++)
				for (int64 i = 0; i < end - start; i++)
					buffers[c][i] = float (std::sin (double (start + i) * 0.013 * (c + 1)) * 0.25);
			if (hold.load ())
			{
				inside.store (true);
				while (hold.load ())
					std::this_thread::yield ();
				inside.store (false);
			}
			return true;
		}
	};
	// The form as it was, on every way out (a failed assertion too).
	struct HandedStepsAsBefore
	{
		const bool was = KpxProcessChannel::isHandedSteps ();
		~HandedStepsAsBefore () { KpxProcessChannel::setHandedSteps (was); }
	} handedStepsAsBefore;
	for (const bool stepped : {true, false})
	{
		SCOPED_TRACE (stepped ? "the record's step runs the block" : "the unit's block hands it over");
		KpxProcessChannel::setHandedSteps (stepped);
		EngineTest::PlayingTracksRig rig (1, 1 << 14, 1 << 14, 64, [] (int32, int32 frame) {
			return float (std::sin (frame * 0.01) * 0.3);
		});
		Feed feed;
		CmObject owner;
		KPXPreviewAudioChannel* preview = rig.mixer->startPreview (&owner, false);
		ASSERT_NE (preview, nullptr);
		preview->setFeed (&feed);
		rig.root->resumeAllPending ();
		KpxProcessChannel* process = preview->getProcessChannel ();
		ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
		while (process->countHandedBlocks () < 4)
			FThread::sleep (1);
		EXPECT_EQ (process->countHandedSteps () > 0, stepped);
		feed.hold.store (true);
		while (!feed.inside.load ())
			FThread::sleep (1);
		const bool began = process->beginEdit ();
		EXPECT_FALSE (began) << "the channel's block still runs";
		feed.hold.store (false);
		if (began)
			process->endEdit ();
		rig.driver.stop ();
		preview->setFeed (nullptr);
		rig.mixer->stopPreview (&owner);
		rig.root->resumeAllPending ();
	}
	if (madePrimitives)
		stopPrimitiveModules ();
}
