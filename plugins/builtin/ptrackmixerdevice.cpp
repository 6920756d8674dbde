/*
 * Merges the channels of the watched mixers, inputs left out, into one ordered list, keeps a set
 * of per-channel attributes for each mixer window, and passes values, commands and messages
 * between windows and mixers. openPorts watches the mixer, makes the window sets and builds the
 * list; later changes arrive in updateFrom, and closePorts undoes the connections. An attributes
 * set finds its entries by object pointer, but holds ID paths after loading and during a project
 * switch; the first lookup after the loading mark is cleared turns them back into objects. The
 * order of a switch matters for this reason: keys become paths while the old channels are still
 * listed. Copies of the device or of a set share their contents by reference count.
 */
#include "plugins/builtin/ptrackmixerdevice.h"

#include "plugins/builtin/ptrackmixerwindow.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "components/fpresetlist.h"
#include "core/fmessage.h"
#include "core/fnode.h"
#include "core/fvariant.h"
#include "core/onetimeprocedure.h"
#include "core/updatehandler.h"
#include "devices/studio/pstudio.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/actions/gaction.h"
#include "framework/preferences/gpreference.h"
#include "objects/archivestring.h"
#include "objects/cmstring.h"
#include "objects/cmorderedarray.h"
#include "storage/fstream.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/app/ualert.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <atomic>
#include <cstring>

DEFINE_FCLASS (PTrackMixerAttributesSet, &CmObject::metaClass, 0);
MetaClass PTrackMixerDevice::metaClass (
    "PTrackMixerDevice", [] () -> FUnknown* { return static_cast<FObject*> (new PTrackMixerDevice); }, nullptr,
    &PMixerDevice::metaClass, 0);

namespace {

// The device made last by the default constructor, not counted. Copies do not enter themselves
// here, and the destructor clears the pointer only when it still names the device going away.
PTrackMixerDevice* gTrackMixer = nullptr;
// -1 means not asked yet. After the first question it holds 0 or more until
// resetSupportedMixerWindowCount.
int32 gSupportedWindows = -1;
int32 gCommandTargetMode = PTrackMixerDevice::kTargetAll;

constexpr const char8* kDefaultsGroup = "TrackMixerDeviceDefaults";
constexpr const char8* kCommandModeKey = "CommandMode";
/** The fewest bytes one stored pair takes: its tag, an empty path and an
 * empty list. */
constexpr int64 kSmallestPair = 12;

// Callers take a negative answer as an unknown length and then read on without their size check.
int64 bytesLeft (FStream& stream)
{
	return streamBytesLeft (stream);
}

bool isInputChannel (PMixerChannel* channel)
{
	return channel && channel->isA ("KPXInputChannel");
}

// The count goes out first, so a null or failing attribute leaves a partial list in the stream.
// Callers give up the whole archive on false.
bool storeList (FIntIDAttributeList& list, FArchive& archive)
{
	FStream* stream = archive.getStream ();
	const int32 count = list.countAttributes ();
	if (!stream->writeInt32 (count))
		return false;
	for (int32 i = 0; i < count; i++)
		if (FIntIDAttribute* attribute = list.attributeAt (i); !attribute || !attribute->store (archive))
			return false;
	return archive.checkStatus () == FArchive::kOk;
}

/** A new list, or null when the archive holds none. */
FIntIDAttributeList* loadList (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 count = 0;
	// A negative count ends here. The size check below multiplies in 64 bits, so a huge count
	// cannot wrap: a count of 100 with 400 bytes left would need 500 and is refused.
	if (!stream->readInt32 (count) || count < 0)
		return nullptr;
	// A count the stream cannot hold is refused before anything is read
	// (an attribute takes at least its id and its kind).
	if (const int64 left = bytesLeft (*stream); left >= 0 && int64 (count) * 5 > left)
		return nullptr;
	auto* list = new FIntIDAttributeList;
	for (int32 i = 0; i < count; i++)
	{
		auto* attribute = new FIntIDAttribute;
		if (!attribute->load (archive))
		{
			// The attribute is not in the list yet, so deleting the list would not free it.
			attribute->release ();
			delete list;
			return nullptr;
		}
		list->ensureContainer ()->add (attribute);
	}
	// A stored count of 0 comes back as an empty list and not as null; load takes null as a
	// failure.
	return list;
}

// A key that is not an FNode gives an empty path, and collectStored leaves such an entry out.
String pathOf (CmObject* key)
{
	String path;
	if (auto* node = FCast<FNode> (key))
		node->getPath (path);
	return path;
}

} // namespace

//------------------------------------------------------------------------
// The set's entries, shared by copies
//------------------------------------------------------------------------

struct PTrackMixerAttributesSet::Entries : CmObject
{
	// A plain record: copying it copies the pointers and frees nothing, so entries can move inside
	// the vector. Only drop frees what an entry owns.
	struct Entry
	{
		CmObject* key;   ///< the device or a channel (not counted), or an owned CmString
		bool pathKey;    ///< key is an owned CmString with an ID path
		FIntIDAttributeList* list; ///< owned; null until something was stored
	};
	std::vector<Entry> items;
	// Holds for the whole set. While it is true the keys are owned path strings, and comparing
	// them with object pointers would find nothing.
	bool keysArePaths = false;
	// Keeps resolveKeys from running. While this is set and the keys are paths, find answers null,
	// so getInt gives its fallback and setInt stores nothing.
	bool loading = false;

	~Entries () override { clear (); }
	void clear ()
	{
		for (Entry& entry : items)
			drop (entry);
		items.clear ();
	}
	// Releases the key only if it is an owned path; devices and channels are borrowed. The entry
	// stays in items with null pointers, and the caller removes it.
	static void drop (Entry& entry)
	{
		if (entry.pathKey && entry.key)
			entry.key->release ();
		delete entry.list;
		entry.key = nullptr;
		entry.list = nullptr;
	}
	// Takes over the list, which drop deletes later.
	void addPath (const String& path, FIntIDAttributeList* list)
	{
		items.push_back ({new CmString (path), true, list});
	}
};

PTrackMixerAttributesSet::PTrackMixerAttributesSet () : entries (new Entries)
{
}

