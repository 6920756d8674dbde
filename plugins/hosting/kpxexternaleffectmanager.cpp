#include "plugins/hosting/kpxexternaleffectmanager.h"

#include "core/onetimeprocedure.h"
#include "storage/farchive.h"

DEFINE_DEVICE_CLASS (KpxExternalEffectManager, &PDevice::metaClass, 0);

bool KpxExternalEffectManager::openPorts ()
{
	PDevice::openPorts ();
	return true;
}

bool KpxExternalEffectManager::closePorts ()
{
	PDevice::closePorts ();
	return true;
}

bool KpxExternalEffectManager::reopenPorts ()
{
	PDevice::closePorts ();
	PDevice::openPorts ();
	portsReopened ();
	return true;
}

bool KpxExternalEffectManager::readLegacyBlock (FArchive& archive)
{
	// The stream's byte order; a short read counts as none.
	int32 count = 0;
	if (FStream* stream = archive.getStream ())
		if (!stream->readInt32 (count))
			count = 0;
	return count <= 0;
}

namespace
{

// Registered by name with the class registry (the record above); the
// start-up step of the same name has nothing more to do.
OneTimeProcedure kpxExternalEffectManagerHook (true, [] () { return true; }, "KpxExternalEffectManager", 54);

} // namespace
