// The headless native widget: a record of what a platform control would
// show (kind, title, enabling, value, rectangle, focus) with a fixed
// preferred size per kind.
#include "platform/headless/headlessplatform.h"
#include "platform/headless/headlessservices.h"

#include "core/buffer.h"
#include "core/iptr.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/uscrollbar.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ufont.h"
#include "ui/platform/iplatformcontrol.h"
#include "ui/platform/iplatformtextedit.h"
#include "ui/platform/iplatformtexteditor.h"
#include "ui/texteditor/utexteditorsearch.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cstring>

namespace
{

// Stands in for native widgets by writing down what each would display, so that callers can look
// up the record by its control. createPlatformControl picks a kind by class name and builds a
// widget, which enters its own record in one process-wide state and takes it out again when
// destroyed. The framework then drives the widget through the platform interfaces, and the
// functions in HeadlessServices read the same records. The text editor goes further: it keeps real
// text, a selection, an undo history and a clipboard shared by all editors. Nothing locks, so all
// calls belong on one thread.
struct ControlState
{
	std::vector<HeadlessServices::RecordedControl*> controls;     // alive now
	std::vector<HeadlessServices::RecordedTextEditor*> editors;   // alive now
	std::u16string editorClipboard;
	// While false, createPlatformControl answers null; widgets that already exist are not
	// affected.
	bool available = true;
};

ControlState& controlState ()
{
	// Built on the first call, so it is ready for whichever widget or service asks first.
	static ControlState state;
	return state;
}

// One row ties a control class to the kind name in the record and to the size that
// getPreferredRect reports.
struct Kind
{
	const char* className;
	const char* kind;
	Point preferredSize;
};

// In the order the class names are tested.
constexpr Kind kKinds[] = {
    {"UTextEditorView", "texteditor", Point (200, 100)},  {"UScrollBar", "scrollbar", Point (15, 15)},
    {"UTextButton", "button", Point (80, 24)},            {"UPlatformCheckBox", "checkbox", Point (18, 18)},
    {"UPlatformProgressBar", "progressbar", Point (160, 16)}, {"UPlatformRadioButton", "radiobutton", Point (18, 18)},
};
// The fallback for a control that matches no row of kKinds.
constexpr Kind kPlainKind = {"UPlatformControl", "control", Point (60, 20)};

// The lists in ControlState point into this object, at its record member. The object must
// therefore stay at one address for as long as it is registered.
class HeadlessControl : public CmObject, public IPlatformControl, public IPlatformControlMetrics
{
public:
	DECLARE_ABSTRACT_CMCLASS (HeadlessControl, CmObject)

	HeadlessControl (UControl* control, const Rect& rect, const Kind& kind)
	{
		record.control = control;
		record.kind = kind.kind;
		record.preferredSize = kind.preferredSize;
		record.rect = rect;
		record.title = control->getName ().text16 ();
		// From here on findPlatformControl can see the widget. The list only borrows the pointer.
		controlState ().controls.push_back (&record);
	}
	~HeadlessControl () override
	{
		auto& controls = controlState ().controls;
		// Without this the list would keep a pointer into freed memory, and the next lookup would
		// follow it.
		controls.erase (std::remove (controls.begin (), controls.end (), &record), controls.end ());
	}

