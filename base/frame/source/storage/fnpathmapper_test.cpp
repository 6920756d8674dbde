/*
 * Checks FNPathMapper in two halves: the first three tests work on made-up paths, the last three
 * build real trees in the fixture's temporary folder. Small helpers turn plain text into native
 * paths and turn results back into text, with "(null)" standing for no result, so success and
 * refusal are compared in the same way. Results the mapper hands over are adopted into an IPtr,
 * which releases them; where null is expected the raw pointer is compared directly. The order of
 * calls matters in the disk tests, because what locate finds depends on the roots learned and on
 * the folders scanned before.
 */
#include "storage/fnpathmapper.h"

#include "core/iptr.h"
#include "storage/fnpath.h"
#include "storage/uprogresshook.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

FNPath file (const std::string& text)
{
	FNPath path (FPath::kFile);
	path.setNativePath (text.c_str ());
	// The kind is set again after the text, so the path is a file whatever setNativePath leaves
	// there; none of these paths has to exist.
	path.setKind (FPath::kFile);
	return path;
}

FNPath folder (const std::string& text)
{
	FNPath path (FPath::kFolder);
	path.setNativePath (text.c_str ());
	path.setKind (FPath::kFolder);
	return path;
}

std::string textOf (const FNPath* path)
{
	if (!path)
		return "(null)";
	char8 buffer[FNPath::kNativePathSize];
	// Both branches give a C string, which the return copies into a std::string before the buffer
	// goes out of scope.
	return path->getNativePath (buffer) ? buffer : "(no text)";
}

std::string mapped (const FNPathMapper& mapper, const FNPath& path)
{
	IPtr<FNPath> result = IPtr<FNPath>::adopt (mapper.mapPath (path));
	return textOf (result.get ());
}

TEST (FNPathMapper, LearnsTheRootsOfAMove)
{
	// The roots are what remains once the common tail is taken off both paths. In the third case
	// the tail is "Old/Audio/t.wav", which leaves "/a/x" and "/a/y", so a root can end inside a
	// name. An empty oldRoot marks a row where no mapping may become active.
	struct Case
	{
		const char* oldPath;
		const char* newPath;
		const char* oldRoot;
		const char* newRoot;
	} cases[] = {
	    {"/Volumes/Old/Audio/take.wav", "/Volumes/New/Audio/take.wav", "/Volumes/Old", "/Volumes/New"},
	    // Names compare ignoring case up to the first separator of the new path.
	    {"/Disk/session/AUDIO/a.wav", "/Backup/session/audio/a.wav", "/Disk", "/Backup"},
	    {"/a/xOld/Audio/t.wav", "/a/yOld/Audio/t.wav", "/a/x", "/a/y"},
	    // Nothing to learn: the names differ only in case, or not at all, or
	    // one path runs out.
	    {"/a/Audio/t.wav", "/a/AUDIO/t.wav", "", ""},
	    {"/a/b/t.wav", "/a/b/t.wav", "", ""},
	    {"/Volumes/Disk/Audio/t.wav", "/Audio/t.wav", "", ""},
	};
	for (const Case& c : cases)
	{
		FNPathMapper mapper (file (c.oldPath), file (c.newPath));
		EXPECT_EQ (mapper.isMappingActive (), c.oldRoot[0] != 0) << c.oldPath;
		EXPECT_EQ (std::string (mapper.getOldRoot ().text8 ()), c.oldRoot) << c.oldPath;
		EXPECT_EQ (std::string (mapper.getNewRoot ().text8 ()), c.newRoot) << c.oldPath;
		// The search list starts with the found element's folder.
		ASSERT_EQ (mapper.countSearchFolders (), 1);
		EXPECT_EQ (textOf (mapper.searchFolderAt (0)), fs::path (c.newPath).parent_path ().string ());
	}
}

