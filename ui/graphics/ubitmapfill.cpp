/*
 * Turns a fill request into drawBitmapRect calls, each copying one source rectangle to one
 * destination rectangle. drawBitmapByMode picks a drawing function by number; the repeating and
 * margin functions share PartDrawer, which leaves out parts away from the update rectangle, while
 * the aligned and fitted ones take no update rectangle and call the port directly. The free
 * functions keep nothing between calls, so a repaint depends on its arguments and the bitmap
 * alone. The two classes hold one colour painted into their own pixels and tile themselves. On a
 * skin change, updateColor resolves the colour name again and hands the result to setColor.
 */
#include "ui/graphics/ubitmapfill.h"

#include "ui/graphics/udrawport.h"

#include <algorithm>

DEFINE_FCLASS (UBitmapFill, &UBitmap::metaClass, 1);
DEFINE_FCLASS (USkinBitmapFill, &UBitmapFill::metaClass, 1);

namespace {

/** Draws one part when its destination meets the update rectangle. */
struct PartDrawer
{
	// The port, bitmap and update are borrowed, so a drawer must not outlive the call that makes
	// it. Callers test the bitmap for null before building one.
	UDrawPort& port;
	UBitmap* bitmap;
	const URect& update;

	/** A part without area (a margin of 0) shows nothing and is skipped. */
	void part (const URect& source, const URect& dest) const
	{
		// The empty test is needed beside the other: touching counts as meeting the update, so a
		// part of zero width on its edge could otherwise pass.
		if (!dest.isEmpty () && dest.intersects (update))
			port.drawBitmapRect (bitmap, source, dest, 0);
	}

	/** Copies of the source cell (srcLeft, srcTop, cell wide, height high)
	 * from x0 towards x1 at dstTop, anchored at x0, the last one cut; those
	 * left of the update are skipped with the grid kept, the walk ends
	 * right of it. */
	void repeatX (int32 srcLeft, int32 srcTop, int32 cell, int32 height, int32 x0, int32 x1, int32 dstTop) const
	{
		// A cell of 0 would divide by zero below and keep the loop from advancing. Margins that
		// use up the whole bitmap leave such a cell between them.
		if (cell <= 0 || height <= 0)
			return;
		// Held in 64 bits so that x + cell cannot wrap for a destination near the 32-bit limit.
		int64 x = x0;
		// Jumps whole cells only, which keeps the pattern in place. With x0 10, cell 8 and
		// update.left 30, two cells are skipped and x becomes 26, the copy that covers column 30.
		if (x0 < update.left)
			x = x0 + int64 ((int64 (update.left) - x0) / cell) * cell;
		for (; x + cell <= x1; x += cell)
		{
			if (x > update.right)
				return;
			if (x + cell >= update.left)
				port.drawBitmapRect (bitmap, URect (srcLeft, srcTop, srcLeft + cell, srcTop + height),
				                     URect (int32 (x), dstTop, int32 (x + cell), dstTop + height), 0);
		}
		// The rest is cut, not squeezed: from 0 to 20 with cell 8, full copies land at 0 and 8,
		// and the one at 16 takes just the first 4 source columns. If the jump already passed x1,
		// nothing is drawn.
		if (x < x1 && x <= update.right)
			port.drawBitmapRect (bitmap, URect (srcLeft, srcTop, srcLeft + int32 (x1 - x), srcTop + height),
			                     URect (int32 (x), dstTop, x1, dstTop + height), 0);
	}

