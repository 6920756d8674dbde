/*
 * Keeps chains of cubic curve segments connected while their points are edited, and flattens them
 * into straight chords for hit testing and drawing. The place methods store a point and then pass
 * the change to the neighbour, so that end points coincide and control points mirror each other
 * across the joint. Before calling a neighbour they raise its busy flag, which keeps that
 * neighbour from passing the change on or back. Hit tests and both chord lists run through one
 * recursive subdivision, which works in doubles and clamps to int32 only when points are stored or
 * handed out.
 */
#include "model/math/mbeziercurve.h"

#include "storage/farchive.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cmath>

DEFINE_ABSTRACT_FCLASS (MBezierCurveAbstract, &CmObject::metaClass, 0);
DEFINE_FCLASS (MBezierCurve, &MBezierCurveAbstract::metaClass, 0);

namespace {

// Levels 0 to 10 are all split, so a full hit test visits 2^11 = 2048 chords.
constexpr int32 kHitDepth = 10;

// Truncation toward zero into the int32 range (stored points may sit at its
// edges; sums and pushed control points must not leave it undefined).
int32 saturated (double v)
{
	// The negated comparison is also true for NaN, which has no defined conversion to int32 and
	// becomes 0.
	if (!(v > -2147483648.0))
		return std::isnan (v) ? 0 : INT32_MIN;
	if (v >= 2147483647.0)
		return INT32_MAX;
	return int32 (v);
}

UPoint shifted (const UPoint& p, double dx, double dy)
{
	return UPoint (saturated (double (p.x) + dx), saturated (double (p.y) + dy));
}

UPoint mirrored (const UPoint& centre, const UPoint& p)
{
	// The factor 2. makes the whole expression double, so it cannot overflow: centre 10 and p 4
	// give 16.
	return UPoint (saturated (2. * centre.x - p.x), saturated (2. * centre.y - p.y));
}

struct BezierPoint
{
	double x, y;
};

BezierPoint mid (const BezierPoint& a, const BezierPoint& b)
{
	return {(a.x + b.x) / 2., (a.y + b.y) / 2.};
}

// de Casteljau halves while the level is at most the depth; visit gets each
// piece's chord and answers true to stop.
template <class Visit> bool subdivide (const BezierPoint (&p)[4], int32 level, int32 depth, Visit& visit)
{
	if (level > depth)
		return visit (p[0], p[3]);
	const BezierPoint m01 = mid (p[0], p[1]), m12 = mid (p[1], p[2]), m23 = mid (p[2], p[3]);
	const BezierPoint l2 = mid (m01, m12), r1 = mid (m12, m23), centre = mid (l2, r1);
	const BezierPoint left[4] = {p[0], m01, l2, centre};
	const BezierPoint right[4] = {centre, r1, m23, p[3]};
	// Left before right delivers the chords in order from start to end, which the dash pattern
	// depends on. The || skips the right half once a visit has answered true.
	return subdivide (left, level + 1, depth, visit) || subdivide (right, level + 1, depth, visit);
}

BezierPoint toBezier (const UPoint& p)
{
	return {double (p.x), double (p.y)};
}

MBezierCurveAbstract::Chord chordOf (const BezierPoint& a, const BezierPoint& b)
{
	return {Point (saturated (a.x), saturated (a.y)), Point (saturated (b.x), saturated (b.y))};
}

} // namespace

// This segment's points win: the next one's start and first control point are pulled to match.
// Only this side's pointer is stored, so the other segment needs its own setPrevious. Null unlinks
// and moves nothing.
bool MBezierCurveAbstract::setNext (MBezierCurveAbstract* segment)
{
	nextSegment = segment;
	if (segment)
	{
		UPoint end, control2, theirs;
		getEndPoint (end);
		getControlPoint2 (control2);
		if (!(segment->getStartPoint (theirs) == end))
			segment->placeStartPoint (end);
		const UPoint mirror = mirrored (end, control2);
		if (!(segment->getControlPoint1 (theirs) == mirror))
			segment->placeControlPoint1 (mirror);
	}
	return true;
}

