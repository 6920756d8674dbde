#include "ui/controls/utextedit.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/umatrixclient.h"
#include "ui/controls/umatrixview.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/utooltiphandler.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/** A value target that records each notification: the value's text and
 * whether it came from a Return commit. */
class CommitTarget : public CmObject
{
public:
	// One entry per notification, in order: a commit by Return of "take" is stored as "take
	// (return)", one by focus loss as plain "take".
	std::vector<std::string> commits;
	void updateFrom (CmObject* sender, int32 message) override
	{
		// Senders that are not values are ignored, so the list counts value changes alone.
		auto* value = FCast<UValue> (sender);
		if (!value)
			return;
		String text;
		value->toString (text);
		text.toMultiByte ();
		// The Return flag has to be read here, inside the notification: it is true only while the
		// commit runs and would be lost by the time a test looks.
		commits.push_back (std::string (text.text8 ()) + (UTextEdit::isReturnCommit () ? " (return)" : ""));
	}
};

// Keys without a printable character need these X keysyms; printable ASCII characters have their
// own code as keysym, which type relies on.
constexpr uint32 kEditXKBackspace = 0xFF08, kEditXKTab = 0xFF09, kEditXKReturn = 0xFF0D, kEditXKEscape = 0xFF1B, kEditXKUp = 0xFF52,
                 kEditXKDown = 0xFF54;

struct TextEditTest : ::testing::Test
{
	// Declared first, so the headless platform exists before the controller, window and values and
	// is destroyed after them.
	uitest::HeadlessScope scope;
	UController controller{0};
	IPtr<uitest::TestWindow> window;
	IPtr<CommitTarget> target = IPtr<CommitTarget>::adopt (new CommitTarget);
	IPtr<UStringValue> value = IPtr<UStringValue>::adopt (new UStringValue);
	// Plain pointers to views that were added to the current window. Closing the window does not
	// reset them, so use them only while the window they were made for is open.
	UTextEdit* edit = nullptr;
	UTextEdit* other = nullptr;
	// Time of the latest queued event in milliseconds, counted afresh after each run.
	int32 clock = 0;

	void SetUp () override
	{
		UpdateHandler::instance ();
		value->fromString (u"take");
		// The list is cleared after the text is set and the target attached, so a test starts from
		// an empty record whatever these steps report.
		value->setTarget (target.get (), 7, false);
		target->commits.clear ();
	}
	void TearDown () override
	{
		// Covers tests that leave their window open and those a failed ASSERT cuts short. It runs
		// before the members are destroyed, so the window closes while controller and platform
		// still exist.
		if (window && window->isOpen ())
			window->doClose ();
	}
	// Opens a window with the edit under test and a second field below it, which gives the focus
	// and the pointer somewhere else to go. Passing bound replaces the fixture's value, and
	// valueText then says nothing about the edit. Close an earlier window before calling this
	// again.
	void make (uint32 style, UValue* bound = nullptr)
	{
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 300), 0, u"Edit"));
		edit = new UTextEdit (URect (10, 10, 110, 30), style, bound ? bound : value.get (), nullptr);
		other = new UTextEdit (URect (10, 50, 110, 70), 0, u"other", nullptr);
		window->addView (edit);
		window->addView (other);
		window->open ();
	}
	// Queues a press and a release 5 ms apart, so a typed character takes 10 ms and a whole word
	// stays well inside the field's 0.3 s pause.
	void key (uint32 keysym, uint32 state = 0)
	{
		HeadlessKeyEvent k;
		k.keysym = keysym;
		k.state = state;
		scope.platform ().postKey (k, true, clock += 5);
		scope.platform ().postKey (k, false, clock += 5);
	}
	void type (const char* text)
	{
		// The cast through uint8 keeps a character above 127 from being sign-extended into a huge
		// keysym. An empty string queues nothing, which the case tables use for "nothing typed".
		for (const char* c = text; *c; c++)
			key (uint32 (uint8 (*c)));
	}
	// Queues a move, a press and a release, 20 ms apart, at a point 5 pixels inside the view. The
	// move comes first so that the pointer is already over the view when the button goes down.
	void click (UView* view, uint16 button = kLeftButton, int32 clicks = 1)
	{
		UPoint p (5, 5);
		view->localToScreen (p);
		HeadlessEvent e;
		e.where = Point (p.x, p.y);
		e.button = button;
		e.kind = HeadlessEvent::kMouseMove;
		scope.platform ().postEvent (e, clock += 20);
		e.kind = HeadlessEvent::kMouseDown;
		e.clickCount = clicks;
		scope.platform ().postEvent (e, clock += 20);
		e.kind = HeadlessEvent::kMouseUp;
		scope.platform ().postEvent (e, clock += 20);
	}
	/** Runs what was queued, then the 0.3 s report and a little more. */
	void run (int32 extra = 400)
	{
		// After typing "abc" the clock stands at 30, so this advances to 430, past the 300 ms the
		// change report waits.
		scope.platform ().advance (clock + extra);
		clock = 0;
	}
	std::string fieldText () const
	{
		const auto* record = HeadlessServices::findTextEdit (edit);
		// The marker keeps "no field" apart from a field that is open but empty.
		if (!record)
			return "<none>";
		return std::string (record->text.begin (), record->text.end ());
	}
	// Reads the fixture's own value, not one passed to make. The text must be converted to
	// multi-byte before text8 is taken.
	std::string valueText () const
	{
		String text;
		value->toString (text);
		text.toMultiByte ();
		return text.text8 ();
	}
};

} // namespace