	/** repeatX with the axes exchanged: a column of copies down from y0. */
	void repeatY (int32 srcLeft, int32 srcTop, int32 width, int32 cell, int32 y0, int32 y1, int32 dstLeft) const
	{
		if (cell <= 0 || width <= 0)
			return;
		int64 y = y0;
		// The same whole-cell jump as in repeatX, so the column stays anchored at y0 whatever part
		// of it is repainted.
		if (y0 < update.top)
			y = y0 + int64 ((int64 (update.top) - y0) / cell) * cell;
		for (; y + cell <= y1; y += cell)
		{
			if (y > update.bottom)
				return;
			if (y + cell >= update.top)
				port.drawBitmapRect (bitmap, URect (srcLeft, srcTop, srcLeft + width, srcTop + cell),
				                     URect (dstLeft, int32 (y), dstLeft + width, int32 (y + cell)), 0);
		}
		if (y < y1 && y <= update.bottom)
			port.drawBitmapRect (bitmap, URect (srcLeft, srcTop, srcLeft + width, srcTop + int32 (y1 - y)),
			                     URect (dstLeft, int32 (y), dstLeft + width, y1), 0);
	}
};

/** Nine parts repeated (mode 5) or without the centre (mode 6). */
void drawNineRepeated (UDrawPort& port, UBitmap* bitmap, const URect& d, const URect& u, const URect& m,
                       bool centre)
{
	if (!bitmap)
		return;
	const PartDrawer draw {port, bitmap, u};
	const int32 w = bitmap->getWidth (), h = bitmap->getHeight ();
	const int32 ml = m.left, mt = m.top, mr = m.right, mb = m.bottom;
	// The source area left between the margins, which are used as given and not fitted to the
	// destination. A bitmap 30 wide with side margins 10 and 8 leaves 12. At 0 or less the
	// repeated parts drop out, gw inside repeatX and gh by the test below.
	const int32 gw = w - ml - mr, gh = h - mt - mb;
	// Each horizontal band is tested whole against the update first, because repeatX itself checks
	// only the horizontal range.
	if (URect (d.left, d.top, d.right, d.top + mt).intersects (u))
	{
		draw.part (URect (0, 0, ml, mt), URect (d.left, d.top, d.left + ml, d.top + mt));
		draw.repeatX (ml, 0, gw, mt, d.left + ml, d.right - mr, d.top);
		draw.part (URect (w - mr, 0, w, mt), URect (d.right - mr, d.top, d.right, d.top + mt));
	}
	const int32 y0 = d.top + mt, y1 = d.bottom - mb;
	// gh must be above 0 before it serves as divisor and loop step below.
	if (gh > 0 && URect (d.left, y0, d.right, y1).intersects (u))
	{
		if (centre)
		{
			int64 y = y0;
			// Starts at the row holding the update's top: with y0 5, gh 10 and u.top 37, three
			// rows are skipped and y becomes 35.
			if (y0 < u.top)
				y = y0 + int64 ((int64 (u.top) - y0) / gh) * gh;
			for (; y < y1 && y <= u.bottom; y += gh)
			{
				// The last row is shortened in source and destination alike, and all three of its
				// columns get the same height, so they end on one line.
				const int32 rowHeight = int32 (std::min<int64> (gh, y1 - y));
				const int32 top = int32 (y);
				draw.part (URect (0, mt, ml, mt + rowHeight), URect (d.left, top, d.left + ml, top + rowHeight));
				draw.repeatX (ml, mt, gw, rowHeight, d.left + ml, d.right - mr, top);
				draw.part (URect (w - mr, mt, w, mt + rowHeight), URect (d.right - mr, top, d.right, top + rowHeight));
			}
		}
		else
		{
			// repeatY uses the same grid from y0 as the rows above, so the side edges look the
			// same with or without the centre.
			draw.repeatY (0, mt, ml, gh, y0, y1, d.left);
			draw.repeatY (w - mr, mt, mr, gh, y0, y1, d.right - mr);
		}
	}
	if (URect (d.left, d.bottom - mb, d.right, d.bottom).intersects (u))
	{
		const int32 top = d.bottom - mb;
		draw.part (URect (0, h - mb, ml, h), URect (d.left, top, d.left + ml, d.bottom));
		draw.repeatX (ml, h - mb, gw, mb, d.left + ml, d.right - mr, top);
		draw.part (URect (w - mr, h - mb, w, h), URect (d.right - mr, top, d.right, d.bottom));
	}
}

/** Nine parts stretched (mode 9) or without the centre (mode 10). */
void drawNineStretched (UDrawPort& port, UBitmap* bitmap, const URect& d, const URect& u, const URect& margins,
                        bool centre)
{
	if (!bitmap)
		return;
	const PartDrawer draw {port, bitmap, u};
	URect m (margins);
	// Works on the copy, leaving the caller's margins alone. Without it, opposite corners would
	// overlap in a small destination. The lowered margins also cut the source, so corners keep
	// their scale and lose their inner pixels instead.
	fitMargins (m, d);
	const URect s (0, 0, bitmap->getWidth (), bitmap->getHeight ());
	const int32 ml = m.left, mt = m.top, mr = m.right, mb = m.bottom;
	draw.part (URect (s.left, s.top, s.left + ml, s.top + mt), URect (d.left, d.top, d.left + ml, d.top + mt));
	draw.part (URect (s.left + ml, s.top, s.right - mr, s.top + mt),
	                URect (d.left + ml, d.top, d.right - mr, d.top + mt));
	draw.part (URect (s.right - mr, s.top, s.right, s.top + mt), URect (d.right - mr, d.top, d.right, d.top + mt));
	draw.part (URect (s.right - mr, s.top + mt, s.right, s.bottom - mb),
	                URect (d.right - mr, d.top + mt, d.right, d.bottom - mb));
	draw.part (URect (s.right - mr, s.bottom - mb, s.right, s.bottom),
	                URect (d.right - mr, d.bottom - mb, d.right, d.bottom));
	draw.part (URect (s.left + ml, s.bottom - mb, s.right - mr, s.bottom),
	                URect (d.left + ml, d.bottom - mb, d.right - mr, d.bottom));
	draw.part (URect (s.left, s.bottom - mb, s.left + ml, s.bottom),
	                URect (d.left, d.bottom - mb, d.left + ml, d.bottom));
	draw.part (URect (s.left, s.top + mt, s.left + ml, s.bottom - mb),
	                URect (d.left, d.top + mt, d.left + ml, d.bottom - mb));
	if (centre)
		draw.part (URect (s.left + ml, s.top + mt, s.right - mr, s.bottom - mb),
		                URect (d.left + ml, d.top + mt, d.right - mr, d.bottom - mb));
}

float clampedOpacity (float value)
{
	return value < 0.f ? 0.f : value > 1.f ? 1.f : value;
}

} // namespace

