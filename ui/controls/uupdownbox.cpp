#include "ui/controls/uupdownbox.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_FCLASS (UUpDownBox, &UControl::metaClass, 1);

UUpDownBox::UUpDownBox () : arrowColor (0), background (1) {}

UUpDownBox::UUpDownBox (const URect& rect, uint32 boxStyle, UValue* v, const char16* title)
: UControl (rect, title, v, boxStyle), arrowColor (0), background (1)
{
	updateClientRect ();
	if (style & kLed)
		if (UScheme* scheme = getScheme ())
			scheme->getNamedColorOr ("datafieldledgadget", 0, arrowColor);
}

UUpDownBox::UUpDownBox (const UUpDownBox& other)
: UControl (other), arrowColor (other.arrowColor), background (other.background)
{
}

void UUpDownBox::decrement ()
{
	value->decrement ();
}

void UUpDownBox::increment ()
{
	value->increment ();
}

void UUpDownBox::getHalves (URect& up, URect& down) const
{
	const int32 w = client.getWidth (), h = client.getHeight ();
	if (style & kUpDown)
	{
		up = URect (0, 0, w, h / 2);
		down = URect (0, h / 2, w, h);
	}
	else
	{
		up = URect (w / 2, 0, w, h);
		down = URect (0, 0, w / 2, h);
	}
}

int32 UUpDownBox::getArrowSize () const
{
	if (!isTwoArrow ())
		return std::min (client.getWidth () / 5, client.getHeight () / 5);
	URect up, down;
	getHalves (up, down);
	const URect& a = (style & kUpDown) ? up : down;
	const int32 least = (style & kLed) ? 2 : 1;
	return std::min (std::max (least, a.getWidth () / 3), std::max (least, a.getHeight () / 3));
}

bool UUpDownBox::redrawRect (const URect& area)
{
	if (style & kTransparent)
		return true;
	return UControl::redrawRect (area);
}

//--- Drawing ------------------------------------------------------------------

void UUpDownBox::drawArrow (UDrawPort& port, uint32 direction, int32 s, int32 x, int32 y)
{
	UPolygon triangle;
	switch (direction)
	{
		case kUp:
			triangle.setStart (x + s, y);
			triangle.addPoint (x + 2 * s, y + s);
			triangle.addPoint (x, y + s);
			break;
		case kDown:
			triangle.setStart (x + s, y + s);
			triangle.addPoint (x + 2 * s, y);
			triangle.addPoint (x, y);
			break;
		case kLeft:
			triangle.setStart (x, y + s);
			triangle.addPoint (x + s, y);
			triangle.addPoint (x + s, y + 2 * s);
			break;
		default: // right
			triangle.setStart (x, y);
			triangle.addPoint (x + s, y + s);
			triangle.addPoint (x, y + 2 * s);
			break;
	}
	port.setPen (UPen (arrowColor));
	port.setBrush (UBrush (arrowColor));
	port.fillPolygon (triangle);
	port.framePolygon (triangle);
}

