/*
 * Checks the animations in two ways. Some tests call step by hand on an animation that is not
 * scheduled, to count steps and read the state after each; others call start and advance the
 * virtual clock, so that the animator does the stepping and the end notice reaches the view.
 * AnimDoneView counts those notices, and a recording device shows what a film strip frame draws.
 * Declaration order matters: animations come after the view and bitmaps they borrow, so they are
 * destroyed first.
 */
#include "ui/graphics/uanimation.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udynamicbitmap.h"
#include "ui/graphics/ufilmstrip.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/** Counts "AnimationDone". */
struct AnimDoneView : UView
{
	int32 done = 0;
	int32 handleMessage (FMessage* message) override
	{
		// The condition adds 0 or 1, so a notice that lacks its Animation object is not counted.
		done += message->hasId ("AnimationDone") && message->getCmObject ("Animation") != nullptr;
		return 0;
	}
};

struct AnimStepScope : uitest::HeadlessScope
{
	UController controller {1};
	// This body runs before the controller member and the headless base are destroyed, so the
	// animator ends while both still exist.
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
	// This is kStopped (0x1000) with kForward (0x0010) and kBackward (0x0020); the repeat bits are
	// 0.
	EXPECT_EQ (blend->getFlags (), 0x1030);
	auto* pulse = static_cast<UBlendAnimation*> (blend.get ());

	// Stepped by hand as if running: 32 steps down to 0, 32 up to 255, for ever.
	pulse->setFlags (UAnimation::kForward | UAnimation::kBackward);
	// start would call reset, but it is left out here to keep the animator from stepping as well.
	ASSERT_TRUE (pulse->reset ());
	int32 steps = 0;
	// The limit of 100 keeps a pulse that never gets there from hanging the test.
	while (pulse->getAlpha () > 0 && steps < 100)
	{
		EXPECT_TRUE (pulse->step ());
		steps++;
	}
	// 31 steps of 8 bring 255 down to 7, and the 32nd gives -1, which is held at 0.
	EXPECT_EQ (steps, 32);
	steps = 0;
	while (pulse->getAlpha () < 255 && steps < 100)
	{
		EXPECT_TRUE (pulse->step ());
		steps++;
	}
	// 31 steps reach 248, and the 32nd gives 256, which is held at 255.
	EXPECT_EQ (steps, 32);
	// Stopped on the way up it ends within 8 of its rest opacity, taken exactly.
	pulse->step ();
	pulse->step (); // going down again
	// The stop comes at alpha 239 on the way down. Without kInterrupt the pulse still falls to 0
	// first.
	pulse->markStopped ();
	while (pulse->getAlpha () > 0)
		pulse->step ();
	bool going = true;
	// The 30th step up reaches 240, still below 255 - 8 = 247; the 31st reaches 248, takes 255 and
	// answers false.
	for (steps = 0; going && steps < 100; steps++)
		going = pulse->step ();
	EXPECT_FALSE (going);
	EXPECT_EQ (pulse->getAlpha (), 255);

	// On the animator: started once, it runs at 20 ms; an interrupted one
	// tells its end once.
	pulse->setFlags (UAnimation::kStopped | UAnimation::kForward | UAnimation::kBackward | UAnimation::kInterrupt);
	// start needs the kStopped given above and clears it, which is why the second call is refused.
	ASSERT_TRUE (pulse->start ());
	EXPECT_FALSE (pulse->start ()) << "already running";
	scope.platform ().advance (100);
	EXPECT_LT (pulse->getAlpha (), 255);
	// With kInterrupt set, the mark ends the pulse at its next step instead of letting it return
	// to its rest opacity.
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
	// The bounds allow for a step falling on either edge of the 50 ms.
	EXPECT_GE (rotation->getAngle (), 4.f);
	EXPECT_LE (rotation->getAngle (), 7.f);
	// 361 steps of 10 ms take about 3610 ms, so this is enough to finish the turn.
	scope.platform ().advance (4000);
	EXPECT_EQ (rotation->getAngle (), 361.f) << "361 steps";
	EXPECT_FALSE (turn->isRunning ());
	EXPECT_EQ (view.done, 1);
	EXPECT_FALSE (turn->start ()) << "ended by itself: not again until stopped";
	// The mark alone is enough, since the finished animation has no entry left to remove.
	turn->markStopped ();
	EXPECT_TRUE (turn->start ());
	turn->stop ();
	EXPECT_FALSE (turn->isRunning ());
}

