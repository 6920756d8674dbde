#include "app/project/projectio.h"

#include "app/project/autosave.h"
#include "app/project/oldprojectconversion.h"
#include "app/project/pappversion.h"
#include "app/project/parrangement.h"
#include "app/project/projectfile.h"
#include "ui/controls/udialoghook.h"
#include "devices/studio/pstudio.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "storage/fpathplace.h"
#include "plugins/hosting/kpxpluginfomanager.h"
#include "pool/ppool.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "storage/farchive.h"
#include "storage/fmemorystream.h"
#include "storage/ffilestream.h"
#include "objects/cmtime.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fresourcearchive.h"
#include "ui/app/ualert.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "components/applicationservices.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

int32 defaultAsk (const char16* text, int32 kind, const char16* button1, const char16* button2, const char16* button3)
{
	return runAlert (text, kind, button1, button2, button3);
}

ProjectDialogs& dialogs ()
{
	static ProjectDialogs installed{defaultAsk};
	return installed;
}

const char16* projectIoTr (const char8* literal)
{
	return getTranslatedLiteral (literal);
}

int32 ask (const String& text, int32 kind, const char8* b1 = nullptr, const char8* b2 = nullptr, const char8* b3 = nullptr)
{
	return dialogs ().ask (text.text16 (), kind, b1 ? projectIoTr (b1) : nullptr, b2 ? projectIoTr (b2) : nullptr,
	                       b3 ? projectIoTr (b3) : nullptr);
}

/** The translated format with each "%s" replaced in turn. */
String format (const char8* literal, std::initializer_list<ConstString> values)
{
	String text (projectIoTr (literal));
	text.toWideString ();
	for (const ConstString& value : values)
	{
		String wide (value);
		wide.toWideString ();
		text.replaceText (u"%s", wide.text16 ());
	}
	return text;
}

String nameOf (const FNPath& path)
{
	String name (path.getName ());
	name.toWideString ();
	return name;
}

String nativeOf (const FNPath& path)
{
	char8 native[FNPath::kNativePathSize];
	return path.getNativePath (native) ? String (native) : String ();
}

// A file stream of the native file system, closed through it when the
// holder goes; close () reports whether everything reached the file.
struct OpenFile
{
	FStream* stream = nullptr;
	explicit OpenFile (FStream* s) : stream (s) {}
	~OpenFile () { close (); }
	OpenFile (const OpenFile&) = delete;
	OpenFile& operator= (const OpenFile&) = delete;
	bool close ()
	{
		return !stream || FNFileSystem::instance ().closeStream (std::exchange (stream, nullptr));
	}
};

// The recording lock of the engine, held while a project is read and
// activated so that no recording starts or stops meanwhile; released on
// every way out.
struct RecordingLock
{
	RecordingLock () { KPXRecorder::lockRecording (true); }
	~RecordingLock () { KPXRecorder::lockRecording (false); }
	RecordingLock (const RecordingLock&) = delete;
	RecordingLock& operator= (const RecordingLock&) = delete;
};

// The user may write the file (as its owner, group member or other).
bool userMayWrite (const FNPath& path)
{
	return FNFileSystem::instance ().isWritable (path);
}

} // namespace

//------------------------------------------------------------------------
// The archive error hook and the hold of an open
//------------------------------------------------------------------------
namespace {

// Optional components of the product family that this program lacks, by a
// part of their stored class names (compared ignoring case): the key of
// their load warning and the name the warning shows. The time-stretch
// presets have a warning of their own.
struct ProjectIoOptionalComponent
{
	const char8* namePart;
	const char8* key;
	const char8* display;
};
constexpr ProjectIoOptionalComponent kProjectIoOptionalComponents[] = {
    {"WarpPreset", "warpPreset", nullptr},
    {"TimeStretchPreset", "warpPreset", nullptr},
    {"StretchAlgorithm", "warpPreset", nullptr},
    {"VideoTrack", "videoTrack", "Video Track"},
    {"ScoreLayout", "scoreLayout", "Score Layout"},
    {"SurroundPanner", "surroundPanner", "Surround Panner"},
    {"ChordTrack", "chordTrack", "Chord Track"},
};

const ProjectIoOptionalComponent* projectIoFindOptional (const char8* className)
{
	if (!className || !*className)
		return nullptr;
	ConstString name (className);
	for (const ProjectIoOptionalComponent& component : kProjectIoOptionalComponents)
		if (name.contains (component.namePart, 1))
			return &component;
	return nullptr;
}

} // namespace

