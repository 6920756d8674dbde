#include "ui/controls/ubitmaptextdisplay.h"

#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/udrawport.h"
#include "ui/values/uvalue.h"

#include <algorithm>
#include <string>

DEFINE_FCLASS (UBitmapTextDisplay, &UTextDisplay::metaClass, 1);

UBitmapTextDisplay::UBitmapTextDisplay (const URect& size, uint32 style, UValue* givenValue, UBitmapFont* font,
                                        const char16* name, int32 displayWidth)
: UTextDisplay (size, style, givenValue, name, displayWidth), bitmapFont (font)
{
	if (bitmapFont)
		bitmapFont->addRef ();
	if (!givenValue && name)
		value->fromString (name);
	updateClientRect ();
}

UBitmapTextDisplay::UBitmapTextDisplay (const UBitmapTextDisplay& other)
: UTextDisplay (other), bitmapFont (other.bitmapFont)
{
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
	if (font)
		font->addRef ();
	if (bitmapFont)
		bitmapFont->release ();
	bitmapFont = font;
	notifyChanged (1);
}

bool UBitmapTextDisplay::fitText (String& text, const URect& rect)
{
	const int32 n = text.length ();
	if (n <= 7)
		return false;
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
	if (!getUnits ().isEmpty () && (value->isEnabled () || (style & kHideInactive) == 0))
		text.append (u" ").append (getUnits ());
	if ((style & kFitString) != 0)
	{
		URect fit (rect);
		fit.left += kBitmapTextInset;
		fitText (text, fit);
	}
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
