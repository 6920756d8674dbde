#include "export/render/kpxexporter.h"

#include "export/bus/kpxopexportbus.h"
#include "export/testsupport/exporttestsupport.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelmeterfeed.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/audiochannelrig.h"
#include "engine/record/kpxpreloadtestsupport.h"
#include "engine/record/kpxpreloadthread.h"
#include "engine/record/kpxrecorder.h"
#include "engine/record/kpxtimebuffer.h"
#include "storage/uprogresshook.h"
#include "transport/tgtransport.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

using namespace ExportTest;

namespace {

/** The frames of [start, end) at 48 kHz, every one carrying its song frame's value on both channels. */
void expectSongFrames (KeepingProcessor& processor, double start, double end)
{
	const int64 first = static_cast<int64> (start * 48000 + 0.5);
	const int64 last = static_cast<int64> (std::ceil (end * 48000));
	std::lock_guard<std::mutex> guard (processor.lock);
	ASSERT_FALSE (processor.blocks.empty ());
	EXPECT_EQ (processor.blocks.front ().start, first);
	EXPECT_EQ (processor.blocks.back ().end, last);
	for (int32 c = 0; c < 2; c++)
	{
		ASSERT_EQ (int64 (processor.samples[size_t (c)].size ()), last - first);
		for (int64 f = first; f < last; f++)
			ASSERT_EQ (processor.samples[size_t (c)][size_t (f - first)], frameValue (f, c)) << "frame " << f;
	}
}

} // namespace

TEST (ChannelExporter, OfflineAndRealTimeRenderTheMainOutputFrameForFrameAndRestoreTheEngine)
{
	MixRig rig;
	KpxOpBus* deviceBus = rig.output->getOutputBus ();
	KpxProcessUnit* deviceUnit = deviceBus->findProcessUnit ();
	ASSERT_NE (deviceUnit, nullptr);
	const int32 channelsBefore = rig.mixer->countAllChannels ();

	KeepingProcessor offline (2);
	ASSERT_TRUE (rig.exportChannels ({rig.output}, offline, 0.5, 0.75, false));
	expectSongFrames (offline, 0.5, 0.75);
	ASSERT_EQ (offline.finished.size (), 1u);
	EXPECT_FALSE (offline.finished[0]);

	// Everything is back: routing, device outputs, channels, offline mode, clock.
	EXPECT_EQ (rig.output->getOutputBus (), deviceBus);
	EXPECT_TRUE (deviceUnit->isEnabled ());
	EXPECT_EQ (rig.mixer->countAllChannels (), channelsBefore);
	EXPECT_FALSE (rig.root->isOffline ());
	EXPECT_FALSE (KpxRenderClock::isRealTimeRendering ());
	EXPECT_EQ (KpxExportThread::countBuses (), 0);

	// Real time on the running driver: the same frames.
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kFreeRunning));
	KeepingProcessor realTime (2);
	ASSERT_TRUE (rig.exportChannels ({rig.output}, realTime, 0.5, 0.75, true));
	expectSongFrames (realTime, 0.5, 0.75);
	EXPECT_EQ (realTime.samples, offline.samples);
	EXPECT_EQ (rig.output->getOutputBus (), deviceBus);
	EXPECT_TRUE (deviceUnit->isEnabled ());
	rig.driver.stop ();

	// The device hears the signal again after the render, sample for sample
	// what the render captured for those frames.
	// Input kept while the engine's last edit stood it still may be fed
	// first (the device plays silence while the engine catches up): from then
	// on every block is the signal. The engine keeps up to 4 s of input
	// (3,000 blocks of 64 frames at 48 kHz), so the wait allows more.
	rig.root->resumeAllPending ();
	auto exact = [&] {
		const int64 block = rig.root->getBlockSamplePosition () - 64;
		for (int32 c = 0; c < 2; c++)
			for (int32 i = 0; i < 64; i++)
				if (rig.driver.getOutputBuffer (c)[i] != frameValue (block + i, c))
					return false;
		return true;
	};
	bool heard = false;
	for (int32 steps = 0; steps < 4000 && !heard; steps++)
	{
		rig.step (1);
		heard = exact ();
	}
	ASSERT_TRUE (heard) << "the device hears the signal again";
	for (int32 steps = 0; steps < 4; steps++)
	{
		rig.step (1);
		EXPECT_TRUE (exact ()) << steps;
	}
}

