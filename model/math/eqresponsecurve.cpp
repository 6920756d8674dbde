/*
 * Turns band settings into filter coefficients, evaluates their frequency response for drawing,
 * and filters blocks of samples in place. Setters only store values and mark the design dirty;
 * update then rebuilds numerator and denominator, which setBand and computeResponse do by
 * themselves. process runs the coefficients as they stand, so after a single setter update must be
 * called first. The constructor with band edges designs at once. Orders are fixed by setOrders,
 * and the designs chosen by type apply only to curves with three coefficients on each side.
 */
#include "model/math/eqresponsecurve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Not inlined: g++ 12 at -O3 dropped the rounding of inlined calls inside
// the coefficient lists (the values came out unrounded in the Release build).
[[gnu::noinline]] double roundedToFloat (double v)
{
	return double (float (v));
}

} // namespace

EqResponseCurve::EqResponseCurve (int32 numeratorOrder, int32 denominatorOrder)
{
	setOrders (numeratorOrder, denominatorOrder);
}

// Type 15 builds a filter without feedback from taps and the upper edge, and lower is not used;
// each other type gets a biquad from both edges. structure picks the matching loop in process.
EqResponseCurve::EqResponseCurve (int32 bandType, int32 taps, double lower, double upper, double rate)
: sampleRate (rate), type (bandType)
{
	if (bandType == 15)
	{
		structure = 0;
		// An order is one less than the number of coefficients: 5 taps need order 4. Fewer than 1
		// tap counts as 1.
		setOrders (std::max (taps, 1) - 1, 0);
		designFirLowPass (std::max (taps, 1), upper);
	}
	else
	{
		structure = 1;
		setOrders (2, 2);
		designBandEdges (bandType, lower, upper);
	}
	// The coefficients are already made, so update leaves them alone until a setter changes
	// something.
	dirty = false;
}

// Sizes all buffers for the given orders and leaves a filter that passes its input unchanged.
// Negative orders count as 0, so index 0 exists on both sides.
void EqResponseCurve::setOrders (int32 n, int32 m)
{
	numeratorOrder = std::max (n, 0);
	denominatorOrder = std::max (m, 0);
	numeratorLength = numeratorOrder + 1;
	numerator.assign (size_t (numeratorOrder) + 1, 0.);
	denominator.assign (size_t (denominatorOrder) + 1, 0.);
	numerator[0] = 1.;
	denominator[0] = 1.;
	// The histories are made here, so that filtering never allocates.
	inputHistory.assign (size_t (numeratorLength), 0.f);
	outputHistory[0] = outputHistory[1] = 0.f;
}

void EqResponseCurve::makeFlat ()
{
	// Filled in place, not reassigned, so the lengths stay as setOrders made them.
	std::fill (numerator.begin (), numerator.end (), 0.);
	std::fill (denominator.begin (), denominator.end (), 0.);
	numerator[0] = 1.;
	denominator[0] = 1.;
}

void EqResponseCurve::updateActive ()
{
	// Types 4 to 7 shape the signal even at zero gain; the others need a gain to count as active.
	active = enabled && ((type >= 4 && type <= 7) || gain != 0.f);
}

void EqResponseCurve::setBand (int32 newType, float newFrequency, float newGain, float newWidth)
{
	bool changed = false;
	if (newType != type)
	{
		type = newType;
		changed = true;
	}
	// The limit lies 50 Hz below half the sample rate, 22000 at 44100. It follows the rate in
	// force at the call, so set the rate first. Comparing the limited value means that asking for
	// 30000 twice redesigns once.
	const float clamped = std::min (newFrequency, float (sampleRate / 2. - 50.));
	if (clamped != frequency)
	{
		frequency = clamped;
		changed = true;
	}
	if (newGain != gain)
	{
		gain = newGain;
		changed = true;
	}
	if (newWidth != width)
	{
		width = newWidth;
		changed = true;
	}
	if (changed)
	{
		updateActive ();
		dirty = true;
	}
	update ();
}

void EqResponseCurve::setType (int32 newType)
{
	if (newType == type)
		return;
	type = newType;
	updateActive ();
	dirty = true;
}

void EqResponseCurve::setFrequency (float newFrequency)
{
	const float clamped = std::min (newFrequency, float (sampleRate / 2. - 50.));
	if (clamped == frequency)
		return;
	frequency = clamped;
	dirty = true;
}

