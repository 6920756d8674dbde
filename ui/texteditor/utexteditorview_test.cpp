// The text editor view on the headless native editor: the text travelling
// between buffer, value and editor, the shortcuts, finding, undo, the editor
// windows and the dialog.
#include "ui/texteditor/utexteditorview.h"

#include "core/buffer.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "objects/cmhashtable.h"
#include "platform/headless/headlessservices.h"
#include "storage/fattributes.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/texteditor/utexteditor.h"
#include "ui/texteditor/utexteditorsearch.h"
#include "values/ustringvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using HeadlessServices::findTextEditor;
using HeadlessServices::RecordedTextEditor;
using Log = std::vector<std::string>;

namespace
{

// A printable key: character is set and virtualKey keeps its default. The bindings in CommandKeys
// are built by this function too, so a key made here with the same character and modifiers
// compares equal to the bound one.
UKeyCode editorKey (char16 character, uint8 modifiers = 0)
{
	UKeyCode key;
	key.character = character;
	key.modifiers = modifiers;
	return key;
}

// The counterpart for keys without a character, such as Return and the arrows; here character
// keeps its default.
UKeyCode editorVirtualKey (uint8 virtualKey, uint8 modifiers = 0)
{
	UKeyCode key;
	key.virtualKey = virtualKey;
	key.modifiers = modifiers;
	return key;
}

// Hears the value's target calls and the messages handed to it.
class EditorTarget : public CmObject
{
public:
	// Counts what the value tells its target. A writeBack adds one, so the tests can tell a
	// write-back from text that merely sits in the editor.
	int32 updates = 0;
	Log messages;
	void updateFrom (CmObject*, int32) override { updates++; }
	int32 handleMessage (FMessage* message) override
	{
		// A std::string must not be built from a null pointer, so a message without an id is
		// logged as an empty string.
		messages.push_back (message->getId () ? message->getId () : "");
		return 1;
	}
};

// A window opened around one editor view.
class TextEditorViewTest : public ::testing::Test
{
protected:
	// Members are destroyed in reverse order, so the headless platform, declared first, outlives
	// the controller and the window that depend on it.
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<uitest::TestWindow> window = adoptPtr (new uitest::TestWindow (URect (100, 100, 500, 400), UWindow::kWindowStyle, u"W"));
	int32 alerts = 0;

	// Runs before the members go. A test that has closed the window itself has no platform window
	// left, and the check avoids closing it twice. The alert observer is process-wide and would
	// otherwise stay set for the next test.
	~TextEditorViewTest () override
	{
		if (window->hasPlatformWindow ())
			window->doClose ();
		setAlertObserver (nullptr);
	}

	// Adds the view and opens the window; the native editor exists only from then on. The extra
	// reference balances the one given up by closing, so window and view can still be examined
	// after doClose.
	UTextEditorView* show (UTextEditorView* view)
	{
		window->addView (view);
		window->addRef (); // closing gives up one reference
		EXPECT_TRUE (window->open ());
		return view;
	}
	RecordedTextEditor& native (UTextEditorView* view)
	{
		RecordedTextEditor* editor = findTextEditor (view);
		EXPECT_NE (editor, nullptr);
		// A failed EXPECT does not end the test, and a function that returns a value cannot use
		// ASSERT. This static object gives the caller something valid to refer to, so the test
		// goes on and reports the failure instead of reading through null.
		static RecordedTextEditor none;
		return editor ? *editor : none;
	}
	// Sends one key per 16-bit unit through onKeyDown. onKey would not do: it handles shortcuts
	// and the typing report, while the characters themselves are typed by the native editor that
	// onKeyDown falls back to.
	void type (UTextEditorView* view, const std::u16string& text)
	{
		for (char16 c : text)
			view->onKeyDown (editorKey (c));
	}
};

// The Edit and File bindings of a command manager with Ctrl shortcuts.
struct CommandKeys
{
	// Keyed by "category/name". Both service functions read it at call time, so a test may add a
	// binding after construction, as the window test does with "File/Close".
	std::map<std::string, UKeyCode> bound;
	// The commands that reached the global command manager, in order. A shortcut taken by the
	// editor or its window leaves no entry here.
	Log performed;

