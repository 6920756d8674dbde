/*
 * Lays out, draws and tracks a scroll bar whose look comes from a shared bitmap collection.
 * Geometry is derived on demand: updateTrackLength and computeThumbRect refresh the lengths that
 * drawing, hit testing and stepValue then read, so they must run first. A press goes through
 * hitPart to an action, and onMouseDown repeats that action in its own loop until the button is
 * released, writing the value and recomputing the thumb after each step. Drawing leaves behind
 * whether the bar is too short for its arrows, which the next hit test uses.
 */
#include "ui/controls/ubitmapscrollbar.h"
#include "ui/controls/uscrollbar.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/uactivewindowscope.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/graphics/ubitmapfill.h"
#include "ui/graphics/udrawport.h"
#include "values/uscrollvalue.h"

#include <algorithm>

DEFINE_FCLASS (UBitmapScrollBar, &UControl::metaClass, 1);

namespace
{

// A missing bitmap measures 0, so layout goes on without it and the drawing code skips it.
int32 scrollBarWidthOf (UBitmap* bitmap)
{
	return bitmap ? bitmap->getWidth () : 0;
}

int32 scrollBarHeightOf (UBitmap* bitmap)
{
	return bitmap ? bitmap->getHeight () : 0;
}

// -1 before, 1 at or after the edge.
int32 scrollBarSide (int32 position, int32 edge)
{
	return position < edge ? -1 : 1;
}
} // namespace

UBitmapScrollBar::UBitmapScrollBar (const URect& size, UBitmapCollection* parts, uint32 style, UScrollValue* value,
                                    bool stretch, int32 minMiddle, int32 drawMode)
: UControl (size, nullptr, value ? static_cast<UValue*> (value) : nullptr, style), tileMiddle (!stretch),
  vertical ((style & kVertical) != 0), minMiddle (minMiddle), drawMode (drawMode), parts (parts)
{
	if (!value)
	{
		auto own = adoptPtr (new UScrollValue);
		setValue (own.get ());
	}
	if (parts)
		parts->addRef ();
	// An arrow bitmap holds the normal and the pressed half one after the other along the bar, so
	// one arrow is half its length. A vertical bitmap of 16 x 32 gives thickness 16 and arrowSize
	// 16, and a frame 20 wide shrinks to 16. A narrower frame is not widened.
	UBitmap* first = part (vertical ? 0 : 6);
	if (vertical)
	{
		thickness = int16 (scrollBarWidthOf (first));
		arrowSize = style & kNoArrows ? 0 : int16 (scrollBarHeightOf (first) / 2);
		if (thickness < frame.getWidth ())
			frame.right = frame.left + thickness;
	}
	else
	{
		thickness = int16 (scrollBarHeightOf (first));
		arrowSize = style & kNoArrows ? 0 : int16 (scrollBarWidthOf (first) / 2);
		if (thickness < frame.getHeight ())
			frame.bottom = frame.top + thickness;
	}
	updateClientRect ();
	updateTrackLength ();
	const int32 r = getRange ();
	// The track length must be up to date here, and it is never 0. With a range of 1000 on a track
	// of 168 the line step is 5 and the page step 25; a short range still gets a step of 1.
	lineStep = std::max (1, r / trackLength);
	pageStep = 5 * lineStep;
}

UBitmapScrollBar::UBitmapScrollBar (const UBitmapScrollBar& other)
: UControl (other), tileMiddle (other.tileMiddle), vertical (other.vertical), trackLength (other.trackLength),
  minMiddle (other.minMiddle), drawMode (other.drawMode), parts (other.parts), range (other.range),
  lineStep (other.lineStep), pageStep (other.pageStep), thumbLength (other.thumbLength), arrowSize (other.arrowSize),
  thickness (other.thickness)
{
	// The pointer was copied above, and both bars release it in their destructors, so the copy
	// needs its own reference. The press and thumb state is not copied and starts at its defaults.
	if (parts)
		parts->addRef ();
}

UBitmapScrollBar::~UBitmapScrollBar ()
{
	if (parts)
		parts->release ();
}

UBitmap* UBitmapScrollBar::part (int32 index) const
{
	return parts ? parts->at (index) : nullptr;
}

int32 UBitmapScrollBar::getRange () const
{
	return value ? value->getMax () - value->getMin () : 0;
}

