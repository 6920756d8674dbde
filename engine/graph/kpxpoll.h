// Bounded polling for the engine's control paths (never the audio thread).
#pragma once

#include "core/fthread.h"

namespace KpxPoll {

/** Polls a condition every stepMs for at most limitMs (negative: no limit);
 * true when it held. Sleeps: not on the audio thread. */
template <class Condition> bool until (Condition condition, int32 stepMs, int32 limitMs)
{
	int64 start = hostTimeNanoseconds ();
	while (!condition ())
	{
		if (limitMs >= 0 && hostTimeNanoseconds () - start >= static_cast<int64> (limitMs) * 1000000)
			return condition ();
		FThread::sleep (stepMs);
	}
	return true;
}

} // namespace KpxPoll
