#include "engine/operators/kpxopchannelsplitter.h"

#include "engine/bus/kpxopbus.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/testsupport/enginetestoperators.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "optimaudio/staticchannelsplitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace EngineTest;

namespace
{
/** source (two channels of 1.0) -> splitter -> sink; taps to buses. */
struct SplitterFixture : OperatorFixture
{
	SourceOperator* source = nullptr;
	SinkOperator* sink = nullptr;
	KpxOpChannelSplitter* splitter = nullptr;
	std::vector<KpxOpOutputPatcher*> patchers;

	int32 channels = 2;

	template <class Splitter>
	Splitter* build (Splitter* made, int32 connectedTaps)
	{
		splitter = made;
		add (made);
		source = add (new SourceOperator (channels));
		sink = add (new SinkOperator (channels));
		made->applyArrangements (genericArrangement (channels), genericArrangement (channels));
		chain (source, made, sink);
		for (int32 t = 0; t < connectedTaps; t++)
		{
			// Senders go before the bus they send to.
			auto* patcher = own (new KpxOpOutputPatcher ("tap patcher"));
			auto* bus = own (new KpxOpBus ("bus"));
			bus->applyArrangements (genericArrangement (channels), genericArrangement (channels));
			made->connectTap (t, patcher, bus);
			patchers.push_back (patcher);
		}
		return made;
	}
	void resolveAll ()
	{
		for (int32 pass = 0; pass < 2; pass++)
		{
			pool.prepare (frames, 0, false);
			source->resolveBuffers (&pool);
			splitter->resolveBuffers (&pool);
			sink->resolveBuffers (&pool);
		}
	}
	/** One block of constant input; tap and main outputs preset to a marker. */
	void block (float value = 1.f)
	{
		for (int32 c = 0; c < channels; c++)
		{
			fill (source->channel (c), value, 0);
			for (int32 t = 0; t < splitter->getTapCount (); t++)
				fill (tap (t, c), 7.f, 0);
		}
		splitter->process ();
	}
	/** A VU splitter of a shape, every tap connected, every buffer set resolved. */
	struct Shape
	{
		int32 channels, taps, sets;
	};
	KpxOpChannelVuSplitter* buildShape (const Shape& shape)
	{
		patchers.clear ();
		channels = shape.channels;
		auto* made = build (new KpxOpChannelVuSplitter ("post splitter", shape.taps), shape.taps);
		for (KpxOperator* op : {static_cast<KpxOperator*> (source), static_cast<KpxOperator*> (made),
		                        static_cast<KpxOperator*> (sink)})
			op->setBufferCount (shape.sets);
		for (int32 set = 0; set < shape.sets; set++)
		{
			selectSet (set);
			resolveAll ();
		}
		return made;
	}
	void selectSet (int32 set)
	{
		source->setBufferIndex (set);
		splitter->setBufferIndex (set);
		sink->setBufferIndex (set);
	}
	float* tap (int32 t, int32 c) const { return splitter->getOutputs (t + 1)[c]; }
	float* main (int32 c) const { return splitter->getOutputs (0)[c]; }
	/** The gain the kernels reach at frame i gliding from a by step, as they
	 * accumulate it (grow, then scale). */
	static float glide (float from, float to, int32 slice, int32 i)
	{
		float step = (to - from) / static_cast<float> (slice);
		float gain = from;
		for (int32 k = 0; k <= i && k < slice; k++)
			gain += step;
		return gain;
	}
	void expectGlide (const float* buffer, float from, float to, const char* what)
	{
		int32 slice = splitter->getSliceSize ();
		for (int32 i = 0; i < frames; i++)
			ASSERT_FLOAT_EQ (buffer[i], glide (from, to, slice, i)) << what << " frame " << i;
	}
};
} // namespace

