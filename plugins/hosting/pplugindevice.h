// Device plug-ins of the studio: a class of category "Device Class" or
// "Remote Devices" (class flag bit 0 set) from a module becomes a
// PPluginDevice, a device of the studio's tree that forwards its name,
// parameters, state, window and setup view to the plug-in object. Such
// classes are created once at start-up (hook "PPluginDevice", priority 50)
// and added to the studio; the component registry then forgets them.
//
// Every call into the plug-in is guarded, and what it answers is checked:
// a parameter it offers that is no host value is skipped.
//
// Threads: main thread only.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

#include "core/iptr.h"
#include "devices/ports/pdevice.h"

#include <vector>

class FComponentDescription;
class UBitmap;
class UValue;

/** Hands the changes a device plug-in announces to its setup view. */
class PSetupViewUpdateHandler : public CmObject
{
public:
	DECLARE_CMCLASS (PSetupViewUpdateHandler, CmObject)
	PSetupViewUpdateHandler () = default;
	PSetupViewUpdateHandler (const PSetupViewUpdateHandler& other) = default;
	/** The message code goes to the view's notifyChanged when it is set. */
	void update (FUnknown* sender, int32 message) override;
	CmObject* view = nullptr; ///< borrowed; null until the view exists
};

class PPluginDevice : public PDevice
{
public:
	DECLARE_CMCLASS (PPluginDevice, PDevice)

	/** Keeps the object (taking over the caller's reference); the device
	 * interface is borrowed from it. */
	PPluginDevice (const char8* name, const char16* displayName, FUnknown* plugObject, Kpx::IDevicePlugin* device);
	PPluginDevice (const PPluginDevice& other);
	~PPluginDevice () override;

	tresult queryInterface (const TUID iid, void** obj) override;

	/** Initialises the plug-in with the device as context (false when it
	 * refuses), names it, registers its panel and collects its parameters. */
	bool openPorts () override;
	/** Unregisters the panel and terminates the plug-in (false when it
	 * refuses: the parameters stay). Nothing while the node is locked. */
	bool closePorts () override;
	/** The plug-in's own state; the device adds nothing. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	int32 handleMessage (FMessage* message) override { return 0; }
	/** A user change of one of the device's values reaches the plug-in. */
	void updateFrom (CmObject* sender, int32 message) override;
	UValue* getParameterValue (int32 tag) override;
	bool setParameterValueNotify (int32 tag, float normalized) override;
	float toNormalized (int32 tag, float value) override;
	float fromNormalized (int32 tag, float value) override;
	/** Kind 0 the plug-in's window, 100 its setup view; else null. */
	CmObject* createView (int32 kind) override;

	int32 countParameters () const { return (int32)values.size (); }
	/** -1 outside the list. */
	int32 getParameterTag (int32 index) const;
	/** The plug-in's name of the parameter; false without one. */
	bool getParameterTitle (int32 index, String& title);
	/** The first value flagged for automation's target edits; -1 when none. */
	int32 getFirstFlaggedParameter () const;
	/** The plug-in's icon: its bitmap as it is, or a platform image wrapped
	 * once and kept (the same image gives the same bitmap); null without
	 * one. No reference added. */
	UBitmap* getIcon ();
	void restart (int32 mode, int32 argument);
	void deviceNameChanged ();
	bool getTypeTitle (String& title);

	Kpx::IDevicePlugin* getDevicePlugin () const { return device; }

	/** Extra device factories tried before the plain device is made. */
	using Factory = PDevice* (*) (FUnknown* object, FComponentDescription* description, Kpx::IDevicePlugin* device);
	static void addFactory (Factory factory);
	/** The registry's wrapper of IDevicePlugin objects: a device for the
	 * object, named after its class. */
	static PDevice* makeDevice (FUnknown* object, FComponentDescription* description);
	/** The start-up step: creates the collected classes, adds the devices to
	 * the studio and removes every collected class from the registry. */
	static int32 createCollectedDevices ();
	/** The classes the init hook collected (for tests). */
	static std::vector<FUID>& collectedClasses ();
	/** Registers the init hook and the wrapper (hook "PPluginDevicePre"). */
	static void registerHooks ();
	static void unregisterHooks ();

	static constexpr int32 kLocked = 0x800;

private:
	bool isLocked () const { return (getNodeFlags () & kLocked) != 0; }
	void collectParameters ();
	void releaseParameters ();
	int32 indexOfValue (UValue* value) const;

	Kpx::IDevicePlugin* device = nullptr;
	FUnknown* plugObject = nullptr;
	std::vector<UValue*> values;
	Kpx::IDeviceParameters* parameters = nullptr;
	IPtr<UBitmap> icon;
	bool panelRegistered = false;
};
