#include "optimaudio/optchannelsplittervariants.h"
#include "optimaudio/processorprofiles.h"
#include "optimaudio/staticchannelsplitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Every variant this machine runs; where the vector variant holds levels with
// AVX, also one held to SSE.
std::vector<ModuleRef<OptChannelSplitter>> splitterVariants ()
{
	auto all = everyVariant<OptChannelSplitter> (createOptChannelSplitter);
#if VD_OPTIMAUDIO_X86
	for (size_t v = 0; v < all.size (); v++)
	{
		if (all[v]->getOptimizationLevel () != 1 || !static_cast<OptChannelSplitterPIII*> (all[v].get ())->isWide ())
			continue;
		auto* narrow = new OptChannelSplitterPIII;
		narrow->generic = new OptChannelSplitterGeneric;
		narrow->setWide (false);
		all.emplace_back (narrow);
		break;
	}
#endif
	return all;
}

std::vector<float> ramp (int frames)
{
	std::vector<float> v (static_cast<size_t> (frames));
	for (int i = 0; i < frames; i++)
		v[static_cast<size_t> (i)] = 0.5f + static_cast<float> (i) * 0.125f;
	return v;
}

std::vector<float> times (const std::vector<float>& in, const std::vector<float>& factors)
{
	std::vector<float> out (in.size ());
	for (size_t i = 0; i < in.size (); i++)
		out[i] = in[i] * factors[i];
	return out;
}

TEST (OptChannelSplitter, GainsGlideOverTheRampAndStay)
{
	for (auto& m : splitterVariants ())
	{
		SCOPED_TRACE (variantName (*m));
		const auto in = ramp (8);
		std::vector<float> d0 (8), d1 (8);
		float* dests[2] = {d0.data (), d1.data ()};
		const float gains[2] = {0.5f, 1.f}, still[2] = {0.f, 0.f};
		m->splitInPlace (8, 4, in.data (), dests, gains, still, 2);
		EXPECT_EQ (d0, times (in, std::vector<float> (8, 0.5f)));
		EXPECT_EQ (d1, in);

		std::vector<float> g0 (6);
		float* one[1] = {g0.data ()};
		const float from0[1] = {0.f}, quarter[1] = {0.25f};
		const auto in6 = ramp (6);
		m->splitInPlace (6, 4, in6.data (), one, from0, quarter, 1);
		EXPECT_EQ (g0, times (in6, {0.25f, 0.5f, 0.75f, 1.f, 1.f, 1.f}));

		// Fading out in place with no destinations.
		auto fade = in6;
		m->splitScaled (6, 4, fade.data (), fade.data (), nullptr, 1.f, -0.25f, nullptr, nullptr, 0);
		EXPECT_EQ (fade, times (in6, {0.75f, 0.5f, 0.25f, 0.f, 0.f, 0.f}));
		// The main gain glides although no destination does; destinations come from the unscaled input.
		std::vector<float> out (6), dest (6);
		float* dd[1] = {dest.data ()};
		const float unit[1] = {1.f}, none[1] = {0.f};
		auto io = in6;
		m->splitScaled (6, 4, io.data (), io.data (), dd, 0.f, 0.25f, unit, none, 1);
		EXPECT_EQ (io, times (in6, {0.25f, 0.5f, 0.75f, 1.f, 1.f, 1.f}));
		EXPECT_EQ (dest, in6);

		// Peak over the input, output a bit-exact copy, destinations written.
		std::vector<float> signal {0.1f, -0.8f, 0.3f, 0.f, 0.2f, -0.1f, 0.5f};
		std::vector<float> copy (7), d (7);
		float* pd[1] = {d.data ()};
		const float half[1] = {0.5f};
		float peak = 0.3f;
		m->splitWithPeak (7, 0, signal.data (), copy.data (), pd, half, none, 1, &peak);
		EXPECT_EQ (peak, 0.8f);
		EXPECT_EQ (copy, signal);
		EXPECT_EQ (d, times (signal, std::vector<float> (7, 0.5f)));
		peak = 0.9f;
		m->splitWithPeak (7, 0, signal.data (), copy.data (), nullptr, nullptr, nullptr, 0, &peak);
		EXPECT_EQ (peak, 0.9f);
	}
}

