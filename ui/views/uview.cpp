#include "ui/views/uview.h"

#include "ui/graphics/udrawdevice.h"
#include "ui/platform/iplatformeventhandler.h"

#include <algorithm>
#include <cassert>
#include <utility>

DEFINE_FCLASS (UView, &CmObject::metaClass, 1);

void UView::checkThread ()
{
#ifndef NDEBUG
	IPlatformEventHandler* platform = getPlatformEventHandler ();
	assert ((platform == nullptr || platform->isMainThread ()) && "views are used on the main thread only");
#endif
}

UView::UView ()
{
	checkThread ();
}

UView::UView (const URect& frameRect, const char16* text) : frame (frameRect)
{
	checkThread ();
	client = URect (0, 0, frame.getWidth (), frame.getHeight ());
	setName (text);
}

UView::UView (const UView& other)
: CmObject (other),
  flags (other.flags & ~(kAttached | kRelaysAncestorSize | kRelaysAncestorMove | kFrameLocked)),
  client (other.client),
  frame (other.frame),
  name (other.name),
  tooltip (other.tooltip)
{
	checkThread ();
}

UView::~UView ()
{
	checkThread ();
	std::vector<UView*> children;
	children.swap (subviews);
	for (UView* child : children)
	{
		child->parent = nullptr;
		child->release ();
	}
	setDrawDevice (nullptr);
}

//--- Tree ----------------------------------------------------------------

bool UView::insertView (int32 index, UView* view)
{
	checkThread ();
	if (view == nullptr || view == this || view->parent != nullptr || view->containsView (this))
		return false;
	if (index < 0 || index > countChildren ())
		return false;
	subviews.insert (subviews.begin () + index, view);
	view->parent = this;
	view->updateClientRect ();
	if (isAttached ())
	{
		view->attached (this);
		invalidateRect (view->frame);
	}
	return true;
}

bool UView::removeView (UView* view)
{
	checkThread ();
	auto it = std::find (subviews.begin (), subviews.end (), view);
	if (view == nullptr || it == subviews.end ())
		return false;
	if (isAttached ())
	{
		if (view->isAttached ())
			view->detached (this);
		if (isVisible ())
			invalidateRect (view->frame);
	}
	subviews.erase (std::find (subviews.begin (), subviews.end (), view));
	view->parent = nullptr;
	return true;
}

void UView::removeAllViews ()
{
	checkThread ();
	while (!subviews.empty ())
	{
		UView* child = subviews.front ();
		removeView (child);
		child->release ();
	}
}

bool UView::containsView (const UView* view) const
{
	return view != nullptr && view->hasAncestor (this);
}

void UView::bringToFront (UView* view)
{
	checkThread ();
	auto it = std::find (subviews.begin (), subviews.end (), view);
	if (view != nullptr && it != subviews.end ())
	{
		subviews.erase (it);
		subviews.push_back (view);
	}
}

void UView::sendToBack (UView* view)
{
	checkThread ();
	auto it = std::find (subviews.begin (), subviews.end (), view);
	if (view != nullptr && it != subviews.end ())
	{
		subviews.erase (it);
		subviews.insert (subviews.begin (), view);
	}
}

UView* UView::getChildAt (int32 index) const
{
	return index >= 0 && index < countChildren () ? subviews[static_cast<size_t> (index)] : nullptr;
}

int32 UView::indexOfChild (const UView* view) const
{
	if (view == nullptr)
		return -1;
	auto it = std::find (subviews.begin (), subviews.end (), view);
	return it == subviews.end () ? -1 : static_cast<int32> (it - subviews.begin ());
}

UView* UView::getNextChild (const UView* view) const
{
	int32 index = indexOfChild (view);
	return index < 0 ? nullptr : getChildAt (index + 1);
}

UView* UView::getPreviousChild (const UView* view) const
{
	int32 index = indexOfChild (view);
	return index <= 0 ? nullptr : getChildAt (index - 1);
}

int32 UView::getDepth () const
{
	int32 depth = 0;
	for (const UView* v = parent; v != nullptr; v = v->parent)
		depth++;
	return depth;
}

