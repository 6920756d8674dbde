/*
 * Checks the menus and string lists made from the component registry and the module manager: their
 * order, titles, tags and targets, and what comes back when there is nothing to list. The registry
 * test registers a few classes and reads only their descriptions. The module test writes small
 * bundles to a temporary folder and scans them with a manager that creates bare modules. The raw
 * menus and values handed back are released by hand.
 */
#include "components/fcomponentregistry.h"
#include "components/fmodulemanager.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "storage/sysfolders.h"
#include "ui/menus/umenu.h"
#include "values/ustringvalue.h"
#include "vdtest/tempfolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Registration wants a create function; no component is created here, so null is enough.
FUnknown* makeNothing (FUnknown*, FComponentDescription*, int64)
{
	return nullptr;
}

TEST (ComponentMenus, OneEntryPerClassOfTheCategory)
{
	auto registry = IPtr<FComponentRegistry>::adopt (new FComponentRegistry);
	// Beta is registered before Alpha, so the expected order below cannot come from the order of
	// registration.
	registry->registerClass ("Menu Test", "Beta", 1, makeNothing, FUID (0xB0000000, 0, 0, 2));
	registry->registerClass ("Menu Test", "Alpha", 1, makeNothing, FUID (0xA0000000, 0, 0, 1));
	// This category only begins with "Menu Test"; a prefix match would make the count below 3.
	registry->registerClass ("Menu Tests", "Other", 1, makeNothing);
	auto target = IPtr<CmObject>::adopt (new CmObject);

	UMenu* menu = registry->makeMenu ("Menu Test", target.get ());
	ASSERT_TRUE (menu);
	ASSERT_EQ (menu->countItems (), 2);
	const struct
	{
		const char16* title;
		// The id's four 32-bit parts as eight hex digits each: 0xA0000000, 0, 0, 1 ends in
		// 00000001.
		const char8* classId;
	} expected[] = {{u"Alpha", "A0000000000000000000000000000001"}, {u"Beta", "B0000000000000000000000000000002"}};
	for (int32 i = 0; i < 2; i++)
	{
		UMenuItem* item = menu->getItem (i);
		EXPECT_EQ (item->getTitle (), ConstString (expected[i].title));
		EXPECT_EQ (item->getTag (), i);
		EXPECT_EQ (item->getTarget (), target.get ());
		EXPECT_EQ (item->getName (), ConstString (expected[i].classId));
	}
	menu->release ();
	EXPECT_EQ (registry->makeMenu ("Empty", target.get ()), nullptr);
	EXPECT_EQ (registry->makeMenu ("menu test", target.get ()), nullptr); // categories keep their case

	UStringListValue* names = registry->makeNameListValue ("Menu Test");
	ASSERT_TRUE (names);
	ASSERT_EQ (names->count (), 2);
	EXPECT_EQ (ConstString (names->getStringAt (0)), ConstString (u"Alpha"));
	EXPECT_EQ (ConstString (names->getStringAt (1)), ConstString (u"Beta"));
	names->release ();
	EXPECT_EQ (registry->makeNameListValue ("Empty"), nullptr);
}

// Accepts every module it is offered without loading anything.
class PlainManager : public FModuleManager
{
public:
	FModuleBase* createModule (const FPath& path) override { return new FModuleBase (&path); }
};

TEST (ComponentMenus, OneEntryPerModuleInListOrder)
{
	// Declared first, so the folder outlives the manager that scans it.
	vdtest::TempFolder temp;
	SysFolders::setOverride (SysFolders::kPreferences, temp.path ().c_str ());
	// Bundles whose executable has a header of this machine: enough for the
	// architecture check, and nothing is ever loaded.
	std::string header (64, '\0');
	header[0] = 0x7F, header[1] = 'E', header[2] = 'L', header[3] = 'F', header[4] = 2, header[5] = 1, header[6] = 1;
	header[16] = 3, header[18] = 62;
	for (const char* name : {"Reverb", "Delay"})
	{
		// "Reverb" gives Components/Reverb.bundle/Contents/x86_64-linux/Reverb.so: the file
		// repeats the bundle's name.
		const fs::path folder = temp.path () / "Components" / (std::string (name) + ".bundle") / "Contents" / "x86_64-linux";
		fs::create_directories (folder);
		// The unnamed stream closes at the end of the statement, so the bytes are written before
		// the scan reads them.
		std::ofstream (folder / (std::string (name) + ".so"), std::ios::binary) << header;
	}
	auto manager = IPtr<PlainManager>::adopt (new PlainManager);
	auto target = IPtr<CmObject>::adopt (new CmObject);
	UMenu* empty = manager->makeModuleMenu (target.get ());
	ASSERT_TRUE (empty);
	EXPECT_EQ (empty->countItems (), 0);
	empty->release ();
	UStringListValue* none = manager->makeModuleListValue (nullptr);
	EXPECT_EQ (none->count (), 0);
	none->release ();

	FNPath folder (FPath::kFolder);
	folder.setNativePath ((temp.path () / "Components").c_str ());
	// Fatal when it fails, as the loops below read modules 0 and 1 without a null check.
	ASSERT_EQ (manager->scanFolder (folder, nullptr), 2);
	UMenu* menu = manager->makeModuleMenu (target.get ());
	ASSERT_EQ (menu->countItems (), 2);
	// Titles are compared with the manager's own list, not with fixed names, so the test holds in
	// whichever order the scan finds the two folders.
	for (int32 i = 0; i < 2; i++)
	{
		String name;
		manager->getModuleAt (i)->getName (name);
		EXPECT_EQ (menu->getItem (i)->getTitle (), name);
		EXPECT_EQ (menu->getItem (i)->getTag (), i);
		EXPECT_EQ (menu->getItem (i)->getTarget (), target.get ());
	}
	menu->release ();
	UStringListValue* list = manager->makeModuleListValue (u"All Modules");
	// The first entry, the separator and two modules.
	ASSERT_EQ (list->count (), 4);
	EXPECT_EQ (ConstString (list->getStringAt (0)), ConstString (u"All Modules"));
	// Spelled out rather than taken from UMenu::kSeparatorTitle, so a change of that text shows up
	// here.
	EXPECT_EQ (ConstString (list->getStringAt (1)), ConstString (u"~-~"));
	for (int32 i = 0; i < 2; i++)
	{
		String name;
		manager->getModuleAt (i)->getName (name);
		EXPECT_EQ (ConstString (list->getStringAt (i + 2)), name);
	}
	list->release ();
	// The manager goes while the override still applies; the override is shared state and is
	// cleared for the tests that follow.
	manager = nullptr;
	SysFolders::setOverride (SysFolders::kPreferences, nullptr);
}

} // namespace