void UBitmapScrollBar::updateTrackLength ()
{
	trackLength = barLength () - 2 * arrowSize;
	// Keeps the divisor in the constructor from being 0. A bar shorter than its arrows still gets
	// a negative length, so draw tests the real difference instead of this field.
	if (trackLength == 0)
		trackLength = 1;
}

void UBitmapScrollBar::updateClientRect ()
{
	if (vertical)
		client = URect (0, 0, parts ? scrollBarWidthOf (part (2)) : frame.getWidth (), frame.getHeight ());
	else
		client = URect (0, 0, frame.getWidth (), parts ? scrollBarHeightOf (part (8)) : frame.getHeight ());
}

void UBitmapScrollBar::clientSizeChanged (const URect& oldClient)
{
	invalidate ();
	UControl::clientSizeChanged (oldClient);
}

URect UBitmapScrollBar::computeThumbRect ()
{
	const int32 w = getWidth (), h = getHeight ();
	range = getRange ();
	int32 visible = 1;
	if (auto* scroll = value ? dynamic_cast<UScrollValue*> (value) : nullptr)
		visible = scroll->getPageSize ();
	// The thumb takes the page's share of page plus range: on a track of 168 with page 25 and
	// range 100 it is 168 * 25 / 125 = 33 pixels. The sum is made in 64 bits because a large page
	// and range could overflow 32.
	if (range == 0)
		thumbLength = trackLength;
	else if (visible < 0 || int64 (visible) + range <= 0)
		thumbLength = 0; // an unset page: the least thumb below
	else
		thumbLength = int32 (float (trackLength) * float (visible) / float (int64 (visible) + range));
	const int32 least = scrollBarHeightOf (part (4)) + minMiddle + scrollBarHeightOf (part (5));
	if (thumbLength < least)
		thumbLength = least;
	// The thumb cannot move, so the result is the whole view and contains every point in it;
	// callers have to look at thumbFixed before using it. A null value has range 0 and leaves here
	// too, before value is read below.
	if (trackLength - thumbLength < 1 || range < 1)
	{
		thumbLength = (trackLength + 1) & ~1;
		thumbFixed = true;
		return URect (0, 0, w, h);
	}
	thumbFixed = false;
	// Maps the value to the free travel, rounded to the nearest pixel. With arrows of 16, a track
	// of 168, a thumb of 33 and value 50 of 0..100, the offset is 135 * 0.5 = 67.5, rounded to 68,
	// and the thumb starts at 84.
	const int32 pos =
	    arrowSize + int32 (float (trackLength - thumbLength) * float (value->getValue () - value->getMin ()) / float (range) +
	                       0.5f);
	return vertical ? URect (0, pos, w, pos + thumbLength) : URect (pos, 0, pos + thumbLength, h);
}

URect UBitmapScrollBar::arrowRect (int32 which, bool forHit) const
{
	const int32 w = getWidth (), h = getHeight ();
	if (tooShort)
	{
		const int32 length = vertical ? h : w;
		// On an odd length the middle pixel goes to the first arrow for hits and to the second for
		// drawing: 15 splits at 8 and at 7.
		const int32 half = forHit ? int32 (float (length) * 0.5f + 0.5f) : length / 2;
		if (vertical)
			return which == kFirstArrow ? URect (0, 0, w, half) : URect (0, half, w, h);
		return which == kFirstArrow ? URect (0, 0, half, h) : URect (half, 0, w, h);
	}
	if (vertical)
		return which == kFirstArrow ? URect (0, 0, w, arrowSize) : URect (0, h - arrowSize, w, h);
	return which == kFirstArrow ? URect (0, 0, arrowSize, h) : URect (w - arrowSize, 0, w, h);
}

//--- Drawing ----------------------------------------------------------------------

void UBitmapScrollBar::draw (const URect& area)
{
	updateTrackLength ();
	UDrawPort port (this);
	port.setClipRect (area);
	if (barLength () - 2 * arrowSize > 0)
	{
		tooShort = false;
		if (value && value->isEnabled ())
		{
			const URect thumb = computeThumbRect ();
			if (thumbFixed)
				drawTrack (port, URect ());
			else
			{
				drawTrack (port, thumb);
				drawThumb (port, thumb);
			}
		}
		else
			drawTrack (port, URect ());
	}
	else
		tooShort = true;
	// The arrows come last, after tooShort is settled, because arrowRect depends on it. They also
	// cover the pixel by which the track runs into the second arrow.
	drawArrow (port, kFirstArrow, area);
	drawArrow (port, kSecondArrow, area);
}

