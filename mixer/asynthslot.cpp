// The instrument slot: its process unit, output channels, freeze players
// and stored forms (see aslotfolder.h). Main thread throughout.
#include "mixer/aslotfolder.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxopfreezeplayer.h"
#include "engine/channel/kpxprocesssynth.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/isoundextraction.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/operators/kpxopeffect.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"
#include "framework/actions/gaction.h"
#include "framework/preferences/gpreference.h"
#include "transport/solo/psolomanager.h"
#include "ui/app/ucontroller.h"
#include "values/ustringvalue.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fpath.h"
#include "ui/app/uapplication.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

DEFINE_DEVICE_CLASS (ASynthSlot, &APluginSlot::metaClass, 0);

namespace {

// Null until a handler is set; without one, setFreeze fails for every request that would change
// the state.
ASynthSlot::FreezeHandler gSynthFreezeHandler = nullptr;
// The number is the position in the preference menu: 0 creates the track without asking, 1 never
// creates it, 2 asks. It starts at 2.
std::atomic<int32> gAskCreateMidiTrack {2};

/** The application creates the track: an "AddTrack" / "MIDI" action it
 * interprets. */
bool synthInterpretAddTrack (ASynthSlot&, PPort* midiInput, const String& name)
{
	UApplication* application = UApplication::getCurrent ();
	if (!application)
		return false;
	auto action = adoptPtr (new GAction ("AddTrack", "MIDI"));
	if (midiInput)
		action->setObjectAttribute ("Output", midiInput, false);
	action->setStringAttribute ("Name", name.text16 ());
	action->setIntAttribute ("NoAutoMidiChannel", 1);
	action->setIntAttribute ("ConnectDefQuickControls", 1);
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	return application->handleMessage (message.get ()) > 0;
}
ASynthSlot::MidiTrackMaker gSynthMidiTrackMaker = &synthInterpretAddTrack;

/** The plug-in's MIDI inputs (its ports of type "midi"); none for a device
 * without ports. */
std::vector<PPort*> synthMidiInputs (PDeviceNode* node)
{
	std::vector<PPort*> inputs;
	if (auto* device = FCast<PDevice> (node))
		for (int32 i = 0, n = device->countInputs ("midi"); i < n; i++)
			if (PPort* port = device->getInput (i, "midi"))
				inputs.push_back (port);
	return inputs;
}

/** One graph edit of the mixer's root (none without a root): begun here,
 * its end deferred to the idle step's rebuild. */
struct SynthGraphEdit
{
	// Read once, so that the edit is begun and marked on the same root even if the mixer's current
	// one changes in between. Edits nest: setDevice holds one while releaseUnit and
	// deactivateOutput open their own.
	KpxProcessRoot* root = KPXMixerDevice::currentProcessRoot ();
	SynthGraphEdit ()
	{
		if (root)
			root->beginGraphEdit ();
	}
	~SynthGraphEdit ()
	{
		if (root)
			root->markGraphChanged ();
	}
	SynthGraphEdit (const SynthGraphEdit&) = delete;
	SynthGraphEdit& operator= (const SynthGraphEdit&) = delete;
};

/** The channel reads a bus of its own of the shape (an instrument output's). */
void synthFeedChannel (KPXChannel* channel, const ASpeakerArrangement& shape)
{
	// This replaces the channel's input bus, so it has to run before the unit is connected to
	// channel->getInputBus (). In the other order the unit would stay connected to the bus that
	// was taken away.
	auto bus = IPtr<KpxOpBus>::adopt (new KpxOpBus ("synth output bus", KpxBusType::kInstrument));
	bus->applyArrangements (shape, shape);
	channel->replaceInputBus (bus.get ());
}

/** A list's entries are read at most this many times. */
int32 synthBoundedCount (FAttributes& set, const char8* name)
{
	// A longer list is cut, not refused: the entries beyond kMaxOutputs are simply not read.
	return std::min (set.countList (name), ASynthSlot::kMaxOutputs);
}

} // namespace

// The three values report to this slot, and updateFrom tells them apart by address. The menu value
// must be made before rebuildOutputMenu, which fills its menu; without a unit there are no outputs
// and the menu stays empty.
ASynthSlot::ASynthSlot (ASlotFolder* folder, int32 index) : APluginSlot (folder, index, kInstrumentKind)
{
	freezeValue.setTarget (this, kFreezeTag, false);
	extractSound.setTarget (this, kExtractSoundTag, false);
	activateOutput_ = new UMenuValue (nullptr, UMenuValue::kTagMode);
	activateOutput_->setTarget (this, kActivateOutputTag, false);
	rebuildOutputMenu (false);
}

// Only the base part is copied. The unit, output channels and freeze players stay with the source,
// and the copy makes values of its own, so the two slots share no menu or target.
ASynthSlot::ASynthSlot (const ASynthSlot& other) : APluginSlot (other)
{
	freezeValue.setTarget (this, kFreezeTag, false);
	extractSound.setTarget (this, kExtractSoundTag, false);
	activateOutput_ = new UMenuValue (nullptr, UMenuValue::kTagMode);
	activateOutput_->setTarget (this, kActivateOutputTag, false);
	rebuildOutputMenu (false);
}

// Players and channels go before the unit, because both are unhooked through processSynth. Once
// releaseUnit has run, the pointer is null and the outputs could no longer be disconnected.
ASynthSlot::~ASynthSlot ()
{
	// The base's destruction no longer reaches this class's setDevice.
	clearFreezePlayers ();
	for (int32 i = 0; i < static_cast<int32> (outputChannels.size ()); i++)
		deactivateOutput (i);
	releaseUnit ();
	clearLegacyArrangements ();
	// The values are members or counted objects that may outlive this body, so none may keep a
	// target that is being destroyed.
	freezeValue.setTarget (nullptr, 0, false);
	extractSound.setTarget (nullptr, 0, false);
	activateOutput_->setTarget (nullptr, 0, false);
	activateOutput_->release ();
}

// Takes a unit that belongs to someone else: ownsUnit is false, so releaseUnit later forgets it
// without touching the root or its reference count. The players go first, while the unit they are
// hooked into is still the current one. Output channels are left as they are.
void ASynthSlot::setProcessSynth (KpxProcessSynth* unit)
{
	if (unit == processSynth)
		return;
	clearFreezePlayers ();
	releaseUnit ();
	processSynth = unit;
	ownsUnit = false;
	rebuildOutputMenu (false);
}

void ASynthSlot::releaseUnit ()
{
	// The pointer is emptied before anything else, so a second call finds nothing to do. A
	// borrowed unit ends here; an owned one leaves the root's children before the slot drops its
	// reference.
	KpxProcessSynth* unit = std::exchange (processSynth, nullptr);
	if (!unit || !std::exchange (ownsUnit, false))
		return;
	SynthGraphEdit edit;
	if (edit.root)
		edit.root->removeChild (unit);
	unit->release ();
}

