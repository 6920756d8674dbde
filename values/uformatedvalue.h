// UFormatedValue: an integer value shown and typed in one of the program's
// value forms (sample rate, channel count, bit depth, bit rate, byte size,
// date and time, duration, hexadecimal; core/valueformat.h). Main thread,
// like every value.
#pragma once

#include "core/valueformat.h"
#include "values/uintvalue.h"

class CmTime;

class UFormatedValue : public UIntValue
{
public:
	DECLARE_CMCLASS (UFormatedValue, UIntValue)

	/** Range 0..1 in the given kind (ValueFormatKind); a date and time
	 * (kFormatDateTime) spans the whole int32 range. */
	explicit UFormatedValue (int32 kind = kFormatInteger);
	/** The range given, in the kind. */
	UFormatedValue (int32 min, int32 max, int32 kind);
	UFormatedValue (const UFormatedValue& other) = default;

	int32 getFormatKind () const { return kind; }
	/** Announces a change (the text changed) when the kind did. */
	void setFormatKind (int32 newKind);

	/** The value in the kind's form (formatValue); a kind without a form
	 * leaves the text as it was. */
	void toString (String& text) override;
	/** A date and time is read as a time in the user's locale and set with
	 * notification (an unreadable text changes nothing); every other kind
	 * takes the integer entry of its base. */
	void fromString (const char16* text) override;

	/** setValue of a date and time. */
	void setTime (const CmTime& time);
	/** For a date and time only: the value into time, true. */
	bool getTime (CmTime& time);

protected:
	int32 kind;
};
