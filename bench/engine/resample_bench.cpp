// The seven interpolation kernels over 1,000,000 output positions at a step
// of 0.7317, each against a plain loop of its own formula written out over
// the same line (the fraction and the source index stepped the same way),
// which a user would write instead. Three ways a kernel is called:
// - mono: its block operation resampleMono over a mono line;
// - stereo: its block operation resampleStereo over interleaved stereo
//   frames, against the plain loop computing both channels of a frame;
// - sample by sample: one position a call, as the scrub playback reads its
//   time buffer (the kernel picked by kind at run time, its formula inline
//   through KpResampler::withFormula, the sinc kernel through interpolate),
//   against the plain mono loop.
//
// Ratios (engine_bench's main prints them): kernel / plain loop of its
// formula, goal at most 1.2 each.
#include "engine/signal/kpxresample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32 kResampleBenchOutputs = 1000000;
constexpr float kResampleBenchStep = 0.7317f;
constexpr float kResampleBenchStart = 0.1f;

/** The source line of n interleaved channels, long enough for every kernel's taps. */
const std::vector<float>& resampleBenchLine (int32 channels)
{
	auto make = [] (int32 n) {
		std::vector<float> v ((size_t (kResampleBenchOutputs * kResampleBenchStep) + 64) * size_t (n));
		for (size_t i = 0; i < v.size (); i++)
			v[i] = float (std::sin (double (i) * 0.0137) * 0.5 + std::sin (double (i) * 0.71) * 0.2);
		return v;
	};
	static const std::vector<float> mono = make (1), stereo = make (2);
	return channels == 1 ? mono : stereo;
}

enum class ResampleCall
{
	kMono,
	kStereo,
	kSampleBySample,
};

