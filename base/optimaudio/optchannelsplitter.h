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

protected:
	~OptChannelSplitter () = default;
};
