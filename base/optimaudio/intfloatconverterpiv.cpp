// The vector sample converter: 16- and 24-bit inputs, the clipped float output
// and 16- and 24-bit outputs in vector code between a scalar head, which brings
// the float side to a 16-byte boundary, and a scalar tail. The bodies run with
// 128-bit SSE2 code, or with 256-bit AVX2 code where the processor has it; both
// give the same bits. Audio and file threads: no allocation, no lock, no
// system call.
//
// Inputs give exactly the generic results. Outputs round to nearest with halves
// to even (the processor's default rounding). In the 24-bit body of the
// little-endian forms the first and third sample of each group of four are
// computed at 31 bits and keep their upper 24 bits, the second and fourth at 24
// bits (the big-endian forms exchange the roles): this puts the bytes of the
// four samples where one shift (or one byte shuffle) packs them into 12 bytes.
//
// Gains: a constant gain (step 0) is one vector for the whole body. A ramp
// gives group k of four samples the lanes G(k) = G(k - 1) + 4 * step, in single
// precision lane by lane; those chains are computed ahead in blocks, exactly,
// so that no group waits for the previous group's gains.
#include "optimaudio/intfloatconvertervariants.h"
#include "optimaudio/samplerules.h"
#include "optimaudio/processorinfo.h"

#if VD_OPTIMAUDIO_X86

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <type_traits>

// Bodies for processors with AVX2; every caller checks IntFloatConverterPIV::wide.
#define VD_WIDE __attribute__ ((target ("avx2")))
// 512-bit bodies; every caller checks IntFloatConverterPIV::wider.
// (VBMI too: the byte permutations across a whole vector of the two-channel
// 24-bit input.)
#define VD_WIDER __attribute__ ((target ("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))

using namespace samplerules;

namespace {

// GCC's unmasked 512-bit intrinsics pass an undefined vector that its
// warnings take for an uninitialised one; the zero-masked forms with every
// lane chosen give the same instructions.
constexpr __mmask16 kEvery = 0xFFFF;
constexpr __mmask64 kEvery64 = ~0ull;

// Blocks shorter than this stay scalar (inputs) or go to the generic object (outputs).
constexpr int kShortest = 15;

inline unsigned offset16 (const void* p)
{
	return static_cast<unsigned> (reinterpret_cast<uintptr_t> (p) & 15);
}

// Samples of 4 bytes until p reaches a 16-byte boundary (p on a 4-byte boundary).
inline int headToBoundary (const void* p)
{
	return static_cast<int> (((16 - offset16 (p)) & 15) / 4);
}

// The same to a 32-byte boundary: the AVX2 input bodies store whole 32-byte
// vectors there, none of them split across two cache lines (a split store
// costs about a second one, and the engine's 16-byte aligned blocks would split
// every other one).
inline int headToBoundary32 (const void* p)
{
	return static_cast<int> (((32 - (reinterpret_cast<uintptr_t> (p) & 31)) & 31) / 4);
}

inline __m128i swapBytes16 (__m128i v)
{
	return _mm_or_si128 (_mm_slli_epi16 (v, 8), _mm_srli_epi16 (v, 8));
}

// Byte shuffles of the AVX2 code (each 16-byte half alike).
VD_WIDE inline __m256i halves (__m128i v)
{
	return _mm256_broadcastsi128_si256 (v);
}

// Stored format to float -------------------------------------------------------
// Blocks shorter than kShortest are converted entirely by the scalar head. The
// bodies multiply the sign-extended value by the generic scale: the same products.

template <bool BigEndian>
void int16MonoBody (const uint8* in, float* dst, int i, int end, float scale)
{
	const __m128 s = _mm_set1_ps (scale);
	for (; i < end; i += 8)
	{
		__m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + 2 * i));
		if (BigEndian)
			v = swapBytes16 (v);
		const __m128i lo = _mm_srai_epi32 (_mm_unpacklo_epi16 (v, v), 16);
		const __m128i hi = _mm_srai_epi32 (_mm_unpackhi_epi16 (v, v), 16);
		_mm_store_ps (dst + i, _mm_mul_ps (_mm_cvtepi32_ps (lo), s));
		_mm_store_ps (dst + i + 4, _mm_mul_ps (_mm_cvtepi32_ps (hi), s));
	}
}

VD_WIDE inline __m256i swap16Mask ()
{
	return halves (_mm_setr_epi8 (1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
}

VD_WIDE inline __m256i swap32Mask ()
{
	return halves (_mm_setr_epi8 (3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
}

// Four vectors per step: the loop's own instructions are a fair part of so
// short a body (the little-endian form is an extending load, a conversion, a
// product and a store per eight samples).
template <bool BigEndian>
VD_WIDE void int16MonoBodyWide (const uint8* in, float* dst, int i, int end, float scale)
{
	const __m256 s = _mm256_set1_ps (scale);
	const __m128i swap = _mm256_castsi256_si128 (swap16Mask ());
	auto eight = [&] (int k) VD_WIDE {
		__m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + 2 * k));
		if (BigEndian)
			v = _mm_shuffle_epi8 (v, swap);
		_mm256_storeu_ps (dst + k, _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_cvtepi16_epi32 (v)), s));
	};
	for (; i + 32 <= end; i += 32)
	{
		eight (i);
		eight (i + 8);
		eight (i + 16);
		eight (i + 24);
	}
	for (; i < end; i += 8)
		eight (i);
}

template <bool BigEndian>
void int16Mono (bool wide, const void* src, float* dst, int count, float gain)
{
	const uint8* in = static_cast<const uint8*> (src);
	const ReadInt16<BigEndian> read;
	const float scale = gain * (1.f / 32768.f);
	const int head = count < kShortest ? count : (wide ? headToBoundary32 (dst) : headToBoundary (dst));
	int i = 0;
	for (; i < head; i++)
		storeFloat (dst + i, static_cast<float> (read (in + 2 * i)) * scale);
	const int end = i + ((count - i) & ~7);
	if (wide)
		int16MonoBodyWide<BigEndian> (in, dst, i, end, scale);
	else
		int16MonoBody<BigEndian> (in, dst, i, end, scale);
	for (i = end > i ? end : i; i < count; i++)
		storeFloat (dst + i, static_cast<float> (read (in + 2 * i)) * scale);
}

// A frame word holds the left sample in its low and the right in its high half.
template <bool BigEndian>
void int16StereoBody (const uint8* in, float* dstL, float* dstR, int i, int end, float scaleL, float scaleR)
{
	const __m128 sl = _mm_set1_ps (scaleL), sr = _mm_set1_ps (scaleR);
	for (; i < end; i += 4)
	{
		__m128i w = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + 4 * i));
		if (BigEndian)
			w = swapBytes16 (w);
		const __m128i l = _mm_srai_epi32 (_mm_slli_epi32 (w, 16), 16), r = _mm_srai_epi32 (w, 16);
		_mm_store_ps (dstL + i, _mm_mul_ps (_mm_cvtepi32_ps (l), sl));
		_mm_store_ps (dstR + i, _mm_mul_ps (_mm_cvtepi32_ps (r), sr));
	}
}

template <bool BigEndian>
VD_WIDE void int16StereoBodyWide (const uint8* in, float* dstL, float* dstR, int i, int end, float scaleL,
                                  float scaleR)
{
	const __m256 sl = _mm256_set1_ps (scaleL), sr = _mm256_set1_ps (scaleR);
	const __m256i swap = swap16Mask ();
	// Each channel's samples sign-extended by one multiply-add of the word pairs
	// (the sample times 1 plus the other times 0): one instruction a channel
	// instead of the shifts, which compete with the conversion and the product.
	const __m256i left = _mm256_set1_epi32 (1), right = _mm256_set1_epi32 (1 << 16);
	auto eight = [&] (int k) VD_WIDE {
		__m256i w = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in + 4 * k));
		if (BigEndian)
			w = _mm256_shuffle_epi8 (w, swap);
		const __m256i l = _mm256_madd_epi16 (w, left), r = _mm256_madd_epi16 (w, right);
		_mm256_storeu_ps (dstL + k, _mm256_mul_ps (_mm256_cvtepi32_ps (l), sl));
		_mm256_storeu_ps (dstR + k, _mm256_mul_ps (_mm256_cvtepi32_ps (r), sr));
	};
	for (; i + 16 <= end; i += 16)
	{
		eight (i);
		eight (i + 8);
	}
	if (i < end)
		eight (i);
}

template <bool BigEndian>
void int16Stereo (bool wide, const void* src, float* dstL, float* dstR, int frames, float gainL, float gainR)
{
	const uint8* in = static_cast<const uint8*> (src);
	const ReadInt16<BigEndian> read;
	const float scaleL = gainL * (1.f / 32768.f), scaleR = gainR * (1.f / 32768.f);
	auto scalar = [&] (int i) {
		storeFloat (dstL + i, static_cast<float> (read (in + 4 * i)) * scaleL);
		storeFloat (dstR + i, static_cast<float> (read (in + 4 * i + 2)) * scaleR);
	};
	const int head = frames < kShortest ? frames : (wide ? headToBoundary32 (dstL) : headToBoundary (dstL));
	int i = 0;
	for (; i < head; i++)
		scalar (i);
	const int end = i + ((frames - i) & ~7);
	if (wide)
		int16StereoBodyWide<BigEndian> (in, dstL, dstR, i, end, scaleL, scaleR);
	else
		int16StereoBody<BigEndian> (in, dstL, dstR, i, end, scaleL, scaleR);
	for (i = end > i ? end : i; i < frames; i++)
		scalar (i);
}

// Four packed little-endian 24-bit samples from the 16 bytes at p (4 bytes past
// the 12 are read), sign-extended in their lanes: the two 8-byte halves hold
// samples 0, 1 and 2, 3 at the same places, one 64-bit shift brings samples 1
// and 3 to the start of a word, two shuffles order the four words, and two
// shifts extend the signs.
inline __m128i unpack24 (const uint8* p)
{
	const __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
	const __m128i v = _mm_unpacklo_epi64 (bytes, _mm_srli_si128 (bytes, 6));
	const __m128i w = _mm_srli_epi64 (v, 24);
	const __m128 words = _mm_shuffle_ps (_mm_castsi128_ps (v), _mm_castsi128_ps (w), _MM_SHUFFLE (2, 0, 2, 0));
	const __m128i ordered = _mm_shuffle_epi32 (_mm_castps_si128 (words), _MM_SHUFFLE (3, 1, 2, 0));
	return _mm_srai_epi32 (_mm_slli_epi32 (ordered, 8), 8);
}

void int24MonoBody (const uint8* in, float* dst, int i, int end, float scale)
{
	const __m128 s = _mm_set1_ps (scale);
	for (; i < end; i += 4)
		_mm_store_ps (dst + i, _mm_mul_ps (_mm_cvtepi32_ps (unpack24 (in + 3 * i)), s));
}

// Eight samples: two 16-byte loads, 12 bytes apart, each half shuffled into
// the upper 24 bits of its lanes, then one shift extends the signs.
VD_WIDE void int24MonoBodyWide (const uint8* in, float* dst, int i, int end, float scale)
{
	const __m256 s = _mm256_set1_ps (scale);
	const __m256i spread = halves (_mm_setr_epi8 (-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11));
	for (; i < end; i += 8)
	{
		const uint8* p = in + 3 * i;
		const __m256i bytes =
		    _mm256_inserti128_si256 (_mm256_castsi128_si256 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p))),
		                             _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + 12)), 1);
		const __m256i v = _mm256_srai_epi32 (_mm256_shuffle_epi8 (bytes, spread), 8);
		_mm256_storeu_ps (dst + i, _mm256_mul_ps (_mm256_cvtepi32_ps (v), s));
	}
}

void int24Mono (bool wide, const void* src, float* dst, int count, float gain)
{
	const uint8* in = static_cast<const uint8*> (src);
	const ReadInt24<false> read;
	const float scale = gain * (1.f / 8388608.f);
	const int head = count < kShortest ? count : headToBoundary (dst);
	int i = 0;
	for (; i < head; i++)
		storeFloat (dst + i, static_cast<float> (read (in + 3 * i)) * scale);
	// Each step reads 4 bytes past its samples: at least two samples stay for the tail.
	const int remaining = count - i - 2;
	const int end = i + (remaining > 0 ? remaining & ~7 : 0);
	if (wide)
		int24MonoBodyWide (in, dst, i, end, scale);
	else
		int24MonoBody (in, dst, i, end, scale);
	for (i = end > i ? end : i; i < count; i++)
		storeFloat (dst + i, static_cast<float> (read (in + 3 * i)) * scale);
}

// Float to stored format --------------------------------------------------------

// A NaN becomes 0, so it writes silence as in the generic code.
inline __m128 nanToZero (__m128 y)
{
	return _mm_and_ps (y, _mm_cmpord_ps (y, y));
}

VD_WIDE inline __m256 nanToZero (__m256 y)
{
	return _mm256_and_ps (y, _mm256_cmp_ps (y, y, _CMP_ORD_Q));
}

inline __m128 magnitude (__m128 v)
{
	return _mm_andnot_ps (_mm_set1_ps (-0.f), v);
}

VD_WIDE inline __m256 magnitude (__m256 v)
{
	return _mm256_andnot_ps (_mm256_set1_ps (-0.f), v);
}

// Clipped to [lo, hi] and rounded to nearest, halves to even, a NaN to 0; the
// scalar code uses the same instructions as the vector code, so head, body and
// tail agree.
inline int32 clipRoundEven (float y, float lo, float hi)
{
	const __m128 v = nanToZero (_mm_set_ss (y));
	return _mm_cvtss_si32 (_mm_min_ss (_mm_max_ss (v, _mm_set_ss (lo)), _mm_set_ss (hi)));
}

template <int Bits, bool BigEndian>
inline void putEven (uint8* p, float y)
{
	if (Bits == 16)
	{
		const uint16 u = static_cast<uint16> (clipRoundEven (y, -32768.f, 32767.f));
		store16 (p, BigEndian ? swap16 (u) : u);
	}
	else
		put24<BigEndian> (p, clipRoundEven (y, -8388608.f, 8388607.f));
}

// Where the output bodies take their gains from, one vector after the other:
// a constant gain, a block of gains computed ahead (4 per group), or a run of
// a ramp, group j at G + j D (exact inside the run, see LaneRamp), computed
// in the body itself. next4 hands out the next group.
struct ConstGains
{
	__m128 g;
	__m128 next4 () const { return g; }
};

struct BlockGains
{
	const float* p; // 16-byte aligned
	__m128 next4 ()
	{
		const __m128 v = _mm_load_ps (p);
		p += 4;
		return v;
	}
};

struct RunGains
{
	__m128 g, d;
	__m128 next4 ()
	{
		const __m128 v = g;
		g = _mm_add_ps (g, d);
		return v;
	}
};

