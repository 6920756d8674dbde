// What is needed to find a port again in another run or on another machine:
// its ID, type and kind, the system's name for it, the user's name and the
// speaker role of an audio port. Alias ports keep the descriptor of the port
// they stand in for.
#pragma once

#include "objects/cmobject.h"

#include "core/fstring.h"

class PPort;
struct MTrackConnection;

/** The ID a track connection record names (kind 3: a port by device and port
 * name), "I" for a track port that receives signals; false for other kinds
 * or a record without names. */
bool portIDFromConnection (String& id, const MTrackConnection& record, bool isInput);

class PPortDescriptor : public CmObject
{
public:
	DECLARE_CMCLASS (PPortDescriptor, CmObject)

	PPortDescriptor () = default;
	PPortDescriptor (const PPortDescriptor& other) = default;

	/** "ID", then "Type", "Subtype", "SysName", "UserName" and "Role" where not
	 * empty; nothing and false when the ID is no port ID. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Needs "ID" holding a port ID (a stored file may hold anything); the
	 * other keys where present. False, nothing changed, otherwise. */
	bool loadAttributes (FAttributes& attributes) override;

	/** ID, system name (when unlike the name), user name, type, kind and
	 * speaker role of the port; an alias port gives the kind of the port it
	 * stands for. */
	void setFromPort (PPort* port);
	/** Whether the port can stand for the described one: a port ID of the
	 * port's direction, the same type, the kind when one is described, and
	 * the same name, user name or system name. loose also lets an audio port
	 * of another device with the described speaker role stand in. */
	bool matches (PPort* port, bool loose = false) const;
	/** For a track connection record of kind 3 (false, nothing changed, for
	 * others): the ID it names (empty without names), the type, no kind,
	 * system or user name; the role stays. */
	bool setFromConnection (const MTrackConnection& record, const char8* portType, bool isInput);

	FString id;
	FString type;
	FString subtype;
	FString systemName;
	FString userName;
	FString role;
};