void UBitmapScrollBar::drawArrow (UDrawPort& port, int32 which, const URect& area)
{
	UBitmap* bitmap = part (vertical ? (which == kFirstArrow ? 0 : 1) : (which == kFirstArrow ? 6 : 7));
	if (!bitmap || arrowSize <= 0)
		return;
	const URect rect = arrowRect (which, false);
	const bool pressed = pressedPart == which;
	URect source;
	if (vertical)
		source = pressed ? URect (0, arrowSize, thickness, 2 * arrowSize) : URect (0, 0, thickness, arrowSize);
	else
		source = pressed ? URect (arrowSize, 0, 2 * arrowSize, thickness) : URect (0, 0, arrowSize, thickness);
	URect clip;
	area.intersect (rect, clip);
	UDrawPort clipped (port);
	clipped.setClipRect (clip);
	clipped.drawBitmapRect (bitmap, source, rect, drawMode);
}

void UBitmapScrollBar::drawTrack (UDrawPort& port, const URect& thumb)
{
	const int32 w = getWidth (), h = getHeight ();
	URect track = vertical ? URect (0, arrowSize, w, h + 1 - arrowSize) : URect (arrowSize, 0, w + 1 - arrowSize, h);
	if (style & kTrackCaps)
	{
		UBitmap* start = part (vertical ? 12 : 14);
		UBitmap* end = part (vertical ? 13 : 15);
		const int32 cap = vertical ? scrollBarHeightOf (start) : scrollBarWidthOf (start);
		if (start)
			port.drawBitmap (start, UPoint (track.left, track.top), drawMode);
		if (vertical)
			track.inset (0, cap, 0, cap);
		else
			track.inset (cap, 0, cap, 0);
		// The end cap is placed by the start cap's length, so the two are taken to be equally
		// long. In a bar of 200 with arrows of 16 and caps of 10 the track shrinks to 26..175 and
		// the end cap starts at 174, ending where the arrow begins.
		if (end)
			port.drawBitmap (end, vertical ? UPoint (track.left, track.bottom - 1) : UPoint (track.right - 1, track.top),
			                 drawMode);
	}
	UBitmap* bitmap = part (vertical ? 2 : 8);
	if (!bitmap || track.isEmpty ())
		return;
	if ((style & kTrackWhole) || thumb.isEmpty () || thumbFixed)
	{
		drawTrackPiece (port, bitmap, track);
		return;
	}
	// Leaves the thumb's area out of the track. The limits keep both pieces inside the track; when
	// the thumb touches an end, that piece is empty and drawTrackPiece skips it.
	URect before (track), after (track);
	if (vertical)
	{
		before.bottom = std::min (track.bottom, thumb.top);
		after.top = std::max (track.top, thumb.bottom);
	}
	else
	{
		before.right = std::min (track.right, thumb.left);
		after.left = std::max (track.left, thumb.right);
	}
	drawTrackPiece (port, bitmap, before);
	drawTrackPiece (port, bitmap, after);
}

void UBitmapScrollBar::drawTrackPiece (UDrawPort& port, UBitmap* track, const URect& piece)
{
	if (piece.isEmpty ())
		return;
	if (tileMiddle)
	{
		if (vertical)
			tileVertically (port, track, piece);
		else
			tileHorizontally (port, track, piece);
	}
	else
		drawBitmapByMode (port, track, vertical ? kFillVerticalMargins : kFillHorizontalMargins, piece, piece, URect ());
}

void UBitmapScrollBar::drawThumb (UDrawPort& port, const URect& thumb)
{
	UBitmap* first = part (vertical ? 4 : 10);
	UBitmap* second = part (vertical ? 5 : 11);
	UBitmap* middle = part (vertical ? 3 : 9);
	URect rest (thumb);
	if (first)
	{
		port.drawBitmap (first, UPoint (thumb.left, thumb.top), drawMode);
		if (vertical)
			rest.top += first->getHeight ();
		else
			rest.left += first->getWidth ();
	}
	if (second)
	{
		if (vertical)
		{
			rest.bottom -= second->getHeight ();
			port.drawBitmap (second, UPoint (thumb.left, thumb.bottom - second->getHeight ()), drawMode);
		}
		else
		{
			rest.right -= second->getWidth ();
			port.drawBitmap (second, UPoint (thumb.right - second->getWidth (), thumb.top), drawMode);
		}
	}
	// When the two caps already fill the thumb, nothing is left for the middle.
	if (!middle || rest.isEmpty ())
		return;
	if (!tileMiddle)
		port.drawBitmapRect (middle, URect (0, 0, middle->getWidth (), middle->getHeight ()), rest, drawMode);
	else if (vertical)
		tileVertically (port, middle, rest);
	else
		tileHorizontally (port, middle, rest);
}

