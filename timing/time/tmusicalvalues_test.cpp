/*
 * Checks the limits of both values through their public setters and through typed text. The tempo
 * clamps what is out of range, while a typed signature outside its limits is refused and reported
 * to the host. Pairs set by code are corrected instead, so the two signature tests expect
 * different results for similar input.
 */
#include "timing/time/tmusicalvalues.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "vdtest/tellinghost.h"

#include <gtest/gtest.h>

TEST (TTempoValue, RangeDecimalsAndSteps)
{
	auto tempo = IPtr<TTempoValue>::adopt (new TTempoValue);
	EXPECT_EQ (tempo->getFloat (), 120.f);
	String text;
	tempo->toString (text);
	EXPECT_STREQ (text.text8 (), "120.000");
	tempo->fromString (u"350");
	EXPECT_EQ (tempo->getFloat (), 300.f);
	tempo->fromString (u"0.5");
	EXPECT_EQ (tempo->getFloat (), 1.f);
	tempo->setFloat (120.5f);
	tempo->increment ();
	// The step is added to the current value, not snapped to whole numbers: 120.5 becomes 121.5.
	EXPECT_EQ (tempo->getFloat (), 121.5f);
	EXPECT_TRUE (tempo->getFlag8000 ());
	auto copy = IPtr<TTempoValue>::adopt (tempo->clone ());
	EXPECT_EQ (copy->getFloat (), 121.5f);
	EXPECT_EQ (copy->getFloatMax (), 300.f);
	EXPECT_TRUE (copy->isTypeOf ("UFloatValue"));
}

TEST (TSignatureValue, LimitsOfEveryPairAndTheReset)
{
	struct Case
	{
		int32 heldDenominator; // the denominator before the edit
		int32 num, den;
		int32 wantNum, wantDen;
	};
	// Two rows share the input 4/5: held 4 steps up to 8, held 8 falls to 4. Likewise 4/3 gives 4
	// over a held 2, and 2 over a held 4.
	const Case cases[] = {
	    {4, 0, 1, 1, 2},    {4, 65, 128, 64, 64}, {4, 4, 5, 4, 8}, {8, 4, 5, 4, 4},
	    {2, 4, 3, 4, 4},    {4, 4, 3, 4, 2},      {2, 3, 12, 3, 8}, {4, 6, 8, 6, 8},
	    {4, -3, 16, 1, 16}, {4, 7, 0, 7, 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.num << "/" << c.den << " over " << c.heldDenominator);
		auto signature = IPtr<TSignatureValue>::adopt (new TSignatureValue);
		// Sets the held denominator first, as the correction of the next pair depends on it.
		signature->setRational (4, c.heldDenominator);
		signature->setRational (c.num, c.den);
		EXPECT_EQ (signature->getNumerator (), c.wantNum);
		EXPECT_EQ (signature->getDenominator (), c.wantDen);
	}
	auto signature = IPtr<TSignatureValue>::adopt (new TSignatureValue);
	signature->setRational (7, 8);
	EXPECT_TRUE (signature->resetToDefault ());
	EXPECT_EQ (signature->getNumerator (), 4);
	EXPECT_EQ (signature->getDenominator (), 4);
	String text;
	signature->setRational (6, 8);
	signature->toString (text);
	EXPECT_STREQ (text.text8 (), "6/8");
}

TEST (TSignatureValue, ATypedSignatureOutsideTheLimitsIsRefusedAndTold)
{
	struct Case
	{
		const char16* text;
		int32 num, den; // 0/0: refused, 6/8 kept
	};
	// "5" has no slash and takes the held denominator 8. In "3/4/4" the split is at the first
	// slash, which leaves "4/4" as an unreadable denominator.
	const Case cases[] = {
	    {u"7/8", 7, 8},  {u" 3 / 4 ", 3, 4}, {u"5", 5, 8},  {u"64/64", 64, 64}, {u"abc", 0, 0}, {u"99/4", 0, 0},
	    {u"3/5", 0, 0},  {u"0/4", 0, 0},     {u"4/1", 0, 0}, {u"4/128", 0, 0},  {u"3/4/4", 0, 0}, {u"", 0, 0},
	    {u"6/8", 6, 8}, // the shown text
	};
	vdtest::TellingHost host;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (String (c.text).text8 ());
		// Cleared for each case, so the count below belongs to this text alone.
		host.clear ();
		auto signature = IPtr<TSignatureValue>::adopt (new TSignatureValue);
		signature->setRational (6, 8);
		signature->fromString (c.text);
		const bool refused = c.num == 0;
		EXPECT_EQ (signature->getNumerator (), refused ? 6 : c.num);
		EXPECT_EQ (signature->getDenominator (), refused ? 8 : c.den);
		ASSERT_EQ (host.transients ().size (), refused ? 1u : 0u);
		if (refused)
		{
			EXPECT_NE (host.transients ()[0].find ("is no time signature"), std::string::npos);
			EXPECT_NE (host.transients ()[0].find ("the signature stays at 6/8."), std::string::npos);
		}
	}
}
