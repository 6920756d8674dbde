// The device layer's devices and audio ports in the studio's port model.
//
// A PTiroxDevice stands for one opened driver of the device layer, a child of
// the device-layer manager: its capture pins are the device's output ports
// (they bring audio into the program; their IDs begin with "I"), its
// playback pins its input ports. Every port is a PTiroxDevicePort: a
// multi-connection port of type "audio" and kind "system" bound to its pin,
// offering IAudioPort, through which the engine's device buses find the
// pin's buffer, its latency and the speaker role it carries.
//
// Ports outlive their pins: a device closed by the layer keeps its ports
// (unbound) and a reopened driver rebinds them by pin name, so connections,
// user names and roles stay. A pin that is gone hands a connected port's
// connections to a hidden alias port of the registry.
//
// Main thread only; getBuffer is read when a bus resolves its buffers.
#pragma once

#include "ports/iaudioport.h"
#include "ports/pdevice.h"
#include "ports/pport.h"

#include "core/iptr.h"

class TestDeviceDriver;

namespace Tirox {
class IDevice;
class IPin;
} // namespace Tirox

/** One pin of a device-layer device as a port. */
class PTiroxDevicePort : public PPort, public IAudioPort
{
public:
	DECLARE_ABSTRACT_CMCLASS (PTiroxDevicePort, PPort)

	/** input: a port of the device's input list (a playback pin). Named as
	 * the pin; a display name of the pin unlike that name becomes the user
	 * name. Holds a reference to the pin. */
	PTiroxDevicePort (bool input, CmObject* owner, Tirox::IPin* pin);
	/** Shares the pin (its own reference), the role and the system name. */
	PTiroxDevicePort (const PTiroxDevicePort& other);
	~PTiroxDevicePort () override;
	PPort* clone () const override { return new PTiroxDevicePort (*this); }

	/** Tirox::IPin gives the pin (null without one); IAudioPort the port's. */
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return PPort::addRef (); }
	uint32 release () override { return PPort::release (); }

	/** "audio". */
	const char8* getType () const override { return "audio"; }
	/** "system". */
	const char8* getKind () const override { return "system"; }
	/** The pin's display name taken at creation. */
	void getSystemName (String& out) const override;

	// IAudioPort
	/** The pin's block buffer; null without a pin. */
	float* getBuffer () override;
	/** The layer device's input latency for a capture port, its output
	 * latency otherwise; 0 without a bound device or when it does not know. */
	int32 getLatency () override;
	void setRole (int32 speakerType) override { role = speakerType; }
	int32 getRole () override { return role; }
	/** The speaker's key text; null without a role. */
	const char8* getRoleName () override;

	Tirox::IPin* getPin () const { return pin; }
	/** Binds the pin: true when it is already the port's, or when its name is
	 * the port's name (then the activity is passed on); false otherwise.
	 * Null unbinds. */
	bool setPin (Tirox::IPin* newPin);
	/** The pin's channel on the hardware; false without one. */
	bool getChannelIndex (int32& index);
	/** Active while some connected port is: clears or sets the inactive flag
	 * and tells the pin. Not passed on to the connected ports. */
	void updateActivity ();

	bool connect (PPort* other) override;
	bool disconnect (PPort* other) override;
	void peerActivityChanged (PPort* peer) override { updateActivity (); }

	/** The port's settings and "Role" (the key text). */
	bool storeSettings (FAttributes& attributes) override;
	/** "Role" read ignoring case; an unknown text leaves the role. */
	bool loadSettings (FAttributes& attributes) override;
	/** A port record of the older binary form: int32, a speaker arrangement,
	 * int32 role, int32, the user name, int32 flags (bit 0 visible). */
	bool load (FArchive& archive) override;

protected:
	/** A port without pin (test ports that bring their own buffer). */
	PTiroxDevicePort (bool input, CmObject* owner, const char8* name);

private:
	friend class PTiroxDevice; // stand-ins for records of ports it lacks

	Tirox::IPin* pin = nullptr; ///< one reference
	int32 role = kNoRole;
	String systemName;
};