// Matches only the joint; the mirroring of control points on linking is done in setNext.
bool MBezierCurveAbstract::setPrevious (MBezierCurveAbstract* segment)
{
	previousSegment = segment;
	if (segment)
	{
		UPoint start, theirs;
		getStartPoint (start);
		if (!(segment->getEndPoint (theirs) == start))
			segment->placeEndPoint (start);
	}
	return true;
}

void MBezierCurveAbstract::placeControlPoint1 (const UPoint& p)
{
	setControlPoint1 (p);
	UPoint other;
	// When joined, both control points share one position. The comparison ends the mutual
	// recursion, since the second call finds this point already at p.
	if (joined && !(getControlPoint2 (other) == p))
		placeControlPoint2 (p);
	// While busy the call came from a neighbour, so nothing goes back. Otherwise, with start (10,
	// 10) and p (14, 12), the previous segment's second control point goes to (6, 8).
	if (previousSegment && !busy)
	{
		UPoint start, theirs;
		const UPoint m = mirrored (getStartPoint (start), p);
		if (!(previousSegment->getControlPoint2 (theirs) == m))
		{
			previousSegment->busy = true;
			previousSegment->placeControlPoint2 (m);
			previousSegment->busy = false;
		}
	}
}

void MBezierCurveAbstract::placeControlPoint2 (const UPoint& p)
{
	setControlPoint2 (p);
	UPoint other;
	if (joined && !(getControlPoint1 (other) == p))
		placeControlPoint1 (p);
	if (nextSegment && !busy)
	{
		UPoint end, theirs;
		const UPoint m = mirrored (getEndPoint (end), p);
		if (!(nextSegment->getControlPoint1 (theirs) == m))
		{
			nextSegment->busy = true;
			nextSegment->placeControlPoint1 (m);
			nextSegment->busy = false;
		}
	}
}

void MBezierCurveAbstract::placeStartPoint (const UPoint& p)
{
	UPoint old;
	getStartPoint (old);
	const double dx = double (p.x) - old.x, dy = double (p.y) - old.y;
	setStartPoint (p);
	// Without a previous segment, or when called by one, only the start moves and control point 1
	// stays where it is.
	if (!previousSegment || busy)
		return;
	UPoint theirs, control1, theirControl2;
	// Read before anything moves, because placeControlPoint1 below may overwrite it with a mirror
	// image. Shifting that later value would lose an arm of different length or direction.
	previousSegment->getControlPoint2 (theirControl2);
	if (!(previousSegment->getEndPoint (theirs) == p))
	{
		previousSegment->busy = true;
		previousSegment->placeEndPoint (p);
		previousSegment->busy = false;
	}
	placeControlPoint1 (shifted (getControlPoint1 (control1), dx, dy));
	previousSegment->busy = true;
	previousSegment->placeControlPoint2 (shifted (theirControl2, dx, dy));
	previousSegment->busy = false;
}

void MBezierCurveAbstract::placeEndPoint (const UPoint& p)
{
	UPoint old;
	getEndPoint (old);
	const double dx = double (p.x) - old.x, dy = double (p.y) - old.y;
	setEndPoint (p);
	if (!nextSegment || busy)
		return;
	UPoint theirs, control2, theirControl1;
	// Saved first for the same reason as in placeStartPoint: placing control point 2 may rewrite
	// it.
	nextSegment->getControlPoint1 (theirControl1);
	if (!(nextSegment->getStartPoint (theirs) == p))
	{
		nextSegment->busy = true;
		nextSegment->placeStartPoint (p);
		nextSegment->busy = false;
	}
	placeControlPoint2 (shifted (getControlPoint2 (control2), dx, dy));
	nextSegment->busy = true;
	nextSegment->placeControlPoint1 (shifted (theirControl1, dx, dy));
	nextSegment->busy = false;
}

// Joining moves one control point onto the other; fromControl1 tells which one stays. It goes
// through the place methods so that a neighbour follows. Separating changes only the flag.
void MBezierCurveAbstract::setJoined (bool on, bool fromControl1)
{
	if (on == joined)
		return;
	joined = on;
	if (!on)
		return;
	UPoint p;
	if (fromControl1)
		placeControlPoint2 (getControlPoint1 (p));
	else
		placeControlPoint1 (getControlPoint2 (p));
}

