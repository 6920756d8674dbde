/*
 * Builds the channels around the control room: talkback, external returns, dispatch and foldback
 * buses, headphones and speaker outputs. Each sets its kind, creates its engine objects from the
 * configuration of that kind and starts with its insert slots inactive. The headphones own a
 * separate output unit, which a helper adds to the process graph and the mixer's bus collection
 * and later takes out again in one matching step. Changes to that unit are bracketed by beginning
 * a graph edit and marking the graph changed. Lookups by path, tag or feature name are answered
 * here for the special cases and passed to the base class otherwise.
 */
#include "controlroom/kpxmonitoringchannels.h"

#include "controlroom/kpxcontrolroomdevice.h"
#include "engine/bus/kpxbusdescriptor.h"
#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "editors/mixerstrip/kpxchannelstrip.h"
#include "mixer/kpxmixerdevice.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/classfactory.h"
#include "core/fstring.h"

#include <cstring>

DEFINE_DEVICE_CLASS (KpxTalkbackChannel, &KPXInputChannel::metaClass, 0);
DEFINE_DEVICE_CLASS (KpxExternalReturnChannel, &KPXInputChannel::metaClass, 0);
// The two shared bases are registered as abstract, while the classes derived from them are
// registered as device classes. The parent named in each row has to follow the C++ base class.
DEFINE_ABSTRACT_FCLASS (KpxMonitorBusChannel, &KPXChannel::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KpxDispatchBaseChannel, &KpxMonitorBusChannel::metaClass, 0);
DEFINE_DEVICE_CLASS (KpxExternalXorChannel, &KpxDispatchBaseChannel::metaClass, 0);
DEFINE_DEVICE_CLASS (KpxStemSumChannel, &KpxDispatchBaseChannel::metaClass, 0);
DEFINE_DEVICE_CLASS (KpxFoldbackChannel, &KpxMonitorBusChannel::metaClass, 0);
DEFINE_DEVICE_CLASS (KpxHeadphoneChannel, &KpxControlRoomChannel::metaClass, 0);
DEFINE_DEVICE_CLASS (KpxSpeakerOutChannel, &KPXOutputChannel::metaClass, 0);

namespace
{
/** The parameter tag of a channel's selection. */
constexpr int32 kSelectedTag = 4000;

/** Every insert slot inactive (the control room switches them on). */
void monitorSlotsInactive (KPXChannel& channel)
{
	// A channel without an insert folder is left alone, so this can be called for any kind.
	if (ASlotFolder* inserts = channel.getInsertFolder ())
		for (int32 i = 0; i < inserts->count (); i++)
			inserts->getSlot (i)->setActive (false);
}

// The comparison is exact and case-sensitive. The path must not be null, which the callers check
// first.
bool monitorPathIs (const char8* path, std::initializer_list<const char8*> names)
{
	for (const char8* name : names)
		if (std::strcmp (path, name) == 0)
			return true;
	return false;
}

ASpeakerArrangement monitorArrangement (int32 type)
{
	ASpeakerArrangement arrangement;
	// Type 28 is replaced by 15 and other types pass unchanged. The constructors and setters below
	// that take a type from outside make the same replacement.
	arrangement.setType (type == 28 ? 15 : type);
	return arrangement;
}

/** The descriptor face of an object (no reference kept); null when none. */
Kpx::IBusDescriptor* monitorDescriptorOf (FUnknown* object)
{
	// The reference gained by the query is given back at once, so the result may be used just as
	// long as the caller holds the object itself.
	Kpx::IBusDescriptor* face = nullptr;
	if (object &&
	    object->queryInterface (Kpx::IBusDescriptor::iid.toTUID (), reinterpret_cast<void**> (&face)) == kResultOk)
		face->release (); // the caller's reference keeps it
	return face;
}
} // namespace

//------------------------------------------------------------------------
// KpxMonitorOutputs
//------------------------------------------------------------------------

KpxMonitorOutputs::~KpxMonitorOutputs ()
{
	// The channel releases the unit in its own destructor; a unit still
	// held here only drops its reference.
	if (unit)
		unit->release ();
}

// Creates the unit, puts it into the graph, makes its bus the channel's output and registers that
// bus with the mixer. A unit already held makes the call do nothing, so other outputs need a
// release first. Without a process root the unit is still built but joins no graph.
void KpxMonitorOutputs::build (KPXChannel& channel, const char8* name, const ASpeakerArrangement& arrangement)
{
	if (unit)
		return;
	KpxProcessRoot* root = KPXChannel::getProcessRoot ();
	// The outputs keep child buses of their own (one per speaker, hideBus).
	unit = KPXOutputChannel::createDeviceOutputs (name, false);
	if (root)
	{
		root->beginGraphEdit ();
		root->addChild (unit);
	}
	if (KpxOpBus* bus = unit->getBus ())
	{
		KPXIOChannelBase::hideBus (bus, arrangement, true);
		channel.setOutputBus (bus);
		unit->refreshBuffers ();
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
			mixer->getBusCollection ().addBus (bus);
	}
	// The edit ends with the root's next idle step.
	if (root)
		root->markGraphChanged ();
}

