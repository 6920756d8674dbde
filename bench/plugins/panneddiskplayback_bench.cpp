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
// what the steady pass saves. BM_DiskPlaybackPanned64StereoChannels: the
// same with stereo tracks (no mix record takes them: each channel runs its
// own block), each panner at rest passed by or running its own block.
//
// The plain copy sums the lines into one mono output out of vectors of its
// own: no pan, no meter. The channels here pan into two outputs and meter,
// so beside it runs the plain panned player a user would write for the same
// job (BM_DiskPlaybackPanned64ChannelsPlainPan): the same samples read where
// the engine reads them (each channel's time buffer, the disk's cache), each
// line's block times the panner's centre gains summed into the left and the
// right output; with the second argument 1 it also keeps a peak meter a
// channel (the largest magnitude of its block, as a meter bridge shows);
// with the third 1 the same loop is built eight lanes wide, as the engine's
// own loops run where the processor has them. Neither build is the faster
// at every size (at 64 frames the wide metered loop ran the slower), so
// the goal is asked against both. Like the engine, it asks for frames
// ahead (see panLines).
//
// Ratio: engine block / plain copy of the same frames, and / the plain
// metered panned player (printed by plugins_bench's main).
#include "plugins/builtin/kpxplugpanner.h"

#include "bench/engine/diskplaybackrun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>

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

/** 64 stereo tracks through their balance panners at the centre
 * (state.range (1) 0: no preview), with state.range (2) 1 each panner at
 * rest passed by (KpxProcessChannel::setRestingPanners), 0 its own block. */
void pannedDiskBenchStereo (benchmark::State& state)
{
	KpxPannerClassesScope panners;
	const bool resting = KpxProcessChannel::isRestingPanners ();
	KpxProcessChannel::setRestingPanners (state.range (2) != 0);
	runDiskBench (state, true, 2);
	KpxProcessChannel::setRestingPanners (resting);
}

/** How many lines ahead the plain player asks for a line's frames where
 * a block is longer than kShortBlock. */
constexpr int32 kReadAhead = 2;
/** The longest block whose next frames each line asks for a block ahead. */
constexpr int32 kShortBlock = 64;

/** The plain panned player's block: each line's frames from position on
 * times left and right summed into the two outputs (cleared first); with
 * kMetered each line's peak by its bits (the largest magnitude). The 64
 * lines' takes (24 MB) do not stay in the processor's last cache beside
 * the machine's other work, and a loop that waits for each line's frames
 * ran at the memory's latency of the moment (at 64 frames 1.2 or 2.3 us
 * from one run to the next, 14 to 17 percent apart in a run; 0.65 us
 * steady with the lines in the cache; pinned to its processor and warmed
 * up, no steadier). So, as the engine does, it asks for frames ahead:
 * in a short block each line asks for its next block's frames as it is
 * summed (the engine's read asks the same: a whole block's work ahead);
 * in a longer one a line asks for the frames of the line kReadAhead
 * ahead before it is summed (the engine's next records' lines). Asked
 * two lines ahead at 64 frames, that lead (some 60 ns of work) did not
 * cover a miss: the metered loop ran bimodal from one run to the next
 * (1.94 to 2.66 us, up to 14 percent apart inside a run) where the block
 * ahead runs steady (1.89 to 1.93 us); at 256 frames the block ahead
 * ran 6 percent slower than the lines ahead (6.77 against 6.40 us, both
 * steady). Each lead is a loop of its own (kBlockAhead): with the choice
 * made inside the line loop the short block's ran 2.25 us. */
template <bool kMetered, bool kBlockAhead>
[[gnu::always_inline]] inline void panLines (const float* const* lines, int64 position, int32 block, float left,
                                             float right, float* outLeft, float* outRight, uint32* peaks)
{
	std::fill (outLeft, outLeft + block, 0.f);
	std::fill (outRight, outRight + block, 0.f);
	for (int32 c = 0; c < kDiskBenchChannels; c++)
	{
		// A cache line of frames a fetch (past the take's end the fetch
		// names what follows its line: it never faults).
		if constexpr (kBlockAhead)
			for (int32 f = 0; f < block; f += 16)
				__builtin_prefetch (lines[c] + position + block + f);
		else if (c + kReadAhead < kDiskBenchChannels)
			for (int32 f = 0; f < block; f += 16)
				__builtin_prefetch (lines[c + kReadAhead] + position + f);
		const float* from = lines[c] + position;
		uint32 peak = 0;
		for (int32 f = 0; f < block; f++)
		{
			const float x = from[f];
			outLeft[f] += left * x;
			outRight[f] += right * x;
			if constexpr (kMetered)
			{
				uint32 bits;
				std::memcpy (&bits, &x, sizeof bits);
				peak = std::max (peak, bits & 0x7fffffffu);
			}
		}
		if constexpr (kMetered)
			peaks[c] = peak;
	}
}

/** panLines with the lead for the block and the meter or none. */
[[gnu::always_inline]] inline void panLinesChosen (const float* const* lines, int64 position, int32 block, bool metered,
                                                   float left, float right, float* outLeft, float* outRight,
                                                   uint32* peaks)
{
	if (block <= kShortBlock)
	{
		if (metered)
			panLines<true, true> (lines, position, block, left, right, outLeft, outRight, peaks);
		else
			panLines<false, true> (lines, position, block, left, right, outLeft, outRight, peaks);
	}
	else if (metered)
		panLines<true, false> (lines, position, block, left, right, outLeft, outRight, peaks);
	else
		panLines<false, false> (lines, position, block, left, right, outLeft, outRight, peaks);
}

