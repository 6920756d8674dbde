// A project whose take was moved away, opened in the running live
// application as the user opens it (the start view's recent list), nothing
// installed by the test: the program's missing-files window lists the take
// the search paths missed, "Locate" with the file dialog finds it at its new
// place and the window closes; "Check Files" then tells once that nothing is
// missing. Run 1 makes the project with a take on a new track and saves it;
// the take is moved out of the project's folder; run 2 opens it.
#include "live/livedummytestsupport.h"

#include "audio/clips/paudioclip.h"
#include "core/fmessenger.h"
#include "editors/devices/paliasportcontroller.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportregistry.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "live/vxaudioporthandler.h"
#include "live/vxmaincontroller.h"
#include "framework/actions/gaction.h"
#include "app/project/parrangement.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "pool/pmissingfileswindow.h"
#include "pool/pooltestsupport.h"
#include "pool/ppool.h"
#include "core/fmessage.h"
#include "core/textcodec.h"
#include "storage/filedialog.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/udesktop.h"
#include "values/uvalue.h"
#include "ui/app/ualert.h"
#include "ui/app/ualertcontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/controls/ucontrol.h"
#include "ui/views/umodaldialog.h"
#include "vdtest/chunklister.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> missingAlerts;

void missingAlertSeen (UWindow* window)
{
	if (auto* controller = dynamic_cast<UAlertController*> (window->getController ()))
		missingAlerts.emplace_back (controller->getMessage ().text16 ());
	UWindow::postClose (window);
}

std::string missingFolder ()
{
	const char* folder = std::getenv ("VD_MISSING_FOLDER");
	return folder ? folder : "";
}

/** A second run's start: the program's hooks, the stepped dummy driver of
 * that many inputs, the alerts heard from now on. */
void prepareOpenStage (livetest::MainRun& run, int32 inputs)
{
	run.useProgramHooks ();
	livetest::useSteppedDummy (inputs, 44100);
	missingAlerts.clear ();
	setAlertObserver (missingAlertSeen);
}

std::string fileBytes (const std::filesystem::path& file)
{
	std::ifstream in (file, std::ios::binary);
	return std::string ((std::istreambuf_iterator<char> (in)), {});
}

/** Run 1: with that many inputs, a new project (one track per input) with
 * a take on a new track, saved as <name>/<name>.vxpr. */
void makeStage (int32 inputs, const std::string& name)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	livetest::useSteppedDummy (inputs, 44100);
	const std::string project = missingFolder () + "/" + name;
	std::filesystem::create_directories (project);
	run.chooser.answers = {project};
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		if (!root)
			return false;
		EXPECT_EQ (VXAudioPortHandler::instance ()->countMonoAudioTracks (*root), inputs);
		return true;
	});
	run.script.add ([&] {
		const std::filesystem::path file = std::filesystem::path (project) / "Take.wav";
		livetest::writeMonoWave (file, 44100, 44100, [] (uint32 i) { return uint16 (i * 3); });
		return livetest::insertFileAtCursor (file);
	});
	run.script.add ([&] {
		// The undoable insert is what "Save" writes.
		auto save = adoptPtr (new GAction ("File", "Save"));
		EXPECT_EQ (save->interpret (true), 1);
		return true;
	});
	EXPECT_TRUE (run.run ());
	EXPECT_TRUE (std::filesystem::exists (project + "/" + name + ".vxpr"));
}

/** The open dialog's answer for "Locate": the moved take. */
int32 missingLocateRunner (const FileDialogRequest&, CmContainer& chosen, int32&)
{
	auto* path = new FNPath (FPath::kFile);
	path->setNativePath ((missingFolder () + "/Elsewhere/Take.wav").c_str ());
	chosen.add (path);
	return 1;
}

