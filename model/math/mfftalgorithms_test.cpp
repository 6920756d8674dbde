// The three transforms against a plain O(n^2) DFT in double precision, with
// their sign conventions, exact inverses, bins, levels and band levels.
#include "model/math/mfftalgorithms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

using FftComplex = std::complex<double>;

// bin k = sum x_j e^(sign 2 pi i jk / n)
std::vector<FftComplex> fftPlainDft (const std::vector<float>& x, int sign)
{
	const size_t n = x.size ();
	std::vector<FftComplex> out (n);
	for (size_t k = 0; k < n; k++)
	{
		// Summing n products in double keeps the reference's rounding far below that of the float
		// transforms. Taking j * k modulo n drops whole turns and keeps the angle within one turn:
		// for n = 8, j = 5, k = 7 the product 35 becomes 3, so 3/8 of a turn.
		FftComplex sum = 0;
		for (size_t j = 0; j < n; j++)
			sum += double (x[j]) * std::polar (1.0, sign * 2 * std::numbers::pi * double ((j * k) % n) / double (n));
		out[k] = sum;
	}
	return out;
}

// The seed fixes the sequence, so a failing size fails again with the same samples. Callers derive
// the seed from the size, which gives different sizes unrelated signals.
std::vector<float> fftRandomSignal (size_t n, unsigned seed)
{
	std::mt19937 random (seed);
	std::uniform_real_distribution<float> uniform (-1, 1);
	std::vector<float> x (n);
	for (float& v : x)
		v = uniform (random);
	return x;
}

// Packed layout compared with the reference; tolerance relative to sqrt(n).
void fftExpectPacked (const std::vector<float>& packed, const std::vector<FftComplex>& reference, double tolerance)
{
	const size_t n = packed.size ();
	// Slots 0 and 1 hold two separate real bins, 0 and n/2, not one complex value. A real signal
	// has no imaginary part there, so only the real parts are compared.
	EXPECT_NEAR (packed[0], reference[0].real (), tolerance);
	EXPECT_NEAR (packed[1], reference[n / 2].real (), tolerance);
	// ASSERT stops at the first bad bin instead of printing thousands, but it returns from this
	// helper alone: the calling test goes on with its next statement.
	for (size_t k = 1; k < n / 2; k++)
	{
		ASSERT_NEAR (packed[2 * k], reference[k].real (), tolerance) << "bin " << k << " of " << n;
		ASSERT_NEAR (packed[2 * k + 1], reference[k].imag (), tolerance) << "bin " << k << " of " << n;
	}
}

TEST (MFftAlgorithm, RealTransformsMatchTheDirectDftAndInvert)
{
	// The table transform starts out prepared for 1024, a size missing from the list below, so
	// each pass of the loop also makes it prepare itself anew. The sizes give half lengths with
	// both even and odd log2 (n = 32 has 16 points, n = 16 has 8), which end in different last
	// passes.
	PFfcAlgorithm fc;
	PFftRiscAlgorithm risc;
	for (int32 n : {8, 16, 32, 64, 128, 512, 2048})
	{
		const std::vector<float> x = fftRandomSignal (size_t (n), unsigned (n));
		// The bound grows with the signal's typical bin size, sqrt (n), and with the number of
		// passes, log2 (n): about 1.7e-5 for n = 8 and 1e-3 for n = 2048.
		const double tolerance = 2e-6 * std::sqrt (double (n)) * std::log2 (double (n));
		std::vector<float> a = x, b = x;
		ASSERT_TRUE (fc.transform (true, a.data (), a.data (), n));
		fftExpectPacked (a, fftPlainDft (x, +1), tolerance);
		ASSERT_TRUE (risc.transform (true, b.data (), b.data (), n));
		fftExpectPacked (b, fftPlainDft (x, -1), tolerance);
		ASSERT_TRUE (fc.transform (false, a.data (), a.data (), n));
		ASSERT_TRUE (risc.transform (false, b.data (), b.data (), n));
		for (size_t i = 0; i < x.size (); i++)
		{
			ASSERT_NEAR (a[i], x[i], 1e-5) << n;
			ASSERT_NEAR (b[i], x[i], 1e-5) << n;
		}
	}
	// PFfc also takes 4.
	std::vector<float> four = {1, 2, 3, 4};
	// With the sign + the bins are 10, -2 - 2i and -2, so the packed block reads 10, -2, -2, -2:
	// bin 0, bin 2, then the two parts of bin 1.
	ASSERT_TRUE (fc.transform (true, four.data (), four.data (), 4));
	fftExpectPacked (four, fftPlainDft ({1, 2, 3, 4}, +1), 1e-6);
}

