// File work of the pool on its media: deleting media with their files,
// emptying the trash, removing unused media, deleting the files recorded or
// created since the last save, checking disk space, copying media into the
// project, preparing an archive and renaming media files. Every operation that
// touches files runs inside the pool's file operation (the recording lock)
// with posted messages held back; both end on every way out (FileWork).
// While the process-wide trash switch is on, every file the pool deletes goes
// to the Trash. A file that a medium of any open pool still uses is never
// deleted, and no operation writes over an existing file or outside the
// project's folders.
#include "pool/ppool.h"

#include "audio/clips/paudioclip.h"
#include "audioformats/streams/audiocluster.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/textcodec.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "storage/ffilesystem.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpathmapper.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

bool moveDeletedFilesToTrash = false;
int32 importStatus = 0;

constexpr int32 kLongList = 100;

bool samePath (FPath* a, FPath* b)
{
	return a && b && a->isEqual (b);
}

} // namespace

PPool::FileWork::FileWork (PPool&, bool waitCursor) : cursor (waitCursor)
{
	beginFileOperation (true);
	held = FMessenger::instance ()->setDispatchSuspended (true);
	if (cursor)
		if (UController* controller = UController::instance ())
			controller->setWaitCursor (true);
}

PPool::FileWork::~FileWork ()
{
	if (cursor)
		if (UController* controller = UController::instance ())
			controller->setWaitCursor (false);
	FMessenger::instance ()->setDispatchSuspended (held);
	endFileOperation ();
}

void PPool::setMoveDeletedFilesToTrash (bool on)
{
	moveDeletedFilesToTrash = on;
}

bool PPool::getMoveDeletedFilesToTrash ()
{
	return moveDeletedFilesToTrash;
}

int32 PPool::getImportStatus ()
{
	return importStatus;
}

bool PPool::isFileUsedElsewhere (const FPath& path, const PMediaDescriptor* except)
{
	// Asked for every armed track's next take at each stop: each pool's
	// index answers (a walk of every medium of a big session cost seconds,
	// bench/pool/takenames_bench.cpp).
	std::vector<PPool*> pools;
	collectOpenPools (pools);
	for (PPool* pool : pools)
		if (pool->holdsFile (path, except))
			return true;
	return false;
}

bool PPool::isFileNameUsed (const FPath& path)
{
	std::vector<PPool*> pools;
	collectOpenPools (pools);
	for (PPool* pool : pools)
		if (pool->holdsFile (path, nullptr, true))
			return true;
	return false;
}

// The events that play the medium, held.
static std::vector<IPtr<MEvent>> eventsPlayingMedium (PMediaDescriptor& medium)
{
	std::vector<IPtr<MEvent>> users;
	for (int32 i = 0; i < medium.getUsers ().size (); i++)
		if (auto* event = static_cast<MEvent*> (medium.getUsers ().at (i)))
			users.push_back (IPtr<MEvent>::share (event));
	return users;
}

void PPool::forgetMediaInProject (const std::vector<PMediaDescriptor*>& media)
{
	// Every event that plays a medium leaves the node that holds it.
	for (PMediaDescriptor* medium : media)
		for (auto& event : eventsPlayingMedium (*medium))
			if (MDataNode* node = event->getParentNode ())
				node->removeChild (event.get ());
}

bool PPool::deleteMedia (const std::vector<PMediaDescriptor*>& media, int32 flags)
{
	if (media.empty ())
		return true;
	std::vector<IPtr<PMediaDescriptor>> held;
	for (PMediaDescriptor* medium : media)
		held.push_back (IPtr<PMediaDescriptor>::share (medium));
	if (!(flags & kDeleteFiles))
	{
		forgetMediaInProject (media);
		for (PMediaDescriptor* medium : media)
			removeMediumNode (medium);
		announceTreeChange ();
		return true;
	}
	bool failed = false;
	std::vector<PMediaDescriptor*> removed;
	{
		FileWork work (*this, media.size () > size_t (kLongList));
		for (PMediaDescriptor* medium : media)
		{
			FPath* path = medium->getContentPath (0);
			// A file another medium of any open pool plays stays.
			if (path && !isFileUsedElsewhere (*path, medium) && FNFileSystem::instance ().fileExists (*path))
			{
				if (!medium->removeFile (moveDeletedFilesToTrash))
				{
					failed = true;
					continue;
				}
			}
			removed.push_back (medium);
		}
	}
	forgetMediaInProject (removed);
	for (PMediaDescriptor* medium : removed)
		removeMediumNode (medium);
	announceTreeChange ();
	if (failed && (flags & kReportFailures))
		alert (u"Error: Some files were not deleted!", 0);
	return !failed;
}

