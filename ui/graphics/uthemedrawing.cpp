/*
 * Translates requests for frames, tabs, tab panes and focus rings into ThemeElement records and
 * passes them to the theme interface of the port's back end. The element is filled first, then the
 * rectangle is converted to device coordinates and the interface looked up anew for the call. If
 * the port, a physical device, its back end or the interface is missing, nothing is drawn and no
 * error is reported. The native triangle takes the same way to the back end but draws a path from
 * the graphics factory. No state is kept here between calls.
 */
#include "ui/graphics/uthemedrawing.h"

#include "core/iptr.h"
#include "platform/graphics/ithemedrawing.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uphysicaldrawdevice.h"

using Graphics::ThemeElement;

namespace
{

/** The theme face of the port's back end (a reference), or null. */
IPtr<Graphics::IThemeDrawDevice> themeDeviceOf (UDrawPort* port)
{
	auto* physical = port ? FCast<UPhysicalDrawDevice> (port->getDevice ()) : nullptr;
	Graphics::IDrawDevice* backEnd = physical ? physical->getBackEnd () : nullptr;
	void* face = nullptr;
	// A successful query hands over a reference, which is why the result is adopted below and not
	// shared.
	if (!backEnd || backEnd->queryInterface (Graphics::IThemeDrawDevice::iid, &face) != kResultOk || !face)
		return nullptr;
	return IPtr<Graphics::IThemeDrawDevice>::adopt (static_cast<Graphics::IThemeDrawDevice*> (face));
}

// The port must not be null. With scale (2, 3) and offset (10, 20), the rectangle (1, 2, 31, 12)
// becomes x 12, y 26, width 60, height 30; the offset does not affect the size.
Graphics::RectD converted (UDrawPort* port, const URect& r)
{
	const UTransform2D& t = port->getTransform ();
	return {double (r.left) * t.scaleX + t.offsetX, double (r.top) * t.scaleY + t.offsetY,
	        double (r.right - r.left) * t.scaleX, double (r.bottom - r.top) * t.scaleY};
}

void draw (UDrawPort* port, const URect& rect, const ThemeElement& element)
{
	// The lookup also covers a null port, so converted runs only with a valid one.
	if (IPtr<Graphics::IThemeDrawDevice> device = themeDeviceOf (port))
		device->drawThemeElement (element, converted (port, rect));
}

// Fields that callers leave alone keep the defaults of ThemeElement; drawThemeFrame relies on this
// for the state of most of its types.
ThemeElement elementOf (int32 kind)
{
	ThemeElement element;
	element.element = kind;
	return element;
}

} // namespace

void drawThemeFrame (UDrawPort* port, const URect& rect, int32 frameType)
{
	ThemeElement e;
	switch (frameType)
	{
	// One element for three types: 0 gives kind 1 and state 1, 7 gives kind 0 and state 1, 8 gives
	// kind 1 and state 0.
	case 0:
	case 7:
	case 8:
		e = elementOf (ThemeElement::kFrame);
		e.kind = frameType == 7 ? 0 : 1;
		e.state = frameType == 8 ? 0 : 1;
		break;
	case 2:
	case 3:
		e = elementOf (ThemeElement::kGroupBox);
		break;
	case 4:
	case 5:
		e = elementOf (ThemeElement::kButton);
		e.kind = 8;
		e.value = frameType == 5 ? 1 : 0;
		break;
	case 11:
	case 12:
		e = elementOf (ThemeElement::kTabPane);
		e.direction = frameType == 12 ? 1 : 0;
		break;
	case 13:
	case 14:
	case 15:
	case 16:
		e = elementOf (ThemeElement::kTab);
		// Odd types are the front tabs and even ones those behind, while 15 and 16 turn the
		// direction: 16 is a tab behind with direction 1.
		e.style = frameType == 13 || frameType == 15 ? ThemeElement::kTabFront : ThemeElement::kTabNonFront;
		e.direction = frameType >= 15 ? 1 : 0;
		break;
	case 17:
		e = elementOf (ThemeElement::kSeparator);
		break;
	default:
		return;
	}
	draw (port, rect, e);
}

void drawThemeTabPane (UDrawPort* port, const URect& rect, bool tabsOnTop, bool active)
{
	ThemeElement e = elementOf (ThemeElement::kTabPane);
	e.version = 1;
	e.state = active ? 1 : 0;
	e.direction = tabsOnTop ? 0 : 1;
	draw (port, rect, e);
}

