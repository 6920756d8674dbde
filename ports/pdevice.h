// Devices of the studio's device tree: the top-level device that owns input
// and output ports, connects other objects to its first port through
// IConnector, answers itself as the enclosing device of its subtree and
// offers its setup view.
//
// Main thread only; the port arrays are not locked.
#pragma once

#include "ports/pdevicenode.h"

#include <vector>

class PPort;

/** Connects an object to a device's first port of the fitting direction. */
class IConnector : public FUnknown
{
public:
	/** Null disconnects all ports of the device (0). A port: the device's
	 * first port of the same direction drops its connections and connects to
	 * it (0); 2 for no port or another type, 4 when the device has no port of
	 * that direction. */
	virtual int32 connect (FUnknown* port) = 0;
	/** Whether the device's first port of that direction lists the port. */
	virtual bool isConnected (FUnknown* port) = 0;

	static constexpr FUID iid{0x2C74B9E0, 0x5A1F4D86, 0xB3E0C52A, 0x97F1D46B};

protected:
	~IConnector () = default;
};

/** A device: a node with an array of input ports and one of output ports,
 * each in the order of addition. The arrays own their ports. */
class PDevice : public PDeviceNode, public IConnector
{
public:
	DECLARE_CMCLASS (PDevice, PDeviceNode)

	/** The view kind of a device's setup view. */
	static constexpr int32 kSetupViewKind = 100;

	/** The identifier (node name) and an optional display name; no parent
	 * (the studio inserts devices into the tree). */
	explicit PDevice (const char8* name = nullptr, const char16* displayName = nullptr);
	/** The node part, the device class and clones of every port (each owned
	 * by the copy). */
	PDevice (const PDevice& other);
	/** Disconnects every port and takes registered ones off the registry
	 * before it releases them. */
	~PDevice () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return PDeviceNode::addRef (); }
	uint32 release () override { return PDeviceNode::release (); }

	PDevice* getDevice () override { return this; }
	/** Kind 100: the view the component registry knows for the device's
	 * exact class under the name "Setup"; null for other kinds and when none
	 * is registered. */
	CmObject* createView (int32 kind) override;
	using PDeviceNode::createView;
	/** As the node; kind 1 also tells the MIDI inputs' peers ("SetFreezeLock"). */
	void setLocked (bool on, int32 kind) override;

	// ---- ports ----
	/** Appends the port (the device takes over the caller's reference and
	 * becomes its owner); with registerPort it is registered with the port
	 * registry. False for null. */
	bool addInput (PPort* port, bool registerPort = false);
	bool addOutput (PPort* port, bool registerPort = false);
	/** Disconnects the port, takes it off the registry when registered and
	 * releases it. False when it is not a port of that list. */
	bool removeInput (PPort* port);
	bool removeOutput (PPort* port);
	/** The ports, or those whose type equals the text ignoring case. */
	int32 countInputs (const char8* type = nullptr) const;
	int32 countOutputs (const char8* type = nullptr) const;
	/** The index-th port (of that type); null outside. */
	PPort* getInput (int32 index, const char8* type = nullptr) const;
	PPort* getOutput (int32 index, const char8* type = nullptr) const;
	PPort* findInputByName (const ConstString& portName) const;
	PPort* findOutputByName (const ConstString& portName) const;
	/** Null when a device name is given and is not this device's; else the
	 * first input (or output) of that name. */
	PPort* findPort (const char8* deviceName, const ConstString& portName, bool input) const;
	/** Appends every connection of the index-th port; false outside. */
	bool collectInputConnections (int32 index, std::vector<PPort*>& list) const;
	bool collectOutputConnections (int32 index, std::vector<PPort*>& list) const;

	/** open on every output, then every input; true. */
	virtual bool openPorts ();
	/** close on every output, then every input; true. */
	virtual bool closePorts ();
	/** closePorts, openPorts, portsReopened; true. */
	virtual bool reopenPorts ();
	/** Every input, then every output, drops all its connections. */
	void disconnectAllPorts ();

	// ---- the studio's calls (main thread) ----
	/** The device's default state after it was opened. Nothing here. */
	virtual void initDefaults () {}
	/** closePorts, openPorts, initDefaults; the result of openPorts. (Named
	 * apart from the device layer's own reset of its driver.) */
	virtual bool resetDevice ();
	/** Around a change of the active project. Nothing here. */
	virtual void beginProjectSwitch () {}
	virtual void endProjectSwitch () {}
	/** After a project and its stored device data were loaded. Nothing here. */
	virtual void afterProjectLoaded () {}
	/** The device writes its own settings (the studio saves the device list). */
	virtual void saveSettings () {}
	/** Whether the device holds a change its project has not saved: here its
	 * touched mark; a device stored with the project may compare its state
	 * with the one saved, so a change taken back asks nothing. */
	virtual bool hasUnsavedState () { return isTouched (); }
	/** The project was saved or opened: the device's state now counts as
	 * saved. Here its touched marks are cleared. */
	virtual void markStateSaved () { clearTouched (); }
	/** The component class name the device was created from (empty: the
	 * program made it itself). */
	const FString& getComponentClassName () const { return componentClass; }
	void setComponentClassName (const char8* name) { componentClass.assign (name ? name : ""); }

	// ---- IConnector ----
	int32 connect (FUnknown* port) override;
	bool isConnected (FUnknown* port) override;

	// ---- studio setup ----
	/** The folder the studio setup lists the device under (say "MIDI"),
	 * or null for none. */
	virtual const char8* getSetupGroup () const { return nullptr; }

	// ---- device class ----
	/** The device class text, "Device Class" while it is empty. */
	const char8* getDeviceClassText () const;
	/** Stores the text; "Device Class" empties it. */
	void setDeviceClass (const char8* text);

private:
	static bool removePort (std::vector<PPort*>& list, PPort* port);
	static PPort* portAt (const std::vector<PPort*>& list, int32 index, const char8* type);
	static int32 countOf (const std::vector<PPort*>& list, const char8* type);
	static PPort* findByName (const std::vector<PPort*>& list, const ConstString& portName);
	static bool collectConnections (PPort* port, std::vector<PPort*>& list);

	FString deviceClass;
	FString componentClass;
	std::vector<PPort*> inputs;
	std::vector<PPort*> outputs;
};
