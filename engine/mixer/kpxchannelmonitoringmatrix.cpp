// The device's monitoring matrix as the mixer drives it: the paths from an
// input channel's device input ports through its fader and panner, the
// audio channels reading its recorder (their monitoring switch, fader and
// panner) to the device output ports of their main outputs; the mixer's
// build of the matrix; the audio channel's hand-over between the engine's
// monitoring and the device's; the device layer behind the manager.
//
// Threads: main thread; the manager's timer step (transport timer thread)
// calls the device layer and the track's monitoring switch only.
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxoptrack.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/graph/kpxengineenvironment.h"
#include "engine/mixer/ikpxchannelpanner.h"
#include "engine/mixer/kpxaudiochannel.h"
#include "engine/mixer/kpxchannel.h"
#include "engine/mixer/kpxdirectmonitoring.h"
#include "engine/mixer/kpxdirectmonitoringmanager.h"
#include "engine/mixer/kpxiochannel.h"
#include "engine/mixer/kpxmixerdevice.h"
#include "engine/record/kpxoprecorder.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "transport/tgtransport.h"

namespace
{
/** Channel hops a build may take before it is taken for a loop. */
constexpr int32 kMatrixDepth = 8;

/** The identity the matrix knows a port by. */
FUnknown* unknownOf (PPort* port)
{
	return port ? static_cast<FUnknown*> (static_cast<FObject*> (port)) : nullptr;
}

/** The device port behind a device bus pin (its first connection). */
PPort* devicePortOf (KpxTiroxBusPin* pin)
{
	return pin && pin->countConnections () > 0 ? pin->getConnection (0) : nullptr;
}

/** The device layer behind the manager: the program's device-layer
 * manager's current device, asked anew on every call. */
class TiroxMonitoringDevice : public IKpxDirectMonitoringDevice
{
public:
	static PTiroxDevicePort* portOf (FUnknown* port)
	{
		return port ? FCast<PTiroxDevicePort> (static_cast<FObject*> (port)) : nullptr;
	}
	static int32 pinOf (FUnknown* port)
	{
		int32 index = -1;
		PTiroxDevicePort* device = portOf (port);
		return device && device->getChannelIndex (index) ? index : -1;
	}
	void setDirectMonitoringGain (FUnknown* input, FUnknown* output, float gain) override
	{
		const int32 in = pinOf (input), out = pinOf (output);
		if (PTiroxManager* manager = PTiroxManager::instance (); manager && in >= 0 && out >= 0)
			manager->setDirectMonitoringGain (in, out, gain);
	}
	double commitDirectMonitoring () override
	{
		PTiroxManager* manager = PTiroxManager::instance ();
		return manager ? manager->commitDirectMonitoring () : 0.0;
	}
	void collectDirectMonitoringPorts (std::vector<IPtr<FUnknown>>& inputs, std::vector<IPtr<FUnknown>>& outputs) override
	{
		PTiroxManager* manager = PTiroxManager::instance ();
		PTiroxDevice* device = manager && manager->hasMonitoringMatrix () ? manager->getCurrentDevice () : nullptr;
		// The capture pins' ports bring the inputs, the playback pins' take
		// the outputs.
		for (int32 i = 0; device && device->getCapturePort (i); i++)
			inputs.push_back (IPtr<FUnknown>::share (unknownOf (device->getCapturePort (i))));
		for (int32 i = 0; device && device->getPlaybackPort (i); i++)
			outputs.push_back (IPtr<FUnknown>::share (unknownOf (device->getPlaybackPort (i))));
	}
	bool canDirectMonitor (FUnknown* port) override { return pinOf (port) >= 0; }
};
} // namespace

IKpxDirectMonitoringDevice* KpxEngineEnvironment::getDirectMonitoringDevice ()
{
	static TiroxMonitoringDevice device;
	return &device;
}

bool KpxEngineEnvironment::isDirectMonitoringOn ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return manager && manager->hasMonitoringMatrix () && manager->isDirectMonitoringOn ();
}

//------------------------------------------------------------------------
// Building the paths
//------------------------------------------------------------------------
void KPXChannel::monitoringStreamsOf (KpxOpBus* bus, KpxDirectMonitoringStreams& list, int32 depth)
{
	if (!bus || depth > kMatrixDepth)
		return;
	if (auto* device = FCast<KpxOpTiroxOutputBus> (static_cast<FObject*> (bus)))
	{
		// One path per speaker from here on, ending at the pin's port.
		for (int32 i = 0; i < device->getPinCount (); i++)
		{
			KpxTiroxBusPin* pin = device->getPin (i);
			if (FUnknown* port = unknownOf (devicePortOf (pin)))
			{
				auto stream = IPtr<KpxDirectMonitoringStream>::adopt (new KpxDirectMonitoringStream (pin->getSpeaker ()));
				auto connection = IPtr<KpxDirectMonitoringConnection>::adopt (new KpxDirectMonitoringConnection);
				connection->setOutputPort (port);
				stream->connections.push_back (connection);
				list.push_back (stream);
			}
		}
		return;
	}
	KPXMixerDevice* owner = mixer ();
	// A recorder: the channels reading it; another channel's input bus: that channel.
	if (bus->isTypeOf ("KpxOpRecorder"))
	{
		auto* unit = FCast<KpxProcessRecorder> (bus->findProcessUnit ());
		for (int32 i = 0; unit && i < unit->getOutputUnitCount (); i++)
			if (auto* reader = FCast<KpxProcessChannel> (unit->getOutputUnit (i)))
				if (KPXChannel* channel = reader->getOwner (); channel && channel != this)
					channel->buildMonitoringStreams (list, depth + 1);
		return;
	}
	for (int32 i = 0; KPXChannel* channel = owner ? owner->getChannel (i) : nullptr; i++)
		if (channel != this && channel->getInputBus () == bus)
		{
			channel->buildMonitoringStreams (list, depth + 1);
			return;
		}
}

