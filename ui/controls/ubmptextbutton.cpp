/*
 * Implements a push button that shows its name over a sliced bitmap face or a plain filled one,
 * and sets its value to the maximum when clicked or triggered by key. The bits in state link the
 * parts: mouse handlers and setters change them and invalidate, and drawing reads them to pick
 * face and font. A new name or parent widens the button to its title. The underline below the
 * key's letter is worked out in setKeyCode from the name, font and size of that moment, and draw
 * only paints it.
 */
#include "ui/controls/ubmptextbutton.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/uiservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/ulocale.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufilmstrip.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_FCLASS (UBmpTextButton, &UControl::metaClass, 0);

//--- BitmapFontSet ------------------------------------------------------------------

BitmapFontSet::BitmapFontSet (const BitmapFontSet& other)
{
	// setFont gives each slot its own reference. It reads the slot before writing, so the slots
	// must start out null.
	for (int32 i = 0; i < 4; i++)
		setFont (i, other.fonts[i]);
}

BitmapFontSet::~BitmapFontSet ()
{
	for (int32 i = 0; i < 4; i++)
		setFont (i, nullptr);
}

// A slot outside 0 to 3 is ignored. Setting the same font again changes nothing, so its count
// stays balanced; null empties the slot.
void BitmapFontSet::setFont (int32 slot, UBitmapFont* font)
{
	if (slot < 0 || slot > 3 || fonts[slot] == font)
		return;
	if (font)
		font->addRef ();
	if (fonts[slot])
		fonts[slot]->release ();
	fonts[slot] = font;
}

// Missing fonts fall back along a chain: pressed to normal, rollover to pressed, disabled to
// rollover. With only fontNormal and fontPressed given, rollover and disabled both use the pressed
// font. With none given, all four slots become null and the button draws with its ordinary font.
void BitmapFontSet::load (const std::vector<std::pair<std::string, std::string>>& attributes)
{
	auto lookup = [&] (const char8* key) -> UBitmapFont* {
		// An entry with empty text counts as missing, so the search goes on and the fallback can
		// apply.
		for (const auto& [name, text] : attributes)
			if (name == key && !text.empty () && uiServices ().skinBitmapFont)
				return uiServices ().skinBitmapFont (text.c_str ());
		return nullptr;
	};
	UBitmapFont* normal = lookup ("fontNormal");
	UBitmapFont* pressed = lookup ("fontPressed");
	if (!pressed)
		pressed = normal;
	UBitmapFont* rollover = lookup ("fontRollover");
	if (!rollover)
		rollover = pressed;
	UBitmapFont* disabled = lookup ("fontDisabled");
	if (!disabled)
		disabled = rollover;
	setFont (kNormal, normal);
	setFont (kPressed, pressed);
	setFont (kRollover, rollover);
	setFont (kDisabled, disabled);
}

UBitmapFont* BitmapFontSet::stateFont (bool pressed, bool rollover, bool enabled) const
{
	// Pressed wins over rollover and both win over disabled, so the disabled font shows only when
	// the mouse is neither pressing nor over the button.
	if (pressed)
		return fonts[kPressed];
	if (rollover)
		return fonts[kRollover];
	return enabled ? fonts[kNormal] : fonts[kDisabled];
}

//--- UBmpTextButton -------------------------------------------------------------------

UBmpTextButton::UBmpTextButton (const URect& size, const char16* name, UValue* value, uint32 style, UBitmap* face)
: UControl (size, name, value, style), faceSource (face)
{
	setWantsFocus (true);
	// An empty size asks for the scheme's default; without a scheme the frame stays 0 by 0 until
	// sizeToContent widens it.
	if (size.isEmpty ())
	{
		UScheme* scheme = getScheme ();
		URect r (0, 0, scheme ? scheme->getSize (2) : 0, scheme ? scheme->getSize (1) : 0);
		setFrame (r, false);
	}
}

UBmpTextButton::UBmpTextButton (const UBmpTextButton& other)
: UControl (other), BitmapFontSet (other), ILanguageDependent (other), font (other.font), faceSource (other.faceSource),
  state (other.state), keyCode (other.keyCode), underline (other.underline)
{
}

