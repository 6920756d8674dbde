// FNFileSystem: the host's own file system behind the FFileSystem interface,
// one process-wide object; and FNFileIterator, its folder iterator.
//
// Paths are FNPaths (UTF-8 native texts); operations answer false or null on
// failure and turn system error numbers into the codes -2000 to -2006 with a
// translated text. Change notices go to a change sink that the file-system
// monitor installs; without one nothing is sent.
#pragma once

#include "core/fstring.h"
#include "storage/ffilesystem.h"
#include "storage/fnpath.h"

class CmContainer;
class FUrl;
class NativeFileSystemFace;

/** Archive locations (a scheme, "://", the archive and a path inside it):
 * the index of the ":" of the first "://" within the first 15 characters,
 * or -1 (also when a "/" not part of "://" comes first, or for an empty
 * text). */
int32 findSchemeSeparator (const ConstString& text);
/** Whether the text is an archive's root: a scheme of at least one
 * character, "://" and a name with at most one "/" after it. */
bool isArchiveRoot (const ConstString& text);

/** The native file system. Its operations run on the caller's thread and
 * take no locks; the well-known folders and creator code are set on the main
 * thread during start-up. */
class FNFileSystem : public FFileSystem
{
public:
	DECLARE_ABSTRACT_CMCLASS (FNFileSystem, FFileSystem)

	/** Change kinds of notifyChange. */
	enum ChangeKind : int32
	{
		kChangeCreated = 1, ///< created or written
		kChangeRemoved = 2,
		kChangeModified = 3, ///< only from the monitor's own watcher
		kChangeRenamed = 4,  ///< the new path first, the old one second
	};

	/** Volume kinds (bit values). */
	enum VolumeKind : int32
	{
		kVolumeHidden = 0,
		kVolumeHarddisk = 2,
		kVolumeRemovable = 4,
		kVolumeCompactDisc = 8,
		kVolumeNetwork = 32,
		kVolumeArchive = 64,
	};

	/** File-system error codes made from system error numbers. */
	enum ErrorCode : int32
	{
		kErrorNone = 0,
		kErrorUnexpected = -2000,
		kErrorIO = -2001,
		kErrorNotFound = -2002,
		kErrorNameTooLong = -2003,
		kErrorDiskFull = -2004,
		kErrorReadOnly = -2005,
		kErrorNotAllowed = -2006,
	};

	/** Receives change notices: kind, the path and the other path (the old
	 * one of a rename, else null). Installed by the file-system monitor; it
	 * runs on the thread that made the change. */
	using ChangeSink = void (*) (int32 kind, const FPath* path, const FPath* other);

	/** The process-wide native file system (never released). */
	static FNFileSystem& instance ();

	// The object lives for the whole process: counting does nothing.
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	/** Answers the IFileSystem, IFileSystem2 and IFileSystem3 IDs with the
	 * module face (storage/filesystemservices.h). */
	tresult queryInterface (const TUID _iid, void** obj) override;
	/** The IFileSystem3 face for modules. */
	NativeFileSystemFace* getInterface () { return face; }

