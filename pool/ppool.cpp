/*
 * Keeps a project's media as the objects of entries in a GTree, sorted into a few fixed folders,
 * and answers which media use a file. Lookups by file go through an index that is rebuilt on
 * demand once the tree's structure or the media's content has moved on. Changes to the tree's
 * entries mostly end in announceTreeChange, which marks the tree modified and sends kTreeChanged.
 * Loading swaps in the tree that was read and then has repairFolders find the fixed folders again
 * by their ids. The interface methods further down turn ids and FUnknown pointers into entries and
 * media and pass the work on, and install hooks the pool into roots, tracks, file deletion and the
 * edit methods.
 */
#include "pool/ppool.h"

#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioclip.h"
#include "audio/tracks/maudiotrack.h"
#include "audioformats/streams/audiocluster.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/queryface.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/record/kpxrecorder.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "framework/tree/gtreeviewerbase.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "model/root/mroot.h"
#include "objects/cmcontainer.h"
#include "pool/ppoolselectfilter.h"
#include "pool/puserattributes.h"
#include "storage/archiveobjects.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpathmapper.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "ui/app/ualert.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <chrono>
#include <cstring>
#include <strings.h>

// The 3 goes with the highest version load tests for. A field added to store needs a higher number
// here and a test of its own in load, or older archives would be read out of step.
MetaClass PPool::metaClass (
    "PPool", [] () -> FUnknown* { return static_cast<FObject*> (new PPool); }, nullptr, &CmObject::metaClass, 3);

// Falls back to the text itself while no translator exists, so the folder names and alerts also
// work without one.
const char16* PPool::translate (const char16* text)
{
	UTranslator* translator = UTranslator::instance ();
	return translator ? translator->translate (text) : text;
}

namespace {

const char16* tr (const char16* text)
{
	return PPool::translate (text);
}

int32 runPoolAlert (const char16* text, int32 kind, const char16* b1, const char16* b2, const char16* b3)
{
	return runAlert (text, kind, b1, b2, b3);
}

// The hook lives in a function-local static, so it is set up at its first use and can be asked for
// during startup, whatever order the program's globals are built in.
PPool::AlertHook& alertHook ()
{
	static PPool::AlertHook hook = runPoolAlert;
	return hook;
}

// Each constructor enters its pool here and the destructor takes it out. The pointers are
// uncounted, so being listed does not keep a pool alive.
std::vector<PPool*>& openPools ()
{
	static std::vector<PPool*> pools;
	return pools;
}

void forgetPool (PPool* pool)
{
	auto& pools = openPools ();
	pools.erase (std::remove (pools.begin (), pools.end (), pool), pools.end ());
}

// The process's open file operations, innermost last: whether each went to
// the audio device (else the recorder's loads were held alone).
std::vector<bool> fileOperationLevels;

// Compares the first files only. A medium without a file equals nothing, not even another medium
// without one.
bool sameFile (PMediaDescriptor* a, PMediaDescriptor* b)
{
	FPath* pa = a->getContentPath (0);
	FPath* pb = b->getContentPath (0);
	return pa && pb && pa->isEqual (pb);
}

// The bucket of a medium's file in the pool's index: native paths by their
// folded hash (equal paths hash alike), any other path in bucket 0.
uint32 fileBucketOfPath (const FPath* path)
{
	// The + 1 keeps bucket 0 free: a native path whose hash is 0 lands in bucket 1. Different
	// paths may share a bucket, so whoever looks one up still has to compare the paths.
	const auto* native = path ? FCast<FNPath> (path) : nullptr;
	return native ? native->hash (0x7fffffff) + 1 : 0;
}

uint32 fileBucketOf (const PMediaDescriptor* medium)
{
	return fileBucketOfPath (medium->getContentPath (0));
}

/** The bucket of a file's name in any folder, as fileBucketOfPath. */
uint32 nameBucketOfPath (const FPath* path)
{
	const auto* native = path ? FCast<FNPath> (path) : nullptr;
	return native ? native->nameHash (0x7fffffff) + 1 : 0;
}

/** Whether the paths name the same file, or (by name) files of one name. */
bool samePathOrName (const FPath& used, const FPath& path, bool byName)
{
	if (!byName)
		return used.isEqual (&path);
	// Only native paths have a name to compare. If either path is of another kind, the whole paths
	// have to be equal even when a name was asked for.
	const auto* a = FCast<FNPath> (&used);
	const auto* b = FCast<FNPath> (&path);
	return a && b ? a->getName ().compare (b->getName (), -1, 1) == 0 : used.isEqual (&path);
}

} // namespace

// ---- construction ----

PPool::PPool ()
{
	// Leaves the pool without a tree, as the metaclass needs it before load brings one. Methods
	// that use the tree therefore have to cope with a null one.
	openPools ().push_back (this);
}

PPool::PPool (MRoot* owner) : root (owner)
{
	openPools ().push_back (this);
	buildDefaultTree ();
	// The default attributes are cloned, so changing this pool's set leaves the one in the
	// defaults as it is.
	if (FDefaults* group = FDefaultPool::instance ().findGroup ("MediaUserAttr", 0, false))
		if (auto* set = FCast<PUserAttributes> (group->getObject ("Attributes", "PUserAttributes")))
			userAttributes = set->clone ();
}

// A pool without a root: getWorkingDirectory then answers with the directory given here.
PPool::PPool (FNPath* directory)
{
	openPools ().push_back (this);
	setOwnWorkingDirectory (directory);
	buildDefaultTree ();
}

PPool::PPool (const PPool& other)
: CmObject (other), Korvathen::IMediaPool2 (), IRootPool (), IMediumPoolLink (), root (other.root),
  poolId (other.poolId)
{
	openPools ().push_back (this);
	// A copy has a tree of its own (entries copied, media shared).
	if (other.tree)
	{
		// The order matters. repairFolders finds the audio and trash folders of the cloned tree,
		// and only then is the record folder looked up by its id, since the entry other holds
		// belongs to other's tree.
		adoptTree (other.tree->clone ());
		repairFolders ();
		if (other.recordFolder)
			setRecordFolderCounted (tree->findEntryById (other.recordFolder->getId ()));
	}
	// The two paths are shared by reference count, while the user attributes are cloned. The copy
	// keeps the pool id it took over above, and its media index is built when first needed.
	setOwnWorkingDirectory (other.workingDirectory);
	setDocumentPath (other.documentPath);
	if (other.userAttributes)
		userAttributes = other.userAttributes->clone ();
	searchPaths = other.searchPaths;
}

// attachToRoot has to come before the tree goes, because it walks the tree's media to clear their
// root. The setters called with null each give back the one reference the pool holds.
PPool::~PPool ()
{
	forgetPool (this);
	releaseOwnHistory ();
	attachToRoot (nullptr);
	setRecordFolderCounted (nullptr);
	adoptTree (nullptr);
	setOwnWorkingDirectory (nullptr);
	setDocumentPath (nullptr);
	setUserAttributes (nullptr);
}

