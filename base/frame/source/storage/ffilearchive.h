// File archives: a whole folder tree stored inside one file, used as a file
// system of its own. FFileArchive keeps the tree of entries, finds them by
// path, lists folders, hands out streams that read an entry straight out of
// the archive file, and lets entries change without rewriting the archive:
// changed and added files live as ordinary files in a private cache folder
// until a concrete archive class writes a new archive file. It also extracts
// files and folders to disk with progress. The byte layout of an archive
// file, its node class and the writing belong to the concrete class.
//
// Entry names come from the archive file: a name that is empty, "." or "..",
// or holds a slash, a backslash or a NUL is refused wherever it would become
// part of a path on disk, so nothing is written outside the target folder.
//
// One thread at a time uses an archive (not the audio thread).
#pragma once

#include "objects/cmilinkedlist.h"
#include "storage/ffilesystem.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/uprogresshook.h"

#include <atomic>

class FFileArchive;

/** One entry. The concrete archive's node class gives the name, kind,
 * offset and sizes; the base keeps the tree links, the state and the source.
 * A node owns its children. */
class FFileArchiveNode : public CmILink
{
public:
	DECLARE_CMCLASS (FFileArchiveNode, CmILink)

	enum State : int32
	{
		kRemoved = 1,
		kLocal = 2, ///< the content is a file in the cache folder or a source file
	};

	FFileArchiveNode () { children.ownership = CmContainer::kOwns; }
	/** A copy without parent, children or source. */
	FFileArchiveNode (const FFileArchiveNode& other) : CmILink (other), state (other.state)
	{
		children.ownership = CmContainer::kOwns;
	}
	~FFileArchiveNode () override;

	virtual bool isFolder () const { return false; }
	virtual void getName (String& out) const;
	virtual void setName (const ConstString& name) {}
	/** Position of the entry's bytes in the archive file (-1: none). */
	virtual int64 getOffset () const { return -1; }
	virtual int64 getSize () const { return 0; }
	/** Bytes the entry occupies in the archive (for progress). */
	virtual int64 getStoredSize () const { return getSize (); }

	/** Folders before files, then names ignoring case. */
	int32 compare (const CmObject* other) const override;
	/** Another node with the same name (ignoring case) and folder-ness. */
	bool isEqual (const CmObject* other) const override;

	/** Appends the child (taking over the caller's reference); its parent becomes this node. */
	void addChild (FFileArchiveNode* child);
	/** Unlinks the child; the caller gets its reference. */
	bool removeChild (FFileArchiveNode* child);
	/** Keeps the path (a reference added, the previous one released). */
	void setSource (FPath* path);

	FFileArchiveNode* getParent () const { return parent; }
	FFileArchiveNode* getFirstChild () const { return static_cast<FFileArchiveNode*> (children.getFirst ()); }
	FFileArchiveNode* getNextSibling () const { return static_cast<FFileArchiveNode*> (getNext ()); }
	/** The child of that name, ignoring case; null when none. */
	FFileArchiveNode* findChild (const ConstString& name) const;
	int32 getState () const { return state; }
	void setState (int32 value) { state = value; }
	bool isRemoved () const { return (state & kRemoved) != 0; }
	bool isLocal () const { return (state & kLocal) != 0; }
	FPath* getSource () const { return source; }

private:
	FFileArchiveNode* parent = nullptr;
	CmILinkedList children;
	int32 state = 0;
	FPath* source = nullptr;
};

/** The entries of one folder of an archive; each is handed out as one path
 * object that the next call fills anew (borrowed). */
class FFileArchiveIterator : public FFileIterator
{
public:
	DECLARE_CMCLASS (FFileArchiveIterator, FFileIterator)

	/** folderNode null: no entries. The archive fills the paths' folder text. */
	FFileArchiveIterator (FFileArchive* archive, FFileArchiveNode* folderNode);
	FFileArchiveIterator (const FFileArchiveIterator& other);
	~FFileArchiveIterator () override;

	FPath* current () override;
	FPath* next () override;
	void reset () override;

private:
	FPath* fill (FFileArchiveNode* node);

	FFileArchive* archive;
	FFileArchiveNode* folderNode;
	FFileArchiveNode* position;
	FPath* entry;
};

/** A window on another stream (borrowed: the window must not outlive it).
 * Reads and writes are limited to the window; seeks are relative to its
 * begin and clamped to it. A size of 0 or less reaches to the inner stream's
 * end. */
class FStreamProxy : public FStream, public ISizeableStream
{
public:
	DECLARE_CMCLASS (FStreamProxy, FStream)