// A range of whole frames renders exactly its frames, whatever rounding
// noise its seconds carry (24002 / 48000 s times 48000 is a few billionths
// above 24002); a range ending inside a frame takes that frame.
TEST (ChannelExporter, ARangeRendersExactlyItsFrames)
{
	struct Case
	{
		double start, end;
		int64 first, last;
	} cases[] = {{0.25, 24002 / 48000.0, 12000, 24002},
	             {12010 / 48000.0, 24006 / 48000.0, 12010, 24006},
	             {0.25, 24000.5 / 48000.0, 12000, 24001}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.first << " to " << c.last);
		MixRig rig;
		KeepingProcessor processor (2);
		ASSERT_TRUE (rig.exportChannels ({rig.output}, processor, c.start, c.end, false));
		std::lock_guard<std::mutex> guard (processor.lock);
		ASSERT_FALSE (processor.blocks.empty ());
		EXPECT_EQ (processor.blocks.front ().start, c.first);
		EXPECT_EQ (processor.blocks.back ().end, c.last);
		EXPECT_EQ (int64 (processor.samples[0].size ()), c.last - c.first);
	}
}

// A disk track that runs dry inside the range of a real-time render (the
// preload thread reloads its buffer in a hurry) fails the render: that
// stretch played silence. Loads before the render count for nothing, and
// so does an overload told before it.
TEST (ChannelExporter, ADiskTrackRunningDryFailsARealTimeRender)
{
	MixRig rig;
	KPXRecorder* recorderWas = KPXRecorder::instance ();
	KPXRecorder recorder;
	recorder.setRoot (rig.root);
	KPXRecorder::setInstance (&recorder);
	preloadtest::RampLoader loader;
	KPXTimeBuffer buffer (&loader);
	buffer.setup (1, 96000);
	// A buffer far from its window: running the task reloads it in full.
	const KpxPreloadTask dry = recorder.getPreloadThread ().makeTask (buffer, 500000, true, false);
	// Inside the range the buffer runs dry on the device thread, two blocks
	// into the range: the free-running device plays the whole range far
	// ahead of the writer's thread, whose third block could come (on a
	// loaded machine) after the render had ended. The observer stays for
	// the whole run (set while the device stands); the state says which
	// render it acts in, and the main thread waits for a dry run under way
	// (the render may end at its count, before its load) before it touches
	// the buffer.
	enum DryRunState { kIdle, kArmed, kRunning, kRan };
	struct DeviceSideDryRun
	{
		KpxProcessRoot& root;
		KPXPreloadThread& preload;
		const KpxPreloadTask& task;
		int64 from;
		std::atomic<int32> state {kIdle};
		static void observe (void* context, const TestDeviceDriver&, int64)
		{
			auto& self = *static_cast<DeviceSideDryRun*> (context);
			int32 armed = kArmed;
			if (self.state.load () == kArmed && KpxRenderClock::isRealTimeRendering () &&
			    KpxRenderClock::isAnchored () && KpxRenderClock::currentSongFrame (self.root) >= self.from &&
			    self.state.compare_exchange_strong (armed, kRunning))
			{
				self.preload.runTask (self.task);
				self.state.store (kRan);
			}
		}
	} device {*rig.root, recorder.getPreloadThread (), dry, int64 (0.5 * 48000) + 2 * 64};
	rig.driver.setBlockObserver (&DeviceSideDryRun::observe, &device);
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kFreeRunning));
	for (const bool insideRange : {false, true})
	{
		SCOPED_TRACE (insideRange);
		KeepingProcessor processor (2);
		// The first block captured lies at the range's start: past the grace point.
		device.state.store (insideRange ? kArmed : kIdle);
		if (!insideRange)
			recorder.getPreloadThread ().runTask (dry);
		// An overload told just before the render is not the render's: its
		// failure reads as the disk's (the callers tell them apart by the
		// mixer's countdown).
		rig.mixer->signalCpuOverload ();
		EXPECT_EQ (rig.exportChannels ({rig.output}, processor, 0.5, 0.75, true), !insideRange);
		int32 armed = kArmed;
		device.state.compare_exchange_strong (armed, kIdle);
		const auto until = std::chrono::steady_clock::now () + std::chrono::seconds (20);
		while (device.state.load () == kRunning && std::chrono::steady_clock::now () < until)
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		if (device.state.load () == kRunning)
		{
			ADD_FAILURE () << "the device thread's dry run did not end";
			break;
		}
		EXPECT_EQ (device.state.load () == kRan, insideRange) << "the buffer ran dry inside the range";
		EXPECT_EQ (rig.mixer->getOverloadCountdown (), 0);
		buffer.invalidate ();
	}
	rig.driver.stop ();
	rig.driver.setBlockObserver (nullptr, nullptr);
	KPXRecorder::setInstance (recorderWas);
}

