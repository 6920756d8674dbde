// Scrub playback of the audio channel: the transport's scrub clock moves the
// play position at its own speed and the channel plays the time buffer there
// through the scrub kernels.
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxiochannel.h"
#include "engine/signal/kpxresample.h"
#include "engine/record/kpxrecorder.h"
#include "mixer/testsupport/audiochannelrig.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/testaudiostream.h"
#include "storage/fnpath.h"
#include "transport/clock/thostclock.h"
#include "transport/tgtransport.h"
#include "transport/tscrubclockprovider.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace EngineTest;

namespace {

constexpr double kScrubRate = 48000;

/** The transport's scrub clock for the test's life. */
struct ScrubClockScope
{
	/** The clock counts in the current transport's rate (ours when there is none). */
	IPtr<TGTransport> own = IPtr<TGTransport>::adopt (new TGTransport);
	TGTransport* transport = TGTransport::current ();
	double rateBefore = transport->getSampleRate ();
	IPtr<TScrubClockProvider> clock = IPtr<TScrubClockProvider>::adopt (new TScrubClockProvider);
	TScrubClockProvider* before = TScrubClockProvider::getTransportClock ();

	ScrubClockScope ()
	{
		transport->setSampleRate (kScrubRate);
		TScrubClockProvider::setTransportClock (clock.get ());
	}
	~ScrubClockScope ()
	{
		TScrubClockProvider::setTransportClock (before);
		transport->setSampleRate (rateBefore);
	}
	/** A speed set by hand, for this block and the last. */
	void setSpeed (double speed)
	{
		clock->setSpeed (speed);
		clock->setSpeed (speed);
	}
};

} // namespace

TEST (AudioChannelScrub, KernelsKeepTheReferenceTapAndFollowALine)
{
	// Taps on a line y = 3 + 2t: both kernels hit the line at any fraction.
	struct Case
	{
		int32 kind;
		int32 taps;
		int32 reference;
	};
	const Case cases[] = {{KpResampler::kQuadratic, 3, 0}, {KpResampler::kSpline, 6, 2}};
	for (const Case& c : cases)
	{
		const KpIResampleStrategy<float>& kernel = KpResampler::get (c.kind);
		EXPECT_EQ (kernel.getTaps (), c.taps);
		EXPECT_EQ (kernel.getReferenceTap (), c.reference);
		float line[8];
		for (int32 t = 0; t < 8; t++)
			line[t] = 3.f + 2.f * float (t);
		for (float x : {0.f, 0.25f, 0.5f, 0.9f})
			EXPECT_NEAR (kernel.interpolate (line, x), 3.f + 2.f * (float (c.reference) + x), 1e-5f)
			    << "kind " << c.kind << " at " << x;
		// At 0 the reference tap comes out unchanged, whatever its neighbours.
		float bumpy[8] = {7.f, -3.f, 0.125f, 9.f, -1.f, 4.f, 0.f, 0.f};
		EXPECT_EQ (kernel.interpolate (bumpy, 0.f), bumpy[c.reference]) << "kind " << c.kind;
	}
	// The quadratic kernel passes exactly through a parabola.
	const float parabola[3] = {0.f, 1.f, 4.f};
	EXPECT_NEAR (KpResampler::get (KpResampler::kQuadratic).interpolate (parabola, 0.5f), 0.25f, 1e-6f);
}

