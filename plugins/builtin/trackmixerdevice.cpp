/*
 * Merges the channels of the attached mixer devices into one sorted list and keeps it current
 * through change messages. Message 1 from a source leads to rebuildChannelOrder, which posts 1 to
 * this device's own dependents only if the result differs. Around a root change, beginRootChange
 * saves the storage clients and empties the list, and endRootChange rebuilds it and lets them
 * restore. The suspended flag ties these together: while it is set, rebuilding and saving on store
 * are both skipped. A startup hook creates the device and hands it to the studio.
 */
#include "plugins/builtin/trackmixerdevice.h"

#include "core/onetimeprocedure.h"
#include "devices/mixer/pmixerdevice.h"
#include "devices/studio/pstudio.h"
#include "engine/bus/kpxopbus.h"
#include "engine/mixer/kpxiochannel.h"
#include "engine/mixer/kpxmixerdevice.h"
#include "storage/fattributes.h"

#include <algorithm>

namespace TrackMixer {

namespace {
MixerDevice* gTrackMixer = nullptr;

bool trackMixerIsIoChannel (PMixerChannel* channel)
{
	void* face = nullptr;
	if (channel->queryInterface (Kpx::IIOChannel::iid.toTUID (), &face) != kResultOk || !face)
		return false;
	// A successful query added a reference; only the yes or no is needed, so it is given back
	// here.
	static_cast<Kpx::IIOChannel*> (face)->release ();
	return true;
}
} // namespace

MixerDevice::MixerDevice () : PDevice ("Track Mixer", u"Track Mixer")
{
	gTrackMixer = this;
	setMixerSelectionList (this);
}

MixerDevice::~MixerDevice ()
{
	// Cleared only if still its own, so a device constructed later keeps its registration.
	if (gTrackMixer == this)
		gTrackMixer = nullptr;
	if (getMixerSelectionList () == this)
		setMixerSelectionList (nullptr);
	storages.clear ();
	if (storageAttributes)
		storageAttributes->release ();
	channelOrder.clear ();
	// Unhook from each source, or it would go on notifying a destroyed object.
	for (PMixerDevice* source : sources)
		source->removeDependent (this);
	sources.clear ();
}

MixerDevice* MixerDevice::current ()
{
	return gTrackMixer;
}

PMixerChannel* MixerDevice::getChannel (int32 index) const
{
	// The pointer is borrowed: the list's reference may be the last one, and it goes at the next
	// rebuild or beginRootChange.
	return index >= 0 && index < getChannelCount () ? channelOrder[(size_t)index].get () : nullptr;
}

FUnknown* MixerDevice::getSubController (const char8* name)
{
	for (PMixerDevice* source : sources)
		if (FUnknown* found = source->getComponentByName (name))
			return found;
	return nullptr;
}

void MixerDevice::rebuildChannelOrder ()
{
	if (flags & kSuspended)
		return;
	// The order counts its channels: a channel the mixer drops stays valid
	// until the next rebuild (the design kept them uncounted).
	std::vector<IPtr<PMixerChannel>> before;
	// The swap keeps the old channels referenced until return, so a new channel cannot reuse an
	// old one's address and pass as unchanged below.
	before.swap (channelOrder);
	std::vector<PMixerChannel*> ordered;
	for (PMixerDevice* source : sources)
		for (int32 i = 0; i < source->countChannels (); i++)
			if (PMixerChannel* channel = source->getChannel (i); channel && !trackMixerIsIoChannel (channel))
				ordered.push_back (channel);
	std::stable_sort (ordered.begin (), ordered.end (),
	                  [] (PMixerChannel* a, PMixerChannel* b) { return a->compare (b) < 0; });
	for (PMixerChannel* channel : ordered)
		channelOrder.push_back (IPtr<PMixerChannel>::share (channel));
	// Appended after the sort, so outputs stay last in the mixer's own index order.
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		for (int32 i = 0; i < mixer->getOutputChannelCount (); i++)
			if (KPXChannel* output = mixer->getOutputChannel (i))
				channelOrder.push_back (IPtr<PMixerChannel>::share (output));
	// Going from A, B, Out to A, C, B, Out differs in size (3 against 4) and posts; the same
	// channels in a new order are caught by the loop.
	bool same = before.size () == channelOrder.size ();
	for (size_t i = 0; same && i < before.size (); i++)
		same = before[i] == channelOrder[i];
	if (!same)
		postChange (1);
}

bool MixerDevice::openPorts ()
{
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		addSource (mixer);
	return true;
}

bool MixerDevice::closePorts ()
{
	// Takes the front each time because removeSource erases from this vector, which would
	// invalidate a running iterator.
	while (!sources.empty ())
		if (!removeSource (sources.front ()))
			break;
	return true;
}

bool MixerDevice::addSource (PMixerDevice* source)
{
	if (!source)
		return false;
	// Attaching does not rebuild the order; that waits for message 1 from a source or for
	// endRootChange.
	sources.push_back (source);
	source->addDependent (this);
	return true;
}

bool MixerDevice::removeSource (PMixerDevice* source)
{
	auto at = std::find (sources.begin (), sources.end (), source);
	if (at == sources.end ())
		return false;
	sources.erase (at);
	source->removeDependent (this);
	return true;
}

int32 MixerDevice::indexOfSource (PMixerDevice* source) const
{
	auto at = std::find (sources.begin (), sources.end (), source);
	return at == sources.end () ? -1 : (int32)(at - sources.begin ());
}

void MixerDevice::updateFrom (CmObject* sender, int32 message)
{
	if (std::find (sources.begin (), sources.end (), sender) == sources.end ())
		return;
	if (message == 100 || message == kFaderRangeChanged)
		notifyChanged (message);
	else if (message == 1)
		rebuildChannelOrder ();
}

bool MixerDevice::storeAttributes (FAttributes& attributes)
{
	// While suspended the list is empty and beginRootChange has already saved, so saving again
	// could overwrite good state.
	if (!(flags & kSuspended))
		saveStorages ();
	if (storageAttributes)
		attributes.setObject ("unitAttr", storageAttributes, false);
	return true;
}

bool MixerDevice::loadAttributes (FAttributes& attributes)
{
	auto* loaded = FCast<FAttributes> (attributes.getObject ("unitAttr"));
	if (loaded != storageAttributes)
	{
		if (storageAttributes)
			storageAttributes->release ();
		storageAttributes = loaded; // the reference getObject added
	}
	else if (loaded)
		loaded->release ();
	// Tells endRootChange to keep this set; a mark left from an earlier load is cleared by
	// beginRootChange.
	flags |= kLoadedWhileSuspended;
	return true;
}

FAttributes* MixerDevice::getStorageAttributes (const char8* name)
{
	if (!storageAttributes)
		storageAttributes = new FAttributes;
	// Fetch the set anew after loadAttributes or endRootChange, since both can release the root
	// that holds it.
	if (FAttributes* found = storageAttributes->getSubAttributes (name))
		return found;
	auto* made = new FAttributes;
	storageAttributes->setObject (name, made, true);
	return made;
}

int32 MixerDevice::saveStorages ()
{
	// A client must not call addStorage from saveState, as growing the vector breaks this loop.
	for (IMixerStorage* storage : storages)
		storage->saveState ();
	return (int32)storages.size ();
}

int32 MixerDevice::restoreStorages ()
{
	for (IMixerStorage* storage : storages)
		storage->restoreState ();
	return (int32)storages.size ();
}

void MixerDevice::beginRootChange ()
{
	flags |= kSuspended;
	flags &= ~kLoadedWhileSuspended;
	// Must precede the clear, so clients can still look up their channels.
	saveStorages ();
	channelOrder.clear ();
	notifyChanged (1);
}

void MixerDevice::endRootChange ()
{
	if (!(flags & kSuspended))
		return;
	// Cleared before the rebuild, which returns at once while suspended.
	flags &= ~kSuspended;
	if (!(flags & kLoadedWhileSuspended) && storageAttributes)
	{
		storageAttributes->release ();
		storageAttributes = nullptr;
	}
	flags &= ~kLoadedWhileSuspended;
	rebuildChannelOrder ();
	// Runs last so clients find the new channels in place.
	restoreStorages ();
}

} // namespace TrackMixer

ONE_TIME_STARTUP (registerTrackMixerHook, "MixerDevice", 50)
{
	if (PStudio* studio = PStudio::current ())
	{
		auto* device = new TrackMixer::MixerDevice;
		if (!studio->addDevice (device, 0x302))
			device->release ();
	}
	return true;
}