TEST_F (SplitterFixture, TapFadesInRunsItsHoldAndFadesOutBeforeItsPatcherIsSuspended)
{
	build (new KpxOpChannelVuSplitter ("post splitter", 2), 1);
	ASSERT_EQ (splitter->getSliceSize (), frames);
	resolveAll ();
	EXPECT_EQ (patchers[0]->getQueueOutputs (0)[1], tap (0, 1));

	// Off and unchanged: no tap work at all.
	block ();
	EXPECT_EQ (tap (0, 0)[0], 7.f);
	EXPECT_EQ (main (1)[5], 1.f);

	splitter->setTapEnabled (0, true);
	block ();
	expectGlide (tap (0, 0), 0.f, 1.f, "fade in");
	EXPECT_EQ (splitter->getHoldBlocks (0), 1);
	EXPECT_FALSE (splitter->isTapPatcherSuspended (0));
	block ();
	expectGlide (tap (0, 1), 1.f, 1.f, "on");

	splitter->setTapEnabled (0, false);
	block ();
	expectGlide (tap (0, 1), 1.f, 0.f, "fade out");
	// Without output delays the hold is 2: the fade-out was the last block.
	EXPECT_EQ (splitter->getHoldBlocks (0), 0);
	EXPECT_TRUE (splitter->isTapPatcherSuspended (0));
	block ();
	EXPECT_EQ (tap (0, 0)[0], 7.f);
	// The unconnected tap ignores its switch.
	splitter->setTapEnabled (1, true);
	EXPECT_FALSE (splitter->isTapEnabled (1));
}

TEST_F (SplitterFixture, LevelChangeGlidesOverOneSliceThenHolds)
{
	build (new KpxOpChannelVuSplitter ("post splitter", 1), 1);
	resolveAll ();
	splitter->setTapEnabled (0, true);
	block ();
	block ();
	splitter->setTapLevel (0, 0.5f);
	block ();
	expectGlide (tap (0, 0), 1.f, 0.5f, "1 to 0.5");
	EXPECT_EQ (tap (0, 0)[frames - 1], 0.5f);
	block ();
	expectGlide (tap (0, 1), 0.5f, 0.5f, "held");
}

TEST_F (SplitterFixture, EveryTapCountFeedsEachTapItsLevelOnBothChannels)
{
	// Up to four taps the lists lie in the splitter, stereo records of up
	// to two taps too; beyond, both come from the heap: each tap still gets
	// the input at its own level, the main output the input, the meter its
	// peak.
	for (int32 taps : {1, 2, 3, 4, 5, 7})
	{
		SCOPED_TRACE (taps);
		patchers.clear ();
		auto* made = build (new KpxOpChannelVuSplitter ("post splitter", taps), taps);
		resolveAll ();
		auto level = [] (int32 t) { return 0.125f * static_cast<float> (t + 1); };
		for (int32 t = 0; t < taps; t++)
		{
			made->setTapLevel (t, level (t));
			made->setTapEnabled (t, true);
		}
		block ();
		for (int32 t = 0; t < taps; t++)
			expectGlide (tap (t, 1), 0.f, level (t), "fade in");
		made->setMetering (true);
		block ();
		for (int32 t = 0; t < taps; t++)
			for (int32 c = 0; c < 2; c++)
				ASSERT_EQ (tap (t, c)[frames - 1], level (t)) << "tap " << t << " channel " << c;
		EXPECT_EQ (main (1)[frames - 1], 1.f);
		EXPECT_EQ (made->getPeak (1), 1.f);
	}
}

