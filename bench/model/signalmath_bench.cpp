// The transforms, filters, envelope followers and curves of model/math next
// to what a user would pick instead, in one run:
// - the three transforms at 1,024 and 65,536 points against FFTW on the same
//   input (real to half-complex for the FFTs, its Hartley transform for ours),
//   against a plain recursive radix-2 FFT, and (1,024 only) a plain loop DFT;
// - an 8-band biquad bank and the envelope followers over 10 s of 48 kHz
//   audio against a plain direct-form loop;
// - one million spline and power-curve evaluations at rising positions
//   against a plain loop (binary search and the cubic; std::pow).
// After the run, model_bench (its main is here) prints each row's ratio:
// our CPU time over the reference's (the median of repetitions when they
// are asked for; below 1 ours is faster), with the goal and the headroom
// where there is one.
#include "bench/ratioreporter.h"
#include "core/iptr.h"
#include "model/math/eqresponsecurve.h"
#include "model/math/menvelopefollower.h"
#include "model/math/mfftalgorithms.h"
#include "model/math/minterpolator.h"
#include "model/math/mspline.h"
#include "model/math/sparseiirfilter.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

std::vector<float> benchSignal (size_t n)
{
	std::mt19937 random (1);
	std::uniform_real_distribution<float> uniform (-1, 1);
	std::vector<float> x (n);
	for (float& v : x)
		v = uniform (random);
	return x;
}

// ---- transforms ----

template <class Algorithm> void BM_Transform (benchmark::State& state)
{
	const int32 n = int32 (state.range (0));
	const std::vector<float> input = benchSignal (size_t (n));
	// The block each round's input is copied into comes from FFTW's
	// allocator, as FFTW's own does below, so that both sides pay the same
	// copy: copied into a vector 64 bytes past the input's offset in its
	// page, the C library's copy of 65,536 points took some 90 us more on
	// this machine (an Epyc), half our transform's time.
	float* data = fftwf_alloc_real (size_t (n));
	// Made for its size, as an analyser of a fixed size makes it.
	Algorithm algorithm (n);
	for (auto _ : state)
	{
		std::copy (input.begin (), input.end (), data);
		algorithm.transform (true, data, data, n);
		benchmark::DoNotOptimize (data);
	}
	fftwf_free (data);
}
BENCHMARK_TEMPLATE (BM_Transform, PFfcAlgorithm)->Arg (1024)->Arg (65536);
BENCHMARK_TEMPLATE (BM_Transform, PFftRiscAlgorithm)->Arg (1024)->Arg (65536);
BENCHMARK_TEMPLATE (BM_Transform, PFhtAlgorithm)->Arg (1024)->Arg (65536);

void BM_FftwRealForward (benchmark::State& state)
{
	const int n = int (state.range (0));
	const std::vector<float> input = benchSignal (size_t (n));
	float* in = fftwf_alloc_real (size_t (n));
	fftwf_complex* out = fftwf_alloc_complex (size_t (n / 2 + 1));
	fftwf_plan plan = fftwf_plan_dft_r2c_1d (n, in, out, FFTW_MEASURE);
	for (auto _ : state)
	{
		std::copy (input.begin (), input.end (), in);
		fftwf_execute (plan);
		benchmark::DoNotOptimize (out);
	}
	fftwf_destroy_plan (plan);
	fftwf_free (in);
	fftwf_free (out);
}
BENCHMARK (BM_FftwRealForward)->Arg (1024)->Arg (65536);

void BM_FftwHartley (benchmark::State& state)
{
	const int n = int (state.range (0));
	const std::vector<float> input = benchSignal (size_t (n));
	float* in = fftwf_alloc_real (size_t (n));
	float* out = fftwf_alloc_real (size_t (n));
	fftwf_plan plan = fftwf_plan_r2r_1d (n, in, out, FFTW_DHT, FFTW_MEASURE);
	for (auto _ : state)
	{
		std::copy (input.begin (), input.end (), in);
		fftwf_execute (plan);
		benchmark::DoNotOptimize (out);
	}
	fftwf_destroy_plan (plan);
	fftwf_free (in);
	fftwf_free (out);
}
BENCHMARK (BM_FftwHartley)->Arg (1024)->Arg (65536);

