/*
 * Holds preset lists in one pool and moves them between memory and a folder on disk. After the
 * defaults are loaded, loadAtStart tries the user's folder, then the shipped one, then the old
 * binary pool, and lists with the same ID are joined through findOrCreateList. On saving,
 * savePresets writes the in-memory lists into one shared document and own-file lists into
 * documents of their own. File-backed lists are kept apart in fileLists, where getList finds those
 * already handed out. Files that failed to read are remembered in unreadable, and replaceFile
 * moves them aside before it writes.
 */
#include "components/fpresetpool.h"

#include "components/fdefaults.h"
#include "components/fpresetlist.h"
#include "core/buffer.h"
#include "core/textcodec.h"
#include "objects/cmiterator.h"
#include "storage/fattributes.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fnfilesystem.h"
#include "storage/fxmlarchive.h"
#include "storage/syssafefile.h"

#include <algorithm>
#include <cstring>
#include <memory>

DEFINE_FCLASS (FPresetPool, &CmObject::metaClass, 1);

namespace {

using IteratorPtr = std::unique_ptr<CmIterator>;

std::vector<FPresetPool::LoadCallback>& loadCallbacks ()
{
	// Built on first use, so addLoadCallback works even from the constructors of globals in other
	// source files, whatever order they run in.
	static std::vector<FPresetPool::LoadCallback> callbacks;
	return callbacks;
}

// The pool loads the presets once the settings are loaded and saves them with
// the settings.
struct RegisterHooks
{
	RegisterHooks ()
	{
		FDefaultPool::addLoadHook (FPresetPool::onDefaultsLoaded);
		FDefaultPool::addSaveHook (FPresetPool::onDefaultsSaving);
	}
} registerHooks;

std::string presetPoolNativeText (const FNPath& path)
{
	char8 text[FNPath::kNativePathSize];
	return path.getNativePath (text) ? std::string (text) : std::string ();
}

/** A native path of the file inside the folder, with the type's extension. */
FNPath* fileIn (const FPath& folder, const ConstString& bareName, const FFileType& type)
{
	auto* path = new FNPath (bareName, folder, FPath::kFile);
	path->setFileType (type);
	path->setExtension (false);
	return path;
}

/** A native copy of any path as a folder. */
FNPath* folderCopy (const FPath& folder)
{
	auto* copy = new FNPath (FPath::kFolder);
	copy->assign (folder);
	copy->setKind (FPath::kFolder);
	return copy;
}

/** True when the document ends with the root element's end tag: the reader
 * accepts elements left open at the end, so a cut-off file would otherwise
 * read as a smaller, valid one. */
bool endsWithRoot (const void* bytes, int64 size)
{
	// With the root name Presets the end tag has 10 characters. For a text ending in that tag and
	// two line-end characters, end steps back by 2 and the 10 characters before it are compared.
	// Null or short input fails the length test first, so memcmp does not read before the buffer.
	const std::string endTag = std::string ("</") + FPresetPool::kRootName + ">";
	const auto* text = static_cast<const char8*> (bytes);
	int64 end = text ? size : 0;
	while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
	                   text[end - 1] == '\n' || text[end - 1] == 0))
		end--;
	return end >= (int64)endTag.size () &&
	       std::memcmp (text + end - (int64)endTag.size (), endTag.data (), endTag.size ()) == 0;
}

/** The bytes read as a roots document with the root element "Presets"; the
 * reader gets the archive. False when they are no such whole document. */
template <class Reader> bool readRootsDocument (const void* bytes, int64 size, Reader reader)
{
	if (!endsWithRoot (bytes, size))
		return false;
	// The stream only reads the caller's bytes.
	auto* stream = new FMemoryStream (const_cast<void*> (bytes), size);
	bool ok;
	{
		// The block destroys the archive before the stream it reads from is released.
		FXmlArchive archive (stream, FXmlArchive::kRead);
		ok = archive.readRoots (FPresetPool::kRootName) && reader (archive);
	}
	stream->release ();
	return ok;
}

