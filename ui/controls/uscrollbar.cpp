/*
 * Turns hits on the native scroller and wheel messages into changes of the bound value, and reads
 * that value back as the scroller's state. Hits arrive in hitScroller; wheel messages pass from
 * handleMessage to wheelScroll. A change comes back through updateFrom, which hands it to the base
 * class and repaints the whole bar.
 */
#include "ui/controls/uscrollbar.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformcontrol.h"
#include "values/uscrollvalue.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (UScrollBar, &UPlatformControl::metaClass, 1);

UScrollBar::UScrollBar () = default;

UScrollBar::UScrollBar (const URect& size, uint32 orientation, UValue* givenValue)
: UPlatformControl (size, nullptr, givenValue, orientation)
{
	if (!givenValue)
	{
		auto own = adoptPtr (new UScrollValue);
		setValue (own.get ());
	}
	UScheme* scheme = getScheme ();
	// Without a scheme the thickness is 0. Only the right or bottom edge moves: a vertical bar at
	// (10, 10, 60, 210) with a width of 15 becomes (10, 10, 25, 210).
	const int32 width = scheme ? scheme->getSize (kBarWidthSize) : 0;
	URect r (getFrame ());
	if (isVertical ())
		r.right = r.left + width;
	else
		r.bottom = r.top + width;
	setFrame (r, false);
}

UScrollValue* UScrollBar::scrollValue () const
{
	// The type test guards the cast; for a plain value the step getters use their fallbacks.
	return value && value->isTypeOf ("UScrollValue", true) ? static_cast<UScrollValue*> (value) : nullptr;
}

int32 UScrollBar::getScrollPageSize () const
{
	UScrollValue* scroll = scrollValue ();
	return scroll ? scroll->getPageSize () : 1;
}

int32 UScrollBar::getScrollLineStep () const
{
	UScrollValue* scroll = scrollValue ();
	return scroll ? scroll->getLineStep () : 1;
}

int32 UScrollBar::getScrollPageStep () const
{
	UScrollValue* scroll = scrollValue ();
	return scroll ? scroll->getPageStep () : 5;
}

UScrollBar::ScrollerState UScrollBar::getScrollerState () const
{
	ScrollerState state;
	if (!value)
		return state;
	const double min = value->getMin ();
	// Widened before subtracting, since max - min can exceed an int32.
	const double range = double (value->getMax ()) - min;
	if (range == 0)
		return state;
	state.enabled = true;
	state.position = (value->getValue () - min) / range;
	// With a range of 300 and a page of 100 the knob takes 100 / 400 = 0.25 of the track.
	state.proportion = getScrollPageSize () / (range + getScrollPageSize ());
	return state;
}

bool UScrollBar::hitScroller (ScrollerPart part, double knobPosition)
{
	if (!value)
		return false;
	// Notifying the value can run code that releases the bar, and widget is still read after it.
	auto keep = sharePtr (this);
	// Held in 64 bits so that a step near the int32 limits cannot overflow; the clamp below brings
	// it back.
	const int64 current = value->getValue ();
	int64 next = current;
	switch (part)
	{
		case kDecrementPage: next = current - getScrollPageStep (); break;
		case kIncrementPage: next = current + getScrollPageStep (); break;
		case kDecrementLine: next = current - getScrollLineStep (); break;
		case kIncrementLine: next = current + getScrollLineStep (); break;
		case kKnob:
		{
			const double min = value->getMin ();
			const double range = double (value->getMax ()) - min;
			// NaN stays where it is; the value's own range clamps the rest.
			if (!std::isfinite (knobPosition))
				break;
			// On 0..300 a knob at 0.5 gives 150; 1.7 gives 510, which constrain brings down to
			// 300.
			next = int64 (std::clamp (min + range * knobPosition, -2147483648.0, 2147483647.0));
			break;
		}
		default: break;
	}
	// A hit that leaves the value where it is (a page up at the top) tells
	// the target nothing.
	next = value->constrain (int32 (std::clamp<int64> (next, INT32_MIN, INT32_MAX)));
	if (next == current)
		return false;
	value->setValueAndNotify (int32 (next));
	if (widget)
		widget->updateValue (value);
	return true;
}

void UScrollBar::updateFrom (CmObject* sender, int32 message)
{
	if (message == kDestroyed || !widget)
	{
		// A going value is replaced as in every control; without a widget
		// nothing shows the value.
		if (message == kDestroyed)
			UPlatformControl::updateFrom (sender, message);
		return;
	}
	auto keep = sharePtr (this);
	UPlatformControl::updateFrom (sender, message);
	UPlatformControl::invalidateRect (URect (0, 0, getWidth (), getHeight ()));
}

int32 UScrollBar::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Wheel"))
		return UPlatformControl::handleMessage (message);
	const int64 axis = message->getInt ("Axis");
	// Only the cross axis is swallowed here; an axis of 0 scrolls bars of both orientations.
	if ((isVertical () && axis == 2) || (!isVertical () && axis == 1))
		return 1;
	auto keep = sharePtr (this);
	wheelScroll (value, message->getFloat ("Distance"), isVertical (), 0.01);
	return 1;
}

void UScrollBar::wheelScroll (UValue* value, double distance, bool vertical, double sharePerUnit)
{
	if (!value || !value->isEnabled () || value->getKind () == UValueFlags::kKindSwitch)
		return;
	if (value->getKind () == UValueFlags::kKindReverseRange)
		distance = -distance;
	// A second turn undoes the first, so a reverse-range value on a vertical bar follows the
	// distance as given.
	if (vertical)
		distance = -distance;
	IPtr<UValue> keep = sharePtr (value);
	if (int64 (value->getMax ()) - value->getMin () >= kProportionalWheelRange)
	{
		// On 0..1000 from 50, a distance of 3 at 0.01 goes from 0.05 to 0.08, which is 80.
		const double n = std::clamp (double (value->getNormalized ()) + distance * sharePerUnit, 0.0, 1.0);
		value->setNormalized (float (n));
		value->setValueAndNotify (value->getValue ());
	}
	else if (distance < 0)
		value->decrement ();
	else if (distance > 0)
		value->increment ();
}

bool UScrollBar::attached (UView* newParent)
{
	if (!UPlatformControl::attached (newParent))
		return false;
	// Sent as a change of the value, and only after the base call, because updateFrom does nothing
	// without a widget.
	updateFrom (value, 1);
	return true;
}
