/*
 * Runs the template functions against real files in the headless controller's folders: listing and
 * sorting, the default template, new projects, saving, and the drawing of a row. The fixture
 * writes small projects as template files and supplies Services functions that answer for the
 * panel and the folder choice and call the project reader and writer directly. The replace
 * question is answered from the scripted dialogs in ProjectScope. The first test needs the folders
 * to hold no templates when it starts.
 */
#include "app/project/projecttemplates.h"
#include "app/project/projecttestsupport.h"
#include "app/application/schemetestsupport.h"

#include "framework/documents/gapplication.h"
#include "storage/sysfolders.h"
#include "ui/app/ucontroller.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using projecttest::makeProject;
using projecttest::ProjectScope;
using projecttest::testVersion;

// A null path gives an empty string, so a missing path shows up as a failed comparison instead of
// a crash.
std::string templatesText (const FNPath* path)
{
	if (!path)
		return {};
	String text;
	path->getFullPath (text);
	text.toMultiByte ();
	return text.text8 ();
}

fs::path templatesFolderOf (const FNPath& folder)
{
	return templatesText (&folder);
}

// PTemplateList collects templates only while the current application is a GApplication; having
// one of these alive turns that on.
struct TemplatesApplication : GApplication
{
	TemplatesApplication () : GApplication (1, "Templates") {}
	GDocument* getActiveDocument () override { return nullptr; }
};

// Lets the reader accept whatever version record a file carries, so the tests do not depend on the
// one testVersion makes.
bool templatesAcceptAny (PAppVersion*)
{
	return true;
}

// The program, settings and support folders of the headless controller,
// and a project saved as a template file wherever a test puts one.
struct ProjectTemplatesTest : ::testing::Test
{
	// The order of the members matters: the scope sets up the headless interface, and the
	// application and the controller's folders below are reached through it.
	ProjectScope scope;
	TemplatesApplication* application = new TemplatesApplication;
	IPtr<PAppVersion> version = testVersion ();
	fs::path program = templatesFolderOf (UController::instance ()->getApplicationPath ());
	fs::path settings = templatesFolderOf (UController::instance ()->getSettingsFolder ());
	fs::path support = templatesFolderOf (UController::instance ()->getSupportFolder ());
	vdtest::TempFolder folder;

	// The destructor body runs before the members are destroyed, so the application goes while the
	// headless interface still exists.
	~ProjectTemplatesTest () override { application->release (); }

	bool write (PArrangement& document, FNPath& path)
	{
		ProjectWriteOptions options;
		options.version = version.get ();
		return writeProjectFile (document, path, options);
	}
	// The number of tracks serves as a fingerprint: counting them in a project made later shows
	// which template it came from.
	void makeTemplate (const fs::path& where, int32 tracks)
	{
		fs::create_directories (where.parent_path ());
		IPtr<PArrangement> document = makeProject (tracks, folder.path ().string ());
		// A failed ASSERT leaves just this helper, not the test that called it; the test is still
		// marked as failed.
		ASSERT_TRUE (write (*document, *cliptest::nativePath (where.string ())));
	}
	// A negative row cancels the panel, and a null chosen cancels the folder choice. The lambda
	// keeps the pointer, so the path must outlive the returned services. newProject stays empty,
	// which makes the "Empty" row run the default.
	ProjectTemplates::Services services (int32 row, const fs::path* chosen)
	{
		ProjectTemplates::Services s;
		s.runPanel = [row] (POpenTemplatePanel& panel) {
			if (row < 0)
			{
				panel.press (-1);
				return false;
			}
			panel.getList ()->selectRow (row);
			// The panel is never opened here, so this just clears its cancelled mark. Without it
			// newProjectFromTemplate would return null in spite of the true below.
			panel.press (1);
			return true;
		};
		// The start folder is ignored. detach gives up the reference, because
		// newProjectFromTemplate adopts the result.
		s.chooseFolder = [chosen] (FNPath*) -> FNPath* {
			return chosen ? cliptest::nativePath (chosen->string (), FPath::kFolder).detach () : nullptr;
		};
		// Calls the reader directly, since the default one returns null without a running
		// PSequencerApplication.
		s.readTemplate = [] (FNPath* path, FNPath* into) -> PArrangement* {
			ProjectReadOptions options;
			options.canLoadVersion = templatesAcceptAny;
			return readProjectFile (*path, options, into).detach ();
		};
		s.save = [this] (PArrangement& document, FNPath& path) { return write (document, path); };
		return s;
	}
};

} // namespace

