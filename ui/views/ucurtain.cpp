/*
 * Hides a change of contents behind a picture of the old appearance, which stays opaque for a
 * delay, then fades out and takes itself away. Window and view follow the same path: the snapshot
 * is taken and a timer started, the timer's message makes handleMessage () start a linear
 * animation from 1 to 0, and setAnimatedValue () repaints until 0 ends the curtain. The window
 * fades by its window opacity and closes; the view lies on the covered view as a subview and draws
 * its bitmap with the alpha. The contents must change after the curtain is shown, since the
 * picture is taken during that call.
 */
#include "ui/views/ucurtain.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/base/utimer.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"

#include <algorithm>
#include <cmath>

DEFINE_ABSTRACT_FCLASS (UCurtainWindow, &UFullScreenWindow::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UCurtainView, &UView::metaClass, 0);

namespace
{

UCurtainWindow* currentCurtainWindow = nullptr;

// An image of the screen area from the windows' surfaces, or null.
UBitmap* captureCurtainImage (const URect& screenRect)
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->captureScreen (screenRect) : nullptr;
}

// Whether the message is the "Timer" of this timer.
bool isOwnTimer (FMessage* message, UTimer* timer)
{
	// Once the timer pointer is null this is false, so a "Timer" message arriving after the fade
	// has started goes to the base class.
	return timer && message && message->hasId ("Timer") && message->getCmObject ("Timer", "UTimer") == timer;
}

} // namespace

//------------------------------------------------------------------------
// UCurtainWindow
//------------------------------------------------------------------------
UCurtainWindow::UCurtainWindow (UWindow* covered, int32 durationMs, int32 delayMs)
: UFullScreenWindow (0, -1), duration (durationMs), delay (delayMs)
{
	currentCurtainWindow = this;
	sizeLimits = URect ();
	if (covered)
	{
		// Composited over the covered window, which owns it.
		covered->addChildWindow (this);
		setFrame (covered->getFrame (), false);
		// Captured before showCurtainWindow () opens the curtain, so the picture holds the covered
		// contents and not the curtain.
		snapshot = captureCurtainImage (covered->getFrame ());
	}
	timer = new UTimer (this, kDelayTimerTag, delay);
}

UCurtainWindow::UCurtainWindow (const UCurtainWindow& other)
: UFullScreenWindow (other), snapshot (other.snapshot), duration (other.duration), delay (other.delay),
  alpha (other.alpha)
{
	// The copy shares the bitmap and needs its own reference. It takes over neither the timer nor
	// the role of current curtain.
	if (snapshot)
		snapshot->addRef ();
}

UCurtainWindow::~UCurtainWindow ()
{
	// An older curtain may go after a newer one has registered itself; the newer entry must
	// survive that.
	if (currentCurtainWindow == this)
		currentCurtainWindow = nullptr;
	// Animations and timer are stopped before the members go, as both call back into this object.
	UAnimator::removeAnimations (this);
	if (timer)
		std::exchange (timer, nullptr)->stop ();
	if (snapshot)
		std::exchange (snapshot, nullptr)->release ();
}

UCurtainWindow* UCurtainWindow::getCurrent ()
{
	return currentCurtainWindow;
}

tresult UCurtainWindow::queryInterface (const TUID _iid, void** obj)
{
	if (IValueAnimationTarget::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IValueAnimationTarget*> (this);
		return kResultOk;
	}
	return UFullScreenWindow::queryInterface (_iid, obj);
}

int32 UCurtainWindow::handleMessage (FMessage* message)
{
	if (!isOwnTimer (message, timer))
		return UFullScreenWindow::handleMessage (message);
	std::exchange (timer, nullptr)->stop ();
	// A negative duration is raised to 0, because -1 as uint32 would mean a fade of about 49 days.
	UAnimator::animateLinear (this, kFadeTag, uint32 (std::max (duration, int32 (0))), this, 1.0, 0.0);
	return 1;
}

bool UCurtainWindow::setAnimatedValue (int32, double newValue)
{
	alpha = float (newValue);
	if (alpha != 0.0f)
	{
		invalidate ();
		redraw ();
		return true;
	}
	// Closing gives up the creation reference and may destroy the curtain, so no member is used
	// after this.
	doClose ();
	return false;
}

void UCurtainWindow::draw (const URect& area)
{
	// The fade is applied here to the whole window; the bitmap itself is drawn at full strength.
	if (alpha != getOpacity ())
		setOpacity (alpha);
	if (!snapshot)
		return;
	UDrawPort port (this);
	port.drawBitmap (snapshot, UPoint (0, 0), UBitmap::kNormal);
}

void showCurtainWindow (UWindow* covered, int32 durationMs, int32 delayMs)
{
	if (!covered)
		return;
	auto* curtain = new UCurtainWindow (covered, durationMs, delayMs);
	curtain->open (); // the window holds the creation reference until it closes
	curtain->redraw ();
}

