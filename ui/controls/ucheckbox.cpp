/*
 * Implements the shared behaviour of check boxes and radio buttons, and the drawing of each kind
 * of box. Mouse and space key both end in one toggle step, which writes the value and notifies its
 * target; the on state is not stored but read back from the value. Drawing asks the derived class
 * for the box, then adds the title to its right. The width follows from box size, title and font,
 * so whatever changes one of these recomputes it, including the derived constructors.
 */
#include "ui/controls/ucheckbox.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"

#include <numbers>

DEFINE_FCLASS (UCheckBoxBase, &UControl::metaClass, 1);
DEFINE_FCLASS (UCustomCheckBox, &UCheckBoxBase::metaClass, 1);
DEFINE_FCLASS (UCrossBox, &UCheckBoxBase::metaClass, 1);
DEFINE_FCLASS (UCustomRadioButton, &UCheckBoxBase::metaClass, 1);
// The bitmap radio button declares no class of its own and goes by this one.
DEFINE_FCLASS (UBitmapCheckBox, &UCheckBoxBase::metaClass, 1);

namespace {

constexpr int32 kSpaceKey = 7; // virtual key of the space bar

} // namespace

//------------------------------------------------------------------------
UCheckBoxBase::UCheckBoxBase (const URect& size, UValue* value, const char16* name) : UControl (size, name, value, 0)
{
	setWantsFocus (true);
	client = URect (0, 0, frame.getWidth (), frame.getHeight ());
}

bool UCheckBoxBase::isOn () const
{
	// Anything above the minimum counts as on: in a range of 0 to 10, a 5 is on, and the next
	// toggle sends 0.
	return value->getIntValue () != value->getMin ();
}

UFont UCheckBoxBase::titleFont (UScheme* scheme) const
{
	// Returns a copy, so drawing can recolour it without touching the stored font or the scheme.
	if ((checkFlags & kOwnFont) != 0 || !scheme)
		return font;
	return scheme->getFont (1);
}

URect UCheckBoxBase::boxRect () const
{
	// A control 20 high gives top (20 - 13) / 2 = 3, so the box is (0, 3, 13, 16).
	int32 top = (getHeight () - kBoxSize) / 2;
	return URect (0, top, kBoxSize, top + kBoxSize);
}

void UCheckBoxBase::drawSchemeBox (UDrawPort& port, bool cross)
{
	UScheme* scheme = getScheme ();
	if (!scheme)
		return;
	URect box = boxRect ();
	scheme->drawElement (port, box, isDrawnPressed () ? 8 : 7, nullptr);
	if (!isOn ())
		return;
	// Leaves 13 - 6 = 7 pixels a side for the mark.
	box.inset (3, 3);
	if (cross)
		scheme->drawCrossMark (port, box, scheme->getColor (13));
	else
		scheme->drawCheckMark (port, box, scheme->getColor (13));
}

void UCheckBoxBase::toggle (bool push)
{
	// Comes before the push case, so a radio button that is on sends nothing, whatever its other
	// flags.
	if ((checkFlags & kRadio) != 0 && isOn ())
		return;
	if (push)
	{
		// The target hears both edits, and the value ends at the minimum wherever it started.
		value->setValueAndNotify (value->getMax ());
		value->setValueAndNotify (value->getMin ());
	}
	else
		value->setValueAndNotify (isOn () ? value->getMin () : value->getMax ());
}

bool UCheckBoxBase::onMouseDown (const UPoint& where)
{
	if (!isEnabled ())
		return true;
	// Tracking runs its own event loop and the notification runs foreign code; either may drop the
	// last reference to this control, which is still used below.
	auto keep = sharePtr (this);
	if (trackPressUntilRelease ())
		toggle ((checkFlags & kPush) != 0);
	invalidate ();
	return true;
}

bool UCheckBoxBase::onKeyDown (const UKeyCode& key)
{
	// The order decides who gets the key: other keys go to the base, a disabled box swallows the
	// space, and false leaves it to a key command.
	if (key.virtualKey != kSpaceKey)
		return UControl::onKeyDown (key);
	if (!isEnabled ())
		return true;
	if (!ownsSpaceKey (key))
		return false;
	// The keyboard toggles even a push check box, which then stays on.
	toggle (false);
	return true;
}

