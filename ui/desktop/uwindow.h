// UWindow: the root of a view tree shown in a window of the desktop. It is
// itself a view (the end of every getWindow chain) and adds the binding to
// one platform window, a window type and a style word, a counted
// controller that hears the window's messages, activation and the window
// states, owner and owned windows, close notifications, the window's keys,
// the modal loop, update collecting, size limits and the remembered
// placement kept per window name in the defaults store.
//
// Life: a window is created closed, a plain view tree, until open creates
// its platform window. doClose hides and drops the platform window and
// gives up one reference, the one its creator handed over: a window kept
// nowhere else goes when it closes. close only hides. The desktop lists the
// opened windows (borrowed) until they close or are destroyed.
//
// Geometry: the frame is the window's rectangle on the screen (left, top:
// its screen position); the client rectangle is the content area in frame
// coordinates. Without a platform window the client area is the whole
// frame; with one, the platform reports both (setPlatformRects).
//
// Names the desktop platform layer uses for the same things:
//   style flag switch (setStyleFlag)      -> setStyle
//   background brush (getBackgroundBrush) -> getBackground
//   platform activation (setActive)       -> activate (bool)
//   zoom (onZoom)                         -> onMaximized
//   constrainRect                         -> constrainSize
//   live resize started / ended           -> beginSizeTracking / endSizeTracking
//   window state switch with hooks        -> applyWindowState
//   render to bitmap                      -> createSnapshot
//   mouse and drag entry (onMouseEvent)   -> handleMouseEvent
// Its window-type numbers differ in two places: its 2 ("document without
// close button") is a document window (0) without closebutton here, and its
// 8 ("modal") is the modal dialog type 2 here; 8 here is the render window.
//
// Main thread only. Deferred work (closing, mouse re-checks) is posted as
// messages and runs in a later main-loop pass.
#pragma once

#include "ui/desktop/iwindow.h"
#include "ui/views/uanimator.h"
#include "ui/views/uview.h"

class CmLinkedList;
class FMessage;
class IController;
class IPlatformWindow;
class UColor;
class UDesktop;
class UMenuBar;
class UWindowResizeAnimation;

