#include "plugins/hosting/launchitems.h"

#include "core/iptr.h"
#include "devices/studio/pstudio.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fxmlarchive.h"
#include "ui/app/uitestsupport.h"
#include "vdtest/tellinghost.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void writeLaunchItem (const std::filesystem::path& file, const char8* root, const char16* name, const char16* path)
{
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	set->setString ("name", ConstString (name));
	set->setString ("path", ConstString (path));
	FNPath target (vdtest::utf16 (file.string ()).c_str (), FPath::kFile);
	FNFileSystem& files = FNFileSystem::instance ();
	FStream* stream = files.createStream (target, kStreamWrite, nullptr);
	ASSERT_TRUE (stream);
	{
		FXmlArchive archive (stream, FXmlArchive::kWrite);
		EXPECT_TRUE (archive.writeSet (root, *set));
	}
	files.closeStream (stream);
}

} // namespace

TEST (LaunchItems, ItemsBesideTheProgramBecomeStudioDevices)
{
	uitest::HeadlessScope scope;
	auto studio = IPtr<PStudio>::adopt (new PStudio);
	namespace fs = std::filesystem;
	fs::path contents = scope.root () / "Velora.app" / "Contents";
	fs::create_directories (contents);
	fs::path items = scope.root () / "Launch Items"; // beside the application: the third place
	fs::create_directories (items);
	{
		std::ofstream tool (items / "tool.sh");
		tool << "#!/bin/sh\nexit 0\n";
	}
	fs::permissions (items / "tool.sh", fs::perms::owner_all);
	writeLaunchItem (items / "a.xml", "launcher", u"Tool", u"tool.sh");
	writeLaunchItem (items / "b.xml", "launcher", u"Tool", u"/bin/true");
	writeLaunchItem (items / "c.xml", "other", u"Wrong", u"/bin/true");
	writeLaunchItem (items / "d.xml", "launcher", u"Missing", u"no-such-program-here");

	FNPath start (vdtest::utf16 (contents.string ()).c_str (), FPath::kFolder);
	auto folder = IPtr<FNPath>::adopt (findLaunchItemsFolder (start));
	ASSERT_TRUE (folder);
	String found;
	folder->getFullPath (found);
	EXPECT_EQ (vdtest::utf8 (found.text16 ()), items.string ());

	EXPECT_EQ (createLaunchDevices (*folder), 2);
	auto* first = FCast<PLaunchDevice> (studio->findDeviceByName (u"Tool"));
	auto* second = FCast<PLaunchDevice> (studio->findDeviceByName (u"Tool 2"));
	ASSERT_TRUE (first && second); // the second name made unique
	EXPECT_EQ (studio->findDeviceByName (u"Wrong"), nullptr);
	EXPECT_EQ (studio->findDeviceByName (u"Missing"), nullptr);
	EXPECT_EQ (first->getNodeFlags () & 0x102, 0x102);
	EXPECT_EQ (studio->countDevicePanels (), 2);

	// A view request starts the program; kind 100 does not.
	PLaunchDevice* tool = vdtest::utf8 (first->getProgramPath ().text16 ()).find ("tool.sh") != std::string::npos ? first : second;
	EXPECT_EQ (tool->createView (100), nullptr);
	EXPECT_EQ (tool->countLaunches (), 0);
	EXPECT_EQ (tool->createView (0), nullptr);
	EXPECT_EQ (tool->countLaunches (), 1);
	studio->removeAllDevices ();
}

TEST (LaunchItems, NoFolderBeforeTheRoot)
{
	uitest::HeadlessScope scope;
	std::filesystem::path deep = scope.root () / "a" / "b";
	std::filesystem::create_directories (deep);
	FNPath start (vdtest::utf16 (deep.string ()).c_str (), FPath::kFolder);
	FNPath* folder = findLaunchItemsFolder (start);
	EXPECT_EQ (folder, nullptr);
	if (folder)
		folder->release ();
}

