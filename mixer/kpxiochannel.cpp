// Input and output channels (see the header).
#include "mixer/kpxiochannel.h"

#include "engine/bus/kpxbusdescriptor.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxoprecorder.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/onetimeprocedure.h"


#include <cstring>

// Builds the mixer channels that meet the device layer and takes them apart again. An input
// channel reads a device input bus and ends in a recorder bus; an output channel starts at a
// mixer-side bus and ends in a device output bus. Each builder sets the channel up, installs its
// start bus, then hands a separately made unit to the shared base, which puts it into the process
// root and later removes it. The end bus is reached through that unit, so it is gone once the unit
// is given back. Derived code must disconnect its output or drop the unit before the channel's
// processing goes.
DEFINE_ABSTRACT_FCLASS (KPXIOChannelBase, &KPXChannel::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KPXInputChannel, &KPXIOChannelBase::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KPXOutputChannel, &KPXIOChannelBase::metaClass, 1);

namespace {

// Shared by inputs and outputs, so numbers interleave: an input made first gets 0 and an output
// made next gets 1. Nothing here sets it back.
int32 channelCounter = 0;
// Process-wide, and false until the start-up procedure below has run.
bool trackMixerInputs = false;

/** The bus-ID families of an input channel's buses. */
constexpr int32 kDeviceInputFamily = 1000000;
constexpr int32 kRecorderFamily = 2000000;

// Lifts an ID below the family's base by that base: 5 becomes 1000005 for a device input and
// 2000005 for a recorder. An ID already at or above the base stays, so a second call with the same
// family changes nothing. A null bus is ignored.
void raiseIntoFamily (KpxOpBus* bus, int32 family)
{
	if (bus && bus->getBusId () < family)
		bus->setBusId (bus->getBusId () + family);
}

/** The descriptor face of an object (no reference kept); null when none. */
Kpx::IBusDescriptor* descriptorOf (FUnknown* object)
{
	Kpx::IBusDescriptor* face = nullptr;
	// A successful query hands out a counted reference, which is given back at once. The returned
	// pointer therefore holds only as long as the caller keeps the object itself alive.
	if (object && object->queryInterface (Kpx::IBusDescriptor::iid.toTUID (), reinterpret_cast<void**> (&face)) == kResultOk)
		face->release (); // the caller's reference keeps it
	return face;
}

} // namespace

ONE_TIME_STARTUP (readTrackMixerInputs, "KPXInputChannel", 50)
{
	KPXInputChannel::setTrackMixerInputs (KpxEditionFeatures::getValue ("TRACKMIXER_INPUTS") != 0);
	return true;
}

//------------------------------------------------------------------------
// KPXIOChannelBase
//------------------------------------------------------------------------

KPXIOChannelBase::KPXIOChannelBase (const char8* name, const char16* displayName, FNode* parent, int32 index)
: KPXChannel (name, displayName, parent, index)
{
}

KPXIOChannelBase::KPXIOChannelBase (const KPXIOChannelBase& other)
: KPXChannel (other), Kpx::IIOChannel (), ownUnit (other.ownUnit), unitOwner (false)
{
	// The copy keeps the unit alive while it refers to it, and never takes
	// it out of the graph: the original does.
	if (ownUnit)
		ownUnit->addRef ();
}

// The input bus leaves the mixer's collection while this channel still holds it, and the unit goes
// while the base channel, with its process channel, still exists. A channel without a mixer skips
// the collection.
KPXIOChannelBase::~KPXIOChannelBase ()
{
	LoadingScope loading;
	if (ownInputBus)
		if (KPXMixerDevice* owner = mixer ())
			owner->getBusCollection ().removeBus (ownInputBus.get ());
	removeOwnUnit ();
}

int32 KPXIOChannelBase::nextChannelNumber ()
{
	return channelCounter++;
}

tresult KPXIOChannelBase::queryInterface (const TUID _iid, void** obj)
{
	if (Kpx::IIOChannel::iid.equals (_iid))
	{
		// The caller gets a counted reference. The cast matters: with two base classes the face
		// lies at another address than the channel, so a plain pointer to this would not do.
		addRef ();
		*obj = static_cast<Kpx::IIOChannel*> (this);
		return kResultOk;
	}
	return KPXChannel::queryInterface (_iid, obj);
}

