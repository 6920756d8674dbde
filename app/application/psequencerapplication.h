// PSequencerApplication: the application object of the engine's sequencer.
// It owns the process-wide project services (studio, transport, the
// register of open projects, a worker thread and the watchdog), brings them
// up in a fixed order when the program starts and saves and releases them
// in a fixed order when it ends; it opens and saves project documents. It is
// abstract: the edition loads its resources (loadEditionResources) and
// decides which project files it opens (canLoadVersion).
//
// Start-up (UApplication::run): initialize (settings of an older version
// migrated into an empty settings folder, the settings loaded, start-up
// hooks of priority 0, the skin), the hooks up to 99, the menus, the
// splash's minimum time, openMainWindow (settings handed to their owners,
// the studio's devices restored and opened, hooks of priority 100). Shut-down
// (the destructor): the watchdog stopped, a graph edit begun so that audio
// processing stops first, the undo history cleared, then (unless start-up
// failed) the device list, the key commands and the settings file saved, a
// failed settings save told; then the services released.
//
// Main thread, except the watchdog's loop.
#pragma once

#include "core/fthread.h"
#include "core/iptr.h"
#include "core/ownerface.h"
#include "framework/documents/gapplication.h"
#include "framework/documents/ihostversioninfo.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class FSemaphore;
class FWorkerThread;
class MProject;
class MRoot;
class PAppVersion;
class PArrangement;
class PStudio;
class PProjectFilterHandler;
class FNPath;
class TGTransport;
class UWindow;

/** The watchdog: removes the crash marker "__crash__" of the settings folder
 * when it starts, then wakes every 666 ms until stopped. Deleting it stops
 * it (at most 2000 ms). */
class FCrashThread : public FThread
{
public:
	FCrashThread ();
	~FCrashThread () override;
	/** The watchdog's own thread. */
	int32 run () override;

private:
	std::atomic<bool> stopFlag {false};
	std::unique_ptr<FSemaphore> semaphore;
};

class PSequencerApplication : public GApplication
{
public:
	DECLARE_ABSTRACT_CMCLASS (PSequencerApplication, GApplication)

	/** Answers IHostVersionInfo (plug-ins ask the application's version
	 * numbers by kind: those of getVersionNumber) with a face of its own
	 * that counts on the application, then as a document application. */
	tresult queryInterface (const TUID _iid, void** obj) override;

	/** The program's internal version number, written into project files. */
	static constexpr int32 kInternalNumber = 400;
	static constexpr const char8* kSettingsGroup = "GApplication";

	/** name: the application name ("Velora Dozu"). */
	explicit PSequencerApplication (const char8* name);
	/** Shut-down, in the order of the class notes. */
	~PSequencerApplication () override;

	/** The current application when it is a sequencer application. */
	static PSequencerApplication* current ();

	/** "Velora Dozu 1": the settings folder inside the user's configuration
	 * folder, named before the application object is made. */
	static void setSettingsFolderName (const char16* productName, int32 majorVersion);

	// ---- UApplication ----
	/** Quit is disabled (and not taken) while a modal window runs. */
	int32 handleMessage (FMessage* message) override;
	/** A modal dialog is open or a window runs a modal loop. */
	bool isModalWindowUp () const;
	void initialize () override;
	void openMainWindow () override;
	bool createDefaultScheme () override;
	/** The audio-system device hears whether the application is active. */
	bool onActivate (bool active) override;
	/** The studio hears "Quitting" first. */
	bool canQuit (bool forced) override;
	/** The program's version, as its title and "--version" show it. */
	static constexpr const char8* kVersion = "1.1";
	/** The application name and the version. */
	const char16* getTitle () override;