TEST_F (ProjectTemplatesTest, TemplatesAreListedByFolderAndNameAndTheUsersDefaultComesFirst)
{
	// No template folders: the panel lists only "Empty".
	EXPECT_TRUE (ProjectTemplates::collectTemplates ().empty ());
	EXPECT_EQ (PTemplateList ().countRows (), 1);
	EXPECT_EQ (getDefaultTemplatePath (), nullptr);

	// Settings and program folder both get a "default", which shows that equal names are not
	// merged in the list and which of the two is preferred.
	makeTemplate (settings / "Project Templates" / "default.vxpr", 1);
	makeTemplate (settings / "Project Templates" / "Band.vxpr", 2);
	makeTemplate (program / "Templates" / "default.vxpr", 3); // "templates" in another case
	makeTemplate (support / "Project Templates" / "choir.vxpr", 1);
	// Lies in a searched folder but has another type, so it must not be listed.
	std::ofstream (settings / "Project Templates" / "readme.txt") << "not a project";

	std::vector<std::string> listed;
	for (const IPtr<FNPath>& path : ProjectTemplates::collectTemplates ())
		listed.push_back (templatesText (path.get ()));
	// By folder, then by name, both without regard to case.
	std::vector<fs::path> expected = {program / "Templates" / "default.vxpr", settings / "Project Templates" / "Band.vxpr",
	                                  settings / "Project Templates" / "default.vxpr",
	                                  support / "Project Templates" / "choir.vxpr"};
	auto lower = [] (std::string text) {
		// std::tolower needs a value in the range of unsigned char; a plain char can be negative
		// for non-ASCII bytes in a path.
		std::transform (text.begin (), text.end (), text.begin (), [] (unsigned char c) { return char (std::tolower (c)); });
		return text;
	};
	// Where the three base folders lie depends on the controller, so the expected order is
	// computed from the same two keys. The added slash counts when one folder name begins with
	// another: "a-b/" sorts before "a/", though "a" sorts before "a-b".
	std::sort (expected.begin (), expected.end (), [&] (const fs::path& x, const fs::path& y) {
		return std::make_pair (lower (x.parent_path ().string () + "/"), lower (x.filename ().string ())) <
		       std::make_pair (lower (y.parent_path ().string () + "/"), lower (y.filename ().string ()));
	});
	// Stops the test on a length mismatch, because the loop below indexes both vectors with one
	// counter.
	ASSERT_EQ (listed.size (), expected.size ());
	for (size_t i = 0; i < listed.size (); i++)
		EXPECT_EQ (listed[i], expected[i].string ());

	PTemplateList list;
	// Four templates and the "Empty" row.
	ASSERT_EQ (list.countRows (), 5);
	EXPECT_EQ (list.getRowCount (), 5);
	EXPECT_EQ (list.getSelectedRow (), 0);
	EXPECT_EQ (list.getRowText (0), String (u"Empty"));
	EXPECT_EQ (list.getTemplate (0), nullptr);
	// Its rows are drawn by its own definition; one row stays selected.
	EXPECT_NE (dynamic_cast<PTemplateListDef*> (list.getDefinition ()), nullptr);
	list.selectRow (3);
	EXPECT_EQ (list.getSelectedRow (), 3);
	// Row 0 was selected at first; a count of 1 shows that choosing row 3 dropped it.
	EXPECT_EQ (list.countSelected (), 1);
	// A copy lists the same templates through a definition of its own.
	IPtr<PTemplateList> copy = adoptPtr (static_cast<PTemplateList*> (list.clone ()));
	ASSERT_EQ (copy->getRowCount (), 5);
	EXPECT_EQ (templatesText (copy->getTemplate (4)), templatesText (list.getTemplate (4)));
	ASSERT_NE (copy->getDefinition (), list.getDefinition ());
	// drawCell finds its list through getView, so a definition still tied to the source would draw
	// the source's rows in the copy.
	EXPECT_EQ (copy->getDefinition ()->getView (), copy.get ());

	// The user's default wins; without it the program's "templates" one.
	IPtr<FNPath> preferred = adoptPtr (getDefaultTemplatePath ());
	EXPECT_EQ (templatesText (preferred.get ()), (settings / "Project Templates" / "default.vxpr").string ());
	// With the file gone the next call must fall through to the program folder, which also shows
	// that the first answer was not kept.
	fs::remove (settings / "Project Templates" / "default.vxpr");
	IPtr<FNPath> fallback = adoptPtr (getDefaultTemplatePath ());
	EXPECT_EQ (templatesText (fallback.get ()), (program / "Templates" / "default.vxpr").string ());
}

