/*
 * Shows a text buffer in the platform's native multi-line editor and brings the edited text back.
 * Attaching the view fetches the native editor, gives it the stored font and colour and loads the
 * text; writeBack goes the other way on focus loss, on detaching or before a buffer is swapped, as
 * the style or the caller asks. Without a native editor the settings wait in the view's fields and
 * the text calls do nothing. Keys are tried as bound commands before they are typed. The window
 * and panel are filled by one such view, while the dialog keeps its own copy of the text.
 */
#include "ui/texteditor/utexteditorview.h"

#include "core/buffer.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ualert.h"
#include "ui/app/uiservices.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformcontrol.h"
#include "ui/platform/iplatformtextedit.h"
#include "ui/platform/iplatformtexteditor.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/texteditor/utexteditor.h"
#include "ui/translation/utranslator.h"

#include <string>
#include <utility>
#include <vector>

DEFINE_FCLASS (UTextEditorView, &UPlatformControl::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UTextEditorWindow, &UDocWindow::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UTextEditorPanel, &UPanel::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UTextEditorDialog, &UModalDialog::metaClass, 1);

namespace
{

constexpr uint32 kTextEditorWindowStyle = 0x30F9;
constexpr uint32 kTextEditorDialogStyle = 0x1001;
constexpr int32 kTextEditorDialogOkTag = 1;
constexpr int32 kTextEditorDialogCancelTag = -1;
constexpr int32 kTextEditorFontSize = 12;

struct TextEditorCommandName
{
	std::string category;
	std::string name;
};

// One list serves all editor views. It is built on the first call, so commands can be added even
// while other static objects are still being set up.
std::vector<TextEditorCommandName>& textEditorPassThroughList ()
{
	static std::vector<TextEditorCommandName> list;
	return list;
}

// Whether the key is the first binding of the command.
bool textEditorKeyIsBound (const UKeyCode& key, const char8* category, const char8* name)
{
	// The key lookup is a service that may not be set; then no key counts as bound.
	UIServices& services = uiServices ();
	UKeyCode bound;
	return services.firstKeyBinding && services.firstKeyBinding (category, name, bound) && bound == key;
}

// Null for a value of another class. The view then works with the value's plain string instead of
// a buffer.
UTextEditorValue* textEditorValueOf (UValue* value)
{
	return value && value->isTypeOf ("UTextEditorValue", true) ? static_cast<UTextEditorValue*> (value) : nullptr;
}

UTextEditorView* textEditorFirstSubview (const UView* window)
{
	// Only the first child is looked at, so the editor must stay the first view added to its
	// window.
	UView* first = window->countChildren () > 0 ? window->getChildAt (0) : nullptr;
	return first && first->isTypeOf ("UTextEditorView", true) ? static_cast<UTextEditorView*> (first) : nullptr;
}

// "ModelCompare" of the two editor windows.
int32 textEditorWindowCompare (const UView* window, FMessage* message)
{
	CmObject* model = message->getCmObject ("Model");
	UTextEditorView* editor = textEditorFirstSubview (window);
	UTextEditorBuffer* buffer = editor ? editor->getBuffer () : nullptr;
	// With a buffer, only that same object matches. A window without one matches a null model.
	if (buffer)
		return model == buffer ? 1 : 0;
	return model == nullptr ? 1 : 0;
}

// The editor that fills a window and takes its focus.
void textEditorFillWindow (UWindow& window, UTextEditorBuffer* buffer, uint32 style, const UFont* font)
{
	const URect& client = window.getClientRect ();
	auto* editor = new UTextEditorView (URect (0, 0, client.getWidth (), client.getHeight ()), buffer, style);
	// Attached on all four sides, the editor keeps filling the window when its size changes.
	editor->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
	if (font)
		editor->setFont (*font);
	window.addView (editor);
	window.setInitialFocusView (editor);
}

} // namespace

//------------------------------------------------------------------------
// UTextEditorView
//------------------------------------------------------------------------

UTextEditorView::UTextEditorView () : UPlatformControl (URect (), nullptr, new UTextEditorValue, 0)
{
	value->release (); // the control holds its own reference
	initEditorView (nullptr);
}