tresult PPool::queryInterface (const TUID iid, void** object)
{
	if (Korvathen::IMediaPool::iid.equals (iid))
	{
		// The pointer handed out carries a reference of its own, which the caller has to release.
		addRef ();
		*object = static_cast<Korvathen::IMediaPool*> (this);
		return kResultOk;
	}
	if (answerFace<Korvathen::IMediaPool2> (this, iid, object) || answerFace<IRootPool> (this, iid, object) ||
	    answerFace<IMediumPoolLink> (this, iid, object))
		return kResultOk;
	return CmObject::queryInterface (iid, object);
}

// Returns the hook that was set before, so a scope can put it back when it ends. Null brings back
// runPoolAlert, so alert can call the hook without testing it.
PPool::AlertHook PPool::setAlertHook (AlertHook hook)
{
	AlertHook previous = alertHook ();
	alertHook () = hook ? hook : runPoolAlert;
	return previous;
}

// The texts are translated before the hook sees them, so a hook that records alerts gets the
// translated wording. A null button stays null.
int32 PPool::alert (const char16* text, int32 kind, const char16* b1, const char16* b2, const char16* b3)
{
	return alertHook () (tr (text), kind, b1 ? tr (b1) : nullptr, b2 ? tr (b2) : nullptr, b3 ? tr (b3) : nullptr);
}

// ---- tree ----

void PPool::adoptTree (GTree* newTree)
{
	// Takes over the caller's reference to newTree without adding one. The index and the four
	// folder pointers point uncounted into the old tree, so they are dropped with it. The record
	// folder is counted separately and stays; callers that change trees clear or check it
	// themselves.
	mediaIndex.reset ();
	if (tree)
	{
		tree->removeDependent (this);
		tree->release ();
	}
	tree = newTree;
	audioFolder = videoFolder = packagesFolder = trashFolder = nullptr;
	if (tree)
		tree->addDependent (this);
}

// Counts the new folder before releasing the old one, so setting the folder already held cannot
// drop its last reference. Whether the folder belongs to the tree is not checked here;
// setRecordFolderEntry and repairFolders do that.
void PPool::setRecordFolderCounted (GTreeEntry* folder)
{
	if (folder)
		folder->addRef ();
	if (recordFolder)
		recordFolder->release ();
	recordFolder = folder;
}

// Makes the audio and trash folders only. The video and packages folders stay null, which sends
// media of those kinds to the root entry in chooseFolder.
void PPool::buildDefaultTree ()
{
	setRecordFolderCounted (nullptr);
	adoptTree (new GTree (tr (u"Media"), nullptr, GTree::kTakeObjects | GTree::kSortChildren));
	audioFolder = tree->addFolder (tree->getRoot (), tr (u"Audio"));
	audioFolder->setFlag (GTreeEntry::kEditable, false);
	audioFolder->setId (kAudioFolderId);
	trashFolder = tree->addFolder (tree->getRoot (), tr (u"Trash"));
	trashFolder->setFlag (GTreeEntry::kEditable, false);
	trashFolder->setId (kTrashFolderId);
	// The ids above were set by hand, so the tree's counter has to catch up with them. The
	// modified mark is cleared last, as a fresh pool holds nothing worth saving.
	tree->updateIdCounter ();
	tree->setModified (false);
}

// Brings any tree, also one read from a file, to the state the other methods expect: an audio and
// a trash folder with the fixed ids, no packages folder, and a record folder that is null or
// inside the audio folder. A missing tree is left alone, and one without children is replaced by
// the default tree.
void PPool::repairFolders ()
{
	if (!tree)
		return;
	GTreeEntry* top = tree->getRoot ();
	if (!top || !top->getFirstChild ())
	{
		buildDefaultTree ();
		return;
	}
	// The names are set from the translator rather than kept from the file, so a project stored
	// under another language shows its fixed folders in the current one.
	top->setName (tr (u"Media"));
	// The top level is copied first, since the steps below go by position and remove an entry,
	// which a walk along the live siblings would not survive.
	std::vector<GTreeEntry*> level;
	for (GTreeEntry* entry = top->getFirstChild (); entry; entry = entry->getNextSibling ())
		level.push_back (entry);
	// Tells whether the ids can be trusted as they stand: a single id at the top level other than
	// -1, 1, 2 or 3 makes them unknown, and the folders are then told apart by their position.
	bool known = true;
	bool hasTrash = false;
	for (GTreeEntry* entry : level)
	{
		int32 id = entry->getId ();
		known = known && (id == -1 || id == 1 || id == 2 || id == 3);
		hasTrash = hasTrash || id == 3;
	}
	bool changed = false;
	if (known)
	{
		// Ids such as 1 and 2 without a 3 are known but name no trash, so the last entry becomes
		// it. A lone entry is left as it is, and the trash is added further down.
		if (!hasTrash && level.size () >= 2)
		{
			level.back ()->setId (kTrashFolderId);
			changed = true;
		}
	}
	else if (level.size () == 3)
	{
		tree->renumberEntries (false);
	}
	else
	{
		// Ids by position, all cleared first so no old one clashes. Of four entries the first
		// becomes audio, the second packages, the third video and the last trash. Of two, the
		// second ends as trash. With five, the fourth keeps 0 until the entries are renumbered.
		for (size_t i = 0; i < level.size (); i++)
			level[i]->setId (0);
		level[0]->setId (kAudioFolderId);
		if (level.size () >= 4)
		{
			level[1]->setId (kPackagesFolderId);
			level[2]->setId (kVideoFolderId);
		}
		else if (level.size () >= 2)
			level[1]->setId (kVideoFolderId);
		if (level.size () >= 2)
			level.back ()->setId (kTrashFolderId);
		changed = true;
	}
	if (changed)
		tree->renumberEntries (true);

	// The first entry with the audio or trash id wins, and a second one with the same id stays as
	// an ordinary entry.
	audioFolder = trashFolder = packagesFolder = nullptr;
	GTreeEntry* dropped = nullptr;
	for (GTreeEntry* entry : level)
	{
		if (entry->getId () == kAudioFolderId && !audioFolder)
			audioFolder = entry;
		else if (entry->getId () == kTrashFolderId && !trashFolder)
			trashFolder = entry;
		else if (entry->getId () == kPackagesFolderId)
			dropped = entry;
	}
	if (dropped)
	{
		// A record folder that is the packages folder or lies below it would leave the tree with
		// it, so the pool lets go of it first.
		if (recordFolder && (recordFolder == dropped || dropped->isAncestorOf (recordFolder)))
			setRecordFolderCounted (nullptr);
		tree->removeEntry (dropped);
	}
	if (!audioFolder)
	{
		audioFolder = tree->addFolder (top, tr (u"Audio"), 0);
		audioFolder->setFlag (GTreeEntry::kEditable, false);
		audioFolder->setId (kAudioFolderId);
	}
	// An audio entry that holds an object keeps its name and is only made uneditable; a plain
	// folder gets the translated name.
	if (audioFolder->getObject ())
		audioFolder->setFlag (GTreeEntry::kEditable, false);
	else
		audioFolder->setName (tr (u"Audio"));
	if (!trashFolder)
	{
		trashFolder = tree->addFolder (top, tr (u"Trash"));
		trashFolder->setFlag (GTreeEntry::kEditable, false);
		trashFolder->setId (kTrashFolderId);
	}
	else
		trashFolder->setName (tr (u"Trash"));
	tree->updateIdCounter ();
	// A record folder read from a file must lie inside this tree's audio
	// folder; anything else falls back to the audio folder.
	if (recordFolder && !audioFolder->isAncestorOf (recordFolder))
		setRecordFolderCounted (nullptr);
}

