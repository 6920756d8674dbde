// The routing of a mixer channel: its input, output, listen and recorder
// buses, the buses it accepts, connecting two channels, the side-chain
// state, the channels connected to it, and the inserts it bypasses or
// disables while scrubbing or recording with constrained delays.
#include "mixer/kpxchannel.h"

#include "engine/bus/kpxbusdescriptor.h"
#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxchannelpanner.h"
#include "mixer/kpxmixerdevice.h"
#include "transport/solo/psolomanager.h"
#include "mixer/kpxbuscollection.h"
#include "ports/paliasport.h"
#include "ports/pportregistry.h"
#include "engine/operators/kpxopeffect.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/classfactory.h"
#include "storage/fattributes.h"

#include <algorithm>

namespace {

bool isGroupLike (const KpxOpBus* bus)
{
	const int32 type = bus->getBusType ();
	return type == KpxBusType::kGroup || type == KpxBusType::kEffectReturn || type == KpxBusType::kOutput;
}

bool contains (const KpxOpBus* outer, const KpxOpBus* inner)
{
	return outer && inner && outer->containsBus (inner);
}

void sideChainKey (String& key, int32 slot, int32 sideChain)
{
	key.format ("Slot%d SideChain%d", slot, sideChain);
}

} // namespace

//------------------------------------------------------------------------
// Buses
//------------------------------------------------------------------------

void KPXChannel::replaceInputBus (KpxOpBus* bus)
{
	LoadingScope loading;
	IPtr<KpxOpBus> old = inputBusOp;
	auto held = sharePtr (bus);
	// The routings into a bus this channel owns move with it to the new bus.
	const bool handOver = old && old != bus && old == ownInputBus;
	IPtr<FAttributes> memory;
	KpxProcessRoot* root = beginEdit ();
	if (handOver)
	{
		memory = IPtr<FAttributes>::adopt (KpxOpBus::storeRoutingToBus (old.get ()));
		KpxOpBus::detachRoutingToBus (old.get ());
	}
	if (processChannel)
	{
		// The channel reads a bus as a node of its own unit; a bus another
		// unit runs (a recorder) is read through the track of an audio
		// channel, never taken away from that unit.
		KpxProcessUnit* runner = bus ? bus->findProcessUnit () : nullptr;
		processChannel->setSourceOperator (!runner || runner == processChannel ? bus : nullptr);
	}
	inputBusOp = sharePtr (bus);
	if (old != bus)
		refreshSoloLinks (false);
	if (handOver && bus && memory)
		KpxOpBus::restoreRoutingToBus (bus, memory.get ());
	endEdit (root);
	updatePanner ();

	updateMeterArrays ();
	reshapeStages ();
	ASpeakerArrangement input;
	getInputArrangement (input);
	streamCount.setValue (input.countSpeakers ());
	if (speakerNameValue)
		getSpeakerArrangementValue ();
	prepareRecorder ();
	markMixerStateChanged ();
	// The matrix's paths follow at the next idle step.
	if (KPXMixerDevice* owner = mixer ())
		owner->noteMonitoringPathsChanged ();
	// The strips follow the new input (their sections and meters).
	ioChanged.notifyChanged (UValueFlags::kValueChanged);
	postChange (kInputBusChanged);
}

bool KPXChannel::reachesForSolo (KPXChannel* fed)
{
	if (!fed || fed == this || !isSoloKind (kind))
		return false;
	SoloTargets targets;
	soloTargets (targets);
	return soloTargetsReach (targets, fed);
}

void KPXChannel::soloTargets (SoloTargets& targets) const
{
	targets.clear ();
	if (!isSoloKind (kind))
		return;
	auto add = [&targets] (const KpxOpBus* target) {
		if (target && isGroupLike (target))
			targets.push_back (target);
	};
	add (outputBusOp.get ());
	// A send switched off carries nothing there: it keeps no bus open
	// during a solo.
	for (int32 i = 0; sendFolder && i < sendFolder->count (); i++)
		if (ASlot* send = sendFolder->getSlot (i); send && send->isOn ())
			add (getSendTarget (i));
}

bool KPXChannel::soloTargetsReach (const SoloTargets& targets, const KPXChannel* fed)
{
	const KpxOpBus* input = fed->getInputBus ();
	if (!input || !isSoloKind (fed->kind))
		return false;
	for (const KpxOpBus* target : targets)
		if (contains (input, target))
			return true;
	return false;
}

bool KPXChannel::canBeReachedForSolo () const
{
	const KpxOpBus* input = getInputBus ();
	if (!input || !isSoloKind (kind))
		return false;
	if (isGroupLike (input))
		return true;
	for (int32 i = 0; i < input->getChildBusCount (); i++)
		if (const KpxOpBus* child = input->getChildBus (i); child && isGroupLike (child))
			return true;
	return false;
}