// The cast picks the constructor that takes a value; a bare nullptr would fit the one that takes a
// buffer just as well.
UTextEditorView::UTextEditorView (const URect& size, uint32 style) : UTextEditorView (size, (UValue*)nullptr, style) {}

UTextEditorView::UTextEditorView (const URect& size, UValue* given, uint32 style)
: UPlatformControl (size, nullptr, given ? given : new UTextEditorValue, style)
{
	// Only a value made here has a creation reference to give back. The reference to a given value
	// belongs to the caller.
	if (!given)
		value->release ();
	initEditorView (nullptr);
}

UTextEditorView::UTextEditorView (const URect& size, UTextEditorBuffer* buffer, uint32 style)
: UPlatformControl (size, nullptr, new UTextEditorValue (buffer), style)
{
	value->release ();
	if (buffer)
		buffer->detectUtf8 ();
	initEditorView (nullptr);
}

// The look and the last search are copied, the native editor is not: the copy fetches its own when
// it is attached. It also does not make itself the buffer's view.
UTextEditorView::UTextEditorView (const UTextEditorView& other)
: UPlatformControl (other), font (other.font), background (other.background), searchText (other.searchText),
  searchOptions (other.searchOptions)
{
}

UTextEditorView::~UTextEditorView ()
{
	releaseEditor ();
	// Several views can show one buffer, and the last one set up is the one it points to. The link
	// is cleared only if it still leads here, so another view's link survives.
	if (UTextEditorBuffer* buffer = getBuffer (); buffer && buffer->getView () == this)
		buffer->setView (nullptr);
}

void UTextEditorView::initEditorView (UTextEditorBuffer*)
{
	UScheme* scheme = UDelegatingScheme::current ();
	font = scheme->getFont (UScheme::findFontIndex ("list"));
	font.setSize (kTextEditorFontSize);
	background = scheme->getColor (UScheme::findColorIndex ("listback"));
	if (UTextEditorBuffer* buffer = getBuffer ())
		buffer->setView (this);
	setWantsFocus (true);
}

void UTextEditorView::releaseEditor ()
{
	// The field is cleared before the release, so code that runs during the release finds no
	// editor and cannot release it twice.
	if (IPlatformTextEditorControl* old = std::exchange (editor, nullptr))
		old->release ();
}

UTextEditorBuffer* UTextEditorView::getBuffer () const
{
	UTextEditorValue* editorValue = textEditorValueOf (value);
	return editorValue ? editorValue->getBuffer () : nullptr;
}

void UTextEditorView::setFont (const UFont& newFont)
{
	// The font is kept even without a native editor, because attached applies it once there is
	// one.
	font = newFont;
	if (editor)
		editor->setFont (font);
}

void UTextEditorView::setBackgroundColor (const UColor& color)
{
	background = color;
	if (editor)
		editor->setBackgroundColor (background);
}

void UTextEditorView::loadText ()
{
	if (!editor)
		return;
	if (UTextEditorBuffer* buffer = getBuffer ())
	{
		// Detection can turn a byte buffer into a wide one, so it has to run before the width
		// decides which text is handed over.
		buffer->detectUtf8 ();
		if (buffer->isWide ())
			editor->setText (buffer->getText16 ().c_str (), true);
		else
			editor->setText (buffer->getBytes ().c_str (), false);
		// The position refers to the new text, so it is set after that text is in the editor.
		editor->scrollToPosition (buffer->getCursor ());
		return;
	}
	String text;
	// For a value without a buffer the string may have a null pointer; the editor is then given an
	// empty text of the same width.
	value->toString (text);
	if (text.isWide ())
		editor->setText (text.text16 () ? text.text16 () : u"", true);
	else
		editor->setText (text.text8 () ? text.text8 () : "", false);
}