void UCheckBoxBase::onFocusLost ()
{
	invalidate ();
	// Redraws at once, unless the window is gathering updates and will handle the invalid area
	// itself.
	if (UWindow* window = getWindow ())
		if (!window->isCollectingUpdates ())
			window->redraw ();
}

void UCheckBoxBase::draw (const URect& area)
{
	UDrawPort port (this);
	drawBox (port);
	if (!getName ().isEmpty ())
	{
		UScheme* scheme = getScheme ();
		UFont title = titleFont (scheme);
		if (scheme)
		{
			// The disabled colour overrides even an own font; when enabled, an own font keeps its
			// colour.
			if (!isEnabled ())
				title.setColor (scheme->getColor (21));
			else if ((checkFlags & kOwnFont) == 0)
				title.setColor (scheme->getColor (20));
		}
		port.setFont (title);
		FontMetrics metrics;
		port.getFontMetrics (metrics);
		// With ascent 10, descent 3 and height 20, the baseline is 10 + 7 / 2 = 13.
		int32 baseline = metrics.ascent + (getHeight () - metrics.ascent - metrics.descent) / 2;
		port.drawStringAt (getName ().text16 (), UPoint (getBoxSize () + kTitleGap, baseline));
	}
	UView::draw (area);
}

void UCheckBoxBase::drawFocus (bool focused)
{
	if (!focused || !isEnabled () || getName ().isEmpty ())
		return;
	UScheme* scheme = getScheme ();
	UDrawPort port (this);
	port.setFont (titleFont (scheme));
	URect text;
	port.getStringBounds (getName ().text16 (), text);
	int32 left = getBoxSize () + kTitleGap;
	int32 top = (getHeight () - text.getHeight ()) / 2;
	// For a 13 pixel box and a title of 40 by 12 in a height of 20, this is (16, 3, 60, 17),
	// within the automatic width of 62.
	URect r (left - 2, top - 1, left + text.getWidth () + 2, top + text.getHeight () + 1);
	Rect clipped;
	if (!r.intersect (Rect (0, 0, getWidth (), getHeight () - 1), clipped))
		return;
	r = URect (clipped.left, clipped.top, clipped.right, clipped.bottom);
	port.setPen (UScheme::focusPen (scheme));
	port.moveTo (UPoint (r.left, r.top));
	port.lineTo (UPoint (r.right - 1, r.top));
	port.lineTo (UPoint (r.right - 1, r.bottom - 1));
	port.lineTo (UPoint (r.left, r.bottom - 1));
	port.lineTo (UPoint (r.left, r.top));
}

void UCheckBoxBase::setName (const char16* text)
{
	// The name must be stored first, since the width is measured from it.
	UControl::setName (text);
	sizeToContent ();
}

void UCheckBoxBase::sizeToContent ()
{
	int32 width = getBoxSize () + 4;
	// Asks the default scheme, which is available in the constructor, before there is a parent. A
	// 40 pixel title beside a 13 pixel box gives 62.
	if (!getName ().isEmpty ())
		width = getBoxSize () + UFont::getStringWidth (titleFont (UScheme::getDefault ()), getName ().text16 ()) + 9;
	if (width == frame.getWidth ())
		return;
	URect r (frame);
	r.right = r.left + width;
	if (parent)
		parent->setChildFrame (this, r, true);
	else
		setFrame (r, true);
}

void UCheckBoxBase::setFont (const UFont& newFont)
{
	font = newFont;
	// Set before measuring, or the width would come from the scheme's font.
	checkFlags |= kOwnFont;
	sizeToContent ();
}

void UCheckBoxBase::setSchemeFont (int32 index, const UColor& color, uint16 fontStyle)
{
	// The font is copied, so colour and style change this control's title alone. Without a default
	// scheme the present font is restyled.
	if (UScheme* scheme = UScheme::getDefault ())
		font = scheme->getFont (index);
	font.setColor (color);
	font.setStyle (fontStyle);
	checkFlags |= kOwnFont;
	sizeToContent ();
}

//------------------------------------------------------------------------
UCustomCheckBox::UCustomCheckBox (const URect& size, UValue* value, const char16* name)
: UCheckBoxBase (size, value, name)
{
	// Called here and not in the base constructor, where the virtual box size would still be 0.
	sizeToContent ();
}

