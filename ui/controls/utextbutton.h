// UTextButton, first cut: the push button with a text title that schemes
// make for control kind 0 (and dialogs for their button rows). The title is
// the view's name. A click released over it, or Return and Enter while it
// has the focus, sets the value to its maximum with notification, so its
// target hears the press. It can be a dialog's default button and keeps a key shortcut. It
// draws itself: a frame, a heavier frame when it is the default, and the
// title; a platform widget's look comes with the controls' own work.
//
// UHelpButton: the button that opens a help topic (kind 1).
//
// Main thread only.
#pragma once

#include "ui/base/ukeycode.h"
#include "ui/controls/ucontrol.h"

class UTextButton : public UControl
{
public:
	DECLARE_CMCLASS (UTextButton, UControl)

	UTextButton () { setWantsFocus (true); }
	/** An empty rectangle is sized to the title at once. */
	UTextButton (const URect& rect, UValue* value, const char16* title, uint32 style);
	UTextButton (const UTextButton& other) = default;

	/** Fits the button to its title: at least the scheme's button width
	 * (size 2) and height (size 1); the size mode decides which edge stays
	 * (right attached only: the right edge; left attached only: the left
	 * edge; else the centre). */
	void sizeToContent ();

	bool onMouseDown (const UPoint& where) override;
	bool onKeyDown (const UKeyCode& key) override;
	/** "Wheel" is not taken. */
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	/** The focused, enabled button is framed 3 pixels inside its edges in
	 * the scheme's "focus" colour (`UScheme::focusPen`), as a platform
	 * button shows its focus ring. */
	void drawFocus (bool focused) override;
	void onFocusGained () override { invalidate (); }
	void onFocusLost () override { invalidate (); }

	void setDefault (bool state) override;
	bool isDefault () const override { return defaultLook; }
	bool canBeDefault () const override { return true; }
	bool getKeyCode (UKeyCode& key) const override;
	bool setKeyCode (const UKeyCode& key) override;
	/** The shortcut; false while it is empty. */
	bool getShortcut (UKeyCode& key) const { return getKeyCode (key); }
	void setShortcut (const UKeyCode& key) { setKeyCode (key); }

protected:
	bool defaultLook = false;
	UKeyCode shortcut;
};

class UHelpButton : public UTextButton
{
public:
	DECLARE_CMCLASS (UHelpButton, UTextButton)

	UHelpButton () = default;
	/** "?" as its title (the compact button of dialogs). */
	UHelpButton (const URect& rect, const char8* topic);
	/** A null title reads "Help" in the UI language. The value's target is
	 * the button itself, which hears a click once, through the target. */
	UHelpButton (const URect& rect, const char16* title, const char8* topic);
	UHelpButton (const UHelpButton& other);

	const String& getTopic () const { return topic; }
	/** Also the window's help topic when the button is in one. */
	void setTopic (const char8* text);
	bool canBeDefault () const override { return false; }

	/** A click (message 1 of its own value, not 0) shows the topic, else the
	 * window's help topic, through the help service (when it exists). */
	void updateFrom (CmObject* sender, int32 message) override;
	/** A topic that is not empty becomes the window's help topic. */
	bool attached (UView* newParent) override;

private:
	String topic;

	void takeClicksThroughTarget ();
};