TEST_F (ProjectTemplatesTest, ATemplateMakesAnUntitledProjectInTheChosenFolder)
{
	makeTemplate (settings / "Project Templates" / "Band.vxpr", 3);
	const fs::path chosen = folder.path () / "Gig";
	fs::create_directories (chosen);
	struct Case
	{
		const char* what;
		int32 row;
		const fs::path* folder;
		int32 tracks; ///< -1: no project
	};
	// Both ways to cancel, then both ways to make a project. Band is the only template and so row
	// 1; it brings its 3 tracks, while row 0 gives a project with none.
	for (const Case& c : {Case{"panel cancelled", -1, &chosen, -1}, Case{"folder choice cancelled", 1, nullptr, -1},
	                      Case{"Empty", 0, &chosen, 0}, Case{"the template", 1, &chosen, 3}})
	{
		SCOPED_TRACE (c.what);
		IPtr<PArrangement> made = IPtr<PArrangement>::adopt (ProjectTemplates::newProjectFromTemplate (services (c.row, c.folder)));
		if (c.tracks < 0)
		{
			EXPECT_FALSE (made);
			continue;
		}
		ASSERT_TRUE (made);
		// A path kept from the template would make the template file the project's own file.
		EXPECT_EQ (made->getPath (), nullptr);
		EXPECT_EQ (made->getFileVersion (), nullptr);
		// Searching backwards from position 0 can match just at the start, so this is a prefix
		// test and allows more text after "Untitled".
		EXPECT_EQ (std::u16string (made->getTitle ().text16 ()).rfind (u"Untitled", 0), 0u);
		EXPECT_EQ (templatesText (made->getRoot ()->getWorkingDirectoryPath ()), chosen.string ());
		EXPECT_EQ (int32 (projecttest::trackNames (*made->getRoot ()).size ()), c.tracks);
	}
	// The chosen folder is remembered as the next start.
	FNPath remembered (FPath::kFolder);
	ASSERT_TRUE (remembered.loadDefaultPath (ProjectTemplates::kProjectDirKey));
	EXPECT_EQ (templatesText (&remembered), chosen.string ());
}

