/*
 * Holds a mixer channel's choice of the bus it reads from or feeds, as a bus ID, and offers the
 * possible buses in menus. Changes made through setValue or resetToDefault end in takeBus, which
 * replaces a bus that would close a signal loop with kDisabled; loading writes the ID directly.
 * Menus are built afresh from the bus collection, with loop-closing buses disabled.
 * KPXBusFilteredValue shows the buses of one kind and KPXBusProxyValue maps the choices to an
 * index. Both write through to a parent KPXBusValue and register as its dependents, so that they
 * hear when it changes or is destroyed.
 */
#include "mixer/kpxbusvalue.h"

#include "objects/cmstring.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/preferences/gpreference.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "devices/ports/pautomation.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "ui/menus/umenu.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

DEFINE_UVALUE_CLASS (KPXBusValue, &UMenuValue::metaClass, 1);
DEFINE_UVALUE_CLASS (KPXBusFilteredValue, &UMenuValue::metaClass, 1);
DEFINE_UVALUE_CLASS (KPXBusProxyValue, &UIntValue::metaClass, 1);

namespace {

/** Kind masks: bit k for bus kind k. */
constexpr int32 kRecorderMask = 1 << KpxBusType::kRecorderUnit;
constexpr int32 kGroupMask = 1 << KpxBusType::kGroup;
constexpr int32 kEffectMask = 1 << KpxBusType::kEffectReturn;
constexpr int32 kOutputMask = 1 << KpxBusType::kOutput;
constexpr int32 kSideChainMask = 1 << KpxBusType::kSideChain;
constexpr int32 kBusRecorderMask = 1 << KpxBusType::kBusRecorder;
/** Entries a paged list shows before it pages. */
constexpr int32 kPageSize = 32;

// Speaker count of the bus's first output. A bus without an output arrangement counts as 0
// channels, so it passes neither the stereo tests nor the group test below.
int32 channelsOf (const KpxOpBus* bus)
{
	const ASpeakerArrangement* shape = bus->getOutputConnection (0);
	return shape ? shape->countSpeakers () : 0;
}

// Only single-kind masks have a label; a combined mask gives nullptr, and distributeEntries then
// titles its pages without a name.
const char8* labelOf (int32 mask)
{
	switch (mask)
	{
		case kGroupMask: return "Groups";
		case kEffectMask: return "FX";
		case kOutputMask: return "Outputs";
		case kSideChainMask: return "Side-chains";
		default: return nullptr;
	}
}

// Decides what the "from x to y" page titles count: separators and the title-less submenus of
// child buses take up room in a list but get no number.
bool isRealEntry (UMenuItem* entry)
{
	const String& title = entry->getTitle ();
	return !title.isEmpty () && title.compare (ConstString (" ")) != 0 && !entry->isSeparator ();
}

/** A title-less entry (the submenu of a bus's children) belongs to the entry before it. */
bool isAttached (UMenuItem* entry)
{
	const String& title = entry->getTitle ();
	return title.isEmpty () || title.compare (ConstString (" ")) == 0;
}

UCommandMenuItem* newSeparator ()
{
	return new UCommandMenuItem (UMenu::kSeparatorTitle, 0, nullptr, 0);
}

// The preference object keeps a pointer to this flag, so it has to live as long as the program. It
// is read when a send takes its default, so switching it leaves existing sends as they are.
std::atomic<bool> autoConnected {true};

/** The name of what owns a bus: the parent bus of a child bus, the mixer
 * channel reading it; false for a recorder's bus and for none. */
bool ownerNameOf (KpxOpBus* bus, String& name)
{
	KpxProcessNode* parent = bus->getParent ();
	if (auto* parentBus = FCast<KpxOpBus> (parent))
	{
		name.assign (parentBus->getName ());
		return true;
	}
	auto* channel = FCast<KpxProcessChannel> (parent);
	if (KPXChannel* owner = KPXChannel::ownerOf (channel))
	{
		name.assign (owner->getDisplayName ());
		return true;
	}
	return false;
}

} // namespace

//------------------------------------------------------------------------
// The preference
//------------------------------------------------------------------------

std::atomic<bool>& KPXBusValue::autoConnectedSend ()
{
	return autoConnected;
}

bool KPXBusValue::registerPreference ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return false;
	auto* preference =
	    new GPrefBoolValue (getTranslatedLiteral ("Connect Sends automatically for each newly created Channel"), &autoConnected);
	preference->setKey ("KPX", "autoConnectedSend");
	manager->addPreference (preference, {String ("KPX")});
	// Gives up the reference held since creation; the pointer must not be used after this.
	preference->release ();
	return true;
}

ONE_TIME_STARTUP (registerBusValueHook, "KPXBusValue", 50)
{
	KPXBusValue::registerPreference ();
	return true;
}

//------------------------------------------------------------------------
// KPXBusValue
//------------------------------------------------------------------------

KPXBusValue::KPXBusValue () : UMenuValue (nullptr, kTagMode)
{
	setValue (kNoBus);
}

// The filtered values are made anew for the same types instead of being shared, because each one
// is tied to a single parent and must write to the copy, not to the original.
KPXBusValue::KPXBusValue (const KPXBusValue& other)
: UMenuValue (other), channel (other.channel), busCollection (other.busCollection), code (other.code),
  sendIndex (other.sendIndex)
{
	// The menu is rebuilt before every popup: the copy builds its own.
	setMenu (nullptr);
	for (KPXBusFilteredValue* sub : other.subValues)
		filteredValue (sub->getFilterType ());
}

KPXBusValue::~KPXBusValue ()
{
	// Released while this object is still a complete value: a filtered value that dies here calls
	// removeDependent on it from its own destructor.
	for (KPXBusFilteredValue* sub : subValues)
		sub->release ();
}

