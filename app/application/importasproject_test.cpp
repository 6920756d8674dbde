/*
 * Runs project imports through the application with a filter that makes tracks from text lines and
 * a scripted folder chooser, then checks the answer and the count of held documents. Each refused
 * case gets one step further through importAsProject(): the file probe, the folder choice, the
 * filter. The successful case comes last because the checks after the loop read the project it
 * leaves active.
 */
#include "app/application/projectimportfilter.h"
#include "app/application/applicationtestsupport.h"
#include "app/application/psequencerapplication.h"
#include "app/project/projecttestsupport.h"

#include "storage/ffiletype.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class ImportApplication : public PSequencerApplication
{
public:
	ImportApplication () : PSequencerApplication ("Velora Dozu") {}
	void loadEditionResources () override {}
};

// A filter that makes one audio track of every line of the file, or fails.
struct LineFilter : IProjectImportFilter
{
	bool fails = false;
	FFileType type {u"Lines", u"TEXT", u"txt", u"txt"};
	const FFileType& getFileType () override { return type; }
	// The path goes to multi-byte text for the stream and each name back to wide text for the
	// track. "Kick\nSnare\n" gives two tracks: the final line break starts no third line.
	bool importInto (const FNPath& file, MRoot& root) override
	{
		if (fails)
			return false;
		String text;
		file.getFullPath (text);
		text.toMultiByte ();
		std::ifstream in (text.text8 ());
		for (std::string line; std::getline (in, line);)
		{
			String name (line.c_str ());
			name.toWideString ();
			root.getTrackList ()->insertChild (new MAudioTrackEvent (&root, MTrackConnection (), name.text16 ()));
		}
		return true;
	}
};

// The chooser captures nothing, so each case hands it the folder through this global; null plays
// the cancelled choice.
const char* gImportFolder = nullptr;
FNPath* importChooser (FNPath*)
{
	return gImportFolder ? cliptest::nativePath (gImportFolder, FPath::kFolder).detach () : nullptr;
}

} // namespace

TEST (ImportAsProject, OnlyAnImportedProjectAnswersTrue)
{
	projecttest::ProjectScope scope;
	apptest::SettingsPoolScope settings;
	vdtest::TempFolder folder;
	IPtr<ImportApplication> application = IPtr<ImportApplication>::adopt (new ImportApplication);
	PPool::FolderChooser previousChooser = PPool::setFolderChooser (importChooser);
	const std::string file = folder.file ("Session.txt");
	// The temporary stream closes at the end of this statement, so the file is complete before an
	// import opens it.
	std::ofstream (file) << "Kick\nSnare\n";
	const std::string target = (folder.path () / "Imported").string ();
	std::filesystem::create_directories (target);
	LineFilter filter;
	struct Case
	{
		const char* what;
		const char* folder;
		bool fails;
		std::string path;
		bool expected;
	};
	for (const Case& c : {Case{"no such file", target.c_str (), false, folder.file ("Missing.txt"), false},
	                      Case{"folder choice cancelled", nullptr, false, file, false},
	                      Case{"the filter fails", target.c_str (), true, file, false},
	                      Case{"imported", target.c_str (), false, file, true}})
	{
		SCOPED_TRACE (c.what);
		gImportFolder = c.folder;
		filter.fails = c.fails;
		// Counted anew for each case, so a refused import must add nothing and the successful one
		// exactly one document.
		const int32 held = application->countHeldDocuments ();
		EXPECT_EQ (application->importAsProject (cliptest::nativePath (c.path).get (), &filter, false), c.expected);
		EXPECT_EQ (application->countHeldDocuments (), held + (c.expected ? 1 : 0));
	}
	// The imported project is the active one, named after the file, in the
	// chosen folder.
	MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	ASSERT_TRUE (root);
	EXPECT_EQ (projecttest::trackNames (*root), (std::vector<std::u16string>{u"Kick", u"Snare"}));
	String working;
	root->getWorkingDirectoryPath ()->getFullPath (working);
	working.toMultiByte ();
	EXPECT_EQ (std::string (working.text8 ()), target);
	// Cleared because it points into the text of a local string.
	gImportFolder = nullptr;
	PPool::setFolderChooser (previousChooser);
}