// Where the peer's code lies: its figure moved 7 to 8 percent from one
// build of this same code to another (a change anywhere else in the binary
// moves the function, and with it the loops' places against the fetch's
// 64-byte windows). Each build of the loop is a function of its own, never
// inlined, starting on 64 bytes: its loops then sit at the same places in
// every build, and so do its outputs (kept on 64 bytes, as the engine's
// time buffers keep its lines).

/** panLines as the compiler makes it for any processor. */
[[gnu::noinline, gnu::aligned (64)]] void panLinesPlain (const float* const* lines, int64 position, int32 block,
                                                         bool metered, float left, float right, float* outLeft,
                                                         float* outRight, uint32* peaks)
{
	panLinesChosen (lines, position, block, metered, left, right, outLeft, outRight, peaks);
}

#if defined(__x86_64__)
/** panLines eight lanes wide, as the engine's own loops run where the
 * processor has them. */
[[gnu::target ("avx2"), gnu::noinline, gnu::aligned (64)]] void panLinesWide (const float* const* lines, int64 position,
                                                                              int32 block, bool metered, float left,
                                                                              float right, float* outLeft,
                                                                              float* outRight, uint32* peaks)
{
	panLinesChosen (lines, position, block, metered, left, right, outLeft, outRight, peaks);
}
#endif

/** The plain panned player of the same frames: state.range (0) frames a
 * block, state.range (1) 1 with a peak meter a channel, state.range (2) 1
 * eight lanes wide where the processor has them (as the engine's own
 * loops; 0 the loop as the compiler makes it for any processor). Its lines are the
 * rig's time buffers, each holding its take whole in one span (asked once
 * before the blocks; nothing plays or loads meanwhile, so the ring stays
 * where the read found it). */
void pannedDiskBenchPlainPan (benchmark::State& state)
{
	const int32 block = int32 (state.range (0));
	const bool metered = state.range (1) != 0;
	PlayingTracksRig rig (kDiskBenchChannels, kDiskBenchFrames, 1 << 17, block, diskBenchSample);
	if (int32 (rig.channels.size ()) != kDiskBenchChannels)
	{
		state.SkipWithError ("the mixer made fewer channels");
		return;
	}
	std::vector<const float*> lines;
	for (KPXAudioChannel* channel : rig.channels)
	{
		KPXTimeBuffer::BlockSpans spans;
		KPXTimeBuffer& buffer = channel->getTimeBuffer ();
		if (!buffer.beginDirectRead (0, kDiskBenchFrames, 1, spans))
		{
			state.SkipWithError ("a time buffer does not hold its take");
			return;
		}
		const bool whole = !spans.silent && spans.firstFrames == kDiskBenchFrames;
		lines.push_back (spans.first[0]);
		buffer.endDirectRead ();
		if (!whole)
		{
			state.SkipWithError ("a time buffer holds its take in two spans");
			return;
		}
	}
	const float gain = Kpx::KpxPlugPanner::centreGain (Kpx::PannerState{}.panLaw);
	const float left = gain;
	const float right = gain;
	// The outputs on 64 bytes (see panLinesPlain), the longest block's.
	constexpr int32 kLongestBlock = 256;
	if (block > kLongestBlock)
	{
		state.SkipWithError ("a block longer than the outputs");
		return;
	}
	alignas (64) std::array<float, kLongestBlock> outLeft{};
	alignas (64) std::array<float, kLongestBlock> outRight{};
	std::array<uint32, kDiskBenchChannels> peaks{};
	int64 position = 0;
#if defined(__x86_64__)
	const bool wide = state.range (2) != 0 && __builtin_cpu_supports ("avx2");
#endif
	for (auto _ : state)
	{
#if defined(__x86_64__)
		if (wide)
			panLinesWide (lines.data (), position, block, metered, left, right, outLeft.data (), outRight.data (),
			              peaks.data ());
		else
#endif
			panLinesPlain (lines.data (), position, block, metered, left, right, outLeft.data (), outRight.data (),
			               peaks.data ());
		benchmark::DoNotOptimize (outLeft.data ());
		benchmark::DoNotOptimize (outRight.data ());
		benchmark::DoNotOptimize (peaks.data ());
		position += block;
		if (position > kDiskBenchFrames - block)
			position = 0;
	}
	state.SetItemsProcessed (int64 (state.iterations ()) * block * kDiskBenchChannels);
}

} // namespace

BENCHMARK (pannedDiskBenchEngine)
    ->Name ("BM_DiskPlaybackPanned64Channels")
    ->ArgsProduct ({{64, 256}, {0, 1, 2}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (diskBenchCopy)
    ->Name ("BM_DiskPlaybackPanned64ChannelsPlainCopy")
    ->Arg (64)
    ->Arg (256)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (pannedDiskBenchPlainPan)
    ->Name ("BM_DiskPlaybackPanned64ChannelsPlainPan")
    ->ArgsProduct ({{64, 256}, {0, 1}, {0, 1}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (pannedDiskBenchStereo)
    ->Name ("BM_DiskPlaybackPanned64StereoChannels")
    ->ArgsProduct ({{64, 256}, {0}, {0, 1}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (pannedDiskBenchOwnPasses)
    ->Name ("BM_DiskPlaybackPanned64ChannelsOwnPasses")
    ->ArgsProduct ({{64, 256}, {0, 1, 2}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (pannedDiskBenchBusPasses)
    ->Name ("BM_DiskPlaybackPanned64ChannelsBusPasses")
    ->ArgsProduct ({{64, 256}, {0, 1, 2}})
    ->Unit (benchmark::kMicrosecond);
