#include "editors/devices/paddevicemenu.h"

#include "components/fcomponentregistry.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "ui/app/uitestsupport.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <string>

// The menu shows the studio's entries in order: an item per class (title,
// tag, no target), the separator between categories.
TEST (AddDeviceMenu, ItemsAndSeparatorsFollowTheEntries)
{
	uitest::HeadlessScope scope;
	std::vector<PStudio::AddDeviceEntry> entries (3);
	entries[0].title = String ("Synth");
	entries[0].tag = 0;
	entries[1].separator = true;
	entries[2].title = String ("Remote");
	entries[2].tag = 1 + 256 * 2;
	auto menu = IPtr<UMenu>::adopt (makeAddDeviceMenu (entries));
	ASSERT_EQ (menu->countItems (), 3);
	EXPECT_EQ (menu->getItem (0)->getTitle (), String ("Synth"));
	EXPECT_TRUE (menu->getItem (1)->isSeparator ());
	EXPECT_EQ (menu->getItem (1)->getTag (), 0);
	EXPECT_EQ (menu->getItem (2)->getTag (), 1 + 256 * 2);
	EXPECT_EQ (IPtr<UMenu>::adopt (makeAddDeviceMenu ({}))->countItems (), 0);
}

// The start-up hook gives the studio its menu maker; the studio's menu
// then holds its classes, one item per class of each category with
// classes and a separator between two such categories. The end takes back
// only its own maker.
TEST (AddDeviceMenu, TheStartUpHookGivesTheStudioItsMenu)
{
	uitest::HeadlessScope scope;
	constexpr const char* kFirstId = "5C1E0D7A2B3F4E6A8D9C0B1A2F3E4D5C";
	constexpr const char* kSecondId = "6D2F1E8B3C4A5F7B9E0D1C2B3A4F5E6D";
	FComponentRegistry* registry = FComponentRegistry::instance ();
	auto make = [] (FUnknown*, FComponentDescription*, int64) -> FUnknown* { return nullptr; };
	ASSERT_TRUE (registry->registerClass ("Add Menu Test A", "First Class", 0, make, kFirstId));
	ASSERT_TRUE (registry->registerClass ("Add Menu Test B", "Second Class", 0, make, kSecondId));
	auto studio = IPtr<PStudio>::adopt (new PStudio);
	const int32 before = studio->countDeviceCategories ();
	studio->addDeviceCategory ("Add Menu Test A");
	studio->addDeviceCategory ("Add Menu Test Empty");
	studio->addDeviceCategory ("Add Menu Test B");

	PStudio::AddDeviceMenuMaker previous = PStudio::setAddDeviceMenuMaker (nullptr);
	EXPECT_EQ (studio->buildAddDeviceMenu (), nullptr);
	ASSERT_TRUE (OneTimeProcedure::runRegistered (true, "PStudioAddDeviceMenu", 50));
	auto menu = IPtr<UMenu>::adopt (studio->buildAddDeviceMenu ());
	ASSERT_TRUE (menu);
	const int32 n = menu->countItems ();
	ASSERT_GE (n, 3);
	EXPECT_EQ (menu->getItem (n - 1)->getTitle (), String ("Second Class"));
	EXPECT_EQ (menu->getItem (n - 1)->getTag (), before + 2);
	EXPECT_TRUE (menu->getItem (n - 2)->isSeparator ()) << "the empty category adds none";
	EXPECT_EQ (menu->getItem (n - 3)->getTitle (), String ("First Class"));
	EXPECT_EQ (menu->getItem (n - 3)->getTag (), before);

	auto other = [] (const std::vector<PStudio::AddDeviceEntry>&) -> UMenu* { return nullptr; };
	PStudio::setAddDeviceMenuMaker (other);
	ASSERT_TRUE (OneTimeProcedure::runRegistered (false, "PStudioAddDeviceMenu", 50));
	EXPECT_EQ (PStudio::setAddDeviceMenuMaker (&makeAddDeviceMenu), +other);
	ASSERT_TRUE (OneTimeProcedure::runRegistered (false, "PStudioAddDeviceMenu", 50));
	EXPECT_EQ (PStudio::setAddDeviceMenuMaker (previous), nullptr);
	studio = nullptr;
	registry->removeById (kFirstId);
	registry->removeById (kSecondId);
}
