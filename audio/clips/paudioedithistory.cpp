#include "audio/clips/paudioedithistory.h"

#include "model/data/mdatanode.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"

DEFINE_FCLASS (PAudioEditHistory, &CmObject::metaClass, 0);

PAudioEditHistory::PAudioEditHistory (MDataNode* owner) : owner (owner)
{
	entries.ownership = CmContainer::kOwns;
}

PAudioEditHistory::PAudioEditHistory (const PAudioEditHistory& other)
: CmObject (other), entries (other.entries), owner (other.owner)
{
	entries.ownership = CmContainer::kOwns;
}

void PAudioEditHistory::clear ()
{
	if (entries.size () == 0 || !owner)
		return;
	entries.removeAll ();
	owner->markChanged (0x8000);
	owner->notifyChanged (1);
}

bool PAudioEditHistory::store (FArchive& archive)
{
	return entries.store (archive);
}

bool PAudioEditHistory::load (FArchive& archive)
{
	entries.removeAll ();
	CmLinkedList loaded;
	bool ok = loaded.load (archive);
	loaded.ownership = CmContainer::kOwns;
	// Entries are replace commands: none can be read yet, so a history that
	// holds any reads as empty.
	return ok;
}

bool PAudioEditHistory::storeAttributes (FAttributes& attributes)
{
	return true;
}

bool PAudioEditHistory::loadAttributes (FAttributes& attributes)
{
	entries.removeAll ();
	return true;
}
