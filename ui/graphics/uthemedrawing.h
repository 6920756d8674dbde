// Drawing controls in the desktop's own look (the "system" colour scheme,
// pane tabs, the focus ring of an option menu): the elements are handed to
// the drawing back end of the port's device (Graphics::IThemeDrawDevice).
// Only a physical device whose back end answers that interface and has a
// context to draw on draws anything.
//
// Rectangles are port coordinates, converted with the port's transform
// (x = left * scale x + offset x, width = (right - left) * scale x).
// Main thread.
#pragma once

#include "core/ftypes.h"
#include "platform/graphics/graphicstypes.h"

class UDrawPort;
struct URect;

/** Frame types: 0 list box, 7 text field, 8 inactive list box; 2 and 3
 * group boxes; 4 bevel button, 5 the same pressed in; 11 tab pane with tabs
 * on top, 12 with tabs below; 13 to 16 front tabs (13 on top, 15 below) and
 * tabs behind (14 on top, 16 below); 17 separator. Any other: nothing. */
void drawThemeFrame (UDrawPort* port, const URect& rect, int32 frameType);
/** A tab pane, active or inactive. */
void drawThemeTabPane (UDrawPort* port, const URect& rect, bool tabsOnTop, bool active);
/** One tab of a row of count tabs (the selected one in front), drawn with
 * the clip set to the tab widened one unit to the left, then restored. */
void drawThemeTab (UDrawPort* port, const URect& rect, bool tabsOnTop, int32 index, int32 selected, int32 count,
                   bool enabled);
/** The focus ring around the rectangle (the port is activated first). */
void drawThemeFocusRect (UDrawPort* port, const URect& rect);
/** Whether the port's device paints through a drawing back end (paths,
 * saved states, smoothing): the native context of a device. Theme elements
 * and native paths draw only with it. */
bool hasNativeContext (UDrawPort* port);
/** A closed triangle (device coordinates) filled and stroked with width 1,
 * solid and smoothed, inside a save and restore of the device state;
 * nothing without a native context. */
void drawNativeTriangle (UDrawPort* port, const Graphics::PointD points[3], uint32 fillARGB, uint32 strokeARGB);
/** Kind 1: the theme's metric 10 (tab height), otherwise metric 0 (scroll
 * bar width). */
int32 getThemeMetric (int32 kind);
