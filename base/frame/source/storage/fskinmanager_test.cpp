/*
 * Runs FSkinManager against real files: each test lays out skin folders, XML files and packs below
 * a temporary folder, then checks what is listed, validated and loaded. The fixture points the
 * system folders, the application name and the alert handler at test values before a manager is
 * used, and resets them afterwards, since they outlive a single test. Alerts and loaded paths
 * collect in static vectors, which lambdas without captures can reach.
 */
#include "storage/fskinmanager.h"

#include "components/applicationservices.h"
#include "components/zlibengine.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "storage/fresourcearchive.h"
#include "storage/sysfolders.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Without an application the "Application" element is left out altogether, which is a different
// case from an empty text. Both texts go in unescaped, so they must not contain quotes or markup
// characters.
std::string skinXml (const char* name, const char* application = nullptr)
{
	std::string text = "<skin><header><info name=\"Skin-Name\" value=\"" + std::string (name) +
	                   "\"/><info name=\"Author\" value=\"Us\"/>";
	if (application)
		text += "<info name=\"Application\" value=\"" + std::string (application) + "\"/>";
	return text + "<bitmap name=\"Preview-Bitmap\" url=\"preview.png\"/></header><resources/></skin>";
}

FNPath skinPath (const fs::path& path, int16 kind = FPath::kFile)
{
	return FNPath (vdtest::wide (path.c_str ()).text16 (), kind);
}

// Shared by all tests in this program, so SetUp clears it before the handler can add to it.
std::vector<std::string> alerts;

class SkinManagerTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		ZLibEngine::registerEngine ();
		registerResourcePackType ();
		alerts.clear ();
		previous = setAlertHandler ([] (const char16* message, const char16*, const char16*, const char16*, int32) {
			alerts.push_back (vdtest::utf8 (ConstString (message)));
			return 1;
		});
		fs::create_directories (temp.path () / "program" / "Skins");
		// Must be set before findSkins, which is expected to search "Skins" below the program
		// folder.
		SysFolders::setOverride (SysFolders::kProgramFolder, (temp.path () / "program").c_str ());
		fs::create_directories (temp.path () / "tmp");
		SysFolders::setOverride (SysFolders::kTemporaryItems, (temp.path () / "tmp").c_str ());
		FSkinManager::setApplicationName (u"Velora Dozu");
	}
	void TearDown () override
	{
		setAlertHandler (previous);
		SysFolders::setOverride (SysFolders::kProgramFolder, nullptr);
		SysFolders::setOverride (SysFolders::kTemporaryItems, nullptr);
		FSkinManager::setApplicationName (nullptr);
		// Keeps the loader installed by the menu test from outlasting it.
		FSkinManager::setSkinLoader (nullptr);
	}
	fs::path skins () const { return temp.path () / "program" / "Skins"; }
	void packSkin (const fs::path& source, const fs::path& pack)
	{
		IPtr<FResourceArchive> archive = IPtr<FResourceArchive>::adopt (new FResourceArchive (skinPath (pack)));
		// A failing ASSERT_TRUE leaves only this helper, which therefore has to return void; the
		// calling test carries on.
		ASSERT_TRUE (archive->packFolder (skinPath (source, FPath::kFolder), FResourceArchive::kIncludeSubfolders,
		                                  nullptr, nullptr));
		archive->close ();
	}

	vdtest::TempFolder temp;
	AlertHandler previous = nullptr;
};

std::vector<std::string> displayNames (FSkinManager& manager)
{
	std::vector<std::string> names;
	for (int32 i = 0; i < manager.countSkins (); i++)
	{
		String name;
		manager.getSkin (i)->getDisplayName (name);
		names.push_back (vdtest::utf8 (name));
	}
	// Sorted so that the comparison does not depend on the order in which the search listed the
	// skins.
	std::sort (names.begin (), names.end ());
	return names;
}

