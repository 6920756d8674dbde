// The mouse gestures on audio events in a time view: the fade-in or
// fade-out length (PFadeManipulator: changed directly under the root's
// model lock, one change at a time, one step "Modify Fade In" / "Modify
// Fade Out" recorded at the end), the volume (PVolumeManipulator: commands
// executed while dragging, one step "Volume" submitted at the end) and the
// snap point (PSnapPointManipulator: one step "Move Snap Point"). Values are
// held in their ranges: fades between 0 and the event's length (the other
// fade giving way), volumes between -1000 dB (silence) and +24 dB. A cancel
// (Escape) restores every value and records nothing; so does a drag that
// ends where it began. PAESlipEditModeHook lets the transport follow an
// audio event's snap point while its content slips.
//
// Main thread; the loops run nested in the viewer's mouse-down call.
#pragma once

#include "core/iptr.h"
#include "framework/edit/gmanipulator.h"
#include "transport/time/ttime.h"

#include <vector>

class MAudioEvent;
class MContext;
class MTimeView;

/** One event whose fade a fade drag changes: its fade lengths at the press
 * (in the event's own time). */
struct PFadeManipCandidate
{
	MAudioEvent* event = nullptr; ///< borrowed (the selection or the view keeps it)
	IPtr<MContext> context;
	double fadeIn = 0.;
	double fadeOut = 0.;
};

class PFadeManipulator : public GManipulator
{
public:
	DECLARE_CMCLASS (PFadeManipulator, GManipulator)

	PFadeManipulator () = default;
	/** The event and, with two or more selected, every other selected audio
	 * event not locked and without a crossfade partner on the dragged side. */
	PFadeManipulator (MTimeView* view, const UPoint& where, bool fadeOut, MAudioEvent* event, MContext* context);
	/** The candidates, limits and side with it (a fade manipulator of its own). */
	PFadeManipulator (const PFadeManipulator& other) = default;

	bool run () override;
	bool finish () override { return true; }

	bool isFadeOut () const { return fadeOut; }
	int32 countCandidates () const { return int32 (candidates.size ()); }
	double getMaxShrink () const { return maxShrink; }
	double getMaxGrow () const { return maxGrow; }

private:
	std::vector<PFadeManipCandidate> candidates;
	double maxShrink = 0.;
	double maxGrow = 0.;
	bool fadeOut = false;

	void apply (double delta);
};

class PVolumeManipulator : public GManipulator
{
public:
	DECLARE_CMCLASS (PVolumeManipulator, GManipulator)

	PVolumeManipulator () = default;
	PVolumeManipulator (MTimeView* view, const UPoint& where, MAudioEvent* event);
	PVolumeManipulator (const PVolumeManipulator& other) = default;

	/** A further event dragged along with its current volume. */
	void addEvent (MAudioEvent* event);
	int32 countEvents () const { return int32 (events.size ()); }

	bool run () override;
	bool finish () override;

	static constexpr double kMaxDb = 24.;
	static constexpr double kSilenceDb = -1000.;
	/** 20 log10 (gain), -1000 dB for a gain of 0 or less. */
	static double toDb (double gain);

private:
	std::vector<MAudioEvent*> events; ///< borrowed
	std::vector<float> initial;       ///< linear gains
};

/** Moves an audio event's snap point inside its clip with the mouse; the
 * snap point's time shows beside the pointer (a PTimeStringFeedback on the
 * gesture's own time, in the view's display format). */
class PSnapPointManipulator : public GDirectManipulator
{
public:
	DECLARE_CMCLASS (PSnapPointManipulator, GDirectManipulator)

	PSnapPointManipulator () = default;
	PSnapPointManipulator (MTimeView* view, const UPoint& where, MAudioEvent* event, MContext* context);
	PSnapPointManipulator (const PSnapPointManipulator& other) = default;

	bool run () override;
	/** One step of the drag: the snap point under the point (less the
	 * offset), executed outside the history. */
	void moveTo (const UPoint& where);
	/** The snap point back where the press found it (outside the history). */
	void putBack ();
	/** Where the snap point lies now (global), in the view's display domain. */
	const TTime& getFeedbackTime () const { return feedbackTime; }

private:
	MAudioEvent* event = nullptr;
	IPtr<MContext> context;
	double initialPosition = 0.;
	TTime feedbackTime;

	void updateFeedbackTime ();
};

/** "<time> (Length: <fade length>)". */
class PFadeStringFeedback : public IStringFeedback
{
public:
	PFadeStringFeedback (MAudioEvent* event, bool fadeIn) : event (event), fadeIn (fadeIn) {}
	bool getText (UView* view, const UPoint& where, String& text) override;

private:
	MAudioEvent* event;
	bool fadeIn;
};

/** "<volume> dB  (Diff.: <difference> dB)". */
class PVolumeStringFeedback : public IStringFeedback
{
public:
	explicit PVolumeStringFeedback (MAudioEvent* event);
	bool getText (UView* view, const UPoint& where, String& text) override;

private:
	MAudioEvent* event;
	double startDb;
};

/** While an audio event's content slips with the transport's edit mode on,
 * the transport follows the event's snap point. */
class PAESlipEditModeHook : public GManipulationHook
{
public:
	DECLARE_CMCLASS (PAESlipEditModeHook, GManipulationHook)

	PAESlipEditModeHook () = default;
	PAESlipEditModeHook (MContext* context, MAudioEvent* event);
	PAESlipEditModeHook (const PAESlipEditModeHook& other) = default;

	void onManipulation (GManipulator* manipulator, const UPoint& where) override;
	int32 getType () override { return 0; }

private:
	IPtr<MContext> context;
	MAudioEvent* event = nullptr;
	double lastTime = -1.;
};
