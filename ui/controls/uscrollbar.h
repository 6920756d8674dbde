// UScrollBar: the native scroll bar bound to a scroll position. The platform
// control draws the scroller and reports the part the user hit; the bar sizes
// itself to the scheme's bar width, turns wheel messages into steps and keeps
// the scroller in step with its value. Its style word is the orientation
// (kHorizontal or kVertical), not the slider bits. The scheme makes one for
// control kind 4, which is how scroll views get their bars.
//
// The scroller's arithmetic (getScrollerState, hitScroller) lives here so
// that every platform shows and acts alike: a platform widget reads the state
// when the value changes and reports hits through hitScroller.
//
// Main thread only.
#pragma once

#include "ui/controls/uplatformcontrol.h"

class UScrollBar : public UPlatformControl
{
public:
	DECLARE_CMCLASS (UScrollBar, UPlatformControl)

	static constexpr uint32 kHorizontal = 0;
	static constexpr uint32 kVertical = 1;
	/** Scheme size "scrollbarwidth": the bar's thickness. */
	static constexpr int32 kBarWidthSize = 6;
	/** Ranges this wide or wider move a share of the range per wheel unit. */
	static constexpr int32 kProportionalWheelRange = 150;

	/** Parts of the native scroller a click can hit. */
	enum ScrollerPart : int32
	{
		kNoPart = 0,
		kDecrementPage,
		kKnob,
		kIncrementPage,
		kDecrementLine,
		kIncrementLine,
	};

	/** What the native scroller shows. */
	struct ScrollerState
	{
		bool enabled = false;
		double position = 0;   ///< 0..1 along the range
		double proportion = 0; ///< the knob's share of the track
	};

	/** Orientation 0, no value of its own beyond the control's default. */
	UScrollBar ();
	/** A null value makes the bar its own UScrollValue. The frame's
	 * thickness becomes the scheme's bar width. */
	UScrollBar (const URect& size, uint32 orientation, UValue* value);
	/** Same value (own reference) and orientation; no widget until
	 * attached. */
	UScrollBar (const UScrollBar& other) = default;

	bool isVertical () const { return (style & kVertical) != 0; }

	/** A wheel turn of distance units on a bar's scroll position, for every
	 * scroll bar: nothing for a missing, disabled or switch value; turned for
	 * reverse-kind values and vertical bars; ranges of
	 * kProportionalWheelRange or more move sharePerUnit of the range per
	 * unit (through the notifying setter), narrower ones one step. */
	static void wheelScroll (UValue* value, double distance, bool vertical, double sharePerUnit);

	/** For the platform: the value's page size (1 without a scroll value),
	 * line step (1) and page step (5). */
	int32 getScrollPageSize () const;
	int32 getScrollLineStep () const;
	int32 getScrollPageStep () const;

	/** Disabled for an empty range; else the value's place and the knob's
	 * share of page size / (range + page size). */
	ScrollerState getScrollerState () const;
	/** A click on a part of the scroller; knobPosition (0..1) is where the
	 * knob was dragged to. The new position, kept in the range, is set through
	 * the notifying setter when it differs. True when the value changed. */
	bool hitScroller (ScrollerPart part, double knobPosition = 0);

	/** A going value is replaced by a fresh one; other changes reach the
	 * widget and redraw the bar, only while it has one. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Wheel": steps along the bar's own axis; always handled. */
	int32 handleMessage (FMessage* message) override;
	bool drawFrame (URect& area) override { return true; }
	bool activate (bool state) override { return true; }
	/** The widget takes the mouse and the keys. */
	bool onMouseDown (const UPoint& where) override { return true; }
	bool onKeyDown (const UKeyCode& key) override { return true; }
	bool onKeyUp (const UKeyCode& key) override { return true; }
	/** The widget shows the current state at once. */
	bool attached (UView* newParent) override;

private:
	class UScrollValue* scrollValue () const;
};