/** The file's bytes; exists tells whether anything is at the path. */
bool readFileOf (const FPath& path, Buffer& contents, bool& exists)
{
	FNPath* native = FNFileSystem::toNativePath (path);
	// Reported apart from the result, so that a caller can tell a missing file from one that is
	// there but unreadable.
	exists = native && SysSafeFile::exists (presetPoolNativeText (*native).c_str ());
	if (native)
		native->release ();
	return readPresetFile (path, contents);
}

} // namespace

FPresetPool::FPresetPool ()
{
	lists.ownership = CmContainer::kOwns;
}

FPresetPool::FPresetPool (const FPresetPool& other) : CmObject (other)
{
	lists.ownership = CmContainer::kOwns;
	lists.copyFrom (other.lists); // takes the owning mode: clones
	fileLists.copyFrom (other.fileLists);
}

FPresetPool::~FPresetPool ()
{
	// Lists still held elsewhere must not come back to a pool that is gone.
	IteratorPtr it (fileLists.newIterator ());
	while (!it->done ())
		if (auto* list = FCast<FFilePresetList> (it->next ()))
			list->setPool (nullptr);
	fileLists.removeAll ();
}

FPresetPool& FPresetPool::instance ()
{
	static FPresetPool pool;
	return pool;
}

FPresetList* FPresetPool::listAt (int32 index) const
{
	return static_cast<FPresetList*> (lists.at (index));
}

// ---- handing out lists ----

FPresetList* FPresetPool::findOrCreateList (const char16* id, bool ownFile)
{
	// The search goes by ID alone: ownFile matters only when a list is created, so a list first
	// made in memory stays that way. The pool owns the list, and the caller gets no reference of
	// its own.
	ConstString wanted (id ? id : u"");
	IteratorPtr it (lists.newIterator ());
	while (!it->done ())
	{
		auto* list = static_cast<FPresetList*> (it->next ());
		if (list->getID ().compare (wanted) == 0)
			return list;
	}
	FPresetList* list = ownFile ? new FPresetListOwnFile (id) : new FPresetList (id);
	lists.append (list);
	return list;
}

bool FPresetPool::hasList (const char16* id, int32 kind) const
{
	ConstString wanted (id ? id : u"");
	const CmLinkedList& where = kind >= kFileBacked ? fileLists : lists;
	IteratorPtr it (where.newIterator ());
	while (!it->done ())
		if (static_cast<FPresetList*> (it->next ())->getID ().compare (wanted) == 0)
			return true;
	return false;
}

FPresetList* FPresetPool::getList (const char16* id, int32 kind, const FPath* folder)
{
	if (kind < kFileBacked)
		return findOrCreateList (id, kind == kOwnFile);
	ConstString wanted (id ? id : u"");
	IteratorPtr it (fileLists.newIterator ());
	while (!it->done ())
	{
		auto* list = static_cast<FPresetList*> (it->next ());
		if (list->getID ().compare (wanted) == 0)
		{
			// A repeated request takes a further reference for the caller, unlike the lists from
			// findOrCreateList. The folder argument is not compared: the folder given first stays
			// in force.
			list->acquire ();
			return list;
		}
	}
	String folderName;
	// An ID that cannot become a file name ends the request before any path is made.
	if (!presetFileName (id, folderName))
		return nullptr;
	FNPath* path = nullptr;
	if (folder)
	{
		// The caller's folder is copied because descend changes the path. Presets is added in this
		// branch alone, since presetsFolder already ends with it.
		path = folderCopy (*folder);
		path->descend (ConstString (u"Presets"), FPath::kFolder);
	}
	else if (!(path = presetsFolder ()))
		return nullptr;
	path->descend (folderName, FPath::kFolder);
	auto* list = new FFilePresetList (path, nullptr);
	list->setPool (this);
	fileLists.append (list);
	return list;
}