int32 ASynthSlot::countOutputs () const
{
	return processSynth ? processSynth->countOutputs () : 0;
}

String ASynthSlot::getOutputName (int32 index) const
{
	String name;
	name.format ("Out %d", index + 1);
	return name;
}

void ASynthSlot::setDevice (PDeviceNode* newDevice, bool destroyOld)
{
	// Only a repeated non-null device is skipped. Null always runs through, so a call with null
	// clears players, channels and unit even when the slot holds no device.
	if (newDevice && newDevice == getSlotDevice ())
		return;
	// One edit spans the removal of the old unit and the adding of the new one. The old unit must
	// go before the base swaps the device, since it was built around the old device's instrument
	// operator.
	SynthGraphEdit edit;
	clearFreezePlayers ();
	for (int32 i = 0; i < static_cast<int32> (outputChannels.size ()); i++)
		deactivateOutput (i);
	releaseUnit ();
	APluginSlot::setDevice (newDevice, destroyOld);
	if (newDevice)
		if (KpxOpEffect* instrument = getEffectOperator ())
		{
			// A missing plug-in's placeholder takes the speakers the older
			// form kept for it, so the stored outputs find their buses.
			IKpxSlotDevice* face = slotDevice ();
			if (arrangementsPending && face && face->isSlotPluginMissing ())
			{
				// The bus count comes first, then the shape of each bus: three stored outputs give
				// buses 0 to 2. Of the stored inputs only the first is used. Clearing the pending
				// flag makes sure that a later device does not take these speakers again.
				instrument->setOutputBusCount (int32 (legacyOutputs.size ()));
				for (int32 i = 0; i < int32 (legacyOutputs.size ()); i++)
					instrument->setOutputArrangement (i, *legacyOutputs[size_t (i)]);
				if (!legacyInputs.empty ())
					instrument->setInputArrangement (0, *legacyInputs.front ());
				arrangementsPending = false;
			}
			// The slot keeps the reference that comes with new, which is why ownsUnit is set. A
			// device without an effect operator never gets here: the slot then has no unit, and
			// countOutputs gives 0.
			processSynth = new KpxProcessSynth (String (newDevice->getName ()).text8 (), instrument);
			ownsUnit = true;
			if (edit.root)
				edit.root->addChild (processSynth);
		}
	rebuildOutputMenu (false);
	// A slot being restored gets its outputs from the stored form.
	if (processSynth && !restoring && (stateFlags & kLegacyLoading) == 0)
		activateOutput (0);
	// The instrument's own automation track (a loaded project brings its own).
	if (newDevice && getEffectOperator () && !restoring && (stateFlags & kLegacyLoading) == 0)
		announceAutomation (static_cast<FObject*> (newDevice));
}

bool ASynthSlot::activateOutput (int32 index)
{
	// The range check also proves that there is a unit, since countOutputs is 0 without one;
	// processSynth is used below without a further test. An output that is already active gives
	// false and changes nothing.
	if (!KPXMixerDevice::getInstance () || index < 0 || index >= countOutputs () || isOutputActive (index))
		return false;
	SynthGraphEdit edit;
	KPXChannel* channel = createOutputChannel (index);
	if (!channel)
		return false;
	// The slot's own reference to the channel, given back in deactivateOutput.
	channel->addRef ();
	// Grows the array to the number of outputs and never shrinks it here, so channels at higher
	// indices are not lost. With four outputs and an empty array it becomes four entries, all null
	// but the new one.
	outputChannels.resize (size_t (std::max<int32> (countOutputs (), int32 (outputChannels.size ()))), nullptr);
	outputChannels[size_t (index)] = channel;
	channel->setSoloPartner (this);
	// Naming and shaping come before connecting: setupOutputChannel may give the channel a new
	// input bus, and the unit must be connected to that one.
	setupOutputChannel (index, channel);
	processSynth->connectOutput (index, channel->getInputBus ());
	announceAutomation (static_cast<FObject*> (channel));
	rebuildOutputMenu (false);
	return true;
}

KPXChannel* ASynthSlot::createOutputChannel (int32 /*index*/)
{
	// The index makes no difference here: each output gets the same kind of channel. Null means
	// that there is no mixer or that it made none, and the callers treat both as failure.
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	return mixer ? mixer->createChannel (0, KPXChannel::kSynthChannel) : nullptr;
}

void ASynthSlot::announceAutomation (FUnknown* node)
{
	UApplication* application = UApplication::getCurrent ();
	if (!application || !node)
		return;
	auto message = adoptPtr (new FMessage ("CreateAutomation"));
	message->setObject ("DeviceNode", node);
	// The answer is not looked at, so an output counts as active even when no automation track is
	// made.
	application->handleMessage (message.get ());
}

void ASynthSlot::propagateSolo (KPXChannel* channel, bool soloed)
{
	if (PSoloManager* manager = PSoloManager::instance (); manager && manager->isSuspended ())
		return;
	// "SoloOff" is sent only when the last soloed output is released. With outputs 1 and 2 soloed,
	// releasing 1 sends nothing, as 2 still needs the instrument's MIDI; releasing 2 then sends
	// it. "SoloOn" goes out each time.
	if (!soloed)
		for (KPXChannel* other : outputChannels)
			if (other && other != channel && other->getSoloValue ().getValue () != 0)
				return;
	auto message = adoptPtr (new FMessage (soloed ? "SoloOn" : "SoloOff"));
	for (PPort* input : synthMidiInputs (getSlotDevice ()))
		input->sendMessage (message.get ());
}

std::atomic<int32>& ASynthSlot::askCreateMidiTrack ()
{
	return gAskCreateMidiTrack;
}

ASynthSlot::MidiTrackMaker ASynthSlot::setMidiTrackMaker (MidiTrackMaker maker)
{
	// Null puts the default maker back, so the pointer is never null and afterPluginSelected can
	// call it unchecked. The earlier maker is returned for the caller to restore.
	return std::exchange (gSynthMidiTrackMaker, maker ? maker : &synthInterpretAddTrack);
}

void ASynthSlot::afterPluginSelected ()
{
	PDeviceNode* device = getSlotDevice ();
	if (!device)
		return;
	const int32 modifiers = UController::instance () ? UController::instance ()->getModifiers () : 0;
	const String name (device->getName ());
	// Modifier bit 4 creates the track and bit 2 suppresses it, both without looking at the
	// preference; with both set, bit 4 wins. The preference decides only when neither is set, and
	// its value 1 falls through both branches, leaving create false.
	bool create = (modifiers & 4) != 0;
	if (!create && (modifiers & 2) == 0)
	{
		const int32 choice = askCreateMidiTrack ().load ();
		if (choice == 0)
			create = true;
		else if (choice == 2)
		{
			String question;
			question.formatWide (getTranslatedLiteral ("Do you want to create a MIDI track assigned to plugin \"%s\"?"),
			                     name.text16 ());
			create = runAlert (question.text16 (), getTranslatedLiteral ("Create"), getTranslatedLiteral ("Cancel")) == 1;
		}
	}
	if (!create)
		return;
	// Only the first MIDI input is assigned. A plug-in without one still gets its track, which
	// then has no "Output" set.
	const std::vector<PPort*> inputs = synthMidiInputs (device);
	gSynthMidiTrackMaker (*this, inputs.empty () ? nullptr : inputs.front (), name);
}

