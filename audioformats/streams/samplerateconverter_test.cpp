/*
 * Drives the converter with signals whose right answer is known beforehand and compares both the
 * frame counts and the sample values. Ramps show position, because a linear ramp's value is its
 * frame index; impulses and constants show the filter's delay and gain. Most float tests go
 * through one helper that sizes the buffer, converts a block and appends the result, so calling it
 * repeatedly on one converter tests the state carried between blocks. The integer, bounded-output
 * and invalid-setup cases call the process methods directly.
 */
#include "audioformats/streams/samplerateconverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Src = ALSampleRateConverter;

std::vector<float> floatRamp (int from, int count)
{
	std::vector<float> v;
	for (int i = 0; i < count; i++)
		v.push_back (float (from + i));
	return v;
}

int32 runConverter (Src& src, const std::vector<float>& in, std::vector<float>& out, bool flush)
{
	// No maxFrames is passed below, so the buffer needs the 16 frames of reserve. in.size ()
	// counts samples, which for two channels only makes the bound larger than necessary.
	std::vector<float> buffer (size_t (Src::maxOutputFrames (int32 (in.size ()), src.getQuality () > 0, src.sourceRate,
	                                                         src.targetRate) +
	                                    16) *
	                           size_t (src.getChannels ()));
	int32 n = src.processFloat (in.data (), buffer.data (), int32 (in.size ()) / src.getChannels (),
	                            src.getChannels (), flush);
	out.insert (out.end (), buffer.begin (), buffer.begin () + n * src.getChannels ());
	return n;
}

} // namespace

TEST (SampleRateConverter, LinearUpsamplingContinuesAcrossBlocks)
{
	Src src (1, 0, 22050, 44100);
	std::vector<float> out;
	// At ratio 0.5 the outputs lie at 0, 0.5 ... 8.5, which makes 18. Position 9 waits for frame
	// 10 as its right neighbour, so the second block gives 9 ... 18.5, which makes 20.
	EXPECT_EQ (runConverter (src, floatRamp (0, 10), out, false), 18);
	EXPECT_EQ (runConverter (src, floatRamp (10, 10), out, false), 20);
	ASSERT_EQ (out.size (), 38u);
	for (size_t i = 0; i < out.size (); i++)
		EXPECT_FLOAT_EQ (out[i], float (i) * 0.5f) << i;
}

TEST (SampleRateConverter, LinearDownsamplingSpacingIsSeamlessForAnyBlockLengths)
{
	const double ratio = 48000.0 / 44100.0;
	for (int block : {1, 3, 7, 64, 1000})
	{
		Src src (1, 0, 48000, 44100);
		std::vector<float> in = floatRamp (0, 3000), out;
		for (size_t at = 0; at < in.size (); at += size_t (block))
		{
			std::vector<float> part (in.begin () + long (at), in.begin () + long (std::min (in.size (), at + size_t (block))));
			runConverter (src, part, out, false);
		}
		ASSERT_GT (out.size (), 2700u) << block;
		// The ramp's value is the input position, so this pins output k to 1 + k * ratio: 1.0,
		// 2.088, 3.177. An error at a block seam would shift every later output.
		for (size_t k = 0; k < out.size (); k++)
			ASSERT_NEAR (out[k], 1.0 + double (k) * ratio, 2e-3) << "block " << block << " output " << k;
	}
}

TEST (SampleRateConverter, LinearIntegerRulesTruncate)
{
	Src src (1, 0, 22050, 44100);
	const int16 in[] = {7, 8, 32767, -32768};
	int16 out[64] = {};
	int32 n = src.processShort (in, out, 4, 1, false);
	ASSERT_GE (n, 6);
	// Halfway between 7 and 8 is 7.5, which truncates to 7. Output 5 lies between 32767 and -32768
	// at -0.5 and must give 0; rounding down would give -1.
	EXPECT_EQ (out[1], 7);
	EXPECT_EQ (out[5], 0);

	Src bytes (1, 3, 22050, 44100); // 8 bits are always linear
	const uint8 b[] = {10, 20, 30};
	uint8 bo[32] = {};
	EXPECT_EQ (bytes.processBytes (b, bo, 3, 1), 4);
	EXPECT_EQ (bo[1], 15);
	Src three (3, 0, 22050, 44100);
	uint8 six[6] = {};
	EXPECT_EQ (three.processBytes (six, bo, 2, 3), 0);
}

TEST (SampleRateConverter, SincRatioOnePassesThroughWithLookAhead)
{
	Src src (1, 3, 44100, 44100);
	EXPECT_EQ (src.getTaps (), 64);
	std::vector<float> out;
	std::vector<float> first = floatRamp (-100, 200);
	for (float& v : first)
		v /= 100.f;
	// Each output needs 64 frames to its right, so 200 frames give 200 - 64 = 136. The flush below
	// releases the rest: 300 - 136 = 164.
	EXPECT_EQ (runConverter (src, first, out, false), 136);
	for (int i = 0; i < 136; i++)
		ASSERT_NEAR (out[size_t (i)], first[size_t (i)], 1e-6) << i;
	EXPECT_EQ (runConverter (src, std::vector<float> (100, 0.25f), out, true), 164);
	EXPECT_EQ (out.size (), 300u);
}