void UTextEditorView::writeBack ()
{
	if (!editor)
		return;
	// Notifying the target can lead to this view being let go, so it holds itself until the method
	// returns.
	auto keep = sharePtr (this);
	if (UTextEditorBuffer* buffer = getBuffer ())
	{
		// Text and cursor are both in the buffer before the target is told, so the target never
		// sees the new text with the old cursor.
		readText (*buffer);
		buffer->setCursor (getCursorPosition ());
		value->notifyTarget ();
		return;
	}
	// A value without a buffer takes its text as a string, so a temporary wide buffer collects it
	// from the editor first.
	UTextEditorBuffer text (true);
	readText (text);
	value->fromString (text.getText16 ().c_str ());
}

bool UTextEditorView::setBuffer (UTextEditorBuffer* newBuffer, bool writeBackFirst)
{
	UTextEditorValue* editorValue = textEditorValueOf (value);
	if (!editorValue || !newBuffer)
		return false;
	// This must come before the swap. Afterwards the editor's old text would be written into the
	// new buffer.
	if (writeBackFirst)
		writeBack ();
	if (UTextEditorBuffer* old = editorValue->getBuffer (); old->getView () == this)
		old->setView (nullptr);
	editorValue->setBuffer (newBuffer);
	newBuffer->setView (this);
	loadText ();
	return true;
}

bool UTextEditorView::find (const char16* text, int32 options)
{
	// A null text becomes an empty one, for which findNext returns false without an alert.
	searchText.assign (text ? text : u"");
	searchOptions = options;
	return findNext ();
}

bool UTextEditorView::findNext ()
{
	if (searchText.isEmpty () || !editor)
		return false;
	searchText.toWideString ();
	// The start of -1 means the end of the current selection. In "aba" with the first letter
	// selected, a search for "a" starts at 1 and finds 2; the next starts at 3, finds nothing and
	// wraps round to 0.
	if (editor->find (searchText.text16 (), searchOptions, -1))
		return true;
	runAlert (translateText16 (u"Text not found."), 0);
	return false;
}

void UTextEditorView::readText (UTextEditorBuffer& buffer)
{
	const bool wide = buffer.isWide ();
	// The reset happens even without a native editor. That is why writeBack and takeEditorText
	// check for one first: otherwise a detached view would reset a text that nothing could refill.
	buffer.resetWidth (wide);
	if (!editor)
		return;
	Buffer text;
	editor->getText (text, wide);
	const uint32 size = text.getFillSize ();
	if (size == 0)
		return;
	if (wide)
	{
		// The size is in bytes. Three letters and a terminator are 8 bytes, so 4 units, and the
		// loop below drops the last one.
		std::u16string units ((const char16*)text.getAddress (), size / sizeof (char16));
		while (!units.empty () && units.back () == 0)
			units.pop_back ();
		buffer.setText (units.c_str ());
	}
	else
		buffer.setBytes ((const char8*)text.getAddress (), (int32)size);
}

void UTextEditorView::setNativeText (const void* text, bool wide)
{
	if (editor)
		editor->setText (text, wide);
}

void UTextEditorView::appendNativeText (const char16* text)
{
	if (editor && text)
		editor->appendText (text);
}

int32 UTextEditorView::getTextLength ()
{
	return editor ? editor->getTextLength () : 0;
}

int32 UTextEditorView::getCursorPosition ()
{
	int32 start = 0, end = 0;
	// The cursor is the start of the selection, and 0 when there is no editor or it reports no
	// selection.
	return editor && editor->getSelection (start, end) ? start : 0;
}

void UTextEditorView::setCursorPosition (int32 position)
{
	if (editor)
		editor->scrollToPosition (position);
}

bool UTextEditorView::getSelection (int32& start, int32& end)
{
	return editor && editor->getSelection (start, end);
}

void UTextEditorView::setSelection (int32 start, int32 end)
{
	if (editor)
		editor->setSelection (start, end);
}

bool UTextEditorView::getSelectedText (Buffer& buffer)
{
	return editor && editor->getSelectedText (buffer);
}

// Adding the same command twice makes two entries, and each removal takes away one of them.
void UTextEditorView::addPassThroughCommand (const char8* category, const char8* name)
{
	if (category && name)
		textEditorPassThroughList ().push_back ({category, name});
}

