// Values shown in decibels. PDbValue is a float value whose number is a
// level in dB (two decimal places; the event volume and the crossfade
// editor's volumes use -60 .. +24 dB); PDbDisplayValue is an integer value
// of 129 steps whose text is the level of the linear gain step / 128, for
// controls that move in equal gain steps. Both are in the class registry
// by name (a PDbValue made so has the range -47 .. 0 dB). The 129 texts
// are built once by the start-up hook "PDbDisplayValue" (priority 50).
// Main thread.
#pragma once

#include "values/ufloatvalue.h"
#include "values/uintvalue.h"

class PDbValue : public UFloatValue
{
public:
	DECLARE_CMCLASS (PDbValue, UFloatValue)

	PDbValue () : PDbValue (-47.f, 0.f) {}
	/** The range in dB, two decimal places. */
	PDbValue (float minDb, float maxDb);
	PDbValue (const PDbValue& other) = default;

	float getNormalized () override;
	/** min + x (max - min), constrained; the target is not told. */
	void setNormalized (float position) override;
	/** 1 dB down or up, 0.05 dB while a modifier key is held; the target is told. */
	void decrement () override { stepDown (); }
	void increment () override { stepUp (); }
	void stepDown ();
	void stepUp ();
	/** The minimum below -100 dB reads as the minus sign and "oo". */
	void toString (String& text) override;
	/** A typed level (ValueEntry::readDbFigure: "-6", "-6 dB", "-oo"),
	 * held to the range; the text the box shows changes nothing. Any other
	 * text is refused: the level stays and the user is told why, once. */
	void fromString (const char16* text) override;
	/** 0 dB when the range holds it, else the maximum. */
	bool getDefaultValue (float* out) override;

	/** The level of a linear gain (0 or less: the minimum). */
	void setGain (double gain);
	void setGainAndNotify (double gain);
	double getGain ();

	static double gainToDb (double gain);
	static double dbToGain (double db);

private:
	void step (int32 direction);
};

class PDbDisplayValue : public UIntValue
{
public:
	DECLARE_CMCLASS (PDbDisplayValue, UIntValue)

	/** Range 0 .. 128, value 0. */
	PDbDisplayValue ();
	PDbDisplayValue (const PDbDisplayValue& other) = default;

	/** The precomputed text of the current step. */
	void toString (String& text) override;

	/** The texts of the 129 steps (what the start-up hook does). */
	static void buildTexts ();
	/** The text of the step (built on first use when the hook has not run). */
	static const String& textOf (int32 step);
};
