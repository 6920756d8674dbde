// UTextEdit: the editable one-line text field. Idle it draws as a text
// display; while it is being edited a platform text field
// (ui/platform/iplatformtextedit.h) lies over its data field, the user types
// there, and committing passes the text to the value's parser
// (UValue::fromString), which tells the value's target. Editing starts on a
// click or when the control gains the focus, and ends as this table gives:
//
//   Return or Enter          commit, by Return
//   focus lost               commit
//   Escape                   discard
//   leaving the window       discard
//   destruction              discard
//
// A commit passes the text on only when it changed, except by Return (always
// unless "immediate") and with "always-notify" (always). While a commit made
// by Return runs, isReturnCommit answers true, so a target can tell it from
// one by focus loss. Tab, Page Up and Page Down go to the desktop's
// navigation (the edited control's parent first); Up and Down step numeric
// and list values, else go to the parent.
//
// ULabeledTextEdit shows a grey hint text and an icon while it is empty,
// unfocused and the pointer is over it ("hover").
//
// Main thread only: the platform field's key and change reports arrive
// there, and the Return flag is process-wide.
#pragma once

#include "ui/controls/utextdisplay.h"

class IPlatformTextEdit;
class UBitmap;

class UTextEdit : public UTextDisplay
{
public:
	DECLARE_CMCLASS (UTextEdit, UTextDisplay)

	/** Style bits of the text edit (beside the text display's). */
	enum EditStyle : uint32
	{
		kImmediate = 0x80000,           ///< "immediate": the value follows every change report
		kAlwaysNotify = 0x100000,       ///< "always-notify"
		kCloseOnReturnEscape = 0x200000, ///< "close-on-return-escape"
		kSecure = 0x400000,             ///< a masked field (password displays)
		kNoFocusRightClick = 0x800000,  ///< "no-focus-rightclick"
	};

	UTextEdit ();
	/** The text display's constructor, then the style rules of setStyle;
	 * unless "size-display" without "autowidth", sized to its content. */
	UTextEdit (const URect& size, uint32 style, UValue* value, const char16* title, int32 displayWidth = -1);
	/** The same with a new UStringValue holding the text. */
	UTextEdit (const URect& size, uint32 style, const char16* text, const char16* title, int32 displayWidth = -1);
	/** Starts idle, without a field of its own. */
	UTextEdit (const UTextEdit& other);
	/** Releases the field and clears the desktop's record. */
	~UTextEdit () override;

	//--- Editing
	/** Whether a platform field was made; nothing when editing already or
	 * in no window. */
	virtual bool beginEdit ();
	virtual void endEdit (bool commit, bool byReturn);
	bool isEditing () const { return editor != nullptr; }
	IPlatformTextEdit* getEditor () const { return editor; }
	/** Into the value when it is enabled, inside an edit bracket when it
	 * asks for one. */
	void commitText (const char16* text);
	/** The platform field reports a changed text ("immediate": the value
	 * follows). */
	virtual void onTextChanged ();
	/** The key handling while editing (the platform field offers every key
	 * here first); true when consumed. */
	virtual bool onKey (const UKeyCode& key);
	/** True while a commit by Return or Enter passes its text on. */
	static bool isReturnCommit ();
	/** While editing, whether the field's text differs from the value's. */
	bool holdsTyping ();
	/** Whether the field edits a cell of a table in place (it lies inside a
	 * matrix client): its Return ends the cell, never the window. */
	bool isCellEditor () const;
	/** Whether an Escape that found nothing typed in the field reaches its
	 * window as well (one Escape closes it, as wherever else the focus
	 * is): a window the user types in (a dialog, Settings) or a floating
	 * panel that closes on Escape (the record panel); never for a table's
	 * cell editor in a panel. */
	bool windowHearsUntypedEscape () const;

	//--- Text
	/** While editing, the field's text in composed form; else the display's. */
	void getText (String& text) override;
	/** While editing, the field shows it; else it is committed. */
	void setText (const char16* text) override;

	//--- UTextDisplay, UControl, UView
	void setStyle (uint32 newStyle) override;
	void setValue (UValue* newValue) override;
	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool onKeyDown (const UKeyCode& key) override;
	void onFocusGained () override;
	void onFocusLost () override;
	bool detached (UView* oldParent) override;
	void desktopNotify (const int32& nowMs) override {}
	bool isInteractive () const override { return true; }

protected:
	/** The value's text as the field shows it (none for a disabled value
	 * with "hide-inactive"). */
	void getValueText (String& text) const;

	IPlatformTextEdit* editor = nullptr; ///< counted, exactly while editing

	void applyStyleRules ();
	/** Unless "size-display" without "autowidth", fits the frame (value boxes
	 * size to field, arrows and title). */
	virtual void sizeToContent ();
	void computeEditRect (Rect& r);
	bool navigationKey (const UKeyCode& key);
};

/** A text edit for secret text: the value holds the clear text; on screen
 * every character is a "*" (the platform field is a secure field while
 * editing). Tooltips and the value-under-mouse query get the masked text
 * only. */
class UPasswordDisplay : public UTextEdit
{
public:
	DECLARE_CMCLASS (UPasswordDisplay, UTextEdit)

	UPasswordDisplay () = default;
	/** The text edit's constructors with the style plus 0x400000. */
	UPasswordDisplay (const URect& size, uint32 style, UValue* value, const char16* title, int32 displayWidth = -1);
	UPasswordDisplay (const URect& size, uint32 style, const char16* text, const char16* title,
	                  int32 displayWidth = -1);
	/** Starts idle. */
	UPasswordDisplay (const UPasswordDisplay& other);
	~UPasswordDisplay () override;

	/** The clear text, masked while the display draws or shows a tip. */
	void getText (String& text) override;
	void drawText (UDrawPort& port, const URect& rect) override;
	void getTooltip (String& text, const UPoint& where) override;
	using UTextEdit::getTooltip;
	/** Offers a masked stand-in of the value and the masked text. */
	bool mapPlugValue (const UPoint& where, bool interactiveOnly, CmObject*& value, String& valueName) override;
	bool isMasking () const { return masking; }

private:
	bool masking = false;
	UValue* maskedValue = nullptr; ///< counted stand-in for the value query
};

class ULabeledTextEdit : public UTextEdit
{
public:
	DECLARE_CMCLASS (ULabeledTextEdit, UTextEdit)

	/** "hover": the hint shows while the pointer is over the field. */
	static constexpr uint32 kHover = 0x1000000;

	ULabeledTextEdit () = default;
	/** The icon gets a reference; hint and icon widths are taken. */
	ULabeledTextEdit (const URect& size, uint32 style, UValue* value, const char16* title, int32 displayWidth,
	                  UBitmap* icon, const char16* hint);
	ULabeledTextEdit (const ULabeledTextEdit& other);
	~ULabeledTextEdit () override;

	void setIcon (UBitmap* bitmap);
	void setHint (const char16* text);
	const String& getHint () const { return hint; }
	/** Whether the hint and the icon are drawn now. */
	bool showsHint ();

	void draw (const URect& area) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	bool isMouseOver () const { return mouseOver; }

private:
	UBitmap* icon = nullptr;
	String hint;
	int32 iconWidth = 0;
	int32 hintWidth = 0;
	bool mouseOver = false;
};
