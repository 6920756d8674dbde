/*
 * Checks the path placement functions against real folders and symbolic links in a temporary
 * folder, so the answers depend on what the file system resolves. The first test gives each case
 * to rebase, placeInside and insideResolved and ties their results together; the second gives
 * pairs of names to samePlace, as strings and again as FNPath objects. The folders and links have
 * to be made before the loops run, since a missing folder is judged by its text alone.
 */
#include "storage/fpathplace.h"

#include "core/iptr.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// Where a path lies against a folder, and the move of one onto another
// folder, however the two are named: a folder that exists is known by the
// file system's identity (links, "..", doubled and trailing "/" resolved),
// one that does not by its text, whole components only.
TEST (PathPlace, APathInsideAFolderIsKnownByTheFoldersIdentity)
{
	vdtest::TempFolder temp;
	const fs::path root = temp.path ();
	const fs::path project = root / "Original";
	fs::create_directories (project / "Takes");
	fs::create_directories (root / "Second Disk" / "Takes");
	fs::create_directories (root / "Original Takes");
	// The target comes first, the link second. LinkIn lies outside "Original" and leads into it;
	// LinkOut lies inside and leads away to "Second Disk".
	fs::create_directory_symlink (project / "Takes", root / "LinkIn");
	fs::create_directory_symlink (root / "Second Disk", project / "LinkOut");
	fs::create_directory_symlink (project, root / "Project Link");
	// Not created on disk: rebase uses its target as text only.
	const std::string to = (root / "Elsewhere").string ();
	struct Case
	{
		const char* what;
		std::string path;
		std::string folder;
		bool inside;
		std::string moved; ///< rebase onto "Elsewhere"; relative to root
	};
	const std::string r = root.string ();
	// For "LinkIn/Drums" the link resolves to "Original/Takes" and the missing "Drums" is
	// appended, so the resolved path lies inside. Its own text does not, so the moved path takes
	// the resolved part, "Takes/Drums".
	const Case cases[] = {
	    {"inside by name", r + "/Original/Takes/Drums", r + "/Original", true, "Elsewhere/Takes/Drums"},
	    {"the folder itself", r + "/Original", r + "/Original", true, "Elsewhere"},
	    {"a link into it", r + "/LinkIn/Drums", r + "/Original", true, "Elsewhere/Takes/Drums"},
	    {"the folder through a link", r + "/Original/Takes", r + "/Project Link", true, "Elsewhere/Takes"},
	    {"inside by name, a link out", r + "/Original/LinkOut/Takes", r + "/Original", false, ""},
	    {"a \"..\" into it", r + "/Second Disk/../Original/Takes", r + "/Original", true, "Elsewhere/Takes"},
	    {"a \"..\" out of it", r + "/Original/../Second Disk", r + "/Original", false, ""},
	    {"a trailing \"/\"", r + "/Original/Takes/", r + "/Original/", true, "Elsewhere/Takes"},
	    {"a doubled \"/\"", r + "/Original//Takes", r + "//Original", true, "Elsewhere/Takes"},
	    {"a name that only begins as the folder's", r + "/Original Takes", r + "/Original", false, ""},
	    {"a folder gone, by its text", r + "/Gone/Takes/a.wav", r + "/Gone", true, "Elsewhere/Takes/a.wav"},
	    {"a folder gone, a name only beginning so", r + "/Gone2/a.wav", r + "/Gone", false, ""},
	    {"no folder", r + "/Original", "", false, ""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		std::string out = "untouched";
		EXPECT_EQ (fpath::rebase (c.path, c.folder, to, out), c.inside);
		EXPECT_EQ (out, c.inside ? (root / c.moved).string () : std::string ("untouched"));
		fs::path relative;
		// insideResolved is stricter than placeInside: the folder itself, with its empty part, and
		// the folder "Gone" both give false here although rebase accepts them.
		const bool below = fpath::placeInside (c.path, c.folder, relative) && !relative.empty ();
		EXPECT_EQ (fpath::insideResolved (c.path, c.folder), below && fs::exists (c.folder));
	}
}

// One file or folder however it is named; two that exist apart are two.
TEST (PathPlace, TwoNamesOfOnePlaceAreTheSamePlace)
{
	vdtest::TempFolder temp;
	const fs::path root = temp.path ();
	fs::create_directories (root / "Audio");
	fs::create_directories (root / "Audio2");
	fs::create_directory_symlink (root / "Audio", root / "Link");
	const std::string r = root.string ();
	// "a.pk" exists under neither name, so fs::equivalent cannot answer; the resolved texts do,
	// with "Link" replaced by "Audio". Below "Gone" nothing exists, and "x/../a" is reduced to "a"
	// as text.
	struct Case
	{
		std::string a, b;
		bool same;
	} cases[] = {
	    {r + "/Audio", r + "/Link", true},           {r + "/Audio", r + "/Audio2/../Audio/", true},
	    {r + "/Audio", r + "//Audio", true},         {r + "/Audio", r + "/Audio2", false},
	    {r + "/Gone/a", r + "/Gone/x/../a", true},   {r + "/Gone/a", r + "/Gone/b", false},
	    {r + "/Link/a.pk", r + "/Audio/a.pk", true}, {"", "", false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.a + " | " + c.b);
		EXPECT_EQ (fpath::samePlace (c.a, c.b), c.same);
		auto a = adoptPtr (new FNPath (FPath::kFolder));
		auto b = adoptPtr (new FNPath (FPath::kFolder));
		a->setNativePath (c.a.c_str ());
		b->setNativePath (c.b.c_str ());
		// The overload for paths answers true for equal objects before it reads their text, so two
		// empty paths would not give the false expected of two empty strings.
		if (!c.a.empty ())
		{
			EXPECT_EQ (fpath::samePlace (a.get (), b.get ()), c.same);
		}
	}
}