TEST_F (TextEditTest, CommitsOrDiscardsAsTheEndingGives)
{
	struct Case
	{
		const char* name;
		uint32 style;
		const char* typed;
		uint32 ending; ///< the key that ends the edit
		std::vector<std::string> commits;
		const char* value;
	};
	// In the "immediate" row the change report has already passed "mix" on, without the Return
	// mark. The Return that follows finds the text unchanged, and "immediate" lifts the rule that
	// Return always notifies, so one plain entry remains.
	const Case cases[] = {
	    {"Return, unchanged", 0, "", kEditXKReturn, {"take (return)"}, "take"},
	    {"Tab, unchanged", 0, "", kEditXKTab, {}, "take"},
	    {"Tab, changed", 0, "mix", kEditXKTab, {"mix"}, "mix"},
	    {"Escape drops the typing", 0, "mix", kEditXKEscape, {}, "take"},
	    {"always-notify, Tab, unchanged", UTextEdit::kAlwaysNotify, "", kEditXKTab, {"take"}, "take"},
	    {"immediate, Return after typing", UTextEdit::kImmediate, "mix", kEditXKReturn, {"mix"}, "mix"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		// The previous case may have left "mix" in the value. The target is still attached during
		// this reset, so the list is cleared after it, not before.
		value->fromString (u"take");
		target->commits.clear ();
		make (c.style);
		click (edit);
		run ();
		ASSERT_TRUE (edit->isEditing ());
		EXPECT_EQ (fieldText (), "take");
		if (*c.typed)
		{
			// The whole text is selected when editing starts, so the typing replaces "take"
			// instead of adding to it.
			type (c.typed);
			run (); // the change report passes (immediate: the value follows)
		}
		key (c.ending);
		run ();
		EXPECT_FALSE (edit->isEditing ());
		EXPECT_EQ (HeadlessServices::findTextEdit (edit), nullptr) << "the field went";
		EXPECT_EQ (target->commits, c.commits);
		EXPECT_EQ (valueText (), c.value);
		// The flag is process-wide; were it left set, later focus-loss commits would pass for
		// Return commits.
		EXPECT_FALSE (UTextEdit::isReturnCommit ());
		window->doClose ();
	}
}

// The field's keys go to the field, past the controller's routing: a tip
// standing over the window (the next field's, the pointer resting there)
// goes at the first key typed, and a tip shown while the field is open goes
// when its edit ends (the volume's tip stood over the fade below it).
TEST_F (TextEditTest, TypingAndTheEditsEndDismissTheTip)
{
	make (0);
	other->setTooltip (u"Fade In");
	struct Tips
	{
		// Releases the handler on every way out of the test, including a failed ASSERT, and before
		// TearDown closes the window.
		~Tips () { UToolTipHandler::releaseInstance (); }
	} tips;
	UToolTipHandler& handler = UToolTipHandler::instance ();
	auto tipShown = [&] { return uitest::headlessWindowOf (window.get ())->getToolTipView (); };
	// Moves without pressing, so the edit keeps the focus; the run gives the tip time to appear.
	auto pointTo = [&] (UView* view) {
		UPoint p (5, 5);
		view->localToScreen (p);
		HeadlessEvent e;
		e.where = Point (p.x, p.y);
		e.kind = HeadlessEvent::kMouseMove;
		scope.platform ().postEvent (e, clock += 20);
		run ();
	};
	click (edit);
	run ();
	ASSERT_TRUE (edit->isEditing ());
	pointTo (other);
	ASSERT_EQ (tipShown (), other);
	type ("5");
	run ();
	EXPECT_EQ (tipShown (), nullptr) << "typing dismissed it";
	EXPECT_TRUE (edit->isEditing ());

	// The pointer goes to the window's corner first, outside both fields, because a dismissed tip
	// returns only after the pointer has left its view.
	pointTo (window.get ());
	pointTo (other);
	ASSERT_EQ (tipShown (), other) << "shown again over the field after the pointer left it";
	// Called directly instead of through a queued key, so the tip must be gone on return, without
	// a run.
	edit->endEdit (true, false);
	EXPECT_EQ (tipShown (), nullptr) << "the edit's end dismissed it";
	// Dismissing hides the tip but keeps the handler's view, since the pointer still rests on it.
	EXPECT_EQ (handler.getCurrentView (), other);
}

// A right-aligned number with units (an opacity's "%") keeps them in sight
// while it is typed in: the field ends where the display draws " %" (it
// covered them, and "50" read beside another row's "0 %"). Left-aligned or
// centred text, and a field without units, keep the whole width.
TEST_F (TextEditTest, ARightAlignedNumberKeepsItsUnitsInSightWhileTyped)
{
	const struct
	{
		const char* name;
		uint8 alignment;
		const char16* units;
		bool shortened;
	} cases[] = {
	    {"right, %", UTextDisplay::kAlignRight, u"%", true},
	    {"right, no units", UTextDisplay::kAlignRight, u"", false},
	    {"left, %", UTextDisplay::kAlignLeft, u"%", false},
	    {"centred, %", 0, u"%", false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		make (0);
		edit->setAlignment (c.alignment);
		edit->setUnits (c.units);
		click (edit);
		run ();
		ASSERT_TRUE (edit->isEditing ());
		const auto* field = HeadlessServices::findTextEdit (edit);
		ASSERT_NE (field, nullptr);
		UPoint corner (edit->getWidth (), 0);
		edit->localToWindow (corner);
		// Free space between the field's right edge and the control's, both in window coordinates.
		// A field edge at 104 against a corner at 110 gives 110 - 102 = 8, already too much for
		// the cases that keep their width.
		const int32 gap = corner.x - (field->rect.right - 2); // the stand-in is 2 pixels wider
		if (c.shortened)
		{
			URect box;
			edit->getTextFont ().getStringBounds (u" %", box);
			// With an empty measurement the comparison below would hold even for a field that
			// covers the units.
			ASSERT_GT (box.getWidth (), 0);
			EXPECT_GE (gap, box.getWidth ()) << "the units stay outside the field";
		}
		else
			EXPECT_LT (gap, 8) << "the field keeps the width";
		window->doClose ();
	}
}

// Escape in a field of a window the user types in (a dialog, Settings) or
// of a floating panel that closes on Escape (the record panel): typed in,
// the first drops the typing and a second closes the window; nothing
// typed, one closes it, as wherever else the focus is (the field looked
// the same after a first Escape, and a second was needed; a panel needed
// two). Other windows only end the edit.
TEST_F (TextEditTest, EscapeWithNothingTypedClosesAWindowTheUserTypesIn)
{
	struct Case
	{
		const char* name;
		int32 type;
		bool takesKeys;
		const char* typed;
		int32 escapesToClose; ///< 0: still open after two
	};
	const Case cases[] = {
	    {"a dialog, nothing typed", UWindow::kModalDialog, false, "", 1},
	    {"a dialog, typed in", UWindow::kModalDialog, false, "mix", 2},
	    {"a panel typed in (Settings), nothing typed", UWindow::kFloatingWindow, true, "", 1},
	    {"a panel typed in (Settings), typed in", UWindow::kFloatingWindow, true, "mix", 2},
	    {"a panel, nothing typed", UWindow::kFloatingWindow, false, "", 1},
	    {"a panel, typed in", UWindow::kFloatingWindow, false, "mix", 2},
	    {"a document window, nothing typed", UWindow::kDocumentWindow, false, "", 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		value->fromString (u"take");
		// Every case has the close-on-Escape flag, the document window too, so the differences
		// come from the window type, kTakesKeys and the typing.
		window = sharePtr (
		    new uitest::TestWindow (URect (100, 100, 500, 300), UWindow::kCloseOnEscape, u"Edit", c.type));
		window->setWindowFlag (UWindow::kTakesKeys, c.takesKeys);
		edit = new UTextEdit (URect (10, 10, 110, 30), 0, value.get (), nullptr);
		window->addView (edit);
		window->open ();
		click (edit);
		run ();
		ASSERT_TRUE (edit->isEditing ());
		type (c.typed);
		run ();
		int32 closedAfter = 0;
		// For a dialog typed in, the first Escape drops "mix" and leaves the window open; the
		// click opens a new edit with nothing typed, and the second Escape closes the window,
		// giving 2. The document window passes both rounds and stays at 0.
		for (int32 escape = 1; escape <= 2 && !closedAfter; escape++)
		{
			if (!edit->isEditing ())
			{
				click (edit);
				run ();
			}
			key (kEditXKEscape);
			run ();
			// The edit is looked at only while its window is open; after closing, the loop ends
			// without touching it.
			if (!window->isOpen ())
				closedAfter = escape;
			else
				EXPECT_FALSE (edit->isEditing ());
		}
		EXPECT_EQ (closedAfter, c.escapesToClose);
		EXPECT_EQ (valueText (), "take") << "the typing dropped";
		if (window->isOpen ())
			window->doClose ();
	}
}

TEST_F (TextEditTest, TheFieldReportsChangedTextOnceAfterThePause)
{
	make (0);
	click (edit);
	run ();
	const auto* record = HeadlessServices::findTextEdit (edit);
	ASSERT_NE (record, nullptr);
	EXPECT_EQ (record->rect.left, edit->getFrame ().left + edit->getTextInset () - 2) << "2 pixels wider";
	EXPECT_EQ (record->selectionEnd, 4) << "the whole text selected";
	type ("abc");
	run ();
	// Three keys 10 ms apart restart the wait each time, so they make one report, not three.
	EXPECT_EQ (record->changeReports, 1);
	EXPECT_EQ (fieldText (), "abc");
	type ("d");
	key (kEditXKBackspace);
	run ();
	// After "d" and Backspace the text is "abc" again, equal to what was last reported, so the
	// pause ends without a second report.
	EXPECT_EQ (record->changeReports, 1) << "typed and deleted within the pause";
	EXPECT_TRUE (target->commits.empty ()) << "without immediate the value waits for the commit";
}

TEST_F (TextEditTest, ArrowsStepNumbersAndClicksFollowTheStyle)
{
	auto number = IPtr<UIntValue>::adopt (new UIntValue (0, 10));
	number->setValue (4);
	make (0, number.get ());
	click (edit);
	run ();
	key (kEditXKUp);
	key (kEditXKUp);
	key (kEditXKDown);
	run ();
	// Two steps up and one down from 4: 5, 6, 5.
	EXPECT_EQ (number->getValue (), 5);
	EXPECT_EQ (fieldText (), "5") << "the field shows the new number at once";
	window->doClose ();

	make (UTextDisplay::kDoubleClick);
	click (edit);
	run ();
	EXPECT_FALSE (edit->isEditing ()) << "a single click";
	// No run follows this click: the second press comes 20 ms after the release, not some 400 ms
	// later.
	click (edit);
	{
		// The second press of a double click follows without a move.
		UPoint p (5, 5);
		edit->localToScreen (p);
		HeadlessEvent e;
		e.where = Point (p.x, p.y);
		e.kind = HeadlessEvent::kMouseDown;
		e.clickCount = 2;
		scope.platform ().postEvent (e, clock += 20);
		e.kind = HeadlessEvent::kMouseUp;
		scope.platform ().postEvent (e, clock += 20);
	}
	run ();
	EXPECT_TRUE (edit->isEditing ()) << "a double click";
	window->doClose ();

	// A focused idle edit starts editing on a click.
	make (0);
	click (edit);
	run ();
	// This window was made without close-on-Escape, so the key ends the edit and the window stays
	// for the next click.
	key (kEditXKEscape);
	run ();
	ASSERT_FALSE (edit->isEditing ());
	edit->takeFocus ();
	click (edit);
	run ();
	EXPECT_TRUE (edit->isEditing ());
}

TEST_F (TextEditTest, SecureFieldsMaskTheirText)
{
	make (UTextEdit::kSecure);
	click (edit);
	run ();
	type ("pw");
	run ();
	const auto* record = HeadlessServices::findTextEdit (edit);
	ASSERT_NE (record, nullptr);
	EXPECT_TRUE (record->secure);
	// One bullet per character. The record keeps the real text beside the shown one, which is why
	// Return below can commit "pw".
	EXPECT_EQ (record->shownText (), u"\u2022\u2022");
	key (kEditXKReturn);
	run ();
	EXPECT_EQ (valueText (), "pw");
}

TEST_F (TextEditTest, MatrixCellEditorsCommitAndMoveOn)
{
	struct NameTable : public UMatrixDef
	{
		std::vector<std::u16string> names{u"one", u"two", u"three"};
		std::vector<std::string> edits;
		bool editCell (const URect& cell, int32 column, int32 row, bool byKeyboard) override
		{
			// A negative row must be turned away before it is cast to size_t and used as an index.
			if (row < 0)
				return false;
			edits.push_back (std::to_string (row) + (byKeyboard ? " key" : ""));
			// The row travels as the tag of the edited value; updateFrom reads it back to find the
			// name to replace.
			view->editText (cell, names[size_t (row)].c_str (), this, row, UPoint ());
			return true;
		}
		void updateFrom (CmObject* sender, int32 message) override
		{
			if (auto* v = FCast<UValue> (sender))
			{
				String text;
				v->toString (text);
				names[size_t (v->getTag ())] = text.text16 ();
			}
		}
	};
	// In a floating panel that closes on Escape (the marker window).
	window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 300), UWindow::kCloseOnEscape, u"Table",
	                                           UWindow::kFloatingWindow));
	auto* table = new NameTable;
	auto* matrix = new UMatrixView (URect (0, 0, 300, 150), UMatrixView::kCellFocus | uint64 (UScrollView::kVScroll),
	                                table, nullptr, 16, 0);
	matrix->setRowHeight (20);
	matrix->setRowCount (3);
	window->addView (matrix);
	window->open ();
	UMatrixClient* client = matrix->getClient ();
	// The client needs the focus for the Return to reach it and open the editor of the focused
	// cell.
	client->takeFocus ();
	key (kEditXKReturn);
	run ();
	auto* field = FCast<UTextEdit> (client->getCellEditor ());
	ASSERT_NE (field, nullptr);
	EXPECT_TRUE (field->isEditing ());
	type ("uno");
	key (kEditXKReturn);
	run ();
	EXPECT_EQ (table->names[0], u"uno");
	// Return commits and closes the cell editor while the panel stays open. The editor is asked
	// for anew from here on, as the earlier field pointer is no longer valid.
	EXPECT_EQ (client->getCellEditor (), nullptr) << "the editor's change closed it";

	// Down in an open editor commits it and edits the next row by keyboard.
	key (kEditXKReturn);
	run ();
	ASSERT_NE (client->getCellEditor (), nullptr);
	type ("dos");
	key (kEditXKDown);
	run ();
	// The focus had stayed on row 0 after the first Return, so "dos" replaces "uno" there; Down
	// then opens row 1, recorded as "1 key".
	EXPECT_EQ (table->names[0], u"dos");
	EXPECT_EQ (table->edits.back (), "1 key");
	EXPECT_EQ (client->getFocusRow (), 1);
	ASSERT_NE (client->getCellEditor (), nullptr);

	// Escape with nothing typed ends the cell only: the panel stays.
	key (kEditXKEscape);
	run ();
	EXPECT_EQ (client->getCellEditor (), nullptr);
	EXPECT_TRUE (window->isOpen ()) << "a cell's Escape is the cell's";
	EXPECT_EQ (table->names[1], u"two");
}

