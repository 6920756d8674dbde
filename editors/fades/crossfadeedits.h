// Two of the crossfade editor's edits of every listed crossfade, apart from
// its controller: the largest fade length a side allows around its fixed
// splice point, and setting the left or right events' volume.
//
// Main thread only.
#pragma once

#include "core/ftypes.h"

#include <vector>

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

/** Sets the fade length of the left events' fade-outs (or the right
 * events' fade-ins; both on a symmetric crossfade) around each side's
 * fixed splice point, no longer than the smallest largest length of all
 * crossfades; one step "Set Fade Length". A length of 0 or less, or one
 * that changes nothing, records nothing (false). */
bool setFadeLength (const std::vector<PCFEditCandidate*>& crossfades, bool leftSide, double seconds, MRoot* root);

/** Makes every crossfade symmetric (or not), as one step "Symmetric
 * Crossfade" ("Unsymmetric Crossfade"). Switching on keeps the fade-out's
 * splice point and its length: the overlap is centred on that point (the
 * left event ends half a length after it, the right one starts half a
 * length before it), both splice ratios become 0.5 and the fade-in takes
 * the fade-out's length. */
bool setSymmetric (const std::vector<PCFEditCandidate*>& crossfades, bool on, MRoot* root);

} // namespace CrossfadeEdits
