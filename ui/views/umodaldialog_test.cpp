/*
 * Checks modal dialogs, standard dialogs and the align view on a headless platform, without a real
 * window system. Most tests walk a table of cases, and each that builds a dialog first creates a
 * DialogScope, which has to outlive everything built under it. Dialogs are either built and
 * inspected, opened and fed keys or messages directly, or run modally with keys queued beforehand.
 * Closing an opened dialog gives up one reference, so a test that opens one holds a second through
 * sharePtr or addRef, while a dialog that stays unopened needs only adoptPtr.
 */
#include "ui/views/umodaldialog.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controls/utextbutton.h"
#include "ui/controls/utextedit.h"
#include "ui/translation/utranslator.h"
#include "values/uintvalue.h"
#include "ui/views/ualignview.h"
#include "ui/views/urowcolumn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/** A controller that records the messages it hears, answers "modal apply"
 * as told and can bind the standard buttons' values. */
class DialogTestController : public FController
{
public:
	std::vector<std::string> heard;
	// Returned for "modal apply": -1 refuses and keeps the dialog open, 0 lets the press confirm
	// and close it.
	int32 applyAnswer = 0;
	bool skipButtons = false;
	IPtr<UValue> ok;
	std::vector<UKeyCode> keysOnBegin; ///< typed into the dialog once its modal loop begins
	UModalDialog* dialog = nullptr;

	// Answers while a dialog is being built as well as when a button is pressed. Returning 1 says
	// the message was handled and its attribute filled in; the 0 at the end leaves every other
	// message to the dialog's own default.
	int32 handleControllerMessage (FMessage* message) override
	{
		heard.emplace_back (message->getId ());
		if (message->hasId ("modal apply"))
			return applyAnswer;
		if (message->hasId ("EnquireActionButtonName"))
		{
			// This text replaces the standard "OK" title, so the layout test finds an action
			// button named "Record".
			message->setText ("ActionButtonName", u"Record");
			return 1;
		}
		return 0;
	}
	UValue* findValue (const char8* name) override { return std::string (name) == "ok" ? ok.get () : nullptr; }
	// False for every other condition name, and for this one too until skipButtons is set. A
	// dialog built with the flag set gets no standard button row.
	bool testCondition (const char8* name) override
	{
		return skipButtons && std::string (name) == "skipAddStandardButtons";
	}
};

// The control's shortcut as a one-character string, such as u"s", or the empty string when it has
// none, so a table can state "no shortcut" as a plain value. A key with any modifier set other
// than exactly Command fails the calling test.
std::u16string shortcutOf (UControl* control)
{
	UKeyCode key;
	if (!control->getKeyCode (key))
		return u"";
	EXPECT_EQ (key.modifiers, kCommandModifier);
	return std::u16string (1, key.character);
}

// The base scope is set up before the controller member and torn down after it, so the controller
// exists only while the headless platform does.
struct DialogScope : uitest::HeadlessScope
{
	UController controller {1};
};

} // namespace

