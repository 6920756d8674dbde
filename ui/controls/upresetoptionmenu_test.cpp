#include "ui/controls/upresetoptionmenu.h"

#include "core/iptr.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ustringlist.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/upresetlistvalue.h"
#include "ui/menus/upresettestsupport.h"
#include "ui/views/uviewtestsupport.h"

#include "components/applicationservices.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "storage/fattributes.h"

#include "vdtest/tellinghost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** One attribute, so attributes presets restore it. */
class PresetViewsLevel : public CmObject
{
public:
	DECLARE_CMCLASS (PresetViewsLevel, CmObject)
	int32 level = 0;
	bool storeAttributes (FAttributes& attributes) override
	{
		attributes.setInt ("Level", level);
		return true;
	}
	bool loadAttributes (FAttributes& attributes) override { return attributes.getInt32 ("Level", level); }
};
DEFINE_FCLASS (PresetViewsLevel, &CmObject::metaClass, 1);

class PresetViewsTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	uitest::PresetAlertScope alerts;
	std::vector<std::string>& asked = uitest::PresetAlertScope::asked;
	IPtr<FPresetList> list = adoptPtr (new FPresetList (u"View Presets"));
	PresetViewsLevel object;

	PresetViewsTest () { uitest::PresetAlertScope::onAlert = [] () { uitest::PresetAlertScope::answers = {1}; }; }
	~PresetViewsTest () override
	{
		HeadlessServices::setMenuPopupHandler ([] (UMenu*, const Point&) -> UMenuItem* { return nullptr; });
	}

	static void add (FPresetList& into, const char16* name, int32 level, bool writable = true)
	{
		uitest::addLevelPreset (into, name, level, writable);
	}
	static std::vector<std::string> names (FPresetList& of) { return uitest::presetNames (of); }
	void typeIntoNextDialog (const std::string& text) { uitest::typeIntoNextDialog (scope, text); }
	static std::vector<std::string> rows (UStringList& shown)
	{
		std::vector<std::string> out;
		for (int32 i = 0; i < shown.countStrings (); i++)
			out.push_back (shown.getString (i).text8 ());
		return out;
	}
	/** A value tagged like a button, turned on, told to the target. */
	static void press (CmObject& target, int32 tag)
	{
		auto button = adoptPtr (new UValue);
		button->setTag (tag);
		button->setValue (1);
		target.updateFrom (button.get (), 1);
	}
};

} // namespace

// Option-click renames a writable current preset in place (the edit's end
// renames it, a taken name is refused with the read-only alert); a
// read-only one gets the ordinary menu; a list with sub-lists pops up the
// preset menu at the control's corner with the current preset checked.
TEST_F (PresetViewsTest, OptionMenuRenamesInPlaceAndPopsUpSubLists)
{
	add (*list, u"Fixed", 1, false);
	add (*list, u"Mine", 2);
	auto* value = new UPresetListValue (&object, list.get (), UPresetListValue::kAttributesMode);
	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Presets"));
	auto* menu = new UPresetOptionMenu (URect (10, 10, 110, 30), 0, value);
	value->release ();
	window->addView (menu);
	window->open ();

	int32 popups = 0;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu*, const Point&) -> UMenuItem* {
		popups++;
		return nullptr;
	});
	value->setValue (0);
	controller.setModifiers (0x2);
	EXPECT_TRUE (menu->onMouseDown (UPoint (5, 5)));
	EXPECT_EQ (menu->getRenameEditor (), nullptr);
	EXPECT_EQ (popups, 1);

	value->setValue (1);
	EXPECT_TRUE (menu->onMouseDown (UPoint (5, 5)));
	controller.setModifiers (0);
	UTextEdit* editor = menu->getRenameEditor ();
	ASSERT_NE (editor, nullptr);
	EXPECT_EQ (popups, 1);
	EXPECT_EQ (editor->getFrame ().getWidth (), menu->getClientRect ().getWidth ());
	String text;
	editor->getText (text);
	EXPECT_EQ (text, String ("Mine"));
	ASSERT_TRUE (editor->isEditing () || editor->beginEdit ());
	editor->setText (u"Fixed");
	editor->endEdit (true, true);
	EXPECT_EQ (menu->getRenameEditor (), nullptr);
	EXPECT_EQ (menu->countChildren (), 0);
	EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed", "Mine"}));
	ASSERT_EQ (asked.size (), 1u);
	EXPECT_NE (asked[0].find ("It is read only"), std::string::npos);

	controller.setModifiers (0x2);
	menu->onMouseDown (UPoint (5, 5));
	controller.setModifiers (0);
	editor = menu->getRenameEditor ();
	ASSERT_NE (editor, nullptr);
	ASSERT_TRUE (editor->isEditing () || editor->beginEdit ());
	editor->setText (u"Ours");
	editor->endEdit (true, true);
	EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed", "Ours"}));

	// With a sub-list the preset menu pops up at the corner; its choice
	// reaches the value.
	FPresetList* sub = list->newSubList (u"Sub");
	add (*sub, u"Deep", 5);
	UPoint corner (0, 0);
	menu->frameToScreen (corner);
	bool checked = false;
	Point where;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* shown, const Point& at) -> UMenuItem* {
		where = at;
		UMenuItem* subItem = shown->getItem (0);
		UMenu* subMenu = subItem ? subItem->getSubMenu () : nullptr;
		checked = shown->getItem (2) && shown->getItem (2)->isChecked ();
		return subMenu ? subMenu->getItem (0) : nullptr;
	});
	EXPECT_TRUE (menu->onMouseDown (UPoint (5, 5)));
	EXPECT_TRUE (checked);
	EXPECT_EQ (where.x, corner.x);
	EXPECT_EQ (where.y, corner.y);
	EXPECT_EQ (value->getValue (), 2);
	EXPECT_EQ (object.level, 5);
	window->doClose ();
}