// A CPU overload past the grace point of a real-time render (a worker so
// far behind that the device thread refuses the block) fails the render and
// leaves the mixer's countdown raised: the callers name a CPU overload, not
// a disk one, even where no idle step ran between the overload and the end.
TEST (ChannelExporter, ACpuOverloadFailsARealTimeRenderAsTheMixersOverload)
{
	// Blocks of 1024 frames: a worker the scheduler keeps waiting on a loaded
	// machine falls the ring's 7 blocks behind only after 150 ms, not 9 ms,
	// so the render's one overload past the grace point is the stall's.
	constexpr int32 kBlock = 1024;
	MixRig rig (48000, 3, kBlock);
	ASSERT_EQ (rig.root->getWorkerCount (), 2);
	rig.root->setParallelMode (KpxParallelPolicy::kAlwaysParallel);
	// The stall begins on the device thread three blocks into the range (the
	// writer's thread, under load, saw its fourth block only after the device
	// had played the whole range). The driver keeps the device's pace: run
	// free, it lapped the workers in the pre-roll, and the engine's time
	// after that overload (forgiven there) jumped by all the device had run
	// meanwhile, at times past the range's end, so the stall began after the
	// render had ended. At the device's pace the render cannot end before
	// the stall: its position follows the engine's.
	struct DeviceSideStall
	{
		KpxProcessRoot& root;
		KpxRealtimeThread& worker;
		int64 from;
		std::atomic<bool> begun {false};
		std::atomic<int64> at {-1};
		static void observe (void* context, const TestDeviceDriver&, int64)
		{
			auto& self = *static_cast<DeviceSideStall*> (context);
			const int64 song = KpxRenderClock::currentSongFrame (self.root);
			if (!self.begun.load () && KpxRenderClock::isRealTimeRendering () && KpxRenderClock::isAnchored () &&
			    song >= self.from)
			{
				self.at.store (song);
				self.begun.store (true);
				self.worker.setStalled (true);
			}
		}
	} device {*rig.root, *rig.root->getWorker (0), int64 (0.5 * 48000) + 3 * kBlock};
	rig.driver.setBlockObserver (&DeviceSideStall::observe, &device);
	// The worker is let go a second after the device stalled it.
	std::atomic<bool> done {false};
	std::thread release ([&] {
		while (!device.begun.load () && !done.load ())
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		if (device.begun.load ())
			std::this_thread::sleep_for (std::chrono::milliseconds (1000));
		device.worker.setStalled (false);
	});
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
	KeepingProcessor processor (2);
	const int32 overloadsBefore = rig.root->countOverloads ();
	EXPECT_FALSE (rig.exportChannels ({rig.output}, processor, 0.5, 2.0, true));
	done.store (true);
	release.join ();
	rig.driver.stop ();
	rig.driver.setBlockObserver (nullptr, nullptr);
	EXPECT_TRUE (device.begun.load ());
	EXPECT_LT (device.at.load (), int64 (2.0 * 48000) - kBlock) << "the stall began inside the range";
	EXPECT_GT (rig.root->countOverloads (), overloadsBefore);
	EXPECT_GE (rig.mixer->getOverloadCountdown (), 1);
	rig.root->setParallelMode (KpxParallelPolicy::kAdaptive);
}

TEST (ChannelExporter, SeveralChannelsRenderAtOnceAndFeedOnWhatTheyFed)
{
	MixRig rig;
	KeepingProcessor processor (2);
	// The group feeds the output: both render, and the output still gets the group.
	ASSERT_TRUE (rig.exportChannels ({rig.group, rig.output}, processor, 0.25, 0.5, false));
	std::lock_guard<std::mutex> guard (processor.lock);
	const int64 frames = static_cast<int64> (std::ceil (0.5 * 48000)) - static_cast<int64> (0.25 * 48000 + 0.5);
	EXPECT_EQ (int64 (processor.samples[0].size ()), 2 * frames);
	for (size_t i = 0; i < processor.samples[0].size (); i++)
		ASSERT_NE (processor.samples[0][i], 0.f) << i;
}

