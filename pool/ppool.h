// PPool: the media pool of one project. Every medium the project uses lies in
// a tree of folders (GTree): "Audio" (ID 1), optionally "Video" (ID 2) and
// "Trash" (ID 3) at the top, folders of any depth below. The pool numbers
// duplicates of one file, keeps the record folder (inside the audio folder),
// the working directory of a pool without root, the pool file's path, the user
// attribute definitions and a pool ID; it is stored with the project (binary
// and attribute form) and alone as a pool file (poolfile.cpp). Media are
// found by pointer: duplicates of one file compare equal but are distinct
// media. Main thread.
#pragma once

#include "audio/clips/pmediadescriptor.h"
#include "core/iptr.h"
#include "model/root/mrootservices.h"
#include "pool/imediapool.h"

#include <memory>
#include <vector>

class CmContainer;
class FFileType;
class FMessage;
class FNPath;
class FNPathMapper;
class PMissingFilesPanel;
class FStream;
class GActionProcessor;
class GActionProcessorBase;
class GTree;
class GTreeEntry;
class UWindow;
class MRoot;
class MTransferMatrix;
class PAudioClip;
class PUserAttributes;

/** Class version 3. Change codes to dependents: 100 record folder, 101 tree. */
class PPool : public CmObject, public Korvathen::IMediaPool2, public IRootPool, public IMediumPoolLink
{
	DECLARE_CMCLASS (PPool, CmObject)
public:
	enum Changes : int32
	{
		kRecordFolderChanged = 100,
		kTreeChanged = 101,
	};
	enum FolderIds : int32
	{
		kAudioFolderId = 1,
		kVideoFolderId = 2,
		kTrashFolderId = 3,
		kPackagesFolderId = -1,
	};

	/** No tree (a pool to be read). */
	PPool ();
	/** The pool of a root: the default tree and the user attributes of the
	 * settings group "MediaUserAttr". */
	explicit PPool (MRoot* root);
	/** A pool without root over its own working directory (a reference is
	 * added), with the default tree. */
	explicit PPool (FNPath* workingDirectory);
	PPool (const PPool& other);
	~PPool () override;
	PPool& operator= (const PPool&) = delete;

	tresult queryInterface (const TUID iid, void** object) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// ---- stored forms (class version 3) ----
	/** Tree, working directory, document path, record folder entry, pool
	 * ID, user attributes; the folders are repaired after reading. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** "Media Tree", "Working Directory", "Document Path", "Record Folder",
	 * "Pool ID", "User Attributes". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// ---- tree and folders ----
	GTree* getTree () const { return tree; }
	GTreeEntry* getAudioFolderEntry () const { return audioFolder; }
	GTreeEntry* getTrashFolderEntry () const { return trashFolder; }
	/** The folder recordings go to: the record folder, else the audio folder. */
	GTreeEntry* getRecordTarget () const;
	GTreeEntry* getRecordFolderEntry () const { return recordFolder; }
	/** Sets a folder inside the audio folder (the audio folder itself or
	 * null clears it); change 100. False for a folder outside. */
	bool setRecordFolderEntry (GTreeEntry* folder);
	void buildDefaultTree ();
	/** Gives a read tree its fixed top-level folders again (see docs/pool.md). */
	void repairFolders ();
	/** The entry that holds this very medium. */
	GTreeEntry* findMediumEntry (const PMediaDescriptor* medium) const;

	// ---- the pool window ----
	/** The open window whose model is this pool, while a tree viewer shows
	 * the media tree (the tree has an informer); null otherwise. The
	 * program's pool window is that window: the pool never holds it. */
	UWindow* findPoolWindow () const;
	/** Opens the pool window when none is ("Open Pool" of "Project"), and
	 * makes the entries of the objects (a medium, or a medium whose first
	 * file is one of them) the selection of its first tree viewer, their
	 * folders opened and the first scrolled into view. False without window
	 * or viewer, or when no entry matches. */
	bool showInPoolWindow (const std::vector<IPtr<CmObject>>& objects);

	// ---- media ----
	/** Every medium in tree order. */
	void collectMedia (std::vector<PMediaDescriptor*>& media) const;
	int32 countAllMedia () const;
	/** Puts the medium into folder (null: the pool chooses: modified or
	 * recorded media the record folder, else by class) and gives it its
	 * duplicate number; a medium already in the pool only gets a missing
	 * pool. The medium or null. */
	PMediaDescriptor* addMedium (PMediaDescriptor* medium, GTreeEntry* folder = nullptr);
	/** Takes the medium's entry out; its pool and root are cleared. */
	bool removeMediumNode (PMediaDescriptor* medium);
	bool isMediumInTrashFolder (const PMediaDescriptor* medium) const;
	/** Raises the medium's number above every other medium of its file. */
	void assignDuplicateNumber (PMediaDescriptor* medium);
	/** Numbers every duplicate anew in tree order. */
	void renumberDuplicates () override;
	/** A clone of the medium beside it, with its own number. */
	PMediaDescriptor* insertMediumCopy (PMediaDescriptor* medium);
	/** Hands the root to every medium (null detaches). */
	void attachToRoot (MRoot* root);
	MRoot* getRoot () const { return root; }
	/** Every medium re-checks its files; media without pool get this one. */
	bool refreshMedia ();

