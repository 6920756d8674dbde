/*
 * Keeps a driver menu and its chosen entry in step with the device layer. The constructor and a
 * changed device index both lead to update, which does all the work: it refills the menu if
 * needed, then looks for the driver whose display name equals the device's.
 */
#include "editors/audiosystem/ptiroxdevicevalue.h"

#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "ui/menus/umenu.h"

MetaClass PTiroxDeviceValue::metaClass ("PTiroxDeviceValue",
                                        [] () -> FUnknown* { return static_cast<CmObject*> (new PTiroxDeviceValue); },
                                        nullptr, &UMenuValue::metaClass, 0);

namespace
{
constexpr int32 kNoDriverTag = -1;
constexpr int32 kSeparatorTag = -1000;
} // namespace

// In tag mode the value is an entry's tag and not its position: driver 0 is the third entry, yet
// its value is 0.
PTiroxDeviceValue::PTiroxDeviceValue (int32 index) : UMenuValue (nullptr, kTagMode), deviceIndex (index)
{
	update ();
}

void PTiroxDeviceValue::setDeviceIndex (int32 index)
{
	if (index == deviceIndex)
		return;
	deviceIndex = index;
	update ();
}

void PTiroxDeviceValue::update ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	if (!manager)
	{
		setValue (kNoDriverTag);
		return;
	}
	// With a negative index the menu is still filled, but the value is left alone.
	PDevice* device = deviceIndex >= 0 ? FCast<PDevice> (manager->getChild (deviceIndex)) : nullptr;
	UMenu* items = getMenu ();
	const int32 drivers = manager->countDrivers ();
	// The 2 stands for "No Driver" and the separator: three drivers make five entries, tagged -1,
	// -1000, 0, 1 and 2.
	if (items->countItems () != drivers + 2)
	{
		items->removeAll ();
		if (UMenuItem* none = items->appendItem (getTranslatedLiteral ("No Driver"), kNoDriverTag, nullptr))
			none->setEnabled (false);
		items->appendItem (UMenu::kSeparatorTitle, kSeparatorTag, nullptr);
		for (int32 i = 0; i < drivers; i++)
		{
			// A driver without a name still gets an entry, so that the entry count above comes out
			// right.
			const char16* title = manager->getDriverDisplayName (i);
			items->appendItem (title ? title : u"", i, nullptr);
		}
		updateRange ();
	}
	if (device)
	{
		const String& shown = device->getDisplayName ();
		for (int32 i = 0; i < drivers; i++)
			if (const char16* title = manager->getDriverDisplayName (i); title && shown.compare (String (title)) == 0)
			{
				setValue (i);
				break;
			}
	}
	else if (deviceIndex >= 0)
		setValue (kNoDriverTag);
}