void drawThemeTab (UDrawPort* port, const URect& rect, bool tabsOnTop, int32 index, int32 selected, int32 count,
                   bool enabled)
{
	if (!port)
		return;
	// The caller's clip is put back at the end. Nothing returns in between, so it is also restored
	// when no theme device is found.
	URect savedClip;
	port->getClipRect (savedClip);
	port->setClipRect (URect (rect.left - 1, rect.top, rect.right, rect.bottom));

	ThemeElement e = elementOf (ThemeElement::kTab);
	e.version = 1;
	const bool front = index == selected;
	if (enabled)
		e.style = front ? ThemeElement::kTabFront : ThemeElement::kTabNonFront;
	else
		e.style = front ? ThemeElement::kTabFrontInactive : ThemeElement::kTabNonFrontInactive;
	e.direction = tabsOnTop ? 0 : 1;
	// Each border between neighbours gets one separator. The front tab brings both of its own, so
	// the tab after it brings none: with tab 1 of 3 selected, tab 0 has a leading one, tab 1 both
	// and tab 2 none.
	if (front)
		e.adornment = ThemeElement::kLeadingSeparator | ThemeElement::kTrailingSeparator;
	else if (index == selected + 1)
		e.adornment = 0;
	else
		e.adornment = ThemeElement::kLeadingSeparator;
	// Tested before the index, or the single tab of a row would count as the first. A count of 0
	// also ends here.
	if (count <= 1)
		e.position = ThemeElement::kOnly;
	else if (index == 0)
		e.position = ThemeElement::kFirst;
	else if (index >= count - 1)
		e.position = ThemeElement::kLast;
	else
		e.position = ThemeElement::kMiddle;
	draw (port, rect, e);

	port->setClipRect (savedClip);
}

void drawThemeFocusRect (UDrawPort* port, const URect& rect)
{
	if (!port)
		return;
	port->activate ();
	ThemeElement e = elementOf (ThemeElement::kFocusRect);
	e.focused = 1;
	// Converted here and not through draw, because the device coordinates still have to be rounded
	// before they are handed over.
	Graphics::RectD r = converted (port, rect);
	// The ring's rectangle passes through single precision.
	r = {double (float (r.left)), double (float (r.top)), double (float (r.width)), double (float (r.height))};
	if (IPtr<Graphics::IThemeDrawDevice> device = themeDeviceOf (port))
		device->drawThemeElement (e, r);
}

namespace {

// A plain pointer without a reference: callers must not release it.
Graphics::IDrawDevice* backEndOf (UDrawPort* port)
{
	auto* physical = port ? FCast<UPhysicalDrawDevice> (port->getDevice ()) : nullptr;
	return physical ? physical->getBackEnd () : nullptr;
}

} // namespace

bool hasNativeContext (UDrawPort* port)
{
	// Asks only for a back end, not for its theme interface, so true does not promise that theme
	// elements appear.
	return backEndOf (port) != nullptr;
}

void drawNativeTriangle (UDrawPort* port, const Graphics::PointD points[3], uint32 fillARGB, uint32 strokeARGB)
{
	Graphics::IDrawDevice* backEnd = backEndOf (port);
	// A null at any stage carries through to the accessor, so the single test below covers back
	// end, factory and path together.
	Graphics::IFactory* factory = backEnd ? getGraphicsFactory (true) : nullptr;
	IPtr<Graphics::IGraphicsPath> path =
	    IPtr<Graphics::IGraphicsPath>::adopt (factory ? factory->createGraphicsPath () : nullptr);
	auto accessor = IPtr<Graphics::IGraphicsPathAccessor>::adopt (path ? path->createAccessor () : nullptr);
	if (!accessor)
		return;
	accessor->moveTo (points[0]);
	accessor->lineTo (points[1]);
	accessor->lineTo (points[2]);
	accessor->closeFigure (1);
	// The reference to the accessor is dropped once the figure is complete, before the path goes
	// to the device.
	accessor = nullptr;
	// Smoothing, colours and line settings would otherwise stay set for later drawing, so no
	// return may be added before restoreState.
	backEnd->saveState ();
	backEnd->setAntialias (1);
	backEnd->setFillColor (fillARGB);
	backEnd->setStrokeColor (strokeARGB);
	backEnd->setLineStyle (Graphics::LineStyle ());
	backEnd->setLineWidth (1.0);
	backEnd->drawPath (path.get (), Graphics::kDrawFillAndFrame, nullptr);
	backEnd->restoreState ();
}

int32 getThemeMetric (int32 kind)
{
	// Kinds are not metric numbers: kind 10 gives metric 0, like every kind but 1.
	return Graphics::themeMetric (kind == 1 ? 10 : 0);
}
