/*
 * Runs the preset pool against real files in a temporary folder and checks which lists come back
 * after a restart, which files appear, and what happens to files that cannot be read or written.
 * The fixture redirects the settings and program folders, so code that uses the default folders,
 * such as loadAtStart or a file-backed list without a folder, also lands in the temporary tree. A
 * restart is played by saving one pool object and loading another from the same folder. The tests
 * build their own pools and leave the process-wide instance alone.
 */
#include "components/fpresetpool.h"

#include "components/fpresetlist.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fnpath.h"
#include "storage/sysfolders.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A null name becomes "(none)", because building a u16string from a null pointer is undefined; a
// missing preset then shows up as a failed comparison instead of a crash.
std::u16string poolNameOf (FPresetList* list, int32 preset)
{
	const char16* text = list->getPresetName (preset);
	return text ? std::u16string (text) : std::u16string (u"(none)");
}

// The settings folder and the program's folder point into a temporary folder.
class PresetPoolTest : public ::testing::Test
{
protected:
	// Must stay above the paths, which are initialised from it in declaration order. Once SetUp
	// has redirected the two roots, user and shipped are where the pool looks for its default
	// folders.
	vdtest::TempFolder temp;
	fs::path prefs = temp.path () / "prefs";
	fs::path program = temp.path () / "program";
	fs::path user = prefs / "Velora Dozu" / "Presets";
	fs::path shipped = program / "Presets";

	// Creates only the two roots. Neither Presets folder exists yet, so what a test writes before
	// loadAtStart decides whether seeding, loading or importing takes place.
	void SetUp () override
	{
		fs::create_directories (prefs);
		fs::create_directories (program);
		SysFolders::setOverride (SysFolders::kPreferences, prefs.string ().c_str ());
		SysFolders::setOverride (SysFolders::kProgramFolder, program.string ().c_str ());
	}
	// The overrides are static state and would outlast the fixture, so both are reset while the
	// temporary folder still exists.
	void TearDown () override
	{
		SysFolders::setOverride (SysFolders::kPreferences, nullptr);
		SysFolders::setOverride (SysFolders::kProgramFolder, nullptr);
	}

	static FNPath* folderPath (const fs::path& folder)
	{
		auto* path = new FNPath (FPath::kFolder);
		path->setNativePath (folder.string ().c_str ());
		path->setKind (FPath::kFolder);
		return path;
	}
	static bool save (FPresetPool& pool, const fs::path& folder)
	{
		IPtr<FNPath> path = IPtr<FNPath>::adopt (folderPath (folder));
		return pool.savePresets (*path);
	}
	static bool load (FPresetPool& pool, const fs::path& folder)
	{
		IPtr<FNPath> path = IPtr<FNPath>::adopt (folderPath (folder));
		return pool.loadPresets (*path);
	}
	// Binary mode keeps the bytes exactly as given, so a later comparison with the same string
	// also holds on platforms that translate line ends.
	static void write (const fs::path& file, const std::string& text)
	{
		fs::create_directories (file.parent_path ());
		std::ofstream (file, std::ios::binary) << text;
	}
	static void addPreset (FPresetList* list, const char16* name)
	{
		list->addPreset (new CmString (name), name, true, -1);
	}
};

TEST_F (PresetPoolTest, InMemoryListsByIDAndKind)
{
	FPresetPool pool;
	FPresetList* eq = pool.getList (u"EQ", FPresetPool::kInMemory, nullptr);
	// The lookup goes by ID alone for kinds 0 and 1: the first request fixed the kind as 0, and
	// asking again with kOwnFile neither changes it nor adds a second list.
	EXPECT_EQ (pool.getList (u"EQ", FPresetPool::kOwnFile, nullptr), eq);
	EXPECT_EQ (eq->getKind (), 0);
	EXPECT_TRUE (pool.hasList (u"EQ", 0));
	EXPECT_FALSE (pool.hasList (u"eq", 0));
	FPresetList* mixer = pool.getList (u"Mixer", FPresetPool::kOwnFile, nullptr);
	EXPECT_EQ (mixer->getKind (), 1);
	addPreset (eq, u"Flat");
	addPreset (mixer, u"Wide");

	// "EQ" goes into RAMPresets, "Mixer" into its own file.
	ASSERT_TRUE (save (pool, user));
	EXPECT_TRUE (fs::exists (user / "RAMPresets.xml"));
	EXPECT_TRUE (fs::exists (user / "Mixer.pxml"));
	EXPECT_FALSE (fs::exists (user / "EQ.pxml"));

	// Restarted: both come back, as their kinds.
	FPresetPool restarted;
	EXPECT_TRUE (load (restarted, user));
	FPresetList* eqAgain = restarted.getList (u"EQ", 0, nullptr);
	EXPECT_EQ (poolNameOf (eqAgain, 0), u"Flat");
	FPresetList* mixerAgain = restarted.getList (u"Mixer", 1, nullptr);
	EXPECT_EQ (mixerAgain->getKind (), 1);
	EXPECT_EQ (poolNameOf (mixerAgain, 0), u"Wide");
	IPtr<CmObject> value = IPtr<CmObject>::adopt (new CmString (u"Wide"));
	EXPECT_TRUE (value->isEqual (mixerAgain->getPresetObject (0)));

	// Loading the same folder again appends every preset a second time.
	EXPECT_TRUE (load (restarted, user));
	// 1 preset loaded before plus 1 loaded now gives 2. eqAgain is still valid because loading
	// merges into the existing list of that ID rather than replacing it.
	EXPECT_EQ (eqAgain->countPresets (false), 2);
}

