/*
 * Mouse events of a view pass through the mover to its cursor, which stores the point and lets
 * update () erase and redraw the bands in the overlay. The look comes from one process-wide
 * settings record that a cursor copies in applyPreferences (), so a later change of the settings
 * reaches an existing cursor when that is called again. Until the first such call the mask width
 * is 0 and the bands have no width. The same record goes to and from two kinds of store through
 * one pair of templates, with a key table for each kind.
 */
#include "ui/views/ucrosshaircursor.h"

#include "components/fdefaults.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/desktop/uoverlaywindow.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"

#include <algorithm>
#include <cstdlib>

DEFINE_UVALUE_CLASS (CCursorWidthValue, &UIntValue::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UCrossHairCursor, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UCrossHairView, &UView::metaClass, 0);

namespace {

// The mask's alpha channel (16 bits).
constexpr uint16 kCrossHairMaskAlpha = 52428;

// The initialisers are the built-in settings, and reset () just assigns a fresh object. A new
// setting therefore needs its initialiser here, a key in both tables and a line in the store and
// the load template.
struct CrossHairSettingsData
{
	bool showVertical = true;
	bool showHorizontal = false;
	int32 maskWidth = 2;
	uint32 maskColor = UColor::getNamedColor (4);
	uint32 lineColor = UColor::getNamedColor (0);
	int32 lineStyle = 0;
};

CrossHairSettingsData& crossHairSettings ()
{
	// Built at the first call, so the named colours are looked up then and not while global
	// objects are being initialised.
	static CrossHairSettingsData data;
	return data;
}

// A colour stored without alpha is opaque.
uint32 crossHairOpaque (uint32 argb)
{
	// 0x00FF0000 becomes 0xFFFF0000 and 0x80FF0000 stays as it is. Alpha 0 cannot be kept: even 0
	// turns into opaque black.
	return argb <= 0xFFFFFF ? argb | 0xFF000000u : argb;
}

} // namespace

//--- UCrossHairSettings -----------------------------------------------------------

bool UCrossHairSettings::getShowVertical () { return crossHairSettings ().showVertical; }
void UCrossHairSettings::setShowVertical (bool on) { crossHairSettings ().showVertical = on; }
bool UCrossHairSettings::getShowHorizontal () { return crossHairSettings ().showHorizontal; }
void UCrossHairSettings::setShowHorizontal (bool on) { crossHairSettings ().showHorizontal = on; }
int32 UCrossHairSettings::getMaskWidth () { return crossHairSettings ().maskWidth; }
uint32 UCrossHairSettings::getMaskColor () { return crossHairSettings ().maskColor; }
uint32 UCrossHairSettings::getLineColor () { return crossHairSettings ().lineColor; }
int32 UCrossHairSettings::getLineStyle () { return crossHairSettings ().lineStyle; }

void UCrossHairSettings::setMaskWidth (int32 width)
{
	crossHairSettings ().maskWidth = std::clamp (width, kMinMaskWidth, kMaxMaskWidth);
}

void UCrossHairSettings::setMaskColor (uint32 argb)
{
	crossHairSettings ().maskColor = crossHairOpaque (argb);
}

void UCrossHairSettings::setLineColor (uint32 argb)
{
	crossHairSettings ().lineColor = crossHairOpaque (argb);
}

void UCrossHairSettings::setLineStyle (int32 style)
{
	crossHairSettings ().lineStyle = std::clamp (style, 0, 1);
}

void UCrossHairSettings::reset ()
{
	crossHairSettings () = CrossHairSettingsData ();
}

namespace {

// The names of the settings in one stored form, in the order of the fields.
struct CrossHairSettingsKeys
{
	const char8* showVertical;
	const char8* showHorizontal;
	const char8* maskWidth;
	const char8* maskColor;
	const char8* lineColor;
	const char8* lineStyle;
};

// Both tables are filled by position, so a swapped pair would still compile and exchange two
// settings. After renaming a key, values stored under the old name are passed over on loading and
// the setting keeps its current value.
constexpr CrossHairSettingsKeys kCrossHairAttributeKeys = {"Enabled V",     "Enabled H",     "MaskWidth",
                                                           "UserMaskColor", "UserLineColor", "LineStyle"};
constexpr CrossHairSettingsKeys kCrossHairDefaultsKeys = {"Show Cursor V", "Show Cursor H", "Mask Width",
                                                          "Mask Color",    "Line Color",    "Line Style"};

// Both stored forms (FAttributes, FDefaults) write and read the same fields
// under their own names.
template <class Store>
void crossHairStoreSettings (Store& store, const CrossHairSettingsKeys& keys)
{
	const CrossHairSettingsData& s = crossHairSettings ();
	store.setInt (keys.showVertical, s.showVertical ? 1 : 0);
	store.setInt (keys.showHorizontal, s.showHorizontal ? 1 : 0);
	store.setInt (keys.maskWidth, s.maskWidth);
	store.setInt (keys.lineStyle, s.lineStyle);
	// The cast keeps the bits: 0xFFFF0000 is stored as -65536, and the mask in
	// crossHairLoadSettings () turns that back into 0xFFFF0000.
	store.setInt (keys.maskColor, (int32)s.maskColor);
	store.setInt (keys.lineColor, (int32)s.lineColor);
}

template <class Store>
void crossHairLoadSettings (Store& store, const CrossHairSettingsKeys& keys)
{
	// Numbers are read wide and kept within their ranges by the setters;
	// colours are the low 32 bits (they are stored as signed words).
	int64 number = 0;
	if (store.getInt64 (keys.showVertical, number))
		UCrossHairSettings::setShowVertical (number != 0);
	if (store.getInt64 (keys.showHorizontal, number))
		UCrossHairSettings::setShowHorizontal (number != 0);
	// The clamp has to come before the cast: 4294967297 cut to 32 bits would pass as width 1,
	// whereas clamped as a 64-bit number it gives 3.
	if (store.getInt64 (keys.maskWidth, number))
		UCrossHairSettings::setMaskWidth (
		    (int32)std::clamp<int64> (number, UCrossHairSettings::kMinMaskWidth, UCrossHairSettings::kMaxMaskWidth));
	if (store.getInt64 (keys.maskColor, number))
		UCrossHairSettings::setMaskColor ((uint32)(number & 0xFFFFFFFF));
	if (store.getInt64 (keys.lineColor, number))
		UCrossHairSettings::setLineColor ((uint32)(number & 0xFFFFFFFF));
	if (store.getInt64 (keys.lineStyle, number))
		UCrossHairSettings::setLineStyle ((int32)std::clamp<int64> (number, 0, 1));
}

} // namespace