void KPXChannel::syncSoloLink (KPXChannel* fed)
{
	if (!fed || fed == this)
		return;
	const bool wanted = reachesForSolo (fed);
	if (wanted == fed->hasSource (this))
		return;
	PSoloManager* manager = PSoloManager::instance ();
	// A channel the manager no longer knows (one being removed keeps its
	// soloed mark) spreads and releases nothing.
	const bool follow =
	    isSoloed () && manager->isRegistered (this) && manager->isRegistered (fed) && !manager->isSuspended ();
	if (wanted)
	{
		addSoloLink (fed);
		// A link made while this channel is soloed (a send set after a
		// project with a soloed track opened) takes the solo on along its
		// destinations, as soloing it does: spread from what it feeds, the
		// solo would also walk that channel's sources and solo every other
		// track routed there, and they kept it after the soloed track's
		// solo went off (a reopened project's mix left silent).
		if (follow && !fed->isSoloed ())
			manager->spreadSoloDownstream (this);
		// A route into a group the user soloed: the solo reaches back to
		// the new feeder, as soloing the group solos what feeds it (a
		// track routed there, or given its send back, stayed muted).
		else if (!isSoloed () && fed->isSoloed ())
			manager->spreadSoloUpstream (this, fed);
		// Else (a solo passing through a defeated channel, which keeps
		// no solo of its own) what the solos reach is brought up to date.
		else
			manager->settleAfterRoute ();
	}
	else
	{
		removeSoloLink (fed);
		// What this soloed channel fed and nothing soloed feeds any more is
		// solo-muted again (it kept a solo no route carried).
		if (follow && fed->isSoloed ())
			manager->releaseSoloDownstream (fed);
		else
			manager->settleAfterRoute ();
	}
}

void KPXChannel::refreshSoloLinks (bool asFeeder)
{
	// Both sides: a channel that takes its input bus after the channels
	// routed to it (an output restored after the tracks' channels) is
	// linked to them too; else a solo of one of them mutes it and the
	// whole mix with it.
	KPXMixerDevice* owner = mixer ();
	if (!owner)
		return;
	// Only the pairs whose link changes are synced, in the mixer's order
	// as before; which ones is found without asking every channel for its
	// routes (each new track's channel asked all the others: a 500-track
	// project's opening spent a tenth of its time there).
	const int32 count = owner->countAllChannels ();
	if (asFeeder)
	{
		// What this channel's output and sends reach, read once.
		SoloTargets targets;
		soloTargets (targets);
		for (int32 i = 0; i < count; i++)
			if (KPXChannel* other = owner->getChannel (i); other && other != this)
				if (soloTargetsReach (targets, other) != other->hasSource (this))
					syncSoloLink (other);
		return;
	}
	// No channel's output or send can reach an input that is no group,
	// effect or output bus and holds none: only the links there are
	// taken away.
	const bool reachable = canBeReachedForSolo ();
	const List* linked = getSources ();
	if (!reachable && (!linked || linked->empty ()))
		return;
	for (int32 i = 0; i < count; i++)
		if (KPXChannel* other = owner->getChannel (i); other && other != this && (reachable || hasSource (other)))
			other->syncSoloLink (this);
}

void KPXChannel::sendRouteChanged (int32)
{
	refreshSoloLinks (true);
}

void KPXChannel::setOutputBus (KpxOpBus* bus)
{
	LoadingScope loading;
	auto held = sharePtr (bus);
	// The whole reroute is one stop of processing, panner included (the
	// user's reroute ends it at once: updateFrom).
	KpxProcessRoot* root = beginEdit ();
	if (processChannel)
		processChannel->setMainOutputTarget (bus);
	outputBusOp = sharePtr (bus);
	refreshSoloLinks (true);
	updatePanner ();
	endEdit (root);

	markMixerStateChanged ();
	if (KPXMixerDevice* owner = mixer ())
		owner->noteMonitoringPathsChanged ();
	updateMeterArrays ();
	ioChanged.notifyChanged (UValueFlags::kValueChanged);
	postChange (kOutputBusChanged);
}

void KPXChannel::setListenBus (KpxOpBus* bus)
{
	if (!processChannel || !processChannel->hasListen ())
		return;
	KpxProcessRoot* root = beginEdit ();
	processChannel->setListenBus (bus);
	processChannel->setListenPreFader (listenPos.getValue () == 0);
	processChannel->setListenEnabled (listen.getValue () != 0);
	endEdit (root);
}

KpxOpBus* KPXChannel::getListenBus () const
{
	return processChannel ? processChannel->getListenBus () : nullptr;
}

void KPXChannel::setRecorderBus (KpxOpBus* recorder)
{
	// The process channel brackets the change with a graph edit of its own.
	if (processChannel && processChannel->hasDirectOutput ())
		processChannel->setDirectOutTarget (recorder);
}

void KPXChannel::setInputArrangementType (int32 type)
{
	if (!inputBusOp)
		return;
	ASpeakerArrangement shape (type);
	const ASpeakerArrangement* current = inputBusOp->getInputConnection (0);
	if (current && current->equals (shape))
		return;
	IPtr<KpxOpBus> bus = inputBusOp;
	KpxProcessRoot* root = beginEdit ();
	bus->applyArrangements (shape, shape);
	replaceInputBus (bus.get ());
	KpxOpBus::refreshRoutingToBus (bus.get ());
	endEdit (root);
	markMixerStateChanged ();
}

void KPXChannel::getInputArrangement (ASpeakerArrangement& out) const
{
	const ASpeakerArrangement* shape = inputBusOp ? inputBusOp->getInputConnection (0) : nullptr;
	if (shape)
		out.assign (*shape);
	else
		out.setType (ASpeakerArrangement::kNone);
}

