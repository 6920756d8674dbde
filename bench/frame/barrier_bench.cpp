// Meetings per second of a group of threads: our sleeping and spinning
// barriers against the standard library's std::barrier (C++20), which is what
// a programmer would pick instead.
#include "core/fbarrier.h"
#include "core/fthread.h"

#include <benchmark/benchmark.h>

#include <barrier>

namespace {

constexpr int kGroup = 2;

template <class Barrier> Barrier& shared ();

template <> FBarrier& shared<FBarrier> ()
{
	static FBarrier barrier (kGroup);
	return barrier;
}

template <> FSpinBarrier& shared<FSpinBarrier> ()
{
	static FSpinBarrier barrier (kGroup, 0);
	return barrier;
}

struct StdBarrier
{
	std::barrier<> barrier {kGroup};
	void wait () { barrier.arrive_and_wait (); }
};

template <> StdBarrier& shared<StdBarrier> ()
{
	static StdBarrier barrier;
	return barrier;
}

template <class Barrier> void meetings (benchmark::State& state)
{
	FThread::setRealtimeAllowed (false);
	Barrier& barrier = shared<Barrier> ();
	for (auto _ : state)
		barrier.wait ();
	state.SetItemsProcessed (state.iterations ());
}

} // namespace

BENCHMARK_TEMPLATE (meetings, FSpinBarrier)->Threads (kGroup)->UseRealTime ();
BENCHMARK_TEMPLATE (meetings, FBarrier)->Threads (kGroup)->UseRealTime ();
BENCHMARK_TEMPLATE (meetings, StdBarrier)->Threads (kGroup)->UseRealTime ();
