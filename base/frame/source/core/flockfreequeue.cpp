/*
 * Disposes of the items left in the queue, on request and again when it is destroyed.
 */
#include "core/flockfreequeue.h"

FLockFreeQueue::FLockFreeQueue (int32 capacity, DisposeFunc disposeFunc) : ring (capacity), dispose (disposeFunc) {}

FLockFreeQueue::~FLockFreeQueue ()
{
	drain ();
}

void FLockFreeQueue::drain ()
{
	void* item = nullptr;
	while (read (item) && item)
		if (dispose)
			dispose (item);
}
