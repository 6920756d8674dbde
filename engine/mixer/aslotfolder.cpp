/*
 * Keeps the on, bypass and level state of a mixer channel's slots and derives the rack's own
 * bypass and active states from it. A folder creates its slots once and owns them; a plug-in slot
 * whose bypass changes calls back into its folder, which recomputes both rack states by walking
 * the slots. Storing writes the slots by position into an attribute set and restoring reads them
 * back in the same order. Presets, clipboard copies and taking over another folder all go through
 * that one pair of methods, so a new stored entry belongs there.
 */
#include "engine/mixer/aslotfolder.h"

#include "engine/mixer/kpxmixerdevice.h"
#include "engine/operators/kpxoppatcher.h"

#include "storage/fattributes.h"
#include "ui/app/uapplication.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (ASlot, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (APluginSlot, &ASlot::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (ASendSlot, &ASlot::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (ASynthSlot, &ASlot::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (ASlotFolder, &CmObject::metaClass, 0);

//------------------------------------------------------------------------
// ASlot
//------------------------------------------------------------------------

ASlot::ASlot (ASlotFolder* folder, int32 index, bool withPatcher) : folder (folder), index (index)
{
	if (withPatcher)
		patcher = new KpxOpPatcher ("slot patcher");
}

ASlot::~ASlot ()
{
	// Only slots built with a patcher have one to give back; the plug-in is borrowed and is not
	// released.
	if (patcher)
		patcher->release ();
}

void ASlot::addDependent (CmObject* dependent)
{
	if (dependent && std::find (dependents.begin (), dependents.end (), dependent) == dependents.end ())
		dependents.push_back (dependent);
}

void ASlot::removeDependent (CmObject* dependent)
{
	// The remaining dependents keep their order, and removing one that was never added changes
	// nothing.
	dependents.erase (std::remove (dependents.begin (), dependents.end (), dependent), dependents.end ());
}

void ASlot::setTemporarilyDisabled (bool mark)
{
	// A repeated mark must not reach the switch: lifting a mark that is not set would otherwise
	// turn on a slot that was switched off by hand.
	if (mark == tempDisabled)
		return;
	tempDisabled = mark;
	on = !mark;
}

void ASlot::reset ()
{
	// Level, dependents and patcher stay as they are, and the dependents are not told.
	plugin = nullptr;
	on = bypass = tempDisabled = false;
}

void ASlot::changed (int32 code)
{
	// A dependent may leave while it is told: walk a copy.
	std::vector<CmObject*> told (dependents);
	// A dependent added during the walk first hears of the next change. One removed before its
	// turn is still called, so it has to live until the walk ends.
	for (CmObject* dependent : told)
		dependent->updateFrom (this, code);
}

bool ASlot::storeAttributes (FAttributes& set)
{
	set.setInt ("On", on ? 1 : 0);
	return true;
}

bool ASlot::restoreAttributes (FAttributes& set, bool /*fromClipboard*/)
{
	set.getBool ("On", on);
	return true;
}

//------------------------------------------------------------------------
// APluginSlot, ASendSlot
//------------------------------------------------------------------------

void APluginSlot::setBypass (bool flag)
{
	// The flag is set before the folder is called, because updateBypassState reads it back from
	// the slot. While setRackBypass runs, that call returns at once.
	setBypassed (flag);
	if (ASlotFolder* owner = getFolder ())
	{
		owner->updateBypassState ();
		owner->updateActiveState (false);
	}
}

bool APluginSlot::storeAttributes (FAttributes& set)
{
	set.setInt ("State", getPlugin () ? 1 : 0);
	set.setInt ("On", isOn () ? 1 : 0);
	set.setInt ("Bypass", isBypassed () ? 1 : 0);
	return true;
}

bool APluginSlot::restoreAttributes (FAttributes& set, bool fromClipboard)
{
	ASlot::restoreAttributes (set, fromClipboard);
	bool flag = isBypassed ();
	// Uses setBypassed rather than setBypass, so loading a rack does not make the folder recompute
	// its bypass from slots that are only partly restored.
	if (set.getBool ("Bypass", flag))
		setBypassed (flag);
	return true;
}

