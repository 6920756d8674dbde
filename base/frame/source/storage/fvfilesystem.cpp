/*
 * Presents a mounted folder or container as a file system with its own "/" root. An operation on a
 * path goes through toInner, which checks the path and turns it into a new inner path, and then to
 * the inner file system; toOuter goes the other way for iterator results. The root member decides
 * the translation: it is set only for native folder mounts, and without it paths pass through as
 * clones. Container mounts depend on the handler list, so handlers must be registered before the
 * mount is constructed.
 */
#include "storage/fvfilesystem.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "storage/ffilearchive.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"

#include <vector>

DEFINE_FCLASS (FVfsHandler, &CmObject::metaClass, 0);
DEFINE_FCLASS (FVFileSystem, &FFileSystem::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FVFileIterator, &FFileIterator::metaClass, 0);

namespace {

// The handlers, in registration order; filled at start-up, never emptied.
std::vector<IPtr<FVfsHandler>>& handlers ()
{
	// Built on the first call, so registration from another file's static initializer works in
	// whatever order those initializers run.
	static std::vector<IPtr<FVfsHandler>> list;
	return list;
}

// The components of a virtual path between "/" separators (empty ones
// dropped); false when one would leave the mount ("." or "..") or holds a NUL.
bool vfsComponentsOf (const FPath& path, std::vector<String>& out)
{
	String text = path.fullPath ();
	text.toWideString ();
	int32 start = 0, n = text.length ();
	// The loop includes i == n so that the end of the text closes the last component:
	// "/skins/a.png" gives "skins" and "a.png". In "a//b" the second slash finds i == start and
	// adds nothing.
	for (int32 i = 0; i <= n; i++)
	{
		if (i < n && text.charAt16 (i) != u'/')
		{
			if (text.charAt16 (i) == 0)
				return false;
			continue;
		}
		if (i > start)
		{
			String part;
			text.extract (start, i - start, part);
			part.toWideString ();
			// Components found before the refusal stay in out, so a caller must not use the list
			// after false.
			if (part == String (u".") || part == String (u".."))
				return false;
			out.push_back (part);
		}
		start = i + 1;
	}
	return true;
}

} // namespace

//------------------------------------------------------------------------
// FVfsHandler
//------------------------------------------------------------------------

void FVfsHandler::registerHandler (const FFileType* type, Factory factory)
{
	// Adopting takes over the reference from new, which leaves the list as the handler's only
	// owner.
	handlers ().push_back (IPtr<FVfsHandler>::adopt (new FVfsHandler (type, factory)));
}

FVfsHandler* FVfsHandler::findHandler (const FFileType& type)
{
	// Registration order decides between overlapping types, and a handler without a type is passed
	// over. The returned pointer is borrowed from the list.
	for (const IPtr<FVfsHandler>& handler : handlers ())
		if (handler->type && handler->type->matches (type))
			return handler.get ();
	return nullptr;
}

int32 FVfsHandler::countHandlers ()
{
	return (int32)handlers ().size ();
}

//------------------------------------------------------------------------
// FVFileSystem
//------------------------------------------------------------------------

FVFileSystem::FVFileSystem (FFileSystem* inner, bool readOnly)
: inner (inner), borrowed (inner == &FNFileSystem::instance ()), access (readOnly ? kReadable : kReadable | kWritable)
{
}

FVFileSystem::FVFileSystem (const FPath& path, bool readOnly) : access (readOnly ? kReadable : kReadable | kWritable)
{
	mountPath = static_cast<FPath*> (path.clone ());
	const FNPath* native = FCast<FNPath> (&path);
	// With inner left null, the operations return their fallbacks and isMounted reports false.
	if (!native)
		return;
	if (native->getKind () == FPath::kFolder || native->getKind () == FPath::kPackage)
	{
		// The native file system is a shared instance, so borrowed keeps the copy constructor and
		// destructor from touching its reference count.
		inner = &FNFileSystem::instance ();
		borrowed = true;
		root = new FNPath (*native);
		return;
	}
	FNPath typed (*native);
	// Only the first matching handler is asked; if it has no factory or the factory returns null,
	// nothing is mounted and no later handler is tried.
	if (FVfsHandler* handler = FVfsHandler::findHandler (typed.getFileType ()))
		if (handler->getFactory ())
			inner = handler->getFactory () (*native);
}

FVFileSystem::FVFileSystem (const FVFileSystem& other)
: FFileSystem (other), mountPath (other.mountPath), inner (other.inner), borrowed (other.borrowed), root (other.root),
  access (other.access)
{
	if (mountPath)
		mountPath->addRef ();
	// This condition must stay the same as the destructor's, or copies would unbalance the count
	// of inner.
	if (inner && !borrowed)
		inner->addRef ();
	if (root)
		root->addRef ();
}

