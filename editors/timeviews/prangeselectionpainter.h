// The painting of a time view's range selection (PRangeSelection, which
// says what it covers: shadingBands, startLineSpans).
//
// Main thread only.
#pragma once

class PRangeSelection;
class UColor;
class UDrawPort;
class URect;

/** The shading (while the selection's flag 0x4 is set) in "rangeShadeA"
 * ("rangeShadeB" while the tool shows its second range) at 40 %; the colour
 * goes out (also for an empty selection that shades). */
void paintRangeSelection (const PRangeSelection& range, UDrawPort& port, const URect& clip, UColor& colour);
/** The line of a point selection: black at 75 %, 2 pixels wide. */
void paintRangeStartLine (const PRangeSelection& range, UDrawPort& port, const URect& clip);
