// Value animations: a value runs from one number to another over a
// duration along a sigmoid curve, and every step hands the current value
// to a target. Animations belong to an owner view, by which they are found,
// finished and stopped. One 16 ms timer of the main run loop drives all
// running animations; the clock is the UI controller's tick count, compared
// by difference.
//
// Main thread only.
#pragma once

#include "core/funknown.h"

class UView;

/** Hears each step of a value animation. */
class IValueAnimationTarget : public FUnknown
{
public:
	virtual void setAnimationValue (int32 channel, double value) = 0;

	static constexpr FUID iid{0x5B9D27E1, 0x84C64A03, 0x9E1F62B8, 0x0A73D5C4};

protected:
	~IValueAnimationTarget () = default;
};

namespace UValueAnimations {

static constexpr int32 kStepMs = 16;

/** The part of the duration that has passed (0..1) along the sigmoid curve
 * (0 at 0, 0.5 at the middle, 1 at 1). */
double sigmoid (double elapsedPart);

/** Starts an animation: the target (kept with a reference until the
 * animation ends) hears the value from "from" to "to" over durationMs. A
 * duration of 0 or less runs it to its end at once. False for a null
 * target. */
bool start (IValueAnimationTarget* target, int32 channel, int32 durationMs, UView* owner, double from, double to);
/** Removes the owner's animations where they are (targets released). */
void stopAll (UView* owner);
/** Sets the owner's animations to their end values, then removes them. */
void finishAll (UView* owner);
int32 countRunning (UView* owner);
/** One step of every animation at the tick count (the timer's step). */
void step (uint32 nowMs);

} // namespace UValueAnimations
