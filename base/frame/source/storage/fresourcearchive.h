// Resource packs: one file that holds a folder tree of files, optionally
// compressed, used for skins and exchanged project folders. FResourceArchive
// reads and writes the format on top of the archive file system FFileArchive
// (finding entries, range streams, local copies of changed entries,
// extraction) and registers the pack file type with the virtual file system,
// so a path inside a pack opens like a path inside a folder.
//
// Layout, little-endian throughout: the header line "Korvathen Resource
// File" CR LF (25 bytes), the stored data of every file, the directory
// (entries depth first, each folder's entries closed by a ".." entry; the
// root has no entry and no closing one) and the trailer: for versions 2 and
// up the engine's class ID as 32 hexadecimal characters (zeros without one),
// then int32 directory size, int32 entry count (closing entries included),
// int32 trailer size (16 or 48) and the tag "ZRFF" (1), "ZRF2" (2) or "ZRF3"
// (3, offsets and sizes 64-bit). An entry is int32 flags (1 folder, 2 file,
// 4 packed, 8 name form), offset, stored size, the unpacked size when packed,
// and the name: ASCII bytes and a NUL, or EF BB BF, UTF-8 and a NUL.
//
// Reading trusts nothing in the file: the trailer, the directory and every
// entry's bytes must lie inside the file, counts are bounded by the
// directory's bytes, folders nest at most 256 deep, and entries whose names
// could leave a folder on disk (empty, ".", "..", "/", "\", NUL) are dropped.
// A pack whose offsets or sizes do not fit 31 bits is written as version 3,
// never truncated into version 1.
//
// One thread at a time per pack (not the audio thread).
#pragma once

#include "core/fuid.h"
#include "storage/ffilearchive.h"

class FCompressionEngine;
class FResourceArchive;

/** One directory entry of a pack. */
class FResourceEntry : public FFileArchiveNode
{
public:
	DECLARE_CMCLASS (FResourceEntry, FFileArchiveNode)

	/** Stored flag bits. */
	enum : int32
	{
		kFolderEntry = 1,
		kFileEntry = 2,
		kPacked = 4,
		kNameForm = 8,
	};

	explicit FResourceEntry (bool folder = false) : flags ((folder ? kFolderEntry : kFileEntry) | kNameForm) {}
	FResourceEntry (const FResourceEntry& other);

	bool isFolder () const override { return (flags & kFolderEntry) != 0; }
	void getName (String& out) const override;
	void setName (const ConstString& text) override;
	int64 getOffset () const override { return offset; }
	/** The size of the data a reader gets (unpacked). */
	int64 getSize () const override { return unpackedSize; }
	int64 getStoredSize () const override { return storedSize; }
	int64 getUnpackedSize () const { return unpackedSize; }
	bool isPacked () const { return (flags & kPacked) != 0; }

	int32 flags;
	int64 offset = 0;
	int64 storedSize = 0;
	int64 unpackedSize = 0;
	String name;
};

/** Consulted while packing and saving, when set on a pack. */
class IResourceEntryFilter
{
public:
	virtual ~IResourceEntryFilter () = default;
	/** While packing a folder: false leaves the item out. */
	virtual bool accept (const FPath& path) { return true; }
	/** Before an entry's data is stored into the pack's own stream. */
	virtual void beforeStore (FResourceArchive* pack, FResourceEntry* entry, FStream* source, UProgressHook* hook) {}
	/** Saving met an entry that cannot be opened; stop starts true, false
	 * lets the save go on without it. */
	virtual void onMissingEntry (FResourceArchive* pack, FResourceEntry* entry, bool& stop) {}
};

/** A registered trailer tag: its version and whether writers may use it. */
struct ArchiveFormatDesc
{
	int32 tag;
	int16 version;
	bool writable;
};

class FResourceArchive : public FFileArchive
{
public:
	DECLARE_ABSTRACT_CMCLASS (FResourceArchive, FFileArchive)

	/** Flags of packFolder, create and save. */
	enum : int32
	{
		kIncludeSubfolders = 1,
		kCompress = 2,
		kSkipEmptyFolders = 4,
	};

	static constexpr const char8* kHeaderLine = "Korvathen Resource File\r\n";
	static constexpr int32 kHeaderSize = 25;
	/** Bytes copied per block. */
	static constexpr int32 kCopyBlock = 65536;
	/** Folders nest at most this deep in a pack read from a file. */
	static constexpr int32 kMaxNesting = 256;

	/** A pack without a path (created by name). */
	FResourceArchive ();
	/** On a pack file (kept as a copy); open reads it. */
	explicit FResourceArchive (const FPath& path);
	/** On an open stream (a reference held). */
	explicit FResourceArchive (FStream* stream);
	FResourceArchive (const FResourceArchive&) = delete;
	~FResourceArchive () override;

