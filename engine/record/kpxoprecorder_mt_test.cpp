// The record rings under load: the test driver's blocks run on one thread
// while a reader thread reads every ring by engine time, across graph
// rebuilds, a device dropout and overruns it forces by falling behind. Every read must either
// give exactly the samples of its engine times or say why it cannot.
#include "engine/record/kpxoprecorder.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "core/fthread.h"
#include "core/iptr.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace EngineTest;

namespace
{
/** Engine start and device position of every processed block, written by
 * the driver's thread after each block. Blocks kept while a graph edit
 * stood the root still run in the callbacks after it, several at a time, in
 * the order they came (the live block of each callback behind them): their
 * device positions wait in a queue until they run. */
struct BlockMap
{
	std::vector<int64> engineStart;
	std::vector<int64> device;
	std::atomic<int32> count {0};
	KpxProcessRoot* root = nullptr;
	int64 lastProcessed = 0;
	int32 block = 0;
	std::vector<int64> waiting; ///< device positions of blocks not run yet
	size_t firstWaiting = 0;

	static void observe (void* context, const TestDeviceDriver& driver, int64 position)
	{
		auto* self = static_cast<BlockMap*> (context);
		int64 processed = self->root->countProcessedBlocks ();
		self->waiting.push_back (position);
		const int64 blocks = processed - self->lastProcessed;
		self->lastProcessed = processed;
		// The blocks run now are the oldest waiting, contiguous in engine
		// time up to where the root stands.
		const int64 end = self->root->getBlockSamplePosition ();
		for (int64 k = blocks - 1; k >= 0 && self->firstWaiting < self->waiting.size (); k--)
		{
			const int64 at = self->waiting[self->firstWaiting++];
			int32 n = self->count.load (std::memory_order_relaxed);
			if (n >= static_cast<int32> (self->device.size ()))
				return;
			self->engineStart[n] = end - (k + 1) * self->block;
			self->device[n] = at;
			self->count.store (n + 1, std::memory_order_release);
		}
	}
	/** The device position of an engine position; -1 when no block holds it. */
	int64 deviceOf (int64 engine) const
	{
		int32 n = count.load (std::memory_order_acquire);
		auto end = engineStart.begin () + n;
		auto it = std::upper_bound (engineStart.begin (), end, engine);
		if (it == engineStart.begin ())
			return -1;
		size_t i = static_cast<size_t> (it - engineStart.begin () - 1);
		return engine - engineStart[i] < block ? device[i] + (engine - engineStart[i]) : -1;
	}
};

struct Read
{
	int32 input;
	int64 start;
	float first;
};

struct Tally
{
	int64 exact = 0;
	int64 olderRun = 0;
	int64 gaps = 0;
	int64 wrong = 0;
};

void runCase (int32 inputs, int32 block)
{
	SCOPED_TRACE (testing::Message () << inputs << " inputs, " << block << " frames");
	DrivenRoot rig ({.inputPins = inputs, .outputPins = 1, .blockSize = block, .sampleRate = 8000});
	rig.environment.preRecordSeconds = 0; // 8 s: 64000 frames plus two blocks
	TestDeviceDriver& driver = rig.driver;
	KpxProcessRoot* root = rig.root;
	NodeOwner& owner = rig;
	std::vector<KpxOpRecorder*> recorders;
	root->beginGraphEdit ();
	for (int32 i = 0; i < inputs; i++)
	{
		auto* unit = owner.own (new ChainUnit ("input channel"));
		auto* in = owner.own (new PinSender (driver, i, genericArrangement (1)));
		auto* recorder = owner.own (new KpxOpRecorder ("recorder bus"));
		recorder->applyArrangements (genericArrangement (1), genericArrangement (1));
		recorder->addSender (in);
		unit->addChild (in);
		unit->addChild (recorder);
		root->addChild (unit);
		unit->activate ();
		recorders.push_back (recorder);
	}
	root->markGraphChanged ();
	root->resumeAllPending ();

	BlockMap map;
	map.engineStart.resize (1 << 17);
	map.device.resize (1 << 17);
	map.root = root;
	map.block = block;
	map.waiting.reserve (1 << 18);
	driver.setBlockObserver (&BlockMap::observe, &map);

	const int32 ringFrames = recorders[0]->getRingFrames ();
	std::atomic<bool> done {false};
	std::vector<Read> reads;
	reads.reserve (1 << 18);
	std::vector<Read> mainReads;
	int32 olderReads = 0;
	std::atomic<int64> tooLate {0};
	Tally tally;
	std::thread reader ([&] {
		std::vector<float> out (512);
		int64 stale = -1;
		int32 round = 0;
		while (!done.load ())
		{
			for (int32 r = 0; r < inputs && !done.load (); r++)
			{
				KpxOpRecorder* recorder = recorders[r];
				int64 start = 0;
				int32 length = 0;
				if (!recorder->getRecordedRange (start, length) || length < 512)
					continue;
				KpxRecordRing::BlockRecord record;
				recorder->getRing ().snapshot (record);
				const KpxRecordRing::Run& before = record.runs[1];
				// The oldest frames offered, the newest, a position left over
				// from before a pause, and the tail of the run before this one.
				int64 tries[4] = {start, start + length - 512, stale, before.begin >= 0 ? before.end - 512 : -1};
				for (int64 at : tries)
				{
					if (at < 0)
						continue;
					KpxRecordRing::ReadResult result = recorder->readFrames (at, 512, out.data (), nullptr, 0);
					if (result == KpxRecordRing::kReadTooLate)
						tooLate.fetch_add (1);
					else if (result == KpxRecordRing::kReadGap || result == KpxRecordRing::kReadNotYet)
						tally.gaps++;
					else if (result == KpxRecordRing::kReadOk)
					{
						int32 pin = 0;
						int64 first = 0, value = 0;
						bool good = TestDeviceDriver::decodeCounter (out[0], pin, first) && pin == r;
						for (int32 k = 1; good && k < 512; k++)
							good = TestDeviceDriver::decodeCounter (out[k], pin, value) && pin == r &&
							       value == (first + k) % TestDeviceDriver::kCounterSpan;
						tally.exact += good;
						tally.wrong += !good;
						tally.olderRun += good && at + 512 <= record.runs[0].begin;
						if (good && reads.size () < reads.capacity ())
							reads.push_back ({r, at, out[0]});
					}
				}
				if (r == 0)
					stale = start;
			}
			// Every few rounds the reader falls behind by more than a ring.
			if (++round % 16 == 0)
				while (!done.load () && driver.getDevicePosition () < stale + 2 * ringFrames)
					FThread::sleep (1);
		}
	});

	// This thread is the device: it steps blocks while the reader reads.
	auto stepFrames = [&] (int64 frames) { driver.step (static_cast<int32> (frames / block) + 1); };
	stepFrames (2 * ringFrames);
	for (int32 rebuild = 0; rebuild < 2; rebuild++)
	{
		// A graph edit: the device goes on calling while the graph is
		// stopped; those blocks are kept and run when processing restarts.
		root->beginGraphEdit ();
		driver.step (3);
		root->markGraphChanged ();
		root->resumeAllPending ();
		stepFrames (ringFrames / 2);
	}
	driver.skip (5000); // a dropout during the take
	driver.step (4);
	{
		// Right after the dropout the tail of the run before it is still
		// held: it reads back by its own engine times.
		for (int32 r = 0; r < inputs; r++)
		{
			KpxRecordRing::BlockRecord record;
			if (!recorders[r]->getRing ().snapshot (record))
				continue;
			const KpxRecordRing::Run& before = record.runs[1];
			if (before.begin < 0 || before.end - before.begin < 512)
				continue;
			std::vector<float> out (512);
			if (recorders[r]->readFrames (before.end - 512, 512, out.data (), nullptr, 0) == KpxRecordRing::kReadOk)
			{
				olderReads++;
				mainReads.push_back ({r, before.end - 512, out[0]});
			}
		}
	}
	stepFrames (2 * ringFrames);
	// Go on until the reader has come too late at least once.
	for (int32 i = 0; i < 100 && tooLate.load () == 0; i++)
		stepFrames (ringFrames);
	done.store (true);
	reader.join ();
	driver.setBlockObserver (nullptr, nullptr);

	EXPECT_EQ (tally.wrong, 0);
	EXPECT_GT (tally.exact, 0);
	EXPECT_GT (tally.olderRun + olderReads, 0) << "the run before a dropout stays readable";
	EXPECT_GT (tooLate.load (), 0) << "overruns were forced";
	int32 dropouts = recorders[0]->countDropouts ();
	EXPECT_EQ (dropouts, 1);
	reads.insert (reads.end (), mainReads.begin (), mainReads.end ());
	for (const Read& read : reads)
	{
		int64 device = map.deviceOf (read.start);
		ASSERT_GE (device, 0) << read.start;
		ASSERT_EQ (read.first, TestDeviceDriver::counterSample (read.input, device)) << read.input << " at " << read.start;
	}
}
} // namespace

