/*
 * Holds a float with a range, variants of it with a default or a transformer, and a rational held
 * as two integers. Float changes end in setFloat, which passes the input through constrainFloat
 * and reports kValueChanged when the result differs; rational changes end in setRational, with
 * normalize in the same place. The "AndNotify" forms also call notifyTarget, even when the value
 * stayed the same, and text input, copying and loading go through them. Conversions by position
 * depend on min and max, so a new range is stored before the value is adjusted to it.
 */
#include "values/ufloatvalue.h"

#include "core/fstring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "values/valuetext.h"

#include <cmath>
#include <cstdlib>
#include <utility>

DEFINE_UVALUE_CLASS (UFloatValue, &UValue::metaClass, 1);
DEFINE_UVALUE_CLASS (UFloatDefValue, &UFloatValue::metaClass, 1);
DEFINE_UVALUE_CLASS (URationalValue, &UValue::metaClass, 1);
// Not created by name: its record only names the class for the class test.
MetaClass UFloatTransformValue::metaClass ("UFloatTransformValue", nullptr, nullptr, nullptr, 1);

using namespace UValueFlags;

//------------------------------------------------------------------------
UFloatValue::UFloatValue (float min, float max) : value (min), min (min), max (max)
{
	flags = kInitialRangeFlags;
}

UFloatValue::UFloatValue (const UFloatValue& other)
: UValue (other),
  IFloatValue (),
  value (other.value),
  min (other.min),
  max (other.max),
  step (other.step),
  precision (other.precision)
{}

tresult UFloatValue::queryInterface (const TUID _iid, void** obj)
{
	if (IFloatValue::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IFloatValue*> (this);
		return kResultOk;
	}
	return UValue::queryInterface (_iid, obj);
}

void UFloatValue::setFloat (float x)
{
	float c = constrainFloat (x);
	// Compared after constraining, so input clipped back to the current value reports nothing.
	if (c == value)
		return;
	value = c;
	notifyChanged (kValueChanged);
}

float UFloatValue::constrainFloat (float x)
{
	// A NaN (a stored record, typed text) is no value: the value stays.
	if (x != x)
		return value;
	// An empty range has no span to wrap in and falls through to clipping, which also keeps fmod
	// from a zero divisor.
	if (isWrapping () && max > min)
	{
		if (x >= min && x <= max)
			return x;
		// The difference is taken in double, since a wide float range could overflow it.
		double span = (double)max - min;
		float g = (float)std::fmod ((double)x - min, span);
		// Wraps in whole steps, with min following max: in 0..10, 11 gives g = 1 and lands on 0,
		// and -1 gives g = -1 and lands on 10. Results such as -0.5 for 10.5 lie outside the range
		// and go on to the periodic wrap below, which gives 0.5.
		float wrapped = g < 0 ? max + g + 1 : min + g - 1;
		if (wrapped >= min && wrapped <= max)
			return wrapped;
		// Further than one step outside: wrap with the span as period, so
		// the result always lies inside the range.
		double r = std::fmod ((double)x - min, span);
		// fmod keeps the sign of its first argument: in 0..10, -0.5 gives r = -0.5, moved up to
		// 9.5.
		if (r < 0)
			r += span;
		return (float)(min + r);
	}
	if (x < min)
		return min;
	if (x > max)
		return max;
	return x;
}

void UFloatValue::setFloatAndNotify (float x)
{
	setFloat (x);
	notifyTarget ();
}

float UFloatValue::getStep () const
{
	if (step > 0)
		return step;
	// Without an explicit step, one unit of the last decimal: precision 2 gives about 0.01, and 0
	// or a negative precision gives 1. A 46th division would bring the float down to 0, hence the
	// limit.
	float s = 1.0f;
	for (int32 i = 0; i < precision && i < 45; i++)
		s /= 10.0f;
	return s;
}