// The organise dialog edits a working copy: deleting a read-only preset
// removes only its row, renaming after it renames the row's own preset (a
// blank name is refused), OK
// writes the copy back and Cancel leaves the list alone.
TEST_F (PresetViewsTest, OrganiseDialogWorksOnACopy)
{
	add (*list, u"Fixed", 1, false);
	add (*list, u"A", 2);
	add (*list, u"B", 3);
	add (*list, u"C", 4);
	for (bool confirm : {false, true})
	{
		auto dialog = adoptPtr (new UOrganizePresetsDialog (list.get ()));
		UStringList* shown = dialog->getNameList ();
		ASSERT_NE (shown, nullptr);
		const URect& frame = shown->getFrame ();
		const int32 m = dialog->getScheme ()->getSize (UScheme::findSizeIndex ("margin"));
		EXPECT_EQ (frame.left, m);
		// The list follows the dialog, which widens to its button row.
		EXPECT_EQ (frame.right, dialog->getClientRect ().getWidth () - m);
		EXPECT_EQ (rows (*shown), (std::vector<std::string> {"Fixed", "A", "B", "C"}));

		shown->select (0);
		shown->select (2);
		press (*dialog, UOrganizePresetsDialog::kDeleteTag);
		EXPECT_EQ (rows (*shown), (std::vector<std::string> {"A", "C"}));
		EXPECT_EQ (names (*dialog->getWorkingCopy ()), (std::vector<std::string> {"Fixed", "A", "C"}));

		shown->deselectAll ();
		shown->select (1);
		typeIntoNextDialog ("Z");
		press (*dialog, UOrganizePresetsDialog::kRenameTag);
		EXPECT_EQ (rows (*shown), (std::vector<std::string> {"A", "Z"}));
		EXPECT_EQ (names (*dialog->getWorkingCopy ()), (std::vector<std::string> {"Fixed", "A", "Z"}));
		// A blank name is refused and told, the dialog staying open; Escape
		// leaves the row its own.
		vdtest::TellingHost host;
		scope.postKeyPresses ({0xFF08, ' ', ' ', 0xFF0D, 0xFF1B, 0xFF1B});
		press (*dialog, UOrganizePresetsDialog::kRenameTag);
		EXPECT_EQ (host.transients (),
		           std::vector<std::string> {"A name cannot be blank: the preset keeps the name \u201CZ\u201D."});
		EXPECT_EQ (rows (*shown), (std::vector<std::string> {"A", "Z"}));
		EXPECT_EQ (names (*dialog->getWorkingCopy ()), (std::vector<std::string> {"Fixed", "A", "Z"}));

		EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed", "A", "B", "C"}));
		press (*dialog, confirm ? UOrganizePresetsDialog::kOkTag : UOrganizePresetsDialog::kCancelTag);
		EXPECT_EQ (names (*list), confirm ? (std::vector<std::string> {"Fixed", "A", "Z"})
		                                  : (std::vector<std::string> {"Fixed", "A", "B", "C"}));
	}

	// Without a list only the standard buttons.
	auto empty = adoptPtr (new UOrganizePresetsDialog (nullptr, u"Nothing"));
	EXPECT_EQ (empty->getNameList (), nullptr);
	press (*empty, UOrganizePresetsDialog::kOkTag);
}

