/*
 * Builds a port out of a descriptor and answers for the missing one. Name, user name, type, kind
 * and role are copied at construction, so later changes to the descriptor don't reach them, while
 * path, device name and system name are read from it on each call. The counted reference keeps
 * those reads valid for the port's lifetime.
 */
#include "ports/paliasport.h"

#include "ports/pportdescriptor.h"
#include "ports/pportregistry.h"

DEFINE_ABSTRACT_FCLASS (PAliasPort, &PPort::metaClass, 0);

namespace {

// An ID such as "I|Dev|In 1" gives kMulti alone, which makes an output; "O|Dev|Out 1" adds kInput.
uint32 flagsFor (const PPortDescriptor* descriptor)
{
	// "I" names a port that brings signals in: an output port of its device.
	return PPort::kMulti | (descriptor && isInputPortPath (descriptor->id) ? 0u : uint32 (PPort::kInput));
}

} // namespace

PAliasPort::PAliasPort (PPortDescriptor* descriptor)
: PPort (nullptr, static_cast<const char8*> (nullptr), flagsFor (descriptor)), descriptor (descriptor)
{
	descriptor->addRef ();
	String portPart;
	portIDPortPart (descriptor->id, portPart);
	name.assign (portPart);
	userName.assign (descriptor->userName);
	typeText.assign (descriptor->type);
	kindText.assign (descriptor->subtype);
	roleText.assign (descriptor->role);
}

PAliasPort::PAliasPort (const PAliasPort& other)
: PPort (other), descriptor (other.descriptor), typeText (other.typeText), kindText (other.kindText),
  roleText (other.roleText)
{
	// The copy shares the descriptor, so it needs its own reference to match the release in its
	// destructor.
	descriptor->addRef ();
}

PAliasPort::~PAliasPort ()
{
	descriptor->release ();
}

tresult PAliasPort::queryInterface (const TUID iid, void** obj)
{
	if (IAudioPort::iid.equals (iid))
	{
		// The cast picks the second base, whose address differs from the PPort part; both faces
		// share PPort's count.
		addRef ();
		*obj = static_cast<IAudioPort*> (this);
		return kResultOk;
	}
	return PPort::queryInterface (iid, obj);
}

const char8* PAliasPort::getRoleName ()
{
	return roleText.isEmpty () ? nullptr : roleText.text8 ();
}

const char8* PAliasPort::getType () const
{
	return typeText.isEmpty () ? nullptr : typeText.text8 ();
}

const char8* PAliasPort::getMissingSubType () const
{
	return kindText.isEmpty () ? nullptr : kindText.text8 ();
}

bool PAliasPort::getPortPath (String& out)
{
	if (isPortPath (descriptor->id))
	{
		out.assign (descriptor->id);
		return true;
	}
	return PPort::getPortPath (out);
}

bool PAliasPort::getDeviceName (String& out) const
{
	portIDDevicePart (descriptor->id, out);
	return !out.isEmpty ();
}

void PAliasPort::getSystemName (String& out) const
{
	if (descriptor->systemName.isEmpty ())
		out.assign (name);
	else
		out.assign (descriptor->systemName);
}

void PAliasPort::getDisplayName (String& out) const
{
	String shown;
	PPort::getDisplayName (shown);
	out.assign ("Missing: ");
	out.append (shown);
}

bool PAliasPort::disconnect (PPort* other)
{
	if (!PPort::disconnect (other))
		return false;
	// Checked after the base has removed the link, so only the disconnect that leaves no
	// connection posts a check.
	if (!isConnected ())
		PPortRegistry::instance ()->postCheckAliasPort (this);
	return true;
}