TEST (AudioChannelScrub, PlaysATakeForwardsAndBackwardsAgainstTheFile)
{
	RampTake take;
	if (!take.missing.empty ())
		GTEST_SKIP () << take.missing;
	{
		AudioChannelRig rig;
		if (!rig.mappingIsPlain ())
			GTEST_SKIP () << "another test left a play-order stage installed";
		ASSERT_TRUE (take.file->open ());
		// The take plays from engine position 4000, from its frame 1000 on.
		constexpr int64 kStart = 4000;
		constexpr int64 kOffset = 1000;
		constexpr int64 kLength = 40000;
		rig.playlist->segments = {makeSegment (take.stream (), kStart, kLength, kOffset)};
		KpxOpTiroxBus* out = rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true);
		ASSERT_NE (out, nullptr);
		KPXAudioChannel& channel = *rig.channel;
		channel.setOutputBus (rig.mixer->getOutputChannel (0)->getInputBus ());
		channel.setPlaylist (rig.playlist.get ());
		rig.root->resumeAllPending ();
		// The loaded audio: the whole take and some silence around it.
		channel.setupTimeBuffer (1, 1 << 17);
		KPXTimeBuffer& buffer = channel.getTimeBuffer ();
		ASSERT_TRUE (buffer.fill (0, 48000));
		ASSERT_TRUE (buffer.getCurrentSlot ().contains (0, 48000));

		KpxDeck deck (rig.root);
		ScrubClockScope scrub;
		// The transport's shuttle mode puts the channels into scrub mode at
		// the device's next idle step.
		scrub.transport->setTransportMode (ITransport::kShuttle);
		deck.idle (0);
		EXPECT_EQ (channel.getPlayMode (), KPXAudioChannel::kPlayScrub);
		/** The take at an engine position (fractional: the line between frames). */
		auto expected = [&] (double p) -> double {
			if (p < kStart || p >= kStart + kLength - 1)
				return 0.;
			return (p - double (kStart) + double (kOffset) + 1) / double (1 << 20);
		};
		struct Run
		{
			const char* what;
			float volume;
			int32 highQuality;
			double from; ///< engine position
			double speed;
			int32 blocks;
		};
		const Run runs[] = {
		    {"forwards at 0.75, spline", 0.5f, 1, 10000.25, 0.75, 60},
		    {"backwards at -0.5, spline", 0.5f, 1, 20000.5, -0.5, 60},
		    {"forwards at 1.3, quadratic, full volume", 1.f, 0, 30000.0, 1.3, 40},
		    {"backwards at -1, quadratic", 0.25f, 0, 12000.75, -1.0, 40},
		};
		const int32 block = rig.driver.getBlockSize ();
		for (const Run& run : runs)
		{
			deck.setScrubVolume (run.volume);
			deck.setHighQualityScrub (run.highQuality);
			scrub.clock->setPosition (run.from / kScrubRate, true);
			scrub.setSpeed (run.speed);
			int64 wrong = 0, heard = 0;
			double worst = 0;
			for (int32 b = 0; b < run.blocks; b++)
			{
				rig.step (1);
				// The root moved the clock before the channel read it: the
				// block played from where the clock stands now.
				const double at = scrub.clock->getPositionSamples ();
				const float* samples = rig.driver.getOutputBuffer (0);
				// The track source fades in the first block it plays.
				if (&run == runs && b == 0)
				{
					heard += block;
					continue;
				}
				for (int32 i = 0; i < block; i++)
				{
					const double want = run.volume * expected (at + run.speed * i);
					const double error = std::fabs (samples[i] - want);
					worst = std::max (worst, error);
					// A frame off is 1 / 2^20 (times the volume): far above this.
					wrong += error > 2e-8;
					heard += samples[i] != 0.f;
				}
			}
			EXPECT_EQ (wrong, 0) << run.what << " (worst " << worst << ")";
			EXPECT_EQ (heard, int64 (run.blocks) * block) << run.what;
			const double end = run.from + run.speed * block * run.blocks;
			EXPECT_NEAR (scrub.clock->getPositionSamples (), end, 1e-6) << run.what;
		}

		// Outside the loaded audio: silence, and the clock still moves.
		scrub.clock->setPosition (100000.0 / kScrubRate, true);
		scrub.setSpeed (1.0);
		rig.step (2);
		const float* samples = rig.driver.getOutputBuffer (0);
		int32 loud = 0;
		for (int32 i = 0; i < block; i++)
			loud += samples[i] != 0.f;
		EXPECT_EQ (loud, 0);
		EXPECT_DOUBLE_EQ (scrub.clock->getPositionSamples (), 100000.0 + 2 * block);

		// The clock at rest: the channel plays nothing in scrub mode, and
		// plays the disk again once the scrub ends.
		scrub.clock->stopScrub (true);
		EXPECT_FALSE (scrub.clock->isVariableSpeed ());
		scrub.transport->setTransportMode (ITransport::kInternal);
		deck.idle (0);
		EXPECT_EQ (channel.getPlayMode (), KPXAudioChannel::kPlayNormal);
		channel.setPlaylist (nullptr);
	}
}

