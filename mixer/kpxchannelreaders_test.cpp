// A channel or bus taken away while others read from it and the engine
// runs: every reader lets go in the edit that takes it away, whatever
// order the callers go in; a reader left without a source reads silence
// and shows No Bus.
#include "mixer/kpxaudiochannel.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecordtestsupport.h"
#include "engine/testsupport/enginetestgraph.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "core/fmessenger.h"
#include "mixer/testsupport/audiochannelrig.h"

#include "audioformats/files/wavefile.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

using namespace EngineTest;

namespace {

KPXInputChannel* addMonoInput (AudioChannelRig& rig, const char16* name)
{
	KpxOpTiroxBus* in = rig.mixer->createInputBusOfType (name, ASpeakerArrangement::kMonoType, true);
	return FCast<KPXInputChannel> (rig.inputOf (in));
}

/** The reader takes the input's recorder through its input value and
 * monitors it; the engine runs a few blocks. */
void readAndMonitor (AudioChannelRig& rig, KPXAudioChannel& reader, KPXInputChannel& input)
{
	reader.getInputBusValue ().setValueAndNotify (input.getRecorder ()->getBusId ());
	rig.root->resumeAllPending ();
	ASSERT_EQ (reader.getRecordInput (), input.getRecorder ());
	reader.getValueByPath ("monitor")->setValueAndNotify (1);
	rig.root->resumeAllPending ();
	rig.step (8);
}

} // namespace

// However the input goes, its readers (a track, the preview channel) are on
// No Bus once it has gone, the engine running on meanwhile.
TEST (ChannelReaders, AnInputThatGoesLeavesEveryReaderOnNoBusWhateverTheOrder)
{
	struct Case
	{
		const char* what;
		bool preview; ///< the preview channel reads it, not the track
		std::function<void (AudioChannelRig&, KPXInputChannel*)> remove;
	};
	const Case cases[] = {
	    {"its buses out of the collection, then destroyed before the tracks are routed anew", false,
	     [] (AudioChannelRig& rig, KPXInputChannel* input) { rig.destroyAheadOfItsReaders (input); }},
	    {"removed by the mixer (the bus removed, an added input undone)", false,
	     [] (AudioChannelRig& rig, KPXInputChannel* input) { rig.mixer->removeChannel (input); }},
	    {"removed by the mixer while the preview channel reads it", true,
	     [] (AudioChannelRig& rig, KPXInputChannel* input) { rig.mixer->removeChannel (input); }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		AudioChannelRig rig;
		KPXInputChannel* input = addMonoInput (rig, u"In");
		ASSERT_NE (input, nullptr);
		KPXAudioChannel* reader = c.preview ? rig.mixer->getPreviewChannel () : rig.channel;
		readAndMonitor (rig, *reader, *input);
		c.remove (rig, input);
		rig.root->resumeAllPending ();
		rig.step (8);
		EXPECT_EQ (reader->getRecordInput (), nullptr);
		EXPECT_EQ (reader->getTrackSource ()->getRecorder (), nullptr);
		EXPECT_EQ (reader->getInputBusValue ().getValue (), KPXBusValue::kNoBus);
		EXPECT_EQ (reader->getValueByPath ("monitor")->getValue (), 0) << "nothing left to monitor";
		// It takes another input as ever.
		KPXInputChannel* next = addMonoInput (rig, u"Next");
		ASSERT_NE (next, nullptr);
		readAndMonitor (rig, *reader, *next);
		EXPECT_EQ (reader->getTrackSource ()->getRecorder (), next->getRecorder ());
		reader->getInputBusValue ().setValueAndNotify (KPXBusValue::kNoBus);
		rig.root->resumeAllPending ();
	}
}

// A track deleted while it reads an input leaves the input's recorder unit
// listing none of it: the bus's usage and the engine's schedule read only
// units that are there.
TEST (ChannelReaders, ATrackDeletedWhileItReadsIsNoLongerListedByTheInput)
{
	AudioChannelRig rig;
	KPXInputChannel* input = addMonoInput (rig, u"In");
	ASSERT_NE (input, nullptr);
	readAndMonitor (rig, *rig.channel, *input);
	KpxProcessRecorder* unit = input->getRecorderUnit ();
	ASSERT_EQ (unit->getOutputUnitCount (), 1);
	rig.mixer->removeChannel (std::exchange (rig.channel, nullptr));
	rig.root->resumeAllPending ();
	rig.step (8);
	EXPECT_EQ (unit->getOutputUnitCount (), 0);
	EXPECT_EQ (KPXBusCollection::getBusUsage (input->getRecorder ()) & 1, 0);
}

namespace {

/** Takes of the stepped rig: 32-bit wave files at 48 kHz in a folder of
 * their own, the transport at the device's position. */
struct StepTakes
{
	static constexpr double rate = 48000;
	struct WaveHandler
	{
		bool registered = registerWaveFileHandler ();
		~WaveHandler ()
		{
			if (registered)
				unregisterWaveFileHandler ();
		}
	} wave;
	vdtest::TempFolder folder;
	recordtest::PositionTransport transport;
	AudioChannelRig rig;

	StepTakes ()
	{
		rig.recorder.settings.sampleRate = rig.recorder.settings.nominalRate = rate;
		rig.recorder.settings.sampleSize = 32;
		rig.recorder.settings.folder = folder.path ().string ();
	}
	double now () const { return double (rig.driver.getDevicePosition ()) / rate; }
	/** Records on to time (seconds): the device's blocks, the disk
	 * writer's pass and the recorder's idle step. */
	void recordUntil (double time)
	{
		while (now () < time)
		{
			rig.step (16);
			rig.recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false);
			transport.position = now ();
			rig.recorder.idle ();
		}
	}
	/** Runs action with the disk writer's passes on a thread beside it, as
	 * in the program (a take's stop waits for the writer). */
	void withWriterBeside (const std::function<void ()>& action)
	{
		std::atomic<bool> writing {true};
		std::thread writer ([&] {
			while (writing.load ())
			{
				rig.recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false);
				std::this_thread::sleep_for (std::chrono::milliseconds (1));
			}
		});
		action ();
		writing.store (false);
		writer.join ();
	}
};

} // namespace

