// PVeloraLiveApplication: the live recording edition's application, the
// only concrete application class. It loads the edition's feature table,
// sets the process-wide switches of the edition (no auto save by default,
// the saving message shown, no pool cache file, setup changes applied
// without questions, no cycle recording, tape-machine style monitoring),
// opens only project files written by "Velora Dozu" and adds the media
// browser scheme to the application's schemes.
//
// Its main window "VXMainWindow" (controller VXMainController) takes the
// place of the project window. A 200 ms edition timer saves the active
// project once a recording has stopped and nothing plays, records or is
// still being finished, and ends the program when no window is left. New
// projects go into a folder the user chooses, named after it.
//
// Main thread; the transport's record callbacks (punchIn, punchOut) run on
// the transport's thread and only post a message or set an atomic flag.
#pragma once

#include "app/application/psequencerapplication.h"
#include "core/ftimer.h"
#include "transport/tgtransport.h"

#include "core/iptr.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct GCommandRecord;
class MEventImageScheme;
class UBitmapResource;
class VXMtcController;
class VXRecordData;
class VXRecordNameHandler;
class VXTakeJournal;

class PVeloraLiveApplication : public PSequencerApplication, public ITimerCallback, public IRecord
{
public:
	DECLARE_ABSTRACT_CMCLASS (PVeloraLiveApplication, PSequencerApplication)

	static constexpr const char8* kProductName = "Velora Dozu";
	static constexpr int32 kMajorVersion = 1;
	/** The edition timer's period. */
	static constexpr uint32 kTimerPeriodMs = 200;

	PVeloraLiveApplication ();
	/** The journal of the takes being recorded (tests). */
	const VXTakeJournal* getTakeJournal () const { return takeJournal.get (); }
	/** Leaves the transport's record listeners, ends the timer, releases
	 * the media browser scheme, then the sequencer's shut-down. */
	~PVeloraLiveApplication () override;

	/** The current application when it is the live edition. */
	static PVeloraLiveApplication* current ();

