#include "app/application/psequencerapplication.h"

#include "app/application/pnetworkmessaging.h"

#include "core/queryface.h"
#include "components/fservicemanager.h"

#include "app/exchange/pprojectfilterhandler.h"

#include "framework/actions/gaction.h"

#include "app/application/psequencerscheme.h"
#include "app/project/autosave.h"
#include "app/project/pappversion.h"
#include "app/project/parrangement.h"
#include "app/project/projectfile.h"
#include "app/project/projectio.h"
#include "app/project/projectlock.h"
#include "app/project/projecttemplates.h"
#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fsemaphore.h"
#include "core/textcodec.h"
#include "core/fworkerthread.h"
#include "devices/studio/pstudio.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "plugins/hosting/kpxpluginfomanager.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxchannelrecord.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/commands/geditmodifiers.h"
#include "framework/documents/gframeworkpreferences.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "model/root/mproject.h"
#include "export/job/paudioexportcontroller.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "model/commands/mattributecommands.h"
#include "model/data/mevent.h"
#include "model/commands/mstructuralcommands.h"
#include "ui/views/ucommondialog.h"
#include "pool/ppool.h"
#include "audioformats/files/audiofile.h"
#include "storage/ffilesystem.h"
#include "storage/fskinmanager.h"
#include "storage/fpathplace.h"
#include "storage/sysfolders.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "transport/tgtransport.h"
#include "ui/graphics/uicondict.h"
#include "ui/app/uonlinehelp.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/utipidspy.h"
#include "ui/views/utooltiphandler.h"
#include "ui/windowmanager/uwindowlayout.h"
#include "ui/windowmanager/uwindowmanager.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/transport/transportdevice.h"
#include "framework/edit/geditcontroller.h"
#include "ui/desktop/uwindow.h"
#include "devices/ports/pportregistry.h"
#include "ui/skins/uiwizard.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ufileselector.h"
#include "objects/cmarray.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

DEFINE_ABSTRACT_FCLASS (PSequencerApplication, &GApplication::metaClass, 1);

namespace
{

bool settingsSaved = true;

const char16* tr (const char8* literal)
{
	return getTranslatedLiteral (literal);
}

// The name with every "Velora Dozu" and "_64" removed, trimmed: the version
// text of a settings folder.
String versionTextOf (const ConstString& name)
{
	String text (name);
	text.toWideString ();
	text.replaceText (u"Velora Dozu", u"", true);
	text.replaceText (u"_64", u"", true);
	text.trim ();
	return text;
}

// A project folder's lock while a project is opened: let go on every way
// out unless kept for the document that opened.
struct FolderLockHold
{
	ProjectFolderLock::Answer answer;
	explicit FolderLockHold (ProjectFolderLock::Answer taken) : answer (std::move (taken)) {}
	FolderLockHold (const FolderLockHold&) = delete;
	FolderLockHold& operator= (const FolderLockHold&) = delete;
	~FolderLockHold () { ProjectFolderLock::release (answer.key); }
	std::string keep () { return std::exchange (answer.key, std::string ()); }
};

// The one alert of a project whose folder another instance holds.
void tellFolderHeld (const String& projectName, const ProjectFolderLock::Answer& answer)
{
	ProjectDialogs::current ().ask (ProjectFolderLock::heldText (projectName, answer).text16 (), 0, nullptr, nullptr,
	                                nullptr);
}

String projectNameOf (const FNPath& path)
{
	String name;
	path.getNameWithoutExtension (name, false);
	return name;
}

// The folder a project writes into: the project folder given (a template
// becoming a new project), else the one that holds its file.
ProjectFolderLock::Answer takeFolderLock (const FNPath& file, const FNPath* projectFolder)
{
	if (!projectFolder)
		return ProjectFolderLock::takeFileFolder (file);
	char8 native[FNPath::kNativePathSize];
	return projectFolder->getNativePath (native) ? ProjectFolderLock::takeFolder (native) : ProjectFolderLock::Answer ();
}

} // namespace

//------------------------------------------------------------------------
FCrashThread::FCrashThread () : FThread ("FThread"), semaphore (std::make_unique<FSemaphore> (0, "UAppWD"))
{
	setPriority (4);
}

FCrashThread::~FCrashThread ()
{
	stopFlag.store (true);
	semaphore->signal ();
	join (2000);
}

int32 FCrashThread::run ()
{
	// A marker left by a run that did not end cleanly is removed.
	if (FNPath* folder = FNPath::getWellKnownFolder (FNPath::kApplicationPreferences))
	{
		FNPath marker (ConstString (u"__crash__"), *folder, FPath::kFile);
		folder->release ();
		FNFileSystem& files = FNFileSystem::instance ();
		if (files.fileExists (marker))
			files.deleteFile (marker);
	}
	while (!stopFlag.load ())
		semaphore->wait (666);
	return 0;
}

//------------------------------------------------------------------------
PSequencerApplication::StepObserver& PSequencerApplication::stepObserver ()
{
	static StepObserver observer = nullptr;
	return observer;
}

void PSequencerApplication::step (const char8* name)
{
	if (StepObserver observer = stepObserver ())
		observer (name);
}

PSequencerApplication* PSequencerApplication::current ()
{
	return dynamic_cast<PSequencerApplication*> (UApplication::getCurrent ());
}

void PSequencerApplication::setSettingsFolderName (const char16* productName, int32 majorVersion)
{
	String name (productName ? productName : u"");
	name.toWideString ();
	name.append (u" ");
	name.append (String (std::to_string (majorVersion).c_str ()).text16 ());
	UApplication::setSettingsFolderName (name.text16 ());
	FNPath::setApplicationFolderName (name.text16 ());
}

bool PSequencerApplication::didSaveSettings ()
{
	return settingsSaved;
}

