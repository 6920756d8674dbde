// The project window's commands, messages, info line, closing and notepad
// export.
#include "app/window/windowtestsupport.h"
#include "app/project/projectlock.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/wavefile.h"
#include "pool/pooltestsupport.h"
#include "storage/filedialog.h"
#include "vdtest/tellinghost.h"
#include "vdtest/tempfolder.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "editors/inspector/pnotepad.h"
#include "editors/transport/transportdevice.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/edit/gselection.h"
#include "model/context/mcontext.h"
#include "model/tracks/mfoldertrack.h"
#include "platform/headless/headlessservices.h"
#include "storage/fnpath.h"
#include "storage/sysprocess.h"
#include "transport/transport_testsupport.h"
#include "ui/app/uiservices.h"
#include "ui/menus/umenu.h"
#include "ui/texteditor/utexteditor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using windowtest::WindowScope;

// The rows run in order against one window, so whatever a performed command changes is still in
// place for the rows after it.
TEST (ProjectWindowCommands, AnswersAsTheTableGives)
{
	WindowScope scope;
	ASSERT_NE (scope.openWindow (), nullptr);
	// The third column is the answer when only asked, the fourth when carried out. They need not
	// agree: "Find Selected in Pool" is off when asked but still answers 1 when sent, and "Back up
	// Project" is offered and then fails with -1 because the hook returns false.
	const struct
	{
		const char8* category;
		const char8* name;
		int32 query;
		int32 perform;
	} cases[] = {
	    {"AddTrack", "Audio", -1, -1},
	    {"Project", "Remove Track", -1, -1}, // nothing selected
	    {"Project", "Open Pool", 1, 1},
	    {"Project", "Open Tempo Track", 1, 1}, // provides nothing
	    {"Project", "Divide Track List", 1, 1},
	    {"Project", "Remove Empty Tracks", 1, 1},
	    {"Tool", "Toggle Range Selection", 0, 1},
	    {"Audio", "Find Selected in Pool", -1, 1}, // no selected audio event
	    {"Transport", "Goto End", 1, 1},
	    {"Inspector", "Open Next Section", 0, 0}, // no inspector shown
	    {"File", "Back up Project", 1, -1},        // the back-up fails
	    {"Edit", "Edit Inplace", 1, 1},
	};
	// The hook is reached through a static function, so it outlasts this window and the former one
	// is put back below. Only EXPECT checks stand in between, so a failing row does not skip that
	// step.
	auto previousBackUp = PArrangeController::backUpHook ();
	PArrangeController::backUpHook () = [] (PArrangeController&) { return false; };
	// The inspector the settings showed at opening goes first.
	scope.controller ()->findValue ("showInspector")->setValueAndNotify (0);
	for (const auto& entry : cases)
	{
		EXPECT_EQ (scope.command (entry.category, entry.name, true), entry.query) << entry.category << "/" << entry.name;
		EXPECT_EQ (scope.command (entry.category, entry.name, false), entry.perform) << entry.category << "/" << entry.name;
	}
	PArrangeController::backUpHook () = [] (PArrangeController&) { return true; };
	EXPECT_EQ (scope.command ("File", "Back up Project", false), 1);
	PArrangeController::backUpHook () = previousBackUp;
	// An "Interpret" message without category and name matches no command and has to answer -1.
	auto bare = adoptPtr (new FMessage ("Interpret"));
	EXPECT_EQ (scope.send (*bare), -1);

	// The setup and the time code wait while the transport's setup is locked.
	auto transport = adoptPtr (new TransportDevice);
	// The device is not handed to the window, yet its lock must show in the answers. Unlocking it
	// below brings both commands back without the window being opened again.
	transport->setSetupLocked (true);
	EXPECT_EQ (scope.command ("Project", "Setup", true), -1);
	EXPECT_EQ (scope.command ("Project", "Set Timecode", true), -1);
	transport->setSetupLocked (false);
	EXPECT_EQ (scope.command ("Project", "Setup", true), 1);
	EXPECT_EQ (scope.command ("Project", "Set Timecode", true), 1);
}

TEST (ProjectWindowCommands, SnapToZeroCrossingTogglesOnlyWhenInterpreted)
{
	WindowScope scope;
	ASSERT_NE (scope.openWindow (), nullptr);
	// The value is fetched from a free function and not from the window, so the test has to leave
	// it as found.
	UValue* snap = getSnapToZeroCrossing ();
	// Compared with the value found, not with a fixed one, so the test holds whichever way the
	// setting stood before.
	const int32 before = snap->getValue ();
	EXPECT_EQ (scope.command ("Preferences", "Audio - Snap to Zero Crossing", true), 1);
	EXPECT_EQ (snap->getValue (), before);
	EXPECT_EQ (scope.command ("Preferences", "Audio - Snap to Zero Crossing", false), 1);
	EXPECT_NE (snap->getValue (), before);
	snap->setValue (before);
}

