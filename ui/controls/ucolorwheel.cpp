/*
 * Turns mouse positions into hue, saturation and luminance, and colours back into cursor
 * positions, for a colour circle, a luminance bar and a gradient strip. UColorWheelGeometry holds
 * the circle's conversions, shared by cursor placement, mouse hits and the painted wheel. A press
 * runs a loop in colorWheelTrackMouse that lasts until the drag ends and hands positions to a step
 * of the pressed view. The two controls store the packed colour in their value and follow outside
 * changes through updateFrom. The two selector views send a message to their window instead, and
 * need updateCursor after their fields are set from outside. The cursor sprites exist only between
 * attached and detached, so code tests them for null before use.
 */
#include "ui/controls/ucolorwheel.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolorset.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/usprite.h"
#include "values/umiscvalues.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (UColorHueSatControl, &UControl::metaClass, 1);
DEFINE_FCLASS (UColorLumControl, &UControl::metaClass, 1);
DEFINE_FCLASS (UHueSatSelectorView, &UImage::metaClass, 1);
DEFINE_FCLASS (ULumSelectorView, &UView::metaClass, 1);
DEFINE_FCLASS (UColorFadeView, &UView::metaClass, 1);

namespace
{
// Angles are in radians. Hue 0..255 is spread over one full turn, so a quarter turn is 63.75 hue
// steps.
constexpr double kColorWheelTurn = 6.2831853;
constexpr double kColorWheelHalfPi = 1.570796325;
constexpr double kColorWheelPi = 3.14159265;
constexpr double kColorWheelThreeHalvesPi = 4.712388975;

// Takes one reference, to be given back by colorWheelLetGo. A null bitmap is allowed, as both
// bitmaps of a control are optional.
void colorWheelHold (UBitmap* bitmap)
{
	if (bitmap)
		bitmap->addRef ();
}

// The pointer is passed by reference so that the caller's member becomes null with the release. A
// second call then does nothing.
void colorWheelLetGo (UBitmap*& bitmap)
{
	if (bitmap)
		bitmap->release ();
	bitmap = nullptr;
}

// The null left behind matters: attached makes a new sprite only when the member is null, and the
// selector views end a running drag when they find it null.
void colorWheelDropSprite (USprite*& sprite)
{
	if (sprite)
		sprite->release ();
	sprite = nullptr;
}

/** A sprite of the rectangle's size centred on the point, shown. */
USprite* colorWheelSprite (UView* host, const UPoint& centre, int32 w, int32 h, USprite::DrawFunction draw)
{
	// Right and bottom are computed from left and top, not from the centre, so odd sizes survive
	// the halving. Centre x 50 with width 11 gives 45 to 56, still 11 wide. The centre is also the
	// grab point, so a later moveTo names where the middle goes.
	const URect rect (centre.x - w / 2, centre.y - h / 2, centre.x - w / 2 + w, centre.y - h / 2 + h);
	auto* sprite = new USprite (host, rect, draw, centre, host);
	sprite->show ();
	return sprite;
}

// Edges are given as x, y, x + 1, y + 1 for a single pixel. The port keeps the new brush
// afterwards.
void colorWheelFill (UDrawPort& port, const URect& r, const UColor& color)
{
	port.setBrush (UBrush (color));
	port.drawRect (r);
}

UColor colorWheelBlack ()
{
	// The top byte of the packed ARGB word is alpha, so this black is opaque.
	return UColor (0xFF000000u);
}

// The cursor bitmap of the sprite's client, else a black cross of two
// 2-pixel bars through the centre.
void colorWheelDrawCross (UDrawPort& port, USprite& sprite)
{
	const URect& size = sprite.getSize ();
	// The client is the host view handed over in colorWheelSprite. Drawing uses the sprite's own
	// coordinates, with 0, 0 as its top-left corner.
	auto* wheel = dynamic_cast<UColorHueSatControl*> (sprite.getClient ());
	if (wheel && wheel->getCursorBitmap ())
	{
		port.drawBitmap (wheel->getCursorBitmap (), UPoint (0, 0), 0);
		return;
	}
	// For the 12 x 12 sprite used without a bitmap the centre is 6, and the bars cover rows 5 and
	// 6 and columns 5 and 6.
	const int32 cx = size.getWidth () / 2, cy = size.getHeight () / 2;
	colorWheelFill (port, URect (0, cy - 1, size.getWidth (), cy + 1), colorWheelBlack ());
	colorWheelFill (port, URect (cx - 1, 0, cx + 1, size.getHeight ()), colorWheelBlack ());
}

// The luminance control's cursor bitmap, else a black bar.
void colorWheelDrawBar (UDrawPort& port, USprite& sprite)
{
	auto* bar = dynamic_cast<UColorLumControl*> (sprite.getClient ());
	if (bar && bar->getCursorBitmap ())
	{
		port.drawBitmap (bar->getCursorBitmap (), UPoint (0, 0), 0);
		return;
	}
	colorWheelFill (port, URect (0, 0, sprite.getSize ().getWidth (), sprite.getSize ().getHeight ()), colorWheelBlack ());
}

// A black cross with an open centre: four 2-pixel bars from the centre.
void colorWheelDrawOpenCross (UDrawPort& port, USprite& sprite)
{
	const int32 w = sprite.getSize ().getWidth (), h = sprite.getSize ().getHeight ();
	// With the 11 x 11 sprite the centre is 5 and arm is 3. The upper bar covers rows 1 to 3 and
	// the lower one rows 7 to 9, which leaves rows 4 to 6 open so the picked colour shows through.
	const int32 cx = w / 2, cy = h / 2, arm = w / 4 + 1;
	const UColor black = colorWheelBlack ();
	colorWheelFill (port, URect (cx - 1, cy - arm - 1, cx + 1, cy - 1), black);
	colorWheelFill (port, URect (cx - arm - 1, cy - 1, cx - 1, cy + 1), black);
	colorWheelFill (port, URect (cx - 1, cy + 2, cx + 1, cy + arm + 2), black);
	colorWheelFill (port, URect (cx + 2, cy - 1, cx + arm + 2, cy + 1), black);
}

void colorWheelLine (UDrawPort& port, USprite& sprite)
{
	colorWheelFill (port, URect (0, 0, sprite.getSize ().getWidth (), sprite.getSize ().getHeight ()), colorWheelBlack ());
}

UColor colorWheelColorOf (UValue* value)
{
	// Stays a default UColor when the value is null or is not a UColorValue, so callers need no
	// check of their own.
	UColor color;
	if (auto* colorValue = dynamic_cast<UColorValue*> (value))
		colorValue->getColor (color);
	return color;
}

// A null luminance leaves "Lum" out of the message, which lets the receiver tell a change on the
// wheel from one on the bar.
void colorWheelTellWindow (UView* view, int32 hue, int32 saturation, const int32* luminance)
{
	UWindow* window = view->getWindow ();
	if (!window)
		return;
	// The message lives on the stack and is gone once handleMessage returns.
	FMessage message ("HLS Change");
	message.setInt ("Hue", hue);
	message.setInt ("Sat", saturation);
	if (luminance)
		message.setInt ("Lum", *luminance);
	message.setObject ("Sender", view, false);
	window->handleMessage (&message);
}

/** Hands step every mouse position, from the press on, while a button is
 * held and the controller's tracking step goes on. */
template <class Step> void colorWheelTrackMouse (UView* view, const UPoint& where, Step step)
{
	UController* controller = UController::instance ();
	UPoint mouse = where;
	for (;;)
	{
		// The step runs before the button is tested, so a short click still gets one call, with
		// the position of the press. A step ends the drag early by returning false.
		if (!step (mouse))
			break;
		// The tests run from left to right: the tracking step first, then the buttons, and the
		// mouse position is refreshed last, only if the drag goes on. Without a controller the
		// loop ends after one step.
		if (!controller || !controller->trackStep () || view->getMouseButtons () == 0 || !view->getMousePosition (mouse))
			break;
	}
}

/** The same for a control's drag: the value inside one edit, the pointer
 * hidden meanwhile. */
template <class Step> void colorWheelTrackEdit (UView* view, UValue* value, const UPoint& where, Step step)
{
	UController* controller = UController::instance ();
	if (controller)
		controller->showCursor (false);
	// The begin and end calls enclose the whole loop, so all changes of one drag fall into one
	// edit. The value must not be null and must outlive the loop; callers pass one they hold a
	// reference to.
	value->beginEdit ();
	colorWheelTrackMouse (view, where, step);
	value->endEdit (true);
	if (controller)
		controller->showCursor (true);
}

/** Stores the colour with notification when its packed word changed. */
void colorWheelStore (UValue* value, const UColor& color)
{
	// Both sides are compared as signed words, because an opaque colour is negative as an int32:
	// 0xFF000000 is -16777216. Mouse moves that lead to the same packed colour cause no
	// notification.
	if (value && int32 (color.getARGB ()) != value->getValue ())
		value->setValueAndNotify (int32 (color.getARGB ()));
}
} // namespace