PTrackMixerAttributesSet::PTrackMixerAttributesSet (PTrackMixerDevice* device) : device (device), entries (new Entries)
{
	entries->items.reserve (64);
	if (device)
	{
		presetValue = new UPresetListValue (this, device->getPresets (), device);
		// Words, not the list's bare "-", in the window's preset box while no
		// preset is chosen.
		presetValue->setEmptyText (getTranslatedLiteral ("No Preset"));
	}
}

// A copy shares the entries, so a change through one shows in the other, and so do the loading
// mark and the kind of keys. The initializers copy bare pointers; the addRef calls balance the
// releases in the destructor.
PTrackMixerAttributesSet::PTrackMixerAttributesSet (const PTrackMixerAttributesSet& other)
: CmObject (other), device (other.device), entries (other.entries), presetValue (other.presetValue)
{
	entries->addRef ();
	if (presetValue)
		presetValue->addRef ();
}

PTrackMixerAttributesSet::~PTrackMixerAttributesSet ()
{
	if (presetValue)
		presetValue->release ();
	entries->release ();
}

bool PTrackMixerAttributesSet::areKeysPaths () const
{
	return entries->keysArePaths;
}

// Only sets the mark. Clearing it resolves nothing by itself; the next find does that.
void PTrackMixerAttributesSet::setLoading (bool on)
{
	entries->loading = on;
}

bool PTrackMixerAttributesSet::isLoading () const
{
	return entries->loading;
}

int32 PTrackMixerAttributesSet::countEntries () const
{
	return int32 (entries->items.size ());
}

// The one way to an entry's list. It answers null, even with create set, for a null key and while
// the keys have to stay paths. A new entry keeps its key without counting it, so the object must
// outlive the entry or be turned into a path before it goes.
FIntIDAttributeList* PTrackMixerAttributesSet::find (CmObject* key, bool create)
{
	if (entries->keysArePaths)
		resolveKeys ();
	if (entries->keysArePaths || !key)
		return nullptr;
	for (Entries::Entry& entry : entries->items)
		if (entry.key == key && !entry.pathKey)
		{
			if (!entry.list && create)
				entry.list = new FIntIDAttributeList;
			return entry.list;
		}
	if (!create)
		return nullptr;
	auto* list = new FIntIDAttributeList;
	entries->items.push_back ({key, false, list});
	return list;
}

// Reading creates no entry: an unknown key, an entry without a list and an absent id all give the
// fallback.
int64 PTrackMixerAttributesSet::getInt (CmObject* key, uint32 id, int64 fallback)
{
	FIntIDAttributeList* list = find (key, false);
	FIntIDAttribute* attribute = list ? list->findAttribute (id) : nullptr;
	return attribute ? attribute->getInt () : fallback;
}

bool PTrackMixerAttributesSet::hasInt (CmObject* key, uint32 id)
{
	FIntIDAttributeList* list = find (key, false);
	return list && list->hasAttribute (id);
}

void PTrackMixerAttributesSet::setInt (CmObject* key, uint32 id, int64 value)
{
	if (FIntIDAttributeList* list = find (key, true))
		list->setInt (id, value);
}

// Looks up each path in the studio's device tree and puts the node found in its place. An entry
// whose path finds nothing is dropped with its attributes, and without a current studio that
// happens to the whole set. This must therefore wait until the project's devices exist, which is
// what the loading mark is for.
void PTrackMixerAttributesSet::resolveKeys ()
{
	if (entries->loading || !entries->keysArePaths)
		return;
	PStudio* studio = PStudio::current ();
	auto& items = entries->items;
	// The index moves on only after an entry is kept. When the second of three entries is erased,
	// the third slides to index 1 and is looked at next.
	for (size_t i = 0; i < items.size ();)
	{
		Entries::Entry& entry = items[i];
		PDeviceNode* node = nullptr;
		if (entry.pathKey && studio)
		{
			FString narrow;
			narrow.assign (*static_cast<CmString*> (entry.key));
			node = studio->findDeviceNode (narrow.text8 ());
		}
		if (!node)
		{
			Entries::drop (entry);
			items.erase (items.begin () + std::ptrdiff_t (i));
			continue;
		}
		// The owned string is released before the borrowed node takes its slot. Clearing pathKey
		// then keeps drop from releasing the node as well.
		entry.key->release ();
		entry.key = node;
		entry.pathKey = false;
		i++;
	}
	entries->keysArePaths = false;
}

// Writes the set to memory and reads it back, since load always makes path keys. What
// collectStored leaves out is lost on the way: entries with an empty path and entries whose key is
// neither the device nor one of its channels. It has to run while those channels can still be
// listed.
void PTrackMixerAttributesSet::convertKeysToPaths ()
{
	if (entries->keysArePaths)
		return;
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		// The inner scope ends the writer before the stream is rewound and read.
		FSimpleArchive writer (stream.get (), true);
		store (writer);
	}
	stream->rewind ();
	FSimpleArchive reader (stream.get (), false);
	load (reader);
}

// The lists in out still belong to the entries and are valid only until the entries change. Object
// keys come out in the order of the device and its channels, not in the order they were added.
void PTrackMixerAttributesSet::collectStored (std::vector<std::pair<String, FIntIDAttributeList*>>& out)
{
	if (entries->keysArePaths)
	{
		for (Entries::Entry& entry : entries->items)
			if (entry.pathKey && entry.list)
				out.emplace_back (*static_cast<CmString*> (entry.key), entry.list);
		return;
	}
	auto add = [&] (CmObject* key) -> void {
		for (Entries::Entry& entry : entries->items)
			if (entry.key == key && !entry.pathKey && entry.list)
			{
				String path = pathOf (key);
				if (!path.isEmpty ())
					out.emplace_back (path, entry.list);
				return;
			}
	};
	// A set made without a device has no channels to go through, so it can give out path keys
	// only.
	if (!device)
		return;
	add (static_cast<CmObject*> (device));
	for (int32 i = 0; i < device->countChannels (); i++)
		add (device->getChannel (i));
}

// Layout: the number 2, then for each pair kConfigTag, the path and the list, and kEndTag at the
// end. load depends on this order.
bool PTrackMixerAttributesSet::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream->writeInt32 (2))
		return false;
	std::vector<std::pair<String, FIntIDAttributeList*>> stored;
	collectStored (stored);
	for (auto& [path, list] : stored)
		if (!stream->writeInt32 (kConfigTag) || !writeStringToArchive (path, archive) || !storeList (*list, archive))
			return false;
	stream->writeInt32 (kEndTag);
	return archive.checkStatus () == FArchive::kOk;
}

