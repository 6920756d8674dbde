// A port that stands in for a missing one (an unplugged interface, a device
// of another machine): it keeps the connections and the ID of the port it
// replaces, so projects keep naming it, and hands them back when a port with
// that ID is registered again. Made and listed by the port registry.
#pragma once

#include "ports/iaudioport.h"
#include "ports/pport.h"

class PPortDescriptor;

/** Its audio face gives the missing port's role name and is otherwise
 * neutral (no buffer, latency 0, no role). */
class PAliasPort : public PPort, public IAudioPort
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAliasPort, PPort)

	/** Name: the port part of the descriptor's ID; user name: the
	 * descriptor's; several connections; an output when the ID begins with
	 * "I", else an input. Holds a reference to the descriptor. */
	explicit PAliasPort (PPortDescriptor* descriptor);
	PAliasPort (const PAliasPort& other);
	~PAliasPort () override;
	PPort* clone () const override { return new PAliasPort (*this); }

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return PPort::addRef (); }
	uint32 release () override { return PPort::release (); }

	// IAudioPort
	float* getBuffer () override { return nullptr; }
	int32 getLatency () override { return 0; }
	void setRole (int32) override {}
	int32 getRole () override { return kNoRole; }
	/** The descriptor's role; null when it has none. */
	const char8* getRoleName () override;

	PPortDescriptor* getDescriptor () const { return descriptor; }
	/** The descriptor's type. */
	const char8* getType () const override;
	/** "alias". */
	const char8* getKind () const override { return "alias"; }
	/** The descriptor's kind: what the missing port was. */
	const char8* getMissingSubType () const;
	/** The descriptor's ID when it is a port ID, else the port's own. */
	bool getPortPath (String& out) override;
	/** The device part of the descriptor's ID; false when it has none. */
	bool getDeviceName (String& out) const override;
	void getSystemName (String& out) const override;
	/** "Missing: " and the user name, else the name. */
	void getDisplayName (String& out) const override;
	/** After the last connection goes, asks the registry to check (and
	 * remove) the alias port once the current operation is over. */
	bool disconnect (PPort* other) override;

private:
	PPortDescriptor* descriptor;
	String typeText;
	String kindText;
	String roleText;
};
