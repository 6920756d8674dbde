/*
 * Draws an equalizer's response with its band handles, and optionally live spectra, and lets the
 * mouse move, switch on and switch off bands. The curve, band positions and ranges come from the
 * curve source, while edits go to the device's "bandN:..." values through a MouseEditHandler that
 * lives for one drag. A press picks a band, starts the handler and enters trackDrag, which feeds
 * mouse positions to onMouseMove until the buttons are released. Message 1 from the watched object
 * marks the curve layer dirty. When a popup is used, the static pendingBand carries the chosen
 * band to the display that receives the next press.
 */
#include "plugins/builtin/equipmentdisplay.h"

#include "core/fmessage.h"
#include "devices/ports/pdevicenode.h"
#include "plugins/builtin/kpxctrleq.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Shared by all equalizer displays; -1 means that no popup is being opened for a band.
int32 EqualizerDisplay::pendingBand = -1;

DEFINE_ABSTRACT_FCLASS (EqualizerDisplay, &EquipmentDisplayBase::metaClass, 0);

namespace
{
UColor eqColor (const char8* name, const char8* fallbackText)
{
	UColor fallback;
	UColor::parse (fallbackText, fallback);
	return USkinColor (name, fallback);
}

// drawCurveLayer picks these by index, so their order matters: 0 and 1 shade the background, 2 and
// 3 mark the selected band, 4 and 5 are handles without the mouse over the display, 6 and 7 with
// it. In each handle pair the second is for narrow plots.
constexpr const char8* kEqBitmaps[8] = {"bmEQGradientHighest", "bmEQGradientDecades", "bmEQRolloverHandle", "bmEQRolloverHandleSmall",
                                        "bmEQOffHandle",       "bmEQOffHandleSmall",  "bmEQHandle",         "bmEQHandleSmall"};
} // namespace

void EqualizerDisplay::drawHandle (UDrawPort& port, UBitmap* bitmap, const UPoint& at)
{
	if (!bitmap)
		return;
	const int32 w = bitmap->getWidth ();
	const int32 h = bitmap->getHeight ();
	// The right and bottom edges are built from the left and top ones so that odd sizes aren't cut
	// or stretched: 11 pixels at x = 50 run from 45 to 56.
	port.drawBitmapRect (bitmap, URect (0, 0, w, h), URect (at.x - w / 2, at.y - h / 2, at.x - w / 2 + w, at.y - h / 2 + h), UBitmap::kNormal);
}

bool EqualizerDisplay::bandLabelRect (int32 kind, const UPoint& at, URect& rect) const
{
	UBitmap* infoBack = UIWizard::findCurrentBitmap ("bmEQInfoBackground");
	UBitmap* numberBack = UIWizard::findCurrentBitmap ("bmEQBandNumberBack");
	if (!infoBack || !numberBack)
		return false;
	// Kind 1 takes the width of the info box, other kinds that of the number box. The height comes
	// from the info box in both cases, which is why both bitmaps must exist.
	const int32 width = kind == 1 ? infoBack->getWidth () : numberBack->getWidth ();
	const int32 left = at.x + 1 - width / 2;
	rect = URect (left, at.y - 22, left + width, at.y - 22 + infoBack->getHeight ());
	rect.moveInside (URect (0, 0, plotWidth (), plotHeight ()));
	return true;
}

void EqualizerDisplay::drawBandInfo (UDrawPort& port, const URect& rect, float frequency, float gain)
{
	if (UBitmap* infoBack = UIWizard::findCurrentBitmap ("bmEQInfoBackground"))
		port.drawBitmapRect (infoBack, URect (0, 0, infoBack->getWidth (), infoBack->getHeight ()), rect, UBitmap::kNormal);
	String left, right;
	bandInfoText (frequency, gain, left, right);
	const int32 middle = rect.left + rect.getWidth () / 2;
	port.drawString (left.text16 (), URect (rect.left, rect.top, middle, rect.bottom), 0, 0);
	port.drawString (right.text16 (), URect (middle, rect.top, rect.right, rect.bottom), 0, 0);
}

//------------------------------------------------------------------------
// EqualizerDisplay::MouseEditHandler
//------------------------------------------------------------------------

EqualizerDisplay::MouseEditHandler::~MouseEditHandler ()
{
	// Each edit is closed before its value is released. Null entries, such as the one a failed
	// bindBand leaves, are skipped.
	for (UValue*& value : values)
		if (value)
		{
			endValueEdit (value);
			value->release ();
			value = nullptr;
		}
	if (device)
		device->release ();
}