namespace {

void synthAskCreateMidiTrackChanged (UValue* value, int32 pass)
{
	// Pass 1 takes the preference's value into the setting; any other pass shows the setting in
	// the preference. The clamp keeps the setting within the three choices, so a value of 7
	// becomes 2 and asks.
	if (pass == 1)
		ASynthSlot::askCreateMidiTrack ().store (std::clamp (value->getValue (), 0, 2));
	else
		value->setValue (ASynthSlot::askCreateMidiTrack ().load ());
}

} // namespace

bool ASynthSlot::registerPreferences ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return false;
	// The order of the entries is their meaning: afterPluginSelected compares the chosen position
	// with 0 and 2. A new entry in between would change what an already chosen number does.
	auto* entries = new UStringListValue;
	for (const char8* entry : {"Always", "Do not", "Always ask to"})
		entries->appendString (getTranslatedLiteral (entry));
	auto preference = IPtr<GPreferenceValue>::adopt (
	    new GPreferenceValue (GPreferenceValue::kOptionMenu, getTranslatedLiteral ("Create MIDI track when loading KPXi"),
	                          &synthAskCreateMidiTrackChanged, 1, entries));
	preference->setKey ("KPX", "AskCreateMidiTrack");
	manager->addPreference (preference.get (), {String ("KPX"), String (getTranslatedLiteral ("Plug-ins"))});
	return true;
}

ONE_TIME_STARTUP (registerSynthSlotPreferences, "ASynthSlot", 50)
{
	// The result is dropped on purpose of the return below: startup goes on as a success even
	// without a preference manager.
	ASynthSlot::registerPreferences ();
	return true;
}

void ASynthSlot::deactivateOutput (int32 index)
{
	if (index < 0 || index >= static_cast<int32> (outputChannels.size ()) || !outputChannels[size_t (index)])
		return;
	SynthGraphEdit edit;
	// The entry is emptied first, so getOutputChannel already gives null, and a repeated call
	// returns early, if one of the steps below leads back here. The local pointer still carries
	// the slot's reference, which is released last to keep the channel alive until then.
	KPXChannel* channel = std::exchange (outputChannels[size_t (index)], nullptr);
	channel->setSoloPartner (nullptr);
	// The array may be longer than the instrument's present outputs. For such an index there is
	// nothing to disconnect, and only the channel is dropped.
	if (processSynth && index < countOutputs ())
	{
		// The player is taken off the output but stays in freezePlayers; clearFreezePlayers
		// releases it.
		if (frozen && getFreezePlayer (index))
			processSynth->setFrozen (index, nullptr);
		processSynth->connectOutput (index, nullptr);
	}
	// The mixer may have removed the channel already, so it is asked to do so only while it still
	// lists it.
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance (); mixer && mixer->getGlobalIndex (channel) >= 0)
		mixer->removeChannel (channel);
	channel->release ();
	rebuildOutputMenu (false);
}

KPXChannel* ASynthSlot::getOutputChannel (int32 index) const
{
	return index >= 0 && index < static_cast<int32> (outputChannels.size ()) ? outputChannels[size_t (index)] : nullptr;
}

bool ASynthSlot::isOutputChannel (const KPXChannel* channel) const
{
	// Inactive outputs are null entries in the array, so without the first test a null channel
	// would be found and taken for an output.
	return channel && std::find (outputChannels.begin (), outputChannels.end (), channel) != outputChannels.end ();
}

void ASynthSlot::setupOutputChannel (int32 index, KPXChannel* channel)
{
	String name (getOutputName (index));
	// A second instrument of the same plug-in in the rack numbers its outputs.
	if (ASlotFolder* rack = getFolder (); rack && getSlotDevice ())
	{
		const String device (getSlotDevice ()->getName ());
		// Counts the slots in the rack whose device has the same name, and notes this slot's place
		// among them. If this is the second of two, same and number are both 2 and the first
		// output is called "Out 1 (2)". Channels of the other instrument, named while it was
		// alone, are not renamed here.
		int32 same = 0, number = 0;
		for (int32 i = 0; i < rack->count (); i++)
			if (ASlot* slot = rack->getSlot (i); slot && slot->getSlotDevice () &&
			                                     String (slot->getSlotDevice ()->getName ()).compare (device) == 0)
			{
				same++;
				if (slot == this)
					number = same;
			}
		if (same > 1)
		{
			String numbered;
			numbered.formatWide (u"%s (%d)", String (name).text16 (), number);
			name = numbered;
		}
	}
	channel->setDisplayName (name.text16 ());
	// Without a unit, or without a known shape for the output, the channel keeps the input bus it
	// has.
	if (const ASpeakerArrangement* arrangement = processSynth ? processSynth->getOutputArrangement (index) : nullptr)
		synthFeedChannel (channel, *arrangement);
}

void ASynthSlot::rebuildOutputMenu (bool renaming)
{
	UMenu* menu = activateOutput_->getMenu ();
	menu->removeAll ();
	const int32 outputs = countOutputs ();
	bool anyInactive = false;
	for (int32 i = 0; i < outputs; i++)
		anyInactive = anyInactive || !isOutputActive (i);
	// The two entries for all outputs appear only with more than two outputs. Their tags are
	// negative so that they cannot meet an output's tag, which is its index; outputChosen takes
	// them apart again. Just one of them is shown: activating as long as some output is off,
	// deactivating otherwise.
	if (outputs > 2)
	{
		if (anyInactive)
			menu->appendItem (getTranslatedLiteral ("Activate All Outputs"), -2, nullptr);
		else
			menu->appendItem (getTranslatedLiteral ("Deactivate All Outputs (except the first one)"), -1, nullptr);
		menu->appendItem (u"~-~", 0, nullptr);
	}
	for (int32 i = 0; i < outputs; i++)
	{
		String title (getOutputName (i));
		if (const ASpeakerArrangement* arrangement = processSynth->getOutputArrangement (i))
			if (const char16* type = arrangement->getTypeName ())
			{
				title.append (u" [");
				title.append (type);
				title.append (u"]");
			}
		menu->appendItem (title.text16 (), i, nullptr, isOutputActive (i) ? uint32 (UMenuItem::kChecked) : 0u);
		if (renaming)
			if (KPXChannel* channel = getOutputChannel (i))
			{
				// The number a second instrument's channel carries stays.
				String present (channel->getDisplayName ());
				String name (getOutputName (i));
				// The text from the last " (" on is carried over if the name ends with ")". "Out 1
				// (2)" is cut at position 5, and " (2)" is added to the fresh output name;
				// everything before it is replaced.
				const int32 open = present.findLast (-1, ConstString (u" ("));
				if (open >= 0 && present.endsWith (ConstString (u")")))
					name.append (present.text16 () + open);
				channel->setDisplayName (name.text16 ());
			}
	}
	activateOutput_->updateRange ();
}

