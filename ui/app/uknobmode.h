// The application-wide knob mode: how dragging the mouse turns a knob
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