// The result is a set of bits: 0x1 edits gain, 0x2 frequency, 0x4 q. The tests run in order of
// priority, so shift wins over command, and a plain left drag edits gain and frequency together.
// Buttons are compared as a whole: left and right held together without a modifier give 0.
int32 EqualizerDisplay::MouseEditHandler::modeFor (int32 buttons, int32 modifiers)
{
	if (buttons == kRightButton || (modifiers & kShiftModifier))
		return 0x4;
	if (buttons == kMiddleButton || (modifiers & kCommandModifier))
		return 0x1;
	if (modifiers & kOptionModifier)
		return 0x2;
	if (buttons == kLeftButton)
		return 0x3;
	return 0;
}

bool EqualizerDisplay::MouseEditHandler::bindBand ()
{
	// This order fixes the indexes used elsewhere: values[0] is q, 1 gain, 2 freq, 3 on. Paths
	// count bands from 1, so band 0 looks up "band1:q".
	const char8* kinds[4] = {"q", "gain", "freq", "on"};
	for (int32 i = 0; i < 4; i++)
	{
		char8 path[32];
		std::snprintf (path, sizeof (path), "band%d:%s", int (band + 1), kinds[i]);
		values[i] = device ? device->getValueByPath (path) : nullptr;
		if (!values[i])
			return false;
		values[i]->addRef ();
	}
	return true;
}

bool EqualizerDisplay::MouseEditHandler::begin (const UPoint& where, PDeviceNode* newDevice, int32 newBand)
{
	device = newDevice;
	if (device)
		device->addRef ();
	band = newBand;
	// On failure the device and the values bound so far stay held; startBandDrag then releases the
	// handler, whose destructor lets them go.
	if (!bindBand ())
		return false;
	mode = modeFor (UController::instance () ? UController::instance ()->getMouseButtons () : 0, currentModifiers ());
	if (mode != 0)
		setEditMode (mode, where);
	return true;
}

void EqualizerDisplay::MouseEditHandler::setEditMode (int32 newMode, const UPoint& where)
{
	UValue* q = values[0];
	UValue* gain = values[1];
	UValue* freq = values[2];
	// Opens the edits that the new mode needs and closes the others, so a change of mode in
	// mid-drag leaves no edit open for a value that is no longer dragged.
	if (newMode & 0x1)
		beginValueEdit (gain);
	else
		endValueEdit (gain);
	if (newMode & 0x2)
		beginValueEdit (freq);
	else
		endValueEdit (freq);
	if (newMode & 0x4)
	{
		// A q drag is relative, so its starting point and value are noted when the edit opens.
		if (beginValueEdit (q))
		{
			pressPoint = where;
			pressQ = q->getIntValue ();
		}
	}
	else
		endValueEdit (q);
}

void EqualizerDisplay::MouseEditHandler::drag (const UPoint& where, const URect& plot, const String& frequency, float gain)
{
	const int32 newMode = modeFor (UController::instance () ? UController::instance ()->getMouseButtons () : 0, currentModifiers ());
	if (newMode == 0)
		return;
	// Dragging a band more than 30 pixels out of the plot switches it off, and coming back
	// switches it on again. This also turns on an unused band picked by a click. A q drag never
	// switches a band off, since it may leave the plot freely.
	URect grown (plot);
	grown.inset (-30);
	const bool inside = (newMode & 0x4) != 0 || grown.contains (where);
	// Written only when the state changes. The edit opened here stays open until the handler is
	// destroyed.
	if (UValue* on = values[3]; on && (on->getIntValue () > 0) != inside)
	{
		beginValueEdit (on);
		on->setValueAndNotify (inside ? 1 : 0);
	}
	// The brackets of an unchanged mode are open already.
	if (newMode != mode)
		setEditMode (newMode, where);
	if (newMode & 0x1)
		values[1]->setNormalizedAndNotify (gain, true);
	if (newMode & 0x2)
		values[2]->setText (frequency.text16 (), true);
	if (newMode & 0x4)
	{
		// The first 10 pixels on each axis are a dead zone, taken off the rest so that q starts
		// without a jump: 10 gives 0, 11 gives 1, -15 gives -5. Moving left or down raises the
		// number; 30 pixels straight down add 20 * 90 = 1800.
		auto shorten = [] (int32 d) { return std::abs (d) <= 9 ? 0 : d > 0 ? d - 10 : d + 10; };
		const int32 dx = shorten (pressPoint.x - where.x);
		const int32 dy = shorten (where.y - pressPoint.y);
		const int32 q = std::clamp (pressQ + (dx + dy) * 90, 0, 0x7FFF);
		values[0]->setValueAndNotify (q);
	}
	mode = newMode;
}