void UCrossHairSettings::storeAttributes (FAttributes& attributes)
{
	crossHairStoreSettings (attributes, kCrossHairAttributeKeys);
}

void UCrossHairSettings::loadAttributes (FAttributes& attributes)
{
	crossHairLoadSettings (attributes, kCrossHairAttributeKeys);
}

void UCrossHairSettings::writeDefaults (FDefaults& defaults)
{
	crossHairStoreSettings (defaults, kCrossHairDefaultsKeys);
}

void UCrossHairSettings::readDefaults (FDefaults& defaults)
{
	crossHairLoadSettings (defaults, kCrossHairDefaultsKeys);
}

//--- CCursorWidthValue ------------------------------------------------------------

void CCursorWidthValue::toString (String& text)
{
	text.format ("%d", 2 * getValue () - 1);
}

void CCursorWidthValue::fromString (const char16* text)
{
	String s (text ? text : u"");
	int64 number = 0;
	int32 width = 1;
	// The integer division drops the half, so 4 gives 3 / 2 + 1 = 2, the same as 3. 9 gives 5 and
	// -7 gives -3, which the value's own range 1..3 then limits to 3 and 1. Clamping to 1000 first
	// keeps the subtraction from overflowing and the result within int32.
	if (s.scanInt64 (number))
		width = (int32)(std::clamp<int64> (number, -1000, 1000) - 1) / 2 + 1;
	setValue (width);
}

//--- UCrossHairCursor -------------------------------------------------------------

UCrossHairCursor::UCrossHairCursor (UView* view, int32 linesOff)
: view (view), linesOff (linesOff), overlay (new UOverlayDrawing)
{
}

UCrossHairCursor::~UCrossHairCursor ()
{
	// The bands are cleared while the overlay object still exists; the release after it gives up
	// the reference from the constructor.
	if (shown && view)
		overlay->clearArea (view, true);
	overlay->release ();
}

// Copies the settings without drawing. A cursor already shown keeps its old look until the next
// update ().
void UCrossHairCursor::applyPreferences ()
{
	pen.color = UColor (UCrossHairSettings::getLineColor ());
	pen.style = UCrossHairSettings::getLineStyle () == 1 ? UPen::kDotted : UPen::kSolid;
	UColor mask (UCrossHairSettings::getMaskColor ());
	// Replaces whatever alpha the stored mask colour has, so that setting contributes just red,
	// green and blue. The line colour keeps its own alpha.
	mask.alpha = kCrossHairMaskAlpha;
	brush.setColor (mask);
	maskWidth = UCrossHairSettings::getMaskWidth ();
	// Bits are set here and not cleared, so a line switched off through the constructor stays off
	// whatever the settings say. Showing a line again after it was off takes a new cursor.
	if (!UCrossHairSettings::getShowVertical ())
		linesOff |= kVerticalOff;
	if (!UCrossHairSettings::getShowHorizontal ())
		linesOff |= kHorizontalOff;
}

void UCrossHairCursor::show ()
{
	if (shown)
		return;
	shown = true;
	update ();
}

void UCrossHairCursor::hide ()
{
	if (!shown)
		return;
	// Cleared before the call, because update () erases in either state and draws again if this
	// flag is set.
	shown = false;
	update ();
}

void UCrossHairCursor::moveTo (const UPoint& where)
{
	if (where.x == position.x && where.y == position.y)
		return;
	// While hidden there is nothing to erase; the point is kept for the next show ().
	if (!shown)
	{
		position = where;
		return;
	}
	// Two passes: the first runs with the old position and the flag off and just erases, the
	// second draws at the new position. An override of update () sees both states in this order.
	shown = false;
	update ();
	position = where;
	shown = true;
	update ();
}