void KPXChannel::getOutputArrangement (ASpeakerArrangement& out) const
{
	if (const ASpeakerArrangement* shape = outputBusOp ? outputBusOp->getOutputConnection (0) : nullptr)
		out.assign (*shape);
	else
		getInputArrangement (out);
}

KPXChannel* KPXChannel::getInputChannel () const
{
	KPXMixerDevice* owner = mixer ();
	if (kind != kAudioChannel || !owner || !inputBusOp)
		return nullptr;
	for (int32 i = 0; i < owner->getInputChannelCount (); i++)
		if (KPXChannel* input = owner->getInputChannel (i); contains (input->getOutputBus (), inputBusOp.get ()))
			return input;
	return nullptr;
}

bool KPXChannel::canConnectTo (KpxOpBus* bus) const
{
	if (!bus)
		return true;
	const int32 type = bus->getBusType ();
	if (type == KpxBusType::kDeviceInput || type == KpxBusType::kDeviceOutput || FCast<KpxOpTiroxBus> (bus) ||
	    bus->isTypeOf ("KpxOpRecorder"))
		return false;
	if (!processChannel)
		return true;
	KpxProcessUnit* unit = bus->findProcessUnit ();
	return !unit || !processChannel->dependsOn (unit);
}

KpxOpBus* KPXChannel::getSendTarget (int32 index) const
{
	return processChannel ? processChannel->getSendTarget (index) : nullptr;
}

void KPXChannel::setPanLawMode (int32 mode)
{
	if (processChannel)
		processChannel->setSendPanLaw (mode);
	if (panner && processChannel)
		panner->setModeValue (processChannel->getSendPanLaw ());
	if (processChannel)
		for (ASlotFolder* folder : {sendFolder, outputFolder, foldbackFolder})
			if (folder)
				folder->setPannerMode (processChannel->getSendPanLaw ());
}

//------------------------------------------------------------------------
// The panner device
//------------------------------------------------------------------------

namespace {
/** A panner device made through the class registry, with its face (no
 * reference of the face's own); false without the class. */
bool kpxChannelMakePanner (FObject*& device, IKpxChannelPanner*& face)
{
	device = makeKpxChannelPanner (face);
	return device != nullptr;
}
} // namespace

void KPXChannel::updatePanner ()
{
	updateTapPanners ();
	// A copy shares its original's process channel: only the channel that
	// set it up places a panner in it.
	if (!processChannel || processChannel->getOwner () != this || !hasPannerPosition ())
		return;
	ASpeakerArrangement input, output;
	processChannel->getPannerArrangements (input, output);
	const bool wanted = input.countSpeakers () > 0 && output.countSpeakers () >= 2;
	if (wanted && !pannerDevice && kpxChannelMakePanner (pannerDevice, panner))
	{
		// Output and export channels pan with panners of the slots' role.
		if (kind == kOutputChannel || kind == kExportChannel)
			panner->setPannerRole (false, false);
		// Settings read before the device existed: before the
		// arrangements, which then choose the type with them.
		if (auto stored = std::move (storedPannerSettings))
			panner->restoreSettings (*stored, storedPannerMode);
		ownPanMark.note (FCast<PDeviceNode> (pannerDevice)); // made or opened: no edit
		linkSendPanners ();
	}
	KpxOpEffect* op = wanted && panner ? panner->getProcessOperator () : nullptr;
	if (!op && !processChannel->getMainOutputOperator ())
		return;
	// What the panner was last shaped to (the patcher reshapes the operator
	// itself, so its connections cannot tell).
	const int32 shape[4] = {input.getType (), input.countSpeakers (), output.getType (), output.countSpeakers ()};
	if (op && processChannel->getMainOutputOperator () == op && std::equal (shape, shape + 4, pannerShape))
		return;
	std::copy (shape, shape + 4, pannerShape);
	KpxProcessRoot* root = beginEdit ();
	if (op)
		ownPanMark.shapeKeeping (FCast<PDeviceNode> (pannerDevice), [&] {
			panner->setArrangements (input, output);
			// After the arrangements: a reload there binds the law anew.
			panner->setModeValue (processChannel->getSendPanLaw ());
		});
	if (processChannel->getMainOutputOperator () != op)
		processChannel->setMainOutputOperator (op);
	endEdit (root);
	// While the channel monitors directly, the panner's node follows its
	// new type (made again for the new shape).
	if (op && monitorNode)
		if (KPXMixerDevice* owner = mixer (); owner && owner->getDirectMonitoringRoot ())
		{
			panner->detachDirectMonitoringNode ();
			panner->attachDirectMonitoringNode (owner->getDirectMonitoringRoot ());
		}
}

