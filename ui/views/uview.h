// UView: the node of the user interface's view tree. Windows, controls and
// custom displays derive from it. A view keeps its subviews in order (the
// first is drawn first and hit last), knows its parent, and keeps a frame
// rectangle in its parent's client coordinates and a client rectangle in
// frame-local coordinates.
//
// Ownership: a parent holds exactly one reference per subview. Whoever
// creates a view holds its first reference; insertView and addView take that
// reference over, removeView hands it back (the caller releases or inserts
// the view again), removeAllViews and the destructor release the subviews.
// A view is in at most one parent.
//
// Threading: views live on the main thread only; debug builds assert it in
// every operation that changes the tree or the geometry.
#pragma once

#include "components/fattributevalue.h"
#include "core/fstring.h"
#include "objects/cmcontainer.h"
#include "objects/cmobject.h"
#include "ui/base/ugeometry.h"

#include <vector>

class UBitmap;
class UDrawDevice;
class CmLinkedList;
class FAttributes;
class UBrush;
class UCursor;
class UDragPack;
class UScheme;
class UView;
class UWindow;
struct UKeyCode;

/** A view predicate for the view searches: accepts only views (by class
 * name, with bases) and hands them to matches (UView*). Build it on the
 * stack and pass it by pointer. */
class UViewFilter : public CmObjectFilter
{
public:
	bool matches (CmObject* object) const final;
	/** The view test of the subclass (reached only for views). */
	virtual bool matches (UView* view) const = 0;
	/** The same test under its other name. */
	bool matchesView (UView* view) const { return view && matches (view); }
};

/** Accepts the views that can take the focus: wanting it and enabled (the
 * ancestors too); visibility is not tested. Focus succession rests on it. */
class UCanFocusFilter : public UViewFilter
{
public:
	using UViewFilter::matches;
	bool matches (UView* view) const override;
};

/** Accepts controls ("UControl" with bases). */
class FindControlFilter : public CmObjectFilter
{
public:
	bool matches (CmObject* object) const override;
};

/** Accepts controls that have the keyboard focus. */
class FindFocusControlFilter : public CmObjectFilter
{
public:
	bool matches (CmObject* object) const override;
};

/** The nearest sibling before (after) the view that can take the focus;
 * none for a null view or one without a parent. No wrap-around. */
UView* findPreviousFocusable (UView* view);
UView* findNextFocusable (UView* view);
/** The last (first) direct subview that can take the focus; none for null. */
UView* findLastFocusableChild (UView* view);
UView* findFirstFocusableChild (UView* view);

/** Accepts the views that can take the keyboard focus: wanting it, visible,
 * enabled, with a visible part (or lying in a scroll view's target that only
 * the scroll keeps out of sight: the focus move brings it in), and not
 * excluded (mode bit 0 set and the view's kFocusExcluded flag). */
class UFindFocusFilter : public UViewFilter
{
public:
	explicit UFindFocusFilter (int32 mode = 0) : mode (mode) {}
	using UViewFilter::matches;
	bool matches (UView* view) const override;

	int32 mode;
};

/** A view. Main thread only. Named attributes (8-bit keys) live in the
 * attribute-list base. */
class UView : public CmObject, public FStringIDAttributeList
{
public:
	DECLARE_CMCLASS (UView, CmObject)

