// Processor counts: configured processors (sysconf) and those in the
// process's affinity mask (sched_getaffinity).
#include "core/sysprocessors.h"

#include <sched.h>
#include <unistd.h>

bool sysProcessorCounts (int32& total, int32& available)
{
	total = available = 0;
	long configured = ::sysconf (_SC_NPROCESSORS_CONF);
	if (configured <= 0)
		return false;
	total = int32 (configured);
	cpu_set_t set;
	CPU_ZERO (&set);
	if (::sched_getaffinity (0, sizeof (set), &set) == 0)
		available = int32 (CPU_COUNT (&set));
	else
	{
		long online = ::sysconf (_SC_NPROCESSORS_ONLN);
		available = online > 0 ? int32 (online) : total;
	}
	return true;
}
