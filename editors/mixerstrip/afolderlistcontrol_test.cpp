#include "editors/mixerstrip/afolderlistcontrol.h"

#include "mixer/aslotfolder.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/testsupport/slottestdevice.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/menus/umenu.h"
#include "ui/views/uviewtestsupport.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> folderListTitles (UMenu& menu)
{
	std::vector<std::string> titles;
	for (int32 i = 0; i < menu.countItems (); i++)
		titles.emplace_back (menu.getItem (i)->getTitle ().text8 ());
	return titles;
}
} // namespace

// The used inserts of a rack with the separation after slot 6: slot 2, a
// separator, slot 7; a bypassed insert says so even while off, one off says
// "Disable"; an empty rack lists "No Effects". Choosing opens the editor,
// Command alone toggles the bypass.
TEST (FolderListControl, ListsTheUsedSlotsAndOpensOrBypassesTheChosenOne)
{
	uitest::HeadlessScope scope;
	KpxSlotClassFactory factory = setKpxSlotClassFactory (&EngineTest::makeSlotTestDevice);
	auto folder = IPtr<ASlotFolder>::adopt (new ASlotFolder ("Inserts", 8, 6, ASlotFolder::kPluginSlots));
	folder->setOwnerName (String ("Vox"));
	auto control = adoptPtr (new AFolderListControl (URect (0, 0, 20, 18), folder->getValueByPath ("infoList")));
	ASSERT_EQ (control->getFolder (), folder.get ());
	{
		auto menu = adoptPtr (new UMenu);
		control->fillMenu (*menu);
		EXPECT_EQ (folderListTitles (*menu), (std::vector<std::string> {"No Effects"}));
		EXPECT_FALSE (menu->getItem (0)->updateEnabled ()) << "nothing to choose";
	}
	const FUID id (0x1234, 0x5678, 0x9ABC, 0xDEF0);
	auto* second = FCast<APluginSlot> (folder->getSlot (1));
	auto* seventh = FCast<APluginSlot> (folder->getSlot (6));
	ASSERT_TRUE (second->loadPluginClass (id, true, false, true));
	ASSERT_TRUE (seventh->loadPluginClass (id, false, false, true));
	{
		auto menu = adoptPtr (new UMenu);
		control->fillMenu (*menu);
		// The plug-ins by their own names (the owner text titles their
		// editors; it once replaced the names here).
		EXPECT_EQ (folderListTitles (*menu),
		           (std::vector<std::string> {"i2: Test Device", "~-~", "i7: Test Device (Disable)"}));
		EXPECT_EQ (menu->getItem (2)->getTag (), 6);
		// As the menu shows them, the listed slots can be chosen.
		EXPECT_TRUE (menu->getItem (0)->updateEnabled ());
		EXPECT_TRUE (menu->getItem (2)->updateEnabled ());
	}
	seventh->setBypass (true);
	{
		auto menu = adoptPtr (new UMenu);
		control->fillMenu (*menu);
		EXPECT_EQ (menu->getItem (2)->getTitle (), String ("i7: Test Device (Bypassed)")) << "bypassed wins over off";
	}

	EXPECT_TRUE (control->choose (1, kCommandModifier));
	EXPECT_TRUE (second->isBypassed ()) << "Command toggles the bypass";
	EXPECT_TRUE (control->choose (1, kCommandModifier));
	EXPECT_FALSE (second->isBypassed ());
	EXPECT_TRUE (control->choose (1, kCommandModifier | kShiftModifier));
	EXPECT_EQ (second->getValueByPath ("edit")->getValue (), 1) << "anything but Command alone opens the editor";
	EXPECT_FALSE (control->choose (12, 0));

	// The context menu and the menu's choice reach the same.
	auto menu = adoptPtr (new UMenu);
	FMessage context ("ContextMenu");
	context.setObject ("Menu", menu.get (), false);
	EXPECT_EQ (control->handleMessage (&context), 1);
	EXPECT_EQ (menu->countItems (), 3);
	setKpxSlotClassFactory (factory);
}

// In a window, as the engineer meets it: a right click on the list, as a
// left one, pops up the used slots (the menu asks its items first: they can
// be chosen) and the one chosen opens its editor.
TEST (FolderListControl, ARightClickPopsUpTheSlotsAndTheChoiceOpensOne)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	KpxSlotClassFactory factory = setKpxSlotClassFactory (&EngineTest::makeSlotTestDevice);
	auto folder = IPtr<ASlotFolder>::adopt (new ASlotFolder ("Inserts", 8, 6, ASlotFolder::kPluginSlots));
	folder->setOwnerName (String ("Vox"));
	auto* third = FCast<APluginSlot> (folder->getSlot (2));
	ASSERT_TRUE (third->loadPluginClass (FUID (0x1234, 0x5678, 0x9ABC, 0xDEF0), true, false, true));
	auto window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (100, 100, 300, 200), 0, u"Strip"));
	ASSERT_TRUE (window->open ());
	window->addView (new AFolderListControl (URect (10, 10, 30, 28), folder->getValueByPath ("infoList")));
	std::vector<std::string> shown;
	int32 choosable = 0;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point&) -> UMenuItem* {
		shown = folderListTitles (*menu);
		for (int32 i = 0; i < menu->countItems (); i++)
			choosable += menu->getItem (i)->updateEnabled () ? 1 : 0;
		return menu->countItems () > 0 ? menu->getItem (0) : nullptr;
	});
	for (uint16 button : {kRightButton, kLeftButton})
	{
		shown.clear ();
		choosable = 0;
		third->getValueByPath ("edit")->setValue (0);
		HeadlessEvent event;
		event.where = Point (120, 120);
		event.button = button;
		event.kind = HeadlessEvent::kMouseDown;
		scope.platform ().postEvent (event);
		event.kind = HeadlessEvent::kMouseUp;
		scope.platform ().postEvent (event, 20);
		scope.platform ().advance (60);
		EXPECT_EQ (shown, (std::vector<std::string> {"i3: Test Device"})) << button;
		EXPECT_EQ (choosable, 1) << button;
		EXPECT_EQ (third->getValueByPath ("edit")->getValue (), 1) << "the chosen slot's editor opens";
	}
	HeadlessServices::setMenuPopupHandler (nullptr);
	window->doClose ();
	setKpxSlotClassFactory (factory);
}
