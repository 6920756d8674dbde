// Marks the stretches in which a thread processes audio: the device callback
// and the workers' block loop. Inside them nothing may allocate, take a
// blocking lock or make a system call; tests trap allocations there.
#pragma once

#include "core/ftypes.h"

class KpxRealtimeScope
{
public:
	KpxRealtimeScope () { depth ()++; }
	~KpxRealtimeScope () { depth ()--; }
	KpxRealtimeScope (const KpxRealtimeScope&) = delete;
	KpxRealtimeScope& operator= (const KpxRealtimeScope&) = delete;

	/** Whether the calling thread is processing audio now. */
	static bool isActive () { return depth () > 0; }

	/** Lifts the mark for a stretch the real-time rules do not cover (a
	 * worker sleeping between blocks, a test's own checks). */
	class Pause
	{
	public:
		Pause () : saved (depth ()) { depth () = 0; }
		~Pause () { depth () = saved; }
		Pause (const Pause&) = delete;
		Pause& operator= (const Pause&) = delete;

	private:
		int32 saved;
	};

private:
	static int32& depth ()
	{
		static thread_local int32 value = 0;
		return value;
	}
};
