/*
 * Records what identifies a port as a handful of texts and later judges whether some port can
 * stand for it. The texts come from a live port, a track connection record or stored attributes.
 * The port ID anchors the rest: without a valid one a descriptor is neither stored, loaded nor
 * matched. Matching first rejects on direction, type and kind, then accepts on the first name that
 * agrees.
 */
#include "ports/pportdescriptor.h"

#include "ports/iaudioport.h"
#include "ports/paliasport.h"
#include "ports/pport.h"

#include "ports/mtrackconnection.h"
#include "storage/fattributes.h"

DEFINE_FCLASS (PPortDescriptor, &CmObject::metaClass, 0);

namespace {

void storeIfSet (FAttributes& attributes, const char8* key, const FString& text)
{
	if (!text.isEmpty ())
		attributes.setString (key, text);
}

void loadIfPresent (FAttributes& attributes, const char8* key, FString& text)
{
	// An absent key leaves the text as it stood; in a newly made descriptor that is the empty text
	// storeIfSet passed over.
	String value;
	if (attributes.getString (key, value))
		text.assign (value);
}

bool sameText (const ConstString& a, const ConstString& b)
{
	return a.compare (b) == 0;
}

/** The role name of the port's audio face; null without one. */
const char8* roleNameOf (PPort* port, String& keep)
{
	IAudioPort* audio = nullptr;
	if (port->queryInterface (IAudioPort::iid.toTUID (), reinterpret_cast<void**> (&audio)) != kResultOk || !audio)
		return nullptr;
	const char8* name = audio->getRoleName ();
	if (name)
		keep.assign (name);
	// The name was copied into keep before this release, so the returned text belongs to the
	// caller's string and lasts as long as that stays unchanged.
	audio->release ();
	return name ? keep.text8 () : nullptr;
}

} // namespace

bool portIDFromConnection (String& id, const MTrackConnection& record, bool isInput)
{
	if (record.type != MTrackConnection::kPort)
		return false;
	String device (record.deviceName), port (record.portName);
	return buildPortID (id, isInput, device.text8 (), port.text8 ());
}

bool PPortDescriptor::setFromConnection (const MTrackConnection& record, const char8* portType, bool isInput)
{
	if (record.type != MTrackConnection::kPort)
		return false;
	String built;
	portIDFromConnection (built, record, isInput);
	id.assign (built);
	type.assign (portType ? portType : "");
	subtype.remove ();
	systemName.remove ();
	userName.remove ();
	return true;
}

bool PPortDescriptor::storeAttributes (FAttributes& attributes)
{
	if (!isPortPath (id))
		return false;
	attributes.setString ("ID", id);
	storeIfSet (attributes, "Type", type);
	storeIfSet (attributes, "Subtype", subtype);
	storeIfSet (attributes, "SysName", systemName);
	storeIfSet (attributes, "UserName", userName);
	storeIfSet (attributes, "Role", role);
	return true;
}

bool PPortDescriptor::loadAttributes (FAttributes& attributes)
{
	String value;
	// The ID is tested in a local before a field is assigned, which is what keeps a failed load
	// from changing the descriptor.
	if (!attributes.getString ("ID", value) || !isPortPath (value))
		return false;
	id.assign (value);
	loadIfPresent (attributes, "Type", type);
	loadIfPresent (attributes, "Subtype", subtype);
	loadIfPresent (attributes, "SysName", systemName);
	loadIfPresent (attributes, "UserName", userName);
	loadIfPresent (attributes, "Role", role);
	return true;
}

void PPortDescriptor::setFromPort (PPort* port)
{
	if (!port->getPortPath (id))
		id.remove ();
	String system;
	port->getSystemName (system);
	// A port "Left" whose system name is "Left" stores none; renamed to "Main L" it stores "Left".
	if (sameText (system, port->getName ()))
		systemName.remove ();
	else
		systemName.assign (system);
	userName.assign (port->getUserName ());
	const char8* portType = port->getType ();
	type.assign (portType ? portType : "");
	const char8* kind = port->getKind ();
	if (PAliasPort* alias = FCast<PAliasPort> (port))
		kind = alias->getMissingSubType ();
	subtype.assign (kind ? kind : "");
	String keep;
	const char8* roleName = roleNameOf (port, keep);
	role.assign (roleName ? roleName : "");
}

bool PPortDescriptor::matches (PPort* port, bool loose) const
{
	// The direction test is crosswise: an input ID belongs to a port that feeds a receiving track
	// port, so it needs a port with isOutput true.
	if (!port || !isPortPath (id) || port->isOutput () != isInputPortPath (id))
		return false;
	String text (type);
	if (!port->isType (text.text8 ()))
		return false;
	if (!subtype.isEmpty ())
	{
		String wanted (subtype);
		// An alias port is judged by the kind of the port it stands for, the same value
		// setFromPort records.
		if (PAliasPort* alias = FCast<PAliasPort> (port))
		{
			const char8* missing = alias->getMissingSubType ();
			if (!missing || String (missing).compare (wanted) != 0)
				return false;
		}
		else if (!port->isKind (wanted.text8 ()))
			return false;
	}
	String portPart, system;
	portIDPortPart (id, portPart);
	port->getSystemName (system);
	if (!portPart.isEmpty () && (sameText (portPart, port->getName ()) || sameText (portPart, system)))
		return true;
	// The empty checks keep two missing texts from counting as agreement.
	if (!userName.isEmpty () && sameText (userName, port->getUserName ()))
		return true;
	if (!systemName.isEmpty () && sameText (systemName, system))
		return true;
	if (!loose || role.isEmpty () || String (type).compare (ConstString ("audio")) != 0)
		return false;
	// On the same device the names must agree; another device's port may
	// stand in by the speaker role it carries.
	String deviceName, devicePart;
	// A port that gives no device name skips this test and is judged by its role alone.
	if (port->getDeviceName (deviceName))
	{
		portIDDevicePart (id, devicePart);
		if (sameText (deviceName, devicePart))
			return false;
	}
	String keep;
	const char8* roleName = roleNameOf (port, keep);
	return roleName && sameText (role, ConstString (roleName));
}
