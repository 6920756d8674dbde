#include "objects/cmdatetime.h"

#include "storage/farchive.h"
#include "storage/fstream.h"

#include <ctime>

namespace DateTimeValue {

int32 compare (uint32 mine, uint32 theirs)
{
	if (mine == theirs)
		return 0;
	return mine > theirs ? 1 : -1;
}

uint32 hash (uint32 value, uint32 size)
{
	return size ? value % size : 0;
}

bool store (FArchive& archive, uint32 value)
{
	return archive.getStream ()->writeInt32u (value);
}

bool load (FArchive& archive, uint32& value)
{
	uint32 read = 0;
	if (!archive.getStream ()->readInt32u (read))
		return false;
	value = read;
	return true;
}

void localNow (struct tm& out)
{
	// Callers ask many times a second (every recorded undo step): the local
	// time of the last second asked on this thread is kept and given again
	// while the clock stays in it; the conversion runs once a second.
	thread_local time_t lastSecond = -1;
	thread_local struct tm lastLocal {};
	const time_t now = time (nullptr);
	if (now == lastSecond && now != time_t (-1))
	{
		out = lastLocal;
		return;
	}
	if (!localtime_r (&now, &out))
	{
		const time_t fallback = 1;
		localtime_r (&fallback, &out);
		return;
	}
	lastSecond = now;
	lastLocal = out;
}

} // namespace DateTimeValue
