/*
 * Implements windows that draw into an off-screen bitmap instead of a native surface, plus overlay
 * layers that sit on such a window. Changes are collected as invalid rectangles, and redrawNow
 * takes the whole list and has the owner paint each area. The bitmap is created when first asked
 * for and dropped when the size or the scale changes. Rectangles and positions are in window units
 * while the bitmap and the pixel readers count device pixels, which are larger by backingScale. A
 * window and its overlays point at each other, so both ends of that link have to change together.
 */
#include "ui/platform/cocoawindow.h"

#include "core/iptr.h"
#include "platform/graphics/igraphics.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uoverlayview.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/platform/iplatformeventhandler.h"

#include <algorithm>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (CocoaBaseWindow, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (CocoaWindow, &CocoaBaseWindow::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (CocoaOverlayViewLayer, &CocoaBaseWindow::metaClass, 0);

namespace
{

// Windows drawn into directly (borrowed); each leaves it when destroyed.
std::vector<CocoaBaseWindow*>& directDrawWindows ()
{
	// Built on the first call, so it exists however early a window registers.
	static std::vector<CocoaBaseWindow*> windows;
	return windows;
}

} // namespace

CocoaBaseWindow::CocoaBaseWindow (UWindow* owner) : window (owner) {}

CocoaBaseWindow::~CocoaBaseWindow ()
{
	// Takes this window out of its host's list, which would otherwise keep a dangling pointer.
	setOverlayHost (nullptr);
	// Overlays may outlive their host. Clearing their pointer keeps their own destructors from
	// reaching into this list once it is gone.
	for (CocoaBaseWindow* overlay : overlays)
		overlay->overlayHost = nullptr;
	auto& list = directDrawWindows ();
	list.erase (std::remove (list.begin (), list.end (), this), list.end ());
	if (backing)
		backing->release ();
}

// Goes through queryInterface because the interface pointer need not be the address of the
// FObject. The result is null for a null platform, a refused query or an object of another class.
CocoaBaseWindow* CocoaBaseWindow::of (IPlatformWindow* platform)
{
	void* face = nullptr;
	if (!platform || platform->queryInterface (FObject::iid, &face) != kResultOk)
		return nullptr;
	auto* object = static_cast<FObject*> (face);
	object->release (); // borrowed: the caller keeps the platform window
	return FCast<CocoaBaseWindow> (object);
}