TEST_F (SplitterFixture, EveryShapeOfChannelsTapsAndSetsFeedsItsOwnTargets)
{
	// The sets' channel entries and targets lie in the splitter while they
	// fit (one set, few channels and taps) and on the heap beyond; each
	// set's block reads its own, at moving and at held levels.
	for (Shape shape : {Shape {1, 1, 1}, Shape {1, 4, 1}, Shape {2, 4, 1}, Shape {2, 7, 1}, Shape {6, 4, 1},
	                    Shape {1, 4, 2}, Shape {2, 2, 2}, Shape {6, 7, 2}})
	{
		SCOPED_TRACE (testing::Message () << shape.channels << " channels, " << shape.taps << " taps, " << shape.sets
		                                  << " sets");
		auto* made = buildShape (shape);
		auto level = [] (int32 t, int32 round) { return 0.0625f * static_cast<float> (t + 1 + round); };
		for (int32 round = 0; round < 3; round++)
			for (int32 set = 0; set < shape.sets; set++)
			{
				selectSet (set);
				// Round 1 moves the levels (a glide), round 2 holds them.
				for (int32 t = 0; t < shape.taps; t++)
				{
					made->setTapLevel (t, level (t, std::min (round, 1)));
					made->setTapEnabled (t, true);
				}
				const float value = 0.5f + static_cast<float> (set);
				block (value);
				for (int32 t = 0; t < shape.taps; t++)
					for (int32 c = 0; c < shape.channels; c++)
						ASSERT_EQ (tap (t, c)[frames - 1], value * level (t, std::min (round, 1)))
						    << "round " << round << " set " << set << " tap " << t << " channel " << c;
				for (int32 c = 0; c < shape.channels; c++)
					ASSERT_EQ (main (c)[frames - 1], value) << "channel " << c;
			}
	}
	channels = 2;
}

TEST_F (SplitterFixture, WalkLinesNameTheObjectAndEveryTapsRequestInEveryShape)
{
	// What a walk's look-ahead asks for: the splitter's own first line and
	// every tap's request among the stretches, none empty or null, whether
	// the tables lie in the object or on the heap.
	for (Shape shape : {Shape {1, 4, 1}, Shape {2, 7, 1}, Shape {6, 4, 2}})
	{
		SCOPED_TRACE (testing::Message () << shape.channels << " channels, " << shape.taps << " taps");
		auto* made = buildShape (shape);
		made->setMetering (true);
		std::vector<std::pair<const char*, size_t>> named;
		made->nameWalkLines ([&] (const void* address, size_t bytes) {
			ASSERT_NE (address, nullptr);
			ASSERT_GT (bytes, 0u);
			named.emplace_back (static_cast<const char*> (address), bytes);
		});
		auto covered = [&] (const void* what, size_t bytes) {
			const char* at = static_cast<const char*> (what);
			for (const auto& [address, size] : named)
				if (at >= address && at + bytes <= address + size)
					return true;
			return false;
		};
		EXPECT_TRUE (covered (made, 64));
		for (int32 t = 0; t < shape.taps; t++)
			EXPECT_TRUE (covered (made->getTapStore (t).request, sizeof (KpxTapRequest))) << "tap " << t;
		// The head and records, the entries and targets, the requests, the
		// runs and the peaks.
		EXPECT_EQ (named.size (), 7u);
	}
	channels = 2;
}

