// Equaliser band designs against closed forms of their magnitude responses,
// evaluated independently from the coefficients (H in powers of e^-jw).
#include "model/math/eqresponsecurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

constexpr double kEqRate = 44100.;

// |H (e^jw)| with H = sum b_k z^-k / sum a_k z^-k.
double eqMagnitudeAt (const EqResponseCurve& curve, double f)
{
	const double w = 2 * std::numbers::pi * f / curve.getSampleRate ();
	auto polynomial = [w] (const std::vector<double>& c) {
		std::complex<double> sum = 0;
		for (size_t k = 0; k < c.size (); k++)
			sum += c[k] * std::polar (1.0, -w * double (k));
		return sum;
	};
	return std::abs (polynomial (curve.getNumerator ()) / polynomial (curve.getDenominator ()));
}

double eqDb (double magnitude)
{
	return 20 * std::log10 (magnitude);
}

// The bilinear image of an analog second-order section prewarped at f0:
// s = j tan (w / 2) / tan (w0 / 2).
double eqAnalogMagnitude (int32 kind, double q, double f0, double f)
{
	const double s = std::tan (std::numbers::pi * f / kEqRate) / std::tan (std::numbers::pi * f0 / kEqRate);
	const std::complex<double> js (0, s);
	const std::complex<double> den = js * js + js / q + 1.;
	return std::abs ((kind == 6 ? js * js : std::complex<double> (1)) / den);
}

EqResponseCurve eqBand (int32 type, float frequency, float gain, float width)
{
	EqResponseCurve curve;
	curve.setBand (type, frequency, gain, width);
	return curve;
}

const double kEqFrequencies[] = {20, 50, 120, 440, 1000, 2500, 6000, 12000, 18000, 21000};

TEST (EqResponseCurve, LazyDesignAndClamps)
{
	EqResponseCurve curve;
	EXPECT_EQ (curve.getType (), -1);
	EXPECT_TRUE (curve.isDirty ());
	EXPECT_EQ (curve.getNumerator (), (std::vector<double> {1, 0, 0}));
	curve.setBand (7, 1000, 0, 0.5f);
	EXPECT_FALSE (curve.isDirty ());
	const double mine[] = {0.25, 0.5, 0.25};
	curve.setNumerator (mine);
	curve.setBand (7, 1000, 0, 0.5f);  // unchanged: not designed again
	EXPECT_EQ (curve.getNumerator (), (std::vector<double> {0.25, 0.5, 0.25}));
	curve.setFrequency (30000);
	EXPECT_EQ (curve.getFrequency (), 22000);
	EXPECT_TRUE (curve.isDirty ());
	curve.setType (5);
	curve.update ();
	EXPECT_EQ (curve.getFrequency (), 12000);
	// Active: enabled and audible.
	EXPECT_FALSE (curve.isActive ());
	curve.setEnabled (true);
	EXPECT_TRUE (curve.isActive ());
	curve.setBand (1, 1000, 0, 0.5f);
	EXPECT_FALSE (curve.isActive ());
	curve.setGain (3);
	EXPECT_TRUE (curve.isActive ());
	// At the top of the range the design stays finite.
	EqResponseCurve top = eqBand (6, 30000, 0, 1);
	for (double v : top.getNumerator ())
		EXPECT_TRUE (std::isfinite (v));
}

TEST (EqResponseCurve, PassFiltersWithQMatchTheirAnalogForm)
{
	for (int32 type : {6, 7})
		for (float width : {0.f, 0.3f, 1.f})
		{
			EqResponseCurve curve = eqBand (type, 1000, 0, width);
			const double q = 0.5 + 9.5 * std::pow (width, 4.);
			for (double f : kEqFrequencies)
				EXPECT_NEAR (eqMagnitudeAt (curve, f), eqAnalogMagnitude (type, q, 1000, f), 1e-6)
				    << type << " width " << width << " at " << f;
		}
	EXPECT_NEAR (eqDb (eqMagnitudeAt (eqBand (7, 1000, 0, 0), 1000)), -6.0206, 1e-3);
	EXPECT_NEAR (eqDb (eqMagnitudeAt (eqBand (6, 1000, 0, 1), 1000)), 20, 1e-3);
}

