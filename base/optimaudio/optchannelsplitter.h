// Copies one mono signal into several destination buffers, each with its own
// gain, while the gains glide from their present values over the first frames
// of a block (the ramp) and stay where they arrived for the rest of it.
//
// Shared arguments: frames in the block; rampFrames, the glide length (0 for
// none; clamped to the block); the input; the destination buffers with each
// one's start gain and per-frame increment; the number of destinations (may be 0).
// A destination glides when any increment of the call is non-zero: during the
// ramp each gain first grows by its increment, then scales the frame.
//
// Audio thread: keeps no state, allocates nothing, takes no lock, makes no
// system call. The gain lists are only read.
#pragma once

#include "optimaudio/basemodule.h"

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

class OptChannelSplitter : public BaseModule
{
public:
	void release () override {}
	int32 getOptimizationLevel () override { return 0; }
	int32 getReserved () override { return 0; }

	// Writes every destination; the input is left alone.
	virtual bool splitInPlace (int32 frames, int32 rampFrames, const float* input, float* const* destinations,
	                           const float* gains, const float* increments, int32 destinationCount) = 0;
	// Writes every destination and output[i] = input[i] * main gain, the main gain
	// growing by mainIncrement before each frame of the ramp. Output may be the input.
	// At unity (gain 1, increment 0) the output is the input's copy, and in place
	// nothing is written.
	virtual bool splitScaled (int32 frames, int32 rampFrames, const float* input, float* output,
	                          float* const* destinations, float mainGain, float mainIncrement, const float* gains,
	                          const float* increments, int32 destinationCount) = 0;
	// Writes every destination, copies the input to the output bit for bit and
	// raises *peak to the largest input magnitude of the block.
	virtual bool splitWithPeak (int32 frames, int32 rampFrames, const float* input, float* output,
	                            float* const* destinations, const float* gains, const float* increments,
	                            int32 destinationCount, float* peak) = 0;
	// The largest input magnitude of the block and start (a NaN never
	// counts): splitWithPeak's *peak, bit for bit, with nothing written.
	virtual float peakOf (int32 frames, const float* input, float start) = 0;

	// One run through the input into two to four destinations: what
	// splitInPlace runs for such a count on this variant, the ramp as given
	// (already clamped, 0 when nothing glides).
	using FusedRun = void (*) (int32 frames, int32 ramp, const float* input, float* const* destinations,
	                           const float* gains, const float* increments);
	// splitInPlace with the ramp clamped to the block (clampedRamp) and the
	// glide test (anyIncrement over the increments) made by the caller, who
	// knows both for every channel of a block: a count the variant runs fused
	// goes straight to that run, without the virtual call, the group loop and
	// the glide test; any other to splitInPlace. The same bits either way.
	// Audio thread: no allocation, no lock, no system call.
	void splitKnown (int32 frames, int32 ramp, bool gliding, const float* input, float* const* destinations,
	                 const float* gains, const float* increments, int32 destinationCount)
	{
		if (destinationCount >= 2 && destinationCount <= 4)
			if (const FusedRun run = fusedRuns[destinationCount])
			{
				run (frames, gliding ? ramp : 0, input, destinations, gains, increments);
				return;
			}
		splitInPlace (frames, ramp, input, destinations, gains, increments, destinationCount);
	}

protected:
	~OptChannelSplitter () = default;

	// By destination count: the variant's fused run, null where splitInPlace
	// has none (set by the variant as it chooses its code).
	FusedRun fusedRuns[5] = {};
};
