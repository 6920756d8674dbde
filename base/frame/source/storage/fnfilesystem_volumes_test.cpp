/*
 * Checks volume detection, volume listeners and tree walking of the native file system. The
 * fixture writes a small device tree and a mount table into a temporary folder and points
 * SysVolumes at both through setOverride; queries through SysVolumes and FNFileSystem then see
 * these disks in place of the machine's own, until TearDown clears the override. A test that
 * installs no table works with the real mounts. FNFileSystem is one instance shared by the whole
 * process, so tests must leave it as they found it.
 */
#include "storage/fnfilesystem.h"

#include "core/iptr.h"
#include "objects/cmarray.h"
#include "storage/sysvolumes.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/statfs.h>
#include <vector>

using vdtest::utf8;
using vdtest::wide;
namespace fs = std::filesystem;

namespace {

// A fake /sys with a few disks and a mount table that points at it; the
// volumes that tests look at through paths are mounted below <temp>/mnt.
class Volumes : public ::testing::Test
{
protected:
	void SetUp () override
	{
		// Links in the temporary path are resolved first. Mount points and file paths then begin
		// with the same text, which shortText and the loops over listed volumes cut off by plain
		// comparison.
		root = fs::canonical (temp.path ()).string ();
		mnt = root + "/mnt";
		// Disks: name, place in the device tree, removable flag, partitions
		// as "name=major:minor" (the disk's own number when it has none).
		struct Disk
		{
			const char* name;
			const char* place;
			const char* removable;
			// A null number leaves the partition out of /dev/block, so that only its name under
			// /class/block leads to it, as for sda2.
			std::vector<std::pair<const char*, const char*>> parts;
		};
		// sdb and sdc reach the same expected kind in different ways: sdb has the removable flag 0
		// but lies below a usb folder, while sdc has the flag 1 and no usb in its place.
		const Disk disks[] = {
		    {"sda", "pci0/ata1", "0", {{"sda1", "8:1"}, {"sda2", nullptr}}},
		    {"sdb", "pci0/usb1/1-1", "0", {{"sdb1", "8:17"}}},
		    {"sdc", "pci0/mmc0", "1", {{"sdc1", "8:33"}}},
		    {"nvme0n1", "pci0/nvme0", "0", {{"nvme0n1p2", "259:2"}}},
		    {"sr0", "pci0/ata2", "1", {}},
		    {"loop4", "virtual", "0", {}},
		};
		std::string sys = root + "/sys";
		fs::create_directories (sys + "/dev/block");
		fs::create_directories (sys + "/class/block");
		for (const Disk& disk : disks)
		{
			// The disk's name is the folder above its partitions: sda1 ends up in
			// <sys>/devices/pci0/ata1/block/sda/sda1, and following its link and going up one
			// level gives "sda".
			std::string folder = sys + "/devices/" + disk.place + "/block/" + disk.name;
			fs::create_directories (folder);
			write (folder + "/removable", std::string (disk.removable) + "\n");
			// A disk without partitions is linked under its own number: sr0 gets 11:0 and loop4
			// gets 7:4. Another such disk with the same choice of number would make the symlink
			// call throw, because the link exists already.
			if (disk.parts.empty ())
				fs::create_directory_symlink (folder, sys + "/dev/block/" + (disk.name[0] == 's' ? "11:0" : "7:4"));
			for (auto& [part, number] : disk.parts)
			{
				fs::create_directories (folder + "/" + part);
				// Partition folders have this file and disk folders do not, which tells the two
				// apart. The number in it is 1 even for nvme0n1p2.
				write (folder + "/" + part + "/partition", "1\n");
				fs::create_directory_symlink (folder + "/" + part, sys + "/class/block/" + part);
				if (number)
					fs::create_directory_symlink (folder + "/" + part, sys + "/dev/block/" + number);
			}
		}
		sysRoot = sys;
	}
	// The override is static state and outlives the fixture object. Without this call the next
	// test would still be pointed at the table of this one.
	void TearDown () override { SysVolumes::setOverride (nullptr, nullptr); }