void UFloatValue::setFloatMin (float x)
{
	if (x == min)
		return;
	// Both limits must be in place before setFloat, which constrains against them. With 0..10 and
	// value 5, a minimum of 12 moves max and value to 12 and reports one change; if the value can
	// stay, the new range is reported with the same message.
	min = x;
	if (x > max)
		max = x;
	if (x > value)
		setFloat (x);
	else
		notifyChanged (kValueChanged);
}

void UFloatValue::setFloatMax (float x)
{
	if (x == max)
		return;
	max = x;
	if (x < value)
		setFloat (x);
	else
		notifyChanged (kValueChanged);
}

float UFloatValue::getNormalized ()
{
	// Avoids a division by zero for an empty range.
	if (max == min)
		return 0.0f;
	return (value - min) / (max - min);
}

void UFloatValue::setNormalized (float position)
{
	// The position is not checked here; one outside 0..1 is clipped or wrapped by setFloat like
	// other input.
	setFloat (min + position * (max - min));
}

void UFloatValue::copyValueFrom (UValue* other)
{
	if (!other)
		return;
	// Floats and rationals are read by type because getValue returns an integer: 3/4 must arrive
	// as 0.75, not as the packed 196612.
	if (other->isTypeOf ("UFloatValue"))
		setFloatAndNotify (static_cast<UFloatValue*> (other)->getFloat ());
	else if (other->isTypeOf ("URationalValue"))
	{
		auto* rational = static_cast<URationalValue*> (other);
		setFloatAndNotify ((float)rational->getNumerator () / (float)rational->getDenominator ());
	}
	else
		setValueAndNotify (other->getValue ());
}

bool UFloatValue::resetToDefault ()
{
	float d = 0;
	if (!getDefaultValue (&d))
		return false;
	// Already at the default counts as success, without an edit bracket or a notification.
	if (d == value)
		return true;
	bool bracket = getFlag2000 ();
	if (bracket)
		beginEdit ();
	setFloatAndNotify (d);
	if (bracket)
		endEdit (true);
	return true;
}

bool UFloatValue::getDefault (int32* out)
{
	float d = 0;
	if (!getDefaultValue (&d))
		return false;
	// Truncates toward zero, so 0.75 is given as 0. A null out only asks whether there is a
	// default.
	if (out)
		*out = (int32)d;
	return true;
}

bool UFloatValue::setDefault (int32 v)
{
	float before = 0;
	// Must be read before the new default is set: the result tells whether there was one before.
	bool had = getDefaultValue (&before);
	setDefaultValue ((float)v);
	return had;
}

void UFloatValue::setFloatValue (float x, bool notify)
{
	setFloat (x);
	if (notify)
		notifyTarget ();
}

void UFloatValue::formatNumber (double x, int32 precision, String& text)
{
	if (precision < 0)
	{
		text.format ("%.2lf", x);
		int32 length = text.length ();
		// "%.2lf" puts the point three characters from the end. "2.50" is cut to "2.5"; "3.00"
		// loses its zeros and then the point as well, giving "3".
		int32 point = length - 3;
		while (length > point + 1 && text.charAt16 (length - 1) == '0')
			length--;
		if (length == point + 1)
			length = point;
		text.remove (length);
	}
	else
	{
		// More decimals than a float holds only make the text longer.
		if (precision > 30)
			precision = 30;
		text.format ("%.*lf", (int)precision, x);
	}
	// A small negative number can round to zero: -0.001 with precision 2 prints as "-0.00" and
	// becomes "0.00".
	if (text.length () > 1 && text.charAt16 (0) == '-')
	{
		bool allZero = true;
		for (int32 i = 1; i < text.length () && allZero; i++)
		{
			char16 c = text.charAt16 (i);
			allZero = c == '0' || c == '.';
		}
		if (allZero)
			text.remove (0, 1);
	}
}

void UFloatValue::toString (String& text)
{
	if (formatter)
	{
		UValue::toString (text);
		return;
	}
	formatNumber (value, precision, text);
}