//------------------------------------------------------------------------
// EqualizerDisplay
//------------------------------------------------------------------------

EqualizerDisplay::EqualizerDisplay (const URect& frame, PDeviceNode* device, CmObject* watched, IKPXEQGraphic2* source)
: EquipmentDisplayBase (frame, device), watched (watched), curveSource (source)
{
	if (watched)
		watched->addRef ();
	if (curveSource)
		curveSource->addRef ();
	// Must come before the grid lines, because it may replace the gain range they are computed
	// from.
	bound = bindCurveSource ();
	takeSkinColors ();
	setMargins (URect (kMargin, kMargin, kMargin, kMargin));
	setScaleColorNames ("EqualizerLineColor", "EqualizerLineColor");
	// Weight 0 marks the decade lines, which drawCurveLayer also uses as the borders of its shaded
	// columns. They must be added in ascending order for that.
	const WeightedLine vertical[] = {{20, 1}, {50, 1}, {100, 0}, {200, 1}, {500, 1}, {1000, 0}, {2000, 1}, {5000, 1}, {10000, 0}, {20000, 1}};
	for (const auto& l : vertical)
		addVerticalLine (l.value, l.weight);
	const float fractions[] = {1, 0.75f, 0.5f, 0.25f};
	const int32 weights[] = {1, 1, 0, 1};
	// Positions are cut to whole numbers: a maximum of 18 gives 18, 13, 9 and 4. The lines below
	// zero follow in mirrored order, so the list runs from top to bottom.
	for (int32 i = 0; i < 4; i++)
		addHorizontalLine (int32 (fractions[i] * linearMax), weights[i]);
	addHorizontalLine (0, 0);
	for (int32 i = 3; i >= 0; i--)
		addHorizontalLine (int32 (fractions[i] * linearMin), i == 0 ? 1 : weights[i]);
}

EqualizerDisplay::EqualizerDisplay (const EqualizerDisplay& other)
: EquipmentDisplayBase (other),
  watched (other.watched),
  curveSource (other.curveSource),
  curve (other.curve.size (), 0.0f),
  pens (other.pens),
  fillBrush (other.fillBrush),
  penWidth (other.penWidth),
  ownColors (other.ownColors),
  pointCount (other.pointCount),
  bound (other.bound)
{
	// The references are taken for the copy itself. The curve is only sized, not copied, because
	// drawing fetches it anew.
	if (watched)
	{
		watched->addRef ();
		if (device)
			watched->addDependent (this);
	}
	if (curveSource)
		curveSource->addRef ();
	// Goes through the setter so that the copy gets its own buffers and is registered as an idle
	// client itself.
	if (other.spectrumShown)
		setSpectrumShown (true);
}

EqualizerDisplay::~EqualizerDisplay ()
{
	// Idle messages are stopped and open edits closed first, while the device and the watched
	// object are still at hand.
	setSpectrumShown (false);
	endDrag ();
	// The device may have gone before its display: the graphic tells us so
	// (the EQ detaches it), and only a live graphic's EQ hears our end.
	if (auto* graphic = FCast<KpxEqGraphic> (watched); graphic && graphic->getEq () && device)
		device->updateFrom (this, 2);
	if (watched)
	{
		watched->removeDependent (this);
		watched->release ();
	}
	if (curveSource)
		curveSource->release ();
}

bool EqualizerDisplay::bindCurveSource ()
{
	if (!device)
		return false;
	// Registered before the curve source is checked, so messages arrive even if binding fails
	// below.
	if (watched)
		watched->addDependent (this);
	if (!curveSource)
		return false;
	int32 count = 0;
	// The source's calls return 0 on success. A failed call or an implausible answer leaves the
	// present setting in place; the frequency range must also start above 0, as a logarithmic axis
	// requires.
	if (curveSource->getDisplayPointCount (count) == 0 && count > 0)
		pointCount = std::min<int32> (count, 4096);
	float lo = 0, hi = 0;
	if (curveSource->getFrequencyRange (lo, hi) == 0 && lo > 0 && hi > lo)
	{
		logMin = lo;
		logMax = hi;
	}
	if (curveSource->getGainRange (lo, hi) == 0 && hi > lo)
	{
		linearMin = lo;
		linearMax = hi;
	}
	curve.assign (size_t (pointCount), 0.0f);
	return true;
}