// The code and the channel must be set before the reset, which picks the default by them. For a
// send the reset also reads sendIndex, which is not set here.
void KPXBusValue::init (int32 newCode, KPXChannel* owner)
{
	code = newCode;
	channel = owner;
	resetToDefault ();
}

KPXBusCollection* KPXBusValue::getBusCollection () const
{
	// A collection set on the value itself goes before the mixer's. Without both the result is
	// null, and callers then treat every ID as not found.
	if (busCollection)
		return busCollection;
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	return mixer ? &mixer->getBusCollection () : nullptr;
}

// Null for the two special IDs and also for an ID that no bus in the collection carries, which the
// value may well hold, since setValue stores unknown IDs unchanged.
KpxOpBus* KPXBusValue::getBus () const
{
	if (value == kNoBus || value == kDisabled)
		return nullptr;
	KPXBusCollection* collection = getBusCollection ();
	return collection ? collection->findBus (value) : nullptr;
}

/** Collects what the channel's process channel depends on while a menu is
 * built, and forgets it afterwards (the graph may change between menus). */
struct KPXBusValue::UpstreamScope
{
	KPXBusValue& value;
	const bool outer;
	// The first scope opened on a value fills the cache and the same one clears it; a scope opened
	// while the cache is already known does neither.
	explicit UpstreamScope (KPXBusValue& value) : value (value), outer (!value.upstreamKnown)
	{
		KpxProcessChannel* own = value.channel ? value.channel->getProcessChannel () : nullptr;
		// A track input is tested in the opposite direction, from the bus towards the channel, so
		// the channel's own upstream set would be of no use to it.
		if (!outer || !own || value.code == kTrackInput)
			return;
		// The same walk as KpxProcessUnit::dependsOn, over the whole closure;
		// every unit is walked once, so a cycle ends too.
		std::vector<const KpxProcessUnit*>& seen = value.upstream;
		std::unordered_set<const KpxProcessUnit*> known {own};
		// The channel's own unit is the first member, so a bus that is processed by this very
		// channel is found as a loop too.
		seen.assign (1, own);
		// Goes by index because push_back inside the loop may move the vector's storage. The
		// vector is both the queue still to be walked and the result.
		for (size_t next = 0; next < seen.size (); next++)
		{
			const KpxProcessUnit* unit = seen[next];
			const int32 count = unit->getInputUnitCount ();
			for (int32 i = 0; i < count; i++)
				if (const KpxProcessUnit* input = unit->getInputUnit (i); input && known.insert (input).second)
					seen.push_back (input);
		}
		// closesLoop looks units up with a binary search, which needs this order.
		std::sort (seen.begin (), seen.end ());
		value.upstreamKnown = true;
	}
	~UpstreamScope ()
	{
		if (outer)
		{
			value.upstreamKnown = false;
			value.upstream.clear ();
		}
	}
};

// Tells whether connecting the bus would make the channel depend on itself. For an output or send
// the signal runs from channel to bus, so the loop exists if the channel already depends on the
// bus's unit; for a track input it runs the other way and the test is reversed. Without a process
// channel or a process unit there is nothing to close and the answer is false.
bool KPXBusValue::closesLoop (KpxOpBus* bus) const
{
	KpxProcessChannel* own = channel ? channel->getProcessChannel () : nullptr;
	KpxProcessUnit* unit = bus ? bus->findProcessUnit () : nullptr;
	if (!own || !unit)
		return false;
	if (code == kTrackInput)
		return unit->dependsOn (own);
	// Inside buildMenu the set collected by UpstreamScope answers; the direct walk below serves
	// single changes and the filtered lists that call the collect methods themselves.
	if (upstreamKnown)
		return std::binary_search (upstream.begin (), upstream.end (), static_cast<const KpxProcessUnit*> (unit));
	return own->dependsOn (unit);
}

// An ID without a matching bus is passed on with a null bus: it is stored as it is, and no loop
// test takes place.
void KPXBusValue::setValue (int32 id)
{
	KPXBusCollection* collection = id != kNoBus ? getBusCollection () : nullptr;
	takeBus (id, collection ? collection->findBus (id) : nullptr);
}

// The one place where a chosen bus is checked and stored. The caller passes the ID and its bus
// together, so that a bus already at hand need not be searched for. targetTold reports back to
// setValueAndNotify that the target has been dealt with.
void KPXBusValue::takeBus (int32 id, KpxOpBus* bus)
{
	bool replaced = false;
	if (bus && closesLoop (bus))
	{
		// During a held edit time (a gesture recording automation) a loop
		// is refused by changing nothing at all.
		if (isEditTimeHeld ())
		{
			// Marked as told although nothing was sent, so that setValueAndNotify does not
			// announce a change that was refused.
			targetTold = true;
			return;
		}
		id = kDisabled;
		replaced = true;
	}
	// Compared after the replacement: a second looping bus chosen while the value is already
	// kDisabled ends here without a message to dependents.
	if (id == value)
		return;
	value = id;
	notifyChanged (UValueFlags::kValueChanged);
	// The stored ID differs from the requested one, so the target is told even when the caller
	// used plain setValue.
	if (replaced)
	{
		targetTold = true;
		notifyTarget ();
	}
}

// Notifies the target at most once. If takeBus replaced the bus by kDisabled it has already
// notified, and if it refused the change the target hears nothing; in other cases the message goes
// out here, even when the ID stayed the same.
void KPXBusValue::setValueAndNotify (int32 id)
{
	targetTold = false;
	setValue (id);
	if (!targetTold)
		notifyTarget ();
	targetTold = false;
}