// Gives the rectangles reported to the overlay, which are wider than the painted bands: 3 w
// against 2 w - 1 pixels. With w = 2 and x = 40 the area spans 38 to 44, while update () paints 39
// to 42, right edges excluded.
void UCrossHairCursor::getArea (Area& area) const
{
	URect visible;
	if (view)
		view->getVisibleRect (visible);
	const int32 w = maskWidth;
	area.vertical = URect (position.x - w, visible.top, position.x + 2 * w, visible.bottom);
	if (linesOff & kHorizontalOff)
		area.horizontal = URect (0, 0, 0, 0);
	else
		area.horizontal = URect (visible.left, position.y - w, visible.right, position.y + 2 * w);
}

bool UCrossHairCursor::intersects (const URect& rect) const
{
	Area area;
	getArea (area);
	// A horizontal line that is off has a zero rectangle, which the isEmpty () test drops before
	// it is compared.
	return (!area.horizontal.isEmpty () && area.horizontal.intersects (rect)) || area.vertical.intersects (rect);
}

void UCrossHairCursor::update ()
{
	if (!view)
		return;
	Area area;
	getArea (area);
	// Stands before the test of the flag so that hide () can use this method purely to erase.
	overlay->clearArea (view, false);
	if (!shown)
		return;
	// Without a port nothing is drawn, though the flag stays set, so a later update () tries
	// again.
	auto port = adoptPtr (overlay->beginDraw (view));
	if (!port)
		return;
	port->setPen (pen);
	port->setBrush (brush);
	const int32 x = position.x;
	const int32 y = position.y;
	const int32 w = maskWidth;
	const bool vertical = !(linesOff & kVerticalOff);
	const bool horizontal = !(linesOff & kHorizontalOff);
	const URect& v = area.vertical;
	const URect& h = area.horizontal;
	// Both bands are painted before either line; the other way round the semi-transparent mask
	// would tint the lines, also where they cross.
	if (vertical)
		port->drawRect (URect (x + 1 - w, v.top, x + w, v.bottom));
	if (horizontal)
		port->drawRect (URect (h.left + 1, y + 1 - w, h.right, y + w));
	if (vertical)
	{
		port->moveTo (UPoint (x, v.top));
		port->lineTo (UPoint (x, v.bottom));
	}
	if (horizontal)
	{
		port->moveTo (UPoint (h.left, y));
		port->lineTo (UPoint (h.right, y));
	}
	// Reports the areas of getArea (), which enclose the painted bands and lines, so the overlay
	// knows the extent of this drawing.
	overlay->addArea (*port, area.vertical);
	if (horizontal)
		overlay->addArea (*port, area.horizontal);
}

//--- UCrossHairMover --------------------------------------------------------------

UCrossHairMover::UCrossHairMover (UCrossHairCursor* cursor) : cursor (cursor)
{
	if (cursor)
		cursor->addRef ();
}

UCrossHairMover::~UCrossHairMover ()
{
	if (cursor)
		cursor->release ();
}

void UCrossHairMover::setCrossHairCursor (UCrossHairCursor* newCursor)
{
	// The new cursor is counted before the old one is released; if both are the same object, the
	// reverse order could destroy it in between.
	if (newCursor)
		newCursor->addRef ();
	if (cursor)
		cursor->release ();
	cursor = newCursor;
}

void UCrossHairMover::viewDrawn (const URect& area)
{
	if (cursor)
		cursor->viewDrawn (area);
}

void UCrossHairMover::mouseMoved (const UPoint& where)
{
	if (cursor)
		cursor->moveTo (mapPoint (where));
}

void UCrossHairMover::mouseEntered (const UPoint& where)
{
	if (!cursor)
		return;
	// Moving first lets a hidden cursor just store the point, so show () draws once, at the place
	// of entry and not at the old position.
	cursor->moveTo (mapPoint (where));
	cursor->show ();
}

void UCrossHairMover::mouseLeft ()
{
	if (cursor)
		cursor->hide ();
}

//--- UCrossHairView ---------------------------------------------------------------

UCrossHairView::UCrossHairView (const URect& frame) : UView (frame)
{
	// The local pointer holds the creation reference and drops it at the end of the constructor,
	// leaving the mover's reference as the one that keeps the cursor alive.
	auto own = adoptPtr (new UCrossHairCursor (this, 0));
	setCrossHairCursor (own.get ());
}

UCrossHairView::~UCrossHairView ()
{
	// The cursor's overlay must let the view go before the view does.
	setCrossHairCursor (nullptr);
}

void UCrossHairView::draw (const URect& area)
{
	UView::draw (area);
	viewDrawn (area);
}

bool UCrossHairView::onMouseMove (const UPoint& where)
{
	mouseMoved (where);
	return true;
}

bool UCrossHairView::onMouseEnter (const UPoint& where)
{
	mouseEntered (where);
	return true;
}

bool UCrossHairView::onMouseLeave (const UPoint& where)
{
	mouseLeft ();
	return true;
}
