// Calls into plug-ins: a plug-in is outside code, and no exception it raises
// may cross into the host. Every call into a plug-in goes through kpxGuard,
// which runs the call, catches whatever it throws, reports the fault and
// answers whether the call returned normally; the caller then answers as the
// plug-in's failure would.
#pragma once

#include "core/ftypes.h"

#include <atomic>

/** The faults of plug-in calls: counted and the last one's operation kept,
 * for the hosting's reports and the tests. Any thread; lock-free. */
class KpxPlugFaults
{
public:
	/** A call raised; operation names what was called (static text). */
	static void report (const char8* operation);
	static int64 count () { return faults.load (std::memory_order_acquire); }
	/** The operation of the last fault (static text), or null. */
	static const char8* lastOperation () { return last.load (std::memory_order_acquire); }

private:
	static inline std::atomic<int64> faults {0};
	static inline std::atomic<const char8*> last {nullptr};
};

/** Runs call (); false when it threw (the fault is reported). Any thread;
 * adds nothing to the call on the audio thread beyond the unwinding tables. */
template <class Call> bool kpxGuard (Call&& call, const char8* operation = "plug-in call")
{
	try
	{
		call ();
		return true;
	}
	catch (...)
	{
		KpxPlugFaults::report (operation);
		return false;
	}
}

inline void KpxPlugFaults::report (const char8* operation)
{
	last.store (operation, std::memory_order_release);
	faults.fetch_add (1, std::memory_order_acq_rel);
}
