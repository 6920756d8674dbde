// Four-lane vector audio primitives (SSE), with 8- and 16-lane bodies (AVX2,
// AVX-512) for adding scaled and scaling with a peak. Audio thread: no
// allocation, no lock, no system call. Unaligned loads and stores: callers may
// pass positions inside their buffers, and on aligned buffers they cost the
// same as aligned ones. Only the functions marked with a target attribute use
// AVX2 or AVX-512, so no shared inline function is compiled with them.
#include "optimaudio/optaudioprimitivesvariants.h"
#include "optimaudio/processorinfo.h"
#include "optimaudio/vectorlanes.h"

#if VD_OPTIMAUDIO_X86

#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace {

inline __m128 absolute (__m128 v)
{
	return _mm_andnot_ps (_mm_set1_ps (-0.f), v);
}

// The larger of a candidate magnitude and a running maximum; a NaN candidate
// leaves the maximum unchanged (max answers its second operand on a NaN).
inline __m128 keepLarger (__m128 candidate, __m128 maximum)
{
	return _mm_max_ps (candidate, maximum);
}

inline int32 vectorPart (int32 count)
{
	return count > 0 ? count & ~7 : 0;
}

// The alternating vector (+value, -value, +value, -value).
inline __m128 alternating (float value)
{
	return _mm_setr_ps (value, -value, value, -value);
}

// The wide bodies take the whole multiples of their unrolled step and of one
// vector; the caller finishes the last samples one by one. Each answers how
// many samples it took. One text serves both widths: the steps below are
// written once for a vector type and its operations.

// The products of four vectors of input from i: a, b, c and d.
#define VD_FOUR_PRODUCTS(Vec, lanes, loadu, mul) \
	const Vec a = mul (loadu (input + i), g); \
	const Vec b = mul (loadu (input + i + (lanes)), g); \
	const Vec c = mul (loadu (input + i + 2 * (lanes)), g); \
	const Vec d = mul (loadu (input + i + 3 * (lanes)), g);

// output += input * gain, four vectors per step, then one at a time.
#define VD_ADD_SCALED_STEPS(Vec, lanes, set1, loadu, storeu, mul, add) \
	const Vec g = set1 (gain); \
	int32 i = 0; \
	for (; i + 4 * (lanes) <= count; i += 4 * (lanes)) \
	{ \
		VD_FOUR_PRODUCTS (Vec, lanes, loadu, mul) \
		storeu (output + i, add (loadu (output + i), a)); \
		storeu (output + i + (lanes), add (loadu (output + i + (lanes)), b)); \
		storeu (output + i + 2 * (lanes), add (loadu (output + i + 2 * (lanes)), c)); \
		storeu (output + i + 3 * (lanes), add (loadu (output + i + 3 * (lanes)), d)); \
	} \
	for (; i + (lanes) <= count; i += (lanes)) \
		storeu (output + i, add (loadu (output + i), mul (loadu (input + i), g)));

// output = input * gain, the magnitudes' maximum kept in four vectors m0..m3
// that start from the incoming peak (so a NaN peak stays NaN and -0 stays -0
// until a magnitude above zero, as in the generic loop; a NaN product never
// counts: the maximum answers its second operand).
#define VD_SCALE_WITH_PEAK_STEPS(Vec, lanes, set1, loadu, storeu, mul, larger) \
	const Vec g = set1 (gain); \
	Vec m0 = set1 (*peak), m1 = m0, m2 = m0, m3 = m0; \
	int32 i = 0; \
	for (; i + 4 * (lanes) <= count; i += 4 * (lanes)) \
	{ \
		VD_FOUR_PRODUCTS (Vec, lanes, loadu, mul) \
		storeu (output + i, a); \
		storeu (output + i + (lanes), b); \
		storeu (output + i + 2 * (lanes), c); \
		storeu (output + i + 3 * (lanes), d); \
		m0 = larger (a, m0); \
		m1 = larger (b, m1); \
		m2 = larger (c, m2); \
		m3 = larger (d, m3); \
	} \
	for (; i + (lanes) <= count; i += (lanes)) \
	{ \
		const Vec a = mul (loadu (input + i), g); \
		storeu (output + i, a); \
		m0 = larger (a, m0); \
	}

