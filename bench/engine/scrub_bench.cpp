// Scrub playback: an audio channel playing its time buffer at 1.37 times
// normal speed through the scrub clock (playScrubbed with the quadratic and
// the high-quality spline kernel: position steps, gain fade, kernel taps)
// against what a user would otherwise reach for to play a mono line at a
// fractional speed: libsamplerate's linear and fastest sinc converters and
// a plain linear-interpolation loop, 256 frames per block each.
//
// Ratios: channel / libsamplerate, channel / plain loop.
#include "mixer/audiosystem/kpxdeck.h"
#include "mixer/kpxaudiochannel.h"
#include "engine/signal/kpxresample.h"
#include "mixer/testsupport/audiochannelrig.h"

#include "audioformats/streams/testaudiostream.h"
#include "transport/clock/thostclock.h"
#include "transport/tgtransport.h"
#include "transport/tscrubclockprovider.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <vector>

using namespace EngineTest;

namespace {

constexpr double kScrubBenchRate = 48000;
/** The line, and the part of it the channel's time buffer holds. */
constexpr int32 kScrubBenchFrames = 48000;
constexpr int32 kScrubBenchLoaded = 40000;
constexpr int32 kScrubBenchBlock = 256;
constexpr double kScrubBenchSpeed = 1.37;
/** Where a pass starts and where it wraps back, in frames. */
constexpr double kScrubBenchFrom = 2000;
constexpr double kScrubBenchTo = 38000;

std::vector<float> scrubBenchLine ()
{
	std::vector<float> line (kScrubBenchFrames);
	for (int32 f = 0; f < kScrubBenchFrames; f++)
		line[size_t (f)] = float (std::sin (f * 0.0137) * 0.5);
	return line;
}

void scrubBenchChannel (benchmark::State& state, bool highQuality)
{
	AudioChannelRig rig;
	KPXAudioChannel& channel = *rig.channel;
	auto stream = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (float (kScrubBenchRate), 1, 32, 2), kScrubBenchFrames));
	const std::vector<float> source = scrubBenchLine ();
	std::copy (source.begin (), source.end (), reinterpret_cast<float*> (stream->data.data ()));
	rig.playlist->segments = {makeSegment (stream.get (), 0, kScrubBenchFrames, 0)};
	channel.setPlaylist (rig.playlist.get ());
	if (!channel.getTimeBuffer ().fill (0, kScrubBenchLoaded))
	{
		state.SkipWithError ("the time buffer does not hold the line");
		return;
	}
	TManualHostClock host {1000000000};
	THostClockScope hostScope {host};
	IPtr<TGTransport> own = IPtr<TGTransport>::adopt (new TGTransport);
	TGTransport* transport = TGTransport::current ();
	const double rateBefore = transport->getSampleRate ();
	transport->setSampleRate (kScrubBenchRate);
	IPtr<TScrubClockProvider> clock = IPtr<TScrubClockProvider>::adopt (new TScrubClockProvider);
	TScrubClockProvider* before = TScrubClockProvider::getTransportClock ();
	TScrubClockProvider::setTransportClock (clock.get ());
	{
		KpxDeck deck (rig.root);
		deck.setScrubVolume (1.0);
		deck.setHighQualityScrub (highQuality);
		// A speed set by hand (for this block and the last): the clock plays
		// at it without the mouse's smoothing.
		clock->setPosition (kScrubBenchFrom / kScrubBenchRate, true);
		clock->setSpeed (kScrubBenchSpeed);
		clock->setSpeed (kScrubBenchSpeed);
		std::vector<float> out (kScrubBenchBlock);
		float* outs[1] = {out.data ()};
		// Past the fade-in before measuring.
		for (int32 i = 0; i < 64; i++)
		{
			host.advance (5333333);
			clock->advance (kScrubBenchBlock);
			channel.playScrubbed (*clock, kScrubBenchBlock, 1, outs);
		}
		int64 played = 0;
		for (auto _ : state)
		{
			played += channel.playScrubbed (*clock, kScrubBenchBlock, 1, outs);
			benchmark::DoNotOptimize (out.data ());
			clock->advance (kScrubBenchBlock);
			if (clock->getPositionSamples () > kScrubBenchTo)
				clock->setPosition (kScrubBenchFrom / kScrubBenchRate, true);
		}
		if (played * 2 < int64 (state.iterations ()))
			state.SkipWithError ("the channel played silence");
		state.SetItemsProcessed (int64 (state.iterations ()) * kScrubBenchBlock);
	}
	TScrubClockProvider::setTransportClock (before);
	transport->setSampleRate (rateBefore);
	channel.setPlaylist (nullptr);
}

void BM_ScrubChannelQuadratic (benchmark::State& state) { scrubBenchChannel (state, false); }
void BM_ScrubChannelSpline (benchmark::State& state) { scrubBenchChannel (state, true); }

void scrubBenchSampleRate (benchmark::State& state, int converter)
{
	const std::vector<float> source = scrubBenchLine ();
	int error = 0;
	SRC_STATE* src = src_new (converter, 1, &error);
	if (!src)
	{
		state.SkipWithError (src_strerror (error));
		return;
	}
	std::vector<float> out (kScrubBenchBlock);
	long position = long (kScrubBenchFrom);
	for (auto _ : state)
	{
		SRC_DATA data {};
		data.data_in = source.data () + position;
		data.input_frames = long (kScrubBenchBlock * kScrubBenchSpeed) + 8;
		data.data_out = out.data ();
		data.output_frames = kScrubBenchBlock;
		data.src_ratio = 1.0 / kScrubBenchSpeed;
		src_process (src, &data);
		benchmark::DoNotOptimize (out.data ());
		position += data.input_frames_used;
		if (position > long (kScrubBenchTo))
		{
			position = long (kScrubBenchFrom);
			src_reset (src);
		}
	}
	src_delete (src);
	state.SetItemsProcessed (int64 (state.iterations ()) * kScrubBenchBlock);
}

void BM_ScrubLibSampleRateLinear (benchmark::State& state) { scrubBenchSampleRate (state, SRC_LINEAR); }
void BM_ScrubLibSampleRateSincFastest (benchmark::State& state) { scrubBenchSampleRate (state, SRC_SINC_FASTEST); }

void BM_ScrubPlainLinearLoop (benchmark::State& state)
{
	const std::vector<float> source = scrubBenchLine ();
	std::vector<float> out (kScrubBenchBlock);
	double position = kScrubBenchFrom;
	for (auto _ : state)
	{
		for (int32 i = 0; i < kScrubBenchBlock; i++)
		{
			const auto at = size_t (position);
			const float x = float (position - double (at));
			out[size_t (i)] = source[at] + (source[at + 1] - source[at]) * x;
			position += kScrubBenchSpeed;
		}
		benchmark::DoNotOptimize (out.data ());
		if (position > kScrubBenchTo)
			position = kScrubBenchFrom;
	}
	state.SetItemsProcessed (int64 (state.iterations ()) * kScrubBenchBlock);
}

} // namespace

BENCHMARK (BM_ScrubChannelQuadratic);
BENCHMARK (BM_ScrubChannelSpline);
BENCHMARK (BM_ScrubLibSampleRateLinear);
BENCHMARK (BM_ScrubLibSampleRateSincFastest);
BENCHMARK (BM_ScrubPlainLinearLoop);