// The same for the AVX2 bodies: next16 hands out four groups, next8 two and
// next4 one (only the last one of a body: a run moves on by two groups with
// next8).
struct ConstGainsWide
{
	__m256 g;
	VD_WIDE void next32 (__m256* v) const { v[0] = v[1] = v[2] = v[3] = g; }
	VD_WIDE void next16 (__m256& a, __m256& b) const { a = b = g; }
	VD_WIDE __m256 next8 () const { return g; }
	VD_WIDE __m128 next4 () const { return _mm256_castps256_ps128 (g); }
};

struct BlockGainsWide
{
	const float* p; // 32-byte aligned
	VD_WIDE void next32 (__m256* v)
	{
		for (int j = 0; j < 4; j++)
			v[j] = _mm256_load_ps (p + 8 * j);
		p += 32;
	}
	VD_WIDE void next16 (__m256& a, __m256& b)
	{
		a = _mm256_load_ps (p);
		b = _mm256_load_ps (p + 8);
		p += 16;
	}
	VD_WIDE __m256 next8 ()
	{
		const __m256 v = _mm256_load_ps (p);
		p += 8;
		return v;
	}
	VD_WIDE __m128 next4 ()
	{
		const __m128 v = _mm_load_ps (p);
		p += 4;
		return v;
	}
};

// [G + j D | G + (j + 1) D], stepping by 2 D: the sums of values inside the
// run, exact as its groups are. next32 and next16 step once for eight and
// four groups, so that the sums wait for each other only that often.
struct RunGainsWide
{
	__m256 g, d2;
	VD_WIDE void next32 (__m256* v)
	{
		const __m256 d4 = _mm256_add_ps (d2, d2);
		v[0] = g;
		v[1] = _mm256_add_ps (g, d2);
		v[2] = _mm256_add_ps (g, d4);
		v[3] = _mm256_add_ps (v[1], d4);
		g = _mm256_add_ps (g, _mm256_add_ps (d4, d4));
	}
	VD_WIDE void next16 (__m256& a, __m256& b)
	{
		a = g;
		b = _mm256_add_ps (g, d2);
		g = _mm256_add_ps (g, _mm256_add_ps (d2, d2));
	}
	VD_WIDE __m256 next8 ()
	{
		const __m256 v = g;
		g = _mm256_add_ps (g, d2);
		return v;
	}
	VD_WIDE __m128 next4 () const { return _mm256_castps256_ps128 (g); }
};

VD_WIDE inline ConstGainsWide widen (ConstGains c)
{
	return {_mm256_set_m128 (c.g, c.g)};
}

VD_WIDE inline BlockGainsWide widen (BlockGains b)
{
	return {b.p};
}

VD_WIDE inline RunGainsWide widen (RunGains r)
{
	const __m128 twice = _mm_add_ps (r.d, r.d);
	return {_mm256_set_m128 (_mm_add_ps (r.g, r.d), r.g), _mm256_set_m128 (twice, twice)};
}

// 2^k as a double from its bits.
VD_WIDE inline __m256d power (__m256i k)
{
	return _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_add_epi64 (k, _mm256_set1_epi64x (1023)), 52));
}

// samplerules::chainRun for four values at once with the same nonzero step:
// the same runs and moves, in double precision as there, without a branch
// (the scalar form costs a few dozen cycles and mispredicted branches per
// value, paid at every binade edge of every lane of a ramp).
// A step out of range gives 0 for every lane.
VD_WIDE void chainRuns (const float* values, float step, int most, int* runs, float* moves)
{
	if (!(std::fabs (step) >= FLT_MIN && std::fabs (step) <= FLT_MAX))
	{
		_mm_storeu_si128 (reinterpret_cast<__m128i*> (runs), _mm_setzero_si128 ());
		_mm_storeu_ps (moves, _mm_setzero_ps ());
		return;
	}
	const __m128 g = _mm_loadu_ps (values);
	const __m128 a = magnitude (g);
	// e with a in [2^(e-1), 2^e).
	const __m256i e = _mm256_cvtepi32_epi64 (_mm_sub_epi32 (_mm_srli_epi32 (_mm_castps_si128 (a), 23), _mm_set1_epi32 (126)));
	const __m256d low = power (_mm256_sub_epi64 (e, _mm256_set1_epi64x (1))), high = power (e);
	const __m256d grid = power (_mm256_sub_epi64 (e, _mm256_set1_epi64x (24)));
	const __m256d toGrid = power (_mm256_sub_epi64 (_mm256_set1_epi64x (24), e));
	const __m256d gd = _mm256_cvtps_pd (g), ad = _mm256_cvtps_pd (a);
	const __m256d up = _mm256_cmp_pd (gd, _mm256_setzero_pd (), _CMP_GT_OQ);
	// The step with the sign of g flipped into it: step for g > 0, -step for g < 0
	// (a zero g, whose sign could disagree, has no run).
	const __m256d along = _mm256_cvtps_pd (_mm_xor_ps (_mm_set1_ps (step), _mm_and_ps (g, _mm_set1_ps (-0.f))));
	const __m256d first = _mm256_add_pd (ad, along);
	__m256d ok = _mm256_and_pd (_mm256_cmp_pd (ad, _mm256_set1_pd (0x1p-100), _CMP_GE_OQ),
	                            _mm256_cmp_pd (ad, _mm256_set1_pd (FLT_MAX), _CMP_LE_OQ));
	ok = _mm256_and_pd (ok, _mm256_cmp_pd (first, _mm256_add_pd (low, grid), _CMP_GE_OQ));
	ok = _mm256_and_pd (ok, _mm256_cmp_pd (first, _mm256_sub_pd (high, grid), _CMP_LE_OQ));
	// q = along / grid rounded to nearest, halves to even; a halfway step stays in the chain.
	const __m256d q = _mm256_mul_pd (along, toGrid);
	const __m256d k = _mm256_round_pd (q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
	const __m256d sign = _mm256_set1_pd (-0.0);
	ok = _mm256_and_pd (ok, _mm256_cmp_pd (_mm256_andnot_pd (sign, _mm256_sub_pd (q, k)), _mm256_set1_pd (0.5),
	                                       _CMP_NEQ_OQ));
	const __m256d move = _mm256_mul_pd (k, grid);
	const __m256d one = _mm256_set1_pd (1.0), all = _mm256_set1_pd (static_cast<double> (most));
	const __m256d ahead = _mm256_add_pd (
	    one, _mm256_floor_pd (_mm256_div_pd (_mm256_sub_pd (_mm256_sub_pd (high, grid), first), move)));
	const __m256d behind = _mm256_add_pd (
	    one, _mm256_floor_pd (_mm256_div_pd (_mm256_sub_pd (_mm256_sub_pd (first, low), grid),
	                                         _mm256_sub_pd (_mm256_setzero_pd (), move))));
	__m256d run = _mm256_blendv_pd (all, ahead, _mm256_cmp_pd (move, _mm256_setzero_pd (), _CMP_GT_OQ));
	run = _mm256_blendv_pd (run, behind, _mm256_cmp_pd (move, _mm256_setzero_pd (), _CMP_LT_OQ));
	run = _mm256_and_pd (_mm256_min_pd (run, all), ok);
	_mm_storeu_si128 (reinterpret_cast<__m128i*> (runs), _mm256_cvttpd_epi32 (run));
	const __m256d signedMove = _mm256_blendv_pd (_mm256_sub_pd (_mm256_setzero_pd (), move), move, up);
	_mm_storeu_ps (moves, _mm256_cvtpd_ps (_mm256_and_pd (signedMove, ok)));
}

// Groups stepped in the chain at a time where a lane is at a binade's edge
// (even, so that the 16-bit bodies keep their pairs), and the shortest run
// worth a body of its own (a shorter one goes in the chain: finding a run
// and starting a body cost more than stepping its groups).
constexpr int kChainGroups = 8;
constexpr int kShortestRun = 16;

// The gains of the groups of a vector body: G(0) = g + step * (1, 2, 3, 4) with
// g the ramp's last gain, then G(k) = G(k - 1) + 4 * step, lane by lane. While
// every lane is inside a run of chainRun, G(k + j) = G(k) + j * D exactly (D
// the lanes' moves), so the body computes a run's gains itself (RunGains);
// where a lane sits at a binade's edge, a few groups step in the chain.
struct LaneRamp
{
	alignas (16) float lanes[4]; // G of the next group
	alignas (16) float moves[4]; // D
	alignas (16) int runs[4] = {0, 0, 0, 0}; // further groups each lane reaches with its move
	float step4;
	float last; // lane 3 of the last group handed out: where the scalar tail goes on

	explicit LaneRamp (const Ramp& r) : moves {0.f, 0.f, 0.f, 0.f}, step4 (4.f * r.step), last (r.g)
	{
		for (int l = 0; l < 4; l++)
			lanes[l] = r.g + r.step * static_cast<float> (l + 1);
	}

	// How many of the next groups (at most most) every lane reaches inside its
	// run; 0 where a lane is at a chain step. wide: the runs of all four lanes
	// found at once with AVX2.
	int run (int most, bool wide)
	{
		// A lane within kShortestRun / 2 steps of zero lies in a binade at most that
		// wide, so its run is too short for a body: the chain takes it without a
		// search (a fade up from silence crosses its first binades in a group or two).
		const float near = static_cast<float> (kShortestRun / 2) * std::fabs (step4);
		for (float g : lanes)
			if (std::fabs (g) < near)
				return 0;
		if (wide && step4 != 0.f)
		{
			if (runs[0] == 0 || runs[1] == 0 || runs[2] == 0 || runs[3] == 0)
			{
				alignas (16) float found[4];
				int lengths[4];
				chainRuns (lanes, step4, 1 << 30, lengths, found);
				for (int l = 0; l < 4; l++)
					if (runs[l] == 0)
					{
						runs[l] = lengths[l];
						moves[l] = found[l];
					}
			}
		}
		else
			for (int l = 0; l < 4; l++)
				if (runs[l] == 0)
					runs[l] = chainRun (lanes[l], step4, 1 << 30, moves[l]);
		int m = most;
		for (int r : runs)
			m = r < m ? r : m;
		return m;
	}

	// The next groups of a run (the caller asked run for them).
	RunGains gains () const { return {_mm_load_ps (lanes), _mm_load_ps (moves)}; }

	// Past m groups of a run: G + m D and G + (m - 1) D, exact inside it.
	void advance (int m)
	{
		const __m128 g = _mm_load_ps (lanes), d = _mm_load_ps (moves);
		last = lanes[3] + moves[3] * static_cast<float> (m - 1);
		_mm_store_ps (lanes, _mm_add_ps (g, _mm_mul_ps (d, _mm_set1_ps (static_cast<float> (m)))));
		for (int& r : runs)
			r -= m;
	}

	// The next n groups in the chain, the serial sums themselves, into out
	// (16-byte aligned, 4 n floats); lanes inside a run move by their D with them.
	void chain (float* out, int n)
	{
		__m128 g = _mm_load_ps (lanes);
		for (int k = 0; k < n; k++)
		{
			_mm_store_ps (out + 4 * k, g);
			g = _mm_add_ps (g, _mm_set1_ps (step4));
		}
		_mm_store_ps (lanes, g);
		for (int& r : runs)
			r = r > n ? r - n : 0;
		last = out[4 * n - 1];
	}
};

inline void store (uint8* p, __m128i bytes)
{
	_mm_storeu_si128 (reinterpret_cast<__m128i*> (p), bytes);
}

inline __m128i swapBytes32 (__m128i v)
{
	v = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (v, _MM_SHUFFLE (2, 3, 0, 1)), _MM_SHUFFLE (2, 3, 0, 1));
	return swapBytes16 (v);
}

// One group of four 24-bit samples, every lane rounded at 2^23 (to nearest,
// halves to even, as the scalar head and tail round). The AVX2 and AVX-512
// bodies pick each lane's three bytes with a byte shuffle. The SSE2 body, with
// no byte shuffle, packs two lanes in each 8-byte half by one shift: there
// little-endian lanes 0 and 2 are moved into the upper 24 bits first (shifted
// left by 8 as integers), 1 and 3 stay in the lower 24 bits; the big-endian
// forms swap the roles, and the byte swap of each lane brings the same layout
// back. (Those lanes were rounded at 2^31 and their lowest byte dropped, in
// every body: a sample's value then depended on its place in the block, and a
// mix written in other pieces differed by a step where a sample came to lie in
// another lane.)
template <bool BigEndian>
struct Lanes24
{
	static __m128 lo () { return _mm_set1_ps (-8388608.f); }
	static __m128 hi () { return _mm_set1_ps (8388607.f); }
	/** The SSE2 body's lanes moved into their places (no shift by lane). */
	static __m128i place (__m128i r)
	{
		const __m128i high = BigEndian ? _mm_setr_epi32 (0, -1, 0, -1) : _mm_setr_epi32 (-1, 0, -1, 0);
		return _mm_or_si128 (_mm_and_si128 (high, _mm_slli_epi32 (r, 8)), _mm_andnot_si128 (high, r));
	}
	// The byte shuffle from lanes to 12 packed bytes (AVX2 bodies).
	static __m128i pack ()
	{
		return BigEndian ? _mm_setr_epi8 (2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
		                 : _mm_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
	}
};

// The bodies of the 16- and 24-bit outputs. Each converts the given groups of
// four samples from aligned sources with the gains of g1 (g2 for the second
// source when mixing) and keeps eight running lane peaks in peaks. A null
// dst2 is skipped.
//
// NaN: the careful bodies turn every NaN into 0 before rounding. The screening
// bodies leave that out and let a NaN show instead: the SSE2 ones add all
// their values up, one addition per vector (a NaN anywhere leaves a NaN in the
// sums; infinities of both signs may too), the AVX2 ones keep their peaks as
// integers (a magnitude's bits order as its value, and a NaN's lie above
// infinity's, so the integer maximum keeps it). Where a NaN showed, the body
// answers true and its caller converts the groups again with the careful
// body. Without a NaN both write the same bytes and peaks.

// Screening (SSE2): the running sum; careful: NaN to 0.
template <bool Careful>
inline __m128 screen (__m128 y, __m128& sum)
{
	if (Careful)
		return nanToZero (y);
	sum = _mm_add_ps (sum, y);
	return y;
}

inline bool hasNaN (__m128 sum)
{
	return _mm_movemask_ps (_mm_cmpunord_ps (sum, sum)) != 0;
}

// The running lane peaks of the AVX2 bodies: careful, a NaN keeps the peak;
// screening, it stays in the peak.
template <bool Careful>
VD_WIDE inline __m256 seePeak (__m256 y, __m256 peak)
{
	const __m256 a = magnitude (y);
	if (Careful)
		return _mm256_max_ps (a, peak);
	return _mm256_castsi256_ps (_mm256_max_epi32 (_mm256_castps_si256 (a), _mm256_castps_si256 (peak)));
}

template <bool Careful>
VD_WIDE inline __m128 seePeak (__m128 y, __m128 peak)
{
	const __m128 a = magnitude (y);
	if (Careful)
		return _mm_max_ps (a, peak);
	return _mm_castsi128_ps (_mm_max_epi32 (_mm_castps_si128 (a), _mm_castps_si128 (peak)));
}

// Two sets of running lane peaks as one (a set may still hold the incoming
// peak, negative: the integer maximum orders it below every magnitude, too).
template <bool Careful>
VD_WIDE inline __m256 joinPeaks (__m256 a, __m256 b)
{
	if (Careful)
		return _mm256_max_ps (a, b);
	return _mm256_castsi256_ps (_mm256_max_epi32 (_mm256_castps_si256 (a), _mm256_castps_si256 (b)));
}

// Whether a screening body's peaks hold a value above bound (as bits), a NaN
// above infinity's bits.
VD_WIDE inline bool peakAbove (__m256 peak, int32 bound)
{
	const __m256i b = _mm256_set1_epi32 (bound);
	return _mm256_movemask_ps (_mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_castps_si256 (peak), b))) != 0;
}

