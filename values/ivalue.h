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

	static constexpr FUID iid{0xA009BE6E, 0xDD754DCA, 0xB927D8C8, 0x4A9E5AB5};

protected:
	~IParameter () = default;
};

class IValue : public IParameter
{
public:
	static constexpr FUID iid{0x2E61B9C2, 0xAB2F47C9, 0x9CFB458B, 0xDB6E4E1F};

protected:
	~IValue () = default;
};

class IValue2 : public IValue
{
public:
	static constexpr FUID iid{0xF9EAE1EF, 0x63734416, 0x856041B3, 0x8BF8BB15};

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

	static constexpr FUID iid{0xBCF128DB, 0xB1E4433C, 0xB899ADB4, 0xF76493CB};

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

	static constexpr FUID iid{0x12DEC1ED, 0x2E634D77, 0x976DD55B, 0x472A38FF};

protected:
	~IStringRepresentationTarget () = default;
};

/** A plug-in's controller, which knows values only by their interfaces: it
 * names its parameters and hears of changes. Values bound to it tell it of
 * the user's changes; a plug-in value is one itself, told by its parameter. */
class IPlugController : public FUnknown
{
public:
	/** The parameter of the name with a reference for the caller in out;
	 * 0 when found, else 1 and null. */
	virtual tresult getParameter (const char8* name, FUnknown** parameter) = 0;
	/** A value bound to this controller changed (its interface and tag); a
	 * parameter telling its listener may pass null and 0. */
	virtual tresult parameterChanged (IValue* value, int32 tag) = 0;

	static constexpr FUID iid{0x0466B781, 0xA08611D5, 0xBECC00A0, 0xC9A636BC};

protected:
	~IPlugController () = default;
};

/** Offered by controllers that want to hear the edits of their values. */
class IPlugEditController : public FUnknown
{
public:
	virtual tresult beginEdit (IValue* value) = 0;
	virtual tresult endEdit (IValue* value) = 0;

	static constexpr FUID iid{0xFD4E5827, 0xC8984306, 0xB49DF0B7, 0x8A80AF22};

protected:
	~IPlugEditController () = default;
};
