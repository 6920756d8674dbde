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
#include "mixer/aslotfolder.h"
#include "mixer/ikpxchannelpanner.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxdirectmonitoringmanager.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxoprecorder.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "transport/tgtransport.h"

#include <algorithm>
#include <vector>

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

} // namespace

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
		std::vector<KPXChannel*> readers;
		auto* unit = FCast<KpxProcessRecorder> (bus->findProcessUnit ());
		for (int32 i = 0; unit && i < unit->getOutputUnitCount (); i++)
			if (auto* reader = FCast<KpxProcessChannel> (unit->getOutputUnit (i)))
				if (KPXChannel* channel = KPXChannel::ownerOf (reader); channel && channel != this)
					readers.push_back (channel);
		// The tracks on some of its speakers read it through a child.
		for (int32 i = 0; KPXChannel* channel = owner ? owner->getChannel (i) : nullptr; i++)
			if (auto* audio = FCast<KPXAudioChannel> (channel))
				if (auto* child = FCast<KpxOpRecorderChild> (audio->getRecordInput ());
				    child && child->getRecorder () == bus &&
				    std::find (readers.begin (), readers.end (), channel) == readers.end ())
					readers.push_back (channel);
		for (KPXChannel* channel : readers)
			channel->buildMonitoringStreams (list, depth + 1);
		return;
	}
	for (int32 i = 0; KPXChannel* channel = owner ? owner->getChannel (i) : nullptr; i++)
		if (channel != this && channel->getInputBus () == bus)
		{
			channel->buildMonitoringStreams (list, depth + 1);
			return;
		}
	// A bus inside another channel's chain (the control room's merger bus,
	// which is no channel's input): the channel whose unit holds it.
	if (auto* unit = FCast<KpxProcessChannel> (bus->findProcessUnit ()))
		if (KPXChannel* channel = KPXChannel::ownerOf (unit); channel && channel != this)
			channel->monitoringStreamsInto (bus, list, depth + 1);
}

void KPXChannel::throughMonitorSwitch (const ASpeakerArrangement&, const KpxDirectMonitoringStreams& downstream,
                                       KpxDirectMonitoringStreams& upstream)
{
	upstream.insert (upstream.end (), downstream.begin (), downstream.end ());
}

void KPXChannel::monitoringStreamsThrough (KpxOpBus* bus, IKpxChannelPanner* through, int32 tapKind, int32 tapIndex,
                                           const ASpeakerArrangement& own, KpxDirectMonitoringStreams& list,
                                           int32 depth)
{
	KpxDirectMonitoringStreams outputs;
	monitoringStreamsOf (bus, outputs, depth);
	if (outputs.empty ())
		return;
	auto* node = through ? FCast<KpxDirectMonitoringPannerNode> (through->getDirectMonitoringNodeOf ()) : nullptr;
	ASpeakerArrangement input, output;
	if (node && processChannel)
	{
		if (tapKind < 0)
			processChannel->getPannerArrangements (input, output);
		else
			processChannel->getTapPannerArrangements (tapKind, tapIndex, input, output);
	}
	if (node && input.countSpeakers () > 0 && output.countSpeakers () > 0)
	{
		if (node->acceptsWholeArrangement ())
			node->buildStreams (input, output, outputs, list);
		else
			for (int32 i = 0; i < input.countSpeakers (); i++)
			{
				ASpeakerArrangement one;
				one.addSpeaker (input.getSpeakerType (i));
				node->buildStreams (one, output, outputs, list);
			}
		return;
	}
	// Without one, by the channel's speakers: a mono channel reaches every
	// speaker, another only its own.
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
			list.push_back (stream);
	}
}

void KPXChannel::monitoringStreamsOfSlot (ASlot& slot, KpxOpBus* destination, const ASpeakerArrangement& own,
                                          KpxDirectMonitoringStreams& list, int32 depth)
{
	auto* send = FCast<ASendSlot> (&slot);
	KpxDirectMonitoringGainNode* level = send ? send->getDirectMonitoringNode () : nullptr;
	if (!destination || !level)
		return;
	// Output slots and sends pan through their own panners; studio sends'
	// panners are not shaped by the chain.
	const int32 kind = slot.getFolder () == outputFolder ? KpxProcessChannel::kOutputSlotPanner
	                   : slot.getFolder () == sendFolder ? KpxProcessChannel::kSendPanner
	                                                     : -1;
	KpxDirectMonitoringStreams panned;
	monitoringStreamsThrough (destination, kind >= 0 ? send->getPanner (false) : nullptr, kind, slot.getIndex (), own,
	                          panned, depth);
	if (!panned.empty ())
		level->buildStreams (own, own, panned, list);
}

