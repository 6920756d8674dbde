// Test support of the port handler and the port matrix: a test device with
// its own numbers of capture and playback ports, the mixer on its root, a
// project scope, and a studio link that knows one audio device (tracks made
// by class need one); helpers that read the channels' names and wiring.
#pragma once

#include "live/vxaudioporthandler.h"

#include "app/project/projecttestsupport.h"
#include "audio/tracks/maudiotrack.h"
#include "components/fcomponentregistry.h"
#include "core/fmessenger.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"
#include "devices/testsupport/portsetupscope.h"
#include "model/tracks/mstudiolink.h"
#include "model/tracks/mtracklist.h"
#include "model/root/mroot.h"
#include "ui/app/ualertcontroller.h"
#include "ui/desktop/uwindow.h"

#include <string>
#include <vector>

namespace vxtest {

/** A test device with its own number of inputs and outputs, the mixer on
 * its root, a project scope, and a studio that knows one audio device (the
 * tracks made by class need one). Ports remember their hidden state by ID
 * across devices: the registry's remembered settings start empty and are
 * put back at the end (PortSetupScope). */
struct PortRig : PortSetupScope, EngineTest::DrivenRoot, MStudioLink
{
	projecttest::ProjectScope scope;
	IPtr<FComponentRegistry> noLayer = adoptPtr (new FComponentRegistry);
	IPtr<PTiroxManager> manager = adoptPtr (new PTiroxManager (noLayer.get ()));
	IPtr<PTiroxDevice> device = adoptPtr (new PTiroxDevice ("Test"));
	KPXMixerDevice* mixer = nullptr;
	/** Its own handler, or (processWide) the program's, put back to
	 * multitrack with start index 0 at the end. */
	IPtr<VXAudioPortHandler> handler;
	bool processWide = false;
	/** The audio-system device the tracks connect to (it makes their channels). */
	IPtr<KpxDeck> deck;
	MStudioLink* previousStudio = nullptr;

	PortRig (int32 inputs, int32 outputs, bool processWide = false)
	: DrivenRoot (setupOf (inputs, outputs)),
	  handler (processWide ? IPtr<VXAudioPortHandler>::share (VXAudioPortHandler::instance ())
	                       : adoptPtr (new VXAudioPortHandler)),
	  processWide (processWide)
	{
		device->bindDriver (driver);
		manager->addChild (device.get ());
		mixer = new KPXMixerDevice (root);
		deck = adoptPtr (new KpxDeck (root));
		previousStudio = MStudioLink::setCurrent (this);
		MAudioTrackEvent::registerTrackClass ();
	}
	~PortRig ()
	{
		MStudioLink::setCurrent (previousStudio);
		if (processWide)
		{
			handler->setOutputMode ("MultiTrackMode");
			handler->setStereoOutStartIndex (0);
		}
		handler->setListening (false);
		FMessenger::instance ()->removeMessages (static_cast<CmObject*> (handler.get ()));
		deck = nullptr;
		mixer->release ();
		root->resumeAllPending ();
		manager->removeChild (device.get ());
		stop ();
	}
	static EngineTest::DrivenRootSetup setupOf (int32 inputs, int32 outputs)
	{
		EngineTest::DrivenRootSetup setup;
		setup.inputPins = inputs;
		setup.outputPins = outputs;
		return setup;
	}
	// The studio link: one audio device.
	FUnknown* deckFace () const { return static_cast<FObject*> (static_cast<PDevice*> (deck.get ())); }
	FUnknown* findDevice (const FString& path) override
	{
		return std::string (path.text8 ()) == "Audio Device" ? deckFace () : nullptr;
	}
	FUnknown* obtainChannel (const FString&, int32, FAttributes*) override { return nullptr; }
	void returnChannel (const FString&, FUnknown*) override {}
	bool isDeviceNode (FUnknown*) override { return false; }
	void notifyOwner (FUnknown*, bool) override {}
	bool storeDeviceState (FUnknown*, FAttributes&) override { return false; }
	bool loadDeviceState (FUnknown*, FAttributes&) override { return false; }
	bool getDevicePath (FUnknown*, FString& path) override
	{
		path.assign ("Audio Device");
		return true;
	}
	FUnknown* findDeviceOfClass (const char8* className) override
	{
		return std::string (className) == "PAudioDevice" ? deckFace () : nullptr;
	}

