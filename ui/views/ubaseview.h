// UBaseView: the view that stands for one editor, panel or window content.
// It lives docked inside another view or as the only content of a window
// it makes itself, and it moves between window types at run time (document
// window, "Always on Top" panel, popup, modal dialog, full screen on a
// chosen monitor). It carries what a window needs to be rebuilt around it:
// the window style, the name under which its window type is remembered in
// the defaults store (integer "State" in the group of name and settings
// version), size limits, a restore size and position for leaving full
// screen, a background brush, a scheme, a help identifier and a counted
// controller. The skin builder makes one for every template (template
// name, view-style flags).
//
// The view tree's names for the operations the window-type rules speak of:
// show / hide are open / close, fitToChildren is sizeToFit, constrainResize
// is constrainSize, getBackgroundBrush is getBackground, addView is
// insertView, onResized is clientSizeChanged. Of the window's: getKind is
// getWindowType, setStyleFlags is setStyleBeforeOpen, setBackgroundBrush is
// setBackground, setHelpId is setHelpIdentifier, setFocusController is
// setControllerFocus, setMonitor is moveToMonitor, and addOwnedWindow is
// addChildWindow.
//
// A copy (clone) takes every field of the table: its own reference to the
// controller and to the scheme; like every copied view it has no parent and
// no subviews (a copy that listed its source's subviews would leave them
// with the source as parent).
//
// Main thread only.
#pragma once

#include "ui/views/uview.h"

#include <string>

class IController;
class FMessage;

class UBaseView : public UView
{
public:
	DECLARE_CMCLASS (UBaseView, UView)

	/** Bits of the base view's own flag word. */
	enum BaseFlags : uint32
	{
		kSwitchable = 0x1,            ///< a type-4 request was made: switches remember their type
		kExplicitPosition = 0x2,      ///< setPosition was called: a type-4 request keeps the place
		kHasBackground = 0x4,         ///< the background brush is the view's own
		kTakesControllerFocus = 0x8,  ///< "focusController": a click makes the controller the window's focus controller
		kAlwaysResizeToContent = 0x10, ///< a child's frame request refits the view even with several subviews
		kStrippable = 0x20,           ///< "strippable": a sole subview may stand for the base view
		kFullScreenAllowed = 0x40,    ///< full-screen entries offered, a remembered 6 honoured
	};

	/** Window types of setWindowType. */
	enum BaseWindowType : int32
	{
		kNoWindow = 0,        ///< docked inside another view
		kDocument = 1,        ///< UDocWindow
		kPanel = 2,           ///< UPanel, "Always on Top"
		kPopup = 3,           ///< UPopupWindow
		kRemembered = 4,      ///< request only: the type stored under the view's name
		kModal = 5,           ///< UModalDialog
		kFullScreen = 6,      ///< UFullScreenWindow
	};

	/** Menu tags of the context-menu entries. */
	static constexpr int32 kAlwaysOnTopTag = 111000;
	static constexpr int32 kFullScreenTag = 111001; ///< + monitor index 0..10
	/** The integer view attribute holding the full-screen monitor. */
	static constexpr const char8* kMonitorAttribute = "monitor";

	UBaseView () = default;
	UBaseView (const URect& size, uint64 style, const char16* title);
	UBaseView (const UBaseView& other);
	~UBaseView () override;

	uint64 getWindowStyle () const { return windowStyle; }
	void setWindowStyle (uint64 style) { windowStyle = style; }

	const std::string& getTemplateName () const { return templateName; }
	void setTemplateName (const char8* name) { templateName = name ? name : ""; }

	uint32 getBaseFlags () const { return baseFlags; }
	bool hasBaseFlag (uint32 bit) const { return (baseFlags & bit) != 0; }
	void setBaseFlag (uint32 bit, bool on) { baseFlags = on ? (baseFlags | bit) : (baseFlags & ~bit); }
	void setTakesControllerFocus (bool on) { setBaseFlag (kTakesControllerFocus, on); }
	bool isStrippable () const { return hasBaseFlag (kStrippable); }
	/** What a built template stands for: a strippable base view of one
	 * subview stands for that subview, any other base view for itself.
	 * Takes the caller's reference to base and answers one to the view
	 * (null for null). */
	static UView* takeStripped (UBaseView* base);

