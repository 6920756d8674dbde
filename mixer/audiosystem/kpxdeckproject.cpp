// The audio-system device and the active project: where recordings go. The
// project keeps its choice as a folder relative to its own folder (the named
// object "recordDir"), or none for its "Audio" folder; an edit-locked project
// (the named object "editLock") records nowhere. The device's project link
// hears the open projects activate and store.
//
// Main thread.
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"

#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "storage/fnpath.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr const char8* kRecordDirKey = "recordDir";
constexpr const char8* kEditLockKey = "editLock";
constexpr const char16* kAudioFolderName = u"Audio";

std::filesystem::path nativeOf (const FNPath& path)
{
	char8 text[1024] = {};
	if (!path.getNativePath (text))
		return {};
	return std::filesystem::path (text);
}

bool folderExists (const FNPath& path)
{
	std::error_code error;
	const std::filesystem::path native = nativeOf (path);
	return !native.empty () && std::filesystem::is_directory (native, error);
}

/** The project's "Audio" folder (a reference for the caller); null without a project folder. */
FNPath* audioFolderOf (MRoot& project)
{
	FNPath* base = project.getWorkingDirectoryPath ();
	if (!base)
		return nullptr;
	return new FNPath (String (kAudioFolderName), *base, FPath::kFolder);
}

} // namespace

//------------------------------------------------------------------------
/** Hears the open projects for the device: activation, deactivation and
 * the active project's storing. */
class KpxDeckProjectLink : public FObject, public IProjectNotification, public IProjectStorageNotification
{
public:
	explicit KpxDeckProjectLink (KpxDeck& deck) : deck (deck) {}

	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (queryProjectListenerFace (this, iid, obj))
			return kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	void projectActivated (IProject2* project) override { deck.projectActivated (dynamic_cast<MRoot*> (project)); }
	void projectDeactivated (IProject2* project) override { deck.projectDeactivated (dynamic_cast<MRoot*> (project)); }
	void projectAdded (IProject2*) override {}
	void projectRemoved (IProject2* project) override { deck.projectDeactivated (dynamic_cast<MRoot*> (project)); }
	int32 queryClose (IProject2*) override { return 0; }
	void projectWillStore (IProject2* project) override
	{
		if (auto* root = dynamic_cast<MRoot*> (project))
			deck.projectWillStore (*root);
	}

	/** Registers with the program's open projects (when there are any). */
	void attach ()
	{
		projects = MProject::instance ();
		if (projects)
			projects->addNotification (this);
	}
	void detach ()
	{
		if (projects && projects == MProject::instance ())
			projects->removeNotification (this);
		projects = nullptr;
	}

private:
	KpxDeck& deck;
	MProject* projects = nullptr;
};

//------------------------------------------------------------------------
void KpxDeck::attachProjects (bool on)
{
	auto* link = static_cast<KpxDeckProjectLink*> (projectLink);
	if (on && !link)
	{
		link = new KpxDeckProjectLink (*this);
		projectLink = link;
		link->attach ();
		if (MProject* projects = MProject::instance (); projects && projects->getRoot ())
			projectActivated (projects->getRoot ());
	}
	else if (!on && link)
	{
		// A project the open projects no longer hold is gone: it is only
		// forgotten.
		MProject* projects = MProject::instance ();
		if (activeProject && !(projects && projects->getRoot () == activeProject))
			activeProject = folderResolvedFor = nullptr;
		projectDeactivated (activeProject);
		link->detach ();
		link->release ();
		projectLink = nullptr;
	}
}

void KpxDeck::projectActivated (MRoot* project)
{
	if (!project || project == activeProject)
		return;
	if (activeProject)
		projectDeactivated (activeProject);
	activeProject = project;
	if (projectLink)
		project->addStorageNotification (static_cast<KpxDeckProjectLink*> (projectLink));
	resolveRecordFolder (*project);
}

void KpxDeck::projectDeactivated (MRoot* project)
{
	if (!project || project != activeProject)
		return;
	if (projectLink)
		project->removeStorageNotification (static_cast<KpxDeckProjectLink*> (projectLink));
	activeProject = nullptr;
	folderResolvedFor = nullptr;
	// A project made later at this address is asked about its rate anew.
	if (rateAskedFor == project)
		rateAskedFor = nullptr;
	// No take records into a closed project's folder: the next takes' files
	// the tracks prepared there go (they hold no frame; their numbers are
	// used again), and none is prepared until a project gives a folder.
	// A running take keeps its file to its end.
	setRecordFolder (nullptr);
	if (KPXRecorder* recorder = KPXRecorder::instance ())
		for (int32 i = 0; i < recorder->getChannelCount (); i++)
			if (KpxChannelRecord* channel = recorder->getChannel (i); channel && !channel->isRecording ())
				channel->discardRecordFile (true);
	// The total recorded time belongs to the project.
	if (recordTime.getTotalSeconds () != 0)
	{
		recordTime.resetTotal ();
		change (kRecordingTimeChanged);
	}
}

void KpxDeck::resolveRecordFolder (FObject* project)
{
	if (auto* root = project ? FCast<MRoot> (project) : nullptr)
		resolveRecordFolder (*root);
}

void KpxDeck::resolveRecordFolder (MRoot& project)
{
	FNPath* base = project.getWorkingDirectoryPath ();
	if (!base)
		return;
	folderResolvedFor = &project;
	if (project.getNamedObject (kEditLockKey))
	{
		setRecordFolder (nullptr);
		return;
	}
	if (auto* stored = FCast<FNPath> (project.getNamedObject (kRecordDirKey)))
	{
		auto folder = adoptPtr (new FNPath (*stored));
		if (!folder->isAbsolute ())
			folder->makeAbsolute (*base);
		if (folderExists (*folder))
		{
			setRecordFolder (folder.get ());
			return;
		}
	}
	auto audio = adoptPtr (audioFolderOf (project));
	std::error_code error;
	const std::filesystem::path native = nativeOf (*audio);
	if (!native.empty () && (std::filesystem::is_directory (native, error) ||
	                         std::filesystem::create_directories (native, error) || folderExists (*audio)))
		setRecordFolder (audio.get ());
}

void KpxDeck::projectWillStore (MRoot& project)
{
	FNPath* folder = getRecordFolder ();
	if (&project != activeProject || !folder)
		return;
	project.removeNamedObject (kRecordDirKey);
	FNPath* base = project.getWorkingDirectoryPath ();
	auto audio = adoptPtr (audioFolderOf (project));
	if (!base || !audio || audio->isEqual (folder))
		return;
	// Only a folder inside the project's folder travels with the project.
	if (!folder->isInside (*base))
		return;
	auto relative = adoptPtr (new FNPath (*folder));
	if (relative->makeRelative (*base))
		project.setNamedObject (kRecordDirKey, relative.get ());
}

FNPath* KpxDeck::getRecordFolder () const
{
	return recordTime.getRecordFolder ();
}

FNPath* KpxDeck::getDefaultRecordFolder () const
{
	if (!activeProject || !getRecordFolder ())
		return nullptr;
	defaultFolder = adoptPtr (audioFolderOf (*activeProject));
	return defaultFolder.get ();
}

bool KpxDeck::resetRecordFolder ()
{
	if (!activeProject)
		return false;
	auto audio = adoptPtr (audioFolderOf (*activeProject));
	if (audio && getRecordFolder () && audio->isEqual (getRecordFolder ()))
		return true;
	activeProject->removeNamedObject (kRecordDirKey);
	resolveRecordFolder (*activeProject);
	return true;
}
