// Pool files and cache files. A pool file is a container (form "VLRA",
// big-endian) with the single root "Pool1": the pool in its binary form. It
// is never rewritten in place: the new file is written beside it, synced and
// renamed over the old one. A cache file beside a pool or project file keeps
// each medium's cached data: int32 media count, the presence bits (32-bit
// words, little-endian), then per medium with data an int32 length (counted
// from itself) and the data through one shared object archive. A cache is
// used only when its count is the pool's and every record lies inside the
// file; any other cache is ignored and written anew.
#include "pool/ppool.h"

#include "audio/clips/paudioclip.h"
#include "core/iptr.h"
#include "framework/tree/gtree.h"
#include "model/root/mroot.h"
#include "storage/fcontainerfile.h"
#include "storage/ffilestream.h"
#include "storage/ffiletype.h"
#include "storage/fnewarchive.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpathmapper.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"

#include <algorithm>
#include <vector>

namespace {

// The name under which the pool is written and looked up again; both sides must use the same one
// or the root is not found.
constexpr const char* kPoolRoot = "Pool1";

// A stream of the native file system, closed through it when the holder goes.
struct FileStream
{
	// Null when the file could not be opened or after close (); both states make the holder test
	// false.
	FStream* stream = nullptr;
	explicit FileStream (FStream* s) : stream (s)
	{
		// Big-endian is the order for pool and cache files alike; only the presence bits depart
		// from it for a moment.
		if (stream)
			stream->byteOrder = kBigEndian;
	}
	~FileStream () { close (); }
	FileStream (const FileStream&) = delete;
	FileStream& operator= (const FileStream&) = delete;
	// May be called more than once: the pointer is cleared, so the destructor does nothing after
	// an early close.
	void close ()
	{
		if (stream)
			FNFileSystem::instance ().closeStream (stream);
		stream = nullptr;
	}
	explicit operator bool () const { return stream != nullptr; }
};

// Works on a copy and changes only the name, so the new file lies in the target's folder and can
// take its place by a rename.
IPtr<FNPath> siblingOf (const FNPath& path)
{
	auto sibling = adoptPtr (new FNPath (path));
	String name (path.getName ());
	name.append (".saving");
	sibling->setName (name);
	return sibling;
}

// Switches the order for the words alone and restores it, because big-endian lengths follow on the
// same stream. A word with bits 0 and 2 set (value 5) is stored as the bytes 05 00 00 00.
void writeBits (FStream& stream, const std::vector<uint32>& words)
{
	int16 order = stream.byteOrder;
	stream.byteOrder = kLittleEndian;
	for (uint32 word : words)
		stream.writeInt32u (word);
	stream.byteOrder = order;
}

// The caller sizes the vector, which decides how many words are read. After a failed word no more
// are read, but the byte order is still put back.
bool readBits (FStream& stream, std::vector<uint32>& words)
{
	int16 order = stream.byteOrder;
	stream.byteOrder = kLittleEndian;
	bool ok = true;
	for (uint32& word : words)
		ok = ok && stream.readInt32u (word);
	stream.byteOrder = order;
	return ok;
}

} // namespace

// 1 gives the cache type and any other number the pool type. The objects are static, so the
// references stay valid for callers to keep.
const FFileType& PPool::getFileType (int32 which)
{
	static const FFileType poolType (u"Pool File", u".JPL", u"jpl", u"jpl", u"application/x-vnd.Korvathen-Pool",
	                                 u"org.veloradozu.poolfile");
	static const FFileType cacheType (u"Pool Cache File", u"PCSH", u"pch", u"pch",
	                                  u"application/x-vnd.Korvathen-Pool-Cachefile", u"org.veloradozu.pool.cachefile");
	return which == 1 ? cacheType : poolType;
}

// Writing, reading and deleting a cache all get its path here, so they agree on the name. The path
// passed in is not changed.
IPtr<FNPath> PPool::cachePathOf (const FNPath& filePath, const FFileType& cacheType)
{
	auto path = adoptPtr (new FNPath (filePath));
	path->setFileType (cacheType);
	path->setExtension (true);
	return path;
}

