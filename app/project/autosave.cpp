/*
 * Passes over the given documents in step, picks those that are due and changed, and has
 * saveBackup write and rotate their copies. Each document carries its own state: the auto-save
 * mark says from when its interval runs, and kAutoSaveFailed says whether a failure was already
 * told. The error travels from the writer to the message through PSaveContext. The names of a
 * backup sequence come from backupNumbered, and collectBackupFiles walks them for the rotation,
 * the renaming after a first save and the clean-up after a revert.
 */
#include "app/project/autosave.h"

#include "app/project/parrangement.h"
#include "app/project/projectfile.h"
#include "app/project/projectio.h"
#include "components/applicationservices.h"
#include "model/root/mroot.h"
#include "objects/cmtime.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"

#include <cerrno>
#include <cstdio>

namespace {

String stemOf (const FNPath& path)
{
	String stem;
	path.getNameWithoutExtension (stem, false);
	// Callers append 16-bit text to the stem and read it through text16, so it is made wide here.
	stem.toWideString ();
	return stem;
}

// The name of the sequence's entry: the backup path itself for 1, else
// "-%02d" after its stem.
FNPath backupNumbered (const FNPath& backup, int32 number)
{
	FNPath path (backup);
	if (number <= 1)
		return path;
	String name (stemOf (backup));
	// Sixteen bytes hold the longest result: a dash, ten digits, ".bak" and the terminator. Two
	// digits are only the least width, so 3 gives "-03.bak" and 100 gives "-100.bak".
	char8 suffix[16];
	std::snprintf (suffix, sizeof (suffix), "-%02d.bak", int (number));
	String tail (suffix);
	tail.toWideString ();
	name.append (tail);
	path.setName (name);
	path.setFileType (ProjectFile::backupType ());
	return path;
}

// The flag on the document keeps a failure that repeats at every interval from asking each time;
// step clears it after a backup succeeds. An error of 0 means the write failed without a system
// error, which selects the text about a corrupt project.
void tellOnce (PArrangement& document, int32 error)
{
	if (document.getDocumentFlags () & PArrangement::kAutoSaveFailed)
		return;
	document.setDocumentFlag (PArrangement::kAutoSaveFailed, true);
	String text;
	if (error == 0)
		text.assign (getTranslatedLiteral ("Auto Save failed, because the project is corrupt.\nPlease save the "
		                                   "project under a new name and restart the program."));
	else
	{
		text.assign (getTranslatedLiteral ("Auto Save failed, because:\n"));
		text.toWideString ();
		String reason;
		FNFileSystem::getErrorText (error, reason);
		reason.toWideString ();
		text.append (reason);
		text.append (getTranslatedLiteral ("\nAuto Save will try again."));
	}
	text.toWideString ();
	ProjectDialogs::current ().ask (text.text16 (), 0, nullptr, nullptr, nullptr);
}

// A document refused here keeps its mark, so it is still due at the first step after its root has
// settled.
bool rootMayBeSaved (PArrangement& document)
{
	MRoot* root = document.getRoot ();
	return root && !root->isClosing () && !root->isActivating () && !root->isRemovingTracks ();
}

} // namespace