using BenchComplex = std::complex<float>;

// The textbook recursive radix-2 FFT (even and odd halves, then the
// butterflies), as a user would write it without tables.
void plainRecursiveFft (BenchComplex* x, BenchComplex* scratch, size_t n)
{
	if (n == 1)
		return;
	const size_t h = n / 2;
	for (size_t i = 0; i < h; i++)
	{
		scratch[i] = x[2 * i];
		scratch[i + h] = x[2 * i + 1];
	}
	std::copy (scratch, scratch + n, x);
	plainRecursiveFft (x, scratch, h);
	plainRecursiveFft (x + h, scratch, h);
	for (size_t k = 0; k < h; k++)
	{
		const BenchComplex t = std::polar (1.f, float (-2 * std::numbers::pi * double (k) / double (n))) * x[k + h];
		x[k + h] = x[k] - t;
		x[k] += t;
	}
}

void BM_PlainRecursiveRadix2 (benchmark::State& state)
{
	const size_t n = size_t (state.range (0));
	const std::vector<float> input = benchSignal (n);
	std::vector<BenchComplex> data (n), scratch (n);
	for (auto _ : state)
	{
		for (size_t i = 0; i < n; i++)
			data[i] = input[i];
		plainRecursiveFft (data.data (), scratch.data (), n);
		benchmark::DoNotOptimize (data.data ());
	}
}
BENCHMARK (BM_PlainRecursiveRadix2)->Arg (1024)->Arg (65536);

void BM_PlainLoopDft (benchmark::State& state)
{
	const size_t n = size_t (state.range (0));
	const std::vector<float> input = benchSignal (n);
	std::vector<float> cosine (n), sine (n);
	for (size_t i = 0; i < n; i++)
	{
		cosine[i] = float (std::cos (2 * std::numbers::pi * double (i) / double (n)));
		sine[i] = float (std::sin (2 * std::numbers::pi * double (i) / double (n)));
	}
	std::vector<float> out (n + 2);
	for (auto _ : state)
	{
		for (size_t k = 0; k <= n / 2; k++)
		{
			float re = 0, im = 0;
			for (size_t j = 0; j < n; j++)
			{
				const size_t t = (j * k) % n;
				re += input[j] * cosine[t];
				im -= input[j] * sine[t];
			}
			out[2 * k] = re;
			out[2 * k + 1] = im;
		}
		benchmark::DoNotOptimize (out.data ());
	}
}
BENCHMARK (BM_PlainLoopDft)->Arg (1024);

// ---- filters over 10 s of 48 kHz ----

constexpr int32 kBenchRate = 48000;
constexpr size_t kTenSeconds = size_t (10) * kBenchRate;
constexpr int32 kBands = 8;

struct BenchBiquads
{
	double a[kBands][3];
	double b[kBands][3];

	BenchBiquads ()
	{
		const float frequencies[kBands] = {60, 150, 400, 1000, 2500, 5000, 9000, 15000};
		for (int32 i = 0; i < kBands; i++)
		{
			EqResponseCurve band;
			band.setSampleRate (kBenchRate);
			band.setBand (9 + i % 6, frequencies[i], (i % 2 ? 6.f : -4.f), 0.4f);
			for (int32 k = 0; k < 3; k++)
			{
				a[i][k] = band.getDenominator ()[size_t (k)];
				b[i][k] = band.getNumerator ()[size_t (k)];
			}
		}
	}
};

/** The bank's outputs summed by the caller every sample: process then
 * takeOutputs (state 0), or both in one call, processAndTakeOutputs (1). */
