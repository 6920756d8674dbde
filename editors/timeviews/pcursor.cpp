/*
 * Draws a vertical cursor as a small overlay placed in the host view's parent, above the host
 * rather than inside it. attach builds or removes the overlay, setRect moves it, and the brush
 * setters pass their colours on to the image view within. A view must be attached before setRect
 * has anything to move; without an overlay it only records the width.
 */
#include "editors/timeviews/pcursor.h"

#include "ui/desktop/uoverlayview.h"
#include "ui/graphics/udrawport.h"

#include <algorithm>

/** The view inside the cursor's overlay: the edge colour in the first and
 * last column, the fill colour between. */
class PCursorImageView : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PCursorImageView, UView)

	explicit PCursorImageView (const URect& frame) : UView (frame) {}

	void setBrushes (const UBrush& fillBrush, const UBrush& edgeBrush)
	{
		fill = fillBrush;
		edge = edgeBrush;
		invalidate ();
	}

	void draw (const URect& area) override
	{
		const int32 w = getWidth ();
		const int32 h = getHeight ();
		// setRect shrinks the overlay to nothing when the cursor is out of sight.
		if (w <= 0 || h <= 0)
			return;
		UDrawPort port (this);
		port.setBrush (edge);
		// Two columns or fewer leave no room for a fill, so the edge colour takes everything.
		if (w <= 2)
		{
			port.drawRect (URect (0, 0, w, h));
			return;
		}
		port.drawRect (URect (0, 0, 1, h));
		port.drawRect (URect (w - 1, 0, w, h));
		port.setBrush (fill);
		port.drawRect (URect (1, 0, w - 1, h));
	}

private:
	UBrush fill;
	UBrush edge;
};

DEFINE_FCLASS (PCursor, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PCursorImageView, &UView::metaClass, 1);

namespace
{

UBrush pcursorBrush (int colorIndex, uint16 alpha)
{
	UColor colour (colorIndex);
	colour.alpha = alpha;
	return UBrush (colour);
}

} // namespace

// Of the 16-bit range, 0xB332 is about 70 percent and 0xCCCC 80 percent. The brushes are set
// before attach, which hands them to the image.
PCursor::PCursor (UView* view) : fill (pcursorBrush (0, 0xB332)), edge (pcursorBrush (1, 0xCCCC))
{
	if (view)
		attach (view);
}

// Only the brushes are taken over; the copy has to be attached to a view itself.
PCursor::PCursor (const PCursor& other) : CmObject (other), fill (other.fill), edge (other.edge) {}

PCursor::~PCursor ()
{
	attach (nullptr);
}

void PCursor::attach (UView* view)
{
	if (view == host)
		return;
	if (overlay)
	{
		// The parent hands back the reference it held.
		if (UView* parent = overlay->getParent (); parent && parent->removeView (overlay))
			overlay->release ();
		std::exchange (overlay, nullptr)->release ();
		// The image belongs to the overlay, so its pointer is only cleared here, not released.
		image = nullptr;
	}
	// The host is kept without a reference. A host without a parent is remembered but gets no
	// overlay.
	host = view;
	UView* parent = host ? host->getParent () : nullptr;
	if (!parent)
		return;
	overlay = new UOverlayView (URect (0, 0, 1, 1));
	image = new PCursorImageView (URect (0, 0, 1, 1));
	image->setSizeMode (0xF00);
	image->setBrushes (fill, edge);
	overlay->addView (image);
	overlay->addRef (); // one for the parent, one held here
	parent->addView (overlay);
}

void PCursor::setRect (const URect& rect)
{
	// One column is added on each side for the edges: 10 to 11 becomes 9 to 12, three columns with
	// the fill in the middle.
	URect widened (rect.left - 1, rect.top, rect.right + 1, rect.bottom);
	width = widened.getWidth ();
	if (!host || !overlay || !overlay->getParent ())
		return;
	URect visible;
	host->getVisibleRect (visible);
	URect shown (std::max (widened.left, visible.left), std::max (widened.top, visible.top),
	             std::min (widened.right, visible.right), std::min (widened.bottom, visible.bottom));
	// A cursor outside the visible part would get a negative size. With the visible right at 100
	// and the cursor's left at 149, right is raised from 100 to 149, giving width 0.
	shown.right = std::max (shown.right, shown.left);
	shown.bottom = std::max (shown.bottom, shown.top);
	UPoint offset (0, 0);
	host->localToWindow (offset);
	UView* parent = overlay->getParent ();
	UPoint parentOffset (0, 0);
	parent->localToWindow (parentOffset);
	// The rectangle is in the host's coordinates but the overlay lives in the parent's. With the
	// host at window x 50 and the parent at 20, it moves by 30.
	const int32 dx = offset.x - parentOffset.x;
	const int32 dy = offset.y - parentOffset.y;
	shown = URect (shown.left + dx, shown.top + dy, shown.right + dx, shown.bottom + dy);
	overlay->setFrame (shown, true);
}

void PCursor::setFillBrush (const UBrush& brush)
{
	fill = brush;
	updateImage ();
}

void PCursor::setEdgeBrush (const UBrush& brush)
{
	edge = brush;
	updateImage ();
}

void PCursor::updateImage ()
{
	if (image)
		image->setBrushes (fill, edge);
}
