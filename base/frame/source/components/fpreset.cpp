/*
 * Presets hold one counted object each, while pointers share an object and keep themselves in a
 * process-wide registry. A pointer's changes of target go through setPreset or the registry's
 * replace methods, which keep three things in step: the pointer's field, its reference on the
 * object, and the registry's single dependency on each pointed object. A change in an object
 * reaches the registry's updateFrom, which passes it to the owners of the pointers on it. When an
 * owner is a multi-preset, it remembers the sender and posts one change of its own. Archive and
 * attribute readers rebuild this state through the same setters.
 */
#include "components/fpreset.h"

#include "objects/archivestring.h"
#include "objects/cmiterator.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <memory>
#include <vector>

// FPresetItem is no class of its own in the registry (nothing creates it).
MetaClass FPresetItem::metaClass ("FPresetItem", nullptr, nullptr, nullptr, 0);
DEFINE_FCLASS (FPreset, &CmObject::metaClass, 1);
DEFINE_FCLASS (FPresetPointer, &CmObject::metaClass, 1);
DEFINE_FCLASS (FMultiPreset, &CmObject::metaClass, 1);
DEFINE_FCLASS (FPresetPointerList, &CmLinkedList::metaClass, 1);

namespace {

// Archives of earlier program versions name presets by their old class.
MetaClass oldPresetRecord ("PPreset", [] () -> FUnknown* { return new FPreset; }, nullptr, nullptr, 1);

const char8* const kClassCmObject = "CmObject";

using IteratorPtr = std::unique_ptr<CmIterator>;

} // namespace

// ---- PresetReadNesting ----

namespace {
thread_local int32 readNesting = 0;
}

PresetReadNesting::PresetReadNesting ()
{
	readNesting++;
}

PresetReadNesting::~PresetReadNesting ()
{
	// Runs on every return path of a reader, so a failed read leaves the count balanced for the
	// next one.
	readNesting--;
}

bool PresetReadNesting::tooDeep () const
{
	// The constructor has already counted the asking reader: with a limit of 64, the 64th nested
	// reader passes and the 65th is refused.
	return readNesting > FMultiPreset::kMaxReadNesting;
}

// ---- FPresetItem ----

void FPresetItem::setName (const char16* text)
{
	// Null text is accepted and gives an empty name.
	name.assign (text ? text : u"");
}

// ---- FPreset ----

FPreset::FPreset (CmObject* object, const char16* text) : object (object), flags (kModifiable)
{
	// The base version is called on purpose: FPreset::setName would also set kRenamed, and a new
	// preset has to start as modifiable only (flags 1).
	FPresetItem::setName (text);
}

FPreset::FPreset (const FPreset& other) : FPresetItem (other), object (other.object), flags (other.flags)
{
	if (object)
		object->addRef ();
}

FPreset::~FPreset ()
{
	if (object)
		object->release ();
}

void FPreset::setObject (CmObject* newObject)
{
	if (object)
		object->release ();
	object = newObject;
}

void FPreset::setName (const char16* text)
{
	// A refused rename leaves both the name and the renamed flag as they were.
	if (!isModifiable ())
		return;
	FPresetItem::setName (text);
	flags |= kRenamed;
}

int32 FPreset::compare (const CmObject* other) const
{
	const auto* item = FCast<FPresetItem> (other);
	// Items compare by name; anything else falls back to the base order.
	if (!item)
		return CmObject::compare (other);
	return name.compare (item->getName ());
}

bool FPreset::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// load reads in this same order: name, object, flags. The first write that fails skips the
	// rest.
	if (!stream || !writeStringToArchive (name, archive) || !archive.writeObjectEx (object, true) ||
	    !stream->writeInt32 (flags))
		return false;
	return archive.checkStatus () == 0;
}

bool FPreset::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	String text;
	if (!stream || !readStringFromArchive (text, archive))
		return false;
	// Assigned directly, not through setName, which would refuse the text on an unmodifiable
	// preset and mark a modifiable one as renamed.
	name.assign (text);
	// The reference that comes with the read object passes to the preset. If the flags then cannot
	// be read, the new name and object stay and the old flags remain.
	setObject (archive.readObjectEx (kClassCmObject, true));
	int32 storedFlags = 0;
	if (!stream->readInt32 (storedFlags))
		return false;
	flags = storedFlags;
	return archive.checkStatus () == 0;
}

