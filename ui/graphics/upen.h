// UPen: the line pen of the draw devices: colour, width in pixels, line style
// (solid, dotted or its own dash pattern) and whether edges are smoothed.
// Passed around by value; main thread.
#pragma once

#include "ui/graphics/ucolor.h"

#include <vector>

class UPen : public CmObject
{
public:
	DECLARE_CMCLASS (UPen, CmObject)

	/** Line styles. */
	enum Style : int32
	{
		kSolid = 0,
		kDotted = 1,   ///< 1 pixel on, 1 off
		kPattern = 2,  ///< the pen's own dash pattern
	};

	/** Opaque black (named colour 0), solid, width 1, antialias off. */
	UPen () = default;
	/** Named colour, solid, width 1, antialias off. */
	explicit UPen (int colorIndex) : color (colorIndex) {}
	/** That colour, solid, width 1, antialias off. */
	explicit UPen (const UColor& penColor) : color (penColor) {}
	UPen (const UPen& other) = default;
	UPen& operator= (const UPen& other) = default;
	bool operator== (const UPen& other) const
	{
		return style == other.style && dashes == other.dashes && color == other.color && width == other.width &&
		       antialias == other.antialias;
	}

	int32 style = kSolid;
	/** Lengths of the own pattern (on, off, on, ...), used with kPattern. */
	std::vector<double> dashes;
	UColor color;
	int32 width = 1;
	bool antialias = false;
};
