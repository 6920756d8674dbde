// Waveforms of takes in the running live application (a process of its own:
// the program's start-up hooks are used once): the dummy device records
// eight inputs; mid-take each take's image draws from its live peaks up to
// where the take stands and nothing past it; after the stop the peak files
// are complete without a build, and an image bound to the stored peak file
// (as a reopened project's) reads the same columns at once.
#include "live/livedummytestsupport.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioimage.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/streams/audiocluster.h"
#include "audio/tracks/maudiotrack.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxrecorder.h"
#include "framework/actions/gaction.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"

#include "vdtest/chunklister.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32 kInputs = 8;
constexpr double kRate = 48000.;

/** The last event's clip of every audio track, in list order. */
std::vector<PAudioClip*> lastTakes ()
{
	std::vector<PAudioClip*> clips;
	MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	MDataNode* list = root ? root->getTrackList () : nullptr;
	for (int32 i = 0; list && i < list->countChildren (); i++)
	{
		auto* track = FCast<MAudioTrackEvent> (list->childAt (i));
		MDataNode* events = track ? track->getChildNode () : nullptr;
		PAudioClip* last = nullptr;
		for (int32 e = 0; events && e < events->countChildren (); e++)
			if (auto* event = FCast<MAudioEvent> (events->childAt (e)))
				last = event->getClip () ? event->getClip () : last;
		if (last)
			clips.push_back (last);
	}
	return clips;
}

/** The columns of an image at 256 frames per pixel through the live or the
 * stored peaks (false when none could be read). */
bool columnsOf (PAudioImage& image, int32 count, std::vector<float>& out)
{
	out.assign (size_t (count) * size_t (image.getChannelCount ()) * 2, -1.f);
	return image.readPeaks (0, count, false, out.data (), nullptr, 256.);
}