void BM_SparseIirBank8 (benchmark::State& state)
{
	const bool fused = state.range (0) == 1;
	const std::vector<float> input = benchSignal (kTenSeconds);
	BenchBiquads design;
	const double* as[kBands];
	const double* bs[kBands];
	for (int32 i = 0; i < kBands; i++)
	{
		as[i] = design.a[i];
		bs[i] = design.b[i];
	}
	SparseIirFilterBank bank;
	bank.init (kBands, 2, as, bs);
	double outputs[kBands];
	for (auto _ : state)
	{
		double sum = 0;
		if (fused)
			for (float x : input)
			{
				bank.processAndTakeOutputs (x, outputs);
				for (double y : outputs)
					sum += y;
			}
		else
			for (float x : input)
			{
				bank.process (x);
				bank.takeOutputs (outputs);
				for (double y : outputs)
					sum += y;
			}
		// A copy escapes, not the accumulator: an escaped one stays in
		// memory across every call the loop makes.
		double total = sum;
		benchmark::DoNotOptimize (total);
	}
}
BENCHMARK (BM_SparseIirBank8)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_PlainDirectFormBank8 (benchmark::State& state)
{
	const std::vector<float> input = benchSignal (kTenSeconds);
	BenchBiquads design;
	for (auto _ : state)
	{
		double x1[kBands] = {}, x2[kBands] = {}, y1[kBands] = {}, y2[kBands] = {};
		double sum = 0;
		for (float x : input)
		{
			for (int32 i = 0; i < kBands; i++)
			{
				const double y = design.b[i][0] * x + design.b[i][1] * x1[i] + design.b[i][2] * x2[i] -
				                 design.a[i][1] * y1[i] - design.a[i][2] * y2[i];
				x2[i] = x1[i];
				x1[i] = x;
				y2[i] = y1[i];
				y1[i] = y;
				sum += y;
			}
		}
		double total = sum;
		benchmark::DoNotOptimize (total);
	}
}
BENCHMARK (BM_PlainDirectFormBank8)->Unit (benchmark::kMillisecond);

template <class Follower> void BM_EnvelopeFollower (benchmark::State& state)
{
	const std::vector<float> input = benchSignal (kTenSeconds);
	Follower follower;
	follower.setTimes (480, 48000);
	for (auto _ : state)
	{
		for (float x : input)
			follower.process (x);
		benchmark::DoNotOptimize (follower.envelope);
	}
}
BENCHMARK_TEMPLATE (BM_EnvelopeFollower, MAbsEnvelopeFollower)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_EnvelopeFollower, MRmsEnvelopeFollower)->Unit (benchmark::kMillisecond);

template <bool kSquare> void BM_PlainEnvelopeLoop (benchmark::State& state)
{
	const std::vector<float> input = benchSignal (kTenSeconds);
	const float attack = float (std::exp (std::log (0.01) / 480)), release = float (std::exp (std::log (0.01) / 48000));
	float envelope = 0;
	for (auto _ : state)
	{
		for (float x : input)
		{
			const float v = kSquare ? x * x : std::fabs (x);
			const float c = v > envelope ? attack : release;
			envelope = (envelope - v) * c + v;
		}
		benchmark::DoNotOptimize (envelope);
	}
}
BENCHMARK_TEMPLATE (BM_PlainEnvelopeLoop, false)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_PlainEnvelopeLoop, true)->Unit (benchmark::kMillisecond);

// ---- curves: a million evaluations at rising positions ----

constexpr int32 kEvaluations = 1000000;
constexpr int32 kSplinePoints = 200;

IPtr<MSpline> benchSpline ()
{
	auto spline = adoptPtr (new MSpline);
	for (int32 i = 0; i < kSplinePoints; i++)
		spline->addPoint (MPoint (i, std::sin (i * 0.1)));
	spline->setRange (0, kSplinePoints - 1, -1, 1);
	spline->recalculate ();
	return spline;
}

void BM_SplineEvaluate (benchmark::State& state)
{
	IPtr<MSpline> spline = benchSpline ();
	const double step = double (kSplinePoints - 1) / kEvaluations;
	for (auto _ : state)
	{
		double sum = 0;
		for (int32 i = 0; i < kEvaluations; i++)
			sum += spline->evaluate (i * step);
		benchmark::DoNotOptimize (sum);
	}
}
BENCHMARK (BM_SplineEvaluate)->Unit (benchmark::kMillisecond);