/** Run 2: the project from the recent list. */
void missingOpenStage ()
{
	livetest::MainRun run;
	prepareOpenStage (run, 2);
	// The window, when the opening shows it: its rows, then "Locate".
	std::vector<std::string> listed;
	bool closedByLocate = false;
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	const int32 timer = platform.addTimer (50, [&] {
		PMissingFilesWindow* window = pooltest::shownMissingFilesWindow ();
		if (!window || !listed.empty ())
			return;
		listed = pooltest::missingRows (*window);
		const FileDialogRunner previous = getFileDialogRunner ();
		setFileDialogRunner (&missingLocateRunner);
		window->getButton (PMissingFilesWindow::kLocateTag)->getValue ()->setValueAndNotify (1);
		setFileDialogRunner (previous);
		closedByLocate = !window->isOpen ();
	});
	const std::string project = missingFolder () + "/Gig";
	livetest::addOpenFromRecentList (run, project + "/Gig.vxpr", nullptr);
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		if (!root)
			return false;
		EXPECT_EQ (listed, std::vector<std::string> {project + "/Take.wav"}) << "the moved take, listed once";
		EXPECT_TRUE (closedByLocate) << "located: no row left, the window closed";
		EXPECT_TRUE (missingAlerts.empty ()) << "the window, no alert";
		auto* pool = FCast<PPool> (root->getPoolObject ());
		EXPECT_TRUE (pool && !pool->collectMissingFiles (nullptr)) << "the take plays from its new place";
		std::vector<PMediaDescriptor*> media;
		if (pool)
			pool->collectMedia (media);
		EXPECT_EQ (media.size (), 1u);
		String path;
		if (!media.empty ())
			media[0]->getContentPath (0)->getFullPath (path);
		path.toMultiByte (kCodePageUTF8);
		EXPECT_EQ (std::string (path.text8 ()), missingFolder () + "/Elsewhere/Take.wav");
		// "Check Files" with nothing missing: told once.
		auto check = adoptPtr (new GAction ("Media", "Check Files"));
		auto interpret = adoptPtr (new FMessage ("Interpret"));
		interpret->setObject ("Action", check.get (), false);
		EXPECT_EQ (pool ? pool->handleMessage (interpret.get ()) : 0, 1);
		EXPECT_EQ (missingAlerts, std::vector<std::u16string> {u"No file is missing!"});
		// The take's new place is kept only by a save: closing asks, and
		// "Save" writes it.
		auto* document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		EXPECT_TRUE (document && document->hasChangesToSave ()) << "the located take counts as a change";
		run.dialogs.asked.clear ();
		run.dialogs.answers = {1}; // "Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		EXPECT_EQ (run.dialogs.asked.size (), 1u) << "closing asked to save";
		return true;
	});
	EXPECT_TRUE (run.run ());
	platform.removeTimer (timer);
	setAlertObserver (nullptr);
}

/** Run 2 of the moved take, the window closed at the open: the project
 * menu's "Find Missing Files..." ("Check Files") lists the take again,
 * "Locate" finds it, and the project counts as changed. */
void recheckOpenStage ()
{
	livetest::MainRun run;
	prepareOpenStage (run, 2);
	std::vector<std::vector<std::string>> shown;
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	const int32 timer = platform.addTimer (50, [&] {
		PMissingFilesWindow* window = pooltest::shownMissingFilesWindow ();
		if (!window || !window->isOpen () || shown.size () == 2)
			return;
		shown.push_back (pooltest::missingRows (*window));
		if (shown.size () == 1)
		{
			window->getButton (PMissingFilesWindow::kCloseTag)->getValue ()->setValueAndNotify (1);
			return;
		}
		const FileDialogRunner previous = getFileDialogRunner ();
		setFileDialogRunner (&missingLocateRunner);
		window->getButton (PMissingFilesWindow::kLocateTag)->getValue ()->setValueAndNotify (1);
		setFileDialogRunner (previous);
	});
	const std::string project = missingFolder () + "/Gig";
	livetest::addOpenFromRecentList (run, project + "/Gig.vxpr", nullptr);
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		if (!root || shown.empty ())
			return false;
		auto* document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		EXPECT_FALSE (document && document->hasChangesToSave ()) << "closed at the open: nothing changed";
		auto check = adoptPtr (new GAction ("Media", "Check Files"));
		EXPECT_EQ (check->interpret (false), 1) << "the command is there with a project";
		EXPECT_EQ (check->interpret (true), 1);
		const std::vector<std::string> take {project + "/Take.wav"};
		EXPECT_EQ (shown, (std::vector<std::vector<std::string>> {take, take})) << "listed at the open and again";
		auto* pool = FCast<PPool> (root->getPoolObject ());
		EXPECT_TRUE (pool && !pool->collectMissingFiles (nullptr)) << "located";
		EXPECT_TRUE (missingAlerts.empty ());
		EXPECT_TRUE (document && document->hasChangesToSave ()) << "the located take counts as a change";
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
	platform.removeTimer (timer);
	setAlertObserver (nullptr);
}

