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

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "ui/base/ugeometry.h"

#include <vector>

class UDrawDevice;

/** A view. Main thread only. */
class UView : public CmObject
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
	};

	/** Change messages the view sends its dependents. */
	enum Changes : int32
	{
		kClientSizeChanged = 11,
		kMoved = 12,
	};

	UView ();
	UView (const URect& frame, const char16* name = nullptr);
	/** A copy of attributes, flags, rectangles, name and tooltip; no parent,
	 * no subviews. */
	UView (const UView& other);
	UView& operator= (const UView&) = delete;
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

	//--- Names
	const String& getName () const { return name; }
	virtual void setName (const char16* text) { name.assign (text ? text : u""); }
	const String& getTooltipText () const { return tooltip; }
	void setTooltip (const char16* text) { tooltip.assign (text ? text : u""); }
	virtual bool hasTooltip () const { return !tooltip.isEmpty (); }

	//--- Flags and state
	uint32 getFlags () const { return flags; }
	bool hasFlag (uint32 bits) const { return (flags & bits) != 0; }
	void setFlag (uint32 bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
	/** Size mode: any of kAttachLeft, kAttachTop, kAttachRight, kAttachBottom. */
	void setSizeMode (uint32 mode) { flags = (flags & ~kSizeModeMask) | (mode & kSizeModeMask); }
	uint32 getSizeMode () const { return flags & kSizeModeMask; }
	void suspendChildLayout (bool on) { setFlag (kLayoutSuspended, on); }
	void setNotifyAlways (bool on) { setFlag (kNotifyAlways, on); }
	void setSizeBarrier (bool on) { setFlag (kSizeBarrier, on); }
	bool isShown () const { return hasFlag (kShown); }
	bool isAttached () const { return hasFlag (kAttached); }

	/** Shown flag set here and on every ancestor; false without parent. */
	virtual bool isVisible () const;
	/** Shows the view (sets kShown) and invalidates it in the parent. */
	virtual void open ();
	/** Hides the view (clears kShown) and invalidates it in the parent. */
	virtual void close ();
	virtual void setEnabled (bool state);
	/** False while kDisabled is set here or on an ancestor. */
	virtual bool isEnabled () const;
	virtual bool setPressed (bool state);

	/** Attaching to a window: sets kAttached on the view and its subtree. */
	virtual void attached (UView* newParent);
	/** Detaching from a window: clears kAttached on the view and its subtree. */
	virtual void detached (UView* oldParent);

	//--- Invalidation
	/** Marks an area (client coordinates) for redrawing. The base passes it
	 * on to the parent in the parent's client coordinates; windows and
	 * offscreen views end the walk. */
	virtual void invalidateRect (const URect& area);
	void invalidate () { invalidateRect (client); }

	//--- Geometry
	const URect& getFrame () const { return frame; }
	virtual const URect& getClientRect () const { return client; }
	int32 getWidth () const { return client.getWidth (); }
	int32 getHeight () const { return client.getHeight (); }
	URect& getClientSize (URect& out) const;
	URect& getFrameSize (URect& out) const;
	/** Client rectangle = (0, 0, frame width, frame height). */
	virtual void updateClientRect ();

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

	/** Moves or resizes the view; the parent repaints what changed when
	 * invalidate is true. False only while the frame is locked. */
	virtual bool setFrame (const URect& newFrame, bool invalidate);
	/** The top-left corner changed. */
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
	virtual void ancestorSizeChanged () {}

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
	/** The part of the client area that the ancestors' client areas leave
	 * visible, in local coordinates; shown flags play no part. False when
	 * empty. */
	bool getVisibleRect (URect& out) const;
	/** The same for the whole frame, in frame-local coordinates. */
	bool getVisibleFrameRect (URect& out) const;

protected:
	/** The size-mode rule: moves and stretches the subviews after the
	 * client area changed from oldClient. */
	void layoutChildren (const URect& oldClient);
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
	bool clipToAncestors (URect& r) const;
};