void MBezierCurveAbstract::moveBy (int32 dx, int32 dy)
{
	UPoint start, control1, control2, end;
	// All four are read up front, since each placement below can move other points too.
	getStartPoint (start);
	getControlPoint1 (control1);
	getControlPoint2 (control2);
	getEndPoint (end);
	// An end point drags its neighbour's control points and its own next to
	// the joint along: each control point is placed after its end point, at
	// its first position plus the shift, so that nothing moves twice.
	placeStartPoint (shifted (start, dx, dy));
	// With a previous segment the start has already carried this point along, and the same
	// position is written again: 3 shifted by 5 is 8 both times. Without one, this call does the
	// move.
	placeControlPoint1 (shifted (control1, dx, dy));
	placeEndPoint (shifted (end, dx, dy));
	placeControlPoint2 (shifted (control2, dx, dy));
}

bool MBezierCurveAbstract::hitTest (const UPoint& p, int32 tolerance) const
{
	UPoint a, b, c, d;
	const BezierPoint points[4] = {toBezier (getStartPoint (a)), toBezier (getControlPoint1 (b)),
	                               toBezier (getControlPoint2 (c)), toBezier (getEndPoint (d))};
	const double px = p.x, py = p.y, t = tolerance;
	auto visit = [&] (const BezierPoint& from, const BezierPoint& to) {
		// Tests the chord's bounding box widened by the tolerance, not the true distance: a chord
		// from (0, 0) to (4, 2) with tolerance 1 is hit for x from -1 to 5 and y from -1 to 3.
		return std::min (from.x, to.x) <= px + t && px - t <= std::max (from.x, to.x) &&
		       std::min (from.y, to.y) <= py + t && py - t <= std::max (from.y, to.y);
	};
	return subdivide (points, 0, kHitDepth, visit);
}

// The box of the four defining points. A Bezier curve stays inside their hull, so the box contains
// it but may be larger.
bool MBezierCurveAbstract::getBounds (URect& out) const
{
	UPoint p[4];
	getStartPoint (p[0]);
	getControlPoint1 (p[1]);
	getControlPoint2 (p[2]);
	getEndPoint (p[3]);
	out = URect (p[0].x, p[0].y, p[0].x, p[0].y);
	for (const UPoint& q : p)
	{
		out.left = std::min (out.left, q.x);
		out.top = std::min (out.top, q.y);
		out.right = std::max (out.right, q.x);
		out.bottom = std::max (out.bottom, q.y);
	}
	return true;
}

void MBezierCurveAbstract::offsetFromChord (const UPoint& p, const UPoint& a, const UPoint& b, UPoint& offset,
                                            UPoint& foot, double& length)
{
	const double vx = double (p.x) - a.x, vy = double (p.y) - a.y;
	const double wx = double (b.x) - a.x, wy = double (b.y) - a.y;
	double divisor = wx * wx + wy * wy;
	// When a and b coincide the numerator is 0 as well, so t becomes 0 and the foot is a.
	if (divisor == 0.)
		divisor = 1.;
	// Not limited to 0..1, so the foot may lie beyond either end. For a (0, 0), b (10, 0) and p
	// (4, 3), t is 0.4, the foot (4, 0), the offset (0, 3) and the length 3.
	const double t = (vx * wx + vy * wy) / divisor;
	foot = UPoint (saturated (a.x + double (saturated (wx * t))), saturated (a.y + double (saturated (wy * t))));
	const double ox = double (p.x) - foot.x, oy = double (p.y) - foot.y;
	offset = UPoint (saturated (ox), saturated (oy));
	length = std::sqrt (ox * ox + oy * oy);
}

