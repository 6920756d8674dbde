// What the libraries below the user interface (the model first) ask of its
// windows, views, skin and clipboard, through one table the user interface
// installs (ui/app/interfaceservices.cpp, a static initialiser of the ui
// library, as the values' services: every binary that links it has the
// table filled). Without it (a binary without the interface) each service
// answers its empty form: no window, nothing in front, an empty clipboard,
// no view, no conversion, no bitmap, a progress hook that shows nothing.
// Main thread.
#pragma once

#include "core/iptr.h"
#include "core/ftypes.h"

#include <vector>

#include <memory>

class CmObject;
class FUnknown;
class IController;
class UBitmap;
class UProgressHook;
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
	/** Whether the clipboard holds an object of the class (its name). */
	bool (*clipboardHolds) (const char8* className);
	/** Empties the clipboard. */
	void (*clearClipboard) ();
	/** What the interface's converter registry makes of the object for the
	 * class (its name): the first converter's result as an object, the
	 * caller's reference; null when none converts. */
	CmObject* (*convertObject) (FUnknown* object, const char8* className);
	/** A new reference to the skin's bitmap of the name (drawn from the
	 * skin in use whenever it is drawn); release it with releaseBitmap. */
	UBitmap* (*createSkinBitmap) (const char8* name);
	void (*releaseBitmap) (UBitmap* bitmap);
	/** A progress hook that shows a progress dialog (title, text; the
	 * style's bits as UDialogHook takes them) while it lives and sets its
	 * cancel flag when the user aborts; the caller owns it. */
	UProgressHook* (*createProgressDialog) (const char16* title, const char16* text, int32 style);
};

/** The installed table; one with null members while none is. Main thread. */
const InterfaceServices& interfaceServices ();
/** Installs the table (borrowed; null: none) and answers the one before. */
const InterfaceServices* setInterfaceServices (const InterfaceServices* services);

/** The interface's progress dialog (createProgressDialog, the remaining
 * time shown), or a plain hook that shows nothing without the interface:
 * never null. */
std::unique_ptr<UProgressHook> makeProgressDialog (const char16* title, const char16* text);