bool APluginSlot::storedSlotHasPlugin (FAttributes& set)
{
	// Works on the stored set alone, so it can judge an entry for which the folder has no slot.
	int64 state = 0;
	return set.getInt64 ("State", state) && state > 0;
}

bool ASendSlot::storeAttributes (FAttributes& set)
{
	ASlot::storeAttributes (set);
	set.setFloat ("Volume", getLevel ());
	return true;
}

bool ASendSlot::restoreAttributes (FAttributes& set, bool fromClipboard)
{
	ASlot::restoreAttributes (set, fromClipboard);
	// Comparisons with NaN are false, so the range test below turns it down as well; 0 passes, 1e6
	// itself does not.
	double volume = 0.;
	// A level that is no finite, non-negative gain leaves the current one.
	if (set.getDouble ("Volume", volume) && volume >= 0. && volume < 1e6)
		setLevel (static_cast<float> (volume));
	return true;
}

bool ASendSlot::storedSlotIsAssigned (FAttributes& set)
{
	bool on = false;
	if (!set.getBool ("On", on) || !on || !set.hasAttribute ("Output"))
		return false;
	// The output may be stored as a number or as text. The number is tried first, and 0 means not
	// routed.
	int64 number = 0;
	if (set.getInt64 ("Output", number))
		return number != 0;
	// An output that reads neither as a number nor as text still counts as assigned; only an empty
	// text does not.
	String text;
	return !set.getString ("Output", text) || !text.isEmpty ();
}

//------------------------------------------------------------------------
// ASlotFolder
//------------------------------------------------------------------------

ASlotFolder::ASlotFolder (const char* text, int32 slotCount, int32 preFaders, SlotKind kind)
: name (text ? text : ""), preFaderCount (std::clamp (preFaders, 0, std::max (slotCount, 0)))
{
	// A negative slotCount makes no slots. The inner max above keeps the clamp's upper bound from
	// falling below 0; 8 slots with preFaders 10 give a pre-fader count of 8.
	for (int32 i = 0; i < slotCount; i++)
		switch (kind)
		{
			case kPluginSlots: slots.push_back (new APluginSlot (this, i)); break;
			case kSynthSlots: slots.push_back (new ASynthSlot (this, i)); break;
			default: slots.push_back (new ASendSlot (this, i)); break;
		}
}

ASlotFolder::~ASlotFolder ()
{
	// Slots hold a plain pointer to this folder, so a slot kept alive by someone else must not use
	// getFolder after this.
	for (ASlot* slot : slots)
		slot->release ();
}

ASlot* ASlotFolder::getSlot (int32 index) const
{
	return index >= 0 && index < count () ? slots[static_cast<size_t> (index)] : nullptr;
}

void ASlotFolder::setPreFaderCount (int32 value)
{
	preFaderCount = std::max (value, 0);
}

bool ASlotFolder::isPreFaderSlot (const ASlot* slot) const
{
	// The lookup by index confirms that the folder really holds this slot. With a separation of 6,
	// index 5 is ahead of the fader and index 6 is not.
	return name == ConstString ("Inserts") && slot && slot->getFolder () == this && getSlot (slot->getIndex ()) == slot
	       && slot->getIndex () < preFaderCount;
}

const char8* ASlotFolder::getKindName () const
{
	static const char8* const kinds[][2] = {{"Inserts", "inserts"},   {"Sends", "sends"},
	                                        {"Outputs", "outputs"},   {"Foldbacks", "foldbacks"},
	                                        {"KPX Instruments", "synths"}};
	for (const auto& kind : kinds)
		if (name == ConstString (kind[0]))
			return kind[1];
	return "unknown";
}

void ASlotFolder::reset ()
{
	// ASlot::reset reports nothing back, so the rack's own states are cleared by hand below. The
	// separation, summing mode and names are kept.
	for (ASlot* slot : slots)
		slot->reset ();
	bypassMemory.clear ();
	hasBypassMemory = false;
	bypassMemoryHeld = false;
	active = false;
	bypass = false;
}