const char8* PSeqArchiveErrorHook::optionalComponentKey (const char8* className)
{
	const ProjectIoOptionalComponent* component = projectIoFindOptional (className);
	return component ? component->key : nullptr;
}

void PSeqArchiveErrorHook::onArchiveError (int32 code, const char* className)
{
	switch (code)
	{
	case FArchive::kStreamFailure:
	case FArchive::kNegativeLength:
		message.assign (projectIoTr ("Parts of the project file are invalid. The file could not be loaded completely!"));
		break;
	case FArchive::kWrongClass:
	case FArchive::kUnknownClass:
		if (const ProjectIoOptionalComponent* component = projectIoFindOptional (className))
			if (UApplication* application = UApplication::getCurrent ())
			{
				if (!component->display)
					application->addWarningOnce (
					    component->key,
					    projectIoTr ("The warp algorithm preset of one or several audio clip(s) is not supported by "
					                 "this program version. Preset(s) will be set to default."));
				else
				{
					String display (component->display);
					display.toWideString ();
					application->addUnsupportedDataWarning (component->key, display.text16 (), true);
				}
			}
		break;
	default: break;
	}
}

struct ProjectOpenHold::Parts
{
	KpxPlugOpenEditorGuard editorGuard;
	MProject* projects = MProject::instance ();
};

ProjectOpenHold::ProjectOpenHold () : parts (new Parts)
{
	KPXRecorder::lockRecording (true);
	if (parts->projects)
		parts->projects->beginOpening ();
}

ProjectOpenHold::~ProjectOpenHold ()
{
	if (parts->projects && parts->projects == MProject::instance ())
		parts->projects->endOpening ();
	KPXRecorder::lockRecording (false);
	delete parts;
}

ProjectDialogs& ProjectDialogs::current ()
{
	return dialogs ();
}

ProjectDialogs ProjectDialogs::install (const ProjectDialogs& replacement)
{
	ProjectDialogs previous = dialogs ();
	dialogs () = replacement.ask ? replacement : ProjectDialogs{defaultAsk};
	return previous;
}

ProjectReadProgress::Factory& ProjectReadProgress::factory ()
{
	static Factory installed = [] (const char16* title, const char16* text) -> UProgressHook* {
		return new UDialogHook (title, text);
	};
	return installed;
}

ProjectWriteFaults::Hook& ProjectWriteFaults::hook ()
{
	static Hook installed = nullptr;
	return installed;
}

