/*
 * Draws a device's input filter as a curve over a frequency and level grid, and turns mouse
 * presses into changes of its gain, cut frequencies and switches. The constructor ties the view to
 * six device values; a change to one of them reaches updateFrom, which marks the curve layer for
 * repainting. The hover and pending zones are static and so shared by all displays: a small
 * display uses the pending one to hand its press to the display in the popup it opens.
 */
#include "plugins/builtin/equipmentdisplay.h"

#include "devices/ports/pdevicenode.h"
#include "platform/graphics/igraphics.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uphysicaldrawdevice.h"
#include "ui/graphics/upen.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

#include <algorithm>

int32 InputFilterDisplay::hoverZone = -1;
int32 InputFilterDisplay::pendingZone = -1;

DEFINE_ABSTRACT_FCLASS (InputFilterDisplay, &EquipmentDisplayBase::metaClass, 0);

namespace
{
// The order must match FilterValue, since values[i] is filled from path i and later read as
// values[kGain] and so on.
constexpr const char8* kFilterPaths[6] = {"inputGain", "inputPhase", "lowCutOn", "lowCutFreq", "highCutOn", "highCutFreq"};
enum FilterValue
{
	kGain,
	kPhase,
	kLowOn,
	kLowFreq,
	kHighOn,
	kHighFreq
};

UColor filterColor (const char8* name, uint32 fallback)
{
	return USkinColor (name, UColor (fallback));
}

Graphics::Color toGraphicsColor (const UColor& c)
{
	return c.getARGB ();
}
} // namespace

InputFilterDisplay::InputFilterDisplay (const URect& frame, PDeviceNode* device) : EquipmentDisplayBase (frame, device)
{
	// bound stays true only when the device and all six values exist. The curve and mouse presses
	// stop early without it, so they can use the values unchecked.
	bound = device != nullptr;
	for (int32 i = 0; i < 6; i++)
	{
		values[i] = device ? device->getValueByPath (kFilterPaths[i]) : nullptr;
		if (values[i])
		{
			values[i]->addRef ();
			values[i]->addDependent (this);
		}
		else
			bound = false;
	}
	logMin = 20;
	logMax = 20000;
	// With this lower end, -20 lies at a quarter of a linear scale's height: (-20 + 33.333) /
	// 53.333 = 0.25. That is where shape() puts the level for gain 0; gain 0.5 falls on 0 and gain
	// 1 on 20.
	linearMin = -33.333f;
	linearMax = 20;
	setMargins (URect (kMargin, kMargin, kMargin, kMargin));
	setScaleColorNames ("InputFilterLineColor", "InputFilterLineColor");
	const WeightedLine vertical[] = {{20, 1}, {50, 1}, {100, 0}, {200, 1}, {500, 1}, {1000, 0}, {2000, 1}, {5000, 1}, {10000, 0}, {20000, 1}};
	for (const auto& l : vertical)
		addVerticalLine (l.value, l.weight);
	const WeightedLine horizontal[] = {{-20, 0}, {-15, 1}, {-10, 0}, {-5, 1}, {0, 0}, {5, 1}, {10, 0}, {15, 1}, {20, 0}};
	for (const auto& l : horizontal)
		addHorizontalLine (l.value, l.weight);
}

InputFilterDisplay::InputFilterDisplay (const InputFilterDisplay& other) : EquipmentDisplayBase (other), bound (other.bound)
{
	for (int32 i = 0; i < 6; i++)
		if ((values[i] = other.values[i]))
		{
			// The copy shares the value objects, so it needs its own reference and its own
			// dependency on each.
			values[i]->addRef ();
			values[i]->addDependent (this);
		}
}

InputFilterDisplay::~InputFilterDisplay ()
{
	for (UValue*& value : values)
		if (value)
		{
			value->removeDependent (this);
			value->release ();
			value = nullptr;
		}
}

