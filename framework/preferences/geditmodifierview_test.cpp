#include "framework/preferences/geditmodifierview.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "framework/commands/geditmodifiers.h"
#include "framework/commands/ptoolactiondef.h"
#include "framework/preferences/editmodifiertestsupport.h"
#include "framework/preferences/geditmodifierpreference.h"
#include "framework/preferences/gpreferenceeditor.h"
#include "framework/tree/gtree.h"
#include "ui/app/uiservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ustringlist.h"
#include "ui/controls/utextdisplay.h"
#include "ui/desktop/udesktop.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The scripted user of the questions: the button pressed (1 Overwrite,
// 2 Cancel, 0 closes the alert) and how many questions came.
int32 modifierViewPress = 0;
int32 modifierViewQuestions = 0;

/** A headless user interface, a preference manager of its own and the
 * process-wide pool with two sets, the first of which files the page. */
struct ModifierViewTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<GPreferenceManager> manager = adoptPtr (new GPreferenceManager);
	modifiertest::PoolScope poolScope {manager.get ()};

	void SetUp () override
	{
		UpdateHandler::instance ();
		enableEditModifierPreference ();
		addSet (u"Drag & Drop", {{"Copy", 2}, {"Shared Copy", 3}, {"Constraint Direction", 4}});
		addSet (u"Size Objects", {{"Disable Snapping", 4}, {"Repeat Event", 0}});
		modifierViewPress = 0;
		modifierViewQuestions = 0;
		uiServices ().runAlert = [] (const char16*, int32 kind, const char16*, const char16*) {
			modifierViewQuestions++;
			return kind == 1 ? modifierViewPress : -1;
		};
	}

	static void addSet (const char16* name, std::vector<std::pair<const char8*, int32>> actions)
	{
		auto* set = new GEditModifiers (name);
		for (const auto& action : actions)
			set->setModifier (action.first, action.second);
		GEditModifierPool::instance ().addModifiers (set);
	}
	static std::vector<int32> masks (const GEditModifiers* set)
	{
		std::vector<int32> out;
		for (int32 i = 0; set && i < set->countModifiers (); i++)
			out.push_back (set->getModifierAt (i));
		return out;
	}
	static std::vector<int32> poolMasks (const char16* name)
	{
		return masks (GEditModifierPool::instance ().findModifiers (name));
	}
	static std::string keyText (int32 mask)
	{
		UKeyCode key;
		key.modifiers = uint8 (mask);
		String text;
		key.toString (text, true, true);
		return text.text8 ();
	}
	static std::string displayText (GEditModifierView& view)
	{
		String text;
		view.getModifierDisplay ()->getText (text);
		return text.text8 ();
	}
	/** Holds the keys and lets the desktop tick once. */
	void hold (int32 mask)
	{
		controller.setModifiers (mask);
		scope.platform ().runTicks (1);
	}
	static void pressAssign (GEditModifierView& view) { view.getAssignButton ()->getValue ()->setValueAndNotify (1); }

	GEditModifierPreference* page ()
	{
		const char16* path[] = {u"Editing", u"Tool Modifiers", nullptr};
		return FCast<GEditModifierPreference> (manager->findPreference (path));
	}
	GTreeEntry* pageEntry ()
	{
		const char16* path[] = {u"Editing", u"Tool Modifiers", nullptr};
		return manager->findPath (path, false);
	}
	/** Opens the preferences dialog on the page (its creation reference
	 * goes when it closes). */
	IPtr<GPreferenceEditor> openOnPage ()
	{
		auto* raw = new GPreferenceEditor (manager.get (), 0);
		auto dialog = IPtr<GPreferenceEditor>::share (raw);
		raw->open ();
		raw->selectEntry (pageEntry ());
		return dialog;
	}
	void close (GPreferenceEditor& dialog, int32 tag)
	{
		auto button = adoptPtr (new UValue);
		button->setTag (tag);
		button->setValue (1);
		dialog.updateFrom (button.get (), 1);
		scope.platform ().runTicks (2);
	}
};

} // namespace