bool PPool::emptyTrash (int32 flags)
{
	if (!trashFolder)
		return false;
	std::vector<PMediaDescriptor*> media;
	GTreeIterator walk (trashFolder, GTreeIterator::kAllObjects);
	while (GTreeEntry* entry = walk.next ())
		if (auto* medium = FCast<PMediaDescriptor> (entry->getObject ()))
			media.push_back (medium);
	bool ok = deleteMedia (media, flags);
	// What could not be deleted does not stay in the pool's trash either:
	// its files stay on disk.
	if (trashFolder->getFirstChild ())
	{
		std::vector<PMediaDescriptor*> left;
		GTreeIterator rest (trashFolder, GTreeIterator::kAllObjects);
		while (GTreeEntry* entry = rest.next ())
			if (auto* medium = FCast<PMediaDescriptor> (entry->getObject ()))
				left.push_back (medium);
		for (PMediaDescriptor* medium : left)
		{
			medium->setPool (nullptr);
			medium->setRoot (nullptr);
		}
		trashFolder->removeAllChildren ();
		announceTreeChange ();
	}
	return ok;
}

int32 PPool::removeUnusedMedia (GActionProcessorBase* history, bool intoTrash, bool includeTrash)
{
	std::vector<PMediaDescriptor*> media, unused;
	collectMedia (media);
	for (PMediaDescriptor* medium : media)
	{
		if (medium->isTypeOf ("PPackageMedium") || medium->countInstances () > 0)
			continue;
		GTreeEntry* entry = findMediumEntry (medium);
		bool inTrash = entry && entry->getParentEntry () == trashFolder;
		if (!inTrash || (includeTrash && !intoTrash))
			unused.push_back (medium);
	}
	if (unused.empty ())
		return 0;
	if (history && intoTrash)
	{
		// One step of the project's history: the media are unused, so no
		// event leaves the project; only their entries move.
		auto action = adoptPtr (new GAction);
		for (PMediaDescriptor* medium : unused)
			if (GTreeEntry* entry = findMediumEntry (medium); entry && trashFolder)
				action->addTarget (new GTreeMoveCommand (tree, entry, trashFolder), false);
		if (action->countTargets () == 0)
			return 0;
		if (!history->performAction (action.get (), translate (u"Trash Unused Media")))
			return 0;
		announceTreeChange ();
		return int32 (unused.size ());
	}
	std::vector<IPtr<PMediaDescriptor>> held;
	for (PMediaDescriptor* medium : unused)
		held.push_back (IPtr<PMediaDescriptor>::share (medium));
	forgetMediaInProject (unused);
	for (PMediaDescriptor* medium : unused)
		if (intoTrash)
			moveToTrash (medium);
		else
			removeMediumNode (medium);
	announceTreeChange ();
	return int32 (unused.size ());
}

bool PPool::removeMissingMedia (GActionProcessorBase* history)
{
	std::vector<PMediaDescriptor*> media, missing;
	collectMedia (media);
	for (PMediaDescriptor* medium : media)
		if (!medium->isOnline () && !medium->checkOnline ())
			missing.push_back (medium);
	if (missing.empty ())
		return false;
	std::vector<IPtr<PMediaDescriptor>> held;
	for (PMediaDescriptor* medium : missing)
		held.push_back (IPtr<PMediaDescriptor>::share (medium));
	if (history)
	{
		// One step: the events that play the media leave their nodes, then
		// the media's entries leave the tree; undo runs it backwards.
		auto action = adoptPtr (new GAction);
		for (PMediaDescriptor* medium : missing)
			for (auto& event : eventsPlayingMedium (*medium))
				if (MDataNode* node = event->getParentNode ())
					action->addTarget (new MRemoveCommand (event.get (), node), false);
		for (PMediaDescriptor* medium : missing)
			if (GTreeEntry* entry = findMediumEntry (medium))
				action->addTarget (new GTreeRemoveCommand (tree, entry), false);
		if (!history->performAction (action.get (), translate (u"Remove Missing Files")))
			return false;
	}
	else
	{
		forgetMediaInProject (missing);
		for (PMediaDescriptor* medium : missing)
			removeMediumNode (medium);
	}
	tree->setModified (true);
	announceTreeChange ();
	return true;
}

