/*
 * Splits path texts that lead into archives, finds or mounts the archive they name and hands out
 * its file system. The static helpers cut a text into scheme, archive name, root and inner path.
 * findFileSystem looks the name up among the mounted entries and, for schemes other than vfs,
 * builds a file system through a registered component when there is none. The manager owns the
 * entries and an entry holds a reference to its file system, so returned file systems are
 * borrowed. find, add and remove take no lock themselves: their callers here hold it.
 */
#include "storage/farchivemanager.h"

#include "components/fcomponentregistry.h"
#include "components/interfacecontainer.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/fuid.h"
#include "objects/cmcontainer.h"
#include "storage/ffilesystemadapter.h"
#include "storage/fstream.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/furl.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

DEFINE_FCLASS (ArchiveEntry, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FArchiveManager, &CmObject::metaClass, 0);

namespace {

const char* const kSchemes[] = {"rururuza:", "quenmark:", "zrf:", "vfs:", "archive:"};

std::string upper (std::string text)
{
	for (char& c : text)
		c = (char)std::toupper ((unsigned char)c);
	return text;
}

std::string lower (std::string text)
{
	for (char& c : text)
		c = (char)std::tolower ((unsigned char)c);
	return text;
}

// The text of a path as the manager reads it: a URL's whole text unescaped,
// any other path's full text.
std::string normalizedText (const FPath& path)
{
	if (const FUrl* url = FCast<FUrl> (&path))
		return FUrl::unescape (url->urlText ());
	String text;
	path.getFullPath (text);
	return utf8Of (text);
}

// The folder part of the normalized path, or its name when the folder is empty.
std::string normalizedFolder (const FPath& path)
{
	std::string text = normalizedText (path);
	size_t slash = text.rfind ('/');
	std::string folder = slash == std::string::npos ? std::string () : text.substr (0, slash + 1);
	return folder.empty () ? text : folder;
}

bool schemeOf (const FPath& path, std::string& out)
{
	std::string f = normalizedFolder (path);
	size_t at = f.find ("://");
	// A scheme has 1 to 12 characters before "://" and need not be one of kSchemes.
	if (at == std::string::npos || at < 1 || at > 12)
		return false;
	out = f.substr (0, at);
	return true;
}

bool archiveNameOf (const FPath& path, std::string& out)
{
	std::string scheme;
	if (schemeOf (path, scheme) && scheme != "vfs")
	{
		// The whole text as given: the last "//" ends the archive's name,
		// also in the folder path of the archive's root ("...//").
		String full;
		path.getFullPath (full);
		std::string f = utf8Of (full);
		size_t b = f.find ("//");
		if (b == std::string::npos || b == 0)
			return false;
		size_t c = f.find ("//", b + 2);
		if (c == b + 2)
			c = f.find ("//", b + 4);
		size_t d = f.rfind ("//");
		if (d == std::string::npos || d <= b)
			return false;
		out = c == d ? f.substr (b + 2, d - b - 2) : f.substr (0, d);
		return !out.empty ();
	}
	std::string f = normalizedFolder (path);
	size_t at = f.find ("://");
	if (at == std::string::npos || at < 1 || at > 12 || f.substr (0, at).find ('/') != std::string::npos)
		return false;
	size_t begin = at + 3, end = f.find ('/', begin);
	out = f.substr (begin, end == std::string::npos ? std::string::npos : end - begin);
	if (out.empty ())
		return false;
	out = upper (out);
	return true;
}

bool rootOf (const FPath& path, std::string& out)
{
	std::string scheme, name;
	if (!schemeOf (path, scheme) || !archiveNameOf (path, name))
		return false;
	out = scheme == "file" ? std::string ("file://") : scheme + "://" + name;
	return true;
}

} // namespace

//------------------------------------------------------------------------
// ArchiveEntry
//------------------------------------------------------------------------

ArchiveEntry::ArchiveEntry (const std::string& scheme, const std::string& name, FFileSystem* system)
: scheme (scheme), key (upper (name)), name (name), system (system)
{
	if (system)
		system->addRef ();
}

// A copy needs a reference of its own, because its destructor releases one too. It also starts
// with the use count of the other entry.
ArchiveEntry::ArchiveEntry (const ArchiveEntry& other)
: CmObject (other), scheme (other.scheme), key (other.key), name (other.name), system (other.system),
  useCount (other.useCount)
{
	if (system)
		system->addRef ();
}

ArchiveEntry::~ArchiveEntry ()
{
	if (system)
		system->release ();
}

//------------------------------------------------------------------------
// FArchiveManager: paths
//------------------------------------------------------------------------

FArchiveManager& FArchiveManager::instance ()
{
	// Made once, thread-safely, and kept for the process.
	static FArchiveManager* manager = new FArchiveManager;
	return *manager;
}

