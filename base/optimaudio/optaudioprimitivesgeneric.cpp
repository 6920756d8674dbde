// Scalar audio primitives. Audio thread: no allocation, no lock, no system call.
#include "optimaudio/optaudioprimitivesvariants.h"

#include <cmath>
#include <cstring>

// Overlapping ranges are allowed, hence memmove. The count test also keeps a negative count from
// turning into a huge size_t.
void plainCopy (int32 count, const float* source, float* destination)
{
	if (count > 0 && source != destination)
		std::memmove (destination, source, static_cast<size_t> (count) * sizeof (float));
}

// The delay in samples is writePos - readPos, modulo ringSize. Both positions are passed by value,
// so the caller has to advance its own copies by count between calls.
bool ringDelayWith (SampleCopy copyFromRing, int32 count, const float* input, float* output, float* ring,
                    int32 ringSize, int32 writePos, int32 readPos)
{
	// Refused before anything is touched: on false, neither the output nor the ring has been
	// written.
	if (ringSize < 1 || writePos < 0 || writePos >= ringSize || readPos < 0 || readPos >= ringSize)
		return false;
	// Equal positions need their own path: the chunk length below would come out as 0 and its loop
	// would never end.
	if (writePos == readPos)
	{
		// A delay of the whole ring: each sample takes the place of the one it returns.
		// Sample by sample, so that the input may be the output buffer.
		int32 pos = writePos;
		for (int32 i = 0; i < count; i++)
		{
			float old = ring[pos];
			ring[pos] = input[i];
			output[i] = old;
			if (++pos == ringSize)
				pos = 0;
		}
		return true;
	}
	// Chunks that are contiguous in the ring; each chunk is written before it is read.
	int32 w = writePos;
	int32 r = readPos;
	for (int32 n = count; n > 0;)
	{
		// The chunk stops at the ring's end, or just before the oldest sample not yet read. With
		// ringSize 8, w 6 and r 2, it writes 6..7 and reads 2..3; then w is 0 and r is 4, so it
		// writes 0..3 and reads 4..7. Both positions advance by c, so they never meet and c stays
		// above 0.
		int32 c = r < w ? ringSize - w : r - w;
		if (c > n)
			c = n;
		plainCopy (c, input, ring + w);
		// Only the read can cross the ring's end inside a chunk. With ringSize 8, w 1 and r 6, c
		// is 5 and f is 2: slots 6..7 are read here, then 0..2 below, where 1 and 2 already hold
		// this chunk's input.
		int32 f = c < ringSize - r ? c : ringSize - r;
		copyFromRing (f, ring + r, output);
		w += c;
		if (w >= ringSize)
			w -= ringSize;
		r += f;
		if (r >= ringSize)
			r -= ringSize;
		input += c;
		output += f;
		if (f < c)
		{
			copyFromRing (c - f, ring + r, output);
			r += c - f;
			output += c - f;
		}
		n -= c;
	}
	return true;
}

// The object must come from new and must not be used after this call.
void OptAudioprimitivesGeneric::release ()
{
	delete this;
}

bool OptAudioprimitivesGeneric::scaleWithPeak (int32 count, const float* input, float* output, float* peak,
                                               float gain)
{
	float p = *peak;
	for (int32 i = 0; i < count; i++)
	{
		float y = input[i] * gain;
		output[i] = y;
		float a = std::fabs (y);
		// The incoming peak takes part, so it carries over from block to block until the caller
		// resets it. A NaN product fails the comparison and leaves the peak as it was.
		if (a > p)
			p = a;
	}
	*peak = p;
	return true;
}

bool OptAudioprimitivesGeneric::ringDelay (int32 count, const float* input, float* output, float* ring,
                                           int32 ringSize, int32 writePos, int32 readPos)
{
	return ringDelayWith (plainCopy, count, input, output, ring, ringSize, writePos, readPos);
}

