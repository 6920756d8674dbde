#include "mixer/kpxaudiochannel.h"
#include "engine/bus/kpxopfreezeplayer.h"

#include "engine/record/kpxoprecorder.h"
#include "mixer/kpxbusvalue.h"
#include "ui/menus/umenu.h"

#include "mixer/audiosystem/kpxdeck.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxplaybackloss.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxrecorder.h"
#include "mixer/testsupport/audiochannelrig.h"

#include "audio/events/maudiocollector.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/testaudiostream.h"
#include "audio/tracks/maudiotrack.h"
#include "model/commands/commandtestsupport.h"
#include "core/fmessage.h"
#include "core/updatehandler.h"
#include "storage/fmemorystream.h"
#include "model/root/mroot.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "storage/fxmlarchive.h"
#include "transport/tgtransport.h"
#include "transport/transport_testsupport.h"
#include "vdtest/binaryattributes.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace EngineTest;

namespace {

/** A new input bus "In" of the type and the input channel the mixer made
 * for it (null when it made none). */
KPXInputChannel* newInput (AudioChannelRig& rig, int32 type)
{
	KpxOpTiroxBus* in = rig.mixer->createInputBusOfType (u"In", type, true);
	return FCast<KPXInputChannel> (rig.inputOf (in));
}

constexpr double kChannelRate = 48000;

/** Frame f of stream k: k / 2 + (f + 1) / 2^20, exact in a float. */
float sampleOf (int32 stream, int64 frame)
{
	return float (stream) * 0.5f + float (frame + 1) / float (1 << 20);
}

IPtr<audiotest::MemoryAudioStream> makeStream (int32 k, int64 frames)
{
	auto stream = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (float (kChannelRate), 1, 32, 2), frames));
	auto* samples = reinterpret_cast<float*> (stream->data.data ());
	for (int64 f = 0; f < frames; f++)
		samples[f] = sampleOf (k, f);
	return stream;
}

/** An audio channel of its own mixer whose takes go to a folder of their
 * own, the wave handler registered for its files meanwhile. */
struct RecordingChannelRig
{
	struct WaveHandlerScope
	{
		bool registered = registerWaveFileHandler ();
		~WaveHandlerScope ()
		{
			if (registered)
				unregisterWaveFileHandler ();
		}
	} wave;
	vdtest::TempFolder folder;
	AudioChannelRig rig;
	RecordingChannelRig () { rig.recorder.settings.folder = folder.path ().string (); }
};

} // namespace