// Undoes build: output bus, mixer collection, graph and finally the reference. The root is asked
// of the unit itself, so it is removed from the one it really belongs to.
void KpxMonitorOutputs::release (KPXChannel& channel)
{
	// The member is cleared before anything else, so a second call returns at once and getBus
	// already gives null while the unit is being taken down.
	KpxProcessTiroxOutputs* held = std::exchange (unit, nullptr);
	if (!held)
		return;
	KpxProcessRoot* root = held->getRoot ();
	if (root)
		root->beginGraphEdit ();
	// An output bus that was set to something else in the meantime is left in place.
	if (channel.getOutputBus () == held->getBus ())
		channel.setOutputBus (nullptr);
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance (); mixer && held->getBus ())
		mixer->getBusCollection ().removeBus (held->getBus ());
	if (root)
		root->removeChild (held);
	// The reference is dropped last, because the steps above still use the unit and its bus.
	held->release ();
	if (root)
		root->markGraphChanged ();
}

// Null when no unit is held, and also when its bus is of another class. The methods below rely on
// this instead of testing the unit.
KpxOpTiroxBus* KpxMonitorOutputs::getBus () const
{
	return unit ? FCast<KpxOpTiroxBus> (unit->getBus ()) : nullptr;
}

// Bypasses the converter when there is nothing to convert. Stereo input into stereo outputs sets
// 1; a six-speaker input into stereo outputs sets 0, as does a bus without a first output
// connection. With no bus or no converter the value stays untouched.
void KpxMonitorOutputs::applyBypassRule (KPXChannel& channel, KpxCtrlInternalEffect* converter) const
{
	KpxOpTiroxBus* bus = getBus ();
	UValue* bypass = converter ? converter->getValueByPath ("bypass") : nullptr;
	if (!bus || !bypass)
		return;
	ASpeakerArrangement input;
	channel.getInputArrangement (input);
	const ASpeakerArrangement* output = bus->getOutputConnection (0);
	bypass->setValue (output && input.equals (*output) ? 1 : 0);
}

bool KpxMonitorOutputs::isOwnBus (const KpxOpBus* bus) const
{
	// The first test keeps a null bus from matching a null own bus.
	return bus && bus == static_cast<const KpxOpBus*> (getBus ());
}

tresult KpxMonitorOutputs::fillDescriptor (FUnknown* descriptor) const
{
	Kpx::IBusDescriptor* face = monitorDescriptorOf (descriptor);
	KpxOpTiroxBus* bus = getBus ();
	return bus && face && bus->fillBusDescriptor (face) ? kResultOk : kResultFalse;
}

tresult KpxMonitorOutputs::applyDescriptor (FUnknown* descriptor)
{
	Kpx::IBusDescriptor* face = monitorDescriptorOf (descriptor);
	KpxOpTiroxBus* bus = getBus ();
	if (!bus || !face)
		return kResultFalse;
	// The graph is marked as changed even if the arrangement is refused, so that the edit begun
	// here is not left open.
	KpxProcessRoot* root = KPXChannel::getProcessRoot ();
	if (root)
		root->beginGraphEdit ();
	const bool applied = bus->applyArrangement (face);
	if (root)
		root->markGraphChanged ();
	return applied ? kResultOk : kResultFalse;
}

//------------------------------------------------------------------------
// Talkback and external inputs
//------------------------------------------------------------------------

KpxTalkbackChannel::KpxTalkbackChannel () : KPXInputChannel ("TalkbackChannel", nullptr, nullptr, 0, false)
{
	// This form sets just the kind. The engine objects are built by the constructor that takes a
	// display name.
	setKind (kTalkbackChannel);
}

KpxTalkbackChannel::KpxTalkbackChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index)
: KPXInputChannel ("TalkbackChannel", displayName, nullptr, index, false)
{
	setKind (kTalkbackChannel);
	// A talkback is built as mono, whereas the external return below takes its arrangement from
	// the caller.
	buildEngineObjects (KPXChannelConfig::forKind (kTalkbackChannel), ASpeakerArrangement::kMonoType, true);
	monitorSlotsInactive (*this);
}

