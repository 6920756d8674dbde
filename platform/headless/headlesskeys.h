// Key translation of the headless platform and the desktop platform: native
// key events (X11 keysyms and modifier masks, as GDK reports them) to the
// framework's key codes and back for menu key equivalents. Ctrl plays the
// framework's Command key, Alt its Option key and Super its Control key.
// Plain functions without state except the keyboard layout; main thread.
#pragma once

#include "ui/base/ukeycode.h"

/** Native modifier masks of key events. */
enum HeadlessModifierMask : uint32
{
	kNativeShift = 0x1,
	kNativeLock = 0x2,
	kNativeControl = 0x4,
	kNativeAlt = 0x8,     ///< Mod1
	kNativeSuper = 0x40,  ///< Mod4
};

/** One native key event. */
struct HeadlessKeyEvent
{
	/** The keysym as typed (with the modifiers applied): a Latin-1 character
	 * up to 0xFF, 0x01000000 plus a code point for any other character, or a
	 * function key from 0xFE00. */
	uint32 keysym = 0;
	/** The hardware key code; the keyboard layout gives its character. */
	uint16 keyCode = 0;
	/** Native modifier masks. */
	uint32 state = 0;
};

namespace HeadlessKeys {

/** Shift 1, Alt 2 (Option), Control 4 (Command), Super 8 (Control); other
 * masks are ignored. */
uint8 translateModifierFlags (uint32 state);
/** The masks of framework modifier bits. */
uint32 nativeModifierFlags (uint8 modifiers);

/** The framework key of a native event: named keys and keypad keys by
 * keysym, other keys through the layout (letters and digits get the virtual
 * key of their upper-case character + 80, the space bar 7). */
UKeyCode translateKeyEvent (const HeadlessKeyEvent& event);
/** The same with another keyboard layout: the character a hardware key code
 * gives without modifiers, 0 when none (the desktop platform asks the
 * display's keymap). */
UKeyCode translateKeyEvent (const HeadlessKeyEvent& event, char16 (*keyboardLayout) (uint16 keyCode));

/** The keysym of a menu key equivalent: the character (lower case) for
 * virtual key 0, 7 or 128 and above; the named key's keysym otherwise; 0 when
 * the key has no equivalent (keypad keys, virtual key 52). */
uint32 toNativeKeyEquivalent (const UKeyCode& key);

/** The character the layout gives a hardware key code without modifiers; 0
 * when the layout has none. */
char16 layoutCharacter (uint16 keyCode);
/** Replaces the layout's entry of a key code (0 removes it); for tests. */
void setLayoutCharacter (uint16 keyCode, char16 character);
/** Back to the built-in US layout. */
void resetLayout ();

} // namespace HeadlessKeys