bool PTrackMixerAttributesSet::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 version = 0;
	if (!stream->readInt32 (version))
		return false;
	// A version of 0 or less carries no pairs. The present entries stay as they are, because
	// clearing comes only after this test.
	if (version <= 0)
		return archive.checkStatus () == FArchive::kOk;
	entries->clear ();
	for (;;)
	{
		int32 tag = 0;
		// Anything but kConfigTag ends the set, the end tag as well as a failed read.
		if (!stream->readInt32 (tag) || tag != kConfigTag)
			break;
		String path;
		// Version 1 holds a node ID for each pair, which is turned into a path here; later
		// versions hold the path as text.
		if (version == 1)
		{
			FNodeID id;
			if (!id.load (archive) || !id.getPath (path, false))
				path = String ();
		}
		else if (!readStringFromArchive (path, archive))
			path = String ();
		FIntIDAttributeList* list = path.isEmpty () ? nullptr : loadList (archive);
		if (!list)
		{
			// A pair that fails ends the set: the stream is out of step.
			archive.recordError (FArchive::kStreamFailure, nullptr);
			break;
		}
		entries->addPath (path, list);
	}
	// Set after a broken pair too, because the pairs read before it are kept and have path keys.
	entries->keysArePaths = true;
	return archive.checkStatus () == FArchive::kOk;
}

bool PTrackMixerAttributesSet::storeAttributes (FAttributes& attributes)
{
	std::vector<std::pair<String, FIntIDAttributeList*>> stored;
	collectStored (stored);
	for (auto& [path, list] : stored)
	{
		// Handed to the parent attributes below and not released here.
		auto* set = new FAttributes;
		set->setString ("IDPath", path);
		set->storeAdditionalIntIDs (*list, "Attributes");
		attributes.addSubAttributes ("DataQueue", set);
	}
	return true;
}

bool PTrackMixerAttributesSet::loadAttributes (FAttributes& attributes)
{
	entries->clear ();
	// nextSubAttributes walks a cursor, so the walk has to start from the first item.
	attributes.resetList ("DataQueue");
	const int32 count = attributes.countList ("DataQueue");
	for (int32 i = 0; i < count; i++)
	{
		auto set = IPtr<FAttributes>::adopt (attributes.nextSubAttributes ("DataQueue"));
		if (!set)
			break;
		String path;
		// An item without a path text may carry a node ID object instead. If that gives no path
		// either, only this item is skipped, unlike in load, where a bad pair ends the reading.
		if (!set->getString ("IDPath", path))
		{
			auto* id = FCast<FNodeID> (set->getObject ("NodeID"));
			const bool found = id && id->getPath (path, false);
			// getObject handed out a counted reference. The path was already copied into the
			// string, so the ID can go.
			if (id)
				id->release ();
			if (!found)
				continue;
		}
		auto* list = new FIntIDAttributeList;
		set->loadAdditionalIntIDs (*list, "Attributes");
		entries->addPath (path, list);
	}
	entries->keysArePaths = true;
	return true;
}

//------------------------------------------------------------------------
// Channel filter
//------------------------------------------------------------------------

int32 PTrackMixerChannelFilter::bitOf (PMixerChannel* channel)
{
	if (!channel)
		return 0;
	if (channel->isTypeOf ("PMidiChannel"))
		return kMidi;
	auto* kpx = channel->isTypeOf ("KPXChannel") ? static_cast<KPXChannel*> (channel) : nullptr;
	if (!kpx)
		return 0;
	// Kinds 3 and 4 share one bit and cannot be filtered apart. A kind outside 1 to 6 gives 0, so
	// accepts refuses it whatever the flags are.
	switch (kpx->getKind ())
	{
		case 1: return kAudio;
		case 2: return kGroup;
		case 3:
		case 4: return kInstrument;
		case 5: return kTether;
		case 6: return kEffectReturn;
		default: return 0;
	}
}

// A channel marked as hidden is refused before its kind is looked at, unless kRevealHidden is set.
// Without a set no channel counts as hidden, and the kind alone decides.
bool PTrackMixerChannelFilter::accepts (PMixerChannel* channel)
{
	if (set && !(flags & kRevealHidden) && set->getInt (channel, PTrackMixerAttributesSet::kCanHide, 0) != 0)
		return false;
	return (bitOf (channel) & flags) != 0;
}

//------------------------------------------------------------------------
// The device's shared lists
//------------------------------------------------------------------------

struct PTrackMixerDevice::Shared : CmObject
{
	/** Counted: a channel its mixer drops stays valid until the rebuild
	 * the mixer's change brings (a borrowed entry would dangle). */
	std::vector<IPtr<PMixerChannel>> channels;
	// updateFrom takes a mixer out of this list when it reports its destruction, so that no stale
	// pointer is left behind.
	std::vector<PMixerDevice*> mixers;    ///< borrowed
	std::vector<PTrackMixerAttributesSet*> windowSets; ///< counted, or null
	FPresetList* presets = new FPresetList (u"Mixer");

	Shared ()
	{
		channels.reserve (128);
		// There is at least one slot, even with a supported count of 0, so the first set always
		// has a place. Slots stay null until makeWindowSets fills them.
		windowSets.resize (size_t (std::max (PTrackMixerDevice::getSupportedMixerWindowCount (), 1)), nullptr);
	}
	~Shared () override
	{
		for (PTrackMixerAttributesSet*& set : windowSets)
			if (set)
				set->release ();
		presets->release ();
	}
};

//------------------------------------------------------------------------
// Process-wide settings
//------------------------------------------------------------------------

int32 PTrackMixerDevice::getSupportedMixerWindowCount ()
{
	// A known count is returned without asking again, 0 included. The answer is also kept when
	// there is no current application, so a question before the application exists fixes the count
	// at 0 until the reset.
	if (gSupportedWindows >= 0)
		return gSupportedWindows;
	int32 count = 0;
	if (UApplication* application = UApplication::getCurrent ())
	{
		FVariant value;
		// Integer and float values are taken, a float without its fraction. Other kinds leave the
		// count at 0, and a negative number becomes 0 below.
		if (application->getFeatureValue ("kSupportedMixerWindows", value) == kResultOk)
		{
			if (value.kind () == FVariant::kInteger)
				count = int32 (value.intValue);
			else if (value.kind () == FVariant::kFloat)
				count = int32 (value.floatValue);
		}
		value.clear ();
	}
	gSupportedWindows = std::max (count, 0);
	return gSupportedWindows;
}