/** An opened driver of the device layer with one port per pin. */
class PTiroxDevice : public PDevice
{
public:
	DECLARE_CMCLASS (PTiroxDevice, PDevice)

	/** The driver's 8-bit name, its display name and the layer device it is
	 * bound to (null: closed). Bound, it builds its output ports from the
	 * capture pins, then its input ports, and loads its settings. */
	explicit PTiroxDevice (const char8* name = nullptr, const char16* title = nullptr,
	                       Tirox::IDevice* layerDevice = nullptr);
	/** The device part and fields; shares the layer device and the sync
	 * object. */
	PTiroxDevice (const PTiroxDevice& other);
	/** Unbinds, disconnects and removes every port; removes the registry's
	 * alias ports of the device unless it handed its connections to them. */
	~PTiroxDevice () override;

	/** Tirox::IDevice gives the layer device (null when closed). */
	tresult queryInterface (const TUID iid, void** obj) override;

	Tirox::IDevice* getLayerDevice () const { return layerDevice; }
	/** Binds the layer device (not counted: the manager opens and closes it). */
	void setLayerDevice (Tirox::IDevice* device) { layerDevice = device; }

	/** 0: the output ports from the capture pins; 1: the input ports from
	 * the playback pins. Ports are kept by pin or rebound by name; a port
	 * whose pin is gone leaves (its connections to a hidden alias port); new
	 * pins get registered ports. */
	void rebuildPorts (int32 direction);
	/** Outputs, then inputs; only when bound. */
	void rebuildAllPorts ();
	/** Asks the layer to reset the device, rebuilds the ports while bound. */
	void reset ();
	/** Takes the connections of the ports of the device it replaces: by user
	 * name, then by role; then the same driver's ports by their own (their
	 * pins') names, another driver's in order. With byPosition false (the
	 * same driver back, or a take that records), no port is paired by its
	 * place: the old ports left keep their connections on hidden alias
	 * ports (silence, never another input's audio; a port of that name
	 * that comes takes them), which the previous device keeps when it
	 * goes. */
	void adoptConnections (PTiroxDevice* previous, bool byPosition = true);
	/** Hands every connected port's connections to a hidden alias port and
	 * keeps those alias ports when the device goes. */
	void keepAliases ();
	/** Unbinds every port from its pin (the layer removed the device). */
	void releasePins ();

	/** The group named by the device's name: "ClockSourceIndex",
	 * "DirectMonitor", "ExternallyClocked". Only when bound. */
	void loadSettings ();
	void storeSettings ();
	/** The older binary port block; false for an older version. */
	bool load (FArchive& archive) override;

	bool isExternallyClocked ();
	void setExternallyClocked (bool on) { externallyClocked = on; }
	double getPullFactor ();
	bool hasSyncInterface ();
	bool isPullFactorSupported (double factor);
	bool setPullFactor (double factor);
	/** On: the external-sync object (made by its class ID when the device
	 * takes one) gets the offset and is attached; answers its clock
	 * interface (no reference) or null. Off: detached and released; null. */
	FUnknown* activateSync (bool on, int64 offset);

	// ---- test support ----
	/** A registered port over a caller's buffer (no layer device). */
	PTiroxDevicePort* addCapturePin (const char8* name, float* buffer, bool registerPort = true);
	PTiroxDevicePort* addPlaybackPin (const char8* name, float* buffer, bool registerPort = true);
	/** Ports for every pin of a test driver: "In 1".. for its input pins (the
	 * device's outputs), "Out 1".. for its output pins (the device's inputs). */
	void bindDriver (TestDeviceDriver& driver, bool registerPorts = true);

	/** The capture pin's port at the index (an output port). */
	PTiroxDevicePort* getCapturePort (int32 index) const;
	/** The playback pin's port at the index (an input port). */
	PTiroxDevicePort* getPlaybackPort (int32 index) const;

private:
	Tirox::IDevice* layerDevice = nullptr; ///< not counted
	FUnknown* syncObject = nullptr;        ///< one reference
	bool keepsAliases = false;
	bool externallyClocked = false;
};
