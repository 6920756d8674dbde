// What the audio event image draws over the waveform: the fade and
// crossfade geometry of an event in pixels, the volume envelope, the volume
// line, the fade curves and their handles, and the snap point.
#include "editors/timeviews/paudioeventimage.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "core/iptr.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/mtimeview.h"
#include "framework/edit/gselection.h"
#include "model/context/mcontext.h"
#include "model/root/mroot.h"
#include "transport/time/ttimedomain.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/uscheme.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cmath>

namespace {

// Both legs of a handle's triangle have this length, and the visibility tests of the event's own
// handles use it too.
constexpr int32 kFadeHandleSize = 8;
constexpr int32 kSnapBoxSize = 14;

/** The curve as one polyline, a point per column from x0 to x1: (x, base -
 * value). */
void strokeCurve (UDrawPort& port, MInterpolator* curve, int32 x0, int32 x1, double base)
{
	// layCurve returns null for an empty stretch, and the callers clip the ends to the visible
	// columns, which can put x1 left of x0. Both cases end here, so the callers need no test of
	// their own.
	if (!curve || x1 < x0)
		return;
	UPolygon line;
	for (int32 x = x0; x <= x1; x++)
		line.addPoint (x, base - curve->getValue (x));
	// With x0 equal to x1 the loop adds a single point, which makes no line.
	if (line.countPoints () > 1)
		port.drawPolyline (line);
}

void fillTriangle (UDrawPort& port, int32 x0, int32 y0, int32 x1, int32 y1, int32 x2, int32 y2)
{
	UPolygon triangle (6);
	triangle.addPoint (x0, y0);
	triangle.addPoint (x1, y1);
	triangle.addPoint (x2, y2);
	port.fillPolygon (triangle);
}

void strokeLine (UDrawPort& port, int32 x0, int32 y0, int32 x1, int32 y1)
{
	port.moveTo (UPoint (x0, y0));
	port.lineTo (UPoint (x1, y1));
}

// Falls back to 44100 when there is no context, no MRoot or no positive rate, so the result is
// always above zero and can be used as a divisor.
double sampleRateOf (MContext* context)
{
	MRoot* root = context ? FCast<MRoot> (context->getRoot ()) : nullptr;
	const double rate = root ? root->getSampleRate () : 0.;
	return rate > 0 ? rate : 44100.;
}

} // namespace

// Works on a clone, so the event's own curve keeps its range and values. The caller owns the
// result and has to release it, which the callers do through adoptPtr. The new range is set before
// recalculate runs.
MInterpolator* PAudioEventImage::layCurve (MInterpolator* curve, double x0, double x1, double y0, double y1)
{
	// The negated comparison also refuses a NaN bound, which x1 <= x0 would let through.
	if (!curve || !(x1 > x0))
		return nullptr;
	MInterpolator* copy = curve->clone ();
	copy->setRange (x0, x1, y0, y1);
	copy->recalculate ();
	return copy;
}

// False without a partner or an event. With kOtherLanes set in the state any lane counts,
// otherwise both events must be on the same one.
bool AudioFadeGeometry::sharesLane (const MAudioEvent* partner) const
{
	return partner && event && ((state & kOtherLanes) || partner->getLane () == event->getLane ());
}

