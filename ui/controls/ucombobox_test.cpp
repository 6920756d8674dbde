/*
 * Drives real combos in a headless window and checks what a choice does to the list value, the
 * text and their targets. The popup calls block until the list closes, so each test arranges the
 * answer first: a timer for string lists, a popup handler for menus. The four tests cover range
 * lists, menu lists, opening and copying, and creation from skin text.
 */
#include "ui/controls/ucombobox.h"

#include "core/iptr.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/upopupselector.h"
#include "ui/controls/ustringlist.h"
#include "ui/controls/utextedit.h"
#include "ui/controllers/fcontroller.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/uiwizard.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Counts what its values tell it.
class ComboTarget : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (ComboTarget, CmObject)
	int32 told = 0;
	void updateFrom (CmObject*, int32) override { told++; }
};
DEFINE_ABSTRACT_FCLASS (ComboTarget, &CmObject::metaClass, 0);

class ComboValueOwner : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (ComboValueOwner, FController)
	IPtr<UStringValue> text = adoptPtr (new UStringValue (u"Take"));
	// Left null here; the skin test fills it in before it creates the view.
	IPtr<UStringListValue> names;
	UValue* findValue (const char8* name) override
	{
		const std::string n (name);
		if (n == "name")
			return text.get ();
		if (n == "names")
			return names.get ();
		return nullptr;
	}
};
DEFINE_ABSTRACT_FCLASS (ComboValueOwner, &FController::metaClass, 1);

// The null pointer ends the array, so the list has four entries with the values 0 to 3.
const char16* const kComboNames[] = {u"Kick", u"Snare", u"Hat", u"Tom", nullptr};

class ComboBoxTest : public ::testing::Test
{
protected:
	// Members are destroyed in reverse order, so the window and the controller go while the
	// headless platform still exists.
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<UView> window;
	int32 rowsShown = -1;
	// Starts at -2, which is neither a row nor the usual -1 for no selection, so a list that never
	// opened shows up in the check.
	int32 selectedWhenOpen = -2;

	void SetUp () override
	{
		window = adoptPtr (new UView (URect (0, 0, 300, 200)));
	}
	// Once the list is open: notes its rows, selects the row (unless -1)
	// and presses the key in the list's window.
	void answerList (int32 row, uint8 key)
	{
		// Must be called before popup, which does not return until the list closes. The timer's id
		// is known only after addTimer returns, yet the callback needs it, so both share it
		// through this pointer.
		auto timer = std::make_shared<int32> (0);
		*timer = scope.platform ().addTimer (20, [this, timer, row, key] {
			// Removed first, which makes the timer fire once even if an assertion below leaves the
			// callback early.
			scope.platform ().removeTimer (*timer);
			UPopupWindow* open = UPopupSelector::getOpenWindow ();
			ASSERT_NE (open, nullptr);
			// The list may be the window's direct child or sit one level deeper, inside a
			// container.
			auto* list = FCast<UStringList> (open->getChildAt (0));
			if (!list)
				list = FCast<UStringList> (open->getChildAt (0)->getChildAt (0));
			ASSERT_NE (list, nullptr);
			rowsShown = list->countStrings ();
			selectedWhenOpen = list->getFirstSelectedRow ();
			if (row >= 0)
				list->select (row);
			// Return accepts the selected row and Escape dismisses the list; the key goes to the
			// window, as a typed one would.
			open->onKeyDown (UKeyCode (0, key, 0));
		});
	}
};

} // namespace

