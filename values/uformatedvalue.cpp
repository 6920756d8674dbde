/*
 * Shows an integer through formatValue in its kind's form, and gives a date and time its own text
 * entry and exchange with CmTime, storing the seconds in the int32 value.
 */
#include "values/uformatedvalue.h"

#include "core/fstring.h"
#include "objects/cmtime.h"

#include <climits>

DEFINE_UVALUE_CLASS (UFormatedValue, &UIntValue::metaClass, 1);

UFormatedValue::UFormatedValue (int32 kind)
: UIntValue (kind == kFormatDateTime ? INT32_MIN : 0, kind == kFormatDateTime ? INT32_MAX : 1), kind (kind)
{
}

UFormatedValue::UFormatedValue (int32 min, int32 max, int32 kind) : UIntValue (min, max), kind (kind) {}

void UFormatedValue::setFormatKind (int32 newKind)
{
	if (newKind == kind)
		return;
	kind = newKind;
	// The number is unchanged, so no setter would announce that the shown text is now different.
	notifyChanged (UValueFlags::kValueChanged);
}

void UFormatedValue::toString (String& text)
{
	::formatValue (text, value, kind);
}

void UFormatedValue::fromString (const char16* text)
{
	if (kind != kFormatDateTime)
	{
		UIntValue::fromString (text);
		return;
	}
	if (!text)
		return;
	// A time in the user's locale, else the form the value shows (date and time).
	String typed (text);
	CmTime time;
	int64 seconds = 0;
	if (time.parseLocalized (typed))
		seconds = time.getValue ();
	else if (!parseDateTime (typed, seconds))
		return;
	// Keeps the low 32 bits: 3000000000 seconds is stored as -1294967296, and getTime casts it
	// back. This is why a date and time needs the whole int32 range.
	setValueAndNotify ((int32)(uint32)seconds);
}

void UFormatedValue::setTime (const CmTime& time)
{
	setValue ((int32)time.getValue ());
}

bool UFormatedValue::getTime (CmTime& time)
{
	if (kind != kFormatDateTime)
		return false;
	time.setValue ((uint32)value);
	return true;
}