bool UView::hasAncestor (const UView* view) const
{
	if (view == nullptr)
		return false;
	for (const UView* v = parent; v != nullptr; v = v->parent)
		if (v == view)
			return true;
	return false;
}

//--- State ---------------------------------------------------------------

bool UView::isVisible () const
{
	return isShown () && parent != nullptr && parent->isVisible ();
}

void UView::open ()
{
	checkThread ();
	if (isShown ())
		return;
	setFlag (kShown, true);
	if (parent != nullptr)
		parent->invalidateRect (frame);
}

void UView::close ()
{
	checkThread ();
	if (!isShown ())
		return;
	bool wasVisible = isVisible ();
	setFlag (kShown, false);
	if (parent != nullptr && wasVisible)
		parent->invalidateRect (frame);
}

void UView::setEnabled (bool state)
{
	checkThread ();
	if (state == !hasFlag (kDisabled))
		return;
	setFlag (kDisabled, !state);
	invalidate ();
}

bool UView::isEnabled () const
{
	if (hasFlag (kDisabled))
		return false;
	return parent == nullptr || parent->isEnabled ();
}

bool UView::setPressed (bool state)
{
	checkThread ();
	if (state != hasFlag (kPressed))
	{
		setFlag (kPressed, state);
		invalidate ();
	}
	return state;
}

void UView::attached (UView*)
{
	setFlag (kAttached, true);
	for (UView* child : subviews)
		child->attached (this);
}

void UView::detached (UView*)
{
	for (UView* child : subviews)
		if (child->isAttached ())
			child->detached (this);
	setFlag (kAttached, false);
}

void UView::invalidateRect (const URect& area)
{
	if (parent == nullptr || !isShown () || area.isEmpty ())
		return;
	URect inParent (area);
	inParent.moveTo (Point (area.left + frame.left + client.left, area.top + frame.top + client.top));
	parent->invalidateRect (inParent);
}

//--- Geometry ------------------------------------------------------------

URect& UView::getClientSize (URect& out) const
{
	out = URect (0, 0, client.getWidth (), client.getHeight ());
	return out;
}

URect& UView::getFrameSize (URect& out) const
{
	out = URect (0, 0, frame.getWidth (), frame.getHeight ());
	return out;
}

void UView::updateClientRect ()
{
	client = URect (0, 0, frame.getWidth (), frame.getHeight ());
}

void UView::getWindowOffset (UPoint& p) const
{
	if (parent != nullptr)
		parent->getWindowOffset (p);
	p.x += frame.left + client.left;
	p.y += frame.top + client.top;
}

void UView::localToWindow (UPoint& p) const
{
	UPoint o;
	getWindowOffset (o);
	p.x += o.x;
	p.y += o.y;
}

void UView::windowToLocal (UPoint& p) const
{
	UPoint o;
	getWindowOffset (o);
	p.x -= o.x;
	p.y -= o.y;
}

void UView::frameToWindow (UPoint& p) const
{
	localToWindow (p);
	p.x -= client.left;
	p.y -= client.top;
}

void UView::windowToFrame (UPoint& p) const
{
	windowToLocal (p);
	p.x += client.left;
	p.y += client.top;
}

void UView::clientToParent (UPoint& p) const
{
	p.x += frame.left + client.left;
	p.y += frame.top + client.top;
}

void UView::parentToClient (UPoint& p) const
{
	p.x -= frame.left + client.left;
	p.y -= frame.top + client.top;
}

void UView::frameToParent (UPoint& p) const
{
	p.x += frame.left;
	p.y += frame.top;
}

void UView::parentToFrame (UPoint& p) const
{
	p.x -= frame.left;
	p.y -= frame.top;
}