// Rename and Delete act on the selected rows: both greyed while no row is
// selected (over an empty list too), lit as one is chosen, greyed again
// once the chosen row is deleted.
TEST_F (PresetViewsTest, OrganiseDialogGreysRenameAndDeleteWithoutASelectedRow)
{
	const auto lit = [] (UOrganizePresetsDialog& dialog) {
		UpdateHandler::instance ()->flushDeferred (nullptr);
		std::vector<bool> out;
		for (int32 tag : {UOrganizePresetsDialog::kRenameTag, UOrganizePresetsDialog::kDeleteTag})
			for (UView* child : dialog.getChildren ())
				if (auto* control = FCast<UControl> (static_cast<FObject*> (child)); control && control->getTag () == tag)
					out.push_back (control->isEnabled ());
		return out;
	};
	auto empty = adoptPtr (new UOrganizePresetsDialog (list.get (), u"Organize Zoom Presets"));
	EXPECT_EQ (lit (*empty), (std::vector<bool> {false, false}));

	add (*list, u"A", 1);
	add (*list, u"B", 2);
	auto dialog = adoptPtr (new UOrganizePresetsDialog (list.get ()));
	UStringList* shown = dialog->getNameList ();
	ASSERT_NE (shown, nullptr);
	EXPECT_EQ (lit (*dialog), (std::vector<bool> {false, false}));
	shown->select (1);
	EXPECT_EQ (lit (*dialog), (std::vector<bool> {true, true}));
	press (*dialog, UOrganizePresetsDialog::kDeleteTag);
	EXPECT_EQ (rows (*shown), (std::vector<std::string> {"A"}));
	EXPECT_EQ (lit (*dialog), (std::vector<bool> {false, false}));
	shown->select (0);
	shown->deselectAll ();
	EXPECT_EQ (lit (*dialog), (std::vector<bool> {false, false}));
}

// The preset panel: the menu and both buttons in a row or a column from the
// scheme's sizes, over the application pool's list of the name; "Store" and
// "Remove" act on its value.
TEST_F (PresetViewsTest, PresetViewLayoutAndButtons)
{
	for (bool horizontal : {true, false})
	{
		auto view = adoptPtr (new UPresetView (UPoint (5, 7), &object, u"Preset View Test", horizontal));
		UScheme* scheme = view->getScheme ();
		const int32 m = scheme->getSize (UScheme::findSizeIndex ("margin"));
		const int32 b = scheme->getSize (UScheme::findSizeIndex ("buttonheight"));
		const int32 d = scheme->getSize (UScheme::findSizeIndex ("datafieldheight"));
		const URect& frame = view->getFrame ();
		EXPECT_EQ (frame.left, 5);
		EXPECT_EQ (frame.top, 7);
		EXPECT_EQ (frame.getWidth (), horizontal ? 4 * m + 248 : 100);
		EXPECT_EQ (frame.getHeight (), horizontal ? b + m + 20 : d + m + 2 * b + 34);
		UPresetOptionMenu* menu = view->getPresetMenu ();
		ASSERT_NE (menu, nullptr);
		if (horizontal)
		{
			EXPECT_EQ (menu->getFrame ().left, m);
			EXPECT_EQ (menu->getFrame ().getWidth (), 88);
		}
		else
			EXPECT_EQ (menu->getFrame ().getHeight (), d);
		EXPECT_NE (menu->getStyle () & UTextDisplay::kLed, 0u);

		auto* value = FCast<UPresetListValue> (static_cast<FObject*> (menu->getValue ()));
		ASSERT_NE (value, nullptr);
		EXPECT_EQ (value->getPresetList (), FPresetPool::instance ().getList (u"Preset View Test", 0, nullptr));
		const int32 before = value->countPresets ();
		object.level = 3;
		typeIntoNextDialog (horizontal ? "Row" : "Column");
		press (*view, UPresetView::kStoreTag);
		EXPECT_EQ (value->countPresets (), before + 1);
		press (*view, UPresetView::kRemoveTag);
		EXPECT_EQ (value->countPresets (), before);
	}
}
