// The dialog the device-layer manager shows when the layer removed a device
// (an interface unplugged, a server stopped): the skin's template
// "UnpluggedTiroxDeviceDialog" over a PTiroxUnpluggedDialogController. It
// says which device went ("message") and offers the drivers
// ("tiroxDevice", a PTiroxDeviceValue of the device's index). OK goes on
// with the chosen driver (the same one: opened again); Cancel leaves the
// device closed with its connections kept. While it shows, the device is
// looked for; at the first idle step after it came back (bound to a layer
// device again, or the manager's current device running) the dialog closes
// itself.
//
// runRemovedDeviceDialog is what the program installs as the manager's
// removed-device dialog (PTiroxManager::setRemovedDeviceDialog).
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "values/fcontroller.h"
#include "values/uvaluecontainer.h"

class PTiroxDevice;

class PTiroxUnpluggedDialogController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTiroxUnpluggedDialogController, FController)

	enum Tag : int32
	{
		kDevice = 100,
	};

	/** The values for the device (held) at its index among the manager's
	 * devices; becomes an idle client. */
	PTiroxUnpluggedDialogController (PTiroxDevice* device, int32 deviceIndex);
	PTiroxUnpluggedDialogController (const PTiroxUnpluggedDialogController&) = delete;
	PTiroxUnpluggedDialogController& operator= (const PTiroxUnpluggedDialogController&) = delete;
	~PTiroxUnpluggedDialogController () override;

	UValue* findValue (const char8* name) override { return values.findValue (name); }
	/** The driver index "tiroxDevice" holds; -1 for none. */
	int32 getSelectedIndex () const;
	/** The text of "message". */
	const String& getMessage () const;
	/** Whether the device is back: bound to a layer device again, or the
	 * manager's current device (the watch opens a new one) runs. */
	bool isDeviceBack () const;
	/** "Idle": once the device is back, the dialog's window closes (posted);
	 * true then. */
	int32 handleMessage (FMessage* message) override;

	/** The manager's removed-device dialog: 0 when dismissed (or closed
	 * because the device came back), else 1 with the chosen driver index. */
	static int32 runRemovedDeviceDialog (void* context, PTiroxDevice* device, int32 index, int32& driverIndex);

private:
	IPtr<PTiroxDevice> device;
	UValueContainer values;
	bool idleClient = false;
	bool closing = false;
};
