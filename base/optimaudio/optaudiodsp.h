// A second-order recursive filter section (biquad) over a block of float samples,
// with the filter memory in four caller-owned numbers so that blocks join
// without a seam. A tiny offset of alternating sign (+1e-9, -1e-9, ...) is
// added inside the recursion so that the filter never decays into denormals.
//
// Audio thread: keeps no state, allocates nothing, takes no lock, makes no
// system call. One filter's memory is used by one thread at a time.
#pragma once

#include "optimaudio/basemodule.h"

class OptAudioDSP : public BaseModule
{
public:
	void release () override {}
	int32 getOptimizationLevel () override { return 0; }
	int32 getReserved () override { return 0; }
	virtual ~OptAudioDSP () = default;

	// y[n] = a0 x[n] + a1 x[n-1] + a2 x[n-2] - b1 y[n-1] - b2 y[n-2] + e[n], where
	// x[-1], x[-2], y[-1], y[-2] are *x1, *x2, *y1, *y2 on entry and are updated to
	// the last two inputs and outputs on exit. Input and output may be the same buffer.
	virtual bool filterBiquad (int32 count, const float* input, float* output, float* x1, float* x2, float a0, float a1,
	                           float a2, float b1, float b2, float* y1, float* y2) = 0;
};
