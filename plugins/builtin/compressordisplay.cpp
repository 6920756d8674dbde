/*
 * Draws a compressor's curve as a filled shape with two corner points and lets the mouse drag its
 * threshold and ratio. Both values are looked up in the constructor and the display registers as
 * their dependent, so a change reported by either dirties the curve layer and asks for a redraw.
 * The threshold's formatted end points give the range from which the grid lines are built. Drawing
 * and dragging read the values afresh in normalized form, and `bound` guards the code that uses
 * both pointers without a null check.
 */
#include "plugins/builtin/equipmentdisplay.h"

#include "devices/ports/pdevicenode.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

DEFINE_ABSTRACT_FCLASS (CompressorDisplay, &EquipmentDisplayBase::metaClass, 0);

namespace
{
UColor compressorColor (const char8* name, uint32 fallback)
{
	return USkinColor (name, UColor (fallback));
}

// A whole number at the start of a value's text (leading non-digits skipped).
int32 scanLeadingInt (const String& text)
{
	std::string s = text.text8 () ? text.text8 () : "";
	size_t i = 0;
	// A sign counts only when a digit follows it: "-12 dB" gives -12, "- 12" gives 12, and text
	// without digits gives 0.
	while (i < s.size () && !(std::isdigit ((unsigned char)s[i]) || ((s[i] == '-' || s[i] == '+') && i + 1 < s.size () && std::isdigit ((unsigned char)s[i + 1]))))
		i++;
	return i < s.size () ? int32 (std::strtol (s.c_str () + i, nullptr, 10)) : 0;
}

float scanLeadingFloat (const String& text)
{
	std::string s = text.text8 () ? text.text8 () : "";
	size_t i = 0;
	// Unlike the integer scan, a bare '-' or '.' also stops the search; strtof then gives 0 if no
	// number starts there.
	while (i < s.size () && !(std::isdigit ((unsigned char)s[i]) || s[i] == '-' || s[i] == '.'))
		i++;
	return i < s.size () ? std::strtof (s.c_str () + i, nullptr) : 0.0f;
}
} // namespace

CompressorDisplay::CompressorDisplay (const URect& frame, PDeviceNode* device) : EquipmentDisplayBase (frame, device)
{
	bound = bindValues ();
	// The range has to be read before the grid is built, because the line positions are fractions
	// of linearMin. With a minimum of -60 the six steps give -60, -50, -40, -30, -20 and -10.
	readThresholdRange ();
	setMargins (URect (kMargin, kMargin, kMargin, kMargin));
	setScaleColorNames ("CompressorLineColor", "CompressorLineColor");
	const float steps[] = {1.0f, 0.8333333f, 0.6666667f, 0.5f, 0.33333334f, 0.16666667f};
	for (float k : steps)
		addVerticalLine (int32 (linearMin * k), 1);
	addVerticalLine (int32 (linearMax), 1);
	for (float k : steps)
		addHorizontalLine (int32 (linearMin * k), 1);
	addHorizontalLine (int32 (linearMax), 1);
}

CompressorDisplay::CompressorDisplay (const CompressorDisplay& other)
: EquipmentDisplayBase (other), threshold (other.threshold), ratio (other.ratio), bound (other.bound)
{
	// The copied pointers need references and registrations of their own, because each display's
	// destructor gives back one of each.
	for (UValue* value : {threshold, ratio})
		if (value)
		{
			value->addRef ();
			value->addDependent (this);
		}
}

CompressorDisplay::~CompressorDisplay ()
{
	for (UValue* value : {threshold, ratio})
		if (value)
		{
			value->removeDependent (this);
			value->release ();
		}
}

bool CompressorDisplay::bindValues ()
{
	if (!device)
		return false;
	threshold = device->getValueByPath ("Comp:Threshold");
	ratio = device->getValueByPath ("Comp:Ratio");
	// A value that was found is held even if the other is missing; the destructor checks each
	// pointer separately. Only a complete pair counts as bound.
	for (UValue* value : {threshold, ratio})
		if (value)
		{
			value->addRef ();
			value->addDependent (this);
		}
	return threshold && ratio;
}

void CompressorDisplay::readThresholdRange ()
{
	if (!bound)
		return;
	String text;
	// The range is taken from the text the value shows at its two ends, so it is in display units
	// rather than normalized ones. An unbound display keeps the range it already had.
	threshold->formatNormalized (0, text);
	linearMin = float (scanLeadingInt (text));
	threshold->formatNormalized (1, text);
	linearMax = float (scanLeadingInt (text));
}

