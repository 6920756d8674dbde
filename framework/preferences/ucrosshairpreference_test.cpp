#include "framework/preferences/ucrosshairpreference.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucolorcell.h"
#include "ui/controls/ucolorselector.h"
#include "ui/desktop/udesktop.h"
#include "values/uintvalue.h"
#include "ui/controllers/icontroller.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uview.h"
#include "storage/fattributes.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ucolor.h"
#include "values/umiscvalues.h"
#include "ui/views/ucrosshaircursor.h"

#include <gtest/gtest.h>

namespace {

/** The settings are process-wide: built-in before and after. */
struct CrossHairPreferenceScope : uitest::HeadlessScope
{
	CrossHairPreferenceScope () { UCrossHairSettings::reset (); }
	~CrossHairPreferenceScope () { UCrossHairSettings::reset (); }

	int32 send (UCrossHairPreference& preference, const char8* id, const char8* category, const char8* name)
	{
		auto message = adoptPtr (new FMessage (id));
		auto action = adoptPtr (new GAction (category, name));
		message->setObject ("Action", action.get (), false);
		return preference.handleMessage (message.get ());
	}
};

} // namespace

// The toggle commands: asking answers 1 and changes nothing, interpreting
// flips the setting each time and the editor value with it; other names and
// categories are left to others.
TEST (CrossHairPreference, ToggleCommandsFlipTheirSetting)
{
	CrossHairPreferenceScope scope;
	auto preference = adoptPtr (new UCrossHairPreference);
	UValue* vertical = preference->getValue ("enabledVerti");
	ASSERT_NE (vertical, nullptr);
	const char8* kVertical = "Tools - Show Vertical Cross Hair Cursor Line";
	const char8* kHorizontal = "Tools - Show Horizontal Cross Hair Cursor Line";
	struct Case
	{
		const char8 *id, *category, *name;
		int32 answer;
		bool vertical, horizontal;
	} cases[] = {
	    {"CanInterpret", "Preferences", kVertical, 1, true, false},
	    {"Interpret", "Preferences", kVertical, 1, false, false},
	    {"Interpret", "Preferences", kVertical, 1, true, false},
	    {"CanInterpret", "Preferences", kHorizontal, 1, true, false},
	    {"Interpret", "Preferences", kHorizontal, 1, true, true},
	    {"Interpret", "Tools", kHorizontal, 0, true, true},
	    {"Interpret", "Preferences", "Tools - Something Else", 0, true, true},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ (scope.send (*preference, c.id, c.category, c.name), c.answer) << c.id << " " << c.name;
		EXPECT_EQ (UCrossHairSettings::getShowVertical (), c.vertical) << c.id << " " << c.name;
		EXPECT_EQ (UCrossHairSettings::getShowHorizontal (), c.horizontal) << c.id << " " << c.name;
		EXPECT_EQ (vertical->getValue (), c.vertical ? 1 : 0) << c.id << " " << c.name;
	}
}

// The editor values come from the settings (a colour without alpha made
// opaque), the built-in defaults go into them without touching the settings,
// and apply hands them over.
TEST (CrossHairPreference, EditorValuesLoadResetAndApply)
{
	CrossHairPreferenceScope scope;
	UCrossHairSettings::setMaskColor (0x00FF0000u);
	UCrossHairSettings::setMaskWidth (3);
	auto preference = adoptPtr (new UCrossHairPreference);
	EXPECT_EQ (preference->getValue ("nothing"), nullptr);
	auto* mask = FCast<UColorValue> (preference->getValue ("maskColor"));
	ASSERT_NE (mask, nullptr);
	UColor color;
	ASSERT_TRUE (mask->getColor (color));
	EXPECT_EQ (color.getARGB (), 0xFFFF0000u);
	UValue* width = preference->getValue ("maskWidth");
	EXPECT_EQ (width->getValue (), 3);
	EXPECT_EQ (preference->getValue ("maskWidth"), width) << "made once";

	preference->resetToDefault ();
	EXPECT_EQ (width->getValue (), 2);
	EXPECT_EQ (UCrossHairSettings::getMaskWidth (), 3) << "the settings wait for apply";
	preference->getValue ("enabledHoriz")->setValue (1);
	preference->apply ();
	EXPECT_EQ (UCrossHairSettings::getMaskWidth (), 2);
	EXPECT_TRUE (UCrossHairSettings::getShowHorizontal ());
	EXPECT_EQ (UCrossHairSettings::getMaskColor (), UColor::getNamedColor (4));
	String key;
	EXPECT_TRUE (preference->getFullKey (key));
	EXPECT_EQ (key, String (u"Cross Hair Cursor"));
}