	/** Stores the limits (left, top: minimum width and height, -1 none;
	 * right, bottom: maximum) and hands them to the own window. */
	void setSizeLimits (const URect& limits);
	const URect& getSizeLimits () const { return sizeLimits; }
	/** Fits the proposal into the limits (right and bottom move); true when
	 * nothing changed. */
	static bool fitWithinSizeLimits (URect& proposed, const URect& limits);

	/** The scheme of this view, its subviews and its windows (counted;
	 * null: the parent's). */
	void setScheme (UScheme* newScheme);
	UScheme* getScheme () const override;
	/** The background brush (copied; flag kHasBackground). */
	void setBackground (const UBrush& brush);
	void setBackgroundBrush (const UBrush& brush) { setBackground (brush); }
	UBrush* getBackground () const override;

	/** Replaces the controller and keeps a reference; an object that is
	 * itself a view is refused (the field stays null). An exact UBaseView
	 * without name takes the controller's class name. */
	void setController (IController* newController);
	IController* getController () const { return controller; }

	/** The window of which this view is the only subview; null when none. */
	UWindow* getOwnWindow () const;

	//--- Window types
	/** Moves the view into a new window of the type, or out of its window
	 * for type 0; answers the new window (for type 0 the old one), null when
	 * nothing was made. The new window is borrowed: it holds itself until
	 * it closes. */
	UWindow* setWindowType (int32 type, bool center, bool open, UWindow* owner = nullptr);
	int32 getWindowType () const override { return windowType; }
	/** Records the type without switching. */
	void initWindowType (int32 type) { windowType = type; }
	/** Stores "State" = type in the settings group (the name filled first);
	 * false without group or when "State" exists and overwrite is false. */
	bool storeWindowState (int32 type, bool overwrite);

	/** The name of the view's group in the defaults store (not the title). */
	const String& getSettingsName () const { return settingsName; }
	void setSettingsName (const char8* text) { settingsName.assign (text ? text : ""); }
	int32 getSettingsVersion () const { return settingsVersion; }
	void setSettingsVersion (int32 version) { settingsVersion = version; }
	const UPoint& getRestoreSize () const { return restoreSize; }
	const UPoint& getRestorePosition () const { return restorePosition; }

	/** The size of the own window, else of the frame. */
	void getSize (UPoint& size) const;
	void setSize (const UPoint& size);
	/** The position of the own window, else the frame's top-left corner;
	 * setting sets kExplicitPosition. */
	void getPosition (UPoint& position) const;
	void setPosition (const UPoint& position);
	void activateWindow ();
	/** With a controller and kTakesControllerFocus the controller becomes the
	 * focus controller of the window holding the view; true then. */
	bool takeControllerFocus ();
	/** Sets or clears the own window's remembered-state-applied flag;
	 * answers that window. */
	UWindow* setOwnWindowRestored (bool state);
	/** Closes the window that holds the view, if any. */
	virtual void closeWindow ();
	const char8* getHelpId () const { return helpId.text8 (); }
	virtual void setHelpId (const char8* id);

	//--- Overrides
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	int32 handleMessage (FMessage* message) override;
	bool open () override;
	bool close () override;
	bool onMouseDown (const UPoint& where) override;
	void setName (const char16* text) override;
	bool setChildFrame (UView* child, const URect& newFrame, bool invalidate) override;
	bool constrainSize (URect& proposedClient) override;
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;

private:
	std::string templateName;
	uint64 windowStyle = 0;
	int32 windowType = kNoWindow;
	String settingsName;
	int32 settingsVersion = 0;
	String helpId;
	uint32 baseFlags = 0;
	URect sizeLimits {-1, -1, 10000, 10000};
	UPoint restoreSize;
	UPoint restorePosition;
	UScheme* scheme = nullptr;
	UBrush* background = nullptr;
	IController* controller = nullptr;

	/** Whether the controller is also the controller of the window holding
	 * the view (so the window already asks it). */
	bool controllerIsWindows () const;
	/** Offers the message to the controller (CmObject controllers through
	 * their message handler); skipEditUnits leaves out "GEditUnitController". */
	int32 offerToController (FMessage* message, bool skipEditUnits);
	int32 buildContextMenu (FMessage* message);
	int32 selectMenuEntry (FMessage* message);
	void fillNameFromClass ();
	class FDefaults* findSettings (bool create) const;
	void clearWindowsFocusController ();
};
