// The filter with which port lists are searched: direction, visibility,
// connection state, type, required and excluded kinds, owner and excluded
// ports. A plain record; the fields are public so users set visibility and
// connectionState directly.
#pragma once

#include "core/fstring.h"

#include <vector>

class CmObject;
class PPort;

class PPortQuery
{
public:
	enum Direction : int16
	{
		kOutputs = 0,
		kInputs = 1,
		kBothDirections = 2
	};
	enum Visibility : int16
	{
		kVisibleOnly = 0,
		kHiddenOnly = 1,
		kAnyVisibility = 2
	};
	enum ConnectionState : int16
	{
		kConnectedOnly = 0,
		kUnconnectedOnly = 1,
		kFirstNotExclusive = 2,
		kAnyConnection = 3
	};

	/** direction: kOutputs, kInputs or kBothDirections; type: required type
	 * (null or empty: any). Visible ports only, any connection state. */
	PPortQuery (int16 direction, const char8* type);

	/** Only ports whose owner is this object (a device); null: any. */
	PPortQuery& setOwner (CmObject* device)
	{
		owner = device;
		return *this;
	}
	/** Appends a kind to the required ("a|b": either) or excluded list. */
	PPortQuery& requireKinds (const char8* kind);
	PPortQuery& excludeKinds (const char8* kind);
	PPortQuery& excludePort (PPort* port);

	/** Visibility, connection state, direction, type, excluded kinds,
	 * required kinds, owner, excluded ports, in that order. */
	bool matches (PPort* port) const;

	int16 direction;
	int16 visibility = kVisibleOnly;
	int16 connectionState = kAnyConnection;
	FString type;
	FString requiredKinds;
	FString excludedKinds;
	CmObject* owner = nullptr;
	std::vector<PPort*> excludedPorts;
};
