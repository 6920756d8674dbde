// Keys and buttons of GDK events in the framework's terms. Key values are
// X11 keysyms, so the translation is the headless platform's
// (HeadlessKeys) with the display's keymap as the layout; modifiers as
// there: Ctrl is Command, Alt is Option, Super is Control. Buttons: 1 left,
// 2 middle, 4 right; a left click with Super (Control) is a right click.
// Main thread.
#pragma once

#include "ui/base/ukeycode.h"

typedef struct _GdkEventKey GdkEventKey;

namespace DesktopKeys {

UKeyCode translateKeyEvent (const GdkEventKey* event);
/** The character the display's keymap gives the hardware key code on its
 * first level; 0 when none. */
char16 layoutCharacter (uint16 keyCode);
/** The framework's button bits held in a GDK modifier state. */
uint16 buttonsOfState (uint32 state);
/** The framework's button of a GDK button number with the modifier state
 * of its event: 0 for buttons beyond the third. */
uint16 buttonOfEvent (uint32 button, uint32 state);
/** The virtual key (Shift, Command, Option) of a modifier key's value;
 * 0 for other keys and for Super (Control has no key events). */
uint8 modifierKeyOf (uint32 keyval);
/** The framework's modifiers once a key event is through: the event's
 * state is the one before it, so a modifier key's own bit (Super's too)
 * goes on with its press and off with its release. */
int32 modifiersAfterKey (const GdkEventKey* event);

} // namespace DesktopKeys
