// The find controller: its first search text, the history and options kept
// in its settings group, searches in the editor of its buffer, and the find
// window built from the built-in template.
#include "ui/texteditor/utextfindcontroller.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmstring.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucombobox.h"
#include "ui/desktop/udesktop.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/texteditor/utexteditor.h"
#include "ui/texteditor/utexteditorview.h"
#include "values/ustringvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HeadlessServices::findTextEditor;

namespace
{

// The destructor removes this group, so no test starts with the history or options of another.
constexpr const char8* kFindGroup = "Find In Notes (test)";

// Gives each test a wizard of its own and an open window with an editor on a short text. Member
// order matters: scope is built before the other members and destroyed after them, and wizard must
// exist before setCurrent takes its address.
class FindControllerTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	UIWizard* savedWizard = UIWizard::setCurrent (&wizard);
	IPtr<UTextEditorBuffer> buffer = adoptPtr (new UTextEditorBuffer);
	IPtr<uitest::TestWindow> window = adoptPtr (new uitest::TestWindow (URect (100, 100, 500, 400), UWindow::kWindowStyle, u"Notes"));
	UTextEditorView* editor = nullptr;

	FindControllerTest ()
	{
		// Offsets the tests rely on: Kick 0 to 4, snare 6 to 11, kick 13 to 17, room 18 to 22,
		// Snare 24 to 29, kickdrum 38 to 46.
		buffer->setText (u"Kick, snare, kick room, Snare bottom, kickdrum");
		editor = new UTextEditorView (URect (0, 0, 300, 200), buffer.get (), 0);
		window->addView (editor);
		window->addRef ();
		window->open ();
	}
	~FindControllerTest () override
	{
		if (window->hasPlatformWindow ())
			window->doClose ();
		FDefaultPool::instance ().removeGroup (kFindGroup, 0);
		// Runs before the members are destroyed, so the current wizard never points at the dead
		// one.
		UIWizard::setCurrent (savedWizard);
	}

	/** The stored history, or the given entries stored first. */
	std::vector<std::u16string> storedHistory (const std::vector<std::u16string>* store = nullptr)
	{
		FDefaults* group = FDefaultPool::instance ().findGroup (kFindGroup, 0, true);
		auto* list = FCast<CmLinkedList> (group->getObject ("FindHistory", "CmLinkedList"));
		// With a list given, the stored history is replaced first, and the result is read back
		// from the new list. A group without a history gives an empty result.
		if (store)
		{
			list = new CmLinkedList;
			list->ownership = CmContainer::kOwns;
			for (const std::u16string& entry : *store)
				list->append (new CmString (entry.c_str ()));
			group->setObject ("FindHistory", list);
		}
		std::vector<std::u16string> entries;
		for (int32 i = 0; list && i < list->size (); i++)
		{
			String text (*FCast<CmString> (list->at (i)));
			text.toWideString ();
			entries.emplace_back (text.text16 ());
		}
		return entries;
	}
	static std::vector<std::u16string> shownHistory (UTextFindConroller& find)
	{
		auto* history = static_cast<UStringListValue*> (find.findValue ("history"));
		std::vector<std::u16string> entries;
		for (int32 i = 0; i < history->count (); i++)
			entries.emplace_back (history->getStringAt (i));
		return entries;
	}
	static std::u16string searchText (UTextFindConroller& find)
	{
		String text;
		find.getText (UTextFindConroller::kFindText, text);
		text.toWideString ();
		// An empty string may have no 16-bit text; the fallback keeps a null pointer out of the
		// std::u16string.
		return text.text16 () ? text.text16 () : u"";
	}
	std::pair<int32, int32> selection ()
	{
		int32 start = 0, end = 0;
		editor->getSelection (start, end);
		return {start, end};
	}
};

} // namespace

