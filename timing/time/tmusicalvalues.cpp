#include "timing/time/tmusicalvalues.h"

DEFINE_UVALUE_CLASS (TTempoValue, &UFloatValue::metaClass, 0);
DEFINE_UVALUE_CLASS (TSignatureValue, &URationalValue::metaClass, 0);

TTempoValue::TTempoValue () : UFloatValue (1.f, 300.f)
{
	value = 120.f;
	setPrecision (3);
	setStep (1.f);
	setFlag8000 (true);
}

TSignatureValue::TSignatureValue ()
{
	setRational (4, 4);
}

void TSignatureValue::normalize (int32* num, int32* den)
{
	int32 d = *den;
	if (d < 2)
		d = 2;
	else if (d > 64)
		d = 64;
	else if ((d & (d - 1)) != 0)
	{
		int32 c = 2;
		while (c * 2 < d)
			c *= 2;
		d = denominator == c ? 2 * c : c;
	}
	*den = d;
	if (*num <= 0)
		*num = 1;
	else if (*num > 64)
		*num = 64;
}

bool TSignatureValue::resetToDefault ()
{
	beginEdit ();
	setRationalAndNotify (4, 4);
	endEdit (true);
	return true;
}
