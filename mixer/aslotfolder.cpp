/*
 * Runs the plug-in and send racks of a mixer channel: a folder node owns a row of slots, and a
 * slot holds at most one device as a child node. A user's change arrives in updateFrom as a
 * message from a parameter value; the slot acts on it, tells its dependents through changed, and
 * the folder brings its own switches in line. Sends add a bus choice, a pan device and a switch
 * state published through atomics for the audio thread. Racks are restored from an archive block
 * or from an attribute set, which also serves presets, clipboard and rack drops.
 */
#include "mixer/aslotfolder.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include "devices/mixer/pslotfilters.h"

#include "engine/bus/kpxopfreezeplayer.h"
#include "engine/channel/kpxprocesssynth.h"
#include "mixer/ikpxchannelpanner.h"
#include "mixer/ikpxslotdevice.h"
#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxdirectmonitoring.h"
#include "engine/signal/volumehelper.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/operators/kpxoppatcher.h"

#include "components/applicationservices.h"
#include "components/fpresetpool.h"
#include "core/fmessage.h"
#include "devices/ports/pautomation.h"
#include "framework/actions/gaction.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fattrlist.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "objects/cmstring.h"
#include "ui/controls/ulabel.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

DEFINE_DEVICE_CLASS (ASlot, &PDeviceNode::metaClass, 0);
DEFINE_DEVICE_CLASS (APluginSlot, &ASlot::metaClass, 0);
DEFINE_DEVICE_CLASS (ASendSlot, &ASlot::metaClass, 0);
DEFINE_DEVICE_CLASS (ASlotFolder, &PDeviceNode::metaClass, 0);

namespace
{
/** The number of a slot from 1, as its node name. */
String aslotNumberName (int32 index)
{
	// Sixteen characters hold the longest 32-bit number with its sign and terminator. Index 0
	// gives "1".
	char text[16];
	std::snprintf (text, sizeof (text), "%d", (int)(index + 1));
	return String (text);
}
} // namespace

namespace
{
// Both hooks are null until set, so a user of the getters has to test for null. The setters hand
// back the previous hook, which lets a caller put it back afterwards.
KpxSlotPluginFactory gKpxSlotPluginFactory = nullptr;
KpxSlotMissingRegistrar gKpxSlotMissingRegistrar = nullptr;
} // namespace

KpxSlotMissingRegistrar setKpxSlotMissingRegistrar (KpxSlotMissingRegistrar registrar)
{
	return std::exchange (gKpxSlotMissingRegistrar, registrar);
}

KpxSlotMissingRegistrar getKpxSlotMissingRegistrar ()
{
	return gKpxSlotMissingRegistrar;
}

KpxSlotPluginFactory setKpxSlotPluginFactory (KpxSlotPluginFactory factory)
{
	return std::exchange (gKpxSlotPluginFactory, factory);
}

KpxSlotPluginFactory getKpxSlotPluginFactory ()
{
	return gKpxSlotPluginFactory;
}

//------------------------------------------------------------------------
// ASlot
//------------------------------------------------------------------------

ASlot::ASlot (ASlotFolder* theFolder, int32 theIndex, bool withPatcher)
: PDeviceNode (aslotNumberName (theIndex).text8 (), aslotNumberName (theIndex).text16 ()),
  folder (theFolder),
  index (theIndex)
{
	// A gain of 1 passes the signal unchanged.
	level.setFloat (1.f);
	if (withPatcher)
		patcher = new KpxOpPatcher ("slot patcher");
}

ASlot::~ASlot ()
{
	// Views of the slot forget it.
	changed (2);
	// The device leaves while the slot's values and child list still exist, since setDevice uses
	// both. The patcher goes after it; the slot holds one reference from its construction.
	setDevice (nullptr, true);
	if (patcher)
		patcher->release ();
}

tresult ASlot::queryInterface (const TUID _iid, void** obj)
{
	if (ISlot::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<ISlot*> (this);
		return kResultOk;
	}
	return PDeviceNode::queryInterface (_iid, obj);
}

IKpxSlotDevice* ASlot::slotDevice () const
{
	// Null means either an empty slot or a device without this interface; a caller that must tell
	// them apart looks at the device itself.
	if (!device)
		return nullptr;
	IKpxSlotDevice* face = nullptr;
	// The face is borrowed: the slot holds the device.
	if (device->queryInterface (IKpxSlotDevice::iid, reinterpret_cast<void**> (&face)) == kResultOk && face)
		face->release ();
	return face;
}

// Swaps the held device. The slot's hold is the child list's reference: with destroyOld it is
// released, otherwise it passes to the caller, who then has to release it (movePlugin adopts what
// detachDevice gives it). A new device gets a reference of its own for the child list, so the
// caller keeps the one it came with.
void ASlot::setDevice (PDeviceNode* newDevice, bool destroyOld)
{
	// The device held already stays: leaving it first would destroy it
	// (destroyOld) and then hold it dangling.
	if (newDevice && newDevice == device)
		return;
	if (device)
	{
		PDeviceNode* old = device;
		// Fetched before the pointer is cleared, because slotDevice asks the device currently
		// held.
		IKpxSlotDevice* oldFace = slotDevice ();
		if (destroyOld)
		{
			// Cleared before the device shuts down, so anything that looks at the slot during the
			// shutdown finds it empty and not holding a dying device.
			device = nullptr;
			if (oldFace)
			{
				oldFace->setInSlot (false, kind);
				oldFace->shutDownInSlot ();
			}
			old->notifyChanged (3);
			// The children held the device's reference: it goes with it.
			if (removeChild (old))
				old->release ();
		}
		else
		{
			// A device that lives on only learns that it left the slot; it is not shut down, and
			// it can be installed in another slot as it is.
			if (oldFace)
				oldFace->setInSlot (false, kind);
			device = nullptr;
			// The caller takes the children's reference over.
			removeChild (old);
		}
		hasDevice.setValue (0);
	}
	device = newDevice;
	if (!device)
		return;
	// In an inactive slot the new device starts with its automation read and write switches off. A
	// device without these values is left alone.
	if (!isActive ())
		for (const char8* path : {"readEnable", "writeEnable"})
			if (UValue* value = device->getValueByPath (path))
				value->setValue (0);
	// A device that is a child already has its reference; adding it again would take a second one
	// that setDevice would never give back.
	if (indexOfChild (device) < 0)
	{
		device->addRef ();
		addChild (device);
	}
	if (IKpxSlotDevice* face = slotDevice ())
		face->setInSlot (true, kind);
	hasDevice.setValue (1);
}

IKpxChannelSlotFolder* ASlot::getChannelFolder () const
{
	return folder;
}

bool ASlot::isPluginSlot () const
{
	return isTypeOf ("APluginSlot");
}

void ASlot::watchSlot (CmObject* watcher, bool on)
{
	if (on)
		addDependent (watcher);
	else
		removeDependent (watcher);
}

KpxOpEffect* ASlot::getEffectOperator () const
{
	// A device with the slot interface names its operator itself. A device without it yields null,
	// and the slot's own plugin pointer counts only while no device is held.
	if (IKpxSlotDevice* face = slotDevice ())
		return face->getSlotEffectOperator ();
	return device ? nullptr : plugin;
}

IController* ASlot::findDeviceController (const char8* name)
{
	// Only the name "fxdevice" leads to the device. The result is borrowed, with no reference
	// added.
	if (!device || !name || std::strcmp (name, "fxdevice") != 0)
		return nullptr;
	return static_cast<IController*> (device);
}

void ASlot::setActive (bool onFlag)
{
	// The state is kept twice, as a slot flag and inverted as the node's inactive flag, so both
	// have to change together. A channel panner in the slot follows at once.
	stateFlags = onFlag ? (stateFlags | kActiveFlag) : (stateFlags & ~kActiveFlag);
	setNodeFlag (kInactiveNode, !onFlag);
	if (IKpxSlotDevice* face = slotDevice (); face && face->isChannelPanner ())
		face->setPannerActive (onFlag);
}

void ASlot::addDependent (CmObject* dependent)
{
	// A dependent is listed once however often it is added, so a single removal ends it. No
	// reference is taken: a dependent has to remove itself before it is destroyed.
	if (dependent && std::find (dependents.begin (), dependents.end (), dependent) == dependents.end ())
		dependents.push_back (dependent);
}

void ASlot::removeDependent (CmObject* dependent)
{
	dependents.erase (std::remove (dependents.begin (), dependents.end (), dependent), dependents.end ());
}

void ASlot::setTemporarilyDisabled (bool mark)
{
	// Repeating the current mark does nothing. Without this test a second unmark would switch on a
	// slot that had been switched off since.
	if (mark == isTemporarilyDisabled ())
		return;
	tempDisabled.setValue (mark ? 1 : 0);
	setOn (!mark);
}

void ASlot::reset ()
{
	// Destroys the held device and puts the switches back. The level is not among them and keeps
	// its value.
	setDevice (nullptr, true);
	plugin = nullptr;
	setOn (false);
	setBypassed (false);
	tempDisabled.setValue (0);
	edit.setValue (0);
}

void ASlot::changed (int32 code)
{
	// A dependent may leave while it is told: walk a copy (on the stack for
	// the few a slot has: a load restores every slot and tells each several
	// times). The process channel finds this slot's face by the telling.
	const KpxSlotTelling telling (this, static_cast<IKpxChannelSlot*> (this));
	// Up to eight dependents are copied on the stack, nine or more into a vector. A dependent
	// added during the telling is not in the copy and first hears the next change.
	constexpr size_t kFew = 8;
	if (dependents.size () <= kFew)
	{
		CmObject* told[kFew];
		const size_t n = dependents.size ();
		std::copy (dependents.begin (), dependents.end (), told);
		for (size_t i = 0; i < n; i++)
			told[i]->updateFrom (this, code);
		return;
	}
	std::vector<CmObject*> told (dependents);
	for (CmObject* dependent : told)
		dependent->updateFrom (this, code);
}

FNode* ASlot::findNode (const char8* name) const
{
	// A name that matches no child falls back to the device, as does a null name, so a result is
	// no proof that the name was found.
	if (FNode* child = name ? findChild (name) : nullptr)
		return child;
	return device;
}

bool ASlot::getParameterShortTitle (int32 tag, String& out)
{
	return PDeviceNode::getParameterShortTitle (tag, out) || PDeviceNode::getParameterTitle (tag, out);
}

UValue* ASlot::getValueByPath (const char8* path)
{
	if (path && std::strcmp (path, "hasDevice") == 0)
		return &hasDevice;
	return PDeviceNode::getValueByPath (path);
}

bool ASlot::queryFeature (const char8* name)
{
	if (!name)
		return false;
	// While a detach is under way the operator is denied, although the device may still be held. A
	// slot with only a plugin pointer and no device also answers no.
	if (std::strcmp (name, "hasOperator") == 0)
		return (stateFlags & kDetaching) == 0 && getEffectOperator () != nullptr && device != nullptr;
	if (std::strcmp (name, "multiProgram") == 0 || std::strcmp (name, "hasProgram") == 0)
		return device && device->queryFeature (name);
	// Other names are answered here and not passed on to the base class.
	return false;
}