	// ---- FFileSystem ----
	/** Creates missing parent folders, then the file: buffered ("wb" or
	 * "wb+"), or with kStreamDirect through a descriptor. */
	FStream* createStream (const FPath& path, int32 flags, int32* error) override;
	/** Opens an existing file (not a folder): buffered ("rb" or "rb+"), or
	 * direct. */
	FStream* openStream (const FPath& path, int32 flags, int32* error) override;
	/** Closes the file (a written one sends a change notice) and releases the
	 * caller's reference in every case; false when closing failed or a file
	 * opened for writing met a write error (its data is incomplete). */
	bool closeStream (FStream* stream) override;
	bool deleteFile (const FPath& path) override;
	/** True when the element can be opened for reading. */
	bool fileExists (const FPath& path) override;
	bool renameElement (FPath& path, const char16* newName) override;
	/** Renames replacement over target in one step, so a reader finds
	 * either the old or the new file, never none: both must lie in the same
	 * folder and replacement must be a plain file. The folder is synced
	 * after the rename, so the new entry survives a crash. */
	virtual bool replaceFile (const FPath& replacement, const FPath& target);
	/** Moves a file; across devices by copy and delete, the source deleted
	 * only after the whole copy closed cleanly and was synced to its disk.
	 * The destination must not exist (even as an unreadable file or a
	 * dangling link). */
	bool moveElement (FPath& path, const FPath& destination, bool updatePath) override;
	/** Copies a file; into a folder when the destination is an existing
	 * folder. Never overwrites. */
	FPath* copyElement (const FPath& path, const FPath& destination, UProgressHook* progress, int32* error) override;
	bool createFolder (FPath& path) override;
	bool setCurrentFolder (const FPath& path) override;
	/** The name of the volume (mount point) that holds the path. */
	bool getVolumeName (const FPath& path, String& out) override;
	/** Removes the folder; with recursive its entries first (links are
	 * removed, never followed; a link given as the folder is refused). */
	bool deleteFolder (const FPath& path, bool recursive) override;
	/** The local modification and creation (birth) times; created gets the
	 * modification time where the file system records no birth time. Links
	 * are followed. False, both untouched, for no native path, status that
	 * cannot be read or a time CmTime cannot hold. */
	bool getDates (const FPath& path, CmTime& modified, CmTime& created) override;
	int64 getFileSize (const FPath& path) override;
	int64 getStreamSize (FStream* stream) override;
	/** Trims (with trim), cuts to 1024 and replaces "/", "*" and "?" ("_"
	 * when replacement is 0); true when anything changed. */
	bool makeLegalName (String& name, char16 replacement, bool trim) override;
	/** Inside an archive: the archive manager's iterator; else an
	 * FNFileIterator (mode: resolve links), or null for no native path. */
	FFileIterator* newIterator (const FPath& folder, int32 mode) override;
	/** The archive's file system decides for archive paths; false otherwise. */
	bool isInsideArchive (const FPath& path) override;
	/** The stream of a URL opened through its handler (a reference for the
	 * caller, handed back through closeStream); null when it does not open. */
	virtual FStream* openUrlStream (FUrl* url);