FVFileSystem::~FVFileSystem ()
{
	if (mountPath)
		mountPath->release ();
	if (inner && !borrowed)
		inner->release ();
	if (root)
		root->release ();
}

void FVFileSystem::setWritable (bool state)
{
	// Only the write bit changes: switching it off turns 3 into 1, and switching it on again gives
	// 3.
	access = state ? (access | kWritable) : (access & ~kWritable);
}

FPath* FVFileSystem::toInner (const FPath& path) const
{
	std::vector<String> parts;
	if (!vfsComponentsOf (path, parts))
		return nullptr;
	// Without a root the inner file system takes the virtual path as it is, but only after the
	// component check above has passed.
	if (!root)
		return static_cast<FPath*> (path.clone ());
	if (path.isRoot () || parts.empty ())
	{
		// The caller releases the result in every case, so the shared root needs an extra
		// reference here.
		root->addRef ();
		return root;
	}
	FNPath* result = new FNPath (*root);
	// The root may be a package; the copy is made a plain folder before descending. For the file
	// "/dark/a.png" the loop then enters "dark" as a folder and "a.png" as a file.
	result->setKind (FPath::kFolder);
	for (size_t i = 0; i < parts.size (); i++)
	{
		bool last = i + 1 == parts.size ();
		result->descend (parts[i], last && path.isFile () ? FPath::kFile : FPath::kFolder);
	}
	return result;
}

FPath* FVFileSystem::toOuter (const FPath& path) const
{
	if (!root)
		return static_cast<FPath*> (path.clone ());
	String rootText = root->fullPath ();
	rootText.toWideString ();
	String folder (path.getFolder ());
	folder.toWideString ();
	// With the root text "/packs/skins", the folder "/packs/skins/dark" becomes "/dark". If
	// nothing is left after the cut, the insertion below makes it "/".
	int32 at = rootText.isEmpty () ? -1 : folder.find (0, rootText);
	if (at >= 0)
		folder.remove (at, rootText.length ());
	if (folder.isEmpty () || folder.charAt16 (0) != u'/')
		folder.insertAt (0, u"/");
	return new FPath (path.getName (), folder, path.isFolder () ? FPath::kFolder : FPath::kFile);
}

// Runs an operation on the translated path; fallback when there is nothing
// mounted, the path leaves the mount, or (writing) the mount is read-only.
#define VFS_FORWARD(pathArg, writing, fallback, call)                                                                  \
	if (!inner || ((writing) && !writable ()))                                                                         \
		return fallback;                                                                                               \
	IPtr<FPath> translated = IPtr<FPath>::adopt (toInner (pathArg));                                                   \
	if (!translated)                                                                                                   \
		return fallback;                                                                                               \
	return call

FStream* FVFileSystem::createStream (const FPath& path, int32 flags, int32* error)
{
	// The macro contains the return statements, so nothing placed after it would run. The
	// translated path lives until the inner call has returned.
	VFS_FORWARD (path, true, nullptr, inner->createStream (*translated, flags, error));
}

FStream* FVFileSystem::openStream (const FPath& path, int32 flags, int32* error)
{
	// A write through openStream changes the mounted element too.
	bool writing = (flags & (kStreamWrite | kStreamReadWrite)) != 0;
	VFS_FORWARD (path, writing, nullptr, inner->openStream (*translated, flags, error));
}

bool FVFileSystem::closeStream (FStream* stream)
{
	if (!inner)
	{
		// The caller hands over its stream to be closed, so its reference is given back even with
		// nothing mounted.
		if (stream)
			stream->release ();
		return false;
	}
	return inner->closeStream (stream);
}

bool FVFileSystem::deleteFile (const FPath& path)
{
	VFS_FORWARD (path, true, false, inner->deleteFile (*translated));
}

bool FVFileSystem::fileExists (const FPath& path)
{
	VFS_FORWARD (path, false, false, inner->fileExists (*translated));
}

bool FVFileSystem::renameElement (FPath& path, const char16* newName)
{
	// The new name does not pass through toInner, so it needs its own check before it reaches the
	// inner file system.
	if (!newName || !FFileArchive::isSafeEntryName (ConstString (newName)))
		return false;
	if (!inner || !writable ())
		return false;
	IPtr<FPath> translated = IPtr<FPath>::adopt (toInner (path));
	if (!translated || !inner->renameElement (*translated, newName))
		return false;
	// The caller's path changes only after the inner rename succeeded; the inner call updated at
	// most the temporary translated path.
	path.setName (ConstString (newName));
	return true;
}