void CompressorDisplay::updateFrom (CmObject* sender, int32 message)
{
	if (message == 1 && sender && (sender == threshold || sender == ratio))
	{
		markDirty (kCurveDirty);
		invalidate ();
		return;
	}
	EquipmentDisplayBase::updateFrom (sender, message);
}

void CompressorDisplay::shapePoints (double& p1x, double& p1y, double& p2x, double& p2y) const
{
	const double t = bound ? threshold->getNormalized () : 0;
	const double r = bound ? ratio->getNormalized () : 0;
	const int32 w = plotWidth ();
	const int32 h = plotHeight ();
	// p1 lies on the diagonal from bottom left to top right, and p2 on the right edge between the
	// top (ratio 0) and 95 % of p1's depth (ratio 1). For a 200 x 100 plot with both values at
	// 0.5, p1 is (100, 50), knee is 47 and p2 is (200, 23.5).
	const int32 knee = int32 (0.95 * h * (1 - t));
	p1x = w * t;
	p1y = h * (1 - t);
	p2x = w;
	p2y = r * knee;
}

bool CompressorDisplay::drawScaleLayer (UDrawPort& port)
{
	port.activate ();
	if (!hasMargins ())
		return false;
	takeLabelFont (port, true, compressorColor ("CompressorFontColor", 0xFFB8C4B8), plotWidth () >= 600);
	drawVerticalLabels (port, true);
	drawHorizontalLabels (port, true);
	return true;
}

bool CompressorDisplay::drawCurveLayer (UDrawPort& port)
{
	if (!bound)
		return true;
	const int32 w = plotWidth ();
	const int32 h = plotHeight ();
	if (isNarrow ())
	{
		port.setBrush (UBrush (compressorColor ("CompressorBackColor", 0xFF15181C)));
		port.fillRoundRect (URect (0, 0, w, h), 8);
	}
	UBitmap* handle = UIWizard::findCurrentBitmap ("bmCompHandleSmall");
	// Without the handle bitmap neither grid nor curve is drawn, even when the mouse is elsewhere
	// and no handle would show.
	if (!handle)
		return true;
	drawVerticalLines (port, true);
	drawHorizontalLines (port, true);
	const float t = threshold->getNormalized ();
	const float r = ratio->getNormalized ();
	UColor fill = compressorColor ("CompressorFillColor", 0xFF3FA34D);
	// Alpha has 16 bits here. The fill grows from 20 % opaque at ratio 0 to 70 % at ratio 1, and
	// vanishes when the threshold is at its maximum.
	fill.alpha = t < 1 ? uint16 ((r * 0.5 + 0.2) * 65535) : 0;
	port.setBrush (UBrush (fill));
	double p1x, p1y, p2x, p2y;
	shapePoints (p1x, p1y, p2x, p2y);
	UPolygon shape;
	shape.setStart (0, h);
	shape.addPoint (p1x, p1y);
	shape.addPoint (p2x, p2y);
	shape.addPoint (w, h);
	port.fillPolygon (shape);
	UColor line = compressorColor ("CompressorLineColor", 0xFF8FD19A);
	// The handles appear only under the mouse; otherwise the guides are dimmed to about 30 %
	// opacity (0x4CCC of 0xFFFF).
	if (isMouseOver ())
	{
		port.drawBitmap (handle, UPoint (int32 (p1x) - 3, int32 (p1y) - 5), UBitmap::kNormal);
		port.drawBitmap (handle, UPoint (int32 (p2x) - 5, int32 (p2y) - 3), UBitmap::kNormal);
	}
	else
		line.alpha = 0x4CCC;
	port.setPen (UPen (line));
	drawGuides (port, t, int32 (p2y));
	if (interactive && isLarge ())
	{
		// Counts down from the top of the range and rounds downwards: over -60 to 0, a normalized
		// threshold of 0.755 gives -14.7 and so -15.
		const int32 dB = int32 (std::floor ((linearMax - linearMin) * -(1 - t)));
		URect box;
		if (infoRect (xOfValue (dB, true), yOfValue (dB, true), box))
		{
			takeLabelFont (port, true, compressorColor ("CompressorInfoColor", 0xFFFFFFFF), true);
			drawInfo (port, box, dB);
		}
	}
	if (hasMargins ())
	{
		port.setPen (UPen (compressorColor ("CompressorFrameColor", 0xFF3A4048)));
		port.frameRect (URect (0, 0, w, h));
	}
	return true;
}

