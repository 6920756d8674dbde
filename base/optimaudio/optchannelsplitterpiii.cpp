// Four-lane vector channel splitter (SSE). Audio thread: no allocation, no
// lock, no system call. Unaligned loads and stores, so ramps of any length and
// buffers off a 16-byte boundary work; on aligned buffers they cost nothing extra.
#include "optimaudio/optchannelsplittervariants.h"
#include "optimaudio/vectorlanes.h"

#if VD_OPTIMAUDIO_X86

#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace {

constexpr int32 kGroup = 8;

// The ramp of one output: frame i uses g + (i + 1) d; the four lanes start at
// (g - 3d, g - 2d, g - d, g) and grow by 4d per step; a ramp that is not a
// multiple of 4 finishes frame by frame. Answers the gain after the ramp,
// g + ramp d.
inline float glide (int32 ramp, const float* input, float* output, float g, float d)
{
	int32 i = 0;
	__m128 lanes = _mm_setr_ps (g - 3.f * d, g - 2.f * d, g - d, g);
	const __m128 step = _mm_set1_ps (4.f * d);
	for (const int32 end = ramp & ~3; i < end; i += 4)
	{
		lanes = _mm_add_ps (lanes, step);
		_mm_storeu_ps (output + i, _mm_mul_ps (_mm_loadu_ps (input + i), lanes));
	}
	for (; i < ramp; i++)
		output[i] = input[i] * (g + static_cast<float> (i + 1) * d);
	return g + static_cast<float> (ramp) * d;
}

// Frames from i on at one level: two vectors per step.
inline void hold (int32 i, int32 frames, const float* input, float* output, float reached)
{
	const __m128 level = _mm_set1_ps (reached);
	for (const int32 end = i + ((frames - i) & ~7); i < end; i += 8)
	{
		const __m128 a = _mm_mul_ps (_mm_loadu_ps (input + i), level);
		const __m128 b = _mm_mul_ps (_mm_loadu_ps (input + i + 4), level);
		_mm_storeu_ps (output + i, a);
		_mm_storeu_ps (output + i + 4, b);
	}
	if (frames - i >= 4)
	{
		_mm_storeu_ps (output + i, _mm_mul_ps (_mm_loadu_ps (input + i), level));
		i += 4;
	}
	for (; i < frames; i++)
		output[i] = input[i] * reached;
}

// The destinations of one group, one after the other as the generic code
// writes them: each output is one run through the input.
void scaleDestinations (int32 frames, int32 ramp, const float* input, float* const* destinations,
                        const float* gains, const float* increments, int32 count, bool gliding)
{
	for (int32 c = 0; c < count; c++)
	{
		const bool ramped = gliding && ramp > 0;
		const float reached = ramped ? glide (ramp, input, destinations[c], gains[c], increments[c]) : gains[c];
		hold (ramped ? ramp : 0, frames, input, destinations[c], reached);
	}
}

// The ramp eight frames per vector: frame i uses g + (i + 1) d, each gain
// made from its frame number, so no lane waits for the one before (the
// generic sum up to rounding).
__attribute__ ((target ("avx"))) inline float glideWide (int32 ramp, const float* input, float* output, float g,
                                                         float d)
{
	int32 i = 0;
	const __m256 start = _mm256_set1_ps (g);
	const __m256 step = _mm256_set1_ps (d);
	const __m256 eight = _mm256_set1_ps (8.f);
	__m256 frame = _mm256_setr_ps (1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f);
	for (const int32 end = ramp & ~7; i < end; i += 8)
	{
		const __m256 gains = _mm256_add_ps (start, _mm256_mul_ps (frame, step));
		_mm256_storeu_ps (output + i, _mm256_mul_ps (_mm256_loadu_ps (input + i), gains));
		frame = _mm256_add_ps (frame, eight);
	}
	for (; i < ramp; i++)
		output[i] = input[i] * (g + static_cast<float> (i + 1) * d);
	return g + static_cast<float> (ramp) * d;
}

// The same compiled for AVX (no SSE instruction between its 256-bit ones),
// the level held eight frames per vector: the same products.
__attribute__ ((target ("avx"))) void scaleDestinationsWide (int32 frames, int32 ramp, const float* input,
                                                             float* const* destinations, const float* gains,
                                                             const float* increments, int32 count, bool gliding)
{
	for (int32 c = 0; c < count; c++)
	{
		const bool ramped = gliding && ramp > 0;
		float* output = destinations[c];
		const float reached = ramped ? glideWide (ramp, input, output, gains[c], increments[c]) : gains[c];
		int32 i = ramped ? ramp : 0;
		const __m256 level = _mm256_set1_ps (reached);
		for (const int32 end = i + ((frames - i) & ~15); i < end; i += 16)
		{
			const __m256 a = _mm256_mul_ps (_mm256_loadu_ps (input + i), level);
			const __m256 b = _mm256_mul_ps (_mm256_loadu_ps (input + i + 8), level);
			_mm256_storeu_ps (output + i, a);
			_mm256_storeu_ps (output + i + 8, b);
		}
		if (frames - i >= 8)
		{
			_mm256_storeu_ps (output + i, _mm256_mul_ps (_mm256_loadu_ps (input + i), level));
			i += 8;
		}
		hold (i, frames, input, output, reached);
	}
}

