// UScrollView: a window onto a larger view, the target, which it moves
// under that window when a scroll value changes: through a scroll bar, the
// wheel, a middle-button drag, line and page commands, code, or a request to
// make a rectangle visible. It owns an inner clipping view (UScrollClient)
// whose only subview is the target, up to two scroll bars made by the
// scheme, an optional title view above the content and one scroll value per
// axis (UScrollValue), of which it is a dependent: whatever changes a value,
// the target moves by the same rule, reusing the pixels on screen where it
// can (the platform window's scrollRect) and redrawing only what was
// uncovered.
//
// Positions are integers in value units; an axis may have a step (pixels
// per unit; 0 or less: one pixel).
//
// UScroller: the auto-scroller of drags. While the mouse rests near or
// beyond an edge of the visible part, prepare finds the step and scroll
// applies it, paced by sleeping (UController::sleep), never by a timer.
//
// Main thread only: value changes, messages, drawing and the hand-scrolling
// loop.
#pragma once

#include "ui/base/guardptr.h"
#include "ui/graphics/ubrush.h"
#include "ui/views/iscrollview.h"
#include "ui/views/uanimator.h"
#include "ui/views/uview.h"

class UScrollView;
class UValue;

/** The inner clipping view of a scroll view; its only subview is the
 * target. It paints the background around the target and passes size
 * changes ("UpdateSize") and context-menu requests on to it. */
class UScrollClient : public UView
{
public:
	DECLARE_CMCLASS (UScrollClient, UView)

	UScrollClient () = default;
	/** The background starts as the scheme's "workarea" brush (22), white
	 * while the scheme has none. */
	explicit UScrollClient (const URect& size);
	UScrollClient (const UScrollClient& other) = default;

	/** "ContextMenu" whose "BaseView" is this view goes to the target. */
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	UBrush* getBackground () const override { return const_cast<UBrush*> (&background); }
	/** The target hears "UpdateSize" ("OldSize", "NewSize") and follows the
	 * container's height or width when the scroll view asks for it. */
	void clientSizeChanged (const URect& oldClient) override;
	/** A new frame of the target brings the scroll bars up to date. */
	bool setChildFrame (UView* child, const URect& newFrame, bool invalidate) override;

	void setBackground (const UBrush& brush) { background = brush; }
	UView* getTarget () const { return getFirstChild (); }
	UScrollView* getScrollView () const;

private:
	UBrush background;
};

class UScrollView : public UView, public IScrollView
{
public:
	DECLARE_CMCLASS (UScrollView, UView)

	/** Style bits (the skin's words). */
	enum Style : uint64
	{
		kHScroll = 0x1,                ///< "hscroll": a horizontal bar below the container
		kVScroll = 0x2,                ///< "vscroll": a vertical bar right of the container
		kTitle = 0x4,                  ///< "title": the title view above the container
		kTitleGap = 0x8,               ///< "titlegap": 2 more pixels below the title
		kBorder = 0x10,                ///< "border": a 2-pixel border
		kOutline = 0x20,               ///< "outline": a 1-pixel outline
		kMoveTitle = 0x40,             ///< "movetitle": the title moves horizontally with the content
		kTransparent = 0x80,           ///< "transparent": the container paints no background
		kTransparentContent = 0x100,   ///< "transparentcontent": only what the target leaves uncovered
		kSlaveTargetVertical = 0x200,  ///< "slavetargetvertical": the vertical range is kept by others
		kSlaveTargetHorizontal = 0x400, ///< "slavetargethorizontal"
		kNoScreenCopy = 0x800,         ///< "noscreencopy": scrolling repaints instead of copying
		kScrollWheelHorizontal = 0x1000, ///< "scrollwheelhorizontal"
		kDisplaceNeighbours = 0x2000,  ///< "displaceneighbours": narrow bars hide their neighbours
		kKeepEditControl = 0x4000,     ///< "keepeditcontrol": scrolling keeps an in-place edit
		kAutoHideHorizontal = 0x8000,  ///< "autohidehorizontal"
		kAutoHideVertical = 0x10000,   ///< "autohidevertical"
		kAdjustTargetWidth = 0x20000,  ///< "adjusttargetwidth": the target takes the container's width
		kAdjustTargetHeight = 0x40000, ///< "adjusttargetheight": the target takes the container's height
	};

	/** Directions of line and page scrolling. */
	enum Direction : int32
	{
		kRight = 1,
		kLeft = -1,
		kDown = 2,
		kUp = -2,
	};

	/** Flags of makeVisible. */
	enum VisibleFlags : int32
	{
		kThrottle = 1,
		kAnimate = 2,
	};

	/** The view attribute of the throttle: the tick count of the last
	 * throttled scroll. */
	static constexpr const char8* kLastScroll = "lastScroll";
	/** The bar narrower than this hides its neighbours and takes their room. */
	static constexpr int32 kMinBarWithNeighbours = 60;
	static constexpr int32 kAnimationMs = 350;

