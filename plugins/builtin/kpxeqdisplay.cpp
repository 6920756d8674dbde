/*
 * Draws an equaliser's response with one dot per shown band, and turns mouse drags into edits of
 * the device's band values. A drag writes a value; its change message reaches updateFrom, which
 * marks the display dirty, and the next Idle message makes updateCurve fetch new rows and dots for
 * draw to paint. The constructor sets margins, columns and frequency step before the first
 * updateCurve, because each mapping between pixels and values rests on them. Device and values are
 * held as plain pointers with dependent links, so those links must be undone when either side
 * goes.
 */
#include "plugins/builtin/kpxeqdisplay.h"

#include "core/fmessage.h"
#include "devices/ports/pdevicenode.h"
#include "plugins/builtin/equipmentdisplay.h"
#include "plugins/builtin/kpxctrleq.h"
#include "transport/tgtransport.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/uskincolor.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (KpxEqDisplay, &UView::metaClass, 0);

// Band b covers zones[b] up to zones[b + 1], so neighbours share an edge. The table is static:
// each display whose graphic reports band ranges rewrites it for all displays.
float KpxEqDisplay::zones[kMaxBands + 1] = {0, 500, 5000, 10000, 20000};

namespace
{
// Indexed by state in drawCurve: 0 for a plain dot, 1 for the selected band, 2 while bypassed.
constexpr const char8* kEqDotBitmaps[3] = {"bmEqualizerDot1", "bmEqualizerDot2", "bmEqualizerDot3"};
constexpr const char8* kEqNumberBitmaps[4] = {"bmEqualizerNum1", "bmEqualizerNum2", "bmEqualizerNum3", "bmEqualizerNum4"};

/** The skin's colour of the name, else the built-in one. */
UColor schemeColor (const char8* name, uint8 r, uint8 g, uint8 b)
{
	// Multiplying by 257 stretches 8 bits to the full 16-bit range: 255 becomes 65535 and 160
	// becomes 41120.
	return USkinColor (name, UColor (uint16 (r * 257), uint16 (g * 257), uint16 (b * 257), 65535));
}

/** The colour with its lightness scaled (each channel, so hue and saturation stay). */
UColor scaledLightness (const UColor& color, double factor)
{
	auto scale = [factor] (uint16 c) { return uint16 (std::clamp (c * factor, 0.0, 65535.0)); };
	return UColor (scale (color.red), scale (color.green), scale (color.blue), color.alpha);
}

int32 squaredDistance (const UPoint& a, const UPoint& b)
{
	// The squares are summed in 64 bits and capped, since a distance of 50000 pixels squared is
	// 2500000000 and no longer fits an int32.
	const int64 dx = a.x - b.x, dy = a.y - b.y;
	return int32 (std::min<int64> (dx * dx + dy * dy, 0x7FFFFFFF));
}
} // namespace

int32 KpxEqDisplay::flagsFromOptions (const char8* text)
{
	// No text means no bits, which initEnabledBands in turn reads as all bands enabled.
	if (!text)
		return 0;
	const struct
	{
		const char8* word;
		int32 bit;
	} words[] = {{"no-labels", kNoLabels},       {"no-handles", kNoHandles},     {"no-fill", kNoFill},
	             {"no-line", kNoLine},           {"no-thick-line", kNoThickLine}, {"enable-Band1", 0x20},
	             {"enable-Band2", 0x40},         {"enable-Band3", 0x80},         {"enable-Band4", 0x100}};
	int32 flags = 0;
	// Plain substring search, so the order and separators of the words don't matter.
	// "no-thick-line" does not contain "no-line" and therefore leaves the line on.
	for (const auto& w : words)
		if (std::strstr (text, w.word))
			flags |= w.bit;
	return flags;
}

KpxEqDisplay::KpxEqDisplay (const URect& rect, UBitmap* background, UBitmap* overlay, const UPoint& offset, int32 bandCount,
                            PDeviceNode* device, int32 flags)
