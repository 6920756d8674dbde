/*
 * Draws a progress bar through the scheme, or passes the value to a native widget, and runs an
 * endless animation in either when the style asks for it. The style bit decides whether an
 * animation or timer object exists, and the other methods then test that pointer and not the bit.
 * For this reason each change of style must go through followAnimatedStyle, which the constructors
 * taking a size and the copy constructors call as well. A bar made with a size but no value gets a
 * UProgressIntValue of its own.
 */
#include "ui/controls/uprogressbar.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/base/utimer.h"
#include "ui/controls/uprogress.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformcontrol.h"
#include "values/uvalue.h"

#include <cmath>
#include <cstdio>

DEFINE_ABSTRACT_FCLASS (UProgressAnimation, &UAnimation::metaClass, 1);
DEFINE_FCLASS (UCustomProgressBar, &UControl::metaClass, 1);
DEFINE_FCLASS (UPlatformProgressBar, &UPlatformControl::metaClass, 1);

namespace {

// Used inwards by updateClientRect and outwards by drawFrame; the two must agree for the frame to
// meet the control's edge.
constexpr int32 kProgressBarInset = 2;

UScheme* progressBarSchemeOf (const UView& view)
{
	UScheme* scheme = view.getScheme ();
	return scheme ? scheme : UScheme::getDefault ();
}

} // namespace

//------------------------------------------------------------------------
// UProgressAnimation
//------------------------------------------------------------------------
UProgressAnimation::UProgressAnimation (UView* bar) : UAnimation (bar, kInterval)
{
	setRepeat (1);
}

bool UProgressAnimation::reset ()
{
	phase = 0;
	rising = true;
	return true;
}

bool UProgressAnimation::step ()
{
	phase += rising ? kStep : -kStep;
	// Held at the ends so that the phase never leaves 0..1. From 0 the 33rd step gives about 0.99
	// and the 34th passes 1 and turns, so one sweep takes 34 ticks of 40 ms, about 1.4 s.
	if (phase >= 1)
	{
		phase = 1;
		rising = false;
	}
	else if (phase <= 0)
	{
		phase = 0;
		rising = true;
	}
	redrawTarget (true);
	return true;
}

void UProgressAnimation::draw (UDrawPort& port, const URect& rect)
{
	if (UScheme* scheme = UScheme::getDefault ())
		scheme->drawProgress (port, rect, true, nullptr, phase);
}

//------------------------------------------------------------------------
// UCustomProgressBar
//------------------------------------------------------------------------
UCustomProgressBar::UCustomProgressBar () = default;

UCustomProgressBar::UCustomProgressBar (const URect& size, uint32 style) : UCustomProgressBar (size, nullptr, style)
{
}

UCustomProgressBar::UCustomProgressBar (const URect& size, UValue* value, uint32 style)
: UControl (size, nullptr, value, style)
{
	if (!value)
	{
		auto own = adoptPtr (new UProgressIntValue);
		setValue (own.get ());
	}
	// Virtual calls made while the base class is being constructed do not reach this class, so the
	// border inset has to be applied here.
	updateClientRect ();
	followAnimatedStyle ();
}

UCustomProgressBar::UCustomProgressBar (const UCustomProgressBar& other) : UControl (other)
{
	// The animation pointer is not copied and starts as null, so a copy with the animated style
	// makes an animation bound to itself and not to the source bar.
	followAnimatedStyle ();
}

UCustomProgressBar::~UCustomProgressBar ()
{
	if (animation)
	{
		// Stopped before the reference is dropped, because the animation only borrows this bar and
		// must not tick for it once it is gone.
		animation->stop ();
		animation->release ();
		animation = nullptr;
	}
}

void UCustomProgressBar::followAnimatedStyle ()
{
	if ((style & kAnimated) != 0)
	{
		if (!animation)
			animation = new UProgressAnimation (this);
		// An animation already running is left alone, so setting the same style again does not
		// make the block jump back to its start.
		if (!animation->isRunning ())
		{
			animation->stop ();
			animation->start ();
		}
	}
	else if (animation)
	{
		animation->stop ();
		animation->release ();
		animation = nullptr;
	}
}

void UCustomProgressBar::setStyle (uint32 newStyle)
{
	// The style is stored first because both the client area and the animation are worked out from
	// it.
	UControl::setStyle (newStyle);
	updateClientRect ();
	followAnimatedStyle ();
	invalidate ();
}

