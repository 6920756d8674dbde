/*
 * Turns native key events into framework key codes, and framework keys back into keysyms for menu
 * equivalents. A key event is tried as a named key, then as a keypad key, both by keysym, and only
 * then by its hardware code through a keyboard layout. The way back uses the same named-key table
 * but skips its forward-only entries. The one piece of changeable state is the layout table, which
 * tests can edit and must reset, since the edits outlast a test.
 */
#include "platform/headless/headlesskeys.h"

#include <map>

namespace
{

struct NamedKey
{
	uint32 keysym;
	uint8 virtualKey;
	bool reverse; // also used for menu key equivalents
};

// Named keys by keysym (both directions unless marked forward only).
constexpr NamedKey kNamedKeys[] = {
    {0xFF08, kVKeyBackspace, true}, // BackSpace
    {0xFF09, kVKeyTab, true},       // Tab
    {0xFE20, kVKeyTab, false},      // ISO_Left_Tab (back-tab)
    {0xFF0B, kVKeyClearForward, false},
    {0xFF0D, kVKeyReturn, true},
    {0xFF13, kVKeyPause, true},
    {0xFF1B, kVKeyEscape, true},
    {0x0020, kVKeySpace, false},    // space; back through its character
    {0xFF57, kVKeyEnd, true},
    {0xFF50, kVKeyHome, true},
    {0xFF51, kVKeyLeft, true},
    {0xFF52, kVKeyUp, true},
    {0xFF53, kVKeyRight, true},
    {0xFF54, kVKeyDown, true},
    {0xFF55, kVKeyPageUp, true},    // Prior
    {0xFF56, kVKeyPageDown, true},  // Next
    {0xFF60, kVKeySelect, true},
    {0xFF61, kVKeyPrint, true},
    {0xFF63, kVKeyInsert, true},
    {0xFFFF, kVKeyDelete, true},    // Delete (forward)
    {0xFF6A, kVKeyHelp, true},
};

// Keypad keys: forward only.
constexpr NamedKey kKeypadKeys[] = {
    {0xFFAE, kVKeyDecimal, false}, {0xFFAA, kVKeyMultiply, false}, {0xFFAB, kVKeyAdd, false},
    {0xFFAF, kVKeyDivide, false},  {0xFF8D, kVKeyEnter, false},    {0xFFAD, kVKeySubtract, false},
    {0xFFBD, kVKeyEquals, false},
};

uint8 namedVirtualKey (uint32 keysym)
{
	for (const NamedKey& key : kNamedKeys)
		if (key.keysym == keysym)
			return key.virtualKey;
	// The function keys run in step with the virtual keys: 0xFFC0 is 2 past 0xFFBE and gives
	// kVKeyF1 + 2, which is F3.
	if (keysym >= 0xFFBE && keysym <= 0xFFC9) // F1..F12
		return (uint8)(kVKeyF1 + (keysym - 0xFFBE));
	if (keysym >= 0xFFCA && keysym <= 0xFFD0) // F13..F19
		return (uint8)(kVKeyF13 + (keysym - 0xFFCA));
	return 0;
}

uint8 keypadVirtualKey (uint32 keysym)
{
	if (keysym >= 0xFFB0 && keysym <= 0xFFB9) // KP_0..KP_9
		return (uint8)(kVKeyNumpad0 + (keysym - 0xFFB0));
	// The same keys with Num Lock off: the keypad key whatever it types.
	static const uint32 kNumLockOff[10] = {0xFF9E, 0xFF9C, 0xFF99, 0xFF9B, 0xFF96,
	                                       0xFF9D, 0xFF98, 0xFF95, 0xFF97, 0xFF9A};
	// The position in the table is the digit: 0xFF9C stands at index 1 and gives kVKeyNumpad0 + 1.
	// Reordering the entries would change the digits.
	for (uint32 digit = 0; digit < 10; digit++)
		if (kNumLockOff[digit] == keysym)
			return (uint8)(kVKeyNumpad0 + digit);
	if (keysym == 0xFF9F) // KP_Delete
		return kVKeyDecimal;
	for (const NamedKey& key : kKeypadKeys)
		if (key.keysym == keysym)
			return key.virtualKey;
	return 0;
}

// The typed character of a keysym: one UTF-16 unit, or 0.
char16 typedCharacter (uint32 keysym)
{
	if ((keysym & 0xFF000000) == 0x01000000)
	{
		uint32 codePoint = keysym & 0x00FFFFFF;
		// 0x010020AC gives the character 0x20AC. A code point above 0xFFFF would need two units
		// and a surrogate is no character by itself, so both give 0.
		return codePoint <= 0xFFFF && (codePoint < 0xD800 || codePoint > 0xDFFF) ? (char16)codePoint : 0;
	}
	// Latin-1 keysyms are their characters; other legacy keysyms and the
	// function keys (from 0xFE00) type none.
	return keysym > 0 && keysym <= 0xFF ? (char16)keysym : 0;
}

// The US layout on the usual hardware key codes of X11 (evdev).
void fillUsLayout (std::map<uint16, char16>& table)
{
	table.clear ();
	const char* rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
	const uint16 firstCode[] = {10, 24, 38, 52};
	// Keys of a row have consecutive codes: "e" is at index 2 of the row that starts at 24, so it
	// gets code 26.
	for (int r = 0; r < 4; r++)
		for (int i = 0; rows[r][i]; i++)
			table[(uint16)(firstCode[r] + i)] = (char16)rows[r][i];
	table[65] = u' ';
}

std::map<uint16, char16>& layout ()
{
	// Filled with the US layout at the first call; after that only setLayoutCharacter and
	// resetLayout change it.
	static std::map<uint16, char16> table = [] {
		std::map<uint16, char16> us;
		fillUsLayout (us);
		return us;
	}();
	return table;
}

} // namespace

