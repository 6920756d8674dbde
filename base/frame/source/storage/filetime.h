// FileTime: a point in time as the file system records it (UTC), and its
// conversion into the local CmTime the file system interface hands out.
#pragma once

#include "core/ftypes.h"

class CmTime;

/** Seconds and nanoseconds since 1970-01-01 00:00:00 UTC, as the system's
 * file status gives them. */
struct FileTime
{
	int64 seconds = 0;
	uint32 nanoseconds = 0;
};

/** Sets out to the local date and time (system time zone) of the moment,
 * stored in local standard time as CmTime keeps it; nanoseconds are dropped.
 * False, out unchanged, when the moment cannot be converted or lies outside
 * what CmTime holds (before 1901 or after early 2037). Reads the C
 * library's time-zone state; any thread, not for the audio thread. */
bool catalogDateToTime (CmTime& out, const FileTime& utc);