//--- Geometry ----------------------------------------------------------------------

UPoint UColorWheelGeometry::pointFromHueSat (int32 hue, int32 saturation) const
{
	// The radius comes from the width alone; the height only centres the wheel. With w and h 200
	// and margin 6, hue 0 at saturation 255 gives (106, 6), the top of the rim. Hue 64 gives (7,
	// 106), on the left, as the sine falls just short of 1 and 99.998 is cut to 99.
	const int32 cx = w / 2, cy = h / 2;
	const double angle = double (hue) / 255.0 * kColorWheelTurn;
	const double radius = double (cx) * saturation / 255.0;
	return UPoint (cx - int32 (std::sin (angle) * radius) + margin, cy - int32 (std::cos (angle) * radius) + margin);
}

bool UColorWheelGeometry::hueSatFromPoint (const UPoint& point, int32& hue, int32& saturation) const
{
	const int32 cx = w / 2, cy = h / 2;
	// Measured from the point to the centre, so dx is positive on the left and dy is positive
	// above. This is what makes hue grow counter-clockwise.
	const double dx = double (cx + margin - point.x), dy = double (cy + margin - point.y);
	double d = std::sqrt (dx * dx + dy * dy);
	double angle;
	// The axes are handled apart from the quadrants. The centre itself also lands here, where dx
	// is 0: it yields hue 191 with saturation 0, and no division by a zero distance takes place.
	if (dy == 0)
	{
		angle = dx > 0 ? kColorWheelHalfPi : kColorWheelThreeHalvesPi;
		d = std::fabs (dx);
	}
	else if (dx == 0)
	{
		angle = dy > 0 ? 0.0 : kColorWheelPi;
		d = std::fabs (dy);
	}
	else if (dx > 0 && dy > 0)
		angle = std::asin (dx / d);
	else if (dx > 0)
		angle = std::asin (std::fabs (dy) / d) + kColorWheelHalfPi;
	else if (dy < 0)
		angle = std::asin (std::fabs (dx) / d) + kColorWheelPi;
	else
		angle = kColorWheelTurn - std::asin (std::fabs (dx) / d);
	// Halved as a double, so an odd width keeps its half pixel: width 11 has its centre at 5 but a
	// radius of 5.5.
	const double half = double (w) / 2.0;
	// Truncated, so a point straight to the left gives 63.75 cut to 63.
	hue = int32 (angle / kColorWheelTurn * 255.0);
	// The distance is capped at the radius, so a point outside still gets a usable hue and
	// saturation 255. The false result tells callers to put the cursor on the rim instead of under
	// the mouse. At radius 100, distance 50 gives 127.
	saturation = half > 0 ? int32 (std::min (half, d) / half * 255.0) : 0;
	return d <= half;
}