void FPresetPool::removeFileList (FPresetList* list)
{
	fileLists.removeObject (list);
}

// ---- folders ----

FNPath* FPresetPool::presetsFolder ()
{
	FNPath* folder = FNPath::getWellKnownFolder (FNPath::kApplicationPreferences);
	if (folder)
		folder->descend (ConstString (u"Presets"), FPath::kFolder);
	return folder;
}

FNPath* FPresetPool::shippedPresetsFolder ()
{
	FNPath* folder = FNPath::getWellKnownFolder (FNPath::kContentsFolder);
	if (folder)
		folder->descend (ConstString (u"Presets"), FPath::kFolder);
	return folder;
}

// ---- unreadable files ----

bool FPresetPool::isProtected (const std::string& native) const
{
	// Compares the exact native text, so a path has to be spelled the same when it is protected
	// and when it is asked about.
	return std::find (unreadable.begin (), unreadable.end (), native) != unreadable.end ();
}

void FPresetPool::protect (const std::string& native)
{
	// An empty text means that no native path could be had; storing it would make every such path
	// count as protected.
	if (!native.empty () && !isProtected (native))
		unreadable.push_back (native);
}

bool FPresetPool::replaceFile (const FNPath& path, FMemoryStream& document)
{
	const std::string native = presetPoolNativeText (path);
	// A protected path whose file has since gone needs no moving and is written straight away.
	if (isProtected (native) && SysSafeFile::exists (native.c_str ()))
	{
		// The unreadable file keeps its bytes under a free name of its own.
		String bareName;
		// A file named Delay would become "Delay (unreadable)" with its old extension, and
		// makeUnique changes that name if it is taken. If the move fails, nothing is written and
		// the old bytes stay where they are.
		path.getNameWithoutExtension (bareName, false);
		bareName.toWideString ();
		bareName.append (u" (unreadable)");
		String extension;
		if (path.getExtension (extension))
			bareName.append (u".").append (extension);
		auto* aside = new FNPath (path);
		aside->setName (bareName);
		aside->makeUnique ();
		// The rename works on a copy, whose new place is then noted in setAside, while path keeps
		// naming the place to write to.
		auto* moving = new FNPath (path);
		bool moved = FNFileSystem::instance ().renameElement (*moving, aside->getName ().text16 ());
		if (moved)
			setAside.push_back (presetPoolNativeText (*moving));
		moving->release ();
		aside->release ();
		if (!moved)
			return false;
	}
	if (!writePresetFile (path, document))
		return false;
	// Protection ends only after a successful write. If the write fails after the move, the entry
	// stays, but as the file is gone the next attempt goes straight to writing.
	unreadable.erase (std::remove (unreadable.begin (), unreadable.end (), native), unreadable.end ());
	return true;
}

// ---- loading ----

bool FPresetPool::loadPoolFile (const FPath& folder)
{
	FNPath* path = fileIn (folder, ConstString (kPoolFileName), presetFileType ());
	bool exists = false;
	Buffer contents;
	// Lists merged before the reader met a damaged entry stay in the pool, even though the file
	// then counts as unread.
	bool read = readFileOf (*path, contents, exists) &&
	            readPoolDocument (contents.getAddress (), contents.getFillSize ());
	// A file that is there but cannot be read whole is kept: nothing writes
	// over it until it has been moved aside.
	if (exists && !read)
		protect (presetPoolNativeText (*path));
	path->release ();
	// Tells that the file was there, not that it was read: a damaged file in the user's folder
	// still keeps loadAtStart from falling back to the shipped presets.
	return exists;
}

