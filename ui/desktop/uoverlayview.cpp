/*
 * Shows a view in a platform layer of its own above the host window. attached creates the layer
 * over the view's visible part, and setFrame and moved keep it in place through reposition.
 * layerOrigin, the top left of that visible part in view coordinates, links the two systems:
 * drawing adds it, while offsets and invalidation subtract it. Without a layer the view still
 * converts coordinates through its host.
 */
#include "ui/desktop/uoverlayview.h"

#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/platform/cocoawindow.h"
#include "ui/platform/iplatformwindow.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiregistries.h"

DEFINE_ABSTRACT_FCLASS (UOverlayView, &UView::metaClass, 0);

namespace
{

constexpr uint32 kOverlayViewStyle = 0x10000;

UView* makeOverlayView (FViewNode* node, IController*)
{
	int32 r[4] = {0, 0, 0, 0};
	node->getRect (r);
	return new UOverlayView (URect (r[0], r[1], r[2], r[3]));
}

} // namespace

// Skins know "overlayview" only once the application runs its start-up
// hooks; a skin read before that makes no overlay view.
ONE_TIME_STARTUP (registerOverlayViewClass, "UOverlayView", 25)
{
	return registerViewClass ("overlayview", makeOverlayView);
}

UOverlayView::UOverlayView (const URect& frame) : UWindow (frame, kOverlayViewStyle)
{
	sizeLimits = URect ();
	// The layer is placed in host window coordinates, so it has to follow when a parent moves, not
	// only when this view's own frame changes.
	setFlag (kShown | kWantsAncestorSize | kWantsAncestorMove, true);
	client = URect (0, 0, frame.getWidth (), frame.getHeight ());
}

UOverlayView::UOverlayView (const UOverlayView& other) : UWindow (other)
{
	setFlag (kShown, other.isShown ());
}

UOverlayView::~UOverlayView ()
{
	setPlatformWindow (nullptr);
}

UWindow* UOverlayView::getHostWindow () const
{
	return parent ? parent->getWindow () : nullptr;
}

// Empty without a parent or when nothing is visible. Example: visible part (10, 0, 50, 40), parent
// offset (100, 20), frame at (5, 5) and client at (0, 0) give the origin (105, 25) and the result
// (115, 25, 155, 65).
URect UOverlayView::getOverlayRect () const
{
	URect visible;
	if (!parent || !getVisibleRect (visible))
		return URect ();
	// The view's client origin in the host window: its frame origin plus
	// its parent's origin in the window.
	UPoint origin;
	parent->getWindowOffset (origin);
	origin.x += frame.left + client.left;
	origin.y += frame.top + client.top;
	return URect (visible.left + origin.x, visible.top + origin.y, visible.right + origin.x,
	              visible.bottom + origin.y);
}

void UOverlayView::reposition ()
{
	if (!platformWindow)
		return;
	URect visible;
	getVisibleRect (visible);
	// Must change together with the layer's rectangle, as both derive from the same visible part;
	// a stale value would shift the drawing.
	layerOrigin = UPoint (visible.left, visible.top);
	URect r = getOverlayRect ();
	platformWindow->setWindowRect (Point (r.left, r.top), Point (r.getWidth (), r.getHeight ()));
}

bool UOverlayView::attached (UView* newParent)
{
	// A second call makes no second layer and succeeds only for the parent the view already has.
	if (isAttached ())
		return newParent == parent;
	UWindow* host = newParent ? newParent->getWindow () : nullptr;
	if (host && host->getPlatformWindow ())
	{
		URect visible;
		getVisibleRect (visible);
		layerOrigin = UPoint (visible.left, visible.top);
		URect r = getOverlayRect ();
		auto layer = IPtr<IPlatformWindow>::adopt (createOverlayLayer (this, r, host->getPlatformWindow ()));
		if (layer)
		{
			setPlatformWindow (layer.get ());
			layer->show (true);
		}
	}
	// Names UView directly, so UWindow's handling is bypassed; detached does the same.
	const bool result = UView::attached (newParent);
	invalidateRect (URect (0, 0, client.getWidth (), client.getHeight ()));
	return result;
}