FArchiveManager::~FArchiveManager ()
{
	for (ArchiveEntry* entry : entries)
		entry->release ();
}

bool FArchiveManager::isArchivePath (const ConstString& text)
{
	// Asked before every file test: the schemes are ASCII, so they are
	// compared unit by unit and no text is copied or converted.
	const int32 length = text.length ();
	const bool wide = text.isWide ();
	const char16* units = wide ? text.text16 () : nullptr;
	const char8* bytes = wide ? nullptr : text.text8 ();
	if (length <= 0 || (wide ? !units : !bytes))
		return false;
	for (const char* scheme : kSchemes)
	{
		const int32 size = int32 (std::strlen (scheme));
		bool same = length >= size;
		for (int32 i = 0; same && i < size; i++)
		{
			const uint32 unit = wide ? uint32 (units[i]) : uint32 (uint8 (bytes[i]));
			same = unit == uint32 (uint8 (scheme[i]));
		}
		// The prefix is enough: "vfs:a" counts as an archive path here, although getScheme finds
		// no "://" in it.
		if (same)
			return true;
	}
	return false;
}

bool FArchiveManager::isArchivePath (const FPath& path)
{
	String text;
	path.getFullPath (text);
	return isArchivePath (text);
}

bool FArchiveManager::getScheme (const FPath& path, String& out)
{
	std::string scheme;
	if (!schemeOf (path, scheme))
		return false;
	out = textOfUtf8 (scheme);
	return true;
}

bool FArchiveManager::getArchiveName (const FPath& path, String& out)
{
	std::string name;
	if (!archiveNameOf (path, name))
		return false;
	out = textOfUtf8 (name);
	return true;
}

bool FArchiveManager::getArchiveRoot (const FPath& path, String& out)
{
	std::string root;
	if (!rootOf (path, root))
		return false;
	out = textOfUtf8 (root);
	return true;
}

FPath* FArchiveManager::getInnerPath (const FPath& path)
{
	std::string scheme, root;
	if (!schemeOf (path, scheme) || !rootOf (path, root))
		return nullptr;
	std::string text = normalizedText (path);
	// A vfs path is passed on whole, with scheme and mount name; the other schemes lose their root
	// below.
	if (scheme == "vfs")
		return new FPath (textOfUtf8 (text), path.getKind ());
	// Compared without regard to case. Lower-casing keeps the byte count, so root.size () also
	// cuts the original text at the right place.
	if (text.size () < root.size () || lower (text.substr (0, root.size ())) != lower (root))
		return nullptr;
	// The root alone stands for the top folder, so its inner path becomes "/" instead of an empty
	// text.
	if (text.size () == root.size ())
		text += "/";
	return new FPath (textOfUtf8 (text.substr (root.size ())), path.getKind ());
}

bool FArchiveManager::isPathAllowed (const FPath& path)
{
	String text;
	path.getFullPath (text);
	if (!text.startsWith (ConstString ("vfs:")))
		return true;
	String extension;
	if (!path.getExtension (extension))
		return true;
	extension.toWideString ();
	return !(extension == String (u"aaf") || extension == String (u"mxf"));
}

bool FArchiveManager::isArchiveRoot (const FPath& path)
{
	std::string text = normalizedText (path);
	size_t at = text.find ("://");
	if (at == std::string::npos)
		return false;
	std::string rest = text.substr (at + 3);
	size_t slash = rest.find ('/');
	return !rest.empty () && (slash == std::string::npos || (slash > 0 && slash == rest.size () - 1));
}

//------------------------------------------------------------------------
// FArchiveManager: entries
//------------------------------------------------------------------------

ArchiveEntry* FArchiveManager::find (const std::string& name) const
{
	// Both sides are upper-cased, so "library" finds the key "LIBRARY". The caller must hold the
	// lock for as long as it uses the entry.
	for (const std::string& key : {name, upper (name), lower (name)})
		for (ArchiveEntry* entry : entries)
			if (upper (entry->key) == upper (key))
				return entry;
	return nullptr;
}

int32 FArchiveManager::countArchives () const
{
	FGuard guard (lock);
	return (int32)entries.size ();
}

// Takes over the caller's reference, so a new entry goes in without a further addRef.
void FArchiveManager::add (ArchiveEntry* entry)
{
	entries.push_back (entry);
}

// Erasing shifts the vector and the release may destroy the entry, so a caller looping over
// entries has to leave the loop at once and not touch the entry again.
void FArchiveManager::remove (ArchiveEntry* entry)
{
	entries.erase (std::remove (entries.begin (), entries.end (), entry), entries.end ());
	entry->release ();
}

