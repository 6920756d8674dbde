// A split's old take is finished on the take worker (its header, milliseconds,
// longer on a slow or refusing disk) while its clip is already the user's:
// the clip's edits in that window stay in the clip, which answers them, and
// go into the file at the "PostRecord" after the worker let go of it; a
// rename of the file waits for that. The worker is held by a gate job, and
// in the ThreadSanitizer build the edits run beside the worker's header.
#include "engine/record/kpxrecordtestsupport.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudiocollector.h"
#include "audioformats/files/audiofile.h"
#include "core/fworkerthread.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace recordtest;

namespace {

constexpr double kTrackOrigin = 3600;
constexpr int64 kTrackSyncPoint = 480;
constexpr double kEditedOrigin = 7200;
constexpr int64 kEditedSyncPoint = 960;

/** A track's record side as the audio track's: a clip over each take's file
 * on its segment, and as a take ends the clip's origin time and sync point
 * written into the file (before the file goes to the worker). Main thread. */
struct ClipTrack : IAudioRecorder
{
	std::vector<IPtr<PAudioClip>> clips;
	tresult queryInterface (const TUID, void**) override { return kNoInterface; }
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	bool beginRecording (IAudioSegment* segment) override
	{
		auto* take = dynamic_cast<PAudioSegment*> (segment);
		if (!take || !take->getStream ())
			return false;
		auto clip = adoptPtr (new PAudioClip (take->getStream ()));
		take->setAttachment (clip.get ());
		clips.push_back (clip);
		return true;
	}
	bool shiftRecording (double) override { return true; }
	bool addRecordedSamples (const float*, int32) override { return true; }
	bool updateRecording () override { return true; }
	bool endRecording (IAudioSegment* segment) override
	{
		auto* take = dynamic_cast<PAudioSegment*> (segment);
		auto* clip = take ? FCast<PAudioClip> (take->getAttachment ()) : nullptr;
		if (!clip)
			return false;
		clip->setOriginTime (kTrackOrigin);
		clip->setSyncPoint (kTrackSyncPoint);
		clip->writeSyncPointToFile ();
		return true;
	}
};

/** What a fresh read of the take's file on the disk holds. */
struct FileState
{
	double origin = -1;
	int64 syncPoint = -1;
	int32 rootKey = -2;
	int64 frames = -1;
};

FileState readFromDisk (const std::string& path)
{
	const std::u16string name (path.begin (), path.end ());
	auto native = adoptPtr (new FNPath (name.c_str (), FPath::kFile));
	auto clip = adoptPtr (new PAudioClip (native.get ()));
	FileState state;
	AudioFile* file = clip->getPlainFile ();
	if (!file || !file->ensureHeader ())
		return state;
	state.origin = clip->getOriginTime ();
	state.syncPoint = clip->getSyncPoint ();
	state.rootKey = clip->getRootKey ();
	state.frames = file->getFrameCount ();
	return state;
}

/** Every frame of the take in place (the independent reader), as many as
 * the split gave it; its frames. */
int64 expectWholeTake (const std::string& path, int64 frames)
{
	const TakeCheck check = checkTake (path, 0);
	EXPECT_TRUE (check.error.empty ()) << check.error;
	EXPECT_EQ (check.frames, frames);
	EXPECT_EQ (check.exact, check.frames);
	return check.frames;
}

/** The file path of a clip's plain file. */
std::string pathOf (PAudioClip& clip)
{
	char8 text[FNPath::kNativePathSize] = {};
	auto* native = FCast<FNPath> (clip.getPlainFile ()->getStreamPath ());
	return native && native->getNativePath (text) ? std::string (text) : std::string ();
}

/** A recording of one input split once, the worker held by the gate over
 * the split: the old take's file stays handed over until the gate opens. */
struct HeldSplit
{
	FWorkerThread* ownWorker = FWorkerThread::instance () ? nullptr : new FWorkerThread;
	TakeMakerScope maker {&PAudioSegment::createTakeSegment};
	ClipTrack track;
	RecordRig rig {{.inputs = 1, .block = 64}};
	WorkerGate gate;
	/** The old take's frames: from its punch-in to the split's frame
	 * (0.15 s to 0.35 s), however far the writer had got. */
	int64 oldTakeFrames = 0;

	HeldSplit ()
	{
		rig.channels[0]->setRecordTarget (&track);
		rig.run (9600);
		const double in = rig.now () - 0.05;
		rig.punchIn (in);
		rig.run (9600);
		EXPECT_TRUE (FWorkerThread::instance ()->addJob (&gate, 0));
		const double at = std::floor ((rig.now () - 0.05) * 48000) / 48000;
		oldTakeFrames = std::llround ((at - in) * 48000);
		rig.channels[0]->splitRecordFile (at);
		rig.run (4800);
		rig.recorder.idle ();
	}
	~HeldSplit ()
	{
		gate.release ();
		KpxChannelRecord::waitForClosedFiles (10000);
		rig.punchOut (rig.now ());
		KpxChannelRecord::waitForClosedFiles (10000);
		rig.channels[0]->setRecordTarget (nullptr);
		if (ownWorker)
			ownWorker->terminate ();
	}
	PAudioClip& oldTake () { return *track.clips.at (0); }
};

} // namespace

