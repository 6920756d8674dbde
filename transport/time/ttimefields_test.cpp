/*
 * Checks how a time is split into display fields and joined back, then which fields are shown and
 * how one is stepped. Most expectations are written out by hand, while the drop-frame test
 * compares against labels it counts up itself, frame by frame. The sign is a flag beside the
 * fields, so tests of negative times look at both. The display options and the user frame rate are
 * shared settings, not part of a fields object.
 */
#include "transport/time/ttimefields.h"

#include "core/iptr.h"
#include "transport/time/ttempotracks.h"
#include "transport/time/tsimplesignaturetrack.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TTimeFields fieldsOf (const TTime& time, int16 flags = 0)
{
	TTimeFields fields (time.getType ());
	// Must come before the split, because flags change its result: -1 second gives the time of day
	// 23:59:59 on the day before, but a plain 1 second with kLength.
	fields.setFlags (flags);
	fields.fromTime (time);
	return fields;
}

std::vector<int64> used (const TTimeFields& fields)
{
	// Copies just the fields in use, so comparing two vectors also checks their number.
	return std::vector<int64> (fields.fields, fields.fields + fields.fieldCount ());
}

} // namespace

TEST (TTimeFields, SplitsTimesOfEveryKindAndJoinsThemBack)
{
	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack);
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	struct Case
	{
		TTime time;
		int16 flags;
		std::vector<int64> fields;
		bool negative;
	};
	// Some values worked out: 3661.5 seconds is 1 h, 1 min, 1 s and 500 ms. Frame 25.5 at 25 fps
	// is 1 second and half a frame, 40 of 80 subframes. Ten minutes of drop-frame are 18000 labels
	// less 9 * 2 skipped, so 17982 frames. Tick 2500.5 is a bar of 1920, a beat of 480 and 100
	// ticks, with the fraction dropped.
	const Case cases[] = {
	    {TTime (1, 0, 3661.5), 0, {0, 1, 1, 1, 500}, false},
	    {TTime (1, 0, -1.), 0, {1, 23, 59, 59, 0}, true}, // a second before midnight of the day before
	    {TTime (1, 0, -1.), TTimeFields::kLength, {0, 0, 0, 1, 0}, true},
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
		TTimeFields fields = fieldsOf (c.time, c.flags);
		EXPECT_EQ (used (fields), c.fields);
		EXPECT_EQ ((fields.getFlags () & TTimeFields::kNegative) != 0, c.negative);

		TTime back (c.time);
		// An unrelated number, so a toTime that wrote nothing could not pass.
		back.setValue (12345.);
		fields.toTime (back);
		// Ticks lose their fraction in the split and samples are rounded, so these can't come back
		// exactly; the other kinds must.
		const double expected = c.time.getType () == 0 ? std::floor (c.time.getValue ()) : c.time.getValue ();
		EXPECT_NEAR (back.getValue (), c.time.getType () == 10 ? std::round (expected) : expected, 1e-9);
	}
	EXPECT_EQ (TTimeFields::toUnits (6, 1800.), (1800 + 2) * 80);

	int64 raw[7];
	// 90123.25 is 90000 frames for the hour, 4 * 25 for the seconds, 23 frames, and a quarter of
	// 80 subframes.
	TTime (3, 0, 90123.25).toFields (raw);
	EXPECT_EQ (std::vector<int64> (raw, raw + 6), (std::vector<int64>{0, 1, 0, 4, 23, 20})); // 01:00:04:23.20
	EXPECT_EQ (TTime (3, 0, 0.).fromFields (raw), 90123.25);
}

TEST (TTimeFields, DropFrameLabelsFollowTheRulesOfTheRate)
{
	// Labels counted up frame by frame: at each minute not divisible by ten
	// the frame labels 0 and 1 are skipped.
	int64 h = 0, m = 0, s = 0, f = 0;
	// An hour has 108000 labels less 54 * 2 skipped, so 107892 frames; the loop runs two hours and
	// three frames to cross both hour changes.
	for (int64 frame = 0; frame < 2 * 107892 + 3; frame++)
	{
		TTimeFields fields = fieldsOf (TTime (TTimeDomain::kFrames2997Drop, 0, (double)frame));
		// Stops at the first wrong frame, as one slip would make the following frames fail too.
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
				// Tested after the minute has wrapped, so a new hour starts at minute 0 and keeps
				// its labels 0 and 1.
				if (m % 10 != 0)
					f = 2;
			}
		}
	}
	// The last frame of a day wraps into the next day.
	TTimeFields last = fieldsOf (TTime (7, 0, 2589407.));
	EXPECT_EQ (used (last), (std::vector<int64>{0, 23, 59, 59, 29, 0}));
	EXPECT_EQ (used (fieldsOf (TTime (7, 0, 2589408.))), (std::vector<int64>{1, 0, 0, 0, 0, 0}));
}

