// The headless platform's windows: the platform-independent window with its
// backing surface and nothing on a screen; tests read the surface's pixels.
// A blocking modal loop runs on the headless main loop, under its watchdog.
#include "core/fstring.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessplatform.h"
#include "ui/desktop/udesktop.h"
#include "ui/platform/cocoawindow.h"

namespace {

class HeadlessWindow : public CocoaWindow
{
public:
	using CocoaWindow::CocoaWindow;

	/** The platform reports the activation back at once: the window that
	 * was active is deactivated first. */
	void activate () override
	{
		CocoaWindow::activate ();
		if (!window || window->getWindowType () == UWindow::kRenderWindow)
			return;
		UDesktop* desktop = UDesktop::instance ();
		UWindow* previous = desktop ? desktop->getActiveWindow () : nullptr;
		if (previous == window)
			return;
		if (previous)
			previous->activate (false);
		window->activate (true);
	}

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

IPlatformWindow* HeadlessPlatform::createPlatformWindow (UWindow* window, void* parent)
{
	return static_cast<IPlatformWindow*> (new HeadlessWindow (window));
}