void EqResponseCurve::setGain (float newGain)
{
	if (newGain == gain)
		return;
	gain = newGain;
	updateActive ();
	dirty = true;
}

void EqResponseCurve::setWidth (float newWidth)
{
	// Neither width nor frequency enters updateActive, so only the design is marked.
	if (newWidth == width)
		return;
	width = newWidth;
	dirty = true;
}

void EqResponseCurve::setEnabled (bool on)
{
	// The coefficients do not depend on this switch, so nothing becomes dirty.
	enabled = on;
	updateActive ();
}

void EqResponseCurve::setSampleRate (double rate)
{
	if (rate == sampleRate)
		return;
	sampleRate = rate;
	dirty = true;
}

void EqResponseCurve::update ()
{
	if (!dirty)
		return;
	dirty = false;
	design ();
}

void EqResponseCurve::design ()
{
	// The designs are biquads: a curve of other orders keeps its
	// coefficients.
	if (numerator.size () != 3 || denominator.size () != 3)
		return;
	// Types outside 0 to 14 keep the coefficients they have, such as those the constructor made
	// for types 15 to 22.
	switch (type)
	{
		case 0: designResonator (); break;
		case 1: designPeak (); break;
		case 2:
		case 3: designAnalogShelf (); break;
		case 4:
		case 5: designCut (); break;
		case 6:
		case 7: designPassWithQ (); break;
		case 8: designNyquistPeak (); break;
		case 9:
		case 10:
		case 11:
		case 12:
		case 13:
		case 14: designShelf (); break;
		default: break;
	}
}

void EqResponseCurve::normalise ()
{
	// Copied before the loops, because the second one overwrites denominator[0] and would go on
	// dividing by 1. It must not be 0.
	const double a0 = denominator[0];
	for (double& b : numerator)
		b /= a0;
	for (double& a : denominator)
		a /= a0;
}

void EqResponseCurve::designResonator ()
{
	const double w0 = 2. * kPi * frequency / sampleRate;
	// Width narrows the band: 0 gives half the span between the two frequency limits, 1 gives
	// 0.0075 of it.
	const double bandwidth = (0.5 - 0.4925 * width) * (topFrequency - bottomFrequency);
	// The square of the pole radius; a narrower band brings it closer to 1 and makes the peak
	// sharper.
	const double r = std::exp (-2. * kPi * bandwidth / sampleRate);
	const double c = 4. * r * std::cos (w0) / (1. + r);
	// The root is real for any frequency: c * c / (4 * r) equals 4 * r * cos² / (1 + r)², which is
	// at most 1.
	const double k = (1. - r) * std::sqrt (1. - c * c / (4. * r));
	// The opposite signs put zeros at 0 Hz and at half the sample rate, so both ends are silenced.
	numerator = {k, 0., -k};
	denominator = {1., -c, r};
}

void EqResponseCurve::designPeak ()
{
	const double g = gain;
	// Small gains give a flat filter. Below about 0.45 dB, gb would fall under 1 and the root of
	// gb * gb - 1 would have no real value.
	if (g > -0.8 && g < 0.8)
	{
		makeFlat ();
		return;
	}
	const double fs = sampleRate, t = 1. / fs, f = frequency;
	const double q = std::max (minimumWidth, double (width) * widthScale);
	// The design is made for the size of the gain; its sign is dealt with at the end by exchanging
	// the two sides.
	const double bigG = std::pow (10., std::fabs (g) / 20.);
	const double gb = 0.95 * bigG;
	const double w = 2. * fs * std::tan (kPi * f * t);
	// A second frequency below the centre sets the width of the peak: with q = 1 it lies at f /
	// 1.414, and a larger q moves it closer to f.
	const double w1 = 2. * fs * std::tan (kPi * t * f / std::sqrt (1. + 1. / q));
	const double l = std::sqrt (bigG * bigG - gb * gb) * w * w1 / (std::sqrt (gb * gb - 1.) * (w * w - w1 * w1));
	// The ratio l / m is bigG, the gain reached at the centre. At 0 Hz and at half the sample rate
	// numerator and denominator agree, so the gain there is 1.
	const double m = l / bigG;
	const double wt = w * t;
	const double u = wt * wt + 4.;
	const double v = 2. * wt;
	numerator = {l * (m * u + v), 2. * l * m * (wt * wt - 4.), l * (m * u - v)};
	denominator = {m * (l * u + v), 2. * l * m * (wt * wt - 4.), m * (l * u - v)};
	// A cut is the exact inverse of the boost.
	if (g < 0)
		numerator.swap (denominator);
	// Comes after the exchange, since a cut has another first denominator coefficient.
	normalise ();
}