// Picks the default by the value's code and sends it through takeBus, so a default that would
// close a loop ends as kDisabled as well. When no bus is found the value becomes kNoBus.
bool KPXBusValue::resetToDefault ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	KPXBusCollection* collection = getBusCollection ();
	KpxOpBus* bus = nullptr;
	switch (code)
	{
		case kTrackOutput:
		case kSynthOutput:
		case kGroupOutput6:
		case kGroupOutput:
		case kEffectOutput: bus = mixer ? mixer->getDefaultOutputBus () : nullptr; break;
		case kSendTarget:
		{
			// Effect and output channels never get an automatic send. For other channels send n
			// goes to effect return n, counted from 0: sendIndex 2 takes the third one, and with
			// only two returns the send stays at kNoBus.
			const int32 kind = channel ? channel->getKind () : -1;
			if (autoConnected.load () && kind != KPXChannel::kEffectChannel && kind != KPXChannel::kOutputChannel &&
			    collection)
				bus = collection->getBusOfKindAt (kEffectMask, sendIndex);
			break;
		}
		case kTrackInput:
		{
			bus = mixer ? mixer->getDefaultInputBus () : nullptr;
			ASpeakerArrangement input;
			if (channel)
				channel->getInputArrangement (input);
			// A mono channel takes the first child of the default input instead of the whole bus,
			// but only when the bus has at least two children.
			if (bus && input.countSpeakers () == 1 && bus->getChildBusCount () > 1)
				bus = bus->getChildBus (0);
			break;
		}
		default: break;
	}
	// The bus is known: no search of the collection for its ID (a walk of
	// every bus for every value of every new channel).
	takeBus (bus ? bus->getBusId () : kNoBus, bus);
	return true;
}

// Writes the bus name, and for a child bus the parent after it: child "L" of "Main" reads "L -
// Main". kDisabled and IDs without a bus both read "No Bus", because getBus returns null for them.
void KPXBusValue::toString (String& text)
{
	// A formatter that declines (any answer but 0) leaves the bus name.
	if (formatter)
	{
		auto result = adoptPtr (new CmString);
		if (formatter->format (static_cast<IValue2*> (this), static_cast<IStringResult*> (result.get ())) == kResultOk)
		{
			text.assign (*result);
			return;
		}
	}
	if (KpxOpBus* bus = KPXMixerDevice::getInstance () ? getBus () : nullptr)
	{
		text.assign (bus->getName ());
		if (auto* parentBus = FCast<KpxOpBus> (bus->getParent ()))
		{
			text.append (" - ");
			text.append (parentBus->getName ());
		}
		return;
	}
	text.assign (getTranslatedLiteral ("No Bus"));
}

// Emptied first because buildMenu only appends. The range is updated last, when the new entries
// are in place.
void KPXBusValue::beforePopup ()
{
	menu->removeAll ();
	buildMenu (menu, -1, true);
	updateRange ();
}

// Builds the whole menu just for this question, so the answer follows the same listing and loop
// rules as the popup. An ID that the menu does not offer counts as not enabled.
bool KPXBusValue::isEnabledChoice (int32 id)
{
	auto choices = adoptPtr (new UMenu);
	buildMenu (choices.get (), -1, true);
	UMenuItem* item = choices->findItemByTag (id);
	return item && item->isEnabled ();
}

// Returns the one filtered value of this type, making it on first use. The list keeps the
// reference that the destructor releases.
KPXBusFilteredValue* KPXBusValue::filteredValue (int32 type)
{
	for (KPXBusFilteredValue* sub : subValues)
		if (sub->getFilterType () == type)
			return sub;
	auto* made = new KPXBusFilteredValue (this, type);
	subValues.push_back (made);
	return made;
}

// The input keys map to filter types 0 to 3 and the output keys to 4 to 7, which
// KPXBusFilteredValue::beforePopup switches on: "outputFxBus" stands at place 2 and becomes type
// 6. The order of both key tables is therefore fixed.
UValue* KPXBusValue::findSubValue (const char8* key)
{
	if (!key)
		return nullptr;
	if (code == kTrackInput)
	{
		// A new proxy is made on each call and is not entered in subValues, unlike the filtered
		// values, which are kept and handed out again.
		if (std::strcmp (key, "inputBusFlat") == 0)
			return new KPXBusProxyValue (this);
		const char8* keys[] = {"inputMixBus", "inputGroupBus", "inputFxBus", "inputOutputBus"};
		for (int32 type = 0; type < 4; type++)
			if (std::strcmp (key, keys[type]) == 0)
				return filteredValue (type);
		return nullptr;
	}
	const char8* keys[] = {"outputMixBus", "outputGroupBus", "outputFxBus", "outputSideChainBus"};
	for (int32 type = 0; type < 4; type++)
		if (std::strcmp (key, keys[type]) == 0)
			return filteredValue (type + 4);
	return nullptr;
}

bool KPXBusValue::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 id = 0;
	if (!stream || !stream->readInt32 (id))
		return false;
	// Written directly, without a loop test and without telling dependents, whatever the ID names
	// in the current collection.
	value = id;
	return archive.checkStatus () == 0;
}

bool KPXBusValue::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	return stream && stream->writeInt32 (value) && archive.checkStatus () == 0;
}

bool KPXBusValue::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Value", value);
	return true;
}

bool KPXBusValue::loadAttributes (FAttributes& attributes)
{
	int32 id = 0;
	// A missing attribute keeps the present bus and still counts as success.
	if (attributes.getInt32 ("Value", id))
		value = id;
	return true;
}

//------------------------------------------------------------------------
// Menus
//------------------------------------------------------------------------

UMenuItem* KPXBusValue::makeEntry (KpxOpBus* bus, bool enabled) const
{
	String title (bus->getName ());
	auto* entry = new UCommandMenuItem (title.text16 (), bus->getBusId (), nullptr, 0);
	entry->setChecked (bus->getBusId () == value);
	entry->setEnabled (enabled);
	return entry;
}

