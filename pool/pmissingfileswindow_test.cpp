// The missing-files window run as the pool runs it (checkFiles with the
// program's runner), its dialogs answered by a script: the rows it lists,
// Locate, Folder and Search with their cancels, the folder remembered, and
// the window closing itself once no row is left.
#include "pool/pmissingfilespanel.h"
#include "pool/pmissingfileswindow.h"
#include "pool/ppool.h"
#include "pool/pooltestsupport.h"

#include "audio/clips/cliptestsupport.h"
#include "storage/filedialog.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ufileselector.h"
#include "ui/controls/ufinder.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "values/uvalue.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cliptest::nativePath;

/** Answers the file dialogs with the queued paths (cancel when none is
 * left) and keeps the titles and start folders they were asked with. */
struct MissingDialogs
{
	static inline std::vector<std::string> answers;
	static inline std::vector<std::string> titles;
	static inline std::vector<std::string> starts;
	FileDialogRunner previous = getFileDialogRunner ();

	MissingDialogs ()
	{
		answers.clear ();
		titles.clear ();
		starts.clear ();
		setFileDialogRunner (&MissingDialogs::run);
	}
	~MissingDialogs () { setFileDialogRunner (previous); }
	static int32 run (const FileDialogRequest& request, CmContainer& chosen, int32&)
	{
		titles.push_back (vdtest::utf8 (request.title));
		String start;
		if (request.startFolder)
			request.startFolder->getFullPath (start);
		starts.push_back (vdtest::utf8 (start.text16 ()));
		if (answers.empty ())
			return 0;
		const bool folder = request.mode == FileDialogRequest::kChooseFolder;
		chosen.add (nativePath (answers.front (), folder ? FPath::kFolder : FPath::kFile).detach ());
		answers.erase (answers.begin ());
		return 1;
	}
};

struct MissingFilesWindowTest : ::testing::Test
{
	uitest::HeadlessScope headless;
	UController controller {1};
	vdtest::TempFolder folder;
	fs::path project = folder.path () / "Project";
	IPtr<PPool> pool;
	PPool::MissingFilesRunner previousRunner = PPool::setMissingFilesRunner (&PMissingFilesWindow::run);
	MissingDialogs dialogs;

	MissingFilesWindowTest ()
	{
		fs::create_directories (project / "Audio");
		pool = adoptPtr (new PPool (nativePath (project.string (), FPath::kFolder).get ()));
	}
	~MissingFilesWindowTest () override { PPool::setMissingFilesRunner (previousRunner); }

	void file (const fs::path& path)
	{
		fs::create_directories (path.parent_path ());
		std::ofstream (path) << "data";
	}
	PMediaDescriptor* add (const fs::path& path)
	{
		auto medium = adoptPtr (new PMediaDescriptor (nativePath (path.string ()).get ()));
		pool->addMedium (medium.get (), pool->getAudioFolderEntry ());
		return medium.get ();
	}
	static std::string pathOf (PMediaDescriptor* medium)
	{
		String text;
		medium->getContentPath (0)->getFullPath (text);
		return vdtest::utf8 (text.text16 ());
	}
	static void press (PMissingFilesWindow& window, int32 tag)
	{
		UControl* button = window.getButton (tag);
		ASSERT_TRUE (button) << tag;
		button->getValue ()->setValueAndNotify (1);
		if (UValue* value = button->getValue ())
			value->setValue (0);
	}
	/** checkFiles with the window; each tick of the loop runs the next step
	 * on the open window until the steps are used up (a step that answers
	 * false runs again). Whether the window was open at the end. */
	bool checkWith (std::vector<std::function<bool (PMissingFilesWindow&)>> steps, bool& result)
	{
		size_t next = 0;
		bool openAtEnd = false;
		bool busy = false; // a step's own dialogs run the loop again

		HeadlessEventHandler& platform = headless.platform ();
		const int32 timer = platform.addTimer (50, [&] {
			PMissingFilesWindow* window = pooltest::shownMissingFilesWindow ();
			if (!window || next >= steps.size () || busy)
				return;
			busy = true;
			if (steps[next] (*window))
				next++;
			busy = false;
			if (next == steps.size ())
			{
				openAtEnd = window->isOpen ();
				if (openAtEnd)
					press (*window, PMissingFilesWindow::kCloseTag);
			}
		});
		result = pool->checkFiles (true, true);
		platform.removeTimer (timer);
		EXPECT_EQ (next, steps.size ()) << "every step ran on the window";
		return openAtEnd;
	}
};

} // namespace