void ASynthSlot::outputChosen (int32 tag)
{
	if (!processSynth)
		return;
	const int32 outputs = countOutputs ();
	if (tag == -2)
	{
		// Outputs that are already active are refused by activateOutput, so the loop only adds the
		// others.
		for (int32 i = 0; i < outputs; i++)
			activateOutput (i);
		return;
	}
	if (tag == -1)
	{
		if (runAlert (getTranslatedLiteral ("Are you sure you want to deactivate all outputs (except the first one)?"),
		              getTranslatedLiteral ("Deactivate"), getTranslatedLiteral ("Cancel")) != 1)
			return;
		// Starts at 1, so the first output is never taken away; the call after the loop turns it
		// on should it be off.
		for (int32 i = 1; i < outputs; i++)
			deactivateOutput (i);
		activateOutput (0);
		return;
	}
	if (tag < 0 || tag >= outputs)
		return;
	// Turning an output on needs no question. Turning it off does, since its channel is removed
	// from the mixer.
	if (!isOutputActive (tag))
	{
		activateOutput (tag);
		return;
	}
	String question;
	question.formatWide (getTranslatedLiteral ("Are you sure you want to deactivate the output \"%s\"?"),
	                     getOutputName (tag).text16 ());
	if (runAlert (question.text16 (), getTranslatedLiteral ("Deactivate"), getTranslatedLiteral ("Cancel")) == 1)
		deactivateOutput (tag);
}

UValue* ASynthSlot::getParameterValue (int32 tag)
{
	switch (tag)
	{
		case kFreezeTag: return &freezeValue;
		case kActivateOutputTag: return activateOutput_;
		case kExtractSoundTag: return &extractSound;
		default: return APluginSlot::getParameterValue (tag);
	}
}

UValue* ASynthSlot::getValueByPath (const char8* path)
{
	if (path && std::strcmp (path, "freeze") == 0)
		return &freezeValue;
	if (path && std::strcmp (path, "activateOutput") == 0)
		return activateOutput_;
	if (path && std::strcmp (path, "extractSound") == 0)
		return &extractSound;
	return APluginSlot::getValueByPath (path);
}

bool ASynthSlot::queryFeature (const char8* name)
{
	if (name && std::strcmp (name, "isSynth") == 0)
		return true;
	return APluginSlot::queryFeature (name);
}

void ASynthSlot::enableValues ()
{
	// While frozen, the plug-in, the set of outputs and the sound extraction are locked, because
	// the players belong to the present instrument and its outputs. The freeze value is not
	// touched, so that the user can still unfreeze.
	const bool editable = !frozen;
	if (UMenuValue* type = getEffectTypeValue ())
		type->setEnabled (editable);
	activateOutput_->setEnabled (editable);
	extractSound.setEnabled (editable);
}

//------------------------------------------------------------------------
// Freezing
//------------------------------------------------------------------------

ASynthSlot::FreezeHandler ASynthSlot::setFreezeHandler (FreezeHandler handler)
{
	return std::exchange (gSynthFreezeHandler, handler);
}

bool ASynthSlot::setFreeze (bool freeze, int32 presetOptions, double tailSeconds)
{
	bool done = false;
	// A request for the state the slot already has succeeds without the handler. A negative tail,
	// such as the -1 that updateFrom passes, becomes 5 seconds.
	if (freeze == frozen)
		done = true;
	else if (gSynthFreezeHandler)
		done = gSynthFreezeHandler (*this, freeze, presetOptions, tailSeconds < 0 ? 5.0 : tailSeconds);
	// Set from the real state, not from the request, so a refused or failed freeze puts the button
	// back. Should this report back through updateFrom, the value equals frozen and nothing
	// further starts.
	freezeValue.setValue (frozen ? 1 : 0);
	return done;
}

KpxOpFreezePlayer* ASynthSlot::createFreezePlayer (int32 output, AudioStream* stream)
{
	if (output < 0 || output >= countOutputs ())
		return nullptr;
	// The array holds one entry per output. If the instrument's output count has changed, all
	// earlier players are dropped: two entries and four outputs give four empty entries.
	if (static_cast<int32> (freezePlayers.size ()) != countOutputs ())
	{
		clearFreezePlayers ();
		freezePlayers.assign (size_t (countOutputs ()), nullptr);
	}
	char name[48];
	std::snprintf (name, sizeof name, "synth freeze player %d", output);
	// A reference into the array, so the assignment below fills the entry itself. The array owns
	// the new player, and the caller gets a borrowed pointer. On restore the stream is null and
	// the player is filled by loadAttributes.
	KpxOpFreezePlayer*& entry = freezePlayers[size_t (output)];
	if (entry)
		entry->release ();
	entry = new KpxOpFreezePlayer (stream, name);
	return entry;
}

int32 ASynthSlot::countFreezePlayers () const
{
	return static_cast<int32> (std::count_if (freezePlayers.begin (), freezePlayers.end (), [] (auto* p) { return p; }));
}

KpxOpFreezePlayer* ASynthSlot::getFreezePlayer (int32 output) const
{
	return output >= 0 && output < static_cast<int32> (freezePlayers.size ()) ? freezePlayers[size_t (output)] : nullptr;
}

bool ASynthSlot::freezeOutputs (const std::vector<AudioStream*>& streams, bool unload)
{
	if (!processSynth || frozen)
		return false;
	bool any = false;
	// Streams are matched to outputs by index. A null stream, or an output that is connected to
	// nothing, gets no player, and streams beyond the last output are ignored.
	for (int32 i = 0; i < countOutputs () && i < static_cast<int32> (streams.size ()); i++)
		if (streams[size_t (i)] && processSynth->getOutputTarget (i))
		{
			createFreezePlayer (i, streams[size_t (i)]);
			any = true;
		}
	if (!any)
	{
		// Nothing fitted: no player stays behind in the unit or the array.
		clearFreezePlayers ();
		return false;
	}
	setFrozenState (true, unload, false);
	return true;
}

