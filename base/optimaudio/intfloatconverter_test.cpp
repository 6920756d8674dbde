#include "optimaudio/intfloatconvertervariants.h"
#include "optimaudio/processorprofiles.h"
#include "optimaudio/samplerules.h"
#include "optimaudio/staticintfloatconverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN ();
const float kInf = std::numeric_limits<float>::infinity ();
const float kBelowOne = std::nextafter (1.f, 0.f);

// Every variant this machine runs; where the vector variant runs its AVX2
// bodies, also one held to its SSE2 bodies, and where it runs 512-bit bodies,
// one held to AVX2.
std::vector<ModuleRef<IntFloatConverter>> variants ()
{
	auto all = everyVariant<IntFloatConverter> (createIntFloatConverter);
#if VD_OPTIMAUDIO_X86
	for (size_t v = 0; v < all.size (); v++)
	{
		auto* piv = all[v]->getOptimizationLevel () == 2 ? static_cast<IntFloatConverterPIV*> (all[v].get ()) : nullptr;
		if (!piv || !piv->wide)
			continue;
		const bool wider = piv->wider;
		for (bool keepWide : {false, true})
		{
			if (keepWide && !wider)
				break;
			auto* held = new IntFloatConverterPIV;
			held->fallback = new IntFloatConverterGeneric;
			held->wide = keepWide;
			held->wider = false;
			all.emplace_back (held);
		}
		break;
	}
#endif
	return all;
}

uint32 bitsOf (float f)
{
	uint32 u;
	std::memcpy (&u, &f, 4);
	return u;
}

// Float buffers at a chosen byte offset (below 64) from a 64-byte boundary.
struct FloatBlock
{
	explicit FloatBlock (int count, int offsetBytes = 0) : storage (static_cast<size_t> (count) + 32, 0.f)
	{
		const auto misplaced = static_cast<int> ((reinterpret_cast<uintptr_t> (storage.data ()) & 63) / 4);
		data = storage.data () + (16 - misplaced) % 16 + offsetBytes / 4;
	}
	std::vector<float> storage;
	float* data;
};

// Input: stored samples, how many bytes each takes, and what each must become.
struct InputCase
{
	const char* name;
	int bytes;
	std::vector<std::vector<uint8>> samples;
	std::vector<float> expected;
	std::function<void (IntFloatConverter&, const void*, float*, int)> run;
};

TEST (IntFloatConverter, InputEdgeValuesForEveryVariantBlockLengthAndAlignment)
{
	const float k24 = 0.99999988079071044921875f;
	const std::vector<InputCase> cases = {
	    {"int8", 1, {{0x80}, {0x7F}, {0x00}, {0xFF}}, {-1.f, 0.9921875f, 0.f, -1.f / 128},
	     [] (IntFloatConverter& c, const void* s, float* d, int n) { c.int8ToFloat (s, d, n, 1.f); }},
	    {"uint8", 1, {{0x00}, {0x80}, {0xFF}}, {-1.f, 0.f, 0.9921875f},
	     [] (IntFloatConverter& c, const void* s, float* d, int n) { c.uint8ToFloat (s, d, n, 1.f); }},
	    {"int16", 2, {{0x00, 0x80}, {0xFF, 0x7F}, {0x01, 0x00}, {0xFF, 0xFF}, {0, 0}},
	     {-1.f, 0.999969482421875f, 1.f / 32768, -1.f / 32768, 0.f},
	     [] (IntFloatConverter& c, const void* s, float* d, int n) { c.int16ToFloat (s, d, n, 1.f); }},
	    {"int16 big-endian gain 0.5", 2, {{0x80, 0x00}, {0x7F, 0xFF}, {0x00, 0x01}},
	     {-0.5f, 0.999969482421875f / 2, 0.5f / 32768},
	     [] (IntFloatConverter& c, const void* s, float* d, int n) { c.int16BEToFloat (s, d, n, 0.5f); }},
	    {"int24", 3, {{0x00, 0x00, 0x80}, {0xFF, 0xFF, 0x7F}, {0xFF, 0xFF, 0xFF}, {0x01, 0, 0}},
	     {-1.f, k24, -1.f / 8388608, 1.f / 8388608},
	     [] (IntFloatConverter& c, const void* s, float* d, int n) { c.int24ToFloat (s, d, n, 1.f); }},
	    {"int24 big-endian", 3, {{0x80, 0x00, 0x00}, {0x7F, 0xFF, 0xFF}, {0, 0, 0x01}}, {-1.f, k24, 1.f / 8388608},
	     [] (IntFloatConverter& c, const void* s, float* d, int n) { c.int24BEToFloat (s, d, n, 1.f); }},
	    {"int32 shift 8", 4, {{0xFF, 0xFF, 0x7F, 0x00}, {0x00, 0x00, 0x80, 0x00}, {0xFF, 0xFF, 0x7F, 0xFF}},
	     {k24, -1.f, k24},
	     [] (IntFloatConverter& c, const void* s, float* d, int n) { c.int32ToFloat (s, d, n, 8, 1.f); }},
	    {"int32 big-endian", 4, {{0x80, 0, 0, 0}, {0x40, 0, 0, 0}}, {-1.f, 0.5f},
	     [] (IntFloatConverter& c, const void* s, float* d, int n) { c.int32BEToFloat (s, d, n, 0, 1.f); }},
	    {"float gain 1 keeps every bit", 4, {{0x01, 0x00, 0xA0, 0x7F}, {0, 0, 0x80, 0x7F}, {0, 0, 0, 0x80}},
	     {std::bit_cast<float> (0x7FA00001u), kInf, -0.f},
	     [] (IntFloatConverter& c, const void* s, float* d, int n) { c.floatToFloat (s, d, n, 1.f); }},
	    {"float big-endian gain 0.5", 4, {{0x3F, 0x80, 0, 0}, {0xC0, 0, 0, 0}}, {0.5f, -1.f},
	     [] (IntFloatConverter& c, const void* s, float* d, int n) { c.floatBEToFloat (s, d, n, 0.5f); }},
	};
	for (auto& conv : variants ())
	{
		SCOPED_TRACE (variantName (*conv));
		for (const InputCase& tc : cases)
		{
			SCOPED_TRACE (tc.name);
			for (int count : {1, 14, 15, 16, 37, 100})
			{
				for (int offset : {0, 4, 8, 12, 20, 44, 60})
				{
					std::vector<uint8> src;
					for (int i = 0; i < count; i++)
					{
						const auto& s = tc.samples[static_cast<size_t> (i) % tc.samples.size ()];
						src.insert (src.end (), s.begin (), s.end ());
					}
					FloatBlock dst (count + 1, offset);
					dst.data[count] = 42.f;
					tc.run (*conv, src.data (), dst.data, count);
					for (int i = 0; i < count; i++)
					{
						const float e = tc.expected[static_cast<size_t> (i) % tc.expected.size ()];
						ASSERT_EQ (bitsOf (dst.data[i]), bitsOf (e))
						    << "count " << count << " offset " << offset << " sample " << i;
					}
					ASSERT_EQ (dst.data[count], 42.f) << "nothing past the count";
				}
			}
		}
	}
}

TEST (IntFloatConverter, InputsOfEveryVariantEqualTheGenericOnes)
{
	auto convs = variants ();
	IntFloatConverter& ref = *convs.front ();
	// Every 16-bit value, and 24-bit values with all byte patterns near the edges.
	std::vector<uint8> int16s;
	for (int v = 0; v < 65536; v++)
	{
		int16s.push_back (static_cast<uint8> (v));
		int16s.push_back (static_cast<uint8> (v >> 8));
	}
	std::mt19937 rng (3);
	std::vector<uint8> int24s;
	for (int i = 0; i < 30000; i++)
	{
		const uint32 v = (i < 512) ? static_cast<uint32> (i - 256) : rng ();
		int24s.insert (int24s.end (), {static_cast<uint8> (v), static_cast<uint8> (v >> 8), static_cast<uint8> (v >> 16)});
	}
	const int n16 = 65536, n24 = 30000;
	using Run = std::function<void (IntFloatConverter&, float*, float*)>;
	const std::vector<std::pair<const char*, Run>> ops = {
	    {"int16", [&] (IntFloatConverter& c, float* l, float*) { c.int16ToFloat (int16s.data (), l, n16, 0.7f); }},
	    {"int16BE", [&] (IntFloatConverter& c, float* l, float*) { c.int16BEToFloat (int16s.data (), l, n16, 1.3f); }},
	    {"int16Stereo",
	     [&] (IntFloatConverter& c, float* l, float* r) { c.int16StereoToFloat (int16s.data (), l, r, n16 / 2, 0.7f, 1.f); }},
	    {"int16BEStereo",
	     [&] (IntFloatConverter& c, float* l, float* r) {
		     c.int16BEStereoToFloat (int16s.data (), l, r, n16 / 2, 1.f, -2.f);
	     }},
	    {"int24", [&] (IntFloatConverter& c, float* l, float*) { c.int24ToFloat (int24s.data (), l, n24, 0.3f); }},
	    // Gains so small that gain / 2^31 is no longer a normal number.
	    {"int16 tiny gain", [&] (IntFloatConverter& c, float* l, float*) { c.int16ToFloat (int16s.data (), l, n16, 3e-37f); }},
	    {"int16Stereo tiny gain",
	     [&] (IntFloatConverter& c, float* l, float* r) {
		     c.int16StereoToFloat (int16s.data (), l, r, n16 / 2, 1e-38f, -7e-39f);
	     }},
	    {"int24 tiny gain", [&] (IntFloatConverter& c, float* l, float*) { c.int24ToFloat (int24s.data (), l, n24, 2e-38f); }},
	    {"int32", [&] (IntFloatConverter& c, float* l, float*) { c.int32ToFloat (int16s.data (), l, n16 / 2 - 3, 0, 0.7f); }},
	    {"int32BE shift 8",
	     [&] (IntFloatConverter& c, float* l, float*) { c.int32BEToFloat (int16s.data (), l, n16 / 2 - 3, 8, 1.3f); }},
	};
	for (size_t v = 1; v < convs.size (); v++)
	{
		SCOPED_TRACE (variantName (*convs[v]));
		for (const auto& [name, run] : ops)
		{
			SCOPED_TRACE (name);
			for (int offset : {0, 4, 12, 36})
			{
				FloatBlock a (n16, offset), b (n16, offset), c (n16, offset), d (n16, offset);
				run (ref, a.data, b.data);
				run (*convs[v], c.data, d.data);
				EXPECT_EQ (0, std::memcmp (a.data, c.data, n16 * sizeof (float))) << "offset " << offset;
				EXPECT_EQ (0, std::memcmp (b.data, d.data, n16 * sizeof (float))) << "offset " << offset;
			}
		}
		// Destinations at different offsets go the scalar way, with the same results.
		FloatBlock l1 (64), r1 (64, 8), l2 (64), r2 (64, 8);
		ref.int16StereoToFloat (int16s.data () + 1000, l1.data, r1.data, 64, 1.f, 0.5f);
		convs[v]->int16StereoToFloat (int16s.data () + 1000, l2.data, r2.data, 64, 1.f, 0.5f);
		EXPECT_EQ (0, std::memcmp (l1.data, l2.data, 64 * sizeof (float)));
		EXPECT_EQ (0, std::memcmp (r1.data, r2.data, 64 * sizeof (float)));
	}
}