TEST_F (SplitterFixture, EveryBlockMatchesTheTapModelBitForBit)
{
	// A table of blocks through level changes, switches and an automation
	// ramp (a new level for every tap every block): each tap's target holds,
	// bit for bit, what the kernel writes for that tap alone from the gains
	// a tap's rules give (a tap switched on fades in from 0, one switched
	// off fades to 0 and runs its hold, a level change glides over one
	// slice), and nothing while the tap does not run; the main output is
	// the input. Shapes on both sides of the lists on the block's stack and
	// of the targets beside the channel's entry (up to four taps) and of the
	// one pass over the taps (up to 32, all steady or not; beyond, the
	// latch, the lists and the finish in passes of their own), with a slice
	// shorter than the block.
	struct Row
	{
		uint8 on;       // bit t: tap t switched on
		float level;    // every tap's level; below 0: the automation ramp
	};
	const Row rows[] = {{0x0, 1.f},  {0xF, 1.f},  {0xF, 1.f},   {0xF, 0.5f},  {0x5, 0.5f},  {0x5, -1.f},
	                    {0xF, -1.f}, {0xF, -1.f}, {0xA, 0.25f}, {0x0, 0.25f}, {0x0, 0.25f}, {0x0, 0.75f},
	                    {0x1, 0.75f}, {0xFF, 0.5f}, {0xFF, -1.f}, {0xFF, -1.f}, {0x3F, -1.f}, {0x3F, 2.f},
	                    {0x20, 2.f}, {0x0, 2.f},  {0x0, 2.f}};
	struct Shape
	{
		int32 channels, taps, slice;
		bool metering;
	};
	OptChannelSplitter* kernel = StaticOptChannelSplitter::Instance ();
	ASSERT_NE (kernel, nullptr);
	for (Shape shape : {Shape {1, 1, 64, false}, Shape {1, 4, 64, false}, Shape {1, 4, 24, true},
	                    Shape {2, 3, 24, false}, Shape {2, 4, 64, true}, Shape {1, 6, 24, false},
	                    Shape {2, 6, 64, true}, Shape {1, 32, 24, false}, Shape {1, 34, 24, false}})
	{
		SCOPED_TRACE (testing::Message () << shape.channels << " channels, " << shape.taps << " taps, slice "
		                                  << shape.slice << (shape.metering ? ", metering" : ""));
		patchers.clear ();
		channels = shape.channels;
		auto* made = build (new KpxOpChannelVuSplitter ("post splitter", shape.taps), shape.taps);
		made->setBlockSize (frames, shape.slice);
		resolveAll ();
		made->setMetering (shape.metering);
		const int32 hold = made->getHoldLength ();
		std::vector<float> current (static_cast<size_t> (shape.taps), 0.f);
		std::vector<int32> held (static_cast<size_t> (shape.taps), 0);
		std::vector<float> input (static_cast<size_t> (frames));
		std::vector<float> expected (static_cast<size_t> (frames));
		int32 blockNumber = 0;
		for (const Row& row : rows)
		{
			SCOPED_TRACE (blockNumber);
			const float level = row.level < 0 ? 0.25f + 0.5f * static_cast<float> (blockNumber % 7) / 7.f : row.level;
			for (int32 t = 0; t < shape.taps; t++)
			{
				made->setTapLevel (t, level + 0.03125f * static_cast<float> (t));
				made->setTapEnabled (t, (row.on >> (t % 8)) & 1);
			}
			for (int32 c = 0; c < channels; c++)
			{
				fill (source->channel (c), 0.3f + 0.1f * static_cast<float> (c + blockNumber), -0.013f);
				for (int32 t = 0; t < shape.taps; t++)
					fill (tap (t, c), 7.f, 0);
			}
			splitter->process ();
			for (int32 t = 0; t < shape.taps; t++)
			{
				const size_t k = static_cast<size_t> (t);
				const bool active = (row.on >> (t % 8)) & 1;
				const float target = level + 0.03125f * static_cast<float> (t);
				const bool runs = active || held[k] >= 1;
				const float from = held[k] < 1 ? 0.f : current[k];
				const float to = active ? target : 0.f;
				const float step = static_cast<float> ((to - from) * (1.0 / shape.slice));
				for (int32 c = 0; c < channels; c++)
				{
					const float* in = source->channel (c);
					float* into = expected.data ();
					if (runs)
						kernel->splitInPlace (frames, shape.slice, in, &into, &from, &step, 1);
					else
						std::fill (expected.begin (), expected.end (), 7.f);
					ASSERT_EQ (std::memcmp (tap (t, c), expected.data (), expected.size () * sizeof (float)), 0)
					    << "tap " << t << " channel " << c << (runs ? " runs" : " rests") << ", first frame "
					    << tap (t, c)[0] << " against " << expected[0];
				}
				if (active)
				{
					held[k] = hold;
					current[k] = target;
				}
				else
					current[k] = 0.f;
				held[k] = std::max (held[k] - 1, 0);
			}
			for (int32 c = 0; c < channels; c++)
				ASSERT_EQ (std::memcmp (main (c), source->channel (c), static_cast<size_t> (frames) * sizeof (float)), 0)
				    << "main output, channel " << c;
			blockNumber++;
		}
	}
	channels = 2;
}