// A track recording from an input that is destroyed mid-take: the take
// ends with the input's last frame (its file whole up to there) at the
// next idle step, the track then on No Bus and disarmed; the engine runs
// on meanwhile.
TEST (ChannelReaders, AnInputDestroyedMidTakeEndsTheTakeWhole)
{
	StepTakes run;
	ASSERT_TRUE (run.transport.current);
	AudioChannelRig& rig = run.rig;
	constexpr double rate = StepTakes::rate;
	KPXAudioChannel& channel = *rig.channel;
	KPXInputChannel* input = addMonoInput (rig, u"In");
	ASSERT_NE (input, nullptr);
	channel.getInputBusValue ().setValueAndNotify (input->getRecorder ()->getBusId ());
	rig.root->resumeAllPending ();
	channel.getRecord ().setRecordName ("Vox");
	channel.getValueByPath ("recordEnable")->setValueAndNotify (1);
	ASSERT_EQ (channel.getRecord ().getRecordEnable (), 1);
	auto runUntil = [&] (double time) { run.recordUntil (time); };
	runUntil (0.5);
	rig.recorder.startRecording (0.5);
	rig.recorder.idle ();
	runUntil (1.0);
	ASSERT_TRUE (channel.getRecord ().isRecording ());
	rig.destroyAheadOfItsReaders (input);
	// The take stops at the next idle step, not inside the removal's
	// edit and hold; the track reads silence meanwhile.
	EXPECT_TRUE (channel.getRecord ().isRecording ());
	EXPECT_EQ (channel.getTrackSource ()->getRecorder (), nullptr);
	rig.step (4);
	// The idle step, the disk writer running beside it as in the
	// program (the stop waits for it).
	run.withWriterBeside ([] { FMessenger::instance ()->dispatchPending (); });
	rig.root->resumeAllPending ();
	runUntil (1.5);
	EXPECT_EQ (channel.getRecordInput (), nullptr);
	EXPECT_EQ (channel.getInputBusValue ().getValue (), KPXBusValue::kNoBus);
	EXPECT_EQ (channel.getValueByPath ("recordEnable")->getValue (), 0);
	EXPECT_FALSE (channel.getRecord ().isRecording ());
	const std::vector<std::string>& takes = channel.getRecord ().getFinishedTakes ();
	ASSERT_EQ (takes.size (), 1u);
	recordtest::TakeCheck check = recordtest::checkTake (takes[0], 0);
	EXPECT_EQ (check.error, "");
	// Up to the removal at 1 s, nothing after it.
	EXPECT_GE (check.frames, int64 (0.5 * rate));
	EXPECT_LE (check.frames, int64 (rate) + 256);
	EXPECT_EQ (check.exact, check.frames);
}

