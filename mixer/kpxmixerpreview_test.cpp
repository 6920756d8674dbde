// The mixer's preview channel: opened for one owner at a time, playing its
// feed into the main output bus (what the driver's output pin receives),
// silent while paused, handed to a second owner who ends the first (told
// once), and the main output's insert bypass given back exactly as it was
// after an exclusive preview.
#include "mixer/aslotfolder.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "mixer/testsupport/audiochannelrig.h"

#include "audioformats/files/wavefile.h"
#include "components/fcomponentregistry.h"
#include "core/queryface.h"
#include "transport/tgtransport.h"
#include "values/uvalue.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <sys/resource.h>

using namespace EngineTest;

namespace {

/** An owner of a preview: counts the mixer's "your preview ended". */
struct PreviewOwner : CmObject
{
	int32 ended = 0;
	void updateFrom (CmObject* sender, int32 message) override
	{
		if (message == 1)
			ended++;
	}
};

/** Every frame 0.25 on every channel. */
struct PreviewConstant : IAudioPlaybackStream
{
	bool process (int64 start, int64 end, int32 channels, float* const* buffers) override
	{
		for (int32 c = 0; c < channels; c++)
			for (int64 i = 0; i < end - start; i++)
				buffers[c][i] = 0.25f;
		return true;
	}
};

/** Samples of the driver's first output pin of the last block that are not the value. */
int32 previewWrongSamples (AudioChannelRig& rig, float value)
{
	const float* samples = rig.driver.getOutputBuffer (0);
	int32 wrong = 0;
	for (int32 i = 0; i < 64; i++)
		wrong += samples[i] != value;
	return wrong;
}

} // namespace

TEST (MixerPreview, TheFeedPlaysThroughThePreviewChannelIntoTheMainOutputForOneOwnerAtATime)
{
	AudioChannelRig rig;
	KpxOpTiroxBus* out = rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true);
	ASSERT_TRUE (out);
	rig.root->resumeAllPending ();
	PreviewOwner first, second;
	PreviewConstant feed;

	KPXPreviewAudioChannel* channel = rig.mixer->startPreview (&first, false);
	ASSERT_TRUE (channel);
	EXPECT_EQ (channel->getOutputBus (), rig.mixer->getMainOutputBus ());
	EXPECT_EQ (rig.mixer->indexOfChannel (channel), -1) << "the preview channel is in no channel list";
	EXPECT_EQ (rig.mixer->startPreview (&first, false), nullptr) << "one preview at a time";

	channel->setFeed (&feed);
	rig.step (4);
	EXPECT_EQ (previewWrongSamples (rig, 0.25f), 0) << "the feed reaches the main output at unity";
	EXPECT_GT (channel->countFedBlocks (), 0);

	channel->setPaused (true);
	rig.step (2);
	EXPECT_EQ (previewWrongSamples (rig, 0.f), 0) << "paused: silence";
	channel->setPaused (false);
	rig.step (2);
	EXPECT_EQ (previewWrongSamples (rig, 0.25f), 0);

	// A second owner takes the channel: the first is told once, the feed
	// is gone.
	EXPECT_EQ (rig.mixer->startPreview (&second, false), channel);
	EXPECT_EQ (first.ended, 1);
	EXPECT_EQ (channel->getFeed (), nullptr);
	rig.step (2);
	EXPECT_EQ (previewWrongSamples (rig, 0.f), 0);
	rig.mixer->stopPreview (&second);
	EXPECT_EQ (second.ended, 0) << "the owner that stops is not told";
	EXPECT_FALSE (rig.mixer->isPreviewActive ());
	rig.mixer->stopPreview (&second); // nothing active: nothing happens
	EXPECT_EQ (first.ended, 1);
}