void PTrackMixerDevice::resetSupportedMixerWindowCount ()
{
	gSupportedWindows = -1;
}

int32 PTrackMixerDevice::getCommandTargetMode ()
{
	return gCommandTargetMode;
}

// The new mode counts at once for the whole process; the stored default changes only when store is
// set.
void PTrackMixerDevice::setCommandTargetMode (int32 mode, bool store)
{
	gCommandTargetMode = mode;
	if (store)
		if (FDefaults* group = FDefaultPool::instance ().findGroup (kDefaultsGroup, 0, true))
			group->setInt (kCommandModeKey, mode);
}

bool PTrackMixerDevice::isSelectOnSoloEnabled ()
{
	return selectOnSoloFlag ().load ();
}

bool PTrackMixerDevice::isSelectOnEditEnabled ()
{
	return selectOnEditFlag ().load ();
}

int32 PTrackMixerDevice::getScrollToSelectedMode ()
{
	return scrollToSelectedMode ().load ();
}

namespace {

// Serves both directions of the preference: 0 shows the current mode in the value, anything else
// takes the value over. Clamping to 0 to 3 matches the four choices of the menu.
void convertScrollToSelected (UValue* value, int32 direction)
{
	if (direction == 0)
		value->setValue (scrollToSelectedMode ().load ());
	else
		scrollToSelectedMode ().store (std::clamp (value->getValue (), 0, 3));
}

} // namespace

void PTrackMixerDevice::registerTrackMixerPreferences ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return;
	const std::vector<String> path {String (getTranslatedLiteral ("Editing")),
	                                String (getTranslatedLiteral ("Project & Mixer"))};
	// Only the title is translated. The key names the stored setting, so it must stay the same
	// when the wording or the language changes.
	const struct
	{
		const char8* title;
		const char8* key;
		// Points at the process-wide flag itself, the same one that isSelectOnSoloEnabled or
		// isSelectOnEditEnabled reads, so a change needs no further step.
		std::atomic<bool>* flag;
	} rows[] = {
	    {"Select Channel/Track on Solo", "Select Solo Channel", &selectOnSoloFlag ()},
	    {"Select Channel/Track on Edit Settings", "Select Edit Channel", &selectOnEditFlag ()},
	};
	for (const auto& row : rows)
	{
		auto* preference = new GPrefBoolValue (getTranslatedLiteral (row.title), row.flag);
		if (!preference->setKey ("Track Mixer Device", row.key))
			preference->load ();
		manager->addPreference (preference, path);
		preference->release ();
	}
	// The position of a text is the mode number, from 0 for Disabled to 3 for Channel and Track.
	// Reordering the texts would change what a stored number means.
	auto* choices = new UStringListValue;
	for (const char8* text : {"Disabled", "Channel", "Track", "Channel and Track"})
		choices->appendString (getTranslatedLiteral (text));
	auto* scroll = new GPreferenceValue (GPreferenceValue::kOptionMenu, getTranslatedLiteral ("Scroll to selected ..."),
	                                     &convertScrollToSelected, 1, choices);
	if (!scroll->setKey ("Track Mixer Device", "Scroll To Selected"))
		scroll->load ();
	manager->addPreference (scroll, path);
	scroll->release ();
}

//------------------------------------------------------------------------
// The device
//------------------------------------------------------------------------

PTrackMixerDevice::PTrackMixerDevice () : PMixerDevice ("Mixer"), shared (new Shared)
{
	// These values name this device as their target. updateFrom uses that to tell its own buttons
	// from values of other owners that carry the same tag.
	initAllValue.setTarget (this, kInitAllTag, false);
	writeAllValue.setTarget (this, kWriteAllTag, false);
	readAllValue.setTarget (this, kReadAllTag, false);
	gTrackMixer = this;
	setMixerSelectionList (this);
}

PTrackMixerDevice::PTrackMixerDevice (const PTrackMixerDevice& other)
: PMixerDevice (other), IPresetStorage (other), IMixerSelectionList (other), shared (other.shared)
{
	// The copy shares the lists, but its three values report to the copy itself. The current
	// device and the mixer selection list stay with the earlier object.
	shared->addRef ();
	initAllValue.setTarget (this, kInitAllTag, false);
	writeAllValue.setTarget (this, kWriteAllTag, false);
	readAllValue.setTarget (this, kReadAllTag, false);
}

PTrackMixerDevice::~PTrackMixerDevice ()
{
	if (gTrackMixer == this)
		gTrackMixer = nullptr;
	if (getMixerSelectionList () == this)
		setMixerSelectionList (nullptr);
	// Each copy depends on the mixers by itself (a copy shares the list,
	// not the dependencies): removing one that is not there changes nothing.
	for (PMixerDevice* mixer : shared->mixers)
	{
		mixer->removeDependent (this);
		if (UValue* value = mixer->getSelectedChannelValue ())
			value->removeDependent (this);
	}
	// The controller and the update handler may still refer to this device, so both are told
	// before it goes.
	if (UController* controller = UController::instance ())
		controller->removeIdleClient (this);
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->cancelDeferred (static_cast<FObject*> (this));
	shared->release ();
}

PTrackMixerDevice* PTrackMixerDevice::current ()
{
	return gTrackMixer;
}

tresult PTrackMixerDevice::queryInterface (const TUID _iid, void** obj)
{
	return PMixerDevice::queryInterface (_iid, obj);
}

int32 PTrackMixerDevice::countListedChannels () const
{
	return int32 (shared->channels.size ());
}

// The pointer is borrowed. A caller that wants to keep the channel past the next rebuild has to
// share it.
PMixerChannel* PTrackMixerDevice::getListedChannel (int32 index) const
{
	return index >= 0 && index < countChannels () ? shared->channels[size_t (index)].get () : nullptr;
}

