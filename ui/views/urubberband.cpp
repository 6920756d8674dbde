/*
 * Implements mouse-drag feedback painted on an overlay window. Each step of track erases the old
 * shape through hide, computes a new rectangle from the mode flags, and draws through show; both
 * end in paint, where the shown flag decides between erasing only and erasing plus drawing. Bands
 * with a viewer find their overlay in a shared connection list, which the constructor fills and
 * the destructor empties. Scroll values reach updateFrom, which only sets a flag that the next
 * paint consumes.
 */
#include "ui/views/urubberband.h"

#include "core/iptr.h"
#include "objects/cmlinkedlist.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uoverlaywindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformwindow.h"
#include "values/uvalue.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <utility>

DEFINE_ABSTRACT_FCLASS (URubberBand, &CmObject::metaClass, 0);
DEFINE_FCLASS (TransWindowConnection, &CmObject::metaClass, 0);

namespace
{

// The process-wide connections (owning); never destroyed, so bands that go
// late in the process still find it.
CmLinkedList& rubberBandConnections ()
{
	// Allocated on first use and deliberately left allocated, so no static destructor can run
	// before a late band's own destructor.
	static CmLinkedList* list = new CmLinkedList;
	return *list;
}

// Searches by overlay rather than by window, so the destructor can find the record without
// touching the uncounted viewer.
TransWindowConnection* rubberBandConnectionOf (UOverlayWindow* overlay)
{
	CmLinkedList& list = rubberBandConnections ();
	for (int32 i = 0; i < list.size (); i++)
		if (auto* c = static_cast<TransWindowConnection*> (list.at (i)); c->overlay == overlay)
			return c;
	return nullptr;
}

uint32 rubberBandReferencesOf (FObject* object)
{
	// The count is read from what release returns: with one holder it goes 1, 2, 1 and yields 1.
	// The added reference keeps the object alive during the probe.
	object->addRef ();
	return object->release ();
}

URect rubberBandMoved (const URect& r, int32 dx, int32 dy)
{
	return URect (r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

} // namespace

UOverlayWindow* URubberBand::findConnection (UWindow* window)
{
	CmLinkedList& list = rubberBandConnections ();
	for (int32 i = 0; i < list.size (); i++)
		if (auto* c = static_cast<TransWindowConnection*> (list.at (i)); c->window == window)
			return c->overlay;
	return nullptr;
}

int32 URubberBand::countConnections ()
{
	return rubberBandConnections ().size ();
}

URubberBand::URubberBand (UView* view, const URect& area, const UPoint& mouse, uint16 mode)
: viewer (view), rect (area), grabOffset (mouse.x - area.left, mouse.y - area.top), flags (mode)
{
	UWindow* window = viewer ? viewer->getWindow () : nullptr;
	if (UOverlayWindow* shared = findConnection (window); shared && window)
	{
		// Each band holds one reference of its own; the record holds none, so the count tells the
		// destructor whether other bands remain.
		shared->addRef ();
		overlay = shared;
	}
	else if (window)
	{
		overlay = new UOverlayWindow (window, UWindow::kNoActivate);
		CmLinkedList& list = rubberBandConnections ();
		list.ownership = CmContainer::kOwns;
		list.append (new TransWindowConnection (window, overlay));
	}
	observeScrolling ();
}

URubberBand::URubberBand (const URect& area, const UPoint& mouse, uint16 mode) : rect (area), flags (mode)
{
	if (flags & kMove)
		grabOffset = UPoint (mouse.x - area.left, mouse.y - area.top);
	Rect screen;
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->getMonitorRect (desktop->getMainMonitor (), false, screen);
	// This overlay gets no connection record, and the missing record is what makes the destructor
	// close it.
	overlay = new UOverlayWindow (URect (screen.left, screen.top, screen.right, screen.bottom), UWindow::kNoActivate);
}

URubberBand::URubberBand (const URubberBand& other)
: CmObject (other),
  viewer (other.viewer),
  rect (other.rect),
  limits (other.limits),
  grabOffset (other.grabOffset),
  lastPoint (other.lastPoint),
  flags (other.flags),
  overlay (other.overlay),
  redrawAll (other.redrawAll),
  shown (other.shown)
{
	if (overlay)
		overlay->addRef ();
	// Registration belongs to the individual band, so a copy must register itself with the scroll
	// values; its destructor removes only itself.
	observeScrolling ();
}

URubberBand::~URubberBand ()
{
	if (UOverlayWindow* window = std::exchange (overlay, nullptr))
	{
		TransWindowConnection* connection = rubberBandConnectionOf (window);
		// Closed from elsewhere: that close gave up this band's reference;
		// the window's record goes with it (the window is closed for good).
		if (window->takeClosedReference ())
		{
			// Dropping the record keeps a later band on the same window from picking up the closed
			// overlay.
			if (connection)
				rubberBandConnections ().removeObject (connection); // released
		}
		else if (!connection || rubberBandReferencesOf (window) == 1)
		{
			// The record goes before the close, so findConnection can't return an overlay that is
			// being closed.
			if (connection)
				rubberBandConnections ().removeObject (connection); // released
			if (window->getPlatformWindow ())
				window->doClose (); // gives up the band's reference
			else
				window->release ();
		}
		else
			window->release ();
	}
	if (auto* scrollView = FCast<UScrollView> (scroller))
	{
		if (UValue* value = scrollView->getHorizontalValue ())
			value->removeDependent (this);
		if (UValue* value = scrollView->getVerticalValue ())
			value->removeDependent (this);
	}
}

void URubberBand::observeScrolling ()
{
	if (!viewer)
		return;
	// The viewer itself counts when it is a scroll view; otherwise an enclosing one is searched
	// for. Without one, scroller ends up null and the destructor has nothing to unregister.
	scroller = viewer->isTypeOf ("UScrollView") ? viewer : viewer->findScrollView (3);
	if (auto* scrollView = FCast<UScrollView> (scroller))
	{
		if (UValue* value = scrollView->getHorizontalValue ())
			value->addDependent (this);
		if (UValue* value = scrollView->getVerticalValue ())
			value->addDependent (this);
	}
	else
		scroller = nullptr;
}

void URubberBand::updateFrom (CmObject*, int32 message)
{
	if (message == 1)
		redrawAll = true;
}

void URubberBand::setRect (const URect& area, const UPoint& mouse, bool redraw)
{
	// Hiding must precede the change, because paint derives the area to erase from the current
	// rect.
	if (redraw)
		hide ();
	rect = area;
	if (flags & kMove)
		grabOffset = UPoint (mouse.x - rect.left, mouse.y - rect.top);
	if (redraw)
		show ();
}

void URubberBand::track (const UPoint& mouse)
{
	if (overlay && !overlay->isVisible ())
		overlay->open ();
	// An unmoved mouse skips the erase and redraw, but still shows a band that was hidden
	// meanwhile.
	if (mouse == lastPoint)
	{
		if (!shown)
			show ();
		return;
	}
	lastPoint = mouse;
	hide ();
	if (flags & kLine)
	{
		rect.right = mouse.x;
		rect.bottom = mouse.y;
	}
	else if (flags & kMove)
	{
		int32 width = rect.getWidth ();
		int32 height = rect.getHeight ();
		UPoint p (mouse.x - grabOffset.x, mouse.y - grabOffset.y);
		p.x = std::max (p.x, limits.left);
		// The sum is widened to 64 bits because the default limits reach almost to the int32
		// range. With a width of 30, limits.right 100 and p.x 85, 115 exceeds 100 and p.x becomes
		// 70.
		if (int64 (p.x) + width > limits.right)
			p.x = limits.right - width;
		p.y = std::max (p.y, limits.top);
		if (int64 (p.y) + height > limits.bottom)
			p.y = limits.bottom - height;
		rect = URect (p.x, p.y, p.x + width, p.y + height);
	}
	else
	{
		const bool flip = (flags & kFlip) != 0;
		bool flipH = false;
		bool flipV = false;
		if (flags & kLeft)
		{
			rect.left = mouse.x;
			if (rect.left > rect.right)
				flip ? void (flipH = true) : void (rect.left = rect.right);
		}
		if (flags & kRight)
		{
			rect.right = mouse.x;
			if (rect.right < rect.left)
				flip ? void (flipH = true) : void (rect.right = rect.left);
		}
		if (flags & kTop)
		{
			rect.top = mouse.y;
			if (rect.top > rect.bottom)
				flip ? void (flipV = true) : void (rect.top = rect.bottom);
		}
		if (flags & kBottom)
		{
			rect.bottom = mouse.y;
			if (rect.bottom < rect.top)
				flip ? void (flipV = true) : void (rect.bottom = rect.top);
		}
		if (flipH)
		{
			// With edges 10 and 50 and the left one dragged to 60, the swap gives 50 and 60, and
			// kLeft becomes kRight, so the same mouse keeps dragging the outer edge. Without kFlip
			// the left edge stops at 50.
			std::swap (rect.left, rect.right);
			flags ^= kLeft | kRight;
		}
		if (flipV)
		{
			std::swap (rect.top, rect.bottom);
			flags ^= kTop | kBottom;
		}
		rect.left = std::max (rect.left, limits.left);
		rect.top = std::max (rect.top, limits.top);
		rect.right = std::min (rect.right, limits.right);
		rect.bottom = std::min (rect.bottom, limits.bottom);
		// Clamping can invert a rectangle lying wholly outside the limits; these two lines
		// collapse it to zero size instead.
		rect.bottom = std::max (rect.bottom, rect.top);
		rect.right = std::max (rect.right, rect.left);
	}
	show ();
}

void URubberBand::show ()
{
	if (!shown && rect.getWidth () == 0 && rect.getHeight () == 0)
		return;
	// Paint draws only while shown is still false, so the flag is set afterwards and a visible
	// band has to be hidden before it is shown again.
	paint ();
	shown = true;
}

void URubberBand::hide ()
{
	if (!shown)
		return;
	paint (); // while shown, painting only erases
	shown = false;
}

void URubberBand::paint ()
{
	if (!overlay)
		return;
	// Keeps the overlay alive through opening and drawing, even if the band's own reference is
	// given up meanwhile.
	auto keep = IPtr<UOverlayWindow>::share (overlay);
	if (!overlay->isVisible ())
		overlay->open ();
	IPlatformWindow* platform = overlay->getPlatformWindow ();
	if (!platform)
		return;
	UPoint offset;
	if (viewer)
		viewer->getWindowOffset (offset);
	// Viewer coordinates become window coordinates: a left edge of 20 with an offset of 100 is
	// painted at 120. A screen band has no viewer to shift by.
	URect r (rubberBandMoved (rect, offset.x, offset.y));

	UDrawPort port (overlay);
	port.activate ();
	// A line dragged up or to the left is an inverted rectangle: its erase
	// area spans it whatever its direction.
	URect area (std::min (r.left, r.right) - 1, std::min (r.top, r.bottom) - 1, std::max (r.left, r.right) + 1,
	            std::max (r.top, r.bottom) + 1);
	port.mapRect (area);
	if (redrawAll)
	{
		const URect& client = overlay->getClientRect ();
		platform->eraseRect (Rect (0, 0, client.getWidth (), client.getHeight ()));
		redrawAll = false;
	}
	else
		platform->eraseRect (area);
	if (shown)
		return;

	if (viewer)
	{
		URect visible;
		viewer->getVisibleRect (visible);
		port.setClipRect (rubberBandMoved (visible, offset.x, offset.y));
	}
	// A horizontal or vertical line has no area yet must be drawn, so only rectangles stop here.
	if (r.isEmpty () && !(flags & kLine))
		return;
	UPen pen (UColor (0, 0, 0, 0xCCCC));
	port.setPen (pen);
	if (flags & kLine)
	{
		port.moveTo (UPoint (r.left, r.top));
		port.lineTo (UPoint (r.right, r.bottom));
		return;
	}
	UScheme* scheme = viewer ? viewer->getScheme () : UScheme::getCurrent ();
	UColor fill = scheme ? scheme->getColor (30) : UColor (0, 0, 0xFFFF, 0xFFFF);
	// About 15 percent opacity, so the content under the band stays readable.
	fill.alpha = 0x2666;
	port.setBrush (UBrush (fill));
	port.drawRect (r);
	port.frameRect (r);
	port.setPen (UPen (UColor (0xFFFF, 0xFFFF, 0xFFFF, 0xCCCC)));
	// A light frame one pixel inside the dark one keeps the outline visible on both dark and light
	// content.
	URect inner (r);
	inner.inset (1);
	port.frameRect (inner);
}
