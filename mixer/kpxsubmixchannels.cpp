/*
 * Builds the mixer's group, effect return and instrument channels, each with an input bus made in
 * its constructor. The shared group constructor makes the bus by kind, lists it with the mixer and
 * picks the default output. applyCreationData can then reshape that bus from a short record of
 * integers, and for an effect return also load a first insert plug-in. The instrument channel does
 * not list its bus here, finds its slot by searching the mixer's instrument rack, and counts the
 * references of two held objects by hand.
 */
#include "mixer/kpxsubmixchannels.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxmixerdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "storage/farchive.h"
#include "storage/fmemorystream.h"
#include "components/fcomponentregistry.h"
#include "values/uvalueproxy.h"

#include <algorithm>
#include <cstring>

// The records hand out the channel's device-node face, as for every channel.
MetaClass KPXGroupChannel::metaClass (
    "KPXGroupChannel", [] () -> FUnknown* { return static_cast<FObject*> (new KPXGroupChannel); }, nullptr,
    &KPXChannel::metaClass, 0);
// The parent record is KPXChannel's although the C++ class derives from KPXGroupChannel, so the
// chain of records from here does not pass through the group's.
MetaClass KPXFxChannel::metaClass (
    "KPXFxChannel", [] () -> FUnknown* { return static_cast<FObject*> (new KPXFxChannel); }, nullptr,
    &KPXChannel::metaClass, 0);
MetaClass KPXSynthChannel::metaClass (
    "KPXSynthChannel", [] () -> FUnknown* { return static_cast<FObject*> (new KPXSynthChannel); }, nullptr,
    &KPXChannel::metaClass, 0);

namespace {

void listBus (KpxOpBus* bus, bool add)
{
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		add ? mixer->getBusCollection ().addBus (bus) : mixer->getBusCollection ().removeBus (bus);
}

/** The object behind an interface pointer (the caller keeps it alive). */
CmObject* objectOf (FUnknown* unknown)
{
	CmObject* object = nullptr;
	if (!unknown || unknown->queryInterface (CmObject::iid, (void**)&object) != kResultOk || !object)
		return nullptr;
	// The query added a reference; it is given back at once, so the result is borrowed and lasts
	// only as long as the caller's own hold on the object.
	object->release ();
	return object;
}

} // namespace

//------------------------------------------------------------------------
// Group
//------------------------------------------------------------------------

KPXGroupChannel::KPXGroupChannel (const char16* displayName, FNode* parent, int32 index)
: KPXGroupChannel ("GroupChannel", kGroupChannel, displayName, parent, index)
{
}

KPXGroupChannel::KPXGroupChannel (const char8* nodeName, int32 kind, const char16* displayName, FNode* parent,
                                  int32 index)
: KPXChannel (nodeName, displayName, parent, index)
{
	setKind (kind);
	setup (KPXChannelConfig::forKind (kind));
	// createOwnInputBus is the kind's own only after construction: the
	// effect return's bus is made here by kind.
	auto bus = IPtr<KpxOpBus>::adopt (kind == kEffectChannel ? new KpxOpBus ("FxBus", KpxBusType::kEffectReturn)
	                                                         : new KpxOpBus ("", KpxBusType::kGroup));
	// An effect return keeps "FxBus" for now; its bus takes the display name in setDisplayName or
	// applyCreationData.
	if (kind == kGroupChannel)
		bus->setName (getDisplayName ());
	setOwnInputBus (bus.get ());
	replaceInputBus (bus.get ());
	listBus (bus.get (), true);
	listsBus = true;
	assignDefaultOutputBus ();
}

KPXGroupChannel::~KPXGroupChannel ()
{
	// A copy shares the bus and never listed it: only the channel that
	// listed it takes it out.
	if (KpxOpBus* bus = getOwnInputBus (); bus && listsBus)
		listBus (bus, false);
}

KpxOpBus* KPXGroupChannel::createOwnInputBus ()
{
	return new KpxOpBus ("", KpxBusType::kGroup);
}

void KPXGroupChannel::setDisplayName (const char16* name)
{
	KPXChannel::setDisplayName (name);
	// Read back through getDisplayName, so the bus carries the name as the channel holds it, not
	// the raw argument.
	if (KpxOpBus* bus = getOwnInputBus ())
		bus->setName (getDisplayName ());
}

UValue* KPXGroupChannel::getValueByPath (const char8* path)
{
	// These two paths are cut off before the base lookup, so callers must expect null for them.
	if (path && (std::strcmp (path, "recordEnable") == 0 || std::strcmp (path, "monitor") == 0))
		return nullptr;
	return KPXChannel::getValueByPath (path);
}