bool PPool::writePoolFile (const FNPath& path)
{
	FNFileSystem& files = FNFileSystem::instance ();
	IPtr<FNPath> sibling = siblingOf (path);
	bool ok = false;
	{
		// The inner block ends the stream's life before the rename below; the new file must be
		// closed by then.
		FileStream file (files.createStream (*sibling, kStreamWrite, nullptr));
		if (!file)
			return false;
		FContainerFile container (file.stream);
		container.addRoot (kPoolRoot, this);
		ok = container.write (FContainerFile::kProjectForm);
		// Only a native file stream can be synced; any other kind counts as written once the
		// container is.
		auto* native = FCast<FFileStream> (file.stream);
		ok = ok && (!native || native->sync ());
	}
	// A failure up to here leaves the former pool file as it was and removes the unfinished
	// sibling.
	if (!ok || !files.replaceFile (*sibling, path))
	{
		files.deleteFile (*sibling);
		return false;
	}
	// Its result is not looked at: the pool is saved by now, and a cache can be made again.
	writeCacheFile (path, getFileType (1));
	return true;
}

bool PPool::savePool ()
{
	// A pool without a path asks for one first. Cancelling returns false with nothing written; a
	// chosen path is kept even if the writing then fails.
	if (!documentPath)
	{
		FNPath* chosen = FNFileSystem::instance ().selectSaveFileOfType (u"Save As", getFileType (0),
		                                                                 getWorkingDirectory ());
		if (!chosen)
			return false;
		setDocumentPath (chosen);
		chosen->release ();
	}
	return writePoolFile (*documentPath);
}

bool PPool::exportPoolTo (const FNPath& path)
{
	// The file stores the path it was written to.
	auto former = IPtr<FNPath>::share (documentPath);
	// The former path is held by a reference of its own, since replacing it may drop the pool's.
	// It is put back whether or not the writing works, so an export does not change where the next
	// save goes.
	auto target = adoptPtr (new FNPath (path));
	setDocumentPath (target.get ());
	bool ok = writePoolFile (path);
	setDocumentPath (former.get ());
	return ok;
}

// An empty result has two causes, which opened tells apart: the file could not be opened, or it
// holds no readable pool.
IPtr<PPool> PPool::readPoolFile (const FNPath& path, bool* opened)
{
	FileStream file (FNFileSystem::instance ().openStream (path, kStreamRead, nullptr));
	if (opened)
		*opened = bool (file);
	if (!file)
		return {};
	FContainerFile container (file.stream);
	if (!container.read (FContainerFile::kProjectForm))
		return {};
	CmObject* object = container.loadRoot (kPoolRoot);
	// The loaded object belongs to this function: it is released if it is no pool, and otherwise
	// handed to the caller through the adopting pointer at the end.
	auto* pool = object ? FCast<PPool> (object) : nullptr;
	if (!pool)
	{
		if (object)
			object->release ();
		return {};
	}
	file.close ();
	// The cache's result is ignored, as the pool is complete without it.
	pool->readCacheFile (path, getFileType (1));
	return IPtr<PPool>::adopt (pool);
}