TEST (ChannelExporter, AWriterFailureFailsTheRenderAndStillRestores)
{
	MixRig rig;
	KpxOpBus* deviceBus = rig.output->getOutputBus ();
	KeepingProcessor processor (2);
	processor.failAt = 3;
	EXPECT_FALSE (rig.exportChannels ({rig.output}, processor, 0.1, 1.0, false));
	ASSERT_EQ (processor.finished.size (), 1u);
	EXPECT_TRUE (processor.finished[0]);
	EXPECT_EQ (rig.output->getOutputBus (), deviceBus);
	EXPECT_FALSE (rig.root->isOffline ());
	EXPECT_TRUE (deviceBus->findProcessUnit ()->isEnabled ());
}

// With workers, a worker that stops taking its ring slots for longer than
// the renderer waits for it (5 s) fails an offline render at the block it
// holds back: a render that went on past that block would hand the writer
// a range with a hole in it and call it whole. So does one that hangs
// inside a job it took: the renderer's wait for the block's jobs ends with
// the same limit (it used to wait without end, the program frozen with
// it), and the engine renders again once the worker came back. One that is
// only slow (back within the wait) renders every frame.
TEST (ChannelExporter, AStalledWorkerFailsAnOfflineRenderASlowOneRendersEveryFrame)
{
	MixRig rig (48000, 3);
	ASSERT_EQ (rig.root->getWorkerCount (), 2);
	// Every block with the workers: the adaptive policy, where the blocks
	// alone had won its timing (a loaded machine), tried the workers again
	// only thousands of blocks later, and no block of the range after the
	// stall reached the stalled worker.
	rig.root->setParallelMode (KpxParallelPolicy::kAlwaysParallel);
	KpxOpBus* deviceBus = rig.output->getOutputBus ();
	for (const WorkerStall::Case& c : WorkerStall::cases ())
	{
		SCOPED_TRACE (c.name);
		const int32 overloadsBefore = rig.root->countOverloads ();
		WorkerStall stall (*rig.root->getWorker (0), rig.root);
		// The stall begins on the render's own thread, at its first progress
		// step three blocks or more into the range (the steps come every
		// 0.25 s, the range is 0.5 s long): the renderer runs ahead of the
		// writer's thread by up to the bus's ring (3 s), and on a loaded
		// machine the writer's fourth block came after the whole range was
		// rendered.
		struct RenderSideStall : UProgressHook
		{
			KpxProcessRoot& root;
			WorkerStall& stall;
			const WorkerStall::Case& c;
			int64 from;
			int64 begunAt = -1;
			RenderSideStall (KpxProcessRoot& root, WorkerStall& stall, const WorkerStall::Case& c, int64 from)
			: root (root), stall (stall), c (c), from (from)
			{
			}
			void setValue (int32 newValue) override
			{
				UProgressHook::setValue (newValue);
				if (begunAt < 0 && root.isOffline () && root.getOfflinePosition () >= from)
				{
					begunAt = root.getOfflinePosition ();
					stall.begin (c);
				}
			}
		} progress {*rig.root, stall, c, int64 (0.25 * 48000) + 3 * 64};
		struct ProgressingProcessor : KeepingProcessor
		{
			UProgressHook* hook = nullptr;
			explicit ProgressingProcessor (UProgressHook* hook) : KeepingProcessor (2), hook (hook) {}
			UProgressHook* getProgressHook () override { return hook; }
		} processor {&progress};
		EXPECT_EQ (rig.exportChannels ({rig.output}, processor, 0.25, 0.75, false), c.renders);
		stall.join ();
		EXPECT_GE (progress.begunAt, 0) << "the stall began";
		EXPECT_LT (progress.begunAt, int64 (0.75 * 48000)) << "inside the range";
		if (c.inJob)
		{
			EXPECT_TRUE (stall.heldAJob ()) << "the worker took a job and held it";
		}
		ASSERT_EQ (processor.finished.size (), 1u);
		EXPECT_EQ (processor.finished[0], !c.renders);
		EXPECT_EQ (rig.output->getOutputBus (), deviceBus);
		EXPECT_FALSE (rig.root->isOffline ());
		if (c.renders)
		{
			expectSongFrames (processor, 0.25, 0.75);
			EXPECT_EQ (rig.root->countOverloads (), overloadsBefore);
		}
		else
		{
			// Counted and told to the mixer as an overload: the callers'
			// alerts name a CPU overload.
			EXPECT_EQ (rig.root->countOverloads (), overloadsBefore + 1);
			EXPECT_GE (rig.mixer->getOverloadCountdown (), 1);
			std::lock_guard<std::mutex> guard (processor.lock);
			for (size_t b = 1; b < processor.blocks.size (); b++)
				ASSERT_EQ (processor.blocks[b].start, processor.blocks[b - 1].end) << "no hole before block " << b;
		}
	}
	// The engine renders whole again after every worker came back.
	KeepingProcessor after (2);
	EXPECT_TRUE (rig.exportChannels ({rig.output}, after, 0.25, 0.5, false));
	expectSongFrames (after, 0.25, 0.5);
	rig.root->setParallelMode (KpxParallelPolicy::kAdaptive);
}

