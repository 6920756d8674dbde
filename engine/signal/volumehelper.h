// The fader law: maps fader positions (0 to 1, normalized from fader units
// 0 to 32767) to linear gains and back in two modes. Mode 0 reaches gain 2
// (+6.02 dB) at the top with unity at 25856 units; mode 1 (any other mode
// reads as 0) reaches gain 4 (+12.04 dB) with unity at 24517. Also the
// texts of fader gains and their reading, and the 1000-entry bar table that
// maps an amplitude to the length of a simple level bar (0 to 1).
//
// One process-wide VolumeHelper serves the channel volume values, the
// fader labels, the level bars and the fader-scale meter types; the class
// registry reaches it by a class record without a name whose class ID is
// IVolumeHelper::iid (the factory answers the shared instance with a
// reference for the caller).
//
// Threads: the instance is made on the main thread (getInstance) and only
// read afterwards, so its conversions run on any thread, take no lock and
// allocate nothing; the texts and their reading belong to the main thread.
#pragma once

#include "core/fobject.h"
#include "core/mlevels.h" // gainToDb, dbToGain

#include <cmath>

class String;

//------------------------------------------------------------------------
/** The fader law's face, as the meter translators call it. Positions are
 * normalized (fader units / 32767). */
class IVolumeHelper : public FUnknown
{
public:
	/** The position of a gain; with clamp a gain above the mode's top gives 1,
	 * without it a position above 1. */
	virtual double gainToFader (int32 mode, bool clamp, double gain) const = 0;
	/** The gain at a position. */
	virtual double faderToGain (int32 mode, double position) const = 0;
	/** The fader units (not normalized) of 0 dB: 24517 for mode 1, else 25856. */
	virtual double unityFaderValue (int32 mode) const = 0;
	/** The text of the gain at the position into out, which holds
	 * kFaderTextSize units (always ended): "-oo" below the gain 1e-6, else
	 * the decibels with one decimal when precision is 1 or the gain below
	 * 0.01, two otherwise. */
	virtual void faderText (char16* out, int32 precision, int32 mode, double position) const = 0;
	/** The position a text names: "-" and decibels below -120 the bottom, a
	 * text without a number too; else the text's first number (a decimal
	 * comma reads as a point) as decibels, clamped at the top. A dB box
	 * reads a typed level more strictly (VolumeHelper::readFaderText). */
	virtual double faderFromText (const char16* text, int32 mode) const = 0;

	static constexpr int32 kFaderTextSize = 32;
	static constexpr FUID iid {0x237CD8A3, 0xD42243E4, 0x84187A03, 0x4660FF4E};

protected:
	~IVolumeHelper () = default;
};

//------------------------------------------------------------------------
class VolumeHelper final : public FObject, public IVolumeHelper
{
public:
	/** Fader units of the top. */
	static constexpr int32 kTopPosition = 32767;
	static constexpr int32 kBarTableSize = 1000;

	/** Amplitudes 0 to 1.4142135381698608 (+3 dB) in the bar table. */
	VolumeHelper ();
	~VolumeHelper () override = default;

	/** The process-wide helper; made on first use when create is set (until
	 * the singletons are released, with which it goes), else null until
	 * then. Main thread for the first call. */
	static VolumeHelper* getInstance (bool create = true);

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	// The law's formulas are here so that callers of the class (the
	// channels' volume values, the meters) have them inline.
	double gainToFader (int32 mode, bool clamp, double gain) const override;
	double faderToGain (int32 mode, double position) const override;
	double unityFaderValue (int32 mode) const override { return unityPosition (mode); }
	void faderText (char16* out, int32 precision, int32 mode, double position) const override;
	double faderFromText (const char16* text, int32 mode) const override;

	/** The fader units of unity gain. */
	static int32 unityPosition (int32 mode) { return mode == 1 ? 24517 : 25856; }
	/** faderText into a string. */
	void faderText (String& text, int32 precision, int32 mode, double position) const;
	/** The position a level typed into a dB box names
	 * (ValueEntry::readDbFigure);
	 * false, and the position untouched, for a text that is no level (a
	 * caller that keeps its value then and tells why). */
	bool readFaderText (const char16* text, int32 mode, double& position) const;
	/** The position (normalized) a level in dB names, as readFaderText
	 * gives it for the level typed: the bottom below -120 dB, else the
	 * law's, clamped at the top. */
	double positionOfDb (int32 mode, double dB) const;

	//--- The bar table
	/** The bar level (0 to 1) of an amplitude, clamped to the table's range.
	 * Any thread; allocates nothing. */
	double barLevel (double amplitude) const;
	void setMinAmplitude (double value) { minAmplitude = value; }
	/** The amplitude of the last entry (a positive finite amplitude; others
	 * change nothing); rebuilds the table. Main thread. */
	void setMaxAmplitude (double value);
	double getMaxAmplitude () const { return maxAmplitude; }

private:
	double minAmplitude = 0.0;
	double maxAmplitude = 1.4142135381698608;
	double indexScale = 999.0 / 1.4142135381698608;
	double barTable[kBarTableSize];

	void buildBarTable ();
};

//------------------------------------------------------------------------
namespace VolumeLaw {
/** 20 log10 (4): the top of mode 1 in decibels, and its decibels per fader
 * unit above -20 dB. */
constexpr double kMode1Top = 12.041199826559248;
constexpr double kMode1Slope = (20.0 + kMode1Top) / 21954.0;
} // namespace VolumeLaw

inline double VolumeHelper::faderToGain (int32 mode, double position) const
{
	using namespace VolumeLaw;
	const double v = position * kTopPosition;
	if (mode == 1)
	{
		if (v <= 328.0)
			return 9.611786201118542e-8 * v;
		if (v < 10813.0)
			return std::pow (10.0, -10813.0 / (0.802185234643266 * v + 2138.971057802365));
		const double dB = kMode1Top + (v - kTopPosition) * kMode1Slope;
		return std::pow (10.0, dB / 20.0);
	}
	if (v < 18688.0)
		return v * 1.43167471e-9 * v;
	if (std::fabs (v - 25856.0) < 0.001)
		return 1.0;
	if (v < 25856.0)
		return v * 6.975446428e-5 - 0.80357142857;
	if (v == kTopPosition)
		return 2.0;
	return v * 0.00014469686 - 2.74128201418;
}

inline double VolumeHelper::gainToFader (int32 mode, bool clamp, double gain) const
{
	using namespace VolumeLaw;
	double v;
	if (mode == 1)
	{
		if (gain < 3.162277660168e-5)
			v = gain * 10372270.725353528;
		else if (gain < 0.1)
			v = (-10813.0 / std::log10 (gain) - 2138.971057802365) / 0.802185234643266;
		else if (gain == 1.0)
			v = unityPosition (1);
		else if (gain > 4.0 && clamp)
			v = kTopPosition;
		else
			v = (20.0 * std::log10 (gain) - (kMode1Top - kTopPosition * kMode1Slope)) / kMode1Slope;
	}
	else if (gain < 0.5)
		v = std::sqrt (gain * 698482688.0);
	else if (gain < 1.0)
		v = (gain + 0.80357142857) * 14336.0;
	else if (gain > 2.0 && clamp)
		v = kTopPosition;
	else
		v = (gain + 2.74128201418) * 6911.0 + 1e-7;
	return v / kTopPosition;
}
