// The services the libraries below the interface ask of its windows, views,
// skin and clipboard (values/interfaceservices.h), answered by the user
// interface: installed by a static initialiser, so every binary that links
// the ui library has them from its start.
#include "objects/cmarray.h"
#include "ui/base/objectconverter.h"
#include "ui/controls/udialoghook.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/dnd/idatasource.h"
#include "ui/dnd/uclipboard.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "ui/windowmanager/uwindowmanager.h"
#include "values/interfaceservices.h"

namespace {

// Without a window manager the notice is dropped; it is not kept for one that comes later.
void interfaceProjectsOpen (bool open)
{
	if (UWindowManager* manager = UWindowManager::existing ())
	{
		if (open)
			manager->projectOpened ();
		else
			manager->projectClosed ();
	}
}

void interfaceCollectWindowUpdates (const char8* controllerClass, bool on)
{
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return;
	CmArray windows;
	desktop->collectWindowsByControllerClass (controllerClass, windows);
	for (int32 i = 0; i < windows.size (); i++)
		if (UWindow* window = FCast<UWindow> (windows.at (i)))
		{
			// When collecting ends it is switched off first and the window redrawn after, so the
			// redraw no longer falls under collecting. Entries that are not a UWindow are skipped.
			window->collectUpdates (on);
			if (!on)
				window->redraw ();
		}
}

bool interfaceIsInFrontWindow (UView* view)
{
	// Each step is tried only if the one before gave something: no view, a view in no window, or
	// no desktop all answer false.
	UWindow* window = view ? view->getWindow () : nullptr;
	UDesktop* desktop = window ? UDesktop::instance () : nullptr;
	return desktop && desktop->isFrontmostOfType (window);
}

void interfaceClipboardObjects (std::vector<IPtr<CmObject>>& objects)
{
	// The package is released on return, so the objects are shared: each entry holds its own
	// reference and outlives the package. They are appended; what the vector already held stays.
	// No package counts as 0 objects.
	auto package = IPtr<IDataPackage>::adopt (UClipboard::getData ());
	const int32 count = package ? package->countObjects () : 0;
	for (int32 i = 0; i < count; i++)
		objects.push_back (IPtr<CmObject>::share (package->getObject (i)));
}

IController* interfaceWindowController (FUnknown* window)
{
	// FUnknown is an interface with no static way to the object behind it, so dynamic_cast finds
	// the CmObject and FCast then checks for a UWindow. A window of another kind yields null, as
	// null itself does.
	auto* shown = window ? FCast<UWindow> (static_cast<FObject*> (dynamic_cast<CmObject*> (window))) : nullptr;
	return shown ? shown->getController () : nullptr;
}

CmObject* interfaceTemplateView (const char8* name, IController* controller)
{
	return UIWizard::current ().createTemplateView (name, controller);
}

bool interfaceClipboardHolds (const char8* className)
{
	// Depends on the class asked for: a clipboard filled with other objects answers false.
	return UClipboard::getObject (className) != nullptr;
}

void interfaceClearClipboard ()
{
	UClipboard::setData (nullptr);
}

CmObject* interfaceConvertObject (FUnknown* object, const char8* className)
{
	// A null object never reaches the registry. The result of convert goes through
	// adoptAsCmObject, since callers here work with CmObject.
	Converter* registry = object ? Converter::instance () : nullptr;
	return registry ? adoptAsCmObject (registry->convert (object, className)) : nullptr;
}

UBitmap* interfaceCreateSkinBitmap (const char8* name)
{
	// A new object for each call, even for the same name; the caller gives it back through
	// interfaceReleaseBitmap.
	return new USkinBitmap (name);
}

void interfaceReleaseBitmap (UBitmap* bitmap)
{
	// Null is accepted, so a caller can hand over a bitmap it never got.
	if (bitmap)
		bitmap->release ();
}

UProgressHook* interfaceCreateProgressDialog (const char16* title, const char16* text, int32 style)
{
	// The caller sees only the UProgressHook interface and gets a new hook for each call.
	return new UDialogHook (title, text, style);
}

// Filled by position, so the order here must follow the members of InterfaceServices; a service
// added there at the end but not here would be left null unless it has a default. The table is
// static because its address is handed over below and has to stay valid for as long as services
// are asked for.
const InterfaceServices userInterfaceServices = {interfaceProjectsOpen,
                                                 interfaceCollectWindowUpdates,
                                                 interfaceIsInFrontWindow,
                                                 interfaceClipboardObjects,
                                                 interfaceWindowController,
                                                 interfaceTemplateView,
                                                 interfaceClipboardHolds,
                                                 interfaceClearClipboard,
                                                 interfaceConvertObject,
                                                 interfaceCreateSkinBitmap,
                                                 interfaceReleaseBitmap,
                                                 interfaceCreateProgressDialog};

// Installed before main: the libraries below the interface of every binary
// linking it ask it (main thread from then on).
[[maybe_unused]] const bool interfaceServicesInstalled = (setInterfaceServices (&userInterfaceServices), true);

} // namespace