	// ---- file operations (poolfileoperations.cpp) ----
	enum DeleteFlags : int32
	{
		kDeleteFiles = 0x1,    ///< the media's files go too (to the Trash with the trash switch)
		kReportFailures = 0x2, ///< an alert when a file stayed
	};
	/** Takes the media out of the project and the pool; with kDeleteFiles
	 * their files go unless a medium of any open pool still uses them. A
	 * medium whose file could not be removed stays; false then. */
	bool deleteMedia (const std::vector<PMediaDescriptor*>& media, int32 flags);
	/** deleteMedia on the trash folder's media; what stays leaves the pool
	 * (its files stay on disk). False when a file could not be removed. */
	bool emptyTrash (int32 flags);
	/** Every event that plays one of the media leaves its node. */
	void forgetMediaInProject (const std::vector<PMediaDescriptor*>& media);
	/** Media no event uses (those directly in the trash only with
	 * includeTrash and not intoTrash) move into the trash or leave the pool;
	 * answers how many. With a history and intoTrash the moves are one
	 * undoable step "Trash Unused Media": undo puts the media back into
	 * their folders. */
	int32 removeUnusedMedia (GActionProcessorBase* history, bool intoTrash, bool includeTrash);
	/** Media whose files are missing, each checked once more first (a file
	 * that came back keeps its medium), leave the project and the pool; false
	 * when none is missing. With a history it is one undoable step "Remove
	 * Missing Files": undo puts the events and the media back. */
	bool removeMissingMedia (GActionProcessorBase* history);

