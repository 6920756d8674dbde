// Test support of the live edition: the program's share folder and a
// temporary configuration folder for a run of the application, a scripted
// folder chooser, and a script of steps that runs inside the application's
// main loop on the headless platform's virtual clock.
#pragma once

#include "app/application/applicationtestsupport.h"
#include "app/application/psequencerapplication.h"
#include "app/window/parrangecontroller.h"
#include "app/project/projecttestsupport.h"
#include "live/pveloraliveapplication.h"
#include "live/vxaudioporthandler.h"
#include "live/vxmaincontroller.h"
#include "live/vxstartupcontroller.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/tracklist/ptracklist.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"
#include "components/applicationservices.h"
#include "core/fobject.h"
#include "core/ftimer.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "transport/clock/thostclock.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "framework/actions/gaction.h"
#include "storage/filedialog.h"
#include "storage/fnpath.h"
#include "storage/sysfolders.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "platform/headless/headlesskeys.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/views/uview.h"
#include "ui/windowmanager/uwindowfactory.h"
#include "ui/windowmanager/uwindowmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace livetest {

/** The steps the application announces (PSequencerApplication::stepObserver). */
inline std::vector<std::string>*& stepList ()
{
	static std::vector<std::string>* list = nullptr;
	return list;
}

/** Told each step as it runs (set by a test; empty: nothing). */
inline std::function<void (const char8*)>& stepHook ()
{
	static std::function<void (const char8*)> hook;
	return hook;
}

inline void noteStep (const char8* step)
{
	if (stepList ())
		stepList ()->push_back (step);
	if (stepHook ())
		stepHook () (step);
}

/** The window manager's factories (the libraries' own, registered as the
 * process starts), put back after a run of the application: its shut-down
 * releases the process-wide manager (once a run with the program's hooks
 * has set that step, in every run after it too), and the manager made next
 * would know no factory, so no later run in the process could restore a
 * window from a layout (a project's notepad or mixer). A program scope
 * keeps them for its run. */
struct WindowFactories
{
	std::vector<IPtr<UWindowFactory>> kept;
	WindowFactories ()
	{
		if (UWindowManager* manager = UWindowManager::existing ())
			for (int32 i = 0; i < manager->countFactories (); i++)
				kept.push_back (sharePtr (manager->factoryAt (i)));
	}
	~WindowFactories ()
	{
		UWindowManager* manager = UWindowManager::instance ();
		for (const IPtr<UWindowFactory>& factory : kept)
		{
			bool known = false;
			for (int32 i = 0; i < manager->countFactories () && !known; i++)
				known = manager->factoryAt (i) == factory.get ();
			if (!known)
				manager->addFactory (factory.get ());
		}
	}
	WindowFactories (const WindowFactories&) = delete;
	WindowFactories& operator= (const WindowFactories&) = delete;
};

/** The headless platform with the program's share folder as the folder of
 * its own files, and the user's configuration folder in a temporary folder;
 * the settings folder named as the program names it. Restores all of it. */
struct ProgramScope
{
	// First: put back after the rest of the scope is gone.
	WindowFactories windowFactories;
	// The application's shut-down closes the settings pool: given back last.
	apptest::SettingsPoolScope settingsPool;
	uitest::HeadlessScope headless;
	std::filesystem::path config;
	std::vector<std::string> steps;
	int32 splashTimeWas = UApplication::getSplashMinimumTime ();

	ProgramScope ()
	{
		// The splash screen opens and closes without its minimum time.
		UApplication::setSplashMinimumTime (0);
		char folder[4096];
		SysFolders::get (SysFolders::kProgramFolder, folder, sizeof (folder));
		std::filesystem::copy (VD_SHARE_DIR, folder, std::filesystem::copy_options::recursive);
		SysFolders::get (SysFolders::kPreferences, folder, sizeof (folder));
		config = folder;
		stepList () = &steps;
		PSequencerApplication::stepObserver () = noteStep;
		PSequencerApplication::setSettingsFolderName (u"Velora Dozu", 1);
	}
	~ProgramScope ()
	{
		stepHook () = nullptr;
		PSequencerApplication::stepObserver () = nullptr;
		stepList () = nullptr;
		PSequencerApplication::setSettingsFolderName (u"", 0);
		UApplication::setSplashMinimumTime (splashTimeWas);
	}
	ProgramScope (const ProgramScope&) = delete;
	ProgramScope& operator= (const ProgramScope&) = delete;
	std::filesystem::path settings () const { return config / "Velora Dozu 1"; }
};