//------------------------------------------------------------------------
// Saving
//------------------------------------------------------------------------
namespace {

struct WriteOutcome
{
	bool written = false;
	bool opened = false;
	int32 error = 0; ///< the system error of the stream, 0 without one
};

int32 injectedFault (int32 stage, const String& native)
{
	ProjectWriteFaults::Hook hook = ProjectWriteFaults::hook ();
	return hook ? hook (stage, native.text8 ()) : 0;
}

// Writes the chosen form into memory, then the whole of it into the file at
// target (created) in one write, and syncs the file to its disk. Archives
// patch every object's length after its body: in memory that costs nothing,
// through a file's block buffer it reads and writes blocks again.
WriteOutcome writeForm (const FNPath& target, ProjectFile::Form form, PArrangement& document,
                        const ProjectFile::WriteParts& parts)
{
	WriteOutcome outcome;
	auto memory = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	memory->byteOrder = kBigEndian;
	bool ok = false;
	try
	{
		ok = form == ProjectFile::kXmlForm ? ProjectFile::writeXml (*memory, document, parts)
		                                   : ProjectFile::writeBinary (*memory, document, parts);
	}
	catch (const std::bad_alloc&)
	{
		ok = false;
	}
	ok = ok && memory->isOk () && memory->getSize () > 0;
	if (!ok)
		return outcome; // nothing written: the project is corrupt
	FNFileSystem& files = FNFileSystem::instance ();
	int32 error = 0;
	errno = 0;
	OpenFile file (files.createStream (target, kStreamWrite, &error));
	if (!file.stream)
	{
		outcome.error = errno != 0 ? errno : EIO;
		return outcome;
	}
	outcome.opened = true;
	const int64 size = memory->getSize ();
	auto* stream = FCast<FFileStream> (file.stream);
	const bool complete = file.stream->writeRaw (memory->getData (), size) == size;
	const String native = nativeOf (target);
	if (int32 fault = injectedFault (ProjectWriteFaults::kWritten, native))
		outcome.error = fault;
	else if (!complete || (stream && !stream->sync ()))
		outcome.error = stream && stream->getError (true) != 0 ? stream->getError (true) : EIO;
	const int64 written = stream ? stream->getSize () : size;
	if (!file.close () && outcome.error == 0)
		outcome.error = EIO;
	outcome.written = outcome.error == 0 && written == size;
	return outcome;
}

void reportFailure (const WriteOutcome& outcome, bool direct)
{
	if (PSaveContext::current ().autoSaving)
	{
		// The auto save tells the user, once.
		PSaveContext::current ().autoSaveError = outcome.error;
		return;
	}
	String text (projectIoTr (kProjectSaveFailedMessage));
	text.toWideString ();
	if (outcome.error != 0)
	{
		String reason;
		FNFileSystem::getErrorText (outcome.error, reason);
		reason.toWideString ();
		text.append (reason);
	}
	else if (PStudio* studio = PStudio::current (); studio && !studio->getStoreFailure ().isEmpty ())
		text.append (format ("The device \"%s\" could not store its state.", {studio->getStoreFailure ()}));
	else
		text.append (projectIoTr ("The project is corrupt!"));
	text.append (direct ? projectIoTr ("\nNo new project could be created.")
	                    : projectIoTr ("\nThe previous version of the project has been left unchanged."));
	if (PSaveContext::current ().unattended)
	{
		PSaveContext::current ().reportUnattended (text);
		return;
	}
	ask (text, 0);
}

/** A project saved into another folder than its working directory, where
 * that directory was the folder its file lay in (or it had no file yet):
 * the project's folder goes along with its file, so the takes recorded
 * from now on go into the new folder's "Audio" folder (a record folder the
 * project keeps inside its old folder is made again at the same place in
 * the new one, and so is a track's own record folder there; one outside
 * stays where the user put it) and a copy or move of the new folder keeps
 * them. The files
 * already recorded stay where they are and are referenced there. A project
 * whose folder lies elsewhere on purpose (a copy kept on its old folder)
 * keeps it. A running take keeps its file to its end; the armed tracks'
 * next takes are made ready in the new place. Undone when the write fails. */
struct ProjectFolderMove
{
	MRoot* root = nullptr;
	IPtr<FNPath> before;   ///< the working directory it had
	IPtr<FNPath> after;    ///< the one it took
	bool recordFolderMoved = false;
	bool recordFolderResolved = false;
	std::vector<std::filesystem::path> made; ///< folders this move created
	/** The tracks' own record folders this move took along, as they were. */
	std::vector<std::pair<KpxChannelRecord*, std::string>> ownFolders;

	static std::string nativePath (const FNPath& path)
	{
		char8 text[FNPath::kNativePathSize] = {};
		return path.getNativePath (text) ? std::string (text) : std::string ();
	}
	void makeFolder (const std::filesystem::path& folder)
	{
		std::error_code error;
		std::filesystem::path missing = folder;
		std::vector<std::filesystem::path> created;
		while (!missing.empty () && !std::filesystem::exists (missing, error) && missing != missing.parent_path ())
		{
			created.push_back (missing);
			missing = missing.parent_path ();
		}
		if (std::filesystem::create_directories (folder, error) || std::filesystem::is_directory (folder, error))
			made.insert (made.end (), created.begin (), created.end ());
	}