// A null record folder stands for the audio folder. setRecordFolderEntry keeps to this by storing
// null when it is given the audio folder itself.
GTreeEntry* PPool::getRecordTarget () const
{
	return recordFolder ? recordFolder : audioFolder;
}

// Accepts null, the audio folder or a folder at any depth below it. Anything else is refused with
// false, and the current choice stays.
bool PPool::setRecordFolderEntry (GTreeEntry* folder)
{
	if (folder && folder != audioFolder && !(audioFolder && audioFolder->isAncestorOf (folder)))
		return false;
	setRecordFolderCounted (folder == audioFolder ? nullptr : folder);
	notifyChanged (kRecordFolderChanged);
	return true;
}

// Finds entries by medium and media by file without walking the tree. The pointers are uncounted,
// so the index may only be used while holds is true: same tree, same structure generation, same
// content generation. The content generation is shared by all media of the process, so a change in
// another pool also makes this index stale.
struct PPool::MediaIndex
{
	const GTree* tree = nullptr;
	uint32 treeGeneration = 0;
	uint32 contentGeneration = 0;
	std::unordered_map<const PMediaDescriptor*, GTreeEntry*> entries; ///< the first entry of each medium
	// Filled by the first file's bucket. Files past the first are not found here; holdsFile looks
	// them up in severalFiles.
	std::unordered_map<uint32, std::vector<PMediaDescriptor*>> byFile;
	/** The same media by their first file's name alone (nameBucketOfPath). */
	std::unordered_map<uint32, std::vector<PMediaDescriptor*>> byName;
	void add (PMediaDescriptor* medium)
	{
		if (FPath* first = medium->getContentPath (0))
		{
			byFile[fileBucketOfPath (first)].push_back (medium);
			byName[nameBucketOfPath (first)].push_back (medium);
		}
	}
	/** The media holding more than one file (a cluster's edits), listed at
	 * the clusters' count filesGeneration (AudioCluster::getFilesGeneration). */
	std::vector<PMediaDescriptor*> severalFiles;
	uint32 filesGeneration = 0;
	// Tells a list not made yet from one made while the clusters' count was 0.
	bool severalListed = false;

	bool holds (const GTree* current) const;
	// Declares the index right for the tree as it is now. Call it only after the contents were
	// brought up to date, or holds would vouch for stale entries.
	void stamp ()
	{
		treeGeneration = tree->getStructureGeneration ();
		contentGeneration = PMediaDescriptor::getContentGeneration ();
	}
};

PPool::MediaIndex* PPool::currentMediaIndex () const
{
	if (!tree)
		return nullptr;
	// A rebuild frees the index handed out before, so callers fetch the pointer anew after
	// anything that may have moved a generation.
	if (mediaIndex && mediaIndex->holds (tree))
		return mediaIndex.get ();
	auto index = std::make_unique<MediaIndex> ();
	index->tree = tree;
	GTreeIterator walk (*tree, GTreeIterator::kAll);
	// emplace leaves an existing key alone, so a medium held by two entries keeps the first one of
	// the walk.
	while (GTreeEntry* entry = walk.next ())
		if (auto* medium = FCast<PMediaDescriptor> (entry->getObject ()))
			index->entries.emplace (medium, entry);
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	for (PMediaDescriptor* medium : media)
		index->add (medium);
	index->stamp ();
	mediaIndex = std::move (index);
	return mediaIndex.get ();
}

bool PPool::MediaIndex::holds (const GTree* current) const
{
	return tree == current && treeGeneration == current->getStructureGeneration () &&
	       contentGeneration == PMediaDescriptor::getContentGeneration ();
}

// Asks whether any medium but except uses the path, or with byName any file of that name. A path
// in bucket 12 is looked for in buckets 12 and 0, a path that is not native in bucket 0 only.
bool PPool::holdsFile (const FPath& path, const PMediaDescriptor* except, bool byName) const
{
	MediaIndex* index = currentMediaIndex ();
	if (!index)
		return false;
	const uint32 bucket = byName ? nameBucketOfPath (&path) : fileBucketOfPath (&path);
	const auto uses = [&path, except, byName] (PMediaDescriptor* medium, int32 from) {
		if (medium == except)
			return false;
		for (int32 i = from; i < medium->countFiles (); i++)
			if (FPath* used = medium->getContentPath (i); used && samePathOrName (*used, path, byName))
				return true;
		return false;
	};
	const auto& buckets = byName ? index->byName : index->byFile;
	// The first files by their bucket (paths that are no native paths lie
	// in bucket 0), every file of those media asked.
	for (uint32 key : {bucket, 0u})
	{
		if (auto found = buckets.find (key); found != buckets.end ())
			for (PMediaDescriptor* medium : found->second)
				if (uses (medium, 0))
					return true;
		if (bucket == 0)
			break;
	}
	// Files past the first: the few media that hold several, listed again
	// once any cluster changed.
	if (const uint32 now = AudioCluster::getFilesGeneration (); !index->severalListed || index->filesGeneration != now)
	{
		index->severalFiles.clear ();
		std::vector<PMediaDescriptor*> media;
		collectMedia (media);
		for (PMediaDescriptor* medium : media)
			if (medium->countFiles () > 1)
				index->severalFiles.push_back (medium);
		index->filesGeneration = now;
		index->severalListed = true;
	}
	// Catches a file that is not the first of its medium: with files A and B, the medium lies in
	// A's bucket, so a search for B may miss it above and finds it here. Starting at 1 is enough,
	// as first files were covered by the buckets.
	for (PMediaDescriptor* medium : index->severalFiles)
		if (uses (medium, 1))
			return true;
	return false;
}

GTreeEntry* PPool::findMediumEntry (const PMediaDescriptor* medium) const
{
	if (!tree || !medium)
		return nullptr;
	// The index answers while it holds; a walk would cost as much as
	// building it, so it is not built for this.
	if (mediaIndex && mediaIndex->holds (tree))
	{
		auto found = mediaIndex->entries.find (medium);
		return found != mediaIndex->entries.end () ? found->second : nullptr;
	}
	return tree->findEntry (medium);
}

// ---- media ----

void PPool::collectMedia (std::vector<PMediaDescriptor*>& media) const
{
	// Appends to the list without clearing it. Media in the trash are included, since its folder
	// is part of the tree, and the pointers are uncounted.
	if (!tree)
		return;
	GTreeIterator walk (*tree, GTreeIterator::kAllObjects);
	while (GTreeEntry* entry = walk.next ())
		if (auto* medium = FCast<PMediaDescriptor> (entry->getObject ()))
			media.push_back (medium);
}

int32 PPool::countAllMedia () const
{
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	return int32 (media.size ());
}

// Null means no folder for this kind, either because the kind is unknown or because the tree has
// no such folder. chooseFolder then takes the root entry.
GTreeEntry* PPool::folderOfKind (PMediaDescriptor* medium) const
{
	if (medium->isTypeOf ("PAudioClip"))
		return audioFolder;
	if (medium->isTypeOf ("PVideoClip"))
		return videoFolder;
	if (medium->isTypeOf ("PPackageMedium"))
		return packagesFolder;
	return nullptr;
}

