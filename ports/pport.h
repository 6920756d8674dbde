// Device ports: the named connection points of the studio's devices. Ports of
// different devices are connected to each other; MIDI events, messages and
// purge requests travel along those connections, and the engine's device
// buses find the device layer's buffers through them.
//
// - PPort is the base with the connection rules, names, flags and the two
//   stored forms; PInput, POutput, PMultiInput and PMultiOutput are the
//   concrete kinds (single or several connections, each direction).
// - A connection is two borrowed pointers, one in each port's list. connect
//   and disconnect change one side; connectBoth (connectTo), disconnectBoth
//   (disconnectFrom) and disconnectAll change both.
// - A port knows the ports whose lists hold it (also one-sided connections)
//   and leaves them all when it is destroyed, so no port keeps a pointer to
//   a port that is gone.
//
// Main thread only: connection lists, names and flags have no lock.
#pragma once

#include "ports/iport.h"

#include "core/fstring.h"
#include "objects/cmobject.h"

#include <vector>

class FAttributes;
class FMessage;
class PDevice;

/** The text of a port ID ("I|device|port" or "O|device|port") while it is
 * handed on. */
class PPortID : public FString
{
public:
	PPortID () = default;
	explicit PPortID (const char8* text) : FString (text) {}
	using FString::operator=;
};

/** Writes the ID of a port: "I" for a port that carries signals out of its
 * device (into the program), "O" for one that takes them in, then "|", the
 * device name, "|" and the port name (never the user name), as 8-bit text.
 * False, text emptied, when either name is missing or empty. */
bool buildPortID (String& out, bool output, const char8* deviceName, const char8* portName);
/** buildPortID with the port's direction, device name and name. */
bool makePortPath (String& out, class PPort* port);
/** Non-empty, begins with I or O, "|" second. */
bool isPortPath (const ConstString& text);
/** A port path that begins with I. */
bool isInputPortPath (const ConstString& text);
/** The text between the first and the last "|" (empty when there is none). */
void portIDDevicePart (const ConstString& id, String& out);
/** The text after the last "|"; empty unless there are two "|". */
void portIDPortPart (const ConstString& id, String& out);

//------------------------------------------------------------------------
/** The base of every port. Abstract: the concrete kinds are below. */
class PPort : public CmObject, public IPort
{
public:
	DECLARE_ABSTRACT_CMCLASS (PPort, CmObject)

	enum Flags : uint32
	{
		kInput = 0x01,        ///< takes signals in (clear: gives them out)
		kMulti = 0x02,        ///< several connections (clear: one)
		kRegistered = 0x04,   ///< listed by the port registry (its alias ports too)
		kHidden = 0x08,       ///< setVisible, loadSettings
		kExclusive = 0x10,    ///< a connection with this port drops a multi peer's others
		kInactive = 0x20,     ///< setActive (false)
		kNoPurgePass = 0x40,  ///< purge requests do not pass through its device
		kConnectFirst = 0x80, ///< a port connecting to it puts it at the head of its list
	};

	/** Events along connections: not taken, taken, taken and stop. */
	enum EventResult : int32
	{
		kEventIgnored = 0,
		kEventTaken = 1,
		kEventTakenStop = 2,
	};

	~PPort () override;

	// ---- FUnknown ----
	/** IPort answers the port's IPort part (reference added). */
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** A copy of the concrete port: same owner, flags, names and id; it is
	 * connected to the same peers in the same order and they list it too. */
	PPort* clone () const override = 0;

	// ---- owner ----
	/** The owner: a PDevice, or another object (the bus of an engine pin);
	 * null for a free port. Borrowed. */
	CmObject* getOwner () const { return owner; }
	/** The owner when it is a PDevice, else null. */
	PDevice* getDevice () const;
	void setOwner (CmObject* newOwner) { owner = newOwner; }

	// ---- direction, type, kind ----
	bool isOutput () override { return (flags & kInput) == 0; }
	bool isInput () const { return (flags & kInput) != 0; }
	bool isMulti () const { return (flags & kMulti) != 0; }
	/** "audio", "midi" in the kinds that carry them; null here. */
	virtual const char8* getType () const { return nullptr; }
	/** True when both texts exist and are equal ignoring case. */
	bool isType (const char8* type) override;
	/** "system", "alias", "merged" in the kinds that are one; null here. */
	virtual const char8* getKind () const { return nullptr; }
	bool isKind (const char8* kind) override;
	const char8* getPortType () const { return getType (); }
	const char8* getSubType () const { return getKind (); }
	bool isSubType (const char8* kind) { return isKind (kind); }

	// ---- flags ----
	uint32 getFlags () const { return flags; }
	/** Sets or clears flag bits directly (no notification): subclasses and
	 * their owners use it for kExclusive, kConnectFirst and kNoPurgePass. */
	void setFlag (uint32 bits, bool on) { flags = on ? flags | bits : flags & ~bits; }
	bool isExclusive () const { return (flags & kExclusive) != 0; }
	bool isRegistered () const { return (flags & kRegistered) != 0; }

