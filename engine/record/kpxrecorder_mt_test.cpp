// Takes while everything runs at once: the paced driver calls the engine in
// real time, the preload thread writes every take, and the main thread
// punches in, rebuilds the graph, restarts the driver and punches out. Every
// take must hold, from its first frame to its stop, each input's samples in
// place, with silence only where the engine had none (the rebuild).
#include "engine/record/kpxrecorder.h"

#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecordtestsupport.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/iaudiochannel.h"
#include "audioformats/streams/segmenttestsupport.h"
#include "core/fthread.h"
#include "core/fworkerthread.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "vdtest/smallvolume.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>
#include <string>

#include <sys/statvfs.h>

using namespace recordtest;

namespace
{
/** Punches out at the time, lets the device run on while the takes close,
 * then stops the device and the recorder. */
void stopTakes (RecordRig& rig, double out)
{
	rig.recorder.stopRecording (out);
	rig.waitFrames (4800);
	rig.recorder.idle ();
	rig.rig.driver.stop ();
	rig.recorder.stopEngine ();
}

/** Every input's take holds its samples in place, with silence only where
 * the engine had none (its gaps), and more than the frames given. */
void expectTakesInPlace (RecordRig& rig, int32 inputs, int64 moreThan)
{
	EXPECT_FALSE (rig.recorder.isAborting ()) << (rig.messages.empty () ? "" : rig.messages[0]);
	for (int32 i = 0; i < inputs; i++)
	{
		KpxChannelRecord& channel = *rig.channels[size_t (i)];
		ASSERT_EQ (channel.getFinishedTakes ().size (), 1u);
		TakeCheck check = checkTake (channel.getFinishedTakes ()[0], i);
		ASSERT_TRUE (check.error.empty ()) << check.error;
		EXPECT_EQ (check.wrong, 0);
		EXPECT_EQ (check.silent, channel.getGapFrames ());
		EXPECT_EQ (check.exact + check.silent, check.frames);
		EXPECT_GT (check.frames, moreThan);
	}
}
/** A track's recording side that writes into the take's file as its take
 * ends, as the track's clip does (origin time, sync point), and a set of
 * marks more, which grows the file's attribute set as it goes. Main thread. */
struct MarkingTrack : IAudioRecorder
{
	static constexpr int32 kMarks = 24;
	int32 takes = 0;
	tresult queryInterface (const TUID, void**) override { return kNoInterface; }
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	/** The take's file, kept as the track's clip keeps it. */
	IPtr<AudioStream> recording;
	bool beginRecording (IAudioSegment* segment) override
	{
		recording = IPtr<AudioStream>::share (segment->getStream ());
		return true;
	}
	bool shiftRecording (double) override { return true; }
	bool addRecordedSamples (const float*, int32) override { return true; }
	bool updateRecording () override { return true; }
	bool endRecording (IAudioSegment* segment) override
	{
		const IPtr<AudioStream> held = std::move (recording);
		AudioFile* file = held && segment && segment->getStream () == held.get () ? held->getAudioFile () : nullptr;
		if (!file)
			return false;
		takes++;
		file->setFloatAttribute ("AudioOriginTime", 1.5 * takes, true);
		file->setIntAttribute ("AudioSyncpoint", syncPointOf (takes), true);
		for (int32 i = 0; i < kMarks; i++)
			file->setIntAttribute (("TestTakeMark" + std::to_string (i)).c_str (), i, true);
		return true;
	}
	static int64 syncPointOf (int32 take) { return 1000 + take; }
};

/** A take's clip as the track attaches it: notes whether its file was
 * still modified (on the worker) when it heard "PostRecord". Main thread. */
struct PostRecordListener : CmObject
{
	explicit PostRecordListener (AudioStream* file) : stream (IPtr<AudioStream>::share (file)) {}
	IPtr<AudioStream> stream;
	int32 told = 0;
	bool modifiedWhenTold = false;
	int32 handleMessage (FMessage* message) override
	{
		if (!message || std::strcmp (message->getId (), "PostRecord") != 0)
			return 0;
		told++;
		modifiedWhenTold = modifiedWhenTold || stream->isModified ();
		return 1;
	}
};

/** Every take's clip made so far, in take order. */
std::vector<IPtr<PostRecordListener>> takeClips;

/** A segment that carries a clip, as the audio model's segments do. */
struct ClipSegment : audiotest::TestSegment
{
	IPtr<PostRecordListener> clip;
	explicit ClipSegment (AudioStream* file) : TestSegment (file), clip (adoptPtr (new PostRecordListener (file)))
	{
		takeClips.push_back (clip);
	}
	CmObject* getAttachment () const override { return clip.get (); }
	static IAudioSegment* make (AudioStream* file) { return new ClipSegment (file); }
};

} // namespace

