// The desktop's multi-line text editor: the platform control of a
// "UTextEditorView", a GtkTextView (plain text) in a GtkScrolledWindow,
// placed and clipped as the native controls are (CocoaPlatformControl: the
// container covers the visible part, the scrolled window keeps the full size
// at the control's offset). Style bits: 1 a frame, 2 word wrap (no
// horizontal scroll bar), 0x20 regular scroll bars (else overlay ones).
//
// Unlike the other native controls the text view takes GTK's focus (the
// window then hands it every key first): a click into it gives the
// framework focus to the control too. Each key goes to the control's
// onKeyDown first (a UTextEditorView runs Find, Find Next, Save and its
// bound edit commands there); the text view types only what it leaves.
// Positions count UTF-16 units; the
// buffer's character offsets are converted. Undo is the editors' shared
// history (UTextEditorUndo): the inserts and deletions of one GTK user
// action (a key, a paste, a cut) are one step; Ctrl+Z undoes, Ctrl+Shift+Z
// and Ctrl+Y redo; setText starts a new history; while the text view has
// the focus the Edit menu's Undo and Redo items show and take that history
// (DesktopMenu). Its context menu offers
// Copy (with a selection) and Paste (while editable) only. While it holds no
// text it shows the control's hint greyed where the text begins
// (UTextEditorView::kEmptyHintAttribute). Main thread only.
#pragma once

#include "platform/linux/desktop/cocoaplatformcontrol.h"
#include "ui/platform/iplatformtexteditor.h"
#include "ui/texteditor/utexteditorsearch.h"

#include <string>
#include <vector>

typedef struct _GtkTextBuffer GtkTextBuffer;
typedef struct _GtkTextIter GtkTextIter;
typedef struct _GtkTextView GtkTextView;
typedef struct _GdkEventKey GdkEventKey;
struct UKeyCode;

class CocoaTextEditor : public CocoaPlatformControl, public IPlatformTextEditorControl
{
public:
	DECLARE_ABSTRACT_CMCLASS (CocoaTextEditor, CocoaPlatformControl)

	CocoaTextEditor (UControl* control, const Rect& windowRect);
	~CocoaTextEditor () override;

	/** The editor whose text view this is; null for any other widget. */
	static CocoaTextEditor* fromWidget (GtkWidget* widget);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- IPlatformControl (beside the native controls')
	/** The framework's enabled state: editable or read-only. */
	void setEnabled (bool state) override;
	void updateValue (UValue*) override {}
	void takeFocus () override;
	void releaseFocus () override;

	//--- IPlatformTextEditorControl
	void setBackgroundColor (const UColor& color) override;
	void setFont (const UFont& font) override;
	int32 getTextLength () override;
	void setText (const void* text, bool wide) override;
	void appendText (const char16* text) override;
	void getText (Buffer& buffer, bool wide) override;
	void setSelection (int32 start, int32 end) override;
	bool getSelection (int32& start, int32& end) override;
	bool getSelectedText (Buffer& buffer) override;
	void scrollToPosition (int32 position) override;
	int32 getCaretPosition () override;
	bool find (const char16* text, int32 flags, int32 start) override;
	bool doEditCommand (const char8* name) override;

	GtkWidget* getTextView () const { return textView; }
	bool canUndo () const { return history.countUndoSteps () > 0; }
	bool canRedo () const { return history.countRedoSteps () > 0; }
	/** The title the Edit menu's Undo (redo false) or Redo item shows while
	 * this editor has the focus. */
	const char16* getUndoMenuTitle (bool redo) const { return history.menuTitle (redo); }
	void undo ();
	void redo ();
	/** A key while the text view has the focus, offered to the control's
	 * onKeyDown first (the view's commands and bound edit keys), then to
	 * the editor's undo keys: true when taken, false to let the text view
	 * type it. */
	bool offerKey (const UKeyCode& key, const GdkEventKey* event);

private:
	GtkWidget* textView = nullptr;
	GtkTextBuffer* buffer = nullptr;
	UTextEditorUndo history; // character offsets: GTK's positions
	bool settingText = false;
	bool hintDrawn = false; ///< the hint was drawn last (the text was empty)

	std::u16string text16 ();
	void applyEdit (const UTextEditorUndo::Edit& edit, bool insert);
	void selectUnits (int32 start, int32 end, bool scroll);
	static void onBeginUserAction (GtkTextBuffer*, void* data);
	static void onEndUserAction (GtkTextBuffer*, void* data);
	static void onInsertText (GtkTextBuffer*, GtkTextIter* where, char* text, int length, void* data);
	static void onDeleteRange (GtkTextBuffer*, GtkTextIter* start, GtkTextIter* end, void* data);
	static int onButtonPress (GtkWidget*, void*, void* data);
	static int onDrawHint (GtkWidget* view, struct _cairo* cr, void* data);
	static void onChanged (GtkTextBuffer*, void* data);
	static void onPopulatePopup (GtkTextView* view, GtkWidget* popup, void* data);
};