// A range list shows the texts of its values with the current one selected;
// the chosen row sets the list value (its target told) and the text, whose
// target hears of it unless the combo only updates the text.
TEST_F (ComboBoxTest, PicksFromARangeListByIndex)
{
	for (bool updateTarget : {true, false})
	{
		// Declared ahead of the values, the targets are destroyed after them, so no value is left
		// pointing at a target that is gone.
		ComboTarget textTarget, listTarget;
		auto text = adoptPtr (new UStringValue (u"Kick"));
		text->setTarget (&textTarget, 7, false);
		auto names = adoptPtr (new UStringListValue (kComboNames));
		// Set before the target is attached, so this change cannot add to the count checked below.
		names->setValue (1);
		names->setTarget (&listTarget, 8, false);
		auto* combo = new UComboBox (URect (10, 10, 130, 30), 0, text.get (), names.get (), nullptr, 0);
		window->addView (combo);
		if (!updateTarget)
			combo->setComboFlags (0);
		// The combo is 130 - 10 = 120 wide, less 13 for the button: 107.
		EXPECT_EQ (combo->getChildView ()->getFrame (), URect (0, 0, 107, 20));

		answerList (3, kVKeyReturn);
		EXPECT_EQ (combo->popup (), 3);
		EXPECT_EQ (rowsShown, 4);
		EXPECT_EQ (selectedWhenOpen, 1);
		EXPECT_EQ (names->getValue (), 3);
		EXPECT_EQ (text->getText (), String (u"Tom"));
		EXPECT_EQ (listTarget.told, 1);
		// With the flag cleared, the text changes while its value is detached, so its target's
		// count stays at 0.
		EXPECT_EQ (textTarget.told, updateTarget ? 1 : 0) << updateTarget;
		// Target and tag must both survive that detour; the tag would read 0 if it were not put
		// back.
		EXPECT_EQ (text->getTargetObject (), &textTarget) << "the target is back";
		EXPECT_EQ (text->getTag (), 7);

		// Dismissed: nothing changes.
		answerList (-1, kVKeyEscape);
		EXPECT_EQ (combo->popup (), -1);
		EXPECT_EQ (names->getValue (), 3);
		// Removing the view gives its reference back to the test, which then releases it.
		window->removeView (combo);
		combo->release ();
	}
}

// A menu list: the chosen item's tag in tag mode, else its index; its title
// becomes the text.
TEST_F (ComboBoxTest, PicksFromAMenuByTagOrIndex)
{
	// The tags differ from the indexes, so the two modes cannot pass for each other.
	auto menu = adoptPtr (new UMenu (u"Rates"));
	menu->appendItem (u"44.1", 10, nullptr);
	menu->appendItem (u"48", 20, nullptr);
	menu->appendItem (u"96", 30, nullptr);
	for (int32 flags : {int32 (UMenuValue::kTagMode), 0})
	{
		auto menuValue = adoptPtr (new UMenuValue (menu.get (), flags));
		auto text = adoptPtr (new UStringValue);
		auto* combo = new UComboBox (URect (0, 0, 100, 20), 0, text.get (), menuValue.get (), nullptr, 0);
		window->addView (combo);
		// The handler plays the user and picks the third item: index 2, tag 30.
		HeadlessServices::setMenuPopupHandler ([] (UMenu* shown, const Point&) -> UMenuItem* { return shown->getItem (2); });
		EXPECT_EQ (combo->popup (), 2);
		EXPECT_EQ (menuValue->getValue (), flags ? 30 : 2);
		EXPECT_EQ (text->getText (), String (u"96"));
		// No item stands for a dismissed menu.
		HeadlessServices::setMenuPopupHandler ([] (UMenu*, const Point&) -> UMenuItem* { return nullptr; });
		EXPECT_EQ (combo->popup (), -1);
		window->removeView (combo);
		combo->release ();
	}
}

