// The studio's add-device menu (PStudio::buildAddDeviceMenu): a menu of the
// studio's entries, an item per device class (its title and tag, no
// target) and the separator "~-~" (tag 0) between categories. The start-up
// hook "PStudioAddDeviceMenu" installs it as the studio's menu maker
// (PStudio::setAddDeviceMenuMaker). It came from the devices library.
// Main thread.
#pragma once

#include "devices/studio/pstudio.h"

#include <vector>

/** A new menu of the entries; the caller owns it. */
UMenu* makeAddDeviceMenu (const std::vector<PStudio::AddDeviceEntry>& entries);
