#include "editors/timeviews/pcolormenucontroller.h"
#include "editors/timeviews/pcolorcontroller.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "editors/timeviews/peventcolors.h"
#include "framework/actions/actiontestsupport.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/commands/gcommandmanager.h"
#include "platform/headless/headlessplatform.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolorcell.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ucolorset.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/uiwizard.h"
#include "values/umiscvalues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** Records the "Color" actions the global interpreter is given. */
class ColorActionLog : public CmObject
{
public:
	std::vector<std::string> names;
	std::vector<int64> indexes;
	int32 handleMessage (FMessage* message) override
	{
		auto* action = message ? FCast<GAction> (message->getCmObject ("Action")) : nullptr;
		if (!action || action->getCategory () != ConstString ("Color"))
			return 0;
		if (message->hasId ("Interpret"))
		{
			names.emplace_back (action->getName ().text8 ());
			indexes.push_back (action->getIntAttribute ("ColorIndex"));
			// Events coloured: one step in the project's history.
			if (history && colouring)
			{
				auto step = adoptPtr (actiontest::makeAction (nullptr, {"events"}));
				history->performAction (step.get (), u"Colorize Events");
			}
		}
		return 1;
	}
	GActionProcessor* history = nullptr;
	bool colouring = true;
};

/** A colour menu over 16 colours (the fourth named "Couleur 3"), a command
 * manager of its own with a handler that logs the colour actions, and a
 * skin with the colour setup dialog. */
struct ColorMenuRig
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	GCommandManager commands;
	GCommandManager* previousCommands = GCommandManager::setInstance (&commands);
	IPtr<ColorActionLog> log = adoptPtr (new ColorActionLog);
	IPtr<UColorSet> set = adoptPtr (new UColorSet (u"Event Colors"));
	IPtr<PColorMenuController> menu;
	// The colour controller puts its sets into the default pool when it first
	// starts: started before the pool is saved, the restore below keeps them
	// (a later test reads them from there).
	PColorController* colours = PColorController::instance ();
	FDefaultPool savedDefaults {FDefaultPool::instance ()};

	ColorMenuRig ()
	{
		const std::string skin = R"(<skin><templates><template name="ColorSetupDialog" size="0,0,300,200" )"
		                         R"(buttons="ok cancel" title="Project Colors">)"
		                         R"(<view name="CustomColors" size="8,8,280,100"/></template></templates></skin>)";
		String error, context;
		EXPECT_TRUE (wizard.loadSkinText (skin.c_str (), int32 (skin.size ()), false, error, context)) << error.text8 ();
		commands.addHandler (log.get ());
		for (int32 i = 0; i < 16; i++)
		{
			std::string name = i == 3 ? "Couleur 3" : "Tone " + std::to_string (i);
			set->addColor (String (name.c_str ()), UColor (uint32 (0xFF102030 + 0x010101 * i)));
		}
		menu = adoptPtr (new PColorMenuController (set.get ()));
	}
	~ColorMenuRig ()
	{
		menu = nullptr;
		commands.removeHandler (log.get ());
		GCommandManager::setInstance (previousCommands);
		UIWizard::setCurrent (previousWizard);
		FDefaultPool::instance ().restore (savedDefaults);
	}
	UMenu* items () { return FCast<UMenuValue> (menu->findValue ("colorMenu"))->getMenu (); }
	int32 select (int32 tag, int32 index = -1)
	{
		auto message = adoptPtr (new FMessage ("MenuSelect"));
		message->setInt ("Tag", tag);
		message->setInt ("Index", index);
		return menu->handleMessage (message.get ());
	}
	uint32 current ()
	{
		UColor colour;
		FCast<UColorValue> (menu->findValue ("currentcolor"))->getColor (colour);
		return colour.getARGB ();
	}
	void pressKey (uint32 keysym, int32 delay)
	{
		HeadlessKeyEvent key;
		key.keysym = keysym;
		scope.platform ().postKey (key, true, delay);
		scope.platform ().postKey (key, false, delay + 5);
	}
};

} // namespace

