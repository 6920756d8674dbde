// The headless platform's windows: the platform-independent window with its
// backing surface and nothing on a screen; tests read the surface's pixels.
// A blocking modal loop runs on the headless main loop, under its watchdog.
#include "core/fstring.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/desktop/uwindow.h"
#include "ui/platform/cocoawindow.h"

namespace {

class HeadlessWindow : public CocoaWindow
{
public:
	using CocoaWindow::CocoaWindow;

protected:
	void runModalLoop () override
	{
		String title;
		if (window)
			title = window->getName ();
		HeadlessEventHandler::instance ().runModalLoop ([this] { return modalState == 0; }, title.text8 ());
	}
};

} // namespace

IPlatformWindow* createPlatformWindow (UWindow* window, void* parent)
{
	return static_cast<IPlatformWindow*> (new HeadlessWindow (window));
}
