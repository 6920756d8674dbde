/*
 * Runs the animator against a virtual clock and checks what its targets were told. The scheduler
 * cases hold a headless scope, start animations under an owner key, advance the clock by a fixed
 * number of milliseconds and then read the steps their targets recorded. The translators are
 * tested without a scheduler, by passing them elapsed times directly. The remaining cases cover
 * when animations end: by running out, by flushing, by removal in the middle of a step, and when
 * their owner goes.
 */
#include "ui/views/uanimator.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

// The destructor body runs before the controller member and the headless base are destroyed, so
// the animator is terminated while both still exist. Animations left by a failed test therefore do
// not reach the next one.
struct AnimatorScope : uitest::HeadlessScope
{
	UController controller {1};
	~AnimatorScope () { UAnimator::terminate (); }
};

/** Records every value with the tick time; answers as told. */
class AnimRecorder : public FObject, public IValueAnimationTarget
{
public:
	DECLARE_FCLASS (AnimRecorder, FObject)
	struct Step
	{
		int32 tag;
		double value;
		uint32 time;
	};
	std::vector<Step> steps;
	bool goOn = true;
	// Called after the step is stored, so a callback that reads steps.size () already counts the
	// step it runs in.
	std::function<void ()> onStep;

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IValueAnimationTarget::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IValueAnimationTarget*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	// Both bases declare reference counting; forwarding to FObject gives them one shared count,
	// whichever base the caller holds.
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	bool setAnimatedValue (int32 tag, double value) override
	{
		steps.push_back ({tag, value, UController::getTickCount ()});
		if (onStep)
			onStep ();
		return goOn;
	}
};
DEFINE_ABSTRACT_FCLASS (AnimRecorder, nullptr, 1);

} // namespace

TEST (UAnimator, LinearValueAnimationStepsOnTheVirtualClock)
{
	AnimatorScope scope;
	auto target = adoptPtr (new AnimRecorder);
	// Only the address of this int is used, as the key that groups animations.
	int owner = 0;
	EXPECT_FALSE (UAnimator::isAnyAnimationRunning ());
	ASSERT_TRUE (UAnimator::animateLinear (target.get (), 7, 100, &owner, 0, 100));
	EXPECT_TRUE (UAnimator::isAnimating (&owner));
	EXPECT_TRUE (UAnimator::isAnyAnimationRunning ());
	EXPECT_TRUE (target->steps.empty ()) << "nothing before the first tick";
	scope.platform ().advance (200);
	EXPECT_FALSE (UAnimator::isAnyAnimationRunning ());
	ASSERT_GE (target->steps.size (), 3u);
	EXPECT_EQ (target->steps.front ().value, 0.0) << "the first tick sets the start";
	EXPECT_EQ (target->steps.back ().value, 100.0);
	// Times count from the first tick, not from the animateLinear call, because the first tick is
	// the one that delivers the start value.
	const uint32 first = target->steps.front ().time;
	for (size_t i = 0; i < target->steps.size (); i++)
	{
		const auto& s = target->steps[i];
		EXPECT_EQ (s.tag, 7);
		const uint32 t = s.time - first;
		// The range 0 to 100 over 100 ms makes the value equal to the elapsed milliseconds: 30 ms
		// gives 30, and from 100 ms on it stays at 100.
		EXPECT_DOUBLE_EQ (s.value, t >= 100 ? 100.0 : double (t)) << "at " << t;
		if (i > 0)
		{
			EXPECT_NE (s.value, target->steps[i - 1].value) << "no value twice in a row";
		}
	}
	EXPECT_LE (target->steps.back ().time - first, 110u) << "ends no later than the first tick after 100 ms";

	// A duration of 0 ends at the first tick without calling the target.
	auto silent = adoptPtr (new AnimRecorder);
	UAnimator::animateLinear (silent.get (), 0, 0, &owner, 0, 1);
	scope.platform ().advance (20);
	EXPECT_TRUE (silent->steps.empty ());
	EXPECT_FALSE (UAnimator::isAnimating (&owner));

	// A target that answers false ends its animation.
	auto refusing = adoptPtr (new AnimRecorder);
	refusing->goOn = false;
	// The duration of 1000 ms is far longer than the 50 ms advanced, so only the false answer can
	// have ended it.
	UAnimator::animateLinear (refusing.get (), 0, 1000, &owner, 0, 1);
	scope.platform ().advance (50);
	EXPECT_EQ (refusing->steps.size (), 1u);
	EXPECT_FALSE (UAnimator::isAnimating (&owner));
}