TEST (MFftAlgorithm, TransformsMadeForASizeTakeTheTableKernel)
{
	// Made for a size, the half-length and Hartley transforms run it through
	// the table transform's kernel: the bins of the ones made without (the
	// half-length one's the table transform's conjugated, bit for bit, in
	// both directions), other sizes as before, and inverses that return the
	// signal.
	for (int32 n : {8, 64, 1024})
	{
		const std::vector<float> x = fftRandomSignal (size_t (n), unsigned (n) + 5);
		// Both sides of the comparison are float results with their own rounding, so the factor is
		// twice the one used against the double reference.
		const double tolerance = 4e-6 * std::sqrt (double (n)) * std::log2 (double (n));
		PFfcAlgorithm plainFc, fc (n);
		PFhtAlgorithm plainHt, ht (n);
		std::vector<float> a = x, b = x, h (static_cast<size_t> (n)), g (static_cast<size_t> (n));
		ASSERT_TRUE (plainFc.transform (true, a.data (), a.data (), n));
		ASSERT_TRUE (fc.transform (true, b.data (), b.data (), n));
		// The temporary copy of x lives until the end of the full expression, so its pointer stays
		// valid through the call. It also keeps x itself away from a parameter that is not const.
		ASSERT_TRUE (plainHt.transform (true, std::vector<float> (x).data (), h.data (), n));
		ASSERT_TRUE (ht.transform (true, std::vector<float> (x).data (), g.data (), n));
		for (size_t i = 0; i < size_t (n); i++)
		{
			ASSERT_NEAR (a[i], b[i], tolerance) << n << " " << i;
			ASSERT_NEAR (h[i], g[i], tolerance) << n << " " << i;
		}
		PFftRiscAlgorithm risc (n);
		// Starts at k = 1 because slot 1 is the real bin n/2, whose sign must stay. The parameter
		// is taken by value, so the caller's bins are left alone.
		auto conjugated = [n] (std::vector<float> bins) {
			for (int32 k = 1; k < n / 2; k++)
				bins[size_t (2 * k + 1)] = -bins[size_t (2 * k + 1)];
			return bins;
		};
		std::vector<float> r = x;
		ASSERT_TRUE (risc.transform (true, r.data (), r.data (), n));
		// Compared without a tolerance: both run the same kernel and differ by a change of sign,
		// which rounds nothing. A separate computation of the bins would break this equality even
		// if it were just as accurate.
		EXPECT_EQ (b, conjugated (r)) << n;
		// Has to be taken before the inverse of fc overwrites b, as both inverses must start from
		// the same bins.
		std::vector<float> rInverse = conjugated (b);
		ASSERT_TRUE (risc.transform (false, rInverse.data (), rInverse.data (), n));
		ASSERT_TRUE (fc.transform (false, b.data (), b.data (), n));
		EXPECT_EQ (b, rInverse) << n;
		ASSERT_TRUE (ht.transform (false, g.data (), g.data (), n));
		for (size_t i = 0; i < size_t (n); i++)
		{
			ASSERT_NEAR (b[i], x[i], 1e-5) << n << " " << i;
			ASSERT_NEAR (g[i], x[i], 1e-5) << n << " " << i;
		}
		// Another size than the one made for: the older code.
		std::vector<float> half (x.begin (), x.begin () + n / 2), plainHalf = half;
		// For n = 8 this asks for 4 points, which the table transform does not accept at all, so
		// the fallback has to work without the kernel.
		ASSERT_TRUE (fc.transform (true, half.data (), half.data (), n / 2));
		ASSERT_TRUE (plainFc.transform (true, plainHalf.data (), plainHalf.data (), n / 2));
		EXPECT_EQ (half, plainHalf) << n;
	}
}