void drawBitmapByMode (UDrawPort& port, UBitmap* bitmap, int32 mode, const URect& dest, const URect& update,
                       const URect& margins)
{
	// A number without a case, such as 7 or 8, draws nothing. The null test for the bitmap is left
	// to the functions called.
	switch (mode)
	{
	case kFillRepeatHorizontally: drawBitmapRepeatedHorizontally (port, bitmap, dest, update); break;
	case kFillRepeatVertically: drawBitmapRepeatedVertically (port, bitmap, dest, update); break;
	case kFillHorizontalMargins: drawBitmapHorizontalMargins (port, bitmap, dest, update, margins); break;
	case kFillVerticalMargins: drawBitmapVerticalMargins (port, bitmap, dest, update, margins, 0, -1); break;
	case kFillTiled: drawBitmapTiled (port, bitmap, dest, update); break;
	case kFillWithMargins: drawBitmapWithMargins (port, bitmap, dest, update, margins); break;
	case kFillTiledBorder: drawBitmapTiledBorder (port, bitmap, dest, update, margins); break;
	case kFillStretchedMargins: drawBitmapStretchedMargins (port, bitmap, dest, update, margins); break;
	case kFillStretchedBorder: drawBitmapStretchedBorder (port, bitmap, dest, update, margins); break;
	default: break;
	}
}

void drawBitmapRepeatedHorizontally (UDrawPort& port, UBitmap* bitmap, const URect& d, const URect& u)
{
	// The destination's height serves for source and destination, so copies are not scaled
	// vertically and a low destination shows just the top of the bitmap.
	if (bitmap)
		PartDrawer {port, bitmap, u}.repeatX (0, 0, bitmap->getWidth (), d.getHeight (), d.left, d.right, d.top);
}