// Takes over the creation reference without adding one, and makes this channel the one that
// removes the unit. The member must be empty beforehand, since an earlier unit would be
// overwritten without a release. Without a process root the unit is kept but joins no graph.
void KPXIOChannelBase::adoptOwnUnit (KpxProcessUnit* unit)
{
	ownUnit = unit;
	unitOwner = unit != nullptr;
	if (!unit)
		return;
	if (KpxProcessRoot* root = getProcessRoot ())
	{
		root->beginGraphEdit ();
		root->addChild (unit);
		root->markGraphChanged ();
	}
}

void KPXIOChannelBase::removeOwnUnit ()
{
	// Emptying the member first makes a second call do nothing, which happens when
	// removeProcessing ran before the destructor.
	KpxProcessUnit* unit = std::exchange (ownUnit, nullptr);
	if (!unit)
		return;
	if (!std::exchange (unitOwner, false))
	{
		unit->release ();
		return;
	}
	auto* bus = FCast<KpxProcessBus> (unit);
	// Fetched before the unit is detached and released, because the edit still has to be closed
	// through the root afterwards.
	KpxProcessRoot* root = unit->getRoot ();
	if (root)
		root->beginGraphEdit ();
	if (KPXMixerDevice* owner = mixer (); owner && bus && bus->getBus ())
		owner->getBusCollection ().removeBus (bus->getBus ());
	// Nothing reads the unit's bus once its buffers go: the tracks whose
	// input it is go to No Bus in this edit, whoever routes them later.
	if (bus)
		KpxOpBus::dropReadersOfBus (bus->getBus ());
	if (root)
		root->removeChild (unit);
	// This may be the last reference, so only the root is used from here on.
	unit->release ();
	if (root)
		root->markGraphChanged ();
}

bool KPXIOChannelBase::isHiddenPath (const char8* path, bool soloHidden)
{
	// Compares whole paths: a longer path that merely begins with one of these is not caught. The
	// path must not be null; both callers test that first.
	for (const char8* hidden : {"recordEnable", "monitor", "inputBus", "outputBus", "source", "target", "mixerIndex"})
		if (std::strcmp (path, hidden) == 0)
			return true;
	return soloHidden && std::strcmp (path, "solo") == 0;
}

void KPXIOChannelBase::hideBus (KpxOpBus* bus, const ASpeakerArrangement& arrangement, bool childPerSpeaker)
{
	if (!bus)
		return;
	bus->retireBusId ();
	bus->setBusFlags (bus->getBusFlags () & ~1);
	// An arrangement with neither a type nor speakers leaves the bus in the shape it has.
	if (arrangement.getType () >= 0 || arrangement.countSpeakers () > 0)
		bus->applyArrangements (arrangement, arrangement);
	if (!childPerSpeaker)
		return;
	// Read back from the bus after shaping, so the children follow what the bus really has: a
	// stereo bus gets two children of one speaker each. Without an output connection there are
	// none.
	const ASpeakerArrangement* speakers = bus->getOutputConnection (0);
	for (int32 i = 0; speakers && i < speakers->countSpeakers (); i++)
	{
		ASpeakerArrangement one;
		one.addSpeaker (speakers->getSpeakerType (i));
		String name;
		speakers->getSpeaker (i)->getName (name);
		bus->createChildBus (name.text8 (), one);
	}
}

void KPXIOChannelBase::nameBus (KpxOpBus* bus)
{
	if (bus)
		bus->setName (getDisplayName ());
}

tresult KPXIOChannelBase::fillBusDescriptor (FUnknown* object)
{
	// Comes before the null test because descriptorOf accepts null. A null object answers
	// kInvalidArgument, while an object without the descriptor face, or a channel without a device
	// bus, answers kResultFalse.
	Kpx::IBusDescriptor* description = descriptorOf (object);
	if (!object)
		return kInvalidArgument;
	KpxOpTiroxBus* bus = getDeviceBus ();
	if (!bus || !description)
		return kResultFalse;
	return bus->fillBusDescriptor (description) ? kResultOk : kResultFalse;
}

