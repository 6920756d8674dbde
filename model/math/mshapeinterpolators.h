// Shape rules of the interpolator family: a sine, a triangle and a square
// wave repeating with a period, and the parabola (a power-law shape). Their
// points give only where the shape starts (the first point's x) and its size
// (the difference of two values); the values are offsets around zero that a
// caller adds to a base value. Created by class name only.
#pragma once

#include "model/math/minterpolator.h"

/** Base of the waves: amplitude (from two points' values), period, phase
 * (added to the position) and duty (the share of the period the first half
 * of the shape takes; the sine ignores it). Evaluation allocates nothing and
 * writes nothing: any one thread at a time. */
class MWaveInterpolator : public MInterpolator
{
public:
	DECLARE_ABSTRACT_CMCLASS (MWaveInterpolator, MInterpolator)

	/** Period and phase both times factor. */
	virtual void scalePeriod (double factor);
	virtual void shiftPhase (double delta);
	/** Ignored unless positive; the phase keeps its share of the period. */
	virtual void setPeriod (double newPeriod);
	void setDuty (double newDuty);
	/** Only with exactly two points (else not even a notification): a period
	 * of 0 becomes 80, the amplitude the values' distance. */
	void recalculate () override;

	double amplitude = 0.;
	double period = 1.;
	double phase = 0.;
	double duty = 0.5;

protected:
	/** With exactly two points: the default period for 0, the amplitude;
	 * false (nothing changed) with any other count. */
	bool deriveAmplitude ();
	/** Position within the shape: (x - first x) + phase. */
	double shapePosition (double x) const { return x - points[0].x + phase; }
};

/** sin (c / period * 6.283185307) * amplitude. */
class MSineInterpolator : public MWaveInterpolator
{
public:
	DECLARE_CMCLASS (MSineInterpolator, MWaveInterpolator)

	double evaluate (double x) override;
};

/** Rises from 0 to the amplitude over duty * period, falls back to 0 by the
 * period's end. Period and phase edits recalculate at once. */
class MTriangleInterpolator : public MWaveInterpolator
{
public:
	DECLARE_CMCLASS (MTriangleInterpolator, MWaveInterpolator)

	void scalePeriod (double factor) override;
	void shiftPhase (double delta) override;
	void setPeriod (double newPeriod) override;
	double evaluate (double x) override;
	void recalculate () override;

	double riseSlope = 0.;
	double riseOffset = 0.;
	double fallSlope = 0.;
	double fallOffset = 0.;
};

/** +amplitude for the first duty of each period, -amplitude after. */
class MSquareInterpolator : public MWaveInterpolator
{
public:
	DECLARE_CMCLASS (MSquareInterpolator, MWaveInterpolator)

	double evaluate (double x) override;
};

/** |x - first x| ^ exponent * coefficient: symmetric about the first point,
 * through (first x, 0); two points fix the coefficient. A root shape keeps
 * the exponent at 1 or below, else at 1 or above. */
class MParabolaInterpolator : public MInterpolator
{
public:
	DECLARE_CMCLASS (MParabolaInterpolator, MInterpolator)

	/** Recalculates, unless the value is unchanged. */
	void setRootShape (bool on);
	void setExponent (double newExponent);
	double evaluate (double x) override;
	void recalculate () override;

	double coefficient = 0.;
	bool rootShape = false;
	double exponent = 2.;
};