// Stored attributes take an editor value before its setting; loading them
// back without "LineStyle" keeps the line style and refreshes the values.
TEST (CrossHairPreference, AttributesPreferTheEditorValues)
{
	CrossHairPreferenceScope scope;
	auto preference = adoptPtr (new UCrossHairPreference);
	preference->getValue ("maskWidth")->setValue (3);
	FAttributes stored;
	ASSERT_TRUE (preference->storeAttributes (stored));
	int32 width = 0, vertical = 0;
	EXPECT_TRUE (stored.getInt32 ("MaskWidth", width));
	EXPECT_EQ (width, 3) << "from the editor value";
	EXPECT_TRUE (stored.getInt32 ("Enabled V", vertical));
	EXPECT_EQ (vertical, 1) << "from the setting";

	FAttributes partial;
	partial.setInt ("MaskWidth", 1);
	partial.setInt ("Enabled V", 0);
	UCrossHairSettings::setLineStyle (1);
	ASSERT_TRUE (preference->loadAttributes (partial));
	EXPECT_EQ (UCrossHairSettings::getMaskWidth (), 1);
	EXPECT_FALSE (UCrossHairSettings::getShowVertical ());
	EXPECT_EQ (UCrossHairSettings::getLineStyle (), 1) << "no LineStyle: kept";
	EXPECT_EQ (preference->getValue ("maskWidth")->getValue (), 1) << "values refreshed";
}

// The page: built from the template with the preference's controller (the
// template's controls bound to the editor values by name) at the given
// corner, none without the template; registration files the preference
// only while preferences are installed.
TEST (CrossHairPreference, PageFromItsTemplateAndRegistration)
{
	CrossHairPreferenceScope scope;
	auto preference = adoptPtr (new UCrossHairPreference);
	{
		UIWizard empty;
		UIWizard* previous = UIWizard::setCurrent (&empty);
		EXPECT_EQ (preference->createView (URect (10, 20, 300, 300)), nullptr);
		UIWizard::setCurrent (previous);
	}
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const std::string skin = R"(<skin><templates>
	  <template name="CrossHairCursorPreference" size="0,0,200,80"><view size="0,0,200,80"/></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (skin.c_str (), (int32)skin.size (), false, error, context)) << error.text8 ();
	auto page = adoptPtr (preference->createView (URect (10, 20, 300, 300)));
	ASSERT_NE (page, nullptr);
	EXPECT_EQ (page->getFrame (), URect (10, 20, 210, 100));
	UIWizard::setCurrent (previous);

	IController* controller = nullptr;
	ASSERT_EQ (preference->queryInterface (IController::iid, reinterpret_cast<void**> (&controller)), kResultOk);
	EXPECT_EQ (controller->findValue ("maskWidth"), preference->getValue ("maskWidth"));
	EXPECT_EQ (controller->findValue ("other"), nullptr);
	controller->release ();

	EXPECT_FALSE (registerCrossHairPreference ({String ("Tools")}, false)) << "no preferences installed";
	auto manager = adoptPtr (new GPreferenceManager);
	GPreferenceManager* before = GPreferenceManager::install (manager.get ());
	EXPECT_TRUE (registerCrossHairPreference ({String ("Tools")}, false));
	EXPECT_EQ (manager->countPreferences (), 1);
	EXPECT_NE (FCast<UCrossHairPreference> (manager->getPreference (0)), nullptr);
	GPreferenceManager::install (before);
}

