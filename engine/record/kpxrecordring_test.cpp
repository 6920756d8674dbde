#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecordring.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace EngineTest;
using Ring = KpxRecordRing;

namespace
{
struct Primitives
{
	bool made = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	~Primitives ()
	{
		if (made)
			stopPrimitiveModules ();
	}
};

/** A ring of two channels; channel c at engine time t holds c * 1000 + t. */
struct RingTest : ::testing::Test
{
	Primitives primitives;
	Ring ring;
	static constexpr int32 kBlock = 4;

	void writeAt (int64 start, int64 lost = 0, int64 clock = -1, uint32 tie = 0)
	{
		float a[kBlock], b[kBlock];
		for (int32 i = 0; i < kBlock; i++)
		{
			a[i] = static_cast<float> (start + i);
			b[i] = static_cast<float> (1000 + start + i);
		}
		const float* buffers[] = {a, b};
		ring.write (buffers, 2, kBlock, start, clock, lost, tie);
	}
	/** Reads both channels and checks every sample of a good read. */
	Ring::ReadResult check (int64 start, int32 frames)
	{
		std::vector<float> out (2 * frames, -1.f);
		Ring::ReadResult result = ring.read (start, frames, out.data (), 2);
		for (int32 k = 0; result == Ring::kReadOk && k < frames; k++)
		{
			EXPECT_EQ (out[2 * k], static_cast<float> (start + k)) << start << "+" << k;
			EXPECT_EQ (out[2 * k + 1], static_cast<float> (1000 + start + k)) << start << "+" << k;
		}
		return result;
	}
};
} // namespace

TEST (RecorderRingLength, FollowsThePreRecordTime)
{
	struct Case
	{
		double preRecord, seconds;
	} cases[] = {{0, 8}, {-1, 8}, {3.5, 11.5}, {10, 18}, {100, 68}};
	for (const Case& c : cases)
		EXPECT_EQ (KpxOpRecorder::computeRingFrames (c.preRecord, 48000, 256), 512 + int32 (c.seconds * 48000)) << c.preRecord;
	EXPECT_EQ (KpxOpRecorder::getMaxPreRecordSeconds (), 60.0);
}

TEST_F (RingTest, BlocksWrapAtTheRingsEndAndReadBackByEngineTime)
{
	ASSERT_TRUE (ring.allocate (2, 10));
	Ring::BlockRecord record;
	for (int64 start : {0, 4})
		writeAt (start);
	ASSERT_TRUE (ring.snapshot (record));
	EXPECT_EQ (record.writeIndex, 8);
	writeAt (8); // split: 2 frames at the end, 2 at the start
	ASSERT_TRUE (ring.snapshot (record));
	EXPECT_EQ (record.writeIndex, 2);
	writeAt (12);
	writeAt (16); // ends exactly at the ring's end
	ASSERT_TRUE (ring.snapshot (record));
	EXPECT_EQ (record.writeIndex, 0);
	EXPECT_EQ (record.endPosition, 20);
	EXPECT_EQ (record.runStart, 4);

	// Readable: end + 2 blocks - ring = 18 ... but not before the run's first block end.
	int64 start = 0;
	int32 length = 0;
	ASSERT_TRUE (ring.getRecordedRange (start, length));
	EXPECT_EQ (start, 18);
	EXPECT_EQ (length, 2);
	EXPECT_EQ (check (start, length), Ring::kReadOk);
	EXPECT_EQ (check (10, 10), Ring::kReadOk) << "still held: the writer has not reached it";
	EXPECT_EQ (check (9, 4), Ring::kReadTooLate);
	EXPECT_EQ (check (18, 3), Ring::kReadNotYet);
}

TEST_F (RingTest, EngineJumpStartsARunAndKeepsTheOlderSamplesByTheirTimes)
{
	ASSERT_TRUE (ring.allocate (2, 40));
	for (int64 start = 0; start < 16; start += kBlock)
		writeAt (start);
	writeAt (24); // a rebuild: engine time jumped by 8
	writeAt (28);
	int64 start = 0;
	int32 length = 0;
	ASSERT_TRUE (ring.getRecordedRange (start, length));
	EXPECT_EQ (start, 28) << "nothing before the new run, nor its first block";
	EXPECT_EQ (length, 4);
	EXPECT_EQ (check (4, 12), Ring::kReadOk) << "the tail of the old run is still held";
	EXPECT_EQ (check (24, 8), Ring::kReadOk);
	EXPECT_EQ (check (12, 16), Ring::kReadGap);
	EXPECT_EQ (check (16, 4), Ring::kReadGap) << "never written";
	Ring::Run run;
	ASSERT_TRUE (ring.findRun (18, run));
	EXPECT_EQ (run.begin, 24);
	EXPECT_EQ (run.deviceLost, 0);
}