class UWindow : public UView, public IWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UWindow, UView)

	/** Window types (getWindowType). */
	enum WindowType : int32
	{
		kDocumentWindow = 0,   ///< "document": activated when opened
		kFloatingWindow = 1,   ///< "floating"
		kModalDialog = 2,      ///< "modal"
		kPopupWindow = 3,      ///< "popup"
		kFullScreenWindow = 4, ///< "full": remembers its monitor
		kDesktopWindow = 5,    ///< no name
		kOverlayWindow = 6,    ///< "overlay"
		kChildWindow = 7,      ///< "child": embedded in a view of another window
		kRenderWindow = 8,     ///< off-screen render window: never active, no focus
	};

	/** Style bits; skins name most of them. */
	enum Style : uint32
	{
		kSizable = 0x1,
		kStaysVisible = 0x2,   ///< stays visible while the application is inactive
		kMaximize = 0x4,
		kMinimize = 0x8,
		kCloseButton = 0x10,
		kMenu = 0x20,
		kTitle = 0x40,
		kFrame = 0x80,
		kNoInitialFocus = 0x100, ///< activation leaves the initial focus view alone
		kNoErase = 0x200,
		kFocusNavigation = 0x400,
		kSizeGrip = 0x800,
		kRememberSize = 0x1000,
		kRememberPos = 0x2000,
		kRememberViews = 0x4000,
		kClientMovable = 0x8000,
		kNoActivate = 0x10000,
		kCloseOnEnter = 0x20000,
		kCloseOnEscape = 0x40000,
		kDialogBit = 0x80000,
		kNoShadow = 0x2000000,
		kShowWithOwner = 0x4000000, ///< owned: shown while the owner is active
		kTransparent = 0x8000000,
		kCustomLook = 0x10000000,
		kCollectionOption1 = 0x20000000,
		kCollectionOption2 = 0x40000000,
		/** A modal dialog's text fields pass Return on to the dialog after
		 * committing, so one Return both ends the typing and presses the
		 * default button. */
		kDialogTakesReturn = 0x80000000,

		kCloseWindow = 0x60000,
		kWindowStyle = 0xfd,
		kPanelStyle = 0xd0,
		kDialogStyle = 0x800f0,
		kSkinStyle = 0x8200,
	};

	/** Internal window flags (getWindowFlags). */
	enum WindowFlags : uint32
	{
		kPendingMaximize = 0x4,
		kListsOwnedOfOwned = 0x8,
		kCollectingUpdates = 0x10,
		kStateRestored = 0x20,
		kOwnBackground = 0x40,
		kClientMoving = 0x80,
		kRegistered = 0x100,
		kOpening = 0x200,
		kClosing = 0x400,
		kSizeTracking = 0x800,
		/** A floating dialog the user types or chooses in (Settings, Key
		 * Commands): it takes the keyboard when it opens and is activated,
		 * gives it back to its owner when it closes, and while in front
		 * it hears the keys first; unmodified keys end there, never at the
		 * key commands behind it. A tool panel without it (the record
		 * panel, palettes) hears only its close keys. */
		kTakesKeys = 0x1000,
		/** open leaves the platform window unmapped (holdShow). */
		kShowHeld = 0x8000,
		// kept by the desktop on itself
		kDocumentClosed = 0x2000, ///< a document window has closed
		kFocusSuspended = 0x4000, ///< focus following suspended
	};

	/** Window states (getWindowState). */
	enum WindowState : int32
	{
		kNormal = 0,
		kMinimized = 1,
		kMaximized = 2,
	};

	/** Platform modal states. */
	enum ModalState : int32
	{
		kModalLoop = 0,
		kModalSession = 1,
		kNotModal = 2,
	};

	/** View attributes the window keeps. */
	static constexpr const char8* kPermanentDrawDevice = "permanentDD";
	static constexpr const char8* kTransparencyColor = "transparencyColor";
	static constexpr const char8* kCenterOnCreate = "centerOnCreate";
	static constexpr const char8* kCollectPosition = "collectUpdatePosition";
	static constexpr const char8* kCollectClientSize = "collectUpdateClientSize";
	static constexpr const char8* kResizeAnimation = "ResizeAnimation";
	static constexpr const char8* kMouseLocation = "mouseLoc";

	/** Style 0 and size limits 0; shown. */
	UWindow ();
	/** Frame and name (also the title); limits 80 x 20 to 10000 x 10000;
	 * hidden. customlook removes frame, title, menu, closebutton and the
	 * dialog bit from the style. */
	UWindow (const URect& size, uint32 style, const char16* name = nullptr);
	/** The first step of every window class's copy. The copy starts closed
	 * (no platform window, hidden) and owns no windows; it takes its own
	 * references to the controller, menu bar and scheme it shares, a copy
	 * of the background brush, the limits, style, opacity, state, help and
	 * remembered-state names and the close listeners. Views of the source
	 * (initial focus, mouse capture) and its owner are not carried over:
	 * they belong to the source's tree. */
	UWindow (const UWindow& other);
	UWindow& operator= (const UWindow&) = delete;
	/** Releases the menu bar, the platform window, the controller and the
	 * scheme; the desktop forgets the window; posted messages go; owned
	 * windows are detached (not closed). */
	~UWindow () override;

	//--- FUnknown, for both faces: answers IWindow.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	int32 getWindowType () const override = 0;

	//--- Opening and closing
	/** Creates and shows the platform window (first time: registers with the
	 * desktop and restores the remembered state); true when the platform
	 * window exists afterwards. */
	bool open () override;
	/** Before open: the window opens (registered, its remembered state
	 * restored, its views attached) with its platform window left
	 * unmapped until showHeld. A caller that sizes or places the window
	 * from its laid-out content shows it only where it stays: shown first,
	 * it was seen a moment at its first frame, then moved. */
	void holdShow () { setWindowFlag (kShowHeld, true); }
	/** Maps a window open held (holdShow) as open maps it. */
	void showHeld ();
	/** Hides the window; false without platform window. */
	bool close () override;
	/** Asks the window, its controller and its owned windows; closes on
	 * agreement. Whether it went on to close. */
	bool requestClose () override;
	/** Whether the window may close; true here. */
	virtual bool canClose () { return true; }
	/** canClose of the window and of every owned window, recursively. */
	bool canCloseAll ();
	/** Closes unconditionally; nothing while opening or already closing.
	 * Gives up one reference to the window. */
	virtual void doClose ();
	/** Tells every close notification windowClosing and empties the list. */
	void notifyCloseNotifications ();
	/** The platform window exists and the window is shown. */
	bool isOpen () const { return platformWindow != nullptr && isShown (); }
	bool isClosing () const { return hasWindowFlag (kClosing); }

	//--- Platform window
	IPlatformWindow* getPlatformWindow () const { return platformWindow; }
	/** Replaces the counted platform window (child, overlay and host
	 * windows create their own). */
	void setPlatformWindow (IPlatformWindow* window);
	void* getPlatformWindowHandle () const;
	/** The platform's frame (screen) and client rectangles after a change it
	 * made or was asked for: applied as new rectangles. */
	void setPlatformRects (const URect& newFrame, const URect& newClient);

	//--- Controller
	void setController (IController* controller);
	IController* getController () const { return controller; }
	/** Sends the message to the controller: its answer, 0 without one. */
	int32 sendToController (FMessage* message);
	/** A new message with the object attribute "Window" (this window). */
	FMessage* newWindowMessage (const char8* id);
	void setControllerFocus (IController* focus);
	IController* getControllerFocus () const { return focusController; }
	/** The undo history the controller offers, or null. */
	FUnknown* getActionProcessor () const;

	//--- Style and flags
	uint32 getStyle () const { return style; }
	bool hasStyle (uint32 bits) const { return (style & bits) != 0; }
	/** Sets or clears the bits; see the rule for an existing platform
	 * window. All asked bits change together. */
	void setStyle (uint32 bits, bool on);
	/** Replaces the whole style; nothing once the platform window exists. */
	void setStyleBeforeOpen (uint32 newStyle);
	uint32 getWindowFlags () const { return windowFlags; }
	bool hasWindowFlag (uint32 bits) const { return (windowFlags & bits) != 0; }
	/** A window the user types and chooses in: a modal dialog, or a window
	 * flagged kTakesKeys (Settings, Key Commands). Its option menus are
	 * reached by Tab, and Escape in a field nothing was typed in closes it. */
	bool takesTyping () const { return getWindowType () == kModalDialog || hasWindowFlag (kTakesKeys); }
	void setWindowFlag (uint32 bits, bool on) { windowFlags = on ? (windowFlags | bits) : (windowFlags & ~bits); }

	//--- Look
	UScheme* getScheme () const override;
	void setScheme (UScheme* scheme);
	virtual UScheme* getDefaultScheme () const;
	UBrush* getBackground () const override;
	virtual void setBackground (const UBrush& brush);
	float getOpacity () const { return opacity; }
	virtual void setOpacity (float value);
	void setTransparencyColor (const UColor& color);
	void setTransparencyColorByName (const char8* name);
	virtual void setDocumentEdited (bool state);
	virtual bool setRepresentedFile (const char16* path);
	/** The height the title bar adds above the content of a titled window. */
	static constexpr int32 kTitleBarHeight = 20;
	virtual int32 getTitleBarHeight () const { return kTitleBarHeight; }
	void setHelpIdentifier (const char8* id) { helpIdentifier.assign (id ? id : ""); }
	const String& getHelpIdentifier () const { return helpIdentifier; }

	//--- Title
	void setName (const char16* text) override;
	const char16* getTitle () override { return getName ().text16 (); }
	void setTitle (const char16* text) override { setName (text); }

	//--- Messages, keys, activation, states
	int32 handleMessage (FMessage* message) override;
	bool onKeyDown (const UKeyCode& key);
	/** Escape (no modifiers) with "close-on-escape", Return or Enter with
	 * "close-on-enter": the controller is asked ("MsgCloseEscape",
	 * "MsgCloseEnter"; it answers 1 when it closes the window itself), else
	 * the window closes. True when the key was one of those. */
	bool takeCloseKey (const UKeyCode& key);
	bool onKeyUp (const UKeyCode& key) override;
	/** The platform activated (deactivated) the window. */
	bool activate (bool state) override;
	/** IWindow: as activateWindow. */
	void activate () override { activateWindow (); }
	/** Asks the platform to activate the window and gives the focus to its
	 * initial focus view. */
	virtual void activateWindow ();
	/** A command asks for this window: shown again where its close box hid
	 * it (a window of one base view only hides), then activated. */
	void bringForward ();
	/** Whether the window is the first window of its type in the desktop. */
	bool isFrontmost () const;
	void setWindowState (int32 state) override;
	/** The window's own reaction to a state change (also from the platform). */
	void applyWindowState (int32 state);
	int32 getWindowState () const { return windowState; }
	bool isMinimized () const { return windowState == kMinimized; }
	bool isMaximized () const { return windowState == kMaximized; }
	void maximize (bool on);
	void minimize (bool on);
	bool canBeMaximized () const;
	virtual void onMinimized (bool on);
	virtual void onMaximized (bool on);
	/** While set, minimizing and restoring pass to every owned window (the
	 * window browser sets it around group changes). Process-wide. */
	static bool setGroupSwitch (bool on);
	FUnknown* getProperty (const char* name) override;
	void setVisible (bool state) override;

	//--- Owned windows
	virtual void addChildWindow (UWindow* window);
	virtual void removeChildWindow (UWindow* window);
	UWindow* getOwnerWindow () const { return ownerWindow; }
	/** Borrowing list of the owned windows. */
	CmLinkedList* getOwnedWindows () const { return ownedWindows; }
	void attachToDesktop () override;
	void setOwner (FUnknown* owner) override;

	//--- Menu bar
	/** Keeps the bar with a reference; attached now when the platform window
	 * exists, else at open. */
	void setMenuBar (UMenuBar* bar);
	UMenuBar* getMenuBar () const { return menuBar; }

	//--- Focus
	UView* getInitialFocusView () const override { return initialFocusView; }
	void setInitialFocusView (UView* view) override { initialFocusView = view; }
	bool isInitialFocusView (const UView* view) const { return view != nullptr && view == initialFocusView; }
	void forgetView (UView* view) override;
	bool isViewFocused (const UView* view) const override;

	//--- Mouse routing. The platform hands every mouse event to
	// handleMouseEvent; the window keeps the desktop's mouse window and its
	// own mouse view (the view that hovers: it hears enter, moves and leave),
	// routes clicks into the view tree and moves itself on client drags.
	/** Kinds of handleMouseEvent. */
	enum MouseEventKind : int32
	{
		kMouseMoved = 0,
		kMouseLeft = 1,       ///< the mouse left the window
		kMouseDown = 2,
		kMouseUp = 3,
		kMouseCancelled = 5,  ///< tracking cancelled
	};
	/** The platform's entry: point in window coordinates, the button word
	 * (1 left, 2 middle, 4 right or control-click) and the modifiers. True
	 * when the event was taken. */
	bool handleMouseEvent (int32 kind, const int32 point[2], uint16 buttons, int32 modifiers);
	/** Updates the mouse view for the point: the mouse view keeps the mouse
	 * while the point lies in its visible part (or it refuses to leave) and
	 * the window is enabled; else the window, then the enabled views under
	 * the point (deepest and last drawn first) are offered onMouseEnter.
	 * True when a view has the mouse. */
	virtual bool routeMouseMove (const UPoint& where);
	/** The view under the mouse (counted, the window itself uncounted), or
	 * null. */
	UView* getMouseView () const { return mouseView; }
	/** The previous mouse view hears onMouseLeave at the mouse position. */
	void setMouseView (UView* view) override;
	/** Replaces the mouse view without telling the previous one. */
	void replaceMouseView (UView* view);
	/** When the view is the mouse view and no click is being handled, posts
	 * "handleMouseMove" (once) so the mouse is checked again; a view that
	 * moved under the mouse asks for it. */
	void postMouseMove (UView* view);
	/** Dragging the client area moves the window: the window captures the
	 * mouse until the next release. */
	void beginClientDrag (const UPoint& where);
	void endClientDrag ();
	bool isClientDragging () const { return hasWindowFlag (kClientMoving); }
	/** The event-handler registry first, then (once per click) the view
	 * tree; a right click also goes to the controller ("RightMouseClick")
	 * and the context menu; a click nobody took starts a client drag in a
	 * clientmovable window. */
	bool onMouseDown (const UPoint& where) override;
	/** Ends a client drag, else routes the release into the view tree. */
	bool onMouseUp (const UPoint& where) override;

	//--- Close notifications
	void addCloseNotification (ICloseWindowNotification* notification) override;
	void removeCloseNotification (ICloseWindowNotification* notification) override;
	int32 countCloseNotifications () const { return (int32)closeNotifications.size (); }

	//--- Modal loop and sessions
	/** Runs the window modally and returns when it has closed. */
	virtual void runModal ();
	void setModalSession (bool on);
	virtual bool isInModalLoop () const;
	virtual bool isInModalSession () const;
	/** Posts "closeWindow" to the window; true. */
	static bool postClose (UWindow* window);

	//--- Updates, size and position
	void collectUpdates (bool on);
	bool isCollectingUpdates () const override { return hasWindowFlag (kCollectingUpdates); }
	void redraw () override;
	bool invalidateRect (const URect& area) override;
	virtual void setSize (const UPoint& clientSize);
	virtual void getSize (UPoint& clientSize) const;
	virtual void setSizeLimits (const URect& limits);
	virtual void getSizeLimits (URect& limits) const { limits = sizeLimits; }
	virtual void setPosition (const UPoint& topLeft);
	virtual void getPosition (UPoint& topLeft) const;
	virtual void center ();
	bool constrainSize (URect& proposedClient) override;
	bool setFrame (const URect& newFrame, bool invalidate) override;
	void moved () override;
	void clientSizeChanged (const URect& oldClient) override;
	void updateClientRect () override;
	virtual void beginSizeTracking ();
	virtual void endSizeTracking ();
	/** Animates the frame to the target over the duration; true. */
	virtual bool resizeAnimated (const URect& target, int32 durationMs);

	/** Whether losing activation closes the window (a popup's rule):
	 * the desktop then deactivates it on a press in another window of ours
	 * and when the application goes inactive (false). */
	virtual bool closesOnDeactivation () const { return false; }

	//--- Placement and remembered state
	/** Whether the window is kept visible on the monitors (true). */
	virtual bool keepsOnScreen () const { return true; }
	/** Moves the proposed top-left corner of the frame so that the window
	 * stays visible; true when it changed the point. */
	bool keepOnScreen (UPoint& topLeft) const;
	virtual int32 getMonitorIndex () const;
	virtual bool moveToMonitor (int32 index);
	const String& getDefaultsName ();
	void setDefaultsName (const char8* text) { defaultsName.assign (text ? text : ""); }
	/** The window's default identifier (8-bit, empty unless its maker set
	 * one); desktop look-ups find windows by it. */
	const char8* getDefaultId () const { return defaultId.text8 (); }
	void setDefaultId (const char8* text) { defaultId.assign (text ? text : ""); }
	int32 getDefaultsVersion () const { return defaultsVersion; }
	void setDefaultsVersion (int32 version) { defaultsVersion = version; }
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	//--- The view root
	UWindow* getWindow () const override;
	bool hasPlatformWindow () const override { return platformWindow != nullptr; }
	bool isVisible () const override { return isShown (); }
	void getWindowOffset (UPoint&) const override {}
	UDrawDevice* getDrawDevice (UPoint& offset) override;
	void paint (const URect& area) override;
	bool drawFrame (URect& area) override;
	void setEnabled (bool state) override;
	bool isEnabled () const override { return !hasFlag (kDisabled); }
	void localToScreen (UPoint& p) const override;
	void screenToLocal (UPoint& p) const override;
	/** The last mouse position the window saw ("mouseLoc"); else, unless it
	 * is the desktop's mouse window, the platform's position in window
	 * coordinates. */
	bool getMousePosition (UPoint& where) const override;
	/** The buttons pressed now, as the controller reports them. */
	int32 getMouseButtons () const override;
	bool onMouseLeave (const UPoint&) override { return true; }
	bool onMouseMove (const UPoint&) override { return false; }
	bool onMouseEnter (const UPoint&) override { return false; }

	/** The draw device registered for the window (a screen registers itself;
	 * not counted), or null. */
	UDrawDevice* getRegisteredDrawDevice () const { return registeredDevice; }
	void setRegisteredDrawDevice (UDrawDevice* device) { registeredDevice = device; }
	/** The back-end surface kept for good in "permanentDD", borrowed, or null. */
	FUnknown* getPermanentDrawDevice () const;
	/** Keeps the device in "permanentDD" with a reference (null removes it). */
	void setPermanentDrawDevice (FUnknown* device);

	/** The window being measured by a redraw measure (others refuse
	 * invalidation meanwhile), or null. */
	static UWindow* getMeasuredWindow ();
	static void setMeasuredWindow (UWindow* window);

