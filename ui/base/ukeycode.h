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

class String;

/** A key: plain value, no virtual operations. Without a character and a
 * virtual key it is no key (isEmpty); with all three fields 0 it is null.
 *
 * The canonical form (normalize) makes "Command+s" and "Command+S" one
 * shortcut: the character upper-cased, letters, digits and the space bar
 * moved to their virtual key (the character then 0), and Shift dropped from
 * a character that Shift only types ("+", "*"). Comparisons (equals, ==,
 * !=) compare canonical forms; the packed form of the canonical form is the
 * look-up key of the key table.
 *
 * Text forms: untranslated English names ("Command+Shift+Left Arrow") where
 * keys are stored, translated names where they are shown or typed. The
 * modifiers are written in the order Command, Control, Option, Shift. */
struct UKeyCode
{
	char16 character = 0;
	uint8 virtualKey = 0;
	uint8 modifiers = 0;

	/** The number of named virtual keys (1 to 71). */
	static constexpr int32 kNamedKeyCount = 71;

	constexpr UKeyCode () = default;
	constexpr UKeyCode (char16 c, uint8 vkey = 0, uint8 mods = 0) : character (c), virtualKey (vkey), modifiers (mods) {}

	/** No character and no virtual key (modifiers may be set). */
	constexpr bool isEmpty () const { return character == 0 && virtualKey == 0; }
	/** All three fields 0. */
	constexpr bool isNull () const { return isEmpty () && modifiers == 0; }
	/** character + (virtual key << 16) + (modifiers << 24). */
	constexpr uint32 toInt () const
	{
		return (uint32)character | ((uint32)virtualKey << 16) | ((uint32)modifiers << 24);
	}
	void fromInt (uint32 packed)
	{
		character = (char16)(packed & 0xFFFF);
		virtualKey = (uint8)((packed >> 16) & 0xFF);
		modifiers = (uint8)(packed >> 24);
	}
	/** The canonical form, in place. */
	void normalize ();
	/** A canonical copy. */
	UKeyCode normalized () const
	{
		UKeyCode copy (*this);
		copy.normalize ();
		return copy;
	}
	/** The packed form of the canonical form: the look-up key. */
	uint32 toNormalizedInt () const { return normalized ().toInt (); }
	/** The canonical forms agree in all three fields. */
	bool equals (const UKeyCode& other) const { return toNormalizedInt () == other.toNormalizedInt (); }
	bool operator== (const UKeyCode& other) const { return equals (other); }
	bool operator!= (const UKeyCode& other) const { return !equals (other); }
	void clear () { *this = UKeyCode (); }

	/** Replaces text with the text form: translated or English names; with
	 * modifiersOnly only the modifier names joined by "+". A key without a
	 * character or virtual key writes an empty text (unless modifiersOnly).
	 * Translated names need the tables built at start-up (buildKeyNameTables,
	 * made on first use otherwise). Main thread. */
	void toString (String& text, bool translated, bool modifiersOnly = false) const;
	/** Sets the key from a text form; the result is not canonical. Unknown
	 * key names leave character and virtual key 0. Main thread. */
	void fromString (const char16* text, bool translated);

	/** The English name of a named virtual key (1 to 71), null for any other
	 * value. */
	static const char8* keyName (uint8 virtualKey);
	/** Fills the translated key and modifier names once ("Space[Key]" through
	 * the translator; an untranslated entry gives the English name). The
	 * start-up hook "UKeyCode" calls it. Main thread. */
	static bool buildKeyNameTables ();
	/** The names the platform's keyboards give the modifiers (a PC keyboard
	 * calls the command modifier "Ctrl"), shown wherever no translation names
	 * them; stored texts keep the English names. The strings must outlive
	 * the process's use of them (literals); null keeps the English name.
	 * Rebuilds the tables. Main thread. */
	static void setModifierDisplayNames (const char8* command, const char8* control, const char8* option,
	                                     const char8* shift);
	/** Names the modifier keys a help text names (a tooltip, the skin's
	 * texts: "with Option copies it", "Option-drag", "Command: gain",
	 * "Shift+Command") by the names the key commands and menus show ("Alt",
	 * "Ctrl" on a PC keyboard). A name counts as a key joined to "+" or
	 * "-", followed by ":" or after "with "; "Command Target" and the like
	 * stay. Main thread. */
	static void nameModifiersIn (String& text);
};
