// FLockFreeQueue: pointers handed from one thread to another without a lock,
// on a ring of fixed capacity, with a disposal function for what is left.
#pragma once

#include "objects/tringbuffer.h"

/** The abstract face of lock-free queues of T. */
template <class T> class CmTLockFreeQueue
{
public:
	virtual ~CmTLockFreeQueue () = default;
};

/** One thread writes, one other thread reads (and drains). Writing, reading
 * and peeking never allocate, lock or call the system, so either side may be
 * the audio thread. At most capacity - 1 items are held. */
class FLockFreeQueue : public CmTLockFreeQueue<void*>
{
public:
	using DisposeFunc = void (*) (void* item);

	/** Allocates the ring (not on the audio thread). */
	FLockFreeQueue (int32 capacity, DisposeFunc dispose);
	/** Drains, then frees the ring. */
	~FLockFreeQueue () override;

	/** Writer side: false when the queue is full. */
	bool write (void* item) { return ring.write (item); }
	/** Reader side: takes one item into out; false when empty. */
	bool read (void*& out) { return ring.read (&out, 1) == 1; }
	/** Reader side: the next item without taking it; null when empty. */
	void* peek () { return ring.isEmpty () ? nullptr : ring.peek (); }
	bool isEmpty () const { return ring.isEmpty (); }

	/** Reader side: takes items one by one and hands each to the disposal
	 * function (when one is set) until the queue is empty or a null item was
	 * taken. Disposal may free memory: not on the audio thread then. */
	void drain ();

private:
	TRingBuffer<void*> ring;
	DisposeFunc dispose;
};