TEST_F (ProjectTemplatesTest, AProjectSavesAsATemplateAndKeepsItsOwnPath)
{
	IPtr<PArrangement> document = makeProject (2, folder.path ().string ());
	// No file is written at this path; it is there to show that saving a template leaves it
	// unchanged.
	auto own = cliptest::nativePath ((folder.path () / "Song.vxpr").string ());
	document->setPath (own.get ());
	const fs::path target = settings / "Project Templates" / "Two_Tracks.vxpr";
	struct Case
	{
		const char* what;
		const char16* name; ///< null: the name dialog cancelled
		std::vector<int32> answers;
		int32 result;
		bool asked;
	};
	// The order matters: "new" writes the file that the two "existing" cases find. Answer 2
	// refuses the replacement and answer 1 accepts it.
	for (const Case& c : {Case{"cancelled", nullptr, {}, -1, false}, Case{"empty", u"", {}, -1, false},
	                      Case{"new", u"Two/Tracks", {}, 1, false}, Case{"existing, cancel", u"Two/Tracks", {2}, -1, true},
	                      Case{"existing, replace", u"Two/Tracks", {1}, 1, true}})
	{
		SCOPED_TRACE (c.what);
		// saveAsTemplate uses askName and save alone, so the row and the folder given here have no
		// effect.
		ProjectTemplates::Services s = services (0, nullptr);
		const char16* name = c.name;
		s.askName = [name] (String& out) {
			if (!name)
				return false;
			out.assign (name);
			return true;
		};
		// Emptied for each case, so that a question left from the case before cannot satisfy the
		// check.
		scope.dialogs.asked.clear ();
		scope.dialogs.answers = c.answers;
		// The default time is used while the file does not exist yet. It is never compared, since
		// the refused case runs after "new" has written the file.
		const auto before = fs::exists (target) ? fs::last_write_time (target) : fs::file_time_type ();
		EXPECT_EQ (ProjectTemplates::saveAsTemplate (*document, s), c.result);
		EXPECT_EQ (!scope.dialogs.asked.empty (), c.asked);
		if (c.asked)
		{
			String full (target.string ().c_str ());
			full.toWideString ();
			EXPECT_EQ (scope.dialogs.asked[0], u"Do you want to replace " + std::u16string (full.text16 ()) + u"?");
		}
		if (c.result == 1)
		{
			EXPECT_TRUE (fs::exists (target));
		}
		else if (c.asked)
		{
			EXPECT_EQ (fs::last_write_time (target), before); // nothing written
		}
		// Holds for every case: neither a cancelled, a refused nor a finished save may change the
		// path or leave the mark set.
		EXPECT_EQ (templatesText (document->getPath ()), templatesText (own.get ()));
		EXPECT_FALSE (PSaveContext::current ().templateSaving);
	}
	// The template makes a project of the same tracks.
	ProjectReadOptions options;
	options.canLoadVersion = templatesAcceptAny;
	IPtr<PArrangement> read = readProjectFile (*cliptest::nativePath (target.string ()), options);
	ASSERT_TRUE (read);
	EXPECT_EQ (projecttest::trackNames (*read->getRoot ()), projecttest::trackNames (*document->getRoot ()));
}

TEST (PTemplateListDef, DrawsTheRowTextThreePixelsIn)
{
	// Lit pixels of the first row between two columns, the cell drawn in
	// white on black.
	auto litBetween = [] (UMatrixDef& definition, int32 fromX, int32 toX) {
		schemetest::SchemePixels pixels ([&] (UDrawPort& port, const URect& rect) {
			UFont font (port.getFont ());
			font.setColor (UColor (uint32 (0xFFFFFFFF)));
			// The colour was changed on a copy of the port's font, so the copy has to be set for
			// the text to turn white.
			port.setFont (font);
			definition.drawCell (port, URect (0, 0, rect.getWidth (), PTemplateList::kRowHeight), 0, 0);
		});
		// The mask drops the top byte and keeps the three colour bytes, so black counts as unlit
		// whatever its alpha.
		for (int32 x = fromX; x < toX; x++)
			for (int32 y = 0; y < PTemplateList::kRowHeight; y++)
				if ((pixels.at (x, y) & 0xFFFFFF) != 0)
					return true;
		return false;
	};
	// Without templates the one row is "Empty".
	PTemplateList list;
	// The two checks belong together: columns 0 to 2 would also be dark if nothing were drawn, and
	// lit pixels from column 3 on rule that out.
	EXPECT_FALSE (litBetween (*list.getDefinition (), 0, 3));
	EXPECT_TRUE (litBetween (*list.getDefinition (), 3, 40));
	// Outside a template list the definition draws nothing.
	PTemplateListDef alone;
	// With no view the cast in drawCell gives null and it returns early, so the whole range must
	// stay dark.
	EXPECT_FALSE (litBetween (alone, 0, 40));
}
