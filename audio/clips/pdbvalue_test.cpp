// dB values: the texts of the gain steps, the infinity text only below
// -100 dB, the default, steps held to the range, gains, and creation by name.
#include "audio/clips/pdbvalue.h"

#include "core/classfactory.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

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
