// The block clock of drivers without hardware: a thread of its own that runs
// one block per block period, paced by absolute CLOCK_MONOTONIC deadlines (so
// the pace does not drift), or back to back. The test device driver and the
// device layer's dummy driver run their blocks on it.
//
// start and stop run on the main thread; the block function runs on the
// pacer's thread and must allocate nothing, take no blocking lock and make no
// system call (the pacer's own sleep between blocks is the one it makes).
#pragma once

#include "core/ftypes.h"

#include <atomic>
#include <memory>

class DevicePacer
{
public:
	/** One block. late: the whole block periods the thread woke too late for
	 * (0 on time, always 0 back to back). A device that drops what it could
	 * not deliver in time moves its position on by as many blocks. */
	using BlockFunction = void (*) (void* context, int64 late);

	enum Drift
	{
		kCatchUp, ///< late blocks run back to back until the pace is met again
		kSkip     ///< the deadlines move past the periods missed; late tells them
	};

	DevicePacer (const char* threadName, BlockFunction block, void* context);
	~DevicePacer ();
	DevicePacer (const DevicePacer&) = delete;
	DevicePacer& operator= (const DevicePacer&) = delete;

	/** Starts the thread: with a period above 0 one block per period, else
	 * back to back. priority: an FThread level. False when already running or
	 * the thread could not start. */
	bool start (int64 periodNanoseconds, Drift drift, int32 priority);
	/** Asks the thread to end and waits for its last block. */
	void stop ();
	bool isRunning () const { return running.load (std::memory_order_acquire); }

private:
	class Thread;

	void body ();

	const char* threadName;
	BlockFunction block;
	void* context;
	int64 period = 0;
	Drift drift = kCatchUp;
	std::atomic<bool> running {false};
	std::atomic<bool> stopRequested {false};
	std::unique_ptr<Thread> thread;
};
