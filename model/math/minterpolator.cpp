/*
 * Keeps a curve as points in ascending x together with an x and a y range, and evaluates it as
 * steps, straight lines or a power function. The step and linear curves look up the segment
 * through findSegment, which continues from a cursor left by the previous call and relies on the
 * points' order. The power curves read no points while evaluating: recalculate turns exactly three
 * points into an exponent beforehand. The editing methods and loadAttributes do not call
 * recalculate themselves, so a caller does so after its changes; load from an archive ends with
 * it.
 */
#include "model/math/minterpolator.h"

#include "core/rect.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

DEFINE_FCLASS (MPoint, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MInterpolator, &CmObject::metaClass, 0);
DEFINE_FCLASS (MConstantInterpolator, &MInterpolator::metaClass, 0);
DEFINE_FCLASS (MStepInterpolator, &MInterpolator::metaClass, 0);
DEFINE_FCLASS (MLinearInterpolator, &MInterpolator::metaClass, 0);
DEFINE_FCLASS (MPowerInterpolator, &MInterpolator::metaClass, 0);
DEFINE_FCLASS (MEqualPowerInterpolator, &MPowerInterpolator::metaClass, 0);

namespace {

// Up to this many points the segment search walks; beyond it takes at most
// five steps and then bisects.
constexpr int32 kWalkLimit = 50;
constexpr int32 kMaxSteps = 5;
// Relative to the extent of the range: with x from 0 to 1000, positions less than 1e-7 apart count
// as equal.
constexpr double kTolerance = 1e-10;

// The exact comparison is needed for a range of no extent: the tolerance is then 0, and even equal
// values would fail the strict less-than.
bool within (double a, double b, double tolerance)
{
	return a == b || std::fabs (a - b) < tolerance;
}

} // namespace

MPoint::MPoint (const Point& p) : x (p.x), y (p.y) {}

bool MPoint::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream->readDouble (x) || !stream->readDouble (y))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	return archive.checkStatus () == 0;
}

bool MPoint::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	stream->writeDouble (x);
	stream->writeDouble (y);
	return archive.checkStatus () == 0;
}

bool MPoint::storeAttributes (FAttributes& attributes)
{
	attributes.setFloat ("X", x);
	attributes.setFloat ("Y", y);
	return true;
}

bool MPoint::loadAttributes (FAttributes& attributes)
{
	attributes.getDouble ("X", x);
	attributes.getDouble ("Y", y);
	return true;
}

//------------------------------------------------------------------------------------------------

bool MInterpolator::isEqual (const CmObject* other) const
{
	// The type check has to come before the static_cast, which itself verifies nothing. A null
	// pointer compares as unequal.
	if (!other || !other->isTypeOf (getClassName (), false))
		return false;
	auto* curve = static_cast<const MInterpolator*> (other);
	if (curve->points.size () != points.size ())
		return false;
	const double dx = (xMax - xMin) * kTolerance;
	const double dy = (yMax - yMin) * kTolerance;
	for (size_t i = 0; i < points.size (); i++)
		if (!within (points[i].x, curve->points[i].x, dx) || !within (points[i].y, curve->points[i].y, dy))
			return false;
	return true;
}

bool MInterpolator::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	points.clear ();
	int32 count = 0;
	if (!stream->readInt32 (count) || count < 0)
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	// A count the rest of the stream cannot hold is a lying form: refused
	// before anything is reserved.
	int64 left = streamBytesLeft (*stream);
	// A point takes two doubles, 16 bytes: with 40 bytes left a count of 3 is refused. A negative
	// length means unknown and skips the test.
	if (left >= 0 && int64 (count) > left / 16)
	{
		archive.recordError (FArchive::kNegativeLength, kFClassName);
		return false;
	}
	// A stream that cannot tell its length gets no room in advance beyond a
	// few points: the points read decide.
	points.reserve (size_t (left >= 0 ? count : std::min (count, int32 (4096))));
	for (int32 i = 0; i < count; i++)
	{
		Point p {};
		if (!stream->readDouble (p.x) || !stream->readDouble (p.y))
		{
			archive.recordError (FArchive::kStreamFailure, nullptr);
			return false;
		}
		points.push_back (p);
	}
	if (!stream->readDouble (xMin) || !stream->readDouble (xMax) || !stream->readDouble (yMin) ||
	    !stream->readDouble (yMax))
		archive.recordError (FArchive::kStreamFailure, nullptr);
	if (archive.checkStatus () != 0)
		return false;
	// Comes after the ranges are read, since the power curves derive their exponent from both the
	// points and the ranges.
	recalculate ();
	return true;
}

bool MInterpolator::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	stream->writeInt32 ((int32)points.size ());
	for (const Point& p : points)
	{
		stream->writeDouble (p.x);
		stream->writeDouble (p.y);
	}
	stream->writeDouble (xMin);
	stream->writeDouble (xMax);
	stream->writeDouble (yMin);
	stream->writeDouble (yMax);
	return archive.checkStatus () == 0;
}