// An offline render gives the engine's clock back as it found it. The
// transport ties its reference clock (the engine's, in the program) when it
// starts, and the render starts it at the pre-roll: in a project whose
// transport had never played the clock then ran on from there after the
// render, and the disk track played its take by it at the device while the
// transport stood at Stop, about as long as the mix.
TEST (ChannelExporter, AfterAnOfflineRenderTheStoppedProjectStaysSilentAtTheDevice)
{
	EngineTest::RampTake take;
	if (!take.missing.empty ())
		GTEST_SKIP () << take.missing;
	EngineTest::AudioChannelRig rig;
	if (!rig.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	if (TGTransport::current () != transport.get ())
		GTEST_SKIP () << "another transport is the program's";
	// As the program wires it: the transport's clock is the engine's, never
	// tied yet (a project opened and not played).
	transport->setReferenceClock (&rig.root->getTimer ());
	rig.timer->clearReference ();
	ASSERT_TRUE (take.file->open ());
	// The take plays from song frame 0 for its whole second.
	rig.playlist->segments = {EngineTest::makeSegment (take.stream (), 0, 48000, 0)};
	ASSERT_NE (rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true), nullptr);
	KPXChannel* output = rig.mixer->getOutputChannel (0);
	rig.channel->setOutputBus (output->getInputBus ());
	rig.channel->setPlaylist (rig.playlist.get ());
	rig.root->resumeAllPending ();

	// Blocks the device plays in two seconds, every one silent on both pins.
	auto silentForTwoSeconds = [&] {
		for (int32 block = 0; block < 2 * 48000 / 64; block++)
		{
			rig.step (1);
			for (int32 pin = 0; pin < 2; pin++)
				for (int32 i = 0; i < 64; i++)
					if (rig.driver.getOutputBuffer (pin)[i] != 0.f)
						return false;
		}
		return true;
	};
	EXPECT_TRUE (silentForTwoSeconds ()) << "before the render";

	auto render = [&] {
		KeepingProcessor processor (1);
		{
			KpxChannelExporter exporter (&processor, {output}, nullptr, 0.25, 0.5, false, false);
			ASSERT_TRUE (exporter.run ());
		}
		// The render played the take: frame f holds (f + 1) / 2^20.
		std::lock_guard<std::mutex> guard (processor.lock);
		ASSERT_EQ (processor.samples[0].size (), size_t (12000));
		EXPECT_EQ (processor.samples[0].front (), float (12001) / 1048576.f);
	};
	render ();
	EXPECT_TRUE (silentForTwoSeconds ()) << "after the render, the transport at Stop";

	// A project played and stopped before its mixdown: the clock stays tied
	// and stands still (the transport's stop). Tied two seconds ahead of the
	// take here, the clock reaches it after the next two seconds, and would
	// run over it by then if the render left it running.
	// (The driver's virtual time: a block's system time is its device position's.)
	rig.timer->setReference (static_cast<double> (rig.driver.getDevicePosition ()) / 48000.0, -2.0);
	rig.step (1);
	rig.timer->standStill (-2.0);
	EXPECT_TRUE (silentForTwoSeconds ()) << "played and stopped, before the render";
	render ();
	EXPECT_TRUE (rig.timer->hasReference ());
	EXPECT_TRUE (rig.timer->isStanding ());
	EXPECT_TRUE (silentForTwoSeconds ()) << "after the render of a project played and stopped";
	rig.channel->setPlaylist (nullptr);
	rig.root->resumeAllPending ();
	transport->setReferenceClock (nullptr);
}

