/*
 * Gives the tempo value its range and starting point, and keeps the time signature within its
 * limits. Typed text goes to the formatter first, then is compared with the shown text, and only
 * then read as a signature. A pair that fails the check is reported and the held one stays.
 * Correcting a denominator depends on the one held before the edit.
 */
#include "timing/time/tmusicalvalues.h"

#include "core/fstring.h"
#include "values/valueentry.h"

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
		// c ends as the largest power of two below d. For d = 5 it is 4: a held 4 gives 8, any
		// other held denominator gives 4.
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

void TSignatureValue::fromString (const char16* text)
{
	if (formatter && formatter->parse (static_cast<IValue2*> (this), text) == kResultOk)
		return;
	if (ValueEntry::isShownText (*this, text))
		return;
	const String whole (text ? text : u"");
	int32 slash = -1;
	for (int32 i = 0; i < whole.length () && slash < 0; i++)
		if (whole.charAt16 (i) == '/')
			slash = i;
	String before (whole), after;
	if (slash >= 0)
	{
		whole.extract (0, slash, before);
		whole.extract (slash + 1, whole.length () - slash - 1, after);
	}
	int64 num = 0;
	int64 den = denominator;
	const bool read = ValueEntry::readWholeEntry (before.text16 (), 0, num, false) &&
	                  (slash < 0 || ValueEntry::readWholeEntry (after.text16 (), 0, den, false));
	// Checked before storing, because normalize would turn 3/5 into a valid pair instead of
	// refusing it.
	if (read && num >= 1 && num <= 64 && den >= 2 && den <= 64 && (den & (den - 1)) == 0)
	{
		setRationalAndNotify ((int32)num, (int32)den);
		return;
	}
	ValueEntry::tellRefused (*this, text, u"time signature of 1 to 64 beats over 2, 4, 8, 16, 32 or 64",
	                         u"the signature", nullptr, u"Type one such as 3/4 or 7/8.");
}

bool TSignatureValue::resetToDefault ()
{
	beginEdit ();
	setRationalAndNotify (4, 4);
	endEdit (true);
	return true;
}
