// USeparatorView: a draggable splitter in the gap between neighbouring
// views of one parent. Dragging it moves the edge the neighbours share:
// the views above (or left of) it grow as the views below (or right of) it
// shrink, or the other way, within the minimum sizes. Style bit 0x1
// ("vertical") puts it between views one above the other, so it moves up
// and down; without it (the default, "horizontal") it stands between views
// side by side and moves left and right. Further views can be added on
// either side, and attached views move with it without changing size.
// Neighbours are watched, not kept: a view that goes drops out of its list,
// and a splitter left without a neighbour on either side is inert.
//
// Its position (the leading edge of its frame along its axis: the top of a
// vertical splitter, the left of a horizontal one) is part of the window's
// remembered view state ("Position") unless 0x1000; reset moves it back to
// where it was when first attached. When its parent is resized it gives a
// neighbour that fell below its minimum size room again where the other
// side can spare it. Vertical splitters with "multiple" of one parent move
// together: the views between them move as a whole, and only the top
// neighbour of the first of them changes size.
//
// USeparator: a passive line between groups of controls, drawn by the
// scheme.
//
// Main thread only.
#pragma once

#include "ui/base/guardptr.h"
#include "ui/views/uview.h"

#include <vector>

class UBitmap;

class USeparatorView : public UView
{
public:
	DECLARE_CMCLASS (USeparatorView, UView)

	enum Style : uint32
	{
		kVertical = 0x1,          ///< "vertical": top and bottom neighbours; else left and right
		kTopLeftMax = 0x2,        ///< "tl-max": the range is the top/left neighbour's extent past its minimum
		kBottomRightMax = 0x4,    ///< "br-max": the range is measured back from the bottom/right end
		kKeepTopLeft = 0x8,       ///< "keep-tl": fitting the gap leaves the top/left neighbour alone
		kKeepBottomRight = 0x10,  ///< "keep-br": fitting the gap leaves the bottom/right neighbour alone
		kAttachTopLeft = 0x20,    ///< "attach-tl": keeps to the parent's bottom (right) edge on resizes
		kUpdate = 0x40,           ///< "update": neighbours resized live while dragging
		kMultiple = 0x80,         ///< "multiple": vertical splitters of one parent move together
		kSimple = 0x100,          ///< "simple": 3 pixels thick, draws nothing
		kTiled = 0x200,           ///< the bitmap is tiled along the splitter, else stretched
		kNoTouch = 0x400,         ///< "no-touch": ignores the mouse
		kResetDoubleClick = 0x800, ///< "reset-dclick": a double click resets the position
		kNotRemembered = 0x1000,  ///< left out of the window's view state
		kBeneath = 0x2000,        ///< "sep-beneath": no gap, lies over the neighbours, not drawn
		kBusy = 0x4000,           ///< set while dragging or correcting a size
	};
	static constexpr int32 kDefaultThickness = 5;
	static constexpr int32 kSimpleThickness = 3;
	/** The minimum size of each neighbour by default. */
	static constexpr int32 kDefaultMinSize = 35;
	static int32 defaultThickness () { return kDefaultThickness; }
	static int32 defaultMinSize () { return kDefaultMinSize; }

	/** No neighbours; remembered in the window state. */
	USeparatorView ();
	/** Placed between the two views, which must have their frames: a gap
	 * narrower than the thickness (5 when 0 or less, 3 with "simple"), or
	 * than the bitmap's extent, is opened by moving the neighbours' facing
	 * edges (a keep flag leaves that side alone), and the splitter covers
	 * it. The bitmap gets a reference. */
	USeparatorView (UView* topLeft, UView* bottomRight, uint32 style, UBitmap* bitmap, int32 thickness);
	/** The lists, style, sizes, reset position and bitmap. */
	USeparatorView (const USeparatorView& other);
	~USeparatorView () override;