	// ---- UApplication ----
	/** The "Startup Action" is not performed in this edition. */
	void runStartupAction () override {}
	/** The sequencer's start-up, then the edition's switches. */
	void initialize () override;
	/** The sequencer's main window step, then the edition's: its timer and
	 * record listener, the global edit mode, the main window. */
	void openMainWindow () override;
	/** The splash screen (asSplash, at start-up: it stays the start-up
	 * window until closeSplash, which runs before the main window opens) or
	 * the about box, both built by the about-screen builder; nothing while
	 * a splash window is open, and no splash in a run that quits after
	 * start-up (no display). */
	void showAbout (bool asSplash) override;
	/** Refused (false) while the audio system records, unless forced.
	 * While takes of a removed record folder still wait for room on their
	 * disk the user is asked first (askAboutWaitingTakes); a forced quit
	 * keeps them elsewhere without asking (keepWaitingTakes). */
	bool canQuit (bool forced) override;
	/** Where the question learns which takes quitting would lose (their
	 * folders and room as a detail, their count): the recorder's
	 * takesLostAtQuit, which a test replaces; answers the one before.
	 * The program leaves it unset: the recorder's answer is the default. */
	using TakesLostAtQuit = bool (*) (std::string& detail, int32* takes);
	static TakesLostAtQuit setTakesLostAtQuit (TakesLostAtQuit source);
	/** A termination the system asks for: a running recording is stopped
	 * (false until its takes are closed and placed), then the project is
	 * saved when it has unsaved changes, unattended (no question, no alert:
	 * a file it must not write over is kept, the project going to a new file
	 * beside it); true. */
	bool prepareTermination () override;
	/** Takes kept elsewhere after the project was saved (their journal
	 * names them, VXTakeJournal::pointKeptTakes): the clips on the paths
	 * they were recorded to play the kept files before missing files are
	 * looked for. */
	void pointMovedMedia (PArrangement& document) override;
	/** What an unattended save at the system's termination did (a new file
	 * beside the project's, a failure): to the error output and into the
	 * settings, told by tellTerminationReport (as the main window opens)
	 * at the next start, once. */
	void keepTerminationReport (const String& report);
	/** What was told and not shown yet as the system ends the program
	 * (takeUntoldTexts): to the error output and into the settings, told
	 * with the report at the next start. */
	void keepUntoldAtTermination ();
	void tellTerminationReport ();
	/** A recording runs or is still being finished: channels stopping,
	 * takes being placed, the open projects switching. */
	bool isRecordingFinishing ();
	/** Before the program quits (quit) or the project closes: takes of a
	 * removed record folder still waiting for room on its disk are asked
	 * about in the program's alert (how many, their megabytes, the folder
	 * that needs the room), the first answer going back; one the user
	 * insists on keeps them in a folder with room (keepWaitingTakes). With
	 * no folder to keep them in, or while such takes are still being
	 * written into their folder again, it is refused in the alert. False
	 * to stay. Main thread. */
	bool askAboutWaitingTakes (bool quit);
	/** Keeps the takes waiting for room in the first folder whose disk has
	 * their room: "Kept Takes" in the project's folder, else in the
	 * program's settings folder; their journal lines name them there, so
	 * that the project's next open places them on their tracks. False when
	 * some still wait (no folder had room); the folder in keptIn. */
	bool keepWaitingTakes (std::string* keptIn = nullptr);
	/** keepWaitingTakes copies the takes (on a thread of its own, the main
	 * thread waiting): a quit or a close asked meanwhile is refused. */
	bool isKeepingTakes () const { return keepingTakes.load (std::memory_order_acquire); }
	/** The folder keepWaitingTakes would keep bytes of takes in ("" none). */
	std::string folderToKeepTakesIn (int64 bytes);
	static constexpr const char8* kKeptTakesFolder = "Kept Takes";
	/** The deck, the recorder or the transport is recording. */
	static bool isRecordingNow ();
	/** Tells what a running recording refuses (a quit, a close, an open) in
	 * a notice of its own key ("RecordingRefusal"), which takes no keys: a
	 * modal alert kept the stop key and the transport bar from the
	 * transport until it was closed, and a loss notice opened over it hid
	 * it. Posted: told after the refusal returns. */
	static void tellRefusedWhileRecording (const char16* text);
	/** The refusals' notice closes once the recording ended (the edition
	 * timer's step asks). Main thread. */
	static void closeRefusalOnceStopped ();
	static constexpr const char8* kRecordingRefusalKey = "RecordingRefusal";
	/** The edition's menus: File, Edit and Project (vxcommands.cpp). */
	UMenuBar* buildMenus () override;
	/** The edition's File menu offers only the export filters whose name
	 * contains "AAF": one command "Export"/<name> each, titled by the
	 * translated "Export %s File" with the name in place of "%s". */
	static void appendInterchangeExports (UMenu& menu, const std::vector<String>& exportNames);
	UMenu* getFileMenu () override { return fileMenuOfEdition; }
	UMenu* getEditMenu () override { return editMenuOfEdition; }
	/** The standard items of the edition's File and Edit menus by tag. */
	UMenuItem* findMenuItem (int32 tag) override;
	/** The edition's commands, the language menu and "OnDropIn"; the rest
	 * goes to the sequencer. */
	int32 handleMessage (FMessage* message) override;

	// ---- GApplication ----
	/** A new project in a folder the user chooses (null when cancelled or
	 * while the open projects switch): its file inside the folder named
	 * after it ("Name.vxpr", "Name-01.vxpr" when taken), the active project. */
	GDocument* newDocument (int32 flags) override;
	/** The main window's project is closed once the chosen file has been
	 * read in full (readyToSwitchTo); null when that is refused. While a
	 * recording runs nothing closes (told once); a cancelled choice and a
	 * file that does not read as a project of ours (its version record or
	 * its body) keep the open project as it is, unsaved changes included
	 * (told once). */
	GDocument* openDocument (FNPath* path, bool revert) override;
	void projectRead (PArrangement* document) override;
	/** Within openDocument: the main window's project closes (false when
	 * that is refused, the read project then goes). */
	bool readyToSwitchTo (PArrangement& document, bool revert) override;
	/** Within openDocument with a project open: "This file cannot be opened
	 * as a project:" (a revert: "The saved version of this project cannot
	 * be read:"), the file's name and "The open project stays as it is.". */
	bool tellProjectUnreadable (FNPath& file, bool revert) override;
	/** A save of the project holding an interrupted recording's takes
	 * also removes their journal (at Quit no later step would). */
	bool saveDocument (GDocument* document, FNPath* path) override;

