/*
 * Shows a value's text in a bitmap font, either drawn afresh at each paint or, for the rotating
 * class, kept ready in a bitmap that painting merely copies. Both classes meet in drawText, which
 * the plain display calls on its own port and render calls on an offscreen one. Font and rendered
 * bitmap are counted by hand, so a stored pointer needs its own addRef and a matching release.
 * render only replaces an existing bitmap, so attached has to create the first one before changes
 * of value or language show.
 */
#include "ui/controls/ubitmaptextdisplay.h"

#include "core/iptr.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/udrawport.h"
#include "values/uvalue.h"

#include <algorithm>
#include <string>

DEFINE_FCLASS (UBitmapTextDisplay, &UTextDisplay::metaClass, 1);
DEFINE_FCLASS (UBitmapRotateTextDisplay, &UBitmapTextDisplay::metaClass, 1);

UBitmapTextDisplay::UBitmapTextDisplay (const URect& size, uint32 style, UValue* givenValue, UBitmapFont* font,
                                        const char16* name, int32 displayWidth)
: UTextDisplay (size, style, givenValue, name, displayWidth), bitmapFont (font)
{
	if (bitmapFont)
		bitmapFont->addRef ();
	if (!givenValue && name)
		value->fromString (name);
	// Inside a constructor a virtual call reaches only the class built so far, so the base
	// constructor could not have run this override.
	updateClientRect ();
}

UBitmapTextDisplay::UBitmapTextDisplay (const UBitmapTextDisplay& other)
: UTextDisplay (other), bitmapFont (other.bitmapFont)
{
	// The initializer copied only the pointer; the destructor releases it, so the copy needs a
	// reference of its own.
	if (bitmapFont)
		bitmapFont->addRef ();
}

UBitmapTextDisplay::~UBitmapTextDisplay ()
{
	if (bitmapFont)
		bitmapFont->release ();
}

void UBitmapTextDisplay::setBitmapFont (UBitmapFont* font)
{
	// The new font is counted before the old one is released, so passing the font already in use
	// cannot drop its last reference.
	if (font)
		font->addRef ();
	if (bitmapFont)
		bitmapFont->release ();
	bitmapFont = font;
	notifyChanged (1);
}

// Widens the gap in the middle until the text fits. With 10 characters, "ABCDEFGHIJ" is tried as
// "ABC...HIJ", then "AB...IJ", "A...J" and finally "...". If even the last is too wide the text
// stays whole and the result is still true, so true does not mean that it fits.
bool UBitmapTextDisplay::fitText (String& text, const URect& rect)
{
	const int32 n = text.length ();
	if (n <= 7)
		return false;
	// Capitals can differ in width from small letters, so the conversion comes before measuring.
	if ((style & kAllCaps) != 0)
		text.toUpper ();
	if (!bitmapFont || bitmapFont->getStringWidth (text.text16 ()) <= rect.getWidth ())
		return true;
	const std::u16string whole (text.text16 ());
	for (int32 k = 0; k <= n / 2 - 2; k++)
	{
		const std::u16string candidate = whole.substr (0, size_t (n / 2 - 2 - k)) + u"..." +
		                                 whole.substr (size_t (std::min (n, n / 2 + 2 + k)));
		if (bitmapFont->getStringWidth (candidate.c_str ()) < rect.getWidth ())
		{
			text = candidate.c_str ();
			return true;
		}
	}
	return true;
}

void UBitmapTextDisplay::drawText (UDrawPort& port, const URect& rect)
{
	String text;
	getText (text);
	if (getBackgroundColorValue ())
	{
		if (UBrush* brush = getBackground ())
			port.setBrush (*brush);
		port.drawRect (rect);
	}
	// The units go on before fitting, so they count towards the width and can survive as the tail
	// of a shortened text. They are left out only when the value is disabled and kHideInactive is
	// set.
	if (!getUnits ().isEmpty () && (value->isEnabled () || (style & kHideInactive) == 0))
		text.append (u" ").append (getUnits ());
	if ((style & kFitString) != 0)
	{
		// Only the copy used for measuring is narrowed; drawString gets the full rectangle and
		// applies the inset itself.
		URect fit (rect);
		fit.left += kBitmapTextInset;
		fitText (text, fit);
	}
	// Needed even after fitText, which returns before its own conversion for 7 characters or fewer
	// and is skipped without kFitString.
	if ((style & kAllCaps) != 0)
		text.toUpper ();
	if (bitmapFont)
		bitmapFont->drawString (text.text16 (), &port, rect, getAlignment (), kBitmapTextInset, 0);
}

void UBitmapTextDisplay::draw (const URect& area)
{
	UDrawPort port (this);
	drawText (port, URect (0, 0, getWidth (), getHeight ()));
}

void UBitmapTextDisplay::updateClientRect ()
{
	client = URect (0, 0, frame.getWidth (), frame.getHeight ());
}

