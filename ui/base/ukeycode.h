// UKeyCode: one key as the user interface sees it, a 16-bit character, an
// 8-bit virtual key and an 8-bit modifier set.
#pragma once

#include "core/ftypes.h"

/** Modifier bits of every user-interface event and of the UI controller. On
 * this platform Ctrl plays the Command key, Alt the Option key and Super the
 * Control key; the names shown are the ones given here. */
enum UModifier : uint8
{
	kShiftModifier = 0x1,
	kOptionModifier = 0x2,  ///< also named "Alt"
	kCommandModifier = 0x4, ///< also named "Ctrl"
	kControlModifier = 0x8, ///< also named "Meta"
};

/** Mouse-button bits. */
enum UMouseButton : uint16
{
	kLeftButton = 0x1,
	kMiddleButton = 0x2,
	kRightButton = 0x4,
};

/** Virtual keys of key events. 0 means the key is given by its character
 * alone; 128 and above are digit and letter keys ("0" is 128, "A" is 145). */
enum UVirtualKey : uint8
{
	kVKeyNone = 0,
	kVKeyBackspace = 1,
	kVKeyTab = 2,
	kVKeyClear = 3,
	kVKeyReturn = 4,
	kVKeyPause = 5,
	kVKeyEscape = 6,
	kVKeySpace = 7,
	kVKeyNext = 8,
	kVKeyEnd = 9,
	kVKeyHome = 10,
	kVKeyLeft = 11,
	kVKeyUp = 12,
	kVKeyRight = 13,
	kVKeyDown = 14,
	kVKeyPageUp = 15,
	kVKeyPageDown = 16,
	kVKeySelect = 17,
	kVKeyPrint = 18,
	kVKeyEnter = 19, ///< keypad enter
	kVKeyInsert = 21,
	kVKeyDelete = 22,
	kVKeyHelp = 23,
	kVKeyNumpad0 = 24, ///< keypad 0 to 9 are 24 to 33
	kVKeyMultiply = 34,
	kVKeyAdd = 35,
	kVKeySubtract = 37,
	kVKeyDecimal = 38,
	kVKeyDivide = 39,
	kVKeyF1 = 40, ///< F1 to F12 are 40 to 51
	kVKeyClearForward = 52,
	kVKeyShift = 54,
	kVKeyCommand = 55,
	kVKeyOption = 56,
	kVKeyEquals = 57, ///< keypad equals
	kVKeyF13 = 65,    ///< F13 to F19 are 65 to 71
	kVKeyCharacterBase = 80, ///< digit and letter keys: upper-case character + 80
};

/** A key: plain value, no virtual operations. Empty when character and
 * virtual key are both 0. */
struct UKeyCode
{
	char16 character = 0;
	uint8 virtualKey = 0;
	uint8 modifiers = 0;

	constexpr UKeyCode () = default;
	constexpr UKeyCode (char16 c, uint8 vkey = 0, uint8 mods = 0) : character (c), virtualKey (vkey), modifiers (mods) {}

	constexpr bool isEmpty () const { return character == 0 && virtualKey == 0; }
	/** character + (virtual key << 16) + (modifiers << 24): the form used as a
	 * map key and for exact comparisons. */
	constexpr uint32 toInt () const
	{
		return (uint32)character | ((uint32)virtualKey << 16) | ((uint32)modifiers << 24);
	}
	constexpr bool operator== (const UKeyCode& other) const { return toInt () == other.toInt (); }
	/** Equal character, virtual key and modifiers; without a virtual key the
	 * characters are compared without case. */
	bool equals (const UKeyCode& other) const;
	void clear () { *this = UKeyCode (); }
};