namespace {

/** A take played from disk by an audio channel into a mono output, a
 * transport whose clock thread carries out its commands (wired to the
 * engine's clock as the program wires it, or not), and renders of [0.25,
 * 0.5) s offline and in real time on the paced device. With more than one
 * processor every block runs on the workers too, and the device thread
 * holds them back again and again during the real-time render. */
struct RealTimeRenderRun
{
	std::string skipped;
	bool stoppedWhereItWas = false, stayedStopped = false, workersHeld = false;
	KeepingProcessor offline {1}, realTime {1};

	explicit RealTimeRenderRun (bool wired, int32 processors = 1, int32 blockSize = 64)
	{
		EngineTest::RampTake take;
		if (!take.missing.empty ())
		{
			skipped = take.missing;
			return;
		}
		EngineTest::AudioChannelRig rig (0, processors, blockSize);
		if (processors > 1)
		{
			EXPECT_EQ (rig.root->getWorkerCount (), processors - 1);
			rig.root->setParallelMode (KpxParallelPolicy::kAlwaysParallel);
		}
		auto transport = IPtr<TGTransport>::adopt (new TGTransport);
		if (!rig.mappingIsPlain () || TGTransport::current () != transport.get ())
		{
			skipped = "another test left a play-order stage or a transport";
			return;
		}
		if (wired)
			transport->setReferenceClock (&rig.root->getTimer ());
		EXPECT_TRUE (transport->startClock ());
		EXPECT_TRUE (take.file->open ());
		rig.playlist->segments = {EngineTest::makeSegment (take.stream (), 0, 48000, 0)};
		EXPECT_NE (rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true), nullptr);
		KPXChannel* output = rig.mixer->getOutputChannel (0);
		rig.channel->setOutputBus (output->getInputBus ());
		rig.channel->setPlaylist (rig.playlist.get ());
		rig.root->resumeAllPending ();
		EXPECT_TRUE (KpxChannelExporter (&offline, {output}, nullptr, 0.25, 0.5, false, false).run ());
		// In real time (the device at its pace) the preload thread keeps the
		// disk data ahead.
		EXPECT_TRUE (rig.recorder.startEngine ());
		rig.driver.setVirtualTime (false);
		// With workers, the device thread holds every worker back for two
		// processed blocks, lets them go until they caught up (two blocks at
		// least), and so on while the render runs: they come back behind the
		// device thread (seven behind would be an overload) over the blocks
		// at which the render clock anchors and is read again under the
		// transport's new tie.
		struct HeldWorkers
		{
			KpxProcessRoot& root;
			int64 blockSize;
			bool holding = false;
			int64 since = 0;
			std::atomic<int32> holds {0};
			static void observe (void* context, const TestDeviceDriver&, int64)
			{
				auto& self = *static_cast<HeldWorkers*> (context);
				const int64 processed = self.root.countProcessedBlocks ();
				const bool rendering = KpxRenderClock::isRealTimeRendering ();
				if (!self.holding && rendering && processed >= self.since + 2 && self.caughtUp ())
				{
					self.hold (true);
					self.holds.fetch_add (1);
				}
				else if (self.holding && (!rendering || processed >= self.since + 2))
					self.hold (false);
			}
			/** Every worker ran every block before the one the device thread
			 * just ran (it may still run that one: the device thread does
			 * not wait for a worker that found its jobs taken). */
			bool caughtUp () const
			{
				for (int32 i = 0; i < root.getWorkerCount (); i++)
					if (root.getWorker (i)->getSamplePosition () < root.getBlockSamplePosition () - blockSize)
						return false;
				return true;
			}
			void hold (bool on)
			{
				for (int32 i = 0; i < root.getWorkerCount (); i++)
					root.getWorker (i)->setStalled (on);
				holding = on;
				since = root.countProcessedBlocks ();
			}
		} held {*rig.root, blockSize};
		if (processors > 1)
			rig.driver.setBlockObserver (&HeldWorkers::observe, &held);
		EXPECT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
		// The clock thread carries the commands out at its pace (a loaded
		// machine holds it longer than the render's bounded waits): the
		// states are read once nothing is queued or under way.
		auto commandsCarriedOut = [&] {
			const auto limit = std::chrono::steady_clock::now () + std::chrono::seconds (30);
			while (transport->hasCommandsUnderWay () && std::chrono::steady_clock::now () < limit)
				FThread::sleep (2);
		};
		// The transport stands at 0.1 s, stopped.
		transport->locate (TTime (TTimeDomain::kSeconds, 0, 0.1));
		commandsCarriedOut ();
		EXPECT_DOUBLE_EQ (transport->getPositionSeconds (), 0.1);
		EXPECT_TRUE (KpxChannelExporter (&realTime, {output}, nullptr, 0.25, 0.5, true, false).run ());
		auto stoppedAtItsPlace = [&] {
			return transport->getPlayState () < TGTransport::kStarted && transport->getPositionSeconds () == 0.1;
		};
		commandsCarriedOut ();
		stoppedWhereItWas = stoppedAtItsPlace ();
		// The device runs on for half a second: the transport stays as it is.
		FThread::sleep (500);
		stayedStopped = stoppedAtItsPlace ();
		rig.driver.stop ();
		rig.driver.setBlockObserver (nullptr, nullptr);
		workersHeld = held.holds.load () > 0;
		held.hold (false);
		rig.recorder.stopEngine ();
		rig.channel->setPlaylist (nullptr);
		rig.root->resumeAllPending ();
		transport->stopClock ();
		transport->setReferenceClock (nullptr);
	}
};

} // namespace