	// ---- native operations ----
	/** Creates every folder below source again below destination. */
	virtual bool copyFolderStructure (const FPath& source, const FPath& destination);
	/** Copies the entries of source into destination; depth -1: all levels. */
	virtual bool copyFolderContents (const FPath& source, const FPath& destination, int32 depth);
	/** Removes every sub-folder whose tree holds no file; true when the folder
	 * holds no file anywhere below it. */
	virtual bool removeEmptySubfolders (const FPath& folder);
	virtual bool isFolderEmpty (const FPath& folder);
	/** Moves the element into the trash of its volume (the user's trash in
	 * the data folder, else the volume's ".Trash-<uid>"), with its trash
	 * information; a name the trash holds already gets " h-m-s" (the local
	 * time) before its extension. */
	virtual bool moveToTrash (const FPath& path);
	/** Sets the path's type, replaces its extension and renames the file. */
	virtual bool changeFileType (FPath& path, const FFileType& type);
	/** True when the path names an existing folder; the path's kind becomes
	 * folder. */
	virtual bool folderExists (FPath& path);
	/** Adds a new FNPath to the collector for every entry named exactly name
	 * in the folder and below it (links are not entered); true when the
	 * collector holds at least one path. A borrowing collector leaves the
	 * new paths' references to the caller. */
	virtual bool findByName (const char16* name, const FPath& folder, CmContainer& collector);
	/** Gives the path the spelling of the entry that matches its name
	 * ignoring case; false when none does. */
	virtual bool matchNameCase (FPath& path);
	/** "%.3f %s" of the size in Bytes, KB, MB or GB (up to largestUnit, 1 to
	 * 4); sizes that stay in bytes are printed as the byte count. */
	virtual bool formatFileSize (const FPath& path, String& out, int32 largestUnit);
	/** Main thread only: adds an object that is to hear "VolMount" and
	 * "VolUnmount" (borrowed: it removes itself before it goes away); false
	 * for null or when it is listed already. */
	virtual bool addVolumeListener (FObject* listener);
	/** Main thread only: false when the object was not listed. */
	virtual bool removeVolumeListener (FObject* listener);
	/** Adds a new folder FNPath for the root of every mounted volume whose
	 * kind is in kindMask; with bit 0x80000000, hidden volumes (kind 0) too.
	 * A borrowing container leaves the new paths' references to the caller.
	 * False when the mount table cannot be read. Not for the audio thread. */
	virtual bool collectVolumes (CmContainer& container, int32 kindMask);
	/** The kind of the volume that holds the path (the mount-table rule of
	 * storage/sysvolumes.h); 0 when it cannot be found. */
	virtual int32 getVolumeKind (const FPath& path);
	/** "Harddisk", "Removable Drive", "Compact Disc", "Network Drive"; null
	 * for the other kinds. */
	virtual const char16* getVolumeKindName (int32 kind);
	/** The root folder of the volume that holds the path; the caller releases it. */
	virtual FNPath* getVolumeRoot (const FPath& path);
	/** Free (and total) bytes; free 0x7FFFFFFF and false on failure. */
	virtual bool getVolumeSpace (const FPath& path, uint64* freeBytes, uint64* totalBytes);
	virtual bool isWritable (const FPath& path);
	/** Sets or clears the owner's write permission. */
	virtual bool setWritable (const FPath& path, bool writable);
	/** The invisible flag of the path, or a name starting with "." on disk. */
	virtual bool isHidden (const FPath* path);
	/** False when the folder part is longer than 2 characters and starts with
	 * ".."; true when it starts with "/". */
	virtual bool isAbsolutePath (const FPath& path);
	/** Exactly "/". */
	virtual bool isRootText (const ConstString& text);
	/** False for the extensions of container formats opened as archives. */
	virtual bool isPlainFile (const FPath& path);
	virtual void setCreatorCode (uint32 code) { creatorCode = code; }
	virtual uint32 getCreatorCode () const { return creatorCode; }
	/** Hands a change to the change sink; nothing without one. */
	virtual void notifyChange (int32 kind, const FPath* path, const FPath* other);

	/** Installs (or, with null, removes) the receiver of change notices.
	 * Main thread, before or after the changes it is to hear. */
	static void setChangeSink (ChangeSink sink);

	/** The path as an FNPath with a reference added (the caller releases
	 * it): the path itself when it is one, else null. */
	static FNPath* toNativePath (const FPath& path);
	/** The file-system error code of a system error number. */
	static int32 errorCodeFromErrno (int32 error);
	/** The translated text of a system error number (positive) or of a
	 * file-manager code (negative). */
	static void getErrorText (int32 error, String& out);
	/** Replaces "*" and "?" in a folder text ("x" and "S" when replacement
	 * is 0); true when anything changed. */
	static bool makeLegalPathChars (String& text, char16 replacement);
	/** When the path names a symbolic link, it becomes the link's target
	 * (relative targets taken from the link's folder); true then. */
	static bool resolveLink (FPath& path);
	static bool createSymbolicLink (const FPath& target, const FPath& link);
	static bool isSymbolicLink (const FPath& path);
	static bool readLink (const FPath& path, String& out);
	/** The file-system magic number (statfs f_type) of the volume that holds
	 * the path; on Linux this one number stands for the file-system ID and
	 * signature together. 0 when unknown. */
	static uint32 getVolumeFormat (const FPath& path);
	/** The kernel's whole-disk name of the block device behind the volume
	 * ("sda" for a volume on sda1, "nvme0n1" for nvme0n1p2); for a volume
	 * without a block device, its mount source as the mount table gives it
	 * ("server:/export", "/dev/fuse", kept whole). False when no volume holds
	 * the path. */
	static bool getVolumeDeviceName (const FPath& path, String& out);

	/** The volume listeners (main thread only): their number and the one at
	 * index (null outside 0..count-1), for whoever posts volume messages. */
	int32 countVolumeListeners () const;
	FObject* getVolumeListener (int32 index) const;

	static constexpr uint32 kNoCreator = 0x3F3F3F3F; ///< "????"