TEST_F (RingTest, RunsOutliveManyBlocksOfTheNextRunAndACopyGoesOnFromThem)
{
	// More blocks than the log has entries after the jump: every entry is
	// written again within the new run and must still hold the old one.
	ASSERT_TRUE (ring.allocate (2, 80));
	for (int64 start = 0; start < 16; start += kBlock)
		writeAt (start);
	for (int64 start = 24; start < 56; start += kBlock)
		writeAt (start);
	Ring copy;
	copy.copyFrom (ring);
	ring.clear ();
	ring.copyFrom (copy); // the ring the test writes on is now a copy of a copy
	for (Ring* r : {&ring, &copy})
	{
		Ring::Run run;
		ASSERT_TRUE (r->findRun (8, run));
		EXPECT_EQ (run.begin, 0);
		EXPECT_EQ (run.end, 16);
		ASSERT_TRUE (r->findRun (30, run));
		EXPECT_EQ (run.begin, 24);
		EXPECT_EQ (run.end, 56);
	}
	// The copy goes on where the original ended, and jumps again.
	writeAt (56);
	writeAt (64);
	EXPECT_EQ (check (24, 36), Ring::kReadOk);
	EXPECT_EQ (check (64, 4), Ring::kReadOk);
	EXPECT_EQ (check (56, 12), Ring::kReadGap);
	Ring::Run run;
	ASSERT_TRUE (ring.findRun (30, run));
	EXPECT_EQ (run.end, 60);
	ASSERT_TRUE (ring.findRun (8, run));
	EXPECT_EQ (run.begin, 0) << "three runs back";
}

TEST_F (RingTest, DeviceDropoutSplitsContiguousEngineTimeIntoTwoRuns)
{
	ASSERT_TRUE (ring.allocate (2, 40));
	for (int64 start = 0; start < 12; start += kBlock)
		writeAt (start);
	writeAt (12, 300); // the device skipped 300 frames before this block
	writeAt (16);
	EXPECT_EQ (check (4, 8), Ring::kReadOk);
	EXPECT_EQ (check (12, 8), Ring::kReadOk);
	EXPECT_EQ (check (8, 8), Ring::kReadGap) << "never joined across the dropout";
	Ring::Run run;
	ASSERT_TRUE (ring.findRun (12, run));
	EXPECT_EQ (run.begin, 12);
	EXPECT_EQ (run.end, 20);
	EXPECT_EQ (run.deviceLost, 300);
}

TEST_F (RingTest, PositionOffsetNeedsAValidClockButTheRangeDoesNot)
{
	ASSERT_TRUE (ring.allocate (2, 40));
	writeAt (0);
	writeAt (4);
	int64 offset = 0, start = 0;
	int32 length = 0;
	uint32 tie = 0;
	EXPECT_FALSE (ring.getPositionOffset (offset, tie));
	EXPECT_TRUE (ring.getRecordedRange (start, length));
	writeAt (8, 0, 1000, 6);
	ASSERT_TRUE (ring.getPositionOffset (offset, tie));
	EXPECT_EQ (offset, 8 - 1000);
	EXPECT_EQ (tie, 6u); // the clock's tie of that block
}

TEST_F (RingTest, NothingIsReadableWithoutARingOrAfterAReset)
{
	float out[8];
	int64 start = 0;
	int32 length = 0;
	EXPECT_EQ (ring.read (0, 1, out, 1), Ring::kReadNoData);
	writeAt (0); // no ring: nothing happens
	ASSERT_TRUE (ring.allocate (2, 40));
	EXPECT_FALSE (ring.getRecordedRange (start, length));
	writeAt (0);
	writeAt (4);
	EXPECT_EQ (check (0, 8), Ring::kReadOk);
	const int32 badMap[] = {2};
	EXPECT_EQ (ring.read (0, 1, out, 1, badMap), Ring::kReadNoData);
	ring.clear ();
	EXPECT_EQ (check (0, 4), Ring::kReadNoData);
	EXPECT_FALSE (ring.getRecordedRange (start, length));
}

