/*
 * Drives the string lists and the list box in a headless window with posted mouse and key events,
 * and checks their strings, rows and values. Events are only queued when posted; nothing is
 * handled until run advances the platform's time, so a test posts, runs and then checks. The
 * fixture builds a fresh window for each test and closes it afterwards.
 */
#include "ui/controls/ustringlist.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/umatrixclient.h"
#include "ui/controls/utextedit.h"
#include "ui/dnd/idatasource.h"
#include "ui/dnd/uclipboard.h"
#include "ui/menus/umenu.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

struct StringListTest : ::testing::Test
{
	// Declared first, so it is constructed before the controller and the window and destroyed
	// after them.
	uitest::HeadlessScope scope;
	UController controller{0};
	IPtr<uitest::TestWindow> window;
	// Time of the last event posted since run was last called; each post moves it on, which keeps
	// events in order.
	int32 clock = 0;

	void SetUp () override
	{
		UpdateHandler::instance ();
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 400), 0, u"Lists"));
		window->open ();
	}
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
	}
	UStringList* makeList (int32 flags, std::initializer_list<const char16*> texts)
	{
		auto* list = new UStringList (URect (0, 0, 200, 200), UMatrixView::kSelect, flags, nullptr);
		for (const char16* t : texts)
			list->addString (t);
		window->addView (list);
		return list;
	}
	void clickRow (UMatrixView* matrix, int32 row)
	{
		// Aims 3 below the top of the row: with a row height of 14, row 2 is hit at y = 31. The
		// point is local to the matrix's client and has to be converted to screen coordinates for
		// the event.
		UPoint p (20, row * matrix->getRowHeight () + 3);
		matrix->getClient ()->localToScreen (p);
		HeadlessEvent e;
		e.where = Point (p.x, p.y);
		for (auto kind : {HeadlessEvent::kMouseMove, HeadlessEvent::kMouseDown, HeadlessEvent::kMouseUp})
		{
			e.kind = kind;
			scope.platform ().postEvent (e, clock += 20);
		}
	}
	void run ()
	{
		// Goes 400 past the last event so that all of them are due: one click posts at 20, 40 and
		// 60, and time advances by 460. The clock then restarts at 0 for the next batch.
		scope.platform ().advance (clock + 400);
		clock = 0;
	}
};

} // namespace

TEST_F (StringListTest, TheValueFollowsTheSelectedRow)
{
	UStringList* list = makeList (0, {u"kick", u"snare", u"hat", u"tom"});
	EXPECT_EQ (list->getValue (), -1);
	EXPECT_EQ (list->getFirstSelectedRow (), -1);
	list->select (2);
	EXPECT_EQ (list->getValue (), 2);
	list->deselect (0);
	EXPECT_EQ (list->getValue (), -1) << "any deselection";
	list->select (1);
	list->removeAt (3);
	EXPECT_EQ (list->getValue (), 1) << "another row went";
	// Row 1 is the selected one, so the value falls to -1. "kick" and "hat" remain, which is why
	// "hat" is now at index 1.
	list->removeAt (1);
	EXPECT_EQ (list->getValue (), -1) << "the selected row went";
	EXPECT_EQ (list->countStrings (), 2);
	EXPECT_EQ (list->getRowCount (), 2);
	EXPECT_TRUE (list->getString (5).isEmpty ());
	EXPECT_EQ (list->getString (1), String (u"hat"));
	// "clap" sorts before "kick" and lands at index 0; three strings make the maximum 2.
	list->addSorted (u"clap");
	EXPECT_EQ (list->getString (0), String (u"clap"));
	EXPECT_EQ (list->getValueObject ()->getMax (), 2);
}