	// ---- history (poolhistory.cpp) ----
	/** A new history of the pool's steps. Without a project root: the
	 * pool's own, which it keeps (released when the pool is read and when
	 * it goes) and hands out with a further reference. With one: a
	 * combination, owned by the caller, of a new plain history that takes
	 * the new steps and the root's history seen through a
	 * PPoolActionIdentifier of this pool. */
	GActionProcessorBase* newActionProcessor ();
	/** The pool's own history (a pool without root), or null. */
	GActionProcessor* getOwnActionProcessor () const { return ownHistory; }
	/** Where the pool's commands record: the root's history, else the own
	 * one; null when there is neither. */
	GActionProcessorBase* getCommandHistory () const;
	/** Renames a folder of media files on the disk (to the plain name,
	 * beside it), then every path of every medium inside it, by whole
	 * components, moves onto the new folder (the media of every open pool,
	 * as a renamed file's sharers follow it), and so do the audio device's
	 * record folder and a channel's own one inside it; a take made ready
	 * ahead of recording in the folder (no frame) is made again where the
	 * folder then is, never left behind header-only. Answers how many of
	 * this pool's paths moved, or why nothing was
	 * renamed (FolderRenameRefusal, describeFolderRename: the text to tell):
	 * a name that is not plain; a take inside being recorded or still
	 * finished (isRecordingNow, the recorder's running and unfinished
	 * takes, isTakeUnfinished of the clips inside); a folder that is not
	 * one inside the project's folder (the working directory, links
	 * resolved); a name that exists beside it; a rename the disk refused.
	 * No command of the program offers a folder rename yet: the pool's
	 * "Media" commands, the missing-files window and the live edition's
	 * menus and command table (locked against others) hold none, and the
	 * program has no pool window; the artist's record folder is made anew,
	 * not renamed. A command that offers it makes it one undo step and
	 * tells the refusal once. */
	enum FolderRenameRefusal : int32
	{
		kFolderNameNotPlain = -1,
		kFolderTakeUnfinished = -2,
		kFolderOutsideProject = -3,
		kFolderNameTaken = -4,
		kFolderNotRenamed = -5,
	};
	static const char16* describeFolderRename (int32 answer);
	int32 renameMediaFolder (const FNPath& oldFolder, const char16* newName);
	/** The rename on the disk itself: 0, kFolderNameTaken when anything
	 * (an empty folder too) is at the new name by then, which it never
	 * replaces (the check before it leaves a gap), else kFolderNotRenamed. */
	static int32 renameFolderOnDisk (const char8* from, const char8* to);
	/** What renameFolderOnDisk renames with: 0, else the system's error
	 * number, nothing renamed. The program leaves it unset: its renamer,
	 * SysFiles::renameNoReplace, is in place from the start (null puts it
	 * back); a test puts in one that refuses as a disk does (EXDEV,
	 * EACCES). Answers the one before. Main thread. */
	using FolderRenamer = int (*) (const char8* from, const char8* to);
	static FolderRenamer setFolderRenamer (FolderRenamer renamer);
	/** The text in the user's language (itself without translator). */
	static const char16* translate (const char16* text);
	/** Deletes the files of media recorded or created since the last save
	 * (asking per kind with ask); media of files another open pool uses are
	 * left alone; the media stay in the pool. Answers how many files went. */
	int32 deleteUnsavedFiles (bool ask);
	/** Whether the audio folder's volume keeps more than 999 bytes after
	 * the media were written at the target bits and rate (-1: as they are). */
	bool checkDiskSpace (const std::vector<PMediaDescriptor*>& media, int32 targetBits, double targetRate);
	/** A medium for this pool from any medium: recorded ones and media of a
	 * pool no project holds as they are, a medium of this pool over the same
	 * file (or copied from it, "OrigPath") reused, a foreign one as its copy;
	 * put first into out. Null when missing or refused (import status). */
	PMediaDescriptor* copyMediumIntoPool (PMediaDescriptor* medium, std::vector<IPtr<PMediaDescriptor>>& out);
	/** 0 fine, 1 no room, 2 copy failed or cancelled, 3 not supported. */
	static int32 getImportStatus ();
	/** Copies every file outside the working directory into the audio
	 * folder (audio) or the working directory (others) under a name not yet
	 * used there, and points the media at the copies. A take still being
	 * finished (isTakeUnfinished) refuses it before anything is copied,
	 * told once: kArchiveTakeUnfinished. */
	bool prepareArchive ();
	/** A path in folder under source's name, made unique; null when the
	 * name is no plain name or no free name is found. */
	static IPtr<FNPath> uniqueTargetIn (const FNPath& folder, const FPath& source);
	/** One file name: not empty, not "." or "..", no "/", at most 255 bytes. */
	static bool isPlainName (const char16* name);
	/** Whether a medium of any open pool other than except uses the file. */
	static bool isFileUsedElsewhere (const FPath& path, const PMediaDescriptor* except);
	/** Whether a medium of any open pool uses a file of the path's name
	 * (compared ignoring case, as paths are) in any folder. */
	static bool isFileNameUsed (const FPath& path);
	/** The process-wide switch: deleted media files go to the Trash. */
	static void setMoveDeletedFilesToTrash (bool on);
	static bool getMoveDeletedFilesToTrash ();
	/** Pools registered while they live. */
	static void collectOpenPools (std::vector<PPool*>& pools);

	/** One level of the process's file operation (main thread; nested):
	 * the audio device's file-operation bracket, stopping a playing
	 * transport when asked (a recording one runs on); the outermost end
	 * restarts a transport the levels stopped. Without the device the
	 * recorder's loads are held. */
	static void beginFileOperation (bool stopTransport);
	static void endFileOperation ();
	static int32 getFileOperationDepth ();

	/** The frame of file work: a file operation that stops a playing
	 * transport, posted messages held back, the wait cursor when asked; all
	 * end when it goes, on every way out. */
	class FileWork
	{
	public:
		FileWork (PPool& pool, bool waitCursor);
		~FileWork ();
		FileWork (const FileWork&) = delete;
		FileWork& operator= (const FileWork&) = delete;

	private:
		bool cursor;
		bool held;
	};

