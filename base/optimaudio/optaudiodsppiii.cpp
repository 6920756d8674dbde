// Biquad variants in steps of four samples. The recursion is inherently serial,
// so the steps run the same scalar arithmetic as the generic form; they differ
// in how the anti-denormal offset is laid out. Audio thread: no allocation, no
// lock, no system call.
#include "optimaudio/optaudiodspvariants.h"

#if VD_OPTIMAUDIO_X86

OptAudioDSPPIII::~OptAudioDSPPIII ()
{
	if (generic)
		generic->release ();
}

void OptAudioDSPPIII::release ()
{
	delete this;
}

bool OptAudioDSPPIII::filterBiquad (int32 count, const float* input, float* output, float* x1, float* x2, float a0,
                                    float a1, float a2, float b1, float b2, float* y1, float* y2)
{
	if (count <= 0)
		return true;
	BiquadState s {*x1, *x2, *y1, *y2};
	const int32 steps = count & ~3;
	int32 n = 0;
	for (; n < steps; n += 4)
	{
		output[n] = s.step (input[n], a0, a1, a2, b1, b2, kBiquadOffset);
		output[n + 1] = s.step (input[n + 1], a0, a1, a2, b1, b2, -kBiquadOffset);
		output[n + 2] = s.step (input[n + 2], a0, a1, a2, b1, b2, kBiquadOffset);
		output[n + 3] = s.step (input[n + 3], a0, a1, a2, b1, b2, -kBiquadOffset);
	}
	// The rest: (+, -, +) for three, (-, +) for two, (+) for one.
	static const float rest[4][3] = {{0, 0, 0}, {kBiquadOffset, 0, 0}, {-kBiquadOffset, kBiquadOffset, 0}, {kBiquadOffset, -kBiquadOffset, kBiquadOffset}};
	const int32 left = count - steps;
	for (int32 k = 0; k < left; k++, n++)
		output[n] = s.step (input[n], a0, a1, a2, b1, b2, rest[left][k]);
	s.store (x1, x2, y1, y2);
	return true;
}

bool OptAudioDSPPIV::filterBiquad (int32 count, const float* input, float* output, float* x1, float* x2, float a0,
                                   float a1, float a2, float b1, float b2, float* y1, float* y2)
{
	if (count <= 0)
		return true;
	BiquadState s {*x1, *x2, *y1, *y2};
	for (int32 n = 0; n < count; n++)
		output[n] = s.step (input[n], a0, a1, a2, b1, b2, 0.f);
	for (int32 n = 0; n < count; n++)
		output[n] += (n & 1) ? -kBiquadOffset : kBiquadOffset;
	s.store (x1, x2, y1, y2);
	return true;
}

#endif
