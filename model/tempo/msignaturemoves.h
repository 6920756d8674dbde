// Moving time signatures by whole bars, as the info line's bar field and the
// signature drag do: every moving signature shifts by the same bars, none
// lands on the first bar (bar 0) or before it, nor on a bar that holds a
// signature staying where it is. Main thread.
#pragma once

#include "core/ftypes.h"

#include <set>
#include <vector>

class MSignatureTrackEvent;
class MTimeSignatureEvent;

namespace signaturemoves {

/** Adjusts the shift d so that bar + d of every moving bar (in ascending
 * order) is at least 1 and not taken: a bar below 1 raises d to reach bar 1,
 * a taken bar pushes d on in the direction (+1 or -1), and the pass starts
 * again after any change. False when a backward move cannot be placed (the
 * move is given up). */
bool resolveShift (const std::vector<int64>& bars, const std::set<int64>& taken, int64& d, int32 direction);

/** The moving signatures of the track: the given ones that belong to it and
 * are not locked (bar 0, flag 0x8), in ascending bars. */
std::vector<MTimeSignatureEvent*> movable (MSignatureTrackEvent* track,
                                           const std::vector<MTimeSignatureEvent*>& candidates);

/** The bars of the track's signatures that are not among the moving ones. */
std::set<int64> takenBars (MSignatureTrackEvent* track, const std::vector<MTimeSignatureEvent*>& moving);

/** Moves the track's movable candidates by d bars (resolved as above) as
 * one step "Move Signature". False when nothing moved (d resolved to 0, the
 * move given up, a locked track, no root). */
bool moveBy (MSignatureTrackEvent* track, const std::vector<MTimeSignatureEvent*>& candidates, int64 d,
             int32 direction);

/** The same for a shift already resolved: one step "Move Signature". */
bool submitMoves (MSignatureTrackEvent* track, const std::vector<MTimeSignatureEvent*>& moving, int64 d);

} // namespace signaturemoves
