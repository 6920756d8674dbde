// Scalar channel splitter. Audio thread: no allocation, no lock, no system call.
#include "optimaudio/optchannelsplittervariants.h"

#include <cmath>
#include <cstring>

namespace {

// One gain over a block: when it glides it grows by increment before each ramp
// frame and then stays.
void scaleGliding (int32 frames, int32 ramp, const float* input, float* output, float gain, float increment,
                   bool glide)
{
	int32 i = 0;
	if (glide)
	{
		for (; i < ramp; i++)
		{
			gain += increment;
			output[i] = input[i] * gain;
		}
	}
	for (; i < frames; i++)
		output[i] = input[i] * gain;
}

void splitAll (int32 frames, int32 ramp, const float* input, float* const* destinations, const float* gains,
               const float* increments, int32 destinationCount)
{
	const bool glide = anyIncrement (increments, destinationCount);
	for (int32 c = 0; c < destinationCount; c++)
		scaleGliding (frames, ramp, input, destinations[c], gains[c], increments[c], glide);
}

} // namespace

void OptChannelSplitterGeneric::release ()
{
	delete this;
}

bool OptChannelSplitterGeneric::splitInPlace (int32 frames, int32 rampFrames, const float* input,
                                              float* const* destinations, const float* gains,
                                              const float* increments, int32 destinationCount)
{
	splitAll (frames, clampedRamp (frames, rampFrames), input, destinations, gains, increments, destinationCount);
	return true;
}

bool OptChannelSplitterGeneric::splitScaled (int32 frames, int32 rampFrames, const float* input, float* output,
                                             float* const* destinations, float mainGain, float mainIncrement,
                                             const float* gains, const float* increments, int32 destinationCount)
{
	const int32 ramp = clampedRamp (frames, rampFrames);
	// Destinations before the output, so that the output may be the input. The
	// main gain glides through the ramp even when no destination does.
	splitAll (frames, ramp, input, destinations, gains, increments, destinationCount);
	if (passAtUnity (frames, input, output, mainGain, mainIncrement))
		return true;
	scaleGliding (frames, ramp, input, output, mainGain, mainIncrement, true);
	return true;
}

bool OptChannelSplitterGeneric::splitWithPeak (int32 frames, int32 rampFrames, const float* input, float* output,
                                               float* const* destinations, const float* gains,
                                               const float* increments, int32 destinationCount, float* peak)
{
	splitAll (frames, clampedRamp (frames, rampFrames), input, destinations, gains, increments, destinationCount);
	*peak = peakOf (frames, input, *peak);
	if (frames > 0 && output != input)
		std::memmove (output, input, static_cast<size_t> (frames) * sizeof (float));
	return true;
}

float OptChannelSplitterGeneric::peakOf (int32 frames, const float* input, float start)
{
	float p = start;
	for (int32 i = 0; i < frames; i++)
	{
		const float a = std::fabs (input[i]);
		if (a > p)
			p = a;
	}
	return p;
}
