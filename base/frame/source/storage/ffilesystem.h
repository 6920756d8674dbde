// FFileSystem: the abstract file system of the foundation, and FFileIterator,
// the abstract iterator over the entries of one folder. Everything that
// opens, creates, removes, renames, copies or lists files talks to a file
// system rather than to the host: the native one (storage/fnfilesystem.h) or
// a file system stored inside a file.
#pragma once

#include "objects/cmobject.h"

class CmTime;
class FFileIterator;
class FPath;
class FStream;
class String;
class UProgressHook;

/** Stream flags of createStream and openStream (passed on to the stream). */
enum FileStreamFlags : int32
{
	kStreamRead = 0x01,
	kStreamWrite = 0x02,
	kStreamPlainRead = 0x04,
	kStreamReadWrite = 0x08,
	kStreamDirect = 0x20,     ///< no system cache, preallocation, synced writes
	kStreamCopySource = 0x05, ///< how a copy source is opened
};

/** Every operation has a harmless default (nothing done, false or null) and
 * runs on the caller's thread without locks. Streams handed out by
 * createStream and openStream belong to the caller, who hands them back
 * through closeStream of the same file system. */
class FFileSystem : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FFileSystem, CmObject)

	/** A new stream on a new (or emptied) file; null on failure, the system
	 * error number in error (when given). */
	virtual FStream* createStream (const FPath& path, int32 flags, int32* error) { return nullptr; }
	/** A new stream on an existing file; null on failure. */
	virtual FStream* openStream (const FPath& path, int32 flags, int32* error) { return nullptr; }
	/** Closes a stream of this file system and releases the caller's
	 * reference; false when the stream's data could not all be written out
	 * (a copy or save that gets false is incomplete). */
	virtual bool closeStream (FStream* stream) { return false; }
	virtual bool deleteFile (const FPath& path) { return false; }
	/** True when the element can be opened for reading. */
	virtual bool fileExists (const FPath& path) { return false; }
	/** Renames within the folder; the path names the new element afterwards. */
	virtual bool renameElement (FPath& path, const char16* newName) { return false; }
	virtual bool moveElement (FPath& path, const FPath& destination, bool updatePath) { return false; }
	/** Copies a file; the new path (the caller releases it) or null. The base
	 * copies within this file system without overwriting. */
	virtual FPath* copyElement (const FPath& path, const FPath& destination, UProgressHook* progress, int32* error);
	/** Creates the folder and its missing parents. */
	virtual bool createFolder (FPath& path) { return false; }
	virtual bool setCurrentFolder (const FPath& path) { return false; }
	virtual bool getVolumeName (const FPath& path, String& out) { return false; }
	virtual bool deleteFolder (const FPath& path, bool recursive) { return false; }
	/** Content-modification and creation dates; true with the dates untouched
	 * in the base. */
	virtual bool getDates (const FPath& path, CmTime& modified, CmTime& created) { return true; }
	virtual int64 getFileSize (const FPath& path) { return 0; }
	/** Size of the data behind an open stream of this file system; 0 for others. */
	virtual int64 getStreamSize (FStream* stream) { return 0; }
	/** Reserved: no file system gives it a body. */
	virtual bool reserved38 () { return false; }
	virtual bool isInsideArchive (const FPath& path) { return false; }
	/** Makes a name legal for this file system; true and the name untouched
	 * in the base. */
	virtual bool makeLegalName (String& name, char16 replacement, bool trim) { return true; }
	/** A new iterator over the folder (the caller releases it), or null. */
	virtual FFileIterator* newIterator (const FPath& folder, int32 mode) { return nullptr; }
	/** Counts the entries below a folder (see copyFileBetween's sibling in
	 * the source); sizes of the files counted are added to totalSize. */
	virtual int32 countFiles (const FPath& folder, bool includeFolders, bool recursive, int64* totalSize);

	/** Copies a file between any two file systems in 64 KiB pieces, with
	 * progress and cancelling through the hook. Without overwrite an
	 * existing destination fails. A failed or cancelled copy leaves no
	 * destination. The destination path (the caller releases it) or null. */
	static FPath* copyFileBetween (FFileSystem& sourceSystem, const FPath& source, FFileSystem& destinationSystem,
	                               const FPath& destination, UProgressHook* progress, bool overwrite, int32* error);

	/** Size of the pieces of copyFileBetween. */
	static constexpr int32 kCopyPieceSize = 65536;
};

/** Iterator over the entries of one folder; created by newIterator and
 * released by its caller. Entries are borrowed and valid until the next
 * call. One thread at a time. */
class FFileIterator : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FFileIterator, CmObject)

	/** Holds a reference to the folder path (null allowed). */
	explicit FFileIterator (FPath* folder = nullptr);
	FFileIterator (const FFileIterator& other);
	~FFileIterator () override;

	/** The current entry without moving on; null at the end. */
	virtual FPath* current () { return nullptr; }
	/** The current entry, then moves on; null at the end. */
	virtual FPath* next () { return nullptr; }
	/** Back to the first entry. */
	virtual void reset () {}

	FPath* getFolder () const { return folder; }

protected:
	FPath* folder;
};
