/*
 * Checks the tempo tracks and the fixed signature track against values worked out by hand. One
 * shared map, with a ramp followed by a jump, serves the conversion, copy and span tests.
 * Conversions are tested in both directions, with exact comparison where the arithmetic allows it.
 * Other tests cover the choice between a registered default and the built-in track, and the edit
 * counts by which readers notice changes.
 */
#include "timing/time/ttempotracks.h"

#include "core/iptr.h"
#include "timing/time/tsimplesignaturetrack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

IPtr<TLocalTempoTrack> newLocal ()
{
	return IPtr<TLocalTempoTrack>::adopt (new TLocalTempoTrack);
}

// A map from 60 bpm at 0 that ramps to 120 bpm at 1920 ticks (4 ln 2 s), and
// jumps to 90 bpm at 3840 ticks; its entries' seconds are exact.
IPtr<TLocalTempoTrack> rampMap ()
{
	auto track = newLocal ();
	// The ramp gains 15 bpm per quarter note, so its length is 60 / 15 x ln (120 / 60) seconds.
	const double rampEnd = 4. * std::log (2.);
	// Added first although it lies last, so the map is right only if addEntry sorts by ticks. The
	// stretch before it lasts 1920 ticks at 0.5 s per quarter note, which is 2 s.
	track->addEntry (new TTempoTab (90.f, rampEnd + 1920. * 0.5 / 480., 3840., 0));
	track->addEntry (new TTempoTab (60.f, 0., 0., 0));
	track->addEntry (new TTempoTab (120.f, rampEnd, 1920., 1));
	return track;
}

} // namespace

TEST (TLocalTempoTrack, WithoutEntriesAndBeforeTheFirstEntryTheFixedTempoHolds)
{
	auto track = newLocal ();
	EXPECT_EQ (track->secondsToTicks (1.), 960.);
	EXPECT_EQ (track->ticksToSeconds (960.), 1.);
	EXPECT_EQ (track->getTempo (5000.), 120.f);

	// At the fixed 120 bpm, 10 s is exactly 9600 ticks, so the entry joins the stretch before it
	// without a gap.
	track->addEntry (new TTempoTab (60.f, 10., 9600., 0));
	EXPECT_EQ (track->secondsToTicks (5.), 4800.); // fixed 120, not the entry's 60
	EXPECT_EQ (track->ticksToSeconds (4800.), 5.);
	EXPECT_EQ (track->getTempo (4800.), 120.f);
	EXPECT_EQ (track->getTempo (9600.), 60.f);
	EXPECT_EQ (track->secondsToTicks (-1.), -960.); // negative input: fixed formula
	// A single entry does not count as a change; it takes at least two.
	EXPECT_FALSE (track->hasTempoChanges ());

	track->setRehearsalMode (true); // fixed mode ignores the map
	EXPECT_EQ (track->secondsToTicks (11.), 11. * 960.);
	EXPECT_EQ (track->getTempo (9600.), 120.f);
}

TEST (TLocalTempoTrack, RampsAndJumpsFollowTheMap)
{
	auto track = rampMap ();
	const double rampEnd = 4. * std::log (2.);
	EXPECT_TRUE (track->hasTempoChanges ());
	EXPECT_DOUBLE_EQ (track->ticksToSeconds (1920.), rampEnd);
	// Half the ticks is not half the time: the slower first half of the ramp takes 4 ln 1.5, about
	// 1.62 s of 2.77 s.
	EXPECT_DOUBLE_EQ (track->ticksToSeconds (960.), 4. * std::log (1.5)); // tempo 90 at the middle
	EXPECT_FLOAT_EQ (track->getTempo (960.), 90.f);
	EXPECT_EQ (track->getTempo (3000.), 120.f);
	EXPECT_EQ (track->getTempo (5000.), 90.f);
	// Half a second past the ramp is tick 2400, where 120 bpm still holds until the jump at 3840.
	EXPECT_EQ (track->getTempoAtSeconds (rampEnd + 0.5), 120.f);

	// Inside the map seconds to ticks is rounded to 1/1000 tick and inverts
	// ticks to seconds; the last segment is not rounded.
	for (double ticks : {1., 333.3, 960., 1919., 2500., 3839.})
	{
		SCOPED_TRACE (ticks);
		double back = track->secondsToTicks (track->ticksToSeconds (ticks));
		// Rounding to 1/1000 tick can move the result by half of that at most.
		EXPECT_NEAR (back, ticks, 0.0005);
		EXPECT_EQ (back, std::floor (back * 1000. + 0.5) / 1000.);
	}
	// At 90 bpm this offset is about 0.0888 ticks past 3840, with more decimals than rounding to
	// 1/1000 would leave.
	const double inLast = track->ticksToSeconds (3840.) + 0.0001234;
	// The entry stores its period as a float, so the expected value divides in float too; a double
	// 60 / 90 would differ slightly.
	EXPECT_NEAR (track->secondsToTicks (inLast), 3840. + 0.0001234 / (double)(60.f / 90.f) * 480., 1e-9);
	EXPECT_NE (track->secondsToTicks (inLast), std::floor (track->secondsToTicks (inLast) * 1000. + 0.5) / 1000.);
}

