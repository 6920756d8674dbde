// Preset lists: named, ordered collections of presets (FPreset) and
// sub-lists, found by an ID text. Three kinds share one interface:
//
// - FPresetList (kind 0) lives in memory; the pool stores every list of this
//   kind together in "RAMPresets.xml".
// - FPresetListOwnFile (kind 1) lives in memory; the pool stores each in a
//   file of its own, "<ID>.pxml".
// - FFilePresetList (kind 2) is a folder: one XML file per preset, one
//   sub-list per subfolder. It reads its folder once, on first use; every
//   addition, renaming or removal goes straight to the disk, and preset
//   objects are read from their files only when asked for.
//
// Positions: a preset position counts only the presets of a level, a
// sub-list position only the sub-lists.
//
// Preset names become file and folder names: a name is used only in its
// legal form ("/" and control characters made "_"); ".", ".." and empty
// names are refused, so nothing is ever written outside the list's folder.
// Preset files are written into memory first and then replace the target in
// one step, so no half-written preset is ever left under a preset's name.
//
// Main thread only; no locks.
#pragma once

#include "components/fpreset.h"
#include "objects/cmarray.h"

class Buffer;
class CmContainer;
class FFileType;
class FMemoryStream;
class FNPath;
class FPath;
class FPresetPool;

/** The in-memory list (kind 0). Owns its items. */
class FPresetList : public FPresetItem
{
public:
	DECLARE_CMCLASS (FPresetList, FPresetItem)

	FPresetList ();
	/** ID and name both the text. */
	explicit FPresetList (const char16* id);
	/** ID, name and a clone of every item (sub-lists deeply; presets share
	 * their objects). */
	FPresetList (const FPresetList& other);
	FPresetList& operator= (const FPresetList&) = delete;

	// FPresetItem
	void setName (const char16* text) override;
	bool isList () const override { return true; }
	FPresetList* asList () override { return this; }

	// CmObject
	/** Names, case-sensitively, against any preset item (so presets and
	 * sub-lists sort together by name). */
	int32 compare (const CmObject* other) const override;
	/** "ID", "Name" and the object list "Items"; false (nothing useful
	 * written) for an empty list. Reading requires "ID"; it also takes the
	 * older sub-lists "Presets" and "SubLists". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** The ID, then a container record of the modifiable presets of this
	 * level (read: every item of the record). */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;

	// ---- the list interface ----
	virtual int32 countPresets (bool recursive);
	/** Null out of range. */
	virtual const char16* getPresetName (int32 preset);
	/** In memory: no reference added. File-backed: read from the file, the
	 * caller owns the result. */
	virtual CmObject* getPresetObject (int32 preset);
	/** False unless the preset exists and is modifiable. */
	virtual bool renamePreset (int32 preset, const char16* newName);
	virtual bool isPresetModifiable (int32 preset);
	virtual bool isPresetRenamed (int32 preset);
	/** Clears the renamed flag; the preset or null. */
	virtual FPreset* clearPresetRenamed (int32 preset);
	/** In memory: takes over the caller's reference to the object; position
	 * -1 appends and answers the new preset position, any other position
	 * inserts before that preset (at the end when there are fewer) and
	 * answers it. File-backed: see FFilePresetList. */
	virtual int32 addPreset (CmObject* object, const char16* name, bool modifiable, int32 position);
	/** False unless modifiable; the preset is released. */
	virtual bool removePreset (int32 preset);
	/** Removes every preset of this level that is not modifiable; true when
	 * one was removed. */
	virtual bool removeFixedPresets ();
	/** Adds the non-null objects of this level's presets; true. */
	virtual bool collectPresetObjects (CmContainer& container);
	/** A reference for a holder of a file-backed list; nothing in memory. */
	virtual void acquire () {}
	/** Gives a file-backed list back; nothing in memory. */
	virtual void releaseList () {}
	virtual int32 countSubLists ();
	virtual FPresetList* getSubList (int32 subList);
	/** The first sub-list of the name (case-sensitive); null. */
	virtual FPresetList* findSubList (const char16* name);
	/** A new sub-list of that ID and name, appended; no reference added. */
	virtual FPresetList* newSubList (const char16* name);
	virtual int32 getKind () const { return 0; }

	const FString& getID () const { return id; }