void KPXChannel::updateTapPanners ()
{
	if (!processChannel || processChannel->getOwner () != this)
		return;
	const ASlotFolder* folders[3] = {sendFolder, outputFolder, foldbackFolder};
	const int32 kinds[3] = {KpxProcessChannel::kSendPanner, KpxProcessChannel::kOutputSlotPanner,
	                        KpxProcessChannel::kFoldbackPanner};
	for (int32 k = 0; k < 3; k++)
	{
		std::vector<TapPanner>& list = tapPanners[k];
		if (!folders[k])
			continue;
		if (list.size () < size_t (folders[k]->count ()))
			list.resize (size_t (folders[k]->count ()));
		for (int32 i = 0; i < folders[k]->count (); i++)
		{
			TapPanner& tap = list[size_t (i)];
			auto* slot = FCast<ASendSlot> (folders[k]->getSlot (i));
			ASpeakerArrangement input, output;
			processChannel->getTapPannerArrangements (kinds[k], i, input, output);
			const bool wanted = input.countSpeakers () > 0 && output.countSpeakers () >= 2;
			// The slot makes its panner at the first need and holds it.
			IKpxChannelPanner* face = slot ? slot->getPanner (wanted) : nullptr;
			KpxOpEffect* op = wanted && face ? face->getProcessOperator () : nullptr;
			KpxOperator* placed = processChannel->getTapPanner (kinds[k], i);
			const int32 shape[4] = {input.getType (), input.countSpeakers (), output.getType (),
			                        output.countSpeakers ()};
			if (placed == op && (!op || std::equal (shape, shape + 4, tap.shape)))
				continue;
			KpxProcessRoot* root = beginEdit ();
			// Out first: shaping the plug-in reshapes its operator, and the
			// patcher links it anew when it goes back in.
			if (placed)
				processChannel->setTapPanner (kinds[k], i, nullptr);
			if (op)
			{
				std::copy (shape, shape + 4, tap.shape);
				slot->shapePanner ([&] {
					face->setArrangements (input, output);
					face->setModeValue (processChannel->getSendPanLaw ());
				});
				processChannel->setTapPanner (kinds[k], i, op);
			}
			endEdit (root);
		}
	}
	linkSendPanners ();
}

void KPXChannel::linkSendPanners ()
{
	if (!panner || !sendFolder)
		return;
	for (int32 i = 0; i < sendFolder->count (); i++)
		if (auto* slot = FCast<ASendSlot> (sendFolder->getSlot (i)))
			if (IKpxChannelPanner* send = slot->getPanner (false))
				panner->linkPanner (send, true);
	panner->setLinkEnabled (isLinkedPanner ());
}

void KPXChannel::setLinkedPanner (bool on)
{
	linkedPanner.setValue (on ? 1 : 0);
	if (panner)
		panner->setLinkEnabled (on);
}

void KPXChannel::tapPannerChanged (IKpxChannelSlot* slot)
{
	if (!processChannel || processChannel->getOwner () != this)
		return;
	IKpxChannelSlotFolder* folder = slot ? slot->getChannelFolder () : nullptr;
	const int32 kind = !folder                    ? -1
	                   : folder == sendFolder     ? KpxProcessChannel::kSendPanner
	                   : folder == outputFolder   ? KpxProcessChannel::kOutputSlotPanner
	                   : folder == foldbackFolder ? KpxProcessChannel::kFoldbackPanner
	                                              : -1;
	if (kind < 0 || size_t (slot->getIndex ()) >= tapPanners[kind].size ())
	{
		updateTapPanners ();
		return;
	}
	std::fill (std::begin (tapPanners[kind][size_t (slot->getIndex ())].shape),
	           std::end (tapPanners[kind][size_t (slot->getIndex ())].shape), -1);
	KpxProcessRoot* root = beginEdit ();
	processChannel->setTapPanner (kind, slot->getIndex (), nullptr);
	endEdit (root);
	updateTapPanners ();
}

FObject* KPXChannel::getTapPannerDevice (int32 kind, int32 index) const
{
	const ASlotFolder* folder = kind == KpxProcessChannel::kSendPanner         ? sendFolder
	                           : kind == KpxProcessChannel::kOutputSlotPanner ? outputFolder
	                           : kind == KpxProcessChannel::kFoldbackPanner   ? foldbackFolder
	                                                                          : nullptr;
	ASlot* slot = folder ? folder->getSlot (index) : nullptr;
	return slot ? slot->getSlotDevice () : nullptr;
}

bool KPXChannel::isBusSelectable (KPXBusValue* value, int32 busId)
{
	return value && busId != 0 && value->isEnabledChoice (busId);
}

bool KPXChannel::setSendTarget (int32 index, KpxOpBus* bus)
{
	// A switched-on send into a group, effect or output bus links solo as
	// the output bus does (sendRouteChanged, whichever path moves the
	// send): a track whose first send carries it into the stereo mix keeps
	// that mix open while it is soloed (unlinked, the solo muted the mix
	// and a mixdown came out silent).
	return setSlotTarget (sendFolder, index, bus, &KpxProcessChannel::setSendTarget);
}

bool KPXChannel::setSlotTarget (ASlotFolder* folder, int32 index, KpxOpBus* bus,
                                void (KpxProcessChannel::*connect) (int32, KpxOpBus*))
{
	if (!processChannel || !folder || index < 0 || index >= folder->count ())
		return false;
	if (bus && !canConnectTo (bus))
		return false;
	auto held = sharePtr (bus);
	KpxProcessRoot* root = beginEdit ();
	(processChannel->*connect) (index, bus);
	endEdit (root);
	if (auto* send = FCast<ASendSlot> (static_cast<FObject*> (folder->getSlot (index))))
	{
		send->setConnected (bus != nullptr);
		send->showOutputBus (bus);
	}
	markMixerStateChanged ();
	if (KPXMixerDevice* owner = mixer ())
		owner->noteMonitoringPathsChanged ();
	return true;
}

