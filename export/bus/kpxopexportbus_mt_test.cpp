#include "export/bus/kpxopexportbus.h"

#include "export/testsupport/exporttestsupport.h"

#include "engine/graph/kpxprocesstimer.h"
#include "engine/graph/kpxprocessroot.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ExportTest;

namespace {

/** Every frame delivered lies in [start, end), in order, and carries its own frame's value. */
void expectExactly (KeepingProcessor& processor, int64 start, int64 end, int32 blockSize)
{
	std::lock_guard<std::mutex> guard (processor.lock);
	ASSERT_FALSE (processor.blocks.empty ());
	EXPECT_EQ (processor.blocks.front ().start, start);
	EXPECT_EQ (processor.blocks.back ().end, end);
	int64 expected = start;
	for (const KeptBlock& block : processor.blocks)
	{
		EXPECT_EQ (block.start, expected);
		EXPECT_EQ (block.end - block.start, block.frames);
		EXPECT_LE (block.frames, blockSize);
		expected = block.end;
	}
	for (size_t c = 0; c < processor.samples.size (); c++)
	{
		ASSERT_EQ (int64 (processor.samples[c].size ()), end - start);
		for (int64 f = start; f < end; f++)
			ASSERT_EQ (processor.samples[c][size_t (f - start)], frameValue (f, int32 (c))) << "frame " << f;
	}
}

/** One channel at 48 kHz in blocks of the size. */
void shapeMono (KpxOpExportBus& bus, int32 blockSize)
{
	bus.applyArrangements (EngineTest::genericArrangement (1), EngineTest::genericArrangement (1));
	bus.setSampleRate (48000);
	bus.setBlockSize (blockSize, blockSize);
}

} // namespace

TEST (ExportBus, CapturesExactlyItsRangeWhereverItStartsAndEnds)
{
	struct Case
	{
		int64 start;
		int64 end;
	};
	// Block size 64: on block edges, starting and ending inside blocks, inside one block.
	const Case cases[] = {{0, 640}, {64, 320}, {100, 300}, {130, 140}, {191, 193}, {0, 1}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.start << ".." << c.end);
		BusRig rig (2);
		rig.bus->setRange (c.start, c.end);
		ASSERT_TRUE (rig.renderOffline (c.end + 256));
		expectExactly (rig.processor, c.start, c.end, 64);
		EXPECT_FALSE (rig.bus->isFailed ());
	}
}

TEST (ExportBus, SilencesTheFramesBeforeItsStartInTheBus)
{
	BusRig rig (1);
	rig.bus->setRange (100, 1000);
	rig.root->setOfflineMode (true);
	rig.root->resumeAllPending ();
	ASSERT_TRUE (rig.root->processOfflineBlock ()); // frames 0..63: all before the start
	EXPECT_EQ (rig.bus->getOutputs (0)[0][63], 0.f);
	ASSERT_TRUE (rig.root->processOfflineBlock ()); // 64..127: silent up to 99, the signal from 100 on
	EXPECT_EQ (rig.bus->getOutputs (0)[0][35], 0.f);
	EXPECT_EQ (rig.bus->getOutputs (0)[0][36], frameValue (100, 0));
	ASSERT_TRUE (rig.bus->waitDrained (true, 1000));
	std::lock_guard<std::mutex> guard (rig.processor.lock);
	ASSERT_EQ (rig.processor.blocks.size (), 1u);
	EXPECT_EQ (rig.processor.blocks[0].start, 100);
	rig.root->setOfflineMode (false);
}

TEST (ExportBus, RingHoldsThreeSecondsAndAtLeastFiveBlocks)
{
	struct Case
	{
		double rate;
		int32 blockSize;
		int32 ringSize;
	};
	const Case cases[] = {{44100, 512, 258}, {48000, 64, 2250}, {48000, 262144, 5}, {8000, 8192, 5}};
	for (const Case& c : cases)
	{
		KpxOpExportBus bus ("ring");
		bus.applyArrangements (EngineTest::genericArrangement (2), EngineTest::genericArrangement (2));
		bus.setSampleRate (c.rate);
		bus.setBlockSize (c.blockSize, c.blockSize);
		EXPECT_EQ (bus.getRingSize (), c.ringSize) << c.rate << " " << c.blockSize;
	}
	KpxOpExportBus none ("no block size");
	EXPECT_EQ (none.getRingSize (), 0);
	const float* channels[1] = {nullptr};
	EXPECT_FALSE (none.pushBlock (0, 1, channels, 0, 1));
}

