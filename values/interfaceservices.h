// What the libraries below the user interface (the model first) ask of its
// windows, views, skin and clipboard, through one table the user interface
// installs (ui/app/interfaceservices.cpp, a static initialiser of the ui
// library, as the values' services: every binary that links it has the
// table filled). Without it (a binary without the interface) each service
// answers its empty form: no window, nothing in front, an empty clipboard,
// no view. Main thread.
#pragma once

#include "core/iptr.h"
#include "core/ftypes.h"

#include <vector>

class CmObject;
class FUnknown;
class IController;
class UView;

struct InterfaceServices
{
	/** The window manager hears that the first project opened (true) or
	 * the last one closed (false). */
	void (*projectsOpen) (bool open);
	/** The open windows whose controller is of the class (its name)
	 * collect their position and size changes (on), or apply them and draw
	 * anew (off). */
	void (*collectWindowUpdates) (const char8* controllerClass, bool on);
	/** True when the view lies in a window that is the front-most of its
	 * type; false without a view or a window. */
	bool (*isInFrontWindow) (UView* view);
	/** The objects the clipboard offers, in its order (a slot the
	 * clipboard cannot give stays null); none when it holds no objects. */
	void (*clipboardObjects) (std::vector<IPtr<CmObject>>& objects);
	/** The controller of a window of the interface (borrowed), or null. */
	IController* (*windowController) (FUnknown* window);
	/** A new view built from the skin's template of the name, bound to the
	 * controller (the caller's reference); null without such a template. */
	CmObject* (*createTemplateView) (const char8* name, IController* controller);
};

/** The installed table; one with null members while none is. Main thread. */
const InterfaceServices& interfaceServices ();
/** Installs the table (borrowed; null: none) and answers the one before. */
const InterfaceServices* setInterfaceServices (const InterfaceServices* services);
