#include "storage/filetime.h"

#include "objects/cmdate.h"
#include "objects/cmtime.h"

#include <ctime>

bool catalogDateToTime (CmTime& out, const FileTime& utc)
{
	const time_t moment = time_t (utc.seconds);
	if (int64 (moment) != utc.seconds)
		return false;
	struct tm local;
	if (!localtime_r (&moment, &local))
		return false;
	const int64 year = int64 (local.tm_year) + 1900;
	// Years outside the date's range cannot be valid CmTimes; checked before
	// narrowing so that no two-digit year is ever formed.
	if (year < 1901 || year > 9999)
		return false;
	const CmDate date (local.tm_mday, local.tm_mon + 1, int32 (year));
	return CmTime::fromLocalClock (out, date, local.tm_hour, local.tm_min, local.tm_sec);
}