GTreeEntry* PPool::chooseFolder (PMediaDescriptor* medium) const
{
	GTreeEntry* folder = nullptr;
	// Recorded or modified media go to the record folder whatever their kind; the kind decides
	// only for the others.
	if (medium->isModified () || (medium->getDescriptorFlags () & PMediaDescriptor::kRecorded))
		folder = getRecordTarget ();
	else
		folder = folderOfKind (medium);
	return folder ? folder : (tree ? tree->getRoot () : nullptr);
}

// Enters the medium and returns it, or null when it could not be added. A medium already in the
// tree is returned as it is, so adding it twice makes no second entry and does not move it. The
// tree takes a reference of its own; the caller keeps the one it has.
PMediaDescriptor* PPool::addMedium (PMediaDescriptor* medium, GTreeEntry* folder)
{
	if (!medium || !tree)
		return nullptr;
	MediaIndex* index = currentMediaIndex ();
	if (index->entries.count (medium))
	{
		if (!medium->getPool ())
			medium->setPool (this);
		return medium;
	}
	// A root or pool the medium already has is respected; only missing ones are filled in.
	if (root && !medium->getRoot ())
		medium->setRoot (root);
	if (!medium->getPool ())
		medium->setPool (this);
	GTreeEntry* target = folder ? folder : chooseFolder (medium);
	if (!target)
		return nullptr;
	String name (medium->getName ());
	name.toWideString ();
	index = currentMediaIndex (); // setting the root or pool may have moved its file
	medium->addRef ();            // the entry takes over this reference
	GTreeEntry* entry = tree->addEntry (target, medium, name.text16 ());
	if (!entry)
	{
		medium->release ();
		return nullptr;
	}
	// The folder flag is taken off a package's entry after it went in, so its place among the
	// sorted children is then found anew.
	if (medium->isTypeOf ("PPackageMedium"))
	{
		entry->setFlag (GTreeEntry::kFolder, false);
		target->repositionChild (entry);
	}
	// The index held up to the entry going in (taken just before): it takes
	// the new entry and stays right for the next add.
	index->entries.emplace (medium, entry);
	index->add (medium);
	if (index->severalListed && medium->countFiles () > 1)
		index->severalFiles.push_back (medium);
	// The new entry moved the tree's structure generation. Without a new stamp the index would
	// count as stale, and adding many media would rebuild it for each one.
	index->stamp ();
	// Has to follow the index update. The search passes over the medium itself, so having it in
	// the index already does not raise its number.
	assignDuplicateNumber (medium);
	announceTreeChange ();
	return medium;
}

bool PPool::removeMediumNode (PMediaDescriptor* medium)
{
	GTreeEntry* entry = findMediumEntry (medium);
	if (!entry)
		return false;
	// Removing the entry lets go of the tree's reference, which may be the last one, while the
	// medium is still needed for the two calls after it.
	auto keep = IPtr<PMediaDescriptor>::share (medium);
	tree->removeEntry (entry);
	medium->setPool (nullptr);
	medium->setRoot (nullptr);
	announceTreeChange ();
	return true;
}

GTreeEntry* PPool::findMediumFolder (PMediaDescriptor* medium)
{
	GTreeEntry* entry = findMediumEntry (medium);
	return entry ? entry->getParentEntry () : nullptr;
}

// Takes the entry out of the tree and hands it to the caller, who owns one reference. Unlike
// removeMediumNode this leaves the medium's pool and root set, so putBackMediumEntry can enter it
// again as it was.
GTreeEntry* PPool::takeMediumEntry (PMediaDescriptor* medium)
{
	GTreeEntry* entry = findMediumEntry (medium);
	if (!entry)
		return nullptr;
	entry->addRef (); // the caller's; the tree lets go of its own
	if (!tree->removeEntry (entry))
	{
		entry->release ();
		return nullptr;
	}
	announceTreeChange ();
	return entry;
}

bool PPool::putBackMediumEntry (GTreeEntry* entry, GTreeEntry* folder)
{
	// Only a loose entry, into a folder of this very tree.
	if (!entry || !folder || !tree || entry->getParentEntry () || folder->getTree () != tree)
		return false;
	if (!tree->insertEntry (folder, entry, -1))
		return false;
	tree->setModified (true);
	announceTreeChange ();
	return true;
}

bool PPool::isMediumInTrashFolder (const PMediaDescriptor* medium) const
{
	GTreeEntry* entry = findMediumEntry (medium);
	// True at any depth below the trash folder, not just directly in it.
	return entry && trashFolder && trashFolder->isAncestorOf (entry);
}

bool PPool::moveToTrash (PMediaDescriptor* medium)
{
	GTreeEntry* entry = findMediumEntry (medium);
	if (!entry || !trashFolder || !entry->getParentEntry ())
		return false;
	// A medium directly in the trash counts as moved, without a notification. One in a subfolder
	// of the trash is still moved up into the trash folder itself.
	if (entry->getParentEntry () == trashFolder)
		return true;
	if (!tree->moveEntry (entry, trashFolder))
		return false;
	announceTreeChange ();
	return true;
}

// Moves the medium to the folder of its kind, or to the root entry where there is none. The result
// tells whether the kind was known, not only whether the move worked: a medium that is neither
// audio nor video is moved to the root entry and still yields false.
bool PPool::replaceMediumEntry (PMediaDescriptor* medium)
{
	GTreeEntry* entry = findMediumEntry (medium);
	if (!entry || !entry->getParentEntry ())
		return false;
	GTreeEntry* target = nullptr;
	bool known = true;
	if (medium->isA ("PAudioClip"))
		target = (medium->getDescriptorFlags () & PMediaDescriptor::kRecorded) ? getRecordTarget () : audioFolder;
	else if (medium->isA ("PVideoClip"))
		target = videoFolder;
	else
		known = false;
	if (!target)
		target = tree->getRoot ();
	if (!tree->moveEntry (entry, target))
		return false;
	announceTreeChange ();
	return known;
}

// Gives the medium a number above all others of the same file. With others at 0 and 1, a medium at
// 0 becomes 1 and then 2; met in the order 1, 0 it goes straight to 2. Without duplicates it keeps
// its number. A medium without a file or belonging to another pool is left alone.
void PPool::assignDuplicateNumber (PMediaDescriptor* medium)
{
	if (!medium || (medium->getPool () && medium->getPool () != this) || !medium->getContentPath (0))
		return;
	// The number ends above every other medium of the file whatever their
	// order, so the index's buckets serve as well as a walk in tree order.
	int32 number = medium->getHistoryNumber ();
	MediaIndex* index = currentMediaIndex ();
	if (!index)
		return;
	const uint32 bucket = fileBucketOf (medium);
	for (uint32 key : {bucket, 0u})
	{
		auto found = index->byFile.find (key);
		if (found != index->byFile.end ())
			for (PMediaDescriptor* other : found->second)
				if (other != medium && sameFile (other, medium) && other->getHistoryNumber () >= number)
					number = other->getHistoryNumber () + 1;
		if (bucket == 0)
			break;
	}
	medium->setHistoryNumber (number);
}

