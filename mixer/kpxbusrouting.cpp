// The routings of mixer channels into a bus, walked back from the bus: a
// bus knows its senders only as output patchers; each one's process
// channel leads to the mixer channel whose routing values (4101 input,
// 4102 output) and listen bus decide where it sends (and whose taps, the
// sends and slots, connect again to a refreshed bus). Detaching, refreshing,
// storing and restoring all go through those values, so a channel rebuilds
// its chain the way it does for a user's change.
//
// The core asks these through KpxOpBus (engine/bus/kpxbusrouting.cpp),
// which also drops the taps and patchers that need no mixer channel.
//
// Main thread.
#include "engine/bus/kpxopbus.h"

#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxchannelrecord.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "engine/operators/kpxopoutputpatcher.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fattributes.h"

#include <algorithm>
#include <utility>

namespace {

struct Routed
{
	IPtr<KPXChannel> owner;
	KpxProcessChannel* channel;
};

/** The mixer channels (once each) whose process channels send into the bus
 * or a direct child bus. */
std::vector<Routed> routedChannels (KpxOpBus* bus)
{
	std::vector<Routed> found;
	for (KpxProcessChannel* channel : KpxOpBus::findSendingChannels (bus))
		if (KPXChannel* owner = KPXChannel::ownerOf (channel);
		    owner && std::none_of (found.begin (), found.end (),
		                           [owner] (const Routed& routed) { return routed.owner.get () == owner; }))
			found.push_back ({sharePtr (owner), channel});
	return found;
}

bool feeds (const KpxOpBus* bus, const KpxOpBus* target)
{
	return target && bus->containsBus (target);
}

KpxOpBus* mainTarget (const KpxProcessChannel* channel)
{
	KpxOpOutputPatcher* patcher = channel->getMainOutputPatcher ();
	return patcher ? patcher->getTarget () : nullptr;
}

void detachRouting (KpxOpBus* bus)
{
	if (!bus)
		return;
	for (Routed& routed : routedChannels (bus))
	{
		if (feeds (bus, mainTarget (routed.channel)))
			if (UValue* output = routed.owner->getParameterValue (KPXChannel::kOutputBusTag))
				output->setValueAndNotify (KPXBusValue::kNoBus);
		// The channel may have given its processing up meanwhile.
		if (routed.owner->getProcessChannel () != routed.channel)
			continue;
		if (feeds (bus, routed.channel->getListenBus ()))
			routed.owner->setListenBus (nullptr);
		// Its sends, output slots and studio sends into the bus: each slot's
		// choice to no bus (the tap follows it), so none names a bus that
		// went.
		using Target = KpxOpBus* (KpxProcessChannel::*) (int32) const;
		const std::pair<ASlotFolder*, Target> taps[] = {
		    {routed.owner->getSendFolder (), &KpxProcessChannel::getSendTarget},
		    {routed.owner->getOutputFolder (), &KpxProcessChannel::getOutputTarget},
		    {routed.owner->getFoldbackFolder (), &KpxProcessChannel::getFoldbackTarget}};
		for (const auto& [folder, target] : taps)
			for (int32 i = 0; folder && i < folder->count (); i++)
				if (feeds (bus, (routed.channel->*target) (i)))
					if (auto* slot = FCast<ASendSlot> (static_cast<FObject*> (folder->getSlot (i))))
						slot->getOutputBusValue ()->setValueAndNotify (KPXBusValue::kNoBus);
	}
}

void noteReader (std::vector<IPtr<KPXAudioChannel>>& readers, KPXAudioChannel* audio, const KpxOpBus* bus)
{
	if (audio && feeds (bus, audio->getRecordInput ()) &&
	    std::none_of (readers.begin (), readers.end (),
	                  [audio] (const IPtr<KPXAudioChannel>& reader) { return reader.get () == audio; }))
		readers.push_back (sharePtr (audio));
}

/** Every track reading the bus as its input goes to No Bus: the ones its
 * recorder unit knows, and the mixer's tracks and preview channel whose
 * input it is (one not registered with the unit yet). The program's
 * change: a user's pick of the input stays, told of as gone. */
void detachReaders (KpxOpBus* bus)
{
	if (!bus)
		return;
	std::vector<IPtr<KPXAudioChannel>> readers;
	for (KpxProcessChannel* channel : KpxOpBus::findReadingChannels (bus))
		noteReader (readers, FCast<KPXAudioChannel> (KPXChannel::ownerOf (channel)), bus);
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
	{
		for (int32 i = 0; i < mixer->getAudioChannelCount (); i++)
			noteReader (readers, FCast<KPXAudioChannel> (mixer->getAudioChannel (i)), bus);
		noteReader (readers, mixer->findPreviewChannel (), bus);
	}
	if (readers.empty ())
		return;
	// The readers follow as they follow No Bus chosen (arming and
	// monitoring off, the recorder let go), even while the bus's own
	// channel goes quietly (its destructor loads nothing, yet holds the
	// channels' reactions off).
	KPXChannel::ProgramRoutingScope routing;
	const bool wasLoading = KPXChannel::setLoading (false);
	for (IPtr<KPXAudioChannel>& reader : readers)
	{
		if (reader->getRecord ().isRecording ())
		{
			// A take stops only with the engine running and no edit or
			// hold open (its stop waits for the writer): at the next idle
			// step. Until then its ring holds all there is, and the track
			// source lets go of the bus below (KpxOpBus::dropReadersOfBus).
			reader->getRecord ().endWithDeviceAudio ();
			FMessenger::instance ()->post (static_cast<FObject*> (static_cast<KPXChannel*> (reader.get ())),
			                               new FMessage (KPXAudioChannel::kInputGoneMessage), true);
			continue;
		}
		reader->getInputBusValue ().setValueAndNotify (KPXBusValue::kNoBus);
	}
	KPXChannel::setLoading (wasLoading);
}

void refreshRouting (KpxOpBus* bus)
{
	if (!bus)
		return;
	for (Routed& routed : routedChannels (bus))
	{
		if (feeds (bus, FCast<KpxOpBus> (routed.channel->getSource ())))
			if (UValue* input = routed.owner->getParameterValue (KPXChannel::kInputBusTag))
				input->notifyTarget ();
		if (feeds (bus, mainTarget (routed.channel)))
			if (UValue* output = routed.owner->getParameterValue (KPXChannel::kOutputBusTag))
				output->notifyTarget ();
		if (routed.owner->getProcessChannel () == routed.channel)
		{
			if (KpxOpBus* listen = routed.channel->getListenBus (); feeds (bus, listen))
				routed.owner->setListenBus (listen);
			// Sends, output slots and studio sends into the bus take its shape.
			KpxProcessRoot* root = routed.channel->getRoot ();
			if (root)
				root->beginGraphEdit ();
			routed.channel->refreshTapsInto (bus);
			if (root)
				root->markGraphChanged ();
		}
	}
}

FAttributes* storeRouting (KpxOpBus* bus)
{
	if (!bus)
		return nullptr;
	FAttributes* memory = nullptr;
	for (Routed& routed : routedChannels (bus))
	{
		if (mainTarget (routed.channel) != bus)
			continue;
		if (!memory)
			memory = new FAttributes;
		String path;
		routed.owner->getPath (path);
		auto entry = adoptPtr (new FAttributes);
		entry->setText8 ("DevicePath", path.text8 ());
		memory->addSubAttributes ("Connections", entry.detach ());
	}
	for (int32 i = 0; i < bus->getChildBusCount (); i++)
	{
		FAttributes* child = storeRouting (bus->getChildBus (i));
		if (!child)
			continue;
		if (!memory)
			memory = new FAttributes;
		String key;
		key.format ("Child%d", i);
		memory->setObject (key.text8 (), child, true);
	}
	if (memory)
		memory->makeOwnedCopies ();
	return memory;
}

bool restoreRouting (KpxOpBus* bus, CmObject* object)
{
	auto* memory = FCast<FAttributes> (object);
	if (!bus || !memory)
		return false;
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	memory->resetCursors ();
	while (auto entry = IPtr<FAttributes>::adopt (memory->nextSubAttributes ("Connections")))
	{
		const char8* path = entry->getValueText8 ("DevicePath");
		auto* node = mixer && path ? FCast<PDeviceNode> (mixer->findDeviceNode (path)) : nullptr;
		UValue* output = node ? node->getValueByPath ("outputBus") : nullptr;
		// A routing that points elsewhere meanwhile stays as it is.
		if (output && output->getValue () == KPXBusValue::kNoBus)
			output->setValueAndNotify (bus->getBusId ());
	}
	for (int32 i = 0; i < bus->getChildBusCount (); i++)
	{
		String key;
		key.format ("Child%d", i);
		auto child = IPtr<CmObject>::adopt (memory->getObject (key.text8 (), "FAttributes"));
		if (child)
			restoreRouting (bus->getChildBus (i), child.get ());
	}
	return true;
}

/** The mixer's answers to the core's routing questions, installed as the
 * program loads: every binary that links the mixer routes its channels. */
const KpxOpBus::RoutingHandler mixerRouting {&detachRouting, &refreshRouting, &storeRouting, &restoreRouting,
                                                &detachReaders};
[[maybe_unused]] const bool mixerRoutingInstalled = [] {
	KpxOpBus::setRoutingHandler (&mixerRouting);
	return true;
}();

} // namespace
