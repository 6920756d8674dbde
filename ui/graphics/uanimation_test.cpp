#include "ui/graphics/uanimation.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udynamicbitmap.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

/** Counts "AnimationDone". */
struct AnimDoneView : UView
{
	int32 done = 0;
	int32 handleMessage (FMessage* message) override
	{
		done += message->hasId ("AnimationDone") && message->getCmObject ("Animation") != nullptr;
		return 0;
	}
};

struct AnimStepScope : uitest::HeadlessScope
{
	UController controller {1};
	~AnimStepScope () { UAnimator::terminate (); }
};

} // namespace

TEST (UBlendAnimation, PulsesAndEndsAtItsRestOpacityWhenStopped)
{
	AnimStepScope scope;
	auto picture = adoptPtr (new UBitmap (UPoint (8, 8), 0));
	auto animated = adoptPtr (new UAnimatedBitmap (picture.get ()));
	AnimDoneView view;
	EXPECT_EQ (UAnimation::createForBitmap ("blend", &view, picture.get ()), nullptr) << "a plain bitmap";
	EXPECT_EQ (UAnimation::createForBitmap ("spin", &view, animated.get ()), nullptr);
	auto blend = IPtr<UAnimation>::adopt (UAnimation::createForBitmap ("blend", &view, animated.get ()));
	ASSERT_NE (blend, nullptr);
	EXPECT_EQ (blend->getFlags (), 0x1030);
	auto* pulse = static_cast<UBlendAnimation*> (blend.get ());

	// Stepped by hand as if running: 32 steps down to 0, 32 up to 255, for ever.
	pulse->setFlags (UAnimation::kForward | UAnimation::kBackward);
	ASSERT_TRUE (pulse->reset ());
	int32 steps = 0;
	while (pulse->getAlpha () > 0 && steps < 100)
	{
		EXPECT_TRUE (pulse->step ());
		steps++;
	}
	EXPECT_EQ (steps, 32);
	steps = 0;
	while (pulse->getAlpha () < 255 && steps < 100)
	{
		EXPECT_TRUE (pulse->step ());
		steps++;
	}
	EXPECT_EQ (steps, 32);
	// Stopped on the way up it ends within 8 of its rest opacity, taken exactly.
	pulse->step ();
	pulse->step (); // going down again
	pulse->markStopped ();
	while (pulse->getAlpha () > 0)
		pulse->step ();
	bool going = true;
	for (steps = 0; going && steps < 100; steps++)
		going = pulse->step ();
	EXPECT_FALSE (going);
	EXPECT_EQ (pulse->getAlpha (), 255);

	// On the animator: started once, it runs at 20 ms; an interrupted one
	// tells its end once.
	pulse->setFlags (UAnimation::kStopped | UAnimation::kForward | UAnimation::kBackward | UAnimation::kInterrupt);
	ASSERT_TRUE (pulse->start ());
	EXPECT_FALSE (pulse->start ()) << "already running";
	scope.platform ().advance (100);
	EXPECT_LT (pulse->getAlpha (), 255);
	pulse->markStopped ();
	scope.platform ().advance (100);
	EXPECT_FALSE (pulse->isRunning ());
	EXPECT_EQ (view.done, 1);
	scope.platform ().advance (100);
	EXPECT_EQ (view.done, 1) << "told once";
}

TEST (URotateAnimation, TurnsOnceAroundADegreeAStep)
{
	AnimStepScope scope;
	auto picture = adoptPtr (new UBitmap (UPoint (8, 8), 0));
	auto animated = adoptPtr (new UAnimatedBitmap (picture.get ()));
	AnimDoneView view;
	auto turn = IPtr<UAnimation>::adopt (UAnimation::createForBitmap ("rotate", &view, animated.get ()));
	ASSERT_NE (turn, nullptr);
	auto* rotation = static_cast<URotateAnimation*> (turn.get ());
	EXPECT_EQ (turn->getInterval (), 10);
	ASSERT_TRUE (turn->start ());
	scope.platform ().advance (50);
	EXPECT_GE (rotation->getAngle (), 4.f);
	EXPECT_LE (rotation->getAngle (), 7.f);
	scope.platform ().advance (4000);
	EXPECT_EQ (rotation->getAngle (), 361.f) << "361 steps";
	EXPECT_FALSE (turn->isRunning ());
	EXPECT_EQ (view.done, 1);
	EXPECT_FALSE (turn->start ()) << "ended by itself: not again until stopped";
	turn->markStopped ();
	EXPECT_TRUE (turn->start ());
	turn->stop ();
	EXPECT_FALSE (turn->isRunning ());
}
