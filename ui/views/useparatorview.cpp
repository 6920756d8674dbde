#include "ui/views/useparatorview.h"

#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "storage/fattributes.h"
#include "ui/graphics/uscheme.h"

#include <algorithm>
#include <cstdint>

DEFINE_FCLASS (USeparatorView, &UView::metaClass, 1);
DEFINE_FCLASS (USeparator, &UView::metaClass, 1);

namespace {

// The rectangle on the gap between the two frames (at least the thickness
// wide, centred on the gap).
URect gapRect (const URect& a, const URect& b, bool vertical, int32 thickness)
{
	if (vertical)
	{
		int32 gapLeft = a.right, gapRight = std::max (b.left, a.right);
		int32 centre = gapLeft + (gapRight - gapLeft) / 2;
		int32 width = std::max (thickness, gapRight - gapLeft);
		return URect (centre - width / 2, std::min (a.top, b.top), centre - width / 2 + width,
		              std::max (a.bottom, b.bottom));
	}
	int32 gapTop = a.bottom, gapBottom = std::max (b.top, a.bottom);
	int32 centre = gapTop + (gapBottom - gapTop) / 2;
	int32 height = std::max (thickness, gapBottom - gapTop);
	return URect (std::min (a.left, b.left), centre - height / 2, std::max (a.right, b.right),
	              centre - height / 2 + height);
}

} // namespace

USeparatorView::USeparatorView () = default;

USeparatorView::USeparatorView (UView* viewBefore, UView* viewAfter, uint32 style, UBitmap* image, int32 thickness)
: style (style)
{
	before = viewBefore;
	after = viewAfter;
	if (image)
		image->addRef ();
	bitmap = image;
	if (thickness < 0)
		thickness = bitmap ? ((style & kVertical) ? bitmap->getWidth () : bitmap->getHeight ()) : kDefaultThickness;
	if (viewBefore && viewAfter)
		setFrame (gapRect (viewBefore->getFrame (), viewAfter->getFrame (), (style & kVertical) != 0, thickness),
		          false);
	// Follows the neighbours as the parent stretches: across its whole run.
	setSizeMode ((style & kVertical) ? (kAttachTop | kAttachBottom) : (kAttachLeft | kAttachRight));
	setFlag (kRemembered, !(style & kNotRemembered));
}

USeparatorView::USeparatorView (const USeparatorView& other)
: UView (other),
  style (other.style),
  minTopLeft (other.minTopLeft),
  minBottomRight (other.minBottomRight),
  resetPosition (other.resetPosition)
{
	before = other.before.get ();
	after = other.after.get ();
	if (other.bitmap)
		other.bitmap->addRef ();
	bitmap = other.bitmap;
}

USeparatorView::~USeparatorView ()
{
	if (bitmap)
		bitmap->release ();
}

void USeparatorView::setMinSizes (int32 topLeft, int32 bottomRight)
{
	minTopLeft = std::max (topLeft, 0);
	minBottomRight = std::max (bottomRight, 0);
}

int32 USeparatorView::moveBy (int32 delta)
{
	UView* a = before.get ();
	UView* b = after.get ();
	if (!a || !b || delta == 0)
		return 0;
	const bool vertical = (style & kVertical) != 0;
	URect first = a->getFrame (), second = b->getFrame (), self = getFrame ();
	const int32 firstExtent = vertical ? first.getWidth () : first.getHeight ();
	const int32 secondExtent = vertical ? second.getWidth () : second.getHeight ();
	// Neither view goes below its minimum (nor below nothing).
	delta = std::max (delta, -std::max (firstExtent - minTopLeft, 0));
	delta = std::min (delta, std::max (secondExtent - minBottomRight, 0));
	if (delta == 0)
		return 0;
	if (vertical)
	{
		first.right += delta;
		second.left += delta;
		self.left += delta, self.right += delta;
	}
	else
	{
		first.bottom += delta;
		second.top += delta;
		self.top += delta, self.bottom += delta;
	}
	a->setFrame (first, true);
	b->setFrame (second, true);
	setFrame (self, true);
	return delta;
}

int32 USeparatorView::getPosition () const
{
	return (style & kVertical) ? getFrame ().left : getFrame ().top;
}

void USeparatorView::reset ()
{
	if (resetPosition >= 0)
		moveBy (resetPosition - getPosition ());
}

bool USeparatorView::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Position", getPosition ());
	return true;
}

bool USeparatorView::loadAttributes (FAttributes& attributes)
{
	// A stored state comes from outside: any number moves by at most what
	// the neighbours' limits allow, and the distance cannot overflow.
	int64 stored = 0;
	if (!attributes.getInt64 ("Position", stored))
		return false;
	// The stored number is bounded before the subtraction: a position near
	// the 64-bit limits would overflow it.
	stored = std::clamp<int64> (stored, INT32_MIN, INT32_MAX);
	const int64 delta = std::clamp<int64> (stored - getPosition (), -0x3FFFFFFF, 0x3FFFFFFF);
	if (delta != 0)
		moveBy (int32 (delta));
	return true;
}

bool USeparatorView::attached (UView* newParent)
{
	if (resetPosition < 0)
		resetPosition = getPosition ();
	return UView::attached (newParent);
}

bool USeparatorView::onMouseDown (const UPoint& where)
{
	UPoint p = where;
	clientToParent (p);
	dragOrigin = (style & kVertical) ? p.x : p.y;
	dragging = true;
	becomeMouseView ();
	return true;
}

bool USeparatorView::onMouseMove (const UPoint& where)
{
	if (!dragging)
		return true;
	UPoint p = where;
	clientToParent (p);
	const int32 position = (style & kVertical) ? p.x : p.y;
	dragOrigin += moveBy (position - dragOrigin);
	return true;
}

bool USeparatorView::onMouseUp (const UPoint& where)
{
	dragging = false;
	return true;
}

void USeparatorView::draw (const URect& area)
{
	UDrawPort port (this);
	port.activate ();
	const URect whole (0, 0, getWidth (), getHeight ());
	if (bitmap)
		port.drawBitmapRect (bitmap, URect (0, 0, bitmap->getWidth (), bitmap->getHeight ()), whole, 0);
	else if (UScheme* scheme = getScheme ())
		scheme->drawSeparator (port, whole);
}

//------------------------------------------------------------------------
// USeparator
//------------------------------------------------------------------------
bool USeparator::drawFrame (URect& area)
{
	URect whole (0, 0, getWidth (), getHeight ());
	UView::draw (whole);
	if (UScheme* scheme = getScheme ())
	{
		UDrawPort port (this);
		scheme->drawSeparator (port, whole);
	}
	return true;
}

bool USeparator::setFrame (const URect& newFrame, bool invalidate)
{
	const URect before (getFrame ());
	bool result = UView::setFrame (newFrame, invalidate);
	if (invalidate && before.differs (getFrame ()))
		UView::invalidate ();
	return result;
}
