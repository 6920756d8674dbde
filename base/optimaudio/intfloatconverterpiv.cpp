// The SSE2 sample converter: 16- and 24-bit inputs, the clipped float output
// and 16- and 24-bit outputs in four-lane vector code between a scalar head,
// which brings the float side to a 16-byte boundary, and a scalar tail. Audio
// and file threads: no allocation, no lock, no system call.
//
// Inputs give exactly the generic results. Outputs round to nearest with halves
// to even (the processor's default rounding). In the 24-bit body of the
// little-endian forms the first and third sample of each group of four are
// computed at 31 bits and keep their upper 24 bits, the second and fourth at 24
// bits (the big-endian forms exchange the roles): this puts the bytes of the
// four samples where two shifts pack them into 12 bytes.
#include "optimaudio/intfloatconvertervariants.h"
#include "optimaudio/samplerules.h"

#if VD_OPTIMAUDIO_X86

#include <cstdint>
#include <emmintrin.h>

using namespace samplerules;

namespace {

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

// Stored format to float -------------------------------------------------------
// Blocks shorter than kShortest are converted entirely by the scalar head.

// Sixteen-bit values in the upper halves of the 32-bit lanes, exactly as float.
inline __m128 upperHalvesToFloat (__m128i v)
{
	return _mm_cvtepi32_ps (v);
}

inline __m128i swapBytes16 (__m128i v)
{
	return _mm_or_si128 (_mm_slli_epi16 (v, 8), _mm_srli_epi16 (v, 8));
}

template <bool BigEndian>
void int16Mono (const void* src, float* dst, int count, float gain)
{
	const uint8* in = static_cast<const uint8*> (src);
	const ReadInt16<BigEndian> read;
	const float scale = gain * (1.f / 32768.f);
	const int head = count < kShortest ? count : headToBoundary (dst);
	int i = 0;
	for (; i < head; i++)
		storeFloat (dst + i, static_cast<float> (read (in + 2 * i)) * scale);
	// v << 16 is exact in float, and gain * 2^-31 is scale * 2^-16: the same products.
	const __m128 scale31 = _mm_set1_ps (gain * (1.f / 2147483648.f));
	const __m128i zero = _mm_setzero_si128 ();
	for (const int end = i + ((count - i) & ~7); i < end; i += 8)
	{
		__m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + 2 * i));
		if (BigEndian)
			v = swapBytes16 (v);
		_mm_store_ps (dst + i, _mm_mul_ps (upperHalvesToFloat (_mm_unpacklo_epi16 (zero, v)), scale31));
		_mm_store_ps (dst + i + 4, _mm_mul_ps (upperHalvesToFloat (_mm_unpackhi_epi16 (zero, v)), scale31));
	}
	for (; i < count; i++)
		storeFloat (dst + i, static_cast<float> (read (in + 2 * i)) * scale);
}

template <bool BigEndian>
void int16Stereo (const void* src, float* dstL, float* dstR, int frames, float gainL, float gainR)
{
	const uint8* in = static_cast<const uint8*> (src);
	const ReadInt16<BigEndian> read;
	const float scaleL = gainL * (1.f / 32768.f), scaleR = gainR * (1.f / 32768.f);
	const int head = frames < kShortest ? frames : headToBoundary (dstL);
	int i = 0;
	for (; i < head; i++)
	{
		storeFloat (dstL + i, static_cast<float> (read (in + 4 * i)) * scaleL);
		storeFloat (dstR + i, static_cast<float> (read (in + 4 * i + 2)) * scaleR);
	}
	const __m128 scaleL31 = _mm_set1_ps (gainL * (1.f / 2147483648.f));
	const __m128 scaleR31 = _mm_set1_ps (gainR * (1.f / 2147483648.f));
	const __m128i upper = _mm_set1_epi32 (static_cast<int> (0xFFFF0000u));
	for (const int end = i + ((frames - i) & ~7); i < end; i += 8)
	{
		for (int half = 0; half < 8; half += 4)
		{
			// A frame word holds the left sample in its low and the right in its high half.
			__m128i w = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + 4 * (i + half)));
			if (BigEndian)
				w = swapBytes16 (w);
			_mm_store_ps (dstL + i + half, _mm_mul_ps (upperHalvesToFloat (_mm_slli_epi32 (w, 16)), scaleL31));
			_mm_store_ps (dstR + i + half, _mm_mul_ps (upperHalvesToFloat (_mm_and_si128 (w, upper)), scaleR31));
		}
	}
	for (; i < frames; i++)
	{
		storeFloat (dstL + i, static_cast<float> (read (in + 4 * i)) * scaleL);
		storeFloat (dstR + i, static_cast<float> (read (in + 4 * i + 2)) * scaleR);
	}
}

