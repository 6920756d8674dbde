/*
 * Copies a project with its media into an empty folder and saves a project file there. The dialog
 * class collects the options and remembers them; backUpProject asks its questions, lists what to
 * copy or render, checks the space, makes all copies and only then points the project at them and
 * saves. Until that turn a failure or cancel only has to delete the copies. Each re-pointed medium
 * is recorded, so that the project can go back to its own files when the save fails or the user
 * keeps working on the current project.
 */
#include "app/project/projectbackup.h"

#include "app/application/psequencerapplication.h"
#include "app/project/parrangement.h"
#include "app/project/projectfile.h"
#include "ui/controls/udialoghook.h"
#include "app/project/projectio.h"
#include "audio/clips/audioutilities.h"
#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioimage.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audiocluster.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "framework/tree/gtree.h"
#include "model/root/mroot.h"
#include "pool/ppool.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/uprogresshook.h"
#include "values/uvalue.h"

#include <memory>
#include <vector>

DEFINE_ABSTRACT_FCLASS (PSaveToFolderDialog, &UDialogController::metaClass, 1);

namespace {

// Ties a switch of the dialog to the key its setting is stored under and to the value it has until
// one is stored.
struct BackupSwitch
{
	int32 tag;
	const char8* key;
	bool defaultValue;
};

// The constructor and storeOptions both run through this table, so a new row is created, loaded
// and stored without further code; getOptions still has to read it.
constexpr BackupSwitch kBackupSwitches[] = {
    {PSaveToFolderDialog::kKeepCurrentProject, "keepCurrentProject", true},
    {PSaveToFolderDialog::kMinimize, "minimize", false},
    {PSaveToFolderDialog::kFreeze, "freeze", false},
    {PSaveToFolderDialog::kRemoveUnused, "removeUnused", false},
    {PSaveToFolderDialog::kDontBackupVideo, "dontBackupVideo", true},
};

// Returns the number of the button pressed, counted from 1. Labels left out are passed on as null.
int32 backupAsk (const char8* text, int32 kind, const char8* b1 = nullptr, const char8* b2 = nullptr)
{
	return ProjectDialogs::current ().ask (getTranslatedLiteral (text), kind, b1 ? getTranslatedLiteral (b1) : nullptr,
	                                       b2 ? getTranslatedLiteral (b2) : nullptr, nullptr);
}

} // namespace

//------------------------------------------------------------------------
// PSaveToFolderDialog
//------------------------------------------------------------------------
PSaveToFolderDialog::PSaveToFolderDialog (const char16* name) : UDialogController (kTemplateName, nullptr)
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kTemplateName, 0, false);
	for (const BackupSwitch& entry : kBackupSwitches)
	{
		int32 value = entry.defaultValue ? 1 : 0;
		if (group)
			group->getInt (entry.key, value);
		UValue* added = addBoolValue (this, entry.tag, entry.key);
		added->setValue (value != 0 ? 1 : 0);
	}
	addStringValue (this, kName, "name");
	if (name)
		setText (kName, name);
	rememberedKeep = getIntValue (kKeepCurrentProject) != 0;
	// Stored settings may already have Minimize or Freeze on, so the coupling has to be applied
	// once before the dialog is shown.
	coupleKeepSwitch ();
}

PSaveToFolderDialog::~PSaveToFolderDialog ()
{
	// The settings are written when the dialog object goes, and only after an accepted close, so a
	// cancelled dialog changes no defaults.
	if (accepted)
		storeOptions ();
}

void PSaveToFolderDialog::storeOptions ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kTemplateName, 0, true);
	if (!group)
		return;
	for (const BackupSwitch& entry : kBackupSwitches)
	{
		int32 value = getIntValue (entry.tag);
		// While the switch is locked its value is a forced 0, so the user's own choice is stored
		// instead. With Keep on and then Minimize on, the defaults get 1 for both, and Keep is on
		// again once Minimize is turned off.
		if (entry.tag == kKeepCurrentProject && !isEnabled (kKeepCurrentProject))
			value = rememberedKeep ? 1 : 0;
		group->setInt (entry.key, value != 0 ? 1 : 0);
	}
}

