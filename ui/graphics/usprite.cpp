/*
 * Lets a picture be dragged above a host view while it is drawn by a callback. Positions are kept
 * in host coordinates and converted to window coordinates on each update, because the view that
 * draws is a child of the window. Showing creates that view and registers with the host, whose
 * move messages then reposition it; hiding undoes both.
 */
#include "ui/graphics/usprite.h"

#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"

#include <algorithm>

DEFINE_FCLASS (USprite, &CmObject::metaClass, 0);

namespace
{
void spriteShift (URect& r, int32 dx, int32 dy)
{
	r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
}
} // namespace
DEFINE_FCLASS (USpriteView, &UView::metaClass, 0);

USprite::USprite (UView* host, const URect& rect, DrawFunction draw, const UPoint& grabPoint, CmObject* client)
: drawFunction (draw), client (client), size (rect), host (host)
{
	if (host && host->getWindow ())
	{
		grabOffset = UPoint (grabPoint.x - rect.left, grabPoint.y - rect.top);
		position = UPoint (rect.left, rect.top);
		size = URect (0, 0, rect.getWidth (), rect.getHeight ());
	}
}

// The view is left null, so two sprites never share one and destroying the copy cannot take down
// the original's.
USprite::USprite (const USprite& other)
: CmObject (other), drawFunction (other.drawFunction), client (other.client), size (other.size),
  grabOffset (other.grabOffset), position (other.position), host (other.host)
{
}

USprite::~USprite ()
{
	hide ();
}

void USprite::show ()
{
	if (view || !host)
		return;
	UWindow* window = host->getWindow ();
	if (!window)
		return;
	view = new USpriteView (URect (0, 0, size.getWidth (), size.getHeight ()), this);
	// Needs view already set, and runs before addView so that the view enters the window at its
	// final frame.
	updatePosition (true);
	// The window takes one reference, the sprite keeps its own.
	view->addRef ();
	window->addView (view);
	host->addDependent (this);
}

void USprite::hide ()
{
	if (!view)
		return;
	if (host)
		host->removeDependent (this);
	USpriteView* old = view;
	// Cleared before the removal, so a nested hide or updatePosition returns early; forgetSprite
	// then makes any later draw of the old view do nothing.
	view = nullptr;
	old->forgetSprite ();
	if (UView* parent = old->getParent ())
	{
		old->invalidateFrame ();
		if (parent->removeView (old))
			old->release ();
	}
	old->release ();
}

void USprite::moveTo (const UPoint& mouse)
{
	UPoint p (mouse.x - grabOffset.x, mouse.y - grabOffset.y);
	if (p == position)
		return;
	position = p;
	updatePosition (true);
}

void USprite::setDrawFunction (DrawFunction function)
{
	drawFunction = function;
	if (view)
		view->invalidate ();
}

void USprite::updatePosition (bool redraw)
{
	if (!view || !host)
		return;
	UPoint p (position);
	host->localToWindow (p);
	URect frame (0, 0, size.getWidth (), size.getHeight ());
	spriteShift (frame, p.x, p.y);
	view->setFrame (frame, redraw);
}

void USprite::updateFrom (CmObject* sender, int32 message)
{
	if (sender == host && message == UView::kMoved)
		updatePosition (false);
}

void USpriteView::draw (const URect&)
{
	if (!sprite || !sprite->getDrawFunction ())
		return;
	UView* host = sprite->getHost ();
	if (!host)
		return;
	UDrawPort port (this);
	URect visible;
	host->getVisibleRect (visible);
	// Host client coordinates to this view's: through the window.
	UPoint hostOrigin, ownOrigin;
	host->getWindowOffset (hostOrigin);
	getWindowOffset (ownOrigin);
	// Host at window (50, 20), sprite view at (80, 30): the shift is (-30, -10), so visible x
	// 0..50 becomes -30..20 and a 60-wide view is clipped to 0..20.
	spriteShift (visible, hostOrigin.x - ownOrigin.x, hostOrigin.y - ownOrigin.y);
	URect own (0, 0, getWidth (), getHeight ());
	URect clip (std::max (visible.left, own.left), std::max (visible.top, own.top), std::min (visible.right, own.right),
	            std::min (visible.bottom, own.bottom));
	// Without overlap the intersection comes out inverted; it is collapsed to an empty rectangle.
	if (clip.right < clip.left)
		clip.right = clip.left;
	if (clip.bottom < clip.top)
		clip.bottom = clip.top;
	port.setClipRect (clip);
	sprite->getDrawFunction () (port, *sprite);
}