// The page: the sets in pool order with the first chosen, the table of its
// actions, the display and the button below the list, the hint beside
// them; choosing another set shows its actions.
TEST_F (ModifierViewTest, ListsTheSetsAndShowsTheChosenSetsActions)
{
	GEditModifierPool& pool = GEditModifierPool::instance ();
	auto view = adoptPtr (new GEditModifierView (URect (0, 0, 400, 300), &pool));
	UStringList* list = view->getSetList ();
	ASSERT_EQ (list->countStrings (), 2);
	EXPECT_EQ (list->getString (0), String (u"Drag & Drop"));
	EXPECT_EQ (list->getString (1), String (u"Size Objects"));
	EXPECT_EQ (list->getValue (), 0);
	EXPECT_EQ (view->getTableDefinition ()->getModifiers (), pool.findModifiers (u"Drag & Drop"));
	EXPECT_EQ (view->getTable ()->getRowCount (), 3);
	EXPECT_EQ (view->getTable ()->getFirstSelectedRow (), 0);

	const URect& listFrame = list->getFrame ();
	const URect& tableFrame = view->getTable ()->getFrame ();
	EXPECT_EQ (listFrame.getWidth (), 150);
	EXPECT_EQ (listFrame.bottom, 225) << "three quarters of the height";
	EXPECT_EQ (tableFrame.bottom, listFrame.bottom);
	EXPECT_GT (tableFrame.left, listFrame.right);
	EXPECT_EQ (400 - tableFrame.right, listFrame.left) << "the margin on both sides";
	EXPECT_GT (view->getModifierDisplay ()->getFrame ().top, listFrame.bottom);
	EXPECT_GT (view->getAssignButton ()->getFrame ().top, view->getModifierDisplay ()->getFrame ().bottom);
	EXPECT_EQ (view->getAssignButton ()->getName (), String (u"Assign"));
	EXPECT_EQ (view->getSizeMode (), 0xF00u);
	EXPECT_EQ (view->getTable ()->getSizeMode () & 0x400u, 0x400u) << "the table follows the right edge";

	list->selectRow (1);
	EXPECT_EQ (view->getTableDefinition ()->getModifiers (), pool.findModifiers (u"Size Objects"));
	EXPECT_EQ (view->getTable ()->getRowCount (), 2);
	list->selectRow (0);
	EXPECT_EQ (view->getTable ()->getRowCount (), 3);

	// A pool without sets shows nothing; letting go of the pool empties it.
	GEditModifierPool empty;
	view->setPool (&empty);
	EXPECT_EQ (list->countStrings (), 0);
	EXPECT_EQ (view->getTableDefinition ()->getModifiers (), nullptr);
	EXPECT_EQ (view->getTable ()->getRowCount (), 0);
	view->setPool (nullptr);
	pressAssign (*view);
	EXPECT_EQ (modifierViewQuestions, 0);
}

// The display follows the keys held while the view is in a window, the
// keys it shows are what "Assign" gives, a conflict asks and overwriting
// moves the keys; out of its window it no longer listens.
TEST_F (ModifierViewTest, AssignsTheHeldKeysAndAsksOnAConflict)
{
	struct Case
	{
		int32 row;
		int32 held;
		int32 press; // 1 Overwrite, 2 Cancel, 0 closes the question
		int32 questions;
		std::vector<int32> after;
	};
	const Case cases[] = {
	    {2, 8, 1, 0, {2, 3, 8}},     // free keys
	    {2, 2, 1, 1, {0, 3, 2}},     // taken from "Copy" after asking
	    {2, 2, 2, 1, {2, 3, 4}},     // kept
	    {2, 2, 0, 1, {2, 3, 4}},     // the question closed: kept
	    {1, 0, 1, 0, {2, 0, 4}},     // nothing held: cleared
	    {0, 2 | 16, 1, 0, {2, 3, 4}}, // a bit beyond the keys is not one
	};
	for (const Case& c : cases)
	{
		auto dialog = openOnPage ();
		auto* view = FCast<GEditModifierView> (dialog->getCurrentPage ());
		ASSERT_NE (view, nullptr);
		EXPECT_TRUE (UDesktop::instance ()->isListener (view));
		view->getTable ()->deselectAll ();
		view->getTable ()->selectRow (c.row);
		hold (c.held);
		EXPECT_EQ (view->getLastModifiers (), c.held & 0xF);
		EXPECT_EQ (displayText (*view), keyText (c.held & 0xF)) << c.held;
		modifierViewPress = c.press;
		modifierViewQuestions = 0;
		pressAssign (*view);
		EXPECT_EQ (modifierViewQuestions, c.questions) << c.row << "/" << c.held;
		EXPECT_EQ (masks (view->getTableDefinition ()->getModifiers ()), c.after) << c.row << "/" << c.held;
		EXPECT_EQ (poolMasks (u"Drag & Drop"), (std::vector<int32> {2, 3, 4})) << "the copy is edited";
		hold (0);
		EXPECT_EQ (displayText (*view), "");
		close (*dialog, -1);
		EXPECT_FALSE (UDesktop::instance ()->isListener (view));
	}
	EXPECT_NE (keyText (1 | 4).find ('+'), std::string::npos) << "two keys joined";
}