bool FPreset::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("Name", name);
	attributes.setObject ("Object", object, false);
	// Both flags are stored as their opposites, and only when clear. Flags 3 write neither key,
	// flags 1 write only "Unrenamed", flags 0 write both; loadAttributes turns each case back into
	// the same two bits.
	if (!isModifiable ())
		attributes.setInt ("No Modify", 1);
	if (!isRenamed ())
		attributes.setInt ("Unrenamed", 1);
	return true;
}

bool FPreset::loadAttributes (FAttributes& attributes)
{
	String text;
	if (attributes.getString ("Name", text))
		name.assign (text);
	setObject (attributes.getObject ("Object", kClassCmObject));
	int64 value = 0;
	// Only the two known bits are changed here and below; other bits in flags keep their value.
	if (attributes.getInt64 ("No Modify", value) && value != 0)
		flags &= ~kModifiable;
	else
		flags |= kModifiable;
	value = 0;
	if (attributes.getInt64 ("Unrenamed", value) && value != 0)
		flags &= ~kRenamed;
	else
		flags |= kRenamed;
	return true;
}

// ---- FPresetPointer ----

FPresetPointer::FPresetPointer (CmObject* object, CmObject* owner) : owner (owner)
{
	setPreset (object);
}

FPresetPointer::FPresetPointer (const FPresetPointer& other) : CmObject (other), owner (other.owner)
{
	// The preset starts as null instead of being copied in the initializer list, so setPreset sees
	// a change, takes a reference and registers this pointer.
	setPreset (other.preset);
}

FPresetPointer::~FPresetPointer ()
{
	// Leaving the registry here matters because it holds plain addresses and would otherwise keep
	// one to a destroyed pointer.
	setPreset (nullptr);
}

void FPresetPointer::setPreset (CmObject* object)
{
	if (object == preset)
		return;
	FPresetPointerList& registry = FPresetPointerList::instance ();
	// Moving from one object to another keeps the registry entry, and with it this pointer's place
	// in the notification order.
	if (preset && object)
	{
		CmObject* old = preset;
		preset = object;
		object->addRef ();
		// This pointer is excepted in both checks, so they ask whether another pointer needs the
		// old object watched or already has the new one watched.
		if (!registry.isPointedAt (old, this))
			registry.stopWatching (old);
		if (!registry.isPointedAt (object, this))
			registry.watch (object);
		// Released last, since this may be the final reference and stopWatching still needs the
		// object.
		old->release ();
	}
	else if (preset)
		registry.unregisterPointer (this); // clears and releases
	else
	{
		object->addRef ();
		preset = object;
		registry.registerPointer (this);
	}
}

void FPresetPointer::setPresetWithOwner (CmObject* object, CmObject* newOwner)
{
	// Set before setPreset, which returns early for an unchanged object; the new owner takes
	// effect even then.
	owner = newOwner;
	setPreset (object);
}

void FPresetPointer::retarget (CmObject* newObject, CmObject* ownerToLeaveOut)
{
	// A pointed multi-preset is not swapped: the pointers stay on it and its elements follow those
	// of newObject. This has an effect only if newObject is a multi-preset of the same size.
	if (auto* multi = FCast<FMultiPreset> (preset))
		FPresetPointerList::instance ().replaceMultiPreset (multi, newObject, ownerToLeaveOut);
	else if (preset)
		FPresetPointerList::instance ().replacePreset (preset, newObject, ownerToLeaveOut);
}

bool FPresetPointer::writeToArchive (FArchive& archive)
{
	archive.writeObjectEx (preset, true);
	return archive.checkStatus () == 0;
}

bool FPresetPointer::readFromArchive (FArchive& archive, const char* className)
{
	if (CmObject* object = archive.readObjectEx (className, true))
	{
		setPreset (object);
		// setPreset took its own reference, so the one that came from the read is given back. A
		// null read keeps the current preset.
		object->release ();
	}
	return archive.checkStatus () == 0;
}

bool FPresetPointer::storeAttributes (FAttributes& attributes)
{
	attributes.setObject ("Preset", preset, false);
	return true;
}

bool FPresetPointer::loadAttributes (FAttributes& attributes)
{
	if (CmObject* object = attributes.getObject ("Preset", kClassCmObject))
	{
		setPreset (object);
		object->release ();
	}
	return true;
}