void ASlotFolder::setRackBypass (bool on)
{
	// Like the switch the user moves: setting what it shows changes nothing.
	if (on == bypass)
		return;
	const size_t count = slots.size ();
	// Each bypass a slot takes reports back through updateBypassState, which
	// would find the rack half switched, set it off and forget the states
	// recorded so far: the reports wait until the loop is done.
	switchingRack = true;
	if (on)
	{
		bypass = true;
		// A memory already held is left alone; recording again would overwrite the users' own
		// states with those the rack has set.
		if (!bypassMemoryHeld)
		{
			bypassMemory.assign (count, false);
			hasBypassMemory = true;
			for (size_t i = 0; i < count; i++)
			{
				// Three loaded slots with bypass no, yes, no are remembered as false, true, false
				// and all end up bypassed. Switching off later frees the first and third only. An
				// empty slot that is not bypassed is left untouched.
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
		bypass = false;
		// Read before the flag is set below, since the loop must know whether any states were
		// recorded before this call.
		const bool existed = hasBypassMemory;
		bypassMemory.resize (count, false);
		hasBypassMemory = true;
		for (size_t i = 0; i < count; i++)
		{
			ASlot* slot = slots[i];
			if (!slot->isBypassed ())
				continue;
			// Without recorded states there is nothing to return to, so a bypassed slot stays
			// bypassed and is noted as such.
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
	if (!on)
		updateBypassState ();
	updateActiveState (false);
}

void ASlotFolder::updateBypassState ()
{
	if (switchingRack)
		return;
	// Slots that cannot be bypassed are ignored. If none can, both flags stay false and the rack
	// counts as not bypassed.
	bool anyBypassed = false;
	bool anyNot = false;
	for (const ASlot* slot : slots)
		if (slot->canBypass ())
			(slot->isBypassed () ? anyBypassed : anyNot) = true;
	const bool was = bypass;
	bypass = anyBypassed && !anyNot;
	// Happens when one slot of a bypassed rack is freed: the remembered states no longer fit, and
	// the next switch-on records new ones.
	if (was && !bypass)
	{
		std::fill (bypassMemory.begin (), bypassMemory.end (), false);
		bypassMemoryHeld = false;
	}
}

void ASlotFolder::updateActiveState (bool force)
{
	active = force || std::any_of (slots.begin (), slots.end (), [] (const ASlot* slot) { return slot->isSwitchedOn (); });
}

void ASlotFolder::setOtherSlotsOn (ASlot* except, bool value, bool shiftHeld)
{
	if (summingMode || shiftHeld)
		return;
	for (ASlot* slot : slots)
		if (slot != except && slot->isSwitchedOn ())
		{
			// The switch is set before the dependents are told, so they find the new state when
			// they read the slot.
			slot->setOn (value);
			slot->changed (value ? ASlotChange::kSwitchedOn : ASlotChange::kSwitchedOff);
		}
	updateActiveState (false);
}

bool ASlotFolder::storeAttributes (FAttributes& set)
{
	set.setInt ("Bypass", bypass ? 1 : 0);
	set.setInt ("SeparationPosition", preFaderCount);
	for (ASlot* slot : slots)
		set.storeObjectInSubList ("Slot", slot, false);
	set.setInt ("SummingMode", summingMode ? 1 : 0);
	return true;
}

bool ASlotFolder::restoreAttributes (FAttributes& set, bool fromClipboard)
{
	set.getBool ("Bypass", bypass);
	// The remembered states belonged to the rack being replaced. The stored bypass value is taken
	// as it is and not recomputed from the slots.
	std::fill (bypassMemory.begin (), bypassMemory.end (), false);
	bypassMemoryHeld = false;
	int32 separation = preFaderCount;
	if (set.getInt32 ("SeparationPosition", separation))
		setPreFaderCount (separation);
	const int32 stored = set.countList ("Slot");
	set.resetList ("Slot");
	// Declared outside the loop because the search for surplus slots goes on from where it stops.
	int32 i = 0;
	for (; i < count () && i < stored; i++)
	{
		FAttributes* slotSet = set.nextSubAttributes ("Slot");
		// Stopping early leaves i below count, which also skips the surplus search.
		if (!slotSet)
			break;
		slots[static_cast<size_t> (i)]->restoreAttributes (*slotSet, fromClipboard);
		slotSet->release ();
	}
	// Reached with every slot filled. A folder of 8 and a stored list of 10 has entries 8 and 9
	// examined here; unused ones are dropped silently, and the first used one gives a single
	// warning.
	if (!fromClipboard && i == count ())
	{
		const bool sends = name.contains (ConstString ("Sends"), 1);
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
	set.resetList ("Slot");
	set.getBool ("SummingMode", summingMode);
	// The active state is not stored, so it is derived from the slots just restored.
	updateActiveState (false);
	return true;
}

void ASlotFolder::reportSurplusSlot ()
{
	UApplication* application = UApplication::getCurrent ();
	if (!application)
		return;
	const bool sends = name.contains (ConstString ("Sends"), 1);
	// Instrument racks are tested first, so they get their own text even when a channel name is
	// set.
	if (name.contains (ConstString ("Instrument"), 1))
	{
		application->addWarningOnce ("kNumInstrumentSlots",
		                             u"The project file contains more instrument slots than supported by this program "
		                             u"version. The slots are being discarded.");
		return;
	}
	// With a channel name the warning is raised for that channel; without one, the fallbacks below
	// use keyed warnings that are given once.
	if (!channelName.isEmpty ())
	{
		String text;
		text.format (sends ? "Channel '%s' contains more send slots than supported by this program version. The slots "
		                     "are being discarded."
		                   : "Channel '%s' contains more insert slots than supported by this program version. The "
		                     "slots are being discarded.",
		             channelName.text8 ());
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
	auto* set = new FAttributes;
	storeAttributes (*set);
	// The set must not depend on the live slots: takeOverFolder resets the source before it
	// restores from the set.
	set->makeOwnedCopies ();
	return set;
}

bool ASlotFolder::restorePreset (FAttributes* set)
{
	if (!set)
		return false;
	set->resetCursors ();
	// Missing entries keep current values on restore, so without the reset an old on or bypass
	// state could survive.
	reset ();
	return restoreAttributes (*set, true);
}

static int32 aslotfolderClipboardKind (const String& name, bool slotSection)
{
	if (name == ConstString ("Inserts"))
		return slotSection ? 3 : 2;
	if (name == ConstString ("Sends"))
		return slotSection ? 5 : 4;
	return 0;
}

bool ASlotFolder::copyToClipboard (bool slotSection)
{
	KpxMixerClipboard* clipboard = KpxMixerClipboard::instance ();
	if (!clipboard)
		return false;
	clipboard->set (aslotfolderClipboardKind (name, slotSection), storePreset ());
	return true;
}

bool ASlotFolder::canPaste (bool slotSection) const
{
	// Kind 0 is refused outright, so two folders that are neither inserts nor sends never match
	// each other.
	const KpxMixerClipboard* clipboard = KpxMixerClipboard::instance ();
	const int32 kind = aslotfolderClipboardKind (name, slotSection);
	return clipboard && kind != 0 && clipboard->getContent () && clipboard->getKind () == kind;
}

bool ASlotFolder::paste ()
{
	const KpxMixerClipboard* clipboard = KpxMixerClipboard::instance ();
	FAttributes* content = clipboard ? clipboard->getContent () : nullptr;
	if (!content)
		return false;
	// Rewinding lets the same content be pasted repeatedly. The kind is compared in canPaste, not
	// here, and the rack is not reset first, so entries missing from the content keep their
	// values.
	content->resetCursors ();
	return restoreAttributes (*content, true);
}

bool ASlotFolder::takeOverFolder (ASlotFolder* source, bool move)
{
	if (!source)
		return false;
	// Taken before the source is reset, or moving would carry over an empty rack. The reference is
	// given back at the end.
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
	// Slots that are switched off or bypassed count too, unlike in updateActiveState, which needs
	// a plug-in slot to be on.
	return std::any_of (slots.begin (), slots.end (), [] (const ASlot* slot) { return slot->getPlugin () != nullptr; });
}
