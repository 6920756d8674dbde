// USeparatorView: a draggable divider between two neighbour views of one
// parent. Dragging it moves the edge the two views share: the view before
// it (left or above) grows as the view after it shrinks, or the other way,
// each kept at its minimum size. Style bit 0x1 makes the divider run
// vertically between views side by side (the views are left and right of
// it); without it, it lies between views one above the other. The two
// views are watched, not kept: a view that goes leaves the divider inert.
//
// Its position (the leading edge of its frame along its axis) is part of
// the window's remembered view state ("Position") unless kNotRemembered;
// reset moves it back to where it was when first attached.
//
// USeparator: a passive line between groups of controls, drawn by the
// scheme.
//
// Main thread only.
#pragma once

#include "ui/base/guardptr.h"
#include "ui/views/uview.h"

class UBitmap;

class USeparatorView : public UView
{
public:
	DECLARE_CMCLASS (USeparatorView, UView)

	enum Style : uint32
	{
		kVertical = 0x1,        ///< views side by side; else stacked
		kNotRemembered = 0x1000, ///< left out of the window's view state
	};
	/** Thickness without a bitmap. */
	static constexpr int32 kDefaultThickness = 4;
	/** The minimum a neighbour keeps by default elsewhere in the program. */
	static constexpr int32 kDefaultMinSize = 35;
	static int32 defaultThickness () { return kDefaultThickness; }
	static int32 defaultMinSize () { return kDefaultMinSize; }

	USeparatorView ();
	/** Placed on the gap between the two views (a thickness of -1 takes the
	 * bitmap's, else kDefaultThickness); the bitmap gets a reference. */
	USeparatorView (UView* before, UView* after, uint32 style, UBitmap* bitmap, int32 thickness);
	USeparatorView (const USeparatorView& other);
	~USeparatorView () override;

	UView* getViewBefore () const { return before.get (); }
	UView* getViewAfter () const { return after.get (); }
	uint32 getStyle () const { return style; }
	UBitmap* getBitmap () const { return bitmap; }
	/** The smallest extent the view before (after) may be given. */
	void setMinSizes (int32 topLeft, int32 bottomRight);
	int32 getMinTopLeft () const { return minTopLeft; }
	int32 getMinBottomRight () const { return minBottomRight; }

	/** Moves the shared edge by delta (positive: right or down), limited by
	 * both minimum sizes; answers the distance moved. */
	int32 moveBy (int32 delta);

	/** The leading edge of the frame along the axis (left or top). */
	int32 getPosition () const;
	/** Where reset goes: the position at the first attach; -1 before. */
	int32 getResetPosition () const { return resetPosition; }
	/** Back to the reset position. */
	void reset ();

	/** "Position". */
	bool storeAttributes (FAttributes& attributes) override;
	/** A stored "Position" that differs moves the divider there (within the
	 * neighbours' minimum sizes). */
	bool loadAttributes (FAttributes& attributes) override;
	/** The first attach fixes the reset position. */
	bool attached (UView* newParent) override;

	bool onMouseDown (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseUp (const UPoint& where) override;
	void draw (const URect& area) override;

private:
	GuardPtr<UView> before;
	GuardPtr<UView> after;
	uint32 style = 0;
	UBitmap* bitmap = nullptr;
	int32 minTopLeft = 0;
	int32 minBottomRight = 0;
	int32 dragOrigin = 0;
	int32 resetPosition = -1;
	bool dragging = false;
};

class USeparator : public UView
{
public:
	DECLARE_CMCLASS (USeparator, UView)

	explicit USeparator (const URect& size = URect ()) : UView (size) {}

	/** The scheme's separator line over the client area; true. */
	bool drawFrame (URect& area) override;
	/** Invalidates itself when the frame changed and redraw is asked. */
	bool setFrame (const URect& newFrame, bool invalidate) override;
};
