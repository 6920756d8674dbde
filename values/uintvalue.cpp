/*
 * Implements whole-number values and their relatives for typed entries, times of day and calendar
 * days. Text and steps end in setValueAndNotify, while range changes and direct setting go through
 * setValue, which constrains the number and announces a real change. A formatter, when present, is
 * asked first in both directions; the built-in reading or writing of text is the fallback. The
 * time and date classes only translate between their text and the one stored integer.
 */
#include "values/uintvalue.h"

#include "core/fnumeric.h"
#include "core/fstring.h"
#include "objects/cmdate.h"
#include "objects/cmtime.h"
#include "values/valueentry.h"
#include "values/valuetext.h"

#include <ctime>

DEFINE_UVALUE_CLASS (UIntValue, &UValue::metaClass, 1);
DEFINE_UVALUE_CLASS (UIntDefValue, &UIntValue::metaClass, 1);
DEFINE_UVALUE_CLASS (UIntEntryValue, &UIntDefValue::metaClass, 1);
DEFINE_UVALUE_CLASS (USecondsValue, &UIntValue::metaClass, 1);
DEFINE_UVALUE_CLASS (UDateValue, &UIntValue::metaClass, 1);

using namespace UValueFlags;

//------------------------------------------------------------------------
UIntValue::UIntValue (int32 min, int32 max) : value (min), min (min), max (max)
{
	flags = kInitialRangeFlags;
}

void UIntValue::setValue (int32 newValue)
{
	// The comparison uses the constrained number: at 10 in a range 0..10, setting 12 changes
	// nothing and stays silent.
	int32 constrained = constrain (newValue);
	if (constrained == value)
		return;
	value = constrained;
	notifyChanged (kValueChanged);
}

void UIntValue::setMin (int32 newMin)
{
	if (newMin == min)
		return;
	min = newMin;
	// The maximum has to move before setValue runs, because constraining uses both ends. With
	// 0..10 and value 5, a new minimum of 20 gives the range 20..20 and value 20.
	if (max < newMin)
		max = newMin;
	// One announcement either way: setValue makes it when the value moves, otherwise the range
	// change is announced here.
	if (value < newMin)
		setValue (newMin);
	else
		notifyChanged (kValueChanged);
}

void UIntValue::setMax (int32 newMax)
{
	if (newMax == max)
		return;
	max = newMax;
	if (newMax < value)
		setValue (newMax);
	else
		notifyChanged (kValueChanged);
}

float UIntValue::getNormalized ()
{
	// A range of one number would divide by zero below.
	if (min == max)
		return 0.0f;
	// In 64 bits: a range from a stored record can span more than int32.
	return (float)((int64)value - min) / (float)((int64)max - min);
}

void UIntValue::setNormalized (float position)
{
	// The cast truncates, so the added half rounds to the nearest step: in 0..3, position 0.5
	// gives 3 * 0.5 + 0.5 = 2.
	float t = (float)((int64)max - min) * position + 0.5f;
	setValue ((int32)((int64)min + (int64)t));
}

void UIntValue::decrement ()
{
	// The test runs in 64 bits because INT32_MIN - 1 would overflow an int32.
	setValueAndNotify ((int32)((int64)value - 1 < INT32_MIN ? INT32_MIN : value - 1));
}

void UIntValue::increment ()
{
	// Stepping past max is intended: in 0..10 at 10, 11 becomes 10 when clamped and 0 when
	// wrapping.
	setValueAndNotify (value == INT32_MAX ? INT32_MAX : value + 1);
}

void UIntValue::toString (String& text)
{
	if (formatter)
	{
		UValue::toString (text);
		return;
	}
	text.format ("%d", value);
}

void UIntValue::fromString (const char16* text)
{
	if (formatter && formatter->parse (static_cast<IValue2*> (this), text) == kResultOk)
		return;
	char16 op = 0;
	double x = 0;
	ValueText::readNumber (text, op, x);
	// Typed numbers can lie far outside the value's range ("-1e19-"): every
	// step saturates, then the range clamps.
	int64 result;
	// The stored value is the left operand and the typed number the right: at 20, "4/" gives 5.
	switch (op)
	{
		case '*': result = saturatedInt64 (value * x); break;
		case '+': result = saturatedAdd (value, saturatedInt64 (x)); break;
		case '-': result = saturatedSubtract (value, saturatedInt64 (x)); break;
		case '/': result = x != 0 ? saturatedInt64 (value / x) : value; break;
		default: result = saturatedInt64 (x); break;
	}
	// Brought into int32 before the cast, which would otherwise drop the high bits and could turn
	// a huge number into a small one.
	if (result > INT32_MAX)
		result = INT32_MAX;
	if (result < INT32_MIN)
		result = INT32_MIN;
	setValueAndNotify ((int32)result);
}