TEST (TLocalTempoTrack, ARampBetweenEqualTemposIsAJump)
{
	auto ramp = newLocal ();
	auto jump = newLocal ();
	ramp->addEntry (new TTempoTab (100.f, 0., 0., 0));
	// 960 ticks are two quarter notes of 0.6 s at 100 bpm, hence 1.2 s.
	ramp->addEntry (new TTempoTab (100.f, 1.2, 960., 1));
	jump->addEntry (new TTempoTab (100.f, 0., 0., 0));
	jump->addEntry (new TTempoTab (100.f, 1.2, 960., 0));
	for (double seconds : {0.3, 0.9, 1.1})
		EXPECT_EQ (ramp->secondsToTicks (seconds), jump->secondsToTicks (seconds));
	for (double ticks : {100., 700., 950.})
		EXPECT_DOUBLE_EQ (ramp->ticksToSeconds (ticks), jump->ticksToSeconds (ticks));
}

TEST (TempoTracks, FixedTempoSettersFollowTheirClass)
{
	auto local = newLocal ();
	// The map track refuses 0 and keeps 120, whereas the single track below stores it.
	local->setRehearsalTempo (0.f);
	EXPECT_EQ (local->getRehearsalTempo (), 120.f);
	local->setRehearsalTempo (60.f);
	EXPECT_EQ (local->secondsToTicks (1.), 480.);

	auto single = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (120.f));
	single->setRehearsalMode (false);
	EXPECT_TRUE (single->isRehearsalMode ());
	single->setRehearsalTempo (0.f);
	EXPECT_EQ (single->getRehearsalTempo (), 0.f);
	single->setRehearsalTempo (240.f);
	EXPECT_EQ (single->ticksToSeconds (1920.), 1.);
	EXPECT_FALSE (single->isTempoChanged ());

	// Copies are independent of their source.
	auto map = rampMap ();
	auto copy = IPtr<TLocalTempoTrack>::adopt (map->clone ());
	// Only the source gains this entry. At tick 60000 it answers 200 bpm, while the copy still
	// answers 90 from its own last entry.
	map->addEntry (new TTempoTab (200.f, 100., 50000., 0));
	EXPECT_DOUBLE_EQ (copy->ticksToSeconds (1920.), 4. * std::log (2.));
	EXPECT_NE (copy->getTempo (60000.), map->getTempo (60000.));

	ITempoTrack* face = nullptr;
	ASSERT_EQ (single->queryInterface (ITempoTrack::iid, reinterpret_cast<void**> (&face)), kResultOk);
	EXPECT_EQ (face->getTempo (0.), 240.f);
	// queryInterface added a reference, which has to be given back separately from the one the
	// smart pointer holds.
	face->release ();
}