// Four packed little-endian 24-bit samples (the first 12 bytes of v), each put
// into the upper 24 bits of its lane.
inline __m128i unpack24 (__m128i v)
{
	const __m128i keep = _mm_set1_epi32 (static_cast<int> (0xFFFFFF00u));
	const __m128i lane0 = _mm_setr_epi32 (-1, 0, 0, 0);
	const __m128i lane1 = _mm_setr_epi32 (0, -1, 0, 0);
	const __m128i lane2 = _mm_setr_epi32 (0, 0, -1, 0);
	const __m128i lane3 = _mm_setr_epi32 (0, 0, 0, -1);
	__m128i r = _mm_and_si128 (_mm_slli_si128 (v, 1), lane0);
	r = _mm_or_si128 (r, _mm_and_si128 (_mm_slli_si128 (v, 2), lane1));
	r = _mm_or_si128 (r, _mm_and_si128 (_mm_slli_si128 (v, 3), lane2));
	r = _mm_or_si128 (r, _mm_and_si128 (_mm_slli_si128 (v, 4), lane3));
	return _mm_and_si128 (r, keep);
}

void int24Mono (const void* src, float* dst, int count, float gain)
{
	const uint8* in = static_cast<const uint8*> (src);
	const ReadInt24<false> read;
	const float scale = gain * (1.f / 8388608.f);
	const int head = count < kShortest ? count : headToBoundary (dst);
	int i = 0;
	for (; i < head; i++)
		storeFloat (dst + i, static_cast<float> (read (in + 3 * i)) * scale);
	// The second load of a step reads 4 bytes past the step: at least two samples stay for the tail.
	const __m128 scale31 = _mm_set1_ps (gain * (1.f / 2147483648.f));
	const int remaining = count - i - 2;
	for (const int end = i + (remaining > 0 ? remaining & ~7 : 0); i < end; i += 8)
	{
		const uint8* p = in + 3 * i;
		__m128i a = unpack24 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)));
		__m128i b = unpack24 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + 12)));
		_mm_store_ps (dst + i, _mm_mul_ps (_mm_cvtepi32_ps (a), scale31));
		_mm_store_ps (dst + i + 4, _mm_mul_ps (_mm_cvtepi32_ps (b), scale31));
	}
	for (; i < count; i++)
		storeFloat (dst + i, static_cast<float> (read (in + 3 * i)) * scale);
}

// Float to stored format --------------------------------------------------------

inline __m128 magnitude (__m128 v)
{
	return _mm_andnot_ps (_mm_set1_ps (-0.f), v);
}

// A NaN becomes 0, so it writes silence as in the generic code.
inline __m128 nanToZero (__m128 y)
{
	return _mm_and_ps (y, _mm_cmpord_ps (y, y));
}

// Clipped to [lo, hi] and rounded to nearest, halves to even, a NaN to 0; the
// scalar code uses the same instructions as the vector code, so head, body and
// tail agree.
inline int32 clipRoundEven (float y, float lo, float hi)
{
	const __m128 v = nanToZero (_mm_set_ss (y));
	return _mm_cvtss_si32 (_mm_min_ss (_mm_max_ss (v, _mm_set_ss (lo)), _mm_set_ss (hi)));
}