: UView (rect), device (device), background (background), overlay (overlay), offset (offset), flags (flags),
  bandCount (std::clamp<int32> (bandCount, 0, kMaxBands))
{
	lineNormal = schemeColor ("eqLineNormal", 0, 255, 0);
	lineBypass = schemeColor ("eqLineBypass", 160, 160, 160);
	fillNormal = schemeColor ("eqFillNormal", 0, 90, 0);
	fillBypass = schemeColor ("eqFillBypass", 110, 110, 110);
	if (background)
		background->addRef ();
	// Labels take 22 pixels on the left and lift the centre by 3. A labelled display 100 wide has
	// 100 - 22 - 2 = 76 columns.
	const int32 w = rect.getWidth (), h = rect.getHeight ();
	if (flags & kNoLabels)
	{
		left = 3;
		right = 3;
		centre = h / 2;
	}
	else
	{
		left = 22;
		right = 2;
		centre = h / 2 - 3;
	}
	// One point per column; a display too narrow for two columns draws no curve.
	columns = std::max<int32> (0, w - left - right);
	rows.assign (size_t (columns), 1.0f);
	curve.assign (size_t (columns), 0.0f);
	dots.assign (size_t (this->bandCount), UPoint ());
	shown.assign (size_t (this->bandCount), false);
	// Needs flags only, but must come before updateCurve, which shows a dot only if its band is
	// enabled.
	initEnabledBands ();
	// The reference obtained here is kept in graphic and released in the destructor.
	void* found = nullptr;
	if (device && device->queryInterface (IKPXEQGraphic2::iid, &found) == kResultOk && found)
		graphic = static_cast<IKPXEQGraphic2*> (found);
	if (graphic)
	{
		// A range is taken only if it is positive and rising, because its logarithm is used below;
		// otherwise 20 Hz to 20 kHz stays.
		float lo = 0, hi = 0;
		if (graphic->getFrequencyRange (lo, hi) == 0 && lo > 0 && hi > lo)
		{
			fmin = lo;
			fmax = hi;
		}
		// Runs over kMaxBands, not bandCount, so the whole table is filled. Where two bands
		// disagree about a shared edge, the lower edge of the later band wins.
		for (int32 b = 0; b < kMaxBands; b++)
			if (graphic->getBandFrequencyRange (b, lo, hi) == 0)
			{
				zones[b] = lo;
				zones[b + 1] = hi;
			}
	}
	// Decades per column: 20 Hz to 20 kHz is 3 decades, so 76 columns give 3 / 75 = 0.04. Zero
	// marks a display without a usable scale.
	step = columns > 1 ? std::log10 (double (fmax) / fmin) / (columns - 1) : 0;
	if (device)
		device->addDependent (this);
	bindParameters ();
	updateCurve ();
	if (UController* controller = UController::instance ())
	{
		// Without the idle message a dirty display would never recompute its curve. The flag lets
		// the destructor undo only a registration that took place.
		controller->addIdleClient (this);
		idleClient = true;
	}
}

KpxEqDisplay::~KpxEqDisplay ()
{
	if (idleClient)
		if (UController* controller = UController::instance ())
			controller->removeIdleClient (this);
	if (background)
		background->release ();
	// The values are let go before the device, and both steps do nothing if updateFrom has already
	// dropped them.
	unbindParameters ();
	if (device)
		device->removeDependent (this);
	if (graphic)
		graphic->release ();
}

void KpxEqDisplay::initEnabledBands ()
{
	enabled.reset ();
	// Shifts the four enable bits down to bits 0 to 3; none set stands for all. Flags 0x140 give
	// 0xA, which enables the bands with index 1 and 3.
	const int32 bits = (flags >> 5) & 0xF;
	for (int32 b = 0; b < kMaxBands; b++)
		enabled.set (size_t (b), bits == 0 || (bits & (1 << b)) != 0);
}

UValue* KpxEqDisplay::bandValue (int32 band, const char8* what) const
{
	char8 path[32];
	// Bands count from 0 here and from 1 in the paths: band 0 with "gain" asks for "band1:gain".
	std::snprintf (path, sizeof (path), "band%d:%s", int (band + 1), what);
	return device ? device->getValueByPath (path) : nullptr;
}

void KpxEqDisplay::bindParameters ()
{
	if (!device)
		return;
	auto bind = [this] (UValue* value) {
		// A value reached by two paths is bound once, so that each addDependent is matched by
		// exactly one removeDependent.
		if (value && std::find (bound.begin (), bound.end (), value) == bound.end ())
		{
			value->addDependent (this);
			bound.push_back (value);
		}
	};
	for (int32 b = 0; b < kMaxBands; b++)
		for (const char8* what : {"on", "gain", "freq", "q", "type"})
			bind (bandValue (b, what));
	bind (device->getValueByPath ("bypass"));
}