UBmpTextButton::~UBmpTextButton () = default;

UBitmapFont* UBmpTextButton::currentFont () const
{
	return stateFont ((state & kPressedState) != 0, (state & kRolloverState) != 0, isEnabled ());
}

int32 UBmpTextButton::handleMessage (FMessage* message)
{
	// Returning before the base class keeps the wheel from changing the value.
	if (message->hasId ("Wheel"))
		return 0;
	return UControl::handleMessage (message);
}

// Frames are ordered normal, pressed, rollover, then the same three for focus or default look:
// pressed with focus gives 1 + 3 = 4.
int32 UBmpTextButton::faceStateIndex () const
{
	int32 index = (state & kPressedState) ? 1 : (state & kRolloverState) ? 2 : 0;
	if (hasFocus () || (state & kDefaultLook))
		index += 3;
	return index;
}

void UBmpTextButton::drawFace (UDrawPort& port, const URect& client)
{
	UBitmap* face = faceSource;
	URect source;
	if (auto* strip = FCast<UFilmStrip> (faceSource))
	{
		face = strip->getStrip ();
		// A strip with fewer frames shows its last one: index 4 on a strip of 3 frames becomes 2.
		strip->getFrameRect (source, std::min (faceStateIndex (), strip->getFrameCount () - 1));
	}
	else if (face)
		source = URect (0, 0, face->getWidth (), face->getHeight ());
	if (face && face->isValid () && source.getWidth () > 0)
	{
		// Three slices: the caps unscaled at both ends, the middle stretched.
		int32 cap = std::min (kCapWidth, source.getWidth () / 2);
		// The height comes from the source, so the face is stretched only in width and starts at
		// the top of the button.
		int32 h = source.getHeight ();
		int32 w = client.getWidth ();
		port.drawBitmapRect (face, URect (source.left, source.top, source.left + cap, source.top + h),
		                     URect (0, 0, cap, h), 0);
		// For a button 100 wide and caps of 8, the middle fills x = 8 to 92. Caps are limited to
		// half the source width, so they cannot overlap there.
		port.drawBitmapRect (face, URect (source.left + cap, source.top, source.right - cap, source.top + h),
		                     URect (cap, 0, w - cap, h), 0);
		port.drawBitmapRect (face, URect (source.right - cap, source.top, source.right, source.top + h),
		                     URect (w - cap, 0, w, h), 0);
		return;
	}
	// Used when there is no valid face. The disabled look comes first, then pressed, then
	// rollover.
	int32 colour = (state & kDisabledLook) ? 5 : (state & kPressedState) ? 1 : (state & kRolloverState) ? 15 : 7;
	port.setBrushColor (colour);
	port.drawRect (client);
	if (hasFocus () || (state & kDefaultLook))
	{
		URect inner (client);
		inner.left++, inner.top++, inner.right--, inner.bottom--;
		port.frameRect (inner);
	}
}

// In double-byte languages the key's character follows the name, as in "Name (N)". sizeToContent
// measures this same title, so the addition gets its room.
void UBmpTextButton::getDisplayTitle (String& title) const
{
	title = getName ();
	title.toWideString ();
	if (!keyCode.isEmpty () && ULocale::isDoubleByteLanguage (ULocale::instance ().getLanguage ()))
	{
		// formatWide writes into title, so the name it reads from has to be a separate copy.
		String name (title);
		title.formatWide (u"%s (%c)", name.text16 (), keyCode.character);
	}
}

