// Preallocation with fallocate (size kept; none in memory file systems) and
// cache dropping with
// posix_fadvise, renaming without replacing with renameat2, file times with
// statx on Linux.
#include "storage/sysfiles.h"

#include "storage/filetime.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace SysFiles {

int preallocate (int descriptor, int64 offset, int64 length)
{
	// A file system in memory has no blocks to lay out: reserving there only
	// takes memory (zeroed pages) that the frames may never fill.
	struct statfs volume;
	if (::fstatfs (descriptor, &volume) == 0 && (volume.f_type == TMPFS_MAGIC || volume.f_type == RAMFS_MAGIC))
		return EOPNOTSUPP;
	return ::fallocate (descriptor, FALLOC_FL_KEEP_SIZE, (off_t)offset, (off_t)length) == 0 ? 0 : errno;
}

void dropCache (int descriptor, int64 offset, int64 length)
{
	::posix_fadvise (descriptor, (off_t)offset, (off_t)length, POSIX_FADV_DONTNEED);
}

void startWriteBack (int descriptor)
{
	::sync_file_range (descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int renameNoReplace (const char8* from, const char8* to)
{
	if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
		return 0;
	int error = errno;
	if (error != EINVAL && error != ENOSYS)
		return error;
	// File systems without the flag: check first (lstat, so that an
	// unreadable file or a dangling link counts as existing).
	struct stat info;
	if (::lstat (to, &info) == 0)
		return EEXIST;
	return ::rename (from, to) == 0 ? 0 : errno;
}

bool fileTimes (const char8* path, FileTime& modified, FileTime& birth, bool& birthKnown)
{
	struct statx info;
	if (::statx (AT_FDCWD, path, 0, STATX_MTIME | STATX_BTIME, &info) != 0)
		return false;
	modified.seconds = info.stx_mtime.tv_sec;
	modified.nanoseconds = info.stx_mtime.tv_nsec;
	birthKnown = (info.stx_mask & STATX_BTIME) != 0;
	if (birthKnown)
	{
		birth.seconds = info.stx_btime.tv_sec;
		birth.nanoseconds = info.stx_btime.tv_nsec;
	}
	return true;
}

} // namespace SysFiles