TEST (ModalDialog, ShortcutsComeFromTheFirstFreeLetterOfEachTitle)
{
	DialogScope scope;
	// Titles are served in the order they are added, without regard to case. In the second row
	// "OK" takes o and "Cancel" c, so "Options" falls through to p. In the third, "1 2" has no
	// letter and gets no key, and "SAS" finds s taken by "Save" and gets a. "Go" and "go" count as
	// the same letters, so the second one gets o.
	struct Case
	{
		std::vector<const char16*> titles;
		std::vector<std::u16string> keys;
	} cases[] = {
	    {{u"Save", u"Set"}, {u"s", u"e"}},
	    {{u"OK", u"Cancel", u"Options"}, {u"o", u"c", u"p"}},
	    {{u"1 2", u"Save", u"SAS"}, {u"", u"s", u"a"}},
	    {{u"Go", u"go"}, {u"g", u"o"}},
	};
	for (const Case& c : cases)
	{
		auto dialog = adoptPtr (new UModalDialog (URect (0, 0, 300, 200), 0, u"Keys"));
		std::vector<UTextButton*> buttons;
		for (size_t i = 0; i < c.titles.size (); i++)
		{
			// Buttons are 80 wide and start 90 apart: the first spans 10 to 90, the second 100 to
			// 180. The add order, not the place, is what the expected keys depend on.
			auto* button = new UTextButton (URect (10 + 90 * (int32)i, 10, 90 + 90 * (int32)i, 30), nullptr,
			                                c.titles[i], 0);
			dialog->addView (button);
			buttons.push_back (button);
		}
		dialog->assignShortcuts ();
		for (size_t i = 0; i < buttons.size (); i++)
			EXPECT_EQ (shortcutOf (buttons[i]), c.keys[i]) << "button " << i;
	}

	// Japanese titles take their keys from the untranslated text.
	UTranslator translator;
	// The instance is shared by the whole process and now points at a local object, so the former
	// one must be put back before this test returns. The checks in between are EXPECT and not
	// ASSERT, because an ASSERT that fails returns at once and would skip the restoring call.
	UTranslator* saved = UTranslator::setInstance (&translator);
	translator.setLanguage ("jp", nullptr);
	translator.addTranslation (u"Save", "jp", u"Hozon");
	auto dialog = adoptPtr (new UModalDialog (URect (0, 0, 300, 200), 0, u"Keys"));
	auto* button = new UTextButton (URect (10, 10, 90, 30), nullptr, translator.translate (u"Save"), 0);
	dialog->addView (button);
	dialog->assignShortcuts ();
	EXPECT_EQ (shortcutOf (button), u"s");
	// The button still shows "Hozon"; only the language changes. The second call therefore has to
	// replace the key s, taken from "Save", with h from the title shown.
	translator.setLanguage ("de", nullptr);
	dialog->assignShortcuts ();
	EXPECT_EQ (shortcutOf (button), u"h") << "other languages use the title shown";
	UTranslator::setInstance (saved);
}

TEST (ModalDialog, DefaultControlIsTheMarkedElseTheLowestThenRightmost)
{
	DialogScope scope;
	// Two buttons share the lowest top edge, 150, so the horizontal place decides between them:
	// 100 beats 10 and "Low right" wins. "High" at 10 would lose on position and can become the
	// default only through its mark.
	auto build = [] (bool mark) {
		auto dialog = adoptPtr (new UModalDialog (URect (0, 0, 300, 200), 0, u"Default"));
		dialog->addView (new UTextButton (URect (10, 150, 90, 170), nullptr, u"Low left", 0));
		dialog->addView (new UTextButton (URect (100, 150, 180, 170), nullptr, u"Low right", 0));
		auto* high = new UTextButton (URect (200, 10, 290, 30), nullptr, u"High", 0);
		dialog->addView (high);
		// On a control this sets the mark that isDefaultControl reads. The dialog's method of the
		// same name is different: it makes a control the current default and gives it the look
		// that isDefault reports.
		if (mark)
			high->setDefaultControl (true);
		return dialog;
	};
	auto plain = build (false);
	plain->addRef (); // the reference that closing gives up
	ASSERT_TRUE (plain->open ());
	ASSERT_NE (plain->getDefaultControl (), nullptr);
	EXPECT_EQ (plain->getDefaultControl ()->getName (), String (u"Low right"));
	EXPECT_TRUE (plain->getDefaultControl ()->isDefault ());
	EXPECT_EQ (plain->getInitialFocusView (), plain->getDefaultControl ()) << "the default control takes the focus";
	plain->doClose ();

	auto marked = build (true);
	marked->addRef ();
	ASSERT_TRUE (marked->open ());
	EXPECT_EQ (marked->getDefaultControl ()->getName (), String (u"High"));
	EXPECT_FALSE (marked->getDefaultControl ()->isDefaultControl ()) << "the mark is used up";
	marked->doClose ();

	// Replacing the default moves the look and the reference.
	auto dialog = build (false);
	// Children are indexed in the order they were added, so 0 is "Low left" and 1 is "Low right".
	// This dialog is never opened, so no automatic choice or focus change interferes with the
	// calls below.
	auto* first = static_cast<UControl*> (dialog->getChildAt (0));
	auto* second = static_cast<UControl*> (dialog->getChildAt (1));
	dialog->setDefaultControl (first);
	dialog->setDefaultControl (second);
	EXPECT_FALSE (first->isDefault ());
	EXPECT_TRUE (second->isDefault ());

	// Focus moves the look to a focused button and back to the default.
	auto focus = [&] (const char8* id, UView* view) {
		// Hands the dialog the focus message directly, with the view it concerns under "View", and
		// expects 1 for handled. No real focus moves.
		auto message = adoptPtr (new FMessage (id));
		message->setObject ("View", view, false);
		EXPECT_EQ (dialog->handleMessage (message.get ()), 1);
	};
	// The look moves to the focused button although the dialog's default control is still the
	// second one.
	focus ("OnViewTakeFocus", first);
	EXPECT_TRUE (first->isDefault ());
	EXPECT_FALSE (second->isDefault ());
	focus ("OnViewLooseFocus", first);
	EXPECT_FALSE (first->isDefault ());
	// The dialog itself is no button that could be the default, so focusing it gives the look back
	// to the default control.
	focus ("OnViewTakeFocus", dialog.get ());
	EXPECT_TRUE (second->isDefault ());
}