	// The stream is a temporary, so the file is closed at the end of the statement and its text
	// can be read by the next one.
	static void write (const std::string& file, const std::string& text) { std::ofstream (file) << text; }

	// Installs a mount table; "M" in it stands for <temp>/mnt.
	void useTable (std::string text)
	{
		// The blank before the M is part of the match, so only the start of a field is replaced,
		// and at + 1 leaves that blank standing: " M/data" becomes " <temp>/mnt/data". The new
		// text no longer matches there, which lets the loop come to an end.
		for (size_t at; (at = text.find (" M/")) != std::string::npos;)
			text.replace (at + 1, 1, mnt);
		write (root + "/mountinfo", text);
		SysVolumes::setOverride ((root + "/mountinfo").c_str (), sysRoot.c_str ());
	}
	// <temp>/mnt/<relative> as a native path; folders are created.
	FNPath path (const std::string& relative, int16 kind = FPath::kFile)
	{
		// No create_directories is called here; a test that needs the folder on disk makes it
		// beforehand.
		return FNPath (wide ((mnt + "/" + relative).c_str ()).text16 (), kind);
	}
	// The full text with <temp>/mnt shortened to "M".
	std::string shortText (const FPath& p) const
	{
		// Paths outside <temp>/mnt, such as /proc, come back whole.
		std::string text = utf8 (p.fullPath ());
		if (text.compare (0, mnt.size (), mnt) == 0)
			text = "M" + text.substr (mnt.size ());
		return text;
	}

	vdtest::TempFolder temp;
	std::string root, mnt, sysRoot;
	FNFileSystem& files = FNFileSystem::instance ();
};

// One entry of the table per line: id, parent, device number, root, mount
// point, options, optional fields, "-", type, source, options.
const char* const fullTable = "1 0 0:30 / / rw,relatime - overlay overlay rw,lowerdir=/l\n"
                              "20 1 0:20 / /proc rw - proc proc rw\n"
                              "21 1 0:21 / /sys rw - sysfs sysfs rw\n"
                              "22 1 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
                              "23 1 0:40 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw\n"
                              "24 1 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
                              "25 1 0:41 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                              "26 1 0:42 / /run/media/me/STICK rw - vfat /dev/sdb1 rw\n"
                              "not a mount line\n"
                              "30 1 8:1 / M/data rw shared:1 master:2 - ext4 /dev/sda1 rw\n"
                              "31 1 0:45 / M/btrfs rw - btrfs /dev/sda2 rw\n"
                              "32 1 8:17 / M/usb\\040stick rw - vfat /dev/sdb1 rw\n"
                              "33 1 8:33 / M/card rw - exfat /dev/sdc1 rw\n"
                              "34 1 259:2 / M/fast rw - ext4 /dev/nvme0n1p2 rw\n"
                              "35 1 11:0 / M/cdrom ro - iso9660 /dev/sr0 ro\n"
                              "36 1 0:50 / M/share rw - nfs4 server:/export rw\n"
                              "37 1 0:51 / M/remote rw - fuse.sshfs me@host:/home rw\n"
                              "38 1 0:52 / M/ram rw - tmpfs tmpfs rw\n"
                              "39 1 7:4 / M/image ro - squashfs /dev/loop4 ro\n"
                              "40 1 0:53 / M/odd\\011name rw - debugfs debugfs rw\n"
                              "44 1 0:55 / M/pool rw - fuse.mergerfs /dev/fuse rw\n"
                              "41 30 259:2 / M/data/inner rw - ext4 /dev/nvme0n1p2 rw\n"
                              "42 1 0:54 / M/over rw - tmpfs tmpfs rw\n"
                              "43 42 8:33 / M/over rw - exfat /dev/sdc1 rw\n";

} // namespace