TEST (MFftAlgorithm, FourLanePassesMatchTheDirectDft)
{
	// Where the processor has eight-lane units the kernel runs those
	// passes; the four-lane ones (processors without) give the same bins.
	const bool was = PFftRiscAlgorithm::setWidePasses (false);
	for (int32 n : {16, 64, 128, 2048})
	{
		const std::vector<float> x = fftRandomSignal (size_t (n), unsigned (n) + 1);
		const double tolerance = 2e-6 * std::sqrt (double (n)) * std::log2 (double (n));
		PFftRiscAlgorithm risc (n);
		std::vector<float> b = x;
		ASSERT_TRUE (risc.transform (true, b.data (), b.data (), n));
		fftExpectPacked (b, fftPlainDft (x, -1), tolerance);
		ASSERT_TRUE (risc.transform (false, b.data (), b.data (), n));
		for (size_t i = 0; i < x.size (); i++)
			ASSERT_NEAR (b[i], x[i], 1e-5) << n;
	}
	PFftRiscAlgorithm::setWidePasses (was);
}

TEST (MFftAlgorithm, SignConventionsAndSizes)
{
	// One period of a sine over 16 samples puts all its energy into bin 1, with a size of n/2 = 8.
	// The sign + gives +8i and the sign - gives -8i, both read from slot 3, the imaginary part of
	// bin 1. The Hartley sum of sin times (cos + sin) gives 8 at index 1 and, with the sine's sign
	// turned, -8 at 15.
	std::vector<float> sine (16);
	for (int32 j = 0; j < 16; j++)
		sine[size_t (j)] = float (std::sin (2 * std::numbers::pi * j / 16));
	std::vector<float> a = sine, b = sine, h = sine;
	PFfcAlgorithm fc;
	PFftRiscAlgorithm risc (16);
	PFhtAlgorithm fht;
	ASSERT_TRUE (fc.transform (true, a.data (), a.data (), 16));
	ASSERT_TRUE (risc.transform (true, b.data (), b.data (), 16));
	ASSERT_TRUE (fht.transform (true, h.data (), h.data (), 16));
	EXPECT_NEAR (a[3], 8, 1e-5);
	EXPECT_NEAR (b[3], -8, 1e-5);
	EXPECT_NEAR (h[1], 8, 1e-5);
	EXPECT_NEAR (h[15], -8, 1e-5);

	std::vector<float> ones (8, 1.f);
	ASSERT_TRUE (fc.transform (true, ones.data (), ones.data (), 8));
	EXPECT_EQ (ones[0], 8);
	for (size_t i = 1; i < 8; i++)
		EXPECT_NEAR (ones[i], 0, 1e-6);
	ASSERT_TRUE (fc.transform (false, ones.data (), ones.data (), 8));
	for (float v : ones)
		EXPECT_NEAR (v, 1, 1e-6);

	// Different blocks, and sizes out of range, are refused untouched.
	std::vector<float> in (8, 1.f), out (8, 5.f);
	// Both blocks are compared afterwards because a refusal must come before the first write: a
	// transform that copied the input and then failed would still answer false.
	EXPECT_FALSE (fc.transform (true, in.data (), out.data (), 8));
	EXPECT_EQ (in, std::vector<float> (8, 1.f));
	EXPECT_EQ (out, std::vector<float> (8, 5.f));
	EXPECT_FALSE (risc.transform (true, in.data (), out.data (), 8));
	// As large as the largest size tried below, so even a transform that wrongly accepted 2^20
	// points would stay inside the block and the test would fail cleanly.
	std::vector<float> big (size_t (1) << 20, 0.f);
	// One size for each way to be refused: no power of two, below 8, above 2^19, zero and
	// negative. Zero equals the size a refused transform reports, so there the answer cannot hang
	// on the sizes being different.
	for (int32 n : {1000, 4, 1 << 20, 0, -8})
	{
		PFftRiscAlgorithm refused (n);
		EXPECT_FALSE (refused.isReady ()) << n;
		EXPECT_EQ (refused.getSize (), 0);
		EXPECT_FALSE (refused.transform (true, big.data (), big.data (), n)) << n;
	}
	EXPECT_FALSE (fc.transform (true, big.data (), big.data (), 12));
	EXPECT_TRUE (PFftRiscAlgorithm (8).isReady ());
	EXPECT_TRUE (PFftRiscAlgorithm (1 << 19).isReady ());
	EXPECT_EQ (PFftRiscAlgorithm ().getSize (), 1024);
	// A Hartley size that is no power of two would run out of its block.
	std::vector<float> twelve (12, 1.f);
	EXPECT_FALSE (fht.transform (true, twelve.data (), twelve.data (), 12));
	EXPECT_FALSE (fht.transform (true, twelve.data (), twelve.data (), 0));
}