void KPXChannel::buildMonitoringStreams (KpxDirectMonitoringStreams& upstream, int32 depth)
{
	if (!monitorNode || depth > kMatrixDepth)
		return;
	ASpeakerArrangement own;
	getInputArrangement (own);
	if (own.countSpeakers () < 1)
		return;
	// The studio sends follow the sends in the process channel's taps.
	const int32 firstFoldback = sendFolder ? sendFolder->count () : 0;
	auto sends = [&] (bool preFader, KpxDirectMonitoringStreams& into) {
		for (ASlotFolder* folder : {sendFolder, foldbackFolder})
			for (int32 i = 0; folder && processChannel && i < folder->count (); i++)
				if (ASlot* slot = folder->getSlot (i))
				{
					UValue* position = slot->getValueByPath ("prePost");
					if ((position && position->getValue () != 0) == preFader)
						monitoringStreamsOfSlot (
						    *slot, processChannel->getSendTarget (folder == sendFolder ? i : firstFoldback + i), own,
						    into, depth);
				}
	};
	auto listenPath = [&] (KpxDirectMonitoringGainNode* node, KpxDirectMonitoringStreams& into) {
		KpxDirectMonitoringStreams heard;
		if (node)
			monitoringStreamsThrough (getListenBus (), nullptr, -1, 0, own, heard, depth);
		if (!heard.empty ())
			node->buildStreams (own, own, heard, into);
	};

	// After the fader: the main output (its panner, then direct routing),
	// the output slots, the sends and studio sends after it, listening after it.
	KpxDirectMonitoringStreams postFader, panned;
	monitoringStreamsThrough (outputBusOp.get (), panner, -1, 0, own, panned, depth);
	if (directRoutingMonitorNode && !panned.empty ())
		directRoutingMonitorNode->buildStreams (own, own, panned, postFader);
	else
		postFader.insert (postFader.end (), panned.begin (), panned.end ());
	for (int32 i = 0; outputFolder && processChannel && i < outputFolder->count (); i++)
		if (ASlot* slot = outputFolder->getSlot (i))
			monitoringStreamsOfSlot (*slot, processChannel->getOutputTarget (i), own, postFader, depth);
	sends (false, postFader);
	listenPath (listenPostMonitorNode, postFader);

	KpxDirectMonitoringStreams entering;
	if (!postFader.empty ())
		monitorNode->buildStreams (own, own, postFader, entering);
	// Ahead of it: what reaches the hardware whatever the fader does.
	sends (true, entering);
	listenPath (listenPreMonitorNode, entering);
	if (!entering.empty ())
		throughMonitorSwitch (own, entering, upstream);
}

void KPXChannel::monitoringStreamsThroughStage (KpxDirectMonitoringGainNode* stage, KpxDirectMonitoringStreams& list,
                                                int32 depth)
{
	KpxDirectMonitoringStreams entering;
	if (stage)
		buildMonitoringStreams (entering, depth);
	if (entering.empty ())
		return;
	ASpeakerArrangement own;
	getInputArrangement (own);
	stage->buildStreams (own, own, entering, list);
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
	directMonitoringPathsDue = false;
	KpxDirectMonitoringManager* manager = root->getManager ();
	// The program's transport may come after the mixer: its timer steps the
	// manager from the first build on.
	manager->attachTransport (TGTransport::current ());
	const bool on = KpxEngineEnvironment::current ().isDirectMonitoringOn ();
	// On the same ports the paths are rebuilt in place: the old ones are
	// withdrawn and the new ones added while the manager holds the changes,
	// so each cell goes to the device once, at its new value, and only when
	// it changes. The interface keeps monitoring through the old cells until
	// then, and the monitoring switches keep their state: a routing change is
	// heard without a gap.
	const bool inPlace = on && manager->matchesDevicePorts ();
	if (inPlace)
	{
		root->suspendUpdates (true);
		for (int32 i = 0; i < root->countNodes (); i++)
			root->getNode (i)->withdraw ();
	}
	else
	{
		// New ports (or none): the device silenced, the queued engine
		// switches performed; the paths are built anew on the new matrix.
		root->reset ();
		for (int32 i = 0; i < root->countNodes (); i++)
			root->getNode (i)->clearConnections ();
		if (on)
		{
			root->rebuildMatrix ();
			root->suspendUpdates (true);
			// The monitoring switches start closed: they open behind the
			// engine side's hand-over (applyDirectMonitoringLevels).
			for (KPXChannel* channel : kindLists[KPXChannel::kAudioChannel - 1])
				if (auto* audio = FCast<KPXAudioChannel> (channel); audio && audio->getDirectMonitorNode ())
					audio->getDirectMonitorNode ()->setGain (0.f);
		}
	}
	if (on)
	{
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
	if (inPlace)
		manager->dropUnchangedGains ();
	for (int32 kind = kFirstKind; kind <= kLastKind; kind++)
		for (KPXChannel* channel : kindLists[kind - 1])
			channel->applyDirectMonitoringLevels ();
	if (on)
		root->suspendUpdates (false);
}

void KPXMixerDevice::noteMonitoringPathsChanged ()
{
	if (directMonitoringRoot)
		directMonitoringPathsDue = true;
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
	// Already so (the switch moves only behind a hand-over): nothing to hand
	// over, and nothing queued that would hold other changes a step.
	if (on ? node->getGain () == 1.f : node->getGain () == 0.f && !track->isMonitorRequested ())
		return;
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
	KpxDirectMonitoringGainNode* node = directMonitor.get ();
	if (!node)
		return;
	KpxDirectMonitoringStreams own;
	node->buildStreams (arrangement, arrangement, downstream, own);
	// The paths leave on the channel's speakers and enter on the recorder's:
	// a track on some speakers of a wider input (a recorder child) takes the
	// input ports of those speakers.
	ASpeakerArrangement recorder;
	if (const ASpeakerArrangement* shape = recordInput ? recordInput->getOutputConnection (0) : nullptr)
		recorder.assign (*shape);
	for (const IPtr<KpxDirectMonitoringStream>& stream : own)
		stream->speaker = mapOntoRecorder (arrangement, recorder, stream->speaker);
	upstream.insert (upstream.end (), own.begin (), own.end ());
}

int32 KPXAudioChannel::mapOntoRecorder (const ASpeakerArrangement& channel, const ASpeakerArrangement& recorder,
                                        int32 speaker)
{
	const int32 count = recorder.countSpeakers ();
	if (count < 1)
		return speaker;
	int32 index = channel.indexOfSpeaker (speaker);
	if (index < 0)
		return kNoSpeaker;
	// More speakers than the recorder's: the surplus onto its speakers in order.
	if (count < channel.countSpeakers ())
		index %= count;
	return index < count ? recorder.getSpeakerType (index) : kNoSpeaker;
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
	return manager && nativeMonitor && manager->hasMatrix ();
}
