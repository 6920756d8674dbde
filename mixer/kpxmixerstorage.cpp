// The mixer's state in a project: the input and output channels' settings,
// the default input and output, the instrument rack and the mute switch of
// the pre-fader sends, in the attribute form the studio keeps in the
// project's "Devices" root; and whether that state or any track channel's
// has changed since the project was last saved.
#include "mixer/kpxmixerdevice.h"

#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelstored.h"

#include "core/iptr.h"
#include "components/fattributevalue.h"
#include "storage/fattributereader.h"
#include "storage/fattributes.h"
#include "storage/fattributewriter.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"

namespace {

constexpr const char8* kInputChannelsKey = "Input Channels";
constexpr const char8* kDefaultInputKey = "Default Input";
constexpr const char8* kOutputChannelsKey = "Output Channels";
constexpr const char8* kDefaultOutputKey = "Default Output";
constexpr const char8* kSynthRackKey = "Synth Rack";
constexpr const char8* kMutePreSendKey = "MutePreSendInMute";

} // namespace

bool KPXMixerDevice::storeChannelList (FAttributes& attributes, int32 kind, const char8* key, KPXChannel* chosen,
                                       int32& chosenIndex)
{
	chosenIndex = 0;
	const int32 count = getChannelCountOfKind (kind);
	for (int32 i = 0; i < count; i++)
	{
		KPXChannel* channel = getChannelOfKind (kind, i);
		auto set = adoptPtr (new FAttributes);
		if (!channel->storeAttributes (*set))
			return false;
		attributes.addSubAttributes (key, set.detach ());
		if (channel == chosen)
			chosenIndex = i;
	}
	return true;
}

bool KPXMixerDevice::storeAttributes (FAttributes& attributes)
{
	int32 defaultInput = 0;
	if (!storeChannelList (attributes, KPXChannel::kInputChannel, kInputChannelsKey, getDefaultInputChannel (),
	                       defaultInput))
		return false;
	attributes.setInt (kDefaultInputKey, defaultInput);
	int32 defaultOutput = 0;
	if (!storeChannelList (attributes, KPXChannel::kOutputChannel, kOutputChannelsKey, getDefaultOutputChannel (),
	                       defaultOutput))
		return false;
	attributes.setInt (kDefaultOutputKey, defaultOutput);
	if (instrumentRack)
	{
		auto rack = adoptPtr (new FAttributes);
		if (!instrumentRack->storeAttributes (*rack))
			return false;
		attributes.setObject (kSynthRackKey, rack.detach (), true);
	}
	if (mutePreSendInMute)
		attributes.setInt (kMutePreSendKey, 1);
	return true;
}

namespace {

/** The mixer's state as the project's binary form writes it: straight from
 * the channels (no set of entries made); its tree for anyone else. It holds
 * the mixer, so it is written while the mixer is. */
class KPXMixerStoredState : public FStreamedSet
{
public:
	explicit KPXMixerStoredState (KPXMixerDevice& mixer) : mixer (IPtr<KPXMixerDevice>::share (&mixer)) {}

	bool writeEntries (FAttributeWriter& writer) override
	{
		// A channel that changed since this set was made may need the set
		// form now: the state is never written partly.
		if (!mixer->canWriteStoredEntries ())
		{
			auto set = adoptPtr (new FAttributes);
			return mixer->storeAttributes (*set) && writer.putEntries (*set);
		}
		return mixer->writeStoredEntries (writer);
	}
	bool storeAttributes (FAttributes& set) override { return mixer->storeAttributes (set); }

private:
	IPtr<KPXMixerDevice> mixer;
};

} // namespace

bool KPXMixerDevice::canWriteStoredEntries ()
{
	for (int32 kind : {int32 (KPXChannel::kInputChannel), int32 (KPXChannel::kOutputChannel)})
		for (int32 i = 0; i < getChannelCountOfKind (kind); i++)
			if (KPXChannel* channel = getChannelOfKind (kind, i); !channel || !channel->canWriteStoredEntries ())
				return false;
	return true;
}