// Shelf computed on prewarped analogue frequencies: type 2 lifts the top end, type 3 the bottom,
// and the other end keeps gain 1.
void EqResponseCurve::designAnalogShelf ()
{
	const double g = gain;
	if (g > -0.3 && g < 0.3)
	{
		makeFlat ();
		return;
	}
	const bool high = type == 2;
	const double fs = sampleRate, t = 1. / fs;
	const double f = high ? std::max (double (frequency), 50.) : double (frequency);
	const double bigG = std::pow (10., std::fabs (g) / 20.);
	// The gain at the second frequency b has to stay under the full gain: at 3 dB bigG is 1.4125
	// and gb 1.384, and above that gb stays at 1.402.
	const double gb = std::fabs (g) > 3. ? 1.402 : 0.98 * bigG;
	const double w = 2. * fs * std::tan (kPi * f * t);
	// The second frequency lies towards the lifted end, 30 times above the corner for type 2 and
	// at a tenth of it for type 3.
	const double b = high ? 30. * w : 0.1 * w;
	const double g2 = bigG * bigG, gb2 = gb * gb, w2 = w * w, b2 = b * b;
	const double p = (gb2 - g2) * b2 * w2;
	const double e = b2 * t * t;
	const double v = 2. * b * t;
	double z = 0., n = 0., n2 = 0.;
	if (high)
	{
		z = p / ((g2 - gb2) * g2 * w2 * w2 + (-2. * g2 * bigG + (g2 + 2. * bigG - 1.) * gb2) * b2 * w2 -
		         (gb2 - 1.) * g2 * b2 * b2);
		// n and n2 decide where the gain lands. Here their difference, 8 * bigG, brings it to half
		// the sample rate; in the other branch their sum, 2 * bigG * e, brings it to 0 Hz.
		n = 4. * bigG + e;
		n2 = e - 4. * bigG;
	}
	else
	{
		z = p / ((g2 - gb2) * g2 * b2 * b2 + (1. - gb2) * g2 * w2 * w2 +
		         (-2. * g2 * bigG + (g2 - 2. * bigG - 1.) * gb2) * b2 * w2);
		n = bigG * e + 4.;
		n2 = bigG * e - 4.;
	}
	const double r = std::sqrt (z);
	const double s = std::sqrt (g2 / ((bigG - 1.) * (bigG - 1.) + 1. / z));
	numerator = {(n * r + v) * s, 2. * s * r * n2, (n * r - v) * s};
	denominator = {((4. + e) * s + v) * r, 2. * r * s * (e - 4.), ((4. + e) * s - v) * r};
	if (g < 0)
		numerator.swap (denominator);
	normalise ();
}

void EqResponseCurve::designCut ()
{
	double f = std::max (double (frequency), 50.);
	if (type == 5)
		f = std::min (f, 12000.);
	f = std::min (f, sampleRate / 2. - 50.);
	// The limited value is stored back, so later comparisons in the setters see the frequency in
	// use.
	frequency = float (f);
	// Gain sets the bandwidth here, not a level. At 44100 the half width is 7600 in the middle of
	// the gain range, 9100 at the minimum and 6100 at the maximum.
	const double h = ((sampleRate - 44100.) * 0.8 / 44100. + 1.) * 7600. +
	                 ((gain - minimumGain) / (maximumGain - minimumGain) - 0.5) * -3000.;
	// The lower edge may be negative: 50 - 7600 is -7550. These types use only the sum and the
	// difference of the edges, and the sum gives back f as the centre.
	designBandEdges (type, f - h, f + h);
}