// Sixteen colours make eighteen items: Default Color, the separator, one
// swatch item per colour ("Couleur" reads "Color"). A colour's tag applies
// it through the "Color" / "Apply" action and shows it as the current
// colour; a tag past the colours is not the menu's.
TEST (ColorMenu, ListsTheSetAndAppliesAChoice)
{
	ColorMenuRig rig;
	UMenu* menu = rig.items ();
	ASSERT_EQ (menu->countItems (), 18);
	EXPECT_EQ (String (menu->getItem (0)->getTitle ()), String ("Default Color"));
	EXPECT_EQ (menu->getItem (0)->getTag (), PColorMenuController::kDefaultColorTag);
	EXPECT_TRUE (UMenu::isSeparatorTitle (String (menu->getItem (1)->getTitle ())));
	EXPECT_EQ (String (menu->getItem (5)->getTitle ()), String ("Color 3"));
	EXPECT_EQ (menu->getItem (17)->getTag (), 2105);
	// Every colour's item carries a swatch in its colour, the default's
	// too (the scheme's default event colour).
	auto centreOf = [] (UMenuItem* item) -> uint32 {
		UBitmap* icon = item->getIcon ();
		if (!icon || icon->getWidth () != 15 || icon->getHeight () != 15)
			return 0;
		UBitmapAccess access (icon->getPlatformBitmap (), Graphics::kReadPremultiplied);
		const uint8* row = access.getRow (7);
		if (!row)
			return 0;
		const uint8* p = row + 7 * 4;
		return (uint32 (p[access.alphaIndex]) << 24) | (uint32 (p[access.redIndex]) << 16) |
		       (uint32 (p[access.greenIndex]) << 8) | p[access.blueIndex];
	};
	for (int32 i = 0; i < rig.set->count (); i++)
		EXPECT_EQ (centreOf (menu->getItem (2 + i)), rig.set->getColor (i).getARGB ()) << "swatch of colour " << i;
	EXPECT_NE (centreOf (menu->getItem (0)), 0u) << "the default's swatch";
	EXPECT_EQ (rig.menu->findValue ("other"), nullptr);

	rig.menu->showColor (3);
	EXPECT_EQ (rig.menu->findValue ("currentcolor") != nullptr && rig.menu->currentIndex () == -1, true)
	    << "without the value showing a colour does nothing; it starts at the default colour";
	EXPECT_EQ (rig.select (2105), 1);
	EXPECT_EQ (rig.log->names, (std::vector<std::string> {"Apply"}));
	EXPECT_EQ (rig.log->indexes, (std::vector<int64> {15}));
	EXPECT_EQ (rig.current (), rig.set->getColor (15).getARGB ());
	EXPECT_EQ (rig.menu->currentIndex (), 15);
	rig.select (2106);
	EXPECT_EQ (rig.log->names.size (), 1u) << "2106 is past the colours";
	rig.select (PColorMenuController::kDefaultColorTag);
	EXPECT_EQ (rig.log->indexes.back (), -1) << "Default Color takes the colour index away";
	EXPECT_EQ (rig.menu->currentIndex (), -1);
}

// The box follows the history: undoing the step a choice made (its events
// coloured) shows the colour before the choice again, redoing it the
// choice (after Undo the box went on naming the undone colour). A choice
// that coloured nothing makes no step and an undo of another step leaves
// the box alone.
TEST (ColorMenu, UndoAndRedoOfAChoiceTakeTheBoxAlong)
{
	ColorMenuRig rig;
	auto history = adoptPtr (new GActionProcessor);
	rig.log->history = history.get ();
	rig.menu->followHistory (history.get ());
	auto* face = FCast<UMenuValue> (rig.menu->findValue ("colorMenu"));
	ASSERT_TRUE (face);
	rig.menu->findValue ("currentcolor");
	auto shows = [&] (int32 index) {
		EXPECT_EQ (rig.menu->currentIndex (), index);
		EXPECT_EQ (int32 (face->getValue ()), index < 0 ? int32 (PColorMenuController::kDefaultColorTag)
		                                                : PColorMenuController::kFirstColorTag + index);
	};
	rig.select (PColorMenuController::kFirstColorTag + 3);
	rig.scope.platform ().sleep (1000); // out of the history's merge window
	rig.select (PColorMenuController::kFirstColorTag + 7);
	shows (7);
	ASSERT_TRUE (history->undo ());
	shows (3);
	ASSERT_TRUE (history->undo ());
	shows (3); // only the last choice's step is followed
	ASSERT_TRUE (history->redo ());
	ASSERT_TRUE (history->redo ());
	shows (7);

	// Nothing coloured: no step; the undo of the one before leaves the box.
	rig.log->colouring = false;
	rig.select (PColorMenuController::kDefaultColorTag);
	shows (-1);
	ASSERT_TRUE (history->undo ());
	shows (-1);
	rig.menu->followHistory (nullptr);
}