TEST (AudioChannel, ReadsThePlaylistSampleExact)
{
	AudioChannelRig rig;
	if (!rig.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	KPXAudioChannel& channel = *rig.channel;
	std::vector<float> line (4096);
	float* lines[2] = {line.data (), line.data () + 2048};
	// Without a playlist every load fails (the time buffer keeps silence).
	EXPECT_EQ (channel.readFrames (0, 64, 1, lines), kLoaderFailed);
	EXPECT_FALSE (channel.isSilenceAt (0, 64, 1)) << "a failure is no silence";
	EXPECT_FALSE (channel.isStreaming ());

	// Stream 1 from 24000 for 4000 frames; a gap of 1000; stream 2 from its
	// frame 2000 for 3000 frames.
	auto one = makeStream (1, 10000);
	auto two = makeStream (2, 10000);
	rig.playlist->segments = {makeSegment (one.get (), 24000, 4000, 0), makeSegment (two.get (), 29000, 3000, 2000)};
	channel.setPlaylist (rig.playlist.get ());
	EXPECT_TRUE (channel.isStreaming ());

	/** What the project holds at a position: stream and frame, or silence. */
	auto expected = [] (int64 p) -> float {
		if (p >= 24000 && p < 28000)
			return sampleOf (1, p - 24000);
		if (p >= 29000 && p < 32000)
			return sampleOf (2, p - 29000 + 2000);
		return 0.f;
	};
	// Where no segment lies under the range, the loader says so
	// (isSilenceAt) and reads zeros alone; a segment's frame anywhere in
	// it, and it does not.
	struct Case
	{
		const char* what;
		int64 from;
		int32 frames;
		bool silent;
	};
	const Case cases[] = {
	    {"before the first segment", 0, 512, true},
	    {"up to the first segment", 23000, 1000, true},
	    {"into the first segment", 23990, 64, false},
	    {"the first segment's last frame", 27999, 64, false},
	    {"the gap", 28000, 1000, true},
	    {"across the gap into the second", 27990, 1100, false},
	    {"from the gap into the second", 28990, 11, false},
	    {"from inside the second", 29500, 100, false},
	    {"past the end", 31990, 200, false},
	    {"after the end", 32000, 500, true},
	};
	for (const Case& c : cases)
		for (int32 channels : {1, 2})
		{
			channel.setArrangement (ASpeakerArrangement (channels == 1 ? ASpeakerArrangement::kMonoType
			                                                           : ASpeakerArrangement::kStereo));
			std::fill (line.begin (), line.end (), -1.f);
			ASSERT_EQ (channel.readFrames (c.from, c.frames, channels, lines), c.frames) << c.what;
			int32 wrong = 0;
			for (int32 ch = 0; ch < channels; ch++)
				for (int32 i = 0; i < c.frames; i++)
					wrong += lines[ch][i] != expected (c.from + i);
			EXPECT_EQ (wrong, 0) << c.what << ", " << channels << " channels (a mono file plays on both)";
			EXPECT_EQ (channel.isSilenceAt (c.from, c.frames, channels), c.silent) << c.what;
		}
	EXPECT_FALSE (channel.isSilenceAt (0, 64, 3)) << "another channel count fails the read";

	// Asked for more channels than the time buffer holds: silent, false.
	channel.setArrangement (ASpeakerArrangement (ASpeakerArrangement::kMonoType));
	std::fill (line.begin (), line.end (), -1.f);
	EXPECT_FALSE (channel.process (0, 64, 2, lines));
	EXPECT_EQ (line[0], 0.f);
	EXPECT_EQ (lines[1][63], 0.f);
	channel.setPlaylist (nullptr);
}

TEST (AudioChannel, ChannelsPlayingFromTheirTimeBuffersSumIntoTheMainOutputExactly)
{
	// Mono channels read from their time buffers into a stereo output
	// (without a panner, on its first speaker): every sample there is the
	// plain sum of the channels' frames, bit for bit (the frames are exact in
	// a float, so no order of adding changes a bit). One channel meters its input,
	// one its output, the others after the fader: the meters nobody reads
	// leave the samples alone, the read ones see their channel's peak. At
	// unity every block but the first takes the lean pass (the output
	// splitter's second channel, not live, cleared as the walk clears it):
	// the second speaker stays silent either way.
	constexpr int32 kChannels = 4;
	constexpr int64 kFrames = 16384;
	IOChannelRig rig (2, true, kChannelRate, 64);
	rig.timer->setReference (0.0, 0.0);
	KPXRecorder recorder;
	recorder.setRoot (rig.root);
	KPXRecorder::setInstance (&recorder);
	rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
	std::vector<IPtr<audiotest::MemoryAudioStream>> streams;
	std::vector<IPtr<Playlist>> playlists;
	std::vector<KPXAudioChannel*> channels;
	for (int32 k = 0; k < kChannels; k++)
	{
		auto* channel = FCast<KPXAudioChannel> (rig.mixer->createChannel (k, KPXChannel::kAudioChannel));
		ASSERT_NE (channel, nullptr);
		streams.push_back (makeStream (k, kFrames));
		playlists.push_back (adoptPtr (new Playlist));
		playlists.back ()->segments = {makeSegment (streams.back ().get (), 0, kFrames, 0)};
		channel->setOutputBus (rig.mixer->getOutputChannel (0)->getInputBus ());
		channel->setPlaylist (playlists.back ().get ());
		channel->setupTimeBuffer (1, 1 << 15);
		channel->getTimeBuffer ().fill (0, kFrames);
		channels.push_back (channel);
	}
	rig.root->resumeAllPending ();
	channels[0]->getProcessChannel ()->setMeterPosition (KpxProcessChannel::kInputMeter);
	channels[1]->getProcessChannel ()->setMeterPosition (KpxProcessChannel::kOutputMeter);

	int64 checked = 0, wrong = 0;
	for (int32 b = 0; b < 200; b++)
	{
		rig.step (1);
		if (b == 0)
			continue; // the first block after a start fades in
		const int64 position = rig.root->getBlockSamplePosition () - rig.driver.getBlockSize ();
		const float* samples = rig.driver.getOutputBuffer (0);
		const float* second = rig.driver.getOutputBuffer (1);
		for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
		{
			const int64 p = position + i;
			if (p < 0 || p >= kFrames)
				continue;
			float want = 0.f;
			for (int32 k = 0; k < kChannels; k++)
				want += sampleOf (k, p);
			wrong += samples[i] != want;
			wrong += second && second[i] != 0.f;
			checked++;
		}
	}
	EXPECT_EQ (wrong, 0);
	EXPECT_GT (checked, 12000);
	for (KPXAudioChannel* channel : channels)
		EXPECT_GE (channel->getProcessChannel ()->countLeanBlocks (), 190);
	for (int32 k : {0, 1})
		EXPECT_GT (channels[size_t (k)]->getProcessChannel ()->getMeterSplitter ()->getPeak (0), sampleOf (k, 0));
	for (KPXAudioChannel* channel : channels)
	{
		EXPECT_EQ (channel->countLostFrames (), 0);
		channel->setPlaylist (nullptr);
		rig.mixer->removeChannel (channel);
	}
	rig.root->resumeAllPending ();
	recorder.stopEngine ();
	KPXRecorder::setInstance (nullptr);
}

TEST (AudioChannel, ReloadsOnlyWhatChanged)
{
	AudioChannelRig rig;
	if (!rig.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	KPXAudioChannel& channel = *rig.channel;
	auto one = makeStream (1, 96000);
	rig.playlist->segments = {makeSegment (one.get (), 0, 96000, 0)};
	channel.setPlaylist (rig.playlist.get ());
	KPXTimeBuffer& buffer = channel.getTimeBuffer ();
	ASSERT_TRUE (buffer.fill (0, 48000));
	auto check = [&] () { return channel.reloadIfChanged (0, 48000, false, false, 48000); };
	// A new playlist counts as changed everywhere.
	EXPECT_TRUE (check ());

	struct Case
	{
		const char* what;
		bool mark;
		double from, to;
		bool reloads;
	};
	const Case cases[] = {
	    {"nothing pending", false, 0, 0, false},
	    {"a change outside the loaded slot", true, 10.0, 11.0, false},
	    {"a change inside it", true, 0.5, 0.6, true},
	    {"a change overlapping its end", true, 0.9, 1.5, true},
	    {"everything (0, 0)", true, 0, 0, true},
	    {"dropping the open segment only", false, 0.5, 0.6, false},
	};
	for (const Case& c : cases)
	{
		const int32 loads = channel.countLoads ();
		if (c.mark || c.from != 0)
			channel.invalidatePlayback (c.mark, c.from, c.to);
		EXPECT_EQ (check (), c.reloads) << c.what;
		EXPECT_EQ (channel.countLoads (), loads + (c.mark ? 1 : 0)) << c.what;
		int64 start = 0, end = 0;
		channel.getDirtyRange (start, end);
		EXPECT_GT (start, end) << c.what << ": the range is clean again";
	}
	channel.setPlaylist (nullptr);
}

TEST (AudioChannel, PlaysAFileThroughTheMixerSampleExactAcrossARebuild)
{
	RampTake take;
	if (!take.missing.empty ())
		GTEST_SKIP () << take.missing;
	{
		AudioChannelRig rig;
		if (!rig.mappingIsPlain ())
			GTEST_SKIP () << "another test left a play-order stage installed";
		auto& file = take.file;
		ASSERT_TRUE (file->open ());
		// The file plays from engine position 4000, from its frame 1000 on.
		constexpr int64 kStart = 4000;
		constexpr int64 kOffset = 1000;
		rig.playlist->segments = {makeSegment (static_cast<AudioStream*> (file.get ()), kStart, 40000, kOffset)};
		KpxOpTiroxBus* out = rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true);
		ASSERT_NE (out, nullptr);
		KPXAudioChannel& channel = *rig.channel;
		channel.setOutputBus (rig.mixer->getOutputChannel (0)->getInputBus ());
		channel.setPlaylist (rig.playlist.get ());
		rig.root->resumeAllPending ();

		int64 played = 0, exact = 0, silentBefore = 0, wrong = 0;
		/** faded: the run follows a rebuild. The device plays silence while
		 * the engine catches up with the blocks the edit kept (as many
		 * callbacks as their time allows), then the live block fades in:
		 * those blocks are passed over. */
		auto runBlocks = [&] (int32 blocks, bool faded) {
			bool catchingUp = faded;
			for (int32 b = 0; b < blocks; b++)
			{
				if (b % 8 == 0)
					rig.recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false);
				rig.step (1);
				const int64 position = rig.root->getBlockSamplePosition () - rig.driver.getBlockSize ();
				const float* samples = rig.driver.getOutputBuffer (0);
				if (catchingUp)
				{
					catchingUp = rig.root->isFadeInPending ();
					continue;
				}
				for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
				{
					const int64 p = position + i;
					const float want = p >= kStart && p < kStart + 40000 ? float (p - kStart + kOffset + 1) / float (1 << 20) : 0.f;
					if (samples[i] == want)
						(want != 0 ? exact : silentBefore)++;
					else
						wrong++;
					played += want != 0;
				}
			}
		};
		runBlocks (200, false);
		// A graph rebuild while the device goes on: engine time jumps, the
		// file plays on at the engine position it reached (after the one
		// faded-in block every restart begins with).
		rig.root->beginGraphEdit ();
		rig.step (3);
		rig.root->markGraphChanged ();
		rig.root->resumeAllPending ();
		runBlocks (200, true);
		EXPECT_EQ (wrong, 0);
		EXPECT_GT (played, 20000);
		EXPECT_EQ (exact, played);
		EXPECT_GT (silentBefore, 0);
		channel.setPlaylist (nullptr);
	}
}

