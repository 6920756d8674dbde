// FArchiveManager: paths that lead into archive files. A path text that
// starts with an archive scheme ("rururuza:", "quenmark:", "zrf:", "vfs:",
// "archive:") names a file inside a container file on disk:
//   scheme "://" archive file's native path "//" path inside the archive
// or, for "vfs", scheme "://" mount name "/" path inside. The manager splits
// such paths, mounts each archive file on first use through a plug-in
// component of the category "VirtualFileSystem" (FFileSystemAdapter), keeps
// the mounted archives by key, hands out their file systems and iterators,
// and ejects archives no stream uses any more when a project closes. The
// native file system consults it for every archive path.
//
// Keys compare ignoring case, but an archive keeps the name it was mounted
// under: on a host whose file names are case-sensitive, the upper-cased path
// would name another file.
//
// findFileSystem and newIterator hold the manager's lock (two threads that
// touch a new archive mount it once); ejectUnused runs on the main thread.
#pragma once

#include "core/flock.h"
#include "objects/cmobject.h"

#include <string>
#include <vector>

class CmContainer;
class ConstString;
class FFileIterator;
class FFileSystem;
class FNPath;
class FPath;
class FUID;
class String;

/** One mounted archive. */
class ArchiveEntry : public CmObject
{
public:
	DECLARE_CMCLASS (ArchiveEntry, CmObject)

	ArchiveEntry () = default;
	/** Takes a reference to the file system. */
	ArchiveEntry (const std::string& scheme, const std::string& name, FFileSystem* system);
	ArchiveEntry (const ArchiveEntry& other);
	~ArchiveEntry () override;

	std::string scheme;
	std::string key;  ///< upper-cased
	std::string name; ///< as mounted
	FFileSystem* system = nullptr;
	int32 useCount = 1;
};

class FArchiveManager : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FArchiveManager, CmObject)

	/** The process-wide manager (made on first use, kept for the process). */
	static FArchiveManager& instance ();

	FArchiveManager () = default;
	FArchiveManager (const FArchiveManager&) = delete;
	~FArchiveManager () override;

	// ---- path analysis ----
	static bool isArchivePath (const FPath& path);
	static bool isArchivePath (const ConstString& text);
	static bool getScheme (const FPath& path, String& out);
	static bool getArchiveName (const FPath& path, String& out);
	static bool getArchiveRoot (const FPath& path, String& out);
	/** The path inside the archive (a new path), or null. */
	static FPath* getInnerPath (const FPath& path);
	/** False for "vfs:" paths naming "aaf" or "mxf" files. */
	static bool isPathAllowed (const FPath& path);

	// ---- mounting and access ----
	/** The file system of the archive the path leads into, mounted on demand
	 * (borrowed: valid while the archive stays mounted); null when none. */
	FFileSystem* findFileSystem (const FPath& path);
	/** An iterator over a folder inside an already mounted archive, or null. */
	FFileIterator* newIterator (const FPath& folder);
	bool isInsideArchive (const FPath& path);
	/** A folder path per mounted archive. */
	void collectRoots (CmContainer& list);
	/** Ejects every removable archive with one use and no open stream. */
	void ejectUnused ();
	/** A new adapter for a native archive file through the first component
	 * whose file type matches, or null. */
	FFileSystem* createFileSystem (const FNPath& path);

	bool mount (FFileSystem* system, const ConstString& scheme, const ConstString& name);
	bool mountById (FFileSystem* system, const ConstString& scheme, const FUID& classId);
	bool unmount (const ConstString& scheme, const FUID& classId, bool force);
	bool unmountComponent (const ConstString& scheme, FUnknown* component, bool force);
	bool unmountFileSystem (FFileSystem* system);
	/** scheme "://" key as a folder path (new), or null. */
	FNPath* getMountPath (const ConstString& name);
	bool isMounted (const FPath& path);
	bool isMounted (const ConstString& text);
	static bool isArchiveRoot (const FPath& path);

	int32 countArchives () const;
	/** The entry of the name (as given, upper-cased, lower-cased); borrowed. */
	ArchiveEntry* find (const std::string& name) const;

private:
	void add (ArchiveEntry* entry);
	void remove (ArchiveEntry* entry);

	std::vector<ArchiveEntry*> entries; // owned
	mutable FLock lock;
};
