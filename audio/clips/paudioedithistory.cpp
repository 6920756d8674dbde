#include "audio/clips/paudioedithistory.h"

#include "audio/clips/paudioclip.h"
#include "audio/commands/paudiocommand.h"
#include "model/data/mdatanode.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"

DEFINE_FCLASS (PAudioEditData, &CmObject::metaClass, 0);
DEFINE_FCLASS (PAudioEditHistory, &CmObject::metaClass, 0);

bool PAudioEditHistory::reapplying = false;

//------------------------------------------------------------------------------------------------
// PAudioEditData
//------------------------------------------------------------------------------------------------

PAudioEditData::PAudioEditData (PAudioCommand* command) : command (command)
{
	if (command)
	{
		command->addRef ();
		frame = command->getStartFrame ();
	}
}

PAudioEditData::PAudioEditData (const PAudioEditData& other) : CmObject (other), frame (other.frame), command (other.command)
{
	if (command)
		command->addRef ();
}

PAudioEditData::~PAudioEditData ()
{
	if (command)
		command->release ();
}

bool PAudioEditData::isEqual (const CmObject* other) const
{
	return other == this || (other && other == command);
}

bool PAudioEditData::store (FArchive& archive)
{
	archive.writeObject (command);
	return archive.checkStatus () == FArchive::kOk;
}

bool PAudioEditData::load (FArchive& archive)
{
	CmObject* object = archive.readObject ("PAudioCommand");
	auto* loaded = object ? FCast<PAudioCommand> (object) : nullptr;
	if (object && !loaded)
	{
		object->release ();
		archive.recordError (FArchive::kWrongClass, "PAudioCommand");
		return false;
	}
	if (command)
		command->release ();
	command = loaded;
	return archive.checkStatus () == FArchive::kOk;
}

bool PAudioEditData::storeAttributes (FAttributes& attributes)
{
	if (command)
		attributes.setObject ("Command", command, false);
	return true;
}

bool PAudioEditData::loadAttributes (FAttributes& attributes)
{
	auto* loaded = FCast<PAudioCommand> (attributes.getObject ("Command", "PAudioCommand"));
	if (command)
		command->release ();
	command = loaded;
	return true;
}

//------------------------------------------------------------------------------------------------
// PAudioEditHistory
//------------------------------------------------------------------------------------------------

PAudioEditHistory::PAudioEditHistory (MDataNode* owner) : owner (owner)
{
	entries.ownership = CmContainer::kOwns;
}

PAudioEditHistory::PAudioEditHistory (const PAudioEditHistory& other)
: CmObject (other), entries (other.entries), owner (other.owner)
{
	entries.ownership = CmContainer::kOwns;
}

PAudioEditHistory::~PAudioEditHistory ()
{
	detachCommands ();
}

void PAudioEditHistory::detachCommands ()
{
	for (int32 i = 0; i < entries.size (); i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand ())
			entry->getCommand ()->clipGone ();
}

PAudioEditData* PAudioEditHistory::getEntry (int32 index) const
{
	return FCast<PAudioEditData> (entries.at (index));
}

void PAudioEditHistory::clear ()
{
	if (entries.size () == 0 || !owner)
		return;
	entries.removeAll ();
	owner->markChanged (0x8000);
	owner->notifyChanged (1);
}

bool PAudioEditHistory::addEntry (PAudioCommand* command)
{
	if (!command)
		return false;
	if (owner)
		owner->markChanged (0x8000);
	return entries.append (new PAudioEditData (command));
}

bool PAudioEditHistory::removeEntry (PAudioCommand* command)
{
	for (int32 i = 0; i < entries.size (); i++)
		if (getEntry (i) && getEntry (i)->getCommand () == command)
		{
			entries.removeAt (i);
			if (owner)
				owner->markChanged (0x8000);
			return true;
		}
	return false;
}

void PAudioEditHistory::renumber ()
{
	const int32 count = entries.size ();
	for (int32 i = 0; i < count; i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand ())
			entry->frame = entry->getCommand ()->getStartFrame ();
	for (int32 q = 0; q < count; q++)
	{
		PAudioEditData* later = getEntry (q);
		PAudioCommand* command = later ? later->getCommand () : nullptr;
		if (!command || command->getLengthChange () == 0 || (command->getAudioFlags () & PAudioCommand::kNoRenumber))
			continue;
		for (int32 s = 0; s < q; s++)
			if (auto* earlier = getEntry (s); earlier && earlier->frame > later->frame)
				earlier->frame += command->getLengthChange ();
	}
}

void PAudioEditHistory::storeClips (bool on)
{
	for (int32 i = 0; i < entries.size (); i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand ())
			entry->getCommand ()->setStoresClip (on);
}

void PAudioEditHistory::attachCommands ()
{
	auto* clip = owner ? FCast<PAudioClip> (owner) : nullptr;
	for (int32 i = 0; i < entries.size (); i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand () && !entry->getCommand ()->getClip ())
			entry->getCommand ()->attachToHistoryOf (clip);
}

bool PAudioEditHistory::store (FArchive& archive)
{
	storeClips (false);
	bool ok = entries.store (archive);
	storeClips (true);
	return ok;
}

bool PAudioEditHistory::load (FArchive& archive)
{
	detachCommands ();
	entries.removeAll ();
	if (!entries.load (archive))
	{
		entries.removeAll ();
		entries.ownership = CmContainer::kOwns;
		return false;
	}
	entries.ownership = CmContainer::kOwns;
	// Only entries make a history: anything else in the list is dropped.
	for (int32 i = entries.size () - 1; i >= 0; i--)
		if (!getEntry (i))
			entries.removeAt (i);
	if (entries.size () > 0 && !getEntry (0)->getCommand ())
		entries.removeAll ();
	attachCommands ();
	renumber ();
	return true;
}

bool PAudioEditHistory::storeAttributes (FAttributes& attributes)
{
	storeClips (false);
	for (int32 i = 0; i < entries.size (); i++)
		if (auto* entry = getEntry (i); entry && entry->getCommand ())
			attributes.appendObject ("Edit History", entry->getCommand (), false);
	storeClips (true);
	return true;
}

bool PAudioEditHistory::loadAttributes (FAttributes& attributes)
{
	detachCommands ();
	entries.removeAll ();
	const int32 count = attributes.countList ("Edit History");
	for (int32 i = 0; i < count; i++)
	{
		CmObject* object = attributes.nextObject ("Edit History", "PAudioCommand");
		auto* command = object ? FCast<PAudioCommand> (object) : nullptr;
		if (command)
			entries.append (new PAudioEditData (command));
		if (object)
			object->release ();
	}
	attachCommands ();
	renumber ();
	return true;
}

int64 PAudioEditData::getAffectedLength (bool clamp) const
{
	if (!command)
		return 0;
	int64 length = command->isA ("PAudioReplaceCommand")
	                   ? (command->getLengthChange () < 0 ? command->getLengthChange () : command->getFrameCount ())
	                   : command->getFrameCount () + command->getLengthChange ();
	return clamp && length < 0 ? 0 : length;
}

const char16* PAudioEditData::getName () const
{
	return command ? command->getName () : nullptr;
}

bool PAudioEditData::isActive () const
{
	return command && command->isActive ();
}

void PAudioEditData::setActive (bool on)
{
	if (command)
		command->setActive (on);
}