// Sets framesPerPixel and nothing else. Where an input is missing or a span is not positive, the
// value the geometry came with stays. drawWaveform does not rely on it: it works out its own value
// from the clip's sample rate.
void PAudioEventImage::setupDisplayWarp (AudioFadeGeometry& geometry, PTimeScale& scale)
{
	MAudioEvent* event = geometry.event;
	MContext* context = geometry.context;
	if (!event || !context)
		return;
	const double rate = sampleRateOf (context);
	if (scale.isTimeLinear ())
	{
		// Seconds per pixel: the span of one pixel on the scale.
		double x0 = 0, x1 = 0;
		scale.timeToPixelExact (TTime (secondsDomain, 0.), x0);
		scale.timeToPixelExact (TTime (secondsDomain, 1.), x1);
		// One second at 48000 frames over 100 pixels gives 480 frames per pixel. The test keeps
		// out a zero, reversed or infinite span.
		if (x1 - x0 > 0 && std::isfinite (x1 - x0))
			geometry.framesPerPixel = rate / (x1 - x0);
		return;
	}
	// A musical scale: the clip's frames over the pixels it spans.
	PAudioClip* clip = event->getClip ();
	if (!clip)
		return;
	const double frames = double (clip->getFrameCount ());
	// The time of the clip's first frame, which may lie left of the event: an event at 10 s with
	// an offset of 2 s has its clip start at 8 s.
	const double clipStart = context->getGlobalStart (event) - context->getGlobalOffset (event);
	double startX = 0, endX = 0;
	scale.timeToPixelExact (TTime (secondsDomain, clipStart), startX);
	scale.timeToPixelExact (TTime (secondsDomain, clipStart + frames / rate), endX);
	// Pixels need not be proportional to seconds here, so this is an average over the whole clip:
	// 480000 frames over 1000 pixels give 480.
	if (endX - startX > 0 && frames > 0)
		geometry.framesPerPixel = frames / (endX - startX);
}

// Works in a fixed order: the event's own fades, then the previous partner, then the next one,
// where a later step may move an edge set by an earlier one. A partner pointer is set only if this
// event is to draw that crossfade, but edges moved for a partner stay moved when it is dropped by
// priority.
void PAudioEventImage::computeFadeGeometry (AudioFadeGeometry& g, MTimeView* view, const URect& rect,
                                            bool filterBySelection, bool ignorePartners)
{
	// Everything is reset before the first check, so an early return leaves state 0 and no
	// partners from an earlier call.
	g.nextPartner = g.previousPartner = nullptr;
	g.state = 0;
	g.fadeInEndX = g.fadeOutStartX = g.nextStartX = g.nextFadeInEndX = g.previousEndX = g.previousFadeOutStartX = 0;
	g.fadeInLaidEndX = g.fadeOutLaidStartX = 0;
	MAudioEvent* event = g.event;
	MContext* context = g.context;
	if (!event || !context || !view)
		return;
	// Other lanes' partners never count here: the lane rule holds.
	g.state = AudioFadeGeometry::kHasEvent;
	auto px = [view] (double seconds) { return view->pixelAt (seconds); };
	GSelection* selection = view->getSelection ();
	auto selected = [selection] (MEvent* e) { return selection && selection->contains (e); };

	const double fadeIn = event->getFadeInLength ();
	const double fadeOut = event->getFadeOutLength ();
	// No fade is stored as the rectangle's own edge. drawFadesAndVolume compares with that edge to
	// decide whether there is a fade to draw.
	g.fadeInEndX = fadeIn > 0 ? px (context->eventOffsetToGlobal (event, fadeIn)) : rect.left;
	g.fadeOutStartX = fadeOut > 0 ? px (context->eventEndOffsetToGlobal (event, fadeOut)) : rect.right;
	// The laid ends remember where the curve really plays. The plain ends may be pushed inward
	// below by the crossfade on the opposite side, and then only limit what is drawn.
	g.fadeInLaidEndX = g.fadeInEndX;
	g.fadeOutLaidStartX = g.fadeOutStartX;

	if (MAudioEvent* previous = event->getPreviousCrossfadePartner ())
	{
		g.previousEndX = px (context->getGlobalEnd (previous));
		bool keep = true;
		// While filtering, an unselected partner stays only if it still overlaps as a previous
		// partner: it starts at or before the left edge and ends within the rectangle. A selected
		// partner skips this test.
		if (filterBySelection && !selected (previous))
			keep = !(ignorePartners || px (context->getGlobalStart (previous)) > rect.left ||
			         g.previousEndX > rect.right || g.previousEndX < rect.left);
		if (keep)
		{
			// Locked to the overlap: the fade-in ends where the partner ends.
			const bool locked = previous->isFlag2Clear ();
			if (locked)
			{
				// Under the lock the partner's fade-out covers the whole overlap, so it begins at
				// this event's left edge.
				g.previousFadeOutStartX = rect.left;
				g.fadeInEndX = g.fadeInLaidEndX = g.previousEndX;
			}
			// The fade-out may not begin inside this crossfade. If it plays from 400 and the
			// partner ends at 430, fadeOutStartX becomes 430 while fadeOutLaidStartX stays 400.
			g.fadeOutStartX = std::max ({g.fadeOutStartX, g.fadeInEndX, g.previousEndX});
			// Strictly greater here, greater or equal for the next partner below: with equal
			// priorities on one lane the left event drops the pair and the right one keeps it, so
			// it is not drawn twice.
			if (!filterBySelection && previous->getPriority () > event->getPriority () && g.sharesLane (previous))
				keep = false;
			if (keep && !locked)
				g.previousFadeOutStartX =
				    px (context->eventEndOffsetToGlobal (previous, previous->getFadeOutLength ()));
		}
		if (keep)
			g.previousPartner = previous;
	}

	if (MAudioEvent* next = event->getNextCrossfadePartner ())
	{
		g.nextStartX = px (context->getGlobalStart (next));
		bool keep = true;
		// The mirrored test: an unselected next partner must start within the rectangle and reach
		// at least its right edge.
		if (filterBySelection && !selected (next))
			keep = !(ignorePartners || g.nextStartX < rect.left || g.nextStartX > rect.right ||
			         px (context->getGlobalEnd (next)) < rect.right);
		if (keep)
		{
			// The left event of a pair carries the lock, so this asks the event itself, whereas
			// the block above asks the previous partner.
			const bool locked = event->isFlag2Clear ();
			if (locked)
			{
				g.nextFadeInEndX = rect.right;
				g.fadeOutStartX = g.fadeOutLaidStartX = g.nextStartX;
			}
			// Runs last, so it has the final say on the fade-in's end. A fade-in playing to 300
			// with the next partner starting at 250 is drawn to 250, but stays laid to 300.
			g.fadeInEndX = std::min ({g.fadeInEndX, g.fadeOutStartX, g.nextStartX});
			// Of two partners of equal priority the right-hand event draws
			// the crossfade.
			if (!filterBySelection && next->getPriority () >= event->getPriority () && g.sharesLane (next))
				keep = false;
			if (keep && !locked)
				g.nextFadeInEndX = px (context->eventOffsetToGlobal (next, next->getFadeInLength ()));
		}
		if (keep)
			g.nextPartner = next;
	}
}

