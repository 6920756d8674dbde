// The adaptive meter of the mixer strips ("KpxChannelMeterQMR"): one bar a
// meter channel of a mixer channel (KpxChannelMeterSubStrip) and a column
// of dB marks across them (KpxChannelMeterLabel), on the meter law of the
// fader range: the +6 dB range (the mixer's maximum fader gain 2.0) gives
// meter type 1002 and nine marks, the +12 dB range (4.0) type 1003 and
// eleven; any other keeps the choice (initially 1003). The dependency value
// (the skin's "dependency", the channel's volume) announces 1018 when the
// range changes, and the meter chooses again.
//
// Main thread only: the levels are filled by the channel's meter feed on
// the idle pass and read when drawing.
#pragma once

#include "ui/controls/ucontrol.h"

#include <vector>

class KpxChannelAdaptiveMeter;

/** One mark of the label column. */
struct KpxAdaptiveMeterMark
{
	float gain;
	const char8* label;
};

//------------------------------------------------------------------------
/** One meter channel's bar: its level from the bottom margin up. */
class KpxChannelMeterSubStrip : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxChannelMeterSubStrip, UView)
	static constexpr int32 kMargin = 5;

	KpxChannelMeterSubStrip (const URect& frame, const KpxChannelAdaptiveMeter& owner, UValue* level, UValue* peak);
	~KpxChannelMeterSubStrip () override;
	void draw (const URect& area) override;
	/** The level's or peak's change redraws; a value that goes is dropped. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The bar's height in pixels for the level now. */
	int32 barHeight () const;

private:
	const KpxChannelAdaptiveMeter& owner;
	UValue* level;
	UValue* peak;
};

//------------------------------------------------------------------------
/** The dB marks: labels with lines where there is room. */
class KpxChannelMeterLabel : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxChannelMeterLabel, UView)
	static constexpr int32 kMargin = 5;

	struct Mark
	{
		int32 y;
		const char8* label; ///< null: a full-width line only
	};

	KpxChannelMeterLabel (const URect& frame, const KpxChannelAdaptiveMeter& owner);
	void draw (const URect& area) override;
	/** What draw paints for the current height. */
	void computeMarks (std::vector<Mark>& out) const;

private:
	const KpxChannelAdaptiveMeter& owner;
};

//------------------------------------------------------------------------
class KpxChannelAdaptiveMeter : public UControl
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxChannelAdaptiveMeter, UControl)

	/** The meter value (its integer the number of meter channels, its owner
	 * the mixer channel) and the dependency value (watched; may be null). */
	KpxChannelAdaptiveMeter (const URect& frame, UValue* meterValue, UValue* dependency);
	~KpxChannelAdaptiveMeter () override;

	int32 getMeterType () const { return meterType; }
	int32 countMarks () const { return markCount; }
	const KpxAdaptiveMeterMark* getMarks () const { return marks; }
	/** The type and table the mixer's maximum fader gain chooses. */
	void chooseMeterType ();
	/** A bar per meter channel with both values, then the label column. */
	void rebuild ();
	void setValue (UValue* newValue) override;
	/** 1018 of the dependency chooses again; the meter value's change
	 * rebuilds. */
	void updateFrom (CmObject* sender, int32 message) override;
	void clientSizeChanged (const URect& oldClient) override;
	/** Toggles the mixer's meter hold (a plain set); always consumed. */
	bool onMouseDown (const UPoint& where) override;
	bool isInteractive () const override { return false; }

private:
	UValue* dependency;
	int32 meterType = 1003;
	int32 markCount = 11;
	const KpxAdaptiveMeterMark* marks;
};
