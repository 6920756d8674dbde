// The multi-line plain-text editor and the windows around it.
//
// UTextEditorView is a platform control: typing, selection, scrolling,
// clipboard and undo belong to the native multi-line editor
// (IPlatformTextEditorControl), which exists only while the view is attached
// to an open window. The view binds that editor to a value: a
// UTextEditorValue, whose buffer keeps the text between editing sessions and
// links back to the view, or any value with a text form. The text travels
// into the editor on attach and on the value's change, and back into the
// value by writeBack: on focus loss with "sync-on-focus", on detach with
// "sync-on-detach", or when the buffer is stored or asked for it. The Find,
// Find Next and Save shortcuts (and those of the pass-through list) reach the
// global commands while the editor has the focus; the standard edit
// shortcuts go to the native editor's commands. Searches start at the end of
// the selection and wrap once; without a match the alert "Text not found."
// shows.
//
// UTextEditorWindow (a document window) and UTextEditorPanel (a floating
// panel, the project's notepad) hold one editor that fills them and answer
// "ModelCompare" for its buffer. UTextEditorDialog edits one text modally
// (OK, Cancel).
//
// Main thread only.
#pragma once

#include "ui/controls/uplatformcontrol.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ufont.h"
#include "ui/views/udialog.h"
#include "ui/views/uframe.h"
#include "ui/views/umodaldialog.h"

class Buffer;
class IPlatformTextEditorControl;
class UTextEditorBuffer;

class UTextEditorView : public UPlatformControl
{
public:
	DECLARE_CMCLASS (UTextEditorView, UPlatformControl)

	/** Style bits: the skin words (table "texteditor") and two set by code. */
	enum Style : uint32
	{
		kBorder = 0x1,
		kWordWrap = 0x2,
		kSyncOnDetach = 0x4,
		kSyncOnFocus = 0x8,
		kNormalScrollBars = 0x20, ///< scroll bars of normal size, else small ones
		kReportTyping = 0x40,     ///< "TextEditTyping" to the value's target
	};
	/** The attribute of a short hint (wide text) the editor shows greyed
	 * while it holds no text: what the text is for (the project's notepad
	 * names the project's notes). None: an empty editor shows nothing. */
	static constexpr const char8* kEmptyHintAttribute = "emptyHint";
	/** Search options. */
	enum FindOptions : int32
	{
		kMatchCase = 0x1,
		kMatchWholeWord = 0x2,
	};

	/** On its own value and a new wide buffer. */
	UTextEditorView ();
	UTextEditorView (const URect& size, uint32 style);
	/** On the value (a reference of its own); null makes its own
	 * UTextEditorValue. */
	UTextEditorView (const URect& size, UValue* value, uint32 style);
	/** On a new UTextEditorValue of the buffer (null: a new wide one); a
	 * given buffer is checked for UTF-8 first. */
	UTextEditorView (const URect& size, UTextEditorBuffer* buffer, uint32 style);
	/** Shares the value; font, colour and search are copied. The buffer stays
	 * linked to the original. */
	UTextEditorView (const UTextEditorView& other);
	/** Clears the buffer's link when it names this view; no write-back. */
	~UTextEditorView () override;

	/** The buffer of a UTextEditorValue, else null. */
	UTextEditorBuffer* getBuffer () const;
	/** The native editor while attached (borrowed), else null. */
	IPlatformTextEditorControl* getNativeEditor () const { return editor; }

	const UFont& getFont () const { return font; }
	/** Kept and passed to the native editor. */
	void setFont (const UFont& newFont);
	const UColor& getBackgroundColor () const { return background; }
	void setBackgroundColor (const UColor& color);

	/** The value's text into the native editor: a buffer's text in its width
	 * (checked for UTF-8 first) and its cursor, else the value's text form. */
	void loadText ();
	/** The native editor's text into the value: a buffer takes text and
	 * cursor and the value tells its target (no dependent hears of it);
	 * another value gets the text form. Nothing without a native editor. */
	void writeBack ();
	/** Only on a UTextEditorValue (else false, nothing changes): optionally
	 * writes back first, unlinks the old buffer, links the new one and loads
	 * it. */
	bool setBuffer (UTextEditorBuffer* newBuffer, bool writeBackFirst);

	/** Keeps text and options as the search, then findNext. */
	bool find (const char16* text, int32 options);
	/** The search from the end of the selection on, wrapping once; a match is
	 * selected. False at once for an empty search or without a native
	 * editor; "Text not found." when nothing matches. */
	bool findNext ();
	const String& getSearchText () const { return searchText; }
	int32 getSearchOptions () const { return searchOptions; }

