// SSE3 block moves of the audio primitives. Audio thread: no allocation, no
// lock, no system call. Only the functions marked with the target attribute use
// SSE3, so nothing of this file leaks SSE3 code into shared inline functions.
#include "optimaudio/optaudioprimitivesvariants.h"

#if VD_OPTIMAUDIO_X86

#include <cstdint>
#include <pmmintrin.h>

namespace {

inline bool onBoundary (const void* p)
{
	return (reinterpret_cast<uintptr_t> (p) & 15) == 0;
}

// Moves blocks of 32 samples with unaligned SSE3 loads and aligned stores when
// the source is off a 16-byte boundary and the destination on one; every other
// case and the last 0 to 31 samples are copied plainly.
__attribute__ ((target ("sse3"))) void blockCopy (int32 count, const float* source, float* destination)
{
	if (count <= 0)
		return;
	if (onBoundary (source) || !onBoundary (destination))
	{
		plainCopy (count, source, destination);
		return;
	}
	const int32 blocks = count / 32;
	const __m128i* s = reinterpret_cast<const __m128i*> (source);
	__m128i* d = reinterpret_cast<__m128i*> (destination);
	for (int32 b = 0; b < blocks; b++, s += 8, d += 8)
	{
		__m128i v0 = _mm_lddqu_si128 (s);
		__m128i v1 = _mm_lddqu_si128 (s + 1);
		__m128i v2 = _mm_lddqu_si128 (s + 2);
		__m128i v3 = _mm_lddqu_si128 (s + 3);
		__m128i v4 = _mm_lddqu_si128 (s + 4);
		__m128i v5 = _mm_lddqu_si128 (s + 5);
		__m128i v6 = _mm_lddqu_si128 (s + 6);
		__m128i v7 = _mm_lddqu_si128 (s + 7);
		_mm_store_si128 (d, v0);
		_mm_store_si128 (d + 1, v1);
		_mm_store_si128 (d + 2, v2);
		_mm_store_si128 (d + 3, v3);
		_mm_store_si128 (d + 4, v4);
		_mm_store_si128 (d + 5, v5);
		_mm_store_si128 (d + 6, v6);
		_mm_store_si128 (d + 7, v7);
	}
	plainCopy (count - blocks * 32, source + blocks * 32, destination + blocks * 32);
}

} // namespace

void OptAudioprimitivesPrescott::release ()
{
	if (prescottGeneric)
		prescottGeneric->release ();
	delete this;
}

bool OptAudioprimitivesPrescott::ringDelay (int32 count, const float* input, float* output, float* ring,
                                            int32 ringSize, int32 writePos, int32 readPos)
{
	return ringDelayWith (blockCopy, count, input, output, ring, ringSize, writePos, readPos);
}

bool OptAudioprimitivesPrescott::copySamples (int32 count, const float* source, float* destination)
{
	blockCopy (count, source, destination);
	return true;
}

#endif