// A colour cell of the page opens the colour selector on its colour: a
// confirmed choice goes into the cell's value, a cancelled one leaves it; a
// cell over another value opens nothing. Each answers 1.
TEST (CrossHairPreference, ColourCellChoosesItsColourInTheSelector)
{
	CrossHairPreferenceScope scope;
	UController controller {0};
	auto preference = adoptPtr (new UCrossHairPreference);
	auto* mask = FCast<UColorValue> (preference->getValue ("maskColor"));
	ASSERT_NE (mask, nullptr);
	mask->setARGB (0xFF808080u, false);
	auto cell = adoptPtr (new UColorCell (URect (0, 0, 20, 20), mask, 0, 0));
	const auto select = [&] (UColorCell* which) {
		auto message = adoptPtr (new FMessage ("ColorCell Selected"));
		message->setObject ("ColorCell", which, false);
		return preference->handleMessage (message.get ());
	};
	struct Case
	{
		const char8* what;
		bool confirm;
		uint32 expected;
	} cases[] = {{"cancelled", false, 0xFF808080u}, {"confirmed", true, 0xFF0A8080u}};
	for (const Case& c : cases)
	{
		// Once the selector runs, its red level becomes 10, then it is
		// confirmed or cancelled.
		int32 steps = 0;
		int32 timer = scope.platform ().addTimer (30, [&] {
			UWindow* window = UDesktop::instance ()->findWindowByTitle (u"Color Selector");
			auto* dialog = window ? FCast<UColorSelectorDialog> (window) : nullptr;
			if (!dialog || !dialog->isInModalLoop ())
				return;
			if (steps++ == 0)
				dialog->getRedValue ()->setValueAndNotify (10);
			else
				dialog->getButton (c.confirm ? UColorSelectorDialog::kOK : UColorSelectorDialog::kCancel)->press ();
		});
		EXPECT_EQ (select (cell.get ()), 1) << c.what;
		scope.platform ().removeTimer (timer);
		UColor color;
		ASSERT_TRUE (mask->getColor (color));
		EXPECT_EQ (color.getARGB (), c.expected) << c.what;
	}
	auto other = adoptPtr (new UColorCell (URect (0, 0, 20, 20), UColor (uint32 (0xFF000000u)), 0, 0));
	auto plain = adoptPtr (new UIntValue (0, 1));
	other->setValue (plain.get ());
	EXPECT_EQ (select (other.get ()), 1) << "nothing opens for a value that is not a colour";
}

// The start-up registration with commands files both toggle commands under
// "Preferences", and the preference it files answers them as a command
// handler; without commands none is filed.
TEST (CrossHairPreference, RegistrationFilesTheToggleCommands)
{
	CrossHairPreferenceScope scope;
	GCommandManager commands;
	GCommandManager* previousCommands = GCommandManager::setInstance (&commands);
	auto manager = adoptPtr (new GPreferenceManager);
	GPreferenceManager* before = GPreferenceManager::install (manager.get ());
	const char8* kVertical = "Tools - Show Vertical Cross Hair Cursor Line";
	const char8* kHorizontal = "Tools - Show Horizontal Cross Hair Cursor Line";

	EXPECT_TRUE (registerCrossHairPreference ({String ("Tools")}, false));
	EXPECT_EQ (commands.findCommand ("Preferences", kVertical), nullptr) << "no commands unless asked";
	EXPECT_TRUE (registerCrossHairPreference ({String ("View")}, true));
	EXPECT_NE (commands.findCommand ("Preferences", kVertical), nullptr);
	EXPECT_NE (commands.findCommand ("Preferences", kHorizontal), nullptr);

	auto message = adoptPtr (new FMessage ("Interpret"));
	auto action = adoptPtr (new GAction ("Preferences", kHorizontal));
	message->setObject ("Action", action.get (), false);
	EXPECT_EQ (commands.dispatchToHandlers (message.get ()), 1);
	EXPECT_TRUE (UCrossHairSettings::getShowHorizontal ()) << "a filed preference took the command";

	GPreferenceManager::install (before);
	manager = nullptr;
	GCommandManager::setInstance (previousCommands);
}