TEST (IntFloatConverter, InputsReadNoBytePastTheBlock)
{
	// Exactly sized heap blocks: the address sanitizer stops any read past them.
	for (auto& conv : variants ())
	{
		SCOPED_TRACE (variantName (*conv));
		for (int count : {15, 16, 17, 18, 23, 24, 25, 64})
		{
			std::vector<uint8> src24 (static_cast<size_t> (count) * 3, 0x11);
			std::vector<uint8> frames16 (static_cast<size_t> (count) * 4, 0x22);
			std::vector<uint8> src16 (static_cast<size_t> (count) * 2, 0x22);
			FloatBlock l (count), r (count);
			conv->int24ToFloat (src24.data (), l.data, count, 1.f);
			EXPECT_EQ (l.data[count - 1], static_cast<float> (0x111111) / 8388608.f);
			conv->int16StereoToFloat (frames16.data (), l.data, r.data, count, 1.f, 1.f);
			conv->int16BEToFloat (src16.data (), l.data, count, 1.f);
			EXPECT_EQ (l.data[count - 1], static_cast<float> (0x2222) / 32768.f);
			std::vector<uint8> frames24 (static_cast<size_t> (count) * 6, 0x11);
			conv->int24StereoToFloat (frames24.data (), l.data, r.data, count, 1.f, 1.f);
			EXPECT_EQ (r.data[count - 1], static_cast<float> (0x111111) / 8388608.f);
			std::vector<uint8> src32 (static_cast<size_t> (count) * 4, 0x11);
			conv->int32ToFloat (src32.data (), l.data, count, 0, 1.f);
			EXPECT_EQ (l.data[count - 1], static_cast<float> (0x11111111) / 2147483648.f);
		}
	}
}

TEST (IntFloatConverter, StereoInputsSplitFramesWithTheirOwnGains)
{
	for (auto& conv : variants ())
	{
		SCOPED_TRACE (variantName (*conv));
		const int frames = 40;
		std::vector<int16> frames16;
		std::vector<float> framesF;
		for (int i = 0; i < frames; i++)
		{
			frames16.insert (frames16.end (), {static_cast<int16> (i * 100), static_cast<int16> (-i * 100)});
			framesF.insert (framesF.end (), {static_cast<float> (i), static_cast<float> (-i)});
		}
		FloatBlock l (frames), r (frames);
		conv->int16StereoToFloat (frames16.data (), l.data, r.data, frames, 1.f, 0.5f);
		conv->floatStereoToFloat (framesF.data (), l.data + 0, l.data + 0, 0, 1.f, 1.f); // no frames, no writes
		for (int i = 0; i < frames; i++)
		{
			ASSERT_EQ (l.data[i], static_cast<float> (i * 100) / 32768.f);
			ASSERT_EQ (r.data[i], static_cast<float> (-i * 100) / 65536.f);
		}
		conv->floatStereoToFloat (framesF.data (), l.data, r.data, frames, 1.f, 0.5f);
		for (int i = 0; i < frames; i++)
		{
			ASSERT_EQ (l.data[i], static_cast<float> (i));
			ASSERT_EQ (r.data[i], static_cast<float> (-i) * 0.5f);
		}
		l.data[0] = 7.f;
		conv->int16ToFloat (frames16.data (), l.data, -3, 1.f);
		EXPECT_EQ (l.data[0], 7.f) << "a negative count writes nothing";
	}
}

// Output tables. Each row: the float sample at gain 1 and what the generic
// rule writes, what the vector rule writes (halves to even, every sample).
struct OutRow
{
	float x;
	int32 generic, even;
};

const float L16 = 1.f / 32768.f;
const float L24 = 1.f / 8388608.f;
const float L31 = 1.f / 2147483648.f;

const std::vector<OutRow> kRows16 = {
    {0.f, 0, 0},
    {1.f, 32767, 32767},
    {-1.f, -32768, -32768},
    {L16, 1, 1},
    {-L16, -1, -1},
    {0.5f * L16, 0, 0},
    {-0.5f * L16, 0, 0},
    {1.5f * L16, 2, 2},
    {2.5f * L16, 2, 2},
    {-2.5f * L16, -2, -2},
    {0.25f * L16, 0, 0},
    {32767.5f * L16, 32767, 32767},
    {1.0001f, 32767, 32767},
    {-1.0001f, -32768, -32768},
    {kInf, 32767, 32767},
    {-kInf, -32768, -32768},
    {kNaN, 0, 0},
};

const std::vector<OutRow> kRows24 = {
    {0.f, 0, 0},
    {1.f, 0x7FFFFF, 0x7FFFFF},
    {kBelowOne, 0x7FFFFF, 0x7FFFFF},
    {-1.f, -0x800000, -0x800000},
    {L24, 1, 1},
    {-L24, -1, -1},
    {0.5f * L24, 0, 0},
    {-0.5f * L24, 0, 0},
    {1.5f * L24, 2, 2},
    {2.5f * L24, 2, 2},
    {0.7f * L24, 1, 1},
    {-L31, 0, 0},
    {255.5f * L31, 1, 1},
    {1.0001f, 0x7FFFFF, 0x7FFFFF},
    {-1.0001f, -0x800000, -0x800000},
    {-kInf, -0x800000, -0x800000},
    {kNaN, 0, 0},
};