TEST (OptChannelSplitter, TenDestinationsEqualCallsOfEightAndTwo)
{
	const int frames = 64, rampFrames = 16;
	const auto in = ramp (frames);
	std::vector<float> gains (10), incs (10);
	for (int c = 0; c < 10; c++)
	{
		gains[static_cast<size_t> (c)] = 0.1f * static_cast<float> (c);
		incs[static_cast<size_t> (c)] = c == 9 ? 0.01f : 0.f; // only the last one glides
	}
	for (auto& m : splitterVariants ())
	{
		SCOPED_TRACE (variantName (*m));
		std::vector<std::vector<float>> all (10, std::vector<float> (frames)), split (10, std::vector<float> (frames));
		std::vector<float*> pa, ps;
		for (int c = 0; c < 10; c++)
		{
			pa.push_back (all[static_cast<size_t> (c)].data ());
			ps.push_back (split[static_cast<size_t> (c)].data ());
		}
		m->splitInPlace (frames, rampFrames, in.data (), pa.data (), gains.data (), incs.data (), 10);
		m->splitInPlace (frames, rampFrames, in.data (), ps.data (), gains.data (), incs.data (), 8);
		m->splitInPlace (frames, rampFrames, in.data (), ps.data () + 8, gains.data () + 8, incs.data () + 8, 2);
		EXPECT_EQ (all, split);
	}
}

// A few destinations go in one run through the input (each vector of input
// scaled into all of them): the same bits as one call per destination, for
// ramps shorter than, equal to and past the block, at lengths off the
// vector width; and splitKnown (the ramp clamped and the glide test made by
// the caller, the fused run called straight) the same bits again, gliding
// or held (a held gain of -0 keeps its sign), for one to five destinations.
TEST (OptChannelSplitter, DestinationsTogetherEqualOneCallEach)
{
	const float gains[5] = {0.2f, 1.f, -0.7f, -0.f, 0.5f};
	const float gliding[5] = {0.013f, 0.f, -0.021f, 0.003f, 0.f}, held[5] = {};
	for (auto& m : splitterVariants ())
	{
		SCOPED_TRACE (variantName (*m));
		for (const float* incs : {gliding, held})
			for (int frames : {5, 37, 64})
				for (int rampFrames : {0, 7, 16, 64, 100})
					for (int count : {1, 2, 3, 4, 5})
					{
						SCOPED_TRACE (::testing::Message () << frames << " frames, ramp " << rampFrames << ", " << count
						                                    << (incs == held ? ", held" : ", gliding"));
						const auto in = ramp (frames);
						std::vector<std::vector<float>> together (5, std::vector<float> (frames + 1, 9.f)),
						    apart = together, known = together;
						float* pt[5] = {together[0].data (), together[1].data (), together[2].data (), together[3].data (),
						                together[4].data ()};
						float* pk[5] = {known[0].data (), known[1].data (), known[2].data (), known[3].data (),
						                known[4].data ()};
						m->splitInPlace (frames, rampFrames, in.data (), pt, gains, incs, count);
						m->splitKnown (frames, clampedRamp (frames, rampFrames), anyIncrement (incs, count), in.data (), pk,
						               gains, incs, count);
						for (int c = 0; c < count; c++)
						{
							float* one = apart[static_cast<size_t> (c)].data ();
							m->splitInPlace (frames, rampFrames, in.data (), &one, gains + c, incs + c, 1);
						}
						const size_t bytes = sizeof (float) * static_cast<size_t> (frames + 1);
						for (size_t c = 0; c < static_cast<size_t> (count); c++)
						{
							ASSERT_EQ (std::memcmp (together[c].data (), apart[c].data (), bytes), 0) << "destination " << c;
							ASSERT_EQ (std::memcmp (known[c].data (), apart[c].data (), bytes), 0)
							    << "destination " << c << " through splitKnown";
						}
					}
	}
}