//--- UColorHueSatControl ---------------------------------------------------------

UColorHueSatControl::UColorHueSatControl (const URect& size, UColorValue* value, UBitmap* wheel, UBitmap* cursor)
: UControl (size, nullptr, value, 0), margin (cursor ? (cursor->getWidth () - 1) / 2 : 6), wheelBitmap (wheel),
  cursorBitmap (cursor)
{
	colorWheelHold (wheelBitmap);
	colorWheelHold (cursorBitmap);
	// Only the left and top of the given rectangle count. A wheel 200 wide with a 13-wide cursor
	// gets margin 6 and a control 212 wide.
	const int32 w = (wheel ? wheel->getWidth () : 0) + 2 * margin, h = (wheel ? wheel->getHeight () : 0) + 2 * margin;
	setFrame (URect (size.left, size.top, size.left + w, size.top + h), false);
	updateClientRect ();
	// The parameter hides the member of the same name, hence this->value. With no value the three
	// fields come from a default colour.
	colorWheelColorOf (this->value).getHueSatLum (hue, saturation, luminance);
}

UColorHueSatControl::UColorHueSatControl (const UColorHueSatControl& other)
: UControl (other), margin (other.margin), wheelBitmap (other.wheelBitmap), cursorBitmap (other.cursorBitmap),
  hue (other.hue), saturation (other.saturation), luminance (other.luminance)
{
	// The copy makes its own sprite when it is attached.
	colorWheelHold (wheelBitmap);
	colorWheelHold (cursorBitmap);
}