TEST_F (SplitterFixture, MutedVolumeSplitterSilencesItsTapsOnlyWithMuteTaps)
{
	for (bool muteTaps : {true, false})
	{
		auto* volume = build (new KpxOpChannelVolumeSplitter ("pre splitter", 1), 1);
		volume->setMuteTaps (muteTaps);
		resolveAll ();
		volume->setTapEnabled (0, true);
		block ();
		block ();
		volume->setVolume (0.5f);
		block ();
		expectGlide (main (0), 1.f, 0.5f, "fader");
		expectGlide (tap (0, 0), 1.f, 1.f, "pre-fader tap");

		volume->setMute (true);
		block ();
		expectGlide (main (1), 0.5f, 0.f, "mute");
		expectGlide (tap (0, 1), 1.f, muteTaps ? 0.f : 1.f, muteTaps ? "muted tap" : "tap kept");
		block ();
		EXPECT_EQ (main (0)[0], 0.f);
		EXPECT_EQ (tap (0, 0)[frames - 1], muteTaps ? 0.f : 1.f);
		// Still switched on: the tap keeps running (the muted form renews the
		// hold after running the block).
		EXPECT_EQ (volume->getHoldBlocks (0), muteTaps ? 2 : 1);

		volume->setMute (false);
		block ();
		expectGlide (main (0), 0.f, 0.5f, "unmute");
		patchers.clear ();
	}
}

TEST_F (SplitterFixture, SilentInputClearsMainOutputAndTapTargets)
{
	build (new KpxOpChannelVuSplitter ("input splitter", 1), 1);
	splitter->setTapEnabled (0, true);
	// Unlinked inputs read silence; the main output gets a buffer of its own.
	for (int32 c = 0; c < 2; c++)
		splitter->disconnectInput (0, speaker (c));
	resolveAll ();
	ASSERT_NE (main (0), splitter->getInputs (0)[0]);
	fill (main (0), 5.f, 0);
	block (3.f);
	EXPECT_EQ (main (0)[9], 0.f);
	EXPECT_EQ (tap (0, 1)[9], 0.f);

	splitter->setInputSilent (0);
	EXPECT_TRUE (splitter->isOutputSilent (0));
	EXPECT_FALSE (splitter->isOutputSilent (0));
}

TEST_F (SplitterFixture, SplitterWithoutTapsPassesItsInputThrough)
{
	build (new KpxOpChannelSplitter ("plain", 0), 0);
	EXPECT_EQ (splitter->countOutputBuses (), 1);
	resolveAll ();
	EXPECT_EQ (main (0), source->channel (0)); // in place
	block (2.f);
	EXPECT_EQ (main (1)[3], 2.f);
	// Into a buffer of its own it copies.
	auto* other = add (new SinkOperator (2));
	for (int32 c = 0; c < 2; c++)
	{
		splitter->disconnectOutput (0, speaker (c));
		splitter->connectOutput (0, speaker (c), other, 0, speaker (c));
	}
	source->live = true;
	resolveAll ();
	block (3.f);
	EXPECT_EQ (main (0)[0], 3.f);
}

TEST_F (SplitterFixture, VuSplittersMeterWhatPassesOrTheirInput)
{
	auto* vu = build (new KpxOpChannelVuSplitter ("output splitter", 1), 1);
	vu->setMetering (true);
	vu->setTapEnabled (0, true);
	resolveAll ();
	block (-0.75f);
	EXPECT_EQ (vu->getPeak (0), 0.75f);
	expectGlide (tap (0, 0), 0.f, -0.75f, "metered tap");
	block (0.25f);
	EXPECT_EQ (vu->getPeak (1), 0.75f); // only ever raised here
	vu->setMetering (true);
	EXPECT_EQ (vu->getPeak (1), 0.f);
	patchers.clear ();

	auto* vuVolume = build (new KpxOpChannelVuVolumeSplitter ("registry only", 0), 0);
	vuVolume->setMetering (true);
	vuVolume->setVolume (0.5f);
	resolveAll ();
	block (0.5f);
	EXPECT_EQ (vuVolume->getPeak (0), 0.5f); // the input, before the gain
	for (int32 i : {0, 31, 63})
		EXPECT_FLOAT_EQ (main (0)[i], 0.5f * glide (1.f, 0.5f, frames, i));
}

