/*
 * Checks the parameter classes and their container against fixed numbers and texts. Each test
 * builds its own objects and walks from normalized value to plain value or text and back, with the
 * edge cases beside the ordinary ones: values outside the range, an empty range, a list of one
 * entry, a repeated ID and a missing title.
 */
#include "plugins/sdk/kpxparameter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Building the string reads up to the terminator, so toString has to end its text.
std::u16string parameterTestText (const Kpx::Parameter& parameter, double normalized)
{
	Kpx::String128 text;
	parameter.toString (normalized, text);
	return text;
}

} // namespace

TEST (KpxParameter, NormalizedValuesClampAndTellOnlyChanges)
{
	auto parameter = IPtr<Kpx::Parameter>::adopt (new Kpx::Parameter (u"Level", 3));
	// 1.5 is stored as 1.0, which is why setting 1.0 next reports no change.
	EXPECT_TRUE (parameter->setNormalized (1.5));
	EXPECT_EQ (parameter->getNormalized (), 1.0);
	EXPECT_FALSE (parameter->setNormalized (1.0));
	EXPECT_TRUE (parameter->setNormalized (-0.2));
	EXPECT_EQ (parameter->getNormalized (), 0.0);
	EXPECT_EQ (parameterTestText (*parameter, 0.25), u"0.2500");
	double value = 0;
	// The number may follow other characters, and a comma is taken as the decimal point.
	EXPECT_TRUE (parameter->fromString (u"level 0,75", value));
	EXPECT_EQ (value, 0.75);
	EXPECT_FALSE (parameter->fromString (u"none", value));

	auto toggle = IPtr<Kpx::Parameter>::adopt (new Kpx::Parameter (u"On", 4, nullptr, 0., 1));
	// The switch point is exclusive: 0.5 is still Off.
	EXPECT_EQ (parameterTestText (*toggle, 0.5), u"Off");
	EXPECT_EQ (parameterTestText (*toggle, 0.51), u"On");
}

TEST (KpxParameter, RangesContinuousAndStepped)
{
	Kpx::RangeParameter wide (u"Freq", 5, u"Hz", 0., 100., 25.);
	EXPECT_EQ (wide.getInfo ().defaultNormalizedValue, 0.25);
	// The default is recorded in the information, but the current value stays at its initial 0.
	EXPECT_EQ (wide.getNormalized (), 0.0);
	EXPECT_EQ (wide.toPlain (0.5), 50.0);
	EXPECT_EQ (parameterTestText (wide, 0.5), u"50.0000");
	double value = 0;
	ASSERT_TRUE (wide.fromString (u"150", value));
	EXPECT_EQ (value, 1.0);
	ASSERT_TRUE (wide.fromString (u"-5", value));
	EXPECT_EQ (value, 0.0);

	Kpx::RangeParameter steps (u"Mode", 6, nullptr, 0., 4., 0., 4);
	// Five equal shares of 0..1: 0.5 falls into the third, step 2.
	EXPECT_EQ (steps.toPlain (0.5), 2.0);
	EXPECT_EQ (steps.toPlain (1.0), 4.0);
	EXPECT_EQ (parameterTestText (steps, 0.5), u"2");
	EXPECT_EQ (steps.toNormalized (3), 0.75);
	ASSERT_TRUE (steps.fromString (u"9", value));
	EXPECT_EQ (value, 2.25); // not clamped

	// An empty range has one value: its minimum, not a division by zero.
	Kpx::RangeParameter empty (u"Fixed", 7, nullptr, 10., 10., 10.);
	EXPECT_EQ (empty.getInfo ().defaultNormalizedValue, 0.0);
	EXPECT_EQ (empty.toNormalized (10.), 0.0);
	EXPECT_EQ (empty.toPlain (0.7), 10.0);
	// 12 is first clamped to 10, and the empty range then answers 0.
	ASSERT_TRUE (empty.fromString (u"12", value));
	EXPECT_EQ (value, 0.0);
}

TEST (KpxParameter, StringListsAndTheContainer)
{
	Kpx::StringListParameter list (u"Pan", 8);
	EXPECT_EQ (list.getInfo ().stepCount, -1);
	for (const char16* entry : {u"Left", u"Center", u"Right"})
		list.appendString (entry);
	EXPECT_EQ (list.getInfo ().stepCount, 2);
	// Three entries make three shares, and 0.5 * 3 = 1.5 falls into index 1.
	EXPECT_EQ (list.toPlain (0.5), 1.0);
	EXPECT_EQ (parameterTestText (list, 0.5), u"Center");
	EXPECT_EQ (list.toNormalized (2), 1.0);
	double value = 0;
	ASSERT_TRUE (list.fromString (u"Right", value));
	EXPECT_EQ (value, 1.0);
	EXPECT_FALSE (list.fromString (u"right", value));

	Kpx::StringListParameter single (u"One", 9);
	single.appendString (u"Only");
	// One entry means zero steps, so each position shows that entry.
	EXPECT_EQ (single.getInfo ().stepCount, 0);
	EXPECT_EQ (parameterTestText (single, 0.9), u"Only");
	EXPECT_EQ (single.toNormalized (0), 0.0);

	Kpx::ParameterContainer container;
	EXPECT_EQ (container.getParameterCount (), 0);
	EXPECT_EQ (container.getParameter (0), nullptr);
	Kpx::Parameter* first = container.addParameter (new Kpx::Parameter (u"A", 1));
	container.addParameter (new Kpx::Parameter (u"B", 1));
	container.addParameter (new Kpx::Parameter (u"C", 2));
	EXPECT_EQ (container.getParameterCount (), 3);
	// Two parameters carry ID 1; the lookup keeps answering the first.
	EXPECT_EQ (container.getParameter (1), first);
	EXPECT_EQ (container.addParameter (nullptr, nullptr, 0, 0., 0, -1), nullptr); // no title
	Kpx::Parameter* numbered = container.addParameter (u"D", nullptr, 0, 0., 0, -1);
	// Three parameters were present when this one was added, so it took ID 3.
	EXPECT_EQ (numbered->getInfo ().id, 3u);
	// Four parameters use positions 0 to 3; 4 is one past the end.
	EXPECT_EQ (container.getParameterByIndex (4), nullptr);
	container.removeAll ();
	EXPECT_EQ (container.getParameter (1), nullptr);
}