	/** The folder remembered for dialogs that are given no start folder; it
	 * is kept in the settings under kGlobalDefaultKey. Main thread only. */
	FNPath& getDefaultPath () { return defaultPath; }
	static constexpr const char8* kGlobalDefaultKey = "Global Default";

	/** Size of the C-library buffer of buffered file streams. */
	static constexpr int32 kStreamBufferSize = 16384;

	// ---- desktop integration (programs from storage/sysprocess.h) ----
	/** Shows the existing element (a folder path by folderExists, else by
	 * fileExists) selected in the desktop's file browser: a ShowItems call
	 * on the session bus with its file URI; when that cannot be started or
	 * fails, the containing folder is opened instead. True when the request
	 * was handed over. Main thread; does not wait for the browser. */
	bool revealInFileBrowser (const FPath& path);
	/** Reveals the path as revealInFileBrowser does; where nothing can show
	 * it (the request cannot be started, or the browser's call and the
	 * containing folder's opener both fail, as without a desktop), the user
	 * is told once where it lies: notShownText (translated, its one "%s"
	 * the path's full text) in passing for kNotShownMilliseconds
	 * (tellHostTransient; from a waiter thread when learnt late). A reveal
	 * that works tells nothing. Answers whether the request was handed
	 * over. Main thread. */
	bool revealOrTellWhere (const FPath& path, const char16* notShownText);
	/** Long enough to read a path; the host keeps the text while hovered. */
	static constexpr int32 kNotShownMilliseconds = 8000;
	/** Opens the existing document: with its default application when
	 * application is null or empty; else with the application, an
	 * executable file started with the document as its one argument, or a
	 * desktop entry file (".desktop") started by the desktop launcher. False
	 * when the document is missing or the application is missing or not
	 * executable, or nothing could be started. Main thread. */
	bool openWithApplication (const char16* application, const FPath& document);
	/** Opens the existing document with its default application; where
	 * none can open it (the opener is missing, or it fails, as with no
	 * handler for the type), the user is told once where it lies, as
	 * revealOrTellWhere tells. False, telling nothing, for a document that
	 * is not there. Answers whether the request was handed over. Main
	 * thread. */
	bool openOrTellWhere (const FPath& document, const char16* notOpenedText);
	/** Hands the link (UTF-8; the caller has checked its scheme) to the
	 * default opener as its one argument; where nothing opens it (the
	 * opener is missing, or it fails, as with no web browser), the user is
	 * told once, as openOrTellWhere tells: notOpenedText with its "%s" the
	 * link. False, telling nothing, for an empty link. Answers whether the
	 * request was handed over. Main thread. */
	bool openLinkOrTell (const char8* link, const char16* notOpenedText);
	/** Posts a copy of the message "VolMount" or "VolUnmount" (any other name
	 * is refused) with the root path under "kRootPath" to every volume
	 * listener. The desktop layer calls it when a volume comes or goes. */
	bool postVolumeMessage (const char8* name, const FPath& root);

	// ---- file dialogs (main thread; run by the dialog seam, storage/filedialog.h) ----
	// fileTypes hold FFileType elements. The dialogs that open or save files
	// remember the folder last chosen per file type when the caller gives no
	// start folder (settings group "Default Paths", key
	// Default Path for ".ext" Files); a start folder the caller gives becomes
	// the chosen item's folder. Paths come with a reference for the caller.
	/** Open several files: adds the chosen paths to result; their number. */
	virtual int32 selectFiles (const char16* title, CmContainer& result, const CmContainer* fileTypes,
	                           int32 defaultIndex, FNPath* startFolder, void* previewView, void* data);
	virtual FNPath* selectSaveFile (const char16* title, const CmContainer* fileTypes, int32 defaultIndex,
	                                FNPath* startFolder, void* extraView, const char16* initialName);
	virtual FNPath* selectOpenFileOfType (const char16* title, const FFileType& type, FNPath* startFolder = nullptr);
	virtual FNPath* selectSaveFileOfType (const char16* title, const FFileType& type, FNPath* startFolder = nullptr,
	                                      const char16* initialName = nullptr);
	/** The folder dialog, started in the given folder or the default folder;
	 * the chosen folder is copied into that object (so without a given one
	 * it becomes the default folder). Null when cancelled or the choice is no
	 * existing folder. */
	virtual FNPath* selectFolder (const char16* title, FNPath* startFolder);
	/** The index of the file type chosen in the last file dialog. */
	static int32 getLastFileTypeIndex ();
	/** The folder object the file dialogs share when given no start folder. */
	static FNPath& getSelectorFolder ();

private:
	FNFileSystem ();
	// Lists (kind 1 folders, 0 files) every entry below a folder, depth first.
	bool hasFilesBelow (const FPath& folder, bool removeEmpty);

