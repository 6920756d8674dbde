// Four-lane vector channel splitter (SSE). Audio thread: no allocation, no
// lock, no system call. Unaligned loads and stores, so ramps of any length and
// buffers off a 16-byte boundary work; on aligned buffers they cost nothing extra.
#include "optimaudio/optchannelsplittervariants.h"

#if VD_OPTIMAUDIO_X86

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace {

constexpr int32 kGroup = 8;

// Scales the input into up to eight outputs, each with its own gain. While
// gliding, frame i of the ramp uses g + (i + 1) d: the four lanes start at
// (g - 3d, g - 2d, g - d, g) and grow by 4d per step; a ramp that is not a
// multiple of 4 finishes frame by frame. After the ramp each gain is g + ramp d.
void scaleGroup (int32 frames, int32 ramp, const float* input, float* const* outputs, const float* gains,
                 const float* increments, int32 count, bool glide)
{
	float reached[kGroup];
	__m128 lanes[kGroup];
	int32 i = 0;
	if (glide && ramp > 0)
	{
		__m128 steps[kGroup];
		for (int32 c = 0; c < count; c++)
		{
			const float g = gains[c], d = increments[c];
			lanes[c] = _mm_setr_ps (g - 3.f * d, g - 2.f * d, g - d, g);
			steps[c] = _mm_set1_ps (4.f * d);
		}
		for (const int32 end = ramp & ~3; i < end; i += 4)
		{
			const __m128 x = _mm_loadu_ps (input + i);
			for (int32 c = 0; c < count; c++)
			{
				lanes[c] = _mm_add_ps (lanes[c], steps[c]);
				_mm_storeu_ps (outputs[c] + i, _mm_mul_ps (x, lanes[c]));
			}
		}
		for (; i < ramp; i++)
			for (int32 c = 0; c < count; c++)
				outputs[c][i] = input[i] * (gains[c] + static_cast<float> (i + 1) * increments[c]);
		for (int32 c = 0; c < count; c++)
			reached[c] = gains[c] + static_cast<float> (ramp) * increments[c];
	}
	else
	{
		for (int32 c = 0; c < count; c++)
			reached[c] = gains[c];
	}
	for (int32 c = 0; c < count; c++)
		lanes[c] = _mm_set1_ps (reached[c]);
	for (const int32 end = i + ((frames - i) & ~3); i < end; i += 4)
	{
		const __m128 x = _mm_loadu_ps (input + i);
		for (int32 c = 0; c < count; c++)
			_mm_storeu_ps (outputs[c] + i, _mm_mul_ps (x, lanes[c]));
	}
	for (; i < frames; i++)
		for (int32 c = 0; c < count; c++)
			outputs[c][i] = input[i] * reached[c];
}

// The destinations in groups of eight, the glide test made per group.
void splitGroups (int32 frames, int32 ramp, const float* input, float* const* destinations, const float* gains,
                  const float* increments, int32 destinationCount)
{
	for (int32 first = 0; first < destinationCount; first += kGroup)
	{
		const int32 count = destinationCount - first < kGroup ? destinationCount - first : kGroup;
		scaleGroup (frames, ramp, input, destinations + first, gains + first, increments + first, count,
		            anyIncrement (increments + first, count));
	}
}

} // namespace

void OptChannelSplitterPIII::release ()
{
	if (generic)
		generic->release ();
	delete this;
}

bool OptChannelSplitterPIII::splitInPlace (int32 frames, int32 rampFrames, const float* input,
                                           float* const* destinations, const float* gains, const float* increments,
                                           int32 destinationCount)
{
	splitGroups (frames, clampedRamp (frames, rampFrames), input, destinations, gains, increments, destinationCount);
	return true;
}

bool OptChannelSplitterPIII::splitScaled (int32 frames, int32 rampFrames, const float* input, float* output,
                                          float* const* destinations, float mainGain, float mainIncrement,
                                          const float* gains, const float* increments, int32 destinationCount)
{
	const int32 ramp = clampedRamp (frames, rampFrames);
	// Destinations before the output, so that the output may be the input.
	splitGroups (frames, ramp, input, destinations, gains, increments, destinationCount);
	scaleGroup (frames, ramp, input, &output, &mainGain, &mainIncrement, 1, true);
	return true;
}

bool OptChannelSplitterPIII::splitWithPeak (int32 frames, int32 rampFrames, const float* input, float* output,
                                            float* const* destinations, const float* gains,
                                            const float* increments, int32 destinationCount, float* peak)
{
	splitGroups (frames, clampedRamp (frames, rampFrames), input, destinations, gains, increments, destinationCount);
	const __m128 signBit = _mm_set1_ps (-0.f);
	__m128 m = _mm_set1_ps (*peak);
	int32 i = 0;
	for (const int32 end = frames > 0 ? frames & ~3 : 0; i < end; i += 4)
		m = _mm_max_ps (_mm_andnot_ps (signBit, _mm_loadu_ps (input + i)), m); // a NaN keeps the maximum
	alignas (16) float lanes[4];
	_mm_store_ps (lanes, m);
	float p = lanes[0];
	for (int32 k = 1; k < 4; k++)
		if (lanes[k] > p)
			p = lanes[k];
	for (; i < frames; i++)
		if (std::fabs (input[i]) > p)
			p = std::fabs (input[i]);
	*peak = p;
	if (frames > 0 && output != input)
		std::memmove (output, input, static_cast<size_t> (frames) * sizeof (float));
	return true;
}

#endif