void UUpDownBox::draw (const URect& area)
{
	if (style & kTransparent)
		return;
	UDrawPort port (this);
	UScheme* scheme = getScheme ();
	const bool led = (style & kLed) != 0;
	auto arrowExtent = [] (uint32 direction, int32 s, int32& w, int32& h) {
		const bool vertical = direction == kUp || direction == kDown;
		w = vertical ? 2 * s : s;
		h = vertical ? s : 2 * s;
	};
	if (!isTwoArrow ())
	{
		const URect r (0, 0, client.getWidth (), client.getHeight ());
		if (scheme)
			port.setBrush (scheme->getBrush (led ? 38 : 0));
		port.drawRect (r);
		const bool pressed = value->getValue () != 0;
		if (!led && scheme)
			scheme->drawElement (port, r, pressed ? 10 : 9, nullptr);
		uint32 direction = 0;
		for (uint32 d : {uint32 (kUp), uint32 (kDown), uint32 (kLeft), uint32 (kRight)})
			if (style & d)
			{
				direction = d;
				break;
			}
		if (!direction)
			return;
		const int32 s = getArrowSize ();
		int32 w, h;
		arrowExtent (direction, s, w, h);
		int32 x = (r.getWidth () - w) / 2, y = (r.getHeight () - h) / 2;
		if (pressed)
			x += 1;
		else
			y -= 1;
		drawArrow (port, direction, s, x, y);
		return;
	}
	URect up, down;
	getHalves (up, down);
	const bool stacked = (style & kUpDown) != 0;
	const URect& a = stacked ? up : down;
	const URect& b = stacked ? down : up;
	for (const URect* half : {&a, &b})
	{
		if (led)
			port.setBrush (background);
		else if (scheme)
			port.setBrush (scheme->getBrush (0));
		port.drawRect (*half);
		if (!led && scheme)
			scheme->drawElement (port, *half, 9, nullptr);
	}
	const int32 s = getArrowSize ();
	const uint32 first = stacked ? kUp : kLeft, second = stacked ? kDown : kRight;
	int32 w, h;
	arrowExtent (first, s, w, h);
	for (int32 i = 0; i < 2; ++i)
	{
		const URect& half = i == 0 ? a : b;
		const uint32 direction = i == 0 ? first : second;
		int32 x = half.left + (half.getWidth () - w) / 2, y = half.top + (half.getHeight () - h) / 2;
		if (!led)
		{
			x -= 1;
			y -= 1;
		}
		else if (stacked)
			y = i == 0 ? half.top + 3 : half.bottom - 4 - h;
		else
			x = i == 0 ? half.left : half.right - 2 - w;
		drawArrow (port, direction, s, x, y);
	}
}

//--- Clicking -----------------------------------------------------------------

bool UUpDownBox::onMouseDown (const UPoint& where)
{
	auto keep = sharePtr (this);
	if (isTwoArrow ())
		trackTwo ();
	else
		trackSingle ();
	return true;
}

void UUpDownBox::trackSingle ()
{
	UController* controller = UController::instance ();
	if (!(style & kTransparent))
		if (UScheme* scheme = getScheme ())
		{
			UDrawPort port (this);
			scheme->drawElement (port, URect (0, 0, client.getWidth (), client.getHeight ()), 10, nullptr);
		}
	value->setValueAndNotify (value->getMax ());
	const uint32 start = UController::getTickCount ();
	uint32 nextPulse = start + 300;
	while (getMouseButtons () != 0 && controller && controller->trackStep ())
	{
		if ((style & kRepeat) && UController::ticksBetween (nextPulse, UController::getTickCount ()) >= 0)
		{
			value->setValueAndNotify (value->getMin ());
			value->setValueAndNotify (value->getMax ());
			nextPulse += 50;
		}
	}
	value->setValueAndNotify (value->getMin ());
}

void UUpDownBox::trackTwo ()
{
	UController* controller = UController::instance ();
	URect up, down;
	getHalves (up, down);
	bool first = true;
	uint32 nextStep = 0;
	do
	{
		UPoint mouse;
		const bool known = getMousePosition (mouse);
		const bool onUp = known && up.contains (mouse), onDown = known && down.contains (mouse);
		if (!(style & kTransparent) && (onUp || onDown) && !((style & kUpDown) && (style & kLed)))
			if (UScheme* scheme = getScheme ())
			{
				UDrawPort port (this);
				scheme->drawElement (port, onUp ? up : down, 10, nullptr);
			}
		const uint32 now = UController::getTickCount ();
		if (first || UController::ticksBetween (nextStep, now) >= 0)
		{
			if (onUp)
				increment ();
			else if (onDown)
				decrement ();
			nextStep = first ? now + 200 : nextStep + 50;
			first = false;
		}
		if (!controller || !controller->trackStep ())
			break;
	} while (getMouseButtons () != 0);
	if (!(style & kTransparent))
		invalidate ();
}
