// UGuiDescription: the skin engine offered to a component. Each description
// owns a private wizard, so a component's skin never mixes with the
// application's: the component points it at its own skin (a skin folder or
// file, or a text), then builds views, windows, popups and dialogs from
// that skin's templates, bound to its own controller (wrapped into a
// UPluginController), and reads the skin's bitmaps and colours.
//
// While it builds, the description's wizard is the current wizard
// (UIWizard::current); the previous one is put back afterwards, also when
// the build fails. The windows it makes are remembered until they close
// (it listens to each); a description destroyed while some are open closes
// them once, and a window the user closed is not closed again.
//
// Results: 0 success, 1 false (nothing found or built, a failed load), 2 an
// invalid argument. Main thread only.
#pragma once

#include "objects/cmobject.h"
#include "ui/desktop/iwindow.h"

#include <memory>
#include <vector>

class FUnknown;
class UBitmap;
class UIWizard;
class UView;
class UWindow;

class UGuiDescription : public CmObject, public ICloseWindowNotification
{
public:
	UGuiDescription ();
	~UGuiDescription () override;

	UIWizard& getWizard () { return *wizard; }

	/** The skin of a path object (an FNPath: a skin folder or file); 2 for
	 * anything else. A failed load shows the validation alert ("Skin
	 * validation failed: " with the reader's error and its context) and
	 * answers 1; the description's previous skin stays. */
	int32 setSkinLocation (CmObject* location);
	/** A skin text merged into the description's skin; always 0. */
	int32 addSkinText (const char8* text);

	/** The template built into a new view (the caller's reference); null
	 * and 1 when the template is missing or builds no view. */
	int32 createView (const char8* templateName, FUnknown* controller, UView** view);
	/** The template built and put into a document window, a panel window or
	 * a popup window: 1 without a view, else 0 (also when no window
	 * resulted); the window is written out when one was made. A popup that
	 * closes on deactivation closes itself once it stops being active. */
	int32 createDocumentWindow (const char8* templateName, FUnknown* controller, IWindow** window);
	int32 createPanelWindow (const char8* templateName, FUnknown* controller, IWindow** window);
	int32 createPopup (const char8* templateName, FUnknown* controller, bool closeOnDeactivation, IWindow** window);
	/** The components' older name of createDocumentWindow. */
	int32 createWindow (const char8* templateName, FUnknown* controller, IWindow** window)
	{
		return createDocumentWindow (templateName, controller, window);
	}
	/** The template run as a modal standard dialog: 0 when it ran and was
	 * not cancelled, 1 when the template or its view is missing or the
	 * dialog was cancelled. */
	int32 runTemplateDialog (const char8* templateName, FUnknown* controller);

	/** The skin's bitmap of that name (lent); 0 when found, else 1. An empty
	 * description is made when the wizard has none. */
	int32 getBitmap (const char8* name, UBitmap** bitmap);
	/** The colour of the skin's scheme section as 0xAARRGGBB; 0 when found. */
	int32 getColor (const char8* name, uint32& argb);
	/** The first "color" node of that name whose colour resolves, with its
	 * group number; 0 when found. */
	int32 getColorAndGroup (const char8* name, uint32& argb, int32& group);

	/** The windows made here and still open. */
	int32 countOpenWindows () const { return int32 (openWindows.size ()); }

	// ICloseWindowNotification: a window made here closes.
	void windowClosing (IWindow* window) override;

private:
	std::unique_ptr<UIWizard> wizard;
	std::vector<UWindow*> openWindows;

	UView* build (const char8* templateName, FUnknown* controller);
	int32 buildWindow (const char8* templateName, FUnknown* controller, int32 type, IWindow** window,
	                   bool closeOnDeactivation = false);
	void showValidationAlert (const String& error, const String& context);
};