// Eight tracks record from two inputs; the user picks No Bus on one of
// them mid-take (its take stops at the next idle step, writing on from
// its old input's ring until then). That take ends whole at the pick;
// every other take runs on from the same device sample to the stop, every
// frame its input's, no gap; no edit the pick makes stands the engine
// still for the writer, and the pick waits for no frame to come.
TEST (ChannelReaders, NoBusPickedOnARecordingTrackEndsItsTakeWholeAndNoOtherGaps)
{
	constexpr int32 kTracks = 8;
	constexpr int32 kPicked = 3;
	StepTakes run;
	ASSERT_TRUE (run.transport.current);
	AudioChannelRig& rig = run.rig;
	constexpr double rate = StepTakes::rate;
	KPXInputChannel* inputs[2] = {addMonoInput (rig, u"In 1"), addMonoInput (rig, u"In 2")};
	ASSERT_TRUE (inputs[0] && inputs[1]);
	std::vector<KPXAudioChannel*> tracks = {rig.channel};
	for (int32 i = 1; i < kTracks; i++)
		tracks.push_back (FCast<KPXAudioChannel> (rig.mixer->createChannel (i, KPXChannel::kAudioChannel)));
	rig.root->resumeAllPending ();
	for (int32 i = 0; i < kTracks; i++)
	{
		SCOPED_TRACE (i);
		KPXAudioChannel* track = tracks[size_t (i)];
		ASSERT_NE (track, nullptr);
		track->getInputBusValue ().setValueAndNotify (inputs[i % 2]->getRecorder ()->getBusId ());
		rig.root->resumeAllPending ();
		char name[16];
		std::snprintf (name, sizeof name, "Take%d", i);
		track->getRecord ().setRecordName (name);
		track->getValueByPath ("recordEnable")->setValueAndNotify (1);
		ASSERT_EQ (track->getRecord ().getRecordEnable (), 1);
	}
	auto now = [&] { return run.now (); };
	auto runUntil = [&] (double time) { run.recordUntil (time); };
	runUntil (0.5);
	rig.recorder.startRecording (0.5);
	rig.recorder.idle ();
	runUntil (1.0);
	for (KPXAudioChannel* track : tracks)
		ASSERT_TRUE (track->getRecord ().isRecording ());
	KPXAudioChannel& picked = *tracks[kPicked];
	rig.root->resetStandStillTimes ();
	int64 pickedAt = 0;
	double pickSeconds = 0;
	// The user's pick, the disk writer running beside it as in the
	// program (the take's stop waits for it).
	run.withWriterBeside ([&] {
		pickedAt = rig.driver.getDevicePosition ();
		const auto began = std::chrono::steady_clock::now ();
		picked.getInputBusValue ().setValueAndNotify (KPXBusValue::kNoBus);
		pickSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - began).count ();
		FMessenger::instance ()->dispatchPending ();
	});
	rig.root->resumeAllPending ();
	const KpxProcessRoot::StandStillTimes stood = rig.root->getStandStillTimes ();
	EXPECT_EQ (picked.getInputBusValue ().getValue (), KPXBusValue::kNoBus);
	EXPECT_EQ (picked.getRecordInput (), nullptr);
	// Its stop is the idle step's, not the pick's: the pick waits for no
	// frame the device has not delivered (it waited a second here, the
	// stepped device standing while the main thread waited).
	EXPECT_TRUE (picked.getRecord ().isRecording ()) << "the stop left to the idle step";
	EXPECT_NE (picked.getRecord ().getInputBus (), nullptr) << "the take writes on from the ring it recorded from";
	runUntil (1.5);
	EXPECT_FALSE (picked.getRecord ().isRecording ());
	EXPECT_EQ (picked.getRecord ().getInputBus (), nullptr) << "No Bus once the take ended";
	rig.recorder.stopRecording (now ());
	rig.recorder.idle ();
	runUntil (1.6);

	std::vector<std::pair<std::string, int32>> files;
	for (int32 i = 0; i < kTracks; i++)
	{
		const std::vector<std::string>& takes = tracks[size_t (i)]->getRecord ().getFinishedTakes ();
		ASSERT_EQ (takes.size (), 1u) << i;
		files.emplace_back (takes[0], i % 2);
	}
	const std::vector<recordtest::TakeCheck> checks = recordtest::checkTakes (files);
	ASSERT_EQ (checks.size (), size_t (kTracks));
	const recordtest::TakeCheck& first = checks[0];
	for (int32 i = 0; i < kTracks; i++)
	{
		SCOPED_TRACE (i);
		const recordtest::TakeCheck& check = checks[size_t (i)];
		EXPECT_EQ (check.error, "");
		EXPECT_EQ (check.exact, check.frames) << "every frame its input's, no silence, no gap";
		EXPECT_EQ (check.first, first.first) << "from one device sample";
		if (i == kPicked)
		{
			// Up to the pick, nothing after it.
			EXPECT_NEAR (double (check.first + check.frames), double (pickedAt), 64 * 16);
		}
		else
			EXPECT_EQ (check.frames, first.frames) << "to the stop";
	}
	EXPECT_GE (first.frames, int64 (1.0 * rate) - 256);
	std::printf ("stand-still: %lld stops, %lld running, longest %.3f ms, idle longest %.3f ms; pick %.3f s\n",
	             (long long)stood.stops, (long long)stood.runningStops, stood.longestNs / 1e6,
	             stood.idleLongestNs / 1e6, pickSeconds);
	// No edit of the pick stands the engine still for the writer.
	EXPECT_LT (stood.idleLongestNs, int64 (250'000'000)) << "no edit waited for the writer";
	EXPECT_LT (stood.longestNs, int64 (250'000'000)) << "no edit waited for the writer";
}

