// The one repeat engine of "Repeat", "Duplicate" and "Fill Loop": copies of
// material placed one after another along time. Linear material repeats by
// its length in seconds; musical material (every transfer track in ticks,
// shown on a musical scale) by its length in ticks, rounded to whole bars
// of the project's signature when it is within 15 ticks of them. The
// placing is the caller's (the track list's rows, an event editor's
// contexts), so every editor repeats the same way. Main thread.
#pragma once

#include "core/ftypes.h"

#include <functional>

class MContext;
class MTransferMatrix;
class ISignatureTrack;

namespace repeatengine {

/** Ticks of one bar of numerator/denominator (whole note 1920 ticks, integer
 * division): 1920 for a denominator of 0. */
int32 barTicks (int32 numerator, int32 denominator);
/** A tick length within 15 ticks of whole bars becomes whole bars. */
double roundToBars (double ticks, int32 bar);

/** Where the copies of a transfer go: count positions (global seconds) one
 * length after another from the transfer's linear start. Musical material
 * advances in ticks through the context (bars rounded against the
 * signature at the transfer's musical start, when the signature covers
 * it); other material in seconds. Positions are written to the callback in
 * order; it answers false to stop. Answers how many positions were handed
 * out (0 for a count below 1 or a length that is not above 0 or not
 * finite). */
int32 forEachCopy (const MTransferMatrix& transfer, int32 count, bool musical, MContext& context,
                   ISignatureTrack* signature, const std::function<bool (int32 index, double position)>& place);

/** Whether every transfer track of the transfer counts in ticks. */
bool isMusicalTransfer (const MTransferMatrix& transfer);

/** The stretch [left, right) filled with copies of a transfer of the given
 * length: the starts and, for the last, the shortened length. */
int32 forEachLoopCopy (double left, double right, double length,
                       const std::function<bool (double position, double copyLength)>& place);

} // namespace repeatengine