	// ---- FFileSystem ----
	/** Packed entries come through a decompressing stream. */
	FStream* openStream (const FPath& path, int32 flags, int32* error) override;
	/** The unpacked size for a decompressing entry stream. */
	int64 getStreamSize (FStream* stream) override;

	// ---- the pack ----
	/** Reads the header, trailer and directory; false (closed) for anything
	 * that is not a readable pack. */
	bool open () override;
	/** Releases the engine, then closes (a pack being written is finished
	 * first; false when its data could not all be written). */
	bool close () override;
	FFileArchiveNode* newNode (bool folder) override { return createEntry (folder); }
	/** A window on the entry's stored bytes; for a packed entry a
	 * decompressing stream over it. */
	FStream* openNodeStream (FFileArchiveNode* node) override;

	/** Packs a native folder into this pack's file (created or replaced):
	 * flags kIncludeSubfolders, kCompress, kSkipEmptyFolders. False when a
	 * file could not be read (the rest is still packed) or on cancel. */
	bool packFolder (const FPath& folder, int32 flags, UProgressHook* hook, const FUID* engineId);
	/** Rewrites the pack with its changes (to target, or through a temporary
	 * file beside it that replaces the pack only once complete). */
	bool save (int32 flags, const FPath* target, UProgressHook* hook);
	FResourceEntry* createEntry (bool folder) { return new FResourceEntry (folder); }
	/** Starts writing a new pack file at the pack's path (kCompress: with the
	 * engine of the class ID, or the default one). False when the file cannot
	 * be created. */
	bool create (int32 flags, const FUID* engineId);
	/** Borrowed; null removes it. */
	void setEntryFilter (IResourceEntryFilter* filter) { entryFilter = filter; }
	IResourceEntryFilter* getEntryFilter () const { return entryFilter; }
	/** The engine of the class ID (null: the first "Compression Engine");
	 * true when one is set. */
	bool setCompressionEngine (const FUID* engineId);
	FCompressionEngine* getCompressionEngine () const { return engine; }
	/** Writes the directory of the tree and the trailer at the stream's
	 * position (the end of the data). */
	bool writeDirectory ();
	/** Stores one file's data into the destination stream and fills the
	 * entry's offset, sizes and packed flag. */
	bool storeData (FStream* source, FStream* destination, FResourceEntry* entry, UProgressHook* hook);
	/** The version of the last directory read or written. */
	int32 getVersion () const { return version; }

	/** Replaces the data of one file entry inside an existing pack file in
	 * place. */
	static bool replaceEntry (const FPath& packPath, const FPath& entryPath, const FPath& sourcePath);
	/** Appends a trailer tag to the process-wide format list. */
	static void registerArchiveFormat (int32 tag, int16 version, bool writable);
	/** The version written: above 3 it replaces the writers' choice.
	 * The program leaves it unset: the writers choose the version. */
	static void setFormatOverride (int32 version) { formatOverride = version; }
	static int32 getFormatOverride () { return formatOverride; }
	/** The file type "Korvathen Resource File" ("ZRFF", "zrf"). */
	static const FFileType& packFileType ();

private:
	int32 readEntries (FFileArchiveNode* folder, int32 count, int32 depth, int64 directoryEnd, int64 dataEnd,
	                   bool& bad);
	bool writeEntries (FMemoryStream& out, FFileArchiveNode* folder, int32& count);
	bool writeEntry (FMemoryStream& out, const FResourceEntry& entry);
	bool addFolder (FResourceEntry* into, const FPath& folder, int32 flags, UProgressHook* hook, bool* cancel);
	bool copyEntries (FResourceArchive& target, FFileArchiveNode* folder, UProgressHook* hook, bool* cancel);
	int32 chooseVersion () const;
	bool finishWriting ();

	FCompressionEngine* engine = nullptr;
	IResourceEntryFilter* entryFilter = nullptr;
	bool writing = false;
	int32 version = 0;

	static int32 formatOverride;
};

/** Opens a pack at the path; null when it does not open. The factory the
 * virtual file system calls for paths of the pack type. */
FFileSystem* openResourcePack (const FPath& path);
/** Registers the pack file type, its content detector and the virtual file
 * system's handler, once per process (also the start-up hook
 * "FResourceArchive"). */
void registerResourcePackType ();
/** The pack type when the bytes begin with the header line, else null. */
FFileType* detectResourcePack (const uint8* bytes, int32 count);
/** FResourceArchive::replaceEntry. */
bool replaceResourcePackEntry (const FPath& packPath, const FPath& entryPath, const FPath& sourcePath);
