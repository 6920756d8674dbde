/*
 * Turns drawing calls made in a view's coordinates into calls on the device behind it, by mapping
 * the geometry through the transform and forwarding the result. Construction finds the device and
 * the view's origin on it, remembers the device's clip in savedClip and sets one cut to the view;
 * destruction sends savedClip back. clipBounds is held in port coordinates but savedClip in device
 * coordinates, so one has to be moved before the two are combined. Switching between client and
 * frame coordinates changes the transform and clipBounds together. Pen, brush and font live in the
 * device, so ports on the same device share them.
 */
#include "ui/graphics/udrawport.h"

#include "ui/desktop/uoverlaywindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uphysicaldrawdevice.h"
#include "ui/graphics/upolygon.h"
#include "ui/views/uview.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UDrawDevice, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UDrawPort, &UDrawDevice::metaClass, 0);

namespace
{

constexpr tresult kNoDevice = kResultFalse;

const UPen& defaultPen ()
{
	// Built on first use and kept until the program ends, so getPen can return a reference even
	// when the port has no device.
	static const UPen pen;
	return pen;
}

const UBrush& defaultBrush ()
{
	static const UBrush brush;
	return brush;
}

const UFont& defaultFont ()
{
	static const UFont font;
	return font;
}

URect moved (const URect& r, int32 dx, int32 dy)
{
	return URect (r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

} // namespace

URect UDrawPort::intersect (const URect& a, const URect& b)
{
	URect r (std::max (a.left, b.left), std::max (a.top, b.top), std::min (a.right, b.right),
	         std::min (a.bottom, b.bottom));
	// Rectangles that do not meet come out of max and min inverted; pulling the far edge back to
	// the near one makes them empty instead. For 0,0,10,10 and 20,30,40,50 the raw result
	// 20,30,10,10 becomes 20,30,20,30.
	if (r.bottom < r.top)
		r.bottom = r.top;
	if (r.right < r.left)
		r.right = r.left;
	return r;
}

UDrawPort::UDrawPort (UView* v) : view (v)
{
	// A null view leaves device null, which the drawing calls test for before they map anything.
	if (!view)
		return;
	UPoint origin;
	// The call also fills origin, the view's place in device coordinates. The reference it returns
	// is the one the destructor releases.
	device = view->getDrawDevice (origin);
	if (!device)
		return;
	// The device is the view's own window's or an offscreen: the origin found
	// on the way up is the offset. A device of an overlay window over another
	// window: the view's place in its window, seen from where the overlay
	// lies (the parent of the view it was opened over).
	auto* physical = FCast<UPhysicalDrawDevice> (device);
	UWindow* deviceWindow = physical ? physical->getWindow () : nullptr;
	if (deviceWindow && deviceWindow != view->getWindow () && deviceWindow->isA ("UOverlayWindow"))
	{
		// localToWindow converts a point in place, so starting from (0, 0) gives the place of the
		// view's own origin in its window.
		origin = UPoint ();
		view->localToWindow (origin);
		// The cast relies on the isA test above. Without a target, or with a target that has no
		// parent, origin stays relative to the view's window.
		if (UView* target = static_cast<UOverlayWindow*> (deviceWindow)->getTarget ())
			if (UView* above = target->getParent ())
			{
				UPoint base;
				above->localToWindow (base);
				origin.x -= base.x;
				origin.y -= base.y;
			}
	}
	transform.offsetX += origin.x;
	transform.offsetY += origin.y;
	// Must be read before setClipRect below replaces the device's clip; otherwise the destructor
	// would put back this port's own clip.
	device->getClipRect (savedClip);
	URect visible;
	view->getVisibleRect (visible);
	// The found clip is moved back by the origin so that both rectangles are in view coordinates.
	// With origin (10, 20), a found clip of 5,5,90,90 becomes -5,-15,80,70; cut with a visible
	// part of 0,0,50,40 it leaves 0,0,50,40, which setClipRect sends on as 10,20,60,60.
	clipBounds = intersect (visible, moved (savedClip, -origin.x, -origin.y));
	setClipRect (clipBounds);
}

UDrawPort::UDrawPort (UView* v, const URect& rect) : view (v)
{
	UWindow* window = view ? view->getWindow () : nullptr;
	if (!window)
		return;
	UPoint origin;
	view->getWindowOffset (origin);
	transform.offsetX += origin.x;
	transform.offsetY += origin.y;
	// The screen is handed its clip directly, without passing through mapRect, so the offset is
	// applied here: 0,0,5,5 in a view at (10, 20) becomes 10,20,15,25.
	URect clip (moved (rect, origin.x, origin.y));
	device = new UScreen (window, nullptr, &clip); // the port holds its one reference
}

UDrawPort::UDrawPort (const UDrawPort& other)
: UDrawDevice (other),
  view (other.view),
  flags (other.flags),
  clipBounds (other.clipBounds),
  transform (other.transform),
  device (other.device)
{
	// The clip this copy finds is the other port's: given back when the
	// copy goes, so the other port draws on clipped to its view (the clip
	// the other port found would leave it drawing unclipped).
	if (device)
	{
		// The copy's destructor releases the device too, so it needs a reference of its own.
		device->addRef ();
		device->getClipRect (savedClip);
	}
}

UDrawPort::~UDrawPort ()
{
	if (!device)
		return;
	// Goes straight to the device because savedClip is already in device coordinates; the port's
	// setClipRect would cut it to clipBounds and map it. It has to come before release, which may
	// drop the last reference.
	device->setClipRect (savedClip);
	device->release ();
}

// Scales first and then adds the offset, so the offset counts in device units and is not scaled
// itself: with scale 2 and offset 10, x = 3 maps to 16.
void UDrawPort::mapPoint (UPoint& p) const
{
	if (transform.scaleX != 1)
		p.x *= transform.scaleX;
	if (transform.scaleY != 1)
		p.y *= transform.scaleY;
	p.x += transform.offsetX;
	p.y += transform.offsetY;
}

// Maps both edges the way mapPoint maps a point, so the offset moves the rectangle and only the
// scale changes its size.
void UDrawPort::mapRect (URect& r) const
{
	if (transform.scaleX != 1)
	{
		r.left *= transform.scaleX;
		r.right *= transform.scaleX;
	}
	if (transform.scaleY != 1)
	{
		r.top *= transform.scaleY;
		r.bottom *= transform.scaleY;
	}
	r.left += transform.offsetX;
	r.right += transform.offsetX;
	r.top += transform.offsetY;
	r.bottom += transform.offsetY;
}

//--- Coordinates ---------------------------------------------------------

void UDrawPort::switchCoordinates (bool toFrame)
{
	// Uses view unchecked; activate and deactivate test it first, and also that the mode really
	// changes.
	const URect& client = view->getClientRect ();
	UPoint windowOrigin;
	view->getWindowOffset (windowOrigin);
	URect visible;
	UPoint d;
	if (toFrame)
	{
		flags |= kFrameCoordinates;
		// The shift is relative, so an offset adjusted through getTransform survives the switch.
		// The way back adds the same amounts, which restores the offset only if the client
		// rectangle has not changed in between. With a client origin of (2, 3), an offset of (12,
		// 23) becomes (10, 20).
		transform.offsetX -= client.left;
		transform.offsetY -= client.top;
		d = UPoint (client.left - windowOrigin.x, client.top - windowOrigin.y);
		view->getVisibleFrameRect (visible);
	}
	else
	{
		flags &= ~kFrameCoordinates;
		transform.offsetX += client.left;
		transform.offsetY += client.top;
		d = UPoint (-windowOrigin.x, -windowOrigin.y);
		view->getVisibleRect (visible);
	}
	// Starts again from savedClip, not from the device's present clip, which this port has already
	// narrowed. A tighter clip set before the switch is therefore lost, as are bounds given to
	// setClipBounds.
	clipBounds = intersect (visible, moved (savedClip, d.x, d.y));
	setClipRect (clipBounds);
}

void UDrawPort::activate ()
{
	// The isActive test keeps a repeated call from subtracting the client origin twice.
	if (!isActive () && view)
		switchCoordinates (true);
}

void UDrawPort::deactivate ()
{
	if (isActive () && view)
		switchCoordinates (false);
}

//--- Drawing -------------------------------------------------------------

tresult UDrawPort::lineTo (const UPoint& point)
{
	if (!device)
		return kNoDevice;
	UPoint p (point);
	mapPoint (p);
	return device->lineTo (p);
}

tresult UDrawPort::moveTo (const UPoint& point)
{
	if (!device)
		return kNoDevice;
	UPoint p (point);
	mapPoint (p);
	return device->moveTo (p);
}

tresult UDrawPort::moveBy (const UPoint& delta)
{
	if (!device)
		return kNoDevice;
	// A displacement is scaled; no offset is added.
	UPoint d (delta.x * transform.scaleX, delta.y * transform.scaleY);
	return device->moveBy (d);
}

tresult UDrawPort::drawLines (int32* coordinates, int32 count)
{
	if (!device)
		return kNoDevice;
	if (coordinates && transform.scaleX == 1 && transform.scaleY == 1)
	{
		// Unscaled (the usual case): mapPoint's offsets in one pass.
		const int32 dx = transform.offsetX;
		const int32 dy = transform.offsetY;
		// count is the number of values, not of points: 4 means two x, y pairs. An odd value at
		// the end is left unmapped. Since the array is overwritten, passing it in again would add
		// the offset a second time.
		for (int32 i = 0; i + 1 < count; i += 2)
		{
			coordinates[i] += dx;
			coordinates[i + 1] += dy;
		}
		return device->drawLines (coordinates, count);
	}
	for (int32 i = 0; coordinates && i + 1 < count; i += 2)
	{
		UPoint p (coordinates[i], coordinates[i + 1]);
		mapPoint (p);
		coordinates[i] = p.x;
		coordinates[i + 1] = p.y;
	}
	return device->drawLines (coordinates, count);
}

// Generates the operations that take nothing but a rectangle. The caller's rectangle is const, so
// a copy is mapped.
#define VD_PORT_RECT_OP(operation)                                                                                     \
	tresult UDrawPort::operation (const URect& rect)                                                                   \
	{                                                                                                                  \
		if (!device)                                                                                                   \
			return kNoDevice;                                                                                          \
		URect r (rect);                                                                                                \
		mapRect (r);                                                                                                   \
		return device->operation (r);                                                                                  \
	}

VD_PORT_RECT_OP (eraseRect)
VD_PORT_RECT_OP (frameRect)
VD_PORT_RECT_OP (drawRect)
#undef VD_PORT_RECT_OP

tresult UDrawPort::frameRoundRect (const URect& rect, int32 radius)
{
	if (!device)
		return kNoDevice;
	URect r (rect);
	mapRect (r);
	return device->frameRoundRect (r, radius);
}

tresult UDrawPort::fillRoundRect (const URect& rect, int32 radius)
{
	if (!device)
		return kNoDevice;
	URect r (rect);
	mapRect (r);
	return device->fillRoundRect (r, radius);
}

tresult UDrawPort::drawRects (TContainer<URect>& rects, bool fill)
{
	if (!device)
		return kNoDevice;
	// The iterator is allocated for the caller, hence the delete. next gives a reference into the
	// container, so mapRect changes the stored rectangles and a second call with the same
	// container would move them again.
	if (TIterator<URect>* it = rects.newIterator ())
	{
		while (!it->done ())
			mapRect (it->next ());
		delete it;
	}
	return device->drawRects (rects, fill);
}

tresult UDrawPort::frameEllipse (const URect& bounds, float startAngle, float sweepAngle)
{
	if (!device)
		return kNoDevice;
	URect r (bounds);
	mapRect (r);
	return device->frameEllipse (r, startAngle, sweepAngle);
}

tresult UDrawPort::fillEllipse (const URect& bounds, float startAngle, float sweepAngle)
{
	if (!device)
		return kNoDevice;
	URect r (bounds);
	mapRect (r);
	return device->fillEllipse (r, startAngle, sweepAngle);
}

tresult UDrawPort::framePolygon (const UPolygon& polygon)
{
	if (!device)
		return kNoDevice;
	// The copy keeps the caller's points in port coordinates, so the same polygon can be drawn
	// repeatedly, unlike the array given to drawLines.
	UPolygon copy (polygon);
	copy.offset (transform.offsetX, transform.offsetY);
	return device->framePolygon (copy);
}

tresult UDrawPort::fillPolygon (const UPolygon& polygon)
{
	if (!device)
		return kNoDevice;
	UPolygon copy (polygon);
	copy.offset (transform.offsetX, transform.offsetY);
	return device->fillPolygon (copy);
}

tresult UDrawPort::drawPolyline (const UPolygon& polygon)
{
	if (!device)
		return kNoDevice;
	UPolygon copy (polygon);
	copy.offset (transform.offsetX, transform.offsetY);
	return device->drawPolyline (copy);
}

//--- State ---------------------------------------------------------------

tresult UDrawPort::setPen (const UPen& pen)
{
	return device ? device->setPen (pen) : kNoDevice;
}

tresult UDrawPort::setPenColor (int32 colorIndex)
{
	return device ? device->setPenColor (colorIndex) : kNoDevice;
}

const UPen& UDrawPort::getPen ()
{
	return device ? device->getPen () : defaultPen ();
}

tresult UDrawPort::setBrush (const UBrush& brush)
{
	return device ? device->setBrush (brush) : kNoDevice;
}

tresult UDrawPort::setBrushColor (int32 colorIndex)
{
	return device ? device->setBrushColor (colorIndex) : kNoDevice;
}

const UBrush& UDrawPort::getBrush ()
{
	return device ? device->getBrush () : defaultBrush ();
}

tresult UDrawPort::setFont (const UFont& font)
{
	if (!device)
		return kNoDevice;
	// The size is changed on a copy, so the caller's font keeps its own. getFont returns the
	// device's font and thus the scaled size.
	UFont copy (font);
	if (transform.scaleY != 1)
		copy.setSize (copy.getSize () * transform.scaleY);
	return device->setFont (copy);
}

const UFont& UDrawPort::getFont ()
{
	return device ? device->getFont () : defaultFont ();
}

//--- Text ----------------------------------------------------------------

tresult UDrawPort::drawString (const char16* text, const URect& rect, int32 textFlags, int32 inset)
{
	if (!device)
		return kNoDevice;
	URect r (rect);
	mapRect (r);
	return device->drawString (text, r, textFlags, inset);
}

tresult UDrawPort::drawStringAt (const char16* text, const UPoint& point)
{
	if (!device)
		return kNoDevice;
	UPoint p (point);
	mapPoint (p);
	return device->drawStringAt (text, p);
}

tresult UDrawPort::drawChar (char16 character, const UPoint& point)
{
	if (!device)
		return kNoDevice;
	UPoint p (point);
	mapPoint (p);
	return device->drawChar (character, p);
}

int32 UDrawPort::getStringWidth (const char16* text)
{
	return device ? device->getStringWidth (text) : 0;
}

int32 UDrawPort::getUnitWidths (const char16* text, double* advances)
{
	// Without a device the answer is -1, where getStringWidth gives 0, and advances is not
	// written.
	return device ? device->getUnitWidths (text, advances) : -1;
}

tresult UDrawPort::getStringBounds (const char16* text, URect& bounds)
{
	return device ? device->getStringBounds (text, bounds) : kNoDevice;
}

tresult UDrawPort::getFontMetrics (FontMetrics& metrics)
{
	return device ? device->getFontMetrics (metrics) : kNoDevice;
}

//--- Bitmaps -------------------------------------------------------------

tresult UDrawPort::drawBitmap (UBitmap* bitmap, const UPoint& point, int32 mode)
{
	if (!device)
		return kNoDevice;
	UPoint p (point);
	mapPoint (p);
	return device->drawBitmap (bitmap, p, mode);
}

tresult UDrawPort::drawBitmapRect (UBitmap* bitmap, const URect& source, const URect& destination, int32 mode)
{
	if (!device)
		return kNoDevice;
	// Only the destination lies in the view; source selects a part of the bitmap and is passed on
	// unmapped.
	URect d (destination);
	mapRect (d);
	return device->drawBitmapRect (bitmap, source, d, mode);
}

tresult UDrawPort::drawBitmapAlpha (UBitmap* bitmap, const URect& source, const URect& destination, uint8 alpha)
{
	if (!device)
		return kNoDevice;
	URect d (destination);
	mapRect (d);
	return device->drawBitmapAlpha (bitmap, source, d, alpha);
}

//--- Clip ----------------------------------------------------------------

tresult UDrawPort::setClipRect (const URect& rect)
{
	if (!device)
		return kNoDevice;
	// The cut is made in port coordinates, before mapping, because clipBounds is kept in them. A
	// rectangle wholly outside the bounds becomes empty, so nothing outside them is opened up.
	URect r = intersect (rect, clipBounds);
	mapRect (r);
	return device->setClipRect (r);
}

tresult UDrawPort::getClipRect (URect& rect)
{
	if (!device)
		return kNoDevice;
	URect r;
	tresult result = device->getClipRect (r);
	// Undoes mapRect: with offset (10, 20) a device clip of 10,20,15,25 reads as 0,0,5,5. The clip
	// is the device's current one, so it may have been set by another port on the same device.
	transform.toLocal (r);
	rect = r;
	return result;
}