void UBitmapScrollBar::tileHorizontally (UDrawPort& port, UBitmap* bitmap, const URect& rect)
{
	const int32 w = bitmap->getWidth (), h = std::min (bitmap->getHeight (), rect.getHeight ());
	// A tile width of 0 would keep the loop below from advancing.
	if (w <= 0 || h <= 0)
		return;
	int32 x = rect.left;
	for (; x + w <= rect.right; x += w)
		port.drawBitmapRect (bitmap, URect (0, 0, w, h), URect (x, rect.top, x + w, rect.top + h), drawMode);
	if (x < rect.right)
		port.drawBitmapRect (bitmap, URect (0, 0, rect.right - x, h), URect (x, rect.top, rect.right, rect.top + h),
		                     drawMode);
}

void UBitmapScrollBar::tileVertically (UDrawPort& port, UBitmap* bitmap, const URect& rect)
{
	const int32 w = std::min (bitmap->getWidth (), rect.getWidth ()), h = bitmap->getHeight ();
	if (w <= 0 || h <= 0)
		return;
	int32 y = rect.top;
	for (; y + h <= rect.bottom; y += h)
		port.drawBitmapRect (bitmap, URect (0, 0, w, h), URect (rect.left, y, rect.left + w, y + h), drawMode);
	// The last tile is cut, not squeezed: 58 pixels with a tile of 16 take three whole tiles and
	// the top 10 rows of a fourth.
	if (y < rect.bottom)
		port.drawBitmapRect (bitmap, URect (0, 0, w, rect.bottom - y), URect (rect.left, y, rect.left + w, rect.bottom),
		                     drawMode);
}

//--- Input ------------------------------------------------------------------------

int32 UBitmapScrollBar::hitPart (const UPoint& where)
{
	updateTrackLength ();
	const URect thumb = computeThumbRect ();
	const bool inFirst = arrowRect (kFirstArrow, true).contains (where);
	const bool inSecond = arrowRect (kSecondArrow, true).contains (where);
	// Must come before the thumb test, since a fixed thumb's rectangle covers the arrows as well.
	// A press on the track between them then does nothing.
	if (thumbFixed)
		return inFirst ? kFirstArrow : inSecond ? kSecondArrow : kNoPart;
	if (thumb.contains (where))
	{
		// Remembers where in the thumb the press landed, so that the thumb does not jump to the
		// mouse when the drag starts.
		grab = along (where) - (vertical ? thumb.top : thumb.left);
		return kThumb;
	}
	if (inFirst)
		return kFirstArrow;
	if (inSecond)
		return kSecondArrow;
	if (vertical)
		return where.y < thumb.top ? kPageBack : kPageForward;
	return where.x >= thumb.right ? kPageForward : kPageBack;
}

int32 UBitmapScrollBar::stepValue (int32 action, const UPoint& mouse)
{
	const int32 v = value->getValue ();
	switch (action)
	{
	case kPageBack: return v - pageStep;
	case kPageForward: return v + pageStep;
	case kFirstArrow: return v - lineStep;
	case kSecondArrow: return v + lineStep;
	default: break;
	}
	pressedPart = kThumb;
	// The range or the page can change during a drag and leave the thumb no travel; the middle of
	// the range is used instead of dividing by 0.
	if (trackLength <= thumbLength)
		return value->getMin () + range / 2;
	// The inverse of computeThumbRect. With the numbers there, a thumb at 84 pressed at 90 has
	// grab 6, and (90 - 6 - 16) * 100 / 135 + 0.5 is 50.9, which is cut to 50. The clamp keeps the
	// float within what an int32 can hold.
	const float position =
	    float (along (mouse) - grab - arrowSize) * float (range) / float (trackLength - thumbLength) + 0.5f;
	return value->constrain (int32 (std::clamp (float (value->getMin ()) + position, -2.0e9f, 2.0e9f)));
}