// Down Arrow and the drop-down button open the list; other keys go on; with
// no list nothing opens. A copy has a button and a field of its own.
TEST_F (ComboBoxTest, OpensByKeyAndButton)
{
	auto menu = adoptPtr (new UMenu);
	menu->appendItem (u"One", 1, nullptr);
	auto menuValue = adoptPtr (new UMenuValue (menu.get (), 0));
	auto text = adoptPtr (new UStringValue);
	auto* combo = new UComboBox (URect (0, 0, 100, 20), 0, text.get (), menuValue.get (), nullptr, 0);
	window->addView (combo);
	HeadlessServices::setMenuPopupHandler ([] (UMenu*, const Point&) -> UMenuItem* { return nullptr; });
	// The counter is shared by all tests in the process, so only differences from this start value
	// are checked.
	const int32 before = HeadlessServices::countMenuPopups ();
	// The menu is dismissed at once, yet the key still counts as handled; the non-zero modifier
	// must not matter.
	EXPECT_TRUE (combo->onKeyDown (UKeyCode (0, kVKeyDown, 4)));
	EXPECT_EQ (HeadlessServices::countMenuPopups (), before + 1);
	combo->onKeyDown (UKeyCode (0, kVKeyPageDown, 0));
	EXPECT_EQ (HeadlessServices::countMenuPopups (), before + 1) << "Page Down scrolls instead";

	// Child 0 is the button, since the combo adds it ahead of the field.
	auto* button = FCast<UControl> (combo->getChildAt (0));
	ASSERT_TRUE (button);
	button->getValue ()->setValueAndNotify (1);
	EXPECT_EQ (HeadlessServices::countMenuPopups (), before + 2);

	combo->setListValue (nullptr);
	// Back to 0 first, so that the next line is a fresh press and not a 1 set over a 1.
	button->getValue ()->setValueAndNotify (0);
	button->getValue ()->setValueAndNotify (1);
	EXPECT_EQ (HeadlessServices::countMenuPopups (), before + 2);
	EXPECT_EQ (combo->popup (), -1);

	auto copy = IPtr<UComboBox>::adopt (static_cast<UComboBox*> (combo->clone ()));
	ASSERT_TRUE (copy->getChildView ());
	EXPECT_NE (copy->getChildView (), combo->getChildView ());
	EXPECT_EQ (copy->getChildView ()->getParent (), copy.get ());
	// Exactly one button and one field: the copy must neither share nor double them.
	EXPECT_EQ (copy->countChildren (), 2);
	window->removeView (combo);
	// The source combo goes first, so the copy has to live and be destroyed without it.
	combo->release ();
	copy = nullptr;
}

// The skin's "combobox": values by name and "menu", the scheme's sizes for a
// missing extent, "noTargetUpdateOnSelect" in the style text.
TEST_F (ComboBoxTest, SkinControlClass)
{
	UIWizard wizard;
	// The size gives left, top, right and bottom. The first control has no extent and needs the
	// scheme's sizes; the second is 120 by 20.
	const std::string skin = R"(<skin><templates><template name="Combos">
	  <control class="combobox" name="name" menu="names" size="0,0,0,0"/>
	  <control class="combobox" name="name" menu="names" style="noTargetUpdateOnSelect" size="0,30,120,50"/>
	</template></templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (skin.c_str (), (int32)skin.size (), false, error, context)) << error.text8 ();
	auto owner = adoptPtr (new ComboValueOwner);
	// Values are looked up by name while the view is being created, so the list must exist before
	// that.
	owner->names = adoptPtr (new UStringListValue (kComboNames));
	auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Combos", owner.get ()));
	ASSERT_TRUE (view);
	ASSERT_EQ (view->countChildren (), 2);
	auto* sized = FCast<UComboBox> (view->getChildAt (0));
	auto* plain = FCast<UComboBox> (view->getChildAt (1));
	ASSERT_TRUE (sized && plain);
	EXPECT_EQ (sized->getValue (), owner->text.get ());
	EXPECT_EQ (sized->getListValue (), owner->names.get ());
	if (UScheme* scheme = UScheme::getDefault ())
	{
		EXPECT_EQ (sized->getFrame ().getWidth (), scheme->getSize (4));
		EXPECT_EQ (sized->getFrame ().getHeight (), scheme->getSize (3));
	}
	EXPECT_EQ (sized->getComboFlags (), UComboBox::kUpdateTargetOnSelect);
	// The only flag is cleared, so nothing remains set.
	EXPECT_EQ (plain->getComboFlags (), 0);
	EXPECT_TRUE (FCast<UTextEdit> (plain->getChildView ()));
}