bool MInterpolator::storeAttributes (FAttributes& attributes)
{
	for (const Point& p : points)
	{
		auto* set = new FAttributes;
		set->setFloat ("X", p.x);
		set->setFloat ("Y", p.y);
		attributes.addSubAttributes ("Points", set);
	}
	attributes.setFloat ("XMin", xMin);
	attributes.setFloat ("XMax", xMax);
	attributes.setFloat ("YMin", yMin);
	attributes.setFloat ("YMax", yMax);
	return true;
}

bool MInterpolator::loadAttributes (FAttributes& attributes)
{
	// The count is taken once before the loop, and a missing set ends it early. Points are
	// appended in list order without sorting, so the stored order has to be ascending already.
	for (int32 n = attributes.countList ("Points"); n > 0; n--)
	{
		FAttributes* set = attributes.nextSubAttributes ("Points");
		if (!set)
			break;
		Point p {};
		set->getDouble ("X", p.x);
		set->getDouble ("Y", p.y);
		set->release ();
		points.push_back (p);
	}
	attributes.getDouble ("XMin", xMin);
	attributes.getDouble ("XMax", xMax);
	attributes.getDouble ("YMin", yMin);
	attributes.getDouble ("YMax", yMax);
	return true;
}

// Gives the index after the last point whose x is at most the given one. For points at 0, 1, 2 and
// x = 1 that is 2, so a point with an equal x is found just before the result.
size_t MInterpolator::insertionIndex (double x) const
{
	return size_t (std::upper_bound (points.begin (), points.end (), x,
	                                 [] (double value, const Point& p) { return value < p.x; }) -
	               points.begin ());
}

// Returns the new point's index, or -1 when its x is already taken. The search runs from the back,
// so adding points in ascending order ends after one comparison.
int32 MInterpolator::addPoint (const MPoint& p)
{
	if (points.empty () || p.x < points.front ().x)
	{
		points.insert (points.begin (), Point {p.x, p.y});
		return 0;
	}
	for (size_t i = points.size (); i-- > 0;)
	{
		if (points[i].x == p.x)
			return -1;
		if (points[i].x < p.x)
		{
			points.insert (points.begin () + ptrdiff_t (i + 1), Point {p.x, p.y});
			return int32 (i + 1);
		}
	}
	// Reached when x is not a number: every comparison above is then false, and nothing is
	// inserted.
	return -1;
}

void MInterpolator::setPoint (const MPoint& p)
{
	// Unlike addPoint, an x that is already present has its value overwritten; otherwise the point
	// goes in at the index that keeps the order.
	size_t at = insertionIndex (p.x);
	if (at > 0 && points[at - 1].x == p.x)
		points[at - 1].y = p.y;
	else if (at < points.size () && points[at].x == p.x)
		points[at].y = p.y;
	else
		points.insert (points.begin () + ptrdiff_t (at), Point {p.x, p.y});
}

bool MInterpolator::appendPoint (const MPoint& p)
{
	// No check of order or duplicates: the caller must append in ascending x, because findSegment
	// bisects the list.
	points.push_back (Point {p.x, p.y});
	return true;
}

bool MInterpolator::setValueAt (const MPoint& p)
{
	for (Point& point : points)
		if (point.x == p.x)
		{
			point.y = p.y;
			return true;
		}
	return false;
}

int32 MInterpolator::replacePoint (int32 index, const MPoint& p)
{
	if (index < 0 || index >= getPointCount ())
		return -1;
	Point removed = points[size_t (index)];
	// The old point goes first so that the new one may reuse its x. If the new x collides with
	// another point, the old one returns to its index: with points at 0, 1, 2, moving index 1 to x
	// = 2 answers -1 and changes nothing. On success the index can differ from the one passed in.
	points.erase (points.begin () + index);
	int32 at = addPoint (p);
	if (at < 0)
		points.insert (points.begin () + index, removed);
	return at;
}

int32 MInterpolator::replacePointAt (double x, const MPoint& p)
{
	for (int32 i = 0; i < getPointCount () && points[size_t (i)].x <= x; i++)
		if (points[size_t (i)].x == x)
			return replacePoint (i, p);
	return -1;
}

int32 MInterpolator::replaceMatchingPoint (const MPoint& old, const MPoint& p)
{
	for (int32 i = 0; i < getPointCount () && points[size_t (i)].x <= old.x; i++)
		if (points[size_t (i)].x == old.x && points[size_t (i)].y == old.y)
			return replacePoint (i, p);
	return -1;
}

bool MInterpolator::removePoint (int32 index)
{
	if (index < 0 || index >= getPointCount ())
		return false;
	points.erase (points.begin () + index);
	return true;
}

