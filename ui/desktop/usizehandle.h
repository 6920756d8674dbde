// USizeHandle: a grip that resizes its window (window mode) or its parent
// view (view mode) while the mouse is dragged, by the edges it names. And
// UWantRightMouseFilter, which accepts the views that take right-button and
// control clicks themselves. Main thread only.
#pragma once

#include "ui/views/uview.h"

class USizeHandle : public UView
{
public:
	/** horizontal: -1 moves the left edge, 1 the right edge, 0 none;
	 * vertical: -1 the top edge, 1 the bottom edge, 0 none. */
	USizeHandle (const URect& size, int32 horizontal, int32 vertical, bool viewMode);
	~USizeHandle () override;

	/** Sets the cursor of the edges; false without an edge, or in window
	 * mode while the window is maximized. */
	bool onMouseEnter (const UPoint& where) override;
	/** Tracks the mouse until the buttons are released (or the user
	 * cancels, which restores the start frame). */
	bool onMouseDown (const UPoint& where) override;

	/** The cursor name for the edges, or null without an edge. */
	const char* getCursorName () const;

private:
	bool viewMode;
	int32 horizontal;
	int32 vertical;

	bool trackWindow ();
	bool trackParent ();
	void showCursor ();
};

class UWantRightMouseFilter : public UViewFilter
{
public:
	using UViewFilter::matches;
	bool matches (UView* view) const override { return view->hasFlag (UView::kOwnContextClicks); }
};