/** The folder chooser answers the folders queued here, in order (cancel
 * when none is left), a save dialog the file queued; restores the previous
 * dialog runner. */
struct FolderChooser
{
	std::vector<std::string> answers;
	std::vector<int32> modes;
	FileDialogRunner previous = getFileDialogRunner ();

	FolderChooser ()
	{
		current () = this;
		setFileDialogRunner (&FolderChooser::run);
	}
	~FolderChooser ()
	{
		setFileDialogRunner (previous);
		current () = nullptr;
	}
	FolderChooser (const FolderChooser&) = delete;
	FolderChooser& operator= (const FolderChooser&) = delete;

	static FolderChooser*& current ()
	{
		static FolderChooser* chooser = nullptr;
		return chooser;
	}
	static int32 run (const FileDialogRequest& request, CmContainer& chosen, int32& typeIndex)
	{
		FolderChooser* self = current ();
		if (!self)
			return 0;
		self->modes.push_back (request.mode);
		if (self->answers.empty ())
			return 0;
		// A save dialog answers a file, any other a folder.
		const int32 kind = request.mode == FileDialogRequest::kSave ? FPath::kFile : FPath::kFolder;
		auto* path = new FNPath (kind);
		path->setNativePath (self->answers.front ().c_str ());
		path->setKind (kind);
		self->answers.erase (self->answers.begin ());
		chosen.add (path);
		return 1;
	}
};

/** Steps run one per tick of a main-loop timer once the application's main
 * window stage is over; after the last one the command "File"/"Quit" runs
 * as the menu runs it (the main window closes its project first; a quit
 * refused ends the run at once). A step
 * that answers false is run again at the next tick (it waits for
 * something), for kStepLimitSeconds of wall time at most: then the run
 * fails, telling which step it gave up on, and ends (a wait that never
 * ends otherwise idles on to the loop's tick limit, 26 minutes). */
class Script : public ITimerCallback
{
public:
	using Step = std::function<bool ()>;
	static constexpr int kStepLimitSeconds = 240;

	explicit Script (uint32 periodMs = 50) : period (periodMs) {}
	~Script () { stop (); }
	Script (const Script&) = delete;
	Script& operator= (const Script&) = delete;

	void add (Step step) { steps.push_back (std::move (step)); }
	/** Starts the ticks (before the application runs). */
	void start () { timer = createTimer (this, period); }
	void stop ()
	{
		if (timer)
		{
			timer->stop ();
			timer->release ();
			timer = nullptr;
		}
	}
	bool finished () const { return next >= steps.size (); }
	size_t stepsRun () const { return next; }

	/** A step's wall-time limit (tests of the limit itself). */
	void setStepLimit (std::chrono::milliseconds limit) { stepLimit = limit; }
	/** Whether the run gave up on a step that waited past the limit. */
	bool gaveUp () const { return gaveUpOnStep; }

