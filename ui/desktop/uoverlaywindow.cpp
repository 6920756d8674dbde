/*
 * Draws feedback above a view by putting a second window over it, and keeps that window in place
 * and alive for as long as it is needed. The window part computes its screen frame from the
 * target's visible part, on open and again whenever the target or its scroll view reports a
 * change. The drawing part opens such a window on the first beginDraw, hands out ports shifted to
 * a view's coordinates and collects what was drawn as rectangles in window coordinates. Erasing
 * converts those rectangles back to the view's coordinates and goes through a new port. Both parts
 * share the window's reference count: a close gives up one reference, so closedReference tells the
 * holder whether its own is already gone.
 */
#include "ui/desktop/uoverlaywindow.h"

#include <utility>

#include "core/iptr.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/cocoawindow.h"
#include "ui/platform/iplatformwindow.h"

#include <string>
#include <utility>
#include <vector>

DEFINE_ABSTRACT_FCLASS (UOverlayWindow, &UWindow::metaClass, 0);
DEFINE_FCLASS (UOverlayDrawing, &CmObject::metaClass, 0);

namespace
{

// Style bits an overlay takes over from the window it lies on.
constexpr uint32 kOverlayHostStyleBits[] = {0x100000, 0x200000};
constexpr float kOverlayDrawingOpacity = 0.8f;

URect overlayMoved (const URect& r, int32 dx, int32 dy)
{
	return URect (r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

// The references held on an object now (one is the caller's).
uint32 overlayReferencesOf (FObject* object)
{
	object->addRef ();
	return object->release ();
}

} // namespace

//------------------------------------------------------------------------
// UOverlayWindow
//------------------------------------------------------------------------
UOverlayWindow::UOverlayWindow (const URect& frame, uint32 style) : UWindow (frame, style)
{
	sizeLimits = URect (); // as small or large as what it covers
}

// A null view gives an empty frame and a free overlay. The target is stored without a reference,
// so the window relies on the kDestroyed message to forget it while observing.
UOverlayWindow::UOverlayWindow (UView* view, uint32 style)
: UWindow (view ? view->getClientRect () : URect (), style), target (view)
{
	sizeLimits = URect ();
}

UOverlayWindow::~UOverlayWindow ()
{
	// The target and the scroll view hold this window as a dependent; leaving it registered would
	// have them notify a destroyed object.
	stopObserving ();
}

UWindow* UOverlayWindow::getHostWindow () const
{
	return target ? target->getWindow () : nullptr;
}

// The observing flag pairs each registration with one removal, so open may call this again without
// registering twice.
void UOverlayWindow::startObserving ()
{
	if (!target || observing)
		return;
	observing = true;
	observedScroller = target->findScrollView (3);
	if (observedScroller)
		observedScroller->addDependent (this);
	target->addDependent (this);
}

void UOverlayWindow::stopObserving ()
{
	if (!observing)
		return;
	observing = false;
	if (observedScroller)
		observedScroller->removeDependent (this);
	// Cleared so that the next startObserving looks the scroll view up afresh; the target may sit
	// in another one by then.
	observedScroller = nullptr;
	if (target)
		target->removeDependent (this);
}

void UOverlayWindow::updateFrom (CmObject* sender, int32 message)
{
	if (!observing || (sender != target && sender != observedScroller))
		return;
	if (message == IDependent::kDestroyed)
	{
		// What went is no longer observed; without target there is nothing
		// to follow.
		if (sender == observedScroller)
			observedScroller = nullptr;
		else
		{
			// Must run before target is cleared, because it needs the pointer to take this window
			// off the dependents.
			stopObserving ();
			target = nullptr;
		}
		return;
	}
	if (message == UView::kClientSizeChanged || message == UView::kMoved)
		followTarget ();
}

UOverlayWindow* UOverlayWindow::clone () const
{
	auto* copy = target ? new UOverlayWindow (target, style) : new UOverlayWindow (frame, style);
	// The target constructor starts from the client rectangle, so the current frame is set
	// explicitly. Observing is not copied: the copy begins it in its own open.
	copy->setFrame (frame, false);
	copy->opacity = opacity;
	return copy;
}

bool UOverlayWindow::drawFrame (URect& area)
{
	UDrawPort port (this);
	port.setClipRect (URect (0, 0, client.getWidth (), client.getHeight ()));
	drawOverlay (port, area);
	return true;
}

void UOverlayWindow::drawOverlay (UDrawPort& port, const URect& area)
{
	port.eraseRect (area);
}

bool UOverlayWindow::activateOverlay ()
{
	activateWindow ();
	return true;
}

bool UOverlayWindow::open ()
{
	if (!platformWindow)
	{
		// The frame has to be current before the platform window exists, since setWindowRect below
		// places it from frame and client.
		followTarget ();
		UWindow* host = getHostWindow ();
		if (host)
			for (uint32 bit : kOverlayHostStyleBits)
				setStyle (bit, host->hasStyle (bit));
		// Composited over the host's content: the platform finds the host
		// by its native window.
		auto created = IPtr<IPlatformWindow>::adopt (
		    createPlatformWindow (this, host ? host->getPlatformWindowHandle () : nullptr));
		// Failure leaves before observing starts, so there is no registration to undo.
		if (!created)
			return false;
		setPlatformWindow (created.get ());
		platformWindow->setWindowRect (Point (frame.left, frame.top), Point (client.getWidth (), client.getHeight ()));
	}
	// Outside the creation block, so an opacity changed since the last open takes effect on
	// reopening too.
	platformWindow->setAlpha (opacity);
	if (target)
	{
		startObserving ();
		// On a reopen with an existing platform window this is the only follow, and it catches
		// moves made while nothing was observed. Observing starts first so that later changes are
		// reported.
		followTarget ();
	}
	const bool opened = UWindow::open ();
	// A new overlay surface is transparent already: its first paint would
	// only erase, and on a platform that paints later (the desktop) it would
	// erase what feedback drew straight onto it meanwhile.
	if (opened)
		if (auto* surface = CocoaBaseWindow::of (platformWindow))
			surface->takeInvalidRects ();
	return opened;
}

bool UOverlayWindow::close ()
{
	stopObserving ();
	return UWindow::close ();
}

void UOverlayWindow::doClose ()
{
	// The flag below is set before the base close, because that close gives up a reference and may
	// end the window.
	stopObserving ();
	// The close that really runs gives up a reference (the open window's,
	// which a holder counts as its own).
	if (!hasWindowFlag (kOpening | kClosing))
		closedReference = true;
	UWindow::doClose ();
}

bool UOverlayWindow::takeClosedReference ()
{
	return std::exchange (closedReference, false);
}

// The visible part is in the target's own coordinates; mapping its origin (0, 0) to the screen
// gives the shift. With the origin at (130, 115), a visible part (0, 10, 50, 40) becomes the frame
// (130, 125, 180, 155). An equal frame is left alone, which spares a size change for every message
// that moves nothing.
void UOverlayWindow::followTarget ()
{
	if (!target)
		return;
	URect visible;
	target->getVisibleRect (visible);
	UPoint origin;
	target->localToScreen (origin);
	URect onScreen (overlayMoved (visible, origin.x, origin.y));
	if (onScreen.differs (frame))
		setFrame (onScreen, true); // the window delivers its size change
}

//------------------------------------------------------------------------
// UOverlayDrawing
//------------------------------------------------------------------------
UOverlayDrawing::UOverlayDrawing (const UOverlayDrawing& other) : CmObject (other), mode (other.mode), dirty (other.dirty), areas (other.areas)
{
	// The overlay starts out null here, so nothing is dropped; the copy takes its own reference
	// and registers as a further dependent.
	setOverlayWindow (other.overlay);
}

UOverlayDrawing::~UOverlayDrawing ()
{
	dropOverlay ();
}

// Lets the window go in one of three ways, so that exactly one reference is given up: by an
// earlier close, by closing now, or by a plain release. The member is emptied and the observation
// ended first, so messages sent during the close find no overlay here.
void UOverlayDrawing::dropOverlay ()
{
	UOverlayWindow* window = std::exchange (overlay, nullptr);
	if (!window)
		return;
	window->removeDependent (this);
	// Closed from elsewhere: that close gave up this drawing's reference.
	if (window->takeClosedReference ())
		return;
	// The last reference: the window closes, which gives it up.
	if (overlayReferencesOf (window) == 1 && window->getPlatformWindow ())
		window->doClose ();
	else
		window->release ();
}

void UOverlayDrawing::setOverlayWindow (UOverlayWindow* window)
{
	// Setting the same window again must stop here: dropping it first could close the very window
	// that is to be held.
	if (window == overlay)
		return;
	dropOverlay ();
	if (!window)
		return;
	window->addRef ();
	window->addDependent (this);
	overlay = window;
}

void UOverlayDrawing::updateFrom (CmObject* sender, int32 message)
{
	// Its references are gone with it; the view's destructor drops its
	// dependents, this drawing among them.
	if (sender == overlay && message == IDependent::kDestroyed)
		overlay = nullptr;
}

UDrawPort* UOverlayDrawing::beginDraw (UView* view)
{
	UWindow* window = view ? view->getWindow () : nullptr;
	if (!window)
		return nullptr;
	if (!overlay)
	{
		// The overlay targets the whole window, not the view, so other views of that window can
		// draw on it as well. Opacity is set before open, which passes it to the platform window.
		auto* created = new UOverlayWindow (window, 0);
		created->setOpacity (kOverlayDrawingOpacity);
		created->open ();
		overlay = created; // the creation reference
		overlay->addDependent (this);
	}
	auto* port = new UDrawPort (overlay);
	UPoint offset;
	view->localToWindow (offset);
	URect visible;
	view->getVisibleRect (visible);
	// The clip rectangle is in window coordinates, the clip bounds in the view's. For a view at
	// (10, 10) with visible part (0, 0, 180, 80) the clip is (10, 10, 190, 90), and a point drawn
	// at (5, 5) lands at (15, 15).
	port->setClipRect (overlayMoved (visible, offset.x, offset.y));
	port->setClipBounds (visible);
	port->getTransform ().offsetX += offset.x;
	port->getTransform ().offsetY += offset.y;
	return port;
}

void UOverlayDrawing::addDirty (UDrawPort& port, const URect& rect)
{
	URect r (rect);
	port.mapRect (r);
	// An empty area is replaced rather than united, so the corner of a default rectangle never
	// stretches the result.
	if (dirty.isEmpty ())
		dirty = r;
	else
		dirty.unite (r);
}

void UOverlayDrawing::erase (const URect& area, UView* view, bool)
{
	if (!overlay)
		return;
	// Keeps the window alive while the virtual drawOverlay runs, even if this drawing lets go of
	// it meanwhile.
	auto keep = IPtr<UOverlayWindow>::share (overlay);
	if (UDrawPort* port = beginDraw (view))
	{
		overlay->drawOverlay (*port, area);
		port->release ();
	}
}

void UOverlayDrawing::clear (UView* view, bool immediate)
{
	if (dirty.isEmpty ())
		return;
	UPoint offset;
	if (view)
		view->localToWindow (offset);
	// The port adds the view's offset again, so it is subtracted here: with the view at (10, 10),
	// a dirty (30, 40, 50, 60) is passed as (20, 30, 40, 50).
	erase (overlayMoved (dirty, -offset.x, -offset.y), view, immediate);
	dirty = URect ();
	areas.clear ();
}

void UOverlayDrawing::addArea (UDrawPort& port, const URect& rect)
{
	URect r (rect);
	port.mapRect (r);
	// Empty rectangles are left out; each kept one costs a port and an erase in clearArea.
	if (r.isEmpty ())
		return;
	areas.push_back (r);
	if (dirty.isEmpty ())
		dirty = r;
	else
		dirty.unite (r);
}

void UOverlayDrawing::clearArea (UView* view, bool immediate)
{
	if (areas.empty ())
	{
		clear (view, immediate);
		return;
	}
	UPoint offset;
	if (view)
		view->localToWindow (offset);
	std::vector<URect> drawn;
	// The swap empties the member before the loop, which then walks a list that no call made from
	// erase can change.
	drawn.swap (areas);
	for (const URect& r : drawn)
		erase (overlayMoved (r, -offset.x, -offset.y), view, immediate);
	dirty = URect ();
}

// Null text counts as empty and gives one empty line. A trailing line feed gives an empty last
// line: "a\n" yields "a" and "".
std::vector<std::u16string> UOverlayDrawing::splitLabelLines (const char16* text)
{
	std::vector<std::u16string> lines;
	std::u16string all (text ? text : u"");
	for (size_t begin = 0;;)
	{
		size_t end = all.find (u'\n', begin);
		lines.push_back (all.substr (begin, end == std::u16string::npos ? std::u16string::npos : end - begin));
		if (end == std::u16string::npos)
			break;
		begin = end + 1;
	}
	return lines;
}

void UOverlayDrawing::drawMarker (UDrawPort& port, const URect& rect)
{
	UColor white (1);
	white.alpha = 0xCCCC;
	UColor black (0);
	black.alpha = 0xB332;
	URect wide (rect.left - 1, rect.top, rect.right + 1, rect.bottom);
	// White goes first and black over it, leaving one column of white on each side: a marker from
	// 10 to 12 has white from 9 to 13. The wider rectangle is the one recorded as dirty.
	port.setBrush (UBrush (white));
	port.drawRect (wide);
	port.setBrush (UBrush (black));
	port.drawRect (rect);
	addDirty (port, wide);
}

void UOverlayDrawing::drawLabel (UDrawPort& port, const char16* text, const UPoint& where)
{
	drawLabelBox (port, text, where, true, false, true);
}

void UOverlayDrawing::drawLabelLine (UDrawPort& port, const char16* text, const UPoint& where)
{
	drawLabelBox (port, text, where, false, false, true);
}

URect UOverlayDrawing::drawLabelAbove (UDrawPort& port, const char16* text, const UPoint& where, bool paint)
{
	return drawLabelBox (port, text, where, false, true, paint);
}

// Measures the text, places the box and, with paint, draws it. The font is set on the port even
// when only measuring, since the extent depends on it; without a view or scheme the default font
// serves.
URect UOverlayDrawing::drawLabelBox (UDrawPort& port, const char16* text, const UPoint& where, bool inLines, bool above,
                                     bool paint)
{
	if (!text)
		text = u"";
	UFont font;
	if (UView* view = port.getView ())
		if (UScheme* scheme = view->getScheme ())
			font = scheme->getFont (5);
	font.setDrawMode (0); // transparent
	font.setColor (UColor (0));
	port.setFont (font);

	// The extent: the longest line's width, every line's height.
	std::vector<std::u16string> lines;
	int32 width = 0;
	int32 height = 0;
	int32 lineHeight = 0;
	if (inLines)
	{
		lines = splitLabelLines (text);
		FontMetrics metrics;
		port.getFontMetrics (metrics);
		lineHeight = metrics.height;
		for (const std::u16string& line : lines)
			width = std::max (width, port.getStringWidth (line.c_str ()));
		height = lineHeight * int32 (lines.size ());
	}
	else
	{
		URect bounds;
		port.getStringBounds (text, bounds);
		width = bounds.getWidth ();
		height = bounds.getHeight ();
	}
	URect box (0, 0, width, height);
	// Negative insets enlarge: a text of 40 x 12 gets a box of 50 x 16. For the point (10, 20) its
	// corner is (15, 1) when above, ending 3 over the point, and (15, 33) otherwise.
	box.inset (-5, -2);
	box.moveTo (UPoint (where.x + 5, above ? where.y - 3 - box.getHeight () : where.y + box.getHeight () - 3));
	if (!paint)
		return box;

	port.setBrush (UBrush (UColor (1)));
	port.setPen (UPen (UColor (31)));
	port.drawRect (box);
	port.frameRect (box);
	if (inLines)
	{
		// Lines start 4 right of and 2 below the box's corner. Two lines of height 12 make a box
		// 28 high, with lines at 2 and 14 from its top.
		URect line (overlayMoved (box, 4, 0));
		line.bottom = line.top + lineHeight;
		line = overlayMoved (line, 0, 2);
		for (const std::u16string& text16 : lines)
		{
			port.drawString (text16.c_str (), line, kTextLeft, 0);
			line = overlayMoved (line, 0, lineHeight);
		}
	}
	else
		port.drawString (text, box, 0, 0);
	// Recorded with a margin of 8 around the box, so a later erase also takes what the frame or
	// the text draws past its edge.
	URect covered (box);
	covered.inset (-8);
	addDirty (port, covered);
	return box;
}