int32 read16 (const uint8* p, bool bigEndian)
{
	return static_cast<int16> (bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
}

int32 read24 (const uint8* p, bool bigEndian)
{
	const uint32 u = bigEndian ? (p[0] << 16 | p[1] << 8 | p[2]) : (p[2] << 16 | p[1] << 8 | p[0]);
	return static_cast<int32> (u << 8) >> 8;
}

// The 16- and 24-bit outputs, one source or two mixed into two destinations.
struct OutForm
{
	const char* name;
	int bits;
	bool bigEndian, mix;
	float (*run) (IntFloatConverter&, float*, float*, uint8*, uint8*, int, float, float, float);
};

const OutForm kForms[] = {
    {"floatToInt16", 16, false, false,
     [] (IntFloatConverter& c, float* s1, float*, uint8* d1, uint8*, int n, float g, float st, float pk) {
	     return c.floatToInt16 (s1, d1, n, false, g, st, pk);
     }},
    {"floatToInt16BE", 16, true, false,
     [] (IntFloatConverter& c, float* s1, float*, uint8* d1, uint8*, int n, float g, float st, float pk) {
	     return c.floatToInt16BE (s1, d1, n, false, g, st, pk);
     }},
    {"mixToInt16", 16, false, true,
     [] (IntFloatConverter& c, float* s1, float* s2, uint8* d1, uint8* d2, int n, float g, float st, float pk) {
	     return c.mixToInt16 (s1, s2, d1, d2, n, g, g, st, st, pk, false);
     }},
    {"mixToInt16BE", 16, true, true,
     [] (IntFloatConverter& c, float* s1, float* s2, uint8* d1, uint8* d2, int n, float g, float st, float pk) {
	     return c.mixToInt16BE (s1, s2, d1, d2, n, g, g, st, st, pk, false);
     }},
    {"floatToInt24", 24, false, false,
     [] (IntFloatConverter& c, float* s1, float*, uint8* d1, uint8*, int n, float g, float st, float pk) {
	     return c.floatToInt24 (s1, d1, n, false, g, st, pk);
     }},
    {"floatToInt24BE", 24, true, false,
     [] (IntFloatConverter& c, float* s1, float*, uint8* d1, uint8*, int n, float g, float st, float pk) {
	     return c.floatToInt24BE (s1, d1, n, false, g, st, pk);
     }},
    {"mixToInt24", 24, false, true,
     [] (IntFloatConverter& c, float* s1, float* s2, uint8* d1, uint8* d2, int n, float g, float st, float pk) {
	     return c.mixToInt24 (s1, s2, d1, d2, n, g, g, st, st, pk, false);
     }},
    {"mixToInt24BE", 24, true, true,
     [] (IntFloatConverter& c, float* s1, float* s2, uint8* d1, uint8* d2, int n, float g, float st, float pk) {
	     return c.mixToInt24BE (s1, s2, d1, d2, n, g, g, st, st, pk, false);
     }},
};

TEST (IntFloatConverter, SixteenAndTwentyFourBitOutputsFollowEachVariantsRules)
{
	for (auto& conv : variants ())
	{
		const bool vector = conv->getOptimizationLevel () == 2;
		SCOPED_TRACE (variantName (*conv));
		for (const OutForm& f : kForms)
		{
			SCOPED_TRACE (f.name);
			const auto& rows = f.bits == 16 ? kRows16 : kRows24;
			const int k = static_cast<int> (rows.size ());
			// A short block (scalar everywhere), and a long one in which every value
			// fills a whole group of four, so it meets every lane: the vector
			// variant rounds each sample alike wherever it lies.
			for (int count : {14, 4 * k + 3})
			{
				FloatBlock s1 (count), s2 (count);
				for (int i = 0; i < count; i++)
				{
					// Mixing halves each source: the sum is the row's value.
					const float x = rows[static_cast<size_t> ((i / 4) % k)].x;
					s1.data[i] = f.mix ? x * 0.5f : x;
					s2.data[i] = x * 0.5f;
				}
				const int bytes = f.bits / 8;
				std::vector<uint8> d1 (static_cast<size_t> (count * bytes)), d2 (d1.size ());
				f.run (*conv, s1.data, s2.data, d1.data (), d2.data (), count, 1.f, 0.f, -1.f);
				for (int i = 0; i < count; i++)
				{
					const OutRow& row = rows[static_cast<size_t> ((i / 4) % k)];
					int32 expected = row.generic;
					if (vector)
						expected = row.even;
					for (const auto* d : {&d1, &d2})
					{
						if (d == &d2 && !f.mix)
							continue;
						const uint8* p = d->data () + i * bytes;
						const int32 got = f.bits == 16 ? read16 (p, f.bigEndian) : read24 (p, f.bigEndian);
						ASSERT_EQ (got, expected) << "count " << count << " sample " << i << " x " << row.x;
					}
				}
			}
		}
	}
}

// The vector rule as a plain model: y clipped and rounded to nearest, halves to even.
int32 evenModel (float y, float lo, float hi)
{
	return static_cast<int32> (std::nearbyint (std::fmin (std::fmax (y, lo), hi)));
}

// The gain of every sample as the vector variant ramps it: serially through
// the head (up to a 16-byte boundary of the source at the given offset), in
// four lane chains 4 steps apart through the body, serially again in the tail.
std::vector<float> vectorGains (int bits, int count, int offset, float gain, float step)
{
	const float full = bits == 16 ? 32768.f : 8388608.f;
	float g = (gain - static_cast<float> (count) * step) * full;
	const float st = step * full, st4 = 4.f * st;
	std::vector<float> gains;
	const int head = ((16 - offset) & 15) / 4;
	for (int i = 0; i < head; i++)
		gains.push_back (g += st);
	const int remaining = count - head;
	const int body = bits == 16 ? remaining & ~7 : (remaining > 2 ? (remaining - 2) / 4 * 4 : 0);
	float lanes[4];
	for (int l = 0; l < 4; l++)
		lanes[l] = g + st * static_cast<float> (l + 1);
	for (int k = 0; k < body; k += 4)
	{
		for (float v : lanes)
			gains.push_back (v);
		g = lanes[3];
		for (float& v : lanes)
			v += st4;
	}
	while (static_cast<int> (gains.size ()) < count)
		gains.push_back (g += st);
	return gains;
}

// What the vector variant writes for a sample of weighted value y, wherever
// it lies in its block.
int32 vectorModel (const OutForm& f, float y)
{
	if (y != y)
		return 0;
	if (f.bits == 16)
		return evenModel (y, -32768.f, 32767.f);
	return evenModel (y, -8388608.f, 8388607.f);
}

TEST (IntFloatConverter, VectorOutputsMatchTheirModelOnRandomBlocks)
{
	std::mt19937 rng (11);
	std::uniform_real_distribution<float> dist (-1.2f, 1.2f);
	// Now and then a value no block of audio should hold: the screening bodies
	// must find each NaN and each product past 2^31 (the 16-bit ones clip only
	// there), and every body clips the rest.
	const float odd[] = {1e12f, kNaN, kInf, -kInf, 3.f, -3.f, -kNaN, -1e12f};
	auto sample = [&] (int i) { return i % 37 == 5 ? odd[static_cast<size_t> (i / 37) % std::size (odd)] : dist (rng); };
	for (auto& conv : variants ())
	{
		if (conv->getOptimizationLevel () != 2)
			continue;
		SCOPED_TRACE (variantName (*conv));
		for (const OutForm& f : kForms)
		{
			SCOPED_TRACE (f.name);
			// Ramps up, down and through zero, and up from zero through many binades
			// (runs of a few groups between their edges); long blocks take several
			// runs of gains.
			for (float step : {0.f, 7e-4f, -3.1e-3f, 0.8f / 600, 0.8f / 1100})
			{
				for (int count : {15, 16, 17, 18, 19, 33, 64, 129, 600, 1100})
				{
					for (int offset : {0, 4, 8, 12})
					{
						SCOPED_TRACE (::testing::Message () << "count " << count << " offset " << offset << " step " << step);
						FloatBlock s1 (count, offset), s2 (count, offset);
						for (int i = 0; i < count; i++)
						{
							s1.data[i] = sample (i);
							s2.data[i] = sample (i + 11);
						}
						const int bytes = f.bits / 8;
						// Exactly sized: the address sanitizer stops any write past count * bytes.
						std::vector<uint8> d1 (static_cast<size_t> (count * bytes)), d2 (d1.size ());
						const float gain = 0.8f;
						const float peak = f.run (*conv, s1.data, s2.data, d1.data (), d2.data (), count, gain, step, -1.f);
						const float full = f.bits == 16 ? 32768.f : 8388608.f;
						const std::vector<float> gains = vectorGains (f.bits, count, offset, gain, step);
						float modelPeak = -full;
						for (int i = 0; i < count; i++)
						{
							const float g = gains[static_cast<size_t> (i)];
							const float y = f.mix ? s1.data[i] * g + s2.data[i] * g : s1.data[i] * g;
							modelPeak = std::fmax (modelPeak, std::fabs (y));
							const int32 expected = vectorModel (f, y);
							const uint8* p = d1.data () + i * bytes;
							ASSERT_EQ (f.bits == 16 ? read16 (p, f.bigEndian) : read24 (p, f.bigEndian), expected)
							    << "sample " << i;
							if (f.mix)
							{
								ASSERT_EQ (0, std::memcmp (p, d2.data () + i * bytes, static_cast<size_t> (bytes)));
							}
						}
						EXPECT_EQ (peak, modelPeak / full);
					}
				}
			}
		}
	}
}

// Ramps of the 16-bit outputs over whole blocks, where the vector variant
// steps the lanes' gains inside binades as runs and chains them at the edges:
// ramps whose lanes land exactly on binade edges or just below them, fades
// out to zero and through it, steps below the grid, steps exactly half of it
// (which stay in the chain), ramps whose lanes meet their edges in different
// groups, and block lengths that end on every lane.
TEST (IntFloatConverter, SixteenBitRampsAcrossBinadeEdgesFollowTheModel)
{
	struct RampCase
	{
		float gain, step;
		int count;
	};
	const RampCase cases[] = {
	    {0.9f, 0.9f / 4096, 4096},                  // up from zero through a dozen binades
	    {1.f + 0x1p-5f, 0x1p-12f, 4096},            // every lane lands on each edge exactly
	    {1.f + 0x1p-5f - 0x1p-20f, 0x1p-12f, 4096}, // just below the edges
	    {0.f, -0.9f / 4096, 4096},                  // fade out to zero
	    {-0.5f, -1.f / 4096, 4096},                 // through zero
	    {0.75f, 0x1p-27f, 2048},                    // four samples step half the grid: the chain takes them
	    {0.75f, 0x1p-29f, 2048},                    // below the grid: the gains stand still
	    {0.99f, 0.9f / 3001, 3001},                 // lanes meet their edges in different groups
	    {0.9f, 0.9f / 4099, 4099},                  // lengths that end on every lane
	    {0.9f, 0.9f / 4101, 4101},
	    {0.9f, 0.9f / 4103, 4103},
	    {0.2f, 1e-6f, 1000},           // a slow glide inside one binade
	    {0.9f, 0.9f / 64, 64},         // a fast ramp: every group at an edge
	    {3e-30f, 3e-30f / 2048, 2048}, // gains near the smallest that take runs
	};
	std::mt19937 rng (5);
	std::uniform_real_distribution<float> dist (-1.f, 1.f);
	for (auto& conv : variants ())
	{
		if (conv->getOptimizationLevel () != 2)
			continue;
		SCOPED_TRACE (variantName (*conv));
		for (const RampCase& c : cases)
		{
			SCOPED_TRACE (::testing::Message () << "gain " << c.gain << " step " << c.step << " count " << c.count);
			FloatBlock src (c.count);
			for (int i = 0; i < c.count; i++)
				src.data[i] = dist (rng);
			const std::vector<float> gains = vectorGains (16, c.count, 0, c.gain, c.step);
			for (const OutForm& f : kForms)
			{
				if (f.bits != 16 || f.mix)
					continue;
				SCOPED_TRACE (f.name);
				std::vector<uint8> dst (static_cast<size_t> (2 * c.count));
				const float peak =
				    f.run (*conv, src.data, nullptr, dst.data (), nullptr, c.count, c.gain, c.step, -1.f);
				float modelPeak = -32768.f;
				for (int i = 0; i < c.count; i++)
				{
					const float y = src.data[i] * gains[static_cast<size_t> (i)];
					modelPeak = std::fmax (modelPeak, std::fabs (y));
					ASSERT_EQ (read16 (dst.data () + 2 * i, f.bigEndian), vectorModel (f, y))
					    << "sample " << i;
				}
				EXPECT_EQ (peak, modelPeak / 32768.f);
			}
		}
	}
}

// The vector 24- and 32-bit outputs first convert without the clip and convert
// again where a lane went past it: one sample past full scale at each place of
// a block (every lane of every vector, either sign), and an incoming peak above
// everything the block holds, which must come back. The 24-bit forms follow
// the vector model, the 32-bit ones the generic object.
TEST (IntFloatConverter, OneClippedSampleAnywhereAndIncomingPeaksAboveTheBlock)
{
	auto convs = variants ();
	IntFloatConverter& ref = *convs.front ();
	const int count = 48;
	const float gain = 0.8f;
	std::mt19937 rng (29);
	std::uniform_real_distribution<float> quiet (-0.5f, 0.5f);
	std::vector<float> base (count);
	for (float& x : base)
		x = quiet (rng);
	// Runs one case on each variant: fill sets the block, check the results.
	auto each = [&] (int offset, int at, auto check) {
		for (auto& conv : convs)
		{
			SCOPED_TRACE (variantName (*conv));
			FloatBlock s1 (count, 4 * offset), s2 (count, 4 * offset);
			std::copy (base.begin (), base.end (), s1.data);
			std::copy (base.rbegin (), base.rend (), s2.data);
			if (at >= 0)
				s1.data[at] = at % 2 ? -1.5f : 1.5f;
			check (*conv, s1.data, s2.data);
		}
	};
	for (int offset : {0, 1})
		for (float step : {0.f, 0.001f})
			for (float peak : {-1.f, 3.f})
				for (int at = -1; at < count; at++)
				{
					SCOPED_TRACE (::testing::Message () << "offset " << offset << " step " << step << " peak " << peak
					                                    << " clipped at " << at);
					for (const OutForm& f : kForms)
					{
						if (f.bits != 24)
							continue;
						SCOPED_TRACE (f.name);
						each (offset, at, [&] (IntFloatConverter& conv, float* s1, float* s2) {
							if (conv.getOptimizationLevel () != 2)
								return;
							std::vector<uint8> d1 (3 * count), d2 (d1.size ());
							const float got = f.run (conv, s1, s2, d1.data (), d2.data (), count, gain, step, peak);
							const std::vector<float> gains = vectorGains (24, count, 4 * offset, gain, step);
							float modelPeak = peak * 8388608.f;
							for (int i = 0; i < count; i++)
							{
								const float g = gains[static_cast<size_t> (i)];
								const float y = f.mix ? s1[i] * g + s2[i] * g : s1[i] * g;
								modelPeak = std::fmax (modelPeak, std::fabs (y));
								ASSERT_EQ (read24 (d1.data () + 3 * i, f.bigEndian), vectorModel (f, y))
								    << "sample " << i;
							}
							ASSERT_EQ (got, modelPeak / 8388608.f);
						});
					}
					for (int shift : {0, 8})
						for (bool bigEndian : {false, true})
						{
							SCOPED_TRACE (::testing::Message () << "int32 shift " << shift << " big-endian " << bigEndian);
							auto run = [&] (IntFloatConverter& c, float* s, uint8* d) {
								return bigEndian ? c.floatToInt32BE (s, d, count, false, shift, gain, step, peak)
								                 : c.floatToInt32 (s, d, count, false, shift, gain, step, peak);
							};
							std::vector<uint8> expected (4 * count);
							float expectedPeak = 0.f;
							each (offset, at, [&] (IntFloatConverter& conv, float* s1, float*) {
								std::vector<uint8> d (4 * count);
								const float got = run (conv, s1, d.data ());
								if (&conv == &ref)
								{
									expected = d;
									expectedPeak = got;
								}
								ASSERT_EQ (d, expected);
								ASSERT_EQ (bitsOf (got), bitsOf (expectedPeak));
							});
						}
					// Two 16-bit channels: the peak of each lane must reach the channel's peak.
					for (bool bigEndian : {false, true})
					{
						SCOPED_TRACE (::testing::Message () << "int16 stereo big-endian " << bigEndian);
						std::vector<uint8> expected (4 * count);
						float expectedPeaks[2] = {};
						each (offset, at, [&] (IntFloatConverter& conv, float* s1, float* s2) {
							std::vector<uint8> d (4 * count);
							float peaks[2] = {peak, peak};
							(conv.*(bigEndian ? &IntFloatConverter::floatToInt16BEStereo
							                  : &IntFloatConverter::floatToInt16Stereo)) (
							    s1, s2, d.data (), count, &peaks[0], gain, 0.5f * gain, step, -step, &peaks[1], false);
							if (&conv == &ref)
							{
								expected = d;
								std::copy (peaks, peaks + 2, expectedPeaks);
							}
							ASSERT_EQ (d, expected);
							ASSERT_EQ (bitsOf (peaks[0]), bitsOf (expectedPeaks[0]));
							ASSERT_EQ (bitsOf (peaks[1]), bitsOf (expectedPeaks[1]));
						});
					}
				}
}

TEST (IntFloatConverter, VectorOutputsFallBackToTheGenericRulesForMisplacedSources)
{
	for (auto& conv : variants ())
	{
		SCOPED_TRACE (variantName (*conv));
		// Two sources at different offsets within 16 bytes: the generic code, by the
		// vector rule (halves to even).
		const int count = 32;
		FloatBlock s1 (count, 0), s2 (count, 4);
		for (int i = 0; i < count; i++)
		{
			s1.data[i] = 1.25f * L16;
			s2.data[i] = 1.25f * L16;
		}
		std::vector<uint8> d1 (count * 2), d2 (count * 2);
		conv->mixToInt16 (s1.data, s2.data, d1.data (), d2.data (), count, 1.f, 1.f, 0.f, 0.f, -1.f, false);
		for (int i = 0; i < count; i++)
			ASSERT_EQ (read16 (d1.data () + 2 * i, false), 2) << "sample " << i;
	}
}

TEST (IntFloatConverter, VectorOutputRampsFollowTheGenericRamp)
{
	auto convs = variants ();
	IntFloatConverter& ref = *convs.front ();
	for (auto& conv : convs)
	{
		SCOPED_TRACE (variantName (*conv));
		const int count = 203;
		FloatBlock src (count);
		for (int i = 0; i < count; i++)
			src.data[i] = 0.9f;
		for (const OutForm& f : kForms)
		{
			SCOPED_TRACE (f.name);
			const int bytes = f.bits / 8;
			std::vector<uint8> a (static_cast<size_t> (count * bytes)), b (a.size ()), a2 (a.size ()), b2 (a.size ());
			f.run (ref, src.data, src.data, a.data (), a2.data (), count, 0.75f, 0.001f, -1.f);
			f.run (*conv, src.data, src.data, b.data (), b2.data (), count, 0.75f, 0.001f, -1.f);
			for (int i = 0; i < count; i++)
			{
				const uint8* pa = a.data () + i * bytes;
				const uint8* pb = b.data () + i * bytes;
				const int32 va = f.bits == 16 ? read16 (pa, f.bigEndian) : read24 (pa, f.bigEndian);
				const int32 vb = f.bits == 16 ? read16 (pb, f.bigEndian) : read24 (pb, f.bigEndian);
				// Single-precision ramps accumulate rounding: a few millionths of full scale.
				ASSERT_LE (std::abs (va - vb), f.bits == 16 ? 1 : 64) << "sample " << i;
			}
			// The ramp ends on the gain at the last sample.
			const int32 last = f.bits == 16 ? read16 (a.data () + (count - 1) * bytes, f.bigEndian)
			                                : read24 (a.data () + (count - 1) * bytes, f.bigEndian);
			const float lastExpected = (f.mix ? 1.8f : 0.9f) * 0.75f * (f.bits == 16 ? 32768.f : 8388608.f);
			EXPECT_NEAR (last, std::fmin (lastExpected, f.bits == 16 ? 32767.f : 8388607.f), f.bits == 16 ? 1.f : 64.f);
		}
	}
}

// The other output formats: generic in every variant.
struct OtherRow
{
	const char* name;
	std::function<float (IntFloatConverter&, float*, uint8*, int)> run;
	int bytes;
	std::vector<float> in;
	std::vector<uint32> out; // the bytes of each sample as an unsigned value in memory order
};

uint32 sampleBytes (const uint8* p, int bytes)
{
	uint32 v = 0;
	for (int b = 0; b < bytes; b++)
		v = v << 8 | p[b];
	return v;
}

TEST (IntFloatConverter, OtherOutputFormatsWriteTheirRules)
{
	const float L8 = 1.f / 128.f;
	const std::vector<OtherRow> rows = {
	    {"floatToInt8", [] (IntFloatConverter& c, float* s, uint8* d, int n) { return c.floatToInt8 (s, d, n, false, 1.f, 0.f, -1.f); },
	     1, {0.5f * L8, 0.999f, -1.f, 1.f, 1.5f * L8, -1.5f * L8, -1.01f, kNaN}, {0x00, 0x7F, 0x80, 0x7F, 0x01, 0xFF, 0x80, 0x00}},
	    {"floatToUInt8", [] (IntFloatConverter& c, float* s, uint8* d, int n) { return c.floatToUInt8 (s, d, n, false, 1.f, 0.f, -1.f); },
	     1, {-1.f, 0.f, 1.f, 2.f, kNaN}, {0x00, 0x80, 0xFF, 0xFF, 0x80}},
	    {"floatToUInt8 gain 0.5", [] (IntFloatConverter& c, float* s, uint8* d, int n) { return c.floatToUInt8 (s, d, n, false, 0.5f, 0.f, -1.f); },
	     1, {0.f}, {0x40}},
	    {"mixToUInt8 gains 0.5", [] (IntFloatConverter& c, float* s, uint8* d, int n) { return c.mixToUInt8 (s, s, d, d, n, 0.5f, 0.5f, 0.f, 0.f, -1.f, false); },
	     1, {0.f, 1.f}, {0x80, 0xFF}},
	    {"floatToInt32 shift 8", [] (IntFloatConverter& c, float* s, uint8* d, int n) { return c.floatToInt32BE (s, d, n, false, 8, 1.f, 0.f, -1.f); },
	     4, {1.f, -1.f, kBelowOne, 0.5f / 8388608.f, -0.5f / 8388608.f}, {0x007FFFFF, 0xFF800000, 0x007FFFFF, 0x00000001, 0xFFFFFFFF}},
	    {"floatToInt32 shift 16", [] (IntFloatConverter& c, float* s, uint8* d, int n) { return c.floatToInt32BE (s, d, n, false, 16, 1.f, 0.f, -1.f); },
	     4, {0.99999f, -1.f, 2.f}, {0x00007FFF, 0xFFFF8000, 0x00007FFF}},
	    {"floatToInt32 host order", [] (IntFloatConverter& c, float* s, uint8* d, int n) { return c.floatToInt32 (s, d, n, false, 0, 1.f, 0.f, -1.f); },
	     4, {1.f, -1.f, -2.f, 0.5f * L31}, {0xFFFFFF7F, 0x00000080, 0x00000080, 0x01000000}},
	    {"floatToFloatBEClipped", [] (IntFloatConverter& c, float* s, uint8* d, int n) { return c.floatToFloatBEClipped (s, d, n, false, 1.f, 0.f, -1.f); },
	     4, {2.f, -3.f, 0.25f, kNaN}, {0x3F800000, 0xBF800000, 0x3E800000, 0x7FC00000}},
	    {"floatToFloatClipped", [] (IntFloatConverter& c, float* s, uint8* d, int n) { return c.floatToFloatClipped (s, d, n, false, 1.f, 0.f, -1.f); },
	     4, {2.f, -3.f, 0.25f, kNaN, -0.f}, {0x0000803F, 0x000080BF, 0x0000803E, 0x0000C07F, 0x00000080}},
	    {"floatToFloatBERamped", [] (IntFloatConverter& c, float* s, uint8* d, int n) { return c.floatToFloatBERamped (s, d, n, false, 2.f, 0.f, -1.f); },
	     4, {2.f, -0.25f}, {0x40800000, 0xBF000000}},
	    {"mixToFloatBEClipped", [] (IntFloatConverter& c, float* s, uint8* d, int n) { return c.mixToFloatBEClipped (s, s, d, d, n, 1.f, 1.f, 0.f, 0.f, -1.f, false); },
	     4, {0.75f, 0.25f}, {0x3F800000, 0x3F000000}},
	};
	for (auto& conv : variants ())
	{
		SCOPED_TRACE (variantName (*conv));
		for (const OtherRow& r : rows)
		{
			SCOPED_TRACE (r.name);
			const int k = static_cast<int> (r.in.size ());
			for (int count : {k, 4 * k + 3})
			{
				FloatBlock src (count);
				for (int i = 0; i < count; i++)
					src.data[i] = r.in[static_cast<size_t> (i % k)];
				std::vector<uint8> dst (static_cast<size_t> (count * r.bytes));
				r.run (*conv, src.data, dst.data (), count);
				for (int i = 0; i < count; i++)
					ASSERT_EQ (sampleBytes (dst.data () + i * r.bytes, r.bytes), r.out[static_cast<size_t> (i % k)])
					    << "sample " << i;
			}
		}
	}
}

TEST (IntFloatConverter, PeaksClearingAndRamps)
{
	for (auto& conv : variants ())
	{
		SCOPED_TRACE (variantName (*conv));
		float src[4] = {2.f, 0.5f, -0.25f, 0.f};
		float out[4];
		EXPECT_EQ (conv->floatToFloatClipped (src, out, 4, false, 1.f, 0.f, 0.5f), 2.f) << "taken before clipping";
		EXPECT_EQ (out[0], 1.f);

		// A ramp over 4 samples ending on the gain.
		float ones[4] = {1.f, 1.f, 1.f, 1.f};
		conv->floatToFloatRamped (ones, out, 4, false, 1.f, 0.25f, -1.f);
		EXPECT_EQ (std::vector<float> (out, out + 4), (std::vector<float> {0.25f, 0.5f, 0.75f, 1.f}));
		uint8 ramp16[8];
		conv->floatToInt16 (ones, ramp16, 4, true, 1.f, 0.25f, -1.f);
		EXPECT_EQ (read16 (ramp16, false), 8192);
		EXPECT_EQ (read16 (ramp16 + 6, false), 32767);
		EXPECT_EQ (std::vector<float> (ones, ones + 4), (std::vector<float> (4, 0.f))) << "cleared";

		// An empty block writes and clears nothing and gives the incoming peak back.
		float keep[2] = {0.5f, 0.5f};
		uint8 d[8] = {9, 9, 9, 9, 9, 9, 9, 9};
		EXPECT_EQ (conv->floatToInt24 (keep, d, 0, true, 1.f, 0.f, -1.f), -1.f);
		EXPECT_EQ (conv->floatToUInt8 (keep, d, 0, true, 1.f, 0.f, -1.f), -0.0078125f);
		EXPECT_EQ (conv->mixToInt32 (keep, keep, d, d, 0, 1.f, 1.f, 0.f, 0.f, 0.25f, true, 8), 0.25f);
		EXPECT_EQ (keep[0], 0.5f);
		EXPECT_EQ (d[0], 9);

		// Peaks in the float scale for every integer format.
		float wave[6] = {0.1f, -0.75f, 0.5f, 0.f, 0.25f, -0.5f};
		uint8 bytes[24];
		EXPECT_EQ (conv->floatToInt8 (wave, bytes, 6, false, 1.f, 0.f, -1.f), 0.75f);
		EXPECT_EQ (conv->floatToInt16BE (wave, bytes, 6, false, 1.f, 0.f, -1.f), 0.75f);
		EXPECT_EQ (conv->floatToInt24 (wave, bytes, 6, false, 1.f, 0.f, -1.f), 0.75f);
		EXPECT_EQ (conv->floatToInt32 (wave, bytes, 6, false, 8, 1.f, 0.f, -1.f), 0.75f);
		EXPECT_EQ (conv->mixToFloat (wave, wave, bytes, 6, false, 1.f, 1.f, 0.f, 0.f, -1.f), 1.5f);
		// The unsigned 8-bit peak measures the value with its offset, (x + 1) * 128,
		// entering as (p + 1) * 128 and returned as (P - 1) / 128.
		EXPECT_EQ (conv->floatToUInt8 (wave, bytes, 6, false, 1.f, 0.f, -1.f), 191.f / 128);
		float silence[3] = {0.f, 0.f, 0.f};
		EXPECT_EQ (conv->floatToUInt8 (silence, bytes, 3, false, 1.f, 0.f, -1.f), 127.f / 128);
		EXPECT_EQ (conv->floatToUInt8 (silence, bytes, 3, false, 1.f, 0.f, 0.5f), 191.f / 128) << "kept";
		EXPECT_EQ (conv->mixToUInt8 (wave, silence, bytes, bytes + 8, 3, 1.f, 1.f, 0.f, 0.f, 0.f, false), 191.f / 128);
		EXPECT_EQ (conv->mixToUInt8 (silence, silence, bytes, bytes + 8, 3, 0.5f, 0.5f, 0.f, 0.f, -1.f, false),
		           127.f / 128)
		    << "the offset is not weighted when mixing";
		float full[1] = {-1.f};
		EXPECT_EQ (conv->floatToUInt8 (full, bytes, 1, false, 1.f, 0.f, -1.f), -1.f / 128);
	}
}

TEST (IntFloatConverter, InterleavingOutputsKeepOnePeakPerChannel)
{
	for (auto& conv : variants ())
	{
		SCOPED_TRACE (variantName (*conv));
		float l[3] = {0.5f, -1.f, 0.25f}, r[3] = {-0.125f, 0.25f, 2.f};
		uint8 d[18];
		std::memset (d, 0xEE, sizeof (d));
		conv->floatToInt16Stereo (l, r, d, 3, nullptr, 1.f, 0.5f, 0.f, 0.f, nullptr, false);
		EXPECT_EQ (read16 (d, false), 16384);
		EXPECT_EQ (read16 (d + 2, false), -2048);
		EXPECT_EQ (read16 (d + 10, false), 32767);
		float pl = 0.75f, pr = -1.f;
		conv->floatToInt24BEStereo (l, r, d, 3, &pl, 1.f, 1.f, 0.f, 0.f, &pr, true);
		EXPECT_EQ (read24 (d, true), 0x400000);
		EXPECT_EQ (read24 (d + 3, true), -0x100000);
		EXPECT_EQ (pl, 1.f);
		EXPECT_EQ (pr, 2.f);
		EXPECT_EQ (l[1], 0.f) << "cleared";
		EXPECT_EQ (r[2], 0.f) << "cleared";
		float ul[2] = {0.f, -1.f}, ur[2] = {1.f, 0.5f};
		float upl = -1.f;
		conv->floatToUInt8Stereo (ul, ur, d, 2, &upl, 1.f, 1.f, 0.f, 0.f, nullptr, false);
		EXPECT_EQ (std::vector<uint8> (d, d + 4), (std::vector<uint8> {0x80, 0xFF, 0x00, 0xC0}));
		EXPECT_EQ (upl, 127.f / 128) << "the offset counts: silence measures 128";
		float upr = 0.f;
		conv->floatToUInt8Stereo (ul, ur, d, 0, nullptr, 1.f, 1.f, 0.f, 0.f, &upr, false);
		EXPECT_EQ (upr, 127.f / 128) << "an empty block gives back (p + 1) * 128 - 1 over 128";
		float fl[2] = {3.f, 0.5f}, fr[2] = {-0.5f, 1.f};
		float out[4];
		conv->floatToFloatStereo (fl, fr, out, 2, nullptr, 1.f, 2.f, 0.f, 0.f, nullptr, false);
		EXPECT_EQ (std::vector<float> (out, out + 4), (std::vector<float> {3.f, -1.f, 0.5f, 2.f})) << "not clipped";
	}
}

// Every conversion, with its float buffers and its stored-format buffer at a
// byte offset of 1, 2 or 3 from a 4-byte boundary, gives the bytes the generic
// conversion gives on aligned buffers. Under the undefined-behaviour sanitizer
// a float read or written through a misaligned pointer stops the test.
using InMono = void (IntFloatConverter::*) (const void*, float*, int, float);
using InStereo = void (IntFloatConverter::*) (const void*, float*, float*, int, float, float);
using In32Mono = void (IntFloatConverter::*) (const void*, float*, int, int, float);
using In32Stereo = void (IntFloatConverter::*) (const void*, float*, float*, int, int, float, float);
using OutMono = float (IntFloatConverter::*) (float*, void*, int, bool, float, float, float);
using Out32Mono = float (IntFloatConverter::*) (float*, void*, int, bool, int, float, float, float);
using OutMix = float (IntFloatConverter::*) (float*, float*, void*, void*, int, float, float, float, float, float, bool);
using Out32Mix = float (IntFloatConverter::*) (float*, float*, void*, void*, int, float, float, float, float, float,
                                               bool, int);
using OutStereo = void (IntFloatConverter::*) (float*, float*, void*, int, float*, float, float, float, float, float*,
                                               bool);
using OutMixOne = float (IntFloatConverter::*) (float*, float*, void*, int, bool, float, float, float, float, float);

// One call: float buffers a and b, the stored-format buffer bytes; answers the peaks.
using AnyCall = std::function<std::vector<float> (IntFloatConverter&, float*, float*, uint8*, int)>;

std::vector<std::pair<std::string, AnyCall>> everyConversion ()
{
	using C = IntFloatConverter;
	std::vector<std::pair<std::string, AnyCall>> calls;
	for (InMono op : {&C::int8ToFloat, &C::uint8ToFloat, &C::int16ToFloat, &C::int16BEToFloat, &C::int24ToFloat,
	                  &C::int24BEToFloat, &C::floatToFloat, &C::floatBEToFloat})
		for (float gain : {1.f, 0.7f})
			calls.push_back ({"input " + std::to_string (calls.size ()), [=] (C& c, float* a, float*, uint8* x, int n) {
				                  (c.*op) (x, a, n, gain);
				                  return std::vector<float> ();
			                  }});
	for (InStereo op : {&C::int8StereoToFloat, &C::uint8StereoToFloat, &C::int16StereoToFloat,
	                    &C::int16BEStereoToFloat, &C::int24StereoToFloat, &C::int24BEStereoToFloat,
	                    &C::floatStereoToFloat, &C::floatBEStereoToFloat})
		for (float gain : {1.f, 0.7f})
			calls.push_back ({"stereo input " + std::to_string (calls.size ()), [=] (C& c, float* a, float* b, uint8* x, int n) {
				                  (c.*op) (x, a, b, n, 1.f, gain);
				                  return std::vector<float> ();
			                  }});
	for (In32Mono op : {&C::int32ToFloat, &C::int32BEToFloat})
		calls.push_back ({"int32 input", [=] (C& c, float* a, float*, uint8* x, int n) {
			                  (c.*op) (x, a, n, 8, 0.5f);
			                  return std::vector<float> ();
		                  }});
	for (In32Stereo op : {&C::int32StereoToFloat, &C::int32BEStereoToFloat})
		calls.push_back ({"int32 stereo input", [=] (C& c, float* a, float* b, uint8* x, int n) {
			                  (c.*op) (x, a, b, n, 0, 0.5f, 1.f);
			                  return std::vector<float> ();
		                  }});
	for (OutMono op : {&C::floatToFloatClipped, &C::floatToFloatBEClipped, &C::floatToInt8, &C::floatToUInt8,
	                   &C::floatToInt16, &C::floatToInt16BE, &C::floatToInt24, &C::floatToInt24BE,
	                   &C::floatToFloatRamped, &C::floatToFloatBERamped})
		for (float step : {0.f, 0.001f})
			calls.push_back ({"output " + std::to_string (calls.size ()), [=] (C& c, float* a, float*, uint8* x, int n) {
				                  return std::vector<float> {(c.*op) (a, x, n, true, 1.f, step, -1.f)};
			                  }});
	for (Out32Mono op : {&C::floatToInt32, &C::floatToInt32BE})
		calls.push_back ({"int32 output", [=] (C& c, float* a, float*, uint8* x, int n) {
			                  return std::vector<float> {(c.*op) (a, x, n, false, 8, 0.9f, 0.f, -1.f)};
		                  }});
	for (OutMix op : {&C::mixToFloatClipped, &C::mixToFloatBEClipped, &C::mixToInt8, &C::mixToUInt8, &C::mixToInt16,
	                  &C::mixToInt16BE, &C::mixToInt24, &C::mixToInt24BE})
		calls.push_back ({"mix " + std::to_string (calls.size ()), [=] (C& c, float* a, float* b, uint8* x, int n) {
			                  return std::vector<float> {(c.*op) (a, b, x, x + 4 * std::max (n, 0), n, 0.5f, 0.7f, 0.f, 0.001f, -1.f, true)};
		                  }});
	for (Out32Mix op : {&C::mixToInt32, &C::mixToInt32BE})
		calls.push_back ({"int32 mix", [=] (C& c, float* a, float* b, uint8* x, int n) {
			                  return std::vector<float> {(c.*op) (a, b, x, x + 4 * std::max (n, 0), n, 0.5f, 0.5f, 0.f, 0.f, 0.f, false, 0)};
		                  }});
	for (OutStereo op : {&C::floatToInt8Stereo, &C::floatToUInt8Stereo, &C::floatToInt16Stereo,
	                     &C::floatToInt16BEStereo, &C::floatToInt24Stereo, &C::floatToInt24BEStereo,
	                     &C::floatToFloatStereo, &C::floatToFloatBEStereo})
		calls.push_back ({"stereo output " + std::to_string (calls.size ()), [=] (C& c, float* a, float* b, uint8* x, int n) {
			                  float peakL = -1.f, peakR = 0.25f;
			                  (c.*op) (a, b, x, n, &peakL, 1.f, 0.5f, 0.f, 0.002f, &peakR, true);
			                  return std::vector<float> {peakL, peakR};
		                  }});
	for (OutMixOne op : {&C::mixToFloat, &C::mixToFloatBE})
		calls.push_back ({"mix to one", [=] (C& c, float* a, float* b, uint8* x, int n) {
			                  return std::vector<float> {(c.*op) (a, b, x, n, true, 1.f, 0.5f, 0.f, 0.f, -1.f)};
		                  }});
	return calls;
}

TEST (IntFloatConverter, EveryConversionTakesBuffersOffFourByteBoundaries)
{
	auto convs = variants ();
	IntFloatConverter& ref = *convs.front ();
	std::mt19937 rng (5);
	std::uniform_real_distribution<float> dist (-1.2f, 1.2f);
	for (int count : {7, 37})
	{
		const size_t bytes = static_cast<size_t> (count) * 8, floats = static_cast<size_t> (count) * 4;
		std::vector<uint8> stored (bytes);
		std::vector<float> a (static_cast<size_t> (count)), b (a.size ());
		for (auto& v : stored)
			v = static_cast<uint8> (rng ());
		for (size_t i = 0; i < a.size (); i++)
		{
			a[i] = dist (rng);
			b[i] = dist (rng);
		}
		for (const auto& [name, call] : everyConversion ())
		{
			SCOPED_TRACE (::testing::Message () << name << ", count " << count);
			// The reference: aligned buffers, generic conversion.
			std::vector<float> ra (a), rb (b);
			std::vector<uint8> rx (stored);
			const std::vector<float> refPeaks = call (ref, ra.data (), rb.data (), rx.data (), count);
			for (auto& conv : convs)
			{
				for (int offset : {1, 2, 3})
				{
					SCOPED_TRACE (::testing::Message () << variantName (*conv) << ", offset " << offset);
					// Three blocks, each at the offset within its own storage.
					std::vector<uint8> storage (3 * (bytes + 8));
					uint8* fa = storage.data () + offset;
					uint8* fb = fa + bytes + 8;
					uint8* fx = fb + bytes + 8;
					std::memcpy (fa, a.data (), floats);
					std::memcpy (fb, b.data (), floats);
					std::memcpy (fx, stored.data (), bytes);
					const std::vector<float> peaks = call (*conv, reinterpret_cast<float*> (fa),
					                                       reinterpret_cast<float*> (fb), fx, count);
					EXPECT_EQ (0, std::memcmp (fa, ra.data (), floats));
					EXPECT_EQ (0, std::memcmp (fb, rb.data (), floats));
					EXPECT_EQ (0, std::memcmp (fx, rx.data (), bytes));
					EXPECT_EQ (peaks, refPeaks);
				}
			}
		}
	}
}

TEST (IntFloatConverter, PeaksOfNaNsAndOfTinyOrHugeProducts)
{
	std::mt19937 rng (23);
	struct Block
	{
		const char* name;
		float low, high, gain, peak; // samples drawn from [low, high]
	};
	// A block of NaNs leaves the incoming peak. In the vector variant products
	// that are no normal numbers at 2^23 (but would be at 2^31), or normal at 2^23
	// but infinite at 2^31, give the peak of their scale as well. (The generic
	// 24-bit code works at 2^31, so only the 16-bit forms give huge products'
	// peaks in every variant.)
	const Block blocks[] = {{"NaN", kNaN, kNaN, 1.f, -1.f},
	                        {"NaN, peak 0.5", kNaN, kNaN, 1.f, 0.5f},
	                        {"subnormal products", 1e-30f, 2e-30f, 1e-16f, -1.f},
	                        // Finite at 2^23, beyond the float range at 2^31.
	                        {"huge products", 1e10f, 2e10f, 1e20f, -1.f},
	                        {"subnormal products of both signs", -2e-30f, 2e-30f, 3e-17f, 0.f},
	                        {"tiny peak", 0.f, 0.f, 1.f, 1e-44f},
	                        {"zero", 0.f, 0.f, 1.f, -0.f}};
	for (auto& conv : variants ())
	{
		SCOPED_TRACE (variantName (*conv));
		for (const Block& b : blocks)
		{
			SCOPED_TRACE (b.name);
			std::uniform_real_distribution<float> dist (b.low, b.high);
			for (const OutForm& f : kForms)
			{
				if (f.bits == 24 && b.gain > 1.f && conv->getOptimizationLevel () != 2)
					continue;
				SCOPED_TRACE (f.name);
				for (int round = 0; round < 20; round++)
				{
					const int count = 67;
					FloatBlock s1 (count), s2 (count);
					for (int i = 0; i < count; i++)
					{
						s1.data[i] = b.low == b.low ? dist (rng) : kNaN;
						s2.data[i] = b.low == b.low ? dist (rng) : kNaN;
					}
					std::vector<uint8> d1 (static_cast<size_t> (count * 3)), d2 (d1.size ());
					const float got = f.run (*conv, s1.data, s2.data, d1.data (), d2.data (), count, b.gain, 0.f, b.peak);
					// The largest magnitude at the 16- or 24-bit scale, NaNs left out.
					const float full = f.bits == 16 ? 32768.f : 8388608.f, g = b.gain * full;
					float expected = b.peak * full;
					for (int i = 0; i < count; i++)
					{
						const float y = std::fabs (f.mix ? s1.data[i] * g + s2.data[i] * g : s1.data[i] * g);
						if (y > expected)
							expected = y;
					}
					ASSERT_EQ (bitsOf (got), bitsOf (expected / full)) << "round " << round;
				}
			}
		}
	}
}

// Gain ramps are computed ahead in runs (samplerules::Chain): every value must
// be the one the serial chain g = g + step gives, bit for bit, also where the
// chain crosses binades or zero, where the step lies exactly halfway between
// two grid points of g, and for zeros, infinities and NaNs.
TEST (IntFloatConverter, GainChainsGiveTheSerialValues)
{
	std::mt19937 rng (17);
	std::vector<std::pair<float, float>> chains = {
	    {0.f, 1.f / 4096},        {-0.f, 0.f},          {-0.f, -0.f},       {1.f, 0.f},          {1.f, 0x1p-24f},
	    {1.f, 0x1p-25f},          {1.f, 3 * 0x1p-25f},  {1.f, 0x1p-26f},    {-1.f, 0x1p-24f},    {0.75f, -0x1p-10f},
	    {-3.f, 0.0137f},          {5e-30f, 1e-31f},     {1e30f, 1e22f},     {3e38f, 1e37f},      {1.f, kInf},
	    {kInf, 1.f},              {kNaN, 0.f},          {1.f, kNaN},        {1e-39f, 1e-40f},    {2.f, -1e-45f},
	    {8388608.f, 0.5f},        {8388608.f, 1.5f},    {-16777216.f, 3.f}, {29491.f, 28.8f},    {7.2f, 28.8f},
	};
	std::uniform_real_distribution<float> unit (-2.f, 2.f);
	for (int i = 0; i < 200; i++)
		chains.push_back ({unit (rng) * std::exp2f (static_cast<float> (rng () % 40) - 20.f),
		                   unit (rng) * std::exp2f (static_cast<float> (rng () % 40) - 30.f)});
	for (const auto& [start, step] : chains)
	{
		SCOPED_TRACE (::testing::Message () << "start " << start << " step " << step);
		samplerules::Chain chain (start, step);
		std::vector<float> got (5000);
		// In pieces of uneven length, as the converters ask for them.
		for (int at = 0, piece = 1; at < 5000; at += piece, piece = piece * 3 % 250 + 1)
			chain.fill (got.data () + at, std::min (piece, 5000 - at), 1);
		float g = start;
		for (int i = 0; i < 5000; i++)
		{
			g = g + step;
			ASSERT_EQ (bitsOf (got[static_cast<size_t> (i)]), bitsOf (g)) << "value " << i;
		}
	}
}

TEST (IntFloatConverter, VectorClippedFloatCopiesOnlyThePlainAlignedCase)
{
	for (auto& conv : variants ())
	{
		SCOPED_TRACE (variantName (*conv));
		const int count = 23;
		FloatBlock src (count), dst (count);
		for (int i = 0; i < count; i++)
			src.data[i] = (i % 3 == 0) ? 1.5f : (i % 3 == 1 ? -0.25f : kNaN);
		const float peak = conv->floatToFloatClipped (src.data, dst.data, count, false, 1.f, 0.f, -1.f);
		EXPECT_EQ (peak, conv->getOptimizationLevel () == 2 ? 0.f : 1.5f);
		for (int i = 0; i < count; i++)
		{
			const float e = (i % 3 == 0) ? 1.f : (i % 3 == 1 ? -0.25f : kNaN);
			ASSERT_EQ (bitsOf (dst.data[i]), bitsOf (e)) << "sample " << i;
		}
		EXPECT_EQ (conv->floatToFloatClipped (src.data, dst.data, count, true, 1.f, 0.f, 0.f), 1.5f);
		EXPECT_EQ (src.data[count - 1], 0.f) << "cleared";
	}
}

} // namespace