// ---- FMultiPreset ----

FMultiPreset::FMultiPreset ()
{
	elements.ownership = CmContainer::kOwns;
}

FMultiPreset::FMultiPreset (const FMultiPreset& other) : CmObject (other), isCopy (true)
{
	elements.ownership = CmContainer::kOwns;
	IteratorPtr it (other.elements.newIterator ());
	// Elements without an object are skipped, so a source of three with one cleared pointer gives
	// a copy of two. Each clone's reference passes to the owning list.
	while (!it->done ())
		if (CmObject* object = objectOf (it->next ()))
			elements.append (object->clone ());
}

FMultiPreset::~FMultiPreset ()
{
	changedObjects.removeAll ();
	elements.removeAll (); // the pointers leave the registry while this object still exists
}

CmObject* FMultiPreset::objectOf (CmObject* element)
{
	if (auto* pointer = FCast<FPresetPointer> (element))
		return pointer->getPreset ();
	return element;
}

bool FMultiPreset::isEqual (const CmObject* other) const
{
	if (other == this)
		return true;
	if (!other || !other->isA (getClassName ()))
		return false;
	const auto* multi = static_cast<const FMultiPreset*> (other);
	// Equal sizes let the loop below test only one iterator for its end.
	if (multi->elements.size () != elements.size ())
		return false;
	IteratorPtr mine (elements.newIterator ());
	IteratorPtr theirs (multi->elements.newIterator ());
	while (!mine->done ())
	{
		CmObject* a = objectOf (mine->next ());
		CmObject* b = objectOf (theirs->next ());
		// The same object, or null on both sides, counts as equal; null on one side only does not.
		if (a != b && (!a || !b || !a->isEqual (b)))
			return false;
	}
	return true;
}

void FMultiPreset::updateFrom (CmObject* sender, int32 message)
{
	// Changes are collected until onChangeDone empties the list, so a sender that changes five
	// times before then is listed once.
	if (sender && !changedObjects.contains (sender))
		changedObjects.append (sender);
	postChange (1);
}

void FMultiPreset::onChangeDone (int32 message)
{
	changedObjects.removeAll ();
}

void FMultiPreset::addObject (CmObject* object)
{
	if (!object)
		return;
	// In a copy the list takes the caller's reference directly, and no pointer is registered.
	if (isCopy)
	{
		elements.append (object);
		return;
	}
	auto* pointer = new FPresetPointer (object, this);
	elements.append (pointer);
	// The pointer holds its own reference by now: an object that arrives with one goes to two in
	// setPreset and back to one here.
	object->release ();
}

bool FMultiPreset::holdsMulti (const FMultiPreset* multi) const
{
	// Counting itself as held makes a multi-preset that was read into itself show up as a cycle
	// too.
	if (multi == this)
		return true;
	IteratorPtr it (elements.newIterator ());
	while (!it->done ())
		if (auto* nested = FCast<FMultiPreset> (objectOf (it->next ())))
			if (nested->holdsMulti (multi))
				return true;
	return false;
}

void FMultiPreset::addLoadedObject (CmObject* object)
{
	auto* nested = FCast<FMultiPreset> (object);
	// Checked before adding, because holdsMulti follows elements recursively and might never
	// return once they form a loop.
	if (nested && nested->holdsMulti (this))
	{
		object->release (); // a multi-preset that holds this one: a cycle
		return;
	}
	addObject (object);
}

bool FMultiPreset::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream || !stream->writeBool (isCopy) || !stream->writeInt32 (elements.size ()))
		return false;
	IteratorPtr it (elements.newIterator ());
	while (!it->done ())
		if (!archive.writeObjectEx (objectOf (it->next ()), true))
			return false;
	return archive.checkStatus () == 0;
}