// A dialog the user types in opens on its first text field, and its fields
// then pass Return on to the default button; every other dialog keeps the
// focus on its default button, and an initial focus view a dialog chose
// stays.
TEST (ModalDialog, TheFirstTextFieldTakesTheFirstFocusElseTheDefaultButton)
{
	DialogScope scope;
	enum Field
	{
		kNone,
		kPlain,
		kHidden,      // on a hidden page
		kDoubleClick, // takes no focus from a click, nor first
		kExcluded,    // left out of the focus searches
		kChosen,      // the dialog set its own first focus (the button)
	};
	// onField says whether opening should focus the text field. Only a visible, focusable field in
	// a dialog without a focus view of its own qualifies, which is one row of the six.
	struct Case
	{
		Field field;
		bool onField;
	} cases[] = {
	    {kNone, false}, {kPlain, true}, {kHidden, false}, {kDoubleClick, false}, {kExcluded, false}, {kChosen, false},
	};
	for (const Case& c : cases)
	{
		auto dialog = sharePtr (new UModalDialog (URect (0, 0, 300, 200), 0, u"Name"));
		// The field lies inside a page and not directly in the dialog, so opening has to search
		// nested views to find it.
		auto* page = new UView (URect (0, 0, 300, 100), u"Page");
		dialog->addView (page);
		page->addView (new UTextButton (URect (10, 10, 90, 30), nullptr, u"Browse", 0));
		UTextEdit* field = nullptr;
		if (c.field != kNone)
		{
			field = new UTextEdit (URect (10, 40, 290, 60), c.field == kDoubleClick ? 0x800 : 0, u"Take 1", nullptr);
			page->addView (field);
		}
		// Closing the page hides the field together with it, so the search must pass over it even
		// though the field itself was not changed.
		if (c.field == kHidden)
			page->close ();
		if (c.field == kExcluded)
			field->setFocusExcluded (1, true);
		// Placed lower than "Browse" (150 against 10), so this button is chosen as the default in
		// every row, whatever takes the focus.
		auto* ok = new UTextButton (URect (200, 150, 290, 170), nullptr, u"OK", 0);
		dialog->addView (ok);
		if (c.field == kChosen)
			dialog->setInitialFocusView (ok);
		ASSERT_TRUE (dialog->open ()) << c.field;
		EXPECT_EQ (dialog->getDefaultControl (), ok) << c.field;
		EXPECT_EQ (dialog->getInitialFocusView (), c.onField ? static_cast<UView*> (field) : ok) << c.field;
		// The style is set by opening, and only when the field got the focus. In the kChosen row a
		// usable field exists, yet the style stays off because the focus was already decided.
		EXPECT_EQ (dialog->hasStyle (UWindow::kDialogTakesReturn), c.onField) << c.field;
		dialog->doClose ();
	}
}

