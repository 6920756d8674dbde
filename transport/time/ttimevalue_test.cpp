#include "transport/time/ttimevalue.h"

#include "core/iptr.h"
#include "transport/time/tsimplesignaturetrack.h"
#include "transport/time/ttempotracks.h"
#include "transport/time/ttimefields.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Counts the changes announced and the target notices.
class CountingTimeValue : public TTimeValue
{
public:
	using TTimeValue::TTimeValue;
	int32 changes = 0;
	int32 targetNotices = 0;
	void notifyChanged (int32 message) override { changes++; }
	void notifyTarget () override { targetNotices++; }
};

std::string textOf (TTimeValue& value)
{
	String text;
	value.toString (text);
	return text.text8 ();
}

} // namespace

TEST (TTimeValue, TheIntegerViewClampsAndAnnouncesOnlyChanges)
{
	auto value = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (secondsDomain, 7));
	EXPECT_EQ (value->getTag (), 7);
	value->setRange (0., 50.);
	value->changes = 0;
	value->setValue (100);
	EXPECT_EQ (value->getValue (), 50);
	EXPECT_EQ (value->changes, 1);
	value->setValue (100); // still 50: nothing announced
	EXPECT_EQ (value->changes, 1);
	value->setValueAndNotify (20);
	EXPECT_EQ (value->getValue (), 20);
	EXPECT_EQ (value->targetNotices, 1);
	value->setTimeValue (-3.);
	EXPECT_EQ (value->getTimeValue (), 0.);

	value->setRange (-1e12, 1e12);
	EXPECT_EQ (value->getMin (), INT_MIN);
	EXPECT_EQ (value->getMax (), INT_MAX);
	value->setTimeValue (5e11);
	EXPECT_EQ (value->getValue (), INT_MAX);

	// Another domain converts value and range.
	value->setTimeValue (2.);
	value->setDomain (TTimeDomain (TTimeDomain::kFrames25, 0.));
	EXPECT_EQ (value->getTimeValue (), 50.);
	value->assignTime (TTime (secondsDomain, 3.));
	EXPECT_EQ (value->getValue (), 75);
	EXPECT_EQ (value->getMaximumTime ().seconds (), 1e12);
}

TEST (TTimeValue, OptionsReachTheFieldsAndTheCompactTextRestoresThem)
{
	auto value = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (secondsDomain, 0));
	value->setTimeValue (3661.5);
	EXPECT_EQ (textOf (*value), "1:01:01.500"); // no days shown, the first field unpadded
	value->changes = 0;
	value->setOption1 (true);
	value->setOption4 (true);
	value->setHideLastField (true);
	EXPECT_EQ (value->changes, 3);
	EXPECT_TRUE (value->hasOption1 () && value->hasOption4 () && value->hidesLastField ());
	EXPECT_FALSE (value->hasOption2 ());

	TTimeFields fields;
	value->applyFieldFlags (fields);
	EXPECT_EQ (fields.getFlags (), TTimeFields::kAbsolute | TTimeFields::kHideLastField);

	value->setTimeValue (5.);
	String compact;
	value->getTextCompact (compact);
	EXPECT_STREQ (compact.text8 (), "5.000");
	EXPECT_FALSE (value->hidesLeadingZeros ());
	value->setHideLeadingZeros (true);
	value->getTextCompact (compact);
	EXPECT_TRUE (value->hidesLeadingZeros ()); // already set: stays set
	EXPECT_EQ (textOf (*value), "5.000");

	auto frames = IPtr<TTimeValue>::adopt (new TTimeValue (TTime (TTimeDomain::kFrames2997Drop, 0., 1800.), 0));
	EXPECT_EQ (textOf (*frames), "0:01:00;02");
	auto copy = IPtr<TTimeValue>::adopt (frames->clone ());
	EXPECT_EQ (textOf (*copy), "0:01:00;02");
}

namespace {

std::u16string wide (const char* text)
{
	return std::u16string (text, text + strlen (text));
}

// A value of the time whose range allows negative times.
IPtr<CountingTimeValue> valueOf (const TTime& time, int32 options = 0)
{
	auto value = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (time, 0));
	value->setRange (-1e12, 1e12);
	value->setTimeValue (time.getValue ());
	if (options & TTimeValueBase::kAbsolute)
		value->setOption4 (true);
	if (options & TTimeValueBase::kHideLeadingZeros)
		value->setHideLeadingZeros (true);
	return value;
}

struct DisplayOptionsScope
{
	explicit DisplayOptionsScope (int32 options) : saved (TTimeFields::getDisplayOptions ()) { TTimeFields::setDisplayOptions (options); }
	~DisplayOptionsScope () { TTimeFields::setDisplayOptions (saved); }
	int32 saved;
};

} // namespace