void ASynthSlot::setFrozenState (bool freeze, bool unload, bool keepOnMemory)
{
	SynthGraphEdit edit;
	// The same call serves both directions: the device is deactivated for a freeze and activated
	// again for an unfreeze. The rest of the unfreeze, including the flag, the node mark and the
	// button, is done by removeFreezePlayers.
	if (getSlotDevice ())
		setDeactivated (freeze, unload, keepOnMemory);
	if (!freeze)
	{
		removeFreezePlayers ();
		return;
	}
	// In a channel freeze there are no players here, so the loop does nothing and only the
	// instrument and the frozen state change.
	for (int32 i = 0; i < static_cast<int32> (freezePlayers.size ()) && processSynth; i++)
		if (freezePlayers[size_t (i)] && processSynth->getOutputTarget (i))
			processSynth->setFrozen (i, freezePlayers[size_t (i)]);
	// The players stand in for the instrument, which no longer loads the processor.
	if (KpxOpEffect* instrument = processSynth ? processSynth->getInstrument () : nullptr)
		instrument->setEnabled (false);
	frozen = true;
	setNodeFlag (kFrozenNode, true);
	freezeValue.setValue (1);
	enableValues ();
}

void ASynthSlot::clearFreezePlayers ()
{
	// A player is unhooked before its release, so the unit never keeps one that may be gone. The
	// source is compared first: a player that was made but never put in place must not disturb
	// what its output plays now. The frozen flag is not changed here.
	for (int32 i = 0; i < static_cast<int32> (freezePlayers.size ()); i++)
		if (KpxOpFreezePlayer* player = std::exchange (freezePlayers[size_t (i)], nullptr))
		{
			if (processSynth && i < countOutputs () && processSynth->getOutputSource (i) == player)
				processSynth->setFrozen (i, nullptr);
			player->release ();
		}
	freezePlayers.clear ();
}

void ASynthSlot::removeFreezePlayers ()
{
	SynthGraphEdit edit;
	clearFreezePlayers ();
	// Only a freeze disables the instrument, so only then is it enabled again. The state below is
	// reset in either case.
	if (frozen)
		if (KpxOpEffect* instrument = processSynth ? processSynth->getInstrument () : nullptr)
			instrument->setEnabled (true);
	frozen = false;
	setNodeFlag (kFrozenNode, false);
	freezeValue.setValue (0);
	enableValues ();
}

void ASynthSlot::unfreeze (bool keepFiles)
{
	if (!frozen)
		return;
	// The file setting has to reach the players before setFrozenState, which releases them. With
	// keepFiles true they get false, the same setting reattachFreeze uses for files that are to
	// stay.
	for (KpxOpFreezePlayer* player : freezePlayers)
		if (player)
			player->setFileInUse (!keepFiles);
	for (KPXChannel* channel : outputChannels)
		if (channel && channel->isFrozen ())
		{
			channel->setKeepFreezeFiles (keepFiles);
			channel->setFrozen (false);
		}
	setFrozenState (false, false, false);
	rebuildOutputMenu (false);
}

void ASynthSlot::closeFreezePlayers ()
{
	for (KpxOpFreezePlayer* player : freezePlayers)
		if (player)
			player->releaseAccessor ();
}

bool ASynthSlot::collectFreezeFiles (std::vector<FPath*>& paths) const
{
	bool added = false;
	// The paths are passed on as the players give them, with no reference added here. Entries
	// already in the list are kept, and the result tells whether this slot added some.
	for (KpxOpFreezePlayer* player : freezePlayers)
		if (FPath* path = player ? player->getFilePath () : nullptr)
		{
			paths.push_back (path);
			added = true;
		}
	return added;
}

bool ASynthSlot::reattachFreeze ()
{
	if (countFreezePlayers () == 0)
	{
		// A channel freeze: the output channels keep their own players.
		int32 active = 0, frozenChannels = 0;
		for (KPXChannel* channel : outputChannels)
			if (channel)
			{
				active++;
				frozenChannels += channel->isFrozen () ? 1 : 0;
			}
		// A channel freeze holds only if each active output channel is frozen. With three active
		// and two frozen, the two are unfrozen, their files kept, and the slot is unfrozen too if
		// it was frozen. With none frozen there is nothing to take up again.
		if (frozenChannels == 0 || frozenChannels < active)
		{
			for (KPXChannel* channel : outputChannels)
				if (channel && channel->isFrozen ())
				{
					channel->setKeepFreezeFiles (true);
					channel->setFrozen (false);
				}
			if (frozen)
				setFrozenState (false, false, true);
			return false;
		}
		setFrozenState (true, (stateFlags & kLegacyUnloadMark) != 0, true);
		return true;
	}
	// The array fits the outputs before any player reopens.
	if (static_cast<int32> (freezePlayers.size ()) > countOutputs ())
		for (size_t i = size_t (countOutputs ()); i < freezePlayers.size (); i++)
			if (KpxOpFreezePlayer* player = std::exchange (freezePlayers[i], nullptr))
			{
				player->setFileInUse (false);
				player->release ();
			}
	// Also grows the array when the instrument now has more outputs than were stored; the new
	// entries are null.
	freezePlayers.resize (size_t (countOutputs ()), nullptr);
	FMessage message;
	FPath* folder = nullptr;
	// The folder is borrowed from the message, which therefore lives until the end of the method.
	// Without a folder, each player that remains in the loop below counts as missing.
	if (KPXChannel::askFreezeParams (nullptr, message))
		if (FObject* path = objectOfUnknown (message.getObject ("Path")); path && path->isTypeOf ("FPath"))
			folder = static_cast<FPath*> (path);
	bool missing = false;
	for (int32 i = 0; i < static_cast<int32> (freezePlayers.size ()); i++)
		if (KpxOpFreezePlayer* player = freezePlayers[size_t (i)])
		{
			// A player whose output has neither a channel nor a target has nothing to play into.
			// It is dropped before its file is looked for, so it cannot cause the warning.
			if (!isOutputActive (i) && !(processSynth && processSynth->getOutputTarget (i)))
			{
				player->setFileInUse (false);
				player->release ();
				freezePlayers[size_t (i)] = nullptr;
				continue;
			}
			if (!folder || !player->relocateFreezeFile (*folder))
				missing = true;
		}
	if (countFreezePlayers () == 0)
		return false;
	// One lost file unfreezes the whole instrument: with four players and one file missing, the
	// other three are given up as well, because the instrument cannot be half frozen.
	if (missing)
	{
		String warning;
		const String device (getSlotDevice () ? String (getSlotDevice ()->getName ()) : String ("Instrument"));
		warning.formatWide (getTranslatedLiteral ("The cache file for frozen instrument \"%s\" could not be "
		                                          "found. The instrument will be unfrozen."),
		                    device.text16 ());
		if (UApplication* application = UApplication::getCurrent ())
			application->addWarning (warning.text16 ());
		// The files that were found stay for the user.
		for (KpxOpFreezePlayer* player : freezePlayers)
			if (player)
				player->setFileInUse (false);
		// Set by hand because this freeze was not completed through setFrozenState.
		// removeFreezePlayers enables the instrument only if the slot counts as frozen.
		frozen = true;
		setFrozenState (false, false, true);
		return false;
	}
	setFrozenState (true, (stateFlags & kLegacyUnloadMark) != 0, true);
	return true;
}