// The folder and the track inside it are both selected. Removing the folder already takes the
// track along, so the command has to leave the inner track out of its own list of things to
// remove.
TEST (ProjectWindowCommands, RemovingASelectedFolderWithATrackInsideRemovesTheFolderOnceAndUndoes)
{
	WindowScope scope (1);
	MRoot* root = scope.root ();
	auto* folder = new MFolderTrack (root, u"Drums");
	root->getTrackList ()->insertChild (folder);
	auto* inside = new MAudioTrackEvent (root, MTrackConnection (), u"Kick");
	folder->getChildNode ()->insertChild (inside);
	ASSERT_NE (scope.openWindow (), nullptr);
	PTrackListCollection* lists = scope.controller ()->getTrackLists ();
	lists->updateAll ();
	// Rows are counted here, not top-level children: "In 1", the folder and "Kick" make three,
	// while the root's track list holds only two.
	ASSERT_EQ (lists->countEntries (), 3);
	lists->selectTrack (folder, true);
	lists->selectTrack (inside, true);

	EXPECT_EQ (scope.command ("Project", "Remove Track", true), 1);
	EXPECT_EQ (root->getTrackList ()->countChildren (), 2); // asking removes nothing
	EXPECT_EQ (scope.command ("Project", "Remove Track", false), 1);
	// Stops the test on a wrong count, as the next lines read child 0 without a null check.
	ASSERT_EQ (root->getTrackList ()->countChildren (), 1);
	EXPECT_EQ (root->getTrackList ()->childAt (0)->getNodeName (), String (u"In 1"));
	EXPECT_TRUE (root->getTrackList ()->childAt (0)->isSelected ()); // the entry before the folder
	ASSERT_TRUE (root->getActionProcessor ()->undo ());
	EXPECT_EQ (root->getTrackList ()->countChildren (), 2);
	// The undo has to bring the folder back with its content. The check reads through the pointer
	// taken before the removal, so it also relies on the same object returning.
	EXPECT_EQ (folder->getChildNode ()->countChildren (), 1);
}

TEST (ProjectWindowCommands, SelectedTracksGoIntoAFolderThatOpensAndClosesAsOneUndoStep)
{
	WindowScope scope (3);
	MRoot* root = scope.root ();
	ASSERT_NE (scope.openWindow (), nullptr);
	PTrackListCollection* lists = scope.controller ()->getTrackLists ();
	lists->updateAll ();
	ASSERT_EQ (lists->countEntries (), 3);
	// Nothing selected: both commands are off.
	for (const char8* name : {"Folding: Tracks To Folder", "Folding: Toggle Selected Track"})
		EXPECT_EQ (scope.command ("Project", name, true), -1) << name;

	MTrackList* tracks = root->getTrackList ();
	lists->selectTrack (tracks->childAt (1), true);
	lists->selectTrack (tracks->childAt (2), true);
	EXPECT_EQ (scope.command ("Project", "Folding: Toggle Selected Track", true), -1); // no folder
	EXPECT_EQ (scope.command ("Project", "Folding: Tracks To Folder", true), 1);
	EXPECT_EQ (scope.command ("Project", "Folding: Tracks To Folder", false), 1);
	// Two of the three tracks went into one new folder: 3 - 2 + 1 = 2 top-level entries, with the
	// folder at index 1, where the first moved track stood.
	ASSERT_EQ (tracks->countChildren (), 2);
	auto* folder = FCast<MFolderTrack> (tracks->childAt (1));
	ASSERT_TRUE (folder);
	EXPECT_EQ (folder->getChildNode ()->countChildren (), 2);

	// The folder selected alone opens and closes; its rows follow.
	lists->deselectAll ();
	lists->selectTrack (folder, true);
	// Read and not assumed, so the test works whether a new folder starts open or closed.
	const bool open = folder->isExpanded ();
	lists->updateAll ();
	const int32 rows = lists->countEntries ();
	EXPECT_EQ (scope.command ("Project", "Folding: Toggle Selected Track", true), 1);
	EXPECT_EQ (scope.command ("Project", "Folding: Toggle Selected Track", false), 1);
	EXPECT_NE (folder->isExpanded (), open);
	lists->updateAll ();
	// The folder holds two tracks, so an open one loses two rows by closing (4 to 2) and a closed
	// one gains two by opening (2 to 4). updateAll comes before the count so that the rows are
	// built from the new state.
	EXPECT_EQ (lists->countEntries (), rows + (open ? -2 : 2));
	EXPECT_EQ (scope.command ("Project", "Folding: Toggle Selected Track", false), 1);
	EXPECT_EQ (folder->isExpanded (), open);

	// The folder is one undo step.
	ASSERT_TRUE (root->getActionProcessor ()->undo ());
	// A single undo gives back three tracks although the folder was toggled twice since. Opening
	// and closing therefore must not add undo steps of their own, or this undo would only take
	// back a toggle.
	EXPECT_EQ (tracks->countChildren (), 3);
}

