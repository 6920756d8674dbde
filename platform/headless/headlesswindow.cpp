// The headless platform's windows: the platform-independent window with its
// backing surface and nothing on a screen. Tests read the surface's pixels.
#include "ui/platform/cocoawindow.h"

IPlatformWindow* createPlatformWindow (UWindow* window, void* parent)
{
	return static_cast<IPlatformWindow*> (new CocoaWindow (window));
}