	// ---- GApplication ----
	/** A project file of the document type is read as a project; while the
	 * open projects switch, the request is posted again as "OpenFile" (with
	 * "Path" and "ProjectDir") and nothing opens now. A file that is no
	 * project, pack or import filter's file goes into the active project's
	 * pool (importIntoActivePool). */
	bool openFile (FNPath* path, CmObject* projectFolder) override;
	/** The file as a medium of the active project's pool: false without an
	 * active project or when the pool refused it (the pool told why). */
	bool importIntoActivePool (FNPath& path);
	/** Without a path: with revert (the template flag) the default
	 * template, else the file the open dialog gives. */
	GDocument* openDocument (FNPath* path, bool revert) override;
	/** A file of the document type or a project pack. */
	bool canOpenFile (FNPath* path);
	/** When the path names a folder: true, with project set to the one
	 * project file right inside it; with none or several the user is told
	 * (the folder is no project) and project stays null. False for anything
	 * but a folder. */
	bool openFolder (const FNPath& path, IPtr<FNPath>& project);
	/** The window whose time editor shows the root (front to back), or null. */
	static UWindow* findProjectWindow (MRoot* root);
	/** The auto-save files newer than the document's file go (a revert). */
	void discardNewerBackups (PArrangement* document);
	/** Mode 0 offers the templates; any other mode makes an empty project
	 * (a negative one opens no window) in a folder the user chooses; the
	 * project becomes the active one and is held (pstartupaction.cpp). */
	GDocument* newDocument (int32 mode) override;
	/** The start-up action of "Startup Action" (nothing while a document is
	 * open; the open-options dialog with the command key held). */
	void runStartupAction () override;
	/** "StartupAction": "Type" 1 opens "Path" (the open dialog without
	 * one), "Type" 0 makes a new project. */
	bool handleStartupAction (FMessage* message);
	/** A double click on a track's header: asks for the track's new name and
	 * renames it as one undo step. Nothing while the transport records. */
	bool renameDoubleClickedTrack (class MEvent* track);
	bool saveDocument (GDocument* document, FNPath* path) override;
	const FFileType& getDocumentFileType () override;
	GDocument* getActiveDocument () override;

	// ---- the edition ----
	/** The edition's feature table and help links; may set start-up failed. */
	virtual void loadEditionResources () = 0;
	/** Whether a project file with this record (null: none) may be opened:
	 * here, no record or one not newer than this program. */
	virtual bool canLoadVersion (PAppVersion* version);
	/** The record's internal number is at least this program's. */
	virtual bool isSameOrNewerVersion (PAppVersion* version);
	/** True unless the skin defines the name ("MAC" counts as defined). */
	virtual bool isFeatureSuppressed (const char8* name);
	/** "project" 603, "mixer" 650, else -1. */
	int32 getVersionNumber (const char8* key) const;

	// ---- projects ----
	/** Reads a project file into a new document that becomes the active
	 * project; null (with its message) when it cannot be opened. With a
	 * project folder the file is a template: the document is a new untitled
	 * project there. Without a path and folder but with revert (the
	 * template flag) the default template is read as an ordinary project;
	 * none opens when there is none. A project opened from another place
	 * than it was saved at takes over that place (a copy asks which
	 * folder it works in; the project of a pack never asks). */
	PArrangement* readProject (FNPath* path, bool revert, FNPath* projectFolder);
	/** A project file was read and its project is shown (every way of
	 * opening one: the open dialog, the recent list, the command line, a
	 * dropped file); an edition adds its own steps. Main thread. */
	virtual void projectRead (PArrangement* document) {}
	/** A project file's media were read, before its missing files are
	 * looked for (and asked about): an edition points media whose files it
	 * knows were moved at them. Main thread. */
	virtual void pointMovedMedia (PArrangement& document) {}
	/** A project file (not a template) was read in full into its new
	 * document, nothing of it shown yet and the open projects as they were:
	 * false drops the document and nothing opens. An edition that keeps one
	 * project closes the open one here, so that a file that does not read
	 * leaves it as it was. Main thread. */
	virtual bool readyToSwitchTo (PArrangement& document, bool revert) { return true; }
	/** A project file (not a template) does not read as a project (it does
	 * not open, its version record is refused or its body is damaged):
	 * true when the edition told the user itself, false leaves it to the
	 * reader's alert. Told once either way. Main thread. */
	virtual bool tellProjectUnreadable (FNPath& file, bool revert) { return false; }
	/** Writes the document to the path; true when the project was written. */
	bool writeProject (PArrangement* document, FNPath* path);
	/** Imports another program's project file through the filter as a new
	 * project in a folder the user chooses (remembered as "Project Dir"):
	 * named after the file, active, its window made, held like an opened
	 * project. False while the open projects switch, for a file that cannot
	 * be read, when no folder is chosen and when the import fails (no
	 * document stays). The flag is the setup's (none of our setups has
	 * it yet). */
	bool importAsProject (FNPath* path, class IProjectImportFilter* filter, bool flag);
	/** The project closes: the application gives up the document it holds
	 * (its root leaves the open projects when the document goes). False for
	 * a document the application does not hold. */
	bool closeDocument (PArrangement* document);
	/** An export's new project (made in its destination folder, filled and
	 * unsaved) opens: the document is named fileName with the project
	 * extension in its project folder (nothing is written), its root
	 * becomes the active project, its window is made and the application
	 * holds it (a reference of its own). False with the active project
	 * unchanged when the open projects are switching or the root cannot
	 * become the active one. */
	bool openNewProject (PArrangement* document, const char16* fileName);
	/** The documents the application holds (opened projects). */
	int32 countHeldDocuments () const { return int32 (heldDocuments.size ()); }
	/** Where new projects go: "Default Project Location" of the settings,
	 * else the user's Music folder with "Velora Dozu Projects" (then
	 * stored). A new path for the caller. */
	FNPath* getDefaultProjectLocation ();
	/** Stores a copy. */
	void setDefaultProjectLocation (const FNPath& path);
	/** The default location with a subfolder named "Default Project Folder
	 * Name" (the translated "Untitled" when none is stored), made unique. A
	 * new path for the caller. */
	FNPath* getDefaultProjectFolder ();
	/** This program's version record (a reference for the caller). */
	PAppVersion* createVersionRecord ();
	/** Whether the program can load the file, judged from its record alone. */
	bool readDocumentVersion (FNPath* path);
	/** The project file the open dialog gives ("Open": the document type
	 * and project packs), a new reference for the caller; null when none
	 * was chosen. */
	FNPath* chooseProjectFile ();