int32 PPool::deleteUnsavedFiles (bool ask)
{
	std::vector<PPool*> others;
	collectOpenPools (others);
	others.erase (std::remove (others.begin (), others.end (), this), others.end ());
	std::vector<PMediaDescriptor*> media, recorded, created;
	collectMedia (media);
	for (PMediaDescriptor* medium : media)
	{
		uint32 marks = medium->getDescriptorFlags ();
		if ((marks & PMediaDescriptor::kSaved) || !(marks & (PMediaDescriptor::kRecorded | PMediaDescriptor::kCreated)))
			continue;
		FPath* path = medium->getContentPath (0);
		if (path && isFileUsedElsewhere (*path, medium))
			continue;
		((marks & PMediaDescriptor::kRecorded) ? recorded : created).push_back (medium);
	}
	bool deleteRecorded = !recorded.empty ();
	bool deleteCreated = !created.empty ();
	if (ask && deleteRecorded)
		deleteRecorded = alert (u"You have recorded new files since the last time you saved the project.\n"
		                        u"Do you want to delete these?",
		                        1, u"Delete", u"No") == 1;
	if (ask && deleteCreated)
		deleteCreated = alert (u"You have created new files since the last time you saved the project.\n"
		                       u"Do you want to delete these?",
		                       1, u"Delete", u"No") == 1;
	std::vector<PMediaDescriptor*> chosen;
	if (deleteRecorded)
		chosen.insert (chosen.end (), recorded.begin (), recorded.end ());
	if (deleteCreated)
		chosen.insert (chosen.end (), created.begin (), created.end ());
	int32 deleted = 0;
	if (!chosen.empty ())
	{
		FileWork work (*this, chosen.size () > size_t (kLongList));
		for (PMediaDescriptor* medium : chosen)
			deleted += medium->removeFile (moveDeletedFilesToTrash) ? 1 : 0;
	}
	return deleted;
}

bool PPool::checkDiskSpace (const std::vector<PMediaDescriptor*>& media, int32 targetBits, double targetRate)
{
	IPtr<FNPath> folder = IPtr<FNPath>::adopt (getAudioFolder ());
	if (!folder)
		return false;
	uint64 free = 0, total = 0;
	if (!FNFileSystem::instance ().getVolumeSpace (*folder, &free, &total))
		return true; // unknown: the writes themselves will tell
	int64 budget = int64 (free);
	for (PMediaDescriptor* medium : media)
	{
		auto* path = FCast<FNPath> (medium->getContentPath (0));
		if (!path)
			continue;
		double factor = targetRate > 0 && medium->getSampleRate () > 0 ? targetRate / medium->getSampleRate () : 1.;
		double size = 0;
		if (auto* clip = FCast<PAudioClip> (medium))
		{
			int32 frameBytes = clip->getCluster () ? clip->getCluster ()->getFrameSize () : 0;
			int32 bits = clip->getSampleSize ();
			if (targetBits > 0 && bits > 0)
				factor *= double (targetBits) / double (bits);
			size = double (clip->getFrameCount ()) * frameBytes + 1000.;
		}
		else
			size = double (FNFileSystem::instance ().getFileSize (*path));
		int64 need = int64 (size * factor);
		if (need < 1)
			continue;
		budget -= need;
		if (budget <= 999)
			return false;
	}
	return true;
}

IPtr<FNPath> PPool::uniqueTargetIn (const FNPath& folder, const FPath& source)
{
	// A name from a file is one name: a separator or dot entry in it would
	// lead the target out of the folder.
	String name (source.getName ());
	name.toWideString ();
	if (!isPlainName (name.text16 ()))
		return {};
	auto target = adoptPtr (new FNPath (name, folder, FPath::kFile));
	if (FNFileSystem::instance ().fileExists (*target))
		target->makeUnique ();
	if (FNFileSystem::instance ().fileExists (*target) || !target->isInside (folder))
		return {};
	return target;
}

bool PPool::isPlainName (const char16* name)
{
	if (!name || !name[0])
		return false;
	String text (name);
	text.toMultiByte (kCodePageUTF8);
	const char* bytes = text.text8 ();
	size_t length = bytes ? std::strlen (bytes) : 0;
	if (length == 0 || length > 255)
		return false;
	if (std::strcmp (bytes, ".") == 0 || std::strcmp (bytes, "..") == 0)
		return false;
	return std::strchr (bytes, '/') == nullptr;
}