// Where the held samples begin: across a jump of engine time and a dropout,
// not across a restart of the stream, never before what is asked. A ring
// that holds nothing answers so (it answered the position asked, which
// gave a take placed from it its whole pre-record of frames never held).
TEST_F (RingTest, TheHeldStartCrossesDropoutsNotRestartsAndAnEmptyRingHoldsNothing)
{
	EXPECT_EQ (ring.findHeldStart (0), Ring::kNothingHeld) << "no ring";
	ASSERT_TRUE (ring.allocate (2, 64));
	EXPECT_EQ (ring.findHeldStart (0), Ring::kNothingHeld) << "nothing written";
	EXPECT_EQ (ring.findHeldStart (-100), Ring::kNothingHeld);
	writeAt (0);
	writeAt (4);
	writeAt (16);     // engine time jumped (an edit)
	writeAt (20, 90); // the device dropped 90 frames before this block
	const struct
	{
		int64 notBefore, held;
	} cases[] = {{-50, 0}, {0, 0}, {3, 3}, {12, 12}, {30, 30}};
	for (const auto& c : cases)
		EXPECT_EQ (ring.findHeldStart (c.notBefore), c.held) << c.notBefore;
	float a[kBlock] = {}, b[kBlock] = {};
	const float* buffers[] = {a, b};
	ring.write (buffers, 2, kBlock, 24, -1, 0, 0, true); // after a restart of the stream
	EXPECT_EQ (ring.findHeldStart (0), 24) << "the restart ends the history";
	ring.clear ();
	EXPECT_EQ (ring.findHeldStart (0), Ring::kNothingHeld) << "emptied";
}

