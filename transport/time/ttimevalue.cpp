#include "transport/time/ttimevalue.h"

#include "transport/time/ttimefields.h"
#include "ui/values/valueflags.h"

#include <algorithm>
#include <climits>
#include <cmath>

DEFINE_ABSTRACT_FCLASS (TTimeValueBase, &UValue::metaClass, 0);
// Several FUnknown bases (UValue's faces): the record hands out the FObject.
MetaClass TTimeValue::metaClass (
    "TTimeValue", [] () -> FUnknown* { return static_cast<FObject*> (new TTimeValue); }, nullptr,
    &TTimeValueBase::metaClass, 0);

namespace
{

constexpr double kYearSeconds = 365. * 86400.;

} // namespace

// ---- TTimeValueBase ----

TTimeValueBase::TTimeValueBase ()
{
	flags = UValueFlags::kInitialRangeFlags;
}

void TTimeValueBase::setOption (int32 bit, bool on)
{
	timeOptions = on ? (timeOptions | bit) : (timeOptions & ~bit);
	notifyChanged (UValueFlags::kValueChanged);
}

void TTimeValueBase::getTextCompact (String& text)
{
	const int32 saved = timeOptions;
	timeOptions |= kHideLeadingZeros;
	toString (text);
	timeOptions = saved;
}

void TTimeValueBase::applyFieldFlags (TTimeFields& fields) const
{
	int16 own = fields.getFlags () & ~(TTimeFields::kAbsolute | TTimeFields::kHideLeadingZeros | TTimeFields::kHideLastField);
	if (timeOptions & kAbsolute)
		own |= TTimeFields::kAbsolute;
	if (hidesLeadingZeros ())
		own |= TTimeFields::kHideLeadingZeros;
	if (timeOptions & kHideLastField)
		own |= TTimeFields::kHideLastField;
	fields.setFlags (own);
}

// ---- TTimeValue ----

TTimeValue::TTimeValue (const TTimeDomain& domain, int32 tag) : time (domain, 0.)
{
	setTag (tag);
	maximum = TTime (secondsDomain, kYearSeconds).valueIn (domain);
}

TTimeValue::TTimeValue (const TTime& other, int32 tag) : time (other)
{
	setTag (tag);
	maximum = TTime (secondsDomain, kYearSeconds).valueIn (time.getDomain ());
}

double TTimeValue::clamp (double value) const
{
	return std::min (std::max (value, minimum), maximum);
}

void TTimeValue::setTimeValue (double value)
{
	const double clamped = clamp (value);
	if (clamped == time.getValue ())
		return;
	time.setValue (clamped);
	notifyChanged (UValueFlags::kValueChanged);
}

void TTimeValue::setValue (int32 value)
{
	setTimeValue ((double)value);
}

int32 TTimeValue::getValue ()
{
	const double value = std::trunc (time.getValue ());
	if (!(value > INT_MIN))
		return INT_MIN;
	return value >= INT_MAX ? INT_MAX : (int32)value;
}

int32 TTimeValue::getMin ()
{
	return minimum <= INT_MIN ? INT_MIN : (minimum >= INT_MAX ? INT_MAX : (int32)minimum);
}

int32 TTimeValue::getMax ()
{
	return maximum >= INT_MAX ? INT_MAX : (maximum <= INT_MIN ? INT_MIN : (int32)maximum);
}

void TTimeValue::setValueAndNotify (int32 value)
{
	setValue (value);
	notifyTarget ();
}

void TTimeValue::assignTime (const TTime& other)
{
	setTimeValue (time.getDomain ().valueOf (other));
}

void TTimeValue::setDomain (const TTimeDomain& domain)
{
	const TTimeDomain old (time.getDomain ());
	minimum = TTimeDomain::convert (old, domain, minimum);
	maximum = TTimeDomain::convert (old, domain, maximum);
	time.setDomain (domain);
	notifyChanged (UValueFlags::kValueChanged);
}

void TTimeValue::setRange (double min, double max)
{
	minimum = min;
	maximum = max;
	const double clamped = clamp (time.getValue ());
	if (clamped != time.getValue ())
		time.setValue (clamped);
	notifyChanged (UValueFlags::kValueChanged);
}

void TTimeValue::toString (String& text)
{
	TTimeFields fields (time.getType ());
	applyFieldFlags (fields);
	fields.fromTime (time);
	int32 first = 0, last = 0;
	fields.getVisibleRange (false, first, last);
	text.assign ("");
	if (fields.isNegative ())
		text.append ("-");
	for (int32 i = first; i <= last; i++)
	{
		if (i > first)
		{
			const char separator[2] = {fields.fieldSeparator (i - 1), 0};
			text.append (separator);
		}
		String number;
		number.format ("%lld", (long long)fields.getDisplayField (i));
		for (int32 pad = fields.fieldDigits (i) - number.length (); pad > 0; pad--)
			text.append ("0");
		text.append (number);
	}
}