__attribute__ ((target ("avx2"))) inline __m256 largerMagnitude256 (__m256 y, __m256 maximum)
{
	return _mm256_max_ps (_mm256_andnot_ps (_mm256_set1_ps (-0.f), y), maximum);
}

// The 512-bit operations go through their masked forms with all lanes taken
// where the unmasked ones read an undefined vector (which the compiler warns
// about).
__attribute__ ((target ("avx512f"))) inline __m512 max512 (__m512 a, __m512 b)
{
	return _mm512_mask_max_ps (b, static_cast<__mmask16> (0xFFFF), a, b);
}

__attribute__ ((target ("avx512f"))) inline __m512 largerMagnitude512 (__m512 y, __m512 maximum)
{
	const __m512i bits = _mm512_and_si512 (_mm512_castps_si512 (y), _mm512_set1_epi32 (0x7fffffff));
	return max512 (_mm512_castsi512_ps (bits), maximum);
}

// The largest of four vectors' lanes.
__attribute__ ((target ("avx2"))) inline float largest256 (__m256 m0, __m256 m1, __m256 m2, __m256 m3)
{
	const __m256 m = _mm256_max_ps (_mm256_max_ps (m0, m1), _mm256_max_ps (m2, m3));
	return largestLane (_mm_max_ps (_mm256_castps256_ps128 (m), _mm256_extractf128_ps (m, 1)));
}

__attribute__ ((target ("avx2"))) int32 addScaledAvx2 (int32 count, const float* input, float* output, float gain)
{
	VD_ADD_SCALED_STEPS (__m256, 8, _mm256_set1_ps, _mm256_loadu_ps, _mm256_storeu_ps, _mm256_mul_ps, _mm256_add_ps)
	return i;
}

__attribute__ ((target ("avx2"))) int32 scaleWithPeakAvx2 (int32 count, const float* input, float* output,
                                                           float* peak, float gain)
{
	VD_SCALE_WITH_PEAK_STEPS (__m256, 8, _mm256_set1_ps, _mm256_loadu_ps, _mm256_storeu_ps, _mm256_mul_ps,
	                          largerMagnitude256)
	*peak = largest256 (m0, m1, m2, m3);
	return i;
}

// The 512-bit bodies end with one 256-bit step where 8 samples or more remain.
__attribute__ ((target ("avx512f"))) int32 addScaledAvx512 (int32 count, const float* input, float* output,
                                                            float gain)
{
	VD_ADD_SCALED_STEPS (__m512, 16, _mm512_set1_ps, _mm512_loadu_ps, _mm512_storeu_ps, _mm512_mul_ps, _mm512_add_ps)
	if (i + 8 <= count)
	{
		_mm256_storeu_ps (output + i, _mm256_add_ps (_mm256_loadu_ps (output + i),
		                                             _mm256_mul_ps (_mm256_loadu_ps (input + i), _mm256_set1_ps (gain))));
		i += 8;
	}
	return i;
}

__attribute__ ((target ("avx512f"))) int32 scaleWithPeakAvx512 (int32 count, const float* input, float* output,
                                                               float* peak, float gain)
{
	VD_SCALE_WITH_PEAK_STEPS (__m512, 16, _mm512_set1_ps, _mm512_loadu_ps, _mm512_storeu_ps, _mm512_mul_ps,
	                          largerMagnitude512)
	const __m512d m = _mm512_castps_pd (max512 (max512 (m0, m1), max512 (m2, m3)));
	const __mmask8 all = 0xFF;
	const __m256 lower = _mm256_castpd_ps (_mm512_maskz_extractf64x4_pd (all, m, 0));
	__m256 upper = _mm256_castpd_ps (_mm512_maskz_extractf64x4_pd (all, m, 1));
	if (i + 8 <= count)
	{
		const __m256 a = _mm256_mul_ps (_mm256_loadu_ps (input + i), _mm256_set1_ps (gain));
		_mm256_storeu_ps (output + i, a);
		upper = largerMagnitude256 (a, upper);
		i += 8;
	}
	*peak = largest256 (lower, upper, lower, upper);
	return i;
}