void EqualizerDisplay::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == watched)
	{
		if (message == 1)
		{
			// The grid and labels stay: only the curve layer shows the bands.
			markDirty (kCurveDirty);
			invalidate ();
		}
		return;
	}
	EquipmentDisplayBase::updateFrom (sender, message);
}

void EqualizerDisplay::takeSkinColors ()
{
	const struct
	{
		int32 pen;
		const char8* name;
		const char8* fallback;
	} skin[] = {{0, "EqualizerBandColor", "$120,100,25,100"},
	            {1, "EqualizerBandColor", "$120,100,25,100"},
	            {2, "EqualizerSpectrumOutColor", "$122,29,37,100"},
	            {3, "EqualizerSpectrumInColor", "$100,100,100,100"}};
	for (const auto& c : skin)
		if ((ownColors & (1u << c.pen)) == 0)
			pens[size_t (c.pen)] = UPen (eqColor (c.name, c.fallback), penWidth, true);
	if ((ownColors & kOwnFill) == 0)
		fillBrush = UBrush (eqColor ("EqualizerFillColor", "$120,65,100,25"));
}

void EqualizerDisplay::setPenColor (int32 index, const UColor& color)
{
	if (index < 0 || index >= kPenCount)
		return;
	pens[size_t (index)] = UPen (color, penWidth, true);
	ownColors |= 1u << index;
	markDirty (kCurveDirty);
	invalidate ();
}

void EqualizerDisplay::setFillColor (const UColor& color)
{
	fillBrush = UBrush (color);
	ownColors |= kOwnFill;
	markDirty (kCurveDirty);
	invalidate ();
}

const UPen* EqualizerDisplay::getPen (int32 index) const
{
	// The pointer leads into the display's own pens: it must not outlive the display, and its
	// colour can change with the next drawing.
	return index >= 0 && index < kPenCount ? &pens[size_t (index)] : nullptr;
}

void EqualizerDisplay::setSpectrumShown (bool on)
{
	// Repeated calls with the same state do nothing, so the idle client is added and removed in
	// pairs.
	if (on == spectrumShown)
		return;
	spectrumShown = on;
	if (on)
	{
		spectrumOut.assign (512, 0.0f);
		spectrumIn.assign (512, 0.0f);
		if (UController* controller = UController::instance ())
			controller->addIdleClient (this);
	}
	else
	{
		if (UController* controller = UController::instance ())
			controller->removeIdleClient (this);
		// Swapping with an empty vector gives the memory back, which clear() need not do.
		std::vector<float> ().swap (spectrumOut);
		std::vector<float> ().swap (spectrumIn);
	}
	markDirty (kCurveDirty);
	invalidate ();
}

int32 EqualizerDisplay::handleMessage (FMessage* message)
{
	if (spectrumShown && message && message->hasId ("Idle"))
	{
		// The spectrum moves with the audio: every tick draws it anew.
		markDirty (kScaleDirty | kCurveDirty);
		invalidate ();
		return 1;
	}
	return EquipmentDisplayBase::handleMessage (message);
}

int32 EqualizerDisplay::getBandCount () const
{
	int32 count = 0;
	// A failed call counts as no bands, which lets the loops over bands run without further
	// checks.
	if (!curveSource || curveSource->getBandCount (count) != 0)
		return 0;
	return std::clamp<int32> (count, 0, 64);
}

UValue* EqualizerDisplay::bandValue (int32 band, const char8* what) const
{
	char8 path[32];
	std::snprintf (path, sizeof (path), "band%d:%s", int (band + 1), what);
	// The caller gets no reference of its own; code that keeps the value, such as bindBand, must
	// add one.
	return device ? device->getValueByPath (path) : nullptr;
}

bool EqualizerDisplay::isBandOn (int32 band) const
{
	UValue* on = bandValue (band, "on");
	// On means exactly the maximum, which is what toggleBand writes.
	return on && on->getValue () == on->getMax ();
}

bool EqualizerDisplay::bandPosition (int32 band, UPoint& where) const
{
	float frequency = 0, gain = 0;
	if (!curveSource || curveSource->getBandPoint (band, frequency, gain) != 0)
		return false;
	where = UPoint (xOfValue (int32 (std::floor (frequency)), false), yOfValue (int32 (gain), true));
	return true;
}