bool KPXChannel::setFoldbackTarget (int32 index, KpxOpBus* bus)
{
	return setSlotTarget (foldbackFolder, index, bus, &KpxProcessChannel::setFoldbackTarget);
}

KpxOpBus* KPXChannel::getFoldbackTarget (int32 index) const
{
	return processChannel ? processChannel->getFoldbackTarget (index) : nullptr;
}

//------------------------------------------------------------------------
// Connecting channels
//------------------------------------------------------------------------

int32 KPXChannel::connectInputFrom (FUnknown* object)
{
	FObject* target = objectOfUnknown (object);
	if (!target)
		return 1;
	if (auto* other = FCast<KPXChannel> (target))
	{
		if (other == this)
			return 2;
		if (KpxOpBus* in = other->getInputBus (); in && outputBus.isEnabledChoice (in->getBusId ()))
		{
			outputBus.setValueAndNotify (in->getBusId ());
			return 0;
		}
		if (KpxOpBus* out = other->getOutputBus (); out && inputBus.isEnabledChoice (out->getBusId ()))
		{
			inputBus.setValueAndNotify (out->getBusId ());
			return 0;
		}
		return 1;
	}
	if (auto* descriptor = FCast<Kpx::BusDescriptor> (target); descriptor && descriptor->busId != 0)
	{
		if (inputBus.isEnabledChoice (descriptor->busId))
		{
			inputBus.setValueAndNotify (descriptor->busId);
			return 0;
		}
		if (outputBus.isEnabledChoice (descriptor->busId))
		{
			outputBus.setValueAndNotify (descriptor->busId);
			return 0;
		}
	}
	return 1;
}

bool KPXChannel::connectOutputTo (FUnknown* object)
{
	FObject* target = objectOfUnknown (object);
	if (!target)
		return false;
	if (auto* other = FCast<KPXChannel> (target))
	{
		if (other == this)
			return false;
		if (contains (other->getInputBus (), outputBusOp.get ()) || contains (other->getOutputBus (), inputBusOp.get ()))
			return true;
		const int32 sends = other->sendFolder ? other->sendFolder->count () : 0;
		for (int32 i = 0; i < sends; i++)
			if (contains (inputBusOp.get (), other->getSendTarget (i)))
				return true;
		return false;
	}
	if (auto* descriptor = FCast<Kpx::BusDescriptor> (target); descriptor && descriptor->busId != 0)
		return (inputBusOp && inputBusOp->getBusId () == descriptor->busId) ||
		       (outputBusOp && outputBusOp->getBusId () == descriptor->busId);
	return false;
}

tresult KPXChannel::fillBusDescriptor (FUnknown* object)
{
	FObject* target = objectOfUnknown (object);
	auto* descriptor = FCast<Kpx::BusDescriptor> (target);
	if (!descriptor)
		return kInvalidArgument;
	ASpeakerArrangement input;
	getInputArrangement (input);
	descriptor->setArrangementFrom (input);
	if (inputBusOp)
		descriptor->busId = inputBusOp->getBusId ();
	return kResultOk;
}

int32 KPXChannel::collectConnectedChannels (std::vector<KPXChannel*>& list, int32 flags)
{
	KPXMixerDevice* owner = mixer ();
	if (!owner)
		return 0;
	int32 added = 0;
	auto take = [&list, &added, this] (KPXChannel* channel) {
		if (channel && channel != this && std::find (list.begin (), list.end (), channel) == list.end ())
		{
			list.push_back (channel);
			added++;
		}
	};
	const int32 count = owner->countAllChannels ();
	if (flags & kSources)
	{
		for (int32 i = 0; i < count; i++)
			if (KPXChannel* other = owner->getChannel (i); contains (other->getOutputBus (), inputBusOp.get ()))
				take (other);
		if (KpxProcessUnit* unit = inputBusOp ? inputBusOp->findProcessUnit () : nullptr)
			if (unit->getInputUnitCount () > 0)
				if (auto* first = FCast<KpxProcessChannel> (unit->getInputUnit (0)))
					take (KPXChannel::ownerOf (first));
		if (flags & kWithSends)
			for (int32 i = 0; i < count; i++)
			{
				KPXChannel* other = owner->getChannel (i);
				const int32 sends = other->sendFolder ? other->sendFolder->count () : 0;
				for (int32 s = 0; s < sends; s++)
					if (contains (inputBusOp.get (), other->getSendTarget (s)))
						take (other);
			}
	}
	if (flags & kDestinations)
	{
		if (outputBusOp)
			for (int32 i = 0; i < count; i++)
				if (KPXChannel* other = owner->getChannel (i); contains (other->getInputBus (), outputBusOp.get ()))
					take (other);
		if (flags & kWithSends)
		{
			const int32 sends = sendFolder ? sendFolder->count () : 0;
			for (int32 s = 0; s < sends; s++)
				take (owner->findChannelByInputBus (getSendTarget (s)));
		}
	}
	return added;
}