// Whether a sample of the listed buffers is infinite or NaN: the samples'
// products with zero or-ed together (+0 or -0 for a finite sample, exact in
// every rounding mode; NaN for an infinity or a NaN), four vectors a step of
// 32, one a step of 8, into the same registers for every buffer, looked at
// once; the last samples of each buffer one by one. The product reads its
// sample straight from memory (one instruction where the difference with
// itself needed the load first): two instructions a vector.
// exceedsThreshold in eight lanes: the largest magnitude of each 32 samples
// against the threshold, so a signal stops the scan at the first such
// piece that shows it, and a silent block is read once at about half the
// four-lane form's operations. A NaN never counts (the maximum answers its
// second operand). Audio thread: no allocation, no lock, no system call.
__attribute__ ((target ("avx2"))) bool exceedsThresholdAvx2 (int32 count, const float* buffer, float threshold)
{
	const __m256 limit = _mm256_set1_ps (threshold);
	const __m256 floor = _mm256_set1_ps (-INFINITY);
	int32 i = 0;
	for (; i + 32 <= count; i += 32)
	{
		const __m256 m0 = largerMagnitude256 (_mm256_loadu_ps (buffer + i), floor);
		const __m256 m1 = largerMagnitude256 (_mm256_loadu_ps (buffer + i + 8), floor);
		const __m256 m2 = largerMagnitude256 (_mm256_loadu_ps (buffer + i + 16), m0);
		const __m256 m3 = largerMagnitude256 (_mm256_loadu_ps (buffer + i + 24), m1);
		if (_mm256_movemask_ps (_mm256_cmp_ps (_mm256_max_ps (m2, m3), limit, _CMP_GT_OQ)) != 0)
			return true;
	}
	for (; i + 8 <= count; i += 8)
		if (_mm256_movemask_ps (_mm256_cmp_ps (largerMagnitude256 (_mm256_loadu_ps (buffer + i), floor), limit,
		                                       _CMP_GT_OQ)) != 0)
			return true;
	for (; i < count; i++)
		if (std::fabs (buffer[i]) > threshold)
			return true;
	return false;
}

__attribute__ ((target ("avx2"))) bool hasNonFiniteAvx2 (int32 count, const float* const* buffers, int32 numBuffers)
{
	const __m256 zero = _mm256_setzero_ps ();
	__m256 m0 = zero, m1 = m0, m2 = m0, m3 = m0;
	for (int32 k = 0; k < numBuffers; k++)
	{
		const float* buffer = buffers[k];
		if (!buffer)
			continue;
		int32 i = 0;
		for (; i + 32 <= count; i += 32)
		{
			m0 = _mm256_or_ps (m0, _mm256_mul_ps (_mm256_loadu_ps (buffer + i), zero));
			m1 = _mm256_or_ps (m1, _mm256_mul_ps (_mm256_loadu_ps (buffer + i + 8), zero));
			m2 = _mm256_or_ps (m2, _mm256_mul_ps (_mm256_loadu_ps (buffer + i + 16), zero));
			m3 = _mm256_or_ps (m3, _mm256_mul_ps (_mm256_loadu_ps (buffer + i + 24), zero));
		}
		for (; i + 8 <= count; i += 8)
			m0 = _mm256_or_ps (m0, _mm256_mul_ps (_mm256_loadu_ps (buffer + i), zero));
		for (; i < count; i++)
			if (!std::isfinite (buffer[i]))
				return true;
	}
	// The sign bits left out: a negative sample's product is -0.
	const __m256i all = _mm256_castps_si256 (_mm256_or_ps (_mm256_or_ps (m0, m1), _mm256_or_ps (m2, m3)));
	return !_mm256_testz_si256 (all, _mm256_set1_epi32 (0x7FFFFFFF));
}