	// Replaces two of the given services with lambdas that capture this. The object must therefore
	// stay where it is, and outlive the last key that asks these services.
	explicit CommandKeys (UIServices& services)
	{
		const std::pair<const char*, char16> keys[] = {{"Edit/Find", u'f'},      {"Edit/Find Next", u'g'},
		                                               {"File/Save", u's'},      {"Edit/Undo", u'z'},
		                                               {"Edit/Copy", u'c'},      {"Edit/Select All", u'a'},
		                                               {"Edit/Select None", u'd'}, {"Project/Bounce", u'b'}};
		for (auto [name, c] : keys)
			bound[name] = editorKey (c, kCommandModifier);
		services.firstKeyBinding = [this] (const char8* category, const char8* name, UKeyCode& key) {
			// Joins the two parts the way the map's keys are written. An unknown command returns
			// false and leaves the key argument untouched.
			auto it = bound.find (std::string (category) + "/" + name);
			if (it == bound.end ())
				return false;
			key = it->second;
			return true;
		};
		services.interpretKeyCommand = [this] (const UKeyCode& key) {
			// Searches the other way round, from key to name. The map is walked in the order of
			// its names, so if two names had the same key, the first in that order would be
			// performed.
			for (const auto& [name, k] : bound)
				if (k == key)
				{
					performed.push_back (name);
					return true;
				}
			return false;
		};
	}
};

} // namespace

TEST_F (TextEditorViewTest, TheBufferTravelsIntoTheEditorAndBack)
{
	// A legacy 8-bit note with the UTF-8 mark is shown decoded; from then on
	// the buffer is 16-bit.
	auto buffer = adoptPtr (new UTextEditorBuffer (false));
	// The 14 bytes are 3 for the mark, 5 for "Take ", 2 for the accented letter and 4 for " one".
	// Decoded they make 10 characters, which is why the cursor is at 11 once one more has been
	// typed.
	buffer->setBytes ("\xEF\xBB\xBFTake \xC3\xA9 one", 14);
	buffer->setCursor (2);
	auto target = adoptPtr (new EditorTarget);
	UTextEditorView* view = show (new UTextEditorView (URect (0, 0, 300, 200), buffer.get (), 0));
	view->getValue ()->setTarget (target.get (), 7, false);
	EXPECT_EQ (buffer->getView (), view);
	EXPECT_TRUE (buffer->isWide ());
	RecordedTextEditor& editor = native (view);
	EXPECT_EQ (editor.text, u"Take \u00e9 one");
	EXPECT_EQ (editor.scrolledTo, 2) << "the buffer's cursor";
	// No font was set on the view, so this is the default size, handed to the native editor on
	// attach.
	EXPECT_EQ (editor.fontSize, 12);

	// Typing lives in the editor until it is written back.
	view->setCursorPosition (editor.text.size ());
	// The caret was first moved from the buffer's cursor at 2 to the end; without that the mark
	// would land inside "Take".
	type (view, u"!");
	EXPECT_EQ (buffer->getText16 (), u"Take \u00e9 one");
	view->writeBack ();
	EXPECT_EQ (buffer->getText16 (), u"Take \u00e9 one!");
	EXPECT_EQ (buffer->getCursor (), 11);
	EXPECT_EQ (target->updates, 1);

	// Storing reads the live text; loading into a linked buffer shows it at once.
	type (view, u"?");
	FAttributes stored;
	// Storing makes the linked buffer fetch the editor's text first, so the question mark is kept
	// although nobody called writeBack.
	ASSERT_TRUE (buffer->storeAttributes (stored));
	EXPECT_EQ (buffer->getText16 (), u"Take \u00e9 one!?");
	FAttributes other;
	other.setText16 ("Text", u"from the archive");
	buffer->loadAttributes (other);
	EXPECT_EQ (editor.text, u"from the archive");

	// The value's text and appends reach the editor; takeTextFromView the reverse.
	auto* value = static_cast<UTextEditorValue*> (view->getValue ());
	// No flush of deferred updates is needed here: the text is in the editor when setString
	// returns. A plain string value behaves differently, see AnotherValueGetsTheTextForm.
	value->setString (u"replaced");
	EXPECT_EQ (editor.text, u"replaced");
	value->appendText (u" and more", true);
	EXPECT_EQ (editor.text, u"replaced and more");
	EXPECT_EQ (buffer->getText16 (), u"replaced and more");
	// The 8 characters of "replaced" and the 9 of " and more" put the end at 17. The next typed
	// character goes there, and the cursor read back is 18.
	EXPECT_EQ (editor.scrolledTo, 17);
	type (view, u".");
	buffer->takeTextFromView ();
	EXPECT_EQ (buffer->getText16 (), u"replaced and more.");
	EXPECT_EQ (buffer->getCursor (), 18);

	// Another buffer; the first is unlinked and keeps its text.
	auto next = adoptPtr (new UTextEditorBuffer);
	next->setText (u"second");
	type (view, u"#");
	// With true the old buffer takes the editor's text before it is unlinked, so the "#" typed
	// just above ends up in it and not in the new buffer.
	ASSERT_TRUE (view->setBuffer (next.get (), true));
	EXPECT_EQ (buffer->getView (), nullptr);
	EXPECT_EQ (buffer->getText16 (), u"replaced and more.#");
	EXPECT_EQ (next->getView (), view);
	EXPECT_EQ (editor.text, u"second");

	// A copy of a linked buffer starts unlinked.
	auto copy = IPtr<UTextEditorBuffer>::adopt (next->clone ());
	EXPECT_EQ (copy->getView (), nullptr);
	EXPECT_EQ (copy->getText16 (), u"second");
	// A copy of the view shares the value, but the buffer stays linked to
	// the original when the copy goes.
	auto viewCopy = IPtr<UTextEditorView>::adopt (view->clone ());
	EXPECT_EQ (viewCopy->getValue (), view->getValue ());
	EXPECT_EQ (viewCopy->getFont ().getSize (), 12);
	// Destroys the copy. Its destructor clears the buffer's link only when the link names that
	// very view, and here it names the original.
	viewCopy = nullptr;
	EXPECT_EQ (next->getView (), view);

	window->doClose ();
	EXPECT_EQ (findTextEditor (view), nullptr);
	EXPECT_EQ (view->getTextLength (), 0) << "inert without a native editor";
}

