// Curves given by points and a rule that turns them into a value at any
// position: fades, crossfades and volume curves are held as interpolators.
// Positions are x, values y, in the caller's units (seconds and gain factors
// for fades, frames for the processing streams).
#pragma once

#include "objects/cmobject.h"

#include <vector>

struct Point;

/** A point of two doubles. Stored: x then y (binary), "X" and "Y". */
class MPoint : public CmObject
{
public:
	DECLARE_CMCLASS (MPoint, CmObject)

	MPoint (double x = 0., double y = 0.) : x (x), y (y) {}
	/** From integer (pixel) coordinates. */
	explicit MPoint (const Point& p);

	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	double x;
	double y;
};

/** A curve: points kept in ascending x (no two equal x) through the ordered
 * insertions, an x range and a y range (0..1 for a new curve) that the
 * rescalings map the points between, and the rule (a subclass) that
 * evaluates. Change points or range, call recalculate, then evaluate.
 *
 * Stored: int32 count, x and y of each point (64-bit floats), xMin, xMax,
 * yMin, yMax; attributes: sub-list "Points" of sets with "X" and "Y", then
 * "XMin", "XMax", "YMin", "YMax". The rules' own fields are derived again.
 *
 * Threads: main thread for edits. Evaluation allocates nothing, locks nothing
 * and makes no system call, but the cursor rules move their cursor: one
 * thread evaluates an instance at a time (the processing streams evaluate
 * their own copies). */
class MInterpolator : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (MInterpolator, CmObject)

	struct Point
	{
		double x;
		double y;
	};

	MInterpolator () = default;
	MInterpolator (const MInterpolator& other) = default;
	MInterpolator& operator= (const MInterpolator& other) = default;

	MInterpolator* clone () const override = 0;

	/** Same class (this class only), as many points, each x and y within
	 * 1e-10 of this curve's ranges. */
	bool isEqual (const CmObject* other) const override;
	/** Clears the points, appends the stored ones in stored order, reads the
	 * range and recalculates; false when the archive failed or the count is
	 * negative or larger than the bytes left could hold. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	/** Appends the stored points to those present and reads the range
	 * (no recalculation). */
	bool loadAttributes (FAttributes& attributes) override;

	/** The index of the inserted copy; -1 when a point of that x exists. */
	virtual int32 addPoint (const MPoint& p);
	/** A point of that x takes p.y; else p is inserted in order. */
	virtual void setPoint (const MPoint& p);
	/** At the end, order not kept (callers supply ordered points). */
	virtual bool appendPoint (const MPoint& p);
	/** The first point of x p.x takes p.y; false when none. */
	virtual bool setValueAt (const MPoint& p);
	/** Removes the point and adds p; on failure puts the point back. The new
	 * index of p or -1. */
	virtual int32 replacePoint (int32 index, const MPoint& p);
	virtual int32 replacePointAt (double x, const MPoint& p);
	virtual int32 replaceMatchingPoint (const MPoint& old, const MPoint& p);
	virtual bool removePoint (int32 index);
	virtual void removeAllPoints ();
	/** The other's points added one by one (ordered, duplicates of x
	 * dropped); the range stays. */
	virtual void copyPoints (const MInterpolator* other);
	virtual double getValue (double x) { return evaluate (x); }
	/** Maps every x from the current range onto newMin..newMax; false and
	 * nothing moved when the range is unchanged or either range is empty. */
	virtual bool setXRange (double newMin, double newMax);
	virtual bool setYRange (double newMin, double newMax);
	virtual bool offsetX (double dx);
	virtual bool offsetY (double dy);
	virtual double getXMin () const { return xMin; }
	virtual double getXMax () const { return xMax; }
	virtual double getYMin () const { return yMin; }
	virtual double getYMax () const { return yMax; }
	/** The value at x. Allocates nothing. */
	virtual double evaluate (double x) = 0;
	/** Derives what the rule needs from points and range, then tells the
	 * dependents (message 1). */
	virtual void recalculate ();
	/** Evaluation with a caller's segment cursor (the base ignores it). */
	virtual double evaluateAt (int32& cursor, double x) { return evaluate (x); }

	int32 getPointCount () const { return (int32)points.size (); }
	const Point& getPoint (int32 index) const { return points[size_t (index)]; }
	/** Cursor becomes the last point at or before x (0 before the first,
	 * the last index at or beyond the last); false without points. */
	bool findSegment (int32& cursor, double x) const;
	/** Both rescalings run; true when either changed. */
	bool setRange (double x0, double x1, double y0, double y1);
	bool setRangeFrom (const MInterpolator& other);
	bool setXLength (double length) { return setXRange (xMin, xMin + length); }
	bool setYLength (double length) { return setYRange (yMin, yMin + length); }
	bool setSize (double width, double height);
	bool offset (double dx, double dy);
	/** The range becomes the points' bounding box (inverted extremes when
	 * there are no points). */
	void fitRangeToPoints ();
	bool isRising () const;
	void invertValues ();
	void reverse ();
	void mirror ();
	/** The points strictly between x0 and x1 scaled, the curve pinned at both
	 * ends (x0 scaled, x1 not); false when x1 <= x0. */
	bool scaleValues (double factor, double x0, double x1);

	double xMin = 0.;
	double xMax = 1.;
	double yMin = 0.;
	double yMax = 1.;

