// UTransform2D: the integer offset-and-scale transform a draw port applies to
// every coordinate (offset x, offset y, scale x, scale y). To the device: a
// coordinate is multiplied by its scale (skipped when it is 1), then the
// offset is added. Scales start at 1 and are never 0. Main thread.
#pragma once

#include "ui/base/ugeometry.h"

class UTransform2D : public CmObject
{
public:
	DECLARE_CMCLASS (UTransform2D, CmObject)

	UTransform2D () = default;
	/** Offset at the point, scales 1. */
	explicit UTransform2D (const Point& offset) : offsetX (offset.x), offsetY (offset.y) {}
	UTransform2D (const UTransform2D& other) = default;
	UTransform2D& operator= (const UTransform2D& other) = default;

	/** Adds the point to the offset. */
	void translate (const Point& delta)
	{
		offsetX += delta.x;
		offsetY += delta.y;
	}
	/** Multiplies the scales by the point's x and y; a factor of 0 is
	 * ignored, so a scale never becomes 0. */
	void scaleBy (const Point& factors);
	/** Scales 1, offsets 0. */
	void reset ()
	{
		offsetX = offsetY = 0;
		scaleX = scaleY = 1;
	}
	/** A device point back to local coordinates, the inverse of the forward
	 * mapping: the offset subtracted, then divided by the scale when it is
	 * not 1 (truncating toward zero). */
	void toLocal (Point& p) const;
	/** toLocal of (left, top) and of (right, bottom). */
	void toLocal (Rect& r) const;

	int32 offsetX = 0;
	int32 offsetY = 0;
	int32 scaleX = 1;
	int32 scaleY = 1;
};
