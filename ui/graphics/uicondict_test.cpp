/*
 * Exercises the icon dictionary on the headless platform, where icons are told apart by width and
 * platform requests are counted. The tests go through lookup by path, URL, name and drive type,
 * the reference counts behind those lookups, and the case where the platform supplies nothing.
 * Each test opens a HeadlessScope before it makes its dictionary, because the dictionary asks the
 * platform services for its icons. Pointers from the dictionary's own getters are borrowed, while
 * getFileIcon returns a reference the caller must release.
 */
#include "ui/graphics/uicondict.h"

#include "core/iptr.h"
#include "platform/headless/headlessservices.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"
#include "storage/furl.h"
#include "storage/sysvolumes.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

// Reads the count through the value release returns; the addRef before it keeps the object alive
// and leaves the count as it was.
uint32 iconReferences (CmObject* object)
{
	object->addRef ();
	return object->release ();
}

// The caller owns the path. The kind has to be given for a folder, since the text alone is not
// used here to tell the two apart.
IPtr<FNPath> iconTestPath (const char* text, int16 kind = FPath::kFile)
{
	auto path = IPtr<FNPath>::adopt (new FNPath (kind));
	path->setNativePath (text);
	return path;
}

// Gives -1 for a missing icon, so that a failed lookup shows up as a wrong width and not as a null
// access.
int32 iconWidth (UBitmap* bitmap)
{
	return bitmap ? bitmap->getWidth () : -1;
}

} // namespace

// Follows one dictionary through folders, then files, then URLs; later steps rely on icons that
// earlier ones left in the cache.
TEST (IconDict, FoldersFileTypesAndUrls)
{
	uitest::HeadlessScope scope;
	UIconDict dict;
	EXPECT_EQ (UIconDict::instance (), &dict);
	// The widths identify the headless icons: 10 is the closed folder, 11 the open one.
	EXPECT_EQ (iconWidth (dict.getClosedFolderIcon ()), 10);
	EXPECT_EQ (iconWidth (dict.getOpenFolderIcon ()), 11);

	// A folder answers the folder icons and never the file-type entries.
	auto folder = iconTestPath ("/tmp/some folder", FPath::kFolder);
	// Plants a 5 pixel wide decoy under the folder's own file type. A lookup that consulted the
	// file types first would return it in the two checks below.
	dict.setIconForFileType (folder->getFileType (), new UBitmap (UPoint (5, 5), 0), true, 0);
	EXPECT_EQ (dict.getIcon (folder.get (), true, 0), dict.getOpenFolderIcon ());
	EXPECT_EQ (dict.getIcon (folder.get (), false, 0), dict.getClosedFolderIcon ());

	// The second file of a type gets the cached icon.
	auto first = iconTestPath ("/tmp/a.wav");
	auto second = iconTestPath ("/tmp/other/b.wav");
	// Nothing is stored for this type yet, so this lookup makes the first platform request and
	// fills slot 0.
	UBitmap* icon = dict.getIcon (first.get (), false, 0);
	ASSERT_TRUE (icon);
	EXPECT_EQ (icon->getWidth (), 32);
	EXPECT_EQ (dict.getIcon (second.get (), false, 0), icon);
	// Still one request after two lookups: the second path shares only the type with the first,
	// not the folder or the name.
	EXPECT_EQ (HeadlessServices::countFileIconRequests (), 1);
	EXPECT_EQ (iconReferences (icon), 1u) << "the caller borrows it";
	// The other variant is a slot of its own.
	EXPECT_NE (dict.getIcon (second.get (), false, 1), icon);
	EXPECT_EQ (HeadlessServices::countFileIconRequests (), 2);

	// A URL: its protocol's icon, even when the URL names a known file type;
	// else the file type's; else the URL icon.
	auto http = IPtr<FUrl>::adopt (new FUrl (String ("http://host/a.wav")));
	// No icon is stored under "http" yet, so the URL's file type decides and the cached icon of
	// the .wav files comes back.
	EXPECT_EQ (dict.getIcon (http.get (), false, 0), icon);
	dict.setIconByName ("http", new UBitmap (UPoint (7, 7), 0), true, 0);
	EXPECT_EQ (iconWidth (dict.getIcon (http.get (), false, 0)), 7);
	auto ftp = IPtr<FUrl>::adopt (new FUrl (String ("ftp://host/folder/")));
	// This URL has neither a protocol icon nor a file name to take a type from, and no URL icon is
	// set, so all three steps come up empty.
	EXPECT_EQ (dict.getIcon (ftp.get (), false, 0), nullptr);
	auto urlIcon = IPtr<UBitmap>::adopt (new UBitmap (UPoint (9, 9), 0));
	dict.setUrlIcon (urlIcon.get ());
	EXPECT_EQ (dict.getIcon (ftp.get (), false, 0), urlIcon.get ());

	// getFileIcon hands out a reference of the caller's own.
	auto fromDict = IPtr<UBitmap>::adopt (getFileIcon (second.get (), 0));
	EXPECT_EQ (fromDict.get (), icon);
	EXPECT_EQ (getFileIcon (nullptr, 0), nullptr);
}