UValue* KpxTalkbackChannel::getValueByPath (const char8* path)
{
	// These values are reported as absent, so code looking them up by path has to cope with null.
	// Testing the path first also keeps a null pointer away from strcmp.
	if (!path || monitorPathIs (path, {"writeEnable", "readEnable", "selected"}))
		return nullptr;
	return KPXInputChannel::getValueByPath (path);
}

bool KpxTalkbackChannel::queryFeature (const char8* name)
{
	if (name && std::strcmp (name, "talkbackChannel") == 0)
		return true;
	// Answered here without asking the base class, so its own answer for "hasSource" does not
	// count for a talkback. A null name goes on to the base.
	if (name && std::strcmp (name, "hasSource") == 0)
		return false;
	return KPXInputChannel::queryFeature (name);
}

KpxExternalReturnChannel::KpxExternalReturnChannel ()
: KPXInputChannel ("ExternalReturnChannel", nullptr, nullptr, 0, false)
{
	setKind (kExternalReturnChannel);
}

KpxExternalReturnChannel::KpxExternalReturnChannel (const char16* displayName, KpxControlRoomDevice* device,
                                                    int32 index, int32 arrangementType)
: KPXInputChannel ("ExternalReturnChannel", displayName, nullptr, index, false)
{
	setKind (kExternalReturnChannel);
	// An arrangement type of 28 is built as 15, so the engine objects do not see 28.
	buildEngineObjects (KPXChannelConfig::forKind (kExternalReturnChannel), arrangementType == 28 ? 15 : arrangementType,
	                    true);
	monitorSlotsInactive (*this);
}

UValue* KpxExternalReturnChannel::getValueByPath (const char8* path)
{
	if (!path || monitorPathIs (path, {"writeEnable", "readEnable", "selected"}))
		return nullptr;
	return KPXInputChannel::getValueByPath (path);
}

bool KpxExternalReturnChannel::queryFeature (const char8* name)
{
	if (name && std::strcmp (name, "returnChannel") == 0)
		return true;
	return KPXInputChannel::queryFeature (name);
}

//------------------------------------------------------------------------
// Dispatchers and foldback
//------------------------------------------------------------------------

KpxMonitorBusChannel::KpxMonitorBusChannel (const char8* nodeName, const char16* displayName, FNode* parent,
                                            int32 index)
: KPXChannel (nodeName, displayName, parent, index)
{
	setNodeFlag (kHidden, true);
}

// Gives the channel a group bus of its own as input and no output. The derived constructors call
// it once the base class has stored the display name, which the bus takes over.
void KpxMonitorBusChannel::build (int32 channelKind, const char8* busName)
{
	setKind (channelKind);
	LoadingScope loading;
	setup (KPXChannelConfig::forKind (channelKind));
	monitorSlotsInactive (*this);
	// The local pointer adopts the new bus and drops that reference on return, so from then on the
	// channel has to keep it alive.
	auto bus = IPtr<KpxOpBus>::adopt (new KpxOpBus (busName, KpxBusType::kGroup));
	bus->setName (getDisplayName ());
	setOwnInputBus (bus.get ());
	replaceInputBus (bus.get ());
	setOutputBus (nullptr);
}

UValue* KpxMonitorBusChannel::getParameterValue (int32 tag)
{
	// The selection is hidden by tag here, while the input channels above hide it by path.
	if (tag == kSelectedTag)
		return nullptr;
	return KPXChannel::getParameterValue (tag);
}

void KpxMonitorBusChannel::updateFrom (CmObject* sender, int32 message)
{
	// The base class sees every message first. Below, just a value change of this channel's own
	// display name goes further, so other senders do not rename the bus.
	KPXChannel::updateFrom (sender, message);
	if (sender != &displayName || message != UValueFlags::kValueChanged)
		return;
	// The bus takes the new name; every channel using it shows it again.
	if (KpxOpBus* bus = getOwnInputBus ())
	{
		bus->setName (getDisplayName ());
		if (KPXMixerDevice* owner = KPXMixerDevice::getInstance ())
			owner->refreshBusDisplays (bus);
	}
}

KpxDispatchBaseChannel::KpxDispatchBaseChannel (const char8* nodeName, const char16* displayName,
                                                KpxControlRoomDevice* device, int32 index, int32 channelKind)
: KpxMonitorBusChannel (nodeName, displayName, nullptr, index)
{
	// The node name also serves as the name of the bus; the foldback channel passes a different
	// one.
	build (channelKind, nodeName);
}

KpxExternalXorChannel::KpxExternalXorChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index)
: KpxDispatchBaseChannel ("ExternalXorChannel", displayName, device, index, kExternalXorChannel)
{
}