TEST (RecorderRingsUnderLoad, ReadersGetExactSamplesOrAreToldWhy)
{
	for (int32 inputs : {1, 8, 64})
		for (int32 block : {64, 128, 256})
			runCase (inputs, block);
}

TEST (RecorderRingsUnderLoad, MarkedSilenceReadsAsZerosWhileTheWriterGoesOn)
{
	// A mono and a stereo ring written as fast as they go, blocks of signal
	// (frame t holds t + 1, its second channel -(t + 1)) among stretches of
	// silence written as marks: long ones and, in between, a block of each
	// by turns, more stretches than marks in the ring's length (then
	// copied). A reader reads by engine time meanwhile, every channel
	// interleaved: each good read is exactly the signal or +0, never the
	// older samples a mark leaves in the ring's memory.
	constexpr int32 kFrames = 1000, kBlock = 16;
	constexpr int64 kBlocks = 150000;
	const auto silentBlock = [] (int64 block) {
		const int64 phase = block % 400;
		return phase < 150 || (phase >= 250 && (phase & 1) == 0);
	};
	for (int32 channels : {1, 2})
	{
		SCOPED_TRACE (channels);
		KpxRecordRing ring;
		ASSERT_TRUE (ring.allocate (channels, kFrames, kBlock));
		std::atomic<bool> done {false};
		int64 exact = 0, zeros = 0, wrong = 0;
		std::thread reader ([&] {
			std::vector<float> out (size_t (256 * channels));
			int32 turn = 0;
			while (!done.load (std::memory_order_acquire))
			{
				int64 start = 0;
				int32 length = 0;
				if (!ring.getRecordedRange (start, length) || length <= 0)
					continue;
				// Reads from the oldest held frames to the newest, of a few lengths.
				const int32 count = std::min<int32> (length, 1 + (turn++ * 37) % 255);
				const int64 from = start + (turn * 131) % (length - count + 1);
				if (ring.read (from, count, out.data (), channels) != KpxRecordRing::kReadOk)
					continue;
				for (int32 k = 0; k < count * channels; k++)
				{
					const int64 t = from + k / channels;
					const float signal = k % channels == 0 ? float (t + 1) : -float (t + 1);
					const float expected = silentBlock (t / kBlock) ? 0.f : signal;
					if (std::memcmp (&out[size_t (k)], &expected, sizeof (float)) != 0)
						wrong++;
					else
						(expected == 0.f ? zeros : exact)++;
				}
			}
		});
		float left[kBlock], right[kBlock];
		const float* buffers[] = {left, right};
		for (int64 b = 0; b < kBlocks; b++)
		{
			const int64 start = b * kBlock;
			const bool silent = silentBlock (b);
			for (int32 i = 0; i < kBlock; i++)
			{
				left[i] = silent ? 0.f : float (start + i + 1);
				right[i] = silent ? 0.f : -float (start + i + 1);
			}
			silent ? ring.writeSilence (buffers, channels, kBlock, start, start, 0)
			       : ring.write (buffers, channels, kBlock, start, start, 0);
		}
		done.store (true, std::memory_order_release);
		reader.join ();
		EXPECT_EQ (wrong, 0);
		EXPECT_GT (exact, 0);
		EXPECT_GT (zeros, 0);
		EXPECT_GT (ring.countMarkedBlocks (), 0);
		EXPECT_LT (ring.countMarkedBlocks (), kBlocks * 150 / 400 + kBlocks * 75 / 400)
		    << "some of the short stretches copied";
	}
}
