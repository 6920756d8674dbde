// The class registry: create objects from a class name or a 16-byte class
// ID, and walk a class's ancestry through its MetaClass records.
#pragma once

#include "core/fobject.h"

class IStringResult;

/** The record of one class (or, nameless, of one interface ID). One static
 * record per class; it registers itself with the ClassFactory when it is
 * constructed during static initialisation, and is never copied. Records
 * with neither a create function nor a parent are not registered. */
class MetaClass
{
public:
	/** Makes a new object (count 1, for the caller), or for a nameless record
	 * an interface pointer with one reference for the caller. */
	using CreateFunc = FUnknown* (*)();

	/** classID: 16 raw bytes, or null for none (all zero). */
	MetaClass (const char* className, CreateFunc create, const char* classID, const MetaClass* parent, int16 version);
	/** An alias: objects stored under alias are created as existing's class;
	 * existing's persistent name becomes alias. */
	MetaClass (MetaClass& existing, const char* alias);
	MetaClass (const MetaClass&) = delete;
	MetaClass& operator= (const MetaClass&) = delete;

	const char* getClassName () const { return className; }
	const char* getPersistentName () const { return persistentName; }
	const FUID& getClassID () const { return classID; }
	CreateFunc getCreateFunc () const { return create; }
	const MetaClass* getParent () const { return parent; }
	int16 getVersion () const { return version; }

	/** A new instance from the create function; null without one. */
	FUnknown* createInstance () const { return create ? create () : nullptr; }

	/** True when name is this record's class name or that of a record up its
	 * parent chain; false for null. */
	bool isKindOf (const char* name) const;

private:
	const char* className;
	const char* persistentName;
	FUID classID;
	CreateFunc create;
	const MetaClass* parent;
	int16 version;
};

/** The process-wide class registry. Created by its first user (records
 * register from static initialisers in any order) and released at exit with
 * the other singletons; after that it is never created again.
 * Any thread: registration and lookups are serialised by a short internal
 * lock; create functions run outside it. */
class ClassFactory : public FObject
{
public:
	DECLARE_FCLASS (ClassFactory, FObject)

	/** The registry; creates it when create is true and it does not exist,
	 * unless singletons were already released. Null otherwise. */
	static ClassFactory* instance (bool create = true);

	/** Appends the record to the by-name table (when it has a name) and the
	 * by-ID table (when its ID is valid). No duplicate check: lookups find
	 * the earlier of two records with the same key. */
	void registerClass (MetaClass* record);
	void unregisterClass (MetaClass* record);

	/** First record registered under exactly this name (case-sensitive); null when none. */
	const MetaClass* findByName (const char* name) const;
	/** First record registered with these 16 ID bytes; null when none. */
	const MetaClass* findByClassId (const char* classID) const;

	/** A new instance of the class with this ID; null when unknown or not creatable. */
	FUnknown* createInstance (const char* classID) const;
	/** A new instance of the class of this name or, when no class has the
	 * name, of the class whose ID this is in 32-digit text form; null
	 * otherwise. */
	FUnknown* createInstanceByName (const char* nameOrID) const;
	/** As createInstanceByName, as an FObject; null when what is created is
	 * no FObject (it is released then). */
	FObject* createObject (const char* nameOrID) const;

	/** Writes into result the text from which createInstanceByName can make
	 * the object again: for an FObject its class name (persistent: the
	 * persistent name of its record), for any other object its IPersistent
	 * class ID in 32-digit form (persistent: only when a record has that
	 * ID). True when something was written. */
	bool getClassIdentifier (FUnknown* object, IStringResult* result, bool persistent) const;

	/** Buckets of the two tables: exposed because the hash functions are
	 * fixed. */
	static constexpr uint32 kNameBuckets = 50;
	static constexpr uint32 kIdBuckets = 20;
	static uint32 hashName (const char* name);
	static uint32 hashClassId (const char* classID);

	~ClassFactory () override;

private:
	ClassFactory ();
	struct Tables;
	Tables* tables;
};

/** Gives a class its record in its source file. Parent is the parent's record
 * (&Base::metaClass) or nullptr. The class body has DECLARE_FCLASS. */
#define DEFINE_FCLASS(ClassName, parentRecord, version)                                                                \
	MetaClass ClassName::metaClass (                                                                                   \
	    #ClassName, [] () -> FUnknown* { return new ClassName; }, nullptr, parentRecord, version)

/** As DEFINE_FCLASS for a class that cannot be created (abstract). */
#define DEFINE_ABSTRACT_FCLASS(ClassName, parentRecord, version)                                                       \
	MetaClass ClassName::metaClass (#ClassName, nullptr, nullptr, parentRecord, version)
