/*
 * Drives float, default, transformed and rational values through their public calls and compares
 * the stored number, the shown text and the number of notifications. The values are counted
 * objects held by adoptPtr, while Target counts in told how often a value reported a change. Plain
 * setters such as setFloat leave told alone; stepping, a reset that moves the value, and loading
 * raise it. Persistence is checked by storing one object and loading a second, so nothing can
 * survive in memory by accident.
 */
#include "values/ufloatvalue.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "values/valuetestsupport.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

using valuetest::Target;

namespace
{

// Maps positions 0..1 to values 0..20. It lives on the test's stack: refs starts at 1 for the test
// itself and release only counts down without deleting, so refs shows exactly who still holds it.
struct Doubling : IValueTransformer
{
	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return ++refs; }
	uint32 release () override { return --refs; }
	float valueToNormalized (float value) override { return value / 20.0f; }
	float normalizedToValue (float position) override { return position * 20.0f; }
	uint32 refs = 1;
};

String floatValueText (UValue& value)
{
	String out;
	value.toString (out);
	return out;
}

} // namespace

TEST (FloatValue, StepsFollowPrecisionOrStep)
{
	auto value = adoptPtr (new UFloatValue (0.0f, 1.0f));
	auto target = adoptPtr (new Target);
	value->setTarget (target.get (), 0, false);
	value->setFloat (0.5f);
	value->increment ();
	// With step 0 and precision 4 the step is 10 to the minus 4, so 0.5 becomes 0.5001.
	EXPECT_FLOAT_EQ (value->getFloat (), 0.5001f);
	value->setFloat (0.5f);
	value->setStep (0.25f);
	value->increment ();
	EXPECT_FLOAT_EQ (value->getFloat (), 0.75f);
	value->setFloat (1.0f);
	int32 toldBefore = target->told;
	// 1.0 + 0.25 is clamped back to 1.0. The stored value does not change, yet the target is told
	// once more, because stepping notifies regardless.
	value->increment ();
	EXPECT_EQ (value->getFloat (), 1.0f);
	EXPECT_EQ (target->told, toldBefore + 1);
}

TEST (FloatValue, IntegerFacesTruncate)
{
	auto value = adoptPtr (new UFloatValue (0.0f, 10.0f));
	value->setValue (3);
	EXPECT_EQ (value->getFloat (), 3.0f);
	value->setFloat (2.9f);
	EXPECT_EQ (value->getValue (), 2);
}

TEST (FloatValue, TextForms)
{
	auto value = adoptPtr (new UFloatValue (-1.0f, 10.0f));
	value->setFloat (1.5f);
	// A trailing operator applies the typed number to the present value, 1.5 * 2 = 3, so the
	// result depends on the setFloat before it.
	value->fromString (u"2*");
	EXPECT_FLOAT_EQ (value->getFloat (), 3.0f);
	// The range starts at -1, so this is kept as a negative number; four decimals round it to
	// zero, which must print without a minus sign.
	value->setFloat (-0.00001f);
	EXPECT_EQ (floatValueText (*value), String ("0.0000"));
	value->setPrecision (-1);
	value->setFloat (2.5f);
	EXPECT_EQ (floatValueText (*value), String ("2.5"));
	value->setFloat (2.0f);
	EXPECT_EQ (floatValueText (*value), String ("2"));
	value->setPrecision (1);
	value->fromString (u"nan");
	EXPECT_FLOAT_EQ (value->getFloat (), 2.0f) << "a text that is not a number keeps the value";
}

TEST (FloatValue, CopiesFromOtherKinds)
{
	auto value = adoptPtr (new UFloatValue (0.0f, 10.0f));
	auto rational = adoptPtr (new URationalValue);
	// The fraction has to arrive as 0.75. Its packed integer, 3 * 65536 + 4 = 196612, would be
	// clamped to the maximum of 10 instead.
	rational->setRational (3, 4);
	value->copyValueFrom (rational.get ());
	EXPECT_FLOAT_EQ (value->getFloat (), 0.75f);
}

TEST (FloatValue, ResetToDefaultAtTheDefaultTellsNobody)
{
	auto value = adoptPtr (new UFloatDefValue (0.0f, 1.0f, 0.25f));
	auto target = adoptPtr (new Target);
	value->setTarget (target.get (), 0, false);
	// The value already equals the default, so the reset succeeds but stays silent; only the later
	// move from 0.75 to 0.25 counts.
	value->setFloat (0.25f);
	EXPECT_TRUE (value->resetToDefault ());
	EXPECT_EQ (target->told, 0);
	value->setFloat (0.75f);
	EXPECT_TRUE (value->resetToDefault ());
	EXPECT_EQ (value->getFloat (), 0.25f);
	EXPECT_EQ (target->told, 1);
}

