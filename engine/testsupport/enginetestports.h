// Device ports for the engine's tests: a device-layer port over any buffer
// (a test driver's pin, a buffer of the test), offering IAudioPort to the
// device buses. The buffer and latency are plain fields a test may change.
#pragma once

#include "engine/devicelayer/ptiroxdevice.h"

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

} // namespace EngineTest