	void follow (PArrangement& document, const FNPath& target)
	{
		root = document.getRoot ();
		FNPath* working = root ? root->getWorkingDirectoryPath () : nullptr;
		if (!working)
			return;
		const std::string file = nativePath (target);
		const std::string from = nativePath (*working);
		const std::string to = file.empty () ? std::string () : std::filesystem::path (file).parent_path ().string ();
		if (to.empty () || from.empty () || fpath::samePlace (from, to))
			return;
		if (FNPath* place = document.getFilePlace ())
		{
			const std::string last = nativePath (*place);
			if (last.empty () || !fpath::samePlace (std::filesystem::path (last).parent_path ().string (), from))
				return;
		}
		before = IPtr<FNPath>::share (working);
		after = adoptPtr (new FNPath (FPath::kFolder));
		after->setNativePath (to.c_str ());
		after->setKind (FPath::kFolder);
		KpxDeck* deck = KpxDeck::getInstance ();
		const bool active = deck && deck->getActiveProject () == root;
		FNPath* recordFolder = active ? deck->getRecordFolder () : nullptr;
		std::string rebased;
		const bool inside = recordFolder && fpath::rebase (nativePath (*recordFolder), from, to, rebased);
		if (inside)
			makeFolder (rebased);
		if (active)
			moveOwnFolders (from, to);
		if (auto* pool = FCast<PPool> (root->getPoolObject ()))
			pool->setWorkingDirectory (after.get ());
		else
			root->setWorkingDirectory (after.get ());
		if (inside)
			recordFolderMoved = deck->moveRecordPaths (*before, *after);
		else if (active && !recordFolder)
		{
			deck->resolveRecordFolder (*root);
			recordFolderResolved = true;
		}
	}

	/** A track's own record folder (the one it was given apart from the
	 * project's) inside the old folder follows to the same place in the
	 * new one: its next takes go there, a running take keeps its file.
	 * Inside is where the folder lies, however it was named (a link, a
	 * ".."). One gone from the disk meanwhile stays as it is: a track takes
	 * only an existing folder, so a failed write could not put it back. */
	void moveOwnFolders (const std::string& from, const std::string& to)
	{
		KPXRecorder* recorder = KPXRecorder::instance ();
		for (int32 i = 0; recorder && i < recorder->getChannelCount (); i++)
		{
			KpxChannelRecord* channel = recorder->getChannel (i);
			std::string rebased;
			std::error_code error;
			if (!channel || !std::filesystem::is_directory (channel->getRecordFolder (), error) ||
			    !fpath::rebase (channel->getRecordFolder (), from, to, rebased))
				continue;
			std::string was = channel->getRecordFolder ();
			makeFolder (rebased);
			if (channel->setRecordFolder (rebased))
				ownFolders.emplace_back (channel, std::move (was));
		}
	}

	void undo ()
	{
		if (!before)
			return;
		for (auto& [channel, was] : ownFolders)
			channel->setRecordFolder (was);
		ownFolders.clear ();
		if (auto* pool = FCast<PPool> (root->getPoolObject ()))
			pool->setWorkingDirectory (before.get ());
		else
			root->setWorkingDirectory (before.get ());
		KpxDeck* deck = KpxDeck::getInstance ();
		if (deck && recordFolderMoved)
			deck->moveRecordPaths (*after, *before);
		else if (deck && recordFolderResolved && deck->getActiveProject () == root)
			deck->resolveRecordFolder (*root);
		// Only what this move made, and only while it holds nothing.
		std::error_code error;
		for (const std::filesystem::path& folder : made)
			std::filesystem::remove (folder, error);
		before = nullptr;
	}
};

} // namespace

