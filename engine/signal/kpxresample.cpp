/*
 * Holds the one instance of each kernel and the arithmetic of the sinc kernel. At start-up reset
 * fills the sinc tables; from then on run derives one set of sines and cosines per block from its
 * step, 17 weights per output frame, and applies those weights to each channel. interpolateFrame
 * takes the same path for a single frame, but its cutoff comes from the ratio that the last block
 * call or setRatio stored. Callers share that ratio, so a single-frame result depends on what ran
 * before it.
 */
#include "engine/signal/kpxresample.h"

#include <algorithm>
#include <cmath>

namespace {

// Chebyshev coefficients of exp(-x) I0(x): on [0, 8] in (x/2 - 2), and of
// exp(-x) sqrt(x) I0(x) above 8 in (32/x - 2).
constexpr float kResampleI0Low[30] = {
    -4.41534164647933937950e-18f, 3.33079451882223809783e-17f, -2.43127984654795469359e-16f,
    1.71539128555513303061e-15f,  -1.16853328779934516808e-14f, 7.67618549860493561688e-14f,
    -4.85644678311192946090e-13f, 2.95505266312963983461e-12f,  -1.72682629144155570723e-11f,
    9.67580903537323691224e-11f,  -5.18979560163526290666e-10f, 2.65982372468238665035e-9f,
    -1.30002500998624804212e-8f,  6.04699502254191894932e-8f,   -2.67079385394061173391e-7f,
    1.11738753912010371815e-6f,   -4.41673835845875056359e-6f,  1.64484480707288970893e-5f,
    -5.75419501008210370398e-5f,  1.88502885095841655729e-4f,   -5.76375574538582365885e-4f,
    1.63947561694133579842e-3f,   -4.32430999505057594430e-3f,  1.05464603945949983183e-2f,
    -2.37374148058994688156e-2f,  4.93052842396707084878e-2f,   -9.49010970480476444210e-2f,
    1.71620901522208775349e-1f,   -3.04682672343198398683e-1f,  6.76795274409476084995e-1f};
constexpr float kResampleI0High[25] = {
    -7.23318048787475395456e-18f, -4.83050448594418207126e-18f, 4.46562142029675999901e-17f,
    3.46122286769746109310e-17f,  -2.82762398051658348494e-16f, -3.42548561967721913462e-16f,
    1.77256013305652638360e-15f,  3.81168066935262242075e-15f,  -9.55484669882830764870e-15f,
    -4.15056934728722208663e-14f, 1.54008621752140982691e-14f,  3.85277838274214270114e-13f,
    7.18012445138366623367e-13f,  -1.79417853150680611778e-12f, -1.32158118404477131188e-11f,
    -3.14991652796324136454e-11f, 1.18891471078464383424e-11f,  4.94060238822496958910e-10f,
    3.39623202570838634515e-9f,   2.26666899049817806459e-8f,   2.04891858946906374183e-7f,
    2.89137052083475648297e-6f,   6.88975834691682398426e-5f,   3.36911647825569408990e-3f,
    8.04490411014108831608e-1f};

// Clenshaw's recurrence, with the coefficients from the highest order down to order 0. x is twice
// the usual Chebyshev argument and so must lie in -2 to 2, which spares a factor of 2 in each
// step.
template <size_t N>
float resampleChebyshev (float x, const float (&c)[N])
{
	float b0 = c[0], b1 = 0.f, b2 = 0.f;
	for (size_t i = 1; i < N; i++)
	{
		b2 = b1;
		b1 = b0;
		b0 = x * b1 - b2 + c[i];
	}
	// Taking half the difference gives the order 0 coefficient, the last in the array, its
	// conventional half weight.
	return 0.5f * (b0 - b2);
}

// Constant-initialised: no guard on first use from an audio thread.
constinit const KpResampleNearestNeighbor<float> theNearest;
constinit const KpResampleLinear<float> theLinear;
constinit const KpResampleQuadratic<float> theQuadratic;
constinit const KpResampleCubic<float> theCubic;
constinit const KpResampleHermite<float> theHermite;
// Not const like its neighbours, because reset writes the tables into it in place.
constinit KpResampleSinc theSinc;
constinit const KpResampleSpline<float> theSpline;

// The position in this array is the kind, so the order must match the constants in KpResampler and
// the kind each constructor passes on.
constinit const KpIResampleStrategy<float>* const theKernels[KpResampler::kKernelCount] = {
    &theNearest, &theLinear, &theQuadratic, &theCubic, &theHermite, &theSinc, &theSpline};

// The sinc kernel's tables are built while the program starts, before any
// audio thread can ask for it.
[[maybe_unused]] const bool theSincTablesBuilt = (KpResampler::reset (), true);

} // namespace