TEST (FloatValue, PersistsTheValueAndTellsTheTarget)
{
	auto value = adoptPtr (new UFloatValue (0.0f, 4.0f));
	// 2.75 is exact in binary, so the reloaded float can be compared with EXPECT_EQ.
	value->setFloat (2.75f);
	auto bytes = vdtest::storeBody (*value, kBigEndian);
	auto loaded = adoptPtr (new UFloatValue (0.0f, 4.0f));
	auto target = adoptPtr (new Target);
	loaded->setTarget (target.get (), 0, false);
	ASSERT_TRUE (vdtest::loadBody (*loaded, bytes, kBigEndian));
	EXPECT_EQ (loaded->getFloat (), 2.75f);
	EXPECT_EQ (target->told, 1);

	auto attributes = adoptPtr (new FAttributes);
	value->storeAttributes (*attributes);
	auto fromAttributes = adoptPtr (new UFloatValue (0.0f, 4.0f));
	fromAttributes->loadAttributes (*attributes);
	EXPECT_EQ (fromAttributes->getFloat (), 2.75f);

	// A stored NaN (all bits set) is no value: the loaded one keeps its own,
	// plain or wrapping.
	for (bool wrapping : {false, true})
	{
		auto kept = adoptPtr (new UFloatValue (0.0f, 4.0f));
		kept->setWrapping (wrapping);
		kept->setFloat (1.5f);
		vdtest::loadBody (*kept, {0xFF, 0xFF, 0xFF, 0xFF}, kBigEndian);
		EXPECT_EQ (kept->getFloat (), 1.5f);
		// The integer face is read too, since converting a NaN to an integer has no defined
		// result; 1.5 truncates to 1.
		EXPECT_EQ (kept->getValue (), 1);
	}
}

TEST (FloatValue, TransformerGivesRangeAndPosition)
{
	// Declared before the value, so it is destroyed after it and outlives the reference the value
	// holds.
	Doubling transformer;
	auto value = adoptPtr (new UFloatTransformValue);
	value->setTransformer (&transformer);
	EXPECT_EQ (transformer.refs, 2u);
	EXPECT_EQ (value->getFloatMin (), 0.0f);
	EXPECT_EQ (value->getFloatMax (), 20.0f);
	value->setNormalized (0.5f);
	EXPECT_EQ (value->getFloat (), 10.0f);
	EXPECT_EQ (value->getNormalized (), 0.5f);
	// The clone shares the transformer but not the number: it starts at 0, not at 10.
	IPtr<UFloatTransformValue> copy = adoptPtr (value->clone ());
	EXPECT_EQ (copy->getTransformer (), &transformer);
	EXPECT_EQ (copy->getFloat (), 0.0f);
	EXPECT_STREQ (copy->getClassInfo ()->getClassName (), "UFloatDefValue");
	// Dropping the copy and then the value gives their references back, leaving the test's own.
	copy = nullptr;
	value = nullptr;
	EXPECT_EQ (transformer.refs, 1u);
}

TEST (RationalValue, NormalizesAndPrints)
{
	auto value = adoptPtr (new URationalValue);
	value->setRational (0, 0);
	EXPECT_EQ (value->getNumerator (), 1);
	EXPECT_EQ (value->getDenominator (), 1);
	value->setRational (-3, 4);
	EXPECT_EQ (floatValueText (*value), String ("-3/4"));
	// The fraction is not reduced: 6/8 stays as set and packs to 393224.
	value->setRational (6, 8);
	EXPECT_EQ (value->getValue (), 6 * 65536 + 8);
	value->fromString (u"5/16");
	EXPECT_EQ (floatValueText (*value), String ("5/16"));
	value->fromString (u"x/");
	EXPECT_EQ (floatValueText (*value), String ("1/1"));
	value->setOptions (URationalValue::kPositiveOnly);
	// Only the offending part is replaced: -2/4 becomes 1/4, and 3/-4 below becomes 3/1.
	value->setRational (-2, 4);
	EXPECT_EQ (floatValueText (*value), String ("1/4"));
	value->setRational (3, -4);
	EXPECT_EQ (floatValueText (*value), String ("3/1"));
}

TEST (RationalValue, PackedValueReloadsWhatWasStored)
{
	// Denominators that need all 16 bits come back as stored.
	for (int32 den : {8, 16384, 32767, -4})
	{
		auto value = adoptPtr (new URationalValue);
		// In the packed form -4 occupies the low half as 0xFFFC. It must be read back as signed,
		// or it would return as 65532, and its sign bits must not spill into the 7 in the upper
		// half.
		value->setRational (7, den);
		auto bytes = vdtest::storeBody (*value, kLittleEndian);
		auto loaded = adoptPtr (new URationalValue);
		ASSERT_TRUE (vdtest::loadBody (*loaded, bytes));
		EXPECT_EQ (loaded->getNumerator (), 7) << den;
		EXPECT_EQ (loaded->getDenominator (), den) << den;
	}
}
