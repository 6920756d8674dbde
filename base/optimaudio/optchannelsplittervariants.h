// The variants of the channel splitter module. Internal to the library.
#pragma once

#include "optimaudio/optchannelsplitter.h"

#include <cstring>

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
	float peakOf (int32 frames, const float* input, float start) override;
};

#if VD_OPTIMAUDIO_X86

// One destination after the other, the glide test made per group of 8; the
// ramp four frames per step, frame i with the gain g + (i + 1) d, and after it
// g + rampFrames d (the same as the generic form up to rounding); the held
// level eight frames per vector with AVX where the processor has it, else
// four, the generic products bit for bit. Unaligned loads and stores.
class OptChannelSplitterPIII final : public OptChannelSplitter
{
public:
	// Holds levels with AVX when the processor has it.
	OptChannelSplitterPIII ();
	// Whether the held levels go with AVX (the same products as with SSE; tests
	// clear it to run the SSE code on any processor). The fused runs
	// splitKnown takes follow it. Main thread, no audio running.
	void setWide (bool on);
	bool isWide () const { return wide; }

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
	float peakOf (int32 frames, const float* input, float start) override;

	OptChannelSplitterGeneric* generic = nullptr; // owned, released with this object, otherwise unused

private:
	bool wide = false;
};

#endif

// A main gain at unity (1, no glide): x * 1 is x (a signalling NaN aside,
// which then passes as it came), so the output is the input's copy and
// nothing at all in place. Answers whether it was; audio thread: no
// allocation, no lock, no system call.
inline bool passAtUnity (int32 frames, const float* input, float* output, float gain, float increment)
{
	if (!(gain == 1.f && increment == 0.f))
		return false;
	if (frames > 0 && output != input)
		std::memmove (output, input, static_cast<size_t> (frames) * sizeof (float));
	return true;
}