tresult KPXIOChannelBase::applyBusDescriptor (FUnknown* object)
{
	Kpx::IBusDescriptor* description = descriptorOf (object);
	KpxOpTiroxBus* bus = getDeviceBus ();
	if (!bus || !description)
		return kResultFalse;
	// The edit is opened only once both bus and descriptor are known, and is closed below whether
	// or not the bus accepts the arrangement.
	KpxProcessRoot* root = beginEdit ();
	const bool applied = bus->applyArrangement (description);
	endEdit (root);
	return applied ? kResultOk : kResultFalse;
}

// Converts wide text to 8 bits in place and answers an empty text if it is still wide afterwards.
// The pointer refers to the channel's own text, so copy it before the tag changes.
const char8* KPXIOChannelBase::getTag ()
{
	if (tagText.isWide ())
		tagText.toMultiByte ();
	if (tagText.isWide () || tagText.isEmpty ())
		return "";
	return tagText.text8 ();
}

//------------------------------------------------------------------------
// KPXInputChannel
//------------------------------------------------------------------------

bool KPXInputChannel::hasTrackMixerInputs ()
{
	return trackMixerInputs;
}

void KPXInputChannel::setTrackMixerInputs (bool on)
{
	trackMixerInputs = on;
}

KPXInputChannel::KPXInputChannel (const char8* nodeName, const char16* displayName, FNode* parent, int32 index,
                                  bool createEngineObjects)
: KPXIOChannelBase (nodeName ? nodeName : "InputChannel", displayName, parent, index)
{
	setKind (kInputChannel);
	if (createEngineObjects)
		buildEngineObjects (KPXChannelConfig::forKind (kInputChannel), -1, false);
}

// Order matters: the device bus gets its ID or hidden shape before it is installed and listed, and
// the recorder unit must be adopted before getRecorder can find its bus. A negative arrangement
// type sets no type.
void KPXInputChannel::buildEngineObjects (const KPXChannelConfig& record, int32 arrangementType, bool hidden)
{
	LoadingScope loading;
	setup (record);
	inputBus.init (KPXBusValue::kFixedRouting, this);
	ASpeakerArrangement arrangement;
	if (arrangementType >= 0)
		arrangement.setType (arrangementType);
	if (auto device = IPtr<KpxOpTiroxInputBus>::adopt (createDeviceInputBus ()))
	{
		if (hidden)
			hideBus (device.get (), arrangement, false);
		else
			raiseIntoFamily (device.get (), kDeviceInputFamily);
		setOwnInputBus (device.get ());
		replaceInputBus (device.get ());
		if (KPXMixerDevice* owner = mixer ())
			owner->getBusCollection ().addBus (device.get ());
	}
	outputBus.init (KPXBusValue::kFixedRouting, this);
	adoptOwnUnit (createRecorderUnit ());
	if (KpxOpRecorder* recorder = getRecorder ())
	{
		// Only the recorder needs naming here; the device bus got the channel's name when it was
		// created.
		nameBus (recorder);
		if (hidden)
			hideBus (recorder, arrangement, true);
		else
			raiseIntoFamily (recorder, kRecorderFamily);
		// Calls the base directly, so the buffer refresh that this class's own setOutputBus would
		// do follows explicitly on the next line.
		KPXChannel::setOutputBus (recorder);
		ownUnit->refreshBuffers ();
		if (KPXMixerDevice* owner = mixer ())
			owner->getBusCollection ().addBus (recorder);
	}
}

KPXInputChannel::~KPXInputChannel ()
{
	LoadingScope loading;
	// The recorder unit goes before the process channel that feeds it.
	KPXChannel::setOutputBus (nullptr);
}

KpxOpTiroxInputBus* KPXInputChannel::createDeviceInputBus ()
{
	// The temporary String lives until the constructor call ends, so its text may be passed on as
	// a bare pointer.
	return new KpxOpTiroxInputBus (String (getDisplayName ()).text8 ());
}

KpxProcessRecorder* KPXInputChannel::createRecorderUnit ()
{
	return new KpxProcessRecorder ("recorder processor", KpxBusType::kRecorderUnit);
}

KpxProcessRecorder* KPXInputChannel::getRecorderUnit () const
{
	return FCast<KpxProcessRecorder> (ownUnit);
}

KpxOpRecorder* KPXInputChannel::getRecorder () const
{
	KpxProcessRecorder* unit = getRecorderUnit ();
	return unit ? unit->getRecorder () : nullptr;
}