TEST_F (FindControllerTest, TheFirstSearchTextIsAShortSelectionElseTheLatestSearch)
{
	struct Case
	{
		int32 selectionLength;
		bool withHistory;
		const char16* expected;
	};
	// The limit is 50 bytes, exclusive: 24 characters take 48 bytes and pass, 25 take 50 and do
	// not. The third case shows that an overlong selection without a history leaves the field
	// empty.
	const Case cases[] = {{24, true, u"Kick, snare, kick room, "},
	                      {25, true, u"overheads"},
	                      {25, false, u""},
	                      {0, true, u""}}; // an empty selection counts as short
	for (const Case& c : cases)
	{
		std::vector<std::u16string> history;
		if (c.withHistory)
			history = {u"overheads", u"room"};
		// Stores an empty list too, so the case without history does not see the entries of the
		// case before it.
		storedHistory (&history);
		editor->setSelection (0, c.selectionLength);
		// A new controller for each case, since the first search text is chosen in the
		// constructor.
		auto find = adoptPtr (new UTextFindConroller (buffer.get (), kFindGroup));
		EXPECT_EQ (searchText (*find), c.expected) << c.selectionLength << " " << c.withHistory;
	}
}

TEST_F (FindControllerTest, SearchesMoveTheTextToTheFrontOfTheHistory)
{
	std::vector<std::u16string> forty;
	for (int32 i = 0; i < 40; i++)
		forty.push_back (u"take " + std::u16string (1, (char16)(u'A' + i)));
	// Takes the place of "take C", within the 31 entries that are loaded, so the search below has
	// to move an existing entry.
	forty[2] = u"snare";
	storedHistory (&forty);
	auto find = adoptPtr (new UTextFindConroller (buffer.get (), kFindGroup));
	EXPECT_EQ (shownHistory (*find).size (), 31u) << "the stored history is cut when it is shown";

	// Starts at the beginning of the text, which makes the first snare, at 6 to 11, the expected
	// hit.
	editor->setCursorPosition (0);
	find->setTextWithTarget (UTextFindConroller::kFindText, u"snare", true); // the third entry
	EXPECT_EQ (selection (), std::make_pair (6, 11));
	std::vector<std::u16string> shown = shownHistory (*find);
	ASSERT_EQ (shown.size (), 31u);
	EXPECT_EQ (shown[0], u"snare");
	EXPECT_EQ (std::count (shown.begin (), shown.end (), u"snare"), 1);
	// The order was take A, take B, snare; moving the third entry to the front pushes take A to
	// index 1.
	EXPECT_EQ (shown[1], u"take A");

	// Find Next goes on; both options give the options word 3 and find the
	// case-matched whole word only.
	find->findValue ("findNext")->setValueAndNotify (1);
	// Goes on from offset 11 and stops at "Snare", since match case is still off.
	EXPECT_EQ (selection (), std::make_pair (24, 29));
	find->findValue ("matchCase")->setValue (1);
	find->findValue ("matchWholeWord")->setValue (1);
	EXPECT_EQ (find->getSearchOptions (), 3);
	find->setTextWithTarget (UTextFindConroller::kFindText, u"kick", true);
	// Behind the selection at 24 to 29 there is only kickdrum, no whole word. The search therefore
	// goes round to the start, passes Kick for its case and stops at 13.
	EXPECT_EQ (selection (), std::make_pair (13, 17)) << "not Kick, not kickdrum";
	EXPECT_EQ (shownHistory (*find)[0], u"kick");
	// Moving snare left 31 entries; kick is new and makes 32.
	EXPECT_EQ (shownHistory (*find).size (), 32u) << "not cut while searching";

	// Close stores every entry and the options.
	find->findValue ("close")->setValueAndNotify (1);
	std::vector<std::u16string> stored = storedHistory ();
	EXPECT_EQ (stored.size (), 32u);
	EXPECT_EQ (stored[0], u"kick");
	FDefaults* group = FDefaultPool::instance ().findGroup (kFindGroup, 0, false);
	EXPECT_EQ (group->getIntValue ("Match Case"), 1);
	EXPECT_EQ (group->getIntValue ("Match Whole Word"), 1);
	// A second controller on the same group proves that the options are read back: 1 + 2 = 3.
	auto again = adoptPtr (new UTextFindConroller (buffer.get (), kFindGroup));
	EXPECT_EQ (again->getSearchOptions (), 3);
}