namespace {

/** The audio media whose files are there but do not open (a header a crash
 * or another program damaged, a file of another kind under a take's name):
 * the open tells them once, each path on its own line. They stay in the
 * project as they were saved, so a file mended outside plays again. */
void tellUnreadableMedia (PPool& pool)
{
	// One alert for what opens wrong: the files that do not open, then those
	// cut short since the save (their events fall silent past the cut).
	String text;
	std::vector<IPtr<FNPath>> files;
	pool.collectUnreadableFiles (files);
	if (!files.empty ())
	{
		text.assign (tr (files.size () == 1 ? "This audio file of the project cannot be read: it is damaged or no audio "
		                                      "file. Its event stays silent."
		                                    : "These audio files of the project cannot be read: they are damaged or "
		                                      "no audio files. Their events stay silent."));
		text.toWideString ();
		text.append (u"\n");
		for (const IPtr<FNPath>& file : files)
		{
			String path;
			file->getFullPath (path);
			path.toWideString ();
			text.append (u"\n");
			text.append (path.text16 ());
		}
	}
	std::vector<PPool::CutFile> cut;
	pool.collectCutFiles (cut);
	// A paragraph after the one before: its words, then a line a file.
	auto beginParagraph = [&text] (const char16* words) {
		if (!text.isEmpty ())
			text.append (u"\n\n");
		text.append (words);
		text.append (u"\n");
	};
	if (!cut.empty ())
	{
		beginParagraph (tr (cut.size () == 1
		                      ? "This audio file of the project is shorter than when the project was saved: it was "
		                        "cut short or damaged. Its events stay silent past its end; the whole file put back in "
		                        "its place brings the take back."
		                      : "These audio files of the project are shorter than when the project was saved: they "
		                        "were cut short or damaged. Their events stay silent past their ends; the whole files "
		                        "put back in their places bring the takes back."));
		for (const PPool::CutFile& file : cut)
		{
			String path;
			file.path->getFullPath (path);
			path.toWideString ();
			const double rate = file.sampleRate > 0 ? file.sampleRate : 1.0;
			char8 length[64];
			std::snprintf (length, sizeof (length), ": %.2f s of %.2f s", double (file.frames) / rate,
			               double (file.savedFrames) / rate);
			String seconds (length);
			seconds.toWideString ();
			text.append (u"\n");
			text.append (path.text16 ());
			text.append (seconds.text16 ());
		}
	}
	// Then those of another rate or width under a take's name: they would
	// play at the wrong speed or width, never untold.
	std::vector<PPool::ChangedFile> changed;
	pool.collectChangedFiles (changed);
	if (!changed.empty ())
	{
		beginParagraph (tr (changed.size () == 1
		                      ? "This audio file of the project is not the one the project recorded: its sample rate "
		                        "or channel count differs, so another file was put in its place. Its events play it "
		                        "as it is; the recorded file put back in its place brings the take back."
		                      : "These audio files of the project are not the ones the project recorded: their sample "
		                        "rates or channel counts differ, so other files were put in their places. Their events "
		                        "play them as they are; the recorded files put back in their places bring the takes "
		                        "back."));
		for (const PPool::ChangedFile& file : changed)
		{
			String path;
			file.path->getFullPath (path);
			path.toWideString ();
			std::string what;
			char8 part[96];
			if (file.savedRate > 0 && std::fabs (file.rate - file.savedRate) > 0.001f)
			{
				std::snprintf (part, sizeof (part), ": %.0f Hz, recorded at %.0f Hz", double (file.rate),
				               double (file.savedRate));
				what += part;
			}
			if (file.savedChannels > 0 && file.channels != file.savedChannels)
			{
				std::snprintf (part, sizeof (part), "%s%d channel%s, recorded with %d", what.empty () ? ": " : "; ",
				               int (file.channels), file.channels == 1 ? "" : "s", int (file.savedChannels));
				what += part;
			}
			String differs (what.c_str ());
			differs.toWideString ();
			text.append (u"\n");
			text.append (path.text16 ());
			text.append (differs.text16 ());
		}
	}
	if (text.isEmpty ())
		return;
	ProjectDialogs::current ().ask (text.text16 (), 0, nullptr, nullptr, nullptr);
}

/** The export's new projects while this application lives (what it
 * replaced comes back at its end). */
PAudioExportNewProject replacedNewProject;

FObject* createExportProject (FNPath* folder, MRoot*& root)
{
	MProject* open = MProject::instance ();
	if (!PSequencerApplication::current () || !folder || !open || open->isSwitching ())
		return nullptr;
	auto* document = new PArrangement (folder);
	root = document->getRoot ();
	return static_cast<GDocument*> (document);
}

/** The export dialog's range follows the transport device's locators. */
PAudioExportCycleValues replacedCycleValues;

UValue* findExportCycleValue (int32 tag)
{
	TransportDevice* device = TransportDevice::instance ();
	return device ? device->getCycleValue (tag) : nullptr;
}

bool openExportProject (FObject* document, const char16* fileName)
{
	PSequencerApplication* application = PSequencerApplication::current ();
	auto* project = dynamic_cast<PArrangement*> (document);
	return application && project && application->openNewProject (project, fileName);
}

} // namespace

PSequencerApplication::PSequencerApplication (const char8* name) : GApplication (1, name)
{
	settingsSaved = true;
	if (isQuitRequested () || (controller && controller->didStartupFail ()))
	{
		startupFailed = true;
		return;
	}
	setCollectWarnings (true);
	// The tip ID spy, only with its marker file in the preferences folder.
	DuzOdOza::installIfMarked ();
	watchdog = new FCrashThread;
	watchdog->start ();
	setVersionText (u"Version 1.1.1", u"15");
	studio = new PStudio;
	filterHandler = new PProjectFilterHandler;
	iconDict = new UIconDict;
	transport = new TGTransport;
	project = new MProject;
	previousProject = MProject::install (project);
	worker = new FWorkerThread;
	ProjectFile::registerFileTypes ();
	replacedNewProject = std::exchange (PAudioExportNewProject::current (), {&createExportProject, &openExportProject});
	replacedCycleValues = std::exchange (PAudioExportCycleValues::current (), {&findExportCycleValue});
	startupAction = 5;
	step ("constructed");
}

PSequencerApplication::~PSequencerApplication ()
{
	step ("watchdog");
	delete std::exchange (watchdog, nullptr);
	if (idleClient && controller)
		controller->removeIdleClient (this);
	idleClient = false;
	if (KpxProcessRoot* root = KpxProcessRoot::instance ())
	{
		step ("graph edit");
		root->beginGraphEdit ();
	}
	if (GActionProcessor* history = getGlobalActionProcessor ())
		history->clear ();
	if (PAudioExportNewProject::current ().open == &openExportProject)
		PAudioExportNewProject::current () = replacedNewProject;
	if (PAudioExportCycleValues::current ().find == &findExportCycleValue)
		PAudioExportCycleValues::current () = replacedCycleValues;
	// Open projects close with the application.
	while (!heldDocuments.empty ())
		closeDocument (heldDocuments.back ());
	delete std::exchange (filterHandler, nullptr);
	if (UIconDict* icons = std::exchange (iconDict, nullptr))
		icons->release ();
	const bool saveSettings = !startupFailed && !didStartupHookFail () && FDefaultPool::instance ().isLoaded ();
	if (studio)
	{
		if (saveSettings)
		{
			step ("device list");
			studio->saveDeviceList ();
		}
		studio->closeDevices ();
	}
	// Services stop before the settings are written.
	if (FServiceManager* services = FServiceManager::instance ())
		services->stopAll ();
	GCommandManager& commands = GCommandManager::instance ();
	commands.setFlags (GCommandManager::kPersistent, false);
	if (saveSettings)
	{
		step ("key commands");
		commands.saveSettings ();
	}
	// Settings that were never loaded (the run did not get that far) are
	// not written over the user's files.
	if (saveSettings)
	{
		step ("settings");
		saveAutoSaveSettings ();
		settingsSaved = FDefaultPool::instance ().save (true);
		if (!settingsSaved)
		{
			// A lost settings file is told, never passed over in silence.
			tell (tr ("The settings could not be saved."));
		}
	}
	FDefaultPool::instance ().close ();
	while (!afterSettings.empty ())
	{
		std::function<void ()> restore = std::move (afterSettings.back ());
		afterSettings.pop_back ();
		restore ();
	}
	step ("release");
	for (GEditModifiers* set : addedModifiers)
		GEditModifierPool::instance ().removeModifiers (set);
	addedModifiers.clear ();
	// The sets the editors filed as they first opened (a tool's, the info
	// line's) go too: a later run in this process starts from the same pool.
	GEditModifierPool& pool = GEditModifierPool::instance ();
	std::vector<GEditModifiers*> filed;
	for (int32 i = 0; i < pool.countModifierSets (); i++)
		if (std::find (modifiersBefore.begin (), modifiersBefore.end (), pool.getModifiers (i)) == modifiersBefore.end ())
			filed.push_back (pool.getModifiers (i));
	for (GEditModifiers* set : filed)
		pool.removeModifiers (set);
	modifiersBefore.clear ();
	if (studio)
		std::exchange (studio, nullptr)->release ();
	if (project)
	{
		MProject::install (previousProject);
		std::exchange (project, nullptr)->release ();
	}
	// Its termination gives a running job a second: a take of a removed
	// record folder still being copied back would be cut off with it.
	KpxChannelRecord::waitForClosedFilesAndRewrites ();
	if (worker)
		std::exchange (worker, nullptr)->terminate ();
	if (transport)
		std::exchange (transport, nullptr)->release ();
}