TEST (AudioChannel, ArmingAndMonitoringFollowTheInput)
{
	{
		RecordingChannelRig recording;
		AudioChannelRig& rig = recording.rig;
		KPXAudioChannel& channel = *rig.channel;
		KpxOpTrack& track = *channel.getTrackSource ();
		// No input: nothing to arm or monitor, and the greyed switches say
		// why; other values have nothing to tell.
		EXPECT_FALSE (channel.getValueByPath ("recordEnable")->isEnabled ());
		EXPECT_FALSE (channel.getValueByPath ("monitor")->isEnabled ());
		String why;
		EXPECT_TRUE (channel.explainUnavailable (channel.getValueByPath ("recordEnable"), why));
		EXPECT_STREQ (why.text8 (), "No input for this track: choose one under Input to record");
		EXPECT_TRUE (channel.explainUnavailable (channel.getValueByPath ("monitor"), why));
		EXPECT_STREQ (why.text8 (), "No input for this track: choose one under Input to monitor");
		EXPECT_FALSE (channel.explainUnavailable (channel.getValueByPath ("mute"), why));
		EXPECT_FALSE (channel.explainUnavailable (nullptr, why));

		auto* input = newInput (rig, ASpeakerArrangement::kMonoType);
		ASSERT_NE (input, nullptr);
		channel.replaceInputBus (input->getRecorder ());
		UValue* armed = channel.getValueByPath ("recordEnable");
		UValue* monitor = channel.getValueByPath ("monitor");
		EXPECT_TRUE (armed->isEnabled ());
		EXPECT_TRUE (monitor->isEnabled ());
		EXPECT_EQ (armed->getValue (), 0) << "an input enables the values without switching them on";
		EXPECT_FALSE (channel.explainUnavailable (armed, why)) << "an input leaves nothing to explain";
		EXPECT_EQ (track.getRecorder (), input->getRecorder ());

		// The user's monitor button: the track source fades over to the input.
		monitor->setValueAndNotify (1);
		EXPECT_TRUE (track.isMonitorRequested ());
		EXPECT_EQ (channel.getMonitorMode (), 2);
		monitor->setValueAndNotify (0);
		EXPECT_FALSE (track.isMonitorRequested ());

		// Arming prepares the take file; the automatic monitoring follows the arming.
		armed->setValueAndNotify (1);
		EXPECT_EQ (channel.getRecord ().getRecordEnable (), 1);
		EXPECT_NE (channel.getRecord ().getPreparedPath (), "");
		KpxDeck deck (rig.root);
		deck.setAutoMonitoringMode (KpxDeck::kWhileRecordEnabled);
		EXPECT_TRUE (track.isMonitorRequested ());
		armed->setValueAndNotify (0);
		deck.updateMonitoring (channel.getRecord ());
		EXPECT_FALSE (track.isMonitorRequested ());
		armed->setValueAndNotify (1);
		deck.updateMonitoring (channel.getRecord ());
		EXPECT_TRUE (track.isMonitorRequested ());

		// An offline render plays the takes of an armed, monitoring track:
		// the monitoring values stay, and what the monitoring asks during
		// the render comes into force when it ends.
		channel.setRenderPlayback (true);
		EXPECT_FALSE (track.isMonitorRequested ());
		EXPECT_EQ (channel.getMonitorMode (), 2);
		EXPECT_EQ (monitor->getValue (), 1);
		channel.setInputMonitoring (0);
		channel.setInputMonitoring (2);
		EXPECT_FALSE (track.isMonitorRequested ());
		channel.setRenderPlayback (false);
		EXPECT_TRUE (track.isMonitorRequested ());
		channel.setRenderPlayback (true);
		channel.setInputMonitoring (0);
		channel.setRenderPlayback (false);
		EXPECT_FALSE (track.isMonitorRequested ()) << "monitoring switched off during the render stays off";
		channel.setInputMonitoring (2);

		// The input goes: arming and monitoring go off and are disabled.
		channel.replaceInputBus (nullptr);
		EXPECT_FALSE (armed->isEnabled ());
		EXPECT_FALSE (monitor->isEnabled ());
		EXPECT_EQ (armed->getValue (), 0);
		EXPECT_EQ (monitor->getValue (), 0);
		EXPECT_EQ (channel.getRecord ().getRecordEnable (), 0);
		EXPECT_FALSE (track.isMonitorRequested ());
		EXPECT_EQ (track.getRecorder (), nullptr);
		deck.setAutoMonitoringMode (KpxDeck::kManualMonitoring);
	}
}

// The file an armed track made ready follows its input: another input
// makes it again for the new shape (the old one goes, its number used
// again), no input leaves none, and disarming takes it away.
TEST (AudioChannel, TheFileMadeReadyFollowsTheInputAndGoesWhenDisarmed)
{
	{
		RecordingChannelRig recording;
		AudioChannelRig& rig = recording.rig;
		KPXAudioChannel& channel = *rig.channel;
		auto files = [&recording] {
			std::vector<std::string> names;
			for (const auto& entry : std::filesystem::directory_iterator (recording.folder.path ()))
				names.push_back (entry.path ().filename ().string ());
			std::sort (names.begin (), names.end ());
			return names;
		};
		auto* mono = newInput (rig, ASpeakerArrangement::kMonoType);
		auto* stereo = newInput (rig, ASpeakerArrangement::kStereo);
		ASSERT_TRUE (mono && stereo);
		channel.replaceInputBus (mono->getRecorder ());
		UValue* armed = channel.getValueByPath ("recordEnable");
		armed->setValueAndNotify (1);
		const std::string prepared = channel.getRecord ().getPreparedPath ();
		ASSERT_NE (prepared, "");
		const std::vector<std::string> one = {std::filesystem::path (prepared).filename ().string ()};
		EXPECT_EQ (files (), one);

		channel.replaceInputBus (stereo->getRecorder ());
		EXPECT_EQ (files (), one) << "one file, made again under the same name";
		const auto [status, channels] = vdtest::runProgram (
		    {"/usr/bin/python3", "-c", "import sys, soundfile; print (soundfile.info (sys.argv[1]).channels)", prepared});
		EXPECT_EQ (status, 0) << channels;
		EXPECT_EQ (channels, "2\n") << "the new input's shape";

		channel.replaceInputBus (nullptr);
		EXPECT_EQ (files (), std::vector<std::string> {}) << "no input: no file";
		channel.replaceInputBus (mono->getRecorder ());
		armed->setValueAndNotify (1);
		EXPECT_EQ (files (), one);
		armed->setValueAndNotify (0);
		EXPECT_EQ (files (), std::vector<std::string> {}) << "disarmed: no file";
	}
}

// The recorder disarms a track by itself where the next take's file cannot
// be made after a stop (a full disk): the track's switch goes off with it,
// its dependents told. It stayed lit before, and with the disk freed,
// Record ran the transport while no take recorded.
TEST (AudioChannel, TheRecordersDisarmingSwitchesTheTrackOff)
{
	RecordingChannelRig recording;
	AudioChannelRig& rig = recording.rig;
	KPXAudioChannel& channel = *rig.channel;
	auto* mono = newInput (rig, ASpeakerArrangement::kMonoType);
	ASSERT_NE (mono, nullptr);
	channel.replaceInputBus (mono->getRecorder ());
	UValue* armed = channel.getValueByPath ("recordEnable");
	armed->setValueAndNotify (1);
	ASSERT_EQ (channel.getRecord ().getRecordEnable (), 1);
	struct Watcher : CmObject
	{
		int32 told = 0;
		void updateFrom (CmObject*, int32 message) override { told += message == UValueFlags::kValueChanged; }
	} watcher;
	armed->addDependent (&watcher);
	channel.getRecord ().setRecordEnable (0);
	channel.getRecord ().disarmedByRecorder ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (armed->getValue (), 0) << "the switch follows the record side";
	EXPECT_EQ (watcher.told, 1);
	EXPECT_EQ (channel.getRecord ().getRecordEnable (), 0);
	EXPECT_EQ (channel.getRecord ().getPreparedPath (), "");
	channel.getRecord ().disarmedByRecorder (); // off already: nothing more
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (watcher.told, 1);
	armed->removeDependent (&watcher);
	armed->setValueAndNotify (1);
	EXPECT_EQ (channel.getRecord ().getRecordEnable (), 1) << "armed again by hand";
	armed->setValueAndNotify (0);
}