TEST (TempoTracks, DefaultTracksComeFromTheRegistryWhenOneIsRegistered)
{
	ITempoTrack* own = createDefaultTempoTrack ();
	EXPECT_EQ (own->getTempo (0.), 120.f);
	EXPECT_FALSE (own->isRehearsalMode ()); // the transport's map track
	own->release ();
	ISignatureTrack* ownSignature = createDefaultSignatureTrack ();
	// One bar of the built-in 4/4 is 4 x 480 ticks.
	EXPECT_EQ (ownSignature->barToTicks (1, 0, 0.), 1920.);
	ownSignature->release ();

	MetaClass registered (
	    nullptr, [] () -> FUnknown* { return static_cast<ITempoTrack*> (new TSingleTempoTrack (77.f)); },
	    ITempoTrack::iid.toTUID (), nullptr, 0);
	ITempoTrack* project = createDefaultTempoTrack ();
	// Unregistered as soon as the track exists, because the record is a local variable and later
	// callers should get the built-in track again.
	ClassFactory::instance ()->unregisterClass (&registered);
	EXPECT_EQ (project->getTempo (0.), 77.f);
	project->release ();
}

TEST (TSimpleSignatureTrack, BarsOfOneFixedSignature)
{
	auto track = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	struct Case
	{
		double ticks;
		int64 bar, barStart, barEnd;
		int32 beat;
		double tick;
	};
	// Division toward zero puts -100 into bar 0 with a negative tick. -2000 lies beyond one bar
	// length, so it gives bar -1 from -1920 and the remaining -80 as tick.
	const Case cases[] = {
	    {2500.5, 1, 1920, 3840, 1, 100.5},
	    {-100., 0, 0, 1920, 0, -100.},
	    {-2000., -1, -1920, 0, 0, -80.},
	    {0., 0, 0, 1920, 0, 0.},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.ticks);
		SignatureBarInfo info;
		ASSERT_TRUE (track->ticksToBar (info, c.ticks));
		EXPECT_EQ (info.bar, c.bar);
		EXPECT_EQ (info.barStart, c.barStart);
		EXPECT_EQ (info.barEnd, c.barEnd);
		EXPECT_EQ (info.beat, c.beat);
		EXPECT_EQ (info.tick, c.tick);
		EXPECT_EQ (info.signatureStart, 0);
		EXPECT_EQ (info.signatureEnd, 0);
		EXPECT_EQ (info.numerator, 4);
		EXPECT_EQ (info.denominator, 4);
	}
	// An eighth is 240 ticks and a 64th is 30, so the bars are 7 x 240 and 3 x 30. In 3/4, bar 2,
	// beat 1, tick 10 is 2 x 1440 + 480 + 10.
	EXPECT_EQ (TSimpleSignatureTrack (7, 8).barToTicks (1, 0, 0.), 1680.);
	EXPECT_EQ (TSimpleSignatureTrack (3, 64).barToTicks (1, 0, 0.), 90.);
	EXPECT_EQ (TSimpleSignatureTrack (3, 4).barToTicks (2, 1, 10.), 3370.);
	EXPECT_EQ (TSimpleSignatureTrack (0, 4).barToTicks (2, 1, 10.), 0.);

	SignatureBarInfo32 old;
	EXPECT_FALSE (track->ticksToBar32 (old, 100.));
	SignatureBarInfo untouched;
	// A marker value that shows whether a refused conversion wrote to the record.
	untouched.bar = 42;
	EXPECT_FALSE (TSimpleSignatureTrack (4, 0).ticksToBar (untouched, 100.));
	EXPECT_FALSE (TSimpleSignatureTrack (4, 3000).ticksToBar (untouched, 100.)); // beat shorter than a tick
	EXPECT_EQ (untouched.bar, 42);
}

TEST (TSimpleSignatureTrack, RoundToBarByModeAndThreshold)
{
	TSimpleSignatureTrack track (4, 4);
	struct Case
	{
		int64 position;
		int32 mode, threshold;
		int64 expected;
	};
	// 960 is exactly half a bar and rounds up. 100 rounded down moves 100 ticks, so a threshold of
	// 50 leaves it and 101 lets it go to 0.
	const Case cases[] = {
	    {960, 0, 1000, 1920}, {961, 0, 100, 961},   {1900, 0, 100, 1920}, {1920, 2, 5000, 3840},
	    {100, 1, 50, 100},    {100, 1, 101, 0},     {1900, 0, 0, 1900},   {1900, 0, -5, 1900},
	    {1234, 3, 5000, 1234}, {-5, 0, 5000, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.position << " mode " << c.mode << " threshold " << c.threshold);
		EXPECT_EQ (track.roundToBar (c.position, c.mode, c.threshold), c.expected);
	}
	EXPECT_EQ (TSimpleSignatureTrack (0, 4).roundToBar (1234, 0, 5000), 1234); // no bar length: unchanged
}