//------------------------------------------------------------------------
void PSequencerApplication::restoreAfterSettings (std::function<void ()> restore)
{
	if (restore)
		afterSettings.push_back (std::move (restore));
}

//------------------------------------------------------------------------
void PSequencerApplication::migrateSettings ()
{
	FNFileSystem& files = FNFileSystem::instance ();
	IPtr<FNPath> settings = IPtr<FNPath>::adopt (FNPath::getWellKnownFolder (FNPath::kApplicationPreferences));
	if (!settings || !files.isFolderEmpty (*settings))
		return;
	const String own = versionTextOf (settings->getName ());
	FNPath parent (*settings);
	if (!parent.ascend ())
		return;
	parent.setKind (FPath::kFolder);
	IPtr<FNPath> best;
	String bestVersion;
	if (FFileIterator* iterator = files.newIterator (parent, 0))
	{
		while (FPath* item = iterator->next ())
		{
			auto* entry = FCast<FNPath> (item);
			if (!entry || !entry->isFolder ())
				continue;
			String name (entry->getName ());
			name.toWideString ();
			if (name.compare (String (settings->getName ())) == 0)
				continue;
			if (!name.startsWith (ConstString (u"Velora Dozu")) || name.find (1, ConstString (u"_64")) < 1)
				continue;
			String version = versionTextOf (name);
			if (version.compare (own) > 0)
				continue;
			if (!best || version.compare (bestVersion) > 0)
			{
				best = adoptPtr (new FNPath (*entry));
				bestVersion = version;
			}
		}
		iterator->release ();
	}
	if (best)
	{
		showStartupStatus (tr ("Getting settings from previous program version"));
		files.copyFolderContents (*best, *settings, -1);
	}
	if (IPtr<FNPath> contents = IPtr<FNPath>::adopt (FNPath::getWellKnownFolder (FNPath::kContentsFolder)))
	{
		FNPath presets (ConstString (u"Presets"), *contents, FPath::kFolder);
		if (files.folderExists (presets))
		{
			FNPath target (ConstString (u"Presets"), *settings, FPath::kFolder);
			if (files.folderExists (target) || files.createFolder (target))
				files.copyFolderContents (presets, target, -1);
		}
	}
	files.removeEmptySubfolders (*settings);
}

void PSequencerApplication::initialize ()
{
	step ("initialize");
	loadEditionResources ();
	if (startupFailed)
	{
		setQuitFlag ();
		return;
	}
	migrateSettings ();
	showStartupStatus (tr ("Global Settings"));
	FDefaultPool::instance ().load ();
	step ("settings loaded");
	GApplication::initialize ();
	if (didStartupHookFail ())
		return;
	// Views that switch their content cross-fade from now on.
	if (controller)
		controller->setAnimationsOn (true);
	showStartupStatus (tr ("Loading GUI Resources ..."));
	UIServices& services = uiServices ();
	if (services.addSkinDefine)
	{
		services.addSkinDefine ("notepad");
		services.addSkinDefine ("keyEditInspector");
		if (!isFeatureDisabled ("VIRTUAL_KEYBOARD_STUDIO_DEVICE"))
			services.addSkinDefine ("virtualKeyboard");
		if (!isFeatureDisabled ("SCORE_PAGEVIEW"))
			services.addSkinDefine ("pageview");
	}
	// The installed skins of the share folder's "Skins"; the one named
	// "skin" is the default.
	UIWizard::instance ().installServices ();
	// Transient messages ("Lane Display Type: Takes") show as the controls'
	// popup message, the same the controller shows for a posted one; one
	// already installed (an edition's own) stays.
	if (!services.showPopupMessage)
		services.showPopupMessage = [] (const char16* text, int32 durationMs) { showPopupMessage (text, durationMs); };
	// The extended tips of the folder "documentation" beside the program.
	// The handler is the one the application's construction made through
	// the UI services.
	if (UToolTipHandler* tips = UToolTipHandler::peek (); tips && controller)
		tips->loadTips (FNPath ("documentation", controller->getApplicationPath (), FPath::kFolder));
	if (FSkinManager* skins = UIWizard::getSkinManager ())
	{
		skins->setApplicationName (getApplicationName ());
		skins->findSkins (u"skin");
	}
	showStartupStatus (tr ("Loading GUI Resources ..."));
	// A skin that does not load is told once, with its reason: the
	// attempts themselves stay silent (one alert per skin tried, then the
	// summary, told the same failure twice or three times).
	if (!loadSkin (false))
	{
		String text (tr ("Could not load GUI Resources!\n"));
		text.append (u"\n");
		if (!getSkinFailure ().isEmpty ())
			text.append (getSkinFailure ());
		else
		{
			// Nothing was there to try: where the skins were looked for.
			String where;
			if (IPtr<FNPath> contents = IPtr<FNPath>::adopt (FNPath::getWellKnownFolder (FNPath::kContentsFolder)))
				FNPath (ConstString (u"Skins"), *contents, FPath::kFolder).getFullPath (where);
			where.toWideString ();
			String none;
			none.formatWide (String (tr ("No skin was found in the folder %s.")).text16 (), where.text16 ());
			text.append (none);
		}
		tell (text.text16 ());
		startupFailed = true;
		setQuitFlag ();
		return;
	}
	// The skin chosen last failed and another one loaded: worth knowing.
	if (!getSkinFailure ().isEmpty ())
		tell (getSkinFailure ().text16 ());
	step ("skin loaded");
	// The plug-in modules: the shared folders (the machine's, then the
	// user's), then the program's own, then the KPX3 plug-in folders (only
	// Plug-in Information's Update looked there, so a plug-in in them was
	// missing at every start). Bundles that cannot be loaded are told once,
	// together, in one notice; the rest load.
	if (FComponentRegistry* registry = FComponentRegistry::instance ())
	{
		registry->collectSearchFolders ();
		registry->scanModules ();
		if (KpxPlugInfoManager* plugins = KpxPlugInfoManager::instance ())
			plugins->rescanModules ();
		registry->tellRefusedModules ();
	}
	showStartupStatus (tr ("Help System"));
	startHelp ();
	// The program's services run from here until the exit: this edition's
	// own category only.
	if (FServiceManager* services = FServiceManager::create (false))
	{
		services->addCategory ("VXLiveService", nullptr);
		services->startAll ();
	}
	showStartupStatus (u"");
	addEditModifiers ();
	// The editors' own preference ("Editing", "Tools"): filed before the
	// main window opens, when the settings are read into the preferences.
	registerEditorPreferences ();
	// The framework's own settings (knob, slider and value-box mouse modes,
	// tips, drag delay, undo limit and branches) get their pages too.
	GFrameworkPreferences::registerFrameworkPreferences (
	    GFrameworkPreferences::kKnobMode | GFrameworkPreferences::kSliderMode | GFrameworkPreferences::kShowTips |
	    GFrameworkPreferences::kDragDelay | GFrameworkPreferences::kMaximumUndo | GFrameworkPreferences::kUndoBranches);
	GFrameworkPreferences::registerValueBoxPreference ();
	// Network messaging, off until the user turns it on; a kept "on"
	// starts it once the main window shows (openMainWindow).
	PNetworkMessaging::registerPreference ();
}

