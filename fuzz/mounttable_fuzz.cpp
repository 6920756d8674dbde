// The mount table the kernel gives (its mount points named by whoever
// mounted them: a disk's label, a network share, a FUSE file system): the
// volumes read from crafted lines.
//
// Input: the table's bytes (as /proc/self/mountinfo).
#include "fuzztarget.h"

#include "scratchfolder.h"
#include "storage/sysvolumes.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace mounttable_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	static vdfuzz::ScratchFolder scratch ("mounttable");
	const std::string table = (scratch.path / "mountinfo").string ();
	const std::string sys = (scratch.path / "sys").string ();
	{
		std::ofstream out (table, std::ios::binary | std::ios::trunc);
		out.write (reinterpret_cast<const char*> (data), std::streamsize (size));
	}
	SysVolumes::setOverride (table.c_str (), sys.c_str ());
	std::vector<SysVolumes::Volume> volumes;
	const bool read = SysVolumes::list (volumes);
	SysVolumes::Volume found;
	SysVolumes::find ("/", found);
	SysVolumes::setOverride (nullptr, nullptr);
	// Each volume kept has an absolute mount point, the newest of its own.
	std::set<std::string> points;
	for (const SysVolumes::Volume& volume : volumes)
		if (!read || volume.mountPoint.empty () || volume.mountPoint[0] != '/' ||
		    !points.insert (volume.mountPoint).second)
			__builtin_trap ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// The table this machine's kernel wrote, then lines as the kernel
	// writes them for the kinds of volume the reader tells apart.
	if (std::ifstream own ("/proc/self/mountinfo", std::ios::binary); own)
		seeds.emplace_back (std::istreambuf_iterator<char> (own), std::istreambuf_iterator<char> ());
	for (const char* text :
	     {"22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
	      "30 22 8:17 / /run/media/engineer/Take\\040Disk rw,nosuid - vfat /dev/sdb1 rw\n"
	      "31 22 0:45 / /mnt/share rw - nfs4 server:/export rw\n",
	      "40 1 0:50 / /home/engineer/remote rw - fuse.sshfs engineer@host:/takes rw\n"
	      "41 40 0:51 / /home/engineer/remote rw - fuse.sshfs engineer@host:/mixes rw\n",
	      "50 1 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
	      "51 1 0:5 / /proc rw - proc proc rw\n"
	      "52 1 8:2 / /a\\134b\\011c rw master:3 unbindable - ext4 /dev/sda2 rw\n",
	      "60 1 8:1 / relative rw - ext4 /dev/sda1 rw\n61 1 x:y / /bad rw - ext4 /dev/sda1 rw\n62 1 8:1 / /short rw\n",
	      "70 1 4294967295:4294967296 / /big rw - ext4 /dev/sdz rw\n\\777\n"})
		seeds.emplace_back (text, text + std::strlen (text));
}

} // namespace mounttable_fuzz

VD_FUZZ_TARGET (mounttable, mounttable_fuzz::fuzzOne, mounttable_fuzz::writeSeeds)