const KpIResampleStrategy<float>& KpResampler::get (int32 kind)
{
	if (kind < 0 || kind >= kKernelCount)
		return theQuadratic;
	return *theKernels[kind];
}

void KpResampler::reset ()
{
	// A second build would rewrite tables that a running block may be reading, so a finished set
	// is kept.
	if (!theSinc.hasTables ())
		theSinc.buildTables ();
}

//------------------------------------------------------------------------
float KpResampleSinc::besselI0 (float x)
{
	// I0 is an even function, so the sign can be dropped. Both expansions leave out the factor exp
	// (x), which is multiplied back in; buildTables passes at most 8 and stays on the first one.
	x = std::fabs (x);
	if (x <= 8.f)
		return std::exp (x) * resampleChebyshev (x / 2.f - 2.f, kResampleI0Low);
	return std::exp (x) * resampleChebyshev (32.f / x - 2.f, kResampleI0High) / std::sqrt (x);
}

void KpResampleSinc::buildTables ()
{
	// Start-up (main thread): values at the distances j * 9/512, j up to one
	// past the last entry, then the pairs of value and difference.
	const float beta = 8.f;
	const float i0Beta = besselI0 (beta);
	pi = float (std::acos (-1.0));
	// The 514 stored pairs each need the value after their own, hence 515 values here.
	float win[kResolution + 3], sinc[kResolution + 3], windowed[kResolution + 3];
	for (int32 j = 0; j < kResolution + 3; j++)
	{
		const float d = float (j) * tableStep;
		const float ratioInWindow = d / float (kHalfWidth);
		// Distances run on to 514 * 9/512 = 9.04, where the root would get a negative argument;
		// from 8 on the window is set to 0 instead.
		win[j] = d >= float (kHalfWidth) ? 0.f : besselI0 (beta * std::sqrt (1.f - ratioInWindow * ratioInWindow)) / i0Beta;
		// The limit at 0 is 1; the division would give 0 / 0 there.
		sinc[j] = std::fabs (d) <= 1e-8f ? 1.f : std::sin (pi * d) / (pi * d);
		windowed[j] = d >= float (kHalfWidth) ? 0.f : win[j] * sinc[j];
	}
	for (int32 j = 0; j < kResolution + 2; j++)
	{
		windowTable[2 * j] = win[j];
		windowTable[2 * j + 1] = win[j + 1] - win[j];
		plainSinc[2 * j] = sinc[j];
		plainSinc[2 * j + 1] = sinc[j + 1] - sinc[j];
		windowedSinc[2 * j] = windowed[j];
		windowedSinc[2 * j + 1] = windowed[j + 1] - windowed[j];
	}
	// Set after the last table entry, since interpolateFrame and run write zeros for as long as it
	// is false.
	built = true;
}

float KpResampleSinc::window (float distance) const
{
	// Any thread: reads the table only.
	// From 8 taps on the window is 0 (the table's last entry below 8 would
	// otherwise reach a little past it).
	if (std::fabs (distance) >= float (kHalfWidth))
		return 0.f;
	// Distance 4 gives 4 * 512/9 = 227.56: entry 227 plus 0.56 of its difference to entry 228.
	// Distances below 8 stay at or under entry 455.
	const float position = std::fabs (distance) * inverseStep;
	const int32 index = int32 (position);
	const float fraction = position - float (index);
	return windowTable[2 * index] + fraction * windowTable[2 * index + 1];
}

void KpResampleSinc::angles (float cutoff, float* sines, float* cosines) const
{
	// These values depend on the cutoff alone, so one call serves a whole block. The centre tap
	// needs no entry, as weights handles it separately.
	for (int32 j = 1; j <= kHalfWidth; j++)
	{
		sines[j] = std::sin (pi * cutoff * float (j));
		cosines[j] = std::cos (pi * cutoff * float (j));
	}
}