bool KPXMixerDevice::writeStoredEntries (FAttributeWriter& writer)
{
	// The order of storeAttributes: each list only when it has a channel.
	const auto putChannels = [this, &writer] (int32 kind, const char8* key, KPXChannel* chosen) {
		int32 chosenIndex = 0;
		const int32 count = getChannelCountOfKind (kind);
		if (count > 0)
			writer.beginSetList (key);
		for (int32 i = 0; i < count; i++)
		{
			KPXChannel* channel = getChannelOfKind (kind, i);
			writer.beginSet ();
			channel->writeStoredEntries (writer);
			writer.end ();
			if (channel == chosen)
				chosenIndex = i;
		}
		if (count > 0)
			writer.end ();
		return chosenIndex;
	};
	writer.putInt (kDefaultInputKey, putChannels (KPXChannel::kInputChannel, kInputChannelsKey, getDefaultInputChannel ()));
	writer.putInt (kDefaultOutputKey,
	               putChannels (KPXChannel::kOutputChannel, kOutputChannelsKey, getDefaultOutputChannel ()));
	if (instrumentRack)
	{
		auto rack = adoptPtr (new FAttributes);
		if (!instrumentRack->storeAttributes (*rack))
			return false;
		writer.putSet (kSynthRackKey, *rack);
	}
	if (mutePreSendInMute)
		writer.putInt (kMutePreSendKey, 1);
	return true;
}

CmObject* KPXMixerDevice::createStreamedState ()
{
	return canWriteStoredEntries () ? new KPXMixerStoredState (*this) : nullptr;
}

bool KPXMixerDevice::encodeStoredState (std::vector<uint8>& out)
{
	// The binary form numbers its objects: the same state gives the same
	// bytes each time. Written as the project's binary form writes it.
	auto bytes = adoptPtr (new FMemoryStream);
	if (canWriteStoredEntries ())
	{
		FAttributeWriter writer (*bytes);
		writer.beginSet ();
		const bool written = writeStoredEntries (writer);
		writer.end ();
		if (!written || !writer.isComplete ())
			return false;
	}
	else
	{
		auto set = adoptPtr (new FAttributes);
		if (!storeAttributes (*set) || !FBinArchive::writeSetTo (bytes.get (), *set))
			return false;
	}
	const uint8* data = bytes->getData ();
	out.assign (data, data + bytes->getSize ());
	return true;
}

bool KPXMixerDevice::hasUnsavedState ()
{
	// The channels' slots (inserts and their plug-ins, sends and their
	// panners) are no nodes below the channels: their touches count here.
	bool slotsTouched = false;
	for (int32 kind = KPXChannel::kExportChannel; kind <= KPXChannel::kStemSumChannel && !slotsTouched; kind++)
		for (int32 i = 0; i < getChannelCountOfKind (kind) && !slotsTouched; i++)
			if (KPXChannel* channel = getChannelOfKind (kind, i))
				slotsTouched = channel->hasTouchedSlots ();
	if (!isTouched () && !slotsTouched)
		return false;
	// The channels of tracks (audio, group, effect, instrument, ...) travel
	// with their tracks, not in this state: one whose fader, pan, mute, solo,
	// monitoring, inserts or sends the user changed since the save is a
	// change of the project (Quit asks to save it), moved back or not. The
	// program's own routing of a track's channel never touches it.
	for (int32 kind = KPXChannel::kAudioChannel; kind < KPXChannel::kInputChannel; kind++)
		for (int32 i = 0; i < getChannelCountOfKind (kind); i++)
			if (KPXChannel* channel = getChannelOfKind (kind, i);
			    channel && (channel->isTouched () || channel->hasTouchedSlots ()))
				return true;
	// Asked at every idle step (the window's edited mark): the state is
	// compared once per new touch.
	const uint32 touches = touchCount ();
	if (checkedKnown && checkedTouches == touches)
		return checkedUnsaved;
	std::vector<uint8> now;
	checkedUnsaved = !savedStateKnown || !encodeStoredState (now) || now != savedState;
	checkedTouches = touchCount ();
	checkedKnown = true;
	return checkedUnsaved;
}

void KPXMixerDevice::markStateSaved ()
{
	clearTouched ();
	for (int32 kind = KPXChannel::kExportChannel; kind <= KPXChannel::kStemSumChannel; kind++)
		for (int32 i = 0; i < getChannelCountOfKind (kind); i++)
			if (KPXChannel* channel = getChannelOfKind (kind, i))
				channel->clearTouchedSlots ();
	savedStateKnown = encodeStoredState (savedState);
	checkedKnown = false;
}