	/** The port each channel's device bus pins are connected to, by name ("-" none). */
	std::vector<std::string> wiring (bool inputs) const
	{
		std::vector<std::string> out;
		const int32 count = inputs ? mixer->getInputChannelCount () : mixer->getOutputChannelCount ();
		for (int32 i = 0; i < count; i++)
		{
			KPXChannel* channel = inputs ? mixer->getInputChannel (i) : mixer->getOutputChannel (i);
			auto* bus = FCast<KpxOpTiroxBus> (inputs ? channel->getInputBus () : channel->getOutputBus ());
			std::string pins;
			for (int32 p = 0; bus && p < bus->getPinCount (); p++)
			{
				PPort* pin = bus->getPin (p);
				std::string text = pin->countConnections () ? String (pin->getConnection (0)->getName ()).text8 () : "-";
				if (pin->countConnections () > 1)
					text += "+" + std::to_string (pin->countConnections () - 1);
				pins += (p ? "," : "") + text;
			}
			out.push_back (pins);
		}
		return out;
	}
	std::vector<std::string> names (bool inputs) const
	{
		std::vector<std::string> out;
		const int32 count = inputs ? mixer->getInputChannelCount () : mixer->getOutputChannelCount ();
		for (int32 i = 0; i < count; i++)
			out.push_back (String ((inputs ? mixer->getInputChannel (i) : mixer->getOutputChannel (i))->getDisplayName ()).text8 ());
		return out;
	}
	KPXChannel* addAudioChannel ()
	{
		KPXChannel* channel = mixer->createChannel (mixer->getAudioChannelCount () + 1, KPXChannel::kAudioChannel);
		root->resumeAllPending ();
		return channel;
	}
	std::string busText (KPXBusValue& value)
	{
		String text;
		value.toString (text);
		return text.text8 ();
	}
};

inline std::vector<std::string> numbered (const char8* prefix, int32 count)
{
	std::vector<std::string> out;
	for (int32 i = 1; i <= count; i++)
		out.push_back (prefix + std::to_string (i));
	return out;
}

/** The main window's part, as the program's controller plays it: told of
 * the track list's change, it lends each new track a channel of the mixer
 * in one batch, then (with the port handler given) orders the channels and
 * routes every track; it counts the times it was told. */
struct ChannelLender : CmObject
{
	KPXMixerDevice* mixer = nullptr;
	MRoot* root = nullptr;
	VXAudioPortHandler* ports = nullptr;
	int32 told = 0;
	/** The channels' time buffers made ready before the stop, as the main
	 * controller makes them (off: made in the stop, as before). */
	bool reservesBuffers = true;
	std::vector<IPtr<FUnknown>> lent;
	void updateFrom (CmObject* sender, int32) override
	{
		MTrackList* list = root->getTrackList ();
		if (sender != root || !(list->getChanges () & MDataNode::kChildAddedOrRemoved))
			return;
		told++;
		const int32 unlent = list->countChildren () - int32 (lent.size ());
		if (reservesBuffers && unlent > 1)
			KPXAudioChannel::reserveTimeBuffers (unlent);
		{
			KPXChannelBatch batch;
			while (int32 (lent.size ()) < list->countChildren ())
				lent.push_back (adoptPtr (mixer->obtainTrackChannel (mixer->getAudioChannelCount (), nullptr)));
		}
		if (reservesBuffers && unlent > 1)
			KPXAudioChannel::releaseReservedTimeBuffers ();
		if (ports)
		{
			ports->orderChannelsByTracks ();
			ports->assignTrackBuses (false);
		}
	}
};


/** The texts of the alert windows a test saw (portAlertWindowSeen). */
inline std::vector<std::u16string> gPortAlerts;
/** An alert observer (setAlertObserver): the window's text, the window
 * closed at once. */
inline void portAlertWindowSeen (UWindow* window)
{
	if (auto* controller = dynamic_cast<UAlertController*> (window->getController ()))
		gPortAlerts.emplace_back (controller->getMessage ().text16 ());
	UWindow::postClose (window);
}

} // namespace vxtest
