// FPresetPool: the one place through which the system obtains preset lists.
// In-memory lists (kinds 0 and 1) are created on first request and kept for
// the rest of the process; file-backed lists (kind 2) are made for a folder
// below the presets folder and listed while someone holds them.
//
// The presets folder is "Presets" in the application's settings folder; the
// shipped presets are "Presets" in the program's own folder. At start-up
// (after the settings are loaded) the pool seeds a missing user folder from
// the shipped one, loads "RAMPresets.xml" and every "<ID>.pxml" of it, and
// falls back to the shipped folder and then to importing the old pool file
// "Presets2.bin". It saves whenever the settings are saved.
//
// The user's presets are never lost:
// - every file is written into memory first and replaces the old one in one
//   step; a failed write keeps the old file;
// - a preset file that exists but cannot be read (or only in part) is kept
//   as it is and listed (countUnreadableFiles); before the pool writes under
//   its name, it is renamed aside to "<name> (unreadable).<ext>" (made
//   unique), and it is never deleted;
// - the old pool file is only read, never deleted (it lies in the
//   installation); an import is saved at once, so it happens once.
//
// Main thread only; no locks.
#pragma once

#include "core/fstring.h"
#include "objects/cmlinkedlist.h"

#include <string>
#include <vector>

class FNPath;
class FPath;
class FPresetList;
class FPresetListOwnFile;

class FPresetPool : public CmObject
{
public:
	DECLARE_CMCLASS (FPresetPool, CmObject)

	using LoadCallback = void (*) ();

	/** List kinds (FPresetList::getKind). */
	enum Kind : int32
	{
		kInMemory = 0,
		kOwnFile = 1,
		kFileBacked = 2,
	};

	FPresetPool ();
	/** Clones of the in-memory lists; the file-backed lists borrowed. */
	FPresetPool (const FPresetPool& other);
	FPresetPool& operator= (const FPresetPool&) = delete;
	~FPresetPool () override;

	/** The process-wide pool (a static object: never released by callers). */
	static FPresetPool& instance ();

	/** Kinds 0 and 1: findOrCreateList (the pool keeps the list, no reference
	 * for the caller). Kind 2: the listed list of that ID (case-sensitive)
	 * with a reference for the caller, else a new one for the folder
	 * "Presets/<ID>" below folder (or the presets folder when folder is
	 * null), which the caller gives back with FPresetList::releaseList. Null
	 * for an ID that is no legal folder name. */
	FPresetList* getList (const char16* id, int32 kind, const FPath* folder);
	/** The first in-memory list of that ID (case-sensitive, any kind), else a
	 * new one (own file when ownFile), appended. No reference added. */
	FPresetList* findOrCreateList (const char16* id, bool ownFile);
	/** Kinds 0 and 1: an in-memory list of that ID; kind 2: a listed
	 * file-backed list of that ID. */
	bool hasList (const char16* id, int32 kind) const;
	/** Takes a file-backed list out of the registry (no release). */
	void removeFileList (FPresetList* list);

	/** Loads "RAMPresets.xml" and every own-file list of the folder; true
	 * when anything was there to load (a file that exists but cannot be read
	 * counts, and is protected). */
	bool loadPresets (const FPath& folder);
	/** Writes the in-memory lists into the folder; false when a file could
	 * not be written (its previous version then stays). */
	bool savePresets (const FPath& folder);
	/** Seeds, loads and imports as at start-up (see the file comment), then
	 * calls the load callbacks. */
	void loadAtStart ();

	/** Reads a "RAMPresets" document into the pool; false (what could be
	 * read stays) when it is no whole document or has entries that cannot be
	 * read. */
	bool readPoolDocument (const void* bytes, int64 size);
	/** The list of an own-file document, or null when it is none. */
	static FPresetListOwnFile* readListDocument (const void* bytes, int64 size);
	/** Reads the binary old pool file into the pool. */
	bool readOldPool (const void* bytes, int64 size);

	static void addLoadCallback (LoadCallback callback);
	/** The defaults store's load hook: the process-wide pool's loadAtStart. */
	static void onDefaultsLoaded ();
	/** The save hook: the process-wide pool's savePresets (presets folder). */
	static void onDefaultsSaving ();

	/** "Presets" in the application's settings folder; the caller releases it. */
	static FNPath* presetsFolder ();
	/** "Presets" in the program's own folder; the caller releases it. */
	static FNPath* shippedPresetsFolder ();

	/** Files that exist but could not be read (native paths); they are kept. */
	int32 countUnreadableFiles () const { return (int32)unreadable.size (); }
	const std::string& unreadableFileAt (int32 index) const { return unreadable[(size_t)index]; }
	/** Where unreadable files were moved before the pool wrote its own. */
	int32 countSetAsideFiles () const { return (int32)setAside.size (); }
	const std::string& setAsideFileAt (int32 index) const { return setAside[(size_t)index]; }

	int32 countLists () const { return lists.size (); }
	FPresetList* listAt (int32 index) const;

	/** "Lists": one entry per non-empty list of kind 0. Reading merges each
	 * entry into the list of its ID; entries that cannot be read are
	 * skipped (and mark the document as damaged). True. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** Reading only (the old pool file): a container record of lists whose
	 * items are moved into the lists of their IDs. Writing stores nothing. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override { return true; }

	static constexpr const char16* kPoolFileName = u"RAMPresets";
	static constexpr const char16* kOldPoolFileName = u"Presets2.bin";
	static constexpr const char8* kRootName = "Presets";
	static constexpr const char8* kPoolRootSet = "Pool";
	static constexpr const char8* kListRootSet = "PresetList";

private:
	bool loadPoolFile (const FPath& folder);
	bool loadOwnFiles (const FPath& folder);
	bool importOldPool ();
	/** Writes the document over the file, first moving an unreadable file of
	 * that name aside. */
	bool replaceFile (const FNPath& path, class FMemoryStream& document);
	bool isProtected (const std::string& native) const;
	void protect (const std::string& native);

	CmLinkedList lists;     ///< in-memory lists, owned
	CmLinkedList fileLists; ///< file-backed lists handed out, borrowed
	std::vector<std::string> unreadable;
	std::vector<std::string> setAside;
	bool damagedEntries = false;
};