void KPXBusValue::appendNoBus (UMenu* into)
{
	KPXBusCollection* collection = getBusCollection ();
	UCommandMenuItem* entry = into->appendItem (getTranslatedLiteral ("No Bus"), kNoBus, nullptr);
	// Also checked when the stored ID matches no bus, as with kDisabled or a bus that is gone, in
	// line with the text that toString shows.
	entry->setChecked (value == kNoBus || !collection || !collection->findBus (value));
}

// Appends the choices for the value's code. filterKind -1 takes all kinds, any other value a
// single one. With paged set, kinds go into submenus and long lists are split; without it
// everything stands in one flat list. The lambdas share "pending", the last separator with nothing
// after it yet, so that the menu does not end in a separator.
void KPXBusValue::buildMenu (UMenu* into, int32 filterKind, bool paged)
{
	UpstreamScope loopTest (*this);
	const bool all = filterKind == -1;
	auto wants = [all, filterKind] (int32 kind) { return all || filterKind == kind; };
	// The separator that goes again at the end when nothing followed it.
	UMenuItem* pending = nullptr;
	auto separate = [&pending, into] () { pending = into->appendItem (newSeparator ()); };
	auto dropPending = [&pending, into] () {
		if (pending)
			into->removeItem (pending);
		pending = nullptr;
	};
	auto flat = [&] (int32 mask) {
		// The separator is added only after a list that has entries; an empty list leaves the
		// earlier pending one in place, so two never follow each other.
		if (appendBusList (into, mask, paged) > 0)
			separate ();
	};
	// Adds the kind as a labelled submenu when paged, otherwise inline. Once something has been
	// added, the pending separator has a follower and must stay, so the pointer is cleared.
	auto section = [&] (int32 mask) {
		if (paged)
		{
			auto* submenu = new UMenu (getTranslatedLiteral (labelOf (mask)));
			if (appendBusList (submenu, mask, true) > 0)
			{
				appendSubmenu (into, submenu);
				pending = nullptr;
			}
			else
				submenu->release ();
		}
		else if (appendBusList (into, mask, false) > 0)
			pending = nullptr;
	};
	auto sideChains = [&] () {
		if (!wants (KpxBusType::kSideChain))
		{
			dropPending ();
			return;
		}
		// Whether the section added anything is read from the item count; if it did not, the
		// separator before it would be the last item and is removed.
		const int32 before = into->countItems ();
		section (kSideChainMask);
		if (into->countItems () == before)
			dropPending ();
	};
	const int32 kind = channel ? channel->getKind () : -1;
	switch (code)
	{
		case kSendTarget:
			appendNoBus (into);
			separate ();
			// Effect and output channels may send only to outputs and side-chains, so effect
			// returns and groups are left out for them.
			if (kind != KPXChannel::kEffectChannel && kind != KPXChannel::kOutputChannel)
			{
				if (wants (KpxBusType::kEffectReturn))
					flat (kEffectMask);
				if (wants (KpxBusType::kGroup))
					section (kGroupMask);
				if (wants (KpxBusType::kOutput))
					section (kOutputMask);
			}
			else if (wants (KpxBusType::kOutput))
				flat (kOutputMask);
			sideChains ();
			break;
		case kTrackOutput:
		case kSynthOutput:
		case kGroupOutput6:
		case kGroupOutput:
			appendNoBus (into);
			separate ();
			if (wants (KpxBusType::kOutput))
				flat (kOutputMask);
			if (wants (KpxBusType::kGroup))
				section (kGroupMask);
			sideChains ();
			break;
		case kEffectOutput:
			if (wants (KpxBusType::kOutput))
				flat (kOutputMask);
			dropPending ();
			break;
		case kTrackInput: appendInputMenu (into, paged); break;
		default: break;
	}
}

// Lists the buses of the masked kinds and returns the number of entries made, 0 when there are
// none. The channel's own input bus is left out. A bus with two or more channels and children is a
// group: it stands between separators, its children follow inline or in a submenu titled " ".
int32 KPXBusValue::appendBusList (UMenu* into, int32 kindMask, bool paged)
{
	KPXBusCollection* collection = getBusCollection ();
	if (!collection)
		return 0;
	KpxOpBus* own = channel ? channel->getInputBus () : nullptr;
	std::vector<KpxOpBus*> set;
	const int32 count = collection->countBuses (kindMask);
	for (int32 n = 0; n < count; n++)
		if (KpxOpBus* bus = collection->getBusOfKindAt (kindMask, n); bus && bus != own)
			set.push_back (bus);
	auto isGroup = [] (KpxOpBus* bus) { return channelsOf (bus) >= 2 && bus->getChildBusCount () > 0; };

	// Children stand inline while a paged list stays within one page.
	bool inlineChildren = false;
	if (paged && !set.empty ())
	{
		int32 estimate = static_cast<int32> (set.size ());
		bool previousListed = false;
		for (size_t i = 0; i < set.size (); i++)
		{
			const bool group = isGroup (set[i]);
			// Counts the lines a group adds: its children, a separator after it unless it is last,
			// and one before it unless the previous group already ended with one. Two groups with
			// two children each give 2 + (2 + 1) + 2 = 7, well within a page of 32. The drawing
			// loop below places separators by the same rule.
			if (group)
				estimate += set[i]->getChildBusCount () + (i + 1 < set.size () ? 1 : 0) + (i > 0 && !previousListed ? 1 : 0);
			previousListed = group;
		}
		inlineChildren = estimate <= kPageSize;
	}

	std::vector<KpxOpBus*> listed;
	for (KpxOpBus* bus : set)
		if ((bus->getBusFlags () & 1) != 0 || bus->getBusId () == value)
			listed.push_back (bus);
	std::vector<UMenuItem*> entries;
	bool endedWithSeparator = false;
	for (size_t i = 0; i < listed.size (); i++)
	{
		KpxOpBus* bus = listed[i];
		const bool enabled = (bus->getBusFlags () & 1) != 0 && !closesLoop (bus);
		if (!isGroup (bus))
		{
			entries.push_back (makeEntry (bus, enabled));
			endedWithSeparator = false;
			continue;
		}
		if (i > 0 && !endedWithSeparator)
			entries.push_back (newSeparator ());
		entries.push_back (makeEntry (bus, enabled));
		UMenu* children = inlineChildren ? nullptr : new UMenu (u" ");
		for (int32 c = 0; c < bus->getChildBusCount (); c++)
		{
			// Children take over the state of their parent, so the loop test runs once per group.
			UMenuItem* child = makeEntry (bus->getChildBus (c), enabled);
			if (children)
				children->appendItem (child);
			else
			{
				// The indent is the only sign that an inline child belongs to the bus above it.
				String title ("     ");
				title.append (child->getTitle ());
				child->setTitle (title.text16 ());
				entries.push_back (child);
			}
		}
		if (children)
			entries.push_back (children);
		endedWithSeparator = i + 1 < listed.size ();
		if (endedWithSeparator)
			entries.push_back (newSeparator ());
	}
	return distributeEntries (into, entries, labelOf (kindMask), paged);
}