// Moves media out of a loaded pool into this one, with their subfolders. False is returned only
// when the file cannot be opened; a file that opens but holds no pool counts as nothing to import.
bool PPool::importPoolFrom (const FNPath& path)
{
	String extension;
	if (!path.getExtension (extension) || extension.compare (String ("jpl"), -1, 1) != 0)
		return true; // another type: nothing to import
	bool opened = false;
	IPtr<PPool> loaded = readPoolFile (path, &opened);
	if (!opened)
		return false;
	if (!loaded)
		return true;

	std::vector<PMediaDescriptor*> theirs, ours;
	loaded->collectMedia (theirs);
	collectMedia (ours);
	std::vector<PMediaDescriptor*> missing, imports;
	for (PMediaDescriptor* medium : theirs)
	{
		// Media whose files are missing are set aside, so that one question covers them all.
		if (!medium->checkOnline ())
		{
			missing.push_back (medium);
			continue;
		}
		bool used = false;
		// Compared with the media this pool had before the import; the incoming ones are not
		// compared with each other.
		for (PMediaDescriptor* own : ours)
			if (FPath* a = own->getContentPath (0); a && medium->getContentPath (0) && a->isEqual (medium->getContentPath (0)))
				used = true;
		auto* clip = FCast<PAudioClip> (medium);
		if (!used)
			imports.push_back (medium);
		else if (clip && clip->getEditHistoryCount () > 0)
			imports.push_back (medium); // numbered as a duplicate when added
	}
	bool keep = false;
	if (!missing.empty ())
	{
		keep = alert (u"There are media files missing!\nDo you want to keep the file description?", 1, u"Keep",
		              u"Skip") == 1;
		if (keep)
			imports.insert (imports.end (), missing.begin (), missing.end ());
	}
	// Goes through the loaded pool's own order instead of that of imports, where the missing media
	// stand at the end.
	for (PMediaDescriptor* medium : theirs)
	{
		if (std::find (imports.begin (), imports.end (), medium) == imports.end ())
			continue;
		// The folders between the top-level folder and the medium.
		std::vector<GTreeEntry*> chain;
		GTreeEntry* entry = loaded->findMediumEntry (medium);
		// Climbs to the root but leaves the root out, inserting at the front so that the outermost
		// folder comes first. A medium under Audio / Drums / Kicks gives those three names in that
		// order.
		for (GTreeEntry* up = entry ? entry->getParentEntry () : nullptr; up && up->getParentEntry ();
		     up = up->getParentEntry ())
			chain.insert (chain.begin (), up);
		GTreeEntry* folder = nullptr;
		// With no subfolder the folder stays null and addMedium is left to place the medium.
		if (chain.size () > 1)
		{
			// The top level is matched by the kind of medium, not by name; the loaded name serves
			// only when this pool has no such folder yet.
			folder = folderOfKind (medium);
			if (!folder)
				folder = tree->addFolder (tree->getRoot (), chain[0]->getName ().text16 ());
			for (size_t level = 1; folder && level < chain.size (); level++)
			{
				const String& name = chain[level]->getName ();
				GTreeEntry* found = nullptr;
				// Looks for a folder of the same name to reuse, so that several media from one
				// subfolder end up together. Entries with an object are media and are passed over.
				GTreeIterator walk (folder, GTreeIterator::kAll);
				while (GTreeEntry* candidate = walk.next ())
					if (!candidate->getObject () && candidate->getName ().compare (name) == 0)
					{
						found = candidate;
						break;
					}
				folder = found ? found : tree->addFolder (folder, name.text16 ());
			}
		}
		// Keeps the medium alive between leaving the loaded pool and joining this one, when
		// neither may hold it.
		auto held = IPtr<PMediaDescriptor>::share (medium);
		loaded->removeMediumNode (medium);
		if (root)
			medium->setRoot (root);
		medium->setPool (this);
		medium->setHistoryNumber (0);
		addMedium (medium, folder);
	}
	if (keep)
		refreshMedia ();
	return true;
}