TEST (EqResponseCurve, PeaksAndShelves)
{
	// Type 1: below 0.8 dB flat; a cut is the reciprocal of the boost.
	EXPECT_EQ (eqBand (1, 1000, 0.5f, 0.5f).getNumerator (), (std::vector<double> {1, 0, 0}));
	EqResponseCurve boost = eqBand (1, 1000, 6, 0.5f), cut = eqBand (1, 1000, -6, 0.5f);
	EXPECT_NEAR (eqDb (eqMagnitudeAt (boost, 1000)), 6, 0.01);
	for (double f : kEqFrequencies)
		EXPECT_NEAR (eqMagnitudeAt (boost, f) * eqMagnitudeAt (cut, f), 1, 1e-9) << f;

	// Type 8: the peak reaches the gain, the band edge 3 dB less (above 6 dB)
	// or half of it in dB (up to 6 dB).
	EXPECT_EQ (eqBand (8, 1000, 0, 0.5f).getNumerator (), (std::vector<double> {1, 0, 0}));
	for (float g : {12.f, 4.f, -12.f})
	{
		const float q = 0.5f;
		EqResponseCurve peak = eqBand (8, 1000, g, q);
		const double edge = 1000 * std::pow (2., -0.5 / (9.5 * q + 0.5));
		const double expectedEdge = g > 6 ? g - 3 : g < -6 ? g + 3 : g / 2;
		EXPECT_NEAR (eqDb (eqMagnitudeAt (peak, 1000)), g, 0.05) << g;
		EXPECT_NEAR (eqDb (eqMagnitudeAt (peak, edge)), expectedEdge, 0.1) << g;
		for (double v : peak.getNumerator ())
			EXPECT_EQ (v, double (float (v)));  // rounded to single precision
	}

	// Types 9 to 14: 0 dB is flat; at width 0 the three slopes agree: the
	// shelf's far end reaches the gain, the other end 0 dB, the corner half.
	for (int32 type = 9; type <= 14; type++)
	{
		EqResponseCurve flat = eqBand (type, 1000, 0, 0.7f);
		for (double f : kEqFrequencies)
			EXPECT_NEAR (eqMagnitudeAt (flat, f), 1, 1e-6) << type;
		for (float g : {12.f, -9.f})
		{
			EqResponseCurve shelf = eqBand (type, 1000, g, 0);
			const bool high = type <= 11;
			EXPECT_NEAR (eqDb (eqMagnitudeAt (shelf, high ? 22049.9 : 0.01)), g, 0.02) << type;
			EXPECT_NEAR (eqDb (eqMagnitudeAt (shelf, high ? 0.01 : 22049.9)), 0, 0.02) << type;
			EXPECT_NEAR (eqDb (eqMagnitudeAt (shelf, 1000)), g / 2, 0.02) << type;
			EXPECT_NEAR (shelf.getDenominator ()[0], 1, 1e-7);
		}
	}

	// Types 2 and 3: flat below 0.3 dB; the far end reaches the gain.
	EXPECT_EQ (eqBand (2, 1000, 0.2f, 0.5f).getNumerator (), (std::vector<double> {1, 0, 0}));
	EqResponseCurve low = eqBand (3, 200, 12, 0.5f), lowCut = eqBand (3, 200, -12, 0.5f);
	EXPECT_NEAR (eqDb (eqMagnitudeAt (low, 0.01)), 12, 0.1);
	EqResponseCurve high = eqBand (2, 5000, 12, 0.5f);
	EXPECT_NEAR (eqDb (eqMagnitudeAt (high, 22049.9)), 12, 0.5);
	for (double f : kEqFrequencies)
		EXPECT_NEAR (eqMagnitudeAt (low, f) * eqMagnitudeAt (lowCut, f), 1, 1e-9) << f;
}

TEST (EqResponseCurve, ResonatorCutsAndBandEdges)
{
	// The resonator: poles of radius exp (-2 pi BW / fs), zeros at 0 Hz and
	// Nyquist, the peak at its frequency.
	EqResponseCurve resonator = eqBand (0, 2000, 0, 0.9f);
	const double bandwidth = (0.5 - 0.4925 * double (0.9f)) * (18000 - 50);
	EXPECT_NEAR (resonator.getDenominator ()[2], std::exp (-2 * std::numbers::pi * bandwidth / kEqRate), 1e-15);
	EXPECT_NEAR (eqMagnitudeAt (resonator, 0), 0, 1e-12);
	EXPECT_GT (eqMagnitudeAt (resonator, 2000), eqMagnitudeAt (resonator, 1000));
	EXPECT_GT (eqMagnitudeAt (resonator, 2000), eqMagnitudeAt (resonator, 4000));

	// Cuts: a zero at 0 Hz (high-pass) or at Nyquist (low-pass), and the
	// analog form of the band-edge design.
	EqResponseCurve lowCut = eqBand (4, 30, 0, 0), highCut = eqBand (5, 1000, 0, 0);
	EXPECT_EQ (lowCut.getFrequency (), 50);
	EXPECT_NEAR (eqMagnitudeAt (lowCut, 0), 0, 1e-12);
	EXPECT_NEAR (eqMagnitudeAt (highCut, kEqRate / 2), 0, 1e-12);
	EXPECT_NEAR (eqMagnitudeAt (highCut, 0), 1, 1e-12);

	EqResponseCurve notch (21, 3, 900, 1100, kEqRate), pass (19, 3, 900, 1100, kEqRate), other (22, 3, 900, 1100, kEqRate);
	const double centre = 1000;
	EXPECT_NEAR (eqMagnitudeAt (notch, centre), 0, 1e-9);
	EXPECT_NEAR (eqMagnitudeAt (notch, 0), 1, 1e-9);
	EXPECT_NEAR (eqMagnitudeAt (pass, centre), 1, 1e-9);
	EXPECT_NEAR (eqMagnitudeAt (other, centre), 1, 1e-9);
	EqResponseCurve onePole (16, 3, 0, 1000, kEqRate);
	EXPECT_EQ (onePole.getDenominator ()[2], 0);
	EXPECT_EQ (EqResponseCurve (3, 3, 900, 1100, kEqRate).getNumerator (), (std::vector<double> {1, 0, 0}));
}

