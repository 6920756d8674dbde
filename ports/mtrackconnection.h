// The record of how a track finds its device (the project model's tracks
// keep one each): by a device path, a mixer channel, a class ID, or kind 3,
// a port of a device named by device and port name, which the port registry
// describes and connects from (PPortRegistry::describeConnection,
// connectFromRecord). It lives with the port objects so that the registry
// reads and writes it without the model. Main thread.
#pragma once

#include "core/fstring.h"
#include "core/funknown.h"
#include "core/fuid.h"

/** How a track finds its device. Copied by value. */
struct MTrackConnection
{
	enum Type : int16
	{
		kByPath = 0,
		kByChannel = 1,
		kNone = 2,
		kPort = 3,
		kLegacyNode5 = 5,
		kLegacyNode6 = 6,
		kLegacyNode7 = 7,
		kByClassId = 8,
	};

	MTrackConnection () = default;
	explicit MTrackConnection (const char8* devicePath);
	MTrackConnection (const char8* mixerPath, int32 channelId);
	MTrackConnection (const char8* devicePath, const char8* portName);
	/** Type 8 from a 16-byte class ID. */
	explicit MTrackConnection (const FUID& classId);
	/** All fields but the track number (0); a reference on the connected object. */
	MTrackConnection (const MTrackConnection& other);
	/** All fields but the track number. */
	MTrackConnection& operator= (const MTrackConnection& other);
	~MTrackConnection ();

	/** Equal types, neither 2, equal names (the channel ID is not compared). */
	bool operator== (const MTrackConnection& other) const;
	void setConnectedObject (FUnknown* object);

	int16 type = kNone;
	FString deviceName;
	FString portName;
	int32 channelId = 0;
	int32 trackNumber = 0;
	FUnknown* connectedObject = nullptr;  ///< counted
};
