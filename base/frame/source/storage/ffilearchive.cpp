/*
 * Presents an archive's contents as a tree of nodes and answers file system calls on it: a path is
 * split at its slashes and walked down from the root, and the node found decides where the bytes
 * come from. A node marked local is served from a file on disk, at its source path or in the cache
 * folder; other entries are read through a window onto the archive's stream. Creating an entry, or
 * opening one for writing, puts its content on disk and marks the node local, while deleting one
 * marks the node and keeps it in the tree. Entries can be opened only while the archive has a
 * stream, from the constructor or from open (). close () drops the tree, so node pointers taken
 * before it must not be used afterwards.
 */
#include "storage/ffilearchive.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "objects/cmtime.h"
#include "storage/fbufferedstream.h"
#include "storage/ffilestream.h"
#include "storage/fnfilesystem.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

DEFINE_FCLASS (FFileArchiveNode, &CmILink::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FFileArchiveIterator, nullptr, 0);
// Several FUnknown faces: the record hands out the FObject.
MetaClass FStreamProxy::metaClass (
    "FStreamProxy", [] () -> FUnknown* { return static_cast<FObject*> (new FStreamProxy); }, nullptr,
    &FStream::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FFileArchiveSubStream, nullptr, 0);
DEFINE_ABSTRACT_FCLASS (FFileArchive, nullptr, 0);

namespace {

// Longest path, in characters, that getLocalPath builds from the cache folder and an entry: 1024
// passes, 1025 is refused.
constexpr int32 kMaxLocalPath = 1024;
// Counts folder components only: createNode accepts a file below 256 folders and refuses one below
// 257.
constexpr size_t kMaxDepth = 256;
// One setting shared by all archives in the process, not kept per archive.
bool reportErrors = false;
// Also shared by all archives. While it is null, getTree has nothing to build a tree with and
// returns null.
FFileArchive::TreeFactory treeFactory = nullptr;

// Returns a copy converted to wide text, so that callers can use charAt16 and text16 on it
// whatever width getName delivered.
String nameOf (const FFileArchiveNode* node)
{
	String name;
	node->getName (name);
	name.toWideString ();
	return name;
}

// The path components of a full path text inside the archive.
std::vector<String> componentsOf (const ConstString& text)
{
	// Works on a copy, because toWideString converts in place and the caller's text is const.
	String whole (text);
	whole.toWideString ();
	std::vector<String> parts;
	int32 start = 0;
	for (;;)
	{
		int32 slash = whole.findChar (start, u'/');
		int32 end = slash < 0 ? whole.length () : slash;
		// Empty components are dropped: "/a//b/" gives a and b, while "" and "/" give no parts at
		// all, which findNode takes as the root.
		if (end > start)
		{
			String part;
			whole.extract (start, end - start, part);
			parts.push_back (part);
		}
		if (slash < 0)
			break;
		start = slash + 1;
	}
	return parts;
}

// The cache folders live in a folder of their own per user, private to them.
// A folder of that name that is not ours (another user's, a link) is refused.
bool makePrivateFolder (const FNPath& folder)
{
	char8 native[FNPath::kNativePathSize];
	if (!folder.getNativePath (native))
		return false;
	// An existing folder is no failure, since it normally stays from an earlier run; the checks
	// below decide whether it may be used.
	if (::mkdir (native, 0700) != 0 && errno != EEXIST)
		return false;
	struct stat status;
	// lstat looks at the link itself, where stat would follow it and report the folder it points
	// to.
	if (::lstat (native, &status) != 0 || !S_ISDIR (status.st_mode) || status.st_uid != ::getuid ())
		return false;
	// The mode given to mkdir is filtered by the umask and has no effect on a folder that already
	// existed, so the exact mode is enforced here.
	if ((status.st_mode & 0777) != 0700 && ::chmod (native, 0700) != 0)
		return false;
	return true;
}

} // namespace

//------------------------------------------------------------------------
// FFileArchiveNode
//------------------------------------------------------------------------

FFileArchiveNode::~FFileArchiveNode ()
{
	children.removeAll ();
	if (source)
		source->release ();
}

// The base node has no name and yields empty text, which is what nameOf then returns for it.
void FFileArchiveNode::getName (String& out) const
{
	out.assign (emptyWideText);
}

