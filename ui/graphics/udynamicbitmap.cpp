#include "ui/graphics/udynamicbitmap.h"

#include "ui/graphics/uanimation.h"

#include "core/iptr.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UDynamicBitmap, &UDelegatedBitmap::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UAnimatedBitmap, &UDelegatedBitmap::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UBitmapSection, &UDelegatedBitmap::metaClass, 0);

namespace
{

/** The spans of a piece [start, start + length) repeated over [a, e): the
 * piece entered at the phase first, whole copies, then a last copy cut at
 * the right. emit (source start, source end, destination start, end). A
 * piece without length covers nothing (and must not be repeated for ever). */
template <class Emit> void repeatSpans (int32 start, int32 length, int32 a, int32 e, int32 phase, Emit emit)
{
	if (length <= 0 || a >= e)
		return;
	int32 p = std::clamp (phase, 0, length) % length;
	int32 x = a;
	if (p != 0)
	{
		int32 n = std::min (length - p, e - x);
		emit (start + p, start + p + n, x, x + n);
		x += n;
	}
	for (; x <= e - length; x += length)
		emit (start, start + length, x, x + length);
	if (x < e)
		emit (start, start + (e - x), x, e);
}

} // namespace

//--- UDynamicBitmap -------------------------------------------------------------

UDynamicBitmap::UDynamicBitmap (UBitmap* target, int32 flags, const URect& centerRect)
: UDelegatedBitmap (target), center (centerRect), repeatFlags (flags), repeatHorizontally ((flags & 1) != 0),
  repeatVertically ((flags & 2) != 0)
{
	if (delegate)
		size = UPoint (delegate->getWidth (), delegate->getHeight ());
}

UDynamicBitmap::UDynamicBitmap (const UDynamicBitmap& other)
: UDelegatedBitmap (other.delegate), center (other.center), repeatFlags (other.repeatFlags),
  repeatHorizontally (other.repeatHorizontally), repeatVertically (other.repeatVertically)
{
	size = other.size;
}

// The delegate's columns are cut at 0, C.left, C.right, W and its rows at 0,
// C.top, C.bottom, H (C the centre, W x H the size read at construction).
// Corners keep their size; a destination too small for them still gets all
// four, overlapping. The top corners and the top edge take t = C.top rows,
// cut so that the bottom margin still fits; the top edge's destination keeps
// the height C.top, stretching its t rows.
bool UDynamicBitmap::draw (UPhysicalDrawDevice* device, const URect& S, const URect& D, int16 mode)
{
	if (!delegate)
		return false;
	const int32 W = size.x, H = size.y;
	const URect& C = center;
	const int32 b = H - std::min (C.bottom, S.bottom);
	const int32 t = std::min (C.top, D.getHeight () - b);
	const int32 x0 = D.left, x1 = D.left + std::max (S.left, C.left), x2 = D.right - (W - std::min (C.right, S.right)),
	            x3 = D.right;
	const int32 y0 = D.top, y1 = D.top + std::max (S.top, C.top), y2 = D.bottom - b, y3 = D.bottom;
	const int32 phaseX = S.left - C.left, phaseY = S.top - C.top;

	auto meets = [&S] (const URect& piece, Rect& common) { return piece.intersect (S, common); };
	auto drawPiece = [&] (const Rect& source, const Rect& destination) {
		if (!destination.isEmpty ())
			delegate->draw (device, URect (source), URect (destination), mode);
	};
	auto corner = [&] (const URect& piece, int32 x, int32 y) {
		Rect common;
		if (meets (piece, common))
			drawPiece (common, Rect (x, y, x + common.getWidth (), y + common.getHeight ()));
	};
	// Top and bottom edges: stretched, or repeated across at their height.
	auto horizontalEdge = [&] (const URect& piece, const Rect& destination) {
		Rect common;
		if (!meets (piece, common) || common.getWidth () <= 0)
			return;
		if (!repeatHorizontally)
			return drawPiece (piece, destination);
		repeatSpans (piece.left, piece.getWidth (), destination.left, destination.right, phaseX,
		             [&] (int32 s0, int32 s1, int32 d0, int32 d1) {
			             drawPiece (Rect (s0, piece.top, s1, piece.bottom),
			                        Rect (d0, destination.top, d1, destination.top + piece.getHeight ()));
		             });
	};
	// Left and right edges: stretched, or repeated down at their width.
	auto verticalEdge = [&] (const URect& piece, const Rect& destination) {
		Rect common;
		if (!meets (piece, common) || common.getHeight () <= 0)
			return;
		if (!repeatVertically)
			return drawPiece (piece, destination);
		repeatSpans (piece.top, piece.getHeight (), destination.top, destination.bottom, phaseY,
		             [&] (int32 s0, int32 s1, int32 d0, int32 d1) {
			             drawPiece (Rect (piece.left, s0, piece.right, s1),
			                        Rect (destination.left, d0, destination.left + piece.getWidth (), d1));
		             });
	};
	auto centre = [&] (const URect& piece, const Rect& destination) {
		Rect common;
		if (!meets (piece, common) || common.getWidth () <= 0 || common.getHeight () <= 0)
			return;
		if (!repeatHorizontally && !repeatVertically)
			return drawPiece (piece, destination);
		if (!repeatVertically) // across, each copy stretched to the full height
			return repeatSpans (piece.left, piece.getWidth (), destination.left, destination.right, phaseX,
			                    [&] (int32 s0, int32 s1, int32 d0, int32 d1) {
				                    drawPiece (Rect (s0, piece.top, s1, piece.bottom),
				                               Rect (d0, destination.top, d1, destination.bottom));
			                    });
		if (!repeatHorizontally) // down, each copy stretched to the full width
			return repeatSpans (piece.top, piece.getHeight (), destination.top, destination.bottom, phaseY,
			                    [&] (int32 s0, int32 s1, int32 d0, int32 d1) {
				                    drawPiece (Rect (piece.left, s0, piece.right, s1),
				                               Rect (destination.left, d0, destination.right, d1));
			                    });
		repeatSpans (piece.top, piece.getHeight (), destination.top, destination.bottom, phaseY,
		             [&] (int32 s0, int32 s1, int32 d0, int32 d1) {
			             repeatSpans (piece.left, piece.getWidth (), destination.left, destination.right, phaseX,
			                          [&] (int32 u0, int32 u1, int32 e0, int32 e1) {
				                          drawPiece (Rect (u0, s0, u1, s1), Rect (e0, d0, e1, d1));
			                          });
		             });
	};

	if (S.top <= C.top)
	{
		corner (URect (0, 0, C.left, t), x0, y0);
		horizontalEdge (URect (C.left, 0, C.right, t), Rect (x1, y0, x2, y1));
		corner (URect (C.right, 0, W, t), x2, y0);
	}
	if (S.top <= C.bottom && S.bottom >= C.top && D.getHeight () - b - C.top > 0)
	{
		verticalEdge (URect (0, C.top, C.left, C.bottom), Rect (x0, y1, x1, y2));
		centre (URect (C.left, C.top, C.right, C.bottom), Rect (x1, y1, x2, y2));
		verticalEdge (URect (C.right, C.top, W, C.bottom), Rect (x2, y1, x3, y2));
	}
	if (S.bottom >= C.bottom)
	{
		corner (URect (0, C.bottom, C.left, H), x0, y2);
		horizontalEdge (URect (C.left, C.bottom, C.right, H), Rect (x1, y2, x2, y3));
		corner (URect (C.right, C.bottom, W, H), x2, y2);
	}
	return true;
}

