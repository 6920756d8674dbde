#include "engine/channel/kpxmixrecord.h"

#include "engine/bus/kpxoptrack.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/record/kpxtimebuffer.h"
#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/staticaudioprimitives.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// Four lanes at a time in the compiler's vector types (any processor): each
// lane's product and sum are the scalar ones, and the largest magnitude is
// the same whatever the order (a NaN never enters it), so the results are
// the scalar loop's bit for bit.
typedef float Lanes __attribute__ ((vector_size (16)));
typedef int32 Masks __attribute__ ((vector_size (16)));

inline Lanes load (const float* at)
{
	Lanes v;
	std::memcpy (&v, at, sizeof v);
	return v;
}

inline void store (float* at, Lanes v)
{
	std::memcpy (at, &v, sizeof v);
}

inline Lanes magnitude (Lanes v)
{
	return reinterpret_cast<Lanes> (reinterpret_cast<Masks> (v) & 0x7FFFFFFF);
}

/** The larger of each lane; a NaN in a never wins. */
inline Lanes larger (Lanes a, Lanes peak)
{
	return a > peak ? a : peak;
}

inline float largest (Lanes lanes, float peak)
{
	for (int32 k = 0; k < 4; k++)
		peak = lanes[k] > peak ? lanes[k] : peak;
	return peak;
}

/** The largest magnitude of the samples and the peak given, a NaN never
 * counting: what the splitters' peak kernel gives. */
inline float peakOf (const float* x, int32 frames, float peak)
{
	Lanes lanes {};
	int32 i = 0;
	for (; i + 4 <= frames; i += 4)
		lanes = larger (magnitude (load (x + i)), lanes);
	peak = largest (lanes, peak);
	for (; i < frames; i++)
	{
		const float a = std::fabs (x[i]);
		peak = a > peak ? a : peak;
	}
	return peak;
}

/** What a mix pass peaks: nothing, the products that go in, or the samples
 * read (the input's peak, taken in the same pass). */
enum MixPeaks : int32
{
	kNoPeaks,
	kProductPeaks,
	kInputPeaks
};

/** out = x * gain (written) or out += x * gain (added), the peak kPeaks
 * names raised: the fader's product of each sample rounded on its own,
 * then the bus's sum, as the walk and the bus round them (no fused
 * multiply-add: the product is a statement of its own). At unity the
 * samples themselves, as the lean pass copies them. Panned, the panner's
 * product of that (times pan) is what goes in, rounded on its own as the
 * panner's settled block rounds it. */
template <bool kScaled, bool kPanned, bool kFirst, int32 kPeaks>
inline float mixSpan (const float* x, float* out, int32 frames, float gain, float pan, float peak)
{
	const Lanes g = {gain, gain, gain, gain};
	const Lanes p = {pan, pan, pan, pan};
	Lanes lanes {};
	int32 i = 0;
	for (; i + 4 <= frames; i += 4)
	{
		const Lanes in = load (x + i);
		Lanes v = in;
		if constexpr (kScaled)
			v = v * g;
		if constexpr (kPanned)
			v = v * p;
		if constexpr (kPeaks == kProductPeaks)
			lanes = larger (magnitude (v), lanes);
		else if constexpr (kPeaks == kInputPeaks)
			lanes = larger (magnitude (in), lanes);
		if constexpr (kFirst)
			store (out + i, v);
		else
		{
			const Lanes sum = load (out + i) + v;
			store (out + i, sum);
		}
	}
	if constexpr (kPeaks != kNoPeaks)
		peak = largest (lanes, peak);
	for (; i < frames; i++)
	{
		const float faded = kScaled ? x[i] * gain : x[i];
		const float v = kPanned ? faded * pan : faded;
		if constexpr (kPeaks != kNoPeaks)
		{
			const float a = std::fabs (kPeaks == kInputPeaks ? x[i] : v);
			peak = a > peak ? a : peak;
		}
		if constexpr (kFirst)
			out[i] = v;
		else
			out[i] = out[i] + v;
	}
	return peak;
}

#if defined(__x86_64__)
/** Whether the processor runs the eight-lane mix pass (AVX2): asked once,
 * when the library loads. */
const bool sWideLanes = [] {
	__builtin_cpu_init ();
	return __builtin_cpu_supports ("avx2") != 0;
}();

/** mixSpan eight lanes at a time (AVX2, no fused multiply-add), the frames
 * after the last eight by mixSpan: each lane's products and sum are the
 * scalar ones and the largest magnitude the same in any order (a NaN never
 * enters it), so the results are mixSpan's bit for bit at half its
 * instructions. */
template <bool kScaled, bool kPanned, bool kFirst, int32 kPeaks>
[[gnu::target ("avx2")]] float mixSpanWide (const float* x, float* out, int32 frames, float gain, float pan,
                                            float peak)
{
	const __m256 g = _mm256_set1_ps (gain);
	const __m256 p = _mm256_set1_ps (pan);
	const __m256 magnitudes = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FFFFFFF));
	__m256 lanes = _mm256_setzero_ps ();
	int32 i = 0;
	for (; i + 8 <= frames; i += 8)
	{
		const __m256 in = _mm256_loadu_ps (x + i);
		__m256 v = in;
		if constexpr (kScaled)
			v = _mm256_mul_ps (v, g);
		if constexpr (kPanned)
			v = _mm256_mul_ps (v, p);
		// max (a, b) is a > b ? a : b, as larger: a NaN in a never wins.
		if constexpr (kPeaks == kProductPeaks)
			lanes = _mm256_max_ps (_mm256_and_ps (v, magnitudes), lanes);
		else if constexpr (kPeaks == kInputPeaks)
			lanes = _mm256_max_ps (_mm256_and_ps (in, magnitudes), lanes);
		if constexpr (kFirst)
			_mm256_storeu_ps (out + i, v);
		else
			_mm256_storeu_ps (out + i, _mm256_add_ps (_mm256_loadu_ps (out + i), v));
	}
	if constexpr (kPeaks != kNoPeaks)
	{
		// The lanes hold no NaN: the larger of the halves, then of the four.
		const __m128 halves = _mm_max_ps (_mm256_castps256_ps128 (lanes), _mm256_extractf128_ps (lanes, 1));
		alignas (16) float held[4];
		_mm_store_ps (held, halves);
		for (int32 k = 0; k < 4; k++)
			peak = held[k] > peak ? held[k] : peak;
	}
	if (i == frames)
		return peak;
	return mixSpan<kScaled, kPanned, kFirst, kPeaks> (x + i, out + i, frames - i, gain, pan, peak);
}
#endif

/** Eight lanes in the compiler's vector types: one AVX register where
 * the function is built for it, two of four lanes elsewhere. */
typedef float Lanes8 __attribute__ ((vector_size (32)));
typedef int32 Masks8 __attribute__ ((vector_size (32)));

/** A group's pass over one bus channel: for each frame, the records'
 * samples (times each gain with kScaled, then with kPanned times each
 * record's panner gain pan[r]) added to the sum in the records' order, each
 * product a statement of its own (with kFirst the first record's written,
 * no earlier sender having written the channel); but panned (whose peaks
 * the pass took before), peak[r] raised by the largest magnitude of record
 * r's samples (a NaN never wins). What each record's mixSpan with its
 * input's peak (panned: with no peak) gives in turn, bit for bit, with the
 * sum read and written once a frame for the group. */
template <int32 G, bool kScaled, bool kFirst, bool kPanned>
[[gnu::always_inline]] inline void groupSpanLanes (const float* const* x, const float* gain, const float* pan,
                                                   float* out, int32 frames, float* peak)
{
	Lanes8 g[G];
	Lanes8 p[G];
	Lanes8 lanes[G];
	for (int32 r = 0; r < G; r++)
	{
		g[r] = Lanes8 {} + (kScaled ? gain[r] : 1.f);
		p[r] = Lanes8 {} + (kPanned ? pan[r] : 1.f);
		lanes[r] = Lanes8 {};
	}
	// kRun sums of eight frames at a time: each frame's adds follow one
	// another record after record, so the sums are kRun chains of adds
	// side by side rather than one.
	constexpr int32 kRun = 4;
	int32 i = 0;
	for (; i + kRun * 8 <= frames; i += kRun * 8)
	{
		Lanes8 sum[kRun];
		if constexpr (!kFirst)
			std::memcpy (sum, out + i, sizeof sum);
		for (int32 r = 0; r < G; r++)
		{
			Lanes8 in[kRun];
			std::memcpy (in, x[r] + i, sizeof in);
			for (int32 k = 0; k < kRun; k++)
			{
				if constexpr (!kPanned)
				{
					const Lanes8 a = reinterpret_cast<Lanes8> (reinterpret_cast<Masks8> (in[k]) & 0x7FFFFFFF);
					lanes[r] = a > lanes[r] ? a : lanes[r];
				}
				Lanes8 v = in[k];
				if constexpr (kScaled)
					v = in[k] * g[r];
				if constexpr (kPanned)
					v = v * p[r];
				if (kFirst && r == 0)
					sum[k] = v;
				else
					sum[k] = sum[k] + v;
			}
		}
		std::memcpy (out + i, sum, sizeof sum);
	}
	for (; i + 8 <= frames; i += 8)
	{
		Lanes8 sum {}; // the first record sets it; GCC at -O1 (the thread sanitizer build) cannot tell
		if constexpr (!kFirst)
			std::memcpy (&sum, out + i, sizeof sum);
		for (int32 r = 0; r < G; r++)
		{
			Lanes8 in;
			std::memcpy (&in, x[r] + i, sizeof in);
			if constexpr (!kPanned)
			{
				const Lanes8 a = reinterpret_cast<Lanes8> (reinterpret_cast<Masks8> (in) & 0x7FFFFFFF);
				lanes[r] = a > lanes[r] ? a : lanes[r];
			}
			Lanes8 v = in;
			if constexpr (kScaled)
				v = in * g[r];
			if constexpr (kPanned)
				v = v * p[r];
			if (kFirst && r == 0)
				sum = v;
			else
				sum = sum + v;
		}
		std::memcpy (out + i, &sum, sizeof sum);
	}
	// The lanes hold no NaN: the larger of the halves, then of the four.
	for (int32 r = 0; r < G && !kPanned; r++)
	{
		Lanes halves[2];
		std::memcpy (halves, &lanes[r], sizeof halves);
		peak[r] = largest (larger (halves[0], halves[1]), peak[r]);
	}
	for (; i < frames; i++)
	{
		float sum = kFirst ? 0.f : out[i];
		for (int32 r = 0; r < G; r++)
		{
			const float faded = kScaled ? x[r][i] * gain[r] : x[r][i];
			const float v = kPanned ? faded * pan[r] : faded;
			if constexpr (!kPanned)
			{
				const float a = std::fabs (x[r][i]);
				peak[r] = a > peak[r] ? a : peak[r];
			}
			sum = kFirst && r == 0 ? v : sum + v;
		}
		out[i] = sum;
	}
}

template <int32 G, bool kScaled, bool kFirst, bool kPanned>
void groupSpanPlain (const float* const* x, const float* gain, const float* pan, float* out, int32 frames, float* peak)
{
	groupSpanLanes<G, kScaled, kFirst, kPanned> (x, gain, pan, out, frames, peak);
}

#if defined(__x86_64__)
template <int32 G, bool kScaled, bool kFirst, bool kPanned>
[[gnu::target ("avx2")]] void groupSpanWide (const float* const* x, const float* gain, const float* pan, float* out,
                                              int32 frames, float* peak)
{
	groupSpanLanes<G, kScaled, kFirst, kPanned> (x, gain, pan, out, frames, peak);
}
#endif

/** groupSpanLanes, in AVX registers where the processor has them. */
template <int32 G, bool kScaled, bool kFirst, bool kPanned>
void groupSpan (const float* const* x, const float* gain, const float* pan, float* out, int32 frames, float* peak)
{
#if defined(__x86_64__)
	if (sWideLanes)
		return groupSpanWide<G, kScaled, kFirst, kPanned> (x, gain, pan, out, frames, peak);
#endif
	groupSpanPlain<G, kScaled, kFirst, kPanned> (x, gain, pan, out, frames, peak);
}

/** The most records a group mixes in one pass over the frames. */
constexpr int32 kGroupRecords = 8;
/** The longest blocks the steady pass reads a group of side by side before
 * it looks at their samples. */
constexpr int32 kSideBySideFrames = 128;

/** groupSpan for each size of a group, 1 to kGroupRecords. */
typedef void (*GroupSpan) (const float* const* x, const float* gain, const float* pan, float* out, int32 frames,
                           float* peak);
template <bool kScaled, bool kFirst, bool kPanned, int32... kSizes>
constexpr std::array<GroupSpan, sizeof...(kSizes)> groupSpans (std::integer_sequence<int32, kSizes...>)
{
	return {&groupSpan<kSizes + 1, kScaled, kFirst, kPanned>...};
}

/** groupSpans by the scaling and the first write, panned or not. */
template <bool kPanned>
constexpr std::array<std::array<std::array<GroupSpan, kGroupRecords>, 2>, 2> groupSpanTable ()
{
	constexpr auto sizes = std::make_integer_sequence<int32, kGroupRecords> {};
	return {{{groupSpans<false, false, kPanned> (sizes), groupSpans<false, true, kPanned> (sizes)},
	         {groupSpans<true, false, kPanned> (sizes), groupSpans<true, true, kPanned> (sizes)}}};
}

/** groupSpan for g records (1 to kGroupRecords), scaled or not, the first
 * written or added, through the panners' gains pan (one a record) or not
 * (pan null). */
inline void groupSpanOf (int32 g, bool scaled, bool first, const float* const* x, const float* gain, const float* pan,
                         float* out, int32 frames, float* peak)
{
	static constexpr auto kSpans = groupSpanTable<false> ();
	static constexpr auto kPannedSpans = groupSpanTable<true> ();
	(pan ? kPannedSpans : kSpans)[scaled ? 1 : 0][first ? 1 : 0][size_t (g - 1)](x, gain, pan, out, frames, peak);
}

