// Scalar biquad. Audio thread: no allocation, no lock, no system call.
#include "optimaudio/optaudiodspvariants.h"

void OptAudioDSPGeneric::release ()
{
	delete this;
}

bool OptAudioDSPGeneric::filterBiquad (int32 count, const float* input, float* output, float* x1, float* x2,
                                       float a0, float a1, float a2, float b1, float b2, float* y1, float* y2)
{
	if (count <= 0)
		return true;
	BiquadState s {*x1, *x2, *y1, *y2};
	// The index restarts at 0 with each call, and so does the sign: after a block of 5 samples,
	// ending on plus, the next block opens with plus again.
	for (int32 n = 0; n < count; n++)
		output[n] = s.step (input[n], a0, a1, a2, b1, b2, (n & 1) ? -kBiquadOffset : kBiquadOffset);
	s.store (x1, x2, y1, y2);
	return true;
}
