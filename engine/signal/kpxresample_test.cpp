/*
 * Checks the kernels through the shared instances that KpResampler::get returns. The first test
 * covers single-frame results against known curves, the second compares block operations with a
 * walk built from interpolateFrame, and the third covers the sinc kernel's window and filtering.
 * Block calls change the ratio of the one sinc instance, so the order of calls matters, and the
 * last test puts the ratio back to 1.
 */
#include "engine/signal/kpxresample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The properties expected of one kind. The sinc kernel is not held to straight lines, as its 17
// windowed weights follow them only approximately.
struct KernelCase
{
	int32 kind;
	int32 taps;
	int32 reference;
	bool followsLines; ///< exact on a straight line at any fraction
};
const KernelCase kKernelCases[] = {
    {KpResampler::kNearest, 1, 0, false}, {KpResampler::kLinear, 2, 0, true},  {KpResampler::kQuadratic, 3, 0, true},
    {KpResampler::kCubic, 4, 1, true},    {KpResampler::kHermite, 4, 1, true}, {KpResampler::kSinc, 17, 8, false},
    {KpResampler::kSpline, 6, 2, true}};

// An uneven signal of magnitude below 1, so that reading a wrong tap or channel shows up as a
// different value.
std::vector<float> bumpyLine (int32 frames, int32 channels)
{
	std::vector<float> v (size_t (frames) * channels);
	for (size_t i = 0; i < v.size (); i++)
		v[i] = float (std::sin (double (i) * 0.731) * 0.8 + std::cos (double (i) * 0.19) * 0.15);
	return v;
}

} // namespace

TEST (Resample, SevenKernelsKeepTheirReferenceTapAndFollowLines)
{
	for (const KernelCase& c : kKernelCases)
	{
		SCOPED_TRACE (c.kind);
		const KpIResampleStrategy<float>& kernel = KpResampler::get (c.kind);
		EXPECT_EQ (kernel.getKind (), c.kind);
		EXPECT_EQ (kernel.getTaps (), c.taps);
		EXPECT_EQ (kernel.getReferenceTap (), c.reference);
		EXPECT_EQ (kernel.getReservedValue (), 0);
		EXPECT_EQ (kernel.isSincKernel (), c.kind == KpResampler::kSinc ? 1 : 0);
		EXPECT_EQ (kernel.getWidth (), c.kind == KpResampler::kSinc ? 16 : 1);
		EXPECT_EQ (kernel.getScale (), 1.f);
		// 17 frames cover the widest kernel, whose reference tap is 8.
		const std::vector<float> bumpy = bumpyLine (17, 1);
		if (c.kind == KpResampler::kSinc)
			EXPECT_NEAR (kernel.interpolate (bumpy.data (), 0.f), bumpy[8], 1e-6f) << "its neighbours weigh 0 up to rounding";
		else
			EXPECT_EQ (kernel.interpolate (bumpy.data (), 0.f), bumpy[size_t (c.reference)]) << "exactly the reference tap";
		if (!c.followsLines)
			continue;
		// The expected value counts from the reference tap: for the spline kernel at 0.25 it is 3
		// + 2 * 2.25 = 7.5.
		float line[17];
		for (int32 t = 0; t < 17; t++)
			line[t] = 3.f + 2.f * float (t);
		for (float x : {0.25f, 0.5f, 0.9f})
			EXPECT_NEAR (kernel.interpolate (line, x), 3.f + 2.f * (float (c.reference) + x), 1e-5f) << x;
	}
	EXPECT_EQ (&KpResampler::get (99), &KpResampler::get (KpResampler::kQuadratic));
	EXPECT_EQ (&KpResampler::get (-1), &KpResampler::get (KpResampler::kQuadratic));

	// The formulas at the points they pass through.
	const float parabola[3] = {0.f, 1.f, 4.f};
	// The taps are the squares of 0, 1 and 2, and three points fix a parabola, so the result is
	// 0.5 squared.
	EXPECT_FLOAT_EQ (KpResampler::get (KpResampler::kQuadratic).interpolate (parabola, 0.5f), 0.25f);
	const float ends[2] = {1.f, 3.f};
	EXPECT_FLOAT_EQ (KpResampler::get (KpResampler::kLinear).interpolate (ends, 0.25f), 1.5f);
	// The cubes of 0 to 3. The result equals 1.5 cubed although the tangents 4 and 13 are each 1
	// above the true slopes 3 and 12: equal errors cancel at the midpoint.
	const float cubicTaps[4] = {0.f, 1.f, 8.f, 27.f};
	// Hermite between 1 and 8 at 0.5 with tangents (8 - 0) / 2 and (27 - 1) / 2.
	EXPECT_FLOAT_EQ (KpResampler::get (KpResampler::kHermite).interpolate (cubicTaps, 0.5f), 3.375f);
	EXPECT_EQ (KpResampler::get (KpResampler::kCubic).interpolate (cubicTaps, 0.5f),
	           KpResampler::get (KpResampler::kHermite).interpolate (cubicTaps, 0.5f));
}