//------------------------------------------------------------------------
// Stored forms, messages, reset
//------------------------------------------------------------------------

bool ASynthSlot::storeAttributes (FAttributes& set)
{
	if (!APluginSlot::storeAttributes (set))
		return false;
	// Each output adds an entry, an inactive one an empty entry without "Output Index", which the
	// restore skips. With outputs 1 and 3 active there are three entries, holding index 0,
	// nothing, and index 2. One channel that cannot be stored fails the whole slot.
	for (int32 i = 0; i < countOutputs (); i++)
	{
		auto entry = IPtr<FAttributes>::adopt (new FAttributes);
		if (KPXChannel* channel = getOutputChannel (i))
		{
			auto form = IPtr<FAttributes>::adopt (new FAttributes);
			if (!channel->storeAttributes (*form))
				return false;
			entry->setInt ("Output Index", i);
			entry->setObject ("Output Channel", form.detach (), true);
			// The channel's form leaves its input shape to its feeder: the
			// entry keeps it, so a changed instrument is told on load.
			ASpeakerArrangement shape;
			channel->getInputArrangement (shape);
			auto shapeForm = IPtr<FAttributes>::adopt (new FAttributes);
			if (shape.storeAttributes (*shapeForm))
				entry->setObject ("Output Arrangement", shapeForm.detach (), true);
		}
		set.addSubAttributes ("Output Channels", entry.detach ());
	}
	for (int32 i = 0; i < static_cast<int32> (freezePlayers.size ()); i++)
	{
		auto entry = IPtr<FAttributes>::adopt (new FAttributes);
		if (KpxOpFreezePlayer* player = freezePlayers[size_t (i)])
		{
			auto form = IPtr<FAttributes>::adopt (new FAttributes);
			if (!player->storeAttributes (*form))
				return false;
			entry->setInt ("Freeze Index", i);
			entry->setObject ("Freeze Player", form.detach (), true);
		}
		set.addSubAttributes ("Freeze Players", entry.detach ());
	}
	return true;
}

bool ASynthSlot::restoreAttributes (FAttributes& set, bool fromClipboard)
{
	// The flag is up until the method returns by whatever path. Meanwhile setDevice, reached
	// through the base's restore, neither activates the first output nor announces automation; the
	// stored entries bring the channels.
	struct Restoring
	{
		bool& flag;
		explicit Restoring (bool& f) : flag (f) { flag = true; }
		~Restoring () { flag = false; }
	} restoringScope {restoring};
	if (!APluginSlot::restoreAttributes (set, fromClipboard))
		return false;
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	bool wasOn = false;
	if (getSlotDevice ())
	{
		// The device is switched off while its outputs are attached. The earlier state is
		// remembered, so a device that was stored as deactivated is not switched on afterwards.
		wasOn = !isDeactivated ();
		setDeactivated (true, false, true);
	}
	String expected;
	bool mismatch = false;
	bool result = true;
	const int32 entries = synthBoundedCount (set, "Output Channels");
	set.resetList ("Output Channels");
	for (int32 n = 0; n < entries && result; n++)
	{
		auto entry = IPtr<FAttributes>::adopt (set.nextSubAttributes ("Output Channels"));
		int64 index = -1;
		if (!entry || !entry->getInt64 ("Output Index", index))
			continue;
		FAttributes* form = entry->getSubAttributes ("Output Channel");
		// The clamp only keeps the number within int32 for this call. The index as stored goes to
		// attachRestoredOutput, which turns down one outside the instrument's outputs.
		KPXChannel* channel = mixer && form ? createOutputChannel (int32 (std::clamp<int64> (index, 0, kMaxOutputs))) : nullptr;
		if (!channel || !channel->loadAttributes (*form))
		{
			if (channel)
				mixer->removeChannel (channel);
			result = false;
			break;
		}
		ASpeakerArrangement stored;
		if (FAttributes* shapeForm = entry->getSubAttributes ("Output Arrangement"))
			stored.loadAttributes (*shapeForm);
		synthFeedChannel (channel, stored);
		// The call stands left of the "or" so that it runs for each entry. With mismatch first,
		// the entries after the first misfit would be neither attached nor removed from the mixer.
		mismatch = attachRestoredOutput (index, channel, stored, expected) || mismatch;
	}
	// This and the two steps below also run after an entry has failed, so the device is not left
	// switched off and the menu shows the outputs that were attached; only then is the failure
	// returned.
	if (getSlotDevice () && wasOn)
		setDeactivated (false, false, true);
	if (mismatch)
		reportConfigurationMismatch (expected);
	rebuildOutputMenu (false);
	if (!result)
		return false;
	const int32 players = synthBoundedCount (set, "Freeze Players");
	set.resetList ("Freeze Players");
	for (int32 n = 0; n < players; n++)
	{
		auto entry = IPtr<FAttributes>::adopt (set.nextSubAttributes ("Freeze Players"));
		int64 index = -1;
		// Players are read after the channels because they are accepted only for an active output.
		// An output turned away as a mismatch above thus loses its player too. A player that does
		// not load clears them all and fails the restore.
		if (!entry || !entry->getInt64 ("Freeze Index", index) || index < 0 || index >= countOutputs () ||
		    !isOutputActive (int32 (index)))
			continue;
		FAttributes* form = entry->getSubAttributes ("Freeze Player");
		KpxOpFreezePlayer* player = form ? createFreezePlayer (int32 (index), nullptr) : nullptr;
		if (!player || !player->loadAttributes (*form))
		{
			clearFreezePlayers ();
			return false;
		}
	}
	// The result is not passed on: if the cache files are gone, the slot is loaded unfrozen, and
	// the load itself still succeeds.
	reattachFreeze ();
	return true;
}

// Attaches a loaded channel only if its index exists, its stored shape equals the output's present
// one and the output is free; otherwise the channel leaves the mixer. Returns true for a misfit. A
// channel stored in stereo for an output that is now mono is removed, for example.
bool ASynthSlot::attachRestoredOutput (int64 index, KPXChannel* channel, const ASpeakerArrangement& stored,
                                       String& expected)
{
	const ASpeakerArrangement* now =
	    index >= 0 && index < countOutputs () ? processSynth->getOutputArrangement (int32 (index)) : nullptr;
	const bool fits = now && stored.equals (*now) && !isOutputActive (int32 (index));
	if (fits)
	{
		channel->addRef ();
		outputChannels.resize (size_t (countOutputs ()), nullptr);
		outputChannels[size_t (index)] = channel;
		channel->setSoloPartner (this);
		processSynth->connectOutput (int32 (index), channel->getInputBus ());
	}
	else if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		mixer->removeChannel (channel);
	String part;
	// Written for fitting entries as well, since the warning lists the whole stored configuration.
	// The text grows to something like "Output 1: Stereo, Output 2: Mono, ".
	part.format ("Output %d: ", int32 (std::clamp<int64> (index, -1, kMaxOutputs)) + 1);
	expected.append (part);
	if (const char16* type = stored.getTypeName ())
		expected.append (type);
	expected.append (u", ");
	return !fits;
}