// Gives the envelope as a factor from 0 to 1 over the whole clip, or null without an envelope or a
// positive zoom. 48000 frames at 480 per pixel span 100 pixels from clipStartX. The caller owns
// the result.
MInterpolator* PAudioEventImage::makeWaveVolumeCurve (const AudioFadeGeometry& geometry, double clipStartX,
                                                      int64 frames)
{
	MInterpolator* envelope = geometry.event ? geometry.event->getVolumeCurve () : nullptr;
	if (!envelope || !(geometry.framesPerPixel > 0))
		return nullptr;
	// At least one frame is assumed, because layCurve would refuse a stretch of no width.
	return layCurve (envelope, clipStartX, clipStartX + double (std::max<int64> (frames, 1)) / geometry.framesPerPixel,
	                 0., 1.);
}

// Needs the geometry from computeFadeGeometry for the same rectangle. It sets no clip rectangle
// itself: drawContent sets one before the call and restores the old one after it.
void PAudioEventImage::drawFadesAndVolume (AudioFadeGeometry& g, UDrawPort& port, MEventDrawState& state,
                                           const URect& r)
{
	MAudioEvent* event = g.event;
	MContext* context = g.context;
	if (!event || !context || !viewer)
		return;
	const UColor curveColor = state.color (MEventDrawState::kCurveColor);
	UPen fadePen (curveColor, 2, true);
	UPen guidePen (curveColor);
	guidePen.style = UPen::kDotted;
	const bool emphasis = state.has (MEventDrawState::kSelectToolEmphasis);
	const bool locked = (event->getFlags () & MEvent::kLocked) != 0;
	const URect& visible = g.visible;
	const int32 height = r.getHeight ();
	// A volume above 1 is drawn as 1, with the line at the top edge. At 0.75 and a height of 100
	// the line lies 25 pixels down.
	const double v = std::min (1., double (event->getVolume ()));
	const int32 lineY = r.top + int32 ((1. - v) * height);
	const double fullY = lineY + v * height; // the bottom: where a fade starts
	GSelection* selection = viewer->getSelection ();
	auto selected = [selection] (MEvent* e) { return selection && selection->contains (e); };
	const bool partnerHandles = viewer->hasFlag (MTimeView::kSelectionShown);

	// 1. The volume envelope over the visible columns.
	if (event->getVolumeCurve ())
	{
		PAudioClip* clip = event->getClip ();
		const double clipStart = context->getGlobalStart (event) - context->getGlobalOffset (event);
		const double startX = viewer->pixelAt (clipStart);
		// Without a clip the event's length stands in for the frame count.
		const int64 frames = clip ? clip->getFrameCount () : int64 (event->getLength ());
		if (auto curve = adoptPtr (layCurve (event->getVolumeCurve (), startX,
		                                     startX + double (std::max<int64> (frames, 1)) / g.framesPerPixel, 0.,
		                                     double (height))))
		{
			port.setPen (UPen (UColor (5), 2, true));
			strokeCurve (port, curve.get (), std::max (r.left, visible.left), std::min (r.right, visible.right),
			             r.top + height);
		}
	}

	// 2. The volume line between the fades (below the top only).
	if (lineY > r.top)
	{
		if (emphasis)
		{
			// The dotted guide runs over the full width first, then the solid line covers it
			// between the fades.
			port.setPen (guidePen);
			strokeLine (port, r.left, lineY, r.right - 1, lineY);
		}
		port.setPen (fadePen);
		strokeLine (port, g.fadeInEndX, lineY, g.fadeOutStartX - 1, lineY);
	}

	port.setBrush (UBrush (curveColor));
	// 3. The volume handle in the middle, unless a fade handle is there.
	const int32 middle = (r.left + r.right) / 2;
	// A fade handle reaches 8 pixels inward from its fade's end, so its centre is 4 pixels in.
	// With the middle at 200, a fade-in ending at 190 is 6 away and counts as near; one ending at
	// 180 is 16 away and does not.
	const bool fadeHandleNear = std::abs (g.fadeOutStartX - middle - 4) < 8 || std::abs (g.fadeInEndX - middle + 4) < 8;
	// The fade handles hang from the top edge, so they can only collide with this one when the
	// volume line is within 8 pixels of the top.
	if (emphasis && !locked && !(lineY - r.top < 8 && fadeHandleNear))
	{
		// The handle hangs below the line, or sits above it when a low volume leaves no room
		// underneath.
		if (r.bottom > lineY + 7)
			port.drawRect (URect (middle - 3, lineY, middle + 4, lineY + 7));
		else
			port.drawRect (URect (middle - 3, lineY - 8, middle + 4, lineY - 1));
	}

	auto partnerEdge = [&] (int32 x) {
		// The edge is a pair of adjacent columns, drawn only if both are visible.
		if (x - 1 < visible.left || x > visible.right)
			return;
		port.setPen (UPen (UColor (4)));
		strokeLine (port, x - 1, r.top - 1, x - 1, r.bottom);
		port.setPen (UPen (UColor (0)));
		strokeLine (port, x, r.top - 1, x, r.bottom);
	};

	// 4. The fade-in: from the bottom up to the volume line.
	if (g.fadeInEndX != r.left)
	{
		port.setPen (guidePen);
		strokeLine (port, g.fadeInEndX, r.top, g.fadeInEndX, r.bottom);
		port.setPen (fadePen);
		// Laid where it plays: a crossfade on the other side that moved its
		// end leaves the curve where it is and takes the rest.
		auto curve = adoptPtr (layCurve (event->getFadeInCurve (), r.left, g.fadeInLaidEndX, 0., v * height));
		strokeCurve (port, curve.get (), std::max (visible.left, r.left), std::min (visible.right, g.fadeInEndX),
		             fullY);
	}

	// 5. The previous partner's fade-out and its edge.
	if (MAudioEvent* p = g.previousPartner)
	{
		const double vP = std::min (1., double (p->getVolume ()));
		const int32 yP = r.top + int32 ((1. - vP) * height);
		port.setPen (fadePen);
		// The partner holds its level until its own fade-out starts. Under a lock that start
		// equals the left edge, so neither this line nor the partner's handle appears.
		if (g.previousFadeOutStartX > r.left)
		{
			strokeLine (port, r.left, yP, g.previousFadeOutStartX, yP);
			if (partnerHandles && (selected (event) || selected (p)))
				fillTriangle (port, g.previousFadeOutStartX, yP, g.previousFadeOutStartX - kFadeHandleSize, yP,
				              g.previousFadeOutStartX, yP + kFadeHandleSize);
		}
		// The partner's curve is scaled by its own volume. At 0.5 and a height of 80, yP is 40
		// below the top and span is 40, so the curve's base is the bottom edge.
		const int32 span = int32 (height * vP);
		auto curve = adoptPtr (layCurve (p->getFadeOutCurve (), g.previousFadeOutStartX, g.previousEndX, 0., span));
		strokeCurve (port, curve.get (), std::max ({r.left + 1, g.previousFadeOutStartX, visible.left}),
		             std::min (visible.right, g.previousEndX - 1), yP + span);
		partnerEdge (g.previousEndX);
	}

	// 6. The fade-in handle (none where a locked crossfade decides it).
	MAudioEvent* previousLink = event->getPreviousCrossfadePartner ();
	// Asks the event rather than g.previousPartner, which is null when the partner was dropped by
	// priority or selection although the lock still decides the fade.
	const bool inLocked = previousLink && previousLink->isFlag2Clear ();
	if (emphasis && !inLocked && !locked && g.fadeInEndX <= visible.right &&
	    g.fadeInEndX + kFadeHandleSize >= visible.left)
		fillTriangle (port, g.fadeInEndX, r.top, g.fadeInEndX + kFadeHandleSize, r.top, g.fadeInEndX,
		              r.top + kFadeHandleSize);

	// 7. The fade-out: from the volume line down to the bottom.
	if (g.fadeOutStartX != r.right)
	{
		port.setPen (guidePen);
		strokeLine (port, g.fadeOutStartX, r.top, g.fadeOutStartX, r.bottom);
		port.setPen (fadePen);
		// Laid where it plays (see the fade-in): heard after the crossfade
		// that moved its start, from the level its curve has there.
		auto curve = adoptPtr (layCurve (event->getFadeOutCurve (), g.fadeOutLaidStartX, r.right, 0., v * height));
		// Drawing starts at fadeOutStartX even if the curve is laid from further left, so a
		// fade-out moved by a crossfade begins partway along its curve.
		strokeCurve (port, curve.get (), std::max (visible.left, g.fadeOutStartX), std::min (visible.right, r.right),
		             fullY);
	}

	// 8. The next partner's fade-in, its volume line and its edge.
	if (MAudioEvent* n = g.nextPartner)
	{
		const double vN = std::min (1., double (n->getVolume ()));
		const int32 yN = r.top + int32 ((1. - vN) * height);
		const int32 span = int32 (height * vN);
		port.setPen (fadePen);
		auto curve = adoptPtr (layCurve (n->getFadeInCurve (), g.nextStartX, g.nextFadeInEndX, 0., span));
		strokeCurve (port, curve.get (), std::max (visible.left, g.nextStartX + 1),
		             std::min ({visible.right, g.nextFadeInEndX, r.right - 1}), yN + span);
		// The mirror of the previous partner: if its fade-in ends before this event does, the
		// partner holds its level up to the right edge.
		if (g.nextFadeInEndX < r.right)
		{
			strokeLine (port, g.nextFadeInEndX, yN, r.right, yN);
			if (partnerHandles && (selected (event) || selected (n)))
				fillTriangle (port, g.nextFadeInEndX, yN, g.nextFadeInEndX + kFadeHandleSize, yN, g.nextFadeInEndX,
				              yN + kFadeHandleSize);
		}
		partnerEdge (g.nextStartX);
	}

	// 9. The fade-out handle, mirrored.
	const bool outLocked = event->getNextCrossfadePartner () && event->isFlag2Clear ();
	if (emphasis && !outLocked && !locked && g.fadeOutStartX <= visible.right &&
	    g.fadeOutStartX - kFadeHandleSize >= visible.left)
		fillTriangle (port, g.fadeOutStartX, r.top, g.fadeOutStartX - kFadeHandleSize, r.top, g.fadeOutStartX,
		              r.top + kFadeHandleSize);
}

