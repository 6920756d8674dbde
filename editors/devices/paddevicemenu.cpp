/*
 * Builds one menu item per entry in list order. The maker is registered with the studio at
 * start-up and withdrawn at shut-down.
 */
#include "editors/devices/paddevicemenu.h"

#include "core/onetimeprocedure.h"
#include "ui/menus/umenu.h"

UMenu* makeAddDeviceMenu (const std::vector<PStudio::AddDeviceEntry>& entries)
{
	auto* menu = new UMenu;
	for (const PStudio::AddDeviceEntry& entry : entries)
		if (entry.separator)
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		else
			menu->appendItem (entry.title.text16 (), entry.tag, nullptr);
	return menu;
}

namespace {

ONE_TIME_STARTUP (installAddDeviceMenu, "PStudioAddDeviceMenu", 50)
{
	PStudio::setAddDeviceMenuMaker (makeAddDeviceMenu);
	return true;
}

// Another maker installed since stays.
ONE_TIME_SHUTDOWN (removeAddDeviceMenu, "PStudioAddDeviceMenu", 50)
{
	// Setting null hands back the installed maker, so one call both reads and clears it before the
	// comparison.
	PStudio::AddDeviceMenuMaker current = PStudio::setAddDeviceMenuMaker (nullptr);
	if (current != &makeAddDeviceMenu)
		PStudio::setAddDeviceMenuMaker (current);
	return true;
}

} // namespace