TEST_F (PresetPoolTest, PresetsAreRenamedAndReloadedAfterARestart)
{
	{
		// The block ends the first pool before the second is made, so the names and the renamed
		// mark can come only from the file.
		FPresetPool pool;
		FPresetList* list = pool.getList (u"Strip", 0, nullptr);
		addPreset (list, u"Vocal");
		addPreset (list, u"Drums");
		ASSERT_TRUE (list->renamePreset (1, u"Kit"));
		ASSERT_TRUE (save (pool, user));
	}
	FPresetPool pool;
	load (pool, user);
	FPresetList* list = pool.getList (u"Strip", 0, nullptr);
	ASSERT_EQ (list->countPresets (false), 2);
	EXPECT_EQ (poolNameOf (list, 0), u"Vocal");
	EXPECT_EQ (poolNameOf (list, 1), u"Kit");
	EXPECT_TRUE (list->isPresetRenamed (1));
	EXPECT_FALSE (list->isPresetRenamed (0));
}

TEST_F (PresetPoolTest, FileBackedListsAreSharedWhileHeld)
{
	FPresetPool pool;
	FPresetList* first = pool.getList (u"Strip", FPresetPool::kFileBacked, nullptr);
	ASSERT_NE (first, nullptr);
	EXPECT_EQ (first->getKind (), 2);
	FPresetList* second = pool.getList (u"Strip", FPresetPool::kFileBacked, nullptr);
	EXPECT_EQ (second, first);
	EXPECT_TRUE (pool.hasList (u"Strip", 2));
	auto* value = new CmString (u"v");
	EXPECT_EQ (first->addPreset (value, u"One", true, -1), 1);
	value->release ();
	EXPECT_TRUE (fs::exists (user / "Strip" / "One.xml"));

	first->releaseList ();
	EXPECT_TRUE (pool.hasList (u"Strip", 2));
	second->releaseList (); // the last holder: the list leaves the registry and goes
	EXPECT_FALSE (pool.hasList (u"Strip", 2));
	FPresetList* third = pool.getList (u"Strip", FPresetPool::kFileBacked, nullptr);
	// The count is still 0 although One.xml exists: making the list does not read the folder, and
	// neither does this count. The name lookup on the next line does.
	EXPECT_EQ (third->countPresets (false), 0);
	EXPECT_EQ (poolNameOf (third, 0), u"One"); // a new object reads its folder again
	third->releaseList ();

	// Below a given folder: "Presets/<ID>" there.
	IPtr<FNPath> project = IPtr<FNPath>::adopt (folderPath (temp.path () / "project"));
	// The registry is searched by ID before the folder is considered, so the earlier "Strip" had
	// to be released first; otherwise that list would come back and the project folder would be
	// ignored.
	FPresetList* local = pool.getList (u"Strip", FPresetPool::kFileBacked, project.get ());
	value = new CmString (u"v");
	EXPECT_EQ (local->addPreset (value, u"Local", true, -1), 1);
	value->release ();
	EXPECT_TRUE (fs::exists (temp.path () / "project" / "Presets" / "Strip" / "Local.xml"));
	local->releaseList ();
	// As a folder name ".." would lead out of the presets folder, so the ID is refused with null
	// and there is nothing to release.
	EXPECT_EQ (pool.getList (u"..", FPresetPool::kFileBacked, nullptr), nullptr);
}