#undef VD_FOUR_PRODUCTS
#undef VD_ADD_SCALED_STEPS
#undef VD_SCALE_WITH_PEAK_STEPS

} // namespace

OptAudioprimitivesPIII::OptAudioprimitivesPIII ()
{
	wide = processorHasAvx2 ();
	wider = wide && processorHasFullSpeedAvx512 ();
}

void OptAudioprimitivesPIII::release ()
{
	if (generic)
		generic->release ();
	delete this;
}

bool OptAudioprimitivesPIII::scaleWithPeak (int32 count, const float* input, float* output, float* peak, float gain)
{
	if (wide && count >= 8)
	{
		const int32 n = wider ? scaleWithPeakAvx512 (count, input, output, peak, gain)
		                      : scaleWithPeakAvx2 (count, input, output, peak, gain);
		float p = *peak;
		for (int32 i = n; i < count; i++)
		{
			const float y = input[i] * gain;
			output[i] = y;
			if (std::fabs (y) > p)
				p = std::fabs (y);
		}
		*peak = p;
		return true;
	}
	const int32 n = vectorPart (count);
	const __m128 g = _mm_set1_ps (gain);
	__m128 m = _mm_set1_ps (*peak);
	for (int32 i = 0; i < n; i += 8)
	{
		__m128 a = _mm_mul_ps (_mm_loadu_ps (input + i), g);
		__m128 b = _mm_mul_ps (_mm_loadu_ps (input + i + 4), g);
		_mm_storeu_ps (output + i, a);
		_mm_storeu_ps (output + i + 4, b);
		m = keepLarger (absolute (a), m);
		m = keepLarger (absolute (b), m);
	}
	float p = largestLane (m);
	for (int32 i = n; i < count; i++)
	{
		float y = input[i] * gain;
		output[i] = y;
		if (std::fabs (y) > p)
			p = std::fabs (y);
	}
	*peak = p;
	return true;
}

bool OptAudioprimitivesPIII::ringDelay (int32 count, const float* input, float* output, float* ring, int32 ringSize,
                                        int32 writePos, int32 readPos)
{
	return generic->ringDelay (count, input, output, ring, ringSize, writePos, readPos);
}

bool OptAudioprimitivesPIII::fillAlternating (int32 count, float* buffer, float value)
{
	const int32 n = vectorPart (count);
	const __m128 v = value == 0.f ? _mm_setzero_ps () : alternating (value);
	for (int32 i = 0; i < n; i += 8)
	{
		_mm_storeu_ps (buffer + i, v);
		_mm_storeu_ps (buffer + i + 4, v);
	}
	for (int32 i = n; i < count; i++)
		buffer[i] = value == 0.f ? 0.f : ((i & 1) ? -value : value);
	return true;
}

bool OptAudioprimitivesPIII::copyScaled (int32 count, const float* input, float* output, float gain)
{
	if (gain == 1.f)
	{
		plainCopy (count, input, output);
		return true;
	}
	const int32 n = vectorPart (count);
	const __m128 g = _mm_set1_ps (gain);
	for (int32 i = 0; i < n; i += 8)
	{
		__m128 a = _mm_loadu_ps (input + i);
		__m128 b = _mm_loadu_ps (input + i + 4);
		_mm_storeu_ps (output + i, _mm_mul_ps (a, g));
		_mm_storeu_ps (output + i + 4, _mm_mul_ps (b, g));
	}
	for (int32 i = n; i < count; i++)
		output[i] = input[i] * gain;
	return true;
}