bool OptAudioprimitivesGeneric::fillAlternating (int32 count, float* buffer, float value)
{
	// True for -0 as well, so the buffer holds +0 throughout instead of alternating zero signs.
	if (value == 0.f)
	{
		if (count > 0)
			std::memset (buffer, 0, static_cast<size_t> (count) * sizeof (float));
		return true;
	}
	for (int32 i = 0; i < count; i++)
		buffer[i] = (i & 1) ? -value : value;
	return true;
}

bool OptAudioprimitivesGeneric::copyScaled (int32 count, const float* input, float* output, float gain)
{
	if (gain == 1.f)
	{
		plainCopy (count, input, output);
		return true;
	}
	for (int32 i = 0; i < count; i++)
		output[i] = input[i] * gain;
	return true;
}

bool OptAudioprimitivesGeneric::copyScaledToMany (int32 count, const float* input, float* const* outputs,
                                                  int32 numOutputs, float gain)
{
	if (numOutputs == 1)
		return copyScaled (count, input, outputs[0], gain);
	// The input is read again for each output, so it may share a buffer only with the last one;
	// otherwise later outputs would get the gain twice.
	for (int32 k = 0; k < numOutputs; k++)
	{
		float* output = outputs[k];
		for (int32 i = 0; i < count; i++)
			output[i] = input[i] * gain;
	}
	return true;
}

bool OptAudioprimitivesGeneric::mixScaled (int32 count, const float* const* inputs, float* output, int32 numInputs,
                                           float gain)
{
	if (numInputs == 1 && gain == 1.f)
	{
		plainCopy (count, inputs[0], output);
		return true;
	}
	// Sum per sample over the inputs in list order, so an input may be the output.
	for (int32 i = 0; i < count; i++)
	{
		// Without inputs the output is still overwritten, whereas mixScaledAdd leaves it alone.
		float sum = numInputs > 0 ? inputs[0][i] : 0.f;
		for (int32 k = 1; k < numInputs; k++)
			sum += inputs[k][i];
		output[i] = sum * gain;
	}
	return true;
}

bool OptAudioprimitivesGeneric::addScaled (int32 count, const float* input, float* output, float gain)
{
	for (int32 i = 0; i < count; i++)
		output[i] += input[i] * gain;
	return true;
}

bool OptAudioprimitivesGeneric::addScaledToMany (int32 count, const float* input, float* const* outputs,
                                                 int32 numOutputs, float gain)
{
	for (int32 k = 0; k < numOutputs; k++)
		addScaled (count, input, outputs[k], gain);
	return true;
}

bool OptAudioprimitivesGeneric::mixScaledAdd (int32 count, const float* const* inputs, float* output,
                                              int32 numInputs, float gain)
{
	if (numInputs < 1)
		return true;
	for (int32 i = 0; i < count; i++)
	{
		float sum = inputs[0][i];
		for (int32 k = 1; k < numInputs; k++)
			sum += inputs[k][i];
		// The gain applies to the sum only: output 1, inputs 0.25 and 0.5 and gain 2 give 2.5.
		output[i] += sum * gain;
	}
	return true;
}

bool OptAudioprimitivesGeneric::addAlternating (int32 count, float* buffer, float value)
{
	if (value == 0.f)
		return true;
	for (int32 i = 0; i < count; i++)
		buffer[i] += (i & 1) ? -value : value;
	return true;
}

bool OptAudioprimitivesGeneric::exceedsThreshold (int32 count, const float* buffer, float threshold)
{
	for (int32 i = 0; i < count; i++)
	{
		// Strictly greater: a sample equal to the threshold does not count, nor does a NaN.
		if (std::fabs (buffer[i]) > threshold)
			return true;
	}
	return false;
}

bool OptAudioprimitivesGeneric::hasNonFinite (int32 count, const float* const* buffers, int32 numBuffers)
{
	// Null entries in the list are skipped by the inner loop's condition.
	for (int32 k = 0; k < numBuffers; k++)
		for (int32 i = 0; buffers[k] && i < count; i++)
		{
			if (!std::isfinite (buffers[k][i]))
				return true;
		}
	return false;
}

bool OptAudioprimitivesGeneric::copySamples (int32 count, const float* source, float* destination)
{
	plainCopy (count, source, destination);
	return true;
}
