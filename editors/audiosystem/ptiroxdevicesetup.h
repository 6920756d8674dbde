// The setup of one device-layer device (the skin's template
// "QdrvDeviceSetup" over a PTiroxDeviceSetupController; the component
// registry's "Setup" view of the class "PTiroxDevice", and the audio system
// setup's "Device Setup" button): the latencies the driver reports (as
// milliseconds at the effective rate, "???" when it cannot tell), its clock
// sources (a choice, disabled with one), whether it runs on an external
// clock (a switch only where the driver cannot tell), direct monitoring
// (where the driver has it), its control panel and a reset of every system
// audio port's name and visibility (asked first).
//
// The controller is an idle client: the latencies follow at every idle
// step, the clock list and clock state at most once a second, or at once
// after setDevice.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "values/fcontroller.h"
#include "values/uvaluecontainer.h"

class PDevice;

class PTiroxDeviceSetupController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTiroxDeviceSetupController, FController)

	enum Tag : int32
	{
		kInputLatency = 100,
		kOutputLatency = 101,
		kClockSource = 102,
		kControlPanel = 103,
		kDirectMonitor = 104,
		kResetPorts = 105,
		kExternallyClocked = 106,
	};
	/** Between two full refreshes at idle steps. */
	static constexpr int32 kRefreshMilliseconds = 1001;

	/** The values, an idle client, setDevice (device). */
	explicit PTiroxDeviceSetupController (PDevice* device);
	PTiroxDeviceSetupController (const PTiroxDeviceSetupController&) = delete;
	PTiroxDeviceSetupController& operator= (const PTiroxDeviceSetupController&) = delete;
	~PTiroxDeviceSetupController () override;

	UValue* findValue (const char8* name) override { return values.findValue (name); }
	PDevice* getDevice () const { return device.get (); }
	/** The device shown (held; null: none); direct monitoring follows what
	 * the driver offers; a forced refresh. */
	void setDevice (PDevice* newDevice);
	/** Latencies; unless forced only once kRefreshMilliseconds passed, the
	 * clock sources (rebuilt only when their names changed) and the
	 * external clock. Nothing for a device without a layer device. */
	void refresh (bool forced);
	/** Asks first; on "Reset" every system audio port (every device's,
	 * hidden ones too) is made visible and loses its user name. */
	void resetPorts ();
	/** "Idle": refresh; "NewDevice": setDevice with the object "device". */
	int32 handleMessage (FMessage* message) override;
	void updateFrom (CmObject* sender, int32 changeKind) override;

	/** Registers the "Setup" view of "PTiroxDevice" (the start-up hook does). */
	static void registerSetupView ();
	/** The template run modally for the device. */
	static void runDialog (PDevice* device);

	/** The latency text: samples as milliseconds at the rate ("%4.3f ms"). */
	static void formatLatency (String& text, int64 samples, double rate);

private:
	IPtr<PDevice> device;
	UValueContainer values;
	int64 lastRefresh = 0;
	bool idleClient = false;

	void setText (int32 tag, const String& text);
};