bool writeProjectFile (PArrangement& document, const FNPath& path, const ProjectWriteOptions& options)
{
	if (!options.version || !document.getRoot ())
		return false;
	FNFileSystem& files = FNFileSystem::instance ();
	FNPath target (path);
	const FFileType& targetType = target.getFileType ();
	const bool backup = targetType.matches (ProjectFile::backupType ());
	const FFileType* documentType = options.documentType ? options.documentType : &ProjectFile::documentType ();
	// The XML type itself, not a type that shares its MIME type: the
	// document type does, and Save As wrote the XML form into a "vxpr".
	ProjectFile::Form form = ProjectFile::isXmlType (targetType) || (backup && ProjectFile::isXmlType (*documentType))
	                             ? ProjectFile::kXmlForm
	                             : ProjectFile::kBinaryForm;

	const bool exists = files.fileExists (target);
	const bool unattended = PSaveContext::current ().unattended;
	bool newFile = false;
	// Why an unattended save went to a new file beside the project's (null:
	// it did not).
	const char8* keptBecause = nullptr;
	if (exists)
	{
		if (FStream* probe = files.openStream (target, kStreamRead, nullptr))
		{
			form = ProjectFile::detectForm (*probe);
			files.closeStream (probe);
		}
		PAppVersion* creator = document.getFileVersion ();
		if (backup && !PSaveContext::current ().autoSaving)
			newFile = true;
		else if (PSaveContext::current ().autoSaving)
			; // a backup is ours: written over without questions
		else if (creator && unattended &&
		         !creator->matches (options.version->application.text16 (), options.version->version.text16 ()))
		{
			// Nobody to ask whether another program's file may go: it stays.
			newFile = true;
			keptBecause = "the project file was written by another program version, which may need it as it is";
		}
		else if (creator && !creator->matches (options.version->application.text16 (), options.version->version.text16 ()))
		{
			String creatorName;
			creator->formatName (creatorName);
			const bool sameOrNewer = options.isSameOrNewerVersion && options.isSameOrNewerVersion (creator);
			String question =
			    sameOrNewer
			        ? format ("The project file was created with %s.\nAlthough that program is able to read %s project "
			                  "files in general,\nthe two might not be fully compatible, so you may want to keep the "
			                  "original file.\n\nDo you want to overwrite the project file or create a new file?",
			                  {creatorName, options.programName})
			        : format ("The project file was created with %s.\nIf you overwrite it, you will not be able to open "
			                  "it with the original program again!\n\nDo you want to overwrite the project file or "
			                  "create a new file?",
			                  {creatorName});
			switch (ask (question, 1, "New", "Overwrite", "Cancel"))
			{
			case 1: newFile = true; break;
			case 2: break;
			default: return false;
			}
		}
	}

	// Every write goes to a numbered sibling first: the target only ever
	// holds a complete file.
	FNPath sibling (target);
	sibling.setFileType (form == ProjectFile::kXmlForm ? ProjectFile::xmlType () : *documentType);
	sibling.setExtension (true);
	if (!exists && sibling.isEqual (&target))
	{
		// A first save: the file takes its name only once it is complete.
		String name (target.getName ());
		name.append (u".saving");
		sibling.setName (name);
	}
	if (files.fileExists (sibling))
		sibling.makeUnique ();
	if (exists && !newFile && !userMayWrite (target) && PSaveContext::current ().autoSaving)
	{
		PSaveContext::current ().autoSaveError = EACCES;
		return false;
	}
	if (exists && !newFile && !userMayWrite (target) && unattended)
	{
		newFile = true;
		keptBecause = "the project file is read only";
	}
	if (exists && !newFile && !userMayWrite (target))
	{
		String question = format ("The project file is read only!\nDo you want to create a new file \"%s\"?",
		                          {nameOf (sibling)});
		if (ask (question, 1, "New", "Cancel") != 1)
			return false;
		newFile = true;
	}

	ProjectFile::WriteParts parts;
	parts.version = options.version;
	parts.windowLayout = options.windowLayout;
	// Storing the document marks it saved; a write that then fails must not
	// leave it looking saved (its changes are in no file).
	const bool hadChanges = document.hasUnsavedChanges (true);
	const int32 savedFlags = document.getDocumentFlags ();
	auto keepChanges = [&] () {
		for (int32 flag : {int32 (PArrangement::kUnsavedAfterAutoSave), int32 (PArrangement::kRelocated)})
			document.setDocumentFlag (flag, (savedFlags & flag) != 0);
		if (hadChanges)
			document.setModified ();
	};
	// The pool stores where its project file lies, which tells a later open
	// whether the project was moved or copied: a save (also the first one,
	// and a save under a new name or folder) stores the target. A backup or
	// a template keeps the document's own place; a failed write leaves the
	// place as it was.
	auto* pool = FCast<PPool> (document.getRoot ()->getPoolObject ());
	IPtr<FNPath> poolPlace = pool ? IPtr<FNPath>::share (pool->getDocumentPath ()) : IPtr<FNPath> ();
	const bool ownFile = !backup && !PSaveContext::current ().autoSaving && !PSaveContext::current ().templateSaving;
	if (pool && ownFile)
	{
		auto place = adoptPtr (new FNPath (target));
		pool->setDocumentPath (place.get ());
		document.setDocumentFlag (PArrangement::kRelocated, false); // the place is in this file
	}
	ProjectFolderMove folderMove;
	if (ownFile)
		folderMove.follow (document, target);
	WriteOutcome outcome = writeForm (sibling, form, document, parts);
	if (!outcome.written && pool)
		pool->setDocumentPath (poolPlace.get ());
	if (!outcome.written)
	{
		folderMove.undo ();
		keepChanges ();
		if (outcome.opened)
			files.deleteFile (sibling);
		reportFailure (outcome, !exists);
		return false;
	}

	document.setAutoSaveMark (AutoSave::milliseconds ());
	const bool hadVersion = document.getFileVersion () != nullptr;
	document.setFileVersion (nullptr);
	if (hadVersion)
		document.notifyChanged (FObject::kChanged);
	if (newFile)
	{
		if (keptBecause)
			PSaveContext::current ().reportUnattended (format ("The project was saved as the new file \"%s\" beside its file, because %s.",
			                          {nameOf (sibling), ConstString (projectIoTr (keptBecause))}));
		auto moved = adoptPtr (new FNPath (sibling));
		document.setPath (moved.get ());
		if (ownFile)
			document.setFilePlace (moved.get ());
		return true;
	}
	// One rename over the target (the folder synced after it): a reader
	// finds the old file or the new one, never none.
	const String native = nativeOf (sibling);
	const int32 fault = injectedFault (ProjectWriteFaults::kBeforeRename, native);
	if (fault != 0 || !files.replaceFile (sibling, target))
	{
		if (PSaveContext::current ().autoSaving)
		{
			// The document never moves to a backup's sibling.
			keepChanges ();
			files.deleteFile (sibling);
			PSaveContext::current ().autoSaveError = fault != 0 ? fault : EIO;
			return false;
		}
		const String replaced =
		    format ("The project could not be replaced!\nIt has been stored as new file \"%s\" instead!",
		            {nameOf (sibling)});
		if (unattended)
			PSaveContext::current ().reportUnattended (replaced);
		else
			ask (replaced, 0);
		auto moved = adoptPtr (new FNPath (sibling));
		document.setPath (moved.get ());
		if (ownFile)
			document.setFilePlace (moved.get ());
		return true;
	}
	if (!fpath::samePlace (document.getPath (), &target))
	{
		if (!backup && !PSaveContext::current ().templateSaving)
		{
			auto kept = adoptPtr (new FNPath (target));
			document.setPath (kept.get ());
		}
	}
	if (ownFile)
		document.setFilePlace (&target);
	return true;
}

