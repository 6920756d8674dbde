/*
 * Splits times of many types into display fields, compares the fields with hand-worked values and
 * joins them back into a time. Two helpers carry the split: one builds a record with chosen flags
 * from a time, the other cuts its array to the fields that type uses. Later tests fill or step the
 * fields directly, to reach states a split does not produce, such as hour 25 or a negative sign
 * with no day. The layout test also changes two process-wide settings, the display options and the
 * global frame rate, and sets both again before it ends.
 */
#include "timing/time/ttimecomponents.h"

#include "core/iptr.h"
#include "timing/time/ttempotracks.h"
#include "timing/time/tsimplesignaturetrack.h"
#include "timing/time/ttime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The flags go in before fromTime because kLength decides how a negative time is split: as a
// magnitude, or wrapped into the previous day. fromTime clears and recomputes kNegative itself and
// keeps the other flags.
TTimeComponents fieldsOf (const TTime& time, int16 flags = 0)
{
	TTimeComponents fields (time.getType ());
	fields.setFlags (flags);
	fields.fromTime (time);
	return fields;
}

// Cuts the 7-slot array to the fields of the type, so an expected list also checks the field
// count.
std::vector<int64> used (const TTimeComponents& fields)
{
	return std::vector<int64> (fields.fields, fields.fields + fields.getComponentCount ());
}

} // namespace

TEST (TTimeComponents, SplitsTimesOfEveryKindAndJoinsThemBack)
{
	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack);
	// Type 0 is split and joined through the signature track; without one its fields stay 0 and
	// toTime writes 0. In 4/4 a bar is 1920 ticks and a beat 480, so 2500.5 is bar 1, beat 1,
	// sixteenth 0, tick 100, all counted from 0.
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	struct Case
	{
		TTime time;
		int16 flags;
		std::vector<int64> fields;
		bool negative;
	};
	// A position of -1 s borrows a day: field 0 becomes 1 with the negative flag, and the rest is
	// 86400 - 1 = 86399 s, or 23:59:59. At exactly -86400 nothing remains, so no further day is
	// borrowed. For film, 70 splits by 4 and then 16: 70 = 17 x 4 + 2 and 17 = 1 x 16 + 1.
	const Case cases[] = {
	    {TTime (1, 0, 3661.5), 0, {0, 1, 1, 1, 500}, false},
	    {TTime (1, 0, -1.), 0, {1, 23, 59, 59, 0}, true}, // a second before midnight of the day before
	    {TTime (1, 0, -1.), TTimeComponents::kLength, {0, 0, 0, 1, 0}, true},
	    {TTime (1, 0, -86400.), 0, {1, 0, 0, 0, 0}, true},
	    {TTime (1, 0, 0.), 0, {0, 0, 0, 0, 0}, false},
	    {TTime (2, 0, 2073600.), 0, {1, 0, 0, 0, 0, 0}, false}, // exactly one day
	    {TTime (3, 0, 25.5), 0, {0, 0, 0, 1, 0, 40}, false},
	    {TTime (6, 0, 1800.), 0, {0, 0, 1, 0, 2, 0}, false},   // 00:01:00;02
	    {TTime (6, 0, 17982.), 0, {0, 0, 10, 0, 0, 0}, false}, // ten minutes keep their labels 0 and 1
	    {TTime (10, 48000, -48000.4), 0, {48000}, true},
	    {TTime (8, 0, 85.), 0, {2, 5}, false},
	    {TTime (9, 0, 70.), 0, {1, 1, 2}, false},
	    {TTime (TTimeDomain (tempo.get (), signature.get (), TTimeDomain::kBars), 12.), 0, {12}, false},
	    {TTime (tempo.get (), signature.get (), 2500.5), 0, {1, 1, 0, 100}, false},
	    {TTime (tempo.get (), signature.get (), 2400. + 3 * 120. + 7.), 0, {1, 1, 3, 7}, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "type " << c.time.getType () << " value " << c.time.getValue ());
		TTimeComponents fields = fieldsOf (c.time, c.flags);
		EXPECT_EQ (used (fields), c.fields);
		EXPECT_EQ ((fields.getFlags () & TTimeComponents::kNegative) != 0, c.negative);

		TTime back (c.time);
		// A value no case expects, so a toTime that wrote nothing would fail.
		back.setValue (12345.);
		fields.toTime (back);
		// Splitting drops the fraction of a tick and rounds samples to whole ones, so 2500.5
		// returns as 2500 and -48000.4 as -48000.
		const double expected = c.time.getType () == 0 ? std::floor (c.time.getValue ()) : c.time.getValue ();
		EXPECT_NEAR (back.getValue (), c.time.getType () == 10 ? std::round (expected) : expected, 1e-9);
	}
	EXPECT_EQ (TTimeComponents::toUnits (6, 1800.), (1800 + 2) * 80);

	int64 raw[7];
	TTime (3, 0, 90123.25).toFields (raw);
	EXPECT_EQ (std::vector<int64> (raw, raw + 6), (std::vector<int64>{0, 1, 0, 4, 23, 20})); // 01:00:04:23.20
	EXPECT_EQ (TTime (3, 0, 0.).fromFields (raw), 90123.25);
}

