/*
 * Fades between two bitmaps, or from a view's earlier look to its live one, through a temporary
 * overlay laid on a host view. crossFade hands the animator a fade object, whose setAnimatedValue
 * stores the progress from 0 to 1 that the overlay's draw turns into alphas. Host and fade each
 * hold a reference to the overlay, so a click can remove it in mid-fade.
 */
#include "ui/views/ucrossfade.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"

DEFINE_ABSTRACT_FCLASS (UFadeAnimation, nullptr, 1);
DEFINE_ABSTRACT_FCLASS (UFadeAnimation::BlendView, &UView::metaClass, 1);

namespace
{
void share (UBitmap* bitmap)
{
	if (bitmap)
		bitmap->addRef ();
}
void drop (UBitmap* bitmap)
{
	if (bitmap)
		bitmap->release ();
}
} // namespace

UFadeAnimation::BlendView::BlendView (const URect& frame, UBitmap* from, UBitmap* to)
: UView (frame), from (from), to (to)
{
	share (from);
	share (to);
}

UFadeAnimation::BlendView::~BlendView ()
{
	drop (from);
	drop (to);
}

void UFadeAnimation::BlendView::draw (const URect&)
{
	if (!from && !to)
		return;
	// The alphas are truncated: at position 0.25, from is drawn with 191 and to with 63. A
	// position outside 0 to 1 would wrap in the uint8 cast.
	UDrawPort port (this);
	const URect whole (0, 0, getWidth (), getHeight ());
	if (from)
		port.drawBitmapAlpha (from, URect (0, 0, from->getWidth (), from->getHeight ()), whole,
		                      (uint8)(int32)((1 - position) * 255));
	if (to)
		port.drawBitmapAlpha (to, URect (0, 0, to->getWidth (), to->getHeight ()), whole, (uint8)(int32)(position * 255));
}

bool UFadeAnimation::BlendView::onMouseDown (const UPoint&)
{
	if (UView* holder = getParent ())
	{
		holder->invalidateRect (frame);
		if (holder->removeView (this))
		{
			// Gives up the host's reference, deferred where a controller exists because this
			// view's own method is still running.
			if (UController* controller = UController::instance ())
				controller->releaseLater (this);
			else
				release ();
		}
	}
	return false;
}

UFadeAnimation::UFadeAnimation (UView* host, const URect& area, UBitmap* from, UBitmap* to) : host (host)
{
	if (host)
		host->addRef ();
	if (host && (from || to))
	{
		overlay = new BlendView (area, from, to);
		overlay->addRef (); // the fade's own, beside the host's
		host->addView (overlay);
		overlay->invalidate ();
	}
}

UFadeAnimation::~UFadeAnimation ()
{
	if (overlay)
	{
		// After a click the overlay has no parent, and only the fade's own reference is left to
		// drop.
		if (UView* holder = overlay->getParent ())
		{
			holder->invalidateRect (overlay->getFrame ());
			if (holder->removeView (overlay))
				overlay->release ();
		}
		overlay->release ();
	}
	if (host)
		host->release ();
}

tresult UFadeAnimation::queryInterface (const TUID _iid, void** obj)
{
	if (IValueAnimationTarget::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IValueAnimationTarget*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

bool UFadeAnimation::setAnimatedValue (int32, double value)
{
	if (!overlay || !overlay->getParent () || !overlay->isVisible ())
		return false;
	if (value != overlay->position)
	{
		overlay->position = value;
		overlay->invalidate ();
	}
	return true;
}

namespace UAnimator {

bool crossFade (UView* host, const URect& area, UBitmap* from, UBitmap* to, uint32 durationMs, const void* owner)
{
	removeAnimations (owner);
	auto fade = IPtr<UFadeAnimation>::adopt (new UFadeAnimation (host, area, from, to));
	// The local reference ends on return, so the fade lives on only while the animator holds it.
	return animateLinear (fade.get (), 0, durationMs, owner, 0.0, 1.0);
}

bool crossFadeView (UView* view, uint32 durationMs)
{
	if (!view)
		return false;
	removeAnimations (view);
	URect visible;
	view->getVisibleRect (visible);
	const URect& client = view->getClientRect ();
	// The overlay covers the whole client area, so a partly clipped view is refused: 80 of 100
	// pixels visible gives false.
	if (visible.getWidth () != client.getWidth () || visible.getHeight () != client.getHeight ())
		return false;
	auto snapshot = IPtr<UBitmap>::adopt (view->createSnapshot (false));
	UWindow* window = view->getWindow ();
	if (!window || !snapshot)
		return false;
	UPoint corner;
	view->localToWindow (corner);
	URect area (corner.x, corner.y, corner.x + client.getWidth (), corner.y + client.getHeight ());
	// With no second bitmap, the snapshot fades out over the live view beneath.
	return crossFade (window, area, snapshot.get (), nullptr, durationMs, view);
}

} // namespace UAnimator