CmObject* ASlot::createSubView (CmObject* element, CmObject* description)
{
	auto* nameText = FCast<CmString> (static_cast<FObject*> (element));
	// The element is expected to be a text naming the view; anything else leaves the name null and
	// goes to the base class.
	const char8* name = nameText ? nameText->text8 () : nullptr;
	if (name && std::strcmp (name, "index") == 0)
		return new ULabel (URect (), aslotNumberName (index).text16 (), 0, 0);
	// The routing view and the internal editor come with the patcher window.
	if (name && (std::strcmp (name, "SlotRoutingView") == 0 || std::strcmp (name, "InternalEditor") == 0))
		return nullptr;
	return PDeviceNode::createSubView (element, description);
}

void ASlot::updateFrom (CmObject* sender, int32 message)
{
	if (message != kChanged || !sender)
	{
		PDeviceNode::updateFrom (sender, message);
		return;
	}
	// Told (not set quietly, as restores and the program's own routing set
	// them): the user's edit, a change of the project that holds the
	// channel (a send's level alone once left nothing to save, and Quit
	// asked nothing).
	if (sender == &on || sender == &bypass || sender == &level || sender == &prePost)
		setTouched ();
	if (sender == &on)
	{
		// The dependents hear of the slot's new state first; the rack then switches its other
		// sends off and works out its active value last, from the final states.
		changed (isOn () ? ASlotChange::kSwitchedOn : ASlotChange::kSwitchedOff);
		if (folder)
		{
			// One send of a rack at a time, unless summing or Shift.
			if (isOn () && kind == kSendKind)
			{
				// The modifiers must equal 1 exactly, so Shift together with another key does not
				// count as Shift here.
				UController* controller = UController::instance ();
				folder->setOtherSlotsOn (this, false, controller && controller->getModifiers () == 1);
			}
			folder->updateActiveState (false);
		}
		return;
	}
	if (sender == &bypass)
	{
		setBypass (isBypassed ());
		return;
	}
	if (sender == &level)
	{
		changed (ASlotChange::kLevel);
		return;
	}
	if (sender == &prePost)
	{
		changed (ASlotChange::kPrePost);
		return;
	}
	if (sender == &tempDisabled)
	{
		// The mark and the switch are opposites: marking the slot switches it off, clearing the
		// mark switches it on, and the dependents are told which.
		setOn (!isTemporarilyDisabled ());
		changed (isOn () ? ASlotChange::kSwitchedOn : ASlotChange::kSwitchedOff);
		return;
	}
	if (sender == &edit)
	{
		// The device's own edit switch opens and closes its editor.
		if (UValue* deviceEdit = device ? device->getValueByPath ("edit") : nullptr)
			deviceEdit->setValueAndNotify (edit.getValue ());
		return;
	}
	PDeviceNode::updateFrom (sender, message);
}

bool ASlot::isEdited () const
{
	return touched || deviceEdited ();
}

bool ASlot::deviceEdited () const
{
	// For a send the held device is a panner, whose touched state is not used; ASendSlot compares
	// the pan with the saved one instead.
	return kind != kSendKind && device && device->isTouched ();
}

bool ASlot::loadAsPreset (FArchive& archive)
{
	// The flag marks the load as a preset for its duration. ASendSlot::load reads it to decide
	// whether the loaded pan counts as saved or as the user's change.
	stateFlags |= kLoadingPreset;
	const bool result = load (archive);
	stateFlags &= ~kLoadingPreset;
	return result;
}

bool ASlot::storeAttributes (FAttributes& set)
{
	set.setInt ("On", isOn () ? 1 : 0);
	return true;
}

bool ASlot::restoresUnchanged (FAttributes& /*set*/)
{
	// The cautious answer: a slot class that does not override this makes its rack take the full
	// restore each time.
	return false;
}

bool ASlot::restoreAttributes (FAttributes& set, bool /*fromClipboard*/)
{
	// Starts from the present state, so a set without "On" leaves the switch as it is.
	bool flag = isOn ();
	if (set.getBool ("On", flag))
		setOn (flag);
	return true;
}

//------------------------------------------------------------------------
// APluginSlot, ASendSlot, ASynthSlot
//------------------------------------------------------------------------

ASendSlot::ASendSlot (ASlotFolder* folder, int32 index) : ASlot (folder, index, false), outputBus (new KPXBusValue)
{
	kind = kSendKind;
	// The slot is the value's target, so a choice in the bus menu comes back to updateFrom. The
	// value was created with one reference, which the destructor releases.
	outputBus->setTarget (this, kOutputBusTag, false);
	outputBus->setSendIndex (index);
}

ASendSlot::ASendSlot (const ASendSlot& other)
: ASlot (other), IAutomationProcessor (), IConnector (), pannerMain (other.pannerMain),
  pannerSecond (other.pannerSecond), outputBus (new KPXBusValue)
{
	// The copy has a bus value of its own with the same choice. Sharing the other's value would
	// send this slot's messages to the slot it was copied from.
	outputBus->setTarget (this, kOutputBusTag, false);
	outputBus->setSendIndex (getIndex ());
	outputBus->setValue (other.outputBus->getValue ());
}

ASendSlot::~ASendSlot ()
{
	// The monitoring node has to leave its root before the slot goes, since only the slot knows
	// which root holds it.
	removeDirectMonitoringNode ();
	// The value is cut off from the slot before the release: if something else still holds it, it
	// must not report to a destroyed target.
	outputBus->setTarget (nullptr, 0, false);
	outputBus->release ();
}

tresult ASendSlot::queryInterface (const TUID iid, void** obj)
{
	if (IConnector::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IConnector*> (this);
		return kResultOk;
	}
	return ASlot::queryInterface (iid, obj);
}

UValue* ASendSlot::getParameterValue (int32 tag)
{
	// The bus value is a separate object and not a row of the parameter table, so its tag is
	// answered here.
	if (tag == kOutputBusTag)
		return outputBus;
	return ASlot::getParameterValue (tag);
}

const char16* ASendSlot::getParameterTitleText (int32 tag)
{
	if (tag != kOnTag || outputNumberOffset == 0)
		return ASlot::getParameterTitleText (tag);
	// With an offset of 2, the slot at index 0 reads "Enable Output 3". The text is kept in a
	// member because the caller gets a pointer into it, good until the title is next built.
	onTitle.formatWide (getTranslatedLiteral ("Enable Output %d"), outputNumberOffset + getIndex () + 1);
	return onTitle.text16 ();
}

void ASendSlot::setChannel (KPXChannel* owner)
{
	channel = owner;
	// The value has to know which send it stands for before it is set up for the channel. Without
	// a channel it is set up as fixed routing.
	outputBus->setSendIndex (getIndex ());
	outputBus->init (owner ? KPXBusValue::kSendTarget : KPXBusValue::kFixedRouting, owner);
}

KpxOpBus* ASendSlot::getOutputBusOperator () const
{
	// The channel holds the real routing; the slot's bus value only holds the choice.
	return channel ? channel->getSendTarget (getIndex ()) : nullptr;
}

// Turns the chosen bus into the channel's routing: resolve the choice, refuse what cannot be
// connected, write the result to the channel, then tell the dependents. The owner can be passed
// in; with null the slot's own channel is used. Nothing happens for a send without a user's bus
// choice.
void ASendSlot::updateOutputBus (KPXChannel* owner)
{
	KPXChannel* routing = owner ? owner : channel;
	if (updatingBus || !routing || !hasUserOutputBus ())
		return;
	// Writing the value or the channel's send target can report back to this slot. The mark makes
	// such a report return at once and keeps it from being taken for a new choice.
	updatingBus = true;
	KpxOpBus* bus = outputBus->getBus ();
	// A device bus, a recorder or a bus that feeds this channel (a loop)
	// is refused: the choice goes back to none. So is a choice of no bus.
	if (bus && (!routing->canConnectTo (bus) || outputBus->closesLoop (bus)))
		bus = nullptr;
	// A refused or unresolved choice is written back as no bus, so the menu shows what is really
	// connected.
	if (!bus && outputBus->getValue () != KPXBusValue::kNoBus)
		outputBus->setValue (KPXBusValue::kNoBus);
	if (routing->getSendTarget (getIndex ()) != bus)
		routing->setSendTarget (getIndex (), bus);
	setConnected (bus != nullptr);
	updatingBus = false;
	// Told only after the mark is lifted and the connection state is set, so that a dependent
	// asking back sees the finished routing.
	changed (ASlotChange::kTapTarget);
	// A send with no bus cannot stay on. The switch is moved with notification, so the rack and
	// the engine state follow through updateFrom.
	if (!bus && isOn ())
		on.setValueAndNotify (0);
	updateDirectMonitoringGain ();
}

void ASendSlot::showOutputBus (KpxOpBus* bus)
{
	if (!hasUserOutputBus () || updatingBus)
		return;
	const int32 id = bus ? bus->getBusId () : KPXBusValue::kNoBus;
	if (outputBus->getValue () == id)
		return;
	// The opposite direction of updateOutputBus: the channel's routing is shown in the value. The
	// mark stops the change from being read as the user's choice, which would touch the slot and
	// route again.
	updatingBus = true;
	outputBus->setValue (id);
	updatingBus = false;
}

KpxOpBus* ASendSlot::busOfObject (FUnknown* object)
{
	// A channel stands for its input bus and a bus for itself; any other object, or null, gives no
	// bus.
	FObject* target = objectOfUnknown (object);
	if (auto* other = target ? FCast<KPXChannel> (target) : nullptr)
		return other->getInputBus ();
	return target ? FCast<KpxOpBus> (target) : nullptr;
}

int32 ASendSlot::connectTo (FUnknown* object)
{
	// The answers are 0 for connected, 1 for refused and 3 for a send whose bus the user cannot
	// choose.
	if (!hasUserOutputBus ())
		return 3;
	KpxOpBus* bus = busOfObject (object);
	if (!bus || !outputBus->isEnabledChoice (bus->getBusId ()))
		return 1;
	outputBus->setValueAndNotify (bus->getBusId ());
	// The notification above runs updateOutputBus, which may still refuse the bus, for instance as
	// a loop. So success is read from the resulting routing and not assumed.
	return getConnected () && getOutputBusOperator () == bus ? 0 : 1;
}

bool ASendSlot::isConnectedTo (FUnknown* object)
{
	if (!hasUserOutputBus ())
		return false;
	KpxOpBus* bus = busOfObject (object);
	KpxOpBus* target = getOutputBusOperator ();
	// Before the channel has routed the send, the chosen bus stands in for the target.
	if (!target)
		target = outputBus->getBus ();
	return bus && target && bus->containsBus (target);
}

void ASendSlot::publishEngineState ()
{
	// The resync bit is carried over from the present state, since applyAutomation sets and clears
	// it; the two switch bits are built anew from the slot. The audio thread reads this word and
	// not the slot's flags, so it has to be published after each change of either.
	uint32 state = engineState.load (std::memory_order_relaxed) & kEngineResync;
	if (isOn ())
		state |= kEngineOn;
	if (stateFlags & kOldOnFlag)
		state |= kEngineOldOn;
	engineState.store (state, std::memory_order_release);
}

bool ASendSlot::queryAutomation ()
{
	IKpxSendAutomation* data = automation.load (std::memory_order_acquire);
	return data && data->hasAutomationData ();
}