namespace {

// The 32-bit and two-channel 16-bit outputs and the 32-bit and two-channel
// 24-bit inputs keep the generic rules in every variant: the same bytes, peaks
// and cleared sources for edge values, every shift, constant gains and ramps,
// and block lengths around the vector widths.
TEST (IntFloatConverter, VectorFormsOfTheGenericRulesEqualThem)
{
	auto convs = variants ();
	IntFloatConverter& ref = *convs.front ();
	std::mt19937 rng (23);
	std::uniform_real_distribution<float> dist (-1.1f, 1.1f);
	const float edges[] = {kNaN,  kInf,       -kInf,     1.f,         -1.f,      kBelowOne, -kBelowOne,
	                       0.f,   -0.f,       0.5f / 32768, -0.5f / 32768, 1.5f / 32768, 0x1p-31f,  -0x1p-31f,
	                       1e-40f, 2.f,       -2.f,       32767.5f / 32768, -32768.5f / 32768};
	using Out = std::function<float (IntFloatConverter&, float*, float*, uint8*, int, float, float, float*)>;
	struct OutCase
	{
		const char* name;
		int bytes; // per frame
		Out run;
	};
	std::vector<OutCase> outs;
	for (int shift : {0, 8, 16, 31})
	{
		outs.push_back ({"floatToInt32", 4, [shift] (IntFloatConverter& c, float* a, float*, uint8* d, int n, float g, float s, float*) {
			                 return c.floatToInt32 (a, d, n, true, shift, g, s, 0.25f);
		                 }});
		outs.push_back ({"floatToInt32BE", 4, [shift] (IntFloatConverter& c, float* a, float*, uint8* d, int n, float g, float s, float*) {
			                 return c.floatToInt32BE (a, d, n, false, shift, g, s, -1.f);
		                 }});
	}
	outs.push_back ({"floatToInt16Stereo", 4, [] (IntFloatConverter& c, float* a, float* b, uint8* d, int n, float g, float s, float* peaks) {
		                 c.floatToInt16Stereo (a, b, d, n, &peaks[0], g, g * 0.5f, s, -s, &peaks[1], true);
		                 return 0.f;
	                 }});
	outs.push_back ({"floatToInt16BEStereo", 4, [] (IntFloatConverter& c, float* a, float* b, uint8* d, int n, float g, float s, float* peaks) {
		                 c.floatToInt16BEStereo (a, b, d, n, nullptr, g, 1.f, s, 0.f, &peaks[1], false);
		                 return 0.f;
	                 }});
	const std::pair<float, float> gains[] = {{1.f, 0.f}, {0.9f, 0.f}, {-0.f, 0.f}, {1.f, 1.f / 300}, {0.5f, -0.01f}, {3.f, 0x1p-25f}};
	// Sources also one float past a 16-byte boundary.
	for (int count : {0, 1, 7, 8, 9, 63, 64, 65, 300})
	{
		std::vector<float> a ((size_t)count + 2), b ((size_t)count + 2);
		for (int i = 0; i <= count; i++)
		{
			a[(size_t)i] = i % 3 == 0 ? edges[(size_t)i / 3 % std::size (edges)] : dist (rng);
			b[(size_t)i] = i % 4 == 1 ? edges[(size_t)i / 4 % std::size (edges)] : dist (rng);
		}
		for (int offset : {0, 1})
		for (const OutCase& o : outs)
			for (const auto& [gain, step] : gains)
			{
				SCOPED_TRACE (::testing::Message () << o.name << " count " << count << " offset " << offset << " gain "
				                                    << gain << " step " << step);
				std::vector<float> ra (a), rb (b);
				std::vector<uint8> rd ((size_t)count * o.bytes + 1);
				float refPeaks[2] = {0.5f, -0.f};
				const float refPeak =
				    o.run (ref, ra.data () + offset, rb.data () + offset, rd.data (), count, gain, step, refPeaks);
				for (size_t v = 1; v < convs.size (); v++)
				{
					SCOPED_TRACE (variantName (*convs[v]));
					std::vector<float> ca (a), cb (b);
					std::vector<uint8> cd (rd.size ());
					float peaks[2] = {0.5f, -0.f};
					const float peak =
					    o.run (*convs[v], ca.data () + offset, cb.data () + offset, cd.data (), count, gain, step, peaks);
					EXPECT_EQ (cd, rd);
					EXPECT_EQ (bitsOf (peak), bitsOf (refPeak));
					EXPECT_EQ (bitsOf (peaks[0]), bitsOf (refPeaks[0]));
					EXPECT_EQ (bitsOf (peaks[1]), bitsOf (refPeaks[1]));
					EXPECT_EQ (0, std::memcmp (ca.data (), ra.data (), a.size () * 4));
					EXPECT_EQ (0, std::memcmp (cb.data (), rb.data (), b.size () * 4));
				}
			}
	}

	// Inputs: every shift of 32-bit words in both byte orders, and two-channel
	// 24-bit frames, at lengths around the vector widths.
	std::vector<uint8> stored (8 * 301);
	for (size_t i = 0; i < stored.size (); i++)
		stored[i] = i < 64 ? (uint8)(i % 2 ? 0x80 : 0x7F) : (uint8)rng ();
	using In = std::function<void (IntFloatConverter&, const uint8*, float*, float*, int)>;
	std::vector<std::pair<std::string, In>> ins;
	for (int shift : {0, 8, 16, 31})
	{
		ins.push_back ({"int32 shift " + std::to_string (shift), [shift] (IntFloatConverter& c, const uint8* s, float* l, float*, int n) {
			                c.int32ToFloat (s, l, n, shift, 0.7f);
		                }});
		ins.push_back ({"int32BE shift " + std::to_string (shift), [shift] (IntFloatConverter& c, const uint8* s, float* l, float*, int n) {
			                c.int32BEToFloat (s, l, n, shift, 1e-38f);
		                }});
	}
	// Two-channel 24-bit gains: plain ones, a scale of 2^-118 (divided by 256
	// still a normal number), tiny ones below it, an infinity and a NaN.
	const std::pair<float, float> gains24[] = {{0.3f, -2.f}, {0x1p-95f, 1.f}, {1e-38f, 0.5f}, {0.5f, std::ldexp (-0.3f, -97)}, {kInf, kNaN}};
	for (const auto& [gainL, gainR] : gains24)
		ins.push_back ({"int24Stereo gains " + std::to_string (gainL) + " " + std::to_string (gainR),
		                [gainL = gainL, gainR = gainR] (IntFloatConverter& c, const uint8* s, float* l, float* r, int n) {
			                c.int24StereoToFloat (s, l, r, n, gainL, gainR);
		                }});
	// Destinations at several places within a cache line (the 512-bit bodies
	// mask their first vector up to the left one's line boundary), the right
	// one at another place than the left.
	for (int count : {0, 1, 8, 9, 16, 17, 27, 31, 33, 47, 300})
		for (int place : {0, 5, 13})
			for (const auto& [name, run] : ins)
			{
				SCOPED_TRACE (::testing::Message () << name << " count " << count << " place " << place);
				std::vector<float> rl ((size_t)count + 1), rr (rl.size ());
				run (ref, stored.data (), rl.data (), rr.data (), count);
				for (size_t v = 1; v < convs.size (); v++)
				{
					SCOPED_TRACE (variantName (*convs[v]));
					FloatBlock l (count + 1, 4 * place), r (count + 1, 4 * ((place + 3) % 16));
					run (*convs[v], stored.data (), l.data, r.data, count);
					EXPECT_EQ (0, std::memcmp (l.data, rl.data (), rl.size () * 4));
					EXPECT_EQ (0, std::memcmp (r.data, rr.data (), rr.size () * 4));
				}
			}
}

} // namespace