TEST (RecordTakesRunning, PunchRebuildDriverRestartAndPunchOut)
{
	for (int32 block : {64, 256})
	{
		SCOPED_TRACE (testing::Message () << block << " frames");
		RecordRig rig ({.inputs = 8, .block = block});
		TestDeviceDriver& driver = rig.rig.driver;
		ASSERT_TRUE (rig.recorder.startEngine ());
		driver.start (TestDeviceDriver::kPaced);
		auto waitFrames = [&] (int64 frames) { rig.waitFrames (frames); };
		waitFrames (12000);
		rig.recorder.startRecording (rig.now () - 0.05);
		rig.recorder.idle ();
		waitFrames (9600);
		rig.rig.root->beginGraphEdit ();
		FThread::sleep (5);
		rig.rig.root->markGraphChanged ();
		rig.rig.root->resumeAllPending ();
		waitFrames (9600);
		driver.stop ();
		driver.start (TestDeviceDriver::kPaced);
		waitFrames (9600);
		stopTakes (rig, rig.now ());
		expectTakesInPlace (rig, 8, 30000);
	}
}

// Graph edits a user makes while the paced driver runs in real time and the
// preload thread writes the takes: a track added, its input changed and a
// plug-in inserted on a recording track, each standing the engine still
// while the device delivers 50 ms. The blocks of each edit are kept and fed
// through the new graph after it: every take holds its input's samples in
// place from its first frame to its stop, with no silence, unless an edit
// outlasted the hold (a main thread starved for longer), where the
// silence is exactly the blocks that found no room.
TEST (RecordTakesRunning, GraphEditsWhileTheDriverRunsCostTheTakesNothing)
{
	for (int32 block : {64, 256})
	{
		SCOPED_TRACE (testing::Message () << block << " frames");
		RecordRig rig ({.inputs = 4, .block = block});
		TestDeviceDriver& driver = rig.rig.driver;
		KpxProcessRoot& root = *rig.rig.root;
		ASSERT_TRUE (rig.recorder.startEngine ());
		driver.start (TestDeviceDriver::kPaced);
		auto waitFrames = [&] (int64 frames) { rig.waitFrames (frames); };
		waitFrames (12000);
		// The ring that keeps the input is made at an idle step once the
		// callbacks have shown the device's pins.
		root.resumeAllPending ();
		rig.recorder.startRecording (rig.now () - 0.05);
		rig.recorder.idle ();
		waitFrames (9600);
		const int64 heldBefore = root.countHeldBlocks ();
		auto edit = [&] (auto change) {
			root.beginGraphEdit ();
			change ();
			waitFrames (2400);
			root.markGraphChanged ();
			root.resumeAllPending ();
			waitFrames (4800);
		};
		KpxProcessUnit* added = nullptr;
		edit ([&] { added = rig.addTrack (0); });
		edit ([&] { rig.changeInput (added, 1); });
		edit ([&] { rig.insertPlugIn (1); });
		stopTakes (rig, rig.now ());

		EXPECT_GE (root.countHeldBlocks () - heldBefore, 3 * (2400 / block));
		const int64 lost = root.countHoldOverflows () * block;
		EXPECT_FALSE (rig.recorder.isAborting ()) << (rig.messages.empty () ? "" : rig.messages[0]);
		for (int32 i = 0; i < 4; i++)
		{
			KpxChannelRecord& channel = *rig.channels[size_t (i)];
			ASSERT_EQ (channel.getFinishedTakes ().size (), 1u);
			TakeCheck check = checkTake (channel.getFinishedTakes ()[0], i);
			ASSERT_TRUE (check.error.empty ()) << check.error;
			EXPECT_EQ (check.wrong, 0);
			EXPECT_EQ (check.silent, lost);
			EXPECT_EQ (channel.getGapFrames (), lost);
			EXPECT_EQ (check.exact + check.silent, check.frames);
			EXPECT_GT (check.frames, 24000);
		}
	}
}