	// Each interface is a separate base with its own address, so the cast must name the one asked
	// for; storing plain this would hand out the wrong table. The reference is added before the
	// pointer leaves.
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlatformControl::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlatformControl*> (this);
			return kResultOk;
		}
		if (IPlatformControlMetrics::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlatformControlMetrics*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	// The class bases and the interfaces both declare the counting methods; these overrides send
	// every path to the one counter in CmObject.
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	void setTitle (const char16* title) override
	{
		// A null title is recorded as empty, because a string cannot be assigned from a null
		// pointer.
		record.title = title ? title : u"";
		record.log.push_back ("title");
	}
	void setEnabled (bool state) override
	{
		record.enabled = state;
		record.log.push_back (state ? "enable" : "disable");
	}
	void updateValue (UValue* value) override
	{
		// No value object counts as 0.
		record.value = value ? value->getIntValue () : 0;
		record.log.push_back ("value");
		if (record.kind == "scrollbar")
		{
			// The scroller's enabling, position and proportion are fetched from the control
			// itself, not from the value passed in. The cast holds because the kind "scrollbar" is
			// given only to controls that answer to UScrollBar.
			const UScrollBar::ScrollerState state = static_cast<UScrollBar*> (record.control)->getScrollerState ();
			record.scrollerEnabled = state.enabled;
			record.scrollerPosition = state.position;
			record.scrollerProportion = state.proportion;
		}
	}
	void setRect (const Rect& rect) override
	{
		record.rect = rect;
		record.log.push_back ("rect");
	}
	// Only counted: neither the rectangle nor a log entry is kept.
	void invalidateRect (const Rect& rect) override { record.invalidations++; }
	void takeFocus () override
	{
		record.focused = true;
		record.log.push_back ("focus");
	}
	void releaseFocus () override
	{
		record.focused = false;
		record.log.push_back ("unfocus");
	}
	// Does nothing; the record stays listed until the widget is destroyed.
	void removeLater () override {}
	/** The kind's fixed preferred size at the widget's place. */
	bool getPreferredRect (Rect& rect) override
	{
		// Only the position comes from the last setRect. A button placed at (10, 20) answers (10,
		// 20, 90, 44), whatever width and height it was given.
		rect = Rect (record.rect.left, record.rect.top, record.rect.left + record.preferredSize.x,
		             record.rect.top + record.preferredSize.y);
		return true;
	}

	HeadlessServices::RecordedControl record;
};

DEFINE_ABSTRACT_FCLASS (HeadlessControl, &CmObject::metaClass, 1);

// The native multi-line editor of a text editor view.
class HeadlessTextEditor : public HeadlessControl, public IPlatformTextEditorControl, public IPlatformTextInput
{
public:
	DECLARE_ABSTRACT_CMCLASS (HeadlessTextEditor, HeadlessControl)

	HeadlessTextEditor (UControl* control, const Rect& rect, const Kind& kind) : HeadlessControl (control, rect, kind)
	{
		editor.control = control;
		// An editor is listed twice, here and through the base constructor, so both
		// findPlatformControl and findTextEditor find it.
		controlState ().editors.push_back (&editor);
	}
	~HeadlessTextEditor () override
	{
		auto& editors = controlState ().editors;
		editors.erase (std::remove (editors.begin (), editors.end (), &editor), editors.end ());
	}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlatformTextEditorControl::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlatformTextEditorControl*> (this);
			return kResultOk;
		}
		if (IPlatformTextInput::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlatformTextInput*> (this);
			return kResultOk;
		}
		return HeadlessControl::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	void setEnabled (bool state) override
	{
		HeadlessControl::setEnabled (state);
		// A disabled editor refuses typing, Cut's removal, Paste, Undo and Redo, while Copy and
		// Select All still work. setText and appendText do not look at this flag.
		editor.readOnly = !state;
	}