// Returns true on every path, even if the file cannot be created: a missing cache must not make a
// save fail.
bool PPool::writeCacheFile (const FNPath& filePath, const FFileType& cacheType)
{
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	if (media.empty ())
		return true;
	FNFileSystem& files = FNFileSystem::instance ();
	IPtr<FNPath> cachePath = cachePathOf (filePath, cacheType);
	bool written = false;
	{
		FileStream file (files.createStream (*cachePath, kStreamWrite, nullptr));
		if (!file)
			return true;
		FStream& stream = *file.stream;
		int32 count = int32 (media.size ());
		// Rounds up to whole words: 32 media need one word, 33 need two.
		std::vector<uint32> bits ((size_t (count) + 31) / 32, 0);
		stream.writeInt32 (count);
		// Reserves the room with zeros, as it is not yet known which media have data. The real
		// bits are written over it at the end.
		writeBits (stream, bits);
		FNewArchive archive (&stream, true);
		for (int32 i = 0; i < count; i++)
		{
			int64 start = stream.tell ();
			// Holds the place of the length, which is filled in once the data has been written.
			stream.writeInt32 (0);
			if (media[size_t (i)]->storeCache (archive) && archive.checkStatus () == 0)
			{
				int64 end = stream.tell ();
				stream.seek (start, 0);
				// The length covers its own four bytes, so 100 bytes of data are recorded as 104.
				stream.writeInt32 (int32 (end - start));
				stream.seek (end, 0);
				// Medium 33 is bit 1 of word 1.
				bits[size_t (i) / 32] |= 1u << (i % 32);
				written = true;
			}
			else
			{
				// Without clearing the error, the status check would reject the media that follow
				// too. Going back to the start lets the next record overwrite this attempt, whose
				// bit stays 0.
				archive.clearError ();
				stream.seek (start, 0);
			}
		}
		if (written)
		{
			// Position 4 lies just behind the int32 count.
			stream.seek (4, 0);
			writeBits (stream, bits);
		}
	}
	// Done after the block has closed the stream; a file with no records would be of no use.
	if (!written)
		files.deleteFile (*cachePath);
	return true;
}

int32 PPool::readCache (FStream& stream, const std::vector<PMediaDescriptor*>& media)
{
	// Bytes left from the current position, not the whole file's size, hence base in the check
	// below. A negative size switches the upper limit off.
	int64 size = streamBytesLeft (stream);
	int64 base = stream.tell ();
	int32 count = 0;
	// Another count: a cache of another pool or of another state of this one.
	if (!stream.readInt32 (count) || count != int32 (media.size ()))
		return kCacheStale;
	// The count has been found equal to the pool's, so a damaged file cannot make this allocation
	// large.
	std::vector<uint32> bits ((size_t (count) + 31) / 32, 0);
	if (!readBits (stream, bits))
		return kCacheStale;
	FNewArchive archive (&stream, false);
	for (int32 i = 0; i < count; i++)
	{
		if (!(bits[size_t (i) / 32] & (1u << (i % 32))))
			continue;
		int64 start = stream.tell ();
		int32 length = 0;
		// A record must lie inside the file.
		if (!stream.readInt32 (length) || length < 4 || (size >= 0 && start + length > base + size))
			return kCacheStale;
		bool taken = media[size_t (i)]->loadCache (archive) && archive.checkStatus () == 0;
		// Data that failed to load or ran past its record costs only this medium its cache; the
		// error is cleared so that the others can still load.
		if (!taken || stream.tell () > start + length)
		{
			media[size_t (i)]->releaseCache ();
			archive.clearError ();
		}
		// Goes to the recorded end wherever loading stopped, so a medium that reads less than its
		// record does not disturb the next.
		stream.seek (start + length, 0);
	}
	return archive.checkStatus () == 0 ? kCacheRead : kCacheFailed;
}

bool PPool::readCacheFile (const FNPath& filePath, const FFileType& cacheType)
{
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	if (media.empty ())
		return true;
	IPtr<FNPath> cachePath = cachePathOf (filePath, cacheType);
	int32 result = kCacheRead;
	{
		FileStream file (FNFileSystem::instance ().openStream (*cachePath, kStreamRead, nullptr));
		// No cache file is a normal state and counts as success.
		if (!file)
			return true;
		result = readCache (*file.stream, media);
	}
	if (result == kCacheStale)
	{
		// Media ahead of the bad record may already have taken data from the stale file, so all of
		// them are emptied before a new cache is written. The stream is closed by then, as the
		// same path is written again.
		for (PMediaDescriptor* medium : media)
			medium->releaseCache ();
		writeCacheFile (filePath, cacheType);
	}
	return result != kCacheFailed;
}

bool PPool::deleteCacheFile (const FNPath& filePath, const FFileType& cacheType)
{
	return FNFileSystem::instance ().deleteFile (*cachePathOf (filePath, cacheType));
}