bool FPresetPool::loadOwnFiles (const FPath& folder)
{
	bool loaded = false;
	FFileIterator* iterator = FNFileSystem::instance ().newIterator (folder, 1);
	if (!iterator)
		return false;
	while (FPath* entry = iterator->next ())
	{
		if (entry->isFolder () || !entry->getFileType ().matches (ownFilePresetType ()))
			continue;
		bool exists = false;
		Buffer contents;
		FPresetListOwnFile* list = nullptr;
		if (readFileOf (*entry, contents, exists))
			list = readListDocument (contents.getAddress (), contents.getFillSize ());
		if (list)
		{
			// The pool file may already have brought in a list with this ID, so the items are
			// joined to it and the temporary list is released.
			findOrCreateList (list->getID ().text16 (), true)->merge (*list);
			list->release ();
			loaded = true;
		}
		else if (auto* native = FCast<FNPath> (entry))
			protect (presetPoolNativeText (*native));
	}
	iterator->release ();
	return loaded;
}

bool FPresetPool::readPoolDocument (const void* bytes, int64 size)
{
	// loadAttributes returns true even when it skips a list and reports the skip through this
	// flag, so the flag is cleared before each document and checked after it.
	damagedEntries = false;
	bool read = readRootsDocument (bytes, size, [this] (FXmlArchive& archive) {
		return archive.loadRootAttributes (kPoolRootSet, this);
	});
	return read && !damagedEntries;
}

FPresetListOwnFile* FPresetPool::readListDocument (const void* bytes, int64 size)
{
	auto* list = new FPresetListOwnFile;
	if (readRootsDocument (bytes, size, [list] (FXmlArchive& archive) {
		    return archive.loadRootAttributes (kListRootSet, list);
	    }))
		return list;
	list->release ();
	return nullptr;
}

bool FPresetPool::readOldPool (const void* bytes, int64 size)
{
	if (!bytes || size < 0)
		return false;
	auto* stream = new FMemoryStream (const_cast<void*> (bytes), size);
	bool ok;
	{
		FNewArchive archive (stream, false);
		ok = load (archive) && archive.checkStatus () == 0;
	}
	stream->release ();
	return ok;
}

bool FPresetPool::loadPresets (const FPath& folder)
{
	// Both loaders have to run. The first result is kept in a variable and loadOwnFiles stands on
	// the left below, so neither call can be short-circuited away.
	bool result = loadPoolFile (folder);
	return loadOwnFiles (folder) || result;
}

bool FPresetPool::importOldPool ()
{
	FNPath* contents = FNPath::getWellKnownFolder (FNPath::kContentsFolder);
	if (!contents)
		return false;
	auto* path = new FNPath (ConstString (kOldPoolFileName), *contents, FPath::kFile);
	contents->release ();
	Buffer bytes;
	bool ok = readPresetFile (*path, bytes);
	path->release ();
	// Only read: the file lies in the installation and is never deleted.
	return ok && readOldPool (bytes.getAddress (), bytes.getFillSize ());
}

void FPresetPool::loadAtStart ()
{
	FNFileSystem& fileSystem = FNFileSystem::instance ();
	FNPath* user = presetsFolder ();
	FNPath* shipped = shippedPresetsFolder ();
	// The shipped presets are copied only while the user has no folder, so presets deleted later
	// do not come back at the next start.
	if (user && shipped && !fileSystem.folderExists (*user) && fileSystem.folderExists (*shipped))
		if (fileSystem.createFolder (*user))
			fileSystem.copyFolderContents (*shipped, *user, -1);

	bool loaded = user && loadPresets (*user);
	// Reached when the user's folder is missing or gave no presets, for example after createFolder
	// failed.
	if (!loaded && shipped)
		loaded = loadPresets (*shipped);
	// The import is kept in the user's folder at once, so that it happens once.
	if (!loaded && importOldPool () && user && !lists.isEmpty ())
		savePresets (*user);

	if (user)
		user->release ();
	if (shipped)
		shipped->release ();
	// The callbacks run even when nothing was loaded.
	for (LoadCallback callback : loadCallbacks ())
		callback ();
}

// ---- saving ----

