// File systems that plug-in components of the category "VirtualFileSystem"
// supply for archive files, seen through the ordinary FFileSystem interface:
// FFileSystemAdapter forwards to the component's file system within the
// capabilities it declared, hands its streams out as FPluginStreamProxy
// objects and counts them, so the archive manager ejects only archives with
// no stream open. FRemovableFileSystem is the base of file systems that can
// be taken away while the program runs.
//
// Paths handed to a plug-in never leave the archive: a path with a "." or
// ".." component or a NUL is refused before the component sees it.
#pragma once

#include "storage/ffilesystem.h"
#include "storage/fpath.h"

#include <atomic>
#include <string>

class FArchiveEntry;
class IBStream;

/** A file system of a plug-in component for one archive file. Paths come as
 * the IPath2 face of an FPath; 0 is success. */
class IPluginFileSystem : public FUnknown
{
public:
	virtual tresult openRead (IPath2* path, int32 mode, IBStream** out) = 0;
	virtual tresult exists (IPath2* path, int32 reserved) = 0;
	virtual tresult getSize (IPath2* path, int64* size) = 0;
	/** A new iterator (a reference for the caller) or null. */
	virtual FUnknown* newIterator (uint8 flag, IPath2* folder) = 0;
	virtual tresult openWrite (IPath2* path, int32 mode, IBStream** out) = 0;
	virtual tresult deleteFile (IPath2* path) = 0;
	virtual tresult rename (IPath2* path, const char16* newName) = 0;
	virtual tresult move (IPath2* path, IPath2* destination, uint8 flag) = 0;
	virtual tresult createFolder (IPath2* path) = 0;

	static constexpr FUID iid {0x6E1F2A90, 0x4B7C4D3E, 0x8F10A2B4, 0xC5D6E7F8};

protected:
	~IPluginFileSystem () = default;
};

/** An iterator of a plug-in file system: next fills the path while there
 * is an entry (0). */
class IPluginFileIterator : public FUnknown
{
public:
	virtual tresult next (IPath2* entry) = 0;
	virtual tresult reset () = 0;

	static constexpr FUID iid {0x7A2B3C4D, 0x5E6F4A1B, 0x9C8D7E6F, 0x10213243};

protected:
	~IPluginFileIterator () = default;
};

/** The "VirtualFileSystem" component (after initialize and terminate of
 * IPluginBase). */
class IVirtualFileSystem : public FUnknown
{
public:
	virtual tresult initialize (FUnknown* context) = 0;
	virtual tresult terminate () = 0;
	/** The type of the archive files it reads. */
	virtual tresult getFileType (FileTypeInfo* info) = 0;
	/** 0 when it has the capability ("CanRead", "CanWrite", "CanIterate"). */
	virtual tresult hasCapability (const char8* name) = 0;
	/** The component's file system on the archive stream (a new reference),
	 * or null. */
	virtual IPluginFileSystem* openFileSystem (IBStream* archive) = 0;

	static constexpr FUID iid {0x296329B0, 0xCE4E4634, 0xB7CF71B3, 0x8C1E9FCF};

protected:
	~IVirtualFileSystem () = default;
};

/** A file system that can be taken away: counts its open streams. */
class FRemovableFileSystem : public FFileSystem
{
public:
	DECLARE_CMCLASS (FRemovableFileSystem, FFileSystem)

	FRemovableFileSystem () = default;
	FRemovableFileSystem (const FRemovableFileSystem& other) : FFileSystem (other), openStreams (other.openStreams.load ()) {}

	/** Nothing in the base. */
	virtual void eject () {}

	int32 countOpenStreams () const { return openStreams.load (); }
	void streamOpened () { openStreams.fetch_add (1); }
	void streamClosed () { openStreams.fetch_sub (1); }

private:
	std::atomic<int32> openStreams {0};
};

class FFileSystemAdapter : public FRemovableFileSystem
{
public:
	/** Capability bits. */
	enum : int32
	{
		kCanRead = 1,
		kCanWrite = 2,
		kCanIterate = 4,
	};