// Checks each mount in two ways: SysVolumes::list must report exactly the expected points and
// kinds, and for the cases with a device the queries through FNFileSystem must give the same kind
// and the right name.
TEST_F (Volumes, KindsAndDevicesFromTheMountTable)
{
	useTable (fullTable);
	struct Case
	{
		const char* mountPoint; // "M/..." for volumes below <temp>/mnt
		int32 kind;
		// A null here skips the whole part that goes through the file system, the kind included.
		const char* device; // getVolumeDeviceName; null: not asked
	};
	// The table has 23 valid lines but there are 22 cases, because ids 42 and 43 share the point
	// M/over and count as one volume.
	const Case cases[] = {
	    {"/", 2, nullptr},
	    {"/proc", 0, nullptr},
	    {"/sys", 0, nullptr},
	    {"/dev", 0, nullptr},
	    {"/var/lib/docker/overlay2/abc/merged", 0, nullptr},
	    {"/snap/core/1", 0, nullptr},
	    {"/run/user/1000", 0, nullptr},
	    {"/run/media/me/STICK", 4, nullptr}, // found by its source: removable on USB
	    {"M/data", 2, "sda"},
	    {"M/btrfs", 2, "sda"}, // no device number: found by its source
	    {"M/usb stick", 4, "sdb"},
	    {"M/card", 4, "sdc"},
	    {"M/fast", 2, "nvme0n1"},
	    {"M/cdrom", 8, "sr0"},
	    {"M/share", 32, "server:/export"},
	    {"M/remote", 32, "me@host:/home"},
	    {"M/ram", 2, "tmpfs"},
	    {"M/image", 0, "loop4"},    // hidden, still on a block device
	    {"M/pool", 2, "/dev/fuse"}, // no block device: the source, kept whole
	    {"M/odd\tname", 0, nullptr},
	    {"M/data/inner", 2, "nvme0n1"},
	    {"M/over", 4, "sdc"}, // the newer of two mounts on one point
	};

	std::vector<SysVolumes::Volume> volumes;
	ASSERT_TRUE (SysVolumes::list (volumes));
	std::map<std::string, int32> listed;
	for (const SysVolumes::Volume& volume : volumes)
	{
		std::string point = volume.mountPoint;
		if (point.compare (0, mnt.size (), mnt) == 0)
			point = "M" + point.substr (mnt.size ());
		// The map would silently swallow a point that is reported twice, so this is checked before
		// the entry is stored.
		EXPECT_EQ (listed.count (point), 0u) << point;
		listed[point] = volume.kind;
	}
	// With equal sizes and each case found below, nothing extra can be listed, such as the line
	// that is not a mount line.
	EXPECT_EQ (listed.size (), std::size (cases));

	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.mountPoint);
		ASSERT_EQ (listed.count (c.mountPoint), 1u);
		EXPECT_EQ (listed[c.mountPoint], c.kind);
		if (!c.device)
			continue;
		// Through the file system: a file that does not exist yet, inside
		// the volume's (existing) root.
		std::string relative = std::string (c.mountPoint).substr (2);
		fs::create_directories (mnt + "/" + relative);
		// The file is never created, so its volume has to be found from the path. For M/data/inner
		// the deeper mount must win over M/data, which holds the path as well.
		FNPath file = path (relative + "/take.wav");
		EXPECT_EQ (files.getVolumeKind (file), c.kind);
		String device;
		EXPECT_TRUE (FNFileSystem::getVolumeDeviceName (file, device));
		EXPECT_EQ (utf8 (device), c.device);
	}
}

TEST_F (Volumes, NoVolumeWithoutAMountTable)
{
	// The fake /sys stays valid and just the table is missing, so the failures below come from the
	// table alone.
	SysVolumes::setOverride ((root + "/missing").c_str (), sysRoot.c_str ());
	std::vector<SysVolumes::Volume> volumes;
	EXPECT_FALSE (SysVolumes::list (volumes));
	FNPath file (wide (temp.file ("f").c_str ()).text16 (), FPath::kFile);
	EXPECT_EQ (files.getVolumeKind (file), 0);
	String device;
	EXPECT_FALSE (FNFileSystem::getVolumeDeviceName (file, device));
	CmArray roots;
	roots.ownership = CmContainer::kOwns;
	// The mask -1 has all bits set, so an empty result cannot be due to the mask.
	EXPECT_FALSE (files.collectVolumes (roots, -1));
	EXPECT_TRUE (roots.isEmpty ());
}