void KPXChannel::throughMonitorSwitch (const ASpeakerArrangement&, const KpxDirectMonitoringStreams& downstream,
                                       KpxDirectMonitoringStreams& upstream)
{
	upstream.insert (upstream.end (), downstream.begin (), downstream.end ());
}

void KPXChannel::buildMonitoringStreams (KpxDirectMonitoringStreams& upstream, int32 depth)
{
	if (!monitorNode || depth > kMatrixDepth)
		return;
	KpxDirectMonitoringStreams outputs;
	monitoringStreamsOf (outputBusOp.get (), outputs, depth);
	if (outputs.empty ())
		return;
	ASpeakerArrangement own;
	getInputArrangement (own);
	if (own.countSpeakers () < 1)
		return;

	// The panner's node, else by the channel's speakers: a mono channel
	// reaches every speaker, another only its own.
	KpxDirectMonitoringStreams panned;
	auto* node = panner ? FCast<KpxDirectMonitoringPannerNode> (panner->getDirectMonitoringNodeOf ()) : nullptr;
	ASpeakerArrangement input, output;
	if (node && processChannel)
		processChannel->getPannerArrangements (input, output);
	if (node && input.countSpeakers () > 0 && output.countSpeakers () > 0)
	{
		if (node->acceptsWholeArrangement ())
			node->buildStreams (input, output, outputs, panned);
		else
			for (int32 i = 0; i < input.countSpeakers (); i++)
			{
				ASpeakerArrangement one;
				one.addSpeaker (input.getSpeakerType (i));
				node->buildStreams (one, output, outputs, panned);
			}
	}
	else
	{
		const bool mono = own.countSpeakers () == 1;
		for (int32 i = 0; i < own.countSpeakers (); i++)
		{
			const int32 speaker = own.getSpeakerType (i);
			auto stream = IPtr<KpxDirectMonitoringStream>::adopt (new KpxDirectMonitoringStream (speaker));
			for (const IPtr<KpxDirectMonitoringStream>& out : outputs)
				if (mono || out->getKey () == KpxDirectMonitoringStream::keyOf (speaker))
					stream->connections.insert (stream->connections.end (), out->connections.begin (),
					                            out->connections.end ());
			if (!stream->connections.empty ())
				panned.push_back (stream);
		}
	}
	KpxDirectMonitoringStreams faded;
	monitorNode->buildStreams (own, own, panned, faded);
	throughMonitorSwitch (own, faded, upstream);
}

void KPXChannel::assignMonitoringInputs (const KpxDirectMonitoringStreams& streams)
{
	auto* device = FCast<KpxOpTiroxInputBus> (static_cast<FObject*> (inputBusOp.get ()));
	for (int32 i = 0; device && i < device->getPinCount (); i++)
	{
		KpxTiroxBusPin* pin = device->getPin (i);
		FUnknown* port = unknownOf (devicePortOf (pin));
		if (!port)
			continue;
		const int32 key = KpxDirectMonitoringStream::keyOf (pin->getSpeaker ());
		for (const IPtr<KpxDirectMonitoringStream>& stream : streams)
			if (stream->getKey () == key)
				for (const IPtr<KpxDirectMonitoringConnection>& connection : stream->connections)
					if (!connection->getInputPort ())
						connection->setInputPort (port);
	}
}

//------------------------------------------------------------------------
// The mixer's build
//------------------------------------------------------------------------
void KPXMixerDevice::rebuildDirectMonitoringMatrix ()
{
	KpxDirectMonitoringRoot* root = directMonitoringRoot;
	if (!root)
		return;
	// The program's transport may come after the mixer: its timer steps the
	// manager from the first build on.
	root->getManager ()->attachTransport (TGTransport::current ());
	// Silence the device and perform the queued engine switches; the paths
	// are built anew on the new matrix.
	root->reset ();
	for (int32 i = 0; i < root->countNodes (); i++)
		root->getNode (i)->clearConnections ();
	const bool on = KpxEngineEnvironment::current ().isDirectMonitoringOn ();
	if (on)
	{
		root->rebuildMatrix ();
		root->suspendUpdates (true);
		// The monitoring switches start closed: they open behind the engine
		// side's hand-over (applyDirectMonitoringLevels).
		for (KPXChannel* channel : kindLists[KPXChannel::kAudioChannel - 1])
			if (auto* audio = FCast<KPXAudioChannel> (channel); audio && audio->getDirectMonitorNode ())
				audio->getDirectMonitorNode ()->setGain (0.f);
		for (KPXChannel* channel : kindLists[KPXChannel::kInputChannel - 1])
		{
			KpxDirectMonitoringStreams streams;
			channel->buildMonitoringStreams (streams);
			channel->assignMonitoringInputs (streams);
		}
		for (int32 i = 0; i < root->countNodes (); i++)
			root->getNode (i)->dropUnroutedConnections ();
		for (int32 i = 0; i < root->countNodes (); i++)
			root->getNode (i)->applyStoredGains ();
	}
	for (int32 kind = kFirstKind; kind <= kLastKind; kind++)
		for (KPXChannel* channel : kindLists[kind - 1])
			channel->applyDirectMonitoringLevels ();
	if (on)
		root->suspendUpdates (false);
}