// Minimize and Freeze change clips in a way that cannot be taken back, so either of them turns
// Keep off and locks it; when both are off again, the earlier choice returns.
void PSaveToFolderDialog::coupleKeepSwitch ()
{
	// Keeps the method from being entered again through the value changes it makes itself.
	if (coupling)
		return;
	coupling = true;
	const bool forced = getIntValue (kMinimize) != 0 || getIntValue (kFreeze) != 0;
	// The enabled state tells whether the lock is already on. Without that test, turning on Freeze
	// after Minimize would overwrite the remembered choice with the forced 0.
	if (forced && isEnabled (kKeepCurrentProject))
	{
		rememberedKeep = getIntValue (kKeepCurrentProject) != 0;
		setIntValue (kKeepCurrentProject, 0);
		setEnabled (kKeepCurrentProject, false);
	}
	else if (!forced && !isEnabled (kKeepCurrentProject))
	{
		setIntValue (kKeepCurrentProject, rememberedKeep ? 1 : 0);
		setEnabled (kKeepCurrentProject, true);
	}
	coupling = false;
}

bool PSaveToFolderDialog::close (int32 tag)
{
	if (tag == 1)
	{
		String name;
		getText (kName, name);
		// Without a name there is no file to write, so the dialog refuses to close and stays open.
		if (name.isEmpty ())
			return false;
		accepted = true;
	}
	else if (tag == -1)
		accepted = false;
	else
		return false;
	closeDialog ();
	return true;
}

void PSaveToFolderDialog::updateFrom (CmObject* sender, int32 message)
{
	// The sender may be any object, so its type is checked before the static cast.
	if (sender && sender->isTypeOf ("UValue", true))
	{
		auto* value = static_cast<UValue*> (sender);
		if (indexOfValue (value) < 0)
		{
			// The template's close buttons.
			const int32 tag = value->getTag ();
			if ((tag == 1 || tag == -1) && value->getValue () > 0)
			{
				close (tag);
				return;
			}
		}
		else if (value->getTag () == kMinimize || value->getTag () == kFreeze)
			coupleKeepSwitch ();
	}
	UValueContainer::updateFrom (sender, message);
}

PSaveToFolderDialog::Options PSaveToFolderDialog::getOptions ()
{
	Options options;
	options.minimize = getIntValue (kMinimize) != 0;
	options.freeze = getIntValue (kFreeze) != 0;
	// Worked out from the other two switches as well, so the rule holds whatever state the Keep
	// switch is in.
	options.keepCurrentProject = !options.minimize && !options.freeze && getIntValue (kKeepCurrentProject) != 0;
	options.removeUnused = getIntValue (kRemoveUnused) != 0;
	options.dontBackupVideo = getIntValue (kDontBackupVideo) != 0;
	getText (kName, options.name);
	options.name.toWideString ();
	return options;
}

//------------------------------------------------------------------------
// The back-up
//------------------------------------------------------------------------
String makeBackupFileName (const String& given)
{
	String name (given);
	name.toWideString ();
	String clean;
	clean.toWideString ();
	// Replaces path separators and wildcards one for one, so "Mix/2*" becomes "Mix_2_", and cuts
	// the name off after 1024 characters. An empty name stays empty, which ends the back-up in the
	// caller.
	for (int32 i = 0; i < name.length () && i < 1024; i++)
	{
		char16 c = name.text16 ()[i];
		if (c == u'/' || c == u'\\' || c == u'*' || c == u'?')
			c = u'_';
		const char16 one[2] = {c, 0};
		clean.append (one);
	}
	return clean;
}

