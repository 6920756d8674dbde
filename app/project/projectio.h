// Saving and opening project files with their questions and messages.
//
// Saving never destroys the previous file before the new one is complete:
// the project is written into a numbered sibling ("-NN" before the
// extension) beside the target, flushed and synced to its disk, then renamed
// over the target in one step and the folder synced. A failed write (a full
// disk, a stream error) deletes the sibling and leaves the previous file as
// it was; a process killed while writing leaves the previous file and at
// most a sibling. Before overwriting a file another program wrote, or a
// read-only one, the user is asked.
//
// Opening releases everything it holds on every way out: the recording
// lock, the plug-in editor guard and the archive error hook.
//
// Questions and alerts go through ProjectDialogs (runAlert by default;
// tests script the answers). Main thread.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/farchive.h"

#include <functional>

class CmObject;
class FFileType;
class FNPath;
class PAppVersion;
class PArrangement;
class UProgressHook;

/** How questions and alerts reach the user: the text, the alert kind (0
 * warning, 1 question, 2 information) and up to three buttons; the answer
 * is the number of the button (1 to 3) or 0 when closed otherwise. */
struct ProjectDialogs
{
	using Ask = int32 (*) (const char16* text, int32 kind, const char16* button1, const char16* button2,
	                       const char16* button3);
	Ask ask;
	/** The installed dialogs (runAlert by default). */
	static ProjectDialogs& current ();
	/** Installs dialogs; answers the previous ones. */
	static ProjectDialogs install (const ProjectDialogs& dialogs);
};

/** The beginning of what a failed save tells (its cause follows on the
 * next line), translated. */
inline constexpr const char8* kProjectSaveFailedMessage = "The project could not be saved, because:\n";

/** Faults the tests inject into the writer: called at each stage with the
 * sibling's native path; a non-zero answer is taken as that system error
 * (for example ENOSPC at kWritten). Null: none. */
struct ProjectWriteFaults
{
	enum Stage : int32
	{
		kWritten = 1,      ///< the form is written, before flush and sync
		kBeforeRename = 2, ///< the sibling is complete and synced
	};
	using Hook = int32 (*) (int32 stage, const char8* siblingPath);
	static Hook& hook ();
};

/** What saving needs of the application. */
struct ProjectWriteOptions
{
	/** This program's record (required). */
	PAppVersion* version = nullptr;
	/** The application's document type (the form of backup files). */
	const FFileType* documentType = nullptr;
	/** Whether a record other than this program's is of the same or a newer
	 * version (decides the wording of the question). */
	std::function<bool (PAppVersion*)> isSameOrNewerVersion;
	/** The name and version text of this program, for the question. */
	String programName;
	bool usePoolCacheFile = false;
	/** The arrangement of the project's windows captured for this save
	 * (UWindowLayout), stored as the file's "WindowLayouts"; null stores
	 * none. */
	CmObject* windowLayout = nullptr;
};

/** Writes the document to the path (its own when null): true when the
 * project was written, to the path or to a new file the document now
 * refers to. */
bool writeProjectFile (PArrangement& document, const FNPath& path, const ProjectWriteOptions& options);

/** What opening needs of the application. */
struct ProjectReadOptions
{
	std::function<bool (PAppVersion*)> canLoadVersion;
	bool usePoolCacheFile = false;
	bool projectLayoutsEnabled = false;
	/** Whether the pool may ask the user when the project was copied or its
	 * working directory cannot be settled alone (false: it never asks; the
	 * project of an unpacked pack is read so). */
	bool interactive = true;
	/** Where set, a file that does not read as a project (it cannot be
	 * opened, its version record is refused, its body is damaged) is told
	 * through it, once: true when it told the user, false leaves it to the
	 * reader's own alert. A cancelled read tells nothing. */
	std::function<bool ()> tellUnreadable;
};

/** Reading a file larger than kThreshold bytes shows a progress window
 * ("Reading Project File...", the file's name, a cancel button) that the
 * read advances every hundredth of the file; a cancelled read opens
 * nothing and tells nothing. Tests replace the factory (the hook it makes
 * is the reader's). */
struct ProjectReadProgress
{
	static constexpr int64 kThreshold = 409600;
	using Factory = UProgressHook* (*) (const char16* title, const char16* text);
	static Factory& factory ();
};

/** The archive error hook of one project read (binary and XML forms): a
 * damaged file sets the message shown after loading; classes of optional
 * components this program lacks become load warnings of the application
 * (once per kind), other unknown classes are passed over. */
class PSeqArchiveErrorHook : public IArchiveErrorHook
{
public:
	/** Empty, or the text to alert once the project has been read. */
	String message;
	void onArchiveError (int32 code, const char* className) override;

	/** The warning key for an unknown stored class ("warpPreset" for the
	 * time-stretch presets), null for classes that are not optional
	 * components. */
	static const char8* optionalComponentKey (const char8* className);
};

/** Reads a project file into a new document (one reference for the caller),
 * or null with the message the failure calls for. The document keeps the
 * file's path and version record; a projectFolder makes it a new untitled
 * project in that folder (a template). The window layout read with the
 * project (the file's, else an older layout the root kept) goes to
 * windowLayout when given. The message of the archive error hook goes to
 * hookMessage when given (the caller tells it), else it is alerted here. */
IPtr<PArrangement> readProjectFile (const FNPath& path, const ProjectReadOptions& options, FNPath* projectFolder = nullptr,
                                    IPtr<CmObject>* windowLayout = nullptr, String* hookMessage = nullptr);

/** What a project open holds from its first step to its last, released on
 * every way out: the engine's recording lock (no recording starts or stops
 * meanwhile), the plug-in editor guard (no plug-in editor opens while the
 * project loads) and the open projects' opening mark (MProject::isOpening:
 * the sample rate question waits for the open's end). Nested holds are
 * counted. */
class ProjectOpenHold
{
public:
	ProjectOpenHold ();
	~ProjectOpenHold ();
	ProjectOpenHold (const ProjectOpenHold&) = delete;
	ProjectOpenHold& operator= (const ProjectOpenHold&) = delete;

private:
	struct Parts;
	Parts* parts;
};

/** Before a project file opens: when its auto-save file (the same name with
 * the extension "bak") is newer, the user may open that instead (it is
 * renamed to a free project name beside the file first) or delete it.
 * Answers the file to open, or null when the open ends (the backup could
 * not be renamed). */
IPtr<FNPath> checkNewerBackup (const FNPath& path);

/** Unpacks a project pack into a subfolder (named like the pack) of the
 * folder and reads the first XML project in it. An entry whose name would
 * leave the target (absolute, "..", a separator inside a name) is never
 * written: the resource archive drops such entries when it reads the pack's
 * directory and refuses them when extracting; a failed extraction removes
 * the target folder. */
IPtr<PArrangement> openProjectPack (const FNPath& pack, const FNPath& folder, const ProjectReadOptions& options);
/** The unpacking of openProjectPack alone: the first XML project directly in
 * the target folder (a new path for the caller), or null after the message
 * the failure calls for (the user's cancel tells nothing). The program's
 * open reads the project it answers as any project file. */
IPtr<FNPath> unpackProjectPack (const FNPath& pack, const FNPath& folder);