// Lines the kernel writes in unusual forms keep every field in its place;
// lines that are not mount lines are skipped, never half read.
TEST_F (Volumes, UnusualAndMalformedLinesOfTheMountTable)
{
	// The long mount point and the 200 optional fields put the "-" thousands of characters into
	// the line, where a reader with a small fixed buffer or field count would lose the type and
	// source. The folder exists in the table only.
	const std::string longName (3000, 'n');
	std::string optional;
	for (int i = 0; i < 200; i++)
		optional += " shared:" + std::to_string (i);
	// Ids 53 to 59 must drop out: a number too large, a negative one, one with trailing
	// characters, no minor number, no separator, no source, and a mount point that is not
	// absolute. The last line has no line break and must still count, which leaves five volumes.
	useTable ("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
	          "50 1 0:60 / M/blank rw - tmpfs  rw,size=1k\n" // mounted with an empty source
	          "51 1 0:61 / M/" + longName + " rw" + optional + " - ext4 /dev/sda1 rw\n"
	          "52 1 0:62 / M/end\\04 rw - tmpfs tmpfs rw\n" // an escape cut short stays as written
	          "53 1 99999999999:1 / M/huge rw - ext4 /dev/sda1 rw\n"
	          "54 1 -8:1 / M/negative rw - ext4 /dev/sda1 rw\n"
	          "55 1 8:1x / M/trailing rw - ext4 /dev/sda1 rw\n"
	          "56 1 8: / M/nominor rw - ext4 /dev/sda1 rw\n"
	          "57 1 8:1 / M/noseparator rw ext4 /dev/sda1 rw\n"
	          "58 1 8:1 / M/nosource rw - ext4\n"
	          "59 1 8:1 / relative rw - ext4 /dev/sda1 rw\n"
	          "\n"
	          "60 1 0:63 / M/last rw - tmpfs tmpfs rw");
	std::vector<SysVolumes::Volume> volumes;
	ASSERT_TRUE (SysVolumes::list (volumes));
	std::map<std::string, std::string> sources;
	for (const SysVolumes::Volume& volume : volumes)
	{
		std::string point = volume.mountPoint;
		if (point.compare (0, mnt.size (), mnt) == 0)
			point = "M" + point.substr (mnt.size ());
		// The point of 3000 characters gets a short key, which keeps the output of a failed
		// comparison readable.
		sources[point == "M/" + longName ? "M/<long>" : point] = volume.source;
	}
	const std::map<std::string, std::string> expected = {
	    {"/", "/dev/sda1"}, {"M/blank", ""}, {"M/<long>", "/dev/sda1"}, {"M/end\\04", "tmpfs"}, {"M/last", "tmpfs"}};
	EXPECT_EQ (sources, expected);

	// Without a source and a block device there is no device name.
	fs::create_directories (mnt + "/blank");
	String device;
	// M/ram in the full table falls back to its source "tmpfs" as name. Here the source is empty
	// and 0:60 has no entry in the fake /dev/block, so nothing is left to return.
	EXPECT_FALSE (FNFileSystem::getVolumeDeviceName (path ("blank/take.wav"), device));
}