// The 16-bit screening bodies leave out the clip at 32767 as well: the
// conversion saturates in the pack, except from 2^31 on, where the rounding
// answers INT32_MIN. Their peaks show that too (and a NaN, above it); the
// careful bodies clip.
VD_WIDE inline bool peak16NeedsCare (__m256 peak)
{
	return peakAbove (peak, 0x4EFFFFFF); // the largest float below 2^31
}

template <bool Careful>
VD_WIDE inline __m256 clip16 (__m256 y)
{
	return Careful ? _mm256_min_ps (nanToZero (y), _mm256_set1_ps (32767.f)) : y;
}

template <bool BigEndian, bool Mix, bool Careful, class Gains>
bool out16Body (const float* src1, const float* src2, uint8* dst1, uint8* dst2, int groups, Gains g1, Gains g2,
                float* peaks)
{
	const __m128 hi = _mm_set1_ps (32767.f);
	__m128 pa = _mm_loadu_ps (peaks), pb = _mm_loadu_ps (peaks + 4), sum = _mm_setzero_ps ();
	for (int k = 0; k < 4 * groups; k += 8)
	{
		__m128 y0 = _mm_mul_ps (_mm_load_ps (src1 + k), g1.next4 ());
		__m128 y1 = _mm_mul_ps (_mm_load_ps (src1 + k + 4), g1.next4 ());
		if (Mix)
		{
			y0 = _mm_add_ps (y0, _mm_mul_ps (_mm_load_ps (src2 + k), g2.next4 ()));
			y1 = _mm_add_ps (y1, _mm_mul_ps (_mm_load_ps (src2 + k + 4), g2.next4 ()));
		}
		pa = _mm_max_ps (magnitude (y0), pa); // a NaN keeps the running peak
		pb = _mm_max_ps (magnitude (y1), pb);
		// Values below -32768 saturate in the pack, as the clip would make them.
		const __m128i a = _mm_cvtps_epi32 (_mm_min_ps (screen<Careful> (y0, sum), hi));
		const __m128i b = _mm_cvtps_epi32 (_mm_min_ps (screen<Careful> (y1, sum), hi));
		__m128i packed = _mm_packs_epi32 (a, b);
		if (BigEndian)
			packed = swapBytes16 (packed);
		_mm_storeu_si128 (reinterpret_cast<__m128i*> (dst1 + 2 * k), packed);
		if (Mix && dst2)
			_mm_storeu_si128 (reinterpret_cast<__m128i*> (dst2 + 2 * k), packed);
	}
	_mm_storeu_ps (peaks, pa);
	_mm_storeu_ps (peaks + 4, pb);
	return hasNaN (sum);
}

// Two groups weighted with their gains (and mixed).
template <bool Mix>
VD_WIDE inline __m256 weighWide (const float* src1, const float* src2, __m256 g1, __m256 g2, int k)
{
	__m256 y = _mm256_mul_ps (_mm256_loadu_ps (src1 + k), g1);
	if (Mix)
		y = _mm256_add_ps (y, _mm256_mul_ps (_mm256_loadu_ps (src2 + k), g2));
	return y;
}

// Four groups weighted with their gains (and mixed).
template <bool Mix, class Gains>
VD_WIDE inline void weighWide16 (const float* src1, const float* src2, Gains& g1, Gains& g2, int k, __m256& y0,
                                 __m256& y1)
{
	__m256 a1, b1;
	g1.next16 (a1, b1);
	__m256 a2 = a1, b2 = b1;
	if (Mix)
		g2.next16 (a2, b2);
	y0 = weighWide<Mix> (src1, src2, a1, a2, k);
	y1 = weighWide<Mix> (src1, src2, b1, b2, k + 8);
}

// Weighted samples into 16-bit words at dst1 (and dst2, where not null) with
// the running lane peaks of the AVX2 16-bit bodies (Two: dst2 is looked at).
template <bool BigEndian, bool Careful, bool Two>
struct Out16Wide
{
	uint8* dst1;
	uint8* dst2;
	__m256i swap;
	__m256 pa, pb;

	VD_WIDE Out16Wide (uint8* d1, uint8* d2, const float* peaks)
	: dst1 (d1), dst2 (d2), swap (swap16Mask ()), pa (_mm256_loadu_ps (peaks)), pb (pa)
	{
	}

	// Sixteen samples from k into 32 bytes at 2 k.
	VD_WIDE void sixteen (int k, __m256 y0, __m256 y1)
	{
		pa = seePeak<Careful> (y0, pa);
		pb = seePeak<Careful> (y1, pb);
		// Values below -32768 saturate in the pack, as the clip would make them.
		const __m256i a = _mm256_cvtps_epi32 (clip16<Careful> (y0));
		const __m256i b = _mm256_cvtps_epi32 (clip16<Careful> (y1));
		__m256i packed = _mm256_permute4x64_epi64 (_mm256_packs_epi32 (a, b), _MM_SHUFFLE (3, 1, 2, 0));
		if (BigEndian)
			packed = _mm256_shuffle_epi8 (packed, swap);
		_mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst1 + 2 * k), packed);
		if (Two && dst2)
			_mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst2 + 2 * k), packed);
	}

	// Eight samples (two groups) from k into 16 bytes at 2 k.
	VD_WIDE void eight (int k, __m256 y)
	{
		pa = seePeak<Careful> (y, pa);
		const __m256i a = _mm256_cvtps_epi32 (clip16<Careful> (y));
		__m128i packed = _mm_packs_epi32 (_mm256_castsi256_si128 (a), _mm256_extracti128_si256 (a, 1));
		if (BigEndian)
			packed = _mm_shuffle_epi8 (packed, _mm256_castsi256_si128 (swap));
		_mm_storeu_si128 (reinterpret_cast<__m128i*> (dst1 + 2 * k), packed);
		if (Two && dst2)
			_mm_storeu_si128 (reinterpret_cast<__m128i*> (dst2 + 2 * k), packed);
	}

	// The peaks into peaks; whether the samples need the careful body.
	VD_WIDE bool finish (float* peaks) const
	{
		const __m256 peak = joinPeaks<Careful> (pa, pb);
		_mm256_storeu_ps (peaks, peak);
		return !Careful && peak16NeedsCare (peak);
	}
};

template <bool BigEndian, bool Mix, bool Careful, class Gains>
VD_WIDE bool out16BodyWide (const float* src1, const float* src2, uint8* dst1, uint8* dst2, int groups,
                            Gains gains1, Gains gains2, float* peaks)
{
	auto g1 = widen (gains1), g2 = widen (gains2);
	Out16Wide<BigEndian, Careful, Mix> out (dst1, dst2, peaks);
	const int n = 4 * groups;
	int k = 0;
	auto sixteen = [&] (int k, __m256 y0, __m256 y1) VD_WIDE { out.sixteen (k, y0, y1); };
	for (; k + 32 <= n; k += 32)
	{
		__m256 a1[4], a2[4];
		g1.next32 (a1);
		if (Mix)
			g2.next32 (a2);
		__m256 y[4];
		for (int j = 0; j < 4; j++)
			y[j] = weighWide<Mix> (src1, src2, a1[j], Mix ? a2[j] : a1[j], k + 8 * j);
		sixteen (k, y[0], y[1]);
		sixteen (k + 16, y[2], y[3]);
	}
	for (; k + 16 <= n; k += 16)
	{
		__m256 y0, y1;
		weighWide16<Mix> (src1, src2, g1, g2, k, y0, y1);
		sixteen (k, y0, y1);
	}
	if (k < n) // two groups left
	{
		const __m256 ga = g1.next8 (), gb = Mix ? g2.next8 () : ga;
		out.eight (k, weighWide<Mix> (src1, src2, ga, gb, k));
	}
	return out.finish (peaks);
}

// The gains of a run as RunGainsWide hands them out, stepped as integers:
// inside one binade of one sign a float's bits move by the same amount for
// each move D (the values lie on one grid), so G + j D has the bits of G plus
// j times those of D's move, found as bits (G + D) - bits (G). Integer
// additions leave the floating-point units to the conversion.
struct RunBitsWide
{
	__m256i g, d2, d4, d6, d8;
	// first: the run's first group, moves: the lanes' moves D.
	VD_WIDE RunBitsWide (__m128 first, __m128 moves)
	{
		const __m128i a = _mm_castps_si128 (first);
		const __m128i b = _mm_castps_si128 (_mm_add_ps (first, moves));
		const __m128i d = _mm_sub_epi32 (b, a);
		g = _mm256_set_m128i (b, a);
		d2 = _mm256_set_m128i (_mm_add_epi32 (d, d), _mm_add_epi32 (d, d));
		d4 = _mm256_add_epi32 (d2, d2);
		d6 = _mm256_add_epi32 (d4, d2);
		d8 = _mm256_add_epi32 (d4, d4);
	}
	VD_WIDE void next32 (__m256* v)
	{
		v[0] = _mm256_castsi256_ps (g);
		v[1] = _mm256_castsi256_ps (_mm256_add_epi32 (g, d2));
		v[2] = _mm256_castsi256_ps (_mm256_add_epi32 (g, d4));
		v[3] = _mm256_castsi256_ps (_mm256_add_epi32 (g, d6));
		g = _mm256_add_epi32 (g, d8);
	}
	VD_WIDE void next16 (__m256& a, __m256& b)
	{
		a = _mm256_castsi256_ps (g);
		b = _mm256_castsi256_ps (_mm256_add_epi32 (g, d2));
		g = _mm256_add_epi32 (g, d4);
	}
	VD_WIDE __m256 next8 ()
	{
		const __m256 v = _mm256_castsi256_ps (g);
		g = _mm256_add_epi32 (g, d2);
		return v;
	}
};

// The groups k / 4 to end / 4 (even in number) of a run of out16RampWide with
// 512-bit code, four groups per vector, the gains stepped as integers as
// RunBitsWide does from first and moves; peaks16 holds sixteen running lane
// peaks (in and out). The same bytes and peaks as the AVX2 loop.
template <bool BigEndian, bool Careful>
VD_WIDER void run16Wider (const float* src, uint8* dst, int k, int end, __m128 first, __m128 moves, float* peaks16)
{
	const __m128i a = _mm_castps_si128 (first);
	const __m128i d = _mm_sub_epi32 (_mm_castps_si128 (_mm_add_ps (first, moves)), a);
	const __m128i d2 = _mm_add_epi32 (d, d);
	const __m256i low = _mm256_set_m128i (_mm_add_epi32 (a, d), a);
	const __m256i high = _mm256_add_epi32 (low, _mm256_set_m128i (d2, d2));
	__m512i g = _mm512_maskz_inserti64x4 (static_cast<__mmask8> (0xFF), _mm512_castsi256_si512 (low), high, 1);
	const __m512i d4 = _mm512_maskz_broadcast_i32x4 (kEvery, _mm_add_epi32 (d2, d2));
	const __m512i d8 = _mm512_add_epi32 (d4, d4);
	const __m256i swap = swap16Mask ();
	const __m512i sign = _mm512_set1_epi32 (0x7FFFFFFF);
	__m512 peak = _mm512_loadu_ps (peaks16);
	// Sixteen samples from at (the lanes chosen by m) into their words.
	auto sixteen = [&] (int at, __m512i bits, __mmask16 m) VD_WIDER {
		const __m512 y = _mm512_mul_ps (_mm512_maskz_loadu_ps (m, src + at), _mm512_castsi512_ps (bits));
		const __m512i mag = _mm512_and_si512 (_mm512_castps_si512 (y), sign);
		__m512 c = y;
		if (Careful)
		{
			peak = _mm512_mask_max_ps (peak, m, _mm512_castsi512_ps (mag), peak);
			c = _mm512_maskz_min_ps (_mm512_cmp_ps_mask (y, y, _CMP_ORD_Q), y, _mm512_set1_ps (32767.f));
		}
		else
			peak = _mm512_castsi512_ps (_mm512_mask_max_epi32 (_mm512_castps_si512 (peak), m, mag, _mm512_castps_si512 (peak)));
		// Saturating to 16 bits as the pack of the AVX2 code does.
		__m256i w = _mm512_maskz_cvtsepi32_epi16 (kEvery, _mm512_maskz_cvtps_epi32 (kEvery, c));
		if (BigEndian)
			w = _mm256_shuffle_epi8 (w, swap);
		_mm256_mask_storeu_epi16 (dst + 2 * at, m, w);
	};
	for (; k + 32 <= end; k += 32)
	{
		sixteen (k, g, kEvery);
		sixteen (k + 16, _mm512_add_epi32 (g, d4), kEvery);
		g = _mm512_add_epi32 (g, d8);
	}
	if (k + 16 <= end)
	{
		sixteen (k, g, kEvery);
		g = _mm512_add_epi32 (g, d4);
		k += 16;
	}
	if (k < end)
		sixteen (k, g, 0x00FF);
	_mm512_storeu_ps (peaks16, peak);
}

// Groups out16RampWide steps in the chain past the end of a run: the run ends
// with the first of its lanes to near an edge, on an even group, so its last
// lane can be up to three groups short of its own edge, and a new run can
// start one addition past it. (Where no run can start, kChainGroups.)
constexpr int kEdgeGroups = 4;