int32 PTrackMixerDevice::indexOfListedChannel (PMixerChannel* channel) const
{
	auto& list = shared->channels;
	auto at = std::find_if (list.begin (), list.end (), [channel] (const IPtr<PMixerChannel>& entry) { return entry == channel; });
	return at == list.end () ? -1 : int32 (at - list.begin ());
}

// With kInsertByOrder the channel goes before the first one of greater order, so equal orders keep
// their order of arrival: adding a 5 to 3, 5, 8 puts it between 5 and 8. Without the flag it goes
// to the end. Duplicates are not looked for, and no change is posted.
bool PTrackMixerDevice::addChannel (PMixerChannel* channel, int32 mode)
{
	if (!channel)
		return false;
	auto& list = shared->channels;
	auto place = list.end ();
	if (mode & kInsertByOrder)
		place = std::find_if (list.begin (), list.end (),
		                      [channel] (const IPtr<PMixerChannel>& other) { return other->getOrder () > channel->getOrder (); });
	list.insert (place, IPtr<PMixerChannel>::share (channel));
	return true;
}

bool PTrackMixerDevice::removeChannel (PMixerChannel* channel)
{
	auto& list = shared->channels;
	auto at = std::find_if (list.begin (), list.end (), [channel] (const IPtr<PMixerChannel>& entry) { return entry == channel; });
	if (at == list.end ())
		return false;
	list.erase (at);
	return true;
}

// Builds the list anew from the watched mixers and posts a change only when membership or order
// differs from before.
void PTrackMixerDevice::rebuildChannels ()
{
	std::vector<IPtr<PMixerChannel>> before;
	// The old list keeps its channels counted until the function ends. A new channel therefore
	// cannot get the address of a dropped one, which would make the comparison at the end miss the
	// change.
	before.swap (shared->channels);
	// During a project switch the list stays empty, whatever the mixers report.
	if (!suspended)
	{
		for (PMixerDevice* mixer : shared->mixers)
			for (int32 i = 0; i < mixer->countChannels (); i++)
				if (PMixerChannel* channel = mixer->getChannel (i); channel && !isInputChannel (channel))
					addChannel (channel, kInsertByOrder);
		// Positions may have shifted, so the index of the selected channel is set again from the
		// new list.
		if (PMixerChannel* selected = getSelectedChannel (0))
			selectedChannel->setValue (indexOfChannel (selected));
	}
	if (before != shared->channels)
		postChange (kChanged);
}

// Listens to the mixer and, apart from it, to its selected-channel value; updateFrom treats the
// two senders differently. The mixer must not be watched already, since a second entry would list
// its channels twice.
bool PTrackMixerDevice::watchMixer (PMixerDevice* mixer)
{
	if (!mixer)
		return false;
	shared->mixers.push_back (mixer);
	mixer->addDependent (this);
	if (UValue* value = mixer->getSelectedChannelValue ())
		value->addDependent (this);
	return true;
}

// Leaves the channel list alone: channels of this mixer stay in it, still counted, until the next
// rebuild.
bool PTrackMixerDevice::unwatchMixer (PMixerDevice* mixer)
{
	auto& list = shared->mixers;
	auto at = std::find (list.begin (), list.end (), mixer);
	if (at == list.end ())
		return false;
	list.erase (at);
	mixer->removeDependent (this);
	if (UValue* value = mixer->getSelectedChannelValue ())
		value->removeDependent (this);
	return true;
}

int32 PTrackMixerDevice::countMixers () const
{
	return int32 (shared->mixers.size ());
}

PMixerDevice* PTrackMixerDevice::getMixer (int32 index) const
{
	return index >= 0 && index < countMixers () ? shared->mixers[size_t (index)] : nullptr;
}

// The mixers are asked in the order they were watched, and the first that knows the name answers.
FUnknown* PTrackMixerDevice::getComponentByName (const char8* name)
{
	for (PMixerDevice* mixer : shared->mixers)
		if (FUnknown* found = mixer->getComponentByName (name))
			return found;
	return nullptr;
}

// Null for an index out of range and for a slot that holds no set at the moment. The set is
// borrowed from the shared lists.
PTrackMixerAttributesSet* PTrackMixerDevice::getWindowSet (int32 index) const
{
	return index >= 0 && index < countWindowSets () ? shared->windowSets[size_t (index)] : nullptr;
}

int32 PTrackMixerDevice::countWindowSets () const
{
	return int32 (shared->windowSets.size ());
}

FPresetList* PTrackMixerDevice::getPresets () const
{
	return shared->presets;
}

// Fills empty slots only, so the store and load methods can call it at any time without losing
// existing sets.
void PTrackMixerDevice::makeWindowSets ()
{
	for (PTrackMixerAttributesSet*& set : shared->windowSets)
		if (!set)
			set = new PTrackMixerAttributesSet (this);
}

void PTrackMixerDevice::releaseWindowSets ()
{
	for (PTrackMixerAttributesSet*& set : shared->windowSets)
		if (set)
		{
			set->release ();
			set = nullptr;
		}
}

// The mixer has to be watched before the list is built, because rebuildChannels goes through the
// watched mixers. Without a mixer instance the list stays empty.
bool PTrackMixerDevice::openPorts ()
{
	if (UController* controller = UController::instance ())
		controller->addIdleClient (this);
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		watchMixer (mixer);
	makeWindowSets ();
	rebuildChannels ();
	return PMixerDevice::openPorts ();
}

bool PTrackMixerDevice::closePorts ()
{
	releaseWindowSets ();
	// Each call erases the first entry, which is what ends the loop.
	while (!shared->mixers.empty ())
		unwatchMixer (shared->mixers.front ());
	if (UController* controller = UController::instance ())
		controller->removeIdleClient (this);
	return PMixerDevice::closePorts ();
}

// Brings the sets into a form that does not depend on the old project's objects, then lets those
// objects go. endProjectSwitch is the counterpart.
void PTrackMixerDevice::beginProjectSwitch ()
{
	// Set first, so that a mixer change arriving during the switch cannot fill the list again.
	suspended = true;
	// The second condition handles the first set even when no windows are supported; the same loop
	// is used in the other project steps.
	for (int32 i = 0; i < getSupportedMixerWindowCount () || i == 0; i++)
		if (PTrackMixerAttributesSet* set = getWindowSet (i))
		{
			// This has to come before the channels are cleared below. The conversion finds its
			// channel keys through the device's channels and would lose their attributes with an
			// empty list.
			set->convertKeysToPaths ();
			set->setLoading (true);
		}
	shared->channels.clear ();
	postChange (kChanged);
}

