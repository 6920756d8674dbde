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
// The class registry makes one for each of the four IDs of the interface
// family (iguidescription.h) and hands out its IGuiDescription4 face. Asked
// for the FObject identity it answers the object standing for its wizard
// (UIWizardHandle), for the FUnknown ID its IColorSpecInformation face.
//
// Results: 0 success, 1 false (nothing found or built, a failed load), 2 an
// invalid argument. Main thread only.
#pragma once

#include "objects/cmobject.h"
#include "ui/desktop/iwindow.h"
#include "ui/graphics/ucolortransform.h"
#include "ui/skins/iguidescription.h"

#include <memory>
#include <vector>

class FUnknown;
class UBitmap;
class UIWizard;
class UView;
class UWindow;

/** The object a GUI description answers for the FObject identity: it stands
 * for the description's wizard (which is not counted itself). The wizard
 * is null once the description went. */
class UIWizardHandle : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UIWizardHandle, CmObject)

	explicit UIWizardHandle (UIWizard* wizard) : wizard (wizard) {}
	UIWizard* getWizard () const { return wizard; }
	void forget () { wizard = nullptr; }

private:
	UIWizard* wizard;
};

class UGuiDescription : public CmObject,
                        public IGuiDescription4,
                        public ICloseWindowNotification,
                        public IColorGroupInformation,
                        public IColorSpecInformation
{
public:
	UGuiDescription ();
	~UGuiDescription () override;
	UGuiDescription (const UGuiDescription&) = delete;
	UGuiDescription& operator= (const UGuiDescription&) = delete;

	UIWizard& getWizard () { return *wizard; }

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- IGuiDescription
	/** The skin of a path object (an FNPath: a skin folder or file); 2 for
	 * anything else. A failed load shows the validation alert ("Skin
	 * validation failed: " with the reader's error and its context) and
	 * answers 1; the description's previous skin stays. */
	tresult setSkinLocation (FUnknown* location) override;
	/** Skin XML, or a resource pack holding "skin.xml", from a bundle's
	 * resources (a borrowed FPath of its resource folder; the application's
	 * bundle for null), as setSkinLocation: 1 after the alert when it is
	 * missing or does not load. */
	tresult loadSkinResource (void* bundle, const char16* name) override;
	tresult loadSkinPackage (void* bundle, const char16* name) override;
	/** A skin text merged into the description's skin; always 0. */
	tresult addSkinText (const char8* text) override;
	/** The template run as a modal standard dialog: 0 when it ran and was
	 * not cancelled, 1 when the template or its view is missing or the
	 * dialog was cancelled. */
	tresult runTemplateDialog (const char8* templateName, FUnknown* controller) override;
	/** The template built and put into a document window, a panel window or
	 * a popup window: 1 without a view, else 0 (also when no window
	 * resulted); the window is written out when one was made. */
	tresult createDocumentWindow (const char8* templateName, FUnknown* controller, IWindow** window) override;
	tresult createPanelWindow (const char8* templateName, FUnknown* controller, IWindow** window) override;
	/** The template built into a new view (the caller's reference); null
	 * and 1 when the template is missing or builds no view. */
	tresult createView (const char8* templateName, FUnknown* controller, UView** view) override;
	/** The skin's bitmap of that name (lent); 0 when found, else 1. An empty
	 * description is made when the wizard has none. */
	tresult getBitmap (const char8* name, UBitmap** bitmap) override;

	//--- IGuiDescription2 and 3: the template's view in a host plug-in view
	// (UHostPlugViewObsolete, UHostPlugView). A template without a size
	// makes a plug view that cannot be resized.
	tresult createPlugViewObsolete (const char8* templateName, FUnknown* controller,
	                                IPlugViewObsolete** plugView) override;
	tresult createPlugView (const char8* templateName, FUnknown* controller, IPlugView** plugView) override;

	//--- IGuiDescription4
	/** A popup that closes on deactivation closes itself once it stops
	 * being active. */
	tresult createPopup (const char8* templateName, FUnknown* controller, bool closeOnDeactivation,
	                     IWindow** window) override;
	/** With milliseconds of 1 or more the popup closes itself once that
	 * long has passed since this call (desktop ticks); else no time-out. */
	tresult createTimedPopup (const char8* templateName, FUnknown* controller, int32 milliseconds,
	                          IWindow** window) override;

	/** The components' older name of createDocumentWindow. */
	tresult createWindow (const char8* templateName, FUnknown* controller, IWindow** window)
	{
		return createDocumentWindow (templateName, controller, window);
	}

	//--- IColorGroupInformation
	/** The provider's colour groups applied to the description's skin (its
	 * bitmaps and scheme colours of a modified group); always 0. */
	tresult applyColorGroups (IColorGroupInformation* provider) override;
	/** The description offers no groups itself: 0 and answer 1. */
	tresult getColorGroupCount (int32& count) override;
	tresult getColorTransform (int32 index, IColorTransform*& transform) override;

	//--- IColorSpecInformation
	/** The colour of the skin's scheme section as 0xAARRGGBB; 0 when found. */
	tresult getColor (const char8* name, uint32& argb) override;
	/** The first "color" node of that name whose colour resolves, with its
	 * group number; 0 when found. */
	tresult getColorAndGroup (const char8* name, uint32& argb, int32& group) override;

	/** The windows made here and still open. */
	int32 countOpenWindows () const { return int32 (openWindows.size ()); }

	// ICloseWindowNotification: a window made here closes.
	void windowClosing (IWindow* window) override;

private:
	std::unique_ptr<UIWizard> wizard;
	UIWizardHandle* wizardHandle = nullptr; ///< counted
	std::vector<UWindow*> openWindows;

	UView* build (const char8* templateName, FUnknown* controller);
	UWindow* buildWindow (const char8* templateName, FUnknown* controller, int32 type, IWindow** window,
	                      tresult& result);
	void showValidationAlert (const String& error, const String& context);
	tresult loaded (bool success, const String& error, const String& context);
	tresult loadFromBundle (void* bundle, const char16* name, bool pack);
};