	// ---- commands (poolcommands.cpp) ----
	/** "Interpret" and "CanInterpret" of the "Media" actions: "Check Files",
	 * "Prepare Archive", "Empty Trash", "Remove Unused Media", "Conform
	 * Files" (to the project's record format, asking whether to keep the
	 * sources) and "Import Medium" (only while a pool window shows the
	 * tree). */
	int32 handleMessage (FMessage* message) override;
	/** A medium already in the tree goes into out as it is; else its copy
	 * for this pool (copyMediumIntoPool) goes into folder. */
	bool importMedium (PMediaDescriptor* medium, GTreeEntry* folder, std::vector<IPtr<PMediaDescriptor>>& out);
	/** Files (paths, made media of className: "PAudioClip" or a plain
	 * descriptor) and media into the pool; asRecorded media are files the
	 * project made and go in as they are. Answers how many were added; a
	 * disk or copy failure ends the list. */
	int32 importMedia (const std::vector<IPtr<CmObject>>& items, bool asRecorded, const char8* className,
	                   std::vector<IPtr<PMediaDescriptor>>* out);
	/** "Import Audio": the open dialog for several audio files (the types
	 * that can be imported) with the file preview as its accessory (player
	 * and format text), starting in and remembering "Media Path"; the
	 * chosen files come in as audio clips (out receives them). False when
	 * cancelled or nothing came in. */
	bool importAudioDialog (std::vector<IPtr<PMediaDescriptor>>& out);
	/** "Import Medium": as "Import Audio", the chosen files coming in as
	 * media, and the filter chosen last offered again (group "PPool",
	 * integer "Media Path"). out (may be null) receives them. */
	bool importMediumDialog (std::vector<IPtr<PMediaDescriptor>>* out);
	static constexpr const char8* kMediaPathKey = "Media Path";
	static constexpr const char8* kPoolSettingsGroup = "PPool";
	/** The media of a paste's transfer list that belong to another pool
	 * come in (copied or reused) and take their items' places; a copy that
	 * failed ends with false, no room on disk takes this and every later
	 * medium out of the list. True otherwise. */
	bool insertMediaList (MTransferMatrix* list, MTakenMedia* taken = nullptr);
	/** Renames the medium's file within its folder (the extension always
	 * appended), and every medium of the file in every open pool follows.
	 * Refused in the trash, while recording, for a missing file, for a name
	 * that is no plain name (kNameNotPlain) and for an existing file. A take whose file the
	 * take worker still finishes is renamed once it let go of it (waiting up
	 * to PAudioClip::kFileReleaseWaitMs), else refused: kTakeStillFinishing;
	 * so is a take whose header the recorder still tries to finish (a full
	 * disk refused it; the retry goes by its path): kTakeHeaderUnfinished. */
	bool renameMediumFile (PMediaDescriptor* medium, const char16* name, bool interactive) override;
	static constexpr const char16* kNameNotPlain =
	    u"Could not rename the file: a file name holds no \"/\", is not \".\" or \"..\" and is at most 255 "
	    u"bytes long with its extension. The file keeps its name.";
	static constexpr const char16* kTakeStillFinishing =
	    u"The take is still being finished on the disk. Rename it again in a moment.";
	static constexpr const char16* kTakeHeaderUnfinished =
	    u"The disk refused to finish this take's header. Rename the take once the disk has room and it is finished.";
	/** Whether the file is a take whose header a full disk refused and the
	 * recorder still tries to finish (by its path: the file is to stay
	 * where it is, as it is, meanwhile). */
	static bool isTakeHeaderRetried (const FPath& file);
	/** Whether the medium's file is a take still being finished: one the
	 * take worker still finishes (waited for up to PAudioClip::kFileRelease-
	 * WaitMs) or one whose header is retried. Such a file is not renamed,
	 * relocated or copied (a copy would keep its short header). */
	static bool isTakeUnfinished (PMediaDescriptor& medium);
	static constexpr const char16* kArchiveTakeUnfinished =
	    u"A take is still being finished on the disk, so the archive was not prepared. Prepare it again once the take "
	    u"is finished.";
	void collectMediaByAssetOID (const char8* text, std::vector<PMediaDescriptor*>& media, int32 maximum);
	/** The origin time of a medium, an audio file ("AudioOriginTime") or a
	 * region; false for anything else. */
	static bool getMediumOriginTime (CmObject* object, double& seconds);
	/** The place of a medium recorded at origin (seconds of the day) in a
	 * project whose display starts at projectStart: one day later wraps once;
	 * -1 when it lies before the start, else 1 and the time. */
	static int32 placeAtOrigin (double origin, double projectStart, double& time);
	/** Who receives the "Insert" action (the project window of the root). */
	using InsertTarget = void (*) (MRoot& root, FMessage* message);
	static InsertTarget setInsertTarget (InsertTarget target);
	static InsertTarget getInsertTarget ();
	/** Builds the "Insert" action ("Edit") of the items for the command
	 * ("Insert into Project at Cursor", "... at Origin", "... at Timecode
	 * Position", "... at Left Locator") and sends it to the project window:
	 * 0 nothing to insert or no window, 1 sent (or could be, checkOnly), -1
	 * an origin before the project start. */
	static int32 insertIntoProject (PPool* pool, const char8* command, const std::vector<IPtr<CmObject>>& items,
	                                bool checkOnly, double projectStart);
	/** Which of the three insertions ("Insert into Project at Cursor",
	 * "... at Origin", "... at Timecode Position", category "Media",
	 * compared with case) an "Interpret" or "CanInterpret" message asks for:
	 * 1 with the command's name and whether it only asks; -1 such a message
	 * without an action; 0 any other message or action. */
	static int32 findInsertAction (FMessage* message, const char8*& command, bool& checkOnly);

