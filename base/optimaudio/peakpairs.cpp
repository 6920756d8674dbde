// Peak pairs of interleaved float frames. Audio thread: no allocation, no
// lock, no system call. Only the functions marked with a target attribute use
// AVX2, so no shared inline function is compiled with it.
#include "optimaudio/peakpairs.h"
#include "optimaudio/basemodule.h"
#include "optimaudio/processorinfo.h"

#if VD_OPTIMAUDIO_X86
#include <immintrin.h>
#endif

void raisePeakPairsGeneric (const float* samples, int32 frames, int32 channels, float* pairs)
{
	if (frames <= 0 || channels <= 0)
		return;
	for (int32 f = 0; f < frames; f++)
	{
		const float* frame = samples + int64 (f) * channels;
		for (int32 c = 0; c < channels; c++)
		{
			const float x = frame[c];
			if (x > 0.f)
				pairs[2 * c] = pairs[2 * c] < x ? x : pairs[2 * c];
			else if (pairs[2 * c + 1] < -x)
				pairs[2 * c + 1] = -x;
		}
	}
}

namespace {

// Merges one channel's maxima (zero or above, no NaN) into its pair: the
// maximum of a set of such values is the same in any grouping, so this gives
// the generic loop's bits.
inline void mergeInto (float* pair, float positive, float negative)
{
	if (pair[0] < positive)
		pair[0] = positive;
	if (pair[1] < negative)
		pair[1] = negative;
}

// Every sample with its channel's running maxima, without a branch on the
// sign: a sample above zero raises the positive side, the negated sample
// (above zero for samples below zero) the negative side; the other side sees
// a value at or below zero, which never raises a maximum that starts at zero,
// and the maximum answers its first operand for a NaN.
inline void scalarSteps (const float* samples, int64 first, int64 end, int32 channels, float* lanes)
{
	int32 c = int32 (first % channels);
	for (int64 k = first; k < end; k++)
	{
		const float x = samples[k];
		lanes[2 * c] = x > lanes[2 * c] ? x : lanes[2 * c];
		lanes[2 * c + 1] = -x > lanes[2 * c + 1] ? -x : lanes[2 * c + 1];
		if (++c == channels)
			c = 0;
	}
}

#if VD_OPTIMAUDIO_X86

// The vector bodies: lane j holds channel j % channels (the channel count
// divides the lanes), four vectors of each side per step; max answers its
// second operand for a NaN and for two zeros, so the lanes, starting at +0,
// keep +0 for -0 and NaN. Each answers the samples it took (whole vectors).
// One text serves both widths, written once for a vector type and its
// operations.
#define VD_PEAK_LANE_STEPS(Vec, lanes, set1, zero, loadu, storeu, max, flip) \
	const Vec sign = set1 (-0.f); \
	Vec p0 = zero (), p1 = p0, p2 = p0, p3 = p0, n0 = p0, n1 = p0, n2 = p0, n3 = p0; \
	int64 i = 0; \
	for (; i + 4 * (lanes) <= count; i += 4 * (lanes)) \
	{ \
		const Vec a = loadu (samples + i), b = loadu (samples + i + (lanes)); \
		const Vec c = loadu (samples + i + 2 * (lanes)), d = loadu (samples + i + 3 * (lanes)); \
		p0 = max (a, p0); \
		p1 = max (b, p1); \
		p2 = max (c, p2); \
		p3 = max (d, p3); \
		n0 = max (flip (a, sign), n0); \
		n1 = max (flip (b, sign), n1); \
		n2 = max (flip (c, sign), n2); \
		n3 = max (flip (d, sign), n3); \
	} \
	for (; i + (lanes) <= count; i += (lanes)) \
	{ \
		const Vec a = loadu (samples + i); \
		p0 = max (a, p0); \
		n0 = max (flip (a, sign), n0); \
	} \
	storeu (positive, max (max (p0, p1), max (p2, p3))); \
	storeu (negative, max (max (n0, n1), max (n2, n3))); \
	return i;

__attribute__ ((target ("avx2"))) int64 peakLanesAvx2 (const float* samples, int64 count, float* positive,
                                                       float* negative)
{
	VD_PEAK_LANE_STEPS (__m256, 8, _mm256_set1_ps, _mm256_setzero_ps, _mm256_loadu_ps, _mm256_storeu_ps,
	                    _mm256_max_ps, _mm256_xor_ps)
}

int64 peakLanesSse (const float* samples, int64 count, float* positive, float* negative)
{
	VD_PEAK_LANE_STEPS (__m128, 4, _mm_set1_ps, _mm_setzero_ps, _mm_loadu_ps, _mm_storeu_ps, _mm_max_ps, _mm_xor_ps)
}

#undef VD_PEAK_LANE_STEPS

const bool kAvx2 = processorHasAvx2 ();

#endif

} // namespace

void raisePeakPairs (const float* samples, int32 frames, int32 channels, float* pairs)
{
	if (frames <= 0 || channels <= 0)
		return;
	const int64 count = int64 (frames) * channels;
	// Per channel the running maxima of the samples not taken by vectors.
	constexpr int32 kFew = 8;
	float few[2 * kFew];
	float* lanes = channels <= kFew ? few : pairs;
	if (channels <= kFew)
		for (int32 k = 0; k < 2 * channels; k++)
			few[k] = 0.f;
	int64 taken = 0;
#if VD_OPTIMAUDIO_X86
	const int32 width = kAvx2 ? 8 : 4;
	if (width % channels == 0)
	{
		float positive[8] = {}, negative[8] = {};
		taken = kAvx2 ? peakLanesAvx2 (samples, count, positive, negative)
		              : peakLanesSse (samples, count, positive, negative);
		for (int32 j = 0; j < width; j++)
		{
			const int32 c = j % channels;
			few[2 * c] = positive[j] > few[2 * c] ? positive[j] : few[2 * c];
			few[2 * c + 1] = negative[j] > few[2 * c + 1] ? negative[j] : few[2 * c + 1];
		}
	}
#endif
	// Vectors take whole frames, so the rest starts at channel 0.
	scalarSteps (samples, taken, count, channels, lanes);
	if (lanes == few)
		for (int32 c = 0; c < channels; c++)
			mergeInto (pairs + 2 * c, few[2 * c], few[2 * c + 1]);
}