void PTrackMixerDevice::endProjectSwitch ()
{
	if (!suspended)
		return;
	suspended = false;
	for (int32 i = 0; i < getSupportedMixerWindowCount () || i == 0; i++)
		if (PTrackMixerAttributesSet* set = getWindowSet (i))
		{
			// The mark goes before the change is announced, so that a window reading the set in
			// answer already gets its keys resolved.
			set->setLoading (false);
			set->postChange (kChanged);
		}
	rebuildChannels ();
}

// load and loadAttributes leave their sets marked as loading, and until the mark is cleared here
// or in endProjectSwitch the loaded attributes cannot be read. Unlike endProjectSwitch, this
// neither needs a switch to be under way nor rebuilds the channels.
void PTrackMixerDevice::afterProjectLoaded ()
{
	for (int32 i = 0; i < getSupportedMixerWindowCount () || i == 0; i++)
		if (PTrackMixerAttributesSet* set = getWindowSet (i))
		{
			set->setLoading (false);
			set->postChange (kChanged);
		}
}

// The type is both the window number and the index of its attributes set, so a type without a set
// gives null.
CmObject* PTrackMixerDevice::createView (int32 type)
{
	if (type < 0 || type > 3)
		return nullptr;
	PTrackMixerAttributesSet* set = getWindowSet (type);
	if (!set)
		return nullptr;
	auto* window = new PTrackMixerWindow (this, set, type);
	if (type > 0)
	{
		String title (getDisplayName ());
		// Numbers shown to the user start at 1: type 1 gives the character '2', and the title
		// becomes the display name followed by 2. Type 0 keeps the title and name its window came
		// with.
		char16 suffix[4] = {u' ', char16 (u'1' + type), 0, 0};
		title.append (suffix);
		window->setTitle (title.text16 ());
		const char16* names[] = {nullptr, u"PTrackMixerWindow2", u"PTrackMixerWindow3", u"PTrackMixerWindow4"};
		window->setName (names[type]);
	}
	return static_cast<UView*> (window);
}

UValue* PTrackMixerDevice::getParameterValue (int32 tag)
{
	switch (tag)
	{
		case kReadAllTag: return &readAllValue;
		case kWriteAllTag: return &writeAllValue;
		case kInitAllTag: return &initAllValue;
		// Answered here with null, so the base class is not asked about these two tags.
		case kWriteEnableTag:
		case kReadEnableTag: return nullptr;
		default: return PMixerDevice::getParameterValue (tag);
	}
}

// Own names come first, then the base class, then each mixer in watch order, so a name known here
// hides the same name in a mixer.
UValue* PTrackMixerDevice::getValueByPath (const char8* path)
{
	if (!path)
		return nullptr;
	if (std::strcmp (path, "readAll") == 0)
		return &readAllValue;
	if (std::strcmp (path, "writeAll") == 0)
		return &writeAllValue;
	if (std::strcmp (path, "initAll") == 0)
		return &initAllValue;
	if (std::strcmp (path, "meterSelect") == 0)
	{
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		return mixer ? mixer->getParameterValue (4101) : nullptr;
	}
	if (UValue* value = PMixerDevice::getValueByPath (path))
		return value;
	for (PMixerDevice* mixer : shared->mixers)
		if (UValue* value = mixer->getValueByPath (path))
			return value;
	return nullptr;
}

bool PTrackMixerDevice::queryFeature (const char8* name)
{
	if (PMixerDevice::queryFeature (name))
		return true;
	for (PMixerDevice* mixer : shared->mixers)
		if (mixer->queryFeature (name))
			return true;
	return false;
}

// Commands go to the mixer that owns the selected channel; without one nothing is sent. The paste
// state is read back afterwards because the command may have changed it, as a copy can.
void PTrackMixerDevice::forwardCommand (int32 tag, UValue* value)
{
	auto* channel = FCast<PMixerChannel> (static_cast<FObject*> (getChannel (selectedChannel->getValue ())));
	PDevice* mixer = channel ? channel->getDevice () : nullptr;
	if (!mixer)
		return;
	mixer->setParameterValueAndNotify (tag, value->getValue ());
	pasteCommand.setValue (mixer->getParameterIntValue (kPasteTag));
}