TEST_F (TextEditTest, LabelledEditsShowTheirHintOnlyWhileHoveredAndEmpty)
{
	window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 300), 0, u"Hint"));
	// Both fields share this value, so one change to it fills or empties both.
	auto empty = IPtr<UStringValue>::adopt (new UStringValue);
	auto* hover = new ULabeledTextEdit (URect (10, 10, 210, 30), ULabeledTextEdit::kHover, empty.get (), nullptr, -1,
	                                    nullptr, u"Search");
	auto* plain = new ULabeledTextEdit (URect (10, 50, 210, 70), 0, empty.get (), nullptr, -1, nullptr, u"Search");
	window->addView (hover);
	window->addView (plain);
	window->open ();
	EXPECT_FALSE (hover->showsHint ()) << "the pointer is elsewhere";
	// Called directly to check the answer as well: true with the hover style, false without it.
	EXPECT_TRUE (hover->onMouseEnter (UPoint (5, 5)));
	EXPECT_TRUE (hover->showsHint ());
	EXPECT_FALSE (plain->onMouseEnter (UPoint (5, 5)));
	EXPECT_FALSE (plain->showsHint ()) << "without hover never";
	empty->fromString (u"x");
	EXPECT_FALSE (hover->showsHint ()) << "not empty";
	// Emptied again with the pointer still counted as inside, so the focus is the one reason left
	// for the hint to go.
	empty->fromString (u"");
	hover->takeFocus ();
	EXPECT_FALSE (hover->showsHint ()) << "focused";
}