TEST (ProjectWindowCommands, IdleAsksOnceToActivateAProjectThatIsNotActive)
{
	WindowScope scope;
	ASSERT_NE (scope.openWindow (), nullptr);
	// Without an active root the window's project counts as inactive, which is the state its idle
	// handling has to notice.
	scope.project.project.setActiveRoot (nullptr);
	FMessenger* messenger = FMessenger::instance ();
	// Several idle messages arrive before anything is dispatched, as happens when the program is
	// busy. The request has to wait in the messenger and is not carried out within the idle
	// message.
	for (int32 i = 0; i < 3; i++)
	{
		auto idle = adoptPtr (new FMessage ("Idle"));
		EXPECT_EQ (scope.send (*idle), 1);
	}
	PArrangeController* arrange = scope.controller ();
	EXPECT_TRUE (messenger->hasPending (static_cast<CmObject*> (arrange), "ActivateProject"));
	// Delivers the request; after it the window's root is the active one and no further request is
	// waiting.
	messenger->dispatchPending ();
	EXPECT_FALSE (messenger->hasPending (static_cast<CmObject*> (arrange), "ActivateProject"));
	EXPECT_EQ (scope.project.project.getRoot (), scope.root ());
	auto idle = adoptPtr (new FMessage ("Idle"));
	scope.send (*idle);
	// With the project active again an idle message must post nothing, or the window would go on
	// asking at every idle.
	EXPECT_FALSE (messenger->hasPending (static_cast<CmObject*> (arrange), "ActivateProject"));
}

TEST (ProjectWindowInfoLine, TextsAndWarningsAsGiven)
{
	const struct
	{
		// Minutes left to record. 125 splits into 2 hours and 5 minutes, the minutes padded to two
		// digits. A negative number gives an empty text, which still warns unless the figure is
		// stale; 0 is a real figure, shown and warned about.
		int32 minutes;
		// A stale figure must not warn: -1 warns when fresh and stays quiet when stale.
		bool stale;
		const char16* text;
		bool warning;
	} times[] = {
	    {0, false, u"0 hours 00 mins", true},
	    {-1, false, u"", true},
	    {-1, true, u"", false},
	    {125, false, u"2 hours 05 mins", false},
	    {5, true, u"0 hours 05 mins", false},
	    {6, false, u"0 hours 06 mins", false},
	};
	for (const auto& entry : times)
	{
		// Text and flag are made anew for each row, so a result left from the row before cannot
		// pass for this one.
		String text;
		bool warning = false;
		PArrangeController::formatRecordTime (entry.minutes, entry.stale, text, warning);
		EXPECT_EQ (text, String (entry.text)) << entry.minutes;
		EXPECT_EQ (warning, entry.warning) << entry.minutes << " stale " << entry.stale;
	}
	const struct
	{
		// Given in hertz and shown in kilohertz: 44100 becomes "44.1", already four characters
		// wide, while 96000 becomes "96" and gets one space in front to reach three.
		float rate;
		int32 bits;
		const char8* text;
	} formats[] = {// "%3.3g": trailing zeros dropped, at least three characters wide
	               {44100.f, 24, "44.1 kHz - 24 Bit"},
	               {96000.f, 24, " 96 kHz - 24 Bit"},
	               {48000.f, 16, " 48 kHz - 16 Bit"},
	               {192000.f, 32, "192 kHz - 32 Bit"}};
	for (const auto& entry : formats)
	{
		String text;
		PArrangeController::formatRecordFormat (entry.rate, entry.bits, text);
		EXPECT_EQ (text, String (entry.text));
	}
	// Halves go up: 2.5 shows as 3, where rounding to the nearest even number would show 2.
	EXPECT_EQ (PArrangeController::shownPreRecordSeconds (2.5), 3);
	EXPECT_EQ (PArrangeController::shownPreRecordSeconds (2.4), 2);

	WindowScope scope;
	ASSERT_NE (scope.openWindow (), nullptr);
	// The info line's values are looked up by name, so renaming one in the controller makes this
	// lookup fail. The expected text is the same as the first row of the format table.
	auto* format = FCast<UStringValue> (scope.controller ()->findValue ("infoRecFileFormat"));
	ASSERT_NE (format, nullptr);
	EXPECT_EQ (format->getText (), String (u"44.1 kHz - 24 Bit"));
	auto* panLaw = FCast<UStringValue> (scope.controller ()->findValue ("infoPanLaw"));
	ASSERT_NE (panLaw, nullptr);
	EXPECT_EQ (panLaw->getText (), String (u"Equal Power"));
}