void ASendSlot::applyAutomation (double position)
{
	// Audio thread: atomics, the data's reads and the tap's stores only.
	IKpxSendAutomation* data = automation.load (std::memory_order_acquire);
	KpxProcessChannel* target = processChannel.load (std::memory_order_acquire);
	if (!data || !target || !data->hasAutomationData ())
		return;
	const uint32 state = engineState.load (std::memory_order_acquire);
	// Old-on set with on cleared means bypassed. A send that is merely off has both bits clear and
	// still goes on to read its automation, which may switch it on.
	if ((state & kEngineOldOn) != 0 && (state & kEngineOn) == 0)
	{
		// Bypassed: skipped, and the next read jumps.
		engineState.fetch_or (kEngineResync, std::memory_order_acq_rel);
		return;
	}
	// The first read after a bypass uses mode 3, which jumps to the value at the position; the
	// reads after it use mode 2. The bit is cleared before the tracks are read, so it serves
	// exactly one pass.
	const int32 mode = (state & kEngineResync) != 0 ? 3 : 2;
	if (mode == 3)
		engineState.fetch_and (~kEngineResync, std::memory_order_acq_rel);
	const VolumeHelper* law = VolumeHelper::getInstance (false);
	const int32 tracks = data->countTracks ();
	for (int32 t = 0; t < tracks; t++)
	{
		int32 tag = 0;
		double value = 0;
		// A track that gives no value leaves the tap as it stands.
		if (!data->readTrack (t, position, mode, tag, value))
			continue;
		// Volume is stored as a fader position and has to pass the fader law to become a gain. The
		// switch counts as on for a value above 0.
		if (tag == kVolumeTag && law)
			target->setSendGainFromEngine (getIndex (), static_cast<float> (law->faderToGain (0, value)));
		else if (tag == kOnTag)
			target->setSendSwitchFromEngine (getIndex (), value > 0);
	}
}

void ASendSlot::addDirectMonitoringNode (KpxDirectMonitoringRoot* root)
{
	// A slot has one node at most, so a second call changes nothing, not even with another root.
	if (!root || directMonitoringNode)
		return;
	directMonitoringNode = new KpxDirectMonitoringGainNode;
	directMonitoringRoot = root;
	root->addNode (directMonitoringNode);
	// The new node gets its gain at once; otherwise it would stay at its default until the next
	// move of the switch or level.
	updateDirectMonitoringGain ();
}

void ASendSlot::removeDirectMonitoringNode ()
{
	if (!directMonitoringNode)
		return;
	if (directMonitoringRoot)
		directMonitoringRoot->removeNode (directMonitoringNode);
	directMonitoringNode->release ();
	directMonitoringNode = nullptr;
	directMonitoringRoot = nullptr;
}

void ASendSlot::updateDirectMonitoringGain ()
{
	// A send that is off feeds the direct path with a gain of 0, whatever its level is.
	if (directMonitoringNode)
		directMonitoringNode->setGain (on.getValue () >= 1 ? getLevel () : 0.f);
}

void ASendSlot::setUserOutputBus (bool flag)
{
	// Only the flag changes here; an existing routing is left as it is.
	stateFlags = flag ? (stateFlags | kUserOutputBusFlag) : (stateFlags & ~kUserOutputBusFlag);
}

void ASendSlot::setBypass (bool flag)
{
	// A send is bypassed by switching it off and remembering that it was on. Example: an on send
	// takes bypass, so the mark is set and on becomes 0; lifting it clears the mark and sets on to
	// 1. A send that was off takes no mark, so lifting the bypass leaves it off.
	if (flag)
	{
		if (!isOn ())
			return;
		// The mark goes in before the switch moves: the notification publishes the engine state,
		// and on cleared without the mark would read as plain off and not as bypass.
		stateFlags |= kOldOnFlag;
		on.setValueAndNotify (0);
		publishEngineState ();
		return;
	}
	if ((stateFlags & kOldOnFlag) == 0)
		return;
	// Cleared before the switch comes back on, for the same reason: the state published on the way
	// must not carry the old mark.
	stateFlags &= ~kOldOnFlag;
	on.setValueAndNotify (1);
	publishEngineState ();
}

bool ASendSlot::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	// The stored form is the form's number, here 2, the size of the block, and the block: on,
	// level, pre/post, an empty bus value, the panner's own form if there is one, and last the
	// old-on mark. load depends on this order.
	stream->writeInt32 (2);
	FMemoryStream block;
	// The inner block has to use the outer stream's byte order, since its bytes are copied over
	// raw.
	block.byteOrder = stream->byteOrder;
	FSimpleArchive inner (&block, true);
	on.store (inner);
	level.store (inner);
	prePost.store (inner);
	UValue bus; // the channel keeps the send's bus
	bus.store (inner);
	if (PDeviceNode* held = getSlotDevice ())
		held->store (inner);
	block.writeInt32 ((stateFlags & kOldOnFlag) ? 1 : 0);
	// The size stands before the block, which is why the block is built in memory first. It lets a
	// reader step over content it does not understand.
	stream->writeInt32 (static_cast<int32> (block.getSize ()));
	stream->writeRaw (block.getData (), block.getSize ());
	return archive.checkStatus () == FArchive::kOk;
}

bool ASendSlot::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// Defaults first: a block that fails half way leaves a reset slot with just the values read so
	// far. The level is not part of the reset and stays until a valid one is read.
	reset ();
	int32 version = 0;
	int32 size = 0;
	if (!stream || !stream->readInt32 (version) || version > 1000 || !stream->readInt32 (size))
		return false;
	const int64 start = stream->tell ();
	// Going to the end yields the stream's length; the next line returns to the block.
	const int64 total = stream->seek (0, 2);
	stream->seek (start, 0);
	// The block's end, capped to the stream: every read stays inside, and
	// reading goes on there.
	const int64 end = std::min<int64> (total, start + std::max (size, 0));
	// A block shorter than 16 bytes is refused before any of its values is read.
	bool ok = end - start >= 16;
	UValue bus;
	if (ok)
	{
		// The values are read into temporaries in stored order and set afterwards, so the slot's
		// own parameters send no messages while the stream is being read. The bus value is read
		// only to get past it.
		UValue storedOn, storedPre;
		storedOn.load (archive);
		float gain = 0.f;
		// A level that is not a number, is negative or reaches a million is dropped and the
		// present one kept; that does not fail the load. Only a failed read does.
		ok = stream->readFloat (gain);
		if (ok && std::isfinite (gain) && gain >= 0.f && gain < 1e6f)
			setLevel (gain);
		storedPre.load (archive);
		bus.load (archive);
		setOn (storedOn.getValue () != 0);
		prePost.setValue (storedPre.getValue () != 0 ? 1 : 0);
	}
	// The panner's form (more than the "OldOn" mark left): read into the
	// slot's panner, made for it when there is none yet, so the stored pan
	// is not dropped.
	if (ok && end - stream->tell () > 4)
		if (PDeviceNode* held = getPanner (true) ? getSlotDevice () : nullptr)
		{
			ok = held->load (archive) && stream->tell () <= end;
			// The pan as the project holds it; a preset's pan is the user's.
			if (!(stateFlags & kLoadingPreset))
				notePanSaved ();
			// The load may have read another class: the channel shapes it
			// again.
			changed (ASlotChange::kTapOperator);
		}
	int32 oldOn = 0;
	// The mark exists from form 2 on. Only the value 1 sets it, and the four bytes must lie inside
	// the block.
	if (ok && version >= 2 && end - stream->tell () >= 4 && stream->readInt32 (oldOn) && oldOn == 1)
		stateFlags |= kOldOnFlag;
	stream->seek (end, 0);
	// Needed here because the values above were set without the messages that otherwise publish
	// the state.
	publishEngineState ();
	return ok && archive.checkStatus () == FArchive::kOk;
}

const PParameterTable* ASendSlot::getParameterTable () const
{
	static const PParameterRow rows[] = {
	    parameterRow<&ASendSlot::on> (kOnTag, "on", "On", nullptr, false, true),
	    parameterRow<&ASendSlot::level> (kVolumeTag, "volume", "Level", nullptr, false, true),
	    parameterRow<&ASendSlot::prePost> (kPrePostTag, "prePost", "Pre/Post", nullptr, false, true),
	    parameterRow<&ASendSlot::edit> (kEditTag, "edit", "Edit"),
	};
	// The count has to follow the rows when one is added or removed. The table is static and
	// shared, which works because the rows name members and not one slot's values.
	static const PParameterTable table {rows, 4};
	return &table;
}

void ASendSlot::setPannerRole (bool mainPanner, bool secondFlag)
{
	// The role is kept for the panner that getPanner makes later; one already in the slot is not
	// told.
	pannerMain = mainPanner;
	pannerSecond = secondFlag;
}

IKpxChannelPanner* ASendSlot::getPanner (bool make)
{
	// Gives the panner held by the slot, or makes one on request. A held device that is no channel
	// panner gives null even when making is asked for: it is not replaced. The result is borrowed
	// and lives as long as the slot holds the device.
	IKpxChannelPanner* face = nullptr;
	if (PDeviceNode* held = getSlotDevice ())
	{
		if (held->queryInterface (IKpxChannelPanner::iid, reinterpret_cast<void**> (&face)) == kResultOk && face)
			face->release (); // borrowed: the slot holds the device
		return face;
	}
	if (!make)
		return nullptr;
	FObject* made = makeKpxChannelPanner (face);
	// The maker gives an object with one reference. If it is no device node, that reference is
	// released here and the face is not used.
	auto* device = made ? FCast<PDeviceNode> (made) : nullptr;
	if (!device)
	{
		if (made)
			made->release ();
		return nullptr;
	}
	// The role is set before the device enters the slot, so whatever reacts to the new device
	// finds it in its final role.
	face->setPannerRole (pannerMain, pannerSecond);
	setDevice (device, true);
	device->release (); // the slot's children hold it now
	notePanSaved (); // a new panner's pan is no edit
	return face;
}

void ASendSlot::setPannerMode (int32 mode)
{
	if (IKpxChannelPanner* panner = getPanner (false))
		panner->setModeValue (mode);
}

void ASendSlot::reset ()
{
	// Unlike the base class, a send keeps its device: the panner stays in the slot and only its
	// settings go back. The level keeps its value here too.
	stateFlags &= ~(kOldOnFlag | kResyncFlag);
	engineState.store (0, std::memory_order_release);
	prePost.setValue (0);
	setOn (false);
	setBypassed (false);
	tempDisabled.setValue (0);
	edit.setValue (0);
	if (IKpxChannelPanner* panner = getPanner (false))
		panner->resetPannerSettings ();
}

void ASendSlot::notePanSaved ()
{
	// Records the present pan as the saved one, or nothing when there is no panner. deviceEdited
	// later compares against this record.
	panMark.note (getPanner (false) ? getSlotDevice () : nullptr);
}

bool ASendSlot::deviceEdited () const
{
	return panMark.moved (getSlotDevice ());
}