// Moves the entries into the menu and empties the vector; the menus take them over and discarded
// separators are released here. When paged, 32 entries stay in the menu and the rest go into pages
// of 32: 70 plain entries give 32 direct ones, then pages "from 33 to 64" and "from 65 to 70".
// Returns the number of entries received, separators included, which callers compare with 0.
int32 KPXBusValue::distributeEntries (UMenu* into, std::vector<UMenuItem*>& entries, const char8* label, bool paged)
{
	const size_t n = entries.size ();
	if (n == 0)
		return 0;
	size_t next = 0;
	int32 real = 0;
	auto place = [&real] (UMenu* menu, UMenuItem* entry) {
		if (isRealEntry (entry))
			real++;
		menu->appendItem (entry);
	};
	// The entry at the boundary keeps the entries that belong to it.
	auto boundary = [&] (UMenu* menu, bool discard) {
		UMenuItem* entry = entries[next++];
		if (entry->isSeparator ())
		{
			if (discard)
				entry->release ();
			else
				place (menu, entry);
			return;
		}
		// After the entry itself come its title-less submenu and one separator, if present. So a
		// page may run a little over 32, but a bus is not parted from its children. A separator at
		// the end of a page is discarded, while in the main menu it is kept.
		place (menu, entry);
		if (next < n && isAttached (entries[next]))
			place (menu, entries[next++]);
		if (next < n && entries[next]->isSeparator ())
		{
			UMenuItem* separator = entries[next++];
			if (discard)
				separator->release ();
			else
				place (menu, separator);
		}
	};
	if (!paged)
	{
		while (next + 1 < n)
			place (into, entries[next++]);
		if (next < n)
			boundary (into, true);
		entries.clear ();
		return static_cast<int32> (n);
	}
	// Stops one short of the page size because boundary places the last entry of the page together
	// with what belongs to it.
	for (int32 k = 0; k < kPageSize - 1 && next < n; k++)
		place (into, entries[next++]);
	if (next < n)
		boundary (into, false);
	while (next < n)
	{
		const size_t end = std::min (next + kPageSize, n);
		// A single entry left over goes directly into the menu, since a page of one would only add
		// a step: with 33 plain entries no page is made.
		if (end - next == 1)
		{
			place (into, entries[next++]);
			continue;
		}
		auto* page = new UMenu;
		// Taken before the page is filled, as place raises "real" with each real entry; afterwards
		// "real" is the number of the last one.
		const int32 first = real + 1;
		while (next + 1 < end)
			place (page, entries[next++]);
		boundary (page, true);
		String title;
		if (label)
			title.formatWide (getTranslatedLiteral ("%s from %d to %d"), getTranslatedLiteral (label), first, real);
		else
			title.formatWide (getTranslatedLiteral ("From %d to %d"), first, real);
		page->setTitle (title.text16 ());
		into->appendItem (page);
	}
	entries.clear ();
	return static_cast<int32> (n);
}

// A submenu with a single item is replaced by that item, with the label in front: "Groups" holding
// only "Drums" becomes "Groups - Drums". The item is taken out before the submenu is released, so
// that it outlives it.
void KPXBusValue::appendSubmenu (UMenu* into, UMenu* submenu)
{
	if (submenu->countItems () != 1)
	{
		into->appendItem (submenu);
		return;
	}
	UMenuItem* only = submenu->takeItem (0);
	String title (submenu->getTitle ());
	title.append (" - ");
	title.append (only->getTitle ());
	only->setTitle (title.text16 ());
	submenu->release ();
	into->appendItem (only);
}

int32 KPXBusValue::getTrackChannelCount () const
{
	return channel ? channel->getTrackChannelCount () : 0;
}

// Offers input buses first, then the signals of group, effect and output channels. Without track
// channels nothing is appended, not even "No Bus".
int32 KPXBusValue::appendInputMenu (UMenu* into, bool paged)
{
	const int32 trackChannels = getTrackChannelCount ();
	if (trackChannels <= 0)
		return 0;
	appendNoBus (into);
	UMenuItem* pending = into->appendItem (newSeparator ());
	int32 added = collectInputBuses (into, trackChannels, paged);
	if (added > 0 && paged)
		pending = into->appendItem (newSeparator ());
	bool lastAdded = added > 0;
	const struct
	{
		int32 kind;
		const char8* label;
	} taps[] = {{KPXChannel::kGroupChannel, "Groups"}, {KPXChannel::kEffectChannel, "FX"}, {KPXChannel::kOutputChannel, "Outputs"}};
	for (const auto& tap : taps)
	{
		int32 found = 0;
		if (paged)
		{
			auto* submenu = new UMenu (getTranslatedLiteral (tap.label));
			found = collectChannelTaps (submenu, tap.kind, trackChannels, tap.label, true);
			if (found > 0)
				appendSubmenu (into, submenu);
			else
				submenu->release ();
		}
		else
			found = collectChannelTaps (into, tap.kind, trackChannels, tap.label, false);
		if (found > 0)
			pending = nullptr;
		added += found;
		lastAdded = found > 0;
	}
	if (!lastAdded && pending)
		into->removeItem (pending);
	return added;
}