// Through the preferences dialog: the page is widened to 350; Cancel leaves
// the pool as it was, Apply and OK hand the copy to the pool, Defaults
// puts the registered keys back into the copy and shows them.
TEST_F (ModifierViewTest, TheDialogAppliesCancelsAndResets)
{
	ASSERT_NE (page (), nullptr);
	page ()->load (); // no file: the registered sets become the defaults
	GEditModifierPool::instance ().findModifiers (u"Drag & Drop")->setModifier ("Constraint Direction", 8);

	struct Case
	{
		int32 ending; // 1 OK, -1 Cancel, GPreferenceEditor::kApply then Cancel
		bool defaults;
		std::vector<int32> copy;
		std::vector<int32> pool;
	};
	const Case cases[] = {
	    {-1, false, {2, 1, 8}, {2, 3, 8}},
	    {GPreferenceEditor::kApply, false, {2, 1, 8}, {2, 1, 8}},
	    {1, false, {2, 1, 8}, {2, 1, 8}},
	    {1, true, {2, 3, 4}, {2, 3, 4}},
	    {-1, true, {2, 3, 4}, {2, 3, 8}},
	};
	for (const Case& c : cases)
	{
		GEditModifierPool::instance ().findModifiers (u"Drag & Drop")->setModifier ("Shared Copy", 3);
		GEditModifierPool::instance ().findModifiers (u"Drag & Drop")->setModifier ("Constraint Direction", 8);
		auto dialog = openOnPage ();
		auto* view = FCast<GEditModifierView> (dialog->getCurrentPage ());
		ASSERT_NE (view, nullptr);
		EXPECT_GE (view->getFrame ().getWidth (), GEditModifierPreference::kMinViewWidth) << "widened";
		EXPECT_EQ (view->getPool (), page ()->getWorkingCopy ());
		view->getTable ()->selectRow (1);
		hold (1);
		pressAssign (*view);
		if (c.defaults)
		{
			auto pressed = IPtr<UValue>::share (dialog->getButtonValue (GPreferenceEditor::kDefaults));
			pressed->setValueAndNotify (1);
		}
		EXPECT_EQ (masks (view->getTableDefinition ()->getModifiers ()), c.copy);
		if (c.ending == GPreferenceEditor::kApply)
		{
			dialog->getButtonValue (GPreferenceEditor::kApply)->setValueAndNotify (1);
			close (*dialog, -1);
		}
		else
			close (*dialog, c.ending);
		EXPECT_EQ (poolMasks (u"Drag & Drop"), c.pool) << c.ending << "/" << c.defaults;
		dialog.reset ();
		EXPECT_EQ (page ()->getWorkingCopy (), nullptr) << "closing drops the copy";
		EXPECT_EQ (page ()->getView (), nullptr);
	}

	// A narrow rectangle is widened from its left edge, a wide one kept.
	struct Size
	{
		URect asked;
		URect built;
	};
	for (const Size& size : {Size {URect (10, 0, 310, 300), URect (10, 0, 360, 300)},
	                         Size {URect (10, 0, 430, 300), URect (10, 0, 430, 300)}})
	{
		IPtr<UView> view = IPtr<UView>::adopt (page ()->createView (size.asked));
		EXPECT_EQ (view->getFrame (), size.built);
		page ()->releaseView ();
		EXPECT_EQ (FCast<GEditModifierView> (view.get ())->getPool (), nullptr) << "the view lets go of the copy";
	}
}

// A copy of the view has controls of its own: it keeps working after the
// view it was made from went.
TEST_F (ModifierViewTest, ACopyOutlivesTheViewItWasMadeFrom)
{
	GEditModifierPool& pool = GEditModifierPool::instance ();
	auto original = adoptPtr (new GEditModifierView (URect (0, 0, 350, 300), &pool));
	original->getSetList ()->selectRow (1);
	controller.setModifiers (4);
	original->desktopNotify (0);
	auto copy = IPtr<GEditModifierView>::adopt (original->clone ());
	original.reset ();
	EXPECT_EQ (copy->getPool (), &pool);
	EXPECT_EQ (copy->getLastModifiers (), 4);
	ASSERT_NE (copy->getSetList (), nullptr);
	EXPECT_EQ (copy->getSetList ()->countStrings (), 2);
	copy->getSetList ()->selectRow (1);
	copy->getTable ()->selectRow (1);
	modifierViewPress = 1;
	pressAssign (*copy);
	EXPECT_EQ (modifierViewQuestions, 1);
	EXPECT_EQ (poolMasks (u"Size Objects"), (std::vector<int32> {0, 4})) << "the keys held when copied";
	controller.setModifiers (1);
	copy->desktopNotify (0);
	EXPECT_EQ (displayText (*copy), keyText (1));
	controller.setModifiers (0);
}