// Returns one of two forms, told apart by whether box is empty: a selected event gets a
// full-height line with a box, others an inset line. On false the line's ends are not set and must
// not be used.
bool PAudioEventImage::getSnapPointRects (MAudioEvent* event, MContext* context, const URect& rect, int32& x,
                                          int32& lineTop, int32& lineBottom, URect& box)
{
	box = URect ();
	if (!event || !context || !viewer)
		return false;
	const double offset = event->getSnapPoint ();
	x = viewer->pixelAt (context->eventOffsetToGlobal (event, offset));
	GSelection* selection = viewer->getSelection ();
	// The box also needs a view that is not a PTrackView, the selection shown and a rectangle
	// higher than 27 pixels.
	const bool withBox = !viewer->isTypeOf ("PTrackView") && viewer->hasFlag (MTimeView::kSelectionShown) &&
	                     selection && selection->contains (event) && rect.getHeight () > 27;
	if (withBox)
	{
		// Centred vertically, with its left side on the snap point: in a height of 40 the box
		// starts 13 pixels down.
		const int32 top = rect.top + (rect.getHeight () - kSnapBoxSize) / 2;
		box = URect (x, top, x + kSnapBoxSize, top + kSnapBoxSize);
		lineTop = rect.top;
		lineBottom = rect.bottom;
		return true;
	}
	// Without the box, a snap point at the event's start draws nothing. With it, the box is shown
	// even at zero.
	if (offset <= 0)
		return false;
	lineTop = rect.top + 2;
	lineBottom = rect.bottom - 2;
	return true;
}

