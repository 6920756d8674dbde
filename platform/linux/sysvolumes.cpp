// The mount table on Linux: /proc/self/mountinfo gives the volumes, /sys the
// facts about their block devices.
//
// The kind of a volume, in this order:
//  1. the root "/" is a hard disk (a network disk when served over the network);
//  2. kernel interfaces and layers (proc, sysfs, cgroup, devpts, tracefs, ...,
//     squashfs images of packaged programs, overlay layers of containers) are
//     hidden;
//  3. anything mounted in or below the system folders /proc, /sys, /dev, /run
//     (except /run/media, where removable disks appear), /boot, /efi, /snap,
//     /var/lib, /var/snap and /var/run is hidden;
//  4. network file systems (nfs, cifs, smb3, sshfs, 9p, afs, ...) are network
//     disks;
//  5. ISO 9660 or UDF on an optical drive (a disk named "sr...") is a compact
//     disc; a block device whose disk the kernel marks removable, or that sits
//     on USB, is a removable drive;
//  6. everything else is a hard disk (also a RAM disk mounted by the user
//     outside the system folders, such as /tmp or /mnt/ram).
#include "storage/sysvolumes.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace SysVolumes {
namespace {

std::mutex overrideLock;
std::string tableOverride;
std::string sysOverride;

const char* const kernelTypes[] = {
    "proc",        "sysfs",    "cgroup",     "cgroup2", "devtmpfs",  "devpts",   "securityfs", "debugfs",
    "tracefs",     "pstore",   "bpf",        "mqueue",  "hugetlbfs", "configfs", "fusectl",    "autofs",
    "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",    "selinuxfs", "nfsd",     "squashfs",   "overlay",
};

const char* const networkTypes[] = {
    "nfs",  "nfs4",      "cifs",           "smb3",       "smbfs", "ncpfs", "9p",          "afs",
    "ceph", "glusterfs", "fuse.glusterfs", "fuse.sshfs", "sshfs", "davfs", "fuse.rclone",
};

const char* const systemFolders[] = {
    "/proc", "/sys", "/dev", "/run", "/boot", "/efi", "/snap", "/var/lib", "/var/snap", "/var/run",
};

template <size_t N> bool listed (const std::string& text, const char* const (&list)[N])
{
	for (const char* entry : list)
		if (text == entry)
			return true;
	return false;
}

// True when path is folder or lies below it.
bool isUnder (const std::string& path, const std::string& folder)
{
	if (folder == "/")
		return true;
	return path.compare (0, folder.size (), folder) == 0 &&
	       (path.size () == folder.size () || path[folder.size ()] == '/');
}

bool inSystemFolder (const std::string& mountPoint)
{
	if (isUnder (mountPoint, "/run/media"))
		return false;
	for (const char* folder : systemFolders)
		if (isUnder (mountPoint, folder))
			return true;
	return false;
}

// The mount table escapes space, tab, newline and backslash as \ooo.
std::string decode (const std::string& text)
{
	std::string out;
	out.reserve (text.size ());
	for (size_t i = 0; i < text.size (); i++)
	{
		if (text[i] == '\\' && i + 3 < text.size () && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0' &&
		    text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7')
		{
			out += (char)((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
			i += 3;
		}
		else
			out += text[i];
	}
	return out;
}

bool readFile (const std::string& path, std::string& out)
{
	FILE* file = std::fopen (path.c_str (), "re");
	if (!file)
		return false;
	out.clear ();
	char buffer[4096];
	size_t n;
	while ((n = std::fread (buffer, 1, sizeof (buffer), file)) > 0)
		out.append (buffer, n);
	std::fclose (file);
	return true;
}

std::string resolved (const std::string& path)
{
	char buffer[PATH_MAX];
	return ::realpath (path.c_str (), buffer) ? std::string (buffer) : std::string ();
}

std::string baseName (const std::string& path)
{
	size_t slash = path.rfind ('/');
	return slash == std::string::npos ? path : path.substr (slash + 1);
}

bool exists (const std::string& path)
{
	FILE* file = std::fopen (path.c_str (), "re");
	if (file)
		std::fclose (file);
	return file != nullptr;
}

// The folder of the whole disk in the device tree below sysRoot (the block
// device's own folder, or its parent for a partition); empty without one.
std::string diskFolder (const std::string& sysRoot, const Volume& volume)
{
	std::string device;
	if (volume.major != 0)
		device =
		    resolved (sysRoot + "/dev/block/" + std::to_string (volume.major) + ":" + std::to_string (volume.minor));
	if (device.empty () && volume.source.compare (0, 5, "/dev/") == 0)
	{
		// Sources such as /dev/mapper/name are links to the kernel's name.
		std::string kernelPath = resolved (volume.source);
		std::string name = baseName (kernelPath.empty () ? volume.source : kernelPath);
		device = resolved (sysRoot + "/class/block/" + name);
	}
	if (device.empty ())
		return device;
	if (exists (device + "/partition"))
		device.erase (device.rfind ('/'));
	return device;
}

// disk: the whole disk's folder in the device tree, empty without one.
int32 kindOf (const Volume& volume, const std::string& disk)
{
	bool network = listed (volume.type, networkTypes);
	if (volume.mountPoint == "/")
		return network ? kNetwork : kHarddisk;
	if (listed (volume.type, kernelTypes) || inSystemFolder (volume.mountPoint))
		return kHidden;
	if (network)
		return kNetwork;
	if (disk.empty ())
		return kHarddisk;
	if ((volume.type == "iso9660" || volume.type == "udf") && volume.diskName.compare (0, 2, "sr") == 0)
		return kCompactDisc;
	std::string removable;
	if ((readFile (disk + "/removable", removable) && !removable.empty () && removable[0] == '1') ||
	    disk.find ("/usb") != std::string::npos)
		return kRemovable;
	return kHarddisk;
}

// "major:minor", both decimal and within 32 bits; anything else is refused.
bool parseDeviceNumber (const std::string& text, uint32& major, uint32& minor)
{
	const char* const end = text.data () + text.size ();
	auto [afterMajor, majorError] = std::from_chars (text.data (), end, major);
	if (majorError != std::errc () || afterMajor == end || *afterMajor != ':')
		return false;
	auto [afterMinor, minorError] = std::from_chars (afterMajor + 1, end, minor);
	return minorError == std::errc () && afterMinor == end;
}

// One line of the table: "id parent major:minor root mountPoint options
// [optional fields...] - type source superOptions".
bool parseLine (const std::string& line, Volume& out)
{
	// Fields are separated by exactly one space; an empty field stays one (a
	// mount made with an empty source shows "type  options"), so that the
	// fields after it keep their places.
	std::vector<std::string> fields;
	size_t start = 0;
	for (;;)
	{
		size_t end = line.find (' ', start);
		if (end == std::string::npos)
		{
			fields.push_back (line.substr (start));
			break;
		}
		fields.push_back (line.substr (start, end - start));
		start = end + 1;
	}
	size_t separator = 6;
	while (separator < fields.size () && fields[separator] != "-")
		separator++;
	if (fields.size () < 6 || separator + 2 >= fields.size ())
		return false;
	uint32 major = 0, minor = 0;
	if (!parseDeviceNumber (fields[2], major, minor))
		return false;
	out.mountPoint = decode (fields[4]);
	if (out.mountPoint.empty () || out.mountPoint[0] != '/')
		return false;
	out.major = major;
	out.minor = minor;
	out.type = fields[separator + 1];
	out.source = decode (fields[separator + 2]);
	return true;
}

void sources (std::string& table, std::string& sysRoot)
{
	std::lock_guard<std::mutex> guard (overrideLock);
	table = tableOverride.empty () ? "/proc/self/mountinfo" : tableOverride;
	sysRoot = sysOverride.empty () ? "/sys" : sysOverride;
}

} // namespace

bool list (std::vector<Volume>& out)
{
	out.clear ();
	std::string tablePath, sysRoot, text;
	sources (tablePath, sysRoot);
	if (!readFile (tablePath, text))
		return false;
	size_t start = 0;
	while (start < text.size ())
	{
		size_t end = text.find ('\n', start);
		if (end == std::string::npos)
			end = text.size ();
		Volume volume;
		if (parseLine (text.substr (start, end - start), volume))
		{
			// A newer mount on the same point hides the older one.
			for (auto it = out.begin (); it != out.end (); ++it)
				if (it->mountPoint == volume.mountPoint)
				{
					out.erase (it);
					break;
				}
			std::string disk = diskFolder (sysRoot, volume);
			if (!disk.empty ())
				volume.diskName = baseName (disk);
			volume.kind = kindOf (volume, disk);
			out.push_back (std::move (volume));
		}
		start = end + 1;
	}
	return true;
}

bool find (const char8* path, Volume& out)
{
	if (!path || path[0] != '/')
		return false;
	// Resolve the longest existing leading part; the rest is kept as written.
	std::string head = path, rest;
	std::string real;
	while ((real = resolved (head)).empty ())
	{
		size_t slash = head.rfind ('/');
		if (slash == std::string::npos || head == "/")
			return false;
		rest = head.substr (slash) + rest;
		head.erase (slash == 0 ? 1 : slash);
	}
	std::string full = real == "/" ? (rest.empty () ? real : rest) : real + rest;
	std::vector<Volume> volumes;
	if (!list (volumes))
		return false;
	const Volume* best = nullptr;
	for (const Volume& volume : volumes)
		if (isUnder (full, volume.mountPoint) && (!best || volume.mountPoint.size () >= best->mountPoint.size ()))
			best = &volume;
	if (!best)
		return false;
	out = *best;
	return true;
}

void setOverride (const char8* mountTable, const char8* sysRoot)
{
	std::lock_guard<std::mutex> guard (overrideLock);
	tableOverride = mountTable ? mountTable : "";
	sysOverride = sysRoot ? sysRoot : "";
}

} // namespace SysVolumes