inline __m128i clipRoundEven (__m128 y, __m128 lo, __m128 hi)
{
	return _mm_cvtps_epi32 (_mm_min_ps (_mm_max_ps (nanToZero (y), lo), hi));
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

// The lane gains of a ramp: (g + s, g + 2s, g + 3s, g + 4s), then 4s further per group.
struct LaneRamp
{
	__m128 lanes, step4, used;
	explicit LaneRamp (const Ramp& r)
	: lanes (_mm_add_ps (_mm_set1_ps (r.g), _mm_mul_ps (_mm_set1_ps (r.step), _mm_setr_ps (1.f, 2.f, 3.f, 4.f)))),
	  step4 (_mm_set1_ps (4.f * r.step)), used (_mm_set1_ps (r.g))
	{
	}
	__m128 next ()
	{
		used = lanes;
		lanes = _mm_add_ps (lanes, step4);
		return used;
	}
	// The gain of the last sample weighted, where the scalar tail goes on.
	float last () const { return _mm_cvtss_f32 (_mm_shuffle_ps (used, used, _MM_SHUFFLE (3, 3, 3, 3))); }
};

inline __m128i swapBytes32 (__m128i v)
{
	const __m128i byte1 = _mm_set1_epi32 (0x0000FF00);
	const __m128i byte2 = _mm_set1_epi32 (0x00FF0000);
	__m128i r = _mm_or_si128 (_mm_slli_epi32 (v, 24), _mm_srli_epi32 (v, 24));
	r = _mm_or_si128 (r, _mm_and_si128 (_mm_slli_epi32 (v, 8), byte2));
	return _mm_or_si128 (r, _mm_and_si128 (_mm_srli_epi32 (v, 8), byte1));
}

// The 16- and 24-bit outputs: one source, or two mixed into two destinations
// (like the generic form, a null second destination is skipped).
// The caller has checked the block (kShortest, 4-byte boundary, equal offsets).
template <int Bits, bool BigEndian, bool Mix>
float writeVector (float* src1, float* src2, uint8* dst1, uint8* dst2, int count, float gain1, float gain2,
                   float step1, float step2, float peak, bool clear)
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

	const int head = headToBoundary (src1);
	int i = 0;
	for (; i < head; i++)
		scalar (i);

	LaneRamp lanes1 (ramp1), lanes2 (ramp2);
	__m128 peaks = _mm_set1_ps (p.p);
	auto weigh = [&] (int k) {
		__m128 y = _mm_mul_ps (_mm_load_ps (src1 + k), lanes1.next ());
		if (Mix)
			y = _mm_add_ps (y, _mm_mul_ps (_mm_load_ps (src2 + k), lanes2.next ()));
		peaks = _mm_max_ps (magnitude (y), peaks); // a NaN keeps the running peak
		return y;
	};
	const int remaining = count - i;
	int body = 0;
	if (Bits == 16)
	{
		const __m128 lo = _mm_set1_ps (-32768.f), hi = _mm_set1_ps (32767.f);
		body = remaining & ~7;
		for (const int end = i + body; i < end; i += 8)
		{
			const __m128i a = clipRoundEven (weigh (i), lo, hi);
			const __m128i b = clipRoundEven (weigh (i + 4), lo, hi);
			__m128i packed = _mm_packs_epi32 (a, b);
			if (BigEndian)
				packed = swapBytes16 (packed);
			_mm_storeu_si128 (reinterpret_cast<__m128i*> (dst1 + 2 * i), packed);
			if (Mix && dst2)
				_mm_storeu_si128 (reinterpret_cast<__m128i*> (dst2 + 2 * i), packed);
		}
	}
	else
	{
		// Little-endian: lanes 0 and 2 at 2^31 (value in the upper 24 bits), lanes 1
		// and 3 at 2^23 (value in the lower 24 bits). Big-endian swaps the roles, and
		// the byte swap of each lane brings the same layout back.
		const __m128 laneScale = BigEndian ? _mm_setr_ps (1.f, 256.f, 1.f, 256.f) : _mm_setr_ps (256.f, 1.f, 256.f, 1.f);
		const __m128 lo = BigEndian ? _mm_setr_ps (-8388608.f, -2147483648.f, -8388608.f, -2147483648.f)
		                            : _mm_setr_ps (-2147483648.f, -8388608.f, -2147483648.f, -8388608.f);
		const __m128 hi = BigEndian ? _mm_setr_ps (8388607.f, 2147483520.f, 8388607.f, 2147483520.f)
		                            : _mm_setr_ps (2147483520.f, 8388607.f, 2147483520.f, 8388607.f);
		const __m128i keep = _mm_setr_epi32 (static_cast<int> (0xFFFFFF00u), 0x00FFFFFF, static_cast<int> (0xFFFFFF00u),
		                                     0x00FFFFFF);
		const __m128i firstSix = _mm_setr_epi32 (-1, 0x0000FFFF, 0, 0);
		// Each group stores 16 bytes, 4 past its own 12: at least two samples stay for the tail.
		body = remaining > 2 ? ((remaining - 2) / 4) * 4 : 0;
		for (const int end = i + body; i < end; i += 4)
		{
			__m128i r = clipRoundEven (_mm_mul_ps (weigh (i), laneScale), lo, hi);
			if (BigEndian)
				r = swapBytes32 (r);
			r = _mm_srli_epi64 (_mm_and_si128 (r, keep), 8); // 6 bytes in each half
			r = _mm_or_si128 (_mm_and_si128 (r, firstSix), _mm_andnot_si128 (firstSix, _mm_srli_si128 (r, 2)));
			_mm_storeu_si128 (reinterpret_cast<__m128i*> (dst1 + 3 * i), r);
			if (Mix && dst2)
				_mm_storeu_si128 (reinterpret_cast<__m128i*> (dst2 + 3 * i), r);
		}
	}
	if (body > 0)
	{
		ramp1.g = lanes1.last ();
		if (Mix)
			ramp2.g = lanes2.last ();
		alignas (16) float lanePeaks[4];
		_mm_store_ps (lanePeaks, peaks);
		for (float lp : lanePeaks)
			p.see (lp);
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

// Whether the vector output code takes a block: long enough, the float source
// on a 4-byte boundary, and two sources at the same offset within 16 bytes.
inline bool vectorOutputTakes (const float* src1, const float* src2, int count)
{
	if (count < kShortest || (offset16 (src1) & 3) != 0)
		return false;
	return !src2 || offset16 (src1) == offset16 (src2);
}

} // namespace

// Stored format to float

void IntFloatConverterPIV::int16ToFloat (const void* src, float* dst, int count, float gain)
{
	if (count >= kShortest && (offset16 (dst) & 3) != 0)
		fallback->int16ToFloat (src, dst, count, gain);
	else
		int16Mono<false> (src, dst, count, gain);
}

void IntFloatConverterPIV::int16BEToFloat (const void* src, float* dst, int count, float gain)
{
	if (count >= kShortest && (offset16 (dst) & 3) != 0)
		fallback->int16BEToFloat (src, dst, count, gain);
	else
		int16Mono<true> (src, dst, count, gain);
}

// Both destinations must lie at the same offset within 16 bytes, on a 4-byte boundary.
static bool stereoDestinationsFit (const float* dstL, const float* dstR)
{
	return offset16 (dstL) == offset16 (dstR) && (offset16 (dstL) & 3) == 0;
}

void IntFloatConverterPIV::int16StereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
                                               float gainR)
{
	if (frames >= kShortest && !stereoDestinationsFit (dstL, dstR))
		fallback->int16StereoToFloat (src, dstL, dstR, frames, gainL, gainR);
	else
		int16Stereo<false> (src, dstL, dstR, frames, gainL, gainR);
}