UColorHueSatControl::~UColorHueSatControl ()
{
	// The sprite holds this view as its host and client, so it is dropped before the view goes
	// away.
	colorWheelDropSprite (cursorSprite);
	colorWheelLetGo (wheelBitmap);
	colorWheelLetGo (cursorBitmap);
}

UColorWheelGeometry UColorHueSatControl::geometry () const
{
	// Takes off the margins that the constructor added, so w and h are those of the wheel: 212 - 2
	// * 6 = 200.
	return UColorWheelGeometry {getWidth () - 2 * margin, getHeight () - 2 * margin, margin};
}

void UColorHueSatControl::pointFromHueSat (int32 h, int32 s, UPoint& point) const
{
	point = geometry ().pointFromHueSat (h, s);
}

bool UColorHueSatControl::hueSatFromPoint (const UPoint& point, int& h, int& s) const
{
	return geometry ().hueSatFromPoint (point, h, s);
}

void UColorHueSatControl::draw (const URect& area)
{
	if (!wheelBitmap)
		return;
	UDrawPort port (this);
	port.drawBitmap (wheelBitmap, UPoint (margin, margin), 0);
}

bool UColorHueSatControl::attached (UView* parent)
{
	const bool result = UControl::attached (parent);
	if (!cursorSprite && getWindow ())
	{
		// Always even, so the sprite has equal halves around its centre. A 13-wide cursor bitmap
		// gives 12, the same side as the drawn cross.
		const int32 side = cursorBitmap ? 2 * ((cursorBitmap->getWidth () - 1) / 2) : 12;
		UPoint at;
		pointFromHueSat (hue, saturation, at);
		cursorSprite = colorWheelSprite (this, at, side, side, colorWheelDrawCross);
	}
	return result;
}

bool UColorHueSatControl::detached (UView* parent)
{
	colorWheelDropSprite (cursorSprite);
	return UControl::detached (parent);
}

void UColorHueSatControl::updateFrom (CmObject* sender, int32 message)
{
	// The sender is compared as a CmObject pointer so that both sides have the same type. Messages
	// from other senders go only to the base class.
	if (message == 1 && cursorSprite && value && sender == static_cast<CmObject*> (value))
	{
		// Read into locals: the fields are left alone, so a running drag keeps its own hue and
		// saturation rather than values recovered from the packed colour.
		int h = 0, s = 0, l = 0;
		colorWheelColorOf (value).getHueSatLum (h, s, l);
		UPoint at;
		pointFromHueSat (h, s, at);
		cursorSprite->moveTo (at);
	}
	UControl::updateFrom (sender, message);
}

