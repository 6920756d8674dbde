// Where a channel's signal reaches the hardware when the interface monitors
// directly: the streams of the device output speakers downstream of the
// channel (through buses, the channels reading them and the recorders'
// readers), through its direct-routing node, its output slots and studio
// sends (each at its level while on; the studio sends before the fader
// bypass the fader's node), handed to the ports with their gains.
//
// Threads: main thread.
#include "mixer/kpxchannel.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxchannelpanner.h"
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxmixerdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include <algorithm>

namespace
{
/** Channel hops a walk may take before it is taken for a loop. */
constexpr int32 kDirectMonitoringDepth = 8;
} // namespace

void KPXChannel::collectOutputTargets (KpxOpBus* bus, KpxDirectMonitoringTargets& list)
{
	auto* device = bus ? FCast<KpxOpTiroxOutputBus> (static_cast<FObject*> (bus)) : nullptr;
	for (int32 i = 0; device && i < device->getPinCount (); i++)
	{
		KpxTiroxBusPin* pin = device->getPin (i);
		PPort* port = pin && pin->countConnections () > 0 ? pin->getConnection (0) : nullptr;
		IKpxDirectMonitoringPort* face = nullptr;
		if (!port || port->queryInterface (IKpxDirectMonitoringPort::iid, reinterpret_cast<void**> (&face)) != kResultOk ||
		    !face)
			continue;
		auto held = IPtr<IKpxDirectMonitoringPort>::adopt (face);
		if (!face->supportsDirectMonitoring ())
			continue;
		KpxDirectMonitoringTarget stream;
		stream.speaker = pin->getSpeaker ();
		stream.ports.push_back (held);
		list.push_back (std::move (stream));
	}
}

void KPXChannel::collectTargets (KpxOpBus* bus, KpxDirectMonitoringTargets& list, int32 depth)
{
	if (!bus || depth > kDirectMonitoringDepth)
		return;
	if (FCast<KpxOpTiroxOutputBus> (static_cast<FObject*> (bus)))
	{
		collectOutputTargets (bus, list);
		return;
	}
	// A recorder: the fader targets of the channels reading it.
	if (bus->isTypeOf ("KpxOpRecorder"))
	{
		collectRecorderTargets (bus, list, depth);
		return;
	}
	// The input bus of another channel: where that channel's fader leads.
	KPXMixerDevice* owner = mixer ();
	for (int32 i = 0; KPXChannel* channel = owner ? owner->getChannel (i) : nullptr; i++)
		if (channel != this && channel->getInputBus () == bus)
		{
			channel->collectFaderTargets (list, depth + 1);
			return;
		}
	// A bus inside another channel's chain (the control room's merger bus,
	// which is no channel's input): the channel whose unit holds it routes it.
	if (auto* unit = FCast<KpxProcessChannel> (bus->findProcessUnit ()))
		if (KPXChannel* channel = KPXChannel::ownerOf (unit); channel && channel != this)
			channel->routeDirectMonitoring (bus, list, depth + 1);
}

void KPXChannel::collectRecorderTargets (KpxOpBus* recorder, KpxDirectMonitoringTargets& list, int32 depth)
{
	auto* unit = recorder ? FCast<KpxProcessRecorder> (recorder->findProcessUnit ()) : nullptr;
	for (int32 i = 0; unit && i < unit->getOutputUnitCount (); i++)
		if (auto* reader = FCast<KpxProcessChannel> (unit->getOutputUnit (i)))
			if (KPXChannel* channel = KPXChannel::ownerOf (reader); channel && channel != this)
				channel->collectFaderTargets (list, depth + 1);
}

void KPXChannel::routeSend (ASlot& slot, KpxOpBus* destination, KpxDirectMonitoringTargets& list, int32 depth)
{
	if (!destination)
		return;
	KpxDirectMonitoringTargets targets;
	// Sends and output slots pan through their own panners (studio sends'
	// panners are not shaped by the chain).
	auto* sendSlot = FCast<ASendSlot> (&slot);
	const int32 kind = slot.getFolder () == outputFolder ? KpxProcessChannel::kOutputSlotPanner
	                   : slot.getFolder () == sendFolder ? KpxProcessChannel::kSendPanner
	                                                     : -1;
	routeThroughPanner (destination, targets, depth, kind >= 0 && sendSlot ? sendSlot->getPanner (false) : nullptr,
	                    kind, slot.getIndex ());
	// The send's own gain: its level while it is on.
	const float gain = slot.isOn () ? slot.getLevel () : 0.0f;
	for (KpxDirectMonitoringTarget& stream : targets)
	{
		stream.gain *= gain;
		list.push_back (std::move (stream));
	}
}

