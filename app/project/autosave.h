// Auto save: copies of modified projects written at an interval into backup
// files beside them ("Song.bak" the newest, then "Song-02.bak", "Song-03.bak"
// ... older), a bounded number kept. The project file and the recent
// documents are never touched; every backup is written by the project
// writer (a sibling written, synced and renamed over its name).
//
// Rotation writes first: the new copy goes to a staging name, only then do
// the older copies move one number up (the oldest beyond the number to keep
// deleted) and the staging file is renamed over the newest name. With one
// file to keep the old backup survives until the new one is whole.
//
// A failed auto save is told once (until one succeeds again) and retried
// one interval later. Times are 64-bit milliseconds of the user
// interface's clock (the headless platform's virtual clock in tests).
//
// Main thread.
#pragma once

#include "core/ftypes.h"
#include "core/iptr.h"

#include <functional>
#include <vector>

class FNPath;
class PArrangement;

namespace AutoSave {

/** The checks of a project that has not changed since its last save come
 * this much later than one interval. */
constexpr int64 kUnchangedDelay = 10000;

struct Settings
{
	int64 interval = 900000; ///< ms
	int32 filesToKeep = 10;
};

/** Writes the document to the path while the auto-saving flag is set. */
using Writer = std::function<bool (PArrangement& document, FNPath& path)>;

/** Milliseconds of the user interface's 32-bit tick count, extended to 64
 * bits across its wrap (every call adds the wrap-safe step since the last;
 * the idle step calls it far more often than once in 49 days). */
int64 milliseconds ();

/** The document's backup path: from the file (its extension replaced by
 * "bak"; none when the file already is a backup), or, without a path or
 * with useTitle, the root's working folder with the whole title and ".bak"
 * (none for an empty title). Null when there is none. */
IPtr<FNPath> getBackupPath (PArrangement& document, bool useTitle);

/** The backup files of the path, the oldest (highest number) first and
 * the path itself last, and the first name of the sequence that does not
 * exist. True when any exists. */
bool collectBackupFiles (const FNPath& backup, std::vector<IPtr<FNPath>>& files, FNPath& next);

/** Writes the document into a staging file beside the backup path, then
 * rotates the existing backups (keeping at most filesToKeep) and renames
 * the staging file over the backup path. False (no backup moved or
 * deleted) when the write failed. */
bool saveBackup (PArrangement& document, const FNPath& backup, int32 filesToKeep, const Writer& write);

/** The idle step over the documents at the time now: due, changed documents
 * whose roots may be saved get a backup (see the notes). */
void step (const std::vector<PArrangement*>& documents, int64 now, const Settings& settings, const Writer& write);

/** After an untitled project was first saved under its own name: its
 * backups under the title (titleBackup) move to the names of the file's
 * backup path, beside it; a name already taken is never replaced, the
 * backup takes the next free number of the file's sequence instead. */
void renameBackups (PArrangement& document, const FNPath& titleBackup);

/** After a revert: the backups newer than the document's file are deleted
 * (none when the file's time cannot be read; every backup with a readable
 * time when the document has no file). */
void discardNewerBackups (PArrangement& document);

} // namespace AutoSave