bool FMultiPreset::load (FArchive& archive)
{
	PresetReadNesting nesting;
	FStream* stream = archive.getStream ();
	bool storedCopy = false;
	int32 count = 0;
	// These checks come before anything is cleared, so a refused or unreadable header leaves the
	// present elements untouched.
	if (nesting.tooDeep () || !stream || !stream->readBool (storedCopy) || !stream->readInt32 (count) || count < 0)
		return false;
	elements.removeAll ();
	// Has to be set before the loop, because addObject uses it to choose between keeping the
	// object and wrapping it in a pointer.
	isCopy = storedCopy;
	for (int32 i = 0; i < count; i++)
	{
		CmObject* object = archive.readObjectEx (kClassCmObject, true);
		// Only a stream failure ends the loop, so a huge count on a stream that has run out does
		// not keep it spinning. Any other null result adds nothing, and reading goes on with the
		// next record.
		if (!object && archive.checkStatus () == FArchive::kStreamFailure)
			break; // nothing more can be read
		addLoadedObject (object);
	}
	return archive.checkStatus () == 0;
}

bool FMultiPreset::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("IsCopy", isCopy ? 1 : 0);
	IteratorPtr it (elements.newIterator ());
	while (!it->done ())
		if (CmObject* object = objectOf (it->next ()))
			if (!attributes.appendObject ("Objects", object, false))
				return false;
	return true;
}

bool FMultiPreset::loadAttributes (FAttributes& attributes)
{
	PresetReadNesting nesting;
	int64 storedCopy = 0;
	if (nesting.tooDeep () || !attributes.getInt64 ("IsCopy", storedCopy))
		return false;
	elements.removeAll ();
	isCopy = storedCopy != 0;
	// The count is taken once, before nextObject is called. A null object is dropped by addObject,
	// and one that would close a cycle is released.
	for (int32 n = attributes.countList ("Objects"); n > 0; n--)
		addLoadedObject (attributes.nextObject ("Objects", kClassCmObject));
	return true;
}

CmObject* FMultiPreset::getPresetAt (int32 index) const
{
	return objectOf (elements.at (index));
}

bool FMultiPreset::getChangedObjects (CmContainer& container) const
{
	if (changedObjects.isEmpty ())
		return false;
	container.appendAll (changedObjects);
	return true;
}

void FMultiPreset::replacePresetAt (int32 index, CmObject* newObject)
{
	CmObject* current = objectOf (elements.at (index));
	// Covers an index out of range as well as an element whose pointer was cleared; neither
	// notifies anyone.
	if (!current)
		return;
	FPresetPointerList& registry = FPresetPointerList::instance ();
	if (auto* multi = FCast<FMultiPreset> (current))
		registry.replaceMultiPreset (multi, newObject, nullptr);
	else
		registry.replacePreset (current, newObject, nullptr);
	notifyChanged (1);
}

// ---- FPresetPointerList ----

FPresetPointerList& FPresetPointerList::instance ()
{
	// Never destroyed: pointers held by other static objects leave it during
	// their own destruction at exit.
	static FPresetPointerList* registry = new FPresetPointerList;
	return *registry;
}

namespace {

// The registered pointers, taken before owners are called (they may change
// the registry).
std::vector<FPresetPointer*> pointersOn (const CmLinkedList& list, CmObject* object)
{
	std::vector<FPresetPointer*> found;
	IteratorPtr it (list.newIterator ());
	while (!it->done ())
	{
		auto* pointer = static_cast<FPresetPointer*> (it->next ());
		if (pointer->getPreset () == object)
			found.push_back (pointer);
	}
	return found;
}

} // namespace

// Walks the whole registry on each call. Callers use it to tell the first pointer on an object,
// which starts the watching, from the last one, which ends it.
bool FPresetPointerList::isPointedAt (CmObject* object, FPresetPointer* except) const
{
	if (!object)
		return false;
	IteratorPtr it (newIterator ());
	while (!it->done ())
	{
		auto* pointer = static_cast<FPresetPointer*> (it->next ());
		if (pointer != except && pointer->getPreset () == object)
			return true;
	}
	return false;
}

void FPresetPointerList::watch (CmObject* object)
{
	if (object)
		object->addDependent (this);
}

void FPresetPointerList::stopWatching (CmObject* object)
{
	if (object)
		object->removeDependent (this);
}

void FPresetPointerList::registerPointer (FPresetPointer* pointer)
{
	if (!pointer || contains (pointer))
		return;
	// Asked before the append; afterwards the pointer would find itself, and its object would
	// never be watched.
	if (!isPointedAt (pointer->getPreset ()))
		watch (pointer->getPreset ());
	append (pointer);
}