TEST (MFftAlgorithm, LargestSizesMatchTheDirectDftAtSampledBins)
{
	const int32 n = 1 << 16;
	const std::vector<float> x = fftRandomSignal (size_t (n), 3);
	std::vector<float> b = x, a = x;
	PFftRiscAlgorithm risc (n);
	PFfcAlgorithm fc;
	ASSERT_TRUE (risc.transform (true, b.data (), b.data (), n));
	ASSERT_TRUE (fc.transform (true, a.data (), a.data (), n));
	// A full reference would take n^2 = 2^32 terms, so seven bins stand for the rest. The
	// unpacking pass pairs k with n/2 - k, which makes 1 and 32767 a pair and leaves 16384, n/4,
	// paired with itself; 16385 lies just past that middle.
	for (int32 k : {1, 2, 3, 1000, 16384, 16385, 32767})
	{
		FftComplex sum = 0;
		// The largest product, 65535 * 32767 = 2147385345, lies just below the int32 limit. The
		// int64 keeps the expression right if n is raised.
		for (int32 j = 0; j < n; j++)
			sum += double (x[size_t (j)]) * std::polar (1.0, -2 * std::numbers::pi * double ((int64 (j) * k) % n) / n);
		EXPECT_NEAR (b[size_t (2 * k)], sum.real (), 2e-3) << k;
		EXPECT_NEAR (b[size_t (2 * k + 1)], sum.imag (), 2e-3) << k;
		EXPECT_NEAR (a[size_t (2 * k)], sum.real (), 2e-3) << k;
		// For a real signal, turning the exponent's sign conjugates the bin, so one reference sum
		// serves both transforms with its imaginary part negated.
		EXPECT_NEAR (a[size_t (2 * k + 1)], -sum.imag (), 2e-3) << k;
	}
	ASSERT_TRUE (risc.transform (false, b.data (), b.data (), n));
	// The step 97 is odd, so the sampled positions do not all fall on the same place within the
	// power-of-two groups of the passes.
	for (int32 j = 0; j < n; j += 97)
		ASSERT_NEAR (b[size_t (j)], x[size_t (j)], 1e-5);
}

TEST (MFftAlgorithm, ComplexKernelsOfTheTableTransform)
{
	// Prepared for 64, the split kernel covers 32 complex points, so bits = 5 takes it and the
	// other counts go through the older kernel. One point (bits = 0) must come back unchanged.
	PFftRiscAlgorithm risc (64);
	for (int32 bits : {0, 1, 2, 3, 5, 6})
	{
		const int32 m = 1 << bits;
		const std::vector<float> z = fftRandomSignal (size_t (2 * m), unsigned (bits) + 11);
		std::vector<float> data = z;
		ASSERT_TRUE (risc.complexForward (data.data (), bits));
		for (int32 k = 0; k < m; k++)
		{
			FftComplex sum = 0;
			for (int32 j = 0; j < m; j++)
				sum += FftComplex (z[size_t (2 * j)], z[size_t (2 * j + 1)]) *
				       std::polar (1.0, -2 * std::numbers::pi * double ((j * k) % m) / m);
			ASSERT_NEAR (data[size_t (2 * k)], sum.real (), 1e-5) << bits;
			ASSERT_NEAR (data[size_t (2 * k + 1)], sum.imag (), 1e-5) << bits;
		}
		ASSERT_TRUE (risc.complexInverse (data.data (), bits));
		for (size_t i = 0; i < z.size (); i++)
			ASSERT_NEAR (data[i], z[i], 1e-6);
	}
	EXPECT_FALSE (risc.complexForward (nullptr, 2));
	// 2^7 points exceed the prepared size of 64. The block has the 256 floats such a call would
	// need, so the refusal is tested without risking an overrun.
	EXPECT_FALSE (risc.complexForward (std::vector<float> (256).data (), 7));
}