bool OptAudioprimitivesPIII::copyScaledToMany (int32 count, const float* input, float* const* outputs,
                                               int32 numOutputs, float gain)
{
	if (numOutputs == 1 && gain == 1.f)
	{
		plainCopy (count, input, outputs[0]);
		return true;
	}
	const int32 n = vectorPart (count);
	const __m128 g = _mm_set1_ps (gain);
	for (int32 i = 0; i < n; i += 8)
	{
		__m128 a = _mm_mul_ps (_mm_loadu_ps (input + i), g);
		__m128 b = _mm_mul_ps (_mm_loadu_ps (input + i + 4), g);
		for (int32 k = 0; k < numOutputs; k++)
		{
			_mm_storeu_ps (outputs[k] + i, a);
			_mm_storeu_ps (outputs[k] + i + 4, b);
		}
	}
	for (int32 i = n; i < count; i++)
		for (int32 k = 0; k < numOutputs; k++)
			outputs[k][i] = input[i] * gain;
	return true;
}

bool OptAudioprimitivesPIII::mixScaled (int32 count, const float* const* inputs, float* output, int32 numInputs,
                                        float gain)
{
	if (numInputs == 1)
		return copyScaled (count, inputs[0], output, gain);
	const int32 n = vectorPart (count);
	const __m128 g = _mm_set1_ps (gain);
	for (int32 i = 0; i < n; i += 8)
	{
		__m128 a = _mm_setzero_ps ();
		__m128 b = _mm_setzero_ps ();
		if (numInputs > 0)
		{
			a = _mm_loadu_ps (inputs[0] + i);
			b = _mm_loadu_ps (inputs[0] + i + 4);
		}
		for (int32 k = 1; k < numInputs; k++)
		{
			a = _mm_add_ps (a, _mm_loadu_ps (inputs[k] + i));
			b = _mm_add_ps (b, _mm_loadu_ps (inputs[k] + i + 4));
		}
		_mm_storeu_ps (output + i, _mm_mul_ps (a, g));
		_mm_storeu_ps (output + i + 4, _mm_mul_ps (b, g));
	}
	for (int32 i = n; i < count; i++)
	{
		float sum = numInputs > 0 ? inputs[0][i] : 0.f;
		for (int32 k = 1; k < numInputs; k++)
			sum += inputs[k][i];
		output[i] = sum * gain;
	}
	return true;
}

bool OptAudioprimitivesPIII::addScaled (int32 count, const float* input, float* output, float gain)
{
	if (wide && count >= 8)
	{
		const int32 n = wider ? addScaledAvx512 (count, input, output, gain) : addScaledAvx2 (count, input, output, gain);
		for (int32 i = n; i < count; i++)
			output[i] += input[i] * gain;
		return true;
	}
	const int32 n = vectorPart (count);
	const __m128 g = _mm_set1_ps (gain);
	for (int32 i = 0; i < n; i += 8)
	{
		__m128 a = _mm_mul_ps (_mm_loadu_ps (input + i), g);
		__m128 b = _mm_mul_ps (_mm_loadu_ps (input + i + 4), g);
		_mm_storeu_ps (output + i, _mm_add_ps (_mm_loadu_ps (output + i), a));
		_mm_storeu_ps (output + i + 4, _mm_add_ps (_mm_loadu_ps (output + i + 4), b));
	}
	for (int32 i = n; i < count; i++)
		output[i] += input[i] * gain;
	return true;
}

bool OptAudioprimitivesPIII::addScaledToMany (int32 count, const float* input, float* const* outputs,
                                              int32 numOutputs, float gain)
{
	for (int32 k = 0; k < numOutputs; k++)
		addScaled (count, input, outputs[k], gain);
	return true;
}