TEST_F (Volumes, CollectVolumesByKindMask)
{
	useTable (fullTable);
	struct Case
	{
		// Bits are the volume kinds themselves; the top bit asks for the volumes of kind 0, which
		// no other bit could select.
		int32 mask;
		std::vector<std::string> roots; // in mount order
	};
	const std::vector<std::string> hidden = {
	    "/proc",        "/sys",           "/dev",    "/var/lib/docker/overlay2/abc/merged",
	    "/snap/core/1", "/run/user/1000", "M/image", "M/odd\tname"};
	// Results follow the lines of the table, not the ids and not the kinds: M/pool (id 44) stands
	// before M/data/inner (id 41), and with 4 | 8 M/cdrom comes between M/card and M/over.
	const Case cases[] = {
	    {2, {"/", "M/data", "M/btrfs", "M/fast", "M/ram", "M/pool", "M/data/inner"}},
	    {4, {"/run/media/me/STICK", "M/usb stick", "M/card", "M/over"}},
	    {8, {"M/cdrom"}},
	    {32, {"M/share", "M/remote"}},
	    {4 | 8, {"/run/media/me/STICK", "M/usb stick", "M/card", "M/cdrom", "M/over"}},
	    {64, {}},
	    {0, {}},
	    {(int32)0x80000000, hidden},
	    {(int32)0x80000000 | 8,
	     {"/proc", "/sys", "/dev", "/var/lib/docker/overlay2/abc/merged", "/snap/core/1", "/run/user/1000", "M/cdrom",
	      "M/image", "M/odd\tname"}},
	};
	// The roots are read after collectVolumes has returned, so an array that merely shares its
	// entries must still hold live paths by then.
	for (int16 ownership : {CmContainer::kOwns, CmContainer::kShares})
		for (const Case& c : cases)
		{
			SCOPED_TRACE (testing::Message () << "mask " << std::hex << c.mask << " ownership " << ownership);
			CmArray roots;
			roots.ownership = ownership;
			// The masks 64 and 0 match nothing and still succeed; failure is kept for a table that
			// cannot be read.
			ASSERT_TRUE (files.collectVolumes (roots, c.mask));
			std::vector<std::string> got;
			for (int32 i = 0; i < roots.size (); i++)
			{
				FNPath* root = FCast<FNPath> (roots.at (i));
				ASSERT_TRUE (root);
				EXPECT_TRUE (root->isFolder ());
				got.push_back (shortText (*root));
			}
			EXPECT_EQ (got, c.roots);
		}

	CmArray all;
	all.ownership = CmContainer::kOwns;
	ASSERT_TRUE (files.collectVolumes (all, -1));
	EXPECT_EQ (all.size (), 22);
	// Counted from 0 in table order, index 10 is M/usb stick. Its name shows that \040 from the
	// table was turned into a blank.
	FNPath* stick = FCast<FNPath> (all.at (10));
	ASSERT_TRUE (stick);
	EXPECT_EQ (utf8 (stick->getName ()), "usb stick");
}

// No override is installed, so this reads the mount table of the machine that runs the test.
TEST_F (Volumes, TheSystemTableHoldsTheRoot)
{
	std::vector<SysVolumes::Volume> volumes;
	ASSERT_TRUE (SysVolumes::list (volumes));
	EXPECT_TRUE (std::any_of (volumes.begin (), volumes.end (),
	                          [] (const SysVolumes::Volume& v) { return v.mountPoint == "/" && v.kind != 0; }));
	SysVolumes::Volume holder;
	ASSERT_TRUE (SysVolumes::find (temp.file ("not/there").c_str (), holder));
	FNPath file (wide (temp.file ("not/there").c_str ()).text16 (), FPath::kFile);
	// Compared with what find returned and not with a fixed kind, because the temporary folder
	// lies on a different volume from machine to machine.
	EXPECT_EQ (files.getVolumeKind (file), holder.kind);
}

TEST_F (Volumes, FormatIsTheFileSystemMagic)
{
	struct statfs info;
	ASSERT_EQ (::statfs (root.c_str (), &info), 0);
	FNPath folder (wide (root.c_str ()).text16 (), FPath::kFolder);
	// Neither the file nor its folder "a" exists, so the format must come from the nearest folder
	// that does, which is root.
	FNPath missing (wide ((root + "/a/b.wav").c_str ()).text16 (), FPath::kFile);
	EXPECT_NE (FNFileSystem::getVolumeFormat (folder), 0u);
	EXPECT_EQ (FNFileSystem::getVolumeFormat (folder), (uint32)info.f_type);
	EXPECT_EQ (FNFileSystem::getVolumeFormat (missing), (uint32)info.f_type);
}

