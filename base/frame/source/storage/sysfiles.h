// Seam to the file services that differ between systems: preallocation and
// cache control of direct file streams, started write-outs, and renaming
// without replacing. Linux: platform/linux/sysfiles.cpp.
#pragma once

#include "core/ftypes.h"

struct FileTime;

namespace SysFiles {

/** Reserves length bytes of disk space from offset on without changing the
 * file's size. 0 on success, else the system error number (nothing
 * reserved): ENOSPC or EDQUOT when there is no room, EOPNOTSUPP or ENOSYS
 * when the file system cannot reserve (EOPNOTSUPP also for one in memory,
 * where reserving only takes memory). Not for the audio thread. */
int preallocate (int descriptor, int64 offset, int64 length);

/** Asks the system to drop the file's cached pages from offset on (length
 * 0: to the end), so that direct streams do not fill the cache. */
void dropCache (int descriptor, int64 offset = 0, int64 length = 0);

/** Asks the system to start writing the file's dirty pages to its disk,
 * without waiting for them (a later sync finds them under way); a system
 * that cannot is left to the sync. Not for the audio thread. */
void startWriteBack (int descriptor);

/** Renames from to to unless something (a file, folder or link, readable or
 * not) already exists at to. 0 on success, else the system error number
 * (EEXIST when to exists). */
int renameNoReplace (const char8* from, const char8* to);

/** The modification and birth times of the element at path (links are
 * followed). birthKnown is false (birth untouched) when the file system
 * records no birth time. False when the status cannot be read. */
bool fileTimes (const char8* path, FileTime& modified, FileTime& birth, bool& birthKnown);

} // namespace SysFiles