// Sorts notifications by message and sender, and the order of the tests counts: the automation
// message from any sender, then changes of watched mixers, then destruction, and last the changed
// values, which are told apart by tag.
void PTrackMixerDevice::updateFrom (CmObject* sender, int32 message)
{
	auto& mixers = shared->mixers;
	auto* senderMixer = FCast<PMixerDevice> (sender);
	const bool watched = senderMixer && std::find (mixers.begin (), mixers.end (), senderMixer) != mixers.end ();
	// Only marks the state as out of date. The next Idle message brings it up to date, so many
	// changes in a row cost one pass over the mixers.
	if (message == 1025)
	{
		automationDirty = true;
		return;
	}
	if (watched && message == kChanged)
	{
		rebuildChannels ();
		PMixerDevice::updateFrom (sender, message);
		return;
	}
	if (watched && (message == kSelectionChanged || message == kFaderRangeChanged))
	{
		notifyChanged (message);
		if (message == kSelectionChanged)
		{
			// Whether paste is possible depends on the mixer that owns the first selected channel;
			// without a selection it is switched off.
			PMixerChannel* first = getSelectedChannel (0);
			auto* owner = first ? FCast<PMixerDevice> (static_cast<FObject*> (first->getDevice ())) : nullptr;
			pasteCommand.setValue (owner ? owner->getParameterIntValue (kPasteTag) : 0);
		}
		return;
	}
	if (message == kDestroyed || message == 3)
	{
		if (watched)
			unwatchMixer (senderMixer);
		else
		{
			// A sender that is not a watched mixer may be a listed channel. It is found by
			// address, and a sender that is not listed removes nothing.
			auto& list = shared->channels;
			list.erase (std::remove_if (list.begin (), list.end (),
			                            [sender] (const IPtr<PMixerChannel>& channel) { return static_cast<CmObject*> (channel.get ()) == sender; }),
			            list.end ());
		}
		PMixerDevice::updateFrom (sender, message);
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (!value || message != kChanged)
	{
		PMixerDevice::updateFrom (sender, message);
		return;
	}
	const int32 tag = value->getTag ();
	// The device's own selected-channel value is excluded, since it is set below and would
	// otherwise lead back here.
	if (tag == kSelectedChannelTag && value != selectedChannel)
	{
		// The value is an index within its own mixer, so it is translated through the channel.
		// Mixer index 2 can be 1 in this list, for example, when an input channel before it was
		// left out.
		for (PMixerDevice* mixer : mixers)
			if (mixer->getSelectedChannelValue () == value)
			{
				PMixerChannel* channel = mixer->getChannel (value->getValue ());
				if (channel && channel->isSelected ())
				{
					selectedChannel->setValue (indexOfChannel (channel));
					pasteCommand.setValue (mixer->getParameterIntValue (kPasteTag));
				}
			}
		return;
	}
	const bool ours = value->getTargetObject () == static_cast<CmObject*> (this);
	switch (tag)
	{
		case kReadAllTag:
		case kWriteAllTag:
			// Applies to all watched mixers, whoever owns the value.
			for (PMixerDevice* mixer : mixers)
				tag == kReadAllTag ? mixer->setReadEnabled (value->getValue () > 0, false)
				                   : mixer->setWriteEnabled (value->getValue () > 0, false);
			return;
		case kCopyTag:
		case kInitTag:
			// Acts on the press only; the return of the value to 0 must not send the command a
			// second time.
			if (ours && value->getValue ())
				forwardCommand (tag, value);
			break;
		case kPasteTag:
			// Forwards each change of the value, 0 included, unlike copy and init.
			if (ours)
				forwardCommand (tag, value);
			break;
		case kInitAllTag:
			if (value->getValue ())
			{
				if (ours)
				{
					const int32 answer = runAlert (getTranslatedLiteral ("Do you want to reset all Channels or only selected Channels?"), 1,
					                               getTranslatedLiteral ("Reset All"), getTranslatedLiteral ("Reset Selected"),
					                               getTranslatedLiteral ("No"));
					// Resetting a channel is not defined for the mixers of
					// this program: the question is asked, nothing changes.
					(void)answer;
				}
				// Back to 0, so that the next press is a change again. If this brings a further
				// notification, the test for a non-zero value above ends it.
				value->setValue (0);
			}
			return;
		default: break;
	}
	PMixerDevice::updateFrom (sender, message);
}

// One mixer with reading or writing on is enough to show the button as on: with two mixers, off
// and on, the value ends at 1. Both values start from 0, so the state falls back once the last
// mixer is switched off.
void PTrackMixerDevice::updateAutomationState ()
{
	readAllValue.setValue (0);
	writeAllValue.setValue (0);
	for (PMixerDevice* mixer : shared->mixers)
	{
		if (!readAllValue.getValue () && mixer->isReadEnabled ())
			readAllValue.setValue (1);
		if (!writeAllValue.getValue () && mixer->isWriteEnabled ())
			writeAllValue.setValue (1);
	}
	automationDirty = false;
}

int32 PTrackMixerDevice::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Idle"))
	{
		if (automationDirty)
			updateAutomationState ();
		return PMixerDevice::handleMessage (message);
	}
	// Only an Interpret message with an action of category Mixer is handled below; other messages
	// go to the base class.
	GAction* action = message->hasId ("Interpret") ? FCast<GAction> (message->getCmObject ("Action")) : nullptr;
	if (!action || action->getCategory ().compare (ConstString ("Mixer")) != 0)
		return PMixerDevice::handleMessage (message);
	const ConstString& name = action->getName ();
	// Answered with 0 without asking a window or the base class.
	if (name.compare (ConstString ("Arm All Audio Tracks")) == 0 || name.compare (ConstString ("Disarm All Audio Tracks")) == 0)
		return 0;
	std::vector<PTrackMixerWindow*> views;
	PTrackMixerWindow::collectOpen (views);
	if (views.empty ())
		return 1;
	if (name.compare (ConstString ("Windows: Next Mixer")) == 0)
	{
		// Activates the last window of the collection. With a single window open, front and back
		// are the same and nothing happens.
		if (views.back () != views.front ())
			views.back ()->activateWindow ();
		return 1;
	}
	if (name.compare (ConstString ("Windows: Close All")) == 0)
	{
		// Closes a window only if the mixer view is its direct child, so a mixer placed deeper
		// inside another window stays open.
		for (PTrackMixerWindow* view : views)
			if (UWindow* window = view->getWindow (); window && view->getParent () == window)
				window->close ();
		return 1;
	}
	// The changed category keeps the action from going round in circles: if the window passes the
	// message back to this device, the comparison with Mixer fails and the base class gets it. The
	// category is restored before the message is used further.
	action->setCategory ("Mixer*");
	const int32 answer = views.front ()->handleMessage (message);
	action->setCategory ("Mixer");
	// The base class is asked only when the window did not answer 1. Its answer is not passed on:
	// the action counts as handled either way.
	if (answer != 1)
		PMixerDevice::handleMessage (message);
	return 1;
}

//------------------------------------------------------------------------
// Stored forms
//------------------------------------------------------------------------

bool PTrackMixerDevice::store (FArchive& archive)
{
	makeWindowSets ();
	PTrackMixerAttributesSet* first = getWindowSet (0);
	if (!first->store (archive))
		return false;
	// The supported count, not the sets kept: without supported windows
	// the one set is followed by -1.
	const int32 count = getSupportedMixerWindowCount ();
	// The number of sets that follow the first: 3 for four windows and 0 for one. Both 0 and -1
	// make the loop in load run not at all.
	archive.getStream ()->writeInt32 (count - 1);
	for (int32 i = 1; i < count; i++)
		if (!getWindowSet (i)->store (archive))
			return false;
	if (!shared->presets->store (archive))
		return false;
	return archive.checkStatus () == FArchive::kOk;
}