void KpxEqDisplay::unbindParameters ()
{
	for (UValue* value : bound)
		value->removeDependent (this);
	bound.clear ();
}

int32 KpxEqDisplay::frequencyToX (float frequency) const
{
	// Neither a zero step nor a frequency of zero or less can go through the division and
	// logarithm below.
	if (step <= 0 || frequency <= 0)
		return left;
	// Column of the frequency, truncated. With fmin 20 and step 0.04, 632 Hz is 1.4997 decades up,
	// or 37.49 columns, hence left + 37.
	return left + int32 (std::log10 (double (frequency) / fmin) / step);
}

float KpxEqDisplay::xToFrequency (int32 x) const
{
	// At or left of the curve's edge the lowest frequency holds. There is no upper limit here;
	// trackBand applies one.
	if (x - left <= 0)
		return fmin;
	return float (std::pow (10.0, std::log10 (double (fmin)) + (x - left) * step));
}

int32 KpxEqDisplay::gainToY (float gainDb) const
{
	// 24 dB spans centre - 5 pixels, which leaves a 5 pixel margin at the top. With centre 45, +12
	// dB is 20 pixels up, at y 25.
	return centre - int32 (gainDb / 24.0 * (centre - 5) + 0.5);
}

int32 KpxEqDisplay::yToGainValue (int32 y) const
{
	// The span is at least 1 so that a very low display cannot divide by zero. With centre 45, y 5
	// gives 32766, y 45 gives 16383 and y 85 gives 0; rows further out are not clamped here.
	const int32 span = std::max (1, centre - 5);
	return int32 ((double (centre - y) / span + 1) * 16383 + 0.5);
}

int32 KpxEqDisplay::qDragValue (int32 qStart, int32 dx, int32 dy)
{
	// Beyond the dead zone counting starts from zero, so Q does not jump at its edge. From 1000,
	// dx 15 and dy 3 give 1000 + (5 + 0) * 90 = 1450.
	auto dead = [] (int32 d) { return std::abs (d) <= 10 ? 0 : d > 0 ? d - 10 : d + 10; };
	return std::clamp (qStart + (dead (dx) + dead (dy)) * 90, 0, 32767);
}

bool KpxEqDisplay::isBypassed () const
{
	// Without a device, or without a bypass value, the display counts as not bypassed.
	UValue* bypass = device ? device->getValueByPath ("bypass") : nullptr;
	return bypass && bypass->getValue () != 0;
}

void KpxEqDisplay::updateCurve ()
{
	if (graphic && columns >= 2)
	{
		// The graphic fills exactly one value per column (never more than asked).
		const int32 m = columns;
		// A curve value of 1 lands on row 5 and -1 on row 2 * centre - 5. As m equals columns, the
		// index comes out as i. If the call fails, the previous rows stay.
		if (graphic->getCurve (m, curve.data ()) == 0)
			for (int32 i = 0; i < columns; i++)
				rows[size_t (i)] = float (centre - curve[size_t (int64 (m - 1) * i / (columns - 1))] * (centre - 5));
	}
	for (int32 b = 0; b < bandCount; b++)
	{
		// Hidden first, so a band without a point keeps its old position but is neither drawn nor
		// hit by the mouse.
		shown[size_t (b)] = false;
		float frequency = 0, gain = 0;
		if (!graphic || graphic->getBandPoint (b, frequency, gain) != 0)
			continue;
		// Truncated to whole Hz, the precision in which trackBand writes frequencies.
		dots[size_t (b)] = UPoint (frequencyToX (float (int32 (frequency))), gainToY (gain));
		shown[size_t (b)] = isBandEnabled (b);
	}
	invalidate ();
}

void KpxEqDisplay::setBandDot (int32 band, const UPoint& where)
{
	if (band < 0 || band >= bandCount)
		return;
	// Provisional: the next updateCurve replaces both entries with what the graphic reports.
	dots[size_t (band)] = where;
	shown[size_t (band)] = true;
}

