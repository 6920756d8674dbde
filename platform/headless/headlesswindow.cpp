// The headless platform's windows: the platform-independent window with its
// backing surface and nothing on a screen; tests read the surface's pixels.
// A blocking modal loop runs on the headless main loop, under its watchdog.
// Its native window is the platform window itself; an overlay made with a
// host's native window (else its owner's) is composited over that host.
#include "core/fstring.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessplatform.h"
#include "ui/desktop/udesktop.h"
#include "ui/platform/cocoawindow.h"

#include <algorithm>
#include <vector>

namespace {

class HeadlessWindow;

// Every live headless window (borrowed), to recognise native handles.
std::vector<HeadlessWindow*>& headlessWindowList ()
{
	static std::vector<HeadlessWindow*> list;
	return list;
}

class HeadlessWindow : public CocoaWindow
{
public:
	explicit HeadlessWindow (UWindow* owner)
	: CocoaWindow (owner),
	  keptAbove (owner && (owner->getWindowType () == UWindow::kFloatingWindow ||
	                       owner->getWindowType () == UWindow::kFullScreenWindow))
	{
		headlessWindowList ().push_back (this);
	}
	~HeadlessWindow () override
	{
		auto& list = headlessWindowList ();
		list.erase (std::remove (list.begin (), list.end (), this), list.end ());
	}

	void* getNativeWindow () override { return this; }

	/** The headless window whose native handle this is, or null. */
	static HeadlessWindow* fromNative (void* handle)
	{
		auto& list = headlessWindowList ();
		auto it = std::find (list.begin (), list.end (), static_cast<HeadlessWindow*> (handle));
		return it == list.end () ? nullptr : *it;
	}

	/** The window this platform window shows, if it is one of ours. */
	static HeadlessWindow* ofWindow (const UWindow* owner)
	{
		for (HeadlessWindow* each : headlessWindowList ())
			if (owner && each->window == owner)
				return each;
		return nullptr;
	}

	/** The keep-above hint, recorded as the window is made (the desktop
	 * platform sets it on the same window types). */
	const bool keptAbove;
	/** A child window's parent native window, recorded as it is made. */
	void* childParent = nullptr;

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

bool HeadlessPlatform::isKeptAbove (const UWindow* window)
{
	HeadlessWindow* platform = HeadlessWindow::ofWindow (window);
	return platform && platform->keptAbove;
}

void* HeadlessPlatform::getChildWindowParent (const UWindow* window)
{
	HeadlessWindow* platform = HeadlessWindow::ofWindow (window);
	return platform ? platform->childParent : nullptr;
}

IPlatformWindow* HeadlessPlatform::createPlatformWindow (UWindow* window, void* parent)
{
	auto* created = new HeadlessWindow (window);
	if (window && window->getWindowType () == UWindow::kChildWindow)
		created->childParent = parent;
	if (window && window->getWindowType () == UWindow::kOverlayWindow)
	{
		HeadlessWindow* host = parent ? HeadlessWindow::fromNative (parent) : nullptr;
		if (!host && window->getOwnerWindow ())
			if (IPlatformWindow* owner = window->getOwnerWindow ()->getPlatformWindow ())
				host = HeadlessWindow::fromNative (owner->getNativeWindow ());
		created->setOverlayHost (host);
	}
	return static_cast<IPlatformWindow*> (created);
}