int32 KPXMixerDevice::loadChannelList (FAttributes& attributes, int32 kind, const char8* key,
                                       std::vector<KPXChannel*>& loaded)
{
	// This edition's input and output channels follow the interface's ports
	// (their buses and pins are the port set-up's): the n-th stored channel
	// gives its settings to the n-th channel of the kind there is now, its
	// name, solo and buses staying that channel's. A stored channel past the
	// channels there are is read past.
	attributes.resetList (key);
	const int32 stored = attributes.countList (key);
	const int32 present = getChannelCountOfKind (kind);
	int32 taken = 0;
	for (int32 i = 0; i < stored; i++)
	{
		IPtr<FAttributes> set = adoptPtr (attributes.nextSubAttributes (key));
		if (!set || i >= present)
			continue;
		KPXChannel* channel = getChannelOfKind (kind, i);
		set->resetCursors ();
		if (!channel->loadAttributesMode (*set, KPXChannel::kDeviceRestore))
			return -1;
		loaded.push_back (channel);
		taken++;
	}
	return taken;
}

bool KPXMixerDevice::loadAttributes (FAttributes& attributes)
{
	if (processRoot)
		processRoot->beginGraphEdit ();
	const bool wasLoading = loading;
	loading = true;
	int32 flag = 0;
	if (attributes.getInt32 (kMutePreSendKey, flag))
		setMutePreSendInMute (flag > 0);
	std::vector<KPXChannel*> loaded;
	const bool ok = loadChannelList (attributes, KPXChannel::kInputChannel, kInputChannelsKey, loaded) >= 0 &&
	                loadChannelList (attributes, KPXChannel::kOutputChannel, kOutputChannelsKey, loaded) >= 0;
	// (Read wide: a stored index is never narrowed into range.)
	int64 input = -1, output = -1;
	const bool hasInput = ok && attributes.getInt64 (kDefaultInputKey, input);
	const bool hasOutput = ok && attributes.getInt64 (kDefaultOutputKey, output);
	FAttributes* rack = ok && instrumentRack ? attributes.getSubAttributes (kSynthRackKey) : nullptr;
	return finishLoad (ok, hasInput ? &input : nullptr, hasOutput ? &output : nullptr, rack, loaded, wasLoading);
}

bool KPXMixerDevice::finishLoad (bool ok, const int64* defaultInput, const int64* defaultOutput, FAttributes* rack,
                                 const std::vector<KPXChannel*>& loaded, bool wasLoading)
{
	if (ok)
	{
		// Stored indexes name a channel only while there is one of that
		// index; any other leaves the default as it is.
		if (defaultInput && *defaultInput >= 0 && *defaultInput < getInputChannelCount ())
			setDefaultInputBus (getInputChannel (int32 (*defaultInput))->getOutputBus ());
		if (defaultOutput && *defaultOutput >= 0 && *defaultOutput < getOutputChannelCount ())
			if (KpxOpBus* bus = getOutputChannel (int32 (*defaultOutput))->getInputBus ();
			    bus && bus != getDefaultOutputBus ())
				setDefaultOutputBus (bus);
		if (instrumentRack && rack)
		{
			rack->resetCursors ();
			ok = instrumentRack->restoreAttributes (*rack, false);
		}
	}
	loading = wasLoading;
	// The channels read run their processing again (it stays off while a
	// channel reads), then the routing follows.
	for (KPXChannel* channel : loaded)
		channel->updateProcessing ();
	refreshRouting ();
	markChanged ();
	if (processRoot)
		processRoot->markGraphChanged ();
	return ok;
}

namespace {

/** A stored channel read straight (its record), or through its set alone. */
struct StoredChannel
{
	KPXChannel* channel = nullptr;
	KPXChannel::StoredRestore record;
	IPtr<FAttributes> tree;
};

/** The mixer's state read straight, applied once all of it read. */
struct StoredMixer
{
	bool hasMute = false;
	int64 mute = 0;
	bool hasInput = false, hasOutput = false;
	int64 input = -1, output = -1;
	IPtr<FAttributes> rack;
	std::vector<StoredChannel> channels;
};

} // namespace

