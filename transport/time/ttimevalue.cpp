#include "transport/time/ttimevalue.h"

#include "transport/time/ttimefields.h"
#include "ui/values/valueflags.h"

#include "core/iptr.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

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

void TTimeValue::toDisplayRecord (TTimeFields& record)
{
	record.setType (time.getType ());
	applyFieldFlags (record);
	record.fromTime (time);
	if (TTimeFields::hasOptionalLastField (record.getType ()) && !TTimeFields::hasDisplayOption (TTimeFields::kShowLastField))
		record.setField (record.lastFieldIndex (), 0);
}

void TTimeValue::fromDisplayRecord (const TTimeFields& fromRecord, bool withTarget)
{
	TTimeFields record (fromRecord);
	applyFieldFlags (record);
	TTime parsed (time.getDomain (), 0.);
	record.toTime (parsed);
	setTimeValue (parsed.getValue ());
	if (withTarget)
		notifyTarget ();
}

// ---- Text ----

namespace
{

// Writes the record's text into a buffer from its right end; nothing is
// allocated but the result.
void formatRecord (const TTimeFields& record, String& text)
{
	const int32 type = record.getType ();
	if (type == TTimeDomain::kSamples)
	{
		text.format (record.isNegative () ? "-%04lld" : "%04lld", (long long)record.getField (0));
		return;
	}
	constexpr int32 kSize = 63;
	char buffer[kSize + 1];
	int32 pos = kSize;
	buffer[kSize] = 0;
	auto put = [&] (char c) {
		if (pos > 0)
			buffer[--pos] = c;
	};
	const bool compactBars = type == TTimeDomain::kTicks && (record.getFlags () & TTimeFields::kHideLeadingZeros);
	int32 first = 0, last = 0;
	record.getVisibleRange (type == TTimeDomain::kTicks, first, last);
	for (int32 c = last; c >= first; c--)
	{
		const int64 v = record.getDisplayField (c);
		char digits[24];
		int32 d = snprintf (digits, sizeof (digits), "%lld", (long long)v) - 1;
		if (c == first)
		{
			while (d >= 0)
				put (digits[d--]);
			if (v >= 0 && record.isNegative ())
				put ('-');
			break;
		}
		for (int32 written = 0; written < record.fieldDigits (c); written++)
		{
			if (d >= 0)
				put (digits[d--]);
			else if (compactBars)
				break;
			else
				put (v < 0 ? ' ' : '0');
		}
		put (record.fieldSeparator (c - 1));
	}
	text.assign (buffer + pos);
}

bool isDigit (char16 c)
{
	return c >= '0' && c <= '9';
}

// The decimal number of [begin, end), saturated to the 32-bit range.
int32 numberOf (const char16* begin, const char16* end)
{
	int64 number = 0;
	for (; begin < end; begin++)
		number = std::min<int64> (number * 10 + (*begin - '0'), INT_MAX);
	return (int32)number;
}

} // namespace

void TTimeValueBase::toString (String& text)
{
	TTimeFields record;
	toDisplayRecord (record);
	formatRecord (record, text);
}

void TTimeValueBase::fromString (const char16* text)
{
	if (!text || !*text)
		return;
	TTimeFields record (getDisplayDomain ().getType ());
	applyFieldFlags (record);
	const char16* begin = text;
	const char16* end = text;
	while (*end)
		end++;
	const bool negative = *begin == '-';
	if (negative)
		begin++;

	const int32 type = record.getType ();
	if (type == TTimeDomain::kSamples)
	{
		// Every digit in order; anything else is ignored (12a3 is 123).
		constexpr int64 kLargest = INT64_MAX / 10 - 9;
		int64 count = 0;
		for (const char16* p = begin; p < end; p++)
			if (isDigit (*p) && count < kLargest)
				count = count * 10 + (*p - '0');
		record.setField (0, count);
	}
	else
	{
		int32 first = 0, last = 0;
		record.getVisibleRange (true, first, last);
		if (type == TTimeDomain::kTicks)
		{
			// From the left: a partial text is aligned to the bar.
			const char16* p = begin;
			for (int32 c = first; c <= last && p < end; c++)
			{
				const char16* digitsEnd = p;
				while (digitsEnd < end && digitsEnd - p < record.fieldDigits (c) && isDigit (*digitsEnd))
					digitsEnd++;
				record.setDisplayField (c, numberOf (p, digitsEnd));
				p = digitsEnd;
				if (p < end && !isDigit (*p))
					p++;
			}
		}
		else
		{
			// From the right: a partial text is aligned to the finest field.
			const char16* q = end;
			for (int32 c = last; c >= first && q > begin; c--)
			{
				const char16* digitsBegin = q;
				while (digitsBegin > begin && q - digitsBegin < record.fieldDigits (c) && isDigit (digitsBegin[-1]))
					digitsBegin--;
				record.setField (c, numberOf (digitsBegin, q));
				q = digitsBegin;
				if (q > begin && !isDigit (q[-1]))
					q--;
			}
		}
	}
	record.setNegative (negative);
	fromDisplayRecord (record, true);
}

// ---- TTime's text, through a time value over it ----

void TTime::toText (String& text) const
{
	auto value = IPtr<TTimeValue>::adopt (new TTimeValue (*this, 0));
	value->toString (text);
}

void TTime::fromText (const char16* text)
{
	if (!text || !*text)
		return;
	auto value = IPtr<TTimeValue>::adopt (new TTimeValue (*this, 0));
	value->fromString (text);
	this->value = value->getTimeValue ();
}
