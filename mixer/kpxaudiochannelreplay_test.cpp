// After a recording: the take plays from disk through the main output and is
// scrubbed, every sample checked against what libsndfile reads from the
// take file, and every frame the loaders had not brought in is counted.
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxplaybackloss.h"
#include "engine/record/kpxrecordtestsupport.h"
#include "mixer/testsupport/audiochannelrig.h"

#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrack.h"
#include "model/commands/commandtestsupport.h"
#include "model/root/mrootupdater.h"
#include "audio/events/maudiocollector.h"
#include "transport/tgtransport.h"
#include "transport/tscrubclockprovider.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace EngineTest;

namespace {

constexpr double kReplayRate = 48000;
constexpr double kReplayIn = 1.0;
constexpr double kReplayOut = 2.0;

} // namespace

TEST (AudioChannelReplay, ATakePlaysAndScrubsAsLibsndfileReadsItAndLostFramesAreCounted)
{
	vdtest::TempFolder folder;
	const bool waveRegistered = registerWaveFileHandler ();
	commandtest::Project project;
	DeviceTransport transport;
	MAudioTrack::setRecordTransport (&transport);
	MAudioTrack::setAudioRecordMode (0);
	auto* track = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Vox");
	ASSERT_TRUE (project.root->getTrackList ()->insertChild (track));
	{
		AudioChannelRig rig;
		rig.recorder.settings.sampleRate = rig.recorder.settings.nominalRate = kReplayRate;
		rig.recorder.settings.sampleSize = 32;
		rig.recorder.settings.folder = folder.path ().string ();
		KPXAudioChannel& channel = *rig.channel;
		KpxOpTiroxBus* in = rig.mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
		KpxOpTiroxBus* out = rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true);
		auto* input = FCast<KPXInputChannel> (rig.inputOf (in));
		ASSERT_TRUE (input && out);
		channel.replaceInputBus (input->getRecorder ());
		channel.setOutputBus (rig.mixer->getOutputChannel (0)->getInputBus ());
		rig.root->resumeAllPending ();
		track->getAudioTrack ()->setDevice (static_cast<FObject*> (static_cast<KPXChannel*> (&channel)));
		// The track leaves the channel before the rig goes, however the test ends.
		struct Detach
		{
			MAudioTrack* track;
			~Detach () { track->setDevice (nullptr); }
		} detach{track->getAudioTrack ()};
		ASSERT_EQ (channel.getPlaylist (), static_cast<IAudioPlaylist*> (track->getAudioTrack ()));
		channel.getRecord ().setRecordName ("Vox");
		channel.getRecord ().setRecordEnable (1);
		ASSERT_TRUE (channel.getRecord ().prepareRecordFile ());

		auto now = [&] { return double (rig.driver.getDevicePosition ()) / kReplayRate; };
		auto pass = [&] { rig.recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false); };
		auto runUntil = [&] (double time, bool idle) {
			while (now () < time)
			{
				rig.step (16);
				pass ();
				transport.position = now ();
				if (idle)
					rig.recorder.idle ();
			}
		};
		// The take: the input from the punch-in to the punch-out.
		runUntil (kReplayIn - 0.5, true);
		const int64 lostAtFirst = channel.countLostFrames ();
		rig.recorder.startRecording (kReplayIn);
		rig.recorder.idle ();
		runUntil (kReplayOut - 0.05, true);
		rig.recorder.stopRecording (kReplayOut);
		runUntil (kReplayOut + 0.2, false);
		rig.recorder.idle ();
		ASSERT_FALSE (track->getAudioTrack ()->isRecording ());
		// The take's command goes into the history and the model's update
		// refreshes the track's playback: its playlist holds the take.
		project.root->getUpdater ()->recordQueuedCommands (*project.root);
		track->refreshPlayback ();
		{
			AudioPlaylistCursor cursor;
			IPtr<PAudioSegment> segment = adoptPtr (track->getAudioTrack ()->getSegmentAt (cursor, 0));
			ASSERT_NE (segment, nullptr);
			EXPECT_NEAR (segment->getStart (), kReplayIn, 1e-9);
		}
		const std::vector<std::string>& takes = channel.getRecord ().getFinishedTakes ();
		ASSERT_EQ (takes.size (), 1u);
		std::string error;
		const std::vector<float> file = firstChannelReadWithLibsndfile (takes[0], folder.path () / "take.raw", error);
		if (file.empty ())
			GTEST_SKIP () << "python3-soundfile could not read the take: " << error;
		ASSERT_EQ (int64 (file.size ()), int64 ((kReplayOut - kReplayIn) * kReplayRate));
		const int64 takeStart = int64 (kReplayIn * kReplayRate);
		/** What the main output plays at an engine position. */
		auto expected = [&] (int64 p) -> float {
			return p >= takeStart && p < takeStart + int64 (file.size ()) ? file[size_t (p - takeStart)] : 0.f;
		};
		// Only the first blocks, before the loaders had loaded anything,
		// found nothing; while recording the loaders kept ahead.
		EXPECT_GT (lostAtFirst, 0) << "the first blocks came before any load";
		EXPECT_EQ (channel.countLostFrames (), lostAtFirst);
		const int32 block = rig.driver.getBlockSize ();
		/** Locates the engine to a time at the device's next block. */
		auto locate = [&] (double seconds) { rig.timer->setReference (now (), seconds); };
		/** A locate, then passes until the buffer holds the next blocks (a
		 * transport waits for its loaders this way before it starts). */
		auto locateAndLoad = [&] (double seconds) {
			locate (seconds);
			rig.step (1);
			const int64 at = rig.root->getSamplePosition (true);
			for (int32 i = 0; i < 20 && !channel.getTimeBuffer ().getCurrentSlot ().contains (at, at + 16 * block); i++)
				pass ();
			EXPECT_TRUE (channel.getTimeBuffer ().getCurrentSlot ().contains (at, at + 16 * block)) << seconds;
		};
		/** Blocks at the main output against the file; a preload pass every
		 * eighth block when loading. Answers the frames that were wrong. */
		int64 heard = 0, silent = 0;
		auto play = [&] (int32 blocks, bool loading) {
			int64 wrong = 0;
			for (int32 b = 0; b < blocks; b++)
			{
				if (loading && b % 8 == 0)
					pass ();
				rig.step (1);
				// The engine clock's position of the block just played (the
				// engine's own block position went on through the locate).
				const int64 position = rig.root->getSamplePosition (true);
				const float* samples = rig.driver.getOutputBuffer (0);
				for (int32 i = 0; i < block; i++)
				{
					const float want = loading ? expected (position + i) : 0.f;
					wrong += samples[i] != want;
					(samples[i] != 0 ? heard : silent)++;
				}
			}
			return wrong;
		};

		// A locate far from anything loaded, the loaders held off: every
		// block plays silence and every one of its frames counts as lost.
		const int64 reportsBefore = rig.environment.playbackLostFrames.load ();
		locate (kReplayIn - 0.25);
		rig.step (1); // the block after a locate finds the clock again
		const int64 lostBefore = channel.countLostFrames ();
		EXPECT_EQ (play (20, false), 0) << "a block the loaders did not bring in is silent, never stale";
		EXPECT_EQ (channel.countLostFrames () - lostBefore, 20 * block);
		EXPECT_GE (rig.environment.playbackLostFrames.load () - reportsBefore, 20 * block);
		// The channel is armed: it plays its input, not its takes, so its
		// loss is taken and not told (the live program's test tells one).
		{
			KpxPlaybackLossReport report;
			report.step ({&channel}, kReplayRate, false);
			EXPECT_EQ (report.countTold (), 0);
			EXPECT_EQ (channel.takeUntoldLostFrames (), 0) << "taken all the same";
		}

		// Located to just before the take with the loaders running: the
		// whole take plays from disk as libsndfile reads it, nothing lost.
		locateAndLoad (kReplayIn - 0.25);
		heard = silent = 0;
		const int64 lostAtStart = channel.countLostFrames ();
		const int32 blocks = int32 ((kReplayOut - kReplayIn + 0.5) * kReplayRate) / block;
		EXPECT_EQ (play (blocks, true), 0);
		EXPECT_EQ (channel.countLostFrames (), lostAtStart);
		EXPECT_GE (heard, int64 (file.size ()) - 64) << "the take was heard (its first frames may hold 0)";

		// Back into the take for the scrub: the buffer holds its middle.
		locateAndLoad (kReplayIn + 0.4);
		EXPECT_EQ (play (40, true), 0);

		// Scrubbing the take: the transport's shuttle mode, the scrub clock at
		// whole frames and a speed of 1 or -1 gives each frame of the file
		// times the scrub volume, through either kernel.
		IPtr<TGTransport> own = IPtr<TGTransport>::adopt (new TGTransport);
		TGTransport* current = TGTransport::current ();
		const double rateBefore = current->getSampleRate ();
		current->setSampleRate (kReplayRate);
		auto clock = IPtr<TScrubClockProvider>::adopt (new TScrubClockProvider);
		TScrubClockProvider* clockBefore = TScrubClockProvider::getTransportClock ();
		TScrubClockProvider::setTransportClock (clock.get ());
		{
			KpxDeck deck (rig.root);
			current->setTransportMode (ITransport::kShuttle);
			deck.idle (0);
			EXPECT_EQ (channel.getPlayMode (), KPXAudioChannel::kPlayScrub);
			int64 loaded0 = 0, loaded1 = 0;
			channel.getTimeBuffer ().getReadRange (loaded0, loaded1);
			struct Run
			{
				const char* what;
				int32 highQuality;
				double speed;
			};
			const Run runs[] = {{"forwards, spline", 1, 1.0}, {"backwards, quadratic", 0, -1.0}};
			const int64 middle = takeStart + int64 (file.size ()) / 2;
			ASSERT_TRUE (loaded0 < middle - 20 * block && middle + 20 * block < loaded1)
			    << "the buffer holds the take's middle: " << loaded0 << " to " << loaded1;
			bool first = true;
			for (const Run& run : runs)
			{
				deck.setScrubVolume (0.5f);
				deck.setHighQualityScrub (run.highQuality);
				clock->setPosition (double (middle) / kReplayRate, true);
				clock->setSpeed (run.speed);
				clock->setSpeed (run.speed);
				int64 wrong = 0;
				for (int32 b = 0; b < 16; b++)
				{
					rig.step (1);
					const double at = clock->getPositionSamples ();
					const float* samples = rig.driver.getOutputBuffer (0);
					if (first)
					{
						first = false; // the track source fades in the first block it scrubs
						continue;
					}
					for (int32 i = 0; i < block; i++)
						wrong += samples[i] != 0.5f * expected (int64 (at + run.speed * i));
				}
				EXPECT_EQ (wrong, 0) << run.what;
			}
			current->setTransportMode (ITransport::kInternal);
			deck.idle (0);
		}
		TScrubClockProvider::setTransportClock (clockBefore);
		current->setSampleRate (rateBefore);
	}
	MAudioTrack::setRecordTransport (nullptr);
	if (waveRegistered)
		unregisterWaveFileHandler ();
}

// The words of a loss: the track in quotes, short losses in milliseconds
// (never "0.0 s"), and how many other tracks lost audio with it.
TEST (PlaybackLossReport, TheWordsNameTheTrackTheSilenceAndTheOthers)
{
	struct Case
	{
		int32 others;
		double seconds;
		std::u16string want;
	} cases[] = {
	    {0, 64 / 48000., u"Playback: the disk did not keep up. The track \"Vox\" played 1 ms of silence."},
	    {0, 0.0001, u"Playback: the disk did not keep up. The track \"Vox\" played 1 ms of silence."},
	    {1, 0.25, u"Playback: the disk did not keep up. The track \"Vox\" played 250 ms of silence, and one other track lost audio too."},
	    {5, 2.04, u"Playback: the disk did not keep up. The track \"Vox\" played 2.0 s of silence, and 5 other tracks lost audio too."},
	};
	for (const Case& c : cases)
		EXPECT_EQ (KpxPlaybackLossReport::describe (u"Vox", c.others, c.seconds), c.want) << c.others << " " << c.seconds;
}