void MInterpolator::removeAllPoints ()
{
	points.clear ();
}

void MInterpolator::copyPoints (const MInterpolator* other)
{
	// Copying from itself has to stop here, as clearing the points would empty the source. Only
	// points are taken over; the ranges stay as they are.
	if (!other || other == this)
		return;
	removeAllPoints ();
	for (const Point& p : other->points)
		addPoint (MPoint (p.x, p.y));
}

bool MInterpolator::setXRange (double a, double b)
{
	// An empty old range would divide by zero, and an empty new one would collapse the points onto
	// one x. Otherwise the points move along: 5 in 0 .. 10 becomes 150 in 100 .. 200.
	if ((a == xMin && b == xMax) || xMax == xMin || b == a)
		return false;
	const double scale = (b - a) / (xMax - xMin);
	for (Point& p : points)
		p.x = scale * (p.x - xMin) + a;
	xMin = a;
	xMax = b;
	return true;
}

bool MInterpolator::setYRange (double a, double b)
{
	if ((a == yMin && b == yMax) || yMax == yMin || b == a)
		return false;
	// Points and range are mapped together, so a value's relative height is kept, and with it the
	// exponent a power curve derived from it.
	const double scale = (b - a) / (yMax - yMin);
	for (Point& p : points)
		p.y = scale * (p.y - yMin) + a;
	yMin = a;
	yMax = b;
	return true;
}

bool MInterpolator::offsetX (double dx)
{
	for (Point& p : points)
		p.x += dx;
	return true;
}

bool MInterpolator::offsetY (double dy)
{
	for (Point& p : points)
		p.y += dy;
	return true;
}

void MInterpolator::recalculate ()
{
	notifyChanged (kChanged);
}

// Leaves the cursor on the last point whose x is at most the given x, or on 0 when x lies before
// the first point. False means there are no points, and the cursor is then left alone.
bool MInterpolator::findSegment (int32& cursor, double x) const
{
	const int32 count = getPointCount ();
	if (count == 0)
		return false;
	// The cursor may date from before points were removed, so it is brought back into the list
	// before it is used as an index.
	cursor = std::clamp (cursor, 0, count - 1);
	if (count == 1 || x == points[size_t (cursor)].x)
		return true;
	auto xAt = [this] (int32 i) { return points[size_t (i)].x; };
	int32 lo = 0, hi = 0;
	if (x < xAt (cursor))
	{
		int32 steps = count > kWalkLimit ? kMaxSteps : count;
		while (steps-- > 0 && cursor >= 1 && xAt (cursor) > x)
			cursor--;
		if (xAt (cursor) <= x || cursor == 0)
			return true;
		lo = 0;
		hi = cursor;
	}
	else
	{
		if (x >= xAt (count - 1))
		{
			cursor = count - 1;
			return true;
		}
		int32 steps = count > kWalkLimit ? kMaxSteps : count;
		while (steps-- > 0 && cursor + 1 < count && xAt (cursor + 1) <= x)
			cursor++;
		if (cursor + 1 >= count || xAt (cursor + 1) > x)
			return true;
		// The walk has used up its five steps, so the rest is bisected from here to the end.
		lo = cursor;
		hi = count - 1;
	}
	// When the loop ends without a hit, hi is the last point below x. With points at 0 .. 99,
	// cursor 0 and x = 40.5, the walk stops at 5 and the bisection ends with lo = 41, hi = 40.
	while (lo <= hi)
	{
		int32 mid = (lo + hi) / 2;
		if (xAt (mid) == x)
		{
			cursor = mid;
			return true;
		}
		if (x < xAt (mid))
			hi = mid - 1;
		else
			lo = mid + 1;
	}
	cursor = std::max (hi, 0);
	return true;
}

bool MInterpolator::setRange (double x0, double x1, double y0, double y1)
{
	// Both calls are made before the results are joined: a direct || would skip the y range
	// whenever the x range had changed.
	bool changedX = setXRange (x0, x1);
	bool changedY = setYRange (y0, y1);
	return changedX || changedY;
}

bool MInterpolator::setRangeFrom (const MInterpolator& other)
{
	return setRange (other.xMin, other.xMax, other.yMin, other.yMax);
}

bool MInterpolator::setSize (double width, double height)
{
	bool changedX = setXLength (width);
	bool changedY = setYLength (height);
	return changedX || changedY;
}

bool MInterpolator::offset (double dx, double dy)
{
	return offsetX (dx) && offsetY (dy);
}

void MInterpolator::fitRangeToPoints ()
{
	// The inverted limits let the first point set all four values. Without points they stay
	// inverted, so the list should not be empty here.
	xMin = yMin = DBL_MAX;
	xMax = yMax = -DBL_MAX;
	for (const Point& p : points)
	{
		xMin = std::min (xMin, p.x);
		xMax = std::max (xMax, p.x);
		yMin = std::min (yMin, p.y);
		yMax = std::max (yMax, p.y);
	}
}

