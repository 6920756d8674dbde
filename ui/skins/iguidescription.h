// The skin engine's interface for components: a component asks the class
// registry for any of the four class IDs below, gets a new GUI description
// (ui/skins/uguidescription.h) as IGuiDescription4, points it at its own
// skin and builds windows, popups, dialogs, views and plug-in views from
// that skin's templates, bound to its own controller. Results: 0 success,
// 1 false, 2 invalid argument. Operations keep their slot order (separately
// built modules call them through the table).
#pragma once

#include "core/funknown.h"

class IPlugView;
class IPlugViewObsolete;
class IWindow;
class UBitmap;
class UView;

class IGuiDescription : public FUnknown
{
public:
	/** An object whose FObject is a path (FNPath) to a skin folder or file;
	 * 2 for anything else, 1 (after the validation alert) when it fails. */
	virtual tresult setSkinLocation (FUnknown* location) = 0;
	/** A bundle resource holding skin XML (the application's own bundle for
	 * a null bundle); 1 after the validation alert when it fails. */
	virtual tresult loadSkinResource (void* bundle, const char16* name) = 0;
	/** The same for a resource holding a resource pack with "skin.xml". */
	virtual tresult loadSkinPackage (void* bundle, const char16* name) = 0;
	/** A skin text merged into the component's skin; always 0. */
	virtual tresult addSkinText (const char8* text) = 0;
	/** The template as a modal standard dialog: 0 when it ran and was not
	 * cancelled, 1 when it is missing or was cancelled. */
	virtual tresult runTemplateDialog (const char8* templateName, FUnknown* controller) = 0;
	/** The template in a document or panel window: 1 without a view, else 0
	 * (the window written when one was made). */
	virtual tresult createDocumentWindow (const char8* templateName, FUnknown* controller, IWindow** window) = 0;
	virtual tresult createPanelWindow (const char8* templateName, FUnknown* controller, IWindow** window) = 0;
	/** The template built into a new view (one reference for the caller);
	 * null and 1 when it builds none. */
	virtual tresult createView (const char8* templateName, FUnknown* controller, UView** view) = 0;
	/** The skin's bitmap of the name, lent; 1 when there is none. */
	virtual tresult getBitmap (const char8* name, UBitmap** bitmap) = 0;

	static constexpr FUID iid{0x83424C65, 0xEFD34800, 0xBD108C37, 0x0499F9D4};

protected:
	~IGuiDescription () = default;
};

class IGuiDescription2 : public IGuiDescription
{
public:
	/** The template's view in a host plug-in view of the older kind (one
	 * reference for the caller); 1 when no view is built. */
	virtual tresult createPlugViewObsolete (const char8* templateName, FUnknown* controller,
	                                        IPlugViewObsolete** plugView) = 0;

	static constexpr FUID iid{0x4B699972, 0x070841EB, 0x9CCA42E1, 0x60F5FA2D};

protected:
	~IGuiDescription2 () = default;
};

class IGuiDescription3 : public IGuiDescription2
{
public:
	/** The template's view in a host plug-in view (one reference for the
	 * caller); a template without a size gives a view that cannot be
	 * resized. 1 when no view is built. */
	virtual tresult createPlugView (const char8* templateName, FUnknown* controller, IPlugView** plugView) = 0;

	static constexpr FUID iid{0x8C0DB48D, 0x2E974D18, 0x98529AE4, 0xF712ACE7};

protected:
	~IGuiDescription3 () = default;
};

class IGuiDescription4 : public IGuiDescription3
{
public:
	/** The template in a popup window; with closeOnDeactivation the popup
	 * closes itself once it stops being the active window. */
	virtual tresult createPopup (const char8* templateName, FUnknown* controller, bool closeOnDeactivation,
	                             IWindow** window) = 0;
	/** The template in a popup window that closes itself that many
	 * milliseconds after this call (none for 0 or less). */
	virtual tresult createTimedPopup (const char8* templateName, FUnknown* controller, int32 milliseconds,
	                                  IWindow** window) = 0;

	static constexpr FUID iid{0xE370ECCB, 0x734C4963, 0x9C62A86F, 0x4BF92E03};

protected:
	~IGuiDescription4 () = default;
};

/** Colours of a skin by name, packed as 0xAARRGGBB. A GUI description
 * answers it for the FUnknown ID. */
class IColorSpecInformation : public FUnknown
{
public:
	/** 0 when the skin's scheme has the colour, else 1. */
	virtual tresult getColor (const char8* name, uint32& argb) = 0;
	/** The first scheme colour of the name with its group number; 1 when
	 * there is none. */
	virtual tresult getColorAndGroup (const char8* name, uint32& argb, int32& group) = 0;

protected:
	~IColorSpecInformation () = default;
};
