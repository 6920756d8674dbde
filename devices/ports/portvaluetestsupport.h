// Tests of port choice values and their table: a test port of a type and
// subtype, and a rig of two devices in a parent whose ports are registered.
#pragma once

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "ports/pdevice.h"
#include "ports/pport.h"
#include "ports/pportregistry.h"
#include "ports/testsupport/portsetupscope.h"

#include <vector>

namespace portvaluetest {

/** A port of a type and subtype, of either direction. */
class ValueTestPort : public PPort
{
public:
	ValueTestPort (CmObject* owner, const char8* name, bool input, const char8* type, const char8* kind)
	: PPort (owner, name, (input ? int32 (kInput) : 0) | kMulti), type (type), kind (kind)
	{
	}
	PPort* clone () const override { return new ValueTestPort (*this); }
	const char8* getType () const override { return type; }
	const char8* getKind () const override { return kind; }

	const char8* type;
	const char8* kind;
};

/** Two devices in a parent (their order), ports registered; the track-side
 * ports stay unregistered. The registry remembers a "system" port's
 * settings (its user name) when it goes; the rig starts from none and puts
 * back what was there before (its first member), so a second run starts as
 * the first, whatever an earlier test left. */
struct PortValueRig
{
	PortSetupScope portSetup;
	IPtr<PDevice> parent = IPtr<PDevice>::adopt (new PDevice ("Studio"));
	PDevice* first = new PDevice ("First");
	PDevice* second = new PDevice ("Second");
	std::vector<IPtr<PPort>> loose;

	PortValueRig ()
	{
		parent->addChild (first);
		parent->addChild (second);
	}
	~PortValueRig ()
	{
		for (auto& each : loose)
			each->disconnectAll ();
		for (PDevice* device : {first, second})
			device->disconnectAllPorts ();
		FMessenger::instance ()->dispatchPending ();
		parent = nullptr; // unregisters the ports, which remembers their settings
		FMessenger::instance ()->dispatchPending ();
	}
	PPort* output (PDevice* device, const char8* name, const char8* type = "audio", const char8* kind = "system")
	{
		auto* port = new ValueTestPort (device, name, false, type, kind);
		device->addOutput (port, true);
		return port;
	}
	PPort* input (PDevice* device, const char8* name, const char8* type = "audio", const char8* kind = "system")
	{
		auto* port = new ValueTestPort (device, name, true, type, kind);
		device->addInput (port, true);
		return port;
	}
	/** A pin-like port that is no registered port. */
	PPort* pin (const char8* name, bool input, const char8* type = "audio")
	{
		loose.push_back (IPtr<PPort>::adopt (new ValueTestPort (nullptr, name, input, type, nullptr)));
		return loose.back ().get ();
	}
};

} // namespace portvaluetest