bool UColorHueSatControl::onMouseDown (const UPoint& where)
{
	if (!value)
		return true;
	// The loop and the value's notifications run other code that may let go of the control or its
	// value. These two references keep both alive until the edit is closed.
	auto keep = sharePtr (this);
	IPtr<UValue> edited = sharePtr (value);
	// The luminance read here stays fixed for the whole drag; the wheel changes only hue and
	// saturation.
	colorWheelColorOf (edited.get ()).getHueSatLum (hue, saturation, luminance);
	UPoint last;
	bool first = true;
	colorWheelTrackEdit (this, edited.get (), where, [&] (const UPoint& mouse) {
		// The flag lets the first position through even if it equals the default point in last.
		// Afterwards a mouse at rest causes no work.
		if (first || mouse.x != last.x || mouse.y != last.y)
		{
			first = false;
			last = mouse;
			UPoint at = mouse;
			// Hue and saturation are written in either case. Outside the wheel the cursor is moved
			// to the rim, while last keeps the real mouse position for the next comparison.
			if (!hueSatFromPoint (mouse, hue, saturation))
				pointFromHueSat (hue, saturation, at);
			if (cursorSprite)
				cursorSprite->moveTo (at);
			UColor color (colorWheelColorOf (edited.get ()));
			color.setHueSatLum (hue, saturation, luminance);
			colorWheelStore (edited.get (), color);
		}
		return true;
	});
	return true;
}

//--- UColorLumControl ------------------------------------------------------------

UColorLumControl::UColorLumControl (const URect& size, UColorValue* value, UBitmap* cursor)
: UControl (size, nullptr, value, 0), margin (cursor ? cursor->getHeight () / 2 : 1), cursorBitmap (cursor)
{
	colorWheelHold (cursorBitmap);
	if (cursor)
	{
		// The width comes from the cursor bitmap, while the height stays that of the given
		// rectangle.
		setFrame (URect (size.left, size.top, size.left + cursor->getWidth (), size.bottom), false);
		updateClientRect ();
	}
	colorWheelColorOf (this->value).getHueSatLum (hue, saturation, luminance);
}

UColorLumControl::UColorLumControl (const UColorLumControl& other)
: UControl (other), margin (other.margin), cursorBitmap (other.cursorBitmap), hue (other.hue),
  saturation (other.saturation), luminance (other.luminance)
{
	colorWheelHold (cursorBitmap);
}

UColorLumControl::~UColorLumControl ()
{
	colorWheelDropSprite (cursorSprite);
	colorWheelLetGo (cursorBitmap);
}

int32 UColorLumControl::luminanceFromPosition (int32 y) const
{
	// Luminance falls as y grows. With height 104 and margin 4 the span is 100: row 4 gives 244,
	// row 50 gives 127, row 100 gives 0. Rows below the span turn negative, so callers clamp the
	// result.
	const int32 span = getHeight () - margin;
	if (span <= 0)
		return 0;
	return int32 ((1.0 - double (y) / span) * 255.0);
}

int32 UColorLumControl::positionFromLuminance (int32 l) const
{
	// The reverse mapping, also truncated, so a round trip can shift by a row: with a span of 100,
	// row 50 gives luminance 127, which leads back to row 51.
	const int32 span = getHeight () - margin;
	return span - int32 (double (l) / 255.0 * span);
}

void UColorLumControl::draw (const URect& area)
{
	int h = 0, s = 0, l = 0;
	colorWheelColorOf (value).getHueSatLum (h, s, l);
	// The margin, half the cursor's height, also serves as the inset at the left and right.
	// Nothing is painted when the two insets meet.
	const int32 left = margin, right = getWidth () - margin;
	if (right <= left)
		return;
	UDrawPort port (this);
	for (int32 y = margin; y <= getHeight () - margin; ++y)
	{
		UColor row;
		row.setHueSatLum (h, s, std::clamp (luminanceFromPosition (y), 0, 255));
		colorWheelFill (port, URect (left, y, right, y + 1), row);
	}
}

