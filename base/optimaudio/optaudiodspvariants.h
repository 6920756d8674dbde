// The variants of the biquad kernel module. Internal to the library.
#pragma once

#include "optimaudio/optaudiodsp.h"

// The anti-denormal offset added to the outputs.
constexpr float kBiquadOffset = 1e-9f;

// The filter memory in locals and one sample of the recursion with the offset e
// added inside it. Real-time safe.
struct BiquadState
{
	float xm1, xm2, ym1, ym2;

	inline float step (float x, float a0, float a1, float a2, float b1, float b2, float e)
	{
		const float y = a0 * x + a1 * xm1 + a2 * xm2 - b1 * ym1 - b2 * ym2 + e;
		xm2 = xm1;
		xm1 = x;
		ym2 = ym1;
		ym1 = y;
		return y;
	}
	inline void store (float* x1, float* x2, float* y1, float* y2) const
	{
		*x1 = xm1;
		*x2 = xm2;
		*y1 = ym1;
		*y2 = ym2;
	}
};

// The reference: the offset alternates from the first sample of every call.
class OptAudioDSPGeneric : public OptAudioDSP
{
public:
	void release () override;
	bool filterBiquad (int32 count, const float* input, float* output, float* x1, float* x2, float a0, float a1,
	                   float a2, float b1, float b2, float* y1, float* y2) override;
};

#if VD_OPTIMAUDIO_X86

// Steps of 4 samples with the offsets (+, -, +, -); the last 0 to 3 samples take
// (+, -, +), (-, +) or (+), so a count of 4k + 2 ends on (-, +).
class OptAudioDSPPIII : public OptAudioDSP
{
public:
	~OptAudioDSPPIII () override;
	void release () override;
	int32 getOptimizationLevel () override { return 1; }
	bool filterBiquad (int32 count, const float* input, float* output, float* x1, float* x2, float a0, float a1,
	                   float a2, float b1, float b2, float* y1, float* y2) override;

	OptAudioDSPGeneric* generic = nullptr; // owned, released with this object
};

// Runs the recursion without the offset and adds the offset to the output
// afterwards, in strict alternation; the memory stays offset-free.
class OptAudioDSPPIV : public OptAudioDSPPIII
{
public:
	int32 getOptimizationLevel () override { return 2; }
	bool filterBiquad (int32 count, const float* input, float* output, float* x1, float* x2, float a0, float a1,
	                   float a2, float b1, float b2, float* y1, float* y2) override;
};

#endif