void KpxEqDisplay::draw (const URect&)
{
	UDrawPort port (this);
	const URect& client = getClientRect ();
	const URect all (0, 0, client.getWidth (), client.getHeight ());
	if (background)
		port.drawBitmapRect (background, URect (offset.x, offset.y, offset.x + all.getWidth (), offset.y + all.getHeight ()), all,
		                     UBitmap::kNormal);
	drawCurve (port);
}

void KpxEqDisplay::drawCurve (UDrawPort& port)
{
	// Read once, so the line, fill and dots of one pass agree.
	const bool bypassed = isBypassed ();
	const UColor& line = bypassed ? lineBypass : lineNormal;
	const UColor& fill = bypassed ? fillBypass : fillNormal;
	const int32 n = columns;
	if (n >= 2)
	{
		// The rows of curve values 1 and -1, where a curve stays flat while it is at its limit: 5
		// and 85 for centre 45.
		const double low = 5, high = 2.0 * centre - 5;
		auto onBound = [low, high] (double y) { return y == low || y == high; };
		// The points of the curve: a point where the row changes, a corner
		// kept where the curve leaves a bound row after a flat stretch.
		std::vector<UPoint> points;
		points.reserve (size_t (n) + 8);
		points.emplace_back (left, int32 (rows[0]));
		int32 lastColumn = 0;
		for (int32 i = 0; i + 1 < n; i++)
		{
			const float row = rows[size_t (i + 1)];
			if (row <= -1000)
				continue;
			// The last column gets a point even if its row is unchanged, so that the curve reaches
			// the right edge.
			const bool last = i + 2 == n;
			if (!last && int32 (row) == points.back ().y)
				continue;
			// Without this corner the line would slope from the start of the flat stretch. If the
			// last point sits at column 11 (lastColumn 10) and the row changes at column 31, i is
			// 30 and a corner goes in at column 30.
			if (onBound (points.back ().y) && i - lastColumn > 5)
				points.emplace_back (left + i, int32 (rows[size_t (i)]));
			points.emplace_back (left + 1 + i, int32 (row));
			lastColumn = i;
		}
		if (!(flags & kNoFill))
		{
			// The size is passed as int16, so it is capped at 0x7FF0 before the cast can overflow.
			UPolygon polygon (int16 (std::min<size_t> (points.size () * 2 + 8, 0x7FF0)));
			// The outline starts and ends on the centre line, so boosts fill upwards and cuts fill
			// downwards from it.
			polygon.setStart (left + 1, centre);
			for (const UPoint& p : points)
				polygon.addPoint (p.x, p.y);
			polygon.addPoint (left + n - 1, centre);
			polygon.addPoint (left, centre);
			port.setBrush (UBrush (fill));
			port.fillPolygon (polygon);
			port.setPen (UPen (fill));
			// A flat curve encloses no area; this line keeps it visible in the fill colour.
			port.moveTo (UPoint (left + 1, centre));
			port.lineTo (UPoint (left + n - 1, centre));
			// Drawn above the fill and below the curve's line, and left out together with the fill
			// under kNoFill.
			if (overlay)
				port.drawBitmapRect (overlay, URect (0, 0, overlay->getWidth (), overlay->getHeight ()),
				                     URect (0, 0, overlay->getWidth (), overlay->getHeight ()), UBitmap::kNormal);
		}
		if (!(flags & kNoLine))
		{
			// One stroked path: a stroke per segment cost a rasterisation each.
			port.setPen (UPen (scaledLightness (line, 0.75), (flags & kNoThickLine) ? 1 : 2, true));
			UPolygon stroke (int16 (std::min<size_t> (points.size () * 2 + 4, 0x7FF0)));
			stroke.setStart (points[0].x, points[0].y);
			for (size_t i = 1; i < points.size (); i++)
				stroke.addPoint (points[i].x, points[i].y);
			port.drawPolyline (stroke);
		}
		else
		{
			// With the line switched off, only the centre line is drawn here.
			port.setPen (UPen (fill));
			port.moveTo (UPoint (left + 1, centre));
			port.lineTo (UPoint (left + n - 2, centre));
		}
	}
	if (flags & kNoHandles)
		return;
	UBitmap* dot[3];
	for (int32 i = 0; i < 3; i++)
		dot[i] = UIWizard::findCurrentBitmap (kEqDotBitmaps[i]);
	for (int32 b = 0; b < bandCount; b++)
	{
		if (!shown[size_t (b)])
			continue;
		const UPoint at = dots[size_t (b)];
		// Bypass takes precedence over selection.
		UBitmap* picture = dot[bypassed ? 2 : b == selectedBand ? 1 : 0];
		if (picture)
			port.drawBitmapRect (picture, URect (0, 0, picture->getWidth (), picture->getHeight ()),
			                     URect (at.x - 2, at.y - 2, at.x - 2 + picture->getWidth (), at.y - 2 + picture->getHeight ()),
			                     UBitmap::kNormal);
		if (bypassed)
			continue;
		if (UBitmap* number = UIWizard::findCurrentBitmap (kEqNumberBitmaps[b]))
		{
			// The number stands above the dot unless it would leave the top: a dot at y 10 gets it
			// at y 14, a dot at y 40 at y 28.
			const UPoint p = at.y - 12 < 0 ? UPoint (at.x - 6, at.y + 4) : UPoint (at.x - 2, at.y - 12);
			port.drawBitmapRect (number, URect (0, 0, number->getWidth (), number->getHeight ()),
			                     URect (p.x, p.y, p.x + number->getWidth (), p.y + number->getHeight ()), UBitmap::kNormal);
		}
	}
}

