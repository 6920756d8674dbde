/*
 * Converts between fader positions and gains with curves made of several pieces, and between gains
 * and their texts. gainToPosition holds the inverse pieces of positionToGain, so a changed
 * breakpoint or constant needs its counterpart changed too. formatGain goes through the first,
 * parseGain through the second with clamping on.
 */
#include "engine/mixer/volumehelper.h"

#include "core/fstring.h"
#include "core/singleton.h"

#include <cmath>

VolumeHelper* VolumeHelper::getInstance (bool create)
{
	// Plain arithmetic without resources: one static object serves the
	// process, and nothing needs releasing at exit.
	static VolumeHelper helper;
	// Never cleared once set: after the singletons are released only a first call gets null.
	static bool made = false;
	if (!made && create && !singletonsReleased ())
		made = true;
	return made ? &helper : nullptr;
}

double VolumeHelper::positionToGain (int32 law, double normalized) const
{
	const double p = normalized * kTopPosition;
	if (law == 1)
	{
		// Decibels per position step on the straight upper part: 32.04 dB over the 21954 steps
		// from 10813 to the top. At 10813 that gives 12.04 - 32.04 = -20 dB, the gain 0.1 where
		// the curve below ends.
		const double e = (20.0 + 20.0 * std::log10 (4.0)) / 21954.0;
		if (p <= 328.0)
			return 9.611786201118542e-8 * p;
		if (p < 10813.0)
			return std::pow (10.0, -10813.0 / (0.802185234643266 * p + 2138.971057802365));
		const double dB = 20.0 * std::log10 (4.0) + e * (p - kTopPosition);
		return std::pow (10.0, dB / 20.0);
	}
	if (p < 18688.0)
		return 1.43167471e-9 * p * p;
	if (std::fabs (p - 25856.0) < 0.001)
		return 1.0;
	if (p < 25856.0)
		return 6.975446428e-5 * p - 0.80357142857;
	if (p != kTopPosition)
		return 0.00014469686 * p - 2.74128201418;
	return 2.0;
}

double VolumeHelper::gainToPosition (int32 law, bool clamp, double gain) const
{
	double p;
	if (law == 1)
	{
		const double e = (20.0 + 20.0 * std::log10 (4.0)) / 21954.0;
		if (gain < 3.162277660168e-5)
			p = 10372270.725353528 * gain;
		else if (gain < 0.1)
			p = (-10813.0 / std::log10 (gain) - 2138.971057802365) / 0.802185234643266;
		else if (gain == 1.0)
			p = unityPosition (1);
		else if (gain > 4.0 && clamp)
			p = kTopPosition;
		else
			p = (20.0 * std::log10 (gain) - (20.0 * std::log10 (4.0) - kTopPosition * e)) / e;
	}
	else if (gain < 0.5)
		p = std::sqrt (698482688.0 * gain);
	else if (gain < 1.0)
		p = (gain + 0.80357142857) * 14336.0;
	else if (gain > 2.0 && clamp)
		p = kTopPosition;
	else
		p = (gain + 2.74128201418) * 6911.0 + 1e-7;
	// Without clamp the result can pass 1: gain 4 under law 0 gives 46589 / 32767, about 1.42.
	return p / kTopPosition;
}

void VolumeHelper::formatGain (String& text, int32 digits, int32 law, double normalized) const
{
	const double gain = positionToGain (law, normalized);
	if (gain < 1e-6)
		text.assign ("-oo");
	else
		text.format (digits == 1 || gain < 0.01 ? "%.1f" : "%.2f", gainToDb (gain));
}

bool VolumeHelper::parseGain (const char16* text, int32 law, double& normalized) const
{
	if (!text)
		return false;
	String source (text);
	source.trim ();
	if (source.compare (ConstString ("-")) == 0)
	{
		normalized = 0;
		return true;
	}
	double dB = 0;
	if (!source.scanFloat (dB, 0, true))
		return false;
	// -120 dB is the gain 1e-6, the same limit below which formatGain writes -oo.
	normalized = dB < -120.0 ? 0.0 : gainToPosition (law, true, dbToGain (dB));
	return true;
}