TEST (OptChannelSplitter, VariantsAgreeWithTheGenericGlideUpToRounding)
{
	auto modules = splitterVariants ();
	OptChannelSplitter& ref = *modules.front ();
	const int frames = 37;
	const auto in = ramp (frames);
	const float gains[3] = {0.2f, 1.f, -0.7f}, incs[3] = {0.013f, 0.f, -0.021f};
	for (auto& m : modules)
	{
		SCOPED_TRACE (variantName (*m));
		// Ramps of a multiple of 4, of other lengths, and past the block (kept within it).
		for (int rampFrames : {0, 4, 16, 7, 37, 100})
		{
			SCOPED_TRACE (::testing::Message () << "ramp " << rampFrames);
			std::vector<std::vector<float>> a (3, std::vector<float> (frames + 1, 9.f)), b = a;
			float* pa[3] = {a[0].data (), a[1].data (), a[2].data ()};
			float* pb[3] = {b[0].data (), b[1].data (), b[2].data ()};
			std::vector<float> outA (frames + 1, 9.f), outB (frames + 1, 9.f);
			ref.splitScaled (frames, rampFrames, in.data (), outA.data (), pa, 0.5f, 0.01f, gains, incs, 3);
			m->splitScaled (frames, rampFrames, in.data (), outB.data (), pb, 0.5f, 0.01f, gains, incs, 3);
			for (int c = 0; c < 3; c++)
			{
				for (int i = 0; i < frames; i++)
					ASSERT_NEAR (a[static_cast<size_t> (c)][static_cast<size_t> (i)],
					             b[static_cast<size_t> (c)][static_cast<size_t> (i)], 1e-5f)
					    << "destination " << c << " frame " << i;
				EXPECT_EQ (b[static_cast<size_t> (c)][frames], 9.f) << "nothing past the block";
			}
			for (int i = 0; i < frames; i++)
				ASSERT_NEAR (outA[static_cast<size_t> (i)], outB[static_cast<size_t> (i)], 1e-5f) << "frame " << i;
			EXPECT_EQ (outB[frames], 9.f) << "nothing past the block";
		}
	}
}

// Held levels (no glide, and destinations that keep their gain while another
// one glides) are the generic products bit for bit, at lengths around the
// vector widths and from inputs and outputs off a 16-byte boundary.
TEST (OptChannelSplitter, HeldLevelsEqualTheGenericProducts)
{
	auto modules = splitterVariants ();
	OptChannelSplitter& ref = *modules.front ();
	std::vector<float> signal (80);
	for (size_t i = 0; i < signal.size (); i++)
		signal[i] = std::sin (static_cast<float> (i) * 0.7f) * 1.3f;
	const float gains[3] = {0.3f, -1.7f, 1e-3f}, still[3] = {0.f, 0.f, 0.f}, glides[3] = {0.f, 0.01f, 0.f};
	for (size_t v = 1; v < modules.size (); v++)
	{
		SCOPED_TRACE (variantName (*modules[v]));
		for (int frames : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 64, 67})
			for (int offset : {0, 1, 3})
				for (const float* incs : {still, glides})
				{
					SCOPED_TRACE (::testing::Message () << "frames " << frames << " offset " << offset);
					const int ramp = incs == still ? 0 : 5;
					std::vector<std::vector<float>> a (3, std::vector<float> (80, 9.f)), b = a;
					float* pa[3] = {a[0].data () + offset, a[1].data () + offset, a[2].data () + offset};
					float* pb[3] = {b[0].data () + offset, b[1].data () + offset, b[2].data () + offset};
					ref.splitInPlace (frames, ramp, signal.data () + offset, pa, gains, incs, 3);
					modules[v]->splitInPlace (frames, ramp, signal.data () + offset, pb, gains, incs, 3);
					// A gliding destination arrives at its level up to rounding (see above).
					for (int c = 0; c < 3; c++)
						for (int i = incs[c] == 0.f ? 0 : 80; i < 80; i++)
							ASSERT_EQ (std::memcmp (&a[(size_t)c][(size_t)i], &b[(size_t)c][(size_t)i], 4), 0)
							    << "destination " << c << " at " << i;
				}
	}
}

// A fader at unity (gain 1, no glide) passes the input bit for bit, negative
// zero, subnormals, infinities and a quiet NaN included, in place or into
// another buffer, while its destinations still glide as asked.
TEST (OptChannelSplitter, UnityPassesTheInputBitForBit)
{
	std::vector<float> signal {0.25f, -0.f, 1e-42f, -3e-39f, std::numeric_limits<float>::infinity (),
	                           std::numeric_limits<float>::quiet_NaN (), -0.5f, 0.75f, 1.5f};
	const float gains[1] = {0.f}, increments[1] = {0.25f};
	for (auto& m : splitterVariants ())
	{
		SCOPED_TRACE (variantName (*m));
		for (bool inPlace : {true, false})
		{
			auto io = signal;
			std::vector<float> out (signal.size (), 9.f), dest (signal.size ());
			float* dests[1] = {dest.data ()};
			float* to = inPlace ? io.data () : out.data ();
			m->splitScaled (int32 (signal.size ()), 4, io.data (), to, dests, 1.f, 0.f, gains, increments, 1);
			EXPECT_EQ (std::memcmp (to, signal.data (), signal.size () * sizeof (float)), 0) << "in place " << inPlace;
			EXPECT_EQ (dest[0], signal[0] * 0.25f);
			EXPECT_EQ (dest[7], signal[7]);
		}
	}
}