	FStreamProxy (FStream* inner = nullptr, int64 begin = 0, int64 size = 0);
	FStreamProxy (const FStreamProxy& other);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FStream::addRef (); }
	uint32 release () override { return FStream::release (); }

	void rewind () override { position = begin; }
	int64 readRaw (void* buffer, int64 count) override;
	int64 writeRaw (const void* buffer, int64 count) override;
	int64 seek (int64 offset, int32 mode) override;
	/** Relative to the window's begin; -1 without an inner stream. */
	int64 tell () override { return inner ? position - begin : -1; }
	using FStream::seek;
	using FStream::tell;

	/** The window size (4 without inner stream). */
	tresult getStreamSize (int64* size) override;
	/** Not supported (3). */
	tresult setStreamSize (int64 size) override { return kNotImplemented; }

	/** The window's size: its own, else what the inner stream holds after begin. */
	int64 windowSize () const;
	FStream* getInner () const { return inner; }
	int64 getBegin () const { return begin; }
	int32 flag = 0;

protected:
	/** The bytes a transfer at the position may move (0: the window's end;
	 * -1: no inner stream, a negative count or a failed seek), the inner
	 * stream placed there. */
	int64 placeTransfer (int64 count);

	FStream* inner;
	int64 begin;
	int64 position; // absolute in the inner stream
	int64 size;
};

/** A window on a stream opened for it alone on the archive file; closing it
 * closes that stream and counts it off the archive's open sub-streams. */
class FFileArchiveSubStream : public FStreamProxy
{
public:
	DECLARE_ABSTRACT_CMCLASS (FFileArchiveSubStream, FStreamProxy)

	/** Takes over the reference to inner (a native file stream). */
	FFileArchiveSubStream (FFileArchive* archive, FStream* inner, int64 begin, int64 size);
	~FFileArchiveSubStream () override;
	/** A plain window on the same stream (it must not outlive this one). */
	FStreamProxy* clone () const override;

private:
	FFileArchive* archive;
};

/** Forwards every progress operation to a target hook (borrowed). */
class UProgressProxyHook : public UProgressHook
{
public:
	explicit UProgressProxyHook (UProgressHook* target) : target (target) {}

	bool isActive () const override { return target && target->isActive (); }
	bool isCanceled () const override { return target && target->isCanceled (); }
	void begin () override
	{
		if (target)
			target->begin ();
	}
	void end () override
	{
		if (target)
			target->end ();
	}
	void setText (const char16* text) override
	{
		if (target)
			target->setText (text);
	}
	void setCancelFlag (bool* flag) override
	{
		if (target)
			target->setCancelFlag (flag);
	}
	bool* getCancelFlag () const override { return target ? target->getCancelFlag () : nullptr; }
	void setMinimum (int32 value) override
	{
		if (target)
			target->setMinimum (value);
	}
	void setMaximum (int32 value) override
	{
		if (target)
			target->setMaximum (value);
	}
	void setValue (int32 value) override
	{
		if (target)
			target->setValue (value);
	}
	int32 getValue () const override { return target ? target->getValue () : 0; }
	void advance (int32 step) override
	{
		if (target)
			target->advance (step);
	}
	int32 getUnitSize () const override { return target ? target->getUnitSize () : 1; }

protected:
	UProgressHook* target;
};

/** Maps the progress of one extracted file into the progress of a whole
 * extraction: values are offset by the base; text and range stay the
 * extraction's. */
class UFileArchiveLocalHook : public UProgressProxyHook
{
public:
	UFileArchiveLocalHook (UProgressHook* target, int32 base) : UProgressProxyHook (target), base (base) {}

	void setValue (int32 value) override { UProgressProxyHook::setValue (value + base); }
	int32 getValue () const override { return UProgressProxyHook::getValue () - base; }
	void advance (int32 step) override { setValue (getValue () + step); }
	void setText (const char16*) override {}
	void setMinimum (int32) override {}
	void setMaximum (int32) override {}

private:
	int32 base;
};

/** The base of file systems stored inside one file. */
class FFileArchive : public FFileSystem
{
public:
	DECLARE_ABSTRACT_CMCLASS (FFileArchive, FFileSystem)

	enum Flags : int32
	{
		kPersistentCache = 1, ///< the cache folder keeps a stable name and outlives the archive
		kSeparateStreams = 2, ///< every entry stream opens the archive file anew
		kBuffered = 4,        ///< the archive stream goes through a 4096-byte buffered stream
	};

	/** On a stream (a reference held; flags 0). */
	explicit FFileArchive (FStream* stream);
	/** On a file (the path is cloned; flags 4); open opens it. */
	explicit FFileArchive (const FPath& path);
	/** Closes; removes the cache folder unless it is persistent. */
	~FFileArchive () override;

	// ---- FFileSystem ----
	/** Files only: the entry (created with missing folders) becomes local
	 * and a new file is made at its local path. */
	FStream* createStream (const FPath& path, int32 flags, int32* error) override;
	FStream* openStream (const FPath& path, int32 flags, int32* error) override;
	bool closeStream (FStream* stream) override;
	/** Removes a local copy from disk and marks the entry removed. */
	bool deleteFile (const FPath& path) override;
	/** An entry exists and is not removed. */
	bool fileExists (const FPath& path) override;
	bool renameElement (FPath& path, const char16* newName) override;
	bool getDates (const FPath& path, CmTime& modified, CmTime& created) override;
	int64 getFileSize (const FPath& path) override;
	int64 getStreamSize (FStream* stream) override;
	FFileIterator* newIterator (const FPath& folder, int32 mode) override;

