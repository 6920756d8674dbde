// UKeyCodeEdit: the field of the key-command editor that records the next
// key pressed in it and shows its text. Modifier keys alone, Tab and
// shift+Tab (which move the focus), the page keys and F1 are passed on; any
// other key is kept (its character upper-cased), shown and announced to the
// dependents (notifyChanged). While it has the focus it shows inverted
// colours. Main thread.
#pragma once

#include "ui/base/ukeycode.h"
#include "ui/controls/utextdisplay.h"

class UKeyCodeEdit : public UTextDisplay
{
public:
	DECLARE_CMCLASS (UKeyCodeEdit, UTextDisplay)

	UKeyCodeEdit ();
	UKeyCodeEdit (const URect& size, uint32 style);
	UKeyCodeEdit (const UKeyCodeEdit& other);

	const UKeyCode& getRecordedKey () const { return key; }
	/** Shows the key (no notification). */
	void setRecordedKey (const UKeyCode& newKey);
	/** The recorded key's text, translated. */
	void getKeyText (String& text) const;
	/** Whether a key is recorded (false: passed on). */
	static bool isRecorded (const UKeyCode& key);

	bool onKeyDown (const UKeyCode& key) override;
	void onFocusGained () override;
	void onFocusLost () override;

private:
	UKeyCode key;

	void swapColors ();
};
