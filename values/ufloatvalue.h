// Floating-point and rational values: UFloatValue (a single-precision
// number with a range, a display precision and a step), UFloatDefValue (with
// a default), UFloatTransformValue (its normalized position mapped through
// an outside transformer, for curves such as fader gain) and URationalValue
// (a fraction, as time signatures use). Main thread, like every value.
#pragma once

#include "values/uvalue.h"

/** The display precision of a floating-point value. */
class IFloatValue : public FUnknown
{
public:
	virtual void setPrecision (int32 precision) = 0;
	virtual int32 getPrecision () = 0;

	static constexpr FUID iid{0x5FAA79E6, 0x1AD74E60, 0x83C7F1E3, 0x8AEB62CA};

protected:
	~IFloatValue () = default;
};

/** Maps between a value and its normalized position (0..1). */
class IValueTransformer : public FUnknown
{
public:
	virtual float valueToNormalized (float value) = 0;
	virtual float normalizedToValue (float position) = 0;

	static constexpr FUID iid{0x2F0E2EE3, 0x01CB4B5E, 0x9548EDEA, 0xC4200FE0};

protected:
	~IValueTransformer () = default;
};

/** A value whose position goes through a transformer. */
class IValueTransformTarget : public FUnknown
{
public:
	virtual IValueTransformer* getTransformer () = 0;
	virtual void setTransformer (IValueTransformer* transformer) = 0;

	static constexpr FUID iid{0xACA107D0, 0xC45E49F8, 0xA7D3B51B, 0xAB303194};

protected:
	~IValueTransformTarget () = default;
};

class UFloatValue : public UValue, public IFloatValue
{
public:
	DECLARE_CMCLASS (UFloatValue, UValue)

	UFloatValue () : UFloatValue (0.0f, 1.0f) {}
	/** Value min, step 0 (from the precision), precision 4; flags 0x202. */
	UFloatValue (float min, float max);
	UFloatValue (const UFloatValue& other);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UValue::addRef (); }
	uint32 release () override { return UValue::release (); }

	//--- The float operations, in slot order
	virtual float getFloat () { return value; }
	/** Constrained; announces 1 only when the stored value changed. */
	virtual void setFloat (float x);
	/** Clamped, or wrapped when wrapping and max > min. */
	virtual float constrainFloat (float x);
	/** setFloat, then the target is told (always). */
	virtual void setFloatAndNotify (float x);
	virtual bool getDefaultValue (float* out) { return false; }
	virtual void setDefaultValue (float x) {}
	void setPrecision (int32 newPrecision) override { precision = newPrecision; }
	int32 getPrecision () override { return precision; }

	void setStep (float newStep) { step = newStep; }
	/** The step when above 0, else 10 to the minus precision (1 when the
	 * precision is 0 or less). */
	float getStep () const;

	//--- The value operations on the float
	void setValue (int32 v) override { setFloat ((float)v); }
	int32 getValue () override { return (int32)value; }
	int32 getMin () override { return (int32)min; }
	void setMin (int32 m) override { setFloatMin ((float)m); }
	int32 getMax () override { return (int32)max; }
	void setMax (int32 m) override { setFloatMax ((float)m); }
	float getNormalized () override;
	void setNormalized (float position) override;
	void decrement () override { setFloatAndNotify (value - getStep ()); }
	void increment () override { setFloatAndNotify (value + getStep ()); }
	void copyValueFrom (UValue* other) override;
	bool resetToDefault () override;
	bool getDefault (int32* out) override;
	bool setDefault (int32 v) override;
	void setWrapping (bool wrapping) override { setBits (UValueFlags::kWrapping, wrapping); }
	void toString (String& text) override;
	void fromString (const char16* text) override;
	int32 getValueType () override { return UValueFlags::kFloatType; }

	float getFloatValue () override { return getFloat (); }
	void setFloatValue (float x, bool notify) override;
	float getFloatMin () override { return min; }
	float getFloatMax () override { return max; }
	void setFloatMin (float x) override;
	void setFloatMax (float x) override;
	void setDefaultFloat (float x) override { setDefaultValue (x); }
	bool getDefaultFloat (float* out) override { return getDefaultValue (out); }

	/** One float; loading tells the target. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** The float "Value"; loading tells the target when it is present. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** The text of a number at a precision: fixed point with that many
	 * decimals (no minus sign on a zero), or for a negative precision two
	 * decimals with trailing zeros dropped. */
	static void formatNumber (double x, int32 precision, String& text);