TEST (ModalDialog, ReturnEscapeAndShortcutKeys)
{
	DialogScope scope;
	// "Keep" is the default by position, so Return and Enter press it even with shift held.
	// "Remove" owns Command-r, and the same letter without Command presses nothing. Command-w
	// closes although no button has that key.
	struct Case
	{
		UKeyCode key;
		bool closes;
		const char* pressed; // the button whose value jumps to its maximum, or ""
	} cases[] = {
	    {UKeyCode (0, kVKeyReturn), false, "Keep"},
	    {UKeyCode (0, kVKeyEnter, kShiftModifier), false, "Keep"},
	    {UKeyCode (0, kVKeyEscape), true, ""},
	    {UKeyCode (0, kVKeyEscape, kShiftModifier), true, ""},
	    {UKeyCode (u'.', 0, kCommandModifier), true, ""},
	    {UKeyCode (u'w', 0, kCommandModifier), true, ""},
	    {UKeyCode (u'r', 0, kCommandModifier), false, "Remove"},
	    {UKeyCode (u'r', 0, 0), false, ""},
	};
	for (const Case& c : cases)
	{
		auto dialog = sharePtr (new UModalDialog (URect (0, 0, 300, 200), 0, u"Keys"));
		auto* remove = new UTextButton (URect (10, 150, 90, 170), nullptr, u"Remove", 0);
		auto* keep = new UTextButton (URect (100, 150, 180, 170), nullptr, u"Keep", 0);
		dialog->addView (remove);
		dialog->addView (keep);
		std::vector<std::string> notified;
		// Stands in for the receiver of both buttons and notes which one reported, told apart by
		// the tags 1 and 2 given to setTarget below. The value is checked inside the call because
		// a press is over, and the value back at its minimum, by the time onKeyDown returns.
		struct Target : CmObject
		{
			std::vector<std::string>* log;
			void updateFrom (CmObject* sender, int32) override
			{
				auto* value = static_cast<UValue*> (sender);
				log->push_back (value->getTag () == 1 ? "Remove" : "Keep");
				EXPECT_EQ (value->getValue (), value->getMax ()) << "pressed at its maximum";
			}
		};
		auto target = adoptPtr (new Target);
		target->log = &notified;
		remove->setTarget (target.get (), 1);
		keep->setTarget (target.get (), 2);
		ASSERT_TRUE (dialog->open ());
		// The answer matters only for rows that press a button; for the closing keys and the plain
		// letter either answer passes.
		EXPECT_TRUE (dialog->onKeyDown (c.key) || !*c.pressed);
		EXPECT_EQ (dialog->isOpen (), !c.closes) << (int)c.key.virtualKey << " " << (char)c.key.character;
		if (*c.pressed)
		{
			// Exactly one entry: reaching the maximum notifies the target, while the return to the
			// minimum must not notify it again.
			ASSERT_EQ (notified.size (), 1u) << c.pressed;
			EXPECT_EQ (notified[0], c.pressed);
		}
		else
			EXPECT_TRUE (notified.empty ()) << (char)c.key.character;
		EXPECT_EQ (remove->getIntValue (), remove->getMin ()) << "a shortcut press ends at the minimum";
		// The closing keys have already closed their dialog and used up the reference, so only a
		// dialog still open is closed here.
		if (dialog->isOpen ())
			dialog->doClose ();
	}

	// Return without a default control's value still counts as handled.
	auto empty = adoptPtr (new UModalDialog (URect (0, 0, 100, 100), 0, u"Empty"));
	auto* only = new UTextButton (URect (10, 10, 90, 30), nullptr, u"Only", 0);
	empty->addView (only);
	empty->setDefaultControl (only);
	EXPECT_TRUE (empty->onKeyDown (UKeyCode (0, kVKeyReturn)));
}

