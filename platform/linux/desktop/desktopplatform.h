// The desktop platform: GTK 3 on X11 behind the seams of the user interface
// (ui/platform/iplatformeventhandler.h, iplatformwindow.h,
// iplatformservices.h). The program links it; at the first use of a seam
// (or the first main-thread timer) it opens the display once: GTK when that
// succeeds, the headless platform otherwise. Nothing of ours is read from
// the environment; GTK finds its display as it always does.
//
// Screen coordinates of the framework are those of the X root window less
// the primary monitor's origin: (0, 0) is the top-left corner of the
// primary monitor, y grows downwards.
//
// Main thread only.
#pragma once

#include "core/rect.h"

typedef struct _GdkDisplay GdkDisplay;

namespace DesktopPlatform {

/** Chooses the platform once: true when the display opened (GTK runs). The
 * locale of the process is left alone. */
bool isDesktop ();
/** The display, or null on the headless platform. */
GdkDisplay* getDisplay ();

/** The primary monitor's origin in root coordinates. */
Point getScreenOrigin ();
/** Root coordinates to framework screen coordinates and back. */
Point rootToScreen (const Point& root);
Point screenToRoot (const Point& screen);

} // namespace DesktopPlatform