void PSequencerApplication::startHelp ()
{
	// The help map gives the windows' Help key its pages; the documentation
	// index lists the manuals (an entry with a condition shows only on
	// "MAC", the one condition this edition knows).
	UOnlineHelp::loadHelpMap ();
	if (UOnlineHelp* help = UOnlineHelp::getInstance ())
		help->loadDocumentation (nullptr, [] (const char8* condition) { return std::string (condition) != "MAC"; });
}

void PSequencerApplication::addEditModifiers ()
{
	// The first set filed below brings the page that edits them (with a
	// preference manager installed).
	enableEditModifierPreference ();
	struct Action
	{
		const char16* set;
		const char8* action;
		int32 mask; // 1 Shift, 2 Option, 4 Command; 0 none
	};
	static constexpr Action kActions[] = {
	    {u"Drag & Drop", "Copy", 2},          {u"Drag & Drop", "Shared Copy", 3},
	    {u"Drag & Drop", "Constraint Direction", 4}, {u"Select Tool", "Split Event", 2},
	    {u"Select Tool", "Slip Event", 6},     {u"Select Tool", "Edit Velocity", 5},
	    {u"Range Tool", "Exclude Row", 4},     {u"Range Tool", "Select Full Vertical", 5},
	    {u"Size Objects", "Disable Snapping", 4}, {u"Size Objects", "Repeat Event", 2},
	    {u"Size Objects", "Common Position", 0}, {u"Size Objects", "Time Stretch", 0},
	    {u"Controls", "Reset to Default Value", UControl::kDefaultResetModifiers},
	};
	GEditModifierPool& pool = GEditModifierPool::instance ();
	modifiersBefore.clear ();
	for (int32 i = 0; i < pool.countModifierSets (); i++)
		modifiersBefore.push_back (pool.getModifiers (i));
	for (const Action& action : kActions)
	{
		GEditModifiers* set = pool.findModifiers (action.set);
		if (!set)
		{
			set = new GEditModifiers (action.set);
			pool.addModifiers (set);
			addedModifiers.push_back (set);
		}
		set->setModifier (action.action, action.mask);
	}
}

void PSequencerApplication::openMainWindow ()
{
	step ("main window");
	showStartupStatus (tr ("Global Settings"));
	FDefaultPool::instance ().afterLoad ();
	showStartupStatus (tr ("Devices"));
	if (studio)
	{
		studio->loadDeviceList ();
		studio->openDevices ();
	}
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->dispatchPending ();
	GApplication::openMainWindow ();
	if (didStartupFail ())
		return;
	loadAutoSaveSettings ();
	// Network messaging as the user left it (off unless turned on).
	PNetworkMessaging::startIfChosen ();
	step ("main window open");
	if (quitAfterStartup)
		UController::postQuit ();
}

void PSequencerApplication::tellStartupFailure (const char16* text)
{
	tell (text);
}

void PSequencerApplication::tell (const char16* text)
{
	if (!quitAfterStartup)
	{
		runAlert (text, 0);
		return;
	}
	// Nobody could answer an alert: the message goes to the error output.
	String line (text);
	line.toMultiByte (kCodePageUTF8);
	std::fprintf (stderr, "velora-dozu: %s\n", line.text8 ());
}

bool PSequencerApplication::isModalWindowUp () const
{
	UDesktop* desktop = controller ? controller->getDesktop () : nullptr;
	return desktop && (desktop->hasModalWindow () || desktop->countModalLoops () > 0);
}

int32 PSequencerApplication::handleMessage (FMessage* message)
{
	if (message && message->hasId ("OpenFile"))
	{
		auto* path = dynamic_cast<FNPath*> (message->getObject ("Path"));
		openFile (path, dynamic_cast<CmObject*> (message->getObject ("ProjectDir")));
		return 1;
	}
	if (message && message->hasId ("Idle"))
	{
		autoSave ();
	}
	if (message && message->hasId ("StartupAction"))
		return handleStartupAction (message) ? 1 : 0;
	if (message && message->hasId ("TrackDoubleClick"))
		return renameDoubleClickedTrack (FCast<MEvent> (message->getCmObject ("Track"))) ? 1 : 0;
	// The engine's questions to the active project's document.
	if (message && (message->hasId ("CreateAutomation") || message->hasId ("GetFreezeParams") ||
	                message->hasId ("SetVideoSpeed")))
	{
		GDocument* active = getActiveDocument ();
		return active ? active->handleMessage (message) : -1;
	}
	if (message && message->hasId ("KPX-Plugins Changed"))
		return 1; // no plug-in menu in the edition's menu bar
	if (message && (message->hasId ("Interpret") || message->hasId ("CanInterpret")))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			return interpretApplicationCommand (message, action, message->hasId ("CanInterpret"));
	const bool quitItem = message && (message->hasId ("MenuCanSelect") || message->hasId ("MenuSelect")) &&
	                      message->getInt ("Tag") == kQuitTag;
	if (quitItem && isModalWindowUp ())
		return message->hasId ("MenuSelect") ? 1 : 0;
	return GApplication::handleMessage (message);
}

bool PSequencerApplication::renameDoubleClickedTrack (MEvent* track)
{
	// A question during a recording would keep the stop key from the transport.
	TGTransport* transport = TGTransport::current ();
	if (!track || !track->canChangeAttributes () || (transport && transport->isRecording ()))
		return false;
	MRoot* root = MCommandSupport::rootOf (track->getParentNode ());
	if (!root)
		return false;
	auto keep = sharePtr (track);
	const String current (track->getNodeName ());
	String name;
	// A blank name is refused in the question and told, the question left
	// open; the name comes trimmed.
	if (!UCommonDialog::askName (getTranslatedLiteral ("Rename Track"), getTranslatedLiteral ("Track name"),
	                             current.text16 (), name, u"the track"))
		return false;
	if (name == current)
		return false;
	auto rename = adoptPtr (new MRenameCommand (track, name.text16 (), track->getParentNode ()));
	return rename->submit (getTranslatedLiteral ("Rename Track"), root);
}