void UFloatValue::fromString (const char16* text)
{
	// A formatter that refuses the text leaves it to the plain number reading below.
	if (formatter && formatter->parse (static_cast<IValue2*> (this), text) == kResultOk)
		return;
	char16 op = 0;
	double x = 0;
	ValueText::readNumber (text, op, x);
	if (std::isnan (x))
		x = value;
	double result;
	// An operator works on the current value: with value 10, operator '*' and number 2 give 20.
	// Dividing by zero keeps the value.
	switch (op)
	{
		case '*': result = value * x; break;
		case '+': result = value + x; break;
		case '-': result = value - x; break;
		case '/': result = x != 0 ? value / x : value; break;
		default: result = x; break;
	}
	setFloatAndNotify ((float)result);
}

bool UFloatValue::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	float x = 0;
	if (!stream->readFloat (x))
		return false;
	// Only the value is stored, so it is constrained by the range this object has now.
	setFloatAndNotify (x);
	return archive.checkStatus () == 0;
}

bool UFloatValue::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	stream->writeFloat (value);
	return archive.checkStatus () == 0;
}

bool UFloatValue::storeAttributes (FAttributes& attributes)
{
	attributes.setFloat ("Value", value);
	return true;
}

bool UFloatValue::loadAttributes (FAttributes& attributes)
{
	double x = 0;
	// A missing "Value" leaves the value as it is and still counts as loaded.
	if (attributes.getDouble ("Value", x))
		setFloatAndNotify ((float)x);
	return true;
}

//------------------------------------------------------------------------
bool UFloatDefValue::getDefaultValue (float* out)
{
	if (out)
		*out = defaultValue;
	return true;
}

//------------------------------------------------------------------------
UFloatTransformValue::UFloatTransformValue (IValueTransformer* transformer) : UFloatDefValue (0.0f, 1.0f, 0.0f)
{
	if (transformer)
		setTransformer (transformer);
}

UFloatTransformValue::UFloatTransformValue (const UFloatTransformValue& other)
: UFloatDefValue (0.0f, 1.0f, 0.0f), IValueTransformTarget ()
{
	// Only the transformer is taken over; the value is not copied but starts at 0 and is moved
	// only by the new range.
	if (other.transformer)
		setTransformer (other.transformer);
}

UFloatTransformValue::~UFloatTransformValue ()
{
	if (IValueTransformer* old = std::exchange (transformer, nullptr))
		old->release ();
}

tresult UFloatTransformValue::queryInterface (const TUID _iid, void** obj)
{
	if (IValueTransformTarget::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IValueTransformTarget*> (this);
		return kResultOk;
	}
	return UFloatDefValue::queryInterface (_iid, obj);
}

void UFloatTransformValue::setTransformer (IValueTransformer* newTransformer)
{
	// Referenced before the old one is released, so setting the same transformer again cannot drop
	// its last reference.
	if (newTransformer)
		newTransformer->addRef ();
	if (IValueTransformer* old = std::exchange (transformer, newTransformer))
		old->release ();
	if (transformer)
	{
		// For a transformer giving 20 to 20000, the minimum first lifts max and value from 0..1 to
		// 20, then the maximum opens the range. A null transformer keeps the previous range.
		setFloatMin (transformer->normalizedToValue (0.0f));
		setFloatMax (transformer->normalizedToValue (1.0f));
	}
}

float UFloatTransformValue::getNormalized ()
{
	return transformer ? transformer->valueToNormalized (value) : UFloatDefValue::getNormalized ();
}

void UFloatTransformValue::setNormalized (float position)
{
	if (transformer)
		setFloat (transformer->normalizedToValue (position));
	else
		UFloatDefValue::setNormalized (position);
}

//------------------------------------------------------------------------
URationalValue::URationalValue ()
{
	flags = kInitialRangeFlags;
}

// Replaces parts that are not accepted but does not reduce: 2/4 stays 2/4 and differs from 1/2. A
// zero numerator becomes 1 too, so 0/5 turns into 1/5.
void URationalValue::normalize (int32* num, int32* den)
{
	if (*den == 0)
		*den = 1;
	if (*num == 0)
		*num = 1;
	if (options & kPositiveOnly)
	{
		if (*den < 0)
			*den = 1;
		else if (*num < 0)
			*num = 1;
	}
}