// Seconds show to the millisecond rounded half up at that digit, with the
// carry into seconds, minutes and days; the value itself is not touched.
TEST (TTimeComponents, SecondsRoundToTheShownMillisecond)
{
	struct Case
	{
		double seconds;
		int16 flags;
		std::vector<int64> fields;
		bool negative;
	} cases[] = {
	    {1323. / 44100., 0, {0, 0, 0, 0, 30}, false}, // 1323 frames at 44.1 kHz
	    {0.0299996, 0, {0, 0, 0, 0, 30}, false},      // 30 ms met a hair short
	    {0.0294, 0, {0, 0, 0, 0, 29}, false},
	    {0.0005, 0, {0, 0, 0, 0, 1}, false},
	    {0.0004, 0, {0, 0, 0, 0, 0}, false},
	    {59.9996, 0, {0, 0, 1, 0, 0}, false},
	    {3599.9995, 0, {0, 1, 0, 0, 0}, false},
	    {86399.9996, 0, {1, 0, 0, 0, 0}, false}, // into the next day
	    {-0.0004, 0, {0, 0, 0, 0, 0}, false},    // rounds to zero: no sign
	    {-0.0006, 0, {1, 23, 59, 59, 999}, true},
	    {-0.0296, TTimeComponents::kLength, {0, 0, 0, 0, 30}, true},
	    {-0.0004, TTimeComponents::kLength, {0, 0, 0, 0, 0}, false},
	    {-59.9996, TTimeComponents::kLength, {0, 0, 1, 0, 0}, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.seconds << " flags " << c.flags);
		TTime time (1, 0, c.seconds);
		TTimeComponents fields = fieldsOf (time, c.flags);
		EXPECT_EQ (used (fields), c.fields);
		EXPECT_EQ ((fields.getFlags () & TTimeComponents::kNegative) != 0, c.negative);
		EXPECT_EQ (time.getValue (), c.seconds);
	}

	// Frames keep counting the frame a time falls in.
	EXPECT_EQ (used (fieldsOf (TTime (3, 0, 24.999))), (std::vector<int64>{0, 0, 0, 0, 24, 79}));
}

TEST (TTimeComponents, DropFrameLabelsFollowTheRulesOfTheRate)
{
	// Labels counted up frame by frame: at each minute not divisible by ten
	// the frame labels 0 and 1 are skipped.
	int64 h = 0, m = 0, s = 0, f = 0;
	// An hour holds 6 x 17982 = 107892 frames, so the run covers two hours and a little more. That
	// takes the join through its ten-minute steps and, past 108000 labels, its hour steps.
	for (int64 frame = 0; frame < 2 * 107892 + 3; frame++)
	{
		TTimeComponents fields = fieldsOf (TTime (TTimeDomain::kFrames2997Drop, 0, (double)frame));
		ASSERT_EQ (used (fields), (std::vector<int64>{0, h, m, s, f, 0})) << "frame " << frame;
		TTime back (TTimeDomain::kFrames2997Drop, 0, 0.);
		fields.toTime (back);
		ASSERT_EQ (back.getValue (), (double)frame);
		if (++f == 30)
		{
			f = 0;
			if (++s == 60)
			{
				s = 0;
				if (++m == 60)
				{
					m = 0;
					h++;
				}
				if (m % 10 != 0)
					f = 2;
			}
		}
	}
	// The last frame of a day wraps into the next day.
	TTimeComponents last = fieldsOf (TTime (7, 0, 2589407.));
	EXPECT_EQ (used (last), (std::vector<int64>{0, 23, 59, 59, 29, 0}));
	// 24 x 107892 = 2589408 frames make the day, the same figure dayLength returns for this type.
	EXPECT_EQ (used (fieldsOf (TTime (7, 0, 2589408.))), (std::vector<int64>{1, 0, 0, 0, 0, 0}));
}

TEST (TTimeComponents, JoiningNormalisesHoursPastTheDay)
{
	TTimeComponents fields (1);
	// 25 h is 90000000 ms, at least the 86400000 of a day, so toTime moves one day out: 3600 s +
	// 86400 s.
	fields.fields[1] = 25;
	TTime time (1, 0, 0.);
	fields.toTime (time);
	EXPECT_EQ (time.getValue (), 90000.);

	fields.fields[1] = 0;
	fields.fields[4] = -500; // below the day start borrows a day
	fields.toTime (time);
	EXPECT_EQ (time.getValue (), -0.5);

	// A sign without days (typed "-5", or a day stepped back to 0) keeps
	// the time negative: the fields are its magnitude.
	TTimeComponents typed (1);
	typed.fields[3] = 5;
	typed.setNegative (true);
	typed.toTime (time);
	EXPECT_EQ (time.getValue (), -5.);
	typed.fields[0] = 1; // with a day, the fields are the time of day after it
	typed.toTime (time);
	EXPECT_EQ (time.getValue (), -86400. + 5.);
}