TEST_F (SplitterFixture, VuSplitterWithoutMeterOrTapsWritesWhatTheWalkWould)
{
	// A meter nobody reads and no tap: in place nothing is written and the
	// samples pass; an unlinked input (a buffer of its own) still clears.
	// Switched on, the meter reads the next block.
	for (bool linked : {true, false})
	{
		SCOPED_TRACE (linked ? "in place" : "unlinked");
		auto* vu = build (new KpxOpChannelVuSplitter ("post splitter", 0), 0);
		vu->setMetering (false);
		if (!linked)
			for (int32 c = 0; c < 2; c++)
				vu->disconnectInput (0, speaker (c));
		resolveAll ();
		ASSERT_EQ (main (1) == vu->getInputs (0)[1], linked);
		if (!linked)
			fill (main (1), 5.f, 0);
		block (-0.5f);
		for (int32 i : {0, 17, frames - 1})
			EXPECT_EQ (main (1)[i], linked ? -0.5f : 0.f) << "frame " << i;
		EXPECT_EQ (vu->getPeak (1), 0.f);
		vu->setMetering (true);
		block (-0.5f);
		EXPECT_EQ (vu->getPeak (1), linked ? 0.5f : 0.f);
	}
}

TEST_F (SplitterFixture, HoldFollowsTheLongestOutputDelay)
{
	build (new KpxOpChannelVuSplitter ("post splitter", 2), 2);
	splitter->setBlockSize (512, 512);
	patchers[1]->setOutputDelay (1000);
	splitter->propagateLatency (0);
	EXPECT_EQ (splitter->getHoldLength (), 4);
	EXPECT_EQ (splitter->getHoldExtra (), 2);
	EXPECT_EQ (splitter->getTapOutputDelay (1), 1000);
	EXPECT_EQ (splitter->getTapOutputDelay (5), 0);
	patchers[1]->setOutputDelay (0);
	splitter->propagateLatency (0);
	EXPECT_EQ (splitter->getHoldLength (), 2);
}

TEST_F (SplitterFixture, TapsDisconnectAndMoveWithTheirPatchersAndLevels)
{
	build (new KpxOpChannelVuSplitter ("post splitter", 2), 2);
	KpxOpBus* target = splitter->getTapTarget (1);
	ASSERT_NE (target, nullptr);
	EXPECT_EQ (target->getSenderCount (), 1);
	KpxOpPatcher* source1 = splitter->getSendSourcePatcher (1);
	ASSERT_NE (source1, nullptr);
	EXPECT_EQ (source1->getName (), String ("send source patcher"));
	EXPECT_EQ (patchers[1]->getPrevious (), source1);
	EXPECT_EQ (patchers[1]->getParent (), splitter);
	splitter->setTapEnabled (1, true);
	EXPECT_TRUE (splitter->isLastTapOn ());

	// Moved: the other splitter runs the tap with the same level and switch.
	auto* other = own (new KpxOpChannelVuSplitter ("other", 2));
	unit->addChild (other);
	other->applyArrangements (genericArrangement (2), genericArrangement (2));
	splitter->setTapLevel (1, 0.25f);
	splitter->moveTap (1, other);
	EXPECT_EQ (splitter->getTapPatcher (1), nullptr);
	EXPECT_FALSE (splitter->isTapEnabled (1));
	EXPECT_EQ (other->getTapPatcher (1), patchers[1]);
	EXPECT_EQ (other->getSendSourcePatcher (1), source1);
	EXPECT_EQ (source1->getParent (), other);
	EXPECT_EQ (other->getTapLevel (1), 0.25f);
	EXPECT_TRUE (other->isTapEnabled (1));
	EXPECT_EQ (peerOf (source1->getSources (speaker (0))), other);

	// Disconnected: the patcher leaves its bus and the splitter.
	other->connectTap (1, patchers[1], nullptr);
	EXPECT_EQ (other->getTapPatcher (1), nullptr);
	EXPECT_EQ (other->getSendSourcePatcher (1), nullptr);
	EXPECT_EQ (patchers[1]->getParent (), nullptr);
	EXPECT_EQ (target->getSenderCount (), 0);
	EXPECT_FALSE (other->isLastTapOn ());
}