TEST (AudioChannelScrub, FadesInOverTheFirstBlockAndIsSilentWhileOff)
{
	AudioChannelRig rig;
	KPXAudioChannel& channel = *rig.channel;
	// A loaded line: engine frame p holds (p + 1) / 2^20.
	auto stream = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (float (kScrubRate), 1, 32, 2), 48000));
	auto* line = reinterpret_cast<float*> (stream->data.data ());
	for (int64 f = 0; f < 48000; f++)
		line[f] = float (f + 1) / float (1 << 20);
	rig.playlist->segments = {makeSegment (stream.get (), 0, 48000, 0)};
	channel.setPlaylist (rig.playlist.get ());
	if (!rig.mappingIsPlain ())
		GTEST_SKIP () << "another test left a play-order stage installed";
	ASSERT_TRUE (channel.getTimeBuffer ().fill (0, 40000));

	TManualHostClock host {1000000000};
	THostClockScope hostScope {host};
	ScrubClockScope scrub;
	KpxDeck deck (rig.root);
	deck.setScrubVolume (0.8);
	scrub.clock->modeChanged (true);
	std::vector<float> out (256);
	float* outs[1] = {out.data ()};

	// A jog starts: running and not yet faded in, the phase is 1 once the
	// clock's block found the asked speed in its history.
	scrub.clock->scrubTo (true, -1, 10000 / kScrubRate, 1.0);
	EXPECT_TRUE (scrub.clock->isVariableSpeed ());
	EXPECT_EQ (scrub.clock->getScrubPhase (), 0);
	std::fill (out.begin (), out.end (), -1.f);
	EXPECT_FALSE (channel.playScrubbed (*scrub.clock, 256, 1, outs)) << "phase 0 is silent";
	EXPECT_EQ (out[0], 0.f);
	EXPECT_EQ (out[255], 0.f);

	host.advance (10000000);
	scrub.clock->advance (256);
	ASSERT_EQ (scrub.clock->getScrubPhase (), 1);
	const int32 length = scrub.clock->getFadeLength ();
	const int32 counter = scrub.clock->getFadeCounter ();
	ASSERT_GT (length, 0);
	const double from = scrub.clock->getPositionSamples ();
	const double speed = scrub.clock->getSpeed ();
	ASSERT_GT (speed, 0.);
	ASSERT_TRUE (channel.playScrubbed (*scrub.clock, 256, 1, outs));
	// The gain rises linearly from (1 - k / L) times the volume by the volume
	// over L blocks; the speed steps up chunk by chunk towards the clock's.
	double position = from;
	double chunkSpeed = 0;
	const int32 chunk = scrub.clock->blockStep (256, chunkSpeed);
	const double chunkStep = (speed - chunkSpeed) / (256 / chunk - 1);
	int32 wrong = 0;
	for (int32 i = 0; i < 256; i++)
	{
		const double gain = (1.0 - double (counter) / length) * 0.8 + 0.8 / (256.0 * length) * i;
		const double want = gain * (position + 1) / double (1 << 20);
		wrong += std::fabs (out[i] - want) > 1e-8;
		position += chunkSpeed;
		if ((i + 1) % chunk == 0)
			chunkSpeed += chunkStep;
	}
	EXPECT_EQ (wrong, 0);

	// Outside the loaded audio the block is silent and a start waits again.
	scrub.clock->setPosition (45000 / kScrubRate, true);
	std::fill (out.begin (), out.end (), -1.f);
	EXPECT_FALSE (channel.playScrubbed (*scrub.clock, 256, 1, outs));
	EXPECT_EQ (out[100], 0.f);
	EXPECT_EQ (scrub.clock->getScrubPhase (), 0) << "the fade-in begins again once there is audio";
	channel.setPlaylist (nullptr);
}