bool PSequencerApplication::didStartupFail () const
{
	return startupFailed || didStartupHookFail () || (controller && controller->didStartupFail ());
}

bool PSequencerApplication::createDefaultScheme ()
{
	PSequencerScheme::createSchemes ();
	return true;
}

bool PSequencerApplication::onActivate (bool active)
{
	// The audio system may give up and take back the driver meanwhile.
	if (KpxDeck* deck = KpxDeck::getInstance ())
		deck->setApplicationActive (active);
	return GApplication::onActivate (active);
}

bool PSequencerApplication::canQuit (bool forced)
{
	if (studio)
	{
		auto message = adoptPtr (new FMessage ("Quitting"));
		studio->handleMessage (message.get ());
	}
	return GApplication::canQuit (forced);
}

const char16* PSequencerApplication::getTitle ()
{
	static String title;
	title.assign (getApplicationName ());
	title.toWideString ();
	title.append (u" ");
	title.append (String (kVersion));
	return title.text16 ();
}

tresult PSequencerApplication::queryInterface (const TUID _iid, void** obj)
{
	if (answerFace<IHostVersionInfo> (&versionFace, _iid, obj))
		return kResultOk;
	return GApplication::queryInterface (_iid, obj);
}

int32 PSequencerApplication::getVersionNumber (const char8* key) const
{
	ConstString text (key ? key : "");
	if (text.compare (ConstString ("project")) == 0)
		return 603;
	if (text.compare (ConstString ("mixer")) == 0)
		return 650;
	return -1;
}

bool PSequencerApplication::isFeatureSuppressed (const char8* name)
{
	ConstString text (name ? name : "");
	if (text.compare (ConstString ("MAC")) == 0)
		return false;
	return !UIWizard::instance ().isFlagDefined (name);
}

bool PSequencerApplication::canLoadVersion (PAppVersion* version)
{
	return !version || version->internalNumber <= kInternalNumber;
}

bool PSequencerApplication::isSameOrNewerVersion (PAppVersion* version)
{
	return version && version->internalNumber >= kInternalNumber;
}

//------------------------------------------------------------------------
const FFileType& PSequencerApplication::getDocumentFileType ()
{
	return ProjectFile::documentType ();
}

GDocument* PSequencerApplication::getActiveDocument ()
{
	MProject* open = MProject::instance ();
	MRoot* root = open ? open->getRoot () : nullptr;
	return root ? dynamic_cast<PArrangement*> (root->getDocument ()) : nullptr;
}

FNPath* PSequencerApplication::getDefaultProjectLocation ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true);
	if (group)
		if (auto* stored = FCast<FNPath> (group->getObject ("Default Project Location", "FNPath")))
			return new FNPath (*stored);
	auto* path = new FNPath (FPath::kFolder);
	char8 home[FNPath::kNativePathSize];
	if (SysFolders::get (SysFolders::kHome, home, sizeof (home)))
	{
		path->setNativePath (home);
		path->setKind (FPath::kFolder);
		path->descend (ConstString (u"Music"), FPath::kFolder);
	}
	path->descend (ConstString (u"Velora Dozu Projects"), FPath::kFolder);
	setDefaultProjectLocation (*path);
	return path;
}

void PSequencerApplication::setDefaultProjectLocation (const FNPath& path)
{
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
		group->setObject ("Default Project Location", new FNPath (path));
}

FNPath* PSequencerApplication::getDefaultProjectFolder ()
{
	FNPath* folder = getDefaultProjectLocation ();
	String name;
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
	{
		if (const char16* stored = group->getStringValue ("Default Project Folder Name"))
			name.assign (stored);
		else
		{
			name.assign (tr ("Untitled"));
			group->setString ("Default Project Folder Name", name.text16 ());
		}
	}
	folder->descend (name, FPath::kFolder);
	folder->makeUnique ();
	return folder;
}

PAppVersion* PSequencerApplication::createVersionRecord ()
{
	String name (getApplicationName ());
	return new PAppVersion (name.text16 (), getVersionText (), kInternalNumber, u"");
}

bool PSequencerApplication::readDocumentVersion (FNPath* path)
{
	if (!path)
		return false;
	FNFileSystem& files = FNFileSystem::instance ();
	FStream* stream = files.openStream (*path, kStreamRead, nullptr);
	if (!stream)
		return false;
	IPtr<PAppVersion> version = ProjectFile::readVersion (*stream);
	files.closeStream (stream);
	return version && canLoadVersion (version.get ());
}

bool PSequencerApplication::openFile (FNPath* path, CmObject* projectFolder)
{
	if (!path)
		return false;
	MProject* open = MProject::instance ();
	if (open && open->isSwitching ())
	{
		if (FMessenger* messenger = FMessenger::instance ())
		{
			auto* message = new FMessage ("OpenFile");
			message->setObject ("Path", new FNPath (*path), true);
			if (projectFolder)
			{
				projectFolder->addRef ();
				message->setObject ("ProjectDir", projectFolder, true);
			}
			messenger->post (this, message);
		}
		return false;
	}
	// A folder (the command line's, a drop): the one project it holds opens;
	// with none or several the user is told what is wrong, once.
	if (IPtr<FNPath> inside; openFolder (*path, inside))
		return inside && openFile (inside.get (), projectFolder);
	// A file of an import filter's type is imported through that filter.
	if (filterHandler)
		if (const int32 index = filterHandler->findImportFilterFor (*path); index >= 0)
		{
			IPtr<FNPath> folder = sharePtr (FCast<FNPath> (projectFolder));
			return filterHandler->importProject (filterHandler->getImportFilters ()[size_t (index)].text8 (), path,
			                                     folder.get ());
		}
	if (canOpenFile (path))
		return readProject (path, false, nullptr) != nullptr;
	return importIntoActivePool (*path);
}

bool PSequencerApplication::openFolder (const FNPath& path, IPtr<FNPath>& project)
{
	project = nullptr;
	char8 native[FNPath::kNativePathSize];
	std::error_code error;
	if (!path.getNativePath (native) || !std::filesystem::is_directory (native, error))
		return false;
	std::vector<std::filesystem::path> found;
	for (std::filesystem::directory_iterator entry (native, error), end; !error && entry != end; entry.increment (error))
	{
		std::error_code kind;
		if (!entry->is_regular_file (kind))
			continue;
		String name;
		name.assignUtf8 (entry->path ().filename ().c_str ());
		FNPath candidate (name.text16 (), FPath::kFile);
		if (isDocumentFile (&candidate))
			found.push_back (entry->path ());
	}
	String folderName;
	folderName.assignUtf8 (std::filesystem::path (native).filename ().empty ()
	                           ? native
	                           : std::filesystem::path (native).filename ().c_str ());
	folderName.toWideString ();
	if (found.size () == 1)
	{
		String file;
		file.assignUtf8 (found.front ().c_str ());
		project = adoptPtr (new FNPath (file.text16 (), FPath::kFile));
		return true;
	}
	String text (tr (found.empty () ? "\"%s\" is a folder, not a project: it holds no project file."
	                                : "\"%s\" is a folder, not a project: it holds several project files. Open one "
	                                  "of them."));
	text.toWideString ();
	text.replaceText (u"%s", folderName.text16 ());
	ProjectDialogs::current ().ask (text.text16 (), 0, nullptr, nullptr, nullptr);
	return true;
}

