#include "engine/devicelayer/ptiroxdevice.h"

#include "engine/devicelayer/testdevicedriver.h"

#include "audio/streams/aspeakerarrangement.h"
#include "core/fstring.h"

// Two and three FUnknown bases: the records hand out the FObject.
MetaClass PTiroxDevicePort::metaClass ("PTiroxDevicePort", nullptr, nullptr, &PPort::metaClass, 0);
MetaClass PTiroxDevice::metaClass (
    "PTiroxDevice", [] () -> FUnknown* { return static_cast<FObject*> (new PTiroxDevice); }, nullptr,
    &PDevice::metaClass, 0);

//------------------------------------------------------------------------
// PTiroxDevicePort
//------------------------------------------------------------------------

PTiroxDevicePort::PTiroxDevicePort (bool input, CmObject* owner, const char8* name, float* buffer, int32 latency)
: PPort (owner, name, (input ? uint32 (kInput) : 0u) | kMulti | kNoPurgePass), buffer (buffer), latency (latency)
{
}

tresult PTiroxDevicePort::queryInterface (const TUID iid, void** obj)
{
	if (IAudioPort::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAudioPort*> (this);
		return kResultOk;
	}
	return PPort::queryInterface (iid, obj);
}

const char8* PTiroxDevicePort::getRoleName ()
{
	return role == kNoRole ? nullptr : ASpeakerProperty (role).getKey ();
}

//------------------------------------------------------------------------
// PTiroxDevice
//------------------------------------------------------------------------

PTiroxDevicePort* PTiroxDevice::addCapturePin (const char8* name, float* buffer, int32 latency, bool registerPort)
{
	auto* port = new PTiroxDevicePort (false, this, name, buffer, latency);
	addOutput (port, registerPort);
	return port;
}

PTiroxDevicePort* PTiroxDevice::addPlaybackPin (const char8* name, float* buffer, int32 latency, bool registerPort)
{
	auto* port = new PTiroxDevicePort (true, this, name, buffer, latency);
	addInput (port, registerPort);
	return port;
}

void PTiroxDevice::bindDriver (TestDeviceDriver& driver, bool registerPorts)
{
	String name;
	for (int32 i = 0; i < driver.countInputPins (); i++)
		addCapturePin (name.format ("In %d", i + 1).text8 (), driver.getInputBuffer (i), 0, registerPorts);
	for (int32 i = 0; i < driver.countOutputPins (); i++)
		addPlaybackPin (name.format ("Out %d", i + 1).text8 (), driver.getOutputBuffer (i), 0, registerPorts);
}

PTiroxDevicePort* PTiroxDevice::getCapturePort (int32 index) const
{
	return FCast<PTiroxDevicePort> (getOutput (index));
}

PTiroxDevicePort* PTiroxDevice::getPlaybackPort (int32 index) const
{
	return FCast<PTiroxDevicePort> (getInput (index));
}