TEST (ExportBus, AFullRingFailsThePushAndWaitsFollowTheFill)
{
	PrimitivesScope kernels;
	KeepingProcessor processor (1);
	KpxOpExportBus bus ("full", KpxBusType::kPlain, &processor);
	bus.applyArrangements (EngineTest::genericArrangement (1), EngineTest::genericArrangement (1));
	bus.setSampleRate (48000);
	bus.setBlockSize (65536, 65536); // a ring of 5: at most 4 queued
	ASSERT_EQ (bus.getRingSize (), 5);
	std::vector<float> samples (65536, 0.5f);
	const float* channels[1] = {samples.data ()};

	processor.gateClosed = true;
	ASSERT_TRUE (bus.pushBlock (0, 16, channels, 0, 16));
	// The writer holds the first block, which keeps its place in the ring
	// until it is written: three more fit beside it.
	while (processor.calls.load () == 0)
		std::this_thread::sleep_for (std::chrono::milliseconds (1));
	for (int32 i = 1; i < 4; i++)
		ASSERT_TRUE (bus.pushBlock (16 * i, 16 * (i + 1), channels, 0, 16)) << i;
	EXPECT_EQ (bus.countQueued (), 4);
	EXPECT_FALSE (bus.pushBlock (64, 80, channels, 0, 16));
	// Not final: four of five is not below a quarter (1), so it waits for the writer.
	std::thread opener ([&] {
		std::this_thread::sleep_for (std::chrono::milliseconds (30));
		processor.gateClosed = false;
	});
	EXPECT_TRUE (bus.waitDrained (false, 1000));
	opener.join ();
	EXPECT_TRUE (bus.waitDrained (true, 1000));
	EXPECT_EQ (bus.countQueued (), 0);
	std::lock_guard<std::mutex> guard (processor.lock);
	EXPECT_EQ (processor.blocks.size (), 4u);
}

// Every frame of the range reaches the writer at its place: a first block
// that starts after the range start, or a block after frames that never
// came, fails the bus and is never written, and the delivery tells how far
// the range came (a render checks it reached the end).
TEST (ExportBus, ABlockThatDoesNotFollowTheDeliveryFailsTheBusUnwritten)
{
	struct Case
	{
		const char* name;
		std::vector<int64> starts;
		size_t written;
	} cases[] = {{"whole", {100, 116, 132}, 3}, {"starting late", {116, 132}, 0}, {"after a gap", {100, 132}, 1},
	             {"ending short", {100, 116}, 2}};
	PrimitivesScope kernels;
	std::vector<float> samples (16, 0.5f);
	const float* channels[1] = {samples.data ()};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		KeepingProcessor processor (1);
		KpxOpExportBus bus ("delivery", KpxBusType::kPlain, &processor);
		shapeMono (bus, 16);
		bus.setRange (100, 148);
		EXPECT_EQ (bus.getDeliveredEnd (), 100);
		for (const int64 start : c.starts)
			ASSERT_TRUE (bus.pushBlock (start, start + 16, channels, 0, 16));
		const bool follows = c.written == c.starts.size ();
		EXPECT_EQ (bus.waitDrained (true, 1000), follows);
		EXPECT_EQ (bus.isMisplaced (), !follows);
		EXPECT_EQ (bus.isDeliveredWhole (), c.written == 3);
		EXPECT_EQ (bus.getDeliveredEnd (), 100 + 16 * int64 (c.written));
		std::lock_guard<std::mutex> guard (processor.lock);
		EXPECT_EQ (processor.blocks.size (), c.written);
	}
}

// The device changes its block size or rate during a real-time render
// while the writer is inside a block and more wait in the ring: the bus is
// shaped anew only after every queued block was written, each with its own
// samples, and the render goes on in the new ring where the last one ended
// (the old ring freed under the writer lost the queued blocks, and the
// writer read freed memory).
TEST (ExportBus, ShapingTheBusAnewWritesWhatItsRingHoldsFirst)
{
	PrimitivesScope kernels;
	std::vector<float> samples (32, 0.5f);
	const float* channels[1] = {samples.data ()};
	for (const bool rate : {false, true})
	{
		SCOPED_TRACE (rate ? "new rate" : "new block size");
		KeepingProcessor processor (1);
		KpxOpExportBus bus ("reshaped", KpxBusType::kPlain, &processor);
		shapeMono (bus, 16);
		bus.setRange (0, 80);
		processor.gateClosed = true;
		ASSERT_TRUE (bus.pushBlock (0, 16, channels, 0, 16));
		while (processor.calls.load () == 0)
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		ASSERT_TRUE (bus.pushBlock (16, 32, channels, 0, 16));
		ASSERT_TRUE (bus.pushBlock (32, 48, channels, 0, 16));
		// The writer is let go a little later: the shaping must wait for it.
		std::thread opener ([&] {
			std::this_thread::sleep_for (std::chrono::milliseconds (30));
			processor.gateClosed = false;
		});
		if (rate)
			bus.setSampleRate (44100);
		else
			bus.setBlockSize (32, 32);
		{
			std::lock_guard<std::mutex> guard (processor.lock);
			EXPECT_EQ (processor.blocks.size (), 3u) << "written before the ring went";
		}
		opener.join ();
		EXPECT_EQ (bus.countQueued (), 0);
		const int32 size = rate ? 16 : 32;
		for (int64 at = 48; at < 80; at += size)
			ASSERT_TRUE (bus.pushBlock (at, at + size, channels, 0, size));
		EXPECT_TRUE (bus.waitDrained (true, 1000));
		EXPECT_TRUE (bus.isDeliveredWhole ());
		std::lock_guard<std::mutex> guard (processor.lock);
		ASSERT_EQ (processor.samples[0].size (), 80u);
		for (const float value : processor.samples[0])
			ASSERT_EQ (value, 0.5f);
	}
}

