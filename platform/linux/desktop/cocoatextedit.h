// The desktop's one-line text field: a GtkEntry laid over a UTextEdit
// (ui/controls/utextedit.h) while it edits in place, in the layer of native
// widgets over its window's content (DesktopWindow::addNativeChild; a child
// window's field lies in its host's layer, where the child lies), 2
// pixels wider on both sides than the rectangle asked for and centred on it
// at the height the entry needs, in the control's font and alignment.
//
// Keys: while the field has the focus, its window hands every key to the
// control first (UView::onKeyDown, which takes Return, Escape, Tab, the
// Page keys and Up and Down); a key the control leaves is typed by the
// entry, except Tab, which never moves GTK's focus. Secure fields (the
// control's style 0x400000) hide their text and otherwise behave exactly as
// plain ones. Text typed or pasted is one line: its line breaks and tabs
// arrive as spaces. 0.3 s after the last change the text is compared with the
// one reported last and, when it differs, the control hears onTextChanged.
// Undo is ours: Ctrl+Z undoes a change of the field (what one key did is
// one step, though GTK may change the text twice for it), Ctrl+Shift+Z and
// Ctrl+Y redo it; while the entry has the focus the Edit menu's Undo and
// Redo items show and take that history (DesktopMenu).
//
// Releasing the last reference (the control ends the edit) removes the
// entry and hands the focus back to the content view. Without a window of
// ours with a content view the object has no entry and does nothing.
//
// Main thread only.
#pragma once

#include "objects/cmobject.h"
#include "ui/platform/iplatformtextedit.h"

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventKey GdkEventKey;
typedef struct _GdkEventButton GdkEventButton;
typedef struct _GtkEditable GtkEditable;

class DesktopWindow;
struct UKeyCode;

class UColor;

class CocoaTextEdit : public CmObject, public IPlatformTextEdit
{
public:
	DECLARE_ABSTRACT_CMCLASS (CocoaTextEdit, CmObject)

	CocoaTextEdit (UTextEdit* control, const Rect& windowRect);
	~CocoaTextEdit () override;

	/** The field of ours that has the keyboard focus in the GtkWindow the
	 * window's content lies in (a child window's: its host's), whichever
	 * window of ours it was made for; null when none has. */
	static CocoaTextEdit* focusedIn (DesktopWindow* window);
	/** The field whose entry this is; null for any other widget. */
	static CocoaTextEdit* fromWidget (GtkWidget* widget);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- IPlatformTextEdit
	void setText (const char16* text) override;
	void getText (String& text) override;
	void setSelection (int32 start, int32 end) override;
	bool getSelection (int32& start, int32& end) override;
	void invalidate () override;

	/** A key of the window while the field has the focus: true when the
	 * control or the field's undo took it, false to let the entry type it. */
	bool offerKey (const UKeyCode& key, const GdkEventKey* event);

	GtkWidget* getEntry () const { return entry; }
	UTextEdit* getControl () const { return control; }
	/** How many changes were reported to the control (tests). */
	int32 countChangeReports () const { return changeReports; }
	bool canUndo () const { return !undoSteps.empty (); }
	bool canRedo () const { return !redoSteps.empty (); }
	/** The title the Edit menu's Undo (redo false) or Redo item shows while
	 * this field has the focus: the text editors' rule. */
	const char16* getUndoMenuTitle (bool redo) const;
	void undo ();
	void redo ();

private:
	UTextEdit* control;         // borrowed: it releases this before it goes
	GtkWidget* entry = nullptr; // the GtkEntry, owned by the window's layer until destroyed
	DesktopWindow* window = nullptr;
	std::string shown;          // the entry's text as last seen (UTF-8)
	std::u16string reported;    // the text last reported to the control (or read at the start)
	std::vector<std::string> undoSteps;
	std::vector<std::string> redoSteps;
	unsigned changeTimer = 0;
	int32 changeReports = 0;
	unsigned keyStepIdle = 0;
	int32 quiet = 0;   // > 0 while we set the text ourselves
	int32 keyStep = 0; // a key is being typed: 1 before its undo step is recorded, 2 after
	uint32 openingPress = 0; // server time of the click that opened the field (0: none)

	void applyFont ();
	/** "#RRGGBB" of a colour, for the entry's style. */
	static std::string cssColor (const UColor& color);
	void replaceText (const std::string& text);
	/** Shows the last text of from, keeping the shown one on to. */
	void moveStep (std::vector<std::string>& from, std::vector<std::string>& to);
	void restartChangeTimer ();
	void postTextChanged ();
	static void onChanged (GtkWidget* widget, void* data);
	/** Text typed or pasted is one line: line breaks and tabs go in as
	 * spaces (a line break reached names and the take files named after
	 * them). */
	static void onInsert (GtkEditable* editable, const char* text, int length, int* position, void* data);
	/** A press that ends the double click which opened the field (it lands
	 * on the field made under the pointer) keeps the whole text selected:
	 * typing replaces the figure rather than going into it. */
	static int onPress (GtkWidget* widget, GdkEventButton* event, void* data);
};