TEST (MixerPreview, AnExclusivePreviewGivesTheMainOutputsInsertBypassBackAsItWas)
{
	AudioChannelRig rig;
	KpxOpTiroxBus* out = rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true);
	ASSERT_TRUE (out);
	rig.root->resumeAllPending ();
	KPXChannel* output = rig.mixer->findChannelByInputBus (rig.mixer->getMainOutputBus ());
	ASSERT_TRUE (output && output->getInsertFolder ());
	UValue* bypass = output->getInsertFolder ()->getValueByPath ("bypass");
	ASSERT_TRUE (bypass);
	PreviewOwner owner, other;
	for (const int32 before : {0, 1})
	{
		SCOPED_TRACE (before);
		bypass->setValue (before);
		ASSERT_TRUE (rig.mixer->startPreview (&owner, true));
		EXPECT_EQ (bypass->getValue (), 1) << "bypassed while the exclusive preview plays";
		rig.mixer->stopPreview (&owner);
		EXPECT_EQ (bypass->getValue (), before);
		// Ended by another owner's preview: given back all the same.
		ASSERT_TRUE (rig.mixer->startPreview (&owner, true));
		ASSERT_TRUE (rig.mixer->startPreview (&other, false));
		EXPECT_EQ (bypass->getValue (), before);
		rig.mixer->stopPreview (&other);
		EXPECT_EQ (bypass->getValue (), before);
	}
}

// The main output channel removed while an exclusive preview bypasses it
// leaves with its bypass given back: the mixer keeps no pointer to it.
TEST (MixerPreview, AMainOutputRemovedDuringAnExclusivePreviewLeavesWithItsBypassBack)
{
	AudioChannelRig rig;
	ASSERT_TRUE (rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true));
	rig.root->resumeAllPending ();
	IPtr<KPXChannel> output = IPtr<KPXChannel>::share (rig.mixer->findChannelByInputBus (rig.mixer->getMainOutputBus ()));
	ASSERT_TRUE (output && output->getInsertFolder ());
	UValue* bypass = output->getInsertFolder ()->getValueByPath ("bypass");
	ASSERT_TRUE (bypass);
	bypass->setValue (0);
	PreviewOwner owner;
	ASSERT_TRUE (rig.mixer->startPreview (&owner, true));
	ASSERT_EQ (bypass->getValue (), 1);
	rig.mixer->removeChannel (output.get ());
	rig.root->resumeAllPending ();
	EXPECT_EQ (bypass->getValue (), 0) << "its own state again as it leaves";
	rig.step (4);
	rig.mixer->stopPreview (&owner);
	EXPECT_EQ (bypass->getValue (), 0);
}

// A preview that must not play beside the transport ends at its start (the
// mixer's idle step), its owner told; one that may play beside it goes on.
TEST (MixerPreview, ThePreviewEndsWhenTheTransportStartsUnlessItMayPlayBesideIt)
{
	AudioChannelRig rig;
	ASSERT_TRUE (rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true));
	rig.root->resumeAllPending ();
	IPtr<TGTransport> own = IPtr<TGTransport>::adopt (new TGTransport);
	TGTransport* transport = TGTransport::current ();
	ASSERT_TRUE (transport);
	for (const bool stopsOnStart : {false, true})
	{
		SCOPED_TRACE (stopsOnStart);
		PreviewOwner owner;
		ASSERT_TRUE (rig.mixer->startPreview (&owner, false));
		rig.mixer->setPreviewStopsOnTransportStart (stopsOnStart);
		rig.mixer->idle ();
		EXPECT_TRUE (rig.mixer->isPreviewActive ()) << "nothing ends while the transport stands";
		transport->start ();
		rig.mixer->idle ();
		EXPECT_EQ (rig.mixer->isPreviewActive (), !stopsOnStart);
		EXPECT_EQ (owner.ended, stopsOnStart ? 1 : 0);
		rig.mixer->stopPreview (&owner);
		transport->stop ();
	}
}

//------------------------------------------------------------------------
// Offline recording of what the preview channel plays
//------------------------------------------------------------------------