KpxOpBus* KPXInputChannel::createOwnInputBus ()
{
	return createDeviceInputBus ();
}

KpxOpTiroxBus* KPXInputChannel::getDeviceBus () const
{
	return FCast<KpxOpTiroxBus> (ownInputBus.get ());
}

bool KPXInputChannel::canConnectTo (KpxOpBus* bus) const
{
	if (KPXChannel::canConnectTo (bus))
		return true;
	// The own recorder is accepted even where the base refuses it, unless the process channel
	// already depends on the recorder's unit: feeding it then would close a loop in the graph.
	KpxProcessRecorder* unit = getRecorderUnit ();
	return unit && bus == unit->getBus () && processChannel && !processChannel->dependsOn (unit);
}

// The connection is made first, so the recorder's unit refreshes its buffers against the new
// routing. Null disconnects and refreshes nothing.
void KPXInputChannel::setOutputBus (KpxOpBus* bus)
{
	KPXChannel::setOutputBus (bus);
	if (bus && bus->isTypeOf ("KpxOpRecorder"))
		if (KpxProcessUnit* unit = bus->findProcessUnit ())
			unit->refreshBuffers ();
}

void KPXInputChannel::prepareRecorder ()
{
	KPXChannel::prepareRecorder ();
	if (KpxOpRecorder* recorder = getRecorder ())
		recorder->updateRingSize ();
}

void KPXInputChannel::removeProcessing ()
{
	// The unit goes first because the process channel feeds it; the base call then takes that
	// down.
	removeOwnUnit ();
	KPXChannel::removeProcessing ();
}

UValue* KPXInputChannel::getValueByPath (const char8* path)
{
	if (!path || isHiddenPath (path, true))
		return nullptr;
	if (!trackMixerInputs && std::strcmp (path, "writeEnable") == 0)
		return nullptr;
	return KPXChannel::getValueByPath (path);
}

bool KPXInputChannel::setWriteEnabled (bool on, bool skipOwners)
{
	// Without track-mixer inputs an input channel never writes automation;
	// the children are still told.
	return KPXChannel::setWriteEnabled (trackMixerInputs && on, skipOwners);
}

bool KPXInputChannel::isWriteEnabled ()
{
	// Both must hold, so a write state kept in the base stays unreported while the edition flag is
	// off.
	return trackMixerInputs && KPXChannel::isWriteEnabled ();
}

bool KPXInputChannel::queryFeature (const char8* name)
{
	if (name && (std::strcmp (name, "hasSolo") == 0 || std::strcmp (name, "hasColor") == 0))
		return false;
	return KPXChannel::queryFeature (name);
}