//------------------------------------------------------------------------
// Side chains
//------------------------------------------------------------------------

FAttributes* KPXChannel::getSideChainState ()
{
	FAttributes* state = nullptr;
	auto put = [&state] (const char8* key, KpxOpBus* bus) {
		IPtr<FAttributes> routing = IPtr<FAttributes>::adopt (bus ? KpxOpBus::storeRoutingToBus (bus) : nullptr);
		if (!routing)
			return;
		if (!state)
			state = new FAttributes;
		state->setObject (key, routing.detach (), true);
	};
	put ("InputBus", inputBusOp.get ());
	for (int32 i = 0; insertFolder && i < insertFolder->count (); i++)
	{
		auto* slot = FCast<APluginSlot> (insertFolder->getSlot (i));
		KpxOpEffect* effect = slot ? slot->getEffectOperator () : nullptr;
		for (int32 j = 0; effect && j < effect->countSideChainBuses (); j++)
		{
			String key;
			sideChainKey (key, i, j);
			put (key.text8 (), effect->getSideChainBus (j));
		}
	}
	return state;
}

bool KPXChannel::setSideChainState (CmObject* object)
{
	auto* state = FCast<FAttributes> (object);
	if (!state)
		return false;
	state->resetCursors ();
	if (inputBusOp)
	{
		auto routing = IPtr<CmObject>::adopt (state->getObject ("InputBus", "FAttributes"));
		KpxOpBus::restoreRoutingToBus (inputBusOp.get (), routing.get ());
	}
	for (int32 i = 0; insertFolder && i < insertFolder->count (); i++)
	{
		auto* slot = FCast<APluginSlot> (insertFolder->getSlot (i));
		KpxOpEffect* effect = slot ? slot->getEffectOperator () : nullptr;
		for (int32 j = 0; effect && j < effect->countSideChainBuses (); j++)
		{
			String key;
			sideChainKey (key, i, j);
			auto routing = IPtr<CmObject>::adopt (state->getObject (key.text8 (), "FAttributes"));
			if (KpxOpBus* bus = effect->getSideChainBus (j))
				KpxOpBus::restoreRoutingToBus (bus, routing.get ());
		}
	}
	return true;
}

//------------------------------------------------------------------------
// Inserts while scrubbing and recording
//------------------------------------------------------------------------

void KPXChannel::saveInsertBypass (bool on)
{
	if (!insertFolder)
		return;
	const int32 count = std::min (insertFolder->count (), 32);
	if (on)
	{
		insertBypassMask = 0;
		for (int32 i = 0; i < count; i++)
			if (insertFolder->getSlot (i)->isBypassed ())
				insertBypassMask |= 1u << i;
		insertFolder->setBypassed (true);
		return;
	}
	// The folder's bypass goes in both cases: left on, it would keep every
	// insert bypassed after scrubbing.
	insertFolder->setBypassed (false);
	if (insertBypassMask == 0)
		return;
	for (int32 i = 0; i < count; i++)
		insertFolder->getSlot (i)->setBypassed ((insertBypassMask & (1u << i)) != 0);
	insertBypassMask = 0;
}

void KPXChannel::connectPlugins (bool on, int32 thresholdSamples)
{
	if (!insertFolder || insertFolder->count () == 0)
		return;
	for (int32 i = 0; i < insertFolder->count (); i++)
	{
		auto* slot = FCast<APluginSlot> (insertFolder->getSlot (i));
		if (!slot)
			continue;
		if (on)
		{
			KpxOpEffect* effect = slot->getEffectOperator ();
			if (slot->isProcessing () && effect && effect->getDelay () > thresholdSamples)
				slot->setTemporarilyDisabled (true);
		}
		else if (slot->isTemporarilyDisabled ())
			slot->setTemporarilyDisabled (false);
	}
}

//------------------------------------------------------------------------
// The user's pick of a track's input or output bus
//------------------------------------------------------------------------

