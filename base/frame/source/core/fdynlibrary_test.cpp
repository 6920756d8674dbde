#include "core/fdynlibrary.h"

#include "core/fstring.h"

#include "vdtest/fixtures.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The build puts two loadable libraries next to the test program:
// "vdtestmodule.so" (a plain library) and the bundle folder "vdtestbundle.so"
// with the same code as "Contents/Linux/vdtestbundle.so". Each tells its
// variant through vdTestModuleName and counts calls of vdTestModuleCount.
using vdtest::programFolder;

namespace {

using NameFunc = const char* (*) ();
using AddFunc = int (*) (int, int);
using CountFunc = int (*) ();

std::string variantOf (FDynLibrary& library)
{
	auto name = reinterpret_cast<NameFunc> (library.getFunction ("vdTestModuleName"));
	return name ? name () : "";
}

int countOf (FDynLibrary& library)
{
	auto count = reinterpret_cast<CountFunc> (library.getFunction ("vdTestModuleCount"));
	return count ? count () : -1;
}

// Runs the test in a temporary working folder and restores the previous one.
class WorkingFolder
{
public:
	explicit WorkingFolder (const std::filesystem::path& folder) : previous (std::filesystem::current_path ())
	{
		std::filesystem::current_path (folder);
	}
	~WorkingFolder () { std::filesystem::current_path (previous); }

private:
	std::filesystem::path previous;
};

// Copies the bundle next to the program into the folder as "<name>.so", its
// code renamed to match; returns the name to load it by. A copy is a file
// of its own to the loader: no other test has loaded its code before.
std::string copyBundle (vdtest::TempFolder& temp, const std::string& name)
{
	std::filesystem::copy (programFolder () + "/vdtestbundle.so", temp.file (name + ".so"),
	                       std::filesystem::copy_options::recursive);
	std::filesystem::rename (temp.file (name + ".so/Contents/Linux/vdtestbundle.so"),
	                         temp.file (name + ".so/Contents/Linux/" + name + ".so"));
	return temp.file (name);
}

} // namespace

TEST (FDynLibraryTest, ExecutablePathIsTheTestProgram)
{
	String path;
	ASSERT_TRUE (getExecutablePath (path));
	EXPECT_EQ (path.charAt16 (0), u'/');
	EXPECT_TRUE (path.endsWith (ConstString (u"/frame_tests")));
}

TEST (FDynLibraryTest, PlainLibraryNextToTheProgramIsLoadedAndCalled)
{
	FDynLibrary library (ConstString (u"vdtestmodule"));
	ASSERT_TRUE (library.isLoaded ()) << library.getLoadError ();
	EXPECT_FALSE (library.isBundle ());
	EXPECT_NE (library.getHandle (), nullptr);
	EXPECT_EQ (variantOf (library), "module");
	auto add = reinterpret_cast<AddFunc> (library.getFunction ("vdTestModuleAdd"));
	ASSERT_NE (add, nullptr);
	EXPECT_EQ (add (40, 2), 42);
	// Names are looked up exactly: no decoration, nothing that is not exported.
	EXPECT_EQ (library.getFunction ("_vdTestModuleAdd"), nullptr);
	EXPECT_EQ (library.getFunction ("calls"), nullptr);
	EXPECT_EQ (library.getFunction ("noSuchFunction"), nullptr);

	void* handle = library.getHandle ();
	EXPECT_TRUE (library.load (ConstString (u"somethingElse")));
	EXPECT_EQ (library.getHandle (), handle);
}

TEST (FDynLibraryTest, FolderNextToTheProgramLoadsAsBundle)
{
	FDynLibrary library (ConstString (u"vdtestbundle"));
	ASSERT_TRUE (library.isLoaded ()) << library.getLoadError ();
	EXPECT_TRUE (library.isBundle ());
	EXPECT_EQ (variantOf (library), "bundle");
}