// Offers recorder buses that suit the track's width. A bus with the same channel count is listed
// whole, as is a mono bus for a stereo track and every bus for a preview channel. Otherwise its
// children of the right width are looked for: a stereo bus with two mono children gives a mono
// track a submenu with both. A bus with no fitting child is left out.
int32 KPXBusValue::collectInputBuses (UMenu* into, int32 trackChannels, bool paged)
{
	KPXBusCollection* collection = getBusCollection ();
	if (!collection)
		return 0;
	std::vector<UMenuItem*> entries;
	const int32 count = collection->countBuses (kRecorderMask);
	for (int32 n = 0; n < count; n++)
	{
		KpxOpBus* bus = collection->getBusOfKindAt (kRecorderMask, n);
		if (!bus)
			continue;
		const bool enabled = !closesLoop (bus);
		const int32 channels = channelsOf (bus);
		if ((channel && channel->isPreviewChannel ()) || channels == trackChannels ||
		    (channels == 1 && trackChannels == 2))
		{
			entries.push_back (makeEntry (bus, enabled));
			continue;
		}
		std::vector<KpxOpBus*> fitting;
		for (int32 c = 0; c < bus->getChildBusCount (); c++)
			if (KpxOpBus* child = bus->getChildBus (c); child && channelsOf (child) == trackChannels)
				fitting.push_back (child);
		if (fitting.empty ())
			continue;
		// A bus with fewer than two channels is listed itself even though the match was found
		// among its children.
		if (channels < 2)
		{
			entries.push_back (makeEntry (bus, enabled));
			continue;
		}
		String title (bus->getName ());
		auto* submenu = new UMenu (title.text16 ());
		for (KpxOpBus* child : fitting)
			submenu->appendItem (makeEntry (child, enabled));
		submenu->setEnabled (enabled);
		entries.push_back (submenu);
	}
	return distributeEntries (into, entries, "Inputs", paged);
}

// Lists buses of the kBusRecorder kind whose first input unit is the process channel of a mixer
// channel of the wanted kind. That owner decides the section in which the bus appears; buses
// without such an owner are skipped. Widths match as for inputs, except that there is no search
// through children.
int32 KPXBusValue::collectChannelTaps (UMenu* into, int32 channelKind, int32 trackChannels, const char8* label,
                                       bool paged)
{
	KPXBusCollection* collection = getBusCollection ();
	if (!collection)
		return 0;
	std::vector<UMenuItem*> entries;
	const int32 count = collection->countBuses (kBusRecorderMask);
	for (int32 n = 0; n < count; n++)
	{
		KpxOpBus* bus = collection->getBusOfKindAt (kBusRecorderMask, n);
		KpxProcessUnit* unit = bus ? bus->findProcessUnit () : nullptr;
		auto* tapped = unit && unit->getInputUnitCount () > 0 ? FCast<KpxProcessChannel> (unit->getInputUnit (0)) : nullptr;
		KPXChannel* owner = KPXChannel::ownerOf (tapped);
		if (!owner || owner->getKind () != channelKind)
			continue;
		const int32 channels = channelsOf (bus);
		if (channels == trackChannels || (channels == 1 && trackChannels == 2))
			entries.push_back (makeEntry (bus, !closesLoop (bus)));
	}
	return distributeEntries (into, entries, label, paged);
}

//------------------------------------------------------------------------
// Older references
//------------------------------------------------------------------------

