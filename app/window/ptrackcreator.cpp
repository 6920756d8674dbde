/*
 * Makes tracks by class name and, after an edit, files device tracks into folders. install puts
 * one creator in place of the current ITrackCreator and subscribes it to the project and, through
 * projectAdded, to the roots. createTrack marks that a device track was made; collectPostEdit runs
 * testConstraints, which uses up the mark and submits the moves to that same edit.
 * PSelectTrackAutoComplete works apart from this, on a collection it borrows.
 */
#include "app/window/ptrackcreator.h"

#include "app/project/parrangement.h"
#include "components/fcomponentregistry.h"
#include "core/istringmatcher.h"
#include "core/onetimeprocedure.h"
#include "editors/tracklist/ptracklist.h"
#include "model/commands/mcommand.h"
#include "model/commands/mstructuralcommands.h"
#include "model/commands/pprojectedit.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mdevicetrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

#include <cstring>
#include <vector>

// Made by name as a CmObject: the completion face makes FUnknown ambiguous.
MetaClass PSelectTrackAutoComplete::metaClass (
    "PSelectTrackAutoComplete", [] () -> FUnknown* { return static_cast<CmObject*> (new PSelectTrackAutoComplete); },
    nullptr, &CmObject::metaClass, 1);

namespace {

PTrackCreator* trackCreatorInstance = nullptr;
ITrackCreator* trackCreatorPrevious = nullptr;

// The result is borrowed: the query's reference is dropped before the cast, so the caller must
// hold the object by another one.
template <class T> T* trackCreatorObjectOf (FUnknown* unknown)
{
	FObject* object = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	object->release ();
	return FCast<T> (object);
}

ITrack3* trackCreatorFaceOf (MEvent* track)
{
	ITrack3* face = nullptr;
	if (track)
		track->queryInterface (ITrack3::iid, reinterpret_cast<void**> (&face));
	return face;
}

/** The factory behind the remote layer's class ID: the creator's face. */
FUnknown* trackCreatorFactory (FUnknown*, FComponentDescription*, int64)
{
	// Asks for the instance on every call, since uninstall leaves the class registered; the
	// factory gives null from then on.
	PTrackCreator* creator = PTrackCreator::instance ();
	return creator ? static_cast<IQbiDeviceTrackFactory*> (creator) : nullptr;
}

} // namespace

PTrackCreator::~PTrackCreator ()
{
	// Without this the project would go on notifying a deleted object, as the creator's references
	// aren't counted.
	if (listening)
		if (MProject* project = MProject::instance ())
			project->removeNotification (static_cast<IProjectNotification*> (this));
}