//------------------------------------------------------------------------
// The older binary form
//------------------------------------------------------------------------

namespace {

/** The end of a sized block that begins here (its int32 size read),
 * capped to the stream and to the outer end; -1 when the size does not
 * read. */
int64 synthNestedEnd (FStream* stream, int64 outerEnd)
{
	// With an outer end of 100 and a size of 200 read at position 40, the block would run from 44
	// to 244 and is capped to 100. A negative size counts as 0.
	int32 size = 0;
	if (stream->tell () + 4 > outerEnd || !stream->readInt32 (size))
		return -1;
	return std::min<int64> (outerEnd, stream->tell () + std::max (size, 0));
}

/** A section of the older form opens: int16 n (0: no section), then a
 * sized block when n > 1. 1 with inner the section's end (the outer end
 * without a block of its own), 0 for none, -1 when it does not read. */
int32 synthOpenSection (FStream* stream, int64 end, int64& inner, bool& sized)
{
	int16 n = 0;
	if (stream->tell () + 2 > end || !stream->readInt16 (n))
		return -1;
	if (n == 0)
		return 0;
	// Only n above 1 is followed by a size. Any other value but 0 opens a section that runs to the
	// outer end, and sized stays false, so the caller does not move the stream when it is done.
	sized = n > 1;
	inner = sized ? synthNestedEnd (stream, end) : end;
	return inner < 0 ? -1 : 1;
}

/** The stream's end. */
int64 synthStreamEnd (FStream* stream)
{
	// The reading position is put back, so callers can ask for the end in the middle of a read.
	const int64 here = stream->tell ();
	const int64 end = stream->seek (0, 2);
	stream->seek (here, 0);
	return end;
}

} // namespace

void ASynthSlot::clearLegacyArrangements ()
{
	// The lists own their arrangements, which are released here. The flag falls with them, so
	// setDevice cannot take speakers from empty lists.
	for (auto* list : {&legacyInputs, &legacyOutputs})
	{
		for (ASpeakerArrangement* arrangement : *list)
			arrangement->release ();
		list->clear ();
	}
	arrangementsPending = false;
}

bool ASynthSlot::readLegacyArrangements (FArchive& archive, int64 end)
{
	FStream* stream = archive.getStream ();
	int64 inner = end;
	bool sized = false;
	if (const int32 opened = synthOpenSection (stream, end, inner, sized); opened <= 0)
		return opened == 0;
	bool ok = true;
	for (auto* list : {&legacyInputs, &legacyOutputs})
	{
		int32 count = 0;
		// Once ok is false, nothing more is read, neither in this list nor in the next. The count
		// is checked before the loop, so an impossible number makes no arrangements.
		ok = ok && stream->tell () + 4 <= inner && stream->readInt32 (count) && count >= 0 && count <= kMaxLegacyBuses;
		for (int32 i = 0; ok && i < count; i++)
		{
			int16 flag = 0;
			ok = stream->tell () + 2 <= inner && stream->readInt16 (flag);
			if (!ok || flag == 0)
				continue;
			auto* arrangement = new ASpeakerArrangement;
			// A record that loads but runs past the section's end is refused too. The list takes
			// over the reference only on success.
			ok = arrangement->load (archive) && stream->tell () <= inner;
			if (ok)
				list->push_back (arrangement);
			else
				arrangement->release ();
		}
	}
	// The speakers are offered to a placeholder only if both lists were read in full. A sized
	// section then moves the stream to its end, whatever was left unread in it.
	arrangementsPending = ok;
	if (sized)
		stream->seek (inner, 0);
	return ok;
}

bool ASynthSlot::readLegacyOutputs (FArchive& archive, int64 end, bool& mismatch, String& expected)
{
	FStream* stream = archive.getStream ();
	int64 inner = end;
	bool sized = false;
	if (const int32 opened = synthOpenSection (stream, end, inner, sized); opened <= 0)
		return opened == 0;
	// Each record needs at least its flag: a count beyond the bytes left
	// cannot be, and is refused before anything is made.
	auto counted = [&] (int32& count) {
		// With 10 bytes left after the count, at most 5 records are possible, as each takes a
		// 2-byte flag.
		return stream->tell () + 4 <= inner && stream->readInt32 (count) && count >= 0 && count <= kMaxOutputs &&
		       int64 (count) * 2 <= inner - stream->tell ();
	};
	int32 records = 0;
	bool ok = counted (records);
	// These records carry no length to skip by. The only way to reach what follows is to load each
	// one in full, even though its content is not used.
	for (int32 i = 0; ok && i < records; i++)
	{
		int16 flag = 0;
		ok = stream->tell () + 2 <= inner && stream->readInt16 (flag);
		if (ok && flag != 0)
		{
			// An older channel record: read into a scratch channel and dropped.
			auto scratch = IPtr<KPXChannel>::adopt (new KPXChannel ("dummy", KPXChannel::kSynthChannel));
			ok = scratch->loadBinary (archive, KPXChannel::kFullRestore) && stream->tell () <= inner;
		}
	}
	int32 outputs = 0;
	ok = ok && counted (outputs);
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	for (int32 i = 0; ok && i < outputs; i++)
	{
		int16 flag = 0;
		ok = stream->tell () + 2 <= inner && stream->readInt16 (flag);
		if (!ok || flag == 0)
			continue;
		KPXChannel* channel = mixer ? createOutputChannel (i) : nullptr;
		if (!channel)
		{
			// Without a channel the record still has to be read, or the next flag would be taken
			// from the middle of this one.
			auto scratch = IPtr<KPXChannel>::adopt (new KPXChannel ("dummy", KPXChannel::kSynthChannel));
			ok = scratch->loadBinary (archive, KPXChannel::kFullRestore) && stream->tell () <= inner;
			continue;
		}
		// The record's input bus reads into a bus of the output's present
		// shape; what it stored is what the channel then carries.
		const ASpeakerArrangement* now = i < countOutputs () ? processSynth->getOutputArrangement (i) : nullptr;
		synthFeedChannel (channel, now ? *now : ASpeakerArrangement ());
		ok = channel->loadBinary (archive, KPXChannel::kFullRestore) && stream->tell () <= inner;
		if (!ok)
		{
			mixer->removeChannel (channel);
			break;
		}
		ASpeakerArrangement stored;
		channel->getInputArrangement (stored);
		mismatch = attachRestoredOutput (i, channel, stored, expected) || mismatch;
	}
	if (sized)
		stream->seek (inner, 0);
	return ok;
}