	// A step that runs a modal (a dialog its hook answers) is not entered
	// again by the ticks inside it: the timer ticks on there, as a platform
	// timer does, but the script waits for the step.
	void onTimer (Timer*) override
	{
		if (finished () || inStep)
			return;
		if (gaveUpOnStep)
		{
			// Given up while the start-up still pumped the loop before it
			// ran (a loaded machine): that quit found no loop to end, so
			// the run's first ticks end it.
			HeadlessEventHandler::instance ().quit ();
			return;
		}
		const auto now = std::chrono::steady_clock::now ();
		if (next != waitingStep || !waitingSince)
		{
			waitingStep = next;
			waitingSince = now;
		}
		inStep = true;
		const bool done = steps[next] ();
		inStep = false;
		if (done)
			next++;
		else if (now - *waitingSince >= stepLimit)
		{
			gaveUpOnStep = true;
			ADD_FAILURE () << "script: gave up on step " << next + 1 << " of " << steps.size () << ", which waited "
			               << std::chrono::duration_cast<std::chrono::seconds> (now - *waitingSince).count ()
			               << " s for what it waits for";
			HeadlessEventHandler::instance ().quit ();
			return;
		}
		if (finished ())
		{
			auto quit = adoptPtr (new GAction ("File", "Quit"));
			if (quit->interpret (true) > 0)
				return;
			// The main window closed its project (or had none): the quit goes
			// on as the posted "Quit" runs it. Refused (a question the test
			// left unanswered, such as the save question of a project with
			// changes), the run ends here instead of idling on to the loop's
			// tick limit (the state it ends in is the same, reached at once).
			UController* controller = UController::instance ();
			if (controller && !controller->requestQuit (false))
			{
				quitWasRefused = true;
				HeadlessEventHandler::instance ().quit ();
			}
		}
	}
	/** Whether the quit after the last step was refused (the run ended
	 * without it). */
	bool quitRefused () const { return quitWasRefused; }

private:
	std::vector<Step> steps;
	bool inStep = false;
	size_t next = 0;
	uint32 period;
	Timer* timer = nullptr;
	std::chrono::milliseconds stepLimit {std::chrono::seconds (kStepLimitSeconds)};
	size_t waitingStep = 0;
	std::optional<std::chrono::steady_clock::time_point> waitingSince;
	bool gaveUpOnStep = false;
	bool quitWasRefused = false;
};

/** Takes the start-up and shut-down hooks of the linked libraries aside
 * before a headless scope sets its own (empty) lists, and puts them back at
 * the end; use () hands them to the run instead, as the program runs them.
 * The run spends them: a copy taken before is put back at the end, so a
 * later run of the program in the same process finds every hook again. */
struct ProgramHooks
{
	OneTimeProcedure::SavedState real = OneTimeProcedure::setStateAside ();
	OneTimeProcedure::SavedState spare;
	bool used = false;

	~ProgramHooks ()
	{
		if (!used)
			OneTimeProcedure::restoreState (real);
		else
		{
			OneTimeProcedure::restoreState (spare);
			// The program's shut-down released the process-wide port
			// handler for good; the tests after this one get a new one.
			VXAudioPortHandler::allowNewInstance ();
		}
	}
	void use ()
	{
		if (used)
			return;
		used = true;
		spare = OneTimeProcedure::copyState (real);
		OneTimeProcedure::restoreState (real);
	}
};

/** A run of the live application with its main window, the given script
 * steps and a folder chooser; true when every step ran. */
struct MainRun
{
	ProgramHooks hooks;
	/** Without the program's hooks no transport thread runs: the host clock
	 * moves as it is slept on, so waits for the transport end at once. */
	TManualHostClock hostClock;
	THostClock* previousClock = THostClock::install (&hostClock);
	livetest::ProgramScope program;
	vdtest::TempFolder folder;
	livetest::FolderChooser chooser;
	projecttest::Dialogs dialogs;
	ProjectDialogs previousDialogs = ProjectDialogs::install ({&projecttest::Dialogs::ask});
	livetest::Script script;
	PVeloraLiveApplication* application = nullptr;

	MainRun ()
	{
		PVeloraLiveApplication::startsTransportClock () = false;
		projecttest::Dialogs::current () = &dialogs;
		GRecentDocumentPaths::instance ().removeAll ();
	}
	~MainRun ()
	{
		PVeloraLiveApplication::startsTransportClock () = true;
		THostClock::install (previousClock);
		GRecentDocumentPaths::instance ().removeAll ();
		ProjectDialogs::install (previousDialogs);
		projecttest::Dialogs::current () = nullptr;
	}
	MainRun (const MainRun&) = delete;
	MainRun& operator= (const MainRun&) = delete;