int32 KpxEqDisplay::bandAtPoint (const UPoint& where) const
{
	// Distances are squared, so the limit of 100 means 10 pixels: an offset of (6, 7) gives 85 and
	// hits, (6, 8) gives 100 and misses. On a tie the lower band wins.
	int32 best = -1, bestDistance = 1000000;
	for (int32 b = 0; b < bandCount; b++)
		if (shown[size_t (b)])
			if (const int32 d = squaredDistance (where, dots[size_t (b)]); d < bestDistance)
			{
				bestDistance = d;
				best = b;
			}
	return best >= 0 && bestDistance < 100 ? best : -1;
}

int32 KpxEqDisplay::freeBandAt (int32 x) const
{
	const float f = float (int32 (xToFrequency (x)));
	int32 z = -1;
	// The first band whose upper edge lies above the frequency. With the default table 3000 Hz
	// falls in band 1, and exactly 500 Hz does too.
	for (int32 b = 0; b < bandCount; b++)
		if (zones[b + 1] > f)
		{
			z = b;
			break;
		}
	// At or above the last used band's upper edge there is no zone, hence no band.
	if (z < 0)
		return -1;
	if (!shown[size_t (z)])
		return z;
	// Outward from the zone: towards the nearer neighbour first.
	const bool downFirst = z == bandCount - 1 || (z > 0 && f < (zones[z] + zones[z + 1]) / 2);
	// If band 1 (500 to 5000 Hz) is taken, a click at 600 Hz lies below its middle of 2750, so the
	// search tries 0, then 2, then 3. Whether the found band is enabled is left to the caller.
	for (int32 d = 1; d < bandCount; d++)
		for (int32 candidate : {downFirst ? z - d : z + d, downFirst ? z + d : z - d})
			if (candidate >= 0 && candidate < bandCount && !shown[size_t (candidate)])
				return candidate;
	return -1;
}

int32 KpxEqDisplay::dragMode (int32 buttons, int32 modifiers, bool hasQ, bool hasGain, bool hasFrequency)
{
	// The order decides between combined keys: Shift with Command gives Q. A missing value lets
	// the test fall through, so Shift with the left button on a band without Q moves gain and
	// frequency. A mode is returned only if the values it writes exist, and trackBand relies on
	// that.
	if (((modifiers & kShiftModifier) || buttons == kRightButton) && hasQ)
		return 1;
	if (((modifiers & kCommandModifier) || buttons == kMiddleButton) && hasGain)
		return 2;
	if ((modifiers & kOptionModifier) && hasFrequency)
		return 3;
	if (buttons == kLeftButton && hasFrequency && hasGain)
		return 4;
	return 0;
}