TEST (EqResponseCurve, ResponseGridAndFilter)
{
	EqResponseCurve curve = eqBand (1, 1000, 9, 0.4f);
	std::complex<double> out[3];
	float minimum = 0, maximum = 0;
	curve.computeResponse (out, 3, minimum, maximum, 20, 20000);
	const double middle = 20 * std::sqrt (1000.);  // 632.46 Hz
	const double w = 2 * std::numbers::pi * middle / kEqRate;
	EXPECT_EQ (out[1], curve.responseAt (std::cos (w), std::sin (w)));
	EXPECT_NEAR (std::abs (out[1]), eqMagnitudeAt (curve, middle), 1e-12);
	EXPECT_NEAR (std::abs (out[0]), eqMagnitudeAt (curve, 20), 1e-12);
	EXPECT_FLOAT_EQ (maximum, float (eqMagnitudeAt (curve, middle)));
	EXPECT_FLOAT_EQ (minimum, float (std::min (eqMagnitudeAt (curve, 20), eqMagnitudeAt (curve, 20000))));
	// Its phase is that of -conj (H).
	const std::complex<double> numerator = 1. * curve.getNumerator ()[0] + curve.getNumerator ()[1] * std::polar (1., -w) +
	                                       curve.getNumerator ()[2] * std::polar (1., -2 * w);
	const std::complex<double> denominator = 1. + curve.getDenominator ()[1] * std::polar (1., -w) +
	                                         curve.getDenominator ()[2] * std::polar (1., -2 * w);
	EXPECT_NEAR (std::abs (out[1] + std::conj (numerator / denominator)), 0, 1e-12);
	float untouched = 7;
	curve.computeResponse (out, 1, untouched, untouched, 20, 20000);
	EXPECT_EQ (untouched, 7);

	// The FIR low-pass: symmetric taps summing to 1, the middle the largest.
	EqResponseCurve fir (15, 5, 0, 4000, kEqRate);
	const std::vector<double>& h = fir.getNumerator ();
	ASSERT_EQ (h.size (), 5u);
	double sum = 0;
	for (double v : h)
		sum += v;
	EXPECT_NEAR (sum, 1, 1e-12);
	EXPECT_EQ (h[0], h[4]);
	EXPECT_EQ (h[1], h[3]);
	EXPECT_GT (h[2], h[1]);
	EXPECT_GT (h[1], h[0]);
	EXPECT_EQ (fir.getStructure (), 0);
	// Filtering centres the window: the first and last h samples keep their values.
	std::vector<float> block = {1, 2, 3, 4, 5, 6, 7, 8};
	ASSERT_TRUE (fir.process (block.data (), 8));
	EXPECT_EQ (block[0], 1);
	EXPECT_EQ (block[1], 2);
	EXPECT_EQ (block[7], 8);
	float expected = 0;
	for (int32 i = 0; i < 5; i++)
		expected += float (i + 2) * float (h[size_t (i)]);
	EXPECT_FLOAT_EQ (block[3], expected);

	// The recursive structure: outputs from the third sample on, against the
	// recursion over the windows (the oldest sample of a window meets b0).
	EqResponseCurve biquad = eqBand (7, 2000, 0, 0.5f);
	std::vector<float> input = {1, 0, 0, 0.5f, -1, 0.25f, 0, 0, 1, 0};
	std::vector<float> filtered = input;
	ASSERT_TRUE (biquad.process (filtered.data (), int32 (filtered.size ())));
	const std::vector<double>& b = biquad.getNumerator ();
	const std::vector<double>& a = biquad.getDenominator ();
	double y1 = 0, y2 = 0;
	for (size_t n = 2; n < input.size (); n++)
	{
		const double y = input[n - 2] * b[0] + input[n - 1] * b[1] + input[n] * b[2] - y1 * a[1] - y2 * a[2];
		EXPECT_NEAR (filtered[n], y, 1e-6) << n;
		y2 = y1;
		y1 = float (y);
	}
	EXPECT_EQ (filtered[0], 1);
	std::vector<float> tooShort = {1, 2};
	EXPECT_TRUE (biquad.process (tooShort.data (), 2));
	EXPECT_EQ (tooShort, (std::vector<float> {1, 2}));

	const float primer[] = {10, 11, 12, 13, 14};
	fir.primeHistoryMirrored (primer);
	EXPECT_EQ (fir.getInputHistory (), (std::vector<float> {12, 11, 10, 11, 12}));
	fir.setHistory (primer);
	EXPECT_EQ (fir.getInputHistory (), (std::vector<float> {10, 11, 12, 13, 14}));
}

} // namespace
