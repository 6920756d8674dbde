/*
 * Fits one cubic between each two neighbouring points and evaluates the curve they form.
 * recalculate sizes the coefficient block, then the virtual computeCoefficients fills it, by the
 * natural or the constrained rule. evaluateAt takes its path from segmentCount, the count at the
 * last recalculation, so edited points shape the cubics only after the next one. Natural cubics
 * count from their segment's left point and constrained ones are in x itself, so the absoluteX
 * given to evaluateCubic has to match the rule that filled the block.
 */
#include "model/math/mspline.h"

#include "core/mlevels.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (MSpline, &MInterpolator::metaClass, 0);
DEFINE_FCLASS (MFramedSpline, &MSpline::metaClass, 0);
DEFINE_FCLASS (MConstrainedSpline, &MSpline::metaClass, 0);

MSpline::MSpline (const MSpline& other)
: MInterpolator (other), coefficients (other.coefficients), segmentCount (other.segmentCount)
{
}

MSpline& MSpline::operator= (const MSpline& other)
{
	MInterpolator::operator= (other);
	coefficients = other.coefficients;
	segmentCount = other.segmentCount;
	cursor = 0;
	return *this;
}

void MSpline::recalculate ()
{
	const int32 segments = std::max (getPointCount () - 1, 0);
	if (segments != segmentCount)
	{
		segmentCount = segments;
		coefficients.clear ();
		coefficients.shrink_to_fit ();
		if (segments >= 2)
			coefficients.assign (size_t (4 * segments), 0.);
	}
	// One segment or none has no block to fill: evaluateFewPoints answers from the points
	// themselves.
	if (segmentCount >= 2)
	{
		cursor = 0;
		computeCoefficients ();
	}
	notifyChanged (kChanged);
}

// Needs at least two segments, a block already sized for them and strictly rising x, as every h is
// a divisor. The unknowns are the second derivatives m; the four coefficients of each cubic follow
// from the m at its two ends.
void MSpline::computeCoefficients ()
{
	const int32 n = segmentCount;
	std::vector<double> h (static_cast<size_t> (n));
	for (int32 i = 0; i < n; i++)
		h[size_t (i)] = points[size_t (i + 1)].x - points[size_t (i)].x;
	auto y = [this] (int32 i) { return points[size_t (i)].y; };
	// Second derivatives at the points, 0 at both ends.
	std::vector<double> m (static_cast<size_t> (n + 1), 0.);
	// Two segments leave a single unknown, so no elimination is needed: (0,0), (1,1), (2,0) give
	// m[1] = 6 * (-1 - 1) / (2 * 2) = -3.
	if (n == 2)
		m[1] = 6. * ((y (2) - y (1)) / h[1] - (y (1) - y (0)) / h[0]) / (2. * (points[2].x - points[0].x));
	else
	{
		// Tridiagonal system of the inner points: elimination, substitution.
		std::vector<double> u (static_cast<size_t> (n)), z (static_cast<size_t> (n));
		auto diagonal = [&] (int32 i) { return 2. * (h[size_t (i - 1)] + h[size_t (i)]); };
		auto right = [&] (int32 i) {
			return 6. * ((y (i + 1) - y (i)) / h[size_t (i)] - (y (i) - y (i - 1)) / h[size_t (i - 1)]);
		};
		u[1] = diagonal (1);
		z[1] = right (1);
		// Each step removes the unknown to the left. For y = 0, 1, 0, 1 at x = 0 to 3: u[1] = 4,
		// z[1] = -12, then u[2] = 3.75, z[2] = 15, so m[2] = 4 and m[1] = -4.
		for (int32 i = 1; i <= n - 2; i++)
		{
			const double l = h[size_t (i)] / u[size_t (i)];
			u[size_t (i + 1)] = diagonal (i + 1) - l * h[size_t (i)];
			z[size_t (i + 1)] = right (i + 1) - l * z[size_t (i)];
		}
		m[size_t (n - 1)] = z[size_t (n - 1)] / u[size_t (n - 1)];
		// Runs downwards because each m needs its right neighbour's final value.
		for (int32 i = n - 2; i >= 1; i--)
			m[size_t (i)] = (z[size_t (i)] - h[size_t (i)] * m[size_t (i + 1)]) / u[size_t (i)];
	}
	for (int32 i = 0; i < n; i++)
	{
		const double hi = h[size_t (i)];
		const double mi = m[size_t (i)], mj = m[size_t (i + 1)];
		a ()[i] = (mj - mi) / (6. * hi);
		b ()[i] = mi / 2.;
		// The slope at the left point: the secant, corrected for the curvature so that the cubic
		// meets the next point.
		c ()[i] = (y (i + 1) - y (i)) / hi - hi * (2. * mi + mj) / 6.;
		d ()[i] = y (i);
	}
}

double MSpline::evaluateLine (double x) const
{
	double slope = 0, intercept = 0;
	lineThroughPoints (slope, intercept, points[0].x, points[0].y, points[1].x, points[1].y);
	return slope * x + intercept;
}

