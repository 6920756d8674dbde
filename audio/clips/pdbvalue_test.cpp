// dB values: the texts of the gain steps, the infinity text only below
// -100 dB, the default, steps held to the range, gains, typed levels (a
// text that is none refused and told), and creation by name.
#include "audio/clips/pdbvalue.h"

#include "core/classfactory.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "values/valueentry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::string textOf (UValue& value)
{
	String text;
	value.toString (text);
	return text.text8 ();
}

} // namespace

TEST (DbValues, DisplayStepsReadAsTheirGain)
{
	PDbDisplayValue::buildTexts ();
	const struct
	{
		int32 step;
		const char8* text;
	} cases[] = {{0, "-oo"}, {1, "-42"}, {10, "-22"}, {20, "-16.0"}, {30, "-12.5"}, {64, "-6.0"}, {100, "-2.1"}, {128, "0"}};
	PDbDisplayValue value;
	for (const auto& c : cases)
	{
		value.setValue (c.step);
		EXPECT_EQ (textOf (value), c.text) << c.step;
	}
	EXPECT_EQ (value.getMax (), 128);
}

TEST (DbValues, TextsDefaultsStepsAndGains)
{
	uitest::HeadlessScope headless;
	UController controller{1};
	PDbValue volume (-60.f, 24.f);
	volume.setFloat (-60.f);
	EXPECT_EQ (textOf (volume), "-60.00") << "a minimum above -100 dB is a number";
	PDbValue wide (-1000.f, 1000.f);
	wide.setGain (0.);
	EXPECT_EQ (textOf (wide), "-oo");
	float fallback = 1.f;
	EXPECT_TRUE (volume.getDefaultValue (&fallback));
	EXPECT_EQ (fallback, 0.f);
	PDbValue quiet (-47.f, -10.f);
	EXPECT_TRUE (quiet.getDefaultValue (&fallback));
	EXPECT_EQ (fallback, -10.f);

	volume.setFloat (23.5f);
	volume.increment ();
	EXPECT_EQ (volume.getFloat (), 24.f) << "held to the range";
	volume.decrement ();
	EXPECT_EQ (volume.getFloat (), 23.f);
	volume.setNormalized (0.5f);
	EXPECT_NEAR (volume.getFloat (), -18.f, 1e-5);
	EXPECT_NEAR (volume.getNormalized (), 0.5f, 1e-6);
	volume.setGain (2.);
	EXPECT_NEAR (volume.getFloat (), 6.0206, 1e-3);
	EXPECT_NEAR (volume.getGain (), 2., 1e-5);

	// Made by name, as a skin makes it: -47 .. 0 dB.
	IPtr<FUnknown> made = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName ("PDbValue"));
	auto* byName = made ? FCast<PDbValue> (static_cast<FObject*> (made.get ())) : nullptr;
	ASSERT_TRUE (byName);
	EXPECT_EQ (byName->getFloatMin (), -47.f);
	EXPECT_EQ (byName->getFloatMax (), 0.f);
	IPtr<FUnknown> display = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName ("PDbDisplayValue"));
	EXPECT_TRUE (display);
}

TEST (DbValues, ATypedLevelIsTakenHeldToTheRangeAndAnyOtherTextRefusedAndTold)
{
	uitest::HeadlessScope headless;
	UController controller{1};
	const struct
	{
		const char16* text;
		float level; ///< what the value holds after the entry
		bool told;
	} cases[] = {
	    {u"-6", -6.f, false},     {u" -6,5 dB ", -6.5f, false}, {u"+3", 3.f, false},
	    {u"30", 24.f, false},     {u"-oo", -60.f, false},       {u"-100", -60.f, false},
	    // No level: a word once set 0 dB, a figure in words its figure.
	    {u"abc", -12.f, true},    {u"x-6", -12.f, true},        {u"", -12.f, true},
	    {u"nan", -12.f, true},    {u"1e3", -12.f, true},
	    // Return with the text the box shows: nothing to refuse.
	    {u"-12.00", -12.f, false},
	};
	for (const auto& c : cases)
	{
		PDbValue volume (-60.f, 24.f);
		volume.setFloat (-12.f);
		const int32 toldBefore = ValueEntry::refusedEntriesTold ();
		volume.fromString (c.text);
		EXPECT_NEAR (volume.getFloat (), c.level, 1e-5) << String (c.text).text8 ();
		EXPECT_EQ (ValueEntry::refusedEntriesTold () - toldBefore, c.told ? 1 : 0) << String (c.text).text8 ();
	}
}