// Two to four destinations in one run through the input: each vector of
// input is loaded once and scaled into every destination, the ramp's gains
// made from the frame number as in glideWide, the held level after it: the
// same products as one destination after the other.
template <int32 count>
__attribute__ ((target ("avx"))) void scaleFusedWide (int32 frames, int32 ramp, const float* input,
                                                      float* const* destinations, const float* gains,
                                                      const float* increments)
{
	__m256 start[count];
	__m256 step[count];
	__m256 level[count];
	float reached[count];
	// The destinations in registers: a store through one of them could
	// alias the table, which the compiler would read again at every step.
	float* out[count];
	for (int32 c = 0; c < count; c++)
	{
		out[c] = destinations[c];
		start[c] = _mm256_set1_ps (gains[c]);
		step[c] = _mm256_set1_ps (increments[c]);
		reached[c] = ramp > 0 ? gains[c] + static_cast<float> (ramp) * increments[c] : gains[c];
		level[c] = _mm256_set1_ps (reached[c]);
	}
	int32 i = 0;
	const __m256 eight = _mm256_set1_ps (8.f);
	__m256 frame = _mm256_setr_ps (1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f);
	for (const int32 end = ramp & ~7; i < end; i += 8)
	{
		const __m256 x = _mm256_loadu_ps (input + i);
		for (int32 c = 0; c < count; c++)
			_mm256_storeu_ps (out[c] + i, _mm256_mul_ps (x, _mm256_add_ps (start[c], _mm256_mul_ps (frame, step[c]))));
		frame = _mm256_add_ps (frame, eight);
	}
	for (; i < ramp; i++)
		for (int32 c = 0; c < count; c++)
			out[c][i] = input[i] * (gains[c] + static_cast<float> (i + 1) * increments[c]);
	for (const int32 end = i + ((frames - i) & ~7); i < end; i += 8)
	{
		const __m256 x = _mm256_loadu_ps (input + i);
		for (int32 c = 0; c < count; c++)
			_mm256_storeu_ps (out[c] + i, _mm256_mul_ps (x, level[c]));
	}
	for (; i < frames; i++)
		for (int32 c = 0; c < count; c++)
			out[c][i] = input[i] * reached[c];
}

void scaleAll (bool wide, int32 frames, int32 ramp, const float* input, float* const* destinations,
               const float* gains, const float* increments, int32 count, bool gliding)
{
	// The count as a constant: the gains stay in registers.
	if (wide && count == 4)
		scaleFusedWide<4> (frames, gliding ? ramp : 0, input, destinations, gains, increments);
	else if (wide && count == 3)
		scaleFusedWide<3> (frames, gliding ? ramp : 0, input, destinations, gains, increments);
	else if (wide && count == 2)
		scaleFusedWide<2> (frames, gliding ? ramp : 0, input, destinations, gains, increments);
	else if (wide)
		scaleDestinationsWide (frames, ramp, input, destinations, gains, increments, count, gliding);
	else
		scaleDestinations (frames, ramp, input, destinations, gains, increments, count, gliding);
}

// The fused runs of two to four destinations, by count: what scaleAll
// picks for them.
using FusedRun = OptChannelSplitter::FusedRun;
constexpr FusedRun kFusedRuns[5] = {nullptr, nullptr, scaleFusedWide<2>, scaleFusedWide<3>, scaleFusedWide<4>};

// The destinations in groups of eight, the glide test made per group. A
// group of two to four on a wide processor goes straight to its fused run
// (scaleAll's choice, without its call and its arguments on the stack: a
// channel's block makes this call for every channel it sends from), and
// the loop lies in each caller.
inline __attribute__ ((always_inline)) void splitGroups (bool wide, int32 frames, int32 ramp, const float* input,
                                                         float* const* destinations, const float* gains,
                                                         const float* increments, int32 destinationCount)
{
	for (int32 first = 0; first < destinationCount; first += kGroup)
	{
		const int32 count = destinationCount - first < kGroup ? destinationCount - first : kGroup;
		const bool gliding = anyIncrement (increments + first, count);
		if (wide && count >= 2 && count <= 4)
			kFusedRuns[count] (frames, gliding ? ramp : 0, input, destinations + first, gains + first,
			                   increments + first);
		else
			scaleAll (wide, frames, ramp, input, destinations + first, gains + first, increments + first, count,
			          gliding);
	}
}