protected:
	uint32 windowFlags = 0;
	IPlatformWindow* platformWindow = nullptr;
	IController* controller = nullptr;
	IController* focusController = nullptr;
	URect sizeLimits;
	UBrush* background = nullptr;
	String helpIdentifier;
	String defaultsName;
	String defaultId;
	int32 defaultsVersion = 0;
	UMenuBar* menuBar = nullptr;
	uint32 style = 0;
	float opacity = 1.0f;
	int32 windowState = kNormal;
	UView* initialFocusView = nullptr;
	UView* mouseView = nullptr;
	UScheme* scheme = nullptr;
	CmLinkedList* ownedWindows;
	UWindow* ownerWindow = nullptr;
	std::vector<ICloseWindowNotification*> closeNotifications;
	UDrawDevice* registeredDevice = nullptr;
	bool restoreMaximized = false;
	bool maximizeWhenShown = false; ///< open's, for showHeld
	/** open's last step: the platform window mapped (maximised where the
	 * remembered state says so), a document window activated, the
	 * transient messages moved clear of it. */
	void showOpened (bool maximizeAfterShow);
	bool hasPendingLocation = false;
	UPoint pendingLocation;

	/** New frame and client rectangles: stored, then clientSizeChanged,
	 * moved and change 11 as they differ. */
	void applyRects (const URect& newFrame, const URect& newClient);
	/** Reads the defaults-store form (first open). */
	void restoreRemembered ();
	/** Writes the defaults-store form (closing). */
	void storeRemembered ();
	/** The window's only subview when that is a UBaseView, else null. */
	UView* getSoleBaseView () const;
	void closingStep ();
	enum MenuChange : int32
	{
		kMenuRemove,
		kMenuAdd,
		kMenuRetitle,
	};
	void updateWindowMenus (UWindow* window, int32 change);
	int32 interpretFocusAction (FMessage* message, const String& actionName);
	/** Gives another desktop mouse window its leave first; false when this
	 * window went meanwhile. */
	bool leavePreviousMouseWindow (UDesktop* desktop);

	friend class UWindowResizeAnimation;
};