TEST_F (TextEditorViewTest, SyncStylesDecideWhenTheBufferIsUpdated)
{
	struct Case
	{
		uint32 style;
		bool afterFocusLoss;
		// With sync-on-focus this is true as well: the text was written back when the focus went,
		// and the detach leaves it as it is.
		bool afterDetach;
	};
	const Case cases[] = {{0, false, false},
	                      {UTextEditorView::kSyncOnFocus, true, true},
	                      {UTextEditorView::kSyncOnDetach, false, true}};
	for (const Case& c : cases)
	{
		auto buffer = adoptPtr (new UTextEditorBuffer);
		buffer->setText (u"old");
		auto target = adoptPtr (new EditorTarget);
		auto frame = adoptPtr (new uitest::TestWindow (URect (0, 0, 300, 200), UWindow::kWindowStyle, u"F"));
		auto* view = new UTextEditorView (URect (0, 0, 200, 100), buffer.get (), c.style);
		view->getValue ()->setTarget (target.get (), 1, false);
		// A second editor in the same window gives the focus somewhere to go, so the first one
		// loses it while still attached.
		auto* other = new UTextEditorView (URect (0, 100, 200, 200), 0u);
		frame->addView (view);
		frame->addView (other);
		frame->addRef ();
		ASSERT_TRUE (frame->open ());
		UDesktop::instance ()->setFocusView (view);
		view->setCursorPosition (3);
		type (view, u"!");
		UDesktop::instance ()->setFocusView (other);
		EXPECT_EQ (buffer->getText16 () == u"old!", c.afterFocusLoss) << c.style;
		// Checked before the window closes, because the detach with sync-on-detach writes back too
		// and the counter would no longer show the effect of the focus alone.
		EXPECT_EQ (target->updates, c.afterFocusLoss ? 1 : 0) << c.style;
		frame->doClose ();
		EXPECT_EQ (buffer->getText16 () == u"old!", c.afterDetach) << c.style;
	}
}

