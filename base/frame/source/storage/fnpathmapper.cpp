/*
 * Finds files again whose folders have moved, by swapping an old path root for a new one and by
 * trying the name in a list of search folders. Both can be learned from one pair of old and found
 * paths, and the list can also be filled by scanning a folder tree. A lookup tries the learned
 * roots first, then the folders in list order, and returns the first candidate that exists on
 * disk. Paths handed out belong to the caller, while the listed folders belong to the container.
 */
#include "storage/fnpathmapper.h"

#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/uprogresshook.h"

#include <deque>
#include <unordered_map>

DEFINE_FCLASS (FNPathMapper, &CmObject::metaClass, 1);

namespace {

/** One folder waiting to be read during a scan, with its depth below the
 * scanned folder. */
struct FPathDepthLink
{
	int32 depth;
	FNPath* path; // one reference
};

bool isSeparator (char16 c)
{
	return c == u'/' || c == u'\\' || c == u':';
}

/** The folder of a path (the path itself when it is one) as a new native path. */
FNPath* folderOf (const FPath& path)
{
	// Assigning also copies the kind, so a file path has to ascend first and have its kind set to
	// folder afterwards. The caller releases the result.
	auto* folder = new FNPath (FPath::kFolder);
	folder->assign (path);
	if (!path.isFolder ())
		folder->ascend ();
	folder->setKind (FPath::kFolder);
	return folder;
}

/** The last name of a path's folder part ("b" for "/a/b/c.wav"). */
String parentName (const FPath& path)
{
	FNPath parent (FPath::kFile);
	parent.assign (path);
	String name;
	if (parent.ascend ())
		name.assign (parent.getName ());
	name.toWideString ();
	return name;
}

bool existsOnDisk (FNPath& path)
{
	FNFileSystem& fileSystem = FNFileSystem::instance ();
	return path.isFolder () ? fileSystem.folderExists (path) : fileSystem.fileExists (path);
}

} // namespace

FNPathMapper::FNPathMapper () : searchFolders (0, 10)
{
	// The container owns its entries, so add takes over the reference of a new or cloned path and
	// nothing here releases it afterwards.
	searchFolders.ownership = CmContainer::kOwns;
}

FNPathMapper::FNPathMapper (const FPath& folder) : FNPathMapper ()
{
	FNPath* start = folderOf (folder);
	searchFolders.add (start);
}

FNPathMapper::FNPathMapper (const FPath& oldPath, const FPath& foundPath) : FNPathMapper ()
{
	learnRoots (oldPath, foundPath);
}

FNPathMapper::FNPathMapper (const FNPathMapper& other)
: CmObject (other), mappingActive (other.mappingActive), oldRoot (other.oldRoot), newRoot (other.newRoot),
  searchFolders (other.searchFolders)
{
}

FNPath* FNPathMapper::searchFolderAt (int32 index) const
{
	// The unchecked cast rests on every add in this file putting in an FNPath.
	return static_cast<FNPath*> (searchFolders.at (index));
}

void FNPathMapper::learnRoots (const FPath& oldPath, const FPath& foundPath)
{
	// Always goes up one level, unlike folderOf: for a found folder "/New/Show" the search folder
	// is "/New", while the comparison below uses "/New/Show". It is listed even when no roots are
	// learned.
	FNPath* found = new FNPath (FPath::kFolder);
	found->assign (foundPath);
	found->ascend ();
	found->setKind (FPath::kFolder);
	searchFolders.add (found);

	FNPath* oldFolder = folderOf (oldPath);
	FNPath* newFolder = folderOf (foundPath);
	String oldText, newText;
	bool ok = oldFolder->getFullPath (oldText) && newFolder->getFullPath (newText);
	oldFolder->release ();
	newFolder->release ();
	oldText.toWideString ();
	newText.toWideString ();
	if (!ok || oldText.isEmpty () || newText.isEmpty ())
		return;

	// Backwards from the ends: names compare ignoring case until the first
	// separator on the new side, exactly from there on.
	int32 i = oldText.length () - 1;
	int32 j = newText.length () - 1;
	bool exact = false;
	for (; i >= 0 && j >= 0; i--, j--)
	{
		const char16 a = oldText.charAt16 (i);
		const char16 b = newText.charAt16 (j);
		if (!exact && isSeparator (b))
			exact = true;
		const bool same = exact ? a == b : toUpperChar16 (a) == toUpperChar16 (b);
		if (!same)
		{
			// The roots run up to and including the first differing character. "/Vol1x/Show" and
			// "/Vol2x/Show" agree from the end back to "x", which leaves "/Vol1" and "/Vol2".
			oldRoot.assign (oldText, i + 1);
			newRoot.assign (newText, j + 1);
			mappingActive = 1;
			return;
		}
	}
	// One text ran out before a difference: nothing to learn.
}