// The medium itself counts even when it is not in this tree: with one other medium of its file in
// the pool the answer is 2 either way. A medium without a file gives 1, and null gives 0.
int32 PPool::countMediaOfFile (PMediaDescriptor* medium)
{
	if (!medium || !medium->getContentPath (0))
		return medium ? 1 : 0;
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	int32 count = 0;
	bool listed = false;
	for (PMediaDescriptor* other : media)
		if (other == medium)
			listed = true, count++;
		else if (other->getContentPath (0) && sameFile (other, medium))
			count++;
	return listed ? count : count + 1;
}

// All numbers are cleared before the first is given out again, or the old ones would keep their
// gaps. Media of one file at 0, 3 and 5 become 0, 0 and 0 first and then 0, 1 and 2.
void PPool::renumberDuplicates ()
{
	std::vector<PMediaDescriptor*> media, numbered;
	collectMedia (media);
	for (PMediaDescriptor* medium : media)
		if (medium->getHistoryNumber () > 0)
		{
			medium->setHistoryNumber (0);
			numbered.push_back (medium);
		}
	for (PMediaDescriptor* medium : numbered)
		assignDuplicateNumber (medium);
}

PMediaDescriptor* PPool::insertMediumCopy (PMediaDescriptor* medium)
{
	if (!medium)
		return nullptr;
	// The pointer here owns the clone until addMedium has counted one for the tree, so a failed
	// add frees it. What is returned is held by the tree alone.
	IPtr<PMediaDescriptor> copy = IPtr<PMediaDescriptor>::adopt (medium->clone ());
	if (root)
		copy->setRoot (root);
	copy->setPool (this);
	// addMedium assigns a number once more, which changes nothing, as this one already lies above
	// all others of the file.
	assignDuplicateNumber (copy.get ());
	GTreeEntry* entry = findMediumEntry (medium);
	return addMedium (copy.get (), entry ? entry->getParentEntry () : nullptr);
}

// Sets the root on every medium, even on those that have another, where addMedium only fills in a
// missing one. Null detaches them all.
void PPool::attachToRoot (MRoot* newRoot)
{
	root = newRoot;
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	for (PMediaDescriptor* medium : media)
		medium->setRoot (root);
}

bool PPool::refreshMedia ()
{
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	for (PMediaDescriptor* medium : media)
	{
		medium->checkOnline ();
		if (!medium->getPool ())
			medium->setPool (this);
	}
	return true;
}

void PPool::mediumChanged (PMediaDescriptor* medium, int32 message)
{
	// The entry's label follows the medium's name.
	if (GTreeEntry* entry = findMediumEntry (medium))
	{
		String name (medium->getName ());
		name.toWideString ();
		// The entry is renamed and sorted in again only when the name really changed. The
		// notification goes out in any case, but directly rather than through announceTreeChange,
		// which would also mark the tree modified.
		if (entry->getName ().compare (name) != 0)
		{
			entry->setLabel (name.text16 ());
			if (GTreeEntry* parent = entry->getParentEntry ())
				parent->repositionChild (entry);
		}
	}
	notifyChanged (kTreeChanged);
}

// ---- paths ----

FNPath* PPool::getWorkingDirectory () const
{
	// A root's directory wins even when it is null; the pool's own directory counts only without a
	// root.
	if (root)
		return root->getWorkingDirectoryPath ();
	return workingDirectory;
}

void PPool::setOwnWorkingDirectory (FNPath* path)
{
	// The new path is counted before the old one is released, so passing the path already held
	// keeps it alive. The two setters that follow rely on the same order.
	if (path)
		path->addRef ();
	if (workingDirectory)
		workingDirectory->release ();
	workingDirectory = path;
}

void PPool::setDocumentPath (FNPath* path)
{
	if (path)
		path->addRef ();
	if (documentPath)
		documentPath->release ();
	documentPath = path;
}

void PPool::setUserAttributes (PUserAttributes* attributes)
{
	if (attributes)
		attributes->addRef ();
	if (userAttributes)
		userAttributes->release ();
	userAttributes = attributes;
}

// Returns the project's audio folder, made on disk if missing, as a counted path the caller has to
// release. Null comes without an alert when there is no working directory, and with one when the
// folder cannot be made.
FNPath* PPool::getAudioFolder ()
{
	FNPath* directory = getWorkingDirectory ();
	if (!directory)
		return nullptr;
	auto* folder = new FNPath (String ("Audio"), *directory, FPath::kFolder);
	FNFileSystem& files = FNFileSystem::instance ();
	if (files.folderExists (*folder) || files.createFolder (*folder))
		return folder;
	folder->release ();
	alert (u"Could not create audio directory!", 0);
	return nullptr;
}

// The id is made at the first call and kept from then on, since 0 stands for none yet. It is the
// time in milliseconds cut to 32 bits and pushed past the last id made in this process: two pools
// asking within the same millisecond get ids such as 500 and 501. Ids that were loaded or copied
// do not pass through here.
uint32 PPool::getPoolId ()
{
	static uint32 lastHandedOut = 0;
	if (poolId == 0)
	{
		using namespace std::chrono;
		auto now = system_clock::now ().time_since_epoch ();
		uint64 seconds = uint64 (duration_cast<std::chrono::seconds> (now).count ());
		uint64 millis = uint64 (duration_cast<milliseconds> (now).count ()) % 1000;
		uint32 id = uint32 (seconds * 1000 + millis);
		while (id <= lastHandedOut)
			id++;
		lastHandedOut = id;
		poolId = id;
	}
	return poolId;
}

// ---- modified mark ----

bool PPool::isModifiedState () const
{
	return tree && tree->isModified ();
}

void PPool::setModifiedState (bool state)
{
	if (tree)
		tree->setModified (state);
}

void PPool::announceTreeChange ()
{
	if (tree)
		tree->setModified (true);
	notifyChanged (kTreeChanged);
}

// ---- file operations ----

void PPool::beginFileOperation (bool stopTransport)
{
	// Each level is one of the audio device's file-operation bracket, which
	// nests: a playing transport stops where a level asks and restarts at
	// the outermost end; a recording one runs on, its takes written.
	// Without the device the recorder's loads are held alone.
	KpxDeck* deck = KpxDeck::getInstance ();
	fileOperationLevels.push_back (deck != nullptr);
	if (deck)
		deck->beginFileOperation (stopTransport);
	else
		KPXRecorder::holdLoads (true);
}

// Undoes what the matching begin did, even if the device has come or gone since. A level begun
// without the device releases the recorder's loads, and one begun on a device that is gone by now
// calls nothing. An end without a begin is ignored.
void PPool::endFileOperation ()
{
	if (fileOperationLevels.empty ())
		return;
	const bool onDeck = fileOperationLevels.back ();
	fileOperationLevels.pop_back ();
	if (!onDeck)
		KPXRecorder::holdLoads (false);
	else if (KpxDeck* deck = KpxDeck::getInstance ())
		deck->endFileOperation ();
}

int32 PPool::getFileOperationDepth ()
{
	return int32 (fileOperationLevels.size ());
}

