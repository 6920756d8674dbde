// The level meters of the channel strips, the meter bridge and the control
// room: KpxMeterScale lays out one meter per meter channel of a mixer
// channel (or one summed meter), side by side so they show one continuous
// meter. A meter is a KpxMeterBitmapScale, a bitmap scale over the skin's
// bitmaps whose positions follow the meter law, or, with bitmap meters, a
// KpxChannelMeterBitmapScale, which copies the lit part of the shared meter
// bitmap up to its level, the unlit rest from the shared scale bitmap, and
// one segment at the held peak, then the scale's labels in black over the
// lit part, so that a rising bar never hides a figure. Those bitmaps come from
// CachedMeterBitmapPtr: a scale hears the meter bitmap provider and lets go
// of them when the meter colours change, so the next draw builds them with
// the new colours.
//
// Skin control classes, each on the value named by the node: "KpxMeter"
// (one skin-bitmap meter per channel), "KpxMeterSmall" (one summed
// skin-bitmap meter), "KpxChannelMeter" and "KpxChannelMeterSmall" (the
// same with the provider's bitmaps), all on the channel's "meter" (its
// integer is the number of meter channels), and "KpxMeterSimple" (one
// KpxMeterBitmapScale on a level value itself), with the optional skin
// bitmaps "bitmap" and "background" and the "offset" ("x,y") of the
// bitmap.
//
// Main thread only: the levels are filled by the channel's meter feed on
// the idle pass and read when drawing.
#pragma once

#include "editors/meters/meterbitmapprovider.h"
#include "ui/controls/ubitmapdisplay.h"
#include "ui/controls/valuesight.h"

class PMixerChannel;

//------------------------------------------------------------------------
/** A bitmap scale whose level and peak positions come from the fast
 * meter translator's current law instead of the values' normalized form.
 * Its class identity and copy are the bitmap scale's (a copy is a plain
 * UBitmapScale), so skins and class tests see a bitmap scale. */
class KpxMeterBitmapScale : public UBitmapScale
{
public:
	/** The level (the control's value) and the peak (may be null) are held
	 * with a reference each; the peak is watched. */
	KpxMeterBitmapScale (const URect& frame, UValue* level, UValue* peak, uint32 style, UBitmap* bitmap,
	                     UBitmap* background, const UPoint& offset);
	~KpxMeterBitmapScale () override;

	/** The meter position (0..1) of a level value through the fast
	 * translator: a float value, or the float source of a proxy; 0 else. */
	static float displayPosition (UValue* value);
	/** The float value a level value stands for: itself, or the float
	 * source of a proxy; null else. */
	static class UFloatValue* levelValueOf (UValue* value);

	float getLevel () const override { return displayPosition (value); }
	float getSecondLevel () const override { return displayPosition (secondValue); }
	UValue* getPeakValue () const { return secondValue; }

private:
	UValue* heldPeak = nullptr; ///< a reference, so the watched peak outlives the scale
};

//------------------------------------------------------------------------
/** The meter drawn from the meter bitmap provider's bitmaps (lit, unlit
 * and the labels over the lit part, shared by size); without them it draws
 * as a drawn scale. */
class KpxChannelMeterBitmapScale : public KpxMeterBitmapScale
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxChannelMeterBitmapScale, KpxMeterBitmapScale)

	enum Styles : uint32
	{
		kVertical = UDrawnScale::kVertical,
	};

	/** The scale hears the shared meter bitmap provider. */
	KpxChannelMeterBitmapScale (const URect& frame, UValue* level, UValue* peak, uint32 style);
	~KpxChannelMeterBitmapScale () override;

	void draw (const URect& area) override;
	/** The provider's change (1): both bitmaps go and the scale redraws;
	 * a meter with nothing on screen since its last draw hears the level's
	 * and peak's changes without walking the tree or marking anything;
	 * otherwise they redraw what they change once the bar
	 * was drawn from the bitmaps: the rows between the bar's edge drawn and
	 * its edge now, the held peak's segment drawn and its segment now (a
	 * meter repainted whole for one segment painted, with 64 inputs on the
	 * meter bridge and the mixer, most of the main thread's drawing). */
	void updateFrom (CmObject* sender, int32 message) override;
	void clientSizeChanged (const URect& oldClient) override;
	/** Another level value: the values it hid from count it no more. */
	void setValue (UValue* newValue) override;

	float getLastPeak () const { return lastSecondLevel; }
	int32 getSegmentStep () const { return getStep (); }
	void setSegmentStep (int32 pixels) { setStep (pixels); }
	/** The bitmaps drawn from (null until drawn). */
	UBitmap* getLitBitmap () const { return litHeld; }

private:
	CachedMeterBitmapPtr lit {MeterBitmapProvider::kMeterKind};
	CachedMeterBitmapPtr unlit {MeterBitmapProvider::kScaleKind};
	CachedMeterBitmapPtr labels {MeterBitmapProvider::kLabelsKind};
	UBitmap* litHeld = nullptr; ///< borrowed from lit
	bool listening = false;
	/** What the last draw from the bitmaps showed (client pixels): the
	 * bar's edge (its top, or its right end) and the peak's segment. */
	bool drawnKnown = false;
	int32 drawnEdge = 0;
	URect drawnPeak;
	/** Nothing of the meter on screen since its last draw (or it was never
	 * drawn): level changes mark nothing until it is drawn. */
	bool outOfSight = true;
	/** What the level and peak values were told of the meter's sight:
	 * nothing of it shows (until it is drawn again). */
	ValueSight sight;

	void dropBitmaps ();
	/** The bar's edge and the peak's segment of the levels now, on a
	 * bitmap of w x h. */
	int32 edgeNow (int32 w, int32 h) const;
	URect peakNow (int32 w, int32 h) const;
	/** The rows (or columns) between the edge drawn and this one. */
	URect changedBand (int32 edge, int32 w, int32 h) const;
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
	/** The pixels of one segment of every meter's bar and of its held-peak
	 * mark (the skin's "segmentsize"; 1 by default, at least 1). */
	void setSegmentStep (int32 pixels);
	int32 getSegmentStep () const { return segmentStep; }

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
	int32 segmentStep = 1;
	std::vector<UPoint> meterOffsets;

	PMixerChannel* owner () const;
};