void BM_PlainSplineLoop (benchmark::State& state)
{
	IPtr<MSpline> spline = benchSpline ();
	std::vector<double> xs, a, b, c, d;
	for (int32 i = 0; i < spline->getSegmentCount (); i++)
	{
		xs.push_back (spline->getPoint (i).x);
		a.push_back (spline->coefficientA (i));
		b.push_back (spline->coefficientB (i));
		c.push_back (spline->coefficientC (i));
		d.push_back (spline->coefficientD (i));
	}
	const double step = double (kSplinePoints - 1) / kEvaluations;
	for (auto _ : state)
	{
		double sum = 0;
		for (int32 i = 0; i < kEvaluations; i++)
		{
			const double x = i * step;
			size_t s = size_t (std::upper_bound (xs.begin (), xs.end (), x) - xs.begin ());
			s = s == 0 ? 0 : std::min (s - 1, xs.size () - 1);
			const double t = x - xs[s];
			sum += ((a[s] * t + b[s]) * t + c[s]) * t + d[s];
		}
		benchmark::DoNotOptimize (sum);
	}
}
BENCHMARK (BM_PlainSplineLoop)->Unit (benchmark::kMillisecond);

void BM_PowerCurveEvaluate (benchmark::State& state)
{
	auto power = adoptPtr (new MPowerInterpolator);
	for (MPoint p : {MPoint (0, 0), MPoint (0.25, 0.5), MPoint (1, 1)})
		power->addPoint (p);
	power->recalculate ();
	for (auto _ : state)
	{
		double sum = 0;
		for (int32 i = 0; i < kEvaluations; i++)
			sum += power->evaluate (i * (1. / kEvaluations));
		benchmark::DoNotOptimize (sum);
	}
}
BENCHMARK (BM_PowerCurveEvaluate)->Unit (benchmark::kMillisecond);

void BM_PlainPowerLoop (benchmark::State& state)
{
	const double exponent = std::log (0.5) / std::log (0.25);
	for (auto _ : state)
	{
		double sum = 0;
		for (int32 i = 0; i < kEvaluations; i++)
			sum += std::pow (std::clamp (i * (1. / kEvaluations), 0., 1.), exponent);
		benchmark::DoNotOptimize (sum);
	}
}
BENCHMARK (BM_PlainPowerLoop)->Unit (benchmark::kMillisecond);