	std::string projectFolder (const char* name)
	{
		std::filesystem::create_directories (folder.path () / name);
		return (folder.path () / name).string ();
	}
	/** The program's own start-up and shut-down hooks and the system clock
	 * (a process of its own: the hooks are used up). */
	void useProgramHooks ()
	{
		hooks.use ();
		THostClock::install (previousClock);
		PVeloraLiveApplication::startsTransportClock () = true;
	}
	VXMainController* main () const { return application ? application->getMainController () : nullptr; }
	/** The project window's time editor, its arrangement and its event
	 * area (the first track list's view), or null. */
	PTimeEditController* projectEditor () const
	{
		VXMainController* controller = main ();
		return dynamic_cast<PTimeEditController*> (controller ? controller->getSubControllers ().findController ("project") : nullptr);
	}
	PArrangeController* arrange () const
	{
		PTimeEditController* editor = projectEditor ();
		return editor ? dynamic_cast<PArrangeController*> (editor->getUnitController (0)) : nullptr;
	}
	PTrackViewList* eventView () const
	{
		PArrangeController* window = arrange ();
		PTrackListCollection* lists = window ? window->getTrackLists () : nullptr;
		return lists && lists->countLists () > 0 ? FCast<PTrackViewList> (lists->getList (0)->getView ()) : nullptr;
	}
	/** Presses the start view's "New Project..." as the user does (the
	 * folder chooser answers its folder); false while the main window is
	 * not there yet (a script step waits). */
	bool pressNewProject () const
	{
		VXMainController* controller = main ();
		if (!controller)
			return false;
		IController* view = controller->getSubControllers ().findController ("startup");
		UValue* press = view ? view->findValue ("newProject") : nullptr;
		EXPECT_TRUE (press) << "the start view's New Project";
		if (press)
			press->setValueAndNotify (1);
		return true;
	}
	/** The start view's controller. */
	VXStartupController* startup () const
	{
		VXMainController* controller = main ();
		return controller ? dynamic_cast<VXStartupController*> (controller->getSubControllers ().findController ("startup")) : nullptr;
	}
	bool run ()
	{
		application = new PVeloraLiveApplication;
		script.start ();
		application->run ();
		script.stop ();
		EXPECT_FALSE (application->didStartupFail ());
		application->release ();
		application = nullptr;
		return script.finished ();
	}
};

/** A mono 16-bit PCM wave file of that many frames at the rate, each
 * frame's sample from the function. */
/** Every alert told while it lasts, its text kept in order (answered with
 * its first button); the alert handler before comes back at its end. */
struct ToldAlerts
{
	static std::vector<std::u16string>& told ()
	{
		static std::vector<std::u16string> alerts;
		return alerts;
	}
	AlertHandler before;
	/** The notices' texts too (a take recording past a loss is told in a
	 * notice, not an alert), each as it is shown or counted into. */
	ToldAlerts ()
	{
		told ().clear ();
		before = setAlertHandler ([] (const char16* text, const char16*, const char16*, const char16*, int32) {
			told ().push_back (text ? text : u"");
			return 1;
		});
		setNoticeObserver ([] (const char16* text) { told ().push_back (text ? text : u""); });
	}
	~ToldAlerts ()
	{
		setNoticeObserver (nullptr);
		setAlertHandler (before);
	}
	ToldAlerts (const ToldAlerts&) = delete;
	ToldAlerts& operator= (const ToldAlerts&) = delete;
	/** The told texts, UTF-8. */
	static std::vector<std::string> texts ()
	{
		std::vector<std::string> out;
		for (const std::u16string& alert : told ())
		{
			String text (alert.c_str ());
			text.toMultiByte (kCodePageUTF8);
			out.push_back (text.text8 ());
		}
		return out;
	}
};

inline void writeMonoWave (const std::filesystem::path& path, uint32 rate, uint32 frames,
                           const std::function<uint16 (uint32)>& sample)
{
	std::ofstream out (path, std::ios::binary);
	auto u32 = [&out] (uint32 v) { out.write (reinterpret_cast<const char*> (&v), 4); };
	auto u16 = [&out] (uint16 v) { out.write (reinterpret_cast<const char*> (&v), 2); };
	out.write ("RIFF", 4);
	u32 (36 + frames * 2);
	out.write ("WAVEfmt ", 8);
	u32 (16);
	u16 (1);
	u16 (1);
	u32 (rate);
	u32 (rate * 2);
	u16 (2);
	u16 (16);
	out.write ("data", 4);
	u32 (frames * 2);
	for (uint32 i = 0; i < frames; i++)
		u16 (sample (i));
}