TEST (TSimpleSignatureTrack, ReplacingTheSignatureMarksItChanged)
{
	TSimpleSignatureTrack track (4, 4);
	EXPECT_FALSE (track.hasPendingChanges ());
	track.setSignatureAt (12345, 0, 8);
	EXPECT_EQ (track.getNumerator (), 4);
	EXPECT_EQ (track.getDenominator (), 8);
	EXPECT_TRUE (track.hasPendingChanges ());
	// This call changes neither part, and the mark from the first call stays because nothing
	// clears it.
	track.setSignatureAt (0, 0, 8);
	EXPECT_TRUE (track.hasPendingChanges ());
	auto copy = IPtr<TSimpleSignatureTrack>::adopt (track.clone ());
	EXPECT_TRUE (copy->hasPendingChanges ());
	// The copy took over 4/8 along with the mark: 4 x 240 ticks.
	EXPECT_EQ (copy->barToTicks (1, 0, 0.), 960.);
}

// The transport's own tracks: where they tell a stretch, every position in
// it gives the tempo the span answered; every change of what they answer
// moves the edit count, copies included.
TEST (TempoTracks, SpansHoldTheirTempoAndChangesMoveTheEditCount)
{
	auto single = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (100.f));
	auto local = rampMap ();
	TSimpleSignatureTrack signature (3, 4);
	double from = 0, to = 0;
	EXPECT_EQ (single->getTempoSpan (5., from, to), 100.f);
	EXPECT_TRUE (std::isinf (from) && from < 0 && std::isinf (to) && to > 0);
	// Tick 1000 lies on the ramp, where the tempo differs from tick to tick.
	EXPECT_EQ (local->getTempoSpan (1000., from, to), local->getTempo (1000.));
	EXPECT_EQ (from, to) << "the map's stretches are not told";
	int16 n = 0, d = 0;
	EXPECT_TRUE (signature.signatureSpan (-5000., n, d, from, to));
	EXPECT_EQ (n, 3);
	EXPECT_EQ (d, 4);
	EXPECT_TRUE (std::isinf (to));

	const uint32 singleCount = single->getEditCount ();
	const uint32 localCount = local->getEditCount ();
	const uint32 signatureCount = signature.getEditCount ();
	// Both counts come from one counter, so even two unrelated tracks never show the same one.
	EXPECT_NE (singleCount, localCount);
	EXPECT_EQ (single->getEditCount (), singleCount) << "reading moves nothing";
	single->setRehearsalTempo (90.f);
	EXPECT_NE (single->getEditCount (), singleCount);
	EXPECT_EQ (single->getTempoSpan (5., from, to), 90.f);

	local->setRehearsalMode (true);
	const uint32 fixedCount = local->getEditCount ();
	EXPECT_NE (fixedCount, localCount);
	// Fixed mode answers 120 where the ramp would give about 91.
	EXPECT_EQ (local->getTempoSpan (1000., from, to), 120.f);
	EXPECT_TRUE (std::isinf (to)) << "the fixed tempo everywhere";
	local->setTempo (80.f);
	EXPECT_NE (local->getEditCount (), fixedCount);
	const uint32 tempoCount = local->getEditCount ();
	// The track is still in fixed mode, so its answers do not change here, yet the count moves
	// with the map.
	local->addEntry (new TTempoTab (70.f, 100., 50000., 0));
	EXPECT_NE (local->getEditCount (), tempoCount);

	signature.setSignatureAt (0, 5, 8);
	EXPECT_NE (signature.getEditCount (), signatureCount);
	auto copy = IPtr<TLocalTempoTrack>::adopt (local->clone ());
	EXPECT_NE (copy->getEditCount (), local->getEditCount ()) << "a copy's count is its own";
}