TEST (Resample, BlockOperationsStepAsTheOneFrameKernelsAndCopyFromTheReferenceTap)
{
	constexpr int32 kOut = 40;
	for (const KernelCase& c : kKernelCases)
	{
		SCOPED_TRACE (c.kind);
		const KpIResampleStrategy<float>& kernel = KpResampler::get (c.kind);
		// Each count picks a different block method: mono, stereo and the general one.
		for (int32 channels : {1, 2, 3})
		{
			SCOPED_TRACE (channels);
			// 100 frames are enough: at step 1.3 the last output starts at frame 50 and reads up
			// to frame 66.
			const std::vector<float> source = bumpyLine (kOut * 2 + 20, channels);
			struct Run
			{
				float x, step;
			};
			// A step below 1, one above 1, a unit step with a fraction that must interpolate, and
			// the plain copy.
			for (Run run : {Run{0.3f, 0.7f}, Run{0.f, 1.3f}, Run{0.5f, 1.f}, Run{0.f, 1.f}})
			{
				// The fill value lies outside the signal's range, so an output left unwritten
				// counts as wrong.
				std::vector<float> got (size_t (kOut) * channels, -9.f);
				if (channels == 1)
					kernel.resampleMono (source.data (), got.data (), kOut, run.x, run.step);
				else if (channels == 2)
					kernel.resampleStereo (source.data (), got.data (), kOut, run.x, run.step);
				else
					kernel.resampleFrames (source.data (), got.data (), channels, kOut, run.x, run.step);
				// The walk by hand: the one-frame kernel, the fraction in floats.
				float x = run.x;
				// The walk must run after the block call: for the sinc kernel interpolateFrame
				// uses the ratio that call has just stored. Its fraction is a float too, so that
				// it rounds just as the kernel's does.
				size_t frame = 0;
				int64 wrong = 0;
				for (int32 o = 0; o < kOut; o++)
				{
					std::vector<float> want (static_cast<size_t> (channels));
					kernel.interpolateFrame (source.data () + frame * size_t (channels), want.data (), channels, x);
					// The copy gives the reference tap exactly, whereas the sinc kernel at 0
					// matches it only up to rounding, so the expectation is taken from the source.
					if (run.x == 0.f && run.step == 1.f)
						for (int32 ch = 0; ch < channels; ch++)
							want[size_t (ch)] = source[(frame + size_t (c.reference)) * size_t (channels) + size_t (ch)];
					for (int32 ch = 0; ch < channels; ch++)
						wrong += std::fabs (got[size_t (o) * channels + ch] - want[size_t (ch)]) > 1e-6f;
					x += run.step;
					while (x >= 1.f)
					{
						x -= 1.f;
						frame++;
					}
				}
				EXPECT_EQ (wrong, 0) << "x " << run.x << " step " << run.step;
			}
			// The stereo frame is the frame of two channels.
			float stereo[2], frame[2];
			kernel.interpolateStereo (source.data (), stereo, 0.4f);
			kernel.interpolateFrame (source.data (), frame, 2, 0.4f);
			EXPECT_EQ (stereo[0], frame[0]);
			EXPECT_EQ (stereo[1], frame[1]);
		}
	}
}

TEST (Resample, TheSincKernelsWindowAndCutoffFollowItsStep)
{
	const auto& sinc = static_cast<const KpResampleSinc&> (KpResampler::get (KpResampler::kSinc));
	// Stops the test here on failure, because the window checks below read the tables.
	ASSERT_TRUE (sinc.hasTables ());
	EXPECT_NEAR (KpResampleSinc::besselI0 (0.f), 1.f, 1e-6f);
	EXPECT_NEAR (KpResampleSinc::besselI0 (1.f), 1.2660658777f, 1e-5f);
	// Compared as a quotient, since I0 (10) is about 2816 and a fixed tolerance would be too tight
	// for a float. An argument above 8 also exercises the second expansion.
	EXPECT_NEAR (KpResampleSinc::besselI0 (10.f) / 2815.716628f, 1.f, 1e-5f);
	EXPECT_NEAR (sinc.window (0.f), 1.f, 1e-6f);
	EXPECT_EQ (sinc.window (8.f), 0.f);
	EXPECT_EQ (sinc.window (8.9f), 0.f) << "taps outside +-8 never contribute";
	EXPECT_EQ (sinc.window (-9.5f), 0.f);
	EXPECT_GT (sinc.window (4.f), sinc.window (6.f));
	// The Kaiser window at 4 of 8 taps: I0 (8 sqrt (0.75)) / I0 (8).
	EXPECT_NEAR (sinc.window (4.f), KpResampleSinc::besselI0 (8.f * std::sqrt (0.75f)) / KpResampleSinc::besselI0 (8.f), 1e-3f);

	// A tone at 0.375 of the rate: played at step 0.5 it passes (cutoff 1);
	// at step 2 the cutoff halves to 0.25 of the rate and it is gone.
	std::vector<float> tone (4096);
	for (size_t i = 0; i < tone.size (); i++)
		tone[i] = float (std::sin (2.0 * M_PI * 0.375 * double (i)));
	// Gives the root mean square of 1000 outputs, which is about 0.707 for a sine of amplitude 1.
	// At step 2 the reads end near frame 2014, well inside the 4096.
	auto level = [&] (float step) {
		std::vector<float> out (1000);
		sinc.resampleMono (tone.data (), out.data (), int32 (out.size ()), 0.25f, step);
		EXPECT_EQ (sinc.getRatio (), step);
		double sum = 0;
		for (float v : out)
			sum += double (v) * v;
		return std::sqrt (sum / double (out.size ()));
	};
	EXPECT_NEAR (level (0.5f), std::sqrt (0.5), 0.05) << "below the cutoff the tone keeps its level";
	EXPECT_LT (level (2.f), 0.05) << "above the halved cutoff it is filtered out";
	// The instance is shared across the process. A ratio left at 2 would halve the cutoff of later
	// single-frame calls, and neighbouring taps would then carry weight at fraction 0.
	sinc.setRatio (1.f);
}
