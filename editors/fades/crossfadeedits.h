// Two of the crossfade editor's edits of every listed crossfade, apart from
// its controller: the largest fade length a side allows around its fixed
// splice point, and setting the left or right events' volume.
//
// Main thread only.
#pragma once

#include "core/ftypes.h"

#include <vector>

class MInterpolator;
class MRoot;
class PCFEditCandidate;

namespace CrossfadeEdits {

/** The splice point of the side (global seconds: the fade-out's end minus
 * its splice ratio times its length, the fade-in's start plus it) and the
 * largest length the fade may take around it, bounded by the room inside
 * the event (divided by 1 - r) and outside it to the event's edit limit
 * (divided by r); at a ratio of exactly 0 or 1 only the finite term counts.
 * A symmetric crossfade is bounded by the other side's largest length too.
 * False without context or events. */
bool computeFadeLimit (PCFEditCandidate& crossfade, bool fadeOutSide, double& splice, double& largest);

/** Sets the left (or right) events' volume: the first crossfade's event
 * takes the gain of the decibels, every other one the same linear change,
 * none below 0. One step "Set Volume"; false when nothing changed. */
bool setVolume (const std::vector<PCFEditCandidate*>& crossfades, bool left, double decibels, MRoot* root);

/** The longest fade the side of every crossfade takes around its fixed
 * splice point (the smallest of their largest lengths; DBL_MAX without a
 * crossfade); with keepSplices each crossfade keeps its splice point in
 * its scratch value for the edit that follows. */
double largestFadeLength (const std::vector<PCFEditCandidate*>& crossfades, bool leftSide, bool keepSplices = false);

/** Sets the fade length of the left events' fade-outs (or the right
 * events' fade-ins; both on a symmetric crossfade) around each side's
 * fixed splice point, no longer than the smallest largest length of all
 * crossfades; one step "Set Fade Length". A length of 0 or less, or one
 * that changes nothing, records nothing (false). Without record the
 * changes are made at once and recorded nowhere (a slider being dragged). */
bool setFadeLength (const std::vector<PCFEditCandidate*>& crossfades, bool leftSide, double seconds, MRoot* root,
                    bool record = true);

/** Makes every crossfade symmetric (or not), as one step "Symmetric
 * Crossfade" ("Unsymmetric Crossfade"). Switching on keeps the fade-out's
 * splice point and its length: the overlap is centred on that point (the
 * left event ends half a length after it, the right one starts half a
 * length before it), both splice ratios become 0.5 and the fade-in takes
 * the fade-out's length. */
bool setSymmetric (const std::vector<PCFEditCandidate*>& crossfades, bool on, MRoot* root);

/** The left events' fade-out splice ratio (or the right events' fade-in
 * one) to the ratio (0 .. 1), its splice point staying: the left end (the
 * right start) moves by the fade's length times the change, within the
 * event's edit limits; on a symmetric crossfade the other edge follows by
 * the same shift and the other fade takes 1 minus the ratio. One step "Set
 * Overlap"; false when nothing changed. */
bool setOverlap (const std::vector<PCFEditCandidate*>& crossfades, bool left, double ratio, MRoot* root);

/** The right events' start so that the fade-in's splice point lies the
 * offset (seconds) after the fade-out's, within the right start's
 * unsymmetric range; a symmetric crossfade becomes unsymmetric. One step
 * "Set Offset"; false when nothing changed. */
bool setSpliceOffset (const std::vector<PCFEditCandidate*>& crossfades, double offset, MRoot* root);

/** The range of the right event's start an unsymmetric edit allows
 * (global seconds, CrossfadeUtilities::rightStartLimits of the crossfade
 * as it is now). */
void rightStartLimits (PCFEditCandidate& crossfade, double& low, double& high);

/** Fits every symmetric crossfade whose fades do not cover the overlap, as
 * one step "Set Fade Length"; false when all fit. */
bool fitSymmetric (const std::vector<PCFEditCandidate*>& crossfades, MRoot* root);

/** Both fades of the side (the fade-out: left events; or the fade-in) or of
 * both sides take a copy of the curve, as one step "Set Fade Curve"; a
 * null curve leaves that side. */
bool setCurves (const std::vector<PCFEditCandidate*>& crossfades, MInterpolator* outCurve, MInterpolator* inCurve,
                MRoot* root);

} // namespace CrossfadeEdits
