// UViewLayouter: the arranging part of views that lay out their subviews in
// a row or a column, wrapped into several lines, as a table, distributed
// evenly or stretched in proportion, optionally spreading free space over
// margins, spacings and subviews, hiding what does not fit, and resizing
// the laid-out view and its ancestors to the result.
//
// It is a plain base without virtual operations: a view class that arranges
// its subviews derives from UView and UViewLayouter and calls layoutView
// with itself whenever its subviews or its size change. Every operation
// takes the laid-out view; the layouter keeps no reference to it.
//
// Main thread only, like the views.
#pragma once

#include "core/rect.h"

class URect;
class UView;

class UViewLayouter
{
public:
	/** Arrangement bits (the skin's style words of "rowcol" and "rack"). */
	enum Style : int32
	{
		kHorizontal = 0x1,          ///< "horizontal": a row (without it a column)
		kVertical = 0x2,            ///< "vertical" (not tested by the layouter)
		kSizeWindow = 0x4,          ///< "sizewindow": ancestors fit themselves after a plain layout
		kWordWrap = 0x10,           ///< "wordwrap": wrapped flow into several lines
		kClip = 0x20,               ///< "clip": subviews that do not fit are hidden
		kClipFirst = 0x40,          ///< "clipfirst": the first subview of a line may be hidden too
		kEqualSize = 0x100,         ///< "equalsize": one common height (row) or width (column)
		kEqualSizeAttached = 0x200, ///< "equalsizeattached": the client extent shared equally
		kTable = 0x400,             ///< "table": rows or columns whose cells are aligned
		kWrapKeepsAspect = 0x800,   ///< "wrapkeepsaspect": subviews per line match the area's shape
		kStretchMargin = 0x1000,    ///< "stretchmargin": free space goes to the margins
		kStretchSpacing = 0x2000,   ///< "stretchspacing": free space goes to the spacings
		kStretchViews = 0x4000,     ///< "stretchviews": free space goes to the subviews
		kFitInParent = 0x8000,      ///< "fitinparent": far-edge subviews scaled to fill the view
		kFitInParentAttached = 0x10000, ///< "fitinparentattached": stretching subviews share the rest
		kResizeParents = 0x20000,   ///< "resizeParents": the parent fits itself after a plain layout

		kStretchMask = kStretchMargin | kStretchSpacing | kStretchViews,
	};

	explicit UViewLayouter (int32 style = 0) : style (style) {}

	void setStyle (int32 newStyle) { style = newStyle; }
	int32 getStyle () const { return style; }
	bool hasStyle (int32 bits) const { return (style & bits) != 0; }

	/** margin x = spacing x = x; margin y = spacing y = y. */
	void setMarginAndSpacing (int32 x, int32 y);
	void setMargins (int32 newMarginX, int32 newMarginY, int32 newSpacingX, int32 newSpacingY);
	int32 getMarginX () const { return marginX; }
	int32 getMarginY () const { return marginY; }
	int32 getSpacingX () const { return spacingX; }
	int32 getSpacingY () const { return spacingY; }
	/** Fixed column width (rows) or row height (columns); -1: none. */
	void setCellSize (int32 size) { cellSize = size; }
	int32 getCellSize () const { return cellSize; }
	/** Added to the positions of the plain layout, the word wrap, the equal
	 * distribution and the proportional fit. */
	void setOffset (const Point& p) { offset = p; }
	const Point& getOffset () const { return offset; }
	bool isBusy () const { return busy; }

	/** Arranges the view's subviews by the style. Nothing while busy, or
	 * when the view has neither subviews nor a platform window. */
	void layoutView (UView* view);
	/** The reaction to a change of the view's client size. */
	void sizeChanged (UView* view, const URect& oldClient);
	/** The view's sizeToFit: word wrap fits the extent across the lines,
	 * anything else the base fit with the layouter's margins added (a
	 * negative margin still leaves that dimension alone). */
	void sizeToFit (UView* view, int32 addMarginX, int32 addMarginY);
	/** Hides the subviews that do not fit (with "clip"), shows the others. */
	void clipViews (UView* view);

protected:
	int32 marginX = 0;
	int32 marginY = 0;
	int32 spacingX = 0;
	int32 spacingY = 0;
	int32 cellSize = -1;
	Point offset;
	int32 style;
	bool busy = false;

private:
	struct Flow;

	void plainLayout (UView* view);
	void stretchPass (UView* view);
	void wordWrap (UView* view);
	void equalDistribution (UView* view);
	void proportionalFit (UView* view);
	void attachedFit (UView* view);
	void alignTable (UView* view);
	void fitView (UView* view, int32 clientWidth, int32 clientHeight);
	void fitAncestors (UView* view);
};