bool KpxEqDisplay::onMouseDown (const UPoint& where)
{
	if (flags & kNoHandles)
		return false;
	UController* ui = UController::instance ();
	const bool doubleClick = ui && ui->isDoubleClick ();
	if (const int32 band = bandAtPoint (where); band >= 0)
	{
		if (doubleClick)
		{
			// The switch-off is an edit of its own, and the click counts as handled even if the
			// band has no such value.
			if (UValue* on = bandValue (band, "on"))
			{
				on->beginEdit ();
				on->setValueAndNotify (0);
				on->endEdit (true);
			}
			return true;
		}
		selectedBand = band;
		return trackBand (band, false);
	}
	// The loop only finds out whether any dot is free; the choice itself is made by freeBandAt, at
	// most once.
	int32 candidate = -1;
	for (int32 b = 0; b < bandCount; b++)
		if (!shown[size_t (b)])
		{
			candidate = freeBandAt (where.x);
			break;
		}
	int32 band = -1;
	if (!doubleClick && candidate >= 0 && isBandEnabled (candidate))
		band = candidate;
	else if (!isBandEnabled (candidate))
	{
		// A disabled candidate passes the click to the band after it, and no candidate at all to
		// band 0. Candidate 1 disabled means band 2, if that one is free and enabled.
		const int32 next = candidate < 0 ? 0 : candidate + 1;
		if (next < bandCount && !shown[size_t (next)] && isBandEnabled (next))
			band = next;
	}
	if (band < 0)
		return false;
	selectedBand = band;
	// Must precede trackBand, which takes its anchor from the dot while the graphic has not yet
	// reported the new band.
	setBandDot (band, where);
	return trackBand (band, true);
}

// Runs the whole drag in its own loop and returns once the buttons are up or tracking stops. All
// ways out of the loop lead through the closing edits below it.
bool KpxEqDisplay::trackBand (int32 band, bool switchedOn)
{
	UValue* on = bandValue (band, "on");
	if (!on)
		return false;
	UValue* q = bandValue (band, "q");
	UValue* gain = bandValue (band, "gain");
	UValue* frequency = bandValue (band, "freq");
	// trackStep gives up control in the middle of the drag, so this reference keeps the display
	// alive until the end.
	auto keep = sharePtr (this);
	TGTransport* transport = TGTransport::current ();
	const double nyquist = (transport ? transport->getSampleRate () : 44100.0) / 2;
	int32 onState = on->getValue ();
	// Q is computed from this start value at each step, not from the previous step, so rounding
	// does not add up.
	const int32 qStart = q ? q->getValue () : 0;
	UPoint anchor = dots[size_t (band)];
	URect hot = getClientRect ();
	// The display plus 30 pixels on each side, in its own coordinates; leaving this area switches
	// the band off.
	hot = URect (-30, -30, hot.getWidth () + 30, hot.getHeight () + 30);
	bool onEditing = false;
	if (switchedOn)
	{
		// This edit stays open until the end of the drag, so switching on and a later switching
		// off form one edit.
		on->beginEdit ();
		onEditing = true;
		on->setValueAndNotify (1);
		onState = 1;
	}
	UValue* editing[3] = {};
	// Ends the edits the new mode doesn't need and begins the missing ones. Going from gain only
	// to gain and frequency leaves the gain edit open; mode 0 closes all three.
	auto setEdits = [&] (int32 mode) {
		UValue* wanted[3] = {mode == 1 ? q : nullptr, mode == 2 || mode == 4 ? gain : nullptr, mode == 3 || mode == 4 ? frequency : nullptr};
		for (int32 i = 0; i < 3; i++)
			if (editing[i] != wanted[i])
			{
				if (editing[i])
					editing[i]->endEdit (true);
				if (wanted[i])
					wanted[i]->beginEdit ();
				editing[i] = wanted[i];
			}
	};
	UController* ui = UController::instance ();
	int32 previousMode = -1;
	bool started = false;
	UPoint previous (INT32_MIN, INT32_MIN);
	while (getMouseButtons () != 0)
	{
		UPoint p;
		if (!getMousePosition (p))
			break;
		// A resting mouse writes nothing but must still give trackStep its turn. A modifier
		// pressed meanwhile takes effect at the next movement.
		if (started && p.x == previous.x && p.y == previous.y)
		{
			if (!ui || !ui->trackStep ())
				break;
			continue;
		}
		started = true;
		previous = p;
		const int32 buttons = getMouseButtons ();
		const int32 modifiers = EquipmentDisplayBase::currentModifiers ();
		const int32 mode = dragMode (buttons, modifiers, q != nullptr, gain != nullptr, frequency != nullptr);
		// Needs a second step in this mode, so the first step of a drag cannot switch the band
		// off.
		if (mode == 4 && previousMode == 4)
		{
			const bool inside = p.x >= hot.left && p.x < hot.right && p.y >= hot.top && p.y < hot.bottom;
			const int32 wanted = inside || (modifiers & kShiftModifier) || buttons == kRightButton ? 1 : 0;
			if (wanted != onState)
			{
				// Opened only when the state really changes, and at most once per drag.
				if (!onEditing)
				{
					on->beginEdit ();
					onEditing = true;
				}
				onState = wanted;
				on->setValueAndNotify (wanted);
			}
		}
		if (mode != previousMode)
		{
			const bool fresh = previousMode != -1;
			setEdits (mode);
			// When the mode changes in mid-drag, the pointer may be far from the dot, for example
			// after a Q drag. It is put back on the dot so that further movement continues from
			// there.
			if (fresh && mode >= 2 && mode <= 4 && previousMode != 4)
			{
				UPoint at = dots[size_t (band)];
				localToScreen (at);
				if (UDesktop* desktop = UDesktop::instance ())
					desktop->setMousePosition (at.x, at.y);
			}
		}
		// Both helpers move the anchor along, so a later switch to Q measures from where the dot
		// was left.
		auto applyGain = [&] {
			gain->setValueAndNotify (yToGainValue (p.y));
			anchor = p;
		};
		auto applyFrequency = [&] {
			// Whole Hz, capped at half the sample rate: at 44100 Hz nothing above 22050 is
			// written. The value receives the number as text and converts it itself.
			double f = std::trunc (xToFrequency (p.x));
			if (f > nyquist)
				f = std::trunc (nyquist);
			char8 text[32];
			std::snprintf (text, sizeof (text), "%d", int (f));
			frequency->fromString (String (text).text16 ());
			anchor = p;
		};
		switch (mode)
		{
			// Left and down raise Q, right and up lower it.
			case 1: q->setValueAndNotify (qDragValue (qStart, anchor.x - p.x, p.y - anchor.y)); break;
			case 2: applyGain (); break;
			case 3: applyFrequency (); break;
			case 4:
				applyGain ();
				applyFrequency ();
				break;
			default: break;
		}
		previousMode = mode;
		if (!ui || !ui->trackStep ())
			break;
	}
	// Every edit this drag began ends with it.
	setEdits (0);
	if (onEditing)
		on->endEdit (true);
	// The loop took the release: the drag's end is the mouse-up.
	selectedBand = -1;
	invalidate ();
	return true;
}

