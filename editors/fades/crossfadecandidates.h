// The crossfades the crossfade editor works on, and the events that move
// along with a crossfade's right event.
//
// PCFEditCandidate is one crossfade: its edit context, the left event (it
// fades out) and the right event (its next crossfade partner, it fades in),
// a reference held on each, and integer-keyed scratch values of the editor's
// operations (ID 1: the splice time fixed at the start of a live edit).
// PCFMoveCandidate also records where both events and fades were when a drag
// began, in global seconds.
//
// CrossfadeUtilities::MoveAlongCandidates collects the events after a right
// event in its context by the editor's chaining mode (0 "Until End", 1
// "Until Gap", 2 "None"): events locked in position are never taken (but
// still decide where a gap ends the chain), members of an edit group bring
// the whole group. Each collected event keeps its start at collection in the
// float attribute "oevs" while the list lives; moveBy places every event at
// that start plus an offset, so the calls of a drag never add up. The list's
// destruction removes "oevs" from every event.
//
// Main thread only.
#pragma once

#include "components/fattributevalue.h"
#include "core/iptr.h"
#include "model/context/meditcandidates.h"
#include "objects/cmobject.h"

class MAudioEvent;
class MEditContext;
class MMacroCommand;

class PCFEditCandidate : public CmObject, public FIntIDAttributeList
{
public:
	DECLARE_CMCLASS (PCFEditCandidate, CmObject)

	/** A reference on each (any may be null). */
	PCFEditCandidate (MEditContext* context = nullptr, MAudioEvent* left = nullptr, MAudioEvent* right = nullptr);
	/** The scratch values and the three references. */
	PCFEditCandidate (const PCFEditCandidate& other);
	~PCFEditCandidate () override;
	PCFEditCandidate& operator= (const PCFEditCandidate&) = delete;

	/** The same context, left and right event. */
	bool isEqual (const CmObject* other) const override;
	/** Each of the three that differs replaces the held one. */
	void setEvents (MEditContext* context, MAudioEvent* left, MAudioEvent* right);

	MEditContext* getContext () const { return context.get (); }
	MAudioEvent* getLeft () const { return left.get (); }
	MAudioEvent* getRight () const { return right.get (); }

	/** Scratch ID of the splice time of a live edit. */
	static constexpr uint32 kSpliceTime = 1;

private:
	IPtr<MEditContext> context;
	IPtr<MAudioEvent> left;
	IPtr<MAudioEvent> right;
};

class PCFMoveCandidate : public PCFEditCandidate
{
public:
	DECLARE_CMCLASS (PCFMoveCandidate, PCFEditCandidate)

	/** The candidate and the ten start-of-drag values through the context. */
	PCFMoveCandidate (MEditContext* context = nullptr, MAudioEvent* left = nullptr, MAudioEvent* right = nullptr);
	PCFMoveCandidate (const PCFMoveCandidate& other) = default;

	double leftStart = 0;
	double leftEnd = 0;
	double leftOffset = 0;
	double leftFadeIn = 0;
	double leftFadeOut = 0;
	double rightStart = 0;
	double rightEnd = 0;
	double rightOffset = 0;
	double rightFadeIn = 0;
	double rightFadeOut = 0;
};

namespace CrossfadeUtilities {

/** The chaining modes of the editor's "chainingMode". */
enum ChainingMode : int32
{
	kUntilEnd = 0,
	kUntilGap = 1,
	kNone = 2,
};

/** The attribute ID of "oevs" (its bytes in memory order 'o', 'e', 'v', 's'). */
constexpr uint32 kOriginalStart = 0x7376656F;

/** Keeps the list's class identity ("MEditCandidateList"); holds a reference
 * on every event. */
class MoveAlongCandidates : public MEditCandidateList
{
public:
	MoveAlongCandidates ();
	/** Takes "oevs" off every listed event first. */
	~MoveAlongCandidates () override;
	MoveAlongCandidates (const MoveAlongCandidates&) = delete;
	MoveAlongCandidates& operator= (const MoveAlongCandidates&) = delete;

	/** Adds the events after the right event in the context, in time order,
	 * by the chaining mode. */
	void collectFollowers (MAudioEvent* right, MEditContext* context, int32 chainingMode);
	/** Every listed event to its "oevs" start (0 without) plus the offset
	 * in seconds: appended to the macro when given (not performed), else
	 * performed at once. */
	void moveBy (double offset, MMacroCommand* macro);
	/** A move to every listed event's current start appended to the macro
	 * (undoing the macro puts them back there). */
	void recordPositions (MMacroCommand& macro);

private:
	void addFollower (MEvent* event, MEditContext* context);
};

// The range (global seconds, from the candidate's start-of-drag values) that
// one crossfade allows the moved position of an edit: each bound also holds
// the event's own edit limits (its clip's audio, its crossfade partners) and
// keeps the event's two fades apart (the left event's fade-in and the right
// event's fade-out stay whole). symmetric is the crossfade's state the edit
// acts in: a symmetric overlap moves as a whole, so the partner's bound is
// its own room rather than the other edge. low lies above high when nothing
// is allowed.

/** The left event's end (the splice and end handles). */
void leftEndLimits (const PCFMoveCandidate& crossfade, bool symmetric, double& low, double& high);
/** The right event's start (the splice and start handles). */
void rightStartLimits (const PCFMoveCandidate& crossfade, bool symmetric, double& low, double& high);
/** The right event's start when it moves with its audio. */
void rightMoveLimitsSymmetric (const PCFMoveCandidate& crossfade, bool symmetric, double& low, double& high);
/** The right event's end when it moves with its audio. */
void rightMoveLimits (const PCFMoveCandidate& crossfade, double& low, double& high);

} // namespace CrossfadeUtilities