TEST (RecordRingSilence, MarkedBlocksReadAsTheCopiedZerosBitForBit)
{
	// One ring marks its silent blocks, the other copies their zeros; after
	// every block each read near the newest block (every start, lengths 1
	// and 9) answers alike, bit for bit. A ring of 37 frames, blocks of 4:
	// blocks cross its end, marked times lie where older samples were.
	// The script: 's' silent, 'n' signal (with -0 and +0 among it), 'd' a
	// silent block after a dropout, 'b' engine time back by 6 frames. A
	// ring of two channels marks a block given for both (read whole and
	// each channel by a map); one given for the first channel alone leaves
	// the second's older samples, so it is copied.
	struct Case
	{
		const char* name;
		const char* script;
		int32 ringChannels;
		/** The buffers a block gives (a ring's channels beyond them keep
		 * their samples). */
		int32 buffers;
	} cases[] = {
	    {"silence longer than the ring, then a signal", "nnssssssssssssssnnnsnn", 1, 1},
	    {"a signal block among silence, again and again (marks run out)", "snsnsnsnsnsnsnsnsnsnsnsnsn", 1, 1},
	    {"a dropout inside the silence, and after a signal", "nsssdssnndsn", 1, 1},
	    {"engine time back into a marked stretch", "nnsssbnssbsnn", 1, 1},
	    {"two channels: silence longer than the ring, then a signal", "nnssssssssssssssnnnsnn", 2, 2},
	    {"two channels: engine time back, a dropout, marks run out", "nnsssbnssdsnsnsnsnsnsnsnsnsnsnn", 2, 2},
	    {"two channels written one at a time copy their zeros", "nnnnnnnnnnnsssnsssssssssss", 2, 1},
	};
	constexpr int32 kFrames = 37, kBlock = 4;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		Ring marked, copied;
		ASSERT_TRUE (marked.allocate (c.ringChannels, kFrames, kBlock));
		ASSERT_TRUE (copied.allocate (c.ringChannels, kFrames, kBlock));
		int64 start = 0;
		int32 silentBlocks = 0;
		const auto compare = [&] (const Ring& a, const Ring& b, int64 newest) {
			for (int64 from = newest - kFrames - 2; from <= newest; from++)
				for (int32 length : {1, 9})
				{
					std::vector<float> x (size_t (length * c.ringChannels), -1.f), y = x;
					const Ring::ReadResult ra = a.read (from, length, x.data (), c.ringChannels),
					                       rb = b.read (from, length, y.data (), c.ringChannels);
					ASSERT_EQ (ra, rb) << from << "+" << length;
					ASSERT_EQ (std::memcmp (x.data (), y.data (), x.size () * sizeof (float)), 0) << from << "+" << length;
					for (int32 channel = 0; c.ringChannels > 1 && channel < c.ringChannels; channel++)
					{
						std::vector<float> u (size_t (length), -1.f), v = u;
						ASSERT_EQ (a.read (from, length, u.data (), 1, &channel), b.read (from, length, v.data (), 1, &channel));
						ASSERT_EQ (std::memcmp (u.data (), v.data (), u.size () * sizeof (float)), 0)
						    << "channel " << channel << " at " << from << "+" << length;
					}
				}
		};
		for (const char* step = c.script; *step; step++)
		{
			int64 lost = 0;
			if (*step == 'd')
			{
				start += 8;
				lost = 8;
			}
			if (*step == 'b')
				start -= 6;
			const bool silent = *step != 'n';
			float a[kBlock], b[kBlock];
			for (int32 i = 0; i < kBlock; i++)
			{
				a[i] = silent ? 0.f : i == 1 ? -0.f : i == 2 ? 0.f : float (start + i);
				b[i] = silent ? 0.f : float (1000 + start + i);
			}
			const float* buffers[] = {a, b};
			// A block of one buffer into two channels: the signal blocks
			// fill both channels first, the later ones the first alone.
			const int32 given = c.buffers < c.ringChannels && *step == 'n' ? c.ringChannels : c.buffers;
			const float* answer = silent ? marked.writeSilence (buffers, given, kBlock, start, start, lost)
			                             : marked.write (buffers, given, kBlock, start, start, lost);
			const float* copiedAnswer = copied.write (buffers, given, kBlock, start, start, lost);
			silentBlocks += silent ? 1 : 0;
			ASSERT_NE (answer, nullptr);
			ASSERT_NE (copiedAnswer, nullptr);
			start += kBlock;
			compare (marked, copied, start);
			if (HasFatalFailure ())
				return;
		}
		// A copy of the ring takes its marks along.
		Ring copy;
		copy.copyFrom (marked);
		compare (copy, copied, start);
		if (c.buffers == c.ringChannels)
			EXPECT_GT (marked.countMarkedBlocks (), 0);
		else
			EXPECT_EQ (marked.countMarkedBlocks (), 0);
		EXPECT_LE (marked.countMarkedBlocks (), silentBlocks);
		// Emptied, the marks go with the log: nothing readable, then the
		// next blocks as any.
		marked.clear ();
		copied.clear ();
		compare (marked, copied, start);
	}
}

//------------------------------------------------------------------------
// The operator in a graph
//------------------------------------------------------------------------

namespace
{
struct RecorderGraph : ::testing::Test, DrivenRoot
{
	ChainUnit* unit = nullptr;
	KpxOpRecorder* recorder = nullptr;

	RecorderGraph () : DrivenRoot ({.inputPins = 4, .outputPins = 1, .sampleRate = 8000})
	{
		environment.preRecordSeconds = 0;
	}
	/** Pins 0..3, sent as one block, into a recorder of four generic
	 * channels (routed: false, a recorder nothing feeds). */
	void build (bool routed = true)
	{
		root->beginGraphEdit ();
		unit = own (new ChainUnit ("recorder unit"));
		recorder = own (new KpxOpRecorder ("recorder bus"));
		recorder->applyArrangements (genericArrangement (4), genericArrangement (4));
		if (routed)
		{
			auto* sender = own (new PinSender (driver, 0, genericArrangement (4)));
			unit->addChild (sender);
			recorder->addSender (sender);
		}
		unit->addChild (recorder);
		root->addChild (unit);
		unit->activate ();
		root->markGraphChanged ();
		root->resumeAllPending ();
	}
};
} // namespace