// The component, its instance, the plug-in's file system and the stream are all released before
// this returns, so the adapter must hold its own references to keep working. The caller owns the
// result.
FFileSystem* FArchiveManager::createFileSystem (const FNPath& archivePath)
{
	// Typed by its name: the component decides about the content.
	FNPath typed (archivePath);
	typed.updateFileTypeFromName (false);
	const FFileType& type = typed.getStoredFileType ();
	if (!type.isSet ())
		return nullptr;
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return nullptr;
	int32 count = registry->countInCategory ("VirtualFileSystem");
	for (int32 i = 0; i < count; i++)
	{
		FComponentDescription* description = registry->getDescriptionAt ("VirtualFileSystem", i);
		if (!description)
			continue;
		FUnknown* instance = registry->newInstanceById (description->getClassId (), false);
		if (!instance)
			continue;
		IVirtualFileSystem* component = nullptr;
		instance->queryInterface (IVirtualFileSystem::iid.toTUID (), (void**)&component);
		FileTypeInfo info {};
		FFileType offered;
		if (component && component->getFileType (&info) == kResultOk)
			offered.fromFileTypeInfo (info);
		if (!component || !offered.matches (type))
		{
			if (component)
				component->release ();
			instance->release ();
			continue;
		}
		// This component is the one, whatever happens next.
		FFileSystem* result = nullptr;
		if (component->initialize (&InterfaceContainer::instance ()) == kResultOk)
		{
			bool writable = component->hasCapability ("CanWrite") == kResultOk;
			FNFileSystem& native = FNFileSystem::instance ();
			FStream* stream = writable ? native.openStream (archivePath, kStreamRead | kStreamWrite | kStreamPlainRead |
			                                                                  kStreamReadWrite, nullptr)
			                           : nullptr;
			// A file that cannot be opened for writing is still mounted for reading, and writable
			// is cleared so that the adapter is told.
			if (!stream)
			{
				writable = false;
				stream = native.openStream (archivePath, kStreamRead | kStreamPlainRead, nullptr);
			}
			if (stream)
			{
				if (IPluginFileSystem* system = component->openFileSystem (static_cast<IBStream*> (stream)))
				{
					result = new FFileSystemAdapter (system, instance, static_cast<IBStream*> (stream), writable);
					system->release ();
				}
				stream->release ();
			}
		}
		component->release ();
		instance->release ();
		return result;
	}
	return nullptr;
}

FFileSystem* FArchiveManager::findFileSystem (const FPath& path)
{
	std::string name, scheme;
	if (!archiveNameOf (path, name))
		return nullptr;
	// Held from the lookup until the entry is added; otherwise a second thread could miss the
	// entry and mount the same archive again.
	FGuard guard (lock);
	if (ArchiveEntry* entry = find (name))
		return entry->system;
	// A vfs name is a mount name and not a file on disk, so it is found just when mount was called
	// for it before.
	if (!schemeOf (path, scheme) || scheme == "vfs")
		return nullptr;
	// Streams keep a reference to their path: a path of its own.
	IPtr<FNPath> archiveFile = IPtr<FNPath>::adopt (new FNPath);
	archiveFile->setNativePath (name.c_str ());
	archiveFile->setKind (FPath::kFile);
	FFileSystem* system = createFileSystem (*archiveFile);
	// A failed mount leaves no entry, so the next call tries again.
	if (!system)
		return nullptr;
	auto* entry = new ArchiveEntry (scheme, name, system);
	// The entry took its own reference, so dropping the first one leaves the entry as the owner.
	system->release ();
	add (entry);
	return entry->system;
}

FFileIterator* FArchiveManager::newIterator (const FPath& folder)
{
	std::string name, scheme;
	if (!archiveNameOf (folder, name) || !schemeOf (folder, scheme))
		return nullptr;
	FGuard guard (lock);
	ArchiveEntry* entry = find (name);
	// Nothing is mounted here: without an earlier findFileSystem or mount call there is no entry
	// and so no iterator.
	if (!entry)
		return nullptr;
	IPtr<FPath> inner = IPtr<FPath>::adopt (getInnerPath (folder));
	if (!inner)
		return nullptr;
	if (scheme == "vfs")
		return entry->system->newIterator (*inner, 1);
	return new FFileIteratorUrlWrapper (inner.get (), entry->scheme + "://" + entry->name, entry->system);
}

bool FArchiveManager::isInsideArchive (const FPath& path)
{
	FFileSystem* system = findFileSystem (path);
	return system && system->isInsideArchive (path);
}

void FArchiveManager::collectRoots (CmContainer& list)
{
	for (ArchiveEntry* entry : entries)
	{
		std::string text;
		if (entry->scheme != "vfs")
			text = entry->scheme + "://" + entry->name;
		else if (entry->key.rfind ("vfs", 0) == 0)
			text = entry->key;
		else
			continue;
		auto* root = new FNPath (FPath::kFolder);
		root->FPath::setPath (textOfUtf8 (text), FPath::kFolder);
		// A list that accepts the path takes over the reference; a refused path is released here.
		if (!list.add (root))
			root->release ();
	}
}

