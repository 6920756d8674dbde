// The pool's commands and the operations they and the program call: the
// "Media" commands of the pool's message handler, importing files and media,
// renaming a medium's file with its duplicates in every open pool, and
// placing media into the project (at the cursor, their origin time or a time
// code position) as one "Insert" action for the project window.
#include "pool/ppool.h"

#include "audio/clips/paudioclip.h"
#include "audioformats/files/audiofile.h"
#include "components/fdefaults.h"
#include "engine/record/kpxrecorder.h"
#include "objects/cmarray.h"
#include "pool/preview/pfilepreview.h"
#include "storage/ffiletype.h"
#include "ui/controls/ufileselector.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/tree/gtree.h"
#include "model/data/mtransfermatrix.h"
#include "model/root/mroot.h"
#include "model/root/mtakenmedia.h"
#include "storage/archiveobjects.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr double kSecondsPerDay = 86400.;

// Process-wide and null until setInsertTarget is called. While it is null, insertIntoProject
// returns 0 even for a check, so the insert commands count as not available.
PPool::InsertTarget insertTarget = nullptr;

} // namespace

// The recorder lists its unfinished takes as native path strings. They are compared with the given
// file by file identity, not by text, so another spelling of the path or a link to the same file
// still matches. Without a recorder, or for a path that is no FNPath or has no native form, the
// answer is false.
bool PPool::isTakeHeaderRetried (const FPath& file)
{
	KPXRecorder* recorder = KPXRecorder::instance ();
	auto* path = FCast<FNPath> (const_cast<FPath*> (&file));
	char8 text[FNPath::kNativePathSize] = {};
	if (!recorder || !path || !path->getNativePath (text))
		return false;
	const std::vector<std::string> takes = recorder->getUnfinishedTakes ();
	return std::any_of (takes.begin (), takes.end (), [&text] (const std::string& take) {
		std::error_code error;
		// The overload with an error code returns false instead of throwing, for instance when a
		// listed take no longer exists on disk.
		return std::filesystem::equivalent (take, text, error);
	});
}

// Two separate reasons make a medium unfinished: its clip's file is not released within
// kFileReleaseWaitMs, or one of its files is still on the recorder's list. The first test applies
// to audio clips only, the second to each content file. The wait comes first, so a caller can be
// held up for that time.
bool PPool::isTakeUnfinished (PMediaDescriptor& medium)
{
	auto* clip = FCast<PAudioClip> (&medium);
	if (clip && !clip->waitForFileRelease (PAudioClip::kFileReleaseWaitMs))
		return true;
	for (int32 i = 0; i < medium.countFiles (); i++)
		if (FPath* path = medium.getContentPath (i); path && isTakeHeaderRetried (*path))
			return true;
	return false;
}

// ---- commands ----

