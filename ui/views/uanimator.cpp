/*
 * Schedules animations from a shared list and supplies the value animation and translators most
 * simply used with it. Adding an entry starts the timer if needed; each tick runs step, which
 * calls animate, and a value animation then asks its translator for a number and hands it to its
 * target. An entry whose animate answers false is taken out. Removal keeps one order: mark the
 * entry and unlink it, let upkeep settle the timer, and only then let the animation go, because
 * releasing it may run code that calls back into the scheduler.
 */
#include "ui/views/uanimator.h"

#include "core/ftimer.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "ui/app/ucontroller.h"

#include <memory>
#include <utility>
#include <vector>

DEFINE_ABSTRACT_FCLASS (UValueAnimation, nullptr, 1);
DEFINE_ABSTRACT_FCLASS (UInterpolatingTranslatorBase, nullptr, 1);

namespace
{

// Intervals are met only to the next tick: with ticks exactly 10 ms apart, an interval of 25 steps
// every 30 ms.
constexpr uint32 kTimerPeriodMs = 10;

// One scheduled animation.
struct RunningAnimation
{
	IPtr<IAnimation> animation;
	// Compared as an address and never dereferenced.
	const void* owner;
	uint32 interval;
	// -1 in either time means that the entry has not been stepped yet.
	int32 startTime = -1;
	int32 lastTime = -1;
	// Set on leaving the list, so that a walk still holding the entry in its snapshot passes over
	// it.
	bool removed = false;
};

// The one timer and the list in the order of adding. Entries are shared
// with the walk's snapshot so a step can remove any of them.
struct AnimationTimer : ITimerCallback
{
	Timer* timer = nullptr;
	std::vector<std::shared_ptr<RunningAnimation>> list;

	void onTimer (Timer*) override { UAnimator::step (UController::getTickCount ()); }

	// After every addition and removal: a timer exactly while entries exist.
	bool upkeep ()
	{
		if (!list.empty () && !timer)
		{
			// If this fails, the entries stay listed and the next upkeep tries again.
			timer = createTimer (this, kTimerPeriodMs);
			return timer != nullptr;
		}
		if (list.empty () && timer)
		{
			timer->stop ();
			std::exchange (timer, nullptr)->release ();
		}
		return true;
	}

	// Takes the matching entries out; their animations go when the caller
	// drops the result (outside the list).
	std::vector<std::shared_ptr<RunningAnimation>> take (const void* owner, const RunningAnimation* only = nullptr)
	{
		// With only given, the owner is ignored and at most that one entry matches.
		std::vector<std::shared_ptr<RunningAnimation>> taken;
		for (auto it = list.begin (); it != list.end ();)
			if ((only ? it->get () == only : (*it)->owner == owner))
			{
				(*it)->removed = true;
				taken.push_back (std::move (*it));
				it = list.erase (it);
			}
			else
				++it;
		return taken;
	}
};

AnimationTimer& animationTimer ()
{
	static AnimationTimer instance;
	return instance;
}

} // namespace