tresult PPool::suspendAudioFileAccess (bool suspend)
{
	// The interface's pause lets a playing transport play on.
	if (suspend)
		beginFileOperation (false);
	else
		endFileOperation ();
	return kResultOk;
}

// ---- stored forms ----

bool PPool::store (FArchive& archive)
{
	if (!tree)
		return false;
	// The order of these writes is the format, and load reads in the same order. Null members are
	// written too, so that each one keeps its place.
	archive.writeObject (tree);
	archive.writeObject (workingDirectory);
	archive.writeObject (documentPath);
	archive.writeObject (recordFolder);
	archive.getStream ()->writeInt32 (int32 (poolId));
	archive.writeObject (userAttributes);
	return archive.checkStatus () == 0;
}

bool PPool::load (FArchive& archive)
{
	// Everything tied to the old tree goes before reading starts, so an archive without a tree
	// leaves the pool with none and the result is false.
	releaseOwnHistory ();
	setRecordFolderCounted (nullptr);
	adoptTree (nullptr);
	CmObject* read = archive.readObject ("GTree");
	auto* readTree = read ? FCast<GTree> (read) : nullptr;
	if (!readTree)
	{
		if (read)
			read->release ();
		return false;
	}
	adoptTree (readTree);
	// Hands on the counted object as it was read, so the result goes straight into a member; a
	// setter would count it a second time. An object of another class is released and read as
	// null.
	auto readPath = [&] () -> FNPath* {
		CmObject* object = archive.readObject ("FNPath");
		auto* path = object ? FCast<FNPath> (object) : nullptr;
		if (object && !path)
			object->release ();
		return path;
	};
	// The assignments below overwrite the members without releasing them, so the old paths have to
	// be let go here.
	setOwnWorkingDirectory (nullptr);
	setDocumentPath (nullptr);
	workingDirectory = readPath ();
	documentPath = readPath ();
	// Later fields came in with versions 1 to 3. An archive of version 1, for example, yields the
	// record folder, while the pool id and user attributes keep what they had.
	int32 version = archive.getClassVersion (kFClassName);
	if (version >= 1)
	{
		CmObject* object = archive.readObject ("GTreeEntry");
		if (auto* entry = object ? FCast<GTreeEntry> (object) : nullptr)
			setRecordFolderCounted (entry);
		// setRecordFolderCounted took a reference of its own, so the one from reading is given
		// back.
		if (object)
			object->release ();
	}
	if (version >= 2)
	{
		int32 id = 0;
		archive.getStream ()->readInt32 (id);
		poolId = uint32 (id);
	}
	if (version >= 3)
	{
		CmObject* object = archive.readObject ("PUserAttributes");
		setUserAttributes (object ? FCast<PUserAttributes> (object) : nullptr);
		if (object)
			object->release ();
	}
	// Comes last, because adoptTree cleared the folder pointers and the record folder must already
	// be read to be checked against this tree.
	repairFolders ();
	return archive.checkStatus () == 0;
}

bool PPool::storeAttributes (FAttributes& attributes)
{
	if (!tree)
		return false;
	// Here the fields are found by name, so null members are simply left out, where store has to
	// write them.
	attributes.setObject ("Media Tree", tree, false);
	if (workingDirectory)
		attributes.setObject ("Working Directory", workingDirectory, false);
	if (documentPath)
		attributes.setObject ("Document Path", documentPath, false);
	if (recordFolder)
		attributes.setObject ("Record Folder", recordFolder, false);
	attributes.setInt ("Pool ID", poolId);
	if (userAttributes)
		attributes.setObject ("User Attributes", userAttributes, false);
	return true;
}

bool PPool::loadAttributes (FAttributes& attributes)
{
	releaseOwnHistory ();
	setRecordFolderCounted (nullptr);
	adoptTree (nullptr);
	auto* readTree = FCast<GTree> (attributes.getObject ("Media Tree", "GTree"));
	if (!readTree)
		return false;
	adoptTree (readTree);
	setOwnWorkingDirectory (nullptr);
	setDocumentPath (nullptr);
	workingDirectory = FCast<FNPath> (attributes.getObject ("Working Directory", "FNPath"));
	documentPath = FCast<FNPath> (attributes.getObject ("Document Path", "FNPath"));
	// The trees and paths above keep the reference that getObject returned. The record folder is
	// counted by its setter, so that reference is released here.
	if (auto* entry = FCast<GTreeEntry> (attributes.getObject ("Record Folder", "GTreeEntry")))
	{
		setRecordFolderCounted (entry);
		entry->release ();
	}
	int64 id = 0;
	// Without a stored id the pool keeps the one it has.
	if (attributes.getInt64 ("Pool ID", id))
		poolId = uint32 (id);
	setUserAttributes (nullptr);
	userAttributes = FCast<PUserAttributes> (attributes.getObject ("User Attributes", "PUserAttributes"));
	repairFolders ();
	return true;
}

// ---- Korvathen::IMediaPool2 ----

PMediaDescriptor* PPool::mediumOf (FUnknown* unknown)
{
	// Null for null and for any object that is no medium; the interface methods answer that with
	// 2. The pointer returned is not counted.
	CmObject* object = unknown ? asCmObject (unknown) : nullptr;
	return object ? FCast<PMediaDescriptor> (object) : nullptr;
}

// The kind is compared without regard to case. Null or any word other than audio and video matches
// every medium.
bool PPool::matchesKind (PMediaDescriptor* medium, const char8* kind)
{
	if (kind && strcasecmp (kind, "audio") == 0)
		return medium->isTypeOf ("PAudioClip");
	if (kind && strcasecmp (kind, "video") == 0)
		return medium->isTypeOf ("PVideoClip");
	return true;
}

int32 PPool::countMedia (const char8* kind)
{
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	int32 count = 0;
	for (PMediaDescriptor* medium : media)
		count += matchesKind (medium, kind) ? 1 : 0;
	return count;
}

// The index counts matching media only, because it is lowered only after the kind fits: index 1 of
// "audio" among audio, video, audio is the third medium. A negative index finds nothing. The
// pointer is returned without a reference for the caller.
FUnknown* PPool::getMedium (int32 index, const char8* kind)
{
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	for (PMediaDescriptor* medium : media)
		if (matchesKind (medium, kind) && index-- == 0)
			return static_cast<Korvathen::IMedium*> (medium);
	return nullptr;
}

FUnknown* PPool::findMediumByPath (FUnknown* unknown)
{
	CmObject* object = unknown ? asCmObject (unknown) : nullptr;
	auto* path = object ? FCast<FNPath> (object) : nullptr;
	if (!path)
		return nullptr;
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	// Only first files are compared, and the first match in tree order wins when several media
	// share the file.
	for (PMediaDescriptor* medium : media)
		if (FPath* first = medium->getContentPath (0); first && first->isEqual (path))
			return static_cast<Korvathen::IMedium*> (medium);
	return nullptr;
}

tresult PPool::moveMediumToTrash (FUnknown* unknown)
{
	PMediaDescriptor* medium = mediumOf (unknown);
	if (!medium)
		return 2;
	GTreeEntry* entry = findMediumEntry (medium);
	if (!entry || !entry->getParentEntry ())
		return kResultFalse;
	return moveToTrash (medium) ? kResultOk : kResultFalse;
}