bool PSequencerApplication::importIntoActivePool (FNPath& path)
{
	// Any other file goes into the active project's media pool: an audio
	// file as a clip, others as plain media. The pool uses the file where
	// it lies (a file its audio folder holds already is never copied over
	// itself) and answers a medium it has over that file; a file it cannot
	// take is told once by the pool and leaves it as it was.
	MProject* open = MProject::instance ();
	MRoot* root = open ? open->getRoot () : nullptr;
	auto* pool = root ? FCast<PPool> (root->getPoolObject ()) : nullptr;
	if (!pool)
		return false;
	std::vector<IPtr<CmObject>> items {IPtr<CmObject> (adoptPtr (new FNPath (path)))};
	const bool audio = isAudioFilePath (&path, false);
	std::vector<IPtr<PMediaDescriptor>> media;
	if (pool->importMedia (items, false, audio ? "PAudioClip" : "PMediaDescriptor", &media) <= 0)
		return false;
	// The medium is on no track and no window lists the project's media:
	// the user is told where it went, how to place it, and that media no
	// event uses leave the project at its next open.
	String text (tr (audio ? "\"%s\" was added to the project's media, but to no track. To place it, drag the file "
	                         "onto a track in the project window. Media that no event uses leave the project when "
	                         "it is opened again."
	                       : "\"%s\" was added to the project's media, but it is no audio file and goes on no "
	                         "track. Media that no event uses leave the project when it is opened again."));
	text.toWideString ();
	String name (path.getName ());
	name.toWideString ();
	text.replaceText (u"%s", name.text16 ());
	ProjectDialogs::current ().ask (text.text16 (), 0, nullptr, nullptr, nullptr);
	return true;
}

FNPath* PSequencerApplication::chooseProjectFile ()
{
	// The document type (the first, preselected) and project packs, which
	// readProject unpacks.
	auto folder = IPtr<FNPath>::adopt (new FNPath (FPath::kFolder));
	const bool haveFolder = folder->loadDefaultPath ("Project");
	CmArray types (0, 2);
	types.ownership = CmContainer::kBorrows;
	types.add (const_cast<FFileType*> (&getDocumentFileType ()));
	types.add (const_cast<FFileType*> (&ProjectFile::packType ()));
	auto selector = IPtr<UFileSelector>::adopt (new UFileSelector (
	    UFileSelector::kOpenFile, getTranslatedLiteral ("Open"), &types, 0, haveFolder ? folder.get () : nullptr));
	if (selector->run () <= 0 || !selector->getResultPath (0))
		return nullptr;
	return IPtr<FNPath>::share (selector->getResultPath (0)).detach ();
}

GDocument* PSequencerApplication::openDocument (FNPath* path, bool revert)
{
	// One open at a time; the guard is cleared on every way out.
	if (openingDocument)
		return nullptr;
	IPtr<FNPath> chosen = IPtr<FNPath>::share (path);
	if (!path && !revert)
	{
		// No path and no template flag: the file the open dialog gives.
		chosen = IPtr<FNPath>::adopt (chooseProjectFile ());
		if (!chosen)
			return nullptr;
	}
	openingDocument = true;
	PArrangement* document = readProject (chosen.get (), revert, nullptr);
	openingDocument = false;
	return document;
}