namespace UAnimator {

bool addAnimation (IAnimation* animation, const void* owner, uint32 intervalMs)
{
	if (!animation)
		return false;
	auto entry = std::make_shared<RunningAnimation> ();
	entry->animation = IPtr<IAnimation>::share (animation);
	entry->owner = owner;
	entry->interval = intervalMs;
	AnimationTimer& t = animationTimer ();
	t.list.push_back (std::move (entry));
	return t.upkeep ();
}

void removeAnimations (const void* owner)
{
	AnimationTimer& t = animationTimer ();
	auto taken = t.take (owner);
	// The list and the timer are already consistent when the animations are released below.
	t.upkeep ();
	taken.clear ();
}

bool flushAnimations (const void* owner)
{
	AnimationTimer& t = animationTimer ();
	// A flush may start or stop animations: work from a snapshot.
	std::vector<std::shared_ptr<RunningAnimation>> mine;
	for (auto& entry : t.list)
		if (entry->owner == owner)
			mine.push_back (entry);
	bool flushed = false;
	for (auto& entry : mine)
	{
		if (entry->removed)
			continue;
		void* face = nullptr;
		if (entry->animation->queryInterface (IFlushableAnimation::iid, &face) != kResultOk || !face)
			continue;
		// queryInterface handed out a counted reference, which adopt takes over without adding
		// another.
		auto flushable = IPtr<IFlushableAnimation>::adopt (static_cast<IFlushableAnimation*> (face));
		// An animation that answers false here stays scheduled and runs on.
		if (flushable->flush ())
		{
			flushed = true;
			// Finds nothing if the flush itself already removed the entry. The animation lives on
			// until the function returns, since mine still holds it.
			auto taken = t.take (nullptr, entry.get ());
			t.upkeep ();
		}
	}
	return flushed;
}

bool isAnimating (const void* owner)
{
	for (auto& entry : animationTimer ().list)
		if (entry->owner == owner)
			return true;
	return false;
}

int32 countAnimations (const void* owner)
{
	int32 n = 0;
	for (auto& entry : animationTimer ().list)
		n += entry->owner == owner;
	return n;
}

bool isAnyAnimationRunning ()
{
	return !animationTimer ().list.empty ();
}

bool animateValue (IValueAnimationTarget* target, int32 tag, IAnimationTranslator* translator, const void* owner)
{
	// The scheduler takes its own reference, so the one from new ends with this function.
	auto animation = IPtr<UValueAnimation>::adopt (new UValueAnimation (target, tag, translator));
	return addAnimation (animation.get (), owner, 0);
}

bool animateLinear (IValueAnimationTarget* target, int32 tag, uint32 durationMs, const void* owner, double start,
                    double end)
{
	// Mode 0 (kOnce) is what makes the animation flushable; UValueAnimation::flush turns down the
	// other modes.
	return animateValue (target, tag, new ULinearAnimationTranslator (durationMs, 0, start, end), owner);
}

bool animateSigmoid (IValueAnimationTarget* target, int32 tag, uint32 durationMs, const void* owner, double start,
                     double end)
{
	return animateValue (target, tag, new USigmoidAnimationTranslator (durationMs, 0, start, end), owner);
}

bool animateQuadratic (IValueAnimationTarget* target, int32 tag, uint32 durationMs, const void* owner, double start,
                       double control, double end)
{
	return animateValue (target, tag, new UQuadraticAnimationTranslator (durationMs, 0, start, control, end), owner);
}

void terminate ()
{
	AnimationTimer& t = animationTimer ();
	// The list is emptied before anything is released, and the marks stop a step or flush that is
	// still walking its snapshot.
	auto taken = std::exchange (t.list, {});
	for (auto& entry : taken)
		entry->removed = true;
	t.upkeep ();
	taken.clear ();
}

void step (uint32 nowMs)
{
	AnimationTimer& t = animationTimer ();
	// Entries added by a step wait for the next tick; removed ones are
	// skipped; the snapshot keeps every entry alive while it is stepped.
	const auto snapshot = t.list;
	const int32 now = (int32)nowMs;
	for (const auto& entry : snapshot)
	{
		if (entry->removed)
			continue;
		if (entry->startTime == -1)
			entry->startTime = now;
		if (entry->lastTime != -1 && entry->interval != 0 &&
		    (uint32)(now - entry->lastTime) < entry->interval)
			continue;
		entry->lastTime = now;
		// animate may have removed its own entry, hence the second look at removed.
		if (!entry->animation->animate ((uint32)(now - entry->startTime)) && !entry->removed)
		{
			auto taken = t.take (nullptr, entry.get ());
			t.upkeep ();
		}
	}
}

} // namespace UAnimator

ONE_TIME_SHUTDOWN (animationTimerShutdown, "AnimationTimer", 50)
{
	UAnimator::terminate ();
	return true;
}

//------------------------------------------------------------------------
// UValueAnimation
//------------------------------------------------------------------------
UValueAnimation::UValueAnimation (IValueAnimationTarget* target, int32 tag, IAnimationTranslator* translator)
: target (target), tag (tag), translator (translator)
{
	if (target)
		target->addRef ();
}

UValueAnimation::~UValueAnimation ()
{
	if (translator)
		translator->release ();
	if (target)
		target->release ();
}

