// Basic sample kernels on separate 32-bit float buffers: clearing, copying,
// scaling, mixing, peaks, a silence test, a test for infinities and NaN, an
// anti-denormal offset and a ring delay.
//
// Every kernel runs on the audio thread: it keeps no state, allocates nothing,
// takes no lock and makes no system call. Counts are sample counts; a count of
// zero or less does nothing (the answer and *peak are those of an empty block).
// Any thread may call any kernel at any time; two calls must not share an
// output buffer.
#pragma once

#include "optimaudio/basemodule.h"

class OptAudioprimitives : public BaseModule
{
public:
	void release () override {}
	int32 getOptimizationLevel () override { return 0; }
	int32 getReserved () override { return 0; }

	// output[i] = input[i] * gain; *peak becomes the largest of its entry value and
	// every |output[i]| (a NaN never counts). Input and output may be the same buffer.
	virtual bool scaleWithPeak (int32 count, const float* input, float* output, float* peak, float gain) = 0;
	// Writes the input into the ring at writePos and reads the output from readPos:
	// the output is the input delayed by (writePos - readPos) modulo ringSize samples.
	// Equal positions delay by the whole ring. The caller advances its positions.
	// Answers false (and writes nothing) for a ring size below 1 or a position outside it.
	virtual bool ringDelay (int32 count, const float* input, float* output, float* ring, int32 ringSize,
	                        int32 writePos, int32 readPos) = 0;
	// value 0: clears the buffer; otherwise +value at even and -value at odd indices.
	virtual bool fillAlternating (int32 count, float* buffer, float value) = 0;
	// output[i] = input[i] * gain; gain 1 copies bit for bit.
	virtual bool copyScaled (int32 count, const float* input, float* output, float gain) = 0;
	// Every listed output[i] = input[i] * gain.
	virtual bool copyScaledToMany (int32 count, const float* input, float* const* outputs, int32 numOutputs,
	                               float gain) = 0;
	// output[i] = (sum of the inputs at i) * gain; one input with gain 1 copies bit for bit.
	virtual bool mixScaled (int32 count, const float* const* inputs, float* output, int32 numInputs, float gain) = 0;
	// output[i] += input[i] * gain.
	virtual bool addScaled (int32 count, const float* input, float* output, float gain) = 0;
	// Every listed output[i] += input[i] * gain.
	virtual bool addScaledToMany (int32 count, const float* input, float* const* outputs, int32 numOutputs,
	                              float gain) = 0;
	// output[i] += (sum of the inputs at i) * gain.
	virtual bool mixScaledAdd (int32 count, const float* const* inputs, float* output, int32 numInputs,
	                           float gain) = 0;
	// value 0: nothing; otherwise buffer[i] += value at even and -= value at odd indices.
	virtual bool addAlternating (int32 count, float* buffer, float value) = 0;
	// True when one |sample| is strictly greater than the threshold (a NaN never counts).
	virtual bool exceedsThreshold (int32 count, const float* buffer, float threshold) = 0;
	// Copies count samples.
	virtual bool copySamples (int32 count, const float* source, float* destination) = 0;
	// True when one sample of the listed buffers (null entries left out) is
	// infinite or NaN. A sample's product with zero is a signed zero for
	// every finite x and NaN otherwise, so the vector bodies or those
	// products together (one multiplication reading the samples straight
	// from memory and one or a vector of samples) and look at the bits but
	// the sign once for all the buffers.
	virtual bool hasNonFinite (int32 count, const float* const* buffers, int32 numBuffers) = 0;

protected:
	~OptAudioprimitives () = default;
};