namespace {

// One file of the copy list: where it comes from, whether it is audio
// (outside the project folder it goes into "Audio"), and the copy made.
struct BackupItem
{
	IPtr<FNPath> source;
	bool audio = false;
	// Stays null until the file has been copied; backupDeleteCopies relies on that to delete only
	// what was made.
	IPtr<FNPath> copy;
};

// A medium's file re-pointed to its copy, and where it pointed before.
struct BackupRepoint
{
	// Holds its own references to medium and path, so both can be put back even after the medium
	// has let go of the path.
	IPtr<PMediaDescriptor> medium;
	int32 index = 0;
	IPtr<FPath> original;
};

FNPath* backupNative (FPath* path)
{
	return path ? FCast<FNPath> (path) : nullptr;
}

// Keeps a file used by several media from being copied, and its size counted, more than once.
bool backupListed (const std::vector<BackupItem>& items, const FPath& path)
{
	for (const BackupItem& item : items)
		if (item.source->isEqual (&path))
			return true;
	return false;
}

void backupAddFile (std::vector<BackupItem>& items, FPath* path)
{
	FNPath* native = backupNative (path);
	if (!native || backupListed (items, *native))
		return;
	BackupItem item;
	// A copy of the path, because the medium's own path is later changed while the source is still
	// needed for comparison.
	item.source = adoptPtr (new FNPath (*native));
	item.audio = isAudioFilePath (native, false);
	items.push_back (item);
}

// The files of a medium, except those inside an embedded container.
void backupAddMediumFiles (std::vector<BackupItem>& items, PMediaDescriptor& medium)
{
	FNFileSystem& files = FNFileSystem::instance ();
	for (int32 i = 0; i < medium.countFiles (); i++)
		if (FPath* path = medium.getContentPath (i); path && !files.isInsideArchive (*path))
			backupAddFile (items, path);
}

// A file inside an embedded AAF or MXF container.
bool backupIsEmbedded (FPath* path)
{
	// The archive test comes first, so an ordinary folder that happens to be named "x.aaf" does
	// not count. Within archives, "x.aaf/take.wav" does, while a file in another kind of archive
	// does not.
	if (!path || !FNFileSystem::instance ().isInsideArchive (*path))
		return false;
	String text;
	path->getFullPath (text);
	text.toWideString ();
	text.toLower ();
	return text.contains (ConstString (u".aaf/"), 1) || text.contains (ConstString (u".mxf/"), 1) ||
	       text.contains (ConstString (u".aaf\\"), 1) || text.contains (ConstString (u".mxf\\"), 1);
}

uint64 backupSizeOf (const FPath* path)
{
	const int64 size = path ? FNFileSystem::instance ().getFileSize (*path) : 0;
	// A missing or unreadable file counts as 0; a negative result would otherwise turn into a huge
	// unsigned size.
	return size > 0 ? uint64 (size) : 0;
}

// Where a file lands: its place relative to the working folder inside the
// target, else directly in the target (audio in its "Audio" folder), under
// a name nothing has yet.
IPtr<FNPath> backupTargetFor (const FNPath& source, bool audio, FNPath* workingFolder, const FNPath& target)
{
	FNFileSystem& files = FNFileSystem::instance ();
	IPtr<FNPath> folder;
	// With working folder /P and target /T, /P/Audio/a.wav goes to /T/Audio/a.wav. From outside,
	// /X/b.wav goes to /T/Audio/b.wav if it is audio, and /X/c.mid to /T/c.mid.
	if (workingFolder && source.isInside (*workingFolder))
	{
		FNPath relative (*workingFolder, source);
		if (FNPath* resolved = relative.resolveRelative (target))
		{
			auto placed = adoptPtr (resolved);
			// Checked again after resolving, so a relative path that leads out of the target falls
			// back to the target itself.
			if (placed->isInside (target))
			{
				folder = adoptPtr (new FNPath (*placed));
				folder->ascend ();
				folder->setKind (FPath::kFolder);
			}
		}
	}
	if (!folder)
	{
		folder = adoptPtr (new FNPath (target));
		if (audio)
			folder->descend (ConstString ("Audio"), FPath::kFolder);
	}
	// An empty result means that the folder could not be made; the caller treats it as a failed
	// copy.
	if (!files.folderExists (*folder) && !files.createFolder (*folder))
		return {};
	auto placed = adoptPtr (new FNPath (source.getName (), *folder, FPath::kFile));
	// Two files named kick.wav from different outside folders both land in "Audio". Files are
	// placed and copied one at a time, so the first already exists when the second is placed and
	// the second gets a new name.
	if (files.fileExists (*placed))
		placed->makeUnique ();
	return placed;
}

void backupRepointTo (PMediaDescriptor& medium, int32 index, FPath* path)
{
	if (auto* clip = FCast<PAudioClip> (&medium))
		clip->setPath (path, index);
	else
		medium.setContent (path, index);
}

// Every medium whose index-th file is source refers to copy instead.
void backupRepoint (const std::vector<PMediaDescriptor*>& media, const FNPath& source, FNPath* copy,
                    std::vector<BackupRepoint>& done)
{
	for (PMediaDescriptor* medium : media)
		for (int32 i = 0; i < medium->countFiles (); i++)
			if (FPath* path = medium->getContentPath (i); path && path->isEqual (&source))
			{
				// The old path is recorded and held before the medium is changed, since afterwards
				// the medium no longer leads to it.
				BackupRepoint entry;
				entry.medium = IPtr<PMediaDescriptor>::share (medium);
				entry.index = i;
				entry.original = IPtr<FPath>::share (path);
				done.push_back (entry);
				backupRepointTo (*medium, i, copy);
			}
}

void backupRepointBack (std::vector<BackupRepoint>& done)
{
	// Undone in reverse, so that if one file was changed more than once the earliest path is what
	// remains.
	for (auto entry = done.rbegin (); entry != done.rend (); ++entry)
		backupRepointTo (*entry->medium, entry->index, entry->original.get ());
	done.clear ();
}

void backupDeleteCopies (const std::vector<BackupItem>& items, const std::vector<IPtr<FNPath>>& rendered,
                         const FNPath& target)
{
	FNFileSystem& files = FNFileSystem::instance ();
	for (const IPtr<FNPath>& file : rendered)
		files.deleteFile (*file);
	for (const BackupItem& item : items)
		if (item.copy)
			files.deleteFile (*item.copy);
	// Comes last, so that folders emptied by the deletions go too.
	files.removeEmptySubfolders (target);
}

// Fills in only the services the caller left out, so each can be replaced on its own. A plug-in
// file collector and a progress hook get no default here; backUpProject deals with their absence.
BackupServices backupWithDefaults (const BackupServices& given)
{
	BackupServices services = given;
	if (!services.chooseFolder)
		services.chooseFolder = [] (FNPath* start) { return PPool::chooseProjectFolder (start); };
	if (!services.runOptions)
		services.runOptions = [] (PSaveToFolderDialog& dialog) {
			dialog.run (0, getTranslatedLiteral ("Back up Project Options"), nullptr);
			return dialog.isAccepted ();
		};
	if (!services.freeSpace)
		services.freeSpace = [] (const FNPath& folder, uint64_t& freeBytes) {
			uint64 total = 0, free = 0;
			if (!FNFileSystem::instance ().getVolumeSpace (folder, &free, &total))
				return false;
			freeBytes = free;
			return true;
		};
	if (!services.save)
		services.save = [] (PArrangement& document, FNPath& path) {
			PSequencerApplication* application = PSequencerApplication::current ();
			return application && application->saveDocument (&document, &path);
		};
	return services;
}

} // namespace