//------------------------------------------------------------------------
// Opening
//------------------------------------------------------------------------
IPtr<PArrangement> readProjectFile (const FNPath& path, const ProjectReadOptions& options, FNPath* projectFolder,
                                    IPtr<CmObject>* windowLayout, String* hookMessage)
{
	FNFileSystem& files = FNFileSystem::instance ();
	FNPath source (path);
	OpenFile file (files.openStream (source, kStreamRead, nullptr));
	// A file that does not read is told once: by the caller where it tells
	// it (the open project stays), else in the reader's alert.
	auto toldByCaller = [&options] { return options.tellUnreadable && options.tellUnreadable (); };
	if (!file.stream)
	{
		if (!toldByCaller ())
			ask (format ("Cannot open project file \"%s\" !", {nameOf (source)}), 0);
		return {};
	}
	// The whole file is read at once: the container's readers seek between
	// its roots, which in memory costs nothing.
	const int64 size = files.getStreamSize (file.stream);
	std::vector<uint8> bytes;
	bool readAll = size >= 0 && size <= int64 (0x7FFFFFFF);
	try
	{
		bytes.resize (size_t (readAll ? size : 0) + 1);
	}
	catch (const std::bad_alloc&)
	{
		readAll = false;
	}
	bool cancelled = false;
	if (readAll && size > ProjectReadProgress::kThreshold)
	{
		// A large file is read in hundredths, the progress window advanced
		// after each; a cancel stops the read.
		String name = nameOf (source);
		std::unique_ptr<UProgressHook> progress (
		    ProjectReadProgress::factory () (projectIoTr ("Reading Project File..."), name.text16 ()));
		if (progress)
		{
			progress->setMinimum (0);
			progress->setMaximum (int32 (size - 50));
			progress->begin ();
		}
		const int64 piece = size / 100;
		int64 done = 0;
		while (readAll && done < size)
		{
			const int64 count = std::min (piece, size - done);
			readAll = file.stream->readRaw (bytes.data () + done, count) == count;
			done += count;
			if (progress)
			{
				progress->setValue (int32 (std::min (done, size - 50)));
				if ((cancelled = progress->isCanceled ()))
					break;
			}
		}
		if (progress)
			progress->end ();
	}
	else
		readAll = readAll && file.stream->readRaw (bytes.data (), size) == size;
	file.close ();
	if (cancelled)
		return {}; // the user stopped it: nothing opens, nothing to tell
	ProjectFile::ReadResult result;
	PSeqArchiveErrorHook hook;
	if (readAll)
	{
		auto memory = IPtr<FMemoryStream>::adopt (new FMemoryStream (bytes.data (), size));
		memory->byteOrder = kBigEndian;
		RecordingLock recordingLock;
		String extension (source.getFileType ().getShortExtension ());
		extension.toWideString ();
		try
		{
			result = ProjectFile::read (*memory, extension.text16 (), options.canLoadVersion, &hook,
			                            options.projectLayoutsEnabled);
		}
		catch (const std::bad_alloc&)
		{
			result = {};
		}
	}
	IPtr<PArrangement> document = result.document;
	if (!document || !document->isValid () || !document->getRoot ()->getPoolInterface ())
	{
		document = nullptr;
		if (toldByCaller ())
			return {};
		if (result.refused && result.version)
		{
			String creator;
			result.version->formatName (creator);
			ask (format ("Project \"%s\" was created with %s.\nThis program version cannot load it.",
			             {nameOf (source), creator}),
			     0);
		}
		else
			ask (format ("Invalid project file \"%s\" !", {nameOf (source)}), 0);
		return {};
	}
	// Older projects name their automation's devices by old mixer paths:
	// renamed now, re-pointed when the project is first activated.
	if (result.version && result.version->internalNumber <= OldProjects::kLastOldInternalNumber)
		OldProjects::convertOldDeviceLinks (*document);
	if (projectFolder)
	{
		document->getRoot ()->setWorkingDirectory (projectFolder);
		document->assignUntitledTitle ();
	}
	else
	{
		document->setFileVersion (result.version.get ());
		auto kept = adoptPtr (new FNPath (source));
		// The pool takes over the place the file was opened from before the
		// document's path replaces the one it was saved at: a moved project
		// keeps recording into its own folder, a copied one asks which folder
		// is its working directory. Opened where it was saved, nothing
		// changes. A cancelled question leaves the working directory as read;
		// the project still opens and its missing files are looked for next.
		// A place taken over (moved, or a copy's answer) is stored by the next
		// save: till then the project counts as unsaved, so closing it asks to
		// save and a saved copy is not asked about again.
		if (auto* pool = FCast<PPool> (document->getRoot ()->getPoolObject ()))
		{
			FNPath* saved = pool->getDocumentPath ();
			const bool elsewhere = saved && saved->getFolder ().compare (source.getFolder ()) != 0;
			if (pool->adoptDocumentPath (kept.get (), options.interactive, true) && elsewhere)
				document->setDocumentFlag (PArrangement::kRelocated, true);
		}
		document->setPath (kept.get ());
		document->setFilePlace (kept.get ());
	}
	if (windowLayout)
		*windowLayout = result.windowLayout;
	if (hookMessage)
		*hookMessage = hook.message;
	else if (!hook.message.isEmpty ())
		ask (hook.message, 0);
	document->clearModified ();
	return document;
}