	// ---- the edition ----
	void loadEditionResources () override;
	/** A record whose application name contains "Velora Dozu" (ignoring
	 * case), whatever its internal number; never a file without a record. */
	bool canLoadVersion (PAppVersion* version) override;
	/** The sequencer's answer, and also a "Velora" record of internal
	 * number 310. */
	bool isSameOrNewerVersion (PAppVersion* version) override;
	/** Posts "OnDropIn" to the application. Any thread. */
	bool postDropIn ();
	/** A save of the active project is due. Any thread. */
	bool requestSave ();
	bool isSavePending () const { return savePending.load (); }
	/** The main window's controller (a VXMainController), or null. */
	class VXMainController* getMainController () const;
	/** The edition's command table (registered by its start-up hook). */
	static const GCommandRecord* commandRecords ();
	static int32 countCommandRecords ();
	/** Global editing over all tracks; the main window hears "Edit Groups
	 * Changed" while a project is open. */
	void setGlobalEditMode (bool on);
	bool isGlobalEditMode () const { return globalEditMode; }
	/** The record metadata the record panel edits and the takes are named
	 * from: the record name handler's (null before the main window step). */
	VXRecordData* getRecordData ();
	VXRecordNameHandler* getRecordNameHandler () const { return recordNameHandler.get (); }
	VXMtcController* getMtcController () const { return mtcController.get (); }
	/** Fronts the record panel "VXRecordPanel", else opens it (floating,
	 * owned by the main window); false when the skin has none. */
	bool openRecordPanel ();
	/** The settings dialog "VXSettingsDialog" on the current project. */
	bool openSettingsDialog ();

	// ---- ITimerCallback ----
	/** Every 200 ms: the pending save, and the end of the program once no
	 * window is left (all of them hidden: they are closed first). */
	void onTimer (Timer* timer) override;
	/** The timer step itself (tests call it between virtual-clock steps). */
	void timerStep ();

	// ---- IRecord (the transport's thread, under its locks) ----
	/** Posts "OnDropIn". */
	bool punchIn (double eternalTime) override;
	/** A save is due once everything has stopped. */
	bool punchOut (double eternalTime) override;

	/** Whether the main window step starts the transport's clock thread
	 * (on; tests on a manual host clock switch it off). */
	static bool& startsTransportClock ();

	/** The picture of the splash screen (splash) or of the about box: the
	 * bitmap resource numbered splashBitmapId or aboutBitmapId (without
	 * pixels when the program has none); the caller owns it. */
	UBitmapResource* createSplashBitmap (bool splash);

	int32 splashBitmapId = 1000;
	int32 aboutBitmapId = 1001;

private:
	/** keepWaitingTakes copies the takes now (read from any thread). */
	std::atomic<bool> keepingTakes {false};
	Timer* editionTimer = nullptr;
	UMenu* fileMenuOfEdition = nullptr; ///< held by the menu bar
	UMenu* editMenuOfEdition = nullptr; ///< held by the menu bar
	IPtr<VXRecordNameHandler> recordNameHandler;
	IPtr<VXMtcController> mtcController;
	bool globalEditMode = false;
	/** An open of openDocument runs: its read project replaces the main
	 * window's. */
	bool switchingProject = false;
	int32 previousCommandFlags = 0;
	/** The time views' process-wide switches as they were before the
	 * edition set them (the follow-global-format flag of the time scales,
	 * the time grid; locate on an empty click and the popup toolbox are
	 * preferences, put back after the settings, restoreAfterSettings). */
	bool previousFollowFormat = false;
	bool previousFadeEditingDisabled = false;
	bool previousTimeGrid = false;
	int32 previousDataColorMode = 1;
	bool previousLiveMode = false;
	MEventImageScheme* installedEventScheme = nullptr; ///< installed (owned by the scheme module)
	std::atomic<bool> savePending {false};
	/** The journal of the takes being recorded, for the next open after a crash. */
	std::unique_ptr<VXTakeJournal> takeJournal;
	bool recordListener = false;
	bool crossfadeOnReloadBefore = true;
	/** JACK was asked for at start-up (the first start, or the stored
	 * driver): when another driver runs instead, the user is told. */
	bool jackWanted = false;

	void saveIfPending ();
	/** A punch-in with nothing armed arms every track. */
	void dropIn ();
	/** 1 or -1 for the edition's own commands (perform: do it), else 0. */
	int32 interpretCommand (const ConstString& category, const ConstString& name, FMessage* message, bool perform);
	void createMainWindow ();
	/** The mixer device in the studio, on JACK's ports at a first start
	 * when a server runs, else on the stored or the dummy driver. */
	void createMixer ();
	/** Tells once that the dummy driver runs where JACK was asked for. */
	void tellWhenJackIsMissing ();
	/** The meter bridge's colours: the channel scale's set with three
	 * dual-colour points, handed to the meter bitmap provider. */
	static void installMeterColors ();
	FNPath* chooseProjectFolder ();
};