// Every conversion of every variant treats a count of zero or less as nothing
// to do, as the generic form does: it touches no byte of its buffers (each is
// one float long, so the address sanitizer stops a read or write past it) and
// answers the generic form's peaks bit for bit.
TEST (IntFloatConverter, CountsOfZeroOrLessTouchNothing)
{
	auto convs = variants ();
	IntFloatConverter& ref = *convs.front ();
	for (int count : {0, -1, -3, -4, -7, -8, -9, -15, -16, -17, -64, -1000, std::numeric_limits<int>::min ()})
	{
		for (const auto& [name, call] : everyConversion ())
		{
			SCOPED_TRACE (::testing::Message () << name << ", count " << count);
			auto runOn = [&, call = call] (IntFloatConverter& conv) {
				auto a = std::make_unique<float[]> (1), b = std::make_unique<float[]> (1);
				auto x = std::make_unique<uint8[]> (4);
				a[0] = 0.75f;
				b[0] = -0.5f;
				std::memset (x.get (), 0x5a, 4);
				std::vector<float> peaks = call (conv, a.get (), b.get (), x.get (), count);
				EXPECT_EQ (bitsOf (a[0]), bitsOf (0.75f));
				EXPECT_EQ (bitsOf (b[0]), bitsOf (-0.5f));
				EXPECT_EQ (samplerules::load32 (x.get ()), 0x5a5a5a5au);
				std::vector<uint32> bits;
				for (float p : peaks)
					bits.push_back (bitsOf (p));
				return bits;
			};
			const std::vector<uint32> expected = runOn (ref);
			for (auto& conv : convs)
			{
				SCOPED_TRACE (variantName (*conv));
				EXPECT_EQ (runOn (*conv), expected);
			}
		}
	}
}

