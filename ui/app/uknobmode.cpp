/*
 * Keeps each setting in a function-local static, so callers share one value.
 */
#include "ui/app/uknobmode.h"

int16& knobMode ()
{
	static int16 mode = kKnobLinear;
	return mode;
}

int16& sliderMode ()
{
	static int16 mode = 0;
	return mode;
}
