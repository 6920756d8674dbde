// Smooth curves through the points of an interpolator: the natural cubic
// spline, the framed spline (natural, values held inside the y range) and the
// constrained cubic spline (no overshoot between points, yMin below and yMax
// above the x range). The fade editors tell the shapes apart by class name.
#pragma once

#include "model/math/minterpolator.h"

/** Natural cubic spline: second derivatives 0 at both ends; beyond the
 * points the first and last cubic are extended. recalculate derives one
 * cubic per segment (a block of 4 doubles per segment, made again only when
 * the point count changed); fewer than two points evaluate to x itself, two
 * points to their straight line.
 *
 * Threads: main thread for edits and recalculate. Evaluation allocates
 * nothing, locks nothing and makes no system call, but moves the cursor: one
 * thread evaluates an instance at a time (streams hold their own copies). */
class MSpline : public MInterpolator
{
public:
	DECLARE_CMCLASS (MSpline, MInterpolator)

	MSpline () = default;
	/** Points, range, segment count and coefficients; the copy's cursor is 0. */
	MSpline (const MSpline& other);
	MSpline& operator= (const MSpline& other);

	double evaluate (double x) override { return evaluateAt (cursor, x); }
	double evaluateAt (int32& cursor, double x) override;
	/** One segment less than points; coefficients from two segments on; then
	 * the dependents hear message 1 whatever the point count. */
	void recalculate () override;

	int32 getSegmentCount () const { return segmentCount; }
	/** Segment i's cubic: value ((a dx + b) dx + c) dx + d (the constrained
	 * rule: in x itself). Valid for i below getSegmentCount () from 2 on. */
	double coefficientA (int32 i) const { return coefficients[size_t (i)]; }
	double coefficientB (int32 i) const { return coefficients[size_t (segmentCount + i)]; }
	double coefficientC (int32 i) const { return coefficients[size_t (2 * segmentCount + i)]; }
	double coefficientD (int32 i) const { return coefficients[size_t (3 * segmentCount + i)]; }

	int32 cursor = 0;

protected:
	virtual void computeCoefficients ();
	/** Fewer than three points at the last recalculation: x itself (none
	 * or one), the straight line (two; 0 when points were removed since);
	 * false when the cubics apply. */
	bool evaluateFewPoints (double x, double& value) const;
	/** The straight line through the first two points, extended. */
	double evaluateLine (double x) const;
	/** The cubic of the segment holding x (after the ends: the last one's),
	 * in the segment's own dx or in x itself. */
	double evaluateCubic (int32& cursor, double x, bool absoluteX);

	double* a () { return coefficients.data (); }
	double* b () { return coefficients.data () + segmentCount; }
	double* c () { return coefficients.data () + 2 * segmentCount; }
	double* d () { return coefficients.data () + 3 * segmentCount; }

	std::vector<double> coefficients; // a, b, c, d: segmentCount each
	int32 segmentCount = 0;
};

/** The natural spline with every value clamped into yMin..yMax (not-a-number
 * gives yMin). */
class MFramedSpline : public MSpline
{
public:
	DECLARE_CMCLASS (MFramedSpline, MSpline)

	double evaluateAt (int32& cursor, double x) override;
};

/** Constrained cubic spline: slopes at inner points are the harmonic mean
 * of the neighbouring secants (0 at extremes and flat runs), so the curve
 * never overshoots and stays monotone where the points are. Below xMin it
 * is yMin, above xMax yMax, whatever the curve's direction. */
class MConstrainedSpline : public MSpline
{
public:
	DECLARE_CMCLASS (MConstrainedSpline, MSpline)

	double evaluateAt (int32& cursor, double x) override;

protected:
	void computeCoefficients () override;
};