// A child of an input's recorder (its left side) that a track reads and
// monitors, removed by the mixer while the engine runs: the track is on No
// Bus in the same edit and reads none of the freed buffers.
TEST (ChannelReaders, ARecordersChildBusRemovedLeavesItsReaderOnNoBus)
{
	AudioChannelRig rig;
	KpxOpTiroxBus* in = rig.mixer->createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true);
	auto* input = FCast<KPXInputChannel> (rig.inputOf (in));
	ASSERT_NE (input, nullptr);
	const int32 children = input->getRecorder ()->getChildBusCount ();
	KpxOpChildBus* left = input->getRecorder ()->createChildBus ("Left", genericArrangement (1));
	ASSERT_NE (left, nullptr);
	rig.root->resumeAllPending ();
	rig.channel->getInputBusValue ().setValueAndNotify (left->getBusId ());
	rig.root->resumeAllPending ();
	ASSERT_EQ (rig.channel->getRecordInput (), left);
	rig.channel->getValueByPath ("monitor")->setValueAndNotify (1);
	rig.root->resumeAllPending ();
	rig.step (8);
	rig.mixer->removeChildBus (left);
	rig.root->resumeAllPending ();
	rig.step (8);
	EXPECT_EQ (input->getRecorder ()->getChildBusCount (), children);
	EXPECT_EQ (rig.channel->getRecordInput (), nullptr);
	EXPECT_EQ (rig.channel->getTrackSource ()->getRecorder (), nullptr);
	EXPECT_EQ (rig.channel->getInputBusValue ().getValue (), KPXBusValue::kNoBus);
}