void FPresetPointerList::unregisterPointer (FPresetPointer* pointer)
{
	if (!pointer)
		return;
	CmObject* object = pointer->preset;
	// Removed first, so that the check below sees only the other pointers. The object's reference
	// is still held here and goes last, once the watching has ended.
	const bool wasRegistered = removeObject (pointer);
	if (wasRegistered && !isPointedAt (object))
		stopWatching (object);
	pointer->preset = nullptr;
	if (object)
		object->release ();
}

void FPresetPointerList::replacePreset (CmObject* oldObject, CmObject* newObject, CmObject* ownerToLeaveOut)
{
	if (oldObject == newObject)
		return;
	std::vector<FPresetPointer*> affected = pointersOn (*this, oldObject);
	if (!newObject)
	{
		// Cleared as setPreset (null) clears them; nobody is told.
		for (FPresetPointer* pointer : affected)
			unregisterPointer (pointer);
		return;
	}
	// Must be known before the loop: afterwards the moved pointers themselves would count, and a
	// new object that had no pointers until now would go unwatched.
	const bool newWasWatched = isPointedAt (newObject);
	if (oldObject && !affected.empty ())
		stopWatching (oldObject);
	// With three pointers on the old object, this makes four references. The loop gives back three
	// and the release after it the last, so the object cannot vanish halfway through.
	if (oldObject)
		oldObject->addRef (); // alive until every pointer has let go
	std::vector<CmObject*> owners;
	for (FPresetPointer* pointer : affected)
	{
		pointer->preset = newObject;
		newObject->addRef ();
		if (oldObject)
			oldObject->release ();
		// The owner left out still has its pointer moved; it is only not told.
		if (pointer->owner && pointer->owner != ownerToLeaveOut)
			owners.push_back (pointer->owner);
	}
	if (oldObject)
		oldObject->release ();
	if (!newWasWatched && !affected.empty ())
		watch (newObject);
	// Told only after every pointer has moved and watching is in place, so an owner that looks at
	// the registry finds it consistent.
	for (CmObject* owner : owners)
		owner->updateFrom (newObject, 1);
}

void FPresetPointerList::replaceMultiPreset (FMultiPreset* oldObject, CmObject* newObject,
                                             CmObject* ownerToLeaveOut)
{
	auto* newMulti = FCast<FMultiPreset> (newObject);
	// Copies hold no pointers to move, and elements are matched by position, so the sizes must
	// agree. Otherwise nothing changes and nobody is told.
	if (!oldObject || oldObject->isCopy || !newMulti || newMulti == oldObject ||
	    newMulti->elements.size () != oldObject->elements.size ())
		return;
	// Each element of old follows the matching one of new; old itself is
	// left out, so it is not told of its own elements.
	std::vector<CmObject*> targets;
	// Targets are listed first because the replacements below move every pointer on an object,
	// including any inside the new multi-preset.
	IteratorPtr theirs (newMulti->elements.newIterator ());
	while (!theirs->done ())
		targets.push_back (FMultiPreset::objectOf (theirs->next ()));
	size_t index = 0;
	IteratorPtr mine (oldObject->elements.newIterator ());
	while (!mine->done () && index < targets.size ())
	{
		auto* pointer = FCast<FPresetPointer> (mine->next ());
		CmObject* target = targets[index++];
		// A cleared pointer stays cleared, but its target has already been consumed, so later
		// elements still match by position.
		if (!pointer || !pointer->getPreset ())
			continue;
		// A nested multi-preset is followed element by element in the same way. For old {A, B} and
		// new {C, D} of plain objects, all pointers on A move to C, then those on B to D.
		if (auto* nested = FCast<FMultiPreset> (pointer->getPreset ()))
			replaceMultiPreset (nested, target, oldObject);
		else
			replacePreset (pointer->getPreset (), target, oldObject);
	}
	// The sender is the old multi-preset, since pointers on it still point there and only its
	// contents have changed.
	for (FPresetPointer* pointer : pointersOn (*this, oldObject))
		if (pointer->owner && pointer->owner != ownerToLeaveOut)
			pointer->owner->updateFrom (oldObject, 1);
}

void FPresetPointerList::updateFrom (CmObject* sender, int32 message)
{
	// Works on a snapshot, so an owner that adds or removes pointers in its updateFrom does not
	// disturb this loop's iteration.
	for (FPresetPointer* pointer : pointersOn (*this, sender))
		if (pointer->owner)
			pointer->owner->updateFrom (sender, message);
}
