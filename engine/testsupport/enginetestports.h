// Device ports for the engine's tests: a device-layer port over any buffer
// (a test driver's pin, a buffer of the test), offering IAudioPort to the
// device buses. The buffer and latency are plain fields a test may change.
#pragma once

#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ikpxdirectmonitoring.h"

#include <map>

namespace EngineTest {

class DevicePort : public PTiroxDevicePort
{
public:
	/** input: a port the device takes audio in through (a playback pin). */
	explicit DevicePort (float* buffer, int32 latency = 0, bool input = false)
	: PTiroxDevicePort (input, nullptr, "device port"), buffer (buffer), latency (latency)
	{
	}

	float* getBuffer () override { return buffer; }
	int32 getLatency () override { return latency; }

	/** The port as the pins take it. */
	PPort* unknown () { return this; }

	float* buffer;
	int32 latency;
};

/** A device output port that monitors directly (or says it cannot) and
 * keeps the gains it is given by speaker. */
class MonitorPort : public DevicePort, public IKpxDirectMonitoringPort
{
public:
	explicit MonitorPort (bool monitors) : DevicePort (nullptr), monitors (monitors) {}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IKpxDirectMonitoringPort::iid.equals (iid))
		{
			DevicePort::addRef ();
			*obj = static_cast<IKpxDirectMonitoringPort*> (this);
			return kResultOk;
		}
		return DevicePort::queryInterface (iid, obj);
	}
	uint32 addRef () override { return DevicePort::addRef (); }
	uint32 release () override { return DevicePort::release (); }
	bool supportsDirectMonitoring () override { return monitors; }
	void setDirectMonitoringGain (FUnknown*, int32 speaker, float gain) override { gains[speaker] = gain; }

	bool monitors;
	std::map<int32, float> gains;
};

} // namespace EngineTest
