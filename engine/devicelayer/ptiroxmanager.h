// The device-layer manager: the program's one adapter to the audio device
// layer. It creates the layer (the component "Tirox" / "Device Manager"),
// opens the stored driver (falling back to driver 0, then 1, and telling the
// user when the stored one did not open), keeps one PTiroxDevice per opened
// driver as its child (the current device is child 0), turns the layer's
// notifications into actions and into messages for the audio-system device,
// and answers the engine's questions about rate, block size and running.
//
// Everything here runs on the main thread; the layer calls the engine's
// processor on its own thread and its notifications arrive as posted
// messages. Without a layer (the component is missing) every query answers
// its default: 44100 Hz, 64 frames, not running, no drivers.
#pragma once

#include "ports/pdevice.h"

#include "core/imessage.h"
#include "core/iptr.h"
#include "objects/cmcontainer.h"

class FComponentRegistry;
class FMessage;
class PTiroxDevice;

namespace Tirox {
class IDeviceManager;
class IDevice;
class IProcessor;
} // namespace Tirox

class PTiroxManager : public PDevice, public IMessageReceiver
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTiroxManager, PDevice)

	static constexpr const char8* kSettingsGroup = "TIROX";
	static constexpr double kDefaultSampleRate = 44100;
	static constexpr int32 kDefaultBlockSize = 64;

	/** Creates the layer through the registry's component (none: the
	 * manager lives without a layer) and becomes its message receiver. The
	 * first manager made is the program's (instance) until it goes. */
	explicit PTiroxManager (FComponentRegistry* registry = nullptr);
	~PTiroxManager () override;

	/** The program's manager; null before the start-up hook made it. */
	static PTiroxManager* instance ();

	/** Tirox::IDeviceManager gives the layer (null without one). */
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return PDevice::addRef (); }
	uint32 release () override { return PDevice::release (); }

	/** The layer; null without one. Not counted. */
	Tirox::IDeviceManager* getLayer () const { return layer.get (); }
	/** The current device (child 0); null when none. */
	PTiroxDevice* getCurrentDevice () const;
	int32 countDevices () const { return countChildren (); }
	PTiroxDevice* getDeviceAt (int32 index) const;

	// ---- queries and settings ----
	/** The receiver of the manager's messages (borrowed): its handleMessage
	 * gets the layer's notifications and the manager's own. */
	void setAudioDevice (CmObject* device) { audioDevice = device; }
	void setProcessor (Tirox::IProcessor* processor);
	/** Takes the processor out of the layer if it is the one set last, so a
	 * processor's owner going away leaves no device running it (the layer
	 * keeps it alive, but not what it borrows). Main thread. */
	void removeProcessor (Tirox::IProcessor* processor);
	bool isRunning ();
	int32 getProcessLevel ();
	bool setAudioBoost (bool on);
	void setWorkerMode (int32 mode);
	int32 countDrivers ();
	const char8* getDriverName (int32 index);
	const char16* getDriverDisplayName (int32 index);
	bool hasDriver (const char8* name);
	/** The layer's rate; 44100 when it answers 0 or less. */
	double getSampleRate ();
	double getEffectiveSampleRate () { return getSampleRate () * getPullFactor (); }
	int32 getBlockSize ();
	bool isSampleRateSupported (double rate);
	double getPullFactor ();
	bool isPullFactorSupported (double factor);
	bool isExternallyClocked ();
	bool setSampleRateAndPull (double rate, double factor);
	void updateProcessing ();
	bool isDirectMonitoringOn ();
	/** Whether the current device monitors inputs in hardware; neither the
	 * dummy nor the JACK driver does (false), nor does a missing device. */
	bool supportsDirectMonitoring ();
	/** Whether the current device mixes its inputs into its outputs by a
	 * matrix of its own (Tirox::IMonitoringMatrix: the dummy driver; JACK
	 * has none, monitoring then stays in the engine). */
	bool hasMonitoringMatrix ();
	/** Hands one cell of the device's matrix over (device pins); applied at
	 * the commit. Nothing without a matrix. */
	void setDirectMonitoringGain (int32 inputPin, int32 outputPin, float gain);
	/** Applies the cells handed over; the host time in seconds from which
	 * the device plays them (0 without a matrix), -1 when the device could
	 * not take them (they stay staged for the next commit). */
	double commitDirectMonitoring ();
	/** The layer's clock in seconds (single precision scale, as stored). */
	double getLayerTime ();
	bool hasSyncSupport ();
	FUnknown* activateSync (bool on, int64 offset);
	PTiroxDevice* findDeviceByName (const char8* name) const;
	PTiroxDevice* findDeviceByLayerDevice (Tirox::IDevice* device) const;
	void setHardwareActive (bool on);

	// ---- the layer and the driver ----
	bool startLayer ();
	bool stopLayer (int32 flag = 1);
	void sendBlockSizeChanged ();
	void sendUpdateMonitoring ();
	/** Makes the named driver the device (null: none); replace closes the
	 * previous one first. The new device, the unchanged current one, or null
	 * (the layer's reason in errorText). */
	PTiroxDevice* selectDevice (const char8* name, bool replace, String* errorText = nullptr);
	/** Opens the closed devices again (index < 0: all); true when one opened. */
	bool reopenDevices (int32 index);
	/** Opens the driver stored in "TIROX" / "DeviceName" with its fall-backs. */
	void openStoredDevice ();
	/** The layer reported the device removed. */
	void handleDeviceRemoved (PTiroxDevice* device);
	void stopAndCloseAll ();
	bool closeDevice (PTiroxDevice* device);
	/** Shows the device's control panel (the layer's own, modal window):
	 * the transport stops first and the front window is disabled while it
	 * is shown. Nothing while a panel is shown already or for a device
	 * without a layer device; true when the layer showed it. */
	bool openControlPanel (PTiroxDevice* device);
	/** A control panel is being shown. */
	bool isControlPanelOpen () const { return panelOpen; }

	/** Opens the stored driver and starts the layer; false without a layer. */
	bool openPorts () override;
	/** Stops the layer and closes every device. */
	bool closePorts () override;
	/** Resets every device, then starts the layer when active. */
	void reset ();
	/** "DeviceName", "ProcessLevel", then every device's own settings. */
	void storeSettings ();
	bool isActive () const { return active; }

	// IMessageReceiver: the layer's notifications. Always handled.
	int32 receiveMessage (IMessage* message) override;

	// ---- the user ----
	/** The dialog shown when the layer removed a device: answers 0 when
	 * dismissed, else 1 with the chosen driver index (-1: no driver). Null
	 * (the default): nobody answers, so the device stays closed and the
	 * user is told once. Either way the device is looked for while it is
	 * away. The program installs PTiroxUnpluggedDialogController::
	 * runRemovedDeviceDialog. */
	using RemovedDeviceDialog = int32 (*) (void* context, PTiroxDevice* device, int32 index, int32& driverIndex);
	static void setRemovedDeviceDialog (RemovedDeviceDialog dialog, void* context);
	/** What the user is told of a device that went and came back: the
	 * start, the device's display name, then one of the endings (the gone
	 * texts go on with a sentence of their own). The program's alerts tell
	 * the return in the alert of the device's end that still shows. */
	static constexpr const char16* kDeviceTextStart = u"The audio device \"";
	static constexpr const char16* kDeviceGoneDuringTake =
	    u"\" went away during the recording: the takes end where its audio ended.";
	static constexpr const char16* kDeviceRemoved = u"\" was removed.";
	static constexpr const char16* kDeviceBack = u"\" is back.";