int32 EqualizerDisplay::bandAt (const UPoint& where) const
{
	int32 best = -1;
	// Squared distance, so a handle is hit at less than 10 pixels: an offset of (6, 7) gives 85
	// and hits, (6, 8) gives 100 and misses. Bands that are off can't be hit, and on a tie the
	// lower band wins.
	int64 bestDistance = 100;
	for (int32 band = 0; band < getBandCount (); band++)
	{
		UPoint p;
		if (!isBandOn (band) || !bandPosition (band, p))
			continue;
		const int64 dx = p.x - where.x;
		const int64 dy = p.y - where.y;
		const int64 d = dx * dx + dy * dy;
		if (d < bestDistance)
		{
			bestDistance = d;
			best = band;
		}
	}
	return best;
}

// Unlike bandAt, this has no distance limit and doesn't ask whether a band is on. With one band or
// none it answers 0, and binding the band then decides whether a drag can start.
int32 EqualizerDisplay::nearestBand (const UPoint& where) const
{
	const int32 count = getBandCount ();
	if (count <= 1)
		return 0;
	int32 best = 0;
	int64 bestDistance = INT64_MAX;
	for (int32 band = 0; band < count; band++)
	{
		UPoint p;
		if (!bandPosition (band, p))
			continue;
		const int64 d = std::abs (int64 (p.x) - where.x) + std::abs (int64 (p.y) - where.y);
		if (d < bestDistance)
		{
			bestDistance = d;
			best = band;
		}
	}
	return best;
}

int32 EqualizerDisplay::findOffBandForFrequency (float frequency) const
{
	const int32 count = getBandCount ();
	if (count > 3)
	{
		const int32 w = std::max (1, plotWidth ());
		// With more than three bands the plot is split into equal columns, one for each band. With
		// 8 bands on 400 pixels, x = 130 gives 2.6 and so band 2. The 64-bit product can't
		// overflow.
		const int32 band = std::clamp (int32 (int64 (count) * xOfValue (int32 (frequency), false) / w), 0, count - 1);
		return isBandOn (band) ? -1 : band;
	}
	// Up to three bands use fixed zones instead, the third ending at 8000. A click at 10000
	// therefore finds nothing, and onMouseDown goes on to findOffBand.
	const float zones[5] = {0, 100, 1000, 8000, 20000};
	for (int32 band = 0; band < count; band++)
		if (!isBandOn (band) && frequency >= zones[band] && frequency < zones[band + 1])
			return band;
	return -1;
}

int32 EqualizerDisplay::findOffBand (float frequency) const
{
	const int32 count = getBandCount ();
	// Searches from the side nearer to the click: the highest free band above 1000, otherwise the
	// lowest.
	if (frequency > 1000)
	{
		for (int32 band = count - 1; band >= 0; band--)
			if (!isBandOn (band))
				return band;
		return -1;
	}
	for (int32 band = 0; band < count; band++)
		if (!isBandOn (band))
			return band;
	return -1;
}

bool EqualizerDisplay::toggleBand (int32 band, bool on)
{
	UValue* value = bandValue (band, "on");
	if (!value)
		return false;
	const bool opened = beginValueEdit (value);
	value->setValueAndNotify (on ? value->getMax () : value->getMin ());
	// Closes only an edit that was opened here, so one already in progress is left alone.
	if (opened)
		endValueEdit (value);
	return true;
}

void EqualizerDisplay::bandInfoText (float frequency, float gain, String& left, String& right)
{
	char8 text[48];
	// The whole hertz the handle sits at.
	const int32 whole = int32 (std::floor (frequency));
	// 999.9 gives "999 Hz", 1000 gives "1.00 kHz" and 1234 gives "1.23 kHz".
	if (whole > 999)
		std::snprintf (text, sizeof (text), "%.2f kHz", whole / 1000.0);
	else
		std::snprintf (text, sizeof (text), "%d Hz", int (whole));
	left = String (text);
	std::snprintf (text, sizeof (text), "  %.1f dB", double (gain));
	right = String (text);
}

void EqualizerDisplay::buildCurvePolygon (UPolygon& polygon, const float* v, int32 n) const
{
	const int32 w = plotWidth ();
	const int32 c = plotHeight () / 2;
	// Values run from 1 at the top through 0 in the middle to -1 at the bottom; with c = 100, a
	// value of 0.5 lies at y = 50.
	auto y = [c] (float value) { return double (c) - double (c) * double (value); };
	polygon.reset ();
	polygon.setStart (-2, c);
	polygon.addPoint (-2, y (v[0]));
	for (int32 j = 0; j < n; j++)
		polygon.addPoint (double (w) * j / n, y (v[j]));
	polygon.addPoint (w + 2, y (v[n - 1]));
	polygon.addPoint (w + 2, c);
}