int32 PPool::handleMessage (FMessage* message)
{
	// Return values: 0 for a message or action that is not handled here, 1 for done or, on a
	// check, enabled, and -1 for disabled or declined. "CanInterpret" must change nothing, so each
	// branch answers a check before it starts its work.
	bool check = message && message->hasId ("CanInterpret");
	if (!message || (!check && !message->hasId ("Interpret")))
		return 0;
	CmObject* object = message->getCmObject ("Action", "GAction");
	auto* action = object ? FCast<GAction> (object) : nullptr;
	if (!action || action->getCategory ().compare (ConstString ("Media")) != 0)
		return 0;
	const ConstString& name = action->getName ();
	auto is = [&] (const char* text) { return name.compare (ConstString (text)) == 0; };
	// Media that already lie in the trash folder do not count: with 5 media in all and 5 of them
	// in the trash the result is 0, and the commands that ask for it are disabled.
	auto mediaOutsideTrash = [&] {
		int32 inTrash = trashFolder ? trashFolder->countObjects (true) : 0;
		return countAllMedia () - inTrash > 0;
	};
	if (is ("Check Files"))
	{
		if (check)
			return collectMissingFiles (nullptr) ? 1 : -1;
		// A direct run is not gated by the enabled state as the other commands are: it goes
		// through checkFiles even if nothing is missing, and reports 1 whatever that returns.
		checkFiles (true, false);
		return 1;
	}
	if (is ("Prepare Archive"))
	{
		// With a null list collectMissingFiles only serves as a yes or no question. One missing
		// file is enough to disable the archive.
		bool enabled = !collectMissingFiles (nullptr) && mediaOutsideTrash ();
		if (check || !enabled)
			return enabled ? 1 : -1;
		prepareArchive ();
		return 1;
	}
	if (is ("Empty Trash"))
	{
		bool enabled = trashFolder && trashFolder->getFirstChild ();
		if (check || !enabled)
			return enabled ? 1 : -1;
		// The question comes up only when deleted files are not moved to the system's trash, since
		// then emptying cannot be taken back. Any answer but the first button leaves the folder as
		// it is and returns -1.
		if (!getMoveDeletedFilesToTrash () && alert (u"Warning! Continuing will erase files!", 1, u"Erase", u"Cancel") != 1)
			return -1;
		emptyTrash (kDeleteFiles | kReportFailures);
		return 1;
	}
	if (is ("Remove Unused Media"))
	{
		bool enabled = mediaOutsideTrash ();
		if (check || !enabled)
			return enabled ? 1 : -1;
		removeUnusedMedia (getCommandHistory (), true, false);
		return 1;
	}
	if (is ("Conform Files"))
	{
		// A pool of its own folder, outside a project, has no format to
		// conform to; a missing medium would be left out of the conforming.
		bool enabled = (root || !workingDirectory) && !collectMissingFiles (nullptr);
		if (check || !enabled)
			return enabled ? 1 : -1;
		conformFiles (nullptr, true, false);
		return 1;
	}
	if (is ("Import Medium"))
	{
		// Only while a window shows this pool's tree: what comes in is seen.
		UWindow* window = findPoolWindow ();
		if (check || !window)
			return window ? 1 : -1;
		window->activate ();
		importMediumDialog (nullptr);
		return 1;
	}
	return 0;
}

// ---- import ----

bool PPool::importMedium (PMediaDescriptor* medium, GTreeEntry* folder, std::vector<IPtr<PMediaDescriptor>>& out)
{
	if (!medium)
		return false;
	// A medium the pool already holds is handed back as its own result, so importing it twice
	// makes no second entry. The folder is ignored then; the medium stays where it is.
	if (findMediumEntry (medium))
	{
		out.push_back (IPtr<PMediaDescriptor>::share (medium));
		return true;
	}
	std::vector<IPtr<PMediaDescriptor>> made;
	if (!copyMediumIntoPool (medium, made))
		return false;
	// One medium can yield several pool media. One that addMedium refuses is left out while the
	// call still returns true, so callers must look at the list and not only at the result.
	for (auto& result : made)
		if (addMedium (result.get (), folder))
			out.push_back (result);
	return true;
}

bool PPool::importAudioDialog (std::vector<IPtr<PMediaDescriptor>>& out)
{
	return runImportDialog (u"Import Audio", "PAudioClip", false, &out);
}

bool PPool::importMediumDialog (std::vector<IPtr<PMediaDescriptor>>* out)
{
	return runImportDialog (u"Import Medium", "PMediaDescriptor", true, out);
}

