// Seam to the platform's mount table: the mounted volumes with their kind and
// the block device behind them. The Linux implementation
// (platform/linux/sysvolumes.cpp) reads /proc/self/mountinfo and /sys; tests
// point both at fixtures of their own with SysVolumes::setOverride.
#pragma once

#include "core/ftypes.h"

#include <string>
#include <vector>

namespace SysVolumes {

/** Volume kinds (bit values, the same as the native file system's). */
constexpr int32 kHidden = 0;      ///< a kernel interface, a system mount or a container layer
constexpr int32 kHarddisk = 2;    ///< a fixed disk (and the root of the file system)
constexpr int32 kRemovable = 4;   ///< a disk the kernel marks removable or one on USB
constexpr int32 kCompactDisc = 8; ///< ISO 9660 or UDF on an optical drive
constexpr int32 kNetwork = 32;    ///< a file system served by another machine

struct Volume
{
	std::string mountPoint; ///< absolute, escapes of the table decoded
	std::string type;       ///< file-system type ("ext4", "nfs4", "fuse.sshfs")
	std::string source;     ///< the mount source ("/dev/sda1", "server:/export", "tmpfs")
	uint32 major = 0;       ///< device number as the mount table gives it
	uint32 minor = 0;
	int32 kind = kHidden;
	std::string diskName; ///< whole-disk name of the block device ("sda"); empty without one
};

/** The mounted volumes in mount order. Where a mount point was mounted over,
 * only its newest (the visible) entry is kept. False when the table cannot be
 * read. Any thread; reads files, not for the audio thread. */
bool list (std::vector<Volume>& out);

/** The volume that holds an absolute path: the one whose mount point is the
 * longest leading folder chain of the path, links in its existing part
 * resolved. False when the table cannot be read or no mount point fits. Any
 * thread; not for the audio thread. */
bool find (const char8* path, Volume& out);

/** Tests: the mount table is read from mountTable and the device facts from
 * the folder sysRoot (laid out like /sys) instead of the system's; null or
 * empty gives the system's back. Set before the volumes are asked for. */
void setOverride (const char8* mountTable, const char8* sysRoot);

} // namespace SysVolumes