bool ASynthSlot::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	// The whole read is one legacy load: the plug-in the insert record puts
	// in makes no output (the record brings them) and asks for no track.
	stateFlags |= kLegacyLoading;
	// Lowers the flag on each way out, including the early failures. Left up, it would keep later
	// devices from getting a first output.
	struct LegacyScope
	{
		int32& flags;
		~LegacyScope () { flags &= ~APluginSlot::kLegacyLoading; }
	} scope {stateFlags};
	clearLegacyArrangements ();
	// The insert record is passed twice: here only its head is read to find where it ends, and
	// later the base reads it in full from this position. The speakers lie behind it but are
	// needed while it loads.
	const int64 start = stream->tell ();
	const int64 streamEnd = synthStreamEnd (stream);
	int32 version = 0, size = 0;
	int16 held = 0;
	if (!stream->readInt32 (version) || !stream->readInt32 (size))
		return false;
	// With the record at 100, version and size take 8 bytes, so a size of 50 puts the end at 158.
	// The speakers, present only if the record holds a plug-in, are read from there.
	const int64 blockEnd = std::min<int64> (streamEnd, stream->tell () + std::max (size, 0));
	const bool hasPlugin = stream->tell () + 2 <= blockEnd && stream->readInt16 (held) && held > 0;
	// 1. The speakers for a placeholder follow the insert record.
	stream->seek (blockEnd, 0);
	if (hasPlugin && !readLegacyArrangements (archive, streamEnd))
	{
		clearLegacyArrangements ();
		return false;
	}
	const int64 outputSection = stream->tell ();
	// 2. The insert record (its plug-in put in through setDevice, which
	// takes the pending speakers when the plug-in is missing).
	stream->seek (start, 0);
	if (!APluginSlot::load (archive))
	{
		clearLegacyArrangements ();
		return false;
	}
	// If the plug-in was found, its speakers were not needed; lowering the flag keeps a later
	// placeholder from taking them.
	arrangementsPending = false;
	// 3. The outputs.
	stream->seek (outputSection, 0);
	String expected;
	bool mismatch = false;
	const bool ok = readLegacyOutputs (archive, streamEnd, mismatch, expected);
	if (mismatch)
		reportConfigurationMismatch (expected);
	rebuildOutputMenu (false);
	if (ok)
		reattachFreeze ();
	return ok && archive.checkStatus () == FArchive::kOk;
}

int32 ASynthSlot::handleMessage (FMessage* message)
{
	if (message && (message->hasId ("FreezeChannel") || message->hasId ("FreezeInstrument")))
	{
		// A missing attribute keeps its default (the getters would read 0).
		auto integer = [message] (const char8* name, int64 fallback) {
			return message->hasAttribute (name) ? message->getInt (name) : fallback;
		};
		const int64 keep = integer ("keepFreezeFiles", 0);
		const int64 unload = integer ("unloadInFreeze", 1);
		const int64 channels = integer ("freezeChannel", 1);
		const double maxTail = message->hasAttribute ("maxTail") ? message->getFloat ("maxTail") : 5.0;
		// A message without attributes gives unload and channel freeze, no kept files and a tail
		// of 5 seconds.
		const int32 options = (keep != 0 ? kKeepFreezeFiles : 0) | (unload != 0 ? kUnloadInFreeze : 0) |
		                      (channels != 0 ? kChannelFreeze : 0);
		// The message carries no wanted state, so it toggles. It counts as handled even if the
		// freeze fails.
		setFreeze (!frozen, options, maxTail);
		return 1;
	}
	return APluginSlot::handleMessage (message);
}

void ASynthSlot::reset ()
{
	{
		// The block ends this edit before the base resets. The freeze is undone first, with its
		// files kept, while the channels it may have to unfreeze are still there.
		// clearFreezePlayers then removes players that were made but never led to a freeze.
		SynthGraphEdit edit;
		if (frozen)
			unfreeze (true);
		clearFreezePlayers ();
		for (int32 i = 0; i < static_cast<int32> (outputChannels.size ()); i++)
			deactivateOutput (i);
	}
	APluginSlot::reset ();
}

void ASynthSlot::updateFrom (CmObject* sender, int32 message)
{
	if (message == kChanged && sender == &freezeValue)
	{
		setFreeze (freezeValue.getValue () > 0, -1, -1);
		return;
	}
	if (message == kChanged && sender == activateOutput_)
	{
		outputChosen (activateOutput_->getValue ());
		return;
	}
	// Acts only when the value stands at its maximum, so its return to a lower value starts
	// nothing. Unlike the two cases above, the change also goes on to the base.
	if (message == kChanged && sender == &extractSound && extractSound.getValue () == extractSound.getMax ())
		extractSoundNow ();
	APluginSlot::updateFrom (sender, message);
}

bool ASynthSlot::extractSoundNow ()
{
	FUnknown* made = ClassFactory::instance ()->createInstance (kSoundExtractionClassId.toTUID ());
	if (!made)
		return false;
	ISoundExtraction* component = nullptr;
	// The query adds a reference of its own, so the first one can be released at once; the
	// component is then held through its interface alone, until it has run.
	made->queryInterface (ISoundExtraction::iid.toTUID (), reinterpret_cast<void**> (&component));
	made->release ();
	if (!component)
		return false;
	component->setText (extractText.text16 ());
	component->setFlag ("TrackTemplateHasKPXi", true);
	component->setTitle (getTranslatedLiteral ("Extract Sound"));
	component->setSlot (this);
	const bool done = component->run () == kResultOk;
	component->release ();
	return done;
}

void ASynthSlot::reportConfigurationMismatch (const String& expected)
{
	// Told once, with the project's other load messages.
	String current;
	// Built in the same form as the expected text from attachRestoredOutput, so the user can
	// compare the two lists output by output.
	for (int32 i = 0; i < countOutputs (); i++)
	{
		String part;
		part.format ("Output %d: ", i + 1);
		current.append (part);
		if (const char16* type = processSynth->getOutputArrangement (i)->getTypeName ())
			current.append (type);
		current.append (u", ");
	}
	const String device (getSlotDevice () ? String (getSlotDevice ()->getName ()) : String ("Instrument"));
	if (UApplication* application = UApplication::getCurrent ())
	{
		String line;
		line.formatWide (getTranslatedLiteral ("This mixer configuration expected \"%s\" to have %s"),
		                 device.text16 (), expected.text16 ());
		application->addWarning (line.text16 ());
		line.formatWide (getTranslatedLiteral ("     -> The instrument currently has %s"), current.text16 ());
		application->addWarning (line.text16 ());
		application->addWarning (getTranslatedLiteral (
		    "     -> Change the instrument configuration before reloading this setup without saving the project."));
		application->addWarning (getTranslatedLiteral ("     -> Non-matching mixer channels will be removed!"));
	}
}
