/*
 * Runs the start-up action once per setting and compares the path of the document it opened with
 * the expected file. Two projects are written to disk first, one entered as the recent document
 * and one placed as the default template, so each path tells which branch ran. The options dialog
 * is replaced by a runner that picks its first entry, which lets the dialog cases finish without a
 * user. Each case closes its document again, because an open one would stop the next action.
 */
#include "app/application/popendocumentoptions.h"
#include "app/application/applicationtestsupport.h"
#include "app/application/psequencerapplication.h"
#include "app/project/projecttestsupport.h"

#include "components/fdefaults.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "ui/app/ucontroller.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class StartupApplication : public PSequencerApplication
{
public:
	StartupApplication () : PSequencerApplication ("Velora Dozu") {}
	void loadEditionResources () override {}
};

void startupOpenFirst (POpenDocumentOptions& dialog)
{
	dialog.selectEntry (0);
	dialog.press (POpenDocumentOptions::kOpenSelection);
}

// A missing document or path gives an empty string, so a failed open shows up as a path mismatch
// and not as a crash.
std::string startupPathOf (GDocument* document)
{
	if (!document || !document->getPath ())
		return {};
	String text;
	document->getPath ()->getFullPath (text);
	text.toMultiByte ();
	return text.text8 ();
}

} // namespace

TEST (StartupAction, EachActionOpensWhatItSaysAndNothingWhileAProjectIsOpen)
{
	// These scopes are declared before the application and are therefore destroyed after it.
	projecttest::ProjectScope scope;
	apptest::SettingsPoolScope settingsPool;
	vdtest::TempFolder folder;
	IPtr<StartupApplication> application = IPtr<StartupApplication>::adopt (new StartupApplication);
	IPtr<PAppVersion> version = projecttest::testVersion ();
	auto write = [&] (const std::filesystem::path& where) {
		std::filesystem::create_directories (where.parent_path ());
		IPtr<PArrangement> document = projecttest::makeProject (1, folder.path ().string ());
		ProjectWriteOptions options;
		options.version = version.get ();
		EXPECT_TRUE (writeProjectFile (*document, *cliptest::nativePath (where.string ()), options));
	};
	const std::filesystem::path recentFile = folder.path () / "Recent" / "Last.vxpr";
	write (recentFile);
	std::filesystem::path settings = String (UController::instance ()->getSettingsFolder ().getFolder ()).text8 ();
	settings /= String (UController::instance ()->getSettingsFolder ().getName ()).text8 ();
	const std::filesystem::path defaultTemplate = settings / "Project Templates" / "default.vxpr";
	// Action 2 passes no path to openDocument and is expected to arrive at this file.
	write (defaultTemplate);
	GRecentDocumentPaths::instance ().removeAll ();
	GRecentDocumentPaths::instance ().addPath (cliptest::nativePath (recentFile.string ()).get ());
	// The previous runner is kept so that it can be put back after the last case.
	OpenDocumentOptions::Runner previousRunner = std::exchange (OpenDocumentOptions::runner (), startupOpenFirst);

	struct Case
	{
		int32 action;
		std::string opened; ///< empty: nothing
	};
	// Actions 5 and 7 have no case in the switch, so they reach the dialog, whose first entry is
	// the recent file.
	for (const Case& c : {Case{0, ""}, Case{1, recentFile.string ()}, Case{2, defaultTemplate.string ()},
	                      Case{5, recentFile.string ()}, Case{7, recentFile.string ()}})
	{
		SCOPED_TRACE (c.action);
		// Every opened file joins the recent documents: the list starts anew.
		GRecentDocumentPaths::instance ().removeAll ();
		GRecentDocumentPaths::instance ().addPath (cliptest::nativePath (recentFile.string ()).get ());
		application->startupAction = c.action;
		// The setting is stored as well as the member, since runStartupAction reads the group into
		// startupAction before it chooses.
		if (FDefaults* group = FDefaultPool::instance ().findGroup (PSequencerApplication::kSettingsGroup, 0, true))
			group->setInt ("Startup Action", c.action);
		application->runStartupAction ();
		ASSERT_EQ (application->countHeldDocuments (), c.opened.empty () ? 0 : 1);
		if (c.opened.empty ())
			continue;
		auto* document = dynamic_cast<PArrangement*> (application->getDocument (0));
		EXPECT_EQ (startupPathOf (document), c.opened);
		// With a project open the next start-up action does nothing.
		application->runStartupAction ();
		EXPECT_EQ (application->countHeldDocuments (), 1);
		application->closeDocument (document);
	}
	OpenDocumentOptions::runner () = previousRunner;
	GRecentDocumentPaths::instance ().removeAll ();
}
