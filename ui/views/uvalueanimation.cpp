/*
 * Runs timed value animations from one shared list. start appends an entry and makes sure that the
 * driver's timer exists; a tick calls step, which works out the current values, takes ended
 * entries off the list and then calls the targets. stopAll and finishAll pull an owner's entries
 * out before their time. Targets are called after the list walk, because a callback may start or
 * stop animations itself, and the timer is given back once the list is empty.
 */
#include "ui/views/uvalueanimation.h"

#include "core/ftimer.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"

#include <cmath>
#include <vector>

namespace UValueAnimations {

namespace {

struct Running
{
	IPtr<IValueAnimationTarget> target;
	int32 channel;
	int32 duration;
	UView* owner;
	double from;
	double to;
	uint32 startMs;
};

std::vector<Running>& running ()
{
	static std::vector<Running> list;
	return list;
}

struct Driver : ITimerCallback
{
	Timer* timer = nullptr;
	void onTimer (Timer*) override { step (UController::getTickCount ()); }
	void ensure ()
	{
		if (!timer)
			timer = createTimer (this, kStepMs);
	}
	void stopIfIdle ()
	{
		if (timer && running ().empty ())
		{
			timer->stop ();
			// The member is cleared as the timer is released, so the next ensure creates a new
			// one.
			std::exchange (timer, nullptr)->release ();
		}
	}
};

Driver& driver ()
{
	static Driver d;
	return d;
}

// Takes the owner's entries out of the list (a target's step may start or
// stop animations, so the list is never walked while targets run).
std::vector<Running> takeOwned (UView* owner)
{
	std::vector<Running> taken;
	auto& list = running ();
	for (auto it = list.begin (); it != list.end ();)
		if (it->owner == owner)
		{
			taken.push_back (std::move (*it));
			it = list.erase (it);
		}
		else
			++it;
	return taken;
}

} // namespace

double sigmoid (double x)
{
	if (x <= 0)
		return 0;
	if (x >= 1)
		return 1;
	// A logistic curve rescaled so that it meets 0 and 1 exactly.
	constexpr double k = 10.0;
	auto f = [] (double t) { return 1.0 / (1.0 + std::exp (-k * (t - 0.5))); };
	double low = f (0), high = f (1);
	// The bare curve gives about 0.0067 at 0 and 0.9933 at 1; this stretches it over the full
	// range, and 0.5 stays 0.5.
	return (f (x) - low) / (high - low);
}

bool start (IValueAnimationTarget* target, int32 channel, int32 durationMs, UView* owner, double from, double to)
{
	if (!target)
		return false;
	if (durationMs <= 0)
	{
		auto keep = IPtr<IValueAnimationTarget>::share (target);
		target->setAnimationValue (channel, to);
		return true;
	}
	running ().push_back (
	    Running {IPtr<IValueAnimationTarget>::share (target), channel, durationMs, owner, from, to, UController::getTickCount ()});
	driver ().ensure ();
	return true;
}

void stopAll (UView* owner)
{
	// The targets go when the taken entries do, outside the list.
	std::vector<Running> taken = takeOwned (owner);
	taken.clear ();
	driver ().stopIfIdle ();
}

void finishAll (UView* owner)
{
	for (Running& r : takeOwned (owner))
		r.target->setAnimationValue (r.channel, r.to);
	driver ().stopIfIdle ();
}

int32 countRunning (UView* owner)
{
	int32 n = 0;
	for (const Running& r : running ())
		if (r.owner == owner)
			n++;
	return n;
}

void step (uint32 nowMs)
{
	std::vector<Running> finished;
	std::vector<std::pair<IPtr<IValueAnimationTarget>, std::pair<int32, double>>> steps;
	auto& list = running ();
	for (auto it = list.begin (); it != list.end ();)
	{
		int32 elapsed = UController::ticksBetween (it->startMs, nowMs);
		// A clock reading before the start counts as 0 and a late tick as 1: with a duration of
		// 200, 50 elapsed gives 0.25 and 230 gives 1.0.
		double part = elapsed >= it->duration ? 1.0 : double (std::max (elapsed, 0)) / it->duration;
		double value = it->from + (it->to - it->from) * sigmoid (part);
		// The copied reference keeps a target alive through the calls below, even if another
		// target's callback stops its animation.
		steps.push_back ({it->target, {it->channel, value}});
		if (part >= 1.0)
		{
			finished.push_back (std::move (*it));
			it = list.erase (it);
		}
		else
			++it;
	}
	for (auto& [target, value] : steps)
		target->setAnimationValue (value.first, value.second);
	finished.clear ();
	driver ().stopIfIdle ();
}

} // namespace UValueAnimations