// Shared by both import dialogs. The folder of the last import is remembered for each of them, the
// chosen file type only with keepFilter. A cancelled dialog stores neither. The result is true
// only if at least one medium came in.
bool PPool::runImportDialog (const char16* title, const char8* className, bool keepFilter,
                             std::vector<IPtr<PMediaDescriptor>>* out)
{
	FNPath start (FPath::kFolder);
	const bool remembered = start.loadDefaultPath (kMediaPathKey);
	int32 filter = -1;
	FDefaults* settings = keepFilter ? FDefaultPool::instance ().findGroup (kPoolSettingsGroup, 0, true) : nullptr;
	if (settings)
		settings->getInt (kMediaPathKey, filter);
	TArray<FFileType*> types;
	collectAudioFileTypes (types, 2, 0);
	CmArray offered (0, 10); // borrows the registry's types
	for (int32 i = 0; i < types.count (); i++)
		offered.add (types.at (i));
	if (filter < -1 || filter >= offered.size ())
		filter = -1; // a type list that changed since: none chosen
	auto preview = adoptPtr (new PFilePreview (PFilePreview::kAudioPlayer | PFilePreview::kFormatText));
	auto selector = adoptPtr (new UFileSelector (UFileSelector::kOpenFiles, translate (title), &offered, filter,
	                                             remembered ? &start : nullptr));
	selector->setAccessoryView (preview->getView ());
	const int32 count = selector->run ();
	// The audition ends with the dialog.
	preview->releaseController ();
	if (count <= 0)
		return false;
	if (settings)
		settings->setInt (kMediaPathKey, selector->getChosenFileType ());
	// The folder is derived from the first chosen file: ascend drops the file name, and the kind
	// is set to folder before the path is stored as the next start.
	FNPath folder (*selector->getResultPath (0));
	folder.ascend ();
	folder.setKind (FPath::kFolder);
	folder.storeDefaultPath (kMediaPathKey);
	std::vector<IPtr<CmObject>> items;
	for (int32 i = 0; i < count; i++)
		if (FNPath* path = selector->getResultPath (i))
			items.push_back (IPtr<CmObject>::share (path));
	std::vector<IPtr<PMediaDescriptor>> made;
	importMedia (items, false, className, &made);
	if (out)
		out->insert (out->end (), made.begin (), made.end ());
	return !made.empty ();
}

int32 PPool::importMedia (const std::vector<IPtr<CmObject>>& items, bool asRecorded, const char8* className,
                          std::vector<IPtr<PMediaDescriptor>>* out)
{
	// Messages are held back for the whole import. The earlier state is put back at the end, not
	// simply switched off, so a caller that had already suspended them keeps them suspended. The
	// loops below leave by break or continue, never by return, so that the restore is reached.
	bool held = FMessenger::instance ()->setDispatchSuspended (true);
	// Only the exact name "PAudioClip" turns paths into audio clips. Any other name, or null,
	// gives plain media descriptors. Items that are media already are taken as they are, and items
	// that are neither medium nor path are skipped.
	bool audio = className && std::string (className) == "PAudioClip";
	std::vector<IPtr<PMediaDescriptor>> media;
	for (const IPtr<CmObject>& item : items)
	{
		if (auto* medium = FCast<PMediaDescriptor> (item.get ()))
			media.push_back (IPtr<PMediaDescriptor>::share (medium));
		else if (auto* path = FCast<FPath> (item.get ()))
			media.push_back (audio ? IPtr<PMediaDescriptor> (adoptPtr (new PAudioClip (path)))
			                       : adoptPtr (new PMediaDescriptor (path)));
	}
	bool cursor = media.size () > 10;
	if (cursor)
		if (UController* controller = UController::instance ())
			controller->setWaitCursor (true);
	int32 added = 0;
	for (auto& medium : media)
	{
		if (asRecorded)
			medium->markCreated ();
		std::vector<IPtr<PMediaDescriptor>> results;
		// A medium marked as created is filed directly, without the copy step of importMedium.
		if (medium->getDescriptorFlags () & PMediaDescriptor::kCreated)
		{
			if (addMedium (medium.get ()))
				results.push_back (medium);
		}
		else if (!importMedium (medium.get (), nullptr, results))
		{
			// Status 1 or 2 ends the import, and media added before it stay in the pool. Any other
			// failure costs only this one medium.
			int32 status = getImportStatus ();
			if (status == 1 || status == 2)
				break;
			continue;
		}
		for (auto& result : results)
		{
			// Counts media, not items: an item that was imported as two media adds 2.
			added++;
			if (out)
				out->push_back (result);
		}
	}
	if (cursor)
		if (UController* controller = UController::instance ())
			controller->setWaitCursor (false);
	FMessenger::instance ()->setDispatchSuspended (held);
	return added;
}

bool PPool::takeTransferMedia (MTransferMatrix& matrix, MTakenMedia* taken)
{
	return matrix.countMediaEvents () == 0 || insertMediaList (&matrix, taken);
}

void PPool::giveBackMedium (FUnknown* medium)
{
	if (auto* descriptor = FCast<PMediaDescriptor> (asCmObject (medium)))
		removeMediumNode (descriptor);
}

