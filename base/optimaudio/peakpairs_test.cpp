#include "optimaudio/peakpairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Samples with the values that trip vector code: NaN, infinities, signed
// zeros, denormals, and plain values of both signs.
std::vector<float> peakSignal (size_t count, unsigned seed)
{
	const float special[] = {std::numeric_limits<float>::quiet_NaN (), std::numeric_limits<float>::infinity (),
	                         -std::numeric_limits<float>::infinity (), -0.f, 0.f, 1e-40f, -1e-40f, 1.f, -1.f};
	std::mt19937 rng (seed);
	std::uniform_real_distribution<float> dist (-1.f, 1.f);
	std::vector<float> v (count);
	for (float& x : v)
		x = rng () % 13 == 0 ? special[rng () % 9] : dist (rng);
	return v;
}

// The pairs of every channel count and length around the vector widths, from
// sources at odd offsets and from pairs that already hold magnitudes, are the
// generic loop's bit for bit; nothing outside the pairs is written.
TEST (PeakPairs, EqualTheGenericLoopBitForBit)
{
	for (int32 channels : {1, 2, 3, 4, 5, 6, 8, 9, 16})
		for (int32 frames : {0, -1, -8, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 255, 256, 1000})
			for (int offset : {0, 1, 3})
				for (float start : {0.f, 0.25f, 2.f})
				{
					SCOPED_TRACE (::testing::Message () << channels << " channels, " << frames << " frames, offset "
					                                    << offset << ", pairs from " << start);
					const size_t samples = frames > 0 ? size_t (frames) * size_t (channels) : 0;
					const auto source = peakSignal (samples + size_t (offset), unsigned (frames * 31 + channels));
					std::vector<float> expected (size_t (2 * channels) + 2, start), pairs (expected);
					expected.back () = pairs.back () = -7.f;
					raisePeakPairsGeneric (source.data () + offset, frames, channels, expected.data ());
					raisePeakPairs (source.data () + offset, frames, channels, pairs.data ());
					EXPECT_EQ (0, std::memcmp (expected.data (), pairs.data (), pairs.size () * sizeof (float)));
				}
}

TEST (PeakPairs, PinnedCases)
{
	// Positive side: the largest sample above zero; negative side: the
	// largest magnitude at or below zero; NaN and -0 never count.
	const float nan = std::numeric_limits<float>::quiet_NaN ();
	const float mono[] = {0.5f, -0.75f, nan, -0.f, 0.25f, -0.125f, 0.f, 0.f, 0.f};
	float pairs[2] = {0.f, 0.f};
	raisePeakPairs (mono, 9, 1, pairs);
	EXPECT_EQ (pairs[0], 0.5f);
	EXPECT_EQ (pairs[1], 0.75f);
	const float stereo[] = {0.5f, -1.f, -0.25f, 0.75f, 0.f, -0.f, 0.125f, -0.5f};
	float two[4] = {0.f, 0.f, 0.f, 2.f};
	raisePeakPairs (stereo, 4, 2, two);
	EXPECT_EQ (std::vector<float> (two, two + 4), (std::vector<float> {0.5f, 0.25f, 0.75f, 2.f}));
	float none[2] = {0.f, 0.f};
	raisePeakPairs (mono, 9, 0, none);
	EXPECT_EQ (none[0], 0.f);
	EXPECT_EQ (std::signbit (none[1]), false);
}

} // namespace