TEST_F (TextEditorViewTest, ShortcutsReachTheCommandsOrTheEditor)
{
	CommandKeys keys (uiServices ());
	auto target = adoptPtr (new EditorTarget);
	// The list is process-wide, so the entry is taken out again further down; left in, it would
	// reach the editors of other tests.
	UTextEditorView::addPassThroughCommand ("Project", "Bounce");
	UTextEditorView* view = show (new UTextEditorView (URect (0, 0, 300, 200), UTextEditorView::kReportTyping));
	view->getValue ()->setTarget (target.get (), 1, false);
	RecordedTextEditor& editor = native (view);
	type (view, u"ab");
	EXPECT_EQ (editor.text, u"ab");
	EXPECT_EQ (target->messages, (Log {"TextEditTyping", "TextEditTyping"}));

	// Save, Find and the pass-through commands are global: no typing report,
	// nothing reaches the editor.
	target->messages.clear ();
	for (char16 c : {u's', u'f', u'b'})
		EXPECT_TRUE (view->onKeyDown (editorKey (c, kCommandModifier)));
	EXPECT_EQ (keys.performed, (Log {"File/Save", "Edit/Find", "Project/Bounce"}));
	EXPECT_TRUE (target->messages.empty ());
	EXPECT_EQ (editor.text, u"ab");
	UTextEditorView::removePassThroughCommand ("Project", "Bounce");
	// The key is still bound to Project/Bounce, but the view no longer passes it on. It is no edit
	// shortcut either, so onKey refuses it.
	EXPECT_FALSE (view->onKey (editorKey (u'b', kCommandModifier)));

	// The edit shortcuts are the editor's commands, after the typing report;
	// Select None is no command of the editor.
	target->messages.clear ();
	EXPECT_TRUE (view->onKeyDown (editorKey (u'a', kCommandModifier)));
	EXPECT_EQ (editor.selectionEnd, 2);
	EXPECT_TRUE (view->onKeyDown (editorKey (u'c', kCommandModifier)));
	EXPECT_EQ (HeadlessServices::textEditorClipboard (), u"ab");
	EXPECT_FALSE (view->onKey (editorKey (u'd', kCommandModifier)));
	// Select All, Copy and the refused Select None: the typing report comes before the edit
	// shortcuts are tried, so it is sent even when none of them takes the key.
	EXPECT_EQ (target->messages.size (), 3u);
	EXPECT_EQ (editor.log, (Log {"setText", "Select All", "Copy"}));

	// Undo by the bound key goes through the editor's command.
	view->setCursorPosition (2);
	type (view, u"c");
	EXPECT_TRUE (view->onKeyDown (editorKey (u'z', kCommandModifier)));
	EXPECT_EQ (editor.text, u"ab");
}

TEST_F (TextEditorViewTest, TheEditorUndoesItsOwnTypingAndIsReadOnlyWhenDisabled)
{
	UTextEditorView* view = show (new UTextEditorView (URect (0, 0, 300, 200), 0u));
	RecordedTextEditor& editor = native (view);
	type (view, u"ab");
	view->onKeyDown (editorVirtualKey (kVKeyReturn));
	type (view, u"c");
	// The two steps to the left, made with Shift, select from 4 back to 2, that is the line break
	// and the "c".
	view->onKeyDown (editorVirtualKey (kVKeyLeft, kShiftModifier));
	view->onKeyDown (editorVirtualKey (kVKeyLeft, kShiftModifier));
	type (view, u"X"); // the selection typed over: one step
	EXPECT_EQ (editor.text, u"abX");
	// One step for each of "a", "b", Return, "c" and the "X" that replaced the selection.
	EXPECT_EQ (editor.undoSteps, 5);
	view->onKeyDown (editorKey (u'z', kCommandModifier));
	EXPECT_EQ (editor.text, u"ab\nc");
	EXPECT_EQ (std::make_pair (editor.selectionStart, editor.selectionEnd), std::make_pair (4, 4))
	    << "the caret after what came back";
	view->onKeyDown (editorKey (u'z', kCommandModifier));
	// The undo before it took away the "c". This redo brings it back, and Ctrl+Y then redoes the
	// "X", so both redo keys are covered and the text is "abX" again.
	view->onKeyDown (editorKey (u'z', kCommandModifier | kShiftModifier));
	view->onKeyDown (editorKey (u'y', kCommandModifier));
	EXPECT_EQ (editor.text, u"abX");
	// A new text starts a new history.
	view->setNativeText (u"fresh", true);
	EXPECT_EQ (editor.undoSteps, 0);
	view->onKeyDown (editorKey (u'z', kCommandModifier));
	EXPECT_EQ (editor.text, u"fresh");
	window->doClose ();

	// Disabled when attached: read-only, and it stays so (the view does not
	// follow the enabled state later).
	auto frame = adoptPtr (new uitest::TestWindow (URect (0, 0, 300, 200), UWindow::kWindowStyle, u"R"));
	auto* locked = new UTextEditorView (URect (0, 0, 200, 100), 0u);
	static_cast<UTextEditorValue*> (locked->getValue ())->setString (u"fixed");
	// Must come before the window opens, since the view reads the enabled state once, while
	// attaching.
	locked->getValue ()->setEnabled (false);
	// Delivers the pending change messages now, while the view has no native editor yet.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	frame->addView (locked);
	frame->addRef ();
	ASSERT_TRUE (frame->open ());
	RecordedTextEditor& readOnly = native (locked);
	EXPECT_TRUE (readOnly.readOnly);
	type (locked, u"x");
	EXPECT_EQ (readOnly.text, u"fixed");
	frame->doClose ();
}