TEST_F (RecorderGraph, RecordsTheCounterOfEveryPinAndReportsADropoutAsAGap)
{
	build ();
	EXPECT_EQ (recorder->getRingFrames (), 128 + 64000);
	EXPECT_EQ (recorder->getRingBytes (), 4 * (128 + 64000) * 4);
	stepSettled (*root, driver, 20);
	EXPECT_EQ (recorder->getRing ().countMarkedBlocks (), 0);
	int64 start = 0;
	int32 length = 0;
	ASSERT_TRUE (recorder->getRecordedRange (start, length));
	const int64 end = start + length;
	// Engine time and device position advanced together from 0.
	ASSERT_EQ (end, driver.getDevicePosition ());
	std::vector<float> out (4 * length);
	const int32 reversed[] = {3, 2, 1, 0};
	ASSERT_TRUE (recorder->readRecorded (start, length, out.data (), reversed, 4));
	for (int32 k = 0; k < length; k++)
		for (int32 c = 0; c < 4; c++)
			ASSERT_EQ (out[4 * k + c], TestDeviceDriver::counterSample (3 - c, start + k)) << k << " " << c;
	EXPECT_EQ (recorder->getChannelBuffer (4), nullptr);

	driver.skip (1000);
	stepSettled (*root, driver, 3);
	EXPECT_EQ (recorder->countDropouts (), 1);
	EXPECT_EQ (environment.dropoutReports.load (), 1);
	KpxRecordRing::Run run;
	ASSERT_TRUE (recorder->findRun (end, run));
	EXPECT_EQ (run.begin, end);
	EXPECT_EQ (run.deviceLost, 1000);
	EXPECT_FALSE (recorder->readRecorded (end - 64, 128, out.data ()));
	ASSERT_TRUE (recorder->readRecorded (end, 64, out.data ()));
	EXPECT_EQ (out[0], TestDeviceDriver::counterSample (0, end + 1000)) << "the samples after the gap are new ones";
}

TEST_F (RecorderGraph, ARecorderNothingFeedsKeepsItsClearedBlocksAsMarksOfSilence)
{
	// Its four channels' cleared blocks (+0) go into the ring as marks, no
	// sample copied, and read as +0 on every channel; a routed recorder's
	// blocks are copied.
	build (false);
	stepSettled (*root, driver, 20);
	int64 start = 0;
	int32 length = 0;
	ASSERT_TRUE (recorder->getRecordedRange (start, length));
	ASSERT_GT (length, 0);
	EXPECT_GE (recorder->getRing ().countMarkedBlocks (), 19);
	std::vector<float> out (size_t (4 * length), -1.f);
	ASSERT_TRUE (recorder->readRecorded (start, length, out.data ()));
	const float zero = 0.f;
	for (size_t k = 0; k < out.size (); k++)
		ASSERT_EQ (std::memcmp (&out[k], &zero, sizeof (float)), 0) << k;
}

TEST_F (RecorderGraph, EnablingAllocatesAZeroedRingAndChildrenReadTheirSpeakers)
{
	build ();
	stepSettled (*root, driver, 4);
	root->beginGraphEdit ();
	recorder->setEnabled (false);
	EXPECT_FALSE (recorder->hasRing ());
	EXPECT_EQ (recorder->getRingBytes (), 0);
	recorder->setEnabled (true);
	ASSERT_TRUE (recorder->hasRing ());
	int64 start = 0;
	int32 length = 0;
	EXPECT_FALSE (recorder->getRecordedRange (start, length)) << "the log is empty";

	// A child of the speakers 3 and 1 (in that order) reads those parent channels.
	ASpeakerArrangement requested;
	requested.addSpeaker (-3);
	requested.addSpeaker (-1);
	requested.addSpeaker (7); // not a speaker of the bus
	requested.moveSpeaker (-3, 0);
	KpxOpRecorder* child = own (recorder->createChildBus (unit, requested));
	ASSERT_NE (child, nullptr);
	EXPECT_TRUE (child->isTypeOf ("KpxOpRecorder"));
	EXPECT_EQ (child->getChannelCount (), 2);
	unit->refreshBuffers (); // the caller refreshes the unit after a new child
	root->markGraphChanged ();
	root->resumeAllPending ();
	stepSettled (*root, driver, 4);
	ASSERT_TRUE (child->getRecordedRange (start, length));
	std::vector<float> out (2 * length);
	ASSERT_TRUE (child->readRecorded (start, length, out.data ()));
	EXPECT_EQ (out[0], TestDeviceDriver::counterSample (2, start));
	EXPECT_EQ (out[1], TestDeviceDriver::counterSample (0, start));
	EXPECT_EQ (child->getChannelBuffer (0), recorder->getChannelBuffer (2));

	// A child of none of the recorder's speakers (or of none at all) would
	// record nothing untold: refused, no child node added.
	const int32 children = recorder->countChildren ();
	ASpeakerArrangement refused[2];
	refused[0].addSpeaker (7);
	for (const ASpeakerArrangement& none : refused)
		EXPECT_EQ (recorder->createChildBus (unit, none), nullptr) << none.countSpeakers () << " speakers asked for";
	EXPECT_EQ (recorder->countChildren (), children);

	// A child whose parent is no recorder reports no range.
	IPtr<KpxOpRecorderChild> orphan = adoptPtr (new KpxOpRecorderChild);
	EXPECT_FALSE (orphan->getRecordedRange (start, length));
	EXPECT_FALSE (orphan->readRecorded (start, 1, out.data ()));

	IPtr<FUnknown> made = adoptPtr (ClassFactory::instance ()->createInstanceByName ("KpxOpRecorderChild"));
	EXPECT_TRUE (made);
}