// The conversions whose vector forms keep the generic bits (every input, the
// 32-bit outputs, the two-channel outputs, the mixes the generic object
// takes) give them at every length around the vector widths (4 to 64
// samples a step), with the float buffers at every 4-byte offset within 16
// bytes and the stored bytes at even and odd addresses.
TEST (IntFloatConverter, GenericBitsAtEveryLengthAroundTheWidthsAndOffsets)
{
	auto convs = variants ();
	IntFloatConverter& ref = *convs.front ();
	std::vector<int> lengths;
	for (int n = 1; n <= 70; n++)
		lengths.push_back (n);
	for (int n : {127, 128, 129, 255, 256, 257, 1023, 1024, 1025})
		lengths.push_back (n);
	std::mt19937 rng (29);
	std::uniform_real_distribution<float> dist (-1.05f, 1.05f);
	for (const auto& [name, call] : everyConversion ())
	{
		// The one-source outputs and the 8-, 16- and 24-bit mixes follow each variant's rules.
		if (name.rfind ("output ", 0) == 0 || name.rfind ("mix ", 0) == 0)
			continue;
		for (int count : lengths)
		{
			std::vector<float> a (static_cast<size_t> (count)), b (a.size ());
			for (size_t i = 0; i < a.size (); i++)
				a[i] = i % 29 == 3 ? -1.f : dist (rng), b[i] = dist (rng);
			std::vector<uint8> stored (static_cast<size_t> (count) * 8 + 1);
			for (auto& v : stored)
				v = static_cast<uint8> (rng ());
			std::vector<float> ra (a), rb (b);
			std::vector<uint8> rx (stored);
			const std::vector<float> refPeaks = call (ref, ra.data (), rb.data (), rx.data (), count);
			for (auto& conv : convs)
				for (int floatOffset : {0, 4, 8, 12})
					for (int byteOffset : {0, 1})
					{
						SCOPED_TRACE (::testing::Message () << name << ", count " << count << ", " << variantName (*conv)
						                                    << ", float offset " << floatOffset << ", byte offset "
						                                    << byteOffset);
						FloatBlock fa (count, floatOffset), fb (count, floatOffset);
						std::copy (a.begin (), a.end (), fa.data);
						std::copy (b.begin (), b.end (), fb.data);
						std::vector<uint8> x (stored.size () + 1);
						std::copy (stored.begin (), stored.end (), x.begin () + byteOffset);
						const std::vector<float> peaks = call (*conv, fa.data, fb.data, x.data () + byteOffset, count);
						ASSERT_EQ (0, std::memcmp (fa.data, ra.data (), ra.size () * sizeof (float)));
						ASSERT_EQ (0, std::memcmp (fb.data, rb.data (), rb.size () * sizeof (float)));
						ASSERT_EQ (0, std::memcmp (x.data () + byteOffset, rx.data (), rx.size () - 1));
						ASSERT_EQ (peaks, refPeaks);
					}
		}
	}
}