// Runs of the chain g(k) = fl (g(k - 1) + s) for four values g with the same
// step s, as samplerules::chainRun finds them or up to a few shorter (any
// shorter run is exact as well), with the same moves; 0 for what chainRun
// leaves to the chain and for a few more cases at the ends of the range
// (values from 2^126 on, steps of 2^22 grid steps and more). In single
// precision, with a reciprocal for the division: less latency than
// chainRuns, which a ramp pays at each binade edge.
//
// Why exact: in the binade [low, high) of a value a, grid its spacing,
// first = fl (a + s) lies within half a grid step of the exact sum. Where
// first lies two grid steps or more inside both ends, the exact sum lies more
// than one inside, as chainRun asks. room, the distance from first to two grid
// steps short of the end the moves go to (exact: all on the grid), is below
// the exact sum's distance to one step short of it, where chainRun counts
// its moves to; room * r, with r below 1 / |move| by more than the
// reciprocal's error and the roundings, stays below that in moves.
VD_WIDE inline __m128i quickRuns (__m128 g, __m128 s, __m128& moves)
{
	const __m128 sign = _mm_set1_ps (-0.f);
	const __m128 a = magnitude (g), step = magnitude (s);
	const __m128i lowBits = _mm_and_si128 (_mm_castps_si128 (a), _mm_set1_epi32 (0x7F800000));
	const __m128 low = _mm_castsi128_ps (lowBits), high = _mm_add_ps (low, low);
	const __m128 grid = _mm_castsi128_ps (_mm_sub_epi32 (lowBits, _mm_set1_epi32 (23 << 23)));
	const __m128 toGrid = _mm_castsi128_ps (_mm_sub_epi32 (_mm_set1_epi32 (277 << 23), lowBits));
	// The step towards larger magnitudes positive, as chainRun's along.
	const __m128 along = _mm_xor_ps (s, _mm_and_ps (g, sign));
	const __m128 q = _mm_mul_ps (along, toGrid);
	const __m128 k = _mm_round_ps (q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
	const __m128 move = _mm_mul_ps (k, grid);
	const __m128 first = _mm_add_ps (a, along);
	const __m128 twice = _mm_add_ps (grid, grid);
	__m128 ok = _mm_and_ps (_mm_cmpge_ps (a, _mm_set1_ps (0x1p-100f)), _mm_cmplt_ps (a, _mm_set1_ps (0x1p126f)));
	ok = _mm_and_ps (
	    ok, _mm_and_ps (_mm_cmpge_ps (step, _mm_set1_ps (FLT_MIN)), _mm_cmplt_ps (step, _mm_set1_ps (0x1p100f))));
	ok = _mm_and_ps (ok, _mm_cmplt_ps (magnitude (q), _mm_set1_ps (0x1p22f)));
	ok = _mm_and_ps (ok, _mm_cmpneq_ps (magnitude (_mm_sub_ps (q, k)), _mm_set1_ps (0.5f)));
	ok = _mm_and_ps (
	    ok, _mm_and_ps (_mm_cmpge_ps (first, _mm_add_ps (low, twice)), _mm_cmple_ps (first, _mm_sub_ps (high, twice))));
	// The room from first to the end the moves go to, less a grid step.
	const __m128 up = _mm_cmpgt_ps (move, _mm_setzero_ps ());
	const __m128 room =
	    _mm_blendv_ps (_mm_sub_ps (first, _mm_add_ps (low, twice)), _mm_sub_ps (_mm_sub_ps (high, twice), first), up);
	const __m128 r = _mm_mul_ps (_mm_rcp_ps (magnitude (move)), _mm_set1_ps (1.f - 0x1p-9f));
	const __m128 most = _mm_set1_ps (0x1p30f);
	__m128 run = _mm_add_ps (_mm_floor_ps (_mm_min_ps (_mm_mul_ps (room, r), most)), _mm_set1_ps (1.f));
	run = _mm_blendv_ps (run, most, _mm_cmpeq_ps (move, _mm_setzero_ps ()));
	moves = _mm_and_ps (_mm_xor_ps (move, _mm_and_ps (g, sign)), ok);
	return _mm_and_si128 (_mm_cvttps_epi32 (_mm_min_ps (run, most)), _mm_castps_si128 (ok));
}

// How many of the next groups (even, at most left) out16RampWide converts as
// one run from the lanes g (their step s): the shortest run of the four lanes
// (quickRuns, their moves into moves), 0 where that is shorter than
// kShortestRun and not the end. count gets the number as a float in every
// lane where it is not 0. A lane with less than kShortestRun steps of room left in its
// binade (zero, tiny and subnormal lanes have none) cannot make a run that
// long: 0 at once, without a search.
VD_WIDE int rampRun (__m128 g, __m128 s, int left, __m128& moves, __m128& count)
{
	count = _mm_setzero_ps ();
	const __m128 a = magnitude (g);
	// a in [low, 2 low); room towards zero a - low, away from it 2 low - a (both
	// exact, and infinite or NaN past the finite range, where quickRuns answers).
	const __m128 low = _mm_and_ps (a, _mm_castsi128_ps (_mm_set1_epi32 (0x7F800000)));
	const __m128 away = _mm_xor_ps (g, s); // sign bit clear: moving away from zero
	const __m128 room = _mm_blendv_ps (_mm_sub_ps (_mm_add_ps (low, low), a), _mm_sub_ps (a, low), away);
	const __m128 enough =
	    _mm_cmpge_ps (room, _mm_mul_ps (magnitude (s), _mm_set1_ps (static_cast<float> (kShortestRun))));
	if (_mm_movemask_ps (enough) != 15)
		return 0;
	__m128i runs = quickRuns (g, s, moves);
	// The shortest run in every lane, for the gains at the run's end (which
	// need not wait for the rule on short runs: they are not used then).
	runs = _mm_min_epi32 (runs, _mm_shuffle_epi32 (runs, _MM_SHUFFLE (1, 0, 3, 2)));
	runs = _mm_min_epi32 (runs, _mm_shuffle_epi32 (runs, _MM_SHUFFLE (2, 3, 0, 1)));
	runs = _mm_and_si128 (_mm_min_epi32 (runs, _mm_set1_epi32 (left)), _mm_set1_epi32 (~1));
	count = _mm_cvtepi32_ps (runs);
	const int m = _mm_cvtsi128_si32 (runs);
	return m < kShortestRun && m < left ? 0 : m;
}

// A ramp of the mono 16-bit output in one AVX2 function: runs with their gains
// computed here (RunBitsWide), and at binade edges a few groups whose gains
// step in the chain; a fade over a dozen binade edges needs no new body call
// and no SSE code between its 256-bit instructions. The lanes' gains stay in
// registers, and where a run ends before the block does, the chain past its
// edge and the next run are found before the run is converted: they depend on
// the gains alone, so the processor finds them while it converts, and the
// search (a few dozen cycles of latency per edge) does not hold the
// conversion up. groups is even; lanes moves on to the end (runs left to
// find again). NaN as in out16BodyWide.
// Wider: the runs with 512-bit code (run16Wider).
template <bool BigEndian, bool Careful, bool Wider>
VD_WIDE bool out16RampWide (const float* src, uint8* dst, int groups, LaneRamp& lanes, float* peaks)
{
	Out16Wide<BigEndian, Careful, false> out (dst, nullptr, peaks);
	alignas (64) float widerPeaks[16];
	if (Wider)
		for (int l = 0; l < 16; l++)
			widerPeaks[l] = peaks[l & 7];
	auto sixteen = [&] (int k, __m256 y0, __m256 y1) VD_WIDE { out.sixteen (k, y0, y1); };
	auto weigh = [&] (int k, __m256 g) VD_WIDE { return _mm256_mul_ps (_mm256_loadu_ps (src + k), g); };
	alignas (32) float chained[4 * kChainGroups];
	const __m128 s = _mm_set1_ps (lanes.step4);
	// g: the lanes of the next group; last: those of the last group handed out.
	__m128 g = _mm_load_ps (lanes.lanes), last = _mm_set1_ps (lanes.last), moves = _mm_setzero_ps (), count;
	int m = rampRun (g, s, groups, moves, count);
	for (int done = 0, k = 0; done < groups;)
	{
		// m groups of a run (if any) from first with its moves, then c groups in
		// the chain, and the run after those.
		const __m128 first = g, runMoves = moves;
		int left = groups - done - m, c = 0, next = 0;
		if (m > 0)
		{
			// Exact inside the run.
			g = _mm_add_ps (first, _mm_mul_ps (runMoves, count));
			last = _mm_sub_ps (g, runMoves);
		}
		if (left > 0)
		{
			const int most = m > 0 ? kEdgeGroups : kChainGroups;
			c = left < most ? left : most;
			for (int j = 0; j < c; j++)
			{
				_mm_store_ps (chained + 4 * j, g);
				last = g;
				g = _mm_add_ps (g, s);
			}
			if (c < left)
				next = rampRun (g, s, left - c, moves, count);
		}
		if (m > 0 && Wider)
		{
			run16Wider<BigEndian, Careful> (src, dst, k, k + 4 * m, first, runMoves, widerPeaks);
			k += 4 * m;
		}
		else if (m > 0)
		{
			RunBitsWide bits (first, runMoves);
			const int end = k + 4 * m;
			for (; k + 32 <= end; k += 32)
			{
				__m256 v[4];
				bits.next32 (v);
				sixteen (k, weigh (k, v[0]), weigh (k + 8, v[1]));
				sixteen (k + 16, weigh (k + 16, v[2]), weigh (k + 24, v[3]));
			}
			for (; k + 16 <= end; k += 16)
			{
				__m256 a, b;
				bits.next16 (a, b);
				sixteen (k, weigh (k, a), weigh (k + 8, b));
			}
			if (k < end)
			{
				out.eight (k, weigh (k, bits.next8 ()));
				k += 8;
			}
		}
		// The serial sums themselves, two groups per vector (c is even).
		for (int j = 0; j + 4 <= c; j += 4, k += 16)
			sixteen (k, weigh (k, _mm256_load_ps (chained + 4 * j)),
			         weigh (k + 8, _mm256_load_ps (chained + 4 * j + 8)));
		if (c & 2)
		{
			out.eight (k, weigh (k, _mm256_load_ps (chained + 4 * (c - 2))));
			k += 8;
		}
		done += m + c;
		m = next;
	}
	_mm_store_ps (lanes.lanes, g);
	lanes.last = _mm_cvtss_f32 (_mm_shuffle_ps (last, last, _MM_SHUFFLE (3, 3, 3, 3)));
	for (int& r : lanes.runs)
		r = 0;
	if (Wider)
	{
		const __m256 lo = _mm256_load_ps (widerPeaks), hi = _mm256_load_ps (widerPeaks + 8);
		out.pa = joinPeaks<Careful> (out.pa, joinPeaks<Careful> (lo, hi));
	}
	return out.finish (peaks);
}

// Each group writes 14 bytes (two 8-byte stores, the second 6 bytes on), 2 past
// its own 12, which the next group or the scalar tail overwrites.
template <bool BigEndian, bool Mix, bool Careful, class Gains>
bool out24Body (const float* src1, const float* src2, uint8* dst1, uint8* dst2, int groups, Gains g1, Gains g2,
                float* peaks)
{
	using L = Lanes24<BigEndian>;
	const __m128 lo = L::lo (), hi = L::hi ();
	__m128 pa = _mm_loadu_ps (peaks), sum = _mm_setzero_ps ();
	for (int k = 0; k < 4 * groups; k += 4)
	{
		__m128 y = _mm_mul_ps (_mm_load_ps (src1 + k), g1.next4 ());
		if (Mix)
			y = _mm_add_ps (y, _mm_mul_ps (_mm_load_ps (src2 + k), g2.next4 ()));
		pa = _mm_max_ps (magnitude (y), pa);
		__m128i r = L::place (_mm_cvtps_epi32 (_mm_min_ps (_mm_max_ps (screen<Careful> (y, sum), lo), hi)));
		if (BigEndian)
			r = swapBytes32 (r);
		// Six bytes at the start of each 8-byte half.
		r = _mm_srli_epi64 (r, 8);
		const __m128i upper = _mm_srli_si128 (r, 8);
		_mm_storel_epi64 (reinterpret_cast<__m128i*> (dst1 + 3 * k), r);
		_mm_storel_epi64 (reinterpret_cast<__m128i*> (dst1 + 3 * k + 6), upper);
		if (Mix && dst2)
		{
			_mm_storel_epi64 (reinterpret_cast<__m128i*> (dst2 + 3 * k), r);
			_mm_storel_epi64 (reinterpret_cast<__m128i*> (dst2 + 3 * k + 6), upper);
		}
	}
	_mm_storeu_ps (peaks, pa);
	return hasNaN (sum);
}

// The clip of the 24-bit lanes: the careful bodies clip each lane to its
// range; the screening ones clip the top alone, and where a lane's magnitude
// went past the bottom of its range (the magnitude of its smallest value:
// full scale below zero, as in every take that reached -1.0, needs no clip)
// the caller converts the groups again with the careful body (material
// clipped below costs that second pass; the bottom clip and the NaN test are
// two of the arithmetic instructions per vector that compete for the same
// units). Within that magnitude both clips give the same values.
template <bool Careful>
VD_WIDE inline __m256 clip24 (__m256 y, __m256 lo, __m256 hi)
{
	return Careful ? _mm256_min_ps (_mm256_max_ps (nanToZero (y), lo), hi) : _mm256_min_ps (y, hi);
}

// The largest magnitude of each lane that the screening bodies convert as the
// careful ones do, as bits: the magnitude of the lane's smallest value, 2^23
// for every lane (above zero the top clip takes it).
VD_WIDE inline __m256i unclipped24 ()
{
	return _mm256_set1_epi32 (0x4B000000); // 8388608.f
}

// The end of a 24-bit body: its lanes' peaks own into peaks. Careful, they
// started from the incoming ones; screening, from 0: they join the incoming
// ones, and the body answers whether a lane went past what needs no clip (a
// NaN's bits lie above every bound, too).
template <bool Careful>
VD_WIDE inline bool endPeaks24 (__m256 own, __m256 incoming, float* peaks)
{
	if (Careful)
	{
		_mm256_storeu_ps (peaks, own);
		return false;
	}
	const __m256i past = _mm256_cmpgt_epi32 (_mm256_castps_si256 (own), unclipped24 ());
	_mm256_storeu_ps (peaks, joinPeaks<false> (own, incoming));
	return _mm256_movemask_ps (_mm256_castsi256_ps (past)) != 0;
}

// Two groups per step: 24 bytes, packed by a byte shuffle in each half and a
// word permutation, written with one 32-byte store that reaches 8 bytes past
// them while a further group follows; the last two groups are written half by
// half with 16-byte stores (4 bytes past), and an odd group left goes alone.
// The screening body keeps its own peaks from 0 (so that an incoming peak
// past the clip does not send every later block to the careful body) and
// joins the incoming ones at the end.
template <bool BigEndian, bool Mix, bool Careful, class Gains>
VD_WIDE bool out24BodyWide (const float* src1, const float* src2, uint8* dst1, uint8* dst2, int groups,
                            Gains gains1, Gains gains2, float* peaks)
{
	using L = Lanes24<BigEndian>;
	auto g1 = widen (gains1), g2 = widen (gains2);
	const __m256 lo = _mm256_set_m128 (L::lo (), L::lo ()), hi = _mm256_set_m128 (L::hi (), L::hi ());
	const __m256i pack = halves (L::pack ());
	const __m256i together = _mm256_setr_epi32 (0, 1, 2, 4, 5, 6, 3, 7);
	const __m256 incoming = _mm256_loadu_ps (peaks);
	__m256 pa = Careful ? incoming : _mm256_setzero_ps (), pb = pa;
	const int n = 4 * groups;
	// Two weighted groups y into r, with their peaks in peak.
#define VD_CONVERT24(y, r, peak) \
	peak = seePeak<Careful> (y, peak); \
	const __m256i r = _mm256_shuffle_epi8 (_mm256_cvtps_epi32 (clip24<Careful> (y, lo, hi)), pack);
#define VD_STORE32(k, r) \
	_mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst1 + 3 * (k)), r); \
	if (Mix && dst2) \
		_mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst2 + 3 * (k)), r);
	// Two groups from k.
	auto two = [&] (int k) VD_WIDE {
		const __m256 ga = g1.next8 (), gb = Mix ? g2.next8 () : ga;
		return weighWide<Mix> (src1, src2, ga, gb, k);
	};
	int k = 0;
	// Four groups per step, each pair on its own peaks.
	for (; k + 16 < n; k += 16)
	{
		__m256 y0, y1;
		weighWide16<Mix> (src1, src2, g1, g2, k, y0, y1);
		VD_CONVERT24 (y0, ra, pa)
		VD_CONVERT24 (y1, rb, pb)
		const __m256i first = _mm256_permutevar8x32_epi32 (ra, together);
		const __m256i second = _mm256_permutevar8x32_epi32 (rb, together);
		VD_STORE32 (k, first)
		VD_STORE32 (k + 8, second)
	}
	for (; k + 8 < n; k += 8)
	{
		const __m256 y = two (k);
		VD_CONVERT24 (y, r, pa)
		const __m256i packed = _mm256_permutevar8x32_epi32 (r, together);
		VD_STORE32 (k, packed)
	}
	if (k + 8 == n)
	{
		const __m256 y = two (k);
		VD_CONVERT24 (y, r, pa)
		const __m128i first = _mm256_castsi256_si128 (r), second = _mm256_extracti128_si256 (r, 1);
		store (dst1 + 3 * k, first);
		store (dst1 + 3 * k + 12, second);
		if (Mix && dst2)
		{
			store (dst2 + 3 * k, first);
			store (dst2 + 3 * k + 12, second);
		}
		k += 8;
	}
