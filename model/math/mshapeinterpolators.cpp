/*
 * Evaluates periodic waves and a power-law curve from one or two points and a few parameters.
 * recalculate turns the points into an amplitude, line coefficients or a power coefficient and
 * notifies with kChanged; evaluate only reads those results, so a recalculate must come first
 * after the points change. The triangle also recalculates on period and phase edits because its
 * slopes depend on the period, while the sine and the square read both afresh at each call.
 */
#include "model/math/mshapeinterpolators.h"

#include <cmath>

DEFINE_ABSTRACT_FCLASS (MWaveInterpolator, &MInterpolator::metaClass, 0);
DEFINE_FCLASS (MSineInterpolator, &MWaveInterpolator::metaClass, 0);
DEFINE_FCLASS (MTriangleInterpolator, &MWaveInterpolator::metaClass, 0);
DEFINE_FCLASS (MSquareInterpolator, &MWaveInterpolator::metaClass, 0);
DEFINE_FCLASS (MParabolaInterpolator, &MInterpolator::metaClass, 0);

namespace {

constexpr double kDefaultPeriod = 80.;

// Truncation toward zero to a 32-bit integer; quotients beyond its range
// (a position far outside the shape) saturate instead of being undefined.
double truncatedToInt32 (double q)
{
	// The negated test also catches NaN, which fails every ordered comparison.
	if (!(q > -2147483648.0))
		return std::isnan (q) ? 0. : -2147483648.0;
	if (q > 2147483647.0)
		return 2147483647.0;
	return double (int32 (q));
}

} // namespace

void MWaveInterpolator::scalePeriod (double factor)
{
	period *= factor;
	phase *= factor;
}

void MWaveInterpolator::shiftPhase (double delta)
{
	phase += delta;
}

void MWaveInterpolator::setPeriod (double newPeriod)
{
	if (!(newPeriod > 0.))
		return;
	// The phase scales along: phase 1 of period 2 becomes 2 of period 4. A period of 0 has no
	// share to keep, so the phase then stays.
	if (period > 0.)
		phase = phase / period * newPeriod;
	period = newPeriod;
}

void MWaveInterpolator::setDuty (double newDuty)
{
	duty = newDuty;
	recalculate ();
}

bool MWaveInterpolator::deriveAmplitude ()
{
	if (getPointCount () != 2)
		return false;
	if (period == 0.)
		period = kDefaultPeriod;
	amplitude = std::fabs (points[0].y - points[1].y);
	return true;
}

void MWaveInterpolator::recalculate ()
{
	if (deriveAmplitude ())
		notifyChanged (kChanged);
}

double MSineInterpolator::evaluate (double x)
{
	if (period == 0. || points.empty ())
		return 0.;
	return std::sin (shapePosition (x) / period * 6.283185307) * amplitude;
}

void MTriangleInterpolator::scalePeriod (double factor)
{
	MWaveInterpolator::scalePeriod (factor);
	recalculate ();
}

void MTriangleInterpolator::shiftPhase (double delta)
{
	MWaveInterpolator::shiftPhase (delta);
	recalculate ();
}

void MTriangleInterpolator::setPeriod (double newPeriod)
{
	MWaveInterpolator::setPeriod (newPeriod);
	recalculate ();
}

void MTriangleInterpolator::recalculate ()
{
	if (!deriveAmplitude ())
		return;
	const double a = amplitude;
	const double peak = duty * period;
	// Avoids dividing by a peak of 0 when duty is 0.
	if (duty > 0.0001)
	{
		riseSlope = a / peak;
		riseOffset = 0.;
	}
	else
		riseSlope = riseOffset = 0.;
	fallSlope = -a / (period - peak);
	fallOffset = a - fallSlope * peak;
	notifyChanged (kChanged);
}

double MTriangleInterpolator::evaluate (double x)
{
	if (period == 0. || points.empty ())
		return 0.;
	const double c = shapePosition (x);
	// Truncation leaves a negative rest for negative positions, which the next step lifts into the
	// period: with period 1, -0.25 becomes 0.75.
	double r = c - truncatedToInt32 (c / period) * period;
	if (r < 0.)
		r += period;
	if (r / period > duty)
		return fallSlope * r + fallOffset;
	return riseSlope * r + riseOffset;
}

double MSquareInterpolator::evaluate (double x)
{
	if (period == 0. || points.empty ())
		return 0.;
	const double q = shapePosition (x) / period;
	const double f = q - std::trunc (q);
	if (f >= 0.)
		return f < duty ? amplitude : -amplitude;
	return f < -duty ? amplitude : -amplitude;
}

void MParabolaInterpolator::setRootShape (bool on)
{
	if (on == rootShape)
		return;
	rootShape = on;
	recalculate ();
}

void MParabolaInterpolator::setExponent (double newExponent)
{
	exponent = newExponent;
	recalculate ();
}

double MParabolaInterpolator::evaluate (double x)
{
	if (points.empty ())
		return 0.;
	return std::pow (std::fabs (x - points[0].x), exponent) * coefficient;
}

void MParabolaInterpolator::recalculate ()
{
	const int32 count = getPointCount ();
	if (count == 1)
	{
		coefficient = 1.;
		notifyChanged (kChanged);
		return;
	}
	if (count != 2)
		return;
	const double b = std::fabs (points[1].x - points[0].x);
	// Two points at one x cannot fix a coefficient; the old one stays and nobody is notified.
	if (b == 0.)
		return;
	// Inverts an exponent on the wrong side of 1 and stores it: a root shape turns 2 into 0.5, the
	// other turns 0.5 into 2. An exponent of 0 has no inverse.
	if (exponent != 0. && rootShape == (exponent > 1.))
		exponent = 1. / exponent;
	coefficient = std::fabs (points[1].y - points[0].y) / std::pow (b, exponent);
	if (points[1].x < points[0].x)
		coefficient = -coefficient;
	notifyChanged (kChanged);
}
