// The integer value family: UIntValue (a whole number between a minimum and
// a maximum), UIntDefValue (with a default that resetToDefault restores),
// USecondsValue (a time of day in seconds) and UDateValue (a calendar day,
// as a day number of CmDate). Main thread, like every value.
#pragma once

#include "values/uvalue.h"

class CmDate;

class UIntValue : public UValue
{
public:
	DECLARE_CMCLASS (UIntValue, UValue)

	/** Range 0..1, value 0. */
	UIntValue () : UIntValue (0, 1) {}
	/** Value min; flag word 0x202. */
	UIntValue (int32 min, int32 max);
	UIntValue (const UIntValue& other) = default;

	/** Constrained; announces 1 only when the stored value changed. */
	void setValue (int32 value) override;
	int32 getValue () override { return value; }
	int32 getMin () override { return min; }
	/** Raises max with it; a value below it becomes it. */
	void setMin (int32 min) override;
	int32 getMax () override { return max; }
	/** The minimum is not touched, even when it ends above the maximum. */
	void setMax (int32 max) override;
	float getNormalized () override;
	void setNormalized (float position) override;
	/** One step down / up, clamped or wrapped by setValue; the target is
	 * told even at the ends. */
	void decrement () override;
	void increment () override;
	void setWrapping (bool wrapping) override { setBits (UValueFlags::kWrapping, wrapping); }
	/** The formatter's text, else "%d". */
	void toString (String& text) override;
	/** The formatter's parse, else a number or a number with an operator
	 * ("5+", "2*", "4/", "7-"), set with setValueAndNotify. */
	void fromString (const char16* text) override;
	int32 getValueType () override { return UValueFlags::kIntegerType; }

protected:
	int32 value;
	int32 min;
	int32 max;
};

class UIntDefValue : public UIntValue
{
public:
	DECLARE_CMCLASS (UIntDefValue, UIntValue)

	UIntDefValue () : UIntDefValue (0, 1, 0) {}
	UIntDefValue (int32 min, int32 max, int32 defaultValue) : UIntValue (min, max), defaultValue (defaultValue) {}
	UIntDefValue (const UIntDefValue& other) = default;

	bool getDefault (int32* out) override;
	bool setDefault (int32 value) override
	{
		defaultValue = value;
		return true;
	}

protected:
	int32 defaultValue;
};

/** A whole number the user types into a box (a count, a number of bars):
 * a typed text that reads as no whole number ("abc", "2.5", "x 40"), or
 * whose result lies outside the range (wrapping aside), is refused and
 * told once (values/valueentry.h), the value kept; the text the box shows
 * changes nothing. setValue and the steps still constrain as
 * UIntValue's do. The field word names the box in the told text ("the
 * count"); it must outlive the value (a literal). */
class UIntEntryValue : public UIntDefValue
{
public:
	DECLARE_CMCLASS (UIntEntryValue, UIntDefValue)

	UIntEntryValue () : UIntEntryValue (0, 1, 0) {}
	UIntEntryValue (int32 min, int32 max, int32 defaultValue, const char16* field = nullptr)
	: UIntDefValue (min, max, defaultValue), field (field)
	{
	}
	UIntEntryValue (const UIntEntryValue& other) = default;

	void fromString (const char16* text) override;

protected:
	const char16* field;
};

/** A time of day in seconds since midnight (range 0..2147483647), shown in
 * the user's locale in the medium style. The option is stored and copied
 * for its owners; the value does not use it. */
class USecondsValue : public UIntValue
{
public:
	DECLARE_CMCLASS (USecondsValue, UIntValue)

	explicit USecondsValue (int32 option = 0) : UIntValue (0, 2147483647), option (option) {}
	USecondsValue (const USecondsValue& other) = default;

	void toString (String& text) override;
	/** A readable time of day sets its seconds with notification; an
	 * unreadable text changes nothing. */
	void fromString (const char16* text) override;

	int32 getOption () const { return option; }
	void setOption (int32 newOption) { option = newOption; }

protected:
	int32 option;
};

/** A calendar day (range 1 January 1601 .. 31 December 32767, today when
 * made; wheel steps by whole days), shown in the user's locale in its style
 * (0 short, 1 medium, 2 long). */
class UDateValue : public UIntValue
{
public:
	DECLARE_CMCLASS (UDateValue, UIntValue)

	explicit UDateValue (int32 style = 0);
	UDateValue (const UDateValue& other) = default;

	void toString (String& text) override;
	/** A readable date sets its day number with notification; an unreadable
	 * text changes nothing. */
	void fromString (const char16* text) override;

	/** setValue of the day number (the target is not told). */
	void setDate (const CmDate& date);
	/** Announces 1 when the style changed. */
	void setStyle (int32 newStyle);
	int32 getStyle () const { return style; }

protected:
	int32 style;
};