TEST (TTimeFields, JoiningNormalisesHoursPastTheDay)
{
	TTimeFields fields (1);
	// 25 hours are more than the field shows, yet they count in full: 25 * 3600 = 90000 seconds.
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
	TTimeFields typed (1);
	typed.fields[3] = 5;
	typed.setNegative (true);
	typed.toTime (time);
	EXPECT_EQ (time.getValue (), -5.);
	typed.fields[0] = 1; // with a day, the fields are the time of day after it
	typed.toTime (time);
	EXPECT_EQ (time.getValue (), -86400. + 5.);
}

TEST (TTimeFields, VisibleRangeAndLayout)
{
	TTimeFields seconds = fieldsOf (TTime (1, 0, 5.));
	int32 first = -1, last = -1;
	seconds.getVisibleRange (true, first, last);
	EXPECT_EQ (first, 0);
	EXPECT_EQ (last, 4);
	// Without the flag a day of 0 is left out, and the range starts at the hours.
	seconds.getVisibleRange (false, first, last);
	EXPECT_EQ (first, 1);
	seconds.setFlags (TTimeFields::kCompact);
	seconds.getVisibleRange (false, first, last);
	// For 5 seconds the hours and minutes are 0 and drop out, leaving seconds and thousandths.
	EXPECT_EQ (first, 3); // two fields stay
	EXPECT_EQ (seconds.fieldSeparator (3), '.');
	EXPECT_EQ (seconds.fieldDigits (4), 3);

	TTimeFields frames = fieldsOf (TTime (6, 0, 10.));
	frames.getVisibleRange (true, first, last);
	EXPECT_EQ (last, 4); // subframes hidden by default
	const int32 savedOptions = TTimeFields::getDisplayOptions ();
	TTimeFields::setDisplayOptions (TTimeFields::kShowSubframes);
	frames.getVisibleRange (true, first, last);
	EXPECT_EQ (last, 5);
	// The object's own flag wins over the shared option that would show subframes.
	frames.setFlags (TTimeFields::kNoSubframes);
	frames.getVisibleRange (true, first, last);
	// Restored before the check, so a failure can't leave the option set for other tests.
	TTimeFields::setDisplayOptions (savedOptions);
	EXPECT_EQ (last, 4);
	EXPECT_EQ (frames.fieldSeparator (3), ';');

	TTimeDomain::setGlobalFrameRate (50);
	TTimeFields global (11);
	// The size of the frame field follows the user rate, and so does the length of the day.
	EXPECT_EQ (global.fieldRadix (4), 50);
	EXPECT_EQ (TTimeFields::dayLength (11), 86400. * 50);
	TTimeDomain::setGlobalFrameRate (60);
	EXPECT_TRUE (global.isInnerField (2) && !global.isInnerField (1));
	EXPECT_FALSE (TTimeFields (0).isInnerField (3));
}

TEST (TTimeFields, SteppingAFieldFlipsTheSignAtZero)
{
	TTimeFields samples = fieldsOf (TTime (10, 44100, 3.));
	// 3 - 5 = -2, kept as the magnitude 2 with the negative flag; adding 2 gives 0, which must
	// clear the flag again.
	samples.stepField (0, -5);
	EXPECT_EQ (samples.fields[0], 2);
	EXPECT_TRUE (samples.getFlags () & TTimeFields::kNegative);
	samples.stepField (0, 2);
	EXPECT_EQ (samples.fields[0], 0);
	EXPECT_FALSE (samples.getFlags () & TTimeFields::kNegative);

	TTimeFields bars (0);
	bars.stepField (1, 2); // shown from 1: beat 1 becomes beat 3
	EXPECT_EQ (bars.fields[1], 2);
	EXPECT_EQ (bars.getDisplayField (1), 3);
	TTimeFields seconds (1);
	seconds.fields[0] = 1;
	// The day field carries the sign in the same way: 1 - 3 becomes 2 days, negative.
	seconds.stepField (0, -3);
	EXPECT_EQ (seconds.fields[0], 2);
	EXPECT_TRUE (seconds.getFlags () & TTimeFields::kNegative);
}