// A real-time render on the running device leaves the transport stopped
// where it stood before and it stays there (the project does not play on
// after the render); the render holds exactly the range, sample for sample
// what the offline render of the same range holds. With the transport's
// reference clock the engine's, as the program wires it, the transport's
// start tied the engine clock anew and the disk track played silence for
// the whole render.
TEST (ChannelExporter, AfterARealTimeRenderTheTransportStandsStoppedWhereItWas)
{
	for (const bool wired : {false, true})
	{
		SCOPED_TRACE (wired ? "the transport on the engine's clock" : "the transport on its own clock");
		RealTimeRenderRun run (wired);
		if (!run.skipped.empty ())
			GTEST_SKIP () << run.skipped;
		EXPECT_TRUE (run.stoppedWhereItWas);
		EXPECT_TRUE (run.stayedStopped);
		std::lock_guard<std::mutex> guardOffline (run.offline.lock);
		std::lock_guard<std::mutex> guard (run.realTime.lock);
		// Frame f of the take holds (f + 1) / 2^20: the range is frames 12000 to 24000.
		ASSERT_EQ (run.realTime.samples[0].size (), size_t (12000));
		EXPECT_EQ (run.realTime.samples[0].front (), float (12001) / 1048576.f);
		EXPECT_EQ (run.realTime.samples[0].back (), float (24000) / 1048576.f);
		EXPECT_EQ (run.realTime.samples, run.offline.samples);
	}
}

// A real-time render over whose range start (or whole range, or a stretch
// of it) the song position jumps, because the engine stood still while the
// device ran on, fails: every frame of the range lies in the file at its
// place or the render does not succeed. It used to write a late or an empty
// file and report success (the writer only looked at gaps between blocks).
// The loss is the processing's, so the mixer's countdown names a CPU
// overload; nothing misplaced reaches the writer.
TEST (ChannelExporter, ARealTimeRenderWhoseSongPositionJumpsOverFramesOfTheRangeFails)
{
	constexpr int64 kStart = 24000, kEnd = 48000; // 0.5 s to 1.0 s
	struct Case
	{
		const char* name;
		int64 from, until;
	} cases[] = {{"over the range start", kStart - 4800, kStart + 4800},
	             {"over the whole range", kStart - 4800, kEnd + 4800},
	             {"over a stretch inside the range", kStart + 4800, kStart + 14400}};
	MixRig rig;
	KpxRenderHooks& hooks = KpxRenderHooks::current ();
	const KpxRenderHooks hooksWere = hooks;
	hooks.idle = &EngineStandsStill::idle;
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		EngineStandsStill still {rig, c.from, c.until};
		EngineStandsStill::current = &still;
		rig.mixer->resetOverloadCountdown ();
		KeepingProcessor processor (2);
		EXPECT_FALSE (rig.exportChannels ({rig.output}, processor, 0.5, 1.0, true));
		EXPECT_TRUE (still.stood);
		EXPECT_TRUE (still.deviceRanOn);
		EXPECT_GE (rig.mixer->getOverloadCountdown (), 1) << "told as the CPU overload it is";
		ASSERT_EQ (processor.finished.size (), 1u);
		EXPECT_TRUE (processor.finished[0]);
		std::lock_guard<std::mutex> guard (processor.lock);
		for (size_t b = 0; b < processor.blocks.size (); b++)
			ASSERT_EQ (processor.blocks[b].start, b == 0 ? kStart : processor.blocks[b - 1].end) << "block " << b;
	}
	rig.driver.stop ();
	hooks = hooksWere;
	EngineStandsStill::current = nullptr;
	// The engine renders whole again.
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
	KeepingProcessor after (2);
	EXPECT_TRUE (rig.exportChannels ({rig.output}, after, 0.5, 0.75, true));
	rig.driver.stop ();
	expectSongFrames (after, 0.5, 0.75);
}

