/*
 * Keeps the process-wide registry of class records and creates objects from a class name or class
 * ID. Each MetaClass that has a create function or a parent adds itself while it is constructed,
 * which brings the ClassFactory into being on first use. The factory files records in two hash
 * tables, by name and by ID, and the create calls look a record up there and run its create
 * function. registryLock guards the factory pointer and both tables; it is not recursive, so it
 * must not be held while code that may return to the factory runs. getClassIdentifier goes the
 * other way, from an object to the text that names its class.
 */
#include "core/classfactory.h"

#include "core/ipersistent.h"
#include "core/istringresult.h"
#include "core/singleton.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{

// Guards the registry pointer and both tables. Records register from static
// initialisers, plug-in modules may add theirs later from any thread, so
// lookups lock too (briefly; create functions run outside).
// A plain std::mutex: constant-initialised, usable before any initialiser.
constinit std::mutex registryLock;
FObject* theFactory = nullptr; // a ClassFactory; FObject* for registerSingleton

bool sameName (const char* a, const char* b)
{
	// Null matches nothing, not even another null.
	return a && b && std::strcmp (a, b) == 0;
}

} // namespace

//------------------------------------------------------------------------
// MetaClass
//------------------------------------------------------------------------

MetaClass::MetaClass (const char* className, CreateFunc create, const char* classID, const MetaClass* parent,
                      int16 version)
    : className (className), persistentName (className), classID (classID), create (create), parent (parent),
      version (version)
{
	// All fields are set by now, as registerClass reads the name and ID. The parent is merely
	// stored, not read, so its record may be constructed later. Without a factory, once singletons
	// are released, the record stays unregistered.
	if (create || parent)
		if (ClassFactory* factory = ClassFactory::instance (true))
			factory->registerClass (this);
}

MetaClass::MetaClass (MetaClass& existing, const char* alias)
    : className (alias), persistentName (alias), create (existing.create), parent (nullptr), version (0)
{
	// existing must be constructed before its alias: its create function is read here, and its own
	// constructor would set persistentName back. With "New" aliased as "Old", New objects are
	// identified persistently as "Old", and creating "Old" runs the create function of "New".
	existing.persistentName = alias;
	if (create)
		if (ClassFactory* factory = ClassFactory::instance (true))
			factory->registerClass (this);
}

bool MetaClass::isKindOf (const char* name) const
{
	if (!name)
		return false;
	// Compares names, not record addresses, and starts with the record itself. An alias record has
	// no parent, so it answers to its alias alone.
	for (const MetaClass* record = this; record; record = record->parent)
		if (sameName (record->className, name))
			return true;
	return false;
}

//------------------------------------------------------------------------
// ClassFactory
//------------------------------------------------------------------------

struct ClassFactory::Tables
{
	// Buckets keep registration order: lookups answer the earliest record.
	std::vector<MetaClass*> byName[kNameBuckets];
	std::vector<MetaClass*> byID[kIdBuckets];
};

ClassFactory::ClassFactory () : tables (new Tables) {}

ClassFactory::~ClassFactory ()
{
	delete tables; // the records are static and stay
}

ClassFactory* ClassFactory::instance (bool create)
{
	bool created = false;
	ClassFactory* factory;
	{
		std::lock_guard<std::mutex> guard (registryLock);
		// Test and creation share one lock, so two threads cannot both create a factory.
		if (!theFactory && create && !singletonsReleased ())
		{
			theFactory = new ClassFactory;
			created = true;
		}
		factory = static_cast<ClassFactory*> (theFactory);
	}
	// Runs after the lock is dropped, and just in the call that created the factory. Under the
	// lock, a way back into instance would deadlock.
	if (created)
		registerSingleton (&theFactory);
	return factory;
}

// The keys of the two tables and how they spread over the buckets.
namespace MetaClasses
{

struct SorterByName
{
	// Over the name's bytes taken as signed 8-bit values; the shift applies
	// to the previous remainder.
	static uint32 bucketOf (const char* name, uint32 buckets)
	{
		uint32 h = 0;
		if (name)
			for (const char* c = name; *c; c++)
				h = ((h << 6) + static_cast<uint32> (static_cast<int32> (static_cast<int8> (*c)))) % buckets;
		return h;
	}
};

struct SorterByCID
{
	// The sum of the ID's four words.
	static uint32 bucketOf (const char* classID, uint32 buckets)
	{
		FUID id (classID);
		// The sum may wrap at 32 bits, which is harmless as it does so equally for equal IDs.
		return (id.getLong1 () + id.getLong2 () + id.getLong3 () + id.getLong4 ()) % buckets;
	}
};

} // namespace MetaClasses

uint32 ClassFactory::hashName (const char* name)
{
	return MetaClasses::SorterByName::bucketOf (name, kNameBuckets);
}