namespace {

// An integer output with constant gains: float sources a and b, destinations
// d1 (frames) and d2 (the mixes' second one).
struct IntOutput
{
	std::string name;
	int bytesPerFrame;
	std::function<void (IntFloatConverter&, float*, float*, uint8*, uint8*, int)> run;
};

std::vector<IntOutput> integerOutputs ()
{
	using C = IntFloatConverter;
	using Run = std::function<void (C&, float*, float*, uint8*, uint8*, int)>;
	std::vector<IntOutput> outs;
	auto add = [&] (std::string name, int bytesPerFrame, Run run) { outs.push_back ({name, bytesPerFrame, run}); };
	for (OutMono op : {&C::floatToInt16, &C::floatToInt16BE, &C::floatToInt24, &C::floatToInt24BE})
		add ("one source", op == &C::floatToInt16 || op == &C::floatToInt16BE ? 2 : 3,
		     [op] (C& c, float* a, float*, uint8* d1, uint8*, int n) { (c.*op) (a, d1, n, false, 1.f, 0.f, -1.f); });
	for (OutMix op : {&C::mixToInt16, &C::mixToInt16BE, &C::mixToInt24, &C::mixToInt24BE})
		add ("mix", op == &C::mixToInt16 || op == &C::mixToInt16BE ? 2 : 3,
		     [op] (C& c, float* a, float* b, uint8* d1, uint8* d2, int n) {
			     (c.*op) (a, b, d1, d2, n, 1.f, 0.5f, 0.f, 0.f, -1.f, false);
		     });
	for (OutStereo op : {&C::floatToInt16Stereo, &C::floatToInt16BEStereo, &C::floatToInt24Stereo,
	                     &C::floatToInt24BEStereo})
		add ("two channels", op == &C::floatToInt16Stereo || op == &C::floatToInt16BEStereo ? 4 : 6,
		     [op] (C& c, float* a, float* b, uint8* d1, uint8*, int n) {
			     (c.*op) (a, b, d1, n, nullptr, 1.f, 0.5f, 0.f, 0.f, nullptr, false);
		     });
	for (int shift : {0, 8})
	{
		for (Out32Mono op : {&C::floatToInt32, &C::floatToInt32BE})
			add ("32 bits, one source, shift " + std::to_string (shift), 4,
			     [op, shift] (C& c, float* a, float*, uint8* d1, uint8*, int n) {
				     (c.*op) (a, d1, n, false, shift, 1.f, 0.f, -1.f);
			     });
		for (Out32Mix op : {&C::mixToInt32, &C::mixToInt32BE})
			add ("32 bits, mix, shift " + std::to_string (shift), 4,
			     [op, shift] (C& c, float* a, float* b, uint8* d1, uint8* d2, int n) {
				     (c.*op) (a, b, d1, d2, n, 1.f, 0.5f, 0.f, 0.f, -1.f, false, shift);
			     });
	}
	// Names that tell the forms apart: their place in the list as well.
	for (size_t i = 0; i < outs.size (); i++)
		outs[i].name = std::to_string (i) + " " + outs[i].name + ", " + std::to_string (outs[i].bytesPerFrame) +
		               " bytes a frame";
	return outs;
}

// Floats at a byte offset from a 64-byte boundary (any offset, 4-byte ones too).
struct PlacedFloats
{
	PlacedFloats (const std::vector<float>& v, int offsetBytes) : storage (v.size () * 4 + 128)
	{
		const auto base = reinterpret_cast<uintptr_t> (storage.data ());
		uint8* at = storage.data () + (64 - base % 64) % 64 + offsetBytes;
		std::memcpy (at, v.data (), v.size () * 4);
		data = reinterpret_cast<float*> (at);
	}
	std::vector<uint8> storage;
	float* data;
};

} // namespace