	// ---- conversion (poolconversion.cpp) ----
	enum ReplaceOption : int32
	{
		kNewFiles = 0,
		kReplaceFiles = 1,
		kNewAndReplaceInPool = 2,
	};
	/** The choices of a conversion (-1: keep the clip's own). */
	struct ConvertOptions
	{
		int32 channels = -1;
		double sampleRate = -1;
		int32 sampleWidth = -1;
		int32 fileFormat = -1;
		int32 replace = kNewFiles;
	};
	/** From the settings group "Audio Convert Dialog" (-1 and "New Files"
	 * when missing, and for a value no choice offers: channels other than
	 * 1 or 2, widths other than 8, 16, 24 and 32, rates outside 1 to 768
	 * kHz, replace options other than the three). */
	static ConvertOptions loadConvertOptions ();
	/** The file types a conversion writes, in the dialog's order: the
	 * registered audio types flagged 4 and not 8, then the Broadcast Wave
	 * type. Borrowed. */
	static void collectConvertFileTypes (std::vector<FFileType*>& types);
	/** The type at an index of that list; null ("keep") outside it. */
	static FFileType* convertFileTypeAt (int32 index);
	static void storeConvertOptions (const ConvertOptions& options);
	/** The options dialog (tests script it): false when cancelled. */
	using ConvertOptionsRunner = bool (*) (ConvertOptions& options);
	static ConvertOptionsRunner setConvertOptionsRunner (ConvertOptionsRunner runner);
	/** Converts the clips (all of the pool without a list) to the chosen
	 * file type, sample rate, width and channels into new files under free
	 * names, in place of their files (swapped in one rename; a file of
	 * another type is taken, then the old one goes) or as new files the
	 * clips take; false when the user cancelled, files were missing or the
	 * disk is short. */
	bool convertMedia (const std::vector<PAudioClip*>* clips);
	/** Converts the clips' files as the options say; answers how many were
	 * converted and counts the failures. */
	int32 convertClips (const std::vector<PAudioClip*>& clips, const ConvertOptions& options, int32& failed);
	/** Brings the clips (all without a list) to the project's sample rate
	 * and, with useRecordFormat, at least its sample size; silent replaces
	 * the files without asking. False without a root or when refused. */
	bool conformFiles (const std::vector<PAudioClip*>* clips, bool useRecordFormat, bool silent);
	/** The clips given, or every audio clip of the pool without a list. */
	std::vector<PAudioClip*> clipsOf (const std::vector<PAudioClip*>* given) const;
	/** -1 when no clip's file is missing; else asks to find them: 1 when
	 * all were found, 0 when not or cancelled. */
	int32 askForMissingFiles (const std::vector<PAudioClip*>& clips);