TEST (StandardDialog, ButtonRowBelowTheContentAndSizeLimits)
{
	DialogScope scope;
	auto content = new UView (URect (0, 0, 200, 100), u"Settings");
	auto controller = adoptPtr (new DialogTestController);
	auto dialog = sharePtr (new UStandardDialog (content, 0, true, nullptr, nullptr, static_cast<IController*> (controller.get ())));
	EXPECT_EQ (dialog->getName (), String (u"Settings")) << "the content's name is the title";
	UScheme* scheme = dialog->getScheme ();
	// Margin and gaps are read from the dialog's own scheme, so the checks hold for whatever sizes
	// it sets.
	int32 m = scheme->getSize (19);
	EXPECT_EQ (content->getFrame ().left, m);
	EXPECT_EQ (content->getFrame ().top, m);

	// The row: Cancel, then the action button (its title from the controller).
	UAlignView* align = nullptr;
	// The buttons sit two levels down: the dialog holds the align view, that holds the row, and
	// the row holds the buttons.
	for (int32 i = 0; i < dialog->countChildren (); i++)
		if (dialog->getChildAt (i)->isTypeOf ("UAlignView", true))
			align = static_cast<UAlignView*> (dialog->getChildAt (i));
	ASSERT_NE (align, nullptr);
	UView* row = align->getChildAt (0);
	ASSERT_EQ (row->countChildren (), 2);
	UView* cancel = row->getChildAt (0);
	UView* action = row->getChildAt (1);
	EXPECT_EQ (cancel->getName (), String (u"Cancel"));
	EXPECT_EQ (action->getName (), String (u"Record"));
	EXPECT_EQ (dialog->getDefaultControl (), action);
	EXPECT_LT (cancel->getFrame ().right, action->getFrame ().left);
	// A child's frame is relative to its parent, so the row's right edge is compared with the
	// align view's width and not with its right edge.
	EXPECT_EQ (row->getFrame ().right, align->getWidth ()) << "aligned to the right";
	// The same gap stands above and below the row. With a margin of 10 and a gap of 8, the 100
	// high content ends at 110, the row starts at 118, and the dialog ends 8 below the row.
	EXPECT_EQ (align->getFrame ().top, content->getFrame ().bottom + scheme->getSize (21));
	EXPECT_EQ (dialog->getHeight (), align->getFrame ().bottom + scheme->getSize (21));

	// The rectangle carries limits, not a place: left and top are the smallest width and height,
	// right and bottom the largest. INT32_MAX leaves growth unlimited.
	URect limits;
	dialog->getSizeLimits (limits);
	EXPECT_EQ (limits.left, dialog->getFrame ().getWidth ());
	EXPECT_EQ (limits.top, dialog->getFrame ().getHeight ());
	EXPECT_EQ (limits.right, INT32_MAX);
	EXPECT_EQ (limits.bottom, INT32_MAX);
	EXPECT_EQ (std::string (dialog->getDefaultsName ().text8 ()), "UView");

	// Attached, the default button leads its row's list (its place stays).
	URect actionFrame = action->getFrame ();
	// Opening attaches the dialog, which moves the default button from index 1 to index 0 in the
	// row's list. The frame copied before shows that only the list order changes, not the layout.
	ASSERT_TRUE (dialog->open ());
	EXPECT_EQ (row->getChildAt (0), action);
	EXPECT_TRUE (action->getFrame ().equals (actionFrame));
	dialog->doClose ();

	// Without cancel one button; with "skipAddStandardButtons" none.
	auto single = adoptPtr (new UStandardDialog (new UView (URect (0, 0, 200, 100)), 0, false, u"One", nullptr, nullptr));
	int32 buttons = 0;
	for (int32 i = 0; i < single->countChildren (); i++)
		if (single->getChildAt (i)->isTypeOf ("UAlignView", true))
			buttons = single->getChildAt (i)->getChildAt (0)->countChildren ();
	EXPECT_EQ (buttons, 1);
	// The condition is asked while a dialog is built, so this affects only the one constructed
	// next. With no row added, the content is the single child and there is no button to become
	// the default.
	controller->skipButtons = true;
	auto bare = adoptPtr (new UStandardDialog (new UView (URect (0, 0, 200, 100)), 0, true, u"Bare", nullptr,
	                                           static_cast<IController*> (controller.get ())));
	EXPECT_EQ (bare->countChildren (), 1);
	EXPECT_EQ (bare->getDefaultControl (), nullptr);
}

