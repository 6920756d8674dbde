#include "audioformats/files/samplerates.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/fvariant.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (SampleRates, RatesAndPullFactorsWithTheirNames)
{
	EXPECT_EQ (getSampleRateAt (0), 11025.f);
	EXPECT_EQ (getSampleRateAt (4), 48000.f);
	EXPECT_EQ (getSampleRateAt (11), 384000.f);
	for (int32 index : {12, 13, -1})
		EXPECT_EQ (getSampleRateAt (index), 0.f) << index;

	EXPECT_EQ (getPullFactorCount (), 9);
	EXPECT_DOUBLE_EQ (getPullFactorAt (0), 25.0 / 24.0 * 1.001);
	EXPECT_DOUBLE_EQ (getPullFactorAt (8), 0.96 / 1.001);
	EXPECT_EQ (getPullFactorAt (9), 0.0);
	// 1.0000005 is off by half the tolerance and still matches, while 1.002 matches nothing and so
	// shows the name of index 0.
	struct Case
	{
		double factor;
		int32 index;
		const char16* name;
	} cases[] = {{1.0000005, 4, u"Off"},        {1.002, -1, u"+4.1667% +0.1%"}, {1.0 / 1.001, 5, u"-0.1%"},
	             {0.96, 7, u"-4%"},             {25.0 / 24.0, 1, u"+4.1667%"},  {0.96 * 1.001, 6, u"-4% +0.1%"}};
	for (const Case& c : cases)
	{
		EXPECT_EQ (findPullFactor (c.factor), c.index) << c.factor;
		String name;
		getPullFactorNameFor (c.factor, name);
		EXPECT_TRUE (name == ConstString (c.name)) << c.factor;
	}
	String name;
	getPullFactorName (-3, name);
	EXPECT_TRUE (name == ConstString (u"+4.1667% +0.1%"));
}

TEST (SampleRates, TheEditionsHighestRateLimitsTheCount)
{
	// The edition's feature table as the application object answers it
	// through the foundation's hooks (a limit of 0: no such feature).
	static float limit = 0.f;
	ApplicationHooks hooks{};
	// The lambda captures nothing; it reaches limit because that variable is static, so each case
	// can change the answer without setting the hooks again.
	hooks.getFeature = [] (const char8* name, FVariant& value) {
		if (limit == 0.f || std::strcmp (name, "kMaxSampleRate") != 0)
			return false;
		value = FVariant (double (limit));
		return true;
	};
	limit = 0.f;
	forgetMaxSampleRateCount ();
	setApplicationHooks (&hooks);
	// Without the feature the count is asked again every time.
	EXPECT_EQ (getMaxSampleRateCount (), 0);
	EXPECT_EQ (getMaxSampleRateCount (), 0);
	struct Case
	{
		float limit;
		int32 count;
	} cases[] = {{96000.f, 8}, {100000.f, 8}, {-1.f, 12}, {44100.f, 4}, {1e9f, 12}};
	for (const Case& c : cases)
	{
		limit = c.limit;
		forgetMaxSampleRateCount ();
		EXPECT_EQ (getMaxSampleRateCount (), c.count) << c.limit;
	}
	// Kept once known.
	limit = 11025.f;
	// Counting afresh with 11025 would give 1; the 12 left by the last case shows that the kept
	// count is used.
	EXPECT_EQ (getMaxSampleRateCount (), 12);
	// The hooks are a local variable, so they are withdrawn before it goes out of scope.
	setApplicationHooks (nullptr);
	forgetMaxSampleRateCount ();
}