// Left and top stay put. For a frame starting at x = 10 and 28 pixels of text, the right edge
// becomes 10 + 28 + marginX + 4. With word wrapping the width is kept, marginX plays no part and
// only the height follows the text.
void UBitmapTextDisplay::sizeToFit (int32 marginX, int32 marginY)
{
	if (!bitmapFont)
		return;
	String text;
	getText (text);
	URect r (frame);
	if (getAlignment () & kAlignWordWrap)
		r.bottom = r.top + bitmapFont->getStringHeight (text.text16 (), r.getWidth () - 2 * kBitmapTextInset, getAlignment ());
	else
	{
		URect bounds (r);
		bitmapFont->getStringBounds (text.text16 (), bounds, getAlignment ());
		r.right = bounds.right + marginX + kBitmapTextInset;
		r.bottom = bounds.bottom;
	}
	r.bottom += marginY;
	if (UView* p = getParent ())
		p->setChildFrame (this, r, isVisible ());
	else
		setFrame (r, false);
}

void UBitmapTextDisplay::setText (const char16* text)
{
	UTextDisplay::setText (text);
	if (style & kSizeDisplay)
		sizeToFit (0, 0);
}

// The bits can switch word wrapping on or off, which changes how sizeToFit measures.
void UBitmapTextDisplay::setAlignment (uint8 bits)
{
	UTextDisplay::setAlignment (bits);
	if (style & kSizeDisplay)
		sizeToFit (0, 0);
}

//--- UBitmapRotateTextDisplay -----------------------------------------------------

UBitmapRotateTextDisplay::UBitmapRotateTextDisplay (const URect& size, uint32 style, UValue* value, UBitmapFont* font,
                                                    const char16* name, int32 displayWidth)
: UBitmapTextDisplay (size, style, value, font, name, displayWidth)
{
}

// Sharing works because render swaps in a new bitmap and does not draw into the old one.
UBitmapRotateTextDisplay::UBitmapRotateTextDisplay (const UBitmapRotateTextDisplay& other)
: UBitmapTextDisplay (other), ILanguageDependent (other), rendered (other.rendered)
{
	if (rendered)
		rendered->addRef ();
}

UBitmapRotateTextDisplay::~UBitmapRotateTextDisplay ()
{
	if (rendered)
		rendered->release ();
}

// If several rotation bits are set, the smallest angle wins; kRotate0 or no bit gives 0.
int32 UBitmapRotateTextDisplay::getAngle () const
{
	if (style & kRotate90)
		return 90;
	if (style & kRotate180)
		return 180;
	if (style & kRotate270)
		return 270;
	return 0;
}

URect UBitmapRotateTextDisplay::getLayoutRect () const
{
	const int32 angle = getAngle ();
	return angle == 90 || angle == 270 ? URect (0, 0, getHeight (), getWidth ()) : URect (0, 0, getWidth (), getHeight ());
}

// Builds the complete new picture first and swaps it in last, so each early return leaves the
// previous bitmap on show.
void UBitmapRotateTextDisplay::render ()
{
	if (!rendered)
		return;
	const URect layout = getLayoutRect ();
	if (layout.isEmpty ())
		return;
	auto flat = IPtr<UBitmap>::adopt (new UBitmap (UPoint (layout.getWidth (), layout.getHeight ()), 0));
	if (!flat->isValid ())
		return;
	flat->setOpacity (renderedOpacity ());
	{
		// The text is drawn through a port on a stand-in view of the
		// layout's size whose device is the bitmap.
		auto offscreen = IPtr<UOffscreen>::adopt (new UOffscreen (flat.get ()));
		auto canvas = IPtr<UView>::adopt (new UView (layout));
		canvas->setDrawDevice (offscreen.get ());
		{
			// The inner block ends the port before the device is taken off the canvas.
			UDrawPort port (canvas.get ());
			drawText (port, layout);
		}
		canvas->setDrawDevice (nullptr);
	}
	const int32 angle = getAngle ();
	// At angle 0 detach hands over flat's reference; otherwise rotated supplies another bitmap and
	// flat is released on leaving. Either way turned carries the reference that rendered then
	// owns.
	UBitmap* turned = angle == 0 ? flat.detach () : flat->rotated (true, float (angle));
	if (!turned)
		return;
	turned->setOpacity (renderedOpacity ());
	rendered->release ();
	rendered = turned;
}

void UBitmapRotateTextDisplay::updateFrom (CmObject* sender, int32 message)
{
	// Rendering comes before the base class reacts, so whatever the base triggers already finds
	// the new bitmap.
	if (message == 1 && value && sender == static_cast<CmObject*> (value))
		render ();
	UBitmapTextDisplay::updateFrom (sender, message);
}

void UBitmapRotateTextDisplay::draw (const URect& area)
{
	if (!rendered)
		return;
	UDrawPort port (this);
	port.drawBitmap (rendered, UPoint (0, 0), 0);
}

bool UBitmapRotateTextDisplay::attached (UView* parent)
{
	if (!rendered && getWidth () > 0 && getHeight () > 0)
	{
		// An empty bitmap that lets render get past its first check; render replaces it when it
		// succeeds. Attaching again keeps the bitmap already there.
		rendered = new UBitmap (UPoint (getWidth (), getHeight ()), 0);
		rendered->setOpacity (renderedOpacity ());
		render ();
	}
	return UBitmapTextDisplay::attached (parent);
}
