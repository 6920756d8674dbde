// UOverlayView: a view whose drawing lies above the other content of its
// window. It sits in a host window's view tree like any view (layout,
// frame, mouse and keys are a view's), but it draws onto a layer of its
// own (CocoaOverlayViewLayer) that the platform composites over the host
// window's content at the view's place, never into the host's surface and
// never as a transparent window of the window system.
//
// The view is a window (UWindow) so that its subviews find their window,
// draw device and invalidation in it: their window coordinates are the
// layer's. The layer exists while the view is attached to a window that has
// a platform window; it follows every frame change of the view and every
// move and size change of its ancestors.
//
// Main thread only.
#pragma once

#include "ui/desktop/uwindow.h"

class UOverlayView : public UWindow
{
public:
	/** Its class record descends from UView: skins and searches see a
	 * view, not a window. */
	DECLARE_CMCLASS (UOverlayView, UView)

	/** Style 0x10000 (no activation), no controller; shown, hearing size
	 * changes and moves of every ancestor. */
	explicit UOverlayView (const URect& frame = URect ());
	UOverlayView (const UOverlayView& other);
	~UOverlayView () override;

	int32 getWindowType () const override { return kOverlayWindow; }

	/** Draws nothing into the host: the layer draws the view. */
	void draw (const URect& area) override {}
	void paint (const URect& area) override {}
	/** The layer's drawing: the view's frame and content for the area
	 * (layer coordinates) on the layer's device, over a transparent
	 * ground. */
	void drawOverlayContent (const URect& area);

	/** Neither opens nor closes a window of its own. */
	bool open () override { return true; }
	bool close () override { return true; }
	void doClose () override {}

	//--- A view's behaviour instead of the window's.
	bool onMouseDown (const UPoint& where) override { return UView::onMouseDown (where); }
	bool onMouseUp (const UPoint& where) override { return UView::onMouseUp (where); }
	bool onMouseMove (const UPoint& where) override { return UView::onMouseMove (where); }
	bool onMouseEnter (const UPoint& where) override { return UView::onMouseEnter (where); }
	bool onMouseLeave (const UPoint& where) override { return UView::onMouseLeave (where); }
	bool onKeyUp (const UKeyCode& key) override { return UView::onKeyUp (key); }
	/** Its host's activation reaches it as a view's: it never becomes the
	 * desktop's active window (that stays the host, where keys go). */
	bool activate (bool state) override { return UView::activate (state); }
	bool isVisible () const override { return UView::isVisible (); }
	bool isEnabled () const override { return UView::isEnabled (); }
	void setEnabled (bool state) override { UView::setEnabled (state); }
	bool isCollectingUpdates () const override { return UView::isCollectingUpdates (); }
	UScheme* getScheme () const override { return UView::getScheme (); }
	UBrush* getBackground () const override { return UView::getBackground (); }
	bool constrainSize (URect& proposed) override { return UView::constrainSize (proposed); }
	void clientSizeChanged (const URect& oldClient) override { UView::clientSizeChanged (oldClient); }
	void updateClientRect () override { UView::updateClientRect (); }
	bool keepsOnScreen () const override { return false; }
	/** The pointer in layer coordinates, from the host window. */
	bool getMousePosition (UPoint& where) const override;
	int32 getMouseButtons () const override;

	/** Without a layer nothing (false); otherwise the area (layer
	 * coordinates, as the subviews hand it up), clipped to the visible
	 * frame, goes to the layer. */
	bool invalidateRect (const URect& area) override;
	/** Only for another rectangle: the view's set-frame, then the layer
	 * follows. False for the current frame. */
	bool setFrame (const URect& newFrame, bool invalidate) override;
	/** The layer follows, then the view's handling. */
	void moved () override;
	void ancestorSizeChanged () override { reposition (); }
	/** When not attached yet: a layer over the host window's platform
	 * window, shown, then the view's attach. When attached: whether the
	 * parent is that view. */
	bool attached (UView* newParent) override;
	/** The layer goes, then the view's detach. */
	bool detached (UView* oldParent) override;

	/** Window coordinates of the subviews are the layer's: the layer
	 * starts at the visible part's corner. */
	void getWindowOffset (UPoint& p) const override;
	/** The layer's device, offset to the layer's corner. */
	UDrawDevice* getDrawDevice (UPoint& offset) override;
	/** Layer coordinates to the screen: through the layer's place in the
	 * host window. */
	void localToScreen (UPoint& p) const override;
	void screenToLocal (UPoint& p) const override;

	/** The visible part of the view in the host window's coordinates; empty
	 * without host. */
	URect getOverlayRect () const;
	/** The window that holds the view (not counted), or null. */
	UWindow* getHostWindow () const;
	bool hasLayer () const { return platformWindow != nullptr; }

private:
	UPoint layerOrigin; ///< the layer's corner in the view's client coordinates

	/** The layer takes the overlay rectangle. */
	void reposition ();
};
