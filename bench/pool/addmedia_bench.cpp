// 10,000 takes added to a pool one by one, as a long session records them,
// next to what a user would pick instead: a plain vector push of the same
// descriptors. Every tenth take is a duplicate of the one before it, so the
// pool numbers duplicates all along. Print the ratio from the times.
#include "pool/ppool.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kAddedTakes = 10000;

std::vector<IPtr<PMediaDescriptor>> makeTakes ()
{
	std::vector<IPtr<PMediaDescriptor>> takes;
	takes.reserve (kAddedTakes);
	for (int i = 0; i < kAddedTakes; i++)
	{
		auto path = adoptPtr (new FNPath (FPath::kFile));
		int file = i % 10 == 9 ? i - 1 : i;
		path->setNativePath (("/sessions/Audio/Take " + std::to_string (10000 + file) + ".wav").c_str ());
		takes.push_back (adoptPtr (new PMediaDescriptor (path.get ())));
	}
	return takes;
}

void BM_PoolAddTakes (benchmark::State& state)
{
	auto folder = adoptPtr (new FNPath (FPath::kFolder));
	folder->setNativePath ("/sessions");
	for (auto _ : state)
	{
		state.PauseTiming ();
		auto takes = makeTakes ();
		auto pool = adoptPtr (new PPool (folder.get ()));
		state.ResumeTiming ();
		for (auto& take : takes)
			pool->addMedium (take.get ());
		state.PauseTiming ();
		pool = nullptr;
		takes.clear ();
		state.ResumeTiming ();
	}
}
BENCHMARK (BM_PoolAddTakes)->Unit (benchmark::kMillisecond);

void BM_VectorPushTakes (benchmark::State& state)
{
	for (auto _ : state)
	{
		state.PauseTiming ();
		auto takes = makeTakes ();
		std::vector<IPtr<PMediaDescriptor>> list;
		state.ResumeTiming ();
		for (auto& take : takes)
			list.push_back (take);
		benchmark::DoNotOptimize (list.data ());
		state.PauseTiming ();
		list.clear ();
		takes.clear ();
		state.ResumeTiming ();
	}
}
BENCHMARK (BM_VectorPushTakes)->Unit (benchmark::kMillisecond);

} // namespace