TEST_F (TextEditorViewTest, FindStartsAtTheSelectionsEndAndWrapsOnce)
{
	UTextEditorView* view = show (new UTextEditorView (URect (0, 0, 300, 200), 0u));
	RecordedTextEditor& editor = native (view);
	view->setNativeText (u"Take one, take two, retake", true);
	auto selection = [&] { return std::make_pair (editor.selectionStart, editor.selectionEnd); };
	// The matches lie at 0, 10 and 22, the last inside "retake". The search ignores case without
	// kMatchCase, so "Take" at 0 counts.
	EXPECT_TRUE (view->find (u"take", 0));
	EXPECT_EQ (selection (), std::make_pair (0, 4));
	EXPECT_TRUE (view->findNext ());
	EXPECT_EQ (selection (), std::make_pair (10, 14));
	EXPECT_TRUE (view->findNext ());
	EXPECT_EQ (selection (), std::make_pair (22, 26));
	EXPECT_TRUE (view->findNext ()) << "wraps to the beginning";
	EXPECT_EQ (selection (), std::make_pair (0, 4));
	EXPECT_TRUE (view->find (u"take", UTextEditorView::kMatchCase | UTextEditorView::kMatchWholeWord));
	// The search goes on from 4, the end of the selection. With both options "take" at 10 is an
	// exact, whole word, whereas "Take" differs in case and "retake" is a longer word.
	EXPECT_EQ (selection (), std::make_pair (10, 14));
	EXPECT_EQ (view->getSearchOptions (), 3);

	// No match: the alert, the selection stays. An empty search: neither.
	setAlertObserver ([] (UWindow* alert) { UWindow::postClose (alert); });
	int32 shown = 0;
	// The observer lambda captures nothing and reaches the test's counter through this static
	// pointer. The fixture's destructor removes the observer.
	static int32* seen;
	seen = &shown;
	setAlertObserver ([] (UWindow* alert) {
		++*seen;
		UWindow::postClose (alert);
	});
	EXPECT_FALSE (view->find (u"overdub", 0));
	EXPECT_EQ (shown, 1);
	EXPECT_EQ (selection (), std::make_pair (10, 14));
	EXPECT_FALSE (view->find (u"", 0));
	EXPECT_EQ (shown, 1);
	EXPECT_EQ (editor.log.back (), "find") << "the empty search never reached the editor";
}

TEST (TextEditorSearch, TheSharedFindRule)
{
	struct Case
	{
		const char16* text;
		const char16* needle;
		int32 options;
		// Where the search begins. -1 stands for the end of the selection, and a position beyond
		// the text is clamped to its end, from where the search wraps.
		int32 start;
		// Matters where start is -1: with 3 the match at 4 is found, with 7 the search wraps to 0.
		int32 selectionEnd;
		// The offset of the match, or -1 when there is none, also for an empty needle.
		int32 found;
	};
	const Case cases[] = {
	    {u"abc abc", u"abc", 0, 0, 0, 0},
	    {u"abc abc", u"abc", 0, 1, 0, 4},
	    {u"abc abc", u"abc", 0, 5, 0, 0},  // wraps once
	    {u"abc abd", u"abc", 0, 1, 0, 0},  // a match before the start
	    {u"abc", u"abc", 0, 0, 0, 0},
	    {u"abc", u"abcd", 0, 0, 0, -1},    // longer than the text
	    {u"ABC", u"abc", 0, 0, 0, 0},      // case folded
	    {u"ABC", u"abc", 1, 0, 0, -1},     // case matched
	    {u"retake take", u"take", 2, 0, 0, 7},
	    {u"take_1 take", u"take", 2, 0, 0, 7}, // underscores join words
	    {u"take2", u"take", 2, 0, 0, -1},
	    {u"a take", u"take", 2, 0, 0, 2},  // at the end of the text
	    {u"abc abc", u"abc", 0, -1, 3, 4}, // -1: the end of the selection
	    {u"abc abc", u"abc", 0, -1, 7, 0}, // ... wrapping from the end
	    {u"abc", u"abc", 0, 99, 0, 0},     // beyond the end: clamped
	    {u"abc", u"", 0, 0, 0, -1},
	};
	// The failure text narrows each 16-bit unit to a char, which suits the plain ASCII texts of
	// this table; keep new cases ASCII or change the message.
	for (const Case& c : cases)
		EXPECT_EQ (textEditorFind (c.text, c.needle, c.options, c.start, c.selectionEnd), c.found)
		    << std::string (c.text, c.text + std::char_traits<char16>::length (c.text)) << " " << c.start;
}