PArrangement* PSequencerApplication::readProject (FNPath* path, bool revert, FNPath* projectFolder)
{
	MProject* open = MProject::instance ();
	if (open && open->isSwitching ())
		return nullptr;
	// The recording lock and the plug-in editor guard are held to the last
	// step and released on every way out.
	ProjectOpenHold hold;
	clearWarnings ();
	// No path with the template flag (revert): the default template, read
	// as an ordinary project (it keeps its path and place); without one
	// nothing opens.
	IPtr<FNPath> defaultTemplate;
	if (!path && revert && !projectFolder)
	{
		defaultTemplate = adoptPtr (getDefaultTemplatePath ());
		path = defaultTemplate.get ();
		revert = false;
	}
	if (!path)
		return nullptr;
	if (FNPath (*path).getFileType ().matches (ProjectFile::packType ()))
	{
		// A pack (known by its registered type) is unpacked into a folder the
		// user chooses; the project it holds opens as any project file.
		IPtr<FNPath> target =
		    IPtr<FNPath>::adopt (FNFileSystem::instance ().selectFolder (tr ("Select extraction target folder"), nullptr));
		IPtr<FNPath> project = target ? unpackProjectPack (*path, *target) : IPtr<FNPath> ();
		if (!project)
			return nullptr;
		// The user just chose where it lies: the project takes over that
		// folder without a question (see ProjectReadOptions::interactive).
		const bool wasUnpacked = openingUnpacked;
		openingUnpacked = true;
		PArrangement* read = readProject (project.get (), false, nullptr);
		openingUnpacked = wasUnpacked;
		return read;
	}
	if (!revert && !projectFolder)
		for (int32 i = 0; i < countDocuments (); i++)
			if (GDocument* document = getDocument (i); fpath::samePlace (document->getPath (), path))
			{
				// Open already: its project window comes to the front.
				auto* project = dynamic_cast<PArrangement*> (document);
				if (UWindow* window = project ? findProjectWindow (project->getRoot ()) : nullptr)
					window->activate ();
				return project;
			}
	// The folder the project records into is ours alone while it is open:
	// one that another instance of the program holds stays closed here, and
	// the user is told once. A folder that can hold no lock file (read-only
	// media) opens without one.
	FolderLockHold lock (takeFolderLock (*path, projectFolder));
	if (lock.answer.state == ProjectFolderLock::State::kHeldElsewhere)
	{
		tellFolderHeld (projectNameOf (*path), lock.answer);
		return nullptr;
	}
	IPtr<FNPath> file = IPtr<FNPath>::share (path);
	if (!revert && !projectFolder)
	{
		// A newer auto-save file may be opened instead.
		file = checkNewerBackup (*path);
		if (!file)
			return nullptr;
	}
	ProjectReadOptions options;
	options.canLoadVersion = [this] (PAppVersion* version) { return canLoadVersion (version); };
	options.usePoolCacheFile = usePoolCacheFile;
	options.interactive = !openingUnpacked;
	if (!projectFolder)
		options.tellUnreadable = [this, file, revert] { return tellProjectUnreadable (*file, revert); };
	IPtr<PArrangement> document;
	IPtr<CmObject> layout;
	String hookMessage;
	document = readProjectFile (*file, options, projectFolder, &layout, &hookMessage);
	if (!document)
		return nullptr;
	// Read in full: only now may the edition let go of the open project.
	if (!projectFolder && !readyToSwitchTo (*document, revert))
		return nullptr;
	// A read project is titled with its file's name, as a new one is (the
	// window's title and the save question show it).
	if (FNPath* named = document->getPath () ? document->getPath () : file.get (); document->getTitle ().isEmpty ())
		if (String name; named->getNameWithoutExtension (name, false) && !name.isEmpty ())
			document->setTitle (name.text16 ());
	// A sibling product's project (only when the version test lets one in).
	PAppVersion* version = document->getFileVersion ();
	const bool sibling = version && version->application == String (u"Marnel");
	// Reverting replaces the document of that file: the root it replaces is
	// locked against edits until it closes, and the newer backups go.
	if (revert)
	{
		if (MRoot* replaced = open ? open->getRoot () : nullptr; replaced && replaced != document->getRoot ())
			replaced->setEditLocked (true);
		discardNewerBackups (document.get ());
	}
	if (revert)
		for (PArrangement* held : std::vector<PArrangement*> (heldDocuments))
			if (held->getPath () && held->getPath ()->isEqual (path))
				closeDocument (held);
	auto* pool = FCast<PPool> (document->getRoot ()->getPoolObject ());
	if (pool)
	{
		if (usePoolCacheFile && !projectFolder)
			pool->readCacheFile (*file, ProjectFile::cacheType ());
		pool->refreshMedia ();
	}
	if (open)
	{
		// Every track of the project lends its mixer channel as the root
		// activates: one stop of the engine for all of them, their time
		// buffers' memory made before it.
		MTrackList* tracks = document->getRoot ()->getTrackList ();
		const int32 count = tracks ? tracks->countChildren () : 0;
		if (count > 1)
			KPXAudioChannel::reserveTimeBuffers (count);
		{
			KPXChannelBatch batch;
			open->setActiveRoot (document->getRoot ());
		}
		if (count > 1)
			KPXAudioChannel::releaseReservedTimeBuffers ();
	}
	if (sibling)
		refreshTrackIds (document.get ());
	if (!projectFolder && !sibling)
		addRecentDocument (document->getPath ());
	// The project window, placed by the file's layout when it has one.
	UWindowManager* windows = UWindowManager::instance ();
	if (auto* window = FCast<UWindow> (document->createWindow (0)))
	{
		if (layout && !sibling && windows)
			windows->restoreWithLayout (window, document->getRoot (), layout.get ());
		else
			window->activate ();
	}
	else if (layout && !sibling && windows)
		// The edition shows the project in its main window (made active
		// above): the layout's windows, the mixer among them, open as the
		// project was saved with them.
		windows->applyProjectLayout (document->getRoot (), layout.get ());
	std::vector<String> limits;
	checkTrackLimits (document.get (), &limits);
	for (const String& text : limits)
	{
		String wide (text);
		wide.toWideString ();
		addWarning (wide.text16 ());
	}
	if (!hookMessage.isEmpty ())
		ProjectDialogs::current ().ask (hookMessage.text16 (), 0, nullptr, nullptr, nullptr);
	if (countWarnings () > 0)
		showWarnings (document.get ());
	bool relinked = false;
	if (pool)
	{
		// Media no event uses leave the pool (no undo step), but not those
		// of its trash: there lie the takes an undo took off their tracks
		// before the project was saved, whose files are still on disk (the
		// user empties it, or deletes the unused files, on purpose). Missing
		// files are looked for.
		pool->removeUnusedMedia (nullptr, false, false);
		if (!projectFolder)
			pointMovedMedia (*document);
		std::vector<IPtr<FNPath>> missing;
		if (pool->collectMissingFiles (&missing))
		{
			pool->checkFiles (false, true);
			std::vector<IPtr<FNPath>> left;
			pool->collectMissingFiles (&left);
			relinked = left.size () < missing.size ();
		}
	}
	document->clearModified ();
	// Files found again (by the search paths or in the missing-files
	// window) point the media at their new places, which only a save
	// keeps: the project counts as changed, so closing it asks to save
	// instead of losing what the user located.
	if (relinked)
		document->setModified ();
	if (pool)
		tellUnreadableMedia (*pool);
	if (PPortRegistry* ports = PPortRegistry::instance ())
		ports->checkMissingPorts (true, nullptr);
	if (document->getRoot ()->isCurrentProject ())
		document->removeUnconnectedTracks ();
	// A control surface that follows projects recalls its state.
	if (PStudio* studio = PStudio::current ())
		if (PDevice* surface = studio->findDeviceByName (u"Vanzeo Rigmonde"))
			if (FMessenger* messenger = FMessenger::instance ())
				messenger->post (static_cast<CmObject*> (surface), new FMessage ("Recall"));
	// The application keeps the document, and its folder locked, until its
	// project closes.
	heldDocuments.push_back (document.get ());
	folderLocks.emplace_back (document.get (), lock.keep ());
	if (!projectFolder)
		projectRead (document.get ());
	// Last: the open project list's listeners hear the open once.
	if (open)
		open->rootOpened (document->getRoot ());
	return document.detach ();
}

UWindow* PSequencerApplication::findProjectWindow (MRoot* root)
{
	UDesktop* desktop = UDesktop::instance ();
	for (int32 i = 0; root && desktop && i < desktop->countWindows (); i++)
		if (UWindow* window = desktop->getWindowAt (i))
		{
			auto* edit = FCast<MTimeEditController> (GEditController::toEditController (window->getController ()));
			if (edit && edit->getRoot () == root)
				return window;
		}
	return nullptr;
}

bool PSequencerApplication::canOpenFile (FNPath* path)
{
	return path && (path->getFileType ().matches (ProjectFile::packType ()) || isDocumentFile (path) ||
	                (filterHandler && filterHandler->findImportFilterFor (*path) >= 0));
}

void PSequencerApplication::discardNewerBackups (PArrangement* document)
{
	if (document)
		AutoSave::discardNewerBackups (*document);
}

bool PSequencerApplication::openNewProject (PArrangement* document, const char16* fileName)
{
	MProject* open = MProject::instance ();
	MRoot* root = document ? document->getRoot () : nullptr;
	if (!root || !root->getWorkingDirectoryPath () || !fileName || !*fileName || !open || open->isSwitching ())
		return false;
	FString extension;
	document->getProjectExtension (extension);
	String name (fileName);
	name.append (u".");
	name.append (extension.text16 ());
	auto path = adoptPtr (new FNPath (name, *root->getWorkingDirectoryPath (), FPath::kFile));
	FolderLockHold lock (takeFolderLock (*path, nullptr));
	if (lock.answer.state == ProjectFolderLock::State::kHeldElsewhere)
	{
		tellFolderHeld (String (fileName), lock.answer);
		return false;
	}
	MRoot* previous = open->getRoot ();
	if (!open->setActiveRoot (root))
	{
		if (previous && open->getRoot () != previous)
			open->setActiveRoot (previous);
		return false;
	}
	document->setTitle (fileName);
	document->setPath (path.get ());
	document->createWindow (0);
	document->addRef ();
	heldDocuments.push_back (document);
	folderLocks.emplace_back (document, lock.keep ());
	return true;
}

bool PSequencerApplication::closeDocument (PArrangement* document)
{
	auto held = std::find (heldDocuments.begin (), heldDocuments.end (), document);
	if (held == heldDocuments.end ())
		return false;
	heldDocuments.erase (held);
	for (auto locked = folderLocks.begin (); locked != folderLocks.end ();)
		if (locked->first == document)
		{
			ProjectFolderLock::release (locked->second);
			locked = folderLocks.erase (locked);
		}
		else
			++locked;
	document->release ();
	return true;
}

