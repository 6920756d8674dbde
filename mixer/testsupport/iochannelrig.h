// A mixer whose device 0 is the driven root's test driver: the fixture of
// the input and output channel tests and of the bus configuration
// benchmark. Header only.
#pragma once

#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"

#include "devices/testsupport/portsetupscope.h"

#include "components/fcomponentregistry.h"
#include "core/iptr.h"
#include "storage/fattributes.h"

#include <string>
#include <vector>

namespace EngineTest {

/** A mixer on a driven root whose test driver's pins are device 0 of a
 * device-layer manager without a layer (so nothing else opens). The port
 * registry's remembered settings are emptied for the rig and put back when
 * it goes (PortSetupScope). */
struct IOChannelRig : PortSetupScope, DrivenRoot
{
	/** virtualTime: step mode on virtual time (system times follow the
	 * position); more than one processor runs workers. */
	explicit IOChannelRig (int32 pins, bool virtualTime = false, double sampleRate = 48000, int32 blockSize = 64,
	                       int32 processors = 1)
	: DrivenRoot (setupOf (pins, virtualTime, sampleRate, blockSize, processors))
	{
		device->bindDriver (driver);
		manager->addChild (device.get ());
		mixer = new KPXMixerDevice (root);
	}
	~IOChannelRig ()
	{
		mixer->release ();
		root->resumeAllPending ();
		manager->removeChild (device.get ());
		stop ();
	}
	static DrivenRootSetup setupOf (int32 pins, bool virtualTime, double sampleRate = 48000, int32 blockSize = 64,
	                                int32 processors = 1)
	{
		DrivenRootSetup setup;
		setup.processors = processors;
		setup.blockSize = blockSize;
		setup.inputPins = setup.outputPins = pins;
		setup.virtualTime = virtualTime;
		setup.sampleRate = sampleRate;
		return setup;
	}
	KPXChannel* inputOf (KpxOpBus* deviceBus) const
	{
		for (int32 i = 0; i < mixer->getInputChannelCount (); i++)
			if (mixer->getInputChannel (i)->getInputBus () == deviceBus)
				return mixer->getInputChannel (i);
		return nullptr;
	}
	/** The order a port matrix may take: the channel's buses out of the bus
	 * collection, the channel out of the mixer and destroyed in an edit of
	 * its own, before anything that reads it is routed anew. */
	void destroyAheadOfItsReaders (KPXChannel* channel)
	{
		IPtr<KPXChannel> held = IPtr<KPXChannel>::share (channel);
		for (KpxOpBus* bus : {channel->getOwnInputBus (), channel->getOutputBus ()})
			if (bus)
				mixer->getBusCollection ().removeBus (bus);
		mixer->removeChannel (channel);
		root->beginGraphEdit ();
		held = nullptr;
		root->markGraphChanged ();
		root->resumeAllPending ();
	}
	/** The port IDs the device buses of one direction are connected to, pin by pin. */
	std::vector<std::string> connections (bool inputs) const
	{
		std::vector<std::string> ids;
		const int32 count = inputs ? mixer->getInputChannelCount () : mixer->getOutputChannelCount ();
		for (int32 i = 0; i < count; i++)
		{
			KPXChannel* channel = inputs ? mixer->getInputChannel (i) : mixer->getOutputChannel (i);
			auto* bus = FCast<KpxOpTiroxBus> (inputs ? channel->getInputBus () : channel->getOutputBus ());
			for (int32 pin = 0; bus && pin < bus->getPinCount (); pin++)
			{
				PPort* port = bus->getPin (pin)->getConnection (0);
				PPortID id;
				ids.push_back (port && port->getPortID (id) ? id.text8 () : "-");
			}
		}
		return ids;
	}

	IPtr<FComponentRegistry> noLayer = adoptPtr (new FComponentRegistry);
	IPtr<PTiroxManager> manager = adoptPtr (new PTiroxManager (noLayer.get ()));
	IPtr<PTiroxDevice> device = adoptPtr (new PTiroxDevice ("Test"));
	KPXMixerDevice* mixer = nullptr;
};

} // namespace EngineTest
