// Small helpers on four-lane vectors that the vector variants share.
// Internal to the library; x86 only. Compiled without any target attribute,
// so a function with one may call them without making them its own.
#pragma once

#include "optimaudio/basemodule.h"

#if VD_OPTIMAUDIO_X86

#include <immintrin.h>

/** The largest of the four lanes (a NaN lane is passed over unless it is
 * the first). */
inline float largestLane (__m128 v)
{
	alignas (16) float lanes[4];
	_mm_store_ps (lanes, v);
	float m = lanes[0];
	for (int i = 1; i < 4; i++)
		if (lanes[i] > m)
			m = lanes[i];
	return m;
}

#endif