void resampleBenchKernel (benchmark::State& state, int32 kind, ResampleCall call)
{
	const KpIResampleStrategy<float>& kernel = KpResampler::get (kind);
	const int32 channels = call == ResampleCall::kStereo ? 2 : 1;
	const std::vector<float>& line = resampleBenchLine (channels);
	std::vector<float> out (size_t (kResampleBenchOutputs) * size_t (channels));
	for (auto _ : state)
	{
		if (call == ResampleCall::kMono)
			kernel.resampleMono (line.data (), out.data (), kResampleBenchOutputs, kResampleBenchStart, kResampleBenchStep);
		else if (call == ResampleCall::kStereo)
			kernel.resampleStereo (line.data (), out.data (), kResampleBenchOutputs, kResampleBenchStart, kResampleBenchStep);
		else
		{
			// The scrub's call: the kernel picked by its kind at run time (a
			// setting), its formula taken inline by the time buffer's walk
			// through KpResampler::withFormula, the sinc kernel through its
			// interface; one position a call.
			int32 reached = kind;
			benchmark::DoNotOptimize (reached);
			auto walk = [&] (auto interpolate) {
				const float* y = line.data ();
				float x = kResampleBenchStart;
				for (int32 o = 0; o < kResampleBenchOutputs; o++)
				{
					out[size_t (o)] = interpolate (y, x);
					x += kResampleBenchStep;
					while (x >= 1.f)
					{
						x -= 1.f;
						y++;
					}
				}
			};
			if (!KpResampler::withFormula (reached, [&] (auto formula) {
				    walk ([] (const float* y, float x) { return decltype (formula)::at (y, 1, x); });
			    }))
				walk ([&kernel] (const float* y, float x) { return kernel.interpolate (y, x); });
		}
		benchmark::DoNotOptimize (out.data ());
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (int64_t (state.iterations ()) * kResampleBenchOutputs);
}

/** The plain loop: the fraction stepped in floats, the formula inline, for
 * one or two interleaved channels (formula (taps, stride, x)). */
template <typename Formula>
void resampleBenchPlain (benchmark::State& state, int32 channels, Formula formula)
{
	const std::vector<float>& line = resampleBenchLine (channels);
	std::vector<float> out (size_t (kResampleBenchOutputs) * size_t (channels));
	for (auto _ : state)
	{
		const float* y = line.data ();
		float x = kResampleBenchStart;
		if (channels == 1)
			for (int32 o = 0; o < kResampleBenchOutputs; o++)
			{
				out[size_t (o)] = formula (y, 1, x);
				x += kResampleBenchStep;
				while (x >= 1.f)
				{
					x -= 1.f;
					y++;
				}
			}
		else
			for (int32 o = 0; o < kResampleBenchOutputs; o++)
			{
				out[2 * size_t (o)] = formula (y, 2, x);
				out[2 * size_t (o) + 1] = formula (y + 1, 2, x);
				x += kResampleBenchStep;
				while (x >= 1.f)
				{
					x -= 1.f;
					y += 2;
				}
			}
		benchmark::DoNotOptimize (out.data ());
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (int64_t (state.iterations ()) * kResampleBenchOutputs);
}

float plainNearest (const float* y, int32, float) { return y[0]; }
float plainLinear (const float* y, int32 n, float x) { return y[0] + (y[n] - y[0]) * x; }
float plainQuadratic (const float* y, int32 n, float x)
{
	const float c = (x - 1.f) * 0.5f, d = x - 2.f;
	return c * d * y[0] + (c * y[2 * n] - d * y[n]) * x;
}
float plainHermite (const float* y, int32 n, float x)
{
	const float c2 = float (double (y[0]) - 2.5 * y[n] + 2.0 * y[2 * n] - 0.5 * y[3 * n]);
	const float c3 = float (0.5 * (double (y[3 * n]) - y[0]) + 1.5 * (double (y[n]) - y[2 * n]));
	return y[n] + x * (0.5f * (y[2 * n] - y[0]) + x * (c2 + x * c3));
}
float plainSpline (const float* s, int32 n, float fraction)
{
	const double y0 = s[0], y1 = s[n], y2 = s[2 * n], y3 = s[3 * n], y4 = s[4 * n], y5 = s[5 * n], x = fraction;
	return float (y2 + 0.04166666666 * x *
	                       (16 * (y3 - y1) + 2 * (y0 - y4) +
	                        x * ((16 * (y3 + y1) - y0 - 30 * y2 - y4) +
	                             x * ((66 * y3 - 70 * y2 - 33 * y4 + 39 * y1 + 7 * y5 - 9 * y0) +
	                                  x * ((126 * y2 - 124 * y3 + 61 * y4 - 64 * y1 - 12 * y5 + 13 * y0) +
	                                       x * (50 * (y3 - y2) + 25 * (y1 - y4) + 5 * (y5 - y0)))))));
}
/** The sinc formula as written: a sine per tap, the window from the kernel's table. */
float plainSinc (const float* y, int32 n, float x)
{
	const auto& sinc = static_cast<const KpResampleSinc&> (KpResampler::get (KpResampler::kSinc));
	constexpr float pi = 3.14159265358979f;
	auto term = [&] (float t) { return (std::fabs (t) <= 1e-8f ? 1.f : std::sin (pi * t) / (pi * t)) * sinc.window (t); };
	float sum = y[8 * n] * term (x);
	for (int32 j = 1; j <= 8; j++)
		sum += y[(8 + j) * n] * term (x - float (j)) + y[(8 - j) * n] * term (x + float (j));
	return sum;
}

// BM_Resample<Kernel>/<call> and BM_Resample<Kernel>Plain/<mono|stereo>;
// the plain formula a template argument, so that its loop takes it inline.
template <float (*plain) (const float*, int32, float)>
void registerResampleBenchmarks (const char* kernelName, int32 kind)
{
	const std::string name = std::string ("BM_Resample") + kernelName;
	auto row = [] (const std::string& rowName, auto run) {
		benchmark::RegisterBenchmark (rowName.c_str (), run)->Unit (benchmark::kMillisecond);
	};
	row (name + "/mono", [kind] (benchmark::State& s) { resampleBenchKernel (s, kind, ResampleCall::kMono); });
	row (name + "/stereo", [kind] (benchmark::State& s) { resampleBenchKernel (s, kind, ResampleCall::kStereo); });
	row (name + "/sample_by_sample",
	     [kind] (benchmark::State& s) { resampleBenchKernel (s, kind, ResampleCall::kSampleBySample); });
	auto formula = [] (const float* y, int32 n, float x) { return plain (y, n, x); };
	row (name + "Plain/mono", [formula] (benchmark::State& s) { resampleBenchPlain (s, 1, formula); });
	row (name + "Plain/stereo", [formula] (benchmark::State& s) { resampleBenchPlain (s, 2, formula); });
}

[[maybe_unused]] const bool theResampleBenchmarksRegistered = [] {
	registerResampleBenchmarks<plainNearest> ("Nearest", KpResampler::kNearest);
	registerResampleBenchmarks<plainLinear> ("Linear", KpResampler::kLinear);
	registerResampleBenchmarks<plainQuadratic> ("Quadratic", KpResampler::kQuadratic);
	// The cubic kernel evaluates the Hermite formula (its reference tap and
	// range differ): its plain loop is that formula's.
	registerResampleBenchmarks<plainHermite> ("Cubic", KpResampler::kCubic);
	registerResampleBenchmarks<plainHermite> ("Hermite", KpResampler::kHermite);
	registerResampleBenchmarks<plainSinc> ("Sinc", KpResampler::kSinc);
	registerResampleBenchmarks<plainSpline> ("Spline", KpResampler::kSpline);
	return true;
}();

} // namespace