IPtr<FNPath> checkNewerBackup (const FNPath& path)
{
	FNFileSystem& files = FNFileSystem::instance ();
	auto project = adoptPtr (new FNPath (path));
	CmTime projectTime, backupTime, created;
	if (!files.getDates (*project, projectTime, created))
		return project;
	FNPath backup (path);
	backup.setFileType (ProjectFile::backupType ());
	backup.setExtension (true);
	if (!files.getDates (backup, backupTime, created) || backupTime.compare (&projectTime) <= 0)
		return project;
	if (ask (String (projectIoTr (
	             "A backup project newer than this project exists!\nDo you want to open this backup project?")),
	         1, "Open", "No") != 1)
	{
		if (ask (String (projectIoTr ("Do you want to delete the backup project?")), 1, "Delete", "Keep") == 1)
			files.deleteFile (backup);
		return project;
	}
	FNPath cache (path);
	cache.setFileType (ProjectFile::cacheType ());
	cache.setExtension (true);
	if (files.fileExists (cache))
		files.deleteFile (cache);
	auto renamed = adoptPtr (new FNPath (path));
	renamed->setFileType (ProjectFile::documentType ());
	renamed->setExtension (true);
	renamed->makeUnique ();
	ask (format ("This backup project \"%s\" will be renamed \"%s\"", {nameOf (backup), nameOf (*renamed)}), 2);
	if (!files.moveElement (backup, *renamed, false))
	{
		ask (String (
		         projectIoTr ("This backup project cannot be renamed!\nThere might be a problem of write permission.")),
		     0);
		return {};
	}
	return renamed;
}