UValue* ASendSlot::getValueByPath (const char8* path)
{
	// For "panner:pan" the separator is at position 6 and the rest, "pan", starts at 7. Six
	// characters have matched by then, so position 6 is at worst the terminator and may be read.
	constexpr size_t kPrefix = 7; // "panner" and its separator
	if (path && std::strncmp (path, "panner", 6) == 0)
	{
		// "panner" is followed by one separator and a path; a longer word
		// ("pannerX") or the bare word names nothing.
		const char8 separator = path[6];
		if (separator != ':' && separator != '.' && separator != '/')
			return nullptr;
		// Asking for a value of the panner makes the panner if the slot has none yet.
		IKpxChannelPanner* panner = getPanner (true);
		PDeviceNode* held = panner ? getSlotDevice () : nullptr;
		return held ? held->getValueByPath (path + kPrefix) : nullptr;
	}
	if (path && std::strcmp (path, "isConnected") == 0)
		return &connectedValue;
	if (path && std::strcmp (path, "outputBus") == 0)
		return outputBus;
	return ASlot::getValueByPath (path);
}

bool ASendSlot::queryFeature (const char8* name)
{
	if (name && std::strcmp (name, "hasUserOutputBus") == 0)
		return hasUserOutputBus ();
	if (name && std::strcmp (name, "isConnected") == 0)
		return getConnected ();
	// The slot's own answer comes first; only a no is taken on to the panner, and no panner is
	// made for the question.
	if (ASlot::queryFeature (name))
		return true;
	PDeviceNode* held = getPanner (false) ? getSlotDevice () : nullptr;
	return held && held->queryFeature (name);
}

UValue* ASendSlot::getFedEditValue () const
{
	// The channel whose input bus takes the send: a group, an effect return
	// or an output shows its first insert's editor.
	KpxOpBus* bus = getOutputBusOperator ();
	KPXMixerDevice* mixer = bus ? KPXMixerDevice::getInstance () : nullptr;
	KPXChannel* fed = mixer ? mixer->findChannelByInputBus (bus) : nullptr;
	// With no channel found, the export kind stands in: it is none of the three kinds accepted
	// below, so the search ends with null.
	const int32 kind = fed ? fed->getKind () : KPXChannel::kExportChannel;
	if (kind != KPXChannel::kGroupChannel && kind != KPXChannel::kEffectChannel && kind != KPXChannel::kOutputChannel)
		return nullptr;
	ASlotFolder* inserts = fed->getInsertFolder ();
	ASlot* first = inserts ? inserts->getSlot (0) : nullptr;
	// An empty slot has no editor (its edit switch left alone: a slot that
	// rests empty stores nothing).
	return first && first->getSlotDevice () ? first->getParameterValue (APluginSlot::kEditTag) : nullptr;
}

void ASendSlot::updateFrom (CmObject* sender, int32 message)
{
	if (sender == &edit)
	{
		// The user's edit (the folder list's choice): the editor of what
		// the send feeds opens or closes; the slot's own panner never.
		if (message == kChanged)
			if (UValue* fedEdit = getFedEditValue ())
				fedEdit->setValueAndNotify (edit.getValue ());
		return;
	}
	if (sender == outputBus)
	{
		// Messages caused by updateOutputBus or showOutputBus arrive while the mark is set and are
		// not the user's choice.
		if (message == kChanged && !updatingBus)
		{
			setTouched (); // the user's choice from the send's bus menu
			updateOutputBus (nullptr);
		}
		return;
	}
	ASlot::updateFrom (sender, message);
	if (message == kChanged && (sender == &on || sender == &level))
	{
		// Runs after the base class has acted, so the state and gain published are those left once
		// the rack has reacted.
		publishEngineState ();
		updateDirectMonitoringGain ();
	}
	// Before or after the fader: the device's matrix takes the other path.
	if (message == kChanged && sender == &prePost)
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
			mixer->noteMonitoringPathsChanged ();
}

bool ASendSlot::storeAttributes (FAttributes& set)
{
	ASlot::storeAttributes (set);
	if (prePost.getValue () > 0)
		set.setInt ("Pre", 1);
	set.setInt ("OldOn", (stateFlags & kOldOnFlag) ? 1 : 0);
	set.setFloat ("Volume", getLevel ());
	if (hasUserOutputBus ())
	{
		auto bus = adoptPtr (new FAttributes);
		outputBus->storeAttributes (*bus);
		set.setObject ("Output", bus.detach (), true);
	}
	if (IKpxChannelPanner* panner = getPanner (false))
	{
		// If the panner has nothing to store, the holder drops the set on leaving and no entry is
		// written.
		auto settings = adoptPtr (new FAttributes);
		if (panner->storeSettings (*settings))
			set.setObject (kPannerKey, settings.detach (), true);
	}
	return true;
}

bool ASendSlot::restoreAttributes (FAttributes& set, bool fromClipboard)
{
	ASlot::restoreAttributes (set, fromClipboard);
	int64 number = 0;
	if (set.getInt64 ("Pre", number))
		prePost.setValue (number != 0 ? 1 : 0);
	// Cleared first, so a set without the entry means a send that was not bypassed.
	stateFlags &= ~kOldOnFlag;
	if (set.getInt64 ("OldOn", number) && number >= 1)
		stateFlags |= kOldOnFlag;
	double volume = 0.;
	// A level that is no finite, non-negative gain leaves the current one.
	if (set.getDouble ("Volume", volume) && volume >= 0. && volume < 1e6)
		setLevel (static_cast<float> (volume));
	// The bus choice comes back as stored; the channel routes it once every
	// channel is loaded (updateOutputBus from its processing update).
	if (FAttributes* bus = set.getSubAttributes ("Output"))
	{
		// Keeps the loaded choice from being routed at once, while the bus it names may belong to
		// a channel not loaded yet.
		updatingBus = true;
		outputBus->loadAttributes (*bus);
		updatingBus = false;
	}
	// The values above are set without messages, so the audio thread would otherwise go on with
	// the old switch state.
	publishEngineState ();
	if (FAttributes* settings = set.getSubAttributes (kPannerKey))
		if (IKpxChannelPanner* panner = getPanner (true))
		{
			panner->restoreSettings (*settings, 0);
			notePanSaved (); // the pan as the project holds it
			// The restore may have loaded another class: the channel shapes
			// it again.
			changed (ASlotChange::kTapOperator);
		}
	return true;
}

bool ASendSlot::storedSlotIsAssigned (FAttributes& set)
{
	// Judges a stored send without loading it. It is assigned when it is on and its "Output" names
	// a bus, in one of three stored forms: a sub-set with a "Value", a plain number, or a text.
	// Zero and the empty text mean no bus.
	bool isOn = false;
	if (!set.getBool ("On", isOn) || !isOn || !set.hasAttribute ("Output"))
		return false;
	int64 number = 0;
	if (FAttributes* bus = set.getSubAttributes ("Output"))
		return bus->getInt64 ("Value", number) && number != 0;
	if (set.getInt64 ("Output", number))
		return number != 0;
	String text;
	// An output that is present but cannot be read as a text counts as assigned, so a warning is
	// given rather than left out.
	return !set.getString ("Output", text) || !text.isEmpty ();
}

//------------------------------------------------------------------------
// ASlotFolder
//------------------------------------------------------------------------

ASlotFolder::ASlotFolder (const char* text, int32 slotCount, int32 preFaders, SlotKind kind)
: PDeviceNode (text ? text : ""), preFaderCount (std::clamp (preFaders, 0, std::max (slotCount, 0)))
{
	setNodeFlag (0x4, true);
	// Summing is on by default, so several sends may be on together; setOtherSlotsOn acts only
	// once it is switched off.
	summingModeValue.setValue (1);
	for (int32 i = 0; i < slotCount; i++)
	{
		ASlot* slot = nullptr;
		switch (kind)
		{
			case kPluginSlots: slot = new APluginSlot (this, i); break;
			case kSynthSlots: slot = new ASynthSlot (this, i); break;
			default: slot = new ASendSlot (this, i); break;
		}
		// The children take the new slot's reference.
		addChild (slot);
		// The vector only borrows the slots for access by index. The child list owns them, so both
		// have to list the same slots in the same order.
		slots.push_back (slot);
	}
	bindParameterValues ();
}

ASlotFolder::~ASlotFolder ()
{
	if (presetsMenu)
		presetsMenu->release ();
	if (presetList)
		presetList->release ();
	// The children release the slots; the slots' devices go with them.
	slots.clear ();
	// The borrowed list is emptied before this, so it never holds pointers to slots already
	// destroyed.
	removeAllChildren ();
}

tresult ASlotFolder::queryInterface (const TUID _iid, void** obj)
{
	if (ISlotFolder::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<ISlotFolder*> (this);
		return kResultOk;
	}
	return PDeviceNode::queryInterface (_iid, obj);
}

const PParameterTable* ASlotFolder::getParameterTable () const
{
	static const PParameterRow rows[] = {
	    parameterRow<&ASlotFolder::bypassValue> (kBypassTag, "bypass", "Bypass", nullptr, false, true),
	    parameterRow<&ASlotFolder::activeValue> (kActiveTag, "active", "Active", nullptr, false, true),
	    parameterRow<&ASlotFolder::editValue> (kEditTag, "edit", "Edit Rack"),
	    parameterRow<&ASlotFolder::resetValue> (kResetTag, "reset", "Reset Rack", nullptr, false, true),
	    parameterRow<&ASlotFolder::resetWarnValue> (kResetWarnTag, "resetWarn", "Reset Rack with Warning"),
	    parameterRow<&ASlotFolder::infoListValue> (kInfoListTag, "infoList", "Info"),
	    parameterRow<&ASlotFolder::summingModeValue> (kSummingModeTag, "summingMode", "Summing Mode", nullptr, false,
	                                                  true),
	};
	// The count has to match the rows above.
	static const PParameterTable table {rows, 7};
	return &table;
}

UValue* ASlotFolder::getParameterValue (int32 tag)
{
	// Relies on the tags from bypass to edit being consecutive with active between them; another
	// tag placed in that range would be answered with the edit value. The target is bound here
	// because updateFrom ignores values that do not point at this rack.
	if (tag >= kBypassTag && tag <= kEditTag)
	{
		UValue* value = tag == kBypassTag ? &bypassValue : tag == kActiveTag ? &activeValue : &editValue;
		value->setTarget (this, tag, false);
		return value;
	}
	return PDeviceNode::getParameterValue (tag);
}

ASlot* ASlotFolder::getSlot (int32 index) const
{
	// The one range check for slot access: an index below 0 or past the end gives null. The result
	// is borrowed.
	return index >= 0 && index < count () ? slots[static_cast<size_t> (index)] : nullptr;
}

ISlot* ASlotFolder::getSlotInterface (int32 index)
{
	ASlot* slot = getSlot (index);
	if (!slot)
		return nullptr;
	// Unlike getSlot, this hands out a counted reference that the caller has to release.
	slot->addRef ();
	return static_cast<ISlot*> (slot);
}

void ASlotFolder::setPreFaderCount (int32 value)
{
	// Only negative counts are corrected. A count above the number of slots puts them all before
	// the fader.
	preFaderCount = std::max (value, 0);
}

bool ASlotFolder::isPreFaderSlot (const ASlot* slot) const
{
	// Holds only in a rack whose node name is "Inserts", whatever name is shown, and for a slot
	// that really stands in it. With a count of 2, the slots at index 0 and 1 are before the
	// fader.
	return ConstString (getName ()) == ConstString ("Inserts") && slot && slot->getFolder () == this &&
	       getSlot (slot->getIndex ()) == slot && slot->getIndex () < preFaderCount;
}