namespace HeadlessKeys {

uint8 translateModifierFlags (uint32 state)
{
	// The bits change places, not just names: state 0x45 (Super, Control, Shift) becomes 8 + 4 + 1
	// = 13.
	uint8 bits = 0;
	if (state & kNativeShift)
		bits |= kShiftModifier;
	if (state & kNativeAlt)
		bits |= kOptionModifier;
	if (state & kNativeControl)
		bits |= kCommandModifier;
	if (state & kNativeSuper)
		bits |= kControlModifier;
	return bits;
}

uint32 nativeModifierFlags (uint8 modifiers)
{
	uint32 state = 0;
	if (modifiers & kShiftModifier)
		state |= kNativeShift;
	if (modifiers & kOptionModifier)
		state |= kNativeAlt;
	if (modifiers & kCommandModifier)
		state |= kNativeControl;
	if (modifiers & kControlModifier)
		state |= kNativeSuper;
	return state;
}

UKeyCode translateKeyEvent (const HeadlessKeyEvent& event)
{
	return translateKeyEvent (event, &layoutCharacter);
}

UKeyCode translateKeyEvent (const HeadlessKeyEvent& event, char16 (*keyboardLayout) (uint16 keyCode))
{
	UKeyCode key;
	key.modifiers = translateModifierFlags (event.state);
	// Without a keysym only the modifiers are reported; the hardware code is not looked up.
	if (event.keysym == 0)
		return key;

	char16 c = typedCharacter (event.keysym);
	// Set before the lookups so that a named key keeps its character: space (0x20) reports both u'
	// ' and kVKeySpace, while keysyms such as 0xFF0D type none and report 0.
	key.character = c;
	if (uint8 named = namedVirtualKey (event.keysym))
	{
		key.virtualKey = named;
		return key;
	}
	// Comes before the layout so that a keypad digit stays distinct from the digit row: 0xFFB1
	// gives kVKeyNumpad0 + 1 with character 0.
	if (uint8 keypad = keypadVirtualKey (event.keysym))
	{
		key.virtualKey = keypad;
		return key;
	}
	// The layout names the key itself, whatever the modifiers made it type. Shift+1 arrives as
	// keysym 0x21 with key code 10: the character is "!", the layout gives "1", and the virtual
	// key is 49 + 80 = 129.
	char16 c2 = keyboardLayout ? keyboardLayout (event.keyCode) : 0;
	if (c2 == 0)
		return key;
	if (c2 >= u'a' && c2 <= u'z')
		c2 = (char16)(c2 - u'a' + u'A');
	if ((c2 >= u'0' && c2 <= u'9') || (c2 >= u'A' && c2 <= u'Z'))
		key.virtualKey = (uint8)(c2 + kVKeyCharacterBase);
	else if (c2 == u' ')
		key.virtualKey = kVKeySpace;
	// Only a layout character that is no letter, digit or space gets here without a virtual key;
	// it is reported itself, so the key is not lost.
	if (c == 0 && key.virtualKey == 0)
		key.character = c2;
	return key;
}

uint32 toNativeKeyEquivalent (const UKeyCode& key)
{
	// Letters and digits have virtual keys from 128 up ("0" is 48 + 80), so they go by their
	// character, as do plain characters and space.
	if (key.virtualKey == 0 || key.virtualKey == kVKeySpace || key.virtualKey >= 128)
	{
		char16 c = key.character;
		if (c >= u'A' && c <= u'Z')
			c = (char16)(c - u'A' + u'a');
		return c;
	}
	// Two keysyms share kVKeyTab; skipping the forward-only one makes Tab answer 0xFF09 and not
	// the back-tab 0xFE20.
	for (const NamedKey& named : kNamedKeys)
		if (named.reverse && named.virtualKey == key.virtualKey)
			return named.keysym;
	if (key.virtualKey >= kVKeyF1 && key.virtualKey < kVKeyF1 + 12)
		return 0xFFBEu + (key.virtualKey - kVKeyF1);
	if (key.virtualKey >= kVKeyF13 && key.virtualKey < kVKeyF13 + 7)
		return 0xFFCAu + (key.virtualKey - kVKeyF13);
	if (key.virtualKey == kVKeyClear)
		return 0xFF0B;
	return 0;
}

char16 layoutCharacter (uint16 keyCode)
{
	auto found = layout ().find (keyCode);
	return found == layout ().end () ? 0 : found->second;
}

void setLayoutCharacter (uint16 keyCode, char16 character)
{
	if (character == 0)
		layout ().erase (keyCode);
	else
		layout ()[keyCode] = character;
}

void resetLayout ()
{
	// The refill clears the table first, so codes that a test added disappear as well.
	fillUsLayout (layout ());
}

} // namespace HeadlessKeys