	/** Leaves target, container, title, bars and values null (for classes
	 * that build their parts themselves). */
	UScrollView ();
	/** A width or height of -1 fits that dimension to the target (and the
	 * bar across it). titleHeight -1 takes the scheme's
	 * "columnheaderheight". */
	UScrollView (const URect& size, uint64 style, UView* target, int32 titleHeight);
	/** The same style, steps and frame with a container and values of its
	 * own; no target and no title view. */
	UScrollView (const UScrollView& other);
	~UScrollView () override;

	//--- FUnknown, for both faces: answers IScrollView.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- Parts
	/** The target: the container's only subview. */
	UView* getClientView () const { return container ? container->getTarget () : nullptr; }
	/** Replaces the target (the container holds it; the caller's reference
	 * is taken over); the next value change moves the new one. True. */
	bool setClientView (UView* newTarget);
	UScrollClient* getContainer () const { return container; }
	UView* getTitleView () const { return titleView; }
	/** False without "title"; else the previous title view goes and the new
	 * one (caller's reference taken over) is added; the caller places it. */
	bool setTitleView (UView* view);
	int32 getTitleHeight () const { return titleHeight; }
	void setTitleHeight (int32 height);
	UView* getHorizontalBar () const { return horizontalBar; }
	UView* getVerticalBar () const { return verticalBar; }

	//--- Values and positions
	UValue* getHorizontalValue () const { return horizontalValue; }
	UValue* getVerticalValue () const { return verticalValue; }
	/** Binds another value (counted): the bar of the axis shows it, the
	 * ranges follow. */
	void setHorizontalValue (UValue* value);
	void setVerticalValue (UValue* value);
	int32 getHorizontalPosition () const;
	int32 getVerticalPosition () const;
	/** setValue on the axis's value: dependents hear it, its target does not. */
	void setHorizontalPosition (int32 position);
	void setVerticalPosition (int32 position);
	/** Pixels per unit of each axis (0 or less: one pixel). True. */
	bool setScrollStep (int32 horizontal, int32 vertical);
	int32 getHorizontalStep () const { return horizontalStep; }
	int32 getVerticalStep () const { return verticalStep; }
	/** Wheel distance per notch in pixels (-1: automatic). */
	void setWheelStep (int32 horizontal, int32 vertical);
	/** The line step (a scroll bar's arrow, a line command) the axis's
	 * scroll value gets at every range update, in pixels: 0 or less leaves
	 * a fifth of the visible extent. An axis with a scroll step keeps one
	 * unit. */
	void setLineStep (int32 horizontal, int32 vertical);
	int32 getHorizontalLineStep () const { return horizontalLineStep; }
	int32 getVerticalLineStep () const { return verticalLineStep; }

	//--- Style and geometry
	uint64 getStyle () const { return style; }
	bool hasStyle (uint64 bits) const { return (style & bits) != 0; }
	/** Adds bits; bars appear. Whether a bar (or, when the scheme makes
	 * none, the room of one) was added. */
	bool setStyle (uint64 bits);
	/** Removes bits; bars disappear and their axis goes back to 0. Whether a
	 * bar (or its room) was removed. */
	bool clearStyle (uint64 bits);
	/** Room kept free at the ends of the bars (-1 or more replaces that
	 * side; only 1 or more takes effect). */
	void setHorizontalNeighbourSpace (int32 left, int32 right);
	void setVerticalNeighbourSpace (int32 top, int32 bottom);
	void setBackground (const UBrush& brush);
	/** The container's rectangle in client coordinates. */
	void getContainerRect (URect& r);
	/** The container's client size moved by its frame origin; false without
	 * a container. */
	bool getContainerFrame (URect& r) const;
	int32 getVisibleWidth () const;
	int32 getVisibleHeight () const;
	/** A bar's thickness, as the scheme makes it (0 without a scheme). */
	int32 scrollBarWidth () const;
	void getHorizontalBarRect (URect& r);
	void getVerticalBarRect (URect& r);
	void placeHorizontalBar ();
	void placeVerticalBar ();
	/** Automatic hiding and showing of the bars, then the value ranges. */
	void updateScrollBars ();
	/** The ranges, page sizes and steps of both values from the container
	 * and the target. */
	void updateRanges ();
	/** Converts the point (client coordinates) into the target's; whether
	 * it lies in the target's client area. */
	bool isInTarget (UPoint& point) const;
	/** Converts a point from the view's client coordinates into those of its
	 * ancestor that sits in a scroll client (or, outside any scroll view, of
	 * its outermost ancestor below the window). True. */
	static bool convertToTarget (UView* view, UPoint& point);
	bool isCornerReserved () const { return cornerReserved; }

	//--- Scrolling (scroll movement)
	/** Moves the value of the direction's axis by its line or page step;
	 * false for another direction or without a UScrollValue there. */
	bool scrollByLine (int32 direction);
	bool scrollByPage (int32 direction) override;
	/** setValueAndNotify; whether the value reads differently afterwards. */
	static bool changeValue (UValue* value, int32 newValue);