	// ---- names and ID ----
	/** The ID into out (makePortPath); false when it cannot be formed. */
	virtual bool getPortPath (String& out);
	/** A 16-byte ID of the port; false here (ports with a system ID fill it). */
	virtual bool getPortUID (FUID& out) { return false; }
	/** The 8-bit name of the owner when it is a node; true when not empty. */
	virtual bool getDeviceName (String& out) const;
	/** Replaces the name; no notification. */
	virtual void setName (const char16* text);
	const FString& getName () const { return name; }
	/** The name the system gives the port: the name here. */
	virtual void getSystemName (String& out) const { out.assign (name); }
	/** The name shown when no user name is set: the name here. */
	virtual const String& getDefaultName () const { return name; }
	const FString& getUserName () const { return userName; }
	/** Replaces the user name and tells the registry (101) when it differs;
	 * true. No change notification to dependents. */
	bool setUserName (const char16* text) override;
	bool applyUserName (const char16* text) { return setUserName (text); }
	/** The user name when it is not empty, else the default name. */
	virtual void getDisplayName (String& out) const;
	/** The ID handed to the receiver's assignText; false without a receiver
	 * or an ID. */
	bool getID (IStringResult* receiver) override;
	/** The ID as a PPortID; false when it cannot be formed. */
	bool getPortID (PPortID& out) { return getPortPath (out); }
	const char8* getDeviceNameText () override;
	const char16* getNameText () override;
	const char16* getDisplayNameText () override;

	// ---- visibility and activity ----
	bool isVisible () override { return (flags & kHidden) == 0; }
	/** Hides or shows the port and tells the registry (102) when it changes. */
	void setVisible (bool visible) override;
	/** Index of the port on its device's hardware; false here. */
	virtual bool getDeviceIndex (int32& index) const { return false; }
	/** Opened and closed with the device (PDevice::openPorts, closePorts). */
	virtual bool open () { return true; }
	virtual bool close () { return true; }
	/** Clears (true) or sets (false) kInactive, then tells every connected
	 * port through peerActivityChanged. */
	virtual void setActive (bool active);
	bool isActive () const { return (flags & kInactive) == 0; }
	/** A connected port changed its activity; nothing here. */
	virtual void peerActivityChanged (PPort* peer) {}
	void setEnabled (bool on) { setActive (on); }
	bool isEnabled () const { return isActive (); }

	// ---- connections ----
	/** One side: false for null or a peer already listed. A single port
	 * first drops all its connections; a multi port does so when the peer
	 * is exclusive or its own first connection is. A connect-first peer goes
	 * to the head of the list, others to the tail. Posts change 1 and tells
	 * the registry 103. */
	virtual bool connect (PPort* other);
	/** One side: false when not listed; else removes it, notifies as
	 * connect does and answers true. */
	virtual bool disconnect (PPort* other);
	/** Both sides; when the peer refuses, this side is undone. */
	virtual bool connectBoth (PPort* other);
	/** Both sides; false when this side had no such connection. */
	virtual bool disconnectBoth (PPort* other);
	/** Both sides for every connection, in order; true. */
	virtual bool disconnectAll ();
	bool connectTo (PPort* other) { return connectBoth (other); }
	bool disconnectFrom (PPort* other) { return disconnectBoth (other); }
	int32 countConnections () const { return static_cast<int32> (connections.size ()); }
	int32 getConnectionCount () const { return countConnections (); }
	/** The connection at the index; null outside the list. */
	PPort* getConnection (int32 index) const;
	bool isConnected () override { return !connections.empty (); }
	/** True when some connected port is hidden. */
	bool isConnectedToHiddenPort () const;

	// ---- events, messages and purge requests ----
	/** Offers the event to the connected ports in order; stops at the first
	 * that answers kEventTakenStop. */
	virtual void sendEvent (FUnknown* event);
	/** kEventIgnored here. */
	virtual int32 receiveEvent (FUnknown* event) { return kEventIgnored; }
	/** Hands the message to every connected port's handleMessage. */
	virtual void sendMessage (FMessage* message);
	/** purgeSourceFromPeer (source) on every connected port. */
	virtual void purgeSource (FUnknown* source);
	/** Passes the request through the owning device: an input port hands it
	 * to every output of the device, an output port to every input. Nothing
	 * for a port with kNoPurgePass or without a PDevice. A port the request
	 * is already passing through is not entered again, so a cycle of
	 * connections through devices ends. */
	virtual void purgeSourceFromPeer (FUnknown* source);