	/** True when start-up failed: shut-down then saves nothing. */
	bool didStartupFail () const;
	/** Ends the run as soon as the main window is open (no user to quit:
	 * the headless platform). */
	void setQuitAfterStartup (bool state) { quitAfterStartup = state; }
	/** False when the settings could not be saved at shut-down. */
	static bool didSaveSettings ();

	/** Told the name of every step of start-up and shut-down as it runs
	 * (null: nobody). Main thread. */
	using StepObserver = void (*) (const char8* step);
	static StepObserver& stepObserver ();

	// ---- auto save ----
	/** Stores the switch; the application is an idle client of the user
	 * interface exactly while it is on. */
	void setAutoSave (bool on);
	/** Reads "Auto Save State", "Auto Save Interval" and "Auto Save Files"
	 * (a missing key keeps the value) and joins the idle clients when on. */
	void loadAutoSaveSettings ();
	/** Writes the three keys and "Startup Action". */
	void saveAutoSaveSettings ();
	/** The preferences' values: 1000 the switch, 1001 the interval in
	 * minutes (stored cut to whole milliseconds), 1002 the number of files,
	 * 1003 the start-up action; set stores value, else value is filled. */
	void updateAutoSavePreference (int32 id, float& value, bool set);
	/** The idle step: unless a modal window, a modal loop, mouse tracking, a
	 * running transport or a switching project list stands in the way, the
	 * due projects get their backups (AutoSave::step). */
	void autoSave ();
	/** The document's backup path (AutoSave::getBackupPath). */
	IPtr<FNPath> getBackupPath (PArrangement* document, bool useTitle);