// A dialog's Help button stands only where there is help to show: a help
// identifier given and the help system holding its map. A program that
// ships no help shows none (its click could only say the manual is
// missing), in the standard row and in a dialog of buttons of its own.
TEST (StandardDialog, AHelpButtonOnlyWhereHelpExists)
{
	// opener installs a handler for help topics, mapped is what helpExists answers, and ownButtons
	// makes the controller decline the standard row. A help button is expected only when the first
	// two hold and an identifier is given; ownButtons must make no difference.
	struct Case
	{
		const char* what;
		bool opener, mapped, ownButtons;
		const char8* help;
		int32 helpButtons;
	};
	const Case cases[] = {
	    {"help with its map", true, true, false, "set timecode at cursor", 1},
	    {"own buttons, help with its map", true, true, true, "set timecode at cursor", 1},
	    {"a help system without its map", true, false, false, "set timecode at cursor", 0},
	    {"own buttons, no map", true, false, true, "set timecode at cursor", 0},
	    {"no help system", false, false, false, "set timecode at cursor", 0},
	    {"no identifier", true, true, false, nullptr, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		// Created anew for each case, since the row without a help system needs the topic handler
		// unset after earlier rows have installed it.
		DialogScope scope;
		if (c.opener)
			uiServices ().openHelpTopic = [] (const char8*) {};
		// Captured by value, so the stored function does not depend on the loop's case.
		const bool mapped = c.mapped;
		uiServices ().helpExists = [mapped] { return mapped; };
		auto controller = adoptPtr (new DialogTestController);
		controller->skipButtons = c.ownButtons;
		auto dialog = adoptPtr (new UStandardDialog (new UView (URect (0, 0, 200, 100)), 0, true, u"Timecode", c.help,
		                                             static_cast<IController*> (controller.get ())));
		// Only direct children are counted: the help button belongs to the dialog itself and not
		// to the button row. Each match adds 1.
		int32 helpButtons = 0;
		for (int32 i = 0; i < dialog->countChildren (); i++)
			helpButtons += dialog->getChildAt (i)->isTypeOf ("UHelpButton", true);
		EXPECT_EQ (helpButtons, c.helpButtons);
	}
}

TEST (StandardDialog, ButtonsConfirmRefuseAndCancel)
{
	DialogScope scope;
	auto controller = adoptPtr (new DialogTestController);
	auto make = [&] {
		return sharePtr (new UStandardDialog (new UView (URect (0, 0, 200, 100)), 0, true, u"Run", nullptr,
		                                      static_cast<IController*> (controller.get ())));
	};
	auto dialog = make ();
	ASSERT_TRUE (dialog->open ());
	// A controller that refuses keeps it open and unconfirmed.
	controller->applyAnswer = -1;
	// The press reaches updateFrom with tag 1, which asks the controller first. A refusal must
	// leave both the window and the cancelled flag as they were, so the same dialog can be
	// confirmed by the next press.
	dialog->getDefaultControl ()->press ();
	EXPECT_TRUE (dialog->isOpen ());
	EXPECT_TRUE (dialog->isCancelled ());
	controller->applyAnswer = 0;
	dialog->getDefaultControl ()->press ();
	EXPECT_FALSE (dialog->isOpen ());
	EXPECT_FALSE (dialog->isCancelled ());

	dialog = make ();
	ASSERT_TRUE (dialog->open ());
	ASSERT_TRUE (dialog->onKeyDown (UKeyCode (u'c', 0, kCommandModifier))) << "Cancel's shortcut";
	EXPECT_FALSE (dialog->isOpen ());
	EXPECT_TRUE (dialog->isCancelled ());

	// Messages set the flag either way.
	auto ok = adoptPtr (new FMessage ("modal ok"));
	// The dialog is closed by now but still held by the pointer, so the messages can be seen to
	// change only the flag: first to confirmed, then back to cancelled.
	EXPECT_EQ (dialog->handleMessage (ok.get ()), 1);
	EXPECT_FALSE (dialog->isCancelled ());
	auto cancel = adoptPtr (new FMessage ("modal cancel"));
	EXPECT_EQ (dialog->handleMessage (cancel.get ()), 1);
	EXPECT_TRUE (dialog->isCancelled ());
}

TEST (StandardDialog, RunsModallyAndAnswersItsResult)
{
	DialogScope scope;
	// Queues a press and its release 5 later. It has to be called before the dialog is run,
	// because the run does not return until the dialog closes; the delay lets the modal loop start
	// before the key arrives.
	auto type = [&] (uint32 keysym, uint32 state, int32 delay) {
		HeadlessKeyEvent key;
		key.keysym = keysym;
		key.state = state;
		scope.platform ().postKey (key, true, delay);
		scope.platform ().postKey (key, false, delay + 5);
	};
	// State 1 is shift and 4 is Ctrl, which acts as Command. In the last row Escape closes the
	// dialog unconfirmed, yet the answer is true, so a caller that passes no cancel button cannot
	// tell how it was closed.
	struct Case
	{
		uint32 keysym;
		uint32 state;
		bool hasCancel;
		bool result;
	} cases[] = {
	    {0xFF0D, 0, true, true},   // Return confirms
	    {0xFF1B, 0, true, false},  // Escape cancels
	    {0xFF1B, 1, true, false},  // with shift too
	    {'.', 4, true, false},     // Command-period
	    {0xFF1B, 0, false, true},  // without a cancel button the answer is always yes
	};
	for (const Case& c : cases)
	{
		type (c.keysym, c.state, 50);
		bool result = runStandardDialog (new UView (URect (0, 0, 200, 100)), 0, c.hasCancel, u"Run", nullptr);
		EXPECT_EQ (result, c.result) << std::hex << c.keysym;
	}
}

TEST (StandardDialog, TemplateDialogsBuildThroughTheSkinBuilder)
{
	DialogScope scope;
	// Has to come before the builder is installed below, as it covers the case where there is
	// none.
	EXPECT_FALSE (runTemplateDialog ("Settings", nullptr, 0, nullptr)) << "no skin builder";

	std::string asked;
	UTemplateDialogOptions given;
	// Records the name asked for, so a false result can be told from a builder that was never
	// called. The captured options are read at each call, which lets the loop below change them
	// between runs without installing the function again.
	uiServices ().buildTemplateView = [&] (const char8* name, FUnknown*, FUnknown*, UTemplateDialogOptions& options) -> UView* {
		asked = name;
		if (asked != "Settings")
			return nullptr;
		options = given;
		return new UView (URect (0, 0, 240, 120), u"From template");
	};
	EXPECT_FALSE (runTemplateDialog ("Missing", nullptr, 0, nullptr));
	EXPECT_EQ (asked, "Missing");

	struct Case
	{
		uint32 buttons;
		uint32 keysym;
		bool result;
	} cases[] = {
	    {UTemplateDialogOptions::kOk, 0xFF1B, true}, // ok only: true whatever closed it
	    {UTemplateDialogOptions::kOk | UTemplateDialogOptions::kCancel, 0xFF1B, false},
	    {UTemplateDialogOptions::kOk | UTemplateDialogOptions::kCancel, 0xFF0D, true},
	    // Cancel is the default: Return cancels.
	    {UTemplateDialogOptions::kOk | UTemplateDialogOptions::kCancel | UTemplateDialogOptions::kCancelIsDefault,
	     0xFF0D, false},
	};
	for (const Case& c : cases)
	{
		given.buttons = c.buttons;
		// Any value other than zero makes these limits count as given; the result expected from
		// each run stays the same with them.
		given.sizeLimits = URect (300, 0, 0, 0);
		HeadlessKeyEvent key;
		key.keysym = c.keysym;
		scope.platform ().postKey (key, true, 50);
		scope.platform ().postKey (key, false, 55);
		EXPECT_EQ (runTemplateDialog ("Settings", nullptr, 0, nullptr), c.result) << c.buttons << " " << c.keysym;
	}
}

// The align view places its first subview by its bits after an add, a
// resize of its own and a frame set through it.
TEST (AlignView, PlacesItsFirstSubview)
{
	// The view is 100 by 50. Right: a child 40 wide starts at 100 - 40 = 60 and keeps its top.
	// Centred: (100 - 40) / 2 = 30 and (50 - 20) / 2 = 15. A child 140 wide would centre at -20:
	// the left limit holds it at 0, the right limit puts its right edge at 100 and so its left at
	// -40. The last child fits, so its limit changes nothing and it is centred at 20.
	struct Case
	{
		int32 alignment;
		URect child;
		URect expected;
	} cases[] = {
	    {UAlignView::kRight, URect (5, 5, 45, 25), URect (60, 5, 100, 25)},
	    {UAlignView::kHCenter | UAlignView::kVCenter, URect (0, 0, 40, 20), URect (30, 15, 70, 35)},
	    {UAlignView::kBottom, URect (5, 5, 45, 25), URect (5, 30, 45, 50)},
	    {UAlignView::kHCenterLimitLeft, URect (0, 0, 140, 20), URect (0, 0, 140, 20)},
	    {UAlignView::kHCenterLimitRight, URect (0, 0, 140, 20), URect (-40, 0, 100, 20)},
	    {UAlignView::kVCenterLimitBottom, URect (0, 0, 20, 10), URect (0, 20, 20, 30)},
	};
	for (const Case& c : cases)
	{
		auto align = adoptPtr (new UAlignView (URect (0, 0, 100, 50), c.alignment));
		auto* child = new UView (c.child);
		align->addView (child);
		EXPECT_TRUE (child->getFrame ().equals (c.expected)) << c.alignment;
	}
	auto align = adoptPtr (new UAlignView (URect (0, 0, 100, 50), UAlignView::kRight | UAlignView::kHideClipped));
	auto* child = new UView (URect (0, 0, 40, 20));
	align->addView (child);
	// The width doubles, so the child moves to 200 - 40 = 160 without being touched itself.
	align->setFrame (URect (0, 0, 200, 50), false);
	EXPECT_EQ (child->getFrame ().left, 160) << "a resize aligns again";
	// The requested left of 0 is overruled by the alignment: 200 - 250 = -50. The child now
	// reaches past the left edge, which is what kHideClipped reacts to.
	align->setChildFrame (child, URect (0, 0, 250, 20), false);
	EXPECT_EQ (child->getFrame ().left, -50);
	EXPECT_FALSE (child->isShown ()) << "hidden while clipped";
	EXPECT_TRUE (align->hasFlag (UView::kSizeBarrier));
}