void EqResponseCurve::designPassWithQ ()
{
	const double q = width;
	// A fourth power keeps most of the travel gentle: width 0 gives 0.5, width 0.5 about 1.09 and
	// width 1 gives 10.
	const double bigQ = 0.5 + 9.5 * std::pow (((9.5 * q + 0.5) - 0.5) * 0.10526315789, 4.);
	const double w0 = 2. * kPi * frequency / sampleRate;
	const double c = std::cos (w0);
	const double alpha = std::sin (w0) / (2. * bigQ);
	// Dividing by 1 + alpha is built into each term, so the first denominator coefficient is 1
	// already and normalise is not needed.
	const double d = 1. / (1. + alpha);
	// Type 6 has coefficients that sum to 0 and so blocks 0 Hz; type 7 passes 0 Hz at gain 1 and
	// blocks half the sample rate.
	if (type == 6)
		numerator = {(1. + c) / 2. * d, -(1. + c) * d, (1. + c) / 2. * d};
	else
		numerator = {(1. - c) / 2. * d, (1. - c) * d, (1. - c) / 2. * d};
	denominator = {1., -2. * c * d, (1. - alpha) * d};
}

// Peak whose gain at half the sample rate is set to that of the analogue curve, where designPeak
// returns to 1.
void EqResponseCurve::designNyquistPeak ()
{
	const double g = gain;
	const double bigG = double (std::pow (10.f, float (g) / 20.f));
	double gb = 0.;
	// The gain at the band edges: 3 dB short of the peak beyond 6 dB, half the decibels otherwise.
	// A 12 dB boost uses 9 dB and a 4 dB boost 2 dB; at 6 dB both rules give 3.
	if (g > 6.)
		gb = std::pow (10., (g - 3.) / 20.);
	else if (g < -6.)
		gb = std::pow (10., (g + 3.) / 20.);
	else
		gb = std::sqrt (bigG);
	// Zero gain makes gb exactly 1, and g2 - gb2 below would be 0 as a divisor.
	if (gb == 1.)
	{
		makeFlat ();
		return;
	}
	const double fs = sampleRate, f = frequency, q = width;
	const double w0 = 2. * kPi * f / fs;
	// Ratio of the lower band edge to the centre: width 0 gives 0.5, an octave below, and width 1
	// gives about 0.97. The upper edge lies as far above, at omega0 / t.
	const double t = std::pow (2., -0.5 / (9.5 * q + 0.5));
	const double w1 = w0 * t;
	const double omega0 = 2. * kPi * f;
	const double omegaN = kPi * fs;
	const double g2 = bigG * bigG, gb2 = gb * gb;
	const double delta = std::sqrt ((gb2 - 1.) / (g2 - gb2)) * (omega0 / t - t * omega0);
	const double on2 = omegaN * omegaN, o02 = omega0 * omega0, d2 = delta * delta;
	// The analogue peak's gain at half the sample rate; the final coefficients reach exactly this
	// value there, apart from rounding.
	const double g1 = std::sqrt (((on2 - o02) * (on2 - o02) + g2 * d2 * on2) / (d2 * on2 + (on2 - o02) * (on2 - o02)));
	const double g12 = g1 * g1;
	const double tanHalf = std::tan (w0 / 2.);
	const double ww = std::sqrt (std::max (0., std::fabs (g2 - g12) / std::fabs (g2 - 1.))) * tanHalf * tanHalf;
	const double i = std::sqrt (std::fabs (gb2 - 1.) / std::fabs (gb2 - g12)) * ww;
	const double w2 = 2. * std::atan (i / std::tan (w1 / 2.));
	const double dw = (1. + i) * std::tan ((w2 - w1) / 2.);
	const double c = dw * dw * std::fabs (gb2 - g12) -
	                 2. * ww * (std::fabs (gb2 - g1) - std::sqrt (std::fabs (gb2 - 1.) * std::fabs (gb2 - g12)));
	const double d = 2. * ww * (std::fabs (g2 - g1) - std::sqrt (std::fabs (g2 - 1.) * std::fabs (g2 - g12)));
	// The bound on k avoids a division by zero, and the limits at 0 keep small negative rounding
	// errors out of the roots.
	double k = std::fabs (g2 - gb2);
	if (k == 0.)
		k = 1e-10;
	const double a = std::sqrt (std::max (0., (c + d) / k));
	const double b = std::sqrt (std::max (0., (gb2 * d + g2 * c) / k));
	double r = 1. + ww + a;
	if (r == 0.)
		r = 1e-10;
	// Each coefficient is rounded to single precision after the division by r, so the first
	// denominator coefficient can simply be 1.
	numerator = {roundedToFloat ((ww + g1 + b) / r), roundedToFloat (-2. * (g1 - ww) / r),
	             roundedToFloat ((g1 - b + ww) / r)};
	denominator = {1., roundedToFloat (-2. * (1. - ww) / r), roundedToFloat ((1. + ww - a) / r)};
}