TEST (VolumeListeners, AddRemoveWithoutDuplicates)
{
	FNFileSystem& files = FNFileSystem::instance ();
	// Other code in the process may have registered listeners already, so counts and indexes below
	// are relative to this number.
	int32 before = files.countVolumeListeners ();
	// Both objects live on the stack and must be out of the shared list again before the test
	// ends.
	FObject a, b;
	EXPECT_TRUE (files.addVolumeListener (&a));
	EXPECT_FALSE (files.addVolumeListener (&a));
	EXPECT_FALSE (files.addVolumeListener (nullptr));
	EXPECT_TRUE (files.addVolumeListener (&b));
	EXPECT_EQ (files.countVolumeListeners (), before + 2);
	EXPECT_EQ (files.getVolumeListener (before), &a);
	EXPECT_EQ (files.getVolumeListener (before + 1), &b);
	// An index just past the end and a negative one both give null.
	EXPECT_EQ (files.getVolumeListener (before + 2), nullptr);
	EXPECT_EQ (files.getVolumeListener (-1), nullptr);

	EXPECT_TRUE (files.removeVolumeListener (&a));
	EXPECT_FALSE (files.removeVolumeListener (&a));
	EXPECT_EQ (files.countVolumeListeners (), before + 1);
	// Removing a closes the gap: b moves down from before + 1 to before.
	EXPECT_EQ (files.getVolumeListener (before), &b);
	EXPECT_TRUE (files.removeVolumeListener (&b));
	EXPECT_EQ (files.countVolumeListeners (), before);
}

TEST_F (Volumes, TreeWalkerFromARoot)
{
	std::string tree = root + "/tree";
	fs::create_directories (tree + "/a/b");
	fs::create_directories (tree + "/a/.hidden");
	write (tree + "/a/b/f.txt", "f");
	write (tree + "/a/.hidden/x", "x");
	write (tree + "/g.txt", "g");
	// The link leads to a folder of the same tree. If it were entered, f.txt would turn up a
	// second time as a/link/f.txt.
	fs::create_directory_symlink (tree + "/a/b", tree + "/a/link");

	auto walk = [&] (FNTreeWalker& walker, std::vector<std::string>& out)
	{
		while (FPath* entry = walker.next ())
			out.push_back (utf8 (entry->fullPath ()).substr (tree.size () + 1));
	};
	FNPath start (wide (tree.c_str ()).text16 (), FPath::kFolder);
	{
		FNTreeWalker walker (&start);
		std::vector<std::string> seen;
		walk (walker, seen);
		// The order within one folder is up to the file system, so the set of entries is compared
		// sorted, while seen keeps the walk's order for the checks below.
		std::vector<std::string> sorted = seen;
		std::sort (sorted.begin (), sorted.end ());
		// Hidden folders and links are returned but not entered.
		EXPECT_EQ (sorted, (std::vector<std::string>{"a", "a/.hidden", "a/b", "a/b/f.txt", "a/link", "g.txt"}));
		// A folder's entries come after the rest of the folder that holds it.
		auto at = [&] (const char* name) { return std::find (seen.begin (), seen.end (), name) - seen.begin (); };
		// Holds whichever of a and g.txt the folder lists first: both belong to the top folder,
		// and a/b comes from a folder that is entered later.
		EXPECT_LT (at ("g.txt"), at ("a/b"));
		EXPECT_LT (at ("a/link"), at ("a/b/f.txt"));
	}
	{
		// A folder removed before its turn is dropped.
		FNTreeWalker walker (&start);
		// The first call returns a or g.txt. In either case a has not been entered yet when it is
		// removed, so "a" itself may still follow but nothing from inside it.
		ASSERT_TRUE (walker.next ());
		fs::remove_all (tree + "/a");
		std::vector<std::string> rest;
		walk (walker, rest);
		for (const std::string& name : rest)
			EXPECT_EQ (name.rfind ("a/", 0), std::string::npos) << name;
	}
	FNPath nothing (wide ((root + "/none").c_str ()).text16 (), FPath::kFolder);
	FNTreeWalker empty (&nothing);
	EXPECT_EQ (empty.next (), nullptr);
}