// One rounding rule for every path: the same samples give the same bytes in
// every variant, at every place in a block, whether a block is short, its
// sources lie off a 4-byte boundary or at different offsets (the generic
// code), or it runs through the vector bodies.
TEST (IntFloatConverter, IntegerOutputsGiveTheSameBytesOnEveryPath)
{
	const float L16 = 0x1p-15f, L24 = 0x1p-23f, L31 = 0x1p-31f;
	const float below = std::nextafter (0.5f, 0.f);
	const std::vector<float> edges = {
	    0.f, -0.f, 1.f, -1.f, kBelowOne, -kBelowOne, 1.0001f, -1.0001f, 3.f, -3e9f, kInf, -kInf, kNaN, -kNaN,
	    // Halves and values next to them at 16 bits,
	    0.5f * L16, -0.5f * L16, 1.5f * L16, 2.5f * L16, -2.5f * L16, below * L16, -below * L16,
	    32766.5f * L16, -32767.5f * L16,
	    // at 24 bits,
	    0.5f * L24, -0.5f * L24, 1.5f * L24, -1.5f * L24, 2.5f * L24, 0.7f * L24, -0.7f * L24, below * L24,
	    8388606.5f * L24, -8388607.5f * L24,
	    // at 31 bits (the 32-bit words without a shift), and tiny values.
	    0.5f * L31, -1.5f * L31, 255.5f * L31, -L31, 1e-30f, -1e-30f, std::numeric_limits<float>::denorm_min (),
	    -std::numeric_limits<float>::denorm_min ()};
	IntFloatConverterGeneric reference;
	auto convs = variants ();
	for (const IntOutput& out : integerOutputs ())
	{
		SCOPED_TRACE (out.name);
		// Short blocks, and long ones in which each value meets every lane (an
		// odd number of edges) with the head and tail around them.
		for (int count : {14, 15, 17, static_cast<int> (edges.size ()) * 8 + 5})
		{
			std::vector<float> a (static_cast<size_t> (count)), b (a.size ());
			for (size_t i = 0; i < a.size (); i++)
			{
				a[i] = edges[i % edges.size ()];
				b[i] = edges[(i * 7 + 3) % edges.size ()];
			}
			const size_t bytes = static_cast<size_t> (count * out.bytesPerFrame);
			std::vector<uint8> want1 (bytes), want2 (bytes);
			{
				PlacedFloats pa (a, 0), pb (b, 0);
				out.run (reference, pa.data, pb.data, want1.data (), want2.data (), count);
			}
			for (auto& conv : convs)
				for (const auto& [offsetA, offsetB] : {std::pair {0, 0}, std::pair {4, 4}, std::pair {8, 8},
				                                       std::pair {12, 12}, std::pair {0, 4}, std::pair {2, 2},
				                                       std::pair {1, 1}, std::pair {4, 1}})
				{
					SCOPED_TRACE (::testing::Message () << variantName (*conv) << ", count " << count << ", offsets "
					                                    << offsetA << " and " << offsetB);
					PlacedFloats pa (a, offsetA), pb (b, offsetB);
					// Exactly sized: the address sanitizer stops any write past the block.
					std::vector<uint8> got1 (bytes), got2 (bytes);
					out.run (*conv, pa.data, pb.data, got1.data (), got2.data (), count);
					for (size_t i = 0; i < bytes; i++)
						ASSERT_EQ (got1[i], want1[i]) << "byte " << i << ", sample " << a[i / out.bytesPerFrame];
					ASSERT_EQ (got2, want2);
				}
		}
	}
}