/** Run 2 of a take that is there but opens wrong: the project from the
 * recent list. The open tells it once, in an alert that holds the phrase
 * and the line (the file's path, and what is left of it), and keeps the
 * take and its event. */
void toldOnceOpenStage (const std::u16string& phrase, const std::string& line)
{
	livetest::MainRun run;
	prepareOpenStage (run, 2);
	const std::string project = missingFolder () + "/Gig";
	livetest::addOpenFromRecentList (run, project + "/Gig.vxpr", nullptr);
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		if (!root)
			return false;
		EXPECT_EQ (pooltest::shownMissingFilesWindow (), nullptr) << "the file is there: nothing to locate";
		EXPECT_TRUE (missingAlerts.empty ());
		size_t told = 0;
		for (const std::u16string& asked : run.dialogs.asked)
			if (asked.find (phrase) != std::u16string::npos)
			{
				told++;
				const std::u16string named = String ((project + line).c_str ()).text16 ();
				EXPECT_NE (asked.find (named), std::u16string::npos) << "the alert names the file";
			}
		EXPECT_EQ (told, 1u) << "the take is told once";
		auto* pool = FCast<PPool> (root->getPoolObject ());
		std::vector<PMediaDescriptor*> media;
		if (pool)
			pool->collectMedia (media);
		EXPECT_EQ (media.size (), 1u) << "the take stays in the project";
		auto* document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		EXPECT_FALSE (document && document->hasChangesToSave ()) << "nothing changed";
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
	setAlertObserver (nullptr);
}

/** Run 2 of the inputs: the project opened with four inputs. The inputs
 * it recorded from beyond them come as alias ports, which the program's
 * missing-ports dialog lists (no older alert); the user maps the first to
 * the interface's first input with "Map Always" and confirms. */
void inputsOpenStage ()
{
	livetest::MainRun run;
	prepareOpenStage (run, 4);
	const std::string project = missingFolder () + "/Session";
	std::vector<std::string> rows;
	std::string firstInput;
	bool shown = false;
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	const int32 timer = platform.addTimer (50, [&] {
		UDesktop* desktop = UDesktop::instance ();
		auto* dialog = dynamic_cast<UModalDialog*> (desktop ? desktop->findWindowByTitle (u"Missing Ports") : nullptr);
		auto* controller = dialog ? dynamic_cast<PAliasPortController*> (dialog->getController ()) : nullptr;
		if (!controller || shown)
			return;
		shown = true;
		for (int32 i = 0; i < controller->countMappings (); i++)
			rows.push_back (String (controller->getInformer ()->getObjectName (controller->getMapping (i))).text8 ());
		std::vector<IPtr<PPort>> inputs, outputs;
		VXAudioPortHandler::collectSystemPorts (inputs, outputs, true, true);
		if (controller->countMappings () > 0 && !inputs.empty ())
		{
			String id;
			inputs[0]->getPortPath (id);
			firstInput = id.text8 ();
			controller->getMapping (0)->target = inputs[0].get ();
			controller->getMapping (0)->mapAlways = true;
		}
		if (dialog->getDefaultControl ())
			dialog->getDefaultControl ()->press (); // OK
	});
	livetest::addOpenFromRecentList (run, project + "/Session.vxpr", nullptr);
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		VXAudioPortHandler* ports = VXAudioPortHandler::instance ();
		FMessenger* messenger = FMessenger::instance ();
		// The project shows and what its opening posted has run.
		if (!root || !run.main () || run.main ()->getCurrentRoot () != root || !ports || !shown ||
		    (messenger && (messenger->hasPending (static_cast<CmObject*> (ports), "TellUnconnectedTracks") ||
		                   messenger->hasPending (static_cast<CmObject*> (ports), "UpdateBusses"))))
			return false;
		EXPECT_EQ (ports->countMonoAudioTracks (*root), 9) << "the project keeps its tracks";
		EXPECT_EQ (rows, (std::vector<std::string>{"Missing: In 5", "Missing: In 6", "Missing: In 7", "Missing: In 8"}));
		EXPECT_EQ (missingAlerts.size (), 0u) << "the dialog tells, no alert besides it";
		// Track 5 records from the first input now; 6 to 8 wait for theirs
		// and cannot be armed.
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		for (int32 i = 0; mixer && i < mixer->getAudioChannelCount (); i++)
		{
			UValue* armed = mixer->getAudioChannel (i)->getValueByPath ("recordEnable");
			EXPECT_TRUE (armed && armed->isEnabled () == (i < 5)) << i;
		}
		PPortRegistry* registry = PPortRegistry::instance ();
		PPort* mapped = registry->findMappedPort (ConstString ("I|Dummy|In 5"));
		String mappedId;
		if (mapped)
			mapped->getPortPath (mappedId);
		EXPECT_EQ (std::string (mappedId.text8 ()), firstInput) << "remembered (Map Always)";
		// Saving names the missing inputs again, the mapped one by its port.
		String stored;
		ports->describeProjectInputs (8, stored);
		EXPECT_EQ (std::string (stored.text8 ()), "I|Dummy|In 1\nI|Dummy|In 2\nI|Dummy|In 3\nI|Dummy|In 4\n" + firstInput +
		                                              "\nI|Dummy|In 6\nI|Dummy|In 7\nI|Dummy|In 8");
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
	platform.removeTimer (timer);
	EXPECT_TRUE (shown) << "the missing-ports dialog opened";
	setAlertObserver (nullptr);
}