/** mixSpan, eight lanes at a time where the processor has them. */
template <bool kScaled, bool kPanned, bool kFirst, int32 kPeaks>
inline float mixSpanLanes (const float* x, float* out, int32 frames, float gain, float pan, float peak)
{
#if defined(__x86_64__)
	if (sWideLanes)
		return mixSpanWide<kScaled, kPanned, kFirst, kPeaks> (x, out, frames, gain, pan, peak);
#endif
	return mixSpan<kScaled, kPanned, kFirst, kPeaks> (x, out, frames, gain, pan, peak);
}

/** mixSpan over both spans of channel c of a block. */
template <bool kScaled, bool kPanned, int32 kPeaks>
inline float mixSpans (const KPXTimeBuffer::BlockSpans& spans, int32 c, float* out, bool first, float gain, float pan,
                       float peak)
{
	if (first)
	{
		peak = mixSpanLanes<kScaled, kPanned, true, kPeaks> (spans.first[c], out, spans.firstFrames, gain, pan, peak);
		if (spans.restFrames == 0)
			return peak;
		return mixSpanLanes<kScaled, kPanned, true, kPeaks> (spans.rest[c], out + spans.firstFrames, spans.restFrames,
		                                                     gain, pan, peak);
	}
	peak = mixSpanLanes<kScaled, kPanned, false, kPeaks> (spans.first[c], out, spans.firstFrames, gain, pan, peak);
	if (spans.restFrames == 0)
		return peak; // the block does not cross the ring's end (most do not)
	return mixSpanLanes<kScaled, kPanned, false, kPeaks> (spans.rest[c], out + spans.firstFrames, spans.restFrames,
	                                                      gain, pan, peak);
}

/** mixSpans with the scaling and panning chosen at run time. */
template <int32 kPeaks>
inline float mixChannelPeaking (const KPXTimeBuffer::BlockSpans& spans, int32 c, float* out, bool first, bool scaled,
                                const float* pan, float gain, float peak)
{
	const float p = pan ? *pan : 1.f;
	if (pan)
		return scaled ? mixSpans<true, true, kPeaks> (spans, c, out, first, gain, p, peak)
		              : mixSpans<false, true, kPeaks> (spans, c, out, first, gain, p, peak);
	return scaled ? mixSpans<true, false, kPeaks> (spans, c, out, first, gain, p, peak)
	              : mixSpans<false, false, kPeaks> (spans, c, out, first, gain, p, peak);
}

/** mixChannelPeaking with the peak chosen at run time. */
inline float mixChannel (const KPXTimeBuffer::BlockSpans& spans, int32 c, float* out, bool first, bool scaled,
                         const float* pan, float gain, int32 peaks, float peak)
{
	if (peaks == kProductPeaks)
		return mixChannelPeaking<kProductPeaks> (spans, c, out, first, scaled, pan, gain, peak);
	if (peaks == kInputPeaks)
		return mixChannelPeaking<kInputPeaks> (spans, c, out, first, scaled, nullptr, gain, peak);
	return mixChannelPeaking<kNoPeaks> (spans, c, out, first, scaled, pan, gain, peak);
}

/** endsPlainly's look at a block known finite (no infinity, no
 * non-number): its last sample of channel 0 no denormal. */
[[gnu::always_inline]] inline bool endsNormally (const KPXTimeBuffer::BlockSpans& spans)
{
	const float last =
	    spans.restFrames > 0 ? spans.rest[0][spans.restFrames - 1] : spans.first[0][spans.firstFrames - 1];
	uint32 bits = 0;
	std::memcpy (&bits, &last, sizeof bits);
	return (bits & 0x7F800000u) != 0 || (bits & 0x7FFFFFFFu) == 0;
}

/** The largest magnitude of the samples and the peak given (peakOf), and
 * in finite whether every sample so far is a number and finite (the
 * panner's device clears a block that is not): one pass for both. */
inline float peakAndFiniteOf (const float* x, int32 frames, float peak, bool& finite)
{
	Lanes lanes {};
	Masks special {};
	const Masks exponent = {0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000};
	int32 i = 0;
	for (; i + 4 <= frames; i += 4)
	{
		const Lanes v = load (x + i);
		special |= (reinterpret_cast<Masks> (v) & exponent) == exponent;
		lanes = larger (magnitude (v), lanes);
	}
	peak = largest (lanes, peak);
	bool number = (special[0] | special[1] | special[2] | special[3]) == 0;
	for (; i < frames; i++)
	{
		uint32 bits;
		std::memcpy (&bits, x + i, sizeof bits);
		number = number && (bits & 0x7F800000u) != 0x7F800000u;
		const float a = std::fabs (x[i]);
		peak = a > peak ? a : peak;
	}
	finite = finite && number;
	return peak;
}

#if defined(__x86_64__)
/** peakAndFiniteOf in AVX2 registers: the largest of the magnitudes' bits
 * as integers (which order non-negative floats as the floats order, and put
 * every non-number above the infinity), eight lanes at a time. Where that
 * names a non-number (which never counts in the peak) the samples are
 * peaked again peakAndFiniteOf's way; else the peak is that magnitude and
 * the block finite where it lies below the infinity: peakAndFiniteOf's
 * results bit for bit at a third of its instructions. */
[[gnu::target ("avx2"), gnu::always_inline]] inline float peakAndFiniteLanes (const float* x, int32 frames, float peak,
                                                                              bool& finite)
{
	const __m256i magnitudes = _mm256_set1_epi32 (0x7FFFFFFF);
	const auto* lines = reinterpret_cast<const __m256i*> (x);
	// Four vectors side by side, 32 frames a step (a block of 64 in two).
	__m256i tops[4] = {_mm256_setzero_si256 (), _mm256_setzero_si256 (), _mm256_setzero_si256 (),
	                   _mm256_setzero_si256 ()};
	int32 i = 0;
	for (; i + 32 <= frames; i += 32)
		for (int32 k = 0; k < 4; k++)
			tops[k] = _mm256_max_epu32 (tops[k], _mm256_and_si256 (_mm256_loadu_si256 (lines + i / 8 + k), magnitudes));
	__m256i top = _mm256_max_epu32 (_mm256_max_epu32 (tops[0], tops[1]), _mm256_max_epu32 (tops[2], tops[3]));
	for (; i + 8 <= frames; i += 8)
		top = _mm256_max_epu32 (top, _mm256_and_si256 (_mm256_loadu_si256 (lines + i / 8), magnitudes));
	const __m128i halves = _mm_max_epu32 (_mm256_castsi256_si128 (top), _mm256_extracti128_si256 (top, 1));
	const __m128i pairs = _mm_max_epu32 (halves, _mm_shuffle_epi32 (halves, 0x4E));
	uint32 most = uint32 (_mm_cvtsi128_si32 (_mm_max_epu32 (pairs, _mm_shuffle_epi32 (pairs, 0xB1))));
	for (; i < frames; i++)
	{
		uint32 bits;
		std::memcpy (&bits, x + i, sizeof bits);
		bits &= 0x7FFFFFFFu;
		most = bits > most ? bits : most;
	}
	if (most > 0x7F800000u)
		return peakAndFiniteOf (x, frames, peak, finite);
	float largest;
	std::memcpy (&largest, &most, sizeof largest);
	finite = finite && most < 0x7F800000u;
	return largest > peak ? largest : peak;
}

[[gnu::target ("avx2")]] float peakAndFiniteWide (const float* x, int32 frames, float peak, bool& finite)
{
	return peakAndFiniteLanes (x, frames, peak, finite);
}

/** The largest of 64 samples' magnitudes' bits (eight vectors in one tree
 * of maxima: integers' maxima in any order are the loop's largest, every
 * non-number above the infinity), and the last sample's in last. */
[[gnu::target ("avx2"), gnu::always_inline]] inline uint32 mostOf64 (const float* x, uint32& last)
{
	const __m256i magnitudes = _mm256_set1_epi32 (0x7FFFFFFF);
	const auto* lines = reinterpret_cast<const __m256i*> (x);
	__m256i v[8];
	for (int32 i = 0; i < 8; i++)
		v[i] = _mm256_and_si256 (_mm256_loadu_si256 (lines + i), magnitudes);
	const __m256i top =
	    _mm256_max_epu32 (_mm256_max_epu32 (_mm256_max_epu32 (v[0], v[1]), _mm256_max_epu32 (v[2], v[3])),
	                      _mm256_max_epu32 (_mm256_max_epu32 (v[4], v[5]), _mm256_max_epu32 (v[6], v[7])));
	const __m128i halves = _mm_max_epu32 (_mm256_castsi256_si128 (top), _mm256_extracti128_si256 (top, 1));
	const __m128i pairs = _mm_max_epu32 (halves, _mm_shuffle_epi32 (halves, 0x4E));
	last = uint32 (_mm256_extract_epi32 (v[7], 7));
	return uint32 (_mm_cvtsi128_si32 (_mm_max_epu32 (pairs, _mm_shuffle_epi32 (pairs, 0xB1))));
}

/** peakAndFinite of channel 0 of count blocks (each its first frames,
 * then its rest from that peak), from 0, and in plain whether each block
 * is finite and ends plainly (endsNormally): one call for a group of
 * blocks rather than two a block. */
[[gnu::target ("avx2")]] void peaksAndFiniteWide (const KPXTimeBuffer::BlockSpans* spans, int32 count, float* peaks,
                                                  bool* plain)
{
	for (int32 k = 0; k < count; k++)
	{
		const KPXTimeBuffer::BlockSpans& block = spans[k];
		if (block.firstFrames == 64 && block.restFrames == 0)
		{
			// A block of 64 frames in one span (most often): its eight
			// vectors' magnitudes' bits in one tree of maxima, the largest
			// the same as peakAndFiniteLanes finds (integers' maxima in any
			// order), then its checks (the last sample's magnitude is the
			// last lane's: no denormal there, endsNormally's look).
			uint32 last = 0;
			const uint32 most = mostOf64 (block.first[0], last);
			if (most <= 0x7F800000u)
			{
				float largest;
				std::memcpy (&largest, &most, sizeof largest);
				peaks[k] = largest > 0.f ? largest : 0.f;
				plain[k] = most < 0x7F800000u && ((last & 0x7F800000u) != 0 || last == 0);
				continue;
			}
		}
		bool number = true;
		float peak = peakAndFiniteWide (block.first[0], block.firstFrames, 0.f, number);
		if (block.restFrames != 0)
			peak = peakAndFiniteWide (block.rest[0], block.restFrames, peak, number);
		peaks[k] = peak;
		plain[k] = number && endsNormally (block);
	}
}
#endif

#if defined(__x86_64__)
/** Two finite blocks added onto two sums (each sum[f] + from[f], as the
 * bus's addScaled at gain 1 adds them: a finite sample times 1 is itself),
 * eight lanes at a time. */
[[gnu::target ("avx2")]] void addPairWide (const float* from0, const float* from1, float* sum0, float* sum1,
                                           int32 frames)
{
	int32 i = 0;
	for (; i + 8 <= frames; i += 8)
	{
		_mm256_storeu_ps (sum0 + i, _mm256_add_ps (_mm256_loadu_ps (sum0 + i), _mm256_loadu_ps (from0 + i)));
		_mm256_storeu_ps (sum1 + i, _mm256_add_ps (_mm256_loadu_ps (sum1 + i), _mm256_loadu_ps (from1 + i)));
	}
	for (; i < frames; i++)
	{
		sum0[i] = sum0[i] + from0[i];
		sum1[i] = sum1[i] + from1[i];
	}
}
#endif

#if defined(__x86_64__)
/** peaksIfFinite's look at two blocks of 64 frames: each channel's
 * largest magnitude by its bits (mostOf64, peaksAndFiniteWide's way);
 * false where one of them is no finite number (the block is then the
 * generic chain's, whose peaks are its own). */
[[gnu::target ("avx2")]] bool peakPairWide (const float* const* from, float* peaks)
{
	uint32 last = 0;
	const uint32 most[2] = {mostOf64 (from[0], last), mostOf64 (from[1], last)};
	if (most[0] >= 0x7F800000u || most[1] >= 0x7F800000u)
		return false;
	std::memcpy (&peaks[0], &most[0], sizeof (float));
	std::memcpy (&peaks[1], &most[1], sizeof (float));
	return true;
}
#endif

/** addPairWide, eight lanes at a time where the processor has them. */
inline void addPair (const float* from0, const float* from1, float* sum0, float* sum1, int32 frames)
{
#if defined(__x86_64__)
	if (sWideLanes)
	{
		addPairWide (from0, from1, sum0, sum1, frames);
		return;
	}
#endif
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	primitives->addScaled (frames, from0, sum0, 1.f);
	primitives->addScaled (frames, from1, sum1, 1.f);
}

/** peakAndFiniteOf, eight lanes at a time where the processor has them. */
inline float peakAndFinite (const float* x, int32 frames, float peak, bool& finite)
{
	if (frames == 0)
		return peak; // the rest of a block that does not cross the ring's end
#if defined(__x86_64__)
	if (sWideLanes)
		return peakAndFiniteWide (x, frames, peak, finite);
#endif
	return peakAndFiniteOf (x, frames, peak, finite);
}

/** peakAndFinite of channel 0 of count blocks, each its first frames and
 * then its rest from that peak (0 before them), the same bits as the two
 * calls a block; in plain whether each block is finite (found on its
 * own) and ends plainly (endsNormally). */
inline void peaksAndFinite (const KPXTimeBuffer::BlockSpans* spans, int32 count, float* peaks, bool* plain)
{
#if defined(__x86_64__)
	if (sWideLanes)
	{
		peaksAndFiniteWide (spans, count, peaks, plain);
		return;
	}
#endif
	for (int32 k = 0; k < count; k++)
	{
		bool number = true;
		peaks[k] = peakAndFinite (spans[k].rest[0], spans[k].restFrames,
		                          peakAndFinite (spans[k].first[0], spans[k].firstFrames, 0.f, number), number);
		plain[k] = number && endsNormally (spans[k]);
	}
}

/** Whether one of the first samples of a channel's block is above the
 * channel's silence threshold: the block is then a signal whatever its
 * peak, which its mix pass can take. */