// Every choice of the menu can be chosen: its items ask the controller,
// which answers for the default colour and each colour of the set (asked
// without an answer, the popup showed every colour dead).
TEST (ColorMenu, EveryColorCanBeChosen)
{
	ColorMenuRig rig;
	UMenu* menu = rig.items ();
	int32 chooseable = 0;
	for (int32 i = 0; i < menu->countItems (); i++)
		if (auto* item = dynamic_cast<UCommandMenuItem*> (menu->getItem (i));
		    item && !UMenu::isSeparatorTitle (String (item->getTitle ())))
		{
			EXPECT_TRUE (item->updateEnabled ()) << String (item->getTitle ()).text8 ();
			chooseable++;
		}
	EXPECT_EQ (chooseable, 17);
}

// A change of the set rebuilds the menu the value holds.
TEST (ColorMenu, AChangedSetRebuildsTheMenu)
{
	ColorMenuRig rig;
	UMenu* menu = rig.items ();
	rig.set->setColorName (0, ConstString ("Kick"));
	rig.set->addColor (ConstString ("Extra"), UColor (uint32 (0xFF00FF00)));
	ASSERT_EQ (rig.items (), menu) << "the same menu, refilled";
	EXPECT_EQ (menu->countItems (), 19);
	EXPECT_EQ (String (menu->getItem (2)->getTitle ()), String ("Kick"));
}

// A double click on the colour cell runs the setup dialog; confirmed, it
// tells the set's change as "Color" / "Setup Changed". Escape leaves the
// set alone.
TEST (ColorMenu, DoubleClickRunsTheSetup)
{
	ColorMenuRig rig;
	rig.menu->findValue ("currentcolor");
	rig.select (2092);
	auto value = sharePtr (FCast<UColorValue> (rig.menu->findValue ("currentcolor")));
	auto cell = adoptPtr (new UColorCell (URect (0, 0, 16, 14), value.get (), UColorCell::kDoubleClick, 0));
	auto message = adoptPtr (new FMessage ("ColorCell Selected"));
	message->setObject ("ColorCell", cell.get (), false);
	message->setInt ("Dbl Click", 1);
	rig.log->names.clear ();
	rig.pressKey (0xFF1B, 50); // Escape
	EXPECT_EQ (rig.menu->handleMessage (message.get ()), 1);
	EXPECT_TRUE (rig.log->names.empty ()) << "cancelled";
	rig.pressKey (0xFF0D, 50); // Return: OK
	rig.menu->handleMessage (message.get ());
	EXPECT_EQ (rig.log->names, (std::vector<std::string> {"Setup Changed"}));
	EXPECT_EQ (rig.menu->currentIndex (), 2) << "the current colour stays";
}

// Factory colours replace the working copy; saved, they are the user's
// default, which Load brings back into another working copy.
TEST (ColorMenu, SetupSavesLoadsAndResetsTheDefaultColors)
{
	ColorMenuRig rig;
	FDefaultPool::instance ().removeGroup (PColorController::kSettingsGroup, 0);
	auto setup = adoptPtr (new PEventColorSetupController (nullptr, rig.set.get (), "ColorSetupDialog"));
	for (const char8* name : {"saveCurrentInAppDefaults", "loadAppDefaultsToCurrent", "resetCurrentToFactory"})
		ASSERT_NE (setup->findValue (name), nullptr) << name;
	EXPECT_EQ (setup->findValue ("saveCurrentInAppDefaults")->getTag (), PEventColorSetupController::kSaveTag);

	setup->findValue ("loadAppDefaultsToCurrent")->setValueAndNotify (1);
	EXPECT_EQ (setup->getWorkingSet ()->count (), 16) << "nothing saved yet: unchanged";
	setup->findValue ("resetCurrentToFactory")->setValueAndNotify (1);
	UColorSet factory;
	fillWithFactoryEventColors (factory);
	ASSERT_EQ (setup->getWorkingSet ()->count (), factory.count ());
	EXPECT_EQ (setup->getWorkingSet ()->getColor (0).getARGB (), factory.getColor (0).getARGB ());
	setup->findValue ("saveCurrentInAppDefaults")->setValueAndNotify (1);

	auto other = adoptPtr (new PEventColorSetupController (nullptr, rig.set.get (), "ColorSetupDialog"));
	EXPECT_EQ (other->getWorkingSet ()->getColor (0).getARGB (), rig.set->getColor (0).getARGB ());
	other->findValue ("loadAppDefaultsToCurrent")->setValueAndNotify (1);
	ASSERT_EQ (other->getWorkingSet ()->count (), factory.count ());
	EXPECT_EQ (other->getWorkingSet ()->getColor (5).getARGB (), factory.getColor (5).getARGB ());
	EXPECT_EQ (String (other->getWorkingSet ()->getColorName (5)), String (factory.getColorName (5)));
}
