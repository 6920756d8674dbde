// Presets: named stored values (any CmObject: a parameter snapshot, an
// attribute set, a curve) kept in preset lists (components/fpresetlist.h).
//
// - FPresetItem: what a preset list holds (a name; a list or not).
// - FPreset: one preset, owning its object, with the modifiable and renamed
//   flags.
// - FMultiPreset: several preset objects as one, either as its own copies or
//   as live pointers to shared preset objects.
// - FPresetPointer: a live reference from an owner to a shared preset object.
//   Every pointer that points at something is registered in the one
//   FPresetPointerList, which watches the pointed objects and tells each
//   pointer's owner when its object changes or is replaced by another.
//
// Main thread only; nothing here locks. Changes reach the registry through
// the update handler on the main thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmlinkedlist.h"

class FPresetList;

/** Counts how deep readers of nested presets are on this thread; a reader
 * that would go deeper than FMultiPreset::kMaxReadNesting is refused, so a
 * crafted file cannot exhaust the stack. */
class PresetReadNesting
{
public:
	PresetReadNesting ();
	~PresetReadNesting ();
	PresetReadNesting (const PresetReadNesting&) = delete;
	PresetReadNesting& operator= (const PresetReadNesting&) = delete;
	bool tooDeep () const;
};

/** The common base of presets and preset lists. */
class FPresetItem : public CmObject
{
public:
	DECLARE_CMCLASS (FPresetItem, CmObject)

	FPresetItem () = default;
	FPresetItem (const FPresetItem& other) : CmObject (other), name (other.name) {}
	FPresetItem& operator= (const FPresetItem&) = delete;

	virtual const FString& getName () const { return name; }
	virtual void setName (const char16* text);
	virtual bool isList () const { return false; }
	virtual FPresetList* asList () { return nullptr; }

protected:
	FString name;
};

/** One preset: the stored object (owned, may be null) and two flags. */
class FPreset : public FPresetItem
{
public:
	DECLARE_CMCLASS (FPreset, FPresetItem)

	enum Flags : int32
	{
		kModifiable = 1, ///< a user preset that may be renamed and removed
		kRenamed = 2,    ///< renamed since it was last acknowledged
	};

	FPreset () = default;
	/** Takes over the caller's reference to the object; modifiable. */
	FPreset (CmObject* object, const char16* name);
	/** The name, the flags and the same object (one more reference). */
	FPreset (const FPreset& other);
	FPreset& operator= (const FPreset&) = delete;
	~FPreset () override;

	/** Only a modifiable preset is renamed; it is then marked renamed. */
	void setName (const char16* text) override;
	/** The names, case-sensitively, whatever kind of item other is. */
	int32 compare (const CmObject* other) const override;
	/** Name (archive string), the object as a shared record, int32 flags. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** "Name", "Object" (a reference, not owned), "No Modify" = 1 when not
	 * modifiable, "Unrenamed" = 1 when not renamed. Absent keys read as
	 * modifiable and renamed. True. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** No reference added. */
	CmObject* getObject () const { return object; }
	/** Takes over the caller's reference; the old object is released. */
	void setObject (CmObject* newObject);
	int32 getFlags () const { return flags; }
	void setFlags (int32 value) { flags = value; }
	bool isModifiable () const { return (flags & kModifiable) != 0; }
	bool isRenamed () const { return (flags & kRenamed) != 0; }

private:
	CmObject* object = nullptr;
	int32 flags = 0;
};

/** A live reference to a shared preset object. The owner (not counted) hears
 * updateFrom when the object changes or is replaced. */
class FPresetPointer : public CmObject
{
public:
	DECLARE_CMCLASS (FPresetPointer, CmObject)

	FPresetPointer () = default;
	/** Sets the owner, then the preset (a reference of its own). */
	FPresetPointer (CmObject* preset, CmObject* owner);
	/** The same owner and preset (its own reference, registered). */
	FPresetPointer (const FPresetPointer& other);
	FPresetPointer& operator= (const FPresetPointer&) = delete;
	/** Sets the preset to null (leaves the registry). */
	~FPresetPointer () override;

