// The seven interpolation kernels' block operation (resampleMono) over
// 1,000,000 output positions at a step of 0.7317, against a plain loop of
// each kernel's formula written out over the same line (the fraction and
// the source index stepped the same way), which a user would write instead.
//
// Ratio: kernel / plain loop of its formula (goal at most 1.2).
#include "engine/signal/kpxresample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32 kResampleBenchOutputs = 1000000;
constexpr float kResampleBenchStep = 0.7317f;
constexpr float kResampleBenchStart = 0.1f;

const std::vector<float>& resampleBenchLine ()
{
	static const std::vector<float> line = [] {
		std::vector<float> v (size_t (kResampleBenchOutputs * kResampleBenchStep) + 64);
		for (size_t i = 0; i < v.size (); i++)
			v[i] = float (std::sin (double (i) * 0.0137) * 0.5 + std::sin (double (i) * 0.71) * 0.2);
		return v;
	}();
	return line;
}

void resampleBenchKernel (benchmark::State& state, int32 kind)
{
	const KpIResampleStrategy<float>& kernel = KpResampler::get (kind);
	const std::vector<float>& line = resampleBenchLine ();
	std::vector<float> out (kResampleBenchOutputs);
	for (auto _ : state)
	{
		kernel.resampleMono (line.data (), out.data (), kResampleBenchOutputs, kResampleBenchStart, kResampleBenchStep);
		benchmark::DoNotOptimize (out.data ());
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (int64_t (state.iterations ()) * kResampleBenchOutputs);
}

/** The plain loop: the fraction stepped in floats, the formula inline. */
template <typename Formula>
void resampleBenchPlain (benchmark::State& state, Formula formula)
{
	const std::vector<float>& line = resampleBenchLine ();
	std::vector<float> out (kResampleBenchOutputs);
	for (auto _ : state)
	{
		const float* y = line.data ();
		float x = kResampleBenchStart;
		for (int32 o = 0; o < kResampleBenchOutputs; o++)
		{
			out[size_t (o)] = formula (y, x);
			x += kResampleBenchStep;
			while (x >= 1.f)
			{
				x -= 1.f;
				y++;
			}
		}
		benchmark::DoNotOptimize (out.data ());
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (int64_t (state.iterations ()) * kResampleBenchOutputs);
}

float plainNearest (const float* y, float) { return y[0]; }
float plainLinear (const float* y, float x) { return y[0] + (y[1] - y[0]) * x; }
float plainQuadratic (const float* y, float x)
{
	const float c = (x - 1.f) * 0.5f, d = x - 2.f;
	return c * d * y[0] + (c * y[2] - d * y[1]) * x;
}
float plainHermite (const float* y, float x)
{
	const float c2 = float (double (y[0]) - 2.5 * y[1] + 2.0 * y[2] - 0.5 * y[3]);
	const float c3 = float (0.5 * (double (y[3]) - y[0]) + 1.5 * (double (y[1]) - y[2]));
	return y[1] + x * (0.5f * (y[2] - y[0]) + x * (c2 + x * c3));
}
float plainSpline (const float* s, float fraction)
{
	const double y0 = s[0], y1 = s[1], y2 = s[2], y3 = s[3], y4 = s[4], y5 = s[5], x = fraction;
	return float (y2 + 0.04166666666 * x *
	                       (16 * (y3 - y1) + 2 * (y0 - y4) +
	                        x * ((16 * (y3 + y1) - y0 - 30 * y2 - y4) +
	                             x * ((66 * y3 - 70 * y2 - 33 * y4 + 39 * y1 + 7 * y5 - 9 * y0) +
	                                  x * ((126 * y2 - 124 * y3 + 61 * y4 - 64 * y1 - 12 * y5 + 13 * y0) +
	                                       x * (50 * (y3 - y2) + 25 * (y1 - y4) + 5 * (y5 - y0)))))));
}
/** The sinc formula as written: a sine per tap, the window from the kernel's table. */
float plainSinc (const float* y, float x)
{
	const auto& sinc = static_cast<const KpResampleSinc&> (KpResampler::get (KpResampler::kSinc));
	constexpr float pi = 3.14159265358979f;
	auto term = [&] (float t) { return (std::fabs (t) <= 1e-8f ? 1.f : std::sin (pi * t) / (pi * t)) * sinc.window (t); };
	float sum = y[8] * term (x);
	for (int32 j = 1; j <= 8; j++)
		sum += y[8 + j] * term (x - float (j)) + y[8 - j] * term (x + float (j));
	return sum;
}

void BM_ResampleNearest (benchmark::State& s) { resampleBenchKernel (s, KpResampler::kNearest); }
void BM_ResampleNearestPlain (benchmark::State& s) { resampleBenchPlain (s, [] (const float* y, float x) { return plainNearest (y, x); }); }
void BM_ResampleLinear (benchmark::State& s) { resampleBenchKernel (s, KpResampler::kLinear); }
void BM_ResampleLinearPlain (benchmark::State& s) { resampleBenchPlain (s, [] (const float* y, float x) { return plainLinear (y, x); }); }
void BM_ResampleQuadratic (benchmark::State& s) { resampleBenchKernel (s, KpResampler::kQuadratic); }
void BM_ResampleQuadraticPlain (benchmark::State& s) { resampleBenchPlain (s, [] (const float* y, float x) { return plainQuadratic (y, x); }); }
void BM_ResampleCubic (benchmark::State& s) { resampleBenchKernel (s, KpResampler::kCubic); }
// The cubic kernel evaluates the Hermite formula (its reference tap and
// range differ): its plain loop is that formula's, listed beside it.
void BM_ResampleCubicPlain (benchmark::State& s) { resampleBenchPlain (s, [] (const float* y, float x) { return plainHermite (y, x); }); }
void BM_ResampleHermite (benchmark::State& s) { resampleBenchKernel (s, KpResampler::kHermite); }
void BM_ResampleHermitePlain (benchmark::State& s) { resampleBenchPlain (s, [] (const float* y, float x) { return plainHermite (y, x); }); }
void BM_ResampleSinc (benchmark::State& s) { resampleBenchKernel (s, KpResampler::kSinc); }
void BM_ResampleSincPlain (benchmark::State& s) { resampleBenchPlain (s, [] (const float* y, float x) { return plainSinc (y, x); }); }
void BM_ResampleSpline (benchmark::State& s) { resampleBenchKernel (s, KpResampler::kSpline); }
void BM_ResampleSplinePlain (benchmark::State& s) { resampleBenchPlain (s, [] (const float* y, float x) { return plainSpline (y, x); }); }

} // namespace

BENCHMARK (BM_ResampleNearest)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleNearestPlain)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleLinear)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleLinearPlain)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleQuadratic)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleQuadraticPlain)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleCubic)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleCubicPlain)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleHermite)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleHermitePlain)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleSinc)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleSincPlain)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleSpline)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResampleSplinePlain)->Unit (benchmark::kMillisecond);