// An entry too long for a native path text is still handed out, so that a
// copy of the tree fails instead of leaving that part out unnoticed.
TEST_F (Volumes, TreeWalkerHandsOutEntriesTooLongToName)
{
	std::string tree = root + "/deep";
	std::string folder = tree;
	// Each level adds 251 characters: the slash and 250 letters.
	for (char c : {'a', 'b', 'c', 'd', 'e'})
		folder += "/" + std::string (250, c);
	fs::create_directories (folder);
	// The test needs a tree whose fourth level no longer fits a native path while the third still
	// does. The first check demands the former; the test is skipped if the latter fails.
	ASSERT_GT (tree.size () + 4 * 251, size_t (FNPath::kNativePathSize));
	if (tree.size () + 3 * 251 >= size_t (FNPath::kNativePathSize))
		GTEST_SKIP () << "the temporary folder's path is too long for this tree";

	FNPath start (wide (tree.c_str ()).text16 (), FPath::kFolder);
	FNTreeWalker walker (&start);
	int32 found = 0;
	while (FPath* entry = walker.next ())
	{
		EXPECT_EQ (entry->getKind (), FPath::kFolder);
		found++;
	}
	// Levels a, b and c are entered. Level d is too long to name and is returned without being
	// entered, so e is never seen.
	EXPECT_EQ (found, 4); // the first folder too long to name is not entered

	FNPath target (wide ((root + "/copy").c_str ()).text16 (), FPath::kFolder);
	EXPECT_FALSE (files.copyFolderStructure (start, target));
}

TEST_F (Volumes, TreeWalkerOverAllVolumes)
{
	// Each shown volume is walked once from its own root; mount points are
	// not entered from their parents, hidden volumes not at all.
	useTable ("30 1 8:1 / M/disk rw - ext4 /dev/sda1 rw\n"
	          "31 30 259:2 / M/disk/inner rw - ext4 /dev/nvme0n1p2 rw\n"
	          "32 30 0:20 / M/disk/proc rw - proc proc rw\n"
	          "33 1 8:17 / M/usb rw - vfat /dev/sdb1 rw\n"
	          "34 1 11:0 / M/cdrom ro - iso9660 /dev/sr0 ro\n"
	          "35 1 0:50 / M/share rw - nfs4 server:/export rw\n"
	          "36 1 0:51 / M/hidden rw - debugfs debugfs rw\n");
	// No folder is made for M/cdrom, so that volume is in the table but has no entries to give.
	for (const char* folder : {"disk/inner", "disk/proc", "disk/sub", "usb", "share", "hidden"})
		fs::create_directories (mnt + "/" + folder);
	for (const char* file :
	     {"disk/f1", "disk/sub/f2", "disk/inner/f3", "disk/proc/p", "usb/f4", "share/f5", "hidden/h"})
		write (mnt + "/" + file, "x");

	// Without a start folder the walker takes its roots from the mount table.
	FNTreeWalker walker (nullptr);
	std::vector<std::string> seen;
	while (FPath* entry = walker.next ())
		seen.push_back (shortText (*entry));
	std::sort (seen.begin (), seen.end ());
	// M/disk/sub is a plain folder and is listed, whereas the mount points M/disk/inner and
	// M/disk/proc are not. The comparison also catches f3 being returned twice, once from each
	// volume.
	EXPECT_EQ (seen, (std::vector<std::string>{"M/disk/f1", "M/disk/inner/f3", "M/disk/sub", "M/disk/sub/f2",
	                                           "M/share/f5", "M/usb/f4"}));
}