	//--- Commands and preferences (papplicationcommands.cpp)
	/** The sequencer's command table (209 records). */
	static const struct GCommandRecord* getCommandTable (int32& count);
	/** The start-up hook "PSequencerApplication": the framework's and the
	 * sequencer's commands (refused while the manager is locked), "Toggle
	 * Group Tracks" with the feature "EDIT_GROUPS", and the five "General"
	 * preferences when a preference manager exists. True. */
	static bool registerApplicationCommands ();
	/** "AddTrack"/<class name> for every "Track Class" component, without
	 * title or key. */
	static void registerAddTrackCommands ();
	PProjectFilterHandler* getFilterHandler () const { return filterHandler; }
	/** The add-track commands; this class is of application kind 1, which
	 * builds no menu bar of the sequencer (the edition builds its own). */
	UMenuBar* buildMenus () override;
	/** The settings save hook: the auto-save keys and "Startup Action". */
	static void saveApplicationSettings ();
	/** "Run Setup on Create New Project" (process-wide, any thread reads). */
	static std::atomic<bool>& runSetupOnCreateProject ();
	/** A project command for the active project's window when that window
	 * is not the front-most of its type (the dispatch reached it then);
	 * else 0. */
	static int32 forwardToProjectWindow (FMessage* message);
	/** "Edit"/"Automation follows Events", "Auto Select Events under
	 * Cursor" and "Enlarge Selected Track": asking sets the menu item's
	 * check mark, performing toggles the switch (from a key command with a
	 * popup "Activated: %s" or "Deactivated: %s" for 2200 ms). 0 for other
	 * commands. */
	static int32 answerSwitchCommand (class GAction* action, bool query);
	/** The application's answer to a command ("Interpret" acts,
	 * "CanInterpret" only answers). */
	int32 interpretApplicationCommand (FMessage* message, class GAction* action, bool query);
	/** "GApplication"/"Default Project Folder Name", the translated
	 * "Untitled" stored when missing. */
	static String getDefaultProjectFolderName ();
	/** The program leaves it unset: no setting of this edition changes the default name. */
	static void setDefaultProjectFolderName (const char16* text);
	/** Tracks beyond their class's limit are protected; one load message
	 * each goes to the list when given. */
	static void checkTrackLimits (PArrangement* document, std::vector<String>* messages);
	/** After a sibling product's project: "TLID", "TBan" and "FixH" go,
	 * folders collapse (quietly) and get "TLID" 1, as do arranger and
	 * transpose tracks. */
	static void refreshTrackIds (PArrangement* document);

	// Settings kept in "GApplication".
	bool autoSaveEnabled = true;
	int32 autoSaveInterval = 900000;
	int32 autoSaveFiles = 10;
	int32 startupAction = 5;
	bool showSaveProgress = false;
	bool usePoolCacheFile = true;

protected:
	/** An alert; without anybody to answer one (setQuitAfterStartup), a
	 * line on the error output. */
	void tell (const char16* text);
	void tellStartupFailure (const char16* text) override;
	/** Copies an older version's settings into an empty settings folder. */
	void migrateSettings ();
	/** The edit modifier sets of the tools ("Drag & Drop", "Select Tool",
	 * "Range Tool", "Size Objects") with their default keys (a set another
	 * part made already gets the entries too); the sets made here are taken
	 * out again at shut-down. */
	void addEditModifiers ();
	/** Loads the help map and the documentation index (start-up status "Help System"). */
	void startHelp ();
	void step (const char8* name);
	/** Runs at the end of the shut-down, after the settings were written,
	 * in the reverse order of the calls: an edition's restore of a
	 * process-wide setting that a preference mirrors. The preferences store
	 * the setting as it stands when the settings are written; restored
	 * before (in the edition's destructor, which runs first), the
	 * framework's default was stored in place of the edition's, and every
	 * later run started with it. */
	void restoreAfterSettings (std::function<void ()> restore);

	bool startupFailed = false;
	bool quitAfterStartup = false;

private:
	std::vector<std::function<void ()>> afterSettings;
	/** The application's IHostVersionInfo: counts and queries go to the
	 * application. */
	class VersionFace : public OwnerFace<IHostVersionInfo, PSequencerApplication>
	{
	public:
		using OwnerFace::OwnerFace;
		int32 getHostVersion (const char8* kind) override { return owner.getVersionNumber (kind); }
	};
	VersionFace versionFace{*this};

	FCrashThread* watchdog = nullptr;
	PStudio* studio = nullptr;
	/** The project import and export filters of the modules (owned). */
	PProjectFilterHandler* filterHandler = nullptr;
	TGTransport* transport = nullptr;
	MProject* project = nullptr;
	MProject* previousProject = nullptr;
	FWorkerThread* worker = nullptr;
	/** The process-wide icon dictionary while this application lives (owned). */
	class UIconDict* iconDict = nullptr;
	bool openingDocument = false;
	/** While the project of an unpacked pack is read: the folder was just
	 * chosen, so the pool takes it over without asking. */
	bool openingUnpacked = false;
	bool idleClient = false;
	std::vector<PArrangement*> heldDocuments; ///< one reference each
	/** The project folder each held document keeps locked (ProjectFolderLock
	 * keys; empty where the folder could hold no lock file). */
	std::vector<std::pair<PArrangement*, std::string>> folderLocks;
	std::vector<class GEditModifiers*> addedModifiers; ///< borrowed from the pool
	/** The pool's sets before the run; every other set (the program's and
	 * those its editors file as they first open) goes at the release. */
	std::vector<class GEditModifiers*> modifiersBefore;
};