// The rows model_bench prints after its run (a row whose benchmarks were
// not run is left out).
const std::vector<GoalRatio> kSignalMathRatios = {
    {"real FFT, 1,024 points / FFTW's real transform", "BM_Transform<PFftRiscAlgorithm>/1024",
     "BM_FftwRealForward/1024", 1.5},
    {"real FFT, 65,536 points / FFTW's real transform", "BM_Transform<PFftRiscAlgorithm>/65536",
     "BM_FftwRealForward/65536", 1.5},
    {"half-length FFT, 1,024 points / FFTW's real transform", "BM_Transform<PFfcAlgorithm>/1024",
     "BM_FftwRealForward/1024", 1.5},
    {"half-length FFT, 65,536 points / FFTW's real transform", "BM_Transform<PFfcAlgorithm>/65536",
     "BM_FftwRealForward/65536", 1.5},
    {"Hartley, 1,024 points / FFTW's Hartley transform", "BM_Transform<PFhtAlgorithm>/1024", "BM_FftwHartley/1024",
     1.5},
    {"Hartley, 65,536 points / FFTW's Hartley transform", "BM_Transform<PFhtAlgorithm>/65536", "BM_FftwHartley/65536",
     1.5},
    {"real FFT, 65,536 points / plain recursive radix-2", "BM_Transform<PFftRiscAlgorithm>/65536",
     "BM_PlainRecursiveRadix2/65536", 0},
    {"8-band biquad bank, 10 s / plain direct-form loop (processAndTakeOutputs)", "BM_SparseIirBank8/1",
     "BM_PlainDirectFormBank8", 1.2},
    {"8-band biquad bank, 10 s / plain direct-form loop (process, takeOutputs)", "BM_SparseIirBank8/0",
     "BM_PlainDirectFormBank8", 0},
    {"peak envelope follower, 10 s / plain loop", "BM_EnvelopeFollower<MAbsEnvelopeFollower>",
     "BM_PlainEnvelopeLoop<false>", 0},
    {"RMS envelope follower, 10 s / plain loop", "BM_EnvelopeFollower<MRmsEnvelopeFollower>",
     "BM_PlainEnvelopeLoop<true>", 0},
    {"spline, a million evaluations / plain binary search", "BM_SplineEvaluate", "BM_PlainSplineLoop", 0},
    {"power curve, a million evaluations / plain std::pow", "BM_PowerCurveEvaluate", "BM_PlainPowerLoop", 0},
    // musicaltime_bench.cpp: time inserted over the marker, tempo and
    // signature tracks, committed and undone (all three: 10,000 markers,
    // 1,000 tempo and 1,000 signature changes; then each track alone).
    {"insert time, all three tracks / sorted arrays by hand", "insertTimeOverTheMusicalTracks/0",
     "shiftSortedArraysByHand/0", 3},
    {"insert time, all three tracks / sorted records by hand", "insertTimeOverTheMusicalTracks/0",
     "shiftSortedRecordsByHand", 0},
    {"insert time, all three tracks / the model's events walked by hand", "insertTimeOverTheMusicalTracks/0",
     "shiftModelEventsByHand", 0},
    {"the model's events walked by hand / sorted arrays by hand", "shiftModelEventsByHand",
     "shiftSortedArraysByHand/0", 0},
    {"insert time, 10,000 markers alone / their array by hand", "insertTimeOverTheMusicalTracks/1",
     "shiftSortedArraysByHand/1", 3},
    {"insert time, 1,000 tempo changes alone / their array by hand", "insertTimeOverTheMusicalTracks/2",
     "shiftSortedArraysByHand/2", 3},
    {"insert time, 1,000 signatures alone / their array by hand", "insertTimeOverTheMusicalTracks/3",
     "shiftSortedArraysByHand/3", 3},
    // What the edit costs itself: every track holding only its first event.
    {"insert time, first events alone / all three arrays by hand", "insertTimeOverTheMusicalTracks/4",
     "shiftSortedArraysByHand/0", 0},
    // The floor of the published tables: both made anew by hand after do
    // and after undo, against the arrays and against the model's insert.
    {"both tables made anew by hand / their arrays by hand", "publishTablesByHand/0", "shiftSortedArraysByHand/0", 0},
    {"tempo map made anew by hand / its array by hand", "publishTablesByHand/2", "shiftSortedArraysByHand/2", 0},
    {"signature list made anew by hand / its array by hand", "publishTablesByHand/3", "shiftSortedArraysByHand/3", 0},
    {"insert time, 1,000 tempo changes alone / their map made anew by hand", "insertTimeOverTheMusicalTracks/2",
     "publishTablesByHand/2", 0},
    {"insert time, 1,000 signatures alone / their list made anew by hand", "insertTimeOverTheMusicalTracks/3",
     "publishTablesByHand/3", 0},
    // rootstore_bench.cpp: a project of 1,000 tracks and 100,000 events
    // through the archive against a plain length-prefixed encoding (the
    // memory ratio is BM_ProjectLoad's memory/plain).
    {"project save / plain encoding from the same model", "BM_ProjectSave", "BM_PlainSave", 2},
    {"project load / plain structures", "BM_ProjectLoad", "BM_PlainLoad", 5},
    {"project load / plain reader into the same model objects", "BM_ProjectLoad", "BM_PlainLoadModel", 0},
    {"plain reader into the same model objects / plain structures", "BM_PlainLoadModel", "BM_PlainLoad", 0},
    {"the events alone made and linked / plain structures", "BM_PlainMakeEvents", "BM_PlainLoad", 0},
    {"project load / the events alone made and linked", "BM_ProjectLoad", "BM_PlainMakeEvents", 0},
};

} // namespace

// model_bench's main: the run, then the signal math, musical time and
// project storage rows' ratios (the other files' rows print none).
int main (int argc, char** argv)
{
	return runBenchmarksWithRatios (argc, argv, kSignalMathRatios);
}