bool FVFileSystem::moveElement (FPath& path, const FPath& destination, bool updatePath)
{
	if (!inner || !writable ())
		return false;
	IPtr<FPath> from = IPtr<FPath>::adopt (toInner (path));
	IPtr<FPath> to = IPtr<FPath>::adopt (toInner (destination));
	// The inner call is told not to update its source path, which is a temporary; the caller's
	// virtual path is set below instead.
	if (!from || !to || !inner->moveElement (*from, *to, false))
		return false;
	if (updatePath)
		path = destination;
	return true;
}

FPath* FVFileSystem::copyElement (const FPath& path, const FPath& destination, UProgressHook* progress, int32* error)
{
	if (!inner || !writable ())
		return nullptr;
	IPtr<FPath> from = IPtr<FPath>::adopt (toInner (path));
	IPtr<FPath> to = IPtr<FPath>::adopt (toInner (destination));
	if (!from || !to)
		return nullptr;
	FPath* copied = inner->copyElement (*from, *to, progress, error);
	if (!copied)
		return nullptr;
	// The inner result names the copy in the mounted file system's terms, so it is dropped and the
	// caller gets a clone of the virtual destination.
	copied->release ();
	return static_cast<FPath*> (destination.clone ());
}

bool FVFileSystem::createFolder (FPath& path)
{
	VFS_FORWARD (path, true, false, inner->createFolder (*translated));
}

bool FVFileSystem::setCurrentFolder (const FPath& path)
{
	VFS_FORWARD (path, false, false, inner->setCurrentFolder (*translated));
}

bool FVFileSystem::getVolumeName (const FPath& path, String& out)
{
	// Clears the caller's string when nothing is mounted, since the forwarding below returns
	// before any inner call could fill it.
	if (!inner)
		out.assign (u"");
	VFS_FORWARD (path, false, false, inner->getVolumeName (*translated, out));
}

bool FVFileSystem::deleteFolder (const FPath& path, bool recursive)
{
	VFS_FORWARD (path, true, false, inner->deleteFolder (*translated, recursive));
}

bool FVFileSystem::getDates (const FPath& path, CmTime& modified, CmTime& created)
{
	VFS_FORWARD (path, false, false, inner->getDates (*translated, modified, created));
}

int64 FVFileSystem::getFileSize (const FPath& path)
{
	// A refused path also gives 0, so the result alone does not tell it from an empty file.
	VFS_FORWARD (path, false, 0, inner->getFileSize (*translated));
}

int64 FVFileSystem::getStreamSize (FStream* stream)
{
	return inner ? inner->getStreamSize (stream) : 0;
}

bool FVFileSystem::makeLegalName (String& name, char16 replacement, bool trim)
{
	return inner ? inner->makeLegalName (name, replacement, trim) : false;
}

FFileIterator* FVFileSystem::newIterator (const FPath& folder, int32 mode)
{
	// fileExists translates the path as well, so a folder outside the mount is already turned away
	// here.
	if (!inner || !fileExists (folder))
		return nullptr;
	IPtr<FPath> translated = IPtr<FPath>::adopt (toInner (folder));
	if (!translated)
		return nullptr;
	FFileIterator* iterator = inner->newIterator (*translated, mode);
	if (!iterator)
		return nullptr;
	// The iterator takes over the inner iterator's reference but keeps a plain pointer to this
	// file system, which must therefore outlive it.
	return new FVFileIterator (this, iterator, translated.get ());
}

#undef VFS_FORWARD

//------------------------------------------------------------------------
// FVFileIterator
//------------------------------------------------------------------------

FVFileIterator::FVFileIterator (const FVFileSystem* system, FFileIterator* inner, FPath* innerFolder)
: FFileIterator (innerFolder), system (system), inner (inner)
{
}

FVFileIterator::~FVFileIterator ()
{
	if (entry)
		entry->release ();
	if (inner)
		inner->release ();
}

FPath* FVFileIterator::next ()
{
	// The iterator owns the entry it hands out: a path from next or current is valid only until
	// the following next call, unless the caller adds a reference.
	if (entry)
	{
		entry->release ();
		entry = nullptr;
	}
	// At the end of the folder entry stays null, so current returns null as well.
	FPath* found = inner ? inner->next () : nullptr;
	if (found)
		entry = system->toOuter (*found);
	return entry;
}

void FVFileIterator::reset ()
{
	if (inner)
		inner->reset ();
}