bool PSequencerApplication::writeProject (PArrangement* document, FNPath* path)
{
	if (!document || !path)
		return false;
	IPtr<PAppVersion> version = IPtr<PAppVersion>::adopt (createVersionRecord ());
	ProjectWriteOptions options;
	options.version = version.get ();
	options.documentType = &getDocumentFileType ();
	options.isSameOrNewerVersion = [this] (PAppVersion* record) { return isSameOrNewerVersion (record); };
	options.programName.assign (getApplicationName ());
	options.programName.append (u" ");
	options.programName.append (getVersionText ());
	options.usePoolCacheFile = usePoolCacheFile;
	// The project's open windows (its own window, the mixer) as they stand:
	// opening the file arranges them so again.
	IPtr<UWindowLayout> layout;
	if (UWindowManager* windows = UWindowManager::instance ())
		layout = IPtr<UWindowLayout>::adopt (windows->captureLayout (document->getRoot ()));
	options.windowLayout = layout.get ();
	const bool hadPath = document->getPath () != nullptr;
	const bool autoSaving = PSaveContext::current ().autoSaving;
	// An untitled project's backups follow it to its file's name.
	IPtr<FNPath> titleBackup = !hadPath && !autoSaving ? AutoSave::getBackupPath (*document, true) : IPtr<FNPath> ();
	// The document's folder lock follows it into the folder it is saved in
	// (Save As, a backup): a folder another instance holds is not written
	// into. Auto saves and templates leave the document where it is.
	auto locked = std::find_if (folderLocks.begin (), folderLocks.end (),
	                            [document] (const auto& entry) { return entry.first == document; });
	const bool lockFollows = locked != folderLocks.end () && !autoSaving && !PSaveContext::current ().templateSaving;
	FolderLockHold target (lockFollows ? takeFolderLock (*path, nullptr) : ProjectFolderLock::Answer ());
	if (target.answer.state == ProjectFolderLock::State::kHeldElsewhere)
	{
		if (PSaveContext::current ().unattended)
			PSaveContext::current ().reportUnattended (ProjectFolderLock::heldText (projectNameOf (*path), target.answer));
		else
			tellFolderHeld (projectNameOf (*path), target.answer);
		return false;
	}
	if (!writeProjectFile (*document, *path, options))
		return false;
	if (lockFollows && target.answer.state == ProjectFolderLock::State::kTaken)
	{
		ProjectFolderLock::release (locked->second);
		locked->second = target.keep ();
	}
	if (autoSaving)
		return true; // the document's path and the recent documents stay as they are
	if (!hadPath && !PSaveContext::current ().templateSaving)
	{
		auto kept = adoptPtr (new FNPath (*path));
		document->setPath (kept.get ());
		if (titleBackup && !PSaveContext::current ().templateSaving)
			AutoSave::renameBackups (*document, *titleBackup);
	}
	// The project is titled with its file's name, as a read one is: saved
	// under another name (Save As, a new version) the window and the save
	// question name the file now written to, not the one it came from. A
	// copy written elsewhere (a backup) leaves the document's path, and so
	// its title. After the backups' renaming, which finds them by the title.
	if (FNPath* file = document->getPath (); file && !PSaveContext::current ().templateSaving)
		if (String name; file->getNameWithoutExtension (name, false) && !name.isEmpty () &&
		                 document->getTitle ().compare (name) != 0)
			document->setTitle (name.text16 ());
	if (document->getPath () && !PSaveContext::current ().templateSaving)
		addRecentDocument (document->getPath ());
	if (usePoolCacheFile && !PSaveContext::current ().autoSaving && !PSaveContext::current ().templateSaving)
		if (auto* pool = FCast<PPool> (document->getRoot ()->getPoolObject ()))
			pool->writeCacheFile (*path, ProjectFile::cacheType ());
	return true;
}

bool PSequencerApplication::saveDocument (GDocument* document, FNPath* path)
{
	auto* arrangement = dynamic_cast<PArrangement*> (document);
	FNPath* target = path ? path : (arrangement ? arrangement->getPath () : nullptr);
	return arrangement && target && writeProject (arrangement, target);
}

//------------------------------------------------------------------------
// Auto save
//------------------------------------------------------------------------
void PSequencerApplication::setAutoSave (bool on)
{
	autoSaveEnabled = on;
	if (!controller || idleClient == on)
		return;
	if (on)
		controller->addIdleClient (this);
	else
		controller->removeIdleClient (this);
	idleClient = on;
}

void PSequencerApplication::loadAutoSaveSettings ()
{
	bool enabled = autoSaveEnabled;
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
	{
		int32 value = 0;
		if (group->getInt ("Auto Save State", value))
			enabled = value > 0;
		if (group->getInt ("Auto Save Interval", value))
			autoSaveInterval = value;
		if (group->getInt ("Auto Save Files", value))
			autoSaveFiles = value;
	}
	setAutoSave (enabled);
}

void PSequencerApplication::saveAutoSaveSettings ()
{
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
	{
		group->setInt ("Auto Save State", autoSaveEnabled ? 1 : 0);
		group->setInt ("Auto Save Interval", autoSaveInterval);
		group->setInt ("Auto Save Files", autoSaveFiles);
		group->setInt ("Startup Action", startupAction);
	}
}

void PSequencerApplication::updateAutoSavePreference (int32 id, float& value, bool set)
{
	switch (id)
	{
	case 1000:
		if (set)
			setAutoSave (value != 0.f);
		else
			value = autoSaveEnabled ? 1.f : 0.f;
		break;
	case 1001:
		if (set)
			autoSaveInterval = int32 (value * 60000.f);
		else
			value = float (autoSaveInterval) / 60000.f;
		break;
	case 1002:
		if (set)
			autoSaveFiles = int32 (value);
		else
			value = float (autoSaveFiles);
		break;
	case 1003:
		if (set)
			startupAction = int32 (value);
		else
			value = float (startupAction);
		break;
	default: break;
	}
}

IPtr<FNPath> PSequencerApplication::getBackupPath (PArrangement* document, bool useTitle)
{
	return document ? AutoSave::getBackupPath (*document, useTitle) : IPtr<FNPath> ();
}

void PSequencerApplication::autoSave ()
{
	if (isModalWindowUp () || (controller && (controller->isInModalLoop () || controller->isTracking ())))
		return;
	if (TGTransport* running = TGTransport::current ())
		if (running->isRecording () || running->getPlayState () >= TGTransport::kStarted ||
		    running->getRequestedState () == TGTransport::kRunning)
			return; // never while it plays or records, nor once a start is asked for
	if (MProject* open = MProject::instance (); open && open->isSwitching ())
		return;
	std::vector<PArrangement*> projects;
	for (int32 i = 0; i < countDocuments (); i++)
		if (auto* document = dynamic_cast<PArrangement*> (getDocument (i)))
			projects.push_back (document);
	if (projects.empty ())
		return;
	AutoSave::Settings settings;
	settings.interval = autoSaveInterval;
	settings.filesToKeep = autoSaveFiles;
	AutoSave::step (projects, AutoSave::milliseconds (), settings,
	                [this] (PArrangement& document, FNPath& path) { return saveDocument (&document, &path); });
}