// A count of 1 gives the curve itself. A larger count gives that many curves pushed progressively
// away from the chord, without the unpushed one; zero or less gives an empty list. Each curve adds
// 2^(depth + 1) chords for a depth of at least 0.
void MBezierCurveAbstract::getChords (int32 depth, int32 count, std::vector<Chord>& out) const
{
	out.clear ();
	UPoint p[4];
	getStartPoint (p[0]);
	getControlPoint1 (p[1]);
	getControlPoint2 (p[2]);
	getEndPoint (p[3]);
	auto drawPieces = [&] (const BezierPoint (&points)[4]) {
		auto visit = [&] (const BezierPoint& from, const BezierPoint& to) {
			out.push_back (chordOf (from, to));
			return false;
		};
		subdivide (points, 0, depth, visit);
	};
	if (count == 1)
	{
		const BezierPoint points[4] = {toBezier (p[0]), toBezier (p[1]), toBezier (p[2]), toBezier (p[3])};
		drawPieces (points);
		return;
	}
	UPoint offset[2], foot[2];
	double length[2] = {0., 0.};
	for (int32 k = 0; k < 2; k++)
		offsetFromChord (p[k + 1], p[0], p[3], offset[k], foot[k], length[k]);
	for (int32 i = 1; i <= count; i++)
	{
		BezierPoint pushed[2];
		for (int32 k = 0; k < 2; k++)
		{
			// Lengthens the offset by i units: length 3 and i = 2 give 5/3, so an offset of 3
			// becomes 5. A control point on the chord has no direction to be pushed in and must
			// not divide by zero.
			const double s = length[k] > 1e-6 ? (i + length[k]) / length[k] : 1.;
			pushed[k] = {foot[k].x + offset[k].x * s, foot[k].y + offset[k].y * s};
		}
		const BezierPoint points[4] = {toBezier (p[0]), pushed[0], pushed[1], toBezier (p[3])};
		drawPieces (points);
	}
}

void MBezierCurveAbstract::getDashedChords (int32 depth, int32 dashLength, std::vector<Chord>& out) const
{
	out.clear ();
	UPoint a, b, c, d;
	const BezierPoint points[4] = {toBezier (getStartPoint (a)), toBezier (getControlPoint1 (b)),
	                               toBezier (getControlPoint2 (c)), toBezier (getEndPoint (d))};
	const double dash = dashLength;
	double running = 0.;
	auto visit = [&] (const BezierPoint& from, const BezierPoint& to) {
		running += std::hypot (to.x - from.x, to.y - from.y);
		// Keeps a chord when the length up to its end falls in the first half of a period of two
		// dashes. With dash 4, lengths 3 and 9 (remainder 1) are kept and 6 is dropped. Chords are
		// never cut, so the depth limits how exact the dashes are. A dash of zero or less keeps
		// everything and skips the division.
		if (dash <= 0. || running - 2. * dash * std::trunc (running / (2. * dash)) <= dash)
			out.push_back (chordOf (from, to));
		return false;
	};
	subdivide (points, 0, depth, visit);
}

//------------------------------------------------------------------------------------------------

MBezierCurve::MBezierCurve (const UPoint& p) : startPoint (p), controlPoint1 (p), controlPoint2 (p), endPoint (p) {}

MBezierCurve::MBezierCurve (const MBezierCurve& other)
: MBezierCurveAbstract (other),
  startPoint (other.startPoint),
  controlPoint1 (other.controlPoint1),
  controlPoint2 (other.controlPoint2),
  endPoint (other.endPoint)
{
}

// Reads in the order store writes: x and y of the four points, then the joined flag. Values go
// straight into the members, so no neighbour is adjusted, and after a failure the points already
// read keep their new values.
bool MBezierCurve::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	for (UPoint* p : {&startPoint, &controlPoint1, &controlPoint2, &endPoint})
		if (!stream->readInt32 (p->x) || !stream->readInt32 (p->y))
		{
			archive.recordError (FArchive::kStreamFailure, nullptr);
			return false;
		}
	if (!stream->readBool (joined))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	return archive.checkStatus () == 0;
}

bool MBezierCurve::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	for (const UPoint* p : {&startPoint, &controlPoint1, &controlPoint2, &endPoint})
	{
		stream->writeInt32 (p->x);
		stream->writeInt32 (p->y);
	}
	stream->writeBool (joined);
	// The single writes are not checked one by one; the result rests on the archive's status
	// alone.
	return archive.checkStatus () == 0;
}
