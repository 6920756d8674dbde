// UCommonDialog: the small modal dialogs that ask the user for one thing: a
// text, a password, a text with a list of suggestions, a login (name and
// password), a floating-point or a whole number. Each is a labelled field (or
// fields) above the standard button row ("OK", "Cancel"), the first field
// focused, Return confirming and Escape cancelling.
//
// The dialog is its own skin controller: it offers the values "title",
// "type" (0 numbers and logins, 2 a text, 4 a password), "prompt" and
// "userinput" (a proxy of the asking function's value) to the skin's
// template "CommonDialog" when the skin has one; without it the asking
// function builds a plain layout of its own. Main thread only.
#pragma once

#include "ui/controllers/icontroller.h"
#include "ui/views/umodaldialog.h"

class UValue;
class UValueContainer;

class UCommonDialog : public UModalDialog, public IController
{
public:
	DECLARE_ABSTRACT_CMCLASS (UCommonDialog, UModalDialog)

	/** Tags of the values offered to the template. */
	enum Tag : int32
	{
		kTitleTag = 2000,
		kTypeTag = 2001,
		kPromptTag = 2002,
		kUserInputTag = 2003,
	};

	/** A dialog of getStyle (style) with the values filled in; the skin's
	 * "CommonDialog" template, when there is one, is built as its content
	 * (the dialog then sizes itself to it, centres and takes its
	 * background); without one the dialog stays empty. */
	UCommonDialog (const URect& frame, const char16* title, uint32 style, int32 type, const char16* prompt);
	~UCommonDialog () override;

	/** Whether "ok" (tag 1) fired. */
	bool isAccepted () const { return accepted; }
	/** The template's views named "userinput" and "title" (borrowed), or
	 * null. */
	UView* getInputView () const { return inputView; }
	UView* getTitleView () const { return titleView; }
	/** Gives up the template's content (and its title and input views) for a
	 * layout of the asking function's own. */
	void dropTemplate ();
	/** Makes the value (borrowed, must outlive the dialog's run) the source
	 * of "userinput"; the template's input view gets the focus. */
	void setInputValue (UValue* value);

	/** Opens and gives the initial focus view the keyboard focus. */
	bool open () override;
	/** Tag 1 accepts and closes, tag -1 closes. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** A template title wider than its view widens the dialog by half the
	 * difference on each side. */
	bool attached (UView* parentView) override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UModalDialog::addRef (); }
	uint32 release () override { return UModalDialog::release (); }

	//--- IController
	int32 handleMessage (FMessage* message) override { return UModalDialog::handleMessage (message); }
	/** The offered value of the name, or null. */
	UValue* findValue (const char8* name) override;
	bool testCondition (const char8*) override { return false; }
	FUnknown* getObject (const char8*) override { return nullptr; }
	bool setObject (FUnknown*, const char8*, bool) override { return false; }
	CmObject* createView (CmObject*, CmObject*) override { return nullptr; }
	/** Remembers the views of the nodes "title" and "userinput". */
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	void notify (CmObject*, CmObject*) override {}

	/** The window style of a common dialog: the skin's template
	 * "CommonDialog" has its own (bit 0x80000000 added); without it the given
	 * style plus the dialog words, "rememberpos" and 0x80000000. */
	static uint32 getStyle (uint32 style);
	/** Asks for a text, shown masked with password set. True when "OK" was
	 * pressed; result then holds the text (else it is left alone). The
	 * initial text (null: none) starts in the field. */
	static bool askText (const char16* title, const char16* prompt, const char16* initial, String& result,
	                     bool password = false);
	/** askText for a name (a track's, a preset's): OK and Return give the
	 * name trimmed, never blank. A blank name is refused and told once
	 * (values/valueentry.h), the dialog left open for another; the field
	 * word names what is named ("the track"; a literal). */
	static bool askName (const char16* title, const char16* prompt, const char16* initial, String& result,
	                     const char16* field);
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

private:
	bool accepted = false;
	UValueContainer* values; ///< owned
	UView* inputView = nullptr; ///< borrowed: a view of the content
	UView* titleView = nullptr; ///< borrowed: a view of the content
};