void URationalValue::setRational (int32 num, int32 den)
{
	normalize (&num, &den);
	if (num == numerator && den == denominator)
		return;
	numerator = num;
	denominator = den;
	notifyChanged (kValueChanged);
}

void URationalValue::getRational (int32* num, int32* den)
{
	if (num)
		*num = numerator;
	if (den)
		*den = denominator;
}

void URationalValue::setRationalAndNotify (int32 num, int32 den)
{
	setRational (num, den);
	notifyTarget ();
}

int32 URationalValue::getValue ()
{
	// Numerator in the high half, denominator in the low: 3/4 gives 196612. Only the low 16 bits
	// of either part survive.
	return (int32)(((uint32)numerator << 16) | ((uint32)denominator & 0xFFFF));
}

// Both halves are read as signed, so a packed -1/2 comes back as -1 and 2. 0 unpacks to 0/0, which
// normalize makes 1/1.
void URationalValue::setValue (int32 v)
{
	// The denominator is packed in 16 bits and read back from all 16.
	setRational (v >> 16, (int16)(v & 0xFFFF));
}

void URationalValue::copyValueFrom (UValue* other)
{
	if (!other)
		return;
	if (other->isTypeOf ("URationalValue"))
	{
		// Copies the two integers directly, since getValue would cut them to 16 bits.
		auto* rational = static_cast<URationalValue*> (other);
		setRationalAndNotify (rational->getNumerator (), rational->getDenominator ());
	}
	else
		setValueAndNotify (other->getValue ());
}

void URationalValue::toString (String& text)
{
	if (formatter)
	{
		UValue::toString (text);
		return;
	}
	// llabs works in 64 bits, so the smallest int32 also has a magnitude.
	unsigned long n = (unsigned long)std::llabs (numerator);
	unsigned long d = (unsigned long)std::llabs (denominator);
	// One sign stands for the whole fraction: -3/-4 prints as "3/4".
	if ((numerator < 0) != (denominator < 0))
		text.format ("-%lu/%lu", n, d);
	else
		text.format ("%lu/%lu", n, d);
}

void URationalValue::fromString (const char16* text)
{
	if (formatter && formatter->parse (static_cast<IValue2*> (this), text) == kResultOk)
		return;
	String whole (text ? text : u"");
	int32 slash = -1;
	// Searches from the end, so the last slash divides: "1/2/3" splits into "1/2" and "3".
	for (int32 i = whole.length () - 1; i >= 0; i--)
		if (whole.charAt16 (i) == '/')
		{
			slash = i;
			break;
		}
	auto readPart = [] (const String& part, double fallback) {
		// The number is read whole; no operator applies here.
		String padded (part);
		padded.append (u" ");
		char16 op = 0;
		double x = 0;
		ValueText::readNumber (padded.text16 (), op, x);
		bool any = false;
		for (int32 i = 0; i < part.length (); i++)
			any = any || (part.charAt16 (i) >= '0' && part.charAt16 (i) <= '9');
		// A part without digits or with a non-finite result takes the fallback, so clampInt never
		// sees a NaN.
		return any && std::isfinite (x) ? x : fallback;
	};
	// Converting a double outside int32 is undefined, so it is limited first; fractions are cut,
	// 2.9 to 2.
	auto clampInt = [] (double x) {
		if (x > 2147483647.0)
			return (int32)2147483647;
		if (x < -2147483648.0)
			return (int32)-2147483647 - 1;
		return (int32)x;
	};
	String before, after;
	if (slash >= 0)
	{
		whole.extract (0, slash, before);
		whole.extract (slash + 1, whole.length () - slash - 1, after);
	}
	else
		before.assign (whole);
	int32 num = clampInt (readPart (before, 0));
	// Without a slash the text is a whole number over 1. Text without digits gives 0/1, which
	// normalize turns into 1/1.
	int32 den = slash >= 0 ? clampInt (readPart (after, 1)) : 1;
	setRationalAndNotify (num, den);
}
