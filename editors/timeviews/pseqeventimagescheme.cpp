/*
 * Draws an event's background and two nested frames, and places and paints the two triangle
 * buttons at its bottom edge. Both buttons share one placement and one triangle routine and differ
 * in side length and colour. The live mode is a single flag for all schemes, and it matters only
 * when the data area is asked for.
 */
#include "editors/timeviews/pseqeventimagescheme.h"

#include "editors/timeedit/ptimeview.h"
#include "editors/timeviews/meventimage.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/utexture.h"

#include <algorithm>

namespace
{
bool seqSchemeLiveMode = false;

int32 seqSchemeMinHeight ()
{
	static USkinCoord coord ("trackMinHeight", 14);
	return coord.get ();
}
} // namespace

PSeqEventImageScheme::PSeqEventImageScheme ()
{
	PTimeView::setTimeGridShown (true);
}

bool PSeqEventImageScheme::isLiveMode ()
{
	return seqSchemeLiveMode;
}

void PSeqEventImageScheme::setLiveMode (bool on)
{
	seqSchemeLiveMode = on;
}

bool PSeqEventImageScheme::getDataRect (const URect& eventRect, URect& out)
{
	// The limit itself counts as too low: with a minimum of 14, a height of 14 gives no data area
	// and 15 does.
	if (!seqSchemeLiveMode && eventRect.getHeight () <= seqSchemeMinHeight ())
		return false;
	return MEventImageScheme::getDataRect (eventRect, out);
}

bool PSeqEventImageScheme::beginEvent (UDrawPort& port, MEventDrawState& state)
{
	using S = MEventDrawState;
	const URect& r = state.eventRect;
	// An inner frame in the opaque colour the whole rectangle was just
	// filled with would paint the same pixels again.
	bool innerShows = true;
	if (r.getWidth () > 2)
	{
		UColor back = state.color (S::kBackColor);
		// The setting is an 8-bit opacity moved into the high byte of a 16-bit alpha: 128 becomes
		// 0x8000 and 255 becomes 0xFF00. That is why the opacity test below compares the high byte
		// only.
		if (state.has (S::kPatternBack))
			back.alpha = uint16 (std::clamp (getEventDisplaySetting (kPatternOpacity), 0, 255) << 8);
		port.setBrush (UBrush (back));
		port.drawRect (r);
		innerShows = (back.alpha >> 8) != 0xFF || state.color (S::kInnerFrameColor) != back;
	}
	port.setPen (UPen (state.color (S::kFrameColor)));
	port.frameRect (r);
	// A width of 2 leaves an inner width of 0, so the inner frame needs at least 3 pixels each
	// way.
	const URect inner (r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
	if (innerShows && inner.getWidth () > 0 && inner.getHeight () > 0)
	{
		port.setPen (UPen (state.color (S::kInnerFrameColor)));
		port.frameRect (inner);
	}
	return r.getWidth () > 1;
}

URect PSeqEventImageScheme::bottomZone (const URect& eventRect, int32 side)
{
	// For an event from 0 to 100 with its bottom at 40, side 8 gives left 46 and bottom 39, so the
	// zone is (46, 31, 54, 39).
	const int32 left = eventRect.left + (eventRect.getWidth () - side) / 2;
	const int32 bottom = eventRect.bottom - 1;
	return URect (left, bottom - side, left + side, bottom);
}

bool PSeqEventImageScheme::getTakesZoneRect (const URect& eventRect, URect& out)
{
	out = bottomZone (eventRect, 8);
	return true;
}

bool PSeqEventImageScheme::getFrontZoneRect (const URect& eventRect, URect& out)
{
	out = bottomZone (eventRect, 9);
	return true;
}

void PSeqEventImageScheme::drawTriangle (UDrawPort& port, const URect& rect, const UColor& colour)
{
	UPolygon triangle;
	triangle.setStart (rect.left, rect.top);
	triangle.addPoint (rect.right, rect.top);
	// Dividing by 2. keeps the half pixel: a 9 wide zone starting at 0 has its tip at 4.5.
	triangle.addPoint ((rect.left + rect.right) / 2., rect.bottom);
	port.setBrush (UBrush (colour));
	port.fillPolygon (triangle);
}

void PSeqEventImageScheme::drawTakesZone (UDrawPort& port, MEventDrawState& state, const URect& rect)
{
	drawTriangle (port, rect, state.color (MEventDrawState::kHandleColor));
}

void PSeqEventImageScheme::drawFrontZone (UDrawPort& port, MEventDrawState& state, const URect& rect)
{
	drawTriangle (port, rect, state.color (state.has (MEventDrawState::kFrontCovered) ? MEventDrawState::kHandleColor
	                                                                                   : MEventDrawState::kTextColor));
}