void KPXChannel::routeThroughPanner (KpxOpBus* bus, KpxDirectMonitoringTargets& list, int32 depth,
                                     IKpxChannelPanner* through, int32 tapKind, int32 tapIndex)
{
	KpxDirectMonitoringTargets targets;
	collectTargets (bus, targets, depth);
	// Through the panner's node: each speaker reaching the panner goes to
	// the speakers it feeds at the node's gains.
	auto* node = through ? FCast<KpxDirectMonitoringPannerNode> (through->getDirectMonitoringNodeOf ()) : nullptr;
	if (node && processChannel)
	{
		ASpeakerArrangement input, output;
		if (tapKind < 0)
			processChannel->getPannerArrangements (input, output);
		else
			processChannel->getTapPannerArrangements (tapKind, tapIndex, input, output);
		if (input.countSpeakers () > 0 && output.countSpeakers () > 0)
		{
			node->routeSpeakers (input, output, targets, list);
			return;
		}
	}
	// Without one, by the channel's speakers: a mono channel reaches every
	// target speaker, another only its own speakers.
	ASpeakerArrangement own;
	getInputArrangement (own);
	const bool mono = own.countSpeakers () == 1;
	for (KpxDirectMonitoringTarget& stream : targets)
		if (mono || own.hasSpeaker (stream.speaker))
			list.push_back (std::move (stream));
}

void KPXChannel::collectChannelOutputs (KpxDirectMonitoringTargets& list, int32 depth)
{
	KpxDirectMonitoringTargets outputs;
	routeThroughPanner (outputBusOp.get (), outputs, depth, panner);
	if (directRoutingMonitorNode)
		directRoutingMonitorNode->route (outputs, list);
	else
		list.insert (list.end (), outputs.begin (), outputs.end ());
	// Every output slot with a destination.
	for (int32 i = 0; outputFolder && processChannel && i < outputFolder->count (); i++)
		if (ASlot* slot = outputFolder->getSlot (i))
			routeSend (*slot, processChannel->getOutputTarget (i), list, depth);
}

void KPXChannel::collectFaderTargets (KpxDirectMonitoringTargets& list, int32 depth)
{
	KpxDirectMonitoringTargets panned;
	collectPannedOutputs (panned, depth);
	// Studio sends after the fader pass through its node; those before it
	// reach the hardware whatever the fader does.
	const int32 firstFoldback = sendFolder ? sendFolder->count () : 0;
	auto foldbacks = [&] (bool preFader, KpxDirectMonitoringTargets& into) {
		for (int32 i = 0; foldbackFolder && processChannel && i < foldbackFolder->count (); i++)
			if (ASlot* slot = foldbackFolder->getSlot (i))
			{
				UValue* position = slot->getValueByPath ("prePost");
				if ((position && position->getValue () != 0) == preFader)
					routeSend (*slot, processChannel->getSendTarget (firstFoldback + i), into, depth);
			}
	};
	foldbacks (false, panned);
	if (monitorNode)
		monitorNode->route (panned, list);
	else
		list.insert (list.end (), panned.begin (), panned.end ());
	foldbacks (true, list);
}

void KPXChannel::routeThroughStage (KpxDirectMonitoringGainNode* stage, KpxDirectMonitoringTargets& list, int32 depth)
{
	if (!stage)
		return;
	KpxDirectMonitoringTargets targets;
	collectFaderTargets (targets, depth);
	stage->route (targets, list);
}

void KPXChannel::applyDirectMonitoring ()
{
	KpxDirectMonitoringTargets targets;
	collectFaderTargets (targets);
	for (const KpxDirectMonitoringTarget& stream : targets)
		for (const IPtr<IKpxDirectMonitoringPort>& port : stream.ports)
			port->setDirectMonitoringGain (static_cast<FObject*> (this), stream.speaker, stream.gain);
}

void KPXChannel::setMonitorPathGains (bool on, bool direct)
{
	if (!listenPreMonitorNode || !listenPostMonitorNode)
		return;
	if (!on)
	{
		listenPreMonitorNode->setGain (0.0f);
		listenPostMonitorNode->setGain (0.0f);
		return;
	}
	if (direct)
	{
		if (kind != kAudioChannel || monitor.getValue () != 0)
			listenPreMonitorNode->setGain (1.0f);
		listenPostMonitorNode->setGain (0.0f);
		return;
	}
	listenPreMonitorNode->setGain (0.0f);
	listenPostMonitorNode->setGain (1.0f);
}

void KPXChannel::setDirectMonitorGain (float gain)
{
	directMonitorGain = gain;
	if (monitorNode && mute.getValue () == 0)
		monitorNode->setGain (gain);
}