namespace AutoSave {

int64 milliseconds ()
{
	static uint32 last = UController::getTickCount ();
	static int64 total = int64 (last);
	const uint32 now = UController::getTickCount ();
	// The unsigned difference stays right across the wrap: from 0xFFFFFF00 to 0x00000200 it is
	// 0x300.
	total += int64 (uint32 (now - last));
	last = now;
	return total;
}

IPtr<FNPath> getBackupPath (PArrangement& document, bool useTitle)
{
	FNPath* file = document.getPath ();
	if (file && !useTitle)
	{
		if (file->getFileType ().matches (ProjectFile::backupType ()))
			return {};
		auto path = adoptPtr (new FNPath (*file));
		path->setFileType (ProjectFile::backupType ());
		path->setExtension (true);
		return path;
	}
	const String& title = document.GDocument::getTitle ();
	MRoot* root = document.getRoot ();
	if (title.isEmpty () || !root || !root->getWorkingDirectoryPath ())
		return {};
	auto path = adoptPtr (new FNPath (*root->getWorkingDirectoryPath ()));
	String name (title);
	name.toWideString ();
	name.append (u".bak");
	path->descend (name, FPath::kFile);
	path->setFileType (ProjectFile::backupType ());
	return path;
}

bool collectBackupFiles (const FNPath& backup, std::vector<IPtr<FNPath>>& files, FNPath& next)
{
	FNFileSystem& system = FNFileSystem::instance ();
	files.clear ();
	FNPath candidate (backup);
	// The walk ends at the first missing number, so files behind a gap are not found: with
	// "Song.bak" and "Song-03.bak" only the first is listed.
	for (int32 number = 2; system.fileExists (candidate); number++)
	{
		files.insert (files.begin (), adoptPtr (new FNPath (candidate)));
		FNPath following = backupNumbered (backup, number);
		// Without this check a name that did not change with its number would keep the loop
		// running for ever.
		if (following.isEqual (&candidate))
			break;
		candidate = following;
	}
	next = candidate;
	return !files.empty ();
}

bool saveBackup (PArrangement& document, const FNPath& backup, int32 filesToKeep, const Writer& write)
{
	FNFileSystem& system = FNFileSystem::instance ();
	// The new copy first, under a name outside the sequence.
	FNPath stage (backup);
	String name (stemOf (backup));
	name.append (u".autosave.bak");
	stage.setName (name);
	stage.setFileType (ProjectFile::backupType ());
	// A staging file that is already there is left alone and another name is taken.
	if (system.fileExists (stage))
		stage.makeUnique ();
	PSaveContext& context = PSaveContext::current ();
	context.autoSaving = true;
	// Cleared before each write, so that an error left by an earlier document is not reported for
	// this one.
	context.autoSaveError = 0;
	const bool written = write (document, stage);
	context.autoSaving = false;
	if (!written)
	{
		system.deleteFile (stage);
		return false;
	}
	// Then the older copies move one number up; beyond the number to keep
	// they go. A file that cannot be moved or deleted stays as it is.
	std::vector<IPtr<FNPath>> files;
	FNPath next;
	collectBackupFiles (backup, files, next);
	const int32 count = int32 (files.size ());
	const int32 keep = filesToKeep < 1 ? 1 : filesToKeep;
	// Highest number first, so each copy moves to a name that was just vacated. With five files
	// and three to keep, 05, 04 and 03 are deleted, then 02 becomes 03 and the newest becomes 02.
	for (int32 index = count - 1; index >= 0; index--)
	{
		FNPath current = backupNumbered (backup, index + 1);
		if (index + 1 < keep)
			system.moveElement (current, backupNumbered (backup, index + 2), false);
		else if (index > 0)
			system.deleteFile (current);
		// The newest name is replaced by the new copy in one step below.
	}
	if (!system.replaceFile (stage, backup))
	{
		system.deleteFile (stage);
		document.setModified (); // the changes are in no backup
		// Any value but 0 makes tellOnce give the error's text and the promise to try again, not
		// the text about a corrupt project.
		PSaveContext::current ().autoSaveError = EIO;
		return false;
	}
	return true;
}

void step (const std::vector<PArrangement*>& documents, int64 now, const Settings& settings, const Writer& write)
{
	for (PArrangement* document : documents)
	{
		if (!document || !rootMayBeSaved (*document))
			continue;
		// A mark of 0 means the interval has not started; it starts now, so the first backup comes
		// one full interval later.
		if (document->getAutoSaveMark () == 0)
			document->setAutoSaveMark (now);
		if (now - document->getAutoSaveMark () < settings.interval)
			continue;
		if (!document->hasUnsavedChanges (true))
		{
			// The mark lies in the future, so the difference above stays negative for the first
			// ten seconds: checked at 125000 with an interval of 60000, the document is due again
			// at 195000.
			document->setAutoSaveMark (now + kUnchangedDelay);
			continue;
		}
		IPtr<FNPath> backup = getBackupPath (*document, false);
		if (!backup)
			continue;
		if (saveBackup (*document, *backup, settings.filesToKeep, write))
			document->setDocumentFlag (PArrangement::kAutoSaveFailed, false);
		else
			tellOnce (*document, PSaveContext::current ().autoSaveError);
		// Tried again one interval later.
		document->setAutoSaveMark (now);
	}
}

void renameBackups (PArrangement& document, const FNPath& titleBackup)
{
	// The document must have its file path by now, since the new names are derived from it.
	IPtr<FNPath> fileBackup = getBackupPath (document, false);
	if (!fileBackup || fileBackup->isEqual (&titleBackup))
		return;
	std::vector<IPtr<FNPath>> files;
	FNPath next;
	if (!collectBackupFiles (titleBackup, files, next))
		return;
	FNFileSystem& system = FNFileSystem::instance ();
	const String titleStem (stemOf (titleBackup));
	const String fileStem (stemOf (*fileBackup));
	for (const IPtr<FNPath>& file : files)
	{
		String name (stemOf (*file));
		if (!name.startsWith (titleStem, 1))
			continue;
		String renamed (fileStem);
		// Keeps what follows the title's stem, the number if there is one: "Title-02" becomes
		// "Song-02". The prefix check above keeps the offset inside the name.
		renamed.append (name.text16 () + titleStem.length ());
		renamed.append (u".bak");
		FNPath target (*fileBackup);
		target.setName (renamed);
		target.setFileType (ProjectFile::backupType ());
		if (system.fileExists (target))
		{
			// Never over a backup of the file: the next free number.
			std::vector<IPtr<FNPath>> existing;
			// Only the last argument matters here: it overwrites target with the first unused name
			// of the file's sequence.
			collectBackupFiles (*fileBackup, existing, target);
		}
		system.moveElement (*file, target, false);
	}
}

void discardNewerBackups (PArrangement& document)
{
	FNFileSystem& system = FNFileSystem::instance ();
	CmTime fileTime, created;
	FNPath* file = document.getPath ();
	const bool timeRead = file && system.getDates (*file, fileTime, created);
	if (file && !timeRead)
		return;
	IPtr<FNPath> backup = getBackupPath (document, false);
	if (!backup)
		return;
	std::vector<IPtr<FNPath>> files;
	FNPath next;
	// The list is complete before the first deletion, because a deleted number would end the walk
	// early.
	collectBackupFiles (*backup, files, next);
	for (const IPtr<FNPath>& each : files)
	{
		CmTime backupTime;
		if (!system.getDates (*each, backupTime, created))
			continue;
		// Only a strictly later time counts as newer; a backup with the same time as the file
		// stays.
		if (!file || backupTime.compare (&fileTime) > 0)
			system.deleteFile (*each);
	}
}

} // namespace AutoSave