void UTextEditorView::removePassThroughCommand (const char8* category, const char8* name)
{
	auto& list = textEditorPassThroughList ();
	for (auto it = list.begin (); it != list.end (); ++it)
		if (category && name && it->category == category && it->name == name)
		{
			// Erasing makes the iterator invalid, so the loop is left at once.
			list.erase (it);
			return;
		}
}

void UTextEditorView::updateFrom (CmObject* sender, int32 message)
{
	if (sender != value)
		return;
	// Until attached the view follows the value's enabled state, which the
	// native editor reads once; a value going leaves a fresh one.
	if (message == 2 || !isAttached ())
		UPlatformControl::updateFrom (sender, message);
	// Message 1 means the text has changed, so the native editor is filled again. Before attaching
	// this does nothing, as attached loads the text itself.
	if (message == 1)
		loadText ();
}

bool UTextEditorView::onKey (const UKeyCode& key)
{
	// The commands below can close the window that holds this view, so it keeps itself alive until
	// the key is dealt with.
	auto keep = sharePtr (this);
	UIServices& services = uiServices ();
	// Global commands while the editor has the focus.
	bool global = textEditorKeyIsBound (key, "Edit", "Find") || textEditorKeyIsBound (key, "Edit", "Find Next") ||
	              textEditorKeyIsBound (key, "File", "Save");
	for (const TextEditorCommandName& command : textEditorPassThroughList ())
		global = global || textEditorKeyIsBound (key, command.category.c_str (), command.name.c_str ());
	// The key is used up only if a command really took it. Otherwise it goes on to the checks
	// below like any other key.
	if (global && services.interpretKeyCommand && services.interpretKeyCommand (key))
		return true;
	// Close in an editor window of its own (the notepad's panel, a text
	// document window) closes that window: the native editor took the key
	// and did nothing, and passed on from a panel, the command would close
	// the document behind it.
	if (textEditorKeyIsBound (key, "File", "Close"))
		if (UWindow* own = getWindow (); own && (FCast<UTextEditorPanel> (own) || FCast<UTextEditorWindow> (own)))
			if (!own->isClosing ())
			{
				// A window already closing is not asked a second time; the key then runs on
				// through the rest of the method.
				UWindow::postClose (own);
				return true;
			}

	if ((style & kReportTyping) != 0)
		if (CmObject* target = value->getTargetObject ())
		{
			// The target hears of the key before an edit command runs. Keys taken as global
			// commands or for closing have returned by now and are not reported.
			auto typing = adoptPtr (new FMessage ("TextEditTyping"));
			typing->setObject ("View", static_cast<CmObject*> (this), false);
			target->handleMessage (typing.get ());
		}

	// Each name serves twice: to look up the binding in the "Edit" category and as the command
	// given to the native editor. The editor's answer decides whether the key counts as handled.
	static const char8* const kEditCommands[] = {"Undo", "Redo", "Copy", "Paste", "Cut", "Select All", "Select None"};
	for (const char8* name : kEditCommands)
		if (textEditorKeyIsBound (key, "Edit", name))
			return editor && editor->doEditCommand (name);
	return false;
}

bool UTextEditorView::onKeyDown (const UKeyCode& key)
{
	// Commands come first, so a bound key is not typed into the text as well.
	if (onKey (key))
		return true;
	// Platforms that route the keys through the framework type them here;
	// the others' editors have taken them already.
	if (!getWidget ())
		return false;
	void* face = nullptr;
	if (getWidget ()->queryInterface (IPlatformTextInput::iid, &face) != kResultOk)
		return false;
	// The query returned a reference, which this pointer releases when the method ends.
	auto input = IPtr<IPlatformTextInput>::adopt (static_cast<IPlatformTextInput*> (face));
	return input->typeKey (key);
}

void UTextEditorView::onFocusLost ()
{
	auto keep = sharePtr (this);
	if ((style & kSyncOnFocus) != 0)
	{
		// The text goes into the value before the change is announced, so listeners read what was
		// just typed.
		writeBack ();
		notifyChanged (1);
	}
	UPlatformControl::onFocusLost ();
}

