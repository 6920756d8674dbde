// Popup overlays: a small panel of controls (a skin template) that opens
// over a window when the user clicks a gadget (an icon switch) or triggers
// the gadget's key command. While it is open a half-transparent mask of
// the gadget's colour lies over the window beneath, and the panel takes
// every key: Tab and the arrows move the focus between its controls, Space
// clicks the focused control, Return, Enter and Escape close it.
//
// UPopupOverlayGadget opens it: switched on (by a click or its command),
// it builds its template and hands it to the process-wide
// UPopupOverlayHandler, which opens on its next message pass the mask
// (UPopupOverlayMaskerPopup, composited over the window like an overlay, so
// no window-system transparency is needed) and the panel
// (UPopupOverlayOptionPopup), runs the panel's popup loop and cleans up.
// The gadget's value goes back to 0 when the panel has closed, so the next
// click opens it again.
//
// Placement: a panel opened by the mouse lies next to the gadget (below it
// in the window's upper half, above it in the lower half, aligned to its
// left or right edge, 6 pixels away); one opened by key command is centred
// over the window and follows the window when it no longer fits in it.
//
// Main thread only.
#pragma once

#include "objects/cmcontainer.h"
#include "ui/controllers/controllerguard.h"
#include "ui/app/iplatform.h"
#include "ui/controls/upopupwindow.h"
#include "ui/controls/uswitchvariants.h"
#include "ui/graphics/ucolor.h"

#include <string>
#include <vector>

class IController;
class UPopupOverlayMaskerPopup;
class UPopupOverlayOptionPopup;

class UPopupOverlayGadget : public UIconSwitch
{
public:
	DECLARE_CMCLASS (UPopupOverlayGadget, UIconSwitch)

	/** Accepts everything, null included: a search that returns the first
	 * accepted object yields the first object of the list it searches. */
	class FirstAndEverythingFilter : public CmObjectFilter
	{
	public:
		bool matches (CmObject*) const override { return true; }
	};

	/** Present (its value does not count) while a click opened the panel. */
	static constexpr const char8* kMouseInitiated = "MouseInitiated";

	UPopupOverlayGadget () = default;
	/** An icon switch; the controller (borrowed, watched: null once it
	 * went) builds the template. */
	UPopupOverlayGadget (const URect& size, uint32 style, UBitmap* bitmap, UBitmap* icon, IController* controller,
	                     const char8* templateName, const UColor& maskColor);
	UPopupOverlayGadget (const UPopupOverlayGadget& other);

	/** The own value switched on builds the template: a view with a
	 * control goes to the handler, anything else disables the gadget.
	 * Other changes are the switch's. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Interpret" of the gadget's own command, while its window is the
	 * desktop's first: switches it on (handled). Else not handled. */
	int32 handleMessage (FMessage* message) override;
	/** Marks "MouseInitiated", then the switch's click. */
	bool onMouseDown (const UPoint& where) override;
	/** Joins the command handlers, then the control's attach. */
	bool attached (UView* newParent) override;
	/** Leaves the command handlers, then the switch's detach. */
	bool detached (UView* oldParent) override;

	IController* getController () const { return controller.get (); }
	const std::string& getTemplateName () const { return templateName; }
	const UColor& getMaskColor () const { return maskColor; }

private:
	ControllerGuard controller; ///< borrowed, watched
	std::string templateName;
	UColor maskColor;

	void openOverlay ();
};

class UPopupOverlayHandler : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UPopupOverlayHandler, CmObject)

	/** Gap between the gadget and the panel, and the monitor margin. */
	static constexpr int32 kGap = 6;

	/** The one handler, made on first use and gone at exit. */
	static UPopupOverlayHandler& instance ();

	/** Keeps the three (counted) and the colour, and posts "OpenOverlay"
	 * to itself (once). */
	void prepare (UPopupOverlayGadget* gadget, UWindow* hostWindow, UView* overlayView, const UColor& maskColor);
	/** "OpenOverlay" opens the overlay; "ResizeMasker" fits the mask to the
	 * window; "ResizePopup" moves the panel to the rectangle in "Rect".
	 * Every message counts as handled. */
	int32 handleMessage (FMessage* message) override;
	/** A control's value changed: the mask is fitted again; the window
	 * beneath changed: a panel opened by key command that no longer fits
	 * in it moves back over it. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** The host window's client area on the screen, clipped to the desktop
	 * (and to the work area under a document window). */
	URect getMaskRect () const;
	/** Places the panel's rectangle (see the file comment), kept 6 pixels
	 * inside its monitor. */
	void positionPopup (URect& r) const;

	UPopupOverlayGadget* getGadget () const { return gadget; }
	UPopupOverlayMaskerPopup* getMasker () const { return masker; }
	UPopupOverlayOptionPopup* getOptionPopup () const { return optionPopup; }
	UView* getOverlayView () const { return overlayView; }
	/** The masker closed: forgotten (our reference goes). */
	void maskerClosed ();

private:
	UPopupOverlayHandler () = default;
	~UPopupOverlayHandler () override;

	UPopupOverlayGadget* gadget = nullptr; ///< counted
	UWindow* hostWindow = nullptr;         ///< counted
	UView* overlayView = nullptr;          ///< counted
	UColor maskColor;
	UPopupOverlayMaskerPopup* masker = nullptr;       ///< counted; open while the overlay runs
	UPopupOverlayOptionPopup* optionPopup = nullptr;  ///< open while the overlay runs
	std::vector<CmObject*> values;                    ///< observed, counted: the controls may let go first
	std::vector<UView*> controls;                     ///< borrowed
	UWindow* observedTop = nullptr;                   ///< observed while the loop runs

	void open ();
	void cleanUp ();
	void resizePopup (const URect& requested);
};

class UPopupOverlayOptionPopup : public UPopupWindow, public IKeyboardHook
{
public:
	DECLARE_ABSTRACT_CMCLASS (UPopupOverlayOptionPopup, UPopupWindow)

	/** A popup (closing when it loses the activation, alpha 0.9) holding
	 * the overlay view (taken over, following every edge), sized to it;
	 * the newest keyboard hook of the UI controller. */
	UPopupOverlayOptionPopup (const URect& rect, UView* overlayView);
	/** Leaves the keyboard hooks. */
	~UPopupOverlayOptionPopup () override;

	/** Every key counts as handled: Tab and the arrows move the focus,
	 * Space clicks the focused control, Return, Enter and Escape close. */
	bool onKeyDown (const UKeyCode& key) override;
	bool onKeyUp (const UKeyCode&) override { return true; }
	/** Once open, frame changes go to the handler ("ResizePopup"). */
	bool setFrame (const URect& newFrame, bool invalidate) override;
	/** The mask closes first. */
	void doClose () override;

	/** The overlay view's frame change applies directly (the handler's
	 * own placement). */
	bool applyFrame (const URect& newFrame);

private:
	bool applyingFrame = false;
};

class UPopupOverlayMaskerPopup : public UPopupWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UPopupOverlayMaskerPopup, UPopupWindow)

	/** Over the host window (its owner), the colour as background, alpha
	 * 0.5; composited over the window as overlays are. */
	UPopupOverlayMaskerPopup (const URect& rect, const UColor& color, UWindow* host);

	int32 getWindowType () const override { return kOverlayWindow; }
	bool keepsOnScreen () const override { return false; }
	/** Fills the client area with the colour. */
	void draw (const URect& area) override;

private:
	UColor color;
};

/** Registers "Inline: View Layout" (Shift+F2), "Inline: Settings"
 * (Shift+F3) and "Inline: Key Commands" (Shift+F4) in "Windows". */
void registerInlineCommands ();