TEST (FNPathMapper, MapsPathsThatStartWithTheOldRoot)
{
	FNPathMapper mapper (file ("/Volumes/Old/Audio/take.wav"), file ("/Volumes/New/Audio/take.wav"));
	EXPECT_EQ (mapped (mapper, file ("/Volumes/Old/Audio/other.wav")), "/Volumes/New/Audio/other.wav");
	EXPECT_EQ (mapped (mapper, folder ("/Volumes/Old/Takes")), "/Volumes/New/Takes");
	// The root may end inside a name.
	EXPECT_EQ (mapped (mapper, file ("/Volumes/Older/x.wav")), "/Volumes/Newer/x.wav");
	EXPECT_EQ (mapped (mapper, file ("/Elsewhere/x.wav")), "(null)");
	// A bare name has an empty folder part, so there is nothing for the old root to match,
	// although the mapping is active.
	FNPath bare (u"x.wav", FPath::kFile);
	EXPECT_EQ (mapped (mapper, bare), "(null)");
	FNPathMapper none;
	EXPECT_EQ (mapped (none, file ("/Volumes/Old/x.wav")), "(null)");
	FNPathMapper copy (mapper);
	EXPECT_EQ (mapped (copy, file ("/Volumes/Old/y.wav")), "/Volumes/New/y.wav");
	EXPECT_EQ (copy.countSearchFolders (), 1);
}

TEST (FNPathMapper, CandidatesInTheSearchFolders)
{
	FNPathMapper mapper (folder ("/search/Audio"));
	// The null folder stands for the first search folder, /search/Audio. The query at index 1
	// below relies on the list still holding that one entry.
	mapper.addSearchFolders (nullptr, nullptr); // nothing on disk: nothing added
	FNPathMapper named (folder ("/search/take.wav"));
	IPtr<FNPath> self = IPtr<FNPath>::adopt (named.candidateAt (file ("/old/Audio/take.wav"), 0, false));
	EXPECT_EQ (textOf (self.get ()), "/search/take.wav"); // the folder itself
	IPtr<FNPath> inside = IPtr<FNPath>::adopt (mapper.candidateAt (file ("/old/Audio/take.wav"), 0, false));
	EXPECT_EQ (textOf (inside.get ()), "/search/Audio/take.wav");
	// Index 1 lies past the only search folder, and loose does not change that.
	EXPECT_EQ (mapper.candidateAt (file ("/old/Audio/take.wav"), 1, true), nullptr);
}

// The test framework builds a new fixture object for each test, so no test sees the files of
// another one.
class PathMapperDiskTest : public ::testing::Test
{
protected:
	vdtest::TempFolder temp;
	std::string root = temp.path ().string ();

	void touch (const std::string& relative)
	{
		// The parents come first because an ofstream does not create folders. The temporary stream
		// closes at the end of its statement, so the file is on disk when touch returns.
		fs::create_directories ((temp.path () / relative).parent_path ());
		std::ofstream (temp.path () / relative) << "x";
	}
	std::string at (const std::string& relative) const { return (temp.path () / relative).string (); }
};

TEST_F (PathMapperDiskTest, LocatesMovedFiles)
{
	touch ("new/Session/Audio/a.wav");
	touch ("new/Session/Audio/b.wav");
	touch ("elsewhere/Audio/c.wav");
	touch ("elsewhere/Other/d.wav");
	// The two paths differ in "old" and "new" below the temporary folder, so b.wav is found
	// through the mapping alone. Nothing is ever created under "old".
	FNPathMapper mapper (file (at ("old/Session/Audio/a.wav")), file (at ("new/Session/Audio/a.wav")));
	IPtr<FNPath> b = IPtr<FNPath>::adopt (mapper.locate (file (at ("old/Session/Audio/b.wav")), false));
	EXPECT_EQ (textOf (b.get ()), at ("new/Session/Audio/b.wav"));
	EXPECT_EQ (mapper.locate (file (at ("old/Session/Audio/gone.wav")), true), nullptr);

	// The paths under /lost do not start with the old root, so from here on only the search
	// folders can answer. Index 0 is still new/Session/Audio, which holds neither c.wav nor d.wav.
	FNPath elsewhere = folder (at ("elsewhere"));
	ASSERT_TRUE (mapper.addSearchFolders (&elsewhere, nullptr));
	// c.wav sits in a folder named like its old one; d.wav does not.
	IPtr<FNPath> c = IPtr<FNPath>::adopt (mapper.locate (file ("/lost/Audio/c.wav"), false));
	EXPECT_EQ (textOf (c.get ()), at ("elsewhere/Audio/c.wav"));
	// Without loose, the folder Other is passed over because the old folder was called Audio; the
	// next call finds the file there with loose set.
	EXPECT_EQ (mapper.locate (file ("/lost/Audio/d.wav"), false), nullptr);
	IPtr<FNPath> d = IPtr<FNPath>::adopt (mapper.locate (file ("/lost/Audio/d.wav"), true));
	EXPECT_EQ (textOf (d.get ()), at ("elsewhere/Other/d.wav"));
}