	/** Presets and/or sub-lists of this level; with recursive, each
	 * sub-list's count added. */
	int32 count (bool presets, bool subLists, bool recursive) const;
	/** The item at that preset or sub-list position, or (both kinds) at that
	 * list position; null. No reference added. */
	FPresetItem* getItem (int32 position, bool presets, bool subLists) const;
	/** Takes over the caller's reference when it answers true. */
	bool insertItem (int32 position, FPresetItem* item, bool presets, bool subLists);
	/** Moves the source's items here: a list whose name a sub-list here has
	 * is merged into it, everything else is appended. Presets are never
	 * compared. The source ends empty. */
	void merge (FPresetList& source);
	/** Appends the source's items as they are (no merging); the source ends
	 * empty. */
	void takeItems (FPresetList& source);
	void removeItems (bool presets, bool subLists);
	/** That very item, here or (recursive) in the first sub-list holding it. */
	bool removeItem (FPresetItem* item, bool recursive);
	void removeAll () { items.removeAll (); }
	/** Items of this level of the same kind (preset or list) as item. */
	int32 countLike (const FPresetItem* item) const;
	/** True when list is this list or lies below it. */
	bool holdsList (const FPresetList* list) const;

protected:
	FPreset* presetAt (int32 preset) const;
	/** Appends an item read from a file; false (and released) when it is no
	 * preset item or a list that holds this one (a cycle in the file). */
	bool appendLoadedItem (CmObject* object);

	FString id;
	CmArray items;
};

/** A list that the pool stores in a file of its own (kind 1). */
class FPresetListOwnFile : public FPresetList
{
public:
	DECLARE_CMCLASS (FPresetListOwnFile, FPresetList)

	FPresetListOwnFile () = default;
	explicit FPresetListOwnFile (const char16* id) : FPresetList (id) {}
	FPresetListOwnFile (const FPresetListOwnFile& other) = default;

	int32 getKind () const override { return 1; }
};

/** A folder of preset files (kind 2). Its presets hold the FNPath of their
 * file; the value is read from the file on request. */
class FFilePresetList : public FPresetList
{
public:
	DECLARE_CMCLASS (FFilePresetList, FPresetList)

	/** A list without a folder (made by the class registry): nothing to read. */
	FFilePresetList ();
	/** Takes over the caller's reference to the folder path; ID and name are
	 * the folder's name; the tag is the given one or the ID with its spaces
	 * made "_". */
	FFilePresetList (FNPath* folder, const char8* tag);
	FFilePresetList (const FFilePresetList& other);
	FFilePresetList& operator= (const FFilePresetList&) = delete;
	~FFilePresetList () override;

	const char16* getPresetName (int32 preset) override;
	/** Reads the preset file; the object stored under "Preset" with a
	 * reference for the caller, or null. */
	CmObject* getPresetObject (int32 preset) override;
	/** Renames the file in place (keeping its extension) first. */
	bool renamePreset (int32 preset, const char16* newName) override;
	bool isPresetModifiable (int32 preset) override;
	bool isPresetRenamed (int32 preset) override;
	FPreset* clearPresetRenamed (int32 preset) override;
	/** Writes "<name>.xml" into the folder (the caller keeps its reference to
	 * the object); -1 for an unusable name, an existing file or a failed
	 * write. Answers the number of presets of this level. */
	int32 addPreset (CmObject* object, const char16* name, bool modifiable, int32 position) override;
	/** Deletes the file first; false (list unchanged) when that fails. */
	bool removePreset (int32 preset) override;
	bool collectPresetObjects (CmContainer& container) override { return false; }
	void acquire () override { addRef (); }
	/** The last holder's release takes the list out of its pool's registry. */
	void releaseList () override;
	int32 countSubLists () override;
	FPresetList* getSubList (int32 subList) override;
	FPresetList* findSubList (const char16* name) override;
	/** A list for the subfolder of that name (created with its first
	 * preset), with this list's tag; null for an unusable name. */
	FPresetList* newSubList (const char16* name) override;
	int32 getKind () const override { return 2; }

	/** Reads the folder, then counts the presets of this level. */
	int32 countPresetsNow ();
	/** Reads the folder once: subfolders become sub-lists, files of the
	 * preset file type presets; then sorted by name. */
	void scan ();

	FNPath* getFolder () const { return folder; }
	const String& getTag () const { return tag; }
	/** The root element name of this list's preset files. */
	String rootName () const;
	void setPool (FPresetPool* owner) { pool = owner; }

private:
	FNPath* folder = nullptr;
	bool scanned = false;
	String tag;
	FPresetPool* pool = nullptr; ///< whose registry lists it (not counted)
};

/** Preset files of file-backed lists: "Korvathen Preset File", "TEXT", "xml". */
const FFileType& presetFileType ();
/** Own-file lists: "Korvathen Preset File", "TEXT", "pxml". */
const FFileType& ownFilePresetType ();

/** The legal file or folder name for a preset or list name: "/" and control
 * characters become "_"; false for an empty name, "." and "..". */
bool presetFileName (const char16* name, String& out);
/** Reads the whole file into contents; false when it cannot be read. */
bool readPresetFile (const FPath& path, Buffer& contents);
/** Replaces the file with the complete document in one step (missing
 * folders created first); false when that fails, the previous file then
 * stays as it was. */
bool writePresetFile (const FPath& path, FMemoryStream& document);