// A close whose transport stop is not carried out in time (here asked from
// inside the transport's own tick, where its wait cannot be met) keeps the
// project open and says so: closed, the transport would have played and
// recorded on into a project going away. Once the stop is carried out the
// close goes through. Before, the wait's false was ignored and the close
// went on.
TEST (ProjectWindowClosing, AStopNotCarriedOutInTimeKeepsTheProjectOpenTold)
{
	WindowScope scope;
	ASSERT_NE (scope.openWindow (), nullptr);
	PArrangeController* arrange = scope.controller ();
	// With no unsaved changes the save question cannot come up, so the one dialog counted below
	// has to be the transport's.
	scope.document->clearModified ();
	transporttest::Rig rig;
	// The window is not given the rig's transport, so the test first makes sure that the rig's is
	// the current one.
	ASSERT_EQ (TGTransport::current (), rig.transport.get ());
	rig.transport->start ();
	rig.runUntil (1.5);
	ASSERT_GE (rig.transport->getPlayState (), TGTransport::kStarted);
	struct CloseInTick : IWakeup
	{
		PArrangeController* arrange = nullptr;
		// Stays -1 until the task has run, which keeps a refused close (0) apart from a task that
		// was never woken.
		int32 answer = -1;
		void onWakeup (int32, double, double) override
		{
			// Asks once only, however often the task is woken. A second attempt would add a second
			// dialog and spoil the count below.
			if (answer < 0)
				answer = arrange->canClose () ? 1 : 0;
		}
	} task;
	task.arrange = arrange;
	TTask* added = rig.transport->addTask (&task, 1, true, true, 0.);
	ASSERT_NE (added, nullptr);
	// Wakes the task on this thread, so canClose runs while the tick is still going on.
	rig.transport->onClockTick ();
	// The task lives on this test's stack, so it is taken out of the transport before anything
	// else can wake it.
	rig.transport->removeTask (added);
	EXPECT_EQ (task.answer, 0) << "closed while the transport's stop was still queued";
	ASSERT_EQ (scope.project.dialogs.asked.size (), 1u);
	EXPECT_EQ (scope.project.dialogs.asked[0],
	           u"The transport did not stop in time, so the project stays open. Close it again in a moment.");
	// Outside the tick (under the task lock, so this thread carries the
	// queue out as the timer thread would): closed.
	rig.transport->lockTasks ();
	EXPECT_TRUE (arrange->canClose ());
	rig.transport->unlockTasks ();
	// Still the one dialog from the refused attempt: the close that went through asked nothing.
	EXPECT_EQ (scope.project.dialogs.asked.size (), 1u);
}

// The queued numbers stand for the button chosen in the save question: 3 cancels, 2 closes without
// saving, and 0 is a dialog closed in another way, which has to count as cancelling. A refused
// close leaves the changes unsaved, so the next attempt asks again.
TEST (ProjectWindowClosing, AskingOnlyWithUnsavedChangesAndCancelKeepsTheWindow)
{
	WindowScope scope;
	ASSERT_NE (scope.openWindow (), nullptr);
	PArrangeController* arrange = scope.controller ();
	scope.document->clearModified ();
	EXPECT_TRUE (arrange->canClose ());
	EXPECT_TRUE (scope.project.dialogs.asked.empty ());

	scope.document->setModified ();
	scope.project.dialogs.answers = {3};
	EXPECT_FALSE (arrange->canClose ());
	// Checked with ASSERT because the next line reads the first entry.
	ASSERT_EQ (scope.project.dialogs.asked.size (), 1u);
	EXPECT_EQ (scope.project.dialogs.asked[0], u"Do you want to save this project?");
	scope.project.dialogs.answers = {0}; // closed otherwise
	EXPECT_FALSE (arrange->canClose ());
	scope.project.dialogs.answers = {2}; // don't save
	EXPECT_TRUE (arrange->canClose ());
	// The system ends the program and the changes could not be saved into
	// the file: nobody is there to answer, the window closes unasked.
	scope.project.dialogs.asked.clear ();
	// The flag sits in a context reached through a static function and is cleared right after the
	// close. Left on, it would let later closes in the same program skip the question.
	PSaveContext::current ().closeWithoutAsking = true;
	EXPECT_TRUE (arrange->canClose ());
	PSaveContext::current ().closeWithoutAsking = false;
	EXPECT_TRUE (scope.project.dialogs.asked.empty ());

	String title;
	EXPECT_TRUE (arrange->getTitle (title));
	EXPECT_NE (title.text8 (), std::string ());
	// Only the fixed middle of the title is compared; what stands before and after it is left
	// open.
	EXPECT_NE (std::string (title.text8 ()).find (" Project by Engineer - "), std::string::npos);
}

