/*
 * Answers lookups in two fixed tables, sample rates and pull factors, and works out how many rates
 * the application's limit allows. Factor names and a non-zero rate count are kept after first use,
 * so a changed limit shows only after the count is forgotten.
 */
#include "audioformats/files/samplerates.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/fvariant.h"

#include <cmath>

namespace {

// Must stay in ascending order, because the count of supported rates stops at the first one above
// the limit.
constexpr float kRates[13] = {11025.f, 22050.f,  32000.f,  44100.f,  48000.f,  64000.f, 88200.f,
                              96000.f, 176400.f, 192000.f, 352800.f, 384000.f, 0.f};

// The order must match the names below; index 4 is the neutral factor, whose name is the
// translated "Off".
constexpr double kPullFactors[9] = {25.0 / 24.0 * 1.001, 25.0 / 24.0, 25.0 / 24.0 / 1.001, 1.001, 1.0,
                                    1.0 / 1.001,         0.96 * 1.001, 0.96,               0.96 / 1.001};

const String* pullFactorNames ()
{
	static const String* names = [] {
		static const char8* const literals[9] = {"+4.1667% +0.1%", "+4.1667%", "+4.1667% -0.1%",
		                                         "+0.1%",          nullptr,    "-0.1%",
		                                         "-4% +0.1%",      "-4%",      "-4% -0.1%"};
		auto* list = new String[9];
		for (int32 i = 0; i < 9; i++)
			if (literals[i])
				list[i].assign (literals[i]);
			else
				list[i].assign (getTranslatedLiteral ("Off"));
		return list;
	}();
	return names;
}

int32 maxRateCount = 0;

} // namespace

float getSampleRateAt (int32 index)
{
	return index >= 0 && index <= 12 ? kRates[index] : 0.f;
}

int32 getPullFactorCount ()
{
	return 9;
}

double getPullFactorAt (int32 index)
{
	return index >= 0 && index < 9 ? kPullFactors[index] : 0.0;
}

int32 findPullFactor (double factor)
{
	for (int32 i = 0; i < 9; i++)
		if (kPullFactors[i] == factor || std::fabs (kPullFactors[i] - factor) < 0.000001)
			return i;
	return -1;
}

void getPullFactorName (int32 index, String& text)
{
	text.assign (pullFactorNames ()[index >= 0 && index < 9 ? index : 0]);
}

void getPullFactorNameFor (double factor, String& text)
{
	getPullFactorName (std::max (findPullFactor (factor), 0), text);
}

double getMaxSampleRateFeature ()
{
	double limit = 0;
	FVariant value;
	if (getApplicationFeature ("kMaxSampleRate", value))
	{
		if (value.kind () == FVariant::kInteger)
			limit = double (value.intValue);
		else if (value.kind () == FVariant::kFloat)
			limit = value.floatValue;
	}
	value.clear ();
	return limit;
}

int32 getMaxSampleRateCount ()
{
	if (maxRateCount != 0)
		return maxRateCount;
	const double limit = getMaxSampleRateFeature ();
	if (limit < 0)
		return maxRateCount = 12;
	int32 count = 0;
	// A limit of 100000 passes 96000 and stops at 176400, giving 8. The bound of 12 keeps the
	// closing 0 entry from being counted.
	while (count < 12 && kRates[count] <= limit)
		count++;
	// A count of 0 is asked again next time: the features may come later.
	maxRateCount = count;
	return count;
}

void forgetMaxSampleRateCount ()
{
	maxRateCount = 0;
}