	/** "Preset" (a reference). Reading sets it when present; true. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	CmObject* getPreset () const { return preset; }
	CmObject* getOwner () const { return owner; }
	/** Points at the object (a reference taken), joining or leaving the
	 * registry as needed; the same object changes nothing. */
	void setPreset (CmObject* object);
	void setPresetWithOwner (CmObject* object, CmObject* newOwner);
	void setOwner (CmObject* newOwner) { owner = newOwner; }
	/** Replaces the pointed object everywhere (every pointer on it follows),
	 * leaving out the owner given. */
	void retarget (CmObject* newObject, CmObject* ownerToLeaveOut);
	/** The preset as a shared record; true without archive error. */
	bool writeToArchive (FArchive& archive);
	/** A record of the class; a non-null result becomes the preset. */
	bool readFromArchive (FArchive& archive, const char* className);

private:
	friend class FPresetPointerList;

	CmObject* preset = nullptr;
	CmObject* owner = nullptr;
};

/** Several preset objects as one: own copies (isCopy) or pointers. A
 * dependent hears one deferred change (message 1) after any number of element
 * changes and may ask which objects changed until it was delivered. */
class FMultiPreset : public CmObject
{
public:
	DECLARE_CMCLASS (FMultiPreset, CmObject)

	FMultiPreset ();
	/** A copy: isCopy, each element a clone of the source's object. */
	FMultiPreset (const FMultiPreset& other);
	FMultiPreset& operator= (const FMultiPreset&) = delete;
	~FMultiPreset () override;

	/** Exactly this class, as many elements, each object isEqual in order. */
	bool isEqual (const CmObject* other) const override;
	/** An element object changed: remembered once, one deferred change posted. */
	void updateFrom (CmObject* sender, int32 message) override;
	void onChangeDone (int32 message) override;
	/** int16 isCopy, int32 count, the objects as shared records. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** "IsCopy" and the object list "Objects"; reading fails without "IsCopy". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** Takes over the caller's reference: kept as it is (isCopy) or wrapped
	 * in a pointer owned by this multi-preset. */
	void addObject (CmObject* object);
	int32 countPresets () const { return elements.size (); }
	/** The object at the position (the pointed one for a pointer); null out of
	 * range. */
	CmObject* getPresetAt (int32 index) const;
	/** Appends the changed objects; false when none is pending. */
	bool getChangedObjects (CmContainer& container) const;
	/** Replaces the object behind the element everywhere, then notifies
	 * (message 1). */
	void replacePresetAt (int32 index, CmObject* newObject);
	bool isCopyOfPresets () const { return isCopy; }
	/** True when multi is this multi-preset or lies among its elements, at
	 * any depth. */
	bool holdsMulti (const FMultiPreset* multi) const;

	/** Multi-presets and lists read from files nest at most this deep. */
	static constexpr int32 kMaxReadNesting = 64;

private:
	friend class FPresetPointerList;
	/** The object of an element (through a pointer). */
	static CmObject* objectOf (CmObject* element);
	/** addObject for what a file gave: refused (and released) when it would
	 * make the elements a cycle. */
	void addLoadedObject (CmObject* object);

	CmLinkedList elements;
	CmLinkedList changedObjects;
	bool isCopy = false;
};

/** The process-wide registry of pointers that point at something. It is a
 * dependent of every distinct pointed object, once per object, and hands each
 * change of one to the owners of the pointers on it. */
class FPresetPointerList : public CmLinkedList
{
public:
	DECLARE_CMCLASS (FPresetPointerList, CmLinkedList)

	FPresetPointerList () = default;
	FPresetPointerList (const FPresetPointerList& other) : CmLinkedList (other) {}

	/** The registry (lives until the process ends). */
	static FPresetPointerList& instance ();

	/** Every pointer on old is set to new (each owner but the one left out
	 * told, in registry order); with a null new they are cleared. */
	void replacePreset (CmObject* oldObject, CmObject* newObject, CmObject* ownerToLeaveOut);
	/** For a pointer-based old and a multi-preset new of as many elements:
	 * each element of old follows the matching one of new, then the owners
	 * of pointers on old (but the one left out) are told. */
	void replaceMultiPreset (FMultiPreset* oldObject, CmObject* newObject, CmObject* ownerToLeaveOut);
	void registerPointer (FPresetPointer* pointer);
	void unregisterPointer (FPresetPointer* pointer);
	/** Hands a change of a pointed object to the owners of its pointers. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** True when a registered pointer other than except points at object. */
	bool isPointedAt (CmObject* object, FPresetPointer* except = nullptr) const;

private:
	friend class FPresetPointer;

	void watch (CmObject* object);
	void stopWatching (CmObject* object);
};
