// The variants of the channel splitter module. Internal to the library.
#pragma once

#include "optimaudio/optchannelsplitter.h"

// Scalar; each gain grows by repeated addition during the ramp.
class OptChannelSplitterGeneric final : public OptChannelSplitter
{
public:
	void release () override;
	bool splitInPlace (int32 frames, int32 rampFrames, const float* input, float* const* destinations,
	                   const float* gains, const float* increments, int32 destinationCount) override;
	bool splitScaled (int32 frames, int32 rampFrames, const float* input, float* output, float* const* destinations,
	                  float mainGain, float mainIncrement, const float* gains, const float* increments,
	                  int32 destinationCount) override;
	bool splitWithPeak (int32 frames, int32 rampFrames, const float* input, float* output,
	                    float* const* destinations, const float* gains, const float* increments,
	                    int32 destinationCount, float* peak) override;
};

#if VD_OPTIMAUDIO_X86

// Four frames per step, destinations in groups of 8; frame i of the ramp uses
// the gain g + (i + 1) d, and the gain after the ramp is g + rampFrames d (the
// same as the generic form up to rounding). Unaligned loads and stores.
class OptChannelSplitterPIII final : public OptChannelSplitter
{
public:
	void release () override;
	int32 getOptimizationLevel () override { return 1; }
	bool splitInPlace (int32 frames, int32 rampFrames, const float* input, float* const* destinations,
	                   const float* gains, const float* increments, int32 destinationCount) override;
	bool splitScaled (int32 frames, int32 rampFrames, const float* input, float* output, float* const* destinations,
	                  float mainGain, float mainIncrement, const float* gains, const float* increments,
	                  int32 destinationCount) override;
	bool splitWithPeak (int32 frames, int32 rampFrames, const float* input, float* output,
	                    float* const* destinations, const float* gains, const float* increments,
	                    int32 destinationCount, float* peak) override;

	OptChannelSplitterGeneric* generic = nullptr; // owned, released with this object, otherwise unused
};

#endif

// The ramp length kept inside the block.
inline int32 clampedRamp (int32 frames, int32 rampFrames)
{
	if (rampFrames < 0)
		return 0;
	return rampFrames < frames ? rampFrames : frames;
}

// Whether any increment of the list makes the gains glide (a NaN counts as non-zero).
inline bool anyIncrement (const float* increments, int32 count)
{
	for (int32 c = 0; c < count; c++)
	{
		if (!(increments[c] == 0.f))
			return true;
	}
	return false;
}
