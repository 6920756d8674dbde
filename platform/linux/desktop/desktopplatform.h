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

#include <string>
#include <vector>

class FNPath;
typedef struct _GdkDisplay GdkDisplay;

namespace DesktopPlatform {

/** Chooses the platform once: true when the display opened (GTK runs). The
 * locale of the process is left alone. */
bool isDesktop ();
/** The display, or null on the headless platform. */
GdkDisplay* getDisplay ();

/** Files to open once the run starts (the command line's, a relative path
 * made whole against the current folder at once), in order: the
 * main loop's first pass hands each to the application (`openFile`), one
 * after the other. Without a display nothing is opened. */
void addPendingOpenFile (const char8* path);
/** The files still waiting (tests). */
int32 countPendingOpenFiles ();
/** Hands the waiting files over, in order, and forgets them. */
std::vector<std::string> takePendingOpenFiles ();
/** The path a waiting file opens as: its bytes as a native path, UTF-8 or
 * not (a name made in another encoding keeps its bytes and still names its
 * file). */
void pathOfOpenFile (const std::string& file, FNPath& path);

/** GTK's own widgets (menu bars, native controls, choosers) take the dark
 * variant of their theme while the theme's appearance is dark
 * (Graphics::getThemeAppearance), and the desktop's choice again once it is
 * light. Called as each window is made. */
void followThemeAppearance ();

/** Adds a style sheet for every widget of the default screen, above the
 * theme (application priority); nothing without a screen. */
void addScreenStyle (const char* css);

/** The primary monitor's origin in root coordinates. */
Point getScreenOrigin ();
/** Root coordinates to framework screen coordinates and back. */
Point rootToScreen (const Point& root);
Point screenToRoot (const Point& screen);

} // namespace DesktopPlatform