protected:
	/** The index where x belongs in order (first point with x greater). */
	size_t insertionIndex (double x) const;

	std::vector<Point> points;
};

/** One value whatever the points. */
class MConstantInterpolator : public MInterpolator
{
public:
	DECLARE_CMCLASS (MConstantInterpolator, MInterpolator)

	explicit MConstantInterpolator (double value = 0.) : value (value) {}
	double evaluate (double x) override { return value; }

	double value;
};

/** The y of the last point at or before x (the first point's before it). */
class MStepInterpolator : public MInterpolator
{
public:
	DECLARE_CMCLASS (MStepInterpolator, MInterpolator)

	double evaluate (double x) override { return evaluateAt (cursor, x); }
	double evaluateAt (int32& cursor, double x) override;
	void recalculate () override;

	int32 cursor = 0;
};

/** Straight lines between neighbouring points, extended beyond the ends
 * (never clamped); one point is its y everywhere, none 0. */
class MLinearInterpolator : public MInterpolator
{
public:
	DECLARE_CMCLASS (MLinearInterpolator, MInterpolator)

	MLinearInterpolator () = default;
	/** The source's points and range; cursor 0. */
	explicit MLinearInterpolator (const MInterpolator& source);
	MLinearInterpolator (const MLinearInterpolator& other) = default;

	double evaluate (double x) override { return evaluateAt (cursor, x); }
	double evaluateAt (int32& cursor, double x) override;
	void recalculate () override;

	int32 cursor = 0;
};

/** t^exponent (or (1-t)^exponent when inverted) over the ranges, t the
 * position in the x range clamped to 0..1. Three points fix the exponent:
 * the middle one is passed through, a falling outer pair inverts. A middle
 * point that gives no finite exponent (at or beyond an end of the x range,
 * or its value at or below yMin) keeps the previous exponent. */
class MPowerInterpolator : public MInterpolator
{
public:
	DECLARE_CMCLASS (MPowerInterpolator, MInterpolator)

	double evaluate (double x) override;
	/** Only with exactly three points (else not even a notification). */
	void recalculate () override;

	double exponent = 0.;
	bool inverted = false;
};

/** The power rule with its middle point at sqrt(1/2) of the y range. */
class MEqualPowerInterpolator : public MPowerInterpolator
{
public:
	DECLARE_CMCLASS (MEqualPowerInterpolator, MPowerInterpolator)

	void recalculate () override;
};