private:
	bool hasLayer () const { return layer.get () != nullptr; }
	void sendMessage (const char8* id);
	void forward (IMessage* message);
	/** updateProcessing, "Update Monitoring Activation", then when active
	 * "blockSizeChanged" and startLayer. */
	void commitDeviceChange ();
	void removeDevice (PTiroxDevice* device);
	void tellUser (const char16* text);
	/** The return told once the messages posted before it were delivered:
	 * the port handler's rebuild of the buses (posted by the ports the
	 * device brought) comes first, so the mixer lists the returned
	 * device's outputs while the alert shows, not the old ones. */
	void tellReturn (const String& text);
	/** A removed device is looked for every second (a JACK server started
	 * again): opened again quietly once it answers, and the user told. */
	void watchForReturn ();
	void tryReturn ();
	struct ReturnWatch;
	friend struct ReturnWatch;
	ReturnWatch* returnWatch = nullptr;
	/** While the removed-device dialog runs: the return is told once the
	 * dialog has closed and the device it held (with its ports) is gone,
	 * so the mixer shows the returned device's outputs, not both sets. */
	bool removedDialogRuns = false;
	String returnToTell;

	IPtr<Tirox::IDeviceManager> layer;
	IPtr<FUnknown> layerComponent;
	CmObject* audioDevice = nullptr; ///< borrowed
	Tirox::IProcessor* processorSet = nullptr; ///< the one set last; compared only
	bool active = false;
	bool panelOpen = false;
};