// Checks who holds which reference when icons are stored, replaced and stored again, then how
// drive types map to the named icons.
TEST (IconDict, StoringByNameAndDrives)
{
	uitest::HeadlessScope scope;
	UIconDict dict;
	auto kept = IPtr<UBitmap>::adopt (new UBitmap (UPoint (3, 3), 0));
	// With false the dictionary adds a reference and the test keeps its own, which makes two. With
	// true, as further down, it takes over the one the new bitmap was created with.
	dict.setIconByName ("Floppy", kept.get (), false, 0);
	EXPECT_EQ (iconReferences (kept.get ()), 2u);
	dict.setIconByName ("Floppy", kept.get (), false, 0); // the same again: still one of the dictionary's
	EXPECT_EQ (iconReferences (kept.get ()), 2u);
	dict.setIconByName ("Floppy", new UBitmap (UPoint (4, 4), 0), true, 0);
	EXPECT_EQ (iconReferences (kept.get ()), 1u) << "the replaced icon is released";
	// Three stores under one name still count as one entry.
	EXPECT_EQ (dict.countEntries (), 1);

	dict.setIconByName (UIconDict::kHarddisk, new UBitmap (UPoint (2, 2), 0), true, 0);
	dict.setIconByName (UIconDict::kCdRom, new UBitmap (UPoint (8, 8), 0), true, 0);
	dict.setIconByName (UIconDict::kNetworkDrive, new UBitmap (UPoint (32, 32), 0), true, 0);
	// Each named icon is as wide as the number of its drive type, so 4 finds the "Floppy" bitmap
	// stored above. The types 0 and 64 have no icon of their own and fall back to the hard disk's
	// width of 2.
	struct Case
	{
		int32 driveType;
		int32 width;
	} cases[] = {{2, 2}, {4, 4}, {8, 8}, {32, 32}, {0, 2}, {64, 2}};
	for (const Case& c : cases)
		EXPECT_EQ (iconWidth (dict.getDriveIcon (c.driveType, 0)), c.width) << c.driveType;
	// Only variant 0 was stored; a missing variant is not replaced by the other one.
	EXPECT_EQ (dict.getDriveIcon (4, 1), nullptr);
	EXPECT_EQ (dict.getIconByName ("floppy", 0), nullptr) << "names are case-sensitive";

	// A second dictionary does not take the process-wide place.
	{
		UIconDict other;
		EXPECT_EQ (UIconDict::instance (), &dict);
	}
	// The end of the second dictionary must not clear the place the first one still holds.
	EXPECT_EQ (UIconDict::instance (), &dict);
}