bool UColorLumControl::attached (UView* parent)
{
	const bool result = UControl::attached (parent);
	if (!cursorSprite && getWindow ())
	{
		// Rounded down to even sizes. A cursor 9 high gives a sprite of 8 and a margin of 4, so at
		// the topmost drag row, 4, it covers rows 0 to 7 and stays inside the control.
		const int32 w = cursorBitmap ? 2 * (cursorBitmap->getWidth () / 2) : getWidth ();
		const int32 h = cursorBitmap ? 2 * (cursorBitmap->getHeight () / 2) : 2;
		cursorSprite = colorWheelSprite (this, UPoint (getWidth () / 2, positionFromLuminance (luminance)), w, h,
		                                 colorWheelDrawBar);
	}
	return result;
}

bool UColorLumControl::detached (UView* parent)
{
	colorWheelDropSprite (cursorSprite);
	return UControl::detached (parent);
}

void UColorLumControl::updateFrom (CmObject* sender, int32 message)
{
	if (message == 1 && cursorSprite && value && sender == static_cast<CmObject*> (value))
	{
		int h = 0, s = 0, l = 0;
		colorWheelColorOf (value).getHueSatLum (h, s, l);
		// Half the sprite's width is the same x that attached uses, so only the row changes.
		cursorSprite->moveTo (UPoint (cursorSprite->getSize ().getWidth () / 2, positionFromLuminance (l)));
	}
	UControl::updateFrom (sender, message);
}

bool UColorLumControl::onMouseDown (const UPoint& where)
{
	if (!value)
		return true;
	auto keep = sharePtr (this);
	IPtr<UValue> edited = sharePtr (value);
	colorWheelColorOf (edited.get ()).getHueSatLum (hue, saturation, luminance);
	int32 lastY = 0;
	bool first = true;
	colorWheelTrackEdit (this, edited.get (), where, [&] (const UPoint& mouse) {
		// The inner max keeps the upper bound from falling below the lower one in a very low
		// control, since std::clamp requires ordered bounds.
		const int32 y = std::clamp (mouse.y, margin, std::max (margin, getHeight () - margin));
		if (first || y != lastY)
		{
			first = false;
			lastY = y;
			if (cursorSprite)
				cursorSprite->moveTo (UPoint (cursorSprite->getSize ().getWidth () / 2, y));
			luminance = std::clamp (luminanceFromPosition (y), 0, 255);
			// At luminance 0 every hue and saturation is the same black, and the next press reads
			// both back from the stored colour. Stopping at 1 avoids storing a colour that has
			// lost them entirely.
			if (luminance == 0)
				luminance = 1;
			UColor color (colorWheelColorOf (edited.get ()));
			color.setHueSatLum (hue, saturation, luminance);
			colorWheelStore (edited.get (), color);
		}
		return true;
	});
	return true;
}

//--- UHueSatSelectorView ---------------------------------------------------------

UHueSatSelectorView::UHueSatSelectorView (const URect& size, UBitmap* bitmap) : UImage (size, bitmap) {}

// cursorSprite is not copied and starts as null, so the copy gets its own sprite when attached.
UHueSatSelectorView::UHueSatSelectorView (const UHueSatSelectorView& other)
: UImage (other), hue (other.hue), saturation (other.saturation)
{
}

UHueSatSelectorView::~UHueSatSelectorView ()
{
	colorWheelDropSprite (cursorSprite);
}

bool UHueSatSelectorView::hueSatFromPoint (const UPoint& point, int& h, int& s) const
{
	return geometry ().hueSatFromPoint (point, h, s);
}

void UHueSatSelectorView::updateCursor ()
{
	// setHueSat only stores the numbers, so the cursor moves when this is called afterwards.
	// Without a sprite nothing happens; attached calls this again once it has made one.
	if (cursorSprite)
		cursorSprite->moveTo (geometry ().pointFromHueSat (hue, saturation));
}