	/** Bits of the flag word. */
	enum Flags : uint32
	{
		kShown = 0x1,                   ///< the view's own visibility
		kWantsFocus = 0x4,              ///< wants the keyboard focus
		kOwnContextClicks = 0x8,        ///< takes right-button and control clicks itself
		kPressed = 0x10,                ///< drawn pressed
		kLayoutSuspended = 0x20,        ///< a size change leaves the subviews alone
		kNotifyAlways = 0x40,           ///< hears clientSizeChanged on every resize of the parent
		kDisabled = 0x80,               ///< disabled (with its subviews)
		kAttachLeft = 0x100,            ///< size mode: left edge attached to the parent
		kAttachTop = 0x200,             ///< size mode: top edge attached
		kAttachRight = 0x400,           ///< size mode: right edge attached
		kAttachBottom = 0x800,          ///< size mode: bottom edge attached
		kSizeModeMask = 0xF00,
		kRemembered = 0x1000,           ///< layout is part of the stored view state
		kNoDragScroll = 0x2000,         ///< no automatic scrolling while a drag hovers
		kMarked = 0x4000,               ///< drawn with an extra mark
		kLayoutShownOnly = 0x8000,      ///< on a parent: size-mode layout touches only shown subviews
		kFocusExcluded = 0x10000,       ///< left out of focus searches in mode bit 0
		kWantsAncestorSize = 0x20000,   ///< wants ancestorSizeChanged
		kRelaysAncestorSize = 0x40000,  ///< relays ancestor size notifications
		kWantsAncestorMove = 0x80000,   ///< wants moved when an ancestor moves
		kRelaysAncestorMove = 0x100000, ///< relays ancestor move notifications
		kAttached = 0x200000,           ///< attached to a window
		kSizeBarrier = 0x400000,        ///< growBy leaves it and its ancestors alone
		kFrameLocked = 0x800000,        ///< setFrame refuses
		kWindowRoot = 0x1000000,        ///< a window: ends the walks up for its views (UWindow sets it)
	};

	/** Change messages the view sends its dependents. */
	enum Changes : int32
	{
		kClientSizeChanged = 11,
		kMoved = 12,
	};

	/** Keys of the attributes the base view keeps. */
	static constexpr const char8* kAncestorSizeDependents = "AncestorSizeDependents";
	static constexpr const char8* kAncestorMoveDependents = "AncestorMoveDependents";
	static constexpr const char8* kTipexID = "tipexID";

	UView ();
	UView (const URect& frame, const char16* name = nullptr);
	/** A copy of attributes, flags, rectangles, name and tooltip; no parent,
	 * no subviews, no draw device, not attached, no ancestor lists. */
	UView (const UView& other);
	UView& operator= (const UView&) = delete;
	/** Releases the subviews in order (their parent cleared first), leaves
	 * the desktop's listeners, the tooltip handler and the skin's event
	 * handlers, and tells dependents kDestroyed. */
	~UView () override;

	//--- Tree
	/** Links the view at index (0 = first, count = append) and takes over the
	 * caller's reference. False for null, a view already in a parent, this
	 * view or one of its ancestors, or an index out of range. */
	virtual bool insertView (int32 index, UView* view);
	virtual bool addView (UView* view) { return insertView (countChildren (), view); }
	/** Unlinks a subview and hands its reference back to the caller. False
	 * when the view is not a subview of this one. */
	virtual bool removeView (UView* view);
	/** Removes and releases every subview. */
	virtual void removeAllViews ();
	/** True when the view is a subview at any depth. */
	virtual bool containsView (const UView* view) const;
	virtual void bringToFront (UView* view);
	virtual void sendToBack (UView* view);

	UView* getParent () const { return parent; }
	const std::vector<UView*>& getChildren () const { return subviews; }
	int32 countChildren () const { return static_cast<int32> (subviews.size ()); }
	UView* getFirstChild () const { return subviews.empty () ? nullptr : subviews.front (); }
	UView* getLastChild () const { return subviews.empty () ? nullptr : subviews.back (); }
	UView* getChildAt (int32 index) const;
	int32 indexOfChild (const UView* view) const;
	UView* getNextChild (const UView* view) const;
	UView* getPreviousChild (const UView* view) const;
	/** Number of ancestors (0 for a root). */
	int32 getDepth () const;
	bool hasAncestor (const UView* view) const;