	// ---- missing files (poolmissingfiles.cpp) ----
	/** Every missing file once (sorted); true when any. Null list: whether
	 * any medium is missing. */
	bool collectMissingFiles (std::vector<IPtr<FNPath>>* list);
	/** Every audio file that is there but does not open (a damaged header,
	 * another kind of file under a take's name) once (sorted): of a clip
	 * that does not open, each of its files that does not (an edited clip
	 * holds pieces of several), else its content. True when any. */
	bool collectUnreadableFiles (std::vector<IPtr<FNPath>>& list);
	/** An audio file that opens but holds fewer frames than the project
	 * that names it recorded for it (cut short after the save). */
	struct CutFile
	{
		IPtr<FNPath> path;
		int64 frames = 0;      ///< what the file holds now
		int64 savedFrames = 0; ///< what the project recorded
		float sampleRate = 0;
	};
	/** Every such file of the pool's audio clips once (sorted by path); true
	 * when any. */
	bool collectCutFiles (std::vector<CutFile>& list);
	/** An audio file under a take's name that holds another sample rate or
	 * channel count than the project recorded for it (another file put in
	 * its place): its samples would play at the wrong speed or width. */
	struct ChangedFile
	{
		IPtr<FNPath> path;
		float savedRate = 0;  ///< what the project recorded
		float rate = 0;       ///< what the file holds now
		int32 savedChannels = 0;
		int32 channels = 0;
	};
	/** Every such file of the pool's audio clips once (sorted by path); true
	 * when any. The clips stay as stored. */
	bool collectChangedFiles (std::vector<ChangedFile>& list);
	/** Resolves missing files through the search paths, then the panel; true
	 * when none is missing at the end. */
	bool checkFiles (bool alertWhenNone, bool searchAutomatically);
	/** Points every medium's files at oldPath to newPath: 0 done (all
	 * online), 1 nothing matched, 2 a medium stays offline, 3 the file
	 * differs from what a medium records (nothing is bound; the reason is
	 * getRelinkMismatch ()). Audio clips move their audio file too. */
	int32 replaceContent (const FPath& oldPath, FNPath& newPath);
	/** The files of the media at a path: each medium with the index of
	 * its file there. */
	using ContentTargets = std::vector<std::pair<PMediaDescriptor*, int32>>;
	/** The files at each of the paths, found in one walk over the media
	 * (out[i] for paths[i]); for many paths at once. */
	void collectContentTargets (const std::vector<FPath*>& paths, std::vector<ContentTargets>& out) const;
	/** replaceContent for files found before (collectContentTargets): the
	 * same answers and checks. opens: newPath was just found to open for
	 * reading, so it is not asked again (nor a medium of that one file).
	 * A clip that refuses the new path (PAudioClip::setPath: its take went
	 * to the take worker after the check) answers 3 with its reason, every
	 * medium bound before it back on its old path. */
	int32 bindContent (const ContentTargets& targets, FNPath& newPath, bool opens = false);
	/** Why a found file cannot stand for a medium's missing file. */
	enum RelinkMismatch : int32
	{
		kRelinkMatches = 0,
		kRelinkUnreadable, ///< no audio file that opens
		kRelinkOtherLength,
		kRelinkOtherChannels,
		kRelinkOtherRate,
		kRelinkTakeUnfinished, ///< a medium's take is still being finished
		kRelinkRefused,        ///< a medium refused the new path
	};
	/** Whether candidate can take the place of the index-th file of the
	 * medium: a medium that records its audio format (an audio clip) takes
	 * only a file of the same frame count, channel count and sample rate;
	 * other media take any file. */
	static RelinkMismatch checkRelinkCandidate (PMediaDescriptor& medium, int32 index, FNPath& candidate);
	/** The alert text of a mismatch ("" for kRelinkMatches). */
	static const char16* describeRelinkMismatch (RelinkMismatch reason);
	/** The reason the last replaceContent answered 3. */
	RelinkMismatch getRelinkMismatch () const { return relinkMismatch; }
	/** A search path that looks for files by name in path's folder. */
	bool addSearchFolder (const FPath& path);
	void addSearchPath (FNPathMapper* mapper);
	int32 countSearchPaths () const { return int32 (searchPaths.size ()); }
	/** Runs the missing-files panel (the window, or a test's script). */
	using MissingFilesRunner = void (*) (PMissingFilesPanel& panel);
	static MissingFilesRunner setMissingFilesRunner (MissingFilesRunner runner);
	/** Chooses a project folder (the folder dialog, or a test's answer);
	 * the caller releases the result.
	 * The program leaves it unset: without one the folder dialog asks. */
	using FolderChooser = FNPath* (*) (FNPath* start);
	static FolderChooser setFolderChooser (FolderChooser chooser);
	/** Lets the user choose a folder for a project, asked again until it
	 * is taken: a writable one on a volume with room for fewer than 10
	 * minutes of recording (44.1 kHz stereo 16-bit, kMinuteBytes a
	 * minute) is taken only on "Continue" ("Select Other" asks again); a
	 * write-protected one only once the user agreed to its write
	 * permission being switched on, and where that is impossible another
	 * is asked for. The caller releases the result; null when cancelled.
	 * Title null: "Set Project Folder". */
	static FNPath* chooseProjectFolder (FNPath* start, const char16* title = nullptr);
	/** The room check of a chosen writable folder, also used by the live
	 * edition's own project folder choice. */
	enum class FolderRoom : int32
	{
		kTake,
		kSelectOther,
		kCancel
	};
	static constexpr uint64 kMinuteBytes = 10584000;
	static FolderRoom checkRecordingRoom (const FPath& folder);
	/** The free bytes of a folder's volume (tests: a scripted volume; null
	 * puts back the file system's); answers the one before.
	 * The program leaves it unset: the file system's answer is the default. */
	using VolumeSpace = bool (*) (const FPath& folder, uint64& freeBytes);
	static VolumeSpace setVolumeSpace (VolumeSpace space);
	/** The root's working directory when the pool has a root, else its own. */
	void setWorkingDirectory (FNPath* path);
	/** Takes over a new place of the project document: mappings from the old
	 * place become search paths, the working directory follows (asking in
	 * interactive mode where it is not clear), every medium is reconnected.
	 * False when there is no path, the user cancelled or no working
	 * directory could be settled. */
	bool adoptDocumentPath (FNPath* document, bool interactive, bool adoptUnowned);

