// Where a top-level window goes on the monitors: the one piece every
// placement of the desktop platform passes (DesktopWindow::setWindowRect,
// so opening, moving, sizing, centring and the remembered place alike). A
// window whose frame the monitors' work areas do not show whole is brought
// whole onto one of them: no larger than the area (a sizable window down to
// its minimum content size, never below it), then moved inside; a window
// that stays larger than the area keeps its top-left corner on the area, so
// its title bar can be reached. Pure functions; any thread.
#pragma once

#include "core/rect.h"

#include <vector>

namespace WindowFit
{

/** A placement: the frame's top-left corner and the content's size. */
struct Place
{
	Point corner;
	Point size;
	constexpr bool operator== (const Place& other) const = default;
};

/** What is known of the window besides its place. */
struct Window
{
	/** The decorations' widths around the content (left, top, right,
	 * bottom; the title bar and a menu bar are part of top). */
	Rect borders;
	/** Whether the content's size may be made smaller to fit. */
	bool sizable = false;
	/** The smallest content size a sizable window takes. */
	Point minimum;
};

/** The frame of a placement: the content with the decorations around it. */
Rect frameOf (const Place& place, const Rect& borders);

/** The work area that receives a window which does not lie whole on the
 * areas: the one holding the frame's corner, else the one it covers most,
 * else the one nearest to its corner; empty without areas. */
Rect chooseArea (const Rect& frame, const std::vector<Rect>& areas);

/** The placement with the window whole on the areas (see above); an
 * unchanged placement when the areas show all of the frame already (on one
 * monitor or spread over several) or when there are none. */
Place fit (const Place& asked, const Window& window, const std::vector<Rect>& areas);

/** The frame's top-left corner that centres it in the area. */
Point centre (const Point& size, const Rect& borders, const Rect& area);

} // namespace WindowFit