tresult PTrackCreator::queryInterface (const TUID _iid, void** obj)
{
	if (IProjectNotification::iid.equals (_iid))
	{
		*obj = static_cast<IProjectNotification*> (this);
		return kResultOk;
	}
	if (IProjectStorageNotification::iid.equals (_iid))
	{
		*obj = static_cast<IProjectStorageNotification*> (this);
		return kResultOk;
	}
	if (IProjectEditHook::iid.equals (_iid))
	{
		*obj = static_cast<IProjectEditHook*> (this);
		return kResultOk;
	}
	if (IQbiDeviceTrackFactory::iid.equals (_iid))
	{
		*obj = static_cast<IQbiDeviceTrackFactory*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

const char8* PTrackCreator::completeClassName (const char8* className)
{
	if (!className)
		return nullptr;
	// The match is exact: "Group" isn't "group" and passes through unchanged. The result is a
	// literal or the caller's own pointer, which must outlive its use.
	if (std::strcmp (className, "group") == 0)
		return "Group Channel";
	if (std::strcmp (className, "transpose") == 0)
		return "TransposeTrack";
	if (std::strcmp (className, "playorder") == 0)
		return "Arranger";
	return className;
}

int32 PTrackCreator::trackListTagFor (MRoot* root)
{
	PTrackListCollection* lists = getRootTrackLists (root);
	// If two lists are shown and the current one has ID 0, the tag is 0; a single list gives 1
	// whatever its ID.
	if (lists && lists->countLists () >= 2 && lists->getCurrentList ())
		return lists->getCurrentList ()->getId ();
	return 1;
}

ITrack3* PTrackCreator::createTrack (const char8* className, IProject2* project)
{
	auto* root = trackCreatorObjectOf<MRoot> (project);
	const char8* name = completeClassName (className);
	if (!root || !name)
		return nullptr;
	PTrackCountLimits limits (root);
	// Checked before anything is made, so a refusal has nothing to take back. With a limit of one
	// marker track and one present, "Marker" gives null and a report.
	if (!limits.checkRoom (name, 1))
	{
		limits.reportLimit (name);
		return nullptr;
	}
	FComponentRegistry* registry = FComponentRegistry::instance ();
	FUnknown* made = registry ? registry->createInstance (static_cast<IProject2*> (root), "Track Class", name) : nullptr;
	auto* track = trackCreatorObjectOf<MEvent> (made);
	if (!track)
	{
		// An unregistered class gives no object and ends without a report; an object that isn't an
		// event is released here, or it would leak.
		if (made)
			made->release ();
		return nullptr;
	}
	// Set when the track is made, before it's inserted, and kept until testConstraints runs.
	// createDeviceTrack doesn't set it, so inserting its tracks doesn't start the filing by
	// itself.
	if (FCast<MDeviceTrackEvent> (track))
		deviceTrackCreated = true;
	track->setInt (kTrackListKey, trackListTagFor (root));
	// Fetched before the release below, which could otherwise destroy the track.
	ITrack3* face = trackCreatorFaceOf (track);
	made->release (); // the face holds the caller's reference
	return face;
}

ITrack3* PTrackCreator::createDeviceTrack (FUnknown* project, const TUID deviceId, FUnknown* device)
{
	auto* root = trackCreatorObjectOf<MRoot> (project);
	if (!root || !deviceId)
		return nullptr;
	MTrackConnection connection{FUID (deviceId)};
	if (device)
		connection.setConnectedObject (device);
	auto* track = new MDeviceTrackEvent (root, connection, 9);
	track->setInt (kTrackListKey, trackListTagFor (root));
	ITrack3* face = trackCreatorFaceOf (track);
	track->release ();
	return face;
}

void PTrackCreator::projectAdded (IProject2* project)
{
	if (project)
		project->addStorageNotification (static_cast<IProjectStorageNotification*> (this));
}

// Must mirror projectAdded: a root that kept the pointer could call into the creator after
// uninstall deletes it.
void PTrackCreator::projectRemoved (IProject2* project)
{
	if (project)
		project->removeStorageNotification (static_cast<IProjectStorageNotification*> (this));
}

void PTrackCreator::collectPostEdit (IProject2* project, FUnknown* edit)
{
	testConstraints (project, edit);
}

int32 PTrackCreator::testConstraints (IProject2* project, FUnknown* editFace)
{
	if (!deviceTrackCreated)
		return 0;
	// Cleared before the checks, so the mark is good for one edit even when no move follows.
	deviceTrackCreated = false;
	auto* edit = trackCreatorObjectOf<PProjectEdit> (editFace);
	auto* root = trackCreatorObjectOf<MRoot> (project);
	auto* document = root ? dynamic_cast<PArrangement*> (root->getDocument ()) : nullptr;
	if (!edit || !document)
		return 0;
	MTrackList* topLevel = root->getTrackList ();
	std::vector<MEvent*> tracks;
	collectRootTracks (root, tracks);
	// Folders made in this test only join the project when the collected
	// commands run: a second track of the same kind joins the folder made
	// for the first.
	std::vector<std::pair<int32, MEvent*>> madeFolders;
	for (MEvent* event : tracks)
	{
		auto* track = FCast<MDeviceTrackEvent> (event);
		if (!track || track->getParentNode () != topLevel)
			continue;
		const int32 kind = track->getDeviceKind ();
		if (PArrangement::deviceFolderId (kind) == 0)
			continue;
		MEvent* folder = document->findDeviceFolder (kind);
		// Compared by folder ID, so kinds that share an ID share a folder. With two new group
		// tracks of kind 1, the first makes the folder and stores it with 1, the second finds it
		// here, and both moves go to one folder.
		for (auto& made : madeFolders)
			if (!folder && PArrangement::deviceFolderId (made.first) == PArrangement::deviceFolderId (kind))
				folder = made.second;
		// The folder goes into the edit's pending macro and the move into the same edit, so one
		// undo takes back both.
		if (!folder)
			if ((folder = document->createDeviceFolder (kind, edit->getPendingMacro (true))) != nullptr)
				madeFolders.emplace_back (kind, folder);
		if (!folder)
			continue;
		auto* list = static_cast<MListNode*> (folder->getChildNode ());
		if (list)
			edit->submitCommand (new MMoveTrackCommand (track, list, 0xFFFF));
	}
	return 0;
}

PTrackCreator* PTrackCreator::instance ()
{
	return trackCreatorInstance;
}

void PTrackCreator::install ()
{
	if (trackCreatorInstance)
		return;
	trackCreatorInstance = new PTrackCreator;
	trackCreatorPrevious = ITrackCreator::install (trackCreatorInstance);
	if (MProject* project = MProject::instance ())
	{
		project->addNotification (static_cast<IProjectNotification*> (trackCreatorInstance));
		trackCreatorInstance->listening = true;
		// Roots that were open before the subscription are passed to projectAdded by hand, so that
		// they are listened to as well.
		for (int32 i = 0; i < project->countRoots (); i++)
			trackCreatorInstance->projectAdded (static_cast<IProject2*> (project->getRootAt (i)));
	}
}

void PTrackCreator::uninstall ()
{
	if (!trackCreatorInstance)
		return;
	// The creator leaves the roots while it still exists; its destructor then ends the project's
	// notification. Plain delete is needed because release frees nothing.
	if (MProject* project = MProject::instance ())
		for (int32 i = 0; i < project->countRoots (); i++)
			trackCreatorInstance->projectRemoved (static_cast<IProject2*> (project->getRootAt (i)));
	ITrackCreator::install (trackCreatorPrevious);
	trackCreatorPrevious = nullptr;
	delete trackCreatorInstance;
	trackCreatorInstance = nullptr;
}

ONE_TIME_STARTUP (installTrackCreatorHook, "PTrackCreator", 50)
{
	PTrackCreator::install ();
	if (FComponentRegistry* registry = FComponentRegistry::instance ())
	{
		const char* classId = reinterpret_cast<const char*> (IQbiDeviceTrackFactory::iid.toTUID ());
		if (!registry->findById (classId))
			registry->registerClass ("", "", 0, &trackCreatorFactory, classId);
	}
	return true;
}

ONE_TIME_SHUTDOWN (removeTrackCreatorHook, "PTrackCreator", 50)
{
	PTrackCreator::uninstall ();
	return true;
}

//------------------------------------------------------------------------
tresult PSelectTrackAutoComplete::queryInterface (const TUID _iid, void** obj)
{
	if (IAutoCompleteTarget::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IAutoCompleteTarget*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

void PSelectTrackAutoComplete::fillDescriptions (IObjectDescriptionList* list)
{
	// An object made by its class name has no collection and offers nothing.
	if (!trackLists || !list)
		return;
	for (int32 i = 0; i < trackLists->countEntries (); i++)
		if (MEvent* track = trackLists->getEntry (i)->getTrack ())
			list->add (static_cast<FObject*> (track), track->getNodeName (), nullptr);
}

void PSelectTrackAutoComplete::selectObject (FUnknown* object)
{
	// Our own objects answer the FObject interface; anything else is no
	// track.
	void* found = nullptr;
	if (!object || !trackLists || object->queryInterface (FObject::iid, &found) != kResultOk || !found)
		return;
	auto held = IPtr<FObject>::adopt (static_cast<FObject*> (found));
	// Tested before the selection is touched, so an object that isn't a track leaves it as it was.
	auto* track = FCast<MTrackEvent> (held.get ());
	if (!track)
		return;
	// Clearing comes first so that only the chosen track stays selected, and revealing last
	// because it works on that selection.
	trackLists->deselectAll ();
	trackLists->selectTrack (track, true);
	trackLists->revealSelection ();
}
