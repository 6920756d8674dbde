/*
 * Shows one bitmap stretched over the view's client area; the frame is settled before the base
 * view is built.
 */
#include "ui/controls/uimageview.h"

#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"

MetaClass UImageView::metaClass (
    "UImageView", [] () -> FUnknown* { return static_cast<FObject*> (new UImageView); }, nullptr, &UView::metaClass,
    0);

namespace
{

// One empty side replaces both: a frame of 5,5,5,40 with a 16 by 16 bitmap becomes 5,5,21,21.
URect imageFrame (const URect& frame, UBitmap* bitmap)
{
	if (!bitmap || (frame.right > frame.left && frame.bottom > frame.top))
		return frame;
	return URect (frame.left, frame.top, frame.left + bitmap->getWidth (), frame.top + bitmap->getHeight ());
}

} // namespace

UImageView::UImageView (const URect& frame, UBitmap* bitmap)
: UView (imageFrame (frame, bitmap)), bitmap (IPtr<UBitmap>::share (bitmap))
{
}

UImageView::UImageView (const UImageView& other) : UView (other), bitmap (other.bitmap) {}

void UImageView::draw (const URect& area)
{
	if (!bitmap)
		return;
	UDrawPort port (this);
	URect whole (0, 0, bitmap->getWidth (), bitmap->getHeight ());
	const URect& client = getClientRect ();
	// The destination starts at 0,0, in the view's own coordinates; proportions are not kept.
	port.drawBitmapRect (bitmap.get (), whole, URect (0, 0, client.getWidth (), client.getHeight ()), 0);
}