void FArchiveManager::ejectUnused ()
{
	// Removing an entry invalidates the running loop over entries, so the search starts afresh
	// after an ejection and ends with a pass that ejects nothing. Two unused archives take three
	// passes.
	for (bool ejected = true; ejected;)
	{
		ejected = false;
		for (ArchiveEntry* entry : entries)
		{
			auto* removable = FCast<FRemovableFileSystem> (entry->system);
			// File systems that are not removable, entries mounted more than once and archives
			// with open streams stay.
			if (!removable || entry->useCount > 1 || removable->countOpenStreams () != 0)
				continue;
			removable->eject ();
			FGuard guard (lock);
			remove (entry);
			ejected = true;
			break;
		}
	}
}

bool FArchiveManager::mount (FFileSystem* system, const ConstString& scheme, const ConstString& name)
{
	std::string schemeText = utf8Of (scheme), nameText = utf8Of (name);
	if (!system || schemeText.empty () || nameText.empty ())
		return false;
	FGuard guard (lock);
	// A name already mounted gets one more use and the result is false. The given system is not
	// stored, even if it differs from the mounted one, and the scheme is not compared.
	if (ArchiveEntry* existing = find (nameText))
	{
		existing->useCount++;
		return false;
	}
	add (new ArchiveEntry (schemeText, nameText, system));
	return true;
}

bool FArchiveManager::mountById (FFileSystem* system, const ConstString& scheme, const FUID& classId)
{
	if (!classId.isValid ())
		return false;
	char text[FUID::kStringSize];
	classId.toString (text);
	return mount (system, scheme, ConstString (text));
}

bool FArchiveManager::unmount (const ConstString& scheme, const FUID& classId, bool force)
{
	char text[FUID::kStringSize];
	classId.toString (text);
	std::string schemeText = utf8Of (scheme);
	FGuard guard (lock);
	for (ArchiveEntry* entry : entries)
		if (entry->key == upper (text) && entry->scheme == schemeText)
		{
			// Uses are counted down one call at a time: after one mount and two repeats useCount
			// is 3, so two calls return false and the third removes the entry. With force the
			// count does not matter.
			if (force || entry->useCount <= 1)
			{
				remove (entry);
				return true;
			}
			entry->useCount--;
			return false;
		}
	return false;
}

bool FArchiveManager::unmountComponent (const ConstString& scheme, FUnknown* component, bool force)
{
	// The interface is asked for just to prove that the component is a virtual file system, so its
	// reference is dropped at once.
	IVirtualFileSystem* face = nullptr;
	if (!component || component->queryInterface (IVirtualFileSystem::iid.toTUID (), (void**)&face) != kResultOk)
		return false;
	face->release ();
	FObject* object = nullptr;
	FUID id;
	if (component->queryInterface (FObject::iid.toTUID (), (void**)&object) == kResultOk && object)
	{
		if (FComponentRegistry* registry = FComponentRegistry::instance ())
			if (FComponentDescription* description = registry->findForObject (object, "VirtualFileSystem"))
				id = description->getClassId ();
		object->release ();
	}
	return id.isValid () && unmount (scheme, id, force);
}

bool FArchiveManager::unmountFileSystem (FFileSystem* system)
{
	// Matches by address and ignores the use count, so one call removes an entry that was mounted
	// several times.
	FGuard guard (lock);
	for (ArchiveEntry* entry : entries)
		if (entry->system == system)
		{
			remove (entry);
			return true;
		}
	return false;
}

FNPath* FArchiveManager::getMountPath (const ConstString& name)
{
	FGuard guard (lock);
	ArchiveEntry* entry = find (utf8Of (name));
	if (!entry)
		return nullptr;
	auto* path = new FNPath (FPath::kFolder);
	path->FPath::setPath (textOfUtf8 (entry->scheme + "://" + entry->key), FPath::kFolder);
	return path;
}

bool FArchiveManager::isMounted (const FPath& path)
{
	std::string name;
	FGuard guard (lock);
	return archiveNameOf (path, name) && find (name) != nullptr;
}

bool FArchiveManager::isMounted (const ConstString& text)
{
	std::string t = utf8Of (text);
	size_t at = t.find ("://");
	if (at == std::string::npos)
		return false;
	size_t begin = at + 3, end = t.find ('/', begin);
	std::string name = t.substr (begin, end == std::string::npos ? std::string::npos : end - begin);
	FGuard guard (lock);
	return !name.empty () && find (name) != nullptr;
}
