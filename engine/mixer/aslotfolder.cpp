#include "engine/mixer/aslotfolder.h"

#include "engine/operators/kpxoppatcher.h"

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
	dependents.erase (std::remove (dependents.begin (), dependents.end (), dependent), dependents.end ());
}

void ASlot::setTemporarilyDisabled (bool mark)
{
	if (mark == tempDisabled)
		return;
	tempDisabled = mark;
	on = !mark;
}

void ASlot::reset ()
{
	plugin = nullptr;
	on = bypass = tempDisabled = false;
}

void ASlot::changed (int32 code)
{
	// A dependent may leave while it is told: walk a copy.
	std::vector<CmObject*> told (dependents);
	for (CmObject* dependent : told)
		dependent->updateFrom (this, code);
}

//------------------------------------------------------------------------
// ASlotFolder
//------------------------------------------------------------------------

ASlotFolder::ASlotFolder (const char* text, int32 slotCount, int32 preFaders, SlotKind kind)
: name (text ? text : ""), preFaderCount (std::clamp (preFaders, 0, std::max (slotCount, 0)))
{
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
	for (ASlot* slot : slots)
		slot->release ();
}

ASlot* ASlotFolder::getSlot (int32 index) const
{
	return index >= 0 && index < count () ? slots[static_cast<size_t> (index)] : nullptr;
}

void ASlotFolder::reset ()
{
	for (ASlot* slot : slots)
		slot->reset ();
	bypass = false;
}

bool ASlotFolder::hasLoadedSlot () const
{
	return std::any_of (slots.begin (), slots.end (), [] (const ASlot* slot) { return slot->getPlugin () != nullptr; });
}