TEST_F (PresetPoolTest, FirstStartCopiesTheShippedPresets)
{
	{
		FPresetPool factory;
		addPreset (factory.getList (u"EQ", 0, nullptr), u"Factory");
		ASSERT_TRUE (save (factory, shipped));
	}
	write (shipped / "Strip" / "Shipped.xml", "x");
	FPresetPool pool;
	pool.loadAtStart ();
	EXPECT_TRUE (fs::exists (user / "RAMPresets.xml"));
	EXPECT_TRUE (fs::exists (user / "Strip" / "Shipped.xml"));
	EXPECT_EQ (poolNameOf (pool.getList (u"EQ", 0, nullptr), 0), u"Factory");

	// Later starts read the user's folder only.
	fs::remove (user / "RAMPresets.xml");
	{
		// savePresets also writes RAMPresets.xml, even for a pool without kind 0 presets. Saving
		// to a staging folder and moving just Mixer.pxml leaves a user folder that exists but has
		// no RAMPresets.xml, which is the case under test.
		FPresetPool mixer;
		addPreset (mixer.getList (u"Mixer", 1, nullptr), u"Mine");
		ASSERT_TRUE (save (mixer, temp.path () / "staging"));
		fs::rename (temp.path () / "staging" / "Mixer.pxml", user / "Mixer.pxml");
	}
	FPresetPool later;
	later.loadAtStart ();
	EXPECT_FALSE (later.hasList (u"EQ", 0)); // the shipped folder was not read
	EXPECT_EQ (poolNameOf (later.getList (u"Mixer", 1, nullptr), 0), u"Mine");
}

TEST_F (PresetPoolTest, TheOldPoolFileIsImportedOnceAndKept)
{
	// Presets2.bin: a container record of lists in the binary archive form.
	{
		auto* list = new FPresetList (u"Old EQ");
		addPreset (list, u"Vintage");
		CmLinkedList record;
		record.ownership = CmContainer::kOwns;
		record.append (list);
		FMemoryStream stream;
		{
			FNewArchive archive (&stream, true);
			ASSERT_TRUE (record.store (archive));
		}
		std::ofstream (program / "Presets2.bin", std::ios::binary)
		    .write (reinterpret_cast<const char*> (stream.getData ()), stream.getSize ());
	}
	const std::string original = vdtest::readFile (program / "Presets2.bin");
	FPresetPool pool;
	pool.loadAtStart ();
	FPresetList* imported = pool.getList (u"Old EQ", 0, nullptr);
	EXPECT_EQ (imported->getKind (), 0);
	EXPECT_EQ (poolNameOf (imported, 0), u"Vintage");
	// Never deleted from the installation; the import is in the user's folder.
	EXPECT_EQ (vdtest::readFile (program / "Presets2.bin"), original);
	EXPECT_TRUE (fs::exists (user / "RAMPresets.xml"));

	FPresetPool next;
	next.loadAtStart ();
	// A second import would merge into the list again and give 2. The count stays 1 because this
	// start finds the saved RAMPresets.xml in the user folder and does not reach the old file.
	EXPECT_EQ (next.getList (u"Old EQ", 0, nullptr)->countPresets (false), 1);
}

TEST_F (PresetPoolTest, EmptyListsWriteAnEmptyPool)
{
	FPresetPool pool;
	pool.getList (u"EQ", 0, nullptr);
	pool.getList (u"Mixer", 1, nullptr);
	ASSERT_TRUE (save (pool, user));
	const std::string document = vdtest::readFile (user / "RAMPresets.xml");
	// An empty pool still writes its root element, but no "Lists" attribute, and an empty own-file
	// list gets no file.
	EXPECT_NE (document.find ("<root name=\"Pool\">"), std::string::npos) << document;
	EXPECT_EQ (document.find ("Lists"), std::string::npos) << document;
	EXPECT_FALSE (fs::exists (user / "Mixer.pxml"));
}

TEST_F (PresetPoolTest, AnUnreadablePoolFileIsKeptAndSetAside)
{
	// Cut off: the reader would take what is there for a whole document.
	const std::string damaged = "<?xml version=\"1.0\"?>\r<Presets>\r   <rootObjects>\r      <root name=\"Pool\">\r";
	write (user / "RAMPresets.xml", damaged);
	// Just as unreadable: had the pool fallen back to this file, the count of unreadable files
	// below would not stay at 1.
	write (shipped / "RAMPresets.xml", "never read");
	FPresetPool pool;
	pool.loadAtStart ();
	EXPECT_EQ (pool.countLists (), 0); // nothing loaded, and nothing else tried
	ASSERT_EQ (pool.countUnreadableFiles (), 1);
	EXPECT_EQ (pool.unreadableFileAt (0), (user / "RAMPresets.xml").string ());
	EXPECT_EQ (vdtest::readFile (user / "RAMPresets.xml"), damaged);

	// Saving writes the new presets and keeps the damaged file beside them.
	addPreset (pool.getList (u"EQ", 0, nullptr), u"New");
	ASSERT_TRUE (save (pool, user));
	ASSERT_EQ (pool.countSetAsideFiles (), 1);
	EXPECT_EQ (pool.setAsideFileAt (0), (user / "RAMPresets (unreadable).xml").string ());
	EXPECT_EQ (vdtest::readFile (user / "RAMPresets (unreadable).xml"), damaged);
	// Moving the file aside takes its path off the unreadable list, so later saves under that name
	// replace the pool's own file normally.
	EXPECT_EQ (pool.countUnreadableFiles (), 0);
	FPresetPool restarted;
	EXPECT_TRUE (load (restarted, user));
	EXPECT_EQ (poolNameOf (restarted.getList (u"EQ", 0, nullptr), 0), u"New");
}