void UHueSatSelectorView::draw (const URect& area)
{
	if (getBitmap ())
	{
		UImage::draw (area);
		return;
	}
	UDrawPort port (this);
	const UColorWheelGeometry wheel = geometry ();
	// Only the requested area is computed, pixel by pixel. Points outside the circle are skipped
	// and keep what was there.
	for (int32 y = area.top; y <= area.bottom; ++y)
		for (int32 x = area.left; x <= area.right; ++x)
		{
			int h = 0, s = 0;
			if (!wheel.hueSatFromPoint (UPoint (x, y), h, s))
				continue;
			UColor pixel;
			pixel.setHueSatLum (h, s, 130);
			colorWheelFill (port, URect (x, y, x + 1, y + 1), pixel);
		}
}

bool UHueSatSelectorView::attached (UView* parent)
{
	const bool result = UImage::attached (parent);
	if (!cursorSprite && getWindow ())
	{
		// Made at the centre first; updateCursor then moves it to the stored hue and saturation.
		cursorSprite = colorWheelSprite (this, UPoint (getWidth () / 2, getHeight () / 2), 11, 11, colorWheelDrawOpenCross);
		updateCursor ();
	}
	return result;
}

bool UHueSatSelectorView::detached (UView* parent)
{
	colorWheelDropSprite (cursorSprite);
	return UImage::detached (parent);
}

bool UHueSatSelectorView::onMouseDown (const UPoint& where)
{
	if (cursorSprite)
	{
		auto keep = sharePtr (this);
		UPoint last;
		bool first = true;
		colorWheelTrackMouse (this, where, [&] (const UPoint& mouse) {
			// The window's reaction to a message, or the tracking step, may detach this view and
			// drop the sprite, so it is tested anew at each step and its loss ends the drag.
			if (!cursorSprite)
				return false;
			if (first || mouse.x != last.x || mouse.y != last.y)
			{
				first = false;
				last = mouse;
				UPoint at = mouse;
				if (!hueSatFromPoint (mouse, hue, saturation))
					at = geometry ().pointFromHueSat (hue, saturation);
				cursorSprite->moveTo (at);
				colorWheelTellWindow (this, hue, saturation, nullptr);
			}
			return true;
		});
	}
	// The base class sees the press only after the drag is over, and its result is returned.
	return UImage::onMouseDown (where);
}

//--- ULumSelectorView ------------------------------------------------------------

ULumSelectorView::ULumSelectorView (const ULumSelectorView& other)
: UView (other), hue (other.hue), saturation (other.saturation), luminance (other.luminance)
{
}

ULumSelectorView::~ULumSelectorView ()
{
	colorWheelDropSprite (cursorSprite);
}

void ULumSelectorView::updateCursor ()
{
	if (!cursorSprite)
		return;
	const int32 h = getHeight (), spriteHeight = cursorSprite->getSize ().getHeight ();
	// The smaller value keeps the line inside the view. At height 100 with a 2-pixel line,
	// luminance 128 gives row 50, and luminance 0 gives 98 instead of 100.
	const int32 y = std::min (h - int32 (double (h) * luminance / 255.0), h - spriteHeight);
	cursorSprite->moveTo (UPoint (0, y));
}

void ULumSelectorView::draw (const URect& area)
{
	UDrawPort port (this);
	// Painted first, because the bar covers only the middle half of the width: in a view 40 wide,
	// columns 10 to 29.
	if (UBrush* background = getBackground ())
	{
		port.setBrush (*background);
		port.drawRect (getClientRect ());
	}
	const int32 w = getWidth (), h = getHeight ();
	if (h <= 0)
		return;
	for (int32 y = area.top; y <= area.bottom; ++y)
	{
		UColor row;
		// Row 0 gives 255 and row h gives 0; the clamp catches rows of the area beyond the view.
		row.setHueSatLum (hue, saturation, std::clamp (int32 ((1.0 - double (y) / h) * 255.0), 0, 255));
		colorWheelFill (port, URect (w / 4, y, w * 3 / 4, y + 1), row);
	}
}