/** A letter key as the platform hands it to the controller (keysym,
 * hardware code of the layout, native modifier masks). */
inline UKeyCode letterKey (char8 letter, uint8 modifiers)
{
	HeadlessKeyEvent event;
	event.keysym = uint32 (modifiers & kShiftModifier ? letter - 'a' + 'A' : letter);
	event.state = HeadlessKeys::nativeModifierFlags (modifiers);
	UKeyCode key = HeadlessKeys::translateKeyEvent (event);
	if (key.virtualKey == 0)
		key.virtualKey = uint8 (kVKeyCharacterBase + (letter - 'a' + 'A'));
	return key;
}

/** A plain right click at a point of a view (its own coordinates), as the
 * platform hands it to the view's window: the pointer there, no modifier
 * key held, a quick click whose release is in before the program asks the
 * pointer for its buttons (the desktop asks the live pointer): only the
 * press tells which button it was. */
inline void plainRightClick (UView* view, UPoint where)
{
	UWindow* window = view ? view->getWindow () : nullptr;
	EXPECT_TRUE (window) << "a view to click in a window";
	if (!window)
		return;
	auto keep = sharePtr (window);
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	view->localToScreen (where);
	platform.setMousePosition (Point (where.x, where.y));
	window->screenToLocal (where);
	const int32 point[2] = {where.x, where.y};
	const uint32 modifiersBefore = platform.getModifierState ();
	platform.setModifierState (0u);
	window->handleMouseEvent (UWindow::kMouseDown, point, kRightButton, 0);
	window->handleMouseEvent (UWindow::kMouseUp, point, kRightButton, 0);
	platform.setModifierState (modifiersBefore);
}

/** How long a stage may run at most (a run of a few seconds alone; a loaded
 * sanitizer build takes minutes for the longest): one that has not ended
 * by then is killed and fails, its output and the limit told, rather than
 * holding up the whole run of the tests. */
constexpr int kStageLimitSeconds = 900;

/** The command that runs a stage test (suite.test) of this binary in a
 * process of its own, once: the stage inherits the environment, and a
 * GTEST_REPEAT there (a repeated run of the tests) ran it that many times
 * in one program, each run recording into the same folder again. */
inline std::vector<std::string> stageCommand (const std::string& stage)
{
	return {"/proc/self/exe", "--gtest_filter=" + stage, "--gtest_color=no", "--gtest_repeat=1"};
}

/** Runs a stage test (suite.test) in a process of its own, the variable
 * set to the value in its environment while it runs (the stage skips
 * without it); the stage must pass. */
inline void runStage (const char* variable, const char* value, const std::string& stage)
{
	::setenv (variable, value, 1);
	const auto [status, output] = vdtest::runProgram (stageCommand (stage), kStageLimitSeconds);
	::unsetenv (variable);
	EXPECT_EQ (status, 0) << output;
	EXPECT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
}

/** The shown window whose controller is of the class, or which is itself
 * of it (a panel without a controller), or null. */
inline UWindow* shownWindow (const char8* className)
{
	UDesktop* desktop = UDesktop::instance ();
	for (int32 i = 0; desktop && i < desktop->countWindows (); i++)
		if (UWindow* window = desktop->getWindowAt (i); window && window->isVisible ())
		{
			if (auto* object = dynamic_cast<FObject*> (window->getController ()); object && object->isTypeOf (className, true))
				return window;
			if (window->isTypeOf (className, true))
				return window;
		}
	return nullptr;
}

/** The names of the view and every view inside it (UTF-8). */
inline void viewNames (UView* view, std::vector<std::string>& names)
{
	String name (view->getName ());
	name.toMultiByte (kCodePageUTF8);
	names.push_back (name.text8 () ? name.text8 () : "");
	for (UView* child : view->getChildren ())
		viewNames (child, names);
}

} // namespace livetest