	//--- Searches (all walk the live tree; filters are borrowed)
	/** The nearest ancestor whose exact class is the named one. */
	UView* findAncestorOfClass (const char8* className) const;
	/** The nearest accepted ancestor; with outermost the last accepted one
	 * going up. */
	UView* findAncestor (const UViewFilter* filter, bool outermost = false) const;
	/** The nearest "UScrollView" (with bases) within maxLevels ancestors. */
	UView* findScrollView (int32 maxLevels) const;
	/** The first accepted subview in list order; deep: pre-order. */
	UView* findView (const UViewFilter* filter, bool deep) const;
	/** Adds every accepted subview (pre-order when deep) with out.add;
	 * whether out is not empty afterwards. */
	bool collectViews (const UViewFilter* filter, CmContainer& out, bool deep) const;
	bool collectViewsOfClass (const char8* className, CmContainer& out, bool deep) const;
	/** The view under a point (client coordinates): the subviews from the
	 * last to the first, skipping hidden ones (shown flag clear) and those
	 * whose frame misses the point; deep descends. This view itself when
	 * nothing below is accepted and the filter (null: every view) accepts
	 * it, else null. */
	UView* findViewAt (const UPoint& local, bool deep, const UViewFilter* filter = nullptr);
	/** This view when accepted, then the shown subviews under the point in
	 * list order (deep: their own hits). Whether anything was added. */
	bool collectViewsAt (const UPoint& local, CmContainer& out, bool deep, const UViewFilter* filter = nullptr);
	UView* findFirstChild (const UViewFilter* filter) const;
	UView* findLastChild (const UViewFilter* filter) const;
	/** The accepted subview after (before) from; null when from is no subview. */
	UView* findNextChild (const UViewFilter* filter, const UView* from) const;
	UView* findPreviousChild (const UViewFilter* filter, const UView* from) const;
	/** Focus order: a subview's descendants are tested before the subview
	 * (first: list order; last: from the last subview backwards). */
	UView* findFirstFocusable (const UViewFilter* filter) const;
	UView* findLastFocusable (const UViewFilter* filter) const;
	UView* findFirstFocusable (int32 focusMode) const;
	UView* findLastFocusable (int32 focusMode) const;
	/** The first accepted view of the focus order after (before) from was
	 * passed; a null from starts at the beginning (end). */
	UView* findNextInTree (const UViewFilter* filter, const UView* from) const;
	UView* findPreviousInTree (const UViewFilter* filter, const UView* from) const;
	/** Depth first: adds every accepted subview none of whose own subviews
	 * was added; whether a subview of this level was added. */
	bool collectInnermost (const UViewFilter* filter, CmContainer& out) const;

	//--- Names and tips
	const String& getName () const { return name; }
	virtual void setName (const char16* text) { name.assign (text ? text : u""); }
	const String& getTooltipText () const { return tooltip; }
	void setTooltip (const char16* text) { tooltip.assign (text ? text : u""); }
	/** The tooltip text is not empty, or "tipexID" holds text. */
	virtual bool hasTooltip () const;
	virtual void getTooltip (String& text) const { text = tooltip; }
	/** The text of "tipexID", or null. */
	const char8* getTipexID () const;
	/** Stores (a copy of) the identifier; null or empty removes it. */
	void setTipexID (const char8* id);
	/** A control answers its bound command; the base has none. */
	virtual bool getCommand (String& category, String& commandName) const { return false; }