bool EqualizerDisplay::drawScaleLayer (UDrawPort& port)
{
	port.activate ();
	if (!hasMargins ())
		return false;
	takeLabelFont (port, false, eqColor ("EqualizerFontColor", "$120,65,100,50"), plotWidth () >= 600);
	drawVerticalLabels (port, false);
	drawHorizontalLabels (port, true);
	return true;
}

// Later steps paint over earlier ones: grid, the selected band's own curve, the total curve,
// spectra, shading, handles, then the frame. False is returned before anything is painted if the
// source, a bitmap or the plot's area is missing.
bool EqualizerDisplay::drawCurveLayer (UDrawPort& port)
{
	if (!bound)
		return false;
	UBitmap* bitmaps[8];
	for (int32 i = 0; i < 8; i++)
		if (!(bitmaps[i] = UIWizard::findCurrentBitmap (kEqBitmaps[i])))
			return false;
	const int32 w = plotWidth ();
	const int32 h = plotHeight ();
	if (w < 1 || h < 1 || curve.empty ())
		return false;
	if (isNarrow ())
	{
		port.setBrush (UBrush (eqColor ("EqualizerBackColor", "#15181C")));
		port.fillRoundRect (URect (0, 0, w, h), 8);
		port.setPen (UPen (eqColor ("EqualizerEdgeColor", "#3A4048")));
		port.frameRoundRect (URect (0, 0, w, h), 8);
	}
	drawVerticalLines (port, false);
	drawHorizontalLines (port, true);
	takeSkinColors (); // a skin changed since follows
	const int32 n = int32 (curve.size ());
	// The size is capped to fit int16. The same polygon serves both curves, as buildCurvePolygon
	// resets it first.
	UPolygon polygon (int16 (std::min<int32> (n * 2 + 16, 0x7FF0)));
	if (isLarge () && interactive && selectedBand >= 0)
	{
		std::vector<float> own (curve.size ());
		if (curveSource->getBandCurve (selectedBand, n, own.data ()) == 0)
		{
			buildCurvePolygon (polygon, own.data (), n);
			port.setPen (pens[1]);
			port.framePolygon (polygon);
		}
	}
	if (curveSource->getCurve (n, curve.data ()) == 0)
	{
		buildCurvePolygon (polygon, curve.data (), n);
		port.setPen (pens[0]);
		port.framePolygon (polygon);
		port.setBrush (fillBrush);
		port.fillPolygon (polygon);
	}
	if (spectrumShown)
		drawSpectra (port);
	if (hasMargins ())
	{
		// Decade shading: each decade's column the more opaque the more its line shows.
		URect column (0, 0, 0, h);
		// Keeps the last decade's opacity for the column to the right of it; with no visible
		// decade line that column covers the whole plot at full strength.
		double f = 1;
		UBitmap* decades = bitmaps[1];
		for (const WeightedLine& line : verticalLines)
		{
			ScaleFadeColor* color = getWidthFadeColor (line.weight);
			if (line.weight != 0 || !color || !color->isVisible ())
				continue;
			column.right = xOfValue (line.value, false);
			// The added 0.1 keeps a faint line's column visible: an alpha of 32768 gives about
			// 0.6, passed on as 153 of 255.
			f = std::clamp (color->alpha / 65535.0 + 0.1, 0.0, 1.0);
			port.drawBitmapAlpha (decades, URect (0, 0, decades->getWidth (), decades->getHeight ()), column, uint8 (f * 255));
			column.left = column.right;
		}
		column.right = w;
		port.drawBitmapAlpha (bitmaps[0], URect (0, 0, bitmaps[0]->getWidth (), bitmaps[0]->getHeight ()), column, uint8 (f * 255));
	}
	takeLabelFont (port, true, eqColor ("EqualizerInfoColor", "#FFFFFF"), isLarge ());
	if (interactive)
	{
		UBitmap* numberBack = UIWizard::findCurrentBitmap ("bmEQBandNumberBack");
		char8 text[48];
		if (isMouseOver () || isLarge ())
			for (int32 band = 0; band < getBandCount (); band++)
			{
				UPoint at;
				// The selected band is skipped here and drawn after the loop, so its handle lies
				// on top of the others.
				if (band == selectedBand || !isBandOn (band) || !bandPosition (band, at))
					continue;
				URect r;
				// bandLabelRect fails if the number bitmap is missing, so numberBack isn't null
				// inside this block.
				if (isLarge () && bandLabelRect (0, at, r))
				{
					port.drawBitmapRect (numberBack, URect (0, 0, numberBack->getWidth (), numberBack->getHeight ()), r, UBitmap::kNormal);
					std::snprintf (text, sizeof (text), "%d", int (band + 1));
					port.drawString (String (text).text16 (), r, 0, 0);
				}
				const bool small = w <= 200;
				drawHandle (port, isMouseOver () ? bitmaps[small ? 7 : 6] : bitmaps[small ? 5 : 4], at);
			}
		UPoint at;
		if (selectedBand >= 0 && isBandOn (selectedBand) && bandPosition (selectedBand, at))
		{
			URect r;
			if (bandLabelRect (1, at, r))
			{
				float frequency = 0, gain = 0;
				if (isLarge () && curveSource->getBandPoint (selectedBand, frequency, gain) == 0)
					drawBandInfo (port, r, frequency, gain);
			}
			drawHandle (port, bitmaps[w > 200 ? 2 : 3], at);
		}
	}
	if (hasMargins ())
	{
		port.setPen (UPen (eqColor ("EqualizerFrameColor", "#3A4048")));
		port.frameRect (URect (0, 0, w, h));
	}
	return true;
}