TEST_F (TextEditTest, PasswordDisplaysNeverShowTheClearText)
{
	window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 300), 0, u"Secret"));
	auto secret = IPtr<UStringValue>::adopt (new UStringValue (u"s3cret"));
	secret->setTarget (target.get (), 1, false);
	auto* password =
	    new UPasswordDisplay (URect (10, 10, 110, 30), UTextDisplay::kAutoTooltip, secret.get (), nullptr);
	window->addView (password);
	window->open ();
	EXPECT_NE (password->getStyle () & UTextEdit::kSecure, 0u);
	String tip;
	password->getTooltip (tip, UPoint (5, 5));
	EXPECT_EQ (tip, String (u"******")) << "the tooltip is masked";
	CmObject* offered = nullptr;
	String name;
	ASSERT_TRUE (password->mapPlugValue (UPoint (5, 5), false, offered, name));
	// Whoever asks for the value under the mouse gets a different object, so the clear text cannot
	// be read through it.
	EXPECT_NE (offered, static_cast<CmObject*> (secret.get ())) << "the value under the mouse is a stand-in";
	String offeredText;
	static_cast<UValue*> (offered)->toString (offeredText);
	EXPECT_EQ (offeredText, String (u"******"));
	EXPECT_EQ (name, String (u"******"));
	String clear;
	// Masking lasts only while the display draws or shows a tip. Reading after the tooltip query
	// also shows that it was switched off again.
	password->getText (clear);
	EXPECT_EQ (clear, String (u"s3cret")) << "committing paths read the clear text";

	edit = password;
	click (password);
	run ();
	const auto* record = HeadlessServices::findTextEdit (password);
	ASSERT_NE (record, nullptr);
	EXPECT_TRUE (record->secure);
	key (kEditXKReturn);
	run ();
	// Return passes the text on even when unchanged, so a field filled with the masked text would
	// have overwritten the secret with "******".
	EXPECT_EQ (target->commits, (std::vector<std::string>{"s3cret (return)"})) << "committed unchanged";
}
