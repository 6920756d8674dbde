/*
 * Draws a value as a bar by handing rectangles to a supplied function, and stops redrawing while
 * the bar is out of sight. updateFrom clears drawnSinceChange at a change and draw sets it again,
 * so a change that finds it still cleared is the cue to check whether the bar can be seen. When
 * the value or the marker is replaced, what the sight told the old ones is withdrawn first.
 */
#include "ui/controls/ubarscale.h"

#include "core/fmessage.h"
#include "ui/graphics/udrawport.h"
#include "values/uvalue.h"
#include "values/valueflags.h"

DEFINE_FCLASS (UBarScale, &UControl::metaClass, 1);

namespace
{
constexpr int32 kMarkerThickness = 2;
constexpr int32 kReversedKind = 4; // the value's presentation: range shown in reverse
} // namespace

UBarScale::UBarScale (const URect& frame, uint32 style, DrawFunction draw, UValue* value, UValue* marker)
: UControl (frame, nullptr, value, style), drawFunction (draw)
{
	setMarkerValue (marker);
}

UBarScale::UBarScale (const UBarScale& other) : UControl (other), drawFunction (other.drawFunction)
{
	setMarkerValue (other.marker);
}

UBarScale::~UBarScale ()
{
	// setMarkerValue returns at once for a bar without a marker, so the sight has to be dropped
	// here as well.
	sight.drop (this);
	setMarkerValue (nullptr);
}

void UBarScale::setMarkerValue (UValue* newMarker)
{
	if (newMarker == marker)
		return;
	// The sight lets go of the old marker before its reference is released, as the pointer may be
	// invalid after that.
	sight.drop (this);
	if (marker)
	{
		marker->removeDependent (this);
		marker->release ();
	}
	marker = newMarker;
	if (marker)
	{
		marker->addRef ();
		marker->addDependent (this);
	}
}

float UBarScale::getNormalizedValue () const
{
	return value ? value->getNormalized () : 0.f;
}

float UBarScale::getNormalizedMarker () const
{
	return marker ? marker->getNormalized () : 0.f;
}

void UBarScale::drawPart (int32 part, UDrawPort& port, const URect& rect)
{
	// The draw function never gets an empty rectangle, so draw need not test for a bar at 0 or a
	// rest at full value.
	if (drawFunction && !rect.isEmpty ())
		drawFunction (part, this, port, rect);
}

void UBarScale::draw (const URect& area)
{
	// In sight: the values it said it hid from announce again.
	sight.show (this);
	drawnSinceChange = true;
	UDrawPort port (this);
	const int32 w = getWidth (), h = getHeight ();
	const bool vertical = (style & kVertical) != 0;
	double v = getNormalizedValue ();
	if (!(style & kCentered))
	{
		URect bar (0, 0, w, h);
		URect rest (0, 0, w, h);
		if (vertical)
		{
			bar.top = (int32)(h - h * v);
			rest.bottom = bar.top;
		}
		else
		{
			bar.right = (int32)(w * v);
			rest.left = bar.right;
		}
		drawPart (kFilledPart, port, bar);
		drawPart (kEmptyPart, port, rest);
		const double m = getNormalizedMarker ();
		if (marker && m > 0)
		{
			URect mark (0, 0, w, h);
			if (vertical)
			{
				// The cast cuts off the fraction: h 50 and m 0.75 give 12.5, so the marker runs
				// from 12 to 14.
				mark.top = (int32)(h - h * m);
				mark.bottom = mark.top + kMarkerThickness;
			}
			else
			{
				mark.right = (int32)(w * m);
				mark.left = mark.right - kMarkerThickness;
			}
			drawPart (kFilledPart, port, mark);
		}
		return;
	}
	if (value && value->getKind () == kReversedKind)
		v = 1 - v;
	const double d = v - 0.5;
	const int32 extent = vertical ? h : w;
	const int32 c = (int32)(extent * 0.5);
	const double e = extent * d;
	if (vertical)
	{
		const int32 edge = (int32)(c - e);
		// The ends are ordered by the sign of d, so the bar is not inverted: h 100 and v 0.25 give
		// c 50, edge 75 and a bar from 50 to 75.
		URect bar (0, d >= 0 ? edge : c, w, d >= 0 ? c : edge);
		drawPart (kFilledPart, port, bar);
		drawPart (kEmptyPart, port, URect (0, 0, w, bar.top));
		drawPart (kEmptyPart, port, URect (0, bar.bottom, w, h));
	}
	else
	{
		const int32 edge = (int32)(c + e);
		URect bar (d >= 0 ? c : edge, 0, d >= 0 ? edge : c, h);
		drawPart (kFilledPart, port, bar);
		drawPart (kEmptyPart, port, URect (0, 0, bar.left, h));
		drawPart (kEmptyPart, port, URect (bar.right, 0, w, h));
	}
}

bool UBarScale::drawFrame (URect& area)
{
	UDrawPort port (this);
	port.activate ();
	drawPart (kBackgroundPart, port, URect (0, 0, frame.getWidth (), frame.getHeight ()));
	return true;
}

void UBarScale::setValue (UValue* newValue)
{
	// The base class replaces value, so the old one is dropped before the call.
	if (newValue != value)
		sight.drop (this);
	UControl::setValue (newValue);
}

void UBarScale::updateFrom (CmObject* sender, int32 message)
{
	const bool shown = sender && (sender == static_cast<CmObject*> (value) || sender == static_cast<CmObject*> (marker));
	if (shown && message == kDestroyed)
		sight.forget (sender);
	if (shown && message == UValueFlags::kValueChanged)
	{
		// A bar not drawn since its last change may lie out of sight (one in
		// sight is drawn after each): one walk tells, and its values hear so.
		// While none of their dependents shows them they announce nothing;
		// a bar told so follows only an enabled state until it is drawn.
		if (!drawnSinceChange && !sight.told ())
		{
			Placement placement;
			if (!findPlacement (placement))
				sight.hide (this, value, marker);
		}
		// Cleared for a bar in sight too, whose next draw sets it again. Two changes with no draw
		// between them lead to the walk above.
		drawnSinceChange = false;
		if (sight.told () && (!value || value->isEnabled () == isEnabled ()))
			return;
	}
	if (sender && sender == static_cast<CmObject*> (marker))
	{
		if (message == kDestroyed)
		{
			// Going: let it go without a reference of ours to give back.
			marker->removeDependent (this);
			marker = nullptr;
		}
		else
			invalidate ();
		return;
	}
	UControl::updateFrom (sender, message);
}

int32 UBarScale::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Wheel"))
		return 1;
	return UControl::handleMessage (message);
}