//--- UAnimatedBitmap ----------------------------------------------------------------

bool UAnimatedBitmap::draw (UPhysicalDrawDevice* device, const URect& source, const URect& destination, int16 mode)
{
	if (animation && animation->drawAnimation (device, source, destination))
		return true;
	return UDelegatedBitmap::draw (device, source, destination, mode);
}

//--- UBitmapSection -------------------------------------------------------------------

UBitmapSection::UBitmapSection (UBitmap* target, const URect& sectionRect)
: UDelegatedBitmap (target), section (sectionRect)
{
}

URect UBitmapSection::moved (const URect& rect) const
{
	return URect (rect.left + section.left, rect.top + section.top, rect.right + section.left,
	              rect.bottom + section.top);
}

UBitmap* UBitmapSection::extract (const URect& rect)
{
	return delegate ? delegate->extract (moved (rect)) : nullptr;
}

bool UBitmapSection::copyFrom (UBitmap* source, const URect& sourceRect, const URect& destinationRect, int32 mode)
{
	return delegate && delegate->copyFrom (source, sourceRect, moved (destinationRect), mode);
}

bool UBitmapSection::draw (UPhysicalDrawDevice* device, const URect& source, const URect& destination, int16 mode)
{
	if (!delegate)
		return false;
	URect from = moved (source);
	if (source.getWidth () == destination.getWidth () && source.getHeight () == destination.getHeight ())
		return delegate->draw (device, from, destination, mode);
	// Scaling a cut-out never samples pixels outside the section.
	auto part = IPtr<UBitmap>::adopt (delegate->extract (from));
	if (!part)
		return false;
	return part->draw (device, URect (0, 0, part->getWidth (), part->getHeight ()), destination, mode);
}

//--- ScopedBitmapOpacity --------------------------------------------------------------

ScopedBitmapOpacity::ScopedBitmapOpacity (UBitmap* target, float value)
: bitmap (target), savedOpacity (target ? float (target->getOpacity ()) : 1.0f)
{
	if (!bitmap)
		return;
	bitmap->addRef ();
	if (float (bitmap->getOpacity ()) != value)
		bitmap->setOpacity (value);
}

ScopedBitmapOpacity::~ScopedBitmapOpacity ()
{
	if (!bitmap)
		return;
	if (float (bitmap->getOpacity ()) != savedOpacity)
		bitmap->setOpacity (savedOpacity);
	bitmap->release ();
}