// Works on the list in place: each medium the pool does not hold yet is imported and its record
// replaced by records of the imported media. False comes back for a null list or import status 2.
// In the latter case the replacements made so far remain in the list and, if given, noted in
// taken, so the caller can tell what was brought in.
bool PPool::insertMediaList (MTransferMatrix* list, MTakenMedia* taken)
{
	if (!list)
		return false;
	auto mediumAt = [&] (int32 index) -> PMediaDescriptor* {
		const MTransferEvent* record = list->getMediaEvent (index);
		CmObject* object = record && record->object ? asCmObject (record->object.get ()) : nullptr;
		return object ? FCast<PMediaDescriptor> (object) : nullptr;
	};
	for (int32 index = 0; index < list->countMediaEvents (); index++)
	{
		PMediaDescriptor* medium = mediumAt (index);
		if (!medium || findMediumEntry (medium))
			continue;
		// A copy, because the list changes below. Each new record starts from it, so everything
		// but the object carries over to each imported medium.
		MTransferEvent original = *list->getMediaEvent (index);
		std::vector<IPtr<PMediaDescriptor>> made;
		if (!importMedium (medium, nullptr, made) || made.empty ())
		{
			int32 status = getImportStatus ();
			if (status == 2)
				return false;
			if (status == 1)
			{
				// No room: this and every later medium leave the list.
				for (int32 rest = list->countMediaEvents () - 1; rest >= index; rest--)
					if (mediumAt (rest))
						list->removeEvent (rest);
				break;
			}
			continue;
		}
		// The first new medium takes the item's place, the others follow it.
		int32 after = index;
		for (auto& result : made)
		{
			if (taken)
				taken->note (static_cast<FObject*> (result.get ()));
			MTransferEvent record = original;
			record.object = IPtr<FUnknown>::share (static_cast<FObject*> (result.get ()));
			list->insertEventAfter (record, after++);
		}
		// The old record goes last, as the new ones are inserted relative to it. Example: index 2
		// with three results puts them at 3, 4 and 5 and leaves after at 5. Removing 2 moves them
		// to 2, 3 and 4, index becomes 4, and the loop goes on with 5, the first record not yet
		// seen.
		list->removeEvent (index);
		index = after - 1;
	}
	return true;
}

// ---- renaming ----

bool PPool::isRecordingNow ()
{
	TGTransport* transport = TGTransport::current ();
	return transport && transport->isRecording ();
}