namespace {

// Opened in binary so that the carriage returns and the leading byte order mark can be compared
// byte for byte. A file that cannot be opened reads as an empty string.
std::string commandsReadFile (const std::filesystem::path& path)
{
	std::ifstream in (path, std::ios::binary);
	return std::string (std::istreambuf_iterator<char> (in), {});
}

} // namespace

// The exports build on each other: blank notes, notes on the root, notes on a track too, a
// cancelled dialog, and an opener that fails. The notes set for one step are still there in the
// next.
TEST (ProjectWindowNotepad, ExportWritesTheHeaderAndEachObjectsNotes)
{
	WindowScope scope;
	ASSERT_NE (scope.openWindow (), nullptr);
	const std::filesystem::path target = scope.project.headless.root () / "notes.txt";
	// The dialogs answer from the headless queue.
	auto dialogCount = [] { return (int32)HeadlessServices::getFileDialogs ().size (); };
	const std::u16string proposedName =
	    String (String (scope.root ()->getNodeName ()).append (u" notes")).text16 ();
	std::vector<std::string> opened;
	auto previousOpener = PArrangeController::notepadOpener ();
	// Records the path instead of starting a program, so the test can count how often a written
	// file is opened.
	PArrangeController::notepadOpener () = [&] (const FNPath& path) { opened.push_back (path.fullPath ().text8 ()); };

	// Nothing to export: told, and no file asked for.
	getNotepadBuffer (scope.root (), true)->setText (u"  \r ");
	// The root does have a notepad buffer, but spaces and carriage returns alone count as no
	// notes. The command gives up before it asks for a file.
	EXPECT_EQ (scope.command ("File", "Export Notepad Data", false), -1);
	EXPECT_EQ (dialogCount (), 0);
	ASSERT_EQ (scope.project.dialogs.asked.size (), 1u);
	EXPECT_EQ (scope.project.dialogs.asked[0], u"This project does not contain any notepad data.");

	// Notes on the root only: the header, a carriage return, the notes, two more.
	getNotepadBuffer (scope.root (), true)->setText (u"Take 3 was best\r");
	const std::u16string targetText = String (target.string ().c_str ()).text16 ();
	// Queued before the command, since the dialog runs inside it. Each export that should write
	// needs its own answer; without one the dialog counts as cancelled.
	HeadlessServices::queueFileDialogAnswer ({targetText});
	EXPECT_EQ (scope.command ("File", "Export Notepad Data", false), 0);
	ASSERT_EQ (dialogCount (), 1);
	EXPECT_EQ (HeadlessServices::getFileDialogs ()[0].initialName, proposedName);
	const std::string rule = std::string (60, '-') + "\r";
	const std::string name = String (scope.root ()->getNodeName ()).text8 ();
	// The file starts with the UTF-8 byte order mark, then the project's name between two rules of
	// 60 dashes, each line ended by a carriage return alone.
	const std::string header = "\xEF\xBB\xBF" + rule + "Notes - " + name + "\r" + rule;
	EXPECT_EQ (commandsReadFile (target), header + "\rTake 3 was best\r\r\r");
	ASSERT_EQ (opened.size (), 1u);

	// A track's notes follow with its name and a rule; 8-bit notes as bytes.
	MEvent* track = scope.root ()->getTrackList ()->childAt (1);
	// This is the second track, whose name "In 2" heads its notes in the file. The length is given
	// explicitly: six bytes with the carriage return.
	getNotepadBuffer (track, true)->setBytes ("mic 2\r", 6);
	HeadlessServices::queueFileDialogAnswer ({targetText});
	EXPECT_EQ (scope.command ("File", "Export Notepad Data", false), 0);
	// The header stands once at the start although the same file was written before: an export
	// replaces the content and does not append.
	EXPECT_EQ (commandsReadFile (target),
	           header + "\rTake 3 was best\r\r\r" + "\r\rIn 2:\r" + rule + "mic 2\r\r\r");

	// Cancelling the dialog writes nothing.
	EXPECT_EQ (scope.command ("File", "Export Notepad Data", false), 0);
	// The real opener has to be back for the next step, which is about what it does when no
	// program can be started.
	PArrangeController::notepadOpener () = previousOpener;

	// The program's own opener where nothing can open the file (no opener
	// installed): told where the notes went.
	SysProcess::setProgram (SysProcess::kOpener, (scope.project.headless.root () / "missing").c_str ());
	{
		vdtest::TellingHost host;
		HeadlessServices::queueFileDialogAnswer ({targetText});
		// The export still answers 0: the notes are written, and failing to open them afterwards
		// is only told.
		EXPECT_EQ (scope.command ("File", "Export Notepad Data", false), 0);
		// The command may return before the notice has come, so the test waits for it before
		// reading the texts.
		EXPECT_TRUE (host.waitForTransient ());
		EXPECT_EQ (host.transients (), (std::vector<std::string>{"Notes written to " + target.string () +
		                                                        " (no application could open them)"}));
	}
	SysProcess::setProgram (SysProcess::kOpener, nullptr);
}

