// USlider: the linear slider. A handle travels along a horizontal or
// vertical track and sets the control's value in proportion to its
// position. Tracking is chosen by the style word (jump, touch, ramp,
// relative), else by the process-wide slider mode (sliderMode, ui/app/
// uknobmode.h); Shift drags ten times finer, a drag snaps to the value's
// default for one pixel, and the "Controls" reset click puts the value back
// to its default. Light-strip and popup styles draw a bar in the bar colour
// (or a colour value's colour) with a square handle; the volume style draws
// a wedge. Derived sliders (popup, ribbon, volume, bitmap, multi-handle,
// range) reuse the tracking, mapping and keys and replace the drawing.
//
// A drag runs either through mouse moves and the desktop's idle broadcast
// (the default) or in a local loop inside the mouse-down call ("message-
// loop"); each drag is bracketed by one beginEdit and one endEdit (true).
//
// Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/graphics/ucolor.h"

#include <memory>

class UColorValue;
class UDrawPort;
class UIntValue;

class USlider : public UControl
{
public:
	DECLARE_CMCLASS (USlider, UControl)

	/** Style bits: orientation words, then slider words. */
	enum Style : uint32
	{
		kVertical = 0x1,
		kVerticalSmall = 0x2,
		kVerticalSmallReversed = 0x4,
		kHorizontal = 0x8,
		kHorizontalSmall = 0x10,
		kHorizontalSmallReversed = 0x20,
		kNoReverse = 0x40,
		kJump = 0x80,
		kTouch = 0x100,
		kRamp = 0x200,
		kBorder = 0x400,
		kPopup = 0x800,
		kVolume = 0x1000,
		kMouseTransparent = 0x2000,
		kRelative = 0x4000,
		kMessageLoop = 0x8000,
		kStretchSplitTop = 0x10000,
		kLightStripLinear = 0x20000,
		kLightStripLinearMax = 0x40000,
		kLightStripBilinear = 0x80000,
		kLightStripAuto = 0x100000,
		kShowAutomatedState = 0x200000,
		kInvert = 0x400000,
		kNoBackground = 0x800000,
		kScale = 0x800000,
		kTiled = 0x1000000,
		kSegments = 0x2000000,
		kShowValue = 0x4000000,
		kSplit = 0x8000000,
		kSplitCentered = 0x10000000,
		kSplitReversed = 0x20000000,
		kLightStripHandle = 0x40000000,
		kMultiHandle = 0x80000000,

		kVerticalMask = kVertical | kVerticalSmall | kVerticalSmallReversed,
		kSmallMask = kVerticalSmall | kVerticalSmallReversed | kHorizontalSmall | kHorizontalSmallReversed,
		kLightStripMask = kLightStripLinear | kLightStripLinearMax | kLightStripBilinear | kLightStripAuto,
	};

	/** Tracking modes (the slider mode setting uses the same numbers). */
	enum Mode : int32
	{
		kModeJump = 0,
		kModeTouch = 1,
		kModeRamp = 2,
		kModeRelative = 3,
	};

	/** Width of a ramp button zone at each end of a small ramp slider. */
	static constexpr int32 kRampButtonSize = 12;

	/** No rectangle; the look is not initialised. */
	USlider ();
	USlider (const URect& rect, uint32 style, UValue* value);
	/** Makes its own UIntValue (min, max) set to initial (never reported). */
	USlider (const URect& rect, uint32 style, int32 initial, int32 min, int32 max);
	/** Makes its own UIntDefValue with the default (never reported). */
	USlider (const URect& rect, uint32 style, int32 initial, int32 min, int32 max, int32 defaultValue);
	/** Same value, style, colours, colour value, handle size and position;
	 * not tracking. */
	USlider (const USlider& other);
	~USlider () override;

