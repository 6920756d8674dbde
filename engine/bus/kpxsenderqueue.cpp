#include "engine/bus/kpxsenderqueue.h"

namespace {
// The indices count blocks for ever and wrap: step and compare them modulo 2^32.
inline int32 nextIndex (int32 index)
{
	return static_cast<int32> (static_cast<uint32> (index) + 1u);
}
inline int32 distance (int32 from, int32 to)
{
	return static_cast<int32> (static_cast<uint32> (to) - static_cast<uint32> (from));
}
} // namespace

void KpxSenderQueue::sizeQueue (int32 bufferCount)
{
	int32 n = bufferCount > 0 ? bufferCount : 1;
	if (n == getQueueSize ())
		return;
	stamps.assign (n, 0);
	ring.assign (n, 0);
	// Published entries may name sets that no longer exist: drop them. The
	// activity stays, so a bus that resumed before the sizing still reads.
	readIndex.store (writeIndex.load ());
	readingSet.store (0);
}

void KpxSenderQueue::resetQueue ()
{
	writeIndex.store (0);
	readIndex.store (0);
	activityCounter.store (0);
	storeAcknowledged (0);
	readingSet.store (0);
	missedStamp.store (-1);
}

bool KpxSenderQueue::publish (int64 stamp, int32 bufferSet)
{
	int32 size = getQueueSize ();
	if ((acknowledgedActivity.load (std::memory_order_acquire) & 1) == 0 || size == 0 || bufferSet < 0 ||
	    bufferSet >= size)
		return false;
	int32 index = writeIndex.load (std::memory_order_relaxed);
	if (distance (readIndex.load (std::memory_order_acquire), index) >= size)
	{
		// Full: the bus has not handed back the oldest set. Overwriting it
		// would lose a block the bus may be reading; refuse, count, and let
		// the bus know this block is lost rather than silent.
		overflows.fetch_add (1, std::memory_order_relaxed);
		noteMissed (stamp);
		return false;
	}
	stamps[bufferSet] = stamp;
	ring[index & (size - 1)] = bufferSet;
	writeIndex.store (nextIndex (index), std::memory_order_release);
	return true;
}

void KpxSenderQueue::acknowledgeActivity ()
{
	int32 activity = activityCounter.load (std::memory_order_acquire);
	if (activity == acknowledgedActivity.load (std::memory_order_relaxed))
		return;
	// The bus does not read this queue until the new value is acknowledged,
	// so the owner may hand the pending blocks back itself.
	if ((activity & 1) == 0)
		readIndex.store (writeIndex.load (std::memory_order_relaxed), std::memory_order_release);
	storeAcknowledged (activity);
}

void KpxSenderQueue::storeAcknowledged (int32 activity)
{
	// Sequentially consistent against setListeningMirror: either the mirror
	// set there is seen here, or the activity stored here is seen there.
	acknowledgedActivity.store (activity, std::memory_order_seq_cst);
	if (std::atomic<uint8>* mirror = listeningMirror.load (std::memory_order_seq_cst))
		mirror->store (static_cast<uint8> (activity & 1), std::memory_order_seq_cst);
}

void KpxSenderQueue::setListeningMirror (std::atomic<uint8>* mirror)
{
	listeningMirror.store (mirror, std::memory_order_seq_cst);
	if (!mirror)
		return;
	// An acknowledgement between the load and the store may have written
	// the mirror before us: store again until the activity stands still.
	for (;;)
	{
		const int32 activity = acknowledgedActivity.load (std::memory_order_seq_cst);
		mirror->store (static_cast<uint8> (activity & 1), std::memory_order_seq_cst);
		if (acknowledgedActivity.load (std::memory_order_seq_cst) == activity)
			return;
	}
}

void KpxSenderQueue::dropListeningMirror (const std::atomic<uint8>* mirror)
{
	std::atomic<uint8>* expected = const_cast<std::atomic<uint8>*> (mirror);
	listeningMirror.compare_exchange_strong (expected, nullptr, std::memory_order_seq_cst);
}

void KpxSenderQueue::markActive ()
{
	int32 activity = activityCounter.load (std::memory_order_relaxed);
	if ((activity & 1) == 0)
		activityCounter.store (activity + 1, std::memory_order_release);
}

void KpxSenderQueue::markInactive ()
{
	int32 activity = activityCounter.load (std::memory_order_relaxed);
	if ((activity & 1) != 0)
		activityCounter.store (activity + 1, std::memory_order_release);
}

int32 KpxSenderQueue::findDueSet (int64 pos)
{
	int32 size = getQueueSize ();
	if (size == 0)
		return -1;
	int32 end = writeIndex.load (std::memory_order_acquire);
	int32 k = readIndex.load (std::memory_order_relaxed);
	for (; distance (k, end) > 0; k = nextIndex (k))
	{
		int32 set = ring[k & (size - 1)];
		readingSet.store (set, std::memory_order_relaxed);
		int64 stamp = stamps[set];
		if (stamp == pos)
			return set;
		if (stamp > pos)
			break;
		// A stale block: nobody will want it any more.
		readIndex.store (nextIndex (k), std::memory_order_release);
	}
	// Empty (or only later blocks): the block for this position never came.
	underruns.fetch_add (1, std::memory_order_relaxed);
	return -1;
}

void KpxSenderQueue::releaseBlock ()
{
	readIndex.store (nextIndex (readIndex.load (std::memory_order_relaxed)), std::memory_order_release);
}