TEST_F (PathMapperDiskTest, ScanListsFourLevelsAndFollowsNoLinks)
{
	// Counted from t, folder 4 is on the fourth level and is still listed, but it is not read, so
	// 5 must not appear.
	fs::create_directories (temp.path () / "t/1/2/3/4/5");
	fs::create_directories (temp.path () / "t/side");
	// If the scan followed this link, the folders below t/1 would turn up a second time under
	// t/link.
	fs::create_directory_symlink (temp.path () / "t/1", temp.path () / "t/link");
	FNPath top = folder (at ("t"));
	FNPathMapper mapper;
	ASSERT_TRUE (mapper.addSearchFolders (&top, nullptr));
	std::vector<std::string> found;
	for (int32 i = 0; i < mapper.countSearchFolders (); i++)
		found.push_back (textOf (mapper.searchFolderAt (i)));
	const std::vector<std::string> expected = {at ("t"), at ("t/1"), at ("t/side"), at ("t/1/2"), at ("t/1/2/3"),
	                                           at ("t/1/2/3/4")};
	// The disk may return the siblings 1 and side in either order, so these two are sorted before
	// the comparison. From index 3 on, each level holds a single folder and breadth-first order
	// fixes the sequence.
	std::vector<std::string> sortedFound (found.begin () + 1, found.begin () + 3);
	std::sort (sortedFound.begin (), sortedFound.end ());
	ASSERT_EQ (found.size (), expected.size ());
	EXPECT_EQ (found[0], expected[0]);
	EXPECT_EQ (sortedFound, std::vector<std::string> (expected.begin () + 1, expected.begin () + 3));
	EXPECT_EQ (std::vector<std::string> (found.begin () + 3, found.end ()),
	           std::vector<std::string> (expected.begin () + 3, expected.end ()));

	// A second scan adds nothing twice; a missing folder is refused.
	ASSERT_TRUE (mapper.addSearchFolders (nullptr, nullptr));
	EXPECT_EQ (mapper.countSearchFolders (), (int32)expected.size ());
	FNPath missing = folder (at ("missing"));
	EXPECT_FALSE (mapper.addSearchFolders (&missing, nullptr));
}

TEST_F (PathMapperDiskTest, CancellingKeepsWhatWasFound)
{
	for (const char* name : {"a", "b", "c", "d", "e"})
		fs::create_directories (temp.path () / "t" / name / "inner");
	// Cancels once it has seen three entries.
	class Canceller : public UProgressHook
	{
	public:
		void advance (int32 step) override
		{
			// The base class counts first, so getValue already includes this step. With steps of
			// one, the third entry sets the flag, and the scan stops with t and three of its five
			// subfolders listed. No "inner" folder is reached, because the scan finishes a level
			// before it goes deeper.
			UProgressHook::advance (step);
			if (getValue () == 3 && getCancelFlag ())
				*getCancelFlag () = true;
		}
	} hook;
	FNPath top = folder (at ("t"));
	FNPathMapper mapper;
	EXPECT_FALSE (mapper.addSearchFolders (&top, &hook));
	EXPECT_EQ (mapper.countSearchFolders (), 4); // the folder and three entries
	// A cancelled scan must still close the hook and take its flag back, so that the hook keeps no
	// pointer to the flag of a finished scan.
	EXPECT_FALSE (hook.isActive ());
	EXPECT_EQ (hook.getCancelFlag (), nullptr);
}

} // namespace
