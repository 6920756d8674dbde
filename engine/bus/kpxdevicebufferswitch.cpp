// Device buses held while a device's pins change (see the header).
#include "engine/bus/kpxdevicebufferswitch.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/graph/kpxprocessroot.h"

#include "ports/pdevice.h"

#include <algorithm>

void KpxDeviceBufferSwitch::hold (PDevice* device)
{
	if (!device)
		return;
	auto holdUnitOf = [this] (PPort* port) {
		for (int32 c = 0; port && c < port->getConnectionCount (); c++)
		{
			auto* pin = FCast<KpxTiroxBusPin> (port->getConnection (c));
			KpxOpTiroxBus* bus = pin ? pin->getBus () : nullptr;
			KpxProcessUnit* unit = bus ? bus->findProcessUnit () : nullptr;
			if (!unit || std::any_of (units.begin (), units.end (), [unit] (const auto& held) { return held == unit; }))
				continue;
			units.push_back (sharePtr (unit));
			KpxProcessRoot* root = unit->getRoot ();
			if (!root || std::any_of (roots.begin (), roots.end (), [root] (const auto& held) { return held == root; }))
				continue;
			// Stopped before the pins change: no block runs with them meanwhile.
			root->beginGraphEdit ();
			roots.push_back (sharePtr (root));
		}
	};
	for (int32 i = 0; i < device->countOutputs (); i++)
		holdUnitOf (device->getOutput (i));
	for (int32 i = 0; i < device->countInputs (); i++)
		holdUnitOf (device->getInput (i));
}

void KpxDeviceBufferSwitch::release ()
{
	// Inside the edits the units only mark their buffers: each resolves them
	// when its root resumes it, from the pins bound then.
	for (const auto& unit : units)
		unit->refreshBuffers ();
	units.clear ();
	for (const auto& root : roots)
		root->endGraphEdit ();
	roots.clear ();
}