void UCustomCheckBox::drawBox (UDrawPort& port)
{
	drawSchemeBox (port, false);
}

UCrossBox::UCrossBox (const URect& size, UValue* value, const char16* name) : UCheckBoxBase (size, value, name)
{
	sizeToContent ();
}

void UCrossBox::drawBox (UDrawPort& port)
{
	drawSchemeBox (port, true);
}

UCustomRadioButton::UCustomRadioButton (const URect& size, UValue* value, const char16* name)
: UCheckBoxBase (size, value, name)
{
	checkFlags |= kRadio;
	sizeToContent ();
}

void UCustomRadioButton::drawBox (UDrawPort& port)
{
	UScheme* scheme = getScheme ();
	if (!scheme)
		return;
	constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
	URect box = boxRect ();
	UBrush* background = getBackground ();
	port.setBrush (isDrawnPressed () && background ? *background : scheme->getBrush (isDrawnPressed () ? 17 : 12));
	port.setPen (scheme->getPen (8));
	port.fillEllipse (box, 0, kTurn);
	URect saved;
	port.getClipRect (saved);
	// Moving the clip by 3 right and down confines the second outline to the lower right, which
	// shades the circle. The old clip must return before the dot is drawn.
	URect shadow (box);
	shadow.moveTo (Point (shadow.left + 3, shadow.top + 3));
	port.setClipRect (shadow);
	port.setPen (scheme->getPen (7));
	port.frameEllipse (box, 0, kTurn);
	port.setClipRect (saved);
	if (isOn ())
	{
		URect dot (box);
		dot.inset (4, 4);
		// A copy, so the wider pen does not alter the scheme's.
		UPen pen (scheme->getPen (8));
		pen.width = 4;
		port.setPen (pen);
		// Tests the press alone, so a disabled button that is on keeps the normal dot although its
		// circle is drawn as pressed.
		port.setBrush (scheme->getBrush (hasFlag (kPressed) ? 12 : 13));
		port.fillEllipse (dot, 0, kTurn);
	}
}

UBitmapCheckBox::UBitmapCheckBox (const URect& size, UValue* value, const char16* name, UBitmap* theBitmap)
: UCheckBoxBase (size, value, name), bitmap (theBitmap)
{
	if (bitmap)
		bitmap->addRef ();
	sizeToContent ();
}

UBitmapCheckBox::UBitmapCheckBox (const UBitmapCheckBox& other) : UCheckBoxBase (other), bitmap (other.bitmap)
{
	// The copy needs a reference of its own, because both destructors release the bitmap.
	if (bitmap)
		bitmap->addRef ();
}

UBitmapCheckBox::~UBitmapCheckBox ()
{
	if (bitmap)
		bitmap->release ();
}

int32 UBitmapCheckBox::getBoxSize () const
{
	return bitmap ? bitmap->getWidth () : 0;
}

int32 UBitmapCheckBox::getFrameIndex () const
{
	// Disabled wins over pressed. When enabled, on adds 3 and pressed adds 1, so on and pressed is
	// frame 4.
	if (!isEnabled ())
		return isOn () ? 5 : 2;
	return (hasFlag (kPressed) ? 1 : 0) + (isOn () ? 3 : 0);
}

void UBitmapCheckBox::drawBox (UDrawPort& port)
{
	if (!bitmap)
		return;
	// A strip 12 by 72 has frames 12 high; frame 4 is cut from rows 48 to 60 and, in a control 20
	// high, lands at top 4.
	int32 frameHeight = bitmap->getHeight () / 6;
	int32 top = (getHeight () - frameHeight) / 2;
	int32 index = getFrameIndex ();
	URect source (0, frameHeight * index, bitmap->getWidth (), frameHeight * index + frameHeight);
	URect destination (0, top, bitmap->getWidth (), top + frameHeight);
	port.drawBitmapRect (bitmap, source, destination, 0);
}

UBitmapRadioButton::UBitmapRadioButton (const URect& size, UValue* value, const char16* name, UBitmap* theBitmap)
: UBitmapCheckBox (size, value, name, theBitmap)
{
	// The base constructor has already fitted the width, and the flag does not affect it.
	checkFlags |= kRadio;
	sizeToContent ();
}