TEST_F (SkinManagerTest, SkinsAreFoundInFoldersAndPacks)
{
	// The fixture's name is "Velora Dozu"; this text contains it in other case and with a word
	// added, so the skin must pass.
	vdtest::writeFileWithFolders (temp.path () / "dark" / "skin.xml", skinXml ("Dark", "velora dozu live"));
	packSkin (temp.path () / "dark", skins () / "Dark.zrf");
	// Names no application at all and is accepted too.
	vdtest::writeFileWithFolders (skins () / "skin" / "skin.xml", skinXml ("Plain"));
	vdtest::writeFileWithFolders (skins () / "notes.txt", "not a skin");
	vdtest::writeFileWithFolders (skins () / "Foreign.xml", skinXml ("Foreign", "Another Program"));
	vdtest::writeFileWithFolders (skins () / "Broken.xml", "<skin><header>");

	FSkinManager manager;
	// Two of the five entries count: the pack and the folder. The text file, the foreign skin and
	// the broken XML are passed over.
	EXPECT_EQ (manager.findSkins (u"skin"), 2);
	EXPECT_EQ (displayNames (manager), (std::vector<std::string> {"Dark - Dark.zrf", "Plain - skin.xml"}));
	// The default name has no extension, and the path found is the XML file inside the folder, not
	// the folder.
	EXPECT_EQ (vdtest::utf8 (manager.getDefaultPath ().fullPath ()), (skins () / "skin" / "skin.xml").string ());
	EXPECT_TRUE (alerts.empty ()); // the search shows nothing

	// Validating with alerts names what failed.
	EXPECT_FALSE (manager.checkSkin (skinPath (skins () / "Foreign.xml"), true));
	EXPECT_FALSE (manager.checkSkin (skinPath (skins () / "Broken.xml"), true));
	ASSERT_EQ (alerts.size (), 2u);
	EXPECT_EQ (alerts[0], "'Foreign.xml' is no valid skin file for this application!");
	// rfind from position 0 can match only at the start, so this tests a prefix and leaves the
	// parser's own words open.
	EXPECT_EQ (alerts[1].rfind ("Skin validation failed: Xml Error: ", 0), 0u) << alerts[1];
	// Without alerts the same words go to the caller, who tells them once.
	String failure;
	EXPECT_FALSE (manager.checkSkin (skinPath (skins () / "Broken.xml"), false, &failure));
	EXPECT_EQ (vdtest::utf8 (failure), alerts[1]);
	EXPECT_EQ (alerts.size (), 2u);

	// A path listed twice is kept once; information comes with the pack.
	EXPECT_TRUE (manager.addSkin (skinPath (skins () / "Dark.zrf")));
	EXPECT_EQ (manager.countSkins (), 2);
	// A pack made from a path knows nothing else; validateSkin fills in its texts.
	FSkinPack pack (skinPath (skins () / "Dark.zrf"));
	ASSERT_TRUE (manager.validateSkin (pack, false));
	EXPECT_EQ (vdtest::utf8 (pack.author), "Us");
	EXPECT_EQ (vdtest::utf8 (pack.preview), "preview.png");
	// The pack keeps the preview as a plain FObject, so a bare object can play the picture.
	auto bitmap = IPtr<CmObject>::adopt (new CmObject);
	pack.setPreview (bitmap.get ());
	IPtr<FSkinPack> copy = IPtr<FSkinPack>::adopt (pack.clone ());
	EXPECT_EQ (copy->getPreview (), bitmap.get ());
	EXPECT_TRUE (copy->isEqual (&pack));
}

TEST_F (SkinManagerTest, WithoutSkinsFolderTheShippedPackIsTheDefault)
{
	// SetUp made this folder; the search has to manage without it.
	fs::remove_all (skins ());
	vdtest::writeFileWithFolders (temp.path () / "src" / "skin.xml", skinXml ("Shipped"));
	packSkin (temp.path () / "src", temp.path () / "program" / "Resources" / "skin.zrf");
	FSkinManager manager;
	EXPECT_EQ (manager.findSkins (u"skin"), 1);
	EXPECT_EQ (vdtest::utf8 (manager.getDefaultPath ().getName ()), "skin.zrf");
}

TEST_F (SkinManagerTest, MenuChoicesLoadSkinsLater)
{
	vdtest::writeFileWithFolders (skins () / "skin" / "skin.xml", skinXml ("Plain"));
	FSkinManager manager;
	ASSERT_EQ (manager.findSkins (u"skin"), 1);
	// Static because SkinLoader is a plain function pointer, so the lambda cannot capture; cleared
	// because it survives a repeated run.
	static std::vector<std::string> loaded;
	loaded.clear ();
	FSkinManager::setSkinLoader ([] (const FNPath& path) { loaded.push_back (vdtest::utf8 (path.fullPath ())); });
	// Only index 0 is listed, so 1 and -1 fall just outside the range on either side. All three
	// messages are answered with 1, yet only the last leads to a load.
	for (int64 tag : {1, -1, 0})
	{
		IPtr<FMessage> select = IPtr<FMessage>::adopt (new FMessage ("MenuSelect"));
		select->setInt ("Tag", tag);
		EXPECT_EQ (manager.handleMessage (select.get ()), 1);
	}
	EXPECT_TRUE (loaded.empty ()); // deferred
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (loaded, (std::vector<std::string> {(skins () / "skin" / "skin.xml").string ()}));

	SkinInfo info;
	manager.setCurrentSkin (skinPath (skins () / "skin" / "skin.xml"), info);
	EXPECT_EQ (manager.getCurrentIndex (), 0);
	info.texts["Skin-Name"] = String (u"Chosen");
	// This file is never created: making a path current lists it without needing it to exist, here
	// as the second entry.
	manager.setCurrentSkin (skinPath (temp.path () / "elsewhere.xml"), info);
	EXPECT_EQ (manager.countSkins (), 2);
	EXPECT_EQ (manager.getCurrentIndex (), 1);
}

} // namespace
