// One drag of the crossfade editor's move manipulator, apart from the mouse:
// every listed crossfade changes at once by the same time distance d (the
// pointer's distance from the press, clamped so that every crossfade allows
// it). The model changes live at every step; finish records the whole drag
// as one step "Manipulate Crossfade" (undo gives the state before the drag,
// redo the state at its end), and a cancel undoes it and records nothing.
//
// The modes, by the handle pressed: kFadeOutStart (0, the fade-out's start:
// the crossfade grows or shrinks around the fade-out's splice point, both
// parts in the fade's splice ratio), kSizeLeftEnd (1, the left event's end
// at the fade-out's splice handle; with a symmetric crossfade the right
// event's start follows), kLeftEnd (2, the left event's end: the fade-out
// keeps its start, or a symmetric crossfade is refitted to the overlap),
// kRightStart (3, the right event's start, the mirror of 2), kSizeRightStart
// (4, the mirror of 1), kFadeInEnd (5, the fade-in's end, the mirror of 0),
// kMoveRight (6, the right event and its audio, the followers by the
// chaining mode; symmetric: the left event's end follows) and kMoveRightEnd
// (7, the right event's end with its audio, the followers too). Symmetric
// is the first crossfade's, taken once at the start. Modes 0 and 5 bound
// the fade's two parts (the smallest room of all crossfades) rather than
// the distance.
//
// When the allowed ranges of the crossfades do not meet, the drag moves
// nothing (d is 0), rather than pushing some crossfade past its limit.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "editors/fades/crossfadecandidates.h"

#include <memory>
#include <vector>

class MMacroCommand;
class MRoot;

class PCrossfadeDrag
{
public:
	enum Mode : int32
	{
		kFadeOutStart = 0,
		kSizeLeftEnd = 1,
		kLeftEnd = 2,
		kRightStart = 3,
		kSizeRightStart = 4,
		kFadeInEnd = 5,
		kMoveRight = 6,
		kMoveRightEnd = 7,
	};

	/** The crossfades (their start-of-drag values taken now); in the modes
	 * that move the right event only the first crossfade of each context,
	 * with that context's followers by the chaining mode. */
	PCrossfadeDrag (const std::vector<PCFEditCandidate*>& crossfades, int32 mode, int32 chainingMode);
	~PCrossfadeDrag ();
	PCrossfadeDrag (const PCrossfadeDrag&) = delete;
	PCrossfadeDrag& operator= (const PCrossfadeDrag&) = delete;

	/** The distance (seconds) for this step: clamped, applied when it
	 * differs from the last applied one; answers the applied distance. */
	double moveTo (double distance);
	/** Records the drag as one performed step (true), or with cancel undoes
	 * every change (nothing recorded). A drag that changed nothing records
	 * nothing. The step is named "Manipulate Crossfade" unless a title is
	 * given. */
	bool finish (bool cancel, MRoot* root, const char16* title = nullptr);

	double getApplied () const { return applied; }
	bool isSymmetric () const { return symmetric; }
	int32 countCandidates () const { return (int32)candidates.size (); }
	int32 countFollowers () const { return followers.count (); }

	/** The distance allowed for every crossfade: [low, high]; low above
	 * high when they do not meet. */
	void limits (double& low, double& high) const;

private:
	int32 mode;
	std::vector<IPtr<PCFMoveCandidate>> candidates;
	CrossfadeUtilities::MoveAlongCandidates followers;
	IPtr<MMacroCommand> undo;
	bool symmetric = true;
	double applied = 0.;

	/** Modes 0 and 5: the largest part before and after the splice point
	 * that every crossfade allows. */
	void partLimits (double& before, double& after) const;
	void recordBefore ();
	/** The live changes for d (kept in the macro when given). */
	void apply (double d, MMacroCommand* into);
};