bool UTextEditorView::attached (UView* newParent)
{
	// An editor left from an earlier attachment is let go first. The new one can be asked for only
	// after the base class has attached the view and a widget is there.
	releaseEditor ();
	if (!UPlatformControl::attached (newParent))
		return false;
	void* face = nullptr;
	// The reference from this query is kept in the field until releaseEditor gives it back.
	if (getWidget () && getWidget ()->queryInterface (IPlatformTextEditorControl::iid, &face) == kResultOk)
		editor = static_cast<IPlatformTextEditorControl*> (face);
	if (editor)
	{
		editor->setFont (font);
		editor->setBackgroundColor (background);
		loadText ();
	}
	// Attaching succeeds even if the widget offers no text editor; the field then stays null and
	// the text calls have no effect.
	return true;
}

bool UTextEditorView::detached (UView* oldParent)
{
	auto keep = sharePtr (this);
	// The text has to be read while the native editor is still held, so writing back comes before
	// the release and before the base class detaches.
	if ((style & kSyncOnDetach) != 0)
		writeBack ();
	releaseEditor ();
	return UPlatformControl::detached (oldParent);
}

//------------------------------------------------------------------------
// UTextEditorWindow, UTextEditorPanel
//------------------------------------------------------------------------

UTextEditorWindow::UTextEditorWindow (const URect& size, const char16* title, UTextEditorBuffer* buffer,
                                      uint32 editorStyle, const UFont* font)
: UDocWindow (size, kTextEditorWindowStyle, title)
{
	textEditorFillWindow (*this, buffer, editorStyle, font);
}

UTextEditorView* UTextEditorWindow::getEditor () const
{
	return textEditorFirstSubview (this);
}

UTextEditorBuffer* UTextEditorWindow::getBuffer () const
{
	UTextEditorView* editor = getEditor ();
	return editor ? editor->getBuffer () : nullptr;
}

void UTextEditorWindow::setFont (const UFont& font)
{
	if (UTextEditorView* editor = getEditor ())
		editor->setFont (font);
}

int32 UTextEditorWindow::handleMessage (FMessage* message)
{
	// Answered from the buffer on show, so a window can be matched to a model; other messages go
	// to the base class.
	if (message && message->hasId ("ModelCompare"))
		return textEditorWindowCompare (this, message);
	return UDocWindow::handleMessage (message);
}

UTextEditorPanel::UTextEditorPanel (const URect& size, const char16* title, UTextEditorBuffer* buffer,
                                    uint32 editorStyle, const UFont* font)
: UPanel (size, kTextEditorWindowStyle, title)
{
	setBackground (UBrush (UColor (1)));
	textEditorFillWindow (*this, buffer, editorStyle, font);
}

UTextEditorView* UTextEditorPanel::getEditor () const
{
	return textEditorFirstSubview (this);
}

UTextEditorBuffer* UTextEditorPanel::getBuffer () const
{
	UTextEditorView* editor = getEditor ();
	return editor ? editor->getBuffer () : nullptr;
}

void UTextEditorPanel::setFont (const UFont& font)
{
	if (UTextEditorView* editor = getEditor ())
		editor->setFont (font);
}

int32 UTextEditorPanel::handleMessage (FMessage* message)
{
	if (message && message->hasId ("ModelCompare"))
		return textEditorWindowCompare (this, message);
	return UPanel::handleMessage (message);
}

//------------------------------------------------------------------------
// UTextEditorDialog
//------------------------------------------------------------------------

UTextEditorDialog::UTextEditorDialog (const URect& size, const char16* title, uint32 style)
: UModalDialog (size, kTextEditorDialogStyle, title)
{
	UScheme* scheme = getScheme ();
	// Without a scheme both measures are 0, and the editor takes the whole area.
	const int32 margin = scheme ? scheme->getSize (UScheme::findSizeIndex ("margin")) : 0;
	const int32 buttonHeight = scheme ? scheme->getSize (UScheme::findSizeIndex ("buttonheight")) : 0;
	URect inner (0, 0, size.getWidth (), size.getHeight ());
	inner.inset (margin, margin);
	editorView = new UTextEditorView (inner, (UValue*)nullptr, style | UTextEditorView::kBorder);
	editorView->setSizeMode (kAttachLeft | kAttachTop | kAttachRight | kAttachBottom);
	addView (editorView);
	// The second number makes room for the button row: with a margin of 8 and a button height of
	// 24 it is 40.
	sizeToFit (margin, buttonHeight + 2 * margin);
	buildStandardLayout (kTextEditorDialogOkTag, kTextEditorDialogCancelTag, nullptr);
	setSizeLimits (URect (200, 150, INT32_MAX, INT32_MAX));
}

