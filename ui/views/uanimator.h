// The animation framework: one process-wide scheduler (UAnimator) steps
// every running animation from one 10 ms platform timer that exists only
// while something runs, each at its own interval, until it answers false.
// Elapsed times are the UI controller's tick count since the entry's first
// step (so the first step sees 0), compared by unsigned difference.
//
// Value animations (UValueAnimation) feed a number to an
// IValueAnimationTarget, shaped by a translator (linear, quadratic, sigmoid)
// and its repeat mode; the helpers animateLinear, animateSigmoid and
// animateQuadratic make both. Every entry carries an owner key (not
// counted) by which it is found, flushed (jumped to its end) and removed:
// an owner removes its animations before anything they point to goes.
// Elsewhere the target's step is called setAnimationValue; here it is
// IValueAnimationTarget::setAnimatedValue, which answers whether to go on.
//
// A step may add or remove animations, its own entry included: the walk
// takes a counted snapshot of the list and skips entries removed meanwhile.
//
// Main thread only: the platform timer calls back on the main thread.
#pragma once

#include "core/funknown.h"
#include "objects/cmobject.h"

class UView;

/** Something the scheduler steps. */
class IAnimation : public FUnknown
{
public:
	/** One step; elapsed milliseconds since the first step. False: ended. */
	virtual bool animate (uint32 elapsedMs) = 0;

	static constexpr FUID iid{0xF2EBCDFD, 0xDC3A4474, 0x8E5BD7B7, 0xD598FD1C};

protected:
	~IAnimation () = default;
};

/** An animation that can jump to its end state. */
class IFlushableAnimation : public FUnknown
{
public:
	/** True when it jumped to its end state. */
	virtual bool flush () = 0;

	static constexpr FUID iid{0x36A59D9F, 0x10314008, 0x8F411B03, 0xD810B44B};

protected:
	~IFlushableAnimation () = default;
};

/** Shapes a value over time. */
class IAnimationTranslator : public FUnknown
{
public:
	enum Result : int32
	{
		kCannotTranslate = 0,
		kRunning = 1,
		kFinished = 2, ///< value is the final value
	};
	virtual int32 translate (uint32 elapsedMs, double& value) = 0;

	static constexpr FUID iid{0x1AAEC320, 0xE10D4DAE, 0xA0B6E000, 0x4931B5E8};

protected:
	~IAnimationTranslator () = default;
};

/** The object whose numeric property a value animation moves. */
class IValueAnimationTarget : public FUnknown
{
public:
	/** One value for the tag; false ends the animation. */
	virtual bool setAnimatedValue (int32 tag, double value) = 0;

	static constexpr FUID iid{0x2A169CC5, 0xC7F448F8, 0x9E8D392A, 0x5C968555};

protected:
	~IValueAnimationTarget () = default;
};

namespace UAnimator {

/** Schedules the animation (a reference kept) under the owner key at the
 * interval (0: every tick). False only when the timer had to be made and
 * could not; the entry stays even then. */
bool addAnimation (IAnimation* animation, const void* owner, uint32 intervalMs);
/** Removes (and releases) every entry of the owner. */
void removeAnimations (const void* owner);
/** Flushes every entry of the owner that can jump to its end (removing
 * those that did); true when at least one did. */
bool flushAnimations (const void* owner);
bool isAnimating (const void* owner);
/** The number of entries of the owner. */
int32 countAnimations (const void* owner);
bool isAnyAnimationRunning ();
/** A value animation of the translator (whose reference is taken over) at
 * every tick. */
bool animateValue (IValueAnimationTarget* target, int32 tag, IAnimationTranslator* translator, const void* owner);
bool animateLinear (IValueAnimationTarget* target, int32 tag, uint32 durationMs, const void* owner, double start,
                    double end);
bool animateSigmoid (IValueAnimationTarget* target, int32 tag, uint32 durationMs, const void* owner, double start,
                     double end);
bool animateQuadratic (IValueAnimationTarget* target, int32 tag, uint32 durationMs, const void* owner, double start,
                       double control, double end);
/** Releases every entry and stops the timer (shut-down hook
 * "AnimationTimer", and tests). */
void terminate ();
/** One timer tick at the given tick time (what the timer runs; tests
 * drive the virtual clock instead). */
void step (uint32 nowMs);

} // namespace UAnimator

/** Feeds a translator's values to a target. */
class UValueAnimation : public FObject, public IAnimation, public IFlushableAnimation
{
public:
	DECLARE_FCLASS (UValueAnimation, FObject)

	/** Keeps the target (counted) and takes over the translator's reference. */
	UValueAnimation (IValueAnimationTarget* target, int32 tag, IAnimationTranslator* translator);
	~UValueAnimation () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	/** The first step always sets the start value; an unchanged value is
	 * not repeated; the step that delivers the final value ends it. */
	bool animate (uint32 elapsedMs) override;
	/** A mode-0 interpolating translator: the target gets the end value
	 * (its answer); anything else is not flushed. */
	bool flush () override;

private:
	IValueAnimationTarget* target;
	int32 tag;
	IAnimationTranslator* translator;
	double lastValue = 0;
};

/** Start, end, duration and repeat mode of the three translators. */
class UInterpolatingTranslatorBase : public FObject, public IAnimationTranslator
{
public:
	DECLARE_FCLASS (UInterpolatingTranslatorBase, FObject)

	/** After the duration: 0 once (end, finished), 1 loop, 2 there and back
	 * once (then start, finished), 3 back and forth for ever; any other
	 * mode lets the time run on. */
	enum Mode : int32
	{
		kOnce = 0,
		kLoop = 1,
		kThereAndBack = 2,
		kBackAndForth = 3,
	};

	UInterpolatingTranslatorBase (uint32 durationMs, int32 mode, double start, double end)
	: start (start), end (end), duration (durationMs), mode (mode)
	{
	}

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	/** The repeat mode applied, then the shape at x = t / duration. */
	int32 translate (uint32 elapsedMs, double& value) override;

	double getStart () const { return start; }
	double getEnd () const { return end; }
	int32 getMode () const { return mode; }

protected:
	/** The value at x (0..1, beyond 1 for unknown modes). */
	virtual double shape (double x) const = 0;

	double start;
	double end;
	uint32 duration;
	int32 mode;
};

class ULinearAnimationTranslator : public UInterpolatingTranslatorBase
{
public:
	using UInterpolatingTranslatorBase::UInterpolatingTranslatorBase;

protected:
	double shape (double x) const override { return (1 - x) * start + x * end; }
};

class UQuadraticAnimationTranslator : public UInterpolatingTranslatorBase
{
public:
	UQuadraticAnimationTranslator (uint32 durationMs, int32 mode, double start, double control, double end)
	: UInterpolatingTranslatorBase (durationMs, mode, start, end), control (control)
	{
	}

protected:
	double shape (double x) const override
	{
		return (1 - x) * (1 - x) * start + 2 * x * (1 - x) * control + x * x * end;
	}
	double control;
};

class USigmoidAnimationTranslator : public UInterpolatingTranslatorBase
{
public:
	using UInterpolatingTranslatorBase::UInterpolatingTranslatorBase;

protected:
	double shape (double x) const override;
};
