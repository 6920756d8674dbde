#include "transport/time/ttimevalue.h"

#include "core/iptr.h"
#include "transport/time/ttimefields.h"

#include <gtest/gtest.h>

#include <climits>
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
	EXPECT_EQ (textOf (*value), "01:01:01.500"); // no days shown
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
	EXPECT_STREQ (compact.text8 (), "05.000");
	EXPECT_FALSE (value->hidesLeadingZeros ());
	value->setHideLeadingZeros (true);
	value->getTextCompact (compact);
	EXPECT_TRUE (value->hidesLeadingZeros ()); // already set: stays set
	EXPECT_EQ (textOf (*value), "05.000");

	auto frames = IPtr<TTimeValue>::adopt (new TTimeValue (TTime (TTimeDomain::kFrames2997Drop, 0., 1800.), 0));
	EXPECT_EQ (textOf (*frames), "00:01:00;02");
	auto copy = IPtr<TTimeValue>::adopt (frames->clone ());
	EXPECT_EQ (textOf (*copy), "00:01:00;02");
}