void UBmpTextButton::draw (const URect& area)
{
	UDrawPort port (this);
	int32 v = getValue ()->getValue ();
	// kOn is refreshed from the value at each draw; only a value of exactly 1 sets it.
	state = v == 1 ? uint16 (state | kOn) : uint16 (state & ~kOn);
	URect client (0, 0, getWidth (), getHeight ());
	drawFace (port, client);
	String title;
	getDisplayTitle (title);
	if (UBitmapFont* bitmapFont = currentFont ())
	{
		// The bitmap font draws into a temporary bitmap of the button's size, which then goes over
		// the face one pixel lower. The inner block ends the device before the bitmap is used.
		auto text = IPtr<UBitmap>::adopt (new UBitmap (UPoint (client.right, client.bottom), 0));
		{
			UOffscreen device (text.get ());
			device.setClipRect (client);
			bitmapFont->drawString (title.text16 (), &device, client, 0, 0, 0);
		}
		port.drawBitmap (text.get (), UPoint (0, 1), 0);
		if (!underline.isEmpty () && isEnabled ())
		{
			static const UColor underlineColour = [] {
				UColor c;
				UColor::parse ("$0,0,100,50", c);
				return c;
			}();
			port.setBrush (UBrush (underlineColour));
			port.drawRect (underline);
		}
		return;
	}
	// Colour and style are set on a copy, so the member font, which setKeyCode measures with,
	// stays as it is.
	UFont drawn (font);
	UScheme* scheme = getScheme ();
	drawn.setColor (isEnabled () ? UColor (0) : (scheme ? scheme->getColor (21) : UColor (0)));
	drawn.setStyle (0);
	port.setFont (drawn);
	port.drawString (title.text16 (), client, 0, 0);
	if (!underline.isEmpty () && isEnabled ())
	{
		port.setBrushColor (31);
		port.drawRect (underline);
	}
}

// Tracks the mouse in a loop of its own until the buttons are up. Only a release inside the button
// sets the value; dragging out and letting go cancels the click.
bool UBmpTextButton::onMouseDown (const UPoint&)
{
	// trackStep runs while this method is still active, so the reference keeps the button alive
	// even if others let go of it meanwhile.
	auto keep = sharePtr (this);
	bool inside = false;
	UController* controller = UController::instance ();
	while (getMouseButtons () != 0)
	{
		UPoint mouse;
		// If the position cannot be read, the last known answer stands.
		if (getMousePosition (mouse))
			inside = mouse.x >= 0 && mouse.y >= 0 && mouse.x < getWidth () && mouse.y < getHeight ();
		// Redraws only when the mouse crosses the edge, not on each step.
		if (inside != ((state & kPressedState) != 0))
		{
			state = inside ? uint16 (state | kPressedState) : uint16 (state & ~kPressedState);
			invalidate ();
		}
		// Without a controller, or when trackStep returns false, tracking ends at once and the
		// last position decides.
		if (!controller || !controller->trackStep ())
			break;
	}
	if (inside)
		getValue ()->setValueAndNotify (getValue ()->getMax ());
	state &= uint16 (~(kPressedState | kRolloverState));
	invalidate ();
	return true;
}

bool UBmpTextButton::onMouseEnter (const UPoint&)
{
	state |= kRolloverState;
	invalidate ();
	return true;
}

bool UBmpTextButton::onMouseLeave (const UPoint&)
{
	state &= uint16 (~kRolloverState);
	invalidate ();
	return true;
}

bool UBmpTextButton::onKeyDown (const UKeyCode& key)
{
	// These two keys act like a click but without the pressed look. False for the others reports
	// them as not handled.
	if (key.virtualKey == 4 || key.virtualKey == 19)
	{
		getValue ()->setValueAndNotify (getValue ()->getMax ());
		return true;
	}
	return false;
}

void UBmpTextButton::onFocusGained ()
{
	// Focus moves the face index by 3, hence the redraw; a disabled value skips it.
	if (getValue ()->isEnabled ())
		invalidate ();
}

void UBmpTextButton::setName (const char16* text)
{
	UControl::setName (text);
	sizeToContent ();
}

bool UBmpTextButton::attached (UView* newParent)
{
	// The base class goes first, because sizing asks for the parent and the scheme.
	bool result = UControl::attached (newParent);
	sizeToContent ();
	return result;
}

