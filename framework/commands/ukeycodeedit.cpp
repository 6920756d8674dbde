/*
 * Turns a key press into the field's stored key and text. onKeyDown filters it with isRecorded,
 * upper-cases the character, and lets setRecordedKey store and show it before the dependents are
 * notified. Gaining and losing focus both call swapColors, which undoes itself when called twice,
 * so the two events have to alternate.
 */
#include "framework/commands/ukeycodeedit.h"

#include "ui/graphics/ubrush.h"
#include "ui/graphics/ufont.h"

DEFINE_FCLASS (UKeyCodeEdit, &UTextDisplay::metaClass, 0);

UKeyCodeEdit::UKeyCodeEdit () = default;

UKeyCodeEdit::UKeyCodeEdit (const URect& size, uint32 style) : UTextDisplay (size, style, nullptr, nullptr)
{
	setWantsFocus (true);
}

UKeyCodeEdit::UKeyCodeEdit (const UKeyCodeEdit& other) : UTextDisplay (other), key (other.key) {}

void UKeyCodeEdit::setRecordedKey (const UKeyCode& newKey)
{
	key = newKey;
	String text;
	getKeyText (text);
	setText (text.text16 ());
	invalidate ();
}

void UKeyCodeEdit::getKeyText (String& text) const
{
	key.toString (text, true);
}

bool UKeyCodeEdit::isRecorded (const UKeyCode& key)
{
	const uint8 v = key.virtualKey;
	if (key.character == 0 && (v == kVKeyShift || v == kVKeyCommand || v == kVKeyOption))
		return false;
	// Tab with a further modifier is recorded, for instance shift together with option.
	if (v == kVKeyTab && (key.modifiers == 0 || key.modifiers == kShiftModifier))
		return false;
	// The page keys and F1 are passed on only when unmodified: F1 returns false, shift+F1 is
	// recorded.
	const bool plain = key.modifiers == 0;
	if (plain && (v == kVKeyPageUp || v == kVKeyPageDown || v == kVKeyF1 || v == kVKeyShift || v == kVKeyCommand ||
	              v == kVKeyOption))
		return false;
	return true;
}

bool UKeyCodeEdit::onKeyDown (const UKeyCode& pressed)
{
	// Tab goes on to move the focus; the modifiers alone make no key.
	if (!isRecorded (pressed))
		return false;
	UKeyCode recorded (pressed);
	recorded.character = toUpperChar16 (recorded.character);
	setRecordedKey (recorded);
	notifyChanged ();
	return true;
}

void UKeyCodeEdit::swapColors ()
{
	// Both colours are read before either is set, because each one replaces the other.
	const UColor text = getTextFont ().getColor ();
	const UColor back = getBackgroundColor ();
	UFont swapped (getTextFont ());
	swapped.setColor (back);
	setFont (swapped);
	setBackgroundColor (UBrush (text));
	invalidate ();
}

void UKeyCodeEdit::onFocusGained ()
{
	swapColors ();
}

void UKeyCodeEdit::onFocusLost ()
{
	swapColors ();
}