// The refreshes (a sync and the header) run on the process-wide worker,
// without the record lock, while the paced driver records and the preload
// thread writes: the writer leaves a take alone while its refresh runs and
// writes the others, and the stop, coming while refreshes are queued or
// running, still writes every frame. Takes due together are refreshed by
// one job. Every take is whole and exact, and its header stated frames
// while it was written.
TEST (RecordTakesRunning, RefreshesOnTheWorkerLeaveEveryFrameInPlace)
{
	FWorkerThread* worker = FWorkerThread::instance () ? nullptr : new FWorkerThread;
	RecordRig rig ({.inputs = 8, .block = 64});
	for (auto& channel : rig.channels)
		channel->setRefreshInterval (2);
	TestDeviceDriver& driver = rig.rig.driver;
	ASSERT_TRUE (rig.recorder.startEngine ());
	driver.start (TestDeviceDriver::kPaced);
	rig.waitFrames (9600);
	rig.recorder.startRecording (rig.now () - 0.05);
	rig.recorder.idle ();
	int32 least[8] = {3, 3, 3, 3, 3, 3, 3, 3};
	const auto refreshed = [&] {
		for (size_t i = 0; i < 8; i++)
			if (rig.channels[i]->countWorkerRefreshes () < least[i])
				return false;
		return true;
	};
	// At most 10 s: a machine loaded beside the sanitizer's cost.
	for (int32 round = 0; round < 1000 && !refreshed (); round++)
		rig.waitFrames (480);
	for (auto& channel : rig.channels)
	{
		EXPECT_GE (channel->countWorkerRefreshes (), 3);
		EXPECT_GT (channel->getRefreshedFrames (), 0);
	}
	// Takes due together are refreshed by one job: with the worker held,
	// the eight takes' refreshes (due every 2 ms) wait as one job, not
	// eight; once it goes on, every take is refreshed again.
	FWorkerThread* running = FWorkerThread::instance ();
	running->pause ();
	for (size_t i = 0; i < 8; i++)
		least[i] = rig.channels[i]->countWorkerRefreshes () + 1;
	rig.waitFrames (4800); // well within the queue's limit of 2 s
	EXPECT_EQ (running->countQueued (), 1);
	running->resume ();
	for (int32 round = 0; round < 1000 && !refreshed (); round++)
		rig.waitFrames (480);
	EXPECT_TRUE (refreshed ());
	rig.waitFrames (2400);
	stopTakes (rig, rig.now ());
	if (worker)
		worker->terminate ();
	expectTakesInPlace (rig, 8, 4800);
}