// The peak of a block's last frames (from i on) and the lanes' maximum.
inline float finishPeak (__m128 lanes, int32 i, int32 frames, const float* input)
{
	float p = largestLane (lanes);
	for (; i < frames; i++)
		if (std::fabs (input[i]) > p)
			p = std::fabs (input[i]);
	return p;
}

// The largest magnitude of the input and start, four lanes at a time (a
// NaN keeps the maximum: the maximum's second operand wins).
float peakNarrow (int32 frames, const float* input, float start)
{
	const __m128 signBit = _mm_set1_ps (-0.f);
	__m128 m = _mm_set1_ps (start);
	int32 i = 0;
	for (const int32 end = frames > 0 ? frames & ~3 : 0; i < end; i += 4)
		m = _mm_max_ps (_mm_andnot_ps (signBit, _mm_loadu_ps (input + i)), m);
	return finishPeak (m, i, frames, input);
}

// The same peak, eight lanes in four chains of their own: the chain of
// one maximum after the other, not the loads, had set the pace (an input
// step's block of 64 frames, every block of every input). Bit for bit
// peakNarrow's: a maximum picks one of its operands, NaNs never enter a
// chain (nor leave the start where it is one) and a zero keeps the
// start's sign as there.
__attribute__ ((target ("avx"))) float peakWide (int32 frames, const float* input, float start)
{
	const __m256 signBit = _mm256_set1_ps (-0.f);
	__m256 m0 = _mm256_set1_ps (start), m1 = m0, m2 = m0, m3 = m0;
	int32 i = 0;
	for (const int32 end = frames > 0 ? frames & ~31 : 0; i < end; i += 32)
	{
		m0 = _mm256_max_ps (_mm256_andnot_ps (signBit, _mm256_loadu_ps (input + i)), m0);
		m1 = _mm256_max_ps (_mm256_andnot_ps (signBit, _mm256_loadu_ps (input + i + 8)), m1);
		m2 = _mm256_max_ps (_mm256_andnot_ps (signBit, _mm256_loadu_ps (input + i + 16)), m2);
		m3 = _mm256_max_ps (_mm256_andnot_ps (signBit, _mm256_loadu_ps (input + i + 24)), m3);
	}
	for (const int32 end = frames > 0 ? frames & ~7 : 0; i < end; i += 8)
		m0 = _mm256_max_ps (_mm256_andnot_ps (signBit, _mm256_loadu_ps (input + i)), m0);
	const __m256 m = _mm256_max_ps (_mm256_max_ps (m0, m1), _mm256_max_ps (m2, m3));
	return finishPeak (_mm_max_ps (_mm256_castps256_ps128 (m), _mm256_extractf128_ps (m, 1)), i, frames, input);
}

} // namespace

OptChannelSplitterPIII::OptChannelSplitterPIII ()
{
	__builtin_cpu_init ();
	setWide (__builtin_cpu_supports ("avx"));
}

void OptChannelSplitterPIII::setWide (bool on)
{
	wide = on;
	// What splitGroups runs for two to four destinations: the fused runs
	// with AVX, none without.
	for (int32 count = 0; count < 5; count++)
		fusedRuns[count] = on ? kFusedRuns[count] : nullptr;
}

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
	splitGroups (wide, frames, clampedRamp (frames, rampFrames), input, destinations, gains, increments, destinationCount);
	return true;
}

bool OptChannelSplitterPIII::splitScaled (int32 frames, int32 rampFrames, const float* input, float* output,
                                          float* const* destinations, float mainGain, float mainIncrement,
                                          const float* gains, const float* increments, int32 destinationCount)
{
	const int32 ramp = clampedRamp (frames, rampFrames);
	// Destinations before the output, so that the output may be the input.
	splitGroups (wide, frames, ramp, input, destinations, gains, increments, destinationCount);
	if (passAtUnity (frames, input, output, mainGain, mainIncrement))
		return true;
	scaleAll (wide, frames, ramp, input, &output, &mainGain, &mainIncrement, 1, true);
	return true;
}

bool OptChannelSplitterPIII::splitWithPeak (int32 frames, int32 rampFrames, const float* input, float* output,
                                            float* const* destinations, const float* gains,
                                            const float* increments, int32 destinationCount, float* peak)
{
	splitGroups (wide, frames, clampedRamp (frames, rampFrames), input, destinations, gains, increments, destinationCount);
	*peak = wide ? peakWide (frames, input, *peak) : peakNarrow (frames, input, *peak);
	if (frames > 0 && output != input)
		std::memmove (output, input, static_cast<size_t> (frames) * sizeof (float));
	return true;
}

float OptChannelSplitterPIII::peakOf (int32 frames, const float* input, float start)
{
	return wide ? peakWide (frames, input, start) : peakNarrow (frames, input, start);
}

#endif