#undef VD_CONVERT24
#undef VD_STORE32
	__m256 peak = joinPeaks<Careful> (pa, pb);
	if (k < n)
	{
		__m128 y = _mm_mul_ps (_mm_load_ps (src1 + k), g1.next4 ());
		if (Mix)
			y = _mm_add_ps (y, _mm_mul_ps (_mm_load_ps (src2 + k), g2.next4 ()));
		peak = _mm256_insertf128_ps (peak, seePeak<Careful> (y, _mm256_castps256_ps128 (peak)), 0);
		const __m128 kept = Careful ? nanToZero (y) : y;
		__m128i r = _mm_cvtps_epi32 (_mm_min_ps (_mm_max_ps (kept, L::lo ()), L::hi ()));
		r = _mm_shuffle_epi8 (r, L::pack ());
		store (dst1 + 3 * k, r);
		if (Mix && dst2)
			store (dst2 + 3 * k, r);
	}
	return endPeaks24<Careful> (peak, incoming, peaks);
}

// Two eight-lane halves as one vector.
VD_WIDER inline __m512 join (__m256 lo, __m256 hi)
{
	const __m512d d = _mm512_castpd256_pd512 (_mm256_castps_pd (lo));
	return _mm512_castpd_ps (_mm512_maskz_insertf64x4 (0xFF, d, _mm256_castps_pd (hi), 1));
}

// Eight lanes in both halves.
VD_WIDER inline __m512 twice (__m256 v)
{
	return join (v, v);
}

// Four lanes in every quarter.
VD_WIDER inline __m512 fourTimes (__m128 v)
{
	return _mm512_maskz_broadcast_f32x4 (kEvery, v);
}

// The two halves' lanes as one set of eight: careful, the larger value;
// screening, the larger bits (see joinPeaks).
template <bool Careful>
VD_WIDER inline __m256 foldHalves (__m512 v)
{
	const __m512d d = _mm512_castps_pd (v);
	return joinPeaks<Careful> (_mm256_castpd_ps (_mm512_maskz_extractf64x4_pd (0xF, d, 0)),
	                           _mm256_castpd_ps (_mm512_maskz_extractf64x4_pd (0xF, d, 1)));
}

// The 24-bit body with 512-bit code: four groups per vector, packed into 48
// bytes by one byte permutation and written with a masked store; the last one
// to three groups masked the same way. The lanes, rounding, clips, peaks and
// screening of out24BodyWide, the peaks in sixteen lanes folded into its
// eight at the end (lanes l and l + 8 have the same role).
template <bool BigEndian, bool Mix, bool Careful, class Gains>
VD_WIDER bool out24BodyWider (const float* src1, const float* src2, uint8* dst1, uint8* dst2, int groups,
                              Gains gains1, Gains gains2, float* peaks)
{
	using L = Lanes24<BigEndian>;
	auto g1 = widen (gains1), g2 = widen (gains2);
	const __m512 lo = fourTimes (L::lo ()), hi = fourTimes (L::hi ());
	alignas (16) int8_t groupPack[16];
	_mm_store_si128 (reinterpret_cast<__m128i*> (groupPack), L::pack ());
	alignas (64) int8_t packing[64] = {};
	for (int g = 0; g < 4; g++)
		for (int j = 0; j < 12; j++)
			packing[12 * g + j] = static_cast<int8_t> (16 * g + groupPack[j]);
	const __m512i pack = _mm512_load_si512 (packing);
	const __m256 incoming = _mm256_loadu_ps (peaks);
	__m512 peak = Careful ? twice (incoming) : _mm512_setzero_ps ();
	// Sixteen lanes (m of them) weighted with gains a1 | b1 (a2 | b2), into
	// 3 * popcount (m) bytes at 3 k.
	auto convert = [&] (int k, __mmask16 m, __m256 a1, __m256 b1, __m256 a2, __m256 b2) VD_WIDER {
		__m512 y = _mm512_mul_ps (_mm512_maskz_loadu_ps (m, src1 + k), join (a1, b1));
		if (Mix)
			y = _mm512_add_ps (y, _mm512_mul_ps (_mm512_maskz_loadu_ps (m, src2 + k), join (a2, b2)));
		const __m512 a = _mm512_abs_ps (y);
		if (Careful)
			peak = _mm512_mask_max_ps (peak, m, a, peak);
		else
			peak = _mm512_castsi512_ps (_mm512_mask_max_epi32 (_mm512_castps_si512 (peak), m, _mm512_castps_si512 (a),
			                                                   _mm512_castps_si512 (peak)));
		__m512 scaled = y;
		if (Careful)
		{
			// A NaN to 0, then each lane's clip.
			scaled = _mm512_maskz_mov_ps (_mm512_cmp_ps_mask (scaled, scaled, _CMP_ORD_Q), scaled);
			scaled = _mm512_maskz_min_ps (kEvery, _mm512_maskz_max_ps (kEvery, scaled, lo), hi);
		}
		else
			scaled = _mm512_maskz_min_ps (kEvery, scaled, hi); // the top alone (see clip24)
		const __m512i r = _mm512_maskz_permutexvar_epi8 (kEvery64, pack, _mm512_maskz_cvtps_epi32 (kEvery, scaled));
		const __mmask64 bytes = (1ull << (3 * std::popcount (static_cast<unsigned> (m)))) - 1;
		_mm512_mask_storeu_epi8 (dst1 + 3 * k, bytes, r);
		if (Mix && dst2)
			_mm512_mask_storeu_epi8 (dst2 + 3 * k, bytes, r);
	};
	const int n = 4 * groups;
	int k = 0;
	for (; k + 16 <= n; k += 16)
	{
		__m256 a1, b1, a2, b2;
		g1.next16 (a1, b1);
		if (Mix)
			g2.next16 (a2, b2);
		convert (k, kEvery, a1, b1, Mix ? a2 : a1, Mix ? b2 : b1);
	}
	if (k < n)
	{
		// One to three groups: the last gains are next4's.
		const int left = (n - k) / 4;
		auto gainsOf = [&] (auto& g, __m256& a, __m256& b) VD_WIDER {
			b = _mm256_setzero_ps ();
			if (left == 1)
				a = _mm256_zextps128_ps256 (g.next4 ());
			else
			{
				a = g.next8 ();
				if (left == 3)
					b = _mm256_zextps128_ps256 (g.next4 ());
			}
		};
		__m256 a1, b1, a2, b2;
		gainsOf (g1, a1, b1);
		if (Mix)
			gainsOf (g2, a2, b2);
		convert (k, static_cast<__mmask16> ((1u << (n - k)) - 1), a1, b1, Mix ? a2 : a1, Mix ? b2 : b1);
	}
	return endPeaks24<Careful> (foldHalves<Careful> (peak), incoming, peaks);
}

// Converts groups with the screening body; where it met a NaN, again with the
// careful one from the same lane peaks.
template <int Bits, bool BigEndian, bool Mix, class Gains>
void runBody (bool wide, bool wider, const float* src1, const float* src2, uint8* dst1, uint8* dst2, int groups,
              Gains g1, Gains g2, float* peaks)
{
	auto body = [&] (auto careful) {
		constexpr bool kCareful = decltype (careful)::value;
		if (Bits == 16)
			return wide ? out16BodyWide<BigEndian, Mix, kCareful> (src1, src2, dst1, dst2, groups, g1, g2, peaks)
			            : out16Body<BigEndian, Mix, kCareful> (src1, src2, dst1, dst2, groups, g1, g2, peaks);
		if (wider)
			return out24BodyWider<BigEndian, Mix, kCareful> (src1, src2, dst1, dst2, groups, g1, g2, peaks);
		return wide ? out24BodyWide<BigEndian, Mix, kCareful> (src1, src2, dst1, dst2, groups, g1, g2, peaks)
		            : out24Body<BigEndian, Mix, kCareful> (src1, src2, dst1, dst2, groups, g1, g2, peaks);
	};
	float before[8];
	std::memcpy (before, peaks, sizeof (before));
	if (!body (std::false_type ()))
		return;
	std::memcpy (peaks, before, sizeof (before));
	body (std::true_type ());
}

// The 16- and 24-bit outputs: one source, or two mixed into two destinations
// (like the generic form, a null second destination is skipped).
// The caller has checked the block (4-byte boundary, equal offsets); a short
// one is converted sample by sample, by the same rule.
template <int Bits, bool BigEndian, bool Mix>
float writeVector (bool wide, float* src1, float* src2, uint8* dst1, uint8* dst2, int count, float gain1,
                   float gain2, float step1, float step2, float peak, bool clear, bool wider)
{
	constexpr int kBytes = Bits / 8;
	constexpr float kFull = Bits == 16 ? 32768.f : 8388608.f;
	Ramp ramp1 (gain1, step1, count, kFull), ramp2 (gain2, step2, count, Mix ? kFull : 0.f);
	Peak p {peak * kFull};
	auto scalar = [&] (int i) {
		float y = src1[i] * ramp1.next ();
		if (Mix)
			y += src2[i] * ramp2.next ();
		p.see (y);
		putEven<Bits, BigEndian> (dst1 + i * kBytes, y);
		if (Mix && dst2)
			putEven<Bits, BigEndian> (dst2 + i * kBytes, y);
	};

	const int head = headToBoundary (src1) < count ? headToBoundary (src1) : count;
	int i = 0;
	for (; i < head; i++)
		scalar (i);

	// Sixteen bits: groups in pairs. Twenty-four: each group stores past its 12
	// bytes, so at least two samples stay for the tail.
	const int remaining = count - i;
	const int groups = Bits == 16 ? (remaining & ~7) / 4 : (remaining > 2 ? (remaining - 2) / 4 : 0);
	if (groups > 0)
	{
		const Ramp start1 = ramp1, start2 = ramp2;
		float peaks[8];
		// Converts every group.
		{
			for (float& lane : peaks)
				lane = p.p;
			LaneRamp lanes1 (start1), lanes2 (start2);
			auto body = [&] (int at, int n, auto g1, auto g2) {
				runBody<Bits, BigEndian, Mix> (wide, wider, src1 + at, src2 ? src2 + at : nullptr, dst1 + at * kBytes,
				                               dst2 ? dst2 + at * kBytes : nullptr, n, g1, g2, peaks);
			};
			if (start1.constant () && (!Mix || start2.constant ()))
			{
				// Every group takes the first lanes, which a step of 0 never changes.
				body (i, groups, ConstGains {_mm_load_ps (lanes1.lanes)}, ConstGains {_mm_load_ps (lanes2.lanes)});
				lanes1.last = lanes1.lanes[3];
				lanes2.last = lanes2.lanes[3];
			}
			else if (Bits == 16 && !Mix && wide)
			{
				// The whole ramp in one body; a NaN converts it again from the same start.
				const LaneRamp from = lanes1;
				float before[8];
				std::memcpy (before, peaks, sizeof (before));
				uint8* out = dst1 + i * kBytes;
				auto ramp = [&] (auto careful) {
					constexpr bool kCareful = decltype (careful)::value;
					return wider ? out16RampWide<BigEndian, kCareful, true> (src1 + i, out, groups, lanes1, peaks)
					             : out16RampWide<BigEndian, kCareful, false> (src1 + i, out, groups, lanes1, peaks);
				};
				if (ramp (std::false_type ()))
				{
					lanes1 = from;
					std::memcpy (peaks, before, sizeof (before));
					ramp (std::true_type ());
				}
			}
			else
			{
				// Runs with their gains computed in the body; at binade edges a few
				// groups with the chain's gains.
				alignas (32) float gains1[4 * kChainGroups], gains2[4 * kChainGroups];
				// After a run that ended before the block, a lane stands at a binade's
				// edge: the chain takes the next groups without looking for runs.
				bool atEdge = false;
				for (int done = 0, at = i; done < groups;)
				{
					const int left = groups - done;
					int m = 0;
					if (!atEdge)
					{
						m = lanes1.run (left, wide);
						if (Mix)
						{
							const int m2 = lanes2.run (left, wide);
							m = m2 < m ? m2 : m;
						}
						if (Bits == 16)
							m &= ~1;
						if (m < kShortestRun && m < left)
							m = 0;
					}
					atEdge = false;
					if (m > 0)
					{
						body (at, m, lanes1.gains (), lanes2.gains ());
						lanes1.advance (m);
						if (Mix)
							lanes2.advance (m);
						atEdge = m < left;
					}
					else
					{
						m = left < kChainGroups ? left : kChainGroups;
						lanes1.chain (gains1, m);
						if (Mix)
							lanes2.chain (gains2, m);
						body (at, m, BlockGains {gains1}, BlockGains {gains2});
					}
					done += m;
					at += 4 * m;
				}
			}
			ramp1.g = lanes1.last;
			if (Mix)
				ramp2.g = lanes2.last;
		}
		i += 4 * groups;
		// The lanes started from the incoming peak: the largest of them is the peak.
		for (float lp : peaks)
			if (lp > p.p)
				p.p = lp;
	}
	for (; i < count; i++)
		scalar (i);

	if (clear)
	{
		clearSamples (src1, count);
		if (Mix)
			clearSamples (src2, count);
	}
	return p.p / kFull;
}

// Whether the vector output code takes a block: the float source on a 4-byte
// boundary, and two sources at the same offset within 16 bytes. Short blocks
// too: a block's samples round as they would inside a longer one, so a mix
// written in other pieces gives the same bytes.
inline bool vectorOutputTakes (const float* src1, const float* src2, int count)
{
	if (count <= 0 || (offset16 (src1) & 3) != 0)
		return false;
	return !src2 || offset16 (src1) == offset16 (src2);
}