namespace {

/** Frame k it plays holds (k + 1) / 2^20 on every channel, exact in a float. */
struct PreviewRamp : IAudioPlaybackStream
{
	int64 next = 0;
	bool process (int64 start, int64 end, int32 channels, float* const* buffers) override
	{
		for (int64 i = 0; i < end - start; i++, next++)
			for (int32 c = 0; c < channels; c++)
				buffers[c][i] = float (next + 1) / float (1 << 20);
		return true;
	}
};

/** What python3-soundfile reads of the file: "<rate> <frames> <first frame
 * not the ramp, or -1>"; empty when it cannot read (the test skips). */
std::string readRampWithSoundfile (const std::string& path)
{
	auto read = vdtest::runProgram (
	    {"/usr/bin/python3", "-c",
	     "import sys, soundfile, numpy as np\n"
	     "d, sr = soundfile.read (sys.argv[1], dtype='float64', always_2d=True)\n"
	     "ramp = (np.arange (len (d)) + 1) / 2**20\n"
	     "bad = np.nonzero (np.abs (d[:, 0] - ramp) > float (sys.argv[2]))[0]\n"
	     "print (sr, len (d), bad[0] if len (bad) else -1)\n",
	     path, "1e-6"});
	return read.first == 0 ? read.second : std::string ();
}

/** The process's file size limit for the scope (writes past it fail as on
 * a full disk, SIGXFSZ ignored); both given back after. */
struct FileSizeLimit
{
	rlimit before {};
	void (*handler) (int) = SIG_DFL;
	explicit FileSizeLimit (rlim_t bytes)
	{
		getrlimit (RLIMIT_FSIZE, &before);
		handler = std::signal (SIGXFSZ, SIG_IGN);
		rlimit limit = before;
		limit.rlim_cur = bytes;
		setrlimit (RLIMIT_FSIZE, &limit);
	}
	~FileSizeLimit ()
	{
		setrlimit (RLIMIT_FSIZE, &before);
		std::signal (SIGXFSZ, handler);
	}
};

} // namespace

