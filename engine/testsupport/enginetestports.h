// Device ports for the engine's tests: a port of the test driver's pin
// buffers (or any buffer), offering IAudioPort to the device buses.
#pragma once

#include "engine/devicelayer/iaudioport.h"

#include "core/fobject.h"

namespace EngineTest {

class DevicePort : public FObject, public IAudioPort
{
public:
	explicit DevicePort (float* buffer, int32 latency = 0) : buffer (buffer), latency (latency) {}

	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IAudioPort::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IAudioPort*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	float* getBuffer () override { return buffer; }
	int32 getLatency () override { return latency; }
	int32 getSpeaker () override { return speaker; }
	void setSpeaker (int32 type) override { speaker = type; }

	/** The port as the pins take it. */
	FUnknown* unknown () { return static_cast<FObject*> (this); }

	float* buffer;
	int32 latency;
	int32 speaker = 0;
};

} // namespace EngineTest