VD_WIDE void clipBodyWide (const float* src, float* out, int end)
{
	const __m256 lo = _mm256_set1_ps (-1.f), hi = _mm256_set1_ps (1.f);
	for (int i = 0; i < end; i += 8)
		_mm256_storeu_ps (out + i, _mm256_min_ps (hi, _mm256_max_ps (lo, _mm256_loadu_ps (src + i))));
}


// The further AVX2 bodies: 32-bit and two-channel 24-bit inputs, 32-bit and
// two-channel 16-bit outputs. They keep the generic results bit for bit
// (products of the same values, halves rounded away from zero as the generic
// rules do); processors without AVX2 take the generic object for them.

// 32-bit words shifted left by shift, times the scale: eight per vector, four
// vectors per step. Words without high bits (Shifted false, shift 0) leave the
// shift out: it is a third of the arithmetic of a vector.
template <bool BigEndian, bool Shifted>
VD_WIDE void int32MonoWide (const uint8* in, float* dst, int end, int shift, float scale)
{
	const __m256 s = _mm256_set1_ps (scale);
	const __m128i count = _mm_cvtsi32_si128 (shift);
	const __m256i swap = swap32Mask ();
	auto eight = [&] (int i) VD_WIDE {
		__m256i w = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in + 4 * i));
		if (BigEndian)
			w = _mm256_shuffle_epi8 (w, swap);
		if (Shifted)
			w = _mm256_sll_epi32 (w, count);
		_mm256_storeu_ps (dst + i, _mm256_mul_ps (_mm256_cvtepi32_ps (w), s));
	};
	int i = 0;
	for (; i + 32 <= end; i += 32)
	{
		eight (i);
		eight (i + 8);
		eight (i + 16);
		eight (i + 24);
	}
	for (; i < end; i += 8)
		eight (i);
}

// The AVX2 32-bit input: the samples before the destination's first 32-byte
// boundary and those after the last whole vector by the generic object.
template <bool BigEndian>
void int32MonoAcross (IntFloatConverter& generic, const uint8* in, float* dst, int count, int shift, float gain)
{
	const int head = (reinterpret_cast<uintptr_t> (dst) & 3) == 0 ? headToBoundary32 (dst) : 0;
	if (head > 0)
	{
		if (BigEndian)
			generic.int32BEToFloat (in, dst, head, shift, gain);
		else
			generic.int32ToFloat (in, dst, head, shift, gain);
	}
	const int end = (count - head) & ~7;
	const uint8* from = in + 4 * head;
	float* to = dst + head;
	const float scale = gain * (1.f / 2147483648.f);
	if (shift == 0)
		int32MonoWide<BigEndian, false> (from, to, end, shift, scale);
	else
		int32MonoWide<BigEndian, true> (from, to, end, shift, scale);
	const int rest = count - head - end;
	if (rest > 0)
	{
		if (BigEndian)
			generic.int32BEToFloat (from + 4 * end, to + end, rest, shift, gain);
		else
			generic.int32ToFloat (from + 4 * end, to + end, rest, shift, gain);
	}
}

// The 512-bit input bodies: sixteen samples per vector, the whole block
// included (a destination on a 4-byte boundary). A masked first vector brings
// the destination to a 64-byte boundary (whole-line stores from then on), a
// masked last one takes the rest; masked loads read no byte outside the block.
// The same products as the generic code.
//

template <class Sixteen>
VD_WIDER inline void acrossBlock (const float* dst, int count, Sixteen sixteen)
{
	int head = static_cast<int> (((64 - (reinterpret_cast<uintptr_t> (dst) & 63)) & 63) / 4);
	head = head < count ? head : count;
	if (head > 0)
		sixteen.template operator()<false> (0, static_cast<__mmask16> ((1u << head) - 1));
	int i = head;
	for (; i + 32 <= count; i += 32)
	{
		sixteen.template operator()<true> (i, kEvery);
		sixteen.template operator()<true> (i + 16, kEvery);
	}
	if (i + 16 <= count)
	{
		sixteen.template operator()<true> (i, kEvery);
		i += 16;
	}
	if (i < count)
		sixteen.template operator()<false> (i, static_cast<__mmask16> ((1u << (count - i)) - 1));
}

template <bool Whole>
VD_WIDER inline void storeSixteen (float* p, __mmask16 m, __m512 v)
{
	if (Whole)
		_mm512_store_ps (p, v);
	else
		_mm512_mask_storeu_ps (p, m, v);
}

template <bool BigEndian>
VD_WIDER void int16MonoWider (const uint8* in, float* dst, int count, float scale)
{
	const __m512 s = _mm512_set1_ps (scale);
	const __m256i swap = swap16Mask ();
	acrossBlock (dst, count, [&]<bool Whole> (int k, __mmask16 m) VD_WIDER {
		__m256i v = Whole ? _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in + 2 * k))
		                  : _mm256_maskz_loadu_epi16 (m, in + 2 * k);
		if (BigEndian)
			v = _mm256_shuffle_epi8 (v, swap);
		storeSixteen<Whole> (dst + k, m,
		                     _mm512_mul_ps (_mm512_maskz_cvtepi32_ps (kEvery, _mm512_maskz_cvtepi16_epi32 (kEvery, v)), s));
	});
}

template <bool BigEndian>
VD_WIDER void int32MonoWider (const uint8* in, float* dst, int count, int shift, float scale)
{
	const __m512 s = _mm512_set1_ps (scale);
	const __m128i bits = _mm_cvtsi32_si128 (shift);
	const __m512i swap = _mm512_maskz_broadcast_i32x4 (kEvery, _mm256_castsi256_si128 (swap32Mask ()));
	acrossBlock (dst, count, [&]<bool Whole> (int k, __mmask16 m) VD_WIDER {
		__m512i w = Whole ? _mm512_loadu_si512 (in + 4 * k) : _mm512_maskz_loadu_epi32 (m, in + 4 * k);
		if (BigEndian)
			w = _mm512_shuffle_epi8 (w, swap);
		storeSixteen<Whole> (dst + k, m,
		                     _mm512_mul_ps (_mm512_maskz_cvtepi32_ps (kEvery, _mm512_maskz_sll_epi32 (kEvery, w, bits)), s));
	});
}

// The 24-bit inputs' samples go to the upper 24 bits of their lanes, the
// lowest byte 0. Unshifted, that is the sample times 256, which converts
// exactly (24 significant bits) and, times the scale / 256, gives the generic
// product bit for bit whenever scale / 256 is exact (a normal number, 0, an
// infinity or a NaN): the same real product, rounded once. Otherwise the
// bodies shift the signs down first.
inline bool scaleTakesSamplesShifted (float scale)
{
	return std::fabs (scale) < 0x1p-118f && scale != 0.f;
}

// Packed 24-bit samples with 512-bit code: sixteen (48 bytes) per step, spread
// to the upper 24 bits of their lanes by one byte permutation, across the
// block as the other 512-bit mono inputs.
VD_WIDER void int24MonoWider (const uint8* in, float* dst, int count, float scale)
{
	const __m512 s = _mm512_set1_ps (scale);
	alignas (64) int8_t spread[64];
	for (int j = 0; j < 16; j++)
		for (int b = 0; b < 4; b++)
			spread[4 * j + b] = static_cast<int8_t> (b == 0 ? 0 : 3 * j + b - 1); // byte 0 is shifted out
	const __m512i pick = _mm512_load_si512 (spread);
	acrossBlock (dst, count, [&]<bool Whole> (int k, __mmask16 m) VD_WIDER {
		const uint8* p = in + 3 * k;
		const int bytes = Whole ? 48 : 3 * std::popcount (static_cast<unsigned> (m));
		const __m512i all = _mm512_maskz_loadu_epi8 ((1ull << bytes) - 1, p);
		const __m512i v = _mm512_maskz_srai_epi32 (kEvery, _mm512_maskz_permutexvar_epi8 (kEvery64, pick, all), 8);
		storeSixteen<Whole> (dst + k, m, _mm512_mul_ps (_mm512_maskz_cvtepi32_ps (kEvery, v), s));
	});
}

// Two-channel packed 24-bit frames: two frames per 16-byte half (frames 0, 1
// and 4, 5 from one pair of loads, 2, 3 and 6, 7 from another, each 16 bytes
// from 12 bytes on), spread in the order L L R R of each half; the 64-bit
// halves of the two vectors then give each channel in frame order.
template <bool Shifted>
VD_WIDE void int24StereoWide (const uint8* in, float* dstL, float* dstR, int end, float scaleL, float scaleR)
{
	const float unshift = Shifted ? 1.f : 1.f / 256;
	const __m256 sl = _mm256_set1_ps (scaleL * unshift), sr = _mm256_set1_ps (scaleR * unshift);
	const __m256i spread = halves (_mm_setr_epi8 (-1, 0, 1, 2, -1, 6, 7, 8, -1, 3, 4, 5, -1, 9, 10, 11));
	auto spreadTwo = [&] (const uint8* lo, const uint8* hi) VD_WIDE {
		const __m256i bytes =
		    _mm256_inserti128_si256 (_mm256_castsi128_si256 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (lo))),
		                             _mm_loadu_si128 (reinterpret_cast<const __m128i*> (hi)), 1);
		return _mm256_shuffle_epi8 (bytes, spread);
	};
	for (int i = 0; i < end; i += 8)
	{
		const uint8* p = in + 6 * i;
		const __m256i a = spreadTwo (p, p + 24), b = spreadTwo (p + 12, p + 36);
		__m256i l = _mm256_unpacklo_epi64 (a, b), r = _mm256_unpackhi_epi64 (a, b);
		if (Shifted)
		{
			l = _mm256_srai_epi32 (l, 8);
			r = _mm256_srai_epi32 (r, 8);
		}
		_mm256_storeu_ps (dstL + i, _mm256_mul_ps (_mm256_cvtepi32_ps (l), sl));
		_mm256_storeu_ps (dstR + i, _mm256_mul_ps (_mm256_cvtepi32_ps (r), sr));
	}
}

// The same with 512-bit code: sixteen frames (96 bytes) per step, spread to
// the upper 24 bits of their lanes by one two-table byte permutation for each
// channel, across the block as the 512-bit mono inputs (the left destination
// decides the line boundaries; masked loads read no byte outside the block).
// Shifting the signs down here costs nothing measurable: always shifted.
VD_WIDER void int24StereoWider (const uint8* in, float* dstL, float* dstR, int count, float scaleL, float scaleR)
{
	const __m512 sl = _mm512_set1_ps (scaleL), sr = _mm512_set1_ps (scaleR);
	alignas (64) int8_t left[64], right[64];
	for (int j = 0; j < 16; j++)
		for (int b = 0; b < 4; b++)
		{
			// Byte 0 of each lane is shifted out; bytes 1 to 3 are the sample's.
			left[4 * j + b] = static_cast<int8_t> (b == 0 ? 0 : 6 * j + b - 1);
			right[4 * j + b] = static_cast<int8_t> (b == 0 ? 0 : 6 * j + b + 2);
		}
	const __m512i pickL = _mm512_load_si512 (left), pickR = _mm512_load_si512 (right);
	acrossBlock (dstL, count, [&]<bool Whole> (int k, __mmask16 m) VD_WIDER {
		const uint8* p = in + 6 * k;
		__m512i a, b;
		if (Whole)
		{
			a = _mm512_loadu_si512 (p);
			b = _mm512_castsi256_si512 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p + 64)));
		}
		else
		{
			const int bytes = 6 * std::popcount (static_cast<unsigned> (m));
			a = _mm512_maskz_loadu_epi8 (bytes >= 64 ? kEvery64 : (1ull << bytes) - 1, p);
			b = _mm512_maskz_loadu_epi8 (bytes > 64 ? (1ull << (bytes - 64)) - 1 : 0, p + 64);
		}
		const __m512i l = _mm512_maskz_srai_epi32 (kEvery, _mm512_permutex2var_epi8 (a, pickL, b), 8);
		const __m512i r = _mm512_maskz_srai_epi32 (kEvery, _mm512_permutex2var_epi8 (a, pickR, b), 8);
		storeSixteen<Whole> (dstL + k, m, _mm512_mul_ps (_mm512_maskz_cvtepi32_ps (kEvery, l), sl));
		_mm512_mask_storeu_ps (dstR + k, m, _mm512_mul_ps (_mm512_maskz_cvtepi32_ps (kEvery, r), sr));
	});
}

// The gains of the generic code, handed out for vector runs: a constant gain
// as one value (Ramp::next) in eight lanes with a spread of 0; ramps as the
// chains' values in blocks of 64 (samplerules::Chain, the generic blocks)
// with a spread of 1. body (i, n, gains1, gains2, spread) converts n samples
// from i (n a multiple of 8), scalar (i, g1, g2) one sample.
template <bool Two, class Body, class Scalar>
void vectorGains (Ramp& ramp1, Ramp& ramp2, int count, Body body, Scalar scalar)
{
	alignas (32) float gains1[64], gains2[64];
	if (ramp1.constant () && (!Two || ramp2.constant ()))
	{
		const float g1 = ramp1.next (), g2 = Two ? ramp2.next () : 0.f;
		for (int k = 0; k < 8; k++)
		{
			gains1[k] = g1;
			gains2[k] = g2;
		}
		const int whole = count & ~7;
		body (0, whole, gains1, gains2, 0);
		for (int i = whole; i < count; i++)
			scalar (i, g1, g2);
		return;
	}
	Chain chain1 (ramp1.g, ramp1.step), chain2 (ramp2.g, ramp2.step);
	for (int start = 0; start < count; start += 64)
	{
		const int n = count - start < 64 ? count - start : 64;
		chain1.fill (gains1, n, 1);
		if (Two)
			chain2.fill (gains2, n, 1);
		const int whole = n & ~7;
		body (start, whole, gains1, gains2, 1);
		for (int k = whole; k < n; k++)
			scalar (start + k, gains1[k], Two ? gains2[k] : 0.f);
	}
}

// Halves away from zero as roundHalfAway, from the magnitude a of y (a NaN
// as 0): trunc (a + 0.5) with the sign of y put back, as y + copysign (0.5, y)
// rounds alike on both sides of zero. From 2^31 - 0.5 up the truncation
// answers INT32_MIN, for either sign.
VD_WIDE inline __m256i roundHalfAwayWide (__m256 y, __m256 a)
{
	const __m256 kept = _mm256_max_ps (a, _mm256_setzero_ps ()); // max answers its second operand on a NaN
	const __m256i t = _mm256_cvttps_epi32 (_mm256_add_ps (kept, _mm256_set1_ps (0.5f)));
	return _mm256_sign_epi32 (t, _mm256_castps_si256 (y));
}

// The lanes' largest value, as Peaks::combined takes it (a later lane only
// when strictly larger).
inline float combinedPeak (const float* lanes, float start)
{
	float m = start;
	for (int l = 0; l < 8; l++)
		if (lanes[l] > m)
			m = lanes[l];
	return m;
}