namespace {

constexpr const char8* kBusPickKeys[2] = {"OutputBusPick", "InputBusPick"};

/** The device bus behind a top-level bus a track may pick: the input
 * channel's, for its recorder bus, or the output channel's, for the bus it
 * plays; null for any other bus. */
KpxOpTiroxBus* deviceBusBehind (KPXMixerDevice& mixer, const KpxOpBus* bus)
{
	for (int32 i = 0; i < mixer.getInputChannelCount (); i++)
		if (KPXChannel* channel = mixer.getInputChannel (i); channel->getOutputBus () == bus)
			return FCast<KpxOpTiroxBus> (channel->getInputBus ());
	for (int32 i = 0; i < mixer.getOutputChannelCount (); i++)
		if (KPXChannel* channel = mixer.getOutputChannel (i); channel->getInputBus () == bus)
			return FCast<KpxOpTiroxBus> (channel->getOutputBus ());
	return nullptr;
}

/** The port a device bus's first pin is joined to first; null when free. */
PPort* firstPortOf (const KpxOpTiroxBus* device)
{
	KpxTiroxBusPin* pin = device && device->getPinCount () > 0 ? device->getPin (0) : nullptr;
	return pin && pin->countConnections () > 0 ? pin->getConnection (0) : nullptr;
}

/** Whether the device bus of that many pins holds the port with the ID on
 * its first pin, or the port the user mapped that ID to (a missing port
 * mapped since). The count tells a stereo pair from the mono bus whose
 * port is its first. */
bool holdsPort (const KpxOpTiroxBus* device, int32 pins, const ConstString& id, PPort* mapped)
{
	KpxTiroxBusPin* pin = device && device->getPinCount () == pins ? device->getPin (0) : nullptr;
	for (int32 c = 0; pin && c < pin->countConnections (); c++)
	{
		PPort* port = pin->getConnection (c);
		String path;
		if (port == mapped || (port->getPortPath (path) && path == id))
			return true;
	}
	return false;
}

/** The number of top-level buses of the kind named the same that come
 * before the bus in the collection: two of one name are told apart. */
int32 ordinalByName (const KPXBusCollection& buses, const KpxOpBus* bus)
{
	int32 before = 0;
	for (int32 i = 0; i < buses.countAll (); i++)
	{
		KpxOpBus* other = buses.getBusAt (i);
		if (other == bus)
			return before;
		if (other->getBusType () == bus->getBusType () && other->getName ().compare (bus->getName ()) == 0)
			before++;
	}
	return before;
}

/** The ordinal-th top-level bus of the kind with the name; null when there
 * are fewer (a pick among buses of one name is not guessed). */
KpxOpBus* findByNameAndOrdinal (const KPXBusCollection& buses, int32 kind, const String& name, int32 ordinal)
{
	for (int32 i = 0; i < buses.countAll (); i++)
	{
		KpxOpBus* bus = buses.getBusAt (i);
		if (bus->getBusType () == kind && bus->getName ().compare (name) == 0 && ordinal-- == 0)
			return bus;
	}
	return nullptr;
}

/** A bus as the project names it across sessions (bus numbers are this
 * session's): the ID of the port it records from or plays to ("Port"; an
 * alias port names the missing port it stands for; "Pins" the device
 * bus's pins when not one), where it is a device channel's bus on a port;
 * its kind and name, and "Index" among
 * buses of that kind and name when it is not the first (a child bus: its
 * parent's, and "Child" its index there); kind 0 for "No Bus". False for a
 * number no bus holds. */
bool describeBus (int32 id, FAttributes& set)
{
	if (id == KPXBusValue::kNoBus || id == KPXBusValue::kDisabled)
	{
		set.setInt ("Kind", 0);
		return true;
	}
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	KpxOpBus* bus = mixer ? mixer->getBusCollection ().findBus (id) : nullptr;
	if (!bus)
		return false;
	if (auto* parent = FCast<KpxOpBus> (bus->getParent ()))
	{
		for (int32 i = 0; i < parent->getChildBusCount (); i++)
			if (parent->getChildBus (i) == bus)
				set.setInt ("Child", i);
		set.setString ("ChildName", bus->getName ()); // told as a bus value shows it
		bus = parent;
	}
	set.setInt ("Kind", bus->getBusType ());
	set.setString ("Name", bus->getName ());
	if (const int32 ordinal = ordinalByName (mixer->getBusCollection (), bus); ordinal > 0)
		set.setInt ("Index", ordinal);
	String port;
	KpxOpTiroxBus* device = deviceBusBehind (*mixer, bus);
	if (PPort* held = firstPortOf (device); held && held->getPortPath (port))
	{
		set.setString ("Port", port);
		if (device->getPinCount () != 1)
			set.setInt ("Pins", device->getPinCount ());
	}
	return true;
}

/** The pick of the bus with the number, described (see describeBus), with
 * the top-level bus it is and whether that bus's port is missing; false
 * for a number no bus holds. */
bool describePick (int32 id, IPtr<FAttributes>& named, int32& busNumber, bool& missing)
{
	auto described = adoptPtr (new FAttributes);
	if (!describeBus (id, *described))
		return false;
	named = std::move (described);
	busNumber = 0;
	missing = false;
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance (); mixer && id != KPXBusValue::kNoBus)
	{
		KpxOpBus* bus = mixer->getBusCollection ().findBus (id);
		if (auto* parent = FCast<KpxOpBus> (bus ? bus->getParent () : nullptr))
			bus = parent;
		busNumber = bus ? bus->getBusId () : 0;
		missing = FCast<PAliasPort> (firstPortOf (deviceBusBehind (*mixer, bus))) != nullptr;
	}
	return true;
}

/** The top-level bus of the kind whose device bus of that many pins holds
 * the port the ID names (or the port it is mapped to): the preferred one
 * where several do, else the first; null when none does. */
KpxOpBus* findBusOnPort (KPXMixerDevice& mixer, int32 kind, int32 pins, const String& id, int32 preferred)
{
	PPort* mapped = PPortRegistry::instance ()->findMappedPort (id);
	KpxOpBus* first = nullptr;
	const auto take = [&] (KpxOpBus* bus, KpxOpBus* device) {
		if (!bus || bus->getBusType () != kind || !holdsPort (FCast<KpxOpTiroxBus> (device), pins, id, mapped))
			return false;
		if (!first)
			first = bus;
		return bus->getBusId () == preferred;
	};
	for (int32 i = 0; i < mixer.getInputChannelCount (); i++)
		if (KPXChannel* channel = mixer.getInputChannel (i); take (channel->getOutputBus (), channel->getInputBus ()))
			return channel->getOutputBus ();
	for (int32 i = 0; i < mixer.getOutputChannelCount (); i++)
		if (KPXChannel* channel = mixer.getOutputChannel (i); take (channel->getInputBus (), channel->getOutputBus ()))
			return channel->getInputBus ();
	return first;
}