	//--- IPlatformTextEditorControl
	void setBackgroundColor (const UColor& color) override { editor.background = color.getARGB (); }
	void setFont (const UFont& font) override
	{
		const char16* face = font.getFaceName ().text16 ();
		editor.faceName = face ? face : u"";
		editor.fontSize = font.getSize ();
	}
	int32 getTextLength () override { return (int32)editor.text.size (); }
	void setText (const void* text, bool wide) override
	{
		// Null leaves text, selection and history as they were.
		if (!text)
			return;
		if (wide)
			editor.text = static_cast<const char16*> (text);
		else
		{
			String narrow (static_cast<const char8*> (text));
			narrow.toWideString (0);
			editor.text = narrow.text16 () ? narrow.text16 () : u"";
		}
		// Old offsets could lie beyond the end of the new text.
		editor.selectionStart = editor.selectionEnd = 0;
		history.clear (); // a new text starts a new history
		editor.undoSteps = 0;
		editor.log.push_back ("setText");
	}
	void appendText (const char16* text) override
	{
		if (!text)
			return;
		// Unlike setText, this keeps the selection and the history.
		editor.text += text;
		editor.log.push_back ("append");
	}
	void getText (Buffer& buffer, bool wide) override
	{
		if (wide)
		{
			// The wide form is put as raw 16-bit units followed by a zero unit; the narrow form
			// below is put without a terminator.
			buffer.put (editor.text.data (), (uint32)(editor.text.size () * sizeof (char16)));
			buffer.put ((char16)0);
			return;
		}
		String narrow (editor.text.c_str ());
		narrow.toMultiByte (0);
		if (const char8* bytes = narrow.text8 ())
			buffer.put (bytes, (uint32)std::strlen (bytes));
	}
	void setSelection (int32 start, int32 end) override
	{
		// A bad range is ignored as a whole, not clamped. With five units of text, (2, 5) is taken
		// and (2, 6) changes nothing. The substr calls and getSelectedText rely on 0 <= start <=
		// end <= length.
		if (start < 0 || end < start || end > getTextLength ())
			return;
		editor.selectionStart = start;
		editor.selectionEnd = end;
	}
	bool getSelection (int32& start, int32& end) override
	{
		start = editor.selectionStart;
		end = editor.selectionEnd;
		return true;
	}
	bool getSelectedText (Buffer& buffer) override
	{
		// Raw units without a terminator: a selection from 2 to 5 puts 6 bytes. An empty selection
		// also answers true.
		buffer.put (editor.text.data () + editor.selectionStart,
		            (uint32)((editor.selectionEnd - editor.selectionStart) * sizeof (char16)));
		return true;
	}
	void scrollToPosition (int32 position) override
	{
		if (position < 0 || position > getTextLength ())
			return;
		// Moving to a position also drops the selection and puts the caret there; the end of the
		// text is a valid position.
		editor.selectionStart = editor.selectionEnd = position;
		editor.scrolledTo = position;
	}
	int32 getCaretPosition () override { return editor.selectionStart; }
	bool find (const char16* text, int32 flags, int32 start) override
	{
		// Logged before the search, so a miss is recorded too.
		editor.log.push_back ("find");
		const int32 at = textEditorFind (editor.text, text ? text : u"", flags, start, editor.selectionEnd);
		if (at < 0)
			return false;
		// A hit becomes the selection: "cat" found at 4 selects 4 to 7. A miss leaves selection
		// and scroll position alone.
		editor.selectionStart = at;
		editor.selectionEnd = at + (int32)std::char_traits<char16>::length (text);
		editor.scrolledTo = at;
		return true;
	}
	// True means that the name is known, not that the text changed. Names must match exactly,
	// including case.
	bool doEditCommand (const char8* name) override
	{
		if (!name)
			return false;
		static const char8* const kCommands[] = {"Undo", "Redo", "Cut", "Copy", "Paste", "Select All"};
		for (const char8* command : kCommands)
			if (std::strcmp (name, command) == 0)
			{
				// Only commands that arrive here are logged; the shortcuts in typeKey call perform
				// directly.
				editor.log.push_back (name);
				perform (name);
				return true;
			}
		return false;
	}

	//--- IPlatformTextInput
	bool typeKey (const UKeyCode& key) override
	{
		const bool shift = (key.modifiers & kShiftModifier) != 0;
		if ((key.modifiers & (kCommandModifier | kControlModifier)) != 0)
		{
			// Setting this bit folds ASCII capitals to small letters ('Z' 0x5A becomes 'z' 0x7A),
			// so Shift does not hide a shortcut.
			const char16 c = key.character | 0x20;
			if (c == u'a')
				return perform ("Select All");
			if (c == u'z')
				return perform (shift ? "Redo" : "Undo");
			if (c == u'y')
				return perform ("Redo");
			// Other chords are reported as not handled and type nothing.
			return false;
		}
		if (key.virtualKey == kVKeyReturn || key.virtualKey == kVKeyEnter || key.virtualKey == kVKeyTab)
		{
			replaceSelection (key.virtualKey == kVKeyTab ? u"\t" : u"\n");
			return true;
		}
		// A copy, because the key is const and a space key without a character needs one filled
		// in.
		UKeyCode typed = key;
		if (typed.virtualKey == kVKeySpace && typed.character == 0)
			typed.character = u' ';
		// Text typed this way also comes back through replaceSelection, so the read-only check and
		// the history apply to it.
		return HeadlessPlatform::typeTextKey (typed, getTextLength (), editor.selectionStart, editor.selectionEnd,
		                                      [this] (const char16* with) { replaceSelection (with); });
	}

	HeadlessServices::RecordedTextEditor editor;

private:
	UTextEditorUndo history;

	/** Typing replaces the selection as one step of the history. */
	void replaceSelection (const char16* typed)
	{
		if (editor.readOnly)
			return;
		const int32 start = editor.selectionStart;
		// Copied before the erase, since the history needs the removed text. With "abcd",
		// selection 1 to 3 and "x" typed, "bc" is removed, leaving "ad" with the caret at 1; the
		// insertion then gives "axd" with the caret at 2.
		std::u16string removed = editor.text.substr ((size_t)start, (size_t)(editor.selectionEnd - start));
		// Removal and insertion lie between beginAction and endAction so that they form one step.
		history.beginAction ();
		if (!removed.empty ())
			applyEdit ({false, start, removed}, false);
		if (*typed)
			applyEdit ({true, start, typed}, true);
		history.endAction ();
		editor.undoSteps = history.countUndoSteps ();
	}