	// ---- pool files and cache files (poolfile.cpp) ----
	/** 1: the cache file type; anything else: the pool file type. */
	static const FFileType& getFileType (int32 which);
	/** The cache file beside a file: its type set, the extension replaced. */
	static IPtr<FNPath> cachePathOf (const FNPath& filePath, const FFileType& cacheType);
	/** Writes the pool file beside path, syncs it and renames it over path;
	 * then the cache file. False when any step failed (path untouched). */
	bool writePoolFile (const FNPath& path);
	/** To the document path (asked for when there is none). */
	bool savePool ();
	/** A pool file at path that stores path as its document path. */
	bool exportPoolTo (const FNPath& path);
	/** The pool of a pool file with its cache read, or null; opened tells
	 * whether the file could be opened at all. */
	static IPtr<PPool> readPoolFile (const FNPath& path, bool* opened = nullptr);
	/** Merges the media of a pool file: present media whose file this pool
	 * does not use yet, audio clips with an edit history (as duplicates), and
	 * missing media when the user keeps them; their folders are rebuilt by
	 * name. False only when the file cannot be opened. */
	bool importPoolFrom (const FNPath& path);
	/** Always true: a cache is advisory; without cache data no file stays. */
	bool writeCacheFile (const FNPath& filePath, const FFileType& cacheType);
	/** True unless the archive failed; a cache of another count or with a
	 * record outside the file is ignored and written anew. */
	bool readCacheFile (const FNPath& filePath, const FFileType& cacheType);
	bool deleteCacheFile (const FNPath& filePath, const FFileType& cacheType);
	enum CacheResult : int32
	{
		kCacheRead = 0,
		kCacheStale = 1,  ///< not this pool's: to be ignored and written anew
		kCacheFailed = 2, ///< the archive failed
	};
	/** Reads cache records from the stream into the media (in tree order). */
	static int32 readCache (FStream& stream, const std::vector<PMediaDescriptor*>& media);

	// ---- paths ----
	/** The root's working directory, else the pool's own (no reference). */
	FNPath* getWorkingDirectory () const;
	void setOwnWorkingDirectory (FNPath* path);
	FNPath* getDocumentPath () const { return documentPath; }
	void setDocumentPath (FNPath* path);
	/** "<working directory>/Audio", made when missing; null without working
	 * directory or when it cannot be made (alert). The caller releases it. */
	FNPath* getAudioFolder ();
	PUserAttributes* getUserAttributes () const { return userAttributes; }
	void setUserAttributes (PUserAttributes* attributes);
	/** Made from the clock on first use, then fixed and stored. */
	uint32 getPoolId ();

	// ---- modified mark ----
	bool isModifiedState () const;
	void setModifiedState (bool state);
	/** Announces a change of the tree to the pool's dependents (101). */
	void announceTreeChange ();

	// ---- IRootPool ----
	void setRoot (MRoot* root) override { attachToRoot (root); }
	bool isModified () override { return isModifiedState (); }
	void setSaved () override { setModifiedState (false); }
	/** The matrix's media through insertMediaList; a matrix without media
	 * passes. Each medium added is noted in taken. */
	bool takeTransferMedia (MTransferMatrix& matrix, MTakenMedia* taken = nullptr) override;
	/** A medium takeTransferMedia added leaves the tree again. */
	void giveBackMedium (FUnknown* medium) override;

	// ---- IMediumPoolLink ----
	bool addMediumToPool (PMediaDescriptor* medium) override { return addMedium (medium) != nullptr; }
	bool isMediumInTrash (PMediaDescriptor* medium) override { return isMediumInTrashFolder (medium); }
	bool replaceMediumEntry (PMediaDescriptor* medium) override;
	bool moveToTrash (PMediaDescriptor* medium) override;
	void mediumChanged (PMediaDescriptor* medium, int32 message) override;
	/** Not interactive. */
	bool renameMediumFile (PMediaDescriptor* medium, const char16* name);
	GTreeEntry* findMediumFolder (PMediaDescriptor* medium) override;
	bool addMediumToFolder (PMediaDescriptor* medium, GTreeEntry* folder) override
	{
		return addMedium (medium, folder) != nullptr;
	}
	GTreeEntry* takeMediumEntry (PMediaDescriptor* medium) override;
	bool putBackMediumEntry (GTreeEntry* entry, GTreeEntry* folder) override;
	FUnknown* getMediaPoolFace () override { return static_cast<Korvathen::IMediaPool2*> (this); }
	/** Media of the tree whose first file is the medium's (by path). */
	int32 countMediaOfFile (PMediaDescriptor* medium) override;
	/** getAudioFolder. */
	FNPath* newAudioFolder () override { return getAudioFolder (); }