// Arming a track, disarming it and switching its monitoring (by hand or by
// the automatic monitoring that follows the arming) leave every input's
// record ring whole: each holds all its input delivered since it began, so
// a track armed earlier keeps its pre-record when another is armed, and a
// track armed last holds the seconds before its arming too.
TEST (AudioChannel, ArmingAndMonitoringLeaveEveryInputsRingWhole)
{
	vdtest::TempFolder folder;
	const bool waveRegistered = registerWaveFileHandler ();
	for (const int32 mode : {KpxDeck::kManualMonitoring, KpxDeck::kWhileRecordEnabled, KpxDeck::kTapemachineStyle})
	{
		SCOPED_TRACE (mode);
		AudioChannelRig rig (10.0);
		rig.recorder.settings.folder = folder.path ().string ();
		KPXInputChannel* inputs[2] = {};
		for (int32 i = 0; i < 2; i++)
			inputs[i] = FCast<KPXInputChannel> (
			    rig.inputOf (rig.mixer->createInputBusOfType (i == 0 ? u"In 1" : u"In 2", ASpeakerArrangement::kMonoType, true)));
		ASSERT_TRUE (inputs[0] && inputs[1]);
		KPXAudioChannel* tracks[2] = {rig.channel,
		                              FCast<KPXAudioChannel> (rig.mixer->createChannel (1, KPXChannel::kAudioChannel))};
		ASSERT_NE (tracks[1], nullptr);
		for (int32 i = 0; i < 2; i++)
			tracks[i]->replaceInputBus (inputs[i]->getRecorder ());
		rig.root->resumeAllPending ();
		KpxDeck deck (rig.root);
		deck.setAutoMonitoringMode (mode);
		const auto set = [&] (int32 track, const char8* value, int32 on) {
			tracks[track]->getValueByPath (value)->setValueAndNotify (on);
			deck.updateMonitoring (tracks[track]->getRecord ());
			rig.root->resumeAllPending ();
			rig.driver.step (8);
		};
		rig.driver.step (int32 (kChannelRate / 64)); // a second of input
		set (0, "recordEnable", 1);
		rig.driver.step (int32 (3 * kChannelRate / 64));
		set (1, "recordEnable", 1);
		set (1, "monitor", 1);
		set (1, "monitor", 0);
		set (1, "recordEnable", 0);
		set (1, "recordEnable", 1);
		set (0, "monitor", 1);
		for (KPXInputChannel* input : inputs)
		{
			KpxOpRecorder* recorder = input->getRecorder ();
			EXPECT_EQ (recorder->findHeldStart (0), 0) << "the ring holds all since the input began";
			EXPECT_EQ (recorder->countGaps (), 0);
			EXPECT_EQ (recorder->countDropouts (), 0);
			int64 start = 0;
			int32 length = 0;
			ASSERT_TRUE (recorder->getRecordedRange (start, length));
			EXPECT_EQ (start + length, rig.driver.getDevicePosition ());
		}
		deck.setAutoMonitoringMode (KpxDeck::kManualMonitoring);
		rig.mixer->removeChannel (tracks[1]);
		rig.root->resumeAllPending ();
	}
	if (waveRegistered)
		unregisterWaveFileHandler ();
}