	//--- Flags and state
	uint32 getFlags () const { return flags; }
	bool hasFlag (uint32 bits) const { return (flags & bits) != 0; }
	void setFlag (uint32 bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
	/** Size mode: any of kAttachLeft, kAttachTop, kAttachRight, kAttachBottom. */
	void setSizeMode (uint32 mode) { flags = (flags & ~kSizeModeMask) | (mode & kSizeModeMask); }
	uint32 getSizeMode () const { return flags & kSizeModeMask; }
	/** kLayoutSuspended on this view, with deep on the whole subtree. */
	void suspendChildLayout (bool on, bool deep = false);
	void setNotifyAlways (bool on) { setFlag (kNotifyAlways, on); }
	void setSizeBarrier (bool on) { setFlag (kSizeBarrier, on); }
	void setWantsFocus (bool on) { setFlag (kWantsFocus, on); }
	/** kFocusExcluded, only when mode bit 0 is set. */
	void setFocusExcluded (int32 mode, bool on);
	bool isFocusExcluded (int32 mode) const { return (mode & 1) != 0 && hasFlag (kFocusExcluded); }
	bool isShown () const { return hasFlag (kShown); }
	bool isAttached () const { return hasFlag (kAttached); }
	bool isPressed () const { return hasFlag (kPressed); }
	bool isMarked () const { return hasFlag (kMarked); }

	/** Shown flag set here and on every ancestor; false without parent (a
	 * window answers with its own shown flag). */
	virtual bool isVisible () const;
	/** Shows the view; attaches it when its parent is attached (or it is its
	 * own window) and repaints its frame in the parent. */
	virtual bool open ();
	/** Hides the view; detaches it and repaints its frame in the parent when
	 * it was attached. */
	virtual bool close ();
	/** Repaints the frame in the parent when the state changes. */
	virtual void setEnabled (bool state);
	/** False while kDisabled is set here or on an ancestor. */
	virtual bool isEnabled () const;
	/** kPressed; repaints the client area when it changes. */
	virtual bool setPressed (bool state);
	/** kMarked; repaints the frame in the parent when it changes. */
	virtual bool setMarked (bool state);
	/** Passes activation to the subviews from the last to the first; false
	 * when disabled. */
	virtual bool activate (bool state);
	/** Every subview in order: a "UControl" is enabled or disabled, any other
	 * view passes the call on. */
	virtual void enableControls (bool state);

	/** Attaching to a window: sets kAttached, attaches the visible subviews,
	 * then registers for ancestor notifications. */
	virtual bool attached (UView* newParent);
	/** Detaching: clears kAttached, the tooltip handler and the window forget
	 * the view, detaches the attached subviews, then unregisters. */
	virtual bool detached (UView* oldParent);

	//--- Window, scheme, input defaults
	/** The window the view is in: the parent's answer, null at a root. A
	 * window (UWindow, the view that ends the chain) answers itself. */
	virtual UWindow* getWindow () const { return parent ? parent->getWindow () : nullptr; }
	/** The parent's answer; false without parent. */
	virtual bool hasPlatformWindow () const { return parent && parent->hasPlatformWindow (); }
	/** A window drops what it keeps of a view leaving it (mouse view,
	 * initial focus view); plain views keep nothing. */
	virtual void forgetView (UView* view) {}

	//--- Window role: a window (UWindow) answers these; plain views answer
	// nothing.
	/** The window type (8: an off-screen window that keeps its focus to
	 * itself and takes no part in the desktop's mouse bookkeeping); -1 for
	 * a view that is no window. */
	virtual int32 getWindowType () const { return -1; }
	/** The view that gets the keyboard focus when the window is activated
	 * (not counted). */
	virtual UView* getInitialFocusView () const { return nullptr; }
	virtual void setInitialFocusView (UView* view) {}
	/** Replaces the window's mouse view; the previous one hears
	 * onMouseLeave at the current mouse position. */
	virtual void setMouseView (UView* view) {}
	/** The parent's scheme; at a root the process-wide delegating scheme. */
	virtual UScheme* getScheme () const;
	/** The parent's background brush; at a root brush 17 ("windowback") of
	 * the scheme (null while the scheme has no brushes). */
	virtual UBrush* getBackground () const;

	//--- Mouse (points in local client coordinates; true: handled)
	/** Routes a click down the tree: the subviews from the last to the
	 * first that are visible, enabled and whose frame holds the point; a
	 * left click moves the focus to a candidate that wants it (unless the
	 * focus already lies in a descendant of it under the click). A right
	 * click (buttons 4) reaches only views with kOwnContextClicks and their
	 * subviews; a click on a frame outside the client area goes to
	 * onFrameMouseDown. The first true ends the walk. False when disabled. */
	virtual bool onMouseDown (const UPoint& where);
	/** The subviews from the last to the first that are visible, enabled
	 * and accept the point in hitTest; the first true ends the walk. */
	virtual bool onMouseUp (const UPoint& where);
	/** Called on the window's mouse view for every move while it keeps the
	 * mouse; false gives the mouse up. */
	virtual bool onMouseMove (const UPoint& where) { return true; }
	/** Offered by the window to views under the mouse; true makes the view
	 * the mouse view. */
	virtual bool onMouseEnter (const UPoint& where) { return false; }
	/** The mouse left the mouse view; false keeps the mouse. */
	virtual bool onMouseLeave (const UPoint& where) { return true; }
	/** A click inside the frame but outside the client area (frame-local
	 * point). */
	virtual bool onFrameMouseDown (const UPoint& frameLocal) { return false; }
	/** Whether the point lies in (0, 0, client width, client height). */
	virtual bool hitTest (const UPoint& where) const;
	/** The window's current mouse position in local coordinates; false
	 * (point untouched) without window or when the window knows none. */
	virtual bool getMousePosition (UPoint& where) const;
	/** The buttons pressed now (1 left, 2 middle, 4 right, or-ed), asked of
	 * the window; 0 without window. */
	virtual int32 getMouseButtons () const;
	/** Makes this view its window's mouse view; the previous one hears
	 * onMouseLeave. */
	void becomeMouseView ();

	//--- Cursor
	/** Makes the named cursor the desktop's current cursor for this view
	 * (true at once when it already is); a name without cursor passes null
	 * on. The desktop's answer. */
	bool setCursorByName (const char8* name);
	/** The same without the lookup. */
	bool setCursor (UCursor* cursor);
	/** Resets the desktop's current cursor (no cursor, no owning view). */
	void restoreCursor ();

	//--- Keys
	/** Page Up and Page Down without modifiers scroll the nearest enclosing
	 * scroll view by a page; true when one scrolled. */
	virtual bool onKeyDown (const UKeyCode& key);
	virtual bool onKeyUp (const UKeyCode& key) { return false; }

	//--- Focus
	virtual bool wantsFocus () const { return hasFlag (kWantsFocus); }
	/** Wants the focus and is enabled. */
	bool acceptsFocus () const { return wantsFocus () && isEnabled (); }
	bool canFocus () const { return acceptsFocus (); }
	/** Asked of the window: its initial focus view when it keeps its focus
	 * to itself, else the desktop's focus view. */
	bool hasFocus () const;
	/** Asks the desktop to give the keyboard focus to this view (the window
	 * records it as its initial focus view). */
	void takeFocus ();
	virtual void onFocusGained () {}
	virtual void onFocusLost () {}
	/** Passed to the nearest "UScrollView" ancestor; nothing without one. */
	virtual void drawFocus (bool focused);
	virtual bool onDragEnter (const UPoint& where, UDragPack* pack) { return false; }
	virtual bool onDragLeave (const UPoint& where, UDragPack* pack) { return false; }
	virtual bool onDragOver (const UPoint& where, UDragPack* pack) { return true; }
	virtual bool onDrop (const UPoint& where, UDragPack* pack) { return false; }
	/** A control answers the value a plug-in parameter maps to; the base
	 * has none. */
	virtual bool mapPlugValue (const UPoint& where, bool interactiveOnly, CmObject*& value, String& valueName)
	{
		return false;
	}

	//--- Desktop
	/** The time of the controller's idle step, for views that listen. */
	virtual void desktopNotify (const int32& nowMs) {}
	/** Joins or leaves the desktop's listeners. */
	void listenToDesktop (bool on);

	//--- Ancestor notifications
	/** The list under the key (borrowing, owned by the attribute), created
	 * when asked. */
	CmLinkedList* getDependents (const char8* key, bool create);
	virtual void ancestorSizeChanged () {}

	//--- View state
	/** "ClientSize", "FrameRect" and, when any descendant has kRemembered,
	 * the sub-list "SubViews" (their attributes plus "View Depth",
	 * breadth first). */
	bool storeViewState (FAttributes& a);
	/** False without "FrameRect"; see storeViewState. */
	bool restoreViewState (FAttributes& a);

	//--- Drawing and invalidation
	/** Draws the view: area in frame-local coordinates. drawFrame, then the
	 * area clipped to the client rectangle (an inverted result collapses
	 * onto its left or top edge, and draw still runs) moved to client
	 * coordinates goes to draw; a view that wants the focus then draws its
	 * focus state. */
	virtual void paint (const URect& area);
	/** Draws the content: area in client coordinates. The base paints the
	 * shown subviews that meet the area, in list order (later ones on top). */
	virtual void draw (const URect& area);
	/** Draws what lies outside the client area (a border); may change the
	 * area. The base draws nothing. */
	virtual bool drawFrame (URect& area) { return true; }
	/** Marks an area (client coordinates) for redrawing: clipped to the
	 * visible part, moved to window coordinates and handed to the window.
	 * False without window or while not visible. A window overrides it and
	 * ends the chain. */
	virtual bool invalidateRect (const URect& area);
	/** Invalidates (0, 0, client width, client height). */
	bool invalidate ();
	/** Where the view stands, found in one walk up the tree: its window,
	 * the window offset of its client origin (getWindowOffset), the part of
	 * its client area the ancestors leave visible (getVisibleRect) and
	 * whether it is enabled (isEnabled). */
	struct Placement
	{
		UWindow* window = nullptr;
		UPoint offset;
		URect visible;
		bool enabled = true;
	};
	/** False, with nothing found, where nothing of the view can show: no
	 * window, not visible (isVisible), or clipped away by its ancestors. */
	bool findPlacement (Placement& out) const;
	/** findPlacement's walks so far (tests; main thread). */
	static uint64 countPlacementWalks ();
	/** Each part (client coordinates) invalidated as the base's
	 * invalidateRect does, through a placement found once; false where
	 * nothing was. For views that keep the base's invalidateRect: a meter
	 * whose level and peak moved marks its few rows with one walk. */
	bool invalidateParts (const Placement& placement, const URect* parts, int32 count);
	/** The parent invalidates the whole frame; false without parent. */
	bool invalidateFrame ();
	/** Invalidates the area and, unless the window collects updates, has the
	 * window draw at once. Nothing while not visible. */
	virtual bool redrawRect (const URect& area);
	/** Redraws the visible part; true when nothing is visible. */
	bool invalidateVisible ();
	/** The parent's answer; true without parent. A window answers whether it
	 * collects updates. */
	virtual bool isCollectingUpdates () const { return parent ? parent->isCollectingUpdates () : true; }
	/** A new bitmap (the caller's reference) with the view's image, its
	 * frame included when asked; a view without window (never attached, no
	 * parent) is drawn through a temporary render window. Null for a
	 * detached view that still has a parent, an attached view without
	 * window, or when no bitmap can be made. */
	virtual UBitmap* createSnapshot (bool withFrame);
	/** A window draws its invalid area now; the base (no window) does
	 * nothing. */
	virtual void redraw () {}
	/** A window answers whether the view has the keyboard focus (its initial
	 * focus view when it keeps its own focus, else the desktop's focus
	 * view); the base knows no focus. */
	virtual bool isViewFocused (const UView* view) const { return false; }

	//--- Geometry
	const URect& getFrame () const { return frame; }
	virtual const URect& getClientRect () const { return client; }
	int32 getWidth () const { return client.getWidth (); }
	int32 getHeight () const { return client.getHeight (); }
	URect& getClientSize (URect& out) const;
	URect& getFrameSize (URect& out) const;
	/** Client rectangle = (0, 0, frame width, frame height). */
	virtual void updateClientRect ();

	/** The part of the client area the ancestors' client areas leave
	 * visible, in client coordinates (geometry only, shown flags play no
	 * part); whether it is not empty. */
	bool getVisibleRect (URect& out) const;
	/** The same for the whole frame, in frame-local coordinates. */
	bool getVisibleFrameRect (URect& out) const;

	/** Adds the position of the client origin in window coordinates. */
	virtual void getWindowOffset (UPoint& p) const;
	void localToWindow (UPoint& p) const;
	void windowToLocal (UPoint& p) const;
	void frameToWindow (UPoint& p) const;
	void windowToFrame (UPoint& p) const;
	void clientToParent (UPoint& p) const;
	void parentToClient (UPoint& p) const;
	void frameToParent (UPoint& p) const;
	void parentToFrame (UPoint& p) const;
	/** Window offset, then the window's own conversion to the screen (a
	 * window overrides both; nothing more without window). */
	virtual void localToScreen (UPoint& p) const;
	virtual void screenToLocal (UPoint& p) const;
	void frameToScreen (UPoint& p) const;
	void screenToFrame (UPoint& p) const;

	/** Moves or resizes the view; the parent repaints what changed when
	 * invalidate is true. False only while the frame is locked. */
	virtual bool setFrame (const URect& newFrame, bool invalidate);
	/** The top-left corner changed: tells the move dependents, then
	 * dependents kMoved. */
	virtual void moved ();
	/** The client area changed (or the frame moved): lays the subviews out
	 * by their size modes, then tells dependents kClientSizeChanged. */
	virtual void clientSizeChanged (const URect& oldClient);
	/** Moves a subview; containers override it to constrain placement. */
	virtual bool setChildFrame (UView* child, const URect& newFrame, bool invalidate);
	/** Whether the client area may take the proposed size; on false the
	 * proposal is corrected by what the subviews could not follow. */
	virtual bool constrainSize (URect& proposedClient);
	/** Fits the frame around the shown subviews plus the margins; a negative
	 * margin leaves that dimension alone. */
	virtual void sizeToFit (int32 marginX, int32 marginY);

	/** Grows the view and its ancestors together; dx, dy become what was
	 * reached when the root limits its size. */
	void growBy (int32& dx, int32& dy);
	/** Grows towards the wanted size with its ancestors; wanted gets the
	 * reached size. */
	void resizeWithAncestors (URect& wanted, bool suspendLayout);

	//--- Drawing devices
	/** The device to draw this view on, a reference added for the caller;
	 * offset gets the position of the view's client origin on it. A view
	 * with a redirected device answers that (offset unchanged); otherwise
	 * the walk goes up, adding each view's frame and client origin, to the
	 * first view that has one. Null when no view up the tree has one. */
	virtual UDrawDevice* getDrawDevice (UPoint& offset);
	/** The view and its subviews draw into this device; counted (null
	 * drops it). */
	void setDrawDevice (UDrawDevice* device);
	/** Borrows the device while on (an offscreen drawing the view); off
	 * clears the field. */
	void redirectDrawing (UDrawDevice* device, bool on);

	/** Stack flags of insertViewMakingRoom and removeViewClosingGap. */
	enum StackFlags : int32
	{
		kVerticalStack = 1, ///< else a horizontal stack
		kAfterGivesWay = 2, ///< the siblings after the view move down (right); else those before move up (left)
	};
	/** Adds the view to a stack of subviews, moving the siblings on one side
	 * by its extent plus the gap when it meets one of them. */
	void insertViewMakingRoom (UView* view, int32 gap, int32 stackFlags);
	/** Removes the view (not released) and moves the siblings on one side
	 * back into its place. */
	void removeViewClosingGap (UView* view, int32 stackFlags);

	/** Asks the nearest ancestor that answers IScrollView to make the area
	 * (client coordinates) visible; false without one. mode 1 throttles,
	 * 2 animates. */
	virtual bool makeRectVisible (const URect& local, int32 mode);
	virtual bool makePointVisible (const UPoint& local, int32 mode);
	/** Scrolls the nearest scroll view among the first three ancestors so
	 * that the view's client origin comes to the window position (a
	 * negative coordinate leaves its axis alone); false without one or
	 * when nothing was asked of it. */
	bool scrollToPosition (const UPoint& windowPos);

protected:
	/** The size-mode rule: moves and stretches the subviews after the
	 * client area changed from oldClient. */
	void layoutChildren (const URect& oldClient);
	/** The size-mode rule for one view (a subview, or one kept aside) after
	 * the client area grew by dx, dy. */
	static void applySizeMode (UView* child, int32 dx, int32 dy);
	/** Tells the views registered for ancestor size changes. */
	void deliverAncestorSize ();
	static void checkThread ();

	UView* parent = nullptr;
	std::vector<UView*> subviews;
	uint32 flags = kShown;
	URect client;
	URect frame;
	String name;
	String tooltip;
	UDrawDevice* drawDevice = nullptr;
	bool drawDeviceCounted = false;

private:
	/** Steps of the base click routing, also applied to a subview whose own
	 * handling a right click skips. */
	bool routeMouseDown (const UPoint& where, int32 buttons);
	void focusOnClick (UView* child, const UPoint& where);
	bool isOwnWindow () const;
	void attachShownSubviews ();
	static void registerAncestor (UView* parent, UView* view, const char8* key, uint32 wants, uint32 relays);
	static void unregisterAncestor (UView* parent, UView* view, const char8* key, uint32 wants, uint32 relays);
	void collectRemembered (std::vector<UView*>& out) const;
	void collectStack (UView* view, int32 stackFlags, std::vector<UView*>& out, bool& intersects) const;
	void shiftStack (std::vector<UView*>& siblings, int32 shift, int32 stackFlags);
};
