// The level meters of the channel strips and the meter bridge, in the form
// that draws from the meter bitmaps: KpxMeterScale lays out one
// KpxChannelMeterBitmapScale per meter channel of a mixer channel (or one
// summed meter), side by side so they show one continuous meter; each
// scale copies the lit part of the shared meter bitmap up to its level, the
// unlit rest from the shared scale bitmap, and one segment at the held
// peak. The bitmaps come from CachedMeterBitmapPtr: a scale hears the meter
// bitmap provider and lets go of them when the meter colours change, so
// the next draw builds them with the new colours.
//
// Skin control classes: "KpxChannelMeter" (one meter per channel) and
// "KpxChannelMeterSmall" (one summed meter), each on the value named by the
// node (the channel's "meter": its integer is the number of meter
// channels) with the optional skin bitmaps "bitmap" and "background" and
// the "offset" of the bitmap.
//
// Main thread only: the levels are filled by the channel's meter feed on
// the idle pass and read when drawing.
#pragma once

#include "editors/meters/meterbitmapprovider.h"
#include "ui/controls/ucontrol.h"

class PMixerChannel;

//------------------------------------------------------------------------
class KpxChannelMeterBitmapScale : public UControl
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxChannelMeterBitmapScale, UControl)

	enum Styles : uint32
	{
		kVertical = 0x1,
	};

	/** The level value (the control's) and the peak value (may be null)
	 * are watched; the scale hears the shared meter bitmap provider. */
	KpxChannelMeterBitmapScale (const URect& frame, UValue* level, UValue* peak, uint32 style);
	~KpxChannelMeterBitmapScale () override;

	/** The meter position (0..1) of a level value through the fast
	 * translator: a float value, or the float source of a proxy; 0 else. */
	static float displayPosition (UValue* value);
	/** The float value a level value stands for: itself, or the float
	 * source of a proxy; null else. */
	static class UFloatValue* levelValueOf (UValue* value);

	void draw (const URect& area) override;
	/** The provider's change (1): both bitmaps go and the scale redraws;
	 * the level's and peak's changes redraw. */
	void updateFrom (CmObject* sender, int32 message) override;
	void clientSizeChanged (const URect& oldClient) override;
	bool isInteractive () const override { return false; }

	UValue* getPeakValue () const { return peak; }
	float getLastPeak () const { return lastPeak; }
	int32 getSegmentStep () const { return segmentStep; }
	void setSegmentStep (int32 step) { segmentStep = step > 0 ? step : 1; }
	/** The bitmaps drawn from (null until drawn). */
	UBitmap* getLitBitmap () const { return litHeld; }

private:
	UValue* peak = nullptr;
	uint32 meterStyle = 0;
	CachedMeterBitmapPtr lit {false};
	CachedMeterBitmapPtr unlit {true};
	UBitmap* litHeld = nullptr; ///< borrowed from lit
	float lastPeak = 0;
	int32 segmentStep = 1;
	bool listening = false;

	void dropBitmaps ();
};

//------------------------------------------------------------------------
class KpxMeterScale : public UControl
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxMeterScale, UControl)

	/** The meter value's owner (or the given channel) answers the level
	 * values by path; both bitmaps may be null (references taken). */
	KpxMeterScale (const URect& frame, UValue* meterValue, PMixerChannel* channel, UBitmap* bitmap,
	               UBitmap* background, const UPoint& offset);
	~KpxMeterScale () override;

	void setSummed (bool on);
	void setBitmapMeters (bool on);
	void setFlags (bool summed, bool bitmapMeters);
	bool isSummed () const { return summed; }
	bool hasBitmapMeters () const { return bitmapMeters; }

	/** Rebuilds the meters from the meter value: their number, widths, gaps
	 * and bitmap offsets. */
	void layout ();
	void setValue (UValue* newValue) override;
	/** The meter value's change (1) lays the meters out again. */
	void updateFrom (CmObject* sender, int32 message) override;
	void clientSizeChanged (const URect& oldClient) override;
	bool isInteractive () const override { return false; }
	/** The mixer's "Meter Hold" (tag 4109): with hold on and the meter
	 * settings not kept (always here) every channel's meters and peak holds
	 * are reset and hold stays on; else hold toggles (a plain set, the
	 * mixer is not told). Nothing without a mixer or that value. Always
	 * consumed. */
	bool onMouseDown (const UPoint& where) override;

	/** Bitmap offset of the meter at an index, as the last layout made it. */
	UPoint getMeterOffset (int32 index) const;

private:
	PMixerChannel* channel = nullptr; ///< a reference
	UBitmap* bitmap = nullptr;
	UBitmap* background = nullptr;
	UPoint offset;
	bool summed = false;
	bool bitmapMeters = false;
	std::vector<UPoint> meterOffsets;

	PMixerChannel* owner () const;
};
