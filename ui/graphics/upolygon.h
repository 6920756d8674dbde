// UPolygon: a list of points in double coordinates (two values a point) and
// an integer bounding box that starts inverted and grows as points are added.
// Main thread.
#pragma once

#include "core/rect.h"
#include "objects/cmobject.h"

#include <vector>

class UPolygon : public CmObject
{
public:
	DECLARE_CMCLASS (UPolygon, CmObject)

	UPolygon () = default;
	UPolygon (const UPolygon& other) = default;

	/** Appends a point and widens the bounding box (right and bottom
	 * exclusive). */
	void addPoint (double x, double y);
	/** Number of stored values (two a point). */
	int32 count () const { return static_cast<int32> (coordinates.size ()); }
	int32 countPoints () const { return count () / 2; }
	double getX (int32 point) const { return coordinates[size_t (point) * 2]; }
	double getY (int32 point) const { return coordinates[size_t (point) * 2 + 1]; }
	/** Moves every point; the bounding box stays as it was. */
	void offset (double dx, double dy);
	const Rect& getBounds () const { return bounds; }

	std::vector<double> coordinates;
	Rect bounds {32000, 32000, -32000, -32000};
};