//------------------------------------------------------------------------
// The audio channel's hand-over
//------------------------------------------------------------------------
/** The engine side of the hand-over: switching on hands the input to the
 * device (the track source plays neither the disk nor its input), off plays
 * the disk again. The manager's timer step calls it; the track source reads
 * both flags as atomics on the audio thread. */
class KPXAudioChannel::NativeMonitor : public FObject, public INativeMonitor
{
public:
	explicit NativeMonitor (KpxOpTrack* track) : track (IPtr<KpxOpTrack>::share (track)) {}

	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (INativeMonitor::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<INativeMonitor*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	double getSwitchTime () override { return track->getSwitchTime (); }
	double setMonitor (bool on) override
	{
		if (on)
			track->setDirectMonitoring (true);
		return track->setMonitor (on);
	}

private:
	IPtr<KpxOpTrack> track;
};

void KPXAudioChannel::attachDirectMonitoring ()
{
	KPXChannel::attachDirectMonitoring ();
	KPXMixerDevice* owner = mixer ();
	KpxDirectMonitoringRoot* root = owner ? owner->getDirectMonitoringRoot () : nullptr;
	if (!root || directMonitor.get () || !getMonitorNode ())
		return;
	directMonitor.attach (root, 0.f);
	if (track && !nativeMonitor)
		nativeMonitor = new NativeMonitor (track.get ());
}

void KPXAudioChannel::releaseNativeMonitor ()
{
	if (nativeMonitor)
		nativeMonitor->release ();
	nativeMonitor = nullptr;
}

void KPXAudioChannel::detachDirectMonitoring ()
{
	directMonitor.detach ();
	KPXChannel::detachDirectMonitoring ();
}

void KPXAudioChannel::switchDirectMonitoring (bool on)
{
	// The manager times both sides: the gain queued behind the marker.
	KpxDirectMonitoringGainNode* node = directMonitor.get ();
	KpxDirectMonitoringManager* manager = node->getManager ();
	if (on)
	{
		manager->setNativeMonitoring (nativeMonitor, true);
		node->setGain (1.f);
		return;
	}
	node->setGain (0.f);
	manager->setNativeMonitoring (nativeMonitor, false);
}

void KPXAudioChannel::throughMonitorSwitch (const ASpeakerArrangement& arrangement,
                                            const KpxDirectMonitoringStreams& downstream,
                                            KpxDirectMonitoringStreams& upstream)
{
	// A track on a recorder child (some speakers of a wider input) keeps the
	// engine's monitoring: its speakers are not mapped onto the input's yet,
	// and a path on the wrong input port would monitor another input.
	if (KpxDirectMonitoringGainNode* node = directMonitor.get (); node && !FCast<KpxOpRecorderChild> (recordInput.get ()))
		node->buildStreams (arrangement, arrangement, downstream, upstream);
}

void KPXAudioChannel::showInputMeters (bool on)
{
	KPXInputChannel* input = on ? findRecordInputChannel () : nullptr;
	// Set again only when they move (a source set anew tells its viewers).
	if (meter.getSourceValue () == (input ? static_cast<UValue*> (&inputMeters) : &meterLevels) &&
	    peak.getSourceValue () == (input ? input->findValue ("peak") : &peakValue))
		return;
	if (!input)
	{
		meter.setSource (&meterLevels);
		allMeter.setSource (&allLevel);
		allMeterMax.setSource (&allLevelMax);
		peak.setSource (&peakValue);
		clip.setSource (&clipValue);
		vuCount.setSource (&meterCount);
		return;
	}
	meter.setSource (&inputMeters);
	vuCount.setSource (&inputMeters);
	allMeter.setSource (input->findValue ("allMeter"));
	allMeterMax.setSource (input->findValue ("allMeterMax"));
	peak.setSource (input->findValue ("peak"));
	clip.setSource (input->findValue ("clip"));
}

bool KPXAudioChannel::isMonitoringDirectly () const
{
	KpxDirectMonitoringManager* manager = directMonitor.get () ? directMonitor.get ()->getManager () : nullptr;
	return manager && nativeMonitor && manager->hasMatrix () && !FCast<KpxOpRecorderChild> (recordInput.get ());
}