void EqualizerDisplay::drawSpectra (UDrawPort& port)
{
	void* found = nullptr;
	// A source without spectrum support is no error; the display then simply shows none.
	if (!curveSource || curveSource->queryInterface (IKPXEQSpectrum::iid, &found) != kResultOk || !found)
		return;
	// Takes over the reference that queryInterface added and releases it on leaving.
	auto source = IPtr<IKPXEQSpectrum>::adopt (static_cast<IKPXEQSpectrum*> (found));
	// The buffers hold 512 values, so wider plots get no more points than that.
	const int32 n = std::min<int32> (plotWidth (), 512);
	if (n < 1)
		return;
	std::vector<float> shown (size_t (n), 0.0f);
	UPolygon polygon (int16 (n * 2 + 16));
	// The output first, the input over it; +30 dB is the top, -90 dB the bottom.
	const struct
	{
		int32 source;
		std::vector<float>& values;
		const UPen& pen;
	} spectra[] = {{1, spectrumOut, pens[2]}, {0, spectrumIn, pens[3]}};
	for (const auto& s : spectra)
	{
		if (source->getSpectrum (s.source, n, s.values.data ()) != 0)
			continue;
		for (int32 j = 0; j < n; j++)
			shown[size_t (j)] = std::isfinite (s.values[size_t (j)]) ? (s.values[size_t (j)] - 30.0f) / 60.0f + 1.0f : -1.0f;
		buildCurvePolygon (polygon, shown.data (), n);
		port.setPen (s.pen);
		port.framePolygon (polygon);
	}
}

bool EqualizerDisplay::startBandDrag (const UPoint& where, int32 band)
{
	if (band < 0)
		return false;
	// A drag still running is ended first, so its edits are closed before the new handler opens
	// its own.
	endDrag ();
	dragHandler = new MouseEditHandler;
	if (!dragHandler->begin (where, device, band))
	{
		endDrag ();
		return false;
	}
	return true;
}

void EqualizerDisplay::endDrag ()
{
	// The member is cleared before the release, so a nested call during the release finds no
	// handler and can't release it twice.
	if (auto* handler = std::exchange (dragHandler, nullptr))
		handler->release (); // closes its brackets
}

void EqualizerDisplay::trackDrag ()
{
	UController* ui = UController::instance ();
	// The handler is tested at each pass because onMouseUp may end the drag while trackStep runs.
	while (dragHandler && getMouseButtons () != 0)
	{
		UPoint p;
		if (!getMousePosition (p))
			break;
		onMouseMove (p);
		if (!ui || !ui->trackStep ())
			break;
	}
	endDrag ();
	markDirty (kCurveDirty);
	invalidate ();
}

