/*
 * Runs the sample kernels of each variant the machine can execute against pinned numbers, against
 * brute-force expectations and against the generic form. primitiveVariants supplies the modules,
 * signal supplies repeatable inputs full of awkward values, and sameBits judges the results where
 * float equality would mislead. The comparing tests take the first module of the list as the
 * reference, so the order of that list matters. Modules are built anew for each test, while
 * buffers are refilled between runs wherever a kernel writes into them.
 */
#include "optimaudio/optaudioprimitivesvariants.h"
#include "optimaudio/processorinfo.h"
#include "optimaudio/processorprofiles.h"
#include "optimaudio/staticaudioprimitives.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <random>
#include <string>
#include <vector>

namespace {

const float kQuietNaN = std::numeric_limits<float>::quiet_NaN ();
const float kInfinity = std::numeric_limits<float>::infinity ();

// Every variant this machine runs; where the vector variant has wide bodies,
// also one held to SSE, one held to AVX2 and, on any processor with
// AVX-512F, one with the 512-bit bodies.
std::vector<ModuleRef<OptAudioprimitives>> primitiveVariants ()
{
	// The tests that compare variants use the first entry as their reference, so the modules built
	// by hand below are appended behind these and never put in front.
	auto all = everyVariant<OptAudioprimitives> (createAudioPrimitives);
#if VD_OPTIMAUDIO_X86
	// From body 1 on, the modules below are forced to use 256-bit code, which would stop on an
	// illegal instruction without AVX2.
	if (!processorHasAvx2 ())
		return all;
	__builtin_cpu_init ();
	const bool has512 = __builtin_cpu_supports ("avx512f");
	// 0 leaves both flags off, 1 sets wide alone and 2 sets wide and wider together.
	for (int bodies : {0, 1, 2})
	{
		if (bodies == 2 && !has512)
			break;
		auto* held = new OptAudioprimitivesPIII;
		held->generic = new OptAudioprimitivesGeneric;
		held->wide = bodies > 0;
		held->wider = bodies > 1;
		all.emplace_back (held);
	}
#endif
	return all;
}

std::string bodiesOf (OptAudioprimitives& m)
{
	std::string name = variantName (m);
#if VD_OPTIMAUDIO_X86
	if (m.getOptimizationLevel () >= 1)
	{
		// The cast is unchecked: it relies on each module that reports level 1 or more being an
		// OptAudioprimitivesPIII or derived from it. The wider flag has to be asked first, because
		// a 512-bit module has wide set as well.
		auto& v = static_cast<OptAudioprimitivesPIII&> (m);
		name += v.wider ? ", 512-bit" : (v.wide ? ", 256-bit" : ", 128-bit");
	}
#endif
	return name;
}

// Compares bytes, not values: a NaN equals itself here and -0 differs from +0, the reverse of what
// == says. The count is tested first because a negative one, cast to size_t, would become a huge
// length.
bool sameBits (const float* a, const float* b, int count)
{
	return count <= 0 || std::memcmp (a, b, sizeof (float) * static_cast<size_t> (count)) == 0;
}

// Samples with the values that trip vector code: NaN, infinities, signed zeros, denormals.
std::vector<float> signal (int count, unsigned seed)
{
	// The same count and seed give the same samples in each call. The tests depend on this to
	// start the reference and the variant from equal buffers.
	std::mt19937 rng (seed);
	std::uniform_real_distribution<float> dist (-2.f, 2.f);
	const float special[] = {kQuietNaN, kInfinity, -kInfinity, -0.f, 0.f, 1e-40f, -1e-40f, 1.f, -1.f};
	std::vector<float> v (static_cast<size_t> (count));
	// About one sample in eleven is a special value. The modulus 9 has to stay equal to the length
	// of the special table.
	for (int i = 0; i < count; i++)
		v[static_cast<size_t> (i)] = (rng () % 11 == 0) ? special[rng () % 9] : dist (rng);
	return v;
}

TEST (OptAudioprimitives, PinnedCasesHoldForEveryVariant)
{
	for (auto& m : primitiveVariants ())
	{
		SCOPED_TRACE (variantName (*m));

		float five[5];
		m->fillAlternating (5, five, 0.5f);
		EXPECT_EQ (std::vector<float> (five, five + 5), (std::vector<float> {0.5f, -0.5f, 0.5f, -0.5f, 0.5f}));
		std::vector<float> many (19, 3.f);
		// -0 compares equal to 0 and so has to take the clearing path. Alternating it instead
		// would leave -0 at the even indices, which == would accept, hence the comparison of bits.
		m->fillAlternating (19, many.data (), -0.f);
		const std::vector<float> zeros (19, 0.f);
		EXPECT_TRUE (sameBits (many.data (), zeros.data (), 19)) << "-0.0 clears with all bits clear";

		// 1e-10 is far below half a float step at 1, so these sums round back to 1. The signs of
		// the offset become visible only in the buffer of zeros that follows.
		float buf[5] = {1, 1, 1, 1, 1};
		m->addAlternating (5, buf, 1e-10f);
		EXPECT_EQ (buf[0], 1.f + 1e-10f);
		EXPECT_EQ (buf[1], 1.f - 1e-10f);
		float small[5] = {0, 0, 0, 0, 0};
		m->addAlternating (5, small, 1e-10f);
		EXPECT_EQ (std::vector<float> (small, small + 5),
		           (std::vector<float> {1e-10f, -1e-10f, 1e-10f, -1e-10f, 1e-10f}));

		// The largest magnitude in the block is 1.9, just below the entry peak of 2.
		float peak = 2.f;
		std::vector<float> in {0.5f, -1.9f, kQuietNaN, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.5f};
		std::vector<float> out (in.size ());
		m->scaleWithPeak (10, in.data (), out.data (), &peak, 1.f);
		EXPECT_EQ (peak, 2.f) << "magnitudes below the entry peak and NaNs leave it";
		// With an entry peak of 0 the block decides: |-1.9 * -2| = 3.8 beats |1.5 * -2| = 3 from
		// the last sample, and the NaN between them must not disturb the running maximum.
		peak = 0.f;
		m->scaleWithPeak (10, in.data (), in.data (), &peak, -2.f);
		EXPECT_EQ (peak, 3.8f);
		EXPECT_EQ (in[1], 3.8f) << "in place";

		std::vector<float> half (20, 0.f);
		half[13] = -0.5f;
		EXPECT_FALSE (m->exceedsThreshold (20, half.data (), 0.5f)) << "strictly greater";
		half[17] = 0.50001f;
		EXPECT_TRUE (m->exceedsThreshold (20, half.data (), 0.5f));
		// A magnitude is at least 0 and would exceed -1, so a true answer here would mean that a
		// sample was looked at despite the count of 0. The same threshold makes the block of NaNs
		// below a strict test.
		EXPECT_FALSE (m->exceedsThreshold (0, half.data (), -1.f));
		const std::vector<float> nans (20, kQuietNaN);
		EXPECT_FALSE (m->exceedsThreshold (20, nans.data (), -1.f)) << "a NaN never counts";
		// One sample above the threshold at each place of a block of NaNs
		// and silence (every piece the wide form reads a step, the tail).
		for (int32 at = 0; at < 77; at++)
		{
			std::vector<float> block (77, 0.f);
			// NaNs lie at 0, 3, 6 and so on up to 75, so the planted sample has NaNs beside it or
			// replaces one. Its sign changes with the place, so a kernel that forgot the magnitude
			// would miss the even places.
			for (int32 i = 0; i < 77; i += 3)
				block[size_t (i)] = kQuietNaN;
			EXPECT_FALSE (m->exceedsThreshold (77, block.data (), 0.5f)) << "silence and NaNs, " << at;
			block[size_t (at)] = at % 2 ? 0.7f : -0.7f;
			EXPECT_TRUE (m->exceedsThreshold (77, block.data (), 0.5f)) << "a signal at " << at;
		}

		const float a[3] = {1.f, 2.f, 3.f}, b[3] = {4.f, 5.f, 6.f}, c[3] = {0.5f, 0.5f, 0.5f};
		const float* three[3] = {a, b, c};
		float mixed[3];
		// At index 0 this gives (1 + 4 + 0.5) * 0.5 = 2.75. The adding call then builds on that
		// result: 2.75 + 5.5 * 2 = 13.75. These values are exact in binary, so plain equality will
		// do.
		m->mixScaled (3, three, mixed, 3, 0.5f);
		EXPECT_EQ (std::vector<float> (mixed, mixed + 3), (std::vector<float> {2.75f, 3.75f, 4.75f}));
		m->mixScaledAdd (3, three, mixed, 3, 2.f);
		EXPECT_EQ (std::vector<float> (mixed, mixed + 3), (std::vector<float> {13.75f, 18.75f, 23.75f}));

		// Gain 1 copies bit for bit, NaN payloads included.
		std::vector<float> payload (11);
		for (size_t i = 0; i < payload.size (); i++)
		{
			// These patterns are signalling NaNs: the exponent is all ones and the top mantissa
			// bit is clear. Multiplying one by 1 would set that bit, so only a path that copies
			// without arithmetic can pass.
			const uint32 bits = 0x7FA00001u + static_cast<uint32> (i);
			std::memcpy (&payload[i], &bits, 4);
		}
		std::vector<float> copy (11, 0.f);
		const float* one[1] = {payload.data ()};
		for (int op = 0; op < 3; op++)
		{
			// Cleared before each operation, or a kernel that wrote nothing would pass on the copy
			// left by the one before.
			std::fill (copy.begin (), copy.end (), 0.f);
			float* outs[1] = {copy.data ()};
			if (op == 0)
				m->copyScaled (11, payload.data (), copy.data (), 1.f);
			else if (op == 1)
				m->mixScaled (11, one, copy.data (), 1, 1.f);
			else
				m->copyScaledToMany (11, payload.data (), outs, 1, 1.f);
			EXPECT_TRUE (sameBits (copy.data (), payload.data (), 11)) << "operation " << op;
		}
	}
}

TEST (OptAudioprimitives, EveryVariantMatchesTheGenericOneBitForBit)
{
	auto modules = primitiveVariants ();
	OptAudioprimitives& ref = *modules.front ();
	for (size_t v = 1; v < modules.size (); v++)
	{
		OptAudioprimitives& m = *modules[v];
		SCOPED_TRACE (bodiesOf (m));
		// Most of these counts sit at, just below or just above a multiple of 8, 16, 32 or 64,
		// where a vector loop hands over to a shorter step or to the scalar tail.
		for (int count : {0, 1, 3, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 39, 40, 47, 48, 55, 63, 64, 65, 71, 72,
		                  79, 80, 95, 96, 127, 128, 129, 1000})
		{
			// Moves the pointers by 0, 4 or 12 bytes, so the kernels also meet buffers off a
			// 16-byte boundary.
			for (int offset : {0, 1, 3})
			{
				SCOPED_TRACE (::testing::Message () << "count " << count << ", offset " << offset);
				const auto in1 = signal (count + offset, 1u + static_cast<unsigned> (count));
				const auto in2 = signal (count + offset, 2u + static_cast<unsigned> (count));
				const auto in3 = signal (count + offset, 3u + static_cast<unsigned> (count));
				const float* x = in1.data () + offset;
				const float* inputs[3] = {x, in2.data () + offset, in3.data () + offset};
				auto run = [&] (OptAudioprimitives& mod, int op, std::vector<float>& o1, std::vector<float>& o2,
				                float& peak) {
					// The adding kernels read their outputs, so both runs must begin with the same
					// contents. The fixed seeds 7 and 8 see to that.
					o1 = signal (count + offset, 7u);
					o2 = signal (count + offset, 8u);
					float* y = o1.data () + offset;
					float* outs[2] = {y, o2.data () + offset};
					// Operations 9 and 14 write no samples; they return their answer through peak
					// as 1 or 0, so one comparison at the end serves for answers and peaks alike.
					peak = 0.25f;
					switch (op)
					{
					case 0: mod.scaleWithPeak (count, x, y, &peak, 0.7f); break;
					case 1: mod.fillAlternating (count, y, 0.3f); break;
					case 2: mod.copyScaled (count, x, y, -1.3f); break;
					case 3: mod.copyScaledToMany (count, x, outs, 2, 0.9f); break;
					case 4: mod.mixScaled (count, inputs, y, 3, 0.5f); break;
					case 5: mod.addScaled (count, x, y, 0.6f); break;
					case 6: mod.addScaledToMany (count, x, outs, 2, 1.7f); break;
					case 7: mod.mixScaledAdd (count, inputs, y, 2, 0.5f); break;
					case 8: mod.addAlternating (count, y, 1e-10f); break;
					case 9: peak = mod.exceedsThreshold (count, x, 1.5f) ? 1.f : 0.f; break;
					case 10: mod.copySamples (count, x, y); break;
					// Peaks from -0 with products of zero, from NaN, and below zero with tiny products.
					case 11: peak = -0.f, mod.scaleWithPeak (count, x, y, &peak, -0.f); break;
					case 12: peak = kQuietNaN, mod.scaleWithPeak (count, x, y, &peak, 0.7f); break;
					case 13: peak = -1.f, mod.scaleWithPeak (count, x, y, &peak, 1e-39f); break;
					case 14: peak = mod.hasNonFinite (count, inputs, 3) ? 1.f : 0.f; break;
					}
				};
				for (int op = 0; op <= 14; op++)
				{
					std::vector<float> r1, r2, m1, m2;
					float rp = 0, mp = 0;
					run (ref, op, r1, r2, rp);
					run (m, op, m1, m2, mp);
					// The length includes the samples in front of the shifted pointer, so a write
					// before the start of the buffer shows up too. For operations with a single
					// output, the second buffer must come back as it was filled.
					EXPECT_TRUE (sameBits (r1.data (), m1.data (), count + offset)) << "operation " << op;
					EXPECT_TRUE (sameBits (r2.data (), m2.data (), count + offset)) << "operation " << op;
					// Compared as bits because the peak can be NaN or -0 here, and == would
					// misjudge both.
					EXPECT_TRUE (sameBits (&rp, &mp, 1)) << "operation " << op << ": " << rp << " against " << mp;
				}
			}
		}
	}
}

TEST (OptAudioprimitives, ANonFiniteSampleIsFoundWhereverItLies)
{
	// Finite samples that trip vector code (signed zeros, denormals, the
	// largest magnitudes) with one infinity or NaN planted at every place
	// of blocks around the vector steps, in both rounding directions (a
	// negative sample's product with zero, or a difference with itself
	// rounded downwards, is -0).
	const float finite[] = {0.f, -0.f, 1e-40f, -1e-40f, std::numeric_limits<float>::max (),
	                        -std::numeric_limits<float>::max (), 0.5f, -1.f};
	const float planted[] = {kQuietNaN, -kQuietNaN, kInfinity, -kInfinity,
	                         std::numeric_limits<float>::signaling_NaN ()};
	// The rounding mode belongs to the thread and outlives the test, so it is kept here and put
	// back after each variant. The checks in between are EXPECTs, which do not return early and
	// skip the restoring call.
	const int rounding = std::fegetround ();
	for (auto& m : primitiveVariants ())
	{
		SCOPED_TRACE (bodiesOf (*m));
		for (int mode : {FE_TONEAREST, FE_DOWNWARD})
		{
			std::fesetround (mode);
			for (int count : {1, 7, 8, 9, 31, 32, 33, 64, 100, 128})
			{
				// Three buffers (and a null entry) looked at together; the
				// infinity or NaN planted in each of them in turn.
				std::vector<std::vector<float>> blocks (3, std::vector<float> (static_cast<size_t> (count)));
				// Each buffer starts one step further into the table: at index 0 the three hold 0,
				// -0 and 1e-40. Different kinds of finite values are thus combined at the same
				// place.
				for (size_t b = 0; b < blocks.size (); b++)
					for (int i = 0; i < count; i++)
						blocks[b][static_cast<size_t> (i)] = finite[(i + static_cast<int> (b)) % 8];
				const float* const listed[4] = {blocks[0].data (), nullptr, blocks[1].data (), blocks[2].data ()};
				// Asked before anything is planted: it shows that the finite background raises no
				// alarm of its own, without which the true answers below would prove nothing.
				EXPECT_FALSE (m->hasNonFinite (count, listed, 4)) << "count " << count;
				EXPECT_FALSE (m->hasNonFinite (count, listed, 0)) << "no buffer";
				for (size_t b = 0; b < blocks.size (); b++)
					for (int at = 0; at < count; at++)
					{
						std::vector<float>& block = blocks[b];
						// The finite value is put back after the two checks, so there is never
						// more than one culprit in the three buffers and a hit cannot come from an
						// earlier place.
						const float kept = block[static_cast<size_t> (at)];
						block[static_cast<size_t> (at)] = planted[at % 5];
						EXPECT_TRUE (m->hasNonFinite (count, listed, 4))
						    << "count " << count << ", buffer " << b << ", at " << at;
						const float* const alone = block.data ();
						EXPECT_TRUE (m->hasNonFinite (count, &alone, 1)) << "alone, count " << count << ", at " << at;
						block[static_cast<size_t> (at)] = kept;
					}
			}
		}
		std::fesetround (rounding);
	}
}

TEST (OptAudioprimitives, RingDelayReadsTheOldSamplesFirst)
{
	for (auto& m : primitiveVariants ())
	{
		SCOPED_TRACE (variantName (*m));
		float ring[8] = {100, 101, 102, 103, 104, 105, 106, 107};
		const float in[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
		float out[10] = {};
		// The delay is 3 - 1 = 2. The first two outputs are the old ring[1] and ring[2]; the third
		// reads ring[3], where in[0] was stored two samples earlier. Both positions wrap past 7
		// within the call.
		EXPECT_TRUE (m->ringDelay (10, in, out, ring, 8, 3, 1));
		EXPECT_EQ (std::vector<float> (out, out + 10),
		           (std::vector<float> {101, 102, 0, 1, 2, 3, 4, 5, 6, 7}));

		// Equal positions delay by the whole ring, also in place.
		float whole[4] = {10, 11, 12, 13};
		float io[6] = {1, 2, 3, 4, 5, 6};
		// Each old ring sample must be read before the new one replaces it, and each input before
		// its output overwrites it. The first four outputs are the old ring from index 2 on, and
		// only then does input 1 return.
		EXPECT_TRUE (m->ringDelay (6, io, io, whole, 4, 2, 2));
		EXPECT_EQ (std::vector<float> (io, io + 6), (std::vector<float> {12, 13, 10, 11, 1, 2}));

		// A ring of no size or positions outside it are refused without a write.
		float guard[4] = {7, 7, 7, 7};
		float o[4] = {9, 9, 9, 9};
		// The three refusals are a ring size of 0, a write position equal to the size, which is
		// one past the end, and a negative read position.
		EXPECT_FALSE (m->ringDelay (4, in, o, guard, 0, 0, 0));
		EXPECT_FALSE (m->ringDelay (4, in, o, guard, 4, 4, 1));
		EXPECT_FALSE (m->ringDelay (4, in, o, guard, 4, 1, -1));
		EXPECT_EQ (std::vector<float> (o, o + 4), (std::vector<float> {9, 9, 9, 9}));
		EXPECT_EQ (std::vector<float> (guard, guard + 4), (std::vector<float> {7, 7, 7, 7}));
	}
}

TEST (OptAudioprimitives, RingDelayStreamsAConstantDelayAcrossBlocks)
{
	// Ring positions off a 16-byte boundary and aligned output blocks take the
	// block moves of the SSE3 variant.
	const int kRing = 101, kDelay = 37, kBlock = 64, kBlocks = 9;
	// A block of 64 is longer than the delay of 37, so from its sample 37 on the first call
	// already reads back what it wrote itself.
	const auto input = signal (kBlock * kBlocks, 5u);
	for (auto& m : primitiveVariants ())
	{
		SCOPED_TRACE (variantName (*m));
		std::vector<float> ring (kRing, 0.f);
		alignas (16) float block[kBlock];
		// The write position leads by the delay. After one block w is (37 + 64) % 101 = 0 and r is
		// 64, and (0 - 64) modulo 101 is still 37.
		int w = kDelay, r = 0;
		for (int b = 0; b < kBlocks; b++)
		{
			ASSERT_TRUE (m->ringDelay (kBlock, input.data () + b * kBlock, block, ring.data (), kRing, w, r));
			for (int i = 0; i < kBlock; i++)
			{
				const int t = b * kBlock + i;
				const float expected = t < kDelay ? 0.f : input[static_cast<size_t> (t - kDelay)];
				// The input contains NaNs, which would fail an equality test even when delivered
				// correctly, so the four bytes are compared.
				ASSERT_TRUE (std::memcmp (&block[i], &expected, 4) == 0) << "sample " << t;
			}
			w = (w + kBlock) % kRing;
			r = (r + kBlock) % kRing;
		}
	}
}

TEST (OptAudioprimitives, CopySamplesFromUnalignedSourcesIntoAlignedBlocks)
{
	const auto source = signal (300, 9u);
	for (auto& m : primitiveVariants ())
	{
		SCOPED_TRACE (variantName (*m));
		for (int offset : {0, 1, 2, 3})
		{
			alignas (16) float dest[300];
			// The zeros past the copied part act as a marker: dest[260] is checked for an overrun
			// of even one sample.
			std::fill (dest, dest + 300, 0.f);
			m->copySamples (260, source.data () + offset, dest);
			EXPECT_TRUE (sameBits (dest, source.data () + offset, 260));
			EXPECT_EQ (dest[260], 0.f) << "nothing past the count";
		}
	}
}

// Counts of zero or less are nothing to do for every kernel of every variant:
// no byte of a buffer is touched (each buffer is one float long, so the address
// sanitizer stops a read or write past it) and the answers and the peak are the
// generic form's.
TEST (OptAudioprimitives, CountsOfZeroOrLessTouchNothing)
{
	auto modules = primitiveVariants ();
	// Negative counts need their own test before any splitting into steps: -1 & ~3 is -4, which
	// leaves a remainder of 3, so an unguarded kernel would run a tail of three samples.
	for (int count : {0, -1, -3, -4, -7, -8, -9, -16, -17, -64, -1000, std::numeric_limits<int32>::min ()})
	{
		for (int op = 0; op <= 12; op++)
		{
			SCOPED_TRACE (::testing::Message () << "count " << count << ", operation " << op);
			// Builds fresh buffers for each module, so nothing one variant does can reach the
			// next, and returns the answer together with the peak's bits.
			auto run = [&] (OptAudioprimitives& mod) {
				auto x = std::make_unique<float[]> (1), x2 = std::make_unique<float[]> (1);
				auto y = std::make_unique<float[]> (1), y2 = std::make_unique<float[]> (1);
				auto ring = std::make_unique<float[]> (1);
				x[0] = 0.5f, x2[0] = -0.25f, y[0] = 2.f, y2[0] = -3.f, ring[0] = 7.f;
				const float* inputs[2] = {x.get (), x2.get ()};
				float* outs[2] = {y.get (), y2.get ()};
				float peak = 0.25f;
				bool answer = false;
				switch (op)
				{
				case 0: answer = mod.scaleWithPeak (count, x.get (), y.get (), &peak, 0.7f); break;
				case 1: answer = mod.fillAlternating (count, y.get (), 0.3f); break;
				case 2: answer = mod.copyScaled (count, x.get (), y.get (), -1.3f); break;
				case 3: answer = mod.copyScaledToMany (count, x.get (), outs, 2, 0.9f); break;
				case 4: answer = mod.mixScaled (count, inputs, y.get (), 2, 0.5f); break;
				case 5: answer = mod.addScaled (count, x.get (), y.get (), 0.6f); break;
				case 6: answer = mod.addScaledToMany (count, x.get (), outs, 2, 1.7f); break;
				case 7: answer = mod.mixScaledAdd (count, inputs, y.get (), 2, 0.5f); break;
				case 8: answer = mod.addAlternating (count, y.get (), 1e-10f); break;
				// The sample 0.5 lies above the threshold of 0.1, so reading it would turn the
				// answer to true.
				case 9: answer = mod.exceedsThreshold (count, x.get (), 0.1f); break;
				case 10: answer = mod.copySamples (count, x.get (), y.get ()); break;
				// A ring of one sample with both positions at 0 is valid, so the count is the only
				// thing that can keep this call from writing.
				case 11: answer = mod.ringDelay (count, x.get (), y.get (), ring.get (), 1, 0, 0); break;
				case 12:
				{
					const float* const listed[2] = {x.get (), nullptr};
					// The NaN would be found if the kernel looked at the sample. It is replaced
					// again at once because the check of x[0] below is shared by all the
					// operations.
					x[0] = kQuietNaN, answer = mod.hasNonFinite (count, listed, 2), x[0] = 0.5f;
					break;
				}
				}
				EXPECT_EQ (x[0], 0.5f);
				EXPECT_EQ (x2[0], -0.25f);
				EXPECT_EQ (y[0], 2.f);
				EXPECT_EQ (y2[0], -3.f);
				EXPECT_EQ (ring[0], 7.f);
				uint32 bits;
				std::memcpy (&bits, &peak, 4);
				return std::make_pair (answer, bits);
			};
			const auto expected = run (*modules.front ());
			for (auto& m : modules)
			{
				SCOPED_TRACE (bodiesOf (*m));
				EXPECT_EQ (run (*m), expected);
			}
		}
	}
}

} // namespace