//------------------------------------------------------------------------
// UCurtainView
//------------------------------------------------------------------------
UCurtainView::UCurtainView () = default;

UCurtainView::UCurtainView (const UCurtainView& other)
: UView (other), snapshot (other.snapshot), duration (other.duration), delay (other.delay), value (other.value)
{
	if (snapshot)
		snapshot->addRef ();
}

UCurtainView::~UCurtainView ()
{
	UAnimator::removeAnimations (this);
	if (timer)
		std::exchange (timer, nullptr)->stop ();
	if (snapshot)
		std::exchange (snapshot, nullptr)->release ();
}

void UCurtainView::setSnapshot (UBitmap* image)
{
	if (image == snapshot)
		return;
	// Counted before the old image is released; the caller keeps its own reference.
	if (image)
		image->addRef ();
	if (snapshot)
		snapshot->release ();
	snapshot = image;
}

tresult UCurtainView::queryInterface (const TUID _iid, void** obj)
{
	if (IValueAnimationTarget::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IValueAnimationTarget*> (this);
		return kResultOk;
	}
	return UView::queryInterface (_iid, obj);
}

bool UCurtainView::prepare (UView* covered, int32 durationMs, int32 delayMs, bool onlyUnclipped)
{
	duration = durationMs;
	delay = delayMs;
	value = 1.0f;
	if (!covered)
		return false;
	// The covered view's area in its own client coordinates: the curtain
	// is its subview.
	URect rect (0, 0, covered->getWidth (), covered->getHeight ());
	if (covered->getFrame ().isEmpty () || rect.isEmpty ())
		return false;
	// A covered view that is partly clipped gets no curtain in this mode: its visible part must
	// equal its full area.
	if (onlyUnclipped)
	{
		URect visible;
		covered->getVisibleRect (visible);
		if (visible.differs (rect))
			return false;
	}
	setFrame (rect, false);
	setSizeMode (kSizeModeMask);
	// The size stays and the origin moves to the screen: a 200 x 100 view at screen point (300,
	// 150) is captured as (300, 150, 500, 250).
	UPoint origin;
	covered->localToScreen (origin);
	URect screen (rect);
	screen.moveTo (Point (origin.x, origin.y));
	if (snapshot)
		std::exchange (snapshot, nullptr)->release ();
	snapshot = captureCurtainImage (screen);
	// A curtain used again before its delay has run out waits the full new delay.
	if (timer)
		timer->restart (delay);
	else
		timer = new UTimer (this, UCurtainWindow::kDelayTimerTag, delay);
	return true;
}

int32 UCurtainView::handleMessage (FMessage* message)
{
	if (!isOwnTimer (message, timer))
		return UView::handleMessage (message);
	std::exchange (timer, nullptr)->stop ();
	UAnimator::animateLinear (this, UCurtainWindow::kFadeTag, uint32 (std::max (duration, int32 (0))), this, 1.0, 0.0);
	return 1;
}

bool UCurtainView::setAnimatedValue (int32, double newValue)
{
	value = float (newValue);
	if (value != 0.0f)
	{
		invalidate ();
		return true;
	}
	// hideCurtainView () may drop the last reference, so nothing of this object is touched
	// afterwards.
	if (parent)
		hideCurtainView (this, parent);
	return false;
}

void UCurtainView::draw (const URect&)
{
	if (!snapshot)
		return;
	// Opaque while waiting, transparent at the end of the fade: the
	// curtain hides the change first and then lets it show through.
	const uint8 opacity = uint8 (std::trunc (std::clamp (value, 0.0f, 1.0f) * 255.0f));
	UDrawPort port (this);
	port.drawBitmapAlpha (snapshot, URect (0, 0, snapshot->getWidth (), snapshot->getHeight ()),
	                      URect (0, 0, client.getWidth (), client.getHeight ()), opacity);
}

bool showCurtainView (UCurtainView* curtain, UView* covered, int32 durationMs, int32 delayMs, bool onlyUnclipped)
{
	if (!curtain || !covered)
		return false;
	// Taking the curtain off first returns the reference of the earlier showing before a new one
	// is added below.
	if (curtain->getParent () == covered)
		hideCurtainView (curtain, covered);
	if (!curtain->prepare (covered, durationMs, delayMs, onlyUnclipped))
		return false;
	curtain->addRef (); // the view's reference
	if (!covered->addView (curtain))
	{
		curtain->release ();
		return false;
	}
	curtain->invalidate ();
	return true;
}

bool hideCurtainView (UCurtainView* curtain, UView* host)
{
	if (!curtain || !host || curtain->getParent () != host)
		return false;
	// Keeps the curtain alive to the end of the function, since its frame is still read after the
	// removal.
	auto keep = IPtr<UCurtainView>::share (curtain);
	if (!host->removeView (curtain))
		return false;
	host->invalidateRect (curtain->getFrame ());
	// Matches the addRef () in showCurtainView (), so a curtain must have been added through that
	// function to be hidden by this one.
	curtain->release (); // the reference the view held
	return true;
}