bool MInterpolator::isRising () const
{
	return points.size () >= 2 && points.back ().y > points.front ().y;
}

void MInterpolator::invertValues ()
{
	if (points.size () < 2)
		return;
	for (Point& p : points)
		p.y = yMax - p.y + yMin;
}

void MInterpolator::reverse ()
{
	if (points.size () < 2)
		return;
	for (Point& p : points)
		p.x = xMax - p.x + xMin;
	// Reflecting x leaves the points in descending order, and the search needs them ascending: in
	// 0 .. 10, points at 2 and 5 become 8 and 5, then 5 and 8.
	std::reverse (points.begin (), points.end ());
}

void MInterpolator::mirror ()
{
	reverse ();
	invertValues ();
}

bool MInterpolator::scaleValues (double factor, double x0, double x1)
{
	if (!(x0 < x1))
		return false;
	// Both values are read before either point is set, because a scaled point at x0 would already
	// change what the curve gives at x1. The point at x1 keeps its value, which pins the curve
	// there.
	double ya = evaluate (x0);
	double yb = evaluate (x1);
	setPoint (MPoint (x0, ya * factor));
	setPoint (MPoint (x1, yb));
	for (Point& p : points)
		if (p.x > x0 && p.x < x1)
			p.y *= factor;
	return true;
}

//------------------------------------------------------------------------------------------------

double MStepInterpolator::evaluateAt (int32& at, double x)
{
	if (!findSegment (at, x))
		return 0.;
	return points[size_t (at)].y;
}

void MStepInterpolator::recalculate ()
{
	cursor = 0;
	MInterpolator::recalculate ();
}

MLinearInterpolator::MLinearInterpolator (const MInterpolator& source) : MInterpolator (source) {}

double MLinearInterpolator::evaluateAt (int32& at, double x)
{
	const int32 count = getPointCount ();
	if (count == 1)
		return points.front ().y;
	// Still in the cursor's segment (rising positions, per sample): no search.
	const bool inSegment = at >= 0 && at < count - 1 && points[size_t (at)].x <= x && x < points[size_t (at) + 1].x;
	if (!inSegment && !findSegment (at, x))
		return 0.;
	// The last point starts no segment, so positions from there on use the final one and continue
	// its line, as do positions before the first point. Points (0, 0) and (10, 5) give 6 at x =
	// 12. A single point was handled above, since count - 2 would be -1.
	if (at >= count - 1)
		at = count - 2;
	const Point& a = points[size_t (at)];
	const Point& b = points[size_t (at + 1)];
	// Needs two different x values, which addPoint and setPoint ensure by never storing the same x
	// twice.
	const double slope = (b.y - a.y) / (b.x - a.x);
	return slope * x + (a.y - slope * a.x);
}

void MLinearInterpolator::recalculate ()
{
	cursor = 0;
	MInterpolator::recalculate ();
}

double MPowerInterpolator::evaluate (double x)
{
	double t = (x - xMin) / (xMax - xMin);
	// Written as a negation so that a t that is not a number, as from 0 / 0 in an empty range,
	// also becomes 0 and cannot reach pow.
	if (!(t >= 0.))
		t = 0.;
	else if (t > 1.)
		t = 1.;
	return std::pow (inverted ? 1. - t : t, exponent) * (yMax - yMin) + yMin;
}

void MPowerInterpolator::recalculate ()
{
	if (points.size () != 3)
		return;
	if (points[0].y > points[2].y)
		inverted = true;
	// The exponent e solves u^e = r, where r is the middle point's relative height, so e = ln r /
	// ln u. A rising curve through the middle at a quarter of the height gives ln 0.25 / ln 0.5 =
	// 2.
	const double t1 = (points[1].x - xMin) / (xMax - xMin);
	const double u = inverted ? 1. - t1 : t1;
	// A middle point at or beyond an end of the range (u of 0 or 1, or out
	// of 0..1) or at the floor of the values has no finite exponent: the
	// curve keeps its previous shape instead of evaluating to infinities or
	// not-a-number.
	const double candidate = std::log ((points[1].y - yMin) / (yMax - yMin)) / std::log (u);
	if (u > 0. && u < 1. && std::isfinite (candidate))
		exponent = candidate;
	MInterpolator::recalculate ();
}

void MEqualPowerInterpolator::recalculate ()
{
	if (points.size () != 3)
		return;
	// The middle is put at sqrt (1/2) of the height before the base derives the exponent from it.
	// At the centre of the x range this gives 0.5, a square root curve: a rising and a falling one
	// then have squares that sum to 1.
	points[1].y = (yMax - yMin) * 0.7071067811865476 + yMin;
	MPowerInterpolator::recalculate ();
}