bool UView::setFrame (const URect& newFrame, bool invalidate)
{
	checkThread ();
	if (hasFlag (kFrameLocked))
		return false;
	if (newFrame.equals (frame))
		return true;
	URect oldClient (client);
	bool sameCorner = newFrame.left == frame.left && newFrame.top == frame.top;
	if (parent != nullptr && invalidate)
	{
		if (sameCorner)
		{
			// Only the size changes: repaint the strips between the old and
			// the new right and bottom edges, widened by the old border so a
			// frame drawn along the old edge is wiped. An edge that stays
			// gives an empty strip, which is left out before widening.
			int32 L = frame.left, T = frame.top;
			int32 R = frame.right, B = frame.bottom;
			int32 r = newFrame.right, b = newFrame.bottom;
			URect vertical (std::min (R, r), T, std::max (R, r), R >= r ? B : b);
			if (!vertical.isEmpty ())
			{
				vertical.left -= frame.getWidth () - client.right + 1;
				parent->invalidateRect (vertical);
			}
			URect horizontal (L, std::min (B, b), std::min (R, r), std::max (B, b));
			if (!horizontal.isEmpty ())
			{
				horizontal.top -= frame.getHeight () - client.bottom + 1;
				parent->invalidateRect (horizontal);
			}
		}
		else
		{
			parent->invalidateRect (frame);
			parent->invalidateRect (newFrame);
		}
	}
	frame = newFrame;
	updateClientRect ();
	clientSizeChanged (oldClient);
	if (!sameCorner)
		moved ();
	return true;
}

void UView::moved ()
{
	notifyChanged (kMoved);
}

void UView::clientSizeChanged (const URect& oldClient)
{
	layoutChildren (oldClient);
	notifyChanged (kClientSizeChanged);
}

void UView::layoutChildren (const URect& oldClient)
{
	if (hasFlag (kLayoutSuspended))
		return;
	int32 dx = client.getWidth () - oldClient.getWidth ();
	int32 dy = client.getHeight () - oldClient.getHeight ();
	// A subview's setFrame may change the list (a subclass hiding or removing
	// views while it lays itself out): walk a counted copy.
	std::vector<UView*> children (subviews);
	for (UView* child : children)
		child->addRef ();
	for (UView* child : children)
	{
		if (child->parent != this)
			continue;
		if (hasFlag (kLayoutShownOnly) && !child->isShown ())
			continue;
		uint32 mode = child->flags;
		if ((mode & (kNotifyAlways | kSizeModeMask)) == 0)
			continue;
		URect r (child->frame);
		if (mode & kAttachRight)
		{
			r.right += dx;
			if (!(mode & kAttachLeft))
				r.left += dx;
		}
		if (mode & kAttachBottom)
		{
			r.bottom += dy;
			if (!(mode & kAttachTop))
				r.top += dy;
		}
		if (r.differs (child->frame))
			child->setFrame (r, child->isShown ());
		else if (mode & kNotifyAlways)
			child->clientSizeChanged (child->client);
	}
	for (UView* child : children)
		child->release ();
}

bool UView::setChildFrame (UView* child, const URect& newFrame, bool invalidate)
{
	return child != nullptr && child->setFrame (newFrame, invalidate);
}

bool UView::constrainSize (URect& proposed)
{
	int32 dw = proposed.getWidth () - client.getWidth ();
	int32 dh = proposed.getHeight () - client.getHeight ();
	bool accepted = true;
	for (UView* child : subviews)
	{
		uint32 mode = child->flags & kSizeModeMask;
		if (mode == 0)
			continue;
		URect asked (child->client);
		if ((mode & (kAttachLeft | kAttachRight)) == (kAttachLeft | kAttachRight))
			asked.right += dw;
		if ((mode & (kAttachTop | kAttachBottom)) == (kAttachTop | kAttachBottom))
			asked.bottom += dh;
		if (asked.equals (child->client))
			continue;
		URect answer (asked);
		if (!child->constrainSize (answer))
		{
			proposed.right += answer.getWidth () - asked.getWidth ();
			proposed.bottom += answer.getHeight () - asked.getHeight ();
			accepted = false;
		}
	}
	return accepted;
}

void UView::sizeToFit (int32 marginX, int32 marginY)
{
	checkThread ();
	URect u;
	bool any = false;
	for (UView* child : subviews)
		if (child->isShown () && !child->frame.isEmpty ())
		{
			u.unite (child->frame);
			any = true;
		}
	if (!any)
		return;
	URect r (frame);
	if (marginY >= 0)
		r.bottom = frame.bottom + u.bottom + marginY - client.getHeight ();
	if (marginX >= 0)
		r.right = frame.right + u.right + marginX - client.getWidth ();
	if (r.equals (frame))
		return;
	bool wasSuspended = hasFlag (kLayoutSuspended);
	setFlag (kLayoutSuspended, true);
	if (parent != nullptr)
		parent->setChildFrame (this, r, isVisible ());
	else
		setFrame (r, false);
	setFlag (kLayoutSuspended, wasSuspended);
}