bool ASlotFolder::isPreFaderSlot (FUnknown* object)
{
	ISlot* face = nullptr;
	if (!object || object->queryInterface (ISlot::iid, reinterpret_cast<void**> (&face)) != kResultOk || !face)
		return false;
	// The face is released at once: from here on only its address is compared with the rack's own
	// slots.
	face->release ();
	for (ASlot* slot : slots)
		if (static_cast<ISlot*> (slot) == face)
			return isPreFaderSlot (static_cast<const ASlot*> (slot));
	return false;
}

const char8* ASlotFolder::getKindName ()
{
	// The lookup goes by the node's name, so these texts have to match the names the racks are
	// created with. Another name gives "unknown".
	static const char8* const kinds[][2] = {{"Inserts", "inserts"},   {"Sends", "sends"},
	                                        {"Outputs", "outputs"},   {"Foldbacks", "foldbacks"},
	                                        {"KPX Instruments", "synths"}};
	for (const auto& kindName : kinds)
		if (ConstString (getName ()) == ConstString (kindName[0]))
			return kindName[1];
	return "unknown";
}

String ASlotFolder::getShownName () const
{
	return shownName.isEmpty () ? String (getName ()) : shownName;
}

void ASlotFolder::setOwnerName (const String& text)
{
	ownerName.assign (text);
	for (ASlot* slot : slots)
		slot->setOwnerTitle (ownerName);
}

void ASlotFolder::setPannerMode (int32 mode)
{
	for (ASlot* slot : slots)
		slot->setPannerMode (mode);
}

bool ASlotFolder::isEmpty () const
{
	return std::none_of (slots.begin (), slots.end (), [] (const ASlot* slot) { return slot->hasSubDevice (); });
}

void ASlotFolder::forgetBypassMemory ()
{
	// Three members work together: the vector keeps, by slot position, whether a slot was bypassed
	// on its own; hasBypassMemory says that it was ever filled; bypassMemoryHeld says that it
	// belongs to a rack bypass now in force.
	bypassMemory.clear ();
	hasBypassMemory = false;
	bypassMemoryHeld = false;
}

void ASlotFolder::reset ()
{
	// Empties the slots and clears the rack's switches. The count of slots before the fader and
	// the summing mode are kept.
	for (ASlot* slot : slots)
		slot->reset ();
	forgetBypassMemory ();
	for (UValue* value : {&activeValue, &bypassValue, &editValue, &resetValue, &resetWarnValue})
		value->setValue (0);
}

bool ASlotFolder::resetWithWarning ()
{
	// The answer 1 is the first button, "Reset"; any other answer leaves the rack alone.
	if (runAlert (getTranslatedLiteral ("Are you sure you want to reset this rack?"), getTranslatedLiteral ("Reset"),
	              getTranslatedLiteral ("No")) != 1)
		return false;
	reset ();
	return true;
}

void ASlotFolder::setRackBypass (bool onFlag)
{
	// Like the switch the user moves: setting what it shows changes nothing.
	if (onFlag == isBypassed ())
		return;
	const size_t total = slots.size ();
	// Each bypass a slot takes reports back through updateBypassState, which
	// would find the rack half switched, set it off and forget the states
	// recorded so far: the reports wait until the loop is done.
	switchingRack = true;
	if (onFlag)
	{
		setBypassed (true);
		// While states are held they are not recorded again: that would take the rack's bypass for
		// the slots' own.
		if (!bypassMemoryHeld)
		{
			bypassMemory.assign (total, false);
			hasBypassMemory = true;
			for (size_t i = 0; i < total; i++)
			{
				// Example: slots at off, on, off are recorded as false, true, false and then all
				// bypassed. Lifting the rack's bypass frees the first and third and leaves the
				// second bypassed. A slot that cannot be bypassed is passed over.
				ASlot* slot = slots[i];
				if (slot->isBypassed ())
					bypassMemory[i] = true;
				else if (slot->canBypass ())
					slot->setBypass (true);
			}
			bypassMemoryHeld = true;
		}
	}
	else
	{
		setBypassed (false);
		// Without recorded states, as after a load or reset, nothing tells whose bypass it was.
		// The slots then stay bypassed and it is noted as their own.
		const bool existed = hasBypassMemory;
		bypassMemory.resize (total, false);
		hasBypassMemory = true;
		for (size_t i = 0; i < total; i++)
		{
			ASlot* slot = slots[i];
			if (!slot->isBypassed ())
				continue;
			if (existed)
				slot->setBypass (bypassMemory[i]);
			else
				bypassMemory[i] = true;
		}
		bypassMemoryHeld = false;
	}
	switchingRack = false;
	// Switched on, every bypassable slot is bypassed now, so the rack stays
	// on; switched off, the rack is on again when every slot came back
	// bypassed.
	if (!onFlag)
		updateBypassState ();
	updateActiveState (false);
}

void ASlotFolder::updateBypassState ()
{
	if (switchingRack)
		return;
	// The rack counts as bypassed when at least one slot can be bypassed and all that can are. Two
	// of three gives no, and so does a rack without such a slot.
	bool anyBypassed = false;
	bool anyNot = false;
	for (ASlot* slot : slots)
		if (slot->canBypass ())
			(slot->isBypassed () ? anyBypassed : anyNot) = true;
	const bool was = isBypassed ();
	setBypassed (anyBypassed && !anyNot);
	// A single slot freed by hand ends the rack's bypass. The recorded states belong to that
	// bypass, so they are cleared and not applied later.
	if (was && !isBypassed ())
	{
		std::fill (bypassMemory.begin (), bypassMemory.end (), false);
		bypassMemoryHeld = false;
	}
}

void ASlotFolder::updateActiveState (bool force)
{
	// The rack is active as soon as one slot is switched on; force makes it active regardless.
	const bool any = force || std::any_of (slots.begin (), slots.end (), [] (ASlot* slot) { return slot->isSwitchedOn (); });
	activeValue.setValue (any ? 1 : 0);
}

void ASlotFolder::setOtherSlotsOn (ASlot* except, bool value, bool shiftHeld)
{
	if (isSummingMode () || shiftHeld)
		return;
	holdEditTime (true);
	for (ASlot* slot : slots)
	{
		if (slot == except || !slot->isSwitchedOn ())
			continue;
		// The switch moves through its parameter inside an edit bracket, as a user's move would.
		// That comes back through the slot's updateFrom, which calls here only for a send that
		// went on, so switching the others off does not start a second round.
		if (UValue* onValue = slot->getValueByPath ("on"))
		{
			onValue->beginEdit ();
			onValue->setValueAndNotify (value ? 1 : 0);
			onValue->endEdit (true);
		}
		else
		{
			slot->setOn (value);
			slot->changed (value ? ASlotChange::kSwitchedOn : ASlotChange::kSwitchedOff);
		}
	}
	holdEditTime (false);
	updateActiveState (false);
}

void ASlotFolder::closeSlotEditors ()
{
	for (ASlot* slot : slots)
		if (PDeviceNode* held = slot->getSlotDevice ())
		{
			IKpxSlotDevice* face = nullptr;
			if (held->queryInterface (IKpxSlotDevice::iid, reinterpret_cast<void**> (&face)) == kResultOk && face)
			{
				face->closeSlotEditor ();
				face->release ();
			}
		}
}

void ASlotFolder::suspendSlots (bool onFlag, int32 first, int32 last)
{
	// Both ends of the range are included and are cut to the rack: from -1 to 99 means all the
	// slots. The preset list and the reset and edit switches follow the flag whatever the range
	// is.
	for (int32 i = std::max (first, 0); i <= last && i < count (); i++)
		slots[static_cast<size_t> (i)]->suspend (onFlag);
	if (presetList)
		presetList->setEnabled (!onFlag);
	for (UValue* value : {&resetValue, &resetWarnValue, &editValue})
		value->setEnabled (!onFlag);
}

bool ASlotFolder::getPluginClassId (int32 index, FUID& out) const
{
	ASlot* slot = getSlot (index);
	PDeviceNode* held = slot && slot->isTypeOf ("APluginSlot") ? slot->getSlotDevice () : nullptr;
	IKpxSlotDevice* face = nullptr;
	if (!held || held->queryInterface (IKpxSlotDevice::iid, reinterpret_cast<void**> (&face)) != kResultOk || !face)
		return false;
	// The answer is the device's own: it may hold the interface and still have no class id to
	// give.
	const bool given = face->getSlotClassId (out);
	face->release ();
	return given;
}

int32 ASlotFolder::getPluginInstanceNumber (PDeviceNode* device) const
{
	if (!device)
		return 0;
	// Counts the devices with the same shown name that stand before this one. In a rack of A, B, A
	// the first A gets 0 and the second 1. For a device that is not in the rack the result is the
	// count of that name less one, so -1 when there is none.
	const String& name = device->getDisplayName ();
	int32 before = 0;
	for (ASlot* slot : slots)
	{
		PDeviceNode* held = slot->getSlotDevice ();
		if (held == device)
			return before;
		if (held && held->getDisplayName () == name)
			before++;
	}
	return before - 1;
}

int32 ASlotFolder::countPluginsNamed (const String& name) const
{
	return static_cast<int32> (std::count_if (slots.begin (), slots.end (), [&] (ASlot* slot) {
		PDeviceNode* held = slot->getSlotDevice ();
		return held && held->getDisplayName () == name;
	}));
}

bool ASlotFolder::hasAssignedSends (FAttributes& set)
{
	// Reading moves a cursor kept in the set itself, so it is put back before and after; the next
	// reader then starts at the first slot again.
	set.resetList ("Slot");
	bool found = false;
	while (FAttributes* slotSet = set.nextSubAttributes ("Slot"))
	{
		found = found || ASendSlot::storedSlotIsAssigned (*slotSet);
		slotSet->release ();
	}
	set.resetList ("Slot");
	return found;
}

PDeviceNode* ASlotFolder::loadPluginIntoSlot (const char8* identifier, int32 index, String& name)
{
	ASlot* slot = getSlot (index);
	// The name starts as the identifier, and loadPlugin receives it by reference and may change
	// it. It is set even when the slot does not exist or takes no plug-ins.
	name.assign (identifier ? identifier : "");
	if (!slot || !slot->isTypeOf ("APluginSlot"))
		return nullptr;
	return static_cast<APluginSlot*> (slot)->loadPlugin (identifier, name);
}

//------------------------------------------------------------------------
// Values, paths, messages
//------------------------------------------------------------------------

void ASlotFolder::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	// Accepts only changes of the rack's own values: they must point at this rack and have a tag
	// in the range from bypass to summing mode, which has to stay consecutive.
	const bool ours = value && message == kChanged && value->getTargetObject () == this &&
	                  value->getTag () >= kBypassTag && value->getTag () <= kSummingModeTag;
	if (!ours)
	{
		PDeviceNode::updateFrom (sender, message);
		return;
	}
	switch (value->getTag ())
	{
		case kBypassTag: {
			// The user moved the switch: the value shows the new state, so
			// the rack acts from the other one.
			const bool wanted = bypassValue.getValue () != 0;
			// The value is put back because setRackBypass returns at once when the rack already
			// shows the wanted state. From 0, a click shows 1; it goes back to 0 and the rack then
			// switches to 1 with its slots.
			bypassValue.setValue (wanted ? 0 : 1);
			setRackBypass (wanted);
			break;
		}
		case kResetTag:
			if (resetValue.getValue ())
			{
				// The value works as a push button: cleared before the action, so the next press
				// is a change again.
				resetValue.setValue (0);
				reset ();
			}
			break;
		case kResetWarnTag:
			if (resetWarnValue.getValue ())
			{
				resetWarnValue.setValue (0);
				resetWithWarning ();
			}
			break;
		default: break;
	}
}