void PAudioEventImage::drawSnapPoint (MAudioEvent* event, MContext* context, UDrawPort& port, MEventDrawState& state,
                                      const URect& rect)
{
	int32 x = 0, lineTop = 0, lineBottom = 0;
	URect box;
	if (!getSnapPointRects (event, context, rect, x, lineTop, lineBottom, box))
		return;
	const UColor handle = state.color (MEventDrawState::kHandleColor);
	port.setPen (UPen (handle));
	const URect& visible = state.visibleRect;
	if (!box.isEmpty ())
	{
		// The line goes with the box: if the event is muted or the box is out of sight, neither is
		// drawn.
		if (event->isMuted () || box.right < visible.left || box.left > visible.right)
			return;
		strokeLine (port, x, lineTop + 4, x, lineBottom - 4);
		port.setBrush (UBrush (handle));
		port.drawRect (box);
		const char16* title = translateText16 (u"Snap Point");
		if (title && title[0])
		{
			// The box has room for one letter, so the first character of the translated title is
			// copied with a terminator.
			const char16 letter[2] = {title[0], 0};
			if (UScheme* scheme = UScheme::getCurrent ())
				port.setFont (scheme->getFont (2));
			// The colour belongs to the font, so the port's font is fetched, coloured and set
			// again, after the scheme's font has been chosen.
			UFont font = port.getFont ();
			font.setColor (UColor (11));
			port.setFont (font);
			port.drawString (letter, box, 0, 0);
		}
		return;
	}
	if (x >= visible.left && x <= visible.right)
		strokeLine (port, x, lineTop, x, lineBottom);
}