KpxStemSumChannel::KpxStemSumChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index)
: KpxDispatchBaseChannel ("StemSumChannel", displayName, device, index, kStemSumChannel)
{
}

KpxFoldbackChannel::KpxFoldbackChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index)
: KpxMonitorBusChannel ("FoldbackChannel", displayName, nullptr, index)
{
	build (kFoldbackChannel, "FBChannel");
}

//------------------------------------------------------------------------
// KpxHeadphoneChannel
//------------------------------------------------------------------------

KpxHeadphoneChannel::KpxHeadphoneChannel ()
: KpxControlRoomChannel (nullptr, nullptr, 0, "HeadphoneChannel", false, ASpeakerArrangement::kStereo)
{
	setKind (kHeadphoneChannel);
}

// The order matters: outputs and filter are built first, then the converter, and the input type is
// set last, because that step reshapes the filter and compares the input with the outputs.
KpxHeadphoneChannel::KpxHeadphoneChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index)
: KpxControlRoomChannel (displayName, device, index, "HeadphoneChannel", false, ASpeakerArrangement::kStereo)
{
	setKind (kHeadphoneChannel);
	LoadingScope loading;
	setup (KPXChannelConfig::forKind (kHeadphoneChannel));
	monitorSlotsInactive (*this);
	const ASpeakerArrangement stereo = monitorArrangement (ASpeakerArrangement::kStereo);
	auto bus = IPtr<KpxOpBus>::adopt (new KpxOpBus ("ControlRoomChannel", KpxBusType::kGroup));
	bus->setName (getDisplayName ());
	bus->applyArrangements (stereo, stereo);
	// The temporary string lives until the end of this statement, so its text is valid during the
	// build call but must not be kept afterwards.
	outputs.build (*this, String (getDisplayName ()).text8 (), stereo);
	setOwnInputBus (bus.get ());
	replaceInputBus (bus.get ());
	inputFilter.build (*this, stereo);
	readListenSetting ("KpxHeadphoneChannel");
	updateOutputGain ();
	// Without a converter the bypass rule would return early. With stereo on both sides, the next
	// line sets its bypass to 1.
	createMixConverter (ASpeakerArrangement::kStereo);
	setInputArrangementType (ASpeakerArrangement::kStereo);
}

// The initializer names just the base class, so members declared in this class itself start from
// their defaults instead of being copied.
KpxHeadphoneChannel::KpxHeadphoneChannel (const KpxHeadphoneChannel& other) : KpxControlRoomChannel (other) {}

int32 KpxHeadphoneChannel::getDownmixPosition () const
{
	return KpxProcessControlChannel::kDownmixAfterMerger;
}

void KpxHeadphoneChannel::getDownmixArrangement (ASpeakerArrangement& arrangement) const
{
	// The caller may pass an arrangement already in use, so its speakers are cleared before the
	// stereo type is set.
	arrangement.removeAll ();
	arrangement.setType (ASpeakerArrangement::kStereo);
}

KpxHeadphoneChannel::~KpxHeadphoneChannel ()
{
	LoadingScope loading;
	// The outputs must go while this object is still a complete channel, since releasing them may
	// change its output bus. After removeProcessing there is nothing left to do here.
	outputs.release (*this);
}

tresult KpxHeadphoneChannel::queryInterface (const TUID _iid, void** obj)
{
	if (Kpx::IIOChannel::iid.equals (_iid))
	{
		// The caller receives a reference of its own and has to release it. The cast picks the
		// interface's part of the object, whose address can differ from that of the channel.
		addRef ();
		*obj = static_cast<Kpx::IIOChannel*> (this);
		return kResultOk;
	}
	return KpxControlRoomChannel::queryInterface (_iid, obj);
}

void KpxHeadphoneChannel::setInputArrangementType (int32 type)
{
	KPXChannel::setInputArrangementType (type == 28 ? 15 : type);
	// The arrangement is read back after the base class has set it, so the filter and the bypass
	// rule follow what the channel really holds. A call with 28 therefore works on with 15.
	ASpeakerArrangement input;
	getInputArrangement (input);
	inputFilter.reshape (*this, input);
	outputs.applyBypassRule (*this, mixConverter);
}

void KpxHeadphoneChannel::removeProcessing ()
{
	outputs.release (*this);
	KpxControlRoomChannel::removeProcessing ();
}

bool KpxHeadphoneChannel::canConnectTo (KpxOpBus* bus) const
{
	// The headphones' own output bus is accepted in addition to whatever the base class allows.
	return KpxControlRoomChannel::canConnectTo (bus) || outputs.isOwnBus (bus);
}