TEST (TextEditorUndoHistory, MenuTitlesFollowWhatCanBeUndoneAndRedone)
{
	UTextEditorUndo history;
	std::u16string text;
	// The history keeps edits but not the text, so the caller applies them. Undoing an insertion
	// arrives here with insert false and erases it; redoing it arrives with true and inserts it
	// again.
	const UTextEditorUndo::Apply apply = [&] (const UTextEditorUndo::Edit& edit, bool insert) {
		if (insert)
			text.insert ((size_t)edit.offset, edit.text);
		else
			text.erase ((size_t)edit.offset, edit.text.size ());
	};
	auto titles = [&] {
		return std::u16string (history.menuTitle (false)) + u"|" + history.menuTitle (true);
	};
	EXPECT_EQ (titles (), u"Undo|Redo");
	history.beginAction ();
	history.record (true, 0, u"ab");
	// Recording does not touch the text, so the test makes the same change by hand; undo would
	// otherwise erase characters that are not there.
	text = u"ab";
	history.endAction ();
	EXPECT_EQ (titles (), u"Undo Typing|Redo");
	ASSERT_TRUE (history.undo (apply));
	EXPECT_EQ (text, u"");
	EXPECT_EQ (titles (), u"Undo|Redo Typing");
	ASSERT_TRUE (history.redo (apply));
	EXPECT_EQ (text, u"ab");
	EXPECT_EQ (titles (), u"Undo Typing|Redo");
	ASSERT_TRUE (history.undo (apply));
	// Recorded outside beginAction and endAction, the edit still counts as a step of its own.
	history.record (true, 0, u"c"); // a new edit drops the redo step
	EXPECT_EQ (titles (), u"Undo Typing|Redo");
	history.clear ();
	EXPECT_EQ (titles (), u"Undo|Redo");
	// The same rule serves the one-line field, whose history is its own.
	EXPECT_EQ (std::u16string (UTextEditorUndo::menuTitleFor (false, true)), u"Undo Typing");
	EXPECT_EQ (std::u16string (UTextEditorUndo::menuTitleFor (false, false)), u"Undo");
	EXPECT_EQ (std::u16string (UTextEditorUndo::menuTitleFor (true, true)), u"Redo Typing");
	EXPECT_EQ (std::u16string (UTextEditorUndo::menuTitleFor (true, false)), u"Redo");
}