TEST (TTimeComponents, VisibleRangeAndLayout)
{
	TTimeComponents seconds = fieldsOf (TTime (1, 0, 5.));
	int32 first = -1, last = -1;
	seconds.getVisibleRange (true, first, last);
	EXPECT_EQ (first, 0);
	EXPECT_EQ (last, 4);
	seconds.getVisibleRange (false, first, last);
	EXPECT_EQ (first, 1);
	// The zero day is skipped first, then hours and minutes while more than two fields remain.
	seconds.setFlags (TTimeComponents::kCompact);
	seconds.getVisibleRange (false, first, last);
	EXPECT_EQ (first, 3); // two fields stay
	EXPECT_EQ (seconds.getSeparator (3), '.');
	EXPECT_EQ (seconds.getWidth (4), 3);

	TTimeComponents frames = fieldsOf (TTime (6, 0, 10.));
	frames.getVisibleRange (true, first, last);
	EXPECT_EQ (last, 4); // subframes hidden by default
	// The options are one word for the whole process, so they are put back before other tests can
	// read them.
	const int32 savedOptions = TTimeComponents::getDisplayOptions ();
	TTimeComponents::setDisplayOptions (TTimeComponents::kShowSubframes);
	frames.getVisibleRange (true, first, last);
	EXPECT_EQ (last, 5);
	// Hides the subframes even while kShowSubframes is on.
	frames.setFlags (TTimeComponents::kNoSubframes);
	frames.getVisibleRange (true, first, last);
	TTimeComponents::setDisplayOptions (savedOptions);
	EXPECT_EQ (last, 4);
	EXPECT_EQ (frames.getSeparator (3), ';');

	TTimeDomain::setGlobalFrameRate (50);
	TTimeComponents global (11);
	// The rate is read on each call, so 50 replaces the 60 in the layout row.
	EXPECT_EQ (global.getRadix (4), 50);
	EXPECT_EQ (TTimeComponents::dayLength (11), 86400. * 50);
	TTimeDomain::setGlobalFrameRate (60);
	EXPECT_TRUE (global.isInnerComponent (2) && !global.isInnerComponent (1));
	EXPECT_FALSE (TTimeComponents (0).isInnerComponent (3));
}

TEST (TTimeComponents, SteppingAFieldFlipsTheSignAtZero)
{
	TTimeComponents samples = fieldsOf (TTime (10, 44100, 3.));
	// Samples step as a signed number: 3 - 5 = -2 is stored as magnitude 2 plus the flag, and
	// reaching 0 clears the flag.
	samples.step (0, -5);
	EXPECT_EQ (samples.fields[0], 2);
	EXPECT_TRUE (samples.getFlags () & TTimeComponents::kNegative);
	samples.step (0, 2);
	EXPECT_EQ (samples.fields[0], 0);
	EXPECT_FALSE (samples.getFlags () & TTimeComponents::kNegative);

	TTimeComponents bars (0);
	bars.step (1, 2); // shown from 1: beat 1 becomes beat 3
	EXPECT_EQ (bars.fields[1], 2);
	EXPECT_EQ (bars.getDisplayValue (1), 3);
	TTimeComponents seconds (1);
	seconds.fields[0] = 1;
	// 1 - 3 = -2 flips the flag and leaves 2.
	seconds.step (0, -3);
	EXPECT_EQ (seconds.fields[0], 2);
	EXPECT_TRUE (seconds.getFlags () & TTimeComponents::kNegative);

	// Adding to the bar keeps the magnitude and the negative flag consistent.
	struct Case
	{
		int64 bar;
		bool negative;
		int64 delta;
		int64 wantBar;
		bool wantNegative;
	};
	// The bar is a magnitude under the flag, so bar 2 with the flag means -2: adding 2 gives 0
	// without a sign, adding -1 gives 3 with it.
	for (const Case& c : {Case {3, false, 2, 5, false}, Case {1, false, -3, 2, true}, Case {2, true, 2, 0, false},
	                      Case {2, true, -1, 3, true}})
	{
		TTimeComponents record (0);
		record.fields[0] = c.bar;
		record.setFlags (c.negative ? TTimeComponents::kNegative : 0);
		record.addToComponent (0, c.delta);
		EXPECT_EQ (record.fields[0], c.wantBar) << c.bar << " " << c.delta;
		EXPECT_EQ ((record.getFlags () & TTimeComponents::kNegative) != 0, c.wantNegative) << c.bar << " " << c.delta;
	}
	TTimeComponents inner (0);
	inner.addToComponent (2, 3);
	EXPECT_EQ (inner.fields[2], 3);
	inner.reset (10);
	EXPECT_EQ (inner.getType (), 10);
	EXPECT_EQ (inner.fields[2], 0);
}