TEST_F (StringListTest, AnEditWritesTheRowThatWasEdited)
{
	UStringList* list = makeList (UStringList::kEditOnClick, {u"kick", u"snare", u"hat", u"tom"});
	list->getClient ()->takeFocus ();
	// With the click flag alone, a single click is enough to open the editor. Row 1 becomes the
	// tag of the editor's value.
	clickRow (list, 1);
	run ();
	auto* edit = FCast<UTextEdit> (list->getCellEditor ());
	ASSERT_NE (edit, nullptr);
	ASSERT_TRUE (edit->isEditing ());
	// The selection moves on while the editor is open.
	list->getValueObject ()->setValue (3);
	for (char16 c : std::u16string (u"rim"))
	{
		HeadlessKeyEvent k;
		k.keysym = c;
		scope.platform ().postKey (k, true, clock += 5);
		scope.platform ().postKey (k, false, clock += 5);
	}
	HeadlessKeyEvent enter;
	enter.keysym = 0xFF0D;
	scope.platform ().postKey (enter, true, clock += 5);
	scope.platform ().postKey (enter, false, clock += 5);
	run ();
	EXPECT_EQ (list->getString (1), String (u"rim")) << "the edited row";
	EXPECT_EQ (list->getString (3), String (u"tom"));
	EXPECT_EQ (list->getCellEditor (), nullptr);
}

TEST_F (StringListTest, ContextMenuCopiesTheStringsWhenAsked)
{
	UStringList* plain = makeList (0, {u"a", u"b"});
	auto menu = IPtr<UMenu>::adopt (new UMenu);
	auto message = adoptPtr (new FMessage ("ContextMenu"));
	message->setObject ("Menu", menu.get (), false);
	// The same message and menu serve both lists, so the count of 0 here shows that the item
	// counted later comes from the second list.
	plain->handleMessage (message.get ());
	EXPECT_EQ (menu->countItems (), 0) << "without the flag";

	UStringList* copying = makeList (UStringList::kCopyToClipboard, {u"a", u"b"});
	EXPECT_EQ (copying->handleMessage (message.get ()), 2);
	EXPECT_EQ (menu->countItems (), 1);
	// Enabling depends on the list answering 1 to MenuCanSelect for its own tag.
	EXPECT_TRUE (menu->getItem (0)->updateEnabled ()) << "the copy item can be chosen";
	auto select = adoptPtr (new FMessage ("MenuSelect"));
	select->setInt ("Tag", UStringList::kCopyTag);
	EXPECT_EQ (copying->handleMessage (select.get ()), 1);
	auto data = IPtr<IDataPackage>::adopt (UClipboard::getData ());
	ASSERT_TRUE (data);
	String text;
	ASSERT_TRUE (data->getText (text));
	EXPECT_EQ (text, String (u"a\nb\n"));
}

TEST_F (StringListTest, ListBoxesShowTheValueSteps)
{
	// Eight steps from 1 to 8 give eight rows, and row and value differ by the minimum: clicking
	// row 2 yields 3, and value 6 selects row 5.
	auto value = IPtr<UIntValue>::adopt (new UIntValue (1, 8));
	value->setValue (1);
	auto* box = new UListBox (URect (220, 0, 320, 200), uint32 (UMatrixView::kSelect), nullptr, value.get ());
	window->addView (box);
	EXPECT_EQ (box->getMatrix ()->getRowCount (), 8);
	clickRow (box->getMatrix (), 2);
	run ();
	EXPECT_EQ (value->getValue (), 3);
	value->setValue (6);
	// The box hears of the change through the update handler, so pending updates are delivered
	// before the selection is checked.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_TRUE (box->getMatrix ()->isSelected (5)) << "the list follows its value";

	auto* named = new UStringListWithTranslation (URect (0, 210, 200, 300), 0, nullptr);
	window->addView (named);
	// Added in reverse order, so that the row index and the key's position differ: "Apple" is row
	// 0 but has the second key.
	named->addEntry (u"Zebra", false, u"z");
	named->addEntry (u"Apple", false, u"a");
	EXPECT_EQ (*named->getEntry (0, true), String (u"Apple"));
	EXPECT_EQ (*named->getEntry (0, false), String (u"a"));
	EXPECT_EQ (named->getEntry (2, false), nullptr);
}
