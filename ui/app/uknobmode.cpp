#include "ui/app/uknobmode.h"

int16& knobMode ()
{
	static int16 mode = kKnobLinear;
	return mode;
}