// One pass of the 32-bit output over n samples (a multiple of 8) from src with
// the gains at g + k * Spread (a constant gain loaded once), the lanes' peaks
// carried in lanes. At and above full scale the rounding answers INT32_MIN or
// a value past the largest; one less gives INT32_MAX or one below (32 bits).
// Narrow: shifts of 1 and more, kept between the smallest and the largest
// value. Careful: a NaN rounds as 0 and keeps the peak; screening: the NaN is
// left to the rounding (wrong bytes) and stays in the peaks kept as integers,
// where the caller sees it and converts the samples again carefully. The
// screening pass leaves out the correction from 2^31 up as well (the
// rounding's INT32_MIN is right below -2^31 and, narrow, clipped below
// 2^31), which the peaks show the same way.
template <bool BigEndian, bool Narrow, bool Careful, int Spread>
VD_WIDE __m256 int32OutPass (const float* src, uint8* dst, int n, const float* g, float full, int32 largestValue,
                             int32 smallestValue, __m256 lanes)
{
	const __m256 top = _mm256_set1_ps (full), half = _mm256_set1_ps (0.5f);
	const __m256i largest = _mm256_set1_epi32 (largestValue), smallest = _mm256_set1_epi32 (smallestValue);
	const __m256i swap = swap32Mask ();
	const __m256 constant = _mm256_load_ps (g);
	// Eight samples from k, their peaks into peak.
	auto eight = [&] (int k, __m256& peak) VD_WIDE {
		const __m256 y = _mm256_mul_ps (_mm256_loadu_ps (src + k), Spread ? _mm256_load_ps (g + k) : constant);
		const __m256 a = magnitude (y);
		peak = seePeak<Careful> (y, peak);
		__m256i v;
		if (Careful)
			v = roundHalfAwayWide (y, a);
		else
			v = _mm256_sign_epi32 (_mm256_cvttps_epi32 (_mm256_add_ps (a, half)), _mm256_castps_si256 (y));
		if (Careful)
			v = _mm256_add_epi32 (v, _mm256_castps_si256 (_mm256_cmp_ps (y, top, _CMP_GE_OQ)));
		if (Narrow)
			v = _mm256_max_epi32 (_mm256_min_epi32 (v, largest), smallest);
		if (BigEndian)
			v = _mm256_shuffle_epi8 (v, swap);
		_mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst + 4 * k), v);
	};
	// Two vectors per step on peaks of their own (the largest of them is the
	// same): the loop's instructions and the chain of maxima halve.
	__m256 other = lanes;
	int k = 0;
	for (; k + 16 <= n; k += 16)
	{
		eight (k, lanes);
		eight (k + 8, other);
	}
	if (k < n)
		eight (k, lanes);
	return joinPeaks<Careful> (lanes, other);
}

// int32OutPass with 512-bit code, sixteen samples per step and the last eight
// masked: the same bytes and peaks (the sign put back by a masked
// subtraction, as the AVX2 code's sign does it).
template <bool BigEndian, bool Narrow, bool Careful, int Spread>
VD_WIDER __m256 int32OutPassWider (const float* src, uint8* dst, int n, const float* g, float full,
                                   int32 largestValue, int32 smallestValue, __m256 lanes)
{
	const __m512 top = _mm512_set1_ps (full), half = _mm512_set1_ps (0.5f), zero = _mm512_setzero_ps ();
	const __m512i largest = _mm512_set1_epi32 (largestValue), smallest = _mm512_set1_epi32 (smallestValue);
	const __m512i none = _mm512_setzero_si512 (), one = _mm512_set1_epi32 (1), sign = _mm512_set1_epi32 (0x7FFFFFFF);
	const __m512i swap = _mm512_maskz_broadcast_i32x4 (kEvery, _mm256_castsi256_si128 (swap32Mask ()));
	const __m512 constant = _mm512_set1_ps (g[0]);
	alignas (64) float both[16];
	_mm256_store_ps (both, lanes);
	_mm256_store_ps (both + 8, lanes);
	__m512 peak = _mm512_load_ps (both);
	auto step = [&] (int k, __mmask16 m) VD_WIDER {
		const __m512 gain = Spread ? _mm512_maskz_loadu_ps (m, g + k) : constant;
		const __m512 y = _mm512_mul_ps (_mm512_maskz_loadu_ps (m, src + k), gain);
		const __m512i a = _mm512_and_si512 (_mm512_castps_si512 (y), sign);
		__m512 kept = _mm512_castsi512_ps (a);
		if (Careful)
		{
			peak = _mm512_mask_max_ps (peak, m, kept, peak);
			kept = _mm512_maskz_max_ps (kEvery, kept, zero); // a NaN as 0
		}
		else
			peak = _mm512_castsi512_ps (_mm512_mask_max_epi32 (_mm512_castps_si512 (peak), m, a, _mm512_castps_si512 (peak)));
		__m512i v = _mm512_maskz_cvttps_epi32 (kEvery, _mm512_add_ps (kept, half));
		v = _mm512_mask_sub_epi32 (v, _mm512_cmplt_epi32_mask (_mm512_castps_si512 (y), none), none, v);
		v = _mm512_mask_sub_epi32 (v, _mm512_cmp_ps_mask (y, top, _CMP_GE_OQ), v, one);
		if (Narrow)
			v = _mm512_maskz_max_epi32 (kEvery, _mm512_maskz_min_epi32 (kEvery, v, largest), smallest);
		if (BigEndian)
			v = _mm512_maskz_shuffle_epi8 (kEvery64, v, swap);
		_mm512_mask_storeu_epi32 (dst + 4 * k, m, v);
	};
	int k = 0;
	for (; k + 16 <= n; k += 16)
		step (k, kEvery);
	if (k < n)
		step (k, 0x00FF);
	_mm512_store_ps (both, peak);
	return joinPeaks<Careful> (_mm256_load_ps (both), _mm256_load_ps (both + 8));
}

// The body of the 32-bit output: a screening pass, and where it met a NaN or
// (256-bit code) a magnitude from 2^31 up a careful one over the same samples
// from the same peaks. The screening pass keeps its own peaks from 0 (an incoming peak from
// 2^31 up would send every later block to the careful pass) and joins the
// incoming ones at the end. spread is 0 for a constant gain (g[0] to g[7]
// alike) and 1 for a block of gains.
template <bool BigEndian, bool Narrow, bool Wider>
VD_WIDE void int32OutBody (const float* src, uint8* dst, int n, const float* g, int spread, float full,
                           int32 largestValue, int32 smallestValue, float* peaks)
{
	// The screening pass's 0 is no magnitude of a sample: no samples, no pass.
	if (n <= 0)
		return;
	const __m256 incoming = _mm256_loadu_ps (peaks);
	__m256 start = _mm256_setzero_ps ();
	auto pass = [&] (auto careful) VD_WIDE {
		constexpr bool kCareful = decltype (careful)::value;
		if (Wider)
			return spread ? int32OutPassWider<BigEndian, Narrow, kCareful, 1> (src, dst, n, g, full, largestValue,
			                                                                    smallestValue, start)
			              : int32OutPassWider<BigEndian, Narrow, kCareful, 0> (src, dst, n, g, full, largestValue,
			                                                                    smallestValue, start);
		return spread ? int32OutPass<BigEndian, Narrow, kCareful, 1> (src, dst, n, g, full, largestValue,
		                                                               smallestValue, start)
		              : int32OutPass<BigEndian, Narrow, kCareful, 0> (src, dst, n, g, full, largestValue,
		                                                               smallestValue, start);
	};
	const __m256 own = pass (std::false_type ());
	// The 256-bit screening pass is wrong from 2^31 up (it leaves out the
	// correction there); the 512-bit one makes the correction and differs
	// from the careful pass for a NaN alone (its bits lie above infinity's),
	// so full scale below zero (-1.0 at shift 0) takes one pass there.
	if (peakAbove (own, Wider ? 0x7F800000 : 0x4EFFFFFF)) // infinity; the largest float below 2^31
	{
		start = incoming;
		_mm256_storeu_ps (peaks, pass (std::true_type ()));
	}
	else
		_mm256_storeu_ps (peaks, joinPeaks<false> (own, incoming));
}

// The 32-bit output (PutInt32 for any shift): clipped at -full and full, the
// rounding kept below the largest value, a NaN as 0.
template <bool BigEndian>
float int32OutWide (float* src, uint8* dst, int count, bool clear, int shift, float gain, float step, float peak,
                   bool wider)
{
	const PutInt32<BigEndian> rule (shift);
	Peaks p (peakIn (rule, peak));
	Ramp ramp (gain, step, count, rule.full), none (0.f, 0.f, 0, 0.f);
	alignas (32) float lanes[8];
	for (float& l : lanes)
		l = p.p[0].p;
	vectorGains<false> (
	    ramp, none, count,
	    [&] (int i, int n, const float* g, const float*, int spread) {
		    const auto body = shift == 0 ? (wider ? int32OutBody<BigEndian, false, true> : int32OutBody<BigEndian, false, false>)
		                                 : (wider ? int32OutBody<BigEndian, true, true> : int32OutBody<BigEndian, true, false>);
		    body (
		        src + i, dst + 4 * i, n, g, spread, rule.full, rule.largest, rule.smallest, lanes);
	    },
	    [&] (int i, float g, float) {
		    const float y = loadFloat (src + i) * g;
		    p.see (0, y);
		    rule.put (dst + 4 * i, y);
	    });
	const float scaled = combinedPeak (lanes, p.combined ());
	if (clear)
		clearSamples (src, count);
	return peakOut (rule, scaled);
}

// The byte shuffle that interleaves a 16-byte half packed as L0-3 R0-3 into
// frames.
template <bool BigEndian>
inline __m128i interleave16 ()
{
	return BigEndian ? _mm_setr_epi8 (1, 0, 9, 8, 3, 2, 11, 10, 5, 4, 13, 12, 7, 6, 15, 14)
	                 : _mm_setr_epi8 (0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
}

// The body of the two-channel 16-bit output: n frames (a multiple of 8), halves
// packed as L0-3 R0-3 | L4-7 R4-7 and then interleaved into frames by one byte
// shuffle. Careful: clipped, a NaN as 0, the peaks carried in peaksL and
// peaksR. Screening: no clip and no NaN test before the rounding (the pack
// saturates, as the clip would, below 2^31), the lanes' peaks of these frames
// kept from 0 as integers, where a magnitude from 2^31 on or a NaN shows; then
// the body answers true and the caller converts the frames again carefully;
// otherwise the peaks join those carried in.
template <bool BigEndian, bool Careful>
VD_WIDE bool int16StereoOutBody (const float* srcL, const float* srcR, uint8* dst, int n, const float* gl,
                                 const float* gr, int spread, float* peaksL, float* peaksR)
{
	__m256 lanesL = Careful ? _mm256_loadu_ps (peaksL) : _mm256_setzero_ps ();
	__m256 lanesR = Careful ? _mm256_loadu_ps (peaksR) : _mm256_setzero_ps ();
	const __m256 top = _mm256_set1_ps (32768.f);
	const __m256i interleave = halves (interleave16<BigEndian> ());
	// To nearest, halves to even (PutInt16). Careful: magnitudes from 32768 on
	// round to 32768, -32768 and, saturated in the pack, 32767, as the clip gives
	// them (min answers its second operand, a NaN, which the maximum with zero
	// takes as 0); the magnitude rounds as the value would, its sign put back.
	auto round = [&] (__m256 y) VD_WIDE {
		if (Careful)
		{
			const __m256 kept = _mm256_max_ps (_mm256_min_ps (top, magnitude (y)), _mm256_setzero_ps ());
			return _mm256_sign_epi32 (_mm256_cvtps_epi32 (kept), _mm256_castps_si256 (y));
		}
		return _mm256_cvtps_epi32 (y);
	};
	for (int k = 0; k < n; k += 8)
	{
		const __m256 yl = _mm256_mul_ps (_mm256_loadu_ps (srcL + k), _mm256_load_ps (gl + k * spread));
		const __m256 yr = _mm256_mul_ps (_mm256_loadu_ps (srcR + k), _mm256_load_ps (gr + k * spread));
		lanesL = seePeak<Careful> (yl, lanesL);
		lanesR = seePeak<Careful> (yr, lanesR);
		_mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst + 4 * k),
		                     _mm256_shuffle_epi8 (_mm256_packs_epi32 (round (yl), round (yr)), interleave));
	}
	if (!Careful && peak16NeedsCare (joinPeaks<false> (lanesL, lanesR)))
		return true;
	_mm256_storeu_ps (peaksL, Careful ? lanesL : joinPeaks<false> (lanesL, _mm256_loadu_ps (peaksL)));
	_mm256_storeu_ps (peaksR, Careful ? lanesR : joinPeaks<false> (lanesR, _mm256_loadu_ps (peaksR)));
	return false;
}

// The same with 512-bit code, sixteen frames per step (the rest of eight by
// the AVX2 body): the lanes' peaks carried in sixteen lanes, folded into the
// eight at the end (a fold of magnitudes, the same largest value), and the
// sign put back on the clipped magnitude before the rounding (the same
// integers as the sign put back after it: halves to even are symmetric).
template <bool BigEndian>
VD_WIDER void int16StereoOutBodyWider (const float* srcL, const float* srcR, uint8* dst, int n, const float* gl,
                                       const float* gr, int spread, float* peaksL, float* peaksR)
{
	__m512 lanesL = twice (_mm256_loadu_ps (peaksL));
	__m512 lanesR = twice (_mm256_loadu_ps (peaksR));
	const __m512 top = _mm512_set1_ps (32768.f), zero = _mm512_setzero_ps ();
	const __m512i sign = _mm512_set1_epi32 (INT32_MIN);
	const __m512i interleave = _mm512_maskz_broadcast_i32x4 (kEvery, interleave16<BigEndian> ());
	const __m512 constL = twice (_mm256_loadu_ps (gl));
	const __m512 constR = twice (_mm256_loadu_ps (gr));
	// To nearest, halves to even (PutInt16), from the magnitude a of y:
	// min (a, 32768) with the sign of y (a NaN as 0) rounded.
	auto round = [&] (__m512 y, __m512 a) VD_WIDER {
		const __m512 kept = _mm512_maskz_max_ps (kEvery, _mm512_maskz_min_ps (kEvery, top, a), zero);
		const __m512i t = _mm512_ternarylogic_epi32 (_mm512_castps_si512 (kept), _mm512_castps_si512 (y), sign,
		                                             0xF8); // t | (y & sign)
		return _mm512_maskz_cvtps_epi32 (kEvery, _mm512_castsi512_ps (t));
	};
	int k = 0;
	for (; k + 16 <= n; k += 16)
	{
		const __m512 gL = spread ? _mm512_loadu_ps (gl + k) : constL;
		const __m512 gR = spread ? _mm512_loadu_ps (gr + k) : constR;
		const __m512 yl = _mm512_mul_ps (_mm512_loadu_ps (srcL + k), gL);
		const __m512 yr = _mm512_mul_ps (_mm512_loadu_ps (srcR + k), gR);
		const __m512 al = _mm512_abs_ps (yl), ar = _mm512_abs_ps (yr);
		lanesL = _mm512_maskz_max_ps (kEvery, al, lanesL);
		lanesR = _mm512_maskz_max_ps (kEvery, ar, lanesR);
		const __m512i frames = _mm512_maskz_packs_epi32 (kEvery64 >> 32, round (yl, al), round (yr, ar));
		_mm512_storeu_si512 (dst + 4 * k, _mm512_maskz_shuffle_epi8 (kEvery64, frames, interleave));
	}
	_mm256_storeu_ps (peaksL, foldHalves<true> (lanesL));
	_mm256_storeu_ps (peaksR, foldHalves<true> (lanesR));
	if (k < n)
		int16StereoOutBody<BigEndian, true> (srcL + k, srcR + k, dst + 4 * k, n - k, gl + k * spread, gr + k * spread,
		                                     spread, peaksL, peaksR);
}