void UView::growBy (int32& dx, int32& dy)
{
	checkThread ();
	if (hasFlag (kSizeBarrier))
		return;
	if (parent != nullptr)
	{
		setFlag (kFrameLocked, true);
		parent->growBy (dx, dy);
		setFlag (kFrameLocked, false);
		URect r (frame);
		r.right += dx;
		r.bottom += dy;
		setFrame (r, true);
	}
	else
	{
		URect old (frame);
		URect r (frame);
		r.right += dx;
		r.bottom += dy;
		setFrame (r, true);
		dx = frame.getWidth () - old.getWidth ();
		dy = frame.getHeight () - old.getHeight ();
	}
}

void UView::resizeWithAncestors (URect& wanted, bool suspendLayout)
{
	int32 dx = wanted.getWidth () - frame.getWidth ();
	int32 dy = wanted.getHeight () - frame.getHeight ();
	bool wasSuspended = hasFlag (kLayoutSuspended);
	if (suspendLayout)
		setFlag (kLayoutSuspended, true);
	growBy (dx, dy);
	if (suspendLayout)
		setFlag (kLayoutSuspended, wasSuspended);
	wanted.right = wanted.left + frame.getWidth ();
	wanted.bottom = wanted.top + frame.getHeight ();
}

//--- Drawing devices -----------------------------------------------------

UDrawDevice* UView::getDrawDevice (UPoint& offset)
{
	if (drawDevice)
	{
		drawDevice->addRef ();
		return drawDevice;
	}
	if (!parent)
		return nullptr;
	offset.x += frame.left + client.left;
	offset.y += frame.top + client.top;
	return parent->getDrawDevice (offset);
}

void UView::setDrawDevice (UDrawDevice* device)
{
	if (device)
		device->addRef ();
	UDrawDevice* old = std::exchange (drawDevice, device);
	bool oldCounted = std::exchange (drawDeviceCounted, device != nullptr);
	if (old && oldCounted)
		old->release ();
}

void UView::redirectDrawing (UDrawDevice* device, bool on)
{
	UDrawDevice* old = std::exchange (drawDevice, on ? device : nullptr);
	bool oldCounted = std::exchange (drawDeviceCounted, false);
	if (old && oldCounted)
		old->release ();
}

// r is in the parent's client coordinates; it is clipped by every ancestor's
// client area (an inverted result collapses onto its left or top edge) and
// handed back in the same coordinates.
bool UView::clipToAncestors (URect& r) const
{
	int32 dx = 0, dy = 0;
	for (const UView* p = parent; p; p = p->parent)
	{
		int32 ox = p->client.left, oy = p->client.top;
		r.left += ox, r.right += ox, r.top += oy, r.bottom += oy;
		dx += ox, dy += oy;
		r.left = std::max (r.left, p->client.left);
		r.top = std::max (r.top, p->client.top);
		r.right = std::max (r.left, std::min (r.right, p->client.right));
		r.bottom = std::max (r.top, std::min (r.bottom, p->client.bottom));
		ox = p->frame.left, oy = p->frame.top;
		r.left += ox, r.right += ox, r.top += oy, r.bottom += oy;
		dx += ox, dy += oy;
	}
	r.left -= dx, r.right -= dx, r.top -= dy, r.bottom -= dy;
	return !r.isEmpty ();
}

bool UView::getVisibleRect (URect& out) const
{
	URect r (client.left + frame.left, client.top + frame.top, client.right + frame.left, client.bottom + frame.top);
	clipToAncestors (r);
	int32 dx = frame.left + client.left, dy = frame.top + client.top;
	out = URect (r.left - dx, r.top - dy, r.right - dx, r.bottom - dy);
	return !out.isEmpty ();
}

bool UView::getVisibleFrameRect (URect& out) const
{
	URect r (frame);
	clipToAncestors (r);
	out = URect (r.left - frame.left, r.top - frame.top, r.right - frame.left, r.bottom - frame.top);
	return !out.isEmpty ();
}