// Edited while the worker holds the file, the clip keeps its values and the
// file is left alone (its set is what the worker's header is written from);
// the "PostRecord" after the release writes them, so the file on the disk
// holds them. The track's own writes as the take ended came before the
// hand-over and are in the worker's header.
TEST (SplitTakeClip, EditsWhileTheWorkerHoldsTheOldTakeGoIntoItsFileAtPostRecord)
{
	HeldSplit split;
	ASSERT_EQ (split.track.clips.size (), size_t (2));
	PAudioClip& clip = split.oldTake ();
	AudioFile& file = *clip.getPlainFile ();
	ASSERT_TRUE (clip.isFileFinishingElsewhere ());
	const std::string path = pathOf (clip);

	clip.setOriginTime (kEditedOrigin);
	EXPECT_TRUE (clip.setLoopRange (100, 2000)); // a wave take's loop stays in its clip
	clip.setSyncPoint (kEditedSyncPoint);
	EXPECT_TRUE (clip.writeSyncPointToFile ());
	clip.setRootKey (7);
	EXPECT_TRUE (clip.writeFileMetadata ());
	// The clip answers its edits; the worker's file holds only the track's.
	EXPECT_DOUBLE_EQ (clip.getOriginTime (), kEditedOrigin);
	int64 left = 0, right = 0;
	clip.getLoopRange (left, right);
	EXPECT_EQ (left, 100);
	EXPECT_EQ (right, 2000);
	EXPECT_TRUE (clip.hasOwnLoopRange ());
	EXPECT_EQ (clip.getRootKey (), 7);
	EXPECT_EQ (clip.getSyncPoint (), kEditedSyncPoint);
	int64 stored = 0;
	EXPECT_TRUE (file.getIntAttribute ("AudioSyncpoint", stored));
	EXPECT_EQ (stored, kTrackSyncPoint);
	EXPECT_FALSE (file.getIntAttribute ("MusicalRootKey", stored));
	EXPECT_FALSE (clip.waitForFileRelease (5));

	split.gate.open.store (true, std::memory_order_release);
	ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (10000));
	EXPECT_FALSE (clip.isFileFinishingElsewhere ());
	// The worker's header: the track's values, the take whole.
	const FileState finished = readFromDisk (path);
	EXPECT_NEAR (finished.origin, kTrackOrigin, 1e-6);
	EXPECT_EQ (finished.syncPoint, kTrackSyncPoint);
	const int64 frames = expectWholeTake (path, split.oldTakeFrames);

	split.rig.recorder.idle (); // the old take's "PostRecord"
	const FileState edited = readFromDisk (path);
	EXPECT_NEAR (edited.origin, kEditedOrigin, 1e-6);
	EXPECT_EQ (edited.syncPoint, kEditedSyncPoint);
	EXPECT_EQ (edited.rootKey, 7);
	EXPECT_EQ (edited.frames, frames);
}

// Edits beside the worker's header (the ThreadSanitizer build sees any
// write of the clip into the file the worker reads): held until the
// release, then written by the next edit; the file on the disk ends with
// the last of them and the whole take.
TEST (SplitTakeClip, EditsBesideTheWorkersHeaderEndInTheFileAfterItsRelease)
{
	HeldSplit split;
	ASSERT_EQ (split.track.clips.size (), size_t (2));
	PAudioClip& clip = split.oldTake ();
	const std::string path = pathOf (clip);
	split.gate.open.store (true, std::memory_order_release);
	for (int32 rounds = 0; clip.isFileFinishingElsewhere () || rounds < 4; rounds++)
	{
		// The sync point goes into the header with the next header written
		// (as at a take's end): the origin's, last.
		clip.setSyncPoint (kEditedSyncPoint + 1);
		clip.writeSyncPointToFile ();
		clip.setSyncPoint (kEditedSyncPoint);
		clip.writeSyncPointToFile ();
		clip.setLoopRange (100, 2001);
		clip.setLoopRange (100, 2000);
		clip.setOriginTime (kEditedOrigin + 1);
		clip.setOriginTime (kEditedOrigin);
	}
	ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (10000));
	split.rig.recorder.idle ();
	const FileState onDisk = readFromDisk (path);
	EXPECT_NEAR (onDisk.origin, kEditedOrigin, 1e-6);
	EXPECT_EQ (onDisk.syncPoint, kEditedSyncPoint);
	expectWholeTake (path, split.oldTakeFrames);
}

// A rename of the old take's file while the worker still finishes it waits
// for the worker's release (the worker reads the file's path: a header it
// cannot write is tried again from there), and the file under its new name
// is the finished take.
TEST (SplitTakeClip, ARenameWhileTheWorkerFinishesTheOldTakeWaitsForItsRelease)
{
	HeldSplit split;
	ASSERT_EQ (split.track.clips.size (), size_t (2));
	PAudioClip& clip = split.oldTake ();
	const std::filesystem::path before = pathOf (clip);
	ASSERT_TRUE (clip.isFileFinishingElsewhere ());
	std::thread opener ([&split] {
		FThread::sleep (20);
		split.gate.open.store (true, std::memory_order_release);
	});
	EXPECT_TRUE (clip.renameFile (String (u"Renamed Take.wav")));
	EXPECT_FALSE (clip.isFileFinishingElsewhere ());
	opener.join ();
	const std::filesystem::path after = pathOf (clip);
	EXPECT_EQ (after.filename ().string (), "Renamed Take.wav");
	EXPECT_FALSE (std::filesystem::exists (before));
	ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (10000));
	expectWholeTake (after.string (), split.oldTakeFrames);
}