void CompressorDisplay::drawGuides (UDrawPort& port, float t, int32 endY)
{
	const int32 w = plotWidth ();
	const int32 h = plotHeight ();
	const int32 yKnee = int32 (h * (1 - t));
	// A horizontal guide at 0 would coincide with the plot's top edge, so it is left out, here and
	// for endY below.
	if (yKnee > 0)
	{
		port.moveTo (UPoint (0, yKnee));
		port.lineTo (UPoint (w, yKnee));
	}
	const int32 xKnee = int32 (w * t);
	port.moveTo (UPoint (xKnee, 0));
	port.lineTo (UPoint (xKnee, h));
	if (endY > 0)
	{
		port.moveTo (UPoint (0, endY));
		port.lineTo (UPoint (w, endY));
	}
}

bool CompressorDisplay::infoRect (int32 x, int32 y, URect& rect) const
{
	UBitmap* info = UIWizard::findCurrentBitmap ("bmCompInfoBackground");
	if (!info)
		return false;
	rect = URect (0, 0, info->getWidth (), info->getHeight ());
	rect.moveTo (UPoint (x - info->getWidth () / 2 + 1, y - 22));
	// Near an edge the box is pushed back into the plot, so it may no longer be centred over the
	// point.
	rect.moveInside (URect (0, 0, plotWidth (), plotHeight ()));
	return true;
}

void CompressorDisplay::drawInfo (UDrawPort& port, const URect& rect, int32 dB)
{
	if (UBitmap* info = UIWizard::findCurrentBitmap ("bmCompInfoBackground"))
		port.drawBitmapRect (info, URect (0, 0, info->getWidth (), info->getHeight ()), rect, UBitmap::kNormal);
	char8 text[64];
	std::snprintf (text, sizeof (text), "  %.1d dB", int (dB));
	const URect left (rect.left, rect.top, rect.left + rect.getWidth () / 2, rect.bottom);
	port.drawString (String (text).text16 (), left, 0, 0);
	String ratioText;
	ratio->toString (ratioText);
	std::snprintf (text, sizeof (text), "1 : %.1f", double (scanLeadingFloat (ratioText)));
	port.drawString (String (text).text16 (), URect (left.right, rect.top, rect.right, rect.bottom), 0, 0);
}

bool CompressorDisplay::onMouseDown (const UPoint& where)
{
	if (!bound)
		return false;
	if (hasPopupTemplate ())
		return openPopup (deviceController (), false);
	// The loop below runs until the button is released and handles other events meanwhile, so the
	// display holds a reference to itself.
	auto keep = sharePtr (this);
	setMouseOver (true);
	UController* ui = UController::instance ();
	IPlatformEventHandler* platform = getPlatformEventHandler ();
	Point previous;
	if (platform)
		platform->getMousePosition (previous);
	double sx = 0, sy = 0;
	bool first = true;
	bool vertical = false;
	bool shift = false;
	Point anchor;
	float startT = 0, startR = 0;
	while (getMouseButtons () & kLeftButton)
	{
		beginValueEdit (ratio);
		beginValueEdit (threshold);
		Point s, c;
		if (platform)
			platform->getMousePosition (s);
		const bool shiftNow = (currentModifiers () & kShiftModifier) != 0;
		c = s;
		// Smoothed movement decides the axis, so one stray pixel doesn't flip it. A tie, as at the
		// start with no movement, counts as horizontal and edits the threshold.
		sx = 0.9 * sx + 0.1 * std::abs (c.x - previous.x);
		sy = 0.9 * sy + 0.1 * std::abs (c.y - previous.y);
		previous = c;
		const bool verticalNow = sy > sx;
		// Changing axis or step size starts again from the present position and values; with the
		// old anchor the value would jump. For example, 30 pixels add 0.1, but only 0.01 with
		// shift.
		if (first || shiftNow != shift || verticalNow != vertical)
		{
			anchor = s;
			startT = threshold->getNormalized ();
			startR = ratio->getNormalized ();
		}
		first = false;
		shift = shiftNow;
		vertical = verticalNow;
		const float step = shift ? 1.0f / 3000 : 1.0f / 300;
		// Screen y grows downwards, so dragging down raises the ratio and lowers p2 with the
		// mouse.
		if (vertical)
			ratio->setNormalizedAndNotify (startR + step * float (s.y - anchor.y), true);
		else
			threshold->setNormalizedAndNotify (startT + step * float (s.x - anchor.x), true);
		invalidate ();
		if (!ui || !ui->trackStep ())
			break;
	}
	endValueEdit (ratio);
	endValueEdit (threshold);
	setMouseOver (false);
	markDirty (kCurveDirty);
	invalidate ();
	return true;
}