bool ULumSelectorView::attached (UView* parent)
{
	const bool result = UView::attached (parent);
	if (!cursorSprite && getWindow ())
	{
		// The grab point is the top-left corner, so moveTo names the top row.
		const URect line (0, getHeight () - 2, getWidth (), getHeight ());
		// Built directly, since colorWheelSprite would make the centre the grab point.
		cursorSprite = new USprite (this, line, colorWheelLine, UPoint (line.left, line.top), this);
		cursorSprite->show ();
	}
	return result;
}

bool ULumSelectorView::detached (UView* parent)
{
	colorWheelDropSprite (cursorSprite);
	return UView::detached (parent);
}

bool ULumSelectorView::onMouseDown (const UPoint& where)
{
	if (cursorSprite)
	{
		auto keep = sharePtr (this);
		const int32 h = getHeight ();
		// Works as "no row yet", because negative rows are turned away below.
		int32 lastY = -1;
		colorWheelTrackMouse (this, where, [&] (const UPoint& mouse) {
			if (!cursorSprite)
				return false;
			// Rows outside the view are ignored, not clamped, so a drag past an edge keeps the
			// last row reached inside. This also keeps the luminance within 0..255 without a
			// clamp.
			if (mouse.y >= 0 && mouse.y <= h && mouse.y != lastY && h > 0)
			{
				lastY = mouse.y;
				const int32 spriteHeight = cursorSprite->getSize ().getHeight ();
				cursorSprite->moveTo (UPoint (0, std::min (mouse.y, h - spriteHeight)));
				luminance = int32 ((1.0 - double (mouse.y) / h) * 255.0);
				colorWheelTellWindow (this, hue, saturation, &luminance);
			}
			return true;
		});
	}
	return UView::onMouseDown (where);
}

//--- UColorFadeView --------------------------------------------------------------

UColorFadeView::UColorFadeView (const URect& size, UColorSet* set, int32 fromIndex, int32 toIndex)
: UView (size), fromIndex (fromIndex), toIndex (toIndex)
{
	// The indices must be set by now, as watch reads both colours with them. colorSet is still
	// null here, so no earlier set is let go.
	watch (set);
}

UColorFadeView::UColorFadeView (const UColorFadeView& other)
: UView (other), fromIndex (other.fromIndex), toIndex (other.toIndex)
{
	watch (other.colorSet);
}

UColorFadeView::~UColorFadeView ()
{
	watch (nullptr);
}

void UColorFadeView::watch (UColorSet* set)
{
	if (set)
	{
		// The new set is referenced before the old one is released, so a set that is passed in
		// again cannot be destroyed in between.
		set->addRef ();
		set->addDependent (this);
	}
	if (colorSet)
	{
		// Taken off the dependents first, because the release may destroy the set.
		colorSet->removeDependent (this);
		colorSet->release ();
	}
	colorSet = set;
	if (colorSet)
	{
		fromColor = colorSet->getColor (fromIndex);
		toColor = colorSet->getColor (toIndex);
	}
}

void UColorFadeView::updateFrom (CmObject* sender, int32 message)
{
	// Whatever the message number, one from the set refreshes the colours and goes no further.
	if (colorSet && sender == static_cast<CmObject*> (colorSet))
	{
		fromColor = colorSet->getColor (fromIndex);
		toColor = colorSet->getColor (toIndex);
		invalidate ();
		return;
	}
	UView::updateFrom (sender, message);
}

void UColorFadeView::draw (const URect& area)
{
	const int32 w = getWidth (), h = getHeight ();
	UDrawPort port (this);
	for (float x = 0; x <= float (w); x += 1.f)
	{
		// Runs from 0 at the left edge to 1 at x equal to the width, so x 50 of 100 gives an even
		// mix. The test avoids a division by zero in a view without width.
		const float amount = w > 0 ? x / float (w) : 0.f;
		colorWheelFill (port, URect (int32 (x), 0, int32 (x) + 1, h), UColor (fromColor, toColor, amount));
	}
}