// Only ever widens, to the title plus 40 pixels. For a text of 70 in a frame from 100 to 160, 110
// are needed: attached right only, left becomes 50; attached left, right becomes 210; attached to
// neither, it grows about its middle to 75 and 185.
void UBmpTextButton::sizeToContent ()
{
	if (getName ().isEmpty ())
		return;
	String title;
	getDisplayTitle (title);
	int32 textWidth = 0;
	if (UBitmapFont* bitmapFont = currentFont ())
		textWidth = bitmapFont->getStringWidth (title.text16 ());
	else if (UScheme* scheme = getScheme ())
		textWidth = scheme->getFont (1).getStringWidth (title.text16 ());
	int32 needed = textWidth + 40;
	const URect& f = getFrame ();
	if (f.getWidth () >= needed)
		return;
	URect r (f);
	uint32 mode = getSizeMode ();
	if ((mode & kAttachRight) && !(mode & kAttachLeft))
		r.left = f.right - needed;
	else if (mode & kAttachLeft)
		r.right = f.left + needed;
	else
	{
		r.left = (f.left + f.right - needed) / 2;
		r.right = r.left + needed;
	}
	if (UView* parent = getParent ())
		parent->setChildFrame (this, r, true);
	else
		setFrame (r, false);
}

void UBmpTextButton::setDefault (bool on)
{
	state = on ? uint16 (state | kDefaultLook) : uint16 (state & ~kDefaultLook);
	invalidate ();
}

bool UBmpTextButton::getKeyCode (UKeyCode& key) const
{
	key = keyCode;
	return !keyCode.isEmpty ();
}

void UBmpTextButton::clearKeyCode ()
{
	keyCode = UKeyCode ();
	underline = URect ();
}

bool UBmpTextButton::setKeyCode (const UKeyCode& key)
{
	keyCode = key;
	// Cleared first, so a key whose letter is not in the name leaves no old line behind.
	underline = URect ();
	if (key.isEmpty ())
		return true;
	String name (getName ());
	name.toWideString ();
	int32 i = key.character ? name.findChar (0, key.character, 1) : -1;
	if (i >= 0)
	{
		// The widths of the text before the letter and through it give the line's two ends.
		String before (name.text16 (), i), through (name.text16 (), i + 1);
		int32 w = getWidth (), h = getHeight ();
		if (UBitmapFont* bitmapFont = currentFont ())
		{
			int32 fh = bitmapFont->getDrawnHeight ();
			int32 d = bitmapFont->getStringWidth (name.text16 ());
			int32 x0 = (w - d) / 2;
			int32 top = (h - fh) / 2 + fh;
			// For "GAIN" with key I, 7 pixels a character and a drawn height of 11 on a 100 by 20
			// button, x0 is 36 and top is 4 + 11 = 15, so the line covers x 50 to 57 and y 15 to
			// 17.
			underline = URect (x0 + bitmapFont->getStringWidth (before.text16 ()), top,
			                   x0 + bitmapFont->getStringWidth (through.text16 ()), top + 2);
		}
		else
		{
			URect bounds;
			font.getStringBounds (name.text16 (), bounds);
			FontMetrics metrics;
			font.getMetrics (metrics);
			int32 x0 = (w + bounds.left - bounds.right) / 2;
			// t is the baseline of the vertically centred text; the line starts two pixels below
			// it and is two thick.
			int32 t = metrics.ascent + (h - metrics.ascent - metrics.descent) / 2;
			underline = URect (x0 + font.getStringWidth (before.text16 ()), t + 2,
			                   x0 + font.getStringWidth (through.text16 ()), t + 4);
		}
	}
	String keyText;
	key.toString (keyText, true);
	keyText.toWideString ();
	String current;
	// An existing tooltip is kept and the key's text added in brackets; without one the name takes
	// its place.
	UControl::getTooltip (current, UPoint (0, 0));
	current.toWideString ();
	String tip;
	tip.formatWide (u"%s (%s)", current.isEmpty () ? name.text16 () : current.text16 (), keyText.text16 ());
	setTooltip (tip.text16 ());
	return true;
}

void UBmpTextButton::setEnabledLook (bool on)
{
	// The bit is set when the look is off. It must change together with the enabled state:
	// drawFace reads the bit, while the title's font and colour follow isEnabled.
	state = on ? uint16 (state & ~kDisabledLook) : uint16 (state | kDisabledLook);
	setEnabled (on);
}