	uint32 getStyle () const { return style; }
	bool isVertical () const { return (style & kVertical) != 0; }
	UBitmap* getBitmap () const { return bitmap; }
	int32 getThickness () const { return thickness; }

	/** The smallest extent of the first top/left neighbour; ignored with
	 * "br-max" (negative counts as 0). */
	void setMinTopLeft (int32 size);
	/** The same for the first bottom/right neighbour; ignored with "tl-max". */
	void setMinBottomRight (int32 size);
	int32 getMinTopLeft () const { return minTopLeft; }
	int32 getMinBottomRight () const { return minBottomRight; }

	/** A further neighbour; with align it first gets the bottom (right)
	 * edge of the first top/left neighbour, or the top (left) edge of the
	 * first bottom/right one. */
	void addTopLeft (UView* view, bool align);
	void addBottomRight (UView* view, bool align);
	/** A view that moves with the splitter without changing size. */
	void addAttached (UView* view);
	/** List access (null past the end or for a view that went). */
	UView* getTopLeft (int32 index) const;
	UView* getBottomRight (int32 index) const;
	UView* getAttached (int32 index) const;
	/** The view is in one of the three lists. */
	bool contains (UView* view) const;

	/** Moves the splitter by delta (positive: down or right): the top/left
	 * neighbours' trailing edges and the bottom/right neighbours' leading
	 * edges follow, attached views move along; with "multiple" the earlier
	 * vertical splitters of the parent move by the same delta. The window
	 * collects the updates and redraws once. No limits apply: callers keep
	 * within them (the drag does; moveWithinLimits for numbers from
	 * outside). */
	void moveBy (int32 delta, bool redraw = true);
	/** moveBy limited so that neither first neighbour goes below its
	 * minimum size (a delta from outside: a stored split, a value); answers
	 * the distance moved. */
	int32 moveWithinLimits (int64 delta);
	/** The range a drag keeps the position in (parent coordinates); false
	 * without both neighbours. */
	bool getLimits (int32& low, int32& high) const;

	/** The leading edge of the frame along the axis (top, or left). */
	int32 getPosition () const;
	/** Where reset goes: the position at the first attach; -1 before. */
	int32 getResetPosition () const { return resetPosition; }
	/** Back to the reset position. */
	void reset ();

	/** "Position". */
	bool storeAttributes (FAttributes& attributes) override;
	/** A stored "Position" that differs moves the splitter there, within
	 * the limits (the number comes from outside). */
	bool loadAttributes (FAttributes& attributes) override;
	/** The first attach fixes the reset position. */
	bool attached (UView* newParent) override;
	/** After the base: a neighbour below its minimum gets room from the
	 * other side when that side can spare it (not while dragging). */
	void clientSizeChanged (const URect& oldClient) override;

	/** The drag (a tracking loop until the button is released): live with
	 * "update", else a feedback rectangle follows the mouse and the
	 * neighbours change on release; a double click resets with
	 * "reset-dclick". */
	bool onMouseDown (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	void draw (const URect& area) override;

private:
	std::vector<GuardPtr<UView>> topLeft;
	std::vector<GuardPtr<UView>> bottomRight;
	std::vector<GuardPtr<UView>> attachedViews;
	uint32 style = 0;
	int32 minTopLeft = kDefaultMinSize;
	int32 minBottomRight = kDefaultMinSize;
	int32 resetPosition = -1;
	UBitmap* bitmap = nullptr;
	int32 thickness = kDefaultThickness;

	bool isDrawn () const { return !(style & (kSimple | kBeneath)); }
	/** The parent's earlier vertical splitters, by their top edges. */
	std::vector<USeparatorView*> earlierSplitters () const;
	void setNeighbourFrame (UView* view, const URect& frame, bool redraw);
	void addNeighbour (std::vector<GuardPtr<UView>>& list, UView* view, bool align, bool trailingEdge);
	void dragTo (const UPoint& where);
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
