// Seam to a lock file that tells other processes a folder is in use: a file
// we create (never through a link) and hold an exclusive advisory lock on,
// holding our process id and host name. The lock goes with its process, so a
// file left by a process that died is taken over; where the file system
// keeps no such locks, a holder whose process no longer runs on this host
// counts as gone. Linux: platform/linux/sysfilelock.cpp. Paths are native
// UTF-8 texts. Not for the audio thread (system calls); any other thread.
#pragma once

#include "core/ftypes.h"

namespace SysFileLock {

/** Who holds a lock file, as it says. */
struct Holder
{
	int32 pid = 0;
	char8 host[256] = {};
};

/** What a lock file's text says: "<pid> <host>" and a line end; anything
 * else names nobody (pid 0). At most the first 319 bytes are read; the
 * host is cut to fit and always terminated. True when a process is named. */
bool parseHolder (const char8* text, int32 size, Holder& holder);

enum Result : int32
{
	kTaken = 0, ///< ours now: handle is set, the file names us
	kHeld,      ///< another process holds it: holder says which
	kFailed     ///< neither (the file cannot be made or locked): error is set
};

/** Takes the lock file at path. handle (set for kTaken) is what release
 * needs; holder is filled for kHeld; error gets the system error number for
 * kFailed. A second take of a file this process holds answers kHeld with our
 * own process id: callers count their own holds. */
Result take (const char8* path, int32& handle, Holder& holder, int32& error);

/** Removes the lock file taken with handle, then lets go of it. */
void release (const char8* path, int32 handle);

} // namespace SysFileLock