bool KpxEqDisplay::onMouseUp (const UPoint&)
{
	// Covers a release that reaches the view outside trackBand's loop, which otherwise clears the
	// selection itself.
	if (flags & kNoHandles)
		return false;
	selectedBand = -1;
	invalidate ();
	return true;
}

void KpxEqDisplay::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == static_cast<CmObject*> (device))
	{
		// Message 1007 lets go of the values and keeps the device; message 2 drops the device too,
		// after which bandValue returns null.
		if (message == 1007)
			unbindParameters ();
		else if (message == 2)
		{
			unbindParameters ();
			device->removeDependent (this);
			device = nullptr;
		}
		return;
	}
	// Only a mark, so many changes before one idle pass cost a single recomputation.
	if (message == 1)
		dirty = true;
	else if (message == 2)
	{
		auto* value = dynamic_cast<UValue*> (sender);
		if (auto it = std::find (bound.begin (), bound.end (), value); value && it != bound.end ())
		{
			// Taken out of the list so that unbindParameters does not touch this value later.
			value->removeDependent (this);
			bound.erase (it);
		}
	}
}

int32 KpxEqDisplay::handleMessage (FMessage* message)
{
	if (message && message->hasId ("ContextMenu"))
		return 1;
	if (message && message->hasId ("Idle"))
	{
		if (dirty)
		{
			// Cleared before the update, so a change arriving during it is kept for the next pass.
			dirty = false;
			updateCurve ();
		}
		return 1;
	}
	return UView::handleMessage (message);
}