// Shelves with a variable slope: types 9 to 11 act on the top end, 12 to 14 on the bottom. bigA is
// the square root of the shelf's gain, as one factor comes from each side of the fraction.
void EqResponseCurve::designShelf ()
{
	const double g = gain;
	const double bigA = std::pow (10., g / 40.);
	const double p = width * 9.5 + 0.5;
	// Width 0 gives slope 1. Width 1 at 24 dB would give 1 - 0.12 * 9.5 = -0.14, which the lower
	// limit turns into 0.1.
	const double slope = std::max (1. - 0.12 * (p - 0.5) * std::sqrt (std::fabs (g) / 24.), 0.1);
	// Type 10 gives 1 and changes the denominator only; type 14 gives 5 % 3 = 2 and changes both.
	const int32 variant = (type - 9) % 3; // 0: numerator, 1: denominator, 2: both
	double x = 1., y = 1.;
	if (variant != 1 && p > 0.5)
		x = slope;
	if (variant != 0 && p >= 0.5)
		y = slope;
	// With hardly any gain both slopes are 1, so numerator and denominator match at 0 dB and the
	// filter is flat. For cuts the slopes change sides, which makes a cut the inverse of the same
	// boost before rounding.
	if (std::fabs (g) < 0.01)
		x = y = 1.;
	else if (g < 0)
		std::swap (x, y);
	const double w0 = 2. * kPi * frequency / sampleRate;
	const double c = std::cos (w0);
	const double s = 2. * std::sqrt (bigA) * std::sin (w0);
	const double plus = (bigA + 1.) + (bigA - 1.) * c;
	const double minus = (bigA + 1.) - (bigA - 1.) * c;
	double a0 = 0.;
	if (type <= 11)
	{
		a0 = minus + y * s;
		numerator = {bigA * (plus + x * s), -2. * bigA * ((bigA - 1.) + (bigA + 1.) * c), bigA * (plus - x * s)};
		denominator = {a0, 2. * ((bigA - 1.) - (bigA + 1.) * c), minus - y * s};
	}
	else
	{
		a0 = plus + y * s;
		numerator = {bigA * (minus + x * s), 2. * bigA * ((bigA - 1.) - (bigA + 1.) * c), bigA * (minus - x * s)};
		denominator = {a0, -2. * ((bigA - 1.) + (bigA + 1.) * c), plus - y * s};
	}
	// The scale comes from the rounded a0, the same value that denominator[0] is rounded to, so
	// that coefficient comes out as 1 within double precision.
	const double scale = 1. / roundedToFloat (a0);
	for (double& v : numerator)
		v = roundedToFloat (v) * scale;
	for (double& v : denominator)
		v = roundedToFloat (v) * scale;
}

void EqResponseCurve::designBandEdges (int32 bandType, double lower, double upper)
{
	const double fs = sampleRate;
	// The centre is the mean of the edges and dw their distance, both as angles per sample: edges
	// 4000 and 6000 centre on 5000. alpha divides by the sine of the centre, so the edges must not
	// sum to 0.
	const double w0 = kPi * (lower + upper) / fs;
	const double dw = 2. * kPi * (upper - lower) / fs;
	const double sinW0 = std::sin (w0);
	const double alpha = sinW0 * std::sinh (std::log (2.) * dw * w0 / (2. * sinW0));
	const double c = std::cos (w0);
	const double tu = std::tan (kPi * upper / fs);
	const double tl = std::tan (kPi * lower / fs);
	switch (bandType)
	{
		case 4:
		case 18:
			numerator = {(1. + c) / 2., -(1. + c), (1. + c) / 2.};
			denominator = {1. + alpha, -2. * c, 1. - alpha};
			break;
		case 5:
		case 17:
			numerator = {(1. - c) / 2., 1. - c, (1. - c) / 2.};
			denominator = {1. + alpha, -2. * c, 1. - alpha};
			break;
		case 16:
			// A single pole placed by the upper edge alone; the gain at 0 Hz is not brought to 1.
			numerator = {1., 0., 0.};
			denominator = {1., -(1. - tu) / (1. + tu), 0.};
			break;
		case 19:
			numerator = {alpha, 0., -alpha};
			denominator = {1. + alpha, -2. * c, 1. - alpha};
			break;
		case 20:
		{
			// Two real poles, (1 - tl) / (1 + tl) and (1 - tu) / (1 + tu), one for each edge; the
			// denominator holds their sum and product.
			const double pq = (1. + tl) * (1. + tu);
			const double k = tu / pq;
			numerator = {k, 0., -k};
			denominator = {1., -((1. - tl) * (1. + tu) + (1. + tl) * (1. - tu)) / pq, (1. - tl) * (1. - tu) / pq};
			break;
		}
		case 21:
			// The zeros lie on the unit circle at the centre frequency, which is removed
			// completely.
			numerator = {1., -2. * c, 1.};
			denominator = {1. + alpha, -2. * c, 1. - alpha};
			break;
		case 22:
		{
			const double o = std::tan (dw / 2.);
			const double k = o / (1. + o);
			numerator = {k, 0., -k};
			denominator = {1., -2. * c / (1. + o), (1. - o) / (1. + o)};
			break;
		}
		default:
			// No band-edge form for the other types: the flat filter.
			makeFlat ();
			return;
	}
	normalise ();
}