/** Run 2 of a project that lost inputs (the interface has that many of its
 * eight) and maybe its take (moved away): the program's missing-files
 * window lists the take (closed with "Close") and its missing-ports dialog
 * the inputs (closed without a choice); each once, no alert besides them.
 * The tracks stay, and a save still names every input they had. */
void closedWindowsOpenStage (int32 inputs, const std::string& name, const std::vector<std::string>& wantedFiles,
                             const std::vector<std::string>& wantedPorts)
{
	livetest::MainRun run;
	prepareOpenStage (run, inputs);
	const std::string project = missingFolder () + "/" + name;
	std::vector<std::string> files, ports;
	int32 filesShown = 0, portsShown = 0;
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	const int32 timer = platform.addTimer (50, [&] {
		if (PMissingFilesWindow* window = pooltest::shownMissingFilesWindow (); window && files.empty ())
		{
			filesShown++;
			files = pooltest::missingRows (*window);
			window->getButton (PMissingFilesWindow::kCloseTag)->getValue ()->setValueAndNotify (1);
			return;
		}
		UDesktop* desktop = UDesktop::instance ();
		auto* dialog = dynamic_cast<UModalDialog*> (desktop ? desktop->findWindowByTitle (u"Missing Ports") : nullptr);
		auto* controller = dialog ? dynamic_cast<PAliasPortController*> (dialog->getController ()) : nullptr;
		if (!controller || !ports.empty ())
			return;
		portsShown++;
		for (int32 i = 0; i < controller->countMappings (); i++)
			ports.push_back (String (controller->getInformer ()->getObjectName (controller->getMapping (i))).text8 ());
		UWindow::postClose (dialog);
	});
	livetest::addOpenFromRecentList (run, project + "/" + name + ".vxpr", nullptr);
	run.script.add ([&] {
		MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
		VXAudioPortHandler* handler = VXAudioPortHandler::instance ();
		FMessenger* messenger = FMessenger::instance ();
		if (!root || !run.main () || run.main ()->getCurrentRoot () != root || !handler ||
		    files.empty () != wantedFiles.empty () || ports.empty () ||
		    (messenger && (messenger->hasPending (static_cast<CmObject*> (handler), "TellUnconnectedTracks") ||
		                   messenger->hasPending (static_cast<CmObject*> (handler), "UpdateBusses"))))
			return false;
		std::vector<std::string> wantedPaths;
		for (const std::string& file : wantedFiles)
			wantedPaths.push_back (project + file);
		EXPECT_EQ (files, wantedPaths) << "the moved take";
		EXPECT_EQ (ports, wantedPorts) << "the inputs the interface does not have";
		EXPECT_EQ (filesShown, wantedFiles.empty () ? 0 : 1);
		EXPECT_EQ (portsShown, 1);
		EXPECT_TRUE (missingAlerts.empty ()) << "the windows tell, no alert besides them";
		EXPECT_EQ (handler->countMonoAudioTracks (*root), 9) << "the project keeps its tracks";
		String stored;
		handler->describeProjectInputs (8, stored);
		EXPECT_EQ (std::string (stored.text8 ()), "I|Dummy|In 1\nI|Dummy|In 2\nI|Dummy|In 3\nI|Dummy|In 4\nI|Dummy|In "
		                                          "5\nI|Dummy|In 6\nI|Dummy|In 7\nI|Dummy|In 8")
		    << "a save names every input the tracks had";
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
	platform.removeTimer (timer);
	setAlertObserver (nullptr);
}

} // namespace

// The runs themselves, each in a process of its own (the program's start-up
// hooks are used up by a run); skipped when run by themselves.
TEST (LiveMissingMediaStage, Run)
{
	const char* stage = std::getenv ("VD_MISSING_STAGE");
	if (!stage)
		GTEST_SKIP () << "a stage of LiveMissingMedia, which starts it";
	const std::string which (stage);
	if (which == "make")
		makeStage (2, "Gig");
	else if (which == "open")
		missingOpenStage ();
	else if (which == "recheck-open")
		recheckOpenStage ();
	else if (which == "inputs-make")
		makeStage (8, "Session"); // the take lands on a ninth track, which never had an input
	else if (which == "both-make")
		makeStage (8, "Both");
	else if (which == "both-open")
		closedWindowsOpenStage (4, "Both", {"/Take.wav"},
		                        {"Missing: In 5", "Missing: In 6", "Missing: In 7", "Missing: In 8"});
	else if (which == "damaged-open")
		toldOnceOpenStage (u"This audio file of the project cannot be read", "/Take.wav");
	else if (which == "cut-open")
		toldOnceOpenStage (u"shorter than when the project was saved", "/Take.wav: 0.50 s of 1.00 s");
	else if (which == "swapped-open")
		toldOnceOpenStage (u"is not the one the project recorded", "/Take.wav: 48000 Hz, recorded at 44100 Hz");
	else if (which == "none-open")
		closedWindowsOpenStage (0, "Session", {},
		                        {"Missing: In 1", "Missing: In 2", "Missing: In 3", "Missing: In 4", "Missing: In 5",
		                         "Missing: In 6", "Missing: In 7", "Missing: In 8"});
	else
		inputsOpenStage ();
}

namespace {

void runMissingStage (const char* which)
{
	livetest::runStage ("VD_MISSING_STAGE", which, "LiveMissingMediaStage.Run");
}

/** The project's take goes out of its folder, to "Elsewhere" beside it. */
void moveTakeAway (const std::filesystem::path& folder, const char* project)
{
	const std::filesystem::path moved = folder / "Elsewhere";
	std::filesystem::create_directories (moved);
	std::error_code error;
	std::filesystem::rename (folder / project / "Take.wav", moved / "Take.wav", error);
	EXPECT_FALSE (error) << error.message ();
}

} // namespace

// Tracks beyond the inputs of the interface a project reopens with keep
// their inputs as missing ports: the program's missing-ports dialog names
// them, maps them and remembers the mapping; unmapped ones cannot be armed.
TEST (LiveMissingMedia, InputsBeyondTheInterfaceGoToTheMissingPortsDialog)
{
	vdtest::TempFolder folder;
	::setenv ("VD_MISSING_FOLDER", folder.path ().string ().c_str (), 1);
	runMissingStage ("inputs-make");
	runMissingStage ("inputs-open");
	::unsetenv ("VD_MISSING_FOLDER");
}

// The same project on an interface without inputs: every
// input is a missing port, told in the dialog; nothing of the project goes.
TEST (LiveMissingMedia, AnInterfaceWithoutInputsListsEveryInputAsMissing)
{
	vdtest::TempFolder folder;
	::setenv ("VD_MISSING_FOLDER", folder.path ().string ().c_str (), 1);
	runMissingStage ("inputs-make");
	runMissingStage ("none-open");
	::unsetenv ("VD_MISSING_FOLDER");
}

TEST (LiveMissingMedia, AMovedTakeIsListedAndLocatedWhenItsProjectOpens)
{
	vdtest::TempFolder folder;
	::setenv ("VD_MISSING_FOLDER", folder.path ().string ().c_str (), 1);
	runMissingStage ("make");
	// The take goes out of the project's folder.
	moveTakeAway (folder.path (), "Gig");
	runMissingStage ("open");
	// The saved project names the take at its new place.
	EXPECT_NE (fileBytes (folder.path () / "Gig" / "Gig.vxpr").find ("/Elsewhere/"), std::string::npos)
	    << "the located place was saved";
	::unsetenv ("VD_MISSING_FOLDER");
}

// The missing-files window closed without finding the take: the project
// menu brings it back while the project is open.
TEST (LiveMissingMedia, AMovedTakeLeftAtTheOpenIsFoundByCheckFiles)
{
	vdtest::TempFolder folder;
	::setenv ("VD_MISSING_FOLDER", folder.path ().string ().c_str (), 1);
	runMissingStage ("make");
	moveTakeAway (folder.path (), "Gig");
	runMissingStage ("recheck-open");
	::unsetenv ("VD_MISSING_FOLDER");
}

// A take whose header was overwritten (the file is there, but is no audio
// file any more): the open tells it once, by its path, and keeps its
// event; the project file stays as it was.
TEST (LiveMissingMedia, ATakeWithADamagedHeaderIsToldOnceWhenItsProjectOpens)
{
	vdtest::TempFolder folder;
	::setenv ("VD_MISSING_FOLDER", folder.path ().string ().c_str (), 1);
	runMissingStage ("make");
	const std::filesystem::path take = folder.path () / "Gig" / "Take.wav";
	const std::filesystem::path file = folder.path () / "Gig" / "Gig.vxpr";
	{
		std::fstream damaged (take, std::ios::binary | std::ios::in | std::ios::out);
		damaged.write ("this is no RIFF header, it was overwritten", 42);
	}
	const std::string saved = fileBytes (file);
	runMissingStage ("damaged-open");
	EXPECT_EQ (fileBytes (file), saved) << "the project file kept";
	::unsetenv ("VD_MISSING_FOLDER");
}

// A take cut to half its length (a copy broken off, a disk that filled):
// the open tells what is left of it, once; the project file stays.
TEST (LiveMissingMedia, ATakeCutShortIsToldOnceWhenItsProjectOpens)
{
	vdtest::TempFolder folder;
	::setenv ("VD_MISSING_FOLDER", folder.path ().string ().c_str (), 1);
	runMissingStage ("make");
	const std::filesystem::path take = folder.path () / "Gig" / "Take.wav";
	const std::filesystem::path file = folder.path () / "Gig" / "Gig.vxpr";
	// The header still counts the whole take; the samples end at half.
	std::error_code error;
	const auto size = std::filesystem::file_size (take, error);
	ASSERT_FALSE (error) << error.message ();
	std::filesystem::resize_file (take, size - 44100, error);
	ASSERT_FALSE (error) << error.message ();
	const std::string saved = fileBytes (file);
	runMissingStage ("cut-open");
	EXPECT_EQ (fileBytes (file), saved) << "the project file kept";
	::unsetenv ("VD_MISSING_FOLDER");
}

// Another file under the take's name, of as many frames at another sample
// rate (its format chunk says 48 kHz): the open names it once with both
// rates, never playing it at the wrong speed untold; the project keeps its
// take as stored.
TEST (LiveMissingMedia, ATakeSwappedForAnotherRateIsToldOnceWhenItsProjectOpens)
{
	vdtest::TempFolder folder;
	::setenv ("VD_MISSING_FOLDER", folder.path ().string ().c_str (), 1);
	runMissingStage ("make");
	const std::filesystem::path take = folder.path () / "Gig" / "Take.wav";
	const std::filesystem::path file = folder.path () / "Gig" / "Gig.vxpr";
	const std::string bytes = fileBytes (take);
	const size_t format = bytes.find ("fmt ");
	ASSERT_NE (format, std::string::npos);
	uint16 channels = 0;
	std::memcpy (&channels, bytes.data () + format + 10, 2);
	{
		// The rate, then the bytes per second, of the format chunk.
		std::fstream swapped (take, std::ios::binary | std::ios::in | std::ios::out);
		const uint32 rate = 48000, perSecond = rate * 2 * channels;
		swapped.seekp (std::streamoff (format + 12));
		swapped.write (reinterpret_cast<const char*> (&rate), 4);
		swapped.write (reinterpret_cast<const char*> (&perSecond), 4);
	}
	const std::string saved = fileBytes (file);
	runMissingStage ("swapped-open");
	EXPECT_EQ (fileBytes (file), saved) << "the project file kept";
	::unsetenv ("VD_MISSING_FOLDER");
}

// A project that lost both its take (moved away) and inputs (the interface
// has fewer): the user is told of each, once, in its own window.
TEST (LiveMissingMedia, AMovedTakeAndMissingInputsAreBothTold)
{
	vdtest::TempFolder folder;
	::setenv ("VD_MISSING_FOLDER", folder.path ().string ().c_str (), 1);
	runMissingStage ("both-make");
	moveTakeAway (folder.path (), "Both");
	runMissingStage ("both-open");
	::unsetenv ("VD_MISSING_FOLDER");
}