IController* ASlotFolder::findSubController (const char8* name)
{
	if (!name || std::strncmp (name, "slot", 4) != 0)
		return nullptr;
	char* end = nullptr;
	// "slot3" gives the slot at index 2; text after the number is not looked at. A name without a
	// number, and a number outside the rack, give null. The result is borrowed.
	const long number = std::strtol (name + 4, &end, 10);
	if (end == name + 4 || number < 1 || number > count ())
		return nullptr;
	return static_cast<IController*> (getSlot (static_cast<int32> (number - 1)));
}

FUnknown* ASlotFolder::getComponentByName (const char8* name)
{
	if (!name)
		return nullptr;
	if (std::strncmp (name, "slot", 4) == 0 && name[4] >= '0' && name[4] <= '9')
		return findSubController (name);
	// The slot is a child of the folder: the reference the query hands out
	// is not needed to keep it.
	IController* slot = findSlotByName (static_cast<FObject*> (this), name);
	if (slot)
		slot->release ();
	return slot;
}

bool ASlotFolder::queryFeature (const char8* name)
{
	return querySlotFolderFeature (static_cast<FObject*> (this), name) || PDeviceNode::queryFeature (name);
}

UValue* ASlotFolder::getValueByPath (const char8* path)
{
	if (!path)
		return nullptr;
	// The rack's own parameters come first, so a path is tried as a slot's only when none of them
	// has that name.
	if (UValue* value = PDeviceNode::getValueByPath (path))
		return value;
	if (std::strncmp (path, "slot", 4) == 0)
		if (const char8* rest = std::strchr (path, ':'))
		{
			char* end = nullptr;
			const long number = std::strtol (path + 4, &end, 10);
			// The digits have to run right up to the colon: "slot2:on" asks the slot at index 1
			// for "on", while "slot2x:on" and "slot:on" give null.
			if (end == rest && number >= 1 && number <= count ())
				return getSlot (static_cast<int32> (number - 1))->getValueByPath (rest + 1);
			return nullptr;
		}
	if (std::strcmp (path, "preset") == 0)
		return getPresetListValue ();
	if (std::strcmp (path, "presets") == 0)
		return presetsMenu;
	return nullptr;
}

UPresetListValue* ASlotFolder::getPresetListValue ()
{
	if (!presetList)
	{
		FPresetList* list = FPresetPool::instance ().getList (String (kPresetListName).text16 (), 1, nullptr);
		// The member is set before the menu is built, since buildPresetMenu asks for the list
		// again; with the member still null the two would call each other without end.
		presetList = new UPresetListValue (this, list, this);
		presetList->addHook (new UPresetControllerHook (true));
		buildPresetMenu ();
	}
	return presetList;
}

void ASlotFolder::buildPresetMenu ()
{
	// Builds a new menu each time. It also runs just before the menu pops up, so the presets shown
	// are the current ones.
	UMenu* menu = getPresetListValue ()->buildPresetMenu ();
	menu->hideRedundantSeparators ();
	if (!presetsMenu)
	{
		presetsMenu = new UMenuValue (nullptr, UMenuValue::kTellTarget);
		presetsMenu->setTarget (this, kPresetsMenuTag, false);
	}
	// The rack is the item's target, so choosing it comes back to handleMessage under this tag.
	menu->appendItem (getTranslatedLiteral ("Reset Inserts"), kResetInsertsTag, this);
	presetsMenu->setMenu (menu);
	// Gives up the builder's own reference; from here the menu value keeps the menu.
	menu->release ();
}

int32 ASlotFolder::sectionIndex (const char8* section) const
{
	if (!section || !*section)
		return -1;
	// Section names count from 1, so "3" gives 2. An empty text, a number outside the rack or no
	// number at all gives -1, which stands for the whole rack.
	const long number = std::strtol (section, nullptr, 10);
	return number >= 1 && number <= count () ? static_cast<int32> (number - 1) : -1;
}

void ASlotFolder::fillContextMenu (UMenu& menu, int32 slotIndex)
{
	// The slot index only changes the titles. The commands are the same for both and come back
	// through interpretEdit with the index worked out again from the section.
	const bool slotSection = slotIndex >= 0;
	menu.appendCommandItem ("Edit", "Activate/Deactivate", getTranslatedLiteral (slotSection ? "Bypass Slot" : "Bypass"));
	menu.appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	menu.appendCommandItem ("Edit", "Copy", getTranslatedLiteral (slotSection ? "Copy Slot" : "Copy"));
	if (UMenuItem* item = menu.appendCommandItem ("Edit", "Paste", getTranslatedLiteral (slotSection ? "Paste Slot" : "Paste")))
		item->setEnabled (canPaste (slotSection));
	menu.appendCommandItem ("Edit", "Delete", getTranslatedLiteral (slotSection ? "Clear Slot" : "Clear"));
}

bool ASlotFolder::interpretEdit (const char8* name, int32 slotIndex, bool onlyCheck)
{
	auto is = [&] (const char8* text) { return std::strcmp (name, text) == 0; };
	// Answers false for commands that are not the rack's, which lets handleMessage go on with
	// them.
	if (!is ("Activate/Deactivate") && !is ("Delete") && !is ("Copy") && !is ("Paste"))
		return false;
	if (onlyCheck)
		return true;
	if (is ("Activate/Deactivate"))
	{
		// The target has to be set first: updateFrom ignores a value that does not point at the
		// rack, and the notification is what leads to setRackBypass.
		bypassValue.setTarget (this, kBypassTag, false);
		bypassValue.setValueAndNotify (isBypassed () ? 0 : 1);
	}
	else if (is ("Delete"))
	{
		if (slotIndex < 0)
		{
			resetWarnValue.setValueAndNotify (1);
		}
		else if (ASlot* slot = getSlot (slotIndex))
		{
			slot->reset ();
			// An emptied slot no longer counts for the rack's bypass or active state, so both are
			// worked out anew.
			updateBypassState ();
			updateActiveState (false);
		}
	}
	else if (is ("Copy"))
		copyToClipboard (slotIndex >= 0);
	else
		paste ();
	return true;
}

int32 ASlotFolder::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("MenuValueBeforePopup"))
		if (auto* value = FCast<UMenuValue> (message->getCmObject ("Value")); value && value->getTag () == kPresetsMenuTag)
			buildPresetMenu ();
	// "Reset Inserts" asks before the presets menu shows it: it can be chosen.
	if (message->hasId ("MenuCanSelect") && message->getInt ("Tag") == kResetInsertsTag)
		return 1;
	// Only the rack's own entry is handled here; another menu choice is answered with 0 at once
	// and does not reach the base class.
	if (message->hasId ("MenuSelect"))
	{
		if (message->getInt ("Tag") != kResetInsertsTag)
			return 0;
		resetWithWarning ();
		return 1;
	}
	// Context menus and edit commands are taken only when they are marked as meant for this place.
	const bool inPlace = message->getInt ("InPlace") != 0;
	const int32 slotIndex = sectionIndex (message->getString8 ("sectionID"));
	if (inPlace && message->hasId ("ContextMenu"))
		if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
		{
			fillContextMenu (*menu, slotIndex);
			return 1;
		}
	// The question whether a command applies and the command itself take the same path, so the two
	// answers cannot drift apart.
	const bool check = message->hasId ("CanInterpret");
	if (inPlace && (check || message->hasId ("Interpret")))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			if (String (action->getCategory ()) == String ("Edit") &&
			    interpretEdit (String (action->getName ()).text8 (), slotIndex, check))
				return 1;
	if (message->hasId ("ASlotDragging"))
		return receiveSlotDrag (message) ? 1 : 0;
	if (message->hasId ("Section Drop"))
	{
		// The source is emptied unless the message asks for a duplicate. A rack dropped on itself
		// changes nothing, but the drop still counts as handled.
		auto* source = FCast<ASlotFolder> (message->getCmObject ("sourceDevice"));
		if (source && source != this)
			takeOverFolder (source, message->getInt ("duplicate") != 1);
		return 1;
	}
	return PDeviceNode::handleMessage (message);
}

//------------------------------------------------------------------------
// Slot drags
//------------------------------------------------------------------------

namespace
{
bool slotFolderAskReplace (const char16* text)
{
	return runAlert (text, getTranslatedLiteral ("Replace"), getTranslatedLiteral ("Cancel")) == 1;
}

ASlotFolder::ReplaceQuestion gSlotFolderReplaceQuestion = &slotFolderAskReplace;

/** The slot's patch as attributes (null without a patcher). */
IPtr<FAttributes> storedPatch (ASlot* slot)
{
	KpxOpPatcher* patcher = slot ? slot->getPatcher () : nullptr;
	// A slot without a patcher, such as a send, has no patch; restorePatch takes the null and does
	// nothing.
	if (!patcher)
		return nullptr;
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	return patcher->storeAttributes (*set) ? set : nullptr;
}

void restorePatch (ASlot* slot, FAttributes* set)
{
	KpxOpPatcher* patcher = slot ? slot->getPatcher () : nullptr;
	// The slot tells of changed routing only when a patch was really loaded.
	if (patcher && set && patcher->loadAttributes (*set))
		slot->changed (ASlotChange::kRoutingChanged);
}
} // namespace

ASlotFolder::ReplaceQuestion ASlotFolder::setReplaceQuestion (ReplaceQuestion question)
{
	// A null question brings back the standard alert, so receiveSlotDrag can call the pointer
	// without a test.
	return std::exchange (gSlotFolderReplaceQuestion, question ? question : &slotFolderAskReplace);
}

bool ASlotFolder::receiveSlotDrag (FMessage* message)
{
	auto* target = FCast<ASlotFolder> (message->getCmObject ("targetFolder"));
	auto* targetSlot = FCast<ASlot> (message->getCmObject ("targetSlot"));
	// A drag may name only the slot; the folder then comes from it. The same is done for the
	// source below.
	if (!target && targetSlot)
		target = targetSlot->getFolder ();
	if (!target || target != this)
		return false;
	auto* sourceFolder = FCast<ASlotFolder> (message->getCmObject ("sourceFolder"));
	auto* sourceSlot = FCast<ASlot> (message->getCmObject ("sourceSlot"));
	if (!sourceFolder && sourceSlot)
		sourceFolder = sourceSlot->getFolder ();
	const bool copy = message->getInt ("sourceCopy") == 1;
	const bool replace = message->getInt ("targetReplace") == 1;
	if (replace && targetSlot && targetSlot->getSlotDevice ())
	{
		String question;
		question.formatWide (getTranslatedLiteral ("Are you sure you want to replace the plugin \"%s\"?"),
		                     String (targetSlot->getSlotDevice ()->getDisplayName ()).text16 ());
		// A refused replacement still returns true: the drag was meant for this rack and is
		// finished, with nothing moved.
		if (!gSlotFolderReplaceQuestion (question.text16 ()))
			return true;
	}
	dropSlot (sourceFolder, sourceSlot, targetSlot, copy, replace, message->getString8 ("sourceUID"));
	return true;
}