TEST (SampleRateConverter, SincImpulsesAndConstants)
{
	struct Case
	{
		double from, to;
		int peakAt;
		float peak;
	};
	// The impulse on frame 100 must appear at 100 / ratio: output 200 at ratio 0.5, output 50 at
	// ratio 2. Halving the rate also halves the cutoff, which spreads the impulse and halves its
	// peak.
	for (const Case& c : {Case{22050, 44100, 200, 1.f}, Case{88200, 44100, 50, 0.5f}})
	{
		Src src (1, 1, c.from, c.to);
		std::vector<float> in (400, 0.f), out;
		in[100] = 1.f;
		runConverter (src, in, out, true);
		size_t best = 0;
		for (size_t i = 0; i < out.size (); i++)
			if (out[i] > out[best])
				best = i;
		EXPECT_EQ (int (best), c.peakAt) << c.from;
		EXPECT_NEAR (out[best], c.peak, 1e-3) << c.from;
	}
	Src constant (1, 1, 22050, 44100);
	std::vector<float> out;
	runConverter (constant, std::vector<float> (300, 1.f), out, true);
	// The first and last outputs count too. Their taps reach past the ends of the input, where
	// zeros instead of repeated frames would pull the level below 1.
	for (float v : out)
		ASSERT_NEAR (v, 1.f, 1e-3);
}

TEST (SampleRateConverter, FlushStopsAtTheStreamLength)
{
	Src src (2, 1, 48000, 44100);
	std::vector<float> out;
	// 700 samples are 350 stereo frames, and 350 * 44100 / 48000 = 321.56, so the last partial
	// output is dropped.
	EXPECT_EQ (runConverter (src, std::vector<float> (700, 0.5f), out, true), 321);
}

TEST (SampleRateConverter, OutputBoundKeepsTheRestOwed)
{
	Src bounded (1, 1, 22050, 44100), free (1, 1, 22050, 44100);
	std::vector<float> in = floatRamp (0, 500), all, parts;
	runConverter (free, in, all, true);
	std::vector<float> buffer (2000);
	int32 n = bounded.processFloat (in.data (), buffer.data (), 500, 1, false, 100);
	EXPECT_EQ (n, 100);
	parts.assign (buffer.begin (), buffer.begin () + n);
	// The flush is repeated without input until it answers 0. It must first hand out the owed
	// outputs and then run dry, without lengthening the stream at each call.
	while ((n = bounded.processFloat (nullptr, buffer.data (), 0, 1, true, 100)) > 0)
		parts.insert (parts.end (), buffer.begin (), buffer.begin () + n);
	ASSERT_EQ (parts.size (), all.size ());
	for (size_t i = 0; i < all.size (); i++)
		ASSERT_NEAR (parts[i], all[i], 1e-4) << i;
}

TEST (SampleRateConverter, QualityRulesAndInvalidRatios)
{
	EXPECT_EQ (Src (1, 2, 44100, 48000).getTaps (), 64);
	Src shorts (3, 0, 44100, 48000);
	int16 in[30] = {}, out[256] = {};
	shorts.processShort (in, out, 10, 3, false);
	// Processing three-channel 16-bit frames moves a linear converter to quality 1, so the quality
	// can change without a call to setQuality.
	EXPECT_EQ (shorts.getQuality (), 1);
	EXPECT_EQ (shorts.getTaps (), 16);

	Src tooFar (1, 0, 1000000, 8000);
	float x[16] = {}, y[64] = {};
	// A ratio of 125 is refused and reads as 0; processing then writes nothing, even with flush.
	EXPECT_EQ (tooFar.getRatio (), 0);
	EXPECT_EQ (tooFar.processFloat (x, y, 16, 1, true), 0);
	Src noChannels (0, 0, 44100, 48000);
	EXPECT_EQ (noChannels.processFloat (x, y, 16, 0, false), 0);

	// The exact result is 480, so a product only slightly too small would truncate to 479.
	EXPECT_EQ (Src::scaleFrameCount (441, 48000, 44100), 480);
	EXPECT_EQ (Src::scaleFrameCountInverse (480, 48000, 44100), 441);
	EXPECT_EQ (Src::maxOutputFrames (100, true, 44100, 44100), 184);
	EXPECT_EQ (Src::maxOutputFrames (100, false, 44100, 88200), 220);
	EXPECT_NEAR (besselI0 (0), 1.0, 1e-15);
	EXPECT_NEAR (besselI0 (1), 1.2660658777520082, 1e-12);
}

TEST (SampleRateConverter, FlushAfterARateChangeEndsAtTheInputsEnd)
{
	// A stream that changes its rate before its last block: the flush gives
	// every output up to the input's end at the rates in force, no more, no less.
	struct Case
	{
		double firstSource, lastSource;
		int32 expectedLast;
	};
	// 1000 frames at ratio 1 leave the cursor on frame 936 (64 held back).
	// Ratio 2: 936, 938 ... 1198 (132 outputs). Ratio 0.5: 936, 936.5 ... 1199.5 (528).
	for (const Case& c : {Case{44100, 88200, 132}, Case{44100, 22050, 528}})
	{
		Src src (1, 1, c.firstSource, 44100);
		std::vector<float> out;
		EXPECT_EQ (runConverter (src, std::vector<float> (1000, 0.5f), out, false), 936);
		src.sourceRate = c.lastSource;
		// The new rate takes effect only here, and the cursor stays on frame 936. A reset would
		// leave just the 200 new frames, giving 100 outputs at ratio 2 instead of 132.
		src.setRates ();
		EXPECT_EQ (runConverter (src, std::vector<float> (200, 0.5f), out, true), c.expectedLast) << c.lastSource;
		for (float v : out)
			ASSERT_NEAR (v, 0.5f, 1e-3);
	}
}
