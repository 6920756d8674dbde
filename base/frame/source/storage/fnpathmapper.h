// FNPathMapper: finds files that have moved. When the user locates one
// missing file at its new place, the mapper learns the change of location as
// a pair of roots (the leading part of the old path and what replaced it) and
// applies it to every other missing file; when that fails it looks for the
// file by name in a list of search folders, which it can fill by scanning a
// folder tree.
//
// One thread at a time, normally the main thread; a scan reads the disk (not
// for the audio thread) and can be cancelled through the progress hook's
// cancel flag.
#pragma once

#include "core/fstring.h"
#include "objects/cmarray.h"

class FNPath;
class FPath;
class UProgressHook;

class FNPathMapper : public CmObject
{
public:
	DECLARE_CMCLASS (FNPathMapper, CmObject)

	/** Folders deeper than this below a scanned folder are listed but not read. */
	static constexpr int32 kMaxScanDepth = 2;

	/** No mapping, no search folders. */
	FNPathMapper ();
	/** No mapping; the search list starts with the folder (the path ascended
	 * once when it is no folder). */
	explicit FNPathMapper (const FPath& folder);
	/** Learns the roots from a missing element's old path and where it was
	 * found; the search list starts with the found element's folder. */
	FNPathMapper (const FPath& oldPath, const FPath& foundPath);
	/** The flag, both roots and copies of the search folders. */
	FNPathMapper (const FNPathMapper& other);
	FNPathMapper& operator= (const FNPathMapper&) = delete;

	/** The path with the old root replaced by the new one; null without a
	 * mapping, for a path without folder part or one that does not start with
	 * the old root. The caller releases the result. */
	FNPath* mapPath (const FPath& path) const;
	/** The element in the search folder at index (the folder itself at index
	 * 0 when it bears the element's name); without loose, folders after the
	 * first are offered only when they bear the name of the element's old
	 * folder. Null when there is none. The caller releases the result. */
	FNPath* candidateAt (const FPath& path, int32 index, bool loose) const;
	/** The first of the mapped path and the candidates that exists; null when
	 * none does. The caller releases the result. */
	FNPath* locate (const FPath& path, bool loose) const;
	/** Adds the folder (null: the first search folder) and the folders below
	 * it, breadth first, listed four and read three levels deep; links are
	 * not followed. False when the folder does not exist or the user
	 * cancelled (the folders found so far stay). */
	bool addSearchFolders (const FPath* folder, UProgressHook* progress);

	bool isMappingActive () const { return mappingActive != 0; }
	const FString& getOldRoot () const { return oldRoot; }
	const FString& getNewRoot () const { return newRoot; }
	int32 countSearchFolders () const { return searchFolders.size (); }
	/** No reference added. */
	FNPath* searchFolderAt (int32 index) const;

private:
	void learnRoots (const FPath& oldPath, const FPath& foundPath);
	/** Appends a copy unless an equal path (ignoring case) is listed. */
	bool addSearchFolder (const FNPath& folder);

	int32 mappingActive = 0;
	FString oldRoot;
	FString newRoot;
	CmArray searchFolders;
};