TEST (ProjectWindowCommands, TheContextMenuOffersToHideOrShowTheInfoLine)
{
	WindowScope scope;
	ASSERT_NE (scope.openWindow (), nullptr);
	UValue* info = scope.editController ()->getShowInfo ();
	// Set explicitly, so that the first menu offers to hide the line whatever the setting was
	// before.
	info->setValue (1);
	auto menu = adoptPtr (new UMenu (u"Context"));
	menu->appendItem (u"Cut", 1, nullptr);
	auto message = adoptPtr (new FMessage ("ContextMenu"));
	message->setObject ("Menu", menu.get (), false);
	scope.send (*message);
	// One item was there already, so a separator sets the info item apart: 1 + 1 + 1 = 3. The menu
	// that starts empty further down gets the info item alone.
	ASSERT_EQ (menu->countItems (), 3); // a separator, then the info item
	EXPECT_EQ (String (menu->getItem (2)->getTitle ()), String (u"Hide Info"));
	EXPECT_EQ (menu->getItem (2)->getTag (), 1000);
	// The menu asks its items before it shows: the info item can be chosen.
	EXPECT_TRUE (menu->getItem (2)->updateEnabled ());

	// Choosing it hides the line; the next menu offers to show it.
	auto select = adoptPtr (new FMessage ("MenuSelect"));
	// The choice comes back as a number only, so this tag has to match the one the item was given.
	select->setInt ("Tag", 1000);
	EXPECT_EQ (scope.send (*select), 1);
	EXPECT_EQ (info->getValue (), 0);
	auto empty = adoptPtr (new UMenu (u"Context"));
	auto again = adoptPtr (new FMessage ("ContextMenu"));
	again->setObject ("Menu", empty.get (), false);
	scope.send (*again);
	ASSERT_EQ (empty->countItems (), 1);
	EXPECT_EQ (String (empty->getItem (0)->getTitle ()), String (u"Show Info"));
	EXPECT_TRUE (empty->getItem (0)->updateEnabled ());
}

// Both folders are set up alike except for one file, which makes that file the only reason for
// their different ends. Empty subfolders and the lock file do not count as content.
TEST (ProjectWindowClosing, AProjectFolderTheDocumentMadeGoesOnlyWhenNothingWasPutIntoIt)
{
	WindowScope scope;
	std::vector<std::string> held;
	const auto made = scope.project.headless.root () / "Made";
	const auto kept = scope.project.headless.root () / "Kept";
	for (const auto& folder : {made, kept})
	{
		auto document = projecttest::makeProject (1, folder.string ());
		// The flag tells that the document made the folder itself, which is what allows it to be
		// removed on closing.
		EXPECT_TRUE (document->getDocumentFlags () & PArrangement::kFolderCreated);
		// The open project holds the folder's lock: it puts nothing into it.
		ProjectFolderLock::Answer lock = ProjectFolderLock::takeFolder (folder.string ());
		ASSERT_EQ (lock.state, ProjectFolderLock::State::kTaken);
		// The keys are kept past the loop, so the locks are still held when the closing is
		// checked.
		held.push_back (lock.key);
		std::filesystem::create_directories (folder / "Audio" / "Fades");
		if (folder == kept)
			std::ofstream (folder / "Audio" / "take.wav") << "RIFF";
		auto context = adoptPtr (new MEditContext (document->getRoot ()));
		auto edit = adoptPtr (new MTimeEditController (document->getRoot ()));
		auto arrange = adoptPtr (new PArrangeController (context.get ()));
		// No window is opened here. The arrange controller is added to the edit controller, and
		// the closing message is sent to the edit controller alone.
		edit->addUnitController (arrange.get ());
		auto close = adoptPtr (new FMessage ("Before Close"));
		edit->handleMessage (close.get ());
		EXPECT_TRUE (document->getRoot ()->isClosing ());
	}
	EXPECT_FALSE (std::filesystem::exists (made));
	EXPECT_TRUE (std::filesystem::exists (kept / "Audio" / "take.wav"));
	// Clearing goes folder by folder: the empty "Fades" is removed, while "Audio" stays because of
	// the take in it.
	EXPECT_FALSE (std::filesystem::exists (kept / "Audio" / "Fades"));
	EXPECT_TRUE (std::filesystem::exists (kept / ProjectFolderLock::kFileName)) << "held until the project has closed";
	for (const std::string& key : held)
		ProjectFolderLock::release (key);
	// Releasing the key is what deletes the lock file; the closing left it in place. The key of
	// the removed folder is released in the same loop, although its file went with the folder.
	EXPECT_FALSE (std::filesystem::exists (kept / ProjectFolderLock::kFileName));

	// A folder that was there before is never touched.
	auto existing = projecttest::makeProject (1, kept.string ());
	// The folder survived the first part, so this project finds it and does not carry the flag
	// that would let it be removed.
	EXPECT_FALSE (existing->getDocumentFlags () & PArrangement::kFolderCreated);
}