void KpResampleSinc::weights (float x, float cutoff, const float* sines, const float* cosines, float* w) const
{
	// sin (pi a (x -/+ j)) by the angle sums of sin (pi a x) and sin (pi a j)
	// (the latter made once per block): two sine evaluations per output.
	const float theta = pi * x * cutoff;
	// With x = 0.25, cutoff 1 and j = 1, s0 is 0.707, the cosine -1 and the sine 0. Before
	// windowing, tap 9 gets -0.707 / (pi * -0.75) = 0.30 and tap 7 gets -0.707 / (pi * 1.25) =
	// -0.18.
	const float s0 = std::sin (theta), c0 = std::cos (theta);
	auto term = [&] (float t, float sine) { return std::fabs (t) <= 1e-8f ? 1.f : sine / (pi * t); };
	w[kHalfWidth] = term (x, s0) * window (x);
	for (int32 j = 1; j <= kHalfWidth; j++)
	{
		const float after = x - float (j);  // tap 8 + j
		// For j = 8 this is at least 8, so tap 0 weighs 0 at every fraction from 0 on; the sums
		// still read it, so the source must contain it.
		const float before = x + float (j); // tap 8 - j
		w[kHalfWidth + j] = term (after, s0 * cosines[j] - c0 * sines[j]) * window (after);
		w[kHalfWidth - j] = term (before, s0 * cosines[j] + c0 * sines[j]) * window (before);
	}
}

float KpResampleSinc::interpolate (const float* y, float x) const
{
	float out = 0.f;
	interpolateFrame (y, &out, 1, x);
	return out;
}

void KpResampleSinc::interpolateStereo (const float* y, float* out, float x) const
{
	interpolateFrame (y, out, 2, x);
}

void KpResampleSinc::interpolateFrame (const float* y, float* out, int32 n, float x) const
{
	if (!built)
	{
		for (int32 c = 0; c < n; c++)
			out[c] = 0.f;
		return;
	}
	// Ratio 2 gives cutoff 0.5, while ratio 0.5 would give 2 and is held at 1: slow playback needs
	// no extra filtering.
	const float cutoff = std::min (1.f, 1.f / getRatio ());
	float sines[kHalfWidth + 1], cosines[kHalfWidth + 1], w[2 * kHalfWidth + 1];
	angles (cutoff, sines, cosines);
	weights (x, cutoff, sines, cosines, w);
	for (int32 c = 0; c < n; c++)
	{
		float sum = 0.f;
		for (int32 k = 0; k < 2 * kHalfWidth + 1; k++)
			sum += y[c + k * n] * w[k];
		out[c] = sum;
	}
}

void KpResampleSinc::run (const float* source, float* destination, int32 n, int32 count, float x, float s) const
{
	// The step as the ratio: a step above 1 lowers the cutoff to the new
	// Nyquist frequency. The weights are made once per output frame.
	setRatio (s);
	if (n < 1)
		return;
	// Tested ahead of the tables, so a plain copy works even before they are built. The copy
	// starts at tap 8 to line up with the interpolated output.
	if (x == 0.f && s == 1.f)
	{
		const float* from = source + int64 (n) * reference;
		for (int64 v = 0; v < int64 (n) * count; v++)
			destination[v] = from[v];
		return;
	}
	if (!built)
	{
		for (int64 v = 0; v < int64 (n) * count; v++)
			destination[v] = 0.f;
		return;
	}
	const float cutoff = std::min (1.f, 1.f / s);
	float sines[kHalfWidth + 1], cosines[kHalfWidth + 1], w[2 * kHalfWidth + 1];
	angles (cutoff, sines, cosines);
	// Counts floats rather than frames, so it grows by n per source frame. Each output reads 17
	// frames from here, up to 16 frames past the current one.
	int64 i = 0;
	for (int32 o = 0; o < count; o++, destination += n)
	{
		weights (x, cutoff, sines, cosines, w);
		for (int32 c = 0; c < n; c++)
		{
			const float* y = source + i + c;
			float sum = 0.f;
			for (int32 k = 0; k < 2 * kHalfWidth + 1; k++)
				sum += y[k * n] * w[k];
			destination[c] = sum;
		}
		x += s;
		// A step above 1 can pass several frames at once: x = 0.5 with s = 1.75 gives 2.25, so the
		// loop runs twice, leaving x at 0.25 and i advanced by 2 * n.
		while (x >= 1.f)
		{
			x -= 1.f;
			i += n;
		}
	}
}

void KpResampleSinc::resampleMono (const float* source, float* destination, int32 count, float x, float s) const
{
	run (source, destination, 1, count, x, s);
}

void KpResampleSinc::resampleStereo (const float* source, float* destination, int32 count, float x, float s) const
{
	run (source, destination, 2, count, x, s);
}

void KpResampleSinc::resampleFrames (const float* source, float* destination, int32 n, int32 count, float x,
                                     float s) const
{
	run (source, destination, n, count, x, s);
}