void drawBitmapRepeatedVertically (UDrawPort& port, UBitmap* bitmap, const URect& d, const URect& u)
{
	if (bitmap)
		PartDrawer {port, bitmap, u}.repeatY (0, 0, d.getWidth (), bitmap->getHeight (), d.top, d.bottom, d.left);
}

void drawBitmapTiled (UDrawPort& port, UBitmap* bitmap, const URect& d, const URect& u)
{
	if (!bitmap)
		return;
	const int32 h = bitmap->getHeight ();
	// h is the loop step, so 0 would never end the walk. A width of 0 is caught in repeatX.
	if (h <= 0)
		return;
	const PartDrawer draw {port, bitmap, u};
	for (int64 y = d.top; y < d.bottom; y += h)
	{
		// Rows above the update are stepped over one at a time, which keeps the grid anchored at
		// d.top.
		if (y + h < u.top)
			continue;
		if (y > u.bottom)
			break;
		const int32 rowHeight = int32 (std::min<int64> (h, d.bottom - y));
		draw.repeatX (0, 0, bitmap->getWidth (), rowHeight, d.left, d.right, int32 (y));
	}
}

namespace
{

/** Floor division: the grid line at or below the value. */
int64 bitmapFillFloorMultiple (int64 value, int64 step)
{
	// Division truncates towards zero, so negative values with a remainder need one step more:
	// with step 8, -5 gives -8 rather than 0, while -8 stays -8 and 13 gives 8.
	const int64 q = value / step;
	return (value % step != 0 && value < 0 ? q - 1 : q) * step;
}

} // namespace

void drawBitmapTiledAligned (UDrawPort& port, UBitmap* bitmap, const URect& dest, const UPoint& offset)
{
	if (!bitmap)
		return;
	const int64 w = bitmap->getWidth (), h = bitmap->getHeight ();
	if (w <= 0 || h <= 0)
		return;
	// In 64 bits: an offset near the 32-bit limits must not wrap.
	const int64 left = int64 (dest.left) + offset.x, top = int64 (dest.top) + offset.y;
	const int64 right = int64 (dest.right) + offset.x, bottom = int64 (dest.bottom) + offset.y;
	// Walks the grid in offset space and clips each tile to the moved destination. For a
	// destination 0..10, offset 3 and width 8, the range is 3..13: the tile at 0 gives source 3..8
	// to 0..5, and the tile at 8 gives source 0..5 to 5..10.
	for (int64 y = bitmapFillFloorMultiple (top, h); y < bottom; y += h)
		for (int64 x = bitmapFillFloorMultiple (left, w); x < right; x += w)
		{
			const int64 l = std::max (x, left), t = std::max (y, top);
			const int64 r = std::min (x + w, right), b = std::min (y + h, bottom);
			// An empty destination can still enter the loops, since the first tile starts at or
			// before its edge; this drops it.
			if (l >= r || t >= b)
				continue;
			port.drawBitmapRect (bitmap, URect (int32 (l - x), int32 (t - y), int32 (r - x), int32 (b - y)),
			                     URect (int32 (l - offset.x), int32 (t - offset.y), int32 (r - offset.x),
			                            int32 (b - offset.y)),
			                     0);
		}
}