// Feeds the volume scan a made-up mount table with a local disk, two network shares and a proc
// entry, then checks which icons registration stored.
TEST (IconDict, SystemIconsAndVolumes)
{
	uitest::HeadlessScope scope;
	vdtest::TempFolder temp;
	std::string table = (temp.path () / "mountinfo").string ();
	std::filesystem::create_directories (temp.path () / "sys");
	// The stream is a temporary, so the file is flushed and closed at the end of this statement,
	// before the table is used.
	std::ofstream (table) << "1 0 0:30 / / rw - ext4 /dev/sda1 rw\n"
	                         "36 1 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
	                         "37 1 0:51 / /mnt/other rw - nfs4 server:/other rw\n"
	                         "20 1 0:20 / /proc rw - proc proc rw\n";
	SysVolumes::setOverride (table.c_str (), (temp.path () / "sys").string ().c_str ());
	UIconDict dict;
	dict.registerSystemIcons ();
	// The override is process-wide and is taken back at once. The lookups below answer from what
	// registration has already stored.
	SysVolumes::setOverride (nullptr, nullptr);

	EXPECT_EQ (iconWidth (dict.getIconByName (UIconDict::kDesktop, 0)), 12);
	EXPECT_EQ (iconWidth (dict.getIconByName (UIconDict::kMyComputer, 0)), 13);
	EXPECT_EQ (iconWidth (dict.getIconByName (UIconDict::kRecycleBin, 0)), 14);
	EXPECT_EQ (iconWidth (dict.getDriveIcon (2, 0)), 33) << "volumes are folders";
	EXPECT_EQ (iconWidth (dict.getDriveIcon (32, 0)), 33);
	EXPECT_EQ (dict.getDriveIcon (8, 0), nullptr);
	// The five are desktop, computer, recycle bin, hard disk and network drive. The two shares use
	// one name, and the proc line adds nothing.
	EXPECT_EQ (dict.countEntries (), 5) << "a later network volume replaced the earlier one's icon";
}

// Without platform icons lookups give null and leave no empty entries behind.
TEST (IconDict, WithoutPlatformIcons)
{
	uitest::HeadlessScope scope;
	// Switched off before the dictionary exists, so that no platform icon can already be in it.
	HeadlessServices::setIconsAvailable (false);
	UIconDict dict;
	dict.registerSystemIcons ();
	EXPECT_EQ (dict.getClosedFolderIcon (), nullptr);
	EXPECT_EQ (dict.countEntries (), 0);
	auto file = iconTestPath ("/tmp/a.wav");
	EXPECT_EQ (dict.getIcon (file.get (), false, 0), nullptr);
	EXPECT_EQ (getFileIcon (file.get (), 0), nullptr);
	// What is cached still answers.
	dict.setIconForFileType (file->getFileType (), new UBitmap (UPoint (6, 6), 0), true, 0);
	EXPECT_EQ (iconWidth (dict.getIcon (file.get (), false, 0)), 6);
}

TEST (IconDict, AVariantOutsideTheTwoSlotsIsNeitherCachedNorHandedOutFreed)
{
	uitest::HeadlessScope scope;
	UIconDict dict;
	auto file = iconTestPath ("/tmp/a.wav");
	// getIcon lends its result, and with no slot to hold the icon nobody would own it; the answer
	// is therefore null.
	EXPECT_EQ (dict.getIcon (file.get (), false, 2), nullptr);
	EXPECT_EQ (dict.countEntries (), 0);
	// getFileIcon falls back to a fresh platform icon of the caller's own.
	auto fresh = IPtr<UBitmap>::adopt (getFileIcon (file.get (), -1));
	ASSERT_TRUE (fresh);
	EXPECT_EQ (fresh->getWidth (), 32);
	// The single reference is the test's own, which shows that the dictionary kept none.
	EXPECT_EQ (iconReferences (fresh.get ()), 1u);
	EXPECT_EQ (dict.countEntries (), 0);
}