void waveformStage ()
{
	livetest::MainRun run;
	run.useProgramHooks ();
	run.chooser.answers = {run.projectFolder ("Waveforms")};
	livetest::useSteppedDummy (kInputs, kRate);
	livetest::DevicePace pace (kRate);
	livetest::DevicePace::current () = &pace;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		run.startup ()->getValues ().findValue ("newProject")->setValueAndNotify (1);
		return true;
	});
	run.script.add ([&] {
		pace.catchUp ();
		if (KPXMixerDevice::getInstance ()->getAudioChannelCount () < kInputs || pace.elapsed () < 1.)
			return false;
		auto arm = adoptPtr (new GAction ("Edit", "Record Enable All Tracks"));
		EXPECT_GT (arm->interpret (true), 0);
		auto record = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_GT (record->interpret (true), 0);
		return true;
	});
	// Mid-take: every take draws from its live writer up to where it stands.
	auto recordedAt = std::make_shared<double> (-1);
	int32 seenLive = 0, seenStored = 0;
	run.script.add ([&, recordedAt] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		if (!transport || !transport->isRecording ())
			return pace.elapsed () > 60.;
		if (*recordedAt < 0)
			*recordedAt = pace.elapsed ();
		const std::vector<PAudioClip*> takes = lastTakes ();
		if (pace.elapsed () < *recordedAt + 1.5 || int32 (takes.size ()) < kInputs)
			return pace.elapsed () > 60.;
		for (PAudioClip* clip : takes)
		{
			PAudioImage* image = clip->getWaveformImage (false);
			EXPECT_TRUE (image && image->hasWriter ()) << "the take's image has its live writer";
			if (!image || !image->hasWriter ())
				continue;
			seenLive++;
			// The take goes on growing while its columns are read (the
			// device and the writer run on threads of their own, and a
			// loaded machine may hold this thread between two calls for
			// longer than a few columns take): what was written before the
			// read must show, and nothing past what was written once it is
			// done.
			const int64 live = image->getLiveFrameCount ();
			EXPECT_GT (live, int64 (kRate / 2)) << "peaks of the take so far";
			const int32 written = int32 (live / 256);
			const int32 count = written + int32 (10 * kRate / 256);
			std::vector<float> columns;
			EXPECT_TRUE (columnsOf (*image, count, columns));
			const int32 after = int32 (image->getLiveFrameCount () / 256);
			// The counter signal is never 0: the last column written shows
			// it, the columns past the take's end are empty.
			EXPECT_GT (columns[size_t (written - 1) * 2 + 1], 0.9f) << "the waveform reaches where recording stands";
			EXPECT_LT (after + 4, count) << "the take grew by ten seconds during the read";
			int32 drawnPast = 0;
			for (int32 c = after + 4; c < count; c++)
				drawnPast += columns[size_t (c) * 2] != 0.f || columns[size_t (c) * 2 + 1] != 0.f;
			EXPECT_EQ (drawnPast, 0) << "and ends there: columns drawn past the take's end (column " << after << ")";
		}
		EXPECT_EQ (PAudioImage::countConstructionJobs (), 0) << "nothing is built while recording";
		auto stop = adoptPtr (new GAction ("Transport", "Stop"));
		EXPECT_GT (stop->interpret (true), 0);
		return true;
	});
	run.script.add ([&] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		KPXRecorder* recorder = KPXRecorder::instance ();
		const bool stopped = transport && !transport->isRecording () && recorder &&
		                     !recorder->isAnyChannelRecording () && recorder->getPendingDropCount () == 0;
		if (!stopped && pace.elapsed () < 90.)
			return false;
		const std::vector<PAudioClip*> takes = lastTakes ();
		EXPECT_EQ (int32 (takes.size ()), kInputs);
		for (PAudioClip* clip : takes)
		{
			PAudioImage* image = clip->getWaveformImage (false);
			EXPECT_TRUE (image);
			if (!image)
				continue;
			EXPECT_FALSE (image->hasWriter ());
			EXPECT_TRUE (image->isComplete ()) << "the live peaks became the complete peak file";
			AudioImageFile* file = image->getPeakFile ();
			EXPECT_TRUE (file && file->getStoredPath ());
			if (!file || !file->getStoredPath ())
				continue;
			EXPECT_TRUE (FNFileSystem::instance ().fileExists (*file->getStoredPath ()));
			EXPECT_EQ (file->getPairCount (), file->expectedPairs ());

			// A reopened project binds the stored peak file: it draws the same
			// columns at once, without a build.
			const int32 count = int32 (clip->getFrameCount () / 256);
			std::vector<float> recorded, reopened;
			EXPECT_TRUE (columnsOf (*image, count, recorded));
			auto fresh = adoptPtr (new PAudioImage (clip->getCluster (), static_cast<FNPath*> (nullptr)));
			IPtr<FNPath> folder = adoptPtr (clip->getImagesFolder ());
			EXPECT_TRUE (folder);
			if (!folder)
				continue;
			EXPECT_TRUE (fresh->bindToPeakFile (*folder, nullptr));
			EXPECT_TRUE (fresh->isComplete ());
			EXPECT_TRUE (columnsOf (*fresh, count, reopened));
			EXPECT_EQ (recorded, reopened);
			seenStored++;
		}
		EXPECT_EQ (PAudioImage::countConstructionJobs (), 0) << "no peaks were built";
		return true;
	});
	EXPECT_TRUE (run.run ());
	EXPECT_EQ (seenLive, kInputs) << "takes seen while recording";
	EXPECT_EQ (seenStored, kInputs) << "takes seen after the stop";
	pace.stop ();
	livetest::DevicePace::current () = nullptr;
}

} // namespace

// The run itself (started by the test below; skipped when run by itself).
TEST (LiveWaveformsStage, Run)
{
	if (!std::getenv ("VD_WAVEFORM_STAGE"))
		GTEST_SKIP () << "a stage of LiveWaveforms, which starts it";
	waveformStage ();
}

TEST (LiveWaveforms, TakesGrowWithTheirPeaksWhichAreCompleteAfterTheStop)
{
	livetest::runStage ("VD_WAVEFORM_STAGE", "1", "LiveWaveformsStage.Run");
}