TEST_F (FindControllerTest, WithoutAnEditorNothingIsSearchedAndModelCompareAsksForTheBuffer)
{
	// No view was made for this buffer, so the search returns before it reaches the history.
	auto loose = adoptPtr (new UTextEditorBuffer);
	auto find = adoptPtr (new UTextFindConroller (loose.get (), kFindGroup));
	find->setTextWithTarget (UTextFindConroller::kFindText, u"kick", true);
	EXPECT_TRUE (shownHistory (*find).empty ());
	auto none = adoptPtr (new UTextFindConroller (nullptr, kFindGroup));
	none->setTextWithTarget (UTextFindConroller::kFindText, u"kick", true);
	EXPECT_TRUE (shownHistory (*none).empty ());

	auto compare = [] (UTextFindConroller& c, CmObject* model) {
		auto message = adoptPtr (new FMessage ("ModelCompare"));
		// Without a model the message carries no "Model" at all. That equals the null buffer of
		// the second controller, hence the 1 expected for it and the 0 for the first.
		if (model)
			message->setObject ("Model", model, false);
		return c.handleControllerMessage (message.get ());
	};
	EXPECT_EQ (compare (*find, loose.get ()), 1);
	EXPECT_EQ (compare (*find, buffer.get ()), 0);
	EXPECT_EQ (compare (*none, nullptr), 1);
	EXPECT_EQ (compare (*find, nullptr), 0);
}

TEST_F (FindControllerTest, TheFindWindowBindsItsControlsAndEscapeClosesItWithoutStoring)
{
	auto find = adoptPtr (new UTextFindConroller (buffer.get (), kFindGroup));
	UWindow* findWindow = find->openDialog ();
	ASSERT_NE (findWindow, nullptr);
	EXPECT_NE (wizard.getDescription ()->findTemplate ("FindTextDialog"), nullptr) << "the built-in template";
	EXPECT_EQ (findWindow, find->findWindow ());
	EXPECT_EQ (findWindow->getName (), ConstString (u"Find"));
	EXPECT_EQ (findWindow->getWindowType (), UWindow::kFloatingWindow);
	EXPECT_TRUE (findWindow->hasStyle (UWindow::kRememberPos | UWindow::kFocusNavigation));

	// The search field has the focus and is the combo box on the history.
	UView* focus = UDesktop::instance ()->getFocusView ();
	ASSERT_NE (focus, nullptr);
	auto* field = FCast<UComboBox> (focus);
	ASSERT_NE (field, nullptr);
	// The same identity test by which the controller finds its search field.
	EXPECT_EQ (field->getValue (), find->findValue ("findText"));

	// A search in the editor window gives the focus back to the field.
	UDesktop::instance ()->setFocusView (editor);
	find->setTextWithTarget (UTextFindConroller::kFindText, u"room", true);
	EXPECT_EQ (selection (), std::make_pair (18, 22));
	// The focus request is only posted by the search; the ticks let it be delivered.
	scope.platform ().runTicks (2);
	EXPECT_EQ (UDesktop::instance ()->getFocusView (), field);

	// Escape elsewhere is not the find window's; in it, it closes the window
	// and stores nothing.
	find->findValue ("matchCase")->setValue (1);
	UKeyCode escape;
	escape.virtualKey = kVKeyEscape;
	UDesktop::instance ()->setFocusView (editor);
	EXPECT_FALSE (find->onKeyDown (escape));
	UDesktop::instance ()->setFocusView (field);
	UKeyCode shifted = escape;
	// Escape with a modifier is left alone even though the field has the focus.
	shifted.modifiers = kShiftModifier;
	EXPECT_FALSE (find->onKeyDown (shifted));
	EXPECT_TRUE (find->onKeyDown (escape));
	// The close is posted as well and takes effect only when the platform runs.
	scope.platform ().runTicks (2);
	EXPECT_FALSE (findWindow->isOpen ());
	// "room" was searched and match case switched on, so either would show up here if Escape
	// stored anything.
	EXPECT_TRUE (storedHistory ().empty ());
	EXPECT_FALSE (FDefaultPool::instance ().findGroup (kFindGroup, 0, true)->hasValue ("Match Case"));

	// Asked again, the hidden window comes back.
	EXPECT_EQ (find->openDialog (), findWindow);
	EXPECT_TRUE (findWindow->isOpen ());
	findWindow->doClose ();
}
