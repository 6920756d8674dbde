// UPen: how lines and outlines are stroked: a colour, a width in device
// units, a line style (0 solid, 1 dotted, 2 the pen's own pattern; any other
// value draws solid) and whether edges are smoothed. Made on the stack for a
// drawing; a draw device takes it over by assignment. Main thread.
#pragma once

#include "platform/graphics/graphicstypes.h"
#include "ui/graphics/ucolor.h"

class UPen : public CmObject
{
public:
	DECLARE_CMCLASS (UPen, CmObject)

	/** Line styles. */
	enum Style : int32
	{
		kSolid = 0,
		kDotted = 1,  ///< 1 unit on, 1 off
		kPattern = 2, ///< the pen's own line style record
	};

	/** Opaque black (named colour 0), solid, width 1, antialias off. */
	UPen () = default;
	/** Named colour, solid, width 1, antialias off. */
	explicit UPen (int colorIndex) : color (colorIndex) {}
	/** That colour, solid, width 1, antialias off. */
	explicit UPen (const UColor& penColor) : color (penColor) {}
	/** That colour, solid, the width and antialias given. */
	UPen (const UColor& penColor, int32 penWidth, bool smooth) : width (penWidth), color (penColor), antialias (smooth) {}
	/** Colour, style, width and antialias; the own pattern starts empty (a
	 * copied pattern pen draws solid until it gets one). */
	UPen (const UPen& other) : CmObject (other), style (other.style), width (other.width), color (other.color), antialias (other.antialias) {}
	/** Everything, the own pattern too: how a device takes a pen over. */
	UPen& operator= (const UPen& other);
	bool operator== (const UPen& other) const
	{
		return style == other.style && lineStyle == other.lineStyle && color == other.color && width == other.width &&
		       antialias == other.antialias;
	}

	/** The record the drawing back end gets for this pen: solid for style 0
	 * and unknown styles, one unit on and one off for 1, the own record for 2. */
	const Graphics::LineStyle& getEffectiveLineStyle () const;

	/** The colour's body, int16 0, int16 style, int32 width, float 1.0, the
	 * antialias flag (16 bits). The own pattern is not stored: a loaded pen
	 * keeps the one it had. True when the archive's status is 0 after. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;

	int32 style = kSolid;
	/** The own pattern, used with kPattern. */
	Graphics::LineStyle lineStyle;
	int32 width = 1;
	UColor color;
	bool antialias = false;
};