/** The bus the set names among the mixer's buses now: kFound with its
 * number, or kGone with the name it had. The port it was on finds it
 * first, whatever its name is now (a port the user renamed, a missing one
 * mapped); without one (a bus on no port, a set of older projects) the
 * kind and name do, the Index-th of that name. */
KPXChannel::PickedBus findDescribedBus (FAttributes& set, int32 lastBus, bool missing)
{
	KPXChannel::PickedBus found;
	int32 kind = 0;
	set.getInt32 ("Kind", kind);
	String name;
	set.getString ("Name", name);
	found.name = name;
	String side;
	String shown (name);
	if (set.getString ("ChildName", side))
		shown = side.append (u" - ").append (name.text16 ());
	if (kind == 0)
	{
		found.state = KPXChannel::BusPickState::kFound;
		return found;
	}
	found.state = KPXChannel::BusPickState::kGone;
	found.name = shown;
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return found;
	KpxOpBus* bus = nullptr;
	String port;
	int32 pins = 1;
	set.getInt32 ("Pins", pins);
	if (set.getString ("Port", port) && !port.isEmpty ())
		bus = findBusOnPort (*mixer, kind, pins, port, lastBus);
	// The missing port picked was mapped to one of the interface's: no bus
	// holds its ID any more, the bus that stood for it holds that port.
	if (!bus && missing && lastBus != 0)
		if (KpxOpBus* was = mixer->getBusCollection ().findBus (lastBus); was && was->getBusType () == kind)
			if (PPort* now = firstPortOf (deviceBusBehind (*mixer, was)); now && !FCast<PAliasPort> (now))
				bus = was;
	int32 ordinal = 0;
	set.getInt32 ("Index", ordinal);
	if (!bus && ordinal >= 0)
		bus = findByNameAndOrdinal (mixer->getBusCollection (), kind, name, ordinal);
	int32 child = -1;
	if (bus && set.getInt32 ("Child", child))
		bus = bus->getChildBus (child);
	if (bus)
	{
		found.state = KPXChannel::BusPickState::kFound;
		found.busId = bus->getBusId ();
	}
	return found;
}

} // namespace

void KPXChannel::noteBusPick (bool input)
{
	// Only a track's channel: the input and output channels follow the ports.
	if (kind == kInputChannel || kind == kOutputChannel)
		return;
	BusPick& pick = busPicks[input ? 1 : 0];
	pick = BusPick ();
	// The bus as the project names it: by its port the pick stays with the
	// port it was, also when the buses are built again (a bus whose port
	// went may be another port's now) or the port is renamed. A choice
	// refused (it would close a loop) is no pick.
	const int32 id = (input ? inputBus : outputBus).getValue ();
	if (id != KPXBusValue::kDisabled)
		pick.picked = describePick (id, pick.named, pick.bus, pick.missing);
}

KPXChannel::PickedBus KPXChannel::resolveBusPick (bool input)
{
	BusPick& pick = busPicks[input ? 1 : 0];
	if (!pick.picked)
		return PickedBus ();
	PickedBus found = findDescribedBus (*pick.named, pick.bus, pick.missing);
	// A bus there is that would close a loop now is gone for this track too.
	KPXBusValue& value = input ? inputBus : outputBus;
	if (found.state == BusPickState::kFound && found.busId != KPXBusValue::kNoBus)
		if (KPXMixerDevice* owner = mixer (); !owner || value.closesLoop (owner->getBusCollection ().findBus (found.busId)))
			found.state = BusPickState::kGone;
	// Found: the pick names the bus as it is now (its name, its port, its
	// place among buses of its name), so the project saves what it holds.
	if (found.state == BusPickState::kFound && found.busId != KPXBusValue::kNoBus)
		describePick (found.busId, pick.named, pick.bus, pick.missing);
	return found;
}

void KPXChannel::dropBusPick (bool input)
{
	busPicks[input ? 1 : 0] = BusPick ();
}

void KPXChannel::storeBusPicks (FAttributes& attributes) const
{
	for (int32 i = 0; i < 2; i++)
	{
		const BusPick& pick = busPicks[i];
		if (pick.picked)
			attributes.setObject (kBusPickKeys[i], new FAttributes (*pick.named), true);
	}
}

void KPXChannel::loadBusPicks (FAttributes& attributes)
{
	for (int32 i = 0; i < 2; i++)
	{
		busPicks[i] = BusPick ();
		if (kind == kInputChannel || kind == kOutputChannel)
			continue;
		if (FAttributes* stored = attributes.getSubAttributes (kBusPickKeys[i]))
		{
			busPicks[i].picked = true;
			busPicks[i].named = adoptPtr (new FAttributes (*stored));
		}
	}
}