bool KpxHeadphoneChannel::queryFeature (const char8* name)
{
	if (name && std::strcmp (name, "phonesChannel") == 0)
		return true;
	return KpxControlRoomChannel::queryFeature (name);
}

CmObject* KpxHeadphoneChannel::createView (int32 kind)
{
	if (kind == PChannelStrip::kNormalStripKind)
		return new KPXChannelStrip ("KPXControlRoomPhonesChannel");
	return KpxControlRoomChannel::createView (kind);
}

const char8* KpxHeadphoneChannel::getTag ()
{
	// The returned text points into tagText and lasts until that string changes. An empty tag, or
	// one that is still wide after the conversion, gives an empty text instead of null.
	if (tagText.isWide ())
		tagText.toMultiByte ();
	return tagText.isWide () || tagText.isEmpty () ? "" : tagText.text8 ();
}

//------------------------------------------------------------------------
// KpxSpeakerOutChannel
//------------------------------------------------------------------------

KpxSpeakerOutChannel::KpxSpeakerOutChannel ()
: KPXOutputChannel (nullptr, nullptr, 0, "SpeakerOutChannel", false)
{
	setKind (kSpeakerChannel);
	setNodeFlag (kHidden, true);
	inputEnableProxy.setTarget (this, kInputEnableProxyTag, false);
}

KpxSpeakerOutChannel::KpxSpeakerOutChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index,
                                            int32 arrangementType)
: KPXOutputChannel (displayName, nullptr, index, "SpeakerOutChannel", false)
{
	setKind (kSpeakerChannel);
	setNodeFlag (kHidden, true);
	inputEnableProxy.setTarget (this, kInputEnableProxyTag, false);
	buildEngineObjects (KPXChannelConfig::forKind (kSpeakerChannel), arrangementType == 28 ? 15 : arrangementType, true);
	// The click and the volume are set after the engine objects are built, so that these settings
	// are the ones that remain.
	monitorSlotsInactive (*this);
	// The speakers play no click; the fader answers to the channel again.
	click.setEnabled (false);
	volume.setTarget (this, kVolumeTag, true);
}

KpxSpeakerOutChannel::KpxSpeakerOutChannel (const KpxSpeakerOutChannel& other) : KPXOutputChannel (other)
{
	// The copy's proxy starts without source: the device binds its own.
	inputEnableProxy.setTarget (this, kInputEnableProxyTag, false);
}

const PParameterTable* KpxSpeakerOutChannel::getParameterTable () const
{
	// Rows and table are static because callers get a pointer to them. The number of rows is given
	// by hand in the table and must grow with the list.
	static const PParameterRow rows[] = {
	    parameterRow<&KpxSpeakerOutChannel::inputEnableProxy> (kInputEnableProxyTag, "inputEnableProxy"),
	};
	static const PParameterTable table {rows, 1};
	return &table;
}

UValue* KpxSpeakerOutChannel::getParameterValue (int32 tag)
{
	if (tag == kInputEnableProxyTag)
		return &inputEnableProxy;
	// The channel's own tags stay reachable although its table lists one row.
	const PParameterTable* base = KPXOutputChannel::getParameterTable ();
	// The qualified call fetches the base table in spite of the override above. A tag is tried as
	// the proxy first, then in that table, and at last through the base class lookup.
	if (const PParameterRow* row = base ? base->findTag (tag) : nullptr)
		return bindValue (row->value (*this), row, tag);
	return KPXOutputChannel::getParameterValue (tag);
}

UValue* KpxSpeakerOutChannel::getValueByPath (const char8* path)
{
	// Volume, mute and solo are hidden by path alone; a lookup by tag does not pass through this
	// test.
	if (!path || monitorPathIs (path, {"volume", "mute", "solo", "writeEnable", "readEnable", "selected"}))
		return nullptr;
	return KPXOutputChannel::getValueByPath (path);
}

bool KpxSpeakerOutChannel::queryFeature (const char8* name)
{
	if (name && std::strcmp (name, "speakerChannel") == 0)
		return true;
	if (name && std::strcmp (name, "hasTarget") == 0)
		return false;
	return KPXOutputChannel::queryFeature (name);
}

bool KpxSpeakerOutChannel::restoreSettings (FAttributes& attributes, int32 mode)
{
	const bool restored = KPXOutputChannel::restoreSettings (attributes, mode);
	// This follows the base class restore, so a count set there is overruled and no insert slot is
	// placed before the fader. The result is that of the base class.
	if (ASlotFolder* inserts = getInsertFolder ())
		inserts->setPreFaderCount (0);
	return restored;
}