bool EqualizerDisplay::onMouseDown (const UPoint& frameWhere)
{
	UController* ui = UController::instance ();
	const int32 buttons = getMouseButtons ();
	if (buttons & kMiddleButton)
	{
		takeFocus ();
		return false;
	}
	if (!bound || !interactive)
		return false;
	// The popup and the drag loop can let other code drop the display, so it holds a reference to
	// itself until the end.
	auto keep = sharePtr (this);
	const UPoint& where = frameWhere; // local coordinates are the plot's
	if (pendingBand == -1)
	{
		int32 band = bandAt (where);
		const bool onHandle = band >= 0;
		// A double click on a handle switches its band off.
		if (band >= 0 && ui && ui->isDoubleClick ())
		{
			toggleBand (band, false);
			markDirty (kCurveDirty);
			invalidate ();
			return true;
		}
		if (band < 0 && (buttons & kLeftButton))
		{
			// A left click on empty space takes an unused band, by preference the one that belongs
			// to that frequency. If all are on, the nearest band is used instead.
			bool someOff = false;
			for (int32 b = 0; b < getBandCount (); b++)
				someOff = someOff || !isBandOn (b);
			if (someOff)
			{
				const float f = valueAtX (where.x);
				band = findOffBandForFrequency (f);
				if (band < 0)
					band = findOffBand (f);
			}
			else
				band = nearestBand (where);
		}
		if (hasPopupTemplate ())
		{
			// Set only while the popup is open, so that a press arriving meanwhile goes to the
			// branch below and drags this band without searching again.
			pendingBand = band;
			openPopup (deviceController (), false);
			pendingBand = -1;
			return false;
		}
		if (!startBandDrag (where, band))
			return false;
		selectedBand = band;
		markDirty (kCurveDirty);
		// A band picked from empty space jumps to the mouse at once, and is switched on by the
		// drag if needed. One grabbed by its handle stays put until trackDrag reads the mouse.
		const bool handled = onHandle ? true : onMouseMove (frameWhere);
		trackDrag ();
		return handled;
	}
	if (startBandDrag (where, pendingBand))
	{
		selectedBand = pendingBand;
		trackDrag ();
	}
	return false;
}

bool EqualizerDisplay::onMouseUp (const UPoint& where)
{
	if (!interactive)
		return false;
	if (dragHandler)
		endDrag ();
	return true;
}

bool EqualizerDisplay::onMouseMove (const UPoint& frameWhere)
{
	if (!interactive)
		return false;
	const UPoint& where = frameWhere; // local coordinates are the plot's
	if (dragHandler)
	{
		const int32 mode = MouseEditHandler::modeFor (getMouseButtons (), currentModifiers ());
		const int32 held = dragHandler->getMode ();
		// The drag turns from q, or from no mode, to gain or frequency. The mouse may by now be
		// far from the handle, so it is moved back onto it and no value is written in this pass;
		// otherwise the band would jump to the mouse.
		if (mode != held && !(held & 0x3) && (mode & 0x3))
		{
			dragHandler->takeMode (mode, where);
			UPoint at;
			if (isBandOn (dragHandler->getBand ()) && bandPosition (dragHandler->getBand (), at))
			{
				localToScreen (at);
				if (UDesktop* desktop = UDesktop::instance ())
					desktop->setMousePosition (at.x, at.y);
			}
			return EquipmentDisplayBase::onMouseMove (frameWhere);
		}
		const int32 h = std::max (1, plotHeight ());
		// The gain is passed on normalized, 1 at the top: y = 50 in a plot 200 high gives 0.75.
		// The frequency goes as text in the display's own units.
		const float g = std::clamp (float (h - where.y) / float (h), 0.0f, 1.0f);
		const float f = std::clamp (valueAtX (where.x), logMin, logMax);
		String text;
		text.fromFloat (f);
		dragHandler->drag (where, URect (0, 0, plotWidth (), plotHeight ()), text, g);
		markDirty (kCurveDirty);
		invalidate ();
	}
	else
	{
		const int32 band = bandAt (where);
		// Without a drag the selection follows the mouse and becomes -1 away from the handles.
		// Redrawing only on a change avoids repainting at every move.
		if (band != selectedBand)
		{
			selectedBand = band;
			// The rollover shows at once: the curve layer is drawn anew.
			markDirty (kCurveDirty);
			invalidate ();
		}
	}
	return EquipmentDisplayBase::onMouseMove (frameWhere);
}

bool EqualizerDisplay::onMouseLeave (const UPoint& where)
{
	// A drag may leave the display, for instance to switch a band off, so leaving is ignored until
	// it ends.
	if (dragHandler)
		return false;
	return EquipmentDisplayBase::onMouseLeave (where);
}