uint32 ClassFactory::hashClassId (const char* classID)
{
	return MetaClasses::SorterByCID::bucketOf (classID, kIdBuckets);
}

void ClassFactory::registerClass (MetaClass* record)
{
	if (!record)
		return;
	std::lock_guard<std::mutex> guard (registryLock);
	// A record lands in both tables, in one or in neither, depending on which keys it has.
	if (record->getClassName ())
		tables->byName[hashName (record->getClassName ())].push_back (record);
	if (record->getClassID ().isValid ())
		tables->byID[hashClassId (record->getClassID ())].push_back (record);
}

void ClassFactory::unregisterClass (MetaClass* record)
{
	if (!record)
		return;
	std::lock_guard<std::mutex> guard (registryLock);
	// Removes each entry of this record and keeps the others in order, on which the rule that the
	// earliest wins depends. The buckets are recomputed, so name and ID must be unchanged since
	// registration.
	auto remove = [record] (std::vector<MetaClass*>& bucket)
	{ bucket.erase (std::remove (bucket.begin (), bucket.end (), record), bucket.end ()); };
	if (record->getClassName ())
		remove (tables->byName[hashName (record->getClassName ())]);
	if (record->getClassID ().isValid ())
		remove (tables->byID[hashClassId (record->getClassID ())]);
}

const MetaClass* ClassFactory::findByName (const char* name) const
{
	if (!name)
		return nullptr;
	std::lock_guard<std::mutex> guard (registryLock);
	// Different names can share a bucket, so the name itself is compared. The record is used after
	// the lock is gone, which relies on records outliving their lookups.
	for (const MetaClass* record : tables->byName[hashName (name)])
		if (sameName (record->getClassName (), name))
			return record;
	return nullptr;
}

const MetaClass* ClassFactory::findByClassId (const char* classID) const
{
	if (!classID)
		return nullptr;
	std::lock_guard<std::mutex> guard (registryLock);
	for (const MetaClass* record : tables->byID[hashClassId (classID)])
		if (record->getClassID ().equals (classID))
			return record;
	return nullptr;
}

FUnknown* ClassFactory::createInstance (const char* classID) const
{
	// The lookup has released the lock before the create function runs, so that function may use
	// the factory itself.
	const MetaClass* record = findByClassId (classID);
	return record ? record->createInstance () : nullptr;
}

FUnknown* ClassFactory::createInstanceByName (const char* nameOrID) const
{
	const MetaClass* record = findByName (nameOrID);
	// The text is tried as an ID just when no record has it as a name; a named record without a
	// create function gives null and no second attempt.
	if (!record)
	{
		FUID id;
		if (id.fromString (nameOrID) && id.isValid ())
			record = findByClassId (id);
	}
	return record ? record->createInstance () : nullptr;
}

FObject* ClassFactory::createObject (const char* nameOrID) const
{
	FUnknown* unknown = createInstanceByName (nameOrID);
	if (!unknown)
		return nullptr;
	void* object = nullptr;
	unknown->queryInterface (FObject::iid, &object);
	// Drops the reference from creation. If the query succeeded its own reference remains for the
	// caller; if not, object is still null and the new instance is given up.
	unknown->release ();
	return static_cast<FObject*> (object); // the reference of the query is the caller's
}

bool ClassFactory::getClassIdentifier (FUnknown* object, IStringResult* result, bool persistent) const
{
	if (!object || !result)
		return false;

	// FObjects are identified by name. Once this query succeeds, the class ID below is not tried,
	// even when no name is found.
	void* asObject = nullptr;
	if (object->queryInterface (FObject::iid, &asObject) == kResultOk && asObject)
	{
		auto* fobject = static_cast<FObject*> (asObject);
		const char* name = fobject->getClassName ();
		fobject->release ();
		if (persistent)
		{
			// The record supplies the persistent name, which an alias may have changed; an
			// unregistered class has none and the call fails.
			const MetaClass* record = findByName (name);
			name = record ? record->getPersistentName () : nullptr;
		}
		if (!name)
			return false;
		result->assignText (name);
		return true;
	}

	// Other objects are identified by the class ID they report.
	void* asPersistent = nullptr;
	if (object->queryInterface (IPersistent::iid, &asPersistent) != kResultOk || !asPersistent)
		return false;
	auto* persistentFace = static_cast<IPersistent*> (asPersistent);
	TUID bytes = {};
	tresult got = persistentFace->getClassID (bytes);
	// Released before the result is examined, so both outcomes give the reference back.
	persistentFace->release ();
	if (got != kResultOk)
		return false;
	FUID id (bytes);
	// A persistent ID must belong to a registered record; otherwise the ID is written without that
	// check.
	if (persistent && !findByClassId (id))
		return false;
	char text[FUID::kStringSize];
	id.toString (text);
	result->assignText (text);
	return true;
}