void KPXBusValue::selectLegacyReference (int32 packed)
{
	KPXBusCollection* collection = getBusCollection ();
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	const int32 n = packed & 0xFFFFFF;
	const int32 category = (packed >> 24) & 0xFF;
	auto busesOf = [collection] (int32 mask) {
		std::vector<KpxOpBus*> list;
		for (int32 i = 0; collection && i < collection->countBuses (mask); i++)
			if (KpxOpBus* bus = collection->getBusOfKindAt (mask, i))
				list.push_back (bus);
		return list;
	};
	// Reports a match even if setValue turned the bus into kDisabled or refused it, so the default
	// does not overwrite that outcome.
	auto select = [this] (KpxOpBus* bus) {
		setValue (bus->getBusId ());
		return true;
	};
	// The place among the output buses of the first with three or more children.
	auto surroundMark = [&busesOf, category] () {
		if (category != 1 && category != 4)
			return -1;
		std::vector<KpxOpBus*> outputs = busesOf (kOutputMask);
		for (size_t i = 0; i < outputs.size (); i++)
			if (outputs[i]->getChildBusCount () >= 3)
				return static_cast<int32> (i);
		return -1;
	};
	// Uses n itself when there is no mixer to translate it. A null child leaves the reference
	// unmatched.
	auto surroundChild = [mixer, n] (KpxOpBus* bus) -> KpxOpBus* {
		const int32 m = mixer ? mixer->getSurroundChannel (n) : n;
		return bus->getChildBus (m);
	};
	bool matched = false;
	if (code == kTrackInput)
	{
		int32 position = 0;
		for (KpxOpBus* bus : busesOf (kRecorderMask))
		{
			if (channelsOf (bus) != 2)
				continue;
			// Each stereo bus covers two positions, so n = 2 and n = 3 both mean the second one.
			// Other buses are skipped without using up positions.
			if (n == position || n == position + 1)
			{
				matched = select (bus);
				break;
			}
			position += 2;
		}
	}
	else if (code >= kTrackOutput && code <= kGroupOutput)
	{
		const int32 mark = surroundMark ();
		int32 position = 0;
		std::vector<KpxOpBus*> walk = busesOf (kGroupMask | kOutputMask);
		for (size_t i = 0; i < walk.size () && !matched; i++)
		{
			KpxOpBus* bus = walk[i];
			const bool output = bus->getBusType () == KpxBusType::kOutput;
			const int32 channels = channelsOf (bus);
			switch (category)
			{
				case 8:
					// The position advances only when both earlier conditions hold, so it counts
					// just the outputs with more than two channels.
					if (output && channels > 2 && n == position++)
						matched = select (bus);
					break;
				case 1:
					if (output && channels == 2)
					{
						if (n == position || n == position + 1)
							matched = select (bus);
						position += 2;
					}
					break;
				case 4:
					if (output && static_cast<int32> (i) >= mark && bus->getChildBusCount () > n)
					{
						if (KpxOpBus* child = surroundChild (bus))
							matched = select (child);
						i = walk.size ();
					}
					break;
				case 2:
					// Every group uses two positions here, whatever its width; the send branch
					// below counts stereo groups only.
					if (bus->getBusType () == KpxBusType::kGroup)
					{
						if (n == position || n == position + 1)
							matched = select (bus);
						position += 2;
					}
					break;
				// An unknown category ends the walk at once and leaves the value to the default.
				default: i = walk.size (); break;
			}
		}
	}
	else if (code == kSendTarget)
	{
		const int32 mark = surroundMark ();
		int32 position = 0;
		ASpeakerArrangement input;
		if (channel)
			channel->getInputArrangement (input);
		std::vector<KpxOpBus*> walk = busesOf (kGroupMask | kEffectMask | kOutputMask);
		for (size_t i = 0; i < walk.size () && !matched; i++)
		{
			KpxOpBus* bus = walk[i];
			const int32 type = bus->getBusType ();
			const int32 channels = channelsOf (bus);
			switch (category)
			{
				case 2:
					if (type == KpxBusType::kGroup && channels == 2)
					{
						if (n == position || n == position + 1)
							matched = select (bus);
						position += 2;
					}
					break;
				case 16:
					if (type == KpxBusType::kEffectReturn && n == position++)
						matched = select (bus);
					break;
				case 1:
					if (type == KpxBusType::kOutput && channels >= 2 && !(static_cast<int32> (i) < mark && n <= 1))
					{
						if (n == position || n == position + 1)
						{
							// A stereo channel sends to the whole bus. Others send to one child,
							// chosen by the odd or even position: n = 3 asks for child 1. If that
							// child does not exist, the whole bus is used.
							KpxOpBus* child = input.countSpeakers () == 2 ? nullptr : bus->getChildBus (n % 2);
							matched = select (child ? child : bus);
						}
						position += 2;
					}
					break;
				case 4:
					if (type == KpxBusType::kOutput && static_cast<int32> (i) >= mark && bus->getChildBusCount () > n)
					{
						if (KpxOpBus* child = surroundChild (bus))
							matched = select (child);
						i = walk.size ();
					}
					break;
				default: i = walk.size (); break;
			}
		}
	}
	if (!matched)
		resetToDefault ();
}

//------------------------------------------------------------------------
// KPXBusFilteredValue
//------------------------------------------------------------------------

KPXBusFilteredValue::KPXBusFilteredValue (KPXBusValue* owner, int32 type)
: UMenuValue (nullptr, owner ? kTagMode : 0), parent (owner), filterType (type)
{
	if (!parent)
		return;
	parent->addDependent (this);
	// The parent's target and tag are copied at this moment; notifications themselves are passed
	// to the parent by notifyTarget.
	setTarget (parent->getTargetObject (), parent->getTag (), false);
}

KPXBusFilteredValue::KPXBusFilteredValue (const KPXBusFilteredValue& other)
: KPXBusFilteredValue (other.parent, other.filterType)
{
}

KPXBusFilteredValue::~KPXBusFilteredValue ()
{
	if (parent)
		parent->removeDependent (this);
}

// Stores nothing here: the parent checks and keeps the ID, and its change message comes back
// through updateFrom.
void KPXBusFilteredValue::setValue (int32 id)
{
	if (parent)
		parent->setValue (id);
}

int32 KPXBusFilteredValue::getValue ()
{
	return parent ? parent->getValue () : 0;
}

void KPXBusFilteredValue::setValueAndNotify (int32 id)
{
	if (parent)
		parent->setValueAndNotify (id);
}

void KPXBusFilteredValue::notifyTarget ()
{
	if (parent)
		parent->notifyTarget ();
}

void KPXBusFilteredValue::toString (String& text)
{
	if (parent)
		parent->toString (text);
	else
		text.assign ("");
}

// The argument is ignored on purpose of the range: the minimum stays 0, as beforePopup also
// restores it after updateRange.
void KPXBusFilteredValue::setMin (int32)
{
	min = 0;
}

// Fills the menu with unpaged lists from the parent. Types 0 to 3 are the input sides, 4 to 7 go
// through buildMenu with one bus kind; a value without a parent shows an empty menu.
void KPXBusFilteredValue::beforePopup ()
{
	menu->removeAll ();
	if (parent)
	{
		switch (filterType)
		{
			case 0: parent->collectInputBuses (menu, parent->getTrackChannelCount (), false); break;
			case 1: parent->collectChannelTaps (menu, KPXChannel::kGroupChannel, parent->getTrackChannelCount (), "Groups", false); break;
			case 2: parent->collectChannelTaps (menu, KPXChannel::kEffectChannel, parent->getTrackChannelCount (), "FX", false); break;
			case 3:
				parent->collectChannelTaps (menu, KPXChannel::kOutputChannel, parent->getTrackChannelCount (), "Outputs", false);
				break;
			case 4: parent->buildMenu (menu, KpxBusType::kOutput, false); break;
			case 5: parent->buildMenu (menu, KpxBusType::kGroup, false); break;
			case 6: parent->buildMenu (menu, KpxBusType::kEffectReturn, false); break;
			case 7: parent->buildMenu (menu, KpxBusType::kSideChain, false); break;
			default: break;
		}
	}
	updateRange ();
	min = 0;
}

