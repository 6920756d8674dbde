#include "engine/devicelayer/runningstream.h"

#include <atomic>
#include <thread>

namespace Tirox {

namespace {

// Odd while a publication is under way. The fields are atomics of their own,
// so a reader that overlaps a publication reads stale or new values (no data
// race) and the sequence count tells it to read again.
std::atomic<uint32> publishedSequence {0};
std::atomic<int32> publishedState {RunningStream::kUnknown};
std::atomic<uint32> publishedEpoch {0};
std::atomic<int32> publishedBlockSize {0};
std::atomic<double> publishedSampleRate {0};
std::atomic<int64> publishedOutputLatency {0};

} // namespace

RunningStream RunningStream::current ()
{
	for (;;)
	{
		const uint32 before = publishedSequence.load (std::memory_order_acquire);
		RunningStream stream;
		stream.state = State (publishedState.load (std::memory_order_acquire));
		stream.epoch = publishedEpoch.load (std::memory_order_acquire);
		stream.blockSize = publishedBlockSize.load (std::memory_order_acquire);
		stream.sampleRate = publishedSampleRate.load (std::memory_order_acquire);
		stream.outputLatency = publishedOutputLatency.load (std::memory_order_acquire);
		// The fields' loads above are acquire loads: none moves below this
		// second look at the count.
		if ((before & 1) == 0 && publishedSequence.load (std::memory_order_acquire) == before)
			return stream;
		std::this_thread::yield (); // a publication is under way (main thread, a few stores)
	}
}

void RunningStream::publish (const RunningStream& stream)
{
	uint32 even = publishedSequence.load (std::memory_order_relaxed);
	while ((even & 1) != 0 || !publishedSequence.compare_exchange_weak (even, even + 1, std::memory_order_acq_rel))
	{
		std::this_thread::yield ();
		even = publishedSequence.load (std::memory_order_relaxed);
	}
	// The odd count is seen before any field changes (sequentially
	// consistent stores), the even one after all of them.
	publishedState.store (stream.state, std::memory_order_seq_cst);
	publishedEpoch.store (stream.epoch, std::memory_order_seq_cst);
	publishedBlockSize.store (stream.blockSize, std::memory_order_seq_cst);
	publishedSampleRate.store (stream.sampleRate, std::memory_order_seq_cst);
	publishedOutputLatency.store (stream.outputLatency, std::memory_order_seq_cst);
	publishedSequence.store (even + 2, std::memory_order_release);
}

} // namespace Tirox