// A split finishes its old file on the worker thread while the take's track
// ends the take on the main thread, writing into the file's attributes. The
// track writes before the file goes to the worker (the worker read the set
// while the track's writes grew it: a use after free the sanitizers saw), so
// the worker's header holds what the track wrote: every split's file states
// its sync point.
TEST (RecordTakesRunning, ASplitsTrackEndsTheTakeBeforeTheWorkerFinishesItsFile)
{
	FWorkerThread* worker = FWorkerThread::instance () ? nullptr : new FWorkerThread;
	TakeMakerScope maker (&audiotest::TestSegment::make);
	constexpr int32 kSplits = 4;
	{
		RecordRig rig ({.inputs = 2, .block = 64});
		MarkingTrack tracks[2];
		for (int32 i = 0; i < 2; i++)
			rig.channels[size_t (i)]->setRecordTarget (&tracks[i]);
		rig.run (9600);
		rig.punchIn (rig.now () - 0.05);
		rig.run (9600);
		for (int32 split = 0; split < kSplits; split++)
		{
			const double at = std::floor ((rig.now () - 0.05) * 48000) / 48000;
			for (auto& channel : rig.channels)
				channel->splitRecordFile (at);
			rig.run (4800);
		}
		rig.punchOut (rig.now ());
		ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (10000));
		for (int32 i = 0; i < 2; i++)
		{
			rig.channels[size_t (i)]->setRecordTarget (nullptr);
			EXPECT_EQ (tracks[i].takes, kSplits + 1);
			const auto& takes = rig.channels[size_t (i)]->getFinishedTakes ();
			ASSERT_EQ (takes.size (), size_t (kSplits + 1));
			for (int32 t = 0; t < kSplits; t++)
			{
				SCOPED_TRACE (takes[size_t (t)]);
				const TakeCheck check = checkTake (takes[size_t (t)], i);
				EXPECT_TRUE (check.error.empty ()) << check.error;
				EXPECT_EQ (check.exact, check.frames);
				const std::u16string name (takes[size_t (t)].begin (), takes[size_t (t)].end ());
				auto path = adoptPtr (new FNPath (name.c_str (), FPath::kFile));
				auto file = adoptPtr (new AudioFile (path.get ()));
				ASSERT_TRUE (file->ensureHeader ());
				int64 syncPoint = 0;
				EXPECT_TRUE (file->getIntAttribute ("AudioSyncpoint", syncPoint));
				EXPECT_EQ (syncPoint, MarkingTrack::syncPointOf (t + 1));
			}
		}
	}
	if (worker)
		worker->terminate ();
}

// A split's old take is finished on the worker thread, its file modified
// until then: told "PostRecord" at the split, its clip found no finished
// file to build its peaks from, and nothing told it again. It hears at the
// idle step after the worker released the file, also after the stop.
TEST (RecordTakesRunning, ASplitsOldTakeHearsPostRecordOnceTheWorkerReleasedItsFile)
{
	FWorkerThread* worker = FWorkerThread::instance () ? nullptr : new FWorkerThread;
	ASSERT_NE (FWorkerThread::instance (), nullptr);
	TakeMakerScope maker (&ClipSegment::make);
	takeClips.clear ();
	{
		RecordRig rig ({.inputs = 1, .block = 64});
		MarkingTrack track;
		rig.channels[0]->setRecordTarget (&track);
		rig.run (9600);
		rig.punchIn (rig.now () - 0.05);
		rig.run (9600);
		WorkerGate gate;
		ASSERT_TRUE (FWorkerThread::instance ()->addJob (&gate, 0));
		rig.channels[0]->splitRecordFile (std::floor ((rig.now () - 0.05) * 48000) / 48000);
		rig.run (4800);
		rig.recorder.idle ();
		ASSERT_EQ (takeClips.size (), size_t (2));
		// The old file waits on the worker: its clip has not heard yet.
		EXPECT_EQ (takeClips[0]->told, 0);
		EXPECT_TRUE (takeClips[0]->stream->isModified ());
		// Marked as finished elsewhere from the hand-over to the release,
		// so the clip holds its edits of it back; the new take's is not.
		EXPECT_TRUE (takeClips[0]->stream->isFinishingElsewhere ());
		EXPECT_FALSE (takeClips[1]->stream->isFinishingElsewhere ());
		gate.open.store (true, std::memory_order_release);
		ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (10000));
		EXPECT_FALSE (takeClips[0]->stream->isFinishingElsewhere ());
		rig.recorder.idle ();
		EXPECT_EQ (takeClips[0]->told, 1);
		EXPECT_FALSE (takeClips[0]->modifiedWhenTold);
		// A split just before the stop: the old take hears after the stop.
		rig.run (4800);
		rig.channels[0]->splitRecordFile (std::floor ((rig.now () - 0.02) * 48000) / 48000);
		rig.punchOut (rig.now ());
		ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (10000));
		rig.recorder.idle ();
		ASSERT_EQ (takeClips.size (), size_t (3));
		for (const auto& clip : takeClips)
		{
			EXPECT_EQ (clip->told, 1);
			EXPECT_FALSE (clip->modifiedWhenTold);
		}
		rig.channels[0]->setRecordTarget (nullptr);
		while (!gate.done.load (std::memory_order_acquire))
			FThread::sleep (1);
	}
	takeClips.clear ();
	if (worker)
		worker->terminate ();
}