FNPath* FNPathMapper::mapPath (const FPath& path) const
{
	if (!mappingActive || path.getFolder ().isEmpty ())
		return nullptr;
	String text;
	path.getFullPath (text);
	text.toWideString ();
	if (text.length () < oldRoot.length () || !text.startsWith (oldRoot))
		return nullptr;
	// The old root need not end at a separator: roots can end inside a name.
	text.replace (0, oldRoot.length (), newRoot);
	// With the roots "/Vol1" and "/Vol2", "/Vol1x/b.wav" becomes "/Vol2x/b.wav". Whether that
	// exists is left to the caller to check.
	return new FNPath (text.text16 (), path.isFolder () ? FPath::kFolder : FPath::kFile);
}

FNPath* FNPathMapper::candidateAt (const FPath& path, int32 index, bool loose) const
{
	FNPath* folder = searchFolderAt (index);
	if (!folder)
		return nullptr;
	// The first folder may itself be what is looked for, so it is offered directly when the names
	// match. Later folders must, unless loose, be named like the path's parent: "/Old/Takes/a.wav"
	// is tried in "/New/Takes" but not in "/New/Mix".
	if (index == 0 && folder->getName ().compare (path.getName ()) == 0)
		return static_cast<FNPath*> (folder->clone ());
	if (index > 0 && !loose && folder->getName ().compare (parentName (path)) != 0)
		return nullptr;
	return new FNPath (path.getName (), *folder, path.isFolder () ? FPath::kFolder : FPath::kFile);
}

FNPath* FNPathMapper::locate (const FPath& path, bool loose) const
{
	if (FNPath* mapped = mapPath (path))
	{
		if (existsOnDisk (*mapped))
			return mapped;
		mapped->release ();
	}
	for (int32 i = 0; i < searchFolders.size (); i++)
		if (FNPath* candidate = candidateAt (path, i, loose))
		{
			if (existsOnDisk (*candidate))
				return candidate;
			candidate->release ();
		}
	return nullptr;
}

bool FNPathMapper::addSearchFolder (const FNPath& folder)
{
	if (searchFolders.containsEqual (const_cast<FNPath*> (&folder)))
		return false;
	return searchFolders.add (folder.clone ());
}

bool FNPathMapper::addSearchFolders (const FPath* folder, UProgressHook* progress)
{
	FNPath* start = nullptr;
	if (folder)
	{
		start = folderOf (*folder);
		if (!FNFileSystem::instance ().folderExists (*start))
		{
			start->release ();
			return false;
		}
		addSearchFolder (*start);
	}
	else if (FNPath* first = searchFolderAt (0))
		start = static_cast<FNPath*> (first->clone ());
	else
		return true;

	// The listed folders by hash, so that a large tree is not compared with
	// every folder listed before it.
	constexpr uint32 kHashRange = 0x7FFFFFFF;
	// Maps each hash to positions in the list, which stay valid because the scan only appends.
	// Different folders can share a hash, so isListed still confirms with isEqual.
	std::unordered_multimap<uint32, int32> listed;
	for (int32 i = 0; i < searchFolders.size (); i++)
		listed.emplace (searchFolderAt (i)->hash (kHashRange), i);
	auto isListed = [&] (const FNPath& candidate) {
		auto range = listed.equal_range (candidate.hash (kHashRange));
		for (auto it = range.first; it != range.second; ++it)
			if (searchFolderAt (it->second)->isEqual (&candidate))
				return true;
		return false;
	};

	bool cancelled = false;
	if (progress)
	{
		progress->setCancelFlag (&cancelled);
		progress->begin ();
	}
	std::deque<FPathDepthLink> queue;
	queue.push_back ({0, start});
	while (!queue.empty () && !cancelled)
	{
		FPathDepthLink link = queue.front ();
		queue.pop_front ();
		FFileIterator* iterator = FNFileSystem::instance ().newIterator (*link.path, 0);
		while (iterator && !cancelled)
		{
			if (progress && progress->isCanceled ())
				cancelled = true;
			FPath* entry = cancelled ? nullptr : iterator->next ();
			if (!entry)
				break;
			if (progress)
				progress->advance (1);
			// Links are left out, so a link pointing back up the tree cannot send the scan round
			// in circles.
			auto* native = FCast<FNPath> (entry);
			if (!native || !native->isFolder () || native->isLink ())
				continue;
			// Folders at the depth limit still queue their subfolders; those are read and their
			// own subfolders listed, but not entered. A folder already listed is queued all the
			// same, since new ones may lie below it.
			if (link.depth <= kMaxScanDepth)
				queue.push_back ({link.depth + 1, static_cast<FNPath*> (native->clone ())});
			if (!isListed (*native))
			{
				// The current size is the position the folder is about to get, so this has to come
				// before the add.
				listed.emplace (native->hash (kHashRange), searchFolders.size ());
				searchFolders.add (native->clone ());
			}
		}
		if (iterator)
			iterator->release ();
		link.path->release ();
	}
	// After a cancel, the waiting links still hold their references; after a full scan the queue
	// is empty.
	for (FPathDepthLink& link : queue)
		link.path->release ();
	if (progress)
	{
		progress->end ();
		// The flag is a local variable, so the hook must let go of its address before this
		// returns.
		progress->setCancelFlag (nullptr);
	}
	return !cancelled;
}
