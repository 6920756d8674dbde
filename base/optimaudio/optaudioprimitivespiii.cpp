// Four-lane vector audio primitives (SSE). Audio thread: no allocation, no lock,
// no system call. Unaligned loads and stores: callers may pass positions inside
// their buffers, and on aligned buffers they cost the same as aligned ones.
#include "optimaudio/optaudioprimitivesvariants.h"

#if VD_OPTIMAUDIO_X86

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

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

inline float largestLane (__m128 v)
{
	alignas (16) float lanes[4];
	_mm_store_ps (lanes, v);
	float m = lanes[0];
	for (int i = 1; i < 4; i++)
		if (lanes[i] > m)
			m = lanes[i];
	return m;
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

} // namespace

void OptAudioprimitivesPIII::release ()
{
	if (generic)
		generic->release ();
	delete this;
}

bool OptAudioprimitivesPIII::scaleWithPeak (int32 count, const float* input, float* output, float* peak, float gain)
{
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

bool OptAudioprimitivesPIII::copySamples (int32 count, const float* source, float* destination)
{
	plainCopy (count, source, destination);
	return true;
}

#endif