// The peak of every variant (with the copy and alone) is the plain scan's bit for bit at every
// length around the vectors' widths: the largest magnitude wherever it
// lies, a NaN in the input passed over, a NaN or a negative zero as the
// start kept where nothing exceeds it, infinities and subnormals.
TEST (OptChannelSplitter, PeaksEqualThePlainScanBitForBitAtEveryLength)
{
	const float nan = std::numeric_limits<float>::quiet_NaN (), inf = std::numeric_limits<float>::infinity ();
	const float starts[] = {0.f, -0.f, 0.3f, nan, inf};
	for (auto& m : splitterVariants ())
	{
		SCOPED_TRACE (variantName (*m));
		for (int32 frames = 1; frames <= 72; frames += frames < 40 ? 1 : 7)
			for (int32 at = 0; at < frames; at += 1 + frames / 5)
				for (float special : {0.9f, -2.f, nan, -inf, 1e-42f, -0.f})
					for (float start : starts)
					{
						std::vector<float> signal (static_cast<size_t> (frames));
						for (int32 i = 0; i < frames; i++)
							signal[size_t (i)] = special == -0.f ? (i % 2 ? -0.f : 0.f) : 0.001f * float ((i * 37) % 23) - 0.011f;
						signal[size_t (at)] = special;
						float expected = start;
						for (float x : signal)
							if (std::fabs (x) > expected)
								expected = std::fabs (x);
						float peak = start;
						m->splitWithPeak (frames, 0, signal.data (), signal.data (), nullptr, nullptr, nullptr, 0, &peak);
						uint32 got = 0, want = 0;
						std::memcpy (&got, &peak, 4);
						std::memcpy (&want, &expected, 4);
						ASSERT_EQ (got, want) << "frames " << frames << " at " << at << " special " << special << " start "
						                      << start;
						// The peak alone, nothing written: the same bits.
						const float alone = m->peakOf (frames, signal.data (), start);
						std::memcpy (&got, &alone, 4);
						ASSERT_EQ (got, want) << "peakOf, frames " << frames << " at " << at << " special " << special
						                      << " start " << start;
					}
	}
}

// Blocks of zero or fewer frames are nothing to do for every variant: no byte
// of a buffer is touched (each one float long, so the address sanitizer stops
// a read or write past it), the peak keeps its bits.
TEST (OptChannelSplitter, FramesOfZeroOrLessTouchNothing)
{
	for (auto& m : splitterVariants ())
	{
		SCOPED_TRACE (variantName (*m));
		for (int frames : {0, -1, -7, -8, -9, -1000, std::numeric_limits<int32>::min ()})
		{
			for (int rampFrames : {0, 4})
			{
				SCOPED_TRACE (::testing::Message () << "frames " << frames << ", ramp " << rampFrames);
				auto in = std::make_unique<float[]> (1), out = std::make_unique<float[]> (1);
				auto d1 = std::make_unique<float[]> (1), d2 = std::make_unique<float[]> (1);
				in[0] = 0.5f, out[0] = 2.f, d1[0] = 3.f, d2[0] = 4.f;
				float* dests[2] = {d1.get (), d2.get ()};
				const float gains[2] = {0.5f, 0.25f}, increments[2] = {0.01f, -0.01f};
				float peak = 0.125f;
				m->splitInPlace (frames, rampFrames, in.get (), dests, gains, increments, 2);
				m->splitScaled (frames, rampFrames, in.get (), out.get (), dests, 0.7f, 0.01f, gains, increments, 2);
				m->splitWithPeak (frames, rampFrames, in.get (), out.get (), dests, gains, increments, 2, &peak);
				EXPECT_EQ (in[0], 0.5f);
				EXPECT_EQ (out[0], 2.f);
				EXPECT_EQ (d1[0], 3.f);
				EXPECT_EQ (d2[0], 4.f);
				EXPECT_EQ (peak, 0.125f);
			}
		}
	}
}

} // namespace