// Returns true once the copy and its project file are written. A false before the project takes
// the copies leaves its media on their own files; a false after that comes from a failed save.
bool backUpProject (PArrangement& document, const BackupServices& given)
{
	MRoot* root = document.getRoot ();
	auto* pool = root ? FCast<PPool> (root->getPoolObject ()) : nullptr;
	if (!pool)
		return false;
	const BackupServices services = backupWithDefaults (given);
	FNFileSystem& files = FNFileSystem::instance ();

	// The target: an empty folder.
	IPtr<FNPath> start;
	if (document.getPath ())
	{
		// The folder choice starts where the project lies; a project never saved has no path and
		// passes null.
		start = adoptPtr (new FNPath (*document.getPath ()));
		start->ascend ();
		start->setKind (FPath::kFolder);
	}
	IPtr<FNPath> target;
	for (;;)
	{
		target = adoptPtr (services.chooseFolder (start.get ()));
		if (!target)
			return false;
		target->setKind (FPath::kFolder);
		// A folder that does not exist is met with the same question as one that is not empty, and
		// "Select New" goes round again.
		if (files.folderExists (*target) && files.isFolderEmpty (*target))
			break;
		if (backupAsk ("The folder should be empty!", 1, "Select New", "Cancel") != 1)
			return false;
	}

	// The options.
	String preset;
	if (document.getPath ())
		document.getPath ()->getNameWithoutExtension (preset, false);
	preset.toWideString ();
	PSaveToFolderDialog::Options options;
	{
		// The block ends the dialog's life before any copying, so accepted options are stored even
		// if the back-up fails later.
		auto dialog = adoptPtr (new PSaveToFolderDialog (preset.isEmpty () ? nullptr : preset.text16 ()));
		// Both answers are needed: a replaced runOptions that returns true without the dialog
		// having been accepted still counts as cancelled.
		if (!services.runOptions (*dialog) || !dialog->isAccepted ())
			return false;
		options = dialog->getOptions ();
	}
	const String fileName = makeBackupFileName (options.name);
	if (fileName.isEmpty ())
		return false;
	PSequencerApplication* application = PSequencerApplication::current ();
	const FFileType& documentType = application ? application->getDocumentFileType () : ProjectFile::documentType ();
	auto newPath = adoptPtr (new FNPath (fileName, *target, FPath::kFile));
	newPath->setFileType (documentType);
	newPath->setExtension (false);
	// The typed name may not lead out of the chosen folder.
	if (!newPath->isInside (*target))
		return false;

	// What to copy, render and how much room it takes.
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	std::vector<BackupItem> items;
	std::vector<PAudioClip*> toRender;
	std::vector<PAudioClip*> toMinimize;
	bool embedded = false;
	uint64 needed = 0;
	for (PMediaDescriptor* medium : media)
	{
		// Asked before the unused, offline and trashed media are skipped, so an embedded file
		// among those raises the question as well.
		if (backupIsEmbedded (medium->getContentPath (0)))
			embedded = true;
		if (options.removeUnused && medium->countInstances () == 0)
			continue;
		// Offline media have no file to copy, and the trash is emptied in the end.
		if (!medium->isOnline () || pool->isMediumInTrashFolder (medium))
			continue;
		auto* clip = FCast<PAudioClip> (medium);
		if (!clip)
		{
			backupAddMediumFiles (items, *medium);
			continue;
		}
		// A clip whose events use less than its file goes into the copy as a
		// file of the used ranges alone; one with an edit history that is
		// not reduced may be rendered ("freeze").
		bool rendered = false;
		// A clip goes onto one list only, and reducing comes before freezing when both would
		// apply.
		if (options.minimize && MAudioEditMethods::canMinimizeInto (clip))
		{
			toMinimize.push_back (clip);
			// The size of the whole file is taken as the estimate, though the reduced file holds
			// only the used ranges.
			needed += backupSizeOf (clip->getContentPath (0));
			rendered = true;
		}
		else if (options.freeze && clip->getEditHistoryCount () > 0 && clip->getCluster ())
		{
			toRender.push_back (clip);
			needed += backupSizeOf (clip->getContentPath (0));
			rendered = true;
		}
		else
			backupAddMediumFiles (items, *clip);
		PAudioImage* image = clip->getWaveformImage (false);
		FNPath* peaks = image ? image->getPeakPath () : nullptr;
		if (peaks && files.fileExists (*peaks))
		{
			// A clip that gets a new file has no use for the old peak file, so only its size is
			// counted, as room for the new peaks.
			if (rendered)
				needed += backupSizeOf (peaks);
			else
				backupAddFile (items, peaks);
		}
	}
	if (embedded &&
	    backupAsk ("The original project uses media from an embedded AAF file.\nEven after backup, those media will "
	               "still refer to the original AAF file.\n",
	               0, "Cancel", "Proceed") != 2)
		return false;
	if (services.collectPluginFiles)
	{
		std::vector<IPtr<FNPath>> pluginFiles;
		services.collectPluginFiles (pluginFiles);
		for (const IPtr<FNPath>& file : pluginFiles)
			backupAddFile (items, file.get ());
	}
	// Added up only now that the list is final; files listed once are counted once, on top of the
	// estimates for rendered and reduced clips.
	for (const BackupItem& item : items)
		needed += backupSizeOf (item.source.get ());
	// When the free space cannot be found out the back-up goes on, and a lack of room would show
	// as a failed copy.
	if (uint64_t freeBytes = 0; services.freeSpace (*target, freeBytes) && freeBytes < needed + kBackupSpareBytes)
	{
		backupAsk ("There is not enough space on the selected drive!", 0);
		return false;
	}

	// The copies.
	FNPath* workingFolder = root->getWorkingDirectoryPath ();
	// Recreates the folders of the working folder before the files go in; those still empty at the
	// end are removed again.
	if (workingFolder && files.folderExists (*workingFolder))
		files.copyFolderStructure (*workingFolder, *target);
	std::vector<IPtr<FNPath>> renderedFiles;
	std::vector<IPtr<AudioFile>> renderedAudio;
	std::vector<MAudioEditMethods::MinimizedFile> minimized;
	bool failed = false, cancelled = false;
	{
		// Without a caller's hook: a progress window with its cancel button.
		std::unique_ptr<UDialogHook> window;
		if (!services.progress)
			window = std::make_unique<UDialogHook> (getTranslatedLiteral ("Back up Project"),
			                                               getTranslatedLiteral ("Copy Files"));
		UProgressHook* progress = services.progress ? services.progress : window.get ();
		// Lives only for this block, so it has ended before the pool itself is changed.
		PPool::FileWork work (*pool, false);
		progress->setMinimum (0);
		// One step for each file: 10 copies, 2 renderings and 1 reduction make 13.
		progress->setMaximum (int32 (items.size () + toRender.size () + toMinimize.size ()));
		progress->begin ();
		progress->setText (getTranslatedLiteral ("Copy Files"));
		int32 step = 0;
		for (BackupItem& item : items)
		{
			if ((cancelled = progress->isCanceled ()))
				break;
			IPtr<FNPath> placed = backupTargetFor (*item.source, item.audio, workingFolder, *target);
			int32 error = 0;
			FPath* made = placed ? files.copyElement (*item.source, *placed, nullptr, &error) : nullptr;
			if (!made)
			{
				failed = true;
				break;
			}
			auto* native = FCast<FNPath> (made);
			// The path that the copy reports is recorded, as it may differ from the one asked for;
			// the planned path serves only if the result is no FNPath.
			item.copy = adoptPtr (new FNPath (native ? *native : *placed));
			made->release ();
			progress->setValue (++step);
		}
		for (PAudioClip* clip : toRender)
		{
			// A failure or cancel in an earlier loop ends this one before its first clip; once
			// cancelled is set, the hook is not asked again.
			if (failed || (cancelled = cancelled || progress->isCanceled ()))
				break;
			auto* source = backupNative (clip->getContentPath (0));
			// Passing no working folder sends rendered files into "Audio", wherever the source
			// lies.
			IPtr<FNPath> placed = source ? backupTargetFor (*source, true, nullptr, *target) : IPtr<FNPath> ();
			AudioFile* made =
			    placed ? audioutil::copyStreamToFile (clip->getCluster (), placed.get (), false, nullptr, 0, 0)
			           : nullptr;
			if (!made)
			{
				failed = true;
				break;
			}
			renderedFiles.push_back (placed);
			// Added in the order of toRender, which pairs clip i with file i later on. The pairing
			// holds because one failed clip ends the whole back-up.
			renderedAudio.push_back (IPtr<AudioFile>::adopt (made));
			progress->setValue (++step);
		}
		// The reduced files are written and checked first; the clips take
		// them only once every copy is whole, so a failure leaves the
		// project as it was.
		for (PAudioClip* clip : toMinimize)
		{
			if (failed || (cancelled = cancelled || progress->isCanceled ()))
				break;
			auto* source = backupNative (clip->getContentPath (0));
			IPtr<FNPath> placed = source ? backupTargetFor (*source, true, nullptr, *target) : IPtr<FNPath> ();
			MAudioEditMethods::MinimizedFile written;
			if (!placed || !MAudioEditMethods::writeMinimizedFile (clip, nullptr, *placed, written))
			{
				failed = true;
				break;
			}
			renderedFiles.push_back (placed);
			minimized.push_back (std::move (written));
			progress->setValue (++step);
		}
		progress->end ();
	}
	if (failed || cancelled)
	{
		if (failed)
			backupAsk ("Error during file copy! The operation must be canceled!", 0);
		// The rendered and reduced files are let go before their paths are deleted.
		renderedAudio.clear ();
		minimized.clear ();
		backupDeleteCopies (items, renderedFiles, *target);
		return false;
	}

	// The project takes the copies.
	IPtr<FNPath> previousFolder = IPtr<FNPath>::share (workingFolder);
	// Both old paths are held here, because the document and the pool are about to be given new
	// ones.
	IPtr<FNPath> previousPath = IPtr<FNPath>::share (document.getPath ());
	pool->setWorkingDirectory (target.get ());
	for (size_t i = 0; i < toRender.size (); i++)
	{
		// From here on a frozen clip cannot return to its edits: the history is dropped and the
		// rendered file becomes its stream.
		toRender[i]->clearEditHistory ();
		toRender[i]->setStream (renderedAudio[i].get (), true);
		toRender[i]->markCreated ();
		toRender[i]->refreshFromFile ();
	}
	for (size_t i = 0; i < toMinimize.size (); i++)
		MAudioEditMethods::takeMinimizedFile (toMinimize[i], minimized[i]);
	minimized.clear ();
	std::vector<BackupRepoint> repointed;
	// Each item has a copy by now, as a missing one would have ended the back-up above. Peak and
	// plug-in files simply match no medium.
	for (const BackupItem& item : items)
		backupRepoint (media, *item.source, item.copy.get (), repointed);
	// With removeUnused on, unused media were not copied and are about to be removed, so they are
	// not checked.
	for (PMediaDescriptor* medium : media)
		if (!options.removeUnused || medium->countInstances () > 0)
			medium->checkOnline ();
	// Has to follow the last use of media, a list of plain pointers that may not outlive this
	// call. The entries in repointed hold their own references.
	if (options.removeUnused)
		pool->removeUnusedMedia (nullptr, false, true);
	pool->emptyTrash (0);
	pool->renumberDuplicates ();

	document.setPath (newPath.get ());
	if (!services.save (document, *newPath))
	{
		// The copy has no project file: the project goes back to its own
		// files (the writer told why). Rendered clips cannot go back to
		// their edit history, nor reduced ones to their whole files, so
		// with them the project stays the copy, unsaved.
		if (toRender.empty () && toMinimize.empty ())
		{
			// The media go back to their own files before the copies are deleted, so none is left
			// pointing at a deleted file.
			document.setPath (previousPath.get ());
			pool->setWorkingDirectory (previousFolder.get ());
			backupRepointBack (repointed);
			backupDeleteCopies (items, renderedFiles, *target);
		}
		document.setModified ();
		return false;
	}
	// The copy is complete on disk, so the project is led back the same way as after a failed
	// save, except that the copies stay. Frozen or reduced clips cannot occur here, because
	// getOptions turns this option off with either.
	if (options.keepCurrentProject)
	{
		document.setPath (previousPath.get ());
		pool->setWorkingDirectory (previousFolder.get ());
		backupRepointBack (repointed);
		// The pool changed (trash emptied, numbers): its own file follows.
		// When that save fails the writer told why, and the document stays
		// changed so that the user is asked again when it closes.
		if (previousPath && !services.save (document, *previousPath))
			document.setModified ();
	}
	// Clears away folders from the copied structure that received no file.
	files.removeEmptySubfolders (*target);
	pool->announceTreeChange ();
	// The working folder may have changed, so the record folder is worked out again, but only if
	// this project is the active one.
	if (KpxDeck* deck = KpxDeck::getInstance (); deck && deck->getActiveProject () == root)
		deck->resolveRecordFolder (*root);
	return true;
}
