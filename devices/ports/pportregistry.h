// The port registry: the one process-wide list of the ports that devices
// offer for connections (the device layer's audio ports, MIDI ports),
// numbered in registration order, found by ID, number or query, and the one
// place that tells listeners and dependents about changes of ports.
//
// Main thread only; no lock. Dependents hear changes deferred through the
// update handler (the registry is the sender); listeners at once.
#pragma once

#include "objects/cmobject.h"

#include <vector>

class ConstString;
class FAttributes;
class FMessage;
class IPort;
class PAliasPort;
class PDevice;
class PPort;
class PPortDescriptor;
class PPortQuery;

/** Told of every change of a registered port. */
class IPortRegistryNotification
{
public:
	/** port: the changed port's IPort (null for none); code: see PPortRegistry. */
	virtual void portChanged (IPort* port, int32 code) = 0;

protected:
	~IPortRegistryNotification () = default;
};

class PPortRegistry : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (PPortRegistry, CmObject)

	/** Change codes. */
	enum Change : int32
	{
		kPortsChanged = 100,     ///< a port was registered or unregistered
		kUserNameChanged = 101,  ///< PPort::setUserName
		kVisibilityChanged = 102,///< PPort::setVisible
		kConnectionsChanged = 103///< PPort::connect, PPort::disconnect
	};

	/** The program's registry; never null. It is never deleted through a
	 * release. */
	static PPortRegistry* instance ();

	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	/** Sets the port's registered flag, gives it a unique number, takes over
	 * the connections of an alias port with its ID, appends it and announces
	 * 100. False for null or a port already registered. */
	bool registerPort (PPort* port);
	/** Clears the flag, removes the port and announces 100; false when it was
	 * not registered. The port's connections stay. */
	bool unregisterPort (PPort* port);
	/** Disconnects the port from every peer, then unregisters it: 0 done,
	 * 1 it was not registered, 2 no port. */
	int32 releasePort (FUnknown* port);

	int32 countPorts () const { return static_cast<int32> (ports.size ()); }
	/** The index-th registered port; null outside. */
	PPort* portAt (int32 index) const;
	/** The index-th port's IPort (no reference added); null outside. */
	IPort* getPort (int32 index) const;
	PPort* findPortByNumber (int32 number) const;
	/** The first port whose ID equals (case-sensitive); ports without an ID
	 * are skipped. Null for an empty text. */
	PPort* findPortByID (const ConstString& id) const;
	/** IPort of findPortByID (no reference added). */
	IPort* findPort (const char8* id) const;
	/** findPortByID, else resolvePort: what a stored connection reads. */
	PPort* findOrResolvePort (const ConstString& id);
	/** For an ID no registered port has: the project's descriptor of that ID
	 * decides. A "system" port is replaced by the first present visible port
	 * that matches the descriptor; anything else (or no match) by a new alias
	 * port for it. Null without such a descriptor. */
	PPort* resolvePort (const ConstString& id);
	/** The first registered visible port that matches the descriptor. */
	PPort* findBestPortForDescriptor (const PPortDescriptor& descriptor) const;

	// ---- the project's descriptors of connected ports ----
	/** Appends to the sub-list "PortDescriptors" the descriptor of every
	 * registered port with a connection, except merged and alias ports (a
	 * port without an ID writes nothing). */
	void storeProjectDescriptors (FAttributes& attributes);
	/** Replaces the project's descriptors with those of "PortDescriptors";
	 * reading ends at the first entry that does not read. */
	void loadProjectDescriptors (FAttributes& attributes);
	void clearProjectDescriptors ();
	int32 countProjectDescriptors () const { return static_cast<int32> (projectDescriptors.size ()); }

	// ---- alias ports ----
	/** A new alias port for the descriptor, registered and kept by the
	 * registry (no reference for the caller); announces 100. */
	PAliasPort* createAliasPort (PPortDescriptor* descriptor);
	/** The alias port for the port's ID (an existing one, else a new one
	 * described from the port); with moveConnections it takes over the
	 * port's connections. Null for a port without an ID. */
	PAliasPort* substituteAliasPort (PPort* port, bool moveConnections);
	/** Disconnects and removes every alias port whose ID names the device. */
	void removeAliasPortsOfDevice (PDevice* device);
	/** Posts "CheckAliasPort" for the port to the registry: an alias port
	 * without connections is removed once the current operation is over. */
	void postCheckAliasPort (PAliasPort* port);
	/** Connects the port with the port the description's ID names; when that
	 * port is missing, with an alias port for it, whose connections move to
	 * the port as soon as it is registered. The port connected; null when
	 * the description has no port ID or the connection was refused. */
	PPort* connectByDescription (PPort* port, PPortDescriptor* description);
	/** Moves the connections of every alias port that holds some (visible
	 * ones only with showDialog; of the type when given) to each present
	 * port that matches its description. There is no dialog here: with
	 * showDialog the check lists the ports it leaves and moves nothing. */
	void checkMissingPorts (bool showDialog, const char8* type);
	int32 countAliasPorts () const { return static_cast<int32> (aliasPorts.size ()); }

	/** "CheckAliasPort": handled. */
	int32 handleMessage (FMessage* message) override;
	/** Appends every registered port the query accepts, in registry order;
	 * true when the list is not empty afterwards. */
	bool collectMatchingPorts (const PPortQuery& query, std::vector<PPort*>& list) const;
	/** True when a registered port's owner is a device of that name. */
	bool isDeviceNameInUse (const char8* deviceName) const;

	/** Posts the code to the dependents (deferred, the registry as sender),
	 * then calls every listener at once with the port's IPort. */
	void notifyPortChange (PPort* port, int32 code);
	/** A registered port is being destroyed: it leaves the list and 100 is
	 * announced without a port. Called by the port's destructor. */
	void portDestroyed (PPort* port);

	/** Appended without a check for duplicates. */
	void addListener (IPortRegistryNotification* listener);
	/** Removes the first entry equal to it. */
	void removeListener (IPortRegistryNotification* listener);

	~PPortRegistry () override;

private:
	PPortRegistry () = default;

	PAliasPort* findAliasPort (const ConstString& id) const;
	/** Takes the alias port off both lists (announcing 100) and releases it. */
	void removeAliasPort (PAliasPort* alias);

	std::vector<PPort*> ports;
	std::vector<PAliasPort*> aliasPorts; // one reference each
	std::vector<PPortDescriptor*> projectDescriptors; // one reference each
	std::vector<IPortRegistryNotification*> listeners;
};