TEST (UAnimator, TranslatorsShapesAndRepeatModes)
{
	// At 150 ms of a 100 ms run from 10 to 20, mode 1 has started over and mode 2 is on its way
	// back, both at 15. Mode 2 is finished at 200 with 10, while mode 3 keeps swinging: 320 is 20
	// ms into a falling leg, so 20 - 2 = 18. Mode 9 runs on past the end: 10 + 2 * 10 = 30 at 200.
	// The result is 1 while running and 2 when finished.
	struct Case
	{
		int32 mode;
		uint32 t;
		double value;
		int32 result;
	} cases[] = {
	    {0, 0, 10, 1},    {0, 50, 15, 1},  {0, 100, 20, 1},  {0, 101, 20, 2}, {1, 150, 15, 1},
	    {1, 200, 10, 1},  {2, 150, 15, 1}, {2, 190, 11, 1},  {2, 200, 10, 2}, {2, 250, 10, 2},
	    {3, 150, 15, 1},  {3, 250, 15, 1}, {3, 350, 15, 1},  {3, 320, 18, 1}, {9, 200, 30, 1},
	};
	for (const Case& c : cases)
	{
		ULinearAnimationTranslator linear (100, c.mode, 10, 20);
		// -1 is none of the expected values, so a translate that left v unwritten would show.
		double v = -1;
		EXPECT_EQ (linear.translate (c.t, v), c.result) << c.mode << " " << c.t;
		EXPECT_NEAR (v, c.value, 1e-9) << c.mode << " " << c.t;
	}
	ULinearAnimationTranslator none (0, 0, 0, 1);
	double v = 0;
	EXPECT_EQ (none.translate (0, v), 0);

	USigmoidAnimationTranslator sigmoid (100, 0, 0, 10);
	// The expected values follow a cubic ease: at a quarter, 10 * 4 * 0.25^3 = 0.625, and at three
	// quarters the mirror image, 10 - 0.625 = 9.375.
	for (auto [t, expected] : {std::pair<uint32, double> {0, 0}, {50, 5}, {100, 10}, {25, 0.625}, {75, 9.375}})
	{
		sigmoid.translate (t, v);
		EXPECT_NEAR (v, expected, 1e-9) << t;
	}
	// The values fit a quadratic curve through the control points 0, 10 and 0: at half time 2 *
	// 0.5 * 0.5 * 10 = 5, and back to 0 at the end.
	UQuadraticAnimationTranslator quadratic (100, 0, 0, 10, 0);
	quadratic.translate (50, v);
	EXPECT_NEAR (v, 5, 1e-9);
	quadratic.translate (100, v);
	EXPECT_NEAR (v, 0, 1e-9);
}