void UBitmapScrollBar::tellWindow (const char8* id)
{
	if (UWindow* window = getWindow ())
	{
		FMessage message (id);
		window->handleMessage (&message);
	}
}

bool UBitmapScrollBar::onMouseDown (const UPoint& where)
{
	if (!value || !value->isEnabled ())
		return true;
	int32 action = hitPart (where);
	if (action == kNoPart)
		return true;
	if (action != kThumb)
		pressedPart = action;
	// The window's handler and the tracking loop run other code that may drop this bar or its
	// value, so both are held until the function returns.
	auto keep = sharePtr (this);
	IPtr<UValue> edited = sharePtr (value);
	tellWindow (vertical ? "VerticalScroll" : "HorizontalScroll");
	UActiveWindowScope active (this);
	UController* controller = UController::instance ();
	int32 last = edited->getValue ();
	int32 delay = kFirstRepeatDelay;
	UPoint mouse = where;
	URect thumb = computeThumbRect ();
	for (;;)
	{
		const uint32 stepStart = UController::getTickCount ();
		const UPoint before = mouse;
		const URect oldThumb = thumb;
		const int32 next = stepValue (action, mouse);
		if (next != last)
		{
			edited->setValueAndNotify (next);
			// Read back, because the value may have settled on something other than what was asked
			// for.
			last = edited->getValue ();
		}
		thumb = computeThumbRect ();
		if (!controller || !controller->trackStep ())
			break;
		getMousePosition (mouse);
		if (action != kThumb)
		{
			if (action == kPageBack || action == kPageForward)
			{
				auto edgeOf = [&] (const URect& r) {
					return action == kPageBack ? (vertical ? r.top : r.left) : (vertical ? r.bottom : r.right);
				};
				const int32 oldEdge = edgeOf (oldThumb), newEdge = edgeOf (thumb);
				// Paging becomes a drag once the mouse and the thumb's near edge have changed
				// sides, whichever of them moved. Paging back with the mouse at 50, a thumb top
				// going from 84 to 40 passes it, and the drag goes on with a grab of 10.
				const bool sameSides = scrollBarSide (along (before), newEdge) == scrollBarSide (along (mouse), newEdge) &&
				                       scrollBarSide (along (mouse), oldEdge) == scrollBarSide (along (mouse), newEdge);
				if (!sameSides && !thumbFixed)
				{
					action = kThumb;
					pressedPart = kThumb;
					grab = along (mouse) - (vertical ? thumb.top : thumb.left);
				}
			}
			redrawRect (getClientRect ());
			if (action != kThumb)
			{
				// The wait counts from the start of the step, so time spent in notifications is
				// part of it. The unsigned difference stays right when the tick count wraps.
				// Releasing the button ends the wait early.
				while (getMouseButtons () != 0 && int32 (UController::getTickCount () - stepStart) < delay)
					if (!controller->trackStep ())
						break;
				delay = kRepeatDelay;
			}
		}
		if (getMouseButtons () == 0)
			break;
	}
	// Cleared before the redraw so that the arrow shows its normal half again. Presses that
	// returned early send neither the start message nor this one.
	pressedPart = kNoPart;
	invalidate ();
	tellWindow ("ScrollDone");
	return true;
}

void UBitmapScrollBar::updateFrom (CmObject* sender, int32 message)
{
	// A scroll value whose steps were never set (0) leaves the bar's own.
	if (auto* scroll = value ? dynamic_cast<UScrollValue*> (value) : nullptr)
	{
		if (const int32 line = scroll->getLineStep (); line > 0)
			lineStep = line;
		if (const int32 page = scroll->getPageStep (); page > 0)
			pageStep = page;
	}
	UControl::updateFrom (sender, message);
}

int32 UBitmapScrollBar::handleMessage (FMessage* message)
{
	// Only the wheel is handled here; a null message and all others go to the base class. The
	// wheel counts as handled even when the value does not move.
	if (!message || !message->hasId ("Wheel"))
		return UControl::handleMessage (message);
	UController* controller = UController::instance ();
	const bool fine = controller && (controller->getModifiers () & kShiftModifier) != 0;
	UScrollBar::wheelScroll (value, message->getFloat ("Distance"), vertical, fine ? 0.002 : 0.01);
	return 1;
}
