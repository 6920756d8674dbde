// The outside value interfaces: IValue2 (through which plug-ins and outside
// components read, set, format and edit values; IValue and IParameter answer
// with the same face), the formatter target, the outside text formatter, and
// the controller of a hosted plug-in editor that values can be bound to.
// Operations keep their order: separately built modules call them through
// the table.
#pragma once

#include "core/funknown.h"

class IStringResult;
class IValue;

/** The value interface, whole. Main thread. */
class IParameter : public FUnknown
{
public:
	/** The text form into 128 units, always terminated. */
	virtual void getText128 (char16 buffer[128]) = 0;
	/** Text typed by the user (fromString). */
	virtual void setText (const char16* text) = 0;
	virtual int32 getIntValue () = 0;
	/** Sets the value and tells the target, as a change made by the user. */
	virtual void setValueAndNotify (int32 value) = 0;
	virtual int32 getIntMin () = 0;
	virtual int32 getIntMax () = 0;
	/** Binds the value to an outside controller (null: no target). */
	virtual void setPlugController (class IPlugController* controller, int32 tag) = 0;
	/** 0 boolean, 1 integer, 2 floating point, 3 text. */
	virtual int32 getValueType () = 0;
	virtual int32 getTag () = 0;
	virtual void enableUpdatesFromInterface (bool enable) = 0;
	virtual void setEnabled (bool enabled) = 0;
	virtual bool isEnabled () = 0;
	/** true: beginEdit; false: endEdit (final). */
	virtual void edit (bool begin) = 0;
	virtual bool isEditingFromInterface () = 0;
	/** With buffer and size: at most size - 1 units, terminated. With buffer
	 * alone: the whole text. With size alone: the length + 1 into size. */
	virtual void getText (char16* buffer, int32* size) = 0;
	/** Without withTarget the target does not hear the change. */
	virtual void setText (const char16* text, bool withTarget) = 0;
	virtual void setIntValue (int32 value, bool notify) = 0;
	virtual void setIntMin (int32 min) = 0;
	virtual void setIntMax (int32 max) = 0;
	virtual float getFloatValue () = 0;
	virtual void setFloatValue (float value, bool notify) = 0;
	virtual float getFloatMin () = 0;
	virtual float getFloatMax () = 0;
	virtual void setFloatMin (float min) = 0;
	virtual void setFloatMax (float max) = 0;
	virtual float getNormalized () = 0;
	virtual void setNormalizedAndNotify (float position, bool notify) = 0;
	virtual FUnknown* getTarget () = 0;
	/** False when the value has no default. */
	virtual bool resetToDefault () = 0;
	virtual void setDefaultFloat (float value) = 0;
	virtual bool getDefaultFloat (float* value) = 0;
	virtual bool hasCapability (int32 capability) = 0;
	virtual void setCapability (int32 capability, bool on) = 0;

	static constexpr FUID iid{0x88294A03, 0xD17941B9, 0x9F76F6AB, 0x982A4099};

protected:
	~IParameter () = default;
};

class IValue : public IParameter
{
public:
	static constexpr FUID iid{0xC32EEA6D, 0xAB8C4C37, 0xA050AF94, 0x5E857212};

protected:
	~IValue () = default;
};

class IValue2 : public IValue
{
public:
	static constexpr FUID iid{0x1B5066D8, 0x635E4674, 0xB999F359, 0x2AD2056E};

protected:
	~IValue2 () = default;
};

/** An outside text formatter of a value. Results: 0 when it produced the
 * text (format) or took the text and set the value itself (parse). */
class IStringRepresentation : public FUnknown
{
public:
	virtual tresult format (IValue* value, IStringResult* result) = 0;
	virtual tresult parse (IValue* value, const char16* text) = 0;

	static constexpr FUID iid{0xD22C59A2, 0xE4824BEB, 0x9415DE82, 0x8F172688};

protected:
	~IStringRepresentation () = default;
};

/** Takes an outside formatter. */
class IStringRepresentationTarget : public FUnknown
{
public:
	/** Keeps the formatter with a reference (null: none). */
	virtual void setStringRepresentation (IStringRepresentation* formatter) = 0;
	virtual IStringRepresentation* getStringRepresentation () = 0;

	static constexpr FUID iid{0xCF820A76, 0x2F644D42, 0xA1807BA1, 0x31B2E0EA};

protected:
	~IStringRepresentationTarget () = default;
};

/** The controller of a hosted plug-in's editor, which knows values only by
 * their interfaces. */
class IPlugController : public FUnknown
{
public:
	/** Told of the host it works in (may be null). */
	virtual tresult initialize (FUnknown* host) = 0;
	/** The user changed a value bound to this controller. */
	virtual tresult valueChanged (IValue* value, int32 tag) = 0;

	static constexpr FUID iid{0x5683EC60, 0x55A24E6A, 0xAF04686C, 0x5A315B61};

protected:
	~IPlugController () = default;
};

/** Offered by controllers that want to hear the edits of their values. */
class IPlugEditController : public FUnknown
{
public:
	virtual tresult beginEdit (IValue* value) = 0;
	virtual tresult endEdit (IValue* value) = 0;

	static constexpr FUID iid{0x99A337BD, 0x488C4F0C, 0x86330D70, 0xD5E69F31};

protected:
	~IPlugEditController () = default;
};
