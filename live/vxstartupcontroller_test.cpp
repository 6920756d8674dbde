#include "live/vxstartupcontroller.h"

#include "live/livetestsupport.h"
#include "live/ppathlistdef.h"

#include "framework/documents/grecentdocumentpaths.h"
#include "model/root/mproject.h"
#include "storage/fnpath.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/umatrixview.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string startLabel (PPathListDef* list, int32 row)
{
	String label;
	list->getLabel (row, label);
	return label.text8 ();
}

std::string startFolder (PPathListDef* list, int32 row)
{
	String folder;
	list->getFolderText (row, folder);
	return folder.text8 ();
}

IPtr<FNPath> startFile (const std::string& path)
{
	std::filesystem::create_directories (std::filesystem::path (path).parent_path ());
	std::ofstream (path) << "x";
	auto file = adoptPtr (new FNPath (FPath::kFile));
	file->setNativePath (path.c_str ());
	return file;
}

} // namespace

TEST (LiveStartView, PathListWidthFitsTheSkinsRectangleUpTo600)
{
	struct Case
	{
		int32 width, needed, expected;
	};
	for (const Case& c : {Case {300, 450, 450}, Case {300, 700, 600}, Case {650, 700, 600}, Case {500, 450, 500}})
		EXPECT_EQ (PPathListDef::fitWidth (c.width, c.needed), c.expected) << c.width << " " << c.needed;
}

// One run of the application (a suite of its own).
TEST (LiveStartView, ListsRecentProjectsAndStartsTheirActions)
{
	livetest::MainRun run;
	const std::string gig = run.projectFolder ("Gig");
	run.chooser.answers = {gig};
	const std::string first = (run.folder.path () / "A" / "Show.vxpr").string ();
	const std::string second = (run.folder.path () / "B" / "Show.vxpr").string ();
	run.script.add ([&] {
		VXStartupController* startup = run.startup ();
		if (!startup)
			return false;
		// The skin's list view: "New Project..." alone, no separator.
		PPathListDef* list = startup->getPathList ();
		EXPECT_TRUE (list && list->getView ());
		if (!list)
			return true;
		EXPECT_EQ (list->countEntries (), 1);
		EXPECT_EQ (list->getSpecialCount (), 1);
		EXPECT_EQ (startLabel (list, 0), "New Project...");
		EXPECT_EQ (list->getView ()->getRowCount (), 1);
		EXPECT_EQ (list->getView ()->getRowHeight (), list->getFont ().getSize () + 8);
		// Alone in the list it is selected: Return at once starts a new
		// project.
		EXPECT_TRUE (list->getView ()->isSelected (0));
		// Two recent projects of one name in two folders.
		run.application->addRecentDocument (startFile (first).get ());
		run.application->addRecentDocument (startFile (second).get ());
		return true;
	});
	run.script.add ([&] {
		// The idle step followed the recent list: newest first, folders shown.
		PPathListDef* list = run.startup ()->getPathList ();
		EXPECT_EQ (list->countEntries (), 4);
		EXPECT_EQ (list->getSpecialCount (), 2);
		EXPECT_TRUE (list->showsFolders ());
		EXPECT_EQ (list->getView ()->getRowCount (), 4);
		EXPECT_EQ (startLabel (list, 1), "~-~");
		EXPECT_EQ (startLabel (list, 2), "Show") << "a project file's label has no extension";
		EXPECT_EQ (startFolder (list, 2), (run.folder.path () / "B").string ()) << "no trailing slash";
		EXPECT_EQ (startFolder (list, 3), (run.folder.path () / "A").string ());
		EXPECT_EQ (startFolder (list, 0), "");
		// The separator does nothing.
		list->getView ()->select (1);
		run.startup ()->performSelectedPathAction ();
		EXPECT_EQ (MProject::instance ()->countRoots (), 0);
		// The arrows step over the separator, both ways; past the last row
		// they are the view's own.
		list->getView ()->deselectAll ();
		list->getView ()->select (0);
		EXPECT_TRUE (list->handleKey (UKeyCode (0, kVKeyDown, 0)));
		EXPECT_TRUE (list->getView ()->isSelected (2) && !list->getView ()->isSelected (1));
		EXPECT_FALSE (list->handleKey (UKeyCode (0, kVKeyDown, 0))) << "row 2 to row 3: the view moves";
		EXPECT_TRUE (list->handleKey (UKeyCode (0, kVKeyUp, 0)));
		EXPECT_TRUE (list->getView ()->isSelected (0) && !list->getView ()->isSelected (2));
		EXPECT_FALSE (list->handleKey (UKeyCode (0, kVKeyDown, kShiftModifier)));
		// Return on "New Project..." posts the action: a new project.
		list->getView ()->deselectAll ();
		list->getView ()->select (0);
		EXPECT_TRUE (list->handleKey (UKeyCode (0, kVKeyReturn, 0)));
		EXPECT_FALSE (list->handleKey (UKeyCode (0, kVKeyReturn, kShiftModifier)));
		return true;
	});
	run.script.add ([&] {
		EXPECT_EQ (MProject::instance ()->countRoots (), 1);
		EXPECT_EQ (run.main ()->getValues ().getIntValue (VXMainController::kHasActiveProject), 1);
		return true;
	});
	EXPECT_TRUE (run.run ());
	EXPECT_TRUE (run.dialogs.asked.empty ());
}

