#include "editors/devices/pdevicepanelhost.h"

#include "editors/devices/ppanelstrip.h"

#include "devices/studio/pstudio.h"

#include "core/onetimeprocedure.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/views/ubaseview.h"
#include "ui/windowmanager/uwindowfactory.h"
#include "ui/windowmanager/uwindowmanager.h"

namespace {

/** One panel as the window manager's factory: its ID is the panel name, it
 * owns the panel's open window and makes one through the studio. The
 * constructor registers it. */
class PanelWindowFactory : public UWindowFactory
{
public:
	explicit PanelWindowFactory (PPanelMaker* maker) : maker (maker) {}

	const char8* getFactoryID () override { return maker ? maker->getPanelName ().text8 () : ""; }
	bool ownsWindow (CmObject* candidate) override { return maker && candidate && candidate == maker->getWindow (); }
	bool mayCloseWindow (UWindow*, CmObject*) override { return true; }
	UWindow* newWindow (CmObject*) override
	{
		if (!maker)
			return nullptr;
		if (CmObject* open = maker->getWindow ())
			return FCast<UWindow> (open);
		PStudio* studio = PStudio::current ();
		return studio ? FCast<UWindow> (studio->openPanelWindow (maker, false)) : nullptr;
	}

	PPanelMaker* maker; // borrowed: the maker removes the factory before it goes
};

ONE_TIME_STARTUP (installDevicePanelHost, "PDevicePanelHost", 50)
{
	PStudio::setPanelHost (&PDevicePanelHost::instance ());
	return true;
}

ONE_TIME_SHUTDOWN (removeDevicePanelHost, "PDevicePanelHost", 50)
{
	if (PStudio::getPanelHost () == &PDevicePanelHost::instance ())
		PStudio::setPanelHost (nullptr);
	return true;
}

} // namespace

PDevicePanelHost& PDevicePanelHost::instance ()
{
	static PDevicePanelHost host;
	return host;
}

PDevicePanelHost::Scope::Scope () : before (PStudio::setPanelHost (&instance ())) {}

PDevicePanelHost::Scope::~Scope ()
{
	PStudio::setPanelHost (before);
}

CmObject* PDevicePanelHost::windowForView (CmObject* view)
{
	if (auto* window = FCast<UWindow> (view))
		return window;
	// A base view goes into a window of the type remembered under its name
	// (the window holds the view and itself until it closes, which stands
	// for the creator's reference); other views are not shown.
	auto* base = FCast<UBaseView> (view);
	UWindow* made = base ? base->setWindowType (UBaseView::kRemembered, false, false) : nullptr;
	if (view)
		view->release ();
	return made;
}

CmObject* PDevicePanelHost::addPanel (PPanelMaker* maker)
{
	return new PanelWindowFactory (maker);
}

void PDevicePanelHost::removePanel (CmObject* registration)
{
	if (!registration)
		return;
	auto* factory = static_cast<PanelWindowFactory*> (registration); // ours: addPanel made it
	factory->maker = nullptr;
	UWindowManager::withdrawFactory (factory);
	factory->release ();
}

void PDevicePanelHost::openWindow (CmObject* window)
{
	if (auto* open = FCast<UWindow> (window))
		open->open ();
}

void PDevicePanelHost::closeWindow (CmObject* window)
{
	if (auto* open = FCast<UWindow> (window))
		open->close ();
}

bool PDevicePanelHost::isWindowOpen (CmObject* window)
{
	auto* open = FCast<UWindow> (window);
	return open && open->isOpen ();
}

bool PDevicePanelHost::isWindowFrontmost (CmObject* window)
{
	auto* open = FCast<UWindow> (window);
	return open && open->isFrontmost ();
}

void PDevicePanelHost::activateWindow (CmObject* window)
{
	if (auto* open = FCast<UWindow> (window))
		open->activateWindow ();
}

void PDevicePanelHost::bringWindowToFront (CmObject* window)
{
	auto* open = FCast<UWindow> (window);
	if (UDesktop* desktop = open ? UDesktop::instance () : nullptr)
		desktop->bringToFront (open);
}

bool PDevicePanelHost::mayCloseWindow (CmObject* window)
{
	auto* open = FCast<UWindow> (window);
	return open && open->canClose ();
}

CmObject* PDevicePanelHost::openPanelStrip (PStudio* studio)
{
	auto* strip = new PPanelStrip (studio);
	if (!strip->isOpen ())
	{
		// No window came up: nothing holds the strip but its creation.
		strip->release ();
		return nullptr;
	}
	return strip;
}

void PDevicePanelHost::closePanelStrip (CmObject* strip)
{
	if (auto* open = FCast<PPanelStrip> (strip))
		open->doClose (); // gives up the window's own reference
}

void PDevicePanelHost::appendMenuItem (CmObject* menu, const char16* title, int32 tag, CmObject* target)
{
	if (auto* items = FCast<UMenu> (menu))
		items->appendItem (title, tag, target);
}
