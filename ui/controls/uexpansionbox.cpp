/*
 * Paints the plus or minus sign box and registers it as a control class for skins. A skin element
 * goes through makeExpansionBox, which looks up the value, turns the style words into flags,
 * builds the box and then applies the colours. At paint time draw asks showsPlus for the sign, and
 * hands a transparent box to the scheme if there is one.
 */
#include "ui/controls/uexpansionbox.h"

#include "core/iptr.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

#include <cstring>

DEFINE_FCLASS (UExpansionBox, &USwitchBase::metaClass, 1);

// The base is built before the members, so its initialiser reads the parameter boxFlags, not the
// field of the same name.
UExpansionBox::UExpansionBox (const URect& size, UValue* value, uint32 switchStyle, int32 boxFlags)
: USwitchBase (size, value, nullptr,
               (boxFlags & (kAlwaysMinus | kAlwaysPlus)) ? switchStyle : (switchStyle & ~kModeMask) | kOnOff),
  boxFlags (boxFlags)
{
}

void UExpansionBox::setBackgroundColor (const UColor& color)
{
	backgroundColor = color;
	invalidate ();
}

void UExpansionBox::setPenColor (const UColor& color)
{
	penColor = color;
	invalidate ();
}

// Fixed-sign flags are tested first, and plus wins if both are set. A missing value counts as
// closed; a 0..1 value gives plus at 0 and minus at 1.
bool UExpansionBox::showsPlus () const
{
	if (boxFlags & kAlwaysPlus)
		return true;
	if (boxFlags & kAlwaysMinus)
		return false;
	return !(value && value->getValue () > value->getMin ());
}

void UExpansionBox::draw (const URect&)
{
	int32 w = getWidth (), h = getHeight ();
	if (w % 2 == 0)
		w--;
	if (h % 2 == 0)
		h--;
	// Odd sizes leave equal margins on both sides: width 12 becomes 11, and left is (11 - 9) / 2 =
	// 1.
	const int32 left = (w - kBoxSize) / 2, top = (h - kBoxSize) / 2;
	const URect box (left, top, left + kBoxSize, top + kBoxSize);
	const bool plus = showsPlus ();
	UDrawPort port (this);
	if (boxFlags & kFilled)
	{
		port.setPen (UPen (penColor));
		port.setBrush (UBrush (backgroundColor));
		port.drawRect (box);
		port.frameRect (box);
	}
	else
	{
		UScheme* scheme = getScheme ();
		if (!scheme)
			scheme = UScheme::getDefault ();
		if (scheme)
		{
			// The scheme's box carries the same sign lines; a native theme
			// draws its own disclosure mark instead, which stays alone.
			scheme->drawExpansionBox (port, box, !plus, penColor, backgroundColor, penColor);
			return;
		}
	}
	// A filled box gets here, and so does a transparent one without a scheme, which then shows the
	// bare sign. With left 1 the line runs from x 3 to x 7.
	const int32 t = kBoxSize / 2;
	port.setPen (UPen (penColor));
	port.moveTo (UPoint (box.left + 2, box.top + t));
	port.lineTo (UPoint (box.right - 3, box.top + t));
	if (plus)
	{
		port.moveTo (UPoint (box.left + t, box.top + 2));
		port.lineTo (UPoint (box.left + t, box.bottom - 3));
	}
}

//------------------------------------------------------------------------
// The skin control class "ExpansionBox": the value of the element's name,
// the box flags of its "boxStyle" words, "backCol" (unless transparent) and
// "penCol" in the skin's colour syntax.
//------------------------------------------------------------------------
namespace
{

// Words are found as substrings, so their order is free and unknown words change nothing. "plus
// transparent" gives 0x4 | 0x10 = 0x14.
int32 expansionBoxFlagsOf (const char8* words)
{
	if (!words)
		return UExpansionBox::kFilled;
	const bool transparent = std::strstr (words, "transparent") != nullptr;
	const int32 face = transparent ? UExpansionBox::kTransparent : UExpansionBox::kFilled;
	if (std::strstr (words, "plus"))
		return face | UExpansionBox::kAlwaysPlus;
	if (std::strstr (words, "minus"))
		return face | UExpansionBox::kAlwaysMinus;
	return face;
}

UView* makeExpansionBox (FControlNode* node, IController* controller)
{
	IPtr<UValue> value = IPtr<UValue>::adopt (UIWizard::current ().findValue (node->name.c_str (), controller));
	int32 r[4] = {};
	node->getRect (r);
	const int32 boxFlags = expansionBoxFlagsOf (node->getAttribute ("boxStyle"));
	auto* box = new UExpansionBox (URect (r[0], r[1], r[2], r[3]), value.get (), USwitchBase::kImmediate, boxFlags);
	if (!(boxFlags & UExpansionBox::kTransparent))
		if (const char8* text = node->getAttribute ("backCol"))
			box->setBackgroundColor (UColor (text, box->getBackgroundColor ()));
	if (const char8* text = node->getAttribute ("penCol"))
		box->setPenColor (UColor (text, box->getPenColor ()));
	return box;
}

// The constant exists for its initialiser, which registers the class during static initialisation.
const bool expansionBoxRegistered = registerControlClass ("ExpansionBox", makeExpansionBox);

} // namespace