TEST (LiveStartView, FollowsTheRecentListsOrderAndKeepsTheChosenProject)
{
	livetest::MainRun run;
	const std::string first = (run.folder.path () / "A" / "Opening.vxpr").string ();
	const std::string second = (run.folder.path () / "B" / "Closing.vxpr").string ();
	run.script.add ([&] {
		if (!run.startup () || !run.startup ()->getPathList ())
			return false;
		run.application->addRecentDocument (startFile (first).get ());
		run.application->addRecentDocument (startFile (second).get ());
		return true;
	});
	run.script.add ([&] {
		PPathListDef* list = run.startup ()->getPathList ();
		EXPECT_EQ (startLabel (list, 2), "Closing");
		EXPECT_EQ (startLabel (list, 3), "Opening");
		list->getView ()->deselectAll ();
		list->getView ()->select (3);
		// Opened again, the older project heads the recent list: the count
		// stays, the order changes.
		run.application->addRecentDocument (startFile (first).get ());
		return true;
	});
	run.script.add ([&] {
		PPathListDef* list = run.startup ()->getPathList ();
		EXPECT_EQ (list->countEntries (), 4);
		EXPECT_EQ (startLabel (list, 2), "Opening") << "newest first, as the recent list";
		EXPECT_EQ (startLabel (list, 3), "Closing");
		// The selection stays on the project chosen, not on its old row.
		EXPECT_EQ (list->getView ()->getFirstSelectedRow (), 2);
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LiveStartViewOpen, OpensTheSelectedRecentProject)
{
	livetest::MainRun run;
	const std::string gig = run.projectFolder ("Gig");
	run.chooser.answers = {gig};
	std::string saved;
	run.script.add ([&] {
		if (!run.startup ())
			return false;
		// A project made and saved, then closed: it heads the recent list.
		run.startup ()->getValues ().findValue ("newProject")->setValueAndNotify (1);
		auto* document = run.application->getActiveDocument ();
		EXPECT_TRUE (document);
		if (!document)
			return true;
		document->setModified ();
		EXPECT_TRUE (run.application->saveDocument (document, nullptr));
		saved = String (document->getPath ()->fullPath ()).text8 ();
		run.application->addRecentDocument (document->getPath ());
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	run.script.add ([&] {
		PPathListDef* list = run.startup ()->getPathList ();
		EXPECT_EQ (list->countEntries (), 3);
		// "Open Selected" opens the project the list selects.
		list->getView ()->select (2);
		run.startup ()->getValues ().findValue ("loadSelected")->setValueAndNotify (1);
		auto* document = run.application->getActiveDocument ();
		EXPECT_TRUE (document && document->getPath () && String (document->getPath ()->fullPath ()).text8 () == saved);
		EXPECT_EQ (run.main ()->getValues ().getIntValue (VXMainController::kHasActiveProject), 1);
		return true;
	});
	EXPECT_TRUE (run.run ());
	EXPECT_EQ (saved, gig + "/Gig.vxpr");
}