// The sources that play by the engine clock during a real-time render map
// by its reading at the anchored block, measured again when the clock is
// tied anew (a transport's start). Each new reading moves the count the
// play-order stage answers, so a disk track loads again what it loaded by
// the reading before: loaded between the tie and the block that measured
// it, the data lay where the old reading put it (before the song's start:
// silence) for the whole render. A block under the same tie changes nothing.
TEST (RenderClock, EveryNewReadingOfTheEngineClockIsAChangeOfThePlayOrder)
{
	BusRig rig (1);
	KpxProcessTimer& clock = rig.root->getTimer ();
	clock.setReference (0.0, 10.0);
	rig.step (2);
	ASSERT_TRUE (clock.isValid ());
	KpxRenderClock::beginRealTime (5000);
	const int32 before = KpxRenderClock::countReadingChanges ();
	rig.step (1);
	ASSERT_TRUE (KpxRenderClock::isAnchored ());
	const int32 anchored = KpxRenderClock::countReadingChanges ();
	EXPECT_NE (anchored, before);
	const int64 anchorOffset = KpxRenderClock::engineOffset (*rig.root);
	rig.step (1);
	EXPECT_EQ (KpxRenderClock::countReadingChanges (), anchored) << "the same tie";
	EXPECT_EQ (KpxRenderClock::engineOffset (*rig.root), anchorOffset);
	// Tied anew at another place: the next block measures the reading again.
	clock.setReference (0.0, 100.0);
	rig.step (1);
	ASSERT_TRUE (clock.isValid ());
	const int32 retied = KpxRenderClock::countReadingChanges ();
	EXPECT_NE (retied, anchored);
	// The offset is the clock's reading at the block minus its song frame.
	const int64 song = KpxRenderClock::currentSongFrame (*rig.root) - 64;
	EXPECT_EQ (KpxRenderClock::engineOffset (*rig.root), clock.getSampleTime () - song);
	rig.step (2);
	EXPECT_EQ (KpxRenderClock::countReadingChanges (), retied) << "the same tie";
	KpxRenderClock::endRealTime ();
}

TEST (ExportBus, AWriterFailureFailsTheBusAndItStaysFailed)
{
	BusRig rig (1);
	rig.processor.failAt = 2;
	rig.bus->setRange (0, 64 * 10);
	rig.root->setOfflineMode (true);
	rig.root->resumeAllPending ();
	for (int32 i = 0; i < 10; i++)
		ASSERT_TRUE (rig.root->processOfflineBlock ());
	EXPECT_FALSE (rig.bus->waitDrained (true, 1000));
	EXPECT_TRUE (rig.bus->isFailed ());
	std::lock_guard<std::mutex> guard (rig.processor.lock);
	EXPECT_EQ (rig.processor.blocks.size (), 2u);
	rig.root->setOfflineMode (false);
}

TEST (ExportBus, OneThreadServesEveryBusAndGoesWithTheLast)
{
	PrimitivesScope kernels;
	ASSERT_EQ (KpxExportThread::countBuses (), 0);
	EXPECT_FALSE (KpxExportThread::exists ());
	KeepingProcessor first (1), second (1);
	auto* a = new KpxOpExportBus ("a", KpxBusType::kPlain, &first);
	auto* b = new KpxOpExportBus ("b", KpxBusType::kPlain, &second);
	EXPECT_TRUE (KpxExportThread::exists ());
	EXPECT_EQ (KpxExportThread::countBuses (), 2);
	for (KpxOpExportBus* bus : {a, b})
	{
		bus->applyArrangements (EngineTest::genericArrangement (1), EngineTest::genericArrangement (1));
		bus->setSampleRate (48000);
		bus->setBlockSize (64, 64);
	}
	std::vector<float> samples (64, 0.25f);
	const float* channels[1] = {samples.data ()};

	// A bus that goes leaves the thread to the others.
	a->release ();
	EXPECT_TRUE (KpxExportThread::exists ());
	EXPECT_TRUE (b->pushBlock (0, 64, channels, 0, 64));
	EXPECT_TRUE (b->waitDrained (true, 1000));
	EXPECT_EQ (second.blocks.size (), 1u);

	// A copy is a bus of its own: range, processor and flags, its own empty ring.
	b->setRange (10, 20);
	b->setFailed ();
	auto* copy = b->clone ();
	EXPECT_EQ (copy->getStart (), 10);
	EXPECT_EQ (copy->getEnd (), 20);
	EXPECT_EQ (copy->getProcessor (), &second);
	EXPECT_TRUE (copy->isFailed ());
	EXPECT_EQ (copy->countQueued (), 0);
	EXPECT_EQ (KpxExportThread::countBuses (), 2);
	copy->release ();

	b->release ();
	EXPECT_FALSE (KpxExportThread::exists ());
	EXPECT_EQ (KpxExportThread::countBuses (), 0);
	// The next bus starts a new thread.
	auto* c = new KpxOpExportBus ("c");
	EXPECT_TRUE (KpxExportThread::exists ());
	c->release ();
}
