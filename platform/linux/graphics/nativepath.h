// NativePath: the back end's own path record (figures of lines and cubic
// curves), what a graphics path holds and the draw device adds to a Cairo
// context. Cairo keeps paths only inside a context, so the record lives here.
// A plain value; one thread at a time.
#pragma once

#include "platform/graphics/graphicstypes.h"

#include <vector>

namespace Graphics
{

class NativePath
{
public:
	enum Op : uint8
	{
		kMove,
		kLine,
		kCurve, ///< three points: two control points, then the end
		kClose,
	};

	void moveTo (const PointD& p);
	void lineTo (const PointD& p);
	void curveTo (const PointD& c1, const PointD& c2, const PointD& end);
	void close ();

	bool isEmpty () const { return ops.empty (); }
	/** Bounding box of every point, control points included; the null
	 * rectangle (all 0) for an empty path. */
	RectD bounds () const;
	/** A copy with every point mapped through the transform. */
	NativePath transformed (const TransformMatrix& t) const;
	/** Appends the figures to the context's current path. */
	void addTo (cairo_t* context) const;

	const std::vector<Op>& getOps () const { return ops; }
	const std::vector<PointD>& getPoints () const { return points; }

private:
	std::vector<Op> ops;
	std::vector<PointD> points;
};

} // namespace Graphics