// The window lists the paths the search paths missed, full, one a row; its
// buttons; Locate of one file of a moved folder takes the others that are
// at the mapped place along, a cancelled dialog changes nothing, and the
// folder is remembered for the next dialog.
TEST_F (MissingFilesWindowTest, LocateResolvesTheMovedFolderAndTheWindowStaysForTheRest)
{
	const fs::path old = folder.path () / "Old";
	PMediaDescriptor* a = add (old / "a.wav");
	PMediaDescriptor* b = add (old / "b.wav");
	PMediaDescriptor* lost = add (old / "lost.wav");
	file (folder.path () / "Moved" / "a.wav");
	file (folder.path () / "Moved" / "b.wav");
	bool result = true;
	const bool open = checkWith ({[&] (PMissingFilesWindow& window) {
		                              EXPECT_EQ (pooltest::missingRows (window), (std::vector<std::string> {(old / "a.wav").string (),
		                                                                                   (old / "b.wav").string (),
		                                                                                   (old / "lost.wav").string ()}));
		                              for (auto [tag, title] : {std::pair {PMissingFilesWindow::kCloseTag, "Close"},
		                                                        {PMissingFilesWindow::kSearchTag, "Search"},
		                                                        {PMissingFilesWindow::kFolderTag, "Folder"},
		                                                        {PMissingFilesWindow::kLocateTag, "Locate"}})
		                              {
			                              UControl* button = window.getButton (tag);
			                              EXPECT_TRUE (button && String (button->getName ()) == String (title)) << title;
		                              }
		                              EXPECT_EQ (window.getDefaultControl (), window.getButton (PMissingFilesWindow::kCloseTag));
		                              // Cancelled: nothing changes.
		                              press (window, PMissingFilesWindow::kLocateTag);
		                              EXPECT_EQ (pooltest::missingRows (window).size (), 3u);
		                              // The second row located: the first follows by the mapping.
		                              window.getList ()->deselectAll ();
		                              window.getList ()->selectRow (1);
		                              MissingDialogs::answers = {(folder.path () / "Moved" / "b.wav").string ()};
		                              press (window, PMissingFilesWindow::kLocateTag);
		                              EXPECT_EQ (pooltest::missingRows (window), (std::vector<std::string> {(old / "lost.wav").string ()}));
		                              EXPECT_TRUE (window.isOpen ()) << "one row is left";
		                              press (window, PMissingFilesWindow::kLocateTag); // cancelled again
		                              return true;
	                              }},
	                             result);
	EXPECT_TRUE (open);
	EXPECT_FALSE (result) << "one file is still missing";
	EXPECT_EQ (MissingDialogs::titles,
	           (std::vector<std::string> {"Locate File: a.wav", "Locate File: b.wav", "Locate File: lost.wav"}));
	ASSERT_EQ (MissingDialogs::starts.size (), 3u);
	EXPECT_EQ (fs::path (MissingDialogs::starts[2]), folder.path () / "Moved") << "the folder remembered";
	EXPECT_EQ (pathOf (a), (folder.path () / "Moved" / "a.wav").string ());
	EXPECT_EQ (pathOf (b), (folder.path () / "Moved" / "b.wav").string ());
	EXPECT_FALSE (lost->checkOnline ());
}

// Folder: the files in the chosen folder by name, else in its subfolders;
// the window closes once every row is resolved, and checkFiles is true.
TEST_F (MissingFilesWindowTest, FolderFindsFilesInTheFolderAndBelowAndTheWindowClosesWhenEmpty)
{
	const fs::path old = folder.path () / "Old";
	PMediaDescriptor* top = add (old / "Alpha.wav");
	PMediaDescriptor* deep = add (old / "Beta.wav");
	file (folder.path () / "Disk" / "Alpha.wav");
	file (folder.path () / "Elsewhere" / "one" / "two" / "Beta.wav");
	bool result = false;
	const bool open = checkWith ({[&] (PMissingFilesWindow& window) {
		                              // Row 0 (Alpha) in the folder chosen, Beta below another.
		                              MissingDialogs::answers = {(folder.path () / "Disk").string ()};
		                              press (window, PMissingFilesWindow::kFolderTag);
		                              EXPECT_EQ (pooltest::missingRows (window), (std::vector<std::string> {(old / "Beta.wav").string ()}));
		                              MissingDialogs::answers = {(folder.path () / "Elsewhere").string ()};
		                              press (window, PMissingFilesWindow::kFolderTag);
		                              EXPECT_FALSE (window.isOpen ()) << "no row left: closed";
		                              return true;
	                              }},
	                             result);
	EXPECT_FALSE (open);
	EXPECT_TRUE (result);
	EXPECT_EQ (MissingDialogs::titles,
	           (std::vector<std::string> {"Select folder with file: Alpha.wav", "Select folder with file: Beta.wav"}));
	EXPECT_EQ (pathOf (top), (folder.path () / "Disk" / "Alpha.wav").string ());
	EXPECT_EQ (pathOf (deep), (folder.path () / "Elsewhere" / "one" / "two" / "Beta.wav").string ());
}

