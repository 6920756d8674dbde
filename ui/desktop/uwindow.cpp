#include "ui/desktop/uwindow.h"

#include "ui/desktop/udesktop.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/graphics/uphysicaldrawdevice.h"
#include "ui/menus/umenu.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/platform/iplatformwindow.h"

#include <utility>

DEFINE_ABSTRACT_FCLASS (UWindow, &CmObject::metaClass, 1);

UWindow::UWindow (int32 kind, const char16* title) : kind (kind), title (title ? title : u"") {}

UWindow::~UWindow ()
{
	if (opened)
		if (UDesktop* desktop = UDesktop::instance ())
			desktop->windowClosed (this);
	setMenuBar (nullptr);
	setPermanentDrawDevice (nullptr);
	setPlatformWindow (nullptr);
}

void UWindow::setPlatformWindow (IPlatformWindow* window)
{
	if (window)
	{
		window->addRef ();
		window->setWindowRect (position, size);
	}
	if (IPlatformWindow* old = std::exchange (platformWindow, window))
		old->release ();
}

void UWindow::setPosition (const Point& where)
{
	position = where;
	if (platformWindow)
		platformWindow->setWindowRect (position, size);
}

void UWindow::setSize (const Point& newSize)
{
	size = newSize;
	if (platformWindow)
		platformWindow->setWindowRect (position, size);
}

UDrawDevice* UWindow::getWindowDrawDevice ()
{
	if (registeredDevice)
	{
		registeredDevice->addRef ();
		return registeredDevice;
	}
	// The screen registers itself and lives as long as its holders.
	return new UScreen (this);
}

void UWindow::setPermanentDrawDevice (FUnknown* device)
{
	if (device)
		device->addRef ();
	if (FUnknown* old = std::exchange (permanentDrawDevice, device))
		old->release ();
}

tresult UWindow::queryInterface (const TUID _iid, void** obj)
{
	if (IWindow::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IWindow*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool UWindow::getMousePosition (Point& where) const
{
	IPlatformEventHandler* platform = getPlatformEventHandler ();
	if (!platform || !platform->getMousePosition (where))
		return false;
	where.x -= position.x;
	where.y -= position.y;
	return true;
}

void UWindow::open ()
{
	if (opened)
		return;
	opened = true;
	setState (kClosing, false);
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->windowOpened (this);
	if (IEventHandler* handler = UEventHandlerRegistry::sEventHandler)
		handler->onWindowOpenClose (this, true);
}

void UWindow::close ()
{
	if (!opened)
		return;
	setState (kClosing, true);
	opened = false;
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->windowClosed (this);
	if (IEventHandler* handler = UEventHandlerRegistry::sEventHandler)
		handler->onWindowOpenClose (this, false);
}

void UWindow::setMenuBar (UMenuBar* bar)
{
	if (bar)
		bar->addRef ();
	if (menuBar)
		menuBar->release ();
	menuBar = bar;
}
