// The application-wide knob and slider modes. The knob mode: how dragging the mouse turns a knob
// (0 circular, 1 relative circular, 2 linear; linear at start). Knobs read
// it while dragged, the framework preferences keep it, and a skin's knob
// element may set it when it is read. Main thread.
#pragma once

#include "core/ftypes.h"

enum UKnobMode : int16
{
	kKnobCircular = 0,
	kKnobRelativeCircular = 1,
	kKnobLinear = 2,
};

/** The process-wide setting (read and written in place). */
int16& knobMode ();

/** The application-wide slider mode: how a click on a slider's track moves
 * it (0 jump, 1 touch, 2 ramp, 3 relative; jump at start). Sliders whose
 * style names a mode use that one. Main thread. */
int16& sliderMode ();