namespace
{
/** The speakers a slot asks of its plug-in, taken before the plug-in leaves
 * and asked again in the slot it goes to (or is copied to). */
struct AskedSpeakers
{
	ASpeakerArrangement input;
	ASpeakerArrangement output;

	explicit AskedSpeakers (const APluginSlot& slot) : input (slot.getRequestedInput ()), output (slot.getRequestedOutput ()) {}
	void askOf (APluginSlot& slot) const
	{
		// Slots that ask for no speakers on either side make no request, which leaves the plug-in
		// with its own arrangement.
		if (input.countSpeakers () > 0 || output.countSpeakers () > 0)
			slot.askSpeakers (input, output);
	}
};
} // namespace

bool ASlotFolder::movePlugin (ASlot* from, ASlot* to)
{
	auto* source = FCast<APluginSlot> (from);
	auto* target = FCast<APluginSlot> (to);
	// Needs a plug-in in the source and an empty target. Otherwise it returns false before
	// anything is changed.
	if (!source || !target || !source->getSlotDevice () || target->getSlotDevice ())
		return false;
	// Patch, speakers, switch and bypass are all read before the detach, which empties the slot
	// they belong to.
	IPtr<FAttributes> patch = storedPatch (source);
	const AskedSpeakers asked (*source);
	const bool wasOn = source->getOnValue ().getValue () > 0;
	if (wasOn)
		source->getOnValue ().setValueAndNotify (0);
	// The bypass goes with the plug-in: the emptied slot keeps none (the
	// detach lifts it), and the target's own, if any, goes.
	const bool wasBypassed = source->isBypassed ();
	// So does the rack's memory of its own bypass (what it comes back to
	// when the rack's bypass is lifted): kept by position, it would be
	// another plug-in's after the move.
	ASlotFolder* sourceRack = source->getFolder ();
	const bool remembered = sourceRack && sourceRack->takeBypassMemory (source->getIndex ());
	// The detach hands over the child list's reference. Held here, it keeps the plug-in alive
	// between the two slots; the target takes its own.
	auto device = IPtr<PDeviceNode>::adopt (source->detachDevice ());
	target->installPlugin (device.get ());
	if (ASlotFolder* owner = target->getFolder ())
	{
		target->setOwnerTitle (owner->getOwnerName ());
		owner->putBypassMemory (target->getIndex (), remembered);
	}
	restorePatch (target, patch.get ());
	asked.askOf (*target);
	if (target->isBypassed () != wasBypassed)
		target->setBypass (wasBypassed);
	// Switched on last, once patch, speakers and bypass are in place.
	if (wasOn)
		target->getOnValue ().setValueAndNotify (1);
	return true;
}

bool ASlotFolder::takeBypassMemory (int32 index)
{
	if (index < 0 || size_t (index) >= bypassMemory.size ())
		return false;
	const bool remembered = bypassMemory[size_t (index)];
	// Taking clears the entry, so the state cannot be applied to the next plug-in in that
	// position.
	bypassMemory[size_t (index)] = false;
	return remembered;
}

void ASlotFolder::putBypassMemory (int32 index, bool remembered)
{
	if (index < 0 || size_t (index) >= slots.size ())
		return;
	if (size_t (index) >= bypassMemory.size ())
	{
		// A position past the end counts as false anyway, as setRackBypass fills up with false, so
		// only a true makes the memory grow.
		if (!remembered)
			return;
		bypassMemory.resize (slots.size (), false);
	}
	bypassMemory[size_t (index)] = remembered;
}

namespace
{
/** The nearest slot of the folder holding no device: upward from after the
 * position first, then downward from before it; -1 when none. */
int32 nearestEmptySlot (const ASlotFolder& folder, int32 at)
{
	// Slots after the position win even when one before it is closer: at position 2 with 1 and 4
	// empty the result is 4.
	for (int32 i = at + 1; i < folder.count (); i++)
		if (!folder.getSlot (i)->getSlotDevice ())
			return i;
	for (int32 i = at - 1; i >= 0; i--)
		if (!folder.getSlot (i)->getSlotDevice ())
			return i;
	return -1;
}

/** The source's plug-in made anew in the empty target from its class and
 * state, with its patch and on switch. */
bool copyPluginByClass (APluginSlot* source, APluginSlot* target)
{
	FUID classId;
	ASlotFolder* from = source->getFolder ();
	// The class comes from the live device where it gives one, else from the id the slot last
	// noted. The source must hold a device, because its state is read below without a test.
	if (!from || !from->getPluginClassId (source->getIndex (), classId))
		classId = source->getLastClassId ();
	auto state = IPtr<FAttributes>::adopt (new FAttributes);
	const bool stored = source->getSlotDevice ()->storeAttributes (*state);
	IPtr<FAttributes> patch = storedPatch (source);
	const AskedSpeakers asked (*source);
	const bool wasOn = source->isOn ();
	const bool wasBypassed = source->isBypassed ();
	if (!classId.isValid () || !target->loadPluginClass (classId, false, false, true))
		return false;
	// State first, then patch and speakers, then bypass, and the switch last, so the copy is
	// switched on with its settings complete.
	if (stored)
		target->restorePluginState (*state);
	restorePatch (target, patch.get ());
	asked.askOf (*target);
	// The copy is bypassed as its original is.
	if (wasBypassed)
		target->setBypass (true);
	// Tested because loading may have switched the slot on already.
	if (wasOn && !target->isOn ())
		target->getOnValue ().setValueAndNotify (1);
	return true;
}
} // namespace

bool ASlotFolder::isFull () const
{
	return std::all_of (slots.begin (), slots.end (), [] (const ASlot* slot) { return slot->getSlotDevice () != nullptr; });
}

bool ASlotFolder::dropSlot (ASlotFolder* sourceFolder, ASlot* sourceSlot, ASlot* targetSlot, bool copy, bool replace,
                            const char8* classIdText)
{
	// A drop beside any slot is no error and changes nothing.
	if (!targetSlot)
		return true;
	auto* source = FCast<APluginSlot> (sourceSlot);
	auto* target = FCast<APluginSlot> (targetSlot);
	if (!target || target->getFolder () != this)
		return false;
	// An empty source slot counts as no source, so the drop then depends on the class id.
	if (source && !source->getSlotDevice ())
		source = nullptr;
	if (source == target)
		return false;
	const bool targetEmpty = target->getSlotDevice () == nullptr;
	bool targetCleared = false;
	if (replace && !targetEmpty)
	{
		// Replacing asks nothing more: the drop asked already.
		target->getSlotDevice ()->clearTouched ();
		target->removePlugin ();
		// The removal can leave the plug-in in place; the drop is then given up, and the target
		// still holds what it held.
		if (target->getSlotDevice ())
			return false;
		targetCleared = true;
	}
	const bool sameFolder = sourceFolder == this;
	if (source && (copy || !sameFolder) && (targetEmpty || targetCleared))
	{
		// A copy, or a move out of another rack: the target makes a device
		// of its own from class and state; a move then empties the source.
		if (!copyPluginByClass (source, target))
			return false;
		if (!copy)
		{
			// Done before the source is emptied: the remembered bypass belongs to the plug-in and
			// goes to its new position.
			if (sourceFolder)
				putBypassMemory (target->getIndex (), sourceFolder->takeBypassMemory (source->getIndex ()));
			source->getSlotDevice ()->clearTouched ();
			return source->removePlugin ();
		}
		return true;
	}
	if (source && (targetEmpty || (sameFolder && targetCleared)))
		return movePlugin (source, target);
	// Insert before the target, shifting the plug-ins up to the nearest empty
	// slot. A moved source frees its own slot; a copy frees none.
	const bool moving = source && !copy;
	// A full rack has room only for a move inside it, since the moved plug-in frees its own slot.
	// A copy or a plug-in from elsewhere needs an empty slot.
	const bool room = !isFull () || (moving && sameFolder && !targetCleared);
	if (!room)
		return false;
	if (!source && (!classIdText || !*classIdText))
		return false;
	IPtr<PDeviceNode> device;
	IPtr<FAttributes> patch;
	std::optional<AskedSpeakers> asked;
	bool wasOn = false;
	bool wasBypassed = false;
	bool remembered = false; ///< the rack's memory of the moved plug-in's own bypass
	// The moved plug-in is taken out before the search for an empty slot, so that its own slot can
	// be the one found.
	if (moving)
	{
		patch = storedPatch (source);
		asked.emplace (*source);
		wasOn = source->getOnValue ().getValue () >= 1;
		if (wasOn)
			source->getOnValue ().setValueAndNotify (0);
		wasBypassed = source->isBypassed ();
		if (sourceFolder)
			remembered = sourceFolder->takeBypassMemory (source->getIndex ());
		device = IPtr<PDeviceNode>::adopt (source->detachDevice ());
	}
	const int32 at = target->getIndex ();
	// An emptied target takes the plug-in in place.
	const int32 empty = target->getSlotDevice () ? nearestEmptySlot (*this, at) : -1;
	// Shifting starts beside the empty slot and works toward the target, because movePlugin needs
	// an empty slot to move into. With A, B, C and C dropped on A: B goes to the third slot, A to
	// the second, and C lands in the first. With A dropped on C, the gap is in front: B and C move
	// down, giving B, C, A.
	if (empty > at)
		for (int32 p = empty - 1; p >= at; p--)
			movePlugin (getSlot (p), getSlot (p + 1));
	else if (empty >= 0)
		for (int32 p = empty; p < at; p++)
			movePlugin (getSlot (p + 1), getSlot (p));
	bool done = true;
	// Three sources are possible: the plug-in taken out above, a copy made from the source slot,
	// or a new plug-in from the class id in the message.
	if (device)
	{
		target->installPlugin (device.get ());
		putBypassMemory (target->getIndex (), remembered);
		restorePatch (target, patch.get ());
		asked->askOf (*target);
		if (target->isBypassed () != wasBypassed)
			target->setBypass (wasBypassed);
		if (wasOn)
			target->getOnValue ().setValueAndNotify (1);
	}
	else if (source)
		done = copyPluginByClass (source, target);
	else
	{
		FUID classId;
		done = classId.fromString (classIdText) && target->loadPluginClass (classId, false, false, true);
	}
	target->setOwnerTitle (getOwnerName ());
	return done;
}

//------------------------------------------------------------------------
// Stored forms
//------------------------------------------------------------------------

bool ASlotFolder::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 version = 0;
	int32 size = 0;
	if (!stream || !stream->readInt32 (version) || version > 1000)
		return false;
	if (!stream->readInt32 (size))
		return false;
	// The size counts from here, after the two numbers of the head.
	const int64 start = stream->tell ();
	const int64 total = stream->seek (0, 2);
	stream->seek (start, 0);
	// The block's end, capped to the stream: reading always goes on there.
	const int64 end = std::min<int64> (total, start + std::max (size, 0));
	bool ok = bypassValue.load (archive);
	// The recorded bypass states belong to the plug-ins being replaced.
	forgetBypassMemory ();
	int32 separation = 0;
	int32 stored = 0;
	// The two numbers take eight bytes, which must lie inside the block.
	ok = ok && stream->tell () + 8 <= end && stream->readInt32 (separation) && stream->readInt32 (stored);
	if (ok)
		setPreFaderCount (separation);
	for (int32 i = 0; ok && i < stored; i++)
	{
		ASlot* slot = getSlot (i);
		// A block with more slots than the rack has, or one that ends early, fails the load; the
		// slots read up to there keep what they got.
		if (!slot || stream->tell () >= end)
		{
			ok = false;
			break;
		}
		ok = loadingPreset ? slot->loadAsPreset (archive) : slot->load (archive);
		ok = ok && stream->tell () <= end;
	}
	stream->seek (end, 0);
	// Works the bypass out from the loaded slots, so their states decide over the stored switch.
	updateBypassState ();
	updateActiveState (false);
	return ok && archive.checkStatus () == FArchive::kOk;
}