void UTextEditorDialog::setText (const char16* newText)
{
	text.assign (newText ? newText : u"");
	// Before the dialog is attached the text only waits in the field, and attached hands it to the
	// editor.
	if (editorView->getNativeEditor ())
	{
		text.toWideString ();
		editorView->setNativeText (text.text16 () ? text.text16 () : u"", true);
	}
}

void UTextEditorDialog::setFont (const UFont& newFont)
{
	font = newFont;
	if (editorView->getNativeEditor ())
		editorView->setFont (font);
}

void UTextEditorDialog::takeEditorText ()
{
	// Once the native editor is gone the field keeps the last text taken, so getText still works
	// after the dialog has closed.
	if (!editorView->getNativeEditor ())
		return;
	UTextEditorBuffer edited (true);
	editorView->readText (edited);
	text.assign (edited.getText16 ().c_str ());
}

// While the editor is up this returns what it shows now, even before OK is pressed. The reference
// is to the dialog's own field, so a later call can change what it refers to.
const String& UTextEditorDialog::getText ()
{
	takeEditorText ();
	return text;
}

void UTextEditorDialog::updateFrom (CmObject* sender, int32 message)
{
	if (!sender || !sender->isTypeOf ("UValue", true))
		return;
	auto* pressed = static_cast<UValue*> (sender);
	const int32 tag = pressed->getTag ();
	// Only the two closing buttons matter, and only with a value above 0, so a button going back
	// to 0 does not close the dialog.
	if ((tag != kTextEditorDialogOkTag && tag != kTextEditorDialogCancelTag) || pressed->getValue () <= 0)
		return;
	// Closing can drop the last outside reference, so the dialog holds itself until doClose has
	// returned.
	auto keep = sharePtr (this);
	if (tag == kTextEditorDialogOkTag)
	{
		// The text is taken before closing, while the native editor can still be read. Cancel
		// skips this and leaves the cancelled flag as it was.
		takeEditorText ();
		cancelled = false;
	}
	// The focus is taken from the editor while the dialog still stands, not during its closing.
	if (UDesktop* desktop = UDesktop::instance (); desktop && desktop->getFocusView () == editorView)
		desktop->setFocusView (nullptr);
	doClose ();
}

bool UTextEditorDialog::attached (UView* newParent)
{
	bool ok = UModalDialog::attached (newParent);
	// The base class attaches first, because setNativeText does nothing before the native editor
	// exists. The editor has then loaded its own value, which the dialog's text replaces.
	editorView->setFont (font);
	text.toWideString ();
	editorView->setNativeText (text.text16 () ? text.text16 () : u"", true);
	editorView->takeFocus ();
	return ok;
}

//--- The skin's "texteditor" -------------------------------------------------

namespace
{

// On the value bound to the element (none: its own), with the element's
// style words, a background colour that reads as one, the enclosing font.
UView* makeTextEditorView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value,
                           const URect& rect)
{
	auto* element = static_cast<FTextEditorNode*> (node);
	auto* view = new UTextEditorView (rect, value, element->style);
	UColor color;
	// A colour that is missing or cannot be read leaves the scheme's list background set by the
	// constructor.
	if (!element->backgroundColor.empty () && parseSkinColor (element->backgroundColor.c_str (), color))
		view->setBackgroundColor (color);
	UFont font;
	if (UIDescription::findEnclosingFont (element, font))
		view->setFont (font);
	return view;
}

// Initialising this constant makes the registration call at program start, so the skin can build
// the element without any explicit set-up call.
const bool textEditorRegistered = registerSkinViewConstructor (kTagTexteditor, makeTextEditorView);

} // namespace