bool PTrackMixerDevice::load (FArchive& archive)
{
	makeWindowSets ();
	// A fresh list, so that presets from an earlier load do not mix with the ones read now.
	shared->presets->release ();
	shared->presets = new FPresetList (u"Mixer");
	PTrackMixerAttributesSet* first = getWindowSet (0);
	if (!first->load (archive))
		return false;
	// The paths just read stay unresolved until the project's devices exist; resolving them now
	// would drop each entry whose device is not there yet.
	first->setLoading (true);
	FStream* stream = archive.getStream ();
	int32 more = 0;
	if (!stream->readInt32 (more))
		return false;
	// The stored count is the writer's; the sets the stream really holds
	// end the reading: a count past the end, or a set that fails.
	const int32 supported = std::max (getSupportedMixerWindowCount (), 1);
	for (int32 i = 1; i <= more; i++)
	{
		// A set takes at least its version and its end tag, four bytes each. With fewer than 8
		// bytes left there cannot be another one.
		if (const int64 left = bytesLeft (*stream); left >= 0 && left < 8)
			return false;
		PTrackMixerAttributesSet* set = i < supported ? getWindowSet (i) : nullptr;
		// Sets beyond the supported windows are read into a spare and thrown away, because the
		// presets follow them in the stream. With four stored sets and two windows, the third and
		// fourth go this way.
		auto spare = IPtr<PTrackMixerAttributesSet>::adopt (set ? nullptr : new PTrackMixerAttributesSet);
		PTrackMixerAttributesSet* target = set ? set : spare.get ();
		if (!target->load (archive) || archive.checkStatus () != FArchive::kOk)
			return false;
		target->setLoading (true);
	}
	if (!shared->presets->load (archive))
		return false;
	return archive.checkStatus () == FArchive::kOk;
}

bool PTrackMixerDevice::storeAttributes (FAttributes& attributes)
{
	makeWindowSets ();
	for (int32 i = 0; i < getSupportedMixerWindowCount () || i == 0; i++)
		if (PTrackMixerAttributesSet* set = getWindowSet (i))
		{
			auto* state = new FAttributes;
			set->storeAttributes (*state);
			attributes.addSubAttributes ("ChannelAttributes", state);
		}
	if (shared->presets->countPresets (true) > 0)
	{
		auto* presets = new FAttributes;
		// On success the parent takes the object over; otherwise it is released here.
		if (shared->presets->storeAttributes (*presets))
			attributes.setObject ("Presets", presets, true);
		else
			presets->release ();
	}
	return true;
}

bool PTrackMixerDevice::loadAttributes (FAttributes& attributes)
{
	makeWindowSets ();
	shared->presets->release ();
	shared->presets = new FPresetList (u"Mixer");
	attributes.resetList ("ChannelAttributes");
	const int32 count = attributes.countList ("ChannelAttributes");
	// Surplus states can simply be left unread: the presets have a name of their own and do not
	// depend on a position, as they do in the archive form.
	for (int32 i = 0; i < count && i < countWindowSets (); i++)
	{
		auto state = IPtr<FAttributes>::adopt (attributes.nextSubAttributes ("ChannelAttributes"));
		if (!state)
			break;
		getWindowSet (i)->loadAttributes (*state);
		getWindowSet (i)->setLoading (true);
	}
	if (FAttributes* presets = attributes.getSubAttributes ("Presets"))
		shared->presets->loadAttributes (*presets);
	return true;
}

FAttributes* PTrackMixerDevice::createPresetAttributes (CmObject* object)
{
	if (!object)
		return nullptr;
	// Tells the object's dependents before anything is stored, so that what they write into it on
	// this message becomes part of the preset. The attributes returned belong to the caller.
	object->notifyChanged (PTrackMixerAttributesSet::kStoreLayout);
	auto* attributes = new FAttributes;
	if (!object->storeAttributes (*attributes))
	{
		attributes->release ();
		return nullptr;
	}
	return attributes;
}

bool PTrackMixerDevice::restorePreset (CmObject* object, CmObject* data)
{
	auto* attributes = FCast<FAttributes> (data);
	if (!object || !attributes)
		return false;
	// Reading moves the list cursors, so without this a preset restored a second time would not
	// start at its first item.
	attributes->resetCursors ();
	if (!object->loadAttributes (*attributes))
		return false;
	object->postChange (kChanged);
	return true;
}

//------------------------------------------------------------------------
// Start-up
//------------------------------------------------------------------------

namespace {

// The type is the window number counted from 0. A device of another class gives null.
CmObject* makeMixerPanel (PDevice* device, int32 type)
{
	auto* mixer = FCast<PTrackMixerDevice> (static_cast<CmObject*> (device));
	return mixer ? mixer->createView (type) : nullptr;
}

} // namespace

// Answers true on each path, also without a studio or when the studio refuses the device; only the
// refused device is released here.
ONE_TIME_STARTUP (createTrackMixerDevice, "PTrackMixerDevice", 50)
{
	PStudio* studio = PStudio::current ();
	if (!studio)
		return true;
	auto* device = new PTrackMixerDevice;
	if (!studio->addDevice (device, 0x302))
	{
		device->release ();
		return true;
	}
	// There are names and makers for four panels, so a larger supported count is cut to 4. With a
	// count of 0 the device exists without a panel.
	const int32 panels = std::min (PTrackMixerDevice::getSupportedMixerWindowCount (), 4);
	const char8* names[] = {"Mixer", "Mixer 2", "Mixer 3", "Mixer 4"};
	// Each window number has its own maker, because the call brings only the device and a text and
	// cannot say which panel is meant.
	PFunctionDevicePanelCreator::Function makers[] = {
	    [] (PDevice* d, const char16*) { return makeMixerPanel (d, 0); },
	    [] (PDevice* d, const char16*) { return makeMixerPanel (d, 1); },
	    [] (PDevice* d, const char16*) { return makeMixerPanel (d, 2); },
	    [] (PDevice* d, const char16*) { return makeMixerPanel (d, 3); },
	};
	for (int32 i = 0; i < panels; i++)
		studio->registerDevicePanelFunction (names[i], getTranslatedLiteral (names[i]), device, makers[i]);
	PTrackMixerDevice::registerTrackMixerPreferences ();
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kDefaultsGroup, 0, true))
	{
		int32 mode = 0;
		// An empty group gets the mode in force written into it. Otherwise the stored mode is
		// taken over, and if the key is not found the process-wide mode stays as it is.
		if (group->countValues () == 0)
			group->setInt (kCommandModeKey, gCommandTargetMode);
		else if (group->getInt (kCommandModeKey, mode))
			gCommandTargetMode = mode;
	}
	return true;
}