void KPXBusFilteredValue::afterPopup ()
{
	menu->removeAll ();
}

void KPXBusFilteredValue::updateFrom (CmObject* sender, int32 message)
{
	if (!parent || sender != parent)
	{
		UMenuValue::updateFrom (sender, message);
		return;
	}
	if (message == UValueFlags::kValueDestroyed)
	{
		// The parent is going away: the pointer must be cleared, as every method here uses it
		// whenever it is not null.
		parent->removeDependent (this);
		parent = nullptr;
		return;
	}
	// Passed on so that whatever watches this value also learns of a new bus.
	if (message == UValueFlags::kValueChanged)
		notifyChanged (UValueFlags::kValueChanged);
}

//------------------------------------------------------------------------
// KPXBusProxyValue
//------------------------------------------------------------------------

KPXBusProxyValue::KPXBusProxyValue (KPXBusValue* owner) : UIntValue (0, 1), parent (owner)
{
	if (!parent)
		return;
	// The table is read from a throwaway menu and is not rebuilt later, so an index keeps its
	// meaning for the life of the proxy. With "No Bus" and three buses the table has four IDs and
	// the maximum is 3.
	auto scratch = adoptPtr (new UMenu);
	parent->buildMenu (scratch.get (), -1, true);
	collectBusIds (scratch.get ());
	UIntValue::setMax (idTable.empty () ? 0 : static_cast<int32> (idTable.size ()) - 1);
	// Runs before the proxy becomes a dependent, so the index already matches the parent when
	// messages start to arrive.
	follow ();
	parent->addDependent (this);
}

KPXBusProxyValue::KPXBusProxyValue (const KPXBusProxyValue& other)
: UIntValue (other), parent (other.parent), idTable (other.idTable)
{
	// The parent does not know the copy yet; without this it would miss changes and keep a
	// dangling pointer after the parent's destruction.
	if (parent)
		parent->addDependent (this);
}

KPXBusProxyValue::~KPXBusProxyValue ()
{
	if (parent)
		parent->removeDependent (this);
}

// Walks the menu depth first, so the index order is the order in which a user reads it, with pages
// and submenus opened in place. Submenu titles and separators get no index, while disabled entries
// do.
void KPXBusProxyValue::collectBusIds (UMenu* from)
{
	for (int32 i = 0; from && i < from->countItems (); i++)
	{
		UMenuItem* item = from->getItem (i);
		if (UMenu* sub = item->getSubMenu ())
			collectBusIds (sub);
		else if (!item->isSeparator ())
			idTable.push_back (item->getTag ());
	}
}

int32 KPXBusProxyValue::getIdAt (int32 index) const
{
	return index >= 0 && index < countIds () ? idTable[index] : KPXBusValue::kNoBus;
}

// Moves the index to the parent's bus. The base class setter is called directly, as the proxy's
// own would write the ID back to the parent. An ID missing from the table leaves the index where
// it was.
void KPXBusProxyValue::follow ()
{
	if (!parent || parent->getValue () == KPXBusValue::kDisabled)
		return;
	auto at = std::find (idTable.begin (), idTable.end (), parent->getValue ());
	if (at != idTable.end ())
		UIntValue::setValue (static_cast<int32> (at - idTable.begin ()));
}

void KPXBusProxyValue::setValue (int32 index)
{
	// The ID is then looked up with the index the base class has stored, not with the argument.
	// With an empty table the parent is left alone, as getIdAt would return kNoBus and disconnect
	// it.
	UIntValue::setValue (index);
	if (parent && !idTable.empty ())
		parent->setValue (getIdAt (value));
}

void KPXBusProxyValue::setValueAndNotify (int32 index)
{
	UIntValue::setValue (index);
	if (parent && !idTable.empty ())
		parent->setValueAndNotify (getIdAt (value));
}

void KPXBusProxyValue::notifyTarget ()
{
	if (parent)
		parent->notifyTarget ();
}

void KPXBusProxyValue::toString (String& text)
{
	if (!parent)
	{
		text.assign ("");
		return;
	}
	// Unlike KPXBusValue, which reads "No Bus" in this state, the proxy makes the disabled
	// connection visible.
	if (parent->getValue () == KPXBusValue::kDisabled)
	{
		text.formatWide (u"[%s]", getTranslatedLiteral ("Disabled"));
		return;
	}
	if (!isEditing ())
	{
		parent->toString (text);
		return;
	}
	// While editing, the text comes from the proxy's own index instead of the parent's bus, and
	// adds the owner's name, which may be a mixer channel as well as a parent bus.
	KPXBusCollection* collection = parent->getBusCollection ();
	KpxOpBus* bus = collection ? collection->findBus (getIdAt (value)) : nullptr;
	if (!bus)
	{
		text.assign (getTranslatedLiteral ("No Bus"));
		return;
	}
	text.assign (bus->getName ());
	String owner;
	if (ownerNameOf (bus, owner))
	{
		text.append (" - ");
		text.append (owner);
	}
}

void KPXBusProxyValue::updateFrom (CmObject* sender, int32 message)
{
	if (!parent || sender != parent)
	{
		UIntValue::updateFrom (sender, message);
		return;
	}
	if (message == UValueFlags::kValueDestroyed)
	{
		parent->removeDependent (this);
		parent = nullptr;
		return;
	}
	// A new bus moves the index through follow; other messages from the parent are passed on as a
	// plain change.
	if (message == UValueFlags::kValueChanged)
		follow ();
	else
		notifyChanged (UValueFlags::kValueChanged);
}