	//--- Pass-throughs to the native editor (nothing, 0 or false without it)
	/** Empties the buffer and fills it with the text in the buffer's width. */
	void readText (UTextEditorBuffer& buffer);
	void setNativeText (const void* text, bool wide);
	void appendNativeText (const char16* text);
	int32 getTextLength ();
	/** The start of the selection. */
	int32 getCursorPosition ();
	/** An empty selection there, scrolled into sight. */
	void setCursorPosition (int32 position);
	bool getSelection (int32& start, int32& end);
	void setSelection (int32 start, int32 end);
	/** Appends the selected 16-bit units. */
	bool getSelectedText (Buffer& buffer);

	/** Commands whose key bindings reach the command manager while an editor
	 * has the focus, beside Find, Find Next and Save. Process-wide, empty at
	 * start; remove takes one entry of that category and name. */
	static void addPassThroughCommand (const char8* category, const char8* name);
	static void removePassThroughCommand (const char8* category, const char8* name);

	/** The value's change (message 1) loads the text again; the value going
	 * leaves the control a default value; anything else is ignored (the
	 * enabled state is read once, on attach). */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The global shortcuts, the typing report, then the edit shortcuts;
	 * true when one of them took the key. */
	bool onKey (const UKeyCode& key);
	/** onKey, else the native editor types the key when it is routed through
	 * the framework. */
	bool onKeyDown (const UKeyCode& key) override;
	/** With "sync-on-focus": writes back and tells dependents (message 1). */
	void onFocusLost () override;
	/** The native editor gets font, colour and the text; false when the
	 * platform control could not attach. */
	bool attached (UView* newParent) override;
	/** With "sync-on-detach" writes back first. */
	bool detached (UView* oldParent) override;
	bool canProvideValue () const override { return false; }

private:
	IPlatformTextEditorControl* editor = nullptr; ///< counted while attached
	UFont font;
	UColor background;
	String searchText;
	int32 searchOptions = 0;

	void initEditorView (UTextEditorBuffer* linked);
	void releaseEditor ();
};

/** A document window whose content is one text editor filling it. */
class UTextEditorWindow : public UDocWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UTextEditorWindow, UDocWindow)

	/** Window style 0x30F9 and the title; the editor on the buffer (null: a
	 * new one) with the editor style; a given font is set on it. */
	UTextEditorWindow (const URect& size, const char16* title, UTextEditorBuffer* buffer, uint32 editorStyle,
	                   const UFont* font = nullptr);

	/** The first subview when it is a text editor, else null. */
	UTextEditorView* getEditor () const;
	UTextEditorBuffer* getBuffer () const;
	void setFont (const UFont& font);
	/** "ModelCompare": whether "Model" is the editor's buffer (without a
	 * buffer: whether "Model" is absent); the rest is the window's. */
	int32 handleMessage (FMessage* message) override;
};

/** The same as a floating panel on a white background. */
class UTextEditorPanel : public UPanel
{
public:
	DECLARE_ABSTRACT_CMCLASS (UTextEditorPanel, UPanel)

	UTextEditorPanel (const URect& size, const char16* title, UTextEditorBuffer* buffer, uint32 editorStyle,
	                  const UFont* font = nullptr);

	UTextEditorView* getEditor () const;
	UTextEditorBuffer* getBuffer () const;
	void setFont (const UFont& font);
	int32 handleMessage (FMessage* message) override;
};

/** A modal dialog that edits one text: an editor with a border above OK and
 * Cancel. Run it with runModal; isCancelled tells whether OK was chosen. */
class UTextEditorDialog : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (UTextEditorDialog, UModalDialog)

	/** Window style 0x1001 and the title; the editor fills the rectangle
	 * within the window scheme's margin with (style | "border") and follows
	 * the dialog; at least 200 x 150. */
	UTextEditorDialog (const URect& size, const char16* title, uint32 style);

	UTextEditorView* getEditor () const { return editorView; }
	/** Kept; while open also put into the editor. */
	void setText (const char16* text);
	void setFont (const UFont& font);
	/** While open the editor's text first becomes the dialog's. */
	const String& getText ();
	bool isCancelled () const { return cancelled; }

	/** The button values: OK (tag 1) takes the editor's text and clears
	 * cancelled, Cancel (tag -1) keeps the text; either ends the run. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The editor gets font, text and the focus. */
	bool attached (UView* newParent) override;

private:
	UTextEditorView* editorView = nullptr; ///< a subview (the dialog owns it)
	UFont font;
	String text;
	bool cancelled = true;

	void takeEditorText ();
};