	/** References all three; asks the component for its capabilities
	 * (writing only when writable). */
	FFileSystemAdapter (IPluginFileSystem* system, FUnknown* component, IBStream* archive, bool writable);
	FFileSystemAdapter (const FFileSystemAdapter&) = delete;
	/** Releases the plug-in file system, then the stream and the component. */
	~FFileSystemAdapter () override;
	/** A plain removable file system with the same count. */
	FRemovableFileSystem* clone () const override { return new FRemovableFileSystem (*this); }

	FStream* createStream (const FPath& path, int32 flags, int32* error) override;
	FStream* openStream (const FPath& path, int32 flags, int32* error) override;
	bool closeStream (FStream* stream) override;
	bool deleteFile (const FPath& path) override;
	bool fileExists (const FPath& path) override;
	bool renameElement (FPath& path, const char16* newName) override;
	bool moveElement (FPath& path, const FPath& destination, bool updatePath) override;
	FPath* copyElement (const FPath& path, const FPath& destination, UProgressHook* progress, int32* error) override
	{
		return nullptr;
	}
	bool createFolder (FPath& path) override;
	bool setCurrentFolder (const FPath& path) override { return false; }
	bool getVolumeName (const FPath& path, String& out) override { return false; }
	bool deleteFolder (const FPath& path, bool recursive) override { return false; }
	bool getDates (const FPath& path, CmTime& modified, CmTime& created) override { return false; }
	/** -1 without reading; the size, 0 when the component fails. */
	int64 getFileSize (const FPath& path) override;
	int64 getStreamSize (FStream* stream) override { return -1; }
	bool isInsideArchive (const FPath& path) override { return true; }
	bool makeLegalName (String& name, char16 replacement, bool trim) override { return false; }
	FFileIterator* newIterator (const FPath& folder, int32 mode) override;
	int32 countFiles (const FPath& folder, bool includeFolders, bool recursive, int64* totalSize) override { return -1; }
	/** Terminates the component through IPluginBase. */
	void eject () override;

	int32 getCapabilities () const { return capabilities; }

	/** Copies every entry of a folder of one file system into another under
	 * the same paths, overwriting; false at the first failed copy. */
	static bool copyFolderContents (FFileSystem& source, const FPath& folder, FFileSystem& target,
	                                UProgressHook* progress);
	/** True for a path whose components stay inside (no ".", "..", NUL). */
	static bool isContainedPath (const FPath& path);

private:
	FStream* wrap (IBStream* stream);

	IPluginFileSystem* system;
	FUnknown* component;
	IBStream* archive;
	int32 capabilities = 0;
};

/** The entries of a plug-in iterator as paths. */
class FFileSysIteratorAdapter : public FFileIterator
{
public:
	/** Takes over the caller's reference to the iterator. */
	FFileSysIteratorAdapter (IPluginFileIterator* iterator, FPath* folder);
	FFileSysIteratorAdapter (const FFileSysIteratorAdapter&) = delete;
	~FFileSysIteratorAdapter () override;
	FFileIterator* clone () const override { return new FFileIterator (folder); }

	FPath* current () override { return entry; }
	FPath* next () override;
	void reset () override;

private:
	IPluginFileIterator* iterator;
	FPath* entry = nullptr;
};

/** Wraps an iterator inside an archive so that its entries carry the whole
 * archive path (scheme, "://", key, inner path). */
class FFileIteratorUrlWrapper : public FFileIterator
{
public:
	DECLARE_ABSTRACT_CMCLASS (FFileIteratorUrlWrapper, FFileIterator)

	/** The inner iterator comes from the file system's newIterator (flag 1). */
	FFileIteratorUrlWrapper (FPath* innerFolder, const std::string& prefix, FFileSystem* system);
	~FFileIteratorUrlWrapper () override;

	FPath* current () override;
	FPath* next () override;
	void reset () override {}

private:
	FPath* wrapEntry (FPath* inner);

	FPath* entry;
	std::string prefix;
	FFileIterator* inner = nullptr;
};