tresult UValueAnimation::queryInterface (const TUID _iid, void** obj)
{
	// Each interface base has its own FUnknown part, so the pointer must be cast to the face that
	// was asked for.
	if (IAnimation::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IAnimation*> (this);
		return kResultOk;
	}
	if (IFlushableAnimation::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IFlushableAnimation*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

bool UValueAnimation::animate (uint32 elapsedMs)
{
	if (!target || !translator)
		return false;
	double value = 0;
	const int32 result = translator->translate (elapsedMs, value);
	if (result != IAnimationTranslator::kRunning && result != IAnimationTranslator::kFinished)
		return false;
	const bool finished = result == IAnimationTranslator::kFinished;
	// lastValue begins at 0, so without the test for the first step an animation starting at 0
	// would not deliver its start value. A final value equal to the last one still ends the
	// animation, without another call to the target.
	if (elapsedMs != 0 && value == lastValue)
		return !finished;
	lastValue = value;
	// Keeps the target alive through its own call, even if that call drops the other references to
	// it.
	auto keep = IPtr<IValueAnimationTarget>::share (target);
	if (!target->setAnimatedValue (tag, value))
		return false;
	return !finished;
}

bool UValueAnimation::flush ()
{
	if (!target || !translator)
		return false;
	void* face = nullptr;
	// The translator is known only by its interface; its FObject face is needed for the class
	// check that gives access to mode and end value.
	if (translator->queryInterface (FObject::iid, &face) != kResultOk || !face)
		return false;
	auto object = IPtr<FObject>::adopt (static_cast<FObject*> (face));
	auto* interpolating = FCast<UInterpolatingTranslatorBase> (object.get ());
	if (!interpolating || interpolating->getMode () != UInterpolatingTranslatorBase::kOnce)
		return false;
	auto keep = IPtr<IValueAnimationTarget>::share (target);
	// A target that answers false makes the flush count as not done, so flushAnimations leaves the
	// entry in the list.
	return target->setAnimatedValue (tag, interpolating->getEnd ());
}

//------------------------------------------------------------------------
// Translators
//------------------------------------------------------------------------
tresult UInterpolatingTranslatorBase::queryInterface (const TUID _iid, void** obj)
{
	if (IAnimationTranslator::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IAnimationTranslator*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

int32 UInterpolatingTranslatorBase::translate (uint32 elapsedMs, double& value)
{
	// No value is produced, so UValueAnimation ends without calling its target. This also keeps
	// zero out of the divisions below.
	if (duration == 0)
		return kCannotTranslate;
	uint32 t = elapsedMs;
	// At exactly the duration the shape is still used, with x = 1. With a duration of 100 and
	// kOnce, the step at 100 is still running and the one at 110 finishes.
	if (t > duration)
	{
		switch (mode)
		{
		case kOnce:
			value = end;
			return kFinished;
		case kLoop:
			t %= duration;
			break;
		case kThereAndBack:
		case kBackAndForth:
		{
			// n counts the completed passes, and odd passes run backwards. With a duration of 100,
			// elapsed 130 gives n = 1 and t = 70; at 230, n is 2, so kThereAndBack finishes at
			// start while kBackAndForth goes on with t = 30.
			const uint32 n = t / duration;
			if (mode == kThereAndBack && n >= 2)
			{
				value = start;
				return kFinished;
			}
			t = (n & 1) ? duration - t % duration : t % duration;
			break;
		}
		default:
			break;
		}
	}
	value = shape ((double)t / (double)duration);
	return kRunning;
}

double USigmoidAnimationTranslator::shape (double x) const
{
	// Two cubic halves meet at the middle value, slow at both ends and fastest at x = 0.5. From 0
	// to 100, x = 0.25 gives f = 0.125 and the value 6.25; x = 0.75 gives h = 0.875 and the value
	// 93.75.
	const double middle = (start + end) * 0.5;
	if (x < 0.5)
	{
		const double f = 8 * x * x * x;
		return start * (1 - f) + middle * f;
	}
	const double h = (2 * x - 2) * (2 * x - 2) * (2 * x - 2) + 1;
	return (1 - h) * middle + end * h;
}
