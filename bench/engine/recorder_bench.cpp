// Record rings: the cost per block of writing the inputs of 64 and 256
// recording channels (one ring each, 4.5 s plus two blocks at 44100 Hz) at 64
// and 256 frames, against a plain copy of the same samples into plain rings;
// and the same writes while a reader thread drains every ring by engine time.
//
// An idle stereo input's silent blocks: a stereo ring's marks against its
// copy of the zeros and a plain copy (silentStereo*).
//
// Ratios: ring write / plain copy (the cost of the block log, the run
// bookkeeping and the overwrite mark); with a reader / without (what a
// draining disk writer costs the audio thread). The reader's counters give
// the frames it drained per second and the reads it lost to overruns.
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecordring.h"

#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double kRate = 44100;

struct Inputs
{
	bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	int32 channels, frames, ringFrames;
	std::vector<std::vector<float>> blocks;

	Inputs (int32 channels, int32 frames)
	: channels (channels), frames (frames), ringFrames (KpxOpRecorder::computeRingFrames (0, kRate, frames))
	{
		for (int32 c = 0; c < channels; c++)
		{
			blocks.emplace_back (frames);
			for (int32 i = 0; i < frames; i++)
				blocks.back ()[i] = static_cast<float> (c * frames + i);
		}
	}
	~Inputs ()
	{
		if (madePrimitives)
			stopPrimitiveModules ();
	}
};

void plainCopy (benchmark::State& state)
{
	Inputs in (static_cast<int32> (state.range (0)), static_cast<int32> (state.range (1)));
	std::vector<std::unique_ptr<float[]>> rings;
	for (int32 c = 0; c < in.channels; c++)
	{
		rings.emplace_back (new float[in.ringFrames]);
		std::memset (rings.back ().get (), 0, sizeof (float) * in.ringFrames);
	}
	int32 index = 0;
	for (auto _ : state)
	{
		const int32 first = std::min (in.frames, in.ringFrames - index);
		for (int32 c = 0; c < in.channels; c++)
		{
			std::memcpy (rings[c].get () + index, in.blocks[c].data (), sizeof (float) * first);
			std::memcpy (rings[c].get (), in.blocks[c].data () + first, sizeof (float) * (in.frames - first));
		}
		index = (index + in.frames) % in.ringFrames;
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * in.channels * in.frames);
}

void ringWrite (benchmark::State& state, bool withReader)
{
	Inputs in (static_cast<int32> (state.range (0)), static_cast<int32> (state.range (1)));
	std::vector<std::unique_ptr<KpxRecordRing>> rings;
	for (int32 c = 0; c < in.channels; c++)
	{
		rings.emplace_back (new KpxRecordRing);
		rings.back ()->allocate (1, in.ringFrames);
	}
	std::atomic<bool> done {false};
	std::atomic<int64> drained {0}, late {0};
	std::thread reader;
	if (withReader)
		reader = std::thread ([&] {
			// A disk writer: from where it stopped, up to the newest block it may read.
			std::vector<int64> next (in.channels, -1);
			std::vector<float> out (4096);
			while (!done.load (std::memory_order_relaxed))
			{
				bool any = false;
				for (int32 c = 0; c < in.channels; c++)
				{
					int64 start = 0;
					int32 length = 0;
					if (!rings[c]->getRecordedRange (start, length))
						continue;
					int64 from = std::max (next[c], start);
					int32 count = static_cast<int32> (std::min<int64> (start + length - from, 4096));
					if (count <= 0)
						continue;
					KpxRecordRing::ReadResult result = rings[c]->read (from, count, out.data (), 1);
					if (result == KpxRecordRing::kReadOk)
						drained.fetch_add (count, std::memory_order_relaxed);
					else if (result == KpxRecordRing::kReadTooLate)
						late.fetch_add (1, std::memory_order_relaxed);
					next[c] = from + count;
					any = true;
				}
				if (!any)
					std::this_thread::yield ();
			}
		});
	std::vector<const float*> pointers (in.channels);
	for (int32 c = 0; c < in.channels; c++)
		pointers[c] = in.blocks[c].data ();
	int64 position = 0;
	for (auto _ : state)
	{
		for (int32 c = 0; c < in.channels; c++)
			rings[c]->write (&pointers[c], 1, in.frames, position, position, 0);
		position += in.frames;
	}
	done.store (true);
	if (reader.joinable ())
		reader.join ();
	state.SetItemsProcessed (state.iterations () * in.channels * in.frames);
	if (withReader)
	{
		state.counters["drained"] = benchmark::Counter (static_cast<double> (drained.load ()), benchmark::Counter::kIsRate);
		state.counters["late reads"] = static_cast<double> (late.load ());
	}
}