TEST_F (TextEditorViewTest, EditorWindowsAnswerForTheirBuffer)
{
	auto buffer = adoptPtr (new UTextEditorBuffer);
	buffer->setText (u"notes");
	UFont font;
	font.setSize (17);
	auto panel = adoptPtr (new UTextEditorPanel (URect (100, 100, 300, 300), u"Notepad", buffer.get (),
	                                               UTextEditorView::kWordWrap, &font));
	// This local hides the fixture's window of the same name. The call of show further down still
	// opens the fixture's window.
	auto window = adoptPtr (new UTextEditorWindow (URect (0, 0, 200, 100), u"Notes", nullptr, 0));
	UTextEditorView* editor = panel->getEditor ();
	ASSERT_NE (editor, nullptr);
	// The editor fills the client area, so its frame starts at 0, 0 and is not the rectangle given
	// to the panel.
	EXPECT_EQ (editor->getFrame (), URect (0, 0, panel->getClientRect ().getWidth (), panel->getClientRect ().getHeight ()));
	EXPECT_EQ (editor->getSizeMode (), 0xF00u);
	EXPECT_EQ (editor->getStyle (), (uint32)UTextEditorView::kWordWrap);
	EXPECT_EQ (editor->getFont ().getSize (), 17);
	EXPECT_EQ (panel->getBuffer (), buffer.get ());
	EXPECT_EQ (panel->getInitialFocusView (), editor);
	EXPECT_TRUE (panel->hasStyle (0x30F9));

	// For a null model the "Model" attribute is left out altogether, which is the case a window
	// without a buffer answers with 1.
	auto ask = [] (UWindow* w, CmObject* model) {
		auto message = adoptPtr (new FMessage ("ModelCompare"));
		if (model)
			message->setObject ("Model", model, false);
		return w->handleMessage (message.get ());
	};
	EXPECT_EQ (ask (panel.get (), buffer.get ()), 1);
	EXPECT_EQ (ask (panel.get (), nullptr), 0);
	EXPECT_EQ (ask (window.get (), buffer.get ()), 0) << "its own new buffer";
	// A view without a buffer answers for no model only.
	window->getEditor ()->setValue (adoptPtr (new UStringValue (u"plain")).get ());
	EXPECT_EQ (window->getBuffer (), nullptr);
	EXPECT_EQ (ask (window.get (), nullptr), 1);
	EXPECT_EQ (ask (window.get (), buffer.get ()), 0);
	EXPECT_FALSE (window->getEditor ()->setBuffer (buffer.get (), false)) << "no text editor value";

	// The notepad's way: edit, find and undo in the open panel; closing it
	// writes the text back (sync-on-detach).
	auto notepad = adoptPtr (new UTextEditorPanel (URect (100, 100, 300, 300), u"Notepad", buffer.get (),
	                                                 UTextEditorView::kWordWrap | UTextEditorView::kSyncOnDetach));
	UTextEditorView* notes = notepad->getEditor ();
	notepad->addRef ();
	ASSERT_TRUE (notepad->open ());
	RecordedTextEditor& shown = native (notes);
	EXPECT_EQ (shown.text, u"notes");
	notes->setCursorPosition (5);
	type (notes, u" on takes");
	// After typing, the caret is at 14, the end of the text, so the match at 0 is found by
	// wrapping, with the case ignored.
	EXPECT_TRUE (notes->find (u"NOTES", 0));
	EXPECT_EQ (std::make_pair (shown.selectionStart, shown.selectionEnd), std::make_pair (0, 5));
	// Takes back the last typed character alone: each key was a step, and finding adds none.
	notes->onKeyDown (editorKey (u'z', kCommandModifier));
	EXPECT_EQ (shown.text, u"notes on take");
	// Close's key (Ctrl+W) closes the panel, typing nothing; in an editor
	// of another window it is no command of the editor's.
	{
		// Copied before CommandKeys replaces the functions and put back at the end of the block,
		// so no service refers to keys once it is gone.
		const UIServices saved = uiServices (); // the bindings below live in this block
		CommandKeys keys (uiServices ());
		keys.bound["File/Close"] = editorKey (u'w', kCommandModifier);
		UTextEditorView* plain = show (new UTextEditorView (URect (0, 0, 300, 200), 0u));
		EXPECT_FALSE (plain->onKey (editorKey (u'w', kCommandModifier))) << "not in a panel";
		EXPECT_TRUE (notes->onKeyDown (editorKey (u'w', kCommandModifier)));
		EXPECT_EQ (shown.text, u"notes on take");
		EXPECT_TRUE (keys.performed.empty ()) << "the project's Close not asked";
		scope.platform ().runTicks (2); // the close is posted
		EXPECT_FALSE (notepad->isOpen ());
		// The same in a text editor that is a document window of its own.
		window->addRef ();
		ASSERT_TRUE (window->open ());
		EXPECT_TRUE (window->getEditor ()->onKeyDown (editorKey (u'w', kCommandModifier)));
		EXPECT_TRUE (keys.performed.empty ()) << "no other document's Close asked";
		scope.platform ().runTicks (2);
		EXPECT_FALSE (window->isOpen ());
		uiServices () = saved;
	}
	// The close detached the editor, and sync-on-detach wrote its text into the buffer.
	EXPECT_EQ (buffer->getText16 (), u"notes on take");

	// The panels go before the buffer: the link is cleared.
	notepad = nullptr;
	panel = nullptr;
	EXPECT_EQ (buffer->getView (), nullptr);
}