// Two 16-bit channels interleaved into frames (PutInt16), a ramp and a peak each.
template <bool BigEndian>
void int16StereoOutWide (float* srcL, float* srcR, uint8* dst, int frames, float* peakL, float gainL, float gainR,
                         float stepL, float stepR, float* peakR, bool clear, bool wider)
{
	const PutInt16<BigEndian> rule;
	Peaks pl (peakL ? peakIn (rule, *peakL) : 0.f), pr (peakR ? peakIn (rule, *peakR) : 0.f);
	Ramp rampL (gainL, stepL, frames, rule.full), rampR (gainR, stepR, frames, rule.full);
	alignas (32) float lanesL[8], lanesR[8];
	for (int l = 0; l < 8; l++)
	{
		lanesL[l] = pl.p[0].p;
		lanesR[l] = pr.p[0].p;
	}
	vectorGains<true> (
	    rampL, rampR, frames,
	    [&] (int i, int n, const float* gl, const float* gr, int spread) {
		    if (wider)
			    int16StereoOutBodyWider<BigEndian> (srcL + i, srcR + i, dst + 4 * i, n, gl, gr, spread, lanesL, lanesR);
		    else if (int16StereoOutBody<BigEndian, false> (srcL + i, srcR + i, dst + 4 * i, n, gl, gr, spread, lanesL,
		                                                   lanesR))
			    int16StereoOutBody<BigEndian, true> (srcL + i, srcR + i, dst + 4 * i, n, gl, gr, spread, lanesL, lanesR);
	    },
	    [&] (int i, float gl, float gr) {
		    const float yl = loadFloat (srcL + i) * gl, yr = loadFloat (srcR + i) * gr;
		    pl.see (0, yl);
		    pr.see (0, yr);
		    rule.put (dst + 4 * i, yl);
		    rule.put (dst + 4 * i + 2, yr);
	    });
	if (peakL)
		*peakL = peakOut (rule, combinedPeak (lanesL, pl.combined ()));
	if (peakR)
		*peakR = peakOut (rule, combinedPeak (lanesR, pr.combined ()));
	if (clear)
	{
		clearSamples (srcL, frames);
		clearSamples (srcR, frames);
	}
}

} // namespace

IntFloatConverterPIV::IntFloatConverterPIV ()
{
	wide = processorHasAvx2 ();
	// The first processors with AVX-512 lowered their clock while 512-bit code
	// ran; they lack VBMI2, which the later ones (full clock) have. Measured on
	// one of them (AVX-512 F/BW/VL/DQ without VBMI2): after a 512-bit body of
	// 4096 samples, scalar code ran a third slower for about half a millisecond
	// (after an AVX2 body a tenth slower), 512-bit stores of 256-bit results
	// alike. The 512-bit bodies convert a block in cache about a third faster
	// than the AVX2 ones there, but an engine converting a block now and then
	// between other work would lose far more in that work: they stay off.
	wider = wide && processorHasFullSpeedAvx512 ();
}

// Every entry hands a count of zero or less to the generic object, which does
// nothing with it and answers the incoming peak in its own terms: no body below
// sees such a count (the 32-bit output body read its first vector before it
// looked at the count).

// Stored format to float

void IntFloatConverterPIV::int16ToFloat (const void* src, float* dst, int count, float gain)
{
	if (count <= 0)
		return fallback->int16ToFloat (src, dst, count, gain);
	if (wider && count >= kShortest && (offset16 (dst) & 3) == 0)
		int16MonoWider<false> (static_cast<const uint8*> (src), dst, count, gain * (1.f / 32768.f));
	else if (count >= kShortest && (offset16 (dst) & 3) != 0)
		fallback->int16ToFloat (src, dst, count, gain);
	else
		int16Mono<false> (wide, src, dst, count, gain);
}

void IntFloatConverterPIV::int16BEToFloat (const void* src, float* dst, int count, float gain)
{
	if (count <= 0)
		return fallback->int16BEToFloat (src, dst, count, gain);
	if (wider && count >= kShortest && (offset16 (dst) & 3) == 0)
		int16MonoWider<true> (static_cast<const uint8*> (src), dst, count, gain * (1.f / 32768.f));
	else if (count >= kShortest && (offset16 (dst) & 3) != 0)
		fallback->int16BEToFloat (src, dst, count, gain);
	else
		int16Mono<true> (wide, src, dst, count, gain);
}

// Both destinations must lie at the same offset within 16 bytes, on a 4-byte boundary.
static bool stereoDestinationsFit (const float* dstL, const float* dstR)
{
	return offset16 (dstL) == offset16 (dstR) && (offset16 (dstL) & 3) == 0;
}

void IntFloatConverterPIV::int16StereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
                                               float gainR)
{
	if (frames <= 0)
		return fallback->int16StereoToFloat (src, dstL, dstR, frames, gainL, gainR);
	if (frames >= kShortest && !stereoDestinationsFit (dstL, dstR))
		fallback->int16StereoToFloat (src, dstL, dstR, frames, gainL, gainR);
	else
		int16Stereo<false> (wide, src, dstL, dstR, frames, gainL, gainR);
}

void IntFloatConverterPIV::int16BEStereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
                                                 float gainR)
{
	if (frames <= 0)
		return fallback->int16BEStereoToFloat (src, dstL, dstR, frames, gainL, gainR);
	if (frames >= kShortest && !stereoDestinationsFit (dstL, dstR))
		fallback->int16BEStereoToFloat (src, dstL, dstR, frames, gainL, gainR);
	else
		int16Stereo<true> (wide, src, dstL, dstR, frames, gainL, gainR);
}

void IntFloatConverterPIV::int24ToFloat (const void* src, float* dst, int count, float gain)
{
	if (count <= 0)
		return fallback->int24ToFloat (src, dst, count, gain);
	if (wider && count >= kShortest && (offset16 (dst) & 3) == 0)
		int24MonoWider (static_cast<const uint8*> (src), dst, count, gain * (1.f / 8388608.f));
	else if (count >= kShortest && (offset16 (dst) & 3) != 0)
		fallback->int24ToFloat (src, dst, count, gain);
	else
		int24Mono (wide, src, dst, count, gain);
}

// Float to stored format

float IntFloatConverterPIV::floatToFloatClipped (float* src, void* dst, int count, bool clear, float gain,
                                                 float step, float peak)
{
	if (count <= 0)
		return fallback->floatToFloatClipped (src, dst, count, clear, gain, step, peak);
	// Only the plain case of a constant unit gain without a peak, on aligned buffers.
	if (step != 0.f || gain != 1.f || peak != -1.f || offset16 (src) != 0 || offset16 (dst) != 0)
		return fallback->floatToFloatClipped (src, dst, count, clear, gain, step, peak);
	float* out = static_cast<float*> (dst);
	// max answers its second operand on a NaN and min its second too: a NaN passes unchanged.
	int i = 0;
	if (wide && count >= 8)
	{
		i = count & ~7;
		clipBodyWide (src, out, i);
	}
	const __m128 lo = _mm_set1_ps (-1.f), hi = _mm_set1_ps (1.f);
	for (const int end = count > 0 ? count & ~3 : 0; i < end; i += 4)
		_mm_store_ps (out + i, _mm_min_ps (hi, _mm_max_ps (lo, _mm_load_ps (src + i))));
	for (; i < count; i++)
	{
		const float x = src[i];
		out[i] = x > 1.f ? 1.f : (x < -1.f ? -1.f : x);
	}
	if (clear)
		clearSamples (src, count);
	return 0.f;
}

#define VD_PIV_MONO_OUTPUT(name, bits, bigEndian) \
	float IntFloatConverterPIV::name (float* src, void* dst, int count, bool clear, float gain, float step, float peak) \
	{ \
		if (count <= 0 || !vectorOutputTakes (src, nullptr, count)) \
			return fallback->name (src, dst, count, clear, gain, step, peak); \
		return writeVector<bits, bigEndian, false> (wide, src, nullptr, static_cast<uint8*> (dst), nullptr, count, gain, \
		                                            0.f, step, 0.f, peak, clear, wider); \
	}

#define VD_PIV_MIX_OUTPUT(name, bits, bigEndian) \
	float IntFloatConverterPIV::name (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, \
	                                  float gain2, float step1, float step2, float peak, bool clear) \
	{ \
		if (count <= 0 || !vectorOutputTakes (src1, src2, count)) \
			return fallback->name (src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear); \
		return writeVector<bits, bigEndian, true> (wide, src1, src2, static_cast<uint8*> (dst1), \
		                                           static_cast<uint8*> (dst2), count, gain1, gain2, step1, step2, \
		                                           peak, clear, wider); \
	}

VD_PIV_MONO_OUTPUT (floatToInt16, 16, false)
VD_PIV_MONO_OUTPUT (floatToInt16BE, 16, true)
VD_PIV_MIX_OUTPUT (mixToInt16, 16, false)
VD_PIV_MIX_OUTPUT (mixToInt16BE, 16, true)
VD_PIV_MONO_OUTPUT (floatToInt24, 24, false)
VD_PIV_MONO_OUTPUT (floatToInt24BE, 24, true)
VD_PIV_MIX_OUTPUT (mixToInt24, 24, false)
VD_PIV_MIX_OUTPUT (mixToInt24BE, 24, true)

// The further AVX2 bodies; the generic object without AVX2, for shifts outside
// a word and for the samples after the last whole vector of an input.

void IntFloatConverterPIV::int32ToFloat (const void* src, float* dst, int count, int shift, float gain)
{
	if (count <= 0)
		return fallback->int32ToFloat (src, dst, count, shift, gain);
	if (!wide || count < 8 || shift < 0 || shift > 31)
		return fallback->int32ToFloat (src, dst, count, shift, gain);
	const uint8* in = static_cast<const uint8*> (src);
	if (wider && (offset16 (dst) & 3) == 0)
		return int32MonoWider<false> (in, dst, count, shift, gain * (1.f / 2147483648.f));
	int32MonoAcross<false> (*fallback, in, dst, count, shift, gain);
}

void IntFloatConverterPIV::int32BEToFloat (const void* src, float* dst, int count, int shift, float gain)
{
	if (count <= 0)
		return fallback->int32BEToFloat (src, dst, count, shift, gain);
	if (!wide || count < 8 || shift < 0 || shift > 31)
		return fallback->int32BEToFloat (src, dst, count, shift, gain);
	const uint8* in = static_cast<const uint8*> (src);
	if (wider && (offset16 (dst) & 3) == 0)
		return int32MonoWider<true> (in, dst, count, shift, gain * (1.f / 2147483648.f));
	int32MonoAcross<true> (*fallback, in, dst, count, shift, gain);
}

void IntFloatConverterPIV::int24StereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
                                               float gainR)
{
	if (frames <= 0)
		return fallback->int24StereoToFloat (src, dstL, dstR, frames, gainL, gainR);
	const uint8* in = static_cast<const uint8*> (src);
	const float scaleL = gainL * (1.f / 8388608.f), scaleR = gainR * (1.f / 8388608.f);
	if (wider && frames >= kShortest && (offset16 (dstL) & 3) == 0)
		return int24StereoWider (in, dstL, dstR, frames, scaleL, scaleR);
	// Each step reads 4 bytes past its frames: at least one frame stays for the tail.
	if (!wide || frames < 9)
		return fallback->int24StereoToFloat (src, dstL, dstR, frames, gainL, gainR);
	const int end = (frames - 1) & ~7;
	if (scaleTakesSamplesShifted (scaleL) || scaleTakesSamplesShifted (scaleR))
		int24StereoWide<true> (in, dstL, dstR, end, scaleL, scaleR);
	else
		int24StereoWide<false> (in, dstL, dstR, end, scaleL, scaleR);
	fallback->int24StereoToFloat (in + 6 * end, dstL + end, dstR + end, frames - end, gainL, gainR);
}

float IntFloatConverterPIV::floatToInt32 (float* src, void* dst, int count, bool clear, int shift, float gain,
                                          float step, float peak)
{
	if (count <= 0)
		return fallback->floatToInt32 (src, dst, count, clear, shift, gain, step, peak);
	if (!wide || shift < 0 || shift > 31)
		return fallback->floatToInt32 (src, dst, count, clear, shift, gain, step, peak);
	return int32OutWide<false> (src, static_cast<uint8*> (dst), count, clear, shift, gain, step, peak, wider);
}

float IntFloatConverterPIV::floatToInt32BE (float* src, void* dst, int count, bool clear, int shift, float gain,
                                            float step, float peak)
{
	if (count <= 0)
		return fallback->floatToInt32BE (src, dst, count, clear, shift, gain, step, peak);
	if (!wide || shift < 0 || shift > 31)
		return fallback->floatToInt32BE (src, dst, count, clear, shift, gain, step, peak);
	return int32OutWide<true> (src, static_cast<uint8*> (dst), count, clear, shift, gain, step, peak, wider);
}

void IntFloatConverterPIV::floatToInt16Stereo (float* srcL, float* srcR, void* dst, int frames, float* peakL,
                                               float gainL, float gainR, float stepL, float stepR, float* peakR,
                                               bool clear)
{
	if (frames <= 0)
		return fallback->floatToInt16Stereo (srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear);
	if (!wide)
		return fallback->floatToInt16Stereo (srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear);
	int16StereoOutWide<false> (srcL, srcR, static_cast<uint8*> (dst), frames, peakL, gainL, gainR, stepL, stepR, peakR,
	                           clear, wider);
}

void IntFloatConverterPIV::floatToInt16BEStereo (float* srcL, float* srcR, void* dst, int frames, float* peakL,
                                                 float gainL, float gainR, float stepL, float stepR, float* peakR,
                                                 bool clear)
{
	if (frames <= 0)
		return fallback->floatToInt16BEStereo (srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR, clear);
	if (!wide)
		return fallback->floatToInt16BEStereo (srcL, srcR, dst, frames, peakL, gainL, gainR, stepL, stepR, peakR,
		                                       clear);
	int16StereoOutWide<true> (srcL, srcR, static_cast<uint8*> (dst), frames, peakL, gainL, gainR, stepL, stepR, peakR,
	                          clear, wider);
}

#endif

#undef VD_WIDE
#undef VD_WIDER
#undef VD_PIV_MONO_OUTPUT
#undef VD_PIV_MIX_OUTPUT