tresult CocoaBaseWindow::queryInterface (const TUID _iid, void** obj)
{
	if (IPlatformWindow::iid.equals (_iid))
	{
		// The reference belongs to the caller. The cast matters because obj is untyped and must
		// hold the address of exactly this interface.
		addRef ();
		*obj = static_cast<IPlatformWindow*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

void CocoaBaseWindow::setWindowRect (const Point& topLeft, const Point& size)
{
	windowRects++;
	position = topLeft;
	// A pure move keeps the bitmap and its pixels. Only a new size drops them and invalidates the
	// whole content.
	if (!(size == contentSize))
	{
		contentSize = size;
		if (backing)
			std::exchange (backing, nullptr)->release ();
		invalidateRect (Rect (0, 0, size.x, size.y));
	}
	// No decorations here: the frame is the content, placed on the screen.
	if (window)
		window->setPlatformRects (URect (topLeft.x, topLeft.y, topLeft.x + size.x, topLeft.y + size.y),
		                          URect (0, 0, size.x, size.y));
}

void CocoaBaseWindow::redrawNow ()
{
	// Without an owner the areas stay listed, so nothing is lost until something can paint them.
	if (!window || invalid.empty ())
		return;
	// Taken before painting, so an area invalidated by paint itself goes into the fresh list for
	// the next redraw and does not disturb this loop.
	std::vector<Rect> areas = takeInvalidRects ();
	// Painting runs the owner's code, which may release this window. The extra reference holds it
	// until the loop is done.
	auto keep = IPtr<CocoaBaseWindow>::share (this);
	UPoint offset;
	auto device = IPtr<UDrawDevice>::adopt (window->getDrawDevice (offset));
	for (const Rect& area : areas)
	{
		if (device)
			device->setClipRect (URect (area));
		window->paint (URect (area));
	}
}

void CocoaBaseWindow::center ()
{
	IPlatformInfo* info = getPlatformInfo ();
	Rect area;
	if (!info || !info->getMainWorkArea (area))
		return;
	// Half the free space goes on each side: content 400 wide in a work area from 0 to 1000 starts
	// at 300. Content wider than the area gives a negative half, so 1200 starts at -100 and sticks
	// out evenly.
	Point corner (area.left + (area.getWidth () - contentSize.x) / 2, area.top + (area.getHeight () - contentSize.y) / 2);
	setWindowRect (corner, contentSize);
}

// Mode 0 blocks here in a nested event loop. Any other mode is only stored, and that is what ends
// the loop when an event handler calls this during it.
void CocoaBaseWindow::setModalState (int32 mode)
{
	modalState = mode;
	if (mode != 0)
		return;
	// An event handled in the loop may release the window, and modalState is still written
	// afterwards.
	auto keep = IPtr<CocoaBaseWindow>::share (this);
	runModalLoop ();
	// Replaces whatever value ended the loop, and also the 0 that remains when the loop stopped
	// because the controller is quitting.
	modalState = 2;
}

// Without an event handler it returns at once, so setModalState (0) does not block then.
void CocoaBaseWindow::runModalLoop ()
{
	IPlatformEventHandler* platform = getPlatformEventHandler ();
	if (!platform)
		return;
	platform->setTrackingTimer (true);
	while (modalState == 0)
	{
		// Quitting leaves modalState at 0, so it needs its own test. Leaving by break still
		// reaches the call that turns the tracking timer off.
		UController* controller = UController::instance ();
		if (controller && controller->isQuitting ())
			break;
		platform->processModalEvents ();
	}
	platform->setTrackingTimer (false);
}

tresult CocoaWindow::queryInterface (const TUID _iid, void** obj)
{
	if (IPlatformWindowAddOns::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IPlatformWindowAddOns*> (this);
		return kResultOk;
	}
	return CocoaBaseWindow::queryInterface (_iid, obj);
}

CocoaWindow::CocoaWindow (UWindow* owner) : CocoaBaseWindow (owner)
{
	// Only stored: showTitle is not called until the title or the edited state changes.
	if (owner)
		title = owner->getName ();
}

void CocoaWindow::setTitle (const char16* text)
{
	title.assign (text ? text : u"");
	showTitle (getShownTitle ());
}

void CocoaWindow::setDocumentEdited (bool state)
{
	if (state == documentEdited)
		return;
	documentEdited = state;
	showTitle (getShownTitle ());
}

// The mark is added to a copy: "Song" is shown as "*Song" while title stays "Song", so clearing
// the edited state has nothing to strip.
String CocoaWindow::getShownTitle () const
{
	String shown;
	if (documentEdited)
		shown.assign (u"*");
	shown.append (title);
	return shown;
}

namespace {

int64 invalidPixelsOf (const Rect& r)
{
	// Widened before multiplying, since 70000 by 70000 pixels already exceeds 32 bits.
	return int64 (r.getWidth ()) * int64 (r.getHeight ());
}

Rect invalidBoundsOf (const Rect& a, const Rect& b)
{
	Rect all (a);
	all.unite (b);
	return all;
}

/** The pixels joining the two paints beyond their own (less where they
 * overlap). */
int64 invalidJoinCost (const Rect& a, const Rect& b)
{
	// Two 10 x 10 areas with a gap of 10 between them cost 300 - 100 - 100 = 100. Touching side by
	// side they cost 0, and overlapping by half they cost 150 - 200 = -50, so overlapping areas
	// are joined first.
	return invalidPixelsOf (invalidBoundsOf (a, b)) - invalidPixelsOf (a) - invalidPixelsOf (b);
}

} // namespace

void CocoaBaseWindow::invalidateRect (const Rect& rect)
{
	// scrollRect relies on this, as some of the strips it passes have no width or height.
	if (rect.isEmpty ())
		return;
	// An area already invalid adds nothing; one that covers others takes
	// their place. Past kMaxInvalidRects areas the cheapest join makes
	// room: a window that is not painted for a while (hidden, or headless,
	// where only redrawNow paints) keeps a short list through any number of
	// updates, and its next paint draws each pixel once instead of once for
	// every update since (a meter bridge invalidates tens of thousands of
	// small areas in a long take).
	for (const Rect& area : invalid)
		if (area.containsRect (rect))
			return;
	// Done before the size test, because the places freed here may make a join unnecessary.
	std::erase_if (invalid, [&] (const Rect& area) { return rect.containsRect (area); });
	if (invalid.size () < kMaxInvalidRects)
	{
		invalid.push_back (rect);
		return;
	}
	// The join that adds the fewest pixels: the new area with one already
	// listed, or two neighbours in the list (updates come in the order the
	// views lie, strip by strip), the new area then taking the freed place.
	// Their bounding rectangle alone (as this once did) repainted the whole
	// window on every frame while the project's tracks recorded: the meters
	// of the track headers and of the meter bridge span it.
	size_t best = 0;
	// The list is full at this point, so the first entry exists as long as kMaxInvalidRects is at
	// least 1.
	int64 bestCost = invalidJoinCost (invalid[0], rect);
	bool neighbours = false;
	for (size_t i = 1; i < invalid.size (); i++)
		if (const int64 cost = invalidJoinCost (invalid[i], rect); cost < bestCost)
			best = i, bestCost = cost;
	// The strict comparison lets a join with the new area win a tie, and among equal joins the
	// earliest one.
	for (size_t i = 0; i + 1 < invalid.size (); i++)
		if (const int64 cost = invalidJoinCost (invalid[i], invalid[i + 1]); cost < bestCost)
			best = i, bestCost = cost, neighbours = true;
	if (neighbours)
	{
		// The count stays the same: with A, B, C listed and A and B cheapest to join, the list
		// becomes A+B, new area, C.
		invalid[best] = invalidBoundsOf (invalid[best], invalid[best + 1]);
		invalid[best + 1] = rect;
	}
	else
		invalid[best] = invalidBoundsOf (invalid[best], rect);
	// The joined area may now cover others.
	const Rect joined = invalid[best];
	// Walks down so that erasing does not skip entries. An erased entry below best shifts the
	// joined area down by one, but only to an index the walk has already passed, so it is never
	// tested against itself. The comparison uses a copy because erasing moves the elements.
	for (size_t i = invalid.size (); i-- > 0;)
		if (i != best && joined.containsRect (invalid[i]))
			invalid.erase (invalid.begin () + std::ptrdiff_t (i));
}

std::vector<Rect> CocoaBaseWindow::takeInvalidRects ()
{
	std::vector<Rect> result;
	// Swapping empties the member and hands its contents over without copying.
	result.swap (invalid);
	return result;
}

void CocoaBaseWindow::localToScreen (Point& point)
{
	point.x += position.x;
	point.y += position.y;
}

// The window keeps the reference, so callers must not release the result, nor hold it across a
// change of size or scale. It is null for content smaller than 1 x 1 and when no bitmap factory is
// available; a later call then tries again. Content of 300 x 200 at scale 2 gets a bitmap of 600 x
// 400.
Graphics::IBitmap* CocoaBaseWindow::getBackingSurface ()
{
	if (backing || contentSize.x < 1 || contentSize.y < 1)
		return backing;
	Graphics::IFactory* factory = getGraphicsFactory (true);
	Graphics::IBitmapFactory* bitmaps = factory ? factory->getBitmapFactory () : nullptr;
	if (bitmaps)
		backing = bitmaps->createBitmap (
		    Graphics::SizeD {double (contentSize.x) * backingScale, double (contentSize.y) * backingScale});
	return backing;
}

void CocoaBaseWindow::setBackingScale (int32 scale)
{
	// The lower bound of 1 also matters to scrollRect, which divides by the scale.
	scale = std::clamp (scale, int32 (1), int32 (8));
	if (scale == backingScale)
		return;
	backingScale = scale;
	if (backing)
		std::exchange (backing, nullptr)->release ();
	invalidateRect (Rect (0, 0, contentSize.x, contentSize.y));
}

namespace
{

// Rows of premultiplied 0xAARRGGBB words of a bitmap; empty without pixels.
struct Pixels
{
	IPtr<Graphics::IBitmapPixelAccessor> access;
	int32 width = 0;
	int32 height = 0;

	// Without a bitmap both sizes stay 0, so the bounds tests of the callers fail before any row
	// is asked for.
	Pixels (Graphics::IBitmap* bitmap, int32 mode)
	{
		if (!bitmap)
			return;
		access = IPtr<Graphics::IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (mode));
		Graphics::SizeD size = bitmap->getSize ();
		width = int32 (size.width);
		height = int32 (size.height);
	}
	// Does not check y: callers clip to the height first. They must still test for null, since the
	// sizes can be set although no accessor was obtained.
	uint32* row (int32 y) const { return access ? static_cast<uint32*> (access->getScanline (uint32 (y))) : nullptr; }
};

} // namespace

// Takes device pixels, not window units. Outside the bitmap, or without one, it answers 0, the
// same as a fully transparent pixel.
uint32 CocoaBaseWindow::getPixel (int32 x, int32 y)
{
	Pixels pixels (getBackingSurface (), Graphics::kReadPremultiplied);
	if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height)
		return 0;
	uint32* row = pixels.row (y);
	return row ? row[x] : 0;
}