TEST (TTimeValue, TextsOfEveryFormatAndTheyReadBack)
{
	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack);
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	const TTimeDomain bars (tempo.get (), signature.get (), TTimeDomain::kTicks);
	constexpr int32 kCompact = TTimeValueBase::kHideLeadingZeros;
	constexpr int32 kLength = TTimeValueBase::kAbsolute;
	struct Case
	{
		TTime time;
		int32 options;
		bool subframes; // the process-wide option that shows subframes and perforations
		const char* text;
	};
	const Case cases[] = {
	    {TTime (1, 0, 5.), 0, false, "0:00:05.000"},
	    {TTime (1, 0, 5.), kCompact, false, "5.000"},
	    {TTime (1, 0, 0.), kCompact, false, "0.000"},
	    {TTime (1, 0, -2.), 0, false, "-1 23:59:58.000"}, // whole days back, the time of day forward
	    {TTime (1, 0, -2.), kLength, false, "-0:00:02.000"},
	    {TTime (bars, 0.), 0, false, "1.01.01.000"},
	    {TTime (bars, 0.), kCompact, false, "1.1.1.0"},
	    {TTime (bars, 1920. + 480. + 240. + 7.), 0, false, "2.02.03.007"},
	    {TTime (3, 0, 3723. * 25 + 4), 0, false, "1:02:03:04"},
	    {TTime (3, 0, 3723. * 25 + 4.5), 0, true, "1:02:03:04.40"},
	    {TTime (3, 0, (86400. + 3723.) * 25 + 4), 0, false, "1 01:02:03:04"},
	    {TTime (6, 0, 1800.), 0, false, "0:01:00;02"},
	    {TTime (8, 0, 12. * 40 + 5), 0, false, "12'05"},
	    {TTime (9, 0, (12. * 16 + 5) * 4), 0, false, "12+05"},
	    {TTime (9, 0, (12. * 16 + 5) * 4 + 2), 0, true, "12+05:2"},
	    {TTime (10, 44100, 1234.), 0, false, "1234"},
	    {TTime (10, 44100, 12.), 0, false, "0012"},
	    {TTime (10, 44100, -12.), 0, false, "-0012"},
	};
	for (const Case& c : cases)
	{
		DisplayOptionsScope display (c.subframes ? TTimeFields::kShowLastField : 0);
		SCOPED_TRACE (c.text);
		auto value = valueOf (c.time, c.options);
		EXPECT_EQ (textOf (*value), c.text);
		// The text reads back as the same time (compact texts drop leading
		// fields, which the parser fills with 0).
		auto parsed = valueOf (TTime (c.time.getDomain (), 12345.), c.options);
		parsed->fromString (wide (c.text).c_str ());
		EXPECT_EQ (parsed->getTimeValue (), c.time.getValue ());
		EXPECT_EQ (parsed->targetNotices, 1);
	}
}

TEST (TTimeValue, TypedTextIsAlignedToTheFinestFieldOrToTheBar)
{
	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack);
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	const TTimeDomain bars (tempo.get (), signature.get (), TTimeDomain::kTicks);
	struct Case
	{
		TTimeDomain domain;
		int32 options;
		const char* text;
		double expected;
	};
	const Case cases[] = {
	    {secondsDomain, 0, "1:30", 1.030},
	    {secondsDomain, 0, "1234", 1.234},
	    {secondsDomain, 0, "1:02:03:04.005", 86400. + 2 * 3600 + 3 * 60 + 4.005},
	    {secondsDomain, 0, "-5", -0.005},
	    {secondsDomain, 0, "99999999999999999999", 99 * 86400. + 99 * 3600. + 99 * 60. + 99.999}, // every field full, no overflow
	    {TTimeDomain (3, 0), 0, "10:00", 250.},  // subframes hidden: the last two digits are frames
	    {TTimeDomain (10, 48000), 0, "12a3", 123.},
	    {TTimeDomain (10, 48000), 0, "-7", -7.},
	    {bars, 0, "5", 4. * 1920},            // bar 5, beat 1
	    {bars, 0, "5.3", 4. * 1920 + 2 * 480},
	    {bars, 0, "5.3.2.10", 4. * 1920 + 2 * 480 + 120 + 10},
	    {bars, TTimeValueBase::kAbsolute, "5", 5. * 1920}, // a length of 5 bars
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.text);
		auto value = valueOf (TTime (c.domain, 0.), c.options);
		value->fromString (wide (c.text).c_str ());
		EXPECT_NEAR (value->getTimeValue (), c.expected, 1e-9);
	}

	// Empty text changes nothing and tells nobody; a value that allows no
	// negative times clamps a typed one to 0.
	auto plain = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (TTime (secondsDomain, 3.), 0));
	plain->fromString (u"");
	plain->fromString (nullptr);
	EXPECT_EQ (plain->getTimeValue (), 3.);
	EXPECT_EQ (plain->changes + plain->targetNotices, 0);
	plain->fromString (u"-2");
	EXPECT_EQ (plain->getTimeValue (), 0.);
	EXPECT_EQ (plain->targetNotices, 1);
}

TEST (TTime, TextsGoThroughATimeValueAndKeepTheDomain)
{
	TTime time (TTimeDomain (3, 0), 0.);
	time.fromText (u"1:00:10"); // subframes hidden: 1 minute, 0 seconds, 10 frames
	EXPECT_EQ (time.getValue (), 60. * 25 + 10);
	EXPECT_EQ (time.getType (), 3);
	String text;
	time.toText (text);
	EXPECT_STREQ (text.text8 (), "0:01:00:10");
	time.fromText (u"-4"); // no negative times: clamped to 0
	EXPECT_EQ (time.getValue (), 0.);
	time.fromText (u"");
	EXPECT_EQ (time.getValue (), 0.);
}