void InputFilterDisplay::updateFrom (CmObject* sender, int32 message)
{
	// The sender test also keeps a null sender from matching a slot left null for a missing value.
	if (message == 1 && sender && std::find (std::begin (values), std::end (values), sender) != std::end (values))
	{
		markDirty (kCurveDirty);
		invalidate ();
		return;
	}
	EquipmentDisplayBase::updateFrom (sender, message);
}

// Action 0 switches off, 1 switches on and 2 toggles. For 0 and 1 the result tells whether the
// state had to change; a toggle returns the earlier state. The gain zone has no switch and gives
// false.
bool InputFilterDisplay::setFilterOn (int32 zone, int32 action)
{
	UValue* on = zone == kLowCutZone ? values[kLowOn] : zone == kHighCutZone ? values[kHighOn] : nullptr;
	if (!on)
		return false;
	const bool wasOn = on->getNormalized () == 1.0f;
	if (action == 2)
	{
		on->setNormalized (wasOn ? 0.0f : 1.0f);
		return wasOn;
	}
	on->setNormalized (action == 1 ? 1.0f : 0.0f);
	return action == 1 ? !wasOn : wasOn;
}

int32 InputFilterDisplay::zoneAt (int32 x) const
{
	if (currentModifiers () & kOptionModifier)
		return kGainZone;
	return x < plotWidth () / 2 ? kLowCutZone : kHighCutZone;
}

// Pass 0 asks whether a filter is switched on, for the filled curve; pass 1 asks whether the mouse
// is over its half, for the roll-over outline. With Option held zoneAt returns the gain zone, so
// pass 1 shows neither filter.
bool InputFilterDisplay::isZoneShown (int32 pass, int32 filter) const
{
	if (pass == 0)
	{
		UValue* on = filter == kLowCutZone ? values[kLowOn] : values[kHighOn];
		return on && on->getIntValue () != 0;
	}
	UPoint mouse;
	if (!getMousePosition (mouse))
		return false;
	return zoneAt (mouse.x) == filter;
}

// Turns the normalized gain, low cut and high cut into plot coordinates, y growing downward. For a
// plot of 480 x 200 with all three at 0.5, the level t is 75 and the bend s is 125; the low side
// gets a 60, d 90, k1 110, e 170, the high side b 420, f 390, k2 370, h 310. Width and height of a
// slope both scale with the gain, so its angle stays the same.
InputFilterDisplay::Shape InputFilterDisplay::shape () const
{
	const double w = plotWidth ();
	const double h = plotHeight ();
	const double g = bound ? values[kGain]->getNormalized () : 0;
	const double l = bound ? values[kLowFreq]->getNormalized () : 0;
	const double c = bound ? values[kHighFreq]->getNormalized () : 1;
	Shape s {};
	s.t = int32 (h * (1 - (0.75 * g + 0.25)));
	s.s = int32 (h * (1 - 0.75 * g));
	s.a = int32 (l * w / 4);
	s.d = int32 (l * w / 4 + g * w / 8);
	s.k1 = int32 (w / 24 + l * w / 4 + g * w / 8);
	s.e = int32 (s.k1 + w / 8);
	s.b = int32 (w - (1 - c) * w / 4);
	s.f = int32 (w - (1 - c) * w / 4 - g * w / 8);
	s.k2 = int32 (s.f - w / 24);
	s.h = int32 (s.k2 - w / 8);
	return s;
}