[[gnu::always_inline]] inline bool signalAhead (const KPXTimeBuffer::BlockSpans& spans, int32 channels)
{
	constexpr int32 kLook = 8;
	const int32 look = spans.firstFrames < kLook ? spans.firstFrames : kLook;
	if (look == kLook)
	{
		// The eight samples of each channel in two vectors of four: a lane
		// is above the threshold where its magnitude is (never a NaN's).
		const Lanes threshold = Lanes {} + KpxProcessChannel::kSilenceThreshold;
		for (int32 c = 0; c < channels; c++)
		{
			const Masks above =
			    (magnitude (load (spans.first[c])) > threshold) | (magnitude (load (spans.first[c] + 4)) > threshold);
			if ((above[0] | above[1] | above[2] | above[3]) != 0)
				return true;
		}
		return false;
	}
	for (int32 c = 0; c < channels; c++)
		for (int32 i = 0; i < look; i++)
			if (std::fabs (spans.first[c][i]) > KpxProcessChannel::kSilenceThreshold)
				return true;
	return false;
}

/** The larger magnitude of the two (a non-number's bits lie above every
 * number's, so a non-number is the larger). */
[[gnu::always_inline]] inline float largerMagnitude (const float pair[2])
{
	uint32 a = 0, b = 0;
	std::memcpy (&a, &pair[0], sizeof a);
	std::memcpy (&b, &pair[1], sizeof b);
	a &= 0x7FFFFFFFu;
	b &= 0x7FFFFFFFu;
	const uint32 most = a > b ? a : b;
	float larger = 0.f;
	std::memcpy (&larger, &most, sizeof larger);
	return larger;
}

/** A cleared channel's block into a sum: zeros written, or added (the
 * sum's own rounding: a -0 becomes +0). */
inline void addZeros (float* out, int32 frames, bool first)
{
	for (int32 i = 0; i < frames; i++)
		out[i] = first ? 0.f : out[i] + 0.f;
}

/** zero (+0 or -0) into every frame. */
inline void fillZeros (float* out, int32 frames, float zero)
{
	if (!std::signbit (zero))
	{
		std::memset (out, 0, size_t (frames) * sizeof (float));
		return;
	}
	for (int32 i = 0; i < frames; i++)
		out[i] = zero;
}

/** The products' peak alone, for a channel that feeds no bus channel. */
inline float scaledPeakOf (const float* x, int32 frames, float gain, float peak)
{
	for (int32 i = 0; i < frames; i++)
	{
		const float a = std::fabs (x[i] * gain);
		peak = a > peak ? a : peak;
	}
	return peak;
}

} // namespace

// The record's six lines (the bus fetches them ahead, a sender's block
// reads its first four and, on a frames lease, the second and the sixth
// more; a block on the silence lease at unity its first two, through a
// panner the third too, which the bus then fetches alone), and the pass
// line (a block of the bus's pass reads the first line and that one; the
// steady pass's block the first alone, at unity), then the handed form's
// line (read by a handed block alone: the other forms never touch it).
static_assert (sizeof (KpxMixRecord) <= 8 * 64, "a mix record keeps to eight cache lines");
static_assert (sizeof (KpxMixRecord::PassSlot) <= 3 * 64, "a pass slot keeps to three cache lines");
// A steady panned block reads the slot's first two lines alone.
static_assert (offsetof (KpxMixPassSlot, serial) < 64 && offsetof (KpxMixPassSlot, meterTakes) < 64,
               "the counts a steady block compares on the slot's first line");
static_assert (offsetof (KpxMixPassSlot, buffer) == 64 && offsetof (KpxMixPassSlot, peaks) + 2 * sizeof (void*) <= 128,
               "the buffer to the first two peaks on the slot's second line");

uint32 KpxMixRecord::countHandOvers ()
{
	// Each count moves right after what it covers was written (the track's
	// word, the buffer's count, the operator's count), so a block that reads
	// the sum unchanged since it last read those finds them unchanged: a sum
	// of counts that only grow moves whenever one of them does.
	return KpxOpTrack::countSwitchChanges () + KPXTimeBuffer::countEveryRemap () +
	       KpxOpEffect::countEverySettledChange ();
}

namespace {
/** How far a lease's start lags the blocks before it follows them. */
constexpr int64 kFollowFrames = 1024;
std::atomic<bool> sSilenceLeases {true};
std::atomic<bool> sFramesLeases {true};
std::atomic<bool> sBusPasses {true};
std::atomic<bool> sSteadyPasses {true};
std::atomic<int64> sSteadyBlocks {0};
std::atomic<bool> sSilentPasses {true};
std::atomic<int64> sSilentPassBlocks {0};
} // namespace

void KpxMixRecord::setSilentPasses (bool on)
{
	sSilentPasses.store (on, std::memory_order_relaxed);
}

bool KpxMixRecord::isSilentPasses ()
{
	return sSilentPasses.load (std::memory_order_relaxed);
}

int64 KpxMixRecord::countSilentPassBlocks ()
{
	return sSilentPassBlocks.load (std::memory_order_relaxed);
}

void KpxMixRecord::setSteadyPasses (bool on)
{
	sSteadyPasses.store (on, std::memory_order_relaxed);
}

bool KpxMixRecord::isSteadyPasses ()
{
	return sSteadyPasses.load (std::memory_order_relaxed);
}

int64 KpxMixRecord::countSteadyBlocks ()
{
	return sSteadyBlocks.load (std::memory_order_relaxed);
}

void KpxMixRecord::setBusPasses (bool on)
{
	sBusPasses.store (on, std::memory_order_relaxed);
}

bool KpxMixRecord::isBusPasses ()
{
	return sBusPasses.load (std::memory_order_relaxed);
}

void KpxMixRecord::setFramesLeases (bool on)
{
	sFramesLeases.store (on, std::memory_order_relaxed);
}

bool KpxMixRecord::isFramesLeases ()
{
	return sFramesLeases.load (std::memory_order_relaxed);
}

void KpxMixRecord::setSilenceLeases (bool on)
{
	sSilenceLeases.store (on, std::memory_order_relaxed);
}

bool KpxMixRecord::isSilenceLeases ()
{
	return sSilenceLeases.load (std::memory_order_relaxed);
}

struct KpxMixRecord::Pass
{
	KPXTimeBuffer* buffer;
	const KPXTimeBuffer::BlockSpans& spans;
};

bool KpxMixRecord::runCompact (uint32 epoch, int64 position)
{
	// The handed form, armed under this epoch with the last handed block
	// mixed: the channel's block from here (runHandedStep: its source
	// plays, the block handed to the bus or the rest of the channel's
	// block run); where that refuses, the channel's units run the block,
	// permitted to hand it over. Else the form ends. No allocation, no
	// lock, no system call.
	if (handedArmed)
	{
		if (epoch == handedEpoch && handedDue < 0)
		{
			handedAt = position;
			if (channel.runHandedStep (position))
			{
				if (!channel.tookHandedBlock ())
					noteUnitsRan (epoch);
				return true;
			}
			channel.handedPermit = true;
		}
		else
			disarmHanded ();
		return false;
	}
	// A block noted before and never mixed (no bus ran it): the channel's
	// own way from here.
	if (!compactArmed || epoch != dueEpoch || due >= 0)
	{
		disarm ();
		return false;
	}
	due = position;
	return true;
}

void KpxMixRecord::noteUnitsRan (uint32 epoch)
{
	disarm ();
	// A block handed over keeps the form (armed under this epoch: the
	// step permitted it so).
	if (handedArmed && channel.tookHandedBlock ())
		return;
	disarmHanded ();
	if (channel.tookMixForm ())
	{
		compactArmed = arm (epoch);
		if (!compactArmed && channel.mixResting)
			handedArmed = armHanded (epoch);
	}
}

bool KpxMixRecord::lookHanded (const float* const* from, int32 frames, float threshold, float* peaks)
{
	// A finite block's signal is its peak above the threshold (the
	// silence look's: a magnitude above it somewhere).
	return peaksIfFinite (from, 2, frames, peaks) && (peaks[0] > threshold || peaks[1] > threshold);
}

bool KpxMixRecord::peaksIfFinite (const float* const* from, int32 channels, int32 frames, float* peaks)
{
	// One pass a channel for the peak and finiteness (peakAndFinite, the
	// resting records' look).
#if defined(__x86_64__)
	if (sWideLanes && frames == 64 && channels == 2)
		return peakPairWide (from, peaks);
#endif
	bool finite = true;
	for (int32 c = 0; c < channels; c++)
		peaks[c] = peakAndFinite (from[c], frames, 0.f, finite);
	return finite;
}

bool KpxMixRecord::mixHanded (float* const* outputs, int32* counts, int32 channels, int32 frames)
{
	// The queue's block's way (KpxOpBus::mixSendersInOrder), the routes in
	// the bus channels' order as its table lists them.
	handedDue = -1;
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 r = 0; r < handedRoutes; r++)
	{
		const int32 b = handedRouteTo[r];
		const bool first = counts[b]++ == 0;
		if (b >= channels)
			continue;
		const float* from = handedFrom[handedRouteFrom[r]];
		// The usual pair: both channels added onto bus channels earlier
		// senders wrote, in one loop.
		if (!first && r + 1 < handedRoutes && handedRouteTo[r + 1] < channels && counts[handedRouteTo[r + 1]] > 0)
		{
			const int32 next = handedRouteTo[r + 1];
			counts[next]++;
			addPair (from, handedFrom[handedRouteFrom[r + 1]], outputs[b], outputs[next], frames);
			r++;
			continue;
		}
		if (first)
			primitives->copySamples (frames, from, outputs[b]);
		else
			primitives->addScaled (frames, from, outputs[b], 1.f);
	}
	return handedRoutes > 0;
}

bool KpxMixRecord::armHanded (uint32 epoch)
{
	// The resting block just ran (tookMixForm, mixResting) and arm found
	// no time buffer to read: the channel's source is the bus the input
	// splitter reads, two channels into two, the panner resting between
	// and the bus one that mixes records. Audio thread.
	KpxOpTrack* const source = FCast<KpxOpTrack> (channel.source);
	KpxOpBus* const played = channel.sourceBus;
	IAudioPlaybackStream* const stream = source ? source->getPlaybackStream () : nullptr;
	KpxOpChannelVuSplitter* const input = channel.inputSplitter;
	KpxOpChannelVuSplitter* const output = channel.outputSplitter;
	KpxOpOutputSplitterPatcher* const main = channel.mainOutputPatcher;
	if (!source || !stream || stream->getDirectBuffer (source->getOutputChannels ()) || !played || !main ||
	    !channel.mixUnity || played->getOutputChannels () != 2 || input->getInputChannels () != 2 ||
	    output->getInputChannels () != 2 || !input->getChannelInput (1) || input->getChannelInput (2))
		return false;
	float* const* outs = played->getOutputs (0);
	if (!outs || outs[0] != input->getChannelInput (0) || outs[1] != input->getChannelInput (1))
		return false;
	auto* const rest = FCast<KpxOpEffect> (main->getInsert ());
	KpxOpBus* const target = main->getTarget ();
	if (!rest || rest->getInputChannels () != 2 || rest->getOutputChannels () != 2 || !target ||
	    !target->mixesRecords ())
		return false;
	// The bus channels the main output's table points at the output
	// splitter's channels with, which are the input's copied.
	float* const* table = main->getQueueOutputs (main->getBufferIndex ());
	handedRoutes = 0;
	for (int32 b = 0; table && b < main->countQueueChannels (); b++)
	{
		if (!main->isQueueChannelLive (b))
			continue;
		int32 from = -1;
		for (int32 c = 0; c < 2; c++)
			if (table[b] && table[b] == output->getChannelOutput (c))
				from = c;
		if (from < 0 || handedRoutes == kMaxRoutes)
			return false;
		handedRouteFrom[handedRoutes] = int8 (from);
		handedRouteTo[handedRoutes] = int8 (b);
		handedRoutes++;
	}
	if (handedRoutes == 0)
		return false;
	// What every handed block under this epoch reads as found here: the
	// source's channels and the meters that show every channel.
	handedFrom[0] = input->getChannelInput (0);
	handedFrom[1] = input->getChannelInput (1);
	handedMeters = 0;
	handedPeaks[0] = handedPeaks[1] = nullptr;
	KpxOpChannelVuSplitter* const meters[] = {input, channel.postSplitter, output};
	for (int32 m = 0; m < 3; m++)
		if (!meters[m]->metersEveryChannel ())
			continue;
		else if (handedPeaks[0])
			handedMeters |= uint8 (1u << m);
		else if (!(handedPeaks[0] = meters[m]->findMeteredPeak (0)) || !(handedPeaks[1] = meters[m]->findMeteredPeak (1)))
			return false;
	handedEpoch = epoch;
	handedDue = -1;
	return true;
}

bool KpxMixRecord::prefetchTargets () const
{
	// The bus fetches what the block reads, a few senders ahead of it.
	return compactArmed;
}

[[gnu::always_inline]] inline void KpxMixRecord::prefetchRecord (uint8 leased) const
{
	const char* const self = reinterpret_cast<const char*> (this);
	const size_t lines = leased == 0 ? 6 : leased == 1 ? 2 : 3;
	for (size_t at = 0; at < lines * 64; at += 64)
		__builtin_prefetch (self + at);
}

uint8 KpxMixRecord::leasedLines () const
{
	return !leaseBuffer || !unity ? 0 : panned || resting ? 2 : 1;
}

[[gnu::always_inline]] inline void KpxMixRecord::prefetchSources () const
{
	// Addresses only: the prefetch never faults, whatever moved since.
	// The list holds no null (arm and finishMix leave none). After a
	// silent block the next is most often silent too: it reads neither
	// samples nor meters.
	static_assert (kMaxChannels == 2 && kMaxLines == 5, "one fetch for each place of the list");
	// A block on the lease reads the panner's held line alone (panned),
	// and where another thread handed something over since its last block,
	// the track's switch words and the buffer's lease line.
	if (leaseBuffer)
	{
		if (!quietLease || handOvers != countHandOvers ())
		{
			__builtin_prefetch (track->getSwitchLine ());
			__builtin_prefetch (leaseBuffer->getLeaseLine ());
		}
		if (panned || resting)
			__builtin_prefetch (panner->getHoldLine (), 1);
		return;
	}
	// The ring's and the silence map's lines (on a frames lease: the
	// buffer's count of remaps and its cursor), the track's switch words
	// and, but on a frames lease (the stream is not asked), the stream's
	// lines.
	__builtin_prefetch (fetches[kRingFetch]);
	__builtin_prefetch (fetches[kRingFetch + 1]);
	__builtin_prefetch (fetches[kLinesFetch]);
	if (!framesBuffer)
	{
		__builtin_prefetch (fetches[kLinesFetch + 1]);
		__builtin_prefetch (fetches[kLinesFetch + 2]);
		__builtin_prefetch (fetches[kLinesFetch + 3]);
		__builtin_prefetch (fetches[kLinesFetch + 4]);
	}
	// The panner's held line, which the block reads and counts on.
	if (panner)
		__builtin_prefetch (panner->getHoldLine (), 1);
	if (lastSilent)
		return;
	__builtin_prefetch (fetches[kFramesFetch]);
	__builtin_prefetch (fetches[kFramesFetch + 1]);
	prefetchPeaks ();
}