// Every frame the channel played between start and stop is in the file,
// read by another program; a start that cannot make its file leaves none and
// tells why; a disk that fills up mid-way leaves the file finished with every
// frame it took, told once.
TEST (MixerPreview, AnOfflineRecordingHoldsEveryFramePlayedOrSaysWhyNot)
{
	vdtest::TempFolder folder;
	const bool waveRegistered = registerWaveFileHandler ();
	{
		AudioChannelRig rig;
		ASSERT_TRUE (rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true));
		rig.root->resumeAllPending ();
		PreviewOwner owner;
		KPXPreviewAudioChannel* idle = rig.mixer->getPreviewChannel ();
		const std::string path = (folder.path () / "preview.wav").string ();
		EXPECT_FALSE (idle->startRecording (path.c_str (), 32)) << "a channel that plays into no bus records nothing";
		EXPECT_FALSE (std::filesystem::exists (path));

		KPXPreviewAudioChannel* channel = rig.mixer->startPreview (&owner, false);
		ASSERT_TRUE (channel);
		// A client finds it through the registry by its class ID.
		KPXPreviewAudioChannel::registerRecorderClass ();
		char id[16];
		IOfflineRecorder::iid.toBytes (id);
		FUnknown* made = FComponentRegistry::instance ()->createInstanceById (nullptr, id);
		ASSERT_NE (made, nullptr);
		IOfflineRecorder* recorder = borrowFace<IOfflineRecorder> (made);
		EXPECT_EQ (recorder, static_cast<IOfflineRecorder*> (channel));
		made->release ();
		// Starts that cannot record.
		// A folder that is a file: nothing can be made below it.
		std::ofstream (folder.path () / "plain") << "x";
		const std::string nowhere = (folder.path () / "plain" / "preview.wav").string ();
		for (const auto& [where, size] : {std::pair<std::string, int32> {"", 32}, {nowhere, 32}, {path, 12}})
		{
			SCOPED_TRACE (where + " " + std::to_string (size));
			EXPECT_FALSE (recorder->startRecording (where.c_str (), size));
			EXPECT_FALSE (recorder->isOfflineRecording ());
			EXPECT_FALSE (std::filesystem::exists (path));
		}
		EXPECT_NE (channel->getRecordProblem ().find (u"could not be created"), std::u16string::npos);

		PreviewRamp ramp;
		channel->setFeed (&ramp);
		ASSERT_TRUE (recorder->startRecording (path.c_str (), 32));
		EXPECT_TRUE (channel->getRecordProblem ().empty ());
		EXPECT_FALSE (recorder->startRecording (path.c_str (), 32)) << "one recording at a time";
		rig.step (200);
		channel->setFeed (nullptr);
		EXPECT_TRUE (recorder->stopRecording ());
		EXPECT_FALSE (recorder->isOfflineRecording ());
		EXPECT_EQ (channel->countRecordedFrames (), ramp.next);
		const std::string read = readRampWithSoundfile (path);
		if (read.empty ())
			GTEST_SKIP () << "python3-soundfile cannot read the file";
		EXPECT_EQ (read, "48000 " + std::to_string (ramp.next) + " -1\n");

		// The disk fills after about 9,900 frames.
		const std::string full = (folder.path () / "full.wav").string ();
		PreviewRamp more;
		channel->setFeed (&more);
		{
			FileSizeLimit limit (40000);
			ASSERT_TRUE (recorder->startRecording (full.c_str (), 32));
			rig.step (400);
			channel->setFeed (nullptr);
			recorder->stopRecording ();
		}
		const int64 kept = channel->countRecordedFrames ();
		EXPECT_GT (kept, 0);
		EXPECT_LT (kept, more.next);
		EXPECT_NE (channel->getRecordProblem ().find (u"disk is full"), std::u16string::npos);
		EXPECT_EQ (readRampWithSoundfile (full), "48000 " + std::to_string (kept) + " -1\n")
		    << "the header states every frame written, each the one played";
		rig.mixer->stopPreview (&owner);
	}
	if (waveRegistered)
		unregisterWaveFileHandler ();
}

// The preview channel's input values are those of the main output it plays
// into: its volume and meters, followed as they change.
TEST (MixerPreview, TheInputValuesShowTheMainOutputsVolumeAndMeters)
{
	AudioChannelRig rig;
	ASSERT_TRUE (rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true));
	rig.root->resumeAllPending ();
	PreviewOwner owner;
	KPXPreviewAudioChannel* channel = rig.mixer->startPreview (&owner, false);
	ASSERT_TRUE (channel);
	KPXChannel* output = rig.mixer->findChannelByInputBus (rig.mixer->getMainOutputBus ());
	ASSERT_TRUE (output);
	UValue* volume = channel->findValue ("inputVolume");
	UValue* meter = channel->findValue ("inputMeter");
	UValue* maximum = channel->findValue ("inputMax");
	ASSERT_TRUE (volume && meter && maximum);
	EXPECT_NE (channel->findValue ("volume"), volume) << "its own fader is its own";
	output->findValue ("volume")->setNormalized (0.25f);
	EXPECT_FLOAT_EQ (volume->getNormalized (), 0.25f) << "follows the main output's fader";
	output->findValue ("volume")->setNormalized (0.75f);
	EXPECT_FLOAT_EQ (volume->getNormalized (), 0.75f);
	output->findValue ("allMeterMax")->setNormalized (0.5f);
	EXPECT_FLOAT_EQ (maximum->getNormalized (), output->findValue ("allMeterMax")->getNormalized ());
	EXPECT_FLOAT_EQ (meter->getNormalized (), output->findValue ("meter")->getNormalized ());
	rig.mixer->stopPreview (&owner);
}