TEST_F (TextEditorViewTest, AnotherValueGetsTheTextForm)
{
	auto value = adoptPtr (new UStringValue (u"first"));
	UTextEditorView* view = show (new UTextEditorView (URect (0, 0, 300, 200), value.get (), 0));
	RecordedTextEditor& editor = native (view);
	EXPECT_EQ (editor.text, u"first");
	value->setText (ConstString (u"second"));
	// A plain value's change message is deferred. Until it is delivered the editor would still
	// show "first".
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (editor.text, u"second");
	view->setCursorPosition (6);
	type (view, u"!");
	view->writeBack ();
	EXPECT_EQ (String (value->getText ()), ConstString (u"second!"));
	EXPECT_EQ (view->getBuffer (), nullptr);
}

TEST_F (TextEditorViewTest, TheDialogEditsOneText)
{
	struct Case
	{
		bool ok;
		const char16* expected;
		bool cancelled;
	};
	for (const Case& c : {Case {true, u"draft v2", false}, Case {false, u"draft", true}})
	{
		auto dialog = adoptPtr (new UTextEditorDialog (URect (0, 0, 300, 200), u"Edit", 0));
		UTextEditorView* editor = dialog->getEditor ();
		EXPECT_EQ (editor->getStyle (), (uint32)UTextEditorView::kBorder);
		URect limits;
		dialog->getSizeLimits (limits);
		EXPECT_EQ (limits.left, 200);
		EXPECT_EQ (limits.top, 150);
		dialog->setText (u"draft");
		int32 timer = 0;
		// runModal does not return before the dialog ends, so the test acts from a timer inside
		// it. As long as there is no native editor the callback returns and waits for the next
		// tick.
		timer = scope.platform ().addTimer (20, [&] {
			RecordedTextEditor* native = findTextEditor (editor);
			if (!native)
				return;
			// Removed before anything else is done, so that the typing and the button happen once.
			scope.platform ().removeTimer (timer);
			EXPECT_EQ (native->text, u"draft");
			EXPECT_EQ (UDesktop::instance ()->getFocusView (), editor);
			editor->setCursorPosition (5);
			for (char16 k : std::u16string (u" v2"))
				editor->onKeyDown (editorKey (k));
			// Plays the part of the button: the dialog tells OK from Cancel by the sender's tag,
			// so a value with that tag is enough.
			auto pressed = adoptPtr (new UStringValue (u"x"));
			pressed->setTag (c.ok ? 1 : -1);
			dialog->updateFrom (pressed.get (), 1);
		});
		dialog->runModal ();
		EXPECT_EQ (dialog->isCancelled (), c.cancelled);
		// The dialog is closed by now, so getText returns what it kept: the editor's text taken by
		// OK, or after Cancel the text from before.
		EXPECT_EQ (String (dialog->getText ()), ConstString (c.expected));
	}
}

TEST (CmTmpString, LooksABorrowedTextUpWithoutOwningIt)
{
	CmHashTable table (20);
	// The table owns the words created below and has to release them.
	table.ownership = CmContainer::kOwns;
	for (const char16* word : {u"gain", u"pan", u"mute"})
		table.add (new CmString (word));
	const char16 line[] = u"pan left";
	// Covers the first three units, "pan", inside a longer array. There is no terminator after
	// them, so the length must be respected, and the array has to outlive the probe.
	CmTmpString probe (line, 3);
	EXPECT_EQ (probe.text16 (), line) << "no copy";
	EXPECT_STREQ (probe.getClassName (), "CmTmpString");
	EXPECT_TRUE (probe.isTypeOf ("CmString", true));
	// The lookup succeeds only if the borrowed string hashes and compares like a CmString with the
	// same characters.
	EXPECT_TRUE (table.containsEqual (&probe));
	EXPECT_FALSE (table.containsEqual (adoptPtr (new CmTmpString (line)).get ()));
	// The clone has characters of its own, just the three that were borrowed, and so may outlive
	// the array.
	auto copy = IPtr<CmString>::adopt (probe.clone ());
	EXPECT_NE (copy->text16 (), line);
	EXPECT_EQ (String (*copy), ConstString (u"pan"));
}