tresult PPool::insertMedium (FUnknown* unknown, int32 folderId)
{
	PMediaDescriptor* medium = mediumOf (unknown);
	if (!medium)
		return 2;
	GTreeEntry* folder = tree ? tree->findEntryById (folderId) : nullptr;
	// An id that names a medium's entry, or nothing at all, is no error: addMedium then chooses
	// the folder itself.
	if (folder && folder->getObject ())
		folder = nullptr;
	return addMedium (medium, folder) ? kResultOk : kResultFalse;
}

namespace {

/** Finds the first tree viewer of a window. */
class PoolTreeViewerFilter : public UViewFilter
{
public:
	bool matches (UView* view) const override { return view->isTypeOf ("GTreeViewer", true); }
};

// Returns the window's first tree viewer only if it shows this very tree, so a window over another
// tree is never used for selecting.
GTreeViewerBase* poolWindowViewer (UWindow* window, GTree* tree)
{
	PoolTreeViewerFilter filter;
	auto* viewer = window ? FCast<GTreeViewerBase> (window->findView (&filter, true)) : nullptr;
	return viewer && viewer->getTree () == tree ? viewer : nullptr;
}

} // namespace

UWindow* PPool::findPoolWindow () const
{
	UDesktop* desktop = UDesktop::instance ();
	if (!tree || !tree->getInformer () || !desktop)
		return nullptr;
	return desktop->findWindowByModel ("UWindow", static_cast<FObject*> (const_cast<PPool*> (this)));
}

// An entry fits when its medium is one of the wanted objects or when its first file equals a
// wanted path, so a list may mix media and paths.
bool PPoolSelectFilter::accept (GTreeEntry* entry) const
{
	CmObject* object = entry ? entry->getObject () : nullptr;
	if (!object)
		return false;
	auto* medium = FCast<PMediaDescriptor> (object);
	FPath* file = medium ? medium->getContentPath (0) : nullptr;
	for (const auto& wanted : objects)
		if (wanted.get () == object || (file && wanted && FCast<FPath> (wanted.get ()) && file->isEqual (wanted.get ())))
			return true;
	return false;
}

// Selects the entries of the given media or files in the pool window, which is opened by command
// when none is found. False when no window shows the tree, even after that, or when no entry fits.
bool PPool::showInPoolWindow (const std::vector<IPtr<CmObject>>& objects)
{
	UWindow* window = findPoolWindow ();
	if (!window)
	{
		GCommandManager::instance ().executeCommand ("Project", "Open Pool");
		window = findPoolWindow ();
	}
	GTreeViewerBase* viewer = poolWindowViewer (window, tree);
	if (!viewer)
		return false;
	const PPoolSelectFilter filter (objects);
	std::vector<GTreeEntry*> entries;
	GTreeIterator walk (tree->getRoot (), GTreeIterator::kAllObjects);
	while (GTreeEntry* entry = walk.next ())
		if (filter.accept (entry))
			entries.push_back (entry);
	if (entries.empty ())
		return false;
	// Every folder above a chosen entry is opened, so its row exists.
	for (GTreeEntry* entry : entries)
	{
		std::vector<GTreeEntry*> above;
		for (GTreeEntry* parent = entry->getParentEntry (); parent; parent = parent->getParentEntry ())
			above.push_back (parent);
		// The list runs from the nearest parent up, so going through it backwards opens the
		// folders from the root entry down.
		for (auto at = above.rbegin (); at != above.rend (); ++at)
			tree->expandEntry (*at, true);
	}
	viewer->selectEntries (entries, true, true);
	return true;
}

// Answers 0 for selected, 1 for not selected or not in the tree, and 2 when the argument is no
// medium. The window is asked for first, so without one the answer is 4 whatever was passed.
tresult PPool::isMediumSelected (FUnknown* unknown)
{
	UWindow* window = findPoolWindow ();
	GTreeViewerBase* viewer = poolWindowViewer (window, tree);
	if (!viewer)
		return 4; // no pool window shows the tree
	PMediaDescriptor* medium = mediumOf (unknown);
	if (!medium)
		return 2;
	GTreeEntry* entry = findMediumEntry (medium);
	GTreeSelection* selection = viewer->getTreeSelection ();
	return entry && selection && selection->contains (entry) ? 0 : 1;
}

tresult PPool::selectMedium (FUnknown* unknown)
{
	// Asked before showInPoolWindow, which would otherwise open a window just to select in it.
	if (!findPoolWindow ())
		return 4;
	PMediaDescriptor* medium = mediumOf (unknown);
	if (!medium)
		return 2;
	return showInPoolWindow ({sharePtr<CmObject> (medium)}) ? 0 : 1;
}

// A name that is not known leaves id as it was passed in, and the result only tests it against 0,
// so callers pass 0 in.
tresult PPool::getFolderId (const char8* name, int32& id)
{
	if (name && strcasecmp (name, "audio") == 0 && audioFolder)
		id = audioFolder->getId ();
	else if (name && strcasecmp (name, "trash") == 0 && trashFolder)
		id = trashFolder->getId ();
	return id != 0 ? kResultOk : kResultFalse;
}

tresult PPool::findFolder (int32 parentId, const char16* name, int32& id)
{
	GTreeEntry* parent = tree ? tree->findEntryById (parentId) : nullptr;
	if (!parent)
		return 2;
	String wanted (name ? name : u"");
	wanted.toWideString ();
	GTreeIterator walk (parent, GTreeIterator::kAll);
	while (GTreeEntry* entry = walk.next ())
		if (!entry->getObject () && entry->getName ().compare (wanted) == 0)
		{
			id = entry->getId ();
			return kResultOk;
		}
	return kResultFalse;
}

// Counts folders in the order of the walk below the parent and skips entries that hold an object.
// Folders inside subfolders belong to that walk as well.
tresult PPool::getSubfolder (int32 parentId, int32 index, int32& id)
{
	GTreeEntry* parent = tree ? tree->findEntryById (parentId) : nullptr;
	if (!parent)
		return 2;
	GTreeIterator walk (parent, GTreeIterator::kAll);
	while (GTreeEntry* entry = walk.next ())
		if (!entry->getObject () && index-- == 0)
		{
			id = entry->getId ();
			return kResultOk;
		}
	return kResultFalse;
}

tresult PPool::hasFolder (int32 id)
{
	return id > 0 && tree && tree->findEntryById (id) ? kResultOk : kResultFalse;
}

const char16* PPool::getFolderName (int32 id)
{
	GTreeEntry* entry = tree ? tree->findEntryById (id) : nullptr;
	// The text belongs to the entry and is good only while the entry lives and keeps its name.
	return entry ? entry->getName ().text16 () : nullptr;
}

tresult PPool::setFolderName (int32 id, const char16* name)
{
	GTreeEntry* entry = tree ? tree->findEntryById (id) : nullptr;
	if (!entry)
		return 2;
	// An entry that holds a medium cannot be renamed here, since mediumChanged makes its label
	// follow the medium's name.
	if (entry->getObject () || !entry->setName (name))
		return kResultFalse;
	announceTreeChange ();
	return kResultOk;
}

