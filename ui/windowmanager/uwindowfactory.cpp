/*
 * Turns stored state into open windows and back, for built-in and plug-in windows alike.
 * createWindow asks the subclass's newWindow for a window and passes it to restoreWindow, which
 * loads the state, then opens it. UPlugWindowFactory answers the same calls through a counted
 * plug-in factory, and window names and types come from the current WindowLayoutHost.
 */
#include "ui/windowmanager/uwindowfactory.h"

#include "storage/fattributes.h"
#include "ui/desktop/uwindow.h"
#include "ui/windowmanager/iwindowmanager.h"
#include "ui/windowmanager/uwindowmanager.h"
#include "ui/windowmanager/windowlayouthost.h"

#include <cstring>

DEFINE_ABSTRACT_FCLASS (UWindowFactory, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UPlugWindowFactory, &UWindowFactory::metaClass, 0);

//------------------------------------------------------------------------
// UWindowFactory
//------------------------------------------------------------------------
UWindowFactory::UWindowFactory ()
{
	// Runs before the derived constructor, so during this call virtual calls don't reach the
	// subclass yet and a wrapper's plugFactory is still unset.
	UWindowManager::instance ()->addFactory (this);
}

UWindow* UWindowFactory::createWindow (FAttributes* state, CmObject* context)
{
	UWindow* window = newWindow (context);
	if (window)
		restoreWindow (window, state);
	return window;
}

bool UWindowFactory::restoreWindow (UWindow* window, FAttributes* state)
{
	if (!window)
		return false;
	WindowLayoutHost& host = WindowLayoutHost::current ();
	// The earlier setting is put back afterwards, so calls can nest: if a caller was already
	// collecting, the changes stay pending and the redraw is left to that caller, though the
	// window is still opened here.
	const bool wasCollecting = host.isCollectingChanges (window);
	host.setCollectingChanges (window, true);
	if (state)
		window->loadAttributes (*state);
	// Must come before open, which would otherwise apply the remembered placement over the loaded
	// one.
	host.setStateRestored (window);
	// Switching back applies the collected position and size at once.
	host.setCollectingChanges (window, wasCollecting);
	if (!wasCollecting)
		host.redraw (window);
	host.open (window);
	return true;
}

bool UWindowFactory::storeWindowState (UWindow* window, FAttributes* state, CmObject* context)
{
	return window && state && window->storeAttributes (*state);
}

//------------------------------------------------------------------------
// UPlugWindowFactory
//------------------------------------------------------------------------
UPlugWindowFactory::UPlugWindowFactory (IWindowFactory* factory) : plugFactory (factory)
{
	if (plugFactory)
		plugFactory->addRef ();
}

UPlugWindowFactory::UPlugWindowFactory (const UPlugWindowFactory& other)
    : UWindowFactory (other), plugFactory (other.plugFactory)
{
	// Each copy needs its own reference, since each destructor releases one.
	if (plugFactory)
		plugFactory->addRef ();
}

UPlugWindowFactory::~UPlugWindowFactory ()
{
	if (plugFactory)
		plugFactory->release ();
}

const char8* UPlugWindowFactory::getFactoryID ()
{
	return plugFactory ? plugFactory->getFactoryID () : nullptr;
}

bool UPlugWindowFactory::ownsWindow (CmObject* object)
{
	UWindow* window = FCast<UWindow> (object);
	// Without an ID nothing matches, so a wrapper with no plug-in factory owns no window.
	const char8* id = getFactoryID ();
	if (!window || !id)
		return false;
	String name;
	WindowLayoutHost::current ().getWindowName (window, name);
	const char8* text = name.text8 ();
	return text && std::strcmp (text, id) == 0;
}

bool UPlugWindowFactory::mayCloseWindow (UWindow* window, CmObject* context)
{
	// With no plug-in factory to ask, the window is kept open, and storeWindowState, which relies
	// on this answer, stores nothing.
	if (!plugFactory)
		return false;
	return !plugFactory->excludesWindow (window ? static_cast<IWindow*> (window) : nullptr);
}

UWindow* UPlugWindowFactory::newWindow (CmObject* context)
{
	if (!plugFactory)
		return nullptr;
	FUnknown* made = plugFactory->createWindow (context);
	if (!made)
		return nullptr;
	// The window's class is asked through its object face.
	void* face = nullptr;
	UWindow* window = nullptr;
	// A successful query adds a reference, so both faces are released once used. Starting from the
	// plug-in's one reference the count goes 1, 2, 1 for IWindow and again for FObject, which
	// leaves that one for the window.
	if (made->queryInterface (IWindow::iid, &face) == kResultOk && face)
	{
		static_cast<IWindow*> (face)->release ();
		void* object = nullptr;
		if (made->queryInterface (FObject::iid, &object) == kResultOk && object)
		{
			window = FCast<UWindow> (static_cast<FObject*> (object));
			static_cast<FObject*> (object)->release ();
		}
	}
	// The plug-in's reference becomes the window's own (an open window
	// releases it when it closes); anything else is let go.
	if (!window)
		made->release ();
	return window;
}

bool UPlugWindowFactory::storeWindowState (UWindow* window, FAttributes* state, CmObject* context)
{
	// An excluded window returns before the state is written to.
	if (!mayCloseWindow (window, context))
		return false;
	return window && state && window->storeAttributes (*state);
}

//------------------------------------------------------------------------
// UWindowTypeFilter
//------------------------------------------------------------------------
bool UWindowTypeFilter::matches (CmObject* object) const
{
	if (!object || !object->isTypeOf ("UWindow", true))
		return false;
	return WindowLayoutHost::current ().getWindowType (static_cast<UWindow*> (object)) == windowType;
}