[[gnu::always_inline]] inline void KpxMixRecord::prefetchPeaks () const
{
	// The meters' peaks, which the pass raises (each splitter's own table,
	// a line apart from everything else): every place, those past the
	// record's meters naming its first again (arm), so no count is read.
	static_assert (kMaxPeaks == 6, "one fetch for each place of the peaks");
	__builtin_prefetch (peaks[0]);
	__builtin_prefetch (peaks[1]);
	__builtin_prefetch (peaks[2]);
	__builtin_prefetch (peaks[3]);
	__builtin_prefetch (peaks[4]);
	__builtin_prefetch (peaks[5]);
}

[[gnu::always_inline]] inline void KpxMixRecord::prefetchPassSources (const PassSlot& slot, uint32 now,
                                                                     bool peaks) const
{
	// What a frames-leased block of the pass reads first off its slot
	// (its samples were fetched by the block before): the record's first
	// line, which it counts on (the steady pass there alone at unity), the
	// pass line where the bus's pass counts or the block is scaled, the
	// buffer's count of remaps and the
	// track's switch words where something was handed over (see
	// readPassBlock), the buffer's cursor, then the meters' peaks a mono
	// record raises (a stereo one's others lie in the slot's third line).
	// Addresses only: the prefetch never faults.
	__builtin_prefetch (&passChanges, 1);
	if (!slot.quiet || slot.handOvers != now || !slot.unity)
		__builtin_prefetch (&passBlocks, 1);
	if (!slot.buffer)
		return;
	if (!slot.quiet || slot.handOvers != now)
	{
		__builtin_prefetch (fetches[kLinesFetch]);
		__builtin_prefetch (slot.buffer->getLeaseLine ());
	}
	__builtin_prefetch (slot.buffer->getCursorLine (), 1);
	// Each line of the peaks once (peakFetches; a mono record through its
	// panner with no meters of its own has one: its panner's two outputs):
	// a fetch of a line already asked for still takes its turn among the
	// block's many fetches, and so do the looks at which to make. None
	// where the caller finds a steady block most likely leaves them alone
	// (steadyPeaksAhead; a block louder than the slot's last raise then
	// reads them unfetched).
	if (!peaks)
		return prefetchHeldLine (slot, now);
	const uint8 peakLines = slot.peakFetches;
	__builtin_prefetch (slot.peaks[0]);
	if (peakLines > 1u)
	{
		if (peakLines & 2u)
			__builtin_prefetch (slot.peaks[1]);
		if (peakLines & 4u)
			__builtin_prefetch (slot.peaks[2]);
		// The fourth place is a panned record's alone (the input's, the
		// fader's and the panner's two).
		if ((peakLines & 8u) && slot.panner)
			__builtin_prefetch (slot.peaks[3]);
	}
	prefetchHeldLine (slot, now);
}

[[gnu::always_inline]] inline bool KpxMixRecord::steadyPeaksAhead (const PassSlot& slot, uint32 takes)
{
	// A slot that raised its meters under the same count of takes (its
	// floor set): a steady block raises them only where it is louder.
	return !(slot.meterTakes == takes && slot.meterFloor >= 0.f);
}

[[gnu::always_inline]] inline void KpxMixRecord::prefetchHeldLine (const PassSlot& slot, uint32 now)
{
	// Panned: the panner's held line, which the block reads and counts on,
	// unless the slot is quiet under the same hand-overs (the steady pass
	// then reads nothing of the operator, nor the slot's panner: its
	// held blocks go on the record's tally).
	if (!(slot.quiet && slot.handOvers == now) && slot.panner)
		__builtin_prefetch (slot.panner->getHoldLine (), 1);
}

void KpxMixRecord::runUnits ()
{
	const uint32 epoch = dueEpoch;
	disarm ();
	channel.setProcessorIndex (0);
	channel.process ();
	noteUnitsRan (epoch);
}

int32 KpxMixRecord::mixRun (KpxMixRecord* const* records, PassSlot* slots, int32 count, int64 position,
                            float* const* outputs, int32* counts, int32 channels, uint64& zeroAdds,
                            KpxDirectClock& clock)
{
	// One loop over the bus's run of records, each block inline, the
	// fetches ahead as the bus would make them a sender at a time: a
	// record's lines four ahead, what it reads two ahead. The rings the
	// run reads are held by one count-in for the run (taken at its first
	// read, given back when it returns), not two locked adds a record.
	// Audio thread: no allocation, no lock, no system call.
	KPXTimeBuffer::DirectRun run;
	// The bus's pass where the records in a row are on frames leases: the
	// switches read once for the run.
	const bool passes = isBusPasses () && isFramesLeases () && !KpxProcessChannel::isSilenceFlagsActive ();
	const bool steady = passes && isSteadyPasses ();
	// Records on their silence leases go through the silent pass (the
	// switches that let a block on the lease be the record's, once).
	const bool silent = isSilentPasses () && isSilenceLeases () && !KpxProcessChannel::isSilenceFlagsActive ();
	for (int32 i = 0; i < count; i++)
	{
		// Pass after pass while they mix (each takes kPassRecords at most):
		// a record comes to its own block only where the passes refused it.
		// Silent records in a row go through the silent pass, those whose
		// last blocks found them quiet through the steady pass, as many in
		// a row as each takes.
		while (i < count)
		{
			// A sender with no block noted here (no record, or a channel
			// that ran its own block, as the mixer's player channel always
			// does): the run ends before it, no pass asked, and the bus
			// takes its queue.
			if (!records[i] || !records[i]->isDueAt (position))
				return i;
			if (silent)
				if (const int32 quiet =
				        mixLeasedSilence (records + i, count - i, position, outputs, counts, channels, zeroAdds, clock))
				{
					i += quiet;
					continue;
				}
			if (!passes)
				break;
			if (steady)
				if (const int32 settled =
				        mixSteady (records + i, slots + i, count - i, position, outputs, counts, channels, clock, run))
				{
					i += settled;
					continue;
				}
			const int32 passed =
			    mixPass (records + i, slots + i, count - i, position, outputs, counts, channels, zeroAdds, clock, run);
			if (passed == 0)
				break;
			i += passed;
		}
		if (i == count)
			return count;
		if (i + 4 < count && records[i + 4])
			records[i + 4]->prefetchRecord (slots[i + 4].leased);
		if (i + 2 < count && records[i + 2] && records[i + 2]->isDueAt (position))
			records[i + 2]->prefetchSources ();
		KpxMixRecord* const record = records[i];
		if (!record || !record->isDueAt (position))
			return i;
		const bool mixed = record->mixInto (outputs, counts, channels, zeroAdds, clock, run);
		slots[i].leased = record->leasedLines ();
		if (!mixed)
			return i;
	}
	return count;
}

int32 KpxMixRecord::mixLeasedSilence (KpxMixRecord* const* records, int32 count, int64 position,
                                      float* const* outputs, int32* counts, int32 channels, uint64& zeroAdds,
                                      KpxDirectClock& clock)
{
	// mixInto's block on the silence lease where it is quiet, for records
	// in a row: what each block reads is the record's first two lines
	// (fetched a few records ahead) and, through a panner, its third and
	// the panner's held line (fetched two records and one ahead); the clock, the count of hand-overs and the switches
	// (which mixRun asked) once for the run. A record that does not fit
	// stops the pass, untouched. Audio thread: no allocation, no lock, no
	// system call.
	const KpxMixRecord* const first = records[0];
	if (!first || !first->leaseBuffer || !first->quietLease || !first->isDueAt (position) ||
	    !KpxOpTrack::readDirectClock (first->root, clock) || !clockPlays (clock))
		return 0;
	const uint32 now = countHandOvers ();
	if (first->handOvers != now)
		return 0;
	// The bus channels a record of this pass wrote first (+0 throughout).
	uint64 zeroed = 0;
	int32 n = 0;
	// The record after this one goes through a panner (found a record
	// before, as it came two ahead: a look a record).
	bool nextPanned = false;
	for (; n < count; n++)
	{
		// A record a few ahead: its first two lines, all the pass reads of
		// it through no panner (its slot's word on that is not read: a line
		// a record); through a panner its third two records ahead, then its
		// panner's held line one ahead (off that third line).
		if (n + 4 < count && records[n + 4])
			records[n + 4]->prefetchRecord (1);
		bool aheadPanned = false;
		if (n + 2 < count)
			if (const KpxMixRecord* const ahead = records[n + 2]; ahead && (ahead->panned || ahead->resting))
			{
				aheadPanned = true;
				__builtin_prefetch (ahead->heldPan);
			}
		if (nextPanned && records[n + 1]->leaseBuffer)
			__builtin_prefetch (records[n + 1]->panner->getHoldLine (), 1);
		nextPanned = aheadPanned;
		KpxMixRecord* const record = records[n];
		if (!record || !record->leaseBuffer || !record->quietLease || record->handOvers != now ||
		    !record->isDueAt (position) || !record->silentForm || record->root != clock.root)
			break;
		// leaseCovers's quiet look: past the clock's reference, inside the
		// lease.
		const int64 start = clock.position + record->leaseLatency;
		if ((clock.valid && start < clock.reference) || !record->lease.covers (start, start + record->leaseFrames))
			break;
		// takePannerBlock's quiet answer: the held gains (the operator's
		// count is where the block that held them found it).
		float pan[2] = {1.f, 1.f};
		if (record->panned && !record->takeHeldGains (true, 0.f, record->leaseFrames, pan))
			break;
		// A resting panner's rest held (zeros are finite).
		if (record->resting && !(record->held && record->takeRestingBlock (record->leaseFrames, true)))
			break;
		// The lease's start follows the blocks now and then, as mixInto's.
		if (start - record->lease.from >= kFollowFrames)
			record->leaseBuffer->followLease (record->lease, start);
		record->due = -1;
		// The routes' zeros: a bus channel this pass wrote first holds +0
		// already, where the +0 of the records after it changes nothing.
		const float faded = record->unity ? 0.f : 0.f * record->gain;
		for (int32 r = 0; r < record->routeCount; r++)
		{
			const int32 from = record->routeFrom[r];
			const int32 to = record->routeTo[r];
			if (to >= channels || !outputs[to])
				continue;
			const float zero = from < 0 ? 0.f : record->panned ? faded * pan[from] : faded;
			if (counts[to]++ == 0)
			{
				fillZeros (outputs[to], record->leaseFrames, zero);
				if (to < 64 && !std::signbit (zero))
					zeroed |= uint64 (1) << to;
			}
			else if (!std::signbit (zero))
			{
				if (to >= 64)
					addZeros (outputs[to], record->leaseFrames, false);
				else if (((zeroed >> to) & 1) == 0)
					zeroAdds |= uint64 (1) << to;
			}
		}
		record->leasedBlocks.store (record->leasedBlocks.load (std::memory_order_relaxed) + 1,
		                            std::memory_order_relaxed);
		if (!record->unity)
			record->scaledBlocks.store (record->scaledBlocks.load (std::memory_order_relaxed) + 1,
			                            std::memory_order_relaxed);
		// The slot's word (leased: the record on its silence lease at
		// unity) holds already: the block that took the lease set it, and
		// unity changes only as the record arms, which ends the lease.
	}
	if (n > 0)
		sSilentPassBlocks.store (sSilentPassBlocks.load (std::memory_order_relaxed) + n, std::memory_order_relaxed);
	return n;
}

bool KpxMixRecord::fillSlot (PassSlot& slot) const
{
	// Audio thread, the bus's pass alone: no allocation, no lock, no
	// system call.
	slot.serial = 0;
	if (!framesBuffer || leaseBuffer || !silentForm)
		return false;
	slot.lease = framesLease;
	slot.latency = leaseLatency;
	slot.frames = leaseFrames;
	slot.handOvers = 0;
	slot.quiet = false;
	slot.leased = 0;
	slot.buffer = framesBuffer;
	slot.root = root;
	slot.gain = gain;
	slot.unity = unity;
	slot.channels = channels;
	slot.routeCount = routeCount;
	slot.beforeCount = beforeCount;
	slot.afterCount = afterCount;
	slot.panned = panned;
	slot.pannedCount = pannedCount;
	slot.panner = panned || resting ? panner : nullptr;
	slot.resting = resting;
	slot.heldPan[0] = heldPan[0];
	slot.heldPan[1] = heldPan[1];
	// A group takes each route's track channel (panned: panner output)
	// into a bus channel of its own, no channel read twice (each channel's
	// peak once).
	const int32 sources = panned ? 2 : channels;
	bool groupable = routeCount > 0;
	for (int32 r = 0; r < kMaxRoutes; r++)
	{
		slot.routeFrom[r] = 0;
		slot.routeTo[r] = 0;
	}
	for (int32 r = 0; r < routeCount; r++)
	{
		slot.routeFrom[r] = routeFrom[r];
		slot.routeTo[r] = routeTo[r];
		groupable = groupable && routeFrom[r] >= 0 && routeFrom[r] < sources;
		for (int32 q = 0; q < r; q++)
			groupable = groupable && routeTo[q] != routeTo[r] && routeFrom[q] != routeFrom[r];
	}
	// The frames in the shape too (a block's frames fit nine bits up), so
	// the steady pass compares one word less a record.
	static_assert (kMaxChannels < 4 && kMaxRoutes < 8, "the channels in two bits, the routes in three");
	groupable = groupable && leaseFrames > 0 && leaseFrames <= PassSlot::kShapeFrames;
	slot.groupable = groupable;
	slot.shape = groupable ? 1u | uint32 (unity ? 2 : 0) | uint32 (panned ? 4 : 0) | uint32 (resting ? 8 : 0) |
	                             uint32 (channels) << 4 | uint32 (routeCount) << 6 | uint32 (leaseFrames) << 9
	                       : 0u;
	// No raise of the meters yet under this filling (the gains may differ).
	slot.meterFloor = -1.f;
	uint8 fetches = 0;
	for (int32 i = 0; i < kMaxPeaks; i++)
	{
		slot.peaks[i] = peaks[i];
		bool named = false;
		for (int32 j = 0; j < i; j++)
			named = named || uintptr_t (peaks[j]) / 64 == uintptr_t (peaks[i]) / 64;
		if (i < 4 && !named)
			fetches = uint8 (fetches | 1u << i);
	}
	slot.peakFetches = fetches;
	slot.serial = passChanges;
	return true;
}

