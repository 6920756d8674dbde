// The device layer's devices and audio ports in the studio's port model.
//
// A PTiroxDevice stands for one opened driver of the device layer: its
// capture pins are the device's output ports (they bring audio into the
// program; their IDs begin with "I"), its playback pins its input ports.
// Every port is a PTiroxDevicePort: a multi-connection port of type "audio"
// and kind "system" that offers IAudioPort, through which the engine's
// device buses find the pin's buffer, its latency and the speaker it carries.
//
// The ports live in the devices library's model (PPort); the IAudioPort face
// lives here because the devices library does not see the engine. A bus pin
// finds it by interface query on the port it is connected to.
//
// Main thread only; getBuffer is read when a bus resolves its buffers.
#pragma once

#include "devices/ports/iaudioport.h"

#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"

class TestDeviceDriver;

/** One pin of a device-layer device as a port. */
class PTiroxDevicePort : public PPort, public IAudioPort
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTiroxDevicePort, PPort)

	/** input: a port of the device's input list (a playback pin). The buffer
	 * is the pin's block buffer (null: none). */
	PTiroxDevicePort (bool input, CmObject* owner, const char8* name, float* buffer = nullptr, int32 latency = 0);
	PTiroxDevicePort (const PTiroxDevicePort& other) = default;
	PPort* clone () const override { return new PTiroxDevicePort (*this); }

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return PPort::addRef (); }
	uint32 release () override { return PPort::release (); }

	/** "audio". */
	const char8* getType () const override { return "audio"; }
	/** "system". */
	const char8* getKind () const override { return "system"; }

	// IAudioPort
	float* getBuffer () override { return buffer; }
	int32 getLatency () override { return latency; }
	void setRole (int32 speakerType) override { role = speakerType; }
	int32 getRole () override { return role; }
	/** The speaker's key text; null without a role. */
	const char8* getRoleName () override;

	/** Binds another buffer (a driver reset); the buses see it at their next
	 * buffer resolution. */
	void setBuffer (float* newBuffer) { buffer = newBuffer; }
	void setLatency (int32 samples) { latency = samples; }

private:
	float* buffer;
	int32 latency;
	int32 role = kNoRole;
};

/** An opened driver of the device layer with one port per pin. */
class PTiroxDevice : public PDevice
{
public:
	DECLARE_CMCLASS (PTiroxDevice, PDevice)

	explicit PTiroxDevice (const char8* name = nullptr, const char16* title = nullptr) : PDevice (name, title) {}
	PTiroxDevice (const PTiroxDevice& other) = default;

	/** Adds the port of a capture pin (an output port of the device) or of a
	 * playback pin (an input port), registered with the port registry when
	 * asked. The new port, owned by the device. */
	PTiroxDevicePort* addCapturePin (const char8* name, float* buffer, int32 latency = 0, bool registerPort = true);
	PTiroxDevicePort* addPlaybackPin (const char8* name, float* buffer, int32 latency = 0, bool registerPort = true);

	/** Ports for every pin of a test driver: "In 1".. for its input pins (the
	 * device's outputs), "Out 1".. for its output pins (the device's inputs). */
	void bindDriver (TestDeviceDriver& driver, bool registerPorts = true);

	/** The capture pin's port at the index (an output port). */
	PTiroxDevicePort* getCapturePort (int32 index) const;
	/** The playback pin's port at the index (an input port). */
	PTiroxDevicePort* getPlaybackPort (int32 index) const;
};
