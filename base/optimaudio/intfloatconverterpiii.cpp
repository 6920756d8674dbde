// The forwarding converter: every conversion is its generic object's.
#include "optimaudio/intfloatconvertervariants.h"

#if VD_OPTIMAUDIO_X86

void IntFloatConverterPIII::release ()
{
	if (fallback)
		fallback->release ();
	delete this;
}

#endif