// The selection edits reach the project window's event area: the selected
// events on its tracks mute, unmute or toggle as one undo step, and
// inverting changes only their selected flags.
TEST (ProjectWindowCommands, SelectedEventsMuteAsOneStepAndInvert)
{
	WindowScope scope (1);
	MRoot* root = scope.root ();
	MEvent* track = root->getTrackList ()->childAt (0);
	ASSERT_NE (track, nullptr);
	// Two events that do not overlap, 1 to 2 and 3 to 4. Only the first gets selected, so the
	// second shows whether an edit reaches too far.
	auto* first = new MAudioEvent;
	first->setStart (1.);
	first->setLength (1.);
	auto* second = new MAudioEvent;
	second->setStart (3.);
	second->setLength (1.);
	ASSERT_TRUE (track->getChildNode ()->insertChild (first));
	ASSERT_TRUE (track->getChildNode ()->insertChild (second));
	ASSERT_NE (scope.openWindow (), nullptr);
	scope.controller ()->getTrackLists ()->updateAll ();
	first->setSelected (true);

	EXPECT_EQ (scope.command ("Edit", "Mute Events", true), 1);
	EXPECT_FALSE (first->isMuted ()) << "asking changes nothing";
	EXPECT_EQ (scope.command ("Edit", "Mute Events", false), 1);
	EXPECT_TRUE (first->isMuted ());
	EXPECT_FALSE (second->isMuted ());
	// The newest undo step has to be the muting itself, under the command's own title.
	GAction* step = root->getActionProcessor ()->getUndoAction ();
	ASSERT_NE (step, nullptr);
	EXPECT_EQ (String (step->getTitle ().text16 ()), String (u"Mute Events"));
	// Answers 0 and not -1: there is still a selection, but its only event is muted already.
	EXPECT_EQ (scope.command ("Edit", "Mute Events", true), 0) << "nothing left to mute";
	ASSERT_TRUE (root->getActionProcessor ()->undo ());
	EXPECT_FALSE (first->isMuted ());

	// Runs after the undo, with the first event selected again and the second not, so inverting
	// has to swap the two.
	EXPECT_EQ (scope.command ("Edit", "Invert Selection", false), 1);
	EXPECT_FALSE (first->isSelected ());
	EXPECT_TRUE (second->isSelected ());
	EXPECT_FALSE (track->isSelected ()) << "the tracks' own selection stays";
}

// "Zoom to Selection" shows the selected events with a margin as one zoom
// undo step and is disabled (-1) without a selection; "Zoom Cycle Marker"
// without a marker of that number changes nothing and still answers 1.
TEST (ProjectWindowCommands, ZoomToSelectionShowsTheSelectedEvents)
{
	WindowScope scope (1);
	MRoot* root = scope.root ();
	// Long enough that a margin after the event, which ends at 120 s, still lies within the
	// project.
	root->setLength (600.);
	MEvent* track = root->getTrackList ()->childAt (0);
	ASSERT_NE (track, nullptr);
	auto* event = new MAudioEvent;
	event->setStart (100.);
	ASSERT_TRUE (track->getChildNode ()->insertChild (event));
	{
		// 20 s, in the event's own unit.
		MContext top (root->getRootEvent ());
		// The track's context is chained to the root's, so that the length given in global time
		// can be turned into the track's own unit.
		MContext inside (&top, track);
		inside.setEventLengthGlobal (event, 20.);
	}
	ASSERT_NE (scope.openWindow (), nullptr);
	scope.controller ()->getTrackLists ()->updateAll ();
	PTrackViewList* views = nullptr;
	// Takes the first view of the wanted type, so the test does not depend on the order of the
	// window's views.
	for (int32 i = 0; i < scope.controller ()->countViews () && !views; i++)
		views = FCast<PTrackViewList> (scope.controller ()->getView (i));
	ASSERT_NE (views, nullptr);
	MTimeEditController* edit = scope.editController ();
	ASSERT_NE (edit, nullptr);

	EXPECT_EQ (scope.command ("Zoom", "Zoom to Selection", true), -1) << "nothing selected";
	TTime left, right;
	ASSERT_TRUE (edit->getVisibleRange (left, right));
	// Carried out and not just asked, so the equal left edge below shows that a missing marker
	// leaves the view where it was.
	EXPECT_EQ (scope.command ("Zoom", "Zoom Cycle Marker 0", false), 1);
	TTime sameLeft, sameRight;
	ASSERT_TRUE (edit->getVisibleRange (sameLeft, sameRight));
	EXPECT_DOUBLE_EQ (sameLeft.seconds (), left.seconds ());

	// Added through the views' selection and not by setting the event's flag.
	views->getSelection ()->add (event);
	EXPECT_EQ (scope.command ("Zoom", "Zoom to Selection", true), 1);
	EXPECT_EQ (scope.command ("Zoom", "Zoom to Selection", false), 1);
	ASSERT_TRUE (edit->getVisibleRange (left, right));
	// The event runs from 100 to 120 s. The four bounds accept a margin of more than 0 and less
	// than 10 s on each side, so its exact size may change without breaking the test.
	EXPECT_LT (left.seconds (), 100.) << "a margin before the event";
	EXPECT_GT (left.seconds (), 90.);
	EXPECT_GT (right.seconds (), 120.) << "and after it";
	EXPECT_LT (right.seconds (), 130.);
}