// Low-pass made of a sinc shaped by a raised cosine. The numerator must already have taps entries,
// as the constructor arranges.
void EqResponseCurve::designFirLowPass (int32 taps, double upper)
{
	const double r = upper / sampleRate;
	const double beta = 0.5;
	std::vector<double>& h = numerator;
	for (int32 i = 0; i < taps / 2; i++)
	{
		const double x = 2. * kPi * r * (i - taps / 2);
		const double sinc = x == 0. ? 1. : std::sin (x) / x;
		const double bx = beta * x;
		const double below = 1. - 4. * bx * bx / (kPi * kPi);
		// At bx = ±pi / 2 cosine and divisor are both 0; pi / 4 is the limit of the quotient
		// there.
		const double raised = below == 0. ? kPi / 4. : std::cos (bx) / below;
		// One value fills both mirrored places. With 5 taps, i = 0 and 1 also set 4 and 3, and the
		// middle tap 2 is set to 1 below.
		h[size_t (i)] = h[size_t (taps - 1 - i)] = sinc * raised;
	}
	if (taps % 2 == 1)
		h[size_t (taps / 2)] = 1.;
	double sum = 0.;
	for (double v : h)
		sum += v;
	// Scales the taps to sum to 1, which gives gain 1 at 0 Hz.
	if (sum != 0.)
		for (double& v : h)
			v /= sum;
	denominator.assign (1, 1.);
}

void EqResponseCurve::refreshCaches ()
{
	numeratorCache.assign (numerator.begin (), numerator.end ());
	negatedDenominatorCache.resize (denominator.size ());
	for (size_t i = 0; i < denominator.size (); i++)
		negatedDenominatorCache[i] = -denominator[i];
}

EqResponseCurve::Complex EqResponseCurve::responseAt (double cosine, double sine)
{
	// Only a change of length is noticed here. After new coefficients of the same length
	// refreshCaches must run first, as computeResponse does.
	if (numeratorCache.size () != numerator.size ())
		refreshCaches ();
	const Complex z (cosine, sine);
	// Ascending powers of z, by Horner's rule from the highest.
	auto polynomial = [&z] (const std::vector<Complex>& c) {
		Complex sum = 0.;
		for (size_t i = c.size (); i-- > 0;)
			sum = sum * z + c[i];
		return sum;
	};
	const Complex top = polynomial (numeratorCache);
	const Complex bottom = polynomial (negatedDenominatorCache);
	// On a pole the quotient is undefined; a large finite value is given in its place.
	if (std::norm (bottom) == 0.)
		return Complex (FLT_MAX, FLT_MAX);
	return top / bottom;
}

void EqResponseCurve::computeResponse (Complex* out, int32 count, float& minimum, float& maximum, double low,
                                       double high)
{
	// One point would divide by count - 1 = 0. The negated test also turns away a rate that is not
	// a number. On this return minimum and maximum are left untouched.
	if (count < 2 || !(sampleRate > 0.) || !out)
		return;
	update ();
	minimum = FLT_MAX;
	maximum = -FLT_MAX;
	refreshCaches ();
	for (int32 k = 0; k < count; k++)
	{
		// Points are spaced evenly by ratio: 20 to 20000 with 4 points gives 20, 200, 2000 and
		// 20000. low must be above 0.
		const double f = low * std::pow (high / low, double (k) / double (count - 1));
		const double w = 2. * kPi * f / sampleRate;
		out[k] = responseAt (std::cos (w), std::sin (w));
		const float magnitude = float (std::abs (out[k]));
		minimum = std::min (minimum, magnitude);
		maximum = std::max (maximum, magnitude);
	}
}