void IntFloatConverterPIV::int16BEStereoToFloat (const void* src, float* dstL, float* dstR, int frames, float gainL,
                                                 float gainR)
{
	if (frames >= kShortest && !stereoDestinationsFit (dstL, dstR))
		fallback->int16BEStereoToFloat (src, dstL, dstR, frames, gainL, gainR);
	else
		int16Stereo<true> (src, dstL, dstR, frames, gainL, gainR);
}

void IntFloatConverterPIV::int24ToFloat (const void* src, float* dst, int count, float gain)
{
	if (count >= kShortest && (offset16 (dst) & 3) != 0)
		fallback->int24ToFloat (src, dst, count, gain);
	else
		int24Mono (src, dst, count, gain);
}

// Float to stored format

float IntFloatConverterPIV::floatToFloatClipped (float* src, void* dst, int count, bool clear, float gain,
                                                 float step, float peak)
{
	// Only the plain case of a constant unit gain without a peak, on aligned buffers.
	if (step != 0.f || gain != 1.f || peak != -1.f || offset16 (src) != 0 || offset16 (dst) != 0)
		return fallback->floatToFloatClipped (src, dst, count, clear, gain, step, peak);
	float* out = static_cast<float*> (dst);
	// max answers its second operand on a NaN and min its second too: a NaN passes unchanged.
	const __m128 lo = _mm_set1_ps (-1.f), hi = _mm_set1_ps (1.f);
	int i = 0;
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
		if (!vectorOutputTakes (src, nullptr, count)) \
			return fallback->name (src, dst, count, clear, gain, step, peak); \
		return writeVector<bits, bigEndian, false> (src, nullptr, static_cast<uint8*> (dst), nullptr, count, gain, 0.f, \
		                                            step, 0.f, peak, clear); \
	}

#define VD_PIV_MIX_OUTPUT(name, bits, bigEndian) \
	float IntFloatConverterPIV::name (float* src1, float* src2, void* dst1, void* dst2, int count, float gain1, \
	                                  float gain2, float step1, float step2, float peak, bool clear) \
	{ \
		if (!vectorOutputTakes (src1, src2, count)) \
			return fallback->name (src1, src2, dst1, dst2, count, gain1, gain2, step1, step2, peak, clear); \
		return writeVector<bits, bigEndian, true> (src1, src2, static_cast<uint8*> (dst1), static_cast<uint8*> (dst2), \
		                                           count, gain1, gain2, step1, step2, peak, clear); \
	}

VD_PIV_MONO_OUTPUT (floatToInt16, 16, false)
VD_PIV_MONO_OUTPUT (floatToInt16BE, 16, true)
VD_PIV_MIX_OUTPUT (mixToInt16, 16, false)
VD_PIV_MIX_OUTPUT (mixToInt16BE, 16, true)
VD_PIV_MONO_OUTPUT (floatToInt24, 24, false)
VD_PIV_MONO_OUTPUT (floatToInt24BE, 24, true)
VD_PIV_MIX_OUTPUT (mixToInt24, 24, false)
VD_PIV_MIX_OUTPUT (mixToInt24BE, 24, true)

#endif
