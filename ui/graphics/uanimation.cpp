/*
 * Runs timed animations for views: the animator calls animate at each interval, tick passes the
 * call to the virtual step, and a step that answers false leads to the end notice. start clears
 * kStopped only once the animator has accepted the entry, and an animation that ends by itself
 * leaves the flag clear, so start refuses until stop or markStopped sets it. step moves the state
 * and asks the target to repaint, and drawAnimation or drawFrame then reads that state. Targets
 * and animated bitmaps are borrowed and must outlive the animation; film strips and rotated
 * pictures are held by counted references.
 */
#include "ui/graphics/uanimation.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udynamicbitmap.h"
#include "ui/graphics/ufilmstrip.h"
#include "ui/graphics/uphysicaldrawdevice.h"
#include "ui/views/uview.h"

#include <cstring>

DEFINE_ABSTRACT_FCLASS (UAnimation, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UBlendAnimation, &UAnimation::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (URotateAnimation, &UAnimation::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UFilmStripAnimation, &UAnimation::metaClass, 1);

namespace
{
// At 8 a step and 20 ms a step, a fall from 255 to 0 takes 32 steps, about 640 ms; a full pulse
// without pause takes 64 steps, about 1280 ms.
constexpr int32 kBlendStep = 8;
constexpr int32 kBlendInterval = 20;
constexpr int32 kRotateInterval = 10;
} // namespace

UAnimation::UAnimation (UView* target, int32 intervalMs) : interval (intervalMs), target (target)
{
}

// kStopped is forced on because start refuses an animation without it; a copy of a running
// original could otherwise not be started.
UAnimation::UAnimation (const UAnimation& other)
: CmObject (other), IAnimation (), flags ((uint16)(other.flags | kStopped)), interval (other.interval),
  target (other.target)
{
}

UAnimation::~UAnimation ()
{
	UAnimator::removeAnimations (this);
}

tresult UAnimation::queryInterface (const TUID _iid, void** obj)
{
	if (IAnimation::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IAnimation*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool UAnimation::start ()
{
	// reset runs before scheduling so that the first step finds fresh state. If addAnimation then
	// fails, kStopped is still set and start can be tried again.
	if (!isStopped () || !reset ())
		return false;
	if (!UAnimator::addAnimation (this, this, (uint32)(interval > 0 ? interval : 0)))
		return false;
	flags &= ~kStopped;
	return true;
}

void UAnimation::stop ()
{
	flags |= kStopped;
	UAnimator::removeAnimations (this);
}

bool UAnimation::tick (uint32)
{
	if (step ())
		return true;
	// The message handler or a dependent may drop the last outside reference, so this one keeps
	// the object alive until notifyChanged has returned.
	auto keep = sharePtr (this);
	if (target)
	{
		auto done = adoptPtr (new FMessage ("AnimationDone"));
		done->setObject ("Animation", this, false);
		target->handleMessage (done.get ());
	}
	notifyChanged (1);
	return false;
}

void UAnimation::redrawTarget (bool now)
{
	if (!target)
		return;
	target->invalidate ();
	if (now)
		if (UWindow* window = target->getWindow ())
			window->redraw ();
}

UAnimation* UAnimation::createForBitmap (const char8* name, UView* target, UBitmap* bitmap)
{
	// The type check must come before the static_cast below.
	if (!name || !bitmap || !bitmap->isTypeOf ("UAnimatedBitmap", true))
		return nullptr;
	auto* animated = static_cast<UAnimatedBitmap*> (bitmap);
	if (std::strcmp (name, "blend") == 0)
	{
		auto* blend = new UBlendAnimation (target, animated);
		// setFlags replaces the whole word, so kStopped has to be given again; without it start
		// would refuse.
		blend->setFlags (kStopped | kForward | kBackward);
		return blend;
	}
	if (std::strcmp (name, "rotate") == 0)
		return new URotateAnimation (target, animated);
	return nullptr;
}

//------------------------------------------------------------------------
// UBlendAnimation
//------------------------------------------------------------------------
UBlendAnimation::UBlendAnimation (UView* target, UAnimatedBitmap* bitmap)
: UAnimation (target, kBlendInterval), bitmap (bitmap)
{
}

bool UBlendAnimation::reset ()
{
	UBitmap* delegate = bitmap ? bitmap->getDelegate () : nullptr;
	// A delegate that is the bitmap itself counts as none and gives 255. An opacity of 0.5 gives
	// 127, so the pulse begins by rising (phase 2); at 255 it begins by falling (phase 0).
	restAlpha = alpha = delegate && delegate != bitmap ? (int32)(delegate->getOpacity () * 255) : 255;
	phase = alpha == 255 ? 0 : 2;
	return true;
}

// Phase 0 falls, 1 rests at the bottom, 2 rises and 3 rests at the top; without a pause, 1 and 3
// are skipped.
bool UBlendAnimation::step ()
{
	if (interrupted ())
		return false;
	const int32 now = (int32)UController::getTickCount ();
	bool goOn = true;
	switch (phase)
	{
	case 0:
		alpha -= kBlendStep;
		if (alpha <= 0)
		{
			alpha = 0;
			if (pause > 0)
			{
				wakeTime = now + pause;
				phase = 1;
			}
			else
				phase = 2;
			if (getDirection () != (kForward | kBackward) && endsAtCycle ())
				goOn = false;
		}
		break;
	case 2:
		alpha += kBlendStep;
		if (alpha > 254)
		{
			alpha = 255;
			if (pause > 0)
			{
				wakeTime = now + pause;
				phase = 3;
			}
			else
				phase = 0;
		}
		// With both directions and no pause, a stop without kInterrupt takes effect here. The
		// margin of one step is needed because alpha moves in eights: with a rest value of 127 it
		// rises from 0 to 120, which lies within 119 to 135, and is then set to exactly 127.
		if (isStopped () && alpha >= restAlpha - kBlendStep && alpha <= restAlpha + kBlendStep)
		{
			alpha = restAlpha;
			goOn = false;
		}
		break;
	case 1:
	case 3:
		if (now - wakeTime >= 0)
			phase = phase == 1 ? 2 : 0;
		if (endsAtCycle ())
			goOn = false;
		break;
	default:
		break;
	}
	if (goOn && target)
		target->invalidate ();
	return goOn;
}

bool UBlendAnimation::drawAnimation (UPhysicalDrawDevice* device, const URect& source, const URect& destination)
{
	UBitmap* delegate = bitmap ? bitmap->getDelegate () : nullptr;
	if (!delegate || delegate == bitmap)
		return false;
	// The division must be in floating point; an integer division would give 0 for every alpha
	// below 255.
	delegate->drawBlend (device, source, destination, alpha / 255.0);
	return true;
}

//------------------------------------------------------------------------
// URotateAnimation
//------------------------------------------------------------------------
URotateAnimation::URotateAnimation (UView* target, UAnimatedBitmap* bitmap)
: UAnimation (target, kRotateInterval), bitmap (bitmap)
{
}

URotateAnimation::URotateAnimation (const URotateAnimation& other)
: UAnimation (other), bitmap (other.bitmap), rotated (other.rotated), angle (other.angle)
{
	if (rotated)
		rotated->addRef ();
}

URotateAnimation::~URotateAnimation ()
{
	if (rotated)
		rotated->release ();
}

bool URotateAnimation::reset ()
{
	angle = 0;
	return true;
}

bool URotateAnimation::step ()
{
	// The test uses the angle before the increment: steps that find 0 to 359 repaint at 1 to 360
	// degrees, and the 361st finds 360, leaves 361 and ends.
	const float a = angle;
	angle = a + 1;
	if (a < 360)
	{
		redrawTarget (true);
		return true;
	}
	return false;
}

bool URotateAnimation::drawAnimation (UPhysicalDrawDevice* device, const URect&, const URect& destination)
{
	UBitmap* delegate = bitmap ? bitmap->getDelegate () : nullptr;
	if (!delegate || delegate == bitmap)
		return false;
	// The new picture is made before the old one is released, so a failure here keeps the old one.
	UBitmap* turned = delegate->rotated (false, angle);
	if (!turned)
		return false;
	if (rotated)
		rotated->release ();
	rotated = turned;
	rotated->draw (device, URect (0, 0, rotated->getWidth (), rotated->getHeight ()), destination, 0);
	return true;
}

//------------------------------------------------------------------------
// UFilmStripAnimation
//------------------------------------------------------------------------
UFilmStripAnimation::UFilmStripAnimation () : UAnimation (nullptr, kDefaultInterval)
{
}

UFilmStripAnimation::UFilmStripAnimation (UView* target, UFilmStrip* filmStrip)
: UAnimation (target, filmStrip ? filmStrip->getInterval () : kDefaultInterval), strip (filmStrip)
{
	if (strip)
	{
		strip->addRef ();
		// A start replaces this frame, since reset picks the first or last one by direction.
		frame = strip->getCurrentFrame ();
	}
}

UFilmStripAnimation::UFilmStripAnimation (const UFilmStripAnimation& other)
: UAnimation (other), strip (other.strip), frame (other.frame), moving (other.moving)
{
	if (strip)
		strip->addRef ();
}

UFilmStripAnimation::~UFilmStripAnimation ()
{
	// The entry goes before the strip: no step may see a released strip.
	stop ();
	if (strip)
		strip->release ();
}

int32 UFilmStripAnimation::frameCount () const
{
	return strip ? strip->getFrameCount () : 0;
}

bool UFilmStripAnimation::reset ()
{
	const bool backward = (flags & (kForward | kBackward)) == kBackward;
	moving = backward ? kMovingBackward : kMovingForward;
	frame = backward ? frameCount () - 1 : 0;
	return true;
}

bool UFilmStripAnimation::step ()
{
	if (interrupted ())
		return false;
	const int32 count = frameCount ();
	if (moving == kMovingBackward && frame < 0)
	{
		if (backAndForth ())
		{
			moving = kMovingForward;
			// Frame 0 was painted just before this turn and is painted again after it, so a
			// repeated run shows 1, 0, 0, 1.
			frame = 0;
		}
		else
			frame = count - 1;
		if (endsAtCycle ())
			return false;
	}
	else if (moving == kMovingForward && frame >= count)
	{
		if (backAndForth ())
		{
			moving = kMovingBackward;
			// The last frame has just been painted, so the way back begins one below it, at 2 for
			// four frames. There is no end test here because the cycle closes only after the way
			// back.
			frame = count - 2;
		}
		else
		{
			frame = 0;
			if (endsAtCycle ())
				return false;
		}
	}
	if (target && target->isTypeOf ("UView", true))
		redrawTarget (true);
	// Moving before the redraw would skip the first frame.
	frame += moving == kMovingForward ? 1 : -1;
	return true;
}

bool UFilmStripAnimation::drawFrame (UDrawDevice* device, const URect&, const URect& destination)
{
	// This test comes first, so a frame outside the strip answers false even while stopped.
	if (!strip || frame < 0 || frame >= frameCount ())
		return false;
	if ((flags & kDoneDrawNothing) || isStopped ())
		return true;
	const int32 w = strip->getWidth (), h = strip->getHeight ();
	const UPoint at (destination.left + (destination.getWidth () - w) / 2,
	                 destination.top + (destination.getHeight () - h) / 2);
	strip->drawFrame (device, at, frame, flags & (kDoneDrawDisable | kStopped));
	return true;
}

bool UFilmStripAnimation::drawAnimation (UPhysicalDrawDevice* device, const URect& source, const URect& destination)
{
	return drawFrame (device, source, destination);
}
