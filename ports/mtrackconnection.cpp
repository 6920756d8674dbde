/*
 * Each constructor sets the type and stores its main key in deviceName, be it a path or a class ID
 * turned to text, so equality can compare one string for every type. Copying, assignment and
 * destruction all go through setConnectedObject, which keeps the reference count balanced.
 */
#include "ports/mtrackconnection.h"

MTrackConnection::MTrackConnection (const char8* devicePath) : type (kByPath), deviceName (devicePath) {}

MTrackConnection::MTrackConnection (const char8* mixerPath, int32 channelId)
    : type (kByChannel), deviceName (mixerPath), channelId (channelId)
{
}

MTrackConnection::MTrackConnection (const char8* devicePath, const char8* portName)
    : type (kPort), deviceName (devicePath), portName (portName)
{
}

MTrackConnection::MTrackConnection (const FUID& classId) : type (kByClassId)
{
	// Room for the ID's 32 characters and the terminating zero.
	char8 text[33] = {};
	classId.toString (text);
	deviceName = text;
}

MTrackConnection::MTrackConnection (const MTrackConnection& other)
    : type (other.type), deviceName (other.deviceName), portName (other.portName), channelId (other.channelId)
{
	setConnectedObject (other.connectedObject);
}

MTrackConnection& MTrackConnection::operator= (const MTrackConnection& other)
{
	if (&other == this)
		return *this;
	type = other.type;
	deviceName = other.deviceName;
	portName = other.portName;
	channelId = other.channelId;
	setConnectedObject (other.connectedObject);
	return *this;
}

MTrackConnection::~MTrackConnection ()
{
	setConnectedObject (nullptr);
}

bool MTrackConnection::operator== (const MTrackConnection& other) const
{
	return type == other.type && type != kNone && deviceName == other.deviceName;
}

void MTrackConnection::setConnectedObject (FUnknown* object)
{
	if (object == connectedObject)
		return;
	// The new reference comes first: releasing the old object could otherwise destroy the new one
	// if it held its last reference.
	if (object)
		object->addRef ();
	if (connectedObject)
		connectedObject->release ();
	connectedObject = object;
}
