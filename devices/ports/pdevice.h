// Devices of the studio's device tree as far as their ports go: a device node
// and the device that owns input and output ports and connects other objects
// to its first port through IConnector.
//
// Main thread only; the port arrays are not locked.
#pragma once

#include "core/fnode.h"

#include <vector>

class PDevice;
class PPort;

/** A node of the studio's device tree. */
class PDeviceNode : public FNode
{
public:
	DECLARE_CMCLASS (PDeviceNode, FNode)

	PDeviceNode () = default;
	PDeviceNode (const char8* name, FNode* parent) : FNode (name, parent) {}
	PDeviceNode (const PDeviceNode& other) = default;

	/** The device the node belongs to: a device answers itself, any other
	 * node its nearest device above; null when there is none. */
	virtual PDevice* getDevice ();
};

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

	/** The identifier (node name) and an optional display title; no parent
	 * (the studio inserts devices into the tree). */
	explicit PDevice (const char8* name = nullptr, const char16* title = nullptr);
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
	const FString& getTitle () const { return title; }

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
	virtual void portsReopened () {}
	/** Every input, then every output, drops all its connections. */
	void disconnectAllPorts ();

	// ---- IConnector ----
	int32 connect (FUnknown* port) override;
	bool isConnected (FUnknown* port) override;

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

	FString title;
	FString deviceClass;
	std::vector<PPort*> inputs;
	std::vector<PPort*> outputs;
};
