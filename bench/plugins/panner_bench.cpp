// The built-in panner's block against a plain loop applying the same gains
// to the same buffers, at 64 and 256 frames: mono onto stereo, stereo
// balance, and mono onto stereo with the pan moving every block (a ramp
// over the whole block; the plain loop ramps the same way). The channel's
// panner device runs the same blocks through the hosted processor (its
// relay, queues and process context) around the built-in panner.
#include "plugins/builtin/kpxctrlpanner.h"
#include "plugins/builtin/kpxplugpanner.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "plugins/hosting/kpxparamqueues.h"

#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times one audio block per iteration along three routes: the panner object driven directly with
// hand-built process data, bare gain loops, and the channel device. Each benchmark reads the frame
// count and a case number from its arguments, builds its buffers and settles the pan at 0.3 before
// timing starts. In the ramping case the target then alternates between 0.7 and 0.3, so each timed
// block has a real distance to cover. The case values double as benchmark arguments, which is why
// they are fixed numbers.
enum PannerBenchCase
{
	kBenchMono = 0,
	kBenchBalance = 1,
	kBenchRamping = 2
};

// The pointer tables refer to the storage of this object's own vectors, so the vectors must not be
// resized and the object must not be copied while the tables are in use.
struct PannerBenchBuffers
{
	std::vector<float> inL, inR, outL, outR;
	float* in[2];
	float* out[2];
	explicit PannerBenchBuffers (int32 frames)
	: inL ((size_t)frames, 0.25f), inR ((size_t)frames, -0.125f), outL ((size_t)frames), outR ((size_t)frames)
	{
		in[0] = inL.data ();
		in[1] = inR.data ();
		out[0] = outL.data ();
		out[1] = outR.data ();
	}
};

void BM_PannerBlock (benchmark::State& state)
{
	const int32 frames = (int32)state.range (0);
	const auto which = (PannerBenchCase)state.range (1);
	if (!StaticOptAudioPrimitives::sAudioPrimitives)
		startPrimitiveModules ();
	auto panner = IPtr<Kpx::KpxPlugPanner>::adopt (new Kpx::KpxPlugPanner);
	panner->initialize (nullptr);
	// The masks must agree with the channel counts set on the buses below: 0x3 goes with two
	// channels, 0x80000 with one.
	Kpx::SpeakerArrangement in = which == kBenchBalance ? 0x3 : 0x80000, out = 0x3;
	panner->setBusArrangements (&in, 1, &out, 1);
	Kpx::ProcessSetup setup {0, 0, frames, 0, 48000.};
	panner->setupProcessing (setup);
	KpxParameterChanges changes;
	changes.resize (4);
	int32 index = 0;
	changes.addParameterData (Kpx::KpxPlugPanner::kPanId, index)->addPoint (0, 0.3, index);
	panner->setProcessing (true);
	PannerBenchBuffers buffers (frames);
	Kpx::AudioBusBuffers inBus {}, outBus {};
	inBus.numChannels = which == kBenchBalance ? 2 : 1;
	inBus.channelBuffers32 = buffers.in;
	outBus.numChannels = 2;
	outBus.channelBuffers32 = buffers.out;
	Kpx::ProcessData data {};
	data.numSamples = frames;
	data.numInputs = data.numOutputs = 1;
	data.inputs = &inBus;
	data.outputs = &outBus;
	data.inputParameterChanges = &changes;
	// This untimed block delivers the pan of 0.3. The steady cases then drop the change list, so
	// their timed blocks carry no parameter input.
	panner->process (data);
	data.inputParameterChanges = which == kBenchRamping ? &changes : nullptr;
	int64 n = 0;
	for (auto _ : state)
	{
		if (which == kBenchRamping)
		{
			changes.clear ();
			// With n at 0 the target is 0.7, with n at 1 it is 0.3 again. The list is cleared
			// first so that it holds this block's point alone.
			changes.addParameterData (Kpx::KpxPlugPanner::kPanId, index)->addPoint (0, (n++ & 1) ? 0.3 : 0.7, index);
		}
		panner->process (data);
		benchmark::DoNotOptimize (buffers.outL.data ());
		benchmark::ClobberMemory ();
	}
	panner->terminate ();
}