// A path wider than the list (a session many folders deep) is drawn with
// its first folders and the file's name: cut off at the list's edge, the
// name that tells which file is missing was never seen. A short path is
// drawn whole.
TEST_F (MissingFilesWindowTest, APathWiderThanTheListKeepsTheFilesName)
{
	fs::path deep = folder.path ();
	for (int i = 0; i < 30; i++)
		deep /= "Session folder " + std::to_string (i);
	add (deep / "Lead Vocal_03.wav");
	add (folder.path () / "Kick.wav");
	bool result = true;
	std::vector<std::string> drawn;
	checkWith ({[&] (PMissingFilesWindow& window) {
		           auto device = adoptPtr (new uitest::RecordingDrawDevice);
		           window.setDrawDevice (device.get ());
		           UMatrixView* list = window.getList ();
		           list->draw (URect (0, 0, list->getWidth (), list->getHeight ()));
		           window.setDrawDevice (nullptr);
		           for (const std::string& call : device->take ())
			           if (call.rfind ("drawString ", 0) == 0)
				           drawn.push_back (call.substr (11));
		           return true;
	           }},
	           result);
	ASSERT_EQ (drawn.size (), 2u);
	// The rows in the panel's order, the short path first.
	EXPECT_EQ (drawn[0].rfind ((folder.path () / "Kick.wav").string () + " ", 0), 0u) << drawn[0];
	EXPECT_NE (drawn[1].find ("/Lead Vocal_03.wav "), std::string::npos) << drawn[1];
	EXPECT_NE (drawn[1].find ("..."), std::string::npos) << drawn[1];
	EXPECT_EQ (drawn[1].find ("Session folder 20"), std::string::npos) << "its middle folders left out: " << drawn[1];
}

// Search: the file finder for the missing name; its accepted result
// resolves the row, and the window closes.
TEST_F (MissingFilesWindowTest, SearchTakesTheFindersResult)
{
	PMediaDescriptor* take = add (folder.path () / "Old" / "Solo.wav");
	const fs::path found = folder.path () / "Drive" / "Sessions" / "Solo.wav";
	file (found);
	// The finder's name filter searches the folder remembered for it.
	nativePath ((folder.path () / "Drive").string (), FPath::kFolder)->storeDefaultPath (UFileNameFilter::kBasePathKey);
	bool searched = false;
	bool result = false;
	HeadlessEventHandler& platform = headless.platform ();
	platform.setModalWatchdog (3600 * 1000); // an hour of ticks; the scope's reset restores it
	const int32 finderTimer = platform.addTimer (50, [&] {
		UDesktop* desktop = UDesktop::instance ();
		auto* dialog = desktop ? dynamic_cast<UFinderDialog*> (desktop->findWindowByTitle (u"Search for File")) : nullptr;
		if (!dialog)
			return;
		UFinderView* view = dialog->getFinderView ();
		if (!searched)
		{
			searched = true;
			view->getStartButton ()->getValue ()->setValueAndNotify (1);
			return;
		}
		if (view->isSearching () || view->isThreadRunning ())
		{
			// The finder's thread runs in real time, the headless clock jumps
			// from timer to timer: each tick gives the thread real time, so a
			// loaded machine never lets the modal watchdog end the search.
			std::this_thread::sleep_for (std::chrono::milliseconds (5));
			return;
		}
		ASSERT_GE (view->getFinder ()->countResults (), 1);
		view->getMatrix ()->selectRow (0);
		dialog->getAcceptButton ()->getValue ()->setValueAndNotify (1);
	});
	checkWith ({[&] (PMissingFilesWindow& window) {
		           press (window, PMissingFilesWindow::kSearchTag);
		           EXPECT_FALSE (window.isOpen ());
		           return true;
	           }},
	           result);
	platform.removeTimer (finderTimer);
	EXPECT_TRUE (searched);
	EXPECT_TRUE (result);
	EXPECT_EQ (pathOf (take), found.string ());
}