	void updateFrom (CmObject* sender, int32 message) override;
	/** "Wheel": a horizontal slider takes the horizontal axis, reversed
	 * small sliders turn the other way; the control steps the value. */
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool drawFrame (URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseUp (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override { return true; }
	/** Keeps the mouse while tracking. */
	bool onMouseLeave (const UPoint& where) override { return !tracking; }
	bool onKeyDown (const UKeyCode& key) override;
	void drawFocus (bool focused) override {}
	void desktopNotify (const int32& nowMs) override;
	/** Inset by 2 with "border". */
	void updateClientRect () override;
	bool attached (UView* newParent) override;
	/** Ends a running drag first. */
	bool detached (UView* oldParent) override;

	//--- Operations derived sliders replace or use
	int32 getHandleSize () const { return handleSize; }
	/** Ignored when negative. */
	virtual void setHandleSize (int32 size);
	virtual void setBarBackColor (const UColor& color) { barBackColor = color; }
	virtual void setBarColor (const UColor& color) { barColor = color; }
	virtual void setHandleColor (const UColor& color) { handleColor = color; }
	const UColor& getBarColor () const { return barColor; }
	const UColor& getHandleColor () const { return handleColor; }
	const UColor& getBarBackColor () const { return barBackColor; }
	virtual void drawBackground (UDrawPort& port, const URect& area);
	virtual void drawHandle (UDrawPort& port, const URect& handle);
	/** Handle rectangle (client coordinates) and travel for a display
	 * position 0..1; travel may be null. */
	virtual void getHandleRect (float position, URect& handle, int32* travel) const;
	/** The light strip's bar for the handle rectangle. */
	virtual void getBarRect (const URect& handle, URect& bar) const;

	/** Keeps and observes the colour value (counted); null clears. Its colour
	 * overrides the bar and handle colours. */
	void setColorValue (UColorValue* colorValue);
	UColorValue* getColorValue () const { return colorValue; }

	bool isVertical () const { return (style & kVerticalMask) != 0; }
	bool isSmall () const { return (style & kSmallMask) != 0; }
	/** Reversed small sliders wheel the other way (unless "no-reverse"). */
	bool isWheelReversed () const;
	bool hasRampButtons () const;
	/** The value's kind asks for reversal or the orientation is reversed. */
	bool isReversed () const;
	/** The value's normalised position, 1 - it with "invert". */
	float getDisplayPosition (UValue* v) const;
	/** The reverse of getDisplayPosition, set through the value. */
	void setDisplayPosition (UValue* v, bool notify, float position) const;
	/** Position 0..1 for a point along the track: offset is the grab offset
	 * from the handle's leading edge, anchor the fine-mode reference. A
	 * track without travel gives a limit. */
	float positionToValue (const UPoint& point, int32 travel, bool fine, int32 offset, float anchor) const;
	/** The cached display position (-1 while disabled at attach time). */
	float getPosition () const { return position; }
	bool isTracking () const { return tracking; }
	/** A drag runs inside the mouse-down call (the popup slider sets it). */
	void setRunsLocalLoop (bool on) { runsLocalLoop = on; }
	/** The tracking mode the style picks; -1 when the setting decides. */
	int32 getStyleMode () const;

protected:
	struct TrackingState;

	UColor barColor;
	UColor handleColor;
	UColor barBackColor;
	UColorValue* colorValue = nullptr;
	int32 handleSize = 0;
	float position = 0.f;
	bool runsLocalLoop = false;
	bool tracking = false;
	std::unique_ptr<TrackingState> state;

	void initLook ();
	/** "popup": a popup slider on the value at the screen point. */
	void openPopupSlider (const UPoint& screen);
	/** The modifiers the controller reports. */
	static int32 sliderModifiers ();
	/** One step of a drag (not ramping) to the point, else to where the
	 * mouse is. */
	void trackMouse (const UPoint* at = nullptr);
	/** One ramp step; false when the handle reached the mouse. */
	bool rampStep ();
	/** Ends a drag that runs without a local loop. */
	void endTracking ();
	/** Sends a display position to the value (notifying) unless it was the
	 * last one sent. */
	void sendPosition (float v);
	int32 travelLength () const;
	void restoreActiveWindow ();
	/** The colour value's colour, when there is one. */
	bool colorFromValue (UColor& color) const;
};