TEST_F (PresetPoolTest, AnUnreadableListFileIsNeitherOverwrittenNorDeleted)
{
	write (user / "Mixer.pxml", "not a preset list");
	FPresetPool pool;
	EXPECT_FALSE (load (pool, user));
	EXPECT_EQ (pool.countUnreadableFiles (), 1);
	// The list of that ID is empty: its file is not taken for an emptied list.
	pool.getList (u"Mixer", 1, nullptr);
	save (pool, user);
	EXPECT_EQ (vdtest::readFile (user / "Mixer.pxml"), "not a preset list");
	// With presets, the unreadable file is moved aside first.
	addPreset (pool.getList (u"Mixer", 1, nullptr), u"Wide");
	ASSERT_TRUE (save (pool, user));
	EXPECT_EQ (vdtest::readFile (user / "Mixer (unreadable).pxml"), "not a preset list");
	FPresetPool restarted;
	EXPECT_TRUE (load (restarted, user));
	EXPECT_EQ (poolNameOf (restarted.getList (u"Mixer", 1, nullptr), 0), u"Wide");
	// A list that really became empty loses its file.
	restarted.getList (u"Mixer", 1, nullptr)->removePreset (0);
	// This pool could read Mixer.pxml, so the file is not protected, and a list that went from 1
	// preset to 0 has its file deleted. The equally empty list above left the file alone because
	// it had not been readable.
	ASSERT_TRUE (save (restarted, user));
	EXPECT_FALSE (fs::exists (user / "Mixer.pxml"));
}

TEST_F (PresetPoolTest, AFailedWriteKeepsThePreviousFiles)
{
	FPresetPool pool;
	FPresetList* eq = pool.getList (u"EQ", 0, nullptr);
	FPresetList* mixer = pool.getList (u"Mixer", 1, nullptr);
	addPreset (eq, u"Kept");
	addPreset (mixer, u"Kept");
	ASSERT_TRUE (save (pool, user));
	const std::string ram = vdtest::readFile (user / "RAMPresets.xml");
	const std::string own = vdtest::readFile (user / "Mixer.pxml");
	// The name has 42 characters, so 200 copies add at least 8400 to each document, and neither
	// can fit the limit of 100 set below.
	for (int32 i = 0; i < 200; i++)
	{
		addPreset (eq, u"A longer name that makes the document grow");
		addPreset (mixer, u"A longer name that makes the document grow");
	}
	{
		vdtest::FileSizeLimit limit (100);
		EXPECT_FALSE (save (pool, user));
	}
	EXPECT_EQ (vdtest::readFile (user / "RAMPresets.xml"), ram);
	EXPECT_EQ (vdtest::readFile (user / "Mixer.pxml"), own);
}

TEST_F (PresetPoolTest, ListEntriesThatCannotBeReadAreSkipped)
{
	{
		FPresetPool pool;
		addPreset (pool.getList (u"A", 0, nullptr), u"a");
		addPreset (pool.getList (u"B", 0, nullptr), u"b");
		ASSERT_TRUE (save (pool, user));
	}
	// The first entry loses its ID.
	std::string document = vdtest::readFile (user / "RAMPresets.xml");
	const std::string id = "<string name=\"ID\" value=\"A\" wide=\"true\"/>";
	const size_t at = document.find (id);
	// Stops the test with the document in the message if the writer's element text ever differs;
	// erasing at npos would throw instead.
	ASSERT_NE (at, std::string::npos) << document;
	document.erase (at, id.size ());
	write (user / "RAMPresets.xml", document);

	FPresetPool pool;
	EXPECT_TRUE (load (pool, user));
	EXPECT_FALSE (pool.hasList (u"A", 0));
	ASSERT_TRUE (pool.hasList (u"B", 0)); // the entries after it are still read
	EXPECT_EQ (poolNameOf (pool.getList (u"B", 0, nullptr), 0), u"b");
	EXPECT_EQ (pool.countUnreadableFiles (), 1); // partly read: protected all the same
}

} // namespace
