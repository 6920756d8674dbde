// The port registry: the one process-wide list of the ports that devices
// offer for connections (the device layer's audio ports, MIDI ports),
// numbered in registration order, found by ID, number or query, and the one
// place that tells listeners and dependents about changes of ports.
//
// It also remembers, across runs, the settings of "system" ports (user name,
// hidden state, role) and the user's mappings from missing port IDs to
// replacement ports, in the settings file "Port Setup"; and it keeps the
// project's descriptors of connected ports, by which stored connections find
// their ports again on another run or machine.
//
// Main thread only; no lock. Dependents hear changes deferred through the
// update handler (the registry is the sender); listeners at once.
#pragma once

#include "ports/pport.h"

#include "core/iptr.h"

#include <vector>

class ConstString;
class FAttributes;
class FMessage;
class IPort;
class IStringResult;
class PAliasPort;
class PDevice;
class PPortDescriptor;
class PPortQuery;
struct MTrackConnection;

/** Told of every change of a registered port. */
class IPortRegistryNotification
{
public:
	/** port: the changed port's IPort (null for none); code: see PPortRegistry. */
	virtual void portChanged (IPort* port, int32 code) = 0;

protected:
	~IPortRegistryNotification () = default;
};

/** The registry's face to components. Operations keep this order. */
class IPortRegistry : public FUnknown
{
public:
	virtual int32 countPorts () = 0;
	/** The index-th port; no reference added; null outside. */
	virtual IPort* getPort (int32 index) = 0;
	/** The port with the ID; no reference added; null when none. */
	virtual IPort* findPort (const char8* id) = 0;
	/** Disconnects the port and unregisters it: 0 done, 1 it was not
	 * registered, 2 no port. */
	virtual tresult releasePort (FUnknown* port) = 0;
	/** Writes the ID of a port into the result ("I" when the port brings
	 * signals into the program): 0, also when the ID stays empty; 2 without
	 * a result. */
	virtual tresult makePortID (IStringResult* result, const char8* deviceName, const char8* portName,
	                            bool isInput) = 0;

	static constexpr FUID iid{0xB6C29A8E, 0x5476493E, 0xA8E99F1C, 0xB51AB756};

protected:
	~IPortRegistry () = default;
};

class IPortRegistry2 : public IPortRegistry
{
public:
	/** Appended without a check for duplicates. */
	virtual void addListener (IPortRegistryNotification* listener) = 0;
	/** Removes the first entry equal to it. */
	virtual void removeListener (IPortRegistryNotification* listener) = 0;

	static constexpr FUID iid{0x1F3053C4, 0xD6B54559, 0xA92DF18A, 0x4B3F2F92};

protected:
	~IPortRegistry2 () = default;
};

/** A user's choice that connections stored for a missing port (source ID) go
 * to another port (destination ID). */
class PPortIDMapping : public CmObject
{
public:
	DECLARE_CMCLASS (PPortIDMapping, CmObject)

	PPortIDMapping () = default;
	PPortIDMapping (const ConstString& source, const ConstString& destination);
	PPortIDMapping (const PPortIDMapping& other) = default;

	/** "SourceID" and "DestID" as 16-bit texts. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Needs both, each a port ID; false, nothing changed, otherwise. */
	bool loadAttributes (FAttributes& attributes) override;

	PPortID sourceID;
	PPortID destinationID;
};