bool UOverlayView::detached (UView* oldParent)
{
	if (platformWindow)
		platformWindow->show (false);
	setPlatformWindow (nullptr);
	return UView::detached (oldParent);
}

bool UOverlayView::invalidateRect (const URect& area)
{
	if (!platformWindow)
		return false;
	URect visible;
	getVisibleFrameRect (visible);
	// The visible frame in layer coordinates.
	const int32 dx = client.left + layerOrigin.x;
	const int32 dy = client.top + layerOrigin.y;
	Rect bounds (visible.left - dx, visible.top - dy, visible.right - dx, visible.bottom - dy);
	Rect r;
	// The area is taken in layer coordinates. With layerOrigin.x at 10 and client.left at 0, a
	// visible frame from 10 to 50 becomes 0 to 40, so an area from 30 to 60 is cut to 30 to 40.
	if (!bounds.intersect (area, r) || r.isEmpty ())
		return false;
	platformWindow->invalidateRect (r);
	return true;
}

bool UOverlayView::setFrame (const URect& newFrame, bool invalidate)
{
	if (!newFrame.differs (frame))
		return false;
	if (!UView::setFrame (newFrame, invalidate))
		return false;
	// Only after the base has stored the new frame, which getOverlayRect reads.
	reposition ();
	return true;
}

void UOverlayView::moved ()
{
	reposition ();
	UView::moved ();
}

void UOverlayView::getWindowOffset (UPoint& p) const
{
	// The parent's offset is not added: the sum ends here, because the layer is the surface
	// children draw into.
	p.x -= layerOrigin.x;
	p.y -= layerOrigin.y;
}

UDrawDevice* UOverlayView::getDrawDevice (UPoint& offset)
{
	offset.x -= layerOrigin.x;
	offset.y -= layerOrigin.y;
	return UWindow::getDrawDevice (offset);
}

void UOverlayView::drawOverlayContent (const URect& area)
{
	URect r (area);
	UWindow::drawFrame (r); // the layer is transparent again there
	// Back from layer to view coordinates: with layerOrigin.x at 10, a strip from 0 to 40 is drawn
	// as 10 to 50.
	UView::draw (URect (r.left + layerOrigin.x, r.top + layerOrigin.y, r.right + layerOrigin.x, r.bottom + layerOrigin.y));
}

void UOverlayView::localToScreen (UPoint& p) const
{
	if (platformWindow)
	{
		platformWindow->localToScreen (p);
		return;
	}
	// Without a layer: through the host, as a plain view.
	if (UWindow* host = getHostWindow ())
	{
		UPoint origin;
		parent->getWindowOffset (origin);
		p.x += origin.x + frame.left + client.left;
		p.y += origin.y + frame.top + client.top;
		host->localToScreen (p);
	}
}

void UOverlayView::screenToLocal (UPoint& p) const
{
	// Converts the view's (0, 0) to the screen and subtracts it, which is enough because the
	// mapping only shifts. With that origin at (300, 200), the point (310, 205) becomes (10, 5).
	UPoint origin;
	localToScreen (origin);
	p.x -= origin.x;
	p.y -= origin.y;
}

bool UOverlayView::getMousePosition (UPoint& where) const
{
	UWindow* host = getHostWindow ();
	if (!host || !host->getMousePosition (where))
		return false;
	// The host answers in its own coordinates; subtracting the overlay's corner makes the point
	// relative to the layer.
	URect r = getOverlayRect ();
	where.x -= r.left;
	where.y -= r.top;
	return true;
}

int32 UOverlayView::getMouseButtons () const
{
	UWindow* host = getHostWindow ();
	return host ? host->getMouseButtons () : 0;
}