void BM_PannerPlainLoop (benchmark::State& state)
{
	const int32 frames = (int32)state.range (0);
	const auto which = (PannerBenchCase)state.range (1);
	PannerBenchBuffers buffers (frames);
	// The first argument follows the case: 2 for balance, 4 for the two cases with a mono source.
	// The second gain set is read only when ramping, so it needs no such choice.
	const Kpx::PanGains a = Kpx::KpxPlugPanner::computePanGains (which == kBenchBalance ? 2 : 4, 1, 0.3f);
	const Kpx::PanGains b = Kpx::KpxPlugPanner::computePanGains (4, 1, 0.7f);
	int64 n = 0;
	for (auto _ : state)
	{
		const float* inL = buffers.inL.data ();
		const float* inR = buffers.inR.data ();
		float* outL = buffers.outL.data ();
		float* outR = buffers.outR.data ();
		if (which == kBenchRamping)
		{
			const Kpx::PanGains& from = (n & 1) ? b : a;
			// The increment has to sit in this second test, after the line above has read the same
			// n. Block 0 runs from a to b and block 1 from b to a, so each block starts at the
			// gains the previous one was heading for.
			const Kpx::PanGains& to = (n++ & 1) ? a : b;
			// Sample i gets from + i * step, so at 64 frames the last sample is 63/64 of the way
			// and the target itself falls on the first sample of the next block.
			const float stepL = (to.left - from.left) / (float)frames, stepR = (to.right - from.right) / (float)frames;
			float gl = from.left, gr = from.right;
			for (int32 i = 0; i < frames; i++, gl += stepL, gr += stepR)
			{
				outL[i] = gl * inL[i];
				outR[i] = gr * inL[i];
			}
		}
		else if (which == kBenchBalance)
			for (int32 i = 0; i < frames; i++)
			{
				outL[i] = a.left * inL[i];
				outR[i] = a.right * inR[i];
			}
		else
			for (int32 i = 0; i < frames; i++)
			{
				outL[i] = a.left * inL[i];
				outR[i] = a.right * inL[i];
			}
		benchmark::DoNotOptimize (outL);
		benchmark::ClobberMemory ();
	}
}

void BM_PannerDevice (benchmark::State& state)
{
	const int32 frames = (int32)state.range (0);
	const auto which = (PannerBenchCase)state.range (1);
	if (!StaticOptAudioPrimitives::sAudioPrimitives)
		startPrimitiveModules ();
	if (!FComponentRegistry::instance ()->findById (Kpx::kPannerProcessorClassId.toTUID ()))
	{
		registerPannerProcessorClass ();
		registerPannerControllerClass ();
	}
	{
		auto device = IPtr<KpxCtrlPanner>::adopt (new KpxCtrlPanner (true, false));
		const int32 inputs = which == kBenchBalance ? 2 : 1;
		device->setArrangements (ASpeakerArrangement (inputs == 2 ? ASpeakerArrangement::kStereo
		                                                          : ASpeakerArrangement::kMonoType),
		                         ASpeakerArrangement (ASpeakerArrangement::kStereo));
		device->prepare (frames, 48000.0);
		UValue* pan = device->getValueByPath ("panX");
		// The pan is set before the untimed block below, so the first timed block does not include
		// the move to 0.3.
		pan->setNormalizedAndNotify (0.3f, true);
		PannerBenchBuffers buffers (frames);
		device->processBuffers (frames, buffers.in, inputs, buffers.out, 2, false);
		int64 n = 0;
		for (auto _ : state)
		{
			if (which == kBenchRamping)
				pan->setNormalizedAndNotify ((n++ & 1) ? 0.3f : 0.7f, true);
			device->processBuffers (frames, buffers.in, inputs, buffers.out, 2, false);
			benchmark::DoNotOptimize (buffers.outL.data ());
			benchmark::ClobberMemory ();
		}
	}
}

void pannerBenchArgs (benchmark::internal::Benchmark* b)
{
	// Three cases at two sizes give six runs. Args must list frames first and the case second,
	// since the benchmarks read them as range 0 and range 1.
	for (int64 which : {kBenchMono, kBenchBalance, kBenchRamping})
		for (int64 frames : {64, 256})
			b->Args ({frames, which});
	b->ArgNames ({"frames", "case"});
}

} // namespace

BENCHMARK (BM_PannerBlock)->Apply (pannerBenchArgs);
BENCHMARK (BM_PannerPlainLoop)->Apply (pannerBenchArgs);
BENCHMARK (BM_PannerDevice)->Apply (pannerBenchArgs);