bool KPXMixerDevice::readStreamedState (FAttributeReader& reader)
{
	// Read whole first (nothing changes while the bytes read), then applied
	// in loadAttributes' order. What is not of the form the writer writes
	// reads as a tree: a channel's set alone, or the whole state.
	const int64 start = reader.position ();
	const auto asTree = [this, &reader, start] {
		reader.seek (start);
		auto tree = adoptPtr (new FAttributes);
		return reader.readSetTree (*tree) && loadAttributes (*tree);
	};
	StoredMixer stored;
	stored.channels.reserve (size_t (getInputChannelCount () + getOutputChannelCount ()));
	int32 count = 0;
	if (!reader.beginSet (count))
		return false;
	FAttributeReader::Entry entry;
	uint32 seen = 0;
	for (int32 i = 0; i < count; i++)
	{
		if (!reader.next (entry))
			return reader.failed () ? false : asTree ();
		const bool inputs = entry.is (kInputChannelsKey);
		const int32 key = inputs                           ? 0
		                  : entry.is (kOutputChannelsKey)  ? 1
		                  : entry.is (kDefaultInputKey)    ? 2
		                  : entry.is (kDefaultOutputKey)   ? 3
		                  : entry.is (kSynthRackKey)       ? 4
		                  : entry.is (kMutePreSendKey)     ? 5
		                                                   : -1;
		if (key < 0)
		{
			if (!reader.skipRest (entry))
				return reader.failed () ? false : asTree ();
			continue;
		}
		// A key stored twice, or in another form: the tree's getters decide.
		if ((seen & (1u << key)) != 0)
			return asTree ();
		seen |= 1u << key;
		if (key == 0 || key == 1)
		{
			// The inputs read before the outputs, as loadAttributes reads them.
			if (entry.kind != FAttributeValue::kObject || entry.subkind != FAttributeReader::kSetList ||
			    (inputs && (seen & 2u) != 0))
				return asTree ();
			const int32 kind = inputs ? KPXChannel::kInputChannel : KPXChannel::kOutputChannel;
			const int32 present = getChannelCountOfKind (kind);
			for (int32 k = 0; k < entry.count; k++)
			{
				// A stored channel past the channels there are is read past.
				if (k >= present)
				{
					if (!reader.skipSet ())
						return reader.failed () ? false : asTree ();
					continue;
				}
				StoredChannel& channel = stored.channels.emplace_back ();
				channel.channel = getChannelOfKind (kind, k);
				const int64 itemStart = reader.position ();
				const KPXChannel::StoredRead read = channel.channel->readStoredEntries (reader, channel.record);
				if (read == KPXChannel::kReadFailed)
					return false;
				if (read == KPXChannel::kNeedsSet)
				{
					reader.seek (itemStart);
					channel.tree = adoptPtr (new FAttributes);
					if (!reader.readSetTree (*channel.tree))
						return false;
				}
			}
		}
		else if (key == 4)
		{
			if (entry.kind != FAttributeValue::kObject || entry.subkind != FAttributeReader::kSet)
				return asTree ();
			stored.rack = adoptPtr (new FAttributes);
			if (!reader.readSetTree (*stored.rack))
				return false;
		}
		else
		{
			if (entry.kind != FAttributeValue::kInteger)
				return asTree ();
			(key == 2 ? stored.hasInput : key == 3 ? stored.hasOutput : stored.hasMute) = true;
			(key == 2 ? stored.input : key == 3 ? stored.output : stored.mute) = entry.integer;
		}
	}

	if (processRoot)
		processRoot->beginGraphEdit ();
	const bool wasLoading = loading;
	loading = true;
	if (stored.hasMute)
		setMutePreSendInMute (int32 (stored.mute) > 0);
	std::vector<KPXChannel*> loaded;
	loaded.reserve (stored.channels.size ());
	for (StoredChannel& channel : stored.channels)
	{
		if (channel.tree)
		{
			channel.tree->resetCursors ();
			channel.channel->loadAttributesMode (*channel.tree, KPXChannel::kDeviceRestore);
		}
		else
			channel.channel->applyStoredEntries (channel.record);
		loaded.push_back (channel.channel);
	}
	return finishLoad (true, stored.hasInput ? &stored.input : nullptr, stored.hasOutput ? &stored.output : nullptr,
	                   stored.rack.get (), loaded, wasLoading);
}