// One run of the test below in a small volume of its own (a tmpfs in a
// mount namespace; skipped by itself).
TEST (TakesAwaitingRoomStage, KeptWhileATryOfThemRunsOnTheWorker)
{
	const char* volume = std::getenv ("VD_ROOM_VOLUME");
	const char* elsewhere = std::getenv ("VD_ROOM_KEEP");
	if (!volume || !elsewhere)
		GTEST_SKIP () << "run by TakesAwaitingRoom.KeptWhileATryOfThemRunsOnTheWorker";
	FWorkerThread* worker = FWorkerThread::instance () ? nullptr : new FWorkerThread;
	{
		RecordRig rig ({.inputs = 2, .block = 64});
		ASSERT_EQ (rig.folder.path ().string ().rfind (volume, 0), 0u) << "the takes lie in the small volume";
		// A second of takes, their folder removed under them, the volume
		// then filled but for 64 KiB: at the stop they wait for room.
		rig.run (24000);
		rig.punchIn (rig.now () - 0.1);
		rig.run (48000);
		std::filesystem::remove_all (rig.folder.path ());
		rig.run (9600);
		{
			struct statvfs room {};
			ASSERT_EQ (::statvfs (volume, &room), 0);
			const uint64 free = uint64 (room.f_bavail) * uint64 (room.f_frsize);
			std::ofstream out (std::filesystem::path (volume) / "filler", std::ios::binary);
			const std::vector<char> block (65536, 'x');
			for (uint64 put = 0; put + 2 * block.size () <= free; put += block.size ())
				out.write (block.data (), std::streamsize (block.size ()));
		}
		rig.punchOut (rig.now ());
		for (int32 i = 0; i < 4000 && KpxChannelRecord::listTakesAwaitingRoom ().size () < 2; i++)
		{
			rig.recorder.idle ();
			FThread::sleep (5);
		}
		ASSERT_EQ (KpxChannelRecord::listTakesAwaitingRoom ().size (), 2u);
		// A try of them queued behind a job holding the worker (or the one
		// the idle step queued already), let go by another thread while the
		// main thread keeps them elsewhere: the keep sleeps until the try
		// (no room on the volume still) gave the descriptors back, then
		// writes every take there.
		const std::filesystem::path keep = std::filesystem::path (elsewhere) / "Kept Takes";
		std::filesystem::create_directories (keep);
		WorkerGate gate;
		const bool held = FWorkerThread::instance ()->addJob (&gate, 0);
		EXPECT_TRUE (held);
		KpxChannelRecord::tryTakesAwaitingRoom ();
		std::thread opener ([&gate, held] {
			if (held)
				gate.release ();
		});
		const auto kept = KpxChannelRecord::keepTakesAwaitingRoomIn (keep.string ());
		opener.join ();
		EXPECT_EQ (kept.size (), 2u);
		EXPECT_TRUE (KpxChannelRecord::listTakesAwaitingRoom ().empty ());
		for (const KpxChannelRecord::KeptTake& take : kept)
			EXPECT_GT (std::filesystem::file_size (take.kept), 48000u * 4) << take.kept;
		EXPECT_TRUE (KpxChannelRecord::waitForClosedFiles (20000));
		std::filesystem::remove (std::filesystem::path (volume) / "filler");
		std::filesystem::remove_all (keep);
	}
	if (worker)
		worker->terminate ();
}

TEST (TakesAwaitingRoom, KeptWhileATryOfThemRunsOnTheWorker)
{
	vdtest::TempFolder folder;
	const std::string volume = (folder.path () / "volume").string ();
	std::filesystem::create_directories (volume);
	const auto [status, output] =
	    vdtest::runOnSmallVolume (volume, "6m", "TakesAwaitingRoomStage.KeptWhileATryOfThemRunsOnTheWorker",
	                              "TMPDIR=\"$1\" VD_ROOM_VOLUME=\"$1\" VD_ROOM_KEEP=\"" + folder.path ().string () + "\"");
	if (status == 77)
		GTEST_SKIP () << "no tmpfs can be mounted here: " << output;
	ASSERT_EQ (status, 0) << output;
	EXPECT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
}
