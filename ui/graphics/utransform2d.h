// UTransform2D: the integer offset-and-scale record of the graphics
// resources (offset x, offset y, scale x, scale y).
#pragma once

#include "core/rect.h"
#include "objects/cmobject.h"

class UTransform2D : public CmObject
{
public:
	DECLARE_CMCLASS (UTransform2D, CmObject)

	UTransform2D () = default;
	/** Offset at the point, scales 1. */
	explicit UTransform2D (const Point& offset) : offsetX (offset.x), offsetY (offset.y) {}
	UTransform2D (const UTransform2D& other) = default;

	void offsetBy (const Point& delta)
	{
		offsetX += delta.x;
		offsetY += delta.y;
	}
	/** Scales 1, offsets 0. */
	void reset ()
	{
		offsetX = offsetY = 0;
		scaleX = scaleY = 1;
	}

	int32 offsetX = 0;
	int32 offsetY = 0;
	int32 scaleX = 1;
	int32 scaleY = 1;
};