bool OptAudioprimitivesPIII::mixScaledAdd (int32 count, const float* const* inputs, float* output, int32 numInputs,
                                           float gain)
{
	if (numInputs < 1)
		return true;
	const int32 n = vectorPart (count);
	const __m128 g = _mm_set1_ps (gain);
	for (int32 i = 0; i < n; i += 8)
	{
		__m128 a = _mm_loadu_ps (inputs[0] + i);
		__m128 b = _mm_loadu_ps (inputs[0] + i + 4);
		for (int32 k = 1; k < numInputs; k++)
		{
			a = _mm_add_ps (a, _mm_loadu_ps (inputs[k] + i));
			b = _mm_add_ps (b, _mm_loadu_ps (inputs[k] + i + 4));
		}
		_mm_storeu_ps (output + i, _mm_add_ps (_mm_loadu_ps (output + i), _mm_mul_ps (a, g)));
		_mm_storeu_ps (output + i + 4, _mm_add_ps (_mm_loadu_ps (output + i + 4), _mm_mul_ps (b, g)));
	}
	for (int32 i = n; i < count; i++)
	{
		float sum = inputs[0][i];
		for (int32 k = 1; k < numInputs; k++)
			sum += inputs[k][i];
		output[i] += sum * gain;
	}
	return true;
}

bool OptAudioprimitivesPIII::addAlternating (int32 count, float* buffer, float value)
{
	if (value == 0.f)
		return true;
	const int32 n = vectorPart (count);
	const __m128 v = alternating (value);
	for (int32 i = 0; i < n; i += 8)
	{
		_mm_storeu_ps (buffer + i, _mm_add_ps (_mm_loadu_ps (buffer + i), v));
		_mm_storeu_ps (buffer + i + 4, _mm_add_ps (_mm_loadu_ps (buffer + i + 4), v));
	}
	for (int32 i = n; i < count; i++)
		buffer[i] += (i & 1) ? -value : value;
	return true;
}

bool OptAudioprimitivesPIII::exceedsThreshold (int32 count, const float* buffer, float threshold)
{
	if (count <= 0)
		return false;
	if (std::fabs (buffer[0]) > threshold)
		return true;
	if (wide)
		return exceedsThresholdAvx2 (count, buffer, threshold);
	const int32 n = vectorPart (count);
	if (n > 0)
	{
		// Seeded below every magnitude, so that a block of NaNs stays below any threshold.
		__m128 m = _mm_set1_ps (-INFINITY);
		for (int32 i = 0; i < n; i += 8)
		{
			m = keepLarger (absolute (_mm_loadu_ps (buffer + i)), m);
			m = keepLarger (absolute (_mm_loadu_ps (buffer + i + 4)), m);
		}
		if (largestLane (m) > threshold)
			return true;
	}
	for (int32 i = n; i < count; i++)
	{
		if (std::fabs (buffer[i]) > threshold)
			return true;
	}
	return false;
}

bool OptAudioprimitivesPIII::hasNonFinite (int32 count, const float* const* buffers, int32 numBuffers)
{
	if (count <= 0 || numBuffers <= 0)
		return false;
	if (wide)
		return hasNonFiniteAvx2 (count, buffers, numBuffers);
	// As the eight-lane form: products with zero or-ed together.
	const __m128 zero = _mm_setzero_ps ();
	__m128 m0 = zero, m1 = m0;
	for (int32 k = 0; k < numBuffers; k++)
	{
		const float* buffer = buffers[k];
		if (!buffer)
			continue;
		int32 i = 0;
		for (; i + 8 <= count; i += 8)
		{
			m0 = _mm_or_ps (m0, _mm_mul_ps (_mm_loadu_ps (buffer + i), zero));
			m1 = _mm_or_ps (m1, _mm_mul_ps (_mm_loadu_ps (buffer + i + 4), zero));
		}
		for (; i < count; i++)
			if (!std::isfinite (buffer[i]))
				return true;
	}
	// Any bit of a product set but the sign (a negative sample's product
	// is -0): a NaN among them.
	const __m128 bits = _mm_andnot_ps (_mm_set1_ps (-0.f), _mm_or_ps (m0, m1));
	return _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_castps_si128 (bits), _mm_setzero_si128 ())) != 0xFFFF;
}

bool OptAudioprimitivesPIII::copySamples (int32 count, const float* source, float* destination)
{
	plainCopy (count, source, destination);
	return true;
}

#endif