	//--- Making rectangles visible
	/** rect in the target's client coordinates; flags kThrottle,
	 * kAnimate. Whether a position changed (always true when animated). */
	virtual bool makeVisible (const URect& rect, int32 flags) override;
	/** The constrained value the axis needs so that wanted (in the same
	 * coordinates as visible) comes into view; the value is not changed. */
	int32 computeHorizontalPosition (const URect& visible, const URect& wanted);
	int32 computeVerticalPosition (const URect& visible, const URect& wanted);
	/** Consecutive throttled scrolls of the view lie at least the interval
	 * (40 ms when 0 or less) apart: sleeps the rest. */
	static void throttleScroll (UView* view, int32 interval);

	/** Receives animated scroll positions: channel 0 the vertical value,
	 * channel 1 the horizontal value. Does not keep the scroll view alive
	 * and forgets it when it goes. */
	class AnimationTarget : public FObject, public IValueAnimationTarget
	{
	public:
		DECLARE_FCLASS (AnimationTarget, FObject)

		explicit AnimationTarget (UScrollView* view = nullptr) : scrollView (view) {}
		tresult queryInterface (const TUID _iid, void** obj) override;
		uint32 addRef () override { return FObject::addRef (); }
		uint32 release () override { return FObject::release (); }
		bool setAnimatedValue (int32 channel, double value) override;

	private:
		GuardPtr<UScrollView> scrollView;
	};

	//--- UView
	/** A value changed: moves the target (screen copy where it can). */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Wheel"; "ContextMenu" is never handled; others go to the target. */
	int32 handleMessage (FMessage* message) override;
	bool drawFrame (URect& area) override;
	/** A middle-button drag scrolls by hand. */
	bool onMouseDown (const UPoint& where) override;
	void clientSizeChanged (const URect& oldClient) override;
	void updateClientRect () override;
	bool detached (UView* oldParent) override;
	bool attached (UView* newParent) override;
	UBrush* getBackground () const override;

protected:
	uint64 style = 0;
	bool cornerReserved = false;
	UScrollClient* container = nullptr;
	UView* titleView = nullptr;
	int32 titleHeight = 0;
	URect neighbourSpace {-1, -1, -1, -1};
	UView* horizontalBar = nullptr;
	UView* verticalBar = nullptr;
	UValue* horizontalValue = nullptr;
	UValue* verticalValue = nullptr;
	int32 lastHorizontalOffset = 0;
	int32 lastVerticalOffset = 0;
	int32 horizontalStep = -1;
	int32 verticalStep = -1;
	int32 horizontalWheelStep = -1;
	int32 verticalWheelStep = -1;
	int32 horizontalLineStep = -1;
	int32 verticalLineStep = -1;

	int32 titleStrip () const;
	/** Builds the container, the values and the bars the style asks for. */
	void buildParts (UView* newTarget);
	void createBar (bool vertical);
	void removeBar (bool vertical);
	/** Gives the bar its rectangle, hiding or showing the neighbours at its
	 * ends when "displaceneighbours" asks for it. */
	void placeBar (bool vertical, bool displace);
	void displaceNeighbours (URect& r, bool vertical);
	void updateCornerReservation ();
	void updateRange (bool vertical);
	void placeContainer ();
	void bindValue (UValue*& slot, UValue* value, bool vertical);
	/** The offset of the axis in pixels from its value. */
	int32 pixelOffset (bool vertical) const;
	bool handleWheel (FMessage* message);
	/** A line or page step of the direction's axis (setValue). */
	bool scrollBy (int32 direction, bool page);
	void scrollByHand (const UPoint& where);
	int32 computePosition (bool vertical, const URect& visible, const URect& wanted);
};

/** The auto-scroller of drags and selection loops. */
class UScroller : public CmObject
{
public:
	DECLARE_CMCLASS (UScroller, CmObject)

	/** margin: the half-size of the square around the mouse that is to be
	 * visible, and the least interval in milliseconds between two applied
	 * steps (40 when 0 or less). */
	explicit UScroller (int32 margin = 20) : margin (margin) {}
	/** Copies the margin, the pending steps and the scroll view found. */
	UScroller (const UScroller& other) = default;

	/** Forgets the scroll view and the pending steps. */
	void reset ();
	/** Finds the scroll view above the view and the steps that bring the
	 * square around the mouse into view; false when there is no scroll
	 * view or nothing to scroll. */
	bool prepare (UView* view);
	/** Applies the pending steps, delivers the deferred changes and paces
	 * itself by the margin. Nothing without a scroll view. */
	void scroll ();

	UScrollView* getScrollView () const { return scrollView.get (); }
	int32 getPendingHorizontal () const { return pendingHorizontal; }
	int32 getPendingVertical () const { return pendingVertical; }
	int32 getMargin () const { return margin; }
	void setMargin (int32 value) { margin = value; }

private:
	GuardPtr<UScrollView> scrollView;
	int32 margin;
	int32 pendingHorizontal = 0;
	int32 pendingVertical = 0;
};