// No Bus picked for a monitoring track switches its monitoring off; it
// was the step's, not the user's, so the next input chosen (the input menu,
// a remote, the program's routing) switches it on again, arming not.
// Monitoring the user had off stays off, the automatic monitoring that
// follows the arming keeps its own, and an input set straight (a load)
// brings nothing back.
TEST (AudioChannel, MonitoringNoBusSwitchedOffComesBackWithTheNextInput)
{
	AudioChannelRig rig;
	KPXAudioChannel& channel = *rig.channel;
	KpxOpTrack& track = *channel.getTrackSource ();
	auto* input = newInput (rig, ASpeakerArrangement::kMonoType);
	ASSERT_NE (input, nullptr);
	const int32 inputId = input->getRecorder ()->getBusId ();
	KPXBusValue& inputBus = channel.getInputBusValue ();
	UValue* monitor = channel.getValueByPath ("monitor");
	UValue* armed = channel.getValueByPath ("recordEnable");
	KpxDeck deck (rig.root);
	const auto choose = [&] (int32 id) {
		inputBus.setValueAndNotify (id);
		rig.root->resumeAllPending ();
	};
	struct Case
	{
		const char* what;
		int32 autoMode;
		bool monitoring; ///< the user's monitor before No Bus
		bool straight;   ///< the input back through replaceInputBus, not the value
		bool back;       ///< monitoring on again with the input
	};
	const Case cases[] = {
	    {"monitoring on, an input chosen", KpxDeck::kManualMonitoring, true, false, true},
	    {"monitoring off, an input chosen", KpxDeck::kManualMonitoring, false, false, false},
	    {"an input set straight", KpxDeck::kManualMonitoring, true, true, false},
	    {"automatic monitoring by the arming", KpxDeck::kWhileRecordEnabled, true, false, false},
	    {"tape-machine style, unarmed: the user's", KpxDeck::kTapemachineStyle, true, false, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		choose (inputId);
		ASSERT_EQ (channel.getRecordInput (), input->getRecorder ());
		deck.setAutoMonitoringMode (c.autoMode);
		monitor->setValueAndNotify (c.monitoring ? 1 : 0);
		choose (KPXBusValue::kNoBus);
		EXPECT_EQ (monitor->getValue (), 0) << "No Bus: nothing to monitor";
		EXPECT_FALSE (monitor->isEnabled ());
		EXPECT_FALSE (track.isMonitorRequested ());
		choose (KPXBusValue::kNoBus); // chosen twice: still remembered
		if (c.straight)
			channel.replaceInputBus (input->getRecorder ());
		else
			choose (inputId);
		EXPECT_TRUE (monitor->isEnabled ());
		EXPECT_EQ (monitor->getValue (), c.back ? 1 : 0);
		EXPECT_EQ (track.isMonitorRequested (), c.back);
		EXPECT_EQ (armed->getValue (), 0) << "arming is the user's to ask for";
		// Given back once: No Bus and an input again repeat it only for a
		// track that monitors then.
		monitor->setValueAndNotify (0);
		deck.setAutoMonitoringMode (KpxDeck::kManualMonitoring);
		choose (KPXBusValue::kNoBus);
		choose (inputId);
		EXPECT_EQ (monitor->getValue (), 0) << "off before No Bus, off after";
	}
	choose (KPXBusValue::kNoBus);
}

// The monitoring No Bus took is noted in the stored form while the track
// has no input, so a project saved so and reopened gives it back with the
// next input; a form without the note (an older project, or one saved with
// an input) gives nothing back, and a track with an input stores no note.
TEST (AudioChannel, MonitoringNoBusTookIsKeptThroughTheStoredForm)
{
	AudioChannelRig rig;
	KPXAudioChannel& channel = *rig.channel;
	auto* input = newInput (rig, ASpeakerArrangement::kMonoType);
	ASSERT_NE (input, nullptr);
	const int32 inputId = input->getRecorder ()->getBusId ();
	UValue* monitor = channel.getValueByPath ("monitor");
	const auto choose = [&] (int32 id) {
		channel.getInputBusValue ().setValueAndNotify (id);
		rig.root->resumeAllPending ();
	};
	const auto noted = [] (FAttributes& set) {
		int32 value = 0;
		return set.getInt32 ("MonitorTakenByNoInput", value) ? value : -1;
	};
	choose (inputId);
	monitor->setValueAndNotify (1);
	FAttributes withInput;
	channel.storeAttributes (withInput);
	EXPECT_EQ (noted (withInput), -1) << "an input: nothing to note";
	choose (KPXBusValue::kNoBus);
	ASSERT_EQ (monitor->getValue (), 0);
	FAttributes onNoBus;
	channel.storeAttributes (onNoBus);
	EXPECT_EQ (noted (onNoBus), 1);

	auto older = adoptPtr (new FAttributes); // the form before the note: no key
	for (IPtr<FAttributes> form : {vdtest::throughXmlForm (onNoBus), vdtest::throughBinaryForm (onNoBus), older})
	{
		ASSERT_TRUE (form);
		const bool kept = form != older;
		SCOPED_TRACE (kept ? "the note stored" : "an older form");
		// A channel that forgot it (an input set straight and taken away
		// with the monitoring off), then the stored form loaded.
		channel.replaceInputBus (input->getRecorder ());
		channel.replaceInputBus (nullptr);
		channel.loadAttributes (*form);
		choose (inputId);
		EXPECT_EQ (monitor->getValue (), kept ? 1 : 0);
		monitor->setValueAndNotify (0);
		channel.replaceInputBus (nullptr);
	}
	choose (KPXBusValue::kNoBus);
}

TEST (AudioChannel, KeepsItsFileOpenUntilTheAudioSystemSuspends)
{
	AudioChannelRig rig;
	if (!rig.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	KPXAudioChannel& channel = *rig.channel;
	auto one = makeStream (1, 10000);
	rig.playlist->segments = {makeSegment (one.get (), 0, 10000, 0)};
	channel.setPlaylist (rig.playlist.get ());
	std::vector<float> line (64);
	float* lines[1] = {line.data ()};
	// Consecutive loads of one segment read through the accessor kept open.
	ASSERT_EQ (channel.readFrames (0, 64, 1, lines), 64);
	ASSERT_EQ (channel.readFrames (64, 64, 1, lines), 64);
	EXPECT_EQ (one->opened, 1);
	// So does its freeze player's file once read.
	auto frozen = makeStream (2, 10000);
	channel.createFreezePlayer (frozen.get ());
	KpxOpFreezePlayer* player = channel.getFreezePlayer ();
	ASSERT_NE (player, nullptr);
	ASSERT_EQ (player->readFrames (0, 64, 1, lines), 64);
	ASSERT_EQ (player->readFrames (64, 64, 1, lines), 64);
	EXPECT_EQ (frozen->opened, 1);
	EXPECT_TRUE (player->holdsFile ());

	// Suspension nests: the recorder's loads are held (no preload load)
	// until the last level ends; the channel lets go of the files it played
	// from, its own and its freeze player's.
	KpxDeck deck (rig.root);
	auto suspended = [&] { return rig.recorder.getPreloadThread ().areLoadsHeld (); };
	EXPECT_EQ (deck.suspend (true), 1);
	EXPECT_TRUE (suspended ());
	EXPECT_FALSE (player->holdsFile ());
	EXPECT_EQ (deck.suspend (true), 2);
	EXPECT_EQ (deck.resume (), 1);
	EXPECT_TRUE (suspended ());
	EXPECT_EQ (deck.resume (), 0);
	EXPECT_FALSE (suspended ());
	EXPECT_EQ (deck.resume (), 0);
	ASSERT_EQ (channel.readFrames (128, 64, 1, lines), 64);
	EXPECT_EQ (one->opened, 2);
	EXPECT_EQ (line[0], sampleOf (1, 128));
	ASSERT_EQ (player->readFrames (128, 64, 1, lines), 64);
	EXPECT_EQ (frozen->opened, 2) << "the freeze player opens its file again";
	EXPECT_EQ (line[0], sampleOf (2, 128));
	channel.setPlaylist (nullptr);
}

TEST (AudioChannel, TakesTheMetersOfTheInputChannelThatFeedsIt)
{
	AudioChannelRig rig;
	KPXAudioChannel& channel = *rig.channel;
	EXPECT_EQ (channel.getInputMeters ().countMeters (), 0);
	struct Case
	{
		int32 type;
		int32 meters;
	};
	for (const Case& c : {Case {ASpeakerArrangement::kStereo, 2}, Case {ASpeakerArrangement::kMonoType, 1}})
	{
		SCOPED_TRACE (c.type);
		auto* input = newInput (rig, c.type);
		ASSERT_NE (input, nullptr);
		channel.replaceInputBus (input->getRecorder ());
		KpxChannelMeterValue& meters = channel.getInputMeters ();
		ASSERT_EQ (meters.countMeters (), c.meters);
		for (int32 i = 0; i < c.meters; i++)
		{
			EXPECT_EQ (meters.getLevel (i), input->getMeterLevels ().getLevel (i)) << "the input channel's own value";
			EXPECT_EQ (meters.getMaximum (i), input->getMeterLevels ().getMaximum (i));
		}
	}
	// No input: no meters to take.
	channel.replaceInputBus (nullptr);
	EXPECT_EQ (channel.getInputMeters ().countMeters (), 0);
}

TEST (AudioChannel, DefaultInputFitsTheTrack)
{
	struct Case
	{
		const char* what;
		std::vector<int32> inputs; ///< arrangement types of the input channels, in order
		int32 wanted;
		int32 chosen; ///< index of the input channel whose recorder is chosen; -1 none
	};
	using A = ASpeakerArrangement;
	const Case cases[] = {
	    {"no input channel: no input", {}, A::kStereo, -1},
	    {"a mono track takes the mono input", {A::kMonoType}, A::kMonoType, 0},
	    {"a stereo track takes a mono default rather than nothing", {A::kMonoType}, A::kStereo, 0},
	    {"a stereo track takes the stereo input after the mono default", {A::kMonoType, A::kStereo}, A::kStereo, 1},
	    {"a mono track takes the mono input after a stereo default", {A::kStereo, A::kMonoType}, A::kMonoType, 1},
	};
	for (const Case& c : cases)
	{
		AudioChannelRig rig;
		std::vector<KpxOpBus*> recorders;
		for (int32 type : c.inputs)
		{
			auto* input = newInput (rig, type);
			ASSERT_NE (input, nullptr) << c.what;
			recorders.push_back (input->getRecorder ());
		}
		KPXAudioChannel& channel = *rig.channel;
		EXPECT_EQ (channel.connectDefaultInput (ASpeakerArrangement (c.wanted)), c.chosen >= 0) << c.what;
		EXPECT_EQ (channel.getRecordInput (), c.chosen >= 0 ? recorders[size_t (c.chosen)] : nullptr) << c.what;
		EXPECT_EQ (channel.getValueByPath ("recordEnable")->isEnabled (), c.chosen >= 0) << c.what;
	}
}

namespace {

/** A menu's entries as text: "--" a separator, "Name [a;b;]" a submenu,
 * "(off)" after a disabled entry. */
std::string menuText (UMenu& menu)
{
	std::string out;
	for (int32 i = 0; i < menu.countItems (); i++)
	{
		UMenuItem* item = menu.getItem (i);
		if (!out.empty ())
			out += " | ";
		if (item->isSeparator ())
		{
			out += "--";
			continue;
		}
		out += String (item->getTitle ()).text8 ();
		if (UMenu* sub = item->getSubMenu ())
			out += " [" + menuText (*sub) + "]";
		else if (!item->isEnabled ())
			out += " (off)";
	}
	return out;
}

/** The first entry titled so, submenus searched in place. */
UMenuItem* findEntry (UMenu& menu, const std::string& title)
{
	for (int32 i = 0; i < menu.countItems (); i++)
	{
		UMenuItem* item = menu.getItem (i);
		if (UMenu* sub = item->getSubMenu ())
		{
			if (UMenuItem* inner = findEntry (*sub, title))
				return inner;
		}
		else if (!item->isSeparator () && String (item->getTitle ()).text8 () == title)
			return item;
	}
	return nullptr;
}

} // namespace

TEST (AudioChannel, InputMenuOffersTheInputsOfTheTracksShape)
{
	using A = ASpeakerArrangement;
	struct Case
	{
		const char* what;
		int32 track; ///< arrangement type of the track
		int32 channels;
		const char* menu; ///< the paged popup
		const char* inputs; ///< the "inputMixBus" section alone
		const char* pick; ///< the entry picked, and the recorder bus it routes to
	};
	const Case cases[] = {
	    {"a mono track takes the mono input and a side of the stereo one", A::kMonoType, 1,
	     "No Bus | -- | Mono | Stereo [Left | Right]", "Mono | Stereo [Left | Right]", "Right"},
	    {"a stereo track takes the stereo input, and the mono one on both sides", A::kStereo, 2,
	     "No Bus | -- | Mono | Stereo", "Mono | Stereo", "Stereo"},
	};
	for (const Case& c : cases)
	{
		AudioChannelRig rig;
		ASSERT_NE (rig.mixer->createInputBusOfType (u"Mono", A::kMonoType, true), nullptr);
		ASSERT_NE (rig.mixer->createInputBusOfType (u"Stereo", A::kStereo, true), nullptr);
		KPXAudioChannel& channel = *rig.channel;
		channel.setArrangement (A (c.track));
		rig.root->resumeAllPending ();
		EXPECT_EQ (channel.getTrackChannelCount (), c.channels) << c.what;

		KPXBusValue& input = channel.getInputBusValue ();
		IPtr<UMenu> menu = adoptPtr (new UMenu ());
		input.buildMenu (menu.get (), -1, true);
		EXPECT_EQ (menuText (*menu), c.menu) << c.what;
		auto* section = static_cast<UMenuValue*> (input.findSubValue ("inputMixBus"));
		ASSERT_NE (section, nullptr) << c.what;
		section->beforePopup ();
		ASSERT_NE (section->getMenu (), nullptr) << c.what;
		EXPECT_EQ (menuText (*section->getMenu ()), c.inputs) << c.what;
		section->afterPopup ();

		// The pick routes the track: it records and monitors that bus.
		UMenuItem* entry = findEntry (*menu, c.pick);
		ASSERT_NE (entry, nullptr) << c.what;
		input.setValueAndNotify (entry->getTag ());
		rig.root->resumeAllPending ();
		ASSERT_NE (channel.getRecordInput (), nullptr) << c.what;
		EXPECT_EQ (channel.getRecordInput ()->getBusId (), entry->getTag ()) << c.what;
		String shown;
		input.toString (shown);
		EXPECT_EQ (std::string (shown.text8 ()), std::string (c.pick).append (c.track == A::kMonoType ? " - Stereo" : ""))
		    << c.what;
	}

	// A group channel has no track: nothing to offer, no input sections.
	AudioChannelRig rig;
	ASSERT_NE (rig.mixer->createInputBusOfType (u"Stereo", A::kStereo, true), nullptr);
	KPXChannel* group = rig.mixer->createChannel (0, KPXChannel::kGroupChannel);
	ASSERT_NE (group, nullptr);
	rig.root->resumeAllPending ();
	EXPECT_EQ (group->getTrackChannelCount (), 0);
	IPtr<UMenu> menu = adoptPtr (new UMenu ());
	group->getInputBusValue ().buildMenu (menu.get (), -1, true);
	EXPECT_EQ (menuText (*menu), "");
	EXPECT_EQ (group->getInputBusValue ().findSubValue ("inputMixBus"), nullptr);
}

TEST (AudioChannel, AnswersItsMessages)
{
	vdtest::TempFolder folder;
	AudioChannelRig rig;
	KPXAudioChannel& channel = *rig.channel;
	auto message = [] (const char8* id) { return adoptPtr (new FMessage (id)); };

	auto buffers = message ("SetupBuffers");
	buffers->setInt ("Channels", 2);
	EXPECT_EQ (channel.handleMessage (buffers.get ()), 1);
	EXPECT_EQ (channel.getTimeBuffer ().getChannelCount (), 2);

	// An own record folder only from a native folder path.
	auto own = adoptPtr (new FNPath (FPath::kFolder));
	own->setNativePath (folder.path ().string ().c_str ());
	auto notFolder = adoptPtr (new CmObject);
	struct Case
	{
		CmObject* path;
		int32 hasOwn;
	};
	for (const Case& c : {Case {own.get (), 1}, Case {notFolder.get (), 0}, Case {own.get (), 1}, Case {nullptr, 0}})
	{
		auto set = message ("Set Record Folder");
		if (c.path)
			set->setObject ("Path", c.path, false);
		EXPECT_EQ (channel.handleMessage (set.get ()), 1);
		EXPECT_EQ (channel.handleMessage (message ("Has Extern Record Folder").get ()), c.hasOwn);
	}

	// The default input for the track's arrangement.
	auto* input = newInput (rig, ASpeakerArrangement::kMonoType);
	ASSERT_NE (input, nullptr);
	EXPECT_EQ (channel.handleMessage (message ("Connect Default Input").get ()), 1);
	EXPECT_EQ (channel.getRecordInput (), input->getRecorder ());
}

TEST (AudioChannel, CreationDataGivesItsShapeAndShortOrStrangeDataDefaults)
{
	AudioChannelRig rig;
	KPXAudioChannel& channel = *rig.channel;
	auto* input = newInput (rig, ASpeakerArrangement::kStereo);
	ASSERT_NE (input, nullptr);
	struct Case
	{
		const char* what;
		std::vector<int32> words;
		int32 extraBytes; ///< a torn last word
		int32 channels;   ///< of the channel afterwards
	};
	// This edition has no "SURROUND": anything wider plays as stereo.
	const Case cases[] = {
	    {"stereo", {ASpeakerArrangement::kStereo, 2}, 0, 2},
	    {"mono", {ASpeakerArrangement::kMonoType, 1}, 0, 1},
	    {"5.1 in a stereo edition", {ASpeakerArrangement::k51, 6}, 0, 2},
	    {"one generic channel", {-2, 1}, 0, 1},
	    {"generic channels without a count", {-2}, 0, 1},
	    {"generic, count torn", {-2}, 2, 1},
	    {"stereo without the count", {ASpeakerArrangement::kStereo}, 0, 2},
	    {"empty: type 0, mono", {}, 0, 1},
	    {"a type nobody knows", {123456, 9}, 0, 1},
	    {"generic, a huge count", {-2, 1 << 30}, 0, 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto stream = adoptPtr (new FMemoryStream);
		int32 written = 0;
		if (!c.words.empty ())
			stream->write (c.words.data (), int32 (c.words.size () * sizeof (int32)), &written);
		const char torn[3] = {1, 2, 3};
		if (c.extraBytes > 0)
			stream->write (torn, c.extraBytes, &written);
		channel.applyCreationData (static_cast<CmObject*> (stream.get ()));
		ASpeakerArrangement shape;
		ASSERT_TRUE (channel.getArrangement (shape));
		EXPECT_EQ (shape.countSpeakers (), c.channels);
		EXPECT_EQ (channel.getTimeBuffer ().getChannelCount (), c.channels);
	}
	// A stereo track connects to the stereo input.
	auto stereo = adoptPtr (new FMemoryStream);
	const int32 words[2] = {ASpeakerArrangement::kStereo, 2};
	int32 written = 0;
	stereo->write (words, 8, &written);
	channel.applyCreationData (static_cast<CmObject*> (stereo.get ()));
	EXPECT_EQ (channel.getRecordInput (), input->getRecorder ());
	// Any other object, or none, changes nothing.
	auto other = adoptPtr (new CmObject);
	channel.applyCreationData (static_cast<FUnknown*> (static_cast<FObject*> (other.get ())));
	channel.applyCreationData (nullptr);
	ASpeakerArrangement shape;
	ASSERT_TRUE (channel.getArrangement (shape));
	EXPECT_EQ (shape.countSpeakers (), 2);
}

TEST (AudioChannel, ATracksFormatReachesTheChannelMadeForIt)
{
	// An imported stereo track: its connection carries the format, and the
	// channel the audio-system device makes for it takes that shape.
	commandtest::Project project;
	AudioChannelRig rig;
	KpxDeck deck (rig.root);
	KpxOpTiroxBus* in = rig.mixer->createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true);
	ASSERT_NE (rig.inputOf (in), nullptr);
	auto* track = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Keys");
	ASSERT_TRUE (project.root->getTrackList ()->insertChild (track));
	MAudioTrack* audio = track->getAudioTrack ();
	auto stream = adoptPtr (new FMemoryStream);
	ASSERT_TRUE (KPXAudioChannel::writeCreationData (*stream, ASpeakerArrangement::kStereo, 2));
	MTrackConnection connection (audio->getConnection ());
	connection.setConnectedObject (static_cast<CmObject*> (stream.get ()));
	audio->setConnection (connection);
	const int32 before = rig.mixer->getAudioChannelCount ();
	audio->setDevice (static_cast<FObject*> (&deck));
	ASSERT_EQ (rig.mixer->getAudioChannelCount (), before + 1);
	auto* made = FCast<KPXAudioChannel> (rig.mixer->getChannelOfKind (KPXChannel::kAudioChannel, before));
	ASSERT_NE (made, nullptr);
	ASpeakerArrangement shape;
	ASSERT_TRUE (made->getArrangement (shape));
	EXPECT_EQ (shape.countSpeakers (), 2);
	EXPECT_EQ (made->getTimeBuffer ().getChannelCount (), 2);
	EXPECT_NE (made->getRecordInput (), nullptr) << "an input of its shape";
	audio->setDevice (nullptr);
}

TEST (AudioChannel, KeepsItsRecordFolderAndInputShapeInBothStoredForms)
{
	vdtest::TempFolder folder;
	AudioChannelRig rig;
	// The active project "Song" records into its "Audio" folder.
	auto deck = adoptPtr (new KpxDeck);
	auto project = adoptPtr (new MRoot (static_cast<IRootDocument*> (nullptr)));
	const std::filesystem::path base = folder.path () / "Song";
	auto folderAt = [] (const std::filesystem::path& at) {
		auto path = adoptPtr (new FNPath (FPath::kFolder));
		path->setNativePath (at.string ().c_str ());
		return path;
	};
	for (const char* sub : {"Song/Takes", "Elsewhere"})
		std::filesystem::create_directories (folder.path () / sub);
	project->setWorkingDirectory (folderAt (base).get ());
	deck->projectActivated (project.get ());
	const std::filesystem::path audio = base / "Audio";
	auto same = [] (const std::string& a, const std::filesystem::path& b) {
		std::error_code error;
		return !a.empty () && std::filesystem::equivalent (a, b, error);
	};

	KPXAudioChannel& channel = *rig.channel;
	auto* input = newInput (rig, ASpeakerArrangement::kStereo);
	ASSERT_NE (input, nullptr);
	struct Case
	{
		const char* what;
		std::filesystem::path own; ///< the channel's own folder; empty: none
		bool relative;             ///< stored as a relative path instead
		std::filesystem::path loaded; ///< the own folder after loading; empty: none
	};
	const Case cases[] = {
	    {"no own folder stores none", {}, false, {}},
	    {"a folder inside the project comes back", base / "Takes", false, base / "Takes"},
	    {"a folder outside the project gives the device's folder", folder.path () / "Elsewhere", false, audio},
	    {"a way out of the project through .. gives the device's folder", base / "Takes" / ".." / ".." / "Elsewhere", false, audio},
	    {"a relative folder gives the device's folder", "Takes", true, audio},
	};
	for (const Case& c : cases)
	{
		for (bool withInput : {true, false})
		{
			channel.replaceInputBus (withInput ? input->getRecorder () : nullptr);
			channel.getRecord ().setRecordFolder (c.relative || c.own.empty () ? std::string () : c.own.string ());
			FAttributes set;
			channel.storeAttributes (set);
			EXPECT_EQ (set.getSubAttributes ("RecordDir") != nullptr, !c.own.empty () && !c.relative) << c.what;
			if (c.relative)
				set.storeObject ("RecordDir", folderAt (c.own).get ());
			for (IPtr<FAttributes> form : {vdtest::throughXmlForm (set), vdtest::throughBinaryForm (set)})
			{
				ASSERT_TRUE (form) << c.what;
				channel.getRecord ().setRecordFolder (folder.path ().string ());
				channel.loadAttributes (*form);
				const std::string& loaded = channel.getRecord ().getRecordFolder ();
				if (c.loaded.empty ())
					EXPECT_EQ (loaded, folder.path ().string ()) << c.what << ": nothing stored changes nothing";
				else
					EXPECT_TRUE (same (loaded, c.loaded)) << c.what << ": " << loaded;
				EXPECT_EQ (channel.getStoredInputArrangement (), withInput ? ASpeakerArrangement::kStereo : -3) << c.what;
			}
		}
	}
	// Without an active project no stored folder is trusted.
	deck->projectDeactivated (project.get ());
	deck->setRecordFolder (nullptr);
	channel.getRecord ().setRecordFolder ((base / "Takes").string ());
	FAttributes set;
	channel.storeAttributes (set);
	channel.getRecord ().setRecordFolder (std::string ());
	channel.loadAttributes (set);
	EXPECT_EQ (channel.getRecord ().getRecordFolder (), "");

	// "Connect Default Input" looks for the stored shape.
	channel.replaceInputBus (nullptr);
	KpxOpTiroxBus* mono = rig.mixer->createInputBusOfType (u"Mono", ASpeakerArrangement::kMonoType, true);
	ASSERT_NE (rig.inputOf (mono), nullptr);
	FAttributes stereo;
	stereo.setInt ("InputBusArrangementType", ASpeakerArrangement::kStereo);
	channel.loadAttributes (stereo);
	EXPECT_EQ (channel.handleMessage (adoptPtr (new FMessage ("Connect Default Input")).get ()), 1);
	EXPECT_EQ (channel.getRecordInput (), input->getRecorder ());
	deck = nullptr;
}

namespace {

std::string xmlTextOf (FAttributes& set)
{
	FMemoryStream stream;
	FXmlArchive (&stream, FXmlArchive::kWrite).writeSet ("Channel", set);
	return std::string (reinterpret_cast<const char*> (stream.getData ()), static_cast<size_t> (stream.getSize ()));
}

/** FNV-1a of the text: the pin of a form too long to spell out here. */
uint64 fnv1a (const std::string& text)
{
	uint64 hash = 14695981039346656037ull;
	for (unsigned char c : text)
		hash = (hash ^ c) * 1099511628211ull;
	return hash;
}

constexpr uint64 kPinnedAudioChannelHash = 14852612596854533193ull;
constexpr size_t kPinnedAudioChannelBytes = 5133;

} // namespace

// An audio channel's stored form, pinned: a change of a key, its type or its
// order shows here; the form read back into another channel of the mixer,
// through the XML and the binary archive, stores the very same bytes.
TEST (AudioChannel, ItsStoredFormKeepsItsBytesThroughBothArchives)
{
	AudioChannelRig rig;
	KPXAudioChannel& channel = *rig.channel;
	channel.setName ("Vocal");
	channel.setDisplayName (u"Lead Vocal");
	FAttributes set;
	channel.storeAttributes (set);
	const std::string text = xmlTextOf (set);
	EXPECT_EQ (text.size (), kPinnedAudioChannelBytes) << text;
	EXPECT_EQ (fnv1a (text), kPinnedAudioChannelHash) << text;
	for (const char* key : {"<string name=\"IDString\" value=\"Vocal\"/>", "value=\"Lead Vocal\" wide=\"true\"", "<int name=\"Type\" value=\"1\"/>"})
		EXPECT_NE (text.find (key), std::string::npos) << key;

	// Read back into a channel made afresh (the first one gone, so that the
	// mixer gives the name back as it was).
	rig.mixer->removeChannel (rig.channel);
	rig.channel = nullptr;
	rig.root->resumeAllPending ();
	auto* other = FCast<KPXAudioChannel> (rig.mixer->createChannel (0, KPXChannel::kAudioChannel));
	ASSERT_NE (other, nullptr);
	rig.root->resumeAllPending ();
	for (IPtr<FAttributes> form : {vdtest::throughXmlForm (set), vdtest::throughBinaryForm (set)})
	{
		ASSERT_TRUE (form);
		other->loadAttributes (*form);
		FAttributes again;
		other->storeAttributes (again);
		EXPECT_EQ (xmlTextOf (again), text);
	}
	rig.channel = other;
}

// A loss is told when the transport played the blocks, whenever the report's
// idle step comes: a glitch in a run's first moments (before a step saw the
// run) and one after its last step belong to that run; the blocks of a
// stopped transport find takes not yet loaded with nothing to be heard and
// are never told, however the steps fall.
TEST (PlaybackLossReport, FramesLostWhileTheTransportPlayedAreToldWheneverTheStepComes)
{
	RampTake take;
	if (!take.missing.empty ())
		GTEST_SKIP () << take.missing;
	transporttest::Rig transport;
	if (TGTransport::current () != transport.transport.get ())
		GTEST_SKIP () << "another transport is the process's";
	AudioChannelRig rig;
	ASSERT_TRUE (take.file->open ());
	rig.playlist->segments = {makeSegment (take.stream (), 0, 480000, 0)};
	ASSERT_NE (rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true), nullptr);
	KPXAudioChannel& channel = *rig.channel;
	channel.setOutputBus (rig.mixer->getOutputChannel (0)->getInputBus ());
	channel.setPlaylist (rig.playlist.get ());
	rig.root->resumeAllPending ();
	const int64 block = rig.driver.getBlockSize ();
	// No loader pass runs: every block the channel plays finds nothing.
	auto play = [&] (int32 blocks) {
		const int64 before = channel.countLostFrames ();
		rig.step (blocks);
		EXPECT_EQ (channel.countLostFrames () - before, blocks * block);
	};
	auto run = [&] (bool on) {
		if (on)
		{
			transport.transport->start ();
			transport.runUntil (transport.now () + 0.3);
			ASSERT_EQ (transport.transport->getPlayState (), TGTransport::kRunning);
		}
		else
		{
			transport.transport->stop ();
			transport.runUntil (transport.now () + 0.02);
			ASSERT_EQ (transport.transport->getPlayState (), TGTransport::kStopped);
		}
		EXPECT_EQ (TGTransport::currentPlays (), on);
	};
	KpxPlaybackLossReport report;
	auto step = [&] { report.step ({&channel}, kChannelRate, TGTransport::currentPlays ()); };

	// Stopped (as after an opening): lost, never told.
	step ();
	play (20);
	step ();
	EXPECT_EQ (channel.countLostPlayingFrames (), 0);
	EXPECT_EQ (report.countTold (), 0);

	// A glitch in the run's first moments, before any step saw it: told,
	// with its length.
	run (true);
	play (2);
	step ();
	EXPECT_EQ (report.countTold (), 1);
	EXPECT_NE (report.getLastTold ().find (u"played 3 ms of silence"), std::u16string::npos)
	    << String (report.getLastTold ().c_str ()).text8 ();
	play (4);
	step ();
	EXPECT_EQ (report.countTold (), 1) << "once a run";

	// A run whose one glitch comes after its last step: told once it ended;
	// the stopped blocks after it are not.
	run (false);
	step ();
	run (true);
	step ();
	play (1);
	run (false);
	play (30);
	step ();
	EXPECT_EQ (report.countTold (), 2);
	EXPECT_EQ (channel.countLostPlayingFrames (), 7 * block);
	play (30);
	step ();
	step ();
	EXPECT_EQ (report.countTold (), 2) << "stopped blocks right after a stop";
	EXPECT_EQ (channel.takeUntoldLostFrames (), 0);
	channel.setPlaylist (nullptr);
}