TEST (MFftAlgorithm, HartleyTransform)
{
	PFhtAlgorithm fht;
	for (int32 n : {1, 2, 4, 8, 32, 256, 1024})
	{
		const std::vector<float> x = fftRandomSignal (size_t (n), unsigned (n) + 5);
		std::vector<float> out (static_cast<size_t> (n));
		// The cast only satisfies the parameter type. The separate output matters: x is the source
		// of the reference below and the target of the inverse, so the transform must leave it as
		// it was.
		ASSERT_TRUE (fht.transform (true, const_cast<float*> (x.data ()), out.data (), n));  // separate blocks
		const std::vector<FftComplex> dft = fftPlainDft (x, -1);
		for (int32 k = 0; k < n; k++)  // cas = cos + sin: H = Re X - Im X for the e^-i form
			ASSERT_NEAR (out[size_t (k)], dft[size_t (k)].real () - dft[size_t (k)].imag (), 2e-5 * n) << n << " " << k;
		ASSERT_TRUE (fht.transform (false, out.data (), out.data (), n));  // in place
		for (int32 i = 0; i < n; i++)
			ASSERT_NEAR (out[size_t (i)], x[size_t (i)], 1e-5);
	}
	// At j = 0 cas is cos 0 + sin 0 = 1 for any k, so a unit impulse gives a flat row of ones.
	std::vector<float> impulse (16, 0.f);
	impulse[0] = 1;
	ASSERT_TRUE (fht.transform (true, impulse.data (), impulse.data (), 16));
	for (float v : impulse)
		EXPECT_FLOAT_EQ (v, 1);
	ASSERT_TRUE (fht.transform (false, impulse.data (), impulse.data (), 16));
	EXPECT_FLOAT_EQ (impulse[0], 1);
	EXPECT_NEAR (impulse[5], 0, 1e-7);

	std::vector<float> band (16, 1.f);
	// Bin k of the Hartley layout lives at k and n - k, so keeping 2 to 5 keeps 11 to 14 as well.
	// Indices 0 and 8 have no partner and are cleared on their own.
	EXPECT_EQ (fht.clearOutsideBand (2, 5, 16, band.data ()), 8);
	const std::vector<float> kept = {0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0};
	EXPECT_EQ (band, kept);
}

TEST (MFftAlgorithm, BinsMagnitudesAndLevels)
{
	PFftRiscAlgorithm risc (16);
	std::vector<float> packed (16, 0.f);
	// Bin 2 lands in slots 4 and 5. The values 3 and -4 give the magnitude 5, so the expected
	// results below are exact by hand.
	risc.setBin (packed.data (), 2, 3, -4);
	double re = 0, im = 0;
	risc.getBin (packed.data (), 2, &re, &im);
	EXPECT_EQ (re, 3);
	EXPECT_EQ (im, -4);
	packed[0] = -2;  // bin 0 of a signal with negative mean
	std::vector<float> out (8);
	EXPECT_FLOAT_EQ (risc.magnitudes (packed.data (), out.data (), 16), 5);
	EXPECT_EQ (out[0], -2);
	EXPECT_FLOAT_EQ (out[2], 5);
	EXPECT_FLOAT_EQ (risc.logLevels (packed.data (), out.data (), 16), float (20 * std::log (5.)));
	EXPECT_EQ (out[0], -2);   // the table transform keeps bin 0 as it is
	EXPECT_EQ (out[1], -160); // no magnitude: the floor
	PFfcAlgorithm fc;
	fc.logLevels (packed.data (), out.data (), 16);
	EXPECT_EQ (out[0], -160); // a non-positive first value has no level: the floor
	packed[0] = 2;
	fc.logLevels (packed.data (), out.data (), 16);
	EXPECT_FLOAT_EQ (out[0], float (20 * std::log (2.)));

	PFhtAlgorithm fht (16);
	std::vector<float> hartley (16, 0.f);
	// Bin 0 has no mirrored partner, so the second value, 9, is dropped. Bin 3 is stored at 3 and
	// 16 - 3 = 13.
	fht.setBin (hartley.data (), 0, 7, 9);
	fht.setBin (hartley.data (), 3, 1, 2);
	EXPECT_EQ (hartley[0], 7);
	EXPECT_EQ (hartley[3], 1);
	EXPECT_EQ (hartley[13], 2);
	fht.getBin (hartley.data (), 0, &re, &im);
	EXPECT_EQ (im, 0);
	// The result is sqrt (1 + 4) from bin 3: the larger 7 at bin 0 does not take part in the
	// maximum.
	EXPECT_FLOAT_EQ (fht.magnitudes (hartley.data (), out.data (), 16), float (std::sqrt (5.)));

	double magnitude = 0, phase = 0;
	MFftAlgorithm::binMagnitudeAndPhase (risc, packed.data (), 2, magnitude, phase);
	EXPECT_NEAR (magnitude, 5 * 2.828427125, 1e-9);
	// t = re + im = -1 < 0: atan (7 / -1) in degrees + 180, over k = 2.
	EXPECT_NEAR (phase, (std::atan (-7.) * 180 / std::numbers::pi + 180) / 2, 1e-9);
	MFftAlgorithm::binMagnitudeAndPhase (risc, packed.data (), 0, magnitude, phase);
	EXPECT_EQ (phase, 0);  // bin 0: no division by zero
}