	/** One edit into the text, recorded; the caret goes after it. */
	void applyEdit (const UTextEditorUndo::Edit& edit, bool insert)
	{
		// Clamps the offset into the text: with four units, -3 becomes 0 and 9 becomes 4. The
		// clamped offset is also the one recorded.
		const size_t at = std::min ((size_t)std::max (edit.offset, 0), editor.text.size ());
		if (insert)
			editor.text.insert (at, edit.text);
		else
			editor.text.erase (at, edit.text.size ());
		history.record (insert, (int32)at, edit.text);
		editor.selectionStart = editor.selectionEnd = (int32)(at + (insert ? edit.text.size () : 0));
	}

	// Answers true on every path, even when nothing changed, so typeKey reports the shortcut as
	// handled.
	bool perform (const char8* name)
	{
		std::u16string& clipboard = controlState ().editorClipboard;
		const int32 start = editor.selectionStart;
		const int32 end = editor.selectionEnd;
		if (std::strcmp (name, "Select All") == 0)
		{
			editor.selectionStart = 0;
			editor.selectionEnd = getTextLength ();
		}
		else if (std::strcmp (name, "Copy") == 0 || std::strcmp (name, "Cut") == 0)
		{
			// Copy or Cut without a selection keeps the old clipboard.
			if (start == end)
				return true;
			clipboard = editor.text.substr ((size_t)start, (size_t)(end - start));
			// The second letter tells "Cut" from "Copy". In a read-only editor Cut still fills the
			// clipboard, but replaceSelection removes nothing.
			if (name[1] == 'u')
				replaceSelection (u"");
		}
		else if (std::strcmp (name, "Paste") == 0)
			replaceSelection (clipboard.c_str ());
		else if (!editor.readOnly)
		{
			// The history calls back into applyEdit, so text and caret change the same way as in
			// typing.
			auto apply = [this] (const UTextEditorUndo::Edit& edit, bool insert) { applyEdit (edit, insert); };
			if (std::strcmp (name, "Undo") == 0)
				history.undo (apply);
			else
				history.redo (apply);
			editor.undoSteps = history.countUndoSteps ();
		}
		return true;
	}
};

DEFINE_ABSTRACT_FCLASS (HeadlessTextEditor, &HeadlessControl::metaClass, 1);

} // namespace

IPlatformControl* HeadlessPlatform::createPlatformControl (UControl* control, const Rect& windowRect)
{
	if (!control || !controlState ().available)
		return nullptr;
	const Kind* kind = &kPlainKind;
	// The first matching row wins, so for a control that matches several rows the table order
	// decides.
	for (const Kind& candidate : kKinds)
		if (control->isTypeOf (candidate.className, true))
		{
			kind = &candidate;
			break;
		}
	// Compares addresses, so the text editor must remain the first row of kKinds.
	if (kind == &kKinds[0])
		return new HeadlessTextEditor (control, windowRect, *kind);
	return new HeadlessControl (control, windowRect, *kind);
}

// Leaves both lists alone: widgets still alive own their entries and remove them when destroyed.
void HeadlessPlatform::resetControls ()
{
	controlState ().available = true;
	controlState ().editorClipboard.clear ();
}

namespace HeadlessServices {

const RecordedControl* findPlatformControl (const UControl* control)
{
	// Goes in creation order, so the oldest living widget of a control is found. The record is
	// borrowed and ends with its widget.
	for (RecordedControl* record : controlState ().controls)
		if (record->control == control)
			return record;
	return nullptr;
}

int32 countPlatformControls ()
{
	return (int32)controlState ().controls.size ();
}

RecordedTextEditor* findTextEditor (const UControl* control)
{
	for (RecordedTextEditor* record : controlState ().editors)
		if (record->control == control)
			return record;
	return nullptr;
}

std::u16string& textEditorClipboard ()
{
	// The live string, not a copy: what a caller writes here is what the next Paste inserts.
	return controlState ().editorClipboard;
}

void setPlatformControlsAvailable (bool available)
{
	controlState ().available = available;
}

bool clickScroller (const UControl* control, int32 part, double knobPosition)
{
	const RecordedControl* record = findPlatformControl (control);
	// The kind check makes the cast below valid. The control is taken from the record because the
	// parameter is const and hitScroller is called on a non-const scroll bar.
	if (!record || record->kind != "scrollbar")
		return false;
	return static_cast<UScrollBar*> (record->control)->hitScroller (UScrollBar::ScrollerPart (part), knobPosition);
}

} // namespace HeadlessServices