// Orders folders before files and then by name, so a folder "z" comes before a file "a". The
// result is reduced to -1, 0 or 1; objects that are not nodes are left to the base class.
int32 FFileArchiveNode::compare (const CmObject* other) const
{
	const FFileArchiveNode* node = FCast<FFileArchiveNode> (other);
	if (!node)
		return CmObject::compare (other);
	if (isFolder () != node->isFolder ())
		return isFolder () ? -1 : 1;
	int32 order = nameOf (this).compare (nameOf (node), -1, 1);
	return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Uses the same name comparison as compare, so two nodes are equal exactly when compare gives 0. A
// file and a folder of the same name differ.
bool FFileArchiveNode::isEqual (const CmObject* other) const
{
	const FFileArchiveNode* node = FCast<FFileArchiveNode> (other);
	return node && isFolder () == node->isFolder () && nameOf (this).compare (nameOf (node), -1, 1) == 0;
}

// Does not look for a child of the same name. findChild returns the first match, so a caller that
// wants names to be unique must search first, as createNode does.
void FFileArchiveNode::addChild (FFileArchiveNode* child)
{
	if (!child)
		return;
	child->parent = this;
	children.append (child);
}

// Accepts direct children only; a node from deeper in the tree has another parent and is refused.
bool FFileArchiveNode::removeChild (FFileArchiveNode* child)
{
	if (!child || child->parent != this)
		return false;
	// Unlinked without releasing: the caller gets the list's reference.
	int16 mode = children.ownership;
	children.ownership = CmContainer::kBorrows;
	bool removed = children.removeLink (child);
	// Restored whether or not the unlinking worked, so that the list treats its remaining children
	// as before.
	children.ownership = mode;
	if (removed)
		child->parent = nullptr;
	return removed;
}

// Null clears the source. The new path gets its reference before the old one is released, because
// both may be the same object and releasing first could destroy it.
void FFileArchiveNode::setSource (FPath* path)
{
	if (path)
		path->addRef ();
	if (source)
		source->release ();
	source = path;
}

// Nodes marked as removed are found too, so callers that care have to ask isRemoved.
FFileArchiveNode* FFileArchiveNode::findChild (const ConstString& name) const
{
	for (FFileArchiveNode* child = getFirstChild (); child; child = child->getNextSibling ())
		if (nameOf (child).compare (name, -1, 1) == 0)
			return child;
	return nullptr;
}

//------------------------------------------------------------------------
// FFileArchiveIterator
//------------------------------------------------------------------------

FFileArchiveIterator::FFileArchiveIterator (FFileArchive* archive, FFileArchiveNode* folderNode)
: archive (archive), folderNode (folderNode), position (folderNode ? folderNode->getFirstChild () : nullptr),
  entry (new FPath)
{
}

// The copy gets an entry path of its own; with a shared one, advancing either iterator would
// overwrite the path the other had handed out.
FFileArchiveIterator::FFileArchiveIterator (const FFileArchiveIterator& other)
: FFileIterator (other), archive (other.archive), folderNode (other.folderNode), position (other.position),
  entry (new FPath (*other.entry))
{
}

FFileArchiveIterator::~FFileArchiveIterator ()
{
	entry->release ();
}

// Writes into the iterator's single path object and returns that. The iterator keeps ownership,
// and the next call to current or next overwrites the content, so a caller that wants to keep a
// path must copy it.
FPath* FFileArchiveIterator::fill (FFileArchiveNode* node)
{
	if (!node)
		return nullptr;
	archive->nodeToPath (node, *entry);
	return entry;
}

FPath* FFileArchiveIterator::current ()
{
	return fill (position);
}

// Returns the node at the position and then steps on. With children a and b the calls give a, b,
// null, and after the first call current () already names b.
FPath* FFileArchiveIterator::next ()
{
	FFileArchiveNode* node = position;
	if (position)
		position = position->getNextSibling ();
	return fill (node);
}

void FFileArchiveIterator::reset ()
{
	position = folderNode ? folderNode->getFirstChild () : nullptr;
}

//------------------------------------------------------------------------
// FStreamProxy
//------------------------------------------------------------------------

FStreamProxy::FStreamProxy (FStream* inner, int64 begin, int64 size)
: inner (inner), begin (begin), position (begin), size (size)
{
	// Taken over so that values read through the window are interpreted in the same byte order as
	// in the inner stream.
	if (inner)
		byteOrder = inner->byteOrder;
}

// Both proxies use the same inner stream but keep separate positions. They can be read in turn,
// since placeTransfer seeks the inner stream before each transfer.
FStreamProxy::FStreamProxy (const FStreamProxy& other)
: FStream (other), ISizeableStream (), flag (other.flag), inner (other.inner), begin (other.begin),
  position (other.position), size (other.size)
{
}

// The object has several interface bases, each possibly at a different address within it, so the
// cast must name the interface that was asked for. Other ids go to FObject.
tresult FStreamProxy::queryInterface (const TUID _iid, void** obj)
{
	if (ISizeableStream::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<ISizeableStream*> (this);
		return kResultOk;
	}
	if (IBStream::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IBStream*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

// A size of zero or less means that the window reaches to the end of the inner stream. That end is
// looked up on every call, so the window follows a stream that grows. With begin 100 and an end at
// 250 the result is 150; a begin behind the end gives 0. A positive size is returned as it is,
// without comparing it to the stream.
int64 FStreamProxy::windowSize () const
{
	if (size > 0)
		return size;
	if (!inner)
		return 0;
	int64 here = inner->tell ();
	int64 end = inner->seek (0, IBStream::kSeekEnd);
	// The inner stream may be in use elsewhere, so measuring must leave its position as it was.
	inner->seek (here, IBStream::kSeekSet);
	return std::max<int64> (end - begin, 0);
}

// Cuts count to what is left of the window and moves the inner stream there. position is an offset
// in the inner stream, not in the window: with begin 100, size 50 and position 130, a request for
// 40 bytes becomes 20.
int64 FStreamProxy::placeTransfer (int64 count)
{
	// No stream, a negative count or an inner stream that cannot be placed is
	// an error (-1), never the end of the window (0).
	if (!inner || count < 0)
		return -1;
	count = std::min (count, begin + windowSize () - position);
	if (count <= 0)
		return 0;
	// Needed before every transfer, because other proxies on the same inner stream may have moved
	// it since the last one.
	if (inner->seek (position, IBStream::kSeekSet) != position)
		return -1;
	return count;
}

// The position advances by the bytes really read, so a short read can be continued. A 0 or -1 from
// placeTransfer is passed on without touching the inner stream.
int64 FStreamProxy::readRaw (void* buffer, int64 count)
{
	count = placeTransfer (count);
	int64 got = count > 0 ? inner->readRaw (buffer, count) : count;
	if (got > 0)
		position += got;
	return got;
}

// The count is cut at the end of the window, so writing can replace bytes inside it but cannot
// make it longer.
int64 FStreamProxy::writeRaw (const void* buffer, int64 count)
{
	count = placeTransfer (count);
	int64 written = count > 0 ? inner->writeRaw (buffer, count) : count;
	if (written > 0)
		position += written;
	return written;
}

// Offsets and result are relative to the window, and the inner stream is not moved until the next
// transfer. With begin 100 and size 50, seeking -10 from the end returns 40 and sets position to
// 150 - 10 = 140; seeking to 80 from the start stops at 50. An unknown mode keeps the current
// place.
int64 FStreamProxy::seek (int64 offset, int32 mode)
{
	if (!inner)
		return -1;
	int64 window = windowSize ();
	int64 target = position - begin;
	switch (mode)
	{
	case IBStream::kSeekSet: target = offset; break;
	case IBStream::kSeekCur: target += offset; break;
	case IBStream::kSeekEnd: target = window + offset; break;
	default: break;
	}
	target = std::clamp<int64> (target, 0, window);
	position = begin + target;
	return target;
}

tresult FStreamProxy::getStreamSize (int64* out)
{
	if (!out)
		return kInvalidArgument;
	if (!inner)
		return kOutOfMemory;
	*out = windowSize ();
	return kResultOk;
}

//------------------------------------------------------------------------
// FFileArchiveSubStream
//------------------------------------------------------------------------

FFileArchiveSubStream::FFileArchiveSubStream (FFileArchive* archive, FStream* inner, int64 begin, int64 size)
: FStreamProxy (inner, begin, size), archive (archive)
{
	// Counts the open sub streams of the archive; the destructor takes the count back. The counter
	// is atomic, so streams may come and go on different threads.
	if (archive)
		archive->openSubStreams.fetch_add (1);
}

FFileArchiveSubStream::~FFileArchiveSubStream ()
{
	// This file was opened by openNodeStream for this stream alone. It is closed before the count
	// drops, so a stream that is no longer counted has already given up its file.
	if (inner)
		FNFileSystem::instance ().closeStream (inner);
	if (archive)
		archive->openSubStreams.fetch_sub (1);
}

// Gives a plain proxy on the same inner stream. The copy is not counted in openSubStreams, and its
// class does not run the closing done in the destructor above.
FStreamProxy* FFileArchiveSubStream::clone () const
{
	return new FStreamProxy (*this);
}

//------------------------------------------------------------------------
// FFileArchive
//------------------------------------------------------------------------

FFileArchive::FFileArchive (FStream* stream) : stream (stream)
{
	// The caller keeps its own reference. This one is given back in the destructor, not in close
	// ().
	if (stream)
		stream->addRef ();
}

// Keeps a copy of the path and opens nothing yet; that is left to open (). Archives made this way
// read through a buffer by default.
FFileArchive::FFileArchive (const FPath& path) : archivePath (static_cast<FPath*> (path.clone ())), flags (kBuffered)
{
}

FFileArchive::~FFileArchive ()
{
	// Must come first: for an archive with a path it closes the stream and clears the pointer, so
	// the release below concerns only a stream handed in by the caller.
	close ();
	if (archivePath)
		archivePath->release ();
	else if (stream)
		stream->release ();
	if (cacheFolder)
	{
		// Only a folder made by getCacheFolder is deleted. One given through setCacheFolder stays,
		// and a persistent cache must survive for the next session.
		if (cacheFolderMade && !(flags & kPersistentCache))
		{
			FNPath folder (*cacheFolder);
			if (FNFileSystem::instance ().folderExists (folder))
				FNFileSystem::instance ().deleteFolder (folder, true);
		}
		cacheFolder->release ();
	}
}

// Takes over the caller's reference without adding one, and releases the old root. Null empties
// the tree.
void FFileArchive::setRoot (FFileArchiveNode* node)
{
	if (root)
		root->release ();
	root = node;
}

// An archive built on a stream has nothing to open and just reports whether it has one. For an
// archive with a path, opening again closes it first, which also discards the node tree.
bool FFileArchive::open ()
{
	if (!archivePath)
		return stream != nullptr;
	if (stream)
		close ();
	FStream* file = FNFileSystem::instance ().openStream (*archivePath, kStreamRead | kStreamPlainRead, nullptr);
	if (!file)
		return false;
	if (flags & kBuffered)
	{
		stream = new FBufferedStream (file, 4096, false);
		file->release (); // the buffered stream holds it now
	}
	else
		stream = file;
	return true;
}

// A stream handed in by the caller stays usable; only one opened from the path is closed. The node
// tree and the object from getTree go in both cases. Calling it twice does no harm, as the
// pointers are cleared.
bool FFileArchive::close ()
{
	if (archivePath && stream)
	{
		FNFileSystem::instance ().closeStream (stream);
		stream = nullptr;
	}
	setRoot (nullptr);
	if (tree)
	{
		tree->release ();
		tree = nullptr;
	}
	return true;
}

// Accepts a name that can stand as exactly one path component. Empty text, "." and ".." are
// refused, as is a name with a slash, a backslash or a zero character, which would end the path
// early in native calls. "..." and "..a" pass.
bool FFileArchive::isSafeEntryName (const ConstString& name)
{
	String text (name);
	text.toWideString ();
	int32 n = text.length ();
	if (n == 0 || (n == 1 && text.charAt16 (0) == u'.') || (n == 2 && text.charAt16 (0) == u'.' && text.charAt16 (1) == u'.'))
		return false;
	for (int32 i = 0; i < n; i++)
	{
		char16 c = text.charAt16 (i);
		if (c == 0 || c == u'/' || c == u'\\')
			return false;
	}
	return true;
}

// A path without components gives the root. The kind of the path is not compared with the node,
// and removed nodes are returned as well, so callers check isFolder and isRemoved themselves.
FFileArchiveNode* FFileArchive::findNode (const FPath& path) const
{
	if (!root)
		return nullptr;
	std::vector<String> parts = componentsOf (path.fullPath ());
	FFileArchiveNode* node = root;
	for (const String& part : parts)
	{
		FFileArchiveNode* child = node->findChild (part);
		// The exact name is tried first, so trimming matters only where no child has the name as
		// written.
		if (!child)
		{
			String trimmed (part);
			trimmed.trim (0);
			child = node->findChild (trimmed);
		}
		if (!child)
			return nullptr;
		node = child;
	}
	return node;
}

// Finds or makes the node, with the folders leading to it. For "/a/b/c.txt" in an empty archive it
// makes the root, folders a and b, and the file. It returns null if an existing file is in the
// place of a folder or the other way round.
FFileArchiveNode* FFileArchive::createNode (const FPath& path)
{
	if (!root)
	{
		FFileArchiveNode* made = newNode (true);
		if (!made)
			return nullptr;
		setRoot (made);
	}
	std::vector<String> folders = componentsOf (path.isFolder () ? path.fullPath () : String (path.getFolder ()));
	// Directories come from files: a tree deeper than any real one is refused,
	// so walking it never exhausts the stack.
	if (folders.size () > kMaxDepth)
		return nullptr;
	// All names are checked before the walk starts, so a refused name does not leave some of its
	// folders behind in the tree.
	for (const String& part : folders)
		if (!isSafeEntryName (part))
			return nullptr;
	if (!path.isFolder () && !isSafeEntryName (path.getName ()))
		return nullptr;
	FFileArchiveNode* node = root;
	for (const String& part : folders)
	{
		FFileArchiveNode* child = node->findChild (part);
		if (child && !child->isFolder ())
			return nullptr;
		if (!child)
		{
			child = newNode (true);
			if (!child)
				return nullptr;
			child->setName (part);
			node->addChild (child);
		}
		node = child;
	}
	if (path.isFolder ())
		return node;
	FFileArchiveNode* file = node->findChild (path.getName ());
	// An existing file node is returned with its state unchanged, even if it is marked as removed;
	// createStream and setEntrySource clear that mark.
	if (file)
		return file->isFolder () ? nullptr : file;
	file = newNode (false);
	if (!file)
		return nullptr;
	file->setName (path.getName ());
	node->addChild (file);
	return file;
}

// Climbs from the node to the root and then joins the names in reverse: for c.txt in /a/b it
// collects b, a and builds the folder "/a/b/". The root's own name is left out. Both the root and
// null give the folder "/" with an empty name.
void FFileArchive::nodeToPath (const FFileArchiveNode* node, FPath& path) const
{
	String folder (u"/");
	std::vector<String> names;
	if (node)
		for (const FFileArchiveNode* up = node->getParent (); up && up != root; up = up->getParent ())
			names.push_back (nameOf (up));
	for (auto it = names.rbegin (); it != names.rend (); ++it)
	{
		folder.append (*it);
		folder.append (u"/");
	}
	path.setFolder (folder);
	path.setName (node && node != root ? nameOf (node) : String (u""));
	path.setKind (!node || node->isFolder () ? FPath::kFolder : FPath::kFile);
}

// Looking up first also means that a path matching only after trimming uses the existing node
// instead of adding a second one.
FFileArchiveNode* FFileArchive::nodeOf (const FPath& path, bool create)
{
	FFileArchiveNode* node = findNode (path);
	return node || !create ? node : createNode (path);
}

// Makes the folder on first use and keeps it for the life of the archive. The returned path still
// belongs to the archive. On failure nothing is remembered, so a later call tries again.
FNPath* FFileArchive::getCacheFolder ()
{
	if (cacheFolder)
		return cacheFolder;
	FNPath* temporary = FNPath::getWellKnownFolder (2);
	if (!temporary)
		return nullptr;
	String privateName;
	// User 1000 gets "~Cache-1000", so users who share the temporary folder do not meet in one
	// cache.
	privateName.format ("~Cache-%u", (unsigned)::getuid ());
	FNPath base (privateName, *temporary, FPath::kFolder);
	temporary->release ();
	if (!makePrivateFolder (base))
		return nullptr;

	String name;
	if (archivePath)
	{
		name.assign (archivePath->getName ());
		if (flags & kPersistentCache)
		{
			CmString full (archivePath->fullPath ());
			String prefix;
			// The hash of the full path helps to keep apart archives of the same name in different
			// folders, and it is the same in each session. A hash of 0x2A and the name data.pak
			// give "(002A)data.pak".
			prefix.format ("(%04X)", (unsigned)full.hash (0x10000));
			prefix.toWideString ();
			name.insertAt (0, prefix);
		}
	}
	else
		name.assign (u"File Archive");
	name.toWideString ();
	FNFileSystem::instance ().makeLegalName (name, 0, false);
	auto* folder = new FNPath (name, base, FPath::kFolder);
	// A temporary cache needs a name of its own, since the destructor deletes it with everything
	// inside. A persistent one must keep its name to be found again.
	if (!(flags & kPersistentCache))
		folder->makeUnique ();
	if (!FNFileSystem::instance ().createFolder (*folder))
	{
		folder->release ();
		return nullptr;
	}
	cacheFolder = folder;
	cacheFolderMade = true;
	return cacheFolder;
}

// Copies the path and creates nothing on disk. Clearing cacheFolderMade keeps the destructor from
// deleting a folder the archive did not make.
void FFileArchive::setCacheFolder (const FPath& folder)
{
	if (cacheFolder)
		cacheFolder->release ();
	cacheFolder = new FNPath;
	cacheFolder->assign (folder);
	cacheFolder->setKind (FPath::kFolder);
	cacheFolderMade = false;
}

// Tells where the entry's file on disk is or would be, without checking that it exists. A source
// path wins over the cache, and then the cache folder is not even created.
bool FFileArchive::getLocalPath (const FFileArchiveNode* node, FNPath& out)
{
	if (!node)
		return false;
	if (FPath* source = node->getSource ())
	{
		out.assign (*source);
		return true;
	}
	// Every name on the way down becomes part of a path on disk.
	for (const FFileArchiveNode* up = node; up && up != root; up = up->getParent ())
		if (!isSafeEntryName (nameOf (up)))
			return false;
	FNPath* cache = getCacheFolder ();
	if (!cache)
		return false;
	FPath inside;
	nodeToPath (node, inside);
	String text = cache->fullPath ();
	String entry = inside.fullPath ();
	// The cache path is made to end in a slash, so the entry's leading one goes: "/tmp/x/" and
	// "a/b.txt".
	if (entry.length () > 0 && entry.charAt16 (0) == u'/')
		entry.remove (0, 1);
	if (!text.isEmpty () && text.charAt16 (text.length () - 1) != u'/')
		text.append (u"/");
	text.append (entry);
	if (text.length () > kMaxLocalPath)
		return false;
	out.setPath (text, node->isFolder () ? FPath::kFolder : FPath::kFile);
	return true;
}

// Makes the node if needed and creates its file on disk; the archive's stream is not written. If
// the node has a source path, that file is the one created.
FStream* FFileArchive::createStream (const FPath& path, int32 flags, int32* error)
{
	if (!path.isFile ())
		return nullptr;
	FFileArchiveNode* node = nodeOf (path, true);
	// The native file system keeps a reference to the path of a stream it opens.
	IPtr<FNPath> local = IPtr<FNPath>::adopt (new FNPath);
	if (!node || node->isFolder () || !getLocalPath (node, *local))
		return nullptr;
	FStream* created = FNFileSystem::instance ().createStream (*local, flags, error);
	// Set only after the file exists, so a failed creation does not send later reads to disk.
	// Clearing kRemoved brings a deleted entry back.
	if (created)
		node->setState ((node->getState () | FFileArchiveNode::kLocal) & ~FFileArchiveNode::kRemoved);
	return created;
}

// Chooses by the state of the node, in this order: unknown entries are looked for in a persistent
// cache, removed ones and folders are refused, a stored entry opened for writing is copied to disk
// first, a local one is opened there, and the rest is read from the archive.
FStream* FFileArchive::openStream (const FPath& path, int32 streamFlags, int32* error)
{
	if (!path.isFile () || !stream)
		return nullptr;
	FFileArchiveNode* node = findNode (path);
	if (!node)
	{
		// A persistent cache may hold files made by an earlier session.
		if (!(flags & kPersistentCache))
			return nullptr;
		FFileArchiveNode* made = createNode (path);
		IPtr<FNPath> local = IPtr<FNPath>::adopt (new FNPath);
		if (!made || !getLocalPath (made, *local) || !FNFileSystem::instance ().fileExists (*local))
			return nullptr;
		made->setState (made->getState () | FFileArchiveNode::kLocal);
		return FNFileSystem::instance ().openStream (*local, streamFlags, error);
	}
	if (node->isRemoved () || node->isFolder ())
		return nullptr;
	IPtr<FNPath> local = IPtr<FNPath>::adopt (new FNPath);
	if ((streamFlags & kStreamWrite) && !node->isLocal ())
	{
		// The old content goes into the cache first, so a partial overwrite keeps it.
		if (!getLocalPath (node, *local))
			return nullptr;
		// The copy reads the entry through this archive, so the node may be marked local only
		// afterwards; marked earlier, the read would be sent to the cache file that is just being
		// made.
		FPath* copied = copyFileBetween (*this, path, FNFileSystem::instance (), *local, nullptr, true, error);
		if (!copied)
			return nullptr;
		copied->release ();
		node->setState (node->getState () | FFileArchiveNode::kLocal);
		return FNFileSystem::instance ().openStream (*local, streamFlags, error);
	}
	if (node->isLocal ())
	{
		if (!getLocalPath (node, *local))
			return nullptr;
		return FNFileSystem::instance ().openStream (
		    *local, node->getSource () ? streamFlags | kStreamPlainRead : streamFlags, error);
	}
	// A size of 0 must not reach FStreamProxy, where it would mean everything up to the end of the
	// archive.
	if (node->getOffset () >= 0 && node->getSize () > 0)
		return openNodeStream (node);
	return nullptr;
}

FStream* FFileArchive::openNodeStream (FFileArchiveNode* node)
{
	if (!node || !stream)
		return nullptr;
	int64 begin = node->getOffset (), length = node->getSize ();
	// The directory comes from the file: a window must lie inside it.
	int64 here = stream->tell ();
	int64 end = stream->seek (0, IBStream::kSeekEnd);
	stream->seek (here, IBStream::kSeekSet);
	// Comparing length with end - begin avoids the sum begin + length, which could overflow for
	// large values. With end 1000 and begin 900, a length of 200 is refused because only 100 bytes
	// remain. If the end cannot be found (a negative result), only the first two tests apply.
	if (begin < 0 || length <= 0 || (end >= 0 && (begin > end || length > end - begin)))
		return nullptr;
	// A file handle per entry gives each stream its own position. This takes a path to open again,
	// so an archive built on a stream uses the shared proxy below.
	if ((flags & kSeparateStreams) && archivePath)
	{
		FStream* file = FNFileSystem::instance ().openStream (*archivePath, kStreamRead | kStreamPlainRead, nullptr);
		if (!file)
			return nullptr;
		return new FFileArchiveSubStream (this, file, begin, length);
	}
	// Proxies made here share the archive's stream and move it before each transfer, so two of
	// them must not transfer at the same time from different threads.
	return new FStreamProxy (stream, begin, length);
}

bool FFileArchive::closeStream (FStream* entryStream)
{
	return FNFileSystem::instance ().closeStream (entryStream);
}

bool FFileArchive::deleteFile (const FPath& path)
{
	FFileArchiveNode* node = findNode (path);
	if (!node)
		return false;
	// Only the copy in the cache is deleted from disk. A file at a source path was put there by
	// someone else and stays.
	if (node->isLocal () && !node->getSource ())
	{
		FNPath local;
		if (getLocalPath (node, local))
			FNFileSystem::instance ().deleteFile (local);
	}
	node->setState ((node->getState () | FFileArchiveNode::kRemoved) & ~FFileArchiveNode::kLocal);
	return true;
}

bool FFileArchive::fileExists (const FPath& path)
{
	FFileArchiveNode* node = findNode (path);
	return node && !node->isRemoved ();
}

bool FFileArchive::renameElement (FPath& path, const char16* newName)
{
	FFileArchiveNode* node = findNode (path);
	if (!node || node->isRemoved () || !newName || !isSafeEntryName (ConstString (newName)))
		return false;
	node->setName (ConstString (newName));
	path.setName (ConstString (newName));
	return true;
}

// Stored entries have no dates of their own and report those of the archive file. With neither a
// local file nor an archive path there is nothing to ask, and the result is false.
bool FFileArchive::getDates (const FPath& path, CmTime& modified, CmTime& created)
{
	FFileArchiveNode* node = findNode (path);
	FNPath local;
	if (node && node->isLocal () && getLocalPath (node, local))
		return FNFileSystem::instance ().getDates (local, modified, created);
	if (!archivePath)
		return false;
	return FNFileSystem::instance ().getDates (*archivePath, modified, created);
}

// Returns 0 for a missing entry and for a folder as well, so 0 alone does not prove that an empty
// file exists.
int64 FFileArchive::getFileSize (const FPath& path)
{
	FFileArchiveNode* node = findNode (path);
	if (!node || node->isFolder ())
		return 0;
	FNPath local;
	if (node->isLocal ())
		return getLocalPath (node, local) ? FNFileSystem::instance ().getFileSize (local) : 0;
	return node->getSize ();
}

// Local entries open as files on disk, which the native file system measures; stored entries open
// as windows, which know their own size. Other streams give 0.
int64 FFileArchive::getStreamSize (FStream* entryStream)
{
	if (!entryStream)
		return 0;
	if (entryStream->isTypeOf ("FFileStream"))
		return FNFileSystem::instance ().getStreamSize (entryStream);
	if (auto* proxy = FCast<FStreamProxy> (entryStream))
		return proxy->windowSize ();
	return 0;
}

// A missing folder gives null, an empty one an iterator that ends at once. The caller owns the
// result.
FFileIterator* FFileArchive::newIterator (const FPath& folder, int32 mode)
{
	FFileArchiveNode* node = findNode (folder);
	if (!node || !node->isFolder ())
		return nullptr;
	return new FFileArchiveIterator (this, node);
}

// Makes the entry if it is missing and has it read from source from now on. The node adds its own
// reference, so the caller keeps its own. A null source leaves the entry local, with its file
// expected in the cache.
bool FFileArchive::setEntrySource (const FPath& path, FPath* source)
{
	if (!path.isFile ())
		return false;
	FFileArchiveNode* node = nodeOf (path, true);
	if (!node || node->isFolder ())
		return false;
	node->setState ((node->getState () | FFileArchiveNode::kLocal) & ~FFileArchiveNode::kRemoved);
	node->setSource (source);
	return true;
}

// Lets loose files stand in for entries. For /x/data.pak the folder is /x/data, and its file
// /x/data/img/a.png becomes the source of the entry /img/a.png. Without addMissing only entries
// already in the tree are replaced. True means that the folder exists, even if no file in it
// matched.
bool FFileArchive::takeOverSiblingFolder (bool addMissing)
{
	if (!archivePath)
		return false;
	String base;
	archivePath->getNameWithoutExtension (base, false);
	FNPath sibling;
	sibling.assign (*archivePath);
	sibling.setName (base);
	sibling.setKind (FPath::kFolder);
	if (!FNFileSystem::instance ().folderExists (sibling))
		return false;
	String prefix = sibling.fullPath ();
	// With the slash at its end the prefix matches whole folder names, and what follows it is a
	// relative path.
	if (prefix.isEmpty () || prefix.charAt16 (prefix.length () - 1) != u'/')
		prefix.append (u"/");
	FNTreeWalker walker (&sibling);
	while (FPath* file = walker.next ())
	{
		if (!file->isFile ())
			continue;
		String full = file->fullPath ();
		if (full.compare (prefix, prefix.length ()) != 0)
			continue;
		String relative;
		full.extract (prefix.length (), -1, relative);
		String inside (u"/");
		inside.append (relative);
		FPath entryPath;
		entryPath.setPath (inside, FPath::kFile);
		FFileArchiveNode* node = addMissing ? nodeOf (entryPath, true) : findNode (entryPath);
		if (!node || node->isFolder ())
			continue;
		auto* source = new FNPath;
		source->assign (*file);
		node->setState ((node->getState () | FFileArchiveNode::kLocal) & ~FFileArchiveNode::kRemoved);
		node->setSource (source);
		// setSource has added the node's own reference, so the one from new is given back.
		source->release ();
	}
	return true;
}

bool FFileArchive::extractFile (const FPath& path, const FPath& destination, UProgressHook* progress)
{
	if (!path.isFile () || !destination.isTypeOf ("FNPath") || !isSafeEntryName (path.getName ()))
		return false;
	IPtr<FNPath> target = IPtr<FNPath>::adopt (new FNPath (path.getName (), destination, FPath::kFile));
	FPath* copied = copyFileBetween (*this, path, FNFileSystem::instance (), *target, progress, true, nullptr);
	if (!copied)
		return false;
	copied->release ();
	return true;
}

bool FFileArchive::extractFolder (const FPath& folder, const FPath& destination, UProgressHook* progress)
{
	if (!destination.isTypeOf ("FNPath") || !folder.isFolder ())
		return false;
	FFileArchiveNode* node = findNode (folder);
	if (!node || !node->isFolder ())
		return false;
	FNPath target;
	target.assign (destination);
	target.setKind (FPath::kFolder);
	// The root has no name of its own, so its content goes straight into the destination; another
	// folder gets a folder of its name there.
	if (node != root)
	{
		String name = nameOf (node);
		if (!isSafeEntryName (name))
			return false;
		target.descend (name, FPath::kFolder);
		if (!FNFileSystem::instance ().createFolder (target))
			return false;
	}
	bool cancel = false;
	bool* previousFlag = nullptr;
	if (progress)
	{
		int64 total = 0;
		countFiles (node, false, true, &total);
		int64 unit = 1;
		// The hook counts in int32, so larger totals are scaled down. A total of 5,000,000,000
		// bytes exceeds 0x7FFFFFFF, while a tenth of it fits: the unit becomes 10 and the maximum
		// 500,000,000.
		while (total / unit > 0x7FFFFFFF)
			unit *= 10;
		previousFlag = progress->getCancelFlag ();
		progress->setUnitSize ((int32)unit);
		progress->setCancelFlag (&cancel);
		progress->setText (u"");
		progress->setMinimum (0);
		progress->setMaximum ((int32)(total / unit));
		progress->setValue (0);
		progress->begin ();
	}
	bool ok = extractTree (node, target, progress, &cancel);
	if (progress)
	{
		progress->end ();
		progress->setCancelFlag (previousFlag); // ours lives on this stack only
	}
	return ok;
}

// Copies one level and calls itself for subfolders, creating each folder before its content. The
// first failure ends the whole run, and files already written stay. A cancelled run returns true,
// so true does not prove that everything was extracted.
bool FFileArchive::extractTree (FFileArchiveNode* folderNode, const FNPath& target, UProgressHook* progress, bool* cancel)
{
	for (FFileArchiveNode* child = folderNode->getFirstChild (); child; child = child->getNextSibling ())
	{
		if (*cancel)
			return true;
		if (child->isRemoved ())
			continue;
		String name = nameOf (child);
		if (!isSafeEntryName (name))
			return false;
		if (child->isFolder ())
		{
			FNPath sub;
			sub.assign (target);
			sub.descend (name, FPath::kFolder);
			if (!FNFileSystem::instance ().createFolder (sub) || !extractTree (child, sub, progress, cancel))
				return false;
			continue;
		}
		FPath entry;
		nodeToPath (child, entry);
		bool extracted;
		if (progress)
		{
			progress->setText (name.text16 ());
			// Gets the value reached so far, as each file's progress has to continue from there
			// and not from zero.
			UFileArchiveLocalHook local (progress, progress->getValue ());
			extracted = extractFile (entry, target, &local);
		}
		else
			extracted = extractFile (entry, target, nullptr);
		// A copy stopped by the user also comes back as failed; the flag tells that from a real
		// error.
		if (!extracted)
			return *cancel;
	}
	return true;
}

bool FFileArchive::extractAll (const FPath& destination, UProgressHook* progress)
{
	// This path has no components, so findNode returns the root.
	FPath rootPath (u"", u"/", FPath::kFolder);
	return extractFolder (rootPath, destination, progress);
}

// storedBytes is added to and never reset here, so the caller must set it to zero; it may be null.
// For a folder with two files and a subfolder holding three, the recursive count is 5, or 6 with
// folders included; without recursion it is 2 or 3.
int32 FFileArchive::countFiles (const FFileArchiveNode* node, bool includeFolders, bool recursive, int64* storedBytes) const
{
	if (!node)
		return 0;
	int32 count = 0;
	for (FFileArchiveNode* child = node->getFirstChild (); child; child = child->getNextSibling ())
	{
		if (child->isFolder ())
		{
			if (includeFolders)
				count++;
			if (recursive)
				count += countFiles (child, includeFolders, true, storedBytes);
			continue;
		}
		count++;
		if (storedBytes)
			*storedBytes += child->getStoredSize ();
	}
	return count;
}

void FFileArchive::dumpTree (String& out) const
{
	out.assign (emptyWideText);
	// A lambda cannot refer to itself by name, so it is passed to itself as the first argument.
	// Depth sets the number of leading tabs.
	auto dump = [&out] (auto& self, const FFileArchiveNode* node, int32 depth, bool isRoot) -> void
	{
		String line;
		line.appendRepeated (u'\t', depth);
		String name = nameOf (node);
		if (node->isFolder ())
		{
			String text;
			text.formatWide (u"<%s>\n", isRoot ? u"root" : name.text16 ());
			line.append (text);
			out.append (line);
			for (FFileArchiveNode* child = node->getFirstChild (); child; child = child->getNextSibling ())
				self (self, child, depth + 1, false);
			return;
		}
		String text;
		text.formatWide (u"\"%s\" size = %lld Bytes, offset = %lld\n", name.text16 (), (long long)node->getSize (),
		                 (long long)node->getOffset ());
		line.append (text);
		out.append (line);
	};
	if (root)
		dump (dump, root, 0, true);
}

void FFileArchive::getArchiveName (String& out) const
{
	if (archivePath)
		out.assign (archivePath->getName ());
	else
		out.assign (emptyWideText);
}

// Built on the first call and kept until close (). The result is handed out without an extra
// reference, so a caller that keeps it longer must add one. While the factory or the root is
// missing it returns null and tries again next time.
FObject* FFileArchive::getTree ()
{
	if (!tree && treeFactory && root)
		tree = treeFactory (root, 4);
	return tree;
}

// Applies to trees built from now on; an archive that already has one keeps it until it is closed.
void FFileArchive::setTreeFactory (TreeFactory factory)
{
	treeFactory = factory;
}

void FFileArchive::setReportErrors (bool report)
{
	reportErrors = report;
}

bool FFileArchive::getReportErrors ()
{
	return reportErrors;
}
