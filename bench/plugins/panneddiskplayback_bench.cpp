// engine_bench's 64 channels playing from disk (diskplayback_bench.cpp) as
// the program makes them: mono tracks into the stereo bus, each through the
// panner on its main output at its centre (the built-in panner's classes
// registered as the program's start-up hooks register them), at 64 and 256
// frames a block, alone, beside a synced preview and beside a stream
// player. Against the same plain copy loop of the same 64 lines of samples
// as engine_bench's rows, in this run; and with the bus's pass off
// (BM_DiskPlaybackPanned64ChannelsOwnPasses: each record checked and mixed
// on its own) what the pass saves through the panners, and with the
// steady pass off (BM_DiskPlaybackPanned64ChannelsBusPasses: the records
// whose panners hold their gains checked and mixed by the bus's pass)
// what the steady pass saves.
//
// Ratio: engine block / plain copy of the same frames (printed by
// plugins_bench's main).
#include "plugins/builtin/kpxplugpanner.h"

#include "bench/engine/diskplaybackrun.h"

#include <benchmark/benchmark.h>

using namespace DiskPlaybackBench;

namespace {

void pannedDiskBenchEngine (benchmark::State& state)
{
	KpxPannerClassesScope panners;
	runDiskBench (state, true);
}

/** The same blocks with each record mixed on its own (no bus pass). */
void pannedDiskBenchOwnPasses (benchmark::State& state)
{
	KpxMixRecord::setBusPasses (false);
	pannedDiskBenchEngine (state);
	KpxMixRecord::setBusPasses (true);
}

/** The same blocks with the steady pass off (the bus's pass alone). */
void pannedDiskBenchBusPasses (benchmark::State& state)
{
	KpxMixRecord::setSteadyPasses (false);
	pannedDiskBenchEngine (state);
	KpxMixRecord::setSteadyPasses (true);
}

} // namespace

BENCHMARK (pannedDiskBenchEngine)
    ->Name ("BM_DiskPlaybackPanned64Channels")
    ->ArgsProduct ({{64, 256}, {0, 1, 2}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (diskBenchCopy)->Name ("BM_DiskPlaybackPanned64ChannelsPlainCopy")->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
BENCHMARK (pannedDiskBenchOwnPasses)
    ->Name ("BM_DiskPlaybackPanned64ChannelsOwnPasses")
    ->ArgsProduct ({{64, 256}, {0, 1, 2}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (pannedDiskBenchBusPasses)
    ->Name ("BM_DiskPlaybackPanned64ChannelsBusPasses")
    ->ArgsProduct ({{64, 256}, {0, 1, 2}})
    ->Unit (benchmark::kMicrosecond);