class PPortRegistry : public CmObject, public IPortRegistry2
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

	/** IPortRegistry and IPortRegistry2 answer the IPortRegistry2 face. */
	tresult queryInterface (const TUID iid, void** obj) override;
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
	tresult releasePort (FUnknown* port) override;
	tresult makePortID (IStringResult* result, const char8* deviceName, const char8* portName,
	                    bool isInput) override;

	int32 countPorts () override { return static_cast<int32> (ports.size ()); }
	/** The index-th registered port; null outside. */
	PPort* portAt (int32 index) const;
	/** The index-th port's IPort (no reference added); null outside. */
	IPort* getPort (int32 index) override;
	PPort* findPortByNumber (int32 number) const;
	/** The first port whose ID equals (case-sensitive); ports without an ID
	 * are skipped. Null for an empty text. */
	PPort* findPortByID (const ConstString& id) const;
	/** IPort of findPortByID (no reference added). */
	IPort* findPort (const char8* id) override;
	/** findPortByID, else resolvePort: what a stored connection reads. */
	PPort* findOrResolvePort (const ConstString& id);
	/** For an ID no registered port has: the user's mapping of the ID when
	 * one gives a present port; else the project's descriptor of that ID
	 * decides: a "system" port is replaced by the best present port for the
	 * descriptor; anything else (or no match) by an alias port for it. Null
	 * without such a descriptor. */
	PPort* resolvePort (const ConstString& id);
	/** The first registered visible port that matches the descriptor
	 * exactly; else of those that match loosely the one with the fewest
	 * connections (the first among equals); null when none matches. */
	PPort* findBestPortForDescriptor (const PPortDescriptor& descriptor) const;

	// ---- the user's ID mappings ----
	/** Appends a mapping unless one with the same source and destination
	 * exists. Only the first mapping of a source is ever used. */
	void addIDMapping (const ConstString& source, const ConstString& destination);
	/** The port the first mapping of the ID gives (null when that port is
	 * absent, or without a mapping). */
	PPort* findMappedPort (const ConstString& id) const;
	int32 countIDMappings () const { return static_cast<int32> (mappings.size ()); }
	const PPortIDMapping* mappingAt (int32 index) const;

	// ---- remembered settings of "system" ports, the "Port Setup" file ----
	/** Remembers the port's settings under its ID (nothing without an ID). */
	void storePortSettings (PPort* port);
	/** The remembered settings of the ID; null when none. Borrowed. */
	FAttributes* findPortSettings (const ConstString& id) const;
	int32 countPortSettings () const { return static_cast<int32> (portSettings.size ()); }
	/** Reads "Port Setup" (root "PortSetup") from the settings folder; a
	 * missing or unreadable file changes nothing. False then. */
	bool loadPortSetup ();
	/** Stores the settings of every registered "system" port, then writes
	 * "Port Setup", or deletes it when nothing is left to keep. */
	bool savePortSetup ();
	/** Replaces the remembered settings and mappings with those of a port
	 * setup document: entries without a port ID (or repeating one) and
	 * mappings that do not read are dropped, the rest kept in order. */
	void applyPortSetup (FAttributes& document);
	/** Fills the document of the port setup; false when it holds nothing. */
	bool makePortSetup (FAttributes& document);
	/** Forgets every remembered setting and mapping. */
	void clearPortSetup ();

	// ---- track connection records (kind 3: a port by device and port name) ----
	/** Makes the record name the port (none: empty names); false, names
	 * empty, for a port without a device name. */
	bool describeConnection (PPort* port, MTrackConnection& record);
	/** The same for the registered port the track's port is connected to. */
	bool describeTrackConnection (PPort* trackPort, MTrackConnection& record);
	/** Connects the track's port to the port a stored record names: the
	 * registered port with the ID, else the resolved one (mapping, project
	 * descriptor), else a new alias port described from the record. True
	 * also for a record of another kind (nothing done); false only when no
	 * port resulted or the connection was refused. */
	bool connectFromRecord (PPort* trackPort, const MTrackConnection& record);

	// ---- port lists in the defaults store ----
	/** Stores the IDs of the ports (those that have one, in order) as the
	 * string list "Ports" of an attribute set, the object value of the key in
	 * the settings group. */
	void storePortList (const std::vector<PPort*>& list, const char8* group, const char8* key);
	/** Appends the visible registered ports the stored list names (also the
	 * older form: pairs of device and port names of output IDs); true when
	 * the list is not empty afterwards. */
	bool loadPortList (std::vector<PPort*>& list, const char8* group, const char8* key);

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
	/** Collects the alias ports that hold connections (visible ones only
	 * with showDialog; of the type when given). With showDialog they go to
	 * the missing-ports dialog; without it the connections of each (last
	 * first) move to every present port that matches its description
	 * exactly, so the first match ends up with them. */
	void checkMissingPorts (bool showDialog, const char8* type);
	int32 countAliasPorts () const { return static_cast<int32> (aliasPorts.size ()); }

	/** The missing-ports dialog: shown the alias ports that hold connections,
	 * it moves their connections itself (PPort::takeConnectionsFrom) and may
	 * remember mappings (addIDMapping). Null (the default): no dialog is
	 * shown and the alias ports keep their connections. Main thread. */
	using MissingPortsDialog = void (*) (void* context, const std::vector<PAliasPort*>& missing);
	static void setMissingPortsDialog (MissingPortsDialog dialog, void* context);

	/** "CheckAliasPort": handled. */
	int32 handleMessage (FMessage* message) override;
	/** Appends every registered port the query accepts, in registry order;
	 * true when the list is not empty afterwards. */
	bool collectMatchingPorts (const PPortQuery& query, std::vector<PPort*>& list) const;
	/** The same with a counted reference for each port. */
	bool collectMatchingPortRefs (const PPortQuery& query, std::vector<IPtr<PPort>>& list) const;
	/** True when a registered port's owner is a device of that name. */
	bool isDeviceNameInUse (const char8* deviceName) const;

	/** Tells the port choices first (the notifier below), posts the code to
	 * the dependents (deferred, the registry as sender), then calls every
	 * listener at once with the port's IPort. */
	void notifyPortChange (PPort* port, int32 code);
	/** What tells the port choices of the menus (PPortValue, with the
	 * devices above) of a change before anyone else hears of it: their menus
	 * and texts follow the ports. The port value installs its own when its
	 * first value comes (there is nothing to tell before); null: nobody.
	 * Answers the notifier before. Main thread. */
	using PortChoiceNotifier = void (*) (PPort* changed, int32 code);
	static PortChoiceNotifier setPortChoiceNotifier (PortChoiceNotifier notifier);
	/** A registered port is being destroyed: it leaves the list and 100 is
	 * announced without a port. Called by the port's destructor. */
	void portDestroyed (PPort* port);

	void addListener (IPortRegistryNotification* listener) override;
	void removeListener (IPortRegistryNotification* listener) override;

	~PPortRegistry () override;

private:
	PPortRegistry () = default;

	PAliasPort* findAliasPort (const ConstString& id) const;
	/** Takes the alias port off both lists (announcing 100) and releases it. */
	void removeAliasPort (PAliasPort* alias);

	std::vector<PPort*> ports;
	std::vector<PAliasPort*> aliasPorts; // one reference each
	std::vector<PPortDescriptor*> projectDescriptors; // one reference each
	std::vector<PPortIDMapping*> mappings;            // one reference each
	std::vector<FAttributes*> portSettings;           // one reference each
	std::vector<IPortRegistryNotification*> listeners;
};
