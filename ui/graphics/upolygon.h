// UPolygon: a growable list of points in double coordinates (x and y
// alternating in one buffer) with an integer bounding box. The box starts
// as (32000, 32000, -32000, -32000), empty by the rectangle rules, and, unlike
// a rectangle used as an area, includes its extreme points: right is the
// largest x and bottom the largest y, each truncated toward zero. The draw
// ports draw and fill polygons; most are built with room for 24 points.
// Main thread.
#pragma once

#include "ui/base/ugeometry.h"

#include <vector>

class UPolygon : public CmObject
{
public:
	DECLARE_CMCLASS (UPolygon, CmObject)

	/** Room for most drawings: 48 coordinates (24 points). */
	static constexpr int32 kDefaultCapacity = 48;
	/** Coordinates added each time the buffer is full. */
	static constexpr int32 kGrowStep = 512;

	/** Empty, with a buffer of that many coordinates (a 16-bit count; below
	 * 2 counts as 2, so the first point always fits). */
	explicit UPolygon (int16 capacity = kDefaultCapacity);
	/** A buffer of the source's capacity, its coordinates and its bounds. */
	UPolygon (const UPolygon& other);
	UPolygon& operator= (const UPolygon& other);

	/** No points and the start bounds; the buffer stays. */
	void reset ();
	/** The polygon becomes the single point; the bounds are reset and then
	 * widened by it. */
	void setStart (double x, double y);
	/** Appends a point (growing the buffer by kGrowStep when fewer than two
	 * coordinates are free) and widens the bounds. */
	void addPoint (double x, double y);
	/** Widens the bounds by a point without storing it: a side moves to a
	 * coordinate beyond it, truncated toward zero. */
	void extendBounds (double x, double y);
	/** Enlarges the buffer by kGrowStep coordinates, keeping its contents. */
	void grow ();
	/** Moves every point; the bounds stay as they were. */
	void offset (double dx, double dy);

	/** Number of coordinates in use (two a point). */
	int32 count () const { return used; }
	int32 countPoints () const { return used / 2; }
	int32 getCapacity () const { return int32 (buffer.size ()); }
	double getX (int32 point) const { return buffer[size_t (point) * 2]; }
	double getY (int32 point) const { return buffer[size_t (point) * 2 + 1]; }
	const URect& getBounds () const { return bounds; }

	/** The integer bounding box of the points added so far. */
	URect bounds {32000, 32000, -32000, -32000};

private:
	std::vector<double> buffer;
	int32 used = 0;
};