	// ---- the archive ----
	/** Writes a new archive file; the concrete class does it (false here). */
	virtual bool writeArchive (const FPath& destination, UProgressHook* progress) { return false; }
	/** Opens the archive file (with flag 4 through a buffered stream); true
	 * when a stream is held. The concrete class then reads its directory. */
	virtual bool open ();
	/** Closes the archive file of a path archive; releases every node. True. */
	virtual bool close ();
	virtual bool isOpen () const { return stream != nullptr; }
	/** Files in the folder beside the archive file that has the archive's name
	 * without extension replace the entries of the same relative paths (and,
	 * with addMissing, are added). False when that folder does not exist. */
	virtual bool takeOverSiblingFolder (bool addMissing);
	/** Copies one entry into the destination folder (an FNPath) under its
	 * name, overwriting; false for a name that could leave the folder. */
	virtual bool extractFile (const FPath& path, const FPath& destination, UProgressHook* progress);
	/** Recreates the folder entry and everything below it inside the
	 * destination (the root: the destination itself). A cancelled
	 * extraction stops and answers true; a failed entry answers false. */
	virtual bool extractFolder (const FPath& folder, const FPath& destination, UProgressHook* progress);
	/** Files only: the entry becomes local with the file on disk as its content. */
	virtual bool setEntrySource (const FPath& path, FPath* source);
	/** A new empty node of the concrete class (none here). */
	virtual FFileArchiveNode* newNode (bool folder) { return nullptr; }
	/** A window on the entry's bytes; null when it lies outside the archive. */
	virtual FStream* openNodeStream (FFileArchiveNode* node);

	/** The entry of the path (a folder path with "/" for the root); null
	 * when none. A component that matches nothing is tried again with white
	 * space trimmed; names match ignoring case. */
	FFileArchiveNode* findNode (const FPath& path) const;
	/** The entry of the path with its missing folders created; null when a
	 * component is not a safe name, the path is more than 256 folders deep,
	 * or the concrete class makes no nodes. */
	FFileArchiveNode* createNode (const FPath& path);
	/** The node's path inside the archive. */
	void nodeToPath (const FFileArchiveNode* node, FPath& path) const;
	/** The private cache folder, made on first need (null when it cannot be). */
	FNPath* getCacheFolder ();
	/** Uses this folder as cache folder (a copy is kept). */
	void setCacheFolder (const FPath& folder);
	/** Where a local entry's content lives: its source, else the cache folder
	 * and the entry's path inside the archive. False for paths over 1024
	 * characters or entry names that are not safe. */
	bool getLocalPath (const FFileArchiveNode* node, FNPath& out);
	/** extractFolder of the root. */
	bool extractAll (const FPath& destination, UProgressHook* progress);
	/** Files (and with includeFolders folders) below node; storedBytes sums
	 * the files' stored sizes. */
	int32 countFiles (const FFileArchiveNode* node, bool includeFolders, bool recursive, int64* storedBytes) const;
	using FFileSystem::countFiles;
	/** The tree as text: one TAB per depth, folders "<name>" (the root
	 * "root"), files with their size and offset. */
	void dumpTree (String& out) const;
	/** The archive file's name; empty for an archive on a stream. */
	void getArchiveName (String& out) const;
	/** The browser's tree model, made on first request by the factory the
	 * framework installs (null without one); owned by the archive. */
	FObject* getTree ();
	using TreeFactory = FObject* (*) (FFileArchiveNode* root, int32 flags);
	/** The program leaves it unset: this edition has no archive browser. */
	static void setTreeFactory (TreeFactory factory);
	/** Process-wide: concrete archives show their error alerts.
	 * The program leaves it unset: archive errors reach the user through their callers. */
	static void setReportErrors (bool report);
	static bool getReportErrors ();

	/** True for names that may become part of a path on disk. */
	static bool isSafeEntryName (const ConstString& name);

	FFileArchiveNode* getRoot () const { return root; }
	void setRoot (FFileArchiveNode* node);
	FStream* getStream () const { return stream; }
	int32 getFlags () const { return flags; }
	void setFlags (int32 value) { flags = value; }
	const FPath* getArchivePath () const { return archivePath; }
	int32 countOpenSubStreams () const { return openSubStreams.load (); }

protected:
	friend class FFileArchiveSubStream;

	FFileArchiveNode* nodeOf (const FPath& path, bool create);
	bool extractTree (FFileArchiveNode* folderNode, const FNPath& target, UProgressHook* progress, bool* cancel);

	FPath* archivePath = nullptr;
	FStream* stream = nullptr;
	FFileArchiveNode* root = nullptr;
	FNPath* cacheFolder = nullptr;
	bool cacheFolderMade = false;
	int32 flags = 0;
	std::atomic<int32> openSubStreams {0};
	FObject* tree = nullptr;
};
