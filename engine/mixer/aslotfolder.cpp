#include "engine/mixer/aslotfolder.h"

#include "engine/operators/kpxoppatcher.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (ASlot, &CmObject::metaClass, 0);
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

ASlotFolder::ASlotFolder (const char* text, int32 slotCount, int32 preFaders, bool inserts)
: name (text ? text : ""), preFaderCount (std::clamp (preFaders, 0, std::max (slotCount, 0)))
{
	for (int32 i = 0; i < slotCount; i++)
		slots.push_back (new ASlot (this, i, inserts));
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