bool KpxMixRecord::takeSlot (PassSlot& slot) const
{
	return slot.serial == passChanges || fillSlot (slot);
}

bool KpxMixRecord::readPassBlock (PassSlot& slot, KPXTimeBuffer::BlockSpans& spans, const KpxDirectClock& clock,
                                  KPXTimeBuffer::DirectRun& run, uint32 now, bool quiet)
{
	// readFramesLease's checks and read in its order, off the slot (the
	// record's lease as the slot holds it), the lease kept where they fail
	// (nothing they change is then changed but what the same read again
	// changes the same way: mixInto asks again, finds the same and gives
	// the lease up). Audio thread: no allocation, no lock, no system call.
	// The pass read the clock of this record's root and found it playing
	// (leaseClock's look at it, once for the run's records). Quiet (no
	// other thread handed anything over since the slot's last block found
	// the track playing plainly and the buffer's count unmoved, all read
	// after handOvers), neither the track nor the count is read again.
	const int64 start = clock.position + slot.latency;
	if ((!quiet && !leaseTrackPlays ()) || (clock.valid && start < clock.reference) ||
	    !slot.buffer->readLeased (slot.lease, start, start + slot.frames, spans, run, quiet) ||
	    !KpxOpTrack::endsPlainly (spans))
		return false;
	slot.handOvers = now;
	slot.quiet = true;
	if (start - slot.lease.stretch.from >= kFollowFrames)
	{
		// The record's lease follows (the buffer told its new start), the
		// slot with it: both stay one lease.
		slot.buffer->followFramesLease (framesLease, start);
		slot.lease.stretch.from = framesLease.stretch.from;
		slot.lease.index = framesLease.index;
	}
	passBlocks.store (passBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	return true;
}

int32 KpxMixRecord::mixPass (KpxMixRecord* const* records, PassSlot* slots, int32 count, int64 position,
                             float* const* outputs, int32* counts, int32 channels, uint64& zeroAdds,
                             KpxDirectClock& clock, KPXTimeBuffer::DirectRun& run)
{
	// The checks side by side off the slots, walked in order: each
	// record's first line (due, the change count) and pass line, its
	// slot, its buffer's
	// cursor (and where something was handed over its count of remaps and
	// its track's switch words), fetched a few records ahead; then the
	// mixes in the senders' order, the samples (fetched by the block
	// before) and the meters' peaks a few ahead. Audio thread: no
	// allocation, no lock, no system call.
	// The clock once for the run's records (it does not move within a
	// block): the first record's root, as its read would take it.
	KpxMixRecord* const first = records[0];
	if (!first || !first->isDueAt (position) || !first->takeSlot (slots[0]) ||
	    !KpxOpTrack::readDirectClock (slots[0].root, clock) || !clockPlays (clock))
		return 0;
	// The other threads' hand-overs once for the run, read after its
	// count-in (readLeased's quiet read relies on that order).
	run.hold ();
	const uint32 now = countHandOvers ();
	KPXTimeBuffer::BlockSpans spans[kPassRecords];
	const int32 most = count < kPassRecords ? count : kPassRecords;
	// Panned records' gains and input peaks (-1: a silent block), from
	// their checks.
	float pans[kPassRecords][2];
	float inPeaks[kPassRecords];
	int32 n = 0;
	for (; n < most; n++)
	{
		if (n + 2 < count && records[n + 2] && records[n + 2]->isDueAt (position))
			records[n + 2]->prefetchPassSources (slots[n + 2], now, true);
		KpxMixRecord* const record = records[n];
		PassSlot& slot = slots[n];
		if (!record || !record->isDueAt (position) || !record->takeSlot (slot) || slot.root != clock.root)
			break;
		const bool quiet = slot.quiet && slot.handOvers == now;
		if (!record->readPassBlock (slot, spans[n], clock, run, now, quiet))
			break;
		if ((slot.panned && !record->takePassPanner (spans[n], quiet, pans[n], inPeaks[n])) ||
		    (slot.resting && (!stereoFinite (spans[n]) ||
		                      !record->takeRestingBlock (spans[n].firstFrames + spans[n].restFrames, quiet))))
		{
			// The panner's device does not pass this block (an edit
			// queued, a pan moving, a non-number): the channel's own,
			// now, which the bus takes from its queue after the records
			// before it (nothing else reads it in between).
			record->runUnits ();
			break;
		}
		record->due = -1;
	}
	for (int32 k = 0; k < n; k++)
	{
		// A group of records with the same routes in one pass over the
		// frames; else the record's block on its own.
		// (A slot's leased stays 0 while it is filled: its record holds no
		// silence lease, and taking one empties the slot.)
		if (const int32 grouped =
		        mixGroup (records + k, slots + k, spans + k, pans + k, inPeaks + k, n - k, outputs, counts, channels))
		{
			k += grouped - 1;
			continue;
		}
		KpxMixRecord* const record = records[k];
		const Pass pass {slots[k].buffer, spans[k]};
		if (slots[k].panned)
		{
			// Silent: mixSilence's block through the panner's gains.
			if (inPeaks[k] < 0.f)
				record->mixSilentRoutes (&pass, spans[k].firstFrames + spans[k].restFrames, outputs, counts, channels,
				                         zeroAdds, pans[k]);
			else
				record->mixPannedRoutes (pass, outputs, counts, channels, inPeaks[k], pans[k]);
		}
		else if (record->channels == 1)
			record->mixSignal<1, true> (pass, outputs, counts, channels, zeroAdds);
		else
			record->mixSignal<2, true> (pass, outputs, counts, channels, zeroAdds);
		slots[k].leased = record->leasedLines ();
	}
	return n;
}

namespace {
/** A slot's routes, from and to, in one word (fillSlot clears the places
 * past its routes, so equal words are equal routes). */
inline uint64 routesOf (const KpxMixPassSlot& slot)
{
	static_assert (sizeof slot.routeFrom + sizeof slot.routeTo == sizeof (uint64), "the routes in one word");
	uint64 word = 0;
	std::memcpy (&word, slot.routeFrom, sizeof slot.routeFrom);
	uint64 to = 0;
	std::memcpy (&to, slot.routeTo, sizeof slot.routeTo);
	return word | to << 32;
}
} // namespace

int32 KpxMixRecord::mixSteady (KpxMixRecord* const* records, PassSlot* slots, int32 count, int64 position,
                               float* const* outputs, int32* counts, int32 channels, KpxDirectClock& clock,
                               KPXTimeBuffer::DirectRun& run)
{
	// The first record's look, before the clock is read: due, its slot
	// current, its last block quiet and groupable (a slot's shape is 0
	// where it is not groupable). Audio thread: no
	// allocation, no lock, no system call.
	const KpxMixRecord* const first = records[0];
	const PassSlot& lead = slots[0];
	if (!first || !first->isDueAt (position) || lead.serial != first->passChanges || !lead.quiet || lead.shape == 0)
		return 0;
	if (lead.panned)
		return mixSteadyOf<1, true> (records, slots, count, position, outputs, counts, channels, clock, run);
	return lead.channels == 1
	           ? mixSteadyOf<1, false> (records, slots, count, position, outputs, counts, channels, clock, run)
	           : mixSteadyOf<2, false> (records, slots, count, position, outputs, counts, channels, clock, run);
}

template <int32 kChannels, bool kPanned>
int32 KpxMixRecord::mixSteadyOf (KpxMixRecord* const* records, PassSlot* slots, int32 count, int64 position,
                                 float* const* outputs, int32* counts, int32 channels, KpxDirectClock& clock,
                                 KPXTimeBuffer::DirectRun& run)
{
	// What mixPass and mixGroup ask of each record, in one loop: the
	// run's own questions once (the clock of the first record's root and
	// whether it plays, the count of hand-overs after the run's count-in,
	// the routes' bus channels), then each record's (due, its slot current
	// and quiet under that count, the first record's shape, routes, frames
	// and root, the block past the clock's reference and held by the lease,
	// a plain last sample, a signal in its first samples), the reads of a
	// group of kGroupRecords side by side and then the group mixed. A
	// record that fails a question stops the pass before it: nothing of
	// it is written but what the same read again writes the same way (the
	// buffer's read position and cursor), so mixPass finds it as it was.
	// Audio thread: no allocation, no lock, no system call.
	const PassSlot& lead = slots[0];
	if (!KpxOpTrack::readDirectClock (lead.root, clock) || !clockPlays (clock))
		return 0;
	run.hold ();
	const uint32 now = countHandOvers ();
	if (lead.handOvers != now)
		return 0;
	// The meters' count of takes, for the fetches ahead (mixGroupBlocks
	// reads it again before it raises any).
	const uint32 takes = KpxOpChannelVuSplitter::countPeakTakes ();
	const int32 routes = kChannels == 1 && !kPanned ? 1 : lead.routeCount;
	for (int32 r = 0; r < routes; r++)
		if (lead.routeTo[r] >= channels || !outputs[lead.routeTo[r]])
			return 0;
	const uint32 shape = lead.shape;
	const uint64 routing = routesOf (lead);
	const int32 frames = lead.frames;
	KpxProcessRoot* const root = lead.root;
	const int64 at = clock.position;
	const bool referenced = clock.valid;
	const int64 reference = clock.reference;
	KPXTimeBuffer::BlockSpans spans[kGroupRecords];
	// Panned records' held gains and input peaks.
	float pans[kGroupRecords][2];
	float inPeaks[kGroupRecords];
	// The held gains a panner output at a time (for the group's routes).
	static_assert (kGroupRecords <= kPassRecords, "a group's gains side by side");
	float routePans[2][kPassRecords];
	// Their looks' peaks, and whether each block is finite and ends
	// plainly (panned).
	float lookPeaks[kGroupRecords];
	bool lookPlain[kGroupRecords];
	int32 mixed = 0;
	while (mixed < count)
	{
		const int32 most = count - mixed < kGroupRecords ? count - mixed : kGroupRecords;
		// Short blocks: the group's reads side by side, then the looks at
		// their samples (each record's lines, fetched a block before, come
		// in together rather than one after the other). Long blocks: each
		// record's look right after its read (a group's reads would fetch
		// the next block's many lines all at once, ahead of the samples
		// looked at). A block read but not looked at is read again by
		// mixPass the same way.
		const int32 side = frames <= kSideBySideFrames ? most : 1;
		int32 g = 0;
		int32 read = 0;
		while (g < most)
		{
			const int32 end = g + side < most ? g + side : most;
			for (read = g; read < end; read++)
			{
				const int32 k = mixed + read;
				if (k + 2 < count && records[k + 2])
					records[k + 2]->prefetchPassSources (slots[k + 2], now,
					                                     steadyPeaksAhead (slots[k + 2], takes));
				const KpxMixRecord* const record = records[k];
				const PassSlot& slot = slots[k];
				if (!record || !record->isDueAt (position) || slot.serial != record->passChanges || !slot.quiet ||
				    slot.handOvers != now || slot.shape != shape || slot.root != root || routesOf (slot) != routing)
					break;
				const int64 start = at + slot.latency;
				if (referenced && start < reference)
					break;
				int32 firstFrames = 0;
				const int32 index = slot.buffer->readQuietLeased (slot.lease, start, frames, firstFrames);
				if (index < 0)
					break;
				KPXTimeBuffer::BlockSpans& block = spans[read];
				for (int32 c = 0; c < kChannels; c++)
				{
					block.first[c] = slot.lease.channel[c] + index;
					block.rest[c] = slot.lease.channel[c];
				}
				block.firstFrames = firstFrames;
				block.restFrames = frames - firstFrames;
			}
			// Panned short blocks: takePassPanner's look at the blocks read,
			// in one call (a look only: the records after one that fails are
			// looked at again by mixPass); a long block's right here.
			if (kPanned && side > 1)
				peaksAndFinite (spans + g, read - g, lookPeaks + g, lookPlain + g);
			for (; g < read; g++)
			{
				KpxMixRecord* const record = records[mixed + g];
				PassSlot& slot = slots[mixed + g];
				const KPXTimeBuffer::BlockSpans& block = spans[g];
				if constexpr (kPanned)
				{
					// takePassPanner's look, then the gains the panner's last
					// settled block left held (the operator's count unmoved:
					// nothing was handed over). A silent block, one with a
					// non-number or gains not held are mixPass's, and so is
					// a block that does not end plainly (endsPlainly: every
					// sample finite, the last no denormal). Any of them
					// leaves the record as it was, whichever is asked first.
					bool plain = true;
					float in = 0.f;
					if (side > 1)
					{
						plain = lookPlain[g];
						in = lookPeaks[g];
					}
					else
					{
						in = peakAndFinite (block.rest[0], block.restFrames,
						                    peakAndFinite (block.first[0], block.firstFrames, 0.f, plain), plain);
						plain = plain && endsNormally (block);
					}
					if (!plain || !(in > KpxProcessChannel::kSilenceThreshold))
						break;
					// takeHeldGains off the slot (its panner the record's
					// while the slot is current), counted once below. Its
					// three looks (the fader's peak and its two products
					// finite) in one: the product with the larger held
					// magnitude (the larger bits: a non-number above every
					// number) is finite exactly where all three are, as a
					// product rounds no smaller magnitude above a larger one.
					// The gains are the slot's (the record's held ones as it
					// was filled: holding new ones moves the change count),
					// the record's first line says whether they are held.
					const float faderPeak = record->unity ? in : in * record->gain;
					if (!record->held || !std::isfinite (faderPeak * largerMagnitude (slot.heldPan)))
						break;
					pans[g][0] = routePans[0][g] = slot.heldPan[0];
					pans[g][1] = routePans[1][g] = slot.heldPan[1];
					inPeaks[g] = in;
				}
				else if (!KpxOpTrack::endsPlainly (block) || !signalAhead (block, kChannels))
					break;
				else if (slot.resting)
				{
					// A resting panner's rest held (nothing was handed
					// over), the block wholly finite; else mixPass's.
					if (!record->held || !stereoFinite (block))
						break;
				}
				const int64 start = at + slot.latency;
				if (start - slot.lease.stretch.from >= kFollowFrames)
				{
					// The lease follows, the slot with it (readPassBlock's).
					slot.buffer->followFramesLease (record->framesLease, start);
					slot.lease.stretch.from = record->framesLease.stretch.from;
					slot.lease.index = record->framesLease.index;
				}
				// The block's one count (the pass's, the group's, scaled
				// or not, held or not: countSteadyBlock), a held one on the
				// record's tally the panner's operator links (held implies
				// linked: linkHeldTally), not on the operator's line.
				record->countSteadyBlock (kPanned || slot.resting, !record->unity, frames);
				record->due = -1;
			}
			if (g < end)
				break;
		}
		if (g > 0)
			mixGroupBlocks<kChannels, kPanned, true> (records + mixed, slots + mixed, spans, pans, inPeaks, g, outputs,
			                                          counts, kPanned ? routePans : nullptr);
		mixed += g;
		if (g < most)
			break;
	}
	if (mixed > 0)
		sSteadyBlocks.fetch_add (mixed, std::memory_order_relaxed);
	return mixed;
}

template <int32 kChannels, bool kCount>
[[gnu::always_inline]] inline void KpxMixRecord::raiseSlotPeaks (const PassSlot& slot,
                                                                 const KPXTimeBuffer::BlockSpans& spans, float* inPeak,
                                                                 const bool* inPeaked)
{
	// raiseSignalPeaks for a block whose input's peaks the mix pass took,
	// off the slot, and the pass's counts. Audio thread: no allocation, no
	// lock, no system call.
	constexpr int32 channelCount = kChannels;
	bool finite = true;
	for (int32 c = 0; c < channelCount; c++)
	{
		if (!inPeaked[c])
			inPeak[c] = peakOf (spans.rest[c], spans.restFrames, peakOf (spans.first[c], spans.firstFrames, 0.f));
		finite = finite && std::isfinite (inPeak[c]);
	}
	std::atomic<float>* const* peak = slot.peaks;
	for (int32 m = 0; m < slot.beforeCount; m++)
		for (int32 c = 0; c < channelCount; c++)
			KpxOpChannelVuSplitter::raisePeak (**peak++, inPeak[c]);
	if (slot.afterCount > 0)
	{
		float outPeak[kMaxChannels] {};
		for (int32 c = 0; c < channelCount; c++)
			outPeak[c] = !finite      ? scaledPeakOf (spans.rest[c], spans.restFrames, slot.gain,
			                                          scaledPeakOf (spans.first[c], spans.firstFrames, slot.gain, 0.f))
			             : slot.unity ? inPeak[c]
			                          : inPeak[c] * std::fabs (slot.gain);
		for (int32 m = 0; m < slot.afterCount; m++)
			for (int32 c = 0; c < channelCount; c++)
				KpxOpChannelVuSplitter::raisePeak (**peak++, outPeak[c]);
	}
	if constexpr (kCount)
		countGroupedBlock (slot.unity);
}

void KpxMixRecord::countGroupedBlock (bool atUnity)
{
	passMixed.store (passMixed.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	if (!atUnity)
		passScaled.store (passScaled.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool KpxMixRecord::takePassPanner (const KPXTimeBuffer::BlockSpans& spans, bool quiet, float pan[2], float& inPeak)
{
	// mixInto's look at a panned block before anything is written: the
	// input's peak and whether every sample is finite in one pass, then the
	// panner's gains for the signal (mixPanned's) or the silent block
	// (mixSilence's; the pass runs in the silent form, the flags off).
	// Quiet as the slot found it (no hand-over since its last block, whose
	// look at the operator's count came after the count of hand-overs).
	// Audio thread: no allocation, no lock, no system call.
	bool finiteIn = true;
	const float in = peakAndFinite (spans.rest[0], spans.restFrames,
	                                peakAndFinite (spans.first[0], spans.firstFrames, 0.f, finiteIn), finiteIn);
	const int32 frames = spans.firstFrames + spans.restFrames;
	if (!(in > KpxProcessChannel::kSilenceThreshold))
	{
		inPeak = -1.f;
		return takePannerBlock (true, 0.f, frames, pan, quiet);
	}
	inPeak = in;
	const float faderPeak = unity ? in : in * gain;
	return takePannerBlock (finiteIn && std::isfinite (faderPeak), faderPeak, frames, pan, quiet);
}


int32 KpxMixRecord::mixGroup (KpxMixRecord* const* records, const PassSlot* slots,
                              const KPXTimeBuffer::BlockSpans* spans, const float (*pans)[2], const float* inPeaks,
                              int32 count, float* const* outputs, int32* counts, int32 channels)
{
	// The loops over the track's channels unrolled, as mixSignal's.
	if (slots[0].panned)
		return mixGroupOf<1, true> (records, slots, spans, pans, inPeaks, count, outputs, counts, channels);
	return slots[0].channels == 1
	           ? mixGroupOf<1, false> (records, slots, spans, pans, inPeaks, count, outputs, counts, channels)
	           : mixGroupOf<2, false> (records, slots, spans, pans, inPeaks, count, outputs, counts, channels);
}

template <int32 kChannels, bool kPanned>
int32 KpxMixRecord::mixGroupOf (KpxMixRecord* const* records, const PassSlot* slots,
                                const KPXTimeBuffer::BlockSpans* spans, const float (*pans)[2], const float* inPeaks,
                                int32 count, float* const* outputs, int32* counts, int32 channels)
{
	// What mixSignal does for each record's block in turn, where each
	// route adds (or writes) a channel of its own into a bus channel of its
	// own and the first samples show a signal (its input's peaks taken in
	// the mix pass): the records' adds in their order, frame by frame, a
	// route at a time (each bus channel's sum is its own), so the sums and
	// peaks are the same bit for bit. Panned (a mono record through its
	// panner), each route takes a panner output: the fader's products times
	// each record's gain of that output, as mixPanned's, the input's peaks
	// taken by the checks. Audio thread: no allocation, no lock, no system
	// call.
	const PassSlot& lead = slots[0];
	if (!lead.groupable)
		return 0;
	// A mono record's one route, most often: the route loop unrolled.
	const int32 routes = kChannels == 1 && !kPanned ? 1 : lead.routeCount;
	const int32 frames = spans[0].firstFrames + spans[0].restFrames;
	for (int32 r = 0; r < routes; r++)
		if (lead.routeTo[r] >= channels || !outputs[lead.routeTo[r]])
			return 0;
	int32 g = 0;
	for (; g < count && g < kGroupRecords; g++)
	{
		const PassSlot& slot = slots[g];
		const KPXTimeBuffer::BlockSpans& block = spans[g];
		if (g > 0 && (slot.shape != lead.shape || block.firstFrames + block.restFrames != frames ||
		              routesOf (slot) != routesOf (lead)))
			break;
		if (kPanned ? inPeaks[g] < 0.f : !signalAhead (block, kChannels))
			break;
	}
	if (g == 0)
		return 0;
	mixGroupBlocks<kChannels, kPanned> (records, slots, spans, pans, inPeaks, g, outputs, counts);
	return g;
}

template <int32 kChannels, bool kPanned, bool kSteady>
void KpxMixRecord::mixGroupBlocks (KpxMixRecord* const* records, const PassSlot* slots,
                                   const KPXTimeBuffer::BlockSpans* spans, const float (*pans)[2],
                                   const float* inPeaks, int32 count, float* const* outputs, int32* counts,
                                   const float (*routePans)[kPassRecords])
{
	// Audio thread: no allocation, no lock, no system call.
	const PassSlot& lead = slots[0];
	const int32 routes = kChannels == 1 && !kPanned ? 1 : lead.routeCount;
	const int32 frames = spans[0].firstFrames + spans[0].restFrames;
	const int32 g = count;
	const bool scaled = !lead.unity;
	// The gains where the group scales (a span at unity reads none), and
	// whether a block crosses the ring's end.
	float gains[kGroupRecords];
	bool across = false;
	for (int32 k = 0; k < g; k++)
		across = across || spans[k].restFrames != 0;
	if (scaled)
		for (int32 k = 0; k < g; k++)
			gains[k] = slots[k].gain;
	// Panned, the checks took the input's peaks (the spans take none) and
	// every route reads the track's one channel: its samples named once.
	float peak[kGroupRecords][kMaxChannels] {};
	const float* firsts[kGroupRecords];
	if (kPanned && !across)
		for (int32 k = 0; k < g; k++)
			firsts[k] = spans[k].first[0];
	for (int32 r = 0; r < routes; r++)
	{
		const int32 from = lead.routeFrom[r];
		const int32 to = lead.routeTo[r];
		// Panned, every route reads the track's one channel.
		const int32 source = kPanned ? 0 : from;
		float routePan[kGroupRecords];
		if (kPanned && !routePans)
			for (int32 k = 0; k < g; k++)
				routePan[k] = pans[k][from];
		const float* const pan = !kPanned ? nullptr : routePans ? routePans[from] : routePan;
		float* const out = outputs[to];
		const bool first = counts[to] == 0;
		counts[to] += g;
		// The frames cut where a record's block crosses the ring's end
		// (each piece a span of every record's first or rest frames; with
		// first each piece writes its frames).
		float routePeak[kGroupRecords] {};
		if (kPanned && !across)
		{
			groupSpanOf (g, scaled, first, firsts, gains, pan, out, frames, routePeak);
			continue;
		}
		if (!across)
		{
			const float* x[kGroupRecords];
			for (int32 k = 0; k < g; k++)
				x[k] = spans[k].first[source];
			groupSpanOf (g, scaled, first, x, gains, pan, out, frames, routePeak);
			for (int32 k = 0; k < g; k++)
				peak[k][from] = routePeak[k];
			continue;
		}
		int32 at = 0;
		while (at < frames)
		{
			int32 end = frames;
			const float* x[kGroupRecords];
			for (int32 k = 0; k < g; k++)
			{
				const KPXTimeBuffer::BlockSpans& block = spans[k];
				if (at < block.firstFrames)
				{
					x[k] = block.first[source] + at;
					end = block.firstFrames < end ? block.firstFrames : end;
				}
				else
					x[k] = block.rest[source] + (at - block.firstFrames);
			}
			groupSpanOf (g, scaled, first, x, gains, pan, out + at, end - at, routePeak);
			at = end;
		}
		for (int32 k = 0; k < g; k++)
			peak[k][from] = routePeak[k];
	}
	// Steady, the meters' count of takes once for the group, before any
	// raise: a slot that raised its meters since with an input's peak no
	// smaller than this block's leaves them alone (its gains, the slot's
	// fader gain and held pan, are those of that raise; the meters only
	// grow until a take, which moves the count). Other raises (the bus's
	// pass, the channel's own block) only raise the meters, so the floor
	// holds.
	const uint32 takes = kSteady ? KpxOpChannelVuSplitter::countPeakTakes () : 0u;
	for (int32 k = 0; k < g; k++)
	{
		if constexpr (kPanned)
		{
			if constexpr (kSteady)
			{
				const PassSlot& slot = slots[k];
				if (slot.meterTakes == takes && inPeaks[k] <= slot.meterFloor)
					continue;
				slot.meterTakes = takes;
				slot.meterFloor = inPeaks[k];
			}
			raisePannedMeters (slots[k], inPeaks[k], pans[k]);
			if constexpr (!kSteady)
				records[k]->countGroupedBlock (slots[k].unity);
			continue;
		}
		bool inPeaked[kMaxChannels] {};
		for (int32 r = 0; r < routes; r++)
			inPeaked[lead.routeFrom[r]] = true;
		if constexpr (kSteady)
		{
			// The same floor where the routes took every channel's peak
			// (each meter's peak a channel's times the slot's gain or
			// itself): the quietest channel's of the raise, the block
			// left alone where its loudest lies at or below it.
			bool every = true;
			float loudest = 0.f;
			float quietest = peak[k][0];
			for (int32 c = 0; c < kChannels; c++)
			{
				every = every && inPeaked[c];
				loudest = peak[k][c] > loudest ? peak[k][c] : loudest;
				quietest = peak[k][c] < quietest ? peak[k][c] : quietest;
			}
			if (every)
			{
				const PassSlot& slot = slots[k];
				if (slot.meterTakes == takes && loudest <= slot.meterFloor)
					continue;
				slot.meterTakes = takes;
				slot.meterFloor = quietest;
			}
		}
		records[k]->raiseSlotPeaks<kChannels, !kSteady> (slots[k], spans[k], peak[k], inPeaked);
	}
}

[[gnu::always_inline]] inline bool KpxMixRecord::mixInto (float* const* outputs, int32* counts, int32 count,
                                                          uint64& zeroAdds, KpxDirectClock& clock,
                                                          KPXTimeBuffer::DirectRun& run)
{
	// Audio thread: no allocation, no lock, no system call.
	due = -1;
	// A block inside the silence lease: the direct read would find the
	// loader's silence there, so neither the stream nor the ring is looked
	// at (the block as mixSilence mixes it).
	// While no other thread handed anything over since the last block on
	// the lease (one count for all of them, read first), what that block
	// found of the track, the buffer and the panner holds: only the clock
	// and the record's own two lines are read.
	if (leaseBuffer)
	{
		const uint32 now = countHandOvers ();
		const bool quiet = quietLease && now == handOvers;
		int64 start = 0;
		if (leaseCovers (clock, start, quiet))
		{
			// The lease's start follows the blocks now and then: the
			// preload thread's loads drop the oldest frames as it plays.
			if (start - lease.from >= kFollowFrames)
				leaseBuffer->followLease (lease, start);
			if (!mixSilence (nullptr, leaseFrames, outputs, counts, count, zeroAdds, quiet))
				return false;
			handOvers = now;
			quietLease = true;
			return true;
		}
		leaseBuffer = nullptr;
		notePassChange ();
	}
	// A block on the frames lease: the spans from where the stretch lies
	// in the ring, the stream, the slot and the silence map not asked (a
	// block of +0 the silence map would name is scanned, found silent and
	// mixed as the direct read's; it ends the lease, so the next read may
	// take the silence lease). Else the direct read, which takes the lease
	// on the stretch ahead where its block has samples to read.
	KPXTimeBuffer::BlockSpans spans;
	KPXTimeBuffer* buffer = framesBuffer ? readFramesLease (spans, clock, run) : nullptr;
	if (!buffer)
	{
		buffer = track->beginDirectBlock (spans, clock, run);
		if (!buffer)
		{
			runUnits ();
			return false;
		}
		if (!spans.silent && isFramesLeases ())
			takeLease (buffer, clock.position + track->getDirectLatency (), spans.firstFrames + spans.restFrames,
			           true);
	}
	// The input's peaks: the channel's silence test and the meters before
	// the fader. A block the time buffer holds as the loader's silence is
	// not looked at: its peaks are 0. Where the first samples already show
	// a signal, the mix pass takes them (the largest magnitude is the same
	// whatever the order): one pass over the take's samples instead of two.
	// Panned, the peak and whether every sample is finite come first, in
	// one pass: the panner's device is asked with them before anything is
	// written.
	const Pass pass {buffer, spans};
	float inPeak[kMaxChannels] {};
	const int32 frames = spans.firstFrames + spans.restFrames;
	if (spans.silent)
	{
		// The stretch of silence ahead, while the ring is held.
		if (silentForm && isSilenceLeases ())
			takeLease (buffer, clock.position + track->getDirectLatency (), frames, false);
		return mixSilence (&pass, frames, outputs, counts, count, zeroAdds);
	}
	if (panned)
	{
		bool finiteIn = true;
		inPeak[0] = peakAndFinite (spans.rest[0], spans.restFrames,
		                           peakAndFinite (spans.first[0], spans.firstFrames, 0.f, finiteIn), finiteIn);
		if (!(inPeak[0] > KpxProcessChannel::kSilenceThreshold))
			return mixSilence (&pass, frames, outputs, counts, count, zeroAdds);
		return mixPanned (pass, outputs, counts, count, inPeak[0], finiteIn);
	}
	if (resting)
	{
		// Past the panner at rest: the whole block finite first (the
		// device clears one that is not: the channel's block), a block
		// below the threshold the channel's silent one (mixSilence asks the
		// device), else the device asked before anything is written.
		bool finiteIn = true;
		bool signal = false;
		for (int32 c = 0; c < kMaxChannels; c++)
		{
			inPeak[c] = peakAndFinite (spans.rest[c], spans.restFrames,
			                           peakAndFinite (spans.first[c], spans.firstFrames, 0.f, finiteIn), finiteIn);
			signal = signal || inPeak[c] > KpxProcessChannel::kSilenceThreshold;
		}
		if (!finiteIn)
		{
			runUnits ();
			return false;
		}
		if (!signal)
			return mixSilence (&pass, frames, outputs, counts, count, zeroAdds);
		if (!takeRestingBlock (frames))
		{
			runUnits ();
			return false;
		}
	}
	return channels == 1 ? mixSignal<1> (pass, outputs, counts, count, zeroAdds)
	                     : mixSignal<2> (pass, outputs, counts, count, zeroAdds);
}

template <int32 kChannels, bool kPass>
[[gnu::always_inline]] inline bool KpxMixRecord::mixSignal (const Pass& pass, float* const* outputs, int32* counts,
                                                            int32 count, uint64& zeroAdds)
{
	// mixInto's block of a signal through no panner, the track's channels
	// known (the loops over them unrolled). Audio thread: no allocation, no
	// lock, no system call.
	const KPXTimeBuffer::BlockSpans& spans = pass.spans;
	float inPeak[kMaxChannels] {};
	const bool ahead = signalAhead (spans, kChannels);
	bool inPeaked[kMaxChannels] {};
	if (!ahead)
	{
		bool signal = false;
		for (int32 c = 0; c < kChannels; c++)
		{
			inPeak[c] = peakOf (spans.rest[c], spans.restFrames, peakOf (spans.first[c], spans.firstFrames, 0.f));
			inPeaked[c] = true;
			signal = signal || inPeak[c] > KpxProcessChannel::kSilenceThreshold;
		}
		if (!signal)
		{
			// In the bus's pass the block is the record's (the silent form,
			// the flags off as the run found them, no panner).
			if constexpr (!kPass)
				return mixSilence (&pass, spans.firstFrames + spans.restFrames, outputs, counts, count, zeroAdds);
			const float pan[2] = {1.f, 1.f};
			mixSilentRoutes (&pass, spans.firstFrames + spans.restFrames, outputs, counts, count, zeroAdds, pan);
			return true;
		}
	}
	// Known finite before the pass, the products' peaks (the meters after
	// the fader) are the input's times the gain (rounding never turns an
	// order round; a non-number counts on neither side); an infinity, which
	// times a gain of 0 is no number, has them taken over the products.
	bool finite = true;
	for (int32 c = 0; c < kChannels && !ahead; c++)
		finite = finite && std::isfinite (inPeak[c]);
	float outPeak[kMaxChannels] {};
	bool peaked[kMaxChannels] {};
	const int32 peaking = ahead ? kInputPeaks : !finite && afterCount > 0 ? kProductPeaks : kNoPeaks;
	mixRoutes (pass, outputs, counts, count, nullptr, peaking, ahead ? inPeak : outPeak, ahead ? inPeaked : peaked);
	raiseSignalPeaks<kChannels> (pass, ahead, finite, inPeak, inPeaked, outPeak, peaked);
	return true;
}

template <int32 kChannels>
[[gnu::always_inline]] inline void KpxMixRecord::raiseSignalPeaks (const Pass& pass, bool ahead, bool finite,
                                                                   float* inPeak, const bool* inPeaked,
                                                                   float* outPeak, const bool* peaked)
{
	// Audio thread: no allocation, no lock, no system call.
	const KPXTimeBuffer::BlockSpans& spans = pass.spans;
	// The input's peaks of channels no route read.
	for (int32 c = 0; c < kChannels; c++)
		if (!inPeaked[c])
			inPeak[c] = peakOf (spans.rest[c], spans.restFrames, peakOf (spans.first[c], spans.firstFrames, 0.f));
	for (int32 c = 0; c < kChannels && ahead; c++)
		finite = finite && std::isfinite (inPeak[c]);
	for (int32 c = 0; c < kChannels && afterCount > 0; c++)
		if (finite)
			outPeak[c] = unity ? inPeak[c] : inPeak[c] * std::fabs (gain);
		else if (!peaked[c])
			outPeak[c] = scaledPeakOf (spans.rest[c], spans.restFrames, gain,
			                           scaledPeakOf (spans.first[c], spans.firstFrames, gain, 0.f));
	std::atomic<float>* const* peak = peaks;
	for (int32 m = 0; m < beforeCount; m++)
		for (int32 c = 0; c < kChannels; c++)
			KpxOpChannelVuSplitter::raisePeak (**peak++, inPeak[c]);
	for (int32 m = 0; m < afterCount; m++)
		for (int32 c = 0; c < kChannels; c++)
			KpxOpChannelVuSplitter::raisePeak (**peak++, outPeak[c]);
	finishMix (pass);
}

void KpxMixRecord::mixRoutes (const Pass& pass, float* const* outputs, int32* counts, int32 count, const float* pan,
                              int32 peaking, float* outPeak, bool* peaked) const
{
	// Each bus channel the main output feeds, in the route's order: the
	// track's channel (panned: the panner's output) written or added.
	const KPXTimeBuffer::BlockSpans& spans = pass.spans;
	for (int32 r = 0; r < routeCount; r++)
	{
		const int32 from = routeFrom[r];
		const int32 to = routeTo[r];
		if (to >= count || !outputs[to])
			continue;
		const bool first = counts[to]++ == 0;
		if (from < 0)
		{
			addZeros (outputs[to], spans.firstFrames + spans.restFrames, first);
			continue;
		}
		outPeak[from] = mixChannel (spans, pan ? 0 : from, outputs[to], first, !unity, pan ? pan + from : nullptr, gain,
		                            peaking, outPeak[from]);
		peaked[from] = true;
	}
}

void KpxMixRecord::finishMix (const Pass& pass)
{
	const KPXTimeBuffer::BlockSpans& spans = pass.spans;
	fetches[kRingFetch] = spans.ringLine ? spans.ringLine : this;
	fetches[kRingFetch + 1] = spans.silenceLine ? spans.silenceLine : this;
	lastSilent = spans.silent;
	// A silent block names no frames (it fetches none of the next).
	if (!lastSilent)
	{
		fetches[kFramesFetch] = spans.next[0];
		if (channels > 1)
			fetches[kFramesFetch + 1] = spans.next[1];
	}
	blocks.store (blocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	if (!unity)
		scaledBlocks.store (scaledBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool KpxMixRecord::takeHeldGains (bool finite, float faderPeak, int32 frames, float pan[2])
{
	// The gains held: nothing the device's settled block rests on changed
	// since the block that passed them (the caller found the operator's
	// count there, read before each pass). The block counts as the
	// device's there. Audio thread: no allocation, no lock, no system
	// call.
	if (!finite || !held || !std::isfinite (faderPeak * heldPan[0]) || !std::isfinite (faderPeak * heldPan[1]))
		return false;
	pan[0] = heldPan[0];
	pan[1] = heldPan[1];
	panner->countHeldBlock (frames);
	heldBlocks.store (heldBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	return true;
}

bool KpxMixRecord::takePannerBlock (bool finite, float faderPeak, int32 frames, float pan[2], bool quiet)
{
	// Quiet (a block on the silence lease with nothing handed over since the
	// last, which found the changes at heldChanges where it held): the
	// operator's count is where it was. Audio thread: no allocation, no
	// lock, no system call.
	const uint32 changes = quiet && held ? heldChanges : panner->getSettledChanges ();
	if (changes == heldChanges && takeHeldGains (finite, faderPeak, frames, pan))
		return true;
	held = false;
	if (!finite || !panner->passSettledMonoBlock (faderPeak, pan))
		return false;
	if (panner->holdsSettledMonoGains () && linkHeldTally ())
	{
		held = true;
		heldChanges = changes;
		heldPan[0] = pan[0];
		heldPan[1] = pan[1];
		// The pass slots' copies of the held gains are stale.
		notePassChange ();
	}
	return true;
}

bool KpxMixRecord::linkHeldTally ()
{
	// As the gains start to be held (rare: not a block of the steady
	// state). Audio thread: no allocation, no lock, no system call.
	if (tallyOp && tallyOp != panner)
		return false;
	if (!panner->linkHeldTally (&heldTally))
		return false;
	tallyOp = panner;
	return true;
}

void KpxMixRecord::cutHeldTally ()
{
	// Main thread, no block running: tallyOp is still the channel's (every
	// way an insert leaves the main output cuts first).
	if (tallyOp)
		tallyOp->unlinkHeldTally (&heldTally);
	tallyOp = nullptr;
	held = false;
}

bool KpxMixRecord::leaseTrackPlays () const
{
	return track->playsPlainly () && track->playsNormally () && track->getPlaybackStream () == leaseStream;
}

bool KpxMixRecord::clockPlays (const KpxDirectClock& clock)
{
	return clock.usable && !clock.silent && !clock.scrubbing;
}

bool KpxMixRecord::leaseStart (const KpxDirectClock& clock, int64& start) const
{
	start = clock.position + leaseLatency;
	return !(clock.valid && start < clock.reference);
}

bool KpxMixRecord::leaseClock (KpxDirectClock& clock, int64& start, bool quiet) const
{
	// What beginDirectBlock asks before the read, in its order, on the
	// lines a lease keeps (the track's switch words, the clock once a
	// block); the stream's answer stays while the lease holds
	// (keepsDirectBuffer: its play mode normal, no scrub), and so do the
	// track's latency and block (an edit disarms the record). Audio thread:
	// no allocation, no lock, no system call.
	if ((!quiet && !leaseTrackPlays ()) || !KpxOpTrack::readDirectClock (root, clock) || !clockPlays (clock))
		return false;
	return leaseStart (clock, start);
}

bool KpxMixRecord::leaseCovers (KpxDirectClock& clock, int64& start, bool quiet) const
{
	// The silent form in force, then what the direct block asks; audio
	// thread: no allocation, no lock, no system call.
	if (!silentForm || !isSilenceLeases () || KpxProcessChannel::isSilenceFlagsActive () ||
	    !leaseClock (clock, start, quiet))
		return false;
	return quiet ? lease.covers (start, start + leaseFrames) : leaseBuffer->holdsSilence (lease, start, start + leaseFrames);
}

KPXTimeBuffer* KpxMixRecord::readFramesLease (KPXTimeBuffer::BlockSpans& spans, KpxDirectClock& clock,
                                              KPXTimeBuffer::DirectRun& run)
{
	// What beginDirectBlock asks and finds, with the block's spans off the
	// lease; its last sample looked at as readFromDisk would. A lease that
	// does not hold the block is given up (the direct read then reads it).
	// Audio thread: no allocation, no lock, no system call.
	KPXTimeBuffer* const buffer = framesBuffer;
	framesBuffer = nullptr;
	int64 start = 0;
	if (!isFramesLeases () || !leaseClock (clock, start, false) ||
	    !buffer->readLeased (framesLease, start, start + leaseFrames, spans, run) || !KpxOpTrack::endsPlainly (spans))
	{
		notePassChange ();
		return nullptr;
	}
	// The lease's start follows the blocks now and then, as a silence
	// lease's: the preload thread's loads drop the oldest frames (the
	// pass slots' copies are then stale).
	if (start - framesLease.stretch.from >= kFollowFrames)
	{
		buffer->followFramesLease (framesLease, start);
		notePassChange ();
	}
	framesLeasedBlocks.store (framesLeasedBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	framesBuffer = buffer;
	return buffer;
}

void KpxMixRecord::takeLease (KPXTimeBuffer* buffer, int64 start, int32 frames, bool signal)
{
	leaseBuffer = nullptr;
	framesBuffer = nullptr;
	notePassChange ();
	IAudioPlaybackStream* stream = track->getPlaybackStream ();
	if (!stream || !stream->keepsDirectBuffer () || track->getDirectRoot () != root)
		return;
	const int64 latency = track->getDirectLatency ();
	if (latency < -0x7FFFFFFF || latency > 0x7FFFFFFF)
		return;
	if (signal ? !buffer->leaseFrames (start, frames, channels, framesLease)
	           : !buffer->leaseSilence (start, frames, lease))
		return;
	// The lease's first block reads the track and the buffer again.
	quietLease = false;
	leaseStream = stream;
	leaseLatency = int32 (latency);
	leaseFrames = frames;
	(signal ? framesBuffer : leaseBuffer) = buffer;
}

bool KpxMixRecord::takeRestingBlock (int32 frames, bool quiet)
{
	// The rest held: nothing the device's settled block rests on changed
	// since the block that passed it (the operator's count read first, as
	// takePannerBlock reads it). The block counts as the device's there.
	// Audio thread: no allocation, no lock, no system call.
	const uint32 changes = quiet && held ? heldChanges : panner->getSettledChanges ();
	if (held && changes == heldChanges)
	{
		panner->countHeldBlock (frames);
		heldBlocks.store (heldBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
		return true;
	}
	held = false;
	if (!panner->passSettledIdentityBlock ())
		return false;
	if (panner->holdsSettledMonoGains () && linkHeldTally ())
	{
		held = true;
		heldChanges = changes;
		heldPan[0] = 1.f;
		heldPan[1] = 1.f;
		notePassChange ();
	}
	return true;
}

bool KpxMixRecord::stereoFinite (const KPXTimeBuffer::BlockSpans& spans)
{
	bool finite = true;
	for (int32 c = 0; c < 2; c++)
		peakAndFinite (spans.rest[c], spans.restFrames, peakAndFinite (spans.first[c], spans.firstFrames, 0.f, finite),
		               finite);
	return finite;
}

bool KpxMixRecord::mixSilence (const Pass* pass, int32 frames, float* const* outputs, int32* counts, int32 count,
                               uint64& zeroAdds, bool quiet)
{
	// The channel's own silent block: its source cleared (+0 whatever the
	// samples were below the threshold), the zeros through the fader (and
	// the panner's settled block) into the bus. So each bus channel gets a
	// zero of the products' sign: written where it comes first; added
	// otherwise, where x + (-0) is x for every x and x + (+0) is x but for a
	// -0, which it makes +0. That add is the same wherever it comes among
	// the senders' adds ((a + 0) + b == (a + b) + 0), so the bus does it
	// once after the last sender (zeroAdds) instead of a pass a track.
	// The meters take nothing: a zero raises no peak (peaks are never
	// below +0). What the channel's silent block counts (its silence tail,
	// where it has one; a skip with the silence flags on) is its own.
	// Audio thread: no allocation, no lock, no system call.
	float pan[2] = {1.f, 1.f};
	if (!silentForm || KpxProcessChannel::isSilenceFlagsActive () ||
	    (panned && !takePannerBlock (true, 0.f, frames, pan, quiet)) ||
	    (resting && !takeRestingBlock (frames, quiet)))
	{
		runUnits ();
		return false;
	}
	mixSilentRoutes (pass, frames, outputs, counts, count, zeroAdds, pan);
	return true;
}

void KpxMixRecord::mixSilentRoutes (const Pass* pass, int32 frames, float* const* outputs, int32* counts,
                                    int32 count, uint64& zeroAdds, const float pan[2])
{
	// A frames lease ends here: the next read may lease the silence (a
	// block on the silence lease has none: takeLease holds one at a time).
	// Audio thread: no allocation, no lock, no system call.
	if (pass)
	{
		framesBuffer = nullptr;
		notePassChange ();
	}
	const float faded = unity ? 0.f : 0.f * gain;
	for (int32 r = 0; r < routeCount; r++)
	{
		const int32 from = routeFrom[r];
		const int32 to = routeTo[r];
		if (to >= count || !outputs[to])
			continue;
		// A cleared channel of a wider output splitter is +0 too.
		const float zero = from < 0 ? 0.f : panned ? faded * pan[from] : faded;
		if (counts[to]++ == 0)
			fillZeros (outputs[to], frames, zero);
		else if (!std::signbit (zero))
		{
			if (to < 64)
				zeroAdds |= uint64 (1) << to;
			else
				addZeros (outputs[to], frames, false);
		}
	}
	if (pass)
	{
		silentBlocks.store (silentBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
		finishMix (*pass);
		return;
	}
	// On the lease: the fetches ahead stay as the last read left them.
	leasedBlocks.store (leasedBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	if (!unity)
		scaledBlocks.store (scaledBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool KpxMixRecord::mixPanned (const Pass& pass, float* const* outputs, int32* counts, int32 count, float inPeak,
                              bool finiteIn)
{
	const KPXTimeBuffer::BlockSpans& spans = pass.spans;
	// A mono track: the fader's products, then the panner's two. Nothing is
	// written before the panner's device passed the block (its gains are
	// this block's); a non-number or infinity, in or out, is the channel's
	// block (the device clears it). Audio thread: no allocation, no lock, no
	// system call.
	const float faderPeak = unity ? inPeak : inPeak * gain;
	float pan[2] = {};
	const bool finite = finiteIn && std::isfinite (faderPeak);
	if (!takePannerBlock (finite, faderPeak, spans.firstFrames + spans.restFrames, pan))
	{
		runUnits ();
		return false;
	}
	mixPannedRoutes (pass, outputs, counts, count, inPeak, pan);
	return true;
}

void KpxMixRecord::mixPannedRoutes (const Pass& pass, float* const* outputs, int32* counts, int32 count, float inPeak,
                                    const float pan[2])
{
	// Audio thread: no allocation, no lock, no system call.
	float outPeak[2] {};
	bool peaked[2] {};
	mixRoutes (pass, outputs, counts, count, pan, kNoPeaks, outPeak, peaked);
	raisePannedMeters (*this, inPeak, pan);
	finishMix (pass);
}

template <typename Holder>
[[gnu::always_inline]] inline void KpxMixRecord::raisePannedMeters (const Holder& from, float inPeak,
                                                                     const float pan[2])
{
	// The largest magnitude of the products is the product of the largest
	// magnitude (rounding never turns an order round, every sample is
	// finite here and a product's magnitude is that of the magnitudes'):
	// the fader's peak and each panner output's from the input's peak, no
	// pass over the samples. Audio thread: no allocation, no lock, no
	// system call.
	std::atomic<float>* const* peak = from.peaks;
	const float faded = from.unity ? inPeak : inPeak * std::fabs (from.gain);
	const int32 metered = from.beforeCount + from.afterCount;
	if (metered <= 2 && from.pannedCount == 2)
	{
		// A channel's own meters, where it shows them (the input's and the
		// fader's: both before it at unity, else one before and one after;
		// or the one of them), then the panner's two outputs: no loop, the
		// meters raised in the loops' order.
		if (metered > 0)
			KpxOpChannelVuSplitter::raisePeak (*peak[0], from.beforeCount > 0 ? inPeak : faded);
		if (metered > 1)
			KpxOpChannelVuSplitter::raisePeak (*peak[1], from.beforeCount > 1 ? inPeak : faded);
		KpxOpChannelVuSplitter::raisePeak (*peak[metered], faded * std::fabs (pan[0]));
		KpxOpChannelVuSplitter::raisePeak (*peak[metered + 1], faded * std::fabs (pan[1]));
		return;
	}
	for (int32 m = 0; m < from.beforeCount; m++)
		KpxOpChannelVuSplitter::raisePeak (**peak++, inPeak);
	for (int32 m = 0; m < from.afterCount; m++)
		KpxOpChannelVuSplitter::raisePeak (**peak++, faded);
	for (int32 k = 0; k < from.pannedCount; k++)
		KpxOpChannelVuSplitter::raisePeak (**peak++, faded * std::fabs (pan[k]));
}

bool KpxMixRecord::arm (uint32 epoch)
{
	// The channel's block just ran its lean pass into the main output alone
	// (tookMixForm); what it read and wrote is taken as it stands. Audio
	// thread, right after that block.
	track = FCast<KpxOpTrack> (channel.source);
	root = channel.getRoot ();
	// A track whose stream reads no time buffer straight (the mixer's
	// player channel, a scrub, another play mode) would find no block to
	// read and run its channel's own (mixInto's direct read fails): it is
	// not armed, and the channel runs its block at its own step, asked
	// again after it, without the set-up below each block.
	IAudioPlaybackStream* const stream = track ? track->getPlaybackStream () : nullptr;
	if (!stream || !stream->getDirectBuffer (track->getOutputChannels ()))
		return false;
	KpxOpChannelVuSplitter* const input = channel.inputSplitter;
	KpxOpChannelVuSplitter* const output = channel.outputSplitter;
	KpxOpOutputSplitterPatcher* const main = channel.mainOutputPatcher;
	const int32 inputChannels = input->getInputChannels ();
	if (!track || !root || !main || inputChannels < 1 || inputChannels > kMaxChannels ||
	    track->getOutputChannels () != inputChannels)
		return false;
	channels = int8 (inputChannels);
	KpxOpBus* target = main->getTarget ();
	if (!target || !target->mixesRecords ())
		return false;
	gain = channel.mixGain;
	unity = channel.mixUnity;
	// Through the main output's panner (tookMixForm named it the only
	// output effect, the output splitter right behind it): a mono track
	// panned onto the splitter's two channels, which passes them on.
	panned = channel.mixPanned;
	resting = channel.mixResting && !panned;
	panner = nullptr;
	pannedCount = 0;
	held = false;
	std::atomic<float>* pannedPeak[2] {};
	if (resting)
	{
		// A stereo track past its panner at rest, the fader at unity: the
		// output splitter's channels are the track's.
		panner = FCast<KpxOpEffect> (main->getInsert ());
		if (!panner || !unity || channels != 2 || panner->getInputChannels () != 2 ||
		    panner->getOutputChannels () != 2 || output->getInputChannels () != 2)
			return false;
	}
	if (panned)
	{
		panner = FCast<KpxOpEffect> (main->getInsert ());
		if (!panner || channels != 1 || panner->getInputChannels () != 1 || panner->getOutputChannels () != 2 ||
		    output->getInputChannels () != 2)
			return false;
		if (output->metersEveryChannel ())
		{
			for (int32 k = 0; k < 2; k++)
				if (!(pannedPeak[k] = output->findMeteredPeak (k)))
					return false;
			pannedCount = 2;
		}
	}
	// The bus channels the main output's table points at the output
	// splitter's channels with, as the bus gathers them.
	float* const* table = main->getQueueOutputs (main->getBufferIndex ());
	routeCount = 0;
	for (int32 b = 0; table && b < main->countQueueChannels (); b++)
	{
		if (!main->isQueueChannelLive (b))
			continue;
		// A channel of a wider output splitter than the chain (a mono chain
		// into a stereo bus) is cleared by the lean pass: it feeds zeros.
		int32 from = -2;
		for (int32 c = 0; c < output->getInputChannels (); c++)
			if (table[b] && table[b] == output->getChannelOutput (c))
				from = panned || c < channels ? c : -1;
		if (from == -2 || routeCount == kMaxRoutes)
			return false;
		routeFrom[routeCount] = int8 (from);
		routeTo[routeCount] = int8 (b);
		routeCount++;
	}
	// The meters as the lean pass raises them: at unity every meter sees
	// the input; off unity the input splitter's before the fader, the post
	// and the output splitter's after it. Panned, the output splitter's
	// are the panner's (above).
	// The meters before the fader come first in peaks (the input
	// splitter's is always one), those after it next, meter after meter.
	beforeCount = 0;
	afterCount = 0;
	int32 peakCount = 0;
	KpxOpChannelVuSplitter* const meters[] = {input, channel.postSplitter, output};
	for (int32 m = 0; m < (panned ? 2 : 3); m++)
	{
		if (!meters[m]->metersEveryChannel ())
			continue;
		if (peakCount + channels > kMaxPeaks)
			return false;
		for (int32 c = 0; c < channels; c++)
			if (!(peaks[peakCount++] = meters[m]->findMeteredPeak (c)))
				return false;
		(unity || m == 0 ? beforeCount : afterCount)++;
	}
	for (int32 k = 0; k < pannedCount; k++)
	{
		if (peakCount == kMaxPeaks)
			return false;
		peaks[peakCount++] = pannedPeak[k];
	}
	// The places past them name the first again: the fetches ahead take
	// every place without a count (the input splitter always meters, so
	// there is a first).
	if (peakCount == 0)
		return false;
	for (int32 i = peakCount; i < kMaxPeaks; i++)
		peaks[i] = peaks[0];
	// The fetches' hints: the switch words, the stream's lines (none left
	// null); the ring and the frames once a block read them.
	const void* found[kMaxLines] {};
	found[0] = track->getSwitchLine ();
	int32 foundCount = 1;
	if (IAudioPlaybackStream* stream = track->getPlaybackStream ())
		foundCount += std::max (0, std::min (stream->getDirectLines (found + 1, kMaxLines - 1), kMaxLines - 1));
	// The ring, the silence word and the frames once a block read them.
	for (const void*& fetch : fetches)
		fetch = this;
	int32 lineCount = 0;
	for (int32 i = 0; i < foundCount; i++)
		if (found[i])
			fetches[kLinesFetch + lineCount++] = found[i];
	lastSilent = false;
	leaseBuffer = nullptr;
	// Silent blocks are the record's where the channel's own would count
	// nothing (no silence tail; the flags are looked at each block).
	silentForm = channel.getSilenceTailBlocks () == 0;
	dueEpoch = epoch;
	notePassChange ();
	due = -1;
	return true;
}