bool FPresetPool::savePresets (const FPath& folder)
{
	// An empty pool writes nothing and leaves existing files alone.
	if (lists.isEmpty ())
		return true;
	bool ok = true;
	{
		// The document is built whole in memory, and the file is touched only once writeRoots has
		// succeeded.
		auto* document = new FMemoryStream;
		bool written;
		{
			FXmlArchive archive (document, FXmlArchive::kWrite);
			archive.addRootAttributes (kPoolRootSet, this);
			written = archive.writeRoots (kRootName);
		}
		FNPath* path = fileIn (folder, ConstString (kPoolFileName), presetFileType ());
		ok = written && replaceFile (*path, *document);
		path->release ();
		document->release ();
	}

	IteratorPtr it (lists.newIterator ());
	while (!it->done ())
	{
		auto* list = static_cast<FPresetList*> (it->next ());
		String fileName;
		if (list->getKind () != kOwnFile || !presetFileName (list->getID ().text16 (), fileName))
			continue;
		FNPath* path = fileIn (folder, fileName, ownFilePresetType ());
		const std::string native = presetPoolNativeText (*path);
		if (list->count (true, true, false) == 0)
		{
			// An emptied list loses its file, unless that file was never read.
			if (!isProtected (native) && SysSafeFile::exists (native.c_str ()))
				ok = FNFileSystem::instance ().deleteFile (*path) && ok;
		}
		else
		{
			// The earlier value of ok is tested after the write and not before it, so one failure
			// does not stop the later lists from being saved.
			auto* document = new FMemoryStream;
			bool written;
			{
				FXmlArchive archive (document, FXmlArchive::kWrite);
				archive.addRootAttributes (kListRootSet, list);
				written = archive.writeRoots (kRootName);
			}
			// A failed write keeps the previous file.
			ok = written && replaceFile (*path, *document) && ok;
			document->release ();
		}
		path->release ();
	}
	return ok;
}

// ---- hooks ----

void FPresetPool::addLoadCallback (LoadCallback callback)
{
	// A callback added after loadAtStart has run is not called for that load.
	if (callback)
		loadCallbacks ().push_back (callback);
}

void FPresetPool::onDefaultsLoaded ()
{
	instance ().loadAtStart ();
}

void FPresetPool::onDefaultsSaving ()
{
	if (FNPath* folder = presetsFolder ())
	{
		instance ().savePresets (*folder);
		folder->release ();
	}
}

// ---- persistent forms ----

bool FPresetPool::storeAttributes (FAttributes& attributes)
{
	IteratorPtr it (lists.newIterator ());
	while (!it->done ())
	{
		auto* list = static_cast<FPresetList*> (it->next ());
		if (list->getKind () != kInMemory)
			continue;
		auto* entry = new FAttributes;
		// A list without items stores nothing and returns false, so its set is released here and
		// the list is absent from the pool file. Otherwise addSubAttributes takes the set over.
		if (list->storeAttributes (*entry))
			attributes.addSubAttributes ("Lists", entry);
		else
			entry->release ();
	}
	return true;
}

bool FPresetPool::loadAttributes (FAttributes& attributes)
{
	while (FAttributes* entry = attributes.nextSubAttributes ("Lists"))
	{
		auto* list = new FPresetList;
		// A list whose ID the pool already has is joined to it: preset x in the pool and preset y
		// in the document give x and y in one list.
		if (list->loadAttributes (*entry))
			findOrCreateList (list->getID ().text16 (), false)->merge (*list);
		else
			damagedEntries = true; // skipped; the lists after it are still read
		list->release ();
		entry->release ();
	}
	return true;
}

bool FPresetPool::load (FArchive& archive)
{
	CmLinkedList record;
	bool complete = record.load (archive);
	// Lists read before an error are still taken over, and the result then tells that the record
	// was incomplete. detachFirst hands each object over, so it is released whether or not it was
	// a preset list.
	while (CmObject* object = record.detachFirst ())
	{
		if (auto* list = FCast<FPresetList> (object))
			findOrCreateList (list->getID ().text16 (), false)->takeItems (*list);
		object->release ();
	}
	return complete && archive.checkStatus () == 0;
}