bool ASlotFolder::store (FArchive& archive)
{
	return archive.checkStatus () == FArchive::kOk;
}

bool ASlotFolder::loadAsPreset (FArchive& archive)
{
	// Passed on through load, which then calls loadAsPreset on the slots, so that they too know it
	// is a preset.
	loadingPreset = true;
	const bool result = load (archive);
	loadingPreset = false;
	return result;
}

bool ASlotFolder::storeAttributes (FAttributes& set)
{
	// The order of these four entries matters: restoresUnchanged reads them by position and gives
	// up if one stands elsewhere.
	set.setInt ("Bypass", isBypassed () ? 1 : 0);
	set.setInt ("SeparationPosition", preFaderCount);
	for (ASlot* slot : slots)
		set.storeObjectInSubList ("Slot", slot, false);
	set.setInt ("SummingMode", isSummingMode () ? 1 : 0);
	return true;
}

bool ASlotFolder::restsAsStored (int64 bypass, int64 separation, int64 summing)
{
	// Any bypass memory rules the short cut out, since a real restore would clear it. The same
	// holds for the switches that are not stored: one that is set means the rack is not at rest.
	if (hasBypassMemory || bypassMemoryHeld || !bypassMemory.empty ())
		return false;
	for (UValue* value : {&activeValue, &editValue, &resetValue, &resetWarnValue})
		if (value->getValue () != 0)
			return false;
	return bypass == (isBypassed () ? 1 : 0) && separation == preFaderCount && summing == (isSummingMode () ? 1 : 0);
}

bool ASlotFolder::restoresUnchangedAs (int64 bypass, int64 separation, int64 summing, int32 emptySlots)
{
	// Answers from plain numbers, without an attribute set: the caller states how many empty slots
	// are stored, and that must be the whole rack.
	if (emptySlots != count () || !restsAsStored (bypass, separation, summing))
		return false;
	for (int32 i = 0; i < count (); i++)
	{
		// Compares the exact class, so a slot of a derived class, which may hold more state, does
		// not pass.
		ASlot* slot = slots[static_cast<size_t> (i)];
		if (!slot || slot->getClassInfo () != &APluginSlot::metaClass || !static_cast<APluginSlot*> (slot)->restsEmpty ())
			return false;
	}
	return true;
}

bool ASlotFolder::restoresUnchanged (FAttributes& set)
{
	// The rack's own entries as the rack holds them, in the order it writes
	// them, and nothing else (read in place, without a search by name).
	if (set.countAttributes () != 4)
		return false;
	// The kind and the key are both checked at the position; a number stored in another form sends
	// the rack to the full restore.
	const auto storedInt = [&set] (int32 index, const char8* key, int64& value) {
		FStringIDAttribute* entry = set.entryAt (index);
		if (!entry || entry->getKind () != FAttributeValue::kInteger || std::strcmp (entry->getKey (), key) != 0)
			return false;
		value = entry->getRawInt ();
		return true;
	};
	int64 bypass = 0, separation = 0, summing = 0;
	if (!storedInt (0, "Bypass", bypass) || !storedInt (1, "SeparationPosition", separation) ||
	    !storedInt (3, "SummingMode", summing) || !restsAsStored (bypass, separation, summing))
		return false;
	FStringIDAttribute* entry = set.entryAt (2);
	auto* stored = entry && std::strcmp (entry->getKey (), "Slot") == 0 ? FCast<FSubList> (entry->getObjectValue ())
	                                                                     : nullptr;
	if (!stored || stored->count () != count ())
		return false;
	// One slot that differs is enough for the full restore, and nothing has been changed up to
	// that point.
	for (int32 i = 0; i < count (); i++)
	{
		FAttributes* slotSet = stored->at (i);
		if (!slotSet || !slots[static_cast<size_t> (i)]->restoresUnchanged (*slotSet))
			return false;
	}
	return true;
}

bool ASlotFolder::restoreAttributes (FAttributes& set, bool fromClipboard)
{
	// A rack restored to what it holds (most of a project's, empty) tells
	// its slots nothing.
	if (restoresUnchanged (set))
		return true;
	// The variable starts with the present state, so a set without the entry keeps it.
	bool flag = isBypassed ();
	if (set.getBool ("Bypass", flag))
		setBypassed (flag);
	std::fill (bypassMemory.begin (), bypassMemory.end (), false);
	bypassMemoryHeld = false;
	int32 separation = preFaderCount;
	if (set.getInt32 ("SeparationPosition", separation))
		setPreFaderCount (separation);
	const int32 stored = set.countList ("Slot");
	set.resetList ("Slot");
	int32 i = 0;
	// Stops at the shorter of the two, the rack or the stored list.
	for (; i < count () && i < stored; i++)
	{
		FAttributes* slotSet = set.nextSubAttributes ("Slot");
		if (!slotSet)
			break;
		slots[static_cast<size_t> (i)]->restoreAttributes (*slotSet, fromClipboard);
		slotSet->release ();
	}
	// Looks at stored slots beyond the rack's end, for projects only and not for presets or pasted
	// content. With 8 slots and 10 stored, the last two are checked, and one in use brings a
	// single warning; empty ones are dropped without a word.
	if (!fromClipboard && i == count ())
	{
		const bool sends = String (getName ()).contains (ConstString ("Sends"), 1);
		for (; i < stored; i++)
		{
			FAttributes* slotSet = set.nextSubAttributes ("Slot");
			if (!slotSet)
				continue;
			const bool used =
			    sends ? ASendSlot::storedSlotIsAssigned (*slotSet) : APluginSlot::storedSlotHasPlugin (*slotSet);
			slotSet->release ();
			if (used)
			{
				reportSurplusSlot ();
				break;
			}
		}
	}
	// Leaves the cursor at the start for the next reader of the same set.
	set.resetList ("Slot");
	if (set.getBool ("SummingMode", flag))
		setSummingMode (flag);
	updateActiveState (false);
	return true;
}

void ASlotFolder::reportSurplusSlot ()
{
	UApplication* application = UApplication::getCurrent ();
	if (!application)
		return;
	const String name (getName ());
	const bool sends = name.contains (ConstString ("Sends"), 1);
	if (name.contains (ConstString ("Instrument"), 1))
	{
		application->addWarningOnce ("kNumInstrumentSlots",
		                             u"The project file contains more instrument slots than supported by this program "
		                             u"version. The slots are being discarded.");
		return;
	}
	// With a channel name the warning names the channel and appears for each rack concerned.
	// Without one it is given once under a fixed key, as for instruments.
	if (!channelName.isEmpty ())
	{
		String text;
		text.formatWide (sends ? u"Channel '%s' contains more send slots than supported by this program version. The "
		                         u"slots are being discarded."
		                       : u"Channel '%s' contains more insert slots than supported by this program version. The "
		                         u"slots are being discarded.",
		                 String (channelName).text16 ());
		application->addWarning (text.text16 ());
		return;
	}
	if (sends)
		application->addWarningOnce ("kNumSendsSlotFx", u"The project file contains more send slots than supported by "
		                                                u"this program version. The slots are being discarded.");
	else
		application->addWarningOnce ("kNumInsertsFx", u"The project file contains more insert slots than supported by "
		                                              u"this program version. The slots are being discarded.");
}

FAttributes* ASlotFolder::storePreset ()
{
	// The caller gets the set with one reference and has to release it or pass it on.
	auto* set = new FAttributes;
	storeAttributes (*set);
	// The set has to stand on its own from here: takeOverFolder resets the source before reading
	// it, and the clipboard keeps it while the rack goes on changing.
	set->makeOwnedCopies ();
	return set;
}

bool ASlotFolder::restorePreset (FAttributes* set)
{
	if (!set)
		return false;
	UController* controller = UController::instance ();
	if (controller)
		controller->setWaitCursor (true);
	// A set may have been read before, which leaves its cursors at the end and would make the slot
	// list look empty.
	set->resetCursors ();
	reset ();
	// Restored as clipboard content, which leaves out the warnings about surplus slots.
	const bool result = restoreAttributes (*set, true);
	if (controller)
		controller->setWaitCursor (false);
	return result;
}

FAttributes* ASlotFolder::createPresetAttributes (CmObject* object)
{
	auto* folder = FCast<ASlotFolder> (object);
	return folder ? folder->storePreset () : nullptr;
}

bool ASlotFolder::restorePreset (CmObject* object, CmObject* data)
{
	auto* folder = FCast<ASlotFolder> (object);
	return folder && folder->restorePreset (FCast<FAttributes> (data));
}

static int32 aslotfolderClipboardKind (const char8* name, bool slotSection)
{
	// The kind records both the rack's type and whether a slot or the whole rack was the section.
	// Racks of other names get 0, which canPaste refuses.
	if (ConstString (name) == ConstString ("Inserts"))
		return slotSection ? 3 : 2;
	if (ConstString (name) == ConstString ("Sends"))
		return slotSection ? 5 : 4;
	return 0;
}

bool ASlotFolder::copyToClipboard (bool slotSection)
{
	KpxMixerClipboard* clipboard = KpxMixerClipboard::instance ();
	if (!clipboard)
		return false;
	clipboard->set (aslotfolderClipboardKind (getName (), slotSection), storePreset ());
	return true;
}

bool ASlotFolder::canPaste (bool slotSection) const
{
	const KpxMixerClipboard* clipboard = KpxMixerClipboard::instance ();
	const int32 kind = aslotfolderClipboardKind (getName (), slotSection);
	// The kinds have to be equal, so a rack copied as a whole cannot be pasted on a slot, nor
	// inserts on sends.
	return clipboard && kind != 0 && clipboard->getContent () && clipboard->getKind () == kind;
}

bool ASlotFolder::paste ()
{
	const KpxMixerClipboard* clipboard = KpxMixerClipboard::instance ();
	FAttributes* content = clipboard ? clipboard->getContent () : nullptr;
	if (!content)
		return false;
	// The same content can be pasted repeatedly, so its cursors go back to the start each time.
	content->resetCursors ();
	return restoreAttributes (*content, true);
}

bool ASlotFolder::takeOverFolder (ASlotFolder* source, bool move)
{
	if (!source)
		return false;
	// Stored before the source is reset and restored after it, so in a move the two racks do not
	// hold the same plug-ins at once.
	FAttributes* set = source->storePreset ();
	if (move)
		source->reset ();
	set->resetCursors ();
	restoreAttributes (*set, true);
	set->release ();
	return true;
}

bool ASlotFolder::hasLoadedSlot () const
{
	// Asks for an operator and not for a device, so a slot with only a plugin pointer counts, and
	// a device without an operator does not.
	return std::any_of (slots.begin (), slots.end (), [] (const ASlot* slot) { return slot->getEffectOperator () != nullptr; });
}
