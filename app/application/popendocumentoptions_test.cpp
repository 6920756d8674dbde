/*
 * Checks the dialog in two ways: through run, with a runner that presses a button instead of
 * waiting for a user, and through press on a dialog that is never opened. A scope object swaps the
 * recent list for fixed paths, and a handler records a message as its type and path. The runner
 * reads its tag and row from two globals, so both must be set before run is called.
 */
#include "app/application/popendocumentoptions.h"

#include "audio/clips/cliptestsupport.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "framework/documents/gapplication.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The recent documents of the test, put back as they were afterwards.
struct OpenOptionsRecentScope
{
	std::vector<IPtr<FNPath>> saved;
	OpenOptionsRecentScope (const std::vector<std::string>& paths)
	{
		GRecentDocumentPaths& recent = GRecentDocumentPaths::instance ();
		for (int32 i = 0; i < recent.countPaths (); i++)
			saved.push_back (IPtr<FNPath>::share (recent.getPath (i)));
		// The references in saved keep the old paths alive past this call. The new ones are added
		// from last to first because addPath puts a path in front: the first one given ends as
		// entry 0.
		recent.removeAll ();
		for (auto it = paths.rbegin (); it != paths.rend (); ++it)
			recent.addPath (cliptest::nativePath (*it).get ());
	}
	~OpenOptionsRecentScope ()
	{
		GRecentDocumentPaths& recent = GRecentDocumentPaths::instance ();
		recent.removeAll ();
		for (auto it = saved.rbegin (); it != saved.rend (); ++it)
			recent.addPath (it->get ());
	}
};

// What the application was handed.
struct OpenOptionsHandler : CmObject
{
	std::vector<std::pair<int64, std::string>> received;
	int32 handleMessage (FMessage* message) override
	{
		// Stays -1 when the message has no "Type", which keeps a missing field apart from 0, a new
		// project.
		int64 type = -1;
		message->getInt ("Type", type);
		std::string path;
		if (auto* object = FCast<FNPath> (message->getCmObject ("Path")))
		{
			String text;
			object->getFullPath (text);
			text.toMultiByte ();
			path = text.text8 ();
		}
		received.push_back ({type, path});
		return 1;
	}
};

int32 gOpenOptionsTag = 0;
int32 gOpenOptionsRow = -1;
void openOptionsPress (POpenDocumentOptions& dialog)
{
	// A row of -1 leaves the selection the constructor made, entry 0.
	if (gOpenOptionsRow >= 0)
		dialog.selectEntry (gOpenOptionsRow);
	dialog.press (gOpenOptionsTag);
}

} // namespace

TEST (OpenDocumentOptions, TheChosenButtonBecomesTheStartupActionOrQuits)
{
	uitest::HeadlessScope headless;
	// An application brings the controller that a quit goes to.
	struct OptionsApplication : GApplication
	{
		OptionsApplication () : GApplication (1, "Options") {}
		GDocument* getActiveDocument () override { return nullptr; }
	};
	IPtr<OptionsApplication> application = IPtr<OptionsApplication>::adopt (new OptionsApplication);
	OpenOptionsRecentScope recent ({"/music/a/Song.vxpr", "/music/b/Song.vxpr", "/music/c/Live.vxpr"});
	{
		// Two entries of one name: every entry shows its whole path.
		auto dialog = adoptPtr (new POpenDocumentOptions (u"Velora Dozu", true));
		EXPECT_EQ (std::u16string (dialog->getTitle ()), u"Velora Dozu Open Document Options");
		ASSERT_EQ (dialog->countEntries (), 3);
		// The two Song entries share a name, so Live, whose name is unique, shows its path as
		// well.
		EXPECT_TRUE (dialog->showsFullPaths ());
		EXPECT_EQ (dialog->getEntryText (1), String (u"/music/b/Song.vxpr"));
		EXPECT_EQ (dialog->getDefaultTag (), POpenDocumentOptions::kOpenSelection);
	}
	// Without the swap run would enter the real modal loop. The old runner is kept, as the setting
	// is shared by the whole process.
	OpenDocumentOptions::Runner previous = std::exchange (OpenDocumentOptions::runner (), openOptionsPress);
	struct Case
	{
		int32 tag;
		int32 row;
		int64 type; ///< -1: no message
		const char* path;
	};
	// Open Other runs with entry 0 still selected and must give Type 1 without a path: its
	// selection does not count.
	for (const Case& c : {Case{POpenDocumentOptions::kOpenSelection, 2, 1, "/music/c/Live.vxpr"},
	                      Case{POpenDocumentOptions::kOpenOther, -1, 1, ""},
	                      Case{POpenDocumentOptions::kNewProject, -1, 0, ""},
	                      Case{POpenDocumentOptions::kClose, -1, -1, ""}})
	{
		SCOPED_TRACE (c.tag);
		gOpenOptionsTag = c.tag;
		gOpenOptionsRow = c.row;
		auto handler = adoptPtr (new OpenOptionsHandler);
		// Delivers what was posted before, so a "Quit" found below comes from this run.
		FMessenger::instance ()->dispatchPending ();
		EXPECT_TRUE (OpenDocumentOptions::run (u"Velora Dozu", true, handler.get ()));
		if (c.type < 0)
		{
			EXPECT_TRUE (handler->received.empty ());
			// Nothing chosen in a program that needs a project: it quits.
			ASSERT_TRUE (UController::instance ());
			// run only posts "Quit", and nothing has dispatched since, so it is still waiting
			// here.
			EXPECT_TRUE (FMessenger::instance ()->hasPending (static_cast<CmObject*> (UController::instance ()), "Quit"));
		}
		else
		{
			ASSERT_EQ (handler->received.size (), 1u);
			EXPECT_EQ (handler->received[0].first, c.type);
			EXPECT_EQ (handler->received[0].second, c.path);
		}
	}
	OpenDocumentOptions::runner () = previous;
	// The close case comes last and leaves its "Quit" pending; it is delivered here, while the
	// application still exists.
	FMessenger::instance ()->dispatchPending ();
}

TEST (OpenDocumentOptions, WithoutRecentProjectsNewProjectIsTheDefault)
{
	uitest::HeadlessScope headless;
	OpenOptionsRecentScope recent ({});
	auto dialog = adoptPtr (new POpenDocumentOptions (u"Velora Dozu", false));
	EXPECT_EQ (dialog->countEntries (), 0);
	EXPECT_EQ (dialog->getDefaultTag (), POpenDocumentOptions::kNewProject);
	// "Open Selection" without a selection asks for a new project.
	dialog->press (POpenDocumentOptions::kOpenSelection);
	// takeResult hands over ownership, so the message is adopted and released with this pointer.
	IPtr<FMessage> result = IPtr<FMessage>::adopt (dialog->takeResult ());
	ASSERT_TRUE (result);
	// Starts at -1 so that a missing "Type" fails the check instead of passing as 0.
	int64 type = -1;
	result->getInt ("Type", type);
	EXPECT_EQ (type, 0);
}