IPtr<PArrangement> openProjectPack (const FNPath& pack, const FNPath& folder, const ProjectReadOptions& options)
{
	IPtr<FNPath> project = unpackProjectPack (pack, folder);
	// The folder was just chosen: the unpacked project takes it over quietly.
	ProjectReadOptions quiet = options;
	quiet.interactive = false;
	return project ? readProjectFile (*project, quiet) : IPtr<PArrangement> ();
}

IPtr<FNPath> unpackProjectPack (const FNPath& pack, const FNPath& folder)
{
	FNFileSystem& files = FNFileSystem::instance ();
	String name;
	pack.getNameWithoutExtension (name, false);
	FNPath target (folder);
	target.descend (name, FPath::kFolder);
	if (files.folderExists (target))
	{
		String question = format ("The folder already contains a subfolder '%s'. What do you want to do?", {name});
		switch (ask (question, 1, "Create new folder", "Use old folder", "Cancel"))
		{
		case 1: target.makeUnique (); break;
		case 2: break;
		default: return {};
		}
	}
	if (!files.folderExists (target))
	{
		bool extracted = files.createFolder (target);
		if (extracted)
		{
			FResourceArchive archive (pack);
			// The extraction refuses entries whose names would leave the
			// target (absolute paths, "..", separators inside a name); its
			// progress window can cancel it.
			std::unique_ptr<UProgressHook> progress (
			    ProjectReadProgress::factory () (projectIoTr ("Unpack Project"), nameOf (target).text16 ()));
			extracted = archive.open () && archive.extractAll (target, progress.get ());
		}
		if (!extracted)
		{
			ask (String (projectIoTr ("Unpack Project Failed!")), 0);
			files.deleteFolder (target, true);
			return {};
		}
	}
	if (FFileIterator* iterator = files.newIterator (target, 0))
	{
		IPtr<FNPath> found;
		while (FPath* item = iterator->next ())
		{
			auto* entry = FCast<FNPath> (item);
			if (!entry || entry->isFolder () || !ProjectFile::isXmlType (entry->getFileType ()))
				continue;
			found = IPtr<FNPath>::adopt (new FNPath (*entry));
			break;
		}
		iterator->release ();
		if (found)
			return found;
	}
	ask (String (projectIoTr ("This pack does not contain a project.")), 0);
	return {};
}
