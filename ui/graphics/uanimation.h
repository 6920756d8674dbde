// Step-driven animations: UAnimation is stepped by the animator at its
// interval (owner: the animation itself) and draws its current picture in
// the place of an animated bitmap (UAnimatedBitmap) through drawAnimation.
// A step that answers false ends it: its target view hears
// "AnimationDone" (object "Animation") once, and its dependents a change.
// An animation that ended by itself does not start again until stop or
// markStopped; with "interrupt", markStopped ends it at its next step,
// else at the end of its cycle.
//
// UBlendAnimation pulses the delegate bitmap's opacity by 8 a step (20 ms),
// resting at the ends for its pause; URotateAnimation turns the delegate
// once around, a degree per 10 ms step. UFilmStripAnimation shows the
// frames of a film strip one after the other at the strip's interval:
// forward, backward ("backward" alone starts at the last frame) or back and
// forth, once or repeated; each step paints the current frame at once and
// then moves on, so a cycle of n frames paints n frames and ends (or wraps)
// at the following step.
//
// A copy (clone) keeps the kind and the fields and is stopped: it has no
// entry in the animator until started. Elsewhere the drawing operation is
// called draw (port, source, destination); here it is drawAnimation on the
// animated bitmap's device, and drawFrame for a film strip in a view.
//
// Main thread only.
#pragma once

#include "objects/cmobject.h"
#include "ui/views/uanimator.h"

class UAnimatedBitmap;
class UBitmap;
class UDrawDevice;
class UFilmStrip;
class UPhysicalDrawDevice;
class URect;
class UView;

class UAnimation : public CmObject, public IAnimation
{
public:
	DECLARE_ABSTRACT_CMCLASS (UAnimation, CmObject)

	enum Flags : uint16
	{
		kRepeatMask = 0x000F,   ///< "once" 0, "repeat" 1 (any non-zero repeats)
		kForward = 0x0010,      ///< "forward"
		kBackward = 0x0020,     ///< "backward"; both: back and forth
		kInterrupt = 0x0040,    ///< "interrupt": a pending stop ends it at the next step
		kDoneDrawDisable = 0x0100, ///< "done-draw-disable"
		kDoneDrawNothing = 0x0200, ///< "done-draw-nothing"
		kStopped = 0x1000,
	};

	/** Stopped; the target (not counted, may be null) hears "AnimationDone". */
	UAnimation (UView* target, int32 intervalMs);
	/** Flags, interval and target; the copy is stopped (it has no entry in
	 * the animator). */
	UAnimation (const UAnimation& other);
	UAnimation* clone () const override { return new UAnimation (*this); }
	/** Stops it (its entry in the animator goes). */
	~UAnimation () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Only while stopped: reset, then scheduled; false when not started. */
	bool start ();
	/** Stopped flag set, entry removed. */
	void stop ();
	/** Stopped flag only: a running animation ends by its step rules. */
	void markStopped () { flags |= kStopped; }
	bool isStopped () const { return (flags & kStopped) != 0; }
	bool isRunning () const { return UAnimator::isAnimating (this); }

	void setRepeat (int32 count) { flags = (uint16)((flags & ~kRepeatMask) | (count & kRepeatMask)); }
	int32 getRepeat () const { return flags & kRepeatMask; }
	void setDirection (int32 bits) { flags = (uint16)((flags & ~0x00F0) | (bits & 0x00F0)); }
	int32 getDirection () const { return flags & 0x00F0; }
	uint16 getFlags () const { return flags; }
	void setFlags (uint16 newFlags) { flags = newFlags; }
	int32 getInterval () const { return interval; }
	UView* getTarget () const { return target; }

	/** The current picture in the bitmap's place; false: the bitmap draws
	 * itself. */
	virtual bool drawAnimation (UPhysicalDrawDevice* device, const URect& source, const URect& destination)
	{
		return false;
	}
	virtual bool reset () { return true; }
	virtual bool step () { return false; }
	/** step; at the end "AnimationDone" to the target and a change to the
	 * dependents, then false. */
	virtual bool tick (uint32 elapsedMs);
	bool animate (uint32 elapsedMs) override { return tick (elapsedMs); }

	/** "blend" or "rotate" on an animated bitmap; null otherwise. */
	static UAnimation* createForBitmap (const char8* name, UView* target, UBitmap* bitmap);

protected:
	uint16 flags = kStopped;
	int32 interval;
	UView* target;