void EqResponseCurve::setNumerator (const double* values)
{
	// Reads as many values as the current order needs. The design is not marked or unmarked, so a
	// dirty biquad with a type from 0 to 14 is still redesigned at the next update.
	std::copy (values, values + numerator.size (), numerator.begin ());
}

void EqResponseCurve::setDenominator (const double* values)
{
	std::copy (values, values + denominator.size (), denominator.begin ());
}

void EqResponseCurve::setHistory (const float* samples)
{
	std::copy (samples, samples + numeratorLength, inputHistory.begin ());
}

void EqResponseCurve::primeHistoryMirrored (const float* samples)
{
	// Mirrors the samples around the first one: for length 5 the history becomes samples 2, 1, 0,
	// 1, 2. Samples 0 to h are read.
	const int32 l = numeratorLength, h = l / 2;
	for (int32 i = 0; i < h; i++)
		inputHistory[size_t (i)] = samples[h - i];
	for (int32 i = 0; i < h; i++)
		inputHistory[size_t (h + i)] = samples[i];
	inputHistory[size_t (l - 1)] = samples[h];
}

// Filters the block in place. False means an unknown structure; a block too short for the filter
// is left as it is and still answers true.
bool EqResponseCurve::process (float* samples, int32 count)
{
	if (structure != 0 && structure != 1)
		return false;
	const int32 l = numeratorLength;
	float* history = inputHistory.data ();
	const double* b = numerator.data ();
	const double* a = denominator.data ();
	if (structure == 1)
	{
		if (count < l)
			return true;
		// The inputs are kept apart because the results overwrite them in samples.
		std::copy (samples, samples + l, history);
		// outputHistory holds two values, so higher denominator orders use only their first two
		// feedback terms.
		const int32 feedback = std::min (denominatorOrder, 2);
		for (int32 step = 0; step + l <= count; step++)
		{
			double sum = 0.;
			for (int32 i = 0; i < l; i++)
				sum += double (history[i]) * b[i];
			for (int32 i = 1; i <= feedback; i++)
				sum -= double (outputHistory[i - 1]) * a[i];
			const float y = float (sum / a[0]);
			outputHistory[1] = outputHistory[0];
			outputHistory[0] = y;
			const int32 newest = step + l - 1;
			std::move (history + 1, history + l, history);
			// The last step has no further sample to read. The next input is taken before the
			// result is stored.
			if (newest + 1 < count)
				history[l - 1] = samples[newest + 1];
			// With length 3 the first result lands on sample 2; samples 0 and 1 stay unchanged.
			samples[newest] = y;
		}
		return true;
	}
	const int32 h = l / 2;
	if (count < 2 * h + 1 || count < l)
		return true;
	std::copy (samples, samples + l, history);
	// Each result goes to the middle of its window, so h samples at either end stay unchanged:
	// length 5 over 10 samples writes 2 to 7.
	for (int32 step = 0; step < count - 2 * h; step++)
	{
		float sum = 0.f;
		for (int32 i = 0; i < l; i++)
			sum += history[i] * float (b[i]);
		const int32 next = step + l;
		std::move (history + 1, history + l, history);
		if (next < count)
			history[l - 1] = samples[next];
		// h + step lies before next, so the write cannot hit an input that is still to be read.
		samples[h + step] = sum;
	}
	return true;
}

// Translates a band and its own type index into the type number that EqResponseCurve designs:
// index 2 is type 4 in band 0 and type 5 in band 3. The middle bands know only 0 and 1, which give
// 1 and 8. Values out of range give 0.
int32 ChannelEqBand::kind (int32 band, int32 type)
{
	static const int32 low[8] = {1, 3, 4, 6, 8, 12, 13, 14};
	static const int32 high[8] = {1, 2, 5, 7, 8, 9, 10, 11};
	if (type < 0)
		return 0;
	if (band == 0)
		return type < 8 ? low[type] : 0;
	if (band == 1 || band == 2)
		return type == 0 ? 1 : type == 1 ? 8 : 0;
	if (band == 3)
		return type < 8 ? high[type] : 0;
	return 0;
}