	// ---- stored forms ----
	/** Settings form: "UserName" when set and unlike the name, "Hidden" 1 when
	 * hidden; true. */
	virtual bool storeSettings (FAttributes& attributes);
	/** "UserName" (absent: none) and "Hidden" (> 0 hides); the registry is
	 * not told; true. */
	virtual bool loadSettings (FAttributes& attributes);
	/** Binary form: the name, int32 0, the connection count and two empty
	 * archive strings per connection. */
	bool store (FArchive& archive) override;
	/** Reads that form and takes only the name; connections, flags, user
	 * name and id stay. */
	bool load (FArchive& archive) override;
	/** No attribute form of its own: nothing and true. */
	bool storeAttributes (FAttributes& attributes) override { return true; }
	bool loadAttributes (FAttributes& attributes) override { return true; }

	// ---- unique ids ----
	/** Gives the port the next process-wide id (from 1) unless it has one. */
	void assignUniqueId ();
	int32 getUniqueId () const { return uniqueId; }

	// ---- helpers over ports ----
	/** The port behind an interface pointer (asked for its object); null for
	 * null or an object that is no port. */
	static PPort* fromUnknown (FUnknown* unknown);
	/** True when the port's first connection exists and is exclusive. */
	static bool isFirstConnectionExclusive (const PPort* port);
	/** The first connected port the registry lists (kRegistered: registered
	 * ports and the alias ports it makes); null for none or a null port. */
	static PPort* findAliasConnection (const PPort* port);
	PPort* getRegisteredConnection () const { return findAliasConnection (this); }
	/** True when other is in the port's list. */
	static bool isConnectedTo (const PPort* port, const PPort* other);
	/** True when some connected port is active. */
	static bool hasActiveConnection (const PPort* port);
	/** Drops every connection of source and connects target to each former
	 * peer (both sides), in the old order. */
	static void moveConnections (PPort* target, PPort* source);
	void takeConnectionsFrom (PPort* source) { moveConnections (this, source); }

protected:
	PPort (CmObject* owner, const char8* name, uint32 flags);
	PPort (CmObject* owner, const char16* name, uint32 flags);
	PPort (const PPort& other);
	PPort& operator= (const PPort&) = delete;

	/** Posts change 1 and tells the registry 103. */
	void connectionsChanged ();

	CmObject* owner;
	uint32 flags;
	FString name;
	FString userName;
	int32 uniqueId = -1;

private:
	/** Adds peer to the list (head or tail) and this port to its listedBy. */
	void link (PPort* peer, bool atHead);
	/** Takes peer out of the list and this port out of its listedBy. */
	bool unlink (PPort* peer);
	static bool eraseFrom (std::vector<PPort*>& list, PPort* port);

	std::vector<PPort*> connections; // in connection order, borrowed
	std::vector<PPort*> listedBy;    // the ports whose lists hold this one
	bool purging = false;
	String nameText; // the texts handed out through IPort
	String displayText;
};

//------------------------------------------------------------------------
/** A port that takes signals in, one connection. */
class PInput : public PPort
{
public:
	DECLARE_CMCLASS (PInput, PPort)

	PInput () : PPort (nullptr, static_cast<const char8*> (nullptr), kInput) {}
	PInput (CmObject* owner, const char8* name) : PPort (owner, name, kInput) {}
	PInput (CmObject* owner, const char16* name) : PPort (owner, name, kInput) {}
	PInput (const PInput& other) = default;

protected:
	PInput (CmObject* owner, const char8* name, uint32 extra) : PPort (owner, name, kInput | extra) {}
	PInput (CmObject* owner, const char16* name, uint32 extra) : PPort (owner, name, kInput | extra) {}
};

/** A port that gives signals out, one connection. */
class POutput : public PPort
{
public:
	DECLARE_CMCLASS (POutput, PPort)

	POutput () : PPort (nullptr, static_cast<const char8*> (nullptr), 0) {}
	POutput (CmObject* owner, const char8* name) : PPort (owner, name, 0) {}
	POutput (CmObject* owner, const char16* name) : PPort (owner, name, 0) {}
	POutput (const POutput& other) = default;

protected:
	POutput (CmObject* owner, const char8* name, uint32 extra) : PPort (owner, name, extra) {}
	POutput (CmObject* owner, const char16* name, uint32 extra) : PPort (owner, name, extra) {}
};

/** An input with several connections. */
class PMultiInput : public PInput
{
public:
	DECLARE_CMCLASS (PMultiInput, PInput)

	PMultiInput () : PInput (nullptr, static_cast<const char8*> (nullptr), kMulti) {}
	PMultiInput (CmObject* owner, const char8* name) : PInput (owner, name, kMulti) {}
	PMultiInput (CmObject* owner, const char16* name) : PInput (owner, name, kMulti) {}
	PMultiInput (const PMultiInput& other) = default;
};

/** An output with several connections. */
class PMultiOutput : public POutput
{
public:
	DECLARE_CMCLASS (PMultiOutput, POutput)

	PMultiOutput () : POutput (nullptr, static_cast<const char8*> (nullptr), kMulti) {}
	PMultiOutput (CmObject* owner, const char8* name) : POutput (owner, name, kMulti) {}
	PMultiOutput (CmObject* owner, const char16* name) : POutput (owner, name, kMulti) {}
	PMultiOutput (const PMultiOutput& other) = default;
};