protected:
	float value;
	float min;
	float max;
	float step = 0.0f;
	int32 precision = 4;
};

class UFloatDefValue : public UFloatValue
{
public:
	DECLARE_CMCLASS (UFloatDefValue, UFloatValue)

	UFloatDefValue () : UFloatDefValue (0.0f, 1.0f, 0.0f) {}
	UFloatDefValue (float min, float max, float defaultValue) : UFloatValue (min, max), defaultValue (defaultValue) {}
	UFloatDefValue (const UFloatDefValue& other) = default;

	bool getDefaultValue (float* out) override;
	void setDefaultValue (float x) override { defaultValue = x; }

protected:
	float defaultValue;
};

/** A floating-point value whose normalized position goes through a
 * transformer (counted). Its class record is that of UFloatDefValue: it is
 * not created by name. */
class UFloatTransformValue : public UFloatDefValue, public IValueTransformTarget
{
public:
	DECLARE_FCLASS (UFloatTransformValue, UFloatDefValue)

	explicit UFloatTransformValue (IValueTransformer* transformer = nullptr);
	/** A fresh value (range 0..1, value 0, default 0, no target) sharing the
	 * other's transformer. */
	UFloatTransformValue (const UFloatTransformValue& other);
	~UFloatTransformValue () override;
	UFloatTransformValue* clone () const override { return new UFloatTransformValue (*this); }
	const MetaClass* getClassInfo () const override { return &UFloatDefValue::metaClass; }

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UValue::addRef (); }
	uint32 release () override { return UValue::release (); }

	IValueTransformer* getTransformer () override { return transformer; }
	/** Keeps the transformer (a reference) and takes the range from its
	 * values at 0 and 1. */
	void setTransformer (IValueTransformer* transformer) override;

	float getNormalized () override;
	void setNormalized (float position) override;

private:
	IValueTransformer* transformer = nullptr;
};

/** A fraction. Its integer value packs it: numerator << 16 | the
 * denominator's 16 bits; unpacking gives both back (the denominator as a
 * signed 16-bit number). */
class URationalValue : public UValue
{
public:
	DECLARE_CMCLASS (URationalValue, UValue)

	enum Options : int32
	{
		kPositiveOnly = 1,
	};

	/** 1/1, options 0; flags 0x202. */
	URationalValue ();
	URationalValue (const URationalValue& other) = default;

	//--- Slot order
	virtual void setNumerator (int32 n) { setRational (n, denominator); }
	virtual void setDenominator (int32 d) { setRational (numerator, d); }
	virtual int32 getNumerator () { return numerator; }
	virtual int32 getDenominator () { return denominator; }
	/** Normalized; announces 1 when either part changed. */
	virtual void setRational (int32 num, int32 den);
	virtual void getRational (int32* num, int32* den);
	virtual void setRationalAndNotify (int32 num, int32 den);
	/** Denominator 0 and numerator 0 become 1; with kPositiveOnly a negative
	 * denominator becomes 1, else a negative numerator becomes 1. */
	virtual void normalize (int32* num, int32* den);

	void setOptions (int32 newOptions) { options = newOptions; }
	int32 getOptions () const { return options; }

	int32 getValue () override;
	void setValue (int32 v) override;
	int32 getMin () override { return 0; }
	int32 getMax () override { return 100; }
	void setMin (int32) override {}
	void setMax (int32) override {}
	void decrement () override { setRationalAndNotify (numerator - 1, denominator); }
	void increment () override { setRationalAndNotify (numerator + 1, denominator); }
	void copyValueFrom (UValue* other) override;
	/** "%lu/%lu", with a leading "-" when exactly one part is negative. */
	void toString (String& text) override;
	/** "num/den" (commas read as points); an unreadable numerator gives 0
	 * (normalized to 1), a missing or unreadable denominator 1. */
	void fromString (const char16* text) override;

protected:
	int32 numerator = 1;
	int32 denominator = 1;
	int32 options = 0;
};
