// Cubic Bezier segments on integer pixel coordinates, chained into paths
// whose joints stay closed and smooth while any point is dragged: moving an
// end point drags the neighbour's end point and both control points next to
// the joint along; moving a control point mirrors the neighbour's control
// point through the shared end point. A segment hit-tests, reports its
// bounds and draws itself as a polyline of subdivided pieces: plainly, as a
// fan of offset curves, or dashed. The chords it draws are the model's
// (getChords, getDashedChords); drawing them on a device is the editors'
// (draw and drawDashed are defined in editors/curves/mbeziercurvedrawing.cpp:
// code that calls them links the editors). Main thread only.
#pragma once

#include "values/ugeometry.h"

#include <vector>

class UDrawDevice;

/** Neighbours are plain links (no reference held); an adjustment marks the
 * neighbour busy while it runs, so a change travels at most one segment
 * each way. Coordinates saturate at the int32 range. */
class MBezierCurveAbstract : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (MBezierCurveAbstract, CmObject)

	virtual void setStartPoint (const UPoint& p) = 0;
	virtual void setControlPoint1 (const UPoint& p) = 0;
	virtual void setControlPoint2 (const UPoint& p) = 0;
	virtual void setEndPoint (const UPoint& p) = 0;
	virtual UPoint& getStartPoint (UPoint& out) const = 0;
	virtual UPoint& getControlPoint1 (UPoint& out) const = 0;
	virtual UPoint& getControlPoint2 (UPoint& out) const = 0;
	virtual UPoint& getEndPoint (UPoint& out) const = 0;

	MBezierCurveAbstract* getNext () const { return nextSegment; }
	MBezierCurveAbstract* getPrevious () const { return previousSegment; }
	/** Links segment as next; its start goes onto this end and its first
	 * control point onto the mirror of this second one (2 end - control 2).
	 * True. */
	bool setNext (MBezierCurveAbstract* segment);
	/** Links segment as previous; its end goes onto this start (the tangent
	 * is not adjusted). True. */
	bool setPrevious (MBezierCurveAbstract* segment);
	/** Set a point and keep the joints. */
	void placeStartPoint (const UPoint& p);
	void placeControlPoint1 (const UPoint& p);
	void placeControlPoint2 (const UPoint& p);
	void placeEndPoint (const UPoint& p);
	/** Joined control points are one: switching on places the second on the
	 * first (fromControl1) or the first on the second. */
	void setJoined (bool on, bool fromControl1);
	bool isJoined () const { return joined; }
	bool isBusy () const { return busy; }
	/** All four points shifted through the placing operations: the start,
	 * the first control point, the end, the second control point, each to
	 * its first position plus the shift (a control point dragged along by
	 * its end point is not shifted twice). */
	void moveBy (int32 dx, int32 dy);
	/** p within tolerance of the chord box of one of 2048 pieces. */
	bool hitTest (const UPoint& p, int32 tolerance) const;
	/** The box of the four points. True. */
	bool getBounds (URect& out) const;
	/** A piece's chord as the drawing draws it (ends truncated into the
	 * int32 range). */
	struct Chord
	{
		Point from;
		Point to;
	};
	/** The pen colour of the drawing: named colour 15 (green). */
	static constexpr int32 kDrawingColor = 15;
	/** What draw draws, in order: count 1 the curve's 2^(depth + 1)
	 * chords; count above 1 that many curves with the control points pushed
	 * 1 .. count pixels further from the chord. Replaces out. */
	void getChords (int32 depth, int32 count, std::vector<Chord>& out) const;
	/** What drawDashed draws: the chords of dashes of dashLength along the
	 * curve (a length of 0 or below: every chord). Replaces out. */
	void getDashedChords (int32 depth, int32 dashLength, std::vector<Chord>& out) const;
	/** In green, a line a chord of getChords (depth, count). */
	void draw (UDrawDevice& port, int32 depth, int32 count) const;
	/** In green, a line a chord of getDashedChords (depth, dashLength). */
	void drawDashed (UDrawDevice& port, int32 depth, int32 dashLength) const;
	/** foot = a + the projection of p - a onto b - a (truncated), offset =
	 * p - foot, length = |offset|. */
	static void offsetFromChord (const UPoint& p, const UPoint& a, const UPoint& b, UPoint& offset, UPoint& foot,
	                             double& length);

protected:
	MBezierCurveAbstract* nextSegment = nullptr;
	MBezierCurveAbstract* previousSegment = nullptr;
	bool joined = false;
	bool busy = false;
};

/** The four points as fields. Stored: start, control 1, control 2, end
 * (each int32 x, y), then joined as a 16-bit boolean. */
class MBezierCurve : public MBezierCurveAbstract
{
public:
	DECLARE_CMCLASS (MBezierCurve, MBezierCurveAbstract)

	MBezierCurve () = default;
	/** All four points at p. */
	explicit MBezierCurve (const UPoint& p);
	MBezierCurve (const MBezierCurve& other);
	MBezierCurve& operator= (const MBezierCurve&) = delete;

	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;

	void setStartPoint (const UPoint& p) override { startPoint = p; }
	void setControlPoint1 (const UPoint& p) override { controlPoint1 = p; }
	void setControlPoint2 (const UPoint& p) override { controlPoint2 = p; }
	void setEndPoint (const UPoint& p) override { endPoint = p; }
	UPoint& getStartPoint (UPoint& out) const override { return out = startPoint; }
	UPoint& getControlPoint1 (UPoint& out) const override { return out = controlPoint1; }
	UPoint& getControlPoint2 (UPoint& out) const override { return out = controlPoint2; }
	UPoint& getEndPoint (UPoint& out) const override { return out = endPoint; }

private:
	UPoint startPoint;
	UPoint controlPoint1;
	UPoint controlPoint2;
	UPoint endPoint;
};
