/*
 * Turns GDK key and button events into the framework's key codes, button bits and modifier flags.
 * Key events are repacked for HeadlessKeys, which gets layoutCharacter as its way to look up the
 * display's keymap. Modifier states go through HeadlessKeys as well, so clicks and keys read them
 * alike.
 */
#include "platform/linux/desktop/desktopkeys.h"

#include "platform/headless/headlesskeys.h"
#include "platform/linux/desktop/desktopplatform.h"

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>

namespace DesktopKeys {

UKeyCode translateKeyEvent (const GdkEventKey* event)
{
	HeadlessKeyEvent native;
	native.keysym = event->keyval;
	native.keyCode = event->hardware_keycode;
	native.state = event->state;
	return HeadlessKeys::translateKeyEvent (native, &layoutCharacter);
}

char16 layoutCharacter (uint16 keyCode)
{
	GdkDisplay* display = DesktopPlatform::getDisplay ();
	if (!display)
		return 0;
	GdkKeymap* keymap = gdk_keymap_get_for_display (display);
	GdkKeymapKey* keys = nullptr;
	guint* values = nullptr;
	gint count = 0;
	char16 character = 0;
	if (gdk_keymap_get_entries_for_keycode (keymap, keyCode, &keys, &values, &count))
	{
		// Only the first layout's unshifted entry counts; the search ends there even when its
		// value gives no usable character, leaving 0.
		for (gint i = 0; i < count; i++)
			if (keys[i].group == 0 && keys[i].level == 0)
			{
				guint32 unicode = gdk_keyval_to_unicode (values[i]);
				// The result must fit one UTF-16 unit: U+1F600 would be cut to 0xF600, so it
				// yields 0, as do lone surrogates.
				if (unicode > 0 && unicode <= 0xFFFF && (unicode < 0xD800 || unicode > 0xDFFF))
					character = (char16)unicode;
				break;
			}
		// GDK allocates both arrays for the caller when the lookup succeeds.
		g_free (keys);
		g_free (values);
	}
	return character;
}

uint16 buttonsOfState (uint32 state)
{
	uint16 buttons = 0;
	if (state & GDK_BUTTON1_MASK)
		buttons |= kLeftButton;
	if (state & GDK_BUTTON2_MASK)
		buttons |= kMiddleButton;
	if (state & GDK_BUTTON3_MASK)
		buttons |= kRightButton;
	return buttons;
}

uint16 buttonOfEvent (uint32 button, uint32 state)
{
	switch (button)
	{
		case 1: return (HeadlessKeys::translateModifierFlags (state) & kControlModifier) ? kRightButton : kLeftButton;
		case 2: return kMiddleButton;
		case 3: return kRightButton;
		default: return 0;
	}
}

uint8 modifierKeyOf (uint32 keyval)
{
	switch (keyval)
	{
		case GDK_KEY_Shift_L:
		case GDK_KEY_Shift_R: return kVKeyShift;
		case GDK_KEY_Control_L:
		case GDK_KEY_Control_R: return kVKeyCommand;
		case GDK_KEY_Alt_L:
		case GDK_KEY_Alt_R:
		case GDK_KEY_Meta_L:
		case GDK_KEY_Meta_R: return kVKeyOption;
		default: return 0;
	}
}

int32 modifiersAfterKey (const GdkEventKey* event)
{
	int32 after = HeadlessKeys::translateModifierFlags (event->state);
	const uint8 key = modifierKeyOf (event->keyval);
	// Super is tested apart because modifierKeyOf returns 0 for it, as for an ordinary key.
	const bool isSuper = event->keyval == GDK_KEY_Super_L || event->keyval == GDK_KEY_Super_R;
	if (key == 0 && !isSuper)
		return after;
	const int32 bit = isSuper ? kControlModifier
	                  : key == kVKeyShift ? kShiftModifier
	                  : key == kVKeyCommand ? kCommandModifier
	                                        : kOptionModifier;
	// Pressing Shift with Ctrl held: the state gives kCommandModifier, and the press adds
	// kShiftModifier.
	return event->type == GDK_KEY_PRESS ? (after | bit) : (after & ~bit);
}

} // namespace DesktopKeys
