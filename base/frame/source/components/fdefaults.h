// The defaults store: every setting of the program lives in a named,
// versioned group of named values in one process-wide pool, read from the
// attribute file "Defaults" (Defaults.xml in the application's settings
// folder) at start and written back at shut-down and after settings dialogs.
// Asking for a group with another version discards the stored group.
//
// Main thread only; no locks. Not for the audio thread.
#pragma once

#include "components/fattributevalue.h"
#include "components/idefaults.h"

#include <vector>

class FAttributes;

/** One settings group: a name, a version and its values by key. */
class FDefaults : public CmObject
{
public:
	DECLARE_CMCLASS (FDefaults, CmObject)

	explicit FDefaults (const char8* name = nullptr, int32 version = 0);
	/** The name, a copy of the values and the version. */
	FDefaults (const FDefaults& other);
	FDefaults& operator= (const FDefaults&) = delete;
	~FDefaults () override;

	/** Names equal ignoring case. */
	bool isEqual (const CmObject* other) const override;
	/** Names compared ignoring case. */
	int32 compare (const CmObject* other) const override;
	/** "Group", "Version" (when not 0) and the values under "Values". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// Setters replace and answer true; the IfAbsent forms store only when
	// the key is absent and answer whether they stored.
	bool setInt (const char8* key, int32 value);
	bool setIntIfAbsent (const char8* key, int32 value);
	bool getInt (const char8* key, int32& value);
	bool getInt64 (const char8* key, int64& value);
	int64 getIntValue (const char8* key);
	bool setFloat (const char8* key, double value);
	bool setFloatIfAbsent (const char8* key, double value);
	bool getFloat (const char8* key, double& value);
	double getFloatValue (const char8* key);
	bool setString8 (const char8* key, const char8* text);
	bool setString8IfAbsent (const char8* key, const char8* text);
	/** The group keeps the text; null when absent or no text. */
	const char8* getString8 (const char8* key);
	bool setString (const char8* key, const char16* text);
	bool setStringIfAbsent (const char8* key, const char16* text);
	const char16* getStringValue (const char8* key);
	/** Owned (the group takes over the caller's reference), replace. */
	bool setObject (const char8* key, CmObject* object);
	/** The object (of the class, with bases, when given); no reference added. */
	CmObject* getObject (const char8* key, const char8* className = nullptr);
	bool hasValue (const char8* key) const;
	bool removeValue (const char8* key);

	const String& getName () const { return name; }
	int32 getVersion () const { return version; }
	/** The number of values. */
	int32 countValues () const;
	FStringIDAttributeList& getValues ();

private:
	String name;
	FStringIDAttributeList* values = nullptr;
	int32 version;
	String narrowed; ///< the 8-bit copy of a 16-bit text handed out by getString8
};

/** The pool of settings groups. The process-wide pool is a static object
 * whose reference count does nothing; FPlugDefaults pools are counted. */
class FDefaultPool : public CmObject, public IDefaultPool3
{
public:
	DECLARE_CMCLASS (FDefaultPool, CmObject)

	using Hook = void (*) ();

	FDefaultPool () = default;
	/** Copies of the groups, the same auto-savers, loaded set and flags. */
	FDefaultPool (const FDefaultPool& other);
	FDefaultPool& operator= (const FDefaultPool&) = delete;
	~FDefaultPool () override;

	/** The process-wide pool. */
	static FDefaultPool& instance ();

	// FUnknown: the three pool IDs answer the interface face.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override;
	uint32 release () override;

	// IDefaultPool3 (group of version 0, created when missing)
	tresult setInt (const char* group, const char* key, int32 value) override;
	tresult getInt (const char* group, const char* key, int32* value) override;
	tresult setFloat (const char* group, const char* key, double value) override;
	tresult getFloat (const char* group, const char* key, double* value) override;
	tresult setString8 (const char* group, const char* key, const char* text) override;
	const char* getString8 (const char* group, const char* key) override;
	tresult setObject (const char* group, const char* key, FUnknown* object) override;
	FUnknown* getObject (const char* group, const char* key) override;
	tresult setString16 (const char* group, const char* key, const char16* text) override;
	const char16* getString16 (const char* group, const char* key) override;
	tresult setText16 (const char* group, const char* key, const char16* text) override
	{
		return setString16 (group, key, text);
	}
	const char16* getText16 (const char* group, const char* key) override { return getString16 (group, key); }

	/** "Entries" (one set per group with values) and "AutoSavers". */
	bool storeAttributes (FAttributes& attributes) override;
	/** Replaces every group with the file's; keeps "AutoSavers" for afterLoad. */
	bool loadAttributes (FAttributes& attributes) override;

	/** The group of the name: returned when its version matches; a group of
	 * the name with another version is removed. Created (in caseless name
	 * order) when create is set. Null when closed or the name is empty. */
	FDefaults* findGroup (const char8* name, int32 version, bool create);
	/** Removes the group of that name (case-sensitive) and version. */
	bool removeGroup (const char8* name, int32 version);
	/** The object of the class (with bases) in the group of the version. */
	CmObject* getObject (const char8* group, const char8* key, const char8* className, int32 version);
	/** Stores the object owned (the pool takes over the caller's reference);
	 * refused (closed pool, empty group name), the object is released. */
	bool setObject (const char8* group, const char8* key, CmObject* object, int32 version);
	bool getInt64 (const char8* group, const char8* key, int64& value);

	/** Reads the defaults file into this pool; false when none reads. The
	 * archive form of the base stays callable beside it. */
	using CmObject::load;
	bool load ();
	/** Gives the auto-savers their state, runs the load hooks; true. */
	bool afterLoad ();
	/** Writes the defaults file (after the save hooks when runHooks). False
	 * before afterLoad, and when the file could not be written (the previous
	 * file then stays as it was). */
	bool save (bool runHooks);
	/** Removes every group and auto-saver; every lookup fails afterwards. */
	void close ();
	/** Takes over the state of the saved pool (a copy made earlier): its
	 * groups cloned, its auto-savers, loaded and closed flags. Gives a pool
	 * that an application run closed its state from before that run, for a
	 * process that goes on after it (test runs). */
	void restore (const FDefaultPool& saved);
	/** The object's state is kept in the file under its class name
	 * (borrowed: the caller keeps it alive). */
	void addAutoSaver (CmObject* object);
	static void addLoadHook (Hook hook);
	static void addSaveHook (Hook hook);

	int32 countGroups () const { return (int32)groups.size (); }
	FDefaults* groupAt (int32 index) const;
	bool isLoaded () const { return loaded; }
	bool isClosed () const { return closed; }

	static constexpr const char16* kFileName = u"Defaults";
	static constexpr const char8* kRootName = "Defaults";

protected:
	void removeAllGroups ();

	std::vector<FDefaults*> groups; // each holds a reference
	std::vector<CmObject*> autoSavers;
	FAttributes* loadedAutoSavers = nullptr;
	bool loaded = false;
	bool closed = false;
};

/** A private pool with a file of its own, created per request through the
 * IPlugDefaults ID. */
class FPlugDefaults : public FDefaultPool, public IPlugDefaults
{
public:
	DECLARE_CMCLASS (FPlugDefaults, FDefaultPool)

	FPlugDefaults () = default;
	FPlugDefaults (const FPlugDefaults& other) = default;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FDefaultPool::addRef (); }
	uint32 release () override { return FDefaultPool::release (); }

	using FDefaultPool::load;
	using FDefaultPool::save;
	tresult load (const char16* fileName, const char* rootName) override;
	tresult save (const char16* fileName, const char* rootName) override;
};