	// ---- Korvathen::IMediaPool2 ----
	int32 countMedia (const char8* kind) override;
	FUnknown* getMedium (int32 index, const char8* kind) override;
	FUnknown* findMediumByPath (FUnknown* path) override;
	tresult moveMediumToTrash (FUnknown* medium) override;
	tresult insertMedium (FUnknown* medium, int32 folderId) override;
	tresult isMediumSelected (FUnknown* medium) override;
	tresult selectMedium (FUnknown* medium) override;
	tresult getFolderId (const char8* name, int32& id) override;
	tresult findFolder (int32 parentId, const char16* name, int32& id) override;
	tresult getSubfolder (int32 parentId, int32 index, int32& id) override;
	tresult hasFolder (int32 id) override;
	const char16* getFolderName (int32 id) override;
	tresult setFolderName (int32 id, const char16* name) override;
	tresult createFolder (int32 parentId, const char16* name, int32* id) override;
	tresult setRecordFolder (int32 id) override;
	tresult expandFolder (int32 id, bool expand) override;
	tresult reservedQuery () override { return kResultOk; }
	tresult getAudioFolderPath (FUnknown* path) override;
	int32 countUserAttributes () override;
	const char16* getUserAttribute (int32 index) override;
	tresult getUserAttributeKey (int32 index, char8* text, int32 size) override;
	tresult suspendAudioFileAccess (bool suspend) override;
	tresult isInTrash (FUnknown* medium) override;
	tresult deleteMedium (FUnknown* medium) override;
	tresult getMediumFolder (FUnknown* medium, int32* id) override;
	tresult moveMediumToFolder (FUnknown* medium, int32 folderId) override;

	/** Alerts of the pool: answer 1 to 3, 0 when dismissed. Tests install
	 * their own; null restores the alert window. Answers the previous one. */
	using AlertHook = int32 (*) (const char16* text, int32 kind, const char16* button1, const char16* button2,
	                             const char16* button3);
	/** The program leaves it unset: without one the program's alerts ask. */
	static AlertHook setAlertHook (AlertHook hook);
	static int32 alert (const char16* text, int32 kind, const char16* button1 = nullptr,
	                    const char16* button2 = nullptr, const char16* button3 = nullptr);

	/** Installs the pool as every new root's pool and as the handler of
	 * recorded takes. */
	static void install ();

protected:
	/** The open dialog of both imports (title translated); keepFilter: the
	 * filter chosen last is offered again and the one chosen kept. */
	bool runImportDialog (const char16* title, const char8* className, bool keepFilter,
	                      std::vector<IPtr<PMediaDescriptor>>* out);

	GTree* tree = nullptr;
	GTreeEntry* audioFolder = nullptr;    ///< borrowed
	GTreeEntry* videoFolder = nullptr;    ///< borrowed; nothing fills it
	GTreeEntry* recordFolder = nullptr;   ///< counted
	GTreeEntry* packagesFolder = nullptr; ///< borrowed; stays empty
	GTreeEntry* trashFolder = nullptr;    ///< borrowed
	MRoot* root = nullptr;                ///< not counted
	FNPath* workingDirectory = nullptr;   ///< counted
	FNPath* documentPath = nullptr;       ///< counted
	PUserAttributes* userAttributes = nullptr;
	GActionProcessor* ownHistory = nullptr; ///< owned; made for a pool without root
	uint32 poolId = 0;
	std::vector<IPtr<FNPathMapper>> searchPaths;
	RelinkMismatch relinkMismatch = kRelinkMatches;
	/** Media by entry and by file, so that adding one costs no walk of the
	 * pool: built from one walk and kept by addMedium; any other change of
	 * the tree's entries or of a medium's file drops it (see docs/pool.md). */
	struct MediaIndex;
	mutable std::unique_ptr<MediaIndex> mediaIndex;
	MediaIndex* currentMediaIndex () const;
	/** Whether a medium of this pool other than except uses the file: the
	 * media of its index bucket, then those holding further files (clusters
	 * of several), through the index; byName: a file of the path's name
	 * in any folder. */
	bool holdsFile (const FPath& path, const PMediaDescriptor* except, bool byName = false) const;

	void adoptTree (GTree* newTree);
	/** Lets the own history go (before the tree its steps refer to). */
	void releaseOwnHistory ();
	void setRecordFolderCounted (GTreeEntry* folder);
	/** The folder for a medium without a given folder. */
	GTreeEntry* chooseFolder (PMediaDescriptor* medium) const;
	GTreeEntry* folderOfKind (PMediaDescriptor* medium) const;
	/** A medium behind an interface, or null when it is none. */
	static PMediaDescriptor* mediumOf (FUnknown* unknown);
	/** Whether the transport records a take now: no file of the pool is
	 * renamed or converted then (a take in progress may be the file). */
	static bool isRecordingNow ();
	static bool matchesKind (PMediaDescriptor* medium, const char8* kind);
};