// The fields are zeroed before the stream is checked, so they are defined even when this answers
// false. False means only that the object is no memory stream; a short record still answers true.
// Six bytes give the first field, then 2 bytes remain and the second stays 0.
bool KPXGroupChannel::readCreationFields (FUnknown* object, int32* fields, int32 count)
{
	auto* stream = FCast<FMemoryStream> (objectOf (object));
	for (int32 i = 0; i < count; i++)
		fields[i] = 0;
	if (!stream)
		return false;
	// Each field only while the stream still holds its four bytes: a
	// record cut short reads 0 for the rest.
	stream->rewind ();
	for (int32 i = 0; i < count && stream->getSize () - stream->tell () >= 4; i++)
		if (!stream->readInt32 (fields[i]))
			fields[i] = 0;
	return true;
}

void KPXGroupChannel::arrangementOf (int32 type, int32 channels, ASpeakerArrangement& arrangement)
{
	// Type -2 takes its shape from the channel count, held between 0 and kMaxCreationChannels; for
	// other types the count is ignored.
	if (type == -2)
		arrangement.setGenericChannels (std::clamp (channels, 0, kMaxCreationChannels));
	else
		arrangement.setType (type);
}

void KPXGroupChannel::takeArrangement (const ASpeakerArrangement& arrangement)
{
	if (KpxOpBus* bus = getInputBus ())
	{
		bus->applyArrangements (arrangement, arrangement);
		// The bus object stays the same, but it is handed in again after its shape has changed, so
		// the channel's input bus step runs with the new arrangement.
		replaceInputBus (bus);
	}
}

void KPXGroupChannel::applyCreationData (FUnknown* object)
{
	if (!object)
		return;
	ASpeakerArrangement arrangement;
	int32 fields[2];
	// The stream form is tried first, and an arrangement object only when that fails. Anything
	// else leaves the bus and its output as they were.
	if (readCreationFields (object, fields, 2))
		arrangementOf (fields[0], fields[1], arrangement);
	else if (auto* given = FCast<ASpeakerArrangement> (objectOf (object)))
		arrangement.assign (*given);
	else
		return;
	takeArrangement (arrangement);
	assignDefaultOutputBus ();
}

//------------------------------------------------------------------------
// Effect return
//------------------------------------------------------------------------

KPXFxChannel::KPXFxChannel (const char16* displayName, FNode* parent, int32 index)
: KPXGroupChannel ("FxChannel", kEffectChannel, displayName, parent, index)
{
}

KpxOpBus* KPXFxChannel::createOwnInputBus ()
{
	return new KpxOpBus ("FxBus", KpxBusType::kEffectReturn);
}

bool KPXFxChannel::queryFeature (const char8* name)
{
	if (name && std::strcmp (name, "hasTarget") == 0)
		return false;
	return KPXGroupChannel::queryFeature (name);
}

void KPXFxChannel::applyCreationData (FUnknown* object)
{
	// In order: arrangement type, channel count and plug-in number. A record that ends after two
	// fields reads 0 for the last, which loads no plug-in.
	int32 fields[3];
	if (!readCreationFields (object, fields, 3))
		return; // an arrangement object is the group's alone
	ASpeakerArrangement arrangement;
	arrangementOf (fields[0], fields[1], arrangement);
	takeArrangement (arrangement);
	if (KpxOpBus* bus = getInputBus ())
		bus->setName (getDisplayName ());
	loadNumberedEffect (fields[2]);
	assignDefaultOutputBus ();
}

void KPXFxChannel::loadNumberedEffect (int32 pluginNumber)
{
	ASlotFolder* inserts = getInsertFolder ();
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!inserts || pluginNumber < 1 || !registry)
		return;
	// The record counts plug-ins from 1 and the registry is asked from 0, so number 1 looks up 0.
	FComponentDescription* description = registry->findByRuntimeNumber ("Audio Module Class", pluginNumber - 1);
	auto* slot = description ? FCast<APluginSlot> (inserts->getSlot (0)) : nullptr;
	// With no description, no plug-in slot or a failed load, the channel keeps its name.
	if (!slot || !slot->loadPluginClass (description->getClassId (), true, false, true))
		return;
	String name;
	// A channel "FX 1" that loads "Echo" becomes "FX 1-Echo".
	name.formatWide (u"%s-%s", String (getDisplayName ()).text16 (), String (description->getName ()).text16 ());
	setDisplayName (name.text16 ()); // names the bus too
}

bool KPXFxChannel::mapRemoteParameter (int32 number, int32& tag, PDeviceNode*& target) const
{
	tag = -1;
	target = nullptr;
	ASlotFolder* inserts = getInsertFolder ();
	ASlot* first = inserts && inserts->count () > 0 ? inserts->getSlot (0) : nullptr;
	PDeviceNode* plugin = first ? first->getSlotDevice () : nullptr;
	if (!plugin)
		return false;
	// Bits 16 to 21 choose the mapping: 0x120005 has family 0x12 and gives 5 + 4201 = 4206, family
	// 0x13 gives 4100 whatever its low bits, and other numbers pass unchanged. Without a device in
	// the first slot the tag stays -1 and the target null.
	const uint32 family = ((uint32)number >> 16) & 0x3F;
	tag = family == 0x13 ? 4100 : family == 0x12 ? (int32)((uint32)number & 0xFFFF) + 4201 : number;
	target = plugin;
	return true;
}