// On a copy of the bundle: the program's own bundle code may already be in
// the process for good, loaded as a plain library by another test.
TEST (FDynLibraryTest, BundleCodeStaysWhileAnotherHolderKeepsIt)
{
	vdtest::TempFolder temp;
	const String name (copyBundle (temp, "held").c_str ());
	FDynLibrary first (name);
	FDynLibrary second (name);
	ASSERT_TRUE (first.isLoaded () && second.isLoaded ());
	int start = countOf (first);
	EXPECT_EQ (countOf (second), start + 1);

	EXPECT_TRUE (first.unload ());
	EXPECT_FALSE (first.isLoaded ());
	EXPECT_EQ (first.getFunction ("vdTestModuleCount"), nullptr);
	EXPECT_FALSE (first.unload ());
	EXPECT_EQ (countOf (second), start + 2); // still the same code and state

	EXPECT_TRUE (second.unload ());
	FDynLibrary again (name);
	ASSERT_TRUE (again.isLoaded ()) << again.getLoadError ();
	EXPECT_EQ (countOf (again), 1); // the last holder's unload removed the code
}

TEST (FDynLibraryTest, AbsoluteNamesAreUsedAsTheyAre)
{
	vdtest::TempFolder temp;
	std::filesystem::copy_file (programFolder () + "/vdtestmodule.so", temp.file ("copy.so"));
	const std::string other = copyBundle (temp, "other");

	FDynLibrary withExtension (ConstString (String (temp.file ("copy").c_str ())));
	EXPECT_TRUE (withExtension.isLoaded ()) << withExtension.getLoadError ();
	FDynLibrary asGiven (ConstString (String (temp.file ("copy.so").c_str ())), false);
	EXPECT_TRUE (asGiven.isLoaded ());
	FDynLibrary bundle (ConstString (String (other.c_str ())));
	EXPECT_TRUE (bundle.isBundle ());
	EXPECT_EQ (variantOf (bundle), "bundle");
}

TEST (FDynLibraryTest, ProgramFolderComesBeforeTheNameAsGiven)
{
	// The same relative name lies next to the program (the bundle's code) and
	// below the working folder (the plain library's code).
	vdtest::TempFolder temp;
	std::filesystem::create_directories (temp.path () / "vdtestbundle.so/Contents/Linux");
	std::filesystem::copy_file (programFolder () + "/vdtestmodule.so",
	                            temp.file ("vdtestbundle.so/Contents/Linux/vdtestbundle.so"));
	std::filesystem::create_directories (temp.path () / "only");
	std::filesystem::copy_file (programFolder () + "/vdtestmodule.so", temp.file ("only/here.so"));
	WorkingFolder working (temp.path ());

	FDynLibrary both (ConstString (u"vdtestbundle.so/Contents/Linux/vdtestbundle"));
	ASSERT_TRUE (both.isLoaded ());
	EXPECT_FALSE (both.isBundle ());
	EXPECT_EQ (variantOf (both), "bundle");

	FDynLibrary onlyGiven (ConstString (u"only/here"));
	ASSERT_TRUE (onlyGiven.isLoaded ()) << onlyGiven.getLoadError ();
	EXPECT_EQ (variantOf (onlyGiven), "module");
}

TEST (FDynLibraryTest, MissingLibraryStaysUnloaded)
{
	vdtest::TempFolder temp;
	std::filesystem::create_directories (temp.path () / "empty.so"); // a bundle folder without code
	std::filesystem::path notALibrary = temp.path () / "text.so";
	{
		std::ofstream out (notALibrary);
		out << "no code";
	}
	for (std::string name : {std::string ("vd-no-such-library"), temp.file ("empty"), temp.file ("text")})
	{
		FDynLibrary library (ConstString (String (name.c_str ())));
		EXPECT_FALSE (library.isLoaded ()) << name;
		EXPECT_NE (library.getLoadError ()[0], 0) << name;
		EXPECT_EQ (library.getFunction ("vdTestModuleAdd"), nullptr);
		EXPECT_FALSE (library.unload ());
	}
}