//------------------------------------------------------------------------
bool UIntDefValue::getDefault (int32* out)
{
	if (out)
		*out = defaultValue;
	return true;
}

//------------------------------------------------------------------------
void UIntEntryValue::fromString (const char16* text)
{
	if (formatter && formatter->parse (static_cast<IValue2*> (this), text) == kResultOk)
		return;
	if (ValueEntry::isShownText (*this, text))
		return;
	int64 result = 0;
	const bool wrapping = (flags & kWrapping) != 0;
	// The parameters are 64 bits wide so that an entry such as 9999999999999 is compared whole,
	// not cut to 32 bits first.
	const auto within = [] (int64 x, int64 low, int64 high) { return x >= low && x <= high; };
	// When wrapping, a number outside min..max is still accepted as long as it fits the cast to
	// int32; the setter then folds it into the range.
	if (ValueEntry::readWholeEntry (text, value, result) &&
	    (within (result, min, max) || (wrapping && within (result, INT32_MIN, INT32_MAX))))
	{
		setValueAndNotify ((int32)result);
		return;
	}
	String what;
	what.format ("whole number from %d to %d", min, max);
	ValueEntry::tellRefused (*this, text, what.text16 (), field, nullptr, nullptr);
}

//------------------------------------------------------------------------
void USecondsValue::toString (String& text)
{
	if (formatter)
	{
		UValue::toString (text);
		return;
	}
	// Whole days are dropped: 90061 seconds leaves 3661 and shows as 01:01:01.
	CmTime time (value % 86400 / 3600, value % 3600 / 60, value % 60);
	if (!time.formatLocalized (text, true))
		text.format ("%02d:%02d:%02d", value % 86400 / 3600, value % 3600 / 60, value % 60);
}

void USecondsValue::fromString (const char16* text)
{
	if (formatter && formatter->parse (static_cast<IValue2*> (this), text) == kResultOk)
		return;
	CmTime time;
	if (!text || !time.parseLocalized (String (text)))
		return;
	setValueAndNotify (time.rawHours () * 3600 + time.rawMinutes () * 60 + time.rawSeconds ());
}

//------------------------------------------------------------------------
namespace
{

int32 dayValue (uint32 dayNumber)
{
	// Day numbers past INT32_MAX stop there instead of turning negative in the cast.
	return dayNumber > (uint32)INT32_MAX ? INT32_MAX : (int32)dayNumber;
}

} // namespace

UDateValue::UDateValue (int32 style)
: UIntValue ((int32)CmDate::dayNumberOf (1, 1, 1601), (int32)CmDate::dayNumberOf (31, 12, 32767)), style (style)
{
	CmDate today;
	today.setToday ();
	// Assigned directly, so construction announces nothing.
	value = constrain (dayValue (today.getDayNumber ()));
	// Added with |= to keep the range flags the base constructor has set.
	flags |= kUnitSteps;
}

void UDateValue::toString (String& text)
{
	if (formatter)
	{
		UValue::toString (text);
		return;
	}
	CmDate date ((uint32)value);
	if (!date.formatLocalized (text, style))
		text.assign ("");
}

void UDateValue::fromString (const char16* text)
{
	if (formatter && formatter->parse (static_cast<IValue2*> (this), text) == kResultOk)
		return;
	CmDate date;
	if (!text || !date.parseLocalized (String (text)))
		return;
	setValueAndNotify (dayValue (date.getDayNumber ()));
}

void UDateValue::setDate (const CmDate& date)
{
	setValue (dayValue (date.getDayNumber ()));
}

void UDateValue::setStyle (int32 newStyle)
{
	if (newStyle == style)
		return;
	style = newStyle;
	notifyChanged (kValueChanged);
}