namespace
{

/** The frames a film strip animation paints, one a step, until it ends
 * (or after twelve steps). */
std::vector<int32> filmStripPaints (UFilmStripAnimation& animation, int32 markStoppedAfter = -1)
{
	std::vector<int32> painted;
	// Clearing the flag without start leaves the animation unscheduled, so only the loop below
	// steps it.
	animation.setFlags (animation.getFlags () & ~UAnimation::kStopped); // as started
	animation.reset ();
	for (int32 i = 0; i < 12; i++)
	{
		// The mark comes before step i, so a value of 2 lets two frames be painted first; the
		// default -1 matches no step.
		if (i == markStoppedAfter)
			animation.markStopped ();
		if (!animation.step ())
			break;
		// The step painted its frame, then moved one on.
		const bool forward = animation.getMoving () == UFilmStripAnimation::kMovingForward;
		// A turn changes the direction before the paint, so the direction read after the step is
		// that of the painted frame. At the upper turn of four frames, 2 is painted, the frame
		// moves on to 1, and 1 + 1 gives 2.
		painted.push_back (animation.getFrame () + (forward ? -1 : 1));
	}
	return painted;
}

} // namespace

TEST (UFilmStripAnimation, PaintsItsFramesByDirectionAndRepeat)
{
	using A = UFilmStripAnimation;
	struct Case
	{
		const char* what;
		int32 flags;
		int32 markStoppedAfter;
		// Rows that repeat are cut off by the twelve steps of filmStripPaints, not by an end of
		// their own.
		std::vector<int32> painted;
	} cases[] = {
	    {"forward once", A::kForward, -1, {0, 1, 2, 3}},
	    {"no direction runs forward", 0, -1, {0, 1, 2, 3}},
	    {"forward repeated", A::kForward | 1, -1, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
	    {"back and forth once", A::kForward | A::kBackward, -1, {0, 1, 2, 3, 2, 1, 0}},
	    {"back and forth repeated", A::kForward | A::kBackward | 1, -1, {0, 1, 2, 3, 2, 1, 0, 0, 1, 2, 3, 2}},
	    {"backward repeated", A::kBackward | 1, -1, {3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0}},
	    {"backward once", A::kBackward, -1, {3, 2, 1, 0}},
	    {"a stop waits for the end of the cycle", A::kForward | 1, 2, {0, 1, 2, 3}},
	    {"an interrupting stop ends at the next step", A::kForward | A::kInterrupt | 1, 2, {0, 1}},
	};
	auto frames = adoptPtr (new UBitmap (UPoint (10, 40), 0));
	auto strip = adoptPtr (new UFilmStrip (frames.get (), 4, 0, 40, 0));
	for (const Case& c : cases)
	{
		// With a null target, step skips the redraw, so this test needs no platform scope.
		UFilmStripAnimation animation (nullptr, strip.get ());
		// Both setters get the same value and keep their own bits: setRepeat the low four,
		// setDirection 0x00F0, which includes kInterrupt.
		animation.setRepeat (c.flags);
		animation.setDirection (c.flags);
		EXPECT_EQ (filmStripPaints (animation, c.markStoppedAfter), c.painted) << c.what;
	}
	UFilmStripAnimation plain;
	EXPECT_EQ (plain.getInterval (), 1000);
	EXPECT_TRUE (plain.isStopped ());
	// The frame count is 0, so frame 0 is already past the end, and without repeat the step
	// answers false.
	EXPECT_FALSE (plain.step ()) << "no strip: the cycle is over at once";
}

TEST (UFilmStripAnimation, DrawsTheCurrentFrameCentredUnlessToldNot)
{
	AnimStepScope scope;
	auto frames = adoptPtr (new UBitmap (UPoint (10, 40), 0));
	auto strip = adoptPtr (new UFilmStrip (frames.get (), 4, 0, 40, 0));
	AnimDoneView view;
	auto animation = adoptPtr (new UFilmStripAnimation (&view, strip.get ()));
	EXPECT_EQ (animation->getInterval (), 40) << "the strip's interval";
	auto device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	const URect place (0, 0, 25, 15);
	EXPECT_TRUE (animation->drawFrame (device.get (), place, place));
	EXPECT_TRUE (device->take ().empty ()) << "stopped: nothing drawn";

	ASSERT_TRUE (animation->start ());
	EXPECT_TRUE (animation->drawFrame (device.get (), place, place));
	// The 10 by 10 frame is centred in 25 by 15 with integer halves: left (25 - 10) / 2 = 7, top
	// (15 - 10) / 2 = 2.
	EXPECT_EQ (device->take (), (std::vector<std::string> {"drawBitmapRect 0,0,10,10 7,2,17,12 0"}));
	animation->setFlags (animation->getFlags () | UAnimation::kDoneDrawNothing);
	EXPECT_TRUE (animation->drawFrame (device.get (), place, place));
	EXPECT_TRUE (device->take ().empty ()) << "done-draw-nothing";

	// On the virtual clock: four frames 40 ms apart from the first tick, the
	// end at the fifth step, "AnimationDone" once.
	animation->setFlags (UAnimation::kForward);
	scope.platform ().advance (10);
	EXPECT_EQ (animation->getFrame (), 1);
	scope.platform ().advance (120);
	EXPECT_EQ (animation->getFrame (), 4);
	EXPECT_FALSE (animation->drawFrame (device.get (), place, place)) << "past the last frame until the next step";
	scope.platform ().advance (40);
	EXPECT_FALSE (animation->isRunning ());
	// The wrap sets the frame to 0 before it tests for the end of the cycle.
	EXPECT_EQ (animation->getFrame (), 0);
	EXPECT_EQ (view.done, 1);
}

TEST (UAnimation, CopiesKeepTheirKindAndFieldsAndAreStopped)
{
	AnimStepScope scope;
	auto picture = adoptPtr (new UBitmap (UPoint (8, 8), 0));
	auto animated = adoptPtr (new UAnimatedBitmap (picture.get ()));
	auto frames = adoptPtr (new UBitmap (UPoint (10, 40), 0));
	auto strip = adoptPtr (new UFilmStrip (frames.get (), 4, 0, 40, 0));
	AnimDoneView view;
	IPtr<UAnimation> kinds[] = {
	    IPtr<UAnimation>::adopt (UAnimation::createForBitmap ("blend", &view, animated.get ())),
	    IPtr<UAnimation>::adopt (UAnimation::createForBitmap ("rotate", &view, animated.get ())),
	    IPtr<UAnimation>::adopt (new UFilmStripAnimation (&view, strip.get ())),
	};
	for (IPtr<UAnimation>& original : kinds)
	{
		ASSERT_TRUE (original);
		// A value other than the default 0 shows that the copy really takes the flags over.
		original->setRepeat (1);
		ASSERT_TRUE (original->start ());
		auto copy = IPtr<UAnimation>::adopt (static_cast<UAnimation*> (original->clone ()));
		// A kind without its own clone would be copied as its base class, and the names would
		// differ.
		EXPECT_STREQ (copy->getClassName (), original->getClassName ());
		EXPECT_EQ (copy->getRepeat (), 1) << original->getClassName ();
		EXPECT_EQ (copy->getInterval (), original->getInterval ()) << original->getClassName ();
		EXPECT_EQ (copy->getTarget (), &view);
		EXPECT_TRUE (copy->isStopped ()) << "not scheduled";
		EXPECT_TRUE (copy->start ()) << original->getClassName ();
		// Each animation is the owner of its own entry, so stopping the copy must leave the
		// original's entry in place.
		copy->stop ();
		EXPECT_TRUE (original->isRunning ()) << "the original runs on";
		original->stop ();
	}
	// This clone is held by a plain pointer, so its reference is released by hand below.
	auto* film = static_cast<UFilmStripAnimation*> (kinds[2]->clone ());
	EXPECT_EQ (film->getStrip (), strip.get ());
	film->release ();
}