void KPXFxChannel::connectPlugins (bool on, int32 thresholdSamples)
{
	(void)thresholdSamples;
	// Switches only the chain's latency exemption; the threshold plays no part, and without a
	// chain nothing happens.
	if (KpxProcessChannel* chain = getProcessChannel ())
		chain->setLatencyExempt (on);
}

//------------------------------------------------------------------------
// Instrument
//------------------------------------------------------------------------

KPXSynthChannel::KPXSynthChannel (const char16* displayName, FNode* parent, int32 index, const char8* nodeName)
: KPXChannel (nodeName, displayName, parent, index)
{
	setKind (kSynthChannel);
	setup (KPXChannelConfig::forKind (kSynthChannel));
	// A virtual call inside a constructor resolves to this class, so a class derived from it still
	// gets the "SynthChannel" bus here.
	if (auto bus = IPtr<KpxOpBus>::adopt (createOwnInputBus ()))
	{
		setOwnInputBus (bus.get ());
		replaceInputBus (bus.get ());
	}
	assignDefaultOutputBus ();
}

KPXSynthChannel::KPXSynthChannel (const KPXSynthChannel& other)
: KPXChannel (other), storedFreezePlayer (other.storedFreezePlayer), instAudioConnected (other.instAudioConnected)
{
	// Its own references: each of the two releases what it holds.
	if (storedFreezePlayer)
		storedFreezePlayer->addRef ();
	if (instAudioConnected)
		instAudioConnected->addRef ();
}

KPXSynthChannel::~KPXSynthChannel ()
{
	if (storedFreezePlayer)
		storedFreezePlayer->release ();
	if (instAudioConnected)
		instAudioConnected->release ();
}

KpxOpBus* KPXSynthChannel::createOwnInputBus ()
{
	return new KpxOpBus ("SynthChannel", KpxBusType::kInstrument);
}

// Answers the first rack slot that names this channel as an output. The index counts from 0 and is
// written only on a match, so callers set their own default.
ASynthSlot* KPXSynthChannel::findSynthSlot (int32* index) const
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	ASlotFolder* rack = mixer ? mixer->getInstrumentRack () : nullptr;
	for (int32 i = 0, n = rack ? rack->count () : 0; i < n; i++)
		if (auto* slot = FCast<ASynthSlot> (rack->getSlot (i)); slot && slot->isOutputChannel (this))
		{
			if (index)
				*index = i;
			return slot;
		}
	return nullptr;
}

bool KPXSynthChannel::readFreezePlayer (FArchive& archive)
{
	CmObject* player = archive.readObject ("KpxOpFreezePlayer");
	setStoredFreezePlayer (player);
	// setStoredFreezePlayer adds a reference of its own, so the one from reading is dropped here.
	// An object of another type is refused there, and this release then gives up the reading's
	// hold on it.
	if (player)
		player->release (); // the channel holds its own reference
	return true;
}

UValue* KPXSynthChannel::getValueByPath (const char8* path)
{
	if (path && std::strcmp (path, "editSynth") == 0)
	{
		int32 index = -1;
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		if (ASlotFolder* rack = mixer ? mixer->getInstrumentRack () : nullptr; rack && findSynthSlot (&index))
		{
			String slotPath;
			// Slot paths count from 1, so index 0 asks for "slot1:edit". When no slot or value is
			// found, the path goes on to the base lookup below.
			slotPath.format ("slot%d:edit", (int)(index + 1));
			if (UValue* edit = rack->getValueByPath (slotPath.text8 ()))
				return edit;
		}
	}
	if (path && (std::strcmp (path, "recordEnable") == 0 || std::strcmp (path, "monitor") == 0))
		return nullptr;
	if (path && std::strcmp (path, "instAudioConnected") == 0)
	{
		// Made on the first request and kept until the destructor, so later calls answer the same
		// proxy.
		if (!instAudioConnected)
			instAudioConnected = new UValueProxy;
		return instAudioConnected;
	}
	return KPXChannel::getValueByPath (path);
}

void KPXSynthChannel::setStoredFreezePlayer (CmObject* player)
{
	if (player && !player->isTypeOf ("KpxOpFreezePlayer"))
		return;
	// The new reference is taken before the old one is released: setting the same player again
	// could otherwise destroy it in between. Null just clears the field, while an object of the
	// wrong type leaves the stored player in place.
	if (player)
		player->addRef ();
	if (storedFreezePlayer)
		storedFreezePlayer->release ();
	storedFreezePlayer = player;
}

CmObject* KPXSynthChannel::takeFreezePlayer ()
{
	CmObject* player = storedFreezePlayer;
	// The field is cleared without a release, so the channel's reference passes to the caller, who
	// must release it. A second call answers null.
	storedFreezePlayer = nullptr;
	return player;
}
