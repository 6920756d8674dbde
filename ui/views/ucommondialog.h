// UCommonDialog: the small modal dialogs that ask the user for one thing: a
// text, a password, a text with a list of suggestions, a login (name and
// password), a floating-point or a whole number. Each is a labelled field (or
// fields) above the standard button row ("OK", "Cancel"), the first field
// focused, Return confirming and Escape cancelling. Main thread only.
#pragma once

#include "core/ftypes.h"

class String;
class UValue;

class UCommonDialog
{
public:
	/** The window style of a common dialog: the skin's template
	 * "CommonDialog" has its own (bit 0x80000000 added); without it the given
	 * style plus the dialog words, "rememberpos" and 0x80000000. */
	static uint32 getStyle (uint32 style);
	/** Asks for a text, shown masked with password set. True when "OK" was
	 * pressed; result then holds the text (else it is left alone). The
	 * initial text (null: none) starts in the field. */
	static bool askText (const char16* title, const char16* prompt, const char16* initial, String& result,
	                     bool password = false);
	/** askText with a masked field. */
	static bool askPassword (const char16* title, const char16* prompt, const char16* initial, String& result);
	/** Asks for a text in a combo box whose list comes from listValue (a menu
	 * value or a ranged value; null: no list). True when "OK" was pressed;
	 * result then holds the combo's text. */
	static bool askTextWithList (const char16* title, const char16* label, const char16* initial, String& result,
	                             UValue* listValue);
	/** Asks for a name and a password under an optional label (null: none).
	 * True when "OK" was pressed; both results are then filled. */
	static bool askLogin (const char16* title, const char16* label, const char16* initialName,
	                      const char16* initialPassword, String& name, String& password);
	/** Asks for a number in [minimum, maximum] shown with three decimals; the
	 * entered number when "OK" was pressed, else 0 (cancelled, when given,
	 * tells the two apart). */
	static float askFloat (const char16* title, const char16* label, float value, float minimum, float maximum,
	                       bool* cancelled = nullptr);
	/** Asks for a whole number in [minimum, maximum] (the initial value is
	 * kept within them); the entered number when "OK" was pressed, else 0.
	 * A caller that must tell "Cancel" from an entered 0 passes cancelled,
	 * which is set to whether the dialog was cancelled. */
	static int32 askNumber (const char16* title, const char16* label, int32 value, int32 minimum, int32 maximum,
	                        bool* cancelled = nullptr);
};