// A program that is there at start-up but will not run when its entry is
// chosen (not executable, or removed since) is told once, in a warning that
// names the item; nothing counts as launched.
TEST (LaunchItems, AProgramThatCannotStartIsToldOnce)
{
	uitest::HeadlessScope scope;
	auto studio = IPtr<PStudio>::adopt (new PStudio);
	namespace fs = std::filesystem;
	fs::path items = scope.root () / "Launch Items";
	fs::create_directories (items);
	for (const char* name : {"plain.txt", "gone.sh"})
		std::ofstream (items / name) << "#!/bin/sh\nexit 0\n";
	fs::permissions (items / "plain.txt", fs::perms::owner_read | fs::perms::owner_write);
	fs::permissions (items / "gone.sh", fs::perms::owner_all);
	writeLaunchItem (items / "a.xml", "launcher", u"Notes", u"plain.txt");
	writeLaunchItem (items / "b.xml", "launcher", u"Gone", u"gone.sh");
	FNPath folder (vdtest::utf16 (items.string ()).c_str (), FPath::kFolder);
	ASSERT_EQ (createLaunchDevices (folder), 2);
	fs::remove (items / "gone.sh");

	for (const char16* name : {u"Notes", u"Gone"})
	{
		vdtest::TellingHost host;
		auto* device = FCast<PLaunchDevice> (studio->findDeviceByName (name));
		ASSERT_TRUE (device);
		EXPECT_EQ (device->createView (0), nullptr);
		EXPECT_EQ (device->countLaunches (), 0);
		const std::vector<std::string> told = host.warnings ();
		ASSERT_EQ (told.size (), 1u) << vdtest::utf8 (name);
		EXPECT_NE (told[0].find ("\"" + vdtest::utf8 (name) + "\""), std::string::npos) << told[0];
		EXPECT_NE (told[0].find ("could not start"), std::string::npos) << told[0];
	}
	studio->removeAllDevices ();
}

// A path written with "\" reads as one with "/"; one that starts with "."
// starts in the program's own contents folder, any other relative one in
// the items' folder.
TEST (LaunchItems, DotPathsStartInTheContentsFolderBackslashesReadAsSlashes)
{
	uitest::HeadlessScope scope;
	auto studio = IPtr<PStudio>::adopt (new PStudio);
	namespace fs = std::filesystem;
	FNPath* contentsFolder = FNPath::getWellKnownFolder (FNPath::kContentsFolder);
	ASSERT_TRUE (contentsFolder);
	String contentsText;
	contentsFolder->getFullPath (contentsText);
	contentsFolder->release ();
	const fs::path contents (vdtest::utf8 (contentsText.text16 ()));
	const fs::path items = scope.root () / "Launch Items";
	const fs::path player = contents / "Tools" / "player.sh";
	const fs::path mixer = items / "Shared" / "mixer.sh";
	for (const fs::path& program : {player, mixer})
	{
		fs::create_directories (program.parent_path ());
		std::ofstream (program) << "#!/bin/sh\nexit 0\n";
		fs::permissions (program, fs::perms::owner_all);
	}
	writeLaunchItem (items / "a.xml", "launcher", u"Player", u".\\Tools\\player.sh");
	writeLaunchItem (items / "b.xml", "launcher", u"Mixer", u"Shared\\mixer.sh");
	FNPath folder (vdtest::utf16 (items.string ()).c_str (), FPath::kFolder);
	EXPECT_EQ (createLaunchDevices (folder), 2);
	for (const auto& [name, program] : {std::pair (u"Player", player), std::pair (u"Mixer", mixer)})
	{
		auto* device = FCast<PLaunchDevice> (studio->findDeviceByName (name));
		ASSERT_TRUE (device) << vdtest::utf8 (name);
		std::error_code error;
		EXPECT_TRUE (fs::equivalent (fs::path (vdtest::utf8 (device->getProgramPath ().text16 ())), program, error))
		    << vdtest::utf8 (device->getProgramPath ().text16 ());
	}
	studio->removeAllDevices ();
}