	uint32 creatorCode = kNoCreator;
	FNPath defaultPath {FPath::kFolder};
	struct VolumeListeners;
	VolumeListeners* volumeListeners = nullptr; ///< made on the first add; borrowed listeners
	NativeFileSystemFace* face;
};

/** The native iterator: reads the whole folder at once, then serves the
 * entries ("." and ".." skipped; files, folders and links) from memory in
 * the order the system lists them. */
class FNFileIterator : public FFileIterator
{
public:
	DECLARE_ABSTRACT_CMCLASS (FNFileIterator, FFileIterator)

	/** resolveLinks: a link to an existing element is served as its target
	 * (keeping the link's name); fastMode skips typing entries by name. */
	FNFileIterator (const FPath& folder, bool resolveLinks, bool fastMode);
	~FNFileIterator () override;

	FPath* current () override;
	FPath* next () override;
	void reset () override { position = 0; }

	/** The number of names the scan returned ("." and ".." excluded). */
	int32 countNames () const;

private:
	struct Names;

	FNPath entry;
	bool resolveLinks;
	bool fastMode;
	int32 position = 0;
	Names* names;
};

/** Walks a folder tree depth first: every entry below the root (files,
 * folders, links), a folder's entries after the rest of the folder that holds
 * it, the most recently found folder first. Plain folders (visible, neither
 * link nor package) are entered; a folder "/Volumes" is neither returned nor
 * entered. Without a root the walk covers the roots of all shown volumes
 * (kinds 2, 4, 8, 16, 32, 64), and folders that are mount points are neither
 * returned nor entered from their parent, so that each volume is walked once
 * from its own root and hidden ones not at all. One thread at a time; reads
 * the disk, not for the audio thread. */
class FNTreeWalker
{
public:
	/** The volume kinds a walk without a root covers by default. */
	static constexpr int32 kShownVolumeKinds = 0x7E;
	/** root: the folder to walk; null for the roots of the volumes whose
	 * kind is in kindsMask. */
	explicit FNTreeWalker (const FPath* root, int32 kindsMask = kShownVolumeKinds);
	~FNTreeWalker ();
	FNTreeWalker (const FNTreeWalker&) = delete;
	FNTreeWalker& operator= (const FNTreeWalker&) = delete;

	/** The next entry (borrowed, changed by the next call), or null at the end. */
	FPath* next ();

private:
	struct State;
	State* state;
};

/** The walker of a file search: everything below one start folder, or below
 * the roots of the volumes of a kinds mask (126 when built without a
 * folder), in the order of FNTreeWalker. restart begins the walk again from
 * the start folders. One thread at a time; reads the disk, not for the
 * audio thread. */
class FNFileSearch
{
public:
	/** Takes over the caller's reference to the folder; null: the volumes of
	 * kinds 126. */
	explicit FNFileSearch (FNPath* startFolder);
	explicit FNFileSearch (int32 kindsMask);
	~FNFileSearch ();
	FNFileSearch (const FNFileSearch&) = delete;
	FNFileSearch& operator= (const FNFileSearch&) = delete;

	/** Starts the walk over from the start folders. */
	void restart ();
	/** The next entry (belongs to the search, valid until the next call), or
	 * null when nothing is pending. Restarts first when never started. */
	FPath* next ();

private:
	FNPath* startFolder = nullptr;
	int32 kindsMask = FNTreeWalker::kShownVolumeKinds;
	FNTreeWalker* walker = nullptr;
};
