// FVFileSystem: a folder or a container file (a resource pack) seen as a file
// system of its own, whose paths start at "/" inside the mounted element.
// Code that reads a set of files (skins and their pictures) works on the one
// FFileSystem interface whether the files lie loose in a folder or packed in a
// container. Every path is translated into the mounted file system's form,
// the operation forwarded, and changes refused when the mount is read-only.
//
// Virtual paths never leave the mount: a path with a ".." or "." component or
// a NUL is refused, so no operation reaches outside the mounted folder. A
// read-only mount refuses copies too (the destination would lie inside it).
//
// One thread at a time per file system (not the audio thread); handlers are
// registered at start-up before any mount.
#pragma once

#include "storage/ffilesystem.h"
#include "storage/ffiletype.h"

class FNPath;

/** A registered way to open a container file: its file type (borrowed) and
 * the factory that makes a file system for a container path. */
class FVfsHandler : public CmObject
{
public:
	DECLARE_CMCLASS (FVfsHandler, CmObject)

	using Factory = FFileSystem* (*) (const FPath& containerPath);

	FVfsHandler (const FFileType* type = nullptr, Factory factory = nullptr) : type (type), factory (factory) {}

	/** Appends a handler to the process-wide list (registration order). */
	static void registerHandler (const FFileType* type, Factory factory);
	/** The first handler whose type matches; null when none. */
	static FVfsHandler* findHandler (const FFileType& type);
	static int32 countHandlers ();

	const FFileType* getType () const { return type; }
	Factory getFactory () const { return factory; }

private:
	const FFileType* type;
	Factory factory;
};

class FVFileSystem : public FFileSystem
{
public:
	DECLARE_CMCLASS (FVFileSystem, FFileSystem)

	/** Access bits. */
	enum : uint8
	{
		kReadable = 1,
		kWritable = 2,
	};

	FVFileSystem () = default;
	/** Takes over the caller's reference to inner (the native file system is
	 * borrowed, never released). */
	FVFileSystem (FFileSystem* inner, bool readOnly);
	/** Mounts a native folder (kind 1 or 3) or a native container file through
	 * the first handler whose type matches; anything else mounts nothing. */
	FVFileSystem (const FPath& mountPath, bool readOnly);
	FVFileSystem (const FVFileSystem& other);
	~FVFileSystem () override;

	virtual bool isMounted () const { return inner != nullptr; }
	virtual void setWritable (bool state);
	/** The mounted file system's path of a virtual path (a new reference);
	 * null for a path that would leave the mount. */
	virtual FPath* toInner (const FPath& path) const;
	/** The virtual path of a mounted file system's path (a new object). */
	virtual FPath* toOuter (const FPath& path) const;

	// ---- FFileSystem ----
	FStream* createStream (const FPath& path, int32 flags, int32* error) override;
	FStream* openStream (const FPath& path, int32 flags, int32* error) override;
	bool closeStream (FStream* stream) override;
	bool deleteFile (const FPath& path) override;
	bool fileExists (const FPath& path) override;
	bool renameElement (FPath& path, const char16* newName) override;
	bool moveElement (FPath& path, const FPath& destination, bool updatePath) override;
	/** Refused on a read-only mount; the destination given by the caller (a
	 * new reference) or null. */
	FPath* copyElement (const FPath& path, const FPath& destination, UProgressHook* progress, int32* error) override;
	bool createFolder (FPath& path) override;
	bool setCurrentFolder (const FPath& path) override;
	bool getVolumeName (const FPath& path, String& out) override;
	bool deleteFolder (const FPath& path, bool recursive) override;
	bool getDates (const FPath& path, CmTime& modified, CmTime& created) override;
	int64 getFileSize (const FPath& path) override;
	int64 getStreamSize (FStream* stream) override;
	bool makeLegalName (String& name, char16 replacement, bool trim) override;
	FFileIterator* newIterator (const FPath& folder, int32 mode) override;

	FFileSystem* getInner () const { return inner; }
	const FPath* getMountPath () const { return mountPath; }
	uint8 getAccess () const { return access; }

private:
	bool writable () const { return (access & kWritable) != 0; }

	FPath* mountPath = nullptr;
	FFileSystem* inner = nullptr;
	bool borrowed = false;
	FNPath* root = nullptr;
	uint8 access = kReadable | kWritable;
};

/** Iterates a folder of a virtual file system: the entries of the mounted
 * file system's iterator in virtual form. */
class FVFileIterator : public FFileIterator
{
public:
	DECLARE_ABSTRACT_CMCLASS (FVFileIterator, FFileIterator)

	/** Takes over the inner iterator and a reference to the inner folder. */
	FVFileIterator (const FVFileSystem* system, FFileIterator* inner, FPath* innerFolder);
	~FVFileIterator () override;

	FPath* current () override { return entry; }
	FPath* next () override;
	void reset () override;

private:
	const FVFileSystem* system;
	FFileIterator* inner;
	FPath* entry = nullptr;
};