void ringWriteAlone (benchmark::State& state)
{
	ringWrite (state, false);
}
void ringWriteWhileDrained (benchmark::State& state)
{
	ringWrite (state, true);
}

// An idle stereo input's record path: every block +0 on both channels,
// one stereo ring per input, 64 inputs at 64 frames. The plain way copies
// the zeros into plain rings (memcpy); the ring copies them (write) or
// keeps them as marks (writeSilence, what a recorder nothing feeds does).
void silentStereo (benchmark::State& state, int32 way)
{
	const int32 inputs = static_cast<int32> (state.range (0)), frames = static_cast<int32> (state.range (1));
	Inputs in (2, frames);
	std::vector<float> zeros (size_t (frames), 0.f);
	const float* pair[] = {zeros.data (), zeros.data ()};
	std::vector<std::unique_ptr<KpxRecordRing>> rings;
	std::vector<std::unique_ptr<float[]>> plain;
	for (int32 i = 0; i < inputs; i++)
		if (way == 0)
		{
			plain.emplace_back (new float[size_t (2) * in.ringFrames]);
			std::memset (plain.back ().get (), 0, sizeof (float) * 2 * size_t (in.ringFrames));
		}
		else
		{
			rings.emplace_back (new KpxRecordRing);
			rings.back ()->allocate (2, in.ringFrames, frames);
		}
	int64 position = 0;
	int32 index = 0;
	for (auto _ : state)
	{
		if (way == 0)
		{
			const int32 first = std::min (frames, in.ringFrames - index);
			for (int32 i = 0; i < inputs; i++)
				for (int32 c = 0; c < 2; c++)
				{
					float* ring = plain[size_t (i)].get () + size_t (c) * in.ringFrames;
					std::memcpy (ring + index, pair[c], sizeof (float) * size_t (first));
					std::memcpy (ring, pair[c] + first, sizeof (float) * size_t (frames - first));
				}
			index = (index + frames) % in.ringFrames;
			benchmark::ClobberMemory ();
		}
		else
			for (int32 i = 0; i < inputs; i++)
				way == 1 ? rings[size_t (i)]->write (pair, 2, frames, position, position, 0)
				         : rings[size_t (i)]->writeSilence (pair, 2, frames, position, position, 0);
		position += frames;
	}
	state.SetItemsProcessed (state.iterations () * inputs);
	if (way == 2)
		state.counters["marked"] = static_cast<double> (rings[0]->countMarkedBlocks ());
}
void silentStereoPlainCopy (benchmark::State& state)
{
	silentStereo (state, 0);
}
void silentStereoRingCopies (benchmark::State& state)
{
	silentStereo (state, 1);
}
void silentStereoRingMarks (benchmark::State& state)
{
	silentStereo (state, 2);
}

void shapes (benchmark::internal::Benchmark* b)
{
	for (int64 channels : {64, 256})
		for (int64 frames : {64, 256})
			b->Args ({channels, frames});
	b->ArgNames ({"channels", "frames"});
}

} // namespace

BENCHMARK (plainCopy)->Apply (shapes);
BENCHMARK (ringWriteAlone)->Apply (shapes);
BENCHMARK (ringWriteWhileDrained)->Apply (shapes)->UseRealTime ();
BENCHMARK (silentStereoPlainCopy)->Args ({64, 64})->ArgNames ({"inputs", "frames"});
BENCHMARK (silentStereoRingCopies)->Args ({64, 64})->ArgNames ({"inputs", "frames"});
BENCHMARK (silentStereoRingMarks)->Args ({64, 64})->ArgNames ({"inputs", "frames"});