PMediaDescriptor* PPool::copyMediumIntoPool (PMediaDescriptor* medium, std::vector<IPtr<PMediaDescriptor>>& out)
{
	if (!medium)
		return nullptr;
	importStatus = 0;
	auto take = [&] (PMediaDescriptor* result) {
		out.insert (out.begin (), IPtr<PMediaDescriptor>::share (result));
		if (root)
			result->setRoot (root);
		result->setPool (this);
		return result;
	};
	CmObject* ownerObject = medium->getPool ();
	auto* owner = ownerObject ? FCast<PPool> (ownerObject) : nullptr;
	if (medium->getDescriptorFlags () & PMediaDescriptor::kRecorded)
		if (!owner || owner == this)
			return take (medium);
	FPath* first = medium->getContentPath (0);
	bool foreign = owner && owner != this;
	if (foreign && owner->isMediumInTrashFolder (medium))
		return nullptr;
	// Reuse a medium of this pool over the same file, or one copied from it.
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	for (PMediaDescriptor* own : media)
	{
		if (own->isCompound ())
			continue;
		bool same = samePath (own->getContentPath (0), first);
		if (!same && first)
		{
			String origin, full;
			FStringIDAttribute* entry = own->findAttribute ("OrigPath");
			if (entry && entry->getKind () == FAttributeValue::kText && first->getFullPath (full))
			{
				origin.assign (entry->isText16 () ? ConstString (entry->getText16 ()) : ConstString (entry->getText8 ()));
				origin.toWideString ();
				full.toWideString ();
				same = origin.compare (full) == 0;
			}
		}
		if (same)
			return own != medium ? (out.insert (out.begin (), IPtr<PMediaDescriptor>::share (own)), own) : nullptr;
	}
	if (!first || !FNFileSystem::instance ().fileExists (*first))
	{
		String text;
		if (first)
			first->getFullPath (text);
		text.toWideString ();
		text.append (u"  Error: Medium type not supported or invalid medium!");
		alert (text.text16 (), 0);
		importStatus = 3;
		return nullptr;
	}
	// The file is used where it is; a foreign medium as its copy.
	if (foreign)
	{
		auto copy = IPtr<PMediaDescriptor>::adopt (medium->clone ());
		return take (copy.get ());
	}
	return take (medium);
}

bool PPool::prepareArchive ()
{
	FNPath* directory = getWorkingDirectory ();
	if (!directory)
		return false;
	IPtr<FNPath> audio = IPtr<FNPath>::adopt (getAudioFolder ());
	if (!audio)
		return false;
	std::vector<PMediaDescriptor*> media, selected;
	collectMedia (media);
	for (PMediaDescriptor* medium : media)
		if (!medium->isOnline ())
		{
			if (alert (u"There are missing files!", 0, u"Find", u"Cancel") != 1)
				return false;
			return checkFiles (true, false);
		}
	bool asked = false;
	bool copyVideo = true, videoAsked = false;
	for (PMediaDescriptor* medium : media)
	{
		FPath* path = medium->getContentPath (0);
		if (!path || isMediumInTrashFolder (medium) || FNFileSystem::instance ().isInsideArchive (*path))
			continue;
		if (path->isInside (*directory))
			continue;
		if (medium->isTypeOf ("PVideoClip"))
		{
			if (!videoAsked)
			{
				videoAsked = asked = true;
				copyVideo = alert (u"Do you want to copy video files too?", 1, u"Copy", u"No") == 1;
			}
			if (!copyVideo)
				continue;
		}
		selected.push_back (medium);
	}
	if (selected.empty ())
	{
		alert (u"Pool is ready for archive!", 2);
		return true;
	}
	// A take still being finished would be copied with its short header
	// (and the medium then points at the copy): waited for, else refused.
	for (PMediaDescriptor* medium : selected)
		if (isTakeUnfinished (*medium))
		{
			alert (kArchiveTakeUnfinished, 0);
			return false;
		}
	if (!checkDiskSpace (selected, -1, -1))
	{
		alert (u"Not enough disk space available for copying all files !\n\nAction cancelled!", 0);
		return false;
	}
	if (!asked && alert (u"External files will be copied into the working directory!", 1, u"Proceed", u"Cancel") != 1)
		return false;
	bool failed = false, copied = false;
	{
		FileWork work (*this, true);
		for (PMediaDescriptor* medium : selected)
		{
			FPath* source = medium->getContentPath (0);
			FNPath& folder = medium->isTypeOf ("PAudioClip") ? *audio : *directory;
			IPtr<FNPath> target = uniqueTargetIn (folder, *source);
			int32 error = 0;
			FPath* made = target ? FNFileSystem::instance ().copyElement (*source, *target, nullptr, &error) : nullptr;
			if (!made)
			{
				failed = true;
				continue;
			}
			auto* native = FCast<FNPath> (made);
			if (native)
			{
				medium->setContent (native, 0);
				medium->markCreated ();
				copied = true;
			}
			made->release ();
		}
	}
	alert (failed ? u"Error: Some files have not been copied!" : u"Pool is ready for archive!", failed ? 0 : 2);
	if (copied)
		announceTreeChange ();
	return !failed;
}
