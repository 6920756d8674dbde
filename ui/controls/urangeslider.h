// URangeSliderView: a range of two values (lower and upper) on one track.
// Two bitmap sliders move the ends (a click on a handle drags that end in
// the slider's local loop); a range bitmap of five bands shows the
// background, the part before the lower end, the range (another band when
// the ends are crossed) and the part after the upper end. A click between
// the ends drags the whole range, and a drag across the track widens or
// narrows it; a click outside the range jumps the nearer end there ("jump",
// or the jump slider mode without "relative") or drags the range.
// "no-reverse" keeps the ends from crossing. A transparent overlay on top
// (RangeSliderMouseWheelOverlay) moves the nearer end by the wheel.
//
// Main thread only.
#pragma once

#include "ui/views/uview.h"

class UBitmap;
class UBitmapSlider;
class UDrawPort;
class URangeSliderView;
class UValue;

class RangeSliderMouseWheelOverlay : public UView
{
public:
	DECLARE_CMCLASS (RangeSliderMouseWheelOverlay, UView)

	RangeSliderMouseWheelOverlay () = default;
	RangeSliderMouseWheelOverlay (const URect& frame, URangeSliderView* rangeView);
	RangeSliderMouseWheelOverlay (const RangeSliderMouseWheelOverlay& other) = default;

	/** "Wheel" moves the range view's nearer end; others go to the base. */
	int32 handleMessage (FMessage* message) override;
	void setRangeView (URangeSliderView* view) { rangeView = view; }

private:
	URangeSliderView* rangeView = nullptr; ///< the parent, not counted
};

class URangeSliderView : public UView
{
public:
	DECLARE_CMCLASS (URangeSliderView, UView)

	/** The range slider's own style words. */
	enum Style : int32
	{
		kVertical = 0x1,
		kHorizontal = 0x2,
		kNoReverse = 0x4,
		kJump = 0x8,
		kRelative = 0x10,
		kRespectHeight = 0x20,
		kRespectWidth = 0x40,
	};
	/** Bands of the range bitmap. */
	enum Band : int32
	{
		kBandBackground = 0,
		kBandBefore = 1,
		kBandRange = 2,
		kBandCrossed = 3,
		kBandAfter = 4,
	};

	URangeSliderView ();
	/** Null bitmaps get defaults (bands of standard colours 0, 0, 19, 13, 0;
	 * a square handle of colour 18). */
	URangeSliderView (const URect& rect, int32 style, UValue* lower, UBitmap* handle, UBitmap* rangeBitmap,
	                  UValue* upper, const UPoint& offset);
	/** The settings with references of its own, and sliders of its own. */
	URangeSliderView (const URangeSliderView& other);
	~URangeSliderView () override;

	/** Both present and both given: the sliders and the view take them. */
	bool setValues (UValue* lower, UValue* upper);
	/** No crossing while a click is handled. */
	void updateFrom (CmObject* sender, int32 message) override;
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	/** One wheel step of the nearer end of the local point. */
	void wheel (double distance, bool inverted, const UPoint& where);

	bool isVertical () const { return (style & kVertical) != 0; }
	/** Whether the upper end is nearer the local point. */
	bool isUpperNearer (const UPoint& where) const;
	UValue* getLower () const { return lower; }
	UValue* getUpper () const { return upper; }
	UBitmapSlider* getLowerSlider () const { return lowerSlider; }
	UBitmapSlider* getUpperSlider () const { return upperSlider; }
	UBitmap* getRangeBitmap () const { return rangeBitmap; }
	UBitmap* getHandleBitmap () const { return handleBitmap; }

private:
	int32 style = 0;
	UValue* lower = nullptr;  ///< counted, observed
	UValue* upper = nullptr;  ///< counted, observed
	UBitmap* handleBitmap = nullptr; ///< counted
	UBitmap* rangeBitmap = nullptr;  ///< counted
	UPoint offset;
	UBitmapSlider* lowerSlider = nullptr; ///< a subview
	UBitmapSlider* upperSlider = nullptr; ///< a subview
	int32 rangeFlags = 0;

	static constexpr int32 kHandlingClick = 0x1;
	static constexpr int32 kNoCrossing = 0x2;

	void build ();
	void fitRangeBitmap ();
	/** Position along (a) or across (c) the track of a local point. */
	float along (const UPoint& p) const;
	float across (const UPoint& p) const;
	void dragRange (const UPoint& where);
	void drawBand (UDrawPort& port, int32 band, int32 from, int32 to);
};
