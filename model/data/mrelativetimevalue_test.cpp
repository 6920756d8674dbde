#include "model/data/mrelativetimevalue.h"

#include "model/commands/commandtestsupport.h"
#include "model/context/meditcontext.h"
#include "transport/time/imusicaltracks.h"
#include "transport/time/ttimecomponents.h"

#include <gtest/gtest.h>

namespace {

// 120 bpm: a beat is 0.5 s. Signatures 4/4 from 0, 3/4 from bar 2 (tick
// 3840, 4 s): a 4/4 bar is 2 s, a 3/4 bar 1.5 s.
struct RelativeTime : ::testing::Test
{
	commandtest::Project project;
	IPtr<MEditContext> context = project.context (project.trackA);
	MTestPart* early = project.put (project.trackA, commandtest::newPart (0., 2., u"early"));
	MTestPart* late = project.put (project.trackA, commandtest::newPart (4., 4., u"late"));
	MTestPart* middle = project.put (project.trackA, commandtest::newPart (6., 1., u"middle"));
	TTimeDomain bars;

	RelativeTime ()
	{
		ISignatureTrack* signature = project.root->getSignatureTrackInterface ();
		signature->setSignatureAt (0, 4, 4);
		signature->setSignatureAt (3840, 3, 4);
		project.root->applyPendingUpdates ();
		bars = TTimeDomain (project.root->getTempoTrackInterface (), signature);
	}

	/** Bars, beats, sixteenths, ticks and the negative flag as shown. */
	static std::vector<int64> shown (MRelativeTimeValue& value)
	{
		TTimeComponents record;
		value.toDisplayRecord (record);
		return {record.getRaw (0), record.getRaw (1), record.getRaw (2), record.getRaw (3), record.isNegative () ? 1 : 0};
	}
	static void type (MRelativeTimeValue& value, int64 barCount, int64 beats, int64 sixteenths, int64 ticks,
	                  bool negative = false)
	{
		TTimeComponents record (TTimeDomain::kTicks);
		record.setRaw (0, barCount);
		record.setRaw (1, beats);
		record.setRaw (2, sixteenths);
		record.setRaw (3, ticks);
		record.setNegative (negative);
		value.fromDisplayRecord (record, true);
	}
};

} // namespace

TEST_F (RelativeTime, BarsFollowTheSignatureWhereTheLengthStarts)
{
	MRelativeTimeValue length (early, context.get (), MRelativeTimeValue::kForwardFromStart, true);
	length.setRelative (2.);
	length.setDomain (bars);
	EXPECT_EQ (shown (length), (std::vector<int64>{1, 0, 0, 0, 0})) << "one 4/4 bar";

	// The same two seconds where 3/4 holds: a bar and a beat.
	MRelativeTimeValue later (late, context.get (), MRelativeTimeValue::kForwardFromStart, false);
	later.setRelative (2.);
	later.setDomain (bars);
	EXPECT_EQ (shown (later), (std::vector<int64>{1, 1, 0, 0, 0}));

	// In seconds nothing depends on the place.
	later.setDomain (secondsDomain);
	TTimeComponents record;
	later.toDisplayRecord (record);
	TTime back (secondsDomain, 0.);
	record.toTime (back);
	EXPECT_DOUBLE_EQ (back.getValue (), 2.);

	// Negative lengths carry the flag.
	later.setDomain (bars);
	later.setRelative (-0.5);
	EXPECT_EQ (shown (later), (std::vector<int64>{0, 1, 0, 0, 1}));
}

TEST_F (RelativeTime, TypedBarsReadBackAndCarry)
{
	struct Case
	{
		int32 relativeType;
		MTestPart* event;
		int64 bars, beats, sixteenths, ticks;
		double seconds;
		std::vector<int64> again;
	};
	// Fade-outs (from the end) and lengths (from the start) in both regions.
	const Case cases[] = {
	    {MRelativeTimeValue::kBackwardFromEnd, late, 1, 0, 0, 0, 1.5, {1, 0, 0, 0, 0}},     // ends at 8 s, in 3/4
	    {MRelativeTimeValue::kBackwardFromEnd, early, 1, 0, 0, 0, 2., {1, 0, 0, 0, 0}},     // ends at 2 s, in 4/4
	    {MRelativeTimeValue::kForwardFromStart, early, 0, 0, 0, 720, 0.75, {0, 1, 2, 0, 0}}, // ticks carry into a beat
	    {MRelativeTimeValue::kForwardFromStart, early, 0, 5, 0, 0, 2.5, {1, 1, 0, 0, 0}},   // beats carry into a bar
	    {MRelativeTimeValue::kBackwardFromStart, middle, 0, 2, 0, 0, 1., {0, 2, 0, 0, 0}},  // an offset before 6 s
	};
	for (const Case& c : cases)
	{
		MRelativeTimeValue value (c.event, context.get (), c.relativeType, true);
		value.setDomain (bars);
		type (value, c.bars, c.beats, c.sixteenths, c.ticks);
		EXPECT_NEAR (value.getRelative (), c.seconds, 1e-9) << "type " << c.relativeType;
		EXPECT_EQ (shown (value), c.again) << "type " << c.relativeType;
	}
}

TEST_F (RelativeTime, TypedTicksFollowTheTickResolutionInDoubles)
{
	const double saved = TTimeDomain::getTickResolution ();
	MRelativeTimeValue value (early, context.get (), MRelativeTimeValue::kForwardFromStart, true);
	value.setDomain (bars);
	// 1000 ticks a quarter: 1000 typed ticks are one beat exactly, not the
	// 500 that an integer ratio of 2 would make of them.
	TTimeDomain::setTickResolution (1000.);
	type (value, 0, 0, 0, 1000);
	TTimeDomain::setTickResolution (saved);
	EXPECT_NEAR (value.getRelative (), 0.5, 1e-9);
}

TEST_F (RelativeTime, StepsMoveByOneDisplayUnitWithoutAWindow)
{
	MRelativeTimeValue value (early, context.get (), MRelativeTimeValue::kForwardFromStart, true);
	value.setRelative (1.);
	value.increment ();
	EXPECT_NEAR (value.getRelative (), 2., 1e-9) << "one second";
	value.setDomain (bars);
	value.decrement ();
	EXPECT_NEAR (value.getRelative (), 2. - 0.5 / 480., 1e-9) << "one tick";
	EXPECT_EQ (value.getMin (), INT32_MIN);
	value.setMax (5);
	EXPECT_EQ (value.getMax (), INT32_MAX);

	// A copy measures at the same event; a detached one as plain seconds.
	MRelativeTimeValue copy (value);
	EXPECT_EQ (copy.getEvent (), early);
	EXPECT_NEAR (copy.getRelative (), value.getRelative (), 1e-12);
	copy.detach ();
	EXPECT_EQ (copy.getContext (), nullptr);
	EXPECT_TRUE (copy.isTypeOf ("TTimeValueBase"));
}