namespace {

/** The open dialog answers the queued files once (then cancels). */
struct ImportAnswers
{
	// Static because the runner is installed as a plain function, which has no object to read the
	// files from.
	static inline std::vector<std::string> files;
	// Set before the constructor's body runs, so it holds the runner that was in place before this
	// one, and the destructor can put it back.
	FileDialogRunner previous = getFileDialogRunner ();
	ImportAnswers () { setFileDialogRunner (&ImportAnswers::run); }
	~ImportAnswers () { setFileDialogRunner (previous); }
	static int32 run (const FileDialogRequest&, CmContainer& chosen, int32&)
	{
		for (const std::string& file : files)
		{
			auto* path = new FNPath (FPath::kFile);
			path->setNativePath (file.c_str ());
			chosen.add (path);
		}
		const int32 count = int32 (files.size ());
		// Emptied after one use, so a dialog opened again returns 0, which counts as cancelled.
		files.clear ();
		return count;
	}
};

} // namespace

// "Import Audio File": the pool's import dialog brings the chosen files in
// and the clips go onto the selected track as one step; a cancelled dialog
// changes nothing.
TEST (ProjectWindowCommands, ImportAudioFilePutsTheChosenFilesOnTheSelectedTrack)
{
	// Declared before the window scope and so destroyed after it: the project is gone before the
	// folder with its file is deleted and the wave handling ends.
	cliptest::WaveHandlerScope waves;
	vdtest::TempFolder folder;
	const std::filesystem::path take = folder.path () / "Overdub.wav";
	// 22050 frames at 44100 Hz are half a second of mono sound. The same frame count is expected
	// of the imported clip.
	ASSERT_TRUE (pooltest::writeWave (take, 22050, 1, 44100.f));
	WindowScope scope (2);
	MRoot* root = scope.root ();
	MEvent* second = root->getTrackList ()->childAt (1);
	ASSERT_NE (second, nullptr);
	ASSERT_NE (scope.openWindow (), nullptr);
	// The second track is selected, not the first, so a command that simply took the first track
	// would be noticed.
	second->setSelected (true);
	scope.controller ()->getTrackLists ()->updateAll ();
	ImportAnswers answers;

	EXPECT_EQ (scope.command ("File", "Import Audio File", true), 1);
	GAction* before = root->getActionProcessor ()->getUndoAction ();
	EXPECT_EQ (scope.command ("File", "Import Audio File", false), 1) << "cancelled";
	// A cancelled import must not leave even an empty undo step, so the newest step has to be the
	// very same object as before, or still none.
	EXPECT_EQ (root->getActionProcessor ()->getUndoAction (), before);
	EXPECT_EQ (second->getChildNode ()->countChildren (), 0);

	ImportAnswers::files = {take.string ()};
	EXPECT_EQ (scope.command ("File", "Import Audio File", false), 1);
	ASSERT_EQ (second->getChildNode ()->countChildren (), 1) << "on the selected track";
	EXPECT_EQ (root->getTrackList ()->childAt (0)->getChildNode ()->countChildren (), 0);
	auto* event = FCast<MAudioEvent> (second->getChildNode ()->childAt (0));
	ASSERT_NE (event, nullptr);
	ASSERT_NE (event->getClip (), nullptr);
	EXPECT_EQ (FCast<PAudioClip> (event->getClip ())->getFrameCount (), 22050);
	GAction* step = root->getActionProcessor ()->getUndoAction ();
	ASSERT_NE (step, nullptr);
	EXPECT_EQ (String (step->getTitle ().text16 ()), String (u"Insert"));
	ASSERT_TRUE (root->getActionProcessor ()->undo ());
	// One undo takes the event off the track again. What becomes of the clip in the pool is not
	// checked here.
	EXPECT_EQ (second->getChildNode ()->countChildren (), 0);
}