tresult PPool::createFolder (int32 parentId, const char16* name, int32* id)
{
	GTreeEntry* parent = tree ? tree->findEntryById (parentId) : nullptr;
	if (!parent)
		return 2;
	GTreeEntry* folder = tree->addFolder (parent, name);
	if (!folder)
		return kResultFalse;
	if (id)
		*id = folder->getId ();
	announceTreeChange ();
	return kResultOk;
}

tresult PPool::setRecordFolder (int32 id)
{
	GTreeEntry* entry = tree ? tree->findEntryById (id) : nullptr;
	if (!entry)
		return 2;
	return setRecordFolderEntry (entry) ? kResultOk : kResultFalse;
}

tresult PPool::expandFolder (int32 id, bool expand)
{
	GTreeEntry* entry = tree ? tree->findEntryById (id) : nullptr;
	if (!entry)
		return 2;
	// Opening or closing a folder only changes the view, so the message is sent directly instead
	// of through announceTreeChange, which would set the modified mark.
	if (entry->testFlag (GTreeEntry::kExpanded) != expand)
	{
		tree->expandEntry (entry, expand);
		notifyChanged (kTreeChanged);
	}
	return kResultOk;
}

// Copies the folder into the path object the caller passed in. 2 means the argument is no native
// path, and 4 that the folder is not available.
tresult PPool::getAudioFolderPath (FUnknown* unknown)
{
	CmObject* object = unknown ? asCmObject (unknown) : nullptr;
	auto* path = object ? FCast<FNPath> (object) : nullptr;
	if (!path)
		return 2;
	FNPath* folder = getAudioFolder ();
	if (!folder)
		return 4;
	path->assign (*folder);
	folder->release ();
	return kResultOk;
}

int32 PPool::countUserAttributes ()
{
	return userAttributes ? userAttributes->count () : 0;
}

const char16* PPool::getUserAttribute (int32 index)
{
	PUserAttribute* attribute = userAttributes ? userAttributes->at (index) : nullptr;
	return attribute ? attribute->title.text16 () : nullptr;
}

tresult PPool::getUserAttributeKey (int32 index, char8* text, int32 size)
{
	if (!userAttributes)
		return kResultFalse;
	PUserAttribute* attribute = userAttributes->at (index);
	if (!attribute || !text || size <= 0)
		return 2;
	String key = attribute->getKey ();
	// strncpy writes no terminator when the key fills the space, so the last byte is set by hand.
	// With a size of 4 the key "Scene" arrives as "Sce".
	strncpy (text, key.text8 (), size_t (size) - 1);
	text[size - 1] = 0;
	return kResultOk;
}

tresult PPool::isInTrash (FUnknown* unknown)
{
	PMediaDescriptor* medium = mediumOf (unknown);
	if (!medium)
		return 2;
	return isMediumInTrashFolder (medium) ? kResultOk : kResultFalse;
}

tresult PPool::deleteMedium (FUnknown* unknown)
{
	PMediaDescriptor* medium = mediumOf (unknown);
	if (!medium)
		return 2;
	std::vector<PMediaDescriptor*> list {medium};
	return deleteMedia (list, kDeleteFiles) ? kResultOk : kResultFalse;
}

tresult PPool::getMediumFolder (FUnknown* unknown, int32* id)
{
	PMediaDescriptor* medium = mediumOf (unknown);
	if (!medium || !id)
		return 2;
	GTreeEntry* entry = findMediumEntry (medium);
	if (!entry || !entry->getParentEntry ())
		return kResultFalse;
	*id = entry->getParentEntry ()->getId ();
	return kResultOk;
}

tresult PPool::moveMediumToFolder (FUnknown* unknown, int32 folderId)
{
	PMediaDescriptor* medium = mediumOf (unknown);
	GTreeEntry* entry = medium ? findMediumEntry (medium) : nullptr;
	GTreeEntry* folder = tree ? tree->findEntryById (folderId) : nullptr;
	if (!entry || !folder)
		return 2;
	// A medium already in the folder is a success without a move, so nothing is marked modified.
	if (entry->getParentEntry () == folder)
		return kResultOk;
	if (!tree->moveEntry (entry, folder))
		return kResultFalse;
	announceTreeChange ();
	return kResultOk;
}

// Hands out a copy of the list, so a pool opened or closed during the caller's walk does not
// disturb it. The pools are not counted, though, and may go while the copy lives.
void PPool::collectOpenPools (std::vector<PPool*>& pools)
{
	pools = openPools ();
}

// ---- installation ----

namespace {

CmObject* newRootPool (MRoot& owner)
{
	return new PPool (&owner);
}

// Takes of a recording go into the pool of the track's project.
class PoolTakeClips : public ITakeClipHandler
{
public:
	// Null when the link has no root or the root's pool is of another class; the take is then
	// neither added nor removed anywhere.
	static PPool* poolOf (MRootLink* link)
	{
		auto* owner = link ? FCast<MRoot> (link->getRootEvent ()) : nullptr;
		return owner ? FCast<PPool> (owner->getPoolObject ()) : nullptr;
	}
	void addTakeClip (MRootLink* link, PAudioClip* clip) override
	{
		if (PPool* pool = poolOf (link))
			pool->addMedium (clip);
	}
	void removeTakeClip (MRootLink* link, PAudioClip* clip) override
	{
		if (PPool* pool = poolOf (link))
			pool->removeMediumNode (clip);
	}
};

} // namespace

// Takes the current services and replaces createPool alone, so what others installed stays in
// place. The take handler is static because the tracks keep its address. Calling this again just
// sets the same values.
void PPool::install ()
{
	static PoolTakeClips takeClips;
	MRootServices services = MRootServices::current ();
	services.createPool = newRootPool;
	MRootServices::install (services);
	MAudioTrack::setTakeClipHandler (&takeClips);
	// Clips an undone edit made are deleted by the pool's rules.
	PMediaDescriptor::FileDeletionRules rules;
	rules.isFileUsedElsewhere = &PPool::isFileUsedElsewhere;
	rules.moveToTrash = &PPool::getMoveDeletedFilesToTrash;
	PMediaDescriptor::setFileDeletionRules (rules);
	// Freezing and minimising change files the studio may be playing.
	MAudioEditMethods::FileWork& work = MAudioEditMethods::fileWork ();
	// The device is looked up when the work runs rather than now, as it may not exist yet at
	// installation or may be gone later. Without it there is nothing to suspend or resume.
	work.suspendProcessing = [] (bool stopTransport) {
		if (KpxDeck* deck = KpxDeck::getInstance ())
			deck->suspend (stopTransport);
	};
	work.resumeProcessing = [] {
		if (KpxDeck* deck = KpxDeck::getInstance ())
			deck->resume ();
	};
	// A bounce is written in the type takes are recorded in.
	work.recordExtension = [] {
		KpxDeck* deck = KpxDeck::getInstance ();
		// Without a device the extension of type 1 is used, and "wav" when the type has none.
		const char16* extension = KpxDeck::getRecordFileTypeExtension (deck ? deck->getRecordFileTypeIndex () : 1);
		return std::u16string (extension ? extension : u"wav");
	};
}

ONE_TIME_STARTUP (installPoolHook, "PPool", 50)
{
	PPool::install ();
	return true;
}