TEST (EngineChannelSplitters, AreMadeByNameWithoutTaps)
{
	for (const char* name :
	     {"KpxOpChannelSplitter", "KpxOpChannelVolumeSplitter", "KpxOpChannelVuSplitter", "KpxOpChannelVuVolumeSplitter"})
	{
		IPtr<FObject> object = IPtr<FObject>::adopt (ClassFactory::instance ()->createObject (name));
		ASSERT_NE (object, nullptr) << name;
		auto* splitter = static_cast<KpxOpChannelSplitter*> (object.get ());
		EXPECT_TRUE (splitter->isTypeOf ("KpxOpChannelSplitter"));
		EXPECT_EQ (splitter->getTapCount (), 0);
		EXPECT_EQ (splitter->countOutputBuses (), 1);
	}
}

TEST_F (SplitterFixture, TapsPublishExactlyWhileTheirBusListensThroughMovesAndReconnections)
{
	build (new KpxOpChannelVuSplitter ("post splitter", 2), 2);
	resolveAll ();
	splitter->setTapEnabled (0, true);
	splitter->setTapEnabled (1, true);
	auto published = [this] (int32 t) { return patchers[static_cast<size_t> (t)]->getWriteIndex (); };
	auto release = [this] {
		for (KpxOpOutputPatcher* patcher : patchers)
			while (patcher->getReadIndex () != patcher->getWriteIndex ())
				patcher->releaseBlock ();
	};

	// Nothing before the bus's resume is acknowledged; then tap 0 alone,
	// the first block (its patcher resumed) and the steady ones alike.
	block ();
	patchers[0]->markActive ();
	block ();
	EXPECT_EQ (published (0), 0);
	EXPECT_EQ (published (1), 0);
	patchers[0]->acknowledgeActivity ();
	for (int32 b = 1; b <= 3; b++)
	{
		block ();
		EXPECT_EQ (published (0), b);
		EXPECT_EQ (published (1), 0);
		release ();
	}
	// The bus suspended and acknowledged: no more blocks.
	patchers[0]->markInactive ();
	patchers[0]->acknowledgeActivity ();
	block ();
	EXPECT_EQ (published (0), 3);

	// A tap whose bus listens before the move publishes from the other
	// splitter; the first one publishes nothing more.
	patchers[1]->markActive ();
	patchers[1]->acknowledgeActivity ();
	auto* other = own (new KpxOpChannelVuSplitter ("other", 2));
	unit->addChild (other);
	other->applyArrangements (genericArrangement (2), genericArrangement (2));
	splitter->moveTap (1, other);
	pool.prepare (frames, 0, false);
	other->connectInput (0, speaker (0), source, 0, speaker (0));
	other->connectInput (0, speaker (1), source, 0, speaker (1));
	other->resolveBuffers (&pool);
	block ();
	EXPECT_EQ (published (1), 0);
	other->process ();
	EXPECT_EQ (published (1), 1);
	EXPECT_NE (patchers[1]->getListeningMirror (), nullptr);
	release ();

	// Disconnected, the queue keeps no mirror; connected again to a bus
	// that listens, the tap publishes again.
	other->connectTap (1, patchers[1], nullptr);
	EXPECT_EQ (patchers[1]->getListeningMirror (), nullptr);
	auto* bus = own (new KpxOpBus ("bus again"));
	bus->applyArrangements (genericArrangement (channels), genericArrangement (channels));
	other->connectTap (1, patchers[1], bus);
	other->setTapEnabled (1, true);
	other->resolveBuffers (&pool);
	other->process ();
	EXPECT_EQ (published (1), 0);
	patchers[1]->markActive ();
	patchers[1]->acknowledgeActivity ();
	for (int32 b = 1; b <= 2; b++)
	{
		other->process ();
		EXPECT_EQ (published (1), b);
		release ();
	}
}