// The refusals all come before the first change, so a refused rename leaves file and media
// untouched. The interactive flag decides whether the user is told and may search for a missing
// file; the conditions are the same without it.
bool PPool::renameMediumFile (PMediaDescriptor* medium, const char16* newName, bool interactive)
{
	if (!medium || isMediumInTrashFolder (medium))
		return false;
	if (isRecordingNow ())
	{
		// A take in progress may be the file: nothing is renamed while
		// recording, and the user is told.
		if (interactive)
			alert (u"Files cannot be renamed while recording!", 0);
		return false;
	}
	// A split's old take may still be finished on the take worker (moments,
	// longer on a slow or refusing disk): the rename waits for it, and a
	// disk that holds it longer refuses the rename, told.
	if (auto* clip = FCast<PAudioClip> (medium); clip && !clip->waitForFileRelease (PAudioClip::kFileReleaseWaitMs))
	{
		if (interactive)
			alert (kTakeStillFinishing, 0);
		return false;
	}
	FPath* first = medium->getContentPath (0);
	auto* path = first ? FCast<FNPath> (first) : nullptr;
	if (!path)
		return false;
	FNFileSystem& files = FNFileSystem::instance ();
	if (!files.fileExists (*path))
	{
		if (interactive && alert (u"The file is missing!", 0, u"Find", u"Cancel") == 1)
			return checkFiles (true, false);
		return false;
	}
	// A take whose header a full disk refused is tried again from its path
	// until it is finished: renamed meanwhile, it would stay short.
	if (isTakeHeaderRetried (*path))
	{
		if (interactive)
			alert (kTakeHeaderUnfinished, 0);
		return false;
	}
	// One plain name in the same folder; the file's extension always follows.
	// An empty name changes nothing; a name that would lead out of the
	// folder or past the file system's length is refused, told.
	String name (newName ? newName : u"");
	name.toWideString ();
	if (name.isEmpty ())
		return false;
	String extension;
	if (path->getExtension (extension) && !extension.isEmpty ())
	{
		name.append (u".");
		extension.toWideString ();
		name.append (extension);
	}
	// Both forms are tested because the extension adds to the length: "mix" may pass while
	// "mix.wav" is what must fit the folder. A null newName does not get here, since it was turned
	// into an empty name above.
	if (!isPlainName (newName) || !isPlainName (name.text16 ()))
	{
		if (interactive)
			alert (kNameNotPlain, 0);
		return false;
	}
	IPtr<FNPath> old = adoptPtr (new FNPath (*path));
	// A copy, so that setting the name does not alter the medium's own path before the rename has
	// succeeded.
	FNPath target (*path);
	target.setName (name);
	// Entering the current name is no clash with the file itself. It skips the rename on disk and
	// still counts as success.
	bool same = target.isEqual (path) && target.getName ().compare (path->getName ()) == 0;
	if (!same && files.fileExists (target))
	{
		if (interactive)
		{
			String text;
			String copy (name);
			copy.toMultiByte ();
			text.format ("%s already exists!", copy.text8 ());
			text.toWideString ();
			alert (text.text16 (), 0, u"Cancel");
		}
		return false;
	}
	// Every medium of the file in every open pool follows it.
	std::vector<PPool*> pools;
	// The sharing media are gathered before the file is renamed, while their paths still equal the
	// old one. They are pointed at the new path only after the rename succeeded.
	collectOpenPools (pools);
	std::vector<PMediaDescriptor*> sharing;
	for (PPool* pool : pools)
	{
		std::vector<PMediaDescriptor*> media;
		pool->collectMedia (media);
		for (PMediaDescriptor* own : media)
			if (own != medium && own->getContentPath (0) && own->getContentPath (0)->isEqual (old.get ()))
				sharing.push_back (own);
	}
	bool ok = true;
	if (!same)
	{
		FileWork work (*this, false);
		ok = medium->renameFile (name);
	}
	if (!ok)
	{
		if (interactive)
			alert (u"Could not rename the file!", 0);
		return false;
	}
	for (PMediaDescriptor* own : sharing)
		own->setContent (medium->getContentPath (0), 0);
	announceTreeChange ();
	return true;
}

bool PPool::renameMediumFile (PMediaDescriptor* medium, const char16* name)
{
	return renameMediumFile (medium, name, false);
}

// Appends to the given list. The limit is compared with the list's whole size after each addition,
// so entries already in it count: with 1 present and a maximum of 3, at most 2 are added. A
// maximum of 0 or less means no limit. A null text finds the media whose identifier is empty.
void PPool::collectMediaByAssetOID (const char8* text, std::vector<PMediaDescriptor*>& media, int32 maximum)
{
	std::vector<PMediaDescriptor*> all;
	collectMedia (all);
	for (PMediaDescriptor* medium : all)
		if (medium->getAssetOID ().compare (ConstString (text ? text : "")) == 0)
		{
			media.push_back (medium);
			if (maximum > 0 && int32 (media.size ()) >= maximum)
				return;
		}
}

// ---- inserting into the project ----

bool PPool::getMediumOriginTime (CmObject* object, double& seconds)
{
	// False means an object with no notion of an origin, and seconds is left untouched. An audio
	// file without the attribute is different: it succeeds with 0.
	if (!object)
		return false;
	if (auto* medium = FCast<PMediaDescriptor> (object))
	{
		seconds = medium->getOriginTime ();
		return true;
	}
	if (auto* file = FCast<AudioFile> (object))
	{
		double value = 0;
		seconds = file->getFloatAttribute ("AudioOriginTime", value) ? value : 0.;
		return true;
	}
	if (object->isTypeOf ("PRegionClip"))
	{
		seconds = 0;
		return true;
	}
	return false;
}

// Both times are seconds of the day. Origin 34200 with a project start of 32400 gives 1800. A
// difference of a full day or more is reduced by one day, so 90000 against 0 gives 3600. There is
// no wrap the other way: origin 3600 against 82800 is negative, returns -1 and leaves time unset.
int32 PPool::placeAtOrigin (double origin, double projectStart, double& time)
{
	double difference = origin - projectStart;
	if (difference >= kSecondsPerDay)
		difference -= kSecondsPerDay;
	if (difference < 0)
		return -1;
	time = difference;
	return 1;
}