void drawBitmapFitted (UDrawPort& port, UBitmap* bitmap, const URect& rect, bool stretch, int32 mode)
{
	if (!bitmap)
		return;
	const int64 w = bitmap->getWidth (), h = bitmap->getHeight ();
	if (w <= 0 || h <= 0)
		return;
	const int64 rw = rect.getWidth (), rh = rect.getHeight ();
	URect destination;
	if (!stretch && w <= rw && h <= rh)
		destination = URect (int32 (rect.left + (rw - w) / 2), int32 (rect.top + (rh - h) / 2),
		                     int32 (rect.left + (rw - w) / 2 + w), int32 (rect.top + (rh - h) / 2 + h));
	else
	{
		// Tries the full width first and falls back to the full height if the result is too tall.
		// A 40 x 40 bitmap in 100 x 50 would need height 100, so it becomes 50 x 50 with 25 free
		// on each side.
		const int64 fittedHeight = rw * h / w;
		if (rh < fittedHeight)
		{
			const int64 fittedWidth = rh * w / h;
			const int64 m = (rw - fittedWidth) / 2;
			destination = URect (int32 (rect.left + m), rect.top, int32 (rect.left + fittedWidth + m), rect.bottom);
		}
		else
		{
			const int64 m = (rh - fittedHeight) / 2;
			destination = URect (rect.left, int32 (rect.top + m), rect.right, int32 (rect.top + fittedHeight + m));
		}
	}
	port.drawBitmapRect (bitmap, URect (0, 0, int32 (w), int32 (h)), destination, mode);
}

void drawBitmapHorizontalMargins (UDrawPort& port, UBitmap* bitmap, const URect& d, const URect& u,
                                  const URect& m)
{
	if (!bitmap)
		return;
	const PartDrawer draw {port, bitmap, u};
	const int32 w = bitmap->getWidth (), h = bitmap->getHeight ();
	// Parts take the bitmap's height, not the destination's, whose bottom is not read.
	draw.part (URect (0, 0, m.left, h), URect (d.left, d.top, d.left + m.left, d.top + h));
	draw.repeatX (m.left, 0, w - m.left - m.right, h, d.left + m.left, d.right - m.right, d.top);
	draw.part (URect (w - m.right, 0, w, h), URect (d.right - m.right, d.top, d.right, d.top + h));
}

void drawBitmapVerticalMargins (UDrawPort& port, UBitmap* bitmap, const URect& d, const URect& u, const URect& m,
                                int32 sourceTop, int32 partHeight)
{
	if (!bitmap)
		return;
	const PartDrawer draw {port, bitmap, u};
	const int32 w = bitmap->getWidth ();
	// Margins are cut inside the band: with sourceTop 20, partHeight 10 and margins of 3, the
	// source rows are 20..23, 23..27 and 27..30.
	const int32 band = partHeight < 0 ? bitmap->getHeight () : partHeight;
	draw.part (URect (0, sourceTop, w, sourceTop + m.top), URect (d.left, d.top, d.left + w, d.top + m.top));
	draw.repeatY (0, sourceTop + m.top, w, band - m.top - m.bottom, d.top + m.top, d.bottom - m.bottom, d.left);
	draw.part (URect (0, sourceTop + band - m.bottom, w, sourceTop + band),
	           URect (d.left, d.bottom - m.bottom, d.left + w, d.bottom));
}

void drawBitmapWithMargins (UDrawPort& port, UBitmap* bitmap, const URect& dest, const URect& update,
                            const URect& margins)
{
	drawNineRepeated (port, bitmap, dest, update, margins, true);
}

void drawBitmapTiledBorder (UDrawPort& port, UBitmap* bitmap, const URect& dest, const URect& update,
                            const URect& margins)
{
	drawNineRepeated (port, bitmap, dest, update, margins, false);
}

void drawBitmapStretchedMargins (UDrawPort& port, UBitmap* bitmap, const URect& dest, const URect& update,
                                 const URect& margins)
{
	drawNineStretched (port, bitmap, dest, update, margins, true);
}

void drawBitmapStretchedBorder (UDrawPort& port, UBitmap* bitmap, const URect& dest, const URect& update,
                                const URect& margins)
{
	drawNineStretched (port, bitmap, dest, update, margins, false);
}