TEST (MFftAlgorithm, BandLevels)
{
	int32 entries = 0;
	EXPECT_EQ (MFftAlgorithm::bandTable (8, &entries)[8], 22500);
	EXPECT_EQ (entries, 9);
	MFftAlgorithm::bandTable (15, &entries);
	EXPECT_EQ (entries, 16);
	EXPECT_EQ (MFftAlgorithm::bandTable (31, &entries)[2], 31.5f);
	EXPECT_EQ (entries, 32);
	// A count without a table of its own falls back to the 31-band one, hence 32 entries with the
	// closing one.
	MFftAlgorithm::bandTable (12, &entries);
	EXPECT_EQ (entries, 32);

	// 44100 Hz, 1024 points: bins every 43.07 Hz.
	std::vector<float> magnitudes (512, 0.f);
	magnitudes[1] = 0.5f;   // 43 Hz
	magnitudes[23] = 0.25f; // 990.5 Hz
	magnitudes[24] = 2.f;   // 1033.6 Hz
	std::vector<float> levels (31);
	MFftAlgorithm::bandLevels (magnitudes.data (), 1024, levels.data (), 31, 44100);
	EXPECT_EQ (levels[0], -160);  // edge 22.4 Hz: no bin
	EXPECT_EQ (levels[1], -160);  // edge 28.1 Hz: none either, repeats
	EXPECT_EQ (levels[2], -160);  // edge 35.5 Hz: none
	EXPECT_FLOAT_EQ (levels[3], 20 * std::log (0.5f));  // edge 44.7 Hz takes bin 1
	std::vector<float> eight (8);
	const float last = MFftAlgorithm::bandLevels (magnitudes.data (), 1024, eight.data (), 8, 44100);
	EXPECT_FLOAT_EQ (eight[0], 20 * std::log (0.5f));   // up to 176.8 Hz
	EXPECT_EQ (eight[2], -160);                        // 353.6 .. 707.1 Hz: silence
	// Band 3 takes bins 17 (732 Hz) to 32 (1378 Hz). Its level follows the single largest
	// magnitude, so the 0.25 at bin 23 adds nothing to the 2 at bin 24.
	EXPECT_FLOAT_EQ (eight[3], 20 * std::log (2.f));    // .. 1414 Hz: the peak of 0.25 and 2
	EXPECT_EQ (last, eight[7]);
	// More bands than the table has are cut to it.
	std::vector<float> many (40, 1.f);
	// The 40 entries start as ones, so an untouched many[31] shows that writing stopped after 31
	// bands.
	MFftAlgorithm::bandLevels (magnitudes.data (), 1024, many.data (), 40, 44100);
	EXPECT_EQ (many[31], 1.f);
}

} // namespace