// Builds one closed path that follows the level line and, for each filter shown, runs down to the
// plot's bottom and back along the slope. The fill therefore covers what a filter cuts away; with
// both filters off the figure is flat and has no area.
void InputFilterDisplay::fillShape (UDrawPort& port, int32 pass, const UColor& color, bool outline)
{
	auto* physical = FCast<UPhysicalDrawDevice> (port.getDevice ());
	Graphics::IDrawDevice* backEnd = physical ? physical->getBackEnd () : nullptr;
	if (!backEnd)
		return;
	auto path = IPtr<Graphics::IGraphicsPath>::adopt (createGraphicsPath ());
	if (!path)
		return;
	auto accessor = IPtr<Graphics::IGraphicsPathAccessor>::adopt (path->createAccessor ());
	if (!accessor)
		return;
	const Shape s = shape ();
	const double w = plotWidth ();
	const double h = plotHeight ();
	using P = Graphics::PointD;
	const bool optionGain = pass == 1 && (currentModifiers () & kOptionModifier);
	accessor->moveTo (P {0, double (s.t)});
	if (!optionGain && isZoneShown (pass, kLowCutZone))
	{
		accessor->lineTo (P {0, h});
		accessor->lineTo (P {double (s.a), h});
		accessor->lineTo (P {double (s.d), double (s.s)});
		accessor->curveTo (P {double (s.k1), double (s.t)}, P {double (s.k1), double (s.t)}, P {double (s.e), double (s.t)});
	}
	else
		accessor->lineTo (P {0, double (s.t)});
	if (!optionGain && isZoneShown (pass, kHighCutZone))
	{
		accessor->lineTo (P {double (s.h), double (s.t)});
		accessor->curveTo (P {double (s.k2), double (s.t)}, P {double (s.k2), double (s.t)}, P {double (s.f), double (s.s)});
		accessor->lineTo (P {double (s.b), h});
		accessor->lineTo (P {w, h});
	}
	else
		accessor->lineTo (P {w, double (s.t)});
	accessor->lineTo (P {w, double (s.t)});
	accessor->closeFigure (1);
	UPoint origin (0, 0);
	// The path is in plot coordinates but is drawn past the port, so the port's offset is passed
	// along as a translation.
	port.mapPoint (origin);
	const Graphics::TransformMatrix move {1, 0, 0, 1, double (origin.x), double (origin.y)};
	backEnd->saveState ();
	backEnd->setAntialias (1);
	if (outline)
	{
		backEnd->setStrokeColor (toGraphicsColor (color));
		backEnd->setLineWidth (1);
		backEnd->drawPath (path.get (), Graphics::kDrawFrame, &move);
	}
	else
	{
		backEnd->setFillColor (toGraphicsColor (color));
		backEnd->drawPath (path.get (), Graphics::kDrawFill, &move);
	}
	backEnd->restoreState ();
}

bool InputFilterDisplay::drawScaleLayer (UDrawPort& port)
{
	port.activate ();
	if (!hasMargins ())
		return false;
	takeLabelFont (port, false, filterColor ("InputFilterFontColor", 0xFFB8C4B8), plotWidth () >= 600);
	drawVerticalLabels (port, false);
	drawHorizontalLabels (port, true);
	return true;
}

bool InputFilterDisplay::drawCurveLayer (UDrawPort& port)
{
	if (!bound)
		return true;
	const int32 w = plotWidth ();
	const int32 h = plotHeight ();
	if (isNarrow ())
	{
		port.setBrush (UBrush (filterColor ("InputFilterBackColor", 0xFF15181C)));
		port.fillRoundRect (URect (0, 0, w, h), 8);
	}
	drawVerticalLines (port, false);
	drawHorizontalLines (port, true);
	const UColor fill = filterColor ("InputFilterFillColor", 0xB03FA34D);
	fillShape (port, 0, fill, false);
	// The gain's level line across the plot, over the cut-away slopes.
	UColor level (fill);
	level.alpha = 0xFFFF;
	port.setPen (UPen (level));
	const int32 t = shape ().t;
	port.moveTo (UPoint (0, t));
	port.lineTo (UPoint (w, t));
	if (hasPopupTemplate () && isMouseOver ())
		fillShape (port, 1, filterColor ("InputFilterOffRollColor", 0xFFFFFFFF), true);
	if (isMouseOver ())
	{
		UBitmap* handle = UIWizard::findCurrentBitmap ("bmInputFilterHandleSmall");
		if (!handle)
			return false;
		const Shape s = shape ();
		port.drawBitmap (handle, UPoint ((s.k1 + s.e) / 2 - 4, s.t - 4), UBitmap::kNormal);
		port.drawBitmap (handle, UPoint ((s.k2 + s.h) / 2 - 4, s.t - 4), UBitmap::kNormal);
	}
	if (hasMargins ())
	{
		port.setPen (UPen (filterColor ("InputFilterFrameColor", 0xFF3A4048)));
		port.frameRect (URect (0, 0, w, h));
	}
	return true;
}