/** Moves a window's frame towards a target while a value animation runs
 * (0 to 1). It holds the window and hears its closing; when it goes while
 * still bound, the window gets the target frame. */
class UWindowResizeAnimation : public FObject, public IValueAnimationTarget, public ICloseWindowNotification
{
public:
	DECLARE_FCLASS (UWindowResizeAnimation, FObject)

	UWindowResizeAnimation (UWindow* window, const URect& start, const URect& target);
	~UWindowResizeAnimation () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	/** One step: the frame at t; false once the window has gone. */
	bool setAnimatedValue (int32, double t) override
	{
		moveTo (t);
		return window != nullptr;
	}

	/** Every edge at start + (target - start) * t, truncated. */
	void moveTo (double t);
	void windowClosing (IWindow* window) override;
	/** Lets the window go without moving it: no close notification, no
	 * "ResizeAnimation" attribute, no reference. */
	void detach ();
	UWindow* getWindow () const { return window; }

private:
	UWindow* window;
	URect start;
	URect target;
};

/** Measures how long a window takes to redraw. Registered by name. */
class IWindowRedrawMeasure : public FUnknown
{
public:
	/** Nanoseconds of one full redraw of an opened window, else -1. */
	virtual int64 measure (FUnknown* window) = 0;

	static constexpr FUID iid{0xF533BD79, 0x99944482, 0xB3380439, 0xE5721379};

protected:
	~IWindowRedrawMeasure () = default;
};

class UWindowRedrawMeasure : public FObject, public IWindowRedrawMeasure
{
public:
	DECLARE_FCLASS (UWindowRedrawMeasure, FObject)

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	int64 measure (FUnknown* window) override;
};