// Returns the former target so that a caller can put it back later.
PPool::InsertTarget PPool::setInsertTarget (InsertTarget target)
{
	InsertTarget previous = insertTarget;
	insertTarget = target;
	return previous;
}

PPool::InsertTarget PPool::getInsertTarget ()
{
	return insertTarget;
}

// Returns 0 for a message or action that is not an insert command, -1 for an interpret message
// without a GAction, and 1 for a match. Use the outputs only after 1: checkOnly is written just
// then, while command may be set even if the category is wrong. It points at a string literal, so
// it outlives the message.
int32 PPool::findInsertAction (FMessage* message, const char8*& command, bool& checkOnly)
{
	const std::string_view id (message ? message->getId () : "");
	if (id != "Interpret" && id != "CanInterpret")
		return 0;
	CmObject* object = message->getCmObject ("Action", "GAction");
	auto* action = object ? FCast<GAction> (object) : nullptr;
	if (!action)
		return -1;
	command = nullptr;
	for (const char8* known : {"Insert into Project at Cursor", "Insert into Project at Origin",
	                           "Insert into Project at Timecode Position"})
		if (action->getName ().compare (ConstString (known)) == 0)
			command = known;
	if (action->getCategory ().compare (ConstString ("Media")) != 0 || !command)
		return 0;
	checkOnly = id == "CanInterpret";
	return 1;
}

// Returns 0 if there is no project, item or target, -1 if an item's origin lies before the project
// start, and otherwise 1. A check stops before the origins are looked at, so a command reported as
// enabled can still be refused when run.
int32 PPool::insertIntoProject (PPool* pool, const char8* command, const std::vector<IPtr<CmObject>>& items,
                                bool checkOnly, double projectStart)
{
	MRoot* target = pool ? pool->getRoot () : nullptr;
	if (!target || items.empty () || !insertTarget)
		return 0;
	if (checkOnly)
		return 1;
	std::string name = command ? command : "";
	bool atOrigin = name == "Insert into Project at Origin";
	bool atLocator = name == "Insert into Project at Left Locator" || name == "Insert on new track into Project at Left Locator";
	auto matrix = adoptPtr (new MTransferMatrix);
	for (const IPtr<CmObject>& item : items)
	{
		MTransferEvent entry;
		entry.object = IPtr<FUnknown>::share (static_cast<FObject*> (item.get ()));
		if (atOrigin)
		{
			double origin = 0;
			getMediumOriginTime (item.get (), origin);
			// One item that cannot be placed refuses the whole insert. The action is not built
			// until the loop is through, so the items before it are not inserted either.
			if (placeAtOrigin (origin, projectStart, entry.position) < 0)
			{
				alert (u"Insert is not possible.\nOrigin is before project start.", 0);
				return -1;
			}
		}
		matrix->addEvent (entry);
	}
	auto action = adoptPtr (new GAction ("Edit", "Insert"));
	// The matrix is given up to the action here and must not be used through the local pointer
	// afterwards.
	action->setObjectAttribute ("Transfer", matrix.detach (), true);
	// For an insert at origin the offsets sit in the single records, so the common time is a
	// default TTime. At the left locator the records keep their default position and the time
	// carries the place. Other commands send no "Time" at all.
	if (atOrigin)
		action->setObjectAttribute ("Time", new TTime (), true);
	else if (atLocator)
		if (TGTransport* transport = TGTransport::current ())
			action->setObjectAttribute ("Time", new TTime (transport->getLeftLocator ()), true);
	if (name == "Insert on new track into Project at Left Locator")
		action->setIntAttribute ("NewTracks", 1);
	else
		action->setIntAttribute ("SelectedTrack", 1);
	auto message = adoptPtr (new FMessage ("Interpret"));
	// The message is given the action without ownership; the local pointer keeps it alive during
	// the call. A target that wants to keep either beyond its return has to hold its own
	// reference.
	message->setObject ("Action", action.get (), false);
	insertTarget (*target, message.get ());
	return 1;
}