void KPXInputChannel::updateFrom (CmObject* sender, int32 message)
{
	// The sender is compared by address, so only this channel's own name value triggers the
	// renaming. Other messages go straight to the base, which also gets this one afterwards.
	if (sender == &displayName && message == UValueFlags::kValueChanged)
	{
		nameBus (ownInputBus.get ());
		nameBus (getRecorder ());
		if (KPXMixerDevice* owner = mixer ())
			owner->refreshBusDisplays (getRecorder ());
	}
	KPXChannel::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// KPXOutputChannel
//------------------------------------------------------------------------

KPXOutputChannel::KPXOutputChannel (const char16* displayName, FNode* parent, int32 index, const char8* nodeName,
                                    bool createEngineObjects)
: KPXIOChannelBase (nodeName ? nodeName : "OutputChannel", displayName, parent, index)
{
	setKind (kOutputChannel);
	if (createEngineObjects)
		buildEngineObjects (KPXChannelConfig::forKind (kOutputChannel), -1, false);
	// Output channels are where the click can be switched on.
	click.setEnabled (true);
}

// Mirrors the input channel with the roles swapped: the start bus is the mixer-side one and the
// device bus comes with the unit. When hidden, only the device bus loses its ID; the mixer-side
// bus is shaped and keeps its own.
void KPXOutputChannel::buildEngineObjects (const KPXChannelConfig& record, int32 arrangementType, bool hidden)
{
	LoadingScope loading;
	setup (record);
	inputBus.init (KPXBusValue::kFixedRouting, this);
	ASpeakerArrangement arrangement;
	if (arrangementType >= 0)
		arrangement.setType (arrangementType);
	if (auto bus = IPtr<KpxOpBus>::adopt (createOutputBus ()))
	{
		// A hidden channel's bus keeps its name "Bus".
		if (hidden)
			bus->applyArrangements (arrangement, arrangement);
		else
			nameBus (bus.get ());
		setOwnInputBus (bus.get ());
		replaceInputBus (bus.get ());
		if (KPXMixerDevice* owner = mixer ())
			owner->getBusCollection ().addBus (bus.get ());
	}
	outputBus.init (KPXBusValue::kFixedRouting, this);
	adoptOwnUnit (createDeviceOutputs (String (getDisplayName ()).text8 (), true));
	if (KpxProcessTiroxOutputs* unit = getDeviceOutputs (); unit && unit->getBus ())
	{
		if (hidden)
			hideBus (unit->getBus (), arrangement, true);
		KPXChannel::setOutputBus (unit->getBus ());
		unit->refreshBuffers ();
		if (KPXMixerDevice* owner = mixer ())
			owner->getBusCollection ().addBus (unit->getBus ());
	}
}

// Clears the output while the unit still exists. The base destructor removes the unit afterwards,
// so the channel is not left connected to a bus whose unit has gone.
KPXOutputChannel::~KPXOutputChannel ()
{
	LoadingScope loading;
	KPXChannel::setOutputBus (nullptr);
}

KpxOpBus* KPXOutputChannel::createOutputBus ()
{
	return new KpxOpBus ("Bus", KpxBusType::kOutput);
}

KpxProcessTiroxOutputs* KPXOutputChannel::createDeviceOutputs (const char8* name, bool forwardChildBuses)
{
	return new KpxProcessTiroxOutputs (name, forwardChildBuses);
}

KpxProcessTiroxOutputs* KPXOutputChannel::getDeviceOutputs () const
{
	return FCast<KpxProcessTiroxOutputs> (ownUnit);
}

// Goes through the unit, unlike the input channel, whose device bus is its own input bus. After
// removeProcessing it therefore answers null.
KpxOpTiroxBus* KPXOutputChannel::getDeviceBus () const
{
	KpxProcessTiroxOutputs* unit = getDeviceOutputs ();
	return unit ? FCast<KpxOpTiroxBus> (unit->getBus ()) : nullptr;
}

bool KPXOutputChannel::canConnectTo (KpxOpBus* bus) const
{
	if (KPXChannel::canConnectTo (bus))
		return true;
	// No dependency test here, unlike the recorder case: the own device bus is accepted whenever
	// the unit exists.
	KpxProcessTiroxOutputs* unit = getDeviceOutputs ();
	return unit && bus == unit->getBus ();
}

void KPXOutputChannel::setOutputBus (KpxOpBus* bus)
{
	KPXChannel::setOutputBus (bus);
	// The cast also covers a null bus, so the lookup below runs only on a real device output bus.
	if (FCast<KpxOpTiroxOutputBus> (bus))
		if (KpxProcessUnit* unit = bus->findProcessUnit ())
			unit->refreshBuffers ();
}

void KPXOutputChannel::removeProcessing ()
{
	removeOwnUnit ();
	KPXChannel::removeProcessing ();
}

UValue* KPXOutputChannel::getValueByPath (const char8* path)
{
	// Passes false, so "solo" stays reachable on outputs while inputs hide it.
	if (!path || isHiddenPath (path, false))
		return nullptr;
	return KPXChannel::getValueByPath (path);
}

bool KPXOutputChannel::queryFeature (const char8* name)
{
	if (name && std::strcmp (name, "hasColor") == 0)
		return false;
	return KPXChannel::queryFeature (name);
}

void KPXOutputChannel::updateFrom (CmObject* sender, int32 message)
{
	if (sender == &displayName && message == UValueFlags::kValueChanged)
	{
		nameBus (ownInputBus.get ());
		// Refreshes displays for the mixer-side bus, the one other channels route to. The device
		// bus is renamed after that, and nameBus ignores it when there is none.
		if (KPXMixerDevice* owner = mixer ())
			owner->refreshBusDisplays (ownInputBus.get ());
		nameBus (getDeviceBus ());
	}
	KPXChannel::updateFrom (sender, message);
}