// A real-time render with the engine's workers renders the take sample for
// sample as one without them, from its first frame, though the workers are
// held back behind the device thread over the blocks at which the render
// clock anchors and is read again: every job of a block is done before the
// device thread leaves it, so a clock read in a job is its own block's.
// Blocks of 1024 frames: a worker the scheduler keeps waiting on a loaded
// machine falls the ring's seven blocks behind only after 150 ms.
TEST (ChannelExporter, ARealTimeRenderWithWorkersHoldsTheSameFramesAsOneWithout)
{
	for (const bool wired : {false, true})
	{
		SCOPED_TRACE (wired ? "the transport on the engine's clock" : "the transport on its own clock");
		RealTimeRenderRun without (wired, 1, 1024);
		if (!without.skipped.empty ())
			GTEST_SKIP () << without.skipped;
		RealTimeRenderRun with (wired, 3, 1024);
		if (!with.skipped.empty ())
			GTEST_SKIP () << with.skipped;
		EXPECT_TRUE (with.workersHeld) << "the workers were held back during the render";
		std::lock_guard<std::mutex> guardWithout (without.realTime.lock);
		std::lock_guard<std::mutex> guard (with.realTime.lock);
		ASSERT_EQ (with.realTime.samples[0].size (), size_t (12000));
		EXPECT_EQ (with.realTime.samples[0].front (), float (12001) / 1048576.f);
		EXPECT_EQ (with.realTime.samples, without.realTime.samples);
		std::lock_guard<std::mutex> guardOffline (with.offline.lock);
		EXPECT_EQ (with.realTime.samples, with.offline.samples);
	}
}

// What the channels' splitters metered of an offline render is no level of
// theirs at rest: the render ran ahead of the device, none of it was heard.
// Left in the splitters, it lit every strip's meter at the first idle step
// after the mixdown, with the transport at Stop, and fell from there for
// seconds. The meters stand at silence once the render ended; "peak" and
// "clip" keep what the mix reached.
TEST (ChannelExporter, AfterAnOfflineRenderTheMetersStandAtSilence)
{
	MixRig rig;
	ASSERT_EQ (KPXMixerDevice::getInstance (), rig.mixer);
	int64 ms = 1000;
	for (KPXChannel* channel : {rig.output, rig.group})
	{
		channel->getMeterFeed ().setClock ([&ms] { return ms; });
		ASSERT_GT (channel->getMeterLevels ().countMeters (), 0);
	}
	KeepingProcessor processor (2);
	ASSERT_TRUE (rig.exportChannels ({rig.output}, processor, 0.5, 0.75, false));
	expectSongFrames (processor, 0.5, 0.75);
	ms += 1000;
	for (KPXChannel* channel : {rig.output, rig.group})
	{
		channel->updateMeters (false);
		KpxChannelMeterValue& meters = channel->getMeterLevels ();
		for (int32 i = 0; i < meters.countMeters (); i++)
			EXPECT_EQ (meters.getLevelValue (i)->getFloatValue (), 0.f) << channel->getKind () << " meter " << i;
		channel->getMeterFeed ().setClock (nullptr);
	}
}