void fitMargins (URect& m, const URect& dest)
{
	const int64 width = dest.getWidth (), height = dest.getHeight ();
	// The second condition ends the loop when both margins are used up, even for a destination of
	// negative width.
	while (int64 (m.left) + m.right > width && (m.left > 0 || m.right > 0))
	{
		if (m.left > 0)
			m.left--;
		// Tested again so that right is not lowered once left's step was enough: margins 10 and 10
		// in a width of 15 end as 7 and 8.
		if (int64 (m.left) + m.right > width && m.right > 0)
			m.right--;
	}
	while (int64 (m.top) + m.bottom > height && (m.top > 0 || m.bottom > 0))
	{
		if (m.top > 0)
			m.top--;
		if (int64 (m.top) + m.bottom > height && m.bottom > 0)
			m.bottom--;
	}
}

void getOpticalBounds (UBitmap* bitmap, URect& rect, float threshold)
{
	if (!bitmap || !bitmap->getPlatformBitmap ())
		return;
	UBitmapAccess access (bitmap->getPlatformBitmap (), Graphics::kReadPremultiplied);
	// The fraction is dropped and the comparison is strict: 0.5 gives 127, so alpha 128 counts. A
	// threshold of 1 gives 255, which no byte exceeds.
	const int32 t = int32 (threshold * 255.0);
	const int32 right = std::min (rect.right, access.getWidth ());
	const int32 bottom = std::min (rect.bottom, access.getHeight ());
	int32 minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
	for (int32 y = std::max (rect.top, 0); y < bottom; y++)
	{
		const uint8* row = access.getRow (y);
		if (!row)
			break;
		for (int32 x = std::max (rect.left, 0); x < right; x++)
			if (row[size_t (x) * 4 + size_t (access.alphaIndex)] > t)
			{
				minX = std::min (minX, x);
				maxX = std::max (maxX, x);
				minY = std::min (minY, y);
				maxY = std::max (maxY, y);
			}
	}
	// True only if a pixel was found, given the starting extremes. The added 1 makes right and
	// bottom exclusive: a single pixel at 5, 7 gives 5, 7, 6, 8.
	if (maxX >= minX)
		rect = URect (minX, minY, maxX + 1, maxY + 1);
}

//--- UBitmapFill ---------------------------------------------------------------

UBitmapFill::UBitmapFill (int32 width, int32 height, const UColor& fillColor, float fillOpacity)
: UBitmap (UPoint (width, height), 0), color (fillColor)
{
	// Calls colorize directly because setColor would return early: the member already equals the
	// new colour here.
	colorize (color, 0);
	setOpacity (fillOpacity);
}

void UBitmapFill::setColor (const UColor& newColor)
{
	// Spares repainting every pixel when a skin change resolves to the same colour.
	if (newColor == color)
		return;
	color = newColor;
	colorize (color, 0);
}

void UBitmapFill::setOpacity (float value)
{
	// The qualified name is needed, as a plain setOpacity would call this method again without
	// end.
	UBitmap::setOpacity (clampedOpacity (value));
}

void UBitmapFill::fill (UDrawPort& port, const URect& rect)
{
	drawBitmapTiled (port, this, rect, rect);
}

void UBitmapFill::fillUpdate (UDrawPort& port, const URect& rect, const URect& update)
{
	drawBitmapTiled (port, this, rect, update);
}

//--- USkinBitmapFill -------------------------------------------------------------

USkinBitmapFill::USkinBitmapFill (int32 width, int32 height, const char8* name, const UColor& fallback, float opacity)
: UBitmapFill (width, height, UColor (name ? name : "", fallback), opacity),
  colorName (name ? name : ""),
  fallbackARGB (fallback.getARGB ())
{
}

// Takes over the colour already resolved without asking the skin; the name is looked up again when
// updateColor next runs.
USkinBitmapFill::USkinBitmapFill (const USkinBitmapFill& other)
: UBitmapFill (other), ISkinDependent (other), colorName (other.colorName), fallbackARGB (other.fallbackARGB)
{
}

void USkinBitmapFill::updateColor ()
{
	// Falls back to the colour given at construction, not the current one, so a skin without the
	// name does not leave the previous skin's colour in place.
	setColor (UColor (colorName.c_str (), UColor (fallbackARGB)));
}