TEST_F (RecorderGraph, WithoutAnEngineDeviceTheRingKeepsItsLength)
{
	environment.engineDevice = false;
	build ();
	EXPECT_EQ (recorder->getRingFrames (), 0);
	EXPECT_FALSE (recorder->hasRing ());
	stepSettled (*root, driver, 2);
	int64 start = 0;
	int32 length = 0;
	EXPECT_FALSE (recorder->getRecordedRange (start, length));
}

// Ring storage made ready ahead: an allocation of the shape kept takes it
// (zeroed, its log new: the ring records and reads back as one made then),
// the plain call tops the reserve up to its size of the shape allocated
// last, another shape gives the old storage back, and the recorder's stop
// gives all of it back.
TEST_F (RingTest, StorageMadeReadyAheadServesTheNextRingsOfItsShape)
{
	Ring::releaseReservedStorage ();
	Ring::reserveStorage (2, 10, kBlock, 3);
	EXPECT_EQ (Ring::countReservedStorage (), 3);
	ASSERT_TRUE (ring.allocate (2, 10, kBlock));
	EXPECT_EQ (Ring::countReservedStorage (), 2) << "taken from the reserve";
	for (int64 start : {0, 4, 8})
		writeAt (start);
	EXPECT_EQ (check (4, 8), Ring::kReadOk);
	Ring::reserveStorage ();
	EXPECT_EQ (Ring::countReservedStorage (), Ring::kReservedRings);
	{
		Ring other;
		ASSERT_TRUE (other.allocate (1, 10, kBlock));
		EXPECT_EQ (Ring::countReservedStorage (), 0) << "another shape: the old one's storage goes";
		Ring::reserveStorage ();
		EXPECT_EQ (Ring::countReservedStorage (), Ring::kReservedRings) << "of the new shape";
		Ring third;
		ASSERT_TRUE (third.allocate (1, 10, kBlock));
		EXPECT_EQ (Ring::countReservedStorage (), Ring::kReservedRings - 1);
	}
	Ring::reserveStorage (0, 10, kBlock, 3);
	EXPECT_EQ (Ring::countReservedStorage (), Ring::kReservedRings - 1) << "no shape: nothing changes";
	Ring::trimReservedStorage ();
	EXPECT_EQ (Ring::countReservedStorage (), Ring::kReservedRings - 1) << "nothing beyond the count kept";
	// Large rings: as many kept as fit the reserve's bytes, at least one; a
	// job's reservation beyond that goes back at the idle step's trim.
	const int32 large = int32 (Ring::kReservedBytes / int64 (sizeof (float)) / 3 + 1);
	Ring::reserveStorage (1, large, 1024, 4);
	EXPECT_EQ (Ring::countReservedStorage (), 4);
	Ring::trimReservedStorage ();
	EXPECT_EQ (Ring::countReservedStorage (), 2);
	Ring::reserveStorage ();
	EXPECT_EQ (Ring::countReservedStorage (), 2);
	Ring::releaseReservedStorage ();
	EXPECT_EQ (Ring::countReservedStorage (), 0);
	Ring::reserveStorage ();
	EXPECT_EQ (Ring::countReservedStorage (), 0) << "no shape known after the stop";
}