TEST (UAnimator, IntervalsFlushingAndRemovalDuringAStep)
{
	AnimatorScope scope;
	int slowOwner = 0, fastOwner = 0, victimOwner = 0;

	// Interval 50: the first tick, then the first tick at least 50 ms later.
	struct Counting : FObject, IAnimation
	{
		std::vector<uint32> elapsed;
		tresult queryInterface (const TUID _iid, void** obj) override
		{
			if (IAnimation::iid.equals (_iid))
			{
				addRef ();
				*obj = static_cast<IAnimation*> (this);
				return kResultOk;
			}
			return FObject::queryInterface (_iid, obj);
		}
		uint32 addRef () override { return FObject::addRef (); }
		uint32 release () override { return FObject::release (); }
		bool animate (uint32 ms) override
		{
			elapsed.push_back (ms);
			return true;
		}
	};
	auto slow = adoptPtr (new Counting);
	UAnimator::addAnimation (slow.get (), &slowOwner, 50);
	// 125 ms leaves room for steps near 0, 50 and 100 ms, even when each comes a little late.
	scope.platform ().advance (125);
	ASSERT_GE (slow->elapsed.size (), 3u);
	EXPECT_EQ (slow->elapsed[0], 0u);
	for (size_t i = 1; i < slow->elapsed.size (); i++)
		EXPECT_GE (slow->elapsed[i] - slow->elapsed[i - 1], 50u);
	EXPECT_LT (slow->elapsed[1], 61u);
	UAnimator::removeAnimations (&slowOwner);
	EXPECT_FALSE (UAnimator::isAnyAnimationRunning ());

	// Flushing: a looping translator stays; a once translator jumps to its end.
	auto looping = adoptPtr (new AnimRecorder);
	UAnimator::animateValue (looping.get (), 0, new ULinearAnimationTranslator (100, 1, 0, 1), &fastOwner);
	EXPECT_FALSE (UAnimator::flushAnimations (&fastOwner));
	EXPECT_TRUE (UAnimator::isAnimating (&fastOwner));
	UAnimator::removeAnimations (&fastOwner);
	auto once = adoptPtr (new AnimRecorder);
	// Flushed before the clock moves, so the single recorded step is the end value 40; the start
	// value 10 is never delivered.
	UAnimator::animateSigmoid (once.get (), 3, 250, &fastOwner, 10, 40);
	EXPECT_TRUE (UAnimator::flushAnimations (&fastOwner));
	ASSERT_EQ (once->steps.size (), 1u);
	EXPECT_EQ (once->steps[0].value, 40.0);
	EXPECT_FALSE (UAnimator::isAnimating (&fastOwner));

	// A step that removes another owner's animation (and its own): the other
	// is never stepped again, the walk goes on safely.
	auto killer = adoptPtr (new AnimRecorder);
	auto victim = adoptPtr (new AnimRecorder);
	UAnimator::animateLinear (killer.get (), 0, 1000, &fastOwner, 0, 1000);
	UAnimator::animateLinear (victim.get (), 0, 1000, &victimOwner, 0, 1000);
	killer->onStep = [&] {
		// On the first tick both animations step. On the second the killer reaches size 2 and
		// removes both, which leaves the victim at one step.
		if (killer->steps.size () == 2)
		{
			UAnimator::removeAnimations (&victimOwner);
			UAnimator::removeAnimations (&fastOwner);
		}
	};
	scope.platform ().advance (100);
	EXPECT_EQ (killer->steps.size (), 2u);
	EXPECT_EQ (victim->steps.size (), 1u) << "removed before its second step";
	EXPECT_FALSE (UAnimator::isAnyAnimationRunning ());
}

TEST (UAnimator, AnOwnerThatGoesTakesItsAnimationsAlong)
{
	AnimatorScope scope;
	// A view-like owner and target: it removes its animations when it goes,
	// so the scheduler never reaches it again (the sanitizer would see it).
	struct Owner : AnimRecorder
	{
		// In this test the explicit removal has already run by now, so the call meets an owner
		// with nothing left to remove.
		~Owner () override { UAnimator::removeAnimations (this); }
	};
	auto* owner = new Owner;
	UAnimator::animateLinear (owner, 0, 500, owner, 0, 1);
	scope.platform ().advance (30);
	EXPECT_FALSE (owner->steps.empty ());
	// The running animation holds the target: removing is what lets it go.
	UAnimator::removeAnimations (owner);
	owner->release ();
	// The owner's reference is gone by now; an entry left in the scheduler would be stepped here.
	scope.platform ().advance (100);
	EXPECT_FALSE (UAnimator::isAnyAnimationRunning ());
}