float UCustomProgressBar::shownFraction ()
{
	// An empty range has no meaningful share, and a disabled value is shown the same way. Callers
	// test for a negative result, as 0 is a real share.
	if (value->getMin () == value->getMax () || !value->isEnabled ())
		return -1;
	return value->getNormalized ();
}

void UCustomProgressBar::getProgressText (String& text)
{
	text.assign (u"");
	const float fraction = shownFraction ();
	if (animation || fraction < 0 || (style & kNoDigits) != 0)
		return;
	char buffer[32];
	// Cut off and not rounded, so a share of 0.996 shows 99 % and 100 % is kept for finished work.
	std::snprintf (buffer, sizeof (buffer), "%d %%", int (std::trunc (fraction * 100.0f)));
	text.assign (buffer);
}

void UCustomProgressBar::draw (const URect& area)
{
	UDrawPort port (this);
	const URect rect (0, 0, client.getWidth (), client.getHeight ());
	if (animation)
	{
		animation->draw (port, rect);
		return;
	}
	UScheme* scheme = progressBarSchemeOf (*this);
	if (!scheme)
		return;
	const float fraction = shownFraction ();
	String text;
	getProgressText (text);
	// The scheme gets a null pointer when there is no text to draw. Otherwise it reads from the
	// local string, which lives until the call returns.
	scheme->drawProgress (port, rect, false, text.isEmpty () ? nullptr : text.text16 (), fraction);
}

bool UCustomProgressBar::drawFrame (URect& area)
{
	if ((style & kBorder) == 0)
		return true;
	UScheme* scheme = progressBarSchemeOf (*this);
	if (!scheme)
		return true;
	UDrawPort port (this);
	port.activate ();
	// Widening the client area undoes its inset: a control of 100 x 20 has a client area from 2,2
	// to 98,18, and the frame is drawn around the full 100 x 20.
	URect rect (client);
	rect.inset (-kProgressBarInset, -kProgressBarInset);
	scheme->drawEditFrame (port, rect);
	return true;
}

void UCustomProgressBar::updateClientRect ()
{
	client = URect (0, 0, frame.getWidth (), frame.getHeight ());
	if ((style & kBorder) != 0)
		client.inset (kProgressBarInset, kProgressBarInset);
}

//------------------------------------------------------------------------
// UPlatformProgressBar
//------------------------------------------------------------------------
UPlatformProgressBar::UPlatformProgressBar () = default;

UPlatformProgressBar::UPlatformProgressBar (const URect& size, uint32 style)
: UPlatformProgressBar (size, nullptr, style)
{
}

UPlatformProgressBar::UPlatformProgressBar (const URect& size, UValue* value, uint32 style)
: UPlatformControl (size, nullptr, value, style)
{
	if (!value)
	{
		auto own = adoptPtr (new UProgressIntValue);
		setValue (own.get ());
	}
	followAnimatedStyle ();
}

UPlatformProgressBar::UPlatformProgressBar (const UPlatformProgressBar& other) : UPlatformControl (other)
{
	followAnimatedStyle ();
}

UPlatformProgressBar::~UPlatformProgressBar ()
{
	if (timer)
	{
		// Stopped here because the timer sends its messages to this control.
		timer->stop ();
		timer = nullptr;
	}
}

void UPlatformProgressBar::followAnimatedStyle ()
{
	if ((style & UCustomProgressBar::kAnimated) != 0)
	{
		if (!timer)
			timer = new UTimer (this, 0, kTimerInterval);
	}
	else if (timer)
	{
		timer->stop ();
		timer = nullptr;
	}
}

void UPlatformProgressBar::setStyle (uint32 newStyle)
{
	// The timer follows the stored style, so the base call has to come first. The widget may not
	// exist yet, hence the check before it is refreshed.
	UPlatformControl::setStyle (newStyle);
	followAnimatedStyle ();
	if (widget)
		widget->updateValue (value);
}

void UPlatformProgressBar::updateFrom (CmObject* sender, int32 message)
{
	// The animation shows no share: the value's changes wait for the timer.
	// Its other messages (its end above all) are followed as always.
	if (sender == value && timer && message == 1)
		return;
	UPlatformControl::updateFrom (sender, message);
}

int32 UPlatformProgressBar::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Timer"))
	{
		// Refreshed even when the value has not changed, since this call is what moves the
		// widget's animation on. Returning 1 ends the handling, so the base class does not see the
		// message.
		if (widget)
			widget->updateValue (value);
		return 1;
	}
	return UPlatformControl::handleMessage (message);
}
