// The driver choice of the audio system's setup ("qdrvDriver"): a menu value
// over the device layer's drivers. Its menu holds "No Driver" (tag -1), a
// separator (tag -1000) and each driver's display name (tag: the driver's
// index); its value is the index of the driver that the device at the
// device index (a child of the device-layer manager; 0: the current device)
// runs, -1 for none. update rebuilds the menu when the layer's drivers
// changed and follows the device. "No Driver" is shown while no driver runs
// but is never offered as a choice: the program cannot record without one.
//
// Main thread only.
#pragma once

#include "ui/menus/umenuvalue.h"

class PTiroxDeviceValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (PTiroxDeviceValue, UMenuValue)

	explicit PTiroxDeviceValue (int32 deviceIndex = 0);
	PTiroxDeviceValue (const PTiroxDeviceValue& other) = default;

	int32 getDeviceIndex () const { return deviceIndex; }
	/** Another device: updated. */
	void setDeviceIndex (int32 index);
	/** The menu anew when the drivers changed, the value of the device's driver. */
	void update ();

private:
	int32 deviceIndex;
};