	bool interrupted () const { return (flags & (kInterrupt | kStopped)) == (kInterrupt | kStopped); }
	bool endsAtCycle () const { return getRepeat () == 0 || isStopped (); }
	/** Invalidates the target; with now its window draws at once. */
	void redrawTarget (bool now);
};

class UBlendAnimation : public UAnimation
{
public:
	DECLARE_ABSTRACT_CMCLASS (UBlendAnimation, UAnimation)

	/** 20 ms, alpha 255, no pause; the bitmap is borrowed. */
	UBlendAnimation (UView* target, UAnimatedBitmap* bitmap);
	UBlendAnimation (const UBlendAnimation& other) = default;
	UBlendAnimation* clone () const override { return new UBlendAnimation (*this); }

	void setPause (int32 ms) { pause = ms; }
	int32 getAlpha () const { return alpha; }
	int32 getPhase () const { return phase; }

	bool reset () override;
	bool step () override;
	bool drawAnimation (UPhysicalDrawDevice* device, const URect& source, const URect& destination) override;

private:
	UAnimatedBitmap* bitmap;
	int32 alpha = 255;
	int32 restAlpha = 255;
	int32 pause = 0;
	int32 wakeTime = 0;
	int32 phase = 0;
};

class URotateAnimation : public UAnimation
{
public:
	DECLARE_ABSTRACT_CMCLASS (URotateAnimation, UAnimation)

	/** 10 ms, angle 0; the bitmap is borrowed. */
	URotateAnimation (UView* target, UAnimatedBitmap* bitmap);
	/** Shares the rotated picture (a reference of its own). */
	URotateAnimation (const URotateAnimation& other);
	~URotateAnimation () override;
	URotateAnimation* clone () const override { return new URotateAnimation (*this); }

	float getAngle () const { return angle; }

	bool reset () override;
	bool step () override;
	/** The delegate rotated by the current angle (remade at each draw). */
	bool drawAnimation (UPhysicalDrawDevice* device, const URect& source, const URect& destination) override;

private:
	UAnimatedBitmap* bitmap;
	UBitmap* rotated = nullptr;
	float angle = 0;
};

class UFilmStripAnimation : public UAnimation
{
public:
	DECLARE_ABSTRACT_CMCLASS (UFilmStripAnimation, UAnimation)

	static constexpr int32 kDefaultInterval = 1000;
	/** The moving byte. */
	enum Moving : int32
	{
		kMovingForward = 0x10,
		kMovingBackward = 0x20,
	};

	/** No strip, no target, 1000 ms; stopped. */
	UFilmStripAnimation ();
	/** The strip's frame interval and start frame, moving forward, stopped;
	 * the target is borrowed, the strip counted. */
	UFilmStripAnimation (UView* target, UFilmStrip* strip);
	/** The same strip (a reference of its own), frame and direction. */
	UFilmStripAnimation (const UFilmStripAnimation& other);
	~UFilmStripAnimation () override;
	UFilmStripAnimation* clone () const override { return new UFilmStripAnimation (*this); }

	UFilmStrip* getStrip () const { return strip; }
	/** The frame the next paint shows (the frame count at the end of a
	 * forward cycle, -1 at the end of a backward one, until the next step). */
	int32 getFrame () const { return frame; }
	int32 getMoving () const { return moving; }

	/** Frame and direction from the direction bits. True. */
	bool reset () override;
	/** Paints the current frame, then moves one on; false at the end of the
	 * cycle without repeat, after a stop, or at once after an interrupting
	 * stop. */
	bool step () override;
	/** The current frame centred in the destination (integer halves), drawn
	 * with the drawing mode bits 0x1100 of the flags; nothing drawn (true)
	 * with "done-draw-nothing" or while stopped; false for a frame outside
	 * the strip. */
	bool drawFrame (UDrawDevice* device, const URect& source, const URect& destination);
	bool drawAnimation (UPhysicalDrawDevice* device, const URect& source, const URect& destination) override;

private:
	UFilmStrip* strip = nullptr;
	int32 frame = 0;
	int32 moving = kMovingForward;

	int32 frameCount () const;
	bool backAndForth () const { return (flags & (kForward | kBackward)) == (kForward | kBackward); }
};