bool CocoaBaseWindow::showToolTip (UView* view, const char16* text)
{
	toolTipView = view;
	toolTipText.assign (text ? text : u"");
	return true;
}

void CocoaBaseWindow::setToolTipColors (const UColor& back, const UColor& fore)
{
	toolTipBack = back.getARGB ();
	toolTipFore = fore.getARGB ();
}

bool CocoaBaseWindow::hideToolTip ()
{
	toolTipView = nullptr;
	toolTipText.assign (u"");
	return true;
}

void CocoaBaseWindow::setOverlayHost (CocoaBaseWindow* host)
{
	// Setting the same host again must not list this window twice, and a window cannot be its own
	// overlay.
	if (host == overlayHost || host == this)
		return;
	if (overlayHost)
	{
		auto& list = overlayHost->overlays;
		list.erase (std::remove (list.begin (), list.end (), this), list.end ());
	}
	overlayHost = host;
	if (host)
		host->overlays.push_back (this);
}

// Blends the overlays in the order they were attached, so the last one lies on top. Each
// contributes only its own bitmap; overlays attached to an overlay are not followed.
uint32 CocoaBaseWindow::getCompositePixel (int32 x, int32 y)
{
	uint32 result = getPixel (x, y);
	for (CocoaBaseWindow* overlay : overlays)
	{
		// Pixels correspond one to one only at equal scales, so an overlay with another scale is
		// left out.
		if (!overlay->shown || overlay->backingScale != backingScale)
			continue;
		// The overlay's pixel over this one, by their places.
		Point origin = overlayOrigin (overlay);
		// An overlay at unit 10 with scale 2 starts at pixel 20, so x = 25 reads its pixel 5.
		// Places before its origin come out negative, and getPixel answers 0 for them.
		int32 ox = x - origin.x * backingScale;
		int32 oy = y - origin.y * backingScale;
		uint32 source = overlay->getPixel (ox, oy);
		uint32 coverage = uint32 (std::clamp (overlay->alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
		if (source == 0 || coverage == 0)
			continue;
		uint32 blended = 0;
		auto channel = [] (uint32 word, int shift) { return (word >> shift) & 0xFF; };
		// The colours are premultiplied, so the overlay's alpha scales all four channels, alpha
		// included.
		uint32 sourceAlpha = channel (source, 24) * coverage / 255;
		for (int shift = 0; shift <= 24; shift += 8)
		{
			uint32 s = channel (source, shift) * coverage / 255;
			uint32 d = channel (result, shift);
			// Opaque red at alpha 0.5 has coverage 128. Over opaque white, red becomes 128 + 127 =
			// 255 and green 0 + 127 = 127, which gives 0xFFFF7F7F. The added 127 rounds the
			// division, and the limit keeps a channel from spilling into the next.
			uint32 c = std::min<uint32> (255, s + (d * (255 - sourceAlpha) + 127) / 255);
			blended |= c << shift;
		}
		result = blended;
	}
	return result;
}

void CocoaBaseWindow::eraseRect (const Rect& rect)
{
	Pixels pixels (getBackingSurface (), Graphics::kWritePremultiplied);
	Rect r, scaled (rect.left * backingScale, rect.top * backingScale, rect.right * backingScale,
	                rect.bottom * backingScale);
	// Clipping is essential here because the rows are written directly, with no other bounds
	// check.
	if (!scaled.intersect (Rect (0, 0, pixels.width, pixels.height), r) || r.isEmpty ())
		return;
	for (int32 y = r.top; y < r.bottom; y++)
		if (uint32* row = pixels.row (y))
			std::memset (row + r.left, 0, size_t (r.getWidth ()) * 4);
}

void CocoaBaseWindow::scrollRect (const Rect& rect, const Point& units)
{
	// Pixels move in device pixels; what the move uncovers is invalidated in
	// the window's units.
	Pixels pixels (getBackingSurface (), Graphics::kWritePremultiplied);
	const int32 s = backingScale;
	Rect area;
	// Without a bitmap the sizes are 0, so it returns here with nothing moved or invalidated.
	if (!rect.intersect (Rect (0, 0, pixels.width / s, pixels.height / s), area) || area.isEmpty ())
		return;
	const Point delta (units.x * s, units.y * s);
	// Source pixels that stay inside the area after the move.
	Rect source (area.left - units.x, area.top - units.y, area.right - units.x, area.bottom - units.y);
	Rect moved;
	// Scrolling 10 down in an area from 0 to 100 gives a source of -10 to 90, of which 0 to 90 is
	// moved. It lands on 10 to 100 and leaves 0 to 10 to repaint. A scroll by the full size or
	// more leaves no source, and the whole area is invalidated.
	if (source.intersect (area, moved) && !moved.isEmpty ())
	{
		const Rect pixelsMoved (moved.left * s, moved.top * s, moved.right * s, moved.bottom * s);
		int32 w = pixelsMoved.getWidth ();
		auto copyRow = [&] (int32 y) {
			uint32* from = pixels.row (y);
			uint32* to = pixels.row (y + delta.y);
			// A sideways scroll copies within one row, where source and target overlap, so memcpy
			// would not do.
			if (from && to)
				std::memmove (to + pixelsMoved.left + delta.x, from + pixelsMoved.left, size_t (w) * 4);
		};
		// Moving down starts with the lowest row and moving up with the highest, so no row is
		// overwritten before it has been copied.
		if (delta.y > 0)
			for (int32 y = pixelsMoved.bottom - 1; y >= pixelsMoved.top; y--)
				copyRow (y);
		else
			for (int32 y = pixelsMoved.top; y < pixelsMoved.bottom; y++)
				copyRow (y);
		Rect covered (moved.left + units.x, moved.top + units.y, moved.right + units.x, moved.bottom + units.y);
		// What the move uncovered: the strips of the area outside the covered part.
		invalidateRect (Rect (area.left, area.top, area.right, covered.top));
		invalidateRect (Rect (area.left, covered.bottom, area.right, area.bottom));
		// The side strips span only the covered height, as the strips above and below already
		// include the corners.
		invalidateRect (Rect (area.left, covered.top, covered.left, covered.bottom));
		invalidateRect (Rect (covered.right, covered.top, area.right, covered.bottom));
	}
	else
		invalidateRect (area);
}

void CocoaBaseWindow::registerDirectDraw ()
{
	auto& list = directDrawWindows ();
	if (std::find (list.begin (), list.end (), this) == list.end ())
		list.push_back (this);
}

// Compares addresses only and never dereferences the candidate.
bool CocoaBaseWindow::isRegisteredForDirectDraw (const CocoaBaseWindow* candidate)
{
	auto& list = directDrawWindows ();
	return std::find (list.begin (), list.end (), candidate) != list.end ();
}

void CocoaBaseWindow::leaveDirectDraw ()
{
	auto& list = directDrawWindows ();
	list.erase (std::remove (list.begin (), list.end (), this), list.end ());
}

// Returns a copy, so a caller can walk it while windows register or leave. The pointers in it are
// still borrowed.
std::vector<CocoaBaseWindow*> CocoaBaseWindow::getDirectDrawWindows ()
{
	return directDrawWindows ();
}

// Gives the overlay's corner in this window's units. A layer placed in its host already stores
// that; any other overlay has a screen position, so one at (130, 70) over a window at (100, 50) is
// at (30, 20).
Point CocoaBaseWindow::overlayOrigin (const CocoaBaseWindow* overlay) const
{
	if (overlay->placedInHost)
		return overlay->position;
	return Point (overlay->position.x - position.x, overlay->position.y - position.y);
}

//------------------------------------------------------------------------
// CocoaOverlayViewLayer
//------------------------------------------------------------------------
CocoaOverlayViewLayer::CocoaOverlayViewLayer (UOverlayView* view, const Rect& rect, CocoaBaseWindow* host)
: CocoaBaseWindow (view), overlayView (view)
{
	placedInHost = true;
	// The host is linked before the rectangle is set, so setWindowRect can already report to it.
	setOverlayHost (host);
	setWindowRect (Point (rect.left, rect.top), Point (rect.getWidth (), rect.getHeight ()));
}

void CocoaOverlayViewLayer::show (bool visible)
{
	if (visible == shown)
		return;
	shown = visible;
	// Hiding is reported as well as showing, since the host's pixels beneath come into view again.
	if (overlayHost)
		overlayHost->overlayChanged (Rect (position.x, position.y, position.x + contentSize.x, position.y + contentSize.y));
}

void CocoaOverlayViewLayer::setWindowRect (const Point& topLeft, const Point& size)
{
	windowRects++;
	// Saved before the position changes: the host needs the place the layer left as well as the
	// one it now takes.
	const Rect before (position.x, position.y, position.x + contentSize.x, position.y + contentSize.y);
	position = topLeft;
	if (!(size == contentSize))
	{
		contentSize = size;
		if (backing)
			std::exchange (backing, nullptr)->release ();
		invalidateRect (Rect (0, 0, size.x, size.y));
	}
	if (overlayHost && shown)
	{
		overlayHost->overlayChanged (before);
		overlayHost->overlayChanged (Rect (position.x, position.y, position.x + contentSize.x, position.y + contentSize.y));
	}
}

void CocoaOverlayViewLayer::redrawNow ()
{
	// The host gets one rectangle around everything painted, however many areas there were.
	Rect painted = paintInvalid ();
	if (overlayHost && shown && !painted.isEmpty ())
		overlayHost->overlayChanged (painted);
}

// Paints in the layer's own units but returns the bounds in the host's, shifted by position. The
// result stays empty when there is no view or nothing is invalid.
Rect CocoaOverlayViewLayer::paintInvalid ()
{
	Rect painted;
	if (!overlayView || invalid.empty ())
		return painted;
	std::vector<Rect> areas = takeInvalidRects ();
	auto keep = IPtr<CocoaBaseWindow>::share (this);
	UPoint offset;
	auto device = IPtr<UDrawDevice>::adopt (overlayView->getDrawDevice (offset));
	for (const Rect& area : areas)
	{
		if (device)
			device->setClipRect (URect (area));
		overlayView->drawOverlayContent (URect (area));
		painted.unite (Rect (area.left + position.x, area.top + position.y, area.right + position.x,
		                     area.bottom + position.y));
	}
	return painted;
}

void* CocoaOverlayViewLayer::getNativeWindow ()
{
	// A layer has no native window of its own and answers with its host's.
	return overlayHost ? overlayHost->getNativeWindow () : nullptr;
}

// Adds the layer's place and then lets the host add its own: (5, 5) in a layer at (10, 10) of a
// host at (100, 50) becomes (115, 65).
void CocoaOverlayViewLayer::localToScreen (Point& point)
{
	point.x += position.x;
	point.y += position.y;
	if (overlayHost)
		overlayHost->localToScreen (point);
}

IPlatformWindow* createOverlayLayer (UOverlayView* view, const Rect& rect, IPlatformWindow* parent)
{
	// The layer needs a host of this class to link to, so a missing view, a null parent or another
	// kind of platform window gives null.
	CocoaBaseWindow* host = view ? CocoaBaseWindow::of (parent) : nullptr;
	if (!host)
		return nullptr;
	// The caller receives the reference the layer was created with and has to release it; the
	// host's list does not hold one.
	return static_cast<IPlatformWindow*> (new CocoaOverlayViewLayer (view, rect, host));
}