double MSpline::evaluateCubic (int32& at, double x, bool absoluteX)
{
	const int32 count = getPointCount ();
	// Points removed since the last recalculation must not take the search
	// beyond the coefficients (nor the points).
	const int32 last = std::min (segmentCount, count - 1);
	if (last < 1)
		return 0.;
	if (x >= points[size_t (last)].x)
		at = last - 1;
	else if (at >= 0 && at < last && points[size_t (at)].x <= x && x < points[size_t (at) + 1].x)
		; // still in the cursor's segment: the common case of rising positions
	else if (!findSegment (at, x))
		return 0.;
	// Whichever branch set the index, it must stay below the segments that can be read.
	at = std::min (at, last - 1);
	const int32 i = at;
	const double t = absoluteX ? x : x - points[size_t (i)].x;
	const double* k = coefficients.data ();
	// The stride is the segment count the block was laid out with; the present point count would
	// read b, c and d from wrong places.
	const int32 n = segmentCount;
	return ((k[i] * t + k[n + i]) * t + k[2 * n + i]) * t + k[3 * n + i];
}

bool MSpline::evaluateFewPoints (double x, double& value) const
{
	if (segmentCount < 1)
		value = x;
	else if (segmentCount > 1)
		return false;
	else if (getPointCount () < 2)
		value = 0.; // stale: points removed since, as a failed search
	else
		value = evaluateLine (x);
	return true;
}

double MSpline::evaluateAt (int32& at, double x)
{
	if (segmentCount > 1)
		return evaluateCubic (at, x, false);
	double value = 0.;
	// The result can be ignored: with at most one segment the value is always set.
	evaluateFewPoints (x, value);
	return value;
}

double MFramedSpline::evaluateAt (int32& at, double x)
{
	const double v = MSpline::evaluateAt (at, x);
	// Not-a-number fails every comparison, here and below, and so ends at yMin.
	if (v >= yMin && v <= yMax)
		return v;
	return v > yMax ? yMax : yMin;
}

double MConstrainedSpline::evaluateAt (int32& at, double x)
{
	if (segmentCount < 1)
		return x;
	// The range is tested ahead of the few-point case, so a two-point line is held at its ends too
	// instead of being extended.
	if (x > xMax)
		return yMax;
	if (x < xMin)
		return yMin;
	double value = 0.;
	if (evaluateFewPoints (x, value))
		return value;
	return evaluateCubic (at, x, true);
}

void MConstrainedSpline::computeCoefficients ()
{
	const int32 n = segmentCount;
	std::vector<double> hx (static_cast<size_t> (n)), hy (static_cast<size_t> (n)), s (static_cast<size_t> (n + 1));
	for (int32 i = 0; i < n; i++)
	{
		hx[size_t (i)] = points[size_t (i + 1)].x - points[size_t (i)].x;
		hy[size_t (i)] = points[size_t (i + 1)].y - points[size_t (i)].y;
	}
	// Slopes: the harmonic mean of the neighbouring secants, 0 at an extreme
	// or next to a flat run.
	for (int32 k = 1; k <= n - 1; k++)
	{
		const double p = hy[size_t (k - 1)], q = hy[size_t (k)];
		// A sign change marks an extreme. Equal signs average harmonically: secants 2 and 0.5 over
		// unit widths give 2 / (0.5 + 2) = 0.8, nearer the flatter one.
		if (p == 0. || q == 0. || (p < 0.) != (q < 0.))
			s[size_t (k)] = 0.;
		else
			s[size_t (k)] = 2. / (hx[size_t (k - 1)] / p + hx[size_t (k)] / q);
	}
	// These end slopes make the second derivative 0 at the first and the last point.
	s[0] = 1.5 * hy[0] / hx[0] - 0.5 * s[1];
	s[size_t (n)] = 1.5 * hy[size_t (n - 1)] / hx[size_t (n - 1)] - 0.5 * s[size_t (n - 1)];
	for (int32 i = 0; i < n; i++)
	{
		const double dx = hx[size_t (i)], dy = hy[size_t (i)];
		const double si = s[size_t (i)], sj = s[size_t (i + 1)];
		// left and rightEnd are the second derivatives at the segment's two ends. From (0,0) to
		// (1,2) with slopes 3 and 0 they are 0 and -6, hence a = -1, b = 0, c = 3, d = 0.
		const double left = 6. * dy / (dx * dx) - 2. * (2. * si + sj) / dx;
		const double rightEnd = -6. * dy / (dx * dx) + 2. * (2. * sj + si) / dx;
		const double x0 = points[size_t (i)].x, x1 = points[size_t (i + 1)].x;
		const double ai = (rightEnd - left) / (6. * dx);
		const double bi = (x1 * left - x0 * rightEnd) / (2. * dx);
		const double ci = (dy - (x1 * x1 - x0 * x0) * bi - (x1 * x1 * x1 - x0 * x0 * x0) * ai) / dx;
		a ()[i] = ai;
		b ()[i] = bi;
		c ()[i] = ci;
		d ()[i] = points[size_t (i)].y - ci * x0 - bi * x0 * x0 - ai * x0 * x0 * x0;
	}
}