bool InputFilterDisplay::onMouseMove (const UPoint& where)
{
	UPoint mouse;
	const int32 zone = zoneAt (getMousePosition (mouse) ? mouse.x : where.x);
	if (zone != hoverZone)
	{
		hoverZone = zone;
		markDirty (kCurveDirty);
		invalidate ();
	}
	return EquipmentDisplayBase::onMouseMove (where);
}

bool InputFilterDisplay::onMouseDown (const UPoint& where)
{
	if (!bound || (getMouseButtons () & kLeftButton) == 0)
		return false;
	// Tracking and the popup run nested event handling that may drop other references, so this one
	// keeps the display alive until the method returns.
	auto keep = sharePtr (this);
	UController* ui = UController::instance ();
	const int32 x = where.x; // local coordinates are the plot's
	int32 zone = (currentModifiers () & kOptionModifier) ? kGainZone : x < plotWidth () / 2 ? kLowCutZone : kHighCutZone;
	if (hasPopupTemplate ())
	{
		setFilterOn (zone, 2);
		const uint32 pressTime = UController::getTickCount ();
		Point press;
		if (IPlatformEventHandler* platform = getPlatformEventHandler ())
			platform->getMousePosition (press);
		while (getMouseButtons () & kLeftButton)
		{
			if (isHoldOrDrag (pressTime, UPoint (press.x, press.y)))
			{
				// The first toggle may have switched the filter off; a held press means editing,
				// so the filter goes on whatever the toggle did.
				setFilterOn (zone, 1);
				pendingZone = zone;
				// The press has been held: the popup's display takes it
				// at once (asked anew, it would wait for a second hold).
				openPopupForPress (deviceController (), false, pressTime, UPoint (press.x, press.y));
				pendingZone = -1;
				break;
			}
			if (!ui || !ui->trackStep ())
				break;
		}
		return true;
	}
	// In the popup's display the mouse may be over the other half, so the zone chosen in the small
	// display wins.
	if (pendingZone != -1)
		zone = pendingZone;
	UValue* value = zone == kLowCutZone ? values[kLowFreq] : zone == kHighCutZone ? values[kHighFreq] : zone == kGainZone ? values[kGain] : nullptr;
	if (!value)
		return true;
	beginValueEdit (value);
	float start = value->getNormalized ();
	UPoint anchor (where);
	bool shift = (currentModifiers () & kShiftModifier) != 0;
	while (getMouseButtons () & kLeftButton)
	{
		UPoint p;
		if (!getMousePosition (p))
			break;
		const bool shiftNow = (currentModifiers () & kShiftModifier) != 0;
		// Pressing or releasing Shift restarts the drag from the current point and value.
		// Otherwise 20 pixels at 0.005, a change of 0.1, would suddenly count as only 0.01.
		if (shiftNow != shift)
		{
			shift = shiftNow;
			anchor = p;
			start = value->getNormalized ();
		}
		const float step = shift ? 0.0005f : 0.005f;
		float next = zone == kGainZone ? start + step * float (anchor.y - p.y) : start + step * float (p.x - anchor.x);
		next = std::clamp (next, 0.0f, 1.0f);
		// A cut frequency at its outer end, 0 for the low cut and 1 for the high cut, switches
		// that filter off; any other position switches it on. The clamp yields exactly 0 or 1, so
		// the plain comparison holds.
		if (zone == kLowCutZone)
			setFilterOn (zone, next != 0 ? 1 : 0);
		else if (zone == kHighCutZone)
			setFilterOn (zone, next != 1 ? 1 : 0);
		value->setNormalizedAndNotify (next, true);
		if (!ui || !ui->trackStep ())
			break;
	}
	endValueEdit (value);
	return true;
}
